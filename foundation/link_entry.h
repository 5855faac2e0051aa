#pragma once
// Which file-system entries are links. Many reparse points are not: a synced folder's files
// and folders, a compressed or deduplicated file are the files and folders they look like.
// Only a name surrogate (a symbolic link, a junction or mount point, or another tag that names
// an entry elsewhere) leads somewhere else.
#include <windows.h>

// Whether an entry with `attributes` and the reparse tag `reparse_tag` is a link. A reparse
// point whose tag is 0 counts as a link: Wine lists its host symbolic links so, and callers
// pass 0 for a tag they could not read.
bool IsLinkEntry(DWORD attributes, DWORD reparse_tag);
