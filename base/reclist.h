/* Record lists and keyed lists: variable-length records kept whole in one memory
 * block, so that a list can be copied, saved or handed over as one piece. The block
 * layouts are stored formats (little-endian, offsets in bytes from the block start):
 *
 * Record list:  size, count N, index offset (12), then N + 1 index entries (entry i
 *               the offset of record i, entry N the end), 0 or 4 spare bytes, then
 *               the records packed in order. Empty: 16, 0, 12, 16.
 * Keyed list:   size, count N, index offset (16 + H), key-array offset (16 + H +
 *               4 (N + 1)), the caller's header area of H bytes, the index, the N
 *               keys (key of record i at key offset + 4 (N - 1 - i)), the records.
 *               Records run in descending key order; no key twice.
 *
 * Every operation locks the block, works on it and unlocks it; most resize it, so
 * addresses taken from a locked block hold only until the next change. Failures
 * show an error box (1000 allocation, 1001 lock, 1002 resize, 5002 position or
 * argument) and leave the list as it was. One thread at a time. */
#ifndef NORVA_RECLIST_H
#define NORVA_RECLIST_H

#include <cstddef>
#include <cstdint>

#include "base/memhandle.h"

struct RecListHeader {
    uint32_t size;
    uint32_t count;
    uint32_t indexOffset;
};
static_assert(sizeof(RecListHeader) == 12, "record-list header is three 32-bit fields");
static_assert(offsetof(RecListHeader, indexOffset) == 8, "record-list header layout");

struct KeyListHeader {
    uint32_t size;
    uint32_t count;
    uint32_t indexOffset;
    uint32_t keyOffset;
};
static_assert(sizeof(KeyListHeader) == 16, "keyed-list header is four 32-bit fields");
static_assert(offsetof(KeyListHeader, keyOffset) == 12, "keyed-list header layout");

/* The caller's header area of a keyed list starts this far into the locked block. */
constexpr uint32_t KEYLIST_HEADER_AREA = 16;

/* ---- Record lists (a result of -1 means failure) ---- */

typedef int (*RecListEnumProc)(void *record, uint32_t size, int32_t position, void *user);

MemHandle RecListCreate(void);
/* A handle of 0 is ignored. */
void RecListDestroy(MemHandle list);
/* The new count. A record of size 0 cannot be stored (-1). */
int32_t RecListAppend(MemHandle list, const void *data, uint32_t size);
/* Inserts before the position; a position not below the count, or negative,
 * appends. */
int32_t RecListInsert(MemHandle list, int32_t position, const void *data, uint32_t size);
/* Copies up to bufferSize bytes of the record out (when a buffer is given) and
 * removes it; the new count. */
int32_t RecListRemove(MemHandle list, int32_t position, void *buffer, uint32_t bufferSize);
/* The last record; -1 without a box when the list is empty. */
int32_t RecListPop(MemHandle list, void *buffer, uint32_t bufferSize);
/* The first record; the remaining count, -1 when empty. */
int32_t RecListPopFirst(MemHandle list, void *buffer, uint32_t bufferSize);
/* The count for a record of the same size (overwritten in place); otherwise the new
 * record takes the old one's position and the result is RecListInsert's, so a size
 * of 0 removes the record and gives -1. */
int32_t RecListReplace(MemHandle list, int32_t position, const void *data, uint32_t size);
/* Copies min(record size, bufferSize) bytes and returns that number; 0 for a buffer
 * size of 0; -1 with a box without list or buffer, -1 without a box for a position
 * out of range or an empty record. */
int32_t RecListGetCopy(MemHandle list, int32_t position, void *buffer, uint32_t bufferSize);
int32_t RecListGetCount(MemHandle list);
/* Calls proc for each record of non-zero size in order until it returns 0; the
 * position where it stopped, or the count. */
int32_t RecListEnum(MemHandle list, RecListEnumProc proc, void *user);

/* On a locked block. */
void *RecListGetAt(void *block, int32_t position, uint32_t *size);
int32_t RecListCountLocked(const void *block);
uint32_t RecListBlockSize(const void *block);

/* 1 when `size` bytes hold a consistent record-list block of exactly that size: the
 * header, an index inside the block and records that lie in order between the index
 * and the end. Every operation above is safe on such a block. */
int RecListCheckBlock(const void *block, uint32_t size);

/* ---- Keyed lists ---- */

typedef int (*KeyListEnumProc)(void *record, uint32_t key, uint32_t size, void *user);

MemHandle KeyListCreate(int32_t headerSize);
void KeyListDestroy(MemHandle list);
/* Size 0 removes the key if present. 0 on success, -1 on failure. */
int32_t KeyListSet(MemHandle list, uint32_t key, const void *data, uint32_t size);
/* Copies min(record size, bufferSize) bytes (none without a buffer) and returns that
 * number; 0 for a key that is absent; -1 when the list cannot be locked. */
int32_t KeyListGet(MemHandle list, uint32_t key, void *buffer, uint32_t bufferSize);
uint32_t KeyListGetSize(MemHandle list, uint32_t key);
int KeyListHasKey(MemHandle list, uint32_t key);
/* Calls proc for each record in descending key order until it returns 0; returns the
 * count, or -1 when the list cannot be locked. */
int32_t KeyListEnum(MemHandle list, KeyListEnumProc proc, void *user);

/* On a locked block: the key's record and its size, or null and 0. */
void *_KeyListFind(void *block, uint32_t key, uint32_t *size);
uint32_t KeyListBlockSize(const void *block);

/* 1 when `size` bytes hold a consistent keyed-list block of exactly that size with a
 * header area of `headerSize` bytes: index and keys where the header says, records
 * of non-zero size in order up to the end, keys strictly descending. */
int KeyListCheckBlock(const void *block, uint32_t size, uint32_t headerSize);

#endif
