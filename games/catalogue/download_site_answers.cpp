// The download sites' JSON answers, and the safe forms of the text they send.
#include "games/catalogue/download_sites.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

#include "foundation/json_helpers.h"
#include "foundation/strings.h"

namespace {

// Length, in wide characters, of the scratch buffer handed to JsonValueToWide for the name and the
// download address.
const size_t kScratchLength = 2048;
const size_t kMaxPackageLength = 255;   // the 256-unit buffer of the placeholder, NUL included
const wchar_t kDesktopEdition[] = L"\u7535\u8111\u7248";   // "PC edition", dropped from names

// How FixImage treats a site's icon address: kNone leaves it as sent.
enum class ImageFix { kNone, kSchemeForSchemeless, kHttpsToHttp };

// Where one site keeps each field of its answer, and what is done to an accepted record.
struct SiteAnswer {
    // JSON member names in the site's answer; each is read as root[member].
    const char *name;
    const char *image;
    const char *package;               // the real package's member, or null for a placeholder
    const wchar_t *placeholder;        // placeholder prefix when `package` is null
    const char *apk_url;
    const char *detail_page;           // null when the site sends none
    // When false, an empty package does not reject the record.
    bool package_required;
    // Written into the record's platform field once the record is accepted.
    const wchar_t *platform;
    ImageFix image_fix;
    // When set, a download address that starts with the configured legacy prefix gets the
    // replacement prefix.
    bool rewrite_download_prefix;
};

// Only two of these sites send a real package; the others get a placeholder built from the game's
// name.
const SiteAnswer kPconline = {"name", "logo", "package", nullptr, "downloadlink", nullptr,
                              true, L"leidian", ImageFix::kSchemeForSchemeless, false};
const SiteAnswer kPc6 = {"Name", "Icon", nullptr, L"pc6package_", "URL", "Refer",
                         true, L"leidian", ImageFix::kSchemeForSchemeless, false};
const SiteAnswer kXp666 = {"filename", "soft_logo", nullptr, L"duotepackage_", "downurl", nullptr,
                           true, L"leidian", ImageFix::kHttpsToHttp, true};
const SiteAnswer kGetApkD = {"apkName", "logo", "pn", nullptr, "apkUrl", nullptr,
                             true, L"leidian", ImageFix::kNone, false};
const SiteAnswer kSoftDetail = {"app_name", "app_logo", nullptr, L"jisupackage_", "app_downLink",
                                nullptr, true, L"tencent", ImageFix::kNone, true};
const SiteAnswer kTz887 = {"name", "logo", nullptr, L"Tz887package_", "downloadlink", nullptr,
                           false, L"leidian", ImageFix::kSchemeForSchemeless, false};

bool StartsWith(const std::wstring &text, const std::wstring &prefix)
{
    // An empty prefix never matches, so RewriteDownloadPrefix does nothing while the legacy prefix
    // is unset.
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

void FixImage(ImageFix fix, std::wstring &image)
{
    if (fix == ImageFix::kSchemeForSchemeless) {
        // "//host/icon.png" gets its scheme; an address that has one keeps it ("https:" too:
        // "http:https://..." would be no address at all).
        if (image.find(L"http:") == std::wstring::npos &&
            image.find(L"https:") == std::wstring::npos)
            image.insert(0, L"http:");
    } else if (fix == ImageFix::kHttpsToHttp) {
        if (StartsWith(image, L"https://"))
            ReplaceAll(image, L"https://", L"http://");
    }
}

void RewriteDownloadPrefix(std::wstring &link)
{
    // The settings are read on every call, so a change to them applies to the next answer.
    const DownloadSiteSettings sites = GetDownloadSiteSettings();
    if (StartsWith(link, sites.legacy_download_prefix))
        ReplaceAll(link, sites.legacy_download_prefix.c_str(),
                   sites.replacement_download_prefix.c_str());
}

bool ParseSiteAnswer(const SiteAnswer &site, const Json::Value &root, AndroidGameRecord &out)
{
    // A root that is not an object is rejected before any field of `out` changes.
    if (!root.isObject())
        return false;
    wchar_t scratch[kScratchLength];
    JsonValueToWide(root[site.name], out.name, scratch, kScratchLength);
    JsonValueToWide(root[site.image], out.image, nullptr, 0);
    // The placeholder is built from the name as the site sent it, before the edition text below is
    // taken out.
    if (site.package)
        JsonValueToWide(root[site.package], out.package, nullptr, 0);
    else
        out.package = PlaceholderPackage(site.placeholder, out.name);
    JsonValueToWide(root[site.apk_url], out.apk_url, scratch, kScratchLength);
    if (site.detail_page)
        JsonValueToWide(root[site.detail_page], out.detail_page, nullptr, 0);

    // These checks come before any fix, so they test the fields as the site sent them.
    if ((site.package_required && out.package.empty()) || out.apk_url.empty() ||
        out.image.empty() || out.name.empty())
        return false;
    // A package later names files and goes on emulator command lines: only a package name
    // passes, never text that could add arguments or leave a folder.
    if (site.package && !IsSafePackageName(out.package))
        return false;

    out.platform = site.platform;
    FixImage(site.image_fix, out.image);
    if (site.rewrite_download_prefix)
        RewriteDownloadPrefix(out.apk_url);
    ReplaceAll(out.name, kDesktopEdition, L"");
    // Encoding comes after the fixes so that an added scheme or a rewritten prefix passes through
    // it too. Existing %XX escapes are kept, so an address that is already encoded comes out the
    // same.
    out.image = EncodeUrlText(out.image);
    out.apk_url = EncodeUrlText(out.apk_url);
    if (site.detail_page)
        out.detail_page = EncodeUrlText(out.detail_page);
    return true;
}

bool IsAsciiLetterOrDigit(wchar_t ch)
{
    // ASCII only: letters of other scripts count as neither, so PlaceholderPackage escapes them
    // and IsSafePackageName rejects them.
    return (ch >= L'A' && ch <= L'Z') || (ch >= L'a' && ch <= L'z') || (ch >= L'0' && ch <= L'9');
}

bool IsHexDigit(char ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f');
}

// Characters a URL holds as they are: unreserved and reserved ones (RFC 3986).
bool IsUrlCharacter(unsigned char ch)
{
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
           strchr("-._~:/?#[]@!$&'()*+,;=", ch) != nullptr;
}

} // namespace

// Each site's parser is ParseSiteAnswer with that site's table.
bool ParsePconlineAnswer(const Json::Value &root, AndroidGameRecord &out)
{
    return ParseSiteAnswer(kPconline, root, out);
}

bool ParsePc6Answer(const Json::Value &root, AndroidGameRecord &out)
{
    return ParseSiteAnswer(kPc6, root, out);
}

bool ParseXp666Answer(const Json::Value &root, AndroidGameRecord &out)
{
    return ParseSiteAnswer(kXp666, root, out);
}

bool ParseGetApkDUrlAnswer(const Json::Value &root, AndroidGameRecord &out)
{
    return ParseSiteAnswer(kGetApkD, root, out);
}

bool ParseSoftDetailAnswer(const Json::Value &root, AndroidGameRecord &out)
{
    return ParseSiteAnswer(kSoftDetail, root, out);
}

bool ParseTz887Answer(const Json::Value &root, AndroidGameRecord &out)
{
    return ParseSiteAnswer(kTz887, root, out);
}

bool ParseGameDetailApiRoot(const Json::Value &root, AndroidGameRecord &out)
{
    // A null root, as for the text "null", is accepted and leaves every field as it was.
    if (!root.isObject() && !root.isNull())
        return false;
    const Json::Value &data = root["data"];
    // An answer without a "data" object is still a good answer; the fields stay.
    if (!data.isObject())
        return true;
    wchar_t scratch[kScratchLength];
    // The members are read into copies so that only a field the answer actually replaced is
    // encoded, and a value kept from before stays exactly as it was.
    std::wstring detail_page = out.detail_page;
    std::wstring apk_url = out.apk_url;
    JsonValueToWide(data["game_detail_url"], detail_page, nullptr, 0);
    JsonValueToWide(data["game_down_link"], apk_url, scratch, kScratchLength);
    if (detail_page != out.detail_page)
        out.detail_page = EncodeUrlText(detail_page);
    if (apk_url != out.apk_url)
        out.apk_url = EncodeUrlText(apk_url);
    return true;
}

bool ParseGameDetailApiAnswer(const char *text, AndroidGameRecord &out)
{
    // A null text is the only case that returns false before any parse is tried.
    if (!text)
        return false;
    Json::Value root;
    if (ParseJsonText(text, root))
        return ParseGameDetailApiRoot(root, out);
    // A text that does not parse is an answer without the members: the fields stay.
    return root.isObject() || root.isNull();
}

// For example, "com.example_game-2" passes, while "com.example game" fails at the blank.
bool IsSafePackageName(const std::wstring &package)
{
    if (package.empty())
        return false;
    for (wchar_t ch : package) {
        if (!IsAsciiLetterOrDigit(ch) && ch != L'.' && ch != L'_' && ch != L'-')
            return false;
    }
    return true;
}

// "-" is escaped rather than kept, so every "-" in the result starts a four-digit code. For
// example, the prefix "pc6package_" and the name "A b" give "pc6package_A-0020b".
std::wstring PlaceholderPackage(const wchar_t *prefix, const std::wstring &name)
{
    std::wstring package = prefix;
    for (wchar_t ch : name) {
        std::wstring piece = IsAsciiLetterOrDigit(ch) || ch == L'.' || ch == L'_'
                                 ? std::wstring(1, ch)
                                 : FormatWide(L"-%04x", static_cast<unsigned>(ch));
        // Stops before a piece that would push the length past 255, so a "-xxxx" code is never cut
        // in half; a long name is truncated, not rejected.
        if (package.size() + piece.size() > kMaxPackageLength)
            break;
        package += piece;
    }
    return package;
}

std::wstring EncodeUrlText(const std::wstring &url)
{
    static const char kHex[] = "0123456789ABCDEF";
    const std::string bytes = WideToUtf8(url);
    std::string encoded;
    // Works on UTF-8 bytes, so a non-ASCII character becomes one escape per byte: "é" gives
    // "%C3%A9".
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(bytes[i]);
        // A "%" counts as an escape only when two hex digits follow. For example, "a b%2F%zz"
        // gives "a%20b%2F%25zz".
        const bool escape_start = ch == '%' && i + 2 < bytes.size() &&
                                  IsHexDigit(bytes[i + 1]) && IsHexDigit(bytes[i + 2]);
        if (IsUrlCharacter(ch) || escape_start) {
            encoded.push_back(static_cast<char>(ch));
        } else {
            encoded.push_back('%');
            // The high four bits give the first hex digit and the low four bits the second, so a
            // blank (0x20) becomes "%20".
            encoded.push_back(kHex[ch >> 4]);
            encoded.push_back(kHex[ch & 15]);
        }
    }
    return Utf8ToWide(encoded);
}

bool IsWebAddress(const std::wstring &url)
{
    // _wcsnicmp stops at the end of a shorter string, so "http:" alone does not match.
    return _wcsnicmp(url.c_str(), L"http://", 7) == 0 ||
           _wcsnicmp(url.c_str(), L"https://", 8) == 0;
}
