#include "filters/ui/selimage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "graphics/bitmap/bitmap.h"
#include "resources/resource.h"
#include "base/base.h"

namespace {

/* Shared by every crop window. */
int g_classUsers = 0;
HCURSOR g_moveCursor = nullptr;
POINT g_anchor = {0, 0};
int g_dragHandle = SEL_OUTSIDE;

int Width(const RECT &r) { return std::abs(r.right - r.left) + 1; }
int Height(const RECT &r) { return std::abs(r.bottom - r.top) + 1; }
int Round(double v) { return static_cast<int>(std::floor(v + 0.5)); }

bool IsCorner(int h) { return h == SEL_TOP_LEFT || h == SEL_TOP_RIGHT || h == SEL_BOTTOM_LEFT || h == SEL_BOTTOM_RIGHT; }
bool MovesLeft(int h) { return h == SEL_TOP_LEFT || h == SEL_LEFT || h == SEL_BOTTOM_LEFT; }
bool MovesRight(int h) { return h == SEL_TOP_RIGHT || h == SEL_RIGHT || h == SEL_BOTTOM_RIGHT; }
bool MovesTop(int h) { return h == SEL_TOP_LEFT || h == SEL_TOP || h == SEL_TOP_RIGHT; }
bool MovesBottom(int h) { return h == SEL_BOTTOM_LEFT || h == SEL_BOTTOM || h == SEL_BOTTOM_RIGHT; }

HWND Control(HWND dialog, int id) {
    const HWND window = dialog ? ::GetDlgItem(dialog, id) : nullptr;
    return window && SelImageGetRecord(window) ? window : nullptr;
}

void Notify(HWND window, int id) {
    const HWND parent = ::GetParent(window);
    if (!parent) return;
    const WORD low = static_cast<WORD>(reinterpret_cast<uintptr_t>(window) & 0xFFFF);
    ::SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, low), 0);
}

/* The frame: four edges with gaps at the handles and eight inverted squares, drawn
 * by inversion so that a second drawing removes it. */
void DrawFrame(HDC dc, const RECT &r) {
    const int midX = r.left + Width(r) / 2, midY = r.top + Height(r) / 2;
    const int oldRop = ::SetROP2(dc, R2_XORPEN);
    const HPEN pen = ::CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    const HGDIOBJ oldPen = ::SelectObject(dc, pen);
    const HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(WHITE_BRUSH));
    auto horizontal = [&](int y, int from, int to) {
        if (to - 5 < from + 6) return;
        ::MoveToEx(dc, from + 6, y, nullptr);
        ::LineTo(dc, to - 5, y);
    };
    auto vertical = [&](int x, int from, int to) {
        if (to - 5 < from + 6) return;
        ::MoveToEx(dc, x, from + 6, nullptr);
        ::LineTo(dc, x, to - 5);
    };
    horizontal(r.top, r.left, midX);
    horizontal(r.top, midX, r.right);
    horizontal(r.bottom, r.left, midX);
    horizontal(r.bottom, midX, r.right);
    vertical(r.left, r.top, midY);
    vertical(r.left, midY, r.bottom);
    vertical(r.right, r.top, midY);
    vertical(r.right, midY, r.bottom);
    const POINT handles[8] = {{r.left, r.top}, {midX, r.top},    {r.right, r.top},    {r.left, midY},
                              {r.right, midY}, {r.left, r.bottom}, {midX, r.bottom}, {r.right, r.bottom}};
    for (const POINT &p : handles) ::PatBlt(dc, p.x - 5, p.y - 5, 11, 11, PATINVERT);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    ::DeleteObject(pen);
    ::SetROP2(dc, oldRop);
}

/* Draws the new frame, then removes the old one. */
void MoveFrame(HWND window, SelImageRecord *rec, const RECT &next) {
    if (std::memcmp(&next, &rec->selection, sizeof next) == 0) return;
    if (rec->tileMode) {
        /* The grid follows the tile: the whole window is drawn again. */
        rec->selection = next;
        rec->inverted = 0;
        ::InvalidateRect(window, nullptr, TRUE);
        ::UpdateWindow(window);
        return;
    }
    if (rec->display && ::IsWindowVisible(window)) {
        const HDC dc = ::GetDC(window);
        DrawFrame(dc, next);
        DrawFrame(dc, rec->selection);
        ::ReleaseDC(window, dc);
    }
    rec->selection = next;
}

/* The picture selection from the window selection, for the sides the handle moved. */
void RecomputePicture(SelImageRecord *rec, int h) {
    const RECT &s = rec->selection;
    const int left = static_cast<int>((s.left - rec->origin.x) * rec->xScale + 0.5);
    const int top = static_cast<int>((s.top - rec->origin.y) * rec->yScale + 0.5);
    const int width = static_cast<int>(Width(s) * rec->xScale + 0.5);
    const int height = static_cast<int>(Height(s) * rec->yScale + 0.5);
    const bool doLeft = h == SEL_INSIDE || h == SEL_TOP_LEFT || h == SEL_LEFT || h == SEL_BOTTOM_LEFT ||
                        h == SEL_OUTSIDE;
    const bool doTop = h == SEL_INSIDE || h == SEL_TOP_LEFT || h == SEL_TOP || h == SEL_TOP_RIGHT ||
                       h == SEL_OUTSIDE;
    const bool doWidth = h == SEL_TOP_LEFT || h == SEL_TOP_RIGHT || h == SEL_LEFT || h == SEL_BOTTOM_LEFT ||
                         h == SEL_BOTTOM_RIGHT || h == SEL_RIGHT;
    const bool doHeight = h == SEL_TOP_LEFT || h == SEL_TOP || h == SEL_TOP_RIGHT || h == SEL_BOTTOM_LEFT ||
                          h == SEL_BOTTOM || h == SEL_BOTTOM_RIGHT;
    if (doLeft) rec->selLeft = left;
    if (doTop) rec->selTop = top;
    if (doWidth) rec->selWidth = width;
    if (doHeight) rec->selHeight = height;
    if (rec->selWidth > rec->pictureWidth) rec->selWidth = rec->pictureWidth;
    if (rec->selHeight > rec->pictureHeight) rec->selHeight = rec->pictureHeight;
    if (rec->selLeft + rec->selWidth > rec->pictureWidth) rec->selLeft = rec->pictureWidth - rec->selWidth;
    if (rec->selTop + rec->selHeight > rec->pictureHeight) rec->selTop = rec->pictureHeight - rec->selHeight;
    if (rec->selLeft < 0) rec->selLeft = 0;
    if (rec->selTop < 0) rec->selTop = 0;
}

/* Shifts the rectangle, unresized where it fits, into the picture; left and top win. */
void ShiftInside(RECT *r, const RECT &pic) {
    if (r->right > pic.right) ::OffsetRect(r, pic.right - r->right, 0);
    if (r->bottom > pic.bottom) ::OffsetRect(r, 0, pic.bottom - r->bottom);
    if (r->left < pic.left) ::OffsetRect(r, pic.left - r->left, 0);
    if (r->top < pic.top) ::OffsetRect(r, 0, pic.top - r->top);
}

double RowBytesOf(const SelImageRecord *rec, double width) {
    const int bits = rec->display ? rec->display->bitsPerPixel : 8;
    return std::floor((bits * width + 7) / 8);
}

/* Minimum size and size limit after a change by handle h (0: a move). */
void Constrain(SelImageRecord *rec, RECT *r, int h) {
    if (h == SEL_INSIDE || h == SEL_OUTSIDE) {
        ShiftInside(r, rec->picture);
        rec->aspect = static_cast<double>(Width(*r)) / Height(*r);
        return;
    }
    const RECT &pic = rec->picture;
    /* Edges stay on the picture: a side dragged past it stops at its border. */
    if (MovesLeft(h) && r->left < pic.left) r->left = pic.left;
    if (MovesRight(h) && r->right > pic.right) r->right = pic.right;
    if (MovesTop(h) && r->top < pic.top) r->top = pic.top;
    if (MovesBottom(h) && r->bottom > pic.bottom) r->bottom = pic.bottom;
    int wantWidth = r->right - r->left + 1, wantHeight = r->bottom - r->top + 1;
    if (IsCorner(h)) {
        if (wantWidth < SEL_MIN_SIZE || wantHeight < SEL_MIN_SIZE) {
            if (rec->aspect >= 1.0) {
                wantHeight = SEL_MIN_SIZE;
                wantWidth = Round(SEL_MIN_SIZE * rec->aspect);
            } else {
                wantWidth = SEL_MIN_SIZE;
                wantHeight = Round(SEL_MIN_SIZE / rec->aspect);
            }
        }
    } else {
        if (wantWidth < SEL_MIN_SIZE) wantWidth = SEL_MIN_SIZE;
        if (wantHeight < SEL_MIN_SIZE) wantHeight = SEL_MIN_SIZE;
    }
    const double size = RowBytesOf(rec, wantWidth) * wantHeight;
    if (rec->maxBytes > 0 && size > rec->maxBytes) {
        if (IsCorner(h)) {
            const double f = std::sqrt(rec->maxBytes / size);
            wantWidth = static_cast<int>(wantWidth * f);
            wantHeight = static_cast<int>(wantHeight * f);
        } else if (MovesLeft(h) || MovesRight(h)) {
            const int bits = rec->display ? rec->display->bitsPerPixel : 8;
            wantWidth = static_cast<int>(std::floor(rec->maxBytes / wantHeight) * 8 / bits);
        } else {
            wantHeight = static_cast<int>(rec->maxBytes / RowBytesOf(rec, wantWidth));
        }
        rec->limitApplied = 1;
    }
    if (MovesLeft(h)) r->left = r->right - wantWidth + 1;
    else if (MovesRight(h)) r->right = r->left + wantWidth - 1;
    if (MovesTop(h)) r->top = r->bottom - wantHeight + 1;
    else if (MovesBottom(h)) r->bottom = r->top + wantHeight - 1;
    rec->lastValid = *r;
}

/* The rectangle a drag by handle h gives for the pointer at pt. */
RECT Follow(SelImageRecord *rec, int h, POINT pt) {
    RECT r = rec->selection;
    const int dx = pt.x - g_anchor.x, dy = pt.y - g_anchor.y;
    switch (h) {
    case SEL_INSIDE: ::OffsetRect(&r, dx, dy); break;
    case SEL_TOP: r.top += dy; break;
    case SEL_BOTTOM: r.bottom += dy; break;
    case SEL_LEFT: r.left += dx; break;
    case SEL_RIGHT: r.right += dx; break;
    case SEL_TOP_LEFT:
    case SEL_TOP_RIGHT:
    case SEL_BOTTOM_LEFT:
    case SEL_BOTTOM_RIGHT: {
        const RECT &pic = rec->picture;
        POINT p = pt;
        p.x = p.x < pic.left ? pic.left : p.x > pic.right ? pic.right : p.x;
        p.y = p.y < pic.top ? pic.top : p.y > pic.bottom ? pic.bottom : p.y;
        const bool top = MovesTop(h), left = MovesLeft(h);
        LONG &hEdge = top ? r.top : r.bottom;
        LONG &vEdge = left ? r.left : r.right;
        if (std::abs(p.y - hEdge) < std::abs(p.x - vEdge)) {
            hEdge = p.y;
            if (top && r.top > r.bottom - SEL_MIN_SIZE) r.top = r.bottom - SEL_MIN_SIZE;
            if (!top && r.bottom < r.top + SEL_MIN_SIZE) r.bottom = r.top + SEL_MIN_SIZE;
            const int width = static_cast<int>((r.bottom - r.top + 1) * rec->aspect);
            if (left) r.left = r.right - width + 1;
            else r.right = r.left + width - 1;
        } else {
            vEdge = p.x;
            if (left && r.left > r.right - SEL_MIN_SIZE) r.left = r.right - SEL_MIN_SIZE;
            if (!left && r.right < r.left + SEL_MIN_SIZE) r.right = r.left + SEL_MIN_SIZE;
            const int height = static_cast<int>((r.right - r.left + 1) / rec->aspect);
            if (top) r.top = r.bottom - height + 1;
            else r.bottom = r.top + height - 1;
        }
        break;
    }
    default: break;
    }
    if (h == SEL_INSIDE || h == SEL_TOP || h == SEL_BOTTOM || h == SEL_LEFT || h == SEL_RIGHT) g_anchor = pt;
    return r;
}

HCURSOR CursorFor(int h) {
    switch (h) {
    case SEL_INSIDE: return g_moveCursor ? g_moveCursor : ::LoadCursorA(nullptr, IDC_SIZEALL);
    case SEL_TOP_LEFT:
    case SEL_BOTTOM_RIGHT: return ::LoadCursorA(nullptr, IDC_SIZENWSE);
    case SEL_TOP_RIGHT:
    case SEL_BOTTOM_LEFT: return ::LoadCursorA(nullptr, IDC_SIZENESW);
    case SEL_TOP:
    case SEL_BOTTOM: return ::LoadCursorA(nullptr, IDC_SIZENS);
    case SEL_LEFT:
    case SEL_RIGHT: return ::LoadCursorA(nullptr, IDC_SIZEWE);
    default: return nullptr;
    }
}

/* Tile mode: lines through the tile's edges, repeated over the picture. */
void DrawTileGrid(HDC dc, const SelImageRecord *rec) {
    const RECT &s = rec->selection, &p = rec->picture;
    const int tw = Width(s), th = Height(s);
    const int oldRop = ::SetROP2(dc, R2_NOT);
    for (int x = s.left - ((s.left - p.left) / tw) * tw; x <= p.right; x += tw) {
        ::MoveToEx(dc, x, p.top, nullptr);
        ::LineTo(dc, x, p.bottom + 1);
    }
    for (int y = s.top - ((s.top - p.top) / th) * th; y <= p.bottom; y += th) {
        ::MoveToEx(dc, p.left, y, nullptr);
        ::LineTo(dc, p.right + 1, y);
    }
    ::SetROP2(dc, oldRop);
}

/* Tile mode's blink: the tile's inside inverted or back. */
void InvertTile(HWND window, SelImageRecord *rec) {
    RECT inside = rec->selection;
    ::InflateRect(&inside, -1, -1);
    inside.right += 1;
    inside.bottom += 1;
    const HDC dc = ::GetDC(window);
    ::InvertRect(dc, &inside);
    ::ReleaseDC(window, dc);
    rec->inverted = !rec->inverted;
}

void Paint(HWND window, SelImageRecord *rec) {
    PAINTSTRUCT ps;
    const HDC dc = ::BeginPaint(window, &ps);
    RECT client;
    ::GetClientRect(window, &client);
    const bool whole = ::EqualRect(&ps.rcPaint, &client) != 0;
    if (rec->display && whole) {
        ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
        BmpDisplay *display = rec->description;
        BmpDisplay *temporary = display ? nullptr : BmpCreateDisplay();
        if (temporary) display = temporary;
        BmpRect to = {rec->picture.left, rec->picture.top, rec->picture.right, rec->picture.bottom};
        if (display) BmpDrawToDC(display, dc, rec->display, &to, nullptr);
        if (temporary) BmpDestroyDisplay(temporary);
        if (rec->tileMode) DrawTileGrid(dc, rec);
        rec->inverted = 0;
        DrawFrame(dc, rec->selection);
    }
    ::EndPaint(window, &ps);
    if (rec->display && !whole) {
        /* The frame is drawn by inversion: only a whole repaint keeps it right. */
        ::InvalidateRect(window, nullptr, TRUE);
        ::UpdateWindow(window);
    }
}

LRESULT CALLBACK SelImageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    SelImageRecord *rec = SelImageGetRecord(window);
    switch (message) {
    case WM_CREATE: {
        rec = static_cast<SelImageRecord *>(::GlobalAlloc(GPTR, sizeof(SelImageRecord)));
        if (!rec) return -1;
        ::SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(rec));
        ::GetClientRect(window, &rec->client);
        rec->context = BmpCreateContext();
        if (rec->context) BmpSetScale(rec->context, 1, 1, 1, 1);
        g_moveCursor = ::LoadCursorA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDC_FLT_CROP_MOVE));
        return 0;
    }
    case WM_DESTROY:
        if (rec) {
            ::KillTimer(window, SEL_TILE_TIMER);
            if (rec->context) BmpDestroyContext(rec->context);
            if (rec->display) BmpDestroyImageLike(rec->display);
            ::SetWindowLongPtrA(window, 0, 0);
            ::GlobalFree(rec);
        }
        if (g_moveCursor) ::DestroyCursor(g_moveCursor);
        g_moveCursor = nullptr;
        return 0;
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_TIMER:
        if (rec && wParam == SEL_TILE_TIMER) {
            if (rec->display && rec->tileMode && ::GetCapture() != window) InvertTile(window, rec);
            return 0;
        }
        break;
    case WM_PAINT:
        if (rec) {
            Paint(window, rec);
            return 0;
        }
        break;
    case WM_SETCURSOR:
        if (rec && rec->display && LOWORD(lParam) == HTCLIENT && ::GetCapture() != window) {
            POINT pt;
            ::GetCursorPos(&pt);
            ::ScreenToClient(window, &pt);
            if (const HCURSOR cursor = CursorFor(SelImageHitTest(&rec->selection, pt))) {
                ::SetCursor(cursor);
                return TRUE;
            }
        }
        break;
    case WM_LBUTTONDOWN: {
        if (!rec || !rec->display) break;
        const POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (!::PtInRect(&rec->client, pt)) break;
        g_anchor = pt;
        g_dragHandle = SelImageHitTest(&rec->selection, pt);
        if (rec->inverted) InvertTile(window, rec);
        if (g_dragHandle == SEL_OUTSIDE && rec->tileMode) {
            /* Whole tiles towards the point; a tile that would leave the picture stays. */
            const int tw = Width(rec->selection), th = Height(rec->selection);
            const int nx = static_cast<int>(std::floor(static_cast<double>(pt.x - rec->selection.left) / tw));
            const int ny = static_cast<int>(std::floor(static_cast<double>(pt.y - rec->selection.top) / th));
            RECT r = rec->selection;
            ::OffsetRect(&r, nx * tw, ny * th);
            const RECT &pic = rec->picture;
            if (r.left >= pic.left && r.top >= pic.top && r.right <= pic.right && r.bottom <= pic.bottom) {
                rec->selLeft += nx * rec->selWidth;
                rec->selTop += ny * rec->selHeight;
                rec->lastValid = r;
                MoveFrame(window, rec, r);
            } else {
                MoveFrame(window, rec, rec->lastValid);
            }
        } else if (g_dragHandle == SEL_OUTSIDE) {
            RECT r = rec->selection;
            const RECT &pic = rec->picture;
            if (pt.x >= pic.left && pt.x <= pic.right && pt.y >= pic.top && pt.y <= pic.bottom) {
                ::OffsetRect(&r, pt.x - (r.left + Width(r) / 2), pt.y - (r.top + Height(r) / 2));
                Constrain(rec, &r, SEL_INSIDE);
                MoveFrame(window, rec, r);
            }
        } else if (const HCURSOR cursor = CursorFor(g_dragHandle)) {
            ::SetCursor(cursor);
        }
        ::SetCapture(window);
        return 0;
    }
    case WM_MOUSEMOVE: {
        if (!rec || !rec->display) break;
        const POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (::GetCapture() != window) {
            if (const HCURSOR cursor = CursorFor(SelImageHitTest(&rec->selection, pt))) ::SetCursor(cursor);
            return 0;
        }
        if (g_dragHandle == SEL_OUTSIDE) return 0;
        RECT r = Follow(rec, g_dragHandle, pt);
        Constrain(rec, &r, g_dragHandle);
        MoveFrame(window, rec, r);
        return 0;
    }
    case WM_LBUTTONUP:
        if (!rec || ::GetCapture() != window) break;
        ::ReleaseCapture();
        rec->aspect = static_cast<double>(Width(rec->selection)) / Height(rec->selection);
        rec->limitApplied = 0;
        /* A tile moved by a click went by whole tiles in picture pixels already. */
        if (!(rec->tileMode && g_dragHandle == SEL_OUTSIDE)) RecomputePicture(rec, g_dragHandle);
        Notify(window, ::GetDlgCtrlID(window));
        return 0;
    case WM_LBUTTONDBLCLK: {
        if (!rec || !rec->display) break;
        const POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (!::PtInRect(&rec->client, pt)) break;
        RecomputePicture(rec, SEL_TOP_LEFT);
        Notify(window, IDOK);
        return 0;
    }
    default:
        break;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
}

/* Sets the right or bottom edge from a new size in picture pixels (the width setter
 * with horizontal true). */
int SetExtent(HWND dialog, int id, int32_t value, bool horizontal) {
    const HWND window = Control(dialog, id);
    if (!window) return 0;
    SelImageRecord *rec = SelImageGetRecord(window);
    if (!rec->display) return 0;
    const double scale = horizontal ? rec->xScale : rec->yScale;
    int extent = Round(value / scale);
    if (extent < SEL_MIN_SIZE) return 0;
    const int most = horizontal ? Width(rec->picture) : Height(rec->picture);
    if (extent > most) extent = most;
    if (horizontal) rec->selWidth = value;
    else rec->selHeight = value;
    RECT r = rec->selection;
    if (horizontal) r.right = r.left + extent - 1;
    else r.bottom = r.top + extent - 1;
    const LONG before = horizontal ? r.left : r.top;
    Constrain(rec, &r, SEL_INSIDE);
    const int edgeHandle = horizontal ? SEL_RIGHT : SEL_BOTTOM;
    const LONG farEdge = horizontal ? r.right : r.bottom;
    Constrain(rec, &r, edgeHandle);
    rec->aspect = static_cast<double>(Width(r)) / Height(r);
    MoveFrame(window, rec, r);
    if ((horizontal ? r.left : r.top) != before) RecomputePicture(rec, horizontal ? SEL_LEFT : SEL_TOP);
    if ((horizontal ? r.right : r.bottom) != farEdge) {
        RecomputePicture(rec, edgeHandle);
        Notify(window, id);
    }
    ::UpdateWindow(window);
    return 1;
}

/* Places the left or top edge at a picture position, keeping the size. */
int SetPosition(HWND dialog, int id, int32_t value, bool horizontal) {
    const HWND window = Control(dialog, id);
    if (!window) return 0;
    SelImageRecord *rec = SelImageGetRecord(window);
    if (!rec->display) return 0;
    if (horizontal) rec->selLeft = value;
    else rec->selTop = value;
    RECT r = rec->selection;
    const int at = horizontal ? Round(value / rec->xScale) + rec->origin.x : Round(value / rec->yScale) + rec->origin.y;
    if (horizontal) ::OffsetRect(&r, at - r.left, 0);
    else ::OffsetRect(&r, 0, at - r.top);
    const RECT wanted = r;
    Constrain(rec, &r, SEL_INSIDE);
    MoveFrame(window, rec, r);
    if (!::EqualRect(&wanted, &r)) {
        RecomputePicture(rec, horizontal ? SEL_LEFT : SEL_TOP);
        Notify(window, id);
    }
    ::UpdateWindow(window);
    return 1;
}

}  // namespace

SelImageRecord *SelImageGetRecord(HWND window) {
    if (!window) return nullptr;
    char name[32] = "";
    if (!::GetClassNameA(window, name, sizeof name) || std::strcmp(name, SELIMAGE_CLASS_NAME) != 0) return nullptr;
    return reinterpret_cast<SelImageRecord *>(::GetWindowLongPtrA(window, 0));
}

int RegisterSelImageClass(HINSTANCE instance) {
    if (g_classUsers++ > 0) return 1;
    WNDCLASSA wc = {};
    /* Left over when a dialog's last crop window outlived the unregistering. */
    if (::GetClassInfoA(instance, SELIMAGE_CLASS_NAME, &wc) && wc.lpfnWndProc == SelImageProc) return 1;
    if (WinRegisterClass(instance, SELIMAGE_CLASS_NAME, SelImageProc, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, 4,
                         ::LoadCursorA(nullptr, IDC_ARROW),
                         reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1))))
        return 1;
    g_classUsers--;
    return 0;
}

int UnregisterSelImageClass(HINSTANCE instance) {
    if (g_classUsers <= 0) return 0;
    if (--g_classUsers == 0) ::UnregisterClassA(SELIMAGE_CLASS_NAME, instance);
    return 1;
}

int SelImageHitTest(const RECT *s, POINT pt) {
    const int midX = s->left + Width(*s) / 2, midY = s->top + Height(*s) / 2;
    const struct {
        int handle;
        LONG x, y;
    } points[8] = {{SEL_TOP_LEFT, s->left, s->top},      {SEL_TOP_RIGHT, s->right, s->top},
                   {SEL_BOTTOM_RIGHT, s->right, s->bottom}, {SEL_BOTTOM_LEFT, s->left, s->bottom},
                   {SEL_TOP, midX, s->top},                 {SEL_BOTTOM, midX, s->bottom},
                   {SEL_LEFT, s->left, midY},               {SEL_RIGHT, s->right, midY}};
    for (const auto &p : points)
        if (pt.x >= p.x - 5 && pt.x <= p.x + 4 && pt.y >= p.y - 5 && pt.y <= p.y + 4) return p.handle;
    if (pt.x >= s->left && pt.x <= s->right && pt.y >= s->top && pt.y <= s->bottom) return SEL_INSIDE;
    return SEL_OUTSIDE;
}

int SelImageSetImage(HWND dialog, int id, BmpImage *image, int32_t width, int32_t height, uint32_t maxBytes,
                     int tileMode, BmpDisplay *display) {
    const HWND window = Control(dialog, id);
    if (!window) return 0;
    SelImageRecord *rec = SelImageGetRecord(window);
    ::GetClientRect(window, &rec->client);
    if (rec->display) BmpDestroyImageLike(rec->display);
    rec->display = nullptr;
    rec->description = display;
    rec->pictureWidth = width;
    rec->pictureHeight = height;
    rec->selLeft = rec->selTop = 0;
    rec->selWidth = width;
    rec->selHeight = height;
    rec->imageSet = 0;
    ::InvalidateRect(window, nullptr, TRUE);
    const int cw = rec->client.right - rec->client.left, ch = rec->client.bottom - rec->client.top;
    /* An empty picture or a window too small for one shows nothing: no scale exists. */
    if (!image || width <= 0 || height <= 0 || image->width <= 0 || image->height <= 0 || cw - 9 <= 0 ||
        ch - 9 <= 0)
        return 0;
    int dw, dh;
    if (width > height) {
        dw = cw - 9;
        dh = Round(static_cast<double>(height) / width * (cw - 9));
    } else {
        dh = ch - 9;
        dw = Round(static_cast<double>(width) / height * (ch - 9));
    }
    if (dw <= 0 || dh <= 0) return 0;
    rec->display = BmpCreateImageLike(image, dw, dh);
    if (!rec->display) return 0;
    rec->origin = {(cw - dw + 1) / 2, (ch - dh + 1) / 2};
    const BmpPoint origin = {rec->origin.x, rec->origin.y};
    BmpSetSourceOrigin(nullptr, rec->context, &origin);
    BmpSetImageOrigin(nullptr, rec->context, &origin);
    rec->selection = rec->picture = {rec->origin.x, rec->origin.y, rec->origin.x + dw - 1, rec->origin.y + dh - 1};
    rec->lastValid = rec->selection;
    rec->tileMode = tileMode;
    rec->tileSubMode = 0;
    rec->inverted = 0;
    if (tileMode) ::SetTimer(window, SEL_TILE_TIMER, 300, nullptr);
    else ::KillTimer(window, SEL_TILE_TIMER);
    BmpBlit(rec->context, rec->display, 0, 0, dw, dh, image, 0, 0, image->width, image->height, BMP_BLIT_COPY);
    rec->aspect = static_cast<double>(dw) / dh;
    rec->xScale = static_cast<double>(width) / dw;
    rec->yScale = static_cast<double>(height) / dh;
    rec->maxBytes = std::floor(static_cast<double>(maxBytes) * (static_cast<double>(dw) * dh) /
                               (static_cast<double>(width) * height) + 0.5);
    rec->imageSet = 1;
    RECT r = rec->selection;
    Constrain(rec, &r, SEL_BOTTOM_RIGHT);
    if (!::EqualRect(&r, &rec->selection)) {
        rec->selection = r;
        RecomputePicture(rec, SEL_BOTTOM_RIGHT);
        Notify(window, id);
    }
    ::UpdateWindow(window);
    return 1;
}

int SelImageSetWidth(HWND dialog, int id, int32_t width) { return SetExtent(dialog, id, width, true); }
int SelImageSetHeight(HWND dialog, int id, int32_t height) { return SetExtent(dialog, id, height, false); }
int SelImageSetLeft(HWND dialog, int id, int32_t left) { return SetPosition(dialog, id, left, true); }
int SelImageSetTop(HWND dialog, int id, int32_t top) { return SetPosition(dialog, id, top, false); }

int SelImageGetSelection(HWND dialog, int id, RECT *rect) {
    const HWND window = Control(dialog, id);
    if (!window || !rect) return 0;
    const SelImageRecord *rec = SelImageGetRecord(window);
    rect->left = rec->selLeft;
    rect->top = rec->selTop;
    rect->right = rec->selLeft + rec->selWidth - 1;
    rect->bottom = rec->selTop + rec->selHeight - 1;
    if (rect->right > rec->pictureWidth - 1) rect->right = rec->pictureWidth - 1;
    if (rect->bottom > rec->pictureHeight - 1) rect->bottom = rec->pictureHeight - 1;
    if (rect->left < 0) rect->left = 0;
    if (rect->top < 0) rect->top = 0;
    return 1;
}
