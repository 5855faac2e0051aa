#include "uninstaller/startup.h"

#include <winsock2.h>
#include <windows.h>

#include <commctrl.h>
#include <gdiplus.h>
#include <ole2.h>
#include <sddl.h>
#include <shlwapi.h>

#include <cstdlib>
#include <cwchar>

#include "foundation/http.h"
#include "foundation/process.h"
#include "foundation/report.h"
#include "foundation/strings.h"
#include "foundation/thread_task.h"
#include "ui/resource_pack.h"
#include "ui/ui_builder.h"
#include "uninstaller/sys_utils.h"

namespace {

const wchar_t kPathSwitch[] = L"--path=\"";
const size_t kPathSwitchLength = 8;
const wchar_t kNameAlphabet[] = L"qwertyuiopasdfghjklzxcvbnm123456789";
const int kNameTries = 5;
const int kFolderTries = 5;
const WORD kPackResourceId = 129;
// Administrators own the folder; only they and the system may change it or what it holds.
const wchar_t kProtectedFolderSddl[] = L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
const wchar_t kProtectedFolderSddlNoOwner[] = L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";

std::wstring TempFolder()
{
    wchar_t folder[MAX_PATH + 1] = {};
    DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    return length && length <= MAX_PATH ? std::wstring(folder, length) : std::wstring();
}

// ERROR_SUCCESS when the folder was made with that security descriptor.
DWORD CreateFolderWithSddl(const std::wstring &folder, const wchar_t *sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        return GetLastError();
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
    DWORD error = CreateDirectoryW(folder.c_str(), &attributes) ? ERROR_SUCCESS : GetLastError();
    // Set once more on the folder itself: a file system that did not take the descriptor at
    // creation takes it here, or the folder is not used.
    if (error == ERROR_SUCCESS &&
        !SetFileSecurityW(folder.c_str(), DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                          descriptor)) {
        error = GetLastError();
        RemoveDirectoryW(folder.c_str());
    }
    LocalFree(descriptor);
    return error;
}

// Starts the copy with the install folder; its current folder is the copy's own, so that
// nothing holds the install folder.
bool StartCopy(const std::wstring &copy, const std::wstring &install_folder,
               const std::wstring &current_folder)
{
    std::wstring command = L"\"" + copy + L"\" " + kPathSwitch + install_folder + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                        current_folder.c_str(), &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

} // namespace

std::wstring MakeTempExeName(const std::wstring &folder)
{
    std::wstring path;
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        srand(GetTickCount());
        wchar_t name[15] = {};
        for (int i = 0; i < 10; ++i)
            name[i] = kNameAlphabet[rand() % 35];
        wcscpy(name + 10, L".tmp");
        wchar_t joined[MAX_PATH] = {};
        if (folder.size() >= MAX_PATH)
            return std::wstring();
        wcscpy(joined, folder.c_str());
        PathAppendW(joined, name);
        path = joined;
        if (!PathFileExistsW(path.c_str()))
            break;
    }
    return path;
}

std::wstring MakeProtectedTempFolder()
{
    std::wstring temp = TempFolder();
    if (temp.empty())
        return std::wstring();
    for (int attempt = 0; attempt < kFolderTries; ++attempt) {
        std::wstring guid = NewGuidString();
        if (guid.empty())
            return std::wstring();
        std::wstring folder = temp + L"vu" + guid;
        // A folder of that name made by someone else is never used: creation must succeed.
        DWORD error = CreateFolderWithSddl(folder, kProtectedFolderSddl);
        if (error != ERROR_SUCCESS && error != ERROR_ALREADY_EXISTS)
            error = CreateFolderWithSddl(folder, kProtectedFolderSddlNoOwner);
        if (error == ERROR_SUCCESS)
            return folder;
    }
    return std::wstring();
}

bool RelaunchFromTemp()
{
    if (wcsstr(GetCommandLineW(), kPathSwitch))
        return false;
    std::wstring program = RunningExecutablePath();
    if (program.empty())
        return false;
    std::wstring install_folder = program;
    size_t slash = install_folder.find_last_of(L'\\');
    install_folder = slash == std::wstring::npos ? std::wstring() : install_folder.substr(0, slash);
    if (install_folder.size() == 2)
        install_folder += L'\\';   // a drive root keeps its backslash

    std::wstring folder = MakeProtectedTempFolder();
    if (folder.empty())
        return false;
    std::wstring copy = MakeTempExeName(folder);
    if (copy.empty() || !CopyFileW(program.c_str(), copy.c_str(), TRUE)) {
        RemoveDirectoryW(folder.c_str());
        return false;
    }
    // Nobody may write the copy until its process runs.
    HANDLE hold = CreateFileW(copy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    bool started = hold != INVALID_HANDLE_VALUE && StartCopy(copy, install_folder, folder);
    if (hold != INVALID_HANDLE_VALUE)
        CloseHandle(hold);
    if (!started) {
        DeleteFileW(copy.c_str());
        RemoveDirectoryW(folder.c_str());
        return false;
    }
    // The running copy cannot be deleted now; the system removes it at the next restart.
    MoveFileExW(copy.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    MoveFileExW(folder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    return true;
}

bool ParseInstallDirSwitch(const wchar_t *command_line, std::wstring *folder)
{
    if (!command_line)
        return false;
    const wchar_t *found = wcsstr(command_line, kPathSwitch);
    if (!found)
        return false;
    const wchar_t *value = found + kPathSwitchLength;
    // The closing quote is looked for from the value's third character, so that a drive root
    // ("C:\") is taken whole. Before a text that ends within the value's first two
    // characters that search would start past its end.
    if (wcsnlen(value, 2) < 2)
        return false;
    const wchar_t *quote = wcschr(value + 2, L'"');
    if (!quote)
        return false;
    folder->assign(value, quote - value);
    return true;
}

void ApplyInstallSettings(const std::wstring &install_folder)
{
    std::wstring path = install_folder;
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
    path += L"Ludora.ini";
    wchar_t value[2048] = {};
    GetPrivateProfileStringW(L"settings", L"operations_service", L"", value, 2048, path.c_str());
    if (value[0])
        SetOperationsServiceUrl(WideToUtf8(value));
    // The report is small; it must not keep its thread long after the uninstall.
    HttpLimits limits = GetHttpLimits();
    limits.get_total_seconds = 30;
    limits.stall_seconds = 15;
    SetHttpLimits(limits);
}

void InitUninstallerProcess()
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    InitCommonControls();
    CoInitialize(nullptr);
    OleInitialize(nullptr);
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    if (!TaskWindow())
        CreateTaskWindow(L"ThreadSyn#Wnd");
    WSADATA winsock = {};
    WSAStartup(MAKEWORD(2, 2), &winsock);
    // Never freed: windows and images live until the process ends.
    auto *pack = new UIResoureMgr();
    SetUIResLoader(pack);
    pack->LoadPackResource(nullptr, kPackResourceId);
    RegisterBuiltinControls();
}
