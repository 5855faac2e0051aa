#include "updater/stager.h"

#include "foundation/base64.h"
#include "foundation/file_version.h"
#include "foundation/http.h"
#include "foundation/json_helpers.h"
#include "foundation/path_exists.h"
#include "foundation/strings.h"
#include "updater/setup_digest.h"

#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <vector>

namespace {

const wchar_t kParamSwitch[] = L"/param=";
// The download lands here, is checked, and only then takes the name "setup.exe", so the
// game centre never finds an unchecked file under that name.
const wchar_t kUncheckedSuffix[] = L".part";

std::string StringMember(const Json::Value &object, const char *name)
{
    const Json::Value &value = object[name];
    return value.isString() ? value.asString() : std::string();
}

enum class Digest { kMatches, kDiffers, kUnreadable };

// An empty announced digest matches nothing; a file that cannot be read is neither kept nor
// thrown away on a guess.
Digest CompareDigest(const std::wstring &path, const std::string &expected)
{
    std::string actual = GetFileMd5(path);
    if (actual.empty())
        return Digest::kUnreadable;
    if (expected.empty() || _stricmp(actual.c_str(), expected.c_str()) != 0)
        return Digest::kDiffers;
    return Digest::kMatches;
}

std::wstring LocalAppDataFolder()
{
    wchar_t folder[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, folder, CSIDL_LOCAL_APPDATA, FALSE))
        return std::wstring();
    return folder;
}

// Downloads the offer beside the target and gives it the target's name only when its digest
// is the announced one.
void DownloadChecked(const SetupOffer &offer, const std::wstring &target)
{
    const std::wstring unchecked = target + kUncheckedSuffix;
    DeleteFileW(unchecked.c_str());   // left by a run that was cut off
    if (!DownloadFile(offer.url, unchecked))
        return;
    if (CompareDigest(unchecked, offer.md5) == Digest::kMatches)
        MoveFileExW(unchecked.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    DeleteFileW(unchecked.c_str());
}

} // namespace

int FindParamSwitch(const wchar_t *text)
{
    if (!text)
        return -1;
    const wchar_t *found = wcsstr(text, kParamSwitch);
    return found ? static_cast<int>(found - text) : -1;
}

bool ReadSetupOffer(const std::wstring &base64_answer, SetupOffer &offer)
{
    std::string encoded = WideToAnsi(base64_answer);
    size_t capacity = Base64DecodedCapacity(encoded.size());
    std::vector<unsigned char> decoded(capacity + 1, 0);
    Base64Decode(decoded.data(), decoded.size(), encoded.data(), encoded.size());
    // The answer ends at its first NUL byte.
    const char *answer = reinterpret_cast<const char *>(decoded.data());

    Json::Value root;
    if (!ParseJsonText(answer, root) || !root.isObject())
        return false;
    if (!root.isMember("code") || !root.isMember("data") || !root.isMember("ret"))
        return false;
    const Json::Value &ret = root["ret"];
    if (!ret.isInt() || ret.asInt() != 1)
        return false;
    const Json::Value &data = root["data"];
    if (!data.isObject())
        return false;
    offer.version = StringMember(data, "newver");
    offer.url = StringMember(data, "url");
    offer.md5 = StringMember(data, "md5");
    return true;
}

void AppendSetupPath(std::wstring &folder)
{
    folder += L"\\velmora\\setup.exe";
}

void RunUpdate()
{
    const wchar_t *command_line = GetCommandLineW();
    int position = FindParamSwitch(command_line);
    if (position < 0)
        return;
    SetupOffer offer;
    if (!ReadSetupOffer(command_line + position + wcslen(kParamSwitch), offer))
        return;

    std::wstring target = LocalAppDataFolder();
    if (target.empty())
        return;
    AppendSetupPath(target);

    if (PathExists(target) && GetFileVersionString(target) == offer.version) {
        Digest digest = CompareDigest(target, offer.md5);
        if (digest != Digest::kDiffers)
            return;   // already staged, or held by another program: left alone
        DeleteFileW(target.c_str());
    }
    // A staged file of another version stays for now: the download is refused while it
    // exists, and the check below removes it so that the next run fetches the offer.
    if (!PathExists(target) && HttpGlobalInit())
        DownloadChecked(offer, target);

    if (PathExists(target) && CompareDigest(target, offer.md5) == Digest::kDiffers)
        DeleteFileW(target.c_str());
}
