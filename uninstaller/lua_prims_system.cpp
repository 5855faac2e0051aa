// Script primitives: system information, paths, the command line, starting programs, the
// feedback page, and the timers the uninstaller does not use.
#include "uninstaller/lua_primitives.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cwctype>

#include "foundation/global_config.h"
#include "foundation/os_version.h"
#include "foundation/owned_handle.h"
#include "foundation/process.h"
#include "foundation/strings.h"
#include "uninstaller/lua_args.h"
#include "uninstaller/sys_utils.h"
#include "uninstaller/uninstall_app.h"

const DWORD kExecuteWaitLimitMs = 30 * 60 * 1000;

namespace {

std::wstring ExpandEnvironment(const std::wstring &text)
{
    DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (!needed)
        return text;
    std::wstring expanded(needed, L'\0');
    DWORD length = ExpandEnvironmentStringsW(text.c_str(), &expanded[0], needed);
    if (!length || length > needed)
        return text;
    expanded.resize(length - 1);
    return expanded;
}

std::wstring ExecutableFileName()
{
    std::wstring path = RunningExecutablePath();
    return PathFindFileNameW(path.c_str());
}

// lua_ExcuteAndWait's answer when no process was started.
int AnswerNoProcess(lua_State *L)
{
    lua_pushinteger(L, -1);
    return 1;
}

} // namespace

bool IsFeedbackAddress(const std::wstring &address)
{
    return _wcsnicmp(address.c_str(), L"http://", 7) == 0 ||
           _wcsnicmp(address.c_str(), L"https://", 8) == 0;
}

long long DateNumber(const SYSTEMTIME &date)
{
    return date.wYear * 10000LL + date.wMonth * 100LL + date.wDay;
}

long long UnionFromFileName(const std::wstring &file_name)
{
    size_t underscore = file_name.find(L'_');
    if (underscore == std::wstring::npos)
        return 0;
    return ReadLeadingNumber(
        file_name.substr(underscore + 1),
        {LeadingNumberRules::Blanks::kSpaceAndTab, LeadingNumberRules::Range::kLong});
}

bool IsUpdateCommandLine(const std::wstring &command_line)
{
    for (const wchar_t *marker : {L"/update", L"--update", L"--upgrade", L"/upgrade"}) {
        if (command_line.find(marker) != std::wstring::npos)
            return true;
    }
    return false;
}

std::wstring FeedbackUrl(const std::wstring &page, const std::wstring &app_name,
                         const std::wstring &version, long long appid, long long unionid,
                         const std::wstring &os_name)
{
    std::wstring encoded_name = Utf8ToWide(UrlEncode(WideToUtf8(app_name)));
    std::wstring encoded_os = Utf8ToWide(UrlEncode(WideToUtf8(os_name)));
    return FormatWide(L"%s?appname=%s&version=%s&appid=%d&unionid=%d&osinfo=%s", page.c_str(),
                      encoded_name.c_str(), version.c_str(), static_cast<int>(appid),
                      static_cast<int>(unionid), encoded_os.c_str());
}

int lua_Print(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        OutputDebugStringW(LuaArgToWide(L, 1).c_str());
        return 0;
    });
}

int lua_KillProcessByName(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        std::wstring name = LuaArgToWide(L, 1);
        if (!name.empty())
            KillProcessByName(name);
        return 0;
    });
}

int lua_Environment(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        PushWide(L, ExpandEnvironment(LuaArgToWide(L, 1)));
        return 1;
    }, AnswerEmptyText);
}

int lua_LocalDataDir(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        PushWide(L, GetLocalAppDataDir());
        return 1;
    }, AnswerEmptyText);
}

int lua_ProgramDir(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        wchar_t folder[MAX_PATH] = {};
        SHGetSpecialFolderPathW(nullptr, folder, CSIDL_PROGRAM_FILES, FALSE);
        PushWide(L, folder);
        return 1;
    }, AnswerEmptyText);
}

int lua_ProgramDir64(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        PushWide(L, ExpandEnvironment(L"%ProgramW6432%"));
        return 1;
    }, AnswerEmptyText);
}

int lua_TempDir(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        wchar_t folder[MAX_PATH + 1] = {};
        DWORD length = GetTempPathW(MAX_PATH + 1, folder);
        PushWide(L, length <= MAX_PATH ? std::wstring(folder, length) : std::wstring());
        return 1;
    }, AnswerEmptyText);
}

int lua_Wow64(lua_State *L)
{
    lua_pushboolean(L, IsWow64());
    return 1;
}

int lua_Excute(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        std::wstring operation = LuaArgToWide(L, 1);
        std::wstring file = LuaArgToWide(L, 2);
        std::wstring parameters = LuaArgToWide(L, 3);
        ShellExecuteW(nullptr, operation.empty() ? nullptr : operation.c_str(), file.c_str(),
                      parameters.c_str(), nullptr, LuaArgToBool(L, 4) ? SW_SHOW : SW_HIDE);
        return 0;
    });
}

int lua_ExcuteAndWait(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        std::wstring file = LuaArgToWide(L, 1);
        std::wstring parameters = LuaArgToWide(L, 2);
        SHELLEXECUTEINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
        info.lpVerb = L"open";
        info.lpFile = file.c_str();
        info.lpParameters = parameters.c_str();
        info.nShow = SW_SHOWNORMAL;
        lua_Integer result = -1;
        if (ShellExecuteExW(&info) && info.hProcess) {
            OwnedHandle process(info.hProcess);
            // A program that never ends must not hold the uninstaller for ever; past the
            // limit it counts as still running.
            if (LuaArgToBool(L, 3))
                WaitForSingleObject(process.get(), kExecuteWaitLimitMs);
            DWORD code = STILL_ACTIVE;
            GetExitCodeProcess(process.get(), &code);
            result = code;
        }
        lua_pushinteger(L, result);
        return 1;
    }, AnswerNoProcess);
}

int lua_getPathFileName(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        std::wstring path = LuaArgToWide(L, 1);
        PushWide(L, PathFindFileNameW(path.c_str()));
        return 1;
    }, AnswerEmptyText);
}

int lua_getExeFileName(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        PushWide(L, ExecutableFileName());
        return 1;
    }, AnswerEmptyText);
}

int lua_GetOsVer(lua_State *L)
{
    unsigned long major = 0, minor = 0, build = 0;
    GetNtVersionNumbers(major, minor, build);
    lua_pushinteger(L, major);
    lua_pushinteger(L, minor);
    lua_pushinteger(L, build & 0xFFFF);
    return 3;
}

int lua_GetCmdLine(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        PushWide(L, GetCommandLineW());
        return 1;
    }, AnswerEmptyText);
}

int lua_GetUinonByFileName(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        lua_pushinteger(L, UnionFromFileName(ExecutableFileName()));
        return 1;
    }, AnswerZero);
}

int lua_IsUpdateMode(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        lua_pushboolean(L, IsUpdateCommandLine(GetCommandLineW()));
        return 1;
    }, AnswerFalse);
}

int lua_IsSilentByFileName(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        lua_pushboolean(L, ExecutableFileName().find(L"@st.") != std::wstring::npos);
        return 1;
    }, AnswerFalse);
}

// The report of the uninstall goes from the worker; this one sends nothing.
int lua_ReportUDP(lua_State *)
{
    return 0;
}

int lua_getCurDate(lua_State *L)
{
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    lua_pushinteger(L, DateNumber(now));
    return 1;
}

int lua_SetTimer(lua_State *L)
{
    GetLuaApp()->SetTimer(static_cast<int>(LuaArgToInt(L, 1)), static_cast<int>(LuaArgToInt(L, 2)));
    return 0;
}

int lua_KillTimer(lua_State *L)
{
    GetLuaApp()->KillTimer(static_cast<int>(LuaArgToInt(L, 1)));
    return 0;
}

int lua_FeedBack(lua_State *L)
{
    return RunPrimitive(L, [](lua_State *L) {
        std::wstring page = LuaArgToWide(L, 1);
        // Only a web page is opened: the shell would start a program named here.
        if (!IsFeedbackAddress(page)) {
            OutputDebugStringW((L"feedback page is not a web address: " + page).c_str());
            return 0;
        }
        std::wstring url = FeedbackUrl(page, LuaArgToWide(L, 2), LuaArgToWide(L, 3),
                                       LuaArgToInt(L, 4), LuaArgToInt(L, 5), GetOsName());
        ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        return 0;
    });
}
