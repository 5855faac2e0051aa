// The in-process tests run after the uninstaller's own start-up.
#include <gtest/gtest.h>

#include "tests/uninstaller/script_test_support.h"
#include "uninstaller/lua_engine.h"
#include "uninstaller/startup.h"

ScriptState::ScriptState(const std::string &script)
{
    LuaEngine::Close();
    LuaEngine::Open();
    load_error_ = LuaEngine::Load(script.data(), script.size());
}

ScriptState::~ScriptState()
{
    LuaEngine::Close();
}

lua_State *ScriptState::L() const
{
    return LuaEngine::State();
}

std::string ScriptState::Run(const std::string &chunk)
{
    return LuaEngine::Load(chunk.data(), chunk.size());
}

std::string ScriptState::String(const char *name)
{
    lua_getglobal(L(), name);
    size_t length = 0;
    const char *text = lua_tolstring(L(), -1, &length);
    std::string value = text ? std::string(text, length) : std::string("<not a string>");
    lua_pop(L(), 1);
    return value;
}

long long ScriptState::Integer(const char *name)
{
    lua_getglobal(L(), name);
    long long value = lua_tointeger(L(), -1);
    lua_pop(L(), 1);
    return value;
}

bool ScriptState::Boolean(const char *name)
{
    lua_getglobal(L(), name);
    bool value = lua_toboolean(L(), -1) != 0;
    lua_pop(L(), 1);
    return value;
}

bool ScriptState::IsNil(const char *name)
{
    lua_getglobal(L(), name);
    bool nil = lua_isnil(L(), -1);
    lua_pop(L(), 1);
    return nil;
}

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    InitUninstallerProcess();
    return RUN_ALL_TESTS();
}
