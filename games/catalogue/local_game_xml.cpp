/*
 * Reads single records from the downloaded-games XML file. Nothing is cached, so each look-up
 * loads the whole file again under the object's lock. The path is set from outside and read
 * through Path(), which takes the same lock, so GetPathById and IsReadable copy it before their
 * own locked work.
 */
#include "games/catalogue/local_game_xml.h"

#include "foundation/section_lock.h"
#include "foundation/xml_file.h"

CLocalGameXml::CLocalGameXml() = default;

CLocalGameXml::~CLocalGameXml() = default;

void CLocalGameXml::SetPath(const std::wstring &path)
{
    SectionLock hold(lock_);
    path_ = path;
}

std::wstring CLocalGameXml::Path()
{
    SectionLock hold(lock_);
    return path_;
}

static void ReadRecord(const XmlElementW &element, LocalGameRecord &out)
{
    out.id = element.GetIntAttribute(L"id", 0);
    out.type = element.GetIntAttribute(L"type", 0);
    out.state = element.GetIntAttribute(L"state", 0);
    out.hash = element.GetAttribute(L"hash");
    // An absent progress reads as -1, unlike the struct's 0. Fields this function does not set,
    // such as downloaderpath for other types, keep whatever the caller's record held.
    out.progress = element.GetIntAttribute(L"progress", -1);
    out.name = element.GetAttribute(L"name");
    out.path = element.GetAttribute(L"path");
    out.skippath = element.GetAttribute(L"skippath");
    out.platform = element.GetIntAttribute(L"platform", 0);
    if (out.type == 2 || out.type == 6)
        out.downloaderpath = element.GetAttribute(L"downloaderpath");
}

bool CLocalGameXml::GetRecord(int game_id, LocalGameRecord &out, const std::wstring &path)
{
    SectionLock hold(lock_);
    XmlDocW doc;
    XmlElementW root;
    if (path.empty() || !doc.LoadFile(path.c_str()) || !doc.GetRoot(root))
        return false;
    XmlChildListW children(root);
    XmlElementW child;
    for (int i = 0; children.ChildElementAt(i, child); ++i) {
        if (child.GetIntAttribute(L"id", 0) == game_id) {
            ReadRecord(child, out);
            return true;
        }
    }
    return false;
}

std::wstring CLocalGameXml::GetPathById(int game_id)
{
    LocalGameRecord record;
    if (!GetRecord(game_id, record, Path()) || record.path.empty())
        return std::wstring();
    // The recorded path counts only while it still names an existing file or folder on disk.
    if (GetFileAttributesW(record.path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return std::wstring();
    return record.path;
}

bool CLocalGameXml::IsReadable()
{
    std::wstring path = Path();
    SectionLock hold(lock_);
    XmlDocW doc;
    return !path.empty() && doc.LoadFile(path.c_str());
}

CLocalGameXml &LocalGameList()
{
    static CLocalGameXml *list = new CLocalGameXml;
    return *list;
}
