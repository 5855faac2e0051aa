#pragma once
// Base of objects that a worker thread can call back through two virtual slots.
class CThreadCallBack {
public:
    virtual void OnThreadCall(void *param);
    virtual void OnThreadDispatch(void *param);
    virtual ~CThreadCallBack() = default;
};
