// Benchmark (not a test): the uninstall worker deletes a generated installation of 20,000 files
// in 100 folders, every file reported to the script on the user-interface thread as the shipped
// script takes it (it prints each name); then "cmd /c rd /s /q" deletes the same tree under the
// same Wine. Prints both times and their ratio.
//
//   UninstallBench.exe [files]       (default 20000)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <lua.hpp>

#include "foundation/thread_task.h"
#include "uninstaller/lua_engine.h"
#include "uninstaller/uninstall_worker.h"

namespace {

const int kFolders = 100;

// Builds root\d0 … root\d99, each with files / 100 files of 16 bytes, and writes into manifest the
// JSON list the worker walks, each folder before its files: {"file":
// ["d0","d0\\f0.bin",…,"d1",…]}. The doubled backslash in the C++ literal is one JSON escape, so
// the entry reads d0\f0.bin. Integer division drops any remainder: 20050 gives 200 per folder,
// 20000 files.
std::wstring MakeTree(const std::wstring &root, int files, std::string *manifest)
{
    CreateDirectoryW(root.c_str(), nullptr);
    *manifest = "{\"file\": [";
    const int per_folder = files / kFolders;
    for (int d = 0; d < kFolders; ++d) {
        std::wstring folder = root + L"\\d" + std::to_wstring(d);
        CreateDirectoryW(folder.c_str(), nullptr);
        *manifest += (d ? ",\"d" : "\"d") + std::to_string(d) + "\"";
        for (int f = 0; f < per_folder; ++f) {
            std::wstring file = folder + L"\\f" + std::to_wstring(f) + L".bin";
            // CREATE_ALWAYS overwrites a file left by an earlier run of the same process id.
            HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            DWORD written = 0;
            WriteFile(h, "0123456789abcdef", 16, &written, nullptr);
            CloseHandle(h);
            *manifest += ",\"d" + std::to_string(d) + "\\\\f" + std::to_string(f) + ".bin\"";
        }
    }
    *manifest += "]}";
    return root;
}

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

// Printing each name gives every progress report a real cost on this thread; OnUnInstallRet sets
// the global that Done reads.
const char kScript[] = R"(
function OnUnInstallProgress(szF, ind, total) lua_Print(szF) end
function OnUnInstallRet() done = true end
)";

bool Done()
{
    lua_State *state = LuaEngine::State();
    lua_getglobal(state, "done");
    // Before the end the global is nil, which reads as false.
    bool done = lua_toboolean(state, -1) != 0;
    lua_pop(state, 1);
    return done;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    const int files = argc > 1 ? _wtoi(argv[1]) : 20000;
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    const std::wstring base = std::wstring(temp) + L"velmora-bench-" + std::to_wstring(GetCurrentProcessId());
    CreateTaskWindow(L"ThreadSyn#Wnd");
    LuaEngine::Open();
    // sizeof counts the terminating NUL, so one is taken off.
    LuaEngine::Load(kScript, sizeof(kScript) - 1);

    std::string manifest;
    UninstallJob job;
    job.install_folder = MakeTree(base + L"-worker", files, &manifest);
    job.manifest = manifest;
    job.send_report = false;
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    StartUninstallJob(job);
    // GetMessageW blocks, so the ten-minute deadline is checked only when a message arrives.
    const ULONGLONG deadline = GetTickCount64() + 600000;
    while (!Done() && GetTickCount64() < deadline) {
        MSG msg;
        if (GetMessageW(&msg, nullptr, 0, 0) <= 0)
            break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // Falls inside the timed span, so both measurements end with the root folder gone, as rd /s /q
    // removes it.
    RemoveDirectoryW(job.install_folder.c_str());
    QueryPerformanceCounter(&end);
    const double worker = Seconds(start, end);
    // A quit message or the deadline leaves done unset.
    if (!Done()) {
        std::fprintf(stderr, "the worker did not finish\n");
        return 1;
    }

    std::wstring tree = MakeTree(base + L"-rd", files, &manifest);
    std::wstring command = L"cmd.exe /c rd /s /q \"" + tree + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    QueryPerformanceCounter(&start);
    // The command goes in as a writable buffer because CreateProcessW may change it; the quotes
    // keep a temporary path with spaces whole.
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &process)) {
        std::fprintf(stderr, "cmd could not be started\n");
        return 1;
    }
    WaitForSingleObject(process.hProcess, 600000);
    QueryPerformanceCounter(&end);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    const double rd = Seconds(start, end);
    // The tree is gone only when its attributes can no longer be read.
    const bool rd_done = GetFileAttributesW(tree.c_str()) == INVALID_FILE_ATTRIBUTES;
    LuaEngine::Close();

    std::printf("files: %d in %d folders\n", files, kFolders);
    std::printf("uninstall worker (two walks, every file to the script): %.3f s\n", worker);
    std::printf("cmd /c rd /s /q: %.3f s%s\n", rd, rd_done ? "" : " (tree not gone)");
    // 12 s for the worker against 4 s for rd prints 3.00.
    std::printf("ratio worker / rd: %.2f\n", worker / rd);
    return 0;
}
