/*
 * Decides whether the uninstaller may delete a folder tree. NormalisePath first makes every path
 * comparable. PlaceVerdict then refuses roots and any folder that is, or holds, one of
 * ProtectedFolders, which are recomputed on each check. RecordInstallFolder must run first: under
 * a lock, it stores in one process-wide record the install folder as given, where it really lies,
 * its file identity, and whether it held the main program. CheckTreeDeletion combines the place
 * verdict with that record. CheckOpenedTree and CheckInstallLocation also compare an already
 * opened folder's identity with the recorded one.
 */
#include "uninstaller/delete_guard.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "foundation/section_lock.h"
#include "uninstaller/no_follow.h"

const wchar_t kProductMainProgram[] = L"velmora.exe";

namespace {

// Process-wide state written by RecordInstallFolder and read by every check, always under lock.
// Until it is recorded both paths are empty, so the install-folder rules in CheckTreeDeletion
// match nothing.
struct InstallFolderRecord {
    CriticalSection lock;
    std::wstring given;           // normalised, as given
    std::wstring real;            // normalised, where it really lies
    FileIdentity identity;        // the folder found there
    bool holds_main_program = false;
    // When this is a refusal, CheckTreeDeletion returns this same verdict for the install folder
    // and everything inside it.
    TreeDeletion location = TreeDeletion::kAllowed;   // the verdict for its real location
};

InstallFolderRecord &Record()
{
    // Allocated on first use and never freed, so the record stays valid even while static objects
    // are destroyed at exit.
    static InstallFolderRecord *record = new InstallFolderRecord();
    return *record;
}

bool SameText(const wchar_t *a, int a_length, const wchar_t *b, int b_length)
{
    // Ordinal comparison ignoring case; the lengths are in characters and need not reach a
    // terminator, which lets PathContains compare only a prefix.
    return CompareStringOrdinal(a, a_length, b, b_length, TRUE) == CSTR_EQUAL;
}

bool IsRoot(const std::wstring &path)
{
    if (path.size() <= 3)
        return true;   // "C:\", and anything too short to be a folder below a root
    // For a share, "\\srv\sh" is a root (no separator after the share name), while "\\srv\sh\x" is
    // not.
    if (path.compare(0, 2, L"\\\\") != 0)
        return false;
    // "\\server\share": no separator after the share name.
    size_t server_end = path.find(L'\\', 2);
    return server_end == std::wstring::npos || path.find(L'\\', server_end + 1) == std::wstring::npos;
}

void AddFolder(std::vector<std::wstring> &folders, const std::wstring &path)
{
    // Paths that fail to normalise are left out of the list.
    std::wstring normal = NormalisePath(path);
    if (!normal.empty())
        folders.push_back(normal);
}

void AddKnownFolder(std::vector<std::wstring> &folders, REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    // KF_FLAG_DONT_VERIFY returns the path even when the folder does not exist. The path is freed
    // whether or not the call succeeded; CoTaskMemFree accepts null.
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path)
        AddFolder(folders, path);
    CoTaskMemFree(path);
}

void AddSpecialFolder(std::vector<std::wstring> &folders, int csidl)
{
    wchar_t path[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_DONT_VERIFY, nullptr,
                                   SHGFP_TYPE_CURRENT, path)))
        AddFolder(folders, path);
}

void AddEnvironmentFolder(std::vector<std::wstring> &folders, const wchar_t *name)
{
    wchar_t value[MAX_PATH] = {};
    DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
    // GetEnvironmentVariableW returns 0 for an unset variable, or the size it needs (at least
    // MAX_PATH) when the value does not fit; only a value that fitted is used.
    if (length && length < MAX_PATH)
        AddFolder(folders, value);
}

} // namespace

std::wstring NormalisePath(const std::wstring &path)
{
    // An empty result means unusable to every caller; PlaceVerdict refuses it.
    if (path.empty())
        return std::wstring();
    std::wstring text = path;
    for (wchar_t &ch : text) {
        if (ch == L'/')
            ch = L'\\';
    }
    // The literal prefixes go first, so that ".." and "." after them are resolved like any
    // other: the result is deleted as it stands, and must name what was checked. Device paths
    // other than a drive or a share are not folders to delete.
    if (text.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
        // Example: "\\?\UNC\srv\share\a" becomes "\\srv\share\a".
        text = L"\\\\" + text.substr(8);
    } else if (text.compare(0, 4, L"\\\\?\\") == 0 || text.compare(0, 4, L"\\\\.\\") == 0) {
        text = text.substr(4);
        // After "\\?\" or "\\.\" only a drive path such as "C:\x" is accepted; anything whose
        // second character is not a colon yields empty.
        if (text.size() < 3 || text[1] != L':' || text[2] != L'\\')
            return std::wstring();
    }
    // The first call returns the size needed including the terminator, and the second returns the
    // length without it. A result not below needed, or zero, is treated as failure.
    DWORD needed = GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
    if (!needed)
        return std::wstring();
    std::wstring full(needed, L'\0');
    DWORD length = GetFullPathNameW(text.c_str(), needed, &full[0], nullptr);
    if (!length || length >= needed)
        return std::wstring();
    full.resize(length);
    // Long names for short ones ("PROGRA~1"), where the path exists.
    DWORD long_needed = GetLongPathNameW(full.c_str(), nullptr, 0);
    // GetLongPathNameW fails for a path that does not exist; then the full path is kept as it is.
    if (long_needed) {
        std::wstring long_name(long_needed, L'\0');
        DWORD long_length = GetLongPathNameW(full.c_str(), &long_name[0], long_needed);
        if (long_length && long_length < long_needed) {
            long_name.resize(long_length);
            full = long_name;
        }
    }
    // Trailing separators go except in a drive root: "C:\A\" becomes "C:\A" but "C:\" stays, so
    // equal folders compare equal in SamePath.
    while (full.size() > 3 && full.back() == L'\\')
        full.pop_back();
    return full;
}

bool PathContains(const std::wstring &outer, const std::wstring &inner)
{
    // An empty outer contains nothing, so an install folder that was never recorded (empty paths)
    // matches no target.
    if (outer.empty() || inner.size() < outer.size())
        return false;
    if (!SameText(outer.c_str(), static_cast<int>(outer.size()), inner.c_str(),
                  static_cast<int>(outer.size())))
        return false;
    // The match must end at a separator: outer "C:\A" contains itself and "C:\A\B" but not
    // "C:\AB"; an outer ending in a separator, like "C:\", contains every path that starts with
    // it.
    return inner.size() == outer.size() || outer.back() == L'\\' || inner[outer.size()] == L'\\';
}

std::vector<std::wstring> ProtectedFolders()
{
    // Built afresh on each call, so it reflects the machine and the current user's folder settings
    // at that moment; a folder listed twice only costs an extra comparison.
    std::vector<std::wstring> folders;
    wchar_t path[MAX_PATH] = {};
    // Each directory call returns 0 on failure, and the folder is then skipped, so text left in
    // path from an earlier call is never added twice.
    if (GetWindowsDirectoryW(path, MAX_PATH))
        AddFolder(folders, path);
    if (GetSystemDirectoryW(path, MAX_PATH))
        AddFolder(folders, path);
    if (GetSystemWow64DirectoryW(path, MAX_PATH))
        AddFolder(folders, path);
    wchar_t temp[MAX_PATH + 1] = {};
    // One extra character for the separator the temp path ends with; NormalisePath then removes
    // it.
    if (GetTempPathW(MAX_PATH + 1, temp))
        AddFolder(folders, temp);
    // Read from this process's environment, alongside the shell folders below.
    AddEnvironmentFolder(folders, L"ProgramW6432");
    AddEnvironmentFolder(folders, L"ProgramFiles");
    AddEnvironmentFolder(folders, L"ProgramFiles(x86)");
    AddEnvironmentFolder(folders, L"SystemRoot");
    AddEnvironmentFolder(folders, L"USERPROFILE");

    // Shell folders by CSIDL, asked for without verifying that they exist.
    static const int kSpecialFolders[] = {
        CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86, CSIDL_PROGRAM_FILES_COMMON,
        CSIDL_PROGRAM_FILES_COMMONX86, CSIDL_PROFILE, CSIDL_DESKTOPDIRECTORY, CSIDL_PERSONAL,
        CSIDL_APPDATA, CSIDL_LOCAL_APPDATA, CSIDL_COMMON_APPDATA, CSIDL_PROGRAMS,
        CSIDL_COMMON_PROGRAMS, CSIDL_STARTMENU, CSIDL_COMMON_STARTMENU, CSIDL_STARTUP,
        CSIDL_COMMON_STARTUP, CSIDL_MYMUSIC, CSIDL_MYPICTURES, CSIDL_MYVIDEO, CSIDL_FAVORITES,
        CSIDL_TEMPLATES, CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_COMMON_DOCUMENTS, CSIDL_SENDTO,
        CSIDL_RECENT, CSIDL_COOKIES, CSIDL_INTERNET_CACHE, CSIDL_HISTORY, CSIDL_FONTS,
        CSIDL_NETHOOD, CSIDL_PRINTHOOD, CSIDL_ADMINTOOLS, CSIDL_COMMON_ADMINTOOLS,
        CSIDL_COMMON_TEMPLATES, CSIDL_COMMON_MUSIC, CSIDL_COMMON_PICTURES, CSIDL_COMMON_VIDEO,
        CSIDL_CDBURN_AREA, CSIDL_RESOURCES, CSIDL_COMMON_FAVORITES};
    for (int csidl : kSpecialFolders)
        AddSpecialFolder(folders, csidl);
    // Further folders asked for by known-folder id, also without verifying existence.
    static const KNOWNFOLDERID *const kKnownFolders[] = {
        &FOLDERID_UserProfiles, &FOLDERID_Public, &FOLDERID_ProgramData, &FOLDERID_Downloads,
        &FOLDERID_SavedGames, &FOLDERID_Links, &FOLDERID_Contacts,
        &FOLDERID_LocalAppDataLow, &FOLDERID_PublicDownloads, &FOLDERID_PublicDesktop,
        &FOLDERID_QuickLaunch};
    for (const KNOWNFOLDERID *id : kKnownFolders)
        AddKnownFolder(folders, *id);
    return folders;
}

bool SamePath(const std::wstring &a, const std::wstring &b)
{
    // Equal length plus containment means equal, case ignored; an empty a gives false.
    return !a.empty() && a.size() == b.size() && PathContains(a, b);
}

namespace {

// Roots, and the folders that are never deleted or hold such a folder.
TreeDeletion PlaceVerdict(const std::wstring &target)
{
    // An empty target, which is what a path that will not normalise becomes, is refused rather
    // than allowed.
    if (target.empty() || IsRoot(target))
        return TreeDeletion::kProtectedFolder;
    for (const std::wstring &folder : ProtectedFolders()) {
        // The target is refused when it is the protected folder or an ancestor of it; a folder
        // below a protected one, such as a product folder under Program Files, passes here.
        if (PathContains(target, folder))
            return TreeDeletion::kProtectedFolder;
    }
    return TreeDeletion::kAllowed;
}

// Both the given and the real form count, so the path through a folder link and the path it points
// to are treated alike.
bool IsInstallFolder(const InstallFolderRecord &record, const std::wstring &target)
{
    return SamePath(record.given, target) || SamePath(record.real, target);
}

bool InInstallFolder(const InstallFolderRecord &record, const std::wstring &target)
{
    return PathContains(record.given, target) || PathContains(record.real, target);
}

bool HoldsInstallFolder(const InstallFolderRecord &record, const std::wstring &target)
{
    return PathContains(target, record.given) || PathContains(target, record.real);
}

} // namespace

void RecordInstallFolder(const std::wstring &install_folder)
{
    // Everything is gathered before the lock is taken, so no file-system call runs while the
    // record is held.
    const std::wstring given = NormalisePath(install_folder);
    std::wstring real = given;
    FileIdentity identity;
    bool holds = false;
    // Opening with links followed finds where the folder really lies; the final path of the handle
    // becomes real, and its identity is what later checks compare against.
    HeldEntry folder = OpenFolderFollowingLinks(given);
    if (folder.kind == EntryKind::kFolder) {
        std::wstring found = NormalisePath(FinalPathOf(folder.handle.get(), VOLUME_NAME_DOS));
        if (!found.empty())
            real = found;
        identity = IdentityOf(folder);
        // The main program counts only when it opens as a file directly inside the folder.
        holds = OpenEntry(folder, kProductMainProgram, EntryAccess::kPass).kind == EntryKind::kFile;
    }
    // Without a usable given path the verdict stays allowed; the empty paths then match no
    // install-folder rule.
    const TreeDeletion location = given.empty() ? TreeDeletion::kAllowed : PlaceVerdict(real);
    InstallFolderRecord &record = Record();
    // All fields are written under one lock, so a check on another thread never sees a mix of two
    // recordings.
    SectionLock hold(record.lock);
    record.given = given;
    record.real = real;
    record.identity = identity;
    record.holds_main_program = holds;
    record.location = location;
}

InstallFolderPlaces RecordedInstallFolder()
{
    InstallFolderRecord &record = Record();
    SectionLock hold(record.lock);
    return InstallFolderPlaces{record.given, record.real};
}

TreeDeletion CheckTreeDeletion(const std::wstring &path, std::wstring *checked)
{
    // An empty argument has its own verdict. A non-empty path that fails to normalise becomes
    // kProtectedFolder through PlaceVerdict.
    if (path.empty())
        return TreeDeletion::kEmptyPath;
    std::wstring target = NormalisePath(path);
    // checked receives the normalised target even when the verdict turns out to be a refusal.
    if (checked)
        *checked = target;
    const TreeDeletion place = PlaceVerdict(target);
    if (place != TreeDeletion::kAllowed)
        return place;
    InstallFolderRecord &record = Record();
    SectionLock hold(record.lock);
    // A refused real location refuses the install folder and everything inside it, whatever their
    // own place. Example: a given "D:\P" linked to the root "E:\" records kProtectedFolder, so
    // "D:\P\sub" also gets kProtectedFolder.
    if (InInstallFolder(record, target) && record.location != TreeDeletion::kAllowed)
        return record.location;
    // The install folder itself needs the main program recorded at start-up. When that holds,
    // checked is switched to the real location, so the caller acts where the folder really lies
    // rather than through the link.
    if (IsInstallFolder(record, target)) {
        if (!record.holds_main_program)
            return TreeDeletion::kNotProductFolder;
        if (checked)
            *checked = record.real;
    } else if (HoldsInstallFolder(record, target)) {
        return TreeDeletion::kNotProductFolder;
    }
    return TreeDeletion::kAllowed;
}

TreeDeletion CheckOpenedTree(const HeldEntry &top, const std::wstring &real_path)
{
    std::wstring checked;
    // real_path first goes through the full path check; checked then holds the path the verdict
    // applied to, which is the real location when it is the install folder.
    const TreeDeletion verdict = CheckTreeDeletion(real_path, &checked);
    if (verdict != TreeDeletion::kAllowed)
        return verdict;
    InstallFolderRecord &record = Record();
    SectionLock hold(record.lock);
    // Only for the install folder's real location, and only when an identity was recorded: the
    // opened top must be the folder recorded there at start-up.
    if (SamePath(record.real, checked) && record.identity.known &&
        !SameIdentity(record.identity, IdentityOf(top)))
        return TreeDeletion::kNotTheInstallFolder;
    return TreeDeletion::kAllowed;
}

TreeDeletion CheckInstallLocation(const std::wstring &install_folder, const HeldEntry &folder)
{
    // The place verdict rests on where the opened handle really lies; the install_folder text is
    // used only to find the record.
    const std::wstring real = NormalisePath(FinalPathOf(folder.handle.get(), VOLUME_NAME_DOS));
    const TreeDeletion place = PlaceVerdict(real);
    if (place != TreeDeletion::kAllowed)
        return place;
    InstallFolderRecord &record = Record();
    SectionLock hold(record.lock);
    // A given path equal to the recorded one must lead to the very folder recorded for it, or the
    // verdict is kNotTheInstallFolder.
    if (SamePath(record.given, NormalisePath(install_folder)) &&
        !SameIdentity(record.identity, IdentityOf(folder)))
        return TreeDeletion::kNotTheInstallFolder;
    return TreeDeletion::kAllowed;
}

const char *TreeDeletionText(TreeDeletion verdict)
{
    // Readable text for each verdict; a value outside the enumeration gets an empty string.
    switch (verdict) {
    case TreeDeletion::kAllowed:
        return "allowed";
    case TreeDeletion::kEmptyPath:
        return "empty path";
    case TreeDeletion::kProtectedFolder:
        return "a drive root, system or profile folder, or a folder that holds one";
    case TreeDeletion::kNotProductFolder:
        return "the install folder without the product's main program, or a folder above it";
    case TreeDeletion::kNotTheInstallFolder:
        return "not the folder found at the install folder's place when the uninstaller started";
    }
    return "";
}
