// Page layout and imposition: building the sheets' position tables, walking them, and
// the placement helpers the job driver and the preview share.
#include "print/job/printlayout.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/base.h"
#include "print/job/printrect.h"
#include "print/job/jobbits.h"

namespace {

// Turns a job's settings into numbered positions for its sheets, steps through them, and works out
// the rectangles the pages cover. A build runs in a fixed order: parameters are taken from the job
// record, the layout kind is applied, then PrintLayoutBuild fills one set of rectangles shared by
// the sheets and one table of entries per side. The walk state (sheetIndex, side, copyIndex,
// positionCounter) lives in the layout itself, so a sheet step has to come before positions are
// read. The measuring functions therefore walk a shallow copy. Sheet rectangles have y growing
// upwards, so top is larger than bottom.
int32_t Width(const WorldRect &r) { return r.right - r.left; }
int32_t Height(const WorldRect &r) { return r.top - r.bottom; }

// Saturates at the int32 limits instead of wrapping, so a rectangle computed from huge gaps or
// margins stays at the edge of the range and does not change sign.
int32_t ClampInt(int64_t v) {
    return static_cast<int32_t>(std::min<int64_t>(INT32_MAX, std::max<int64_t>(INT32_MIN, v)));
}

int32_t ClampInt(double v) {
    // NaN is the one value that differs from itself. It has to be caught before the cast, because
    // converting NaN to an integer is undefined.
    if (!(v == v)) return 0;
    return static_cast<int32_t>(std::min<double>(INT32_MAX, std::max<double>(INT32_MIN, v)));
}

/* n elements of size bytes, or null when that many cannot be addressed. */
void *AllocArray(int64_t n, size_t size) {
    // A count of zero gives null just as a failed allocation does. Callers that can have a zero
    // count must test for it before they treat null as an error, as PrintLayoutBuild does with
    // total > 0.
    if (n <= 0) return nullptr;
    if (static_cast<uint64_t>(n) > SIZE_MAX / size) return nullptr;
    return std::calloc(static_cast<size_t>(n), size);
}

// Clears the pointers after freeing them, so a second call on the same layout does nothing. The
// layout must be zeroed or built beforehand: on uninitialised memory this would free random
// addresses.
void FreeArrays(PrintLayout *l) {
    std::free(l->frontRects);
    std::free(l->backRects);
    std::free(l->frontTable);
    std::free(l->backTable);
    l->frontRects = l->backRects = nullptr;
    l->frontTable = l->backTable = nullptr;
}

// Leaves the pointers dangling, so it may run once per imposition. It also works after a failed
// MakeImposition, which zeroes the whole structure before its first allocation.
void FreeImposition(PrintImposition *imp) {
    std::free(imp->frontRects);
    std::free(imp->backRects);
    std::free(imp->frontTable);
    std::free(imp->backTable);
}

constexpr PrintLayoutEntry kEmpty = {PRINT_POSITION_EMPTY, 0};

/* The imposition's entry for a page, -5 when the page runs past the document. */
PrintLayoutEntry PageEntry(int64_t page, int32_t rotation, int32_t pageCount) {
    // Both ends are tested: the blank first cell and custom table values can give a page below 0,
    // and the last group usually runs past the document.
    if (page < 0 || page >= pageCount) return kEmpty;
    return {static_cast<int32_t>(page), rotation};
}

/* Splits a signature of w by h into its cells (relative to its top-left corner, y up) and
   fills the page tables. pageCount may grow (a blank first cell). */
bool MakeImposition(const PrintLayoutParams *p, int32_t w, int32_t h, int32_t *pageCount, PrintImposition *imp) {
    // Comes before the early returns, because PrintLayoutBuild calls FreeImposition on this
    // structure even when the split fails.
    std::memset(imp, 0, sizeof *imp);
    const int32_t across = std::max(1, p->cellsAcross), down = std::max(1, p->cellsDown);
    // Keeps 2 * cells within int32, which the group count of two-sided layouts relies on.
    if (static_cast<int64_t>(across) * down > INT32_MAX / 2) return false;
    const int32_t cells = across * down;
    const bool custom = p->imposition == PRINT_IMPOSE_CUSTOM;
    // A custom grid without cells has no table to read: its one cell stays empty.
    const bool customTables = custom && p->cellsAcross > 0 && p->cellsDown > 0;
    // A booklet is a pair that is not one-sided. Its group is one sheet with two cells on the
    // front and two on the back, so it takes four pages.
    const bool booklet = p->imposition == PRINT_IMPOSE_PAIR && !p->oneSided;
    // The blank first cell moves the pages on by one. With 3 pages, counted is 4 and the cells
    // hold empty, 0 and then 1, 2.
    const bool blankFirst = p->imposition == PRINT_IMPOSE_PAIR && p->oneSided && !p->layoutParam;
    const bool twoSided = booklet || (customTables && !p->oneSided && p->backTable);
    const int32_t innerX = custom ? p->innerGapX : 0, innerY = custom ? p->innerGapY : 0;
    const int32_t pages = *pageCount;
    const int32_t counted = blankFirst ? ClampInt(static_cast<int64_t>(pages) + 1) : pages;
    *pageCount = counted;

    imp->cellsPerSignature = cells;
    imp->twoSided = twoSided;
    // Integer division drops the remainder at the right and bottom edges: a width of 100 split
    // into 3 cells gives 33 each, and the last cell ends at 99.
    imp->cellWidth = w / across;
    imp->cellHeight = h / down;
    // Number of signatures, rounded up so that a partly filled last one still counts. Five pages
    // in a booklet give (5 + 3) / 4 = 2, and five pages in one-sided pairs give (5 + 1) / 2 = 3.
    int64_t groups;
    if (booklet)
        groups = (static_cast<int64_t>(counted) + 3) / 4;
    else if (twoSided)
        groups = (static_cast<int64_t>(counted) + 2 * cells - 1) / (2 * static_cast<int64_t>(cells));
    else
        groups = (static_cast<int64_t>(counted) + cells - 1) / cells;
    // Counts the cells of one side. A two-sided imposition has a back table of the same length, so
    // both are indexed by the same g * cells + i.
    const int64_t total = groups * cells;
    if (total > INT32_MAX) return false;
    imp->signatures = static_cast<int32_t>(groups);
    imp->totalCells = static_cast<int32_t>(total);

    imp->frontRects = static_cast<WorldRect *>(AllocArray(cells, sizeof(WorldRect)));
    if (twoSided) imp->backRects = static_cast<WorldRect *>(AllocArray(cells, sizeof(WorldRect)));
    if (!imp->frontRects || (twoSided && !imp->backRects)) return false;
    for (int32_t i = 0; i < cells; ++i) {
        // Cells run left to right and then down. As y grows upwards, each further row has a lower
        // top: with 2 across, cell 3 sits in column 1 at top = -cellHeight.
        const int32_t left = (i % across) * imp->cellWidth, top = -(i / across) * imp->cellHeight;
        // The inner gaps come off the right side on a front and off the left on a back.
        imp->frontRects[i] = {left, top, left + imp->cellWidth - innerX, top - imp->cellHeight + innerY};
        if (twoSided) imp->backRects[i] = {left + innerX, top, left + imp->cellWidth, top - imp->cellHeight + innerY};
    }
    // Without pages there are no entries to store. The rectangles are still valid, and the tables
    // stay null, which counts as success.
    if (total == 0) return true;
    imp->frontTable = static_cast<PrintLayoutEntry *>(AllocArray(total, sizeof(PrintLayoutEntry)));
    if (twoSided) imp->backTable = static_cast<PrintLayoutEntry *>(AllocArray(total, sizeof(PrintLayoutEntry)));
    if (!imp->frontTable || (twoSided && !imp->backTable)) return false;

    // The fixed layouts: each cell's page from the group's first, and its turn.
    struct FixedCell {
        int page, rotation;
    };
    // Cells are listed in the order of frontRects. For the second tumble group p0 is 2, so the
    // upper cell gets page index 3 turned by 180 and the lower cell gets index 2 upright.
    static const FixedCell kTumble[] = {{1, 180}, {0, 0}};
    static const FixedCell kFourRow[] = {{2, 180}, {1, 180}, {3, 0}, {0, 0}};
    static const FixedCell kFourCol[] = {{2, 180}, {3, 0}, {1, 180}, {0, 0}};
    PrintLayoutEntry *front = imp->frontTable, *back = imp->backTable;
    for (int64_t g = 0; g < groups; ++g) {
        PrintLayoutEntry *f = front + g * cells;
        const int64_t p0 = g * cells;
        switch (p->imposition) {
        case PRINT_IMPOSE_PAIR:
            if (booklet) {
                // Pairs pages from the outside in, with n rounded up to a multiple of four. Eight
                // pages give sheet 0 the front 7, 0 and the back 1, 6, then sheet 1 the front 5, 2
                // and the back 3, 4. With five pages n is still 8, and indexes 5, 6 and 7 become
                // empty cells. The writes to index 0 and 1 need a grid of at least two cells.
                const int64_t n = groups * 4, j = g;
                f[0] = PageEntry(n - 1 - 2 * j, 0, pages);
                f[1] = PageEntry(2 * j, 0, pages);
                back[g * cells] = PageEntry(2 * j + 1, 0, pages);
                back[g * cells + 1] = PageEntry(n - 2 - 2 * j, 0, pages);
            } else {
                const int64_t shift = blankFirst ? 1 : 0;
                // The range check uses the document's own page count, not the enlarged one, so the
                // shift cannot bring in a page that does not exist.
                for (int32_t i = 0; i < cells; ++i) f[i] = PageEntry(p0 + i - shift, 0, pages);
            }
            break;
        case PRINT_IMPOSE_TUMBLE:
        case PRINT_IMPOSE_FOUR_ROW:
        case PRINT_IMPOSE_FOUR_COL: {
            const FixedCell *cell = p->imposition == PRINT_IMPOSE_TUMBLE    ? kTumble
                                    : p->imposition == PRINT_IMPOSE_FOUR_ROW ? kFourRow
                                                                             : kFourCol;
            const int n = p->imposition == PRINT_IMPOSE_TUMBLE ? 2 : 4;
            // Writes n cells whatever the grid says, so the parameters must carry at least 2 cells
            // for a tumble and 4 for the four-up layouts, as PrintLayoutSetKind sets them.
            for (int i = 0; i < n; ++i) f[i] = PageEntry(p0 + cell[i].page, cell[i].rotation, pages);
            break;
        }
        case PRINT_IMPOSE_CUSTOM: {
            // Custom tables hold pairs of page and rotation, with pages counted from 1 within the
            // group. Front and back draw on the same group of 2 * cells pages: with 4 cells, group
            // 1 starts at 8, and a table value of 3 gives page index 10.
            const int64_t first = twoSided ? 2 * g * cells : g * cells;
            for (int32_t i = 0; i < cells; ++i) {
                f[i] = customTables && p->frontTable ? PageEntry(first + p->frontTable[2 * i] - 1, p->frontTable[2 * i + 1], pages)
                                     : kEmpty;
                if (twoSided) back[g * cells + i] = PageEntry(first + p->backTable[2 * i] - 1, p->backTable[2 * i + 1], pages);
            }
            break;
        }
        default:
            for (int32_t i = 0; i < cells; ++i) f[i] = PageEntry(p0 + i, 0, pages);
            break;
        }
        // A page past the end is an empty cell, whatever its rotation.
        for (int32_t i = 0; i < cells; ++i)
            if (f[i].index < 0) f[i] = kEmpty;
    }
    return true;
}

// False before the first step, when sheetIndex is -1, and again once a walk has run off either
// end.
bool InRange(const PrintLayout *l) { return l->sheetIndex >= 0 && l->sheetIndex < l->sheetCount; }

// Uncollated copies repeat a sheet before moving on, and collated ones repeat the whole run. Two
// copies of two sheets go 0, 0, 1, 1 uncollated and 0, 1, 0, 1 collated.
bool Uncollated(const PrintLayout *l) { return l->copies > 1 && !(l->options & PRINT_LAYOUT_COLLATE); }

/* One step of the plain walk; false when it is over. */
bool StepPlain(PrintLayout *l) {
    const int32_t n = l->sheetCount;
    if (n <= 0) return false;
    // The first step sets side and copyIndex itself, which matters because PrintLayoutBuild leaves
    // side at 1 for a duplex printer.
    if (l->sheetIndex < 0) {
        l->sheetIndex = 0;
        l->side = 0;
        l->copyIndex = 0;
        return true;
    }
    // A finished walk rests at sheetIndex == sheetCount, so further calls keep returning false
    // until sheetIndex is set below 0 again.
    if (l->sheetIndex >= n) return false;
    const bool uncollated = Uncollated(l);
    if (uncollated) {
        if (l->copyIndex + 1 < l->copies) {
            ++l->copyIndex;
            return true;
        }
        // The copies of this sheet are done. The count starts again for whatever the code below
        // moves on to.
        l->copyIndex = 0;
    }
    // With a duplex printer the back follows its own front. Otherwise a two-sided job yields all
    // the fronts and then all the backs: two sheets go front 0, front 1, back 0, back 1.
    const bool duplex = l->twoSided && (l->options & PRINT_LAYOUT_DUPLEX_PRINTER);
    if (duplex) {
        if (l->side == 0) {
            l->side = 1;
            return true;
        }
        l->side = 0;
        ++l->sheetIndex;
    } else if (l->twoSided) {
        ++l->sheetIndex;
        if (l->sheetIndex >= n && l->side == 0) {
            l->side = 1;
            l->sheetIndex = 0;
        }
    } else {
        l->side = 0;
        ++l->sheetIndex;
    }
    if (l->sheetIndex < n) return true;
    // Uncollated copies were already used up sheet by sheet, so only collated ones start the run
    // again, from the front of sheet 0.
    if (!uncollated && l->copies > 1 && l->copyIndex + 1 < l->copies) {
        ++l->copyIndex;
        l->sheetIndex = 0;
        l->side = 0;
        return true;
    }
    return false;
}

// A missing profile reads as all zeros: both sides run forwards and the front comes first.
int32_t Digit(const int32_t *profile, int i) { return profile ? profile[i] : 0; }

/* One step of the manual-duplex walk; false when it is over. */
bool StepDuplex(PrintLayout *l, const int32_t *profile) {
    const int32_t n = l->sheetCount;
    if (n <= 0) return false;
    // The profile's first two entries reverse the order of the fronts and of the backs, and the
    // third makes the backs come first. With {0, 1, 0} and three sheets the walk goes through
    // fronts 0, 1, 2 and then backs 2, 1, 0.
    const int32_t startSide = l->twoSided && Digit(profile, 2) ? 1 : 0;
    auto reversed = [&](int32_t side) { return Digit(profile, side ? 1 : 0) != 0; };
    const bool uncollated = Uncollated(l);
    // The range test keeps the step that enters the first sheet from being counted as a copy.
    if (uncollated && InRange(l)) {
        if (l->copyIndex + 1 < l->copies) {
            ++l->copyIndex;
            return true;
        }
        l->copyIndex = 0;
    }
    // Unlike StepPlain, this walk does not set up its own start. The caller must have side at the
    // starting side and sheetIndex one step outside the run, at -1 for a forward side or at
    // sheetCount for a reversed one.
    l->sheetIndex += reversed(l->side) ? -1 : 1;
    if (InRange(l)) return true;
    // Only the starting side leads on to the other one. Without this test the walk would swap
    // sides for ever.
    if (l->twoSided && l->side == startSide) {
        l->side = 1 - l->side;
        l->sheetIndex = reversed(l->side) ? n - 1 : 0;
        return true;
    }
    if (!uncollated && l->copies > 1 && l->copyIndex + 1 < l->copies) {
        ++l->copyIndex;
        l->side = startSide;
        l->sheetIndex = reversed(l->side) ? n - 1 : 0;
        return true;
    }
    return false;
}

void FillSheet(const PrintLayout *l, PrintSheetInfo *sheet, bool last, int32_t firstSide) {
    if (!sheet) return;
    sheet->lastSheet = last;
    // copyIndex plays no part here, so with several copies the flag is set again in each one.
    sheet->firstSheet = l->sheetIndex == 0 && l->side == firstSide;
    sheet->sheetNumber = l->sheetIndex;
    sheet->sheetRect = l->sheetRect;
}

/* The page table's entry of the page a position prints; null for none. */
PrintPageEntry *PositionEntry(PrintJobRecord *r, const PrintPosition &pos) {
    const int32_t *list = r->pageList;
    // The index comes from the layout and points into the page list, not straight into the page
    // table. The negative codes for empty cells and marks end up as null. A listed page without an
    // entry of its own gets the table's first entry, because PrintFindPageEntry falls back to it.
    if (list && pos.index >= 0 && pos.index < std::max(r->pageCount, r->lastPage - r->firstPage + 1))
        return PrintFindPageEntry(r, list[pos.index]);
    return nullptr;
}

/* The rectangle a page drawn at a position covers, as the job driver maps it. */
WorldRect PageDrawRect(PrintJobRecord *r, const PrintPosition &pos) {
    WorldRect cell = pos.cell;
    PrintPageEntry *entry = PositionEntry(r, pos);
    // Without an entry, or when tiling (bit 5), the page covers the cell as it stands. For a
    // position turned by 180 that cell still has its corners swapped, so callers normalise the
    // result.
    if (!entry || (r->printOptions & PrintBit(5))) return cell;
    const bool fit = (entry->placementFlags & PRINT_PLACE_FIT) != 0;
    const bool keep = (entry->placementFlags & PRINT_PLACE_KEEP_PROPORTIONS) != 0;
    const WorldRect &extent = entry->pageExtent;
    const int32_t halfW = r->paperWidth / 2, halfH = r->paperHeight / 2;
    WorldRect target;
    // A rectangle set for the page itself wins over the fit and centre flags. It is measured from
    // the paper's top-left corner with y downwards and is converted here to the centred, y-up
    // system: on paper 200 by 100, left 10 and top 20 become -90 and 30.
    if (!PrintRectIsEmpty(&entry->cellRect)) {
        const WorldRect &c = entry->cellRect;
        target = {c.left - halfW, halfH - c.top, c.right - halfW, halfH - c.bottom};
    } else if (PrintIsSimpleLayout(r)) {
        if (fit) {
            // Subtracting the halved value from the whole keeps an odd size intact: a printable
            // width of 101 runs from -50 to 51.
            target = {-r->printableWidth / 2, r->printableHeight / 2, r->printableWidth - r->printableWidth / 2,
                      r->printableHeight / 2 - r->printableHeight};
            if (keep) PrintKeepProportions(&extent, &target);
        } else {
            target = extent;
            if (entry->placementFlags & PRINT_PLACE_CENTRE)
                WorldRectOffset(&target, -(extent.left + extent.right) / 2, -(extent.top + extent.bottom) / 2);
        }
    } else if (fit) {
        target = r->pageRect;
        if (keep) PrintKeepProportions(&extent, &target);
    } else {
        target = extent;
        if (r->printOptions & PrintBit(2))
            WorldRectOffset(&target, (r->pageRect.left + r->pageRect.right) / 2 - (extent.left + extent.right) / 2,
                            (r->pageRect.top + r->pageRect.bottom) / 2 - (extent.top + extent.bottom) / 2);
    }
    // A simple layout is already in sheet coordinates at this point. Mapping it onto the cell as
    // well would scale it a second time.
    if (PrintIsSimpleLayout(r)) return target;
    // Other layouts map the page rectangle onto the position's cell.
    const WorldRect &pr = r->pageRect;
    // The factors are negative for a position turned by 180, whose cell has swapped corners, and
    // that is what turns the page. With a page rectangle from 0 to 100 and a cell from 50 to 0, x
    // = 20 lands on 40. An empty page rectangle keeps factor 1 to avoid dividing by zero.
    const double sx = Width(pr) ? static_cast<double>(cell.right - cell.left) / Width(pr) : 1.0;
    const double sy = Height(pr) ? static_cast<double>(cell.top - cell.bottom) / Height(pr) : 1.0;
    auto mapX = [&](int32_t x) { return ClampInt(cell.left + (static_cast<double>(x) - pr.left) * sx); };
    auto mapY = [&](int32_t y) { return ClampInt(cell.top + (static_cast<double>(y) - pr.top) * sy); };
    const int32_t x0 = mapX(target.left), x1 = mapX(target.right), y0 = mapY(target.top), y1 = mapY(target.bottom);
    // A turned page comes out with its edges exchanged, so they are put back in order here.
    return {std::min(x0, x1), std::max(y0, y1), std::max(x0, x1), std::min(y0, y1)};
}

}  // namespace

// The memory is zeroed, so the array pointers are null and PrintLayoutBuild or PrintLayoutCopy can
// free them at once. sheetIndex is 0 until a build sets it to -1. The result belongs to the
// caller, who releases it with PrintLayoutFree.
PrintLayout *PrintLayoutNew(void) { return static_cast<PrintLayout *>(std::calloc(1, sizeof(PrintLayout))); }

void PrintLayoutFree(void *layout) {
    if (!layout) return;
    FreeArrays(static_cast<PrintLayout *>(layout));
    std::free(layout);
}

int PrintLayoutCopy(PrintLayout *target, const PrintLayout *source) {
    // Copying a layout onto itself must stop here, since freeing the target's arrays would destroy
    // the source. It counts as success, while a null on either side counts as failure.
    if (!target || !source || target == source) return target != nullptr && source != nullptr;
    FreeArrays(target);
    *target = *source;
    // After the assignment both layouts point at the same arrays. The pointers are cleared before
    // duplicating, so a failure halfway frees only what the target owns. The walk state is kept,
    // so the copy continues from the source's sheet.
    target->frontRects = target->backRects = nullptr;
    target->frontTable = target->backTable = nullptr;
    const int64_t perSheet = source->positionsPerSheet, total = source->totalPositions;
    auto dup = [](const void *from, int64_t n, size_t size, void **to) {
        if (!from || n <= 0) return true;
        *to = AllocArray(n, size);
        if (!*to) return false;
        std::memcpy(*to, from, static_cast<size_t>(n) * size);
        return true;
    };
    // Rectangles are stored once for one sheet, entries for all the sheets, hence the two
    // different counts.
    bool ok = dup(source->frontRects, perSheet, sizeof(WorldRect), reinterpret_cast<void **>(&target->frontRects)) &&
              dup(source->backRects, perSheet, sizeof(WorldRect), reinterpret_cast<void **>(&target->backRects)) &&
              dup(source->frontTable, total, sizeof(PrintLayoutEntry), reinterpret_cast<void **>(&target->frontTable)) &&
              dup(source->backTable, total, sizeof(PrintLayoutEntry), reinterpret_cast<void **>(&target->backTable));
    if (ok) return 1;
    FreeArrays(target);
    // A failed copy leaves the target empty, without counts that would refer to arrays it no
    // longer has.
    std::memset(target, 0, sizeof *target);
    return 0;
}

// ---- The job record's owned members ----

int PrintLayoutClone(const void *layout, void **copy) {
    *copy = nullptr;
    // Having nothing to copy is success with a null copy, so callers must judge by the return
    // value and not by the pointer.
    if (!layout) return 1;
    PrintLayout *made = PrintLayoutNew();
    if (!made) return 0;
    if (!PrintLayoutCopy(made, static_cast<const PrintLayout *>(layout))) {
        PrintLayoutFree(made);
        return 0;
    }
    *copy = made;
    return 1;
}

namespace {
template <typename T>
int CloneRecord(const void *source, void **copy) {
    *copy = nullptr;
    if (!source) return 1;
    // Copies the bytes only, so T must not own memory through a pointer: both records would then
    // hold the same block. The memory comes from malloc to match std::free in the two free
    // functions below.
    T *made = static_cast<T *>(std::malloc(sizeof(T)));
    if (!made) return 0;
    std::memcpy(made, source, sizeof(T));
    *copy = made;
    return 1;
}
}  // namespace

void PrintPositionFree(void *position) { std::free(position); }
int PrintPositionClone(const void *position, void **copy) { return CloneRecord<PrintPosition>(position, copy); }
void PrintSheetFree(void *sheet) { std::free(sheet); }
int PrintSheetClone(const void *sheet, void **copy) { return CloneRecord<PrintSheetInfo>(sheet, copy); }

// The table and its colour lists come from different allocators, so the lists go back through
// MemFree and the table through std::free. count must be the number of entries the table was made
// with.
void PrintPageTableFree(void *table, int32_t count) {
    PrintPageEntry *entries = static_cast<PrintPageEntry *>(table);
    if (!entries) return;
    for (int32_t i = 0; i < count; ++i)
        if (entries[i].colourList) MemFree(entries[i].colourList);
    std::free(entries);
}

int PrintPageTableClone(const void *table, int32_t count, void **copy) {
    *copy = nullptr;
    if (!table) return 1;
    // A table without a usable count is an error, whereas a missing table is not.
    if (count <= 0) return 0;
    const PrintPageEntry *source = static_cast<const PrintPageEntry *>(table);
    PrintPageEntry *entries = static_cast<PrintPageEntry *>(std::malloc(sizeof(PrintPageEntry) * count));
    if (!entries) return 0;
    std::memcpy(entries, source, sizeof(PrintPageEntry) * count);
    bool ok = true;
    // The loop carries on after a failed duplicate on purpose. The byte copy left every entry
    // pointing at the source's list, and each has to be replaced by its own copy or by null before
    // PrintPageTableFree runs, or the source's lists would be freed.
    for (int32_t i = 0; i < count; ++i) {
        if (!source[i].colourList) continue;
        entries[i].colourList = MemDuplicate(0, source[i].colourList);
        if (!entries[i].colourList) ok = false;
    }
    if (!ok) {
        PrintPageTableFree(entries, count);
        return 0;
    }
    *copy = entries;
    return 1;
}


// ---- Parameters ----

void PrintLayoutParamsFromJob(PrintLayoutParams *p, PrintJobRecord *r) {
    std::memset(p, 0, sizeof *p);
    p->layoutParam = r->handle ? r->handle->layoutParam : 1;
    // Must run before the margins are read, since it writes them into the record.
    if (r->autoMargins) PrintAutoMargins(r);
    p->margins = {r->marginLeft, r->marginTop, r->marginRight, r->marginBottom};
    // The printer cannot print into its unprintable border: the record's margins keep
    // clear of it, the parameters keep what was asked.
    r->marginLeft = std::max(r->marginLeft, r->printableOffsetX / 2);
    r->marginRight = std::max(r->marginRight, r->printableOffsetX / 2);
    r->marginTop = std::max(r->marginTop, r->printableOffsetY / 2);
    r->marginBottom = std::max(r->marginBottom, r->printableOffsetY / 2);
    // The sheet is centred on the origin, which is why PageDrawRect subtracts half the paper size.
    p->sheetRect = {-r->paperWidth / 2, r->paperHeight / 2, r->paperWidth / 2, -r->paperHeight / 2};
    p->pageRect = r->pageRect;
    p->gapX = r->gapX;
    p->gapY = r->gapY;
    p->rows = p->columns = 1;
    p->tiling = (r->printOptions & PrintBit(5)) != 0;
    // When tiling, the tiles take the place of pages, and there is at least one.
    p->pageCount = p->tiling ? std::max(1, r->tileCount) : r->pageCount;
    p->repeatPage = r->repeatPage;
    p->duplexPrinter = (r->deviceCaps & PRINT_DEVCAPS_DUPLEX) != 0;
    const bool collate = (r->flags & PRINT_FLAG_COLLATE) != 0;
    const bool driverCopies = (r->deviceCaps & PRINT_DEVCAPS_COPIES) != 0;
    // The layout walk makes the copies itself unless the driver can do it and no collating is
    // asked. Three copies on such a driver give p->copies = 1 without collating and 3 with it.
    const bool layoutCopies = !(r->copies < 2 || (driverCopies && !collate));
    p->copies = layoutCopies ? r->copies : 1;
    p->collate = layoutCopies && collate;
    p->imposition = PRINT_IMPOSE_PLAIN;
    p->cellsAcross = p->cellsDown = 1;
    p->exactLayout = r->exactLayout;
}

void PrintLayoutParamsFromCustom(PrintLayoutParams *p, const PrintJobRecord *r) {
    const PrintCustomLayout &c = r->customLayout;
    p->cellsAcross = c.columns;
    p->cellsDown = c.rows;
    p->innerGapX = c.gapX;
    p->innerGapY = c.gapY;
    // The tables are borrowed from the record's custom layout, so they must stay alive until
    // PrintLayoutBuild has read them. The back table is handed over only for a two-sided layout.
    p->frontTable = c.frontCells;
    p->oneSided = c.twoSided ? 0 : 1;
    p->backTable = c.twoSided ? c.backCells : nullptr;
}

int PrintLayoutSetKind(PrintLayoutParams *p, int32_t kind, int32_t rows, int32_t columns) {
    p->rows = rows;
    p->columns = columns;
    struct Kind {
        int32_t kind, imposition, across, down, oneSided;
    };
    // The one two-sided entry is kind 3: with the pair imposition that makes it the booklet. Kind
    // 2 is the same grid printed on one side.
    static const Kind kKinds[] = {
        {1, PRINT_IMPOSE_PLAIN, 1, 1, 1},     {2, PRINT_IMPOSE_PAIR, 2, 1, 1},     {3, PRINT_IMPOSE_PAIR, 2, 1, 0},
        {4, PRINT_IMPOSE_TUMBLE, 1, 2, 1},    {5, PRINT_IMPOSE_FOUR_ROW, 2, 2, 1}, {6, PRINT_IMPOSE_FOUR_COL, 2, 2, 1},
        {7, PRINT_IMPOSE_THREE, 3, 1, 1},     {9, PRINT_IMPOSE_NONE, 1, 1, 1},
    };
    bool known = kind == 4096;
    for (const Kind &k : kKinds) {
        if (k.kind != kind) continue;
        known = true;
        p->imposition = k.imposition;
        p->cellsAcross = k.across;
        p->cellsDown = k.down;
        p->oneSided = k.oneSided;
    }
    // rows and columns are already stored at this point, but the imposition and the cell grid keep
    // their former values.
    if (!known) return 0;
    // The custom grid, gaps and tables come from the job's custom layout.
    if (kind == 4096) p->imposition = PRINT_IMPOSE_CUSTOM;
    // Overrides whatever the kind chose: a tile fills its sheet alone, and the sheet is the page
    // rectangle instead of the paper.
    if (p->tiling) {
        p->imposition = PRINT_IMPOSE_PLAIN;
        p->cellsAcross = p->cellsDown = 1;
        p->oneSided = 1;
        p->sheetRect = p->pageRect;
    }
    return 1;
}

void PrintSignatureSize(const PrintLayoutParams *p, int32_t *width, int32_t *height) {
    // The absolute value accepts a page rectangle with y in either direction, and the 64-bit
    // arithmetic keeps the products below from overflowing before they are clamped. A negative
    // result becomes 0, which PrintLayoutBuild leaves unscaled.
    const int64_t w = std::abs(static_cast<int64_t>(p->pageRect.right) - p->pageRect.left);
    const int64_t h = std::abs(static_cast<int64_t>(p->pageRect.top) - p->pageRect.bottom);
    int64_t sw = w, sh = h;
    switch (p->imposition) {
    case PRINT_IMPOSE_PAIR: sw = 2 * w + p->innerGapX; break;
    case PRINT_IMPOSE_TUMBLE: sh = 2 * h + p->innerGapY; break;
    case PRINT_IMPOSE_FOUR_ROW:
    case PRINT_IMPOSE_FOUR_COL:
        sw = 2 * w + p->innerGapX;
        sh = 2 * h + p->innerGapY;
        break;
    case PRINT_IMPOSE_THREE: sw = 3 * w + p->innerGapX; break;
    case PRINT_IMPOSE_CUSTOM:
        sw = w * std::max(0, p->cellsAcross) + p->innerGapX;
        sh = h * std::max(0, p->cellsDown) + p->innerGapY;
        break;
    default: break;
    }
    *width = ClampInt(std::max<int64_t>(0, sw));
    *height = ClampInt(std::max<int64_t>(0, sh));
}

// Works from the record's layoutKind because PrintAutoMargins needs the size while the parameters
// are still being filled, before PrintLayoutSetKind has chosen an imposition.
void PrintKindSignatureSize(const PrintJobRecord *r, int32_t *width, int32_t *height) {
    const int64_t w = std::abs(static_cast<int64_t>(r->pageRect.right) - r->pageRect.left);
    const int64_t h = std::abs(static_cast<int64_t>(r->pageRect.top) - r->pageRect.bottom);
    int64_t sw = w, sh = h;
    switch (r->layoutKind) {
    case 2:
    case 3: sw = 2 * w + r->gapX; break;
    case 4: sh = 2 * h + r->gapY; break;
    case 5:
    case 6:
        sw = 2 * w + r->gapX;
        sh = 2 * h + r->gapY;
        break;
    case 7: sw = 3 * w; break;
    case 4096:
        sw = w * std::max(0, r->customLayout.columns);
        sh = h * std::max(0, r->customLayout.rows);
        break;
    default: break;
    }
    *width = ClampInt(std::max<int64_t>(0, sw));
    *height = ClampInt(std::max<int64_t>(0, sh));
}

void PrintAutoMargins(PrintJobRecord *r) {
    int32_t sw, sh;
    PrintKindSignatureSize(r, &sw, &sh);
    // Centres the block of signatures and splits the space left over between opposite margins. On
    // paper 1000 wide, two columns of 400 with a gap of 20 take 820, so left and right each get
    // 90.
    const int64_t columns = std::max(1, r->columns), rows = std::max(1, r->rows);
    double w = sw, h = sh;
    // An empty signature cannot be scaled: it keeps scale 1.
    const double sx = w > 0 ? (r->paperWidth - static_cast<double>(r->gapX) * (columns - 1)) / (w * columns) : 1.0;
    const double sy = h > 0 ? (r->paperHeight - static_cast<double>(r->gapY) * (rows - 1)) / (h * rows) : 1.0;
    const double scale = std::min(sx, sy);
    // Signatures are only shrunk, never enlarged, and both directions use the smaller factor so
    // the proportions hold. An exact layout keeps its size, and if it is larger than the paper the
    // margins come out as 0.
    if (scale < 1 && !r->exactLayout) {
        w *= std::max(0.0, scale);
        h *= std::max(0.0, scale);
    }
    const double leftX = r->paperWidth - (w * columns + static_cast<double>(r->gapX) * (columns - 1));
    const double leftY = r->paperHeight - (h * rows + static_cast<double>(r->gapY) * (rows - 1));
    r->marginLeft = r->marginRight = leftX > 0 ? ClampInt(leftX / 2) : 0;
    r->marginTop = r->marginBottom = leftY > 0 ? ClampInt(leftY / 2) : 0;
}

// ---- Build ----

int PrintLayoutBuild(PrintLayout *l, const PrintLayoutParams *p) {
    // The layout must come from PrintLayoutNew or an earlier build, because its old arrays are
    // freed before anything else.
    FreeArrays(l);
    std::memset(l, 0, sizeof *l);
    l->sheetIndex = -1;
    // This kind produces no sheets at all. The build succeeds with empty tables, and a walk ends
    // at its first step.
    if (p->imposition == PRINT_IMPOSE_NONE) return 1;
    l->sheetRect = p->sheetRect;
    l->copies = std::max(1, p->copies);
    l->options = 0;
    if (p->repeatPage) l->options |= PRINT_LAYOUT_REPEAT_PAGE;
    if (p->duplexPrinter) l->options |= PRINT_LAYOUT_DUPLEX_PRINTER;
    if (p->collate) l->options |= PRINT_LAYOUT_COLLATE;
    WorldRect m = p->margins;
    if (p->exactLayout) m.right = m.bottom = 0;
    const WorldRect &sheet = p->sheetRect;
    const double areaW = static_cast<double>(Width(sheet)) - m.left - m.right;
    const double areaH = static_cast<double>(Height(sheet)) - m.top - m.bottom;
    const int32_t columns = std::max(1, p->columns), rows = std::max(1, p->rows);
    int32_t w, h;
    PrintSignatureSize(p, &w, &h);
    // The gaps keep their size and only the signatures are scaled. Two columns 980 wide with a gap
    // of 20 on an area of 1000 give sx = 980 / 1960 = 0.5, so each signature becomes 490 wide.
    double sx = w > 0 ? (areaW - static_cast<double>(p->gapX) * (columns - 1)) / (static_cast<double>(w) * columns) : 1.0;
    double sy = h > 0 ? (areaH - static_cast<double>(p->gapY) * (rows - 1)) / (static_cast<double>(h) * rows) : 1.0;
    if (p->exactLayout) sx = sy = 1;
    if (sx < 1 || sy < 1) {
        // The signatures shrink to fit; an area smaller than the gaps leaves them empty.
        const double s = std::max(0.0, std::min(sx, sy));
        w = static_cast<int32_t>(w * s);
        h = static_cast<int32_t>(h * s);
    }
    int32_t pageCount = std::max(0, p->pageCount);
    PrintImposition imp;
    if (!MakeImposition(p, w, h, &pageCount, &imp)) {
        FreeImposition(&imp);
        return 0;
    }
    const int64_t cells = imp.cellsPerSignature;
    const int64_t signatures = static_cast<int64_t>(rows) * columns;
    // One sheet's positions are stored as its page cells, then one page-marks position per
    // signature, then one sheet-marks position. Two signatures of two cells give 2 * 3 + 1 = 7:
    // cells 0 to 3, page marks 4 and 5, sheet marks 6.
    const int64_t perSheet = signatures * (cells + 1) + 1;
    const int64_t pageCells = signatures * cells;
    // With repeatPage the signatures of a sheet all show the same pages, so a sheet uses up only
    // one signature's worth.
    const int64_t pagesPerSheet = p->repeatPage ? cells : pageCells;
    int64_t sheets = (pageCount + pagesPerSheet - 1) / pagesPerSheet;
    // So far sheets counted printed sides. Five booklet pages, one signature to a sheet, make
    // three sides and therefore two sheets.
    if (imp.twoSided) sheets = (sheets + 1) / 2;
    const int64_t total = perSheet * sheets;
    // Rows and columns come from the user: a table that cannot be addressed fails the
    // build instead of wrapping.
    if (perSheet > INT32_MAX || total > INT32_MAX) {
        FreeImposition(&imp);
        return 0;
    }
    l->twoSided = imp.twoSided;
    l->sheetCount = static_cast<int32_t>(sheets);
    l->positionsPerSheet = static_cast<int32_t>(perSheet);
    l->cellsPerSheet = static_cast<int32_t>(pageCells);
    l->totalPositions = static_cast<int32_t>(total);
    l->cellStepX = imp.cellWidth;
    l->cellStepY = imp.cellHeight;
    l->pageCount = pageCount;
    l->frontRects = static_cast<WorldRect *>(AllocArray(perSheet, sizeof(WorldRect)));
    if (imp.twoSided) l->backRects = static_cast<WorldRect *>(AllocArray(perSheet, sizeof(WorldRect)));
    // With no pages the tables stay null, and that must not be taken for a failed allocation in
    // the test below.
    if (total > 0) {
        l->frontTable = static_cast<PrintLayoutEntry *>(AllocArray(total, sizeof(PrintLayoutEntry)));
        if (imp.twoSided) l->backTable = static_cast<PrintLayoutEntry *>(AllocArray(total, sizeof(PrintLayoutEntry)));
    }
    if (!l->frontRects || (imp.twoSided && !l->backRects) || (total > 0 && !l->frontTable) ||
        (total > 0 && imp.twoSided && !l->backTable)) {
        FreeImposition(&imp);
        FreeArrays(l);
        std::memset(l, 0, sizeof *l);
        // The memset set sheetIndex to 0, which would count as the first sheet. It goes back to
        // the state before the first step.
        l->sheetIndex = -1;
        return 0;
    }

    // Signatures from the top row down, left to right; the block hangs from the top margin
    // unless it is taller than the area.
    const int64_t blockH = static_cast<int64_t>(rows) * h + static_cast<int64_t>(rows - 1) * p->gapY;
    int64_t top0 = static_cast<int64_t>(sheet.top) - m.top;
    // The gaps are not scaled, so they alone can be higher than the area. The block then stands on
    // the bottom margin and runs over the top: five rows with gaps of 30 in an area 100 high have
    // h = 0 and a block of 120, so the top lies 20 above the area.
    if (blockH > areaH && !p->exactLayout) top0 = static_cast<int64_t>(sheet.bottom) + m.bottom + blockH;
    for (int64_t g = 0; g < signatures; ++g) {
        const int64_t r = g / columns, c = g % columns;
        const int32_t left = ClampInt(sheet.left + m.left + c * (static_cast<int64_t>(w) + p->gapX));
        const int32_t top = ClampInt(top0 - r * (static_cast<int64_t>(h) + p->gapY));
        for (int64_t i = 0; i < cells; ++i) {
            // Imposition rectangles are relative to the signature's top-left corner and are moved
            // here to its place on the sheet. They are stored in the order the entry tables use,
            // so one index serves both.
            WorldRect cell = imp.frontRects[i];
            WorldRectOffset(&cell, left, top);
            l->frontRects[g * cells + i] = cell;
            if (imp.twoSided) {
                cell = imp.backRects[i];
                WorldRectOffset(&cell, left, top);
                l->backRects[g * cells + i] = cell;
            }
        }
        const WorldRect sig = {left, top, ClampInt(static_cast<int64_t>(left) + w), ClampInt(static_cast<int64_t>(top) - h)};
        l->frontRects[pageCells + g] = sig;
        if (imp.twoSided) l->backRects[pageCells + g] = sig;
    }
    const WorldRect &first = l->frontRects[0];
    const WorldRect &lastSig = l->frontRects[pageCells + signatures - 1];
    // Spans from the first cell's corner to the last signature's corner and doubles as the
    // rectangle of the sheet-marks position.
    l->usedRect = {first.left, first.top, lastSig.right, lastSig.bottom};
    l->frontRects[perSheet - 1] = l->usedRect;
    if (imp.twoSided) l->backRects[perSheet - 1] = l->usedRect;

    auto fill = [&](PrintLayoutEntry *table, const PrintLayoutEntry *source) {
        for (int64_t s = 0; s < sheets; ++s) {
            PrintLayoutEntry *t = table + s * perSheet;
            for (int64_t k = 0; k < perSheet; ++k) t[k] = kEmpty;
            for (int64_t g = 0; g < signatures; ++g) t[pageCells + g] = {PRINT_POSITION_PAGE_MARKS, 0};
            t[perSheet - 1] = {PRINT_POSITION_SHEET_MARKS, 0};
            for (int64_t k = 0; k < pageCells; ++k) {
                // Repeated pages restart with every signature: with two cells and two signatures,
                // sheet 1 reads entries 2, 3, 2, 3, where a normal layout reads 4, 5, 6, 7.
                // Anything beyond the imposition's cells stays empty from the loop above.
                const int64_t at = p->repeatPage ? s * cells + k % cells : s * pageCells + k;
                if (source && at < imp.totalCells) t[k] = source[at];
            }
        }
    };
    if (total > 0) {
        fill(l->frontTable, imp.frontTable);
        if (imp.twoSided) fill(l->backTable, imp.backTable);
    }
    FreeImposition(&imp);
    l->sheetIndex = -1;
    l->copyIndex = 0;
    l->side = p->duplexPrinter ? 1 : 0;
    return 1;
}

// ---- Walks ----

int PrintLayoutNextSheet(PrintLayout *l, PrintSheetInfo *sheet) {
    if (!l) return 0;
    if (!StepPlain(l)) {
        // At the end of the walk only sheetNumber is written. After a complete run it holds the
        // sheet count.
        if (sheet) sheet->sheetNumber = l->sheetIndex;
        return 0;
    }
    // The last sheet is recognised by trying one more step on a copy. The copy shares the arrays,
    // which is fine because a step changes only the counters, and it must not be freed.
    PrintLayout next = *l;
    FillSheet(l, sheet, !StepPlain(&next), 0);
    l->positionCounter = 0;
    return InRange(l);
}

int PrintLayoutNextSheetDuplex(PrintLayout *l, PrintSheetInfo *sheet, const int32_t *profile) {
    if (!l) return 0;
    if (!StepDuplex(l, profile)) {
        if (sheet) sheet->sheetNumber = l->sheetIndex;
        return 0;
    }
    PrintLayout next = *l;
    // The trial step needs the same profile as the real one, since the profile decides where the
    // walk ends.
    FillSheet(l, sheet, !StepDuplex(&next, profile), l->twoSided && Digit(profile, 2) ? 1 : 0);
    l->positionCounter = 0;
    return InRange(l);
}

int PrintLayoutNextPosition(PrintLayout *l, PrintPosition *position) {
    if (!l) return 0;
    // The end of a sheet also resets the counter, so the next call without a sheet step starts the
    // same sheet again. Without a current sheet or a table the call returns 0 and leaves position
    // untouched.
    if (l->positionCounter < 0 || l->positionCounter >= l->positionsPerSheet || !InRange(l) || !l->frontTable) {
        l->positionCounter = 0;
        return 0;
    }
    const int32_t at = l->positionCounter++;
    // Falls back to the front when the layout has no back arrays.
    const bool back = l->side && l->backTable && l->backRects;
    const PrintLayoutEntry *table = (back ? l->backTable : l->frontTable) +
                                    static_cast<int64_t>(l->sheetIndex) * l->positionsPerSheet;
    const WorldRect &rect = (back ? l->backRects : l->frontRects)[at];
    position->index = table[at].index;
    position->rotation = table[at].rotation;
    position->cell = rect;
    // A half turn is expressed by exchanging opposite corners, so left may be greater than right.
    // Code that needs an ordered rectangle has to normalise it first.
    if (position->rotation == 180) position->cell = {rect.right, rect.bottom, rect.left, rect.top};
    // Back positions are numbered from -1 downwards, so position 0 on the back does not clash with
    // position 0 on the front.
    position->number = back ? -at - 1 : at;
    position->pageIndex = position->index;
    // Marks positions carry a code in index, so the page they belong to is looked up among the
    // cells. With four signatures of one cell each, position 5 takes the page of cell 1.
    if (at >= l->cellsPerSheet && l->cellsPerSheet > 0) position->pageIndex = table[at - l->cellsPerSheet].index;
    return 1;
}

// ---- The record's layout ----

int PrintIsSimpleLayout(const PrintJobRecord *r) { return r->layoutKind == 1 && r->rows == 1 && r->columns == 1; }

int PrintLayoutBuildFromJob(PrintLayout *layout, PrintJobRecord *r) {
    PrintLayoutParams params;
    PrintLayoutParamsFromJob(&params, r);
    // For a kind the table does not know, the plain single cell set by PrintLayoutParamsFromJob
    // stays in place.
    PrintLayoutSetKind(&params, r->layoutKind, r->rows, r->columns);
    if (r->layoutKind == 4096) PrintLayoutParamsFromCustom(&params, r);
    return PrintLayoutBuild(layout, &params);
}

void PrintRebuildLayout(PrintJobRecord *r) {
    // Kind 9 builds an empty layout, so one that already exists is kept instead of being replaced.
    if (r->layoutKind == 9 && r->layout) return;
    PrintLayout *layout = PrintLayoutNew();
    if (!layout) return;
    // The new layout is finished before the old one is released, so a failed build leaves the
    // record with a layout it can still use.
    if (!PrintLayoutBuildFromJob(layout, r)) {
        PrintLayoutFree(layout);
        return;
    }
    PrintLayoutFree(r->layout);
    r->layout = layout;
    if (!r->sheet) r->sheet = std::calloc(1, sizeof(PrintSheetInfo));
    // The step onto the first sheet has to happen even when no sheet record could be allocated,
    // because it moves the layout itself.
    PrintSheetInfo scratch;
    PrintLayoutNextSheet(layout, r->sheet ? static_cast<PrintSheetInfo *>(r->sheet) : &scratch);
}

PrintPageEntry *PrintFindPageEntry(PrintJobRecord *r, int32_t page) {
    PrintPageEntry *entries = static_cast<PrintPageEntry *>(r->pageTable);
    if (!entries || r->pageCount <= 0) return nullptr;
    for (int32_t i = 0; i < r->pageCount; ++i)
        if (entries[i].pageNumber == page) return &entries[i];
    // An unknown page number gives the first entry, so null means that there is no table and not
    // that the page was not found.
    return entries;
}

PrintPageEntry *PrintCurrentPageEntry(PrintJobRecord *r) {
    if (!r->pageTable || !r->pageList) return nullptr;
    const int32_t listLength = std::max(r->pageCount, r->lastPage - r->firstPage + 1);
    int32_t index = -1;
    if (PrintIsSimpleLayout(r)) {
        const PrintLayout *l = static_cast<const PrintLayout *>(r->layout);
        if (!l || !l->frontTable || l->positionsPerSheet <= 0 || l->sheetCount <= 0) return nullptr;
        // Clamping makes this work both before the walk has started and after it has finished: -1
        // reads the first sheet, and an index past the end reads the last.
        const int32_t sheet = std::min(std::max(l->sheetIndex, 0), l->sheetCount - 1);
        index = l->frontTable[static_cast<int64_t>(sheet) * l->positionsPerSheet].index;
    } else if (const PrintPosition *pos = static_cast<const PrintPosition *>(r->position)) {
        index = pos->index;
    }
    // Marks and empty cells have negative codes and so have no page entry.
    if (index < 0 || index >= listLength) return nullptr;
    return PrintFindPageEntry(r, r->pageList[index]);
}

// ---- Placement ----

void PrintKeepProportions(const WorldRect *source, WorldRect *target) {
    const double sw = std::fabs(static_cast<double>(source->right) - source->left);
    const double sh = std::fabs(static_cast<double>(source->top) - source->bottom);
    const double tw = static_cast<double>(target->right) - target->left;
    const double th = static_cast<double>(target->bottom) - target->top;  // signed: page or sheet coordinates
    // An empty source has no proportions and an empty target no room, so the target stays as it
    // is.
    if (sw <= 0 || sh <= 0 || tw == 0 || th == 0) return;
    const double ratio = sh / sw;
    // Compares the target's height with the height its width would need. A source of 100 by 50 in
    // a target from top 100 to bottom 0 and 100 wide needs 50, so keep is -50, cut is -25, and the
    // target becomes top 75, bottom 25.
    if (std::fabs(th) > std::fabs(tw) * ratio) {
        // Too high: lower it symmetrically.
        const double keep = std::fabs(tw) * ratio * (th < 0 ? -1 : 1);
        const double cut = (th - keep) / 2;
        target->top = ClampInt(std::trunc(target->top + cut));
        target->bottom = ClampInt(std::trunc(target->bottom - cut));
    } else {
        const double keep = std::fabs(th) / ratio * (tw < 0 ? -1 : 1);
        const double cut = (tw - keep) / 2;
        target->left = ClampInt(std::trunc(target->left + cut));
        target->right = ClampInt(std::trunc(target->right - cut));
    }
}

void PrintFitRect(const PrintJobRecord *r, const WorldRect *source, WorldRect *out, int keepProportions) {
    // The result is in paper coordinates with y downwards and the printable area centred: paper
    // 210 wide with 200 printable gives left 5 and right 205.
    out->left = (r->paperWidth - r->printableWidth) / 2;
    out->top = (r->paperHeight - r->printableHeight) / 2;
    out->right = out->left + r->printableWidth;
    out->bottom = out->top + r->printableHeight;
    if (keepProportions && source) PrintKeepProportions(source, out);
}

namespace {

/* Starts a walk over the positions of the record's current sheet that leaves the record's
   own walk where it is, with out emptied; false without a layout. */
bool StartSheetWalk(PrintJobRecord *r, PrintLayout *walk, WorldRect *out) {
    WorldRectSetEmpty(out);
    const PrintLayout *layout = static_cast<const PrintLayout *>(r->layout);
    if (!layout) return false;
    *walk = *layout;
    // The copy shares the record's arrays and must not be freed. It stays on the record's current
    // sheet and side, so before the first sheet step it yields no positions.
    walk->positionCounter = 0;
    return true;
}

}  // namespace

int PrintSheetBounds(PrintJobRecord *r, WorldRect *out) {
    PrintLayout walk;
    if (!StartSheetWalk(r, &walk, out)) return 0;
    const uint32_t o = r->printOptions;
    const bool pageMarks = ((o & PrintBit(16)) && !(o & PrintBit(18))) || (o & (PrintBit(19) | PrintBit(20) | PrintBit(21)));
    const bool cropMarks = (o & PrintBit(15)) != 0;
    PrintPosition pos;
    while (PrintLayoutNextPosition(&walk, &pos)) {
        WorldRect rect = pos.cell;
        // Empty cells and marks positions count with their own rectangles, so the bounds take in
        // the whole block of signatures even where nothing is printed. PrintSheetInk skips them.
        if (pos.index >= 0) rect = PageDrawRect(r, pos);
        rect = {std::min(rect.left, rect.right), std::max(rect.top, rect.bottom), std::max(rect.left, rect.right),
                std::min(rect.top, rect.bottom)};
        int32_t grow = 0;
        // The rectangle grows on all four sides to leave room for marks, but only at the position
        // that carries them and only if the options ask for them.
        if (pos.index == PRINT_POSITION_PAGE_MARKS && pageMarks) grow = 127000;
        if (pos.index == PRINT_POSITION_SHEET_MARKS && cropMarks) grow = 127000;
        rect = {ClampInt(static_cast<int64_t>(rect.left) - grow), ClampInt(static_cast<int64_t>(rect.top) + grow),
                ClampInt(static_cast<int64_t>(rect.right) + grow), ClampInt(static_cast<int64_t>(rect.bottom) - grow)};
        if (rect.left < rect.right && rect.bottom < rect.top) WorldRectUnion(out, &rect);
    }
    return !WorldRectIsEmpty(out);
}

int PrintSheetFit(PrintJobRecord *r, double *scale, POINT *centre) {
    WorldRect bounds;
    if (!PrintSheetBounds(r, &bounds)) return 0;
    // Neither can be zero: the bounds are a union of rectangles that each had a width and a
    // height. The scale is not limited to 1, so a small sheet is enlarged.
    const double w = static_cast<double>(bounds.right) - bounds.left, h = static_cast<double>(bounds.top) - bounds.bottom;
    *scale = std::min(r->printableHeight / h, r->printableWidth / w);
    centre->x = static_cast<LONG>((static_cast<int64_t>(bounds.left) + bounds.right) / 2);
    centre->y = static_cast<LONG>((static_cast<int64_t>(bounds.top) + bounds.bottom) / 2);
    return 1;
}

void PrintSheetFitMapping(PrintJobRecord *r, WorldRect *logical, WorldRect *target) {
    double scale = 1.0;
    POINT centre = {0, 0};
    // When the sheet has no bounds the defaults stay in force, and the mapping is the identity.
    PrintSheetFit(r, &scale, &centre);
    const int32_t d = 2540000;
    *logical = {centre.x - d, centre.y + d, centre.x + d, centre.y - d};
    // Both rectangles are squares around their centres, so the pair amounts to (x - centre) *
    // scale. With centre.x = 1000 and scale 0.5, x = 3000 maps to 1000.
    const int32_t s = static_cast<int32_t>(d * scale);
    *target = {-s, s, s, -s};
}

namespace {

/* A rectangle through the mapping of the logical rectangle onto the target, side by side
   as the PostScript driver writes it. */
WorldRect MapRect(const WorldRect &r, const WorldRect &from, const WorldRect &to) {
    // A source without width or height keeps factor 1, which turns the mapping into a plain shift
    // along that axis.
    const double sx = from.right != from.left ? static_cast<double>(to.right - to.left) / (from.right - from.left) : 1.0;
    const double sy = from.bottom != from.top ? static_cast<double>(to.bottom - to.top) / (from.bottom - from.top) : 1.0;
    auto x = [&](int32_t v) { return ClampInt(to.left + (static_cast<double>(v) - from.left) * sx); };
    auto y = [&](int32_t v) { return ClampInt(to.bottom + (static_cast<double>(v) - from.bottom) * sy); };
    return PrintRectNormalised({x(r.left), y(r.top), x(r.right), y(r.bottom)});
}

}  // namespace

int PrintSheetInk(PrintJobRecord *r, WorldRect *out) {
    PrintLayout walk;
    if (!StartSheetWalk(r, &walk, out)) return 0;
    // A stream draws a page of the simple layout where the page lies, mapped nowhere.
    const bool asDrawn = PrintIsSimpleLayout(r) && PrintOutputMode(r) == PRINT_OUTPUT_PS_STREAM;
    PrintPosition pos;
    while (PrintLayoutNextPosition(&walk, &pos)) {
        if (pos.index < 0) continue;
        const PrintPageEntry *entry = PositionEntry(r, pos);
        if (entry && WorldRectIsEmpty(&entry->pageExtent)) continue;  // the pre-pass measured nothing
        const WorldRect rect = PrintRectNormalised(asDrawn && entry ? entry->pageExtent : PageDrawRect(r, pos));
        if (rect.left < rect.right && rect.bottom < rect.top) WorldRectUnion(out, &rect);
    }
    if (WorldRectIsEmpty(out)) return 0;
    // With bit 22 the sheet is fitted to the printable area, so the ink has to go through the same
    // mapping to match. It is applied once to the union, not to each page.
    if (r->printOptions & PrintBit(22)) {
        WorldRect logical, target;
        PrintSheetFitMapping(r, &logical, &target);
        *out = MapRect(*out, logical, target);
    }
    return 1;
}

int PrintDocumentInk(PrintJobRecord *r, WorldRect *out, int *sheetsDiffer) {
    WorldRectSetEmpty(out);
    *sheetsDiffer = 0;
    if (PrintTiled(r) || !r->pageTable) return 0;
    if (r->currentSheetOnly) {
        PrintSheetInk(r, out);
        // The result tells whether there was a layout to measure. An inkless sheet still returns
        // success, with out empty.
        return r->layout != nullptr;
    }
    // The sheets as the job will lay them out, on a copy of the record: a layout build
    // moves the record's margins clear of the printer's border, and the job's own build
    // has to find them as they are.
    PrintJobRecord copy = *r;
    PrintLayout *layout = PrintLayoutNew();
    if (!layout) return 0;
    // PrintSheetInk reads the layout from the record, so the copy must point at the new one. The
    // copy's other pointers are shared with the job's record and are not released here.
    copy.layout = layout;
    const int built = PrintLayoutBuildFromJob(layout, &copy);
    bool first = true;
    WorldRect firstInk;
    PrintSheetInfo sheet;
    while (built && PrintLayoutNextSheet(layout, &sheet)) {
        WorldRect ink;
        PrintSheetInk(&copy, &ink);
        // Each sheet is compared with the first one only, which is enough to find any difference.
        // A sheet without ink among inked ones counts as different too.
        if (first) firstInk = ink;
        else if (std::memcmp(&ink, &firstInk, sizeof ink) != 0) *sheetsDiffer = 1;
        first = false;
        if (!WorldRectIsEmpty(&ink)) WorldRectUnion(out, &ink);
    }
    PrintLayoutFree(layout);
    return built;
}

int PrintMessage(const char *caption, const char *text) {
    // There is no owner window, and MB_TASKMODAL is the Win32 flag for that case: it disables the
    // thread's other top-level windows while the box is open.
    return UiMessageBox(nullptr, text, caption, MB_OK | MB_TASKMODAL);
}
