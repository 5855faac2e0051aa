/*
 * Verifies a file's Authenticode signature with WinVerifyTrust. From the provider state that the
 * verify call leaves open, it takes the signed message and reads its first signer's certificate
 * name. The verify and close calls pair up: the state is read between them and released by the
 * close. Small unique_ptr deleters free the certificate store and the certificate context on every
 * return path.
 */
#include "foundation/signature.h"

#include "foundation/owned_handle.h"

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <memory>
#include <vector>

namespace {

const DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

struct StoreCloser {
    void operator()(void *store) const { CertCloseStore(store, 0); }
};
using CertStore = std::unique_ptr<void, StoreCloser>;

struct CertificateFreer {
    void operator()(const CERT_CONTEXT *certificate) const
    {
        CertFreeCertificateContext(certificate);
    }
};
using Certificate = std::unique_ptr<const CERT_CONTEXT, CertificateFreer>;

// The certificate, in the signed message's own store, whose issuer and serial number are
// those of the message's first signer; its simple display name.
std::wstring FirstSignerName(HCRYPTMSG message)
{
    DWORD size = 0;
    // The first call asks only for the size of the signer information.
    if (!CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size) || size == 0)
        return std::wstring();
    std::vector<unsigned char> buffer(size);
    if (!CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, buffer.data(), &size))
        return std::wstring();
    const CMSG_SIGNER_INFO *signer = reinterpret_cast<const CMSG_SIGNER_INFO *>(buffer.data());

    CertStore store(CertOpenStore(CERT_STORE_PROV_MSG, kEncoding, 0, 0, message));
    if (!store)
        return std::wstring();
    // CERT_FIND_SUBJECT_CERT matches on the Issuer and SerialNumber of a CERT_INFO; its other
    // fields stay zero.
    CERT_INFO wanted = {};
    wanted.Issuer = signer->Issuer;
    wanted.SerialNumber = signer->SerialNumber;
    // Declared after the store, so it is freed before the store closes.
    Certificate certificate(CertFindCertificateInStore(store.get(), kEncoding, 0,
                                                       CERT_FIND_SUBJECT_CERT, &wanted, nullptr));
    if (!certificate)
        return std::wstring();

    DWORD length = CertGetNameStringW(certificate.get(), CERT_NAME_SIMPLE_DISPLAY_TYPE, 0,
                                      nullptr, nullptr, 0);
    // The returned count includes the terminating null, so 1 means an empty name.
    if (length <= 1)
        return std::wstring();
    std::wstring name(length, L'\0');
    length = CertGetNameStringW(certificate.get(), CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr,
                                &name[0], length);
    // Drops the terminating null; for example, a count of 8 leaves 7 characters.
    name.resize(length > 0 ? length - 1 : 0);
    return name;
}

} // namespace

SignatureCheck CheckFileSignature(HANDLE file, const std::wstring &path)
{
    SignatureCheck result;
    OwnedHandle opened;
    if (!file || file == INVALID_HANDLE_VALUE) {
        // opened owns the handle until return, so writes stay denied through both WinVerifyTrust
        // calls.
        opened.Reset(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!opened.valid())
            return result;
        file = opened.get();
    }

    WINTRUST_FILE_INFO file_info = {};
    file_info.cbStruct = sizeof file_info;
    file_info.pcwszFilePath = path.c_str();
    file_info.hFile = file;

    WINTRUST_DATA trust = {};
    trust.cbStruct = sizeof trust;
    trust.dwUIChoice = WTD_UI_NONE;
    trust.fdwRevocationChecks = WTD_REVOKE_NONE;
    trust.dwUnionChoice = WTD_CHOICE_FILE;
    trust.pFile = &file_info;
    trust.dwStateAction = WTD_STATEACTION_VERIFY;
    trust.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    // INVALID_HANDLE_VALUE as the window tells WinVerifyTrust there is no interactive user.
    HWND no_window = static_cast<HWND>(INVALID_HANDLE_VALUE);
    // Any non-zero status, whether unsigned, untrusted or tampered, leaves valid false.
    result.valid = WinVerifyTrust(no_window, &action, &trust) == ERROR_SUCCESS;

    // The provider keeps the signed message it read until the state is closed.
    if (trust.hWVTStateData) {
        CRYPT_PROVIDER_DATA *provider = WTHelperProvDataFromStateData(trust.hWVTStateData);
        if (provider && provider->hMsg)
            result.signer = FirstSignerName(provider->hMsg);
    }
    // The close runs even when verification failed, releasing whatever state the verify call
    // allocated.
    trust.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(no_window, &action, &trust);
    return result;
}

bool HasValidSignature(const std::wstring &path)
{
    // nullptr makes CheckFileSignature open the file by its path.
    return CheckFileSignature(nullptr, path).valid;
}

std::wstring SignerDisplayName(const std::wstring &path)
{
    return CheckFileSignature(nullptr, path).signer;
}
