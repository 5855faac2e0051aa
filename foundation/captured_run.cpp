/*
 * Runs a program with standard input on the null device and both output streams on one anonymous
 * pipe. It then polls the pipe until the program has ended and the pipe is drained, or until a
 * time or size limit stops it. StartChild makes the two child handles inheritable only for the
 * CreateProcessW call, under the shared StartLock and with an AttributeList handle list.
 * RunCaptured then drops its own write end, and it ends the child itself when a limit is hit.
 */
#include "foundation/captured_run.h"

#include <algorithm>
#include <vector>

#include "foundation/owned_handle.h"
#include "foundation/process.h"
#include "foundation/section_lock.h"

namespace {

// Starts with inheritable handles are made one at a time, so that no other start of this
// library hands our pipe end to its child.
CriticalSection &StartLock()
{
    // Allocated and never deleted, so the lock is never destroyed before the process ends.
    static CriticalSection *lock = new CriticalSection;
    return *lock;
}

class AttributeList {
public:
    explicit AttributeList(HANDLE *handles, size_t count)
    {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        if (size == 0)
            return;
        buffer_.resize(size);
        auto *list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
        if (!InitializeProcThreadAttributeList(list, 1, 0, &size))
            return;
        // Set before the update so that the destructor deletes an initialised list even when the
        // update fails; list_ then stays null and StartChild falls back to plain inheritance.
        initialised_ = true;
        if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                      count * sizeof(HANDLE), nullptr, nullptr))
            list_ = list;
    }
    ~AttributeList()
    {
        if (initialised_)
            DeleteProcThreadAttributeList(reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data()));
    }
    AttributeList(const AttributeList &) = delete;
    AttributeList &operator=(const AttributeList &) = delete;
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::vector<char> buffer_;
    bool initialised_ = false;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

bool StartChild(const std::wstring &program, std::wstring command_line, const std::wstring &folder,
                HANDLE input, HANDLE output, PROCESS_INFORMATION &process)
{
    SectionLock hold(StartLock());
    SetHandleInformation(input, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    SetHandleInformation(output, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    HANDLE inherited[] = {input, output};
    AttributeList attributes(inherited, 2);

    STARTUPINFOEXW startup = {};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = output;
    DWORD flags = CREATE_NO_WINDOW;
    if (attributes.get()) {
        startup.lpAttributeList = attributes.get();
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    } else {
        // Without the extended flag the system must see a plain STARTUPINFOW, so cb is reset to
        // that size.
        startup.StartupInfo.cb = sizeof startup.StartupInfo;
    }
    // CreateProcessW may modify the command-line buffer, hence the by-value copy and the explicit
    // terminator before &command_line[0] is passed.
    command_line.push_back(L'\0');
    const BOOL started = CreateProcessW(program.c_str(), &command_line[0], nullptr, nullptr, TRUE,
                                        flags, nullptr, folder.empty() ? nullptr : folder.c_str(),
                                        &startup.StartupInfo, &process);
    // Cleared right after the start and still under the lock, so a later start in this process
    // cannot pass these ends to its own child.
    SetHandleInformation(input, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output, HANDLE_FLAG_INHERIT, 0);
    return started != FALSE;
}

} // namespace

// "C:\a\b.exe" gives "C:\a\", with the trailing backslash kept.
std::wstring FolderOfPath(const std::wstring &path)
{
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

CaptureEnd RunCaptured(const std::wstring &program, const std::wstring &arguments,
                       const std::wstring &folder, const CaptureLimits &limits,
                       std::string &output, DWORD *exit_code)
{
    output.clear();
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    // Both ends are created non-inheritable; only StartChild marks them, and only briefly.
    if (!CreatePipe(&read_end, &write_end, nullptr, 0))
        return CaptureEnd::kNotStarted;
    OwnedHandle reader(read_end);
    OwnedHandle writer(write_end);
    // A program that waits for input reads end of file from the null device instead of blocking.
    OwnedHandle null_input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
    if (!null_input.valid())
        return CaptureEnd::kNotStarted;

    std::wstring command_line = QuotePath(program);
    if (!arguments.empty())
        command_line += L" " + arguments;
    const std::wstring work_folder = folder.empty() ? FolderOfPath(program) : folder;
    PROCESS_INFORMATION info = {};
    if (!StartChild(program, command_line, work_folder, null_input.get(), writer.get(), info))
        return CaptureEnd::kNotStarted;
    OwnedHandle process(info.hProcess);
    OwnedHandle thread(info.hThread);
    // Only the child holds the write end now: the pipe breaks when it (and whatever it
    // started with the handle) has closed it.
    writer.Close();
    null_input.Close();

    const ULONGLONG deadline = GetTickCount64() + limits.time_ms;
    CaptureEnd end = CaptureEnd::kExited;
    bool exited = false;
    char chunk[4095];
    for (;;) {
        if (GetTickCount64() >= deadline) {
            end = CaptureEnd::kTimedOut;
            break;
        }
        DWORD available = 0;
        if (!PeekNamedPipe(reader.get(), nullptr, 0, nullptr, &available, nullptr))
            break;   // every writer has gone
        if (available > 0) {
            DWORD got = 0;
            // Reading no more than PeekNamedPipe reported keeps ReadFile from blocking past the
            // deadline.
            const DWORD wanted = std::min<DWORD>(available, sizeof chunk);
            if (!ReadFile(reader.get(), chunk, wanted, &got, nullptr))
                break;
            // Keeps exactly max_bytes: with 10 allowed, 8 held and 5 read, only 2 more are
            // appended.
            if (output.size() + got > limits.max_bytes) {
                output.append(chunk, limits.max_bytes - output.size());
                end = CaptureEnd::kTooMuchOutput;
                break;
            }
            output.append(chunk, got);
            continue;
        }
        // An ended program whose output is drained is done, even when a program it started
        // still holds the pipe.
        if (exited)
            break;
        // The 10 ms wait doubles as the polling delay. Once the exit is seen, the loop peeks again
        // to drain the pipe before it breaks.
        exited = WaitForSingleObject(process.get(), 10) == WAIT_OBJECT_0;
    }

    // A limit was hit: the program is ended with exit code 1 and given up to five seconds to go.
    if (end != CaptureEnd::kExited) {
        TerminateProcess(process.get(), 1);
        WaitForSingleObject(process.get(), 5000);
    } else if (!exited) {
        // The pipe broke: the program is ending; give it its time.
        const ULONGLONG now = GetTickCount64();
        const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
        if (WaitForSingleObject(process.get(), left) != WAIT_OBJECT_0) {
            TerminateProcess(process.get(), 1);
            WaitForSingleObject(process.get(), 5000);
            end = CaptureEnd::kTimedOut;
        }
    }
    // An exit code is reported only for a program that ended by itself within the limits.
    if (exit_code && end == CaptureEnd::kExited) {
        DWORD code = 0;
        GetExitCodeProcess(process.get(), &code);
        *exit_code = code;
    }
    return end;
}
