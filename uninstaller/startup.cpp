// Winsock's header must come before windows.h, which the own header brings.
#include <winsock2.h>

#include "uninstaller/startup.h"

#include <windows.h>

#include <commctrl.h>
#include <gdiplus.h>
#include <ole2.h>
#include <sddl.h>
#include <winternl.h>
#include <shlwapi.h>

#include <cstdlib>
#include <cwchar>
#include <vector>

#include "foundation/http.h"
#include "foundation/process.h"
#include "foundation/report.h"
#include "foundation/strings.h"
#include "foundation/thread_task.h"
#include "ui/resource_pack.h"
#include "ui/ui_builder.h"
#include "uninstaller/no_follow.h"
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

const NTSTATUS kNameCollision = static_cast<NTSTATUS>(0xC0000035);
const NTSTATUS kAccessDenied = static_cast<NTSTATUS>(0xC0000022);
// The copy's folder is held with list access (a hold without it would not keep others out)
// and without delete sharing.
const ACCESS_MASK kFolderHoldAccess = FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_TRAVERSE |
                                      FILE_READ_ATTRIBUTES | READ_CONTROL | WRITE_DAC | SYNCHRONIZE;
const ULONG kNoDeleteSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
const ULONG kFolderOptions = FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT |
                             FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT;
const ULONG kFileOptions = FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT |
                           FILE_SYNCHRONOUS_IO_NONALERT;
const DWORD kCopyBufferBytes = 64 * 1024;

using SetDefaultDllDirectoriesFn = BOOL(WINAPI *)(DWORD);

bool SameText(const std::wstring &a, const std::wstring &b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Creates "name" in the open folder `parent` with the security of `sddl`, and holds it.
OwnedHandle CreateHeldFolder(HANDLE parent, const std::wstring &name, const wchar_t *sddl,
                             NTSTATUS *status)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
        *status = kAccessDenied;
        return OwnedHandle();
    }
    long result = 0;
    OwnedHandle folder = OpenInFolder(parent, name, kFolderHoldAccess, kNoDeleteSharing, FILE_CREATE,
                                      kFolderOptions, &result, descriptor);
    *status = result;
    // Set once more through the handle: a file system that did not take the descriptor at
    // creation takes it here, or the folder is not used.
    if (folder.valid() && !SetKernelObjectSecurity(folder.get(), DACL_SECURITY_INFORMATION |
                                                                     PROTECTED_DACL_SECURITY_INFORMATION,
                                                   descriptor)) {
        std::wstring path = FinalPathOf(folder.get());
        folder.Close();
        if (!path.empty())
            RemoveDirectoryW(path.c_str());
        *status = kAccessDenied;
    }
    LocalFree(descriptor);
    return folder;
}

// Writes this program into a new file `name` of the held folder; the written copy is then held
// open so that nobody may write it until its process runs.
OwnedHandle WriteHeldCopy(HANDLE folder, const std::wstring &name, const std::wstring &program)
{
    OwnedHandle source(CreateFileW(program.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!source.valid())
        return OwnedHandle();
    long status = 0;
    OwnedHandle target = OpenInFolder(folder, name, GENERIC_WRITE | SYNCHRONIZE, FILE_SHARE_READ,
                                      FILE_CREATE, kFileOptions, &status);
    if (!target.valid())
        return OwnedHandle();
    std::vector<char> buffer(kCopyBufferBytes);
    bool copied = true;
    for (;;) {
        DWORD read = 0, written = 0;
        if (!ReadFile(source.get(), buffer.data(), kCopyBufferBytes, &read, nullptr)) {
            copied = false;
            break;
        }
        if (!read)
            break;
        if (!WriteFile(target.get(), buffer.data(), read, &written, nullptr) || written != read) {
            copied = false;
            break;
        }
    }
    target.Close();
    OwnedHandle written = OpenInFolder(folder, name, GENERIC_READ | SYNCHRONIZE, FILE_SHARE_READ,
                                       FILE_OPEN, kFileOptions, &status);
    if (!copied) {
        written.Close();
        return OwnedHandle();
    }
    return written;
}

// Starts the copy at `copy` with the install folder, its current folder its own (so that
// nothing holds the install folder).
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
    OwnedHandle thread(process.hThread);
    OwnedHandle started(process.hProcess);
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

HeldTempFolder MakeProtectedTempFolder()
{
    HeldTempFolder made;
    std::wstring temp = TempFolder();
    if (temp.empty())
        return made;
    OwnedHandle temp_folder(CreateFileW(temp.c_str(), FILE_TRAVERSE | FILE_ADD_SUBDIRECTORY | SYNCHRONIZE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!temp_folder.valid())
        return made;
    for (int attempt = 0; attempt < kFolderTries; ++attempt) {
        std::wstring guid = NewGuidString();
        if (guid.empty())
            return made;
        // Made and held in one step: a folder of that name made by someone else is never used,
        // and the one made here cannot be renamed or replaced while it is held.
        NTSTATUS status = 0;
        OwnedHandle folder = CreateHeldFolder(temp_folder.get(), L"vu" + guid, kProtectedFolderSddl, &status);
        if (!folder.valid() && status != kNameCollision)
            folder = CreateHeldFolder(temp_folder.get(), L"vu" + guid, kProtectedFolderSddlNoOwner, &status);
        if (folder.valid()) {
            made.path = FinalPathOf(folder.get());
            if (made.path.empty())
                return made;
            made.handle = std::move(folder);
            return made;
        }
        if (status != kNameCollision)
            return made;
    }
    return made;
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

    HeldTempFolder folder = MakeProtectedTempFolder();
    if (!folder.handle.valid())
        return false;
    std::wstring copy = MakeTempExeName(folder.path);
    std::wstring name = copy.substr(copy.find_last_of(L'\\') + 1);
    OwnedHandle held_copy = copy.empty() ? OwnedHandle() : WriteHeldCopy(folder.handle.get(), name, program);
    // The folder's path as the system finds it through the held handle, and the copy there: what
    // is started is that path, with no link left in it to redirect.
    const std::wstring folder_path = FinalPathOf(folder.handle.get());
    const std::wstring copy_path = folder_path + L"\\" + name;
    bool started = held_copy.valid() && !folder_path.empty() &&
                   SameText(FinalPathOf(held_copy.get()), copy_path) &&
                   StartCopy(copy_path, install_folder, folder_path);
    held_copy.Close();
    if (!started) {
        if (!folder_path.empty() && !name.empty())
            DeleteFileW(copy_path.c_str());
        folder.handle.Close();
        if (!folder_path.empty())
            RemoveDirectoryW(folder_path.c_str());
        return false;
    }
    // The copy has started: from now on its running file keeps the folder from being renamed or
    // replaced, and the hold ends. The copy cannot be deleted now; the system removes it and its
    // folder at the next restart.
    MoveFileExW(copy_path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    MoveFileExW(folder_path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    return true;
}

void LimitDllSearchToSystemFolder()
{
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto set_default_directories = kernel ? reinterpret_cast<SetDefaultDllDirectoriesFn>(
                                                GetProcAddress(kernel, "SetDefaultDllDirectories"))
                                          : nullptr;
    if (set_default_directories && set_default_directories(LOAD_LIBRARY_SEARCH_SYSTEM32))
        return;
    // Windows Vista, and Windows 7 without update KB2533623, cannot limit the search: there the
    // current folder is taken out of it. The program's own folder, which the search still tries
    // first, is the copy's fresh folder: only administrators may write in it, and it cannot be
    // renamed or replaced while the program's file in it runs.
    SetDllDirectoryW(L"");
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
