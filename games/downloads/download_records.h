#pragma once
// Download bookkeeping kept across restarts in the data folder:
//  - "Download.xml": every download started through the download engine (id, link, target
//    file, progress, size), shared by the Android game tasks and the download manager;
//  - "downloader.ini": a progress value per game for tasks without an APK file of their own.
#include <cstdint>
#include <string>
#include <vector>

// One "item" of "Download.xml".
struct DownloadItem {
    int id = 0;
    int progress = 0;
    int game_id = 0;          // "gameid", else "android_id", else 0
    uint64_t size = 0;
    std::wstring url;
    std::wstring file_path;
};

// One progress write: item id, value, size.
struct ProgressRecord {
    int item_id;
    int progress;
    uint64_t size;
};

// Every operation loads, changes and saves the whole file under one process-wide lock.
class CDownloadXml {
public:
    static std::wstring GetPath();
    // Makes sure once per process that the file exists and parses.
    static void EnsureFile();
    // Appends an item; `as_android` stores a positive game id as "android_id", otherwise as
    // "gameid". Returns the new item's id, or 0 when the file cannot be loaded.
    static int AddItem(const std::wstring &url, const std::wstring &file_path, int game_id,
                       bool as_android);
    // Items with an id, a url and a file path, in document order; items that belong to an
    // Android game ("android_id") only when `include_android`.
    static void LoadItems(std::vector<DownloadItem> &items, bool include_android);
    // First item whose game id (`key_is_game_id`) or item id equals `key`.
    static bool GetItem(int key, DownloadItem &item, bool key_is_game_id);
    // Writes "progress" and "size" when the stored progress differs from `progress`.
    static void SetProgress(int item_id, int progress, uint64_t size);
    static void RemoveItem(int item_id);
    // SetProgress for many items with one load and at most one save.
    static void SetProgressMany(const std::vector<ProgressRecord> &records);

    // Forgets that the file was made sure of in this process. For tests.
    static void ResetForTesting();
};

// "downloader.ini", section "xunlei", key "game_id_<id>_progress".
class DownloadProgressIni {
public:
    static std::wstring KeyName(int game_id);
    // The stored value, or -1 when missing or unreadable.
    static int ReadProgress(int game_id);
    static void WriteProgress(int game_id, int value);
};
