// UIEdit: a windowless text-entry control. It owns no native window: riched20's text services
// hold the text, take the mouse and keyboard messages the container routes to the edit, and
// draw with GDI into the window's canvas; the edit's UITextHost answers their questions.
#pragma once

#include "ui/ui_windows.h"

#include <imm.h>

#include <string>

#include "ui/ui_control.h"
#include "ui/ui_text_services.h"

class UITextHost;

// Property bits of the edit (UIEdit::PropertyBits).
constexpr DWORD UI_EDIT_AUTOWORDSELECT = 0x1;
constexpr DWORD UI_EDIT_WORDWRAP = 0x2;
constexpr DWORD UI_EDIT_RICHTEXT = 0x4;
constexpr DWORD UI_EDIT_SAVESELECTION = 0x8;
constexpr DWORD UI_EDIT_VERTICAL = 0x20;
constexpr DWORD UI_EDIT_ALLOWBEEP = 0x40;
constexpr DWORD UI_EDIT_WANTTAB = 0x80;
constexpr DWORD UI_EDIT_SELECTALLONFOCUS = 0x800;
constexpr DWORD UI_EDIT_CHANGENOTIFY = 0x1000;

// The maximum length an edit starts with, and the one a limit of 0 gives.
constexpr int kEditDefaultMaxLength = 0x7FFF;

class UIEdit : public UIControl {
public:
    UIEdit();
    ~UIEdit() override;

    bool HandleMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT *result) override;
    bool HandleControlMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT *result) override;
    const char *GetClassName() override;
    bool SetAttribute(const std::wstring &name, const std::wstring &value) override;
    void Paint(Gdiplus::Graphics &graphics) override;

    // Makes the text host and the text services, once (the window's "ready" broadcast, message
    // 0, calls it). Without them the edit paints its background only and takes input as a
    // plain control.
    void InitTextHost();

    // The edit's rectangle in host-window client coordinates: what the services draw into.
    RECT HostRect();
    // The services' text (empty without them).
    std::wstring ServicesText();

    UITextHost *TextHost() const { return text_host_; }
    const CHARFORMAT2W &CharFormat() const { return char_format_; }
    const PARAFORMAT2 &ParaFormat() const { return para_format_; }
    int MaxLength() const { return max_length_; }
    int AcceleratorPos() const { return accelerator_pos_; }
    const SIZEL &Extent() const { return extent_; }
    const RECT &ViewInset() const { return view_inset_; }
    DWORD Style() const { return style_; }
    DWORD PropertyBits() const { return property_bits_; }
    // The text-services property bits (TXTBIT_*) that the edit's style and property bits give.
    DWORD TextServicesBits() const;
    // Whether the edit may take the container's focus now.
    bool CanTakeFocus();

private:
    bool GiveToServices(UINT message, WPARAM wparam, LPARAM lparam, LRESULT *result);
    void OnSetFocus();
    void OnKillFocus();
    void OnDestroy();
    bool OnLeftButtonDown(UINT message, WPARAM wparam, LPARAM lparam);
    bool OnChar(WPARAM wparam, LPARAM lparam);
    void SetMaxLength(int length);
    // Text that enters through the clipboard, EM_REPLACESEL or an input method goes in at the
    // selection cut to the room the maximum length leaves.
    int Room();
    void InsertBounded(std::wstring text, bool undoable);
    void PasteBounded();
    bool OnImeComposition(LPARAM lparam);
    void DestroyTextHost();

    CHARFORMAT2W char_format_ = {};
    PARAFORMAT2 para_format_ = {};
    int max_length_ = kEditDefaultMaxLength;
    int accelerator_pos_ = -1;
    SIZEL extent_ = {};
    RECT view_inset_ = {};
    DWORD style_ = ES_MULTILINE | ES_AUTOHSCROLL;
    DWORD property_bits_ = UI_EDIT_AUTOWORDSELECT | UI_EDIT_SAVESELECTION;
    std::wstring initial_text_;
    UITextHost *text_host_ = nullptr;
    HIMC saved_input_context_ = nullptr;
    BYTE composing_ = 0;   // an input-method composition shows at the selection
};
