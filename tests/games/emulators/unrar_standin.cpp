// Stand-in for the RAR extraction library "unrar.dll": the published entry points over
// libarchive's RAR 4 and RAR 5 readers, so that real archives are read. Result codes follow
// the published interface: 10 at the end of the archive, 12 for damaged data, 13 for a file
// that is no archive, 15 for one that cannot be opened, 16 for a target that cannot be made,
// 22 for an encrypted entry. Folder entries are made with their parents; a link entry, when it
// is extracted, becomes a small file that names its target. Every call is logged, one line each, to "unrar-calls.log" beside the
// library.
//
// Variants of the same source:
//   UNRAR_FAULT_OPEN      RAROpenArchiveEx writes through a null pointer
//   UNRAR_FAULT_EXTRACT   RARProcessFileW does, on its first extraction
//   (a .def without RARSetCallback gives the library that lacks that entry point)
#include <windows.h>

#include <archive.h>
#include <archive_entry.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "games/emulators/unrar_api.h"
#include "tests/support/stand_in_log.h"

namespace {

// Module handle of this library, recorded at process attach; Beside uses it so the call log lands
// in the library's own folder.
HMODULE g_module;

// The object handed back to callers as the archive HANDLE. reader holds libarchive's state for the
// whole session; entry is the header most recently read, and it is cleared when a header read
// fails so that RARProcessFileW can refuse to act on it; encrypted holds the current entry's flag
// so WriteData can report a read failure as a missing password.
struct Archive {
    struct archive *reader = nullptr;
    struct archive_entry *entry = nullptr;
    bool encrypted = false;
};

std::wstring Beside(const wchar_t *name)
{
    return stand_in::FolderOf(g_module) + name;
}

using stand_in::Utf8;

// Appends one CRLF-terminated line per call, so each logged call is one line of the log.
void Log(const std::string &line)
{
    stand_in::AppendToFile(Beside(L"unrar-calls.log"), line + "\r\n");
}

// Referenced only in the fault variants. The volatile pointer keeps the compiler from dropping the
// store, so the null write really happens.
[[maybe_unused]] void Fault()
{
    volatile int *nowhere = nullptr;
    *nowhere = 1;
}

// Creates every ancestor, then the path itself. The scan starts at index 3 so the drive root is
// never attempted: "C:\x\y\z" tries "C:\x", then "C:\x\y", then the full path. Failures on
// ancestors are ignored. Only the last step decides the result, and a folder that already exists
// counts as success.
bool MakeFolders(const std::wstring &path)
{
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// Prefers libarchive's wide name and otherwise converts the UTF-8 one; n counts the terminator, so
// the string gets n-1 characters. Forward slashes become backslashes and trailing ones are
// stripped, so "dir/" yields "dir". It yields an empty name when neither form exists.
std::wstring EntryName(struct archive_entry *entry)
{
    const wchar_t *wide = archive_entry_pathname_w(entry);
    std::wstring name;
    if (wide) {
        name = wide;
    } else if (const char *narrow = archive_entry_pathname(entry)) {
        int n = MultiByteToWideChar(CP_UTF8, 0, narrow, -1, nullptr, 0);
        name.assign(n > 0 ? n - 1 : 0, L'\0');
        if (n > 1)
            MultiByteToWideChar(CP_UTF8, 0, narrow, -1, &name[0], n);
    }
    for (wchar_t &ch : name) {
        if (ch == L'/')
            ch = L'\\';
    }
    while (!name.empty() && name.back() == L'\\')
        name.pop_back();
    return name;
}

// Makes the parent folders, creates or truncates the file, then copies the entry's data until
// libarchive reports the end.
int WriteData(Archive &archive, const std::wstring &target)
{
    size_t slash = target.find_last_of(L'\\');
    if (slash != std::wstring::npos)
        MakeFolders(target.substr(0, slash));
    HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return kUnrarCreateFailed;
    // Static so the 64 KiB buffer is not placed on the stack.
    static char buffer[65536];
    int result = kUnrarSuccess;
    for (;;) {
        la_ssize_t got = archive_read_data(archive.reader, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            // A read error on an encrypted entry becomes the missing-password code (22); on any
            // other entry it becomes damaged data (12).
            result = archive.encrypted ? kUnrarMissingPassword : kUnrarBadData;
            break;
        }
        DWORD written = 0;
        // A short write is treated as a failure, the same as a failed call.
        if (!WriteFile(file, buffer, static_cast<DWORD>(got), &written, nullptr) || written != got) {
            result = kUnrarWriteFailed;
            break;
        }
    }
    CloseHandle(file);
    // Deletes the partial file on any failure, so no truncated output is left behind.
    if (result != kUnrarSuccess)
        DeleteFileW(target.c_str());
    return result;
}

} // namespace

extern "C" {

// Resolves the archive name, preferring the wide form. It checks that the file exists, then opens
// it with only the RAR 4 and RAR 5 readers enabled. On success it returns a new Archive as the
// handle; on failure it returns null, with the reason in OpenResult. The comment buffer and the
// callback are only logged.
HANDLE WINAPI RAROpenArchiveEx(RAROpenArchiveDataEx *data)
{
#ifdef UNRAR_FAULT_OPEN
    Log("RAROpenArchiveEx fault");
    Fault();
#endif
    std::wstring name = data->ArcNameW ? data->ArcNameW : L"";
    Log("RAROpenArchiveEx mode=" + std::to_string(data->OpenMode) + " name=" + Utf8(name) +
        " ansi=" + (data->ArcName ? data->ArcName : "") + " comment_size=" +
        std::to_string(data->CmtBufSize) + " callback=" + (data->Callback ? "set" : "none"));
    data->OpenResult = kUnrarSuccess;
    // Falls back to the ANSI name, converted with the system code page, when no wide name was
    // given.
    if (name.empty() && data->ArcName) {
        int n = MultiByteToWideChar(CP_ACP, 0, data->ArcName, -1, nullptr, 0);
        name.assign(n > 0 ? n - 1 : 0, L'\0');
        if (n > 1)
            MultiByteToWideChar(CP_ACP, 0, data->ArcName, -1, &name[0], n);
    }
    // A path that does not exist reports "cannot be opened" (15). A file that exists but is
    // refused by both readers reports "not an archive" (13).
    if (GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) {
        data->OpenResult = kUnrarOpenFailed;
        return nullptr;
    }
    Archive *archive = new Archive;
    archive->reader = archive_read_new();
    archive_read_support_format_rar(archive->reader);
    archive_read_support_format_rar5(archive->reader);
    if (archive_read_open_filename_w(archive->reader, name.c_str(), 65536) != ARCHIVE_OK) {
        archive_read_free(archive->reader);
        delete archive;
        data->OpenResult = kUnrarBadArchive;
        return nullptr;
    }
    return archive;
}

// Frees the reader and the Archive made by RAROpenArchiveEx; the handle must not be used
// afterwards.
int WINAPI RARCloseArchive(HANDLE handle)
{
    Log("RARCloseArchive");
    Archive *archive = static_cast<Archive *>(handle);
    archive_read_free(archive->reader);
    delete archive;
    return kUnrarSuccess;
}

// Advances to the next entry. A warning from libarchive still counts as a readable header.
int WINAPI RARReadHeaderEx(HANDLE handle, RARHeaderDataEx *header)
{
    Archive *archive = static_cast<Archive *>(handle);
    int read = archive_read_next_header(archive->reader, &archive->entry);
    if (read == ARCHIVE_EOF) {
        Log("RARReadHeaderEx end");
        return kUnrarEndArchive;
    }
    if (read != ARCHIVE_OK && read != ARCHIVE_WARN) {
        Log("RARReadHeaderEx bad data");
        archive->entry = nullptr;
        return kUnrarBadData;
    }
    const std::wstring name = EntryName(archive->entry);
    // The name is cut to 1023 characters plus terminator. The ANSI copy is converted into the
    // 1024-byte field, and its last byte is forced to zero in case the conversion filled it.
    wcsncpy(header->FileNameW, name.c_str(), 1023);
    header->FileNameW[1023] = L'\0';
    WideCharToMultiByte(CP_ACP, 0, header->FileNameW, -1, header->FileName, 1024, nullptr, nullptr);
    header->FileName[1023] = '\0';
    const auto type = archive_entry_filetype(archive->entry);
    archive->encrypted = archive_entry_is_encrypted(archive->entry) != 0;
    header->Flags = (type == AE_IFDIR ? kUnrarEntryDirectory : 0) |
                    (archive->encrypted ? kUnrarEntryEncrypted : 0);
    // The 64-bit size is split in two halves: 5 GiB, which is 0x140000000, gives UnpSize
    // 0x40000000 and UnpSizeHigh 1.
    const la_int64_t size = archive_entry_size(archive->entry);
    header->UnpSize = static_cast<unsigned>(size);
    header->UnpSizeHigh = static_cast<unsigned>(static_cast<unsigned long long>(size) >> 32);
    header->FileAttr = type == AE_IFDIR ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    // A symbolic link gives 2, an entry with a hard-link target gives 4, and anything else gives
    // 0.
    header->RedirType = type == AE_IFLNK ? 2 : archive_entry_hardlink(archive->entry) ? 4 : 0;
    Log("RARReadHeaderEx " + Utf8(name) + (type == AE_IFDIR ? " folder" : "") +
        (header->RedirType ? " link" : ""));
    return kUnrarSuccess;
}

// The target is dest_name when given, otherwise dest_path, a backslash and the entry name. Skip
// moves past the data. Extract writes a link note, makes a folder, or writes the file. Any other
// operation reads the data through and throws it away.
int WINAPI RARProcessFileW(HANDLE handle, int operation, wchar_t *dest_path, wchar_t *dest_name)
{
    Archive *archive = static_cast<Archive *>(handle);
    std::wstring target = dest_name ? dest_name : L"";
    Log("RARProcessFileW op=" + std::to_string(operation) + " path=" + Utf8(dest_path ? dest_path : L"") +
        " name=" + Utf8(target));
#ifdef UNRAR_FAULT_EXTRACT
    if (operation == kUnrarExtract)
        Fault();
#endif
    // Fails when no header has been read yet, or when the last header read failed.
    if (!archive->entry)
        return kUnrarBadData;
    if (operation == kUnrarSkip)
        return archive_read_data_skip(archive->reader) == ARCHIVE_OK ? kUnrarSuccess : kUnrarBadData;
    if (target.empty() && dest_path)
        target = std::wstring(dest_path) + L"\\" + EntryName(archive->entry);
    const auto type = archive_entry_filetype(archive->entry);
    const wchar_t *link = type == AE_IFLNK ? archive_entry_symlink_w(archive->entry)
                                           : archive_entry_hardlink_w(archive->entry);
    // A link becomes a small file holding "link to " and its target in UTF-8. The entry's data is
    // not read.
    if (operation == kUnrarExtract && link) {
        const std::string text = "link to " + Utf8(link);
        HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return kUnrarCreateFailed;
        DWORD written = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(file);
        return kUnrarSuccess;
    }
    // Reached only by operations other than skip and extract. Draining the data in 4 KiB pieces
    // still lets damaged data be reported.
    if (operation != kUnrarExtract || link) {
        char sink[4096];
        la_ssize_t got;
        while ((got = archive_read_data(archive->reader, sink, sizeof sink)) > 0) {
        }
        return got < 0 ? kUnrarBadData : kUnrarSuccess;
    }
    // Folder entries are made together with their parents instead of being written.
    if (type == AE_IFDIR)
        return MakeFolders(target) ? kUnrarSuccess : kUnrarCreateFailed;
    return WriteData(*archive, target);
}

// The password is only logged, never used, so encrypted entries fail when their data is read.
void WINAPI RARSetPassword(HANDLE, char *)
{
    Log("RARSetPassword");
}

// The callback is logged but not stored, so it is never invoked.
void WINAPI RARSetCallback(HANDLE, UnrarCallback, LPARAM)
{
    Log("RARSetCallback");
}

// Records the module handle at process attach, before any entry point can log.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        g_module = instance;
    return TRUE;
}

} // extern "C"
