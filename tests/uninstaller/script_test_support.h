#pragma once
// In-process tests of the uninstaller: the product's start-up (task window, GDI+, the real
// resource pack, the control classes) once per program, and a Lua state with the primitives
// for each test.
#include <windows.h>

#include <functional>
#include <string>

#include <lua.hpp>

#include "tests/support/message_pump.h"

// A fresh engine state with `script` loaded; closed when the object goes.
class ScriptState {
public:
    explicit ScriptState(const std::string &script);
    ~ScriptState();
    ScriptState(const ScriptState &) = delete;
    ScriptState &operator=(const ScriptState &) = delete;

    lua_State *L() const;
    // The error of loading the script, empty when it ran.
    const std::string &LoadError() const { return load_error_; }
    // Runs a chunk in the state; its error text, empty when it ran.
    std::string Run(const std::string &chunk);
    // Globals after a run.
    std::string String(const char *name);
    long long Integer(const char *name);
    bool Boolean(const char *name);
    bool IsNil(const char *name);

private:
    std::string load_error_;
};

// Pumps this thread's messages until `done` or the time limit.
inline bool Pump(const std::function<bool()> &done, DWORD timeout_ms)
{
    return testing_support::PumpMessagesUntil(done, timeout_ms);
}
