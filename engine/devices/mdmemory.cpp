/* The engine memory manager. The engine itself allocates from the runtime heap, so in
 * a normal run the tables stay empty and the shut-down report has one line to write;
 * the rest serves any caller that does use entries and handles. */
#include "engine/devices/mdmemory.h"

#include <cstring>

#include "engine/zrint.h"

namespace {

/* A 2 KB slot block as it lies in its own global block. */
struct SlotBlock {
    // New blocks go in at the head, so the most recently added block is searched first.
    SlotBlock *next;
    uint32_t freeMask;  /* bit set = slot free */
    MdEntry self;       /* the global block holding this slot block */
    uint8_t slots[MD_SLOTS][MD_SLOT_SIZE];
};
static_assert(sizeof(void *) != 4 || sizeof(SlotBlock) == 2076, "slot block is 2076 bytes");

// 128 chunks of 256 entries give indices 0 to 32767, which fit in the upper 16 bits of a handle.
enum { CHUNK_SHIFT = 8, CHUNK_ENTRIES = 1 << CHUNK_SHIFT, MAX_CHUNKS = 128 };

// Chunks are separate allocations reached through this table, so adding one does not move existing
// entries, and a pointer to an entry stays valid until its chunk is freed in _md_cleanup.
struct ChunkTable {
    MdEntry *chunks[MAX_CHUNKS];
    int32_t chunksInUse;
    // The entry count must stay a power of two equal to 1 << shift, because EntryOf splits an
    // index with a shift and a mask.
    int32_t entriesPerChunk, shift;
    int32_t totalEntries, inUse;
    // Index where NewEntry starts searching; ReleaseEntry lowers it when an earlier entry becomes
    // free.
    int32_t lowestFree;
};

ChunkTable *g_table;
SlotBlock *g_slotHead;
int32_t g_slotBlocks;
// One freed block of MD_RESERVE_SIZE, kept locked for the next request of exactly that size. A
// non-null address means it is held, and its bytes stay in g_globalBytes meanwhile.
MdEntry g_reserve;
int32_t g_globalBytes, g_globalBlocks;
int32_t g_brake = -2;  /* -2 switches not read, 0 allowing, 1 refusing */
// The gap between the two marks keeps the brake from flipping on each allocation: it sets above
// g_high and lifts only below g_low.
long g_high, g_low;
int32_t g_failures;

uint32_t FullMask() { return 0xFFFFFFFFu; }

/* Bits of a run of n slots starting at slot s. */
uint32_t RunBits(int32_t s, int32_t n) {
    // Shifting a 32-bit value by 32 is undefined, hence the separate case for a full run. For s =
    // 4 and n = 3 the bits are 7, shifted to 0x70.
    uint32_t bits = n >= 32 ? 0xFFFFFFFFu : ((1u << n) - 1u);
    return bits << s;
}

void *AllocGlobal(MdEntry *entry, int32_t size, uint16_t flags) {
    // The parked block changes owner without touching the byte and block counters, since it was
    // not subtracted when it was parked. Clearing g_reserve keeps the same block from being handed
    // out twice.
    if (size == MD_RESERVE_SIZE && g_reserve.address) {
        *entry = g_reserve;
        std::memset(&g_reserve, 0, sizeof g_reserve);
        entry->refcount = -1;
        entry->flags = static_cast<uint16_t>(flags | MD_F_INUSE | MD_F_LOCKED);
        return entry->address;
    }
    UINT how = GMEM_MOVEABLE | ((flags & MD_F_DISCARDABLE) ? GMEM_DISCARDABLE : 0);
    // A moveable GlobalAlloc of zero bytes returns a handle to a discarded object, so sizes of
    // zero or less are turned into a failure here.
    HGLOBAL h = size > 0 ? GlobalAlloc(how, static_cast<SIZE_T>(size)) : nullptr;
    if (!h) {
        _ZrDebugf("*_md_alloc_phys: FAIL MEM_allocated=%ld Can't get %ld", static_cast<long>(g_globalBytes),
                  static_cast<long>(size));
        return nullptr;
    }
    void *p = GlobalLock(h);
    if (!p) {
        _ZrDebugf("*_md_alloc_phys: GlobalLock of %ld bytes failed", static_cast<long>(size));
        GlobalFree(h);
        return nullptr;
    }
    // Counted only once the lock has succeeded, so the failure paths above have nothing to undo.
    ++g_globalBlocks;
    g_globalBytes += size;
    entry->address = p;
    entry->global = h;
    return p;
}

// First fit over the slot blocks: the size is rounded up to whole slots and the first free run of
// that length is taken. The request must fit in MD_SLOTS slots, or even a fresh block could not
// satisfy it.
void *AllocSmall(MdEntry *entry, int32_t size) {
    int32_t n = (size + MD_SLOT_SIZE - 1) / MD_SLOT_SIZE;
    for (SlotBlock *b = g_slotHead;; b = b->next) {
        if (!b) {
            MdEntry e{};
            // This calls back into the allocator that called AllocSmall. It ends because a slot
            // block is meant to go to AllocGlobal, so sizeof(SlotBlock) has to stay above
            // MD_SMALL_MAX.
            auto *fresh = static_cast<SlotBlock *>(_md_alloc_phys(&e, sizeof(SlotBlock), 0));
            if (!fresh) {
                ZrDebug("*_md_alloc_phys: Cannot alloc b1k");
                return nullptr;
            }
            // The block carries its own descriptor, because no table entry refers to it;
            // _md_free_phys needs it to give the block back.
            fresh->self = e;
            fresh->freeMask = FullMask();
            fresh->next = g_slotHead;
            g_slotHead = fresh;
            ++g_slotBlocks;
            b = fresh;
        }
        for (int32_t s = 0; s + n <= MD_SLOTS; ++s) {
            uint32_t run = RunBits(s, n);
            if ((b->freeMask & run) != run) continue;
            b->freeMask &= ~run;
            entry->address = b->slots[s];
            // A null global with a set address is what tells _md_free_phys that the memory is a
            // run of slots.
            entry->global = nullptr;
            return entry->address;
        }
    }
}

MdEntry *EntryOf(uint32_t handle) {
    if (!g_table) return nullptr;
    // The upper half of a handle is the entry index, the lower half a byte offset. Handle
    // 0x01030010 has index 0x103 = 259, so chunk 1, slot 3, and offset 0x10.
    uint32_t index = handle >> 16;
    uint32_t chunk = index >> g_table->shift;
    uint32_t slot = index & (g_table->entriesPerChunk - 1);
    if (chunk >= static_cast<uint32_t>(g_table->chunksInUse) || !g_table->chunks[chunk]) return nullptr;
    MdEntry *e = &g_table->chunks[chunk][slot];
    // Handle 0 ends here as null, since entry 0 is not handed out and so is not marked in use.
    return (e->flags & MD_F_INUSE) ? e : nullptr;
}

/* A free entry, adding a chunk when all are taken. Entry 0 of chunk 0 (handle 0)
 * and the last entry of each chunk are never handed out. */
MdEntry *NewEntry(uint32_t *index) {
    // Only three fields are set below, while chunksInUse and the entry flags are read as they
    // come, so this needs zeroed memory from _ZrAllocate.
    if (!g_table) {
        g_table = static_cast<ChunkTable *>(_ZrAllocate(sizeof(ChunkTable)));
        if (!g_table) return nullptr;
        g_table->entriesPerChunk = CHUNK_ENTRIES;
        g_table->shift = CHUNK_SHIFT;
        g_table->lowestFree = 1;
    }
    for (int32_t i = g_table->lowestFree; i < g_table->chunksInUse * CHUNK_ENTRIES; ++i) {
        int32_t slot = i & (CHUNK_ENTRIES - 1);
        if (slot == CHUNK_ENTRIES - 1 || i == 0) continue;
        MdEntry *e = &g_table->chunks[i >> CHUNK_SHIFT][slot];
        if (e->flags & MD_F_INUSE) continue;
        g_table->lowestFree = i + 1;
        *index = static_cast<uint32_t>(i);
        // The entry is not marked in use yet; the caller does that by copying a filled descriptor
        // into it.
        return e;
    }
    if (g_table->chunksInUse >= MAX_CHUNKS) return nullptr;
    auto *chunk = static_cast<MdEntry *>(_ZrAllocate(sizeof(MdEntry) * CHUNK_ENTRIES));
    if (!chunk) return nullptr;
    int32_t first = g_table->chunksInUse * CHUNK_ENTRIES;
    g_table->chunks[g_table->chunksInUse++] = chunk;
    g_table->totalEntries += CHUNK_ENTRIES;
    // The first chunk starts at index 1 to keep handle 0 free as the failure value; the second
    // starts at 256.
    int32_t i = first == 0 ? 1 : first;
    g_table->lowestFree = i + 1;
    *index = static_cast<uint32_t>(i);
    return &chunk[i & (CHUNK_ENTRIES - 1)];
}

// The memory must be freed or parked beforehand, because clearing the entry loses its address. It
// also drops MD_F_INUSE, so EntryOf rejects the old handle until the entry is reused.
void ReleaseEntry(MdEntry *e) {
    std::memset(e, 0, sizeof *e);
    --g_table->inUse;
    for (int32_t c = 0; c < g_table->chunksInUse; ++c) {
        MdEntry *base = g_table->chunks[c];
        if (e >= base && e < base + CHUNK_ENTRIES) {
            int32_t i = (c << CHUNK_SHIFT) + static_cast<int32_t>(e - base);
            if (i < g_table->lowestFree) g_table->lowestFree = i;
        }
    }
}

}  // namespace

// Fills the descriptor with locked memory and a refcount of -1, which marks a fixed block;
// _md_chunk_alloc resets it to 0 for handles. Requests up to MD_SMALL_MAX come from slots unless
// MD_F_GLOBAL is set, the rest from global blocks.
void *_md_alloc_phys(MdEntry *entry, int32_t size, uint16_t flags) {
    if (!entry) return nullptr;
    if (g_brake == -2) {
        g_high = _ZrGetLongSwitch("ZrHighMem", 16000000);
        g_low = _ZrGetLongSwitch("ZrLowMem", 1000000);
        g_brake = 0;
    }
    // With the default marks, a total of 16000001 bytes starts refusals, and they last until the
    // total is below 1000000. The test looks at the total before this request, so a single request
    // may carry it past the high mark. While refusing, small requests fail too, even if a slot is
    // free.
    if (g_brake == 1 && g_globalBytes < g_low) {
        ZrDebug("_md_alloc_phys: End thresh");
        g_brake = 0;
    } else if (g_brake == 0 && g_globalBytes > g_high) {
        ZrDebug("_md_alloc_phys: Begin thresh");
        g_brake = 1;
    }
    if (g_brake == 1) {
        ZrDebug("_md_alloc_phys: Thresh bag");
        return nullptr;
    }

    entry->address = nullptr;
    entry->global = nullptr;
    void *p = (size > MD_SMALL_MAX || size <= 0 || (flags & MD_F_GLOBAL)) ? AllocGlobal(entry, size, flags)
                                                                          : AllocSmall(entry, size);
    if (!p) {
        ZrDebug("*_md_alloc_phys: Returning ZERO!!");
        return nullptr;
    }
    entry->size = size;
    entry->refcount = -1;
    entry->flags = static_cast<uint16_t>(flags | MD_F_INUSE | MD_F_LOCKED);
    return p;
}

// Gives back the memory but leaves size and MD_F_INUSE in the descriptor, so a table entry emptied
// to make room can be allocated again at its old size by _md_chunk_lock.
void _md_free_phys(MdEntry *entry) {
    if (!entry) return;
    if (entry->global) {
        if (entry->flags & MD_F_LOCKED) {
            // GlobalUnlock returns non-zero while other locks remain; GlobalFree below returns
            // null on success.
            if (GlobalUnlock(entry->global))
                _ZrDebugf("*_md_free_phys: GlobalUnlock non-zero!  Handle = %x, Ref ct = %d",
                          static_cast<unsigned>(reinterpret_cast<uintptr_t>(entry->global)), entry->refcount);
        }
        if (GlobalFree(entry->global))
            _ZrDebugf("*_md_free_phys: GlobalFree non-zero!  Handle = %x, Ref ct = %d",
                      static_cast<unsigned>(reinterpret_cast<uintptr_t>(entry->global)), entry->refcount);
        g_globalBytes -= entry->size;
        --g_globalBlocks;
        entry->global = nullptr;
        entry->address = nullptr;
        entry->flags &= static_cast<uint16_t>(~MD_F_LOCKED);
        return;
    }
    if (!entry->address) {
        ZrDebug("*_md_free_phys:  Address is ZERO!  Continuing...");
        return;
    }
    auto *at = static_cast<uint8_t *>(entry->address);
    SlotBlock **link = &g_slotHead;
    for (SlotBlock *b = g_slotHead; b; link = &b->next, b = b->next) {
        uint8_t *first = b->slots[0];
        if (at < first || at >= first + sizeof b->slots) continue;
        int32_t s = static_cast<int32_t>((at - first) / MD_SLOT_SIZE);
        // The run length is worked out again from the size, so size must not change between
        // allocation and free.
        int32_t n = (entry->size + MD_SLOT_SIZE - 1) / MD_SLOT_SIZE;
        if (s + n > MD_SLOTS) n = MD_SLOTS - s;
        b->freeMask |= RunBits(s, n);
        entry->address = nullptr;
        entry->flags &= static_cast<uint16_t>(~MD_F_LOCKED);
        if (b->freeMask == FullMask()) {
            *link = b->next;
            --g_slotBlocks;
            // Copied out first, since freeing the block destroys the descriptor inside it. The
            // copy has a global handle, so the nested call takes the branch at the top and goes no
            // deeper.
            MdEntry self = b->self;
            _md_free_phys(&self);
        }
        return;
    }
    ZrDebug("*_md_free_phys: Cannot find small bits");
}

// Allocates, and on failure empties unlocked entries one at a time, retrying after each. The first
// pass spares entries above 20000 bytes; the second takes those as well. While the brake is on,
// retries keep failing until the total is under the low mark, so one request may empty many
// entries.
void *_md_check_discard(MdEntry *entry, int32_t size, uint16_t flags) {
    if (void *p = _md_alloc_phys(entry, size, flags)) return p;
    long freed = 0;
    for (int pass = 1; pass <= 2; ++pass) {
        for (int32_t c = 0; g_table && c < g_table->chunksInUse; ++c) {
            for (int32_t i = 0; i < CHUNK_ENTRIES; ++i) {
                MdEntry *e = &g_table->chunks[c][i];
                if (e == entry || !(e->flags & MD_F_INUSE) || (e->flags & (MD_F_DISCARDED | MD_F_LOCKED))) continue;
                if (pass == 1 && e->size > 20000) continue;
                // Marked before the memory goes, so the next _md_chunk_lock knows that the
                // contents are lost. A merely freeable entry gets no mark and is recognised there
                // by having neither address nor global handle.
                if (e->flags & MD_F_DISCARDABLE) e->flags |= MD_F_DISCARDED;
                if (!(e->flags & (MD_F_DISCARDED | MD_F_FREEABLE))) continue;
                freed += e->size;
                _md_free_phys(e);
                if (void *p = _md_alloc_phys(entry, size, flags)) return p;
            }
        }
    }
    _ZrDebugf("*_md_check_discard: Freed %ld bytes total. ALLOC FAILED!", freed);
    for (int32_t c = 0; g_table && c < g_table->chunksInUse; ++c) {
        for (int32_t i = 0; i < CHUNK_ENTRIES; ++i) {
            MdEntry *e = &g_table->chunks[c][i];
            if (!(e->flags & MD_F_INUSE) || (e->flags & MD_F_DISCARDED)) continue;
            _ZrDebugf(" size=%6ld idx=%lx flags=%4x one=%ld", static_cast<long>(e->size),
                      static_cast<unsigned long>((c << CHUNK_SHIFT) + i), e->flags, static_cast<long>(e->spare));
        }
    }
    ++g_failures;
    return nullptr;
}

// Returns the address for a handle plus its offset, reallocating the memory if it was taken away.
// survived receives 1 when the contents are intact and 0 when the caller must fill them again.
void *_md_chunk_lock(uint32_t handle, int32_t *survived) {
    MdEntry *e = EntryOf(handle);
    if (!e) {
        _ZrDebugf("*_md_chunk_lock: bad idx=%lx one=%ld", static_cast<unsigned long>(handle >> 16), 0L);
        return nullptr;
    }
    // A negative count belongs to a fixed block from _md_alloc, which is not locked by handle.
    if (e->refcount < 0) {
        _ZrDebugf("*_md_chunk_lock: bad refcnt.  idx=%lx one=%ld", static_cast<unsigned long>(handle >> 16),
                  static_cast<long>(e->spare));
        return nullptr;
    }
    bool fresh = false;
    if ((e->flags & MD_F_DISCARDED) || (!e->address && !e->global)) {
        // Without survived the caller could not learn that the contents are gone, so the lock
        // fails instead.
        if (!survived) {
            _ZrDebugf("*_md_chunk_lock: failed idx=%lx", static_cast<unsigned long>(handle >> 16));
            return nullptr;
        }
        uint16_t keep = e->flags & static_cast<uint16_t>(~(MD_F_DISCARDED | MD_F_LOCKED | MD_F_INUSE));
        MdEntry made{};
        if (!_md_check_discard(&made, e->size, keep)) {
            _ZrDebugf("*_md_chunk_lock: Can't realloc %ld bytes MEM idx=%lx", static_cast<long>(e->size),
                      static_cast<unsigned long>(handle >> 16));
            return nullptr;
        }
        made.flags &= static_cast<uint16_t>(~(MD_F_DISCARDED | MD_F_DISCARDABLE));
        made.flags |= keep & MD_F_DISCARDABLE;
        made.refcount = 0;
        // The new descriptor replaces the whole entry, so spare has to be carried over.
        made.spare = e->spare;
        *e = made;
        fresh = true;
    } else if (!e->address) {
        // Reached only when the address was given up; further locks reuse the stored address and
        // just raise refcount, without another GlobalLock.
        e->address = GlobalLock(e->global);
        if (!e->address) {
            HGLOBAL h = GlobalReAlloc(e->global, static_cast<SIZE_T>(e->size), GMEM_MOVEABLE);
            if (!h) {
                ZrDebug("*_md_chunk_lock: GlobalReAlloc failed!");
                _ZrDebugf("*_md_chunk_lock: failed indx=%lx, flags=%4x", static_cast<unsigned long>(handle >> 16),
                          e->flags);
                return nullptr;
            }
            e->global = h;
            e->address = GlobalLock(h);
            if (!e->address) {
                ZrDebug("*_md_chunk_lock: ReAllocated lock failed!");
                return nullptr;
            }
            fresh = true;
        }
    }
    if (survived) *survived = fresh ? 0 : 1;
    ++e->refcount;
    e->flags |= MD_F_LOCKED;
    return static_cast<uint8_t *>(e->address) + (handle & 0xFFFFu);
}

void _md_chunk_free(uint32_t handle) {
    MdEntry *e = EntryOf(handle);
    if (!e) {
        _ZrDebugf("*_md_chunk_free: bad idx=%lx one=%ld", static_cast<unsigned long>(handle >> 16), 0L);
        return;
    }
    if (e->refcount != 0) {
        _ZrDebugf("*_md_chunk_free: refcnt non-zero: idx=%lx refcnt=%x", static_cast<unsigned long>(handle >> 16),
                  static_cast<unsigned>(static_cast<uint16_t>(e->refcount)));
        // Fixed blocks are left for _md_free; a positive count is reported, but the block is freed
        // anyway.
        if (e->refcount == -1) return;
    }
    if (!(e->flags & MD_F_DISCARDED)) {
        if ((e->flags & MD_F_DISCARDABLE) && e->size == MD_RESERVE_SIZE && !g_reserve.address && e->global) {
            // An unlocked block has no address, and the reserve needs one, both to count as held
            // and to be handed out at once.
            if (!e->address) e->address = GlobalLock(e->global);
            if (e->address) {
                g_reserve = *e;
                // Set so that _md_free_phys unlocks the block when _md_cleanup finally frees it.
                g_reserve.flags |= MD_F_LOCKED;
            } else {
                _md_free_phys(e);
            }
        } else if (e->address || e->global) {
            _md_free_phys(e);
        }
    }
    ReleaseEntry(e);
}

void _md_free(void *address) {
    if (!address || !g_table) {
        _ZrDebugf("*_md_free: Unknown memory: addr=%lx ", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address)));
        return;
    }
    for (int32_t c = 0; c < g_table->chunksInUse; ++c) {
        for (int32_t i = 0; i < CHUNK_ENTRIES; ++i) {
            MdEntry *e = &g_table->chunks[c][i];
            // The match is on the exact start address; a pointer into the middle of a block is
            // reported as unknown.
            if (!(e->flags & MD_F_INUSE) || e->address != address) continue;
            if (e->refcount != -1)
                _ZrDebugf("*_md_free: addr=%lx idx=%lx size=%ld refcnt=%x, not -1!",
                          static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address)),
                          static_cast<unsigned long>((c << CHUNK_SHIFT) + i), static_cast<long>(e->size),
                          static_cast<unsigned>(static_cast<uint16_t>(e->refcount)));
            if (e->flags & MD_F_DISCARDED) ZrDebug("*_md_free: Why free from BS or GONE???");
            else _md_free_phys(e);
            ReleaseEntry(e);
            return;
        }
    }
    _ZrDebugf("*_md_free: Unknown memory: addr=%lx ", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address)));
}

void *_md_alloc(int32_t size, uint16_t flags) {
    uint32_t index = 0;
    MdEntry *e = NewEntry(&index);
    if (!e) return nullptr;
    // Filled apart from the table entry, so a failed request leaves that entry unmarked and the
    // discard walk passes over it.
    MdEntry made{};
    if (!_md_check_discard(&made, size, flags)) return nullptr;
    *e = made;
    ++g_table->inUse;
    return e->address;
}

uint32_t _md_chunk_alloc(int32_t size, uint16_t flags) {
    uint32_t index = 0;
    MdEntry *e = NewEntry(&index);
    if (!e) return 0;
    MdEntry made{};
    if (!_md_check_discard(&made, size, flags)) return 0;
    /* Unlocked until the first lock: a global block gives its address up. */
    if (made.global) {
        GlobalUnlock(made.global);
        made.address = nullptr;
    }
    // From here on _md_check_discard may take the memory, if the flags make it discardable or
    // freeable.
    made.flags &= static_cast<uint16_t>(~MD_F_LOCKED);
    made.refcount = 0;
    *e = made;
    ++g_table->inUse;
    // Index 1 becomes handle 0x00010000; the low half is zero, so it refers to the start of the
    // block.
    return index << 16;
}

MdTotals _md_totals(void) {
    MdTotals t{};
    // Covers whole slot blocks and the parked reserve, not the small requests served from the
    // slots.
    t.globalBytes = g_globalBytes;
    t.globalBlocks = g_globalBlocks;
    t.slotBlocks = g_slotBlocks;
    t.entriesInUse = g_table ? g_table->inUse : 0;
    t.brake = g_brake;
    t.reserveHeld = g_reserve.address ? 1 : 0;
    return t;
}

uint32_t _md_slot_mask(int32_t position) {
    SlotBlock *b = g_slotHead;
    for (; b && position > 0; --position) b = b->next;
    // 0 is returned both for a block with no free slot and for a position past the end of the
    // list.
    return b ? b->freeMask : 0;
}

void _md_cleanup(void) {
    ZrDebug("_md_cleanup: Checking for missing free's.");
    bool missing = false;
    while (g_table && g_table->chunksInUse > 0) {
        // Chunks go from the last to the first, so chunksInUse still covers every remaining chunk
        // and EntryOf keeps resolving handles during the walk.
        int32_t c = g_table->chunksInUse - 1;
        MdEntry *chunk = g_table->chunks[c];
        for (int32_t i = 0; i < CHUNK_ENTRIES; ++i) {
            if ((c == 0 && i == 0) || i == CHUNK_ENTRIES - 1) continue;
            MdEntry *e = &chunk[i];
            if (!(e->flags & MD_F_INUSE)) continue;
            missing = true;
            _ZrDebugf("*_md_cleanup_memory:siz=%ld i=%lx adr=%lx refc=%hx flg=%hx", static_cast<long>(e->size),
                      static_cast<unsigned long>((c << CHUNK_SHIFT) + i),
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(e->address)),
                      static_cast<unsigned short>(e->refcount), static_cast<unsigned short>(e->flags));
            // Fixed blocks are freed by address, the others by a handle rebuilt from their
            // position: chunk 1, entry 3 gives 0x01030000.
            if (e->refcount == -1) {
                _md_free(e->address);
            } else {
                _md_chunk_free(static_cast<uint32_t>((c << CHUNK_SHIFT) + i) << 16);
            }
        }
        _ZrDebugf("_md_cleanup_memory: Freeing chunk = %x", static_cast<unsigned>(c));
        _ZrFree(chunk);
        g_table->chunks[c] = nullptr;
        --g_table->chunksInUse;
        g_table->totalEntries -= CHUNK_ENTRIES;
    }
    if (g_slotHead)
        _ZrDebugf("*_md_cleanup_memory: b1k_head = %lx, b1k_allocated = %d",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(g_slotHead)), g_slotBlocks);
    // Has to follow the walk over the chunks, because _md_chunk_free may park a block there.
    if (g_reserve.address) {
        ZrDebug("_md_cleanup: Freeing 42K");
        _md_free_phys(&g_reserve);
        std::memset(&g_reserve, 0, sizeof g_reserve);
    }
    if (missing) ZrDebug("*_md_cleanup: Missing memory de-allocations!!");
    if (g_table) {
        ZrDebug("_md_cleanup_memory: Freeing Chunk Table");
        _ZrFree(g_table);
        g_table = nullptr;
    }
    // Checked last, when the entries and the reserve have been subtracted; slot blocks still in
    // the list keep the total above zero.
    if (g_globalBytes != 0) _ZrDebugf("*_md_cleanup_memory: Memory leak (%ld)?", static_cast<long>(g_globalBytes));
}
