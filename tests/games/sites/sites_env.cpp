/*
 * Sets up a global test environment, run once before any test: a data folder for the run, every
 * service base and site address pointed at a path of one loopback server, with test signing keys,
 * and the process-wide catalogue loaded from that folder. Server() returns that one server to
 * every test. ResetCatalogueAndServer gives a test an empty catalogue file and clears the server's
 * routes and log. StoredRecord and Requests read the catalogue file and the server log again on
 * each call, so they see exactly what a fetch has written or sent.
 */
#include "tests/games/sites/sites_env.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "foundation/global_config.h"
#include "foundation/xml_file.h"
#include "games/catalogue/download_sites.h"
#include "games/update/command_line.h"
#include "tests/support/data_folder.h"
#include "tests/support/temp_dir.h"

namespace sites_test {
namespace {

class Environment : public testing_support::DataFolderEnvironment {
public:
    void SetUp() override
    {
        DataFolderEnvironment::SetUp();
        folder().UsePaths(folder().root());
        const std::wstring base = Server().BaseUrlW();
        SetMobileAppServiceBase(base + L"/mobile");
        SetGameBoxServiceBase(base + L"/box");
        // The mall address is the one base not on the loopback server.
        SetGameMallBase(L"https://mall.example.test");
        DownloadSiteSettings sites;
        sites.pconline_api = base + L"/pconline";
        sites.pc6_site = base + L"/pc6";
        sites.xp666_api = base + L"/xp666";
        sites.tz887_api = base + L"/tz887";
        sites.pconline_key = kPconlineKey;
        sites.tz887_key = kTz887Key;
        sites.legacy_download_prefix = L"http://old.dl.test";
        sites.replacement_download_prefix = L"http://new.dl.test";
        SetDownloadSiteSettings(sites);
        // Loaded after the settings are in place, so the catalogue uses the test data folder and
        // addresses.
        CAndroidGameInfo::Instance().Load();
    }
};

::testing::Environment *const g_environment =
    ::testing::AddGlobalTestEnvironment(new Environment());

} // namespace

testing_support::TestHttpServer &Server()
{
    // Built on first use and shared by the environment and every test in the process.
    static testing_support::TestHttpServer server;
    return server;
}

void ResetCatalogueAndServer()
{
    // A fatal assertion here leaves only this helper; the calling test carries on, with the
    // failure recorded.
    ASSERT_TRUE(Server().Available());
    ASSERT_TRUE(Server().Reset());
    // An empty gamesinfo root, so StoredRecord finds no child until a fetch stores one.
    ASSERT_TRUE(testing_support::WriteWholeFile(
        GetDataDir() + L"AndroidGameInfo.xml",
        "<?xml version='1.0' encoding='UTF-8'?>\r\n<gamesinfo></gamesinfo>"));
}

// Reads every child of the file's root; if several share the id, the last one wins.
AndroidGameRecord StoredRecord(int id)
{
    AndroidGameRecord found;
    XmlDocW doc;
    XmlElementW root;
    if (!doc.LoadFile((GetDataDir() + L"AndroidGameInfo.xml").c_str()) || !doc.GetRoot(root))
        return found;
    XmlChildListW children(root);
    XmlElementW child;
    // ChildElementAt returns false past the last child, which ends the loop.
    for (int i = 0; children.ChildElementAt(i, child); ++i) {
        AndroidGameRecord record;
        CAndroidGameInfo::ReadApp(child, record);
        if (record.id == id)
            found = record;
    }
    return found;
}

std::vector<std::string> Requests()
{
    std::vector<std::string> requests;
    // The "?" is added even when the query is empty, so each entry starts with its path and "?".
    for (const Json::Value &entry : Server().Log())
        requests.push_back(entry["path"].asString() + "?" + entry["query"].asString());
    return requests;
}

} // namespace sites_test
