// The uninstaller's mends and helpers that need no window: what a folder deletion may touch,
// folder links it never follows and which reparse points are links, the --path= switch, the
// copy's name and held folder, files in use, and the small helpers of the feedback page.
// Manifest entries are tested with the worker.
#include <gtest/gtest.h>

#include <windows.h>

#include <shlobj.h>

#include <algorithm>

#include "foundation/strings.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"
#include "tests/uninstaller/host_links.h"
#include "tests/uninstaller/install_fixture.h"
#include "uninstaller/delete_guard.h"
#include "uninstaller/no_follow.h"
#include "uninstaller/startup.h"
#include "uninstaller/sys_utils.h"
#include "uninstaller/tree_delete.h"
#include "uninstaller/uninstall_worker.h"

using namespace testing_support;

namespace {

std::wstring Special(int csidl)
{
    wchar_t folder[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, folder);
    return folder;
}

TEST(DeleteGuard, RootsSystemAndProfileFoldersAreNeverDeleted)
{
    TempDir dir;
    std::wstring install = dir / L"App";
    ASSERT_TRUE(CreateDirectoryTree(install + L"\\MiniTP"));
    ASSERT_TRUE(WriteWholeFile(install + L"\\velmora.exe", "main"));
    RecordInstallFolder(install);
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    std::wstring profile = Special(CSIDL_PROFILE);
    struct Case {
        std::wstring path;
        TreeDeletion verdict;
    } cases[] = {
        {L"C:\\", TreeDeletion::kProtectedFolder},
        {L"C:", TreeDeletion::kProtectedFolder},
        {L"C:/", TreeDeletion::kProtectedFolder},
        {L"\\\\server\\share", TreeDeletion::kProtectedFolder},
        {windows, TreeDeletion::kProtectedFolder},
        {std::wstring(windows) + L"\\system32", TreeDeletion::kProtectedFolder},
        {Special(CSIDL_PROGRAM_FILES), TreeDeletion::kProtectedFolder},
        {Special(CSIDL_PROGRAM_FILESX86), TreeDeletion::kProtectedFolder},
        {profile, TreeDeletion::kProtectedFolder},
        {profile + L"\\", TreeDeletion::kProtectedFolder},
        {profile.substr(0, profile.find_last_of(L'\\')), TreeDeletion::kProtectedFolder},
        {Special(CSIDL_DESKTOPDIRECTORY), TreeDeletion::kProtectedFolder},
        {Special(CSIDL_PERSONAL), TreeDeletion::kProtectedFolder},
        {Special(CSIDL_LOCAL_APPDATA), TreeDeletion::kProtectedFolder},
        {Special(CSIDL_LOCAL_APPDATA) + L"\\velmora\\..", TreeDeletion::kProtectedFolder},
        {Special(CSIDL_APPDATA), TreeDeletion::kProtectedFolder},
        {Special(CSIDL_COMMON_PROGRAMS), TreeDeletion::kProtectedFolder},
        {Special(CSIDL_COMMON_APPDATA), TreeDeletion::kProtectedFolder},
        {L"", TreeDeletion::kEmptyPath},
        // Literal prefixes: what follows them is resolved like any other path, and a device is
        // no folder to delete.
        {L"\\\\?\\" + std::wstring(windows) + L"\\system32\\..", TreeDeletion::kProtectedFolder},
        {L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\Windows", TreeDeletion::kProtectedFolder},
        {L"\\\\.\\PhysicalDrive0", TreeDeletion::kProtectedFolder},
        {L"\\\\?\\" + install + L"\\MiniTP\\..", TreeDeletion::kAllowed},
        {install, TreeDeletion::kAllowed},
        {install + L"\\", TreeDeletion::kAllowed},
        {install + L"\\MiniTP", TreeDeletion::kAllowed},
        {install + L"\\MiniTP\\..", TreeDeletion::kAllowed},
        {Special(CSIDL_LOCAL_APPDATA) + L"\\velmora", TreeDeletion::kAllowed},
        {Special(CSIDL_COMMON_PROGRAMS) + L"\\Velmora", TreeDeletion::kAllowed},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.verdict, CheckTreeDeletion(c.path)) << WideToUtf8(c.path);
    // The path to delete is the one checked.
    std::wstring checked;
    EXPECT_EQ(TreeDeletion::kAllowed, CheckTreeDeletion(L"\\\\?\\" + install + L"\\MiniTP\\..\\MiniTP", &checked));
    EXPECT_EQ(NormalisePath(install + L"\\MiniTP"), checked);
    RecordInstallFolder(L"");
}

TEST(DeleteGuard, TheInstallFolderGoesOnlyWhenItHeldTheMainProgram)
{
    TempDir dir;
    std::wstring tools = dir / L"Tools";
    std::wstring install = tools + L"\\App";
    ASSERT_TRUE(CreateDirectoryTree(install + L"\\sub"));
    RecordInstallFolder(install);
    ASSERT_TRUE(WriteWholeFile(install + L"\\velmora.exe", "main"));   // after the start: too late
    EXPECT_EQ(TreeDeletion::kNotProductFolder, CheckTreeDeletion(install));
    EXPECT_EQ(TreeDeletion::kAllowed, CheckTreeDeletion(install + L"\\sub"));
    RecordInstallFolder(install);
    EXPECT_EQ(TreeDeletion::kAllowed, CheckTreeDeletion(install));
    DeleteFileW((install + L"\\velmora.exe").c_str());
    EXPECT_EQ(TreeDeletion::kAllowed, CheckTreeDeletion(install)) << "the worker may have deleted it by now";
    EXPECT_EQ(TreeDeletion::kNotProductFolder, CheckTreeDeletion(tools)) << "a folder above the install folder";
    RecordInstallFolder(L"");
}

// An install folder moved behind a link: under either path it is the folder where it really
// lies, and the folders above its real place are as protected as those above its given one.
TEST(DeleteGuard, TheInstallFolderIsWhereItReallyLies)
{
    TempDir dir;
    std::wstring real = dir / L"Moved\\App";
    ASSERT_TRUE(CreateDirectoryTree(real));
    ASSERT_TRUE(WriteWholeFile(real + L"\\velmora.exe", "main"));
    HostLinks links;
    ASSERT_TRUE(links.Make(dir / L"App", real));
    RecordInstallFolder(dir / L"App");
    for (const std::wstring &spelling : {dir / L"App", real}) {
        std::wstring checked;
        EXPECT_EQ(TreeDeletion::kAllowed, CheckTreeDeletion(spelling, &checked)) << WideToUtf8(spelling);
        EXPECT_EQ(NormalisePath(real), checked) << WideToUtf8(spelling);
    }
    EXPECT_EQ(TreeDeletion::kNotProductFolder, CheckTreeDeletion(dir / L"Moved"));
    RecordInstallFolder(L"");
}

// A read-only file stays, and so do the folders that hold it.
TEST(DeleteGuard, DeleteDirectoryTreeKeepsReadOnlyFiles)
{
    TempDir dir;
    std::wstring tree = dir / L"tree";
    ASSERT_TRUE(CreateDirectoryTree(tree + L"\\a\\b"));
    ASSERT_TRUE(WriteWholeFile(tree + L"\\a\\b\\f.txt", "x"));
    ASSERT_TRUE(WriteWholeFile(tree + L"\\ro.txt", "x"));
    SetFileAttributesW((tree + L"\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    DeleteDirectoryTree(tree);
    EXPECT_FALSE(FileExists(tree + L"\\a"));
    EXPECT_TRUE(FileExists(tree + L"\\ro.txt"));
    SetFileAttributesW((tree + L"\\ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteDirectoryTree(tree);
    EXPECT_FALSE(FileExists(tree));
}

// Programs whose current folders are the tree and one of its sub-folders: every file goes,
// however deep, and so do the folders no program uses; the two folders in use stay, and go once
// the programs have ended.
TEST(FoldersInUse, AFolderThatIsAProgramsCurrentFolderIsEmptied)
{
    TempDir dir;
    OutsideFolder outside(dir / L"outside");
    ASSERT_TRUE(outside.ok);
    std::wstring tree = dir / L"tree";
    ASSERT_TRUE(CreateDirectoryTree(tree + L"\\used\\inner"));
    ASSERT_TRUE(CreateDirectoryTree(tree + L"\\free"));
    const std::wstring files[] = {tree + L"\\top.txt", tree + L"\\used\\a.txt",
                                  tree + L"\\used\\inner\\b.txt", tree + L"\\free\\c.txt"};
    for (const std::wstring &file : files)
        ASSERT_TRUE(WriteWholeFile(file, "x"));
    {
        ProgramInFolder in_tree(tree);
        ProgramInFolder in_used(tree + L"\\used");
        ASSERT_TRUE(in_tree.holds_folder() && in_used.holds_folder());
        DeleteDirectoryTree(tree);
        for (const std::wstring &file : files)
            EXPECT_FALSE(FileExists(file)) << WideToUtf8(file);
        EXPECT_FALSE(FileExists(tree + L"\\used\\inner"));
        EXPECT_FALSE(FileExists(tree + L"\\free"));
        EXPECT_TRUE(FileExists(tree + L"\\used")) << "a folder in use was removed";
        EXPECT_TRUE(FileExists(tree));
    }
    EXPECT_TRUE(outside.Intact());
    DeleteDirectoryTree(tree);
    EXPECT_FALSE(FileExists(tree)) << "the folders stay once nobody uses them";
}

// Folder links are removed without entering them: a link to a folder or a file, in the tree at
// any depth or as the tree itself, leaves what it leads to as it was. (Wine shows a host symbolic
// link as a reparse point but cannot remove one, so the links themselves stay here.)
TEST(FolderLinks, LinksAtAnyDepthAreNeverEntered)
{
    TempDir dir;
    OutsideFolder outside(dir / L"outside");
    ASSERT_TRUE(outside.ok);
    std::wstring tree = dir / L"tree";
    ASSERT_TRUE(CreateDirectoryTree(tree + L"\\a\\b\\c"));
    ASSERT_TRUE(WriteWholeFile(tree + L"\\a\\b\\c\\plain.txt", "x"));
    ASSERT_TRUE(WriteWholeFile(tree + L"\\a\\plain.txt", "x"));
    const struct {
        std::wstring link;
        std::wstring target;
    } links[] = {
        {tree + L"\\top", outside.path},
        {tree + L"\\a\\b\\c\\deep", outside.path},
        {tree + L"\\a\\file.txt", outside.file},
        {dir / L"whole", outside.path},   // the tree asked for is itself a link
    };
    for (const auto &link : links)
        ASSERT_TRUE(MakeHostLink(link.link, link.target)) << WideToUtf8(link.link);

    DeleteDirectoryTree(tree);
    DeleteDirectoryTree(dir / L"whole");
    EXPECT_TRUE(outside.Intact()) << "a link was followed";
    EXPECT_FALSE(FileExists(tree + L"\\a\\b\\c\\plain.txt"));
    EXPECT_FALSE(FileExists(tree + L"\\a\\plain.txt"));
}

const char *KindName(EntryKind kind)
{
    switch (kind) {
    case EntryKind::kMissing:
        return "missing";
    case EntryKind::kFile:
        return "file";
    case EntryKind::kFolder:
        return "folder";
    case EntryKind::kLink:
        return "link";
    case EntryKind::kElsewhere:
        return "elsewhere";
    case EntryKind::kUnopened:
        break;
    }
    return "unopened";
}

// Only a name surrogate is a link. Any other reparse point (a folder or file that a sync
// client keeps in the cloud, a compressed or deduplicated file) is the folder or file it is, and
// is placed like a plain one. Wine can make no reparse tag, so the rule is shown where it is
// decided: on the attributes and tag that a handle or a directory record gives.
TEST(FolderLinks, OnlyANameSurrogateIsALink)
{
    const DWORD kReparse = FILE_ATTRIBUTE_REPARSE_POINT;
    const DWORD kFolder = FILE_ATTRIBUTE_DIRECTORY;
    const DWORD kArchive = FILE_ATTRIBUTE_ARCHIVE;
    const struct {
        const char *what;
        DWORD attributes;
        DWORD tag;
        bool in_place;
        EntryKind kind;
    } cases[] = {
        {"symbolic link to a folder", kReparse | kFolder, 0xA000000C, true, EntryKind::kLink},
        {"symbolic link to a file", kReparse | kArchive, 0xA000000C, true, EntryKind::kLink},
        {"junction", kReparse | kFolder, 0xA0000003, true, EntryKind::kLink},
        {"junction not in its place", kReparse | kFolder, 0xA0000003, false, EntryKind::kLink},
        {"synced folder", kReparse | kFolder, 0x9000701A, true, EntryKind::kFolder},
        {"synced file", kReparse | kArchive, 0x9000601A, true, EntryKind::kFile},
        {"compressed file", kReparse | kArchive, 0x80000017, true, EntryKind::kFile},
        {"deduplicated file", kReparse | kArchive, 0x80000013, true, EntryKind::kFile},
        {"synced folder not in its place", kReparse | kFolder, 0x9000701A, false,
         EntryKind::kElsewhere},
        {"compressed file not in its place", kReparse | kArchive, 0x80000017, false,
         EntryKind::kElsewhere},
        {"reparse folder with no tag (a host link as Wine lists it)", kReparse | kFolder, 0, true,
         EntryKind::kLink},
        {"reparse file with no tag", kReparse | kArchive, 0, true, EntryKind::kLink},
        {"plain folder", kFolder, 0, true, EntryKind::kFolder},
        {"plain file", kArchive, 0, true, EntryKind::kFile},
        {"plain folder not in its place", kFolder, 0, false, EntryKind::kElsewhere},
        {"plain file not in its place", kArchive, 0, false, EntryKind::kElsewhere},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_STREQ(KindName(c.kind), KindName(KindOfEntry(c.attributes, c.tag, c.in_place)));
        // A listing has no place: a folder of it is entered unless it is a link.
        const bool entered = (c.attributes & kFolder) && c.kind != EntryKind::kLink;
        EXPECT_EQ(entered, ListedAsFolder(ListedItem{L"item", c.attributes, c.tag}));
    }
}

std::wstring g_swap_folder;
std::wstring g_swap_target;
bool g_swapped = false;

// Between the listing of a folder and the opening of its item, the item is renamed away and a
// link to the outside folder put in its place.
void SwapForLink(const std::wstring &item_path)
{
    if (g_swapped || CompareStringOrdinal(item_path.c_str(), -1, g_swap_folder.c_str(), -1, TRUE) != CSTR_EQUAL)
        return;
    g_swapped = MoveFileW(item_path.c_str(), (item_path + L".moved").c_str()) &&
                MakeHostLink(item_path, g_swap_target);
}

TEST(FolderLinks, AFolderSwappedForALinkAfterTheListingIsNotEntered)
{
    TempDir dir;
    OutsideFolder outside(dir / L"outside");
    ASSERT_TRUE(outside.ok);
    std::wstring tree = dir / L"tree";
    ASSERT_TRUE(CreateDirectoryTree(tree + L"\\sub\\inner"));
    ASSERT_TRUE(WriteWholeFile(tree + L"\\sub\\kept.txt", "x"));
    ASSERT_TRUE(WriteWholeFile(tree + L"\\sub\\inner\\deep.txt", "x"));
    g_swap_folder = tree + L"\\sub";
    g_swap_target = outside.path;
    g_swapped = false;
    SetTreeWalkSeam(SwapForLink);
    DeleteDirectoryTree(tree);
    SetTreeWalkSeam(nullptr);
    ASSERT_TRUE(g_swapped) << "the walk never reached the folder";
    EXPECT_TRUE(outside.Intact()) << "the walk entered the link that replaced a listed folder";
}

std::wstring g_emptied_folder;
int g_emptied_calls = 0;

// The second time the walk names the folder (after its listing, it is named again once it is
// emptied and let go), another empty folder is put in its place.
void ReplaceEmptiedFolder(const std::wstring &path)
{
    if (CompareStringOrdinal(path.c_str(), -1, g_emptied_folder.c_str(), -1, TRUE) != CSTR_EQUAL ||
        ++g_emptied_calls != 2)
        return;
    MoveFileW(path.c_str(), (path + L".old").c_str());
    CreateDirectoryW(path.c_str(), nullptr);
}

// What is removed is the folder that was emptied: another one put in its place after it was let
// go stays.
TEST(FolderLinks, AFolderPutInAnEmptiedFoldersPlaceIsNotRemoved)
{
    TempDir dir;
    std::wstring tree = dir / L"tree";
    ASSERT_TRUE(CreateDirectoryTree(tree + L"\\sub"));
    ASSERT_TRUE(WriteWholeFile(tree + L"\\sub\\f.txt", "x"));
    g_emptied_folder = tree + L"\\sub";
    g_emptied_calls = 0;
    SetTreeWalkSeam(ReplaceEmptiedFolder);
    DeleteDirectoryTree(tree);
    SetTreeWalkSeam(nullptr);
    ASSERT_EQ(2, g_emptied_calls) << "the walk did not name the emptied folder again";
    EXPECT_FALSE(FileExists(tree + L"\\sub\\f.txt"));
    EXPECT_TRUE(FileExists(tree + L"\\sub")) << "a folder put in the emptied one's place was removed";
}

TEST(StartUp, PathSwitchValues)
{
    struct Case {
        const wchar_t *command_line;
        bool ok;
        const wchar_t *folder;
    } cases[] = {
        {L"x.tmp --path=\"D:\\App\"", true, L"D:\\App"},
        {L"x.tmp --path=\"C:\\\"", true, L"C:\\"},
        {L"\"C:\\t\\x.tmp\" --path=\"C:\\Program Files\\App\"", true, L"C:\\Program Files\\App"},
        // A short value is taken as it stands: the quote is looked for from its third character.
        {L"x.tmp --path=\"ab\"", true, L"ab"},
        {L"x.tmp --path=\"C:\"", true, L"C:"},
        {L"x.tmp --path=\"C:\"\"", true, L"C:"},
        {L"x.tmp --path=\"a\"b\" --x", true, L"a\"b"},
        {L"x.tmp --path=\"D:\\App\" --path=\"E:\\Other\"", true, L"D:\\App"},
        // No closing quote from the third character on, or a text that ends before it.
        {L"x.tmp --path=\"D:\\App", false, L""},
        {L"x.tmp --path=\"ab", false, L""},
        {L"x.tmp --path=\"a\"", false, L""},
        {L"x.tmp --path=\"\"", false, L""},
        {L"x.tmp --path=\"a", false, L""},
        {L"x.tmp --path=\"", false, L""},
        {L"x.tmp --PATH=\"D:\\App\"", false, L""},
        {L"x.tmp", false, L""},
    };
    for (const Case &c : cases) {
        std::wstring folder;
        EXPECT_EQ(c.ok, ParseInstallDirSwitch(c.command_line, &folder)) << WideToUtf8(c.command_line);
        EXPECT_EQ(c.folder, folder) << WideToUtf8(c.command_line);
    }
    // Nothing past the end of the text is read, even where a quote lies behind it.
    const wchar_t buffer[] = L"x --path=\"\"\0\"C:\\beyond\"";
    std::wstring folder;
    EXPECT_FALSE(ParseInstallDirSwitch(buffer, &folder));
    const wchar_t short_buffer[] = L"x --path=\"C\0:\\beyond\"";
    EXPECT_FALSE(ParseInstallDirSwitch(short_buffer, &folder));
    const wchar_t two_buffer[] = L"x --path=\"ab\0\"beyond\"";
    EXPECT_FALSE(ParseInstallDirSwitch(two_buffer, &folder));
}

// Whether the open folder is the one now found at `path`.
bool IsFolderAt(HANDLE folder, const std::wstring &path)
{
    HANDLE found = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (found == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION held = {}, there = {};
    bool same = GetFileInformationByHandle(folder, &held) && GetFileInformationByHandle(found, &there) &&
                held.dwVolumeSerialNumber == there.dwVolumeSerialNumber &&
                held.nFileIndexHigh == there.nFileIndexHigh && held.nFileIndexLow == there.nFileIndexLow;
    CloseHandle(found);
    return same;
}

// While the copy's folder is held, another process can neither rename it nor remove it and put
// another in its place; once let go, the same command does move it.
TEST(StartUp, TheHeldCopyFolderCannotBeRenamedOrReplaced)
{
    HeldTempFolder held = MakeProtectedTempFolder();
    ASSERT_TRUE(held.handle.valid());
    const std::wstring folder = held.path;
    const std::wstring moved = folder + L"-moved";
    ASSERT_TRUE(IsFolderAt(held.handle.get(), folder));
    RunProcess(L"cmd.exe /c move \"" + folder + L"\" \"" + moved + L"\"");
    EXPECT_FALSE(FileExists(moved)) << "another process renamed the held folder";
    RunProcess(L"cmd.exe /c rd /s /q \"" + folder + L"\" & mkdir \"" + folder + L"\"");
    EXPECT_TRUE(IsFolderAt(held.handle.get(), folder)) << "another folder is in its place";
    EXPECT_EQ(folder, FinalPathOf(held.handle.get()));

    held.handle.Close();
    RunProcess(L"cmd.exe /c move \"" + folder + L"\" \"" + moved + L"\"");
    EXPECT_TRUE(FileExists(moved)) << "the test cannot see a rename";
    RemoveDirectoryW(moved.c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST(StartUp, TheCopyGoesIntoAFreshFolderOnlyAdministratorsChange)
{
    HeldTempFolder held = MakeProtectedTempFolder();
    ASSERT_TRUE(held.handle.valid());
    std::wstring folder = held.path;
    ASSERT_FALSE(folder.empty());
    std::wstring name = MakeTempExeName(folder);
    ASSERT_EQ(folder.size() + 15, name.size()) << WideToUtf8(name);
    std::wstring file = name.substr(folder.size() + 1);
    EXPECT_EQ(L".tmp", file.substr(10));
    EXPECT_EQ(std::wstring::npos, file.substr(0, 10).find_first_not_of(L"qwertyuiopasdfghjklzxcvbnm123456789"));
    HeldTempFolder other = MakeProtectedTempFolder();
    EXPECT_NE(folder, other.path) << "a new folder each time";
    held.handle.Close();
    other.handle.Close();
    RemoveDirectoryW(folder.c_str());
    RemoveDirectoryW(other.path.c_str());
}

TEST(FilesInUse, HeldFileIsQueuedForDeletionAtRestart)
{
    TempDir dir;
    std::wstring held_path = dir / L"held.dll";
    ASSERT_TRUE(WriteWholeFile(held_path, "in use"));
    HANDLE held = CreateFileW(held_path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    EXPECT_EQ(DeferOutcome::kQueuedInPlace, DeleteFileOrDefer(held_path));
    CloseHandle(held);
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                                           0, KEY_ALL_ACCESS, &key));
    DWORD size = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr, nullptr, &size));
    std::wstring pending(size / 2, L'\0');
    RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr, reinterpret_cast<BYTE *>(&pending[0]), &size);
    EXPECT_NE(std::wstring::npos, pending.find(held_path));
    RegDeleteValueW(key, L"PendingFileRenameOperations");
    RegCloseKey(key);

    std::wstring readonly_path = dir / L"ro.dll";
    ASSERT_TRUE(WriteWholeFile(readonly_path, "x"));
    SetFileAttributesW(readonly_path.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(DeferOutcome::kGone, DeleteFileOrDefer(readonly_path));
    EXPECT_FALSE(FileExists(readonly_path));
}

// The same steps through the handle of a file opened where it lies, as the worker takes them.
TEST(FilesInUse, OpenedFileIsDeletedOrDeferredThroughItsHandle)
{
    TempDir dir;
    std::wstring readonly_path = dir / L"ro.dll";
    ASSERT_TRUE(WriteWholeFile(readonly_path, "x"));
    SetFileAttributesW(readonly_path.c_str(), FILE_ATTRIBUTE_READONLY);
    {
        HeldEntry file = OpenEntryAt(readonly_path, EntryAccess::kDelete);
        ASSERT_EQ(EntryKind::kFile, file.kind);
        EXPECT_EQ(DeferOutcome::kGone, DeleteOpenFileOrDefer(file));
    }
    EXPECT_FALSE(FileExists(readonly_path));

    // Held by another without any sharing: it cannot even be opened for deletion, and is queued
    // for deletion at restart under its real path.
    std::wstring held_path = dir / L"held.dll";
    ASSERT_TRUE(WriteWholeFile(held_path, "in use"));
    HANDLE held = CreateFileW(held_path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    {
        HeldEntry file = OpenEntryAt(held_path, EntryAccess::kDelete);
        ASSERT_EQ(EntryKind::kFile, file.kind);
        EXPECT_FALSE(file.deletable);
        EXPECT_EQ(DeferOutcome::kQueuedInPlace, DeleteOpenFileOrDefer(file));
    }
    CloseHandle(held);
    std::vector<std::wstring> pending = PendingDeletions();
    EXPECT_NE(pending.end(), std::find(pending.begin(), pending.end(), held_path));
    ForgetPendingDeletions(dir.path());

    // A running program can be renamed though not deleted: it is moved aside on its volume and
    // deleted at restart.
    std::wstring running_path = dir / L"running.exe";
    ASSERT_TRUE(CopyFileW((TestBinDir() + L"browser_stand_in.exe").c_str(), running_path.c_str(), FALSE));
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION running = {};
    std::wstring command = L"\"" + running_path + L"\"";
    ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &running));
    DeferOutcome outcome = DeferOutcome::kStays;
    {
        HeldEntry file = OpenEntryAt(running_path, EntryAccess::kDelete);
        EXPECT_EQ(EntryKind::kFile, file.kind);
        outcome = DeleteOpenFileOrDefer(file);
    }
    TerminateProcess(running.hProcess, 0);
    WaitForSingleObject(running.hProcess, 5000);
    CloseHandle(running.hProcess);
    CloseHandle(running.hThread);
    EXPECT_EQ(DeferOutcome::kMovedAside, outcome);
    EXPECT_FALSE(FileExists(running_path));
}

TEST(Helpers, OsNameUrlEncodingAndGuids)
{
    EXPECT_EQ(L"Windows 11 x64", OsNameFor(10, 22621, true));
    EXPECT_EQ(L"Windows 10 x64", OsNameFor(10, 19045, true));
    EXPECT_EQ(L"Windows 7 x86", OsNameFor(6, 7601, false));
    EXPECT_EQ(L"Windows 7 x86", OsNameFor(6, 9600, false));
    EXPECT_EQ(L"Windows XP x86", OsNameFor(5, 2600, false));
    EXPECT_EQ(L"Windows 12 x86", OsNameFor(12, 0, false));
    EXPECT_EQ(L"Windows 13 x86", OsNameFor(13, 0, false));
    EXPECT_EQ("a+b%2Fc~", UrlEncode("a b/c~"));
    EXPECT_EQ("%C3%A9", UrlEncode("\xC3\xA9"));
    std::wstring guid = NewGuidString();
    ASSERT_EQ(36u, guid.size());
    for (size_t i : {8, 13, 18, 23})
        EXPECT_EQ(L'-', guid[i]);
    EXPECT_EQ(std::wstring::npos, guid.substr(14, 4).find_first_not_of(L"0123456789abcdef"));
    EXPECT_EQ(std::wstring::npos, guid.substr(0, 8).find_first_not_of(L"0123456789ABCDEF"));
    // An existing folder whose path does not fit the picker's 260 characters.
    TempDir dir;
    std::wstring long_folder = L"\\\\?\\" + dir.path() + std::wstring(120, L'a');
    ASSERT_TRUE(CreateDirectoryW(long_folder.c_str(), nullptr));
    long_folder += L"\\" + std::wstring(150, L'b');
    ASSERT_TRUE(CreateDirectoryW(long_folder.c_str(), nullptr));
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(long_folder.c_str()));
    EXPECT_EQ(L"", PickerStartFolder(long_folder)) << "too long for the picker";
    RemoveDirectoryW(long_folder.c_str());
    RemoveDirectoryW(long_folder.substr(0, long_folder.find_last_of(L'\\')).c_str());
    EXPECT_EQ(L"", PickerStartFolder(L"C:\\no\\such\\folder"));
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    EXPECT_EQ(windows, PickerStartFolder(windows));
}

} // namespace
