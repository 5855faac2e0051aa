#include <windows.h>

#include "games/android_task.h"
#include "games/game_catalogue.h"

// Starting and running tasks is not built yet: nothing is started and no task changes here.

int CAndroidTaskMgr::StartTask(int)
{
    return 0;
}

int CAndroidTaskMgr::RunTask(const AndroidGameRecord &)
{
    return 0;
}

bool CAndroidTaskMgr::StartLdDownload(const std::wstring &)
{
    return false;
}

bool CAndroidTaskMgr::ApplyAndStart(const s_AndroidGAMETASK &)
{
    return false;
}

std::wstring CAndroidTaskMgr::BuildApkPath(const s_AndroidGAMETASK &)
{
    return std::wstring();
}

DWORD WINAPI FetchGameInfoThread(LPVOID)
{
    return 0;
}
