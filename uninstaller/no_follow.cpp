#include "uninstaller/no_follow.h"

#include <winternl.h>

#include <vector>

#include "foundation/link_entry.h"

namespace {

using NtCreateFileFn = NTSTATUS(NTAPI *)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                         PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);

const NTSTATUS kNameNotFound = static_cast<NTSTATUS>(0xC0000034);
const NTSTATUS kPathNotFound = static_cast<NTSTATUS>(0xC000003A);
const NTSTATUS kNoProcedure = static_cast<NTSTATUS>(0xC000007A);
const ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
const ULONG kShareNoDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;
const ULONG kOpenLinkItself = FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT |
                              FILE_SYNCHRONOUS_IO_NONALERT;

NtCreateFileFn NtCreateFileEntry()
{
    static NtCreateFileFn entry = reinterpret_cast<NtCreateFileFn>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtCreateFile"));
    return entry;
}

bool SameText(const std::wstring &a, const std::wstring &b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring Join(const std::wstring &folder, const std::wstring &name)
{
    if (!folder.empty() && folder.back() == L'\\')
        return folder + name;
    return folder + L"\\" + name;
}

// A full path as CreateFileW takes it whatever its length.
std::wstring LongForm(const std::wstring &path)
{
    if (path.compare(0, 2, L"\\\\") == 0)
        return L"\\\\?\\UNC\\" + path.substr(2);
    return L"\\\\?\\" + path;
}

ACCESS_MASK AccessFor(EntryAccess access)
{
    switch (access) {
    case EntryAccess::kHold:
        return FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    case EntryAccess::kDelete:
        return DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
    case EntryAccess::kPass:
        break;
    }
    return FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
}

// One name, or names joined by "\"; none of them empty, "." or "..", nor with a "/" or ":".
bool IsRelativeName(const std::wstring &name)
{
    size_t start = 0;
    for (;;) {
        size_t end = name.find(L'\\', start);
        std::wstring part = name.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (part.empty() || part == L"." || part == L".." || part.find(L'/') != std::wstring::npos ||
            part.find(L':') != std::wstring::npos)
            return false;
        if (end == std::wstring::npos)
            return true;
        start = end + 1;
    }
}

// The length of a full path's root: 3 for "C:\", up to the "\" after the share for
// "\\server\share\"; 0 when it has none.
size_t RootLength(const std::wstring &path)
{
    if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\')
        return 3;
    if (path.compare(0, 2, L"\\\\") != 0)
        return 0;
    const size_t server_end = path.find(L'\\', 2);
    const size_t share_end =
        server_end == std::wstring::npos ? server_end : path.find(L'\\', server_end + 1);
    return share_end == std::wstring::npos ? 0 : share_end + 1;
}

// Whether `entry`, opened inside `folder`, lies on the folder's volume.
bool OnVolumeOf(HeldEntry &entry, const HeldEntry &folder)
{
    entry.identity = IdentityOf(entry.handle.get());
    const FileIdentity folder_identity = IdentityOf(folder);
    return entry.identity.known && folder_identity.known &&
           entry.identity.volume == folder_identity.volume;
}

// What the open handle is, and where. It is in its place when it lies at `expected_place`, and,
// where a link could have led it to a place of the same path on another volume (a name of
// several folders, which follows links on the way, or a folder), on the volume of `folder`.
// The volume costs a call into the file system, so plain files opened by one name skip it.
void Classify(HeldEntry &entry, const std::wstring &expected_place, const HeldEntry *folder,
              bool crossed_folders)
{
    FILE_ATTRIBUTE_TAG_INFO tag = {};
    if (!GetFileInformationByHandleEx(entry.handle.get(), FileAttributeTagInfo, &tag, sizeof(tag))) {
        entry.kind = EntryKind::kUnopened;
        return;
    }
    entry.attributes = tag.FileAttributes;
    entry.place = FinalPathOf(entry.handle.get(), VOLUME_NAME_NONE);
    bool in_place = !entry.place.empty() && SameText(entry.place, expected_place);
    if (in_place && folder && !IsLinkEntry(tag.FileAttributes, tag.ReparseTag) &&
        (crossed_folders || (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)))
        in_place = OnVolumeOf(entry, *folder);
    entry.kind = KindOfEntry(tag.FileAttributes, tag.ReparseTag, in_place);
}

} // namespace

EntryKind KindOfEntry(DWORD attributes, DWORD reparse_tag, bool in_place)
{
    if (IsLinkEntry(attributes, reparse_tag))
        return EntryKind::kLink;
    if (!in_place)
        return EntryKind::kElsewhere;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::kFolder : EntryKind::kFile;
}

FileIdentity IdentityOf(HANDLE handle)
{
    FileIdentity identity;
    BY_HANDLE_FILE_INFORMATION info = {};
    if (handle && GetFileInformationByHandle(handle, &info)) {
        identity.known = true;
        identity.volume = info.dwVolumeSerialNumber;
        identity.index = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    return identity;
}

FileIdentity IdentityOf(const HeldEntry &entry)
{
    return entry.identity.known ? entry.identity : IdentityOf(entry.handle.get());
}

bool SameIdentity(const FileIdentity &a, const FileIdentity &b)
{
    return a.known && b.known && a.volume == b.volume && a.index == b.index;
}

OwnedHandle OpenInFolder(HANDLE folder, const std::wstring &name, ACCESS_MASK access, ULONG share,
                         ULONG disposition, ULONG options, long *status,
                         PSECURITY_DESCRIPTOR descriptor)
{
    NtCreateFileFn create = NtCreateFileEntry();
    if (!create || name.empty() || name.size() * sizeof(wchar_t) > 0xFFFF) {
        *status = kNoProcedure;
        return OwnedHandle();
    }
    UNICODE_STRING text;
    text.Buffer = const_cast<PWSTR>(name.c_str());
    text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, folder, descriptor);
    IO_STATUS_BLOCK io = {};
    HANDLE handle = nullptr;
    *status = create(&handle, access, &object, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                     disposition, options, nullptr, 0);
    return OwnedHandle(*status >= 0 ? handle : nullptr);
}

std::wstring FinalPathOf(HANDLE handle, DWORD volume_flag)
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (int attempt = 0; attempt < 2; ++attempt) {
        DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(),
                                                 static_cast<DWORD>(buffer.size()), volume_flag);
        if (!length)
            return std::wstring();
        if (length < buffer.size()) {
            std::wstring path(buffer.data(), length);
            if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0)
                return L"\\\\" + path.substr(8);
            if (path.compare(0, 4, L"\\\\?\\") == 0)
                return path.substr(4);
            return path;
        }
        buffer.resize(length + 1);
    }
    return std::wstring();
}

HeldEntry OpenEntry(const HeldEntry &folder, const std::wstring &name, EntryAccess access)
{
    HeldEntry entry;
    if (!folder.handle.valid() || folder.place.empty() || !IsRelativeName(name)) {
        entry.kind = EntryKind::kUnopened;
        return entry;
    }
    const ULONG share = access == EntryAccess::kHold ? kShareNoDelete : kShareAll;
    long status = 0;
    entry.handle = OpenInFolder(folder.handle.get(), name, AccessFor(access), share, FILE_OPEN,
                                kOpenLinkItself, &status);
    entry.held = entry.handle.valid();
    entry.deletable = entry.held && access == EntryAccess::kDelete;
    if (!entry.handle.valid() && status != kNameNotFound && status != kPathNotFound) {
        // In use without sharing: still look at what it is, without any right to change it.
        entry.handle = OpenInFolder(folder.handle.get(), name, FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                    kShareAll, FILE_OPEN, kOpenLinkItself, &status);
    }
    if (!entry.handle.valid()) {
        entry.kind = status == kNameNotFound || status == kPathNotFound ? EntryKind::kMissing
                                                                          : EntryKind::kUnopened;
        return entry;
    }
    Classify(entry, Join(folder.place, name), &folder, name.find(L'\\') != std::wstring::npos);
    return entry;
}

HeldEntry OpenEntryAt(const std::wstring &path, EntryAccess access)
{
    size_t slash = path.find_last_of(L'\\');
    if (slash == std::wstring::npos)
        return HeldEntry();   // not a full path
    if (slash + 1 == path.size()) {
        // A drive root is no link; it is opened as itself.
        HeldEntry root;
        root.handle = OwnedHandle(CreateFileW(LongForm(path).c_str(), AccessFor(access),
                                              access == EntryAccess::kHold ? kShareNoDelete : kShareAll,
                                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                              nullptr));
        if (!root.handle.valid()) {
            root.kind = EntryKind::kUnopened;
            return root;
        }
        root.held = true;
        root.deletable = access == EntryAccess::kDelete;
        Classify(root, FinalPathOf(root.handle.get(), VOLUME_NAME_NONE), nullptr, false);
        return root;
    }
    // Links on the way to the entry's folder are followed: the caller checked this path. The
    // folder is where the entry is looked for; what lies under it is decided by handles.
    const HeldEntry parent = OpenFolderFollowingLinks(path.substr(0, slash + 1));
    if (parent.kind != EntryKind::kFolder) {
        HeldEntry none;
        none.kind = parent.kind == EntryKind::kMissing ? EntryKind::kMissing : EntryKind::kUnopened;
        return none;
    }
    return OpenEntry(parent, path.substr(slash + 1), access);
}

HeldEntry OpenEntryWithoutLinks(const std::wstring &path, EntryAccess access)
{
    const size_t root_length = RootLength(path);
    if (!root_length || root_length >= path.size())
        return HeldEntry();
    HeldEntry folder = OpenEntryAt(path.substr(0, root_length), EntryAccess::kPass);
    size_t start = root_length;
    for (;;) {
        const size_t slash = path.find(L'\\', start);
        const std::wstring name =
            path.substr(start, slash == std::wstring::npos ? slash : slash - start);
        if (slash == std::wstring::npos)
            return OpenEntry(folder, name, access);
        HeldEntry next = OpenEntry(folder, name, EntryAccess::kPass);
        if (next.kind != EntryKind::kFolder) {
            HeldEntry none;
            none.kind =
                next.kind == EntryKind::kMissing ? EntryKind::kMissing : EntryKind::kElsewhere;
            return none;
        }
        folder = std::move(next);
        start = slash + 1;
    }
}

HeldEntry OpenFolderFollowingLinks(const std::wstring &path)
{
    HeldEntry folder;
    if (path.empty())
        return folder;
    folder.handle = OwnedHandle(CreateFileW(LongForm(path).c_str(), AccessFor(EntryAccess::kPass),
                                            kShareAll, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder.handle.valid()) {
        DWORD error = GetLastError();
        folder.kind = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                          ? EntryKind::kMissing
                          : EntryKind::kUnopened;
        return folder;
    }
    folder.held = true;
    FILE_ATTRIBUTE_TAG_INFO tag = {};
    folder.place = FinalPathOf(folder.handle.get(), VOLUME_NAME_NONE);
    folder.identity = IdentityOf(folder.handle.get());
    if (!GetFileInformationByHandleEx(folder.handle.get(), FileAttributeTagInfo, &tag, sizeof(tag)) ||
        folder.place.empty() || !folder.identity.known) {
        folder.kind = EntryKind::kUnopened;
        return folder;
    }
    folder.attributes = tag.FileAttributes;
    folder.kind = (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::kFolder : EntryKind::kFile;
    return folder;
}

std::vector<ListedItem> ListFolder(HANDLE folder)
{
    std::vector<ListedItem> items;
    std::vector<LONGLONG> buffer(8192);   // 64 KB, aligned for the records
    FILE_INFO_BY_HANDLE_CLASS request = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(folder, request, buffer.data(),
                                        static_cast<DWORD>(buffer.size() * sizeof(LONGLONG)))) {
        request = FileIdBothDirectoryInfo;
        const BYTE *record = reinterpret_cast<const BYTE *>(buffer.data());
        for (;;) {
            const auto *info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO *>(record);
            std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
            // A directory record carries a reparse point's tag in its EaSize field.
            if (name != L"." && name != L"..")
                items.push_back({name, info->FileAttributes, info->EaSize});
            if (!info->NextEntryOffset)
                break;
            record += info->NextEntryOffset;
        }
    }
    return items;
}

bool ListedAsFolder(const ListedItem &item)
{
    return (item.attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !IsLinkEntry(item.attributes, item.reparse_tag);
}

bool DeleteThroughHandle(const HeldEntry &entry)
{
    if (!entry.deletable || !entry.handle.valid())
        return false;
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return SetFileInformationByHandle(entry.handle.get(), FileDispositionInfo, &disposition,
                                      sizeof(disposition)) != FALSE;
}

bool ResetAttributesThroughHandle(const HeldEntry &entry)
{
    if (!entry.handle.valid())
        return false;
    FILE_BASIC_INFO basic = {};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(entry.handle.get(), FileBasicInfo, &basic, sizeof(basic)) !=
           FALSE;
}

bool RenameThroughHandle(const HeldEntry &entry, const std::wstring &target)
{
    if (!entry.deletable || !entry.handle.valid() || target.empty())
        return false;
    const std::wstring nt_target = L"\\??\\" + target;
    const size_t name_bytes = nt_target.size() * sizeof(wchar_t);
    std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + name_bytes, 0);
    auto *rename = reinterpret_cast<FILE_RENAME_INFO *>(buffer.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(name_bytes);
    memcpy(rename->FileName, nt_target.c_str(), name_bytes);
    return SetFileInformationByHandle(entry.handle.get(), FileRenameInfo, rename,
                                      static_cast<DWORD>(buffer.size())) != FALSE;
}
