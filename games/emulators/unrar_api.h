#pragma once
// The published interface of the RAR extraction library "unrar.dll": its records (packed to
// one byte), the result codes and the entry points that the game centre resolves by name.
#include <windows.h>

// Codes the entry points return; kUnrarSuccess is zero, and kUnrarEndArchive is what reading a
// header gives once no entry is left, so a listing loop ends on it rather than treating it as an
// error.
enum UnrarResult : int {
    kUnrarSuccess = 0,
    kUnrarEndArchive = 10,
    kUnrarNoMemory = 11,
    kUnrarBadData = 12,
    kUnrarBadArchive = 13,
    kUnrarUnknownFormat = 14,
    kUnrarOpenFailed = 15,
    kUnrarCreateFailed = 16,
    kUnrarCloseFailed = 17,
    kUnrarReadFailed = 18,
    kUnrarWriteFailed = 19,
    kUnrarSmallBuffer = 20,
    kUnrarUnknown = 21,
    kUnrarMissingPassword = 22,
    kUnrarReference = 23,
    kUnrarBadPassword = 24,
};

// Values for RAROpenArchiveDataEx::OpenMode: list only reads headers, extract also allows
// unpacking.
const unsigned kUnrarOpenList = 0;
const unsigned kUnrarOpenExtract = 1;
// Values for the operation argument of RARProcessFileWProc, applied to the entry whose header was
// read last.
const int kUnrarSkip = 0;
const int kUnrarTest = 1;
const int kUnrarExtract = 2;
// Bit masks for RARHeaderDataEx::Flags; for example Flags 0x24 marks an encrypted folder entry.
const unsigned kUnrarEntryEncrypted = 0x04;
const unsigned kUnrarEntryDirectory = 0x20;

typedef int(CALLBACK *UnrarCallback)(UINT message, LPARAM user_data, LPARAM p1, LPARAM p2);

#pragma pack(push, 1)
struct RAROpenArchiveDataEx {
    char *ArcName;
    wchar_t *ArcNameW;
    unsigned int OpenMode;
    // Filled by the library with an UnrarResult when opening fails.
    unsigned int OpenResult;
    char *CmtBuf;
    unsigned int CmtBufSize;
    unsigned int CmtSize;
    unsigned int CmtState;
    unsigned int Flags;
    UnrarCallback Callback;
    LPARAM UserData;
    unsigned int OpFlags;
    wchar_t *CmtBufW;
    unsigned int Reserved[25];
};

struct RARHeaderDataEx {
    char ArcName[1024];
    wchar_t ArcNameW[1024];
    char FileName[1024];
    wchar_t FileNameW[1024];
    unsigned int Flags;
    // 64-bit sizes split into low and high 32-bit halves: PackSizeHigh 1 with PackSize 0 means
    // 4294967296 bytes; UnpSize and UnpSizeHigh work the same way.
    unsigned int PackSize;
    unsigned int PackSizeHigh;
    unsigned int UnpSize;
    unsigned int UnpSizeHigh;
    unsigned int HostOS;
    unsigned int FileCRC;
    unsigned int FileTime;
    unsigned int UnpVer;
    unsigned int Method;
    unsigned int FileAttr;
    char *CmtBuf;
    unsigned int CmtBufSize;
    unsigned int CmtSize;
    unsigned int CmtState;
    unsigned int DictSize;
    unsigned int HashType;
    char Hash[32];
    unsigned int RedirType;       // non-zero: the entry is a link (symbolic, junction, hard)
    wchar_t *RedirName;
    unsigned int RedirNameSize;
    unsigned int DirTarget;
    unsigned int MtimeLow;
    unsigned int MtimeHigh;
    unsigned int CtimeLow;
    unsigned int CtimeHigh;
    unsigned int AtimeLow;
    unsigned int AtimeHigh;
    unsigned int Reserved[988];
};
#pragma pack(pop)

// Entry points use the WINAPI calling convention, so a resolved address must be cast to exactly
// these types.
typedef HANDLE(WINAPI *RAROpenArchiveExProc)(RAROpenArchiveDataEx *data);
typedef int(WINAPI *RARCloseArchiveProc)(HANDLE archive);
typedef int(WINAPI *RARReadHeaderExProc)(HANDLE archive, RARHeaderDataEx *header);
typedef int(WINAPI *RARProcessFileWProc)(HANDLE archive, int operation, wchar_t *dest_path,
                                         wchar_t *dest_name);
typedef void(WINAPI *RARSetPasswordProc)(HANDLE archive, char *password);
typedef void(WINAPI *RARSetCallbackProc)(HANDLE archive, UnrarCallback callback, LPARAM user_data);
