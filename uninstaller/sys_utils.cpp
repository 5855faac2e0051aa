#include "uninstaller/sys_utils.h"

#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <tlhelp32.h>

#include <cwchar>

#include "foundation/os_version.h"
#include "foundation/owned_handle.h"
#include "foundation/path_exists.h"
#include "foundation/strings.h"
#include "uninstaller/no_follow.h"

namespace {

using IsWow64ProcessFn = BOOL(WINAPI *)(HANDLE, PBOOL);

std::wstring TempFolder()
{
    wchar_t folder[MAX_PATH + 1] = {};
    DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    return length && length <= MAX_PATH ? std::wstring(folder, length) : std::wstring();
}

// Where a file in use on the volume of `path` is moved: the temporary folder when it is on the
// same drive, else the volume's root; with a trailing backslash. Empty when unknown.
std::wstring AsideFolderFor(const std::wstring &path)
{
    wchar_t volume[MAX_PATH] = {};
    if (!GetVolumePathNameW(path.c_str(), volume, MAX_PATH))
        return std::wstring();
    std::wstring root = volume;
    std::wstring temp = TempFolder();
    if (temp.size() >= 2 && root.size() >= 2 && _wcsnicmp(temp.c_str(), root.c_str(), 2) == 0)
        return temp;
    if (!root.empty() && root.back() != L'\\')
        root += L'\\';
    return root;
}

} // namespace

bool IsWow64()
{
    HMODULE kernel = GetModuleHandleW(L"kernel32");
    auto is_wow64 = kernel ? reinterpret_cast<IsWow64ProcessFn>(
                                 GetProcAddress(kernel, "IsWow64Process"))
                           : nullptr;
    BOOL wow64 = FALSE;
    return is_wow64 && is_wow64(GetCurrentProcess(), &wow64) && wow64;
}

std::wstring OsNameFor(unsigned long major, unsigned long build, bool wow64)
{
    std::wstring name = L"Windows ";
    if (major == 5)
        name += L"XP";
    else if (major == 6)
        name += L"7";
    else if (major == 10)
        name += build >= 22000 ? L"11" : L"10";
    else if (major == 12)
        name += L"12";
    else
        name += FormatWide(L"%d", static_cast<int>(major));
    name += wow64 ? L" x64" : L" x86";
    return name;
}

std::wstring GetOsName()
{
    unsigned long major = 0, minor = 0, build = 0;
    GetNtVersionNumbers(major, minor, build);
    return OsNameFor(major, build, IsWow64());
}

std::string UrlEncode(const std::string &bytes)
{
    return PercentEncode(bytes, SpaceEncoding::kPlus);
}

bool EnablePrivilege(const std::wstring &privilege, bool enable)
{
    HANDLE raw_token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw_token))
        return false;
    OwnedHandle token(raw_token);
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    if (!LookupPrivilegeValueW(nullptr, privilege.c_str(), &privileges.Privileges[0].Luid))
        return false;
    privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : SE_PRIVILEGE_REMOVED;
    return AdjustTokenPrivileges(token.get(), FALSE, &privileges, sizeof(privileges), nullptr,
                                 nullptr) != FALSE;
}

void KillProcessByName(const std::wstring &name)
{
    EnablePrivilege(L"SeDebugPrivilege", true);
    OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.valid())
        return;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        if (_wcsicmp(entry.szExeFile, name.c_str()) != 0)
            continue;
        OwnedHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID));
        if (process.valid())
            TerminateProcess(process.get(), 0);
    }
}

std::wstring NewGuidString()
{
    GUID guid = {};
    if (FAILED(CoCreateGuid(&guid)))
        return std::wstring();
    return FormatWide(L"%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X",
                      static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                      guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                      guid.Data4[6], guid.Data4[7]);
}

DeferOutcome DeleteFileOrDefer(const std::wstring &path)
{
    if (path.empty())
        return DeferOutcome::kGone;
    DeleteFileW(path.c_str());
    if (!PathExists(path))
        return DeferOutcome::kGone;
    // A read-only file goes once its attributes are reset.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (DeleteFileW(path.c_str()) || !PathExists(path))
        return DeferOutcome::kGone;
    std::wstring folder = AsideFolderFor(path);
    std::wstring guid = NewGuidString();
    if (!folder.empty() && !guid.empty()) {
        std::wstring target = folder + guid;
        if (MoveFileW(path.c_str(), target.c_str())) {
            SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_HIDDEN);
            MoveFileExW(target.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
            return DeferOutcome::kMovedAside;
        }
    }
    // A file held open without delete sharing can be neither deleted nor renamed; the system
    // can still delete it at the next restart, before anything opens it again.
    if (MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT))
        return DeferOutcome::kQueuedInPlace;
    return DeferOutcome::kStays;
}

DeferOutcome DeleteOpenFileOrDefer(const HeldEntry &file)
{
    if (DeleteThroughHandle(file))
        return DeferOutcome::kGone;
    // A read-only file goes once its attributes are reset.
    if (file.deletable && ResetAttributesThroughHandle(file) && DeleteThroughHandle(file))
        return DeferOutcome::kGone;
    const std::wstring path = FinalPathOf(file.handle.get(), VOLUME_NAME_DOS);
    if (path.empty())
        return DeferOutcome::kStays;
    std::wstring folder = AsideFolderFor(path);
    std::wstring guid = NewGuidString();
    if (!folder.empty() && !guid.empty()) {
        std::wstring target = folder + guid;
        if (RenameThroughHandle(file, target)) {
            SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_HIDDEN);
            MoveFileExW(target.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
            return DeferOutcome::kMovedAside;
        }
    }
    if (MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT))
        return DeferOutcome::kQueuedInPlace;
    return DeferOutcome::kStays;
}

bool CreateDirectoryTree(const std::wstring &path)
{
    for (size_t i = 3; i < path.size(); ++i) {
        if (path[i] != L'\\')
            continue;
        std::wstring level = path.substr(0, i);
        if (!PathExists(level))
            CreateDirectoryW(level.c_str(), nullptr);
    }
    CreateDirectoryW(path.c_str(), nullptr);
    return PathExists(path);
}

std::wstring PickerStartFolder(const std::wstring &initial)
{
    if (initial.empty() || initial.size() >= MAX_PATH)
        return std::wstring();
    DWORD attributes = GetFileAttributesW(initial.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::wstring();
    return initial;
}

int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM, LPARAM data)
{
    if (message == BFFM_INITIALIZED && data)
        SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

std::wstring BrowseForFolder(const std::wstring &initial, const std::wstring &title, HWND owner)
{
    wchar_t display_name[MAX_PATH] = {};
    wchar_t selection[MAX_PATH] = {};
    std::wstring start = PickerStartFolder(initial);
    start.copy(display_name, MAX_PATH - 1);
    start.copy(selection, MAX_PATH - 1);

    BROWSEINFOW info = {};
    info.hwndOwner = owner;
    info.pszDisplayName = display_name;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    if (!start.empty()) {
        info.lpfn = BrowseCallback;
        info.lParam = reinterpret_cast<LPARAM>(selection);
    }
    PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&info);
    if (!item)
        return std::wstring();
    wchar_t chosen[MAX_PATH] = {};
    std::wstring result;
    if (SHGetPathFromIDListW(item, chosen))
        result = chosen;
    CoTaskMemFree(item);
    return result;
}
