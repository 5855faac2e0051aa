#pragma once
// Process-wide configuration: the program folder, the per-user data folder and the game
// download folder, plus the path helpers shared by the programs.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// The library's INI file. `InitPaths` points it at "cfg.ini" in the data folder; until then
// its path is null and reads give the defaults.
class CIniFile {
public:
    CIniFile();
    virtual ~CIniFile();
    CIniFile(const CIniFile &) = delete;
    CIniFile &operator=(const CIniFile &) = delete;

    void SetPath(const std::wstring &path);
    const wchar_t *Path() const { return path_; }   // null when unset

    std::wstring ReadString(const wchar_t *section, const wchar_t *key,
                            const wchar_t *default_value) const;
    int ReadInt(const wchar_t *section, const wchar_t *key, int default_value) const;
    bool WriteString(const wchar_t *section, const wchar_t *key, const wchar_t *value) const;
    bool WriteInt(const wchar_t *section, const wchar_t *key, int value) const;

private:
    wchar_t *path_;
};

// One logical drive as the download-folder choice sees it.
struct DriveInfo {
    std::wstring root;              // "C:\"
    UINT type = DRIVE_UNKNOWN;      // GetDriveTypeW
    bool free_known = false;        // the free-space query succeeded
    ULONGLONG free_bytes = 0;       // bytes available to the caller
};
using DriveLister = std::function<std::vector<DriveInfo>()>;

// The logical drives of this machine, in the order the system lists them.
std::vector<DriveInfo> ListDrives();
// The root the game download folder goes on: the fixed drive with the most free bytes
// (the first of equals), else the first root listed, else "C:\".
std::wstring ChooseDownloadDrive(const std::vector<DriveInfo> &drives);

class CGlobalConfig {
public:
    // Created on first use, never destroyed. The first call comes from the thread that
    // starts the library, before any other thread reads the configuration.
    static CGlobalConfig &Instance();

    CGlobalConfig() = default;
    CGlobalConfig(const CGlobalConfig &) = delete;
    CGlobalConfig &operator=(const CGlobalConfig &) = delete;

    // Fills the three folders for the running executable and the current user.
    void InitPaths();
    // The same with the executable's folder (trailing backslash), the local application-data
    // folder (no trailing backslash) and the drive list given; the drives are listed only
    // when a new download folder must be chosen. An empty local application-data folder
    // leaves the data and game folders empty.
    void InitPaths(const std::wstring &program_dir, const std::wstring &local_app_data,
                   const DriveLister &list_drives);

    const std::wstring &ProgramDir() const { return program_dir_; }
    const std::wstring &DataDir() const { return data_dir_; }
    const std::wstring &GameDir() const { return game_dir_; }
    std::wstring CfgIniPath() const { return data_dir_ + L"cfg.ini"; }
    CIniFile &Ini() { return ini_; }

private:
    void ChooseGameDir(const DriveLister &list_drives);

    CIniFile ini_;
    std::wstring program_dir_;   // each folder ends with a backslash once filled
    std::wstring data_dir_;
    std::wstring game_dir_;
};

std::wstring GetDataDir();           // copy of the data folder, trailing backslash
std::wstring GetGameDir();           // copy of the game folder, trailing backslash
std::wstring GetModuleDir();         // folder of the running executable, no trailing backslash
std::wstring GetLocalAppDataDir();   // CSIDL_LOCAL_APPDATA, no trailing backslash
// The whole file cut at its first NUL byte; empty when it cannot be read.
std::string ReadFileToString(const std::wstring &path);
