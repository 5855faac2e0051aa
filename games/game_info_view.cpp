/*
 * Builds the per-game view for the browser. Create allocates the view and fills it through
 * Refresh, which resets the fields and then takes the name and icon from the catalogue or, failing
 * that, the text, progress and state from a copy of the game's Android task.
 */
#include "games/game_info_view.h"

#include <new>

#include "games/catalogue/game_catalogue.h"
#include "games/downloads/icon_downloader.h"
#include "games/my_ludora.h"
#include "games/tasks/android_task.h"

IMyGameInfoImp *IMyGameInfoImp::Create(int game_id)
{
    // nothrow allocation returns null on failure, so callers must check before use.
    IMyGameInfoImp *view = new (std::nothrow) IMyGameInfoImp(game_id);
    if (view)
        view->Refresh();
    return view;
}

const wchar_t *IMyGameInfoImp::StatusText(int state)
{
    // Any state outside 0..13, for example -1 or 14, falls through to the default text.
    switch (state) {
    case 0:
        return L"信息错误";
    case 1:
    case 2:
        return L"获取中";
    case 3:
    case 4:
        return L"下载中";
    case 5:
        return L"暂停下载";
    case 6:
    case 7:
        return L"准备安装";
    case 8:
    case 9:
        return L"安装中";
    case 10:
    case 11:
    case 12:
    case 13:
        return L"安装失败";
    default:
        return L"准备获取";
    }
}

void IMyGameInfoImp::Refresh()
{
    // Resetting first means a view whose game data is not ready keeps state 1 and zero progress,
    // and a second Refresh leaves nothing from the first.
    text_ = L"获取中";
    icon_path_.clear();
    progress_ = 0.0f;
    state_ = 1;
    if (!GameDataReady())
        return;

    AndroidGameRecord record;
    // A catalogue hit wins over any task: the state is fixed at 9, which StatusText shows with the
    // same text as 8.
    if (CAndroidGameInfo::Instance().Lookup(game_id_, record)) {
        state_ = 9;
        text_ = record.name;
        icon_path_ = IconFilePath(record.image);
        return;
    }
    s_AndroidGAMETASK task;
    if (CAndroidTaskMgr::Instance().CopyTask(game_id_, task)) {
        // A task name is preferred over the status text; a nameless task in state 5 shows
        // StatusText(5).
        text_ = task.name.empty() ? StatusText(task.state) : task.name;
        progress_ = task.progress;
        state_ = task.state;
    }
}
