/*
 * Tests ParseJsonText, which finds the first brace-delimited object in a text and fills a
 * Json::Value, and JsonValueToWide, which copies a string value, or the first string reached
 * through leading array elements, into a wide string and optionally into a bounded scratch buffer.
 * Each case table pairs an input with its expected outcome and runs in a loop that tags failures
 * with the input.
 */
#include "foundation/json_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ParseJsonText, FindsTheFirstObject)
{
    struct Case {
        const char *text;
        bool parsed;
    } cases[] = {
        {"{\"code\":200}", true},
        {"callback({\"code\":200})", true},     // words before the brace are skipped
        {"garbage {\"a\":[1,2]} trailing", true},
        {"[1,2,3]", false},                     // no brace at all
        {"{\"code\":200", false},               // cut off
        {"", false},
        {"{\"a\":}", false},
    };
    // Each case gets a fresh root so one case cannot see values left by the previous one.
    for (const Case &c : cases) {
        Json::Value root;
        EXPECT_EQ(c.parsed, ParseJsonText(c.text, root)) << c.text;
    }

    Json::Value root;
    ASSERT_TRUE(ParseJsonText("x {\"code\":200,\"data\":{\"newver\":\"1.2.3\"}}", root));
    EXPECT_EQ(200, root["code"].asInt());
    EXPECT_EQ("1.2.3", root["data"]["newver"].asString());
    // A null text is a failure rather than a crash; root still holds the earlier object, so only
    // the return value is checked.
    EXPECT_FALSE(ParseJsonText(nullptr, root));
}

TEST(ParseJsonText, DeepNestingIsAFailureNotAnException)
{
    // 100000 nested brackets; the test requires only a false return, so the parser may fail either
    // on a depth limit or on an error it catches.
    std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    Json::Value root;
    // The inner expectation checks the result; the outer one fails if any exception escapes.
    EXPECT_NO_THROW(EXPECT_FALSE(ParseJsonText(deep.c_str(), root)));
}

TEST(JsonValueToWide, TakesStringsAndFirstArrayElements)
{
    Json::Value root;
    ASSERT_TRUE(ParseJsonText(
        "{\"s\":\"caf\xc3\xa9\",\"i\":5,\"arr\":[\"x\",\"y\"],\"nested\":[[\"deep\"],\"z\"],"
        "\"empty\":[],\"obj\":{\"k\":\"v\"},\"nums\":[1,\"one\"],\"b\":true,\"n\":null}",
        root));

    // "nested" shows the array rule repeats: [["deep"],"z"] takes the first element twice.
    // Numbers, booleans, null, objects, empty arrays, arrays starting with a number and missing
    // keys all leave the output untouched.
    struct Case {
        const char *key;
        const wchar_t *result;
    } cases[] = {
        {"s", L"caf\u00e9"}, {"arr", L"x"},        {"nested", L"deep"},
        {"i", L"unchanged"}, {"empty", L"unchanged"}, {"obj", L"unchanged"},
        {"nums", L"unchanged"}, {"b", L"unchanged"}, {"n", L"unchanged"},
        {"missing", L"unchanged"},
    };
    for (const Case &c : cases) {
        std::wstring out = L"unchanged";
        // A null scratch buffer with size 0 means only the wide string is written.
        JsonValueToWide(root[c.key], out, nullptr, 0);
        EXPECT_EQ(c.result, out) << c.key;
    }
}

TEST(JsonValueToWide, ScratchBufferIsNeverOverrun)
{
    Json::Value value("abcdefgh");
    wchar_t scratch[8];
    for (wchar_t &ch : scratch)
        ch = L'#';
    std::wstring out;
    // Room for 4 wide characters gives 3 letters plus the terminator, so scratch[4] keeps its '#'.
    JsonValueToWide(value, out, scratch, 4);
    EXPECT_EQ(L"abcdefgh", out);              // the output keeps the whole text
    EXPECT_EQ(std::wstring(L"abc"), scratch);  // the buffer holds what fits
    EXPECT_EQ(L'#', scratch[4]);

    wchar_t roomy[2048];
    JsonValueToWide(value, out, roomy, 2048);
    EXPECT_EQ(std::wstring(L"abcdefgh"), roomy);
}

} // namespace
