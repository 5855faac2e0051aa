// VelmoraUpdate: stages the browser setup that the update check announced. Shows nothing,
// never runs the setup, and always ends with exit code 0.
#include "updater/stager.h"

#include <windows.h>

#include "foundation/owned_handle.h"

namespace {

const wchar_t kSingleInstanceMutex[] = L"Global\\{04E72E8D-7737-4723-8B65-7F895BE0D3F6}";

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR command_line, int)
{
    if (FindParamSwitch(command_line) < 0)
        return 0;
    // Held until the process ends.
    OwnedHandle mutex(CreateMutexW(nullptr, FALSE, kSingleInstanceMutex));
    DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED)
        return 0;
    try {
        RunUpdate();
    } catch (...) {
        // Nothing is reported: the game centre looks only at the staged file.
    }
    return 0;
}
