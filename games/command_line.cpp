#include "games/command_line.h"

#include <windows.h>

#include <string>

#include "foundation/global_config.h"
#include "foundation/process.h"

bool RunTallopFromCommandLine()
{
    static const wchar_t kSwitch[] = L"--tallop=";
    const wchar_t *command_line = GetCommandLineW();
    const wchar_t *found = command_line ? wcsstr(command_line, kSwitch) : nullptr;
    if (!found)
        return false;
    std::wstring rest = found + (sizeof kSwitch / sizeof kSwitch[0] - 1);
    ShellRunAs(GetModuleDir() + L"\\tallop.exe", L"/param=" + rest, L"");
    return true;
}

// Game references on the command line are not looked up by this build.
void ParseCommandParam()
{
}
