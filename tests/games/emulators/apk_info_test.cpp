// APK inspection: the badging parser, the packaging tool run without a shell and with time
// and size limits, and the icon extraction with the real unzip.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/strings.h"
#include "games/emulators/apk_info.h"
#include "tests/games/emulators/emulators_env.h"

using namespace emulators_test;

namespace {

std::wstring Apk(const wchar_t *name)
{
    return FixtureDir() + L"apk\\" + name + L".apk";
}

std::string AaptLog()
{
    return ReadFile(ProgramDir() + L"aapt.exe.log");
}

// Width of a PNG picture from its header; 0 for anything else.
unsigned PngWidth(const std::string &bytes)
{
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
        return 0;
    const unsigned char *width = reinterpret_cast<const unsigned char *>(bytes.data()) + 16;
    return width[0] << 24 | width[1] << 16 | width[2] << 8 | width[3];
}

TEST(ApkBadging, ReportsAreParsedByTheirPrefixes)
{
    struct Case {
        const char *report;
        const char *package, *version_code, *label, *label_zh, *icon, *large_icon;
    } cases[] = {
        // The blank after "package:" is removed with all the others.
        {"package: name='com.a.b' versionCode='7' versionName='1 0'\napplication-label:'Two Words'\n"
         "application-label-zh_CN:'两个'\napplication-icon-240:'res/big.png'\n"
         "application: label='Two Words' icon='res/small.png'\n",
         "com.a.b", "7", "TwoWords", "两个", "res/small.png", "res/big.png"},
        {"package: name='com.c' versionCode='1'\napplication-label:'C'\napplication: icon='res/c.png'\n",
         "com.c", "1", "C", "", "res/c.png", ""},
        {"sdkVersion:'19'\n", "", "", "", "", "", ""},
        {"", "", "", "", "", "", ""},
        // A value without its closing quote is empty.
        {"package: name='com.d", "", "", "", "", "", ""},
        // The first "icon='" wins, also when a later line has one too.
        {"application: icon='res/a.png'\nlaunchable-activity: name='x' icon=''\n", "", "", "", "", "res/a.png", ""},
        // The closing quote comes only after a second prefix: empty.
        {"package:name='package:name='x'", "", "", "", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.report);
        ApkInfo info;
        info.badging = c.report;
        ParseApkBadging(info);
        EXPECT_EQ(c.package, info.package);
        EXPECT_EQ(c.version_code, info.version_code);
        EXPECT_EQ(c.label, info.label);
        EXPECT_EQ(c.label_zh, info.label_zh_cn);
        EXPECT_EQ(c.icon, info.icon);
        EXPECT_EQ(c.large_icon, info.large_icon);
        EXPECT_EQ(std::string::npos, info.badging.find(' ')) << "the report keeps its blank-free text";
    }
}

TEST(ApkBadging, SplitAndTextBetween)
{
    EXPECT_EQ((std::vector<std::string>{"a", "", "b"}), SplitText("a,,b", ","));
    EXPECT_EQ((std::vector<std::string>{"a", "b", ""}), SplitText("a,b,", ","));
    EXPECT_EQ((std::vector<std::string>{"abc"}), SplitText("abc", ","));
    EXPECT_EQ((std::vector<std::string>{"", "x"}), SplitText("::x", "::"));
    EXPECT_EQ("v", TextBetween("k='v'", "k='", "'"));
    EXPECT_EQ("", TextBetween("k='v", "k='", "'"));
    EXPECT_EQ("", TextBetween("x='v'", "k='", "'"));
    EXPECT_EQ("v", TextBetween("k='v'k='w'", "k='", "'"));
}

TEST(ApkIconEntries, OnlyPlainEntriesWithAFolderAreHandedToTheTool)
{
    struct Case {
        const char *entry;
        bool usable;
    } cases[] = {
        {"res/drawable/icon.png", true},
        {"res/mipmap-xxhdpi-v4/ic_launcher_2.png", true},
        {"icon.png", false},
        {"/res/icon.png", false},
        {"-d../escaped/icon.png", false},
        {"_res/icon.png", false},
        {"res/../../evil.png", false},
        {"res/..", false},
        {"res/icon.png -d C:/x", false},
        {"res/\"icon.png", false},
        {"res/*.png", false},
        {"res/[a].png", false},
        {"res\\icon.png", false},
        {"res/con", false},
        {"res/", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.usable, IsUsableIconEntry(c.entry)) << c.entry;
    EXPECT_FALSE(IsUsableIconEntry("res/" + std::string(300, 'a') + ".png"));
}

class ApkToolTest : public ::testing::Test {
protected:
    void SetUp() override { UseProgramFolder(L"unrar_standin.dll"); }
    void TearDown() override { SetApkToolLimits(saved_); }
    ApkToolLimits saved_ = GetApkToolLimits();
};

TEST_F(ApkToolTest, TheBadgingToolRunsDirectlyWithTheQuotedPath)
{
    // A path with blanks, a character outside the ANSI code page, and what a command
    // interpreter would expand.
    const std::wstring folder = ScratchDir() + L"my games 游戏 %OS%";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring apk = folder + L"\\local.apk";
    ASSERT_TRUE(CopyInto(Apk(L"local"), apk));
    ApkInfo info = GetApkInfo(apk);
    EXPECT_EQ("com.velmora.local", info.package);
    EXPECT_EQ("12", info.version_code);
    EXPECT_EQ("LocalGame", info.label);
    EXPECT_EQ("本地游戏", info.label_zh_cn);
    EXPECT_EQ("res/mipmap-hdpi-v4/icon.png", info.icon);
    EXPECT_EQ("res/mipmap-xxhdpi-v4/icon240.png", info.large_icon);
    EXPECT_EQ("com.velmora.local.MainActivity", info.launchable_activity);
    EXPECT_EQ(apk, info.apk_path);
    EXPECT_EQ("\"" + WideToUtf8(ProgramDir()) + "aapt.exe\" d badging \"" + WideToUtf8(apk) + "\"\n", AaptLog());
}

TEST_F(ApkToolTest, TheToolInheritsOnlyItsOwnOutput)
{
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE event = CreateEventW(&inheritable, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, event);
    SetEnvironmentVariableW(L"VELMORA_PROBE_HANDLE",
                            std::to_wstring(reinterpret_cast<uintptr_t>(event)).c_str());
    ApkInfo info = GetApkInfo(Apk(L"second"));
    SetEnvironmentVariableW(L"VELMORA_PROBE_HANDLE", nullptr);
    CloseHandle(event);
    EXPECT_EQ("com.velmora.second", info.package);
    EXPECT_EQ(1, CountOf(AaptLog(), "probe=absent\n")) << AaptLog();
}

TEST_F(ApkToolTest, AToolThatHangsOrFloodsIsEndedAtItsLimit)
{
    struct Case {
        const wchar_t *apk;
        DWORD limit_ms;
        ULONGLONG ends_within_ms;
    } cases[] = {
        {L"hang", 3000, 20000},    // ended at the time limit
        {L"flood", 60000, 20000},  // ended at the size limit, long before the time limit
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(WideToUtf8(c.apk));
        ApkToolLimits limits = saved_;
        limits.badging_ms = c.limit_ms;
        SetApkToolLimits(limits);
        const ULONGLONG start = GetTickCount64();
        ApkInfo info = GetApkInfo(Apk(c.apk));
        EXPECT_LT(GetTickCount64() - start, c.ends_within_ms);
        EXPECT_EQ("", info.badging);
        EXPECT_EQ("", info.package);
    }
    std::string output = "left over";
    EXPECT_FALSE(RunCmdCapture(ProgramDir() + L"missing.exe", L"", 3000, output));
    EXPECT_EQ("", output);
    // The tool's exit code is not looked at: a failing tool's report still counts.
    EXPECT_EQ("com.velmora.failing", GetApkInfo(Apk(L"failing")).package);
    // A file that is no zip, and one the tool has no report for, give nothing.
    const std::wstring text = ScratchDir() + L"text.apk";
    WriteFile(text, "not a zip");
    EXPECT_EQ("", GetApkInfo(text).package);
    EXPECT_EQ("", GetApkInfo(Apk(L"unlisted")).package);
}

TEST_F(ApkToolTest, IconsComeOutOfTheArchiveUnderTheTargetName)
{
    struct Case {
        const wchar_t *apk;
        bool extracted;
        unsigned width;   // of the picture taken: 96 the large one, 48 the small one
    } cases[] = {
        {L"local", true, 96},      // the 240 dpi entry is preferred
        {L"second", true, 48},     // only an icon entry
        {L"rooticon", false, 0},   // an entry without a folder
        {L"oddicon", false, 0},    // the preferred entry climbs out of the archive's folders
        {L"dashicon", false, 0},   // the preferred entry reads as the tool's "-d" option
        {L"noicon", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(WideToUtf8(c.apk));
        const std::wstring folder = ScratchDir() + L"png";
        CreateDirectoryW(folder.c_str(), nullptr);
        ApkInfo info = GetApkInfo(Apk(c.apk));
        EXPECT_EQ(c.extracted, ExtractApkIcon(info, folder, L"0123.png"));
        EXPECT_EQ(c.width, PngWidth(ReadFile(folder + L"\\0123.png")));
        EXPECT_FALSE(Exists(ProgramDir() + L"..\\icon.png")) << "nothing made outside the target folder";
        // Nothing else is left in the folder: the tool's own folder is gone.
        const std::string picture = ReadFile(folder + L"\\0123.png");
        EXPECT_EQ(c.extracted ? std::vector<std::string>{"0123.png " + std::to_string(picture.size())}
                              : std::vector<std::string>{},
                  FilesBelow(folder));
    }
}

TEST_F(ApkToolTest, AnExistingIconStaysAndAMissingArchiveGivesNone)
{
    const std::wstring folder = ScratchDir() + L"png";
    CreateDirectoryW(folder.c_str(), nullptr);
    WriteFile(folder + L"\\kept.png", "kept");
    ApkInfo info = GetApkInfo(Apk(L"local"));
    EXPECT_TRUE(ExtractApkIcon(info, folder, L"kept.png"));
    EXPECT_EQ("kept", ReadFile(folder + L"\\kept.png"));

    info.apk_path = ScratchDir() + L"gone.apk";
    EXPECT_FALSE(ExtractApkIcon(info, folder, L"new.png"));
    EXPECT_FALSE(Exists(folder + L"\\new.png"));
    // A target name that is no plain file name is refused.
    info.apk_path = Apk(L"local");
    EXPECT_FALSE(ExtractApkIcon(info, folder, L"..\\escape.png"));
    EXPECT_FALSE(Exists(folder + L"\\..\\escape.png"));
}

} // namespace
