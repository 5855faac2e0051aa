#pragma once
// Puts the download-engine stand-in where the game centre looks for it: a "MiniTP" folder
// with "xldl.dll" and "Sound\download-complete.wav", and steers it through its control file.
#include <string>

namespace engine_test {

enum class EngineBuild {
    kWorking,      // the twelve entry points
    kNoEntries,    // a DLL without them
    kNotADll,      // a file that is no module at all
};

// Fills `program_dir` (trailing backslash) + "MiniTP\"; false when a copy failed.
bool InstallEngine(const std::wstring &program_dir, EngineBuild build = EngineBuild::kWorking);
std::wstring EngineDir(const std::wstring &program_dir);        // program_dir + "MiniTP\"
// Replaces the stand-in's control file (see tests/games/engine/xldl_standin.cpp).
void WriteControl(const std::wstring &program_dir, const std::string &rules);
// The stand-in's call log; empty when there is none.
std::string EngineLog(const std::wstring &program_dir);
void ClearEngineLog(const std::wstring &program_dir);
// Bytes of a test file with a recognisable pattern.
std::string PatternBytes(size_t size, unsigned seed);

} // namespace engine_test
