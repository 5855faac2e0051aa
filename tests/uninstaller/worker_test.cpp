// The uninstall worker: the manifest walked twice, every file reported to the script in order,
// entries that leave the install folder refused, links in the install folder never followed,
// and a big installation that neither floods
// the user-interface thread nor waits for it.
#include <gtest/gtest.h>

#include <windows.h>

#include <shlobj.h>

#include <vector>

#include "foundation/strings.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"
#include "tests/uninstaller/host_links.h"
#include "tests/uninstaller/script_test_support.h"
#include "uninstaller/delete_guard.h"
#include "uninstaller/no_follow.h"
#include "uninstaller/progress_relay.h"
#include "uninstaller/sys_utils.h"
#include "uninstaller/uninstall_app.h"
#include "uninstaller/uninstall_worker.h"

using namespace testing_support;

namespace {

const char kProgressScript[] = R"(
log = {}
function OnUnInstallProgress(szF, ind, total) log[#log + 1] = szF .. "|" .. ind .. "|" .. total end
function OnUnInstallRet(ran) done = #log; finished = ran end
function start() lua_StartUnInstall() end
)";

std::vector<std::string> Log(ScriptState &script)
{
    std::vector<std::string> lines;
    lua_getglobal(script.L(), "log");
    for (lua_Integer i = 1;; ++i) {
        if (lua_rawgeti(script.L(), -1, i) != LUA_TSTRING) {
            lua_pop(script.L(), 1);
            break;
        }
        lines.push_back(lua_tostring(script.L(), -1));
        lua_pop(script.L(), 1);
    }
    lua_pop(script.L(), 1);
    return lines;
}

// The test program carries test_manifest.json as its manifest.
TEST(Worker, WalksTheManifestTwiceAndReportsEveryFileInOrder)
{
    TempDir dir;
    std::wstring install = dir / L"Install";
    std::string base = WideToUtf8(install);
    for (const wchar_t *folder : {L"", L"\\app", L"\\app\\sub", L"\\kept"})
        ASSERT_TRUE(CreateDirectoryW((install + folder).c_str(), nullptr));
    for (const wchar_t *file : {L"\\app\\one.dll", L"\\app\\sub\\two.dat", L"\\kept\\listed.txt",
                                L"\\kept\\unlisted.txt", L"\\UnInstall.exe", L"\\velmora.exe"})
        ASSERT_TRUE(WriteWholeFile(install + file, "x"));
    // Where each refused entry of the manifest would land if it were joined to the install folder
    // or taken as it stands: a file there must survive, and the entry is never reported.
    const struct {
        int index;
        std::wstring landing;
    } refused[] = {
        {4, dir / L"outside.txt"},                  // "..\\outside.txt"
        {5, dir / L"escape.txt"},                   // "app\\..\\..\\escape.txt"
        {6, L"C:\\absolute.txt"},                   // "C:\\absolute.txt"
        {7, install + L"\\rooted.txt"},             // "\\rooted.txt": the install folder, "\\", "\\rooted.txt"
        {8, install + L"\\app\\sub\\three.txt"},    // "app\\sub\\three.txt:stream"
    };
    for (const auto &entry : refused)
        ASSERT_TRUE(WriteWholeFile(entry.landing, "keep")) << WideToUtf8(entry.landing);
    TheUninstallApp().installDir = install;

    ScriptState script(kProgressScript);
    ASSERT_EQ("", script.Run("start()"));
    ASSERT_TRUE(Pump([&] { return !script.IsNil("done"); }, 60000));

    const std::string total = "|15";
    std::vector<std::string> first = {base + "\\app\\one.dll|1", base + "\\app\\sub\\two.dat|3",
                                      base + "\\kept\\listed.txt|11", base + "\\UnInstall.exe|12",
                                      base + "\\velmora.exe|13", base + "\\missing.txt|14"};
    std::vector<std::string> expected;
    for (int walk = 0; walk < 2; ++walk) {
        for (const std::string &line : first)
            expected.push_back(line + total);
    }
    expected.push_back("|9999|10000");
    EXPECT_EQ(expected, Log(script));
    EXPECT_EQ(static_cast<long long>(expected.size()), script.Integer("done")) << "the end comes last";

    for (const auto &entry : refused) {
        std::string content;
        EXPECT_TRUE(ReadWholeFile(entry.landing, &content) && content == "keep") << WideToUtf8(entry.landing);
        for (const std::string &line : Log(script))
            EXPECT_EQ(std::string::npos, line.find("|" + std::to_string(entry.index) + "|")) << line;
    }
    DeleteFileW(L"C:\\absolute.txt");
    EXPECT_FALSE(FileExists(install + L"\\app\\one.dll"));
    EXPECT_FALSE(FileExists(install + L"\\UnInstall.exe"));
    EXPECT_TRUE(FileExists(install + L"\\app\\sub")) << "a folder that still holds a file stays";
    EXPECT_TRUE(FileExists(install + L"\\kept\\unlisted.txt"));
    EXPECT_TRUE(FileExists(install + L"\\kept"));
}

TEST(Worker, WithoutAManifestOnlyTheEndIsReported)
{
    TempDir dir;
    ScriptState script(kProgressScript);
    for (const char *manifest : {"", "not json", "{\"files\": []}", "{\"file\": 3}"}) {
        ASSERT_EQ("", script.Run("log = {}; done = nil"));
        UninstallJob job;
        job.install_folder = dir / L"nothing";
        job.manifest = manifest;
        job.send_report = false;
        ASSERT_TRUE(StartUninstallJob(job));
        ASSERT_TRUE(Pump([&] { return !script.IsNil("done"); }, 30000));
        EXPECT_EQ(std::vector<std::string>{"|9999|10000"}, Log(script)) << manifest;
    }
}

// Runs one job for the manifest text on the worker thread; the progress the script received.
std::vector<std::string> RunJob(ScriptState &script, const std::wstring &install, const std::string &manifest)
{
    script.Run("log = {}; done = nil");
    UninstallJob job;
    job.install_folder = install;
    job.manifest = manifest;
    job.send_report = false;
    if (!StartUninstallJob(job) || !Pump([&] { return !script.IsNil("done"); }, 30000))
        return {"the job did not end"};
    return Log(script);
}

// Each entry alone in a manifest, through the worker: one inside the install folder is deleted
// and reported in both walks; one that would leave it is neither deleted nor reported.
TEST(Worker, OnlyEntriesInsideTheInstallFolderAreDeleted)
{
    struct Case {
        const char *entry;
        bool safe;
    } cases[] = {
        {"velmora.exe", true},         {"6.2.6.10\\locales\\de.pak", true}, {"a/b.txt", true},
        {"..", false},                 {"..\\x", false},                    {"a\\..\\..\\x", false},
        {"a/../../x", false},          {".\\x", false},                     {"C:\\x", false},
        {"C:x", false},                {"\\x", false},                      {"\\\\server\\share\\x", false},
        {"x:stream", false},           {"", false},                         {"a\\\\b", false},
        {"a\\", false},
    };
    TempDir dir;
    std::wstring install = dir / L"Install\\App";
    ScriptState script(kProgressScript);
    for (const Case &c : cases) {
        EXPECT_EQ(c.safe, IsSafeManifestEntry(c.entry)) << c.entry;
        ASSERT_TRUE(CreateDirectoryTree(install + L"\\6.2.6.10\\locales"));
        ASSERT_TRUE(CreateDirectoryTree(install + L"\\a"));
        // The file the entry names when joined to the install folder, where that can be made.
        std::wstring target = MakeInstallPath(install, c.entry);
        bool made = WriteWholeFile(target, "x");
        std::string json_entry;
        for (char ch : std::string(c.entry))
            json_entry += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
        std::vector<std::string> log = RunJob(script, install, "{\"file\": [\"" + json_entry + "\"]}");
        if (c.safe) {
            const std::string line = WideToUtf8(target) + "|0|1";
            EXPECT_EQ((std::vector<std::string>{line, line, "|9999|10000"}), log) << c.entry;
            EXPECT_FALSE(FileExists(target)) << c.entry;
        } else {
            EXPECT_EQ(std::vector<std::string>{"|9999|10000"}, log) << c.entry;
            EXPECT_TRUE(!made || FileExists(target)) << c.entry;
        }
        DeleteFileW(target.c_str());
    }
    EXPECT_EQ(L"C:\\App\\a\\b.txt", MakeInstallPath(L"C:\\App", "a\\b.txt"));
    EXPECT_EQ(L"C:\\velmora.exe", MakeInstallPath(L"C:\\", "velmora.exe"));
}

// Folders of the install folder replaced by links to outside folders, and a listed file that is
// a link to an outside file: the worker deletes what is in the install folder and nothing that
// the links lead to, whatever names the manifest lists under them.
TEST(Worker, LinksInTheInstallFolderAreNotFollowed)
{
    TempDir dir;
    OutsideFolder outside(dir / L"outside");
    ASSERT_TRUE(outside.ok);
    std::wstring install = dir / L"Install";
    ASSERT_TRUE(CreateDirectoryTree(install + L"\\real"));
    ASSERT_TRUE(WriteWholeFile(install + L"\\real\\own.txt", "x"));
    ASSERT_TRUE(MakeHostLink(install + L"\\app", outside.path));
    ASSERT_TRUE(MakeHostLink(install + L"\\real\\inner", outside.path + L"\\inner"));
    ASSERT_TRUE(MakeHostLink(install + L"\\alias.txt", outside.file));
    ScriptState script(kProgressScript);
    std::vector<std::string> log = RunJob(script, install,
                                          R"({"file": ["app", "app\\kept.txt", "app\\inner", "app\\inner\\deep.txt",
                                             "real", "real\\inner", "real\\inner\\deep.txt", "real\\own.txt",
                                             "alias.txt"]})");
    EXPECT_EQ(11u, log.size()) << "the five file entries twice, and the end";
    EXPECT_TRUE(outside.Intact()) << "the worker followed a link";
    EXPECT_FALSE(FileExists(install + L"\\real\\own.txt"));
}

// An installation moved to another place and left behind a folder link at its old one: the
// files go where they really lie, and are reported under the path the uninstaller was given.
TEST(Worker, AnInstallationMovedBehindALinkIsRemovedWhereItLies)
{
    TempDir dir;
    std::wstring real = dir / L"Moved\\App";
    ASSERT_TRUE(CreateDirectoryTree(real + L"\\sub"));
    for (const wchar_t *file : {L"\\velmora.exe", L"\\sub\\one.dll", L"\\UnInstall.exe"})
        ASSERT_TRUE(WriteWholeFile(real + file, "x"));
    std::wstring install = dir / L"App";
    HostLinks links;
    ASSERT_TRUE(links.Make(install, real));
    RecordInstallFolder(install);
    ScriptState script(kProgressScript);
    std::vector<std::string> log = RunJob(script, install, R"({"file": ["sub", "sub\\one.dll", "velmora.exe"]})");
    const std::string base = WideToUtf8(install);
    const std::vector<std::string> walk = {base + "\\sub\\one.dll|1|3", base + "\\velmora.exe|2|3"};
    EXPECT_EQ((std::vector<std::string>{walk[0], walk[1], walk[0], walk[1], "|9999|10000"}), log);
    EXPECT_TRUE(script.Boolean("finished"));
    for (const wchar_t *gone : {L"\\velmora.exe", L"\\sub", L"\\UnInstall.exe"})
        EXPECT_FALSE(FileExists(real + gone)) << WideToUtf8(gone);
    RecordInstallFolder(L"");
}

std::wstring SpecialFolder(int csidl)
{
    wchar_t folder[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder);
    return folder;
}

// An install folder that is a link to a place the folder guard refuses, or to another folder
// than the one it led to when the uninstaller started: nothing there is deleted, only the end
// is reported, and the script hears that the uninstall did not run.
TEST(Worker, AnInstallFolderThatDoesNotReallyLieInItsPlaceIsLeftAlone)
{
    TempDir dir;
    std::wstring other = dir / L"Other";
    std::wstring first = dir / L"First";
    ASSERT_TRUE(CreateDirectoryTree(other) && CreateDirectoryTree(first));
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    const struct {
        std::wstring target;
        std::wstring recorded;   // what the link led to when the uninstaller started
    } cases[] = {
        {SpecialFolder(CSIDL_PROGRAM_FILES), L""},
        {windows, L""},
        {L"C:\\", L""},
        {SpecialFolder(CSIDL_PROFILE), L""},
        {other, first},
    };
    ScriptState script(kProgressScript);
    int n = 0;
    for (const auto &c : cases) {
        const std::wstring link = dir / (L"link" + std::to_wstring(n++));
        const std::wstring listed = c.target + (c.target.back() == L'\\' ? L"" : L"\\") + L"velmora-worker-test.dll";
        ASSERT_TRUE(WriteWholeFile(listed, "keep")) << WideToUtf8(listed);
        {
            HostLinks links;
            ASSERT_TRUE(links.Make(link, c.recorded.empty() ? c.target : c.recorded));
            RecordInstallFolder(link);
            if (!c.recorded.empty()) {
                ASSERT_TRUE(RemoveHostLink(link));
                ASSERT_TRUE(MakeHostLink(link, c.target));
            }
            std::vector<std::string> log = RunJob(script, link, R"({"file": ["velmora-worker-test.dll"]})");
            EXPECT_EQ(std::vector<std::string>{}, log) << WideToUtf8(c.target);
            EXPECT_FALSE(script.Boolean("finished")) << WideToUtf8(c.target);
            RemoveHostLink(link);
        }
        std::string content;
        EXPECT_TRUE(ReadWholeFile(listed, &content) && content == "keep") << WideToUtf8(listed);
        DeleteFileW(listed.c_str());
    }
    RecordInstallFolder(L"");
}

// A link within the installation to a folder of the same path on another drive: what lies there
// is not taken for the installation's own, though its path without the drive is the one listed.
TEST(Worker, AFolderOfTheSamePathOnAnotherDriveIsNotTheInstallations)
{
    const std::wstring elsewhere = TestBinDir() + L"same-path";   // on the source tree's drive
    ASSERT_NE(L'C', towupper(elsewhere[0]));
    const std::wstring twin = L"C:" + elsewhere.substr(2);
    const std::wstring twin_top = twin.substr(0, twin.find(L'\\', 3));   // made here, removed at the end
    const std::wstring install = twin + L"\\Install";
    const std::wstring victim = elsewhere + L"\\Install\\sub\\victim.txt";
    ASSERT_TRUE(CreateDirectoryTree(elsewhere + L"\\Install\\sub") && CreateDirectoryTree(install));
    ASSERT_TRUE(WriteWholeFile(victim, "keep"));
    {
        HostLinks links;
        ASSERT_TRUE(links.Make(install + L"\\sub", elsewhere + L"\\Install\\sub"));
        ScriptState script(kProgressScript);
        RunJob(script, install, R"({"file": ["sub\\victim.txt"]})");
        std::string content;
        EXPECT_TRUE(ReadWholeFile(victim, &content) && content == "keep") << "a file on another drive was deleted";
    }
    RemoveTree(elsewhere);
    RemoveTree(twin_top);
}

// While the script removes the install folder's sub-folders and the folder itself, the worker
// holds the folder of the entry it last opened, or the entry it is deleting, the way it opens
// them. A folder or file so held is only marked for deletion and stays in its folder until the
// worker lets go, so every folder above it stays too; once the worker has let go and its end
// reaches the script, nothing of the installation is left. A folder that the guard refused stays
// too, and the second try at the end refuses it as the first did.
TEST(Worker, WhatTheWorkerHeldWhileTheScriptRemovedItsFoldersLeavesNothingBehind)
{
    const struct {
        const char *what;
        const wchar_t *held;   // inside the install folder; null: nothing is held
        EntryAccess access;
        bool replaced;         // a folder of the user's stands in the install folder's place
    } cases[] = {
        {"the folder of its last entry", L"6.2.6.10\\resources", EntryAccess::kPass, false},
        {"the entry it deletes", L"6.2.6.10\\chrome.dll", EntryAccess::kDelete, false},
        {"another folder put in the install folder's place after start-up", nullptr,
         EntryAccess::kPass, true},
    };
    ScriptState script(kProgressScript);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::wstring install = dir / L"Install";
        const std::wstring users_file = install + L"\\mine.txt";
        ASSERT_TRUE(CreateDirectoryTree(install + L"\\6.2.6.10\\resources"));
        for (const wchar_t *file :
             {L"\\velmora.exe", L"\\6.2.6.10\\chrome.dll", L"\\6.2.6.10\\resources\\a.pak"})
            ASSERT_TRUE(WriteWholeFile(install + file, "x"));
        RecordInstallFolder(install);
        if (c.replaced) {
            ASSERT_TRUE(MoveFileW(install.c_str(), (dir / L"Install.moved").c_str()));
            ASSERT_TRUE(CreateDirectoryW(install.c_str(), nullptr));
            ASSERT_TRUE(WriteWholeFile(users_file, "mine"));
        }
        lua_pushstring(script.L(), WideToUtf8(install).c_str());
        lua_setglobal(script.L(), "D");
        ASSERT_EQ("", script.Run("log = {}; done = nil"));
        {
            const HeldEntry folder = OpenFolderFollowingLinks(NormalisePath(install));
            HeldEntry held;
            if (c.held) {
                held = OpenEntry(folder, c.held, c.access);
                ASSERT_TRUE(held.held);
            }
            ASSERT_EQ("", script.Run("lua_DeleteDir(D .. '\\\\6.2.6.10\\\\resources');"
                                     "lua_DeleteDir(D .. '\\\\6.2.6.10'); lua_DeleteDir(D)"));
            ASSERT_TRUE(FileExists(install)) << "nothing was held or refused";
            if (c.replaced)
                ASSERT_TRUE(FileExists(users_file)) << "the guard let another folder go";
        }
        ASSERT_TRUE(RelayCompletion(true));
        ASSERT_TRUE(Pump([&] { return !script.IsNil("done"); }, 30000));
        if (c.replaced) {
            std::string content;
            EXPECT_TRUE(ReadWholeFile(users_file, &content) && content == "mine")
                << "the second try deleted a folder the guard had refused";
        } else {
            EXPECT_FALSE(FileExists(install));
        }
    }
    RecordInstallFolder(L"");
}

// A generated installation of 20,000 files.
struct BigInstallation {
    explicit BigInstallation(const std::wstring &folder) : folder(folder)
    {
        CreateDirectoryW(folder.c_str(), nullptr);
        std::string manifest = "{\"file\": [";
        for (int d = 0; d < 100; ++d) {
            std::string sub = "d" + std::to_string(d);
            CreateDirectoryW((folder + L"\\" + Utf8ToWide(sub)).c_str(), nullptr);
            manifest += (d ? ",\"" : "\"") + sub + "\"";
            for (int f = 0; f < 200; ++f) {
                std::string entry = sub + "\\\\f" + std::to_string(f) + ".bin";
                WriteWholeFile(folder + L"\\" + Utf8ToWide(sub) + L"\\f" + std::to_wstring(f) + L".bin", "x");
                manifest += ",\"" + entry + "\"";
            }
        }
        job.manifest = manifest + "]}";
        job.install_folder = folder;
        job.send_report = false;
    }
    int Remaining() const
    {
        int count = 0;
        for (int d = 0; d < 100; ++d)
            count += GetFileAttributesW((folder + L"\\d" + std::to_wstring(d) + L"\\f0.bin").c_str()) !=
                             INVALID_FILE_ATTRIBUTES
                         ? 1
                         : 0;
        return count;
    }
    std::wstring folder;
    UninstallJob job;
};

// Every progress call does a little work, as a script that updates its window would.
const char kBusyScript[] = R"(
count, last, walks, ordered = 0, -1, 1, true
function OnUnInstallProgress(szF, ind, total)
    local t = {}
    for i = 1, 40 do t[i] = string.format("%s:%d", szF, i) end
    count = count + 1
    if total == 10000 then return end   -- the final report
    if ind < last then walks = walks + 1 elseif ind == last then ordered = false end
    last = ind
end
function OnUnInstallRet() done = count end
)";

UINT_PTR g_tick_timer = 0;
ULONGLONG g_last_tick = 0;
ULONGLONG g_longest_gap = 0;

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
{
    ULONGLONG now = GetTickCount64();
    if (g_last_tick && now - g_last_tick > g_longest_gap)
        g_longest_gap = now - g_last_tick;
    g_last_tick = now;
}

TEST(Worker, TwentyThousandFilesNeitherFloodNorWaitForTheWindow)
{
    TempDir dir;
    BigInstallation big(dir / L"Big");
    ScriptState script(kBusyScript);
    ASSERT_EQ("", script.LoadError());

    ASSERT_TRUE(StartUninstallJob(big.job));
    // The user-interface thread is busy (the click handler still runs): the files go meanwhile.
    // Watched without pumping messages, with a generous deadline for a loaded machine.
    const ULONGLONG deadline = GetTickCount64() + 60000;
    while (big.Remaining() > 90 && GetTickCount64() < deadline)
        Sleep(50);
    EXPECT_LE(big.Remaining(), 90) << "the worker waited for the user-interface thread";

    g_longest_gap = 0;
    g_last_tick = GetTickCount64();
    g_tick_timer = SetTimer(nullptr, 0, 50, Tick);
    ASSERT_TRUE(Pump([&] { return !script.IsNil("done"); }, 120000));
    KillTimer(nullptr, g_tick_timer);
    EXPECT_EQ(40001, script.Integer("done")) << "every file twice, and the end";
    EXPECT_EQ(2, script.Integer("walks"));
    EXPECT_TRUE(script.Boolean("ordered"));
    EXPECT_LT(g_longest_gap, 750u) << "the window's timer waited behind the progress";
    EXPECT_EQ(0u, QueuedProgressRecords());
}

} // namespace
