/*
 * Checks the MD5 class and its hex helpers: Update feeds bytes in any number of pieces, Finalize
 * returns the 16-byte digest, and DigestToHex, BytesToHex and Md5HexW write it as 32 lower-case
 * hex digits. The tests cover the standard test vectors, pieces around the 64-byte block size,
 * repeated Finalize calls and Update after Finalize, wide strings hashed as UTF-16LE bytes, and
 * how far the hex buffer is written.
 */
#include "foundation/md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Hashes the whole input in a single Update; the other tests compare against this one-piece
// digest.
std::string HexOf(const std::string &input)
{
    MD5 md5;
    md5.Update(input.data(), input.size());
    return DigestToHex(md5.Finalize());
}

TEST(Md5, Rfc1321TestSuite)
{
    struct Case {
        const char *input;
        const char *digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890"
         "123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.digest, HexOf(c.input)) << '"' << c.input << '"';
}

TEST(Md5, PiecesOfAnySizeGiveTheDigestOfTheWhole)
{
    std::string input;
    // 1000 bytes are 15 full 64-byte blocks plus a 40-byte tail; i * 7 + 3 gives varied byte
    // values rather than a uniform fill.
    for (int i = 0; i < 1000; ++i)
        input.push_back(static_cast<char>(i * 7 + 3));
    const std::string whole = HexOf(input);

    // Piece sizes of 1, 63, 64 and 65 make the internal block buffer fill exactly, fall one short
    // and overflow by one.
    for (size_t piece : {size_t(1), size_t(63), size_t(64), size_t(65)}) {
        MD5 md5;
        for (size_t pos = 0; pos < input.size(); pos += piece)
            md5.Update(input.data() + pos, std::min(piece, input.size() - pos));
        EXPECT_EQ(whole, DigestToHex(md5.Finalize())) << "pieces of " << piece;
    }
}

TEST(Md5, FinalizeTwiceAndUpdateAfterFinalize)
{
    MD5 md5;
    md5.Update("ab", 2);
    std::string first = DigestToHex(md5.Finalize());
    // A second Finalize must give the same digest rather than padding the message again.
    const unsigned char *again = md5.Finalize();
    EXPECT_EQ(first, DigestToHex(again));
    EXPECT_EQ(HexOf("ab"), first);

    // Update after Finalize continues the message, so the next digest is that of "abc".
    md5.Update("c", 1);
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", DigestToHex(md5.Finalize()));   // "abc"

    // Padding that spills into a second block (index 56 and above) must not disturb the state.
    std::string long_input(60, 'x');
    // 60 bytes leave the 0x80 pad byte at index 60, past 56 where the length goes, so padding
    // needs a second block.
    MD5 spill;
    spill.Update(long_input.data(), long_input.size());
    spill.Finalize();
    spill.Update("y", 1);
    EXPECT_EQ(HexOf(long_input + "y"), DigestToHex(spill.Finalize()));
}

TEST(Md5, HexForms)
{
    EXPECT_EQ(L"d41d8cd98f00b204e9800998ecf8427e", Md5HexW(L""));
    // "a" as UTF-16LE is the two bytes 61 00; a non-ASCII unit adds its high byte.
    EXPECT_EQ(std::wstring(L"4144e195f46de78a3623da7364d04f11"), Md5HexW(L"a"));
    // The UTF-16LE units of "a", U+00E9 and U+1234: 61 00, e9 00, 34 12.
    std::string units("\x61\x00\xe9\x00\x34\x12", 6);
    std::string expected = HexOf(units);
    EXPECT_EQ(std::wstring(expected.begin(), expected.end()), Md5HexW(L"a\u00e9\u1234"));

    const unsigned char bytes[16] = {0x00, 0x01, 0x7f, 0x80, 0xab, 0xcd, 0xef, 0xff,
                                     0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x90};
    // Filled with 'Z' to show how far BytesToHex writes: the 32 digits, a zero at index 35, and
    // index 36 untouched.
    char out[40];
    memset(out, 'Z', sizeof out);
    BytesToHex(bytes, out);
    EXPECT_STREQ("00017f80abcdefff1020304050607090", out);
    EXPECT_EQ(0, out[35]);
    EXPECT_EQ('Z', out[36]);   // the 36-byte buffer is the limit
    EXPECT_EQ("00017f80abcdefff1020304050607090", DigestToHex(bytes));
    // A null input or a null output is accepted without a crash.
    BytesToHex(nullptr, out);   // must not crash
    BytesToHex(bytes, nullptr);
}

} // namespace
