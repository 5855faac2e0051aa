// Checks the ground the other tests stand on: the loopback server's scripting and the
// Wine session's isolation from the host.
#include "tests/support/temp_dir.h"
#include "tests/support/test_http.h"
#include "tests/support/test_process.h"

#include <gtest/gtest.h>
#include <windows.h>

using namespace testing_support;

// A server object per test. RouteBody's third argument is the status. An unrouted path answers 404
// yet is still logged, so the log holds 2 entries, with path and query kept apart.
TEST(Harness, ServerAnswersScriptedRoutesAndLogsRequests)
{
    TestHttpServer server;
    ASSERT_TRUE(server.Available());
    ASSERT_TRUE(server.Reset());
    ASSERT_TRUE(server.RouteBody("/hello", "world", 201));

    int status = 0;
    std::string body;
    ASSERT_TRUE(RawHttpRequest(server.Port(), "GET", "/hello?a=1", "", &status, &body));
    EXPECT_EQ(201, status);
    EXPECT_EQ("world", body);
    ASSERT_TRUE(RawHttpRequest(server.Port(), "GET", "/missing", "", &status, &body));
    EXPECT_EQ(404, status);

    Json::Value log = server.Log();
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ("/hello", log[0]["path"].asString());
    EXPECT_EQ("a=1", log[0]["query"].asString());
}

// The first entry sets only a status, the second only a body, which is answered with status 200;
// once the list runs out, the last response repeats.
TEST(Harness, RouteResponsesAreUsedInOrderAndTheLastRepeats)
{
    TestHttpServer server;
    ASSERT_TRUE(server.Reset());
    Json::Value route;
    route["responses"][0]["status"] = 500;
    route["responses"][1]["body"] = "ok";
    ASSERT_TRUE(server.Route("/seq", route));
    int status = 0;
    std::string body;
    for (int expected : {500, 200, 200}) {
        ASSERT_TRUE(RawHttpRequest(server.Port(), "GET", "/seq", "", &status, &body));
        EXPECT_EQ(expected, status);
    }
}

// ClosedPort gives a port nothing listens on, so the connection fails and RawHttpRequest returns
// false; its output pointers may be null.
TEST(Harness, ClosedPortRefusesConnections)
{
    TestHttpServer server;
    int port = server.ClosedPort();
    ASSERT_NE(0, port);
    EXPECT_FALSE(RawHttpRequest(port, "GET", "/", "", nullptr, nullptr));
}

// Under Wine, Z: maps the host's root by default, so its absence shows the session is cut off from
// the host, while the program folder stays reachable.
TEST(Harness, HostFileSystemIsNotReachable)
{
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(L"Z:\\"));
    EXPECT_TRUE(FileExists(DistDir()));
}

// TempDir removes its folder and the file in it when it goes out of scope.
TEST(Harness, TempDirIsCreatedAndRemoved)
{
    std::wstring path;
    {
        TempDir dir;
        path = dir.path();
        ASSERT_FALSE(path.empty());
        ASSERT_TRUE(WriteWholeFile(dir / L"a.txt", "abc"));
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(dir / L"a.txt", &bytes));
        EXPECT_EQ("abc", bytes);
    }
    EXPECT_FALSE(FileExists(path));
}
