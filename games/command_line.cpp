#include "games/command_line.h"

#include <windows.h>

#include <string>

#include "foundation/global_config.h"
#include "foundation/process.h"

namespace {

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

// The first argument after the program's name that begins with `name` (optionally after its
// opening quote); the text after the switch, or null. Arguments are split as the C runtime
// splits them: blanks outside quotes end one, and a quote after an odd number of
// backslashes is a plain character.
const wchar_t *FindSwitchArgument(const wchar_t *line, const wchar_t *name)
{
    const size_t name_length = wcslen(name);
    bool in_quotes = false;
    bool program_name = true;
    const wchar_t *p = line;
    for (;;) {
        while (IsBlank(*p))
            ++p;
        if (!*p)
            return nullptr;
        if (!program_name) {
            const wchar_t *text = *p == L'"' ? p + 1 : p;
            if (wcsncmp(text, name, name_length) == 0)
                return text + name_length;
        }
        program_name = false;
        size_t backslashes = 0;
        for (; *p && (in_quotes || !IsBlank(*p)); ++p) {
            if (*p == L'\\') {
                ++backslashes;
                continue;
            }
            if (*p == L'"' && backslashes % 2 == 0)
                in_quotes = !in_quotes;
            backslashes = 0;
        }
    }
}

} // namespace

bool FindTallopText(const wchar_t *command_line, std::wstring &rest)
{
    const wchar_t *found = command_line ? FindSwitchArgument(command_line, L"--tallop=") : nullptr;
    if (!found)
        return false;
    rest = found;
    return true;
}

bool RunTallopFromCommandLine()
{
    // Only a switch of its own counts: an address handed to the browser may carry the same
    // text, and must neither start Tallop elevated nor end the browser.
    std::wstring rest;
    if (!FindTallopText(GetCommandLineW(), rest))
        return false;
    ShellRunAs(GetModuleDir() + L"\\tallop.exe", L"/param=" + rest, L"");
    return true;
}

// Game references on the command line are not looked up by this build.
void ParseCommandParam()
{
}
