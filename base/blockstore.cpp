// Block store: start and stop, the entry table and the public operations.
#include "base/blockstore.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "base/blockstorepriv.h"
#include "base/config.h"
#include "base/packdib.h"
#include "base/pathparts.h"
#include "base/utils.h"

namespace blkstore {

// Keeps one process-wide table of numbered data blocks, which stand for temporary files, named
// files, open multimedia files or memory, and opens the file kinds through one installed mmio
// procedure. BlkStoreInit must succeed first; before it, and after the matching last BlkStoreTerm,
// calls that need the table fail. Those calls take a Guard, reach an entry by id through Find, and
// let OpenEntry describe it to IoProc. Entries are use-counted: the last BlkRelease, or Shutdown,
// runs Dispose, which deletes owned temporary files. A semaphore shared between processes yields
// the instance number used in temporary file names.
CRITICAL_SECTION *Lock() {
    // Made once for the process and kept: a later start uses it again.
    static struct Holder {
        Holder() { InitializeCriticalSection(&section); }
        CRITICAL_SECTION section;
    } holder;
    return &holder.section;
}

State &Store() {
    static State state;
    return state;
}

// Relies on the entries being sorted by id. The result points into the vector, so any AddEntry or
// RemoveEntry may leave it dangling; look the id up again afterwards.
Entry *Find(BlockId id) {
    State &s = Store();
    std::vector<Entry> &e = s.entries;
    if (id == 0 || e.empty()) return nullptr;
    if (s.hint < e.size() && e[s.hint].id == id) return &e[s.hint];
    size_t low = 0, high = e.size();
    // A missed hint still halves the work: the id can lie only on one side of it, so the search
    // starts with that part alone.
    if (s.hint < e.size()) {
        if (e[s.hint].id < id) {
            low = s.hint + 1;
        } else {
            high = s.hint;
        }
    }
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (e[middle].id < id) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low < e.size() && e[low].id == id) {
        s.hint = low;
        return &e[low];
    }
    return nullptr;
}

namespace {

constexpr LONG kSemaphoreMax = 100000;
constexpr char kSemaphoreName[] = "OLD NORVA TEMP FILE, MARTEN OSKELVAD";

std::string g_semaphoreName = kSemaphoreName;
std::vector<LONG> g_writeLimits;

bool Running() { return Store().users > 0; }

// Adds the entry under the smallest id no entry has; 0 when the table is full or
// memory is short.
BlockId AddEntry(Entry entry) {
    std::vector<Entry> &e = Store().entries;
    if (e.size() >= BLK_MAX_ENTRIES) return 0;
    // Ids are increasing and start at 1, so e[i].id > i + 1 from the first gap on.
    size_t low = 0, high = e.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        // With ids 1, 2, 4 the test first holds at index 2 (4 > 3), so the new entry gets id 3 and
        // goes in there, keeping the order. Without a gap the search ends at the size and the id
        // is one past the last. Released ids are therefore handed out again.
        if (e[middle].id > middle + 1) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    entry.id = static_cast<BlockId>(low + 1);
    try {
        e.insert(e.begin() + static_cast<std::ptrdiff_t>(low), entry);
    } catch (const std::bad_alloc &) {
        // Nothing was inserted, so a name the entry carries still belongs to the caller, which has
        // to free it.
        return 0;
    }
    Store().hint = low;
    return entry.id;
}

void RemoveEntry(BlockId id) {
    State &s = Store();
    Entry *entry = Find(id);
    if (!entry) return;
    s.entries.erase(s.entries.begin() + (entry - s.entries.data()));
    s.hint = 0;
}

bool EntryPath(const Entry &entry, char *path) {
    const State &s = Store();
    if (entry.kind != BLK_KIND_TEMP_FILE || entry.directory >= s.directories.size()) return false;
    MakePath(s.directories[entry.directory], entry.digits, path);
    return true;
}

// Ends an entry: an owned temporary file is closed and deleted, a copied name freed.
// False when a temporary file could not be deleted (it is still open somewhere).
bool Dispose(Entry &entry) {
    // Memory and open multimedia files stay the caller's and are left alone. A view of a temporary
    // file leaves the file to the entry that created it, while a view of a named file has its own
    // copy of the name to free.
    bool deleted = true;
    if (entry.kind == BLK_KIND_TEMP_FILE && !entry.view) {
        // The guard has to be closed before the delete, because Windows keeps a file on disk as
        // long as a handle to it is open.
        if (entry.guard) CloseHandle(entry.guard);
        entry.guard = nullptr;
        char path[MAX_PATH];
        if (EntryPath(entry, path)) deleted = DeleteFileA(path) != FALSE;
    }
    if (entry.kind == BLK_KIND_NAMED_FILE) {
        std::free(entry.name);
        entry.name = nullptr;
    }
    return deleted;
}

void Shutdown(State &s) {
    bool clean = true;
    // Dispose stands left of && so that one failed deletion does not skip the remaining entries.
    // It also needs the directories to rebuild the paths, so they are cleared only afterwards.
    for (Entry &entry : s.entries) clean = Dispose(entry) && clean;
    s.entries.clear();
    s.entries.shrink_to_fit();
    s.directories.clear();
    s.hint = 0;
    mmioInstallIOProcA(kProcCode, IoProc, MMIO_REMOVEPROC);
    // A file that could not be deleted is left for the clean-up of the next start.
    if (clean) CfgSetTempCleanup(1);
    s.users = 0;
    s.instance = -1;
    s.first = false;
    if (s.semaphore) {
        // Takes back the one count this process added at its start; the zero timeout keeps
        // shutdown from ever waiting.
        WaitForSingleObject(s.semaphore, 0);
        CloseHandle(s.semaphore);
        s.semaphore = nullptr;
    }
}

HMMIO OpenEntry(const Entry &entry, bool write) {
    MMIOINFO info = {};
    info.fccIOProc = kProcCode;
    // Packs view flag, kind and id into one word: the id in the low 16 bits, the kind in the next
    // 8, the view flag above. A view with id 5 and kind k becomes k * 65536 + 0x01000005.
    info.adwInfo[0] = (static_cast<DWORD>(entry.view) * 256 + entry.kind) << 16 | entry.id;
    if (entry.kind == BLK_KIND_OPEN_FILE) {
        info.adwInfo[1] = static_cast<DWORD>(reinterpret_cast<uintptr_t>(entry.file));
    }
    info.adwInfo[2] = entry.offset;
    info.dwReserved1 = entry.length;
    char name[MAX_PATH];
    char *nameArgument = name;
    if (entry.kind == BLK_KIND_TEMP_FILE) {
        if (!EntryPath(entry, name)) return nullptr;
    } else if (entry.kind == BLK_KIND_NAMED_FILE) {
        if (!entry.name || std::strlen(entry.name) >= sizeof name) return nullptr;
        std::strcpy(name, entry.name);
    } else {
        // An open multimedia file has no name to pass; its handle travels in adwInfo[1] instead.
        nameArgument = nullptr;
    }
    // The buffer means a write can be accepted now and fail only when flushed, which is why
    // BlkWrite, BlkSeek and BlkClose look at LostFlag.
    const DWORD flags = MMIO_ALLOCBUF | (write ? MMIO_READWRITE : MMIO_READ);
    return mmioOpenA(nameArgument, &info, flags);
}

DWORD LostFlag(HMMIO file) {
    MMIOINFO info;
    // A handle served by another procedure has no such flag, and its reserved field must not be
    // read as one.
    if (mmioGetInfo(file, &info, 0) != 0 || info.fccIOProc != kProcCode) return 0;
    return info.dwReserved2 & kLostData;
}

}  // namespace

LONG WriteLimit(uint32_t directory) {
    return directory < g_writeLimits.size() ? g_writeLimits[directory] : -1;
}

}  // namespace blkstore

using namespace blkstore;

int BlkStoreInit(void) {
    Guard guard;
    State &s = Store();
    if (s.users > 0) {
        ++s.users;
        return 1;
    }
    if (mmioInstallIOProcA(kProcCode, IoProc, MMIO_INSTALLPROC | MMIO_GLOBALPROC) == nullptr) return 0;
    // Cleared so that an ERROR_ALREADY_EXISTS read below can only come from this creation, not
    // from an earlier call.
    SetLastError(0);
    HANDLE semaphore = CreateSemaphoreA(nullptr, 1, kSemaphoreMax, g_semaphoreName.c_str());
    if (!semaphore) {
        mmioInstallIOProcA(kProcCode, IoProc, MMIO_REMOVEPROC);
        return 0;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        LONG before = 0;
        if (!ReleaseSemaphore(semaphore, 1, &before)) {
            CloseHandle(semaphore);
            mmioInstallIOProcA(kProcCode, IoProc, MMIO_REMOVEPROC);
            return 0;
        }
        // The semaphore starts at 1 and each further process adds one, so the count before the
        // release is the instance number: the creator is 0, the second process finds 1, a third
        // finds 2 while both others run.
        s.instance = before;
        s.first = false;
    } else {
        s.instance = 0;
        s.first = true;
    }
    s.semaphore = semaphore;
    s.users = 1;
    s.entries.clear();
    s.hint = 0;

    CollectDirectories(s);
    // The flag is 1 only after a shutdown that deleted all its files. Resetting it while running
    // makes a crash leave 0, and the next start then cleans up, but only as first instance, since
    // otherwise the files may belong to a running process.
    if (CfgGetTempCleanup()) {
        CfgSetTempCleanup(0);
    } else if (s.first) {
        DeleteEarlierFiles(s);
    }
    TestDirectories(s);
    if (s.directories.empty()) {
        // The user count, semaphore and procedure are already set up here, so the full shutdown is
        // what undoes them.
        Shutdown(s);
        return 0;
    }
    return 1;
}

void BlkStoreTerm(void) {
    Guard guard;
    State &s = Store();
    if (s.users <= 0) return;
    if (--s.users > 0) return;
    Shutdown(s);
}

HMMIO BlkCreateTempFile(BlockId *id, DWORD size) {
    if (id) *id = 0;
    Guard guard;
    if (!Running()) return nullptr;
    State &s = Store();
    Entry proto = {};
    proto.uses = 1;
    proto.kind = BLK_KIND_TEMP_FILE;
    // The entry comes before the file because its id is part of the file name. It is removed again
    // if no directory can take the file.
    const BlockId newId = AddEntry(proto);
    if (!newId) return nullptr;
    char digits[kDigits + 1];
    BlkFormatNameDigits(static_cast<uint32_t>(s.instance), newId, digits);

    for (uint32_t d = 0; d < s.directories.size(); ++d) {
        const DWORD free = GetDiskFreeBytes(s.directories[d].path, nullptr);
        if (free == 0 || free < size) continue;
        char path[MAX_PATH], taken[kDigits];
        // A name present on disk belongs to someone else (or to nobody any more):
        // either way it is not ours to replace.
        HANDLE hold = ReserveFile(s.directories[d], DigitsValue(digits), GENERIC_READ, taken, path);
        if (hold == INVALID_HANDLE_VALUE) continue;
        Entry *entry = Find(newId);
        // The reserved name may differ from the one asked for, so the entry keeps the digits
        // actually taken. OpenEntry rebuilds the path from these fields, so they must be set
        // first.
        std::memcpy(entry->digits, taken, kDigits);
        entry->directory = d;
        entry->guard = hold;
        HMMIO file = OpenEntry(*entry, true);
        if (file) {
            if (id) *id = newId;
            return file;
        }
        entry = Find(newId);
        // The entry outlives this attempt for the next directory, so it must not keep a handle
        // that is about to be closed.
        entry->guard = nullptr;
        CloseHandle(hold);
        DeleteFileA(path);
    }
    RemoveEntry(newId);
    return nullptr;
}

BlockId BlkAddFileName(const char *fileName) {
    Guard guard;
    if (!Running() || !fileName || !*fileName) return 0;
    const size_t length = std::strlen(fileName);
    char *copy = static_cast<char *>(std::malloc(length + 1));
    if (!copy) return 0;
    std::memcpy(copy, fileName, length + 1);
    Entry entry = {};
    entry.uses = 1;
    entry.kind = BLK_KIND_NAMED_FILE;
    entry.name = copy;
    const BlockId id = AddEntry(entry);
    if (!id) std::free(copy);
    return id;
}

BlockId BlkAddMemory(DWORD offset, void *address, DWORD length) {
    Guard guard;
    if (!Running() || !address) return 0;
    Entry entry = {};
    entry.uses = 1;
    entry.kind = BLK_KIND_MEMORY;
    // Only the address is kept, so the memory must stay valid for as long as the entry is used.
    entry.memory = address;
    entry.offset = offset;
    entry.length = length;
    return AddEntry(entry);
}

BlockId BlkAddMmio(HMMIO file) {
    Guard guard;
    if (!Running() || !file) return 0;
    Entry entry = {};
    entry.uses = 1;
    entry.kind = BLK_KIND_OPEN_FILE;
    entry.file = file;
    return AddEntry(entry);
}

BlockId BlkCreateView(BlockId source, DWORD offset, DWORD length) {
    Guard guard;
    if (!Running()) return 0;
    const Entry *from = Find(source);
    if (!from || from->kind == BLK_KIND_MEMORY) return 0;
    // Offsets add up when a view is made of a view: 200 into one starting at 1000 gives 1200. The
    // 64-bit sum cannot wrap before the check against the largest LONG.
    const uint64_t start = static_cast<uint64_t>(from->offset) + offset;
    if (start > 0x7FFFFFFF) return 0;
    Entry view = *from;
    view.uses = 1;
    view.view = 1;
    view.offset = static_cast<uint32_t>(start);
    view.length = length;
    // The guard handle stays with the source entry, so it is closed once.
    view.guard = nullptr;
    if (view.kind == BLK_KIND_NAMED_FILE) {
        const size_t n = std::strlen(from->name);
        view.name = static_cast<char *>(std::malloc(n + 1));
        if (!view.name) return 0;
        std::memcpy(view.name, from->name, n + 1);
    }
    const BlockId id = AddEntry(view);
    if (!id && view.kind == BLK_KIND_NAMED_FILE) std::free(view.name);
    return id;
}

BlockId BlkAddRef(BlockId id) {
    Guard guard;
    if (!Running()) return 0;
    Entry *entry = Find(id);
    if (!entry || entry->uses == 0 || entry->uses >= BLK_MAX_USES) return 0;
    ++entry->uses;
    return id;
}

int BlkRelease(BlockId id) {
    Guard guard;
    if (!Running()) return 0;
    Entry *entry = Find(id);
    if (!entry) return 0;
    if (entry->uses > 0) --entry->uses;
    if (entry->uses == 0) {
        Dispose(*entry);
        RemoveEntry(id);
    }
    return 1;
}

HMMIO BlkOpen(BlockId id, int write) {
    Guard guard;
    if (!Running()) return nullptr;
    const Entry *entry = Find(id);
    if (!entry || entry->kind == BLK_KIND_MEMORY) return nullptr;
    const bool writing = (write & (MMIO_WRITE | MMIO_READWRITE)) != 0;
    // Views of temporary files pass as well, since a view keeps the kind of its source.
    if (writing && entry->kind != BLK_KIND_TEMP_FILE) return nullptr;
    return OpenEntry(*entry, writing);
}

void *BlkOpenOrGetMemory(BlockId id, int write, DWORD *offset, int *isFile) {
    Guard guard;
    if (isFile) *isFile = 0;
    if (!Running()) return nullptr;
    const Entry *entry = Find(id);
    if (!entry) return nullptr;
    if (entry->kind == BLK_KIND_MEMORY) {
        if (offset) *offset = entry->offset;
        return entry->memory;
    }
    // Set before opening, so a null result with isFile 1 means a file that would not open, and
    // with isFile 0 no usable entry. BlkOpen takes a second Guard under this one, so the lock must
    // allow re-entry by its own thread.
    if (isFile) *isFile = 1;
    return BlkOpen(id, write);
}

int BlkGetFileName(BlockId id, char *buffer, int size) {
    Guard guard;
    if (!Running() || !buffer || size <= 0) return 0;
    const Entry *entry = Find(id);
    if (!entry) return 0;
    char path[MAX_PATH];
    const char *name = nullptr;
    if (entry->kind == BLK_KIND_TEMP_FILE && EntryPath(*entry, path)) name = path;
    if (entry->kind == BLK_KIND_NAMED_FILE) name = entry->name;
    if (!name) return 0;
    PathCopyBounded(buffer, name, size);
    return 1;
}

LONG BlkGetSize(BlockId id) {
    Guard guard;
    if (!Running()) return 0;
    const Entry *entry = Find(id);
    if (!entry) return 0;
    // Comes first because a view reports its own length, not that of the whole file behind it.
    if (entry->view || entry->kind == BLK_KIND_MEMORY) return static_cast<LONG>(entry->length);
    if (entry->kind == BLK_KIND_OPEN_FILE) return MmioGetSize(entry->file);
    char path[MAX_PATH];
    if (entry->kind == BLK_KIND_TEMP_FILE) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!EntryPath(*entry, path) || !GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return -1;
        // Sizes beyond a LONG are reported as its maximum, so they cannot turn negative and look
        // like the -1 of a failure.
        return data.nFileSizeHigh || data.nFileSizeLow > 0x7FFFFFFF ? 0x7FFFFFFF
                                                                    : static_cast<LONG>(data.nFileSizeLow);
    }
    return MmioGetFileSize(entry->name);
}

LONG BlkSeek(HMMIO file, LONG offset, int origin) {
    Guard guard;
    if (!file) return -1;
    const DWORD lost = LostFlag(file);
    // Flushing first brings out a delayed write failure here, where it can be reported, instead of
    // inside the seek.
    mmioFlush(file, 0);
    if (LostFlag(file) != lost) return -1;
    return mmioSeek(file, offset, origin);
}

int BlkClose(HMMIO file) {
    Guard guard;
    if (!file) return 0;
    // Read before closing, since the handle is gone afterwards; a loss noted earlier makes the
    // close report failure even if mmioClose succeeds.
    const DWORD lost = LostFlag(file);
    return mmioClose(file, 0) == 0 && !lost ? 1 : 0;
}

LONG BlkWrite(HMMIO file, const void *buffer, LONG count) {
    Guard guard;
    if (!file || !buffer || count < 0) return -1;
    const DWORD lost = LostFlag(file);
    const LONG written = mmioWrite(file, static_cast<const char *>(buffer), count);
    if (LostFlag(file) != lost) return -1;
    return written;
}

LONG BlkRead(HMMIO file, void *buffer, LONG count) {
    Guard guard;
    if (!file || !buffer || count < 0) return -1;
    return mmioRead(file, static_cast<HPSTR>(buffer), count);
}

int BlkSetUserValue(BlockId id, DWORD value) {
    Guard guard;
    if (!Running()) return 0;
    Entry *entry = Find(id);
    if (!entry) return 0;
    entry->user = value;
    return 1;
}

int BlkGetUserValue(BlockId id, DWORD *value) {
    Guard guard;
    if (!Running()) return 0;
    const Entry *entry = Find(id);
    if (!entry) return 0;
    if (value) *value = entry->user;
    return 1;
}

int BlkGetInstance(void) {
    Guard guard;
    return Running() ? Store().instance : -1;
}

int BlkGetDirectoryCount(void) {
    Guard guard;
    return Running() ? static_cast<int>(Store().directories.size()) : 0;
}

int BlkGetDirectory(int index, char *buffer, int size) {
    Guard guard;
    if (!buffer || size <= 0) return 0;
    // Emptied before the checks, so a caller that ignores the result still finds a terminated
    // string.
    buffer[0] = '\0';
    const State &s = Store();
    if (!Running() || index < 0 || index >= static_cast<int>(s.directories.size())) return 0;
    char dir[MAX_PATH];
    PathSplit(s.directories[index].path, dir, nullptr);
    return PathCopyBounded(buffer, dir, size);
}

void BlkFormatNameDigits(uint32_t instance, uint32_t id, char digits[5]) {
    char text[16];
    // Instance 1 with id 5 gives 4101, written as "1005". Instances up to 15 and ids up to 4095
    // fit the four digits without overlap.
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(instance * 4096u + id));
    std::memcpy(digits, text, 4);
    digits[4] = '\0';
}

void BlkSetSemaphoreNameForTest(const char *name) {
    Guard guard;
    g_semaphoreName = name ? name : kSemaphoreName;
}

void BlkSetWriteLimitForTest(int index, LONG limit) {
    Guard guard;
    if (index < 0) {
        g_writeLimits.clear();
        return;
    }
    // Directories skipped over get -1, the same value WriteLimit returns for an index past the
    // end: setting index 2 first gives -1, -1, limit.
    if (g_writeLimits.size() <= static_cast<size_t>(index)) g_writeLimits.resize(index + 1, -1);
    g_writeLimits[index] = limit;
}
