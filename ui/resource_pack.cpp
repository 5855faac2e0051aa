/*
 * Indexes a resource pack held in memory and serves its files by name. LoadPack reads the entry
 * table through PackReader into a name-to-entry map, GetData copies a file's bytes, and GetImage
 * decodes a file once and caches the bitmap by folded name. The pack's memory is only referenced
 * through data_, so every lookup reads it in place.
 */
#include "ui/resource_pack.h"

#include "ui/image.h"

#include <cstring>
#include <cwctype>

// Each UTF-16 unit is lowered on its own with towlower, so "XML\Main.xml" gives "xml\main.xml".
std::wstring FoldResourceName(const std::wstring &name)
{
    std::wstring folded(name);
    for (wchar_t &c : folded)
        c = static_cast<wchar_t>(towlower(c));
    return folded;
}

namespace {

// Not owned: SetUIResLoader only stores the pointer, and nothing here deletes it.
UIResLoader *g_res_loader = nullptr;

// Reads the pack sequentially; every read is checked against the end.
class PackReader {
public:
    PackReader(const BYTE *data, size_t size) : data_(data), size_(size) {}

    bool ReadU32(uint32_t *value)
    {
        // pos_ never exceeds size_, so the subtraction cannot wrap; with fewer than four bytes
        // left the read fails without moving.
        if (size_ - pos_ < 4)
            return false;
        const BYTE *p = data_ + pos_;
        *value = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                 static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
        pos_ += 4;
        return true;
    }

    bool ReadName(uint32_t bytes, std::wstring *name)
    {
        if (bytes % 2 != 0 || size_ - pos_ < bytes)
            return false;
        name->resize(bytes / 2);
        const BYTE *p = data_ + pos_;
        for (size_t i = 0; i < name->size(); ++i)
            (*name)[i] = static_cast<wchar_t>(p[2 * i] | p[2 * i + 1] << 8);
        pos_ += bytes;
        return true;
    }

private:
    const BYTE *data_;
    size_t size_;
    size_t pos_ = 0;
};

} // namespace

UIResoureMgr::~UIResoureMgr()
{
    FreeImages();
}

void UIResoureMgr::FreeImages()
{
    for (auto &image : images_)
        delete image.second;
    images_.clear();
}

bool UIResoureMgr::LoadPack(const void *data, size_t size)
{
    // The index is cleared before parsing and the new one is built aside, so a failed parse leaves
    // it empty rather than half filled.
    index_.clear();
    data_ = static_cast<const BYTE *>(data);
    size_ = data ? size : 0;

    PackReader reader(data_, size_);
    uint32_t count = 0;
    if (!data_ || !reader.ReadU32(&count))
        return false;
    std::map<std::wstring, PakEntry> index;
    std::wstring name;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t name_bytes = 0;
        PakEntry entry;
        // A count larger than the number of entries present runs the reader past the end, which
        // fails the whole pack.
        if (!reader.ReadU32(&name_bytes) || !reader.ReadName(name_bytes, &name) ||
            !reader.ReadU32(&entry.offset) || !reader.ReadU32(&entry.size))
            return false;
        // In 64 bits offset + size cannot wrap around.
        if (static_cast<uint64_t>(entry.offset) + entry.size > size_) {
            index.erase(name);          // a bad later entry hides an earlier one of its name
            continue;
        }
        // Assignment lets a later entry with a duplicate name replace an earlier one.
        index[name] = entry;
    }
    index_.swap(index);
    return true;
}

bool UIResoureMgr::LoadPackResource(HMODULE module, WORD id)
{
    const BYTE *data = nullptr;
    DWORD size = 0;
    if (!FindModuleResource(module, L"PAK", id, &data, &size))
        return LoadPack(nullptr, 0);
    return LoadPack(data, size);
}

const PakEntry *UIResoureMgr::FindEntry(const std::wstring &name) const
{
    auto found = index_.find(FoldResourceName(name));
    return found == index_.end() ? nullptr : &found->second;
}

std::string UIResoureMgr::GetData(const std::wstring &name)
{
    const PakEntry *entry = FindEntry(name);
    if (!entry)
        return std::string();
    // The bytes are copied out of the pack, so a missing name and a zero-size entry both give an
    // empty string.
    return std::string(reinterpret_cast<const char *>(data_ + entry->offset), entry->size);
}

SkinBitmap *UIResoureMgr::GetImage(const std::wstring &name)
{
    const std::wstring folded = FoldResourceName(name);
    auto cached = images_.find(folded);
    if (cached != images_.end())
        return cached->second;

    const PakEntry *entry = FindEntry(folded);
    if (!entry)
        return nullptr;
    SkinBitmap *image = SkinBitmap::FromBytes(data_ + entry->offset, entry->size);
    // A failed decode is not cached, so the next call tries again; zero-size entries never decode,
    // because FromBytes refuses size 0.
    if (image)
        images_[folded] = image;
    return image;
}

UIResLoader *GetUIResLoader()
{
    return g_res_loader;
}

void SetUIResLoader(UIResLoader *loader)
{
    g_res_loader = loader;
}

bool FindModuleResource(HMODULE module, const wchar_t *type, WORD id, const BYTE **data,
                        DWORD *size)
{
    *data = nullptr;
    *size = 0;
    if (!module)
        module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (!found)
        return false;
    HGLOBAL loaded = LoadResource(module, found);
    const void *bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes)
        return false;
    *data = static_cast<const BYTE *>(bytes);
    *size = SizeofResource(module, found);
    return true;
}
