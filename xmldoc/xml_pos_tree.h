#pragma once
// The element position table of XmlDoc: one fixed-size record per element, held in large pages
// and addressed by index, so that growing the table never moves a position.
#include <cstdint>
#include <memory>
#include <vector>

// Limits of the packed words of XmlElemPos.
const int kXmlMaxStartTagLength = 0x3FFFFF;     // 22 bits
const int kXmlMaxEndTagLength = 0x3FF;          // 10 bits
const int kXmlMaxLevel = 0xFFFF;                // 16 bits

// Bits of XmlElemPos::levelFlags above the nesting level.
const uint32_t kXmlLevelMask = 0xFFFF;
const uint32_t kXmlPosFirstChild = 0x80000;     // first child of its parent
const uint32_t kXmlPosNoEndTag = 0x100000;      // start tag whose end tag never came
const uint32_t kXmlPosFault = 0x200000;         // a fault lay directly inside this element
const uint32_t kXmlPosNotWellFormed = 0x800000; // document record only

// One element. Offsets and lengths count UTF-16 units of the document text. Record 0 is the
// document itself: its length is the text length and its first child the root element.
struct XmlElemPos {
    int32_t start;          // offset of the '<' of the start tag
    int32_t length;         // whole element; just the start tag when it has no end tag
    uint32_t tagLengths;    // low 22 bits: start-tag length, high 10 bits: end-tag length
    uint32_t levelFlags;    // low 16 bits: nesting level (root 0), then the kXmlPos* bits
    int32_t parent;         // 0 for a top-level element
    int32_t firstChild;     // 0 = none
    int32_t nextSibling;    // 0 = last
    int32_t prevSibling;    // the first child's word holds the last child

    int StartTagLength() const { return static_cast<int>(tagLengths & kXmlMaxStartTagLength); }
    int EndTagLength() const { return static_cast<int>(tagLengths >> 22); }
    int Level() const { return static_cast<int>(levelFlags & kXmlLevelMask); }
    void SetTagLengths(int startTag, int endTag)
    {
        tagLengths = static_cast<uint32_t>(startTag) | (static_cast<uint32_t>(endTag) << 22);
    }
};
static_assert(sizeof(XmlElemPos) == 32, "an element position is eight 32-bit words");

// Paged array of XmlElemPos. Position i lives in page i >> 16 at slot i & 0xFFFF; every page
// holds 65,536 records except the last, which holds just what the capacity needs.
class XmlPosTree {
public:
    static const int kPageBits = 16;
    static const int kPageSize = 1 << kPageBits;

    XmlPosTree() = default;
    XmlPosTree(const XmlPosTree &) = delete;
    XmlPosTree &operator=(const XmlPosTree &) = delete;

    int Capacity() const { return capacity_; }
    // Grows towards `records`, by at most one page per call; false when memory ran out.
    bool Grow(int records);
    // Grows until the table holds at least `records`.
    bool Reserve(int records);
    // Frees every page.
    void Clear();

    XmlElemPos &operator[](int i) { return pages_[i >> kPageBits][i & (kPageSize - 1)]; }
    const XmlElemPos &operator[](int i) const { return pages_[i >> kPageBits][i & (kPageSize - 1)]; }

private:
    int PageRecords(int page) const;

    std::vector<std::unique_ptr<XmlElemPos[]>> pages_;
    int capacity_ = 0;
};
