#pragma once
// "kwgameinfo.xml": records of the user's games that are not Android catalogue games. Read once
// at start; never written except to create an empty file.
#include <windows.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>
#include "foundation/section_lock.h"

struct GameInfoRecord {
    int id = 0;
    uint64_t size = 0;
    int type = 11;
    int reserved = 1;
    std::wstring name;
    std::wstring image;
    std::wstring category;
    std::wstring ext_open_url;   // read for types 1 and 5
    std::wstring platform;       // read for types 3 and 4
    std::wstring updatetime;
};

class GameInfoList {
public:
    static GameInfoList &Instance();

    GameInfoList();
    ~GameInfoList();
    GameInfoList(const GameInfoList &) = delete;
    GameInfoList &operator=(const GameInfoList &) = delete;

    // Reads the data folder's "kwgameinfo.xml" once.
    void Load();

    // Copies the first record with this id; false (out untouched) when there is none.
    bool FindById(int id, GameInfoRecord &out);
    // Whether the file holds the id.
    bool HasId(int id);

private:
    std::vector<GameInfoRecord> records_;
    std::wstring path_;
    std::set<int> ids_;
    CriticalSection load_lock_;      // the load and the id set
    CriticalSection lookup_lock_;    // FindById
};
