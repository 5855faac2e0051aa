// The download sites' answers: what each parser accepts and refuses, and the fixes and safe
// forms it applies to the text it keeps.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/strings.h"
#include "games/catalogue/download_sites.h"
#include "tests/games/sites/sites_env.h"

using namespace sites_test;

namespace {

using Parser = bool (*)(const Json::Value &, AndroidGameRecord &);

Json::Value Json(const std::string &text)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    // A parse failure fails the current test, but the root is still returned, so the parser under
    // test still runs.
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, nullptr)) << text;
    return root;
}

std::string Describe(const AndroidGameRecord &r)
{
    // Joins every field into one line, so a single comparison shows each difference; empty fields
    // appear as, for example, "page=".
    return WideToUtf8(L"name=" + r.name + L" image=" + r.image + L" package=" + r.package +
                      L" apk=" + r.apk_url + L" page=" + r.detail_page + L" platform=" +
                      r.platform);
}

struct Accepted {
    const char *site;
    Parser parse;
    const char *answer;
    const char *expected;   // Describe() of the record
};

TEST(SiteAnswerTest, EachSiteReadsItsMembersAndAppliesItsFixes)
{
    // Icons starting with "//" get "http:" from pconline, pc6 and tz887 but not from getapkd or
    // softdetail; a trailing "电脑版" is cut from names; sites without a package get a placeholder
    // made of a per-site prefix and the escaped name; softdetail sets platform tencent and the
    // others leidian; xp666 and softdetail replace the legacy download prefix.
    const Accepted cases[] = {
        {"pconline", ParsePconlineAnswer,
         u8R"({"name":"Star Farm电脑版","logo":"//img.test/star.png","package":"com.star.farm",
              "downloadlink":"http://dl.test/star.apk"})",
         "name=Star Farm image=http://img.test/star.png package=com.star.farm "
         "apk=http://dl.test/star.apk page= platform=leidian"},
        // The placeholder keeps the whole name as read (safely written); the name loses
        // "电脑版".
        {"pc6", ParsePc6Answer,
         u8R"({"Name":"王者 Farm电脑版","Icon":"http://img.test/p.png","URL":"http://dl.test/p.apk",
              "Refer":"http://pc6.test/p.html"})",
         u8"name=王者 Farm image=http://img.test/p.png "
         "package=pc6package_-738b-8005-0020Farm-7535-8111-7248 apk=http://dl.test/p.apk "
         "page=http://pc6.test/p.html platform=leidian"},
        // XP666: an https icon becomes http; every legacy download prefix is replaced.
        {"xp666", ParseXp666Answer,
         R"({"sid":"9","filename":"Xp Game","soft_logo":"https://img.test/x.png",
             "downurl":"http://old.dl.test/a/x.apk?m=http://old.dl.test"})",
         "name=Xp Game image=http://img.test/x.png package=duotepackage_Xp-0020Game "
         "apk=http://new.dl.test/a/x.apk?m=http://new.dl.test page= platform=leidian"},
        {"getapkd", ParseGetApkDUrlAnswer,
         R"({"logo":"//img.test/g.png","apkName":"G","pn":"com.g_1-x","apkUrl":"http://dl.test/g.apk"})",
         "name=G image=//img.test/g.png package=com.g_1-x apk=http://dl.test/g.apk page= "
         "platform=leidian"},
        {"softdetail", ParseSoftDetailAnswer,
         R"({"id":5,"app_name":"Soft","app_logo":"//img.test/s.png",
             "app_downLink":"http://old.dl.test/s.apk"})",
         "name=Soft image=//img.test/s.png package=jisupackage_Soft apk=http://new.dl.test/s.apk "
         "page= platform=tencent"},
        // TZ887 needs no package of its own: the placeholder is enough.
        {"tz887", ParseTz887Answer,
         R"({"name":"Tz","logo":"//img.test/t.png","downloadlink":"http://dl.test/t.apk"})",
         "name=Tz image=http://img.test/t.png package=Tz887package_Tz apk=http://dl.test/t.apk "
         "page= platform=leidian"},
        // An icon with a scheme keeps it, https included ("http:https://" is no address).
        {"pconline https icon", ParsePconlineAnswer,
         R"({"name":"S","logo":"https://img.test/s.png","package":"com.s","downloadlink":"http://d/s.apk"})",
         "name=S image=https://img.test/s.png package=com.s apk=http://d/s.apk page= platform=leidian"},
        {"pc6 http: anywhere", ParsePc6Answer,
         R"({"Name":"P","Icon":"cdn/icon?from=http://x","URL":"http://d/p.apk"})",
         "name=P image=cdn/icon?from=http://x package=pc6package_P apk=http://d/p.apk page= "
         "platform=leidian"},
        // A legacy prefix that does not begin the link rewrites nothing.
        {"xp666 prefix inside", ParseXp666Answer,
         R"({"filename":"X","soft_logo":"http://i/x.png","downurl":"http://d/?m=http://old.dl.test/x"})",
         "name=X image=http://i/x.png package=duotepackage_X apk=http://d/?m=http://old.dl.test/x "
         "page= platform=leidian"},
        // Arrays whose first element is a string count as that string.
        {"pconline arrays", ParsePconlineAnswer,
         R"({"name":["Arr","B"],"logo":[["http://i/a.png"]],"package":"com.arr","downloadlink":"http://d/a.apk"})",
         "name=Arr image=http://i/a.png package=com.arr apk=http://d/a.apk page= platform=leidian"},
        // Text that a URL cannot hold is percent-encoded (UTF-8); escapes already made stay.
        {"encoded", ParseGetApkDUrlAnswer,
         u8R"({"logo":"http://i/\"a b\".png","apkName":"E","pn":"com.e",
              "apkUrl":"http://dl.test/游戏%201 100%.apk\r\nX-Evil: 1"})",
         "name=E image=http://i/%22a%20b%22.png package=com.e "
         "apk=http://dl.test/%E6%B8%B8%E6%88%8F%201%20100%25.apk%0D%0AX-Evil:%201 page= "
         "platform=leidian"},
    };
    for (const Accepted &c : cases) {
        AndroidGameRecord record;
        // Each answer must be accepted and give exactly the expected record; the site tag names a
        // failing case.
        EXPECT_TRUE(c.parse(Json(c.answer), record)) << c.site;
        EXPECT_EQ(c.expected, Describe(record)) << c.site;
    }
}

TEST(SiteAnswerTest, IncompleteWrongOrUnsafeAnswersAreRefused)
{
    // A required member that is missing or not a string, a root that is not an object, and a
    // package with blanks, quotes, path separators or non-ASCII characters each make the parser
    // return false.
    struct Refused {
        const char *why;
        Parser parse;
        const char *answer;
    } cases[] = {
        {"pconline without package", ParsePconlineAnswer,
         R"({"name":"N","logo":"http://i","downloadlink":"http://d"})"},
        {"pconline without name", ParsePconlineAnswer,
         R"({"logo":"http://i","package":"com.n","downloadlink":"http://d"})"},
        {"pconline without link", ParsePconlineAnswer,
         R"({"name":"N","logo":"http://i","package":"com.n"})"},
        {"pconline without icon", ParsePconlineAnswer,
         R"({"name":"N","package":"com.n","downloadlink":"http://d"})"},
        {"pc6 without name", ParsePc6Answer, R"({"Icon":"http://i","URL":"http://d"})"},
        {"pc6 without icon", ParsePc6Answer, R"({"Name":"N","URL":"http://d"})"},
        {"xp666 without link", ParseXp666Answer, R"({"filename":"N","soft_logo":"http://i"})"},
        {"getapkd without pn", ParseGetApkDUrlAnswer,
         R"({"logo":"http://i","apkName":"N","apkUrl":"http://d"})"},
        {"softdetail without icon", ParseSoftDetailAnswer,
         R"({"app_name":"N","app_downLink":"http://d"})"},
        {"tz887 without link", ParseTz887Answer, R"({"name":"N","logo":"http://i"})"},
        // Members of the wrong type are missing members.
        {"name a number", ParsePc6Answer, R"({"Name":5,"Icon":"http://i","URL":"http://d"})"},
        {"icon an object", ParseTz887Answer,
         R"({"name":"N","logo":{"u":"http://i"},"downloadlink":"http://d"})"},
        {"link null", ParseXp666Answer, R"({"filename":"N","soft_logo":"http://i","downurl":null})"},
        {"root an array", ParsePconlineAnswer,
         R"([{"name":"N","logo":"http://i","package":"com.n","downloadlink":"http://d"}])"},
        {"root a string", ParseTz887Answer, R"("name")"},
        // A package that could add arguments or leave a folder.
        {"package with blank", ParsePconlineAnswer,
         R"({"name":"N","logo":"http://i","package":"com.a b","downloadlink":"http://d"})"},
        {"package with quote", ParseGetApkDUrlAnswer,
         R"({"logo":"http://i","apkName":"N","pn":"com.a\" -x","apkUrl":"http://d"})"},
        {"package with path", ParsePconlineAnswer,
         R"({"name":"N","logo":"http://i","package":"..\\..\\evil","downloadlink":"http://d"})"},
        {"package not ASCII", ParseGetApkDUrlAnswer,
         u8R"({"logo":"http://i","apkName":"N","pn":"com.游戏","apkUrl":"http://d"})"},
    };
    for (const Refused &c : cases) {
        AndroidGameRecord record;
        EXPECT_FALSE(c.parse(Json(c.answer), record)) << c.why;
    }
}

TEST(SiteAnswerTest, PlaceholderPackagesAreSafeDistinctAndBounded)
{
    const std::wstring a = PlaceholderPackage(L"pc6package_", L"王者");
    const std::wstring b = PlaceholderPackage(L"pc6package_", L"荣耀");
    // Different names give different placeholders, and the escaping keeps "-", "_" and text that
    // already looks like an escape apart from the names they could mimic.
    EXPECT_NE(a, b);
    EXPECT_TRUE(IsSafePackageName(a));
    EXPECT_NE(PlaceholderPackage(L"p_", L"a-b"), PlaceholderPackage(L"p_", L"a_b"));
    EXPECT_NE(PlaceholderPackage(L"p_", L"-0041"), PlaceholderPackage(L"p_", L"A"));
    const std::wstring quoted = PlaceholderPackage(L"duotepackage_", L"a\" /b ..\\c");
    EXPECT_TRUE(IsSafePackageName(quoted)) << WideToUtf8(quoted);
    const std::wstring long_name = PlaceholderPackage(L"jisupackage_", std::wstring(300, L'游'));
    // A 300-character name is cut to at most 255 characters, with the prefix and the escaped first
    // character still at the start, and the result still passes IsSafePackageName.
    EXPECT_LE(long_name.size(), 255u);
    EXPECT_EQ(0u, long_name.find(L"jisupackage_-6e38"));
    EXPECT_TRUE(IsSafePackageName(long_name));
}

TEST(SiteAnswerTest, GameBoxDetailAnswers)
{
    struct Case {
        const char *answer;
        bool result;
        const wchar_t *page;
        const wchar_t *link;
    } cases[] = {
        {R"({"data":{"game_detail_url":"http://box.test/d/1","game_down_link":"http://dl.test/1.apk"}})",
         true, L"http://box.test/d/1", L"http://dl.test/1.apk"},
        {"", true, L"", L""},
        {R"({"data":[{"game_detail_url":"http://x"}]})", true, L"", L""},
        {R"({"data":{"game_detail_url":5,"game_down_link":["http://dl.test/2.apk"]}})", true, L"",
         L"http://dl.test/2.apk"},
        {R"(<html>{"data":{"game_detail_url":"http://box.test/d/3"}} </html>)", true,
         L"http://box.test/d/3", L""},
        {R"({"data":{"game_detail_url":"http://box.test/d/1")", true, L"", L""},   // cut off
        {R"({"data":{"game_down_link":"http://dl.test/a b.apk"}})", true, L"",
         L"http://dl.test/a%20b.apk"},
    };
    for (const Case &c : cases) {
        AndroidGameRecord record;
        // The raw-text parser returns true for empty, cut-off or html-wrapped text and for a
        // non-object data, filling only what it finds; a member of the wrong type is skipped, an
        // array gives its first string, and a link with a blank is percent-encoded.
        EXPECT_EQ(c.result, ParseGameDetailApiAnswer(c.answer, record)) << c.answer;
        EXPECT_EQ(c.page, record.detail_page) << c.answer;
        EXPECT_EQ(c.link, record.apk_url) << c.answer;
    }
    AndroidGameRecord untouched;
    // Only a null pointer returns false.
    EXPECT_FALSE(ParseGameDetailApiAnswer(nullptr, untouched));
}

TEST(SiteAnswerTest, GameBoxDetailRootMustBeAnObjectOrNull)
{
    struct Case {
        const char *root;
        bool result;
    } cases[] = {
        {R"({"data":{"game_detail_url":"http://box.test/d/9"}})", true},
        {"null", true},
        {R"([{"data":{"game_detail_url":"http://box.test/d/9"}}])", false},
        {R"("{\"data\":{}}")", false},
        {"200", false},
        {"true", false},
    };
    for (const Case &c : cases) {
        AndroidGameRecord record;
        // Filled beforehand, so that a refused root can be shown to leave the page and the link as
        // they were.
        record.detail_page = L"http://kept.test/page";
        record.apk_url = L"http://kept.test/game.apk";
        // An object or JSON null is accepted; an array, a string, a number or a boolean is
        // refused.
        EXPECT_EQ(c.result, ParseGameDetailApiRoot(Json(c.root), record)) << c.root;
        if (!c.result) {
            EXPECT_EQ(L"http://kept.test/page", record.detail_page) << c.root;
            EXPECT_EQ(L"http://kept.test/game.apk", record.apk_url) << c.root;
        }
    }
}

} // namespace
