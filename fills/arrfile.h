/* The arrowhead library: the arrowhead records of one file of the custom directory, read
 * into a use-counted table of record blocks and written back whole after every change.
 *
 * Record (the same bytes in the file and in memory, n points, 9n + 11 bytes):
 *   0  int32   line-end inset (the stem stops at x = -inset)
 *   4  uint16  point count n, at least 1
 *   6  uint16  offset of the points counted from byte 4 (n + 6 or n + 7)
 *   8  uint16  reserved, kept as read
 *   10 n node bytes, then the points (int32 x, y), then one spare byte
 * File: int16 count (at most 200), count int32 absolute record offsets, the records. */
#ifndef NORVA_FILLS_ARRFILE_H
#define NORVA_FILLS_ARRFILE_H

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/base.h"
#include "graphics/records/records.h"

constexpr int ARROWHEAD_MAX = 200;
constexpr int32_t ARROWHEAD_STEM_HALF = 63500;

/* Use-counted: the first call reads the file (1 when every record was read), later ones
 * answer 1. A missing file gives an empty table and 0. */
int LoadArrowheadLibrary();
/* The last release frees the table. Returns 1. */
int ReleaseArrowheadLibrary();
int GetArrowheadCount();
/* The record handle of entry index, 0 outside 0 .. count - 1. */
MemHandle GetArrowheadHandle(int index);
/* Index of the entry holding that handle, -1 when none. */
int FindArrowhead(MemHandle handle);
/* Addresses of the point array and of the node bytes; 0 for a null record. */
int GetArrowheadPath(const void *record, POINT **points, uint8_t **nodes);
/* Changes are written to the file first; the table changes only when the file was
 * written and put in place. 1 done, 0 failed (table and file unchanged). */
int ReplaceArrowhead(int index, MemHandle record);
int DeleteArrowhead(int index);
/* Refused (0) when the library already holds ARROWHEAD_MAX records. */
int AddArrowhead(MemHandle record);

/* Number of points of a record of size bytes when it is whole and its arrays lie where
 * the layout puts them, else 0. */
int ArrowheadCheckRecord(const void *record, uint32_t size);

/* The header and path arrays of a record. The points lie at n + 6 or n + 7 bytes past
 * byte 4, mostly off a 4-byte boundary, so the view reads them into a copy of its own;
 * Store writes changes to the copy back into the record. */
struct ArrowheadPathView {
    ArrowheadHeader head;
    std::vector<POINT> copy;
    POINT *points = nullptr;
    uint8_t *nodes = nullptr;
    int n = 0;
    explicit ArrowheadPathView(const void *record) {
        std::memcpy(&head, record, sizeof head);
        POINT *inRecord = nullptr;
        GetArrowheadPath(record, &inRecord, &nodes);
        n = head.count;
        copy.resize(static_cast<size_t>(n));
        if (n > 0) std::memcpy(copy.data(), inRecord, sizeof(POINT) * n);
        points = copy.data();
        at_ = inRecord;
    }
    void Store() const {
        if (n > 0) std::memcpy(at_, copy.data(), sizeof(POINT) * n);
    }

  private:
    void *at_ = nullptr;
};

/* Full paths of the library and of the temporary file of its rewrite. */
void ArrowheadLibraryPath(char *buffer, int size);
void ArrowheadTempPath(char *buffer, int size);

#endif
