#pragma once
// The records and entry points of the Xunlei download engine ("MiniTP\xldl.dll"). The layouts
// belong to the engine; the offsets below are the ones this library relies on.
#include <windows.h>

#include <cstddef>
#include <cstdint>

// Handed to XL_CreateTask (and to XL_DelTempFile with an empty URL).
struct XlCreateTaskRecord {
    int32_t reserved0;
    wchar_t url[2084];
    wchar_t ref_url[2084];
    wchar_t cookies[4096];
    wchar_t file_name[260];
    wchar_t reserved_name[260];
    wchar_t folder[260];          // with its trailing backslash
    int32_t reserved1;
    int32_t reserved2;
    wchar_t reserved_text1[64];
    wchar_t reserved_text2[64];
    int32_t reserved3;
    int32_t constant5;            // always 5
    int32_t reserved4;
    int32_t constant1;            // always 1
    uint32_t reserved_words[2048];
};
static_assert(sizeof(XlCreateTaskRecord) == 26564, "create-task record size");
static_assert(offsetof(XlCreateTaskRecord, url) == 4, "url");
static_assert(offsetof(XlCreateTaskRecord, ref_url) == 4172, "second url");
static_assert(offsetof(XlCreateTaskRecord, cookies) == 8340, "cookies");
static_assert(offsetof(XlCreateTaskRecord, file_name) == 16532, "file name");
static_assert(offsetof(XlCreateTaskRecord, reserved_name) == 17052, "second name");
static_assert(offsetof(XlCreateTaskRecord, folder) == 17572, "folder");
static_assert(offsetof(XlCreateTaskRecord, reserved1) == 18092, "word 18092");
static_assert(offsetof(XlCreateTaskRecord, reserved_text1) == 18100, "text 18100");
static_assert(offsetof(XlCreateTaskRecord, reserved_text2) == 18228, "text 18228");
static_assert(offsetof(XlCreateTaskRecord, constant5) == 18360, "constant 5");
static_assert(offsetof(XlCreateTaskRecord, constant1) == 18368, "constant 1");
static_assert(offsetof(XlCreateTaskRecord, reserved_words) == 18372, "word table");

#pragma pack(push, 1)
// Filled by XL_QueryTaskInfoEx.
struct XlTaskInfoRecord {
    int32_t status;               // 1 error, 2 not running, 3 running, 4 finished
    int32_t error_code;           // 67: the engine does not know the handle
    uint8_t unused1[1040];
    uint64_t total_size;
    uint64_t downloaded_size;
    float fraction;
    uint8_t unused2[361];
};
#pragma pack(pop)
static_assert(sizeof(XlTaskInfoRecord) == 1429, "task-information record size");
static_assert(offsetof(XlTaskInfoRecord, error_code) == 4, "error code");
static_assert(offsetof(XlTaskInfoRecord, total_size) == 1048, "total size");
static_assert(offsetof(XlTaskInfoRecord, downloaded_size) == 1056, "downloaded size");
static_assert(offsetof(XlTaskInfoRecord, fraction) == 1064, "fraction");

// Handed to XL_SetProxy once after XL_Init: the first field set, the rest zero.
struct XlProxyRecord {
    int32_t use_system;           // 1
    uint8_t zero[1020];
};

enum XlEngineStatus : int32_t {
    kXlStatusError = 1,
    kXlStatusStopped = 2,
    kXlStatusRunning = 3,
    kXlStatusFinished = 4,
};
const int32_t kXlErrorUnknownTask = 67;

typedef BOOL(WINAPI *XlInitProc)();
typedef BOOL(WINAPI *XlUnInitProc)();
typedef HANDLE(WINAPI *XlCreateTaskProc)(XlCreateTaskRecord *record);
typedef BOOL(WINAPI *XlTaskProc)(HANDLE task);
typedef BOOL(WINAPI *XlQueryTaskInfoExProc)(HANDLE task, XlTaskInfoRecord *info);
typedef BOOL(WINAPI *XlDelTempFileProc)(XlCreateTaskRecord *record);
typedef BOOL(WINAPI *XlSetProxyProc)(XlProxyRecord *proxy);

// The engine's module and its twelve entry points; a pointer stays null when the engine lacks
// the entry point.
struct XlEngineApi {
    HMODULE module = nullptr;
    XlInitProc init = nullptr;
    XlUnInitProc uninit = nullptr;
    XlCreateTaskProc create_task = nullptr;
    XlTaskProc delete_task = nullptr;
    XlTaskProc start_task = nullptr;
    XlTaskProc stop_task = nullptr;
    FARPROC query_task_info = nullptr;        // resolved only
    XlQueryTaskInfoExProc query_task_info_ex = nullptr;
    FARPROC set_speed_limit = nullptr;        // resolved only
    XlSetProxyProc set_proxy = nullptr;
    XlDelTempFileProc del_temp_file = nullptr;
    FARPROC set_user_agent = nullptr;         // resolved only
};
