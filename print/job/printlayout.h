/* Page layout and imposition: the pages of a job placed on sheets. A build turns the job's
 * layout kind, rows, columns, gaps, margins, copies and duplex capability into a number of
 * sheets, each a fixed list of positions: the page cells (a page index and a rotation), one
 * page-marks position per signature and one sheet-marks position last. The job driver and
 * the preview walk sheets and positions. Coordinates are sheet coordinates in internal
 * units: origin at the paper's centre, y up. Functions answer 1 for success, 0 otherwise. */
#ifndef NORVA_PRINT_JOB_PRINTLAYOUT_H
#define NORVA_PRINT_JOB_PRINTLAYOUT_H

#include <cstdint>

#include "base/base.h"
#include "print/job/printjob.h"
#include "print/job/printposition.h"

/* One cell of a table: a page index (or a position code) and a rotation in degrees. */
struct PrintLayoutEntry {
    int32_t index;
    int32_t rotation;
};

/* Impositions: how the cells of one signature take pages. */
enum : int32_t {
    PRINT_IMPOSE_PLAIN = 1,     /* one page per signature */
    PRINT_IMPOSE_PAIR = 2,      /* two side by side; the booklet when two-sided */
    PRINT_IMPOSE_TUMBLE = 3,    /* two one above the other, the upper turned */
    PRINT_IMPOSE_FOUR_ROW = 4,  /* four, the upper row turned */
    PRINT_IMPOSE_FOUR_COL = 5,  /* four, the left column turned */
    PRINT_IMPOSE_THREE = 6,     /* three side by side */
    PRINT_IMPOSE_NONE = 8,      /* no positions (preview only) */
    PRINT_IMPOSE_CUSTOM = 9,    /* per-cell tables */
};

struct PrintLayoutParams {
    WorldRect margins;      /* left, top, right, bottom margins */
    WorldRect sheetRect;    /* the paper, centred on the origin */
    int32_t gapX, gapY;     /* between signatures */
    int32_t columns, rows;  /* signatures across and down */
    int32_t copies;         /* copies the layout makes */
    int32_t repeatPage;
    int32_t duplexPrinter;
    int32_t collate;
    int32_t imposition;
    int32_t cellsAcross, cellsDown;
    int32_t oneSided;       /* 1: front sides only */
    int32_t tiling;
    int32_t layoutParam;    /* imposition 2: 0 leaves the first cell empty */
    int32_t innerGapX, innerGapY;
    WorldRect pageRect;     /* one cell */
    int32_t pageCount;      /* pages, or tiles when tiling */
    int32_t autoMargins;
    const int32_t *frontTable, *backTable;  /* custom: (1-based page offset, rotation) per cell */
    int32_t exactLayout;
};

enum : uint32_t {
    PRINT_LAYOUT_REPEAT_PAGE = 1u << 0,
    PRINT_LAYOUT_DUPLEX_PRINTER = 1u << 1,
    PRINT_LAYOUT_COLLATE = 1u << 2,
};

struct PrintLayout {
    int32_t copies;
    uint32_t options;           /* PRINT_LAYOUT_* */
    int32_t twoSided;
    WorldRect sheetRect;
    int32_t positionCounter;    /* next position of the current sheet */
    int32_t sheetIndex;         /* current sheet, -1 before the first */
    int32_t copyIndex;
    int32_t side;               /* 0 front, 1 back */
    int32_t sheetCount;
    int32_t positionsPerSheet;  /* rows x columns x (cells + 1) + 1 */
    int32_t cellStepX, cellStepY;
    int32_t totalPositions;     /* positionsPerSheet x sheetCount */
    WorldRect *frontRects, *backRects;          /* one per position of a sheet */
    PrintLayoutEntry *frontTable, *backTable;   /* one per position of every sheet */
    WorldRect usedRect;
    int32_t pageCount;
    int32_t cellsPerSheet;      /* page cells of one sheet */
};

/* Made during a build: the cells of one signature and the page tables of all of them. */
struct PrintImposition {
    int32_t signatures;         /* groups of cells the pages fill */
    int32_t twoSided;
    int32_t cellsPerSignature;
    int32_t cellWidth, cellHeight;
    int32_t totalCells;         /* entries of each page table */
    WorldRect *frontRects, *backRects;         /* per cell, relative to the signature's top left */
    PrintLayoutEntry *frontTable, *backTable;  /* per cell of every signature */
};

/* The page table's entry (one per entry of pageList), as far as the layout reads it. */
struct PrintPageEntry {
    uint32_t placementFlags;    /* bit 0 centre, bit 1 fit, bit 2 keep proportions */
    int32_t pageNumber;
    int32_t objectCount;
    WorldRect pageExtent;       /* y up */
    WorldRect cellRect;         /* page coordinates: origin top left, y down; empty = compute */
    MemHandle colourList;
};

enum : uint32_t {
    PRINT_PLACE_CENTRE = 1u << 0,
    PRINT_PLACE_FIT = 1u << 1,
    PRINT_PLACE_KEEP_PROPORTIONS = 1u << 2,
};

/* A zeroed layout; null without memory. */
PrintLayout *PrintLayoutNew(void);
/* Frees a layout and its four arrays; null accepted. */
void PrintLayoutFree(void *layout);
/* Copies source into target with arrays of its own (target's are freed first); 0 without
   memory, target then empty. */
int PrintLayoutCopy(PrintLayout *target, const PrintLayout *source);

/* The job record's layout iterator, position, sheet and page table (pageCount entries).
   Each clone: 1 with *copy set (null for a null source), 0 when it could not be copied. */
int PrintLayoutClone(const void *layout, void **copy);
void PrintPositionFree(void *position);
int PrintPositionClone(const void *position, void **copy);
void PrintSheetFree(void *sheet);
int PrintSheetClone(const void *sheet, void **copy);
void PrintPageTableFree(void *table, int32_t count);
int PrintPageTableClone(const void *table, int32_t count, void **copy);

void PrintLayoutParamsFromJob(PrintLayoutParams *params, PrintJobRecord *record);
/* Layout kind 4096: the cell grid, inner gaps, tables and two-sidedness of customLayout. */
void PrintLayoutParamsFromCustom(PrintLayoutParams *params, const PrintJobRecord *record);
/* 1 for kinds 1-7, 9 and 4096; 0 for any other. */
int PrintLayoutSetKind(PrintLayoutParams *params, int32_t kind, int32_t rows, int32_t columns);
/* Width and height of one signature before shrinking (never negative). */
void PrintSignatureSize(const PrintLayoutParams *params, int32_t *width, int32_t *height);
/* The same rule on the record's layout kind. */
void PrintKindSignatureSize(const PrintJobRecord *record, int32_t *width, int32_t *height);
/* 1 when built; 0 when memory fails or the tables would be too large (layout then empty).
   The layout comes from PrintLayoutNew (or was built before): its old arrays are freed. */
int PrintLayoutBuild(PrintLayout *layout, const PrintLayoutParams *params);
/* PrintLayoutBuild with the parameters of the record: its kind, grid and custom cells. */
int PrintLayoutBuildFromJob(PrintLayout *layout, PrintJobRecord *record);

/* 1 while a sheet is left; fills *sheet and restarts the position counter. */
int PrintLayoutNextSheet(PrintLayout *layout, PrintSheetInfo *sheet);
/* 1 while a position of the current sheet is left; past the last one the counter restarts. */
int PrintLayoutNextPosition(PrintLayout *layout, PrintPosition *position);
/* The manual-duplex walk with the printer profile's seven digits. */
int PrintLayoutNextSheetDuplex(PrintLayout *layout, PrintSheetInfo *sheet, const int32_t *profile);

void PrintAutoMargins(PrintJobRecord *record);
/* Layout kind 1 with one row and one column. */
int PrintIsSimpleLayout(const PrintJobRecord *record);
/* Replaces the record's layout by one built from it and takes its first sheet. */
void PrintRebuildLayout(PrintJobRecord *record);
/* The page entry whose page number is page; the first entry when none has it; null
   without a page table. */
PrintPageEntry *PrintFindPageEntry(PrintJobRecord *record, int32_t page);
/* The preview's page: the current sheet's page for the simple layout, else the page of
   the record's current position; null when there is none. */
PrintPageEntry *PrintCurrentPageEntry(PrintJobRecord *record);

/* The printable area placed on the paper (page coordinates), reduced to the source's
   proportions when keepProportions is set. */
void PrintFitRect(const PrintJobRecord *record, const WorldRect *source, WorldRect *out, int keepProportions);
/* Narrows or lowers target symmetrically to the source's height-to-width ratio. */
void PrintKeepProportions(const WorldRect *source, WorldRect *target);
/* The union of what the current sheet draws, marks included; 0 when nothing. */
int PrintSheetBounds(PrintJobRecord *record, WorldRect *out);
/* Scale and centre that fit the sheet's bounds into the printable area; 0 (outputs
   unchanged) when the bounds are empty. */
int PrintSheetFit(PrintJobRecord *record, double *scale, POINT *centre);
/* The mapping that shrinks the current sheet into the printable area (print options bit
   22): logical onto target, as the job driver pushes it. */
void PrintSheetFitMapping(PrintJobRecord *record, WorldRect *logical, WorldRect *target);
/* Where the pages of the record's current sheet leave ink in a PostScript stream (which
   prints no marks): each page's measured extent, mapped as the job maps it; drawing
   coordinates, y up. 0 (out empty, WorldRectIsEmpty) when the sheet prints nothing. */
int PrintSheetInk(PrintJobRecord *record, WorldRect *out);
/* The union of PrintSheetInk over every sheet the job will print (a preview's clone
   prints its current one), empty when nothing prints; *sheetsDiffer is set when the
   sheets' ink is not all the same. 0 when the sheets cannot be laid out: no page table,
   no memory, or tiles, each of which prints a part of the page. */
int PrintDocumentInk(PrintJobRecord *record, WorldRect *out, int *sheetsDiffer);

/* A task-modal message box without owner. */
int PrintMessage(const char *caption, const char *text);

#endif
