/*
 * Picks the per-state index that renderers draw for, and builds renderers from descriptor strings.
 * The text after the four-character kind prefix goes through ApplyAttributes, which splits it on
 * "|" and then on "=", and expands "css" pairs into the named style's pairs.
 */
#include "ui/ui_render.h"

#include <vector>

#include "ui/ui_attr.h"
#include "ui/ui_control.h"

int RenderStateIndex(UIControl *control)
{
    // Disabled wins over every other state, then pressed or selected, then hover.
    if (!control->HasConfig(UI_CFG_ENABLED))
        return 3;
    if (control->HasState(kUIStatePressed | 0x04) || control->HasConfig(UI_CFG_SELECTED))
        return 2;
    if (control->HasState(kUIStateHover))
        return 1;
    return 0;
}

UIRender *UIRender::CreateFromString(const std::wstring &descriptor)
{
    const std::wstring kind = descriptor.substr(0, 4);
    UIRender *render = nullptr;
    if (kind == L"img:")
        render = new UIRenderImg;
    else if (kind == L"txt:")
        render = new UIRenderText;
    else if (kind == L"clr:")
        render = new UIRenderColor;
    else
        return nullptr;
    render->ApplyAttributes(descriptor.substr(4));
    return render;
}

void UIRender::ApplyAttributes(const std::wstring &pairs)
{
    for (const std::wstring &part : SplitString(pairs, L"|")) {
        std::vector<std::wstring> pieces = SplitString(part, L"=");
        // A part such as "a=b=c", or one with no "=", does not split into two pieces and is
        // skipped.
        if (pieces.size() != 2)
            continue;
        if (pieces[0] != L"css") {
            SetAttribute(pieces[0], pieces[1]);
            continue;
        }
        if (const UIStyle *style = FindStyle(pieces[1])) {
            for (const auto &pair : *style)
                SetAttribute(pair.first, pair.second);
        }
    }
}
