/*
 * Grows and frees the paged position table. Grow adds at most one page per call and Reserve
 * repeats it until the target is met. ResizePage reallocates a single page and copies its old
 * records. Records in full pages keep their addresses; only the partial last page is reallocated.
 */
#include "xmldoc/xml_pos_tree.h"

#include <cstring>
#include <new>

int XmlPosTree::PageRecords(int page) const
{
    if (capacity_ == 0)
        return 0;
    // With capacity 70000, lastPage is 1 and page 1 holds 70000 - 65536 = 4464 records.
    int lastPage = (capacity_ - 1) >> kPageBits;
    if (page < lastPage)
        return kPageSize;
    if (page == lastPage)
        return capacity_ - (lastPage << kPageBits);
    return 0;
}

// Gives `page` room for exactly `records`, keeping the records it already holds.
static bool ResizePage(std::unique_ptr<XmlElemPos[]> &page, int oldRecords, int records)
{
    // Allocation with nothrow turns an out-of-memory failure into a false return. The records are
    // copied with memcpy.
    std::unique_ptr<XmlElemPos[]> fresh(new (std::nothrow) XmlElemPos[records]);
    if (!fresh)
        return false;
    int keep = oldRecords < records ? oldRecords : records;
    if (page && keep > 0)
        std::memcpy(fresh.get(), page.get(), sizeof(XmlElemPos) * keep);
    page = std::move(fresh);
    return true;
}

bool XmlPosTree::Grow(int records)
{
    if (records <= capacity_)
        return true;
    int lastPage = capacity_ ? (capacity_ - 1) >> kPageBits : 0;
    int newPage = (records - 1) >> kPageBits;
    // A request more than one page ahead is capped at the next full page. From capacity 100,
    // asking for 200000 yields newPage 1 and 131072 records.
    if (newPage > lastPage + 1) {
        newPage = lastPage + 1;
        records = (lastPage + 2) << kPageBits;
    }
    if (newPage >= static_cast<int>(pages_.capacity()))
        pages_.reserve(2 * newPage + 4);
    if (static_cast<int>(pages_.size()) <= newPage)
        pages_.resize(newPage + 1);

    // The partial last page is filled to kPageSize before a new page starts, so only the last page
    // is ever partial.
    if (newPage > lastPage && PageRecords(lastPage) < kPageSize) {
        if (!ResizePage(pages_[lastPage], PageRecords(lastPage), kPageSize))
            return false;
    }
    if (!ResizePage(pages_[newPage], PageRecords(newPage), records - (newPage << kPageBits)))
        return false;
    capacity_ = records;
    return true;
}

bool XmlPosTree::Reserve(int records)
{
    while (capacity_ < records) {
        if (!Grow(records))
            return false;
    }
    return true;
}

void XmlPosTree::Clear()
{
    pages_.clear();
    pages_.shrink_to_fit();
    capacity_ = 0;
}
