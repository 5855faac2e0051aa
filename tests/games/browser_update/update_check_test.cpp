// The report and update-check thread of the library, through the browser stand-in as a
// process, against the loopback operations service. The settings file shortens the period
// between passes to 300 ms.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/base64.h"
#include "tests/support/browser_install.h"

using namespace browser_support;
using namespace testing_support;

namespace {

// Request paths on the loopback service. The tests count requests and check their order by these
// paths.
const char kReportPath[] = "/api_admin/ProjectManage/addOperate";
const char kCheckPath[] = "/api_admin/ProjectManage/checkupdate";

// Builds a successful check answer that offers the given version. The Base64 test encodes this
// exact body, so every field must reach the updater's argument byte for byte, including the
// trailing extra field.
std::string Offer(const std::string &version)
{
    return R"({"code":200,"ret":1,"data":{"newver":")" + version +
           R"(","url":"http://127.0.0.1:9/setup.exe","md5":"0123456789abcdef0123456789abcdef"},"extra":"kept"})";
}

// Each test starts from an empty data directory and a reset server. It then writes settings that
// point the library at that server. The ASSERTs in SetUp stop the test before any process starts
// if the install or the server is not usable.
class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetDataDir();
        ASSERT_TRUE(install_.ready());
        ASSERT_TRUE(server_.Available());
        ASSERT_TRUE(server_.Reset());
        install_.WriteSettings(server_);
    }
    void TearDown() override { ClearDataDir(); }

    // Counts the logged requests whose path matches. Each entry is one query string.
    int Requests(const char *path) { return static_cast<int>(QueriesOf(server_, path).size()); }

    BrowserInstall install_{{L"TestBrowserUnversioned.exe"}, {L"stand_in_plain.exe", L"VelmoraUpdate.exe"}};
    TestHttpServer server_;
};

TEST_F(UpdateCheckTest, AFailedReportIsRepeatedAloneOnePeriodLater)
{
    // The report route answers in turn: first a 500, then success. The check route answers every
    // time with an offer.
    Json::Value report;
    report["responses"][0]["status"] = 500;
    report["responses"][0]["body"] = "busy";
    report["responses"][1]["body"] = R"({"code":200})";
    ASSERT_TRUE(server_.Route(kReportPath, report));
    ASSERT_TRUE(server_.RouteBody(kCheckPath, Offer("7.3.5.9")));

    install_.Start("report_retry", "startup\ninit\n");
    // A second report is the retry after the failed first one. The process is finished before the
    // ASSERT so it never outlives a failed wait.
    const bool repeated = WaitFor([&] { return Requests(kReportPath) >= 2; });
    Sleep(2000);   // several more periods: both have succeeded, nothing more is sent
    BrowserRun run = install_.Finish();
    ASSERT_TRUE(repeated);

    EXPECT_EQ(1, CountLines(run.log, "StartupCheck 0"));
    // Report, check, report: the check is not held back by the failed report, and the retry pass
    // sends only the report. The check is not repeated because it was answered.
    EXPECT_EQ((std::vector<std::string>{kReportPath, kCheckPath, kReportPath}),
              RequestPaths(server_));
    // Every report carries the client version and type 2, and the check carries type 4. The `&` on
    // both sides keeps a longer value from matching.
    for (const std::string &query : QueriesOf(server_, kReportPath)) {
        EXPECT_NE(std::string::npos, query.find("clientver=7.3.5.9&")) << query;
        EXPECT_NE(std::string::npos, query.find("&type=2&")) << query;
    }
    const std::string check = QueriesOf(server_, kCheckPath).at(0);
    EXPECT_NE(std::string::npos, check.find("&type=4&")) << check;
    EXPECT_TRUE(install_.StandInLog(L"VelmoraUpdate.exe.log").empty())
        << "an offer of the browser's own version starts no updater";
}

TEST_F(UpdateCheckTest, TheUpdaterStartsOnlyForANewerOfferWithTheAnswerInBase64)
{
    // One offered version per case, the browser executable to run, and whether the updater is
    // expected to start.
    struct Case {
        const char *newver;
        const wchar_t *browser;
        bool starts;
    } cases[] = {
        {"7.3.5.9", L"TestBrowser.exe", false},       // equal
        {"7.3.6", L"TestBrowser.exe", false},         // three parts
        {"7.3.6.0.1", L"TestBrowser.exe", false},     // five parts
        {"7.3.6.0.", L"TestBrowser.exe", true},       // trailing dot: still four parts
        {"-1.0.0.0", L"TestBrowser.exe", true},       // -1 is 0xFFFFFFFF
        {"0.0.0.1", L"TestBrowserUnversioned.exe", true},   // no version resource: 0.0.0.0
        {"0.0.0.0", L"TestBrowserUnversioned.exe", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.newver);
        // The server log and the updater log are cleared each round, so counts and log lines
        // belong to this case alone.
        ASSERT_TRUE(server_.Reset());
        DeleteFileW((install_ / L"VelmoraUpdate.exe.log").c_str());
        const std::string body = Offer(c.newver);
        ASSERT_TRUE(server_.RouteBody(kReportPath, R"({"code":200})"));
        ASSERT_TRUE(server_.RouteBody(kCheckPath, body));

        install_.Start("newver", "startup\ninit\n", L"", c.browser);
        const bool checked = WaitFor([&] { return Requests(kCheckPath) == 1; });
        // An updater that was started logs within moments; one that was not is given time.
        const bool logged = WaitFor([&] {
            return !install_.StandInLog(L"VelmoraUpdate.exe.log").empty();
        }, c.starts ? 60000 : 2500);
        // Finish is called before the ASSERTs so a failed case still stops its process.
        install_.Finish();
        ASSERT_TRUE(checked);
        EXPECT_EQ(c.starts, logged);
        if (!c.starts || !logged)
            continue;

        std::vector<std::string> calls = install_.StandInLog(L"VelmoraUpdate.exe.log");
        ASSERT_EQ(1u, calls.size());
        // The updater's command line must end with " /param=" followed by the Base64 of the whole
        // check body, exactly as the server sent it.
        const std::string expected = " /param=" + Base64Encode(
            reinterpret_cast<const unsigned char *>(body.data()), body.size());
        ASSERT_GE(calls[0].size(), expected.size());
        EXPECT_EQ(expected, calls[0].substr(calls[0].size() - expected.size())) << calls[0];
        EXPECT_NE(std::string::npos, calls[0].find("VelmoraUpdate.exe")) << calls[0];
        EXPECT_EQ(1, Requests(kCheckPath)) << "an answered check is never repeated";
    }
}

TEST_F(UpdateCheckTest, WithoutAnExpectedSignerANewerOfferStartsNoUpdater)
{
    // No staged setup could pass its check without a signer name, so fetching one would only
    // be thrown away at the next start.
    const char kReason[] =
        "debug Update offer ignored: no expected signer is set, so a staged setup could never run";
    struct Case {
        const char *signer;
        bool starts;
    } cases[] = {
        {"", false},
        {"Velmora Test Signer", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("expected signer \"") + c.signer + "\"");
        ASSERT_TRUE(server_.Reset());
        DeleteFileW((install_ / L"VelmoraUpdate.exe.log").c_str());
        // Only the expected signer differs between the cases. An empty value is the case that must
        // block the updater.
        install_.WriteSettings(server_, {{"expected_signer", c.signer}});
        ASSERT_TRUE(server_.RouteBody(kReportPath, R"({"code":200})"));
        ASSERT_TRUE(server_.RouteBody(kCheckPath, Offer("7.3.6.0")));

        install_.Start("no_signer", "startup\ninit\n");
        const bool checked = WaitFor([&] { return Requests(kCheckPath) == 1; });
        const bool started = WaitFor([&] {
            return !install_.StandInLog(L"VelmoraUpdate.exe.log").empty();
        }, c.starts ? 60000 : 2500);
        BrowserRun run = install_.Finish();
        ASSERT_TRUE(checked);
        EXPECT_EQ(c.starts, started);
        // The reason line is logged once when the offer is ignored and never when the updater
        // starts.
        EXPECT_EQ(c.starts ? 0 : 1, CountLines(run.log, kReason));
        EXPECT_EQ(1, Requests(kCheckPath)) << "an answered check is never repeated";
        // In neither case does a setup.exe appear in the data directory.
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((DataDir() + L"setup.exe").c_str()));
    }
}

TEST_F(UpdateCheckTest, TheThreadNeverHoldsUpTheBrowser)
{
    // A service that never answers: the browser's thread still runs, and Uninit returns.
    Json::Value stall;
    // Both routes stall, and the run must still end within the 45 s bound checked below.
    stall["stall"] = 60;
    ASSERT_TRUE(server_.Route(kReportPath, stall));
    ASSERT_TRUE(server_.Route(kCheckPath, stall));
    const ULONGLONG begin = GetTickCount64();
    // The version is read before the pump and again after uninit. Both reads must answer while the
    // requests are still stalled.
    BrowserRun run = install_.Run("stalled", "startup\ninit\nversion\npump 500\nuninit\nversion\n");
    const ULONGLONG elapsed = GetTickCount64() - begin;
    EXPECT_EQ(0u, run.process.exit_code);
    EXPECT_EQ(2, CountLines(run.log, "GetClientVersion [7.3.5.9]"));
    EXPECT_EQ(1, CountLines(run.log, "end"));
    EXPECT_LT(elapsed, 45000u) << "the stalled requests ran on the browser's thread";
    // The report stays stuck on its first request, so no second report is sent during the run.
    EXPECT_EQ(1, Requests(kReportPath));
}

} // namespace
