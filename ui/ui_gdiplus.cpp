/*
 * Starts GDI+ for the session object's lifetime and ends it only after the given resource
 * manager's decoded images are freed.
 */
#include "ui/ui_gdiplus.h"

#include "ui/resource_pack.h"

UIGdiplusSession::UIGdiplusSession(UIResoureMgr *images) : images_(images)
{
    Gdiplus::GdiplusStartupInput input;
    // A failed start leaves token_ at 0, so Started() returns false and the destructor skips
    // GdiplusShutdown.
    if (Gdiplus::GdiplusStartup(&token_, &input, nullptr) != Gdiplus::Ok)
        token_ = 0;
}

UIGdiplusSession::~UIGdiplusSession()
{
    if (images_)
        images_->FreeImages();
    if (token_)
        Gdiplus::GdiplusShutdown(token_);
}
