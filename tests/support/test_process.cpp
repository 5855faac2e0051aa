#include "tests/support/test_process.h"

#include <windows.h>

#include <cwchar>

namespace testing_support {

std::wstring TestBinDir()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring full(path, n);
    return full.substr(0, full.find_last_of(L'\\') + 1);
}

std::wstring DistDir()
{
    // build\<tree>\tests\bin\ -> build\<tree>\tests\images\, where the build copies the images.
    std::wstring dir = TestBinDir();
    dir = dir.substr(0, dir.find_last_of(L'\\', dir.size() - 2) + 1);
    return dir + L"images\\";
}

static std::wstring MergedEnvironment(const std::vector<std::wstring> &extra)
{
    std::wstring block;
    wchar_t *env = GetEnvironmentStringsW();
    for (const wchar_t *p = env; *p; p += wcslen(p) + 1) {
        std::wstring entry(p);
        bool overridden = false;
        for (const auto &e : extra) {
            size_t eq = e.find(L'=');
            if (eq != std::wstring::npos && _wcsnicmp(entry.c_str(), e.c_str(), eq + 1) == 0)
                overridden = true;
        }
        if (!overridden)
            block += entry + L'\0';
    }
    FreeEnvironmentStringsW(env);
    for (const auto &e : extra)
        block += e + L'\0';
    block += L'\0';
    return block;
}

ProcessResult RunProcess(const std::wstring &command_line, const std::wstring &folder,
                         const std::vector<std::wstring> &extra_env, unsigned long timeout_ms)
{
    ProcessResult result;
    std::wstring command = command_line;
    std::wstring environment = MergedEnvironment(extra_env);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        &environment[0], folder.empty() ? nullptr : folder.c_str(), &si, &pi)) {
        result.start_error = GetLastError();
        return result;
    }
    result.started = true;
    if (WaitForSingleObject(pi.hProcess, timeout_ms) == WAIT_TIMEOUT) {
        result.timed_out = true;
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, 5000);
    }
    GetExitCodeProcess(pi.hProcess, &result.exit_code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return result;
}

} // namespace testing_support
