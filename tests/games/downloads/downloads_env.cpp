/*
 * Once for the whole run, a global googletest environment builds the folders, the engine install
 * in the program folder, the loopback HTTP server and the catalogue service bases that the
 * download tests share. The free functions then give tests those folders, served files, message
 * pumping and whole-file access. The server is built on first use and lives until the process
 * ends.
 */
#include <windows.h>

#include "tests/games/downloads/downloads_env.h"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/base64.h"
#include "foundation/global_config.h"
#include "foundation/http.h"
#include "foundation/strings.h"
#include "foundation/thread_task.h"
#include "games/catalogue/game_catalogue.h"
#include "games/catalogue/game_info_list.h"
#include "tests/games/engine/engine_fixture.h"
#include "tests/support/data_folder.h"
#include "tests/support/ui_thread.h"

namespace downloads_test {
namespace {

class Environment : public testing_support::DataFolderEnvironment {
public:
    void SetUp() override
    {
        DataFolderEnvironment::SetUp();
        folder().UsePaths(folder().MakeFolder(L"program"));
        // The engine is installed in the program folder under the run's root, the same folder
        // ProgramDir returns.
        ASSERT_TRUE(engine_test::InstallEngine(ProgramDir()));
        ASSERT_TRUE(Server().Available());
        HttpGlobalInit();
        SetMobileAppServiceBase(Server().BaseUrlW() + L"/mobile");
        SetGameBoxServiceBase(Server().BaseUrlW() + L"/box");
        // One game known only to the game-info list.
        WriteFile(DataDir() + L"kwgameinfo.xml", "<gamesinfo><game id='880' name='pc game'/></gamesinfo>");
        GameInfoList::Instance().Load();
        CAndroidGameInfo::Instance().Load();
        ASSERT_TRUE(CreateTaskWindow(L"ThreadSyn@Wnd"));
    }
    void TearDown() override
    {
        DestroyTaskWindow();
        DataFolderEnvironment::TearDown();
    }
};

// Registered during static initialisation so it is in place before any test runs; googletest owns
// the environment and deletes it.
Environment *const g_environment =
    static_cast<Environment *>(::testing::AddGlobalTestEnvironment(new Environment()));

} // namespace

std::wstring ProgramDir()
{
    return g_environment->folder().root() + L"program\\";
}

std::wstring DataDir()
{
    return GetDataDir();
}

std::wstring GameDir()
{
    return GetGameDir();
}

testing_support::TestHttpServer &Server()
{
    // Built on the first call and kept for the whole run, so every test shares one server and its
    // routes.
    static testing_support::TestHttpServer server;
    return server;
}

std::wstring RouteFile(const std::string &path, const std::string &bytes, int rate)
{
    Json::Value response;
    // The bytes travel base64-encoded in the JSON route so binary content survives. A rate is
    // added only when positive.
    response["body_b64"] = Base64Encode(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    if (rate > 0)
        response["rate"] = rate;
    EXPECT_TRUE(Server().Route(path, response));
    return Server().BaseUrlW() + Utf8ToWide(path);
}

bool PumpUntil(const std::function<bool()> &done, unsigned timeout_ms)
{
    return testing_support::PumpMessagesUntil(done, timeout_ms);
}

void PumpFor(unsigned ms)
{
    testing_support::PumpMessagesFor(ms);
}

bool Exists(const std::wstring &path)
{
    // Any attributes count, so a folder of that name also counts as existing.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadFile(const std::wstring &path)
{
    std::string bytes;
    testing_support::ReadWholeFile(path, &bytes);
    return bytes;
}

void WriteFile(const std::wstring &path, const std::string &bytes)
{
    // A failing ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(testing_support::WriteWholeFile(path, bytes)) << WideToUtf8(path);
}

void SetConsolePresent(bool present)
{
    const std::wstring folder = GameDir() + L"Leidian";
    const std::wstring console = folder + L"\\ldconsole.exe";
    if (present) {
        CreateDirectoryW(folder.c_str(), nullptr);
        WriteFile(console, "console");
    } else {
        DeleteFileW(console.c_str());
    }
}

} // namespace downloads_test
