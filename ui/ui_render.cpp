#include "ui/ui_render.h"

#include <vector>

#include "ui/ui_attr.h"

UIRender* UIRender::CreateFromString(const std::wstring& descriptor) {
    // The image, text and colour renderers are not part of this library yet; until they are,
    // no descriptor makes a renderer and a control's "back" stays empty.
    (void)descriptor;
    return nullptr;
}

void UIRender::ApplyAttributes(const std::wstring& pairs) {
    for (const std::wstring& part : SplitString(pairs, L"|")) {
        std::vector<std::wstring> pieces = SplitString(part, L"=");
        if (pieces.size() != 2)
            continue;
        if (pieces[0] != L"css") {
            SetAttribute(pieces[0], pieces[1]);
            continue;
        }
        if (const UIStyle* style = FindStyle(pieces[1])) {
            for (const auto& pair : *style)
                SetAttribute(pair.first, pair.second);
        }
    }
}
