#pragma once
// Stages the announced browser setup as "setup.exe" in the per-user "velmora" folder.
#include <string>

// What the update-check answer offers; members that are missing or not strings are empty.
struct SetupOffer {
    std::string version;   // "newver": four decimal numbers joined by dots
    std::string url;       // "url": UTF-8 download address
    std::string md5;       // "md5": 32 hex digits
};

// Position of the first "/param=" in `text` (case-sensitive), or -1.
int FindParamSwitch(const wchar_t *text);
// Reads the offer from the Base64 text of the update-check answer. False when the answer does
// not decode to a JSON object with "code", "data" and "ret", "ret" is not 1, or "data" is not
// an object.
bool ReadSetupOffer(const std::wstring &base64_answer, SetupOffer &offer);
// Appends "\velmora\setup.exe".
void AppendSetupPath(std::wstring &folder);
// The staging run for the process command line.
void RunUpdate();
