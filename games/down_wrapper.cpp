#include "games/down_wrapper.h"

// The engine worker is not started by this build: it is never ready, and requests to it are
// dropped without effect.

CDownWrapper &CDownWrapper::Instance()
{
    static CDownWrapper *instance = new CDownWrapper;
    return *instance;
}

bool CDownWrapper::IsReady() const
{
    return false;
}

void CDownWrapper::PostStop(int, bool)
{
}

bool CDownWrapper::QueryStatus(int, XlTaskStatus &)
{
    return false;
}

void CDownWrapper::Shutdown()
{
}
