#pragma once
#include <string>
#include <vector>

namespace testing_support {

// Folder of the running test executable, with a trailing backslash; the stand-ins and the
// other test programs are built beside it.
std::wstring TestBinDir();
// Folder of the images under test (this tree's copy of the four images), with a trailing backslash.
std::wstring DistDir();

struct ProcessResult {
    bool started = false;
    bool timed_out = false;
    unsigned long exit_code = 0;
    unsigned long start_error = 0;   // GetLastError of a CreateProcessW that failed
};

// Starts `command_line` (the program's path quoted by the caller where needed) in `folder`
// (empty: the current one) with extra "NAME=value" environment entries, and waits.
ProcessResult RunProcess(const std::wstring &command_line, const std::wstring &folder = L"",
                         const std::vector<std::wstring> &extra_env = {},
                         unsigned long timeout_ms = 60000);

} // namespace testing_support
