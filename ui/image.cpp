/*
 * Turns bytes into a GDI+ bitmap: they are copied into a movable global memory block, a COM stream
 * is made over that block, and the bitmap decodes from the stream, whose reference the holder base
 * releases on destruction.
 */
#include "ui/image.h"

#include <cstring>

ui_detail::SkinStreamHolder::~SkinStreamHolder()
{
    if (stream_)
        stream_->Release();
}

SkinBitmap::SkinBitmap(IStream *stream)
    : ui_detail::SkinStreamHolder(stream), Gdiplus::Bitmap(stream, FALSE)
{
}

SkinBitmap *SkinBitmap::FromBytes(const void *bytes, size_t size)
{
    if (!bytes || size == 0)
        return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block)
        return nullptr;
    void *memory = GlobalLock(block);
    if (!memory) {
        GlobalFree(block);
        return nullptr;
    }
    memcpy(memory, bytes, size);
    // A movable block must be locked to get its address, and it is unlocked again before the
    // stream takes it over.
    GlobalUnlock(block);

    // From here on the stream owns the block and frees it on its last release.
    IStream *stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream)) || !stream) {
        GlobalFree(block);
        return nullptr;
    }
    return new SkinBitmap(stream);
}
