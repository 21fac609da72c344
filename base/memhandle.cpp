/* Memory handles. Handles live in slot pages of 8000 32-bit entries; a page table
 * of the same form holds the pages. Entry 0 of either is the entry count, entry 1
 * the entries in use (the three header entries included), entry 2 the head of the
 * free chain. A slot in use holds its block's address; a freed slot holds the
 * previous chain head (a slot number); a slot never used holds 0.
 *
 * A block is a heap area whose first word holds size + 4; the caller sees the
 * bytes after that word. */
#include "base/memhandle.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

#include "base/errbox.h"

static_assert(sizeof(void *) == sizeof(uint32_t), "slot entries hold block addresses");

namespace {

constexpr uint32_t kEntries = 8000;
constexpr uint32_t kFirstSlot = 3;
// Chain links are slot numbers (at most kEntries); the heap never hands out an
// address in the first 64 KB, so anything below this is a link, never a block.
constexpr uint32_t kLinkLimit = 0x10000;

uint32_t *mem_table = nullptr;  // the page table, made by the first allocation
int32_t mem_users = 0;

uint32_t ToEntry(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
uint32_t *ToArea(uint32_t entry) { return reinterpret_cast<uint32_t *>(static_cast<uintptr_t>(entry)); }

uint32_t *NewPage(uint32_t first) {
    uint32_t *page = static_cast<uint32_t *>(calloc(kEntries, sizeof(uint32_t)));
    if (!page) return nullptr;
    page[0] = kEntries;
    page[1] = kFirstSlot + 1;
    page[2] = kFirstSlot + 1;
    page[kFirstSlot] = first;
    return page;
}

// Takes the slot at the head of the array's free chain for `value`; 0 when the
// array is full or its chain is damaged.
uint32_t TakeSlot(uint32_t *array, uint32_t value) {
    if (array[1] >= array[0]) return 0;
    uint32_t slot = array[2];
    if (slot < kFirstSlot || slot >= kEntries) return 0;
    uint32_t link = array[slot];
    if (link >= kLinkLimit) return 0;
    array[2] = link ? link : slot + 1;
    array[slot] = value;
    array[1]++;
    return slot;
}

void ReleaseSlot(uint32_t *array, uint32_t slot) {
    array[slot] = array[2];
    array[2] = slot;
    array[1]--;
}

uint32_t *PageOf(uint32_t number) {
    if (!mem_table || number < kFirstSlot || number >= mem_table[0]) return nullptr;
    uint32_t entry = mem_table[number];
    return entry >= kLinkLimit ? ToArea(entry) : nullptr;
}

// The slot entry of a handle that names a block, else null.
uint32_t *EntryOf(MemHandle handle) {
    uint32_t slot = handle & 0xFFFF;
    uint32_t *page = PageOf(handle >> 16);
    if (!page || slot < kFirstSlot || slot >= page[0]) return nullptr;
    return page[slot] >= kLinkLimit ? &page[slot] : nullptr;
}

// A zero-filled area for `size` bytes with its size word set; one retry after
// giving the heap's free memory back to the system.
uint32_t *NewArea(uint32_t size) {
    if (size > UINT32_MAX - sizeof(uint32_t)) return nullptr;
    uint32_t *area = static_cast<uint32_t *>(calloc(1, size + sizeof(uint32_t)));
    if (!area) {
        _heapmin();
        area = static_cast<uint32_t *>(calloc(1, size + sizeof(uint32_t)));
        if (!area) return nullptr;
    }
    area[0] = size + sizeof(uint32_t);
    return area;
}

// Gives an area a handle; 0 when no slot can be had.
MemHandle NewHandle(uint32_t *area) {
    if (!mem_table) {
        uint32_t *page = NewPage(ToEntry(area));
        if (!page) return 0;
        mem_table = NewPage(ToEntry(page));
        if (!mem_table) {
            free(page);
            return 0;
        }
        return kFirstSlot << 16 | kFirstSlot;
    }
    for (uint32_t number = kFirstSlot; number < kEntries; number++) {
        uint32_t *page = PageOf(number);
        if (!page) break;  // pages are added in order: the rest do not exist
        if (page[1] >= page[0]) continue;
        uint32_t slot = TakeSlot(page, ToEntry(area));
        if (slot) return number << 16 | slot;
    }
    if (mem_table[1] >= mem_table[0]) return 0;
    uint32_t *page = NewPage(ToEntry(area));
    if (!page) return 0;
    uint32_t number = TakeSlot(mem_table, ToEntry(page));
    if (!number) {
        free(page);
        return 0;
    }
    return number << 16 | kFirstSlot;
}

// Clears the links of an array's free chain so that none is taken for an address.
void ClearChain(uint32_t *array) {
    uint32_t head = array[2];
    for (uint32_t steps = 0; head != 0 && head < kEntries && steps < kEntries; steps++) {
        uint32_t next = array[head];
        if (next >= kLinkLimit) break;  // an address: not a link
        array[head] = 0;
        head = next;
    }
}

// Frees every block, page and the table; returns how many blocks were still held.
uint32_t FreeAll() {
    uint32_t held = 0;
    ClearChain(mem_table);
    for (uint32_t number = kFirstSlot; number < kEntries; number++) {
        uint32_t entry = mem_table[number];
        if (entry < kLinkLimit) continue;
        uint32_t *page = ToArea(entry);
        ClearChain(page);
        for (uint32_t slot = kFirstSlot; slot < kEntries; slot++) {
            if (page[slot] < kLinkLimit) continue;
            free(ToArea(page[slot]));
            held++;
        }
        free(page);
    }
    free(mem_table);
    mem_table = nullptr;
    return held;
}

}  // namespace

int MemInit(void) {
    mem_users++;
    _heapmin();
    return 1;
}

int MemTerm(void) {
    // An unmatched call must not drive the count below zero, or the next pair of
    // MemInit and MemTerm would never free anything.
    if (mem_users > 0 && --mem_users == 0 && mem_table) {
        uint32_t held = FreeAll();
        if (held) {
            char line[80];
            snprintf(line, sizeof line, "MemTerm: %lu blocks still held, freed at shut-down\n",
                     static_cast<unsigned long>(held));
            OutputDebugStringA(line);
        }
    }
    _heapmin();
    return 1;
}

MemHandle MemAlloc(uint32_t, uint32_t, uint32_t size) {
    uint32_t *area = NewArea(size);
    if (!area) return 0;
    MemHandle handle = NewHandle(area);
    if (!handle) free(area);
    return handle;
}

MemHandle MemReAlloc(MemHandle handle, uint32_t size, uint32_t) {
    uint32_t *entry = EntryOf(handle);
    if (!entry || size > UINT32_MAX - sizeof(uint32_t)) return 0;
    uint32_t *area = ToArea(*entry);
    uint32_t oldSize = area[0] - sizeof(uint32_t);
    if (_expand(area, size + sizeof(uint32_t))) {
        area[0] = size + sizeof(uint32_t);
        // Grown in place: the new bytes hold whatever the heap left there.
        if (size > oldSize) memset(reinterpret_cast<char *>(area + 1) + oldSize, 0, size - oldSize);
        return handle;
    }
    uint32_t *moved = NewArea(size);
    if (!moved) return 0;
    memcpy(moved + 1, area + 1, size < oldSize ? size : oldSize);
    free(area);
    *entry = ToEntry(moved);
    return handle;
}

MemHandle MemDuplicate(uint32_t, MemHandle handle) {
    uint32_t *entry = EntryOf(handle);
    if (!entry) return 0;
    const uint32_t *area = ToArea(*entry);
    uint32_t size = area[0] - sizeof(uint32_t);
    MemHandle copy = MemAlloc(1, 0, size);
    if (!copy) return 0;
    // Looked up again: the allocation may not move a block, but keep no stale pointer.
    memcpy(MemLock(copy, 0), ToArea(*EntryOf(handle)) + 1, size);
    return copy;
}

void *MemLock(MemHandle handle, uint32_t) {
    uint32_t *entry = EntryOf(handle);
    return entry ? ToArea(*entry) + 1 : nullptr;
}

int MemUnlock(MemHandle) { return 1; }

int MemFree(MemHandle handle) {
    uint32_t *entry = EntryOf(handle);
    if (!entry) return 0;
    free(ToArea(*entry));
    ReleaseSlot(PageOf(handle >> 16), handle & 0xFFFF);
    return 1;
}

int MemGetLockCount(MemHandle) { return 0; }

uint32_t MemGetSize(MemHandle handle) {
    uint32_t *entry = EntryOf(handle);
    return entry ? ToArea(*entry)[0] - sizeof(uint32_t) : 0;
}

int MemAllocLock(MemHandle *handle, void **address, uint32_t size) {
    if (!handle || !address) return 0;
    *handle = MemAlloc(1, 0, size);
    if (!*handle) return 0;
    *address = MemLock(*handle, 2);
    if (!*address) {
        MemFree(*handle);
        *handle = 0;
        return 0;
    }
    return 1;
}

int MemReAllocLock(MemHandle *handle, void **address, uint32_t size) {
    if (!handle || !address) return 0;
    if (!MemReAlloc(*handle, size, 0)) return 0;
    *address = MemLock(*handle, 2);
    return *address ? 1 : 0;
}

int MemAllocLockChecked(MemHandle *handle, void **address, uint32_t size, const char *file, int line) {
    if (MemAllocLock(handle, address, size)) return 1;
    ErrorBox(ERRBOX_NO_MEMORY, file, line, nullptr, 1);
    return 0;
}

int MemReAllocLockChecked(MemHandle *handle, void **address, uint32_t size, const char *file, int line) {
    if (MemReAllocLock(handle, address, size)) return 1;
    ErrorBox(ERRBOX_NO_RESIZE, file, line, nullptr, 1);
    return 0;
}

int MemUnlockFree(MemHandle *handle) {
    if (!handle) return 0;
    MemUnlock(*handle);
    int result = MemFree(*handle);
    *handle = 0;
    return result;
}

int _MemCopy(void *destination, const void *source, uint32_t count) {
    memmove(destination, source, count);
    return 1;
}

uint32_t MemGetHandleCount(void) {
    uint32_t held = 0;
    for (uint32_t number = kFirstSlot; number < kEntries; number++) {
        const uint32_t *page = PageOf(number);
        if (!page) break;
        held += page[1] - kFirstSlot;
    }
    return held;
}
