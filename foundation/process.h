#pragma once
// Starting programs through the shell, and the command-line quoting they need.
#include <string>

enum class ShellVerb { Open, RunAs };

// Starts `file` through the shell (ShellExecuteExW) with the verb "open" or "runas" (UAC
// elevation), shown normally, without an owner window and without error dialogs. An empty
// `folder` gives the shell's default working folder. Does not wait for the program; returns
// whether the shell started it.
bool ShellStart(ShellVerb verb, const std::wstring &file, const std::wstring &parameters,
                const std::wstring &folder);
// The verb of `RunProgram`: "runas" only when `elevate` is set and the Windows major version
// is above 5 (Vista or later, where UAC exists); "open" otherwise.
ShellVerb RunProgramVerb(bool elevate, unsigned long windows_major_version);
// `ShellStart` with `RunProgramVerb` for this Windows.
bool RunProgram(const std::wstring &file, const std::wstring &parameters,
                const std::wstring &folder, bool elevate);
// `ShellStart` with "runas".
bool ShellRunAs(const std::wstring &file, const std::wstring &parameters,
                const std::wstring &folder);

// `argument` as one command-line argument: unchanged when it needs no quotes, otherwise in
// double quotes with quotes and the backslashes before them escaped, so that
// CommandLineToArgvW and the C runtime read it back unchanged.
std::wstring QuoteArgument(const std::wstring &argument);
// `path` as one command-line argument, always in double quotes (escaped as QuoteArgument
// does), so that no path is ever read as more than one argument.
std::wstring QuotePath(const std::wstring &path);

// Full path of the running executable; empty when it cannot be read.
std::wstring RunningExecutablePath();
