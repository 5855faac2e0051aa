#pragma once
// Whole folders: removing one with its contents, and moving one's contents into another.
// Neither follows a link (reparse point) inside the tree.
#include <string>

// Removes `folder` (no trailing backslash) and everything below it. True when it is gone.
bool RemoveFolderTree(const std::wstring &folder);
// Moves every file below `from` to the same place below `to` (both without a trailing
// backslash), creating folders and replacing files of the same name. False at the first file
// that could not be moved; what was moved before stays moved.
bool MoveFolderContents(const std::wstring &from, const std::wstring &to);
