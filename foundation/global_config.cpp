/*
 * Works out the program, data and game-download folders once and keeps them in the CGlobalConfig
 * singleton, whose CIniFile reads and writes cfg.ini in the data folder. InitPaths takes the game
 * folder from a "Games" subfolder of the data folder, or else from the path stored in cfg.ini.
 * Failing both, it creates and stores a folder on the drive that ChooseDownloadDrive picks.
 */
#include "foundation/global_config.h"
#include "foundation/owned_handle.h"
#include "foundation/path_exists.h"
#include "foundation/process.h"

#include <shlobj.h>

#include <cwchar>
#include <new>

namespace {

const wchar_t kCfgSection[] = L"velmora";
const wchar_t kGamePathKey[] = L"gamepath";

std::wstring WithTrailingBackslash(std::wstring path)
{
    // Trailing backslashes collapse to exactly one, so "D:" and "D:\" both give "D:\".
    while (!path.empty() && path.back() == L'\\')
        path.pop_back();
    return path + L'\\';
}

} // namespace

CIniFile::CIniFile() : path_(nullptr) {}

CIniFile::~CIniFile()
{
    delete[] path_;
    path_ = nullptr;
}

void CIniFile::SetPath(const std::wstring &path)
{
    // When the allocation fails, the previous path stays in place.
    wchar_t *copy = new (std::nothrow) wchar_t[path.size() + 1];
    if (!copy)
        return;
    wmemcpy(copy, path.c_str(), path.size() + 1);
    delete[] path_;
    path_ = copy;
}

std::wstring CIniFile::ReadString(const wchar_t *section, const wchar_t *key,
                                  const wchar_t *default_value) const
{
    if (!path_)
        return default_value ? default_value : L"";
    wchar_t value[MAX_PATH] = {};
    // Values longer than MAX_PATH - 1 characters come back cut to fit the buffer.
    GetPrivateProfileStringW(section, key, default_value, value, MAX_PATH, path_);
    return value;
}

int CIniFile::ReadInt(const wchar_t *section, const wchar_t *key, int default_value) const
{
    if (!path_)
        return default_value;
    return static_cast<int>(GetPrivateProfileIntW(section, key, default_value, path_));
}

bool CIniFile::WriteString(const wchar_t *section, const wchar_t *key, const wchar_t *value) const
{
    return path_ && WritePrivateProfileStringW(section, key, value, path_);
}

bool CIniFile::WriteInt(const wchar_t *section, const wchar_t *key, int value) const
{
    wchar_t text[16];
    swprintf(text, 16, L"%d", value);
    return WriteString(section, key, text);
}

std::vector<DriveInfo> ListDrives()
{
    std::vector<DriveInfo> drives;
    DWORD needed = GetLogicalDriveStringsW(0, nullptr);
    if (needed == 0)
        return drives;
    // The first call returned the length needed. A second result at least the buffer size means
    // the list grew between the calls, and then nothing is listed.
    std::wstring roots(needed + 1, L'\0');
    DWORD length = GetLogicalDriveStringsW(static_cast<DWORD>(roots.size()), &roots[0]);
    if (length == 0 || length >= roots.size())
        return drives;
    // The roots come as NUL-terminated strings one after another, ended by an empty one.
    for (const wchar_t *root = roots.c_str(); *root; root += wcslen(root) + 1) {
        DriveInfo drive;
        drive.root = root;
        drive.type = GetDriveTypeW(root);
        ULARGE_INTEGER available = {};
        // Free space is asked only of fixed drives; the others keep free_known false and can never
        // win on free space.
        if (drive.type == DRIVE_FIXED &&
            GetDiskFreeSpaceExW(root, &available, nullptr, nullptr)) {
            drive.free_known = true;
            drive.free_bytes = available.QuadPart;
        }
        drives.push_back(drive);
    }
    return drives;
}

std::wstring ChooseDownloadDrive(const std::vector<DriveInfo> &drives)
{
    if (drives.empty())
        return L"C:\\";
    std::wstring candidate = drives.front().root;
    ULONGLONG best = 0;
    for (const DriveInfo &drive : drives) {
        // The strict comparison keeps the first of equals: with C: at 10 GB and D: at 50 GB, D:
        // wins.
        if (drive.type == DRIVE_FIXED && drive.free_known && drive.free_bytes > best) {
            candidate = drive.root;
            best = drive.free_bytes;
        }
    }
    return candidate;
}

CGlobalConfig &CGlobalConfig::Instance()
{
    // Never deleted, so the configuration is never destroyed before the process ends.
    static CGlobalConfig *instance = new CGlobalConfig();   // lives until the process ends
    return *instance;
}

void CGlobalConfig::InitPaths()
{
    InitPaths(GetModuleDir() + L"\\", GetLocalAppDataDir(), ListDrives);
}

void CGlobalConfig::InitPaths(const std::wstring &program_dir, const std::wstring &local_app_data,
                              const DriveLister &list_drives)
{
    program_dir_ = program_dir;
    data_dir_.clear();
    game_dir_.clear();
    // Without a local application-data folder there is no data folder: the folders stay
    // empty (the game centre then touches no file) rather than landing on a drive root.
    if (local_app_data.empty())
        return;

    std::wstring data_dir = local_app_data + L"\\Velmora";
    CreateDirectoryW(data_dir.c_str(), nullptr);   // an existing folder is fine
    // data_dir_ must be set before SetPath, because CfgIniPath is built from it.
    data_dir_ = data_dir + L"\\";
    ini_.SetPath(CfgIniPath());

    std::wstring games = data_dir_ + L"Games";
    // An existing Games folder inside the data folder takes precedence over any stored path.
    if (FolderExists(games)) {
        game_dir_ = games + L"\\";
        return;
    }

    game_dir_.clear();
    // A stored path counts only when cfg.ini exists and the folder it names still exists.
    if (PathExists(CfgIniPath())) {
        std::wstring stored = ini_.ReadString(kCfgSection, kGamePathKey, L"");
        if (!stored.empty() && FolderExists(stored))
            game_dir_ = WithTrailingBackslash(stored);
    }
    if (game_dir_.empty())
        ChooseGameDir(list_drives);
}

void CGlobalConfig::ChooseGameDir(const DriveLister &list_drives)
{
    std::vector<DriveInfo> drives;
    if (list_drives)
        drives = list_drives();
    // A chosen root "D:\" gives "D:\Velmaradownload", which is stored so that the next start finds
    // it.
    std::wstring folder = WithTrailingBackslash(ChooseDownloadDrive(drives)) + L"Velmaradownload";
    CreateDirectoryW(folder.c_str(), nullptr);
    ini_.WriteString(kCfgSection, kGamePathKey, folder.c_str());
    game_dir_ = folder + L"\\";
}

std::wstring GetDataDir()
{
    return CGlobalConfig::Instance().DataDir();
}

std::wstring GetGameDir()
{
    return CGlobalConfig::Instance().GameDir();
}

std::wstring GetModuleDir()
{
    std::wstring path = RunningExecutablePath();
    size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring GetLocalAppDataDir()
{
    wchar_t folder[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, folder, CSIDL_LOCAL_APPDATA, FALSE))
        return std::wstring();
    std::wstring path = folder;
    while (!path.empty() && path.back() == L'\\')
        path.pop_back();
    return path;
}

std::string ReadFileToString(const std::wstring &path)
{
    // With share mode 0, the open fails while any other handle has the file open.
    OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return std::string();

    std::string bytes;
    LARGE_INTEGER size = {};
    // A size that std::string cannot hold, or an allocation that throws, ends with an empty
    // result.
    bool ok = GetFileSizeEx(file.get(), &size) && size.QuadPart >= 0 &&
              static_cast<ULONGLONG>(size.QuadPart) < bytes.max_size();
    if (ok) {
        try {
            bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
        } catch (...) {
            ok = false;
        }
    }
    size_t done = 0;
    while (ok && done < bytes.size()) {
        DWORD chunk = bytes.size() - done > 0x100000 ? 0x100000 : DWORD(bytes.size() - done);
        DWORD got = 0;
        // A zero-byte read before the expected size, as from a file that shrank, counts as
        // failure.
        ok = ReadFile(file.get(), &bytes[done], chunk, &got, nullptr) && got > 0;
        done += got;
    }
    file.Close();
    if (!ok)
        return std::string();
    // Cuts at the first NUL, so the bytes "ab", NUL, "cd" give "ab".
    bytes.resize(strlen(bytes.c_str()));
    return bytes;
}
