#pragma once
// The list of games downloaded to the local disk: an XML file whose root's children each
// describe one game (id, type, state, hash, progress, name, local path ...). Only read here.
#include <windows.h>

#include <string>
#include "foundation/section_lock.h"

struct LocalGameRecord {
    int id = 0;
    int type = 0;
    int state = 0;
    int progress = 0;
    int platform = 0;
    std::wstring hash;
    std::wstring name;
    std::wstring path;             // the game's local files
    std::wstring skippath;
    std::wstring downloaderpath;   // read for types 2 and 6 only
    std::wstring extra[3];         // not read
};

class CLocalGameXml {
public:
    CLocalGameXml();
    ~CLocalGameXml();
    CLocalGameXml(const CLocalGameXml &) = delete;
    CLocalGameXml &operator=(const CLocalGameXml &) = delete;

    void SetPath(const std::wstring &path);
    std::wstring Path();

    // Fills `out` from the first child whose "id" equals `game_id` in the list at `path`;
    // false when the file cannot be loaded or holds no such game.
    bool GetRecord(int game_id, LocalGameRecord &out, const std::wstring &path);
    // The game's recorded path when it names an existing file or folder, else empty.
    std::wstring GetPathById(int game_id);
    // Whether the list file can be loaded at all.
    bool IsReadable();

private:
    std::wstring path_;
    CriticalSection lock_;
};

// The process-wide list. `MyLudora::Init` gives it "localgame.xml" in the data folder; with no
// path, or no file there, every look-up answers empty.
CLocalGameXml &LocalGameList();
