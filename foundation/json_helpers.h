#pragma once
#include <json/json.h>
#include <string>

// Parses the first JSON object in `text` (anything before its "{" is skipped).
bool ParseJsonText(const char *text, Json::Value &root);
// Sets `out` from a string value, or from the first element of an array (recursively);
// leaves it unchanged for any other kind. `scratch` (may be null) holds `scratch_length` chars.
void JsonValueToWide(const Json::Value &value, std::wstring &out, wchar_t *scratch,
                     size_t scratch_length);
