// Attribute value syntaxes, the style table and the layouts.
#include <gtest/gtest.h>

#include <functional>

#include "ui/ui_attr.h"
#include "ui/ui_control.h"
#include "ui/ui_layout.h"
#include "ui_test_support.h"

namespace {

TEST(AttrValues, TrimSpacesRemovesOnlyBlanks) {
    EXPECT_EQ(L"5", TrimSpaces(L"  5 "));
    EXPECT_EQ(L"\t5", TrimSpaces(L"\t5 "));
    EXPECT_EQ(L"a b", TrimSpaces(L" a b "));
    EXPECT_EQ(L"", TrimSpaces(L"   "));
}

TEST(AttrValues, SplitString) {
    struct Case {
        const wchar_t* text;
        const wchar_t* delimiter;
        std::vector<std::wstring> parts;
    } cases[] = {
        {L"a,,b", L",", {L"a", L"", L"b"}},
        {L",a", L",", {L"", L"a"}},
        {L"a,", L",", {L"a"}},
        {L"", L",", {}},
        {L"a|b|", L"|", {L"a", L"b"}},
        {L"|", L"|", {L""}},
        {L"h=4", L"=", {L"h", L"4"}},
        {L" a , b", L",", {L" a ", L" b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.parts, SplitString(c.text, c.delimiter)) << c.text;
}

TEST(AttrValues, ParseIntReadsTheLeadingDecimalNumber) {
    struct Case {
        const wchar_t* text;
        int value;
    } cases[] = {
        {L"12px", 12}, {L"abc", 0}, {L"", 0}, {L"  -7", -7}, {L"+3", 3}, {L"4 5", 4},
        {L"99999999999", 2147483647}, {L"-99999999999", -2147483647 - 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, ParseInt(c.text)) << c.text;
}

TEST(AttrValues, CoordinatesAndSizesStayInTheRangeAWindowCanUse) {
    struct Case {
        long long value;
        int coordinate;
        int size;
    } cases[] = {
        {0, 0, 0},          {12, 12, 12},           {-12, -12, 0},
        {32767, 32767, 32767}, {32768, 32767, 32767}, {-32768, -32767, 0},
        {2147483647, 32767, 32767}, {-2147483648LL, -32767, 0}, {1LL << 40, 32767, 32767},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.coordinate, ClampCoordinate(c.value)) << c.value;
        EXPECT_EQ(c.size, ClampSize(c.value)) << c.value;
    }
}

TEST(AttrValues, ParseBoolAcceptsExactlyFourSpellings) {
    for (const wchar_t* text : {L"1", L"true", L"TRUE", L"yes"})
        EXPECT_TRUE(ParseBool(text)) << text;
    for (const wchar_t* text : {L"True", L"Yes", L"YES", L"0", L"false", L"on", L"", L" true"})
        EXPECT_FALSE(ParseBool(text)) << text;
}

TEST(AttrValues, ParseBoxWritesOnlyForExactlyFourParts) {
    struct Case {
        const wchar_t* text;
        RECT expected;
    } cases[] = {
        {L"0,0,650,450", {0, 0, 650, 450}},
        {L"10,20,30,40", {10, 20, 40, 60}},
        {L"10, 20, 30, 40", {10, 20, 40, 60}},
        {L"1,2,3", {-1, -1, -1, -1}},
        {L"1,2,3,4,5", {-1, -1, -1, -1}},
        {L"", {-1, -1, -1, -1}},
        // Positions and sizes a window can use, whatever the text says.
        {L"2147483647,2147483647,2147483647,2147483647", {32767, 32767, 65534, 65534}},
        {L"-2147483648,-99999,99999,-5", {-32767, -32767, 0, -32767}},
        {L"32767,-32767,32767,0", {32767, -32767, 65534, -32767}},
    };
    for (const Case& c : cases) {
        RECT box = {-1, -1, -1, -1};
        ParseBox(c.text, &box);
        EXPECT_EQ(RectText(c.expected), RectText(box)) << c.text;
    }
}

TEST(AttrValues, ParseList4FillsWhatItCan) {
    struct Case {
        const wchar_t* text;
        RECT expected;
    } cases[] = {
        {L"1,20,20,1", {1, 20, 20, 1}},
        {L"5", {5, 0, 0, 0}},
        {L"", {0, 0, 0, 0}},
        {L"1, 2 ,3,4,9", {1, 2, 3, 4}},
        {L"2147483647,-2147483648,40000,-40000", {32767, -32767, 32767, -32767}},
    };
    for (const Case& c : cases) {
        RECT list = {-1, -1, -1, -1};
        ParseList4(c.text, &list);
        EXPECT_EQ(RectText(c.expected), RectText(list)) << c.text;
    }
}

TEST(AttrValues, ParseColor) {
    struct Case {
        const wchar_t* text;
        DWORD colour;
    } cases[] = {
        {L"#ffffffff", 0xFFFFFFFF},
        {L"#ff5C5D5F", 0xFF5C5D5F},
        {L"0x80ff0000", 0x80FF0000},
        {L"0X80ff0000", 0x80FF0000},
        {L"#123456", 0xFE123456},
        {L"123456", 0xFE123456},
        {L"#ff000000", 0xFF000000},
        {L"0xff", 0xFE0000FF},
        {L"", 0xFE000000},
        {L"#zz", 0xFE000000},
        {L"0x#102030", 0xFE102030},
        {L"#1234567", 0xFF234567},        // seven digits: the top nibble merges into alpha
        {L"#1122334455", 0x22334455},     // digits beyond the eighth shift the first ones out
        {L"255,0,0", 0xFFFF0000},
        {L"128,255,0,0", 0x80FF0000},
        {L"300,0,0", 0xFF2C0000},
        {L"-1,0,0", 0xFFFF0000},
        {L"0,0,0,0", 0x00000000},
        {L"1,2", 0xFF000000},
        {L"1,2,3,4,5", 0xFF000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.colour, ParseColor(c.text)) << c.text;
}

TEST(StyleTable, EmptyByDefaultAndCssAppliesAStyleInKeyOrder) {
    EXPECT_EQ(nullptr, FindStyle(L"anything"));
    auto* control = new UIControl;
    control->SetAttribute(L"css", L"anything");
    EXPECT_EQ(L"", control->Id());
    EXPECT_EQ(0x1C, control->Config());

    // A style source fills the table; "css" then applies every pair through SetAttribute.
    StyleTable()[L"title"] = UIStyle{{L"id", L"caption"}, {L"pos", L"1,2,30,40"},
                                     {L"visible", L"0"}};
    control->SetAttribute(L"css", L"title");
    EXPECT_EQ(L"caption", control->Id());
    EXPECT_EQ("1,2,31,42", RectText(control->Position()));
    EXPECT_FALSE(control->HasConfig(UI_CFG_VISIBLE));
    StyleTable().clear();
    control->Release();
}

// A container with children of given desired sizes for the layout tests.
class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        container = new UIControl;
        container->MoveTo(0, 0, 650, 40);
    }
    void TearDown() override { container->Release(); }

    UIControl* AddFixed(int width, int height) {
        auto* child = new UIControl;
        child->MoveTo(0, 0, width, height);
        container->AddChild(child);
        return child;
    }
    UIControl* AddAdj() {
        auto* child = new UIControl;
        child->SetAttribute(L"adj", L"true");
        container->AddChild(child);
        return child;
    }

    UIControl* container;
};

TEST_F(LayoutTest, DescriptorChoosesTheKindByItsFirstFourCharacters) {
    struct Case {
        const wchar_t* descriptor;
        bool made;
        int h, v;
    } cases[] = {
        {L"horz", true, 0, -1},   {L"vert", true, -1, 0},   {L"hzvt", true, 0, 0},
        {L"horz|h=4|v=2", true, 4, 2}, {L"horzx", true, 0, -1}, {L"vert|h=1|bad|v", true, 1, 0},
        {L"Horz", false, 0, 0},   {L"hor", false, 0, 0},    {L"horizontal", false, 0, 0},
        {L"", false, 0, 0},
    };
    for (const Case& c : cases) {
        UILayout* layout = UILayout::CreateFromString(c.descriptor);
        EXPECT_EQ(c.made, layout != nullptr) << c.descriptor;
        if (layout) {
            EXPECT_EQ(c.h, layout->h()) << c.descriptor;
            EXPECT_EQ(c.v, layout->v()) << c.descriptor;
            layout->Release();
        }
    }
    // "horizontal": the first four characters are "hori"; "horzx" counts as "horz".
}

TEST_F(LayoutTest, RowSharesLeftOverSpaceAmongAdjChildren) {
    UIControl* left = AddAdj();
    UIControl* a = AddFixed(210, 16);
    AddFixed(60, 30);
    UIControl* c = AddFixed(210, 30);
    UIControl* right = AddAdj();
    container->SetAttribute(L"layout", L"horz");
    container->Arrange();
    EXPECT_EQ("0,0,85,40", RectText(left->Position()));
    EXPECT_EQ("85,0,295,16", RectText(a->Position()));  // desired height, at the top
    EXPECT_EQ("355,0,565,30", RectText(c->Position()));
    EXPECT_EQ("565,0,650,40", RectText(right->Position()));
}

TEST_F(LayoutTest, RowLeavesTheRemainderEmptyAndSkipsHiddenAndFloatingChildren) {
    container->MoveTo(0, 0, 100, 20);
    UIControl* first = AddAdj();
    UIControl* hidden = AddFixed(50, 10);
    hidden->SetAttribute(L"visible", L"false");
    UIControl* floating = AddFixed(7, 7);
    floating->SetAttribute(L"float", L"true");
    floating->MoveTo(3, 4, 7, 7);
    AddAdj();
    UIControl* last = AddAdj();
    container->SetAttribute(L"layout", L"horz");
    container->Arrange();
    EXPECT_EQ("0,0,33,20", RectText(first->Position()));
    EXPECT_EQ("66,0,99,20", RectText(last->Position()));
    EXPECT_EQ("0,0,50,10", RectText(hidden->Position()));
    EXPECT_EQ("3,4,10,11", RectText(floating->Position()));
}

TEST_F(LayoutTest, ColumnGivesFullWidthAndZeroShareWhenFixedChildrenOverflow) {
    container->MoveTo(0, 0, 200, 100);
    container->SetAttribute(L"padding", L"5,5,5,5");
    UIControl* top = AddFixed(20, 60);
    UIControl* adj = AddAdj();
    UIControl* bottom = AddFixed(20, 60);
    container->SetAttribute(L"layout", L"vert");
    container->Arrange();
    EXPECT_EQ("5,5,195,65", RectText(top->Position()));
    EXPECT_EQ("5,65,195,65", RectText(adj->Position()));
    EXPECT_EQ("5,65,195,125", RectText(bottom->Position()));
}

TEST_F(LayoutTest, OverlayGivesEveryNonFloatingChildTheClientArea) {
    UIControl* hidden = AddFixed(5, 5);
    hidden->SetAttribute(L"visible", L"0");
    UIControl* floating = AddFixed(5, 5);
    floating->SetAttribute(L"float", L"1");
    container->SetAttribute(L"layout", L"hzvt");
    container->Arrange();
    EXPECT_EQ("0,0,650,40", RectText(hidden->Position()));
    EXPECT_EQ("0,0,5,5", RectText(floating->Position()));
}

// A child that arranges its parent again when it is resized re-enters the parent's row or
// column; the nested pass does nothing, so the children after it are placed once.
TEST_F(LayoutTest, NestedArrangeOfTheSameRowOrColumnDoesNothing) {
    for (const wchar_t* kind : {L"horz", L"vert"}) {
        SCOPED_TRACE(testing::Message() << kind);
        auto* first = new TestControl;
        first->SetAttribute(L"adj", L"1");
        container->AddChild(first);
        auto* second = new TestControl;
        second->MoveTo(0, 0, 20, 10);
        container->AddChild(second);
        int nested_calls = 0;
        first->on_message = [&](TestControl*, UINT message) {
            if (message == WM_SIZE) {
                ++nested_calls;
                container->Layout()->Arrange(container);
            }
            return false;
        };
        container->SetAttribute(L"layout", kind);
        second->arranges = 0;
        container->Arrange();
        EXPECT_EQ(1, nested_calls);
        EXPECT_EQ(1, second->arranges) << "placed by the outer pass only";
        first->on_message = nullptr;
        container->DestroyChildren();
    }
}

// GetDesiredSize: an "adj" control wants nothing; with a parent, the fills-parent bit answers the
// parent's client size (padding taken off) and the follow bits answer one side of it.
TEST_F(LayoutTest, DesiredSizeFollowsTheParentsClientArea) {
    container->MoveTo(0, 0, 100, 50);
    container->SetAttribute(L"padding", L"5,4,5,6");
    struct Case {
        const char* what;
        std::function<void(UIControl*)> set;
        int width, height;
    } cases[] = {
        {"own size", [](UIControl*) {}, 10, 12},
        {"fills parent", [](UIControl* c) { c->SetConfig(UI_CFG_FILL_PARENT, true); }, 90, 40},
        {"width follows",
         [](UIControl* c) { c->SetConfig2(UI_CFG2_WIDTH_PARENT, true); }, 90, 12},
        {"height follows",
         [](UIControl* c) { c->SetConfig2(UI_CFG2_HEIGHT_PARENT, true); }, 10, 40},
        {"adj", [](UIControl* c) {
             c->SetConfig(UI_CFG_FILL_PARENT, true);
             c->SetAttribute(L"adj", L"true");
         }, 0, 0},
    };
    for (const Case& c : cases) {
        UIControl* child = AddFixed(10, 12);
        c.set(child);
        int width = -1, height = -1;
        child->GetDesiredSize(&width, &height);
        EXPECT_EQ(c.width, width) << c.what;
        EXPECT_EQ(c.height, height) << c.what;
    }
    auto* orphan = new UIControl;
    orphan->MoveTo(0, 0, 10, 12);
    orphan->SetConfig(UI_CFG_FILL_PARENT, true);
    int width = -1, height = -1;
    orphan->GetDesiredSize(&width, &height);
    EXPECT_EQ(10, width) << "without a parent a control wants its own size";
    EXPECT_EQ(12, height);
    orphan->Release();
}

TEST_F(LayoutTest, UnknownLayoutDescriptorDropsThePreviousLayout) {
    container->SetAttribute(L"layout", L"vert");
    ASSERT_NE(nullptr, container->Layout());
    container->SetAttribute(L"layout", L"Vert");
    EXPECT_EQ(nullptr, container->Layout());
}

}  // namespace
