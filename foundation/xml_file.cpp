#include "foundation/xml_file.h"
#include "foundation/owned_handle.h"

#include "foundation/strings.h"
#include "foundation/xml_nesting.h"

#include <windows.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

const char kUtf8Bom[] = "\xEF\xBB\xBF";

const int kMaxBackups = 100;

// Our files nest three levels; 256 levels take TinyXML's recursion under 64 KB of stack.
const int kMaxNesting = 256;

// TinyXML steps over a UTF-8 character's bytes at once, also over a text's end when the text is
// cut short inside one: what it reads ends in a NUL for every byte it may skip.
const size_t kEndNuls = 4;

// kLoaded with the whole file in `bytes`, kMissing, or kUnreadable.
XmlLoad ReadFileBytes(const std::wstring &path, std::string &bytes)
{
    // FILE_SHARE_DELETE lets a writer replace the file while we read the old one.
    OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? XmlLoad::kMissing
                                                                              : XmlLoad::kUnreadable;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 ||
        static_cast<unsigned long long>(size.QuadPart) > static_cast<unsigned long long>(INT_MAX))
        return XmlLoad::kUnreadable;
    try {
        bytes.reserve(static_cast<size_t>(size.QuadPart) + kEndNuls);   // room for the parse's end
        bytes.resize(static_cast<size_t>(size.QuadPart));
    } catch (const std::exception &) {
        return XmlLoad::kUnreadable;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD chunk = 0;
        if (!ReadFile(file.get(), &bytes[done], static_cast<DWORD>(bytes.size() - done), &chunk,
                      nullptr))
            return XmlLoad::kUnreadable;
        if (chunk == 0)
            break;
        done += chunk;
    }
    bytes.resize(done);
    return XmlLoad::kLoaded;
}

bool WriteFileBytes(const std::wstring &path, const std::string &bytes)
{
    OwnedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD chunk = 0;
        if (!WriteFile(file.get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                       &chunk, nullptr) || chunk == 0)
            return false;
        done += chunk;
    }
    return FlushFileBuffers(file.get()) != FALSE;
}

// Names and values are mostly ASCII, which reads the same in UTF-8 and every ANSI code page:
// those skip the system's conversion (the catalogue reads thousands at every start).
bool IsAscii(const wchar_t *text)
{
    for (; *text; ++text)
        if (*text >= 0x80)
            return false;
    return true;
}

// A tag or attribute name in the ANSI code page.
std::string NameBytes(const wchar_t *name)
{
    if (!IsAscii(name))
        return WideToAnsi(name);
    std::string bytes;
    bytes.reserve(wcslen(name));
    for (; *name; ++name)
        bytes += static_cast<char>(*name);
    return bytes;
}

std::wstring ValueFromUtf8(const char *value)
{
    const char *end = value;
    while (*end && static_cast<unsigned char>(*end) < 0x80)
        ++end;
    if (*end)
        return Utf8ToWide(value);
    return std::wstring(value, end);   // ASCII widens byte by byte
}

// TinyXML reads files with every CR LF and lone CR turned into LF; do the same for memory,
// in place (a catalogue runs to megabytes).
void NormalizeLineEnds(std::string &bytes)
{
    size_t kept = bytes.find('\r');
    if (kept == std::string::npos)
        return;
    for (size_t i = kept; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            bytes[kept++] = '\n';
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            bytes[kept++] = bytes[i];
        }
    }
    bytes.resize(kept);
}

std::wstring TemporaryNameFor(const std::wstring &target)
{
    return target + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(GetCurrentThreadId()) + L".tmp";
}

bool StartsWith(const wchar_t *text, const wchar_t *prefix)
{
    size_t n = wcslen(prefix);
    return wcsncmp(text, prefix, n) == 0;
}

TiXmlElement *PreviousElement(TiXmlNode *node)
{
    TiXmlNode *p = node->PreviousSibling();
    while (p && !p->ToElement())
        p = p->PreviousSibling();
    return p ? p->ToElement() : nullptr;
}

} // namespace

// ---- XmlElementW -------------------------------------------------------------------------

bool XmlElementW::FindChildElement(const wchar_t *name, XmlElementW &child) const
{
    child.element = nullptr;
    if (!element || !name)
        return false;
    child.element = element->FirstChildElement(NameBytes(name).c_str());
    return child.element != nullptr;
}

std::wstring XmlElementW::GetElementName() const
{
    if (!element)
        return std::wstring();
    return AnsiToWide(element->Value());
}

bool XmlElementW::CreateElement(const wchar_t *name)
{
    if (!name)
        return false;
    element = new TiXmlElement(NameBytes(name).c_str());
    return true;
}

bool XmlElementW::SetAttribute(const wchar_t *name, const wchar_t *value)
{
    if (!element || !name || !value)
        return false;
    element->SetAttribute(NameBytes(name).c_str(), WideToUtf8(value).c_str());
    return true;
}

bool XmlElementW::SetIntAttribute(const wchar_t *name, int value)
{
    if (!element || !name)
        return false;
    element->SetAttribute(NameBytes(name).c_str(), std::to_string(value).c_str());
    return true;
}

bool XmlElementW::SetSizeAttribute(uint64_t size)
{
    std::wstring text = FormatWide(L"0x%08x%08x", static_cast<unsigned>(size >> 32),
                                   static_cast<unsigned>(size & 0xFFFFFFFFu));
    return SetAttribute(L"size", text.c_str());
}

std::wstring XmlElementW::GetAttribute(const wchar_t *name) const
{
    if (!element || !name)
        return std::wstring();
    const char *value = element->Attribute(NameBytes(name).c_str());
    return value ? ValueFromUtf8(value) : std::wstring();
}

int XmlElementW::GetIntAttribute(const wchar_t *name, int default_value) const
{
    if (!element)
        return 0;
    const char *value = name ? element->Attribute(NameBytes(name).c_str()) : nullptr;
    if (!value || !*value)
        return default_value;
    long long number = strtoll(value, nullptr, 10);
    if (number > INT_MAX)
        return INT_MAX;
    if (number < INT_MIN)
        return INT_MIN;
    return static_cast<int>(number);
}

uint64_t XmlElementW::GetSizeAttribute() const
{
    if (!element)
        return 0;
    const char *value = element->Attribute("size");
    if (!value || !*value)
        return 0;
    return strtoull(value, nullptr, 16);
}

// ---- XmlChildListW -----------------------------------------------------------------------

int XmlChildListW::ChildElementCount() const
{
    if (!parent)
        return 0;
    int count = 0;
    for (TiXmlElement *e = parent->FirstChildElement(); e; e = e->NextSiblingElement())
        ++count;
    return count;
}

void XmlChildListW::Forget()
{
    index = 0;
    child = nullptr;
    follower = nullptr;
}

bool XmlChildListW::ChildElementAt(int position, XmlElementW &out)
{
    if (!parent || position < 0) {
        Forget();
        return false;
    }
    // The remembered child is trusted only while the element after it still follows it.
    bool resume = child && follower && position >= index && follower->Parent() == parent &&
                  PreviousElement(follower) == child;
    TiXmlElement *found = resume ? child : parent->FirstChildElement();
    int at = resume ? index : 0;
    while (found && at < position) {
        found = found->NextSiblingElement();
        ++at;
    }
    if (!found) {
        Forget();
        return false;
    }
    index = position;
    child = found;
    follower = found->NextSiblingElement();
    out.element = found;
    return true;
}

namespace {

// ParseXmlBytes for a text of the caller's own, which gets its end NULs in place (no copy
// where its capacity has room for them) and is given back as it was.
bool ParseOwnText(TiXmlDocument &document, std::string &text)
{
    document.Clear();
    document.ClearError();
    if (XmlNestingExceeds(text.data(), text.size(), kMaxNesting))
        return false;
    const size_t size = text.size();
    try {
        text.append(kEndNuls, '\0');
    } catch (const std::exception &) {
        return false;
    }
    document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    text.resize(size);
    return !document.Error();
}

} // namespace

bool ParseXmlBytes(TiXmlDocument &document, const char *bytes, size_t size)
{
    std::string text;
    try {
        text.reserve(size + kEndNuls);
        text.assign(bytes, size);
    } catch (const std::exception &) {
        return false;
    }
    return ParseOwnText(document, text);
}

// ---- XmlDocW -----------------------------------------------------------------------------

bool XmlDocW::LoadFile(const wchar_t *path)
{
    if (!path)
        return false;
    path_ = path;
    document_.Clear();
    document_.ClearError();
    utf8_bom_ = false;
    std::string bytes;
    last_load_ = ReadFileBytes(path_, bytes);
    if (last_load_ != XmlLoad::kLoaded)
        return false;
    utf8_bom_ = bytes.compare(0, 3, kUtf8Bom) == 0;
    NormalizeLineEnds(bytes);
    if (!ParseOwnText(document_, bytes))
        last_load_ = XmlLoad::kMalformed;
    return last_load_ == XmlLoad::kLoaded;
}

bool XmlDocW::MoveAside()
{
    if (path_.empty() || GetFileAttributesW(path_.c_str()) == INVALID_FILE_ATTRIBUTES)
        return true;
    if (last_load_ == XmlLoad::kUnreadable)
        return false;
    for (int number = 1; number <= kMaxBackups; ++number) {
        std::wstring backup = path_ + L".bak" + (number == 1 ? L"" : std::to_wstring(number));
        if (MoveFileExW(path_.c_str(), backup.c_str(), MOVEFILE_WRITE_THROUGH))
            return true;
        DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS)
            return false;
    }
    return false;
}

bool XmlDocW::LoadOrReset(const wchar_t *path, const wchar_t *default_text)
{
    if (LoadFile(path))
        return true;
    if (!path || (last_load_ != XmlLoad::kMissing && last_load_ != XmlLoad::kMalformed))
        return false;
    if (!MoveAside())
        return false;
    return Parse(default_text) && SaveFile(path);
}

bool XmlDocW::Parse(const wchar_t *text)
{
    if (!text)
        return false;
    // A byte-order mark in front of the markup, also one that was decoded as ANSI text.
    if (StartsWith(text, L"\xFEFF<"))
        text += 1;
    else if (StartsWith(text, L"\x00EF\x00BB\x00BF<"))
        text += 3;
    std::string utf8 = WideToUtf8(text);
    if (utf8.empty())
        return false;

    bool parsed = ParseOwnText(document_, utf8);
    utf8_bom_ = false;

    // The remembered file is about to be replaced by this content: keep it beside.
    MoveAside();
    return parsed;
}

bool XmlDocW::GetRoot(XmlElementW &root)
{
    root.element = document_.RootElement();
    return root.element != nullptr;
}

bool XmlDocW::SaveFile(const wchar_t *path) const
{
    std::wstring target = path ? std::wstring(path) : path_;
    if (target.empty())
        return false;

    TiXmlPrinter printer;
    document_.Accept(&printer);
    std::string bytes = utf8_bom_ ? std::string(kUtf8Bom) : std::string();
    bytes.append(printer.CStr(), printer.Size());

    std::wstring temporary = TemporaryNameFor(target);
    if (!WriteFileBytes(temporary, bytes) ||
        !MoveFileExW(temporary.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}
