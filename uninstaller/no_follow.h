#pragma once
// Files and folders opened where they lie, never through a link. An entry is opened by its
// name inside a folder that is already open, with the link itself opened rather than what it
// leads to (FILE_OPEN_REPARSE_POINT), and what it is - file, folder or link - is read from
// that handle. A link is a name surrogate (foundation/link_entry.h); any other reparse point,
// a synced or compressed file say, is the file or folder it is. A folder opened without delete
// sharing cannot be renamed, deleted or replaced while the handle is open, so it stays the
// folder that was checked.
//
// Wine opens the target of a symbolic link even when asked for the link itself; an entry whose
// handle does not lie on its folder's volume, at its folder's path and its own name, is
// therefore "elsewhere", and is neither entered nor deleted.
#include <windows.h>

#include <string>
#include <vector>

#include "foundation/owned_handle.h"

// Opens or creates `name` inside the open folder `folder` (NtCreateFile relative to it).
// `disposition` is FILE_OPEN or FILE_CREATE, `options` the NtCreateFile options; the status of
// the call comes back in `status`. `descriptor`, when given, is the new entry's security.
OwnedHandle OpenInFolder(HANDLE folder, const std::wstring &name, ACCESS_MASK access, ULONG share,
                         ULONG disposition, ULONG options, long *status,
                         PSECURITY_DESCRIPTOR descriptor = nullptr);

// The path of an open file or folder as the system finds it now: "C:\..." (no "\\?\") for
// VOLUME_NAME_DOS, "\..." for VOLUME_NAME_NONE. Empty when it cannot be read.
std::wstring FinalPathOf(HANDLE handle, DWORD volume_flag = VOLUME_NAME_DOS);

enum class EntryKind {
    kMissing,    // nothing of that name
    kFile,
    kFolder,
    kLink,       // a junction, symbolic link or other name surrogate; the handle is the link
    kElsewhere,  // the handle is not the entry at its place: a link was followed on the way
    kUnopened    // there, but it could not be opened at all
};

// What an entry is, from the attributes and reparse tag its handle shows and whether that
// handle lies in the entry's place: a link wherever it lies, else a file or folder in its
// place, else elsewhere.
EntryKind KindOfEntry(DWORD attributes, DWORD reparse_tag, bool in_place);

// How an entry is opened.
enum class EntryAccess {
    kHold,       // to list and enter a folder; no delete sharing, and no delete access, so that
                 // a folder another program uses (as its current folder, say) can be held too
    kDelete,     // to delete it; every sharing
    kPass        // a folder on the way to another entry; every sharing, no delete access
};

// Which file or folder a handle is: its volume and its number there.
struct FileIdentity {
    bool known = false;
    DWORD volume = 0;
    ULONGLONG index = 0;
};
bool SameIdentity(const FileIdentity &a, const FileIdentity &b);
// The identity of an open handle; a call into the file system, so entries carry theirs only
// where it was needed to place them.
FileIdentity IdentityOf(HANDLE handle);

struct HeldEntry {
    OwnedHandle handle;
    EntryKind kind = EntryKind::kMissing;
    DWORD attributes = 0;
    bool held = false;       // opened with the access asked for
    bool deletable = false;  // opened with delete access
    std::wstring place;      // its path without the volume (VOLUME_NAME_NONE), when opened
    FileIdentity identity;   // when it was needed to place it (IdentityOf)
};
// The identity an entry carries, else its handle's.
FileIdentity IdentityOf(const HeldEntry &entry);

// Opens the entry `name` of the open folder `folder`. `name` may be a relative path of names
// joined by "\" (no empty names, "." or ".."): then a link met on the way is followed by the
// system, and the entry comes back as kElsewhere.
HeldEntry OpenEntry(const HeldEntry &folder, const std::wstring &name, EntryAccess access);
// Opens the entry at a full path (no "..", as NormalisePath gives it): its folder by that
// folder's path, then the entry by name inside it. A drive root is opened as itself.
HeldEntry OpenEntryAt(const std::wstring &path, EntryAccess access);
// Opens the entry at a full path (as NormalisePath gives it) from its drive or share root, one
// folder at a time, each by name inside the one before and in its place there, so that no link
// is followed, on the way or at the end. A folder on the way that is missing gives kMissing;
// one that is not a folder in its place (a link, a file, one that cannot be opened) gives
// kElsewhere.
HeldEntry OpenEntryWithoutLinks(const std::wstring &path, EntryAccess access);
// Opens the folder a full path leads to, to pass through (kPass): every link on the way and the
// folder itself followed, so that the handle is the folder where it really lies. kFolder, or
// kMissing, kFile or kUnopened.
HeldEntry OpenFolderFollowingLinks(const std::wstring &path);

// One item of a folder listing.
struct ListedItem {
    std::wstring name;
    DWORD attributes = 0;
    DWORD reparse_tag = 0;   // for a reparse point
};
// Whether the item was listed as a folder that is no link.
bool ListedAsFolder(const ListedItem &item);
// The items of an open folder (opened with list access), "." and ".." left out.
std::vector<ListedItem> ListFolder(HANDLE folder);

// Marks the entry for deletion through its handle; it goes when the last handle to it closes.
// A link goes as a link, never what it leads to; a folder must be empty; a read-only file
// stays. Whether the mark was set.
bool DeleteThroughHandle(const HeldEntry &entry);
// Resets the entry's attributes to normal through its handle.
bool ResetAttributesThroughHandle(const HeldEntry &entry);
// Renames the entry to `target` (a full path on its volume) through its handle.
bool RenameThroughHandle(const HeldEntry &entry, const std::wstring &target);
