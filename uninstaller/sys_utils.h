#pragma once
// System work behind the script primitives and the uninstall worker: ending processes, deleting
// files that are in use, creating folder trees, the folder picker, GUID names, the
// operating-system name of the feedback page and URL encoding. None of them keeps state.
// Deleting folder trees is in tree_delete.h.
#include <windows.h>

#include <string>

// "Windows " and a version word ("XP", "7", "10", "11", ...) and " x64" or " x86".
std::wstring GetOsName();
// The same for given version numbers and WOW64 answer.
std::wstring OsNameFor(unsigned long major, unsigned long build, bool wow64);
// Whether this 32-bit process runs on 64-bit Windows; false where the question cannot be asked.
bool IsWow64();

// Letters, digits and "-_.~" stay, a blank becomes "+", every other byte "%XX".
std::string UrlEncode(const std::string &bytes);

// Enables or removes one privilege of the process token; true when the look-up and the
// adjustment call succeeded.
bool EnablePrivilege(const std::wstring &privilege, bool enable);
// Ends every process whose executable file name equals `name`, ignoring case.
void KillProcessByName(const std::wstring &name);

// A new GUID as "XXXXXXXX-XXXX-xxxx-XXXX-XXXXXXXXXXXX" (third group lower case); empty when
// none can be made.
std::wstring NewGuidString();

// How DeleteFileOrDefer dealt with a file.
enum class DeferOutcome {
    kGone,           // deleted, or not there
    kMovedAside,     // moved under a hidden GUID name, deleted at the next restart
    kQueuedInPlace,  // could not be moved (held open): deleted in place at the next restart
    kStays           // nothing worked
};
// Deletes a file; one in use is moved out of the way on its volume and deleted at the next
// restart, and one that cannot even be moved is queued for deletion at restart where it is.
DeferOutcome DeleteFileOrDefer(const std::wstring &path);
// The same for a file already opened where it lies (no_follow.h): every step goes through its
// handle, so what is changed is the file that was checked; only the deletion at restart of a
// file that could not even be moved names it, by its real path.
struct HeldEntry;
DeferOutcome DeleteOpenFileOrDefer(const HeldEntry &file);

// Creates the folder with every missing level; whether it exists afterwards.
bool CreateDirectoryTree(const std::wstring &path);

// The folder picker, owned by `owner`, opened on `initial` when that names an existing folder
// that fits the picker's buffers; the chosen folder, or empty when cancelled.
std::wstring BrowseForFolder(const std::wstring &initial, const std::wstring &title, HWND owner);
int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM lparam, LPARAM data);
// The folder the picker opens on for `initial`: empty when it is not an existing folder or is
// too long for the picker (MAX_PATH characters or more).
std::wstring PickerStartFolder(const std::wstring &initial);
