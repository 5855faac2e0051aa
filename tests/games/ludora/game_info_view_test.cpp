// The per-game view: catalogue first, then the task, with its status texts.
#include <windows.h>

#include <gtest/gtest.h>

#include "foundation/md5.h"
#include "games/game_info_view.h"
#include "games/my_ludora.h"
#include "games/tasks/android_task.h"
#include "tests/games/ludora/games_env.h"

using namespace games_test;

namespace {

// Adds or updates the task in the task manager's singleton, so views created afterwards see it.
void ListTask(int game_id, int state, const wchar_t *name, float progress = 0.0f)
{
    s_AndroidGAMETASK task;
    task.game_id = game_id;
    task.state = state;
    task.name = name;
    task.progress = progress;
    CAndroidTaskMgr::Instance().AddOrUpdateTask(task);
}

// Gets a fresh info object from MyLudora and releases it when the View leaves scope.
struct View {
    explicit View(int id) : info(MyLudora::Instance()->GetGameInfo(id)) {}
    ~View() { info->Release(); }
    std::wstring text() { return info->GetText(); }
    std::wstring icon() { return info->GetIconPath(); }
    IMyGameInfo *info;
};

TEST(GameInfoView, StatusTextsByState)
{
    struct Case {
        int state;
        const wchar_t *text;
    } cases[] = {
        {0, L"信息错误"}, {1, L"获取中"}, {2, L"获取中"}, {3, L"下载中"}, {4, L"下载中"},
        {5, L"暂停下载"}, {6, L"准备安装"}, {7, L"准备安装"}, {8, L"安装中"}, {9, L"安装中"},
        {10, L"安装失败"}, {11, L"安装失败"}, {12, L"安装失败"}, {13, L"安装失败"},
        {14, L"准备获取"}, {-1, L"准备获取"},
    };
    // Each state is checked twice: once through the static StatusText, and once through a view of
    // a task listed under game id 5000 plus the state, which gives ids 4999 to 5014.
    for (const Case &c : cases) {
        EXPECT_EQ(std::wstring(c.text), IMyGameInfoImp::StatusText(c.state)) << c.state;
        ListTask(5000 + c.state, c.state, L"");
        EXPECT_EQ(std::wstring(c.text), View(5000 + c.state).text()) << c.state;
    }
}

TEST(GameInfoView, CatalogueGameShowsItsNameAndIconEvenWhileItsTaskDownloads)
{
    // The task is listed as downloading at 0.5, yet the assertions expect the catalogue's name, an
    // icon named by the MD5 of the image URL, and state 9.
    ListTask(kCatalogueGame, 4, L"task name", 0.5f);
    View view(kCatalogueGame);
    EXPECT_EQ(L"Alpha", view.text());
    EXPECT_EQ(DataDir() + L"png\\" + Md5HexW(L"http://127.0.0.1:9/alpha.png") + L".png", view.icon());
    EXPECT_EQ(kCatalogueGame, view.info->GetId());
    EXPECT_EQ(9, static_cast<IMyGameInfoImp *>(view.info)->state());
}

TEST(GameInfoView, EmptyImageGivesTheDigestOfNothing)
{
    EXPECT_EQ(DataDir() + L"png\\d41d8cd98f00b204e9800998ecf8427e.png", View(kCatalogueNoImage).icon());
}

TEST(GameInfoView, TaskNameWinsOverTheStatusAndUnknownGamesWait)
{
    // The game has no catalogue entry, so its text comes from the task name, its icon is empty,
    // and the progress comes from the task.
    ListTask(5101, 11, L"Named game", 0.25f);
    View named(5101);
    EXPECT_EQ(L"Named game", named.text());
    EXPECT_EQ(L"", named.icon());
    EXPECT_FLOAT_EQ(0.25f, static_cast<IMyGameInfoImp *>(named.info)->progress());

    // No task and no catalogue entry exist for 5999.
    View unknown(5999);
    EXPECT_EQ(L"获取中", unknown.text());
    EXPECT_EQ(L"", unknown.icon());
}

TEST(GameInfoView, ViewsAreIndependentAndFollowOnlyOnRefresh)
{
    ListTask(5200, 4, L"");
    IMyGameInfo *first = MyLudora::Instance()->GetGameInfo(5200);
    IMyGameInfo *second = MyLudora::Instance()->GetGameInfo(5200);
    // Each GetGameInfo call returns a separate object. A state change in the manager reaches an
    // object only when Refresh is called on it.
    ASSERT_NE(first, second);
    CAndroidTaskMgr::Instance().SetState(5200, 5);
    EXPECT_EQ(std::wstring(L"下载中"), first->GetText());
    first->Release();
    second->Refresh();
    EXPECT_EQ(std::wstring(L"暂停下载"), second->GetText());
    second->Release();
}

} // namespace
