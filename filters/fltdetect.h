/* File-type detection: the fixed table of format detectors the filter manager scans to
 * name a file's format from its bytes, and the calls that run it. Every detector reads
 * only inside the bytes it is given: the data comes from files nobody vouches for. */
#ifndef NORVA_FILTERS_FLTDETECT_H
#define NORVA_FILTERS_FLTDETECT_H

#include <windows.h>

#include <cstdint>

/* Nonzero when the bytes are of the detector's format (the marker detector answers a
 * small version number). */
typedef uint32_t (*FilterDetector)(const uint8_t *data, uint32_t size);

struct FilterSniffSlot {
    uint32_t formatId;
    FilterDetector detect;
};

constexpr int FILTER_SNIFF_ROOM = 95;   /* slots the table has room for */
constexpr int FILTER_SNIFF_FILLED = 94; /* slots filled; the last one stays empty */
constexpr uint32_t FILTER_FORMAT_ANY_DRAWING = 0x50C; /* passes without a detector */
constexpr UINT IDS_FLT_DETECT_SENTINEL = 24975;       /* the binary drawing sentinel text */

/* The manager's detection table: the slots in scan order and the global copy of each
 * slot that detection runs over. */
struct FilterSniffTable {
    uint32_t count;                              /* filled slots */
    FilterSniffSlot slots[FILTER_SNIFF_ROOM];
    FilterSniffSlot *copies[FILTER_SNIFF_ROOM];  /* fixed global blocks, null when not made */
};

/* The 94 slots in their fixed order (static, always available). */
const FilterSniffSlot *FilterSniffSlots();

/* Fills the table and makes the global copies; 0 when memory runs out (the table is
 * then left empty). */
int FilterBuildSniffTable(FilterSniffTable *table);
/* Frees the global copies and empties the table. */
void FilterFreeSniffTable(FilterSniffTable *table);

/* With *formatId 0x50C: 1 at once. With another nonzero id: 1 when the first slot
 * carrying it accepts the data. Otherwise (or for id 0) the slots are scanned in order
 * and the first accepting slot's id stored; 0 when none accepts (*formatId untouched). */
int FilterDetectFormat(const FilterSniffTable *table, uint32_t *formatId, const void *data, uint32_t size);
/* Whether any slot of the table carries the id. */
int FilterHasDetector(const FilterSniffTable *table, uint32_t formatId);

/* The detector of the first of the fixed slots carrying the id, or null. */
FilterDetector FilterDetectorFor(uint32_t formatId);

/* The module the sentinel text is read from (null: the shared services' resource
 * module). The text is read once, on first need. */
void FilterSetDetectModule(HINSTANCE module);

#endif
