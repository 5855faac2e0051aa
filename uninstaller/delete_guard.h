#pragma once
// What a recursive folder deletion of the uninstaller may touch.
//
// Refused, whatever asks: a drive or share root, the Windows and system folders, the Program
// Files folders, the folder of the user profiles, the user's profile and its known folders
// (desktop, documents, application data, Start menu, ...), the common known folders, the
// temporary folder, and every folder that holds one of these. The install folder itself, and
// every folder that holds it, may go only when the install folder held the product's main
// program when the uninstaller started; folders inside it, and unrelated folders, may go.
#include <string>
#include <vector>

enum class TreeDeletion {
    kAllowed,
    kEmptyPath,
    kProtectedFolder,      // a root, a system or profile folder, or one that holds such
    kNotProductFolder      // the install folder without the main program, or above it
};

// The product's main program, whose presence marks the install folder.
extern const wchar_t kProductMainProgram[];

// Records the install folder and whether it holds the main program now. Called once at
// start-up, before anything is deleted.
void RecordInstallFolder(const std::wstring &install_folder);

// The verdict for deleting the folder tree at `path`. `checked`, when given, receives the
// normalised path the verdict is for: the path to delete, rather than the text given.
TreeDeletion CheckTreeDeletion(const std::wstring &path, std::wstring *checked = nullptr);
const char *TreeDeletionText(TreeDeletion verdict);

// The full, normalised form of a path (no "\\?\" prefix, no "." or "..", no trailing backslash
// except after a drive root); empty when it cannot be made or names a device.
std::wstring NormalisePath(const std::wstring &path);
// Whether `outer` is `inner` or one of its ancestors (both normalised; case ignored).
bool PathContains(const std::wstring &outer, const std::wstring &inner);
// The folders that are never deleted (normalised), for this machine and user as they are now.
std::vector<std::wstring> ProtectedFolders();
