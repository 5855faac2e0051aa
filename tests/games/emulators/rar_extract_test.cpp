// RAR extraction through the RAR-library stand-in: real archives of libarchive's source
// package and archives made for the tests, names that would leave the destination, damaged
// archives, and libraries that lack an entry point or fault inside.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/strings.h"
#include "games/emulators/rar_extract.h"
#include "tests/games/emulators/emulators_env.h"

using namespace emulators_test;

namespace {

using Files = std::vector<std::string>;

// Returns the path of an archive from libarchive's own test set in the rar-real folder.
std::wstring Real(const wchar_t *name)
{
    return FixtureDir() + L"rar-real\\" + name + L".rar";
}

// Returns the path of an archive built for these tests, in the rar folder.
std::wstring Made(const wchar_t *name)
{
    return FixtureDir() + L"rar\\" + name + L".rar";
}

std::string UnrarLog()
{
    return ReadFile(ProgramDir() + L"unrar-calls.log");
}

// GetModuleHandleW with the full path finds unrar.dll only while it is mapped in this process.
// This shows whether the library was freed after an extraction.
bool UnrarLoaded()
{
    return GetModuleHandleW((ProgramDir() + L"unrar.dll").c_str()) != nullptr;
}

class RarExtractTest : public ::testing::Test {
protected:
    void SetUp() override { UseProgramFolder(L"unrar_standin.dll"); }
};

TEST_F(RarExtractTest, RealArchivesComeOutWholeAndDamagedOnesFail)
{
    struct Case {
        const wchar_t *archive;
        int result;
        // Each entry is a relative path, then a space and the size for files; folders end with a
        // backslash.
        Files files;   // what the destination holds afterwards
    } cases[] = {
        {L"rar_windows", 1,
         {"test.txt 16", "testdir\\", "testdir\\test.txt 16", "testemptydir\\", "testshortcut.lnk 441"}},
        {L"rar5_win32", 1,
         {"test.bin 1200", "test1.bin 4096", "test2.bin 4096", "test3.bin 4096", "test4.bin 4096",
          "test5.bin 4096", "test6.bin 4096", "testdir\\"}},
        // Compressed RAR 4; its symbolic link is not made.
        {L"rar_compress_normal", 1,
         {"LibarchiveAddingTest.html 20111", "testdir\\", "testdir\\LibarchiveAddingTest.html 20111",
          "testdir\\test.txt 20", "testemptydir\\"}},
        {L"rar5_multiple_files", 1, {"test1.bin 4096", "test2.bin 4096", "test3.bin 4096", "test4.bin 4096"}},
        // Unicode names; its entry "abcdefghijklmnopqrs..." stores its name in a code page and
        // its symbolic link is not made.
        {L"rar_unicode", 1,
         {"abcdefghijklmnopqrs 16", "表だよ\\", "表だよ\\新しいフォルダ\\",
          "表だよ\\新しいフォルダ\\新規テキスト ドキュメント.txt 0",
          "表だよ\\漢字長いファイル名long-filename-in-漢字.txt 5"}},
        {L"rar_invalid1", 0, {}},
        {L"rar5_truncated_huff", 0, {}},
        {L"rar_encryption_data", 0, {}},   // no password is ever given
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(WideToUtf8(c.archive));
        const std::wstring destination = ScratchDir() + L"out";
        EXPECT_EQ(c.result, ExtractRar(Real(c.archive), destination));
        Files files = FilesBelow(destination);
        for (std::string &file : files) {
            // Only the first 19 characters of this one entry's name are compared, and its size
            // after the last space is kept. For example, "abcdefghijklmnopqrs… 16" becomes
            // "abcdefghijklmnopqrs 16".
            if (file.compare(0, 19, "abcdefghijklmnopqrs") == 0)
                file = "abcdefghijklmnopqrs " + file.substr(file.rfind(' ') + 1);
        }
        // A failed extraction may leave what came out before the damage, so only the absence of
        // foreign names is checked.
        if (c.result == 0) {
            // What came out before the damage may stay; nothing the archive does not name.
            for (const std::string &file : files)
                EXPECT_EQ(std::string::npos, file.find("evil")) << file;
        } else {
            EXPECT_EQ(c.files, files);
        }
        // This check runs after every case, failed or not.
        EXPECT_FALSE(UnrarLoaded()) << "freed after each extraction";
    }
}

TEST_F(RarExtractTest, TheOpenRequestAndTheWalkFollowThePublishedInterface)
{
    const std::wstring destination = ScratchDir() + L"out";
    ASSERT_EQ(1, ExtractRar(Real(L"rar_windows"), destination));
    EXPECT_EQ("test text file\r\n", ReadFile(destination + L"\\test.txt"));
    const std::string log = UnrarLog();
    // The open request carries the archive path in both UTF-8 and ANSI forms, with a 100-byte
    // comment buffer and no callback.
    EXPECT_EQ(1, CountOf(log, "RAROpenArchiveEx mode=1 name=" + WideToUtf8(Real(L"rar_windows")) +
                                  " ansi=" + WideToAnsi(Real(L"rar_windows")) + " comment_size=100 callback=none"))
        << log;
    // rar_windows has five entries: test.txt, testdir, testdir\test.txt, testemptydir and
    // testshortcut.lnk. So there are five process calls, each with an empty path and a name under
    // the destination.
    EXPECT_EQ(5, CountOf(log, "RARProcessFileW op=2 path= name=" + WideToUtf8(destination) + "\\")) << log;
    // One end-of-archive header read ends the walk, and the archive is then closed once.
    EXPECT_EQ(1, CountOf(log, "RARReadHeaderEx end"));
    EXPECT_EQ(1, CountOf(log, "RARCloseArchive"));
    // No password is ever set and no callback is registered, so neither call may appear in the
    // log.
    EXPECT_EQ(0, CountOf(log, "RARSetPassword"));
    EXPECT_EQ(0, CountOf(log, "RARSetCallback"));
}

TEST_F(RarExtractTest, ComponentNamesBecomeLeidianCaseSensitively)
{
    const std::wstring destination = ScratchDir() + L"out";
    EXPECT_EQ(1, ExtractRar(Made(L"names"), destination));
    // Whole path components are compared. The list holds "leidian" folders at two depths, a file
    // named "leidianleidian.txt" and "LD_5566" as written.
    EXPECT_EQ((Files{"LD_5566\\", "LD_5566\\b.txt 1", "leidian\\", "leidian\\a.txt 1", "leidianleidian.txt 1",
                     "sub\\", "sub\\leidian\\", "sub\\leidian\\leidian.txt 1"}),
              FilesBelow(destination));
}

TEST_F(RarExtractTest, AnArchiveWithoutEntriesIsExtractedAndWritesNothing)
{
    const std::wstring destination = ScratchDir() + L"out";
    EXPECT_EQ(1, ExtractRar(Made(L"empty"), destination));
    // The destination folder is created even when the archive has no entries.
    EXPECT_TRUE(Exists(destination));
    EXPECT_EQ(Files{}, FilesBelow(destination));
}

TEST_F(RarExtractTest, NamesThatWouldLeaveTheDestinationFailTheExtraction)
{
    int tried = 0;
    // The loop walks the numbered bad archives until the first index with no file. Each one's
    // .name file holds the bad entry name for the trace.
    for (int index = 0;; ++index) {
        const std::wstring archive = FixtureDir() + L"rar\\bad\\" + std::to_wstring(index) + L".rar";
        if (!Exists(archive))
            break;
        ++tried;
        const std::string name = ReadFile(FixtureDir() + L"rar\\bad\\" + std::to_wstring(index) + L".name");
        SCOPED_TRACE(name);
        const std::wstring root = ScratchDir();
        // The destination sits two levels below the fresh root. A relative escape from it
        // therefore still lands under root, where FilesBelow(root) sees it.
        const std::wstring destination = root + L"deep\\out";
        CreateDirectoryW((root + L"deep").c_str(), nullptr);
        EXPECT_EQ(0, ExtractRar(archive, destination));
        // The entry before the bad one came out; nothing else exists anywhere around.
        EXPECT_EQ((Files{"deep\\", "deep\\out\\", "deep\\out\\first.txt 5"}), FilesBelow(root));
        EXPECT_FALSE(Exists(L"C:\\evil.txt"));
    }
    // Requiring at least 15 archives keeps the loop from passing without checking anything if the
    // fixture folder is empty.
    EXPECT_GE(tried, 15);
}

TEST_F(RarExtractTest, DamagedMissingAndForeignFilesFail)
{
    const std::wstring root = ScratchDir();
    WriteFile(root + L"text.rar", "this is not an archive at all");
    WriteFile(root + L"empty-file.rar", "");
    struct Case {
        const char *name;
        std::wstring archive;
    } cases[] = {
        {"truncated", Made(L"component_truncated")},
        {"not an archive", root + L"text.rar"},
        {"empty file", root + L"empty-file.rar"},
        {"missing", root + L"missing.rar"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring destination = ScratchDir() + L"out";
        EXPECT_EQ(0, ExtractRar(c.archive, destination));
        // Every case must leave no partial entry, even one that started to come out.
        EXPECT_FALSE(Exists(destination + L"\\leidian\\payload.bin")) << "no partial entry stays";
        EXPECT_FALSE(UnrarLoaded());
    }
    // A missing file still reaches the library's open call, which logs the path it was given.
    EXPECT_NE(std::string::npos, UnrarLog().find("RAROpenArchiveEx mode=1 name=" + WideToUtf8(root) + "missing.rar"));
}

TEST_F(RarExtractTest, PathsTooLongForTheRequestBuffersAreRefused)
{
    const std::wstring root = ScratchDir();
    std::wstring folder = root;
    // Nested 17-character folders are added until the path passes 270 characters. From a
    // 40-character root, for example, that takes 14 rounds, giving 278 characters.
    while (folder.size() < 270) {
        folder += L"long-folder-name\\";
        CreateDirectoryW(folder.c_str(), nullptr);
    }
    ASSERT_TRUE(CopyInto(Made(L"names"), folder + L"names.rar"));
    EXPECT_EQ(0, ExtractRar(folder + L"names.rar", ScratchDir() + L"out"));
    // The log must be empty: the library is not even loaded to open the archive.
    EXPECT_EQ(std::string(), UnrarLog()) << "the library is never asked to open a cut name";
}

TEST_F(RarExtractTest, LibrariesThatLackAnEntryPointOrFaultEndTheExtractionWithZero)
{
    struct Case {
        const wchar_t *library;   // "" none
        bool opened;              // the library was asked to open the archive
        bool stays_loaded;
    } cases[] = {
        {L"", false, false},
        {L"unrar_nocallback.dll", false, false},
        {L"unrar_fault_open.dll", true, false},
        // A fault after the open: the library's state is unknown, so it stays loaded.
        {L"unrar_fault_extract.dll", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(WideToUtf8(c.library));
        // An empty name leaves no library in the program folder at all.
        UseProgramFolder(c.library);
        const std::wstring destination = ScratchDir() + L"out";
        EXPECT_EQ(0, ExtractRar(Made(L"component"), destination));
        // Whatever the failure, nothing may come out.
        EXPECT_EQ(Files{}, FilesBelow(destination));
        EXPECT_EQ(c.opened, UnrarLog().find("RAROpenArchiveEx") != std::string::npos) << UnrarLog();
        EXPECT_EQ(c.stays_loaded, UnrarLoaded());
    }
    // The guard ended only the extraction: the next one works.
    UseProgramFolder(L"unrar_standin.dll");
    // A working extraction right after the faults shows that a fault ended only its own
    // extraction.
    EXPECT_EQ(1, ExtractRar(Made(L"component"), ScratchDir() + L"out"));
}

TEST(RarEntryNames, OnlyPlainRelativeNamesAreWritten)
{
    struct Case {
        const wchar_t *name;
        bool safe;
    } cases[] = {
        {L"a.txt", true},
        {L"leidian\\ldconsole.exe", true},
        {L"leidian/data/apps.text", true},
        {L"表だよ\\漢字.txt", true},
        {L"..", false},
        {L".", false},
        {L"..\\x", false},
        {L"a\\..\\x", false},
        {L"a\\.\\x", false},
        {L"\\x", false},
        {L"/x", false},
        {L"\\\\server\\share\\x", false},
        {L"\\\\?\\C:\\x", false},
        {L"C:\\x", false},
        {L"C:x", false},
        {L"x:stream", false},
        {L"CON", false},
        {L"a\\nul.txt", false},
        {L"LPT1", false},
        {L"a\\b.", false},
        {L"a \\b", false},
        {L"a\\\\b", false},
        {L"a\\", false},
        {L"a|b", false},
        {L"a\tb", false},
        {L"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.safe, IsSafeEntryName(c.name)) << WideToUtf8(c.name);
    // A null name is refused rather than read.
    EXPECT_FALSE(IsSafeEntryName(nullptr));
    const std::wstring part(200, L'a');
    // Five 200-character components joined by backslashes make 1004 characters. Each component is
    // under 255, so the name is accepted.
    EXPECT_TRUE(IsSafeEntryName((part + L"\\" + part + L"\\" + part + L"\\" + part + L"\\" + part).c_str()));
    EXPECT_TRUE(IsSafeEntryName(std::wstring(255, L'a').c_str()));
    EXPECT_FALSE(IsSafeEntryName(std::wstring(256, L'a').c_str())) << "longer than a file name can be";
    // Six such components make 1205 characters, so the whole name is refused even though every
    // component is short.
    EXPECT_FALSE(IsSafeEntryName((part + L"\\" + part + L"\\" + part + L"\\" + part + L"\\" + part + L"\\" + part).c_str()))
        << "longer than the record's name field";
}

} // namespace
