// The primitives, one table per group: registry, files, processes, links, windows.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <objbase.h>
#include <shlobj.h>

#include "foundation/strings.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"
#include "tests/uninstaller/host_links.h"
#include "tests/uninstaller/linked_shell_folders.h"
#include "tests/uninstaller/script_test_support.h"
#include "ui/ui_control.h"
#include "uninstaller/delete_guard.h"
#include "uninstaller/lua_engine.h"
#include "uninstaller/lua_primitives.h"
#include "uninstaller/shortcuts.h"
#include "uninstaller/sys_utils.h"
#include "uninstaller/uninstall_app.h"

using namespace testing_support;

namespace {

const wchar_t kTestKey[] = L"Software\\VelmoraPrimitiveTest";

// Writes raw bytes with any type and length, so a test can store a value whose size does not match
// its type; ASSERT_EQ in a void helper returns only from the helper, not from the test.
void SetRaw(const wchar_t *name, DWORD type, const void *data, DWORD size)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr));
    RegSetValueExW(key, name, 0, type, static_cast<const BYTE *>(data), size);
    RegCloseKey(key);
}

// Makes a single-quoted Lua literal of the UTF-8 text by escaping backslashes and quotes: C:\a
// becomes 'C:\\a'.
std::string Lua(const std::wstring &text)
{
    std::string escaped;
    for (char ch : WideToUtf8(text)) {
        if (ch == '\\' || ch == '\'')
            escaped += '\\';
        escaped += ch;
    }
    return "'" + escaped + "'";
}

TEST(RegistryPrimitives, ReadsCheckTypesAndNeverPassTheirBuffers)
{
    // Starts from an empty key in case an earlier run left one behind.
    RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
    DWORD seventy_seven = 77;
    SetRaw(L"dword", REG_DWORD, &seventy_seven, 4);
    // 8 bytes: three characters and the NUL.
    SetRaw(L"text", REG_SZ, L"abc", 8);
    // A number stored only as text, so reading it as a DWORD gives 0.
    SetRaw(L"textual_number", REG_SZ, L"77", 6);
    SetRaw(L"short_text", REG_SZ, L"7", 4);   // four bytes, like a DWORD
    BYTE four[4] = {9, 0, 0, 0};
    // Four bytes of binary, the size of a DWORD, so a read that checked only the size would
    // wrongly give 9.
    SetRaw(L"four_bytes", REG_BINARY, four, 4);
    BYTE eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    SetRaw(L"binary", REG_BINARY, eight, 8);
    // 300 characters with no terminating NUL in the stored data, and one of 600.
    std::wstring unterminated(300, L'u');
    // 600 bytes are exactly the 300 characters, so the read must add its own terminator to get a
    // length of 300.
    SetRaw(L"unterminated", REG_SZ, unterminated.data(), 600);
    // Exactly the 520 bytes an old-style fixed buffer holds, with no NUL after them.
    std::wstring exact(260, L'e');
    SetRaw(L"exact", REG_SZ, exact.data(), 520);
    std::wstring long_text(600, L'l');
    // 1202 bytes: 600 characters and their NUL, more than a 260-character buffer holds.
    SetRaw(L"long", REG_SZ, long_text.c_str(), 1202);

    ScriptState script("");
    // Every expression is wrapped in tostring, so numbers, lengths and booleans all compare as
    // text, such as "77", "300" or "true".
    struct Case {
        const char *expression;
        std::string expected;
    } cases[] = {
        {"lua_QueryRegDword('HKCU', K, 'dword')", "77"},
        {"lua_QueryRegDword('HKCU', K, 'missing')", "0"},
        {"lua_QueryRegDword('HKCU', K, 'textual_number')", "0"},
        {"lua_QueryRegDword('HKCU', K, 'binary')", "0"},
        {"lua_QueryRegDword('HKCU', K, 'short_text')", "0"},
        {"lua_QueryRegDword('HKCU', K, 'four_bytes')", "0"},
        {"lua_QueryRegDword('HKCU', 'Software\\\\NoSuchVelmoraKey', 'dword')", "0"},
        {"lua_QueryRegStr('HKCU', K, 'text')", "abc"},
        {"lua_QueryRegStr('HKCU', K, 'dword')", ""},
        {"lua_QueryRegStr('HKCU', K, 'binary')", ""},
        {"#lua_QueryRegStr('HKCU', K, 'unterminated')", "300"},
        {"#lua_QueryRegStr('HKCU', K, 'long')", "600"},
        {"lua_QueryRegStr('HKCU', K, 'exact') == string.rep('e', 260)", "true"},
        {"lua_QueryRegStr('hklm', 'SOFTWARE\\\\Microsoft\\\\Windows NT\\\\CurrentVersion', 'SystemRoot') ~= ''", "true"},
    };
    // A chunk that runs without error returns an empty string, so comparing with "" checks that it
    // ran; K stays set in the one Lua state for every case.
    ASSERT_EQ("", script.Run("K = " + Lua(kTestKey)));
    for (const Case &c : cases) {
        // The expression is streamed into the message so a failing case names itself.
        ASSERT_EQ("", script.Run(std::string("answer = tostring(") + c.expression + ")")) << c.expression;
        EXPECT_EQ(c.expected, script.String("answer")) << c.expression;
    }
    // Both calls are made so the key is gone whether or not the tree deletion also removes the key
    // itself.
    RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
    RegDeleteKeyW(HKEY_CURRENT_USER, kTestKey);
}

TEST(RegistryPrimitives, WritesAndDeletes)
{
    RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
    ScriptState script("");
    ASSERT_EQ("", script.Run("K = " + Lua(kTestKey)));
    // The cases run in order on one key, each check after its chunk: a second write with false
    // keeps "old", so the last flag decides whether an existing value is replaced; the fifth
    // writes through a missing Child\Grandchild chain with an unknown type name and the number 5,
    // read back as DWORD 5.
    struct Case {
        const char *chunk;
        const char *check;
        std::string expected;
    } cases[] = {
        {"lua_AddReg('HKCU', K, 's', 'REG_SZ', 'old', false)", "lua_QueryRegStr('HKCU', K, 's')", "old"},
        {"lua_AddReg('HKCU', K, 's', 'REG_SZ', 'new', false)", "lua_QueryRegStr('HKCU', K, 's')", "old"},
        {"lua_AddReg('HKCU', K, 's', 'REG_SZ', 'new', true)", "lua_QueryRegStr('HKCU', K, 's')", "new"},
        {"lua_AddReg('HKCU', K, 'd', 'REG_DWORD', '12', true)", "lua_QueryRegDword('HKCU', K, 'd')", "12"},
        {"lua_AddReg('HKCU', K .. '\\\\Child\\\\Grandchild', 'x', 'anything', 5, true)",
         "lua_QueryRegDword('HKCU', K .. '\\\\Child\\\\Grandchild', 'x')", "5"},
        // A root other than the three names deletes nothing, nor does an empty key name.
        {"lua_DelRegKey('hkcu', 'Software', 'VelmoraPrimitiveTest')", "lua_QueryRegStr('HKCU', K, 's')", "new"},
        {"lua_DelRegKey('HKCU', K, '')", "lua_QueryRegStr('HKCU', K, 's')", "new"},
        {"lua_DelRegKey('HKCU', 'Software', 'VelmoraPrimitiveTest')",
         "lua_QueryRegDword('HKCU', K .. '\\\\Child\\\\Grandchild', 'x')", "0"},
        {"lua_DelRegKey('HKCU', 'Software', 'VelmoraPrimitiveTest')", "lua_QueryRegStr('HKCU', K, 's')", ""},
    };
    for (const Case &c : cases) {
        ASSERT_EQ("", script.Run(c.chunk)) << c.chunk;
        ASSERT_EQ("", script.Run(std::string("answer = tostring(") + c.check + ")"));
        EXPECT_EQ(c.expected, script.String("answer")) << c.chunk;
    }
    HKEY key = nullptr;
    // The open must fail once the final deletion has taken the whole key, so there is no handle to
    // close.
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, kTestKey, 0, KEY_READ, &key));
}

TEST(FilePrimitives, FoldersAndFiles)
{
    TempDir dir;
    std::wstring install = dir / L"Install";
    ScriptState script("");
    ASSERT_EQ("", script.Run("D = " + Lua(install)));
    // One call creates all three folder levels and returns true.
    ASSERT_EQ("", script.Run("made = lua_CheckCreateDir(D .. '\\\\a\\\\b\\\\c')"));
    EXPECT_TRUE(script.Boolean("made"));
    EXPECT_TRUE(FileExists(install + L"\\a\\b\\c"));
    ASSERT_TRUE(WriteWholeFile(install + L"\\velmora.exe", "main"));
    ASSERT_TRUE(WriteWholeFile(install + L"\\a\\b\\file.txt", "x"));
    ASSERT_TRUE(WriteWholeFile(install + L"\\a\\readonly.txt", "x"));
    // The read-only attribute makes this the one file lua_DeleteDir leaves.
    SetFileAttributesW((install + L"\\a\\readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(WriteWholeFile(install + L"\\single.txt", "x"));

    // An empty path is passed too, and the chunk must still run without error.
    ASSERT_EQ("", script.Run("lua_DeleteFile(D .. '\\\\single.txt'); lua_DeleteFile('')"));
    EXPECT_FALSE(FileExists(install + L"\\single.txt"));
    // A read-only file stays, and so does its folder.
    RecordInstallFolder(install);
    ASSERT_EQ("", script.Run("lua_DeleteDir(D .. '\\\\a')"));
    EXPECT_FALSE(FileExists(install + L"\\a\\b"));
    EXPECT_TRUE(FileExists(install + L"\\a\\readonly.txt"));
    // With the attribute cleared, the second deletion takes the whole install folder.
    SetFileAttributesW((install + L"\\a\\readonly.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_EQ("", script.Run("lua_DeleteDir(D)"));
    EXPECT_FALSE(FileExists(install)) << "the install folder held the main program";

    // A folder without the main program, and the folder above it, stay whatever the script asks.
    std::wstring tools = dir / L"Tools";
    ASSERT_TRUE(CreateDirectoryTree(tools + L"\\App"));
    ASSERT_TRUE(WriteWholeFile(tools + L"\\App\\settings.ini", "x"));
    RecordInstallFolder(tools + L"\\App");
    ASSERT_EQ("", script.Run("lua_DeleteDir(" + Lua(tools + L"\\App") + ")"));
    ASSERT_EQ("", script.Run("lua_DeleteDir(" + Lua(tools) + ")"));
    EXPECT_TRUE(FileExists(tools + L"\\App\\settings.ini"));
    // Recording an empty path clears the install folder, so later tests start without one.
    RecordInstallFolder(L"");
}

std::wstring LocalAppData()
{
    wchar_t folder[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, folder);
    return folder;
}

// Removes a folder tree when the test ends.
struct FolderRemover {
    std::wstring path;
    // The tree is removed on destruction, so the folder goes even when an ASSERT ends the test
    // early.
    ~FolderRemover() { RemoveTree(path); }
};

// Environment variables set for one test and put back afterwards.
class EnvironmentOverride {
public:
    void Set(const wchar_t *name, const std::wstring &value)
    {
        // 32768 wide characters is the largest size of an environment value, so any current value
        // fits.
        wchar_t old[32768];
        DWORD length = GetEnvironmentVariableW(name, old, 32768);
        // A length of 0 is taken as unset, so a variable that was set to an empty string is
        // removed, not restored empty.
        saved_.push_back({name, std::wstring(old, length), length != 0});
        SetEnvironmentVariableW(name, value.c_str());
    }
    ~EnvironmentOverride()
    {
        // Restored in reverse order, so a name set twice ends with its value from before the first
        // Set.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            SetEnvironmentVariableW(it->name.c_str(), it->was_set ? it->value.c_str() : nullptr);
    }

private:
    struct Saved {
        std::wstring name;
        std::wstring value;
        bool was_set;
    };
    std::vector<Saved> saved_;
};

// What the guard refuses stays whatever the script asks, through lua_DeleteDir and
// lua_DeleteLocalUserDir alike. The temporary folder and the user's profile are moved into a
// sandbox for the test, so that a refusal that did not hold would cost nothing.
TEST(FilePrimitives, FoldersTheGuardRefusesStay)
{
    TempDir dir;
    std::wstring sandbox = dir / L"sandbox";
    std::wstring temp = sandbox + L"\\Temp";
    std::wstring profile = sandbox + L"\\Profile";
    ASSERT_TRUE(CreateDirectoryTree(temp));
    ASSERT_TRUE(CreateDirectoryTree(profile + L"\\Documents"));
    std::wstring data = LocalAppData() + L"\\VelmoraGuardTest";
    FolderRemover data_cleanup{data};
    ASSERT_TRUE(CreateDirectoryTree(data + L"\\App"));
    const std::wstring kept[] = {temp + L"\\t.txt", profile + L"\\Documents\\p.txt", sandbox + L"\\s.txt",
                                 data + L"\\App\\settings.ini", data + L"\\notes.txt"};
    for (const std::wstring &file : kept)
        ASSERT_TRUE(WriteWholeFile(file, "x"));
    RecordInstallFolder(data + L"\\App");   // an install folder without the main program
    ScriptState script("");
    {
        // Scoped so the variables are put back before the files are checked and the sandbox is
        // removed.
        EnvironmentOverride environment;
        environment.Set(L"TMP", temp);
        environment.Set(L"TEMP", temp);
        environment.Set(L"USERPROFILE", profile);
        // The temporary folder, the profile and the sandbox holding both are each refused; each
        // chunk must still run without error.
        for (const std::wstring &refused : {temp, profile, sandbox})
            ASSERT_EQ("", script.Run("lua_DeleteDir(" + Lua(refused) + ")"));
        // The names resolve under the local application data folder: first the recorded install
        // folder without its main program, then the folder above it.
        ASSERT_EQ("", script.Run("lua_DeleteLocalUserDir('VelmoraGuardTest\\\\App')"));
        ASSERT_EQ("", script.Run("lua_DeleteLocalUserDir('VelmoraGuardTest')"));
    }
    for (const std::wstring &file : kept)
        EXPECT_TRUE(FileExists(file)) << WideToUtf8(file);
    RecordInstallFolder(L"");
}

// The folder deleted is the one the guard checked, however the script spells its path.
TEST(FilePrimitives, TheFolderDeletedIsTheOneChecked)
{
    TempDir dir;
    std::wstring install = dir / L"Install";
    ASSERT_TRUE(CreateDirectoryTree(install));
    ASSERT_TRUE(WriteWholeFile(install + L"\\velmora.exe", "main"));
    RecordInstallFolder(install);
    // Forward slashes throughout give the first spelling.
    std::wstring forward = install;
    for (wchar_t &ch : forward)
        ch = ch == L'\\' ? L'/' : ch;
    const struct {
        const wchar_t *name;
        std::wstring spelling;
    } cases[] = {
        {L"one", forward + L"/one"},
        {L"two", L"\\\\?\\" + install + L"\\two"},
        {L"three", L"\\\\?\\" + install + L"\\x\\..\\three"},
        {L"four", install + L"\\four\\.\\"},
    };
    ScriptState script("");
    for (const auto &c : cases) {
        std::wstring folder = install + L"\\" + c.name;
        // A sub-folder with a file makes the deletion a recursive one, not an empty-folder
        // removal.
        ASSERT_TRUE(CreateDirectoryTree(folder + L"\\sub"));
        ASSERT_TRUE(WriteWholeFile(folder + L"\\sub\\f.txt", "x"));
        ASSERT_EQ("", script.Run("lua_DeleteDir(" + Lua(c.spelling) + ")"));
        EXPECT_FALSE(FileExists(folder)) << WideToUtf8(c.spelling);
    }
    RecordInstallFolder(L"");
}

// The folder a script names is checked where it really lies as well: a link on the way to it
// makes an unrelated path name the install folder, which has no main program here.
TEST(FilePrimitives, TheGuardChecksWhereTheFolderReallyLies)
{
    TempDir dir;
    std::wstring tools = dir / L"Tools";
    ASSERT_TRUE(CreateDirectoryTree(tools + L"\\App"));
    ASSERT_TRUE(WriteWholeFile(tools + L"\\App\\settings.ini", "x"));
    RecordInstallFolder(tools + L"\\App");
    HostLinks links;
    // alias leads to Tools, so alias\App reaches the recorded folder by another path.
    ASSERT_TRUE(links.Make(dir / L"alias", tools));
    ScriptState script("");
    ASSERT_EQ("", script.Run("lua_DeleteDir(" + Lua(dir / L"alias\\App") + ")"));
    EXPECT_TRUE(FileExists(tools + L"\\App\\settings.ini")) << "deleted through a link on its path";
    RecordInstallFolder(L"");
}

// The install folder is the folder found at its place at start-up: a folder put there later
// is not deleted as the install folder.
TEST(FilePrimitives, AFolderPutInTheInstallFoldersPlaceIsNotTakenForIt)
{
    TempDir dir;
    std::wstring install = dir / L"Install";
    ASSERT_TRUE(CreateDirectoryTree(install));
    ASSERT_TRUE(WriteWholeFile(install + L"\\velmora.exe", "main"));
    RecordInstallFolder(install);
    // The recorded folder is moved aside and a new one made at the same path, so only the path
    // matches what was recorded.
    ASSERT_TRUE(MoveFileW(install.c_str(), (install + L".old").c_str()));
    ASSERT_TRUE(CreateDirectoryTree(install));
    ASSERT_TRUE(WriteWholeFile(install + L"\\other.txt", "keep"));
    ScriptState script("");
    ASSERT_EQ("", script.Run("lua_DeleteDir(" + Lua(install) + ")"));
    EXPECT_TRUE(FileExists(install + L"\\other.txt"));
    RecordInstallFolder(L"");
}

// Links to outside folders in the install folder and in the user's data folder: the script's
// folder deletions remove what is there and leave what the links lead to.
TEST(FilePrimitives, LinksInTheInstallAndDataFoldersAreNotFollowed)
{
    TempDir dir;
    // Each OutsideFolder is a folder with files, plus a file beside it, for the links below to
    // lead to.
    OutsideFolder behind_install(dir / L"outside-install");
    OutsideFolder behind_data(dir / L"outside-data");
    ASSERT_TRUE(behind_install.ok && behind_data.ok);
    std::wstring install = dir / L"Install";
    ASSERT_TRUE(CreateDirectoryTree(install + L"\\MiniTP\\download"));
    ASSERT_TRUE(WriteWholeFile(install + L"\\velmora.exe", "main"));
    ASSERT_TRUE(WriteWholeFile(install + L"\\MiniTP\\download\\engine.dll", "x"));
    std::wstring data = LocalAppData() + L"\\VelmoraLinkTest";
    FolderRemover data_cleanup{data};   // after the links are gone: Wine cannot remove them
    ASSERT_TRUE(CreateDirectoryTree(data + L"\\cache"));
    ASSERT_TRUE(WriteWholeFile(data + L"\\cfg.ini", "x"));
    // Folder links in a nested folder and at the top of the data folder, one in a nested install
    // folder, and a file link named like a library in the install folder.
    const std::wstring links[][2] = {
        {install + L"\\MiniTP\\download\\linked", behind_install.path},
        {install + L"\\linked.dll", behind_install.file},
        {data + L"\\cache\\linked", behind_data.path},
        {data + L"\\linked", behind_data.path},
    };
    HostLinks made;
    // made is declared after data_cleanup, so it is destroyed first and the links are gone before
    // the data folder is removed.
    for (const auto &link : links)
        ASSERT_TRUE(made.Make(link[0], link[1])) << WideToUtf8(link[0]);
    RecordInstallFolder(install);
    ScriptState script("");
    ASSERT_EQ("", script.Run("D = " + Lua(install)));
    // All three deletions run in one chunk and must finish without error although they meet links.
    ASSERT_EQ("", script.Run("lua_DeleteDir(D .. '\\\\MiniTP'); lua_DeleteDir(D); lua_DeleteLocalUserDir('VelmoraLinkTest')"));
    EXPECT_TRUE(behind_install.Intact()) << "a link in the install folder was followed";
    EXPECT_TRUE(behind_data.Intact()) << "a link in the data folder was followed";
    EXPECT_FALSE(FileExists(install + L"\\MiniTP\\download\\engine.dll"));
    EXPECT_FALSE(FileExists(install + L"\\velmora.exe"));
    EXPECT_FALSE(FileExists(data + L"\\cfg.ini"));
    RecordInstallFolder(L"");
}

TEST(ProcessPrimitives, StartWaitAndEnd)
{
    std::wstring stand_in = TestBinDir() + L"browser_stand_in.exe";
    ScriptState script("");
    ASSERT_EQ("", script.Run("P = " + Lua(stand_in)));
    // Not waited for: still running (259) while it runs.
    ASSERT_EQ("", script.Run("running = lua_ExcuteAndWait(P, '', false)"));
    EXPECT_EQ(259, script.Integer("running"));
    // A path that does not exist gives -1 even when waited for.
    ASSERT_EQ("", script.Run("missing = lua_ExcuteAndWait(P .. '.nothere', '', true)"));
    EXPECT_EQ(-1, script.Integer("missing"));
    // Ended by name, whatever the case.
    ASSERT_EQ("", script.Run("lua_KillProcessByName('BROWSER_STAND_IN.EXE')"));
    ASSERT_EQ("", script.Run("ended = lua_ExcuteAndWait(P, '', false)"));
    // This ends the second copy started above; an empty name must also run without error.
    ASSERT_EQ("", script.Run("lua_KillProcessByName('browser_stand_in.exe'); lua_KillProcessByName('')"));
    // Waiting returns the child's exit code, here 7 from cmd.exe.
    ASSERT_EQ("", script.Run("after = lua_ExcuteAndWait(" + Lua(L"cmd.exe") + ", '/c exit 7', true)"));
    EXPECT_EQ(7, script.Integer("after"));

    // One chunk runs every query; lua_GetOsVer returns three values, into major, minor and build.
    ASSERT_EQ("", script.Run("cmd = lua_GetCmdLine(); exe = lua_getExeFileName(); upd = lua_IsUpdateMode();"
                             "silent = lua_IsSilentByFileName(); union = lua_GetUinonByFileName();"
                             "major, minor, build = lua_GetOsVer(); date = lua_getCurDate();"
                             "name = lua_getPathFileName('C:\\\\a\\\\b\\\\c.txt')"));
    // The script runs inside the test binary, so its own file name and command line come back.
    EXPECT_EQ("UninstallScriptTest.exe", script.String("exe"));
    EXPECT_NE(std::string::npos, script.String("cmd").find("UninstallScriptTest"));
    EXPECT_FALSE(script.Boolean("upd"));
    EXPECT_FALSE(script.Boolean("silent"));
    // The test binary's name has no underscore part, so the union number is 0.
    EXPECT_EQ(0, script.Integer("union"));
    EXPECT_GE(script.Integer("major"), 6);
    EXPECT_EQ("c.txt", script.String("name"));
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    EXPECT_EQ(DateNumber(now), script.Integer("date"));
}

TEST(ProcessPrimitives, PureHelpers)
{
    // DateNumber packs a date as year times 10000 plus month times 100 plus day.
    SYSTEMTIME march = {};
    march.wYear = 2024;
    march.wMonth = 3;
    march.wDay = 5;
    EXPECT_EQ(20240305, DateNumber(march));
    // The number is read after the underscore: a non-digit there gives 0, while a leading space
    // and minus sign still parse, so " -5x" gives -5.
    EXPECT_EQ(1234, UnionFromFileName(L"UnInstal_1234.exe"));
    EXPECT_EQ(0, UnionFromFileName(L"UnInstal.exe"));
    EXPECT_EQ(0, UnionFromFileName(L"a_x12.exe"));
    EXPECT_EQ(-5, UnionFromFileName(L"a_ -5x.exe"));
    // Matching is case-sensitive, so /UPDATE is not an update switch.
    EXPECT_TRUE(IsUpdateCommandLine(L"x.exe --upgrade"));
    EXPECT_TRUE(IsUpdateCommandLine(L"x.exe /update"));
    EXPECT_FALSE(IsUpdateCommandLine(L"x.exe /UPDATE"));
    // Only http and https addresses count, in any letter case; placeholders, local paths and file:
    // addresses do not.
    EXPECT_TRUE(IsFeedbackAddress(L"https://f.example/p"));
    EXPECT_TRUE(IsFeedbackAddress(L"HTTP://f.example/p"));
    EXPECT_FALSE(IsFeedbackAddress(L"{FeedBack}"));
    EXPECT_FALSE(IsFeedbackAddress(L"C:\\Windows\\System32\\calc.exe"));
    EXPECT_FALSE(IsFeedbackAddress(L"file:///C:/x.exe"));
    // The name is percent-encoded as UTF-8 in the query, and spaces in the system text become +.
    EXPECT_EQ(L"https://f.example/p?appname=Velmora%E6%B5%8F&version=6.2&appid=10000&unionid=77&osinfo=Windows+10+x64",
              FeedbackUrl(L"https://f.example/p", L"Velmora\x6d4f", L"6.2", 10000, 77, L"Windows 10 x64"));
}

std::wstring Desktop()
{
    wchar_t folder[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_DESKTOP | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, folder);
    return folder;
}

TEST(LinkPrimitives, CreateAndDeleteLinks)
{
    ScriptState script("");
    ASSERT_EQ("", script.Run("lua_CreateDesktopLnk('C:\\\\App\\\\app.exe', 'VelmoraLinkTest', '--x')"));
    std::wstring link = Desktop() + L"\\VelmoraLinkTest.lnk";
    ASSERT_TRUE(FileExists(link));
    IShellLinkW *shell_link = nullptr;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                           reinterpret_cast<void **>(&shell_link))));
    IPersistFile *file = nullptr;
    // The saved link is read back through IPersistFile to check what was stored.
    shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file));
    ASSERT_TRUE(SUCCEEDED(file->Load(link.c_str(), STGM_READ)));
    wchar_t text[MAX_PATH] = {};
    shell_link->GetWorkingDirectory(text, MAX_PATH);
    // The working folder is the target's folder: C:\App for C:\App\app.exe.
    EXPECT_STREQ(L"C:\\App", text);
    shell_link->GetArguments(text, MAX_PATH);
    EXPECT_STREQ(L"--x", text);
    file->Release();
    shell_link->Release();
    ASSERT_EQ("", script.Run("lua_DeleteDesktopShortcut('VelmoraLinkTest')"));
    EXPECT_FALSE(FileExists(link));

    // A folder with %APPDATA% is expanded before the link is saved.
    CreateShortcut(L"%WINDIR%\\notepad.exe", L"%APPDATA%\\VelmoraLinks", L"Pad", L"");
    std::wstring expanded = ExpandEnvPath(L"%APPDATA%\\VelmoraLinks\\Pad.lnk");
    EXPECT_TRUE(FileExists(expanded));
    DeleteFileW(expanded.c_str());
    RemoveDirectoryW(ExpandEnvPath(L"%APPDATA%\\VelmoraLinks").c_str());

    // A pinned link goes whether or not the shell could unpin it.
    std::wstring pinned_folder = GetQuickLaunchDir() + L"\\User Pinned\\TaskBar";
    CreateShortcut(L"C:\\App\\app.exe", pinned_folder, L"VelmoraPinTest", L"");
    std::wstring pinned = pinned_folder + L"\\VelmoraPinTest.lnk";
    ASSERT_TRUE(FileExists(pinned));
    // Before Windows 10 the shell's verb decides; this shell has no such verb.
    EXPECT_FALSE(PinByShellVerb(5387, pinned));
    EXPECT_TRUE(FileExists(pinned));
    // From Windows 10 on the link goes whether or not the shell unpinned it; before, only when
    // the shell's unpin verb worked.
    ASSERT_EQ("", script.Run("lua_DeleteTaskBarShortcut('VelmoraPinTest'); major = lua_GetOsVer()"));
    EXPECT_EQ(script.Integer("major") < 10, FileExists(pinned));
    // Deleted here either way, so a run below Windows 10 leaves nothing behind.
    DeleteFileW(pinned.c_str());
}

std::wstring ShellFolderPath(int csidl)
{
    wchar_t folder[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, folder);
    return folder;
}

// The uninstaller runs as administrator, but the user's folders, and the setting that places the
// desktop, are the user's to change: a folder link on the way to a link file, or a link file
// that is itself a link, never makes it delete a file of that name elsewhere. The user's own
// desktop links, the common desktop's and the pinned ones go.
TEST(LinkPrimitives, LinksGoOnlyWhereTheShellFoldersPutThem)
{
    ScriptState script("");
    // One chunk deletes by name from both desktops and the taskbar and reads the major version for
    // the pinned check.
    const char kDeleteAll[] =
        "lua_DeleteDesktopShortcut('VelmoraLinkGuard');"
        "lua_DeleteTaskBarShortcut('VelmoraLinkGuard'); major = lua_GetOsVer()";
    const std::wstring own[] = {
        Desktop() + L"\\VelmoraLinkGuard.lnk",
        ShellFolderPath(CSIDL_COMMON_DESKTOPDIRECTORY) + L"\\VelmoraLinkGuard.lnk",
        GetQuickLaunchDir() + L"\\User Pinned\\TaskBar\\VelmoraLinkGuard.lnk"};
    // The pinned folder may not exist yet, so it is made before files go in.
    ASSERT_TRUE(CreateDirectoryTree(GetQuickLaunchDir() + L"\\User Pinned\\TaskBar"));
    // Plain files are enough, since the deletion goes by file name.
    for (const std::wstring &link : own)
        ASSERT_TRUE(WriteWholeFile(link, "link")) << WideToUtf8(link);
    ASSERT_EQ("", script.Run(kDeleteAll));
    EXPECT_FALSE(FileExists(own[0]));
    EXPECT_FALSE(FileExists(own[1]));
    // Before Windows 10 only the shell's unpin verb deletes it (the end-to-end run is Windows 10).
    EXPECT_EQ(script.Integer("major") < 10, FileExists(own[2]));

    // Files of the same name in the Windows folder, where the links lead.
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring targets = std::wstring(windows) + L"\\VelmoraLinkTargets";
    FolderRemover targets_cleanup{targets};
    ASSERT_TRUE(CreateDirectoryTree(targets + L"\\TaskBar") &&
                CreateDirectoryTree(targets + L"\\Desktop"));
    // One file under each folder the links lead into, and one for a file link to point at.
    const std::wstring victims[] = {targets + L"\\TaskBar\\VelmoraLinkGuard.lnk",
                                    targets + L"\\Desktop\\VelmoraLinkGuard.lnk",
                                    targets + L"\\VelmoraLinkGuard.lnk"};
    for (const std::wstring &victim : victims)
        ASSERT_TRUE(WriteWholeFile(victim, "keep")) << WideToUtf8(victim);
    {
        // Within this scope the pinned folder and the desktop lead into targets; the redirections
        // are undone when linked goes, before the next block.
        LinkedShellFolders linked(targets);
        ASSERT_TRUE(linked.ok());
        ASSERT_EQ("", script.Run(kDeleteAll));
    }
    {
        // The desktop's link file is itself a link to a file.
        HostLinks links;
        // own[0] was deleted by the first run, so its name is free for a link to victims[2].
        ASSERT_TRUE(links.Make(own[0], victims[2]));
        ASSERT_EQ("", script.Run(kDeleteAll));
    }
    // All three files must keep their content after both runs.
    for (const std::wstring &victim : victims) {
        std::string content;
        EXPECT_TRUE(ReadWholeFile(victim, &content) && content == "keep") << WideToUtf8(victim);
    }
}

// OnInitWnd runs once the window is open: it sets controls, writes to a window that is not open,
// calls check_in_window to read the controls from C++, then ends the window twice so the later
// reason becomes the result.
const char kWindowScript[] = R"(
function OnInitWnd(id)
    lua_SetText("mainwnd", "lbUnInfo", 42)
    lua_ShowCtrl("mainwnd", "page1")
    lua_ShowCtrl("mainwnd", "page3", true)
    lua_EnableCtrl("mainwnd", "closebtn", false)
    lua_SetCtrlAttr("mainwnd", "uninstallprog", "value", "40")
    lua_SetChecked("mainwnd", "UnInstallbtn", true)
    checked_button = lua_IsChecked("mainwnd", "UnInstallbtn")
    missing_checked = lua_IsChecked("mainwnd", "nosuchcontrol")
    lua_SetText("otherwnd", "lbUnInfo", "nothing")
    lua_LayoutCtrl("mainwnd", "")
    check_in_window()
    lua_EndWnd("mainwnd", "first")
    lua_EndWnd("mainwnd", "endbylua")
    lua_EndWnd("nosuchwnd", "ignored")
end
)";

TEST(WindowPrimitives, ControlsOfAnOpenWindow)
{
    ScriptState script(kWindowScript);
    ASSERT_EQ("", script.LoadError());
    std::wstring text;
    bool page1_visible = true, page3_visible = false, close_enabled = true, root_found = false;
    // Static, so the captureless function pushed to Lua can reach it; it captures locals by
    // reference and is called only while lua_ShowWnd runs below.
    static std::function<void()> inspect;
    inspect = [&] {
        UIControl *label = FindWndCtrl(L"mainwnd", L"lbUnInfo");
        text = label ? label->Text() : L"<none>";
        page1_visible = FindWndCtrl(L"mainwnd", L"page1")->HasConfig(UI_CFG_VISIBLE);
        page3_visible = FindWndCtrl(L"mainwnd", L"page3")->HasConfig(UI_CFG_VISIBLE);
        close_enabled = FindWndCtrl(L"mainwnd", L"closebtn")->HasConfig(UI_CFG_ENABLED);
        root_found = FindWndCtrl(L"mainwnd", L"") == TheUninstallApp().FindWnd(L"mainwnd")->GetRoot();
        EXPECT_EQ(nullptr, FindWndCtrl(L"nosuchwnd", L""));
        EXPECT_NE(nullptr, GetLuaApp()->TopWindowHandle());
    };
    // A captureless lambda converts to a lua_CFunction; it returns no values to Lua.
    lua_pushcfunction(script.L(), [](lua_State *) {
        inspect();
        return 0;
    });
    lua_setglobal(script.L(), "check_in_window");
    // No window is open before lua_ShowWnd or after it returns.
    EXPECT_EQ(nullptr, GetLuaApp()->TopWindowHandle());
    // lua_ShowWnd returns only once the window has ended, with the reason given to lua_EndWnd.
    ASSERT_EQ("", script.Run("result = lua_ShowWnd('mainwnd', 'xml\\\\main.xml', 'title')"));
    EXPECT_EQ("endbylua", script.String("result")) << "the last reason wins";
    EXPECT_EQ(L"42", text);
    EXPECT_FALSE(page1_visible) << "a missing boolean hides";
    EXPECT_TRUE(page3_visible);
    EXPECT_FALSE(close_enabled);
    EXPECT_TRUE(root_found);
    EXPECT_FALSE(script.Boolean("checked_button")) << "a button has no check state";
    EXPECT_FALSE(script.Boolean("missing_checked"));
    // Ending the window removes it from the app's list of windows.
    EXPECT_TRUE(TheUninstallApp().windows.empty());
    EXPECT_EQ(nullptr, GetLuaApp()->TopWindowHandle());
}

TEST(WindowPrimitives, MissingLayoutDoesNotLeaveTheScriptWaiting)
{
    ScriptState script("");
    // With a layout file that does not exist, the call returns an empty reason at once instead of
    // waiting for a window that never opens.
    ASSERT_EQ("", script.Run("result = lua_ShowWnd('w', 'xml\\\\nosuch.xml', '')"));
    EXPECT_EQ("", script.String("result"));
}

} // namespace
