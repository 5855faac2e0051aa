#pragma once
// The resource pack: the layouts and images of the user interface, carried as one resource
// of type "PAK" (id 129) in the program. All numbers are unsigned 32-bit little-endian:
//
//   entry count N
//   N index entries: name length L in bytes, the name (L bytes of UTF-16LE, no terminator;
//                    a lower-case relative path with backslashes, e.g. "xml\main.xml"),
//                    offset of the file's data from the start of the pack, size in bytes
//   the files' data
//
// tools/make-pak.py writes packs; cmake/ResourcePack.cmake embeds them.
#include "ui/ui_windows.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class SkinBitmap;

// Where the framework gets its files and decoded images from.
class UIResLoader {
public:
    virtual ~UIResLoader() = default;
    // The file's bytes; empty when there is no such file.
    virtual std::string GetData(const std::wstring &name) = 0;
    // The decoded image, owned by the loader and shared by every caller; null when there is
    // no such file.
    virtual SkinBitmap *GetImage(const std::wstring &name) = 0;
};

struct PakEntry {
    uint32_t offset = 0;        // from the start of the pack
    uint32_t size = 0;
};

// The loader over one pack in memory. Images are decoded once per name and kept until the
// manager is destroyed or FreeImages is called; one of the two must happen before GDI+ shuts
// down (UIGdiplusSession does it, ui/ui_gdiplus.h).
class UIResoureMgr : public UIResLoader {
public:
    UIResoureMgr() = default;
    ~UIResoureMgr() override;
    UIResoureMgr(const UIResoureMgr &) = delete;
    UIResoureMgr &operator=(const UIResoureMgr &) = delete;

    // Indexes the pack of `size` bytes at `data`, which is neither copied nor freed and must
    // outlive the manager (module resource memory does). A name present twice keeps the later
    // entry. A null or torn pack (an index that does not fit in `size` bytes, or a name of odd
    // length) leaves the index empty and gives false; an entry whose data would reach past
    // the end of the pack is left out of the index.
    bool LoadPack(const void *data, size_t size);
    // LoadPack over resource "PAK" `id` of `module`; false (empty index) when it is missing.
    bool LoadPackResource(HMODULE module, WORD id);

    // Names are folded to lower case and compared exactly with the stored ones.
    std::string GetData(const std::wstring &name) override;
    SkinBitmap *GetImage(const std::wstring &name) override;
    // The index entry of a name; null when there is none.
    const PakEntry *FindEntry(const std::wstring &name) const;
    size_t GetEntryCount() const { return index_.size(); }
    // Frees every decoded image; a later GetImage decodes again. Pointers handed out before
    // are no longer valid, so windows showing them must be gone.
    void FreeImages();
    size_t GetImageCount() const { return images_.size(); }

private:
    std::map<std::wstring, PakEntry> index_;
    const BYTE *data_ = nullptr;
    size_t size_ = 0;
    std::map<std::wstring, SkinBitmap *> images_;      // owned, by folded name
};

// A resource name as the pack compares it: folded to lower case.
std::wstring FoldResourceName(const std::wstring &name);

// The process's loader, set by start-up before anything asks for a file; null until then.
UIResLoader *GetUIResLoader();
void SetUIResLoader(UIResLoader *loader);

// The bytes of resource `type`/`id` of `module` (null: the program's own module), read-only
// and valid while the module is loaded. False when there is no such resource.
bool FindModuleResource(HMODULE module, const wchar_t *type, WORD id, const BYTE **data,
                        DWORD *size);
