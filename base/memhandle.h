/* Memory handles: variable-sized, zero-filled blocks named by a 32-bit handle.
 *
 * A handle is page << 16 | slot, pages and slots counted from 3, so the first
 * handle of a process is 0x00030003 and 0 never names a block. Blocks do not move
 * while held: the address MemLock returns stays valid until the block is resized
 * or freed. No lock count is kept; callers still pair MemLock with MemUnlock.
 * Allocation flags (1, 0) and lock flags (2 or 0) are accepted and ignored.
 * Not thread-safe: one thread at a time. */
#ifndef NORVA_MEMHANDLE_H
#define NORVA_MEMHANDLE_H

#include <cstdint>

typedef uint32_t MemHandle;

/* Counts a user; returns 1. */
int MemInit(void);
/* Counts a user less; the last one frees every block still held. Returns 1. */
int MemTerm(void);

/* A zero-filled block of `size` bytes, or 0 when memory or handles run out. */
MemHandle MemAlloc(uint32_t flags, uint32_t flags2, uint32_t size);
/* Resizes keeping the handle; 0 for a bad handle or no memory, the block then
 * unchanged. Bytes added at the end read as zero. */
MemHandle MemReAlloc(MemHandle handle, uint32_t size, uint32_t flags);
/* A new block with the same size and bytes, or 0. */
MemHandle MemDuplicate(uint32_t flags, MemHandle handle);
/* The block's address, or null for 0, a freed handle or one never given out. */
void *MemLock(MemHandle handle, uint32_t flags);
int MemUnlock(MemHandle handle);
/* 1, or 0 when MemLock would give null (so a second free is refused). */
int MemFree(MemHandle handle);
int MemGetLockCount(MemHandle handle);
/* Size in bytes, 0 for a bad handle. */
uint32_t MemGetSize(MemHandle handle);

/* Allocate and lock. On failure the handle variable is 0; the address variable is
 * left alone when the allocation failed and cleared when the lock failed. */
int MemAllocLock(MemHandle *handle, void **address, uint32_t size);
/* Resize the block held in *handle and store its new address. On failure the
 * address is left alone when the resize failed and cleared when the lock failed. */
int MemReAllocLock(MemHandle *handle, void **address, uint32_t size);
/* As above; a failure is shown with ErrorBox (1000, 1002) naming the caller's
 * source file (with extension) and line. */
int MemAllocLockChecked(MemHandle *handle, void **address, uint32_t size, const char *file, int line);
int MemReAllocLockChecked(MemHandle *handle, void **address, uint32_t size, const char *file, int line);
/* Frees the block held in *handle and clears the variable; MemFree's result. */
int MemUnlockFree(MemHandle *handle);
/* memmove; returns 1. */
int _MemCopy(void *destination, const void *source, uint32_t count);

/* Number of blocks held now; leak checks in tests and the shut-down report. */
uint32_t MemGetHandleCount(void);

/* Typed forms of the lock helpers, so callers need no casts. The variable is
 * written exactly when the untyped form writes it. */
template <class T>
inline int MemAllocLock(MemHandle *handle, T **address, uint32_t size) {
    void *p = &p;  // still &p afterwards: not written
    int ok = MemAllocLock(handle, &p, size);
    if (p != static_cast<void *>(&p)) *address = static_cast<T *>(p);
    return ok;
}
template <class T>
inline int MemReAllocLock(MemHandle *handle, T **address, uint32_t size) {
    void *p = &p;
    int ok = MemReAllocLock(handle, &p, size);
    if (p != static_cast<void *>(&p)) *address = static_cast<T *>(p);
    return ok;
}
template <class T>
inline int MemAllocLockChecked(MemHandle *handle, T **address, uint32_t size, const char *file, int line) {
    void *p = &p;
    int ok = MemAllocLockChecked(handle, &p, size, file, line);
    if (p != static_cast<void *>(&p)) *address = static_cast<T *>(p);
    return ok;
}
template <class T>
inline int MemReAllocLockChecked(MemHandle *handle, T **address, uint32_t size, const char *file, int line) {
    void *p = &p;
    int ok = MemReAllocLockChecked(handle, &p, size, file, line);
    if (p != static_cast<void *>(&p)) *address = static_cast<T *>(p);
    return ok;
}

#endif
