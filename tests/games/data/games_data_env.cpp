/*
 * Implements the data-folder helpers declared in the header. It also registers a global gtest
 * environment that runs before any test, setting up the temporary data folder and pointing the
 * mobile and box service bases at the one shared loopback server.
 */
#include <windows.h>

#include "tests/games/data/games_data_env.h"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/global_config.h"
#include "foundation/xml_file.h"
#include "games/catalogue/game_catalogue.h"
#include "tests/support/data_folder.h"
#include "tests/support/temp_dir.h"

namespace games_data_test {
namespace {

class Environment : public testing_support::DataFolderEnvironment {
public:
    void SetUp() override
    {
        DataFolderEnvironment::SetUp();
        folder().UsePaths(folder().root());
        SetMobileAppServiceBase(Server().BaseUrlW() + L"/mobile");
        SetGameBoxServiceBase(Server().BaseUrlW() + L"/box");
    }
};

::testing::Environment *const g_environment =
    ::testing::AddGlobalTestEnvironment(new Environment());

} // namespace

std::wstring DataDir()
{
    return GetDataDir();
}

testing_support::TestHttpServer &Server()
{
    // A function-local static: one server for the whole run, created on the first call.
    static testing_support::TestHttpServer server;
    return server;
}

void RemoveDataFile(const wchar_t *name)
{
    DeleteFileW((DataDir() + name).c_str());
}

std::string ReadDataFile(const wchar_t *name)
{
    std::string bytes;
    testing_support::ReadWholeFile(DataDir() + name, &bytes);
    return bytes;
}

void WriteDataFile(const wchar_t *name, const std::string &bytes)
{
    // An ASSERT inside a void helper only returns from the helper, so the calling test goes on
    // after a failed write.
    ASSERT_TRUE(testing_support::WriteWholeFile(DataDir() + name, bytes));
}

void ExpectEmptyRoot(const wchar_t *file, const wchar_t *root_name)
{
    XmlDocW doc;
    XmlElementW root;
    ASSERT_TRUE(doc.LoadFile((DataDir() + file).c_str()));
    ASSERT_TRUE(doc.GetRoot(root));
    EXPECT_EQ(root_name, root.GetElementName());
    EXPECT_EQ(0, XmlChildListW(root).ChildElementCount());
}

bool WaitFor(const std::function<bool()> &done, unsigned timeout_ms)
{
    // Checks every 10 ms and once more after the timeout, so a condition met during the last sleep
    // still counts; the time spent inside done() is not counted toward the timeout.
    for (unsigned waited = 0; waited < timeout_ms; waited += 10) {
        if (done())
            return true;
        Sleep(10);
    }
    return done();
}

} // namespace games_data_test
