#pragma once
// What the tests that run the browser stand-in as a process share: the library's data folder
// in the Wine prefix, and the browser's log read as lines.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace browser_support {

// "<local application data>\Velmora\", where the library and the updater keep their files.
std::wstring DataDir();
// "<data folder>Games\", which the tests make so that the game folder never lands on a drive root.
std::wstring GameDir();
// Removes the library's and the updater's files from the data folder, waiting a while for a
// file that a stand-in started a moment ago still holds.
void ClearDataDir();
// Clears the data folder and makes it and its game folder: where each test starts.
void ResetDataDir();

// Polls `done` every 50 ms for at most `timeout_ms`; the last answer.
bool WaitFor(const std::function<bool()> &done, DWORD timeout_ms = 60000);

// The whole file as bytes; empty when it cannot be read.
std::string ReadText(const std::wstring &path);
std::vector<std::string> Lines(const std::string &text);
int CountLines(const std::vector<std::string> &lines, const std::string &wanted);
bool HasLineStartingWith(const std::vector<std::string> &lines, const std::string &prefix);
// How often `piece` stands in `text`, overlaps counted.
int CountOf(const std::string &text, const std::string &piece);

} // namespace browser_support
