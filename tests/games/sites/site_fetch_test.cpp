// The fetchers against canned loopback answers: the request each makes, what it accepts and
// stores in the catalogue, and when it asks nobody.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "foundation/strings.h"
#include "games/catalogue/download_sites.h"
#include "games/catalogue/game_catalogue.h"
#include "tests/games/sites/sites_env.h"

using namespace sites_test;

namespace {

using Fetcher = bool (CAndroidGameInfo::*)(int, AndroidGameRecord &);

// One table row: the fetcher and site id to call, the status and body the loopback server gives on
// `path`, whether the call must return true, the catalogue id to look up in the file afterwards,
// and the exact query to expect.
struct FetchCase {
    const char *what;
    Fetcher fetch;
    int site_id;
    const char *path;
    int status;
    std::string body;
    bool accepted;
    int stored_id;            // catalogue id of the stored record
    const char *query;        // the request's exact query; null: only its path is checked
};

// The wanted object sits inside HTML after a marker text and a decoy object {"x":1}, so the pc6
// fetcher must pick out the object that carries Name, Icon and URL; the name it stores is checked
// after the loop.
const char kPc6Page[] =
    u8R"(<html><body>游戏下载 {"x":1} {"Name":"Page Game","Icon":"//i.test/p.png","URL":"http://d.test/p.apk","Refer":"http://pc6.test/9"}</body></html>)";

// Every test starts with an empty catalogue file and an empty route table and request log, so
// records and requests from one test never show up in another.
class SiteFetchTest : public ::testing::Test {
protected:
    void SetUp() override { ResetCatalogueAndServer(); }
};

TEST_F(SiteFetchTest, EachSiteAskedAcceptedAndStored)
{
    // The catalogue id equals the site id except for pconline, whose ids are offset: 123 is stored
    // as 10000123 and 23 as 10000023. The error-status rows separate fetchers that test the GET's
    // result (xp666 on 500, tz887 on 503, both refused) from pc6, which accepts the body of a 404.
    const FetchCase cases[] = {
        {"pconline", &CAndroidGameInfo::FetchPconlineGame, 123, kPconlinePath, 200,
         R"(junk {"name":"Pc","logo":"//i/pc.png","package":"com.pc","downloadlink":"http://d/pc.apk"})",
         true, 10000123, "sign=fdfa0f7091ed096d256b0b343651bee6&masterId=123"},
        {"pc6 page", &CAndroidGameInfo::FetchPc6Game, 9, kPc6Path, 200, kPc6Page, true, 9,
         "a=6&id=9"},
        {"xp666", &CAndroidGameInfo::FetchXp666Game, 11, kXp666Path, 200,
         R"({"sid":"11","filename":"Xp","soft_logo":"http://i/x.png","downurl":"http://d/x.apk"})",
         true, 11, "softid=11"},
        {"getapkd", &CAndroidGameInfo::FetchGetApkDGame, 12, kGetApkDPath, 200,
         R"({"logo":"http://i/g.png","apkName":"G","pn":"com.g","apkUrl":"http://d/g.apk"})",
         true, 12, "game_id=12"},
        {"softdetail", &CAndroidGameInfo::FetchSoftDetailGame, 13, kSoftDetailPath, 200,
         R"({"id":13,"app_name":"S","app_logo":"http://i/s.png","app_downLink":"http://d/s.apk"})",
         true, 13, "game_id=13"},
        {"tz887", &CAndroidGameInfo::FetchTz887Game, 456, kTz887Path, 200,
         R"({"name":"T","logo":"//i/t.png","downloadlink":"http://d/t.apk"})", true, 456,
         "sign=3188544154af30ac7f3819295a54f8cc&id=456key=fedcba9876543210fedcba9876543210"},
        // Refused answers: nothing is stored.
        {"pc6 without its object", &CAndroidGameInfo::FetchPc6Game, 21, kPc6Path, 200,
         R"({"name":"Other","Icon":"http://i","URL":"http://d"})", false, 21, "a=6&id=21"},
        {"xp666 object not first", &CAndroidGameInfo::FetchXp666Game, 22, kXp666Path, 200,
         R"({"filename":"X","soft_logo":"http://i","downurl":"http://d"})", false, 22, "softid=22"},
        {"pconline rejected", &CAndroidGameInfo::FetchPconlineGame, 23, kPconlinePath, 200,
         R"({"name":"N","logo":"http://i","downloadlink":"http://d"})", false, 10000023,
         nullptr},
        {"tz887 not JSON", &CAndroidGameInfo::FetchTz887Game, 24, kTz887Path, 200,
         "<html>maintenance</html>", false, 24, nullptr},
        {"getapkd wrong types", &CAndroidGameInfo::FetchGetApkDGame, 25, kGetApkDPath, 200,
         R"({"logo":["http://i"],"apkName":{"a":1},"pn":7,"apkUrl":true})", false, 25, "game_id=25"},
        // Where the GET's result is tested, an error status fails the look-up...
        {"xp666 error status", &CAndroidGameInfo::FetchXp666Game, 26, kXp666Path, 500,
         R"({"sid":"26","filename":"X","soft_logo":"http://i","downurl":"http://d"})", false, 26,
         "softid=26"},
        {"tz887 error status", &CAndroidGameInfo::FetchTz887Game, 27, kTz887Path, 503,
         R"({"name":"T","logo":"//i/t.png","downloadlink":"http://d/t.apk"})", false, 27, nullptr},
        // ...where it is not, the text of the answer still counts.
        {"pc6 error status", &CAndroidGameInfo::FetchPc6Game, 28, kPc6Path, 404,
         R"({"Name":"P","Icon":"http://i","URL":"http://d"})", true, 28, "a=6&id=28"},
    };
    // Only the server is reset per case, not the catalogue file, so stored records pile up over
    // the loop; the site ids differ per case so look-ups do not collide, and the checks after the
    // loop depend on this.
    for (const FetchCase &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Server().Reset());
        Json::Value response;
        response["status"] = c.status;
        response["body"] = c.body;
        ASSERT_TRUE(Server().Route(c.path, response));
        CAndroidGameInfo &catalogue = CAndroidGameInfo::Instance();
        AndroidGameRecord record;
        // Calls the member-function pointer on the process-wide catalogue.
        EXPECT_EQ(c.accepted, (catalogue.*c.fetch)(c.site_id, record));
        const AndroidGameRecord stored = StoredRecord(c.stored_id);
        const std::vector<std::string> requests = Requests();
        // Each case, refused or not, must send exactly one request.
        ASSERT_EQ(1u, requests.size());
        // Requests() always joins path and query with "?", so this checks that the request went to
        // this case's path.
        EXPECT_EQ(0u, requests[0].find(std::string(c.path) + "?"));
        if (c.query)
            EXPECT_EQ(std::string(c.path) + "?" + c.query, requests[0]);
        // The record handed back and the one read again from the file must agree on the id and on
        // the name, APK address and package.
        if (c.accepted) {
            EXPECT_EQ(c.stored_id, record.id);
            EXPECT_EQ(c.stored_id, stored.id);
            EXPECT_EQ(record.name, stored.name);
            EXPECT_EQ(record.apk_url, stored.apk_url);
            EXPECT_EQ(record.package, stored.package);
        } else {
            EXPECT_EQ(0, stored.id) << "a refused answer stores nothing";
        }
    }
    // These records persist only because the catalogue file is not reset between cases; the
    // pconline logo was answered as "//i/pc.png" and is stored with "http:" in front.
    EXPECT_EQ(L"Page Game", StoredRecord(9).name);
    EXPECT_EQ(L"http://i/pc.png", StoredRecord(10000123).image);
}

// The caller's record already holds id 40, a name and an image; the answer has a null Name and no
// Icon. The fetch must fail instead of filling the gaps from the record, and nothing may be stored
// under 41.
TEST_F(SiteFetchTest, WhatTheCallersRecordHeldNeverCompletesAnAnswer)
{
    // The answer lacks the name and icon; the caller's record still holds an older game's.
    ASSERT_TRUE(Server().RouteBody(kPc6Path, R"({"Name":null,"URL":"http://d/new.apk"})"));
    AndroidGameRecord record;
    record.id = 40;
    record.name = L"Older";
    record.image = L"http://i/older.png";
    EXPECT_FALSE(CAndroidGameInfo::Instance().FetchPc6Game(41, record));
    EXPECT_EQ(0, StoredRecord(41).id);
}

// A second fetch of the same id is answered from the catalogue: the log stays at one request and
// the name stays "Pc" although the route now answers "Changed".
TEST_F(SiteFetchTest, AStoredGameIsAnsweredWithoutARequest)
{
    ASSERT_TRUE(Server().RouteBody(kPconlinePath,
        R"({"name":"Pc","logo":"http://i/pc.png","package":"com.pc","downloadlink":"http://d/pc.apk"})"));
    AndroidGameRecord first, second;
    ASSERT_TRUE(CAndroidGameInfo::Instance().FetchPconlineGame(555, first));
    ASSERT_TRUE(Server().RouteBody(kPconlinePath,
        R"({"name":"Changed","logo":"http://i/c.png","package":"com.c","downloadlink":"http://d/c.apk"})"));
    ASSERT_TRUE(CAndroidGameInfo::Instance().FetchPconlineGame(555, second));
    EXPECT_EQ(1u, Requests().size());
    EXPECT_EQ(L"Pc", second.name);
    EXPECT_EQ(10000555, second.id);
    // The catalogue's own detail look-up sends ids above the base to the same fetcher.
    AndroidGameRecord third;
    // FetchDetail with 10000555 reaches the pconline record stored under that id, again without a
    // request.
    ASSERT_TRUE(CAndroidGameInfo::Instance().FetchDetail(10000555, third));
    EXPECT_EQ(L"Pc", third.name);
    EXPECT_EQ(1u, Requests().size());
}

// Key "0" turns the signed sites off, so both fetches fail before any request; the saved settings
// are restored before the id checks so those fail on the id alone.
TEST_F(SiteFetchTest, NoRequestWithoutAKeyOrForIdsNoSiteHas)
{
    const DownloadSiteSettings saved = GetDownloadSiteSettings();
    DownloadSiteSettings off = saved;
    off.pconline_key = L"0";
    off.tz887_key = L"0";
    SetDownloadSiteSettings(off);
    CAndroidGameInfo &catalogue = CAndroidGameInfo::Instance();
    AndroidGameRecord record;
    EXPECT_FALSE(catalogue.FetchPconlineGame(31, record));
    EXPECT_FALSE(catalogue.FetchTz887Game(32, record));
    SetDownloadSiteSettings(saved);
    // A site id that is not positive, or one whose catalogue id would overflow, would land on
    // an unrelated catalogue entry.
    EXPECT_FALSE(catalogue.FetchPc6Game(0, record));
    EXPECT_FALSE(catalogue.FetchPc6Game(-5, record));
    // With the pconline offset, -9999990 would become catalogue id 10, and INT_MAX - 5 plus the
    // offset overflows int.
    EXPECT_FALSE(catalogue.FetchPconlineGame(-9999990, record));
    EXPECT_FALSE(catalogue.FetchPconlineGame(INT_MAX - 5, record));
    // None of the six refused calls above may reach the server.
    EXPECT_TRUE(Requests().empty());
}

} // namespace
