#include <windows.h>

#include "games/android_task.h"

// The timer pass, the start-up sync and the progress store are not built yet: the timer runs
// and does nothing, and nothing is synced or stored.

void CALLBACK CAndroidTaskMgr::TimerProc(HWND, UINT, UINT_PTR, DWORD)
{
    Instance().OnTimer();
}

void CAndroidTaskMgr::OnTimer() {}

void CAndroidTaskMgr::SaveProgress() {}

void CAndroidTaskMgr::SyncAtStart() {}

bool CAndroidTaskMgr::LoadDownloadState(int, s_AndroidGAMETASK &)
{
    return false;
}

void CAndroidTaskMgr::Stop()
{
    if (timer_id_) {
        KillTimer(nullptr, timer_id_);
        timer_id_ = 0;
    }
}
