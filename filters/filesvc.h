/* File services of the filter host: numbered entries for temporary work files, named
 * files, handles a filter already holds, memory blocks and views onto other entries;
 * and the work directories the temporary files live in. Process-wide, under one
 * critical section; a named semaphore counts the running instances so that only the
 * last one to end deletes the temporary files.
 *
 * Failures return 0 (or -1 for a seek) with the reason as the thread's last error:
 * 6 unknown handle number, 87 kind not supported, 112 no work directory with room,
 * 25 position out of range, 1316 entry in use. */
#ifndef NORVA_FILTERS_FILESVC_H
#define NORVA_FILTERS_FILESVC_H

#include <windows.h>
#include <mmsystem.h>

#include <cstddef>
#include <cstdint>

enum FileSvcKind : uint16_t {
    FILESVC_TEMP = 1,
    FILESVC_NAMED = 2,
    FILESVC_HANDLE = 3,
    FILESVC_MMIO = 4,
    FILESVC_MEMORY = 5,
    FILESVC_VIEW = 6,
};

#pragma pack(push, 1)
/* What a filter hands to FileSvcOpen. */
struct FileSvcRequest {
    uint16_t kind;   // 0
    char name[22];   // 2: at most 19 characters
    union {
        char path[260];  // 24: kind 2
        struct {
            uint32_t value;       // 24: bytes needed / handle / address / viewed number
            uint32_t sizeOrLow;   // 28: block size / view offset low
            uint32_t offsetHigh;  // 32
            uint32_t lengthLow;   // 36
            uint32_t lengthHigh;  // 40
        } u;
    };
};
#pragma pack(pop)
static_assert(sizeof(FileSvcRequest) == 284, "FileSvcRequest: 24 bytes of head and a 260-byte path");
static_assert(offsetof(FileSvcRequest, path) == 24 && offsetof(FileSvcRequest, u.lengthHigh) == 40,
              "FileSvcRequest field offsets");

/* One open entry. */
struct FileEntry {
    uint16_t kind;
    uint32_t useCount;
    uint32_t reserved;
    char name[20];
    union {
        struct {
            HANDLE handle;
            char path[260];
        } temp;
        struct {
            char path[260];
            HANDLE handle;
        } named;
        HANDLE handle;  // kinds 3 and 4 (an HMMIO for 4)
        struct {
            uint8_t *address;
            uint32_t size;
            uint32_t position;
        } memory;
        struct {
            uint32_t viewed;
            uint32_t offsetLow, offsetHigh;
            uint32_t lengthLow, lengthHigh;
            uint32_t positionLow, positionHigh;
        } view;
    };
};

int FileSvcInit(void);
int FileSvcTerm(void);
uint32_t FileSvcOpen(const FileSvcRequest *request, DWORD access, DWORD share, SECURITY_ATTRIBUTES *security,
                     DWORD disposition, DWORD flags, HANDLE templateFile);
int FileSvcClose(uint32_t number);
/* One more holder of an entry (a filter handing it to a second part of itself): the
 * new use count, or 0 for an unknown number. Each holder closes once. */
uint32_t FileSvcAddUse(uint32_t number);
int FileSvcWrite(uint32_t number, const void *buffer, DWORD count, DWORD *written);
int FileSvcGetPathName(uint32_t number, char *buffer, int size);
int FileSvcMove(uint32_t number, const char *newPath);
int FileSvcGetTempDirectory(char *buffer, int size, DWORD bytesNeeded);
/* New position (low part; the high part through *high when given), or 0xFFFFFFFF with
 * reason 25 or 87. */
DWORD FileSvcSeek(uint32_t number, LONG distance, LONG *high, DWORD method);

/* The critical section of the services and of the work-directory list (recursive). */
void FileSvcLock(void);
void FileSvcUnlock(void);
/* Holds the critical section for its lifetime. */
struct FileSvcHold {
    FileSvcHold() { FileSvcLock(); }
    ~FileSvcHold() { FileSvcUnlock(); }
};

/* ---- Work directories ------------------------------------------------------------- */

int TempDirsInit(int clean);
int TempDirsCleanUp(int removeDirectories);
void TempDirsFree(void);
int TempDirFind(DWORD neededLow, DWORD neededHigh, char path[260]);
/* Free bytes of the drive (0 when unknown), from the 64-bit query. */
uint64_t DriveFreeSpace(char driveLetter);
int TempFileCreate(DWORD bytesNeeded, FileEntry *entry);
/* Number of directories in the list and the path of directory i (for callers that
 * show them). */
int TempDirsCount(void);
int TempDirsPath(int index, char path[260]);

/* ---- Seams for tests -------------------------------------------------------------- */

/* Free bytes of a directory's volume; the default asks the 64-bit query. */
typedef uint64_t (*TempDirFreeSpaceProc)(const char *directory);
TempDirFreeSpaceProc TempDirsSetFreeSpaceProc(TempDirFreeSpaceProc proc);
/* Configured temporary path number `index` (0 onward), 0 at the end; the default reads
 * the settings' [TempPaths]. */
typedef int (*TempDirsConfiguredProc)(int index, char *buffer, int size);
TempDirsConfiguredProc TempDirsSetConfiguredProc(TempDirsConfiguredProc proc);
/* The write of temporary files (the platform's WriteFile by default). */
typedef BOOL (*FileSvcWriteProc)(HANDLE file, const void *buffer, DWORD count, DWORD *written);
FileSvcWriteProc FileSvcSetWriteProc(FileSvcWriteProc proc);
/* Name of the instance semaphore; null restores the program's own. */
void FileSvcSetSemaphoreName(const char *name);

#endif
