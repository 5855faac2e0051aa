#include "foundation/http.h"

#include <winsock2.h>
#include <windows.h>

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <new>

#include "foundation/owned_handle.h"
#include "foundation/path_exists.h"
#include "foundation/setting.h"
#include "foundation/strings.h"

namespace {

const int kGetAttempts = 3;
const DWORD kRetryPauseMs = 10;
const int kDownloadConnectTimeout = 10;
// libcurl's default 16 KiB receive buffer costs a socket read per 16 KiB, which is slow where
// each read is expensive (under Wine, ~165 us); a large buffer keeps a download disk-bound.
const long kDownloadBufferBytes = 512 * 1024;

INIT_ONCE g_curl_once = INIT_ONCE_STATIC_INIT;
bool g_curl_ready = false;

Setting<HttpLimits> g_limits;

BOOL CALLBACK InitCurlOnce(PINIT_ONCE, PVOID, PVOID *)
{
    g_curl_ready = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    return TRUE;
}

struct EasyHandleDeleter {
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};
using EasyHandle = std::unique_ptr<CURL, EasyHandleDeleter>;

// Options shared by every GET and download. False when one could not be set, in which case
// the transfer must not run (it might lack a protocol or verification restriction).
bool SetTransferOptions(CURL *curl, const std::string &url, long connect_timeout,
                        long total_timeout, const HttpLimits &limits)
{
    return curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_MAXREDIRS, limits.max_redirects) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, connect_timeout) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_TIMEOUT, total_timeout) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.stall_bytes_per_second) ==
               CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.stall_seconds) == CURLE_OK;
}

bool IsSuccessStatus(long status) { return status / 100 == 2; }

// Success is the move's own result: a file that someone else put at the target meanwhile is
// not our download.
bool MoveOver(const std::wstring &from, const std::wstring &to)
{
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    Sleep(100);
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

enum class Attempt { Answered, TransportFailed, Abandoned };

// One transfer of a GET. `status` is set for an answered request.
Attempt GetOnce(const std::string &url, std::string &output, long connect_timeout,
                const HttpLimits &limits, long *status)
{
    EasyHandle curl(curl_easy_init());
    if (!curl)
        return Attempt::Abandoned;
    StringSink sink = {&output, limits.max_body_bytes, false};
    if (!SetTransferOptions(curl.get(), url, connect_timeout, limits.get_total_seconds, limits) ||
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, StringWriteCallback) != CURLE_OK ||
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink) != CURLE_OK)
        return Attempt::Abandoned;
    CURLcode result = curl_easy_perform(curl.get());
    if (result == CURLE_OK) {
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, status);
        return Attempt::Answered;
    }
    output.clear();
    // An answer too large for memory would be just as large the next time.
    return sink.overflowed ? Attempt::Abandoned : Attempt::TransportFailed;
}

} // namespace

bool HttpGlobalInit()
{
    InitOnceExecuteOnce(&g_curl_once, InitCurlOnce, nullptr, nullptr);
    return g_curl_ready;
}

HttpLimits GetHttpLimits()
{
    return g_limits.Get();
}

void SetHttpLimits(const HttpLimits &limits)
{
    g_limits.Set(limits);
}

size_t StringWriteCallback(char *data, size_t size, size_t count, void *user)
{
    StringSink *sink = static_cast<StringSink *>(user);
    if (count != 0 && size > static_cast<size_t>(-1) / count)
        return 0;
    size_t bytes = size * count;
    if (bytes > sink->limit || sink->text->size() > sink->limit - bytes) {
        sink->overflowed = true;
        return 0;
    }
    try {
        sink->text->append(data, bytes);
    } catch (const std::exception &) {
        sink->overflowed = true;
        return 0;
    }
    return bytes;
}

size_t DownloadWriteCallback(char *data, size_t size, size_t count, void *user)
{
    DownloadSink *sink = static_cast<DownloadSink *>(user);
    if (count != 0 && size > static_cast<size_t>(-1) / count)
        return 0;
    size_t bytes = size * count;
    if (bytes > sink->limit || sink->written > sink->limit - bytes)
        return 0;
    size_t stored = 0;
    while (stored < bytes) {
        DWORD chunk = bytes - stored > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes - stored);
        DWORD done = 0;
        if (!WriteFile(static_cast<HANDLE>(sink->file), data + stored, chunk, &done, nullptr) ||
            done == 0)
            break;
        stored += done;
    }
    sink->written += stored;
    return stored;
}

bool HttpGet(const std::string &url, std::string &output, int connect_timeout_seconds)
{
    output.clear();
    if (!HttpGlobalInit())
        return false;
    const HttpLimits limits = GetHttpLimits();
    for (int attempt = 1;; ++attempt) {
        long status = 0;
        switch (GetOnce(url, output, connect_timeout_seconds, limits, &status)) {
        case Attempt::Answered:
            return IsSuccessStatus(status);
        case Attempt::Abandoned:
            output.clear();
            return false;
        case Attempt::TransportFailed:
            break;
        }
        if (attempt == kGetAttempts)
            return false;
        Sleep(kRetryPauseMs);
    }
}

bool HttpGetWithRetry(const std::wstring &url, std::string &output)
{
    return HttpGet(WideToUtf8(url), output, 10);
}

bool HttpGetString(const wchar_t *url, std::string &output, int connect_timeout_seconds)
{
    return HttpGet(WideToUtf8(url), output, connect_timeout_seconds);
}

bool HttpGetText(const wchar_t *url, std::string &output, int connect_timeout_seconds)
{
    return HttpGet(WideToUtf8(url), output, connect_timeout_seconds);
}

bool HttpGetText(const std::wstring &url, std::string &output, int connect_timeout_seconds)
{
    return HttpGet(WideToUtf8(url), output, connect_timeout_seconds);
}

bool DownloadFile(const std::string &url, const std::wstring &target)
{
    if (target.empty() || PathExists(target))
        return false;
    const std::wstring temp = target + L".tmp";
    // Not inherited (no security attributes), so a program that another thread starts
    // meanwhile cannot keep the file open and block its move into place. Written straight
    // with WriteFile: the C runtime's stream adds a copy and a call per write that cost much
    // where each call is expensive (under Wine).
    OwnedHandle file(CreateFileW(temp.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                                 nullptr));
    if (!file.valid())
        return false;

    bool complete = false;
    if (HttpGlobalInit()) {
        const HttpLimits limits = GetHttpLimits();
        DownloadSink sink = {file.get(), 0, limits.max_download_bytes};
        EasyHandle curl(curl_easy_init());
        if (curl &&
            SetTransferOptions(curl.get(), url, kDownloadConnectTimeout,
                               limits.download_total_seconds, limits) &&
            curl_easy_setopt(curl.get(), CURLOPT_BUFFERSIZE, kDownloadBufferBytes) == CURLE_OK &&
            curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE,
                             static_cast<curl_off_t>(limits.max_download_bytes)) == CURLE_OK &&
            curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, DownloadWriteCallback) ==
                CURLE_OK &&
            curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink) == CURLE_OK &&
            curl_easy_perform(curl.get()) == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
            complete = IsSuccessStatus(status);
        }
    }
    // Every byte went to the system with WriteFile; a failed close still fails the download.
    bool written = file.Close();

    bool moved = complete && written && MoveOver(temp, target);
    DeleteFileW(temp.c_str());
    return moved;
}

bool DownloadUrlToFile(const std::wstring &url, const std::wstring &target)
{
    return DownloadFile(WideToUtf8(url), target);
}
