// The combo box: a label that shows the selected item, over per-state background frames, with a
// drop button at its right edge, and a popup list (a small layered window of its own) whose
// items are buttons; choosing an item selects it and raises "comboselectchanged".
#pragma once

#include "ui/ui_windows.h"

#include <string>
#include <vector>

#include "ui/ui_button.h"
#include "ui/ui_host_wnd.h"

class UIComboListWidget;
class UIScrollVertView;

class UIComboBox : public UILabel {
public:
    UIComboBox();
    ~UIComboBox() override;

    const char *GetClassName() override;
    // "clickdrop", "data" (items joined by "|"), "back" and "thumb" (four-frame strips); the
    // rest, and "clickdrop" and "data" too, go to the label.
    bool SetAttribute(const std::wstring &name, const std::wstring &value) override;
    void Paint(Gdiplus::Graphics &graphics) override;
    LRESULT OnEvent(UIEvent *event) override;
    void GetTextRect(RECT *rect) override;

    // The label's paint: the background renderer, then the text.
    virtual void DrawText(Gdiplus::Graphics &graphics);
    // The state frame over the whole control, then the drop button's frame at the right edge.
    virtual void DrawStateBackground(Gdiplus::Graphics &graphics);
    // The popup's height: up to the visible number of items, and 4 pixels of frame.
    virtual int GetDropHeight();
    // New item buttons for every item, with one reference each, appended to `items`.
    virtual void CreateItems(std::vector<UIControl *> *items);

    // Selects an item; nothing for the selected index or one out of range. Raises
    // "comboselectchanged" when notify is set.
    void SelectIndex(int index, bool notify);
    // Opens the popup list under (or above) the combo box.
    void ShowDropList();
    // The combo box's rectangle on the screen.
    RECT ScreenRect();

    const std::vector<std::wstring> &Items() const { return items_; }
    int SelectedIndex() const { return selected_; }
    bool ClickDrop() const { return click_drop_ != 0; }
    bool DropHover() const { return drop_hover_ != 0; }
    bool DropPressed() const { return drop_pressed_ != 0; }
    // Null before the first drop.
    UIComboListWidget *Popup() const { return popup_; }

private:
    bool InDropArea(POINT point);
    // The press is over (released or lost): the drop button and the field are no longer
    // pressed.
    void EndPress();

    UIRender *background_renders_[4] = {};
    UIRender *thumb_renders_[4] = {};
    int margin_left_ = 5;
    int margin_right_ = 25;   // also the width of the drop area
    BYTE drop_hover_ = 0;
    BYTE drop_pressed_ = 0;
    BYTE click_drop_ = 1;
    UIComboListWidget *popup_ = nullptr;
    std::vector<std::wstring> items_;
    int item_height_ = 28;
    int visible_items_ = 8;
    int selected_ = -1;
};

// One item of the popup list: a button that knows its index and its combo box.
class UIComboBoxItem : public UIButton {
public:
    UIComboBoxItem(int index, UIComboBox *combo);

    const char *GetClassName() override;
    // A fill for the selected, the hovered and every odd item under the button's paint.
    void Paint(Gdiplus::Graphics &graphics) override;

    int Index() const { return index_; }
    // Null when the combo box is gone.
    UIComboBox *Combo();

private:
    int index_;
    int combo_serial_;   // the combo box, held by serial: the list may outlive it
};

// The popup list: a layered popup window owned by the combo box's host window.
class UIComboListWidget : public UIHostWnd {
public:
    UIComboListWidget();

    // Shows the list of `combo` at its place, filled and scrolled to the selection, and gives
    // it the keyboard focus.
    void ShowFor(UIComboBox *combo);
    // Hides the list without choosing anything: the keyboard's item and the mouse capture are
    // let go, and clicks or keys that reach the hidden list choose nothing.
    void Close();
    bool IsOpen();

    // Focus loss and Escape close the list; Up, Down and Enter choose with the keyboard.
    bool WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, LRESULT *result,
                    int reserved) override;
    // A click on an item chooses it; then the default handling.
    LRESULT OnNotify(UINotify *notify) override;
    // The content, once after the window is created: a root with the frame image and the list.
    void OnLayoutLoaded() override;

    UIScrollVertView *ListView() const { return list_; }
    // The item the keyboard stands on, -1 for none.
    int KeyIndex() const { return key_index_; }

private:
    void Fill(UIComboBox *combo);
    void ScrollTo(int index, bool centre);
    UIComboBoxItem *ItemAt(int index);
    void MoveKey(int step);
    void Choose(int index);

    int combo_serial_ = 0;   // the combo box served, held by serial
    UIScrollVertView *list_ = nullptr;
    int key_index_ = -1;
};
