// The control tree without a native window: attributes, look-ups, hit testing, messages,
// events, enable and show propagation.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "ui/draw_canvas.h"
#include "ui/ui_control.h"
#include "ui/ui_layout.h"
#include "ui/ui_registry.h"
#include "ui_test_support.h"

namespace {

// root (0,0,400,300) hosted by a FakeHost.
class ControlTree : public ::testing::Test {
protected:
    void SetUp() override {
        root = new RootControl;
        root->MoveTo(0, 0, 400, 300);
        host = std::make_unique<FakeHost>(root);
        root->SetHost(host.get());
    }
    void TearDown() override {
        root->SendMessage(WM_DESTROY, 0, 0);
        root->Release();
    }

    TestControl* Add(UIControl* parent, const std::wstring& id, const wchar_t* pos,
                     bool focusable = false) {
        auto* control = new TestControl(id, focusable);
        parent->AddChild(control);
        if (pos)
            control->SetAttribute(L"pos", pos);
        return control;
    }

    RootControl* root;
    std::unique_ptr<FakeHost> host;
};

TEST(ControlDefaults, NewControlIsVisibleEnabledHitTestableAndNeedsArranging) {
    auto* control = new UIControl;
    EXPECT_EQ(0x1C, control->Config());
    EXPECT_EQ(0x04, control->Config2());
    EXPECT_EQ(0, control->State());
    EXPECT_EQ(32512, control->Cursor());
    EXPECT_STREQ("UIControl", control->GetClassName());
    EXPECT_EQ(1, control->RefCount());
    control->Release();
}

TEST_F(ControlTree, AttributesTable) {
    TestControl* c = Add(root, L"c", nullptr);
    struct BitCase {
        const wchar_t* name;
        BYTE bit;
        bool second;
    } bits[] = {
        {L"adj", UI_CFG2_ADJ, true},     {L"container", UI_CFG2_CONTAINER, true},
        {L"float", UI_CFG_FLOAT, false}, {L"select", UI_CFG_SELECTED, false},
        {L"visible", UI_CFG_VISIBLE, false}, {L"enable", UI_CFG_ENABLED, false},
        {L"hit", UI_CFG_HITTEST, false},
    };
    for (const BitCase& b : bits) {
        auto has = [&] { return b.second ? c->HasConfig2(b.bit) : c->HasConfig(b.bit); };
        EXPECT_TRUE(c->SetAttribute(b.name, L"yes"));
        EXPECT_TRUE(has()) << b.name;
        c->SetAttribute(b.name, L"Yes");
        EXPECT_FALSE(has()) << b.name;
        c->SetAttribute(b.name, L"1");
        EXPECT_TRUE(has()) << b.name;
    }
    EXPECT_EQ(0, c->State()) << "\"visible\" and \"enable\" touch the configuration only";

    struct CursorCase {
        const wchar_t* value;
        int cursor;
    } cursors[] = {{L"hand", 32649}, {L"cross", 32515}, {L"wait", 32514}, {L"Hand", 32512}};
    for (const CursorCase& k : cursors) {
        c->SetAttribute(L"cursor", k.value);
        EXPECT_EQ(k.cursor, c->Cursor()) << k.value;
    }

    c->SetAttribute(L"id", L"named");
    c->SetAttribute(L"tips", L"a tip");
    c->SetAttribute(L"rgn", L"6px");
    c->SetAttribute(L"padding", L"1,2,3");
    c->SetAttribute(L"txt", L"hello");
    c->SetAttribute(L"pos", L"10, 20, 30, 40");
    EXPECT_EQ(L"named", c->Id());
    std::wstring tips;
    c->GetTips(&tips);
    EXPECT_EQ(L"a tip", tips);
    EXPECT_EQ(6, c->CornerRadius());
    RECT padding;
    c->GetPadding(&padding);
    EXPECT_EQ("1,2,3,0", RectText(padding));
    EXPECT_EQ(L"hello", c->Text());
    EXPECT_EQ(1, c->Count(WM_SETTEXT)) << "\"txt\" goes through WM_SETTEXT";
    EXPECT_EQ("10,20,40,60", RectText(c->Position()));
    RECT client;
    c->GetClientRect(&client);
    EXPECT_EQ("1,2,27,40", RectText(client));

    c->SetAttribute(L"width", L"50");
    c->SetAttribute(L"height", L"abc");
    EXPECT_EQ("10,20,60,20", RectText(c->Position()));

    EXPECT_TRUE(c->SetAttribute(L"no-such-attribute", L"x"));
    c->SetAttribute(L"pos", L"1,2,3");
    EXPECT_EQ("0,0,0,0", RectText(c->Position())) << "a value that is not a box places at 0,0";
}

TEST_F(ControlTree, SizeAttributesFollowTheParent) {
    TestControl* c = Add(root, L"c", L"5,6,10,10");
    c->SetAttribute(L"width", L"parent");
    EXPECT_TRUE(c->HasConfig2(UI_CFG2_WIDTH_PARENT));
    EXPECT_EQ("5,6,405,16", RectText(c->Position()));
    c->SetAttribute(L"height", L"parent");
    EXPECT_EQ("5,6,405,306", RectText(c->Position()));

    auto* orphan = new UIControl;
    orphan->SetAttribute(L"width", L"parent");
    EXPECT_TRUE(orphan->HasConfig2(UI_CFG2_WIDTH_PARENT));
    EXPECT_EQ(0, orphan->Width()) << "without a parent only the bit is set";
    root->AddChild(orphan);
    int width = 0, height = 0;
    orphan->GetDesiredSize(&width, &height);
    EXPECT_EQ(400, width);
    EXPECT_EQ(0, height);

    TestControl* fill = Add(root, L"fill", L"parent");
    EXPECT_TRUE(fill->HasConfig(UI_CFG_FILL_PARENT));
    EXPECT_EQ("0,0,400,300", RectText(fill->Position()));
    fill->SetAttribute(L"adj", L"true");
    fill->GetDesiredSize(&width, &height);
    EXPECT_EQ(0, width + height) << "an adj control wants no size";
}

// "rgn" clips the control's painting to a rounded rectangle: a fill leaves the corner out.
TEST_F(ControlTree, CornerRadiusClipsPaintingToARoundedRectangle) {
    TestControl* c = Add(root, L"c", L"0,0,40,30");
    DibCanvas canvas;
    ASSERT_EQ(DibCanvas::Resized::kCreated, canvas.Resize(nullptr, 40, 30));
    for (const wchar_t* radius : {L"0", L"10"}) {
        c->SetAttribute(L"rgn", radius);
        std::memset(canvas.bits(), 0, 40 * 30 * 4);
        {
            Gdiplus::Graphics graphics(canvas.dc());
            c->ClipToShape(graphics);
            Gdiplus::SolidBrush green(Gdiplus::Color(255, 0, 200, 0));
            graphics.FillRectangle(&green, 0, 0, 40, 30);
        }
        ::GdiFlush();
        const BYTE* corner = canvas.bits();
        const BYTE* middle = canvas.bits() + (15 * 40 + 20) * 4;
        EXPECT_EQ(200, middle[1]) << "radius " << radius;
        EXPECT_EQ(radius[0] == L'0' ? 200 : 0, corner[1]) << "radius " << radius;
    }
}

TEST_F(ControlTree, WmSetTextReturnsTheNewLengthAndInvalidates) {
    TestControl* c = Add(root, L"c", L"10,10,20,20");
    root->invalidated.clear();
    EXPECT_EQ(5, c->SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"abcde")));
    EXPECT_EQ(L"abcde", c->Text());
    ASSERT_FALSE(root->invalidated.empty());
    EXPECT_EQ("10,10,30,30", RectText(root->invalidated.back()));
}

TEST_F(ControlTree, FindById) {
    TestControl* a = Add(root, L"a", nullptr);
    TestControl* a1 = Add(a, L"dup", nullptr);
    Add(a, L"", nullptr);
    TestControl* b = Add(root, L"dup", nullptr);
    EXPECT_EQ(root, root->FindById(L"root"));
    EXPECT_EQ(a1, root->FindById(L"dup")) << "depth first: a's child before b";
    EXPECT_EQ(b, b->FindById(L"dup"));
    EXPECT_EQ(a->GetRelative(UI_REL_LAST_CHILD), root->FindById(L""));
    EXPECT_EQ(nullptr, root->FindById(L"missing"));
    EXPECT_EQ(nullptr, a1->FindById(L"a"));

    auto* anonymous = new UIControl;
    EXPECT_EQ(anonymous, anonymous->FindById(L"")) << "an empty id matches the control itself";
    anonymous->Release();
}

TEST_F(ControlTree, RelativesAndRoot) {
    TestControl* a = Add(root, L"a", nullptr);
    TestControl* b = Add(root, L"b", nullptr);
    TestControl* b1 = Add(b, L"b1", nullptr);
    EXPECT_EQ(a, root->GetRelative(UI_REL_FIRST_CHILD));
    EXPECT_EQ(b, root->GetRelative(UI_REL_LAST_CHILD));
    EXPECT_EQ(a, b->GetRelative(UI_REL_PREV_SIBLING));
    EXPECT_EQ(b, a->GetRelative(UI_REL_NEXT_SIBLING));
    EXPECT_EQ(nullptr, a->GetRelative(UI_REL_PREV_SIBLING));
    EXPECT_EQ(nullptr, b->GetRelative(UI_REL_NEXT_SIBLING));
    EXPECT_EQ(root, b1->GetRelative(UI_REL_PARENT) ->GetRelative(UI_REL_PARENT));
    EXPECT_EQ(nullptr, root->GetRelative(7));
    EXPECT_EQ(root, b1->GetRoot());
    EXPECT_EQ(host.get(), b1->Host()) << "children take the parent's host";
}

TEST_F(ControlTree, ChildFromPointPrefersTheLastChildAndHonoursHitTesting) {
    TestControl* under = Add(root, L"under", L"10,10,100,100");
    TestControl* over = Add(root, L"over", L"50,50,100,100");
    TestControl* inner = Add(over, L"inner", L"10,10,20,20");
    struct Case {
        int x, y;
        UIControl* expected;
    } cases[] = {
        {20, 20, under}, {55, 55, over}, {65, 65, inner}, {80, 80, over},
        {149, 149, over}, {150, 150, root}, {5, 5, root}, {-1, 5, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, root->ChildFromPoint(c.x, c.y)) << c.x << "," << c.y;

    over->SetAttribute(L"hit", L"false");
    EXPECT_EQ(under, root->ChildFromPoint(55, 55)) << "a control that takes no hits is transparent";
    EXPECT_EQ(inner, root->ChildFromPoint(65, 65)) << "but its children still take hits";
    over->SetAttribute(L"enable", L"false");
    EXPECT_EQ(under, root->ChildFromPoint(65, 65)) << "a disabled control hides its subtree";
    over->SetAttribute(L"enable", L"true");
    over->SetAttribute(L"visible", L"false");
    EXPECT_EQ(under, root->ChildFromPoint(65, 65));
}

TEST_F(ControlTree, HitTestUsesHostCoordinates) {
    TestControl* panel = Add(root, L"panel", L"100,50,200,200");
    TestControl* button = Add(panel, L"button", L"10,20,30,10");
    EXPECT_TRUE(button->HitTest(POINT{110, 70}));
    EXPECT_TRUE(button->HitTest(POINT{139, 79}));
    EXPECT_FALSE(button->HitTest(POINT{140, 79}));
    EXPECT_FALSE(button->HitTest(POINT{10, 20}));
}

TEST_F(ControlTree, InvalidationTravelsUpInParentCoordinates) {
    TestControl* panel = Add(root, L"panel", L"100,50,200,200");
    TestControl* button = Add(panel, L"button", L"10,20,30,10");
    root->invalidated.clear();
    RECT part = {1, 2, 3, 4};
    button->Invalidate(&part);
    ASSERT_EQ(1u, root->invalidated.size());
    EXPECT_EQ("111,72,113,74", RectText(root->invalidated[0]));

    root->invalidated.clear();
    panel->SetAttribute(L"visible", L"0");
    button->Invalidate(nullptr);
    EXPECT_TRUE(root->invalidated.empty()) << "nothing is repainted inside an invisible parent";
}

TEST_F(ControlTree, SetPosSendsWmSizeAndArrangesFillingChildren) {
    TestControl* panel = Add(root, L"panel", nullptr);
    panel->SetAttribute(L"padding", L"2,3,4,5");
    TestControl* fill = Add(panel, L"fill", L"parent");
    TestControl* fixed = Add(panel, L"fixed", L"1,1,5,5");
    panel->SetPos(10, 10, 100, 50);
    EXPECT_EQ(1, panel->Count(WM_SIZE));
    EXPECT_EQ(MAKELPARAM(100, 50), panel->Last(WM_SIZE)->lParam);
    EXPECT_EQ("2,3,96,45", RectText(fill->Position()));
    EXPECT_EQ("1,1,6,6", RectText(fixed->Position()));

    panel->SetAttribute(L"container", L"true");
    panel->SetPos(10, 10, 100, 50);  // unchanged: arranges again, no WM_SIZE
    EXPECT_EQ(1, panel->Count(WM_SIZE));
    EXPECT_EQ("2,3,96,45", RectText(fixed->Position()));
}

TEST_F(ControlTree, MoveToArrangesOnlyOnResizeOrFirstPlacement) {
    auto* panel = Add(root, L"panel", nullptr);
    TestControl* fill = Add(panel, L"fill", nullptr);
    fill->SetConfig(UI_CFG_FILL_PARENT, true);
    panel->MoveTo(0, 0, 50, 50);  // first placement
    EXPECT_FALSE(panel->HasConfig2(UI_CFG2_NEEDS_ARRANGE));
    EXPECT_EQ("0,0,50,50", RectText(fill->Position()));
    fill->MoveTo(1, 1, 1, 1);
    panel->MoveTo(5, 5, 50, 50);  // moved, not resized: children keep their places
    EXPECT_EQ("1,1,2,2", RectText(fill->Position()));
    panel->MoveTo(5, 5, 60, 50);
    EXPECT_EQ("0,0,60,50", RectText(fill->Position()));
    EXPECT_EQ(0, panel->Count(WM_SIZE)) << "MoveTo sends no WM_SIZE";
}

TEST_F(ControlTree, SendMessageReportsHandledAndKeepsTheCurrentEventPerDelivery) {
    TestControl* c = Add(root, L"c", nullptr);
    bool handled = false;
    c->SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"x"), &handled);
    EXPECT_TRUE(handled);
    c->SendMessage(WM_USER + 5, 0, 0, &handled);
    EXPECT_FALSE(handled);
    EXPECT_FALSE(c->IsHandled()) << "cleared after the delivery";

    std::vector<UINT> seen;
    c->on_message = [&](TestControl* self, UINT message) {
        UIEvent* event = self->CurrentEvent();
        seen.push_back(event->message);
        if (message == WM_USER + 1) {
            self->SendMessage(WM_USER + 2, 0, MAKELPARAM(-3, 7));
            seen.push_back(self->CurrentEvent()->message);
        } else if (message == WM_USER + 2) {
            EXPECT_EQ(-3, event->x);
            EXPECT_EQ(7, event->y);
        }
        return false;
    };
    c->SendMessage(WM_USER + 1, 0, 0);
    EXPECT_EQ((std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 1}), seen);
    EXPECT_EQ(nullptr, c->CurrentEvent());
    c->on_message = nullptr;  // it refers to this test's locals
}

// A handler that sends its own control a message it does not handle must not lose the
// handled flag of the delivery it runs in.
TEST_F(ControlTree, NestedDeliveryKeepsTheOuterHandledFlag) {
    struct Creating : TestControl {
        LRESULT OnCreate(LPARAM) override {
            SendMessage(WM_USER + 9, 0, 0);  // nobody handles it
            return 0;
        }
    };
    auto* c = new Creating;
    root->AddChild(c);
    bool handled = false;
    c->SendMessage(WM_CREATE, 0, 0, &handled);
    EXPECT_TRUE(handled) << "WM_CREATE stays handled";
    EXPECT_EQ(1, c->Count(WM_USER + 9));
    EXPECT_EQ(0, c->Count(WM_SIZE)) << "and is not passed on";
    EXPECT_FALSE(c->IsHandled());
}

TEST_F(ControlTree, ControlReleasedDuringItsOwnDeliverySurvivesUntilItReturns) {
    TestControl* c = Add(root, L"c", nullptr);
    int serial = c->Serial();
    bool destroyed = false;
    bool alive_after_release = false;
    c->on_destroyed = [&](TestControl*) { destroyed = true; };
    c->on_message = [&](TestControl* self, UINT message) {
        if (message == WM_USER) {
            root->DestroyChildren();  // the parent lets go of it mid-delivery
            alive_after_release = !destroyed && self->Text() == L"";
        }
        return false;
    };
    c->SendMessage(WM_USER, 0, 0);
    EXPECT_TRUE(alive_after_release);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(nullptr, ResolveControl(serial));
}

TEST_F(ControlTree, DestroyChildrenDetachesChildrenThatOutliveTheirParent) {
    TestControl* panel = Add(root, L"panel", nullptr);
    TestControl* kept = Add(panel, L"kept", nullptr);
    TestControl* grandchild = Add(kept, L"grandchild", nullptr);
    kept->AddRef();  // someone else still holds the child
    panel->SendMessage(WM_DESTROY, 0, 0);
    EXPECT_TRUE(panel->Children().empty());
    EXPECT_EQ(1, kept->Count(WM_DESTROY));
    EXPECT_EQ(nullptr, kept->Parent());
    EXPECT_EQ(nullptr, kept->Host());
    EXPECT_TRUE(kept->Children().empty()) << "its own children went with WM_DESTROY";
    (void)grandchild;
    kept->Invalidate(nullptr);  // must not reach the torn-down tree
    kept->Release();
}

// WM_DESTROY reaches each child while the tree is still whole: a child's handler still finds
// its parent's children and its siblings by id. The list is emptied afterwards.
TEST_F(ControlTree, ChildrenHearWmDestroyBeforeTheListIsEmptied) {
    TestControl* panel = Add(root, L"panel", nullptr);
    TestControl* first = Add(panel, L"first", nullptr);
    TestControl* second = Add(panel, L"second", nullptr);
    size_t siblings_seen = 0;
    UIControl* second_found = nullptr;
    first->on_message = [&](TestControl* self, UINT message) {
        if (message == WM_DESTROY) {
            siblings_seen = self->Parent() ? self->Parent()->Children().size() : 0;
            second_found = root->FindById(L"second");
        }
        return false;
    };
    bool second_destroyed = false;
    second->on_destroyed = [&](TestControl*) { second_destroyed = true; };
    panel->SendMessage(WM_DESTROY, 0, 0);
    EXPECT_EQ(2u, siblings_seen);
    EXPECT_EQ(second, second_found);
    EXPECT_TRUE(panel->Children().empty());
    EXPECT_TRUE(second_destroyed);

    // A child that asks its parent to tear down again from its own WM_DESTROY: the teardown
    // under way goes on, and every child hears WM_DESTROY once.
    TestControl* a = Add(panel, L"a", nullptr);
    TestControl* b = Add(panel, L"b", nullptr);
    a->AddRef();
    b->AddRef();
    int a_destroys = 0;
    a->on_message = [&](TestControl*, UINT message) {
        if (message == WM_DESTROY && ++a_destroys == 1)
            panel->DestroyChildren();
        return false;
    };
    panel->SendMessage(WM_DESTROY, 0, 0);
    EXPECT_EQ(1, a->Count(WM_DESTROY));
    EXPECT_EQ(1, b->Count(WM_DESTROY));
    EXPECT_TRUE(panel->Children().empty());
    EXPECT_EQ(nullptr, b->Parent());
    a->Release();
    b->Release();
}

TEST_F(ControlTree, FireEventReachesTheBoundCallbackThenTheHostWithWParamZero) {
    TestControl* button = Add(root, L"btnok", nullptr);
    struct Seen {
        std::vector<std::string> names;
        int wParam = -1;
        int lParam = -1;
        std::wstring id;
    } seen;
    button->SetEventCallback(&seen, [](void* receiver, UINotify* notify) {
        auto* s = static_cast<Seen*>(receiver);
        s->names.push_back(notify->name);
        s->wParam = notify->wParam;
        s->lParam = notify->lParam;
        s->id = notify->sender_id;
        notify->result = 42;
    });
    EXPECT_EQ(42, button->FireEvent("checkchanged", 9, 1));
    EXPECT_EQ(std::vector<std::string>{"checkchanged"}, seen.names);
    EXPECT_EQ(0, seen.wParam);
    EXPECT_EQ(1, seen.lParam);
    EXPECT_EQ(L"btnok", seen.id);
    ASSERT_EQ(1u, host->notes.size());
    EXPECT_EQ(button, host->notes[0].sender);
    EXPECT_EQ("checkchanged", host->notes[0].name);
    EXPECT_EQ(0, host->notes[0].wParam);
    EXPECT_EQ(1, host->notes[0].lParam);

    button->SetEventCallback(nullptr, nullptr);
    EXPECT_EQ(0, button->FireEvent("click", 5, 0));
    EXPECT_EQ(2u, host->notes.size());
}

TEST_F(ControlTree, EnablePropagatesToDescendantsAndKeepsTheirOwnSetting) {
    TestControl* panel = Add(root, L"panel", nullptr);
    TestControl* child = Add(panel, L"child", nullptr);
    TestControl* off = Add(panel, L"off", nullptr);
    TestControl* deep = Add(child, L"deep", nullptr);
    off->SendMessage(WM_ENABLE, 0, 0);
    child->SendMessage(UI_WM_MOUSEHOVER, 0, 0);

    panel->SendMessage(WM_ENABLE, 0, 0);
    EXPECT_FALSE(panel->HasConfig(UI_CFG_ENABLED));
    for (TestControl* c : {panel, child, deep, off})
        EXPECT_TRUE(c->HasState(kUIStateDisabled)) << "disabled";
    EXPECT_TRUE(child->HasConfig(UI_CFG_ENABLED)) << "a child's own setting stays";
    EXPECT_FALSE(child->HasState(kUIStateHover)) << "disabling clears hover";
    ASSERT_FALSE(child->state_changes.empty());
    EXPECT_EQ(kUIStateDisabled, child->state_changes.back().second);

    panel->SendMessage(WM_ENABLE, 1, 0);
    EXPECT_FALSE(panel->HasState(kUIStateDisabled));
    EXPECT_FALSE(child->HasState(kUIStateDisabled));
    EXPECT_FALSE(deep->HasState(kUIStateDisabled));
    EXPECT_TRUE(off->HasState(kUIStateDisabled)) << "a child disabled by itself stays disabled";

    // Enabling a child of a disabled parent sets its bit but leaves it disabled.
    panel->SendMessage(WM_ENABLE, 0, 0);
    off->SendMessage(WM_ENABLE, 1, 0);
    EXPECT_TRUE(off->HasConfig(UI_CFG_ENABLED));
    EXPECT_TRUE(off->HasState(kUIStateDisabled));
    EXPECT_EQ(0, host->SetCapture(off->Serial())) << "a disabled control cannot capture";
}

TEST_F(ControlTree, ShowPropagatesAndHidingTheFocusedControlClearsFocusAndCapture) {
    TestControl* page = Add(root, L"page", L"0,0,100,100");
    TestControl* button = Add(page, L"button", L"10,10,20,20", true);
    TestControl* hidden_child = Add(page, L"hidden", nullptr);
    hidden_child->SetAttribute(L"visible", L"0");
    host->SetFocus(button->Serial());
    host->SetCapture(button->Serial());
    ASSERT_EQ(button->Serial(), host->GetFocus());
    root->invalidated.clear();

    page->SendMessage(WM_SHOWWINDOW, 0, 0);
    EXPECT_FALSE(page->HasConfig(UI_CFG_VISIBLE));
    EXPECT_TRUE(page->HasState(kUIStateHidden));
    EXPECT_TRUE(button->HasState(kUIStateHidden));
    EXPECT_TRUE(button->HasConfig(UI_CFG_VISIBLE)) << "a child's own setting stays";
    EXPECT_EQ(0, host->GetFocus());
    EXPECT_EQ(0, host->capture);
    ASSERT_FALSE(root->invalidated.empty()) << "the area the page leaves is repainted";
    EXPECT_EQ("0,0,100,100", RectText(root->invalidated.front()));

    page->SendMessage(WM_SHOWWINDOW, 1, 0);
    EXPECT_FALSE(page->HasState(kUIStateHidden));
    EXPECT_FALSE(button->HasState(kUIStateHidden));
    EXPECT_TRUE(hidden_child->HasState(kUIStateHidden)) << "its own visible bit is clear";
}

TEST_F(ControlTree, MouseEnterAndLeaveSetHoverAndPressedUnderCapture) {
    TestControl* c = Add(root, L"c", nullptr);
    root->invalidated.clear();
    c->SendMessage(UI_WM_MOUSEHOVER, 0, 0);
    EXPECT_EQ(kUIStateHover, c->State());
    EXPECT_EQ(1u, root->invalidated.size());
    c->SendMessage(UI_WM_MOUSEHOVER, 0, 0);
    EXPECT_EQ(1u, root->invalidated.size()) << "no change, no repaint";
    c->SendMessage(UI_WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(0, c->State());

    host->SetCapture(c->Serial());
    c->SendMessage(UI_WM_MOUSEHOVER, 0, 0);
    EXPECT_EQ(kUIStateHover | kUIStatePressed, c->State());
    ASSERT_GE(c->state_changes.size(), 2u);
    c->SendMessage(UI_WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(0, c->State());
}

TEST_F(ControlTree, WheelAndBroadcastTravelThroughTheTree) {
    TestControl* panel = Add(root, L"panel", nullptr);
    TestControl* c = Add(panel, L"c", nullptr);
    panel->on_message = [](TestControl*, UINT message) { return message == WM_MOUSEWHEEL; };
    c->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(1, panel->Count(WM_MOUSEWHEEL)) << "an unhandled wheel goes to the parent";

    root->BroadcastMessage(WM_ACTIVATEAPP, 1, 0);
    EXPECT_EQ(1, root->Count(WM_ACTIVATEAPP));
    EXPECT_EQ(1, panel->Count(WM_ACTIVATEAPP));
    EXPECT_EQ(1, c->Count(WM_ACTIVATEAPP));
}

TEST_F(ControlTree, RightButtonUpReportsSignedCoordinates) {
    struct Clicked : TestControl {
        void OnRButtonUp(int x, int y) override { point = POINT{x, y}; }
        POINT point = {};
    };
    auto* c = new Clicked;
    root->AddChild(c);
    c->SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(-4, 9));
    EXPECT_EQ(-4, c->point.x);
    EXPECT_EQ(9, c->point.y);
}

// A handler that empties its parent while the parent's children are being visited: the
// siblings still to be visited were released by the parent, but the walk holds them until
// it is over.
TEST_F(ControlTree, SiblingsReleasedByAHandlerDuringAWalkOverTheChildrenAreStillHeld) {
    struct Case {
        const char* what;
        UINT message;                 // what the children receive during the walk
        const wchar_t* layout;        // arrangement cases: the panel's layout, "" for none
        std::function<void(UIControl* panel)> walk;
    } cases[] = {
        {"broadcast", WM_ACTIVATEAPP, nullptr,
         [](UIControl* panel) { panel->BroadcastMessage(WM_ACTIVATEAPP, 1, 0); }},
        {"hide", WM_SHOWWINDOW, nullptr,
         [](UIControl* panel) { panel->SendMessage(WM_SHOWWINDOW, 0, 0); }},
        {"disable", WM_ENABLE, nullptr,
         [](UIControl* panel) { panel->SendMessage(WM_ENABLE, 0, 0); }},
        {"container", WM_SIZE, L"", [](UIControl* panel) { panel->SetPos(0, 0, 90, 30); }},
        {"row", WM_SIZE, L"horz", [](UIControl* panel) { panel->SetPos(0, 0, 90, 30); }},
        {"column", WM_SIZE, L"vert", [](UIControl* panel) { panel->SetPos(0, 0, 90, 30); }},
        {"overlay", WM_SIZE, L"hzvt", [](UIControl* panel) { panel->SetPos(0, 0, 90, 30); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestControl* panel = Add(root, L"panel", nullptr);
        TestControl* first = Add(panel, L"first", nullptr);
        TestControl* second = Add(panel, L"second", nullptr);
        if (c.layout) {
            panel->SetAttribute(L"container", L"true");
            panel->SetAttribute(L"layout", c.layout);
            first->SetAttribute(L"adj", L"true");
            second->SetAttribute(L"adj", L"true");
        }
        bool second_destroyed = false, second_reached_alive = false;
        second->on_destroyed = [&](TestControl*) { second_destroyed = true; };
        second->on_message = [&](TestControl*, UINT message) {
            if (message == c.message)
                second_reached_alive = !second_destroyed;
            return false;
        };
        first->on_message = [&](TestControl*, UINT message) {
            if (message == c.message)
                panel->DestroyChildren();
            return false;
        };
        c.walk(panel);
        EXPECT_TRUE(second_reached_alive);
        EXPECT_TRUE(second_destroyed) << "released once the walk is over";
        EXPECT_TRUE(panel->Children().empty());
        root->DestroyChildren();
    }
}

}  // namespace
