/* The arrowhead editor dialog and the geometry of its drags. */
#include "fills/ui/arredit.h"

#include <cmath>
#include <initializer_list>
#include <cstdlib>
#include <cstring>

#include "fills/fills.h"
#include "graphics/cgi/cgi.h"
#include "graphics/geometry/geometry.h"
#include "ui/look/look.h"
#include "fills/ui/outlineview.h"
#include "base/base.h"

namespace {
namespace arredit {

using Path = ArrowheadPathView;

// The y axis points up here: top is the larger y and bottom the smaller, which the handle
// positions and the limits in ArrowEditMoveOffset depend on.
RECT Bounds(const Path &p) {
    WorldRect b;
    MtxBoundsOfPoints(p.points, p.n, &b);
    return {b.left, b.top, b.right, b.bottom};
}

// Takes 64-bit arguments so that callers can form sums and differences of coordinates without
// wrapping; the result fits in 32 bits as long as both limits do.
int32_t Clamp(int64_t v, int64_t low, int64_t high) { return static_cast<int32_t>(v < low ? low : v > high ? high : v); }

// Called from the dialog procedure through a posted message, so it runs once the dialog's message
// loop is going and not inside WM_INITDIALOG.
ArrowEditShownHook g_shownHook = nullptr;

enum DragMode { DRAG_NONE, DRAG_STEM, DRAG_MOVE, DRAG_SCALE };

/* Module-wide state of the one editor that can be open. */
struct Editor {
    // The working copy being edited, owned by ArrowheadEditorRun. Nonzero also means that an
    // editor is open, which makes a second run return at once.
    MemHandle record = 0;
    int zoom = 0;
    DragMode mode = DRAG_NONE;
    // Held from the button press that starts a drag until its release, and null otherwise. The
    // mapping and the inverting mode set in BeginDrag must last for the whole drag.
    CGIContext *ctx = nullptr;
    // All three are in drawing units, not pixels. node is where the grabbed node stood at the
    // press.
    POINT press{}, current{}, node{};
    // Bounds of the points at the press. Moving and scaling both work from this box, so it stays
    // fixed during a drag.
    RECT box{};
    int handle = 0;
    int32_t snap = 0;
    char helpFile[MAX_PATH] = "";
} g_editor;

RECT ViewRect(HWND dialog) {
    RECT r{};
    HWND view = GetDlgItem(dialog, ARROWEDIT_VIEW);
    GetWindowRect(view, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
    return r;
}

// The casts to short keep the sign: with the mouse captured, the pointer can be left of or above
// the dialog and its coordinates are then negative.
POINT ToUnits(CGIContext *ctx, LPARAM lParam) {
    POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    CGIDPtoLP(ctx, &p, &p, 1);
    return p;
}

// Maps two points and takes their difference, so the origin of the mapping cancels out. The
// context must already have its mapping set.
int32_t PixelsToUnits(CGIContext *ctx, int pixels) {
    POINT d[2] = {{0, 0}, {pixels, pixels}};
    CGIDPtoLP(ctx, d, d, 2);
    return std::abs(d[1].x - d[0].x);
}

// Places handle h on the box, pushed outwards by out; top handles add to y because y grows
// upwards. The default case is the left handle.
POINT HandlePoint(const RECT &b, int h, int32_t out) {
    const int32_t cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
    switch (h) {
    case AEH_TOP_LEFT: return {b.left - out, b.top + out};
    case AEH_TOP: return {cx, b.top + out};
    case AEH_TOP_RIGHT: return {b.right + out, b.top + out};
    case AEH_RIGHT: return {b.right + out, cy};
    case AEH_BOTTOM_RIGHT: return {b.right + out, b.bottom - out};
    case AEH_BOTTOM: return {cx, b.bottom - out};
    case AEH_BOTTOM_LEFT: return {b.left - out, b.bottom - out};
    default: return {b.left - out, cy};
    }
}

// Tests a square of side 2 x reach around b, borders included, and not a circle.
bool Near(POINT a, POINT b, int32_t reach) { return std::abs(a.x - b.x) <= reach && std::abs(a.y - b.y) <= reach; }

void DrawBox(CGIContext *ctx, const RECT &b) {
    const POINT frame[5] = {{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}, {b.left, b.top}};
    HGDIOBJ old = SelectObject(ctx->hdc, ArrowEditorPen());
    CGIPolyline(ctx, frame, 5);
    SelectObject(ctx->hdc, old);
}

/* The drag's feedback; drawn twice it is gone (inverting mode). */
void DrawFeedback(const Editor &e) {
    switch (e.mode) {
    // The same limits as in ArrowEditInsetForStem, so the stem is shown where the release will put
    // it.
    case DRAG_STEM: DrawArrowheadStem(e.ctx, Clamp(e.current.x, -ARROWEDIT_REACH, 0)); break;
    case DRAG_MOVE: {
        const void *r = MemLock(e.record, 0);
        const POINT o = ArrowEditMoveOffset(r, e.node, {e.current.x - e.press.x, e.current.y - e.press.y}, e.snap);
        MemUnlock(e.record);
        DrawBox(e.ctx, {e.box.left + o.x, e.box.top + o.y, e.box.right + o.x, e.box.bottom + o.y});
        break;
    }
    case DRAG_SCALE: {
        // The box's own corners scaled as the points will be.
        uint8_t record[10 + 2 + 6 + 16 + 1] = {};
        ArrowheadHeader h{0, 2, 8, 0};
        std::memcpy(record, &h, sizeof h);
        const POINT corners[2] = {{e.box.left, e.box.top}, {e.box.right, e.box.bottom}};
        std::memcpy(record + 12, corners, sizeof corners);
        // The box goes through the same function as the real points, as a small two-point record
        // with its points at byte 12. The frame thus follows the same anchor, limits and rounding
        // as the final result.
        ArrowEditScale(record, e.handle, &e.box, e.press, e.current);
        POINT scaled[2];
        std::memcpy(scaled, record + 12, sizeof scaled);
        DrawBox(e.ctx, {scaled[0].x, scaled[0].y, scaled[1].x, scaled[1].y});
        break;
    }
    default: break;
    }
}

// Looks for what lies under the pointer, in the order stem end, nodes, box handles; the first hit
// wins. A hit keeps the context and captures the mouse until EndDrag, a miss releases the context
// again.
void BeginDrag(HWND dialog, LPARAM lParam) {
    Editor &e = g_editor;
    auto *record = static_cast<uint8_t *>(MemLock(e.record, 0));
    if (record == nullptr) return;
    const RECT view = ViewRect(dialog);
    e.ctx = CGIGetDC(dialog);
    if (e.ctx == nullptr) {
        MemUnlock(e.record);
        return;
    }
    SetArrowheadPreviewMapping(e.ctx, e.zoom, &view, ARROW_ORIENT_END);
    SetROP2(e.ctx->hdc, R2_NOT);
    SetBkMode(e.ctx->hdc, TRANSPARENT);
    SelectObject(e.ctx->hdc, GetStockObject(NULL_BRUSH));
    // Tolerances are fixed in pixels and converted, so picking and snapping feel the same at
    // either zoom. The mapping has to be set before this.
    const int32_t pick = PixelsToUnits(e.ctx, 4);
    e.snap = PixelsToUnits(e.ctx, 5);
    e.press = e.current = ToUnits(e.ctx, lParam);
    const Path p(record);
    e.box = Bounds(p);
    e.mode = DRAG_NONE;
    // The stem ends at x = -inset on the axis; ArrowEditInsetForStem is the inverse of this.
    if (Near(e.press, {-p.head.inset, 0}, pick)) {
        e.mode = DRAG_STEM;
    } else {
        // Control points of curves cannot be grabbed; they only follow when the whole shape moves
        // or scales.
        for (int i = 0; i < p.n && e.mode == DRAG_NONE; ++i)
            if ((p.nodes[i] & NODE_KIND_MASK) != NODE_CONTROL && Near(e.press, p.points[i], pick)) {
                e.mode = DRAG_MOVE;
                e.node = p.points[i];
            }
        // Handles sit 4 pixels outside the box and catch within 4 pixels, so the left one reaches
        // from the edge to 8 pixels outside it. Nodes were tested first and win where the two
        // overlap.
        for (int h = 0; h < 8 && e.mode == DRAG_NONE; ++h)
            if (Near(e.press, HandlePoint(e.box, h, pick), pick)) {
                e.mode = DRAG_SCALE;
                e.handle = h;
            }
    }
    MemUnlock(e.record);
    if (e.mode == DRAG_NONE) {
        CGIReleaseDC(dialog, e.ctx);
        e.ctx = nullptr;
        return;
    }
    SetCapture(dialog);
    // Marks the starting position. DrawFeedback never redraws this box, and where the moving box
    // falls exactly on it the two inversions cancel.
    if (e.mode == DRAG_MOVE) DrawBox(e.ctx, e.box);
    DrawFeedback(e);
}

// Applies the drag to the record once, from the positions at the press, so rounding does not build
// up over the mouse moves. The context, mode and capture are given up even when the record cannot
// be locked.
void EndDrag(HWND dialog, LPARAM lParam) {
    Editor &e = g_editor;
    if (e.mode == DRAG_NONE || e.ctx == nullptr) return;
    // Must come before current changes, or the old feedback would not be erased.
    DrawFeedback(e);
    e.current = ToUnits(e.ctx, lParam);
    auto *record = MemLock(e.record, 0);
    if (record != nullptr) {
        switch (e.mode) {
        case DRAG_STEM: {
            ArrowheadHeader h;
            std::memcpy(&h, record, sizeof h);
            h.inset = ArrowEditInsetForStem(e.current.x);
            std::memcpy(record, &h, sizeof h);
            break;
        }
        case DRAG_MOVE:
            ArrowEditTranslate(record, ArrowEditMoveOffset(record, e.node,
                                                           {e.current.x - e.press.x, e.current.y - e.press.y}, e.snap));
            break;
        case DRAG_SCALE: ArrowEditScale(record, e.handle, &e.box, e.press, e.current); break;
        default: break;
        }
        MemUnlock(e.record);
    }
    CGIReleaseDC(dialog, e.ctx);
    e.ctx = nullptr;
    e.mode = DRAG_NONE;
    ReleaseCapture();
    InvalidateRect(dialog, nullptr, FALSE);
}

// The frame control is hidden at start and only supplies the rectangle for the sunken edge. The
// arrowhead is drawn after EndPaint because the view function is given the dialog, not the paint
// DC, and only when the update area touches the view.
void Paint(HWND dialog) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dialog, &ps);
    HWND frameItem = GetDlgItem(dialog, ARROWEDIT_FRAME);
    RECT frame{};
    GetWindowRect(frameItem, &frame);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&frame), 2);
    DrawEdge(dc, &frame, EDGE_SUNKEN, BF_RECT);
    const RECT view = ViewRect(dialog);
    RECT meet;
    const bool visible = IntersectRect(&meet, &ps.rcPaint, &view) != 0;
    EndPaint(dialog, &ps);
    if (visible) DrawArrowheadEditorView(dialog, g_editor.record, g_editor.zoom, &view);
}

// Edits take effect on the working copy at once; Cancel discards them with the copy. Zoom changes
// no points, only the mapping used by the next paint or drag.
void Command(HWND dialog, int id) {
    Editor &e = g_editor;
    void *record = MemLock(e.record, 0);
    if (record == nullptr) return;
    switch (id) {
    case ARROWEDIT_MIRROR_X: ArrowEditMirror(record, 0); break;
    case ARROWEDIT_MIRROR_Y: ArrowEditMirror(record, 1); break;
    case ARROWEDIT_CENTRE_X: ArrowEditCentre(record, 0); break;
    case ARROWEDIT_CENTRE_Y: ArrowEditCentre(record, 1); break;
    case ARROWEDIT_ZOOM: e.zoom = IsDlgButtonChecked(dialog, ARROWEDIT_ZOOM) == BST_CHECKED; break;
    default: break;
    }
    MemUnlock(e.record);
    InvalidateRect(dialog, nullptr, TRUE);
}

INT_PTR CALLBACK EditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, GWLP_USERDATA, static_cast<LONG_PTR>(lParam));
        UiApplyDialogFont(dialog, UtilGetResourceModule(), 1);
        g_editor.mode = DRAG_NONE;
        g_editor.zoom = 0;
        CheckDlgButton(dialog, ARROWEDIT_ZOOM, BST_UNCHECKED);
        ShowWindow(GetDlgItem(dialog, ARROWEDIT_FRAME), SW_HIDE);
        HelpGetFilePath(g_editor.helpFile, sizeof g_editor.helpFile);
        WinCenterOnParent(dialog);
        if (g_shownHook != nullptr) PostMessageA(dialog, WM_APP + 1, 0, 0);
        return TRUE;
    case WM_APP + 1:
        if (g_shownHook != nullptr) g_shownHook(dialog);
        return TRUE;
    case WM_PAINT: Paint(dialog); return TRUE;
    case WM_LBUTTONDOWN:
    // A double click replaces the second button-down message, so it must start a drag too.
    case WM_LBUTTONDBLCLK: BeginDrag(dialog, lParam); return TRUE;
    case WM_MOUSEMOVE:
        if (g_editor.mode != DRAG_NONE && g_editor.ctx != nullptr) {
            // Erase at the old position, move, draw at the new one; another order would leave
            // traces in the inverted picture.
            DrawFeedback(g_editor);
            g_editor.current = ToUnits(g_editor.ctx, lParam);
            DrawFeedback(g_editor);
        }
        return TRUE;
    case WM_LBUTTONUP: EndDrag(dialog, lParam); return TRUE;
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    // For the colour messages a dialog procedure returns the brush itself as its result.
    case WM_CTLCOLORLISTBOX: return reinterpret_cast<INT_PTR>(UiCtlColor3D(message, wParam, lParam, 1));
    case WM_HELP:
    case WM_CONTEXTMENU: HelpShowContext(g_editor.helpFile, dialog, IDD_ARROW_EDITOR); return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: EndDialog(dialog, 1); return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        case ARROWEDIT_HELP: HelpShowContext(g_editor.helpFile, dialog, IDD_ARROW_EDITOR); return TRUE;
        default: Command(dialog, LOWORD(wParam)); return TRUE;
        }
    default: return FALSE;
    }
}

}  // namespace arredit
}  // namespace

void ArrowEditSetShownHook(ArrowEditShownHook hook) { arredit::g_shownHook = hook; }

// Edits a duplicate, so the caller's record is not changed by the dialog. Returns 0 when an editor
// is already open, the record fails its check, the copy or the pen is lacking, or the dialog ends
// without OK; otherwise the result of replacing or adding.
int ArrowheadEditorRun(HWND owner, MemHandle record) {
    if (record == 0 || arredit::g_editor.record != 0) return 0;
    const void *source = MemLock(record, 0);
    const bool whole = source != nullptr && ArrowheadCheckRecord(source, MemGetSize(record)) != 0;
    MemUnlock(record);
    const MemHandle copy = whole ? MemDuplicate(1, record) : 0;
    if (copy == 0 || ArrowEditorPen() == nullptr) {
        if (copy != 0) MemFree(copy);
        return 0;
    }
    // Has to be set before the dialog starts, since the dialog procedure works on this handle.
    arredit::g_editor.record = copy;
    const INT_PTR answer = DialogBoxParamA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDD_ARROW_EDITOR), owner,
                                           arredit::EditorProc, static_cast<LPARAM>(copy));
    arredit::g_editor.record = 0;
    int result = 0;
    if (answer == 1) {
        // The search uses the unedited record, as the edited copy may no longer match the entry it
        // came from.
        const int index = FindArrowhead(record);
        result = index >= 0 ? ReplaceArrowhead(index, copy) : AddArrowhead(copy);
    }
    MemFree(copy);
    return result;
}

// Mirrors about the origin, not about the shape's middle: x from -300 to 100 becomes -100 to 300.
// The stem inset stays as it is.
void ArrowEditMirror(void *record, int vertical) {
    arredit::Path p(record);
    for (int i = 0; i < p.n; ++i) {
        LONG &v = vertical ? p.points[i].y : p.points[i].x;
        v = -v;
    }
    p.Store();
}

void ArrowEditCentre(void *record, int vertical) {
    arredit::Path p(record);
    if (p.n < 1) return;
    const RECT b = arredit::Bounds(p);
    const int64_t sum = vertical ? static_cast<int64_t>(b.top) + b.bottom : static_cast<int64_t>(b.left) + b.right;
    // Division rounds towards zero, so an odd sum leaves the shape half a unit off: -30 to 101
    // gives a shift of 35 and ends at -65 to 66.
    const int32_t shift = static_cast<int32_t>(sum / 2);
    ArrowEditTranslate(record, vertical ? POINT{0, -shift} : POINT{-shift, 0});
}

// Moves control points along with the nodes, so curves keep their shape. The inset is not moved.
void ArrowEditTranslate(void *record, POINT offset) {
    arredit::Path p(record);
    for (int i = 0; i < p.n; ++i) p.points[i].x += offset.x, p.points[i].y += offset.y;
    p.Store();
}

// Turns a pointer x into an inset from 0 to ARROWEDIT_REACH: -120 gives 120, and 40, on the wrong
// side of the tip, gives 0.
int32_t ArrowEditInsetForStem(int32_t x) { return -arredit::Clamp(x, -ARROWEDIT_REACH, 0); }

// Snaps the grabbed node, then returns the offset for the whole shape; the record is only read.
// The limits come last, so near the edge of the reach they can pull the node off its snap line.
POINT ArrowEditMoveOffset(const void *record, POINT node, POINT delta, int32_t snap) {
    arredit::Path p(record);
    POINT target = {node.x + delta.x, node.y + delta.y};
    // The first line within reach wins, even if a later one is nearer.
    for (int32_t line : {-ARROWHEAD_STEM_HALF, 0, ARROWHEAD_STEM_HALF})
        if (std::abs(target.y - line) <= snap) {
            target.y = line;
            break;
        }
    if (std::abs(target.x) <= snap) target.x = 0;
    const RECT b = arredit::Bounds(p);
    // The moved bounds stay within reach of the origin on both axes.
    const int64_t dx = arredit::Clamp(static_cast<int64_t>(target.x) - node.x, -ARROWEDIT_REACH - static_cast<int64_t>(b.left),
                             ARROWEDIT_REACH - static_cast<int64_t>(b.right));
    const int64_t dy = arredit::Clamp(static_cast<int64_t>(target.y) - node.y,
                             -ARROWEDIT_REACH - static_cast<int64_t>(b.bottom),
                             ARROWEDIT_REACH - static_cast<int64_t>(b.top));
    return {static_cast<int32_t>(dx), static_cast<int32_t>(dy)};
}

// How far the pointer is from the anchor relative to the press: anchor 0, press 200, pointer 300
// gives 1.5. A pointer beyond the anchor gives a negative ratio, raised to 0.01, so dragging never
// flips the shape. A press on the anchor would divide by zero and gives 1.
double ArrowEditFactor(int32_t pointer, int32_t press, int32_t anchor) {
    if (press == anchor) return 1.0;
    const double f = (static_cast<double>(pointer) - anchor) / (static_cast<double>(press) - anchor);
    return f < 0.01 ? 0.01 : f > 100.0 ? 100.0 : f;
}

// Scales about the edge opposite the handle, so that edge stays put. With the right edge at 100, a
// left drag of factor 1.5 takes x = -100 to 100 - 200 x 1.5 = -200. box and press must both date
// from the start of the drag.
void ArrowEditScale(void *record, int handle, const RECT *box, POINT press, POINT pointer) {
    const bool left = handle == AEH_TOP_LEFT || handle == AEH_LEFT || handle == AEH_BOTTOM_LEFT;
    const bool right = handle == AEH_TOP_RIGHT || handle == AEH_RIGHT || handle == AEH_BOTTOM_RIGHT;
    const bool top = handle == AEH_TOP_LEFT || handle == AEH_TOP || handle == AEH_TOP_RIGHT;
    const bool bottom = handle == AEH_BOTTOM_LEFT || handle == AEH_BOTTOM || handle == AEH_BOTTOM_RIGHT;
    const int32_t ax = left ? box->right : right ? box->left : 0;
    const int32_t ay = top ? box->bottom : bottom ? box->top : 0;
    double fx = left || right ? ArrowEditFactor(pointer.x, press.x, ax) : 1.0;
    double fy = top || bottom ? ArrowEditFactor(pointer.y, press.y, ay) : 1.0;
    // A corner uses the smaller factor for both axes and so keeps the proportions: 1.5 and 1.2
    // become 1.2.
    if ((left || right) && (top || bottom)) fx = fy = fx < fy ? fx : fy;
    arredit::Path p(record);
    for (int i = 0; i < p.n; ++i) {
        // An axis that is not dragged has anchor 0 and factor 1, which leaves its coordinates
        // unchanged.
        p.points[i].x = GeoRound(ax + (static_cast<double>(p.points[i].x) - ax) * fx);
        p.points[i].y = GeoRound(ay + (static_cast<double>(p.points[i].y) - ay) * fy);
    }
    p.Store();
}
