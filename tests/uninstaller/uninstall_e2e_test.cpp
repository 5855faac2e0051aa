// The uninstaller under Wine and Xvfb, as a user runs it: a fixture installation, the program
// started as its relaunch starts it (a copy outside the install folder with --path=), the
// pages clicked through with real mouse messages, the operations report on the loopback
// server, and the program's debugger output read by the test.
#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "foundation/strings.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http.h"
#include "tests/support/test_process.h"
#include "tests/uninstaller/debugged_run.h"
#include "tests/uninstaller/host_links.h"
#include "tests/uninstaller/install_fixture.h"
#include "tests/uninstaller/linked_shell_folders.h"

using namespace testing_support;

namespace {

const char kReportPath[] = "/api_admin/ProjectManage/addOperate";
// Client points of the main window's controls (xml\main.xml: 650 x 450).
const POINT kUninstallButton = {190, 363};
const POINT kCancelButton = {460, 363};
const POINT kCloseButton = {623, 29};
const POINT kFarewellButton = {331, 365};
const wchar_t kWindowReady[] = L"**** OnInitWnd ****\r\n";

class UninstallRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.Available());
        ASSERT_TRUE(server_.Reset());
        ASSERT_TRUE(server_.RouteBody(kReportPath, "{\"code\":200}"));
        fixture_.reset(new InstallFixture(server_.BaseUrl()));
        ASSERT_TRUE(fixture_->ok());
    }

    // Starts the uninstaller and waits for its window.
    HWND Open()
    {
        if (!run_->Start(fixture_->RunnerCommand(), fixture_->RunnerDir()))
            return nullptr;
        if (!run_->WaitForLine(kWindowReady, 30000))
            return nullptr;
        return WaitForProcessWindow(run_->ProcessId(), 10000);
    }

    void Click(HWND window, POINT at) { ClickClient(window, at.x, at.y); }

    // Opens the window, starts the uninstall and leaves through the farewell page once every
    // file is walked; the step that did not come, if any.
    ::testing::AssertionResult UninstallToTheEnd();

    // Clicks the farewell page's button until the program ends; false when it does not.
    bool SayGoodbye(HWND window, DWORD timeout_ms)
    {
        const ULONGLONG deadline = GetTickCount64() + timeout_ms;
        while (GetTickCount64() < deadline) {
            if (run_->Exited())
                return true;
            Click(window, kFarewellButton);
            run_->WaitForExit(500);
        }
        return run_->Exited();
    }

    int ReportsLogged()
    {
        int count = 0;
        for (const Json::Value &request : server_.Log()) {
            if (request["path"].asString() == kReportPath)
                ++count;
        }
        return count;
    }

    TestHttpServer server_;
    std::unique_ptr<InstallFixture> fixture_;
    std::unique_ptr<DebuggedRun> run_{new DebuggedRun()};
};

// The file paths the script printed, in order, and the position of each in the manifest.
std::vector<int> ProgressIndexes(const std::vector<std::wstring> &output, const InstallFixture &fixture)
{
    std::map<std::wstring, int> index;
    for (size_t i = 0; i < fixture.Manifest().size(); ++i)
        index[fixture.PathOf(fixture.Manifest()[i])] = static_cast<int>(i);
    std::vector<int> indexes;
    for (const std::wstring &line : output) {
        auto found = index.find(line);
        if (found != index.end())
            indexes.push_back(found->second);
    }
    return indexes;
}

::testing::AssertionResult UninstallRun::UninstallToTheEnd()
{
    HWND window = Open();
    if (!window)
        return ::testing::AssertionFailure() << "no window";
    Click(window, kUninstallButton);
    if (!run_->WaitForOutput(
            [&](const std::vector<std::wstring> &lines) {
                return ProgressIndexes(lines, *fixture_).size() >= 2 && lines.back().empty();
            },
            60000))
        return ::testing::AssertionFailure() << "the files were not all walked";
    if (!SayGoodbye(window, 30000))
        return ::testing::AssertionFailure() << "the program did not end from the farewell page";
    return ::testing::AssertionSuccess();
}

TEST_F(UninstallRun, UninstallRemovesTheInstallationAndEndsOnTheFarewellPage)
{
    HANDLE browser = fixture_->StartBrowser();
    ASSERT_NE(nullptr, browser);
    HWND window = Open();
    ASSERT_NE(nullptr, window) << "no window";
    EXPECT_EQ(0, ReportsLogged()) << "nothing is sent before the user confirms";

    Click(window, kUninstallButton);
    ASSERT_TRUE(run_->WaitForLine(L"", 60000));
    // The last progress is the empty name; the farewell page follows it.
    ASSERT_TRUE(run_->WaitForOutput(
        [&](const std::vector<std::wstring> &lines) {
            return ProgressIndexes(lines, *fixture_).size() >= 2 && !lines.empty() && lines.back().empty();
        },
        60000));
    ASSERT_TRUE(SayGoodbye(window, 30000)) << "the farewell page did not end the program";
    EXPECT_EQ(0u, run_->ExitCode());

    std::vector<std::wstring> output = run_->Output();
    EXPECT_EQ(L"OnUnInstall Quit", output.back());
    EXPECT_TRUE(fixture_->RemainingEntries().empty()) << WideToUtf8(fixture_->RemainingEntries().front());
    EXPECT_FALSE(FileExists(fixture_->InstallDir())) << "the install folder and what the browser added";
    EXPECT_FALSE(fixture_->UninstallKeyExists());
    EXPECT_FALSE(fixture_->UserKeyExists());
    EXPECT_EQ(fixture_->LeftLinks(), fixture_->RemainingLinks()) << "desktop links and pins go, no other";
    EXPECT_EQ(3u * 2, fixture_->LeftLinks().size());
    EXPECT_FALSE(fixture_->UserDataExists());
    EXPECT_TRUE(fixture_->SentinelsIntact());
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(browser, 5000)) << "the browser was not ended";

    // Every file in manifest order, twice, each walk in order; then the empty final name.
    std::vector<int> indexes = ProgressIndexes(output, *fixture_);
    size_t files = 0;
    for (const std::string &entry : fixture_->Manifest())
        files += fixture_->IsFolderEntry(entry) ? 0 : 1;
    auto turn = std::is_sorted_until(indexes.begin(), indexes.end());
    ASSERT_NE(turn, indexes.end()) << "one walk only";
    EXPECT_TRUE(std::is_sorted(turn, indexes.end())) << "the second walk is out of order";
    for (auto walk : {std::vector<int>(indexes.begin(), turn), std::vector<int>(turn, indexes.end())}) {
        size_t walk_files = 0;
        for (int i : walk)
            walk_files += fixture_->IsFolderEntry(fixture_->Manifest()[i]) ? 0 : 1;
        EXPECT_EQ(files, walk_files);
    }
    auto last_file = std::find(output.rbegin(), output.rend(), fixture_->PathOf(fixture_->Manifest()[indexes.back()]));
    ASSERT_NE(last_file, output.rend());
    EXPECT_EQ(L"", *(last_file - 1)) << "the final progress comes after the files";

    Json::Value reports = server_.Log();
    ASSERT_EQ(1, ReportsLogged());
    for (const Json::Value &request : reports) {
        if (request["path"].asString() != kReportPath)
            continue;
        std::string query = request["query"].asString();
        EXPECT_NE(std::string::npos, query.find("type=3")) << query;
        EXPECT_NE(std::string::npos, query.find("unionid=chan42&unionid2=sub7")) << query;
    }
}

TEST_F(UninstallRun, CancelAndTheCloseButtonLeaveEverythingInPlace)
{
    for (POINT button : {kCancelButton, kCloseButton}) {
        HANDLE browser = fixture_->StartBrowser();
        ASSERT_NE(nullptr, browser);
        auto before = fixture_->Snapshot();
        HWND window = Open();
        ASSERT_NE(nullptr, window);
        // Alt+F4 does not close a script window.
        SystemClose(window);
        EXPECT_FALSE(run_->WaitForExit(1500)) << "the system close command ended the program";
        Click(window, button);
        ASSERT_TRUE(run_->WaitForExit(20000));
        EXPECT_EQ(0u, run_->ExitCode());
        EXPECT_EQ(before, fixture_->Snapshot());
        EXPECT_TRUE(fixture_->UninstallKeyExists());
        EXPECT_TRUE(fixture_->UserKeyExists());
        EXPECT_TRUE(fixture_->RemainingLinks().empty() == false);
        EXPECT_EQ(fixture_->Links().size(), fixture_->RemainingLinks().size());
        EXPECT_TRUE(fixture_->UserDataExists());
        EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(browser, 0)) << "the browser was ended";
        EXPECT_EQ(0, ReportsLogged());
        run_.reset(new DebuggedRun());
        TerminateProcess(browser, 0);
        WaitForSingleObject(browser, 5000);
    }
}

TEST_F(UninstallRun, LockedFileIsQueuedForDeletionAtRestart)
{
    std::wstring locked = fixture_->PathOf("6.2.6.10\\locales\\de.pak");
    HANDLE held = CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    ASSERT_TRUE(UninstallToTheEnd());
    EXPECT_EQ(0u, run_->ExitCode());
    CloseHandle(held);

    std::vector<std::wstring> pending = PendingDeletions();
    EXPECT_NE(pending.end(), std::find(pending.begin(), pending.end(), locked))
        << "the locked file is not queued for deletion at restart";
    std::vector<std::wstring> remaining = fixture_->RemainingEntries();
    for (const std::wstring &path : remaining) {
        EXPECT_TRUE(locked.compare(0, path.size(), path) == 0)
            << "only the locked file and its folders stay: " << WideToUtf8(path);
    }
    EXPECT_TRUE(fixture_->SentinelsIntact());
}

TEST_F(UninstallRun, SilentReportServiceDoesNotHoldTheUninstall)
{
    Json::Value silent;
    silent["stall"] = 60;
    ASSERT_TRUE(server_.Route(kReportPath, silent));
    HWND window = Open();
    ASSERT_NE(nullptr, window);
    const ULONGLONG clicked = GetTickCount64();
    Click(window, kUninstallButton);
    // The close button is off while the files go.
    Sleep(500);
    Click(window, kCloseButton);
    EXPECT_FALSE(run_->WaitForExit(1500)) << "the close button worked on the progress page";
    ASSERT_TRUE(SayGoodbye(window, 40000));
    EXPECT_LT(GetTickCount64() - clicked, 30000u) << "the silent service held the uninstall";
    EXPECT_EQ(0u, run_->ExitCode());
    EXPECT_TRUE(fixture_->RemainingEntries().empty());
}

// The command line of another process of the same width, and its current folder.
bool ReadProcessStrings(HANDLE process, std::wstring *command_line, std::wstring *current_folder)
{
    using QueryFn = NTSTATUS(NTAPI *)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    auto query = reinterpret_cast<QueryFn>(
        GetProcAddress(GetModuleHandleW(L"ntdll"), "NtQueryInformationProcess"));
    PROCESS_BASIC_INFORMATION basic = {};
    if (!query || query(process, ProcessBasicInformation, &basic, sizeof(basic), nullptr) != 0)
        return false;
    PEB peb = {};
    RTL_USER_PROCESS_PARAMETERS parameters = {};
    if (!ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof(peb), nullptr) ||
        !ReadProcessMemory(process, peb.ProcessParameters, &parameters, sizeof(parameters), nullptr))
        return false;
    auto read = [&](const UNICODE_STRING &text, std::wstring *out) {
        out->assign(text.Length / 2, L'\0');
        return ReadProcessMemory(process, text.Buffer, &(*out)[0], text.Length, nullptr) != FALSE;
    };
    // The current folder follows the command line's place in the parameters: DosPath of
    // CurrentDirectory sits at a fixed offset of the documented-as-reserved fields.
    struct Curdir {
        UNICODE_STRING dos_path;
        HANDLE handle;
    };
    const BYTE *base = reinterpret_cast<const BYTE *>(&parameters);
    const Curdir *current = reinterpret_cast<const Curdir *>(base + (sizeof(void *) == 8 ? 0x38 : 0x24));
    return read(parameters.CommandLine, command_line) && read(current->dos_path, current_folder);
}

DWORD FindChildProcess(DWORD parent)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    DWORD child = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == parent)
            child = entry.th32ProcessID;
    }
    CloseHandle(snapshot);
    return child;
}

// Whether anyone besides administrators and the system may change the folder.
bool OnlyAdministratorsWrite(const std::wstring &folder, std::string *why)
{
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &acl, nullptr, &descriptor) != ERROR_SUCCESS || !acl) {
        *why = "no access list";
        return false;
    }
    LPWSTR sddl = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                         DACL_SECURITY_INFORMATION, &sddl, nullptr);
    *why = "access list " + WideToUtf8(sddl ? sddl : L"?");
    LocalFree(sddl);
    bool only = acl->AceCount > 0;
    for (DWORD i = 0; only && i < acl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE *ace = nullptr;
        if (!GetAce(acl, i, reinterpret_cast<void **>(&ace)) || ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        PSID sid = &ace->SidStart;
        const DWORD writes = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_ADD_FILE | WRITE_DAC |
                             WRITE_OWNER | DELETE | GENERIC_WRITE | GENERIC_ALL | FILE_DELETE_CHILD;
        if ((ace->Mask & writes) && !IsWellKnownSid(sid, WinBuiltinAdministratorsSid) &&
            !IsWellKnownSid(sid, WinLocalSystemSid)) {
            LPWSTR text = nullptr;
            ConvertSidToStringSidW(sid, &text);
            *why += ", write access for " + WideToUtf8(text ? text : L"?");
            LocalFree(text);
            only = false;
        }
    }
    LocalFree(descriptor);
    return only;
}

// Whether the folder's access list gives anything at all to everyone, users or any signed-in
// user. Wine keeps no access lists of its own (it shows the Unix mode bits as one), but a folder
// made with a list that leaves those out shows none of them there either.
bool OpenToEveryone(const std::wstring &folder, std::string *why)
{
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &acl, nullptr, &descriptor) != ERROR_SUCCESS) {
        *why = "no security information";
        return true;
    }
    bool open = !acl;   // no access list: everyone may do everything
    for (DWORD i = 0; acl && i < acl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE *ace = nullptr;
        if (!GetAce(acl, i, reinterpret_cast<void **>(&ace)) || ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        PSID sid = &ace->SidStart;
        if (IsWellKnownSid(sid, WinWorldSid) || IsWellKnownSid(sid, WinBuiltinUsersSid) ||
            IsWellKnownSid(sid, WinAuthenticatedUserSid)) {
            LPWSTR text = nullptr;
            ConvertSidToStringSidW(sid, &text);
            *why = "access for " + WideToUtf8(text ? text : L"?");
            LocalFree(text);
            open = true;
        }
    }
    LocalFree(descriptor);
    return open;
}

// Whether this file system keeps a folder's access list as set (Wine 8 keeps its own).
bool AccessListsAreKept()
{
    TempDir dir;
    std::wstring folder = dir / L"probe";
    CreateDirectoryW(folder.c_str(), nullptr);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;BA)", SDDL_REVISION_1, &descriptor, nullptr);
    SetFileSecurityW(folder.c_str(), DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, descriptor);
    LocalFree(descriptor);
    std::string why;
    return OnlyAdministratorsWrite(folder, &why);
}

// This process's environment with the given "NAME=value" entries put in.
std::wstring EnvironmentWith(const std::vector<std::wstring> &entries)
{
    std::wstring block;
    wchar_t *environment = GetEnvironmentStringsW();
    for (const wchar_t *p = environment; *p; p += wcslen(p) + 1) {
        std::wstring entry(p);
        bool replaced = false;
        for (const std::wstring &own : entries)
            replaced |= _wcsnicmp(entry.c_str(), own.c_str(), own.find(L'=') + 1) == 0;
        if (!replaced)
            block += entry + L'\0';
    }
    FreeEnvironmentStringsW(environment);
    for (const std::wstring &own : entries)
        block += own + L'\0';
    return block + L'\0';
}

// Starts the installed uninstaller as a user does, with the given environment entries, checks
// that the first process ends with 0, and opens the copy it started; null when there is none.
HANDLE RelaunchInstalled(const InstallFixture &fixture, const std::vector<std::wstring> &environment)
{
    std::wstring command = L"\"" + fixture.InstalledUninstaller() + L"\"";
    std::wstring block = EnvironmentWith(environment);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION first = {};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        &block[0], fixture.InstallDir().c_str(), &startup, &first)) {
        ADD_FAILURE() << "the uninstaller did not start";
        return nullptr;
    }
    DWORD copy_id = 0;
    for (int i = 0; i < 200 && !copy_id; ++i, Sleep(50))
        copy_id = FindChildProcess(first.dwProcessId);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(first.hProcess, 30000)) << "the first process did not end";
    DWORD first_code = 1;
    GetExitCodeProcess(first.hProcess, &first_code);
    EXPECT_EQ(0u, first_code);
    CloseHandle(first.hProcess);
    CloseHandle(first.hThread);
    if (!copy_id) {
        ADD_FAILURE() << "no copy was started";
        return nullptr;
    }
    return OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE | PROCESS_TERMINATE, FALSE,
                       copy_id);
}

std::wstring ImagePath(HANDLE process)
{
    wchar_t image[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    return QueryFullProcessImageNameW(process, 0, image, &length) ? std::wstring(image, length) : std::wstring();
}

// Cancels a started copy on its confirm page; its exit code once it has ended, or -1.
DWORD CancelCopy(HANDLE copy)
{
    HWND window = WaitForProcessWindow(GetProcessId(copy), 30000);
    EXPECT_NE(nullptr, window) << "the copy shows no window";
    if (!window)
        return static_cast<DWORD>(-1);
    Sleep(500);
    ClickClient(window, kCancelButton.x, kCancelButton.y);
    DWORD code = static_cast<DWORD>(-1);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(copy, 20000));
    GetExitCodeProcess(copy, &code);
    return code;
}

// Takes an ended copy and its folder away, and their deletions queued for the next restart.
void RemoveCopy(const std::wstring &copy_path)
{
    const std::wstring copy_folder = copy_path.substr(0, copy_path.find_last_of(L'\\'));
    ForgetPendingDeletions(copy_folder);
    DeleteFileW(copy_path.c_str());
    RemoveDirectoryW(copy_folder.c_str());
}

// Whether another process can rename the folder; it is put back when it could.
bool AnotherProcessRenames(const std::wstring &folder)
{
    const std::wstring moved = folder + L"-moved";
    RunProcess(L"cmd.exe /c move \"" + folder + L"\" \"" + moved + L"\"");
    if (!FileExists(moved))
        return false;
    MoveFileW(moved.c_str(), folder.c_str());
    return true;
}

TEST_F(UninstallRun, RelaunchRunsACopyFromAProtectedFolder)
{
    HANDLE copy = RelaunchInstalled(*fixture_, {});
    ASSERT_NE(nullptr, copy);
    std::wstring copy_path = ImagePath(copy);
    ASSERT_FALSE(copy_path.empty());
    std::wstring copy_folder = copy_path.substr(0, copy_path.find_last_of(L'\\'));
    std::wstring name = copy_path.substr(copy_folder.size() + 1);
    EXPECT_EQ(14u, name.size());
    EXPECT_EQ(L".tmp", name.substr(10));
    EXPECT_EQ(std::wstring::npos, name.substr(0, 10).find_first_not_of(L"qwertyuiopasdfghjklzxcvbnm123456789"));

    std::string why;
    if (AccessListsAreKept())
        EXPECT_TRUE(OnlyAdministratorsWrite(copy_folder, &why)) << why;
    else
        EXPECT_FALSE(OpenToEveryone(copy_folder, &why)) << why;
    std::wstring folder_name = copy_folder.substr(copy_folder.find_last_of(L'\\') + 1);
    EXPECT_EQ(38u, folder_name.size()) << "a fresh folder named by a new GUID: " << WideToUtf8(folder_name);
    EXPECT_EQ(L"vu", folder_name.substr(0, 2));
    std::wstring command_line, current_folder;
    ASSERT_TRUE(ReadProcessStrings(copy, &command_line, &current_folder));
    EXPECT_NE(std::wstring::npos, command_line.find(L"--path=\"" + fixture_->InstallDir() + L"\""))
        << WideToUtf8(command_line);
    EXPECT_EQ(std::wstring::npos, current_folder.find(fixture_->InstallDir()))
        << "the copy holds the install folder as its current folder: " << WideToUtf8(current_folder);
    std::vector<std::wstring> pending = PendingDeletions();
    EXPECT_NE(pending.end(), std::find(pending.begin(), pending.end(), copy_path)) << "copy not removed at restart";
    EXPECT_NE(pending.end(), std::find(pending.begin(), pending.end(), copy_folder)) << "folder not removed at restart";

    EXPECT_FALSE(AnotherProcessRenames(copy_folder)) << "the running copy's folder can be swapped";

    EXPECT_EQ(0u, CancelCopy(copy));
    CloseHandle(copy);
    EXPECT_TRUE(fixture_->RemainingEntries().size() == fixture_->Manifest().size());
    RemoveCopy(copy_path);
}

// The temporary folder reached through a link, which the user could point elsewhere at any
// moment: the copy is started from where its held folder really lies, not through the link.
TEST_F(UninstallRun, RelaunchStartsTheCopyWhereItsFolderReallyLies)
{
    TempDir temp_root;
    std::wstring real_temp = temp_root / L"real-temp";
    std::wstring linked_temp = temp_root / L"linked-temp";
    ASSERT_TRUE(CreateDirectoryW(real_temp.c_str(), nullptr));
    HostLinks links;
    ASSERT_TRUE(links.Make(linked_temp, real_temp));
    HANDLE copy = RelaunchInstalled(*fixture_, {L"TMP=" + linked_temp, L"TEMP=" + linked_temp});
    ASSERT_NE(nullptr, copy);
    std::wstring copy_path = ImagePath(copy);
    EXPECT_EQ(0, _wcsnicmp(copy_path.c_str(), (real_temp + L"\\vu").c_str(), real_temp.size() + 3))
        << "the copy runs from " << WideToUtf8(copy_path);
    EXPECT_TRUE(FileExists(copy_path));

    EXPECT_EQ(0u, CancelCopy(copy));
    CloseHandle(copy);
    RemoveCopy(copy_path);
}

// A library beside the program is not loaded by name: the program looks for libraries in the
// system folder only, from before it loads any. By its full path the same library loads.
TEST(UninstallStart, LibrariesBesideTheProgramAreNotLoadedByName)
{
    TempDir dir;
    std::wstring folder = dir / L"runner";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    std::wstring program = folder + L"\\p4n7c2w9xk.tmp";
    ASSERT_TRUE(CopyFileW((TestBinDir() + L"UninstallDllProbe.exe").c_str(), program.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((TestBinDir() + L"velmora_probe.dll").c_str(), (folder + L"\\velmora_probe.dll").c_str(), FALSE));
    DebuggedRun run;
    ASSERT_TRUE(run.Start(L"\"" + program + L"\" --path=\"" + (dir / L"App") + L"\"", folder));
    ASSERT_TRUE(run.WaitForExit(30000));
    std::vector<std::wstring> output = run.Output();
    auto said = [&](const wchar_t *line) { return std::find(output.begin(), output.end(), line) != output.end(); };
    std::string printed;
    for (const std::wstring &line : output)
        printed += WideToUtf8(line) + "\n";
    EXPECT_TRUE(said(L"by path: loaded")) << "the probe library cannot be loaded at all:\n" << printed;
    EXPECT_TRUE(said(L"by name: refused")) << "a library beside the program was loaded by name:\n" << printed;
}

// Links to outside folders in the install folder and the user's data folder, one of them in
// place of a listed folder whose listed files now lie behind it, and the user's pinned-link
// folder and desktop led elsewhere through folder links: the uninstall removes the rest and
// leaves everything the links lead to as it was.
TEST_F(UninstallRun, WhatLinksLeadToSurvivesTheUninstall)
{
    TempDir outside_root;
    OutsideFolder behind_install(outside_root / L"behind-install");
    OutsideFolder behind_data(outside_root / L"behind-data");
    ASSERT_TRUE(behind_install.ok && behind_data.ok);
    std::wstring resources = fixture_->PathOf("6.2.6.10\\resources");
    std::wstring moved_resources = outside_root / L"resources";
    ASSERT_TRUE(MoveFileW(resources.c_str(), moved_resources.c_str()));
    auto resources_before = FolderSnapshot(moved_resources);
    ASSERT_FALSE(resources_before.empty());
    HostLinks links;
    ASSERT_TRUE(links.Make(resources, moved_resources));
    ASSERT_TRUE(links.Make(fixture_->PathOf("MiniTP\\download\\linked"), behind_install.path));
    ASSERT_TRUE(links.Make(fixture_->PathOf("6.2.6.10\\linked.dll"), behind_install.file));
    ASSERT_TRUE(links.Make(fixture_->UserDataDir() + L"\\linked", behind_data.path));
    // The user's pinned-link folder and desktop led into the Windows folder, where files of the
    // product links' names lie.
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring targets = std::wstring(windows) + L"\\VelmoraLinkTargets";
    struct Remover {
        std::wstring path;
        ~Remover() { RemoveTree(path); }
    } targets_cleanup{targets};
    std::vector<std::wstring> victims;
    for (const wchar_t *folder : {L"\\TaskBar\\", L"\\Desktop\\"}) {
        ASSERT_TRUE(CreateDirectoryW(targets.c_str(), nullptr) ||
                    GetLastError() == ERROR_ALREADY_EXISTS);
        ASSERT_TRUE(CreateDirectoryW((targets + folder).c_str(), nullptr));
        for (const wchar_t *name : kProductLinkNames) {
            victims.push_back(targets + folder + name + L".lnk");
            ASSERT_TRUE(WriteWholeFile(victims.back(), "keep"));
        }
    }
    LinkedShellFolders linked(targets);
    ASSERT_TRUE(linked.ok());

    ASSERT_TRUE(UninstallToTheEnd());
    EXPECT_EQ(0u, run_->ExitCode());
    for (const std::wstring &victim : victims) {
        std::string content;
        EXPECT_TRUE(ReadWholeFile(victim, &content) && content == "keep") << WideToUtf8(victim);
    }

    EXPECT_TRUE(behind_install.Intact()) << "a link in the install folder was followed";
    EXPECT_TRUE(behind_data.Intact()) << "a link in the data folder was followed";
    EXPECT_EQ(resources_before, FolderSnapshot(moved_resources)) << "files listed behind a link were deleted";
    EXPECT_TRUE(fixture_->SentinelsIntact());
    // What stays is the links (Wine cannot remove them) and the folders that hold them.
    for (const std::wstring &path : fixture_->RemainingEntries()) {
        bool holds_a_link = path == fixture_->PathOf("6.2.6.10") || path == fixture_->PathOf("MiniTP") ||
                            path == fixture_->PathOf("MiniTP\\download") ||
                            path.compare(0, resources.size(), resources) == 0;
        EXPECT_TRUE(holds_a_link) << WideToUtf8(path);
    }
}

// Programs whose current folders are the install folder and one of its sub-folders, as a program
// started from there or a command prompt open there: every file goes, listed or not, the two
// folders stay, and nothing beside the installation is touched.
TEST_F(UninstallRun, FoldersInUseAreEmptiedAndStay)
{
    ProgramInFolder in_install(fixture_->InstallDir());
    ProgramInFolder in_versioned(fixture_->PathOf("6.2.6.10"));
    ASSERT_TRUE(in_install.holds_folder() && in_versioned.holds_folder());
    ASSERT_TRUE(UninstallToTheEnd());
    EXPECT_EQ(0u, run_->ExitCode());
    const std::map<std::wstring, std::wstring> only_the_folder_in_use = {{L"6.2.6.10", L"<folder>"}};
    EXPECT_EQ(only_the_folder_in_use, FolderSnapshot(fixture_->InstallDir()));
    EXPECT_TRUE(FileExists(fixture_->InstallDir()));
    EXPECT_TRUE(fixture_->SentinelsIntact());
}

// The installation moved to another folder with a folder link left at its old place, as users
// move programs to another disk: the uninstall removes it where it really lies and ends on the
// farewell page.
TEST_F(UninstallRun, AnInstallationMovedBehindALinkIsRemovedWhereItLies)
{
    TempDir moved_root;
    const std::wstring real = moved_root / L"Velmora Browser";
    ASSERT_TRUE(MoveFileW(fixture_->InstallDir().c_str(), real.c_str()));
    ASSERT_FALSE(FolderSnapshot(real).empty());
    HostLinks links;
    ASSERT_TRUE(links.Make(fixture_->InstallDir(), real));

    ASSERT_TRUE(UninstallToTheEnd());
    EXPECT_EQ(0u, run_->ExitCode());
    EXPECT_EQ((std::map<std::wstring, std::wstring>{}), FolderSnapshot(real)) << "files stay where they lie";
    EXPECT_FALSE(FileExists(real));
    EXPECT_TRUE(fixture_->SentinelsIntact());
}

// The install folder a link to a folder the guard refuses, the Program Files folder itself: the
// uninstall deletes nothing there, shows no farewell page, and the progress page's close button
// ends the program.
TEST_F(UninstallRun, AnInstallFolderThatReallyLiesInARefusedFolderIsLeftAlone)
{
    wchar_t program_files[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, program_files)));
    const std::wstring refused = program_files;
    // What the worker and the script would delete there through the link, taken away at the end.
    struct Planted {
        std::wstring root;
        ~Planted()
        {
            for (const wchar_t *file : {L"\\velmora.exe", L"\\MiniTP\\xldl.dll", L"\\6.2.6.10\\resources\\planted.pak"})
                DeleteFileW((root + file).c_str());
            for (const wchar_t *folder : {L"\\6.2.6.10\\resources", L"\\6.2.6.10", L"\\MiniTP"})
                RemoveDirectoryW((root + folder).c_str());
        }
    } planted{refused};
    for (const wchar_t *folder : {L"\\MiniTP", L"\\6.2.6.10", L"\\6.2.6.10\\resources"})
        ASSERT_TRUE(CreateDirectoryW((refused + folder).c_str(), nullptr));
    for (const wchar_t *file : {L"\\velmora.exe", L"\\MiniTP\\xldl.dll", L"\\6.2.6.10\\resources\\planted.pak"})
        ASSERT_TRUE(WriteWholeFile(refused + file, "keep"));
    const auto before = FolderSnapshot(refused);
    TempDir moved_root;
    ASSERT_TRUE(MoveFileW(fixture_->InstallDir().c_str(), (moved_root / L"install").c_str()));
    HostLinks links;
    ASSERT_TRUE(links.Make(fixture_->InstallDir(), refused));

    HWND window = Open();
    ASSERT_NE(nullptr, window);
    Click(window, kUninstallButton);
    EXPECT_TRUE(run_->WaitForOutput(
        [](const std::vector<std::wstring> &lines) {
            return std::any_of(lines.begin(), lines.end(), [](const std::wstring &line) {
                return line.compare(0, 28, L"install folder left in place") == 0;
            });
        },
        60000));
    Sleep(1000);
    Click(window, kFarewellButton);
    EXPECT_FALSE(run_->WaitForExit(1500)) << "the farewell page showed";
    const ULONGLONG deadline = GetTickCount64() + 20000;
    while (!run_->Exited() && GetTickCount64() < deadline) {
        Click(window, kCloseButton);
        run_->WaitForExit(500);
    }
    ASSERT_TRUE(run_->Exited()) << "the close button did not end the program";
    EXPECT_EQ(0u, run_->ExitCode());
    EXPECT_EQ(before, FolderSnapshot(refused)) << "something was deleted in the refused folder";
}

// The message box of a process, and the texts of its controls; null when none shows in time.
struct MessageBoxSearch {
    DWORD process_id;
    HWND box;
};

BOOL CALLBACK FindMessageBox(HWND window, LPARAM parameter)
{
    auto *search = reinterpret_cast<MessageBoxSearch *>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t class_name[16] = {};
    GetClassNameW(window, class_name, 16);
    if (owner == search->process_id && IsWindowVisible(window) && std::wstring(class_name) == L"#32770") {
        search->box = window;
        return FALSE;
    }
    return TRUE;
}

HWND WaitForMessageBox(DWORD process_id, DWORD timeout_ms)
{
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    for (;;) {
        MessageBoxSearch search = {process_id, nullptr};
        EnumWindows(FindMessageBox, reinterpret_cast<LPARAM>(&search));
        if (search.box || GetTickCount64() >= deadline)
            return search.box;
        Sleep(50);
    }
}

BOOL CALLBACK CollectText(HWND control, LPARAM parameter)
{
    wchar_t text[512] = {};
    GetWindowTextW(control, text, 512);
    *reinterpret_cast<std::wstring *>(parameter) += std::wstring(text) + L"\n";
    return TRUE;
}

// A click handler that fails says why in a message box; once it is dismissed the program ends
// with 0, and nothing of the installation was touched.
TEST_F(UninstallRun, FailingClickHandlerShowsItsErrorAndEnds)
{
    std::wstring program = fixture_->RunnerDir() + L"\\k2m9q4x7va.tmp";
    ASSERT_TRUE(CopyFileW((TestBinDir() + L"UninstallFailingClick.exe").c_str(), program.c_str(), FALSE));
    auto before = fixture_->Snapshot();
    ASSERT_TRUE(run_->Start(L"\"" + program + L"\" --path=\"" + fixture_->InstallDir() + L"\"",
                            fixture_->RunnerDir()));
    ASSERT_TRUE(run_->WaitForLine(kWindowReady, 30000));
    HWND window = WaitForProcessWindow(run_->ProcessId(), 10000);
    ASSERT_NE(nullptr, window);
    Click(window, kUninstallButton);
    HWND box = WaitForMessageBox(run_->ProcessId(), 20000);
    ASSERT_NE(nullptr, box) << "no message box";
    std::wstring texts;
    EnumChildWindows(box, CollectText, reinterpret_cast<LPARAM>(&texts));
    EXPECT_NE(std::wstring::npos, texts.find(L"uninstall.lua:14:")) << WideToUtf8(texts);
    EXPECT_NE(std::wstring::npos, texts.find(L"attempt to index")) << WideToUtf8(texts);
    EXPECT_FALSE(run_->WaitForExit(500)) << "ended before the message was read";
    HWND ok = GetDlgItem(box, IDOK);
    ASSERT_NE(nullptr, ok);
    RECT area = {};
    GetClientRect(ok, &area);
    ClickClient(ok, area.right / 2, area.bottom / 2);
    ASSERT_TRUE(run_->WaitForExit(20000));
    EXPECT_EQ(0u, run_->ExitCode());
    EXPECT_EQ(before, fixture_->Snapshot());
    EXPECT_TRUE(fixture_->UninstallKeyExists());
    EXPECT_EQ(0, ReportsLogged());
    DeleteFileW(program.c_str());
}

// A --path= switch without a usable value ends the program at once, quietly; a short quoted
// value is a folder like any other, and the script runs for it.
TEST_F(UninstallRun, UnusablePathSwitchEndsCleanly)
{
    struct Case {
        const wchar_t *tail;
        bool runs;
    } cases[] = {
        {L"--path=\"\"", false}, {L"--path=\"", false},      {L"--path=\"C:", false},
        {L"--path=\"a\"", false}, {L"--path=\"ab", false},    {L"--path=\"ab\"", true},
        {L"--path=\"C:\"\"", true},
    };
    for (const Case &c : cases) {
        DebuggedRun run;
        ASSERT_TRUE(run.Start(L"\"" + fixture_->RunnerDir() + L"\\uvq3kz81ma.tmp\" " + c.tail, fixture_->RunnerDir()));
        if (c.runs) {
            ASSERT_TRUE(run.WaitForLine(kWindowReady, 30000)) << "no window for " << WideToUtf8(c.tail);
            HWND window = WaitForProcessWindow(run.ProcessId(), 10000);
            ASSERT_NE(nullptr, window);
            ClickClient(window, kCancelButton.x, kCancelButton.y);
        }
        ASSERT_TRUE(run.WaitForExit(20000)) << WideToUtf8(c.tail);
        EXPECT_EQ(0u, run.ExitCode()) << WideToUtf8(c.tail);
        if (!c.runs) {
            EXPECT_TRUE(run.Output().empty()) << "the script ran for " << WideToUtf8(c.tail);
        }
    }
    EXPECT_EQ(fixture_->Manifest().size(), fixture_->RemainingEntries().size());
}


} // namespace
