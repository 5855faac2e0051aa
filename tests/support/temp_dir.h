#pragma once
#include <map>
#include <string>

namespace testing_support {

// A new, empty folder under the Wine session's temporary folder, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::wstring &path() const { return path_; }        // with a trailing backslash
    std::wstring operator/(const std::wstring &name) const { return path_ + name; }

private:
    std::wstring path_;
};

bool WriteWholeFile(const std::wstring &path, const std::string &bytes);
bool ReadWholeFile(const std::wstring &path, std::string *bytes);
bool FileExists(const std::wstring &path);
bool RemoveTree(const std::wstring &folder);
// Every file and folder under `folder` (names relative to it) with its size and last write
// time, so that two snapshots differ when anything in the tree was added, removed or written.
std::map<std::wstring, std::wstring> FolderSnapshot(const std::wstring &folder);

} // namespace testing_support
