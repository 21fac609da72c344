// ChunkList storage on the heap: the header keeps the stored layout, the chunks are plain
// zero-filled blocks that grow by reallocation.
#include "graphics/fonts/fmapchunk.h"

#include <cstdlib>
#include <cstring>

namespace {

// Stores fixed-size records in a few separately allocated chunks and addresses them by one running
// index. A list comes from ChunkListInit or from ChunkListRead, which rebuilds one from a file.
// ChunkListAppend takes the first free slot and calls ChunkListGrow when there is none; both
// growth and the first allocation go through ResizeChunk, which keeps each pointer and its
// allocated count in step. Every other function relies on used staying at or below allocated, and
// allocated at or below capacity.
int SumUsed(const ChunkListHeader &h) {
    int n = 0;
    for (int c = 0; c < CHUNK_COUNT; ++c) n += h.used[c];
    return n;
}

// Gives chunk c room for total records, keeping what it holds; false when memory runs out.
bool ResizeChunk(ChunkList *list, int c, int total) {
    const size_t size = static_cast<size_t>(total) * list->header.recordSize;
    // A request for zero bytes becomes one byte, since realloc may answer size zero with null,
    // which would look like a failure. When it does fail, the old block is still valid and still
    // belongs to the list.
    uint8_t *grown = static_cast<uint8_t *>(std::realloc(list->chunks[c], size ? size : 1));
    if (!grown) return false;
    const size_t had = static_cast<size_t>(list->header.allocated[c]) * list->header.recordSize;
    // realloc leaves the added tail undefined. Unused slots are written to the file too, so they
    // must hold zeros.
    if (size > had) std::memset(grown + had, 0, size - had);
    list->chunks[c] = grown;
    list->header.allocated[c] = static_cast<uint16_t>(total);
    return true;
}

}  // namespace

ChunkList *ChunkListInit(int16_t kind, int recordSize, int firstAllocation, int capacity) {
    if (recordSize <= 0 || capacity <= 0 || capacity > CHUNK_MAX_RECORDS || firstAllocation < 0) return nullptr;
    ChunkList *list = static_cast<ChunkList *>(std::calloc(1, sizeof(ChunkList)));
    if (!list) return nullptr;
    list->header.kind = kind;
    list->header.recordSize = static_cast<uint16_t>(recordSize);
    list->header.capacity = static_cast<uint16_t>(capacity);
    int remaining = firstAllocation;
    for (int c = 0; c < CHUNK_COUNT && remaining > 0; ++c) {
        // Fills chunks to capacity in turn: 10 records at capacity 4 give 4, 4, 2 and 0 slots.
        const int take = remaining < capacity ? remaining : capacity;
        if (!ResizeChunk(list, c, take)) {
            ChunkListFree(list);
            return nullptr;
        }
        remaining -= take;
    }
    if (remaining > 0) {
        ChunkListFree(list);
        return nullptr;
    }
    return list;
}

void ChunkListFree(ChunkList *list) {
    if (!list) return;
    // Chunks that were never allocated are null, which free ignores, so Init and Read can hand
    // over a half-built list.
    for (uint8_t *chunk : list->chunks) std::free(chunk);
    std::free(list);
}

int ChunkListGrow(ChunkList *list, int n) {
    if (!list || n <= 0 || SumUsed(list->header) + n > CHUNK_MAX_RECORDS) return -1;
    int first = -1;
    int remaining = n;
    for (int c = 0; c < CHUNK_COUNT && remaining > 0; ++c) {
        // With capacity 8 and 8, 6, 0, 0 slots allocated, growing by 5 adds 2 to chunk 1 and 3 to
        // chunk 2, and returns 1.
        const int room = list->header.capacity - list->header.allocated[c];
        const int take = room < remaining ? room : remaining;
        if (take <= 0) continue;
        if (!ResizeChunk(list, c, list->header.allocated[c] + take)) return -1;
        if (first < 0) first = c;
        remaining -= take;
    }
    return remaining > 0 ? -1 : first;
}

int ChunkListAppend(ChunkList *list, const void *record) {
    if (!list || !record) return -1;
    // The first pass looks for a free slot and grows the list when it finds none; the second finds
    // the slot just added.
    for (int pass = 0; pass < 2; ++pass) {
        for (int c = 0; c < CHUNK_COUNT; ++c) {
            ChunkListHeader &h = list->header;
            if (h.used[c] >= h.allocated[c]) continue;
            std::memcpy(list->chunks[c] + static_cast<size_t>(h.used[c]) * h.recordSize, record, h.recordSize);
            // Taken before used goes up: the fourth record of chunk 1 at capacity 8 gets index 3 +
            // 8 = 11, which ChunkListAt splits back into chunk 1, slot 3.
            const int index = h.used[c] + h.capacity * c;
            ++h.used[c];
            h.modified = 1;
            return index;
        }
        if (pass == 0 && ChunkListGrow(list, 2) < 0) return -1;
    }
    return -1;
}

int ChunkListCount(const ChunkList *list) {
    if (!list) return 0;
    const int n = SumUsed(list->header);
    return n > CHUNK_MAX_RECORDS ? CHUNK_MAX_RECORDS : n;
}

void *ChunkListAt(const ChunkList *list, int index) {
    if (!list || index < 0 || list->header.capacity == 0) return nullptr;
    const int c = index / list->header.capacity, slot = index % list->header.capacity;
    // Compares with used, not allocated, so a reserved but unfilled slot counts as missing.
    if (c >= CHUNK_COUNT || slot >= list->header.used[c] || !list->chunks[c]) return nullptr;
    return list->chunks[c] + static_cast<size_t>(slot) * list->header.recordSize;
}

uint32_t ChunkListFileSize(const ChunkList *list) {
    uint32_t size = sizeof(ChunkListHeader);
    for (int c = 0; list && c < CHUNK_COUNT; ++c)
        size += static_cast<uint32_t>(list->header.allocated[c]) * list->header.recordSize;
    return size;
}

int ChunkListWrite(HANDLE file, const ChunkList *list) {
    if (!list) return 0;
    // Works on a copy, so the run-time bytes are cleared in the file but kept in the live list.
    ChunkListHeader h = list->header;
    std::memset(h.runtime, 0, sizeof h.runtime);
    DWORD written = 0;
    if (!WriteFile(file, &h, sizeof h, &written, nullptr) || written != sizeof h) return 0;
    for (int c = 0; c < CHUNK_COUNT; ++c) {
        const DWORD size = static_cast<DWORD>(h.allocated[c]) * h.recordSize;
        if (!size) continue;
        if (!WriteFile(file, list->chunks[c], size, &written, nullptr) || written != size) return 0;
    }
    return 1;
}

ChunkList *ChunkListRead(HANDLE file, uint32_t offset, uint32_t fileSize, int16_t kind, int recordSize) {
    ChunkListHeader h;
    // The first test keeps the unsigned subtraction from wrapping; the size check further down
    // depends on it as well.
    if (offset > fileSize || fileSize - offset < sizeof h) return nullptr;
    if (SetFilePointer(file, static_cast<LONG>(offset), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return nullptr;
    DWORD read = 0;
    if (!ReadFile(file, &h, sizeof h, &read, nullptr) || read != sizeof h) return nullptr;
    // The numbers of the header drive allocations and reads: each must make sense first.
    if (h.kind != kind || h.recordSize != recordSize || h.capacity == 0 || h.capacity > CHUNK_MAX_RECORDS)
        return nullptr;
    uint32_t slots = 0;
    for (int c = 0; c < CHUNK_COUNT; ++c) {
        if (h.used[c] > h.allocated[c] || h.allocated[c] > h.capacity) return nullptr;
        slots += h.allocated[c];
    }
    if (slots > CHUNK_MAX_RECORDS) return nullptr;
    // Multiplied in 64 bits so that a large record size cannot wrap around and pass the test.
    if (static_cast<uint64_t>(slots) * recordSize > fileSize - offset - sizeof h) return nullptr;
    ChunkList *list = static_cast<ChunkList *>(std::calloc(1, sizeof(ChunkList)));
    if (!list) return nullptr;
    // The chunk pointers are still null from calloc here, so a failure in the loop below can free
    // the list at any point.
    list->header = h;
    std::memset(list->header.runtime, 0, sizeof h.runtime);
    for (int c = 0; c < CHUNK_COUNT; ++c) {
        const DWORD size = static_cast<DWORD>(h.allocated[c]) * h.recordSize;
        if (!size) continue;
        list->chunks[c] = static_cast<uint8_t *>(std::calloc(1, size));
        if (!list->chunks[c] || !ReadFile(file, list->chunks[c], size, &read, nullptr) || read != size) {
            ChunkListFree(list);
            return nullptr;
        }
    }
    return list;
}
