// Stand-in for the packaging tool "aapt.exe". It answers only "d badging <apk>": the APK
// must be a file that begins like a zip archive, and the report is the fixture
// "badging\<apk name without .apk>.txt" beside the program, written to standard output as it
// is. A fixture that begins with "#hang" makes it never end, "#flood" makes it write without
// end, "#fail" makes it end with code 1 after writing the rest. Every command line is appended
// to "aapt.exe.log" beside the program. When VELMORA_PROBE_HANDLE holds a handle value, the log
// also says whether this process holds that handle ("probe=held" or "probe=absent"): a test
// names an inheritable handle of its own there to see that the tool did not inherit it.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/stand_in_log.h"

namespace {

std::wstring OwnFolder()
{
    return stand_in::FolderOf();
}

void AppendLine(const std::wstring &path, const std::wstring &line)
{
    stand_in::AppendToFile(path, stand_in::Utf8(line) + "\n");
}

bool ReadAll(const std::wstring &path, std::string &bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    char chunk[65536];
    DWORD got = 0;
    bytes.clear();
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
        bytes.append(chunk, got);
    CloseHandle(file);
    return true;
}

int Fail(const char *message)
{
    fprintf(stderr, "ERROR: %s\n", message);
    return 1;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    AppendLine(OwnFolder() + L"aapt.exe.log", GetCommandLineW());
    wchar_t probe[32] = {};
    if (GetEnvironmentVariableW(L"VELMORA_PROBE_HANDLE", probe, 32) > 0) {
        HANDLE handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(_wcstoui64(probe, nullptr, 10)));
        DWORD flags = 0;
        const bool held = GetHandleInformation(handle, &flags) && WaitForSingleObject(handle, 0) != WAIT_FAILED;
        AppendLine(OwnFolder() + L"aapt.exe.log", held ? L"probe=held" : L"probe=absent");
    }
    if (argc != 4 || wcscmp(argv[1], L"d") != 0 || wcscmp(argv[2], L"badging") != 0) {
        fprintf(stderr, "usage: aapt d badging file.apk\n");
        return 2;
    }
    const std::wstring apk = argv[3];
    std::string bytes;
    if (!ReadAll(apk, bytes) || bytes.compare(0, 4, "PK\x03\x04", 4) != 0)
        return Fail("dump failed because no AndroidManifest.xml found");

    std::wstring name = apk.substr(apk.find_last_of(L"\\/") + 1);
    if (name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".apk") == 0)
        name.resize(name.size() - 4);
    std::string report;
    if (!ReadAll(OwnFolder() + L"badging\\" + name + L".txt", report))
        return Fail("dump failed because the resource table is missing");
    if (report.compare(0, 5, "#hang") == 0) {
        Sleep(INFINITE);
    } else if (report.compare(0, 6, "#flood") == 0) {
        const std::string line(1000, 'x');
        for (;;)
            fwrite(line.data(), 1, line.size(), stdout);
    }
    const bool fail = report.compare(0, 5, "#fail") == 0;
    if (fail)
        report.erase(0, report.find('\n') + 1);
    fwrite(report.data(), 1, report.size(), stdout);
    fflush(stdout);
    return fail ? 1 : 0;
}
