/*
 * Starts programs through ShellExecuteExW and builds command-line text for them. RunProgram reads
 * the kernel version and picks the verb through RunProgramVerb before handing off to ShellStart.
 * QuoteArgument and QuotePath share one escaping routine, and RunningExecutablePath grows its
 * buffer until the module path fits.
 */
#include "foundation/process.h"

#include "foundation/os_version.h"
#include "foundation/owned_handle.h"

#include <windows.h>
#include <shellapi.h>

bool ShellStart(ShellVerb verb, const std::wstring &file, const std::wstring &parameters,
                const std::wstring &folder)
{
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    // NOASYNC: the start is complete when the call returns, also for callers without a message
    // loop (worker threads) and for one that ends its process right afterwards.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = verb == ShellVerb::RunAs ? L"runas" : L"open";
    info.lpFile = file.c_str();
    info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info))
        return false;
    // SEE_MASK_NOCLOSEPROCESS hands back a process handle, and wrapping it closes that handle on
    // return.
    OwnedHandle started(info.hProcess);   // not waited for
    return true;
}

ShellVerb RunProgramVerb(bool elevate, unsigned long windows_major_version)
{
    return elevate && windows_major_version > 5 ? ShellVerb::RunAs : ShellVerb::Open;
}

bool RunProgram(const std::wstring &file, const std::wstring &parameters,
                const std::wstring &folder, bool elevate)
{
    unsigned long major, minor, build;
    // The result is ignored: when the lookup fails, major stays 0, so RunProgramVerb yields Open
    // even when elevate is set.
    GetNtVersionNumbers(major, minor, build);
    return ShellStart(RunProgramVerb(elevate, major), file, parameters, folder);
}

bool ShellRunAs(const std::wstring &file, const std::wstring &parameters,
                const std::wstring &folder)
{
    return ShellStart(ShellVerb::RunAs, file, parameters, folder);
}

namespace {

std::wstring Quoted(const std::wstring &argument)
{
    std::wstring quoted = L"\"";
    for (size_t i = 0;; ++i) {
        size_t backslashes = 0;
        while (i < argument.size() && argument[i] == L'\\') {
            ++backslashes;
            ++i;
        }
        if (i == argument.size()) {
            // Backslashes before the closing quote are doubled so that it stays a quote.
            quoted.append(backslashes * 2, L'\\');
            break;
        }
        // A quote after n backslashes gets 2n+1 of them: the doubled ones read back as n, and the
        // last escapes the quote. For example, a\"b becomes "a\\\"b".
        if (argument[i] == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        quoted.push_back(argument[i]);
    }
    quoted.push_back(L'"');
    return quoted;
}

} // namespace

std::wstring QuoteArgument(const std::wstring &argument)
{
    // An empty argument is quoted too, so it still reads back as one argument ("").
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    return Quoted(argument);
}

std::wstring QuotePath(const std::wstring &path)
{
    return Quoted(path);
}

std::wstring RunningExecutablePath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // A truncated path returns exactly the buffer size, so a length below the size means the
        // whole path fit.
        DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0)
            return std::wstring();
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        // Sizes go 260, 520 and so on up to 33280. When a buffer of at least 32768 is still too
        // small, the path is given up as unreadable.
        if (path.size() >= 32768)
            return std::wstring();
        path.resize(path.size() * 2);
    }
}
