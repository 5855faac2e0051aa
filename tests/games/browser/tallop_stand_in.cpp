// Stands in for the companion program Tallop: appends its command line to "tallop.log" beside
// itself and ends.
#include <windows.h>

#include "tests/support/stand_in_log.h"

int main()
{
    return stand_in::AppendToFile(stand_in::FolderOf() + L"tallop.log", stand_in::Utf8(GetCommandLineW()) + "\r\n")
               ? 0
               : 1;
}
