/*
 * Runs a windowless edit control by forwarding the container's messages to rich-edit text services
 * reached through a UITextHost. InitTextHost builds the default character and paragraph formats
 * and the extent, then creates the services, activates them unfocused and seeds the text.
 * DestroyTextHost deactivates and releases them. Each later forward goes through GiveToServices,
 * which returns false while text_host_ is null. HandleMessage filters keys, characters, mouse,
 * focus and input-method messages before the services see them, and cuts text from the clipboard,
 * EM_REPLACESEL or an input method to the room that max_length_ leaves. Paint lets the base
 * control draw the background, then has the services draw with GDI while the canvas alpha is saved
 * and put back.
 */
#include "ui/ui_edit.h"

#include <algorithm>
#include <cwchar>
#include <memory>

#include "ui/draw_canvas.h"
#include "ui/draw_font.h"
#include "ui/ui_host_interface.h"
#include "ui/ui_host_wnd.h"
#include "ui/ui_text_host.h"

namespace {

// The text an edit shows when no initial text is stored.
const wchar_t kPlaceholderText[] =
    L"\u8FD9\u662F\u4EC0\u4E48\u8FD9\u662F\u4EC0\u4E48\u8FD9\u662F\u4EC0\u4E48\r\n"
    L"\u8FD9\u662F\u4EC0\u4E48\u8FD9\u662F\u4EC0\u4E48";
// The face of the default character format.
const wchar_t kDefaultFace[] = L"\u5FAE\u8F6F\u96C5\u9ED1";

constexpr DWORD kCharFormatMask = 0xF8000007;   // bold .. charset
constexpr DWORD kParaFormatMask = 0x8001003F;

bool KeyHeld(int virtual_key)
{
    // GetKeyState sets the high bit of its SHORT result while the key is down, so a negative value
    // means the key is held.
    return ::GetKeyState(virtual_key) < 0;
}

bool IsHighSurrogate(wchar_t c)
{
    // This is the leading half of a UTF-16 surrogate pair; cutting right after it would leave half
    // a character.
    return c >= 0xD800 && c <= 0xDBFF;
}

// Cuts text to at most `room` characters without splitting a surrogate pair.
void CutTo(std::wstring *text, int room)
{
    // A negative room is treated as no room, so the text is emptied rather than resized with a
    // huge size_t.
    if (room < 0)
        room = 0;
    if (text->size() <= static_cast<size_t>(room))
        return;
    text->resize(static_cast<size_t>(room));
    // Example: room 3 on "ab" followed by a surrogate pair gives "ab" plus a lone high surrogate,
    // and the pop leaves "ab".
    if (!text->empty() && IsHighSurrogate(text->back()))
        text->pop_back();
}

// Line breaks as the services keep them: one character each.
std::wstring OneCharacterLineBreaks(const std::wstring &text)
{
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly followed by LF is skipped, so that pair becomes one LF. Example:
        // "a\r\nb" (4 characters) becomes "a\nb" (3). A lone CR or LF is kept.
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
            ++i;
        out.push_back(text[i]);
    }
    return out;
}

// The composition string `index` of an input context, read into a buffer of at most `room`
// characters: a longer composition is cut, never written past the buffer.
std::wstring ReadComposition(HIMC context, DWORD index, int room)
{
    // With a null buffer the call returns the size in bytes, not characters. Zero or a negative
    // error code yields an empty string.
    LONG bytes = ::ImmGetCompositionStringW(context, index, nullptr, 0);
    if (bytes <= 0 || room <= 0)
        return std::wstring();
    // Example: 12 bytes is 6 characters; with room 4 only 4 are read, and the byte size given to
    // the second call is 8.
    size_t take = std::min(static_cast<size_t>(bytes) / sizeof(wchar_t), static_cast<size_t>(room));
    if (take == 0)
        return std::wstring();
    std::wstring text(take, L'\0');
    LONG copied = ::ImmGetCompositionStringW(context, index, &text[0],
                                             static_cast<DWORD>(take * sizeof(wchar_t)));
    if (copied <= 0)
        return std::wstring();
    // The copied count is also in bytes. The result is clamped to take in case the second call
    // reports more than was asked for.
    text.resize(std::min(static_cast<size_t>(copied) / sizeof(wchar_t), take));
    CutTo(&text, static_cast<int>(text.size()));
    return text;
}

}   // namespace

UIEdit::UIEdit()
{
    // The edit is focusable from construction. CanTakeFocus still refuses while the edit is hidden
    // or disabled.
    SetConfig2(UI_CFG2_FOCUSABLE, true);
}

UIEdit::~UIEdit()
{
    // Normally WM_DESTROY gave the services back; an edit destroyed without it still does.
    DestroyTextHost();
}

const char *UIEdit::GetClassName()
{
    return "UIEdit";
}

bool UIEdit::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    return UIControl::SetAttribute(name, value);
}

RECT UIEdit::HostRect()
{
    int left = 0, top = 0;
    // Positions are relative to the parent, so this sums the offsets of the edit and every
    // ancestor. Example: an edit at (10,5) inside a panel at (100,40) under a root at (0,0) starts
    // at (110,45).
    for (UIControl *control = this; control; control = control->Parent()) {
        left += control->Position().left;
        top += control->Position().top;
    }
    return RECT{left, top, left + Width(), top + Height()};
}

std::wstring UIEdit::ServicesText()
{
    ITextServices *services = text_host_ ? text_host_->Services() : nullptr;
    if (!services)
        return std::wstring();
    LRESULT length = 0;
    TextServices::Send(services, WM_GETTEXTLENGTH, 0, 0, &length);
    if (length <= 0)
        return std::wstring();
    // The buffer holds one more character than the length, for the terminator WM_GETTEXT writes.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    LRESULT copied = 0;
    TextServices::Send(services, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]),
                       &copied);
    // The string is trimmed to the reported copy count, never beyond the length, so the terminator
    // is dropped.
    text.resize(std::min(static_cast<size_t>(copied > 0 ? copied : 0), text.size() - 1));
    return text;
}

bool UIEdit::CanTakeFocus()
{
    return !HasState(kUIStateHidden | kUIStateDisabled) && IsFocusable();
}

DWORD UIEdit::TextServicesBits() const
{
    DWORD bits = 0;
    if (property_bits_ & UI_EDIT_RICHTEXT)
        bits |= TXTBIT_RICHTEXT;
    if (style_ & ES_MULTILINE)
        bits |= TXTBIT_MULTILINE;
    if (style_ & ES_READONLY)
        bits |= TXTBIT_READONLY;
    if (style_ & ES_PASSWORD)
        bits |= TXTBIT_USEPASSWORD;
    // The selection is hidden on losing focus unless ES_NOHIDESEL is set, which is the reverse
    // sense of the other bits.
    if (!(style_ & ES_NOHIDESEL))
        bits |= TXTBIT_HIDESELECTION;
    if (property_bits_ & UI_EDIT_SAVESELECTION)
        bits |= TXTBIT_SAVESELECTION;
    if (property_bits_ & UI_EDIT_AUTOWORDSELECT)
        bits |= TXTBIT_AUTOWORDSEL;
    if (property_bits_ & UI_EDIT_VERTICAL)
        bits |= TXTBIT_VERTICAL;
    if (property_bits_ & UI_EDIT_WORDWRAP)
        bits |= TXTBIT_WORDWRAP;
    if (property_bits_ & UI_EDIT_ALLOWBEEP)
        bits |= TXTBIT_ALLOWBEEP;
    return bits;
}

void UIEdit::InitTextHost()
{
    // A second call does nothing once the services exist. After a failed creation text_host_ stays
    // null, so a later call tries again.
    if (text_host_)
        return;
    HWND window = host_ ? host_->GetHWND() : nullptr;
    HDC screen = ::GetDC(nullptr);
    HDC window_dc = window ? ::GetDC(window) : nullptr;
    // Without a window, or when its DC cannot be had, the screen DC stands in for measuring.
    HDC dc = window_dc ? window_dc : screen;

    char_format_ = CHARFORMAT2W{};
    char_format_.cbSize = sizeof(CHARFORMAT2W);
    char_format_.dwMask = kCharFormatMask;
    // The height is 16 pixels in twips (1440 per inch). At 96 dpi this is MulDiv(16,1440,96) =
    // 240.
    char_format_.yHeight = std::abs(::MulDiv(16, 1440, ::GetDeviceCaps(screen, LOGPIXELSY)));
    char_format_.crTextColor = RGB(0x0F, 0x0F, 0x0F);
    char_format_.bCharSet = DEFAULT_CHARSET;
    if (Gdiplus::Font *font =
            CreateUIFont(GetDefaultFontFace(), 16.0f, Gdiplus::FontStyleRegular)) {
        Gdiplus::Graphics graphics(dc);
        LOGFONTW logical = {};
        // The charset and pitch come from the GDI+ font when its LOGFONT can be read. Otherwise
        // the DEFAULT_CHARSET set above stays.
        if (font->GetLogFontW(&graphics, &logical) == Gdiplus::Ok) {
            char_format_.bCharSet = logical.lfCharSet;
            char_format_.bPitchAndFamily = logical.lfPitchAndFamily;
        }
        delete font;
    }
    ::wcsncpy(char_format_.szFaceName, kDefaultFace, LF_FACESIZE - 1);

    para_format_ = PARAFORMAT2{};
    para_format_.cbSize = sizeof(PARAFORMAT2);
    para_format_.dwMask = kParaFormatMask;
    para_format_.wAlignment = (style_ & ES_CENTER)  ? PFA_CENTER
                              : (style_ & ES_RIGHT) ? PFA_RIGHT
                                                    : PFA_LEFT;
    para_format_.cTabCount = 1;
    para_format_.rgxTabs[0] = 720;

    // The extent is in HIMETRIC, 2540 per inch. Example: 200 pixels at 96 dpi gives
    // MulDiv(200,2540,96) = 5292.
    extent_.cx = ::MulDiv(Width(), 2540, ::GetDeviceCaps(dc, LOGPIXELSX));
    extent_.cy = ::MulDiv(Height(), 2540, ::GetDeviceCaps(dc, LOGPIXELSY));
    if (window_dc)
        ::ReleaseDC(window, window_dc);
    ::ReleaseDC(nullptr, screen);

    auto *text_host = new UITextHost(this);
    // On failure the half-made host is detached from the edit before its reference is released.
    if (!text_host->CreateServices()) {
        text_host->Detach();
        text_host->Release();
        return;
    }
    text_host_ = text_host;
    ITextServices *services = text_host_->Services();
    // The services are activated in place, then their UI is deactivated and they are told they
    // lost focus, so the edit starts unfocused until OnSetFocus.
    TextServices::InPlaceActivate(services, nullptr);
    text_host_->SetFocused(false);
    TextServices::UIDeactivate(services);
    LRESULT ignored = 0;
    TextServices::Send(services, WM_KILLFOCUS, 0, 0, &ignored);

    LRESULT options = SendMessage(EM_GETLANGOPTIONS, 0, 0);
    // Automatic font switching is turned off while keyboard switching, UI fonts and dual fonts are
    // turned on; the other language options are kept.
    options = (options & ~IMF_AUTOFONT) | IMF_AUTOKEYBOARD | IMF_UIFONTS | IMF_DUALFONT;
    SendMessage(EM_SETLANGOPTIONS, 0, options);
    if (property_bits_ & UI_EDIT_CHANGENOTIFY)
        SendMessage(EM_SETEVENTMASK, 0, ENM_CHANGE);

    const std::wstring &initial =
        initial_text_.empty() ? std::wstring(kPlaceholderText) : initial_text_;
    // WM_SETTEXT is sent only when the chosen initial text differs from text_.
    if (initial != text_)
        SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(initial.c_str()));
    SendMessage(EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(kPlaceholderText));
}

void UIEdit::DestroyTextHost()
{
    if (!text_host_)
        return;
    UITextHost *text_host = text_host_;
    // The member is cleared before the services are deactivated, so a second call, such as the
    // destructor's after OnDestroy, returns at once.
    text_host_ = nullptr;
    if (ITextServices *services = text_host->Services())
        TextServices::InPlaceDeactivate(services);
    text_host->Detach();
    text_host->Release();
}

bool UIEdit::GiveToServices(UINT message, WPARAM wparam, LPARAM lparam, LRESULT *result)
{
    ITextServices *services = text_host_ ? text_host_->Services() : nullptr;
    if (!services)
        return false;
    LRESULT answer = 0;
    // Any result other than S_OK counts as not handled, and *result is left untouched.
    if (TextServices::Send(services, message, wparam, lparam, &answer) != S_OK)
        return false;
    if (result)
        *result = answer;
    return true;
}

bool UIEdit::HandleControlMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT *result)
{
    // The ready broadcast always answers 1, whether or not the host was just made.
    if (message == 0) {
        if (!text_host_)
            InitTextHost();
        *result = 1;
        return true;
    }
    if (text_host_) {
        if (message == EM_GETRECT) {
            // EM_GETRECT is answered from HostRect instead of the services, so callers get the
            // edit's rectangle in host-window client coordinates.
            if (lparam)
                *reinterpret_cast<RECT *>(lparam) = HostRect();
            *result = 0;
            return true;
        }
        if (GiveToServices(message, wparam, lparam, result))
            return true;
    }
    // Arrange runs for WM_SIZE only when the services did not take the message, or do not exist.
    if (message == WM_SIZE)
        Arrange();
    return false;
}

bool UIEdit::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT *result)
{
    // handled_ is assumed 1 and is reset to 0 on each path that falls back to UIControl or leaves
    // a key to the window.
    handled_ = 1;
    *result = 0;
    switch (message) {
    case WM_CREATE:
        *result = OnCreate(lparam);
        return true;
    case WM_DESTROY:
        OnDestroy();
        DestroyChildren();
        return true;
    case WM_SETFOCUS:
        OnSetFocus();
        return true;
    case WM_KILLFOCUS:
        OnKillFocus();
        return true;
    case WM_SETTEXT: {
        LRESULT accepted = 0;
        // The services must accept the text first. Only then is the limit raised to the text's
        // length when that is longer, capped at 0x7FFFFFFE. Example: 40000 characters against the
        // default 32767 sets the limit to 40000.
        if (GiveToServices(WM_SETTEXT, wparam, lparam, &accepted) && accepted >= 0) {
            const wchar_t *text = reinterpret_cast<const wchar_t *>(lparam);
            size_t length = text ? std::wcslen(text) : 0;
            if (length > static_cast<size_t>(max_length_))
                SetMaxLength(static_cast<int>(std::min<size_t>(length, 0x7FFFFFFE)));
            *result = 1;
        }
        return true;
    }
    case WM_SHOWWINDOW:
        SetVisible(wparam != 0, lparam == 1);
        // Once hidden, a WM_SETCURSOR is posted to the host window so the cursor is worked out
        // again for whatever now lies under it.
        if (HasState(kUIStateHidden) && host_) {
            if (HWND window = host_->GetHWND())
                ::PostMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), 1);
        }
        return true;
    case EM_SETREADONLY:
        SetAttribute(L"readonly", wparam ? L"1" : L"0");
        return true;
    case WM_KEYDOWN:
        if (!text_host_)
            break;
        // Ctrl+V counts only without Alt, so Ctrl+Alt combinations are not taken as a paste;
        // Shift+Insert counts only without Ctrl. Both go through PasteBounded, so the services
        // never paste unbounded text themselves.
        if ((wparam == 'V' && KeyHeld(VK_CONTROL) && !KeyHeld(VK_MENU)) ||
            (wparam == VK_INSERT && KeyHeld(VK_SHIFT) && !KeyHeld(VK_CONTROL))) {
            PasteBounded();
            return true;
        }
        // The edit does not take a plain Enter: it is left to the window (the services here
        // would start a new line on the key itself).
        if (wparam == VK_RETURN && !KeyHeld(VK_CONTROL) && !(style_ & ES_WANTRETURN)) {
            // Returning false with handled_ 0 skips the base control, so the window can handle the
            // key.
            handled_ = 0;
            return false;
        }
        GiveToServices(message, wparam, lparam, nullptr);
        return true;
    case WM_CHAR:
        if (!text_host_)
            break;
        OnChar(wparam, lparam);
        return true;
    // Timer messages are swallowed and never reach the services or the base control.
    case WM_TIMER:
        return true;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDBLCLK:
        GiveToServices(message, wparam, lparam, nullptr);
        return true;
    case WM_LBUTTONDOWN:
        OnLeftButtonDown(message, wparam, lparam);
        return true;
    case WM_LBUTTONUP:
        if (text_host_) {
            GiveToServices(message, wparam, lparam, nullptr);
            if (host_)
                host_->ReleaseCapture();
        }
        return true;
    case WM_RBUTTONDOWN:
        if (host_ && CanTakeFocus())
            host_->SetFocus(serial_);
        return true;
    case WM_MOUSEWHEEL:
        *result = text_host_ ? 1 : 0;
        return true;
    case EM_EXLIMITTEXT:
    case EM_LIMITTEXT:
        if (!text_host_)
            break;
        // EM_EXLIMITTEXT carries the limit in lparam (wparam is always 0), EM_LIMITTEXT in
        // wparam; 0 asks for the default.
        SetMaxLength(static_cast<int>(std::min<LPARAM>(
            message == EM_EXLIMITTEXT ? lparam : static_cast<LPARAM>(wparam), 0x7FFFFFFE)));
        *result = 1;
        return true;
    case EM_SETCHARFORMAT: {
        auto *format = reinterpret_cast<const CHARFORMAT2W *>(lparam);
        // wparam 0 (SCF_DEFAULT) replaces the default format, so for it the structure's size must
        // match exactly. A bad format is swallowed with result 0.
        if (!text_host_ || !format || (wparam == 0 && format->cbSize != sizeof(CHARFORMAT2W)))
            return true;
        GiveToServices(message, wparam, lparam, nullptr);
        if (wparam == 0) {
            // The default format is kept as the edit's own copy, and the services are told it
            // changed so they read it again through the host.
            char_format_ = *format;
            TextServices::PropertyBitsChange(text_host_->Services(), TXTBIT_CHARFORMATCHANGE,
                                             TXTBIT_CHARFORMATCHANGE);
        }
        *result = 1;
        return true;
    }
    case EM_SETPARAFORMAT: {
        auto *format = reinterpret_cast<const PARAFORMAT2 *>(lparam);
        if (!text_host_ || !format || format->cbSize != sizeof(PARAFORMAT2))
            return true;
        GiveToServices(WM_GETTEXTLENGTH, 0, 0, nullptr);
        GiveToServices(message, wparam, lparam, nullptr);
        *result = 1;
        return true;
    }
    case EM_REPLACESEL:
        if (!text_host_)
            break;
        // A null lparam inserts an empty string, which deletes the selection.
        InsertBounded(lparam ? reinterpret_cast<const wchar_t *>(lparam) : L"", wparam != 0);
        return true;
    case WM_PASTE:
        if (!text_host_)
            break;
        PasteBounded();
        return true;
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case WM_IME_COMPOSITION:
        if (!text_host_)
            break;
        // Ending a composition still on screen removes its preview, because the preview is the
        // selection.
        if (message == WM_IME_ENDCOMPOSITION && composing_)
            InsertBounded(std::wstring(), false);   // a cancelled composition leaves nothing
        if (message != WM_IME_COMPOSITION)
            composing_ = 0;
        else
            OnImeComposition(lparam);
        return true;
    default:
        break;
    }
    handled_ = 0;
    return UIControl::HandleMessage(message, wparam, lparam, result);
}

void UIEdit::OnSetFocus()
{
    Invalidate(nullptr);
    // The services get focus only while the edit is visible and enabled, yet the repaint above
    // runs regardless.
    if (text_host_ && !HasState(kUIStateHidden | kUIStateDisabled)) {
        text_host_->SetFocused(true);
        TextServices::UIActivate(text_host_->Services());
        GiveToServices(WM_SETFOCUS, 0, 0, nullptr);
        if (property_bits_ & UI_EDIT_SELECTALLONFOCUS)
            SendMessage(EM_SETSEL, 0, 0xFFFF);
    }
    // For password and number edits the input context is detached from the host window, so no
    // input method composes there. OnKillFocus puts the saved context back.
    if ((style_ & (ES_PASSWORD | ES_NUMBER)) && host_ && host_->GetHWND())
        saved_input_context_ = ::ImmAssociateContext(host_->GetHWND(), nullptr);
}

void UIEdit::OnKillFocus()
{
    Invalidate(nullptr);
    if (text_host_) {
        text_host_->SetFocused(false);
        TextServices::UIDeactivate(text_host_->Services());
        GiveToServices(WM_KILLFOCUS, 0, 0, nullptr);
        // The caret is hidden explicitly, as the services are no longer focused to do it.
        text_host_->TxShowCaret(FALSE);
    }
    if ((style_ & (ES_PASSWORD | ES_NUMBER)) && host_ && host_->GetHWND()) {
        ::ImmAssociateContext(host_->GetHWND(), saved_input_context_);
        saved_input_context_ = nullptr;
    }
}

void UIEdit::OnDestroy()
{
    // The container's focus is cleared first, so it does not point at an edit whose services are
    // gone.
    if (host_ && host_->GetFocus() == serial_)
        host_->SetFocus(0);
    DestroyTextHost();
}

bool UIEdit::OnLeftButtonDown(UINT message, WPARAM wparam, LPARAM lparam)
{
    if (!text_host_ || !host_)
        return false;
    // The mouse is captured before anything else, so a drag that starts here keeps selecting
    // outside the edit until WM_LBUTTONUP releases it.
    host_->SetCapture(serial_);
    if (host_->GetFocus() == serial_)
        return GiveToServices(message, wparam, lparam, nullptr);
    if (!CanTakeFocus())
        return false;
    host_->SetFocus(serial_);
    // A select-all on focus is not undone by the click that gave the focus.
    if (property_bits_ & UI_EDIT_SELECTALLONFOCUS)
        return false;
    return GiveToServices(message, wparam, lparam, nullptr);
}

bool UIEdit::OnChar(WPARAM wparam, LPARAM lparam)
{
    ::OutputDebugStringA("onchar\r\n");
    const bool ctrl = KeyHeld(VK_CONTROL);
    // Tab without Ctrl is refused unless UI_EDIT_WANTTAB is set; Enter follows the same rule with
    // ES_WANTRETURN.
    if (wparam == L'\t' && !(property_bits_ & UI_EDIT_WANTTAB) && !ctrl)
        return false;
    if ((wparam == L'\r' || wparam == L'\n') && !ctrl && !(style_ & ES_WANTRETURN))
        return false;
    // A number edit lets through only digits, comma, minus and period; each other character is
    // dropped before the services see it.
    if ((style_ & ES_NUMBER) && !(wparam >= L'0' && wparam <= L'9') && wparam != L',' &&
        wparam != L'-' && wparam != L'.')
        return false;
    // Ctrl+V arrives as this character after its key; the key already pasted.
    if (wparam == 0x16)
        return false;
    return GiveToServices(WM_CHAR, wparam, lparam, nullptr);
}

void UIEdit::SetMaxLength(int length)
{
    // Zero or a negative length gives the default. Example: SetMaxLength(0) sets 32767.
    max_length_ = length > 0 ? length : kEditDefaultMaxLength;
    if (!text_host_)
        return;
    TextServices::PropertyBitsChange(text_host_->Services(), TXTBIT_MAXLENGTHCHANGE,
                                     TXTBIT_MAXLENGTHCHANGE);
    // Some versions of the services read the limit only from the message.
    GiveToServices(EM_EXLIMITTEXT, 0, max_length_, nullptr);
}

int UIEdit::Room()
{
    GETTEXTLENGTHEX how = {GTL_DEFAULT, 1200};
    LRESULT length = 0;
    if (!GiveToServices(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&how), 0, &length))
        GiveToServices(WM_GETTEXTLENGTH, 0, 0, &length);
    CHARRANGE selection = {};
    GiveToServices(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection), nullptr);
    // Room is the limit minus the text that the replacement will keep. Example: limit 10, length
    // 8, selection 2..5 keeps 5, so room is 5. A negative result becomes 0.
    long long selected = std::max<long long>(selection.cpMax - selection.cpMin, 0);
    long long kept = std::max<long long>(static_cast<long long>(length) - selected, 0);
    long long room = static_cast<long long>(max_length_) - kept;
    return static_cast<int>(std::max<long long>(room, 0));
}

void UIEdit::InsertBounded(std::wstring text, bool undoable)
{
    // Line breaks are folded before cutting, so each CRLF counts as one character against the
    // room.
    text = OneCharacterLineBreaks(text);
    CutTo(&text, Room());
    GiveToServices(EM_REPLACESEL, undoable ? 1 : 0, reinterpret_cast<LPARAM>(text.c_str()),
                   nullptr);
}

void UIEdit::PasteBounded()
{
    if (style_ & ES_READONLY)
        return;
    HWND window = host_ ? host_->GetHWND() : nullptr;
    // Nothing happens without Unicode text on the clipboard or when it cannot be opened.
    if (!::IsClipboardFormatAvailable(CF_UNICODETEXT) || !::OpenClipboard(window))
        return;
    std::wstring text;
    if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (auto *chars = static_cast<const wchar_t *>(::GlobalLock(data))) {
            size_t most = ::GlobalSize(data) / sizeof(wchar_t);
            // The length is bounded by the global block's size, so text lacking a terminator is
            // not read past its block.
            text.assign(chars, ::wcsnlen(chars, most));
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    InsertBounded(text, true);
}

// The composition shows at the selection, selected, so that the next step replaces it; the
// result replaces it for good. Both are cut to the room the maximum length leaves.
bool UIEdit::OnImeComposition(LPARAM lparam)
{
    if (style_ & ES_READONLY)
        return false;
    HWND window = host_ ? host_->GetHWND() : nullptr;
    HIMC context = window ? ::ImmGetContext(window) : nullptr;
    if (!context)
        return false;
    if (lparam & GCS_RESULTSTR) {
        // The final string replaces the selection, which is the preview while composing, as an
        // undoable step.
        std::wstring result = ReadComposition(context, GCS_RESULTSTR, Room());
        GiveToServices(EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(result.c_str()), nullptr);
        composing_ = 0;
    } else if (lparam & GCS_COMPSTR) {
        std::wstring shown = ReadComposition(context, GCS_COMPSTR, Room());
        CHARRANGE selection = {};
        GiveToServices(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection), nullptr);
        GiveToServices(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(shown.c_str()), nullptr);
        // Example: caret at 5 and composition "ab" insert "ab" at 5, then select 5..7, so the next
        // composition step replaces exactly that preview.
        const LONG start = std::min(selection.cpMin, selection.cpMax);
        CHARRANGE preview = {start, start + static_cast<LONG>(shown.size())};
        GiveToServices(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&preview), nullptr);
        composing_ = 1;
    } else if (composing_) {
        // An update with neither string while composing clears the preview by replacing it with
        // nothing.
        InsertBounded(std::wstring(), false);
        composing_ = 0;
    }
    ::ImmReleaseContext(window, context);
    return true;
}

// The background first; the services then draw the text with GDI straight into the canvas
// within the edit's rectangle, and the alpha bytes there are put back afterwards (GDI writes
// alpha 0), so the text keeps the alpha of what lies under it.
void UIEdit::Paint(Gdiplus::Graphics &graphics)
{
    UIControl::Paint(graphics);
    ITextServices *services = text_host_ ? text_host_->Services() : nullptr;
    if (!services)
        return;
    const RECT bounds = HostRect();
    Gdiplus::Rect clip;
    graphics.GetClipBounds(&clip);
    // The clip bounds are offset by the edit's origin to give the visible part in host
    // coordinates. The intersection fails when none of the edit shows.
    RECT visible = {bounds.left + clip.X, bounds.top + clip.Y, bounds.left + clip.GetRight(),
                    bounds.top + clip.GetBottom()};
    if (!::IntersectRect(&visible, &visible, &bounds))
        return;

    auto *window = dynamic_cast<UIHostWnd *>(host_);
    HDC dc = window ? window->PaintingDC() : nullptr;
    const bool from_graphics = dc == nullptr;
    // Without the window's painting DC the DC comes from the Graphics object itself and is handed
    // back at the end.
    if (from_graphics) {
        dc = graphics.GetHDC();
        if (!dc)
            return;
    } else {
        // With a separate DC, pending GDI+ and GDI drawing is flushed first, so the background is
        // in the bitmap before the services draw over it.
        graphics.Flush(Gdiplus::FlushIntentionSync);
        ::GdiFlush();
    }
    // SaveDC and RestoreDC undo the graphics mode and the extra clip, so later GDI+ drawing sees
    // the DC as it was.
    const int saved = ::SaveDC(dc);
    ::SetGraphicsMode(dc, GM_COMPATIBLE);
    ::IntersectClipRect(dc, visible.left, visible.top, visible.right, visible.bottom);
    DibAlphaSave alpha;
    const bool alpha_saved = SaveDibAlpha(dc, bounds, &alpha);
    TextServices::Draw(services, dc, bounds, bounds);
    ::GdiFlush();
    // The alpha is put back only when it was saved; otherwise the drawn area keeps what GDI wrote.
    if (alpha_saved)
        RestoreDibAlpha(dc, &alpha);
    ::RestoreDC(dc, saved);
    if (from_graphics)
        graphics.ReleaseHDC(dc);
}
