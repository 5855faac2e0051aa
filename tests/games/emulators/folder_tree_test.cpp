// Putting a folder's contents into another, all or nothing, with the files it replaces set
// aside until the placement has succeeded.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "games/emulators/folder_tree.h"
#include "tests/games/emulators/emulators_env.h"

using namespace emulators_test;

namespace {

void WriteBelow(const std::wstring &root, const std::wstring &relative, const std::string &bytes)
{
    const size_t slash = relative.rfind(L'\\');
    CreateDirectoryW(root.c_str(), nullptr);
    if (slash != std::wstring::npos)
        CreateDirectoryW((root + L"\\" + relative.substr(0, slash)).c_str(), nullptr);
    WriteFile(root + L"\\" + relative, bytes);
}

TEST(FolderTreeTest, WhatAnEarlierPlacementLeftAsideGoesOnlyWhenANewOneSucceeds)
{
    struct Case {
        const char *what;
        bool blocked;   // a file in the way cannot be moved: the placement fails
    } cases[] = {
        {"the placement succeeds", false},
        {"the placement fails", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring root = ScratchDir();
        const std::wstring from = root + L"from", to = root + L"to", aside = root + L"aside";
        WriteBelow(from, L"a.txt", "new a");
        WriteBelow(from, L"sub\\b.txt", "new b");
        WriteBelow(from, L"z.txt", "new z");
        WriteBelow(to, L"a.txt", "old a");
        WriteBelow(to, L"z.txt", "old z");
        // An earlier call's leftovers, one of the same name as a file this call sets aside.
        WriteBelow(aside, L"a.txt", "left a");
        WriteBelow(aside, L"sub\\gone.txt", "left gone");
        const std::vector<std::string> aside_before = FilesBelow(aside);

        // "z.txt" comes last, after "a.txt" has been set aside and replaced.
        HANDLE held = INVALID_HANDLE_VALUE;
        if (c.blocked)
            held = CreateFileW((to + L"\\z.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        const bool placed = PlaceFolderContents(from, to, aside, nullptr);
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);

        EXPECT_EQ(!c.blocked, placed);
        if (placed) {
            EXPECT_EQ("new a", ReadFile(to + L"\\a.txt"));
            EXPECT_EQ("new b", ReadFile(to + L"\\sub\\b.txt"));
            EXPECT_EQ("new z", ReadFile(to + L"\\z.txt"));
            EXPECT_FALSE(Exists(aside)) << "the files set aside and the earlier leftovers went";
        } else {
            EXPECT_EQ("old a", ReadFile(to + L"\\a.txt")) << "put back";
            EXPECT_EQ("old z", ReadFile(to + L"\\z.txt"));
            EXPECT_FALSE(Exists(to + L"\\sub"));
            EXPECT_EQ("new a", ReadFile(from + L"\\a.txt")) << "taken back";
            EXPECT_EQ(aside_before, FilesBelow(aside)) << "the leftovers stay as they were";
            EXPECT_EQ("left a", ReadFile(aside + L"\\a.txt"));
        }
    }
}

}   // namespace
