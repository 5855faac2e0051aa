#include "uninstaller/tree_delete.h"

#include <windows.h>

#include <atomic>
#include <vector>

#include "uninstaller/delete_guard.h"
#include "uninstaller/no_follow.h"

namespace {

std::atomic<TreeWalkSeam> g_seam{nullptr};

// A held folder whose items are being deleted.
struct Level {
    HeldEntry folder;
    std::wstring name;   // in the folder above; empty for the top
    std::wstring path;
    std::vector<ListedItem> items;
    size_t next = 0;
};

// Lets go of `held` (at `path`) and deletes it through a handle that `reopen` opens for deletion
// where it lies, when that is still the same file or folder. The hold shares no delete, so it
// goes first. A folder that is not empty stays, and so does one that another program holds
// without delete sharing, as Windows holds every process's current folder: both fail quietly.
template <typename Reopen>
void RemoveHeld(HeldEntry &held, const std::wstring &path, bool reset_attributes, Reopen reopen)
{
    const FileIdentity identity = IdentityOf(held);
    held.handle.Close();
    if (TreeWalkSeam seam = g_seam.load())
        seam(path);
    HeldEntry entry = reopen();
    if (!SameIdentity(IdentityOf(entry), identity))
        return;
    if (reset_attributes)
        ResetAttributesThroughHandle(entry);
    DeleteThroughHandle(entry);
}

// Empties the held folder and removes it. Levels are kept on a list rather than the call stack,
// so a deep tree costs memory, not stack.
void DeleteHeldFolder(HeldEntry top, const std::wstring &top_path)
{
    std::vector<Level> levels;
    std::vector<ListedItem> top_items = ListFolder(top.handle.get());
    levels.push_back(Level{std::move(top), std::wstring(), top_path, std::move(top_items)});
    while (!levels.empty()) {
        Level &level = levels.back();
        if (level.next == level.items.size()) {
            if (levels.size() == 1) {
                RemoveHeld(level.folder, top_path, true,
                           [&] { return OpenEntryAt(top_path, EntryAccess::kDelete); });
            } else {
                const HeldEntry &above = levels[levels.size() - 2].folder;
                RemoveHeld(level.folder, level.path, true,
                           [&] { return OpenEntry(above, level.name, EntryAccess::kDelete); });
            }
            levels.pop_back();
            continue;
        }
        const ListedItem item = level.items[level.next++];
        const std::wstring item_path = level.path + L"\\" + item.name;
        if (TreeWalkSeam seam = g_seam.load())
            seam(item_path);
        const bool listed_folder = ListedAsFolder(item);
        HeldEntry entry = OpenEntry(level.folder, item.name,
                                    listed_folder ? EntryAccess::kHold : EntryAccess::kDelete);
        switch (entry.kind) {
        case EntryKind::kFolder:
            // Entered only when it was a folder when listed and is held as one now.
            if (listed_folder && entry.held) {
                std::vector<ListedItem> items = ListFolder(entry.handle.get());
                levels.push_back(Level{std::move(entry), item.name, item_path, std::move(items)});
            }
            break;
        case EntryKind::kLink:   // the link itself, never what it leads to
        case EntryKind::kFile:   // attributes unchanged: a read-only file stays
            if (entry.deletable)
                DeleteThroughHandle(entry);
            else if (listed_folder)   // held as a folder, but no longer one
                RemoveHeld(entry, item_path, false,
                           [&] { return OpenEntry(level.folder, item.name, EntryAccess::kDelete); });
            break;
        case EntryKind::kMissing:
        case EntryKind::kElsewhere:
        case EntryKind::kUnopened:
            break;
        }
    }
}

} // namespace

void DeleteDirectoryTree(const std::wstring &path)
{
    DeleteDirectoryTree(path, LocationCheck());
}

void DeleteDirectoryTree(const std::wstring &path, const LocationCheck &may_delete)
{
    HeldEntry top = OpenEntryAt(NormalisePath(path), EntryAccess::kHold);
    if (top.kind == EntryKind::kMissing || top.kind == EntryKind::kUnopened ||
        top.kind == EntryKind::kElsewhere || !top.held)
        return;
    const std::wstring real_path = FinalPathOf(top.handle.get(), VOLUME_NAME_DOS);
    if (real_path.empty() || (may_delete && !may_delete(top, real_path)))
        return;
    if (top.kind == EntryKind::kFolder)
        DeleteHeldFolder(std::move(top), real_path);
    else   // a file, reset to normal first, or a link, removed as a link
        RemoveHeld(top, real_path, top.kind == EntryKind::kFile,
                   [&] { return OpenEntryAt(real_path, EntryAccess::kDelete); });
}

void SetTreeWalkSeam(TreeWalkSeam seam)
{
    g_seam.store(seam);
}
