/*
 * Leads the user's pinned-links folder and desktop into a target folder through host links, and
 * puts both back when the object goes. The constructor saves the desktop setting unexpanded, moves
 * an existing "User Pinned" folder to a ".aside" name, makes both links, points the desktop
 * setting through the profile link, and checks that the shell now resolves the desktop there. The
 * destructor restores the setting, removes the links, and only then moves the pinned folder back,
 * once the link no longer takes its place.
 */
#include "tests/uninstaller/linked_shell_folders.h"

#include <windows.h>

#include <shlobj.h>

#include "foundation/path_exists.h"
#include "uninstaller/shortcuts.h"

namespace {

const wchar_t kUserShellFolders[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

std::wstring ShellFolderPath(int csidl)
{
    wchar_t folder[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, folder);
    return folder;
}

bool SetDesktopSetting(const std::wstring &path)
{
    return RegSetKeyValueW(HKEY_CURRENT_USER, kUserShellFolders, L"Desktop", REG_EXPAND_SZ,
                           path.c_str(), static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t))) ==
           ERROR_SUCCESS;
}

}   // namespace

LinkedShellFolders::LinkedShellFolders(const std::wstring &target)
    : pinned_(GetQuickLaunchDir() + L"\\User Pinned")
{
    wchar_t setting[MAX_PATH] = {};
    DWORD size = sizeof(setting);
    // RRF_NOEXPAND keeps any %VAR% form, so the destructor writes the setting back exactly as it
    // was.
    had_desktop_setting_ = RegGetValueW(HKEY_CURRENT_USER, kUserShellFolders, L"Desktop",
                                        RRF_RT_REG_EXPAND_SZ | RRF_RT_REG_SZ | RRF_NOEXPAND,
                                        nullptr, setting, &size) == ERROR_SUCCESS;
    desktop_setting_ = setting;
    pinned_aside_ =
        FolderExists(pinned_) && MoveFileW(pinned_.c_str(), (pinned_ + L".aside").c_str());
    const std::wstring desktop_link = ShellFolderPath(CSIDL_PROFILE) + L"\\VelmoraDesktopLink";
    ok_ = !FolderExists(pinned_) && links_.Make(pinned_, target) &&
          links_.Make(desktop_link, target) && SetDesktopSetting(desktop_link + L"\\Desktop") &&
          ShellFolderPath(CSIDL_DESKTOP) == desktop_link + L"\\Desktop";
}

LinkedShellFolders::~LinkedShellFolders()
{
    if (had_desktop_setting_)
        SetDesktopSetting(desktop_setting_);
    else
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kUserShellFolders, L"Desktop");
    links_.RemoveAll();
    if (pinned_aside_)
        MoveFileW((pinned_ + L".aside").c_str(), pinned_.c_str());
}
