/* State of the temporary block store shared by its source files. Everything here
 * is touched only under the store's lock. */
#ifndef NORVA_BLOCKSTOREPRIV_H
#define NORVA_BLOCKSTOREPRIV_H

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>
#include <vector>

#include "base/blockstore.h"

namespace blkstore {

constexpr FOURCC kProcCode = mmioFOURCC('C', 'T', 'M', 'P');
constexpr char kTemplate[] = "~VK60000.TMP";
constexpr int kDigits = 4;

struct Entry {
    BlockId id;
    uint32_t uses;
    uint8_t kind;
    uint8_t view;
    char digits[kDigits];  // temporary file
    char *name;            // named file: the entry's own copy
    HMMIO file;            // open file: the caller's
    void *memory;          // memory block
    uint32_t directory;    // temporary file
    uint32_t user;
    uint32_t offset;
    uint32_t length;
    HANDLE guard;  // owned temporary file: held open so that nobody deletes it
};

struct Directory {
    char path[MAX_PATH];  // the directory joined with the template
    int digitsAt;         // offset of "0000" in path
};

struct State {
    int users = 0;
    std::vector<Entry> entries;  // increasing ids
    size_t hint = 0;
    std::vector<Directory> directories;
    int configuredPaths = 0;  // [TempPaths] entries read at start-up
    HANDLE semaphore = nullptr;
    int instance = -1;
    bool first = false;
};

/* The lock, set up on first use and kept for the life of the process. */
CRITICAL_SECTION *Lock();
State &Store();

class Guard {
public:
    Guard() { EnterCriticalSection(Lock()); }
    ~Guard() { LeaveCriticalSection(Lock()); }
    Guard(const Guard &) = delete;
    Guard &operator=(const Guard &) = delete;
};

/* The entry of an id, or null. */
Entry *Find(BlockId id);

/* The four name digits read as a hexadecimal number. */
uint32_t DigitsValue(const char digits[kDigits]);

/* Directory path with the digits put in place of "0000". */
void MakePath(const Directory &dir, const char digits[kDigits], char *out);

/* Creates a file of the store's pattern that did not exist before, trying the
 * digits of `start` and the values after it. On success the digits and path are
 * set and the open handle (with `access`, shared for reading and writing) is
 * returned; INVALID_HANDLE_VALUE when the directory cannot take a new file. */
HANDLE ReserveFile(const Directory &dir, uint32_t start, DWORD access, char digits[kDigits], char *path);

/* The write limit of a directory for tests, or -1. */
LONG WriteLimit(uint32_t directory);

/* The I/O procedure 'CTMP'. Per open file its information record holds: user word
 * 0 = (view flag x 256 + kind) x 65536 + id; word 1 the underlying file (a file
 * handle for temporary and named files, the caller's multimedia file for open
 * files); word 2 the data's offset in the underlying file; reserved word 1 the
 * view's length; reserved word 2 the flag of data lost in a write. The disk offset
 * is the position relative to the data's start, so that the platform's buffering
 * sees a view as a file of its own. */
LRESULT CALLBACK IoProc(LPSTR info, UINT message, LPARAM param1, LPARAM param2);
constexpr DWORD kLostData = 1;

/* Start-up and stop steps kept with the directory code. */
void CollectDirectories(State &s);
void DeleteEarlierFiles(const State &s);
void TestDirectories(State &s);

}  // namespace blkstore

#endif
