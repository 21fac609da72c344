/* Tile editing over the object. All geometry is kept in the logical units of the
 * document's drawing context (y up); hit tests and drags are measured in screen
 * pixels, converted through that context and its window. */
#include "fills/ui/tileedit.h"

#include <prsht.h>

#include <algorithm>
#include <cstdlib>

#include "graphics/cgi/cgi.h"
#include "fills/ui/tilesize.h"

namespace {

// Lets the user reshape a pattern fill's tiling by dragging outlines drawn over the object.
// TileEditStart copies the fill's geometry into state->tile and captures the mouse; a press picks
// what is dragged, each move erases, recalculates and redraws, and the release goes back to
// waiting. The tile mode steers this: 0 is off, 1 waits for a press, 2 drags the size handle, 3
// the first tile, 4 the second. TileEditEnd erases the outlines, gives the context back and, only
// on commit, writes the geometry into currentFill.
struct Figure {
    POINT p0;      /* first tile's corner (top-left, y up) */
    POINT p1;      /* second tile's corner */
    POINT handle;  /* size handle's centre */
};

// A range test, so the values between the two named types must stay pattern types.
bool PatternType(uint16_t type) { return type >= FILL_MONOBITMAP1 && type <= FILL_VECTOR; }

// Offsets are percentages of a tile, and adding 50 before dividing by 100 rounds to the nearest
// unit: firstX 25 with a width of 1010 gives 25300 / 100 = 253. Because y runs up, moving down
// subtracts. The handle's centre is the first tile's far corner, so resizing needs no position of
// its own.
Figure Measure(const FillTileEditing &t) {
    Figure f;
    const int32_t w = t.tileWidth, h = t.tileHeight;
    f.p0.x = t.objectRect.left + (t.firstX * w + 50) / 100;
    f.p0.y = t.objectRect.top - (t.firstY * h + 50) / 100;
    if (t.flags & FILL_TILE_COLUMN_OFFSET) {
        f.p1.x = f.p0.x + w;
        f.p1.y = f.p0.y - (t.rowColOffset * h + 50) / 100;
    } else {
        f.p1.x = f.p0.x + (t.rowColOffset * w + 50) / 100;
        f.p1.y = f.p0.y - h;
    }
    f.handle.x = f.p0.x + w;
    f.handle.y = f.p0.y - h;
    return f;
}

void OutlineRect(CGIContext *ctx, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const POINT p[5] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
    CGIPolyline(ctx, p, 5);
}

/* Drawn inverted: a second drawing removes it. */
void DrawFigure(const FillTileEditing &t) {
    // The figure is worked out afresh from the tile fields, so erasing works only while these are
    // the same as when it was drawn.
    const Figure f = Measure(t);
    OutlineRect(t.context, f.p0.x, f.p0.y, f.p0.x + t.tileWidth, f.p0.y - t.tileHeight);
    OutlineRect(t.context, f.p1.x, f.p1.y, f.p1.x + t.tileWidth, f.p1.y - t.tileHeight);
    OutlineRect(t.context, f.handle.x - t.handleHalfWidth, f.handle.y + t.handleHalfHeight, f.handle.x + t.handleHalfWidth,
          f.handle.y - t.handleHalfHeight);
}

void DrawObject(const FillTileEditing &t) {
    OutlineRect(t.context, t.objectRect.left, t.objectRect.top, t.objectRect.right, t.objectRect.bottom);
}

// Logical units become client pixels of the document window, then screen pixels. Screen y runs
// down, so the sign of vertical distances flips against the logical ones.
POINT ToScreen(const FillTileEditing &t, POINT logical) {
    POINT p;
    CGILPtoDP(t.context, &logical, &p, 1);
    ClientToScreen(t.window, &p);
    return p;
}

POINT ToLogical(const FillTileEditing &t, POINT screen) {
    ScreenToClient(t.window, &screen);
    POINT p;
    CGIDPtoLP(t.context, &screen, &p, 1);
    return p;
}

// While the page has the capture, mouse points arrive in its client coordinates even over the
// document window. Screen pixels are the common ground for both windows.
POINT PageToScreen(HWND page, POINT p) {
    ClientToScreen(page, &p);
    return p;
}

// The property sheet is the page's parent; PSM_CHANGED makes it enable its Apply button.
void MarkModified(HWND page) {
    if (HWND sheet = GetParent(page)) SendMessageA(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
}

/* The edited tiling into a two-colour or tiled part (their tiling fields are alike). */
template <class Part> void StoreTiling(const FillTileEditing &t, Part *part) {
    SetPartTileGeometry(part, TileGeometry{t.tileWidth, t.tileHeight, t.firstX, t.firstY, t.rowColOffset, t.flags});
}

// Takes the two corners in either order and counts the edges as inside.
bool Inside(POINT a, POINT b, POINT p) {
    return p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) && p.y >= std::min(a.y, b.y) &&
           p.y <= std::max(a.y, b.y);
}

int32_t Clamp(int32_t v, int32_t low, int32_t high) { return std::max(low, std::min(high, v)); }

}  // namespace

void TileEditCommand(HWND page, FillDialogState *state) {
    if (state == nullptr || state->objectRectCallback == nullptr || state->tile.mode != 0) return;
    WorldRect rect = {0, 0, 0, 0};
    CGIContext *context = nullptr;
    HWND window = nullptr;
    if (state->objectRectCallback(&rect, &context, &window)) TileEditStart(page, state, &rect, context, window);
    MarkModified(page);
}

int TileEditStart(HWND page, FillDialogState *state, const WorldRect *rect, CGIContext *context, HWND window) {
    if (state == nullptr || rect == nullptr || context == nullptr || state->tile.mode != 0) return 0;
    if (rect->top <= rect->bottom || rect->left >= rect->right || !PatternType(state->currentFill.type)) return 0;
    FillTileEditing &t = state->tile;
    // The drags happen over another window; without the capture their messages would not reach the
    // page.
    SetCapture(page);
    t.oldCursor = SetCursor(LoadCursor(nullptr, IDC_ARROW));
    // Four device pixels in logical units, the same reach as the hit test in TileEditButtonDown.
    // The absolute value is needed because an axis that runs up can give a negative scale.
    t.handleHalfWidth = std::abs(CGIScaleDPtoLPX(context, 4));
    t.handleHalfHeight = std::abs(CGIScaleDPtoLPY(context, 4));
    HDC dc = context->hdc;
    // The old pen is kept so that TileEditEnd can put it back and delete this one.
    t.oldPen = static_cast<HPEN>(SelectObject(dc, CreatePen(PS_SOLID, 1, RGB(0, 0, 0))));
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    // With a black pen this mode inverts the pixels underneath, so drawing the same line again
    // restores them.
    SetROP2(dc, R2_NOTXORPEN);
    SetBkMode(dc, TRANSPARENT);
    // Context and window are kept for the whole editing and must stay valid until TileEditEnd; the
    // rectangle is copied.
    t.context = context;
    t.window = window;
    t.mode = 1;
    t.objectRect = *rect;
    const FillRecord &fill = state->currentFill;
    // The two-colour types keep their tiling in fill.twoColor, the others in fill.tiled;
    // TileEditEnd makes the same choice when storing.
    const bool twoColour = fill.type == FILL_MONOBITMAP1 || fill.type == FILL_MONOBITMAP2;
    t.tileWidth = twoColour ? fill.twoColor.tileWidth : fill.tiled.tileWidth;
    t.tileHeight = twoColour ? fill.twoColor.tileHeight : fill.tiled.tileHeight;
    t.firstX = twoColour ? fill.twoColor.firstX : fill.tiled.firstX;
    t.firstY = twoColour ? fill.twoColor.firstY : fill.tiled.firstY;
    t.rowColOffset = twoColour ? fill.twoColor.rowColOffset : fill.tiled.rowColOffset;
    t.flags = twoColour ? fill.twoColor.tileFlags : fill.tiled.tileFlags;
    // A relative size is a percentage of the object: 25 with an object 4000 units wide becomes
    // 1000. Dragging then works in units, and TileEditEnd turns the result back into per cent.
    if (t.flags & FILL_TILE_RELATIVE) {
        t.tileWidth = static_cast<int32_t>((rect->right - rect->left) * static_cast<double>(t.tileWidth) * 0.01);
        t.tileHeight = static_cast<int32_t>((rect->top - rect->bottom) * static_cast<double>(t.tileHeight) * 0.01);
    }
    // Without an offset the second tile stands beside the first.
    if (t.rowColOffset == 0) t.flags |= FILL_TILE_COLUMN_OFFSET;
    DrawObject(t);
    DrawFigure(t);
    return 1;
}

int TileEditButtonDown(HWND page, FillDialogState *state, POINT point, UINT keys) {
    if (state == nullptr || state->tile.mode == 0) return 0;
    FillTileEditing &t = state->tile;
    // A further press during a drag is swallowed and leaves the drag as it is.
    if (t.mode != 1) return 1;
    const POINT screen = PageToScreen(page, point);
    const Figure f = Measure(t);
    const POINT p0 = ToScreen(t, f.p0), p1 = ToScreen(t, f.p1), h = ToScreen(t, f.handle);
    const POINT far0 = ToScreen(t, {f.p0.x + t.tileWidth, f.p0.y - t.tileHeight});
    const POINT far1 = ToScreen(t, {f.p1.x + t.tileWidth, f.p1.y - t.tileHeight});
    const POINT corner = ToScreen(t, {t.objectRect.left, t.objectRect.top});
    const POINT objectFar = ToScreen(t, {t.objectRect.right, t.objectRect.bottom});
    // The tile's size in pixels is the 100 per cent against which TileEditMouseMove measures both
    // kinds of offset.
    t.secondTile = {std::abs(far1.x - p1.x), std::abs(far1.y - p1.y)};
    t.objectSize = {std::abs(objectFar.x - corner.x), std::abs(objectFar.y - corner.y)};
    t.measured[0] = std::abs(far0.x - p0.x);
    t.measured[1] = std::abs(far0.y - p0.y);
    // The distance from the handle's centre to the cursor, taken off again on each move so that
    // the handle does not jump to the cursor.
    t.grab = {screen.x - h.x, screen.y - h.y};
    // The handle is tested first because it sits on the first tile's corner and would otherwise be
    // taken for that tile. Where the two tiles overlap, the first one wins.
    if (std::abs(screen.x - h.x) <= 4 && std::abs(screen.y - h.y) <= 4) {
        t.mode = 2;
    } else if (Inside(p0, far0, screen)) {
        t.mode = 3;
        // Object corner minus tile corner, so subtracting it from a drag adds the offset the tile
        // already had. Corner at 100 and tile at 120 give -20; a drag of 30 then means 50 pixels
        // from the corner.
        t.cornerDistance = {corner.x - p0.x, corner.y - p0.y};
    } else if (Inside(p1, far1, screen)) {
        t.mode = 4;
        // Measured against the second tile, so that a press without a drag keeps the offset.
        t.cornerDistance = {p0.x - p1.x, p0.y - p1.y};
    }
    if (t.mode != 1) {
        t.press = screen;
        return 1;
    }
    // A press elsewhere ends the editing; only the Apply button keeps the result.
    HWND target = WindowFromPoint(screen);
    HWND apply = GetDlgItem(page, FILL_ITEM_APPLY);
    // The capture brought this click to the page, so the control under the cursor has not seen it
    // and must be given it by hand. The tile-edit button is left out, so a press on it just ends
    // the editing.
    const bool commit = target != nullptr && target == apply;
    TileEditEnd(page, state, commit ? 1 : 0);
    if (commit) {
        // Posted after TileEditEnd, so the command is handled when the new geometry is already in
        // the fill.
        PostMessageA(page, WM_COMMAND, MAKEWPARAM(FILL_ITEM_APPLY, BN_CLICKED), reinterpret_cast<LPARAM>(apply));
    } else if (target != nullptr && IsChild(page, target) && target != GetDlgItem(page, FILL_ITEM_TILE_EDIT)) {
        // Handed on as an ordinary click in the control's client area.
        POINT client = screen;
        ScreenToClient(target, &client);
        PostMessageA(target, WM_LBUTTONDOWN, keys, MAKELPARAM(client.x, client.y));
    }
    return 1;
}

int TileEditMouseMove(HWND page, FillDialogState *state, POINT point, UINT keys) {
    if (state == nullptr || state->tile.mode < 2) return 0;
    FillTileEditing &t = state->tile;
    POINT screen = PageToScreen(page, point);
    // Erases the old figure. This must come before any change to the geometry, and the drawing at
    // the end must follow all of them.
    DrawFigure(t);
    if (state->pointSnapCallback != nullptr) {
        // What is snapped is the handle's centre as shifted by the drag, not the cursor; adding
        // the grab distance again gives the cursor position that belongs to it.
        POINT logical = ToLogical(t, {screen.x - t.grab.x, screen.y - t.grab.y});
        state->pointSnapCallback(&logical);
        const POINT snapped = ToScreen(t, logical);
        screen = {snapped.x + t.grab.x, snapped.y + t.grab.y};
    }
    if (t.mode == 2) {
        const Figure f = Measure(t);
        const POINT reach = ToLogical(t, {screen.x - t.grab.x, screen.y - t.grab.y});
        t.tileWidth = std::max<int32_t>(reach.x - f.p0.x, TILE_EDIT_MIN_SIZE);
        t.tileHeight = std::max<int32_t>(f.p0.y - reach.y, TILE_EDIT_MIN_SIZE);
        // With Ctrl the tile becomes a square of the shorter side: 3000 by 2000 gives 2000 by
        // 2000.
        if (keys & MK_CONTROL) t.tileWidth = t.tileHeight = std::min(t.tileWidth, t.tileHeight);
    } else if (t.mode == 3) {
        // The drag plus the offset at the press, not below zero: the first tile cannot go left of
        // or above the object's corner.
        const int32_t dx = std::max<int32_t>((screen.x - t.press.x) - t.cornerDistance.x, 0);
        const int32_t dy = std::max<int32_t>((screen.y - t.press.y) - t.cornerDistance.y, 0);
        // 50 pixels on a tile 200 pixels wide give 25 per cent. The size test avoids dividing by
        // zero when the tile shrinks to no pixels on screen.
        if (t.secondTile.cx > 0) t.firstX = static_cast<int16_t>(std::min<int32_t>(dx * 100 / t.secondTile.cx, TILE_EDIT_MAX_OFFSET));
        if (t.secondTile.cy > 0) t.firstY = static_cast<int16_t>(std::min<int32_t>(dy * 100 / t.secondTile.cy, TILE_EDIT_MAX_OFFSET));
    } else if (t.mode == 4 && t.secondTile.cx > 0 && t.secondTile.cy > 0) {
        // The height below the first tile decides the kind of offset. On a tile 80 pixels high, 20
        // pixels down give 2050 / 80 = 25, a column offset; 80 pixels down give 100 and switch to
        // a row offset taken from the sideways distance.
        const int32_t v = Clamp((((screen.y - t.press.y) - t.cornerDistance.y) * 100 + 50) / t.secondTile.cy, 0, 100);
        if (v < 100) {
            t.rowColOffset = static_cast<int16_t>(v);
            t.flags |= FILL_TILE_COLUMN_OFFSET;
        } else {
            // Fully below the first tile: the sideways shift is a row offset.
            t.rowColOffset = static_cast<int16_t>(
                Clamp((((screen.x - t.press.x) - t.cornerDistance.x) * 100 + 50) / t.secondTile.cx, 0, 100));
            t.flags &= static_cast<uint16_t>(~FILL_TILE_COLUMN_OFFSET);
        }
    }
    DrawFigure(t);
    return 1;
}

int TileEditButtonUp(HWND page, FillDialogState *state, POINT, UINT) {
    if (state == nullptr || state->tile.mode < 2) return 0;
    // Only the drag ends: the capture, the outlines and the working geometry stay for the next
    // press.
    state->tile.mode = 1;
    MarkModified(page);
    return 1;
}

void TileEditEnd(HWND page, FillDialogState *state, int commit) {
    if (state == nullptr || state->tile.mode == 0) return;
    FillTileEditing &t = state->tile;
    if (GetCapture() == page) ReleaseCapture();
    // Both outlines are erased while the inverting pen is still selected and before the sizes are
    // turned into per cent below.
    DrawFigure(t);
    DrawObject(t);
    SetCursor(t.oldCursor);
    if (t.context != nullptr) {
        HGDIOBJ pen = SelectObject(t.context->hdc, t.oldPen);
        // A pen can be deleted only once it is out of the context, hence after the old one is
        // selected.
        if (pen != nullptr && pen != t.oldPen) DeleteObject(pen);
    }
    if (state->contextReleaseCallback != nullptr) state->contextReleaseCallback(t.context);
    if (commit) {
        if (t.flags & FILL_TILE_RELATIVE) {
            WorldRect rect = {0, 0, 0, 0};
            CGIContext *context = nullptr;
            HWND window = nullptr;
            // The object's rectangle is asked for again, and the size becomes a percentage of it:
            // 1000 units of 4000 give 25. Without a usable rectangle the relative flag is dropped,
            // so the size in units stays valid as it is.
            if (state->objectRectCallback != nullptr && state->objectRectCallback(&rect, &context, &window) &&
                rect.right > rect.left && rect.top > rect.bottom) {
                t.tileWidth = static_cast<int32_t>(static_cast<double>(t.tileWidth) / (rect.right - rect.left) * 100);
                t.tileHeight = static_cast<int32_t>(static_cast<double>(t.tileHeight) / (rect.top - rect.bottom) * 100);
                if (state->contextReleaseCallback != nullptr) state->contextReleaseCallback(context);
            } else {
                t.flags &= static_cast<uint16_t>(~FILL_TILE_RELATIVE);
            }
        }
        FillRecord &fill = state->currentFill;
        if (fill.type == FILL_MONOBITMAP1 || fill.type == FILL_MONOBITMAP2) StoreTiling(t, &fill.twoColor);
        else if (fill.type == FILL_COLORBITMAP || fill.type == FILL_VECTOR) StoreTiling(t, &fill.tiled);
    }
    // Mode 0 makes the mouse handlers decline their messages again and allows a new start.
    t.mode = 0;
    t.context = nullptr;
}

// ---- The tile-editing button ------------------------------------------------------------

BEGIN_MESSAGE_MAP(WFillPreviewWnd, CWnd)
ON_WM_CHAR()
ON_WM_DEADCHAR()
ON_WM_SYSCHAR()
ON_WM_SYSDEADCHAR()
END_MESSAGE_MAP()

WFillPreviewWnd::~WFillPreviewWnd() = default;

// Ends without commit, so currentFill keeps the tiling it had before the editing; with no editing
// under way nothing happens.
void WFillPreviewWnd::Cancel() {
    HWND page = ::GetParent(m_hWnd);
    FillDialogState *state = FillStateOfPanel(page);
    if (state != nullptr && state->tile.mode != 0) TileEditEnd(page, state, 0);
}

// Which key it was does not matter, and the character is not passed on to the base class.
void WFillPreviewWnd::OnChar(UINT, UINT, UINT) { Cancel(); }
void WFillPreviewWnd::OnDeadChar(UINT, UINT, UINT) { Cancel(); }
void WFillPreviewWnd::OnSysChar(UINT, UINT, UINT) { Cancel(); }
void WFillPreviewWnd::OnSysDeadChar(UINT, UINT, UINT) { Cancel(); }
