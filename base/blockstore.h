/* The temporary block store: bulky data kept out of memory and handed between
 * libraries by a small number, the BlockId (1 to 65534; 0 names nothing).
 *
 * An entry names a temporary file the store creates and owns, a named file, an
 * already open multimedia file, or a memory block; a view is a window (offset and
 * length) into another entry's data. File entries are opened as buffered multimedia
 * files through the store's own I/O procedure 'CTMP'; positions and sizes of a view
 * are relative to the view's start.
 *
 * Temporary files ("~VK6xxxx.TMP") are spread over the temporary directories: the
 * system's temporary path, the [TempPaths] entries and the Windows directory. Each
 * is held open by the store while its entry lives, and a name already present on
 * disk is never reused, so no instance ever replaces or deletes another's live
 * file. When a disk fills up during a write the file moves to another directory.
 *
 * Every operation runs under one critical section, so the store may be used from
 * several threads. Failures are reported by the results only. */
#ifndef NORVA_BLOCKSTORE_H
#define NORVA_BLOCKSTORE_H

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>

typedef uint32_t BlockId;

enum {
    BLK_MAX_ENTRIES = 0xFFFE,
    BLK_MAX_USES = 0xFFFE,
};

/* Kinds of entry. */
enum { BLK_KIND_TEMP_FILE = 1, BLK_KIND_NAMED_FILE = 2, BLK_KIND_OPEN_FILE = 3, BLK_KIND_MEMORY = 4 };

/* Counts one more user; nonzero when the store is running. The first user starts
 * it: I/O procedure, instance number, directories (tested, the unusable dropped),
 * and the clean-up of files left by an earlier run. */
int BlkStoreInit(void);
/* Counts one user less; the last one stops the store, deleting the temporary files
 * of entries still alive. */
void BlkStoreTerm(void);

/* A new temporary file, open for reading and writing, in the first directory with
 * at least size bytes free; *id receives its entry. Null (and *id 0) when no
 * directory can take it. */
HMMIO BlkCreateTempFile(BlockId *id, DWORD size);
/* An entry for a named file (the name is copied); 0 on failure. */
BlockId BlkAddFileName(const char *fileName);
/* An entry for caller's memory: address (not null) and the data's offset and
 * length in it; 0 on failure. */
BlockId BlkAddMemory(DWORD offset, void *address, DWORD length);
/* An entry for an open multimedia file; the caller keeps and closes it. */
BlockId BlkAddMmio(HMMIO file);
/* A view of length bytes from offset into the source's data; 0 for a memory entry
 * or on failure. The source's use count is not changed. */
BlockId BlkCreateView(BlockId source, DWORD offset, DWORD length);

/* The id after counting one more use; 0 when the count is 0 or would pass 65534. */
BlockId BlkAddRef(BlockId id);
/* Drops one use; the last one removes the entry, deleting an owned temporary file.
 * 1 when the entry was found, else 0. */
int BlkRelease(BlockId id);

/* The entry's data as a buffered multimedia file positioned at the data's start.
 * write asks for writing when either of its two low bits is set (1, MMIO_WRITE,
 * MMIO_READWRITE); other bits are ignored. Only temporary files open for writing;
 * memory entries do not open. Null on failure. */
HMMIO BlkOpen(BlockId id, int write);
/* For a memory entry its address (offset receives the data's offset, isFile 0);
 * otherwise BlkOpen (isFile 1). Either out pointer may be null. */
void *BlkOpenOrGetMemory(BlockId id, int write, DWORD *offset, int *isFile);
/* 1 with the temporary file's full path or the stored name (at most size - 1
 * characters); 0 for other kinds. */
int BlkGetFileName(BlockId id, char *buffer, int size);
/* Size of the data: the file's size, a view's length or a memory block's length;
 * -1 when a named file cannot be opened, 0 for no entry. */
LONG BlkGetSize(BlockId id);

/* Multimedia-file wrappers under the store's lock. BlkSeek flushes first; -1 on
 * failure (also when the flush lost data). BlkWrite returns -1 when data could not
 * be written (a full disk with nowhere to move to). BlkClose returns 1 when the file
 * closed cleanly and nothing written was lost. */
LONG BlkSeek(HMMIO file, LONG offset, int origin);
int BlkClose(HMMIO file);
LONG BlkWrite(HMMIO file, const void *buffer, LONG count);
LONG BlkRead(HMMIO file, void *buffer, LONG count);

int BlkSetUserValue(BlockId id, DWORD value);
int BlkGetUserValue(BlockId id, DWORD *value);

/* ---- Diagnostics ---- */

/* This process's instance number, or -1 when the store is not running. */
int BlkGetInstance(void);
/* Number of usable temporary directories, and the path of one (with its trailing
 * backslash; the length, 0 when out of range). */
int BlkGetDirectoryCount(void);
int BlkGetDirectory(int index, char *buffer, int size);
/* The four name digits of an entry: the first four characters of the lower-case
 * hexadecimal form (at least four digits) of instance x 4096 + id. */
void BlkFormatNameDigits(uint32_t instance, uint32_t id, char digits[5]);

/* ---- Test only ---- */

/* The instance semaphore's name for the following starts (null: the real one). */
void BlkSetSemaphoreNameForTest(const char *name);
/* Files in directory `index` cannot grow past limit bytes, as on a full disk
 * (limit < 0 lifts it; index < 0 lifts every limit). */
void BlkSetWriteLimitForTest(int index, LONG limit);

#endif
