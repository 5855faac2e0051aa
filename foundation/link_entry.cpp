#include "foundation/link_entry.h"

bool IsLinkEntry(DWORD attributes, DWORD reparse_tag)
{
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    return reparse_tag == 0 || IsReparseTagNameSurrogate(reparse_tag);
}
