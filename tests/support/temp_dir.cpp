/*
 * Temporary folders and whole-file helpers for tests. TempDir makes a uniquely named folder under
 * the system temp path and removes it, with its contents, when destroyed; RemoveTree does the
 * removal through the shell without any prompts or UI. WriteWholeFile and ReadWholeFile replace or
 * read a file in one go. FolderSnapshot records every file and folder below a root with its size
 * and last-write time, so a test can compare two snapshots to see what changed.
 */
#include "tests/support/temp_dir.h"

#include <windows.h>
#include <shellapi.h>

#include <atomic>

namespace testing_support {

TempDir::TempDir()
{
    // This counter is shared by every TempDir in the process. Together with the process id it
    // gives names like "vt1234_0" and "vt1234_1" that differ between objects and between
    // processes.
    static std::atomic<unsigned> counter{0};
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    for (;;) {
        std::wstring candidate = std::wstring(base) + L"vt" + std::to_wstring(GetCurrentProcessId()) +
                                 L"_" + std::to_wstring(counter++);
        if (CreateDirectoryW(candidate.c_str(), nullptr)) {
            path_ = candidate + L"\\";
            return;
        }
        // A taken name moves on to the next number. Any other error leaves path_ empty, so the
        // destructor removes nothing.
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return;
    }
}

TempDir::~TempDir()
{
    if (!path_.empty())
        RemoveTree(path_);
}

bool RemoveTree(const std::wstring &folder)
{
    std::wstring from = folder;
    // The trailing backslash is dropped so the shell is given the folder itself.
    if (!from.empty() && from.back() == L'\\')
        from.pop_back();
    from.push_back(L'\0');   // SHFileOperation wants a double-terminated list
    SHFILEOPSTRUCTW op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    return SHFileOperationW(&op) == 0;
}

bool WriteWholeFile(const std::wstring &path, const std::string &bytes)
{
    // No sharing plus CREATE_ALWAYS empties an existing file, and the open fails while anyone else
    // holds the file.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

bool ReadWholeFile(const std::wstring &path, std::string *bytes)
{
    // Delete sharing too: a file just renamed into place can still be open for the rename.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bytes->clear();
    char buffer[65536];
    DWORD got = 0;
    // The loop ends at end of file, when zero bytes are read, or on a read error; either way it
    // returns true with the bytes read so far.
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes->append(buffer, got);
    CloseHandle(file);
    return true;
}

namespace {

void AddToSnapshot(const std::wstring &root, const std::wstring &relative,
                   std::map<std::wstring, std::wstring> &snapshot)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((root + relative + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // The two 32-bit halves make the 64-bit file size and the last-write time in FILETIME
        // ticks.
        ULARGE_INTEGER size = {{found.nFileSizeLow, found.nFileSizeHigh}};
        ULARGE_INTEGER written = {{found.ftLastWriteTime.dwLowDateTime,
                                   found.ftLastWriteTime.dwHighDateTime}};
        // Keys are paths relative to the root, with backslashes; folders get "<folder>" and are
        // then walked depth-first.
        snapshot[relative + name] = folder ? L"<folder>"
                                           : std::to_wstring(size.QuadPart) + L" bytes, written " +
                                                 std::to_wstring(written.QuadPart);
        if (folder)
            AddToSnapshot(root, relative + name + L"\\", snapshot);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

} // namespace

std::map<std::wstring, std::wstring> FolderSnapshot(const std::wstring &folder)
{
    std::wstring root = folder;
    if (!root.empty() && root.back() != L'\\')
        root += L'\\';
    std::map<std::wstring, std::wstring> snapshot;
    AddToSnapshot(root, L"", snapshot);
    return snapshot;
}

bool FileExists(const std::wstring &path)
{
    // This is also true for a folder.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace testing_support
