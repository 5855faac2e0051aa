// Native controls: a control that wraps a real child window, built from a layout without its
// window, and with one that follows the control's visibility and place.
#include <gtest/gtest.h>

#include "tests/ui/host/ui_host_test_support.h"
#include "ui/ui_native.h"

namespace {

class Native : public ::testing::Test {
protected:
    void SetUp() override {
        window = OpenWindow(L"xml\\native.xml");
        ASSERT_NE(nullptr, window->GetHWND());
        edit = Find<UINativeEdit>(window, L"native");
        ASSERT_NE(nullptr, edit);
    }
    void TearDown() override { CloseWindow(window); }

    RECT ChildRect(HWND child) {
        RECT rect = {};
        ::GetWindowRect(child, &rect);
        ::MapWindowPoints(nullptr, window->GetHWND(), reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    }

    TestWindow* window = nullptr;
    UINativeEdit* edit = nullptr;
};

TEST_F(Native, ALayoutBuildsTheControlWithoutItsWindow) {
    EXPECT_EQ(nullptr, edit->NativeWindow());
    EXPECT_EQ(nullptr, ::FindWindowExW(window->GetHWND(), nullptr, L"EDIT", nullptr));
    const DWORD style = edit->GetWindowStyle();
    EXPECT_EQ(static_cast<DWORD>(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | ES_PASSWORD | WS_BORDER),
              style);
    EXPECT_STREQ(L"EDIT", edit->GetWindowClassName());
    EXPECT_EQ(L"secret", edit->GetWindowText()) << "the control's text";
    EXPECT_EQ(0u, edit->GetWindowExStyle());
    auto* plain = Find<UINativeEdit>(window, L"plain");
    EXPECT_EQ(static_cast<DWORD>(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | ES_PASSWORD | ES_MULTILINE),
              plain->GetWindowStyle());
    plain->SetAttribute(L"nspassword", L"false");
    EXPECT_EQ(UINativeEdit::kMultiLine, plain->Options());
    // Without a window these do nothing; the control paints its background only.
    edit->AfterCreate();
    edit->SyncNativeWindow();
    EXPECT_EQ(nullptr, edit->Font());
    PaintNow(window);
    EXPECT_TRUE(Near(RGB(0xE4, 0xE7, 0xEC), ControlPixel(window, edit, 5, 5).Colour()));
    EXPECT_TRUE(Near(RGB(0xE4, 0xE7, 0xEC), ControlPixel(window, edit, 100, 12).Colour()))
        << "no text drawn";
    RECT host = {};
    edit->GetHostRect(&host);
    EXPECT_EQ("20,30,220,54", RectText(host));
}

TEST_F(Native, TheChildWindowFollowsTheControlsVisibilityAndPlace) {
    ASSERT_TRUE(edit->CreateNativeWindow());
    HWND child = edit->NativeWindow();
    ASSERT_NE(nullptr, child);
    EXPECT_EQ(window->GetHWND(), ::GetParent(child));
    wchar_t class_name[16] = {};
    ::GetClassNameW(child, class_name, 16);
    EXPECT_STREQ(L"Edit", class_name);
    EXPECT_TRUE(::GetWindowLongW(child, GWL_STYLE) & ES_PASSWORD);
    EXPECT_EQ(edit->Font(), reinterpret_cast<HFONT>(::SendMessageW(child, WM_GETFONT, 0, 0)));
    EXPECT_NE(nullptr, edit->Font());
    wchar_t text[16] = {};
    ::GetWindowTextW(child, text, 16);
    EXPECT_STREQ(L"secret", text);
    EXPECT_EQ("20,30,220,54", RectText(ChildRect(child)));
    EXPECT_TRUE(::IsWindowVisible(child));

    UIControl* panel = window->FindById(L"panel");
    panel->SendMessage(WM_SHOWWINDOW, 0, 0);
    EXPECT_FALSE(::IsWindowVisible(child)) << "hidden with its parent";
    panel->SendMessage(WM_SHOWWINDOW, 1, 0);
    EXPECT_TRUE(::IsWindowVisible(child));
    edit->SendMessage(WM_SHOWWINDOW, 0, 0);
    EXPECT_FALSE(::IsWindowVisible(child)) << "hidden itself";
    edit->SendMessage(WM_SHOWWINDOW, 1, 0);
    EXPECT_TRUE(::IsWindowVisible(child));

    panel->SetPos(30, 40, 280, 110);
    PaintNow(window);
    EXPECT_EQ("40,60,240,84", RectText(ChildRect(child))) << "moved with its parent";
    edit->SetAttribute(L"pos", L"5,5,150,30");
    EXPECT_EQ("35,45,185,75", RectText(ChildRect(child))) << "placed itself";
    edit->SetPos(0, 0, 100, 20);
    EXPECT_EQ("30,40,130,60", RectText(ChildRect(child))) << "resized";
}

TEST_F(Native, EnterInTheChildWindowRaisesVkReturn) {
    ASSERT_TRUE(edit->CreateNativeWindow());
    HWND child = edit->NativeWindow();
    ::SendMessageW(child, WM_CHAR, L'a', 1);
    EXPECT_EQ(0, window->Count("vkreturn"));
    ::SendMessageW(child, WM_CHAR, 13, 1);
    EXPECT_EQ(1, window->Count("vkreturn", L"native"));
    EXPECT_EQ(0, window->notes.back().lParam);
}

TEST_F(Native, TheWindowGoesWithTheControlAndTheControlOutlivesTheWindow) {
    ASSERT_TRUE(edit->CreateNativeWindow());
    HWND child = edit->NativeWindow();
    // The host window goes first: the control forgets its child window.
    edit->AddRef();
    CloseWindow(window);
    window = nullptr;
    EXPECT_FALSE(::IsWindow(child));
    EXPECT_EQ(nullptr, edit->NativeWindow());
    edit->SyncNativeWindow();
    edit->Release();

    // The control goes first: its child window goes with it.
    window = OpenWindow(L"xml\\native.xml");
    auto* other = Find<UINativeEdit>(window, L"plain");
    ASSERT_TRUE(other->CreateNativeWindow());
    child = other->NativeWindow();
    other->Parent()->RemoveChild(other);
    EXPECT_FALSE(::IsWindow(child));
}

}  // namespace
