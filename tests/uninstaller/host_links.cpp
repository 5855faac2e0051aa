#include "tests/uninstaller/host_links.h"

#include <windows.h>

#include "tests/support/temp_dir.h"

namespace {

using UnixNameFn = char *(CDECL *)(const wchar_t *);

// The host's path of a Windows path, through Wine's own kernel32 export.
std::wstring UnixPathOf(const std::wstring &path)
{
    // The export is looked up at run time; without it, or when it returns null, the result is an
    // empty string, which every caller here treats as failure.
    auto unix_name = reinterpret_cast<UnixNameFn>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
    if (!unix_name)
        return std::wstring();
    char *name = unix_name(path.c_str());
    if (!name)
        return std::wstring();
    // A first call with a null buffer returns the length including the terminating NUL, and the
    // string is sized one less: a 5-byte name gives 6 and a 5-character string, while a length of
    // 1 or less leaves it empty.
    int length = MultiByteToWideChar(CP_UTF8, 0, name, -1, nullptr, 0);
    std::wstring wide(length > 0 ? length - 1 : 0, L'\0');
    if (length > 1)
        MultiByteToWideChar(CP_UTF8, 0, name, -1, &wide[0], length);
    // The returned buffer is freed on the process heap once it has been converted.
    HeapFree(GetProcessHeap(), 0, name);
    return wide;
}

// Runs a host program by its path; Wine starts a program that has no Windows drive through its
// "\\?\unix\" form, and hands back no process handle.
bool RunHostProgram(const wchar_t *program, std::wstring command)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // The command goes in as a writable buffer because CreateProcessW may change it; the handles
    // are closed at once since nothing waits on the process.
    if (!CreateProcessW(program, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return false;
    if (process.hThread)
        CloseHandle(process.hThread);
    if (process.hProcess)
        CloseHandle(process.hProcess);
    return true;
}

template <typename Done>
bool WaitFor(Done done)
{
    // Polls every 20 ms for at most 10000 ms; the condition is tested before the deadline, so one
    // that already holds returns true without sleeping.
    const ULONGLONG deadline = GetTickCount64() + 10000;
    while (!done()) {
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(20);
    }
    return true;
}

bool IsReparsePoint(const std::wstring &path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

} // namespace

bool MakeHostLink(const std::wstring &link, const std::wstring &target)
{
    std::wstring unix_link = UnixPathOf(link);
    std::wstring unix_target = UnixPathOf(target);
    if (unix_link.empty() || unix_target.empty() ||
        !RunHostProgram(L"\\\\?\\unix\\bin\\ln", L"ln -s \"" + unix_target + L"\" \"" + unix_link + L"\""))
        return false;
    // A link to a folder shows as a reparse point; Wine shows one to a file as that file.
    DWORD target_attributes = GetFileAttributesW(target.c_str());
    // A target whose attributes cannot be read counts as a file, so the wait then only needs the
    // link path to show at all.
    bool to_folder = target_attributes != INVALID_FILE_ATTRIBUTES && (target_attributes & FILE_ATTRIBUTE_DIRECTORY);
    return WaitFor([&] {
        return to_folder ? IsReparsePoint(link) : GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
    });
}

bool RemoveHostLink(const std::wstring &link)
{
    std::wstring unix_link = UnixPathOf(link);
    if (unix_link.empty() ||
        !RunHostProgram(L"\\\\?\\unix\\bin\\rm", L"rm -f \"" + unix_link + L"\""))
        return false;
    // Success means the link path no longer has attributes; what it led to is not looked at.
    return WaitFor([&] { return GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES; });
}

HostLinks::~HostLinks()
{
    // Any links still recorded are removed here, so a test that an ASSERT ends early still takes
    // its links away.
    RemoveAll();
}

void HostLinks::RemoveAll()
{
    // Failures are ignored and the list is cleared either way, so a second call does nothing.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it)
        RemoveHostLink(*it);
    made_.clear();
}

bool HostLinks::Make(const std::wstring &link, const std::wstring &target)
{
    if (!MakeHostLink(link, target))
        return false;
    // Only links that showed within the time limit are recorded, so a failed Make leaves RemoveAll
    // nothing to remove.
    made_.push_back(link);
    return true;
}

OutsideFolder::OutsideFolder(const std::wstring &path) : path(path), file(path + L".txt")
{
    using testing_support::WriteWholeFile;
    // The chain stops at the first failure, so ok is false when either folder already exists or
    // any write fails; file lies beside path, not inside it.
    ok = CreateDirectoryW(path.c_str(), nullptr) && CreateDirectoryW((path + L"\\inner").c_str(), nullptr) &&
         WriteWholeFile(path + L"\\kept.txt", "outside") &&
         WriteWholeFile(path + L"\\inner\\deep.txt", "outside") && WriteWholeFile(file, "outside");
}

bool OutsideFolder::Intact() const
{
    using testing_support::ReadWholeFile;
    std::string kept, deep, beside;
    return ReadWholeFile(path + L"\\kept.txt", &kept) && ReadWholeFile(path + L"\\inner\\deep.txt", &deep) &&
           ReadWholeFile(file, &beside) && kept == "outside" && deep == "outside" && beside == "outside";
}
