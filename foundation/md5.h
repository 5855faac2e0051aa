#pragma once
// RFC 1321 message digest.
#include <cstddef>
#include <cstdint>
#include <string>

class MD5 {
public:
    MD5();
    void Update(const void *bytes, size_t length);
    // Digest of everything added so far; the context can be updated further afterwards.
    const unsigned char *Finalize();
    void Transform(const unsigned char block[64]);

private:
    uint32_t state_[4];
    uint32_t count_[2];     // message length in bits, low word first
    unsigned char buffer_[64];
    unsigned char digest_[16];
    bool finalized_;
};

std::string DigestToHex(const unsigned char digest[16]);       // 32 lower-case hex digits
void BytesToHex(const unsigned char *bytes, char *out);        // out: at least 36 bytes
std::wstring Md5HexW(const std::wstring &text);                 // MD5 of the UTF-16LE units
