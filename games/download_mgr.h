#pragma once
// Downloads of plain files through the Xunlei engine, kept in "Download.xml".
#include <string>

class CDownloadMgr {
public:
    static CDownloadMgr &Instance();

    // Adds a download of `url`; returns its item id, 0 when nothing was added.
    int AddTask(const std::wstring &url);

private:
    CDownloadMgr() = default;
};
