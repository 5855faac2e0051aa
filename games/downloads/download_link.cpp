/*
 * Splits download links into a URL and a file name, picks a free target path in the game folder,
 * and checks that a path stays inside a folder. DecodeDownloadLink feeds UniqueTargetPath, which
 * numbers the name until no file exists. IsPathInsideFolder resolves both paths with
 * GetFullPathNameW and then checks each name below the folder.
 */
#include <windows.h>

#include "games/downloads/download_link.h"

#include <vector>

#include "foundation/base64.h"
#include "foundation/global_config.h"
#include "foundation/path_exists.h"
#include "foundation/strings.h"

namespace {

const wchar_t kThunderPrefix[] = L"thunder://";
const size_t kThunderPrefixLength = 10;
const int kMaxNameTries = 10000;

std::wstring DecodeThunderLink(const std::wstring &encoded)
{
    std::string ansi = WideToAnsi(encoded);
    // The buffer is zero-filled and one byte longer than Base64DecodedCapacity, so a decode that
    // stays within that capacity still leaves a terminating zero for the string read below.
    std::vector<unsigned char> bytes(Base64DecodedCapacity(ansi.size()) + 1, 0);
    Base64Decode(bytes.data(), bytes.size(), ansi.c_str(), ansi.size());
    std::string decoded(reinterpret_cast<const char *>(bytes.data()));   // up to the first NUL
    std::wstring text = Utf8ToWide(UrlDecode(decoded));
    // The link wraps the URL in two characters on either side.
    if (text.size() < 2)
        return std::wstring();
    // Two or three characters keep only what follows the first two. Longer text loses two at each
    // end; for example, ten characters give the six at indices 2 to 7.
    if (text.size() < 4)
        return text.substr(2);
    return text.substr(2, text.size() - 4);
}

std::wstring FullPath(const std::wstring &path)
{
    // Without a buffer the call returns the size needed, including the terminating zero. The
    // second call returns the length without it, so a length not below the buffer counts as
    // failure.
    DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return std::wstring();
    std::wstring full(needed, L'\0');
    DWORD length = GetFullPathNameW(path.c_str(), needed, &full[0], nullptr);
    if (length == 0 || length >= needed)
        return std::wstring();
    full.resize(length);
    return full;
}

} // namespace

bool IsAnsiMultiByte(const std::wstring &text)
{
    return WideToAnsi(text).size() != text.size();
}

void DecodeDownloadLink(const wchar_t *link, std::wstring &url, std::wstring &name)
{
    url.clear();
    name.clear();
    if (!link)
        return;
    std::wstring text = link;
    std::wstring working;
    if (text.compare(0, kThunderPrefixLength, kThunderPrefix) == 0) {
        url = DecodeThunderLink(text.substr(kThunderPrefixLength));
        working = url;
        if (url.empty())
            return;
    } else {
        // The URL keeps the link as given. Only the copy used for the name is percent-decoded, and
        // only when every character is one ANSI byte.
        url = text;
        working = text;
        if (!IsAnsiMultiByte(working))
            working = Utf8ToWide(UrlDecode(WideToAnsi(working)));
    }
    // The name is what follows the last "/" (none without one), as one safe component.
    if (working.find(L'/') != std::wstring::npos)
        name = FileNameFromUrl(working);
}

std::wstring MakeGamePath(const wchar_t *name)
{
    std::wstring game_dir = GetGameDir();
    if (!name || !*name || game_dir.empty())
        return std::wstring();
    return game_dir + name;
}

std::wstring UniqueTargetPath(const std::wstring &link)
{
    std::wstring url, name;
    DecodeDownloadLink(link.c_str(), url, name);
    std::wstring candidate = MakeGamePath(name.c_str());
    if (candidate.empty())
        return std::wstring();
    // A name without an extension gets its number at the end: the existing file is some
    // other download, never this one.
    size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos)
        dot = name.size();
    // Each try numbers the original name, so numbers never pile up: with "game.apk" taken the
    // tries run "game(1).apk", "game(2).apk" and on, giving up after kMaxNameTries.
    for (int n = 1; PathExists(candidate); ++n) {
        if (n > kMaxNameTries)
            return std::wstring();
        std::wstring numbered = name;
        numbered.insert(dot, FormatWide(L"(%d)", n));
        candidate = MakeGamePath(numbered.c_str());
    }
    return candidate;
}

bool IsSafeFileName(const std::wstring &name)
{
    return !name.empty() && FileNameFromUrl(name) == name;
}

bool IsPathInsideFolder(const std::wstring &path, const std::wstring &folder)
{
    if (path.empty() || folder.empty() || folder.back() != L'\\')
        return false;
    std::wstring full_path = FullPath(path);
    std::wstring full_folder = FullPath(folder);
    if (full_path.empty() || full_folder.empty() || full_path.size() <= full_folder.size())
        return false;
    if (CompareStringOrdinal(full_path.c_str(), static_cast<int>(full_folder.size()), full_folder.c_str(),
                             static_cast<int>(full_folder.size()), TRUE) != CSTR_EQUAL)
        return false;
    // Below the folder only plain names: a stream or a device name would lead elsewhere.
    const std::wstring below = full_path.substr(full_folder.size());
    size_t start = 0;
    // Splits the rest at backslashes: with folder "C:\Games\" and path "C:\Games\a\b.apk" the
    // parts are "a" and "b.apk". An empty part, as from a trailing backslash, refuses the path.
    for (;;) {
        const size_t end = below.find(L'\\', start);
        const std::wstring part = below.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (part.empty() || part == L"." || part == L".." || IsDeviceName(part))
            return false;
        for (wchar_t ch : part) {
            if (IsReservedFileNameChar(ch))
                return false;
        }
        if (end == std::wstring::npos)
            return true;
        start = end + 1;
    }
}

bool IsGameFolderTarget(const std::wstring &target)
{
    return IsPathInsideFolder(target, GetGameDir());
}
