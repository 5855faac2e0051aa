// Download links, the names taken from them and free target names in the game folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "foundation/base64.h"
#include "foundation/strings.h"
#include "games/downloads/download_link.h"
#include "tests/games/downloads/downloads_env.h"

using namespace downloads_test;

namespace {

std::wstring Thunder(const std::string &inner)
{
    return L"thunder://" + Utf8ToWide(Base64Encode(reinterpret_cast<const unsigned char *>(inner.data()),
                                                   inner.size()));
}

TEST(DownloadLinkTest, LinksGiveTheirUrlAndOneSafeName)
{
    struct Case {
        std::wstring link;
        std::wstring url;
        std::wstring name;
    } cases[] = {
        {L"http://h/dl/game_1.2.apk", L"http://h/dl/game_1.2.apk", L"game_1.2.apk"},
        {L"http://h/get.php?id=abcdef.apk", L"http://h/get.php?id=abcdef.apk", L"abcdef.apk"},
        {L"http://h/x?y=1", L"http://h/x?y=1", L"x_y=1"},
        {L"http://h/my%20game.apk", L"http://h/my%20game.apk", L"my game.apk"},
        // Decoded separators and dots never lead out of the folder.
        {L"http://h/a%2F..%2F..%2Fevil.exe", L"http://h/a%2F..%2F..%2Fevil.exe", L"evil.exe"},
        {L"http://h/..%5C..%5Cboot.ini", L"http://h/..%5C..%5Cboot.ini", L"boot.ini"},
        {L"http://h/%2E%2E", L"http://h/%2E%2E", L""},
        {L"http://h/", L"http://h/", L""},
        {L"http://h/con.apk", L"http://h/con.apk", L"_con.apk"},
        {L"game.apk", L"game.apk", L""},   // no "/": no name
        {Thunder("AAhttp://h/t/thunder.apkZZ"), L"http://h/t/thunder.apk", L"thunder.apk"},
        {Thunder("AAhttp://h/t/%E6%B8%B8.apkZZ"), L"http://h/t/\u6e38.apk", L"\u6e38.apk"},
        {Thunder("AAx"), L"x", L""},
        {Thunder("A"), L"", L""},
        {L"thunder://", L"", L""},
        {L"THUNDER://QUFodHRwOi8vaC9hLmFwa1pa", L"THUNDER://QUFodHRwOi8vaC9hLmFwa1pa", L"QUFodHRwOi8vaC9hLmFwa1pa"},
    };
    // url and name start as old, so each case also shows that both are overwritten, even when the
    // result is empty.
    for (const Case &c : cases) {
        std::wstring url = L"old", name = L"old";
        DecodeDownloadLink(c.link.c_str(), url, name);
        EXPECT_EQ(c.url, url) << WideToUtf8(c.link);
        EXPECT_EQ(c.name, name) << WideToUtf8(c.link);
    }
    std::wstring url = L"old", name = L"old";
    // A null link clears both outputs.
    DecodeDownloadLink(nullptr, url, name);
    EXPECT_TRUE(url.empty() && name.empty());

    // A link with characters that take two bytes in the ANSI code page is not URL-decoded.
    const std::wstring wide_link = L"http://h/\u6e38\u620f%20x.apk";
    // Only run where the ANSI code page stores these characters in more than one byte.
    if (IsAnsiMultiByte(wide_link)) {
        DecodeDownloadLink(wide_link.c_str(), url, name);
        EXPECT_EQ(wide_link, url);
        EXPECT_EQ(L"\u6e38\u620f%20x.apk", name);
    }
}

TEST(DownloadLinkTest, FreeTargetNamesCountUpFromTheLinksName)
{
    const std::wstring folder = GameDir() + L"names\\";
    // The number goes before the last dot and counts up from 1 until a name is free. A taken
    // numbered name alone does not block the plain one, and the link's folders are dropped, so
    // names/game.apk gives game.apk.
    struct Case {
        std::vector<std::wstring> existing;
        std::wstring link;
        std::wstring expected;   // relative to the game folder; empty: refused
    } cases[] = {
        {{}, L"http://h/names/game.apk", L"game.apk"},
        {{L"game.apk"}, L"http://h/game.apk", L"game(1).apk"},
        {{L"game.apk", L"game(1).apk"}, L"http://h/game.apk", L"game(2).apk"},
        {{L"game(1).apk"}, L"http://h/game.apk", L"game.apk"},
        {{L"a.b.apk"}, L"http://h/a.b.apk", L"a.b(1).apk"},
        {{L".apk"}, L"http://h/.apk", L"(1).apk"},
        // A name without an extension that is taken gets its number at the end.
        {{L"setup"}, L"http://h/setup", L"setup(1)"},
        {{L"setup", L"setup(1)"}, L"http://h/setup", L"setup(2)"},
        {{}, L"nolink", L""},
        {{}, L"http://h/", L""},
    };
    // Each case writes its taken names first and deletes them afterwards, so cases do not see each
    // other's files.
    for (const Case &c : cases) {
        for (const std::wstring &name : c.existing)
            WriteFile(GameDir() + name, "x");
        std::wstring target = UniqueTargetPath(c.link);
        EXPECT_EQ(c.expected.empty() ? L"" : GameDir() + c.expected, target) << WideToUtf8(c.link);
        for (const std::wstring &name : c.existing)
            DeleteFileW((GameDir() + name).c_str());
    }
    // A folder of the name counts as taken too.
    CreateDirectoryW(folder.c_str(), nullptr);
    EXPECT_EQ(GameDir() + L"names(1)", UniqueTargetPath(L"http://h/names"));
    RemoveDirectoryW(folder.c_str());
}

TEST(DownloadLinkTest, GamePathsAndNameChecks)
{
    // MakeGamePath joins a name onto GameDir() and gives an empty path for an empty or null name.
    EXPECT_EQ(GameDir() + L"a.apk", MakeGamePath(L"a.apk"));
    EXPECT_EQ(L"", MakeGamePath(L""));
    EXPECT_EQ(L"", MakeGamePath(nullptr));

    EXPECT_FALSE(IsAnsiMultiByte(L"plain ascii %20"));
    // The positive case is checked only on code pages 936 and UTF-8, where these characters take
    // more than one byte.
    if (GetACP() == 936 || GetACP() == CP_UTF8) {
        EXPECT_TRUE(IsAnsiMultiByte(L"\u6e38\u620f"));
    }

    // Safe names are single plain components. Empty names, dot-dot, separators, drive colons,
    // device names, wildcards, a trailing dot and control characters are all refused.
    for (const wchar_t *name : {L"com.example.game.apk", L"game(1).apk", L"a b.apk"})
        EXPECT_TRUE(IsSafeFileName(name)) << WideToUtf8(name);
    for (const wchar_t *name : {L"", L"..", L"a\\b.apk", L"../b.apk", L"c:x.apk", L"con.apk",
                                L"a?.apk", L"trailing.", L"x\ny.apk"})
        EXPECT_FALSE(IsSafeFileName(name)) << WideToUtf8(name);

    const std::wstring game_dir = GameDir();
    EXPECT_TRUE(IsPathInsideFolder(game_dir + L"x.apk", game_dir));
    EXPECT_TRUE(IsPathInsideFolder(game_dir + L"sub\\x.apk", game_dir));
    std::wstring upper = game_dir;
    for (wchar_t &ch : upper)
        ch = towupper(ch);
    // The prefix comparison ignores case.
    EXPECT_TRUE(IsPathInsideFolder(upper + L"X.APK", game_dir));
    EXPECT_FALSE(IsPathInsideFolder(game_dir + L"..\\x.apk", game_dir));
    // This sibling's name starts with the folder's name, built by dropping the trailing backslash
    // and adding 2. It is outside because the match needs the separator.
    EXPECT_FALSE(IsPathInsideFolder(game_dir.substr(0, game_dir.size() - 1) + L"2\\x.apk", game_dir));
    // The folder itself is not inside it; a path has to name something below it.
    EXPECT_FALSE(IsPathInsideFolder(game_dir, game_dir));
    EXPECT_FALSE(IsPathInsideFolder(L"", game_dir));
    EXPECT_FALSE(IsPathInsideFolder(game_dir + L"x.apk", L""));
    // Below the folder only plain names: a stream or a device leads out of it.
    for (const wchar_t *below : {L"x.apk:stream", L"x.apk::$DATA", L"con", L"sub\\nul.txt", L"COM1.apk",
                                 L"a*.apk", L"a?.apk", L"a\"b.apk", L"x\ty.apk"})
        EXPECT_FALSE(IsPathInsideFolder(game_dir + below, game_dir)) << WideToUtf8(below);
    EXPECT_TRUE(IsGameFolderTarget(game_dir + L"com.example.game.apk"));
    for (const std::wstring &outside : {game_dir + L"..\\x.apk", std::wstring(L"\\\\host\\share\\x.apk"),
                                        std::wstring(L"\\\\.\\nul"), std::wstring(L"\\\\?\\") + game_dir + L"x.apk",
                                        game_dir + L"con", std::wstring()})
        EXPECT_FALSE(IsGameFolderTarget(outside)) << WideToUtf8(outside);
}

} // namespace
