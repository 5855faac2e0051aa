// Benchmark program (not a test): the game centre's start on the browser's thread, StartupCheck
// and Init, with a large catalogue, game-info list and user list, against TinyXML parsing the
// same three files alone. bench-startup.sh beside this file runs the modes in turn.
//   StartupBench.exe prepare     writes the files into the data folder of this user
//   StartupBench.exe ludora      times StartupCheck + Init, prints the seconds
//   StartupBench.exe tinyxml     times TinyXML loading the three files, prints the seconds
#include <windows.h>

#include <tinyxml.h>

#include <cstdio>
#include <string>

#include "foundation/global_config.h"
#include "foundation/strings.h"
#include "foundation/thread_task.h"
#include "games/ludora_api.h"
#include "games/my_ludora.h"
#include "tests/support/temp_dir.h"

namespace {

const int kCatalogueRecords = 20000;
const int kGameInfoRecords = 2000;
const int kUserGames = 1000;
const wchar_t *const kFiles[] = {L"AndroidGameInfo.xml", L"kwgameinfo.xml", L"usergame.xml"};

std::wstring DataDir()
{
    return GetLocalAppDataDir() + L"\\Velmora\\";
}

// Names and addresses as the services give them: Chinese names, long links.
std::string CatalogueXml()
{
    std::string xml = "<?xml version='1.0' encoding='UTF-8'?>\r\n<gamesinfo>";
    for (int id = 1; id <= kCatalogueRecords; ++id) {
        std::string n = std::to_string(id);
        xml += "<app id=\"" + n + "\" name=\"\xe6\xb8\xb8\xe6\x88\x8f " + n +
               "\" image=\"http://img.example.invalid/icons/" + n + ".png\" package=\"com.game.app" + n +
               "\" detail_page=\"http://www.example.invalid/game/detail/" + n +
               ".html\" platform=\"leidian\" apk_url=\"http://dl.example.invalid/apk/" + n +
               "/game.apk\" />";
    }
    return xml + "</gamesinfo>";
}

std::string GameInfoXml()
{
    std::string xml = "<?xml version='1.0' encoding='UTF-8'?>\r\n<gamesinfo>";
    for (int i = 1; i <= kGameInfoRecords; ++i) {
        std::string n = std::to_string(500000 + i);
        xml += "<game id=\"" + n + "\" name=\"\xe7\xbd\x91\xe9\xa1\xb5\xe6\xb8\xb8\xe6\x88\x8f " + n +
               "\" type=\"" + std::to_string(1 + i % 5) + "\" image=\"http://img.example.invalid/w/" + n +
               ".png\" size=\"0x0000000012345678\" category=\"rpg\" ext_open_url=\"http://web.example.invalid/" +
               n + "\" platform=\"pc\" updatetime=\"2024-01-01 10:00:00\" />";
    }
    return xml + "</gamesinfo>";
}

std::string UserGamesXml()
{
    std::string xml = "<?xml version='1.0' encoding='UTF-8'?>\r\n<user_games userid=\"default_user\">"
                      "<default_user>";
    for (int i = 1; i <= kUserGames; ++i)
        xml += "<app id=\"" + std::to_string(i * 7) + "\" rank=\"" + std::to_string(i) + "\" />";
    return xml + "</default_user></user_games>";
}

double Seconds(const LARGE_INTEGER &start, const LARGE_INTEGER &end)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
}

class QuietHost : public IMyLudoraHost {
public:
    void OpenUrl(const wchar_t *) override {}
    void OnOpenGame() override {}
};

int Prepare()
{
    const std::wstring dir = DataDir();
    CreateDirectoryW(dir.c_str(), nullptr);
    CreateDirectoryW((dir + L"Games").c_str(), nullptr);   // no download drive is chosen
    for (const wchar_t *name : {L"Download.xml", L"downloader.ini", L"cfg.ini"})
        DeleteFileW((dir + name).c_str());
    const std::string contents[] = {CatalogueXml(), GameInfoXml(), UserGamesXml()};
    for (int i = 0; i < 3; ++i) {
        if (!testing_support::WriteWholeFile(dir + kFiles[i], contents[i])) {
            fprintf(stderr, "cannot write %ls\n", kFiles[i]);
            return 1;
        }
    }
    return 0;
}

int TimeLudora()
{
    // The browser has made its (not yet shown) main window by now, so the windowing system is
    // up on its thread before the game centre starts.
    HWND browser_window = CreateWindowExW(0, L"STATIC", L"browser", WS_OVERLAPPEDWINDOW, 0, 0, 800,
                                          600, nullptr, nullptr, nullptr, nullptr);
    QuietHost host;
    IMyLudora *ludora = MyLudora::Instance();
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    const bool quit = ludora->StartupCheck();
    ludora->Init(&host);
    QueryPerformanceCounter(&end);
    if (quit || !TaskWindow() || !browser_window) {
        fprintf(stderr, "the game centre did not start\n");
        return 1;
    }
    printf("%.6f\n", Seconds(start, end));
    fflush(stdout);
    ExitProcess(0);   // the library's threads are not waited for
}

int TimeTinyXml()
{
    const std::wstring dir = DataDir();
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    for (const wchar_t *name : kFiles) {
        TiXmlDocument doc;
        if (!doc.LoadFile(WideToAnsi(dir + name).c_str())) {
            fprintf(stderr, "TinyXML cannot load %ls\n", name);
            return 1;
        }
    }
    QueryPerformanceCounter(&end);
    printf("%.6f\n", Seconds(start, end));
    return 0;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    const std::wstring mode = argc == 2 ? argv[1] : L"";
    if (mode == L"prepare")
        return Prepare();
    if (mode == L"ludora")
        return TimeLudora();
    if (mode == L"tinyxml")
        return TimeTinyXml();
    fprintf(stderr, "usage: StartupBench.exe prepare|ludora|tinyxml\n");
    return 2;
}
