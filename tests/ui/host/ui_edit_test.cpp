// The rich edit control: riched20's windowless text services driven through the control in a
// real window, typed text on the canvas with its caret, the limits on what enters, and the
// services given back when the window goes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"
#include "tests/ui/host/ui_host_test_support.h"
#include "ui/ui_edit.h"
#include "ui/ui_text_host.h"

#include <imm.h>

namespace {

// The text the services hold before anything else is set: two lines joined by CRLF. The first test
// expects it twice over, and FocusAndClear empties the edit before any typing test.
const std::wstring kPlaceholder =
    L"\u8FD9\u662F\u4EC0\u4E48\u8FD9\u662F\u4EC0\u4E48\u8FD9\u662F\u4EC0\u4E48\r\n"
    L"\u8FD9\u662F\u4EC0\u4E48\u8FD9\u662F\u4EC0\u4E48";

// Sends each UTF-16 unit as its own WM_CHAR to the host window, with a repeat count of 1 and no
// WM_KEYDOWN before it. The edit sees it only once it holds the focus, so tests call FocusAndClear
// first and send Enter and Tab presses separately through KeyDown.
void Type(TestWindow* window, const std::wstring& text) {
    for (wchar_t c : text)
        ::SendMessageW(window->GetHWND(), WM_CHAR, c, 1);
}

// Puts text on the clipboard as CF_UNICODETEXT, with its terminator. The clipboard is emptied
// before the allocation, so a false return still leaves it empty.
bool PutOnClipboard(const std::wstring& text) {
    if (!::OpenClipboard(nullptr))
        return false;
    ::EmptyClipboard();
    // The byte count includes the terminating null: the 12 units of "PASTED\r\nTEXT" give (12 + 1)
    // * 2 = 26.
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    bool put = false;
    if (memory) {
        std::memcpy(::GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        ::GlobalUnlock(memory);
        put = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    }
    ::CloseClipboard();
    return put;
}

// Pixels of a control whose colour is not white: text drawn on a white card.
int InkIn(TestWindow* window, UIControl* control) {
    // Only the RGB triple is compared with white and alpha is ignored, so the caret alone gives a
    // handful of pixels and a line of text gives many more.
    int ink = 0;
    for (int y = 0; y < control->Height(); ++y)
        for (int x = 0; x < control->Width(); ++x)
            ink += ControlPixel(window, control, x, y).Colour() != RGB(255, 255, 255);
    return ink;
}

// Each test gets a fresh window built from edit.xml and the control with id "edit". gtest still
// runs TearDown after a failed ASSERT in SetUp.
class Edit : public ::testing::Test {
protected:
    void SetUp() override {
        window = OpenWindow(L"xml\\edit.xml");
        ASSERT_NE(nullptr, window->GetHWND());
        // Focus inside the window without activating it (see OpenWindow).
        HWND hwnd = window->GetHWND();
        ::SetWindowLongW(hwnd, GWL_EXSTYLE, ::GetWindowLongW(hwnd, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
        window->BroadcastMessage(0, 0, 0);   // the application's "ready" broadcast
        // Paints again after the broadcast, so the canvas shows the controls as they stand when
        // the test starts.
        PaintNow(window);
        edit = Find<UIEdit>(window, L"edit");
        ASSERT_NE(nullptr, edit);
    }
    void TearDown() override { CloseWindow(window); }

    // Gives the edit the focus by a click and empties it.
    void FocusAndClear() {
        Click(window, Centre(edit));
        // A failing ASSERT here ends only this helper. The calling test carries on, so its later
        // expectations also report the lost focus.
        ASSERT_EQ(edit->Serial(), window->GetFocus());
        edit->SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    }

    TestWindow* window = nullptr;
    UIEdit* edit = nullptr;
};

TEST_F(Edit, TheTextServicesAnswerFromThisCompilersCode) {
    ASSERT_NE(nullptr, edit->TextHost()) << "riched20's CreateTextServices";
    ASSERT_NE(nullptr, edit->TextHost()->Services());
    // There is one text host per edit. This edit and the layout's ghost edit give 2, just as the
    // lone edit in a later test gives 1.
    EXPECT_EQ(2, UITextHost::LiveCount());
    // No initial text is stored: the fixed text is set, then inserted once more.
    EXPECT_EQ(kPlaceholder + kPlaceholder, edit->ServicesText());
    EXPECT_TRUE(edit->Text().empty()) << "the control's own text member stays";
    RECT rect = {};
    edit->SendMessage(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rect));
    // EM_GETRECT answers in host-window client coordinates, the same 20,20,320,80 that
    // TxGetClientRect returns in the next test.
    EXPECT_EQ("20,20,320,80", RectText(rect));
    EXPECT_EQ(TXTBIT_MULTILINE | TXTBIT_HIDESELECTION | TXTBIT_SAVESELECTION | TXTBIT_AUTOWORDSEL,
              edit->TextServicesBits());
    EXPECT_EQ(116u, edit->CharFormat().cbSize);
    EXPECT_EQ(188u, edit->ParaFormat().cbSize);
    EXPECT_EQ(PFA_LEFT, edit->ParaFormat().wAlignment);
    // Messages the services do not know count as not handled.
    bool handled = true;
    // handled starts true, so when it comes back false the control has reported the message as not
    // handled through SendMessage's fourth argument.
    edit->SendMessage(WM_USER + 0x3FF, 0, 0, &handled);
    EXPECT_FALSE(handled);
}

// The questions the services ask, answered in host-window client coordinates.
TEST_F(Edit, TheTextHostAnswersForTheEditInItsPlace) {
    UITextHost* host = edit->TextHost();
    HWND hwnd = window->GetHWND();
    RECT client = {};
    ASSERT_EQ(S_OK, host->TxGetClientRect(&client));
    EXPECT_EQ("20,20,320,80", RectText(client));

    // A rectangle the services invalidate is theirs: host coordinates, cut to the edit.
    ::ValidateRect(hwnd, nullptr);
    // ValidateRect first empties the update region, so GetUpdateRect sees only what
    // TxInvalidateRect adds. 30,25-60,45 lies inside 20,20-320,80 and comes back unchanged.
    RECT changed = {30, 25, 60, 45};
    host->TxInvalidateRect(&changed, TRUE);
    RECT update = {};
    ASSERT_TRUE(::GetUpdateRect(hwnd, &update, FALSE));
    EXPECT_EQ("30,25,60,45", RectText(update));
    ::ValidateRect(hwnd, nullptr);
    // A rectangle wider than the edit, 0,0-400,200, is cut to the edit's 20,20-320,80 before it
    // reaches the window.
    RECT wide = {0, 0, 400, 200};
    host->TxInvalidateRect(&wide, TRUE);
    ASSERT_TRUE(::GetUpdateRect(hwnd, &update, FALSE));
    EXPECT_EQ("20,20,320,80", RectText(update));

    // Point (0,0) from the services and (0,0) of the host client area map to the same screen x.
    // The services' points are therefore host client coordinates, not edit-relative ones.
    POINT point = {0, 0};
    ASSERT_TRUE(host->TxClientToScreen(&point));
    POINT origin = {0, 0};
    ::ClientToScreen(hwnd, &origin);
    EXPECT_EQ(origin.x, point.x);
    // A null point gives FALSE.
    EXPECT_FALSE(host->TxScreenToClient(nullptr));

    DWORD bits = 0;
    // RICHTEXT and WORDWRAP are asked for but do not come back. They are off for this edit, and
    // the answer is limited to the bits in the mask.
    host->TxGetPropertyBits(TXTBIT_MULTILINE | TXTBIT_RICHTEXT | TXTBIT_WORDWRAP, &bits);
    EXPECT_EQ(static_cast<DWORD>(TXTBIT_MULTILINE), bits) << "the mask applies";
    // Each out-parameter starts at a value the host must overwrite, so every expectation below
    // sees a real write.
    DWORD bars = 1;
    host->TxGetScrollBars(&bars);
    EXPECT_EQ(static_cast<DWORD>(ES_AUTOHSCROLL), bars);
    WCHAR password = 0;
    host->TxGetPasswordChar(&password);
    EXPECT_EQ(L'*', password);
    TXTBACKSTYLE back = TXTBACK_OPAQUE;
    host->TxGetBackStyle(&back);
    EXPECT_EQ(TXTBACK_TRANSPARENT, back);
    // TxShowCaret returns FALSE because this test never gives the edit the focus.
    EXPECT_FALSE(host->TxShowCaret(TRUE)) << "not focused";
    LONG old_state = 5;
    // The sentinel 5 becomes 0, and the host counts as focused until TxDeactivate.
    host->TxActivate(&old_state);
    EXPECT_EQ(0, old_state);
    EXPECT_TRUE(host->Focused());
    host->TxDeactivate(0);
    EXPECT_FALSE(host->Focused());

    IUnknown* unknown = nullptr;
    ASSERT_EQ(S_OK, host->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)));
    unknown->Release();
    // other starts non-null, so the expectation shows that a failed QueryInterface clears the
    // out-pointer.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, host->QueryInterface(IID_IDropTarget, &other));
    EXPECT_EQ(nullptr, other);
}

TEST_F(Edit, TypedTextAppearsInTheTextAndOnTheCanvasWithACaret) {
    FocusAndClear();
    PaintNow(window);
    // After focusing and clearing, the only ink should be the caret: more than 0 and at most 30
    // pixels.
    const int caret_only = InkIn(window, edit);
    EXPECT_GT(caret_only, 0) << "the caret";
    EXPECT_LE(caret_only, 30) << "the caret only";
    Type(window, L"Hello");
    EXPECT_EQ(L"Hello", edit->ServicesText());
    // What the services invalidated is repainted: no full repaint is asked for here.
    ::UpdateWindow(window->GetHWND());
    EXPECT_GT(InkIn(window, edit), caret_only + 60) << "text on the canvas";
    POINT caret = edit->TextHost()->CaretPos();
    // The caret position is in host client coordinates. The edit starts at x=20, so x>25 puts the
    // caret past some text.
    EXPECT_GT(caret.x, 25) << "after the text";
    // Sampled 3 pixels below the caret's top, the pixel must be within 60 per channel of black and
    // fully opaque on the layered canvas.
    Pixel at_caret = CanvasPixel(window, caret.x, caret.y + 3);
    EXPECT_TRUE(Near(RGB(0, 0, 0), at_caret.Colour(), 60)) << "the caret " << PixelText(at_caret);
    EXPECT_EQ(255, at_caret.a);
    // Writes edit-typed.png into the canvas folder one level above the test binaries.
    EXPECT_TRUE(SaveCanvas(window, L"edit-typed"));

    // Focus elsewhere takes the caret away.
    Click(window, Centre(window->FindById(L"other")));
    PaintNow(window);
    EXPECT_TRUE(Near(RGB(255, 255, 255), CanvasPixel(window, caret.x, caret.y + 3).Colour()));
}

TEST_F(Edit, EnterAndTabAreNotTypedUnlessCtrlIsHeld) {
    FocusAndClear();
    Type(window, L"a");
    // With a plain Enter, neither the key press nor the '\r' character enters the text.
    KeyDown(window, VK_RETURN);
    Type(window, L"\r");
    EXPECT_EQ(L"a", edit->ServicesText()) << "a plain Enter";
    {
        // HeldKeys marks Ctrl down only for this block. Ctrl+Enter arrives as '\n', which enters
        // as a line break stored as "\r\n".
        HeldKeys ctrl({VK_CONTROL});
        KeyDown(window, VK_RETURN);
        Type(window, L"\n");
    }
    Type(window, L"b");
    EXPECT_EQ(L"a\r\nb", edit->ServicesText()) << "Ctrl+Enter";

    // Sent straight to the edit rather than through the window, the Tab character is still
    // dropped.
    edit->SendMessage(WM_CHAR, L'\t', 1);
    EXPECT_EQ(L"a\r\nb", edit->ServicesText()) << "a Tab character is dropped";
    KeyDown(window, VK_TAB);
    EXPECT_EQ(window->FindById(L"other")->Serial(), window->GetFocus())
        << "the Tab key moves the focus";
}

TEST_F(Edit, LimitsComeFromTheRightParameterAndSetTextRaisesThem) {
    FocusAndClear();
    EXPECT_EQ(kEditDefaultMaxLength, edit->MaxLength());
    // EM_EXLIMITTEXT carries the limit in lParam; EM_LIMITTEXT in wParam.
    EXPECT_EQ(1, edit->SendMessage(EM_EXLIMITTEXT, 0, 8));
    EXPECT_EQ(8, edit->MaxLength());
    // Ten characters are typed and eight are kept: each WM_CHAR past the limit is dropped.
    Type(window, L"0123456789");
    EXPECT_EQ(L"01234567", edit->ServicesText()) << "typed text stops at the limit";
    edit->SendMessage(EM_LIMITTEXT, 5, 0);
    EXPECT_EQ(5, edit->MaxLength());
    edit->SendMessage(EM_EXLIMITTEXT, 0, 0);
    EXPECT_EQ(kEditDefaultMaxLength, edit->MaxLength()) << "0 gives the default";

    edit->SendMessage(EM_EXLIMITTEXT, 0, 4);
    // With the limit at 4, WM_SETTEXT of 40000 characters is taken whole, and the limit rises to
    // the text's length.
    std::wstring long_text(40000, L'x');
    EXPECT_EQ(1, edit->SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(long_text.c_str())));
    EXPECT_EQ(40000, edit->MaxLength()) << "a longer text raises the limit";
    EXPECT_EQ(long_text, edit->ServicesText());
}

// Text that enters at once (pasted, replaced, composed by an input method) is cut to the room
// the limit leaves, the selection counted as room.
TEST_F(Edit, PastedReplacedAndComposedTextIsCutToTheLimit) {
    FocusAndClear();
    // The limit is 8 for every case below. reset leaves "abc" with the caret at 3, which leaves 5
    // units of room.
    edit->SendMessage(EM_EXLIMITTEXT, 0, 8);
    HWND hwnd = window->GetHWND();
    const LPARAM all = -1;
    struct Case {
        const char* how;
        std::wstring expected;
    };
    ASSERT_TRUE(PutOnClipboard(L"PASTED\r\nTEXT"));
    auto reset = [&] {
        edit->SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"abc"));
        edit->SendMessage(EM_SETSEL, 3, 3);
    };

    reset();
    edit->SendMessage(WM_PASTE, 0, 0);
    EXPECT_EQ(L"abcPASTE", edit->ServicesText()) << "WM_PASTE";
    reset();
    {
        // A real Ctrl+V brings both the key press and the 0x16 character it produces. Text pasted
        // once shows that only one of the two pastes.
        HeldKeys ctrl({VK_CONTROL});
        ::SendMessageW(hwnd, WM_KEYDOWN, 'V', 1);
        ::SendMessageW(hwnd, WM_CHAR, 0x16, 1);
        ::SendMessageW(hwnd, WM_KEYUP, 'V', 0xC0000001);
    }
    EXPECT_EQ(L"abcPASTE", edit->ServicesText()) << "Ctrl+V, once";
    reset();
    {
        HeldKeys shift({VK_SHIFT});
        KeyDown(window, VK_INSERT);
    }
    EXPECT_EQ(L"abcPASTE", edit->ServicesText()) << "Shift+Insert";
    // all is -1, so the selection covers all eight units and counts as room: 8 - 8 + 8 = 8. PASTED
    // (6) plus CRLF counted as 1 plus T (1) makes 8.
    edit->SendMessage(EM_SETSEL, 0, all);
    edit->SendMessage(WM_PASTE, 0, 0);
    EXPECT_EQ(L"PASTED\r\nT", edit->ServicesText()) << "over a selection; a line break is one";

    reset();
    // EM_REPLACESEL follows the same rule: ten digits into 5 units of room keep "01234".
    edit->SendMessage(EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(L"0123456789"));
    EXPECT_EQ(L"abc01234", edit->ServicesText()) << "EM_REPLACESEL";
    std::wstring pair = L"ab\U0001F600";
    edit->SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"12345"));
    edit->SendMessage(EM_SETSEL, 5, 5);
    // Room is 3 after "12345". "ab" plus the two-unit surrogate pair is 4 units, and cutting at 3
    // would split the pair, so only "ab" enters.
    edit->SendMessage(EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(pair.c_str()));
    EXPECT_EQ(L"12345ab", edit->ServicesText()) << "a surrogate pair is never split";

    // An input method: the composition shows at the caret while it is made, cut to the room,
    // and the result replaces it; a cancelled one leaves nothing.
    reset();
    HIMC context = ::ImmGetContext(hwnd);
    ASSERT_NE(nullptr, context);
    const std::wstring composed = L"COMPOSITIONLONG";
    // The composition is set directly on the window's input context: 15 characters, or 30 bytes,
    // well past the 5 units of room.
    ASSERT_TRUE(::ImmSetCompositionStringW(context, SCS_SETSTR, const_cast<wchar_t*>(composed.c_str()),
                                           static_cast<DWORD>(composed.size() * sizeof(wchar_t)),
                                           nullptr, 0));
    ::SendMessageW(hwnd, WM_IME_STARTCOMPOSITION, 0, 0);
    ::SendMessageW(hwnd, WM_IME_COMPOSITION, 0, GCS_COMPSTR);
    EXPECT_EQ(L"abcCOMPO", edit->ServicesText()) << "the composition being made";
    ::SendMessageW(hwnd, WM_IME_ENDCOMPOSITION, 0, 0);
    EXPECT_EQ(L"abc", edit->ServicesText()) << "cancelled";

    ::SendMessageW(hwnd, WM_IME_STARTCOMPOSITION, 0, 0);
    ::SendMessageW(hwnd, WM_IME_COMPOSITION, 0, GCS_COMPSTR);
    // CPS_COMPLETE turns the composition into the result string. The 30-byte length check confirms
    // this before GCS_RESULTSTR delivers it, and that text is also cut to "COMPO".
    ASSERT_TRUE(::ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_COMPLETE, 0));
    ASSERT_EQ(static_cast<LONG>(composed.size() * sizeof(wchar_t)),
              ::ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0));
    ::SendMessageW(hwnd, WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
    ::SendMessageW(hwnd, WM_IME_ENDCOMPOSITION, 0, 0);
    EXPECT_EQ(L"abcCOMPO", edit->ServicesText()) << "the result";
    ::ImmReleaseContext(hwnd, context);
    PumpFor(50);   // whatever the input method posted on its own
    // After pumping, the text is still exactly 8 units: nothing the input method posted later went
    // past the limit.
    EXPECT_EQ(8u, edit->ServicesText().size());
}

TEST_F(Edit, TextOverATransparentPartOfTheWindowStaysInvisible) {
    auto* ghost = Find<UIEdit>(window, L"ghost");
    ghost->SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Ghost text"));
    edit->SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Seen text"));
    PaintNow(window);
    // opaque counts pixels with nonzero alpha inside the ghost. ink counts non-white pixels inside
    // the visible edit, and each of those must be fully opaque.
    int ink = 0, opaque = 0;
    for (int y = 0; y < ghost->Height(); ++y) {
        for (int x = 0; x < ghost->Width(); ++x)
            opaque += ControlPixel(window, ghost, x, y).a != 0;
    }
    for (int y = 0; y < edit->Height(); ++y) {
        for (int x = 0; x < edit->Width(); ++x) {
            Pixel pixel = ControlPixel(window, edit, x, y);
            if (pixel.Colour() != RGB(255, 255, 255)) {
                ++ink;
                EXPECT_EQ(255, pixel.a) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(0, opaque) << "alpha stays 0 under the ghost's text";
    EXPECT_GT(ink, 40) << "the text on the card";
}

TEST_F(Edit, TheServicesAreGivenBackWithTheWindowAndWithTheControl) {
    EXPECT_EQ(2, UITextHost::LiveCount());
    edit->AddRef();   // the control outlives its window
    ::DestroyWindow(window->GetHWND());
    EXPECT_EQ(0, UITextHost::LiveCount()) << "on WM_DESTROY";
    EXPECT_EQ(nullptr, edit->TextHost());
    edit->SendMessage(WM_CHAR, L'x', 1);
    edit->Release();

    // An edit that never hears WM_DESTROY gives them back when it goes.
    auto* lone = new UIEdit;
    // This control is never placed in a window, so it sets its position and builds its host
    // itself. Its Release runs the destructor, which gives the services back.
    lone->SetPos(0, 0, 100, 30);
    lone->InitTextHost();
    ASSERT_NE(nullptr, lone->TextHost());
    EXPECT_EQ(1, UITextHost::LiveCount());
    lone->Release();
    EXPECT_EQ(0, UITextHost::LiveCount()) << "in the destructor";
}

// Run by a copy of this program under another name, for which Wine's per-program settings
// turn riched20.dll off.
TEST(EditWithoutServices, DrawsItsBackgroundOnlyAndTakesInputAsAPlainControl) {
    // Without the variable this is the parent run. It copies the test program under the name the
    // Wine override targets, writes the override, and runs the copy limited to this test with the
    // variable set and a 60-second limit. It then judges the run by its exit code.
    if (!std::getenv("VELMORA_EDIT_NO_RICHED")) {
        testing_support::TempDir folder;
        const std::wstring copy = folder / L"UiEditNoRiched.exe";
        ASSERT_TRUE(::CopyFileW((testing_support::TestBinDir() + L"UiEditTest.exe").c_str(),
                                copy.c_str(), FALSE));
        const wchar_t key[] = L"Software\\Wine\\AppDefaults\\UiEditNoRiched.exe\\DllOverrides";
        HKEY overrides = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0,
                                                   KEY_SET_VALUE, nullptr, &overrides, nullptr));
        ::RegSetValueExW(overrides, L"riched20", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""),
                         sizeof(wchar_t));
        ::RegCloseKey(overrides);
        auto run = testing_support::RunProcess(
            L"\"" + copy + L"\" --gtest_filter=EditWithoutServices.*", L"",
            {L"VELMORA_EDIT_NO_RICHED=1"}, 60000);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\UiEditNoRiched.exe");
        // The override key is deleted before these asserts, so a failed run does not leave it
        // behind.
        ASSERT_TRUE(run.started);
        ASSERT_FALSE(run.timed_out);
        EXPECT_EQ(0u, run.exit_code);
        return;
    }
    // In the child, a failing LoadLibraryW shows that riched20 is hidden, so the edit gets no
    // host.
    ASSERT_EQ(nullptr, ::LoadLibraryW(L"riched20.dll")) << "the override must hide the library";
    TestWindow* window = OpenWindow(L"xml\\edit.xml");
    window->BroadcastMessage(0, 0, 0);
    auto* edit = Find<UIEdit>(window, L"edit");
    EXPECT_EQ(nullptr, edit->TextHost());
    Click(window, Centre(edit));
    // Typing, pasting and a limit change must all be taken without services. WM_SETTEXT then
    // returns 0, and the edit's pixels stay white.
    Type(window, L"abc\r\t");
    edit->SendMessage(WM_PASTE, 0, 0);
    edit->SendMessage(EM_EXLIMITTEXT, 0, 4);
    EXPECT_EQ(0, edit->SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"x")));
    PaintNow(window);
    EXPECT_EQ(0, InkIn(window, edit)) << "background only";
    CloseWindow(window);
}

}  // namespace
