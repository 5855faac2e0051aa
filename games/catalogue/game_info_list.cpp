/*
 * Reads the data folder's game-info XML into memory once and answers look-ups from that copy. Load
 * creates the file from the empty template when it cannot be loaded, then turns each child of the
 * root into a record and adds its id to a set. FindById scans the records in file order, and HasId
 * asks the set. Nothing here writes the file back.
 */
#include <windows.h>

#include "games/catalogue/game_info_list.h"

#include "foundation/global_config.h"
#include "foundation/section_lock.h"
#include "foundation/xml_file.h"

namespace {

const wchar_t kNewGameInfoXml[] =
    L"<?xml version='1.0' encoding='UTF-8'?>\r\n<gamesinfo></gamesinfo>";

GameInfoRecord ReadRecord(const XmlElementW &element)
{
    GameInfoRecord record;
    record.id = element.GetIntAttribute(L"id", 0);
    record.name = element.GetAttribute(L"name");
    record.type = element.GetIntAttribute(L"type", 0);
    record.image = element.GetAttribute(L"image");
    record.size = element.GetSizeAttribute();
    record.category = element.GetAttribute(L"category");
    // Only types 1 and 5 read an open address, and only types 3 and 4 a platform; for other types
    // those strings stay empty. A missing "type" attribute reads as 0, not as the struct's default
    // of 11.
    if (record.type == 1 || record.type == 5)
        record.ext_open_url = element.GetAttribute(L"ext_open_url");
    if (record.type == 3 || record.type == 4)
        record.platform = element.GetAttribute(L"platform");
    record.updatetime = element.GetAttribute(L"updatetime");
    return record;
}

} // namespace

GameInfoList &GameInfoList::Instance()
{
    static GameInfoList *list = new GameInfoList();
    return *list;
}

GameInfoList::GameInfoList() = default;

GameInfoList::~GameInfoList() = default;

void GameInfoList::Load()
{
    // path_ doubles as the loaded-once flag. While the data folder is unknown it stays empty, so a
    // later call tries again.
    if (!path_.empty() || GetDataDir().empty())
        return;
    path_ = GetDataDir() + L"kwgameinfo.xml";

    XmlDocW doc;
    XmlElementW root;
    // A file that could not be read is left as it is; the list stays empty.
    if (!doc.LoadOrReset(path_.c_str(), kNewGameInfoXml) || !doc.GetRoot(root))
        return;

    SectionLock lock(load_lock_);
    XmlChildListW children(root);
    XmlElementW child;
    for (int i = 0; children.ChildElementAt(i, child); ++i) {
        ids_.insert(child.GetIntAttribute(L"id", 0));
        records_.push_back(ReadRecord(child));
    }
}

bool GameInfoList::FindById(int id, GameInfoRecord &out)
{
    SectionLock lock(lookup_lock_);
    for (const GameInfoRecord &record : records_) {
        if (record.id == id) {
            out = record;
            return true;
        }
    }
    return false;
}

bool GameInfoList::HasId(int id)
{
    SectionLock lock(load_lock_);
    return ids_.count(id) != 0;
}
