// A library that the uninstaller must not load from its own folder by name.
#include <windows.h>

extern "C" __declspec(dllexport) int velmora_probe_value()
{
    return 42;
}
