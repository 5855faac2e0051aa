// The uninstall worker: the manifest walked twice, every file reported to the script in order,
// entries that leave the install folder refused, and a big installation that neither floods
// the user-interface thread nor waits for it.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "foundation/strings.h"
#include "tests/support/temp_dir.h"
#include "tests/uninstaller/script_test_support.h"
#include "uninstaller/progress_relay.h"
#include "uninstaller/uninstall_app.h"
#include "uninstaller/uninstall_worker.h"

using namespace testing_support;

namespace {

const char kProgressScript[] = R"(
log = {}
function OnUnInstallProgress(szF, ind, total) log[#log + 1] = szF .. "|" .. ind .. "|" .. total end
function OnUnInstallRet() done = #log end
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
    for (const wchar_t *file : {L"\\app\\one.dll", L"\\app\\sub\\two.dat", L"\\app\\sub\\three.txt",
                                L"\\kept\\listed.txt", L"\\kept\\unlisted.txt", L"\\UnInstall.exe",
                                L"\\velmora.exe"})
        ASSERT_TRUE(WriteWholeFile(install + file, "x"));
    // What the refused entries name, outside the install folder and inside it.
    for (const wchar_t *outside : {L"outside.txt", L"escape.txt", L"rooted.txt"})
        ASSERT_TRUE(WriteWholeFile(dir / outside, "keep"));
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

    for (const wchar_t *outside : {L"outside.txt", L"escape.txt", L"rooted.txt"})
        EXPECT_TRUE(FileExists(dir / outside)) << WideToUtf8(outside);
    EXPECT_TRUE(FileExists(install + L"\\app\\sub\\three.txt")) << "an entry with a stream name is refused";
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
