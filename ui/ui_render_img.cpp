// The image renderer.
#include "ui/ui_render.h"

#include "ui/draw_image.h"
#include "ui/image.h"
#include "ui/resource_pack.h"
#include "ui/ui_attr.h"
#include "ui/ui_control.h"

void UIRenderImg::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    // Images are looked up through the global pack loader. Without a loader the image becomes
    // null, and Draw then does nothing.
    if (name == L"file") {
        UIResLoader *loader = GetUIResLoader();
        image_ = loader ? loader->GetImage(value) : nullptr;
    } else if (name == L"dst") {
        ParseBox(value, &dest_);
    } else if (name == L"src") {
        ParseBox(value, &source_);
    } else if (name == L"type") {
        type_ = ParseInt(value);
    }
}

void UIRenderImg::SetDestRect(const RECT &rect)
{
    dest_ = rect;
}

void UIRenderImg::Draw(UIControl *control, Gdiplus::Graphics &graphics)
{
    if (!image_)
        return;
    // Empty boxes mean defaults: the control's bounds for the destination and the whole image for
    // the source. A 64x32 image with no "src" uses 0,0,64,32.
    RECT d = ::IsRectEmpty(&dest_) ? UIControlBounds(*control) : dest_;
    RECT s = source_;
    if (::IsRectEmpty(&s))
        s = RECT{0, 0, static_cast<LONG>(image_->GetWidth()),
                 static_cast<LONG>(image_->GetHeight())};
    const int dx = d.left, dy = d.top, dw = d.right - d.left, dh = d.bottom - d.top;
    const int sx = s.left, sy = s.top, sw = s.right - s.left, sh = s.bottom - s.top;
    // Types 3 and 4 use only the destination and ignore the source box. Any type outside 0 to 4
    // draws nothing.
    switch (type_) {
    case 0:
        DrawImagePart(graphics, image_, sx, sy, sw, sh, dx, dy, dw, dh);
        break;
    case 1:
        DrawImageThreeSliceH(graphics, image_, sx, sy, sw, sh, dx, dy, dw, dh);
        break;
    case 2:
        DrawImageThreeSliceV(graphics, image_, sx, sy, sw, sh, dx, dy, dw, dh);
        break;
    case 3:
        DrawImageNineGrid(graphics, image_, dx, dy, dw, dh);
        break;
    case 4:
        DrawImageThirds(graphics, image_, dx, dy, dw, dh);
        break;
    default:
        break;
    }
}
