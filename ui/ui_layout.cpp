/*
 * Builds a layout object from a descriptor string and places a container's children when it is
 * arranged. The overlay gives every non-floating child the whole client area. Rows and columns
 * measure the visible non-floating children along their axis and share the space left over evenly
 * among those marked "adj". They then lay all of these end to end from the client's top-left
 * corner, ignoring re-entry while they do.
 */
#include "ui/ui_layout.h"

#include <vector>

#include "ui/ui_attr.h"
#include "ui/ui_control.h"

UILayout *UILayout::CreateFromString(const std::wstring &descriptor)
{
    // A descriptor shorter than four characters gives a shorter kind, which matches none of the
    // three, so the result is null.
    std::wstring kind = descriptor.substr(0, 4);
    UILayout *layout = nullptr;
    if (kind == L"horz")
        layout = new UIHLayout;
    else if (kind == L"vert")
        layout = new UIVLayout;
    else if (kind == L"hzvt")
        layout = new UILayout;
    else
        return nullptr;
    // The fifth character (normally "|") is skipped whatever it is.
    if (descriptor.size() > 5) {
        // Example: "horz|h=4|v=2" gives a UIHLayout with h 4 and v 2, replacing the -1 its
        // constructor put in v; a pair such as "h=1=2" splits into three pieces and is dropped.
        for (const std::wstring &pair : SplitString(descriptor.substr(5), L"|")) {
            std::vector<std::wstring> pieces = SplitString(pair, L"=");
            if (pieces.size() == 2)
                layout->SetAttribute(pieces[0], pieces[1]);
        }
    }
    return layout;
}

void UILayout::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    if (name == L"h")
        h_ = ParseInt(value);
    else if (name == L"v")
        v_ = ParseInt(value);
}

void UILayout::Arrange(UIControl *container)
{
    RECT client;
    container->GetClientRect(&client);
    UIRefListGuard<UIControl> children(container->Children());
    for (UIControl *child : children) {
        if (!child->HasConfig(UI_CFG_FLOAT))
            child->SetPos(client.left, client.top, client.right - client.left,
                          client.bottom - client.top);
    }
}

namespace {

// The children a row or column places: visible and not floating.
std::vector<UIControl *> PlacedChildren(UIControl *container)
{
    std::vector<UIControl *> placed;
    for (UIControl *child : container->Children()) {
        if (child->HasConfig(UI_CFG_VISIBLE) && !child->HasConfig(UI_CFG_FLOAT))
            placed.push_back(child);
    }
    return placed;
}

// Left-over space per "adj" child; the remainder of the division stays empty at the end.
int ShareOf(int client_size, int fixed_sum, int adj_count)
{
    // Example: client 300, wanted 119 and two adj children give 181 / 2 = 90 each, with one empty
    // pixel at the end; when the wanted space already fills the client, the share is 0.
    if (client_size > fixed_sum && adj_count > 0)
        return (client_size - fixed_sum) / adj_count;
    return 0;
}

// Space that every placed child wants along one axis, and how many take a share instead.
template <class List>
void MeasureAlong(const List &placed, bool horizontal, int *fixed_sum, int *adj_count)
{
    *fixed_sum = 0;
    *adj_count = 0;
    for (UIControl *child : placed) {
        int width = 0, height = 0;
        child->GetDesiredSize(&width, &height);
        *fixed_sum += horizontal ? width : height;
        if (child->HasConfig2(UI_CFG2_ADJ))
            ++*adj_count;
    }
}

}   // namespace

void UIHLayout::Arrange(UIControl *container)
{
    if (arranging_)
        return;   // re-entered through a child's resize
    arranging_ = 1;
    RECT client;
    container->GetClientRect(&client);
    UIRefListGuard<UIControl> placed(PlacedChildren(container));
    int sum = 0, adj_count = 0;
    MeasureAlong(placed, true, &sum, &adj_count);
    int share = ShareOf(client.right - client.left, sum, adj_count);
    int x = client.left;
    // Example: a client starting at x 10 and 300 wide, holding a fixed child 100 wide and then an
    // adj child wanting 0, gives share 200, placed at x 10 and x 110. Fixed children keep their
    // desired height, and nothing stops a row running past the right edge.
    for (UIControl *child : placed) {
        if (child->HasConfig2(UI_CFG2_ADJ)) {
            child->SetPos(x, client.top, share, client.bottom - client.top);
            x += share;
        } else {
            int width = 0, height = 0;
            child->GetDesiredSize(&width, &height);
            child->SetPos(x, client.top, width, height);
            x += width;
        }
    }
    arranging_ = 0;
}

void UIVLayout::Arrange(UIControl *container)
{
    if (arranging_)
        return;
    arranging_ = 1;
    RECT client;
    container->GetClientRect(&client);
    UIRefListGuard<UIControl> placed(PlacedChildren(container));
    int sum = 0, adj_count = 0;
    MeasureAlong(placed, false, &sum, &adj_count);
    int client_width = client.right - client.left;
    int share = ShareOf(client.bottom - client.top, sum, adj_count);
    int y = client.top;
    for (UIControl *child : placed) {
        if (child->HasConfig2(UI_CFG2_ADJ)) {
            child->SetPos(client.left, y, client_width, share);
            y += share;
        } else {
            int width = 0, height = 0;
            child->GetDesiredSize(&width, &height);
            // A column, unlike a row, stretches fixed children to the full client width.
            child->SetPos(client.left, y, client_width, height);
            y += height;
        }
    }
    arranging_ = 0;
}
