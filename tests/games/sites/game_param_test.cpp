// "--param=" game references: finding the switch, reading the reference, and the work of the
// command thread for each site, with its messages caught instead of handed to the game centre.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/strings.h"
#include "games/catalogue/game_catalogue.h"
#include "games/update/command_line.h"
#include "tests/games/sites/sites_env.h"

using namespace sites_test;

namespace {

TEST(GameParamTest, TheSwitchCountsOnlyAsAnArgumentOfItsOwn)
{
    struct Case {
        const wchar_t *line;
        bool found;
        const wchar_t *value;
    } cases[] = {
        {L"browser.exe --param=game_pc6123", true, L"game_pc6123"},
        {L"browser.exe --param=android_789 x", true, L"android_789"},
        {L"browser.exe --param=android_789\tx", true, L"android_789"},
        {L"\"C:\\Program Files\\b.exe\" \"--param=android_5\"", true, L"android_5\""},
        {L"b.exe --tallop=x --param=android_6", true, L"android_6"},
        {L"b.exe --param=", true, L""},
        // Inside another argument, such as an address handed to the browser, it is no switch.
        {L"browser.exe http://h/?next=--param=android_5", false, L""},
        {L"browser.exe \"http://h/?a --param=android_5\"", false, L""},
        {L"--param=android_5", false, L""},   // the program's own name
        {L"browser.exe", false, L""},
    };
    for (const Case &c : cases) {
        std::wstring value;
        // The switch counts only as a whole argument after the program's name, ended by a blank or
        // a tab; inside an address or inside a quoted argument that starts otherwise it is not
        // found, and an empty value after the switch is still found.
        EXPECT_EQ(c.found, FindParamValue(c.line, value)) << WideToUtf8(c.line);
        EXPECT_EQ(c.value, value) << WideToUtf8(c.line);
    }
}

TEST(GameParamTest, MarkersInTheirOrderWithTheNumberAfterThem)
{
    // Markers are tried in a fixed order and the first one found wins, not the leftmost: in
    // "x_jisu8_pc67", "_pc6" wins and the id is the 7 after it. Negative numbers are read
    // ("_tz887-4" gives -4), too many digits give 2147483647, and a marker with no number is
    // refused.
    struct Case {
        const wchar_t *value;
        bool accepted;
        int id;
        int site;
        // Text before "_tpy" can become the package ("com.a_b_tpy3" gives "com.a"), but "x_tpy9"
        // keeps none.
        const wchar_t *package;
    } cases[] = {
        {L"game_pc6123", true, 123, kSitePc6, L""},
        {L"com.example.app_tpy456", true, 456, kSitePconline, L"com.example.app"},
        {L"x_tpy9", true, 9, kSitePconline, L""},
        {L"com.a_b_tpy3", true, 3, kSitePconline, L"com.a"},
        {L"_tz887-4", true, -4, kSiteTz887, L""},
        {L"android_789", true, 789, kSiteCatalogue, L""},
        {L"_dya301", true, 301, kSiteGameBoxApk, L""},
        {L"_dyg401", true, 401, kSiteGameBoxPage, L""},
        {L"10_kvo20", true, 20, kSiteMallList, L""},   // the number after the marker
        {L"_zcg21", true, 21, kSiteMallDetail, L""},
        {L"_duote8", true, 8, kSiteXp666, L""},
        {L"_ddo9", true, 9, kSiteApkLink, L""},
        {L"_jisu10", true, 10, kSiteSoftDetail, L""},
        {L"x_jisu8_pc67", true, 7, kSitePc6, L""},     // "_pc6" is tried first
        {L"x_pc6_jisu8", true, 8, kSiteSoftDetail, L""},
        {L"_dyg99999999999", true, 2147483647, kSiteGameBoxPage, L""},
        {L"abc_pc6", false, 0, kSiteSoftDetail, L""},
        {L"5_dya", false, 0, kSiteSoftDetail, L""},
        {L"", false, 0, kSiteSoftDetail, L""},
    };
    for (const Case &c : cases) {
        GameParamCommand command;
        EXPECT_EQ(c.accepted, ParseGameParam(c.value, command)) << WideToUtf8(c.value);
        EXPECT_EQ(c.id, command.game_id) << WideToUtf8(c.value);
        EXPECT_EQ(c.site, command.site_code) << WideToUtf8(c.value);
        EXPECT_EQ(c.package, command.package) << WideToUtf8(c.value);
    }
}

// What the command thread handed on, in order.
std::vector<std::string> RunCommand(int site, int id, const wchar_t *package = L"")
{
    // Each action the command hands on is recorded as text in the order it was handed on.
    std::vector<std::string> actions;
    ParamCommandSink sink;
    sink.set_pending_url = [&](const std::wstring &url) {
        actions.push_back("page " + WideToUtf8(url));
    };
    sink.message = [&](unsigned code, WPARAM wparam, LPARAM lparam) {
        std::string what = std::to_string(wparam);
        // A 1235 message carries an AndroidGameRecord in wParam that its receiver frees, so the
        // sink takes it into a unique_ptr and prints its id and link instead of the pointer.
        if (code == 1235) {
            std::unique_ptr<AndroidGameRecord> record(reinterpret_cast<AndroidGameRecord *>(wparam));
            what = "[" + std::to_string(record->id) + " " + WideToUtf8(record->apk_url) + "]";
        }
        actions.push_back(std::to_string(code) + " " + what + " " + std::to_string(lparam));
    };
    GameParamCommand command;
    command.site_code = site;
    command.game_id = id;
    command.package = package;
    RunGameParamCommand(command, sink);
    return actions;
}

class GameParamCommandTest : public ::testing::Test {
protected:
    // Each test starts from a reset catalogue and server, so the counts of Requests() cover only
    // the test itself.
    void SetUp() override { ResetCatalogueAndServer(); }
    // Gives the test server a fixed status and body for one path.
    void Route(const char *path, const std::string &body, int status = 200)
    {
        Json::Value response;
        response["status"] = status;
        response["body"] = body;
        ASSERT_TRUE(Server().Route(path, response));
    }
};

using Actions = std::vector<std::string>;

TEST_F(GameParamCommandTest, SiteLookUpsRunTheGameTheyFound)
{
    Route(kPc6Path, R"({"Name":"P","Icon":"http://i/p.png","URL":"http://d/p.apk"})");
    Route(kPconlinePath, R"({"name":"C","logo":"http://i/c.png","package":"com.c","downloadlink":"http://d/c.apk"})");
    Route(kTz887Path, R"({"name":"T","logo":"http://i/t.png","downloadlink":"http://d/t.apk"})");
    Route(kXp666Path, R"({"sid":"1","filename":"X","soft_logo":"http://i/x.png","downurl":"http://d/x.apk"})");
    Route(kGetApkDPath, R"({"logo":"http://i/g.png","apkName":"G","pn":"com.g","apkUrl":"http://d/g.apk"})");
    Route(kSoftDetailPath, R"({"id":1,"app_name":"S","app_logo":"http://i/s.png","app_downLink":"http://d/s.apk"})");
    Route(kByPackagePath, R"({"data":{"gid":456,"gName":"Ex","package_name":"com.example.app","gDetailPage":"http://box/456"}})");

    // Each site look-up ends in one 1231 message with the id in wParam and 1 in lParam; for
    // pconline, id 77 is handed on as 10000077.
    EXPECT_EQ((Actions{"1231 123 1"}), RunCommand(kSitePc6, 123));
    EXPECT_EQ((Actions{"1231 10000077 1"}), RunCommand(kSitePconline, 77));
    EXPECT_EQ((Actions{"1231 55 1"}), RunCommand(kSiteTz887, 55));
    EXPECT_EQ((Actions{"1231 56 1"}), RunCommand(kSiteXp666, 56));
    EXPECT_EQ((Actions{"1231 57 1"}), RunCommand(kSiteApkLink, 57));
    EXPECT_EQ((Actions{"1231 58 1"}), RunCommand(kSiteSoftDetail, 58));
    // A catalogue package is asked of the game-box service and started through 1219, with
    // lParam 1 so that a miss starts no second look-up.
    EXPECT_EQ((Actions{"1219 456 1"}), RunCommand(kSitePconline, 456, L"com.example.app"));
    // A catalogue id needs no look-up.
    EXPECT_EQ((Actions{"1231 789 1"}), RunCommand(kSiteCatalogue, 789));

    const std::vector<std::string> requests = Requests();
    // Seven requests: one for each of the six site look-ups and one by package, which comes last
    // with the package in the query; the catalogue id makes none.
    ASSERT_EQ(7u, requests.size());
    EXPECT_EQ(std::string(kByPackagePath) + "?package=com.example.app", requests[6]);
}

TEST_F(GameParamCommandTest, FailedLookUpsSendNothing)
{
    Route(kPc6Path, R"({"Name":"P"})");
    Route(kXp666Path, "busy", 503);
    // The pc6 answer lacks an icon and a link, xp666 answers 503, and no route serves the package
    // look-up; none of them hands anything on.
    EXPECT_EQ(Actions{}, RunCommand(kSitePc6, 123));
    EXPECT_EQ(Actions{}, RunCommand(kSiteXp666, 56));
    EXPECT_EQ(Actions{}, RunCommand(kSitePconline, 99, L"com.unknown"));
}

TEST_F(GameParamCommandTest, GameBoxDownloadsTheLinkItFinds)
{
    Route(kGameDetailApiPath, R"({"data":{"game_down_link":"http://dl.test/301.apk"}})");
    // Id 301 is not in the catalogue, so the detail service is asked with dy=2 and the link it
    // gives goes out as a 1235 record.
    EXPECT_EQ((Actions{"1235 [301 http://dl.test/301.apk] 1"}), RunCommand(kSiteGameBoxApk, 301));
    EXPECT_EQ(std::string(kGameDetailApiPath) + "?game_id=301&dy=2", Requests().at(0));

    // The catalogue's record is used without a request.
    AndroidGameRecord known;
    known.id = 302;
    known.name = L"Known";
    known.package = L"com.known";
    known.apk_url = L"http://dl.test/known.apk";
    CAndroidGameInfo::Instance().Store(known);
    EXPECT_EQ((Actions{"1235 [302 http://dl.test/known.apk] 1"}), RunCommand(kSiteGameBoxApk, 302));
    // The stored record with a link is used as it is, so the request count stays at 1.
    EXPECT_EQ(1u, Requests().size());

    // No answer, or an answer without a link, downloads nothing.
    Route(kGameDetailApiPath, R"({"data":{}})");
    EXPECT_EQ(Actions{}, RunCommand(kSiteGameBoxApk, 303));
    Route(kGameDetailApiPath, R"({"data":{"game_down_link":"http://dl.test/304.apk"}})", 500);
    // A 500 status sends nothing, even though its body holds a link.
    EXPECT_EQ(Actions{}, RunCommand(kSiteGameBoxApk, 304));
}

TEST_F(GameParamCommandTest, PagesAreSetBeforeTheMessageThatOpensThem)
{
    Route(kGameDetailApiPath, R"({"data":{"game_detail_url":"http://box.test/d/401"}})");
    // The pending page is always set before the 1236 message that opens it; the detail service is
    // asked with dy=1, while the mall list and detail pages are built from the id with no request.
    EXPECT_EQ((Actions{"page http://box.test/d/401", "1236 401 1"}), RunCommand(kSiteGameBoxPage, 401));
    EXPECT_EQ(std::string(kGameDetailApiPath) + "?game_id=401&dy=1", Requests().at(0));
    EXPECT_EQ((Actions{"page https://mall.example.test/#/gameMall/gameList/20", "1236 20 1"}),
              RunCommand(kSiteMallList, 20));
    EXPECT_EQ((Actions{"page https://mall.example.test/#/zelGameDetail?id=21", "1236 21 1"}),
              RunCommand(kSiteMallDetail, 21));

    // Only web pages reach the browser.
    for (const char *page : {"javascript:alert(1)", "file:///C:/Windows/win.ini", ""}) {
        // A script link, a file link and an empty link each set no page and send no message.
        Route(kGameDetailApiPath, std::string(R"({"data":{"game_detail_url":")") + page + "\"}}");
        EXPECT_EQ(Actions{}, RunCommand(kSiteGameBoxPage, 402)) << page;
    }
}

} // namespace
