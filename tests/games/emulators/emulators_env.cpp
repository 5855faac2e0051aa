#include <windows.h>

#include "tests/games/emulators/emulators_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>

#include "foundation/global_config.h"
#include "foundation/http.h"
#include "foundation/strings.h"
#include "foundation/thread_task.h"
#include "games/catalogue/game_catalogue.h"
#include "games/downloads/down_wrapper.h"
#include "games/emulators/apk_info.h"
#include "games/emulators/ld_player.h"
#include "games/emulators/tencent_emulator.h"
#include "games/my_ludora.h"
#include "tests/games/engine/engine_fixture.h"
#include "tests/support/data_folder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"
#include "tests/support/ui_thread.h"

using namespace testing_support;

namespace emulators_test {
namespace {

std::wstring g_program_dir;
std::wstring g_engine_program_dir;
// One counter numbers both the program and the scratch folders, so no two calls share a folder
// name.
int g_folders;
// Set first in SetUp; Record compares against it to mark calls made on another thread.
DWORD g_test_thread;
std::mutex g_events_lock;
std::vector<std::string> g_events;

void Record(const std::string &event)
{
    std::lock_guard<std::mutex> hold(g_events_lock);
    // A leading "!" marks an event raised off the test thread, so a test can tell where a listener
    // call came from.
    g_events.push_back((GetCurrentThreadId() == g_test_thread ? "" : "!") + event);
}

class RecordingHost : public IMyLudoraHost {
public:
    void OpenUrl(const wchar_t *url) override { Record("OpenUrl " + WideToUtf8(url)); }
    void OnOpenGame() override {}
} g_host;

class RecordingListener : public IMyLudoraListener {
public:
    void OnGameAdded(int id) override { Record("Added " + std::to_string(id)); }
    void OnGameRemoved(int id) override { Record("Removed " + std::to_string(id)); }
    void OnGameIconReady(int) override {}
    void OnTaskStateChanged(int id, int state, float) override
    {
        Record("State " + std::to_string(id) + " " + std::to_string(state));
    }
    void OnStatusText(const wchar_t *text) override { Record("Text " + WideToUtf8(text)); }
} g_listener;

// Copies only the files directly in the folder, not its subfolders. An existing target folder is
// accepted. The result is false if the source cannot be listed or a copy fails, and once a copy
// fails the && stops any later copy.
bool CopyFolder(const std::wstring &from, const std::wstring &to)
{
    CreateDirectoryW(to.c_str(), nullptr);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((from + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    bool copied = true;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            copied = copied && CopyFileW((from + L"\\" + found.cFileName).c_str(),
                                         (to + L"\\" + found.cFileName).c_str(), FALSE);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return copied;
}

class Environment : public DataFolderEnvironment {
public:
    Environment() : DataFolderEnvironment(L"appdata") {}
    void SetUp() override
    {
        g_test_thread = GetCurrentThreadId();
        DataFolderEnvironment::SetUp();
        UseProgramFolder(L"unrar_standin.dll");
        // This must follow UseProgramFolder, because the engine is installed there.
        CDownWrapper::Instance().Init();   // the engine of this first program folder
        ASSERT_TRUE(Server().Available());
        HttpGlobalInit();
        // Both service bases point at the local server, so no test reaches a real host.
        SetMobileAppServiceBase(Server().BaseUrlW() + L"/mobile");
        SetGameBoxServiceBase(Server().BaseUrlW() + L"/box");
        CAndroidGameInfo::Instance().Load();

        // Each tool and console limit is 20000 ms, while the install delay, turn and check
        // intervals are short, so waiting tests do not stall.
        ApkToolLimits tools;
        tools.badging_ms = 20000;
        tools.icon_ms = 20000;
        SetApkToolLimits(tools);
        LdLimits console;
        console.query_ms = 20000;
        console.install_ms = 20000;
        console.launch_ms = 20000;
        console.uninstall_ms = 20000;
        console.install_delay_ms = 50;
        console.install_turn_ms = 100;
        console.check_ms = 200;
        SetLdLimits(console);

        ASSERT_TRUE(CreateTaskWindow(L"ThreadSyn@Wnd"));
        MyLudora::Instance()->Init(&g_host);
        // Set by Init in the process that holds the single-instance mutex.
        TencentEmulator::Instance().SetSupplyId(L"700205647");
        TencentEmulator::Instance().SetFromId(L"5566");
        // The listener is added only after Init, so events start with the first test.
        MyLudora::Instance()->AddListener(&g_listener);
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: the task window goes before the data
        // folder.
        DestroyTaskWindow();
        DataFolderEnvironment::TearDown();
    }
};

// gtest owns the environment and returns the same pointer, so the cast is sound. Registering at
// static initialisation puts it in place before any test runs.
Environment *const g_environment =
    static_cast<Environment *>(::testing::AddGlobalTestEnvironment(new Environment()));

TestDataFolder &Folder()
{
    return g_environment->folder();
}

} // namespace

std::wstring ProgramDir()
{
    return g_program_dir;
}

std::wstring EngineProgramDir()
{
    return g_engine_program_dir;
}

std::wstring DataDir()
{
    return GetDataDir();
}

std::wstring GameDir()
{
    return GetGameDir();
}

std::wstring FixtureDir()
{
    return TestBinDir() + L"emu\\";
}

// Every call makes a new, empty folder.
std::wstring ScratchDir()
{
    return Folder().MakeFolder(L"scratch" + std::to_wstring(++g_folders));
}

testing_support::TestHttpServer &Server()
{
    // A function-local static, created on first use and shared by every test.
    static testing_support::TestHttpServer server;
    return server;
}

void UseProgramFolder(const std::wstring &library)
{
    g_program_dir = Folder().MakeFolder(L"program" + std::to_wstring(++g_folders));
    const std::wstring bin = TestBinDir();
    // The given library is copied under the name "unrar.dll". An empty name leaves the folder
    // without one.
    if (!library.empty()) {
        ASSERT_TRUE(CopyInto(bin + library, g_program_dir + L"unrar.dll"));
    }
    ASSERT_TRUE(CopyInto(bin + L"aapt_standin.exe", g_program_dir + L"aapt.exe"));
    ASSERT_TRUE(CopyInto(FixtureDir() + L"unzip.exe", g_program_dir + L"unzip.exe"));
    ASSERT_TRUE(CopyFolder(FixtureDir() + L"badging", g_program_dir + L"badging"));
    ASSERT_TRUE(engine_test::InstallEngine(g_program_dir));
    // Only the first program folder is kept, the one whose engine Init started.
    if (g_engine_program_dir.empty())
        g_engine_program_dir = g_program_dir;
    Folder().UsePaths(g_program_dir);
    // Checks that UsePaths really redirected the global config to the new folder.
    ASSERT_EQ(g_program_dir, CGlobalConfig::Instance().ProgramDir());
}

std::wstring ConsoleDir()
{
    return GameDir() + L"Leidian\\";
}

void InstallConsole(const std::string &kind)
{
    const std::wstring folder = ConsoleDir();
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW((folder + L"data").c_str(), nullptr);
    // Files left by an earlier test are removed so its log, control rules, package list or running
    // marker do not carry over. With an empty kind, no console program is left.
    for (const wchar_t *name : {L"ldconsole.exe", L"ldconsole.exe.log", L"ldconsole-control.txt",
                                L"data\\apps.text", L"data\\running"})
        DeleteFileW((folder + name).c_str());
    if (!kind.empty()) {
        ASSERT_TRUE(CopyInto(TestBinDir() + L"signed\\ldconsole_" + Utf8ToWide(kind) + L".exe",
                             folder + L"ldconsole.exe"));
    }
}

std::string ConsoleLog()
{
    return ReadFile(ConsoleDir() + L"ldconsole.exe.log");
}

void ConsoleControl(const std::string &rules)
{
    WriteFile(ConsoleDir() + L"ldconsole-control.txt", rules);
}

void SetEmulatorRunning(bool running)
{
    const std::wstring marker = ConsoleDir() + L"data\\running";
    if (running)
        WriteFile(marker, "");
    else
        DeleteFileW(marker.c_str());
}

std::string AppsText()
{
    return ReadFile(ConsoleDir() + L"data\\apps.text");
}

void WriteAppsText(const std::string &text)
{
    WriteFile(ConsoleDir() + L"data\\apps.text", text);
}

std::vector<std::string> TakeEvents()
{
    std::lock_guard<std::mutex> hold(g_events_lock);
    std::vector<std::string> events;
    events.swap(g_events);
    return events;
}

std::vector<std::string> StatusTexts(const std::vector<std::string> &events)
{
    std::vector<std::string> texts;
    for (const std::string &event : events) {
        // Events from other threads begin with "!" and are not matched here.
        if (event.compare(0, 5, "Text ") == 0)
            texts.push_back(event.substr(5));
    }
    return texts;
}

bool PumpUntil(const std::function<bool()> &done, unsigned timeout_ms)
{
    return PumpMessagesUntil(done, timeout_ms);
}

void PumpFor(unsigned ms)
{
    PumpMessagesFor(ms);
}

bool Exists(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadFile(const std::wstring &path)
{
    std::string bytes;
    ReadWholeFile(path, &bytes);
    return bytes;
}

void WriteFile(const std::wstring &path, const std::string &bytes)
{
    // An ASSERT in a void helper ends only this helper; the calling test goes on, with the failure
    // recorded.
    ASSERT_TRUE(WriteWholeFile(path, bytes)) << WideToUtf8(path);
}

bool CopyInto(const std::wstring &source, const std::wstring &target)
{
    return CopyFileW(source.c_str(), target.c_str(), FALSE) != FALSE;
}

int CountOf(const std::string &text, const std::string &piece)
{
    int count = 0;
    // The search moves on one character at a time, so overlapping matches count: "aa" occurs twice
    // in "aaa".
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

std::vector<std::string> FilesBelow(const std::wstring &folder)
{
    std::vector<std::string> files;
    for (const auto &entry : FolderSnapshot(folder)) {
        const std::string name = WideToUtf8(entry.first);
        const std::string value = WideToUtf8(entry.second);
        // A folder shows as its name with a trailing backslash. A file shows as its name and the
        // part of its value before the first blank, as in "0123.png 512". The list is sorted so
        // the comparison does not depend on listing order.
        files.push_back(value == "<folder>" ? name + "\\" : name + " " + value.substr(0, value.find(' ')));
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace emulators_test
