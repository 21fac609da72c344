// The on-screen palette bar: a one-row palette strip between a no-colour button, two
// scroll buttons and the pop-up button; picks go to the parent as WM_COMMAND.
#include <cstring>

#include "ui/colour/clrpalwnd.h"
#include "ui/look/look.h"
#include "base/base.h"

namespace {

// Lays out, paints and runs the bar, with its state in an OnscreenPaletteData block that WM_CREATE
// allocates and WM_DESTROY frees. Press notes which button is held and makes the first Timer call
// itself; Timer then scrolls, repeats and follows the cursor until Release clears the held state.
// Colours picked in the strip or the pop-up arrive as WM_COMMAND and go on to the parent through
// Notify. Painting, hit testing and sizing all take their rectangles from
// OnscreenPaletteLayoutParts, so a change there moves all three together.
enum { GLYPH_NONE = 3, GLYPH_LEFT = 6, GLYPH_RIGHT = 7, GLYPH_POPUP = 12, BAR_BITMAP = 14404 };

HWND Parent(HWND bar) { return GetParent(bar); }

// SendMessageA returns only after the parent has handled the notice, so nonePicked, pickedWithLeft
// and hoverChild must be set before the call.
void Notify(HWND bar, int code) {
    if (Parent(bar) != nullptr)
        SendMessageA(Parent(bar), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(bar), code), reinterpret_cast<LPARAM>(bar));
}

// Grows the client area by one border above and below, which puts the buttons' top and bottom
// edges outside the visible area: with a border of 1, a height of 20 is laid out from -1 to 21.
OnscreenPaletteParts PartsOf(HWND bar) {
    RECT client;
    GetClientRect(bar, &client);
    InflateRect(&client, 0, GetSystemMetrics(SM_CYBORDER));
    OnscreenPaletteParts parts;
    OnscreenPaletteLayoutParts(&client, &parts);
    return parts;
}

void LayOutStrip(HWND bar, OnscreenPaletteData *d, int selection, int topIndex) {
    PaletteLayout layout = {};
    layout.palette = d->context;
    layout.type = PalGetType(d->context);
    // During WM_CREATE cellsAcross is still 0 from the zeroed block, and the strip starts with one
    // column.
    layout.columns = d->cellsAcross > 0 ? d->cellsAcross : 1;
    layout.rows = 1;
    layout.noSelectionFrame = 1;
    layout.selection = selection;
    layout.topIndex = topIndex;
    layout.noScrollBar = 1;
    layout.horizontal = 1;
    SendMessageA(d->stripWindow, FSM_SETLAYOUT, CCV_PALETTE, reinterpret_cast<LPARAM>(&layout));
    InvalidateRect(d->stripWindow, nullptr, FALSE);
    (void)bar;
}

// The codes 1 to 4 are shared with HeldRect and Paint and must change together with them.
int HeldButton(const OnscreenPaletteData *d) {
    return d->nonePressed ? 1 : d->leftPressed ? 2 : d->rightPressed ? 3 : d->popupPressed ? 4 : 0;
}

RECT HeldRect(HWND bar, const OnscreenPaletteData *d) {
    const OnscreenPaletteParts p = PartsOf(bar);
    switch (HeldButton(d)) {
    case 1: return p.none;
    case 2: return p.scrollLeft;
    case 3: return p.scrollRight;
    case 4: return p.popup;
    // No point lies in an empty rectangle, so Timer sees the cursor as off the button when nothing
    // is held.
    default: return RECT{0, 0, 0, 0};
    }
}

// Widens the button by one border towards its outer side, so that neighbours share an edge instead
// of showing a double line.
void DrawButton(HWND bar, OnscreenPaletteData *d, HDC dc, const RECT &r, int glyph, bool pressed, bool left) {
    RECT drawn = r;
    if (left)
        drawn.left -= GetSystemMetrics(SM_CXBORDER);
    else
        drawn.right += GetSystemMetrics(SM_CXBORDER);
    // Glyphs sit 12 apart in the bitmap: GLYPH_LEFT, 6, starts at 72. Without drawing resources a
    // plain push button appears with no glyph.
    if (d->drawResources != 0)
        Ui3DDrawBitmapButton(d->drawResources, dc, &drawn, BAR_BITMAP, glyph * 12, 0, 12, 0, pressed ? 18 : 16);
    else
        DrawFrameControl(dc, &drawn, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
    (void)bar;
}

void Paint(HWND bar, OnscreenPaletteData *d) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(bar, &ps);
    const OnscreenPaletteParts p = PartsOf(bar);
    // A held button whose cursor has slid off is drawn raised, although it still counts as held.
    const int held = d->pressedDrawn ? HeldButton(d) : 0;
    DrawButton(bar, d, dc, p.scrollLeft, GLYPH_LEFT, held == 2, true);
    DrawButton(bar, d, dc, p.none, GLYPH_NONE, held == 1, true);
    DrawButton(bar, d, dc, p.popup, GLYPH_POPUP, held == 4, false);
    DrawButton(bar, d, dc, p.scrollRight, GLYPH_RIGHT, held == 3, false);
    EndPaint(bar, &ps);
}

void Press(HWND bar, OnscreenPaletteData *d, int left, POINT pt) {
    d->leftButton = left;
    d->pressedDrawn = 0;
    d->nonePicked = 0;
    const OnscreenPaletteParts p = PartsOf(bar);
    d->nonePressed = PtInRect(&p.none, pt);
    d->leftPressed = !d->nonePressed && PtInRect(&p.scrollLeft, pt);
    d->rightPressed = PtInRect(&p.scrollRight, pt);
    d->popupPressed = !d->rightPressed && PtInRect(&p.popup, pt);
    if (d->popupPressed) {
        // Pressing the button while the pop-up is open closes it, so the same button opens and
        // closes.
        if (d->popupWindow != nullptr) {
            PalPopupClose(d);
        } else if (PalPopupCreate(bar, d, ClrUIBarButtonWidth())) {
            // Tells Release to start tracking in the pop-up once the opening click ends on the
            // bar.
            d->popupJustOpened = 1;
        } else {
            // Without a pop-up there is nothing to hold, so neither the timer nor the capture is
            // started.
            d->popupPressed = 0;
            return;
        }
    }
    if (HeldButton(d) != 0) {
        // Zero marks the first tick. Sending WM_TIMER directly draws the button pressed and
        // scrolls at once, without waiting for the timer.
        d->repeatInterval = 0;
        SendMessageA(bar, WM_TIMER, OSP_TIMER, 0);
        SetCapture(bar);
    }
}

// WM_TIMER carries no position, so the cursor is asked for. The timer keeps running while the
// cursor is off the held button; only the scrolling pauses, and it resumes when the cursor
// returns.
void Timer(HWND bar, OnscreenPaletteData *d) {
    POINT pt;
    GetCursorPos(&pt);
    ScreenToClient(bar, &pt);
    const RECT held = HeldRect(bar, d);
    const bool over = PtInRect(&held, pt) != 0;
    // Repaints only when the cursor crosses the button's edge, not on each tick.
    if (over != (d->pressedDrawn != 0)) {
        d->pressedDrawn = over;
        InvalidateRect(bar, &held, FALSE);
    }
    // The left mouse button scrolls by a line, the right one by a page.
    if (over && d->leftPressed) SendMessageA(d->stripWindow, d->leftButton ? CCM_LINEUP : CCM_PAGEUP, 0, 0);
    if (over && d->rightPressed) SendMessageA(d->stripWindow, d->leftButton ? CCM_LINEDOWN : CCM_PAGEDOWN, 0, 0);
    if (d->popupPressed && d->popupWindow != nullptr) {
        RECT popup;
        GetWindowRect(d->popupWindow, &popup);
        POINT screen;
        GetCursorPos(&screen);
        // The cursor was dragged from the button into the pop-up, which takes over the mouse.
        // popupJustOpened is cleared first so that Release does not start the tracking a second
        // time.
        if (PtInRect(&popup, screen)) {
            d->popupJustOpened = 0;
            KillTimer(bar, OSP_TIMER);
            d->repeatInterval = 0;
            d->popupPressed = d->pressedDrawn = 0;
            SetCapture(d->popupWindow);
            PalPopupTrack(bar, d);
            return;
        }
    }
    // The press scrolls once; the timer then fires after 250 ms and from then on every 100 ms.
    const int next = d->repeatInterval == 0 ? 250 : 100;
    // repeatInterval goes 0, 250, 100 and then stays. SetTimer with the same id replaces the
    // running timer, so it is called only when the interval changes.
    if (next != d->repeatInterval) {
        d->repeatInterval = next;
        SetTimer(bar, OSP_TIMER, static_cast<UINT>(next), nullptr);
    }
}

void Release(HWND bar, OnscreenPaletteData *d, POINT pt) {
    KillTimer(bar, OSP_TIMER);
    d->repeatInterval = 0;
    const int held = HeldButton(d);
    // The capture may have passed to the pop-up by now and must then be left there.
    if (held != 0 && GetCapture() == bar) ReleaseCapture();
    if (held != 0) {
        // HeldRect reads the pressed flags, so it has to run before they are cleared below.
        const RECT r = HeldRect(bar, d);
        d->pressedDrawn = 0;
        InvalidateRect(bar, &r, FALSE);
    }
    if (d->nonePressed) {
        const OnscreenPaletteParts p = PartsOf(bar);
        // Sliding off the no-colour button before letting go cancels the pick.
        if (PtInRect(&p.none, pt)) {
            d->pickedWithLeft = d->leftButton;
            d->nonePicked = 1;
            Notify(bar, OSP_PICKED);
        }
    }
    d->nonePressed = d->leftPressed = d->rightPressed = d->popupPressed = 0;
    d->leftButton = 0;
    if (d->popupJustOpened) {
        d->popupJustOpened = 0;
        PalPopupTrack(bar, d);
    }
}

}  // namespace

// With a button width of 17, w is 16, and a client 300 wide gives scrollLeft 0 to 15, none 15 to
// 31, strip 31 to 267, popup 268 to 284 and scrollRight 284 to 300.
void OnscreenPaletteLayoutParts(const RECT *c, OnscreenPaletteParts *p) {
    const int w = ClrUIBarButtonWidth() - 1;
    p->scrollLeft = {0, c->top, w - 1, c->bottom};
    p->none = {w - 1, c->top, 2 * w - 1, c->bottom};
    p->scrollRight = {c->right - w, c->top, c->right, c->bottom};
    p->popup = {c->right - 2 * w, c->top, c->right - w, c->bottom};
    p->strip = {2 * w - 1, c->top, c->right - 2 * w - 1, c->bottom};
}

// Null until WM_CREATE has stored the block and again once WM_DESTROY has cleared it; the window
// procedure passes messages in those phases to DefWindowProcA.
OnscreenPaletteData *OnscreenPaletteGetData(HWND bar) {
    return bar != nullptr ? reinterpret_cast<OnscreenPaletteData *>(GetWindowLongA(bar, 0)) : nullptr;
}

LRESULT CALLBACK OnscreenPaletteWndProc(HWND bar, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_CREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTA *>(l);
        auto *context = static_cast<ClrUIContext *>(create->lpCreateParams);
        // Answering -1 to WM_CREATE makes the creation of the window fail.
        if (context == nullptr || context->display == nullptr) return -1;
        if (create->cy == CW_USEDEFAULT)
            SetWindowPos(bar, nullptr, 0, 0, create->cx, ClrUIBarHeight(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // The block stays locked for the life of the window, so its address can be kept;
        // WM_DESTROY gets the handle back from that address.
        auto *d = static_cast<OnscreenPaletteData *>(GlobalLock(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT,
                                                                              sizeof(OnscreenPaletteData))));
        if (d == nullptr) return -1;
        d->context = context;
        d->drawResources = Ui3DInit(UtilGetResourceModule());
        SetWindowLongA(bar, 0, reinterpret_cast<LONG>(d));
        HWND owner = bar;
        d->stripWindow = CreateWindowA(CLRUI_FIXPALETTE, "", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, bar, nullptr,
                                       ClrUIClassModule(), &owner);
        if (d->stripWindow == nullptr) return -1;
        ClrCtrlAttach(context, d->stripWindow, 1, 0, UtilGetResourceModule(), context->display);
        LayOutStrip(bar, d, 0, -1);
        // The strip is created hidden and shown only after it has a layout, without taking the
        // activation.
        ShowWindow(d->stripWindow, SW_SHOWNA);
        return 0;
    }
    OnscreenPaletteData *d = OnscreenPaletteGetData(bar);
    if (d == nullptr) return DefWindowProcA(bar, message, w, l);
    switch (message) {
    case WM_DESTROY: {
        KillTimer(bar, OSP_TIMER);
        PalPopupClose(d);
        if (d->drawResources != 0) Ui3DTerm(d->drawResources);
        // Child windows are destroyed after their parent's WM_DESTROY and may still send messages,
        // so the pointer is cleared before the block is freed.
        SetWindowLongA(bar, 0, 0);
        HGLOBAL block = GlobalHandle(d);
        GlobalUnlock(block);
        GlobalFree(block);
        return 0;
    }
    case WM_SIZE: {
        const int width = LOWORD(l);
        // With no width the last layout and scroll position are kept.
        if (width <= 0) return 0;
        const RECT client = {0, 0, width, HIWORD(l)};
        OnscreenPaletteParts p;
        OnscreenPaletteLayoutParts(&client, &p);
        InflateRect(&p.strip, 1, 1);
        const int bw = ClrUIBarButtonWidth() > 0 ? ClrUIBarButtonWidth() : 1;
        // In the example of a 300 wide client the strip grows to 30 to 268, and (238 + 2) / 17
        // gives 14 cells.
        d->cellsAcross = (p.strip.right - p.strip.left + 2) / bw;
        // Read before the new layout is sent and handed back with it, so that resizing keeps the
        // scroll position.
        const int top = static_cast<int>(SendMessageA(d->stripWindow, CCM_GETTOPINDEX, 0, 0));
        MoveWindow(d->stripWindow, p.strip.left, p.strip.top, p.strip.right - p.strip.left, p.strip.bottom - p.strip.top,
                   TRUE);
        const RECT local = {0, 0, p.strip.right - p.strip.left, p.strip.bottom - p.strip.top};
        ClrCtrlSetRect(d->stripWindow, &local);
        LayOutStrip(bar, d, -1, top < 0 ? 0 : top);
        return 0;
    }
    case WM_PAINT: Paint(bar, d); return 0;
    case WM_LBUTTONDOWN:
    // In a window class that reports double clicks, the second of two quick presses arrives as
    // this message; treating it as a press keeps fast clicking on a scroll button from losing
    // steps.
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        // The cast to short keeps the sign: with the mouse captured, a point left of the bar
        // arrives as 0xFFFB and means -5.
        Press(bar, d, message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK,
              {static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))});
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: Release(bar, d, {static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))}); return 0;
    case WM_TIMER:
        if (w == OSP_TIMER) Timer(bar, d);
        return 0;
    case WM_COMMAND: {
        HWND child = reinterpret_cast<HWND>(l);
        const int code = HIWORD(w);
        if (code == CCN_COLORCHANGED) {
            int button;
            if (child == d->popupWindow && child != nullptr) {
                SendMessageA(d->stripWindow, CCM_SETSEL, SendMessageA(child, CCM_GETSEL, 0, 0), 0);
                // The pop-up has to be asked for its selection and mouse button before it is
                // closed.
                button = static_cast<int>(SendMessageA(child, FSM_GETPICKBUTTON, 0, 0));
                PalPopupClose(d);
            } else {
                button = static_cast<int>(SendMessageA(child, FSM_GETPICKBUTTON, 0, 0));
            }
            d->nonePicked = 0;
            d->pickedWithLeft = button == 1;
            Notify(bar, OSP_PICKED);
        } else if (code == CCN_HOVER) {
            d->hoverChild = child;
            Notify(bar, OSP_HOVER);
        }
        return 0;
    }
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
        if (Parent(bar) != nullptr) SendMessageA(Parent(bar), OSP_MOUSEMOVE, reinterpret_cast<WPARAM>(bar), 0);
        return 0;
    case WM_ACTIVATE:
        // Hands the activation back to the parent, so that using the bar does not take it away.
        if (LOWORD(w) == WA_ACTIVE && Parent(bar) != nullptr) SetActiveWindow(Parent(bar));
        return 0;
    case WM_MOUSEACTIVATE:
        SetWindowPos(bar, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        // The click is still delivered, but the bar is not activated by it.
        return MA_NOACTIVATE;
    case OSP_GETID: return GetDlgCtrlID(bar);
    default: return DefWindowProcA(bar, message, w, l);
    }
}
