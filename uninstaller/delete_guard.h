#pragma once
// What a recursive folder deletion of the uninstaller may touch.
//
// Refused, whatever asks: a drive or share root, the Windows and system folders, the Program
// Files folders, the folder of the user profiles, the user's profile and its known folders
// (desktop, documents, application data, Start menu, ...), the common known folders, the
// temporary folder, and every folder that holds one of these. The install folder itself, and
// every folder that holds it, may go only when the install folder held the product's main
// program when the uninstaller started; folders inside it, and unrelated folders, may go.
//
// The install folder is where the product really lies: an installation moved elsewhere and left
// behind a folder link is uninstalled at its real location, found once at start-up. When that
// location is itself refused, nothing in the install folder goes.
#include <string>
#include <vector>

struct HeldEntry;

enum class TreeDeletion {
    kAllowed,
    kEmptyPath,
    kProtectedFolder,      // a root, a system or profile folder, or one that holds such
    kNotProductFolder,     // the install folder without the main program, or above it
    kNotTheInstallFolder   // not the folder found at the install folder's place at start-up
};

// The product's main program, whose presence marks the install folder.
extern const wchar_t kProductMainProgram[];

// Records the install folder: where it really lies, which folder that is, and whether it holds
// the main program now. Called once at start-up, before anything is deleted.
void RecordInstallFolder(const std::wstring &install_folder);

// The verdict for deleting the folder tree at `path`. `checked`, when given, receives the
// normalised path the verdict is for: the path to delete, rather than the text given. For the
// install folder that is where it really lies.
TreeDeletion CheckTreeDeletion(const std::wstring &path, std::wstring *checked = nullptr);
// The verdict for a tree opened where it lies (`top`, at `real_path`): that of its real path,
// and for the install folder also that it is still the folder found there at start-up.
TreeDeletion CheckOpenedTree(const HeldEntry &top, const std::wstring &real_path);
// The verdict for uninstalling the files of `install_folder`, opened where it really lies as
// `folder`: refused when that place is refused, or when it is not the folder recorded for that
// install folder at start-up.
TreeDeletion CheckInstallLocation(const std::wstring &install_folder, const HeldEntry &folder);
const char *TreeDeletionText(TreeDeletion verdict);
// The install folder's path as given and where it really lies (both normalised), as recorded.
struct InstallFolderPlaces {
    std::wstring given;
    std::wstring real;
};
InstallFolderPlaces RecordedInstallFolder();

// The full, normalised form of a path (no "\\?\" prefix, no "." or "..", no trailing backslash
// except after a drive root); empty when it cannot be made or names a device.
std::wstring NormalisePath(const std::wstring &path);
// Whether `outer` is `inner` or one of its ancestors (both normalised; case ignored).
bool PathContains(const std::wstring &outer, const std::wstring &inner);
// Whether two normalised paths name the same place (case ignored); false for empty ones.
bool SamePath(const std::wstring &a, const std::wstring &b);
// The folders that are never deleted (normalised), for this machine and user as they are now.
std::vector<std::wstring> ProtectedFolders();
