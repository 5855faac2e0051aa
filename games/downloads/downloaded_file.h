#pragma once
// Opening a file that a download brought: only a Windows program with a valid Authenticode
// signature is ever handed to the shell.
#include <string>

// A PE image whose name ends in ".exe".
bool IsWindowsProgram(const std::wstring &path);
// Opens the file with the shell's "open" verb when it is a Windows program with a valid
// Authenticode signature; any other file is left alone. True when the shell started it.
bool OpenDownloadedFile(const std::wstring &path);

// What OpenDownloadedFile hands an accepted file to; the shell unless replaced (tests).
using DownloadedFileOpener = bool (*)(const std::wstring &path);
void SetDownloadedFileOpener(DownloadedFileOpener opener);
