// Entry points of Ludora.dll: the module entry and the exported factory.
#include <windows.h>

#include "games/ludora_api.h"
#include "games/my_ludora.h"

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

extern "C" IMyLudora *GetIMyLudora(void)
{
    return MyLudora::Instance();
}
