#pragma once
// The game catalogue: what the game centre knows about Android games, kept in
// "AndroidGameInfo.xml" in the data folder and fetched from the maker's catalogue services.
#include <windows.h>

#include <json/json.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/xml_file.h"
#include "games/catalogue/android_task_callback.h"
#include "games/ludora_settings.h"
#include "foundation/section_lock.h"

// One catalogue entry.
struct AndroidGameRecord {
    int id = 0;
    int type = 0;                 // never stored
    std::wstring name;
    std::wstring image;           // icon address; a local APK's path for imported files
    std::wstring package;
    std::wstring detail_page;
    std::wstring platform;        // "leidian" or "tencent"
    std::wstring apk_url;
    std::wstring apk_path;
};

// Catalogue ids above this one belong to the PConline download site (site id + this value).
const int kPconlineIdBase = 10000000;

class CAndroidGameInfo : public CThreadCallBack {
public:
    static CAndroidGameInfo &Instance();

    CAndroidGameInfo();
    ~CAndroidGameInfo() override;
    CAndroidGameInfo(const CAndroidGameInfo &) = delete;
    CAndroidGameInfo &operator=(const CAndroidGameInfo &) = delete;

    // Reads the data folder's "AndroidGameInfo.xml" once.
    void Load();

    bool Lookup(int id, AndroidGameRecord &out);
    // Asks the maker's game-detail service (the PConline look-up above kPconlineIdBase) and
    // stores what it gets.
    bool FetchDetail(int id, AndroidGameRecord &out);
    // Asks the maker's game-box service by package name and stores what it gets.
    bool FetchByPackage(const wchar_t *package, AndroidGameRecord &out);
    bool LookupOrFetch(int id, AndroidGameRecord &out);

    // Adds or rewrites the record's "app" element(s).
    void Store(const AndroidGameRecord &record);
    // Rewrites only the package of the record's "app" element(s).
    void StorePackage(const AndroidGameRecord &record);
    // A fetched record: the fetch observer hears it, then it is stored.
    void StoreFetched(const AndroidGameRecord &record);

    // Hears every fetched record of any catalogue object, on the fetching thread, before it
    // is stored. Set by the task manager (a task waiting for the game takes the record).
    using FetchObserver = void (*)(int game_id, const AndroidGameRecord &record);
    static void SetFetchObserver(FetchObserver observer);

    // Download-site look-ups by the site's own id (games/catalogue/download_sites.h): answered
    // from the catalogue when it has the record, else asked of the site and stored. PConline
    // records are kept under site id + kPconlineIdBase, the others under the site id.
    bool FetchPconlineGame(int site_id, AndroidGameRecord &out);
    bool FetchPc6Game(int site_id, AndroidGameRecord &out);
    bool FetchXp666Game(int site_id, AndroidGameRecord &out);
    bool FetchGetApkDGame(int site_id, AndroidGameRecord &out);
    bool FetchSoftDetailGame(int site_id, AndroidGameRecord &out);
    bool FetchTz887Game(int site_id, AndroidGameRecord &out);

    // Slot 0: the parameter's second 32-bit field is a game id, fetched into a scratch record.
    void OnThreadCall(void *param) override;
    // Slot 1: a heap `ThreadCallParam`, freed here.
    void OnThreadDispatch(void *param) override;

    // Element writers behind Store and StorePackage: append a new "app" element (`create`)
    // or rewrite every "app" element with the record's id.
    static void WriteApp(XmlElementW &root, const AndroidGameRecord &record, bool create);
    static void SetPackage(XmlElementW &root, const AndroidGameRecord &record, bool create);
    static void ReadApp(const XmlElementW &element, AndroidGameRecord &out);

private:
    enum class Writer { kWholeRecord, kPackageOnly };
    void StoreWith(const AndroidGameRecord &record, Writer writer);
    bool FetchAndStore(const std::wstring &url, AndroidGameRecord &out);
    bool LookupInFile(int id, AndroidGameRecord &out);

    std::wstring path_;
    using IndexEntry = std::pair<int, size_t>;   // id, position in records_
    void IndexRecords();
    const AndroidGameRecord *LoadedRecord(int id) const;

    std::vector<AndroidGameRecord> records_;   // fixed once loaded; read without a lock
    std::vector<IndexEntry> record_index_;     // by id; fixed once loaded like records_
    std::set<int> ids_in_file_;
    std::set<int> ids_stored_;                 // written since Load: read back from the file
    CriticalSection index_lock_;
    CriticalSection file_lock_;                // taken before the index lock
};

// Parameter of slot 1: the object whose slot 0 is called, and the game id handed to it.
struct ThreadCallParam {
    CThreadCallBack *target;
    int value;
};

// Service answers: {"data": {...}} with the game's details.
bool GetDataMember(const char *text, Json::Value &data);
bool ParseGameDetailAnswer(const char *text, AndroidGameRecord &out);
bool ParseGameDetail(const Json::Value &data, AndroidGameRecord &out);
