// Stand-in for a browser setup program: the stager only stages it and never runs it. When it
// is run all the same, it leaves "<its own path>.ran" beside itself, which the tests look for.
// FAKE_FLAVOUR changes the bytes (and so the digest) of builds that share a version.
#include <windows.h>

#ifndef FAKE_FLAVOUR
#define FAKE_FLAVOUR "plain"
#endif

volatile const char kFlavour[] = "velmora fake setup " FAKE_FLAVOUR;

int main()
{
    wchar_t path[MAX_PATH + 8] = {};
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        lstrcatW(path, L".ran");
        HANDLE marker = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (marker != INVALID_HANDLE_VALUE)
            CloseHandle(marker);
    }
    return kFlavour[0] == 'v' ? 0 : 1;
}
