/* The bitmap engine's memory: locked blocks of moveable global memory, not cleared.
 * The filter host hands image blocks across with the same allocator. */
#ifndef NORVA_BITMAP_BMPALLOC_H
#define NORVA_BITMAP_BMPALLOC_H

#include <cstdint>

/* A locked block of the given size, or null. */
void *BmpAlloc(uint32_t bytes);
/* Resizes a block; it may move. Null when it cannot be resized (the old block stays). */
void *BmpReAlloc(void *block, uint32_t bytes);
/* Unlocks and frees a block; null accepted. Returns 1. */
int BmpFree(void *block);
/* Bytes the block can hold; 0 when the address is not the start of one of these blocks. */
uint32_t BmpBlockSize(const void *block);

#endif
