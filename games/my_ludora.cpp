#include "games/my_ludora.h"

#include <ole2.h>

#include <algorithm>

#include "foundation/detached_thread.h"
#include "foundation/file_version.h"
#include "foundation/global_config.h"
#include "foundation/machine_id.h"
#include "foundation/owned_handle.h"
#include "foundation/process.h"
#include "foundation/report.h"
#include "foundation/thread_task.h"
#include "games/catalogue/game_catalogue.h"
#include "games/catalogue/game_info_list.h"
#include "games/catalogue/local_game_xml.h"
#include "games/catalogue/user_game_list.h"
#include "games/downloads/down_wrapper.h"
#include "games/downloads/icon_downloader.h"
#include "games/emulators/local_apk.h"
#include "games/emulators/tencent_emulator.h"
#include "games/game_info_view.h"
#include "games/ludora_settings.h"
#include "games/tasks/android_task.h"
#include "games/update/command_line.h"
#include "games/update/report_update.h"

namespace {

const wchar_t kInstanceMutexName[] = L"Global\\{7BAA7ADC-AAA5-4A61-B265-BE74E105DD7D}";
const wchar_t kTaskWindowClass[] = L"ThreadSyn@Wnd";

MyLudora *g_ludora;
HANDLE g_instance_mutex;   // null when this process is not the game centre

// Threads and thread timers of the library must never outlive its code, whatever the browser
// does with the module afterwards: keep it loaded for the life of the process.
void PinModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&PinModule), &module);
}

void CreateDataSubfolders()
{
    // "Games" is not made here: an existing one becomes the game folder at the next start,
    // so creating it would move the user's chosen download folder.
    std::wstring data_dir = GetDataDir();
    for (const wchar_t *name : {L"png", L"Skin", L"ico"})
        CreateDirectoryW((data_dir + name).c_str(), nullptr);
}

const char *UnlessDefault(const std::string &value)
{
    return value == "def" ? "" : value.c_str();
}

} // namespace

bool GameDataReady()
{
    return !GetDataDir().empty();
}

MyLudora *MyLudora::Instance()
{
    if (!g_ludora) {
        g_ludora = new MyLudora;
        ConnectWorkerNotices();
    }
    return g_ludora;
}

bool MyLudora::StartupCheck()
{
    if (RunTallopFromCommandLine())
        return true;
    SetLastError(ERROR_SUCCESS);
    OwnedHandle mutex(CreateMutexW(nullptr, FALSE, kInstanceMutexName));
    DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED) {
        g_instance_mutex = nullptr;
        return false;
    }
    g_instance_mutex = mutex.Release();   // held until Uninit
    LoadInstallationSettings();   // the staged setup's check needs the expected signer
    EnsureReportStopSignal();
    return ApplyPendingSetup();
}

void MyLudora::Init(IMyLudoraHost *host)
{
    if (host_)
        return;
    host_ = host;
    if (!g_instance_mutex)
        return;

    PinModule();
    EnsureReportStopSignal();
    if (!TaskWindow())
        CreateTaskWindow(kTaskWindowClass);
    OleInitialize(nullptr);
    StartGameCentre();
    // The report thread starts once the browser's thread is through the loading above: its
    // first pass (the machine's identity, two requests with their retries) would only compete
    // with that loading, and nothing waits for its answers.
    StartDetachedThread(ReportUpdateThread, nullptr);
}

namespace {

// The command thread's work ends here: on the window thread, through the dispatcher.
ParamCommandSink CommandThreadSink()
{
    ParamCommandSink sink;
    sink.set_pending_url = [](const std::wstring &url) { MyLudora::Instance()->SetPendingUrl(url); };
    sink.message = [](unsigned code, WPARAM wparam, LPARAM lparam) {
        MyLudora::Instance()->OnTaskMessage(code, wparam, lparam, true);
    };
    return sink;
}

} // namespace

void MyLudora::StartGameCentre()
{
    CGlobalConfig::Instance().InitPaths();
    if (!GameDataReady())
        return;
    CreateDataSubfolders();
    LocalGameList().SetPath(GetDataDir() + L"localgame.xml");
    CAndroidGameInfo::Instance().Load();
    GameInfoList::Instance().Load();
    TencentEmulator::Instance().SetSupplyId(L"700205647");
    TencentEmulator::Instance().SetFromId(L"5566");
    CAndroidTaskMgr::Instance();
    CIconDownloader::Instance();
    StartDetachedThread(CIconDownloader::ThreadProc, nullptr);
    if (ParseCommandParam(CommandThreadSink()))
        PostOpenGameNotice();
}

void MyLudora::Uninit()
{
    if (g_instance_mutex) {
        CloseHandle(g_instance_mutex);
        g_instance_mutex = nullptr;
    }
    if (host_) {
        DestroyTaskWindow();
        // A process that never started the game centre has nothing to stop, and must not
        // create the managers now.
        if (GameDataReady()) {
            CAndroidTaskMgr::Instance().Stop();
            CDownWrapper::Instance().Shutdown();
            CIconDownloader::Instance().RequestStop();
            Sleep(1000);
        }
    }
    host_ = nullptr;
}

bool MyLudora::OpenGame(int game_id)
{
    if (GameDataReady()) {
        CAndroidTaskMgr &tasks = CAndroidTaskMgr::Instance();
        int state = 0;
        bool listed;
        {
            SectionLock hold(tasks.Section());
            int index = tasks.FindIndex(game_id);
            listed = index >= 0;
            if (listed)
                state = tasks.TaskAt(index).state;
        }
        if (!listed)
            PostThreadTask([](int id) { RunAndroidGame(id); }, game_id);
        else if (state == kTaskDownloading)
            PauseDownload(game_id);
        else if (state != kTaskInstalling) {
            StartGameTask(game_id);
            if (state == kTaskInstalled)
                UserGameList::Instance().AddToTop(game_id);
        }
    }
    PostOpenGameNotice();
    return true;
}

void MyLudora::PauseDownload(int game_id)
{
    CAndroidTaskMgr &tasks = CAndroidTaskMgr::Instance();
    SectionLock hold(tasks.Section());
    int index = tasks.FindIndex(game_id);
    AndroidGameRecord record;
    if (index < 0 || !CAndroidGameInfo::Instance().Lookup(game_id, record) ||
        record.package.empty())
        return;
    s_AndroidGAMETASK &task = tasks.TaskAt(index);
    if (task.platform == L"leidian" && !task.link.empty()) {
        task.state = kTaskPaused;
        if (CDownWrapper::Instance().IsReady())
            CDownWrapper::Instance().PostStop(DownloadKind::kGameApk, game_id, false);   // the partial files stay
    } else if (TencentEmulator::Instance().SignalPackageWindow(record.package)) {
        task.state = kTaskPaused;
    }
}

unsigned MyLudora::GetUserGames(IMyGameInfo **games, unsigned capacity)
{
    if (!GameDataReady())
        return 0;
    std::vector<int> ids;
    UserGameList::Instance().GetIds(ids);
    unsigned count = static_cast<unsigned>(ids.size());
    if (capacity > count && count != 0) {
        for (unsigned i = 0; i < count; ++i)
            games[i] = GetGameInfo(ids[i]);
    }
    return count;
}

void MyLudora::AddListener(IMyLudoraListener *listener)
{
    listeners_.push_back(listener);
}

void MyLudora::RemoveListener(IMyLudoraListener *listener)
{
    auto found = std::find(listeners_.begin(), listeners_.end(), listener);
    if (found != listeners_.end())
        listeners_.erase(found);
}

IMyGameInfo *MyLudora::GetGameInfo(int game_id)
{
    return IMyGameInfoImp::Create(game_id);
}

void MyLudora::RemoveGame(int game_id)
{
    if (!GameDataReady())
        return;
    PostThreadTask(
        [](int id) {
            UserGameList::Instance().Remove(id);
            CAndroidTaskMgr::Instance().RemoveTask(id);
        },
        game_id);
}

void MyLudora::RunTallop(int, const wchar_t *text)
{
    // The browser's own folder, also in a process whose paths were never filled.
    std::wstring program = GetModuleDir() + L"\\Tallop.exe";
    ShellRunAs(program, std::wstring(L"/param=") + (text ? text : L""), L"");
}

bool MyLudora::AddLocalApk(const wchar_t *apk_path)
{
    if (!GameDataReady() || !apk_path)
        return false;
    AndroidGameRecord record;
    if (!ImportLocalApk(apk_path, record))
        return false;
    CAndroidGameInfo::Instance().Store(record);
    RunAndroidGame(record.id);
    return true;
}

const char *MyLudora::GetPcId()
{
    if (pc_id_.empty())
        pc_id_ = GetMachineIdHex();
    return pc_id_.c_str();
}

const char *MyLudora::GetUnionId()
{
    if (union_id_.empty())
        union_id_ = ReadUnionId(GetModuleDir());
    return UnlessDefault(union_id_);
}

const char *MyLudora::GetUnionId2()
{
    if (union_id2_.empty())
        union_id2_ = ReadUnionId2(GetModuleDir());
    return UnlessDefault(union_id2_);
}

const char *MyLudora::GetClientVersion()
{
    if (client_version_.empty()) {
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        client_version_ = GetFileVersionString(path);
    }
    return client_version_.c_str();
}

void MyLudora::SetPendingUrl(const std::wstring &url)
{
    pending_url_ = url;
}
