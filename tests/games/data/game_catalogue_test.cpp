/*
 * Tests the Android game catalogue kept in AndroidGameInfo.xml. It covers loading into memory,
 * storing full and package-only records, parsing the mobile service's detail answers, and fetching
 * by id or package from the loopback server, including the update of a waiting task. AppsInFile
 * and AppCount read the file with the XML classes, so tests can check what was written apart from
 * the catalogue's memory. Each test starts without the file and with a reset server. The fixture
 * owns its catalogue, while the icon downloader and task manager used here are process-wide
 * instances.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/xml_file.h"
#include "games/catalogue/game_catalogue.h"
#include "games/downloads/icon_downloader.h"
#include "games/tasks/android_task.h"
#include "tests/games/data/games_data_env.h"

using namespace games_data_test;

namespace {

// Request paths the catalogue uses on the loopback server, for lookups by id and by package.
const char kDetailPath[] = "/mobile/quillet/NewsApi/getGameDetailInfo";
const char kPackagePath[] = "/box/Home/Game/GetGameInfoByPackage";

// Every field is derived from the id, so records are told apart by any field. The platform is
// fixed and the APK path optional.
AndroidGameRecord MakeRecord(int id, const wchar_t *package, const wchar_t *apk_path = L"")
{
    AndroidGameRecord record;
    record.id = id;
    record.name = L"Game " + std::to_wstring(id);
    record.image = L"http://img/" + std::to_wstring(id) + L".png";
    record.package = package;
    record.detail_page = L"http://page/" + std::to_wstring(id);
    record.platform = L"leidian";
    record.apk_url = L"http://apk/" + std::to_wstring(id) + L".apk";
    record.apk_path = apk_path;
    return record;
}

// Attribute values of every "app" element with the id, in document order.
std::vector<AndroidGameRecord> AppsInFile(int id)
{
    std::vector<AndroidGameRecord> apps;
    XmlDocW doc;
    XmlElementW root;
    // A missing or unloadable file yields an empty list.
    if (!doc.LoadFile((DataDir() + L"AndroidGameInfo.xml").c_str()) || !doc.GetRoot(root))
        return apps;
    XmlChildListW children(root);
    XmlElementW child;
    // ChildElementAt returns false past the last child. Every child element is read, whatever its
    // name.
    for (int i = 0; children.ChildElementAt(i, child); ++i) {
        AndroidGameRecord record;
        CAndroidGameInfo::ReadApp(child, record);
        if (record.id == id)
            apps.push_back(record);
    }
    return apps;
}

// Returns -1 when the file cannot be loaded, which tells that apart from a file with no children.
int AppCount()
{
    XmlDocW doc;
    XmlElementW root;
    if (!doc.LoadFile((DataDir() + L"AndroidGameInfo.xml").c_str()) || !doc.GetRoot(root))
        return -1;
    return XmlChildListW(root).ChildElementCount();
}

// The server must be up and reset before each test. The ASSERT stops the test otherwise.
class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoveDataFile(L"AndroidGameInfo.xml");
        ASSERT_TRUE(Server().Available());
        Server().Reset();
    }
    CAndroidGameInfo catalogue_;
};

TEST_F(CatalogueTest, FirstStartCreatesAnEmptyCatalogue)
{
    // With no file, Load creates one holding an empty gamesinfo root, and no id is known.
    catalogue_.Load();
    ExpectEmptyRoot(L"AndroidGameInfo.xml", L"gamesinfo");
    AndroidGameRecord record;
    EXPECT_FALSE(catalogue_.Lookup(0, record));
}

TEST_F(CatalogueTest, LoadedRecordsAreAnsweredFromMemory)
{
    // Two elements carry id 12. A non-app element carries 13, and 7 comes after them. The first
    // element's name bytes are UTF-8 and are expected back as the matching wide string.
    WriteDataFile(L"AndroidGameInfo.xml",
        "<?xml version='1.0' encoding='UTF-8'?>\n<gamesinfo>"
        "<app id='12' name='\xe6\xb8\xb8\xe6\x88\x8f' image='http://img/12.png' package='com.a' "
        "detail_page='http://page/12' platform='leidian' apk_url='http://apk/12' apk_path='C:\\a.apk'/>"
        "<app id='12' name='second' package='com.b'/>"
        "<game id='13' package='com.c'/>"
        "<app id='7' package='com.d'/>"
        "</gamesinfo>");
    catalogue_.Load();
    RemoveDataFile(L"AndroidGameInfo.xml");   // memory, not the file, answers from now on

    AndroidGameRecord record;
    ASSERT_TRUE(catalogue_.Lookup(12, record));
    EXPECT_EQ(L"\u6e38\u620f", record.name);
    EXPECT_EQ(L"http://img/12.png", record.image);
    // For a repeated id the first element wins: the package is the first one's, not com.b.
    EXPECT_EQ(L"com.a", record.package);
    EXPECT_EQ(L"http://page/12", record.detail_page);
    EXPECT_EQ(L"leidian", record.platform);
    EXPECT_EQ(L"http://apk/12", record.apk_url);
    EXPECT_EQ(L"C:\\a.apk", record.apk_path);
    ASSERT_TRUE(catalogue_.Lookup(13, record));
    EXPECT_EQ(L"com.c", record.package);
    // An attribute the element lacks reads as empty.
    EXPECT_EQ(L"", record.apk_path);
    ASSERT_TRUE(catalogue_.Lookup(7, record));   // ids need not come in order
    EXPECT_EQ(L"com.d", record.package);
    EXPECT_FALSE(catalogue_.Lookup(14, record));
}

TEST_F(CatalogueTest, LoadQueuesTheIconOfEveryRecordWithAWebAddress)
{
    WriteDataFile(L"AndroidGameInfo.xml",
        "<gamesinfo><app id='501' image='http://img/501.png'/><app id='502' image='https://img/502.png'/>"
        "<app id='503' image=''/><app id='504' image='C:\\apks\\local.apk'/>"
        "<app id='505' image='HTTP://img/505.png'/></gamesinfo>");
    catalogue_.Load();
    CIconDownloader &icons = CIconDownloader::Instance();
    std::wstring address;
    // The optional second argument receives the queued address.
    EXPECT_TRUE(icons.IsQueued(501, &address));
    EXPECT_EQ(L"http://img/501.png", address);
    EXPECT_TRUE(icons.IsQueued(502));
    for (int id : {503, 504, 505})
        EXPECT_FALSE(icons.IsQueued(id)) << id;
}

TEST_F(CatalogueTest, StoredRecordsAreFoundInTheSameRun)
{
    catalogue_.Load();
    catalogue_.Store(MakeRecord(40, L"com.forty", L"C:\\forty.apk"));
    // Store writes the element and keeps memory in step, so Lookup finds it without a reload.
    ASSERT_EQ(1u, AppsInFile(40).size());

    AndroidGameRecord record;
    ASSERT_TRUE(catalogue_.Lookup(40, record));
    EXPECT_EQ(L"com.forty", record.package);
    EXPECT_EQ(L"C:\\forty.apk", record.apk_path);

    // A rewrite with an empty APK path keeps the stored one; the type is never written.
    AndroidGameRecord changed = MakeRecord(40, L"com.forty.new");
    changed.name = L"";
    changed.type = 7;
    catalogue_.Store(changed);
    ASSERT_TRUE(catalogue_.Lookup(40, record));
    EXPECT_EQ(L"com.forty.new", record.package);
    EXPECT_EQ(L"", record.name);
    EXPECT_EQ(L"C:\\forty.apk", record.apk_path);
    // The rewrite replaces the single element instead of adding one, and an empty name is written
    // as empty.
    EXPECT_EQ(1, AppCount());
    EXPECT_EQ(std::string::npos, ReadDataFile(L"AndroidGameInfo.xml").find("type"));
}

TEST_F(CatalogueTest, ARewriteReachesEveryElementWithTheIdAndIsReadBack)
{
    WriteDataFile(L"AndroidGameInfo.xml",
        "<gamesinfo><app id='5' package='old'/><app id='6' package='six'/>"
        "<app id='5' package='old too'/></gamesinfo>");
    catalogue_.Load();
    catalogue_.Store(MakeRecord(5, L"com.five"));

    // Both elements with id 5 are rewritten, and the element for 6 keeps its package, leaving
    // three elements.
    std::vector<AndroidGameRecord> apps = AppsInFile(5);
    ASSERT_EQ(2u, apps.size());
    EXPECT_EQ(L"com.five", apps[0].package);
    EXPECT_EQ(L"com.five", apps[1].package);
    EXPECT_EQ(3, AppCount());

    // The loaded copy is stale now; the catalogue answers with what it stored.
    AndroidGameRecord record;
    ASSERT_TRUE(catalogue_.Lookup(5, record));
    EXPECT_EQ(L"com.five", record.package);
    ASSERT_TRUE(catalogue_.Lookup(6, record));
    EXPECT_EQ(L"six", record.package);
}

TEST_F(CatalogueTest, PackageOnlyElementsDoNotSwallowALaterStore)
{
    catalogue_.Load();
    // With no element for the id, StorePackage writes an element holding only the package, without
    // any id.
    catalogue_.StorePackage(MakeRecord(70, L"com.seventy"));
    EXPECT_NE(std::string::npos,
              ReadDataFile(L"AndroidGameInfo.xml").find("<app package=\"com.seventy\" />"));

    // That id-less element does not match id 70, so Store adds a full element, and exactly one
    // element carries the id.
    catalogue_.Store(MakeRecord(70, L"com.seventy"));
    std::vector<AndroidGameRecord> apps = AppsInFile(70);
    ASSERT_EQ(1u, apps.size());
    EXPECT_EQ(L"Game 70", apps[0].name);
    AndroidGameRecord record;
    ASSERT_TRUE(catalogue_.Lookup(70, record));
    EXPECT_EQ(L"http://apk/70.apk", record.apk_url);

    // A package-only store of a known id rewrites just the package.
    AndroidGameRecord renamed = MakeRecord(70, L"com.real");
    renamed.name = L"ignored";
    catalogue_.StorePackage(renamed);
    ASSERT_TRUE(catalogue_.Lookup(70, record));
    EXPECT_EQ(L"com.real", record.package);
    EXPECT_EQ(L"Game 70", record.name);
}

// The file is replaced after Load. Neither store overwrites it, and the failed Store does not
// reach memory either.
TEST_F(CatalogueTest, AFileThatCannotBeLoadedIsNotWritten)
{
    catalogue_.Load();
    WriteDataFile(L"AndroidGameInfo.xml", "broken");
    catalogue_.Store(MakeRecord(3, L"com.three"));
    catalogue_.StorePackage(MakeRecord(4, L"com.four"));
    EXPECT_EQ("broken", ReadDataFile(L"AndroidGameInfo.xml"));
    AndroidGameRecord record;
    EXPECT_FALSE(catalogue_.Lookup(3, record));
}

// The answer may be wrapped in a call, as in the second case. A string gid is read from its
// leading digits after a space. Without apk_url the android_download address is taken. A gid of 0
// or beyond 32 bits, an empty or missing package, a non-object data value, truncated text and a
// top-level array are all rejected.
TEST(GameDetailAnswerTest, FieldsComeFromTheDataObject)
{
    struct Case {
        const char *answer;
        bool accepted;
        int id;
        const wchar_t *apk_url;
    } cases[] = {
        {"{\"data\":{\"gid\":123,\"package_name\":\"com.x\",\"apk_url\":\"http://a\","
         "\"android_download\":\"http://b\"}}", true, 123, L"http://a"},
        {"jsonp({\"data\":{\"gid\":\" 456xyz\",\"package_name\":[\"com.x\",\"y\"],"
         "\"android_download\":\"http://b\"}})", true, 456, L"http://b"},
        {"{\"data\":{\"gid\":4294967295,\"package_name\":\"com.x\"}}", false, 0, L""},
        {"{\"data\":{\"gid\":0,\"package_name\":\"com.x\"}}", false, 0, L""},
        {"{\"data\":{\"gid\":9,\"package_name\":\"\"}}", false, 9, L""},
        {"{\"data\":{\"gid\":9}}", false, 9, L""},
        {"{\"data\":[{\"gid\":9,\"package_name\":\"com.x\"}]}", false, 0, L""},
        {"{\"code\":1}", false, 0, L""},
        {"{\"data\":{\"gid\":9,\"package_name\":\"com.x\"", false, 0, L""},
        {"[1,2]", false, 0, L""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        // A fresh record each round shows what a rejected answer leaves: id 9 survives when only
        // the package is missing.
        AndroidGameRecord record;
        EXPECT_EQ(c.accepted, ParseGameDetailAnswer(c.answer, record));
        EXPECT_EQ(c.id, record.id);
        EXPECT_EQ(c.apk_url, record.apk_url);
    }
    AndroidGameRecord record;
    EXPECT_FALSE(ParseGameDetailAnswer(nullptr, record));

    // An empty apk_url also falls back to android_download.
    ASSERT_TRUE(ParseGameDetailAnswer(
        "{\"data\":{\"gid\":\"77\",\"gName\":\"\xe6\xb8\xb8\",\"gIconAddr\":\"http://i\","
        "\"package_name\":\"com.y\",\"gDetailPage\":\"http://d\",\"platform\":\"tencent\","
        "\"apk_url\":\"\",\"android_download\":\"http://dl\"}}", record));
    EXPECT_EQ(77, record.id);
    EXPECT_EQ(L"\u6e38", record.name);
    EXPECT_EQ(L"http://i", record.image);
    EXPECT_EQ(L"com.y", record.package);
    EXPECT_EQ(L"http://d", record.detail_page);
    EXPECT_EQ(L"tencent", record.platform);
    EXPECT_EQ(L"http://dl", record.apk_url);
}

// Collects the query strings of every logged request to a path, in log order.
std::vector<std::string> RequestsTo(const char *path)
{
    std::vector<std::string> queries;
    for (const Json::Value &entry : Server().Log()) {
        if (entry["path"].asString() == path)
            queries.push_back(entry["query"].asString());
    }
    return queries;
}

TEST_F(CatalogueTest, DetailLookUpsAskTheMobileServiceUpToTheSiteIdRange)
{
    catalogue_.Load();
    Server().RouteBody(kDetailPath,
        "{\"data\":{\"gid\":\"10000000\",\"gName\":\"Big\",\"package_name\":\"com.big\","
        "\"platform\":\"leidian\",\"apk_url\":\"http://apk/big\"}}");

    AndroidGameRecord record;
    ASSERT_TRUE(catalogue_.FetchDetail(10000000, record));
    // The id travels as the only query parameter, and the fetched record is stored and then
    // answered by Lookup.
    EXPECT_EQ(std::vector<std::string>{"gid=10000000"}, RequestsTo(kDetailPath));
    EXPECT_EQ(10000000, record.id);
    AndroidGameRecord stored;
    ASSERT_TRUE(catalogue_.Lookup(10000000, stored));
    EXPECT_EQ(L"com.big", stored.package);

    // Above the range the PConline site answers for site id 1, not the maker's service.
    Server().Reset();
    EXPECT_FALSE(catalogue_.FetchDetail(10000001, record));
    EXPECT_TRUE(RequestsTo(kDetailPath).empty());

    // A negative id is in range too and is sent unchanged.
    Server().RouteBody(kDetailPath, "{\"data\":{\"gid\":5,\"package_name\":\"com.neg\"}}");
    EXPECT_TRUE(catalogue_.FetchDetail(-3, record));
    EXPECT_EQ(std::vector<std::string>{"gid=-3"}, RequestsTo(kDetailPath));
}

TEST_F(CatalogueTest, TheAnswersIdIsTheStoredId)
{
    catalogue_.Load();
    Server().RouteBody(kDetailPath, "{\"data\":{\"gid\":\"88\",\"package_name\":\"com.e\"}}");
    AndroidGameRecord record;
    // The record is stored under the answer's id, 88, and nothing is stored under the requested
    // 87.
    ASSERT_TRUE(catalogue_.LookupOrFetch(87, record));
    EXPECT_EQ(88, record.id);
    EXPECT_EQ(1u, AppsInFile(88).size());
    EXPECT_TRUE(AppsInFile(87).empty());

    // Known now: answered without a request.
    Server().Reset();
    // A known id is answered from the catalogue without any request.
    ASSERT_TRUE(catalogue_.LookupOrFetch(88, record));
    EXPECT_TRUE(Server().Log().empty());
}

TEST_F(CatalogueTest, FailedOrUnusableAnswersStoreNothing)
{
    catalogue_.Load();
    const std::string before = ReadDataFile(L"AndroidGameInfo.xml");
    struct Case {
        const char *body;
        int status;
    } cases[] = {
        {"{\"data\":{\"gid\":31,\"package_name\":\"com.ok\"}}", 404},
        {"{\"data\":{\"gid\":0,\"package_name\":\"com.zero\"}}", 200},
        {"{\"data\":{\"gid\":31,\"package_name\":\"\"}}", 200},
        {"<html>busy</html>", 200},
        // Cut off in transit: what arrived must not pass for the record.
        {"{\"data\":{\"gid\":31,\"package_name\":\"com.ok\",\"apk_url\":\"http://apk/cu", 200},
        // An id beyond 32 bits would wrap onto another game's id.
        {"{\"data\":{\"gid\":4294967295,\"package_name\":\"com.wrap\"}}", 200},
        {"{\"data\":{\"gid\":2147483648,\"package_name\":\"com.wrap\"}}", 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        // Each body is routed with its status. None may be stored, so the file must match its
        // state after Load.
        Server().RouteBody(kDetailPath, c.body, c.status);
        AndroidGameRecord record;
        EXPECT_FALSE(catalogue_.FetchDetail(31, record));
    }
    EXPECT_EQ(before, ReadDataFile(L"AndroidGameInfo.xml"));

    Server().Reset();
    SetMobileAppServiceBase(L"http://127.0.0.1:" + std::to_wstring(Server().ClosedPort()));
    AndroidGameRecord record;
    EXPECT_FALSE(catalogue_.FetchDetail(31, record));
    SetMobileAppServiceBase(Server().BaseUrlW() + L"/mobile");
}

TEST_F(CatalogueTest, PackageLookUpsEncodeThePackage)
{
    catalogue_.Load();
    Server().RouteBody(kPackagePath, "{\"data\":{\"gid\":61,\"package_name\":\"com.pkg\"}}");
    AndroidGameRecord record;
    ASSERT_TRUE(catalogue_.FetchByPackage(L"com.pkg", record));
    EXPECT_EQ(61, record.id);
    ASSERT_TRUE(catalogue_.Lookup(61, record));

    Server().Reset();
    Server().RouteBody(kPackagePath, "{\"data\":{\"gid\":62,\"package_name\":\"x\"}}");
    // Reserved characters are percent-encoded in uppercase hex, and the non-ASCII character as its
    // UTF-8 bytes, so the package cannot add its own parameters.
    ASSERT_TRUE(catalogue_.FetchByPackage(L"a&gid=1 #b/\u6e38", record));
    EXPECT_EQ(std::vector<std::string>{"package=a%26gid%3D1%20%23b%2F%E6%B8%B8"},
              RequestsTo(kPackagePath));
    // A null package fails without a request being needed.
    EXPECT_FALSE(catalogue_.FetchByPackage(nullptr, record));
}

// Collects what the process-wide task manager publishes in this file's tests.
std::vector<s_AndroidGAMETASK> g_published;

void CollectState(const s_AndroidGAMETASK &task)
{
    g_published.push_back(task);
}

TEST_F(CatalogueTest, AFetchTellsTheWaitingTask)
{
    catalogue_.Load();
    // The process-wide manager is used because a fetch by the fixture's catalogue is expected to
    // update its waiting task.
    CAndroidTaskMgr &tasks = CAndroidTaskMgr::Instance();
    tasks.SetStateSink(CollectState);
    g_published.clear();
    s_AndroidGAMETASK waiting;
    waiting.game_id = 93;
    waiting.state = kTaskInfoPending;
    tasks.AddOrUpdateTask(waiting);

    Server().RouteBody(kDetailPath,
        "{\"data\":{\"gid\":93,\"gName\":\"Ninety-three\",\"package_name\":\"com.n\"}}");
    AndroidGameRecord record;
    // The fetch moves the info-pending task to ready with the answer's package and name, and
    // publishes the change once.
    ASSERT_TRUE(catalogue_.FetchDetail(93, record));

    s_AndroidGAMETASK task;
    ASSERT_TRUE(tasks.CopyTask(93, task));
    EXPECT_EQ(kTaskReady, task.state);
    EXPECT_EQ(L"com.n", task.package);
    EXPECT_EQ(L"Ninety-three", task.name);
    ASSERT_EQ(1u, g_published.size());
    EXPECT_EQ(kTaskReady, g_published[0].state);
}

} // namespace
