// Hashes one file through the stager's digest path and prints the digest and the seconds it
// took, for bench-setup-digest.sh.
#include "updater/setup_digest.h"

#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: SetupDigestBench FILE\n");
        return 2;
    }
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    std::string digest = GetFileMd5(argv[1]);
    QueryPerformanceCounter(&end);
    if (digest.empty()) {
        fprintf(stderr, "cannot read the file\n");
        return 1;
    }
    printf("%s %.3f\n", digest.c_str(),
           double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart));
    return 0;
}
