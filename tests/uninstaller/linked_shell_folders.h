#pragma once
// The user's link folders led into another folder through folder links, as a user could lead
// them while the uninstaller runs as administrator: "User Pinned" of the Quick Launch folder is
// set aside and a folder link to `target` put in its place, and the user's desktop setting is
// pointed through a folder link in the profile to "<target>\Desktop". A link the uninstaller
// deletes by name would then be "<target>\TaskBar\<name>.lnk" or "<target>\Desktop\<name>.lnk".
// Everything is put back when the object goes.
#include <string>

#include "tests/uninstaller/host_links.h"

class LinkedShellFolders {
public:
    explicit LinkedShellFolders(const std::wstring &target);
    ~LinkedShellFolders();
    LinkedShellFolders(const LinkedShellFolders &) = delete;
    LinkedShellFolders &operator=(const LinkedShellFolders &) = delete;

    // Whether both lead into the target now.
    bool ok() const { return ok_; }

private:
    std::wstring pinned_;
    bool pinned_aside_ = false;
    bool had_desktop_setting_ = false;
    std::wstring desktop_setting_;
    HostLinks links_;
    bool ok_ = false;
};
