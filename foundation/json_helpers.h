#pragma once
#include <json/json.h>
#include <string>

// Neither function lets an exception out.

// Parses the first JSON object in UTF-8 `text` (anything before its "{" is skipped). False
// for a null text, no brace, a parse error or a root that is not an object.
bool ParseJsonText(const char *text, Json::Value &root);
// Sets `out` from a string value, or from the first element of an array (recursively);
// leaves it unchanged for any other kind. `scratch` (may be null) holds `scratch_length` chars
// and receives as much of the text as fits, NUL-terminated; `out` always gets all of it.
void JsonValueToWide(const Json::Value &value, std::wstring &out, wchar_t *scratch,
                     size_t scratch_length);
