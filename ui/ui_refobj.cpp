/*
 * Implements the reference count: atomic increments and decrements, and deletion when the count
 * reaches zero.
 */
#include "ui/ui_refobj.h"

void UIRefObj::Destroy()
{
    delete this;
}

LONG UIRefObj::AddRef()
{
    return ::InterlockedIncrement(&ref_count_);
}

LONG UIRefObj::Release()
{
    LONG count = ::InterlockedDecrement(&ref_count_);
    if (count == 0)
        Destroy();
    return count;
}
