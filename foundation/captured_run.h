#pragma once
// Running a command-line program without a shell and collecting what it writes.
//
// The program is started directly (no command interpreter), hidden, with its standard input
// on the null device and its standard output and error on one pipe. The pipe's end that the
// child gets is the only handle it inherits: it is made inheritable only for the start, which
// runs one at a time in this process and names the handles in an explicit handle list. What
// the program writes is read until it has ended and the pipe holds nothing more, within a time
// limit and a size limit; a program that outlives the time limit or writes too much is ended.
#include <windows.h>

#include <string>

struct CaptureLimits {
    DWORD time_ms = 60000;             // from the start until the output is complete
    size_t max_bytes = 4u << 20;       // standard output and error together
};

enum class CaptureEnd {
    kExited,          // the program ended and everything it wrote was read
    kNotStarted,      // the pipe or the process could not be created
    kTimedOut,        // ended by us at the time limit; `output` holds what came before
    kTooMuchOutput,   // ended by us at the size limit; `output` holds the first bytes
};

// Runs `program` (a full path) with `arguments`, which the caller has quoted, in `folder`
// (empty: the program's own folder). `exit_code` (optional) receives the program's exit code
// when it ended by itself.
CaptureEnd RunCaptured(const std::wstring &program, const std::wstring &arguments,
                       const std::wstring &folder, const CaptureLimits &limits,
                       std::string &output, DWORD *exit_code = nullptr);

// The folder part of a path, up to and including its last backslash; empty without one.
std::wstring FolderOfPath(const std::wstring &path);
