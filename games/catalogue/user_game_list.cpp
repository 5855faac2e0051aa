/*
 * Keeps the user's ranked game list in an XML file, loading, changing and saving the whole file
 * for each operation. ListFile finds the per-user list element under the root, and Rerank rewrites
 * rank attributes through a callback. FindEntry and DeleteEntry locate and remove an app entry,
 * keeping ranks 1..n without gaps. Open fixes the path once, creates the file when needed and runs
 * Load, which prunes local games whose files are gone. AddToTop and Remove report a change to the
 * sink only after the lock is released.
 */
#include "games/catalogue/user_game_list.h"

#include <algorithm>
#include <atomic>

#include "foundation/global_config.h"
#include "foundation/section_lock.h"
#include "foundation/xml_file.h"
#include "games/catalogue/game_info_list.h"
#include "games/catalogue/local_game_xml.h"

namespace {

const wchar_t kNewFile[] =
    L"<?xml version='1.0' encoding='UTF-8'?>\r\n<user_games  userid=\"default_user\"></user_games>";
const wchar_t kDefaultUser[] = L"default_user";
const int kPrunedRanks = 30;

// Atomic, so SetChangeSink and TellChange can run on different threads.
std::atomic<UserGameList::ChangeSink> g_change_sink{nullptr};

void TellChange(int game_id, bool removed)
{
    if (UserGameList::ChangeSink sink = g_change_sink.load())
        sink(game_id, removed);
}

// The loaded file with its list element (null when the file has none yet).
struct ListFile {
    XmlDocW doc;
    XmlElementW root;
    XmlElementW list;

    bool Load(const std::wstring &path)
    {
        if (!doc.LoadFile(path.c_str()) || !doc.GetRoot(root))
            return false;
        // The list element is named after the root's userid attribute. When no such child exists,
        // list stays null and each caller decides whether to create it.
        root.FindChildElement(ListName().c_str(), list);
        return true;
    }
    std::wstring ListName() const
    {
        std::wstring name = root.GetAttribute(L"userid");
        return name.empty() ? kDefaultUser : name;
    }
    bool CreateList()
    {
        XmlElementW created;
        if (!created.CreateElement(ListName().c_str()))
            return false;
        root.element->LinkEndChild(created.element);
        list = created;
        return true;
    }
};

// Calls `change(entry, rank)` for every child of the list; it returns the new rank.
template <class Change>
void Rerank(XmlElementW &list, Change change)
{
    XmlChildListW entries(list);
    XmlElementW entry;
    for (int i = 0; entries.ChildElementAt(i, entry); ++i) {
        int rank = entry.GetIntAttribute(L"rank", 0);
        int changed = change(rank);
        if (changed != rank)
            entry.SetIntAttribute(L"rank", changed);
    }
}

bool FindEntry(XmlElementW &list, int game_id, XmlElementW &found)
{
    XmlChildListW entries(list);
    XmlElementW entry;
    for (int i = 0; entries.ChildElementAt(i, entry); ++i) {
        if (entry.GetIntAttribute(L"id", 0) == game_id) {
            found = entry;
            return true;
        }
    }
    return false;
}

// Deletes `entry` and closes the gap it leaves in the ranks.
void DeleteEntry(XmlElementW &list, XmlElementW &entry)
{
    int removed_rank = entry.GetIntAttribute(L"rank", 0);
    list.element->RemoveChild(entry.element);
    // Example: with ranks 1 to 4, removing rank 2 turns 3 into 2 and 4 into 3; ranks above the
    // removed one are untouched.
    Rerank(list, [removed_rank](int rank) { return rank > removed_rank ? rank - 1 : rank; });
}

} // namespace

UserGameList &UserGameList::Instance()
{
    static UserGameList *list = new UserGameList;
    list->Open();   // once the data folder is known; a no-op afterwards
    return *list;
}

UserGameList::UserGameList() = default;

UserGameList::UserGameList(const std::wstring &file_path) : file_path_(file_path)
{
}

UserGameList::~UserGameList() = default;

void UserGameList::Open()
{
    SectionLock hold(lock_);
    // Once path_ is set Open does nothing, so the file is created and pruned at most once per
    // object.
    if (!path_.empty())
        return;
    std::wstring path = file_path_;
    if (path.empty()) {
        std::wstring data_dir = GetDataDir();
        if (data_dir.empty())
            return;   // no data folder yet: no file is touched
        path = data_dir + L"usergame.xml";
    }
    path_ = path;
    XmlDocW doc;
    doc.LoadOrReset(path_.c_str(), kNewFile);   // an unreadable file is left as it is
    Load();
}

bool UserGameList::Opened()
{
    Open();
    return !path_.empty();
}

void UserGameList::AddToTop(int game_id)
{
    bool added = false;
    {
        SectionLock hold(lock_);
        ListFile file;
        if (!Opened() || !file.Load(path_))
            return;
        // A file without the user's list element gets one appended before the first entry is
        // added.
        if (!file.list.element && !file.CreateList())
            return;
        XmlElementW entry;
        if (FindEntry(file.list, game_id, entry)) {
            int top = entry.GetIntAttribute(L"rank", 0);
            // The game is already first: nothing changes and the file is not saved.
            if (top == 1)
                return;
            Rerank(file.list, [top](int rank) {
                // Entries ranked above the game move down one and the game takes rank 1; lower
                // ones keep theirs. Example: ranks 1, 2, 3 with the game at 3 become 2, 3, 1.
                return rank < top ? rank + 1 : rank == top ? 1 : rank;
            });
        } else {
            // A new game pushes every existing rank down by one. Its element is appended last, so
            // child order does not follow rank order.
            Rerank(file.list, [](int rank) { return rank + 1; });
            XmlElementW created;
            if (!created.CreateElement(L"app"))
                return;
            created.SetIntAttribute(L"id", game_id);
            created.SetIntAttribute(L"rank", 1);
            file.list.element->LinkEndChild(created.element);
            added = true;
        }
        file.doc.SaveFile();
    }
    // The sink is called outside the lock and after the save, so a sink that reads the list sees
    // the new state.
    if (added) {
        TellChange(game_id, false);
    }
}

void UserGameList::Remove(int game_id)
{
    bool removed = false;
    {
        SectionLock hold(lock_);
        ListFile file;
        if (!Opened() || !file.Load(path_) || !file.list.element)
            return;
        XmlElementW entry;
        if (FindEntry(file.list, game_id, entry)) {
            DeleteEntry(file.list, entry);
            removed = true;
        }
        file.doc.SaveFile();
    }
    if (removed) {
        TellChange(game_id, true);
    }
}

void UserGameList::SetChangeSink(ChangeSink sink)
{
    g_change_sink.store(sink);
}

int UserGameList::Count()
{
    SectionLock hold(lock_);
    ListFile file;
    if (!Opened() || !file.Load(path_) || !file.list.element)
        return 0;
    return XmlChildListW(file.list).ChildElementCount();
}

int UserGameList::ReadIdsLocked(int *ids, int capacity)
{
    if (capacity < 1 || !ids)
        return 0;
    ListFile file;
    if (!file.Load(path_) || !file.list.element)
        return 0;
    std::fill(ids, ids + capacity, 0);
    XmlChildListW entries(file.list);
    int count = entries.ChildElementCount();
    int placed = 0;
    XmlElementW entry;
    for (int i = 0; placed < count && entries.ChildElementAt(i, entry); ++i) {
        int rank = entry.GetIntAttribute(L"rank", 0);
        // Each entry goes to slot rank-1. Ranks outside 1..min(capacity, count) are skipped, and a
        // duplicate rank overwrites its slot yet still counts as placed. Example: entries with ids
        // 7, 9, 4 ranked 2, 1, 3 fill the slots as 9, 7, 4 and return 3.
        if (rank >= 1 && rank <= capacity && rank <= count) {
            ids[rank - 1] = entry.GetIntAttribute(L"id", 0);
            ++placed;
        }
    }
    return placed;
}

void UserGameList::GetIds(std::vector<int> &ids)
{
    SectionLock hold(lock_);
    int count = Count();
    if (count <= 0)
        return;
    // Sized by Count so that every valid rank has a slot. Slots left at 0, from gaps or skipped
    // ranks, are not appended.
    std::vector<int> ranked(count, 0);
    ReadIdsLocked(ranked.data(), count);
    for (int id : ranked) {
        if (id > 0)
            ids.push_back(id);
    }
}

int UserGameList::RemoveIds(std::vector<int> &game_ids)
{
    SectionLock hold(lock_);
    ListFile file;
    if (!Opened() || !file.Load(path_) || !file.list.element)
        return 0;
    XmlChildListW entries(file.list);
    int count = entries.ChildElementCount();
    int removed = 0;
    XmlElementW entry;
    for (int position = 0; position < count && !game_ids.empty();) {
        if (!entries.ChildElementAt(position, entry))
            break;
        // Each match consumes one occurrence from game_ids, so the caller's vector ends holding
        // only ids that were not found. A duplicated id removes one entry per occurrence.
        auto wanted = std::find(game_ids.begin(), game_ids.end(), entry.GetIntAttribute(L"id", 0));
        if (wanted == game_ids.end()) {
            ++position;
            continue;
        }
        game_ids.erase(wanted);
        // position is not advanced after a removal, since the following child now sits at the same
        // index.
        DeleteEntry(file.list, entry);
        entries = XmlChildListW(file.list);   // the remembered position went with the entry
        --count;
        ++removed;
    }
    file.doc.SaveFile();
    return removed;
}

void UserGameList::Load()
{
    SectionLock hold(lock_);
    if (path_.empty())
        return;
    // Only the first kPrunedRanks ranks are checked for pruning; games ranked lower are kept
    // whatever the state of their files.
    int ids[kPrunedRanks];
    int placed = ReadIdsLocked(ids, kPrunedRanks);
    // A game's files count as gone only when the downloaded-games list can be read and does
    // not give an existing path for it; without that list nothing is known about them.
    bool local_list_readable = LocalGameList().IsReadable();
    std::vector<int> gone;
    for (int i = 0; i < placed; ++i) {
        if (ids[i] == 0)
            continue;
        GameInfoRecord record;
        if (!GameInfoList::Instance().FindById(ids[i], record))
            continue;
        // Only games whose game-info record has type 2 or 6 are candidates; ids missing from that
        // list are kept.
        if ((record.type == 2 || record.type == 6) && local_list_readable &&
            LocalGameList().GetPathById(ids[i]).empty())
            gone.push_back(ids[i]);
    }
    if (!gone.empty())
        RemoveIds(gone);
}
