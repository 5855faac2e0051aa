// Look-up addresses of the download sites.
#include "games/catalogue/download_sites.h"

#include <windows.h>

#include <cwctype>

#include "foundation/md5.h"
#include "foundation/strings.h"

namespace {

bool IsDisabledKey(const std::wstring &key)
{
    // A key of "0" turns off the site's signed look-up: its address builder returns "".
    return _wcsicmp(key.c_str(), L"0") == 0;
}

} // namespace

std::wstring SiteRequestSignature(const std::wstring &key, int id)
{
    // The signature covers the key followed by the id's decimal digits. For example, key "k" and
    // id 42 give the MD5 of L"k42", lower-cased.
    std::wstring signature = Md5HexW(key + FormatWide(L"%d", id));
    for (wchar_t &ch : signature)
        ch = static_cast<wchar_t>(towlower(ch));
    return signature;
}

std::wstring BuildPconlineUrl(int site_id)
{
    const DownloadSiteSettings sites = GetDownloadSiteSettings();
    // An empty address here tells the caller that this site is switched off.
    if (IsDisabledKey(sites.pconline_key))
        return std::wstring();
    return sites.pconline_api +
           FormatWide(L"/intf/dnbMaster/getMasterInfoById.jsp?sign=%s&masterId=%d",
                      SiteRequestSignature(sites.pconline_key, site_id).c_str(), site_id);
}

std::wstring BuildTz887Url(int site_id)
{
    const DownloadSiteSettings sites = GetDownloadSiteSettings();
    if (IsDisabledKey(sites.tz887_key))
        return std::wstring();
    // The key follows the id's digits directly, with no "&": the site expects exactly this.
    return sites.tz887_api + FormatWide(L"/api/soft?sign=%s&id=%dkey=%s",
                                        SiteRequestSignature(sites.tz887_key, site_id).c_str(),
                                        site_id, sites.tz887_key.c_str());
}

std::wstring BuildPc6Url(int site_id)
{
    return GetDownloadSiteSettings().pc6_site + FormatWide(L"/exe/setup/?a=6&id=%d", site_id);
}

std::wstring BuildXp666Url(int site_id)
{
    return GetDownloadSiteSettings().xp666_api + FormatWide(L"/xzq_dnb.php?softid=%d", site_id);
}

std::wstring BuildGetApkDUrl(int id)
{
    // The game id goes into the query as it is, with no signature.
    return MobileAppServiceBase() + FormatWide(L"/quillet/NewsApi/getApkDUrl?game_id=%d", id);
}

std::wstring BuildSoftDetailUrl(int id)
{
    // The id is widened to long to match the %ld in the format.
    return MobileAppServiceBase() + FormatWide(L"/zelweb/Detail/softDetail?game_id=%ld",
                                               static_cast<long>(id));
}

std::wstring BuildGameDetailApiUrl(int id, GameDetailFlavour flavour)
{
    return GameBoxServiceBase() +
           FormatWide(L"/Home/app/getGameDetailAPI?game_id=%d&dy=%d", id,
                      flavour == GameDetailFlavour::kDetail ? 1 : 2);
}
