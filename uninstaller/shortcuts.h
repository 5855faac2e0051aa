#pragma once
// Shell links (.lnk) on the desktop, in the Start menu and on the taskbar. A taskbar pin is a
// link that the shell itself pins and unpins: before Windows 10 through the localised verb of
// the item in the desktop's shell view, from Windows 10 on through the taskband pin object.
#include <windows.h>

#include <string>

// The roaming application-data folder + "\Microsoft\Internet Explorer\Quick Launch".
std::wstring GetQuickLaunchDir();
// %NAME% references expanded (a 260-character result at most; longer gives the text unchanged).
std::wstring ExpandEnvPath(const std::wstring &path);

// Saves folder\name.lnk for `target` (both expanded) with `arguments` and the target's folder as
// working folder; the folder is created when missing. Always true: failures are not reported.
bool CreateShortcut(const std::wstring &target, const std::wstring &folder,
                    const std::wstring &link_name, const std::wstring &arguments);
// A link in the Quick Launch folder, then pinned to the taskbar.
void CreateTaskBarShortcut(const std::wstring &target, const std::wstring &link_name,
                           const std::wstring &arguments);

// Deletes the link file at `path` through a handle: opened from the drive root one folder at a
// time, never through a link on the way or at its end, and only a file (no link) that lies at
// that path. The user's folders, and the shell-folder settings that place them, are the user's to
// change while the uninstaller runs as administrator. Whether it was deleted.
bool DeleteLinkFile(const std::wstring &path);

// Unpinning deletes the link file with DeleteLinkFile.
bool PinToTaskBar(bool pin, const std::wstring &link_path);
bool PinByShellVerb(int verb_string_id, const std::wstring &link_path);
bool TaskbandPin(const std::wstring &link_path);
bool TaskbandUnpin(const std::wstring &link_path);

// Uninitialises COM on leaving the scope when its initialisation here succeeded.
class ComInitScope {
public:
    ComInitScope() : initialised_(SUCCEEDED(CoInitialize(nullptr))) {}
    ~ComInitScope()
    {
        if (initialised_)
            CoUninitialize();
    }
    ComInitScope(const ComInitScope &) = delete;
    ComInitScope &operator=(const ComInitScope &) = delete;

private:
    bool initialised_;
};
