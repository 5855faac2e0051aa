/*
 * Tests how the global configuration sets up its folders and files. It covers choosing a download
 * drive from a list, setting up the program, data and game folders with a fake profile and fake
 * drives, the ini-file wrapper, and the path helpers. InitPaths receives a drive lister as a
 * callback. The fixture counts the lister's calls to show when the drives are looked at and when a
 * stored choice is reused.
 */
#include "foundation/global_config.h"

#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testing_support;

namespace {

DriveInfo Fixed(const std::wstring &root, ULONGLONG free_bytes)
{
    DriveInfo drive;
    drive.root = root;
    drive.type = DRIVE_FIXED;
    drive.free_known = true;
    drive.free_bytes = free_bytes;
    return drive;
}

DriveInfo OfType(const std::wstring &root, UINT type, bool free_known, ULONGLONG free_bytes)
{
    DriveInfo drive = Fixed(root, free_bytes);
    drive.type = type;
    drive.free_known = free_known;
    return drive;
}

TEST(DownloadDrive, ChoosesTheFixedDriveWithTheMostFreeSpace)
{
    struct Case {
        const char *what;
        std::vector<DriveInfo> drives;
        const wchar_t *chosen;
    } cases[] = {
        {"most free space", {Fixed(L"C:\\", 10), Fixed(L"D:\\", 30), Fixed(L"E:\\", 20)}, L"D:\\"},
        {"equal space: first listed", {Fixed(L"C:\\", 50), Fixed(L"D:\\", 50)}, L"C:\\"},
        {"only fixed drives count",
         {Fixed(L"C:\\", 5), OfType(L"E:\\", DRIVE_REMOVABLE, true, 900),
          OfType(L"N:\\", DRIVE_REMOTE, true, 900)},
         L"C:\\"},
        {"free space unknown",
         {OfType(L"C:\\", DRIVE_FIXED, false, 900), Fixed(L"D:\\", 1)}, L"D:\\"},
        {"nothing above 0: first root whatever its type",
         {OfType(L"A:\\", DRIVE_REMOVABLE, false, 0), Fixed(L"C:\\", 0)}, L"A:\\"},
        {"no drives", {}, L"C:\\"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.chosen, ChooseDownloadDrive(c.drives)) << c.what;
}

TEST(DownloadDrive, ListsTheMachineDrives)
{
    // Runs against the machine's real drives, so it checks only that the list is not empty and
    // that each root ends in a backslash.
    std::vector<DriveInfo> drives = ListDrives();
    ASSERT_FALSE(drives.empty());
    for (const DriveInfo &drive : drives) {
        ASSERT_FALSE(drive.root.empty());
        EXPECT_EQ(L'\\', drive.root.back());
    }
}

// A user profile and two fake drives inside a temporary folder.
class ConfigFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        // app_data_ serves as the local application-data folder; the data folder the configuration
        // uses is "<app_data_>\Velmora\".
        app_data_ = temp_ / L"AppData\\Local";
        ASSERT_TRUE(CreateDirectoryW((temp_ / L"AppData").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(app_data_.c_str(), nullptr));
        for (const wchar_t *name : {L"drive1", L"drive2"})
            ASSERT_TRUE(CreateDirectoryW((temp_ / name).c_str(), nullptr));
        // drive2 has more free space, so a fresh choice always picks drive2.
        drives_ = {Fixed(temp_ / L"drive1\\", 100), Fixed(temp_ / L"drive2\\", 200)};
    }

    DriveLister Lister()
    {
        // Every call adds one to listed_ and returns a copy of drives_ as it is at that moment.
        return [this] {
            ++listed_;
            return drives_;
        };
    }

    std::wstring DataDir() const { return app_data_ + L"\\Velmora\\"; }
    std::wstring CfgIni() const { return DataDir() + L"cfg.ini"; }
    std::wstring StoredGamePath() const
    {
        wchar_t value[MAX_PATH] = {};
        // Reads "gamepath" from the [velmora] section of cfg.ini, giving an empty value when it is
        // missing.
        GetPrivateProfileStringW(L"velmora", L"gamepath", L"", value, MAX_PATH, CfgIni().c_str());
        return value;
    }

    TempDir temp_;
    std::wstring app_data_;
    std::vector<DriveInfo> drives_;
    int listed_ = 0;
};

TEST_F(ConfigFolders, FirstRunChoosesADriveAndRemembersIt)
{
    CGlobalConfig config;
    config.InitPaths(L"D:\\App\\", app_data_, Lister());

    EXPECT_EQ(L"D:\\App\\", config.ProgramDir());
    EXPECT_EQ(DataDir(), config.DataDir());
    EXPECT_TRUE(FileExists(DataDir()));
    ASSERT_NE(nullptr, config.Ini().Path());
    EXPECT_EQ(CfgIni(), config.Ini().Path());

    // The download folder "Velmaradownload" is made on the drive with the most free space. GameDir
    // ends in a backslash; the stored value does not.
    std::wstring chosen = temp_ / L"drive2\\Velmaradownload";
    EXPECT_EQ(1, listed_);
    EXPECT_EQ(chosen + L"\\", config.GameDir());
    EXPECT_TRUE(FileExists(chosen));
    EXPECT_EQ(chosen, StoredGamePath());   // stored without the trailing backslash

    // The next start reads it back without looking at the drives.
    CGlobalConfig again;
    // The second configuration reads gamepath from cfg.ini; listed_ staying at 1 shows the drives
    // were not looked at again.
    again.InitPaths(L"D:\\App\\", app_data_, Lister());
    EXPECT_EQ(1, listed_);
    EXPECT_EQ(chosen + L"\\", again.GameDir());
}

TEST_F(ConfigFolders, GamesFolderWinsAndCfgIniIsLeftAlone)
{
    ASSERT_TRUE(CreateDirectoryW(DataDir().c_str(), nullptr));
    // A "Games" folder in the data folder wins over a gamepath in cfg.ini, even one pointing
    // elsewhere. The drives are not listed, and the file's bytes are left exactly as written.
    ASSERT_TRUE(CreateDirectoryW((DataDir() + L"Games").c_str(), nullptr));
    const std::string ini_text = "[velmora]\r\ngamepath=" + std::string("X:\\Elsewhere") + "\r\n";
    ASSERT_TRUE(WriteWholeFile(CfgIni(), ini_text));

    CGlobalConfig config;
    config.InitPaths(L"D:\\App\\", app_data_, Lister());
    EXPECT_EQ(DataDir() + L"Games\\", config.GameDir());
    EXPECT_EQ(0, listed_);
    std::string after;
    ASSERT_TRUE(ReadWholeFile(CfgIni(), &after));
    EXPECT_EQ(ini_text, after);
}

TEST_F(ConfigFolders, GamesFolderWithoutCfgIniCreatesNoFile)
{
    ASSERT_TRUE(CreateDirectoryW(DataDir().c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((DataDir() + L"Games").c_str(), nullptr));
    CGlobalConfig config;
    config.InitPaths(L"D:\\App\\", app_data_, Lister());
    EXPECT_EQ(DataDir() + L"Games\\", config.GameDir());
    // Choosing the Games folder writes no cfg.ini when there was none.
    EXPECT_FALSE(FileExists(CfgIni()));
}

TEST_F(ConfigFolders, ExistingGamePathIsUsed)
{
    std::wstring mine = temp_ / L"drive1\\MyGames";
    ASSERT_TRUE(CreateDirectoryW(mine.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(DataDir().c_str(), nullptr));
    // A stored gamepath whose folder exists is used as it is, without listing drives or rewriting
    // the value.
    ASSERT_TRUE(WritePrivateProfileStringW(L"velmora", L"gamepath", mine.c_str(), CfgIni().c_str()));

    CGlobalConfig config;
    config.InitPaths(L"D:\\App\\", app_data_, Lister());
    EXPECT_EQ(mine + L"\\", config.GameDir());
    EXPECT_EQ(0, listed_);
    EXPECT_EQ(mine, StoredGamePath());
}

TEST_F(ConfigFolders, StaleGamePathIsReplacedAndWrittenBack)
{
    ASSERT_TRUE(CreateDirectoryW(DataDir().c_str(), nullptr));
    std::wstring gone = temp_ / L"drive1\\Removed";
    ASSERT_TRUE(WritePrivateProfileStringW(L"velmora", L"gamepath", gone.c_str(), CfgIni().c_str()));
    // A key in another section, used to check below that rewriting gamepath keeps the rest of the
    // file.
    ASSERT_TRUE(WritePrivateProfileStringW(L"localapp", L"baseid", L"9000005", CfgIni().c_str()));

    CGlobalConfig config;
    // The stored gamepath points at a missing folder, so a drive is chosen again and the new
    // folder is written back over the old value.
    config.InitPaths(L"D:\\App\\", app_data_, Lister());
    std::wstring chosen = temp_ / L"drive2\\Velmaradownload";
    EXPECT_EQ(1, listed_);
    EXPECT_EQ(chosen + L"\\", config.GameDir());
    EXPECT_EQ(chosen, StoredGamePath());
    EXPECT_EQ(9000005, config.Ini().ReadInt(L"localapp", L"baseid", 9000000));   // kept
}

TEST_F(ConfigFolders, NoLocalAppDataFolderLeavesTheDataFolderEmpty)
{
    TempDir cwd;
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    // Moves the current directory into a temporary folder, so a relative path made from an empty
    // data folder would land there. It then checks that no "Velmora" folder appears at that
    // drive's root.
    ASSERT_TRUE(SetCurrentDirectoryW(cwd.path().c_str()));
    const std::wstring root_folder = cwd.path().substr(0, 3) + L"Velmora";
    const bool root_folder_existed = FileExists(root_folder);

    CGlobalConfig config;
    config.InitPaths(L"D:\\App\\", L"", Lister());
    // Restores the current directory right after InitPaths, before any check can fail.
    SetCurrentDirectoryW(previous);

    EXPECT_EQ(L"D:\\App\\", config.ProgramDir());
    EXPECT_EQ(L"", config.DataDir());
    EXPECT_EQ(L"", config.GameDir());
    EXPECT_EQ(nullptr, config.Ini().Path());
    EXPECT_EQ(0, listed_) << "no download folder is chosen without a data folder";
    // The root folder is checked and removed only when it was not there before the test, so an
    // existing folder is never deleted.
    if (!root_folder_existed) {
        EXPECT_FALSE(FileExists(root_folder)) << "a folder was made at the drive root";
        RemoveDirectoryW(root_folder.c_str());
    }
}

TEST(IniFile, UnsetPathReadsDefaultsAndWritesNothing)
{
    CIniFile ini;
    EXPECT_EQ(nullptr, ini.Path());
    // Without a path, reads return the given defaults and WriteInt reports failure.
    EXPECT_EQ(9000000, ini.ReadInt(L"localapp", L"baseid", 9000000));
    EXPECT_EQ(L"def", ini.ReadString(L"setting", L"union", L"def"));
    EXPECT_FALSE(ini.WriteInt(L"localapp", L"baseid", 1));
}

TEST(IniFile, CounterRoundTrip)
{
    TempDir temp;
    CIniFile ini;
    ini.SetPath(temp / L"cfg.ini");
    EXPECT_EQ(9000000, ini.ReadInt(L"localapp", L"baseid", 9000000));
    ASSERT_TRUE(ini.WriteInt(L"localapp", L"baseid", 9000001));
    EXPECT_EQ(9000001, ini.ReadInt(L"localapp", L"baseid", 9000000));
    // A written number reads back as a number and also as its decimal text.
    EXPECT_EQ(L"9000001", ini.ReadString(L"localapp", L"baseid", L""));
}

TEST(Paths, ModuleAndAppDataFolders)
{
    // These globals stay empty in this test process because InitPaths never filled them.
    EXPECT_EQ(L"", GetGameDir());   // nothing is filled before InitPaths
    EXPECT_EQ(L"", GetDataDir());
    // GetModuleDir has no trailing backslash, while TestBinDir has one. The local application-data
    // folder likewise ends without a backslash and exists.
    EXPECT_EQ(TestBinDir(), GetModuleDir() + L"\\");
    std::wstring app_data = GetLocalAppDataDir();
    ASSERT_FALSE(app_data.empty());
    EXPECT_NE(L'\\', app_data.back());
    EXPECT_TRUE(FileExists(app_data));
}

TEST(Paths, ReadFileToStringStopsAtTheFirstNul)
{
    TempDir temp;
    ASSERT_TRUE(WriteWholeFile(temp / L"zero.bin", std::string("A\0B", 3)));
    // Content stops at the first NUL byte, so "A\0B" reads as "A".
    EXPECT_EQ("A", ReadFileToString(temp / L"zero.bin"));

    std::string big;
    for (int i = 0; i < 300000; ++i)
        big.push_back(static_cast<char>('a' + i % 26));
    ASSERT_TRUE(WriteWholeFile(temp / L"big.txt", big));
    // A 300000-byte file comes back whole.
    EXPECT_EQ(big, ReadFileToString(temp / L"big.txt"));

    ASSERT_TRUE(WriteWholeFile(temp / L"empty.txt", ""));
    EXPECT_EQ("", ReadFileToString(temp / L"empty.txt"));
    // An empty file, a missing file and a folder all read as "".
    EXPECT_EQ("", ReadFileToString(temp / L"missing.txt"));
    EXPECT_EQ("", ReadFileToString(temp.path()));   // a folder
}

} // namespace
