#pragma once
// The user's own game list, most recent first, kept in "usergame.xml" in the data folder:
//   <user_games userid="default_user"><default_user><app id="5" rank="1"/>...</default_user>
// No copy is kept in memory: every operation loads the file, changes it and saves it under
// the object's lock.
#include <windows.h>

#include <string>
#include <vector>
#include "foundation/section_lock.h"

class UserGameList {
public:
    // The list in the data folder, opened (file made sure of, start-up pruning run) by the
    // first call once the data folder is known; until then every operation answers empty and
    // touches no file.
    static UserGameList &Instance();

    // A list kept in a file of its own (the process-wide one uses the data folder).
    explicit UserGameList(const std::wstring &file_path);
    ~UserGameList();
    UserGameList(const UserGameList &) = delete;
    UserGameList &operator=(const UserGameList &) = delete;

    // Puts the game at rank 1; the change sink hears a game new to the list.
    void AddToTop(int game_id);
    // Removes the game; the change sink hears a game that was in the list.
    void Remove(int game_id);
    // Appends the ids in rank order.
    void GetIds(std::vector<int> &ids);
    int Count();
    // Removes the entries of `game_ids` without telling anyone; returns the number removed.
    int RemoveIds(std::vector<int> &game_ids);
    // Drops local games whose files have gone (run when the file is opened).
    void Load();
    // Sets the path, creates the file when it cannot be loaded and runs Load; only while the
    // path is not set yet.
    void Open();

    const std::wstring &Path() const { return path_; }

    // Hears every game added to or removed from any list, after its file is saved. Set by the
    // game-centre object when it is created (the listeners' OnGameAdded and OnGameRemoved).
    using ChangeSink = void (*)(int game_id, bool removed);
    static void SetChangeSink(ChangeSink sink);

private:
    UserGameList();
    bool Opened();
    int ReadIdsLocked(int *ids, int capacity);

    std::wstring file_path_;   // fixed file; empty: the data folder's "usergame.xml"
    std::wstring path_;        // the open file; empty until Open succeeded
    CriticalSection lock_;
};
