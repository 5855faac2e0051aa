#pragma once
// APK inspection with the packaging tools of the program folder: "aapt.exe" reports the
// package's badging, "unzip.exe" takes its icon picture out of the archive.
#include <windows.h>

#include <string>
#include <vector>

#include "games/ludora_settings.h"   // ApkToolLimits

// What the badging report says of a package; the values are the tool's bytes (UTF-8).
struct ApkInfo {
    std::string package;
    std::string version_code;
    std::string version_name;
    std::string sdk_version;
    std::string target_sdk_version;
    std::string label;
    std::string label_zh_cn;
    std::string launchable_activity;
    std::string icon;              // archive entry of the icon picture
    std::string large_icon;        // archive entry of the 240 dpi icon picture
    std::string badging;           // the tool's whole output, blanks removed once parsed
    std::wstring apk_path;         // the file inspected
};

// Inspects the APK at `path`: every member empty, then the badging report and its parse.
ApkInfo GetApkInfo(const std::wstring &path);
// Sets the APK path and fills the badging report from "aapt.exe d badging <path>".
void RunAaptBadging(ApkInfo &info, const std::wstring &path);
// Runs `program` (full path) with `arguments` directly, hidden, and collects its standard
// output and error. False when it could not be started, ran past `time_ms` or wrote more than
// the size limit; `output` is then empty.
bool RunCmdCapture(const std::wstring &program, const std::wstring &arguments, DWORD time_ms,
                   std::string &output);
// Fills the members from the badging report, after removing every blank from it.
void ParseApkBadging(ApkInfo &info);
// The text between the first `prefix` and the first `terminator` after it; empty when either
// is missing or the terminator comes only after a second `prefix`.
std::string TextBetween(const std::string &text, const std::string &prefix,
                        const std::string &terminator);
// The pieces of `text` between delimiters, empty ones included; the whole text when it holds
// no delimiter.
std::vector<std::string> SplitText(const std::string &text, const std::string &delimiter);

// Whether an icon entry of the badging report may be handed to the extraction tool: a path
// inside the archive with a folder part, of letters, digits, ".", "_", "-" and "/", beginning
// with a letter or digit, no ".." part, at most 259 bytes, and a base name that can be a file
// name.
bool IsUsableIconEntry(const std::string &entry);
// Puts the APK's icon picture at `folder` + "\" + `name`. True when that file exists already
// or the picture was put there.
bool ExtractApkIcon(const ApkInfo &info, const std::wstring &folder, const std::wstring &name);
