#pragma once
// A GDI+ bitmap decoded from bytes in memory (an image of the resource pack).
#include "ui/ui_windows.h"

#include <objidl.h>
#include <gdiplus.h>

#include <cstddef>

namespace ui_detail {
// Holds the stream that the bitmap is decoded from. As a base listed before the bitmap, it
// outlives the GDI+ image, which may read the stream until it is disposed of.
struct SkinStreamHolder {
    explicit SkinStreamHolder(IStream *stream) : stream_(stream) {}
    ~SkinStreamHolder();
    SkinStreamHolder(const SkinStreamHolder &) = delete;
    SkinStreamHolder &operator=(const SkinStreamHolder &) = delete;
    IStream *stream_;
};
} // namespace ui_detail

class SkinBitmap : private ui_detail::SkinStreamHolder, public Gdiplus::Bitmap {
public:
    // Copies `size` bytes into a movable global memory block and decodes it through a stream
    // on that block. Null when the block or the stream cannot be made (or size is 0); bytes
    // that are no image still give an object, 0 x 0 and not drawable. The caller owns the
    // result (delete it before GDI+ shuts down).
    static SkinBitmap *FromBytes(const void *bytes, size_t size);

    // The image is disposed of first; then the stream is released, which frees the memory
    // block (the stream is its only owner).
    ~SkinBitmap() override = default;

private:
    explicit SkinBitmap(IStream *stream);
};
