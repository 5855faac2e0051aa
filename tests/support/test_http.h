#pragma once
// Client of the loopback HTTP test server (tests/server/http_server.py) that tools/wine-run.sh
// starts for every test executable.  Routes are scripted as JSON; see the server's docstring.
#include <json/json.h>
#include <string>

namespace testing_support {

class TestHttpServer {
public:
    TestHttpServer();                        // reads VELMORA_TEST_HTTP_PORT
    bool Available() const { return port_ != 0; }
    int Port() const { return port_; }
    std::string BaseUrl() const;             // "http://127.0.0.1:<port>"
    std::wstring BaseUrlW() const;
    bool Reset();
    // Sets the answer(s) of one path: a RESPONSE object or {"responses": [...]}.
    bool Route(const std::string &path, const Json::Value &response);
    bool RouteBody(const std::string &path, const std::string &body, int status = 200);
    Json::Value Log();                       // array of {method, path, query, target, headers}
    int ClosedPort();                        // a loopback port nobody listens on
    // The TLS listeners ("trusted", "unknown_ca", "wrong_host", "expired"), each as
    // {"port": P, "connections": N}; an empty object when the session made no certificates.
    Json::Value TlsListeners();
    // "https://localhost:<port>" of a TLS listener; "" when there is none of that name.
    std::string TlsBaseUrl(const std::string &listener);

private:
    bool Control(const std::string &method, const std::string &name, const std::string &body,
                 std::string *answer);
    int port_ = 0;
};

// Plain loopback GET through Winsock, for tests that need to look at the server themselves.
bool RawHttpRequest(int port, const std::string &method, const std::string &target,
                    const std::string &body, int *status, std::string *response_body);

} // namespace testing_support
