#include <windows.h>

#include "games/emulators/folder_tree.h"

#include <algorithm>
#include <vector>

#include "foundation/link_entry.h"

namespace {

struct Entry {
    std::wstring name;
    bool folder;
};

// Whether the entry at `path`, whose attributes are `attributes`, is a link. A search for the
// path itself gives its reparse tag (in dwReserved0); a search that fails, or that no longer
// finds a reparse point there, leaves the tag unknown.
bool IsLinkAt(const std::wstring &path, DWORD attributes)
{
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    DWORD tag = 0;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(path.c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            tag = found.dwReserved0;
        FindClose(search);
    }
    return IsLinkEntry(attributes, tag);
}

// A folder that is no link: one to enter.
bool IsRealFolderAt(const std::wstring &path, DWORD attributes)
{
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !IsLinkAt(path, attributes);
}

// The entries of `folder`, without "." and "..". Links count as files: they are removed or
// moved as themselves, never entered.
bool ListFolder(const std::wstring &folder, std::vector<Entry> &entries)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const bool link = IsLinkEntry(found.dwFileAttributes, found.dwReserved0);
        const bool folder_entry = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entries.push_back({name, folder_entry && !link});
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return true;
}

bool RemoveEntry(const std::wstring &path, DWORD attributes)
{
    if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return RemoveDirectoryW(path.c_str()) != FALSE;
    return DeleteFileW(path.c_str()) != FALSE;
}

} // namespace

bool RemoveFolderTree(const std::wstring &folder)
{
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true;
    if (IsRealFolderAt(folder, attributes)) {
        std::vector<Entry> entries;
        ListFolder(folder, entries);
        for (const Entry &entry : entries) {
            const std::wstring path = folder + L"\\" + entry.name;
            if (entry.folder)
                RemoveFolderTree(path);
            else
                RemoveEntry(path, GetFileAttributesW(path.c_str()));
        }
    }
    return RemoveEntry(folder, attributes);
}

namespace {

// The files and folders below `folder`, as names relative to it, folders before what they hold.
bool ListTree(const std::wstring &folder, const std::wstring &relative, std::vector<std::wstring> &files,
              std::vector<std::wstring> &folders)
{
    std::vector<Entry> entries;
    if (!ListFolder(relative.empty() ? folder : folder + L"\\" + relative, entries))
        return false;
    for (const Entry &entry : entries) {
        const std::wstring name = relative.empty() ? entry.name : relative + L"\\" + entry.name;
        if (!entry.folder) {
            files.push_back(name);
            continue;
        }
        folders.push_back(name);
        if (!ListTree(folder, name, files, folders))
            return false;
    }
    return true;
}

// Makes `root` + "\\" + `relative` (`root` itself when empty) unless it is a folder already;
// notes each folder it makes. A file or a link in the way fails.
bool MakeFolder(const std::wstring &root, const std::wstring &relative, std::vector<std::wstring> &made)
{
    const std::wstring path = relative.empty() ? root : root + L"\\" + relative;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return IsRealFolderAt(path, attributes);
    if (!CreateDirectoryW(path.c_str(), nullptr))
        return false;
    made.push_back(path);
    return true;
}

// The folders that the file `relative` below `root` lies in.
bool MakeFoldersOf(const std::wstring &root, const std::wstring &relative, std::vector<std::wstring> &made)
{
    if (!MakeFolder(root, L"", made))
        return false;
    for (size_t slash = relative.find(L'\\'); slash != std::wstring::npos; slash = relative.find(L'\\', slash + 1)) {
        if (!MakeFolder(root, relative.substr(0, slash), made))
            return false;
    }
    return true;
}

// Removes `path` when it is a file or a link (the link itself, never what it leads to); a folder
// stays with what it holds.
void RemoveUnlessFolder(const std::wstring &path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    if (!IsRealFolderAt(path, attributes))
        RemoveEntry(path, attributes);
}

// A folder below `aside` that does not exist yet, for the files one placement sets aside; empty
// when none of the names tried is free.
std::wstring FreeAsideFolder(const std::wstring &aside)
{
    const int kNamesTried = 1000;
    for (int number = 1; number <= kNamesTried; ++number) {
        const std::wstring folder = aside + L"\\" + std::to_wstring(number);
        if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
                return folder;
        }
    }
    return std::wstring();
}

// The steps of one placement, so that a failure can take them back in reverse. The files it
// replaces go into a folder of its own below `aside`, never over what an earlier placement
// left there.
class Placement {
public:
    Placement(const std::wstring &from, const std::wstring &to, const std::wstring &aside,
              const std::wstring &own_aside)
        : from_(from), to_(to), aside_(aside), own_aside_(own_aside)
    {
    }

    bool MakeFolders(const std::vector<std::wstring> &folders)
    {
        if (!MakeFolder(to_, L"", made_))
            return false;
        for (const std::wstring &folder : folders) {
            if (!MakeFolder(to_, folder, made_))
                return false;
        }
        return true;
    }

    // Moves one file in, after setting aside the file it replaces.
    bool PlaceFile(const std::wstring &relative)
    {
        Step step{relative, false};
        const std::wstring target = to_ + L"\\" + relative;
        const std::wstring set_aside = own_aside_ + L"\\" + relative;
        if (!MakeFoldersOf(to_, relative, made_))
            return false;
        if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
            std::vector<std::wstring> made_aside;   // the whole tree goes at the end
            if (!MakeFolder(aside_, L"", made_aside) ||
                !MakeFoldersOf(own_aside_, relative, made_aside) ||
                !MoveFileExW(target.c_str(), set_aside.c_str(), 0))
                return false;
            step.replaced = true;
        }
        if (!MoveFileExW((from_ + L"\\" + relative).c_str(), target.c_str(), 0)) {
            if (step.replaced)
                MoveFileExW(set_aside.c_str(), target.c_str(), 0);
            return false;
        }
        steps_.push_back(step);
        return true;
    }

    // Every step in reverse. What could not be put back stays below `aside` rather than go, and
    // so does whatever an earlier placement left there.
    void TakeBack()
    {
        bool restored = true;
        for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
            const std::wstring target = to_ + L"\\" + step->relative;
            MoveFileExW(target.c_str(), (from_ + L"\\" + step->relative).c_str(), 0);
            if (step->replaced) {
                const std::wstring set_aside = own_aside_ + L"\\" + step->relative;
                restored = MoveFileExW(set_aside.c_str(), target.c_str(), 0) && restored;
            }
        }
        for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder)
            RemoveDirectoryW(folder->c_str());
        if (restored) {
            RemoveFolderTree(own_aside_);
            RemoveDirectoryW(aside_.c_str());   // only when nothing else is left in it
        }
    }

private:
    struct Step {
        std::wstring relative;
        bool replaced;   // a file of the same name was set aside
    };
    std::wstring from_, to_, aside_, own_aside_;
    std::vector<Step> steps_;
    std::vector<std::wstring> made_;   // folders made below `to`, in order
};

} // namespace

bool PlaceFolderContents(const std::wstring &from, const std::wstring &to, const std::wstring &aside,
                         bool (*last)(const std::wstring &relative))
{
    std::vector<std::wstring> files, folders;
    if (!ListTree(from, L"", files, folders))
        return false;
    std::sort(files.begin(), files.end());
    if (last)
        std::stable_partition(files.begin(), files.end(), [last](const std::wstring &name) { return !last(name); });
    // The set-aside name is the placement's own: a file or a link there is no earlier call's
    // leftover, and would stop every placement that replaces a file.
    RemoveUnlessFolder(aside);
    const std::wstring own_aside = FreeAsideFolder(aside);
    if (own_aside.empty())
        return false;

    Placement placement(from, to, aside, own_aside);
    bool placed = placement.MakeFolders(folders);
    for (size_t i = 0; placed && i < files.size(); ++i)
        placed = placement.PlaceFile(files[i]);
    if (!placed) {
        placement.TakeBack();
        return false;
    }
    RemoveFolderTree(aside);
    return true;
}
