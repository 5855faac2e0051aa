// "--param=" on the browser's command line, through the browser stand-in as a process: each
// site marker of a game reference ends in its action (the game run and announced, a download
// asked of the game-box service, or a page opened by the host), on the browser's thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/strings.h"
#include "tests/support/browser_install.h"

using namespace browser_support;
using namespace testing_support;

namespace {

// The game_mall setting. Cases that open a page expect addresses built on it, e.g. "_zcg21" must
// open kMall + "/#/zelGameDetail?id=21" with no site request.
const char kMall[] = "https://mall.example.test";

// A canned answer: requests to path get body. A case with a null path routes nothing beyond what
// Prepare always routes.
struct Route {
    const char *path;
    const char *body;
};

// A case with neither request nor outcome is a reference the library must not accept: no site
// request, no OnOpenGame, no listener or host line.
struct ParamCase {
    const wchar_t *reference;      // what follows --param= (and what follows it on the line)
    Route route;                   // the site's canned answer; null path: none
    const char *request;           // "path?query" the look-up must send; null: no request
    const char *outcome;           // the log line that shows the action; null: none expected
};

// Each test points every site setting at the local test server, so every look-up lands there and
// shows in its log.
class ParamCommandBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(install_.ready());
        ASSERT_TRUE(server_.Available());
        // Each site gets its own prefix on the server, so a request path shows which site was
        // asked, e.g. the pc6 look-up arrives under "/pc6".
        install_.WriteSettings(server_, {
            {"pconline_api", server_.BaseUrl() + "/pconline"},
            {"pc6_site", server_.BaseUrl() + "/pc6"},
            {"xp666_api", server_.BaseUrl() + "/xp666"},
            {"tz887_api", server_.BaseUrl() + "/tz887"},
            {"pconline_key", "0123456789abcdef0123456789abcdef"},
            {"tz887_key", "fedcba9876543210fedcba9876543210"},
            {"game_mall", kMall},
        });
    }
    void TearDown() override { ClearDataDir(); }

    // Runs before each case so that data, games and logged requests from an earlier case cannot
    // count for this one.
    void Prepare(const Route &route)
    {
        ResetDataDir();
        ASSERT_TRUE(server_.Reset());
        // The report and the update check are answered so they do not fail. SiteRequests leaves
        // both out, because they fall under "/api_admin/".
        ASSERT_TRUE(server_.RouteBody("/api_admin/ProjectManage/addOperate", R"({"code":200})"));
        ASSERT_TRUE(server_.RouteBody("/api_admin/ProjectManage/checkupdate", R"({"code":200})"));
        if (route.path) {
            ASSERT_TRUE(server_.RouteBody(route.path, route.body));
        }
    }

    // Requests other than the report and the update check.
    std::vector<std::string> SiteRequests()
    {
        std::vector<std::string> requests;
        for (const Json::Value &entry : server_.Log()) {
            const std::string path = entry["path"].asString();
            // find() == 0 is a prefix test. Any other path is kept as "path?query", the same form
            // as ParamCase::request.
            if (path.find("/api_admin/") != 0)
                requests.push_back(path + "?" + entry["query"].asString());
        }
        return requests;
    }

    BrowserInstall install_{{L"TestBrowserUnversioned.exe"}, {L"stand_in_plain.exe", L"VelmoraUpdate.exe"}};
    TestHttpServer server_;
};

TEST_F(ParamCommandBrowserTest, EachSiteMarkerEndsInItsAction)
{
    // The text before the marker and the number after it pick the action. "game_pc6123" must ask
    // "/pc6/exe/setup/?a=6&id=123" and announce 123, while "x_tpy77" announces 10000077 rather
    // than 77.
    const ParamCase cases[] = {
        {L"game_pc6123", {"/pc6/exe/setup/", R"({"Name":"P","Icon":"http://i/p.png","URL":"http://d/p.apk"})"},
         "/pc6/exe/setup/?a=6&id=123", "listener L1 OnGameAdded 123 thread=ui"},
        {L"x_tpy77", {"/pconline/intf/dnbMaster/getMasterInfoById.jsp",
                      R"({"name":"C","logo":"http://i/c.png","package":"com.c","downloadlink":"http://d/c.apk"})"},
         "/pconline/intf/dnbMaster/getMasterInfoById.jsp?sign=5e70ecd5efde02c33d2607dcaed87dfc&masterId=77",
         "listener L1 OnGameAdded 10000077 thread=ui"},
        {L"com.example.app_tpy456", {"/box/Home/Game/GetGameInfoByPackage",
                                     R"({"data":{"gid":456,"gName":"Ex","package_name":"com.example.app"}})"},
         "/box/Home/Game/GetGameInfoByPackage?package=com.example.app", nullptr},
        {L"abc_pc6", {nullptr, nullptr}, nullptr, nullptr},   // no number: not accepted
        {L"5_dya", {nullptr, nullptr}, nullptr, nullptr},
        {L"_tz88755", {"/tz887/api/soft", R"({"name":"T","logo":"//i/t.png","downloadlink":"http://d/t.apk"})"},
         "/tz887/api/soft?sign=f234470b494efad4ffdefca25927f2ca&id=55key=fedcba9876543210fedcba9876543210",
         "listener L1 OnGameAdded 55 thread=ui"},
        // A game the catalogue lacks: its details are asked of the maker's service.
        {L"android_789 x", {nullptr, nullptr}, "/mobile/quillet/NewsApi/getGameDetailInfo?gid=789",
         "listener L1 OnGameAdded 789 thread=ui"},
        {L"_dya301", {"/box/Home/app/getGameDetailAPI", R"({"data":{"game_down_link":"http://127.0.0.1:9/301.apk"}})"},
         "/box/Home/app/getGameDetailAPI?game_id=301&dy=2", nullptr},
        {L"_dyg401", {"/box/Home/app/getGameDetailAPI", R"({"data":{"game_detail_url":"http://box.test/d/401"}})"},
         "/box/Home/app/getGameDetailAPI?game_id=401&dy=1", "host OpenUrl http://box.test/d/401 thread=ui"},
        {L"10_kvo20", {nullptr, nullptr}, nullptr,
         "host OpenUrl https://mall.example.test/#/gameMall/gameList/20 thread=ui"},
        {L"_zcg21", {nullptr, nullptr}, nullptr,
         "host OpenUrl https://mall.example.test/#/zelGameDetail?id=21 thread=ui"},
        {L"_duote56", {"/xp666/xzq_dnb.php", R"({"sid":"56","filename":"X","soft_logo":"http://i/x.png","downurl":"http://d/x.apk"})"},
         "/xp666/xzq_dnb.php?softid=56", "listener L1 OnGameAdded 56 thread=ui"},
        {L"_ddo57", {"/mobile/quillet/NewsApi/getApkDUrl", R"({"logo":"http://i/g.png","apkName":"G","pn":"com.g","apkUrl":"http://d/g.apk"})"},
         "/mobile/quillet/NewsApi/getApkDUrl?game_id=57", "listener L1 OnGameAdded 57 thread=ui"},
        {L"_jisu58", {"/mobile/zelweb/Detail/softDetail", R"({"id":58,"app_name":"S","app_logo":"http://i/s.png","app_downLink":"http://d/s.apk"})"},
         "/mobile/zelweb/Detail/softDetail?game_id=58", "listener L1 OnGameAdded 58 thread=ui"},
    };
    // Each case runs a fresh browser process. Its scenario registers listener L1 after init, so an
    // OnGameAdded has someone to hear it.
    for (const ParamCase &c : cases) {
        SCOPED_TRACE(WideToUtf8(c.reference));
        Prepare(c.route);
        install_.Start("param", "startup\ninit\nadd_listener L1\n",
                       std::wstring(L"--param=") + c.reference);
        // Accepted exactly when a request or an outcome is expected. "abc_pc6" and "5_dya" have
        // neither.
        const bool accepted = c.request || c.outcome;
        // A case with a request but no outcome, such as "_dya301", is done once "host OnOpenGame
        // thread=ui" shows.
        const std::string done_line = c.outcome ? c.outcome : "host OnOpenGame thread=ui";
        // An accepted reference is done once its action shows; one that is not is given time
        // to show that nothing happens.
        const bool done = accepted && WaitFor([&] {
            // When a request is expected, it must also have reached the server, so the request
            // list checked below is complete. A rejected reference skips WaitFor, and done stays
            // false.
            return CountLines(install_.RunningLog(), done_line) > 0 &&
                   (!c.request || !SiteRequests().empty());
        });
        // Without an outcome line, nothing marks the end, so the test waits a second for any
        // unexpected action to show before it finishes.
        if (!c.outcome)
            Sleep(1000);
        BrowserRun run = install_.Finish();
        EXPECT_EQ(accepted, done);
        // An accepted reference announces exactly one opened game, and a rejected one announces
        // none.
        EXPECT_EQ(accepted ? 1 : 0, CountLines(run.log, "host OnOpenGame thread=ui"));
        const std::vector<std::string> requests = SiteRequests();
        // Exactly the expected request and nothing more: one look-up per reference.
        if (c.request)
            EXPECT_EQ(std::vector<std::string>{c.request}, requests);
        else
            EXPECT_TRUE(requests.empty());
        // Every call-back, from the listener or the host, must arrive on the browser's thread.
        for (const std::string &line : run.log)
            EXPECT_EQ(std::string::npos, line.find("thread=other")) << line;
        // The kind of outcome decides which line must appear and which must not. "_dyg401" must
        // open a page and never announce a game, while "_ddo57" must announce 57 and open nothing.
        const bool announces = c.outcome && std::string(c.outcome).find("OnGameAdded") != std::string::npos;
        const bool opens = c.outcome && std::string(c.outcome).find("OpenUrl") != std::string::npos;
        EXPECT_EQ(announces, HasLineStartingWith(run.log, "listener L1 OnGameAdded"));
        EXPECT_EQ(opens, HasLineStartingWith(run.log, "host OpenUrl"));
    }
}

// "--param=" inside a quoted address, or inside another argument, must not be read as a switch.
TEST_F(ParamCommandBrowserTest, AReferenceInsideAnAddressIsNoSwitch)
{
    Prepare({nullptr, nullptr});
    // pump 1500 gives the library time to act, had it taken either reference.
    install_.Start("param_in_address", "startup\ninit\nadd_listener L1\npump 1500\n",
                   L"\"http://h/?next=--param=android_5\" http://h/?a=--param=android_6");
    BrowserRun run = install_.Finish();
    EXPECT_EQ(1, CountLines(run.log, "StartupCheck 0"));
    EXPECT_FALSE(HasLineStartingWith(run.log, "host "));
    EXPECT_FALSE(HasLineStartingWith(run.log, "listener "));
}

// A second browser process that starts while the first still runs must ignore its own reference.
TEST_F(ParamCommandBrowserTest, ASecondBrowserProcessReadsNoReference)
{
    Prepare({nullptr, nullptr});
    install_.Start("first", "startup\ninit\n");
    // The first process must be past Init before the second starts, or the test would not show two
    // running at once.
    ASSERT_TRUE(WaitFor([&] { return CountLines(install_.RunningLog(), "Init") > 0; }));
    BrowserRun second = install_.Run("second", "startup\ninit\nadd_listener L1\npump 1500\nuninit\n",
                                     L"--param=android_789");
    // The first process is ended only after the second has run and ended.
    install_.Finish();
    EXPECT_EQ(1, CountLines(second.log, "StartupCheck 0"));
    EXPECT_FALSE(HasLineStartingWith(second.log, "host "));
    EXPECT_FALSE(HasLineStartingWith(second.log, "listener "));
}

} // namespace
