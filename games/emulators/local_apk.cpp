/*
 * Turns an APK on the local disk into a catalogue record for the emulator. It reads the APK's
 * package name and labels, preferring the zh_cn label for the record's name. It extracts the icon
 * into the data folder's "png" folder, named by the MD5 of the path. It takes a fresh id from a
 * counter in the global settings file. The image, link and APK path of the record all point at the
 * file itself.
 */
#include <windows.h>

#include "games/emulators/local_apk.h"

#include "foundation/global_config.h"
#include "foundation/md5.h"
#include "foundation/path_exists.h"
#include "foundation/strings.h"
#include "games/catalogue/game_catalogue.h"
#include "games/emulators/apk_info.h"
#include "games/emulators/package_name.h"

namespace {

const wchar_t kCounterSection[] = L"localapp";
const wchar_t kCounterKey[] = L"baseid";
const int kFirstLocalId = 9000000;

} // namespace

bool ImportLocalApk(const wchar_t *path, AndroidGameRecord &out)
{
    if (!path || !*path || !FileExists(path))
        return false;
    const std::wstring apk_path = path;
    const ApkInfo info = GetApkInfo(apk_path);
    // The package name becomes a file name and a console argument: only a valid one is taken.
    const std::wstring package = AnsiToWide(info.package);
    if (!IsValidPackageName(package) || info.label.empty())
        return false;

    const std::wstring data_dir = GetDataDir();
    if (data_dir.empty())
        return false;
    const std::wstring icon_folder = data_dir + L"png";
    CreateDirectoryW(icon_folder.c_str(), nullptr);
    ExtractApkIcon(info, icon_folder, Md5HexW(apk_path) + L".png");

    out.image = apk_path;
    out.apk_url = apk_path;
    CIniFile &ini = CGlobalConfig::Instance().Ini();
    // The counter is read, with 9000000 when unset, and stored one higher before the record uses
    // it. A first import gets 9000000, the next 9000001, and so on.
    const int id = ini.ReadInt(kCounterSection, kCounterKey, kFirstLocalId);
    ini.WriteString(kCounterSection, kCounterKey, FormatWide(L"%d", id + 1).c_str());
    out.id = id;
    out.name = Utf8ToWide(info.label_zh_cn.empty() ? info.label : info.label_zh_cn);
    out.package = package;
    out.platform = L"leidian";
    out.apk_path = apk_path;
    return true;
}
