#include "uninstaller/script_folder_deletion.h"

#include <windows.h>

#include <vector>

#include "foundation/path_exists.h"
#include "foundation/section_lock.h"
#include "uninstaller/delete_guard.h"
#include "uninstaller/no_follow.h"
#include "uninstaller/tree_delete.h"

namespace {

struct LeftBehind {
    CriticalSection lock;
    std::vector<std::wstring> paths;   // as the script gave them
};

LeftBehind &TheLeftBehind()
{
    static LeftBehind *left = new LeftBehind();
    return *left;
}

void ReportLeftInPlace(TreeDeletion verdict, const std::wstring &path)
{
    std::string reason = TreeDeletionText(verdict);
    OutputDebugStringW(
        (L"folder left in place (" + std::wstring(reason.begin(), reason.end()) + L"): " + path)
            .c_str());
}

// After the install folder's files were deleted where it really lies: the folder link left at
// the path it was given as goes too, as a link, once the folder it led to is gone.
void RemoveLinkToInstallFolder(const std::wstring &checked)
{
    const InstallFolderPlaces install = RecordedInstallFolder();
    if (!SamePath(checked, install.real) || SamePath(install.given, install.real) ||
        PathExists(install.real))
        return;
    HeldEntry link = OpenEntryAt(install.given, EntryAccess::kDelete);
    if (link.kind == EntryKind::kLink)
        DeleteThroughHandle(link);
}

}   // namespace

// What is deleted is the path the guard checked, and the folder found there is checked once
// more at its real location, through the handle that then deletes it.
void DeleteTreeIfAllowed(const std::wstring &path)
{
    std::wstring checked;
    TreeDeletion verdict = CheckTreeDeletion(path, &checked);
    if (verdict != TreeDeletion::kAllowed) {
        ReportLeftInPlace(verdict, path);
        return;
    }
    DeleteDirectoryTree(checked, [](const HeldEntry &top, const std::wstring &real_path) {
        TreeDeletion real_verdict = CheckOpenedTree(top, real_path);
        if (real_verdict != TreeDeletion::kAllowed)
            ReportLeftInPlace(real_verdict, real_path);
        return real_verdict == TreeDeletion::kAllowed;
    });
    RemoveLinkToInstallFolder(checked);
    if (PathExists(checked)) {
        LeftBehind &left = TheLeftBehind();
        SectionLock hold(left.lock);
        left.paths.push_back(path);
    }
}

void RetryFoldersLeftBehind()
{
    std::vector<std::wstring> paths;
    {
        LeftBehind &left = TheLeftBehind();
        SectionLock hold(left.lock);
        paths.swap(left.paths);
    }
    // Called from the relay's timers too, where nothing may unwind into the message loop.
    try {
        for (const std::wstring &path : paths)
            DeleteTreeIfAllowed(path);
    } catch (...) {
    }
}
