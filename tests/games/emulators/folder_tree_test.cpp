// Putting a folder's contents into another, all or nothing, with the files it replaces set
// aside until the placement has succeeded.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "games/emulators/folder_tree.h"
#include "tests/games/emulators/emulators_env.h"
#include "tests/uninstaller/host_links.h"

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

// The set-aside folder's name is the placement's own: a file or a link standing there must not
// stop a placement that replaces a file, and a link is never entered.
TEST(FolderTreeTest, AFileOrLinkInThePlaceOfTheSetAsideFolderDoesNotStopAPlacement)
{
    enum class Entry { kFile, kReadOnlyFile, kFolderLink };
    struct Case {
        const char *what;
        Entry entry;
    } cases[] = {
        {"a file", Entry::kFile},
        {"a read-only file", Entry::kReadOnlyFile},
        {"a link to a folder elsewhere", Entry::kFolderLink},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring root = ScratchDir();
        const std::wstring from = root + L"from", to = root + L"to", aside = root + L"aside";
        const std::wstring outside = root + L"outside";
        WriteBelow(from, L"a.txt", "new a");
        WriteBelow(to, L"a.txt", "old a");
        WriteBelow(outside, L"1\\a.txt", "outside");
        const std::vector<std::string> outside_before = FilesBelow(outside);
        HostLinks links;
        if (c.entry == Entry::kFolderLink) {
            ASSERT_TRUE(links.Make(aside, outside));
        } else {
            WriteFile(aside, "not a folder");
            if (c.entry == Entry::kReadOnlyFile)
                ASSERT_TRUE(SetFileAttributesW(aside.c_str(), FILE_ATTRIBUTE_READONLY));
        }

        const bool placed = PlaceFolderContents(from, to, aside, nullptr);
        EXPECT_EQ(outside_before, FilesBelow(outside))
            << "nothing was moved into or out of the link";
        if (c.entry == Entry::kFolderLink) {
            // Under Wine, DeleteFileW and RemoveDirectoryW on a host link remove what it leads
            // to when they can (a file, an empty folder) and leave the link. The link here leads
            // to a folder that holds files, so nothing goes and the placement fails as a whole;
            // on Windows the link itself goes and the placement goes on.
            EXPECT_EQ(placed, !Exists(aside)) << "placed once the link itself went";
            EXPECT_EQ(placed ? "new a" : "old a", ReadFile(to + L"\\a.txt"));
            continue;
        }
        EXPECT_TRUE(placed);
        EXPECT_EQ("new a", ReadFile(to + L"\\a.txt"));
        EXPECT_FALSE(Exists(from + L"\\a.txt"));
        EXPECT_FALSE(Exists(aside)) << "the file set aside went with the placement";
    }
}

}   // namespace
