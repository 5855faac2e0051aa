// Script primitives: registry values and keys.
#include "uninstaller/lua_primitives.h"

#include "uninstaller/lua_args.h"
#include "uninstaller/registry_values.h"

int lua_AddReg(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        // The value is a text for REG_SZ and an integer for every other type.
        const bool is_string = LuaArgToWide(L, 4) == L"REG_SZ";
        AddRegValue(RootForQuery(LuaArgToWide(L, 1)), LuaArgToWide(L, 2), LuaArgToWide(L, 3),
                    is_string, is_string ? LuaArgToWide(L, 5) : std::wstring(),
                    is_string ? 0 : static_cast<DWORD>(LuaArgToInt(L, 5)), LuaArgToBool(L, 6));
        return 0;
    });
}

int lua_QueryRegStr(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        PushWide(L, QueryRegString(RootForQuery(LuaArgToWide(L, 1)), LuaArgToWide(L, 2),
                                   LuaArgToWide(L, 3)));
        return 1;
    }, AnswerEmptyText);
}

int lua_QueryRegDword(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        DWORD value = QueryRegDword(RootForQuery(LuaArgToWide(L, 1)), LuaArgToWide(L, 2),
                                    LuaArgToWide(L, 3));
        // The value is read as a signed 32-bit number.
        lua_pushinteger(L, static_cast<int>(value));
        return 1;
    }, AnswerZero);
}

int lua_DelRegKey(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        DeleteRegKeyTree(RootForDelete(LuaArgToWide(L, 1)), LuaArgToWide(L, 2), LuaArgToWide(L, 3));
        return 0;
    });
}
