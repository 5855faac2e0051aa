#pragma once
// The game centre's folders in a temporary local application-data folder, for tests that run
// the library's code in their own process: the data folder "<local>\Velmora\" with its "Games"
// folder (being there, it is the game folder, so no drive is ever chosen) and "png". Tests
// that include this link test_data_folder (and with it the foundation library).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/temp_dir.h"

namespace testing_support {

class TestDataFolder {
public:
    // `local_name` empty: the temporary folder itself is the local application-data folder;
    // otherwise a folder of that name in it is.
    explicit TestDataFolder(const std::wstring &local_name = L"");
    TestDataFolder(const TestDataFolder &) = delete;
    TestDataFolder &operator=(const TestDataFolder &) = delete;

    const std::wstring &root() const { return root_.path(); }   // with a trailing backslash
    const std::wstring &local_app_data() const { return local_; } // without one
    // A new folder `name` in the temporary folder, with a trailing backslash.
    std::wstring MakeFolder(const std::wstring &name) const;
    // Makes `program_dir` (trailing backslash) the process's program folder and this folder
    // its local application-data folder, with no drives to choose a game folder from.
    void UsePaths(const std::wstring &program_dir) const;

private:
    TempDir root_;
    std::wstring local_;
};

// The environment of a test program around one TestDataFolder, made before the first test and
// removed after the last. An environment that derives from it calls its SetUp first.
class DataFolderEnvironment : public ::testing::Environment {
public:
    explicit DataFolderEnvironment(const std::wstring &local_name = L"") : local_name_(local_name) {}
    void SetUp() override { folder_.reset(new TestDataFolder(local_name_)); }
    void TearDown() override { folder_.reset(); }
    TestDataFolder &folder() const { return *folder_; }

private:
    std::wstring local_name_;
    std::unique_ptr<TestDataFolder> folder_;
};

} // namespace testing_support
