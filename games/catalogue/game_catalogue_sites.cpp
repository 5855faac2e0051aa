// The catalogue's look-ups by a download site's own game id (the fetchers).
#include <windows.h>

#include <climits>

#include "foundation/http.h"
#include "foundation/json_helpers.h"
#include "games/catalogue/download_sites.h"
#include "games/catalogue/game_catalogue.h"

namespace {

// How a site is asked: the GET and its connect time-out (seconds).
enum class SiteGet { kString1000, kText1000, kText6000, kWithRetry };

struct SiteFetch {
    std::wstring (*build)(int site_id);
    SiteGet get;
    bool get_result_tested;     // else a failed GET's text is still searched
    const char *marker;         // the answer's object starts here; null: at its first "{"
    bool (*parse)(const Json::Value &root, AndroidGameRecord &out);
};

const SiteFetch kPconlineFetch = {BuildPconlineUrl, SiteGet::kString1000, false, nullptr,
                                  ParsePconlineAnswer};
const SiteFetch kPc6Fetch = {BuildPc6Url, SiteGet::kText1000, false, "{\"Name\"", ParsePc6Answer};
const SiteFetch kXp666Fetch = {BuildXp666Url, SiteGet::kWithRetry, true, "{\"sid\"",
                               ParseXp666Answer};
const SiteFetch kGetApkDFetch = {BuildGetApkDUrl, SiteGet::kText6000, false, "{\"logo\"",
                                 ParseGetApkDUrlAnswer};
const SiteFetch kSoftDetailFetch = {BuildSoftDetailUrl, SiteGet::kWithRetry, true, "{\"id\"",
                                    ParseSoftDetailAnswer};
const SiteFetch kTz887Fetch = {BuildTz887Url, SiteGet::kString1000, true, nullptr,
                               ParseTz887Answer};

bool Get(SiteGet get, const std::wstring &url, std::string &answer)
{
    switch (get) {
    case SiteGet::kString1000:
        return HttpGetString(url.c_str(), answer, 1000);
    case SiteGet::kText1000:
        return HttpGetText(url, answer, 1000);
    case SiteGet::kText6000:
        return HttpGetText(url, answer, 6000);
    case SiteGet::kWithRetry:
        return HttpGetWithRetry(url, answer);
    }
    return false;
}

bool FetchFromSite(CAndroidGameInfo &catalogue, const SiteFetch &site, int site_id,
                   int catalogue_id, AndroidGameRecord &out)
{
    // A site's ids are positive; anything else would land on an unrelated catalogue entry.
    if (site_id <= 0)
        return false;
    if (catalogue.Lookup(catalogue_id, out))
        return true;
    const std::wstring url = site.build(site_id);
    if (url.empty())
        return false;
    std::string answer;
    const bool answered = Get(site.get, url, answer);
    if (site.get_result_tested && !answered)
        return false;
    size_t start = 0;
    if (site.marker) {
        start = answer.find(site.marker);
        if (start == std::string::npos)
            return false;
    }
    Json::Value root;
    if (!ParseJsonText(answer.c_str() + start, root) || !root.isObject())
        return false;
    // Parsed into a record of its own: nothing the caller's record held before can pass for
    // part of the site's answer.
    AndroidGameRecord parsed;
    if (!site.parse(root, parsed))
        return false;
    parsed.id = catalogue_id;
    catalogue.StoreFetched(parsed);
    out = parsed;
    return true;
}

} // namespace

bool CAndroidGameInfo::FetchPconlineGame(int site_id, AndroidGameRecord &out)
{
    if (site_id <= 0 || site_id > INT_MAX - kPconlineIdBase)
        return false;
    return FetchFromSite(*this, kPconlineFetch, site_id, site_id + kPconlineIdBase, out);
}

bool CAndroidGameInfo::FetchPc6Game(int site_id, AndroidGameRecord &out)
{
    return FetchFromSite(*this, kPc6Fetch, site_id, site_id, out);
}

bool CAndroidGameInfo::FetchXp666Game(int site_id, AndroidGameRecord &out)
{
    return FetchFromSite(*this, kXp666Fetch, site_id, site_id, out);
}

bool CAndroidGameInfo::FetchGetApkDGame(int site_id, AndroidGameRecord &out)
{
    return FetchFromSite(*this, kGetApkDFetch, site_id, site_id, out);
}

bool CAndroidGameInfo::FetchSoftDetailGame(int site_id, AndroidGameRecord &out)
{
    return FetchFromSite(*this, kSoftDetailFetch, site_id, site_id, out);
}

bool CAndroidGameInfo::FetchTz887Game(int site_id, AndroidGameRecord &out)
{
    return FetchFromSite(*this, kTz887Fetch, site_id, site_id, out);
}
