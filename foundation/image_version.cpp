// The file version of an executable image read through an open handle: a bounds-checked walk
// of the PE headers and resource tree to the version resource, so that the answer is about
// the very file the caller holds, whatever its path names by now.
#include "foundation/file_version.h"

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

const DWORD kMaxVersionResource = 1u << 20;
const WORD kVersionResourceType = 16;   // RT_VERSION
const WORD kVersionResourceId = 1;      // VS_VERSION_INFO
const DWORD kSubdirectoryFlag = 0x80000000u;

struct Section {
    DWORD virtual_address;
    DWORD virtual_size;
    DWORD raw_size;
    DWORD raw_offset;
};

class ImageReader {
public:
    explicit ImageReader(HANDLE file) : file_(file) {}

    bool ReadAt(ULONGLONG offset, void *out, DWORD size) const
    {
        LARGE_INTEGER position;
        position.QuadPart = static_cast<LONGLONG>(offset);
        DWORD read = 0;
        OVERLAPPED at = {};
        at.Offset = position.LowPart;
        at.OffsetHigh = static_cast<DWORD>(position.HighPart);
        return ReadFile(file_, out, size, &read, &at) && read == size;
    }

    // Reads `size` bytes at a relative virtual address that lies in a section's file data.
    bool ReadRva(DWORD rva, void *out, DWORD size) const
    {
        for (const Section &section : sections_) {
            if (rva < section.virtual_address)
                continue;
            const ULONGLONG into = rva - section.virtual_address;
            if (into + size > section.raw_size)
                continue;
            return ReadAt(section.raw_offset + into, out, size);
        }
        return false;
    }

    // Finds the resource directory; false when the file is not a PE image or has none.
    bool LoadHeaders()
    {
        IMAGE_DOS_HEADER dos;
        if (!ReadAt(0, &dos, sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0)
            return false;
        const ULONGLONG nt = static_cast<ULONGLONG>(dos.e_lfanew);
        DWORD signature = 0;
        IMAGE_FILE_HEADER header;
        if (!ReadAt(nt, &signature, sizeof signature) || signature != IMAGE_NT_SIGNATURE ||
            !ReadAt(nt + sizeof signature, &header, sizeof header))
            return false;
        const ULONGLONG optional = nt + sizeof signature + sizeof header;
        WORD magic = 0;
        if (!ReadAt(optional, &magic, sizeof magic))
            return false;

        DWORD directory_count = 0;
        ULONGLONG directories = 0;
        if (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
            directories = optional + offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory);
            ReadAt(optional + offsetof(IMAGE_OPTIONAL_HEADER32, NumberOfRvaAndSizes),
                   &directory_count, sizeof directory_count);
        } else if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
            directories = optional + offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory);
            ReadAt(optional + offsetof(IMAGE_OPTIONAL_HEADER64, NumberOfRvaAndSizes),
                   &directory_count, sizeof directory_count);
        } else {
            return false;
        }
        if (directory_count <= IMAGE_DIRECTORY_ENTRY_RESOURCE ||
            directories + (IMAGE_DIRECTORY_ENTRY_RESOURCE + 1) * sizeof(IMAGE_DATA_DIRECTORY) >
                optional + header.SizeOfOptionalHeader)
            return false;
        IMAGE_DATA_DIRECTORY resources;
        if (!ReadAt(directories + IMAGE_DIRECTORY_ENTRY_RESOURCE * sizeof resources, &resources,
                    sizeof resources) ||
            resources.VirtualAddress == 0)
            return false;
        resource_root_ = resources.VirtualAddress;

        const ULONGLONG table = optional + header.SizeOfOptionalHeader;
        for (WORD i = 0; i < header.NumberOfSections; ++i) {
            IMAGE_SECTION_HEADER entry;
            if (!ReadAt(table + ULONGLONG(i) * sizeof entry, &entry, sizeof entry))
                return false;
            sections_.push_back({entry.VirtualAddress, entry.Misc.VirtualSize,
                                 entry.SizeOfRawData, entry.PointerToRawData});
        }
        return true;
    }

    // The entry of a resource directory (`offset` from the resource root) with the id
    // `wanted`, else, when `or_first` is set, its first entry. Entries are (name or id, data).
    bool FindEntry(DWORD offset, WORD wanted, bool or_first,
                   IMAGE_RESOURCE_DIRECTORY_ENTRY &out) const
    {
        IMAGE_RESOURCE_DIRECTORY directory;
        if (!ReadRva(resource_root_ + offset, &directory, sizeof directory))
            return false;
        const DWORD count =
            DWORD(directory.NumberOfNamedEntries) + DWORD(directory.NumberOfIdEntries);
        if (count == 0)
            return false;
        std::vector<IMAGE_RESOURCE_DIRECTORY_ENTRY> entries(count);
        if (!ReadRva(resource_root_ + offset + sizeof directory, entries.data(),
                     count * sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY)))
            return false;
        for (const IMAGE_RESOURCE_DIRECTORY_ENTRY &entry : entries) {
            if (!(entry.Name & kSubdirectoryFlag) && entry.Name == wanted) {
                out = entry;
                return true;
            }
        }
        if (!or_first)
            return false;
        out = entries[0];
        return true;
    }

    bool ReadVersionResource(std::vector<unsigned char> &block) const
    {
        IMAGE_RESOURCE_DIRECTORY_ENTRY type, name, language;
        if (!FindEntry(0, kVersionResourceType, false, type) ||
            !(type.OffsetToData & kSubdirectoryFlag) ||
            !FindEntry(type.OffsetToData & ~kSubdirectoryFlag, kVersionResourceId, true, name) ||
            !(name.OffsetToData & kSubdirectoryFlag) ||
            !FindEntry(name.OffsetToData & ~kSubdirectoryFlag, LANG_NEUTRAL, true, language) ||
            (language.OffsetToData & kSubdirectoryFlag))
            return false;
        IMAGE_RESOURCE_DATA_ENTRY data;
        if (!ReadRva(resource_root_ + language.OffsetToData, &data, sizeof data) ||
            data.Size == 0 || data.Size > kMaxVersionResource)
            return false;
        block.resize(data.Size);
        return ReadRva(data.OffsetToData, block.data(), data.Size);
    }

private:
    HANDLE file_;
    DWORD resource_root_ = 0;
    std::vector<Section> sections_;
};

// VS_VERSIONINFO: length, value length, type, the key "VS_VERSION_INFO", padding to 32 bits,
// then the fixed file information as its value.
bool FixedInfoOfBlock(const std::vector<unsigned char> &block, VS_FIXEDFILEINFO &info)
{
    static const wchar_t kKey[] = L"VS_VERSION_INFO";
    const size_t key_offset = 3 * sizeof(WORD);
    const size_t value_offset = (key_offset + sizeof kKey + 3) & ~size_t(3);
    if (block.size() < value_offset + sizeof info)
        return false;
    WORD value_length = 0;
    memcpy(&value_length, block.data() + sizeof(WORD), sizeof value_length);
    if (value_length < sizeof info || memcmp(block.data() + key_offset, kKey, sizeof kKey) != 0)
        return false;
    memcpy(&info, block.data() + value_offset, sizeof info);
    return info.dwSignature == VS_FFI_SIGNATURE;
}

} // namespace

bool GetFileVersionOfHandle(HANDLE file, int &major, int &minor, int &build, int &revision)
{
    major = minor = build = revision = 0;
    ImageReader image(file);
    std::vector<unsigned char> block;
    VS_FIXEDFILEINFO info;
    if (!image.LoadHeaders() || !image.ReadVersionResource(block) || !FixedInfoOfBlock(block, info))
        return false;
    major = HIWORD(info.dwFileVersionMS);
    minor = LOWORD(info.dwFileVersionMS);
    build = HIWORD(info.dwFileVersionLS);
    revision = LOWORD(info.dwFileVersionLS);
    return true;
}
