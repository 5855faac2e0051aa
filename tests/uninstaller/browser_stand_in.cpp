// Plays the browser for the uninstaller's tests: a process named like it that runs until it is
// ended, or two minutes at most.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    Sleep(120000);
    return 0;
}
