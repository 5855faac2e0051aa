// Union ids from "undata.ini", the report query, the answer check, and the reports as the
// loopback server receives them.
#include "foundation/report.h"

#include "foundation/http.h"
#include "foundation/machine_id.h"

#include "tests/support/temp_dir.h"
#include "tests/support/test_http.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

using namespace testing_support;

namespace {

// The path the loopback server routes and logs report requests under.
const char kReportPath[] = "/api_admin/ProjectManage/addOperate";

// "major.minor.build" through RtlGetVersion, a different road than the code under test takes.
std::string OsVersionFromRtlGetVersion()
{
    using RtlGetVersionFn = LONG(WINAPI *)(OSVERSIONINFOW *);
    // Looked up at run time in ntdll; a return of 0 means success.
    auto get_version = reinterpret_cast<RtlGetVersionFn>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion"));
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof info;
    if (!get_version || get_version(&info) != 0)
        return "";
    // Only the low 16 bits of the build number are kept.
    return std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) +
           "." + std::to_string(info.dwBuildNumber & 0xFFFF);
}

TEST(UndataIni, MissingFileKeyOrValueReadsAsDef)
{
    const struct {
        const char *content;   // null: no file
        const char *union_id;
        const char *union_id2;
    } cases[] = {
        {nullptr, "def", "def"},
        {"[setting]\r\nunion=abc\r\nunion2=xyz\r\n", "abc", "xyz"},
        {"[setting]\r\nunion=\r\nunion2=7\r\n", "def", "7"},
        {"[setting]\r\nunion2=only2\r\n", "def", "only2"},
        {"[other]\r\nunion=abc\r\n", "def", "def"},
    };
    // An empty value reads as "def", the same as a missing file, section or key.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.content ? c.content : "(no file)");
        TempDir dir;
        if (c.content) {
            ASSERT_TRUE(WriteWholeFile(dir / L"undata.ini", c.content));
        }
        // The folder is passed without its trailing backslash here and with it below; both forms
        // must find the file.
        std::wstring folder = dir.path().substr(0, dir.path().size() - 1);   // no backslash
        EXPECT_EQ(c.union_id, ReadUnionId(folder));
        EXPECT_EQ(c.union_id2, ReadUnionId2(folder));
        EXPECT_EQ(c.union_id, ReadUndataValue(dir.path(), L"union"));   // with backslash
    }
}

TEST(ReportQuery, IsFormattedInTheServiceOrder)
{
    // The formatter adds `clientid=browser` itself; the fields fill the rest in a fixed order.
    ReportQueryFields fields;
    fields.client_version = "1.2.3.4";
    fields.union_id = "chan";
    fields.union_id2 = "def";
    fields.os_version = "10.0.19045";
    fields.pc_id = "0123456789abcdef0123456789abcdef";
    fields.type = "2";
    fields.tick = 123456;
    EXPECT_EQ("clientver=1.2.3.4&clientid=browser&unionid=chan&unionid2=def&osver=10.0.19045"
              "&pcid=0123456789abcdef0123456789abcdef&type=2&t=123456",
              FormatReportQuery(fields));
}

TEST(ReportQuery, TickPast2To31IsPrintedNegative)
{
    ReportQueryFields fields;
    // The tick is printed as a signed 32-bit number: 0x80000005 is 2147483653, minus 2^32 gives
    // -2147483643, and 0xFFFFFFFF gives -1.
    fields.tick = 0x80000005UL;
    std::string query = FormatReportQuery(fields);
    EXPECT_EQ("&t=-2147483643", query.substr(query.rfind('&')));
    fields.tick = 0xFFFFFFFFUL;
    query = FormatReportQuery(fields);
    EXPECT_EQ("&t=-1", query.substr(query.rfind('&')));
}

TEST(ReportQuery, IdsFromTheIniFileCannotAddQueryKeys)
{
    ReportQueryFields fields;
    // Percent-encoding keeps these values inside their own keys: & becomes %26, = %3D, space %20,
    // # %23 and the byte E9 %E9.
    fields.union_id = "a&type=9";
    fields.union_id2 = "x y#\xE9";
    std::string query = FormatReportQuery(fields);
    EXPECT_NE(std::string::npos, query.find("&unionid=a%26type%3D9&"));
    EXPECT_NE(std::string::npos, query.find("&unionid2=x%20y%23%E9&"));
    EXPECT_EQ(std::string::npos, query.find("type=9"));
}

TEST(ReportAnswer, OnlyTheNumber200InCodeIsAcceptance)
{
    // Only a top-level object whose `code` is the number 200 is acceptance; 200.0 counts, the
    // string "200", other numbers, null, other keys and non-objects do not.
    const struct {
        const char *answer;
        bool accepted;
    } cases[] = {
        {"{\"code\":200}", true},
        {"{\"code\":200,\"msg\":\"ok\",\"data\":[]}", true},
        {" {\"code\": 200.0} ", true},
        {"{\"code\":\"200\"}", false},
        {"{\"code\":201}", false},
        {"{\"code\":null}", false},
        {"{\"status\":200}", false},
        {"[200]", false},
        {"200", false},
        {"<html>200</html>", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(c.accepted, IsReportAccepted(c.answer));
    }
    // Nesting deep enough to make the JSON reader give up must not escape as an exception.
    EXPECT_FALSE(IsReportAccepted(std::string(100000, '[') + std::string(100000, ']')));
}

// SetUp points the operations service at the loopback server and TearDown restores the saved URL;
// undata.ini sets only `union`, so `unionid2` reads "def".
class ReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.Available());
        ASSERT_TRUE(server_.Reset());
        saved_url_ = OperationsServiceUrl();
        SetOperationsServiceUrl(server_.BaseUrl());
        ASSERT_TRUE(WriteWholeFile(dir_ / L"undata.ini", "[setting]\r\nunion=chan7\r\n"));
        folder_ = dir_.path().substr(0, dir_.path().size() - 1);
    }
    void TearDown() override { SetOperationsServiceUrl(saved_url_); }

    bool RouteReport(const Json::Value &response)
    {
        return server_.Route(kReportPath, response);
    }

    // Checks one logged report request against the query the service expects.
    void ExpectReportRequest(const Json::Value &entry, const std::string &type, DWORD tick_before,
                             DWORD tick_after)
    {
        EXPECT_EQ("GET", entry["method"].asString());
        EXPECT_EQ(kReportPath, entry["path"].asString());
        // The test program has no version resource: clientver is 0.0.0.0.
        const std::string expected = "clientver=0.0.0.0&clientid=browser&unionid=chan7"
                                     "&unionid2=def&osver=" +
                                     OsVersionFromRtlGetVersion() +
                                     "&pcid=" + GetMachineIdHex() + "&type=" + type + "&t=";
        const std::string query = entry["query"].asString();
        ASSERT_EQ(expected, query.substr(0, expected.size()));
        const std::string tick_text = query.substr(expected.size());
        ASSERT_FALSE(tick_text.empty());
        ASSERT_EQ(std::string::npos, tick_text.find_first_not_of("-0123456789"));
        // The signed tick is turned back into an unsigned count: "-1" becomes 0xFFFFFFFF, so it
        // compares with GetTickCount values taken around the send.
        DWORD tick = static_cast<DWORD>(std::strtol(tick_text.c_str(), nullptr, 10));
        EXPECT_LE(tick_before, tick);
        EXPECT_LE(tick, tick_after);
    }

    TestHttpServer server_;
    TempDir dir_;
    std::wstring folder_;
    std::string saved_url_;
};

TEST_F(ReportTest, AcceptedReportSendsTheQueryOnce)
{
    // An accepted report must be sent exactly once, with type 2.
    ASSERT_TRUE(server_.RouteBody(kReportPath, "{\"code\":200}"));
    DWORD before = GetTickCount();
    EXPECT_TRUE(SendOperateReport(folder_));
    DWORD after = GetTickCount();
    Json::Value log = server_.Log();
    ASSERT_EQ(1u, log.size());
    ExpectReportRequest(log[0], "2", before, after);
}

TEST_F(ReportTest, AnythingButCode200IsAFailedReport)
{
    // An HTTP status of 500 is a failure even with a code 200 body.
    const struct {
        const char *body;
        int status;
    } cases[] = {
        {"{\"code\":\"200\"}", 200},
        {"{\"code\":500}", 200},
        {"{\"msg\":\"ok\"}", 200},
        {"not json", 200},
        {"{\"code\":200}", 500},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.body) + " / " + std::to_string(c.status));
        ASSERT_TRUE(server_.RouteBody(kReportPath, c.body, c.status));
        EXPECT_FALSE(SendOperateReport(folder_));
    }
}

TEST_F(ReportTest, UninstallReportCarriesType3AndRetriesDroppedTransfers)
{
    // The route answers in turn: two dropped connections, then a refused answer; exactly three
    // requests must be logged, each with type 3 and a tick inside the window.
    Json::Value drop;
    drop["drop"] = true;
    Json::Value route;
    route["responses"].append(drop);
    route["responses"].append(drop);
    Json::Value refused;
    refused["body"] = "{\"code\":500}";
    route["responses"].append(refused);
    ASSERT_TRUE(RouteReport(route));
    DWORD before = GetTickCount();
    SendUninstallReport(folder_);
    DWORD after = GetTickCount();
    Json::Value log = server_.Log();
    ASSERT_EQ(3u, log.size());
    for (const Json::Value &entry : log)
        ExpectReportRequest(entry, "3", before, after);
}

TEST_F(ReportTest, UpdateCheckQueryUsesItsOwnType)
{
    // BuildReportQuery reads the ids from the folder and uses whatever type it is given.
    std::string query = BuildReportQuery("4", folder_);
    EXPECT_NE(std::string::npos, query.find("&unionid=chan7&unionid2=def&"));
    EXPECT_NE(std::string::npos, query.find("&type=4&t="));
}

} // namespace
