// Starting programs through the shell, and argument quoting.
#include "foundation/process.h"

#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <vector>

using namespace testing_support;

namespace {

// Splits with the shell's CommandLineToArgvW; a null result leaves the vector empty, and LocalFree
// releases the array the call allocated.
std::vector<std::wstring> ParseCommandLine(const std::wstring &command_line)
{
    int count = 0;
    wchar_t **args = CommandLineToArgvW(command_line.c_str(), &count);
    std::vector<std::wstring> parsed;
    for (int i = 0; args && i < count; ++i)
        parsed.push_back(args[i]);
    LocalFree(args);
    return parsed;
}

// Covers an empty argument, spaces, embedded quotes, trailing backslashes that must be doubled
// before a closing quote, a tab, text that tries to add extra parameters, and non-ASCII letters;
// built once and shared by all tests.
const std::vector<std::wstring> &TrickyArguments()
{
    static const std::vector<std::wstring> arguments = {
        L"plain",
        L"",
        L"with space",
        L"say \"hi\"",
        L"C:\\Program Files\\",
        L"ends\\",
        L"\\\\server\\share\\dir with space\\\\",
        L"a\\\\\"b",
        L"tab\there",
        L"/param=x\" /evil \"y",
        L"\u0438\u0433\u0440\u0430 \u6e38\u620f",
    };
    return arguments;
}

// Waits for the stand-in's log and returns its lines (working folder first).
std::vector<std::wstring> WaitForStandInLog(const std::wstring &exe)
{
    std::string bytes;
    // Polls up to 300 times at 100 ms, about 30 seconds; if no log appears `bytes` stays empty,
    // the result is empty and the callers' count checks fail.
    for (int i = 0; i < 300 && !ReadWholeFile(exe + L".log", &bytes); ++i)
        Sleep(100);
    std::vector<std::wstring> lines;
    // UTF-8 never needs more UTF-16 units than it has bytes, so the byte count is enough room; a
    // failed conversion (0) leaves the text empty.
    std::wstring text(bytes.size(), L'\0');
    int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()),
                                     &text[0], static_cast<int>(text.size()));
    text.resize(length > 0 ? length : 0);
    // Only lines ended by a newline are returned; text after the last newline is dropped.
    for (size_t start = 0, end; (end = text.find(L'\n', start)) != std::wstring::npos;
         start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

std::wstring WithoutTrailingBackslash(std::wstring path)
{
    while (path.size() > 3 && path.back() == L'\\')
        path.pop_back();
    return path;
}

TEST(RunProgramVerb, RunAsOnlyWhenElevationIsAskedFromVistaOn)
{
    // In these cases RunAs comes out only when elevation is asked and the major version is 6 or
    // 10; 5 and the unknown 0 give Open.
    const struct {
        bool elevate;
        unsigned long major;
        ShellVerb verb;
    } cases[] = {
        {true, 6, ShellVerb::RunAs},    // Vista, 7, 8
        {true, 10, ShellVerb::RunAs},
        {true, 5, ShellVerb::Open},     // XP: no UAC
        {true, 0, ShellVerb::Open},     // version unknown
        {false, 6, ShellVerb::Open},
        {false, 10, ShellVerb::Open},
        {false, 5, ShellVerb::Open},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.verb, RunProgramVerb(c.elevate, c.major)) << c.elevate << " " << c.major;
}

TEST(QuoteArgument, CommandLineParsingGivesEveryArgumentBack)
{
    // Round trip: every quoted argument must come back unchanged from the parser, after argv[0]
    // "prog.exe".
    std::wstring command_line = L"prog.exe";
    for (const std::wstring &argument : TrickyArguments())
        command_line += L" " + QuoteArgument(argument);
    std::vector<std::wstring> parsed = ParseCommandLine(command_line);
    ASSERT_EQ(TrickyArguments().size() + 1, parsed.size());
    for (size_t i = 0; i < TrickyArguments().size(); ++i)
        EXPECT_EQ(TrickyArguments()[i], parsed[i + 1]);
}

TEST(QuoteArgument, QuotesOnlyWhereNeeded)
{
    // Quotes appear only for an empty argument, spaces or quotes; a trailing backslash is doubled
    // only when a closing quote follows it, and an inner quote gets a backslash.
    EXPECT_EQ(L"plain", QuoteArgument(L"plain"));
    EXPECT_EQ(L"C:\\dir\\", QuoteArgument(L"C:\\dir\\"));
    EXPECT_EQ(L"\"\"", QuoteArgument(L""));
    EXPECT_EQ(L"\"C:\\Program Files\\\\\"", QuoteArgument(L"C:\\Program Files\\"));
    EXPECT_EQ(L"\"a\\\"b\"", QuoteArgument(L"a\"b"));
}

// Each test copies fnet_plain.exe into a fresh temp folder as standin.exe and makes a working
// folder with a space in its name; the copy fails if the file already exists.
class ShellStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        exe_ = dir_ / L"standin.exe";
        ASSERT_TRUE(CopyFileW((TestBinDir() + L"fnet_plain.exe").c_str(), exe_.c_str(), TRUE));
        work_ = dir_ / L"work folder";
        ASSERT_TRUE(CreateDirectoryW(work_.c_str(), nullptr));
    }
    // The stand-in may still be ending after writing its log; wait until its file is free.
    void TearDown() override
    {
        // Retries the delete up to 50 times at 100 ms while the file still exists.
        for (int i = 0; i < 50 && !DeleteFileW(exe_.c_str()) && FileExists(exe_); ++i)
            Sleep(100);
    }

    TempDir dir_;
    std::wstring exe_;
    std::wstring work_;
};

TEST_F(ShellStartTest, StartsTheProgramInTheFolderWithQuotedArguments)
{
    std::wstring parameters;
    for (const std::wstring &argument : TrickyArguments())
        parameters += (parameters.empty() ? L"" : L" ") + QuoteArgument(argument);
    ASSERT_TRUE(RunProgram(exe_, parameters, work_, false));
    // The first log line is the working folder, then one line per argument.
    std::vector<std::wstring> lines = WaitForStandInLog(exe_);
    ASSERT_EQ(TrickyArguments().size() + 1, lines.size());
    // Compared without case and without a trailing backslash, since the folder may come back in
    // another form.
    EXPECT_EQ(0, _wcsicmp(WithoutTrailingBackslash(work_).c_str(),
                          WithoutTrailingBackslash(lines[0]).c_str()));
    for (size_t i = 0; i < TrickyArguments().size(); ++i)
        EXPECT_EQ(TrickyArguments()[i], lines[i + 1]);
}

TEST_F(ShellStartTest, EveryVerbStartsTheProgram)
{
    const struct {
        const char *name;
        bool (*start)(const std::wstring &, const std::wstring &, const std::wstring &);
    } starts[] = {
        {"open", [](const std::wstring &f, const std::wstring &p, const std::wstring &d) {
             return ShellStart(ShellVerb::Open, f, p, d);
         }},
        {"runas", [](const std::wstring &f, const std::wstring &p, const std::wstring &d) {
             return ShellStart(ShellVerb::RunAs, f, p, d);
         }},
        {"elevated RunProgram", [](const std::wstring &f, const std::wstring &p,
                                   const std::wstring &d) { return RunProgram(f, p, d, true); }},
        {"ShellRunAs", ShellRunAs},
    };
    for (const auto &start : starts) {
        SCOPED_TRACE(start.name);
        // Removing the previous log keeps the wait from returning the last start's output.
        DeleteFileW((exe_ + L".log").c_str());
        ASSERT_TRUE(start.start(exe_, L"/update", work_));
        std::vector<std::wstring> lines = WaitForStandInLog(exe_);
        // The folder line plus the single "/update" argument.
        ASSERT_EQ(2u, lines.size());
        EXPECT_EQ(L"/update", lines[1]);
    }
}

TEST_F(ShellStartTest, EmptyFolderMeansTheCurrentOne)
{
    ASSERT_TRUE(RunProgram(exe_, L"", L"", false));
    std::vector<std::wstring> lines = WaitForStandInLog(exe_);
    ASSERT_EQ(1u, lines.size());
    wchar_t current[MAX_PATH] = {};
    // With an empty folder the started program must see the test's own current directory.
    GetCurrentDirectoryW(MAX_PATH, current);
    EXPECT_EQ(0, _wcsicmp(WithoutTrailingBackslash(current).c_str(),
                          WithoutTrailingBackslash(lines[0]).c_str()));
}

TEST_F(ShellStartTest, MissingProgramIsAFailure)
{
    // A missing program is reported as false both through RunProgram and through a direct RunAs
    // start.
    EXPECT_FALSE(RunProgram(dir_ / L"missing.exe", L"", L"", false));
    EXPECT_FALSE(ShellStart(ShellVerb::RunAs, dir_ / L"missing.exe", L"", L""));
}

} // namespace
