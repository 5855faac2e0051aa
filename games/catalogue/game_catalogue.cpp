/*
 * Keeps the game catalogue in memory and in a file. Load reads AndroidGameInfo.xml once into
 * records_ and an index sorted by id; each later Store rewrites the file and marks the id in
 * ids_stored_. Lookup answers from the loaded records unless the id was stored during this run, in
 * which case it reads the file again. FetchDetail and FetchByPackage ask a service over HTTP,
 * parse its {"data": ...} answer with ParseGameDetail, hand the record to the fetch observer and
 * then store it. Worker threads reach FetchDetail through the two thread-callback slots, and where
 * both locks are held, file_lock_ is taken before index_lock_.
 */
#include <windows.h>

#include "games/catalogue/game_catalogue.h"

#include <atomic>
#include <algorithm>

#include "foundation/global_config.h"
#include "foundation/http.h"
#include "foundation/json_helpers.h"
#include "foundation/section_lock.h"
#include "foundation/strings.h"
#include "games/downloads/icon_downloader.h"

namespace {

const wchar_t kNewCatalogueXml[] =
    L"<?xml version='1.0' encoding='UTF-8'?>\r\n<gamesinfo></gamesinfo>";
// Length, in wide characters, of the scratch buffers handed to JsonValueToWide for the longer text
// fields.
const size_t kScratchLength = 2048;

// Atomic because SetFetchObserver may run on one thread while StoreFetched reads it on a fetching
// thread; null means no observer.
std::atomic<CAndroidGameInfo::FetchObserver> g_fetch_observer{nullptr};

void WriteAppAttributes(XmlElementW &app, const AndroidGameRecord &record)
{
    app.SetIntAttribute(L"id", record.id);
    app.SetAttribute(L"name", record.name.c_str());
    app.SetAttribute(L"image", record.image.c_str());
    app.SetAttribute(L"package", record.package.c_str());
    app.SetAttribute(L"detail_page", record.detail_page.c_str());
    app.SetAttribute(L"platform", record.platform.c_str());
    app.SetAttribute(L"apk_url", record.apk_url.c_str());
    if (!record.apk_path.empty())
        app.SetAttribute(L"apk_path", record.apk_path.c_str());
}

// With `package_only` the new element carries nothing but "package", not even an "id", so
// GetIntAttribute reads its id as the default 0 and no later look-up by a real id finds it.
void AppendApp(XmlElementW &root, const AndroidGameRecord &record, bool package_only)
{
    XmlElementW app;
    app.CreateElement(L"app");
    if (package_only)
        app.SetAttribute(L"package", record.package.c_str());
    else
        WriteAppAttributes(app, record);
    root.element->LinkEndChild(app.element);
}

// Calls `change` on every child element of `root` whose "id" equals `id`; returns how many.
template <class Change>
int ForEachAppWithId(XmlElementW &root, int id, Change change)
{
    int matched = 0;
    XmlChildListW children(root);
    XmlElementW child;
    // ChildElementAt returns false past the last child, which ends the walk.
    for (int i = 0; children.ChildElementAt(i, child); ++i) {
        if (child.GetIntAttribute(L"id", 0) == id) {
            change(child);
            ++matched;
        }
    }
    return matched;
}

} // namespace

void CThreadCallBack::OnThreadCall(void *) {}
void CThreadCallBack::OnThreadDispatch(void *) {}

CAndroidGameInfo &CAndroidGameInfo::Instance()
{
    // Created on first use and never deleted, so the one catalogue lives until the process ends.
    static CAndroidGameInfo *catalogue = new CAndroidGameInfo();
    return *catalogue;
}

CAndroidGameInfo::CAndroidGameInfo() = default;

CAndroidGameInfo::~CAndroidGameInfo() = default;

void CAndroidGameInfo::Load()
{
    // A set path_ means Load already ran. With no data folder path_ stays empty, so a later call
    // tries again.
    if (!path_.empty() || GetDataDir().empty())
        return;
    path_ = GetDataDir() + L"AndroidGameInfo.xml";

    XmlDocW doc;
    XmlElementW root;
    // A file that could not be read is left as it is; the catalogue starts empty.
    if (!doc.LoadOrReset(path_.c_str(), kNewCatalogueXml) || !doc.GetRoot(root))
        return;

    // records_ and the index are filled under the index lock; after Load they do not change, which
    // is why LoadedRecord reads them without it.
    SectionLock lock(index_lock_);
    XmlChildListW children(root);
    records_.reserve(children.ChildElementCount());
    XmlElementW child;
    for (int i = 0; children.ChildElementAt(i, child); ++i) {
        records_.emplace_back();
        AndroidGameRecord &record = records_.back();
        ReadApp(child, record);
        // Each loaded record's icon is queued for download under its id.
        CIconDownloader::Instance().Enqueue(record.id, record.image);
    }
    IndexRecords();
}

void CAndroidGameInfo::IndexRecords()
{
    record_index_.reserve(records_.size());
    for (size_t i = 0; i < records_.size(); ++i)
        record_index_.emplace_back(records_[i].id, i);
    // Stable: of several records with one id, the first in the file is found.
    std::stable_sort(record_index_.begin(), record_index_.end(),
                     [](const IndexEntry &a, const IndexEntry &b) { return a.first < b.first; });
    for (const IndexEntry &entry : record_index_)
        ids_in_file_.insert(ids_in_file_.end(), entry.first);
}

const AndroidGameRecord *CAndroidGameInfo::LoadedRecord(int id) const
{
    // lower_bound over the stably sorted index lands on the first entry with the id, the record
    // that appeared first in the file.
    auto found = std::lower_bound(record_index_.begin(), record_index_.end(), id,
                                  [](const IndexEntry &entry, int key) { return entry.first < key; });
    if (found == record_index_.end() || found->first != id)
        return nullptr;
    return &records_[found->second];
}

bool CAndroidGameInfo::Lookup(int id, AndroidGameRecord &out)
{
    bool stored_since_load;
    {
        SectionLock lock(index_lock_);
        // An id absent from ids_in_file_ is neither loaded nor stored, so neither the memory copy
        // nor the file is searched for it.
        if (!ids_in_file_.count(id))
            return false;
        stored_since_load = ids_stored_.count(id) != 0;
    }
    // A record written in this run is read from the file, where it is current.
    if (!stored_since_load) {
        if (const AndroidGameRecord *record = LoadedRecord(id)) {
            out = *record;
            return true;
        }
    }
    // Reached for ids stored during this run, including ones that were never loaded, since Store
    // adds to ids_in_file_ but never to records_.
    return LookupInFile(id, out);
}

bool CAndroidGameInfo::LookupInFile(int id, AndroidGameRecord &out)
{
    SectionLock lock(file_lock_);
    XmlDocW doc;
    XmlElementW root;
    if (!doc.LoadFile(path_.c_str()) || !doc.GetRoot(root))
        return false;
    XmlChildListW children(root);
    XmlElementW child;
    for (int i = 0; children.ChildElementAt(i, child); ++i) {
        // Only the first element with the id is read, matching the index's choice of the first
        // record in the file.
        if (child.GetIntAttribute(L"id", 0) == id) {
            ReadApp(child, out);
            return true;
        }
    }
    return false;
}

bool CAndroidGameInfo::FetchDetail(int id, AndroidGameRecord &out)
{
    // Ids above the base go to the site look-up with the base taken off: 10000123 becomes site id
    // 123. 10000000 itself goes to the mobile-app service.
    if (id > kPconlineIdBase)
        return FetchPconlineGame(id - kPconlineIdBase, out);
    std::wstring url =
        MobileAppServiceBase() + FormatWide(L"/quillet/NewsApi/getGameDetailInfo?gid=%d", id);
    return FetchAndStore(url, out);
}

bool CAndroidGameInfo::FetchByPackage(const wchar_t *package, AndroidGameRecord &out)
{
    if (!package)
        return false;
    // The package comes from outside; encoded, it cannot add to or change the query.
    std::wstring url = GameBoxServiceBase() + L"/Home/Game/GetGameInfoByPackage?package=" +
                       Utf8ToWide(PercentEncode(WideToUtf8(package)));
    return FetchAndStore(url, out);
}

bool CAndroidGameInfo::FetchAndStore(const std::wstring &url, AndroidGameRecord &out)
{
    std::string answer;
    if (!HttpGetWithRetry(url, answer))
        return false;
    // A parse that fails may still have written some fields into `out`; nothing is stored in that
    // case.
    if (!ParseGameDetailAnswer(answer.c_str(), out))
        return false;
    StoreFetched(out);
    return true;
}

void CAndroidGameInfo::StoreFetched(const AndroidGameRecord &record)
{
    // The observer is read once, so a change made meanwhile takes effect with the next fetch.
    if (FetchObserver observer = g_fetch_observer.load())
        observer(record.id, record);
    Store(record);
}

void CAndroidGameInfo::SetFetchObserver(FetchObserver observer)
{
    g_fetch_observer.store(observer);
}

bool CAndroidGameInfo::LookupOrFetch(int id, AndroidGameRecord &out)
{
    // The service is asked only when the catalogue has no record for the id.
    return Lookup(id, out) || FetchDetail(id, out);
}

void CAndroidGameInfo::Store(const AndroidGameRecord &record)
{
    StoreWith(record, Writer::kWholeRecord);
}

void CAndroidGameInfo::StorePackage(const AndroidGameRecord &record)
{
    StoreWith(record, Writer::kPackageOnly);
}

void CAndroidGameInfo::StoreWith(const AndroidGameRecord &record, Writer writer)
{
    SectionLock file_lock(file_lock_);
    XmlDocW doc;
    XmlElementW root;
    // When the file cannot be read nothing is written, and neither id set changes.
    if (!doc.LoadFile(path_.c_str()) || !doc.GetRoot(root))
        return;
    {
        SectionLock index_lock(index_lock_);
        // Whether to append is decided by the id sets, not by searching the file, so an id already
        // known never gets a second element here.
        const bool create = ids_in_file_.count(record.id) == 0;
        if (writer == Writer::kWholeRecord)
            WriteApp(root, record, create);
        else
            SetPackage(root, record, create);
        // ids_stored_ makes Lookup read this id from the file from now on, because the loaded copy
        // is no longer current.
        ids_in_file_.insert(record.id);
        ids_stored_.insert(record.id);
    }
    doc.SaveFile();
}

void CAndroidGameInfo::WriteApp(XmlElementW &root, const AndroidGameRecord &record, bool create)
{
    // A known id without an element of its own (only a package-only element was written for
    // it) gets its element now instead of being dropped.
    if (create || ForEachAppWithId(root, record.id, [&](XmlElementW &app) {
                      WriteAppAttributes(app, record);
                  }) == 0) {
        AppendApp(root, record, false);
    }
}

void CAndroidGameInfo::SetPackage(XmlElementW &root, const AndroidGameRecord &record, bool create)
{
    if (create) {
        AppendApp(root, record, true);
        return;
    }
    // With no element carrying the id, as for an id whose only element is package-only, nothing is
    // changed.
    ForEachAppWithId(root, record.id, [&](XmlElementW &app) {
        app.SetAttribute(L"package", record.package.c_str());
    });
}

void CAndroidGameInfo::ReadApp(const XmlElementW &element, AndroidGameRecord &out)
{
    // An element without "id" reads as 0.
    out.id = element.GetIntAttribute(L"id", 0);
    out.name = element.GetAttribute(L"name");
    out.image = element.GetAttribute(L"image");
    out.package = element.GetAttribute(L"package");
    out.detail_page = element.GetAttribute(L"detail_page");
    out.platform = element.GetAttribute(L"platform");
    out.apk_url = element.GetAttribute(L"apk_url");
    out.apk_path = element.GetAttribute(L"apk_path");
}

void CAndroidGameInfo::OnThreadCall(void *param)
{
    if (!param)
        return;
    // The parameter is read as int pairs, as OnThreadDispatch builds them; the first int is
    // ignored. The record is kept only through the store done by FetchDetail.
    const int game_id = static_cast<const int *>(param)[1];
    AndroidGameRecord scratch;
    FetchDetail(game_id, scratch);
}

void CAndroidGameInfo::OnThreadDispatch(void *param)
{
    ThreadCallParam *call = static_cast<ThreadCallParam *>(param);
    if (!call)
        return;
    if (call->target) {
        const int fetch_param[2] = {0, call->value};
        // The callee gets a pointer to this stack array and must not keep it past the call.
        call->target->OnThreadCall(const_cast<int *>(fetch_param));
    }
    // Freed whether or not there was a target, so the caller must allocate the parameter with new
    // and never touch it again.
    delete call;
}

bool GetDataMember(const char *text, Json::Value &data)
{
    if (!text)
        return false;
    Json::Value root;
    // A cut-off or malformed answer is no answer.
    if (!ParseJsonText(text, root) || !root.isObject())
        return false;
    data = root.get("data", Json::Value());
    // A missing "data" member yields null and so false; any other type passes here, and
    // ParseGameDetailAnswer then requires an object.
    return !data.isNull();
}

bool ParseGameDetailAnswer(const char *text, AndroidGameRecord &out)
{
    Json::Value data;
    if (!text || !GetDataMember(text, data) || !data.isObject())
        return false;
    return ParseGameDetail(data, out);
}

bool ParseGameDetail(const Json::Value &data, AndroidGameRecord &out)
{
    if (!data.isObject())
        return false;
    const Json::Value &gid = data["gid"];
    // An unsigned gid beyond the int range fails isInt and gives id 0, which makes the record
    // unusable. A gid of another type, or a missing one, leaves `out.id` as it was.
    if (gid.type() == Json::intValue || gid.type() == Json::uintValue)
        out.id = gid.isInt() ? gid.asInt() : 0;   // an id beyond 32 bits is no usable id
    else if (gid.isString())
        out.id = static_cast<int>(ReadLeadingNumber(
            gid.asString(),
            {LeadingNumberRules::Blanks::kSpaceAndTab, LeadingNumberRules::Range::kIntOrZero}));

    wchar_t scratch[kScratchLength];
    JsonValueToWide(data["gName"], out.name, scratch, kScratchLength);
    JsonValueToWide(data["gIconAddr"], out.image, nullptr, 0);
    JsonValueToWide(data["package_name"], out.package, nullptr, 0);
    JsonValueToWide(data["gDetailPage"], out.detail_page, scratch, kScratchLength);
    JsonValueToWide(data["platform"], out.platform, nullptr, 0);
    JsonValueToWide(data["apk_url"], out.apk_url, scratch, kScratchLength);
    // The alternative member is read only when no download address is set, whether from "apk_url"
    // or from an earlier value in `out`.
    if (out.apk_url.empty())
        JsonValueToWide(data["android_download"], out.apk_url, scratch, kScratchLength);
    // A record counts as usable only when it has a non-zero id and a package; the name, icon and
    // addresses may still be empty.
    return out.id != 0 && !out.package.empty();
}
