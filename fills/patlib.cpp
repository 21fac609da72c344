/* The two-colour pattern library and the pattern cache. Every offset and header read
 * from the file is checked against the file's size before anything past it is read. A
 * change is written whole to the temporary file, which then replaces the library in one
 * move: a failure at any step keeps the old library and the count. */
#include "fills/patlib.h"

#include <cstdio>
#include <cstring>

#include "base/base.h"
#include "fills/fillrec.h"
#include "fills/fillspriv.h"

namespace {

constexpr char kLibraryName[] = "TESSIVAN.BPT";
constexpr char kTempName[] = "TEMP.BPT";
constexpr uint32_t kCacheEntryBytes = 8;  // the second word holds the pattern handle

int g_patternCount = 0;
bool g_opened = false;
MemHandle g_cache = 0;
int g_cached = 0;

/* The custom directory plus a name; false (and empty) without a custom directory. */
bool PathInCustomDir(const char *name, char *buffer, int size) {
    if (buffer == nullptr || size <= 0) return false;
    buffer[0] = '\0';
    char dir[MAX_PATH] = "";
    if (CfgGetCustomDir(dir, sizeof dir) <= 0) return false;
    const int n = std::snprintf(buffer, static_cast<size_t>(size), "%s%s", dir, name);
    if (n < 0 || n >= size) {
        buffer[0] = '\0';
        return false;
    }
    return true;
}

/* The entry size 48 + b of a header, 0 when the header breaks the format. */
uint32_t EntryBytes(const BITMAPINFOHEADER &h) {
    if (h.biSize != 40 || h.biWidth < 1 || h.biWidth > PATLIB_MAX_SIDE || h.biHeight < 1 ||
        h.biHeight > PATLIB_MAX_SIDE || h.biPlanes != 1 || h.biBitCount != 1 || h.biCompression != 0 ||
        h.biClrUsed != 0 || h.biClrImportant != 0)
        return 0;
    return PATLIB_HEADER_BYTES + PatternBitsBytes(static_cast<uint32_t>(h.biWidth), static_cast<uint32_t>(h.biHeight));
}

/* Pattern `index` of an open library file of `fileSize` bytes, or 0. */
MemHandle LoadFrom(HANDLE file, uint32_t fileSize, int index) {
    const uint32_t slot = PATLIB_OFFSETS_AT + 4 * static_cast<uint32_t>(index);
    uint32_t offset = 0;
    if (fileSize < slot || fileSize - slot < 4 || !FillReadAt(file, slot, &offset, 4)) return 0;
    // Entries follow the offset table; the header must lie inside the file.
    if (offset < PATLIB_ENTRIES_AT || offset >= fileSize || fileSize - offset < PATLIB_HEADER_BYTES) return 0;
    BITMAPINFOHEADER header;
    if (!FillReadAt(file, offset, &header, sizeof header)) return 0;
    const uint32_t bytes = EntryBytes(header);
    if (bytes == 0 || fileSize - offset < bytes) return 0;
    MemHandle h = MemAlloc(1, 0, bytes);
    void *block = MemLock(h, 0);
    if (block == nullptr || !FillReadAt(file, offset, block, bytes)) {
        if (h != 0) MemFree(h);
        return 0;
    }
    MemUnlock(h);
    return h;
}

/* The library opened for reading; *missing tells a file that is not there from one
 * that cannot be opened. */
HANDLE OpenLibrary(uint32_t *fileSize, bool *missing = nullptr) {
    char path[MAX_PATH];
    if (missing != nullptr) *missing = false;
    if (!PathInCustomDir(kLibraryName, path, sizeof path)) return INVALID_HANDLE_VALUE;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (missing != nullptr) *missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return file;
    }
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    // Offsets are 32-bit: a larger file is read as far as they reach.
    *fileSize = high != 0 ? 0xFFFFFFFFu : low;
    return file;
}

/* Writes one pattern block as an entry at the file's position, noting the position. */
bool WriteEntry(HANDLE file, MemHandle pattern, uint32_t *offset) {
    const void *block = MemLock(pattern, 0);
    const uint32_t bytes = block != nullptr ? PatternCheck(block, MemGetSize(pattern)) : 0;
    const DWORD at = SetFilePointer(file, 0, nullptr, FILE_CURRENT);
    const bool ok = bytes != 0 && at != INVALID_SET_FILE_POINTER && FillWriteAll(file, block, bytes);
    if (block != nullptr) MemUnlock(pattern);
    *offset = at;
    return ok;
}

/* Writes the library without pattern `skip` (-1: none) and with `extra` (0: none)
 * appended to the temporary file, and moves it over the library. The new count, or -1
 * with the library and the count unchanged. */
int Rewrite(int skip, MemHandle extra) {
    char path[MAX_PATH], temp[MAX_PATH];
    if (!PathInCustomDir(kLibraryName, path, sizeof path) || !PathInCustomDir(kTempName, temp, sizeof temp)) return -1;
    uint32_t offsets[PATLIB_MAX_PATTERNS] = {};
    HANDLE out = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return -1;
    uint32_t inSize = 0;
    bool missing = true;
    HANDLE in = g_patternCount > 0 ? OpenLibrary(&inSize, &missing) : INVALID_HANDLE_VALUE;
    int count = 0;
    // A library that is there but cannot be read must not be replaced by its new entry alone.
    bool ok = (in != INVALID_HANDLE_VALUE || missing) &&
              SetFilePointer(out, PATLIB_ENTRIES_AT, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
    for (int i = 0; ok && in != INVALID_HANDLE_VALUE && i < g_patternCount; ++i) {
        if (i == skip) continue;
        // Patterns that do not load are left out: the new file is compacted.
        const MemHandle h = LoadFrom(in, inSize, i);
        if (h == 0) continue;
        ok = count < PATLIB_MAX_PATTERNS && WriteEntry(out, h, &offsets[count]);
        MemFree(h);
        ++count;
        WaitCursorStep();
    }
    if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
    if (ok && extra != 0) {
        ok = count < PATLIB_MAX_PATTERNS && WriteEntry(out, extra, &offsets[count]);
        ++count;
    }
    const uint16_t stored = static_cast<uint16_t>(count);
    ok = ok && SetFilePointer(out, PATLIB_OFFSETS_AT, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
         FillWriteAll(out, offsets, sizeof offsets) && SetFilePointer(out, 0, nullptr, FILE_BEGIN) == 0 &&
         FillWriteAll(out, &stored, 2);
    ok = CloseHandle(out) && ok;
    // One step: the library is never deleted before its replacement is in place.
    ok = ok && MoveFileExA(temp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) {
        DeleteFileA(temp);
        return -1;
    }
    g_patternCount = count;
    return count;
}

/* Second word of cache entry i. */
MemHandle CachedAt(const uint8_t *block, int i) {
    MemHandle h;
    std::memcpy(&h, block + kCacheEntryBytes * static_cast<uint32_t>(i) + 4, sizeof h);
    return h;
}

}  // namespace

uint32_t PatternCheck(const void *block, uint32_t size) {
    if (block == nullptr || size < PATLIB_HEADER_BYTES) return 0;
    BITMAPINFOHEADER header;
    std::memcpy(&header, block, sizeof header);
    const uint32_t bytes = EntryBytes(header);
    return bytes != 0 && bytes <= size ? bytes : 0;
}

void PatLibPath(char *buffer, int size) { PathInCustomDir(kLibraryName, buffer, size); }
void PatLibTempPath(char *buffer, int size) { PathInCustomDir(kTempName, buffer, size); }

int PatLibOpen() {
    if (g_opened) return 1;
    int count = 0;
    uint32_t size = 0;
    bool missing = false;
    HANDLE file = OpenLibrary(&size, &missing);
    if (file == INVALID_HANDLE_VALUE && !missing) {
        // Taken as empty, the library would be overwritten by the next addition.
        g_patternCount = 0;
        return 0;
    }
    if (file != INVALID_HANDLE_VALUE) {
        uint16_t stored = 0;
        DWORD got = 0;
        const BOOL read = ReadFile(file, &stored, 2, &got, nullptr);
        CloseHandle(file);
        if (!read) {
            g_patternCount = 0;
            return 0;
        }
        count = got == 2 ? stored : 0;  // a short file holds no patterns
    }
    g_patternCount = count > PATLIB_MAX_PATTERNS ? PATLIB_MAX_PATTERNS : count;
    // The cache always keeps one free entry at its end.
    g_cache = MemAlloc(1, 0, kCacheEntryBytes);
    if (g_cache == 0) return 0;
    g_cached = 0;
    g_opened = true;
    return 1;
}

int PatLibGetCount() { return g_patternCount; }

void PatLibClose() {
    if (auto *block = static_cast<uint8_t *>(MemLock(g_cache, 0))) {
        for (int i = 0; i < g_cached; ++i) MemFree(CachedAt(block, i));
        MemUnlock(g_cache);
    }
    if (g_cache != 0) MemFree(g_cache);
    g_cache = 0;
    g_cached = 0;
    g_opened = false;
}

int PatLibCacheCount() { return g_cached; }

MemHandle PatLibLoad(int index) {
    if (index < 0 || index >= g_patternCount) return 0;
    uint32_t size = 0;
    HANDLE file = OpenLibrary(&size);
    if (file == INVALID_HANDLE_VALUE) return 0;
    const MemHandle h = LoadFrom(file, size, index);
    CloseHandle(file);
    return h;
}

void InitTwoColorPatternFill(TwoColorPatternFill *part) {
    if (part == nullptr) return;
    InitTwoColorPatternRecord(part);
    part->pattern = PatLibLoad(0);
}

MemHandle PatLibIntern(MemHandle pattern) {
    auto *block = static_cast<uint8_t *>(MemLock(g_cache, 0));
    if (block == nullptr || pattern == 0) return pattern;
    for (int i = 0; i < g_cached; ++i)
        if (CachedAt(block, i) == pattern) {
            MemUnlock(g_cache);
            return pattern;
        }
    for (int i = 0; i < g_cached; ++i) {
        const MemHandle cached = CachedAt(block, i);
        if (PatLibEqual(cached, pattern)) {
            MemUnlock(g_cache);
            MemFree(pattern);
            return cached;
        }
    }
    MemUnlock(g_cache);
    // After a failed growth the block has no free entry: try again, else leave the
    // pattern to its caller uncached.
    const uint32_t needed = kCacheEntryBytes * static_cast<uint32_t>(g_cached + 1);
    if (MemGetSize(g_cache) < needed && MemReAlloc(g_cache, needed, 0) == 0) return pattern;
    block = static_cast<uint8_t *>(MemLock(g_cache, 0));
    if (block == nullptr) return pattern;
    std::memset(block + kCacheEntryBytes * static_cast<uint32_t>(g_cached), 0, kCacheEntryBytes);
    std::memcpy(block + kCacheEntryBytes * static_cast<uint32_t>(g_cached) + 4, &pattern, sizeof pattern);
    MemUnlock(g_cache);
    ++g_cached;
    if (MemReAlloc(g_cache, kCacheEntryBytes * static_cast<uint32_t>(g_cached + 1), 0) == 0)
        ErrorBox(ERRBOX_NO_RESIZE, "patfile", 343, "Error", 1);
    return pattern;
}

int PatLibEqual(MemHandle a, MemHandle b) {
    const void *pa = MemLock(a, 0);
    const void *pb = MemLock(b, 0);
    // Sizes first: the second block may be smaller than the first one's pattern.
    const uint32_t bytesA = PatternCheck(pa, MemGetSize(a));
    const uint32_t bytesB = PatternCheck(pb, MemGetSize(b));
    const bool equal = bytesA != 0 && bytesA == bytesB && std::memcmp(pa, pb, bytesA) == 0;
    if (pa != nullptr) MemUnlock(a);
    if (pb != nullptr) MemUnlock(b);
    return equal ? 1 : 0;
}

int PatLibAdd(MemHandle pattern) {
    // Adding to a library not yet read would write it anew with this pattern alone.
    if (!PatLibOpen() || g_patternCount >= PATLIB_MAX_PATTERNS) return -1;
    const void *block = MemLock(pattern, 0);
    const bool valid = PatternCheck(block, MemGetSize(pattern)) != 0;
    if (block != nullptr) MemUnlock(pattern);
    if (!valid) return -1;
    const int count = Rewrite(-1, pattern);
    return count > 0 ? count - 1 : -1;
}

int PatLibDelete(int index) {
    if (!PatLibOpen() || index < 0 || index >= g_patternCount) return -1;
    WaitCursorBegin();
    const int count = Rewrite(index, 0);
    WaitCursorEnd();
    return count >= 0 ? 1 : -1;
}
