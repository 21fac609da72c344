/* The engine memory manager: memory entries addressed by handles, small blocks in
 * 2 KB slot blocks, large ones in global memory, and a brake on the global total. */
#ifndef NORVA_MDMEMORY_H
#define NORVA_MDMEMORY_H

#include <windows.h>
#include <cstdint>

struct MdEntry {
    void *address;     /* null while discarded or unlocked */
    int32_t size;
    int16_t refcount;  /* -1 plain block, else the lock count */
    uint16_t flags;    /* MD_F_* */
    HGLOBAL global;    /* null for a small block */
    int32_t spare;
};

enum : uint16_t {
    MD_F_INUSE = 0x01,
    MD_F_DISCARDABLE = 0x02,
    MD_F_DISCARDED = 0x04,
    MD_F_FREEABLE = 0x08,
    MD_F_LOCKED = 0x10,
    MD_F_GLOBAL = 0x20,
};

enum {
    MD_SLOT_SIZE = 64,
    MD_SLOTS = 32,
    MD_SMALL_MAX = 1984,      /* 31 slots; anything larger goes global */
    MD_RESERVE_SIZE = 42000,
};

void *_md_alloc_phys(MdEntry *entry, int32_t size, uint16_t flags);
void _md_free_phys(MdEntry *entry);
void *_md_check_discard(MdEntry *entry, int32_t size, uint16_t flags);
void *_md_chunk_lock(uint32_t handle, int32_t *survived);
void _md_chunk_free(uint32_t handle);
void _md_free(void *address);

/* Entry creation: a plain block by address (count -1), or an unlocked handle entry
 * (count 0) that _md_chunk_lock makes usable. */
void *_md_alloc(int32_t size, uint16_t flags);
uint32_t _md_chunk_alloc(int32_t size, uint16_t flags);

/* Read-outs of the manager's totals. */
struct MdTotals {
    int32_t globalBytes, globalBlocks, slotBlocks, entriesInUse, brake;
    int32_t reserveHeld;
};
MdTotals _md_totals(void);
/* Free mask of the slot block at a list position (head is 0), or 0. */
uint32_t _md_slot_mask(int32_t position);

#endif
