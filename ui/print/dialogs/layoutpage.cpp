/*
 * Moves page placement between the job record, the preview state and the layout page's controls.
 * LayoutPageInit settles the placed and natural rectangles, writes them out through
 * LayoutPageShowPlacement and finishes with LayoutPageUpdateControls, which turns placement flags,
 * layout kind and selection into enabled, checked and visible controls. LayoutPageRead goes the
 * other way and puts flags, scales and the placed rectangle back into the job. In the simple
 * layout the page entry's cellRect keeps the placement and the preview state holds the working
 * copy. The busy bit in that state keeps the enabling pass out while the boxes are being written.
 */
#include "ui/print/dialogs/layoutpage.h"

#include "ui/framework/framework.h"
#include "ui/print/dialogs/preview.h"
#include "print/job/job.h"
#include "ui/print/dialogs/printoptions.h"
#include "print/postscript/postscript.h"

namespace {

/* Page rectangles run downwards: empty unless left < right and top < bottom. */
bool PageRectEmpty(const WorldRect &r) { return r.left >= r.right || r.top >= r.bottom; }

/* Placed size in per cent of the natural one: 1 for a natural size of 0, never below 1. */
int32_t Scale(int32_t placed, int32_t natural) {
    // MulDiv rounds to the nearest whole number, so 2 placed on 3 natural gives 67. It returns -1
    // on overflow, which the next line lifts to 1 like any other negative result.
    const int32_t scale = natural ? MulDiv(placed, 100, natural) : 1;
    return scale < 1 ? 1 : scale;
}

// Goes from item to page index to page number to entry, with both indexes checked on the way. A
// currentItem of -1 therefore ends as null.
PrintPageEntry *EntryOfItemIndex(PrintJobRecord *job, const PreviewState *state, int32_t item) {
    if (!state || item < 0 || item >= state->itemCount || !job->pageList) return nullptr;
    const int32_t index = state->items[item].pageIndex;
    if (index < 0 || index >= job->pageCount) return nullptr;
    return PrintFindPageEntry(job, job->pageList[index]);
}

/* The page the layout page speaks of: the sheet's page for the simple layout, else the
   preview's current item's page (the first page while the preview has no items). */
PrintPageEntry *CurrentEntry(PrintJobRecord *job) {
    // Callers must test for null: outside the simple layout a preview with items but no current
    // one has no entry to speak of.
    if (PrintIsSimpleLayout(job)) return PrintCurrentPageEntry(job);
    const PreviewState *state = static_cast<const PreviewState *>(job->dialogState);
    if (!state || state->itemCount == 0) return job->pageList && job->pageCount > 0 ? PrintFindPageEntry(job, job->pageList[0]) : nullptr;
    return EntryOfItemIndex(job, state, state->currentItem);
}

/* Number boxes by the framework's functions, anything else as a plain window. */
void Enable(HWND page, int id, bool on) {
    // An id without a window is skipped silently, so callers may pass controls that the page
    // lacks.
    if (NumboxFromItem(page, id))
        NumboxEnable(page, id, on);
    else if (HWND item = GetDlgItem(page, id))
        EnableWindow(item, on);
}

void Show(HWND page, int id, bool on) {
    if (NumboxFromItem(page, id))
        NumboxShow(page, id, on ? SW_SHOW : SW_HIDE);
    else if (HWND item = GetDlgItem(page, id))
        ShowWindow(item, on ? SW_SHOW : SW_HIDE);
}

// A missing control counts as disabled.
bool Enabled(HWND page, int id) {
    HWND item = GetDlgItem(page, id);
    return item && IsWindowEnabled(item);
}

/* Flag states for the enabling pass: 0 none, 1 all, 2 some (the third check state). */
struct PlacementStates {
    // The values equal BST_UNCHECKED, BST_CHECKED and BST_INDETERMINATE and go to CheckDlgButton
    // as they are. The simple layout yields 0 or 1 here; 2 needs several selected items that
    // differ.
    int fit, centre, keep;
    // False when the preview has items but none counted as selected; the simple layout leaves it
    // true.
    bool selection;
};

PlacementStates ReadStates(PrintJobRecord *job, bool simple) {
    // The preset keep of 1 survives only in the simple layout without a current entry, as the
    // other path overwrites the three values.
    PlacementStates s = {0, 0, 1, true};
    if (simple) {
        if (const PrintPageEntry *e = PrintCurrentPageEntry(job)) {
            s.fit = (e->placementFlags & PRINT_PLACE_FIT) != 0;
            s.centre = (e->placementFlags & PRINT_PLACE_CENTRE) != 0;
            s.keep = (e->placementFlags & PRINT_PLACE_KEEP_PROPORTIONS) != 0;
        }
        return s;
    }
    PreviewState *state = static_cast<PreviewState *>(job->dialogState);
    int counts[3] = {0, 0, 0}, selected = 0;
    const uint32_t flags[3] = {PRINT_PLACE_FIT, PRINT_PLACE_CENTRE, PRINT_PLACE_KEEP_PROPORTIONS};
    for (int32_t i = 0; state && i < state->itemCount; ++i) {
        if (!state->items[i].selected) continue;
        const PrintPageEntry *e = EntryOfItemIndex(job, state, i);
        // Items without an entry stay out of the count, so they cannot turn "all" into "some".
        if (!e) continue;
        ++selected;
        for (int k = 0; k < 3; ++k)
            if (e->placementFlags & flags[k]) ++counts[k];
    }
    int *outs[3] = {&s.fit, &s.centre, &s.keep};
    // With three items selected, two of them fitted, fit becomes 2. The test for 0 comes first so
    // that no selection gives 0 and not "all".
    for (int k = 0; k < 3; ++k) *outs[k] = counts[k] == 0 ? 0 : counts[k] == selected ? 1 : 2;
    // An empty preview does not count as a lost selection. Otherwise currentItem is dropped as
    // well, so that EntryOfItemIndex stops answering for an item nobody has selected.
    if (state && state->itemCount > 0 && selected == 0) {
        s.selection = false;
        state->currentItem = -1;
    }
    return s;
}

}  // namespace

void LayoutPageShowPlacement(HWND page, PreviewState *state) {
    if (!state || (state->busy & PREVIEW_BUSY_BOXES)) return;
    // LayoutPageUpdateControls returns at once while this bit is set, so a pass started during the
    // writes below cannot act on half-filled boxes.
    state->busy |= PREVIEW_BUSY_BOXES;
    const WorldRect &p = state->placed, &n = state->natural;
    const int32_t scaleX = Scale(p.right - p.left, n.right - n.left);
    const int32_t scaleY = Scale(p.bottom - p.top, n.bottom - n.top);
    NumboxSetValue(page, LAYOUT_TOP, p.top, -1);
    NumboxSetValue(page, LAYOUT_LEFT, p.left, -1);
    NumboxSetValue(page, LAYOUT_HEIGHT, p.bottom - p.top, -1);
    NumboxSetValue(page, LAYOUT_WIDTH, p.right - p.left, -1);
    NumboxSetValue(page, LAYOUT_SCALE_X, scaleX, -1);
    NumboxSetValue(page, LAYOUT_SCALE_Y, scaleY, -1);
    state->busy &= ~PREVIEW_BUSY_BOXES;
}

void LayoutPageUpdateControls(HWND page, PrintJobRecord *job, int exceptId) {
    const PreviewState *state = static_cast<const PreviewState *>(job->dialogState);
    if (state && (state->busy & PREVIEW_BUSY_BOXES)) return;
    const bool simple = PrintIsSimpleLayout(job) != 0;
    PlacementStates s = ReadStates(job, simple);
    const bool custom = job->layoutKind == 9;
    const bool sourceKind5 = job->sourceKind == 5;
    const bool several = job->rows > 1 || job->columns > 1;
    // Clears the local state only, which leaves the entry's flag as it is; the fit box is also
    // disabled further down for this case.
    if (several && sourceKind5) s.fit = 0;
    const bool tiling = PrintTiled(job);
    const bool noSelection = !s.selection;
    // These three wrappers leave the edited control alone, so a pass that runs while the user
    // types does not disturb that box.
    auto enable = [&](int id, bool on) {
        if (id != exceptId) Enable(page, id, on);
    };
    auto show = [&](int id, bool on) {
        if (id != exceptId) Show(page, id, on);
    };
    auto check = [&](int id, int value) {
        if (id != exceptId) CheckDlgButton(page, id, static_cast<UINT>(value));
    };

    // Fit and centre fix the position except in layout kind 9, where it stays editable. Example: a
    // centred page in the simple layout has its top and left boxes off, the same flag in kind 9
    // leaves them on.
    const bool positionOff = ((s.fit || s.centre) && !custom) || tiling || (!simple && !custom) || noSelection;
    enable(LAYOUT_TOP, !positionOff);
    enable(LAYOUT_LEFT, !positionOff);
    // Fit includes centring on the page, so the centre box repeats the fit state, the third state
    // included.
    check(LAYOUT_CENTRE, s.fit ? s.fit : s.centre);
    check(LAYOUT_TILING, tiling ? BST_CHECKED : BST_UNCHECKED);
    // Tiling excludes fit and centre, and the two lines for those boxes refuse them while a simple
    // layout is tiled, so the user has to leave one mode before entering the other.
    enable(LAYOUT_TILING, !s.fit && !s.centre && !noSelection && simple);
    enable(LAYOUT_CENTRE, !(s.fit || (tiling && simple) || noSelection));
    // Height can be edited only in the simple layout without fit and without kept proportions.
    // With proportions kept, the width pair is the one left open.
    const bool heightOff = s.fit || s.keep || !(simple || custom) || noSelection || custom;
    enable(LAYOUT_HEIGHT, !heightOff);
    enable(LAYOUT_SCALE_Y, !heightOff);
    check(LAYOUT_KEEP, s.keep);
    enable(LAYOUT_KEEP, !(noSelection || (custom && sourceKind5)));
    // Unlike the height, the width stays open in layout kind 9, even with fit on.
    const bool widthOff = (s.fit && !custom) || !(simple || custom) || noSelection;
    enable(LAYOUT_WIDTH, !widthOff);
    enable(LAYOUT_SCALE_X, !widthOff);
    enable(LAYOUT_FIT, !((tiling && simple) || noSelection || (custom && sourceKind5) || (several && sourceKind5)));
    check(LAYOUT_FIT, s.fit);
    // Reads the real window state, so this must come after the tiling box was enabled or disabled
    // above. If that box is the exempt control, its untouched state decides.
    const bool tileValues = tiling && Enabled(page, LAYOUT_TILING);
    enable(LAYOUT_TILE_VALUE1, tileValues);
    enable(LAYOUT_TILE_VALUE2, tileValues);
    enable(LAYOUT_OTHER_VALUE, IsDlgButtonChecked(page, LAYOUT_OTHER_CHECK) == BST_CHECKED);
    if (custom) {
        const bool shown = !sourceKind5;
        show(LAYOUT_CUSTOM_GROUP, shown);
        show(LAYOUT_CUSTOM_CELLS, shown);
        show(LAYOUT_REPEAT_PAGE, shown);
        if (shown) check(LAYOUT_REPEAT_PAGE, job->repeatPage ? BST_CHECKED : BST_UNCHECKED);
        for (int id : {LAYOUT_PLAIN1, LAYOUT_PLAIN2, LAYOUT_PLAIN3}) show(id, false);
        enable(LAYOUT_NOT_CUSTOM, false);
        // The number box calls below bypass the three wrappers, so the exempt control has to be
        // tested by hand.
        if (exceptId != LAYOUT_CUSTOM_CELLS) {
            // A repeated page may fill up to 1000 cells; different pages can fill no more cells
            // than there are pages.
            NumboxSetMaximum(page, LAYOUT_CUSTOM_CELLS, job->repeatPage ? 1000 : job->pageCount, -1);
            NumboxSetValue(page, LAYOUT_CUSTOM_CELLS,
                           PrintLayoutCellsPerSheet(static_cast<const PrintLayout *>(job->layout)), -1);
        }
    } else {
        for (int id : {LAYOUT_CUSTOM_GROUP, LAYOUT_CUSTOM_CELLS, LAYOUT_REPEAT_PAGE}) show(id, false);
        for (int id : {LAYOUT_PLAIN1, LAYOUT_PLAIN2, LAYOUT_PLAIN3}) show(id, true);
        enable(LAYOUT_NOT_CUSTOM, true);
    }
    show(LAYOUT_TILE_VALUE1, tiling);
    show(LAYOUT_TILE_VALUE2, tiling);
    show(LAYOUT_OTHER_VALUE, !tiling);
}

void LayoutPageInit(HWND page, PrintJobRecord *job, int fromState, int resetSize) {
    PrintPageEntry *entry = CurrentEntry(job);
    PreviewState *state = PreviewStateOf(job);
    // Leaves the controls untouched when there is no current entry, for example after the last
    // selected item was deselected.
    if (!entry || !state) return;
    WorldRect &placed = state->placed, &natural = state->natural;
    if (PrintIsSimpleLayout(job)) {
        if (fromState) {
            if (resetSize) {
                placed = natural;
            } else {
                // Moves the placed rectangle to the natural one's top left corner and keeps its
                // size.
                WorldRectOffset(&placed, natural.left - placed.left, natural.top - placed.top);
            }
        } else {
            const WorldRect &extent = entry->pageExtent;
            const int32_t halfWidth = job->paperWidth / 2, halfHeight = job->paperHeight / 2;
            // The extent is measured from the paper's centre with y upwards, the result from its
            // top left corner with y downwards. On paper of 2000 by 3000 an extent with left -500
            // and top 700 gives left 500 and top 800.
            natural = {extent.left + halfWidth, halfHeight - extent.top, extent.right + halfWidth,
                       halfHeight - extent.bottom};
            // The scaled size stays within the largest length (1800 inches).
            const int64_t limit = 100LL * PRINT_MAX_LENGTH;
            const int32_t width = natural.right - natural.left, height = natural.bottom - natural.top;
            // Largest per cent that keeps the scaled side within the limit: a natural width of a
            // tenth of PRINT_MAX_LENGTH allows 1000. A width of 0 divides by 1, and a result below
            // 1 falls back to 100.
            int64_t maxX = limit / (width ? width : 1), maxY = limit / (height ? height : 1);
            if (maxX < 1) maxX = 100;
            if (maxY < 1) maxY = 100;
            NumboxSetMaximum(page, LAYOUT_SCALE_X, static_cast<double>(maxX), -1);
            NumboxSetMaximum(page, LAYOUT_SCALE_Y, static_cast<double>(maxY), -1);
            placed = entry->cellRect;
            // An empty cellRect means no placement is stored yet. Setting fromState sends the
            // natural rectangle through the flag handling below, while a stored placement is taken
            // as it stands.
            if (PageRectEmpty(placed)) {
                placed = natural;
                fromState = 1;
            }
        }
        if (fromState) {
            const uint32_t flags = entry->placementFlags;
            const int32_t width = placed.right - placed.left, height = placed.bottom - placed.top;
            // Fit wins over centre and centre over tiling. Centring keeps the size: a width of 500
            // on paper of 2000 starts at 750.
            if (flags & PRINT_PLACE_FIT) {
                PrintFitRect(job, &natural, &placed, (flags & PRINT_PLACE_KEEP_PROPORTIONS) != 0);
            } else if (flags & PRINT_PLACE_CENTRE) {
                placed.left = job->paperWidth / 2 - width / 2;
                placed.top = job->paperHeight / 2 - height / 2;
                placed.right = placed.left + width;
                placed.bottom = placed.top + height;
            } else if (PrintTiled(job)) {
                placed = {job->printableOffsetX, job->printableOffsetY, job->printableOffsetX + width,
                          job->printableOffsetY + height};
            }
            entry->cellRect = placed;
        }
        // Tiles are computed from printRect, so the placed rectangle has to be final by now.
        if (PrintTiled(job)) {
            job->printRect = placed;
            PrintComputeTiles(job, 1.0);
        }
    } else {
        // Other layouts take both rectangles from the selected item in PreviewSyncSelection, so
        // the boxes wait for the next paint.
        state->refreshBoxes = 1;
    }
    // A position out of range sets both edges of that axis to 0, and Scale then yields 1 for it.
    if (placed.top < -PRINT_MAX_LENGTH || placed.top > PRINT_MAX_LENGTH) placed.top = placed.bottom = 0;
    if (placed.left < -PRINT_MAX_LENGTH || placed.left > PRINT_MAX_LENGTH) placed.left = placed.right = 0;
    LayoutPageShowPlacement(page, state);
    const uint32_t flags = entry->placementFlags;
    CheckDlgButton(page, LAYOUT_FIT, flags & PRINT_PLACE_FIT ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, LAYOUT_CENTRE, flags & PRINT_PLACE_CENTRE ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, LAYOUT_KEEP, flags & PRINT_PLACE_KEEP_PROPORTIONS ? BST_CHECKED : BST_UNCHECKED);
    // Runs last because it refines the plain marks just set: centre follows fit, and several
    // selected items can show the third state.
    LayoutPageUpdateControls(page, job, 0);
}

int LayoutPageRead(HWND page, PrintJobRecord *job) {
    PrintPageEntry *entry = CurrentEntry(job);
    const PreviewState *state = static_cast<const PreviewState *>(job->dialogState);
    if (entry) {
        const uint32_t flags = entry->placementFlags;
        // The options come from the entry's flags, not from the check boxes. The three bits are
        // cleared together first so that old ones do not linger.
        job->printOptions = (job->printOptions & ~(PrintBit(2) | PrintBit(3) | PrintBit(4))) |
                            (flags & PRINT_PLACE_CENTRE ? PrintBit(2) : 0) | (flags & PRINT_PLACE_FIT ? PrintBit(3) : 0) |
                            (flags & PRINT_PLACE_KEEP_PROPORTIONS ? PrintBit(4) : 0);
        if (state) {
            const WorldRect &p = state->placed, &n = state->natural;
            job->scaleX = Scale(p.right - p.left, n.right - n.left);
            job->scaleY = Scale(p.bottom - p.top, n.bottom - n.top);
        }
        LayoutStorePlacement(job);
    }
    // Read from the boxes themselves, so this works without an entry too. Bit 1 records that
    // either scale differs from 100.
    const int32_t scaleX = static_cast<int32_t>(NumboxGetValue(page, LAYOUT_SCALE_X, -1));
    const int32_t scaleY = static_cast<int32_t>(NumboxGetValue(page, LAYOUT_SCALE_Y, -1));
    if (scaleX != 100 || scaleY != 100)
        job->printOptions |= PrintBit(1);
    else
        job->printOptions &= ~PrintBit(1);
    return 1;
}

// Takes a page number, not an index into the page list. On 0 the caller's rectangle is left
// unwritten.
int LayoutGetPlacement(PrintJobRecord *job, int32_t page, WorldRect *placement) {
    const PrintPageEntry *entry = PrintFindPageEntry(job, page);
    if (!entry) return 0;
    *placement = entry->cellRect;
    return 1;
}

int LayoutSetPlacement(PrintJobRecord *job, int32_t page, const WorldRect *placement) {
    PrintPageEntry *entry = PrintFindPageEntry(job, page);
    if (!entry) return 0;
    // Stored unchecked; an empty rectangle makes LayoutPageInit start again from the natural size.
    entry->cellRect = *placement;
    return 1;
}

void LayoutStorePlacement(PrintJobRecord *job) {
    const PreviewState *state = static_cast<const PreviewState *>(job->dialogState);
    // Elsewhere the placed rectangle is derived from a sheet item and must not overwrite an entry.
    if (!state || !PrintIsSimpleLayout(job)) return;
    if (PrintPageEntry *entry = PrintCurrentPageEntry(job)) entry->cellRect = state->placed;
}
