// Block store: the I/O procedure 'CTMP' through which every entry is opened, and
// the move of a temporary file to another directory when its disk is full.
#include <cstring>

#include "base/blockstorepriv.h"
#include "base/packdib.h"
#include "base/utils.h"

namespace blkstore {

namespace {

// adwInfo[0] packs three values: the id in the low 16 bits, the kind in the next 8 and the view
// flag in the top 8. 0x01010005 is a view, kind 1, id 5.
BlockId IdOf(const MMIOINFO *info) { return info->adwInfo[0] & 0xFFFF; }
uint8_t KindOf(const MMIOINFO *info) { return static_cast<uint8_t>(info->adwInfo[0] >> 16); }
bool IsView(const MMIOINFO *info) { return (info->adwInfo[0] >> 24) != 0; }
// adwInfo[1] holds a Win32 handle or, for BLK_KIND_OPEN_FILE, an HMMIO. The kind must be checked
// before choosing between this function and MmioOf.
HANDLE FileOf(const MMIOINFO *info) {
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(info->adwInfo[1]));
}
HMMIO MmioOf(const MMIOINFO *info) {
    return reinterpret_cast<HMMIO>(static_cast<uintptr_t>(info->adwInfo[1]));
}
// Widened to 64 bits so that adding a position cannot overflow before UnderSeek checks the range.
int64_t Base(const MMIOINFO *info) { return info->adwInfo[2]; }
int64_t ViewLength(const MMIOINFO *info) { return info->dwReserved1; }

bool DiskFull(DWORD error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }

/* ---- The underlying file ---- */

int64_t UnderSize(const MMIOINFO *info) {
    if (KindOf(info) == BLK_KIND_OPEN_FILE) return MmioGetSize(MmioOf(info));
    LARGE_INTEGER size;
    return GetFileSizeEx(FileOf(info), &size) ? size.QuadPart : -1;
}

// Takes absolute positions in the underlying file, not view positions. The upper bound is the
// largest LONG, the type in which multimedia files express positions.
bool UnderSeek(const MMIOINFO *info, int64_t position) {
    if (position < 0 || position > 0x7FFFFFFF) return false;
    const LONG at = static_cast<LONG>(position);
    if (KindOf(info) == BLK_KIND_OPEN_FILE) return mmioSeek(MmioOf(info), at, SEEK_SET) == at;
    LARGE_INTEGER to;
    to.QuadPart = position;
    return SetFilePointerEx(FileOf(info), to, nullptr, FILE_BEGIN) != FALSE;
}

LONG UnderRead(const MMIOINFO *info, char *buffer, LONG count) {
    if (KindOf(info) == BLK_KIND_OPEN_FILE) return mmioRead(MmioOf(info), buffer, count);
    DWORD done = 0;
    return ReadFile(FileOf(info), buffer, static_cast<DWORD>(count), &done, nullptr) ? static_cast<LONG>(done)
                                                                                     : -1;
}

// Writes at the file's current position `at`; a short count when the disk (or the
// test limit of the directory) is full, -1 for any other failure.
LONG WriteAt(HANDLE file, uint32_t directory, int64_t at, const char *data, LONG count) {
    // With a limit of 1000, a write of 300 bytes at 900 has room for 100. The result is 100, and
    // Write then treats the other 200 as not fitting.
    LONG allowed = count;
    const LONG limit = WriteLimit(directory);
    if (limit >= 0) {
        const int64_t room = limit - at;
        if (room < allowed) allowed = room < 0 ? 0 : static_cast<LONG>(room);
    }
    DWORD done = 0;
    // With nothing allowed the call is skipped and 0 returned, which the caller sees as a full
    // disk and not as an error.
    if (allowed > 0 && !WriteFile(file, data, static_cast<DWORD>(allowed), &done, nullptr)) {
        return DiskFull(GetLastError()) ? static_cast<LONG>(done) : -1;
    }
    return static_cast<LONG>(done);
}

// The paths are copied because mmioOpenA takes a writable name. The destination must already
// exist, since it is opened without MMIO_CREATE, and MMIO_DENYNONE is needed because the store
// holds both files open.
bool CopyWholeFile(const char *from, const char *to) {
    char source[MAX_PATH], destination[MAX_PATH];
    std::strcpy(source, from);
    std::strcpy(destination, to);
    HMMIO in = mmioOpenA(source, nullptr, MMIO_READ | MMIO_DENYNONE);
    HMMIO out = in ? mmioOpenA(destination, nullptr, MMIO_READWRITE | MMIO_DENYNONE) : nullptr;
    bool ok = out && MmioCopyFile(out, in);
    // A failed close of the destination counts as a failed copy, so the old file is not given up
    // for an incomplete one.
    if (out) ok = mmioClose(out, 0) == 0 && ok;
    if (in) mmioClose(in, 0);
    return ok;
}

// The rest of a write that did not fit: moves the entry's file to the first other
// directory with room for it and the rest, and writes the rest there. Returns the
// bytes of the rest written (all of them, or 0 when no directory could take it).
LONG Relocate(MMIOINFO *info, Entry &entry, int64_t at, const char *rest, LONG count) {
    State &s = Store();
    if (entry.directory >= s.directories.size()) return 0;
    // The size already includes the part of the write that fitted. If a file of 900 bytes took 100
    // of 300, it is now 1000 bytes long and the new directory needs room for 1200.
    const int64_t oldSize = UnderSize(info);
    if (oldSize < 0) return 0;
    const ULONGLONG need = static_cast<ULONGLONG>(oldSize) + static_cast<ULONGLONG>(count);
    char oldPath[MAX_PATH];
    MakePath(s.directories[entry.directory], entry.digits, oldPath);

    for (uint32_t d = 0; d < s.directories.size(); ++d) {
        if (d == entry.directory) continue;
        const Directory &dir = s.directories[d];
        if (GetDiskFreeBytes64(dir.path, nullptr) < need) continue;
        char digits[kDigits], newPath[MAX_PATH];
        // The guard only reads and holds the new name while the entry lives; data goes through the
        // second handle below. The search starts from the old digits, so the file keeps its number
        // where that is free.
        HANDLE guard = ReserveFile(dir, DigitsValue(entry.digits), GENERIC_READ, digits, newPath);
        if (guard == INVALID_HANDLE_VALUE) continue;
        HANDLE file = CreateFileA(newPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        bool ok = file != INVALID_HANDLE_VALUE;
        if (ok && oldSize > 0) ok = CopyWholeFile(oldPath, newPath);
        LARGE_INTEGER to;
        to.QuadPart = at;
        // The rest is written before the old file is touched, so any failure up to here leaves the
        // entry on its old file, unchanged.
        ok = ok && SetFilePointerEx(file, to, nullptr, FILE_BEGIN) &&
             WriteAt(file, d, at, rest, count) == count;
        if (!ok) {
            // Both handles must be closed before the delete, because neither was opened with
            // delete sharing. The next directory is then tried.
            if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
            CloseHandle(guard);
            DeleteFileA(newPath);
            continue;
        }
        // From here the new file is complete and replaces the old one. The old handle and the old
        // guard are closed first so that the delete can succeed.
        CloseHandle(FileOf(info));
        CloseHandle(entry.guard);
        DeleteFileA(oldPath);
        // The open record is switched to the new file, so the caller's HMMIO goes on working
        // across the move.
        info->adwInfo[1] = static_cast<DWORD>(reinterpret_cast<uintptr_t>(file));
        // Views of the file follow it.
        for (Entry &other : s.entries) {
            if (other.kind == BLK_KIND_TEMP_FILE && other.view && other.directory == entry.directory &&
                std::memcmp(other.digits, entry.digits, kDigits) == 0) {
                other.directory = d;
                std::memcpy(other.digits, digits, kDigits);
            }
        }
        // Changed only after the loop, which recognises the views by the entry's old directory and
        // digits.
        entry.directory = d;
        std::memcpy(entry.digits, digits, kDigits);
        entry.guard = guard;
        return count;
    }
    return 0;
}

/* ---- Messages ---- */

class ConditionalGuard {
public:
    // Remembers whether the lock was taken, so that the destructor leaves it only then, on every
    // return path. A critical section may be entered again by the thread that holds it, so nested
    // use does not block.
    explicit ConditionalGuard(bool take) : held_(take) {
        if (held_) EnterCriticalSection(Lock());
    }
    ~ConditionalGuard() {
        if (held_) LeaveCriticalSection(Lock());
    }
    ConditionalGuard(const ConditionalGuard &) = delete;
    ConditionalGuard &operator=(const ConditionalGuard &) = delete;

private:
    bool held_;
};

// Refuses a record whose id, kind or view flag no longer agrees with the entry table.
LRESULT Open(MMIOINFO *info, const char *name) {
    const Entry *entry = Find(IdOf(info));
    if (!entry || entry->kind != KindOf(info) || (entry->view != 0) != IsView(info))
        return MMIOERR_CANNOTOPEN;
    // The window is copied into the record, so Read and Seek need no table lookup. That is what
    // allows IoProc to run them without the lock on a handle of their own.
    info->adwInfo[2] = entry->offset;
    info->dwReserved1 = entry->length;
    info->dwReserved2 = 0;
    info->lDiskOffset = 0;
    if (entry->kind == BLK_KIND_OPEN_FILE) {
        info->adwInfo[1] = static_cast<DWORD>(reinterpret_cast<uintptr_t>(entry->file));
        return entry->file ? 0 : MMIOERR_CANNOTOPEN;
    }
    if (entry->kind != BLK_KIND_TEMP_FILE && entry->kind != BLK_KIND_NAMED_FILE) return MMIOERR_CANNOTOPEN;
    if (!name || !*name) return MMIOERR_CANNOTOPEN;
    // Sharing is always read and write: the store itself holds its temporary files
    // open, and several entries may read one file.
    const DWORD flags = info->dwFlags & ~MMIO_ALLOCBUF;
    // MMIO_READ is zero and cannot be tested as a bit, so read access is the default and the
    // masked mode is compared with the other two.
    DWORD access = GENERIC_READ;
    if ((flags & MMIO_RWMODE) == MMIO_WRITE) access = GENERIC_WRITE;
    if ((flags & MMIO_RWMODE) == MMIO_READWRITE) access = GENERIC_READ | GENERIC_WRITE;
    HANDLE file =
        CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    (flags & MMIO_CREATE) ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return MMIOERR_CANNOTOPEN;
    info->adwInfo[1] = static_cast<DWORD>(reinterpret_cast<uintptr_t>(file));
    return 0;
}

LRESULT Close(MMIOINFO *info) {
    LRESULT result = 0;
    // An HMMIO is only forgotten here, because it belongs to the caller who added it.
    if (KindOf(info) != BLK_KIND_OPEN_FILE) result = CloseHandle(FileOf(info)) ? 0 : MMIOERR_CANNOTCLOSE;
    info->adwInfo[1] = 0;
    // Lost data overrides a successful close, so a write that failed earlier, perhaps during a
    // flush, still reaches whoever closes the file.
    if (info->dwReserved2 & kLostData) result = MMIOERR_CANNOTWRITE;
    return result;
}

LRESULT Read(MMIOINFO *info, char *buffer, LONG count) {
    if (count < 0 || !buffer) return -1;
    const int64_t position = info->lDiskOffset;
    if (IsView(info)) {
        const int64_t left = ViewLength(info) - position;
        if (left <= 0) return 0;
        // In a view of 100 bytes at position 80, a request for 50 is cut to 20; at or past the end
        // the result is 0.
        if (count > left) count = static_cast<LONG>(left);
    }
    // lDiskOffset is the record's own position. The underlying file is placed anew for each read,
    // since several entries may share one open file and move its pointer.
    if (!UnderSeek(info, Base(info) + position)) return -1;
    const LONG n = UnderRead(info, buffer, count);
    if (n > 0) info->lDiskOffset += n;
    return n;
}

// Offsets and the result count from the start of the view; only the underlying seek adds the base.
// On failure lDiskOffset keeps its old value.
LRESULT Seek(MMIOINFO *info, LONG offset, int origin) {
    int64_t target;
    switch (origin) {
        case SEEK_SET:
            target = offset;
            break;
        case SEEK_CUR:
            target = static_cast<int64_t>(info->lDiskOffset) + offset;
            break;
        case SEEK_END: {
            // For a view of 100 bytes based at 500, an offset of -10 from the end gives position
            // 90, which is 590 in the file.
            const int64_t end = IsView(info) ? ViewLength(info) : UnderSize(info);
            if (end < 0) return -1;
            target = end + offset;
            break;
        }
        default:
            return -1;
    }
    // A target past the end of a view is accepted; Read then returns 0 and Write stores nothing.
    if (target < 0 || target > 0x7FFFFFFF || !UnderSeek(info, Base(info) + target)) return -1;
    info->lDiskOffset = static_cast<LONG>(target);
    return info->lDiskOffset;
}

// Writes what fits, moves the file if its disk is full, and returns the bytes stored. Any
// shortfall sets kLostData, which stays set until Close reports it.
LRESULT Write(MMIOINFO *info, const char *data, LONG count) {
    if (KindOf(info) != BLK_KIND_TEMP_FILE || count < 0 || !data) {
        info->dwReserved2 |= kLostData;
        return -1;
    }
    const int64_t position = info->lDiskOffset;
    LONG wanted = count;
    if (IsView(info)) {
        // A view writes only inside its window, and never moves the file it shares.
        const int64_t left = ViewLength(info) - position;
        if (left < wanted) wanted = left < 0 ? 0 : static_cast<LONG>(left);
    }
    const int64_t at = Base(info) + position;
    Entry *entry = Find(IdOf(info));
    const uint32_t directory = entry ? entry->directory : UINT32_MAX;
    LONG written = 0;
    if (wanted > 0) {
        if (!UnderSeek(info, at)) {
            info->dwReserved2 |= kLostData;
            return -1;
        }
        written = WriteAt(FileOf(info), directory, at, data, wanted);
        if (written < 0) {
            info->dwReserved2 |= kLostData;
            return -1;
        }
    }
    // Only a short count leads to a move; a result of -1 has already returned above. Without its
    // entry the file's directory is unknown, so no move is tried.
    if (written < wanted && entry && !IsView(info)) {
        // Relocate gets the first unwritten position and byte. After 100 of 300 bytes at 900, that
        // is position 1000 with 200 bytes left.
        written += Relocate(info, *entry, at + written, data + written, wanted - written);
    }
    info->lDiskOffset += written;
    // Compared with count, not wanted, so bytes cut off by the end of a view also count as lost.
    if (written < count) info->dwReserved2 |= kLostData;
    return written;
}

}  // namespace

// Entry point for multimedia file messages; the meaning of param1 and param2 depends on the
// message. The record carries all state between calls.
LRESULT CALLBACK IoProc(LPSTR record, UINT message, LPARAM param1, LPARAM param2) {
    MMIOINFO *info = reinterpret_cast<MMIOINFO *>(record);
    if (!info) return MMSYSERR_INVALPARAM;
    // Reading, seeking and closing a file handle of its own needs nothing of the
    // store; the rest touches the entry table, or a caller's file that several
    // entries share.
    const bool ownHandle = KindOf(info) != BLK_KIND_OPEN_FILE &&
                           (message == MMIOM_READ || message == MMIOM_SEEK || message == MMIOM_CLOSE);
    ConditionalGuard guard(!ownHandle);
    switch (message) {
        case MMIOM_OPEN:
            return Open(info, reinterpret_cast<const char *>(param1));
        case MMIOM_CLOSE:
            return Close(info);
        case MMIOM_READ:
            return Read(info, reinterpret_cast<char *>(param1), static_cast<LONG>(param2));
        case MMIOM_SEEK:
            return Seek(info, static_cast<LONG>(param1), static_cast<int>(param2));
        case MMIOM_WRITE:
        // Both messages are handled alike because this procedure keeps no buffer of its own to
        // flush.
        case MMIOM_WRITEFLUSH:
            return Write(info, reinterpret_cast<const char *>(param1), static_cast<LONG>(param2));
        case MMIOM_RENAME:
            return MoveFileA(reinterpret_cast<const char *>(param1), reinterpret_cast<const char *>(param2))
                       ? 0
                       : MMIOERR_FILENOTFOUND;
        default:
            return 0;
    }
}

}  // namespace blkstore
