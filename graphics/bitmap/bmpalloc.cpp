/*
 * Hands out global memory by its locked address and finds the handle again with GlobalHandle
 * whenever a block is resized, freed or measured. Blocks stay locked while callers hold them, so a
 * plain pointer is enough.
 */
#include "graphics/bitmap/bmpalloc.h"

#include <windows.h>

void *BmpAlloc(uint32_t bytes)
{
    // A moveable request for zero bytes would give a discarded object with no address, so one byte
    // is the minimum.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes ? bytes : 1);
    if (!block)
        return nullptr;
    void *address = GlobalLock(block);
    if (!address)
        GlobalFree(block);
    return address;
}

void *BmpReAlloc(void *block, uint32_t bytes)
{
    if (!block)
        return BmpAlloc(bytes);
    HGLOBAL handle = GlobalHandle(block);
    if (!handle)
        return nullptr;
    GlobalUnlock(handle);
    HGLOBAL resized = GlobalReAlloc(handle, bytes ? bytes : 1, GMEM_MOVEABLE);
    if (!resized) {
        // The old block stays the caller's, locked as before.
        GlobalLock(handle);
        return nullptr;
    }
    return GlobalLock(resized);
}

int BmpFree(void *block)
{
    if (!block)
        return 1;
    HGLOBAL handle = GlobalHandle(block);
    if (handle) {
        GlobalUnlock(handle);
        GlobalFree(handle);
    }
    return 1;
}

uint32_t BmpBlockSize(const void *block)
{
    if (!block)
        return 0;
    HGLOBAL handle = GlobalHandle(block);
    // Locking again yields the start address, which exposes pointers into the middle.
    if (!handle || GlobalLock(handle) != block) {
        if (handle)
            GlobalUnlock(handle);
        return 0;
    }
    GlobalUnlock(handle);
    return static_cast<uint32_t>(GlobalSize(handle));
}
