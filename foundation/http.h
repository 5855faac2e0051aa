#pragma once
// HTTP GETs and file downloads through libcurl's easy interface.
//
// Every transfer follows redirects over http and https only, verifies the server's certificate
// and host name, and is bounded: a connect time-out (the caller's), a stall limit and a limit on
// its total time. A GET is tried up to three times while the transfer itself fails; an HTTP
// error status is an answer and is not retried. A download goes into "<target>.tmp" and is
// moved over the target only after a complete 2xx answer.
#include <cstddef>
#include <string>

// Initialises libcurl for all features. Any thread may call it any number of times; the first
// call does the work and the others wait for it. Returns whether libcurl is usable.
bool HttpGlobalInit();

// Bounds of every transfer besides the connect time-out.
struct HttpLimits {
    long stall_bytes_per_second = 1;      // a transfer slower than this...
    long stall_seconds = 60;              // ...for this many seconds is ended
    long get_total_seconds = 300;         // one attempt of a GET, connect included
    long download_total_seconds = 6 * 3600;   // one download: room for a large setup on a slow link
    size_t max_body_bytes = 16u << 20;    // answer body kept in memory by a GET
    // Largest file a download may write: room for a browser setup, while a wrong or hostile
    // link cannot fill the disk before the caller gets to check what arrived.
    unsigned long long max_download_bytes = 2ull << 30;
    long max_redirects = 20;
};
HttpLimits GetHttpLimits();
void SetHttpLimits(const HttpLimits &limits);

// GET of a UTF-8 URL. `output` receives the answer body (emptied first, and again after a
// failed transfer). True for a 2xx answer.
bool HttpGet(const std::string &url, std::string &output, int connect_timeout_seconds);
// Wide-URL front ends of `HttpGet`; the first uses a connect time-out of 10 seconds.
bool HttpGetWithRetry(const std::wstring &url, std::string &output);
bool HttpGetString(const wchar_t *url, std::string &output, int connect_timeout_seconds);
bool HttpGetText(const wchar_t *url, std::string &output, int connect_timeout_seconds);
bool HttpGetText(const std::wstring &url, std::string &output, int connect_timeout_seconds);

// Downloads a UTF-8 URL to `target`. Refused (false, no request) when the target exists.
// True only when the target exists afterwards and holds a complete 2xx answer.
bool DownloadFile(const std::string &url, const std::wstring &target);
bool DownloadUrlToFile(const std::wstring &url, const std::wstring &target);

// Write call-backs of the transfers (libcurl's CURLOPT_WRITEFUNCTION signature).
// `StringWriteCallback` appends to `StringSink::text` and refuses data past `limit`;
// `DownloadWriteCallback` writes to `DownloadSink::file` and refuses data past `limit`.
// A short count ends the transfer with a write error.
struct StringSink {
    std::string *text;
    size_t limit;
    bool overflowed;
};
struct DownloadSink {
    void *file;                  // a file HANDLE open for writing
    unsigned long long written;
    unsigned long long limit;
};
size_t StringWriteCallback(char *data, size_t size, size_t count, void *sink);
size_t DownloadWriteCallback(char *data, size_t size, size_t count, void *sink);
