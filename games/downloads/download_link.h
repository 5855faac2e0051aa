#pragma once
// Links and target files of downloads: "thunder://" links, file names taken from links, and
// free names in the game folder.
#include <string>

// Splits a download link into the plain URL to fetch and the file name it names. Plain links
// pass through; "thunder://" links are unwrapped. The name is one safe file-name component,
// empty when the link names none (then nothing may be downloaded from it). A thunder link that
// decodes to nothing usable gives an empty URL and name.
void DecodeDownloadLink(const wchar_t *link, std::wstring &url, std::wstring &name);
// The game folder + a name that no file or folder has yet, made from the link's name with
// "(1)", "(2)"... before its extension (at its end when it has none). Empty when the link
// names no file or the game folder is unknown.
std::wstring UniqueTargetPath(const std::wstring &link);
// The game folder + `name`; empty when the name is null or empty or the folder is unknown.
std::wstring MakeGamePath(const wchar_t *name);
// Whether some character of the text takes more than one byte in the ANSI code page.
bool IsAnsiMultiByte(const std::wstring &text);

// Whether `name` can stand as one file name inside a folder, unchanged.
bool IsSafeFileName(const std::wstring &name);
// Whether `path` names something inside `folder` (which ends with a backslash), after both
// are made absolute; letter case is ignored. Every name below the folder must be a plain one:
// no stream, no device name, no reserved character. The rule for every file the library
// deletes, and for every target it hands to the download engine.
bool IsPathInsideFolder(const std::wstring &path, const std::wstring &folder);
// Whether the download engine may write `target` for a game: IsPathInsideFolder of the game
// folder. A path read back from "Download.xml" must pass it before anything looks at it.
bool IsGameFolderTarget(const std::wstring &target);
