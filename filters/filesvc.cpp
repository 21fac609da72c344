// File services of the filter host: see filesvc.h.
#include "filters/filesvc.h"

#include <algorithm>
#include <cstring>

#include "classlib/core/clscore.h"

namespace {

// Keeps a table of records under 16-bit numbers and picks the platform call for a write or seek by
// the record's kind. FileSvcInit must succeed before FileSvcOpen can hand out a number, and that
// number is what the other calls look up through Find. A write to a view turns into a seek and a
// write on the entry it views, and a temporary file that hits a full disk is carried to another
// work directory in the middle of the write. The exported functions share the table under one
// recursive lock, which lets them call each other.
const char kSemaphoreName[] = "NORVA TEMP FILE , MARTEN OSKELVAD";
const LONG kMaxInstances = 50000;
const DWORD kEntryInUse = 1316;

// The section lives for the whole process so that the work-directory services can
// enter it before and after the file services run.
CRITICAL_SECTION &Section() {
    // Built on first use and never deleted, so no caller depends on FileSvcInit having run or on
    // the order of static initialisation.
    static CRITICAL_SECTION *section = [] {
        static CRITICAL_SECTION s;
        InitializeCriticalSection(&s);
        return &s;
    }();
    return *section;
}

// FileSvcInit calls not yet matched by FileSvcTerm in this process; the table and the semaphore
// exist only while it is above 0.
int g_users = 0;
CMapWordToPtr *g_entries = nullptr;
HANDLE g_semaphore = nullptr;
char g_semaphoreName[128] = "";

BOOL DefaultWrite(HANDLE file, const void *buffer, DWORD count, DWORD *written) {
    return WriteFile(file, buffer, count, written, nullptr);
}
// Used for temporary entries only; named files and handles call WriteFile directly.
FileSvcWriteProc g_write = DefaultWrite;

// The range test comes before the cast to WORD, since 0x10001 would otherwise be cut to 1 and find
// a different entry. 0 is never given out as a number.
FileEntry *Find(uint32_t number) {
    void *p = nullptr;
    if (!g_entries || number == 0 || number > 0xFFFF || !g_entries->Lookup(static_cast<WORD>(number), p)) return nullptr;
    return static_cast<FileEntry *>(p);
}

// Its 0 doubles as the failure result of the callers, so one return statement both sets the reason
// and fails.
uint32_t Fail(DWORD why) {
    SetLastError(why);
    return 0;
}

// An MMIO entry also keeps its value in the handle field, but that is an HMMIO and no file handle,
// so it gets INVALID_HANDLE_VALUE here.
HANDLE FileHandle(const FileEntry *e) {
    switch (e->kind) {
    case FILESVC_TEMP: return e->temp.handle;
    case FILESVC_NAMED: return e->named.handle;
    case FILESVC_HANDLE: return e->handle;
    default: return INVALID_HANDLE_VALUE;
    }
}

// Closes the files the entry opened itself (a temporary one is deleted) and frees it.
void DeleteEntry(FileEntry *e) {
    // The other kinds hold handles, memory or numbers that belong to the caller, so only the
    // record goes.
    if (e->kind == FILESVC_TEMP) {
        CloseHandle(e->temp.handle);
        DeleteFileA(e->temp.path);
    } else if (e->kind == FILESVC_NAMED) {
        CloseHandle(e->named.handle);
    }
    delete e;
}

uint64_t Join(uint32_t low, uint32_t high) { return (static_cast<uint64_t>(high) << 32) | low; }

// Share mode 0 keeps the file exclusive, so the handle must be closed before the file is copied,
// moved or deleted by path.
HANDLE Reopen(const char *path) {
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A temporary file whose disk is full moves to a work directory with room for all of
// it and the bytes still unwritten; the rest of the write goes there.
int MoveAndWriteRest(FileEntry *e, const uint8_t *buffer, DWORD count, DWORD done, DWORD *written) {
    LARGE_INTEGER size, position, zero = {};
    // A move by zero bytes only reads the position, which already lies behind the bytes the failed
    // write did store.
    if (!GetFileSizeEx(e->temp.handle, &size) || !SetFilePointerEx(e->temp.handle, zero, &position, FILE_CURRENT))
        return Fail(ERROR_DISK_FULL);
    // Room for the whole copy plus the rest, even where the rest overwrites old bytes: size 1000,
    // position 400 and 300 unwritten bytes ask for 1300.
    const uint64_t needed =
        std::max<uint64_t>(size.QuadPart, position.QuadPart) + static_cast<uint64_t>(count - done);
    char dir[260];
    if (!TempDirFind(static_cast<DWORD>(needed), static_cast<DWORD>(needed >> 32), dir)) return Fail(ERROR_DISK_FULL);
    const char *base = std::strrchr(e->temp.path, '\\');
    base = base ? base + 1 : e->temp.path;
    char target[MAX_PATH];
    // The 1 is for the backslash, and >= leaves room for the terminating zero.
    if (std::strlen(dir) + 1 + std::strlen(base) >= sizeof target) return Fail(ERROR_DISK_FULL);
    std::strcpy(target, dir);
    std::strcat(target, "\\");
    std::strcat(target, base);

    CloseHandle(e->temp.handle);
    // TRUE makes the copy fail when the target exists, so a file of the same name in the new
    // directory is not overwritten.
    if (!CopyFileA(e->temp.path, target, TRUE)) {
        // Nothing moved: the file stays where it was, at its position.
        e->temp.handle = Reopen(e->temp.path);
        if (e->temp.handle != INVALID_HANDLE_VALUE) SetFilePointerEx(e->temp.handle, position, nullptr, FILE_BEGIN);
        return Fail(ERROR_DISK_FULL);
    }
    // The old file goes only after the copy has succeeded; until then it holds the only data.
    DeleteFileA(e->temp.path);
    lstrcpynA(e->temp.path, target, sizeof e->temp.path);
    e->temp.handle = Reopen(target);
    if (e->temp.handle == INVALID_HANDLE_VALUE) return 0;
    // The reopened file starts at 0, so the saved position is restored before the rest is written.
    if (!SetFilePointerEx(e->temp.handle, position, nullptr, FILE_BEGIN)) return 0;
    DWORD more = 0;
    const BOOL ok = g_write(e->temp.handle, buffer + done, count - done, &more);
    *written = done + more;
    return ok ? 1 : 0;
}

}  // namespace

void FileSvcLock(void) { EnterCriticalSection(&Section()); }
void FileSvcUnlock(void) { LeaveCriticalSection(&Section()); }

FileSvcWriteProc FileSvcSetWriteProc(FileSvcWriteProc proc) {
    FileSvcHold lock;
    FileSvcWriteProc old = g_write;
    g_write = proc ? proc : DefaultWrite;
    return old;
}

// Takes effect when FileSvcInit next creates the semaphore; one already open keeps its name. Names
// are cut to 127 characters.
void FileSvcSetSemaphoreName(const char *name) {
    FileSvcHold lock;
    lstrcpynA(g_semaphoreName, name ? name : "", sizeof g_semaphoreName);
}

int FileSvcInit(void) {
    FileSvcHold lock;
    if (g_users > 0) {
        ++g_users;
        return 1;
    }
    // With an initial count of 0, the creating instance adds nothing; three running instances give
    // a count of 2.
    g_semaphore = CreateSemaphoreA(nullptr, 0, kMaxInstances, g_semaphoreName[0] ? g_semaphoreName : kSemaphoreName);
    if (!g_semaphore) return 0;
    // An existing semaphore still yields a valid handle, so only the last error tells the first
    // instance from later ones. It has to be read before another call changes it.
    const bool first = GetLastError() != ERROR_ALREADY_EXISTS;
    // The count is the number of instances beyond the first.
    if (!first) ReleaseSemaphore(g_semaphore, 1, nullptr);
    g_entries = new CMapWordToPtr(10);
    if (!TempDirsInit(first ? 1 : 0)) {
        // Takes back the count added above, or the last instance to end would find one too many
        // and skip the cleanup.
        if (!first) WaitForSingleObject(g_semaphore, 0);
        CloseHandle(g_semaphore);
        g_semaphore = nullptr;
        delete g_entries;
        g_entries = nullptr;
        TempDirsFree();
        return 0;
    }
    g_users = 1;
    return 1;
}

int FileSvcTerm(void) {
    FileSvcHold lock;
    // A surplus call succeeds without touching the count.
    if (g_users <= 0) return 1;
    if (--g_users > 0) return 1;
    int result = 1;
    // Each ending instance takes one from the count. Of three instances the first two to end
    // succeed and the third finds 0, times out after a millisecond and so knows it is the last
    // one.
    if (WaitForSingleObject(g_semaphore, 1) == WAIT_TIMEOUT) result = TempDirsCleanUp(1);
    TempDirsFree();
    CloseHandle(g_semaphore);
    g_semaphore = nullptr;
    // Entries still open stay as they are; only their records go.
    if (g_entries) {
        POSITION pos = g_entries->GetStartPosition();
        while (pos) {
            WORD key;
            void *value;
            g_entries->GetNextAssoc(pos, key, value);
            delete static_cast<FileEntry *>(value);
        }
        delete g_entries;
        g_entries = nullptr;
    }
    return result;
}

// Of the file-opening arguments only disposition is used, and only for a named file. Returns the
// entry's number, or 0 on failure.
uint32_t FileSvcOpen(const FileSvcRequest *request, DWORD, DWORD, SECURITY_ATTRIBUTES *, DWORD disposition, DWORD,
                     HANDLE) {
    FileSvcHold lock;
    if (!g_entries || !request) return Fail(ERROR_INVALID_PARAMETER);
    // The parentheses zero the whole record; a view relies on this for its starting position.
    FileEntry *e = new FileEntry();
    e->kind = request->kind;
    e->useCount = 1;
    lstrcpynA(e->name, request->name, sizeof e->name);
    switch (request->kind) {
    case FILESVC_TEMP:
        // A failed creation leaves nothing to close, so the plain delete is enough here.
        if (!TempFileCreate(request->u.value, e)) {
            delete e;
            return 0;
        }
        break;
    case FILESVC_NAMED: {
        char path[260];
        lstrcpynA(path, request->path, sizeof path);
        // Opened for reading and writing with no sharing, whatever access and share mode the
        // caller passed.
        HANDLE file =
            CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            delete e;
            return 0;
        }
        std::memcpy(e->named.path, path, sizeof path);
        e->named.handle = file;
        break;
    }
    case FILESVC_HANDLE:
    // The handle stays the caller's: closing the entry does not close it.
    case FILESVC_MMIO: e->handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(request->u.value)); break;
    case FILESVC_MEMORY:
        e->memory.address = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(request->u.value));
        e->memory.size = request->u.sizeOrLow;
        e->memory.position = 0;
        break;
    case FILESVC_VIEW: {
        const FileEntry *viewed = Find(request->u.value);
        if (!viewed) {
            delete e;
            return Fail(ERROR_INVALID_HANDLE);
        }
        uint64_t offset = Join(request->u.sizeOrLow, request->u.offsetHigh);
        e->view.viewed = request->u.value;
        // A view of a view is resolved to the underlying entry, so writing needs one step only.
        // Offset 100 in a view that starts at 1000 becomes offset 1100 of the underlying entry.
        if (viewed->kind == FILESVC_VIEW) {
            e->view.viewed = viewed->view.viewed;
            offset += Join(viewed->view.offsetLow, viewed->view.offsetHigh);
        }
        e->view.offsetLow = static_cast<uint32_t>(offset);
        e->view.offsetHigh = static_cast<uint32_t>(offset >> 32);
        e->view.lengthLow = request->u.lengthLow;
        e->view.lengthHigh = request->u.lengthHigh;
        break;
    }
    default: delete e; return Fail(ERROR_INVALID_PARAMETER);
    }
    // Takes the lowest free number, so the number of a closed entry is soon given out again and
    // must not be kept after the last close.
    for (uint32_t n = 1; n <= 0xFFFF; ++n) {
        void *taken;
        if (!g_entries->Lookup(static_cast<WORD>(n), taken)) {
            g_entries->SetAt(static_cast<WORD>(n), e);
            return n;
        }
    }
    // All 65535 numbers are taken: what was just opened is closed again, and a new temporary file
    // is deleted.
    DeleteEntry(e);
    return 0;
}

int FileSvcClose(uint32_t number) {
    FileSvcHold lock;
    FileEntry *e = Find(number);
    if (!e) return Fail(ERROR_INVALID_HANDLE);
    // Other holders remain, so only the count drops and the number stays valid.
    if (e->useCount >= 2) {
        --e->useCount;
        return 1;
    }
    g_entries->RemoveKey(static_cast<WORD>(number));
    DeleteEntry(e);
    return 1;
}

// Raising the count also blocks FileSvcMove, which needs a single holder.
uint32_t FileSvcAddUse(uint32_t number) {
    FileSvcHold lock;
    FileEntry *e = Find(number);
    if (!e) return Fail(ERROR_INVALID_HANDLE);
    return ++e->useCount;
}

int FileSvcWrite(uint32_t number, const void *buffer, DWORD count, DWORD *written) {
    FileSvcHold lock;
    DWORD ignored = 0;
    // Lets the code below store the count without testing for null.
    if (!written) written = &ignored;
    *written = 0;
    FileEntry *e = Find(number);
    if (!e) return Fail(ERROR_INVALID_HANDLE);
    const uint8_t *bytes = static_cast<const uint8_t *>(buffer);
    switch (e->kind) {
    case FILESVC_NAMED:
    case FILESVC_HANDLE: return WriteFile(FileHandle(e), buffer, count, written, nullptr) ? 1 : 0;
    case FILESVC_MMIO: {
        const LONG n = mmioWrite(reinterpret_cast<HMMIO>(e->handle), static_cast<const char *>(buffer),
                                 static_cast<LONG>(count));
        if (n == -1) return 0;
        *written = static_cast<DWORD>(n);
        return 1;
    }
    case FILESVC_MEMORY: {
        // A write past the end is cut and still succeeds, so callers must compare the written
        // count: size 100, position 90 and 20 bytes store 10 and return 1.
        const DWORD room = e->memory.position < e->memory.size ? e->memory.size - e->memory.position : 0;
        const DWORD n = std::min(count, room);
        std::memcpy(e->memory.address + e->memory.position, bytes, n);
        e->memory.position += n;
        *written = n;
        return 1;
    }
    case FILESVC_VIEW: {
        const uint64_t length = Join(e->view.lengthLow, e->view.lengthHigh);
        const uint64_t position = Join(e->view.positionLow, e->view.positionHigh);
        // Cut to the view's length in the same way as a memory block; at or past the end n is 0.
        const DWORD n = static_cast<DWORD>(std::min<uint64_t>(count, position < length ? length - position : 0));
        // The viewed entry may have been closed since the view was opened, as a view does not
        // raise its use count.
        if (!Find(e->view.viewed)) return Fail(ERROR_INVALID_HANDLE);
        LONG savedHigh = 0;
        // The viewed entry has a position of its own, which is saved here and put back after the
        // write so that its other users don't see it move.
        const DWORD savedLow = FileSvcSeek(e->view.viewed, 0, &savedHigh, FILE_CURRENT);
        // 0xFFFFFFFF can also be the low half of a valid position beyond 4 GB, so only the last
        // error decides.
        if (savedLow == 0xFFFFFFFF && GetLastError() != NO_ERROR) return 0;
        // The view's position counts from its own start; its offset makes it a position in the
        // viewed entry.
        const uint64_t at = Join(e->view.offsetLow, e->view.offsetHigh) + position;
        LONG atHigh = static_cast<LONG>(at >> 32);
        if (FileSvcSeek(e->view.viewed, static_cast<LONG>(static_cast<uint32_t>(at)), &atHigh, FILE_BEGIN) ==
                0xFFFFFFFF &&
            GetLastError() != NO_ERROR)
            return 0;
        DWORD done = 0;
        // Goes back through this function, so the viewed entry's kind decides how the bytes are
        // stored; the lock is recursive.
        const int ok = FileSvcWrite(e->view.viewed, buffer, n, &done);
        // Advances by the bytes really stored, not by those requested.
        const uint64_t next = position + done;
        e->view.positionLow = static_cast<uint32_t>(next);
        e->view.positionHigh = static_cast<uint32_t>(next >> 32);
        FileSvcSeek(e->view.viewed, static_cast<LONG>(savedLow), &savedHigh, FILE_BEGIN);
        *written = done;
        return ok;
    }
    case FILESVC_TEMP: {
        if (g_write(e->temp.handle, buffer, count, written)) return 1;
        // Only a full disk is worth another directory; other errors go back to the caller
        // unchanged.
        if (GetLastError() != ERROR_DISK_FULL) return 0;
        return MoveAndWriteRest(e, bytes, count, *written, written);
    }
    default: return Fail(ERROR_INVALID_PARAMETER);
    }
}

int FileSvcGetPathName(uint32_t number, char *buffer, int size) {
    FileSvcHold lock;
    const FileEntry *e = Find(number);
    if (!e) return Fail(ERROR_INVALID_HANDLE);
    // A view has no path and reports that of the entry it views.
    if (e->kind == FILESVC_VIEW) e = Find(e->view.viewed);
    if (!e) return Fail(ERROR_INVALID_HANDLE);
    const char *path = nullptr;
    if (e->kind == FILESVC_TEMP) path = e->temp.path;
    if (e->kind == FILESVC_NAMED) path = e->named.path;
    if (!path) return Fail(ERROR_INVALID_PARAMETER);
    if (!buffer || size <= 0) return Fail(ERROR_INVALID_PARAMETER);
    lstrcpynA(buffer, path, size);
    return 1;
}

int FileSvcMove(uint32_t number, const char *newPath) {
    FileSvcHold lock;
    FileEntry *e = Find(number);
    if (!e) return Fail(ERROR_INVALID_HANDLE);
    if (e->kind != FILESVC_TEMP) return Fail(ERROR_INVALID_PARAMETER);
    // The entry ends with a successful move, which would take it away from any second holder.
    if (e->useCount != 1) return Fail(kEntryInUse);
    CloseHandle(e->temp.handle);
    if (!MoveFileA(e->temp.path, newPath)) {
        // Reopen may change the last error, so the reason for the failed move is kept and set
        // again.
        const DWORD why = GetLastError();
        e->temp.handle = Reopen(e->temp.path);
        SetLastError(why);
        return 0;
    }
    g_entries->RemoveKey(static_cast<WORD>(number));
    // Not DeleteEntry: the handle is already closed, and the file now belongs to the caller under
    // its new path.
    delete e;
    return 1;
}

int FileSvcGetTempDirectory(char *buffer, int size, DWORD bytesNeeded) {
    FileSvcHold lock;
    char dir[260];
    if (!TempDirFind(bytesNeeded, 0, dir)) return Fail(ERROR_DISK_FULL);
    if (!buffer || size <= 0) return Fail(ERROR_INVALID_PARAMETER);
    lstrcpynA(buffer, dir, size);
    return 1;
}

DWORD FileSvcSeek(uint32_t number, LONG distance, LONG *high, DWORD method) {
    FileSvcHold lock;
    FileEntry *e = Find(number);
    if (!e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0xFFFFFFFF;
    }
    switch (e->kind) {
    case FILESVC_TEMP:
    case FILESVC_NAMED:
    case FILESVC_HANDLE: {
        // Cleared first so that a returned 0xFFFFFFFF can be told from a failure by the last
        // error.
        SetLastError(NO_ERROR);
        return SetFilePointer(FileHandle(e), distance, high, method);
    }
    case FILESVC_MMIO: {
        // Guards the index into origins, whose order follows FILE_BEGIN, FILE_CURRENT and FILE_END
        // (0, 1, 2).
        if (method > 2) {
            SetLastError(ERROR_SEEK);
            return 0xFFFFFFFF;
        }
        static const int origins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
        const LONG at = mmioSeek(reinterpret_cast<HMMIO>(e->handle), distance, origins[method]);
        if (at == -1) {
            SetLastError(ERROR_SEEK);
            return 0xFFFFFFFF;
        }
        SetLastError(NO_ERROR);
        if (high) *high = 0;
        return static_cast<DWORD>(at);
    }
    case FILESVC_MEMORY:
    case FILESVC_VIEW: {
        const int64_t size = e->kind == FILESVC_MEMORY ? static_cast<int64_t>(e->memory.size)
                                                       : static_cast<int64_t>(Join(e->view.lengthLow, e->view.lengthHigh));
        const int64_t current = e->kind == FILESVC_MEMORY
                                    ? static_cast<int64_t>(e->memory.position)
                                    : static_cast<int64_t>(Join(e->view.positionLow, e->view.positionHigh));
        // With high given, distance is only the unsigned low half: high 0 and distance -1 move
        // 4294967295 forward, while high -1 and distance -1 move back by 1. Without high it is a
        // plain signed distance.
        const int64_t move = high ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*high)) << 32) |
                                                         static_cast<uint32_t>(distance))
                                  : static_cast<int64_t>(distance);
        int64_t target;
        switch (method) {
        case FILE_BEGIN: target = move; break;
        case FILE_CURRENT: target = current + move; break;
        // Counts from the last byte, not from behind it: for size 100, a move of 0 gives 99 and
        // -10 gives 89. A positive move is refused.
        case FILE_END: target = move <= 0 ? size - 1 + move : -1; break;
        default: target = -1; break;
        }
        // Valid positions run from 0 to size - 1, so an empty block or view refuses every seek.
        // The position is left unchanged on failure.
        if (target < 0 || target > size - 1) {
            SetLastError(ERROR_SEEK);
            return 0xFFFFFFFF;
        }
        if (e->kind == FILESVC_MEMORY) {
            e->memory.position = static_cast<uint32_t>(target);
        } else {
            e->view.positionLow = static_cast<uint32_t>(target);
            e->view.positionHigh = static_cast<uint32_t>(static_cast<uint64_t>(target) >> 32);
        }
        SetLastError(NO_ERROR);
        if (high) *high = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
        return static_cast<DWORD>(target);
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0xFFFFFFFF;
    }
}
