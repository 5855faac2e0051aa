// Stand-in for the download engine "xldl.dll". It honours the twelve entry points and the two
// records the game centre relies on, and really downloads: each started task fetches its URL
// over plain HTTP on a thread of its own into "<target>.td" (with "<target>.td.cfg" beside
// it), resumes a partial file with a range request, and renames the file to the target when
// it is complete. Handles are small numbers, and a freed number is handed out again.
//
// Built with XLDL_WITHOUT_ENTRIES it exports none of the entry points.
//
// Every call is logged to "xldl-calls.log" beside the DLL. "xldl-control.txt" beside it
// steers the behaviour, one rule a line ("MATCH" is a piece of the task's URL):
//   init_fail                 XL_Init answers FALSE
//   init_delay MS             XL_Init takes MS milliseconds
//   refuse MATCH              XL_CreateTask answers 0
//   fail MATCH [CODE]         the task ends in status 1 with CODE (default 10)
//   crawl MATCH BYTES         at most BYTES bytes a second
//   stall MATCH               the transfer receives nothing more
//   never MATCH               all bytes arrive, but the task never finishes
//   vanish MATCH              once data has arrived, the engine forgets the task
//   stuck_stop MATCH          XL_StopTask leaves the task running
//   hold MATCH TOTAL PERMILLE no transfer: running, with TOTAL bytes and PERMILLE done
//   hang_query MS             every XL_QueryTaskInfoEx takes MS milliseconds
//   start_delay MS            every XL_StartTask takes MS milliseconds
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include "tests/support/stand_in_log.h"

namespace {

// The engine's records, as the engine defines them.
struct CreateTaskRecord {
    // XL_CreateTask rejects a record unless this is 0.
    int32_t unused0;
    wchar_t url[2084];
    wchar_t ref_url[2084];
    wchar_t cookies[4096];
    wchar_t file_name[260];
    wchar_t unused_name[260];
    wchar_t folder[260];
    int32_t unused1[2];
    wchar_t unused_text[2][64];
    int32_t unused2;
    // Both XL_CreateTask and XL_DelTempFile require five to be 5 and one to be 1, and reject the
    // record otherwise.
    int32_t five;
    int32_t unused3;
    int32_t one;
    uint32_t unused_words[2048];
};
// The asserts pin the layout to the engine's byte offsets. With 2-byte wchar_t, url spans 4 to
// 4172, ref_url spans 4172 to 8340, and cookies spans 8340 to 16532. The final 2048 words bring
// the size to 26564.
static_assert(sizeof(CreateTaskRecord) == 26564, "create-task record size");
static_assert(offsetof(CreateTaskRecord, url) == 4, "url");
static_assert(offsetof(CreateTaskRecord, cookies) == 8340, "cookies");
static_assert(offsetof(CreateTaskRecord, file_name) == 16532, "file name");
static_assert(offsetof(CreateTaskRecord, folder) == 17572, "folder");
static_assert(offsetof(CreateTaskRecord, five) == 18360, "five");
static_assert(offsetof(CreateTaskRecord, one) == 18368, "one");
static_assert(offsetof(CreateTaskRecord, unused_words) == 18372, "words");

#pragma pack(push, 1)
// It is packed to 1 byte so the 8-byte sizes sit at 1048 and 1056 without padding. The 4+4+1040
// leading bytes and the 361 trailing bytes make the odd total of 1429.
struct TaskInfoRecord {
    int32_t status;
    int32_t error_code;
    uint8_t unused1[1040];
    uint64_t total_size;
    uint64_t downloaded_size;
    float fraction;
    uint8_t unused2[361];
};
#pragma pack(pop)
static_assert(sizeof(TaskInfoRecord) == 1429, "task-information record size");
static_assert(offsetof(TaskInfoRecord, total_size) == 1048, "total size");
static_assert(offsetof(TaskInfoRecord, downloaded_size) == 1056, "downloaded size");
static_assert(offsetof(TaskInfoRecord, fraction) == 1064, "fraction");

// These values are copied straight into TaskInfoRecord::status.
enum Status { kError = 1, kStopped = 2, kRunning = 3, kFinished = 4 };

struct Task {
    std::wstring url;
    std::wstring file_name;
    std::wstring folder;
    // A task stays kStopped until XL_StartTask runs it.
    int status = kStopped;
    int error = 0;
    uint64_t total = 0;
    uint64_t downloaded = 0;
    // A vanished task is hidden from FindTask but stays in g_tasks, so its number is not handed
    // out again until XL_DeleteTask or XL_UnInit.
    bool vanished = false;
    HANDLE thread = nullptr;
    // EndTransfer sets this flag and the transfer thread polls it. Both sides use interlocked
    // operations.
    volatile LONG stop = 0;
    std::wstring Target() const { return folder + file_name; }
};

struct Rule {
    std::string action;
    std::string match;
    // The meaning depends on the action. It is the error code for fail, bytes per second for
    // crawl, TOTAL for hold, and milliseconds for init_delay, hang_query and start_delay. number2
    // is used only as hold's PERMILLE.
    long long number = 0;
    long long number2 = 0;
};

HMODULE g_module;
CRITICAL_SECTION g_lock;            // tasks, their fields, the rules, the log
std::map<uintptr_t, Task *> g_tasks;
std::vector<Rule> g_rules;
DWORD g_rules_read_at;
// This stays false until the first read, so the first RefreshRules always reads the file whatever
// the tick count is.
bool g_rules_read;

std::wstring Beside(const wchar_t *name)
{
    // Paths are built from the loaded DLL's folder, so the log and control files live in MiniTP
    // beside it.
    return stand_in::FolderOf(g_module) + name;
}

std::string Narrow(const std::wstring &text)
{
    return stand_in::Utf8(text);
}

void Log(const std::string &line)
{
    // The lock serializes appends from the entry points and from the transfer threads.
    EnterCriticalSection(&g_lock);
    stand_in::AppendToFile(Beside(L"xldl-calls.log"), line + "\r\n");
    LeaveCriticalSection(&g_lock);
}

// Re-read at most every 50 ms; call with g_lock held.
void RefreshRules()
{
    DWORD now = GetTickCount();
    // Unsigned subtraction keeps the 50 ms test correct across a GetTickCount wrap.
    if (g_rules_read && now - g_rules_read_at < 50)
        return;
    g_rules_read = true;
    g_rules_read_at = now;
    // Rules are cleared before the file is opened, so a missing control file means no rules at
    // all.
    g_rules.clear();
    FILE *file = _wfopen(Beside(L"xldl-control.txt").c_str(), L"rb");
    if (!file)
        return;
    char line[512];
    while (fgets(line, sizeof line, file)) {
        char action[64] = "", match[400] = "";
        long long number = 0, number2 = 0;
        // Only the action word is required. A word longer than its buffer is split, and the
        // remainder is read as the next line on the following pass.
        int fields = sscanf(line, "%63s %399s %lld %lld", action, match, &number, &number2);
        if (fields < 1)
            continue;
        Rule rule;
        rule.action = action;
        if (rule.action == "init_delay" || rule.action == "hang_query" || rule.action == "start_delay") {
            // For timing actions the second word is the number. For example, "init_delay 300"
            // gives number 300 with an empty match, which lets FindRule with an empty URL find it.
            rule.number = atoll(match);
        } else {
            rule.match = match;
            // For example, "fail foo 7" gives number 7, while "fail foo" gives 0. RunTransfer
            // turns that 0 into error 10.
            rule.number = fields >= 3 ? number : 0;
            rule.number2 = fields >= 4 ? number2 : 0;
        }
        g_rules.push_back(rule);
    }
    fclose(file);
}

// The first rule with this action that matches the URL (an empty URL matches rules without
// a match text).
bool FindRule(const char *action, const std::wstring &url, Rule *found = nullptr)
{
    EnterCriticalSection(&g_lock);
    // RefreshRules must run under g_lock, which is why the lock is taken first.
    RefreshRules();
    std::string narrow = Narrow(url);
    bool hit = false;
    for (const Rule &rule : g_rules) {
        // A rule with an empty match applies to every URL. An empty URL finds only such rules,
        // because searching an empty string for a non-empty piece fails.
        if (rule.action == action && (rule.match.empty() || narrow.find(rule.match) != std::string::npos)) {
            if (found)
                *found = rule;
            hit = true;
            break;
        }
    }
    LeaveCriticalSection(&g_lock);
    return hit;
}

Task *FindTask(HANDLE handle)
{
    // The caller must hold g_lock. A vanished task is reported as unknown, so XL_StartTask,
    // XL_StopTask and XL_QueryTaskInfoEx treat it as unknown.
    auto it = g_tasks.find(reinterpret_cast<uintptr_t>(handle));
    return it == g_tasks.end() || it->second->vanished ? nullptr : it->second;
}

void SetStatus(Task *task, int status, int error)
{
    EnterCriticalSection(&g_lock);
    task->status = status;
    task->error = error;
    LeaveCriticalSection(&g_lock);
}

bool Stopping(Task *task)
{
    // Comparing and exchanging 0 for 0 reads the flag atomically without changing it.
    return InterlockedCompareExchange(&task->stop, 0, 0) != 0;
}

// "http://host[:port]/path" only.
bool SplitUrl(const std::string &url, std::string &host, std::string &port, std::string &path)
{
    const std::string scheme = "http://";
    // Only plain http is accepted; https and other schemes fail.
    if (url.compare(0, scheme.size(), scheme) != 0)
        return false;
    size_t slash = url.find('/', scheme.size());
    std::string authority = url.substr(scheme.size(), slash == std::string::npos ? std::string::npos : slash - scheme.size());
    path = slash == std::string::npos ? "/" : url.substr(slash);
    size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    port = colon == std::string::npos ? "80" : authority.substr(colon + 1);
    return !host.empty();
}

SOCKET Connect(const std::string &host, const std::string &port)
{
    addrinfo hints = {};
    // Only IPv4 is resolved, and only the first address is tried.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *result = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &result) != 0)
        return INVALID_SOCKET;
    SOCKET s = socket(result->ai_family, result->ai_socktype, result->ai_protocol);
    if (s != INVALID_SOCKET && connect(s, result->ai_addr, static_cast<int>(result->ai_addrlen)) != 0) {
        closesocket(s);
        s = INVALID_SOCKET;
    }
    freeaddrinfo(result);
    if (s != INVALID_SOCKET) {
        // A 200 ms receive timeout makes recv return regularly, so the loops can check the stop
        // flag and the rules.
        DWORD timeout = 200;
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&timeout), sizeof timeout);
    }
    return s;
}

// Receives up to `capacity` bytes: >0 bytes, 0 closed, -1 failed, -2 nothing yet.
int Receive(SOCKET s, char *buffer, int capacity)
{
    int n = recv(s, buffer, capacity, 0);
    if (n >= 0)
        return n;
    // A timeout maps to -2 so callers can simply retry.
    return WSAGetLastError() == WSAETIMEDOUT ? -2 : -1;
}

uint64_t FileSize(const std::wstring &path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void WriteConfig(const Task *task, uint64_t total)
{
    std::string text = "url=" + Narrow(task->url) + "\r\ntotal=" + std::to_string(total) + "\r\n";
    // CREATE_ALWAYS rewrites the cfg on every start. A failure to create it is ignored.
    HANDLE file = CreateFileW((task->Target() + L".td.cfg").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

// Waits for a stop request; used when a rule keeps the task running for ever.
void IdleUntilStopped(Task *task)
{
    while (!Stopping(task))
        Sleep(50);
}

void RunTransfer(Task *task)
{
    Rule rule;
    // A fail rule ends the task before any connection is made. Error codes 11 to 15 below mark a
    // bad URL, a failed connect, a bad header, a short or failed body, and a failed thread start.
    if (FindRule("fail", task->url, &rule)) {
        SetStatus(task, kError, rule.number ? static_cast<int>(rule.number) : 10);
        return;
    }
    std::string host, port, path;
    if (!SplitUrl(Narrow(task->url), host, port, path)) {
        SetStatus(task, kError, 11);
        return;
    }
    const std::wstring partial = task->Target() + L".td";
    uint64_t existing = FileSize(partial);
    SOCKET s = Connect(host, port);
    if (s == INVALID_SOCKET) {
        SetStatus(task, kError, 12);
        return;
    }
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + host + ":" + port +
                          "\r\nConnection: close\r\nUser-Agent: xldl-standin\r\n";
    // Resumes after the bytes already in "<target>.td".
    if (existing > 0)
        request += "Range: bytes=" + std::to_string(existing) + "-\r\n";
    request += "\r\n";
    send(s, request.data(), static_cast<int>(request.size()), 0);

    // Head of the answer.
    std::string head;
    char buffer[16384];
    size_t end_of_head;
    // The header is collected until the blank line. Bytes after it are kept in body_start, and an
    // unterminated header larger than 64 KiB fails with 13.
    while ((end_of_head = head.find("\r\n\r\n")) == std::string::npos) {
        if (Stopping(task)) {
            closesocket(s);
            SetStatus(task, kStopped, 0);
            return;
        }
        int n = Receive(s, buffer, sizeof buffer);
        if (n == -2)
            continue;
        if (n <= 0 || head.size() > 65536) {
            closesocket(s);
            SetStatus(task, kError, 13);
            return;
        }
        head.append(buffer, n);
    }
    std::string body_start = head.substr(end_of_head + 4);
    head.resize(end_of_head);
    int code = 0;
    sscanf(head.c_str(), "HTTP/%*s %d", &code);
    long long length = -1;
    // Only these two spellings are recognised, and the later match wins. Any other capitalisation
    // leaves length at -1.
    for (const char *name : {"\r\nContent-Length:", "\r\ncontent-length:"}) {
        size_t at = head.find(name);
        if (at != std::string::npos)
            length = atoll(head.c_str() + at + strlen(name));
    }
    // A 206 counts only when a partial file exists. A 200 on a resume rewrites the file from zero
    // through CREATE_ALWAYS. For example, with existing 1000, a 206 and Content-Length 500, done
    // becomes 1000 and total becomes 1500.
    bool append = code == 206 && existing > 0;
    if (code != 200 && !append) {
        closesocket(s);
        SetStatus(task, kError, code);
        return;
    }
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        closesocket(s);
        SetStatus(task, kError, static_cast<int>(GetLastError()));
        return;
    }
    if (append)
        SetFilePointer(file, 0, nullptr, FILE_END);
    uint64_t done = append ? existing : 0;
    // An unknown length leaves total at 0, so only the server closing the connection ends the
    // body.
    uint64_t total = length >= 0 ? done + static_cast<uint64_t>(length) : 0;
    WriteConfig(task, total);
    EnterCriticalSection(&g_lock);
    task->downloaded = done;
    task->total = total;
    LeaveCriticalSection(&g_lock);

    bool closed = false;
    bool failed = false;
    // pending holds received bytes not yet written, beginning with whatever followed the header.
    std::string pending = body_start;
    while (!Stopping(task)) {
        if (pending.empty()) {
            // The loop stops once the expected total has arrived, even if the server keeps the
            // connection open.
            if (closed || (total && done >= total))
                break;
            // A stall rule stops reading but still checks the stop flag every 50 ms.
            if (FindRule("stall", task->url)) {
                Sleep(50);
                continue;
            }
            int capacity = sizeof buffer;
            if (FindRule("crawl", task->url, &rule) && rule.number > 0) {
                // The crawl rule reads one tenth of the rate every 100 ms. For example, "crawl x
                // 5000" gives 500-byte reads, about 5000 bytes a second. Rates below 10 give
                // 1-byte reads, and the read size is capped at the 16384-byte buffer.
                capacity = static_cast<int>(rule.number / 10 > 0 ? rule.number / 10 : 1);
                if (capacity > static_cast<int>(sizeof buffer))
                    capacity = sizeof buffer;
                Sleep(100);
            }
            int n = Receive(s, buffer, capacity);
            if (n == -2)
                continue;
            if (n < 0) {
                failed = true;
                break;
            }
            if (n == 0) {
                closed = true;
                // The loop returns to its top, where an empty pending with closed set breaks out.
                continue;
            }
            pending.assign(buffer, n);
        }
        DWORD written = 0;
        if (!WriteFile(file, pending.data(), static_cast<DWORD>(pending.size()), &written, nullptr) ||
            written != pending.size()) {
            DWORD error = GetLastError();
            CloseHandle(file);
            closesocket(s);
            // A short write with no error code is reported as ERROR_DISK_FULL.
            SetStatus(task, kError, static_cast<int>(error ? error : ERROR_DISK_FULL));
            return;
        }
        done += pending.size();
        pending.clear();
        EnterCriticalSection(&g_lock);
        task->downloaded = done;
        LeaveCriticalSection(&g_lock);
        // The vanish rule fires after the first write. Because XL_StopTask can no longer find the
        // task, only XL_DeleteTask or XL_UnInit ends the wait, and the task then finishes as
        // stopped.
        if (FindRule("vanish", task->url)) {
            EnterCriticalSection(&g_lock);
            task->vanished = true;
            LeaveCriticalSection(&g_lock);
            Log("vanished " + Narrow(task->url));
            IdleUntilStopped(task);
            break;
        }
    }
    closesocket(s);
    CloseHandle(file);
    if (Stopping(task)) {
        SetStatus(task, kStopped, 0);
        return;
    }
    // A read failure, or a connection that closed before the announced total arrived, gives error
    // 14.
    if (failed || (total && done < total)) {
        SetStatus(task, kError, 14);
        return;
    }
    // With a never rule every byte stays in "<target>.td" and nothing is renamed until a stop
    // request arrives.
    if (FindRule("never", task->url)) {
        IdleUntilStopped(task);
        SetStatus(task, kStopped, 0);
        return;
    }
    // Any existing target file is replaced.
    if (!MoveFileExW(partial.c_str(), task->Target().c_str(), MOVEFILE_REPLACE_EXISTING)) {
        SetStatus(task, kError, static_cast<int>(GetLastError()));
        return;
    }
    DeleteFileW((task->Target() + L".td.cfg").c_str());
    EnterCriticalSection(&g_lock);
    // When the length was unknown, the byte count received becomes the total.
    task->total = total ? total : done;
    task->downloaded = done;
    task->status = kFinished;
    LeaveCriticalSection(&g_lock);
    Log("finished " + Narrow(task->Target()));
}

DWORD WINAPI TransferThread(LPVOID param)
{
    RunTransfer(static_cast<Task *>(param));
    return 0;
}

// Ends the task's transfer thread, if any; false when it would not end.
bool EndTransfer(Task *task)
{
    if (!task->thread)
        return true;
    // On a 10-second timeout the flag stays set and the handle is kept, and callers then do not
    // delete the task. On success the flag is cleared so a later start runs normally.
    InterlockedExchange(&task->stop, 1);
    if (WaitForSingleObject(task->thread, 10000) != WAIT_OBJECT_0)
        return false;
    CloseHandle(task->thread);
    task->thread = nullptr;
    InterlockedExchange(&task->stop, 0);
    return true;
}

std::string Handle(HANDLE handle)
{
    return std::to_string(reinterpret_cast<uintptr_t>(handle));
}

} // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        // The lock is initialised here, before any entry point can be called.
        g_module = instance;
        InitializeCriticalSection(&g_lock);
    }
    return TRUE;
}

#ifdef XLDL_WITHOUT_ENTRIES
// A module that is no engine at all: none of the engine's entry points.
extern "C" int WINAPI StandinVersion()
{
    // This is the only export in this build, so the module loads but has none of the engine's
    // entry points.
    return 1;
}
#else
extern "C" {

BOOL WINAPI XL_Init()
{
    Log("XL_Init");
    Rule rule;
    // init_delay is applied before init_fail, so a failing init can also be slow. Winsock is
    // started only when init succeeds.
    if (FindRule("init_delay", L"", &rule))
        Sleep(static_cast<DWORD>(rule.number));
    if (FindRule("init_fail", L""))
        return FALSE;
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

BOOL WINAPI XL_UnInit()
{
    Log("XL_UnInit");
    // The map is swapped out under the lock so no call can find the tasks any more. The threads
    // are then ended without holding the lock, because they take it in SetStatus and would
    // otherwise block the wait.
    EnterCriticalSection(&g_lock);
    std::map<uintptr_t, Task *> tasks;
    tasks.swap(g_tasks);
    LeaveCriticalSection(&g_lock);
    for (auto &entry : tasks) {
        // A task whose thread does not end is not deleted.
        if (EndTransfer(entry.second))
            delete entry.second;
    }
    return TRUE;
}

BOOL WINAPI XL_SetProxy(const int32_t *proxy)
{
    // Logs the first integer of the proxy record, or -1 for a null pointer.
    Log("XL_SetProxy " + std::to_string(proxy ? *proxy : -1));
    return TRUE;
}

HANDLE WINAPI XL_CreateTask(const CreateTaskRecord *record)
{
    if (!record || record->five != 5 || record->one != 1 || record->unused0 != 0) {
        Log("XL_CreateTask bad record");
        return nullptr;
    }
    // The URL is copied up to the field's full length, so a missing terminator cannot run past the
    // field.
    std::wstring url(record->url, wcsnlen(record->url, 2084));
    if (FindRule("refuse", url)) {
        Log("XL_CreateTask refused url=" + Narrow(url));
        return nullptr;
    }
    Task *task = new Task;
    task->url = url;
    task->file_name.assign(record->file_name, wcsnlen(record->file_name, 260));
    task->folder.assign(record->folder, wcsnlen(record->folder, 260));
    EnterCriticalSection(&g_lock);
    // Takes the smallest free number from 1. For example, with 1 and 3 in use the new task gets 2;
    // vanished tasks still occupy their numbers.
    uintptr_t number = 1;
    while (g_tasks.count(number))
        ++number;
    g_tasks[number] = task;
    LeaveCriticalSection(&g_lock);
    HANDLE handle = reinterpret_cast<HANDLE>(number);
    Log("XL_CreateTask " + Handle(handle) + " url=" + Narrow(task->url) + " file=" +
        Narrow(task->file_name) + " folder=" + Narrow(task->folder));
    return handle;
}

BOOL WINAPI XL_StartTask(HANDLE handle)
{
    EnterCriticalSection(&g_lock);
    Task *task = FindTask(handle);
    LeaveCriticalSection(&g_lock);
    Log("XL_StartTask " + Handle(handle) + (task ? "" : " unknown"));
    Rule delay;
    // The delay applies even to unknown handles, after the call is logged.
    if (FindRule("start_delay", L"", &delay))
        Sleep(static_cast<DWORD>(delay.number));
    // A task that is already running returns TRUE without a second thread being started.
    if (!task || task->status == kRunning)
        return task != nullptr;
    // This joins a thread that has already ended before a new one starts, and resets the stop
    // flag.
    EndTransfer(task);
    Rule rule;
    if (FindRule("hold", task->url, &rule)) {
        EnterCriticalSection(&g_lock);
        task->status = kRunning;
        task->total = static_cast<uint64_t>(rule.number);
        // A hold rule starts no thread. For example, "hold x 2000 250" reports 2000 bytes total
        // and 500 downloaded until a stop changes the status.
        task->downloaded = task->total * static_cast<uint64_t>(rule.number2) / 1000;
        LeaveCriticalSection(&g_lock);
        return TRUE;
    }
    // The status is set to running before the thread exists, so a query made straight away sees a
    // running task.
    SetStatus(task, kRunning, 0);
    task->thread = CreateThread(nullptr, 0, TransferThread, task, 0, nullptr);
    if (!task->thread)
        SetStatus(task, kError, 15);
    return task->thread != nullptr;
}

BOOL WINAPI XL_StopTask(HANDLE handle)
{
    EnterCriticalSection(&g_lock);
    Task *task = FindTask(handle);
    LeaveCriticalSection(&g_lock);
    Log("XL_StopTask " + Handle(handle) + (task ? "" : " unknown"));
    if (!task)
        return FALSE;
    // A stuck_stop rule reports success but leaves the thread and the status untouched.
    if (FindRule("stuck_stop", task->url))
        return TRUE;
    EndTransfer(task);
    EnterCriticalSection(&g_lock);
    // Only a running task becomes stopped; finished and failed tasks keep their status.
    if (task->status == kRunning)
        task->status = kStopped;
    LeaveCriticalSection(&g_lock);
    return TRUE;
}

BOOL WINAPI XL_DeleteTask(HANDLE handle)
{
    EnterCriticalSection(&g_lock);
    // The map is searched directly, so vanished tasks can also be deleted and their numbers freed.
    auto it = g_tasks.find(reinterpret_cast<uintptr_t>(handle));
    Task *task = it == g_tasks.end() ? nullptr : it->second;
    if (task)
        g_tasks.erase(it);
    LeaveCriticalSection(&g_lock);
    Log("XL_DeleteTask " + Handle(handle) + (task ? "" : " unknown"));
    // TRUE is returned for a known task even when its thread would not end and the task is kept.
    if (task && EndTransfer(task))
        delete task;
    return task != nullptr;
}

BOOL WINAPI XL_QueryTaskInfoEx(HANDLE handle, TaskInfoRecord *info)
{
    Rule rule;
    // The hang is applied before the lock is taken, so a slow query does not block other calls.
    if (FindRule("hang_query", L"", &rule))
        Sleep(static_cast<DWORD>(rule.number));
    if (!info)
        return FALSE;
    EnterCriticalSection(&g_lock);
    Task *task = FindTask(handle);
    if (!task) {
        // An unknown or vanished handle gets status 1 with error 67, leaves the other fields
        // untouched, and returns FALSE.
        info->status = kError;
        info->error_code = 67;
    } else {
        info->status = task->status;
        info->error_code = task->error;
        info->total_size = task->total;
        info->downloaded_size = task->downloaded;
        // A finished task always reports 1.0. Otherwise the fraction is downloaded over total, for
        // example 500 of 2000 gives 0.25, and an unknown total gives 0.
        info->fraction = task->status == kFinished ? 1.0f
                         : task->total ? static_cast<float>(static_cast<double>(task->downloaded) / task->total)
                                       : 0.0f;
    }
    LeaveCriticalSection(&g_lock);
    return task != nullptr;
}

BOOL WINAPI XL_DelTempFile(const CreateTaskRecord *record)
{
    // Unlike XL_CreateTask, this call requires an empty URL.
    if (!record || record->five != 5 || record->one != 1 || record->url[0] != L'\0') {
        Log("XL_DelTempFile bad record");
        return FALSE;
    }
    // Folder and name are joined without a separator, so the folder needs its trailing backslash.
    std::wstring target = std::wstring(record->folder, wcsnlen(record->folder, 260)) +
                          std::wstring(record->file_name, wcsnlen(record->file_name, 260));
    Log("XL_DelTempFile " + Narrow(target));
    DeleteFileW((target + L".td").c_str());
    DeleteFileW((target + L".td.cfg").c_str());
    // TRUE is returned even when neither file existed.
    return TRUE;
}

// Resolved by the library, never called.
BOOL WINAPI XL_QueryTaskInfo()
{
    // Each of these logs an "unexpected" line so a test can spot the call in the log.
    Log("unexpected XL_QueryTaskInfo");
    return FALSE;
}

BOOL WINAPI XL_SetSpeedLimit()
{
    Log("unexpected XL_SetSpeedLimit");
    return FALSE;
}

BOOL WINAPI XL_SetUserAgent()
{
    Log("unexpected XL_SetUserAgent");
    return FALSE;
}

} // extern "C"
#endif
