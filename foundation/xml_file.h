#pragma once
// Wide-string layer over TinyXML for the game centre's XML files.
// Tag and attribute names go to TinyXML in the ANSI code page, attribute values in UTF-8.
// None of these types locks: a document, its references and cursors belong to one thread.
#include <tinyxml.h>

#include <cstdint>
#include <string>

// Non-owning reference to one element; null until an operation fills it.
struct XmlElementW {
    TiXmlElement *element = nullptr;

    XmlElementW() = default;
    explicit XmlElementW(TiXmlElement *e) : element(e) {}

    // First child element whose tag equals `name` exactly (case-sensitive).
    bool FindChildElement(const wchar_t *name, XmlElementW &child) const;
    std::wstring GetElementName() const;
    // Points this reference at a new, unlinked element; link it with TinyXML's LinkEndChild,
    // which hands it to the document.
    bool CreateElement(const wchar_t *name);

    bool SetAttribute(const wchar_t *name, const wchar_t *value);
    bool SetIntAttribute(const wchar_t *name, int value);
    // "size" as "0x%08x%08x" (high word, then low word).
    bool SetSizeAttribute(uint64_t size);
    std::wstring GetAttribute(const wchar_t *name) const;
    // Decimal value of the leading digits; `default_value` when missing or empty.
    int GetIntAttribute(const wchar_t *name, int default_value) const;
    uint64_t GetSizeAttribute() const;
};

// Cursor over a parent's child elements that remembers its last position, so that asking
// for index 0, 1, 2 ... walks the children once.
struct XmlChildListW {
    TiXmlElement *parent = nullptr;
    int index = 0;                       // index of `child` among the child elements
    TiXmlElement *child = nullptr;       // the remembered child
    TiXmlElement *follower = nullptr;    // the child element after it when it was found

    XmlChildListW() = default;
    explicit XmlChildListW(TiXmlElement *p) : parent(p) {}
    explicit XmlChildListW(const XmlElementW &p) : parent(p.element) {}

    int ChildElementCount() const;
    // False when `position` is past the end: the remembered position is cleared and `out`
    // is left as it was.
    bool ChildElementAt(int position, XmlElementW &out);

private:
    void Forget();
};

// What the last `XmlDocW::LoadFile` found.
enum class XmlLoad {
    kNone,         // nothing loaded yet
    kLoaded,
    kMissing,      // no file at the path
    kUnreadable,   // the file is there but could not be read (held by another program, a read
                   // error, too large): its content is unknown and must be left alone
    kMalformed,    // read whole, but not well formed, or nested deeper than any file of ours
};

// The one way bytes reach TinyXML's parser: replaces the document's content by `bytes`
// (`size` of them, no NUL needed); false when they do not parse, or nest deeper than any
// document of ours, which is then not handed to TinyXML at all. Nothing past `size` is read.
bool ParseXmlBytes(TiXmlDocument &document, const char *bytes, size_t size);

// An XML document that remembers the file it was loaded from.
// Files are read and written by their wide paths; a save writes a temporary file beside the
// target and moves it over the target only when it is complete.
class XmlDocW {
public:
    XmlDocW() = default;
    XmlDocW(const XmlDocW &) = delete;
    XmlDocW &operator=(const XmlDocW &) = delete;

    // Remembers `path` and loads the document from it; false when the file cannot be read or
    // does not parse (`LastLoad` tells which).
    bool LoadFile(const wchar_t *path);
    XmlLoad LastLoad() const { return last_load_; }
    // Replaces the content by `text`; true only when the text parsed (a text nested deeper
    // than any document of ours is not parsed, and leaves the document empty). When a path is
    // remembered and its last load did not find it unreadable, the file there is moved aside
    // to a backup of its own ("<name>.bak", else "<name>.bak2", "<name>.bak3", ...; an
    // existing backup is never replaced) so that resetting a file never loses a user's data.
    bool Parse(const wchar_t *text);
    // The reset pattern of the game centre's files: loads `path`; a missing file, or one that
    // is not well formed (moved aside as by `Parse`), is replaced by `default_text` and saved.
    // False, with the file untouched, when it could not be read or not be moved aside.
    bool LoadOrReset(const wchar_t *path, const wchar_t *default_text);
    bool GetRoot(XmlElementW &root);
    // Saves to `path`, or to the remembered path when `path` is null.
    bool SaveFile(const wchar_t *path = nullptr) const;

    const std::wstring &Path() const { return path_; }

private:
    bool MoveAside();

    std::wstring path_;
    TiXmlDocument document_;
    bool utf8_bom_ = false;              // the loaded file began with a UTF-8 byte-order mark
    XmlLoad last_load_ = XmlLoad::kNone;
};
