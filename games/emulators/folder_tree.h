#pragma once
// Whole folders: removing one with its contents, and putting one's contents into another.
// Neither follows a link (a name-surrogate reparse point, foundation/link_entry.h) inside the
// tree; any other reparse point is the file or folder it is.
#include <string>

// Removes `folder` (no trailing backslash) and everything below it. True when it is gone.
bool RemoveFolderTree(const std::wstring &folder);
// Moves every file below `from` to the same place below `to` (all three folders without a
// trailing backslash), creating folders, all or nothing: a file of the same name in `to` is
// first set aside in a new folder of this call's own below `aside`, and the files for which
// `last` is true (relative names) move after all others. When a move fails, every file moved
// is taken back to `from`, every file set aside is put back (what cannot be stays below
// `aside`) and every folder made is removed; false. Whatever an earlier call left below
// `aside` is never moved over and stays until a placement succeeds: then it goes with the
// files set aside. A file or a link in the place of `aside` is removed first (the link itself).
// Only renames: `from`, `to` and `aside` must lie on one volume.
bool PlaceFolderContents(const std::wstring &from, const std::wstring &to, const std::wstring &aside,
                         bool (*last)(const std::wstring &relative));
