/* Custom markers control of the fountain-fill dialog. */
#include "fills/ui/ffmarkers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "graphics/colour/colour.h"
#include "ui/colour/colourui.h"
#include "fills/ui/fountainpreview.h"
#include "graphics/gdi/gdi.h"
#include "ui/look/look.h"
#include "ui/framework/framework.h"
#include "base/base.h"

namespace {

// Handles painting, mouse and key input for a strip of colour stops, and carries out the stop
// operations behind it. The window procedure locks the parent dialog's record for each paint,
// mouse or key message, passes it to a handler and unlocks it afterwards. The handlers turn an x
// into a position through the track rectangle, so MarkersMeasure has to fill in the geometry
// before any drawing or hit test. The stops, their selection flags and markerCount run in
// parallel: whatever removes or reorders stops must keep them together, copy the count to the
// part's stopCount and recount the selection.
int g_classUses = 0;

int LastStop(const FountainDialogRecord *r) { return r->markerCount - 1; }

// With two stops no index passes: the last is 1 and i must lie strictly between 0 and 1. Both ends
// are thereby kept from dragging and deletion.
bool IsInner(const FountainDialogRecord *r, int i) { return i > 0 && i < LastStop(r); }

// Counts afresh from the flags instead of adjusting the old number, so it has to run after every
// change to them; ShowStop and the mouse handlers rely on selectedCount.
void CountSelected(FountainDialogRecord *r) {
    r->selectedCount = 0;
    for (int i = 0; i < r->markerCount; ++i) r->selectedCount += r->selected[i] ? 1 : 0;
}

// Closes the gap at i in the stops and the flags alike. It accepts an end stop too, which
// MarkersMoveStop needs when a stop is dropped on the last one; callers that must spare the ends
// check IsInner first.
void RemoveStop(FountainDialogRecord *r, int i) {
    FountainFill *part = r->part;
    const int tail = r->markerCount - 1 - i;
    std::memmove(&part->stops[i], &part->stops[i + 1], sizeof(FountainStop) * tail);
    // The tail, a number of stops, serves here as a number of bytes, which holds only while a flag
    // is one byte wide.
    std::memmove(&r->selected[i], &r->selected[i + 1], tail);
    r->selected[r->markerCount - 1] = 0;
    --r->markerCount;
    part->stopCount = static_cast<uint16_t>(r->markerCount);
    CountSelected(r);
}

/* The blend's colour at position p, from the fountain's own colours. */
bool BlendColourAt(const FountainDialogRecord *r, int p, ClrColor *colour) {
    // The colour builder takes a whole fill record, so the part is copied into a temporary one.
    // The copy is sized from markerCount and leaves the dialog's own part untouched.
    FillRecord fill;
    std::memset(&fill, 0, sizeof fill);
    fill.type = FILL_FOUNTAIN;
    std::memcpy(&fill.fountain, r->part, 16 * (r->markerCount + 3));
    const int defaultSteps = r->defaultSteps > 0 ? r->defaultSteps : 50;
    MemHandle colours = 0;
    if (!ClrBuildFountainColors(0, &fill, defaultSteps, &colours)) return false;
    const auto *list = static_cast<const ClrColor *>(MemLock(colours, 0));
    bool ok = false;
    if (list) {
        // Index by the number of colours actually built: a fountain with its own step
        // count builds that many, not the default.
        const int count = static_cast<int>(MemGetSize(colours) / sizeof(ClrColor));
        if (count > 0) {
            // Takes the band in which p falls. With 50 colours, p = 50 gives 25 - 0.5 = 24.5, cut
            // to index 24, and p = 100 gives 49.5, cut to 49. The clamp keeps any other p inside
            // the list.
            int index = static_cast<int>(p * count / 100.0 - 0.5);
            index = std::clamp(index, 0, count - 1);
            *colour = list[index];
            ok = true;
        }
        MemUnlock(colours);
    }
    // The colour list belongs to this function and is freed whether or not it could be locked or
    // held any colours.
    MemFree(colours);
    return ok;
}

// Each successful lock must be paired with UnlockRecord on the same control; a null result means
// there is nothing to unlock.
FountainDialogRecord *LockDialogRecord(HWND control) {
    return static_cast<FountainDialogRecord *>(WinLockData(GetParent(control)));
}

void UnlockRecord(HWND control) { WinUnlockData(GetParent(control)); }

/* Box 72, picker 22 and the palette window follow stop k; the position group is
 * enabled only for exactly one selected stop. */
void ShowStop(HWND dialog, FountainDialogRecord *r, int k, bool writeBoxes) {
    const BOOL single = r->selectedCount == 1;
    for (int id : {FFD_POSITION, FFD_POSITION_LABEL, FFD_POSITION_COMPANION}) {
        if (HWND item = GetDlgItem(dialog, id)) EnableWindow(item, single);
    }
    // With several stops selected callers pass writeBoxes as false: the group above is still
    // switched off, but the box and colour controls keep what they show.
    if (!writeBoxes || k < 0 || k >= r->markerCount) return;
    // The flag is up only while the program itself writes the box, so a change notice arriving in
    // between can be told from the user's typing.
    r->settingPosition = 1;
    // Box 72 is a number box in the dialog; a plain edit takes the text.
    if (!NumboxSetValue(dialog, FFD_POSITION, r->part->stops[k].position, UNIT_PLAIN_16))
        SetDlgItemInt(dialog, FFD_POSITION, r->part->stops[k].position, FALSE);
    r->settingPosition = 0;
    const ClrColor colour = r->part->stops[k].color;
    if (GetDlgItem(dialog, FFD_STOP_PICKER)) ClrPickerSetColor(dialog, FFD_STOP_PICKER, &colour);
    if (r->paletteWindow) PalWndSelectColor(r->paletteWindow, &colour);
}

/* The preview and the custom blend bar are drawn by the dialog. */
void RedrawDialogParts(HWND dialog) {
    if (HWND preview = GetDlgItem(dialog, FFD_PREVIEW)) InvalidateRect(preview, nullptr, FALSE);
    if (HWND bar = GetDlgItem(dialog, FFD_BLEND_BAR)) {
        RECT rc;
        GetWindowRect(bar, &rc);
        // GetWindowRect answers in screen coordinates, while InvalidateRect wants the dialog's
        // own; the two corners are mapped as two points.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&rc), 2);
        InvalidateRect(dialog, &rc, FALSE);
    }
}

// BeginPaint and EndPaint run even without a record, since otherwise the area would stay invalid
// and WM_PAINT would keep coming.
void Paint(HWND hwnd, FountainDialogRecord *r) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    if (GetFocus() == hwnd) DrawFocusRect(dc, &client);
    if (r && r->part && r->markerCount >= 2) {
        // The first selection of each kind yields the object to put back at the end. Later brush
        // changes ignore their result, as they only replace stock brushes, which need no deleting.
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
        auto brushFor = [&](int i) { return GetStockObject(r->selected[i] ? BLACK_BRUSH : WHITE_BRUSH); };
        SelectObject(dc, brushFor(0));
        Rectangle(dc, r->leftEnd.left, r->leftEnd.top, r->leftEnd.right, r->leftEnd.bottom);
        SelectObject(dc, brushFor(LastStop(r)));
        Rectangle(dc, r->rightEnd.left, r->rightEnd.top, r->rightEnd.right, r->rightEnd.bottom);
        SetPolyFillMode(dc, WINDING);
        const int h = r->markerHalfWidth;
        for (int i = 1; i < LastStop(r); ++i) {
            const int pos = r->part->stops[i].position;
            // A stop lying exactly on an end has no triangle; the end square stands in its place.
            if (pos == 0 || pos == 100) continue;
            const int x = MarkersXFromPosition(r, pos);
            // The triangle hangs from the top edge with its point down at height h, right over the
            // stop's x.
            const POINT triangle[3] = {{x - h, 0}, {x + h, 0}, {x, h}};
            SelectObject(dc, brushFor(i));
            Polygon(dc, triangle, 3);
        }
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
    }
    EndPaint(hwnd, &ps);
}

void Press(HWND hwnd, FountainDialogRecord *r, int x, int y, bool shift) {
    SetFocus(hwnd);
    const POINT pt = {x, y};
    int stop;
    // The end squares are tested first because MarkersHitTest looks only at inner stops.
    if (PtInRect(&r->leftEnd, pt)) stop = 0;
    else if (PtInRect(&r->rightEnd, pt)) stop = LastStop(r);
    else stop = MarkersHitTest(r, x);
    if (stop < 0) return;
    r->markerDragging = 1;
    // Cleared at each press so that Release can tell a plain click, which leaves the stops alone,
    // from a drag.
    r->markerMoved = 0;
    if (shift) {
        r->selected[stop] = !r->selected[stop];
        CountSelected(r);
    } else {
        MarkersSelectOnly(r, stop);
    }
    ShowStop(GetParent(hwnd), r, MarkersFirstSelected(r), r->selectedCount == 1);
    InvalidateRect(hwnd, nullptr, TRUE);
    // Capture keeps the moves and the release coming to the strip when the mouse leaves it during
    // a drag.
    if (IsInner(r, stop)) SetCapture(hwnd);
    else r->markerDragging = 0;  // end stops never move
}

// Only the position is written while dragging. Merging and sorting wait for Release, so a stop
// dragged past its neighbour keeps its index and the drag goes on with the same stop.
void Drag(HWND hwnd, FountainDialogRecord *r, int x) {
    r->markerMoved = 1;
    const int k = MarkersFirstSelected(r);
    if (!IsInner(r, k)) return;
    r->part->stops[k].position = static_cast<uint16_t>(MarkersPositionFromX(r, x));
    if (r->selectedCount == 1) ShowStop(GetParent(hwnd), r, k, true);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void Release(HWND hwnd, FountainDialogRecord *r, int x) {
    r->markerDragging = 0;
    if (r->markerMoved) {
        // Applies the release point as the last drag step. Drag raises markerMoved again, which is
        // why the flag is cleared after this call and not before it.
        Drag(hwnd, r, x);
        r->markerMoved = 0;
        // Now the stops may change places: this merges the moved stop with one already at that
        // position and restores ascending order.
        MarkersMoveStop(r, MarkersPositionFromX(r, x));
        r->part->stopCount = static_cast<uint16_t>(r->markerCount);
        ShowStop(GetParent(hwnd), r, MarkersFirstSelected(r), r->selectedCount == 1);
        RedrawDialogParts(GetParent(hwnd));
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    if (GetCapture() == hwnd) ReleaseCapture();
}

void DoubleClick(HWND hwnd, FountainDialogRecord *r, int x) {
    SetFocus(hwnd);
    // A double click on an inner marker deletes it; anywhere else it adds a stop at that x.
    const int hit = MarkersHitTest(r, x);
    if (hit < 0) MarkersAddStop(r, MarkersPositionFromX(r, x));
    else MarkersDeleteStop(r, hit);
    // After a deletion nothing may be selected. MarkersFirstSelected then answers 0, so the box
    // shows the first stop's position but is disabled.
    if (r->selectedCount <= 1) ShowStop(GetParent(hwnd), r, MarkersFirstSelected(r), true);
    InvalidateRect(hwnd, nullptr, TRUE);
    RedrawDialogParts(GetParent(hwnd));
}

LRESULT CALLBACK MarkersProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // Erases the background as well: DrawFocusRect inverts pixels, so drawing it over its old
        // self would not give a dependable frame.
        InvalidateRect(hwnd, nullptr, TRUE);
        break;
    case WM_PAINT: {
        FountainDialogRecord *r = LockDialogRecord(hwnd);
        Paint(hwnd, r);
        if (r) UnlockRecord(hwnd);
        return 0;
    }
    case WM_KEYDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK: {
        FountainDialogRecord *r = LockDialogRecord(hwnd);
        if (!r) break;
        // The end-stop logic needs two stops at least; with fewer, input goes straight to the
        // default handling.
        if (r->part && r->markerCount >= 2) {
            // The casts to short keep the sign: under capture the mouse can be left of the strip
            // or above it, giving negative coordinates. For a key message the two values mean
            // nothing and are not used.
            const int x = static_cast<short>(LOWORD(lp)), y = static_cast<short>(HIWORD(lp));
            if (msg == WM_LBUTTONDOWN) {
                Press(hwnd, r, x, y, (wp & MK_SHIFT) != 0);
            } else if (msg == WM_MOUSEMOVE && r->markerDragging) {
                Drag(hwnd, r, x);
            } else if (msg == WM_LBUTTONUP && r->markerDragging) {
                Release(hwnd, r, x);
            } else if (msg == WM_LBUTTONDBLCLK) {
                DoubleClick(hwnd, r, x);
            } else if (msg == WM_KEYDOWN && (wp == VK_DELETE || wp == VK_SUBTRACT)) {
                if (MarkersDeleteSelected(r)) {
                    ShowStop(GetParent(hwnd), r, MarkersFirstSelected(r), r->selectedCount == 1);
                    InvalidateRect(hwnd, nullptr, TRUE);
                    RedrawDialogParts(GetParent(hwnd));
                }
            }
        }
        UnlockRecord(hwnd);
        break;
    }
    default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

int MarkersRegisterClass() {
    if (g_classUses++ > 0) return 1;
    if (WinRegisterClass(GetModuleHandleA(nullptr), MARKERS_CLASS_NAME, MarkersProc, CS_DBLCLKS, 0,
                         LoadCursorA(nullptr, IDC_ARROW), UiGetFaceBrush()))
        return 1;
    // A failed registration takes back its own count, so the next call tries again instead of
    // reporting a class that does not exist.
    --g_classUses;
    return 0;
}

void MarkersUnregisterClass() {
    // Surplus calls are ignored, and the class goes only with its last user.
    if (g_classUses <= 0 || --g_classUses > 0) return;
    UnregisterClassA(MARKERS_CLASS_NAME, GetModuleHandleA(nullptr));
}

// For width 240 and h 10 the squares cover 0 to 10 and 230 to 240, and the track runs from 20 to
// 220. The gap of h beside each square leaves room for half a triangle at either end of the track.
void MarkersMeasure(FountainDialogRecord *r, int width, int h) {
    r->markerHalfWidth = h;
    SetRect(&r->leftEnd, 0, 0, h, h);
    SetRect(&r->rightEnd, width - h, 0, width, h);
    SetRect(&r->track, 2 * h, 0, width - 2 * h, h);
}

int MarkersXFromPosition(const FountainDialogRecord *r, int position) {
    // On a track from 20 to 220, position 25 gives 20 + 25 * 200 / 100 = 70.
    return r->track.left + position * (r->track.right - r->track.left) / 100;
}

int MarkersPositionFromX(const FountainDialogRecord *r, int x) {
    const int length = r->track.right - r->track.left;
    // A control no wider than 4h has no track; answering here avoids a division by zero below.
    if (length <= 0) return 1;
    x = std::clamp(static_cast<int>(x), static_cast<int>(r->track.left), static_cast<int>(r->track.right));
    // The division cuts the fraction off, so a position may come back one lower than it went in.
    // On a track from 20 to 150, position 33 is drawn at x 62, and 62 gives 4200 / 130 = 32.
    const int p = (x - r->track.left) * 100 / length;
    return std::clamp(p, 1, 99);
}

int MarkersHitTest(const FountainDialogRecord *r, int x) {
    int best = -1, bestDistance = 0;
    for (int i = 1; i < LastStop(r); ++i) {
        const int sx = MarkersXFromPosition(r, r->part->stops[i].position);
        const int distance = std::abs(x - sx);
        if (distance > r->markerHalfWidth) continue;
        // Equality lets the later stop win, which is also the one painted on top when two markers
        // overlap.
        if (best < 0 || distance <= bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// The answer 0 means either the first stop or no selection at all; callers that care check
// selectedCount or IsInner.
int MarkersFirstSelected(const FountainDialogRecord *r) {
    for (int i = 0; i < r->markerCount; ++i)
        if (r->selected[i]) return i;
    return 0;
}

// An index out of range simply clears the selection.
void MarkersSelectOnly(FountainDialogRecord *r, int i) {
    std::memset(r->selected, 0, sizeof r->selected);
    if (i >= 0 && i < r->markerCount) r->selected[i] = 1;
    CountSelected(r);
}

int MarkersMoveStop(FountainDialogRecord *r, int p) {
    if (!r->part || r->markerCount < 2) return 0;
    p = std::clamp(p, 0, 100);
    const int k = MarkersFirstSelected(r);
    FountainStop *stops = r->part->stops;
    // The blend must keep a stop at 0 and one at 100: an end stop stays where it is.
    if (!IsInner(r, k)) {
        // An end stop passes only if it already stands at p. MarkersAddStop depends on this: its
        // new stop is still last in the array, counts as an end, and goes on to the sort.
        if (stops[k].position != p) return 0;
    } else {
        stops[k].position = static_cast<uint16_t>(p);
        for (int j = 0; j < r->markerCount; ++j) {
            if (j == k || stops[j].position != p) continue;
            // Whichever of the two is removed, the moved stop's colour survives. In 0, 30, 60,
            // 100, moving 30 to 60 removes the old 60; moving 60 to 30 first copies its colour to
            // the stop at 30 and then removes the moved one.
            if (j < k) {
                stops[j].color = stops[k].color;
                RemoveStop(r, k);
            } else {
                RemoveStop(r, j);
            }
            break;
        }
    }
    // Selection sort: each pass takes the first of the smallest remaining positions.
    for (int i = 0; i < r->markerCount; ++i) {
        int smallest = i;
        for (int j = i + 1; j < r->markerCount; ++j)
            if (stops[j].position < stops[smallest].position) smallest = j;
        if (smallest == i) continue;
        const FountainStop moved = stops[smallest];
        // Shifts the stops between i and the smallest up by one, which keeps their order among
        // themselves. For 0, 100, 50 the pass at i = 1 moves 100 up and puts 50 before it.
        std::memmove(&stops[i + 1], &stops[i], sizeof(FountainStop) * (smallest - i));
        stops[i] = moved;
    }
    // Sorting has changed the indices, so the stop is found again by its position. If a stop was
    // added where one already stood, both become selected.
    for (int i = 0; i < r->markerCount; ++i) r->selected[i] = stops[i].position == p;
    CountSelected(r);
    r->part->stopCount = static_cast<uint16_t>(r->markerCount);
    return 1;
}

int MarkersAddStop(FountainDialogRecord *r, int p) {
    // The new stop is written at index n, so there must be a free place before anything is
    // touched.
    if (!r->part || r->markerCount < 2 || r->markerCount >= static_cast<int>(FOUNTAIN_MAX_STOPS)) return 0;
    p = std::clamp(p, 0, 100);
    FountainStop *stops = r->part->stops;
    const int n = r->markerCount;
    if (p == 0) {
        stops[n] = stops[0];
    } else {
        stops[n] = stops[n - 1];
        // Only a stop before the last one needs a blended colour; at or beyond it the copied
        // colour stands. On failure the entry at n lies past the count, so the fountain is
        // unchanged.
        if (p < stops[n - 1].position && !BlendColourAt(r, p, &stops[n].color)) return 0;
    }
    stops[n].position = static_cast<uint16_t>(p);
    ++r->markerCount;
    r->part->stopCount = static_cast<uint16_t>(r->markerCount);
    MarkersSelectOnly(r, n);
    MarkersMoveStop(r, p);
    return 1;
}

int MarkersDeleteStop(FountainDialogRecord *r, int i) {
    if (!r->part || !IsInner(r, i)) return 0;
    RemoveStop(r, i);
    return 1;
}

int MarkersDeleteSelected(FountainDialogRecord *r) {
    int removed = 0;
    // Runs downwards because a removal shifts only the stops after it, leaving the indices still
    // to be visited valid. Starting at markerCount - 2 and ending at 1 leaves out both ends.
    for (int i = r->markerCount - 2; i > 0; --i) {
        if (r->selected[i]) removed += MarkersDeleteStop(r, i);
    }
    return removed;
}

void FountainDrawBlendBar(HDC dc, PalContext *context, const RECT *rect, int defaultSteps,
                          const FountainFill *part) {
    if (!dc || !rect || !part) return;
    FillRecord fill;
    std::memset(&fill, 0, sizeof fill);
    fill.type = FILL_FOUNTAIN;
    // Copies only as many bytes as the part's own size, since a part holds a variable number of
    // stops.
    std::memcpy(&fill.fountain, part, GduGetFountainFillSize(part));
    FountainPreviewBar(dc, context, rect->left, rect->top, rect->right, rect->bottom, defaultSteps, &fill);
    HBRUSH frame = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // Drawn after the bands, so that they cannot paint over the frame. The stock brush is not
    // deleted.
    FrameRect(dc, rect, frame);
}
