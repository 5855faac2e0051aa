/*
 * Builds a full installation for the uninstaller tests in a temporary root: it reads the file list
 * carried as JSON in the shipped UnInstall.exe, creates each listed folder and file, adds run-time
 * files that no list names, writes both ini files and the registry keys, makes shortcuts in five
 * places for each product name, and copies the uninstaller into the install folder and into a
 * separate runner folder. The const accessors then report what survived an uninstall. Cleanup, run
 * from the destructor, removes keys, links, sentinels and user data, and drops any restart-time
 * deletions queued under the root.
 */
#include "tests/uninstaller/install_fixture.h"

#include <shlobj.h>

#include <json/json.h>

#include <memory>

#include "foundation/strings.h"
#include "tests/support/test_process.h"
#include "uninstaller/shortcuts.h"

using namespace testing_support;

// Each name is used both as a shortcut file name and as a Start menu folder name; the fixed width
// of 32 must hold every name with its NUL.
const wchar_t kProductLinkNames[3][32] = {L"Velmora浏览器", L"Quillet摸拟器", L"Velmora云电脑"};

namespace {

const wchar_t kUninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora";
const wchar_t kUserKey[] = L"SOFTWARE\\Velmora";
const wchar_t kSessionManager[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
// Wine answers as Windows 7, whose taskbar pins only its shell can take off; the runner is made
// to see Windows 10, where the uninstaller deletes the pinned links itself.
const wchar_t kRunnerAppDefaults[] = L"Software\\Wine\\AppDefaults\\uvq3kz81ma.tmp";

std::wstring ShellFolder(int csidl)
{
    wchar_t folder[MAX_PATH] = {};
    // The result is ignored: on failure the zeroed buffer gives an empty string, and
    // CSIDL_FLAG_CREATE makes the folder when it is missing.
    SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, folder);
    return folder;
}

bool KeyExists(HKEY root, const wchar_t *path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

void SetString(HKEY root, const std::wstring &path, const wchar_t *name, const std::wstring &value)
{
    HKEY key = nullptr;
    // RegCreateKeyExW creates any missing keys along the path; if it fails, the value is simply
    // not set and nothing is reported.
    if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * 2));
        RegCloseKey(key);
    }
}

void SetDword(HKEY root, const std::wstring &path, const wchar_t *name, DWORD value)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), 4);
        RegCloseKey(key);
    }
}

std::vector<std::wstring> ReadMultiString(const wchar_t *name)
{
    std::vector<std::wstring> values;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return values;
    DWORD size = 0;
    DWORD type = 0;
    // The first query only reads the size in bytes; the buffer gets two extra zeroed units, so the
    // last string stays terminated even when the stored data lacks its NUL.
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size) {
        std::vector<wchar_t> data(size / 2 + 2, 0);
        RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(data.data()), &size);
        // Pairs of (source, target), each NUL-terminated, a list ending with an empty string.
        for (const wchar_t *p = data.data(); p < data.data() + size / 2;) {
            std::wstring item(p);
            values.push_back(item);
            p += item.size() + 1;
        }
    }
    RegCloseKey(key);
    return values;
}

} // namespace

ProgramInFolder::ProgramInFolder(const std::wstring &folder)
{
    static LONG started = 0;
    // The process id plus a per-process counter give each instance its own event name, so neither
    // two objects in one run nor two test processes share an event.
    const std::wstring ready_name = L"velmora-program-in-folder-" + std::to_wstring(GetCurrentProcessId()) +
                                    L"-" + std::to_wstring(InterlockedIncrement(&started));
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, ready_name.c_str());
    if (!ready)
        return;
    std::wstring command = L"\"" + TestBinDir() + L"browser_stand_in.exe\" --ready=" + ready_name;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    // The folder is given as the child's current folder, and no handles are inherited.
    if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                       &info)) {
        CloseHandle(info.hThread);
        process_ = info.hProcess;
    }
    // The probe asks for delete access, which would keep a program that is still starting from
    // taking its current folder: it waits until the program runs.
    const bool up = process_ && WaitForSingleObject(ready, 10000) == WAIT_OBJECT_0;
    CloseHandle(ready);
    if (!up)
        return;
    HANDLE probe = CreateFileW(folder.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // holds_ is true only when opening the folder for delete fails with a sharing violation; a
    // successful open, or any other error, counts as not held.
    holds_ = probe == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
    if (probe != INVALID_HANDLE_VALUE)
        CloseHandle(probe);
}

ProgramInFolder::~ProgramInFolder()
{
    if (!process_)
        return;
    TerminateProcess(process_, 0);
    WaitForSingleObject(process_, 5000);
    CloseHandle(process_);
}

std::vector<std::string> ReadImageManifest(const std::wstring &image)
{
    std::vector<std::string> entries;
    // Loaded as a data file, so only the image's resources are read and none of its code runs.
    HMODULE module = LoadLibraryExW(image.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        return entries;
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(131), L"PAK");
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const char *data = loaded ? static_cast<const char *>(LockResource(loaded)) : nullptr;
    if (data) {
        Json::Value root;
        Json::CharReaderBuilder builder;
        std::string errors;
        // The copy is bounded by the resource size, not by a NUL.
        std::string text(data, SizeofResource(module, found));
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        // A parse failure or a missing "file" member gives an empty list, which the fixture
        // constructor treats as failure.
        if (reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
            // Each element is taken as a string; the fixture joins it to the install folder as a
            // relative path with backslashes.
            for (const Json::Value &entry : root["file"])
                entries.push_back(entry.asString());
        }
    }
    FreeLibrary(module);
    return entries;
}

std::vector<std::wstring> PendingDeletions()
{
    std::vector<std::wstring> deletions;
    std::vector<std::wstring> items = ReadMultiString(L"PendingFileRenameOperations");
    for (size_t i = 0; i + 1 < items.size(); i += 2) {
        if (!items[i + 1].empty())
            continue;   // a rename, not a deletion
        std::wstring path = items[i];
        if (path.compare(0, 4, L"\\??\\") == 0)
            path = path.substr(4);
        deletions.push_back(path);
    }
    return deletions;
}

void ForgetPendingDeletions(const std::wstring &containing)
{
    std::vector<std::wstring> items = ReadMultiString(L"PendingFileRenameOperations");
    std::wstring kept;
    for (size_t i = 0; i + 1 < items.size(); i += 2) {
        // Any pair whose source contains the text anywhere is dropped, rename or deletion alike,
        // so passing a root path drops everything under it.
        if (items[i].find(containing) != std::wstring::npos)
            continue;
        kept += items[i] + L'\0' + items[i + 1] + L'\0';
    }
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    // With nothing left the value is deleted rather than written as an empty list.
    if (kept.empty()) {
        RegDeleteValueW(key, L"PendingFileRenameOperations");
    } else {
        // The extra NUL closes the multi-string list after the last item's own terminator; the
        // size is two bytes per unit.
        kept += L'\0';
        RegSetValueExW(key, L"PendingFileRenameOperations", 0, REG_MULTI_SZ,
                       reinterpret_cast<const BYTE *>(kept.data()), static_cast<DWORD>(kept.size() * 2));
    }
    RegCloseKey(key);
}

InstallFixture::InstallFixture(const std::string &service_url)
{
    install_dir_ = root_.path() + L"Velmora Browser";
    runner_dir_ = root_.path() + L"runner";
    user_data_ = ShellFolder(CSIDL_LOCAL_APPDATA) + L"\\velmora";
    manifest_ = ReadImageManifest(DistDir() + L"UnInstall.exe");
    // Without a manifest, or when either folder already exists, construction stops here with ok_
    // false; the destructor's Cleanup still runs.
    if (manifest_.empty() || !CreateDirectoryW(install_dir_.c_str(), nullptr) ||
        !CreateDirectoryW(runner_dir_.c_str(), nullptr))
        return;
    MakeFiles();
    WriteWholeFile(install_dir_ + L"\\undata.ini", "[setting]\r\nunion=chan42\r\nunion2=sub7\r\n");
    WriteWholeFile(install_dir_ + L"\\Ludora.ini", "[settings]\r\noperations_service=" + service_url + "\r\n");
    MakeRegistry();
    MakeLinks();
    SetString(HKEY_CURRENT_USER, kRunnerAppDefaults, L"Version", L"win10");
    // ok_ depends only on these two copies, since the earlier steps report no failure; the runner
    // copy takes the file name that kRunnerAppDefaults is keyed on.
    ok_ = CopyFileW((DistDir() + L"UnInstall.exe").c_str(), InstalledUninstaller().c_str(), FALSE) &&
          CopyFileW((DistDir() + L"UnInstall.exe").c_str(), (runner_dir_ + L"\\uvq3kz81ma.tmp").c_str(), FALSE);
}

InstallFixture::~InstallFixture()
{
    // The browser runs from the install folder, so it is ended before the members, the temporary
    // root among them, are destroyed after this body.
    if (browser_) {
        TerminateProcess(browser_, 0);
        WaitForSingleObject(browser_, 5000);
        CloseHandle(browser_);
    }
    Cleanup();
}

std::wstring InstallFixture::PathOf(const std::string &entry) const
{
    return install_dir_ + L"\\" + Utf8ToWide(entry);
}

// An entry is a folder when another entry starts with it plus a backslash: "MiniTP" is a folder
// when "MiniTP\download" is listed. An entry with nothing listed under it is made as a file.
bool InstallFixture::IsFolderEntry(const std::string &entry) const
{
    const std::string prefix = entry + "\\";
    for (const std::string &other : manifest_) {
        if (other.compare(0, prefix.size(), prefix) == 0)
            return true;
    }
    return false;
}

std::wstring InstallFixture::RunnerCommand() const
{
    return L"\"" + runner_dir_ + L"\\uvq3kz81ma.tmp\" --path=\"" + install_dir_ + L"\"";
}

void InstallFixture::MakeFiles()
{
    for (const std::string &entry : manifest_) {
        std::wstring path = PathOf(entry);
        if (IsFolderEntry(entry))
            CreateDirectoryW(path.c_str(), nullptr);
        else
            WriteWholeFile(path, "installed: " + entry);
    }
    // What the browser adds at run time: files no manifest lists.
    WriteWholeFile(PathOf("6.2.6.10\\resources\\cache.tmp"), "cache");
    // CreateDirectoryW makes only the last level, so this needs MiniTP\download to exist already
    // from the manifest.
    CreateDirectoryW(PathOf("MiniTP\\download\\logs").c_str(), nullptr);
    WriteWholeFile(PathOf("MiniTP\\download\\logs\\engine.log"), "log");
    // Beside the install folder and in the user's places: never touched.
    sentinels_ = {root_.path() + L"sibling.txt", root_.path() + L"Velmora Browser.txt",
                  ShellFolder(CSIDL_LOCAL_APPDATA) + L"\\velmora-other.txt"};
    for (const std::wstring &sentinel : sentinels_)
        WriteWholeFile(sentinel, "keep me");
    CreateDirectoryW(user_data_.c_str(), nullptr);
    WriteWholeFile(user_data_ + L"\\cfg.ini", "[x]\r\n");
}

void InstallFixture::MakeRegistry()
{
    // Each key gets a subkey under it, so only a recursive deletion makes UninstallKeyExists or
    // UserKeyExists false.
    SetString(HKEY_LOCAL_MACHINE, kUninstallKey, L"InstallDate", L"20240305");
    SetString(HKEY_LOCAL_MACHINE, std::wstring(kUninstallKey) + L"\\Nested\\Deeper", L"x", L"y");
    SetDword(HKEY_CURRENT_USER, kUserKey, L"unionid", 77);
    SetString(HKEY_CURRENT_USER, std::wstring(kUserKey) + L"\\Settings", L"a", L"b");
}

void InstallFixture::MakeLinks()
{
    std::wstring target = install_dir_ + L"\\velmora.exe";
    std::wstring quick_launch = GetQuickLaunchDir();
    std::wstring pinned = quick_launch + L"\\User Pinned\\TaskBar";
    // Three names in five folders give fifteen links; each name's Start menu link goes into its
    // own folder under the common programs menu.
    for (const wchar_t *name : kProductLinkNames) {
        std::wstring start_menu = ShellFolder(CSIDL_COMMON_PROGRAMS) + L"\\" + name;
        for (const std::wstring &folder : {ShellFolder(CSIDL_DESKTOPDIRECTORY),
                                           ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY), pinned,
                                           quick_launch, start_menu}) {
            CreateShortcut(target, folder, name, L"--from-link");
            links_.push_back(folder + L"\\" + name + L".lnk");
            // The Quick Launch and Start menu links are also recorded as the ones an uninstall
            // leaves.
            if (folder == quick_launch || folder == start_menu)
                left_links_.push_back(links_.back());
        }
    }
}

HANDLE InstallFixture::StartBrowser()
{
    std::wstring browser = install_dir_ + L"\\velmora.exe";
    if (!CopyFileW((TestBinDir() + L"browser_stand_in.exe").c_str(), browser.c_str(), FALSE))
        return nullptr;
    std::wstring command = L"\"" + browser + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info))
        return nullptr;
    CloseHandle(info.hThread);
    // The same handle goes to the caller and is kept here; the destructor ends the process and
    // closes it, so the caller must not close it.
    browser_ = info.hProcess;
    return browser_;
}

std::vector<std::wstring> InstallFixture::RemainingEntries() const
{
    std::vector<std::wstring> remaining;
    for (const std::string &entry : manifest_) {
        if (FileExists(PathOf(entry)))
            remaining.push_back(PathOf(entry));
    }
    return remaining;
}

std::vector<std::wstring> InstallFixture::RemainingLinks() const
{
    std::vector<std::wstring> remaining;
    for (const std::wstring &link : links_) {
        if (FileExists(link))
            remaining.push_back(link);
    }
    return remaining;
}

bool InstallFixture::UninstallKeyExists() const
{
    return KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey);
}

bool InstallFixture::UserKeyExists() const
{
    return KeyExists(HKEY_CURRENT_USER, kUserKey);
}

bool InstallFixture::UserDataExists() const
{
    return FileExists(user_data_);
}

bool InstallFixture::SentinelsIntact() const
{
    for (const std::wstring &sentinel : sentinels_) {
        std::string content;
        if (!ReadWholeFile(sentinel, &content) || content != "keep me")
            return false;
    }
    return true;
}

std::map<std::wstring, std::wstring> InstallFixture::Snapshot() const
{
    return FolderSnapshot(install_dir_);
}

void InstallFixture::Cleanup()
{
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kUninstallKey);
    // Each result is ignored, so Cleanup works whether or not the uninstaller already removed the
    // keys.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kUninstallKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, kUserKey);
    RegDeleteKeyW(HKEY_CURRENT_USER, kUserKey);
    // This key holds only the Version value and no subkeys, so a plain key deletion removes it.
    RegDeleteKeyW(HKEY_CURRENT_USER, kRunnerAppDefaults);
    for (const std::wstring &link : links_)
        DeleteFileW(link.c_str());
    // The per-name Start menu folders are removed only when empty, since RemoveDirectoryW fails
    // otherwise.
    for (const wchar_t *name : kProductLinkNames)
        RemoveDirectoryW((ShellFolder(CSIDL_COMMON_PROGRAMS) + L"\\" + name).c_str());
    for (const std::wstring &sentinel : sentinels_)
        DeleteFileW(sentinel.c_str());
    RemoveTree(user_data_);
    // Restart-time deletions queued for anything under the temporary root are dropped, so they
    // never act on a later restart.
    ForgetPendingDeletions(root_.path());
}
