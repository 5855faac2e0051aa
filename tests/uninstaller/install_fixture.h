#pragma once
// A browser installation as its setup leaves it, in a throwaway folder of the test session:
// every folder and file of the manifest that the UnInstall.exe under test carries, the
// product's registry keys, its links (desktop, Start menu, Quick Launch, taskbar pins), its
// user data folder, "undata.ini", and "Ludora.ini" pointing the operations report at the
// loopback server. Beside it, outside the install folder, sentinels that must survive.
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

extern const wchar_t kProductLinkNames[3][32];

class InstallFixture {
public:
    explicit InstallFixture(const std::string &service_url);
    ~InstallFixture();
    InstallFixture(const InstallFixture &) = delete;
    InstallFixture &operator=(const InstallFixture &) = delete;

    bool ok() const { return ok_; }
    const std::wstring &InstallDir() const { return install_dir_; }   // no trailing backslash
    const std::vector<std::string> &Manifest() const { return manifest_; }
    // The path of a manifest entry.
    std::wstring PathOf(const std::string &entry) const;
    bool IsFolderEntry(const std::string &entry) const;
    // The uninstaller as its relaunch leaves it: a copy outside the install folder, and the
    // command line that runs it for this installation.
    const std::wstring &RunnerDir() const { return runner_dir_; }
    std::wstring RunnerCommand() const;
    // The installed uninstaller.
    std::wstring InstalledUninstaller() const { return install_dir_ + L"\\UnInstall.exe"; }

    // Starts the browser stand-in as "<install>\velmora.exe"; its process handle.
    HANDLE StartBrowser();

    // What of the installation is still there.
    std::vector<std::wstring> RemainingEntries() const;
    std::vector<std::wstring> RemainingLinks() const;
    bool UninstallKeyExists() const;
    bool UserKeyExists() const;
    bool UserDataExists() const;
    const std::wstring &UserDataDir() const { return user_data_; }
    // Sentinels outside the install folder, by path, with their content.
    bool SentinelsIntact() const;
    // A picture of the install folder, for "nothing changed".
    std::map<std::wstring, std::wstring> Snapshot() const;

    // Every link the fixture made.
    std::vector<std::wstring> Links() const { return links_; }
    // The links an uninstall leaves: it removes the desktop links and the taskbar pins only,
    // not those in the Start menu or the Quick Launch folder.
    std::vector<std::wstring> LeftLinks() const { return left_links_; }

private:
    void MakeFiles();
    void MakeRegistry();
    void MakeLinks();
    void Cleanup();

    bool ok_ = false;
    testing_support::TempDir root_;
    std::wstring install_dir_;
    std::wstring runner_dir_;
    std::vector<std::string> manifest_;
    std::vector<std::wstring> links_;
    std::vector<std::wstring> left_links_;
    std::vector<std::wstring> sentinels_;
    std::wstring user_data_;
    HANDLE browser_ = nullptr;
};

// The browser stand-in run with `folder` as its current folder, as a program started from there
// or a command prompt open there runs; ended when the object goes.
class ProgramInFolder {
public:
    explicit ProgramInFolder(const std::wstring &folder);
    ~ProgramInFolder();
    ProgramInFolder(const ProgramInFolder &) = delete;
    ProgramInFolder &operator=(const ProgramInFolder &) = delete;
    // Whether the program runs and the system holds the folder for it, as its current folder,
    // without delete sharing.
    bool holds_folder() const { return holds_; }

private:
    HANDLE process_ = nullptr;
    bool holds_ = false;
};

// The entries of the file manifest in an image's resource PAK 131.
std::vector<std::string> ReadImageManifest(const std::wstring &image);
// The paths listed in PendingFileRenameOperations for deletion at restart (without "\??\").
std::vector<std::wstring> PendingDeletions();
// Removes the given paths from PendingFileRenameOperations.
void ForgetPendingDeletions(const std::wstring &containing);
