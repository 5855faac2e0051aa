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
    std::wstring path;
    std::vector<ListedItem> items;
    size_t next = 0;
};

bool ListedAsFolder(const ListedItem &item)
{
    return (item.attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(item.attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

void RemoveFolder(const HeldEntry &folder)
{
    ResetAttributesThroughHandle(folder);
    DeleteThroughHandle(folder);   // fails quietly when anything stayed
}

// Empties the held folder and removes it. Levels are kept on a list rather than the call stack,
// so a deep tree costs memory, not stack.
void DeleteHeldFolder(HeldEntry top, const std::wstring &top_path)
{
    std::vector<Level> levels;
    std::vector<ListedItem> top_items = ListFolder(top.handle.get());
    levels.push_back(Level{std::move(top), top_path, std::move(top_items)});
    while (!levels.empty()) {
        Level &level = levels.back();
        if (level.next == level.items.size()) {
            RemoveFolder(level.folder);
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
            if (listed_folder && entry.deletable) {
                std::vector<ListedItem> items = ListFolder(entry.handle.get());
                levels.push_back(Level{std::move(entry), item_path, std::move(items)});
            }
            break;
        case EntryKind::kLink:   // the link itself, never what it leads to
        case EntryKind::kFile:   // attributes unchanged: a read-only file stays
            DeleteThroughHandle(entry);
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
        top.kind == EntryKind::kElsewhere)
        return;
    const std::wstring real_path = FinalPathOf(top.handle.get(), VOLUME_NAME_DOS);
    if (real_path.empty() || (may_delete && !may_delete(real_path)))
        return;
    switch (top.kind) {
    case EntryKind::kFolder:
        if (top.deletable)
            DeleteHeldFolder(std::move(top), real_path);
        break;
    case EntryKind::kFile:
        ResetAttributesThroughHandle(top);
        DeleteThroughHandle(top);
        break;
    case EntryKind::kLink:
        DeleteThroughHandle(top);
        break;
    default:
        break;
    }
}

void SetTreeWalkSeam(TreeWalkSeam seam)
{
    g_seam.store(seam);
}
