#include "games/download_mgr.h"

// Plain downloads are not started by this build: a request adds nothing.

CDownloadMgr &CDownloadMgr::Instance()
{
    static CDownloadMgr *instance = new CDownloadMgr;
    return *instance;
}

int CDownloadMgr::AddTask(const std::wstring &)
{
    return 0;
}
