// Script primitives: script windows and their controls, and the folder picker.
#include "uninstaller/lua_primitives.h"

#include "ui/ui_check.h"
#include "ui/ui_control.h"
#include "uninstaller/lua_args.h"
#include "uninstaller/lua_engine.h"
#include "uninstaller/sys_utils.h"
#include "uninstaller/uninstall_app.h"

namespace {

const wchar_t kPickerTitle[] = L"选择目录";

UIControl *ArgControl(lua_State *L)
{
    return FindWndCtrl(LuaArgToWide(L, 1), LuaArgToWide(L, 2));
}

// Only check boxes and radio boxes have a check state.
UICheckBox *ArgCheckBox(lua_State *L)
{
    return dynamic_cast<UICheckBox *>(ArgControl(L));
}

} // namespace

int lua_ShowWnd(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        std::wstring result =
            GetLuaApp()->ShowWnd(LuaArgToWide(L, 1), LuaArgToWide(L, 2), LuaArgToWide(L, 3));
        PushWide(L, result);
        return 1;
    }, AnswerEmptyText);
}

int lua_SelectDir(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        std::wstring title = lua_gettop(L) >= 2 ? LuaArgToWide(L, 2) : std::wstring(kPickerTitle);
        std::wstring chosen =
            BrowseForFolder(LuaArgToWide(L, 1), title, GetLuaApp()->TopWindowHandle());
        PushWide(L, chosen);
        return 1;
    }, AnswerEmptyText);
}

int lua_EndWnd(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        GetLuaApp()->EndWnd(LuaArgToWide(L, 1), LuaArgToWide(L, 2));
        return 0;
    });
}

int lua_ShowCtrl(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        UIControl *control = ArgControl(L);
        if (!control)
            return 0;
        UIRefGuard hold(control);
        bool show = LuaArgToBool(L, 3);
        // WM_SHOWWINDOW sets the visible bit itself, and repaints the area a hidden control
        // leaves.
        if (control->HasConfig(UI_CFG_VISIBLE) != show)
            control->SendMessage(WM_SHOWWINDOW, show ? 1 : 0, 0);
        if (UIControl *parent = control->Parent())
            parent->Arrange();
        control->Invalidate(nullptr);
        return 0;
    });
}

int lua_LayoutCtrl(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        if (UIControl *control = ArgControl(L))
            control->Arrange();
        return 0;
    });
}

int lua_SetText(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        UIControl *control = ArgControl(L);
        std::wstring text = LuaArgToWide(L, 3);
        if (control && control->Text() != text)
            control->SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        return 0;
    });
}

int lua_EnableCtrl(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        UIControl *control = ArgControl(L);
        bool enable = LuaArgToBool(L, 3);
        if (control && control->HasConfig(UI_CFG_ENABLED) != enable) {
            control->SetConfig(UI_CFG_ENABLED, enable);
            control->Invalidate(nullptr);
        }
        return 0;
    });
}

int lua_IsChecked(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        UICheckBox *box = ArgCheckBox(L);
        lua_pushboolean(L, box && box->Checked());
        return 1;
    }, AnswerFalse);
}

int lua_SetChecked(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        UICheckBox *box = ArgCheckBox(L);
        if (!box)
            return 0;
        UIRefGuard hold(box);
        bool checked = LuaArgToBool(L, 3);
        if (box->Checked() != checked) {
            box->SetChecked(checked);
            box->OnCheckChanged();
            box->Invalidate(nullptr);
        }
        box->Invalidate(nullptr);
        return 0;
    });
}

int lua_SetCtrlAttr(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        UIControl *control = ArgControl(L);
        if (!control)
            return 0;
        UIRefGuard hold(control);
        control->SetAttribute(LuaArgToWide(L, 3), LuaArgToWide(L, 4));
        control->Invalidate(nullptr);
        return 0;
    });
}
