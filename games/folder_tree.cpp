/*
 * Removes or moves whole folder trees by recursing over FindFirstFileW listings. ListFolder
 * collects a folder's entries and marks links as files, so RemoveFolderTree deletes the link
 * itself and MoveFolderContents moves it as a single entry. RemoveEntry clears the read-only bit
 * before deleting. Removal keeps going past failures and reports success only for the top folder,
 * while moving stops at the first file that fails and leaves the emptied source folders where they
 * are.
 */
#include <windows.h>

#include "games/folder_tree.h"

#include <vector>

namespace {

// folder is true only for a real directory, never for a reparse point.
struct Entry {
    std::wstring name;
    bool folder;
};

// The entries of `folder`, without "." and "..". Links count as files: they are removed or
// moved as themselves, never entered.
bool ListFolder(const std::wstring &folder, std::vector<Entry> &entries)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    // ERROR_FILE_NOT_FOUND counts as an empty listing, so the result is true; any other failure,
    // such as a missing folder, gives false with no entries.
    if (search == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        const bool folder_entry = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entries.push_back({name, folder_entry && !link});
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return true;
}

bool RemoveEntry(const std::wstring &path, DWORD attributes)
{
    // Read-only files and folders refuse deletion, so the bit is cleared first; on failure the
    // attributes stay cleared.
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
    // Only a real directory is descended into; a directory junction is removed by RemoveDirectoryW
    // as itself, and its target is left untouched.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        std::vector<Entry> entries;
        // Listing and child failures are ignored here; the result rests only on removing the
        // folder itself, which fails if anything below it is still there.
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

bool MoveFolderContents(const std::wstring &from, const std::wstring &to)
{
    std::vector<Entry> entries;
    if (!ListFolder(from, entries))
        return false;
    // Failure is ignored, so an existing target folder is merged into and files of the same name
    // are replaced.
    CreateDirectoryW(to.c_str(), nullptr);
    for (const Entry &entry : entries) {
        // MOVEFILE_COPY_ALLOWED lets a file move across volumes by copying and then deleting the
        // source.
        const std::wstring source = from + L"\\" + entry.name;
        const std::wstring target = to + L"\\" + entry.name;
        if (entry.folder) {
            if (!MoveFolderContents(source, target))
                return false;
        } else if (!MoveFileExW(source.c_str(), target.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
            return false;
        }
    }
    return true;
}
