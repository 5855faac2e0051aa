// GETs and downloads against the loopback server: answers, retries, redirects, protocol
// restriction, stall and total limits, body cap, and the download's temporary file.
#include "foundation/http.h"

#include "tests/support/temp_dir.h"
#include "tests/support/test_http.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using namespace testing_support;

namespace {

// Route response that answers once with this status and body.
Json::Value Answer(const std::string &body, int status = 200)
{
    Json::Value response;
    response["status"] = status;
    response["body"] = body;
    return response;
}

// Route response for which the server closes the connection without answering.
Json::Value Drop()
{
    Json::Value response;
    response["drop"] = true;
    return response;
}

Json::Value Redirect(const std::string &location)
{
    Json::Value response;
    response["redirect"] = location;
    return response;
}

// Route whose successive requests receive the listed responses in order, so retries can be
// scripted.
Json::Value Sequence(std::initializer_list<Json::Value> responses)
{
    Json::Value route;
    for (const Json::Value &response : responses)
        route["responses"].append(response);
    return route;
}

class HttpTest : public ::testing::Test {
protected:
    // The server is cleared before each test; limits are process-wide, so they are saved here and
    // restored in TearDown for the next test.
    void SetUp() override
    {
        ASSERT_TRUE(server_.Available());
        ASSERT_TRUE(server_.Reset());
        ASSERT_TRUE(HttpGlobalInit());
        saved_limits_ = GetHttpLimits();
    }
    void TearDown() override { SetHttpLimits(saved_limits_); }

    std::string Url(const std::string &path) const { return server_.BaseUrl() + path; }
    std::wstring UrlW(const std::wstring &path) const { return server_.BaseUrlW() + path; }

    // Each attempt and each redirected hop is logged separately, so this counts transfers and
    // hops, not calls.
    int RequestCount(const std::string &path)
    {
        int count = 0;
        for (const Json::Value &entry : server_.Log())
            if (entry["path"].asString() == path)
                ++count;
        return count;
    }

    // Short limits so that the stall and time-out cases end within seconds.
    void UseShortLimits(long stall_seconds, long total_seconds)
    {
        HttpLimits limits = GetHttpLimits();
        limits.stall_seconds = stall_seconds;
        limits.get_total_seconds = total_seconds;
        limits.download_total_seconds = total_seconds;
        SetHttpLimits(limits);
    }

    TestHttpServer server_;
    HttpLimits saved_limits_;
};

double SecondsSince(ULONGLONG start) { return (GetTickCount64() - start) / 1000.0; }

TEST_F(HttpTest, EveryFrontEndReturnsTheBodyOfA2xxAnswer)
{
    ASSERT_TRUE(server_.RouteBody("/ok", "hello", 200));
    ASSERT_TRUE(server_.RouteBody("/created", "made", 201));
    const std::wstring ok = UrlW(L"/ok");

    // Seeding "stale" before each call shows that each front end replaces the output instead of
    // appending to it.
    std::string body = "stale";
    EXPECT_TRUE(HttpGet(Url("/ok"), body, 10));
    EXPECT_EQ("hello", body);
    body = "stale";
    EXPECT_TRUE(HttpGetWithRetry(ok, body));
    EXPECT_EQ("hello", body);
    body = "stale";
    EXPECT_TRUE(HttpGetString(ok.c_str(), body, 1000));
    EXPECT_EQ("hello", body);
    body = "stale";
    EXPECT_TRUE(HttpGetText(ok.c_str(), body, 1000));
    EXPECT_EQ("hello", body);
    body = "stale";
    EXPECT_TRUE(HttpGetText(ok, body, 6000));
    EXPECT_EQ("hello", body);
    EXPECT_TRUE(HttpGet(Url("/created"), body, 10));
    EXPECT_EQ("made", body);
    // Five successful calls hit /ok; the retrying variant made a single request because its first
    // attempt succeeded.
    EXPECT_EQ(5, RequestCount("/ok"));
}

TEST_F(HttpTest, ErrorStatusKeepsItsBodyAndIsNotRetried)
{
    // The 302 comes from RouteBody, and like 404 and 500 it gives false with the server's body
    // kept.
    for (int status : {404, 500, 302}) {
        SCOPED_TRACE(status);
        ASSERT_TRUE(server_.Reset());
        ASSERT_TRUE(server_.RouteBody("/status", "why " + std::to_string(status), status));
        std::string body;
        EXPECT_FALSE(HttpGet(Url("/status"), body, 10));
        EXPECT_EQ("why " + std::to_string(status), body);
        // An HTTP error status is an answer, not a transport failure, so it is never retried.
        EXPECT_EQ(1, RequestCount("/status"));
    }
}

TEST_F(HttpTest, DroppedConnectionsAreRetriedUpToThreeTransfers)
{
    // Two drops and then an answer: the third and last transfer succeeds.
    ASSERT_TRUE(server_.Route("/flaky", Sequence({Drop(), Drop(), Answer("third time")})));
    std::string body;
    EXPECT_TRUE(HttpGet(Url("/flaky"), body, 10));
    EXPECT_EQ("third time", body);
    EXPECT_EQ(3, RequestCount("/flaky"));

    ASSERT_TRUE(server_.Route("/dead", Sequence({Drop(), Drop(), Drop(), Answer("too late")})));
    body = "stale";
    EXPECT_FALSE(HttpGet(Url("/dead"), body, 10));
    // Once all three transfers fail, the output is emptied rather than left as "stale".
    EXPECT_EQ("", body);
    EXPECT_EQ(3, RequestCount("/dead"));
}

TEST_F(HttpTest, RefusedConnectionFailsQuicklyWithEmptyOutput)
{
    // ClosedPort is a port with no listener; the connection is refused at once, so the loop of
    // retries ends well under 10 seconds.
    int port = server_.ClosedPort();
    ASSERT_NE(0, port);
    std::string body = "stale";
    ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(HttpGet("http://127.0.0.1:" + std::to_string(port) + "/x", body, 10));
    EXPECT_EQ("", body);
    EXPECT_LT(SecondsSince(start), 10.0);
}

TEST_F(HttpTest, RedirectIsFollowedToTheFinalAnswer)
{
    ASSERT_TRUE(server_.Route("/old", Redirect("/moved")));
    // Both a relative and an absolute Location are followed.
    ASSERT_TRUE(server_.Route("/moved", Redirect(Url("/final"))));
    ASSERT_TRUE(server_.RouteBody("/final", "arrived"));
    std::string body;
    EXPECT_TRUE(HttpGet(Url("/old"), body, 10));
    EXPECT_EQ("arrived", body);
    EXPECT_EQ(1, RequestCount("/final"));
}

TEST_F(HttpTest, OnlyHttpAndHttpsAreFetchedAlsoOnRedirects)
{
    TempDir dir;
    ASSERT_TRUE(WriteWholeFile(dir / L"secret.txt", "local secret"));
    // The Windows temp path is copied char by char into a file: URL, with backslashes turned to
    // slashes below.
    std::string file_url = "file:///" + std::string(dir.path().begin(), dir.path().end()) +
                           "secret.txt";
    for (char &ch : file_url)
        if (ch == '\\')
            ch = '/';
    const std::string ftp_url = "ftp://127.0.0.1:" + std::to_string(server_.Port()) + "/x";

    // Each forbidden scheme is tried both as a redirect target and as a direct URL, for GET and
    // for download.
    for (const std::string &target : {file_url, ftp_url}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(server_.Route("/jump", Redirect(target)));
        std::string body;
        EXPECT_FALSE(HttpGet(Url("/jump"), body, 10));
        EXPECT_EQ("", body);
        EXPECT_FALSE(HttpGet(target, body, 10));
        EXPECT_EQ("", body);
        EXPECT_FALSE(FileExists(dir / L"copy.bin"));
        EXPECT_FALSE(DownloadFile(Url("/jump"), dir / L"copy.bin"));
        EXPECT_FALSE(FileExists(dir / L"copy.bin"));
    }
}

// The options above restrict every transfer; the library itself is built with only these two
// protocols, so that a transfer whose options failed to apply still cannot reach another.
TEST(LinkedLibcurl, SupportsExactlyHttpAndHttps)
{
    // The protocols list ends with a null entry; sorting makes the comparison independent of the
    // library's order.
    const curl_version_info_data *info = curl_version_info(CURLVERSION_NOW);
    ASSERT_NE(nullptr, info);
    std::vector<std::string> protocols;
    for (const char *const *protocol = info->protocols; protocol && *protocol; ++protocol)
        protocols.push_back(*protocol);
    std::sort(protocols.begin(), protocols.end());
    EXPECT_EQ((std::vector<std::string>{"http", "https"}), protocols);
    EXPECT_TRUE(info->features & CURL_VERSION_SSL) << "https needs the TLS back end";
}

TEST_F(HttpTest, RedirectLoopEndsAtTheRedirectLimit)
{
    HttpLimits limits = GetHttpLimits();
    limits.max_redirects = 4;
    // With a limit of 4 redirects, each transfer follows four hops before it fails.
    SetHttpLimits(limits);
    ASSERT_TRUE(server_.Route("/loop", Redirect("/loop")));
    std::string body;
    EXPECT_FALSE(HttpGet(Url("/loop"), body, 10));
    // Each of the three transfers makes the first request and four redirected ones.
    EXPECT_EQ(3 * 5, RequestCount("/loop"));
}

TEST_F(HttpTest, StalledAnswerEndsAtTheStallLimit)
{
    // A 2-second stall limit with a 60-second total limit, so only the stall limit can end the
    // transfer.
    UseShortLimits(2, 60);
    Json::Value stall;
    // The server stays silent much longer than the stall limit, so a transfer can only end by the
    // limit.
    stall["stall"] = 40;
    ASSERT_TRUE(server_.Route("/stall", stall));
    std::string body;
    ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(HttpGet(Url("/stall"), body, 10));
    EXPECT_LT(SecondsSince(start), 20.0);   // three transfers of about two seconds each
    EXPECT_EQ(3, RequestCount("/stall"));
}

TEST_F(HttpTest, TricklingAnswerEndsAtTheTotalLimit)
{
    // Here only the 2-second total limit can end the transfer, since data keeps arriving.
    UseShortLimits(60, 2);
    Json::Value slow = Answer(std::string(4000, 'x'));
    slow["rate"] = 200;   // twenty seconds for the whole body, never stalled
    ASSERT_TRUE(server_.Route("/slow", slow));
    std::string body;
    ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(HttpGet(Url("/slow"), body, 10));
    EXPECT_EQ("", body);
    EXPECT_LT(SecondsSince(start), 15.0);
}

TEST_F(HttpTest, BodyLargerThanTheCapIsRefusedWithoutRetry)
{
    HttpLimits limits = GetHttpLimits();
    // A cap of 1000 bytes: a body of exactly 1000 passes, 5000 fails.
    limits.max_body_bytes = 1000;
    SetHttpLimits(limits);
    ASSERT_TRUE(server_.RouteBody("/fits", std::string(1000, 'a')));
    ASSERT_TRUE(server_.RouteBody("/huge", std::string(5000, 'b')));
    std::string body;
    EXPECT_TRUE(HttpGet(Url("/fits"), body, 10));
    EXPECT_EQ(1000u, body.size());
    EXPECT_FALSE(HttpGet(Url("/huge"), body, 10));
    EXPECT_EQ("", body);
    // Going over the cap is final and is not retried like a dropped connection.
    EXPECT_EQ(1, RequestCount("/huge"));
}

TEST_F(HttpTest, StringWriteCallbackStopsAtItsLimit)
{
    std::string text;
    // Text, byte limit, then the overflow flag that the callback sets.
    StringSink sink = {&text, 8, false};
    char data[] = "abcdefghij";
    // 5 bytes fit under the 8-byte limit and are accepted in full.
    EXPECT_EQ(5u, StringWriteCallback(data, 1, 5, &sink));
    EXPECT_EQ(0u, StringWriteCallback(data, 1, 4, &sink));   // 9 bytes would pass the limit
    EXPECT_TRUE(sink.overflowed);
    EXPECT_EQ("abcde", text);
    StringSink huge = {&text, static_cast<size_t>(-1), false};
    // (SIZE_MAX / 2) * 4 does not fit in size_t; the callback must refuse it with 0, which libcurl
    // treats as a write error.
    EXPECT_EQ(0u, StringWriteCallback(data, static_cast<size_t>(-1) / 2, 4, &huge));
}

TEST_F(HttpTest, DownloadWriteCallbackStopsAtItsLimit)
{
    TempDir dir;
    HANDLE file = CreateFileW((dir / L"part").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    // File, bytes written so far, then the byte limit.
    DownloadSink sink = {file, 0, 8};
    char data[] = "abcdefghij";
    EXPECT_EQ(5u, DownloadWriteCallback(data, 1, 5, &sink));
    EXPECT_EQ(0u, DownloadWriteCallback(data, 1, 4, &sink));   // 9 bytes would pass the limit
    // After the refused chunk, 5 + 3 = 8 bytes still fit exactly.
    EXPECT_EQ(3u, DownloadWriteCallback(data, 1, 3, &sink));
    EXPECT_EQ(8u, sink.written);
    DownloadSink huge = {file, 0, ~0ull};
    EXPECT_EQ(0u, DownloadWriteCallback(data, static_cast<size_t>(-1) / 2, 4, &huge));
    CloseHandle(file);
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(dir / L"part", &bytes));
    // The refused chunk wrote nothing, so the file holds the two accepted chunks back to back.
    EXPECT_EQ("abcdeabc", bytes);
}

TEST_F(HttpTest, TransfersRunOnManyThreadsAtOnce)
{
    ASSERT_TRUE(server_.RouteBody("/shared", "same for all"));
    std::atomic<int> successes(0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            std::string body;
            if (HttpGlobalInit() && HttpGet(Url("/shared"), body, 10) && body == "same for all")
                ++successes;
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(8, successes.load());
}

class DownloadTest : public HttpTest {
protected:
    std::wstring Target() const { return dir_ / L"setup.bin"; }
    // The download is written to this name first and moved onto Target only when it is complete.
    std::wstring Temporary() const { return Target() + L".tmp"; }
    TempDir dir_;
};

TEST_F(DownloadTest, CompleteAnswerIsMovedIntoPlace)
{
    // 13 bytes with a NUL, 0x01, 0xFF and CR LF, to show that the body is stored byte for byte;
    // the length is given because of the NUL.
    std::string payload("MZ\0\1binary\xff\r\n", 13);
    Json::Value route;
    route["body_b64"] = "TVoAAWJpbmFyef8NCg==";   // the payload above
    ASSERT_TRUE(server_.Route("/setup.exe", route));

    EXPECT_TRUE(DownloadFile(Url("/setup.exe"), Target()));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(Target(), &bytes));
    EXPECT_EQ(payload, bytes);
    EXPECT_FALSE(FileExists(Temporary()));

    // A non-ASCII file name goes through the wide-string front end unchanged.
    const std::wstring wide_target = dir_ / L"\u0438\u0433\u0440\u0430.png";
    EXPECT_TRUE(DownloadUrlToFile(UrlW(L"/setup.exe"), wide_target));
    ASSERT_TRUE(ReadWholeFile(wide_target, &bytes));
    EXPECT_EQ(payload, bytes);
}

TEST_F(DownloadTest, FailedTransferLeavesNeitherTargetNorTemporaryFile)
{
    UseShortLimits(2, 60);
    Json::Value truncated = Answer(std::string(5000, 'z'));
    // The server sends 1000 of the 5000 bytes and then closes the connection.
    truncated["truncate"] = 1000;
    Json::Value stalled;
    stalled["stall"] = 40;
    const struct {
        const char *name;
        Json::Value response;
    } cases[] = {
        {"server error", Answer("error page", 500)},
        {"not found", Answer("missing", 404)},
        {"truncated body", truncated},
        {"dropped", Drop()},
        {"stalled", stalled},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(server_.Reset());
        ASSERT_TRUE(server_.Route("/file", c.response));
        ULONGLONG start = GetTickCount64();
        EXPECT_FALSE(DownloadFile(Url("/file"), Target()));
        EXPECT_LT(SecondsSince(start), 15.0);
        EXPECT_FALSE(FileExists(Target()));
        EXPECT_FALSE(FileExists(Temporary()));
        // A download is never retried, unlike a GET.
        EXPECT_EQ(1, RequestCount("/file"));   // a download makes one transfer
    }
}

TEST_F(DownloadTest, ExistingTargetIsRefusedWithoutARequest)
{
    ASSERT_TRUE(WriteWholeFile(Target(), "kept"));
    ASSERT_TRUE(server_.RouteBody("/file", "new"));
    EXPECT_FALSE(DownloadFile(Url("/file"), Target()));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(Target(), &bytes));
    EXPECT_EQ("kept", bytes);
    EXPECT_FALSE(FileExists(Temporary()));
    // The target is checked before any network traffic, so the server logs nothing.
    EXPECT_EQ(0u, server_.Log().size());
}

TEST_F(DownloadTest, LeftoverTemporaryFileIsOverwritten)
{
    // The 100-byte leftover is longer than the new body, so reading exactly "fresh" shows the
    // temporary file was truncated, not written over in place.
    ASSERT_TRUE(WriteWholeFile(Temporary(), std::string(100, '#')));
    ASSERT_TRUE(server_.RouteBody("/file", "fresh"));
    EXPECT_TRUE(DownloadFile(Url("/file"), Target()));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(Target(), &bytes));
    EXPECT_EQ("fresh", bytes);
    EXPECT_FALSE(FileExists(Temporary()));
}

TEST_F(DownloadTest, ProgramStartedDuringTheTransferDoesNotKeepTheFileOpen)
{
    // Another thread starts a program with handle inheritance on (as the game centre does to
    // capture a tool's output) while the download is in flight. The program must not receive
    // the temporary file's handle, or the file could be neither moved into place nor deleted.
    Json::Value slow = Answer("payload");
    slow["delay"] = 2;
    ASSERT_TRUE(server_.Route("/file", slow));
    bool downloaded = false;
    std::thread download([&] { downloaded = DownloadFile(Url("/file"), Target()); });
    // Polls for up to 5 seconds (500 x 10 ms); the temporary file appears once the transfer has
    // begun, and the 2-second delay keeps it open.
    for (int i = 0; i < 500 && !FileExists(Temporary()); ++i)
        Sleep(10);
    const bool transfer_open = FileExists(Temporary());

    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child = {};
    const bool started = transfer_open &&
                         CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE,
                                        CREATE_SUSPENDED, nullptr, nullptr, &startup, &child);
    download.join();   // the child, never resumed, lives until the download has ended
    if (started) {
        // The child is cleaned up before the ASSERTs so that a failed ASSERT does not leave it
        // running.
        TerminateProcess(child.hProcess, 0);
        WaitForSingleObject(child.hProcess, 5000);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    }
    ASSERT_TRUE(transfer_open);
    ASSERT_TRUE(started);
    EXPECT_TRUE(downloaded);
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(Target(), &bytes));
    EXPECT_EQ("payload", bytes);
    EXPECT_FALSE(FileExists(Temporary()));
}

TEST_F(DownloadTest, FileLargerThanTheLimitIsRefused)
{
    HttpLimits limits = GetHttpLimits();
    // The default limit is at least 1 GiB.
    EXPECT_GE(limits.max_download_bytes, 1ull << 30) << "room for a browser setup";
    limits.max_download_bytes = 4096;
    SetHttpLimits(limits);
    // One byte over the 4096 limit, against a body of exactly 4096 bytes.
    ASSERT_TRUE(server_.RouteBody("/big", std::string(4097, 'b')));
    ASSERT_TRUE(server_.RouteBody("/fits", std::string(4096, 'f')));

    EXPECT_FALSE(DownloadFile(Url("/big"), Target()));
    EXPECT_FALSE(FileExists(Target()));
    EXPECT_FALSE(FileExists(Temporary()));
    EXPECT_TRUE(DownloadFile(Url("/fits"), Target()));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(Target(), &bytes));
    EXPECT_EQ(4096u, bytes.size());
}

TEST_F(DownloadTest, TargetThatAnotherProgramHoldsIsNotTakenForTheDownload)
{
    // The target did not exist when the download began; another program creates it and keeps
    // it open while the answer arrives, so the download cannot be moved over it.
    Json::Value slow = Answer("ours");
    slow["delay"] = 1;
    ASSERT_TRUE(server_.Route("/file", slow));
    bool downloaded = true;
    std::thread download([&] { downloaded = DownloadFile(Url("/file"), Target()); });
    // A logged request means the download has passed its check that the target does not exist, so
    // the file created next is one it has not seen.
    for (int i = 0; i < 500 && server_.Log().size() == 0; ++i)
        Sleep(10);
    // CREATE_NEW and read-only sharing keep the download from replacing or deleting this file
    // while it is held.
    HANDLE held = CreateFileW(Target().c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(held, "theirs", 6, &written, nullptr);
    download.join();
    CloseHandle(held);

    // Checked after join and close so that the thread is joined and the handle closed even when
    // this ASSERT fails.
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    EXPECT_FALSE(downloaded);
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(Target(), &bytes));
    EXPECT_EQ("theirs", bytes);
    EXPECT_FALSE(FileExists(Temporary()));
}

TEST_F(DownloadTest, UnwritableTemporaryFileMakesNoRequest)
{
    ASSERT_TRUE(server_.RouteBody("/file", "data"));
    // The folder does not exist, so the temporary file cannot be created and the download stops
    // before any request.
    EXPECT_FALSE(DownloadFile(Url("/file"), dir_ / L"no such folder\\setup.bin"));
    EXPECT_EQ(0u, server_.Log().size());
}

} // namespace
