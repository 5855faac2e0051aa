// GETs and downloads over TLS against the loopback server's TLS listeners. The test session
// makes a throwaway CA that only its Wine prefix trusts (tests/server/make-tls.sh): a certificate
// of that CA for the loopback name is accepted; one of an unknown CA, one for another host name
// and an expired one are refused, and a refused download leaves no file behind.
//
// Wine's Schannel completes a handshake without looking at the server's certificate, so there
// the transfers cannot show a refusal. The system's own check of each certificate, the one
// Schannel makes on Windows (chain to a trusted root, validity, host name), still runs under
// Wine and shows that each listener presents what its name says.
#include "foundation/http.h"

#include "tests/support/temp_dir.h"
#include "tests/support/test_http.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <wincrypt.h>

#include <string>
#include <vector>

using namespace testing_support;

namespace {

const char kPage[] = "answered over TLS";

struct Listener {
    const char *name;
    HRESULT system_verdict;   // of the SSL policy for "localhost"
    bool accepted;
};

const Listener kListeners[] = {
    {"trusted", S_OK, true},
    {"unknown_ca", CERT_E_CHAINING, false},
    {"wrong_host", CERT_E_CN_NO_MATCH, false},
    {"expired", CERT_E_EXPIRED, false},
};

bool UnderWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

std::string SetupBytes()
{
    std::string bytes;
    for (int i = 0; i < 100000; ++i)
        bytes += static_cast<char>('a' + i % 26);
    return bytes;
}

std::wstring Wide(const std::string &text)
{
    return std::wstring(text.begin(), text.end());
}

// What the system's SSL policy says of a server certificate for "localhost": S_OK, or the
// reason it refuses it; E_FAIL when the certificate cannot be read or checked at all.
HRESULT SystemVerdict(const std::string &pem)
{
    DWORD size = 0;
    if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr,
                              nullptr))
        return E_FAIL;
    std::vector<BYTE> der(size);
    if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size,
                              nullptr, nullptr))
        return E_FAIL;
    PCCERT_CONTEXT certificate =
        CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), size);
    if (!certificate)
        return E_FAIL;
    HRESULT verdict = E_FAIL;
    CERT_CHAIN_PARA chain_para = {sizeof chain_para};
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (CertGetCertificateChain(nullptr, certificate, nullptr, nullptr, &chain_para, 0, nullptr,
                                &chain)) {
        wchar_t host[] = L"localhost";
        SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl = {};
        ssl.cbSize = sizeof ssl;
        ssl.dwAuthType = AUTHTYPE_SERVER;
        ssl.pwszServerName = host;
        CERT_CHAIN_POLICY_PARA policy = {sizeof policy};
        policy.pvExtraPolicyPara = &ssl;
        CERT_CHAIN_POLICY_STATUS status = {sizeof status};
        // Wine's policies let a chain that ends short of any root pass; Windows refuses it so.
        if (chain->TrustStatus.dwErrorStatus & CERT_TRUST_IS_PARTIAL_CHAIN)
            verdict = CERT_E_CHAINING;
        else if (CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status))
            verdict = static_cast<HRESULT>(status.dwError);
        CertFreeCertificateChain(chain);
    }
    CertFreeCertificateContext(certificate);
    return verdict;
}

// Requests that reached the routes through the TLS listener `name`.
int RequestsThrough(TestHttpServer &server, const std::string &name)
{
    int count = 0;
    for (const Json::Value &request : server.Log())
        count += request["tls"].asString() == name;
    return count;
}

class HttpsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.Available());
        ASSERT_TRUE(server_.Reset());
        ASSERT_TRUE(HttpGlobalInit());
        listeners_ = server_.TlsListeners();
        ASSERT_EQ(4u, listeners_.size())
            << "the session made no test certificates (tools/wine-session.sh)";
        ASSERT_TRUE(server_.RouteBody("/page", kPage));
        ASSERT_TRUE(server_.RouteBody("/setup.bin", SetupBytes()));
    }

    std::string BaseUrl(const char *listener)
    {
        return "https://localhost:" + std::to_string(listeners_[listener]["port"].asInt());
    }

    TestHttpServer server_;
    Json::Value listeners_;
    TempDir dir_;
};

TEST_F(HttpsTest, EachListenerPresentsTheCertificateItsNameSays)
{
    // The prefix trusts the session's CA, and the system refuses each other certificate for
    // its own reason.
    for (const Listener &listener : kListeners) {
        SCOPED_TRACE(listener.name);
        EXPECT_EQ(listener.system_verdict,
                  SystemVerdict(listeners_[listener.name]["certificate"].asString()));
    }
}

TEST_F(HttpsTest, ACertificateOfATrustedCaForTheLoopbackNameIsAccepted)
{
    const std::string base = BaseUrl("trusted");
    std::string body;
    EXPECT_TRUE(HttpGet(base + "/page", body, 10));
    EXPECT_EQ(kPage, body);

    const std::wstring target = dir_ / L"setup.bin";
    EXPECT_TRUE(DownloadFile(base + "/setup.bin", target));
    std::string saved;
    EXPECT_TRUE(ReadWholeFile(target, &saved));
    EXPECT_TRUE(saved == SetupBytes()) << saved.size() << " bytes saved";
    EXPECT_FALSE(FileExists(target + L".tmp"));
    EXPECT_EQ(2, RequestsThrough(server_, "trusted"));
}

TEST_F(HttpsTest, UnknownCaWrongHostAndExpiredCertificatesAreRefused)
{
    if (UnderWine())
        GTEST_SKIP() << "Wine's Schannel does not check the server's certificate";
    for (const Listener &listener : kListeners) {
        if (listener.accepted)
            continue;
        SCOPED_TRACE(listener.name);
        const std::string base = BaseUrl(listener.name);
        const int reached_before = server_.TlsListeners()[listener.name]["connections"].asInt();

        std::string body;
        EXPECT_FALSE(HttpGet(base + "/page", body, 10));
        EXPECT_EQ("", body);
        const std::wstring target = dir_ / (Wide(listener.name) + L".bin");
        EXPECT_FALSE(DownloadFile(base + "/setup.bin", target));
        EXPECT_FALSE(FileExists(target));
        EXPECT_FALSE(FileExists(target + L".tmp"));

        // The refusal is the client's own: the listener was reached, and no request went over it.
        EXPECT_GT(server_.TlsListeners()[listener.name]["connections"].asInt(), reached_before);
        EXPECT_EQ(0, RequestsThrough(server_, listener.name));
    }
}

} // namespace
