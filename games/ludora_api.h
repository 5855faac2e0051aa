#pragma once
// The game centre's face towards the browser.
//
// The browser and Ludora.dll share these interfaces as abstract classes whose operations sit in
// a virtual table in declaration order. To keep them callable from a host built with another
// Windows C++ compiler: the slot order never changes, no interface has a virtual destructor,
// no operation is overloaded, and arguments are only bool, int, unsigned, float and pointers.
//
// Calling rules: one thread (the browser's user-interface thread, which dispatches window
// messages) calls StartupCheck, then Init, the other operations and finally Uninit; every call
// back into the host and the listeners arrives on that thread. Strings handed to call-backs
// are valid only during the call; strings returned by the library belong to it.
#include <wchar.h>

// The browser's object, handed to IMyLudora::Init.
class IMyLudoraHost {
public:
    virtual void OpenUrl(const wchar_t *url) = 0;   // slot 0: open a page in the browser
    virtual void OnOpenGame() = 0;                  // slot 1: a game was opened

protected:
    ~IMyLudoraHost() {}
};

// A listener registered with IMyLudora::AddListener.
class IMyLudoraListener {
public:
    virtual void OnGameAdded(int game_id) = 0;                                  // slot 0
    virtual void OnGameRemoved(int game_id) = 0;                                // slot 1
    virtual void OnGameIconReady(int game_id) = 0;                              // slot 2
    virtual void OnTaskStateChanged(int game_id, int state, float progress) = 0; // slot 3
    virtual void OnStatusText(const wchar_t *text) = 0;                         // slot 4

protected:
    ~IMyLudoraListener() {}
};

// One game as the browser shows it. Belongs to the browser once handed out; ends by Release.
// GetText and GetIconPath stay valid until the next Refresh or Release of the same object.
class IMyGameInfo {
public:
    virtual const wchar_t *GetText() = 0;       // slot 0: name or status text
    virtual int GetId() = 0;                    // slot 1
    virtual const wchar_t *GetIconPath() = 0;   // slot 2: full path of the icon file, or ""
    virtual void Release() = 0;                 // slot 3
    virtual void Refresh() = 0;                 // slot 4

protected:
    ~IMyGameInfo() {}
};

// The game-centre object, one per process, never destroyed.
class IMyLudora {
public:
    virtual bool StartupCheck() = 0;                                           // slot 0
    virtual void Init(IMyLudoraHost *host) = 0;                                // slot 1
    virtual void Uninit() = 0;                                                 // slot 2
    virtual bool OpenGame(int game_id) = 0;                                    // slot 3
    virtual unsigned GetUserGames(IMyGameInfo **games, unsigned capacity) = 0; // slot 4
    virtual void AddListener(IMyLudoraListener *listener) = 0;                 // slot 5
    virtual void RemoveListener(IMyLudoraListener *listener) = 0;              // slot 6
    virtual IMyGameInfo *GetGameInfo(int game_id) = 0;                         // slot 7
    virtual void RemoveGame(int game_id) = 0;                                  // slot 8
    virtual void RunTallop(int unused, const wchar_t *text) = 0;               // slot 9
    virtual bool AddLocalApk(const wchar_t *apk_path) = 0;                     // slot 10
    virtual const char *GetPcId() = 0;                                         // slot 11
    virtual const char *GetUnionId() = 0;                                      // slot 12
    virtual const char *GetUnionId2() = 0;                                     // slot 13
    virtual const char *GetClientVersion() = 0;                                // slot 14

protected:
    ~IMyLudora() {}
};

// Exported by name and as ordinal 373.
extern "C" IMyLudora *GetIMyLudora(void);
typedef IMyLudora *(*GetIMyLudoraProc)(void);
enum { kGetIMyLudoraOrdinal = 373 };
