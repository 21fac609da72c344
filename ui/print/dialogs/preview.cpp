// The print preview control: its state in the job record, the window procedure, selection,
// handle drags, the rubber band, the rulers, the title line, the context menu and printing
// the current sheet. Painting and page pictures are in previewpaint.cpp.
#include "ui/print/dialogs/preview.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "graphics/cgi/cgi.h"
#include "ui/print/dialogs/layoutpage.h"
#include "ui/framework/framework.h"
#include "print/job/job.h"
#include "ui/print/dialogs/printoptions.h"
#include "ui/print/printjobdrv.h"
#include "ui/print/printjobrun.h"
#include "ui/print/printowned.h"
#include "print/postscript/postscript.h"
#include "ui/controls/controls.h"
#include "ui/print/dialogs/sepspage.h"
#include "resources/resource.h"
#include "base/base.h"

namespace {

// One drag at a time in the process.
struct DragValues {
    // Code of the handle being dragged, 0 for none. The sides are bits: 1 bottom, 2 right, 4 top,
    // 8 left, so 6 is the top right corner and 15 the whole rectangle. Markers add 16 to a corner
    // code.
    int handle = 0;
    // Kept on each mouse move so that Paint can choose a cursor without a new mouse message.
    POINT lastMouse = {0, 0};
    // Runs from the anchor to the mouse and may be turned around; XorBand and ButtonUp sort the
    // corners.
    RECT band = {0, 0, 0, 0};
    POINT anchor = {0, 0};
    bool bandActive = false;
    // Set when the selection changes and used up by the next visible paint.
    bool refreshCursor = false;
    // Shared by the process: the first RulersCreate loads it and WM_DESTROY deletes it.
    HBITMAP corner = nullptr;
};
DragValues g_drag;

// Must stay in step with the anchors in PreviewAddItem, which are paired with these codes by
// index. It is also the search order of PreviewHitTest, where the first enabled handle under the
// point wins.
const int32_t kHandleOrder[PREVIEW_HANDLE_COUNT] = {15, 12, 6, 3, 9, 8, 2, 4, 1, 28, 22, 19, 25};

// The job pointer sits in the window's extra bytes, where WM_USER puts it. Until then it is null,
// and StateOf passes the null on.
PrintJobRecord *JobOf(HWND control) { return reinterpret_cast<PrintJobRecord *>(GetWindowLongPtrA(control, 0)); }
PreviewState *StateOf(PrintJobRecord *job) { return job ? static_cast<PreviewState *>(job->dialogState) : nullptr; }

bool Simple(PrintJobRecord *job) { return PrintIsSimpleLayout(job) != 0; }
bool Mirrored(const PrintJobRecord *job) { return (job->printOptions & PrintBit(10)) != 0; }

PrintPageEntry *EntryOfItem(PrintJobRecord *job, const PreviewItem &item) {
    if (!job->pageList || item.pageIndex < 0) return nullptr;
    // The list must hold at least this many entries: with 4 pages counted but a range of 3 to 12,
    // indexes up to 9 are accepted.
    const int32_t length = std::max(job->pageCount, job->lastPage - job->firstPage + 1);
    if (item.pageIndex >= length) return nullptr;
    return PrintFindPageEntry(job, job->pageList[item.pageIndex]);
}

// The form decides how the handle is freed, so it must match what the slot holds. The slot is
// reset afterwards so that no freed handle stays behind.
void ReleasePicture(PreviewPicture *p) {
    if (p->form == PREVIEW_PICTURE_BITMAP) DeleteObject(static_cast<HBITMAP>(p->picture));
    else if (p->form == PREVIEW_PICTURE_PACKED) GlobalFree(static_cast<HGLOBAL>(p->picture));
    *p = PreviewPicture{};
}

// Frees the slots before the array that holds them, then clears pointer and count together, so a
// second call finds nothing to do.
void ReleaseCache(PreviewState *s) {
    if (!s->pictures) return;
    for (int32_t i = 0; i < s->pictureCount; ++i)
        for (PreviewPicture &p : s->pictures[i].slots) ReleasePicture(&p);
    std::free(s->pictures);
    s->pictures = nullptr;
    s->pictureCount = 0;
}

HWND PageOf(HWND control) { return GetParent(control); }

// The dialog's page by key: 1 layout, 2 separations, 3 options.
HWND HostPage(HWND control, int32_t key) {
    // The control sits on a page and the page in the dialog, hence two steps up. Without a page
    // the look-up gets a null dialog.
    HWND page = PageOf(control);
    HWND dialog = page ? GetParent(page) : nullptr;
    return PrintTabPageByKey(dialog, key);
}

void SendHelp(HWND control) {
    // Fills in what a help request for this control would carry and sends it to the page. Sending
    // it to the control would loop, since its own WM_HELP case calls this function.
    HELPINFO info = {};
    info.cbSize = sizeof info;
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = PREVIEW_CTRL_ID;
    info.hItemHandle = control;
    GetCursorPos(&info.MousePos);
    SendMessageA(PageOf(control), WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

// Gives the space that the rulers take at the left and top, 0 without rulers. PreviewDragHandle
// passes it on as r, so drags use a mapping that leaves room for them.
int CornerSize(PreviewState *s) {
    RECT r = {0, 0, 0, 0};
    if (s && s->rulers) RulerGetWindowRect(s->rulers, RULER_CORNER, &r);
    return std::max(r.right, r.bottom);
}

// Opposite handles share a cursor. Code 0 and the markers from 19 to 28 fall through to the arrow.
void SetCursorFor(int code) {
    LPCSTR id = IDC_ARROW;
    switch (code) {
    case 1: case 4: id = IDC_SIZENS; break;
    case 2: case 8: id = IDC_SIZEWE; break;
    case 3: case 12: id = IDC_SIZENWSE; break;
    case 6: case 9: id = IDC_SIZENESW; break;
    case 15: id = IDC_SIZEALL; break;
    default: break;
    }
    SetCursor(LoadCursorA(nullptr, id));
}

// UpdateWindow sends the paint message directly, so the new picture is on screen when this
// returns. The background is not erased first.
void PaintNow(HWND control) {
    InvalidateRect(control, nullptr, FALSE);
    UpdateWindow(control);
}

// The layout page's enabling pass, boxes at the next paint, a repaint at once.
void SelectionChanged(HWND control, PrintJobRecord *job) {
    PreviewState *s = StateOf(job);
    // The pass may set currentItem to -1 when nothing is selected, so it runs before the paint
    // that uses it.
    if (HWND page = PageOf(control)) LayoutPageUpdateControls(page, job, 0);
    if (s) s->refreshBoxes = 1;
    PaintNow(control);
}

// Toggles (shift) or selects the topmost item under the point; 1 when anything changed.
int SelectAt(PreviewState *s, POINT p, bool shift) {
    int changed = 0;
    int hit = -1;
    for (int i = s->itemCount - 1; i >= 0; --i)
        if (PtInRect(&s->items[i].deviceRect, p)) {
            hit = i;
            break;
        }
    if (hit >= 0) {
        PreviewItem &item = s->items[hit];
        if (shift) {
            item.selected = !item.selected;
            changed = 1;
            if (item.selected) {
                s->currentItem = hit;
            } else if (s->currentItem == hit) {
                // The current item must be a selected one, so the first item still selected takes
                // over, or none.
                s->currentItem = -1;
                for (int i = 0; i < s->itemCount; ++i)
                    if (s->items[i].selected) {
                        s->currentItem = i;
                        break;
                    }
            }
        } else {
            // A click on an item that was selected but not current counts as a change too, because
            // title and boxes follow the current item.
            if (!item.selected || s->currentItem != hit) changed = 1;
            item.selected = 1;
            s->currentItem = hit;
        }
    }
    // A plain click leaves at most the hit item selected. With hit at -1, a click beside the
    // items, the loop clears every selection.
    if (!shift) {
        for (int i = 0; i < s->itemCount; ++i) {
            if (i == hit || !s->items[i].selected) continue;
            s->items[i].selected = 0;
            changed = 1;
            if (s->currentItem == i) s->currentItem = -1;
        }
    }
    return changed;
}

// XOR outline style: blue dotted pen, hollow brush, NOT-XOR mix, transparent background.
void XorRect(HDC dc, RECT r, bool mirrored) {
    if (mirrored) std::swap(r.left, r.right);
    // With this mix mode a second identical rectangle restores the pixels, so the same call draws
    // and erases. The pen must be out of the context before it can be deleted.
    HPEN pen = CreatePen(PS_DOT, 1, RGB(0, 0, 255));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
    const int oldRop = SetROP2(dc, R2_NOTXORPEN);
    const int oldBk = SetBkMode(dc, TRANSPARENT);
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    SetBkMode(dc, oldBk);
    SetROP2(dc, oldRop);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

// Sorts the corners first, so a band pulled up or to the left works as well. Each drawn band needs
// a second call with the same values to vanish.
void XorBand(HWND control, const RECT &band) {
    HDC dc = GetDC(control);
    RECT r = {std::min(band.left, band.right), std::min(band.top, band.bottom), std::max(band.left, band.right),
              std::max(band.top, band.bottom)};
    XorRect(dc, r, false);
    ReleaseDC(control, dc);
}

// One selected item with the flag is enough, since a drag works on a single placed rectangle.
bool KeepsProportions(PrintJobRecord *job, PreviewState *s) {
    if (job->layoutKind == 9) return true;
    for (int i = 0; i < s->itemCount; ++i) {
        if (!s->items[i].selected) continue;
        const PrintPageEntry *e = EntryOfItem(job, s->items[i]);
        if (e && (e->placementFlags & PRINT_PLACE_KEEP_PROPORTIONS)) return true;
    }
    // Before the simple layout has any items, the current page's entry answers instead.
    if (Simple(job) && s->itemCount == 0)
        if (const PrintPageEntry *e = PrintCurrentPageEntry(job))
            return (e->placementFlags & PRINT_PLACE_KEEP_PROPORTIONS) != 0;
    return false;
}

// A divisor of 0 returns the value unchanged, where MulDiv would give -1.
int32_t Mul(int32_t a, int32_t b, int32_t c) { return c ? MulDiv(a, b, c) : a; }

void WriteBox(HWND page, int id, int32_t value) {
    HWND box = GetDlgItem(page, id);
    // A disabled box is skipped and sends no change message; PreviewDragHandle has its own way for
    // the height because of this.
    if (!box || !IsWindowEnabled(box)) return;
    if (!NumboxSetValue(page, id, value, -1)) SetDlgItemInt(page, id, static_cast<UINT>(value), TRUE);
    // Tells the page of the change as though the user had typed it, so its usual handling of edits
    // runs.
    SendMessageA(page, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), reinterpret_cast<LPARAM>(box));
}

void RulersCreate(HWND control, PrintJobRecord *job, PreviewState *s) {
    // Keeps the existing rulers, so attaching a job twice does not build a second set.
    if (s->rulers) return;
    const HINSTANCE module = UtilGetResourceModule();
    if (!RulerRegisterClass(module)) return;
    HRULER engine = RulerCreate();
    // Takes the registration back here, because RulersDestroy returns early without an engine and
    // would not do it.
    if (!engine) {
        RulerUnregisterClass(module);
        return;
    }
    s->rulers = engine;
    RulerSetNotify(engine, control, PREVIEW_RULER_NOTIFY_ID);
    RulerSetOwner(engine, control);
    RulerSetHostWindow(engine, control);
    s->rulerParam[0] = static_cast<int32_t>(reinterpret_cast<intptr_t>(engine));
    for (int role : {RULER_CORNER, RULER_VERTICAL, RULER_HORIZONTAL}) {
        RulerCreateParam param = {engine, role};
        s->rulerParam[1] = role;
        // The windows start hidden and one pixel large. RulerLayout and RulerShow come after the
        // scale, unit and position are set.
        CreateWindowExA(0, "VKX60_Ruler", "", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 1, 1, control, nullptr, module, &param);
    }
    RulerSetScale(engine, 1.0, 1.0);
    RulerSetUnit(engine, static_cast<UnitKind>(s->unitKind), RULER_BIT_HORZ | RULER_BIT_VERT);
    RulerSetPosition(engine, POINT{0, 0}, RULER_BIT_HORZ | RULER_BIT_VERT);
    RulerSetOption(engine, 1);
    if (!g_drag.corner) g_drag.corner = LoadBitmapA(module, MAKEINTRESOURCEA(IDB_PREVIEW_CORNER));
    RulerSetCornerBitmap(engine, g_drag.corner);
    RulerLayout(engine, RULER_BIT_HORZ | RULER_BIT_VERT);
    RulerSetOption2(engine, 1);
    RulerShow(engine, RULER_BIT_HORZ | RULER_BIT_VERT, TRUE);
    (void)job;
}

void RulersDestroy(PreviewState *s) {
    if (!s || !s->rulers) return;
    // The two bits cover the horizontal and vertical rulers, so the corner window goes separately.
    // The windows must be gone before the engine they use, and before the class, which Windows
    // does not unregister while a window of it exists.
    RulerDestroyWindows(s->rulers, RULER_BIT_HORZ | RULER_BIT_VERT);
    if (HWND corner = RulerGetWindow(s->rulers, RULER_CORNER)) DestroyWindow(corner);
    RulerDestroy(s->rulers);
    RulerUnregisterClass(UtilGetResourceModule());
    // WM_DESTROY and PreviewStateFree both come here; the null makes the later call do nothing.
    s->rulers = nullptr;
    s->rulerParam[0] = s->rulerParam[1] = 0;
}

// The first gap of each ruler's stop list back into the job.
void GapsFromRulers(HWND control, PrintJobRecord *job, PreviewState *s) {
    // A pair holds a cell size and the gap after it. The layout has one gap per direction, so the
    // first one stands for the rest: if it becomes 20, the next paint sets the gaps between all
    // columns to 20.
    RulerStopList horz = {}, vert = {};
    if (RulerGetHorzStops(s->rulers, &horz) && horz.count > 0) job->gapX = horz.pairs[0][1];
    if (RulerGetVertStops(s->rulers, &vert) && vert.count > 0) job->gapY = vert.pairs[0][1];
    // The layout has to be rebuilt from the new gaps before the page and the next paint read it.
    PrintRebuildLayout(job);
    if (HWND page = PageOf(control)) LayoutPageInit(page, job, 1, 0);
    s->rulersDirty = 1;
    InvalidateRect(control, nullptr, FALSE);
}

void ContextMenu(HWND control, PrintJobRecord *job, PreviewState *s, POINT client) {
    HMENU menu = LoadMenuA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDR_PREVIEW_MENU));
    if (!menu) return;
    HMENU sub = GetSubMenu(menu, 0);
    const bool contents = (job->printOptions & PrintBit(23)) != 0;
    CheckMenuItem(sub, ID_PREVIEW_CONTENTS, contents ? MF_CHECKED : MF_UNCHECKED);
    // Colours matter only while the contents are shown, so the entry is grey without them.
    EnableMenuItem(sub, ID_PREVIEW_COLOURS, contents ? MF_ENABLED : MF_GRAYED);
    CheckMenuItem(sub, ID_PREVIEW_COLOURS, (job->printOptions & PrintBit(24)) ? MF_CHECKED : MF_UNCHECKED);
    // The expanded view drags outlines whatever liveDrag says, so the entry is shown unchecked and
    // grey while the stored choice stays.
    if (s->expandedView) {
        CheckMenuItem(sub, ID_PREVIEW_LIVE_DRAG, MF_UNCHECKED);
        EnableMenuItem(sub, ID_PREVIEW_LIVE_DRAG, MF_GRAYED);
    } else {
        CheckMenuItem(sub, ID_PREVIEW_LIVE_DRAG, s->liveDrag ? MF_CHECKED : MF_UNCHECKED);
    }
    POINT screen = client;
    ClientToScreen(control, &screen);
    HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    // The chosen id comes back as the result and no WM_COMMAND is sent. Closing the menu without a
    // choice gives 0, which the switch ignores.
    const int command = TrackPopupMenu(sub, TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, screen.x, screen.y, 0,
                                       control, nullptr);
    DestroyMenu(menu);
    SetCursor(old);
    HWND page = PageOf(control);
    switch (command) {
    case ID_PREVIEW_CONTENTS: {
        job->printOptions ^= PrintBit(23);
        const bool on = (job->printOptions & PrintBit(23)) != 0;
        InvalidateRect(control, nullptr, FALSE);
        CheckDlgButton(page, LAYOUT_PREVIEW_CONTENTS, on ? BST_CHECKED : BST_UNCHECKED);
        // The plate list is used only for jobs with separations, and only while the contents are
        // shown.
        if (job->handle && (job->handle->pageFlags & PrintBit(3))) EnableWindow(GetDlgItem(page, LAYOUT_PREVIEW_PLATE), on);
        break;
    }
    case ID_PREVIEW_COLOURS:
        job->printOptions ^= PrintBit(24);
        InvalidateRect(control, nullptr, FALSE);
        break;
    case ID_PREVIEW_LIVE_DRAG:
        s->liveDrag = !s->liveDrag;
        // The same choice also appears on the options page, so that page is told of it.
        PrintOptionsRefresh(HostPage(control, 3), job, s->liveDrag);
        break;
    case ID_PREVIEW_PRINT: PreviewPrintNow(page, job); break;
    case ID_PREVIEW_HELP: SendHelp(control); break;
    default: break;
    }
}

void ButtonDown(HWND control, PrintJobRecord *job, PreviewState *s, POINT p, bool shift) {
    SetFocus(control);
    // Only selected items have handles that respond. A press on an unselected item therefore gives
    // 0, selects it, and is tested again so that the same press can start a drag.
    int code = PreviewHitTest(s, p);
    bool changed = false;
    if (code == 0 || shift) {
        changed = SelectAt(s, p, shift) != 0;
        if (changed) {
            g_drag.refreshCursor = true;
            SelectionChanged(control, job);
            code = PreviewHitTest(s, p);
        }
        // With shift held the press only toggles the selection and starts no handle drag.
        if (shift) code = 0;
        if (code == 0) {
            // A press that changed the selection and left a current item is finished. On empty
            // space currentItem becomes -1, so the rubber band starts.
            if (changed && s->currentItem >= 0) return;
            g_drag.bandActive = true;
            g_drag.band = {p.x, p.y, p.x, p.y};
            g_drag.anchor = p;
            SetCapture(control);
            return;
        }
    }
    // The handle seen on the left belongs to the sheet's right edge when mirrored, so those two
    // bits swap: 12 becomes 6. Codes with both bits or neither, such as 15 or 4, and the markers
    // stay as they are.
    if (Mirrored(job)) {
        const int lr = code & (2 | 8);
        if (code < 16 && (lr == 2 || lr == 8)) code ^= (2 | 8);
    }
    g_drag.handle = code;
    // PreviewDragHandle works from these start values on each move, so rounding errors do not add
    // up over a long drag.
    s->dragStart = p;
    s->dragLeft = s->placed.left;
    s->dragTop = s->placed.top;
    s->dragWidth = s->placed.right - s->placed.left;
    s->dragHeight = s->placed.bottom - s->placed.top;
    SetCapture(control);
    // Without live dragging only outlines move. Old outlines are emptied, and the first move will
    // paint the full picture once before they appear.
    if (!s->liveDrag || s->expandedView) {
        for (int i = 0; i < s->itemCount; ++i) WorldRectSetEmpty(&s->items[i].outline);
        s->firstMovePending = 1;
    }
}

void ButtonUp(HWND control, PrintJobRecord *job, PreviewState *s) {
    if (g_drag.handle) {
        // Losing the capture and clearing the handle end the drag; from here on Paint resets
        // outlineDrag by itself.
        ReleaseCapture();
        g_drag.handle = 0;
        s->outlineDrag = 0;
        s->firstMovePending = 0;
        // Tiles are recomputed only when the drag ends. On success the rectangle returns to the
        // printable corner with its new size, as a tiled page has a fixed start.
        if (PrintTiled(job)) {
            job->printRect = s->placed;
            if (PrintComputeTiles(job, 1.0)) {
                const int32_t w = s->placed.right - s->placed.left, h = s->placed.bottom - s->placed.top;
                s->placed = {job->printableOffsetX, job->printableOffsetY, job->printableOffsetX + w,
                             job->printableOffsetY + h};
            }
        }
        InvalidateRect(control, nullptr, FALSE);
        return;
    }
    if (!g_drag.bandActive) return;
    // Drawing the last band once more removes it from the screen.
    XorBand(control, g_drag.band);
    g_drag.bandActive = false;
    RECT band = {std::min(g_drag.band.left, g_drag.band.right), std::min(g_drag.band.top, g_drag.band.bottom),
                 std::max(g_drag.band.left, g_drag.band.right), std::max(g_drag.band.top, g_drag.band.bottom)};
    bool any = false;
    for (int i = 0; i < s->itemCount; ++i) {
        const RECT &d = s->items[i].deviceRect;
        // An item must lie wholly inside the band, edges included. Items already selected stay so,
        // and the last enclosed one becomes current.
        if (d.left >= band.left && d.right <= band.right && d.top >= band.top && d.bottom <= band.bottom) {
            s->items[i].selected = 1;
            s->currentItem = i;
            any = true;
        }
    }
    if (any) {
        g_drag.refreshCursor = true;
        SelectionChanged(control, job);
    }
    ReleaseCapture();
}

void MouseMove(HWND control, PrintJobRecord *job, PreviewState *s, POINT p) {
    g_drag.lastMouse = p;
    if (g_drag.handle) {
        // Paints the full picture while outlineDrag is still 0, then switches to outlines, so they
        // move over a complete image.
        if (s->firstMovePending) {
            PaintNow(control);
            s->outlineDrag = 1;
            s->firstMovePending = 0;
        }
        PreviewDragHandle(control, job, g_drag.handle, p);
    } else if (g_drag.bandActive) {
        // A band without extent was not drawn, so there is nothing to erase. Otherwise the old
        // band goes before the new one is stored, or its corners would be lost.
        if (g_drag.band.left != g_drag.band.right || g_drag.band.top != g_drag.band.bottom) XorBand(control, g_drag.band);
        g_drag.band = {g_drag.anchor.x, g_drag.anchor.y, p.x, p.y};
        XorBand(control, g_drag.band);
    } else {
        SetCursorFor(PreviewHitTest(s, p));
    }
    // Tracked during drags as well, so the rulers can follow the mouse throughout.
    if (s->rulers) RulerTrackMouse(s->rulers, p);
}

void Paint(HWND control, PrintJobRecord *job, PreviewState *s) {
    if (!g_drag.handle && s) s->outlineDrag = 0;
    // BeginPaint and EndPaint are still needed to validate the window; without them Windows would
    // send WM_PAINT again and again.
    if (!(GetWindowLongA(control, GWL_STYLE) & WS_VISIBLE) || !job || !s) {
        PAINTSTRUCT ps;
        BeginPaint(control, &ps);
        EndPaint(control, &ps);
        return;
    }
    PreviewPaint(control, job);
    PreviewUpdateTitle(control, job);
    // The stop lists are rebuilt only after a change in the layout, not at each paint.
    if (s->rulersDirty) {
        RECT client;
        GetClientRect(control, &client);
        const int r = CornerSize(s);
        HRULER e = s->rulers;
        // A single cell has no gaps to drag and layout kind 9 shows none, so both rulers get empty
        // stop lists.
        if (job->rows * job->columns == 1 || job->layoutKind == 9) {
            RulerSetStyle(e, 1);
            RulerStopList none = {};
            RulerSetHorzStops(e, &none);
            RulerSetVertStops(e, &none);
        } else {
            RulerSetStyle(e, 16);
            POINT origin = PreviewAreaOrigin();
            const int64_t wx = static_cast<int64_t>(job->paperWidth) + job->printableOffsetX;
            // Turns the margins from sheet units into pixels as a share of the paper. With a
            // client width of 500, r 20, origin 10, a left margin of 200 and wx 2000 this gives 10
            // + 500 * 200 / 2000 = 60. A size of 0 skips the division.
            POINT offset = {
                origin.x + static_cast<LONG>(wx ? (static_cast<int64_t>(client.right) + r - 2 * origin.x) *
                                                      job->marginLeft / wx
                                                : 0),
                origin.y + static_cast<LONG>(job->paperHeight ? (static_cast<int64_t>(client.bottom) + r - 2 * origin.y) *
                                                                    job->marginTop / job->paperHeight
                                                              : 0)};
            RulerSetOffset(e, offset, RULER_BIT_HORZ | RULER_BIT_VERT);
            RulerSetStopOption(e, 1);
            int32_t sw = 0, sh = 0;
            PrintKindSignatureSize(job, &sw, &sh);
            // Cells are scaled so that the columns and rows with their gaps and margins fill the
            // paper. Width 2000, margins of 100 each, a gap of 50 and two columns of 1000 give fx
            // = 1750 / 2000 = 0.875. The smaller factor serves both directions, which keeps the
            // cell's shape.
            if (!job->exactLayout && sw > 0 && sh > 0) {
                const double fy = (static_cast<double>(job->paperHeight) + job->printableOffsetY -
                                   static_cast<double>(job->gapY) * (job->rows - 1) - job->marginBottom - job->marginTop) /
                                  (static_cast<double>(sh) * job->rows);
                const double fx = (static_cast<double>(job->paperWidth) + job->printableOffsetX -
                                   static_cast<double>(job->gapX) * (job->columns - 1) - job->marginRight - job->marginLeft) /
                                  (static_cast<double>(sw) * job->columns);
                const float f = static_cast<float>(std::min(fx, fy));
                sw = static_cast<int32_t>(sw * f);
                sh = static_cast<int32_t>(sh * f);
            }
            // The count is held between 0 and RULER_MAX_STOPS, the size of the list. The last cell
            // has no gap after it: three columns of 500 with gap 20 give 500/20, 500/20, 500/0.
            auto build = [](int32_t count, int32_t size, int32_t gap) {
                RulerStopList l = {};
                l.count = std::min<int32_t>(std::max<int32_t>(count, 0), RULER_MAX_STOPS);
                l.lead = 0;
                for (int32_t i = 0; i < l.count; ++i) {
                    l.pairs[i][0] = size;
                    l.pairs[i][1] = i + 1 < l.count ? gap : 0;
                }
                return l;
            };
            const RulerStopList horz = build(job->columns, sw, job->gapX);
            const RulerStopList vert = build(job->rows, sh, job->gapY);
            RulerSetHorzStops(e, &horz);
            RulerSetVertStops(e, &vert);
        }
        RulerRepaint(e, RULER_BIT_HORZ | RULER_BIT_VERT, TRUE);
        s->rulersDirty = 0;
    }
    // A changed selection can put a handle under a mouse that has not moved, so the cursor is
    // chosen again once the paint is done.
    if (g_drag.refreshCursor) {
        g_drag.refreshCursor = false;
        SetCursorFor(PreviewHitTest(s, g_drag.lastMouse));
    }
}

}  // namespace

/* ---- State ---- */

PreviewState *PreviewStateOf(PrintJobRecord *job) {
    if (!job) return nullptr;
    PrintRunAttach(job);  // the record frees and copies the state through the run
    // Zeroed memory is the start state: no items, pictures or rulers, and currentItem 0. The
    // result is null when memory runs out, so callers have to test it.
    if (!job->dialogState) job->dialogState = std::calloc(1, sizeof(PreviewState));
    return static_cast<PreviewState *>(job->dialogState);
}

// The state owns the four things freed here. The job's dialogState is not cleared, so the caller
// must drop that pointer itself.
void PreviewStateFree(PreviewState *s) {
    if (!s) return;
    RulersDestroy(s);
    ReleaseCache(s);
    std::free(s->items);
    std::free(s->resolutions);
    std::free(s);
}

int PreviewStateSetPrintQuality(PreviewState *s, int32_t quality) {
    if (!s) return 0;
    s->printQuality = quality;
    return 1;
}

int PreviewStateSetResolutions(PreviewState *s, const int32_t *pairs, int32_t count) {
    // The count is in pairs, so 3 means six numbers. A count of 0 is valid and empties the list.
    if (!s || count < 0 || (count > 0 && !pairs)) return 0;
    int32_t *list = nullptr;
    if (count > 0) {
        list = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * 2 * static_cast<size_t>(count)));
        if (!list) return 0;
        std::memcpy(list, pairs, sizeof(int32_t) * 2 * static_cast<size_t>(count));
    }
    // The old list goes only after the new one is filled, so a failed allocation changes nothing
    // and the source may even be the state's own list.
    std::free(s->resolutions);
    s->resolutions = list;
    s->resolutionCount = count;
    return 1;
}

int PreviewStateClone(const PreviewState *s, PreviewState **copy) {
    *copy = nullptr;
    // No state to copy counts as success with a null copy; 0 is kept for lack of memory.
    if (!s) return 1;
    PreviewState *c = static_cast<PreviewState *>(std::malloc(sizeof(PreviewState)));
    if (!c) return 0;
    *c = *s;
    // The plain copy shares the owned pointers, and freeing both states would release them twice.
    // Rulers and pictures stay with the original, while resolutions and items get their own memory
    // below.
    c->rulers = nullptr;
    c->rulerParam[0] = c->rulerParam[1] = 0;
    c->pictures = nullptr;
    c->pictureCount = 0;
    c->items = nullptr;
    c->itemCapacity = 0;
    c->resolutions = nullptr;
    c->resolutionCount = 0;
    if (!PreviewStateSetResolutions(c, s->resolutions, s->resolutionCount)) {
        std::free(c);
        return 0;
    }
    // Without items the copied count of 0 already agrees with the null array and the capacity of
    // 0.
    if (s->itemCount > 0) {
        c->items = static_cast<PreviewItem *>(std::malloc(sizeof(PreviewItem) * s->itemCount));
        if (!c->items) {
            std::free(c->resolutions);
            std::free(c);
            return 0;
        }
        std::memcpy(c->items, s->items, sizeof(PreviewItem) * s->itemCount);
        c->itemCapacity = s->itemCount;
    }
    *copy = c;
    return 1;
}

void PreviewReleasePictures(PrintJobRecord *job) {
    if (PreviewState *s = StateOf(job)) ReleaseCache(s);
}

void PreviewReleasePicture(PreviewPicture *picture) { ReleasePicture(picture); }

/* ---- Mapping, items, handles ---- */

void PreviewAreaSize(const PrintJobRecord *job, int32_t *width, int32_t *height) {
    int32_t w = job->paperWidth, h = job->paperHeight;
    // Tiled sheets overlap, so each further one adds less than a full sheet. Three across on paper
    // of 2000 with an overlap of 100 give 2 * 1900 + 2000 = 5800. Without an overlap the step is
    // the printable size.
    if (PrintTiled(job) && job->tilesAcross > 0) {
        const int32_t stepX = job->tileOverlap ? job->paperWidth - job->tileOverlap : job->printableWidth;
        const int32_t stepY = job->tileOverlap ? job->paperHeight - job->tileOverlap : job->printableHeight;
        w = (job->tilesAcross - 1) * stepX + job->paperWidth;
        // The number of rows is the tile count over the tiles across: 6 tiles, 3 across, make 2
        // rows.
        h = (job->tileCount / job->tilesAcross - 1) * stepY + job->paperHeight;
    }
    *width = w;
    *height = h;
}

void PreviewComputeMapping(const PrintJobRecord *job, int expandedView, int r, int cw, int ch, PreviewMapping *m) {
    PreviewAreaSize(job, &m->areaWidth, &m->areaHeight);
    const int32_t W = m->areaWidth, H = m->areaHeight;
    int64_t ext = std::max(W, H);
    // The expanded view uses the height for upright areas and the mean for wide ones: 3000 by 2000
    // gives 2500, so less of the window is left empty.
    if (expandedView) ext = H > W ? H : (static_cast<int64_t>(W) + H) / 2;
    if (ch < 1) ch = 1;
    // Enlarges the extent so that the rulers and 21 more pixels stay free. An extent of 3000 with
    // r 19 and a client height of 400 grows by 3000 * 40 / 400 = 300. The line before keeps the
    // divisor from being 0.
    ext += ext * (r + 21) / ch;
    m->ext = static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>(ext, 0x7fffffff)));
    // Extent over viewport gives the sheet units per pixel, the same in both directions, so shapes
    // are not distorted.
    m->viewport = std::max(1, std::min(cw, ch));
    // The middle of the space beside the rulers: r 20 and a width of 500 put it at 260.
    m->origin = {(r + cw) / 2, (r + ch) / 2};
    m->mirrored = Mirrored(job) ? 1 : 0;
}

PreviewItem *PreviewAddItem(PreviewState *s, const RECT *device, const WorldRect *sheet, int32_t word,
                            int32_t pageIndex) {
    // Growing may move the array, so an item pointer returned earlier is valid only until the next
    // call that grows it. The capacity runs 8, 16, 24, 36.
    if (s->itemCount >= s->itemCapacity) {
        const int32_t capacity = s->itemCapacity + std::max<int32_t>(8, s->itemCapacity / 2);
        PreviewItem *grown = static_cast<PreviewItem *>(std::realloc(s->items, sizeof(PreviewItem) * capacity));
        // The old array and its items remain in place when memory runs out.
        if (!grown) return nullptr;
        // Only new slots are set up here. A slot used again after itemCount was lowered keeps its
        // selection and outline, since the code below does not write them. The very first item
        // starts selected.
        for (int32_t i = s->itemCapacity; i < capacity; ++i) {
            std::memset(&grown[i], 0, sizeof(PreviewItem));
            WorldRectSetEmpty(&grown[i].sheetRect);
            WorldRectSetEmpty(&grown[i].outline);
            grown[i].selected = i == 0 ? 1 : 0;
        }
        s->items = grown;
        s->itemCapacity = capacity;
    }
    PreviewItem &item = s->items[s->itemCount++];
    // PtInRect needs left below right and top below bottom, so turned-around rectangles are
    // sorted.
    const RECT d = {std::min(device->left, device->right), std::min(device->top, device->bottom),
                    std::max(device->left, device->right), std::max(device->top, device->bottom)};
    item.deviceRect = d;
    item.sheetRect = *sheet;
    item.word = word;
    item.pageIndex = pageIndex;
    const LONG L = d.left, T = d.top, R = d.right, B = d.bottom;
    // Top left corners of squares 7 pixels wide, shifted by 3 so that they straddle the edge: an
    // edge at 100 gives 97 up to, but not including, 104.
    const POINT anchors[PREVIEW_HANDLE_COUNT] = {
        {L, T},                            // 15: whole rectangle
        {L - 3, T - 3},                    // 12 top-left
        {R - 3, T - 3},                    // 6 top-right
        {R - 3, B - 3},                    // 3 bottom-right
        {L - 3, B - 3},                    // 9 bottom-left
        {L - 3, (T + B - 7) / 2},          // 8 left-middle
        {R - 3, (T + B - 7) / 2},          // 2 right-middle
        {(L + R - 7) / 2, T - 3},          // 4 top-middle
        {(L + R - 7) / 2, B - 3},          // 1 bottom-middle
        {L - 3, T - 3}, {R - 3, T - 3}, {R - 3, B - 3}, {L - 3, B - 3},  // markers 28, 22, 19, 25
    };
    for (int i = 0; i < PREVIEW_HANDLE_COUNT; ++i) {
        PreviewHandle &h = item.handles[i];
        h.code = kHandleOrder[i];
        h.rect = i == 0 ? d : RECT{anchors[i].x, anchors[i].y, anchors[i].x + 7, anchors[i].y + 7};
        // A new handle does not respond to the mouse until PreviewEnableHandles has run.
        h.enabled = 0;
    }
    return &item;
}

void PreviewSyncSelection(PrintJobRecord *job, int32_t W, int32_t H) {
    PreviewState *s = StateOf(job);
    if (!s || Simple(job) || s->currentItem < 0 || s->currentItem >= s->itemCount) return;
    const PreviewItem &item = s->items[s->currentItem];
    const WorldRect &r = item.sheetRect;
    // Sheet rectangles are measured from the area's centre with y upwards, page rectangles from
    // its top left corner with y downwards. With W 2000 and H 3000, left -500, top 700, right 500,
    // bottom -700 become 500, 800, 1500, 2200.
    auto toPage = [&](const WorldRect &q) {
        return WorldRect{std::min(q.left, q.right) + W / 2, H / 2 - std::max(q.top, q.bottom),
                         std::max(q.left, q.right) + W / 2, H / 2 - std::min(q.top, q.bottom)};
    };
    s->placed = toPage(r);
    const PrintPageEntry *e = EntryOfItem(job, item);
    // With source kind 5 each page has its own extent; other jobs share the job's page rectangle.
    const WorldRect bounds = (job->sourceKind == 5 && e) ? e->pageExtent : job->pageRect;
    s->natural = toPage(bounds);
}

void PreviewEnableHandles(PrintJobRecord *job) {
    PreviewState *s = StateOf(job);
    if (!s) return;
    const bool simple = Simple(job), custom = job->layoutKind == 9;
    // A turned-around rectangle gets markers instead of handles for changing its size.
    const bool negative = s->placed.right < s->placed.left || s->placed.bottom < s->placed.top;
    for (int i = 0; i < s->itemCount; ++i) {
        PreviewItem &item = s->items[i];
        const PrintPageEntry *e = EntryOfItem(job, item);
        const uint32_t f = e ? e->placementFlags : 0;
        const bool fit = (f & PRINT_PLACE_FIT) != 0, centre = (f & PRINT_PLACE_CENTRE) != 0,
                   keep = (f & PRINT_PLACE_KEEP_PROPORTIONS) != 0;
        for (PreviewHandle &h : item.handles) {
            switch (h.code) {
            case 1: case 2: case 4: case 8:
                // An edge changes one dimension alone, so it is out when proportions are kept.
                // Layout kind 9 offers corners and moving instead.
                h.enabled = !custom && simple && !fit && !keep && !negative;
                break;
            case 3: case 6: case 9: case 12:
                // Corners stay available with kept proportions, because PreviewDragHandle then
                // derives one side from the other.
                h.enabled = custom ? !negative : (simple && !fit && !negative);
                break;
            // Fit, centre and tiling each fix the position, so moving is off in the simple layout
            // under any of them.
            case 15: h.enabled = custom || (simple && !fit && !centre && !PrintTiled(job)); break;
            // Markers show the selection where the size cannot be changed. PreviewDragHandle
            // returns without effect for their codes.
            case 19: case 22: case 25: case 28: h.enabled = (!simple && !custom) || negative; break;
            default: h.enabled = 1; break;
            }
        }
    }
}

// Where selected items overlap, the earlier one in the list wins. PtInRect leaves out the right
// and bottom edges of a handle.
int PreviewHitTest(const PreviewState *s, POINT p) {
    if (!s) return 0;
    for (int i = 0; i < s->itemCount; ++i) {
        const PreviewItem &item = s->items[i];
        if (!item.selected) continue;
        for (const PreviewHandle &h : item.handles)
            if (h.enabled && PtInRect(&h.rect, p)) return h.code;
    }
    return 0;
}

// Computes the placed rectangle anew from the values ButtonDown saved: the mouse movement changes
// edges by handle code, then proportions, minimum size and printable area correct the result. The
// changed values go to the page's boxes and the control is painted at once.
void PreviewDragHandle(HWND control, PrintJobRecord *job, int code, POINT point) {
    PreviewState *s = StateOf(job);
    if (!s) return;
    RECT client;
    GetClientRect(control, &client);
    PreviewMapping m;
    PreviewComputeMapping(job, s->expandedView, CornerSize(s), client.right, client.bottom, &m);
    double ext = m.ext;
    // Zooming in makes a pixel stand for fewer sheet units: an extent of 3000 at zoom 2 counts as
    // 1500.
    if (job->printOptions & PrintBit(22)) {
        const double zoom = PreviewZoomFactor();
        if (zoom > 0) ext = std::trunc(ext / zoom);
    }
    // Device movement to sheet units (y up; x reversed when mirrored).
    int32_t dx = static_cast<int32_t>(std::lround((point.x - s->dragStart.x) * ext / m.viewport));
    // With an extent of 3300 on 330 pixels, 5 pixels down give dy -50, and the bottom handle then
    // makes the height 50 larger. Page tops grow downwards, so the cases below subtract dy from
    // them.
    const int32_t dy = static_cast<int32_t>(std::lround(-(point.y - s->dragStart.y) * ext / m.viewport));
    if (m.mirrored) dx = -dx;
    const int32_t L0 = s->dragLeft, T0 = s->dragTop, w0 = s->dragWidth, h0 = s->dragHeight;
    // Wider than the stored fields, so the sums and corrections below cannot overflow before they
    // are cut back.
    int64_t L = L0, T = T0, w = w0, h = h0;
    switch (code) {
    case 1: h = h0 - dy; break;
    case 2: w = w0 + dx; break;
    case 3: w = w0 + dx, h = h0 - dy; break;
    case 4: T = T0 - dy, h = h0 + dy; break;
    case 6: T = T0 - dy, w = w0 + dx, h = h0 + dy; break;
    case 8: L = L0 + dx, w = w0 - dx; break;
    case 9: L = L0 + dx, w = w0 - dx, h = h0 - dy; break;
    case 12: L = L0 + dx, T = T0 - dy, w = w0 - dx, h = h0 + dy; break;
    case 15: L = L0 + dx, T = T0 - dy; break;
    default: return;
    }
    // Work on absolute sizes; a turned-around rectangle is put back the right way.
    if (w < 0) L += w, w = -w;
    // A height of -30 from top 100 becomes top 70 with height 30, so dragging an edge past its
    // opposite turns the rectangle over.
    if (h < 0) T += h, h = -h;
    const bool corner = code == 3 || code == 6 || code == 9 || code == 12;
    const bool leftSide = code == 8 || code == 9 || code == 12, topSide = code == 4 || code == 6 || code == 12;
    const bool keep = KeepsProportions(job, s);
    bool proportional = false;
    // A corner is proportional even without the keep flag and then follows the shape at the start
    // of the drag; with the flag the natural shape counts. An edge without the flag changes
    // freely.
    if (code != 15 && (keep || corner)) {
        int32_t nw = s->natural.right - s->natural.left, nh = s->natural.bottom - s->natural.top;
        if (!keep || nw <= 0 || nh <= 0) nw = std::abs(w0), nh = std::abs(h0);
        if (nw > 0 && nh > 0) {
            proportional = true;
            // Goes through a whole per cent value: a natural size of 200 by 100 and a height of
            // 150 give 150 per cent and so a width of 300.
            const int64_t wFromH = Mul(Mul(static_cast<int32_t>(h), 100, nh), nw, 100);
            const int64_t hFromW = Mul(Mul(static_cast<int32_t>(w), 100, nw), nh, 100);
            // Taken before either size changes, so that left and top handles can keep the opposite
            // edges where they were.
            const int64_t right = L + w, bottom = T + h;
            // A corner derives the dimension whose matched value grows more; an edge derives the other one.
            const bool widthFromHeight = corner ? hFromW - h > wFromH - w : (code == 1 || code == 4);
            if (widthFromHeight) w = wFromH;
            else h = hFromW;
            if (leftSide) L = right - w;
            if (topSide) T = bottom - h;
        }
    }
    // Minimum size; a left or top handle keeps the opposite edge where it is.
    if (w < PREVIEW_MIN_SIZE) {
        if (leftSide) L = L + w - PREVIEW_MIN_SIZE;
        w = PREVIEW_MIN_SIZE;
    }
    if (h < PREVIEW_MIN_SIZE) {
        if (topSide) T = T + h - PREVIEW_MIN_SIZE;
        h = PREVIEW_MIN_SIZE;
    }
    // Keep touching the printable area.
    const int64_t mx = (static_cast<int64_t>(job->paperWidth) - job->printableWidth) / 2;
    // The printable area is treated as centred on the paper: a paper height of 3000 with 2800
    // printable gives limits of 100 and 2900.
    const int64_t my = (static_cast<int64_t>(job->paperHeight) - job->printableHeight) / 2;
    const int64_t pl = mx, pr = job->paperWidth - mx, pt = my, pb = job->paperHeight - my;
    if (L + w < pl || L > pr || T + h < pt || T > pb) {
        // A move keeps the size and is held where the rectangle still touches the area: limits of
        // 100 and 1900 with a width of 300 let the left edge run from -200 to 1900.
        if (code == 15) {
            L = std::min(std::max(L, pl - w), pr);
            T = std::min(std::max(T, pt - h), pb);
        } else if (proportional) {
            return;  // a correction would break the proportions
        } else {
            // Only the dragged edge is pulled back; the opposite edge keeps its place and the size
            // follows.
            const int64_t right = L + w, bottom = T + h;
            if (leftSide && L > pr) L = pr, w = right - L;
            if (!leftSide && right < pl) w = pl - L;
            if (topSide && T > pb) T = pb, h = bottom - T;
            if (!topSide && bottom < pt) h = pt - T;
        }
    }
    // Kept for comparison, so that only boxes whose value changed are written and send a change
    // message.
    const WorldRect old = s->placed;
    s->placed = {static_cast<int32_t>(L), static_cast<int32_t>(T), static_cast<int32_t>(L + w),
                 static_cast<int32_t>(T + h)};
    HWND page = PageOf(control);
    if (page) {
        if (s->placed.left != old.left) WriteBox(page, LAYOUT_LEFT, s->placed.left);
        if (s->placed.top != old.top) WriteBox(page, LAYOUT_TOP, s->placed.top);
        // The height box is disabled while proportions are kept or in layout kind 9, so WriteBox
        // would skip it. The width box's state decides instead, read before the writes can trigger
        // changes on the page.
        const bool widthOn = IsWindowEnabled(GetDlgItem(page, LAYOUT_WIDTH)) != 0;
        if (w != old.right - old.left) WriteBox(page, LAYOUT_WIDTH, static_cast<int32_t>(w));
        if (h != old.bottom - old.top && widthOn) {
            HWND box = GetDlgItem(page, LAYOUT_HEIGHT);
            if (box) {
                if (!NumboxSetValue(page, LAYOUT_HEIGHT, static_cast<double>(h), -1))
                    SetDlgItemInt(page, LAYOUT_HEIGHT, static_cast<UINT>(h), TRUE);
                SendMessageA(page, WM_COMMAND, MAKEWPARAM(LAYOUT_HEIGHT, EN_CHANGE), reinterpret_cast<LPARAM>(box));
            }
        }
    }
    // Painting at once lets the picture keep up with the mouse during the drag.
    PaintNow(control);
}

void PreviewUpdateTitle(HWND control, PrintJobRecord *job) {
    PreviewState *s = StateOf(job);
    HWND page = PageOf(control);
    if (!s || !page) return;
    const bool pageNames = job->handle && (job->handle->pageFlags & PrintBit(7));
    char name[104] = "";
    const char *source = job->documentName;
    int32_t pageNumber = 0;
    if (s->currentItem >= 0 && s->currentItem < s->itemCount) {
        const PrintPageEntry *e = EntryOfItem(job, s->items[s->currentItem]);
        if (e) pageNumber = e->pageNumber;
        // With page names in use, a missing list or entry gives an empty text rather than the
        // document's name.
        if (pageNames) source = job->handle->pageNames && e ? job->handle->pageNames[e->pageNumber] : "";
    } else if (Simple(job)) {
        if (const PrintPageEntry *e = PrintCurrentPageEntry(job)) {
            pageNumber = e->pageNumber;
            if (pageNames) source = job->handle->pageNames ? job->handle->pageNames[e->pageNumber] : "";
        } else if (pageNames) {
            source = "";
        }
    } else if (pageNames) {
        source = "";
    }
    if (!source) source = "";
    const char *base = source;
    // Keeps what follows the last separator, so "jobs\letter.doc" is shown as "letter.doc".
    for (const char *c = source; *c; ++c)
        if (*c == '\\' || *c == '/' || *c == ':') base = c + 1;
    std::snprintf(name, sizeof name, "%s", base);
    int selected = 0;
    for (int i = 0; i < s->itemCount; ++i) selected += s->items[i].selected ? 1 : 0;
    // The simple layout shows one page, which counts as selected whatever its item says.
    if (Simple(job)) selected = 1;
    const PrintLayout *layout = static_cast<const PrintLayout *>(job->layout);
    char first[200] = "";
    // Sheet numbers appear only when there is more than one sheet or a front and back to tell
    // apart. sheetIndex counts from 0 and a negative one is shown as sheet 1.
    if (layout && ((!Simple(job) && layout->sheetCount > 1) || layout->twoSided)) {
        const int id = !layout->twoSided ? IDS_PREVIEW_TITLE_SHEET : layout->side ? IDS_PREVIEW_TITLE_BACK
                                                                                    : IDS_PREVIEW_TITLE_FRONT;
        std::snprintf(first, sizeof first, LoadStr(id), std::max(layout->sheetIndex, 0) + 1, layout->sheetCount);
    } else {
        std::snprintf(first, sizeof first, LoadStr(IDS_PREVIEW_TITLE_DOCUMENT), name);
        // The first part already holds the page's name here, so the part for the selection is
        // dropped to avoid showing it twice.
        if (pageNames) selected = 0;
    }
    char second[200] = "";
    if (pageNames) std::snprintf(second, sizeof second, "%s", name);
    else {
        // Five texts follow one another in the resources; the kind is held to 0 to 4 so that the
        // id stays among them.
        const int32_t kind = job->handle ? std::min(std::max(job->handle->documentKind, 0), 4) : 0;
        std::snprintf(second, sizeof second, LoadStr(IDS_PREVIEW_TITLE_PAGE_KIND + kind), pageNumber);
    }
    char third[240] = "";
    if (selected == 1) std::snprintf(third, sizeof third, LoadStr(IDS_PREVIEW_TITLE_ONE), second);
    else if (selected > 1) std::snprintf(third, sizeof third, LoadStr(IDS_PREVIEW_TITLE_SEVERAL), second);
    char text[460];
    std::snprintf(text, sizeof text, "%s%s", first, third);
    char current[460] = "";
    GetDlgItemTextA(page, LAYOUT_PREVIEW_TITLE, current, sizeof current);
    // This runs at each paint, so the text is set only when it differs, which saves needless
    // redrawing of the title.
    if (std::strcmp(current, text) != 0) SetDlgItemTextA(page, LAYOUT_PREVIEW_TITLE, text);
}

int PreviewPrintNow(HWND page, PrintJobRecord *job) {
    if (!job || !job->handle) return 0;
    HWND dialog = page ? GetParent(page) : nullptr;
    const bool separations = (job->handle->pageFlags & PrintBit(3)) != 0;
    // The pages are read into the job before it is cloned, so the print uses what the dialog shows
    // now.
    LayoutPageRead(page, job);
    if (separations) SeparationsPageRead(PrintTabPageByKey(dialog, 2), job);
    if (HWND options = PrintTabPageByKey(dialog, 3)) PrintOptionsPageApply(options, job);
    // The changes below are for this print alone, so they are made on a clone and the dialog's own
    // record keeps its settings.
    PrintJobRecord *clone = PrintJobRecordClone(job);
    if (!clone) return 0;
    // The run gets a copy of the job handle that points to the clone and names the dialog as
    // owner.
    PrintJob copy = *job->handle;
    copy.ownerWindow = dialog;
    copy.record = clone;
    clone->currentSheetOnly = 1;
    clone->printOptions &= ~PrintBit(14);
    // Unless the filter is 5, only the plate shown in the preview goes out: with previewPlate 2
    // the third colour gets both low flag bits and the others lose them. The remaining flags are
    // kept.
    if ((clone->flags & PRINT_FLAG_SEPARATIONS) && clone->plateFilter != 5 && clone->engineState &&
        clone->engineState->colours) {
        PsColourList *list = clone->engineState->colours;
        for (int32_t i = 0; i < list->count; ++i) {
            list->entries[i].flags &= ~3u;
            if (i == clone->previewPlate) list->entries[i].flags |= 3u;
        }
    }
    const int result = PrintJobRun(&copy);
    // Sent through the original handle whatever the result was, so the progress display hears of
    // the end of a failed run too.
    if (job->handle->progressProc) job->handle->progressProc(-1, job->handle);
    // Frees the record that the copied handle holds after the run.
    PrintJobRecordFree(copy.record);
    return result;
}

/* ---- The window procedure ---- */

LRESULT CALLBACK PreviewCtrlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    // Both are null until WM_USER has attached a job, and messages arrive before that, so the
    // cases have to allow for a missing state.
    PrintJobRecord *job = JobOf(control);
    PreviewState *s = StateOf(job);
    switch (message) {
    case WM_CREATE: g_drag.handle = 0; return 0;
    // Attaches the job passed in lParam and answers 1, or 0 when no state could be made. This must
    // happen before the control can show or drag anything.
    case WM_USER: {
        job = reinterpret_cast<PrintJobRecord *>(lParam);
        SetWindowLongPtrA(control, 0, lParam);
        s = PreviewStateOf(job);
        if (!s) return 0;
        // Must come before RulersCreate, which passes the unit on to the ruler engine.
        if (job->handle) s->unitKind = job->handle->unitKind;
        RulersCreate(control, job, s);
        s->rulersDirty = 1;
        return 1;
    }
    case WM_DESTROY:
        // Only the rulers go with the window; the state belongs to the job and outlives it. The
        // corner bitmap is deleted after the rulers that show it.
        RulersDestroy(s);
        if (g_drag.corner) DeleteObject(g_drag.corner);
        g_drag.corner = nullptr;
        return 0;
    case WM_PAINT: Paint(control, job, s); return 0;
    // Not passed on, because the default handling would put the class cursor back and undo
    // SetCursorFor.
    case WM_SETCURSOR: return 0;
    case WM_HELP: SendHelp(control); return TRUE;
    case WM_KEYDOWN:
        // The space key only leaves the expanded view; in the normal view it does nothing.
        if (wParam == VK_SPACE && s && s->expandedView)
            SendMessageA(PageOf(control), WM_COMMAND, PREVIEW_CMD_EXPAND, reinterpret_cast<LPARAM>(control));
        return 0;
    case WM_MOUSEMOVE:
        // The casts keep the sign: with the mouse captured, a point left of or above the window
        // has negative coordinates, so 0xFFFB must be read as -5.
        if (s) MouseMove(control, job, s, POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        return 0;
    case WM_LBUTTONDOWN:
    // The second press of a double click counts as an ordinary press, so quick clicks are not
    // lost.
    case WM_LBUTTONDBLCLK:
        if (s)
            ButtonDown(control, job, s, POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))},
                       (wParam & MK_SHIFT) != 0);
        return 0;
    case WM_LBUTTONUP:
        if (s) ButtonUp(control, job, s);
        return 0;
    case WM_RBUTTONUP:
        // The control holds the capture during a drag or a rubber band, and a menu opened then
        // would interrupt it.
        if (s && GetCapture() != control)
            ContextMenu(control, job, s, POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        return 0;
    case RULER_NOTIFY_MESSAGE:
        if (!s) return 0;
        // The gaps are taken over when the user lets go of a ruler stop, not while it moves.
        if (HIWORD(wParam) == RULER_EV_STOP_END && s->rulers) GapsFromRulers(control, job, s);
        else if (HIWORD(wParam) == RULER_EV_HELP) SendHelp(control);
        return 0;
    default: break;
    }
    return DefWindowProcA(control, message, wParam, lParam);
}
