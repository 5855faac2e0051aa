#include "updater/setup_digest.h"
#include "foundation/owned_handle.h"

#include <windows.h>

#include <memory>
#include <new>

namespace {

const DWORD kChunkBytes = 1u << 20;

} // namespace

std::string HexDigest(MD5 &context)
{
    static const char kDigits[] = "0123456789ABCDEF";
    const unsigned char *digest = context.Finalize();
    std::string hex(32, '0');
    for (int i = 0; i < 16; ++i) {
        hex[i * 2] = kDigits[digest[i] >> 4];
        hex[i * 2 + 1] = kDigits[digest[i] & 0x0F];
    }
    return hex;
}

std::string GetFileMd5(const std::wstring &path)
{
    // Full sharing: a virus scanner or an indexer that holds the file (often with write
    // access) must not make a good setup look unreadable.
    OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid())
        return std::string();
    std::unique_ptr<unsigned char[]> chunk(new (std::nothrow) unsigned char[kChunkBytes]);
    if (!chunk)
        return std::string();
    MD5 context;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.get(), chunk.get(), kChunkBytes, &read, nullptr))
            return std::string();
        if (read == 0)
            break;
        context.Update(chunk.get(), read);
    }
    return HexDigest(context);
}
