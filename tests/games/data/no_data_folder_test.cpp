/*
 * Checks what happens when the data folder path is empty. The download records, progress ini, game
 * info list, Android catalogue and icon paths each report nothing, and none of them write into the
 * current folder.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "foundation/global_config.h"
#include "games/catalogue/game_catalogue.h"
#include "games/catalogue/game_info_list.h"
#include "games/downloads/download_records.h"
#include "games/downloads/icon_downloader.h"
#include "tests/support/temp_dir.h"

namespace {

// A process that never learnt its data folder (a second browser process) writes no file: not
// beside the program, not in the current folder, not in the Windows folder.
TEST(NoDataFolderTest, TheStoresTouchNoFile)
{
    // The whole test rests on GetDataDir being empty in this process.
    ASSERT_TRUE(GetDataDir().empty());
    testing_support::TempDir folder;
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    // Made the current folder so that any write through a relative path would show up in the
    // listing below.
    ASSERT_TRUE(SetCurrentDirectoryW(folder.path().c_str()));

    // Without a data folder there is no record file path, AddItem returns 0, nothing loads back,
    // and the written progress reads back as -1.
    EXPECT_EQ(L"", CDownloadXml::GetPath());
    EXPECT_EQ(0, CDownloadXml::AddItem(L"http://h/a.apk", L"C:\\a.apk", 3, true));
    std::vector<DownloadItem> items;
    CDownloadXml::LoadItems(items, true);
    EXPECT_TRUE(items.empty());
    DownloadProgressIni::WriteProgress(3, 55);
    EXPECT_EQ(-1, DownloadProgressIni::ReadProgress(3));

    GameInfoList list;
    list.Load();
    CAndroidGameInfo catalogue;
    catalogue.Load();
    AndroidGameRecord record;
    record.id = 8;
    record.package = L"com.eight";
    catalogue.Store(record);
    // Store does not keep the record, so the lookup fails.
    EXPECT_FALSE(catalogue.Lookup(8, record));
    EXPECT_EQ(L"", IconFilePath(L"http://img/a.png"));

    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder.path() + L"*").c_str(), &found);
    std::vector<std::wstring> names;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name != L"." && name != L"..")
                names.push_back(name);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    EXPECT_TRUE(names.empty());
    SetCurrentDirectoryW(previous);
}

} // namespace
