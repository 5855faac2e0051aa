// Plain downloads of the download manager through the process-wide engine worker and the
// engine stand-in in the program folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "foundation/strings.h"
#include "games/catalogue/game_catalogue.h"
#include "games/downloads/down_wrapper.h"
#include "games/downloads/download_mgr.h"
#include "games/downloads/download_records.h"
#include "games/my_ludora.h"
#include "tests/games/downloads/downloads_env.h"
#include "tests/games/engine/engine_fixture.h"

using namespace downloads_test;

namespace {

// Paths handed to the completion-sound player during the current test. SetUp empties it and
// RecordSound fills it, so its size counts the completions that played a sound.
std::vector<std::wstring> g_sounds;

// Counts occurrences of piece in text, overlapping ones included, because each search resumes one
// character past the last hit: "aaa" holds "aa" twice.
int CountOf(const std::string &text, const std::string &piece)
{
    int count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

// Sound player that SetUp installs in place of real playback, so tests can check which file would
// have played and how often.
void RecordSound(const std::wstring &path)
{
    g_sounds.push_back(path);
}

// Fixture for managers built over the process-wide engine worker. Each test begins with no
// download records and no engine control rules.
class DownloadMgrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_sounds.clear();
        CDownloadMgr::SetSoundPlayer(RecordSound);
        engine_test::WriteControl(ProgramDir(), "");
        // The records file is deleted and the in-memory store reset together, so that neither
        // records left on disk nor records cached by an earlier test reach this one.
        DeleteFileW((DataDir() + L"Download.xml").c_str());
        CDownloadXml::ResetForTesting();
    }
    // Removes the recorder again; the last test sets no player at all to reach the default one.
    void TearDown() override { CDownloadMgr::SetSoundPlayer(nullptr); }

    // Runs watch passes until `done`, as the one-second timer would, only faster.
    bool Drive(CDownloadMgr &manager, const std::function<bool()> &done, unsigned ms = 30000)
    {
        // Each round runs one watch pass, checks done, then pumps messages for 100 ms so posted
        // engine replies arrive. With the 30-second default that is at most about 300 rounds
        // before false is returned.
        const ULONGLONG deadline = GetTickCount64() + ms;
        while (GetTickCount64() < deadline) {
            manager.OnTimer();
            if (done())
                return true;
            PumpFor(100);
        }
        return false;
    }
    // Returns a copy of the task with this id from a snapshot of the manager's list, or a
    // default-built task when none has it, so checks on an unknown id see default fields.
    DownloadTask Task(CDownloadMgr &manager, unsigned id)
    {
        for (const DownloadTask &task : manager.Tasks()) {
            if (task.id == id)
                return task;
        }
        return DownloadTask();
    }
    // Reads the stored record for id, failing the check when there is none but still returning the
    // default item.
    DownloadItem Item(int id)
    {
        DownloadItem item;
        EXPECT_TRUE(CDownloadXml::GetItem(id, item, false)) << id;
        return item;
    }
};

TEST_F(DownloadMgrTest, ADownloadRunsToItsFileAndCompletesWithTheSound)
{
    const std::string bytes = engine_test::PatternBytes(90000, 11);
    // Served at 45000 bytes a second, the 90000 bytes take about two seconds, so the watch passes
    // can see a fraction strictly between 0 and 1.
    const std::wstring link = RouteFile("/plain/tool.zip", bytes, 45000);
    CDownloadMgr manager(CDownWrapper::Instance());
    const unsigned id = manager.AddTask(link.c_str());
    ASSERT_NE(0u, id);
    // AddTask writes the record at once: before any pass the store already holds the link, a path
    // in the game folder named after the link's last segment, game id 0 and no android_id
    // attribute.
    DownloadItem item = Item(static_cast<int>(id));
    EXPECT_EQ(link, item.url);
    EXPECT_EQ(GameDir() + L"tool.zip", item.file_path);
    EXPECT_EQ(0, item.game_id);
    EXPECT_EQ(std::string::npos, ReadFile(DataDir() + L"Download.xml").find("android_id"));

    // midway keeps the last fraction seen while downloading; the lambda stops the driving once the
    // task is complete.
    float midway = 0.0f;
    ASSERT_TRUE(Drive(manager, [&] {
        DownloadTask task = Task(manager, id);
        if (task.state == DL_DOWNLOADING && task.status.fraction > 0.0f && task.status.fraction < 1.0f)
            midway = task.status.fraction;
        return task.state == DL_COMPLETE;
    }));
    EXPECT_GT(midway, 0.0f) << "progress is followed while the file arrives";
    DownloadTask task = Task(manager, id);
    EXPECT_EQ(L"tool.zip", task.name);
    EXPECT_EQ(90000u, task.status.total_size);
    EXPECT_EQ(bytes, ReadFile(GameDir() + L"tool.zip"));
    // After completion the record shows progress 100 and the real size of 90000 bytes, and exactly
    // one sound was recorded: the wav under MiniTP\Sound of the program folder.
    item = Item(static_cast<int>(id));
    EXPECT_EQ(100, item.progress);
    EXPECT_EQ(90000u, item.size);
    ASSERT_EQ(1u, g_sounds.size());
    EXPECT_EQ(ProgramDir() + L"MiniTP\\Sound\\download-complete.wav", g_sounds[0]);
    // Later passes leave a complete download alone.
    manager.OnTimer();
    EXPECT_EQ(1u, g_sounds.size());

    // The same link again goes under the next free name.
    const unsigned again = manager.AddTask(link.c_str());
    ASSERT_TRUE(Drive(manager, [&] { return Task(manager, again).state == DL_COMPLETE; }));
    EXPECT_EQ(GameDir() + L"tool(1).zip", Task(manager, again).target);
    EXPECT_EQ(bytes, ReadFile(GameDir() + L"tool(1).zip"));
    // Both copies are removed so later tests find no name taken in the shared game folder.
    DeleteFileW((GameDir() + L"tool.zip").c_str());
    DeleteFileW((GameDir() + L"tool(1).zip").c_str());
}

TEST_F(DownloadMgrTest, Message1235DownloadsTheLinkOfItsRecordUnderAFreeName)
{
    // An existing site.apk occupies the link's name, so the download must land in site(1).apk and
    // leave this file's contents as they were.
    WriteFile(GameDir() + L"site.apk", "an older file of that name");
    const std::string bytes = engine_test::PatternBytes(20000, 14);
    // Only id and apk_url are filled; the message carries a pointer to the record in its WPARAM.
    AndroidGameRecord *record = new AndroidGameRecord;
    record->id = 10000077;
    record->apk_url = RouteFile("/plain/site.apk", bytes);
    MyLudora::Instance()->OnTaskMessage(kMsgDownloadApk, reinterpret_cast<WPARAM>(record), 0, false);
    // The process-wide manager follows it on its own one-second timer.
    ASSERT_TRUE(PumpUntil([] { return !g_sounds.empty(); }));
    EXPECT_EQ(bytes, ReadFile(GameDir() + L"site(1).apk"));
    EXPECT_EQ("an older file of that name", ReadFile(GameDir() + L"site.apk"));
    EXPECT_EQ(ProgramDir() + L"MiniTP\\Sound\\download-complete.wav", g_sounds[0]);
    // The checks expect the process-wide manager to hold only this download, complete, with its
    // record at 100 and the served 20000 bytes.
    std::vector<DownloadTask> tasks = CDownloadMgr::Instance().Tasks();
    ASSERT_EQ(1u, tasks.size());
    EXPECT_EQ(DL_COMPLETE, tasks[0].state);
    DownloadItem item = Item(static_cast<int>(tasks[0].id));
    EXPECT_EQ(100, item.progress);
    EXPECT_EQ(20000u, item.size);
    DeleteFileW((GameDir() + L"site.apk").c_str());
    DeleteFileW((GameDir() + L"site(1).apk").c_str());
}

TEST_F(DownloadMgrTest, ALinkThatNamesNoFileAddsNothing)
{
    CDownloadMgr manager(CDownWrapper::Instance());
    // None of these links yields a file name: empty, no slash, a trailing slash with nothing after
    // it, and a last segment that percent-decodes to "..". AddTask returns 0 for each and for
    // null, and neither the task list nor the store gains an entry.
    for (const wchar_t *link : {L"", L"no-slash-at-all", L"http://h/", L"http://h/%2E%2E"})
        EXPECT_EQ(0u, manager.AddTask(link)) << WideToUtf8(link);
    EXPECT_EQ(0u, manager.AddTask(nullptr));
    EXPECT_TRUE(manager.Tasks().empty());
    std::vector<DownloadItem> items;
    CDownloadXml::LoadItems(items, true);
    EXPECT_TRUE(items.empty());
}

TEST_F(DownloadMgrTest, DownloadsComeBackAfterARestartAsTheyWereLeft)
{
    // done.bin exists whole and half.bin only as its .td partial. gone.bin has neither, item 4
    // carries an android_id and item 5 an empty path. Sizes are hexadecimal: 0x1000 is 4096 bytes.
    WriteFile(GameDir() + L"done.bin", "complete");
    WriteFile(GameDir() + L"half.bin.td", "partial");
    WriteFile(DataDir() + L"Download.xml",
              "<?xml version='1.0' encoding='UTF-8'?>\r\n<download>"
              "<item id='1' url='http://h/done.bin' filepath='" + WideToUtf8(GameDir()) + "done.bin' progress='40' size='0x0000000000000008'/>"
              "<item id='2' url='http://h/half.bin' filepath='" + WideToUtf8(GameDir()) + "half.bin' progress='99' size='0x0000000000001000'/>"
              "<item id='3' url='http://h/gone.bin' filepath='" + WideToUtf8(GameDir()) + "gone.bin' progress='50'/>"
              "<item id='4' url='http://h/game.apk' filepath='" + WideToUtf8(GameDir()) + "game.apk' android_id='77'/>"
              "<item id='5' url='http://h/nothing.bin' filepath=''/>"
              "</download>");
    CDownloadMgr manager(CDownWrapper::Instance());
    manager.LoadTasks();
    // Items 4 and 5 become no tasks; the other three are listed newest record first.
    std::vector<DownloadTask> tasks = manager.Tasks();
    ASSERT_EQ(3u, tasks.size());
    EXPECT_EQ(3u, tasks[0].id);   // last item first
    EXPECT_EQ(2u, tasks[1].id);
    EXPECT_EQ(1u, tasks[2].id);
    // With neither file nor partial, item 3 is paused at 0 despite its stored 50. Item 2 is paused
    // at 99 percent of its stored 4096 bytes, and item 1 is complete because its file exists.
    EXPECT_EQ(DL_PAUSED, tasks[0].state);
    EXPECT_EQ(0.0f, tasks[0].status.fraction);
    EXPECT_EQ(DL_PAUSED, tasks[1].state);
    EXPECT_FLOAT_EQ(0.99f, tasks[1].status.fraction);
    EXPECT_EQ(0x1000u, tasks[1].status.total_size);
    EXPECT_EQ(L"half.bin", tasks[1].name);
    EXPECT_EQ(DL_COMPLETE, tasks[2].state);
    EXPECT_EQ(1.0f, tasks[2].status.fraction);

    // Nothing is handed to the engine again; the store keeps what each had.
    manager.OnTimer();
    // The save writes back the loaded states: item 3 drops from 50 to 0, item 1 rises from 40 to
    // 100, and item 2 keeps 99. Item 4's game id survives though it has no task, and no sound
    // plays because item 1 was complete on load.
    manager.SaveProgress();
    EXPECT_EQ(0, Item(3).progress);
    EXPECT_EQ(99, Item(2).progress);
    EXPECT_EQ(100, Item(1).progress);
    EXPECT_EQ(77, Item(4).game_id);
    EXPECT_TRUE(g_sounds.empty());
    DeleteFileW((GameDir() + L"done.bin").c_str());
    DeleteFileW((GameDir() + L"half.bin.td").c_str());
}

TEST_F(DownloadMgrTest, AnItemWhoseFileLiesOutsideTheGameFolderIsNeverFetchedNorWritten)
{
    const std::wstring game_dir = GameDir();
    const std::wstring planted[] = {
        DataDir() + L"planted.bin",                                   // another folder
        game_dir + L"..\\planted.bin",                                // ".."
        L"Q:\\Games\\planted.bin",                                    // another drive
        L"\\\\velmora-host.invalid\\share\\planted.bin",              // a UNC path
        game_dir + L"nul",                                            // a device
        L"\\\\.\\con",                                                // a device path
        game_dir + L"planted.bin:evil",                               // a stream
    };
    // Each item points at a served file and claims 37 percent of 256 bytes, so any rewrite of a
    // record would show in the byte comparison at the end.
    std::string items;
    int id = 0;
    for (const std::wstring &path : planted)
        items += "<item id='" + std::to_string(++id) + "' url='" + Server().BaseUrl() + "/plain/planted.bin' filepath='" +
                 WideToUtf8(path) + "' progress='37' size='0x0000000000000100'/>";
    WriteFile(DataDir() + L"Download.xml", "<?xml version='1.0' encoding='UTF-8'?>\r\n<download>" + items + "</download>");
    // The route exists, so the URLs in the records lead to a real file and only the path check can
    // keep it from being fetched.
    RouteFile("/plain/planted.bin", engine_test::PatternBytes(3000, 15));
    const std::string records = ReadFile(DataDir() + L"Download.xml");
    // Cleared so the XL_CreateTask count covers this test's calls only.
    engine_test::ClearEngineLog(ProgramDir());

    CDownloadMgr manager(CDownWrapper::Instance());
    manager.LoadTasks();
    ASSERT_EQ(static_cast<size_t>(id), manager.Tasks().size());
    // Each task loads as failed. StartTask still returns true, but the task stays failed rather
    // than being resumed.
    for (int i = 1; i <= id; ++i) {
        SCOPED_TRACE(WideToUtf8(planted[i - 1]));
        EXPECT_EQ(DL_FAILED, Task(manager, i).state);
        EXPECT_TRUE(manager.StartTask(i)) << "resumed";
        EXPECT_EQ(DL_FAILED, Task(manager, i).state);
    }
    // After a pass, a save and 1.5 seconds of pumping, the engine log must hold no XL_CreateTask,
    // and the records file must match its bytes from before loading.
    manager.OnTimer();
    manager.SaveProgress();
    PumpFor(1500);
    EXPECT_EQ(0, CountOf(engine_test::EngineLog(ProgramDir()), "XL_CreateTask"))
        << engine_test::EngineLog(ProgramDir());
    EXPECT_EQ(records, ReadFile(DataDir() + L"Download.xml")) << "every item stays as it was";
}

TEST_F(DownloadMgrTest, ADownloadTheEngineGivesUpOnFailsAndKeepsWhatItHad)
{
    // Item 1 has only a partial file, so it loads paused; it must be left alone while the two new
    // downloads fail.
    WriteFile(GameDir() + L"other.bin.td", "partial");
    WriteFile(DataDir() + L"Download.xml",
              "<?xml version='1.0' encoding='UTF-8'?>\r\n<download>"
              "<item id='1' url='http://h/other.bin' filepath='" + WideToUtf8(GameDir()) + "other.bin' progress='30'/>"
              "</download>");
    // These rules make the engine fail the first download with error code 112 and make the second
    // vanish.
    engine_test::WriteControl(ProgramDir(), "fail /plain/full 112\nvanish /plain/vanish\n");
    const std::wstring full = RouteFile("/plain/full.bin", engine_test::PatternBytes(5000, 12));
    const std::wstring vanish = RouteFile("/plain/vanish.bin", engine_test::PatternBytes(200000, 13), 40000);
    CDownloadMgr manager(CDownWrapper::Instance());
    manager.LoadTasks();
    const unsigned failing = manager.AddTask(full.c_str());
    const unsigned vanishing = manager.AddTask(vanish.c_str());
    ASSERT_TRUE(Drive(manager, [&] {
        return Task(manager, failing).state == DL_FAILED && Task(manager, vanishing).state == DL_FAILED;
    }));
    // The failing task reports the code from its rule and the vanished one reports 67. After a
    // save the failed record stands at 0, while item 1 keeps 30.
    EXPECT_EQ(112, Task(manager, failing).status.error_code);
    EXPECT_EQ(67, Task(manager, vanishing).status.error_code);
    manager.SaveProgress();
    EXPECT_EQ(0, Item(static_cast<int>(failing)).progress);
    EXPECT_EQ(30, Item(1).progress) << "the other download's record is untouched";
    EXPECT_TRUE(g_sounds.empty());
    // The rules are cleared so they reach no later test sharing the program folder.
    engine_test::WriteControl(ProgramDir(), "");
    DeleteFileW((GameDir() + L"other.bin.td").c_str());
}

TEST_F(DownloadMgrTest, AManagerThatEndsTakesItsPendingSaveWithIt)
{
    WriteFile(GameDir() + L"kept.bin", "complete");
    WriteFile(DataDir() + L"Download.xml",
              "<?xml version='1.0' encoding='UTF-8'?>\r\n<download>"
              "<item id='1' url='http://h/kept.bin' filepath='" + WideToUtf8(GameDir()) + "kept.bin' progress='40'/>"
              "</download>");
    const std::wstring link = RouteFile("/plain/pending.bin", "pending");
    // The second manager takes the first one's place in memory, as a later frame on the stack
    // would: a save the first one left behind would run on the second one.
    alignas(CDownloadMgr) unsigned char place[sizeof(CDownloadMgr)];
    CDownloadMgr *first = new (place) CDownloadMgr(CDownWrapper::Instance());
    // With a 50 ms save delay, the add leaves a save due almost at once, and the first manager's
    // destruction must drop it.
    first->SetSaveDelay(50);
    const unsigned pending = first->AddTask(link.c_str());
    ASSERT_NE(0u, pending);
    first->~CDownloadMgr();
    CDownloadMgr *second = new (place) CDownloadMgr(CDownWrapper::Instance());
    second->LoadTasks();
    // The second manager loads the record of kept.bin, which exists, so the task is complete in
    // memory while the store still says 40 until someone saves.
    ASSERT_EQ(DL_COMPLETE, Task(*second, 1).state);
    PumpFor(500);
    EXPECT_EQ(40, Item(1).progress) << "nobody asked the second manager to save";
    second->SaveProgress();
    EXPECT_EQ(100, Item(1).progress);
    second->~CDownloadMgr();
    // The first manager posted its download to the process-wide worker, so it is stopped there,
    // and the final true removes its partial files.
    CDownWrapper::Instance().PostStop(DownloadKind::kPlainFile, static_cast<int>(pending), true);
    DeleteFileW((GameDir() + L"kept.bin").c_str());
}

TEST_F(DownloadMgrTest, TheCompletionSoundPlaysFromTheFixture)
{
    // With no player set, completion goes to the manager's default one; the test checks only that
    // the sound file it would play exists.
    CDownloadMgr::SetSoundPlayer(nullptr);
    const std::wstring link = RouteFile("/plain/small.txt", "small");
    CDownloadMgr manager(CDownWrapper::Instance());
    const unsigned id = manager.AddTask(link.c_str());
    ASSERT_TRUE(Drive(manager, [&] { return Task(manager, id).state == DL_COMPLETE; }));
    EXPECT_TRUE(Exists(CDownWrapper::Instance().SoundPath()));
    PumpFor(300);
    DeleteFileW((GameDir() + L"small.txt").c_str());
}

} // namespace
