#pragma once
// Values crossing between the script and the program. Text goes to the script as UTF-8 and
// comes back as UTF-16; integers and booleans are plain Lua values.
//
// A primitive never raises a Lua error (inside OnNotify one would end the process), so its
// arguments are converted, never checked:
//   text     lua_tolstring: a string, or a number read as its text; any other type, nil or a
//            missing argument reads as empty (a table's __tostring is not used)
//   integer  lua_tointegerx: an integer, a float with an integral value, or a string that
//            converts to one of those; anything else, nil or a missing argument is 0
//   boolean  lua_toboolean: only nil, false and a missing argument are false
// Arguments beyond those a primitive reads are ignored.
#include <string>

#include <lua.hpp>

std::wstring LuaArgToWide(lua_State *state, int index);
lua_Integer LuaArgToInt(lua_State *state, int index);
bool LuaArgToBool(lua_State *state, int index);

void PushWide(lua_State *state, const std::wstring &text);

// What a primitive answers when its body could not complete: nothing, or the answer of a
// query that found nothing.
int AnswerNothing(lua_State *state);
int AnswerEmptyText(lua_State *state);
int AnswerZero(lua_State *state);
int AnswerFalse(lua_State *state);

// Runs a primitive's body so that a C++ exception (out of memory) never crosses the
// interpreter: the stack is put back as the primitive found it and `fallback` answers instead.
template <class Body>
int RunPrimitive(lua_State *state, Body body, int (*fallback)(lua_State *) = AnswerNothing)
{
    const int top = lua_gettop(state);
    try {
        return body(state);
    } catch (...) {
    }
    lua_settop(state, top);
    return fallback(state);
}
