// A stand-in for the Velmora browser: loads Ludora.dll from its own folder, binds the factory
// by name and by ordinal, and runs a scenario of interface calls while it pumps messages.
// Every call and every call-back is written to a log, call-backs with the thread they came on,
// and so is what the library writes to the debugger output (lines "debug TEXT").
//
// The scenario comes from the file named by VELMORA_BROWSER_SCENARIO (the command line belongs
// to the library, which reads "--tallop=" and "--param=" from it); the log goes to the file named
// by VELMORA_BROWSER_LOG. One command per line:
//   factory                     bind by name and by ordinal, log both objects
//   startup | init | uninit     StartupCheck, Init with the host, Uninit
//   add_listener NAME | remove_listener NAME
//   open ID | remove ID | info ID | tallop TEXT | apk PATH
//   user_games CAPACITY         GetUserGames; logs the count and the entries it filled
//   union | union2 | pcid | version
//   ini KEY VALUE               writes KEY=VALUE into "undata.ini" beside this program
//   pump MS                     dispatches messages for MS milliseconds
//   threads | task_window | mutex
//   free                        FreeLibrary, then logs whether the library is still loaded
//   signal NAME | wait NAME     named events shared with another process
//   await ID STATE MS           pumps until a listener heard the game in that state (or MS pass)
//   await_progress ID MIN MS    pumps until a listener heard the game downloading (4) with at
//                               least MIN progress
//   reenter_listener NAME ID    a listener whose OnTaskStateChanged calls back into the library:
//                               GetUserGames every time, OpenGame of ID the first three times
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "games/ludora_api.h"
#include "tests/support/message_pump.h"

namespace {

DWORD g_ui_thread;
FILE *g_log;
IMyLudora *g_ludora;
std::map<int, std::pair<int, float>> g_last_heard;   // game id -> last state and progress

std::string Narrow(const wchar_t *text)
{
    if (!text)
        return "(null)";
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring Wide(const std::string &text)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1)
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &out[0], n);
    return out;
}

void Log(const std::string &line)
{
    fprintf(g_log, "%s\n", line.c_str());
    fflush(g_log);
}

std::string ThreadTag()
{
    return GetCurrentThreadId() == g_ui_thread ? "thread=ui" : "thread=other";
}

std::wstring OwnFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring full = path;
    return full.substr(0, full.find_last_of(L'\\') + 1);
}

std::wstring Environment(const wchar_t *name)
{
    wchar_t value[MAX_PATH * 2] = {};
    DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH * 2);
    return n && n < MAX_PATH * 2 ? value : L"";
}

class Host : public IMyLudoraHost {
public:
    void OpenUrl(const wchar_t *url) override
    {
        Log("host OpenUrl " + Narrow(url) + " " + ThreadTag());
    }
    void OnOpenGame() override { Log("host OnOpenGame " + ThreadTag()); }
};

class Listener : public IMyLudoraListener {
public:
    explicit Listener(const std::string &name) : name_(name) {}
    void OnGameAdded(int id) override { Say("OnGameAdded " + std::to_string(id)); }
    void OnGameRemoved(int id) override { Say("OnGameRemoved " + std::to_string(id)); }
    void OnGameIconReady(int id) override { Say("OnGameIconReady " + std::to_string(id)); }
    void OnTaskStateChanged(int id, int state, float progress) override
    {
        char text[96];
        snprintf(text, sizeof text, "OnTaskStateChanged %d %d %.3f", id, state, progress);
        Say(text);
        g_last_heard[id] = {state, progress};
    }
    void OnStatusText(const wchar_t *text) override { Say("OnStatusText " + Narrow(text)); }

protected:
    void Say(const std::string &what) { Log("listener " + name_ + " " + what + " " + ThreadTag()); }
    std::string name_;
};

// Calls back into the library from inside its call-back.
class ReenteringListener : public Listener {
public:
    ReenteringListener(const std::string &name, int game_id) : Listener(name), game_id_(game_id) {}
    void OnTaskStateChanged(int id, int state, float progress) override
    {
        Listener::OnTaskStateChanged(id, state, progress);
        IMyGameInfo *games[8] = {};
        unsigned count = g_ludora->GetUserGames(games, 8);
        for (IMyGameInfo *game : games) {
            if (game)
                game->Release();
        }
        std::string opened;
        if (calls_ < 3) {
            opened = " OpenGame=" + std::to_string(g_ludora->OpenGame(game_id_));
        }
        ++calls_;
        Say("reentered games=" + std::to_string(count) + opened);
    }

private:
    int game_id_;
    int calls_ = 0;
};

int CountThreads()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId())
            ++count;
    }
    CloseHandle(snapshot);
    return count;
}

BOOL CALLBACK FindTaskWindow(HWND window, LPARAM found)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (wcscmp(name, L"ThreadSyn@Wnd") == 0)
        *reinterpret_cast<bool *>(found) = true;
    return TRUE;
}

HANDLE NamedEvent(const std::string &name)
{
    return CreateEventW(nullptr, TRUE, FALSE, Wide("Local\\velmora-browser-" + name).c_str());
}

class Browser {
public:
    bool Load()
    {
        module_ = LoadLibraryW((OwnFolder() + L"Ludora.dll").c_str());
        if (!module_) {
            Log("load failed " + std::to_string(GetLastError()));
            return false;
        }
        auto by_name = reinterpret_cast<GetIMyLudoraProc>(GetProcAddress(module_, "GetIMyLudora"));
        if (!by_name) {
            Log("bind failed");
            return false;
        }
        ludora_ = by_name();
        g_ludora = ludora_;
        return ludora_ != nullptr;
    }

    void Run(const std::string &command, const std::string &argument)
    {
        int number = atoi(argument.c_str());
        if (command == "factory") {
            auto by_name = reinterpret_cast<GetIMyLudoraProc>(GetProcAddress(module_, "GetIMyLudora"));
            auto by_ordinal = reinterpret_cast<GetIMyLudoraProc>(
                GetProcAddress(module_, MAKEINTRESOURCEA(kGetIMyLudoraOrdinal)));
            IMyLudora *a = by_name ? by_name() : nullptr;
            IMyLudora *b = by_ordinal ? by_ordinal() : nullptr;
            IMyLudora *c = by_name ? by_name() : nullptr;
            Log("factory name=" + std::string(a ? "ok" : "null") +
                " ordinal=" + std::string(b ? "ok" : "null") +
                " same=" + std::to_string(a && a == b && a == c));
        } else if (command == "startup") {
            Log("StartupCheck " + std::to_string(ludora_->StartupCheck()));
        } else if (command == "init") {
            ludora_->Init(&host_);
            Log("Init");
        } else if (command == "uninit") {
            ludora_->Uninit();
            Log("Uninit");
        } else if (command == "add_listener") {
            ludora_->AddListener(ListenerNamed(argument));
        } else if (command == "remove_listener") {
            ludora_->RemoveListener(ListenerNamed(argument));
        } else if (command == "open") {
            Log("OpenGame " + argument + " " + std::to_string(ludora_->OpenGame(number)));
        } else if (command == "remove") {
            ludora_->RemoveGame(number);
        } else if (command == "info") {
            IMyGameInfo *info = ludora_->GetGameInfo(number);
            Log("GameInfo " + std::to_string(info->GetId()) + " text=" + Narrow(info->GetText()) +
                " icon=" + Narrow(info->GetIconPath()));
            info->Release();
        } else if (command == "user_games") {
            UserGames(static_cast<unsigned>(number));
        } else if (command == "tallop") {
            ludora_->RunTallop(0, Wide(argument).c_str());
        } else if (command == "apk") {
            Log("AddLocalApk " + std::to_string(ludora_->AddLocalApk(Wide(argument).c_str())));
        } else if (command == "union") {
            Log("GetUnionId [" + std::string(ludora_->GetUnionId()) + "]");
        } else if (command == "union2") {
            Log("GetUnionId2 [" + std::string(ludora_->GetUnionId2()) + "]");
        } else if (command == "pcid") {
            Log("GetPcId [" + std::string(ludora_->GetPcId()) + "]");
        } else if (command == "version") {
            Log("GetClientVersion [" + std::string(ludora_->GetClientVersion()) + "]");
        } else if (command == "ini") {
            size_t blank = argument.find(' ');
            WritePrivateProfileStringW(L"setting", Wide(argument.substr(0, blank)).c_str(),
                                       Wide(argument.substr(blank + 1)).c_str(),
                                       (OwnFolder() + L"undata.ini").c_str());
        } else if (command == "pump") {
            testing_support::PumpMessagesFor(static_cast<DWORD>(number));
        } else if (command == "threads") {
            Log("threads " + std::to_string(CountThreads()));
        } else if (command == "task_window") {
            bool found = false;
            EnumThreadWindows(GetCurrentThreadId(), FindTaskWindow, reinterpret_cast<LPARAM>(&found));
            Log("task_window " + std::to_string(found));
        } else if (command == "mutex") {
            HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE,
                                      L"Global\\{7BAA7ADC-AAA5-4A61-B265-BE74E105DD7D}");
            Log("mutex " + std::to_string(mutex != nullptr));
            if (mutex)
                CloseHandle(mutex);
        } else if (command == "free") {
            FreeLibrary(module_);
            Log("still_loaded " + std::to_string(GetModuleHandleW(L"Ludora.dll") != nullptr));
        } else if (command == "await" || command == "await_progress") {
            int id = 0, wanted = 0;
            float min_progress = 0.0f;
            DWORD ms = 0;
            if (command == "await")
                sscanf(argument.c_str(), "%d %d %lu", &id, &wanted, &ms);
            else
                sscanf(argument.c_str(), "%d %f %lu", &id, &min_progress, &ms);
            if (command == "await_progress")
                wanted = 4;
            DWORD start = GetTickCount();
            bool heard = false;
            while (!heard && GetTickCount() - start < ms) {
                testing_support::PumpMessagesFor(50);
                auto found = g_last_heard.find(id);
                heard = found != g_last_heard.end() && found->second.first == wanted &&
                        found->second.second >= min_progress;
            }
            Log(command + " " + argument + (heard ? " ok" : " timeout"));
        } else if (command == "reenter_listener") {
            size_t blank = argument.find(' ');
            std::string name = argument.substr(0, blank);
            int id = blank == std::string::npos ? 0 : atoi(argument.c_str() + blank + 1);
            ludora_->AddListener(new ReenteringListener(name, id));
        } else if (command == "signal") {
            SetEvent(NamedEvent(argument));
        } else if (command == "wait") {
            HANDLE event = NamedEvent(argument);
            while (MsgWaitForMultipleObjects(1, &event, FALSE, 60000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
                testing_support::DispatchQueuedMessages();
        } else {
            Log("unknown command " + command);
        }
    }

private:
    Listener *ListenerNamed(const std::string &name)
    {
        auto found = listeners_.find(name);
        if (found == listeners_.end())
            found = listeners_.emplace(name, new Listener(name)).first;
        return found->second;
    }

    void UserGames(unsigned capacity)
    {
        std::vector<IMyGameInfo *> games(capacity + 1, nullptr);
        unsigned count = ludora_->GetUserGames(games.data(), capacity);
        std::string filled;
        for (IMyGameInfo *game : games) {
            if (!game)
                continue;
            filled += (filled.empty() ? "" : ",") + std::to_string(game->GetId());
            game->Release();
        }
        Log("GetUserGames " + std::to_string(capacity) + " count=" + std::to_string(count) +
            " filled=[" + filled + "]");
    }

    HMODULE module_ = nullptr;
    IMyLudora *ludora_ = nullptr;
    Host host_;
    std::map<std::string, Listener *> listeners_;
};

// OutputDebugString raises this exception for a debugger; a handler of the process sees it
// first, whichever thread wrote.
LONG CALLBACK LogDebugOutput(EXCEPTION_POINTERS *exception)
{
    const EXCEPTION_RECORD *record = exception->ExceptionRecord;
    if (record->ExceptionCode != DBG_PRINTEXCEPTION_C || record->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    std::string text = reinterpret_cast<const char *>(record->ExceptionInformation[1]);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    Log("debug " + text);
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

int main()
{
    g_ui_thread = GetCurrentThreadId();
    std::wstring log_path = Environment(L"VELMORA_BROWSER_LOG");
    g_log = _wfopen(log_path.empty() ? (OwnFolder() + L"browser.log").c_str() : log_path.c_str(), L"a");
    if (!g_log)
        return 2;
    PVOID debug_output = AddVectoredExceptionHandler(1, LogDebugOutput);
    std::ifstream scenario(Environment(L"VELMORA_BROWSER_SCENARIO").c_str());
    if (!scenario) {
        Log("no scenario");
        return 2;
    }
    Browser browser;
    if (!browser.Load())
        return 3;
    std::string line;
    while (std::getline(scenario, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        size_t blank = line.find(' ');
        std::string command = line.substr(0, blank);
        std::string argument = blank == std::string::npos ? "" : line.substr(blank + 1);
        browser.Run(command, argument);
    }
    Log("end");
    if (debug_output)
        RemoveVectoredExceptionHandler(debug_output);
    fclose(g_log);
    return 0;
}
