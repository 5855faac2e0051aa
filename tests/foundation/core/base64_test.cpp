#include "foundation/base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Decodes into a buffer with guard bytes after `capacity` and checks they stay untouched.
std::string Decode(const std::string &text, size_t capacity, size_t *returned = nullptr)
{
    std::vector<unsigned char> buffer(capacity + 8, 0xEE);
    size_t count = Base64Decode(buffer.data(), capacity, text.data(), text.size());
    for (size_t i = capacity; i < buffer.size(); ++i)
        EXPECT_EQ(0xEE, buffer[i]) << "written past the capacity at " << i;
    if (returned)
        *returned = count;
    if (capacity == 0)
        return std::string();
    EXPECT_LT(count, capacity);
    EXPECT_EQ(0, buffer[count]) << "no NUL after the data";
    return std::string(reinterpret_cast<char *>(buffer.data()), count);
}

std::string Decode(const std::string &text)
{
    return Decode(text, Base64DecodedCapacity(text.size()));
}

TEST(Base64, DecodesPaddedGroups)
{
    struct Case {
        const char *encoded;
        std::string decoded;
    } cases[] = {
        {"QUJD", "ABC"},
        {"QUI=", "AB"},
        {"QQ==", "A"},
        {"", ""},
        {"QUJDRA==", "ABCD"},
        {"AP8=", std::string("\x00\xff", 2)},
    };
    for (const Case &c : cases) {
        size_t count = 99;
        EXPECT_EQ(c.decoded, Decode(c.encoded, Base64DecodedCapacity(strlen(c.encoded)), &count))
            << c.encoded;
        EXPECT_EQ(c.decoded.size(), count) << c.encoded;
    }
}

TEST(Base64, NeverWritesPastTheCapacity)
{
    size_t count = 0;
    EXPECT_EQ("AB", Decode("QUJD", 3, &count));   // two bytes and the NUL
    EXPECT_EQ(2u, count);
    EXPECT_EQ("", Decode("QUJD", 1, &count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ("", Decode("QUJD", 0, &count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ("ABCD", Decode("QUJDRA==", 5));
    EXPECT_EQ(4u, Base64DecodedCapacity(4));
    EXPECT_EQ(4u, Base64DecodedCapacity(3));
    EXPECT_EQ(1u, Base64DecodedCapacity(0));
}

TEST(Base64, MalformedInputStaysInsideItsLength)
{
    // The given length ends the input even where the text goes on.
    std::vector<unsigned char> out(16, 0xEE);
    EXPECT_EQ(2u, Base64Decode(out.data(), out.size(), "QUJDRA==", 3));   // "QUJ" as "QUJ="
    EXPECT_EQ("AB", std::string(reinterpret_cast<char *>(out.data())));

    EXPECT_EQ("A", Decode("QQ"));          // missing padding
    EXPECT_EQ("", Decode("Q"));            // one character holds no whole byte
    EXPECT_EQ("ABC", Decode("QUJDR"));     // a lone last character is dropped
    EXPECT_EQ("A", Decode("QQ=x"));        // pad in third place ends the group
    // Stray characters are neither rejected nor skipped: "!" counts as 37, as it always has.
    EXPECT_EQ("\x96\x59\x65", Decode("!!!!"));
    EXPECT_EQ(0u, Base64Decode(out.data(), out.size(), nullptr, 8));
}

TEST(Base64, EncodesRfc4648VectorsAndRoundTrips)
{
    struct Case {
        const char *plain;
        const char *encoded;
    } cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.encoded, Base64Encode(reinterpret_cast<const unsigned char *>(c.plain),
                                          strlen(c.plain)));
        EXPECT_EQ(c.plain, Decode(c.encoded));
    }

    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    for (size_t length : {size_t(1), size_t(2), size_t(3), size_t(255), size_t(256)}) {
        std::string encoded =
            Base64Encode(reinterpret_cast<const unsigned char *>(all.data()), length);
        EXPECT_EQ(0u, encoded.size() % 4);
        EXPECT_EQ(std::string::npos, encoded.find_first_of("\r\n"));
        EXPECT_EQ(all.substr(0, length), Decode(encoded)) << length;
    }
}

} // namespace
