/*
 * Converts Lua arguments to program values and back with the non-raising lua_to readers, and
 * supplies the fixed fallback answers that RunPrimitive returns after an exception.
 */
#include "uninstaller/lua_args.h"

#include "foundation/strings.h"

std::wstring LuaArgToWide(lua_State *state, int index)
{
    size_t length = 0;
    const char *text = lua_tolstring(state, index, &length);
    // The length reported by Lua is kept, so text containing zero bytes converts whole.
    return text ? Utf8ToWide(std::string(text, length)) : std::wstring();
}

lua_Integer LuaArgToInt(lua_State *state, int index)
{
    int is_integer = 0;
    lua_Integer value = lua_tointegerx(state, index, &is_integer);
    return is_integer ? value : 0;
}

bool LuaArgToBool(lua_State *state, int index)
{
    return lua_toboolean(state, index) != 0;
}

void PushWide(lua_State *state, const std::wstring &text)
{
    std::string utf8 = WideToUtf8(text);
    lua_pushlstring(state, utf8.data(), utf8.size());
}

int AnswerNothing(lua_State *)
{
    return 0;
}

int AnswerEmptyText(lua_State *state)
{
    lua_pushliteral(state, "");
    return 1;
}

int AnswerZero(lua_State *state)
{
    lua_pushinteger(state, 0);
    return 1;
}

int AnswerFalse(lua_State *state)
{
    lua_pushboolean(state, 0);
    return 1;
}
