#include <windows.h>

#include "games/downloads/download_records.h"

#include <climits>
#include <cwchar>
#include <map>
#include <set>

#include "foundation/global_config.h"
#include "foundation/section_lock.h"
#include "foundation/strings.h"
#include "foundation/xml_file.h"

namespace {

const wchar_t kNewDownloadXml[] =
    L"<?xml version='1.0' encoding='UTF-8'?>\r\n<download></download>";

// Serialises every load-change-save of "Download.xml" in this process; never freed.
CriticalSection &DownloadXmlSection()
{
    static CriticalSection *section = new CriticalSection;
    return *section;
}

bool g_download_xml_unchecked = true;       // guarded by DownloadXmlSection

// Both called with DownloadXmlSection held.
void EnsureFileLocked()
{
    if (!g_download_xml_unchecked)
        return;
    const std::wstring path = CDownloadXml::GetPath();
    if (path.empty())
        return;
    g_download_xml_unchecked = false;
    XmlDocW doc;
    if (doc.LoadFile(path.c_str()))
        return;
    // A file that fails to load may be held a moment by another program (a scanner): it gets
    // a second chance. A file that does not exist is made at once; waiting would not bring it.
    const bool missing = GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
                         (GetLastError() == ERROR_FILE_NOT_FOUND ||
                          GetLastError() == ERROR_PATH_NOT_FOUND);
    if (!missing)
        Sleep(100);
    doc.LoadOrReset(path.c_str(), kNewDownloadXml);
}

bool LoadDownloadXml(XmlDocW &doc, XmlElementW &root)
{
    const std::wstring path = CDownloadXml::GetPath();
    return doc.LoadFile(path.c_str()) && doc.GetRoot(root);
}

// First child of `root` whose "id" equals `item_id`.
bool FindItem(const XmlElementW &root, int item_id, XmlElementW &item)
{
    XmlChildListW children(root);
    XmlElementW child;
    for (int i = 0; children.ChildElementAt(i, child); ++i) {
        if (child.GetIntAttribute(L"id", 0) == item_id) {
            item = child;
            return true;
        }
    }
    return false;
}

// Built once the data folder is known, then kept; empty before.
std::wstring DownloaderIniPath()
{
    static std::wstring path;
    if (path.empty() && !GetDataDir().empty())
        path = GetDataDir() + L"downloader.ini";
    return path;
}

} // namespace

std::wstring CDownloadXml::GetPath()
{
    const std::wstring data_dir = GetDataDir();
    return data_dir.empty() ? std::wstring() : data_dir + L"Download.xml";
}

void CDownloadXml::ResetForTesting()
{
    SectionLock lock(DownloadXmlSection());
    g_download_xml_unchecked = true;
}

void CDownloadXml::EnsureFile()
{
    SectionLock lock(DownloadXmlSection());
    EnsureFileLocked();
}

int CDownloadXml::AddItem(const std::wstring &url, const std::wstring &file_path, int game_id,
                          bool as_android)
{
    SectionLock lock(DownloadXmlSection());
    EnsureFileLocked();
    XmlDocW doc;
    XmlElementW root;
    if (!LoadDownloadXml(doc, root))
        return 0;

    // The largest id in the file + 1: an item removed from the middle, or items written out
    // of order, never lead to a duplicate id. An id at the top of the range (written by hand,
    // or read clamped from a larger number) has no successor: it is passed over, and when the
    // id after the largest other one is taken, the smallest free id is used.
    std::set<int> used;
    int largest_id = 0;
    XmlChildListW children(root);
    XmlElementW child;
    for (int i = 0; children.ChildElementAt(i, child); ++i) {
        int id = child.GetIntAttribute(L"id", 0);
        used.insert(id);
        if (id > largest_id && id < INT_MAX)
            largest_id = id;
    }
    int new_id = largest_id + 1;
    for (int candidate = 1; used.count(new_id); ++candidate)
        new_id = candidate;

    XmlElementW item;
    item.CreateElement(L"item");
    item.SetIntAttribute(L"id", new_id);
    item.SetAttribute(L"url", url.c_str());
    item.SetAttribute(L"filepath", file_path.c_str());
    if (game_id > 0)
        item.SetIntAttribute(as_android ? L"android_id" : L"gameid", game_id);
    root.element->LinkEndChild(item.element);
    doc.SaveFile();
    return new_id;
}

void CDownloadXml::LoadItems(std::vector<DownloadItem> &items, bool include_android)
{
    SectionLock lock(DownloadXmlSection());
    EnsureFileLocked();
    XmlDocW doc;
    XmlElementW root;
    if (!LoadDownloadXml(doc, root))
        return;

    XmlChildListW children(root);
    XmlElementW child;
    for (int i = 0; children.ChildElementAt(i, child); ++i) {
        DownloadItem item;
        item.id = child.GetIntAttribute(L"id", 0);
        item.url = child.GetAttribute(L"url");
        item.file_path = child.GetAttribute(L"filepath");
        item.progress = child.GetIntAttribute(L"progress", 0);
        item.size = child.GetSizeAttribute();
        item.game_id = child.GetIntAttribute(L"gameid", 0);
        bool android = false;
        if (item.game_id == 0) {
            item.game_id = child.GetIntAttribute(L"android_id", 0);
            android = item.game_id > 0;
        }
        if (android && !include_android)
            continue;
        if (item.id > 0 && !item.url.empty() && !item.file_path.empty())
            items.push_back(item);
    }
}

bool CDownloadXml::GetItem(int key, DownloadItem &item, bool key_is_game_id)
{
    std::vector<DownloadItem> items;
    LoadItems(items, true);
    for (const DownloadItem &candidate : items) {
        if ((key_is_game_id ? candidate.game_id : candidate.id) == key) {
            item = candidate;
            return true;
        }
    }
    return false;
}

void CDownloadXml::SetProgress(int item_id, int progress, uint64_t size)
{
    SectionLock lock(DownloadXmlSection());
    XmlDocW doc;
    XmlElementW root;
    XmlElementW item;
    if (!LoadDownloadXml(doc, root) || !FindItem(root, item_id, item))
        return;
    if (item.GetIntAttribute(L"progress", 0) == progress)
        return;
    item.SetIntAttribute(L"progress", progress);
    item.SetSizeAttribute(size);
    doc.SaveFile();
}

void CDownloadXml::RemoveItem(int item_id)
{
    SectionLock lock(DownloadXmlSection());
    XmlDocW doc;
    XmlElementW root;
    XmlElementW item;
    if (!LoadDownloadXml(doc, root) || !FindItem(root, item_id, item))
        return;
    root.element->RemoveChild(item.element);
    doc.SaveFile();
}

void CDownloadXml::SetProgressMany(const std::vector<ProgressRecord> &records)
{
    if (records.empty())
        return;
    SectionLock lock(DownloadXmlSection());
    XmlDocW doc;
    XmlElementW root;
    if (!LoadDownloadXml(doc, root))
        return;
    // The first item of each id, as SetProgress finds it.
    std::map<int, XmlElementW> items;
    XmlChildListW children(root);
    XmlElementW child;
    for (int i = 0; children.ChildElementAt(i, child); ++i)
        items.emplace(child.GetIntAttribute(L"id", 0), child);
    bool changed = false;
    for (const ProgressRecord &record : records) {
        auto found = items.find(record.item_id);
        if (found == items.end())
            continue;
        XmlElementW &item = found->second;
        if (item.GetIntAttribute(L"progress", 0) == record.progress)
            continue;
        item.SetIntAttribute(L"progress", record.progress);
        item.SetSizeAttribute(record.size);
        changed = true;
    }
    if (changed)
        doc.SaveFile();
}

std::wstring DownloadProgressIni::KeyName(int game_id)
{
    return FormatWide(L"game_id_%d_progress", game_id);
}

int DownloadProgressIni::ReadProgress(int game_id)
{
    const std::wstring path = DownloaderIniPath();
    if (path.empty())
        return -1;
    // Read as text: the profile's integer reader does not promise negative values.
    wchar_t value[32] = L"";
    GetPrivateProfileStringW(L"xunlei", KeyName(game_id).c_str(), L"", value, 32, path.c_str());
    wchar_t *end = nullptr;
    long number = wcstol(value, &end, 10);
    if (end == value)
        return -1;
    return static_cast<int>(number);
}

void DownloadProgressIni::WriteProgress(int game_id, int value)
{
    const std::wstring path = DownloaderIniPath();
    if (path.empty())
        return;
    WritePrivateProfileStringW(L"xunlei", KeyName(game_id).c_str(),
                               FormatWide(L"%d", value).c_str(), path.c_str());
}
