#include "tests/support/test_http.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdlib>

namespace testing_support {
namespace {

struct WinsockInit {
    WinsockInit() { WSADATA data; WSAStartup(MAKEWORD(2, 2), &data); }
};

class Socket {
public:
    explicit Socket(SOCKET s) : s_(s) {}
    ~Socket() { if (s_ != INVALID_SOCKET) closesocket(s_); }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    SOCKET get() const { return s_; }
private:
    SOCKET s_;
};

bool SendAll(SOCKET s, const std::string &data)
{
    size_t sent = 0;
    while (sent < data.size()) {
        int n = send(s, data.data() + sent, static_cast<int>(data.size() - sent), 0);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool RawHttpRequest(int port, const std::string &method, const std::string &target,
                    const std::string &body, int *status, std::string *response_body)
{
    static WinsockInit winsock;
    Socket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (s.get() == INVALID_SOCKET)
        return false;
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u_short>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s.get(), reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
        return false;
    std::string request = method + " " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" +
                          "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    if (!SendAll(s.get(), request))
        return false;
    std::string reply;
    char buffer[4096];
    int n;
    while ((n = recv(s.get(), buffer, sizeof buffer, 0)) > 0)
        reply.append(buffer, static_cast<size_t>(n));
    size_t header_end = reply.find("\r\n\r\n");
    if (reply.compare(0, 5, "HTTP/") != 0 || header_end == std::string::npos)
        return false;
    if (status)
        *status = std::atoi(reply.c_str() + reply.find(' ') + 1);
    if (response_body)
        *response_body = reply.substr(header_end + 4);
    return true;
}

TestHttpServer::TestHttpServer()
{
    if (const char *port = std::getenv("VELMORA_TEST_HTTP_PORT"))
        port_ = std::atoi(port);
}

std::string TestHttpServer::BaseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::wstring TestHttpServer::BaseUrlW() const
{
    std::string url = BaseUrl();
    return std::wstring(url.begin(), url.end());
}

bool TestHttpServer::Control(const std::string &method, const std::string &name,
                             const std::string &body, std::string *answer)
{
    int status = 0;
    return port_ && RawHttpRequest(port_, method, "/__control/" + name, body, &status, answer) &&
           status == 200;
}

bool TestHttpServer::Reset()
{
    return Control("POST", "reset", "", nullptr);
}

bool TestHttpServer::Route(const std::string &path, const Json::Value &response)
{
    Json::Value spec = response;
    spec["path"] = path;
    return Control("POST", "route", Json::FastWriter().write(spec), nullptr);
}

bool TestHttpServer::RouteBody(const std::string &path, const std::string &body, int status)
{
    Json::Value response;
    response["status"] = status;
    response["body"] = body;
    return Route(path, response);
}

Json::Value TestHttpServer::Log()
{
    std::string answer;
    Json::Value log(Json::arrayValue);
    if (Control("GET", "log", "", &answer))
        Json::Reader().parse(answer, log);
    return log;
}

int TestHttpServer::ClosedPort()
{
    std::string answer;
    Json::Value value;
    if (!Control("GET", "closed", "", &answer) || !Json::Reader().parse(answer, value))
        return 0;
    return value["port"].asInt();
}

Json::Value TestHttpServer::TlsListeners()
{
    std::string answer;
    Json::Value listeners(Json::objectValue);
    if (!Control("GET", "tls", "", &answer) || !Json::Reader().parse(answer, listeners) ||
        !listeners.isObject())
        return Json::Value(Json::objectValue);
    return listeners;
}

std::string TestHttpServer::TlsBaseUrl(const std::string &listener)
{
    const Json::Value port = TlsListeners()[listener]["port"];
    return port.isInt() ? "https://localhost:" + std::to_string(port.asInt()) : std::string();
}

} // namespace testing_support
