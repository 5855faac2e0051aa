// Benchmark program (not a test): one DownloadFile of a URL into a new file, timed.
//   DownloadBench.exe URL TARGET      prints "<bytes> <seconds>" and exits 0 on success
#include "foundation/http.h"
#include "foundation/strings.h"

#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t **argv)
{
    if (argc != 3) {
        fwprintf(stderr, L"usage: DownloadBench.exe URL TARGET\n");
        return 2;
    }
    if (!HttpGlobalInit())
        return 1;
    const std::wstring target = argv[2];
    DeleteFileW(target.c_str());
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const bool downloaded = DownloadFile(WideToUtf8(argv[1]), target);
    QueryPerformanceCounter(&end);
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!downloaded || !GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &data)) {
        fwprintf(stderr, L"download failed\n");
        return 1;
    }
    ULARGE_INTEGER size = {{data.nFileSizeLow, data.nFileSizeHigh}};
    printf("%llu %.6f\n", static_cast<unsigned long long>(size.QuadPart),
           double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart));
    return 0;
}
