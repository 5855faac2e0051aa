#include "foundation/json_helpers.h"

#include <cstring>
#include <cwchar>
#include <memory>

#include "foundation/strings.h"

bool ParseJsonText(const char *text, Json::Value &root)
{
    if (!text)
        return false;
    const char *begin = strchr(text, '{');
    if (!begin)
        return false;
    try {
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        if (!reader->parse(begin, begin + strlen(begin), &root, &errors))
            return false;
        return root.isObject() || root.isNull();
    } catch (...) {
        // The reader throws for input nested beyond its depth limit; that is a parse failure.
        return false;
    }
}

void JsonValueToWide(const Json::Value &value, std::wstring &out, wchar_t *scratch,
                     size_t scratch_length)
{
    try {
        const Json::Value *current = &value;
        while (current->isArray() && current->size() > 0)
            current = &(*current)[0u];
        if (!current->isString())
            return;

        std::wstring text = Utf8ToWide(current->asString());
        if (scratch && scratch_length > 0) {
            // The caller's buffer gets what fits; out always gets the whole text.
            size_t copied = text.size() < scratch_length - 1 ? text.size() : scratch_length - 1;
            wmemcpy(scratch, text.c_str(), copied);
            scratch[copied] = L'\0';
        }
        if (out != text)
            out = text;
    } catch (...) {
        // A value that cannot be read leaves out as it was.
    }
}
