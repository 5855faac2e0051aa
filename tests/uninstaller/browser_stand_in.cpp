// Plays the browser for the uninstaller's tests: a process named like it that runs until it is
// ended, or two minutes at most. With "--ready=NAME" it sets the event NAME once it runs, for a
// starter that waits until it is up.
#include <windows.h>

#include <cwchar>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR command_line, int)
{
    const wchar_t *ready = wcsstr(command_line, L"--ready=");
    if (ready) {
        HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, ready + 8);
        if (event) {
            SetEvent(event);
            CloseHandle(event);
        }
    }
    Sleep(120000);
    return 0;
}
