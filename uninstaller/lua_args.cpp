#include "uninstaller/lua_args.h"

#include "foundation/strings.h"

void CheckLuaArg(lua_State *state, int index, char kind)
{
    const int type = lua_type(state, index);
    if (kind == '.' || type == LUA_TNONE || type == LUA_TNIL)
        return;
    switch (kind) {
    case 's':
        if (type != LUA_TSTRING && type != LUA_TNUMBER)
            luaL_typeerror(state, index, "string");
        return;
    case 'i': {
        if (type != LUA_TNUMBER && type != LUA_TSTRING) {
            luaL_typeerror(state, index, "integer");
            return;
        }
        int is_integer = 0;
        lua_tointegerx(state, index, &is_integer);
        if (!is_integer)
            luaL_argerror(state, index, "integer expected, got a value without integer representation");
        return;
    }
    case 'b':
        if (type != LUA_TBOOLEAN)
            luaL_typeerror(state, index, "boolean");
        return;
    default:
        luaL_error(state, "bad argument kind '%c'", kind);
    }
}

void CheckLuaArgs(lua_State *state, const char *spec)
{
    for (int index = 1; spec[index - 1]; ++index)
        CheckLuaArg(state, index, spec[index - 1]);
}

std::wstring LuaArgToWide(lua_State *state, int index)
{
    const int type = lua_type(state, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return std::wstring();
    size_t length = 0;
    const char *text = lua_tolstring(state, index, &length);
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
