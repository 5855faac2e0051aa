#pragma once
// What the stand-ins for outside programs and libraries share: each logs what it was asked to
// a file beside itself, which the tests read. Header-only and needing only <windows.h>, so
// every stand-in program and library, of either width, builds it in.
#include <windows.h>

#include <string>

namespace stand_in {

// The folder of `module` (null: the program's own file), with a trailing backslash.
inline std::wstring FolderOf(HMODULE module = nullptr)
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    const std::wstring full(path, length);
    return full.substr(0, full.find_last_of(L'\\') + 1);
}

inline std::string Utf8(const std::wstring &text)
{
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(bytes > 0 ? bytes - 1 : 0, '\0');
    if (bytes > 1)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], bytes, nullptr, nullptr);
    return out;
}

// Appends `text` to the file at `path`, made when missing. Others may read and write the file
// meanwhile: a test reads it while the stand-in still runs, and two copies may log to one file.
inline bool AppendToFile(const std::wstring &path, const std::string &text)
{
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return wrote && written == text.size();
}

} // namespace stand_in
