#pragma once
// Values crossing between the script and the program. Text goes to the script as UTF-8 and
// comes back as UTF-16; integers and booleans are plain Lua values.
//
// A primitive checks the types of all its arguments first, with CheckLuaArgs, before it
// converts any: a wrong type is a script error there, while no C++ object is alive yet (a Lua
// error leaves the function by a long jump). The spec has one letter per argument:
//   's'  text: a string or a number (read as its text); nil or a missing argument is empty
//   'i'  integer: an integral number, or a string holding one; nil or missing is 0
//   'b'  boolean: true or false; nil or missing is false
//   '.'  anything (the primitive reads it according to another argument)
// Arguments beyond the spec are ignored.
#include <string>

#include <lua.hpp>

void CheckLuaArgs(lua_State *state, const char *spec);
// One argument of the kinds above; call only after CheckLuaArgs accepted it.
std::wstring LuaArgToWide(lua_State *state, int index);
lua_Integer LuaArgToInt(lua_State *state, int index);
bool LuaArgToBool(lua_State *state, int index);
// Checks one argument against one spec letter (for arguments whose kind depends on another).
void CheckLuaArg(lua_State *state, int index, char kind);

void PushWide(lua_State *state, const std::wstring &text);

// Runs a primitive's body, which raises no Lua error itself, so that a C++ exception never
// crosses the interpreter: it becomes a script error after the body's objects are gone.
template <class Body>
int RunPrimitive(lua_State *state, Body body)
{
    int results = -1;
    try {
        results = body(state);
    } catch (...) {
        results = -1;
    }
    if (results < 0)
        return luaL_error(state, "the program could not complete the call");
    return results;
}
