#include <windows.h>

#include "games/emulators/apk_info.h"

#include <cctype>

#include "foundation/captured_run.h"
#include "foundation/global_config.h"
#include "foundation/path_exists.h"
#include "foundation/process.h"
#include "foundation/strings.h"
#include "games/downloads/download_link.h"
#include "games/emulators/folder_tree.h"

namespace {

// The badging report of a real package is a few kilobytes; more is not a report.
const size_t kBadgingMaxBytes = 1u << 20;
const size_t kIconEntryMaxBytes = 259;

std::wstring ToolPath(const wchar_t *name)
{
    const std::wstring program_dir = CGlobalConfig::Instance().ProgramDir();
    return program_dir.empty() ? std::wstring() : program_dir + name;
}

} // namespace

ApkInfo GetApkInfo(const std::wstring &path)
{
    ApkInfo info;
    RunAaptBadging(info, path);
    ParseApkBadging(info);
    return info;
}

void RunAaptBadging(ApkInfo &info, const std::wstring &path)
{
    info.apk_path = path;
    const std::wstring aapt = ToolPath(L"aapt.exe");
    if (aapt.empty() || path.empty())
        return;
    RunCmdCapture(aapt, L"d badging " + QuotePath(path), GetApkToolLimits().badging_ms, info.badging);
}

bool RunCmdCapture(const std::wstring &program, const std::wstring &arguments, DWORD time_ms,
                   std::string &output)
{
    CaptureLimits limits;
    limits.time_ms = time_ms;
    limits.max_bytes = kBadgingMaxBytes;
    if (RunCaptured(program, arguments, L"", limits, output) == CaptureEnd::kExited)
        return true;
    output.clear();
    return false;
}

void ParseApkBadging(ApkInfo &info)
{
    std::string &report = info.badging;
    size_t kept = 0;
    for (char ch : report) {
        if (ch != ' ')
            report[kept++] = ch;
    }
    report.resize(kept);

    const struct {
        const char *prefix;
        std::string ApkInfo::*member;
    } fields[] = {
        {"package:name='", &ApkInfo::package},
        {"versionCode='", &ApkInfo::version_code},
        {"versionName='", &ApkInfo::version_name},
        {"sdkVersion:'", &ApkInfo::sdk_version},
        {"targetSdkVersion:'", &ApkInfo::target_sdk_version},
        {"application-label:'", &ApkInfo::label},
        {"application-label-zh_CN:'", &ApkInfo::label_zh_cn},
        {"launchable-activity:name='", &ApkInfo::launchable_activity},
        {"application-icon-240:'", &ApkInfo::large_icon},
        {"icon='", &ApkInfo::icon},
    };
    for (const auto &field : fields)
        info.*field.member = TextBetween(report, field.prefix, "'");
}

std::string TextBetween(const std::string &text, const std::string &prefix,
                        const std::string &terminator)
{
    std::vector<std::string> around = SplitText(text, prefix);
    if (around.size() < 2)
        return std::string();
    std::vector<std::string> value = SplitText(around[1], terminator);
    if (value.size() < 2)
        return std::string();
    return value[0];
}

std::vector<std::string> SplitText(const std::string &text, const std::string &delimiter)
{
    std::vector<std::string> pieces;
    if (delimiter.empty()) {
        pieces.push_back(text);
        return pieces;
    }
    const std::string copy = text + delimiter;
    size_t position = 0;
    while (position < copy.size()) {
        const size_t found = copy.find(delimiter, position);
        if (found == std::string::npos)
            break;
        pieces.push_back(copy.substr(position, found - position));
        position = found + delimiter.size();
    }
    return pieces;
}

bool IsUsableIconEntry(const std::string &entry)
{
    // The first character is a letter or a digit: an entry beginning with "-" would be read as
    // an option of the tool (such as "-d" with a folder of its own).
    if (entry.empty() || entry.size() > kIconEntryMaxBytes || !isalnum(static_cast<unsigned char>(entry[0])))
        return false;
    const size_t slash = entry.rfind('/');
    if (slash == std::string::npos)
        return false;
    for (char ch : entry) {
        const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
        const bool digit = ch >= '0' && ch <= '9';
        if (!letter && !digit && ch != '.' && ch != '_' && ch != '-' && ch != '/')
            return false;
    }
    for (const std::string &part : SplitText(entry, "/")) {
        if (part == "..")
            return false;
    }
    return IsSafeFileName(Utf8ToWide(entry.substr(slash + 1)));
}

bool ExtractApkIcon(const ApkInfo &info, const std::wstring &folder, const std::wstring &name)
{
    if (info.icon.empty() && info.large_icon.empty())
        return false;
    const std::wstring target = folder + L"\\" + name;
    if (PathExists(target))
        return true;
    std::string entry;
    if (info.large_icon.find('/') != std::string::npos)
        entry = info.large_icon;
    else if (info.icon.find('/') != std::string::npos)
        entry = info.icon;
    if (!IsUsableIconEntry(entry))
        return false;
    const std::wstring unzip = ToolPath(L"unzip.exe");
    if (unzip.empty() || !IsSafeFileName(name))
        return false;

    // The tool extracts into a folder of its own, so that nothing it writes meets another
    // file, and the picture is taken only once the tool has ended.
    const std::wstring work = target + L".unzip";
    RemoveFolderTree(work);
    if (!CreateDirectoryW(work.c_str(), nullptr))
        return false;
    const std::wstring base_name = Utf8ToWide(entry.substr(entry.rfind('/') + 1));
    const std::wstring arguments = L"-j " + QuotePath(info.apk_path) + L" " + QuotePath(Utf8ToWide(entry)) +
                                   L" -d " + QuotePath(work);
    CaptureLimits limits;
    limits.time_ms = GetApkToolLimits().icon_ms;
    limits.max_bytes = 64u << 10;
    std::string output;
    DWORD exit_code = 1;
    bool moved = false;
    if (RunCaptured(unzip, arguments, L"", limits, output, &exit_code) == CaptureEnd::kExited &&
        exit_code == 0) {
        const std::wstring extracted = work + L"\\" + base_name;
        moved = PathExists(extracted) && MoveFileExW(extracted.c_str(), target.c_str(), 0);
    }
    RemoveFolderTree(work);
    return moved;
}
