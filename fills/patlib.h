/* The two-colour pattern library "TESSIVAN.BPT" of the custom directory and the pattern
 * cache that makes equal pattern blocks of fills share one handle.
 *
 * File (little-endian):
 *   0    uint16  pattern count n (200 and more read as 200)
 *   2    200 x uint32 entry offsets (0: no pattern; slots at and beyond n are 0)
 *   802  the entries
 * Entry and in-memory pattern block (one MemHandle of exactly 48 + b bytes):
 *   0    BITMAPINFOHEADER: 40, w <= 256, h <= 256, planes 1, 1 bit, compression 0,
 *        image size, two resolutions, colours used 0, important colours 0
 *   40   two RGBQUAD colours
 *   48   b = ((w + 15) / 16) * 2 * h bytes of rows, the top row first, each padded to
 *        16 bits (the rows of a monochrome CreateBitmap); a clear bit is black
 * An entry breaking a bracketed value is not read and not written. */
#ifndef NORVA_FILLS_PATLIB_H
#define NORVA_FILLS_PATLIB_H

#include <windows.h>

#include <cstdint>

#include "base/base.h"

constexpr int PATLIB_MAX_PATTERNS = 200;
constexpr int PATLIB_MAX_SIDE = 256;
constexpr uint32_t PATLIB_HEADER_BYTES = 48;       /* information header and two colours */
constexpr uint32_t PATLIB_OFFSETS_AT = 2;
constexpr uint32_t PATLIB_ENTRIES_AT = 802;

static_assert(sizeof(BITMAPINFOHEADER) == 40, "a pattern starts with a 40-byte header");
static_assert(sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD) == PATLIB_HEADER_BYTES, "header and colours");
static_assert(PATLIB_OFFSETS_AT + 4 * PATLIB_MAX_PATTERNS == PATLIB_ENTRIES_AT, "offset table ends at 802");

/* Bytes of one row (16-bit padding) and of all rows of a w by h pattern. */
inline uint32_t PatternRowBytes(uint32_t width) { return DibMonoRowBytes(static_cast<LONG>(width)); }
inline uint32_t PatternBitsBytes(uint32_t width, uint32_t height) { return PatternRowBytes(width) * height; }

/* 48 + b when the first `size` bytes hold a whole, valid pattern (header values as
 * above, sides 1 to 256), else 0. */
uint32_t PatternCheck(const void *block, uint32_t size);

/* Reads the count once per opening (a missing file is an empty library). 1 on success;
 * later calls answer 1 at once. */
int PatLibOpen();
int PatLibGetCount();
/* Frees every cached pattern and the cache; the next PatLibOpen reads again. */
void PatLibClose();
/* A new handle (the caller's) holding pattern `index`, or 0: index out of range, no
 * file, slot 0, or an entry that is damaged or does not lie inside the file. */
MemHandle PatLibLoad(int index);
/* A two-colour fill's defaults with pattern 0 of the library while it is open, else
 * none. */
void InitTwoColorPatternFill(struct TwoColorPatternFill *part);
/* The cached handle equal to `pattern` (which is then freed), else `pattern` itself,
 * now cached. The cache owns what it holds until PatLibClose. */
MemHandle PatLibIntern(MemHandle pattern);
/* 1 when both are valid patterns of the same size and equal in their 48 header bytes
 * and their pixel bytes; else 0. */
int PatLibEqual(MemHandle a, MemHandle b);
/* Appends the pattern (the caller keeps its handle): the library is written whole to
 * "TEMP.BPT", compacted, and replaces the library in one step. The new index, or -1
 * (full library, invalid pattern, a write or the replacement failed: library kept). */
int PatLibAdd(MemHandle pattern);
/* Removes pattern `index` in the same way. 1, or -1. */
int PatLibDelete(int index);

/* Full paths of the library and of its rewrite's temporary file. */
void PatLibPath(char *buffer, int size);
void PatLibTempPath(char *buffer, int size);
/* Number of patterns in the cache. */
int PatLibCacheCount();

#endif
