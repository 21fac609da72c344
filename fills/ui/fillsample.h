/* Fill samples and library pickers: the sample painter of the fill panels (with its
 * cached off-screen picture in the FillDialogState), the painter of one fill record,
 * the grid cell painter by fill type, the popup picker of the panels, the drop-down
 * grid used inside dialogs, the application of a pick to a fill record, deletion of a
 * library entry and the panels' import command. */
#ifndef NORVA_FILLS_UI_FILLSAMPLE_H
#define NORVA_FILLS_UI_FILLSAMPLE_H

#include <windows.h>

#include <cstdint>

#include "fills/ui/fillhost.h"
#include "fills/fills.h"

struct ClrUIContext;

/* What a library cell is drawn from: the fill record gives the library (its type,
 * a texture's library name), the colour context draws, and for vector patterns the
 * list box item `listItem` of `listDialog` names the files. Kept by the caller for
 * as long as the popup or grid lives. */
struct LibraryCell {
    const FillRecord *record;
    ClrUIContext *colours;
    HWND listDialog;
    int32_t listItem;
};

/* Paints the state's current fill into the window: the picture is made in the state's
 * memory context (sampleDC, sampleBitmap) when sampleDirty is set, and copied. The
 * current button is the fill page's (FILLPAGE_BUTTON_*): a kind with a library or an
 * editor behind the sample gets the drop-down corner. Paints
 * nothing when the off-screen picture cannot be made. */
void PaintFillSample(HWND window, HDC dc, int currentButton, FillDialogState *state);
/* Deletes the cached picture and its memory context (the state's owner calls it when
 * the state ends) and marks the sample dirty. */
void FillSampleFreeCache(FillDialogState *state);
/* Paints one fill record into the rectangle by its type (the state gives the colour
 * context, the fountain steps and the PostScript brush; may be null). */
void PaintFillRecord(HDC dc, const FillRecord *record, const RECT *rect, FillDialogState *state);
/* Two-colour library pattern `index` with the default colours and tile geometry, one
 * tile over the rectangle. */
void DrawLibraryPattern(HDC dc, const RECT *rect, int index, ClrUIContext *colours);
/* Grid cell painter: entry `index` of the library of the cell's record type.
 * `cell` is the address of a LibraryCell. */
void DrawLibraryCell(HDC dc, const RECT *rect, int index, uint32_t cell);

/* The popup grid (192 by 144 pixels, 4 by 3 cells) below the rectangle; the picked
 * index, or -1. Nothing is shown when count is 0 or less. */
int ShowLibraryPopup(HWND parent, const RECT *rect, HMENU menu, int count, LibraryCell *host);
/* The panels' picker: popup at the top-right corner of item anchorItem of `parent`,
 * for fill types 7 to 11; the pick is applied to the record. Answers the index, -1
 * when nothing was picked; a pick outside the library changes nothing. `count` is the
 * number of entries of the vector file list box listItem (type 10). */
int PickFromLibrary(HWND parent, int listItem, int anchorItem, FillRecord *record, ClrUIContext *colours, int count,
                    int fromDialog);
int PickFromLibraryTest(HWND parent, int listItem, int anchorItem, FillRecord *record, ClrUIContext *colours,
                        int count, int fromDialog);

/* Turns item gridItem of the dialog into a drop-down grid of the record's library
 * (52-pixel cells, 3 by 3). `host` supplies the cell painter's data and must outlive
 * the grid; for type 10 its list item is refilled first. 1 on success. */
int CreateLibraryGrid(HWND dialog, int listItem, FillRecord *record, int gridItem, LibraryCell *host);
/* Maps the grid's notification (1 and 3: the grid's selection; 5: the count is set
 * and -1 answered; others -1) to an index and applies it to the record as
 * PickFromLibrary does. */
int PickFromLibraryGrid(HWND dialog, int listItem, int gridItem, FillRecord *record, int count, int fromDialog,
                        int command, void *host);

/* Command 104 of the panels: deletes entry `index` of the record type's library after
 * asking (two-colour patterns from the library; vector patterns, as files inside the
 * vector-pattern directory, named by list box item listItem). */
void DeleteLibraryEntry(HWND dialog, int index, FillRecord *record, int listItem);
/* Command 105 of the panels: imports a picture into the two-colour library or a
 * drawing into the vector fill. Non-zero on success. */
int ImportLibraryEntry(FillDialogState *state, HWND dialog, int listItem);
/* Releases an image entry: its image, then the entry. */
void ReleaseImageEntry(uint32_t entry);

#endif
