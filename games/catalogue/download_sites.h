#pragma once
// Game look-ups by a download site's own game id: on the PConline, PC6, XP666 and TZ887
// download sites, and in two look-ups of the maker's mobile-app service and one of its game-box
// service. Addresses (PConline's and TZ887's signed with a per-site key), the sites' JSON
// answers, and the fixes applied to what the sites send. The fetchers themselves are members
// of CAndroidGameInfo.
#include <json/json.h>

#include <string>

#include "games/catalogue/game_catalogue.h"
#include "games/ludora_settings.h"   // DownloadSiteSettings

// Lower-case MD5 hex of the UTF-16LE text of `key` followed by `id` in decimal.
std::wstring SiteRequestSignature(const std::wstring &key, int id);

// Look-up addresses: the site's base followed by its path and query. The signed ones are ""
// when the site's key is "0" (any case).
std::wstring BuildPconlineUrl(int site_id);
std::wstring BuildTz887Url(int site_id);
std::wstring BuildPc6Url(int site_id);
std::wstring BuildXp666Url(int site_id);
std::wstring BuildGetApkDUrl(int id);
std::wstring BuildSoftDetailUrl(int id);
enum class GameDetailFlavour { kDetail, kDownload };
std::wstring BuildGameDetailApiUrl(int id, GameDetailFlavour flavour);

// The sites' answers: each reads its members into `out` (a member that is missing or not a
// string leaves the field as it was) and is true when the record is usable.
bool ParsePconlineAnswer(const Json::Value &root, AndroidGameRecord &out);
bool ParsePc6Answer(const Json::Value &root, AndroidGameRecord &out);
bool ParseXp666Answer(const Json::Value &root, AndroidGameRecord &out);
bool ParseGetApkDUrlAnswer(const Json::Value &root, AndroidGameRecord &out);
bool ParseSoftDetailAnswer(const Json::Value &root, AndroidGameRecord &out);
bool ParseTz887Answer(const Json::Value &root, AndroidGameRecord &out);
// The game-box detail answer: "data" "game_detail_url" and "game_down_link", when present.
// False only for a null text or a root that is neither an object nor null.
bool ParseGameDetailApiAnswer(const char *text, AndroidGameRecord &out);
// The same for an answer already parsed.
bool ParseGameDetailApiRoot(const Json::Value &root, AndroidGameRecord &out);

// Safe forms of site text. A package name is letters, digits, ".", "_" and "-" (not empty).
bool IsSafePackageName(const std::wstring &package);
// `prefix` followed by the game's name with every character other than a letter, a digit,
// "." or "_" written as "-" and four hex digits: only safe characters, and two names never
// share a placeholder. At most 255 characters.
std::wstring PlaceholderPackage(const wchar_t *prefix, const std::wstring &name);
// The address with everything a URL may not hold as text (blanks, quotes, controls, angle
// brackets, non-ASCII characters as UTF-8, a "%" that starts no escape) percent-encoded.
std::wstring EncodeUrlText(const std::wstring &url);
// True for an "http://" or "https://" address (any case).
bool IsWebAddress(const std::wstring &url);
