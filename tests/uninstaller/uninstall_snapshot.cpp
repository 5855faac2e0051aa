// Screenshots of the uninstaller's three pages, taken from the window's canvas: the real script
// and resource pack run as in the program, and at each page the canvas is saved as a PNG.
//
//   UninstallSnapshot.exe [OUTPUT_FOLDER]    (default: two folders above the program)
// writes uninstall-page1.png (confirm), uninstall-page2.png (progress), uninstall-page3.png
// (farewell) and uninstall-page2-failed.png (the progress page of an uninstall whose worker
// could not start).
#include <windows.h>

#include <gdiplus.h>

#include <cstdio>
#include <string>
#include <vector>

#include <lua.hpp>

#include "foundation/thread_task.h"
#include "tests/ui/host/canvas_png.h"
#include "uninstaller/lua_engine.h"
#include "uninstaller/startup.h"
#include "uninstaller/uninstall_app.h"

namespace {

std::wstring g_output;
int g_saved = 0;

std::wstring DefaultOutput()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    for (int i = 0; i < 3; ++i)
        folder = folder.substr(0, folder.find_last_of(L'\\'));
    return folder;
}

// Paints the window now and saves its canvas over a light backdrop.
void SavePage(const std::wstring &page)
{
    SetupWnd *window = TheUninstallApp().FindWnd(L"mainwnd");
    if (!window)
        return;
    RedrawWindow(window->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_NOERASE);
    GdiFlush();
    const DibCanvas &canvas = window->Canvas();
    std::wstring path = g_output + L"\\uninstall-page" + page + L".png";
    if (SaveCanvasPng(canvas, path, 24)) {
        std::printf("saved %ls (%d x %d)\n", path.c_str(), canvas.width(), canvas.height());
        ++g_saved;
    } else {
        std::fprintf(stderr, "cannot write %ls\n", path.c_str());
    }
}

void ShowPage(int page)
{
    lua_State *state = LuaEngine::State();
    lua_getglobal(state, "setupStep");
    lua_pushinteger(state, page);
    lua_pcall(state, 1, 0, 0);
}

// Runs once the window's modal loop runs: the three pages in turn, then the end.
void TakeSnapshots()
{
    SavePage(L"1");
    ShowPage(2);
    SavePage(L"2");
    ShowPage(3);
    SavePage(L"3");
    ShowPage(2);
    LuaEngine::OnUnInstallRet(false);
    SavePage(L"2-failed");
    GetLuaApp()->EndWnd(L"mainwnd", L"snapshot");
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    g_output = argc > 1 ? argv[1] : DefaultOutput();
    TheUninstallApp().installDir = L"C:\\Program Files\\Velmora";
    InitUninstallerProcess();
    PostThreadTask([] { TakeSnapshots(); });
    LuaEngine::Run();
    return g_saved == 4 ? 0 : 1;
}
