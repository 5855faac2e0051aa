/*
 * Extracts a RAR archive through the unrar library, loaded from the program folder for each call,
 * with its entry points resolved by name into a table. The open call and the whole
 * header-and-extract walk each run under RunFaultGuarded, with their state in a plain struct
 * passed as a void pointer, so a processor exception inside the library ends only that call. Each
 * entry name has the component name rewritten in place and is checked as a relative path of plain
 * names. It is then appended after the destination prefix held in the walk's target buffer. Links
 * are skipped, and the first failure ends the walk.
 */
#include <windows.h>

#include "games/emulators/rar_extract.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "foundation/fault_guard.h"
#include "foundation/global_config.h"
#include "foundation/strings.h"
#include "games/downloads/download_link.h"

namespace {

// Room, terminator included, for the archive name handed to the library in ANSI and wide form.
// CopyName refuses a name of 260 characters or more rather than shorten it.
const size_t kNameBytes = 260;
// The whole target path must fit here: destination, backslash, entry name and terminator. An entry
// that does not fit is refused and the walk stops.
const size_t kTargetChars = 2048;
// Entry names are cut to 1023 characters before the rename, so IsSafeEntryName never sees a
// terminator beyond this bound.
const size_t kEntryNameChars = 1024;
const wchar_t kComponentName[] = L"ld_5566";
const wchar_t kComponentFolder[] = L"leidian";   // as long as the name it replaces

struct UnrarLibrary {
    HMODULE module = nullptr;
    RAROpenArchiveExProc open = nullptr;
    RARCloseArchiveProc close = nullptr;
    RARReadHeaderExProc read_header = nullptr;
    RARProcessFileWProc process = nullptr;
    RARSetPasswordProc set_password = nullptr;
    RARSetCallbackProc set_callback = nullptr;
};

template <class Proc>
bool Resolve(HMODULE module, const char *name, Proc &proc)
{
    proc = reinterpret_cast<Proc>(reinterpret_cast<void *>(GetProcAddress(module, name)));
    return proc != nullptr;
}

// Uses "&" rather than "&&" so that every lookup runs and each field ends up either filled or
// null. The result is true only when all six names were found.
bool ResolveAll(UnrarLibrary &library)
{
    HMODULE module = library.module;
    return Resolve(module, "RAROpenArchiveEx", library.open) &
           Resolve(module, "RARCloseArchive", library.close) &
           Resolve(module, "RARSetPassword", library.set_password) &
           Resolve(module, "RARReadHeaderEx", library.read_header) &
           Resolve(module, "RARProcessFileW", library.process) &
           Resolve(module, "RARSetCallback", library.set_callback);
}

// The state of one walk. The guarded bodies below keep everything here and hold no object
// with a destructor, so that a fault inside the library leaves nothing half-destroyed.
struct Extraction {
    UnrarLibrary library;
    HANDLE archive = nullptr;
    RARHeaderDataEx header;
    // Holds "destination\" as a fixed prefix. PrepareTarget writes each entry name right after it,
    // so the buffer is always the full path handed to the extraction call.
    wchar_t target[kTargetChars];
    size_t destination_length = 0;   // the destination and its backslash, in characters
    // It is 1 only when the walk reached the archive's end. WalkBody sets it to 0 first, and every
    // early break leaves it there.
    int result = 0;
};

// Carries the open function, its request and the returned handle through the single void pointer
// that the guarded call accepts.
struct OpenCall {
    RAROpenArchiveExProc open;
    RAROpenArchiveDataEx *request;
    HANDLE handle;
};

void OpenBody(void *param)
{
    OpenCall *call = static_cast<OpenCall *>(param);
    call->handle = call->open(call->request);
}

// The current entry's target path after the destination; false when the name may not be
// written.
bool PrepareTarget(Extraction &walk)
{
    wchar_t *name = walk.header.FileNameW;
    // Forces a terminator into the last slot, so a name without one still ends inside the header's
    // buffer.
    name[kEntryNameChars - 1] = L'\0';
    const size_t rename_length = wcslen(kComponentName);
    // Each match is overwritten in place with the same number of characters, so the name's length
    // and terminator stay where they were. The search resumes after the replaced text, so
    // "ld_5566ld_5566" becomes "leidianleidian".
    for (wchar_t *found = wcsstr(name, kComponentName); found; found = wcsstr(found + rename_length, kComponentName))
        wmemcpy(found, kComponentFolder, rename_length);
    if (!IsSafeEntryName(name))
        return false;
    const size_t length = wcslen(name);
    // Example: a 10-character destination plus its backslash gives 11. A 2036-character name ends
    // at slot 2046 with its terminator in 2047 and is taken. A 2037-character name reaches 2048
    // and is refused.
    if (walk.destination_length + length >= kTargetChars)
        return false;
    // Copies length + 1 characters to bring the terminator along, which cuts off any longer name
    // left by the previous entry.
    wmemcpy(walk.target + walk.destination_length, name, length + 1);
    return true;
}

void WalkBody(void *param)
{
    Extraction &walk = *static_cast<Extraction *>(param);
    const UnrarLibrary &library = walk.library;
    walk.result = 0;
    for (;;) {
        // Cleared before every read so that no field of the previous entry survives into this one.
        memset(&walk.header, 0, sizeof walk.header);
        const int read = library.read_header(walk.archive, &walk.header);
        if (read == kUnrarEndArchive) {
            walk.result = 1;
            break;
        }
        if (read != kUnrarSuccess)
            break;   // a damaged or truncated archive
        if (walk.header.RedirType != 0) {
            // Links are not made: one could point a later entry outside the destination.
            if (library.process(walk.archive, kUnrarSkip, nullptr, nullptr) != kUnrarSuccess)
                break;
            continue;
        }
        if (!PrepareTarget(walk))
            break;
        if (library.process(walk.archive, kUnrarExtract, nullptr, walk.target) != kUnrarSuccess)
            break;
    }
    // The archive is closed on every way out of the loop, success or failure, as long as no
    // processor exception ends the body first.
    library.close(walk.archive);
}

bool CopyName(const std::string &name, char (&buffer)[kNameBytes])
{
    if (name.size() >= kNameBytes)
        return false;
    memcpy(buffer, name.c_str(), name.size() + 1);
    return true;
}

bool CopyName(const std::wstring &name, wchar_t (&buffer)[kNameBytes])
{
    if (name.size() >= kNameBytes)
        return false;
    wmemcpy(buffer, name.c_str(), name.size() + 1);
    return true;
}

} // namespace

bool IsSafeEntryName(const wchar_t *name)
{
    if (!name || !*name)
        return false;
    // Reads at most 1024 characters, so a name without a terminator is never read past. A length
    // of 1024 means none came in time, and the name is refused.
    const std::wstring text(name, wcsnlen(name, kEntryNameChars));
    if (text.size() >= kEntryNameChars || text[0] == L'\\' || text[0] == L'/')
        return false;
    size_t start = 0;
    // Splits at every slash and backslash and hands each part, empty ones included, as in "a//b"
    // or a trailing slash, to IsSafeFileName.
    for (;;) {
        const size_t end = text.find_first_of(L"\\/", start);
        const std::wstring part = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        // A plain name is one that the file-name clean-up (download_link.h) leaves unchanged.
        if (!IsSafeFileName(part))
            return false;
        if (end == std::wstring::npos)
            return true;
        start = end + 1;
    }
}

HANDLE OpenRarArchiveGuarded(RAROpenArchiveExProc open, RAROpenArchiveDataEx *request)
{
    if (!open)
        return nullptr;
    // The handle starts null, so a processor exception before the assignment makes the result
    // null.
    OpenCall call = {open, request, nullptr};
    if (!RunFaultGuarded(OpenBody, &call))
        return nullptr;
    return call.handle;
}

int ExtractRar(const std::wstring &archive, const std::wstring &destination)
{
    CreateDirectoryW(destination.c_str(), nullptr);
    const std::wstring program_dir = CGlobalConfig::Instance().ProgramDir();
    if (program_dir.empty())
        return 0;
    UnrarLibrary library;
    // Loaded by full path with the altered search path, so the library's own dependencies are
    // searched for in the program folder first.
    library.module = LoadLibraryExW(FormatWide(L"%sunrar.dll", program_dir.c_str()).c_str(),
                                    nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library.module)
        return 0;

    char ansi_name[kNameBytes];
    wchar_t wide_name[kNameBytes];
    char comment[100] = {};
    Extraction *walk = new (std::nothrow) Extraction;
    // The +1 is the backslash. For destination plus backslash to pass, their length must stay
    // under 2048 so that at least the terminator fits after them.
    if (!walk || !CopyName(WideToAnsi(archive), ansi_name) || !CopyName(archive, wide_name) ||
        destination.size() + 1 >= kTargetChars || !ResolveAll(library)) {
        delete walk;
        FreeLibrary(library.module);
        return 0;
    }

    RAROpenArchiveDataEx request;
    memset(&request, 0, sizeof request);
    request.ArcName = ansi_name;
    request.ArcNameW = wide_name;
    request.OpenMode = kUnrarOpenExtract;
    request.CmtBuf = comment;
    request.CmtBufSize = sizeof comment;
    walk->archive = OpenRarArchiveGuarded(library.open, &request);
    if (!walk->archive) {
        delete walk;
        FreeLibrary(library.module);
        return 0;
    }

    walk->library = library;
    // Builds the prefix once. Example: "C:\g" becomes "C:\g\" with a destination_length of 5, and
    // every entry name is written from slot 5.
    wmemcpy(walk->target, destination.c_str(), destination.size());
    walk->target[destination.size()] = L'\\';
    walk->destination_length = destination.size() + 1;
    walk->target[walk->destination_length] = L'\0';
    // RunFaultGuarded gives zero when a processor exception ended the body. walk->result is then
    // not read, and 0 is returned.
    const bool returned = RunFaultGuarded(WalkBody, walk) != 0;
    const int result = returned ? walk->result : 0;
    delete walk;
    // After a fault the library's state is unknown: it stays loaded rather than unloaded
    // under code that may still refer to it.
    if (returned)
        FreeLibrary(library.module);
    return result;
}
