// Glimpser.exe run as a process: it must load Shotwick.dll only from its own folder and call
// DoScreenCatch(0) after making the process DPI-aware, and always end with exit code 0.
#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>

using namespace testing_support;

namespace {

const wchar_t kWithEntry[] = L"ShotwickStandin.dll";
const wchar_t kWithoutEntry[] = L"ShotwickNoEntry.dll";

struct LaunchCase {
    const char *name;
    const wchar_t *beside_program;   // stand-in copied beside Glimpser.exe (null: none)
    const wchar_t *in_current;       // stand-in copied into the current folder (null: none)
    bool called;                     // DoScreenCatch ran from the program's folder
    bool loaded;                     // the program's copy was loaded
};

const LaunchCase kCases[] = {
    {"LibraryBesideTheProgramIsCalled", kWithEntry, nullptr, true, true},
    {"MissingLibraryEndsQuietly", nullptr, nullptr, false, false},
    {"LibraryWithoutTheEntryIsNotCalled", kWithoutEntry, nullptr, false, true},
    {"LibraryOnlyInTheCurrentFolderIsNotLoaded", nullptr, kWithEntry, false, false},
    {"OwnFolderWinsOverTheCurrentFolder", kWithoutEntry, kWithEntry, false, true},
};

void PrintTo(const LaunchCase &c, std::ostream *os)
{
    *os << c.name;
}

class GlimpserRun : public ::testing::TestWithParam<LaunchCase> {};

std::string Marker(const std::wstring &folder, const wchar_t *name)
{
    std::string text;
    return ReadWholeFile(folder + name, &text) ? text : std::string("(none)");
}

} // namespace

TEST_P(GlimpserRun, LoadsOnlyItsOwnShotwick)
{
    const LaunchCase &c = GetParam();
    TempDir temp;
    const std::wstring program_folder = temp / L"bin\\";
    const std::wstring current_folder = temp / L"current\\";
    ASSERT_TRUE(CreateDirectoryW(program_folder.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(current_folder.c_str(), nullptr));
    const std::wstring program = program_folder + L"Glimpser.exe";
    ASSERT_TRUE(CopyFileW((DistDir() + L"Glimpser.exe").c_str(), program.c_str(), FALSE));
    if (c.beside_program) {
        ASSERT_TRUE(CopyFileW((TestBinDir() + c.beside_program).c_str(),
                              (program_folder + L"Shotwick.dll").c_str(), FALSE));
    }
    if (c.in_current) {
        ASSERT_TRUE(CopyFileW((TestBinDir() + c.in_current).c_str(),
                              (current_folder + L"Shotwick.dll").c_str(), FALSE));
    }

    ProcessResult run = RunProcess(L"\"" + program + L"\"", current_folder, {}, 30000);
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(0u, run.exit_code);

    EXPECT_EQ(c.called ? "DoScreenCatch(0) dpi_aware=1" : "(none)",
              Marker(program_folder, L"shotwick-called.txt"));
    EXPECT_EQ(c.loaded ? "loaded" : "(none)", Marker(program_folder, L"shotwick-loaded.txt"));
    EXPECT_EQ("(none)", Marker(current_folder, L"shotwick-loaded.txt"))
        << "a library planted in the current folder was loaded";
    EXPECT_EQ("(none)", Marker(current_folder, L"shotwick-called.txt"));
}

INSTANTIATE_TEST_SUITE_P(Glimpser, GlimpserRun, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LaunchCase> &info) {
                             return std::string(info.param.name);
                         });

// The planted-library case only means something if a plain search by name would find the copy
// in the current folder; check that this system's search order does include it.
TEST(GlimpserSearchOrder, BareNameSearchWouldFindThePlantedCopy)
{
    TempDir temp;
    ASSERT_TRUE(CopyFileW((TestBinDir() + kWithEntry).c_str(), (temp / L"Shotwick.dll").c_str(),
                          FALSE));
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryW(temp.path().c_str()));
    HMODULE found = LoadLibraryW(L"Shotwick.dll");
    SetCurrentDirectoryW(previous);
    ASSERT_NE(nullptr, found);
    FreeLibrary(found);
}
