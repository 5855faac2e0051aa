#pragma once
// RAR extraction with the outside library "unrar.dll" of the program folder, loaded for each
// extraction and freed afterwards.
#include <string>

#include "games/emulators/unrar_api.h"

// Writes every entry of `archive` below `destination` (no trailing backslash) under its name,
// with "ld_5566" in names changed to "leidian". 1 when the archive was read to its end and
// every entry written; 0 otherwise: no library, an entry point missing, an archive that cannot
// be opened, a damaged or truncated archive, an entry that cannot be written or whose name
// would leave the destination, or a processor exception inside the library. Links in the
// archive are skipped. Entries written before a failure stay on disk.
int ExtractRar(const std::wstring &archive, const std::wstring &destination);

// `open(request)`; null when `open` is null or a processor exception ended the call.
HANDLE OpenRarArchiveGuarded(RAROpenArchiveExProc open, RAROpenArchiveDataEx *request);

// Whether an entry name stays below the destination folder: a relative path of folder and
// file names that are each a plain name (no drive, stream or device name, no "." or "..",
// no reserved characters, no trailing dot or blank), at most 1023 characters.
bool IsSafeEntryName(const wchar_t *name);
