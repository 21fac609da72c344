/* The arrowhead library file. Reading checks every offset and record against the file;
 * a damaged record is left out and the others still read. A rewrite goes to the
 * temporary file and replaces the library in one move, so a failure at any step leaves
 * both the old file and the table as they were. */
#include "fills/arrfile.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/base.h"
#include "fills/outlineres.h"
#include "fills/fillspriv.h"

namespace {

std::vector<MemHandle> g_table;
int g_uses = 0;

void ResourceText(int id, const char *fallback, char *buffer, int size) {
    if (LoadStringA(UtilGetResourceModule(), id, buffer, size) <= 0) lstrcpynA(buffer, fallback, size);
}

void CustomPath(int id, const char *fallback, char *buffer, int size) {
    char name[MAX_PATH];
    ResourceText(id, fallback, name, sizeof name);
    char dir[MAX_PATH] = "";
    CfgGetCustomDir(dir, sizeof dir);
    std::snprintf(buffer, size, "%s%s", dir, name);
}

void FreeAll(std::vector<MemHandle> *table) {
    for (MemHandle h : *table) MemFree(h);
    table->clear();
}

/* Reads the library into the table; true when every listed record was whole. */
bool ReadLibrary() {
    char path[MAX_PATH];
    ArrowheadLibraryPath(path, sizeof path);
    HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool whole = true;
    const DWORD fileSize = GetFileSize(file, nullptr);
    int16_t stored = 0;
    if (fileSize == INVALID_FILE_SIZE || !FillReadAt(file, 0, &stored, 2)) {
        CloseHandle(file);
        return false;
    }
    const int count = stored < 0 ? 0 : stored > ARROWHEAD_MAX ? ARROWHEAD_MAX : stored;
    std::vector<uint32_t> offsets(count);
    if (count > 0 && !FillReadAt(file, 2, offsets.data(), 4 * count)) {
        CloseHandle(file);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        // The header, then the whole record, must lie inside the file.
        ArrowheadHeader header;
        const uint64_t at = offsets[i];
        if (at + sizeof header > fileSize || !FillReadAt(file, offsets[i], &header, sizeof header)) {
            whole = false;
            continue;
        }
        const uint32_t n = header.count, bytes = ArrowheadRecordBytes(n);
        if (n < 1 || !ArrowheadPointsOffsetFits(n, header.pointsOffset) || at + bytes > fileSize) {
            whole = false;
            continue;
        }
        MemHandle h = MemAlloc(1, 0, bytes);
        auto *block = static_cast<uint8_t *>(MemLock(h, 0));
        if (block == nullptr || !FillReadAt(file, offsets[i], block, bytes)) {
            if (h != 0) MemFree(h);
            whole = false;
            continue;
        }
        MemUnlock(h);
        g_table.push_back(h);
    }
    CloseHandle(file);
    return whole;
}

/* Writes the records to the temporary file and moves it over the library in one step.
 * On any failure the library file stays as it was and the temporary file is removed. */
bool WriteLibrary(const std::vector<MemHandle> &table) {
    char path[MAX_PATH], temp[MAX_PATH];
    ArrowheadLibraryPath(path, sizeof path);
    ArrowheadTempPath(temp, sizeof temp);
    HANDLE file = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const int16_t count = static_cast<int16_t>(table.size());
    std::vector<uint32_t> offsets(table.size());
    bool ok = FillWriteAll(file, &count, 2) &&
              SetFilePointer(file, 2 + 4 * static_cast<LONG>(table.size()), nullptr, FILE_BEGIN) !=
                  INVALID_SET_FILE_POINTER;
    for (size_t i = 0; ok && i < table.size(); ++i) {
        offsets[i] = SetFilePointer(file, 0, nullptr, FILE_CURRENT);
        // A block may be longer than its record; the file holds the record's bytes only.
        const void *block = MemLock(table[i], 0);
        const int n = ArrowheadCheckRecord(block, MemGetSize(table[i]));
        ok = n != 0 && FillWriteAll(file, block, ArrowheadRecordBytes(static_cast<uint32_t>(n)));
        MemUnlock(table[i]);
    }
    if (ok && !table.empty())
        ok = SetFilePointer(file, 2, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
             FillWriteAll(file, offsets.data(), 4 * static_cast<uint32_t>(offsets.size()));
    ok = CloseHandle(file) && ok;
    if (ok && !MoveFileExA(temp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        char format[256], text[256 + MAX_PATH], caption[128];
        ResourceText(IDS_ARROW_SAVE_FAILED, "The arrowhead library %s cannot be replaced.", format, sizeof format);
        ResourceText(IDS_ARROW_SAVE_CAPTION, "Arrowheads", caption, sizeof caption);
        std::snprintf(text, sizeof text, format, path);
        UiMessageBox(nullptr, text, caption, MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
        ok = false;
    }
    if (!ok) DeleteFileA(temp);
    return ok;
}

/* A duplicate of a caller's record block, or 0 when it is not a whole record. */
MemHandle CheckedDuplicate(MemHandle record) {
    const void *block = MemLock(record, 0);
    const bool good = block != nullptr && ArrowheadCheckRecord(block, MemGetSize(record)) != 0;
    MemUnlock(record);
    return good ? MemDuplicate(1, record) : 0;
}

/* Writes the changed table; on success it becomes the table and the blocks it dropped
 * are freed, else the new blocks are. */
int Commit(std::vector<MemHandle> next, MemHandle added, MemHandle dropped) {
    if (!WriteLibrary(next)) {
        if (added != 0) MemFree(added);
        return 0;
    }
    g_table.swap(next);
    if (dropped != 0) MemFree(dropped);
    return 1;
}

}  // namespace

void ArrowheadLibraryPath(char *buffer, int size) {
    CustomPath(IDS_ARROW_LIBRARY_FILE, "ARROWHDS.NAH", buffer, size);
}

void ArrowheadTempPath(char *buffer, int size) { CustomPath(IDS_ARROW_TEMP_FILE, "ARROWTMP.NAH", buffer, size); }

int ArrowheadCheckRecord(const void *record, uint32_t size) {
    if (record == nullptr || size < sizeof(ArrowheadHeader) + 2) return 0;
    ArrowheadHeader h;
    std::memcpy(&h, record, sizeof h);
    const uint32_t n = h.count;
    if (n < 1 || size < ArrowheadRecordBytes(n)) return 0;
    if (!ArrowheadPointsOffsetFits(n, h.pointsOffset)) return 0;
    return static_cast<int>(n);
}

int LoadArrowheadLibrary() {
    if (g_uses++ > 0) return 1;
    return ReadLibrary() ? 1 : 0;
}

int ReleaseArrowheadLibrary() {
    if (g_uses == 1) FreeAll(&g_table);
    if (g_uses > 0) --g_uses;
    return 1;
}

int GetArrowheadCount() { return static_cast<int>(g_table.size()); }

MemHandle GetArrowheadHandle(int index) {
    return index >= 0 && index < static_cast<int>(g_table.size()) ? g_table[index] : 0;
}

int FindArrowhead(MemHandle handle) {
    if (handle == 0) return -1;
    for (size_t i = 0; i < g_table.size(); ++i)
        if (g_table[i] == handle) return static_cast<int>(i);
    return -1;
}

int GetArrowheadPath(const void *record, POINT **points, uint8_t **nodes) {
    if (record == nullptr) return 0;
    auto *r = static_cast<uint8_t *>(const_cast<void *>(record));
    uint16_t offset;
    std::memcpy(&offset, r + 6, 2);
    if (points != nullptr) *points = reinterpret_cast<POINT *>(r + 4 + offset);
    if (nodes != nullptr) *nodes = r + ARROWHEAD_HEADER_BYTES;
    return 1;
}

int ReplaceArrowhead(int index, MemHandle record) {
    if (index < 0 || index >= static_cast<int>(g_table.size())) return 0;
    const MemHandle copy = CheckedDuplicate(record);
    if (copy == 0) return 0;
    std::vector<MemHandle> next = g_table;
    const MemHandle old = next[index];
    next[index] = copy;
    return Commit(std::move(next), copy, old);
}

int DeleteArrowhead(int index) {
    if (index < 0 || index >= static_cast<int>(g_table.size())) return 0;
    std::vector<MemHandle> next = g_table;
    const MemHandle old = next[index];
    next.erase(next.begin() + index);
    return Commit(std::move(next), 0, old);
}

int AddArrowhead(MemHandle record) {
    LoadArrowheadLibrary();
    int result = 0;
    if (static_cast<int>(g_table.size()) < ARROWHEAD_MAX) {
        const MemHandle copy = CheckedDuplicate(record);
        if (copy != 0) {
            std::vector<MemHandle> next = g_table;
            next.push_back(copy);
            result = Commit(std::move(next), copy, 0);
        }
    }
    ReleaseArrowheadLibrary();
    return result;
}
