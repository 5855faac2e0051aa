// A library that does nothing, signed under a program's name by sign-console.sh: it passes the
// installers' signature check, yet no shell can start it.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
