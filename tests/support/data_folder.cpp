/*
 * Sets up a temporary local application-data folder with the library's sub-folders and points the
 * library's global configuration at it. UsePaths gives no drives, so no game folder is chosen from
 * a drive.
 */
#include <windows.h>

#include "tests/support/data_folder.h"

#include <vector>

#include "foundation/global_config.h"

namespace testing_support {

TestDataFolder::TestDataFolder(const std::wstring &local_name)
{
    // With an empty name the temporary root is used without its trailing backslash, since local_
    // is kept without one.
    local_ = local_name.empty() ? root_.path().substr(0, root_.path().size() - 1) : root_ / local_name;
    // Folders are made parents first, because CreateDirectoryW makes only one level at a time.
    for (const wchar_t *folder : {L"", L"\\Velmora", L"\\Velmora\\Games", L"\\Velmora\\png"})
        CreateDirectoryW((local_ + folder).c_str(), nullptr);
}

std::wstring TestDataFolder::MakeFolder(const std::wstring &name) const
{
    const std::wstring folder = root_ / name + L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

void TestDataFolder::UsePaths(const std::wstring &program_dir) const
{
    CGlobalConfig::Instance().InitPaths(program_dir, local_, [] { return std::vector<DriveInfo>(); });
}

} // namespace testing_support
