// Look-up addresses of the download sites and the maker's services.
#include <gtest/gtest.h>

#include <string>

#include "games/catalogue/download_sites.h"
#include "tests/games/sites/sites_env.h"

using namespace sites_test;

namespace {

// The loopback server's base address, which the environment made the root of every site and
// service.
std::wstring Base()
{
    return Server().BaseUrlW();
}

// The two signatures are compared against fixed expected values; then each builder's whole URL is
// compared. Only pconline and tz887 carry a sign, and the game detail API's flavour picks dy:
// kDetail gives dy=1, kDownload gives dy=2.
TEST(SiteUrlTest, EachSiteItsPathAndQuery)
{
    // Signatures made independently: MD5 of the UTF-16LE text of key and id (Python hashlib).
    const std::wstring pconline_sign = L"fdfa0f7091ed096d256b0b343651bee6";
    const std::wstring tz887_sign = L"3188544154af30ac7f3819295a54f8cc";
    EXPECT_EQ(pconline_sign, SiteRequestSignature(kPconlineKey, 123));
    EXPECT_EQ(tz887_sign, SiteRequestSignature(kTz887Key, 456));
    struct Case {
        std::wstring built;
        std::wstring expected;
    } cases[] = {
        {BuildPconlineUrl(123), Base() + L"/pconline/intf/dnbMaster/getMasterInfoById.jsp?sign=" +
                                    pconline_sign + L"&masterId=123"},
        // The key follows the id directly, without "&", as the site expects.
        {BuildTz887Url(456), Base() + L"/tz887/api/soft?sign=" + tz887_sign + L"&id=456key=" +
                                 kTz887Key},
        {BuildPc6Url(77), Base() + L"/pc6/exe/setup/?a=6&id=77"},
        {BuildXp666Url(78), Base() + L"/xp666/xzq_dnb.php?softid=78"},
        {BuildGetApkDUrl(79), Base() + L"/mobile/quillet/NewsApi/getApkDUrl?game_id=79"},
        {BuildSoftDetailUrl(80), Base() + L"/mobile/zelweb/Detail/softDetail?game_id=80"},
        {BuildGameDetailApiUrl(81, GameDetailFlavour::kDetail),
         Base() + L"/box/Home/app/getGameDetailAPI?game_id=81&dy=1"},
        {BuildGameDetailApiUrl(82, GameDetailFlavour::kDownload),
         Base() + L"/box/Home/app/getGameDetailAPI?game_id=82&dy=2"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, c.built);
}

// With a key of "0" the signed builders return an empty string; restoring the saved settings
// brings the pconline URL back.
TEST(SiteUrlTest, AKeyOfZeroTurnsTheSignedSiteOff)
{
    const DownloadSiteSettings saved = GetDownloadSiteSettings();
    DownloadSiteSettings off = saved;
    off.pconline_key = L"0";
    off.tz887_key = L"0";
    SetDownloadSiteSettings(off);
    EXPECT_EQ(L"", BuildPconlineUrl(123));
    EXPECT_EQ(L"", BuildTz887Url(456));
    SetDownloadSiteSettings(saved);
    EXPECT_NE(L"", BuildPconlineUrl(123));
}

// A default-constructed settings object points every site base at a ".invalid" name, a top-level
// domain reserved never to resolve, and sets both keys to "0", so the signed sites are off.
TEST(SiteUrlTest, TheBuiltInSettingsPointNowhereReal)
{
    const DownloadSiteSettings built_in;
    for (const std::wstring &base : {built_in.pconline_api, built_in.pc6_site,
                                     built_in.xp666_api, built_in.tz887_api})
        EXPECT_NE(std::wstring::npos, base.find(L".invalid")) << base;
    EXPECT_EQ(L"0", built_in.pconline_key);
    EXPECT_EQ(L"0", built_in.tz887_key);
}

} // namespace
