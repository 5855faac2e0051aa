#include <windows.h>

#include "tests/games/engine/engine_fixture.h"

#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"

namespace engine_test {

std::wstring EngineDir(const std::wstring &program_dir)
{
    return program_dir + L"MiniTP\\";
}

bool InstallEngine(const std::wstring &program_dir, EngineBuild build)
{
    const std::wstring dir = EngineDir(program_dir);
    // Failures here, such as the folder already existing, are ignored; only the copies decide the
    // result.
    CreateDirectoryW(dir.c_str(), nullptr);
    CreateDirectoryW((dir + L"Sound").c_str(), nullptr);
    const std::wstring bin = testing_support::TestBinDir();
    const std::wstring dll = dir + L"xldl.dll";
    bool copied;
    switch (build) {
    case EngineBuild::kWorking:
        copied = CopyFileW((bin + L"XlEngineStandin.dll").c_str(), dll.c_str(), FALSE) != 0;
        break;
    case EngineBuild::kNoEntries:
        copied = CopyFileW((bin + L"XlEngineNoEntry.dll").c_str(), dll.c_str(), FALSE) != 0;
        break;
    default:
        // Covers kNotADll: the file starts with "MZ" but cannot be loaded as a module.
        copied = testing_support::WriteWholeFile(dll, "MZ this is not a module");
        break;
    }
    // The sound is copied only after the DLL step succeeded, and both must succeed for true.
    return copied && CopyFileW((bin + L"Sound\\download-complete.wav").c_str(),
                               (dir + L"Sound\\download-complete.wav").c_str(), FALSE);
}

void WriteControl(const std::wstring &program_dir, const std::string &rules)
{
    testing_support::WriteWholeFile(EngineDir(program_dir) + L"xldl-control.txt", rules);
    Sleep(60);   // the stand-in reads its rules again at most every 50 ms
}

std::string EngineLog(const std::wstring &program_dir)
{
    std::string log;
    // A missing log leaves the string empty.
    testing_support::ReadWholeFile(EngineDir(program_dir) + L"xldl-calls.log", &log);
    return log;
}

void ClearEngineLog(const std::wstring &program_dir)
{
    DeleteFileW((EngineDir(program_dir) + L"xldl-calls.log").c_str());
}

std::string PatternBytes(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    // The seed is scrambled first so that nearby seeds start far apart. Each byte is then one
    // linear congruential step, keeping bits 16 and up cut to a char. For seed 0 the state starts
    // at 1, the first step gives 1103527590, and shifting that right by 16 gives 16838, which
    // stores as byte 198. The same size and seed always give the same bytes.
    unsigned value = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        value = value * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(value >> 16);
    }
    return bytes;
}

} // namespace engine_test
