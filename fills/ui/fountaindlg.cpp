/* The fountain-fill dialog: kind, angle, centre, steps and edge pad of a fountain part,
 * its two-colour or custom blend, the presets, and a live preview in which the angle and
 * the centre can be dragged. The part is edited in place. The record lives in the
 * dialog's data block, where the markers control and the presets find it too. */
#include "fills/ui/fountaindlg.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <utility>

#include "resources/resource.h"
#include "ui/colour/colourui.h"
#include "graphics/colour/colour.h"
#include "fills/ui/clrui.h"
#include "base/base.h"
#include "fills/ui/filldlgmsg.h"
#include "fills/ui/ffmarkers.h"
#include "fills/ui/ffpresetbox.h"
#include "fills/ui/fountainpreview.h"
#include "graphics/gdi/gdi.h"
#include "ui/look/look.h"
#include "ui/framework/framework.h"
#include "fills/fills.h"
#include "fills/ui/tilesize.h"
#include "fills/ui/fillsuipriv.h"

namespace {
namespace fountaindlg {

// Runs the modal fountain-fill editor on the caller's part. FountainDialogRun fills a DialogStart,
// Open copies its record into the dialog's data block, and from then on the dialog procedure, the
// command handlers and the two subclassed preview items reach that shared record through Record.
// Edits go straight into the part; ShowValues, RefreshColours and ShowGroups bring the controls
// back in line with it. The flags updating, settingPosition and previewDragging keep values the
// code itself puts into boxes from being read back as input. Close runs on WM_DESTROY and must
// take down the subclassing and the child windows before it frees the block.
constexpr char kSource[] = "ffill";
constexpr char kBitmapsProperty[] = "NorvaFountainBitmaps";
// Posted, not sent, at the end of Open, so the hook runs from the dialog's message loop once
// WM_INITDIALOG has been answered.
constexpr UINT kShownMessage = WM_APP + 0x46;
/* A blend has a stop at each end at least. */
constexpr int kMinStops = 2;

FountainDialogShownHook g_shownHook = nullptr;

/* What FountainDialogRun hands to the dialog's first message. */
struct DialogStart {
    // Open copies this by value into the data block, so what the dialog changes in its record does
    // not show here. The part pointer inside is shared, which is how edits reach the caller.
    FountainDialogRecord record;
    // Travels beside the record because it ends up as a window property, from which DrawButton
    // fetches it for each button.
    MemHandle bitmaps;
};

// Messages can arrive before Open has allocated the block, WM_SETFONT for one, so code that may
// run that early has to test the result for null.
FountainDialogRecord *Record(HWND dialog) {
    auto *r = static_cast<FountainDialogRecord *>(WinLockData(dialog));
    // The block stays locked from its allocation to the dialog's end.
    if (r != nullptr) WinUnlockData(dialog);
    return r;
}

MemHandle Bitmaps(HWND dialog) { return reinterpret_cast<MemHandle>(GetPropA(dialog, kBitmapsProperty)); }

// The angle box uses another unit than the rest. SetUpBoxes and GetBox make the same choice by id;
// the three must agree or a value would be read back in a different unit than it was written.
void SetBox(HWND dialog, int id, double value) {
    NumboxSetValue(dialog, id, value, id == FFD_ANGLE ? UNIT_PLAIN : UNIT_PLAIN_16);
}

double GetBox(HWND dialog, int id) { return NumboxGetValue(dialog, id, id == FFD_ANGLE ? UNIT_PLAIN : UNIT_PLAIN_16); }

void RedrawPreview(HWND dialog) { InvalidateRect(GetDlgItem(dialog, FFD_PREVIEW), nullptr, FALSE); }

void RedrawItem(HWND dialog, int id) { InvalidateRect(GetDlgItem(dialog, id), nullptr, TRUE); }

/* The swatch and the custom area are drawn by the dialog itself. */
void RedrawArea(HWND dialog, int id) {
    RECT r = FillDlgItemRect(dialog, id);
    InflateRect(&r, 2, 2);
    InvalidateRect(dialog, &r, TRUE);
}

// The stop markers live in a child window of their own, so that window is invalidated besides the
// area the dialog paints itself.
void RedrawCustom(HWND dialog, FountainDialogRecord *r) {
    RedrawArea(dialog, FFD_CUSTOM_AREA);
    if (r->markersWindow != nullptr) InvalidateRect(r->markersWindow, nullptr, TRUE);
}

// Wraps the part in a zeroed fill record, the form FountainPreview takes. The number of bytes
// comes from GduGetFountainFillSize and not from sizeof, so no more is read than the size reported
// for this part.
FillRecord AsFill(const FountainFill *part) {
    FillRecord fill;
    std::memset(&fill, 0, sizeof fill);
    fill.type = FILL_FOUNTAIN;
    std::memcpy(&fill.fountain, part, GduGetFountainFillSize(part));
    return fill;
}

// Needs at least one stop, or the index would be -1; FountainDialogRun refuses parts with fewer
// than two. The reference points into the part, so a picker given this colour edits the last stop
// itself.
ClrColor &LastStopColour(FountainDialogRecord *r) { return r->part->stops[r->part->stopCount - 1].color; }

/* The screen button serves spot colours only. */
void UpdateScreenButton(HWND dialog, FountainDialogRecord *r) {
    // One stop of another colour model is enough to grey the button. Middle stops count too, even
    // while a two-colour blend hides them.
    bool spot = true;
    for (int i = 0; i < r->part->stopCount; ++i) spot = spot && r->part->stops[i].color.model == CLR_SPOT;
    EnableWindow(GetDlgItem(dialog, FFD_SCREEN), spot);
}

/* With the limited flag the mid-point belongs to the direct blend only. */
void ApplyMidpointRule(HWND dialog, FountainDialogRecord *r) {
    FountainFill *part = r->part;
    // For the direct blend the slider is the source and the part follows it. The other blends
    // store 50 but leave the slider where it is, so going back to direct restores the earlier
    // value: with the slider at 70, a rainbow stores 50 and direct stores 70 again, unless
    // ShowValues has moved the slider in between.
    if (part->blend == 0) {
        part->midPoint = static_cast<uint16_t>(
            std::clamp(static_cast<int>(SendDlgItemMessageA(dialog, FFD_MIDPOINT, TBM_GETPOS, 0, 0)), 1, 99));
        TileItemsEnable(dialog, {FFD_MIDPOINT, FFD_MIDPOINT_LABEL}, true);
    } else {
        part->midPointSwitch = 1;
        part->midPoint = 50;
        TileItemsEnable(dialog, {FFD_MIDPOINT, FFD_MIDPOINT_LABEL}, false);
    }
}

// Callers set r->updating around this, since filling the boxes can send notifications that ReadBox
// would otherwise store in the part.
void ShowValues(HWND dialog, FountainDialogRecord *r) {
    FountainFill *part = r->part;
    // These two lines change the part, not just the display: a linear fountain loses its centre
    // and a radial one its angle. Switching the kind away and back therefore does not bring the
    // old values back.
    if (part->kind == FOUNTAIN_LINEAR) part->centreX = part->centreY = 0;
    if (part->kind == FOUNTAIN_RADIAL) part->angle = 0;
    UpdateScreenButton(dialog, r);
    // Kinds count from 1 in the part and from 0 in the list; Command adds the 1 again when a kind
    // is picked.
    SendDlgItemMessageA(dialog, FFD_KIND, CB_SETCURSEL, static_cast<WPARAM>(part->kind - 1), 0);
    SetBox(dialog, FFD_CENTRE_X, part->centreX);
    SetBox(dialog, FFD_CENTRE_Y, part->centreY);
    // Angles are kept in millionths of a degree, so a stored 45000000 shows as 45.0.
    SetBox(dialog, FFD_ANGLE, part->angle / 1000000.0);
    SetBox(dialog, FFD_EDGE_PAD, part->edgePad);
    // A stored step count of 0 means that the default applies. The box then shows defaultSteps
    // and, without the limited flag, is greyed until the lock button fixes a count.
    SetBox(dialog, FFD_STEPS, part->steps != 0 ? part->steps : r->defaultSteps);
    if (!r->limited) TileItemsEnable(dialog, {FFD_STEPS, FFD_STEPS_LABEL, FFD_STEPS_COMPANION}, part->steps != 0);
    // What each kind leaves enabled: linear has angle and edge pad, radial has centre and edge
    // pad, conical has angle and centre, square has all three. The limited flag takes the angle
    // away from square.
    const bool angle = part->kind != FOUNTAIN_RADIAL && !(r->limited && part->kind == FOUNTAIN_SQUARE);
    TileItemsEnable(dialog, {FFD_ANGLE, FFD_ANGLE_LABEL, FFD_ANGLE_COMPANION}, angle);
    const bool centre = part->kind != FOUNTAIN_LINEAR;
    TileItemsEnable(dialog, {FFD_CENTRE_X, FFD_CENTRE_X_LABEL, FFD_CENTRE_X_COMPANION}, centre);
    TileItemsEnable(dialog, {FFD_CENTRE_Y, FFD_CENTRE_Y_LABEL, FFD_CENTRE_Y_COMPANION}, centre);
    TileItemsEnable(dialog, {FFD_EDGE_PAD, FFD_EDGE_PAD_LABEL, FFD_EDGE_PAD_COMPANION}, part->kind != FOUNTAIN_CONICAL);
    const bool custom = part->blend == 3;
    CheckDlgButton(dialog, FFD_CUSTOM, custom ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, FFD_TWO_COLOUR, custom ? BST_UNCHECKED : BST_CHECKED);
    // Showing a custom blend puts the mid-point in the part back to 50, so a value set earlier for
    // two colours is not kept.
    if (custom) {
        part->midPointSwitch = 1;
        part->midPoint = 50;
    }
    SendDlgItemMessageA(dialog, FFD_MIDPOINT, TBM_SETPOS, TRUE, part->midPoint);
}

/* Pickers, position box and palette window follow the stops. */
void RefreshColours(HWND dialog, FountainDialogRecord *r) {
    FountainFill *part = r->part;
    // The choice hangs on twoColourShown and not on the part's blend, so ShowGroups has to update
    // that flag before it calls this.
    if (r->twoColourShown) {
        ClrPickerSetColor(dialog, FFD_FIRST_PICKER, &part->stops[0].color);
        ClrPickerSetColor(dialog, FFD_LAST_PICKER, &LastStopColour(r));
        return;
    }
    // A position can be shown and typed for a single stop only. With several selected the box is
    // greyed and holds the position of the first.
    TileItemsEnable(dialog, {FFD_POSITION, FFD_POSITION_LABEL, FFD_POSITION_COMPANION}, r->selectedCount == 1);
    const int k = MarkersFirstSelected(r);
    // Without this flag a notification from the box would reach PositionBox as if the user had
    // typed, and could move or add a stop merely because another one was selected.
    r->settingPosition = 1;
    SetBox(dialog, FFD_POSITION, part->stops[k].position);
    r->settingPosition = 0;
    ClrPickerSetColor(dialog, FFD_STOP_PICKER, &part->stops[k].color);
    if (r->paletteWindow != nullptr) PalWndSelectColor(r->paletteWindow, &part->stops[k].color);
}

void ShowGroups(HWND dialog, FountainDialogRecord *r) {
    // Blends 0 to 2 are the two-colour modes (direct and the two rainbows) and 3 is the custom
    // blend. Set first, because RefreshColours on the next line chooses its pickers by it.
    r->twoColourShown = r->part->blend < 3;
    RefreshColours(dialog, r);
    const bool two = r->twoColourShown != 0;
    RedrawArea(dialog, FFD_SWATCH);
    TileItemsShow(dialog,
                  {FFD_DIRECT, FFD_RAINBOW_UP, FFD_RAINBOW_DOWN, FFD_FIRST_LABEL, FFD_LAST_LABEL, FFD_FIRST_PICKER,
                   FFD_LAST_PICKER, FFD_MIDPOINT, FFD_MIDPOINT_LABEL},
                  two);
    if (r->limited) ApplyMidpointRule(dialog, r);
    TileItemsShow(dialog, {FFD_POSITION_LABEL, FFD_POSITION, FFD_POSITION_COMPANION, FFD_STOP_LABEL, FFD_STOP_PICKER},
                  !two);
    if (r->markersWindow != nullptr) ShowWindow(r->markersWindow, two ? SW_HIDE : SW_SHOW);
    if (r->paletteWindow != nullptr) ShowWindow(r->paletteWindow, two ? SW_HIDE : SW_SHOW);
    RedrawCustom(dialog, r);
}

/* ---- The preview and its drags ---- */

struct PreviewGeometry {
    int width, height, cx, cy;
};

// A client rectangle starts at 0,0, so its right and bottom are the size. DragTo and DrawIndicator
// both take the centre from here, which keeps the pointer conversion and the drawn lines in step.
PreviewGeometry Geometry(HWND item) {
    RECT c;
    GetClientRect(item, &c);
    return {c.right, c.bottom, c.right / 2, c.bottom / 2};
}

/* Drawn in an inverting pen, so that drawing it again removes it. */
void DrawIndicator(HWND item, FountainDialogRecord *r) {
    HDC dc = r->dragDC;
    if (dc == nullptr) return;
    const PreviewGeometry g = Geometry(item);
    const int oldRop = SetROP2(dc, R2_NOT);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    if (r->angleDrag) {
        // Screen y grows downwards, so the sine is subtracted: in an item 100 pixels wide, 90
        // degrees draws from the centre to a point 100 pixels above it, where the window clips the
        // line.
        const double a = r->part->angle / 1000000.0 * FILL_PI / 180.0;
        MoveToEx(dc, g.cx, g.cy, nullptr);
        LineTo(dc, g.cx + FillRoundHalfAway(g.width * std::cos(a)), g.cy - FillRoundHalfAway(g.width * std::sin(a)));
    } else {
        // The centre is a percentage of the size counted from the middle, up being positive. With
        // a width of 200, centreX 25 gives x = 100 + 50 = 150, and DragTo turns 150 back into 25.
        const int x = g.cx + r->part->centreX * g.width / 100, y = g.cy - r->part->centreY * g.height / 100;
        MoveToEx(dc, x, 0, nullptr);
        LineTo(dc, x, g.height);
        MoveToEx(dc, 0, y, nullptr);
        LineTo(dc, g.width, y);
    }
    SelectObject(dc, oldPen);
    SetROP2(dc, oldRop);
}

void DragTo(HWND item, FountainDialogRecord *r, int x, int y, bool control, bool erase) {
    HWND dialog = GetParent(item);
    const PreviewGeometry g = Geometry(item);
    // The old lines must go before the part changes, because DrawIndicator works out their place
    // from the part. Erasing later would invert other pixels and leave the old lines standing. The
    // first call of a drag passes false, as nothing has been drawn yet.
    if (erase) DrawIndicator(item, r);
    FountainFill *part = r->part;
    if (r->angleDrag) {
        // The result runs from -180 to 180 degrees, counter-clockwise from the right; a pointer
        // straight above the centre gives 90.
        const double degrees = std::atan2(static_cast<double>(g.cy - y), static_cast<double>(x - g.cx)) * 180.0 / FILL_PI;
        int64_t angle = std::llround(degrees * 1000000.0);
        // With Control the magnitude is rounded to the nearest step and the sign put back, so both
        // directions snap alike. For a step of 15 degrees, 52 becomes 45, 53 becomes 60 and -52
        // becomes -45. A step of 0 or less turns snapping off and keeps the division from failing.
        if (control && r->angleSnap > 0) {
            const int64_t step = r->angleSnap;
            const int64_t magnitude = (std::llabs(angle) + step / 2) / step * step;
            angle = angle < 0 ? -magnitude : magnitude;
        }
        part->angle = static_cast<int32_t>(angle);
        // ReadBox ignores the boxes while previewDragging is set, so the one decimal shown here
        // does not replace the finer angle just stored.
        SetBox(dialog, FFD_ANGLE, part->angle / 1000000.0);
    } else {
        // The mouse is captured during a drag and can leave the item, hence the limits of -100 and
        // 100. An item without width or height gives 0 in place of a division by zero.
        int cx = g.width > 0 ? std::clamp((x - g.cx) * 100 / g.width, -100, 100) : 0;
        int cy = g.height > 0 ? std::clamp((g.cy - y) * 100 / g.height, -100, 100) : 0;
        if (control) {
            // Integer division drops towards zero, so 47 becomes 40 and -47 becomes -40.
            cx = cx / 10 * 10;
            cy = cy / 10 * 10;
        }
        part->centreX = cx;
        part->centreY = cy;
        SetBox(dialog, FFD_CENTRE_X, cx);
        SetBox(dialog, FFD_CENTRE_Y, cy);
    }
    DrawIndicator(item, r);
}

void PaintPreview(HWND item, FountainDialogRecord *r) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(item, &ps);
    RECT c;
    GetClientRect(item, &c);
    FrameRect(dc, &c, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    if (r != nullptr && r->part != nullptr) {
        // The record is built anew from the live part at each paint, so after an edit it is enough
        // to invalidate the preview.
        const FillRecord fill = AsFill(r->part);
        FountainPreview(dc, r->context, c.left + 1, c.top + 1, c.right - 1, c.bottom - 1, r->defaultSteps, &fill);
    }
    EndPaint(item, &ps);
}

/* Which drag a press starts: 1 angle, 0 centre, -1 none. */
int DragKind(const FountainFill *part, bool right, bool shift) {
    // A linear fountain has no centre to move, so the left button turns it and the right does
    // nothing. On a radial one the left button moves the centre and the right does nothing. On
    // conical and square ones the left button moves the centre, while the right button, or the
    // left with Shift, turns the angle.
    if (part->kind == FOUNTAIN_LINEAR) return right ? -1 : 1;
    const bool turnable = part->kind == FOUNTAIN_CONICAL || part->kind == FOUNTAIN_SQUARE;
    if (right) return turnable ? 1 : -1;
    return turnable && shift ? 1 : 0;
}

/* What the preview and its frame answer alike: the whole item is client area and the
 * dialog's cursor shows over it. False for other messages. */
bool AnswerPointerQuery(const FountainDialogRecord *r, UINT message, LRESULT *result) {
    // A plain static control answers HTTRANSPARENT to this query, and the mouse messages would
    // then go to the window beneath it; answering HTCLIENT makes the item receive them.
    if (message == WM_NCHITTEST) {
        *result = HTCLIENT;
        return true;
    }
    if (message != WM_SETCURSOR || r->cursor == nullptr) return false;
    SetCursor(r->cursor);
    *result = TRUE;
    return true;
}

/* The preview's own messages: painting and the drags that turn the angle or move the
 * centre. Nothing for the rest. */
std::optional<LRESULT> PreviewMessage(HWND item, HWND, FountainDialogRecord *r, UINT message, WPARAM w, LPARAM l) {
    // The coordinates are signed: during a captured drag the pointer can be left of or above the
    // item, and an unsigned reading would turn -1 into 65535.
    const int x = static_cast<short>(LOWORD(l)), y = static_cast<short>(HIWORD(l));
    switch (message) {
    case WM_PAINT: PaintPreview(item, r); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: {
        // A second button pressed during a drag is ignored, and on release only the button that
        // started the drag ends it: previewDragging holds 1 for left and 2 for right.
        if (r->previewDragging) return 0;
        const bool right = message == WM_RBUTTONDOWN || message == WM_RBUTTONDBLCLK;
        const int kind = DragKind(r->part, right, (w & MK_SHIFT) != 0);
        if (kind < 0) return 0;
        // Set before DragTo runs, since DragTo writes to the number boxes and ReadBox must already
        // be turning their notifications away.
        r->previewDragging = right ? 2 : 1;
        r->angleDrag = kind;
        SetCapture(item);
        // Kept for the whole drag so the inverted lines can be drawn and removed outside WM_PAINT.
        // The matching button release gives it back, or Close does if the dialog ends first.
        r->dragDC = GetDC(item);
        DragTo(item, r, x, y, (w & MK_CONTROL) != 0, false);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (r->previewDragging) DragTo(item, r, x, y, (w & MK_CONTROL) != 0, true);
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        if (r->previewDragging == (message == WM_LBUTTONUP ? 1 : 2)) {
            // Removes the last lines, and has to come before the device context is released,
            // because DrawIndicator does nothing without one. The fill itself is not redrawn while
            // dragging; the invalidation below shows the new angle or centre.
            DrawIndicator(item, r);
            if (GetCapture() == item) ReleaseCapture();
            ReleaseDC(item, r->dragDC);
            r->dragDC = nullptr;
            r->previewDragging = 0;
            InvalidateRect(item, nullptr, FALSE);
        }
        return 0;
    default: return std::nullopt;
    }
}

/* The frame around the preview hands the pointer on to the preview. */
std::optional<LRESULT> FrameMessage(HWND item, HWND dialog, FountainDialogRecord *, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK: {
        HWND preview = GetDlgItem(dialog, FFD_PREVIEW);
        // The pointer arrives relative to the frame and has to be made relative to the preview. A
        // press on the frame so starts the drag in the preview, whose capture then takes the
        // following moves directly.
        POINT p = {static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
        MapWindowPoints(item, preview, &p, 1);
        return SendMessageA(preview, message, w, MAKELPARAM(p.x, p.y));
    }
    default: return std::nullopt;
    }
}

/* The procedure of a subclassed item (the preview, slot 0, and its frame, slot 1): Own's
 * messages, else what both answer alike; the context menu goes to the dialog and
 * everything Own leaves to the item's own procedure. */
template <int Slot, std::optional<LRESULT> (*Own)(HWND, HWND, FountainDialogRecord *, UINT, WPARAM, LPARAM)>
LRESULT CALLBACK ItemProc(HWND item, UINT message, WPARAM w, LPARAM l) {
    HWND dialog = GetParent(item);
    FountainDialogRecord *r = Record(dialog);
    // The item's former procedure is stored in the record, so without a record the system's
    // default is what is left to call.
    if (r == nullptr) return DefWindowProcA(item, message, w, l);
    LRESULT answer;
    if (AnswerPointerQuery(r, message, &answer)) return answer;
    const WNDPROC previous = r->previousProcs[Slot];
    if (const std::optional<LRESULT> own = Own(item, dialog, r, message, w, l)) return *own;
    // There is no return here: after the dialog has had the message, the item's own procedure gets
    // it as well.
    if (message == WM_CONTEXTMENU) SendMessageA(dialog, WM_CONTEXTMENU, w, l);
    return CallWindowProcA(previous, item, message, w, l);
}

/* ---- Opening and closing ---- */

void SetUpBoxes(HWND dialog, FountainDialogRecord *r) {
    struct Box {
        int id, label, companion;
        double low, high, value;
    };
    // The last number of each row is just a starting value: ShowValues and RefreshColours put the
    // part's own values in before the dialog shows. Steps begin at 2 and end at the record's
    // maxSteps.
    const Box boxes[] = {
        {FFD_ANGLE, FFD_ANGLE_LABEL, FFD_ANGLE_COMPANION, -360, 360, 0},
        {FFD_STEPS, FFD_STEPS_LABEL, FFD_STEPS_COMPANION, 2, static_cast<double>(r->maxSteps), 50},
        {FFD_CENTRE_X, FFD_CENTRE_X_LABEL, FFD_CENTRE_X_COMPANION, -100, 100, 0},
        {FFD_CENTRE_Y, FFD_CENTRE_Y_LABEL, FFD_CENTRE_Y_COMPANION, -100, 100, 0},
        {FFD_EDGE_PAD, FFD_EDGE_PAD_LABEL, FFD_EDGE_PAD_COMPANION, 0, 45, 0},
        {FFD_POSITION, FFD_POSITION_LABEL, FFD_POSITION_COMPANION, 0, 100, 0},
    };
    for (const Box &b : boxes) {
        const int32_t unit = b.id == FFD_ANGLE ? UNIT_PLAIN : UNIT_PLAIN_16;
        NumboxInitialize(dialog, b.id, 0x30, b.label, b.companion, 0, nullptr);
        NumboxSetup(dialog, b.id, b.low, b.high, b.value, nullptr, unit, 0, 1, unit);
    }
    NumboxSetDecimals(dialog, FFD_ANGLE, 1);
    // The range 1 to 99 is the one ApplyMidpointRule and the scroll handler clamp to, so the
    // mid-point cannot land on either end. It is set before ShowValues places the slider.
    SendDlgItemMessageA(dialog, FFD_MIDPOINT, TBM_SETRANGE, FALSE, MAKELPARAM(1, 99));
    SendDlgItemMessageA(dialog, FFD_MIDPOINT, TBM_SETLINESIZE, 0, 1);
}

BOOL Open(HWND dialog, const DialogStart *start) {
    auto *r = static_cast<FountainDialogRecord *>(WinAllocData(dialog, sizeof(FountainDialogRecord)));
    if (r == nullptr) {
        // With no block there is nothing to edit, so the dialog ends at once with 0 and
        // FountainDialogRun reports no change.
        EndDialog(dialog, 0);
        return FALSE;
    }
    *r = start->record;
    // Stays set until the controls are filled, so that notifications they send meanwhile do not
    // write starting values into the part.
    r->updating = 1;
    SetPropA(dialog, kBitmapsProperty, reinterpret_cast<HANDLE>(start->bitmaps));
    UiApplyDialogFont(dialog, UtilGetResourceModule(), CfgGet3DLook());
    SetUpBoxes(dialog, r);
    SetWindowTextA(dialog, LoadStr(IDS_FFILL_CAPTION));
    // One less than FFP_NAME_SIZE, which leaves room for the terminating zero.
    SendDlgItemMessageA(dialog, FFD_PRESET_BOX, CB_LIMITTEXT, FFP_NAME_SIZE - 1, 0);
    // The string ids must be consecutive and in the order of the kinds, because the list index
    // plus 1 is what gets stored as the kind.
    for (UINT id = IDS_FFILL_KIND_LINEAR; id <= IDS_FFILL_KIND_SQUARE; ++id)
        SendDlgItemMessageA(dialog, FFD_KIND, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LoadStr(id)));

    FountainFill *part = r->part;
    // Comes before ShowGroups so that the slider already holds the part's mid-point. With the
    // limited flag ShowGroups reads the slider back into the part, and an unset slider would
    // replace the stored value.
    ShowValues(dialog, r);
    // The count and the selection must stand before the pickers are made and before RefreshColours
    // runs, as both ask MarkersFirstSelected which stop to show.
    r->markerCount = part->stopCount;
    MarkersSelectOnly(r, 0);

    r->markersArea = FillDlgItemRect(dialog, FFD_MARKERS_AREA);
    r->twoColourRect = FillDlgItemRect(dialog, FFD_SWATCH);
    const RECT bar = FillDlgItemRect(dialog, FFD_BLEND_BAR);
    const int width = r->markersArea.right - r->markersArea.left;
    MarkersMeasure(r, width, (bar.left - r->markersArea.left) / 2);

    // Without a colour context there are no pickers and no palette window. The later code
    // therefore tests paletteWindow and context before using them.
    if (r->context != nullptr) {
        ClrPickerCreate(r->context, dialog, FFD_STOP_PICKER, &part->stops[MarkersFirstSelected(r)].color, 0, 1);
        ClrPickerCreate(r->context, dialog, FFD_FIRST_PICKER, &part->stops[0].color, 0, 1);
        ClrPickerCreate(r->context, dialog, FFD_LAST_PICKER, &LastStopColour(r), 0, 1);
    }
    // These items only mark places in the dialog template. Their rectangles serve the dialog's own
    // drawing and the child windows made below, and can still be read while the items are hidden.
    TileItemsShow(dialog, {FFD_SWATCH, FFD_BLEND_BAR, FFD_MARKERS_AREA, FFD_PALETTE_AREA}, false);
    if (r->limited) TileItemsShow(dialog, {FFD_LOCK}, false);

    if (r->context != nullptr) {
        const RECT area = FillDlgItemRect(dialog, FFD_PALETTE_AREA);
        const int type = PalGetType(r->context);
        r->paletteWindow = PalWndCreate(r->context, dialog, &area, type,
                                        PalFindColor(r->context, type, &part->stops[0].color, nullptr), 7, 10, 0);
    }
    r->markersWindow = CreateWindowA(MARKERS_CLASS_NAME, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, r->markersArea.left,
                                     r->markersArea.top, width, r->markersArea.bottom - r->markersArea.top, dialog,
                                     nullptr, GetModuleHandleA(nullptr), nullptr);
    // A dialog takes its tab order from the z-order, so placing the markers window behind the stop
    // picker makes Tab go from the one to the other.
    if (r->markersWindow != nullptr)
        SetWindowPos(r->markersWindow, GetDlgItem(dialog, FFD_STOP_PICKER), 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    ShowGroups(dialog, r);
    // The slot number in ItemProc's template arguments must equal the index of previousProcs used
    // here, and the items array in Close keeps the same order; a mismatch would call or restore
    // the other item's procedure.
    if (HWND preview = GetDlgItem(dialog, FFD_PREVIEW))
        r->previousProcs[0] = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(preview, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ItemProc<0, PreviewMessage>)));
    if (HWND frame = GetDlgItem(dialog, FFD_PREVIEW_FRAME))
        r->previousProcs[1] = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ItemProc<1, FrameMessage>)));
    r->cursor = LoadCursorA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDC_FFILL_PREVIEW));
    r->updating = 0;
    WinCenterOnParent(dialog);

    FfpLoad(r);
    FfpFillBox(dialog, r);
    r->presetsModified = 0;

    // The owner is told with IDD_FFILL when the dialog opens and with 0 when Close runs.
    if (HWND owner = GetWindow(dialog, GW_OWNER))
        SendMessageA(owner, FFD_NOTICE, reinterpret_cast<WPARAM>(dialog), IDD_FFILL);
    if (g_shownHook != nullptr) PostMessageA(dialog, kShownMessage, 0, 0);
    return TRUE;
}

void Close(HWND dialog) {
    FountainDialogRecord *r = Record(dialog);
    if (HWND owner = GetWindow(dialog, GW_OWNER)) SendMessageA(owner, FFD_NOTICE, reinterpret_cast<WPARAM>(dialog), 0);
    RemovePropA(dialog, kBitmapsProperty);
    if (r == nullptr) return;
    for (int id : {static_cast<int>(FFD_STOP_PICKER), static_cast<int>(FFD_FIRST_PICKER), static_cast<int>(FFD_LAST_PICKER)})
        ClrPickerDestroy(dialog, id);
    // The items outlive the record: they get their own procedures back first.
    const int items[2] = {FFD_PREVIEW, FFD_PREVIEW_FRAME};
    for (int i = 0; i < 2; ++i) {
        HWND item = GetDlgItem(dialog, items[i]);
        if (item != nullptr && r->previousProcs[i] != nullptr)
            SetWindowLongPtrA(item, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(r->previousProcs[i]));
    }
    if (r->dragDC != nullptr) ReleaseDC(GetDlgItem(dialog, FFD_PREVIEW), r->dragDC);
    r->cursor = nullptr;
    PalWndDestroy(r->paletteWindow);
    r->paletteWindow = nullptr;
    // The system destroys child windows after the parent's WM_DESTROY, by which time the record
    // would be gone. Destroying the markers window here lets it end while the record still exists.
    if (r->markersWindow != nullptr) DestroyWindow(r->markersWindow);
    r->markersWindow = nullptr;
    // Needs the record, so it has to come before the block is unlocked and freed.
    FfpSave(r);
    WinUnlockData(dialog);
    WinFreeData(dialog);
}

/* ---- Commands ---- */

void AfterPreset(HWND dialog, FountainDialogRecord *r, int previousBlend) {
    FountainFill *part = r->part;
    r->updating = 1;
    // The preset may have brought a different number of stops, so the marker count and selection
    // are reset before anything is shown from them.
    r->markerCount = part->stopCount;
    MarkersSelectOnly(r, 0);
    if (part->blend < 3) r->lastTwoColourMode = part->blend;
    // With the same blend the right group of controls is already showing, and refreshing its
    // contents is enough. Otherwise ShowGroups switches the groups and does that refresh itself.
    if (part->blend == previousBlend) {
        RefreshColours(dialog, r);
        RedrawArea(dialog, FFD_SWATCH);
        RedrawCustom(dialog, r);
    } else {
        ShowGroups(dialog, r);
    }
    ShowValues(dialog, r);
    for (int id : {FFD_LOCK, FFD_DIRECT, FFD_RAINBOW_UP, FFD_RAINBOW_DOWN}) RedrawItem(dialog, id);
    RedrawPreview(dialog);
    r->updating = 0;
}

void ReadBox(HWND dialog, FountainDialogRecord *r, int id) {
    // Holds off notifications caused by the code filling the boxes and by a drag in the preview,
    // which stores its own values.
    if (r->updating || r->settingPosition || r->previewDragging) return;
    FountainFill *part = r->part;
    const double value = GetBox(dialog, id);
    bool changed = false;
    // Writes only when the value differs, so a commit without a change, such as merely leaving the
    // box, repaints nothing.
    auto store = [&changed](auto &field, auto v) {
        if (field == v) return;
        field = static_cast<std::remove_reference_t<decltype(field)>>(v);
        changed = true;
    };
    switch (id) {
    case FFD_ANGLE: store(part->angle, static_cast<int32_t>(std::llround(value * 1000000.0))); break;
    case FFD_STEPS: {
        // Typing the default count returns the part to following the default: with defaultSteps
        // 50, typing 50 stores 0 and typing 60 stores 60. The lock button shows which of the two
        // applies, hence its redraw.
        const int steps = FillRoundHalfAway(value);
        store(part->steps, static_cast<uint16_t>(steps == r->defaultSteps ? 0 : steps));
        RedrawItem(dialog, FFD_LOCK);
        break;
    }
    case FFD_CENTRE_X: store(part->centreX, FillRoundHalfAway(value)); break;
    case FFD_CENTRE_Y: store(part->centreY, FillRoundHalfAway(value)); break;
    case FFD_EDGE_PAD:
        store(part->edgePad, static_cast<int16_t>(FillRoundHalfAway(value)));
        // The custom blend bar is drawn from the whole part, so it is repainted along with the
        // preview when the edge pad changes.
        if (changed && part->blend == 3) RedrawCustom(dialog, r);
        break;
    default: break;
    }
    if (changed) RedrawPreview(dialog);
}

void PositionBox(HWND dialog, FountainDialogRecord *r) {
    if (r->updating || r->settingPosition || r->markerDragging) return;
    const int p = FillRoundHalfAway(GetBox(dialog, FFD_POSITION));
    const int k = MarkersFirstSelected(r);
    // A selected inner stop is moved to the typed position. On an end stop a value from 1 to 99
    // adds a stop there instead: with two stops and the first selected, typing 40 adds one at 40,
    // while 0 or 100 goes to MarkersMoveStop.
    const bool inner = k > 0 && k < r->markerCount - 1;
    if (inner || p < 1 || p > 99)
        MarkersMoveStop(r, p);
    else
        MarkersAddStop(r, p);
    TileItemsEnable(dialog, {FFD_POSITION, FFD_POSITION_LABEL, FFD_POSITION_COMPANION}, r->selectedCount == 1);
    RedrawCustom(dialog, r);
    RedrawPreview(dialog);
}

/* A colour picker's notification on one stop; true when the colour changed. */
bool PickerOnStop(HWND dialog, FountainDialogRecord *r, WPARAM w, LPARAM l, ClrColor *colour) {
    if (r->context == nullptr) return false;
    // The picker edits the colour in place through the pointer, so a copy is needed to tell
    // afterwards whether anything changed.
    const ClrColor before = *colour;
    // While the picker command runs, a disabled dialog takes no mouse or keyboard input that could
    // alter the stops behind the reference being edited.
    EnableWindow(dialog, FALSE);
    ClrPickerCommand(r->context, dialog, w, l, LoadStr(IDS_FFILL_CAPTION), colour, &r->part->screen, IDD_FFILL);
    EnableWindow(dialog, TRUE);
    return std::memcmp(&before, colour, sizeof before) != 0;
}

void SetBlendMode(HWND dialog, FountainDialogRecord *r, int mode) {
    r->part->blend = static_cast<uint16_t>(mode);
    r->lastTwoColourMode = mode;
    // Has to follow the assignment of the blend above, by which the rule decides between the
    // slider's value and 50.
    if (r->limited) ApplyMidpointRule(dialog, r);
    for (int id : {FFD_DIRECT, FFD_RAINBOW_UP, FFD_RAINBOW_DOWN}) RedrawItem(dialog, id);
    RedrawArea(dialog, FFD_SWATCH);
    RedrawPreview(dialog);
    SetFocus(GetDlgItem(dialog, IDOK));
}

// Toggles between following the default, stored as 0, and a fixed count, which starts out equal to
// the default. A fixed 50 with a default of 50 can be set with this button but not by typing,
// since ReadBox stores the default as 0.
void StepsLock(HWND dialog, FountainDialogRecord *r) {
    FountainFill *part = r->part;
    if (part->steps == 0) {
        part->steps = static_cast<uint16_t>(r->defaultSteps);
    } else {
        r->updating = 1;
        SetBox(dialog, FFD_STEPS, r->defaultSteps);
        r->updating = 0;
        part->steps = 0;
    }
    RedrawPreview(dialog);
    if (!r->limited) TileItemsEnable(dialog, {FFD_STEPS, FFD_STEPS_LABEL, FFD_STEPS_COMPANION}, part->steps != 0);
    RedrawItem(dialog, FFD_LOCK);
}

void Command(HWND dialog, FountainDialogRecord *r, WPARAM w, LPARAM l) {
    const int id = LOWORD(w), code = HIWORD(w);
    FountainFill *part = r->part;
    switch (id) {
    case IDOK: EndDialog(dialog, 1); return;
    case IDCANCEL: EndDialog(dialog, 0); return;
    case FFD_HELP:
        HelpShowAppContext(dialog, IDD_FFILL);
        return;
    case FFD_KIND:
        if (code == CBN_SELCHANGE) {
            const LRESULT s = SendDlgItemMessageA(dialog, FFD_KIND, CB_GETCURSEL, 0, 0);
            // Nothing is selected in the list; adding 1 to CB_ERR would store kind 0, which no
            // list entry stands for.
            if (s == CB_ERR) return;
            part->kind = static_cast<uint16_t>(s + 1);
            r->updating = 1;
            ShowValues(dialog, r);
            r->updating = 0;
            RedrawPreview(dialog);
        }
        return;
    case FFD_LOCK:
        if (code == BN_CLICKED) StepsLock(dialog, r);
        return;
    case FFD_DIRECT:
    case FFD_RAINBOW_UP:
    case FFD_RAINBOW_DOWN:
        if (code == BN_CLICKED) SetBlendMode(dialog, r, id == FFD_DIRECT ? 0 : id == FFD_RAINBOW_UP ? 1 : 2);
        return;
    case FFD_TWO_COLOUR:
    case FFD_CUSTOM:
        if (code != BN_CLICKED) return;
        // Going back to two colours restores the mode remembered by SetBlendMode or AfterPreset;
        // until one of them stores something it is 0, the direct blend.
        part->blend = static_cast<uint16_t>(id == FFD_CUSTOM ? 3 : r->lastTwoColourMode);
        ShowGroups(dialog, r);
        RedrawPreview(dialog);
        return;
    case FFD_FIRST_PICKER:
    case FFD_LAST_PICKER: {
        ClrColor &colour = id == FFD_FIRST_PICKER ? part->stops[0].color : LastStopColour(r);
        if (PickerOnStop(dialog, r, w, l, &colour)) {
            UpdateScreenButton(dialog, r);
            RedrawArea(dialog, FFD_SWATCH);
            RedrawPreview(dialog);
        }
        return;
    }
    case FFD_STOP_PICKER: {
        ClrColor &colour = part->stops[MarkersFirstSelected(r)].color;
        if (PickerOnStop(dialog, r, w, l, &colour)) {
            UpdateScreenButton(dialog, r);
            RedrawArea(dialog, FFD_CUSTOM_AREA);
            RedrawPreview(dialog);
        }
        if (r->paletteWindow != nullptr) PalWndSelectColor(r->paletteWindow, &colour);
        return;
    }
    case FFD_PRESET_BOX:
        if (code == CBN_SELCHANGE) {
            // Saved first because FfpApply writes the preset into the part, and AfterPreset needs
            // the old blend to see whether the control groups must change.
            const int previousBlend = part->blend;
            if (FfpApply(dialog, r)) AfterPreset(dialog, r, previousBlend);
        }
        return;
    case FFD_PRESET_ADD:
        if (code == BN_CLICKED) FfpAdd(dialog, r);
        return;
    case FFD_PRESET_DELETE:
        if (code == BN_CLICKED) FfpDelete(dialog, r);
        return;
    case FFD_SCREEN:
        if (code == BN_CLICKED) CDGEditScreen(dialog, &part->screen, CfgGet3DLook());
        return;
    case FFD_ANGLE:
    case FFD_STEPS:
    case FFD_CENTRE_X:
    case FFD_CENTRE_Y:
    case FFD_EDGE_PAD:
        // Values count while they are being typed, not just when the box is left, so the preview
        // follows each change.
        if (code == NBXN_COMMIT || code == NBXN_TYPED) ReadBox(dialog, r, id);
        return;
    case FFD_POSITION:
        if (code == NBXN_COMMIT || code == NBXN_TYPED) PositionBox(dialog, r);
        return;
    default: return;
    }
}

void PalettePick(HWND dialog, FountainDialogRecord *r, int index) {
    // The palette serves the custom blend alone; in a two-colour blend a pick changes nothing.
    if (r->part->blend != 3 || r->context == nullptr) return;
    ClrColor colour;
    if (!PalGetColor(r->context, PalGetType(r->context), index, &colour, nullptr)) return;
    // Every selected stop takes the colour, so one click can recolour several at once.
    for (int i = 0; i < r->markerCount; ++i)
        if (r->selected[i]) r->part->stops[i].color = colour;
    ClrPickerSetColor(dialog, FFD_STOP_PICKER, &colour);
    UpdateScreenButton(dialog, r);
    RedrawArea(dialog, FFD_CUSTOM_AREA);
    RedrawPreview(dialog);
}

/* Clicks on the custom blend area act on the stops, at the pointer's x. */
void PassToMarkers(HWND dialog, FountainDialogRecord *r, UINT message, LPARAM l) {
    // Shown with the custom blend (whether the dialog itself is on the screen yet or not).
    if (r->markersWindow == nullptr || !(GetWindowLongA(r->markersWindow, GWL_STYLE) & WS_VISIBLE)) return;
    const POINT p = {static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
    const RECT area = FillDlgItemRect(dialog, FFD_CUSTOM_AREA);
    if (!PtInRect(&area, p)) return;
    // The custom area can reach past the markers strip, so x stops at the strip's right edge: for
    // a strip from 20 to 220, a click at 230 is passed on as 200. The fixed y, at half the strip's
    // height, makes a click on the blend bar count as one on the strip.
    const int x = std::min(p.x, r->markersArea.right) - r->markersArea.left;
    const int y = (r->markersArea.bottom - r->markersArea.top) / 2;
    SendMessageA(r->markersWindow, message, 0, MAKELPARAM(x, y));
}

void PaintDialog(HWND dialog, FountainDialogRecord *r) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dialog, &ps);
    // The palette must be in place before anything is drawn, and the former one is selected back
    // before EndPaint gives the device context up.
    HPALETTE old = r->context != nullptr ? PalSelect(r->context, dc) : nullptr;
    const FountainFill *part = r->part;
    if (part->blend == 3) {
        RECT frame = FillDlgItemRect(dialog, FFD_CUSTOM_AREA);
        DrawEdge(dc, &frame, EDGE_SUNKEN, BF_RECT);
        const RECT bar = FillDlgItemRect(dialog, FFD_BLEND_BAR);
        FountainDrawBlendBar(dc, r->context, &bar, r->defaultSteps, part);
    } else {
        ClrDrawColorWheel(r->context, dc, &r->twoColourRect);
        // The path joins the first and the last stop; stops between them do not appear in the
        // two-colour swatch.
        ClrDrawBlendPath(dc, &r->twoColourRect, &part->stops[0].color, &part->stops[part->stopCount - 1].color,
                         part->blend, 0);
    }
    if (old != nullptr) SelectPalette(dc, old, TRUE);
    EndPaint(dialog, &ps);
}

void DrawButton(HWND dialog, FountainDialogRecord *r, const DRAWITEMSTRUCT *item) {
    const bool down = (item->itemState & ODS_SELECTED) != 0;
    uint32_t flags = down ? UI3D_PRESSED : 0;
    if (item->itemState & ODS_DISABLED) flags |= UI3D_DISABLED;
    const MemHandle set = Bitmaps(dialog);
    const RECT rect = item->rcItem;
    switch (item->CtlID) {
    case FFD_LOCK: {
        // A fixed step count shows the lock pressed in, using the second 13-pixel picture of the
        // bitmap; a count that follows the default uses the first.
        const bool fixed = r->part->steps != 0;
        Ui3DDrawBitmapButton(set, item->hDC, &rect, IDB_FFILL_LOCK, fixed ? 13 : 0, 0, 13, 13,
                             flags | (fixed ? UI3D_CHECKED : 0));
        break;
    }
    case FFD_DIRECT:
    case FFD_RAINBOW_UP:
    case FFD_RAINBOW_DOWN: {
        const int mode = item->CtlID == FFD_DIRECT ? 0 : item->CtlID == FFD_RAINBOW_UP ? 1 : 2;
        const uint32_t bitmap = mode == 0 ? IDB_FFILL_DIRECT : mode == 1 ? IDB_FFILL_RAINBOW_UP : IDB_FFILL_RAINBOW_DOWN;
        Ui3DDrawBitmapButton(set, item->hDC, &rect, bitmap, 0, 0, 0, 0,
                             flags | (r->part->blend == mode ? UI3D_CHECKED : 0));
        break;
    }
    case FFD_PRESET_ADD:
    case FFD_PRESET_DELETE:
        Ui3DDrawBitmapButton(set, item->hDC, &rect, IDB_FFILL_PRESET_BUTTONS,
                             item->CtlID == FFD_PRESET_ADD ? 0 : 12, 0, 12, 12, flags);
        break;
    default: return;
    }
    if (item->itemState & ODS_FOCUS) {
        RECT focus = rect;
        InflateRect(&focus, -3, -3);
        DrawFocusRect(item->hDC, &focus);
    }
}

}  // namespace fountaindlg
}  // namespace

INT_PTR CALLBACK FountainDialogProc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
    // Answered before the record is looked up, because Open is what creates it.
    if (message == WM_INITDIALOG) return fountaindlg::Open(dialog, reinterpret_cast<const fountaindlg::DialogStart *>(l));
    FountainDialogRecord *r = fountaindlg::Record(dialog);
    if (r == nullptr || r->part == nullptr)
        return FillDialogWithoutRecord(dialog, message, fountaindlg::kSource, __LINE__);
    INT_PTR answer = FALSE;
    if (FillDialogCommonMessage(message, w, l, IDH_FFILL, &answer)) return answer;
    switch (message) {
    case WM_DESTROY: fountaindlg::Close(dialog); return FALSE;
    case WM_COMMAND: fountaindlg::Command(dialog, r, w, l); return TRUE;
    case WM_PAINT: fountaindlg::PaintDialog(dialog, r); return TRUE;
    case WM_DRAWITEM: fountaindlg::DrawButton(dialog, r, reinterpret_cast<const DRAWITEMSTRUCT *>(l)); return TRUE;
    case WM_HSCROLL:
        // The horizontal scroll message carries the window that sent it, so other scrolling
        // controls are left out here. The updating flag keeps changes made by the code out of the
        // part.
        if (reinterpret_cast<HWND>(l) == GetDlgItem(dialog, FFD_MIDPOINT) && !r->updating) {
            const int position = static_cast<int>(SendDlgItemMessageA(dialog, FFD_MIDPOINT, TBM_GETPOS, 0, 0));
            r->part->midPointSwitch = 1;
            r->part->midPoint = static_cast<uint16_t>(std::clamp(position, 1, 99));
            fountaindlg::RedrawPreview(dialog);
        }
        return TRUE;
    case PALWND_PICKED: fountaindlg::PalettePick(dialog, r, static_cast<int>(w)); return TRUE;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK: fountaindlg::PassToMarkers(dialog, r, message, l); return TRUE;
    case fountaindlg::kShownMessage:
        if (fountaindlg::g_shownHook != nullptr) fountaindlg::g_shownHook(dialog);
        return TRUE;
    default: return FALSE;
    }
}

// Answers the hook that was set before, so a caller can put it back. With null, Open does not post
// the message at all.
FountainDialogShownHook FountainDialogSetShownHook(FountainDialogShownHook hook) {
    return std::exchange(fountaindlg::g_shownHook, hook);
}

int FountainDialogRun(HWND owner, FillUIContext *context, FountainFill *part) {
    // A damaged stop count would take every loop over the stops out of the part.
    if (part == nullptr || part->stopCount < fountaindlg::kMinStops || part->stopCount > FOUNTAIN_MAX_STOPS) return 0;
    EnsureFillDialogResources();
    if (context == nullptr) context = FillLibraryDialogContext();
    fountaindlg::DialogStart start = {};
    FountainDialogRecord &r = start.record;
    r.part = part;
    // These hold when there is no context to ask; the snap of 15000000 is 15 degrees in the part's
    // millionths.
    r.defaultSteps = 50;
    r.maxSteps = 256;
    r.angleSnap = 15000000;
    if (context != nullptr) {
        // Counts below 2 are taken as not set and the defaults above stay, matching the lower
        // limit of the steps box.
        if (context->defaultSteps >= 2) r.defaultSteps = context->defaultSteps;
        if (context->maxSteps >= 2) r.maxSteps = context->maxSteps;
        // Taken over as it is, so a context with 0 here turns off snapping with Control.
        r.angleSnap = context->constrainAngle;
        r.context = context->colorContext;
        r.limited = context->tileFileMode != 0;
        start.bitmaps = context->bitmapSet;
    }
    if (r.context == nullptr) r.context = FillLibraryColorContext();
    // A bitmap set from the context stays the context's. One made here is released after the modal
    // call returns, when no button can be drawn from it any more.
    const bool ownBitmaps = start.bitmaps == 0;
    if (ownBitmaps) start.bitmaps = Ui3DInit(UtilGetResourceModule());
    const INT_PTR answer =
        DialogBoxParamA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDD_FFILL), owner, FountainDialogProc,
                        reinterpret_cast<LPARAM>(&start));
    if (ownBitmaps && start.bitmaps != 0) Ui3DTerm(start.bitmaps);
    // DialogBoxParamA answers -1 when the dialog cannot be made, so only 1 counts as OK. Cancel
    // does not undo the edits in the part; a caller that may need the old values keeps its own
    // copy.
    return answer == 1;
}
