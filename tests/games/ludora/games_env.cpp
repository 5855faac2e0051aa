/*
 * A global gtest environment prepares the games module for every test. It writes two catalogue XML
 * files into a temporary data folder, points the program paths there, loads both lists, and
 * creates the task window. It then initialises MyLudora with a recording host and listener, and
 * stops the task manager's periodic pass. Every callback appends an event to a locked list,
 * prefixed with "!" when it arrives off the test thread. Tests drain that list with TakeEvents and
 * use Pump to let queued messages deliver callbacks.
 */
#include "tests/games/ludora/games_env.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>

#include "foundation/global_config.h"
#include "foundation/strings.h"
#include "foundation/thread_task.h"
#include "games/catalogue/game_catalogue.h"
#include "games/catalogue/game_info_list.h"
#include "games/my_ludora.h"
#include "games/tasks/android_task.h"
#include "tests/support/data_folder.h"
#include "tests/support/message_pump.h"
#include "tests/support/temp_dir.h"

using namespace testing_support;

namespace games_test {
namespace {

// Set in SetUp; Record compares the calling thread against it to add the "!" marker.
DWORD g_test_thread;
std::mutex g_events_lock;
std::vector<std::string> g_events;

void Record(const std::string &event)
{
    std::lock_guard<std::mutex> hold(g_events_lock);
    // The lock is needed because callbacks can arrive from worker threads while the test thread
    // reads the list.
    g_events.push_back((GetCurrentThreadId() == g_test_thread ? "" : "!") + event);
}

class RecordingHost : public IMyLudoraHost {
public:
    void OpenUrl(const wchar_t *url) override { Record("OpenUrl " + WideToUtf8(url)); }
    void OnOpenGame() override { Record("OnOpenGame"); }
} g_host;

class RecordingListener : public IMyLudoraListener {
public:
    void OnGameAdded(int id) override { Record("Added " + std::to_string(id)); }
    void OnGameRemoved(int id) override { Record("Removed " + std::to_string(id)); }
    void OnGameIconReady(int id) override { Record("Icon " + std::to_string(id)); }
    void OnTaskStateChanged(int id, int state, float progress) override
    {
        char text[64];
        snprintf(text, sizeof text, "State %d %d %.2f", id, state, progress);
        Record(text);
    }
    void OnStatusText(const wchar_t *text) override { Record("Text " + WideToUtf8(text)); }
} g_listener;

const char kCatalogue[] =
    "<?xml version='1.0' encoding='UTF-8'?>\r\n<gamesinfo>"
    "<app id=\"100\" name=\"Alpha\" image=\"http://127.0.0.1:9/alpha.png\" package=\"com.alpha\" "
    "detail_page=\"http://127.0.0.1:9/alpha\" platform=\"leidian\" apk_url=\"http://127.0.0.1:9/a.apk\"/>"
    "<app id=\"101\" name=\"Beta\" image=\"\" package=\"com.beta\" detail_page=\"\" "
    "platform=\"tencent\" apk_url=\"\"/></gamesinfo>";

const char kGameInfo[] =
    "<?xml version='1.0' encoding='UTF-8'?>\r\n<gamesinfo>"
    "<game id=\"61\" type=\"6\" name=\"six\"/><game id=\"62\" type=\"2\" name=\"two\"/>"
    "<game id=\"63\" type=\"1\" name=\"one\"/><game id=\"64\" type=\"6\" name=\"unlisted\"/>"
    "</gamesinfo>";

class GamesEnvironment : public DataFolderEnvironment {
public:
    GamesEnvironment() : DataFolderEnvironment(L"appdata") {}
    void SetUp() override
    {
        // The test thread is recorded before anything is set up that could fire a callback.
        g_test_thread = GetCurrentThreadId();
        DataFolderEnvironment::SetUp();
        const std::wstring &app_data = folder().local_app_data();
        const std::wstring program = folder().MakeFolder(L"program");
        folder().MakeFolder(L"scratch");
        // Both files must exist before UsePaths and the Load calls that read them.
        ASSERT_TRUE(WriteWholeFile(app_data + L"\\Velmora\\AndroidGameInfo.xml", kCatalogue));
        ASSERT_TRUE(WriteWholeFile(app_data + L"\\Velmora\\kwgameinfo.xml", kGameInfo));
        folder().UsePaths(program);
        // This confirms the data directory resolves to the Velmora folder just written; if it does
        // not, SetUp stops here.
        ASSERT_EQ(app_data + L"\\Velmora\\", GetDataDir());

        // The lists are loaded before MyLudora is initialised, and the task window exists before
        // Init.
        GameInfoList::Instance().Load();
        CAndroidGameInfo::Instance().Load();
        ASSERT_TRUE(CreateTaskWindow(L"ThreadSyn@Wnd"));
        MyLudora::Instance()->Init(&g_host);
        MyLudora::Instance()->AddListener(&g_listener);
        // The one-second pass of the task manager has tests of its own; here it would start
        // and report the tasks that these tests list.
        CAndroidTaskMgr::Instance().Stop();
    }
};

// AddGlobalTestEnvironment takes ownership. The pointer is kept so TempRoot can reach the folder.
GamesEnvironment *const g_environment =
    static_cast<GamesEnvironment *>(::testing::AddGlobalTestEnvironment(new GamesEnvironment));

} // namespace

std::wstring DataDir()
{
    return GetDataDir();
}

std::wstring TempRoot()
{
    return g_environment->folder().root() + L"scratch\\";
}

std::vector<std::string> TakeEvents()
{
    std::lock_guard<std::mutex> hold(g_events_lock);
    std::vector<std::string> events;
    // Swapping empties the list, so each call returns only the events recorded since the previous
    // call.
    events.swap(g_events);
    return events;
}

void Pump(unsigned ms)
{
    // Runs the message loop for ms milliseconds so posted work is delivered on the test thread.
    PumpMessagesFor(ms);
}

} // namespace games_test
