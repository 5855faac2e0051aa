#pragma once
// Symbolic links made in the host's file system under the Wine prefix ("ln -s"): Wine shows them
// as reparse points, the way Windows shows a junction or a symbolic link, so the tests can put a
// link to an outside folder where the uninstaller deletes. Wine cannot remove such a link
// itself; the tests remove theirs with RemoveHostLink.
#include <string>
#include <vector>

// Makes `link` a symbolic link to `target` (both Windows paths on a drive of the prefix; the
// target should exist). True when the link shows within the time limit: as a reparse point when
// it leads to a folder (Wine shows a link to a file as that file).
bool MakeHostLink(const std::wstring &link, const std::wstring &target);
// Removes such a link (never what it leads to). True when it is gone within the time limit.
bool RemoveHostLink(const std::wstring &link);

// Links made for one test, removed when it ends however it ends.
class HostLinks {
public:
    HostLinks() = default;
    ~HostLinks();
    HostLinks(const HostLinks &) = delete;
    HostLinks &operator=(const HostLinks &) = delete;
    bool Make(const std::wstring &link, const std::wstring &target);
    // Removes the links made so far, the last first.
    void RemoveAll();

private:
    std::vector<std::wstring> made_;
};

// What lies behind the links: a folder outside the tree being deleted, with a file and a
// sub-folder with a file, and a file beside the folder ("<path>.txt").
struct OutsideFolder {
    explicit OutsideFolder(const std::wstring &path);
    // Whether all three files are there with their content.
    bool Intact() const;

    std::wstring path;
    std::wstring file;
    bool ok = false;
};
