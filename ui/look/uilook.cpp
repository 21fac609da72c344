/*
 * Holds the shared brushes, dialog font and optional 3-D controls library used by dialogs, and
 * lays out, paints and tracks a spin control: two arrows with a drag strip between them. The state
 * is file-level and has no locking, so it belongs to one thread. UiLookInit builds brushes and
 * font, the getters lend out those handles, and UiLookTerm deletes them; the library is loaded
 * when first asked for. A spin window passes its messages on with its own UiSpinState: a press
 * takes the capture, timer ticks or mouse moves become WM_VSCROLL messages, and the release ends
 * the scroll.
 */
#include "ui/look/uilook.h"

#include <windowsx.h>

#include <cstdlib>

#include "ui/look/ui3d.h"
#include "base/base.h"

namespace {

// These are null until UiCreateBrushes runs. A system colour change deletes and remakes them, so a
// handle taken from a getter must be fetched again afterwards, not kept.
HBRUSH look_face = nullptr;
HBRUSH look_shadow = nullptr;
HBRUSH look_highlight = nullptr;
HBRUSH look_text = nullptr;
HBRUSH look_frame = nullptr;
HBRUSH look_pattern = nullptr;

HFONT look_font = nullptr;
bool look_font_created = false;  // a stock font is never deleted
// Pixel size of one base unit pair in look_font: cx is the average letter width, cy the height.
// Zero means not measured.
SIZE look_units = {0, 0};

// Colours answered in place of the system's, for tests.
constexpr int kMaxTestColours = 32;
int look_test_indexes[kMaxTestColours];
COLORREF look_test_colours[kMaxTestColours];
int look_test_count = 0;

/* ---- The 3-D controls library ---- */

typedef BOOL(WINAPI *SubclassDlgFn)(HWND, WORD);
typedef BOOL(WINAPI *SubclassDlgExFn)(HWND, DWORD);
typedef BOOL(WINAPI *SubclassCtlFn)(HWND);
typedef BOOL(WINAPI *ColorChangeFn)(void);
typedef HBRUSH(WINAPI *CtlColorFn)(UINT, WPARAM, LPARAM);
typedef BOOL(WINAPI *RegisterFn)(HINSTANCE);

constexpr WORD kOrdSubclassDlg = 2;
constexpr WORD kOrdSubclassCtl = 3;
constexpr WORD kOrdColorChange = 6;
constexpr WORD kOrdRegister = 12;
constexpr WORD kOrdUnregister = 13;
constexpr WORD kOrdCtlColor = 18;
constexpr WORD kOrdSubclassDlgEx = 21;
constexpr DWORD kAllControls = 0xffff;

// kUnknown still allows one attempt at loading; kNone records a failed load or a null handed over,
// and stops further attempts.
enum class LibState { kUnknown, kAttached, kNone };

struct ThreeDLibrary {
    LibState state = LibState::kUnknown;
    HMODULE module = nullptr;
    bool owned = false;  // loaded here, so unregistered and freed here
    SubclassCtlFn subclassCtl = nullptr;
    SubclassDlgExFn subclassDlgEx = nullptr;
    ColorChangeFn colorChange = nullptr;
    // Set once both lookups were made, even if an entry was absent; Attach clears it by resetting
    // the whole record.
    bool ownFetched = false;  // the two entries fetched on first use
    SubclassDlgFn subclassDlg = nullptr;
    CtlColorFn ctlColor = nullptr;
};
ThreeDLibrary look_lib;

// An entry point by ordinal as the function type it has (null when absent).
template <class Fn>
Fn Entry(HMODULE module, WORD ordinal) {
    // Nothing checks the signature: Fn must match the entry behind the ordinal, including its
    // WINAPI convention.
    FARPROC proc = GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)(void)>(proc));
}

// Starts from a fresh record so that no entry point of an earlier module survives. It does not
// release that module; callers with one attached must call Detach first.
void Attach(HMODULE module, bool owned) {
    look_lib = ThreeDLibrary();
    look_lib.state = LibState::kAttached;
    look_lib.module = module;
    look_lib.owned = owned;
    look_lib.subclassCtl = Entry<SubclassCtlFn>(module, kOrdSubclassCtl);
    look_lib.subclassDlgEx = Entry<SubclassDlgExFn>(module, kOrdSubclassDlgEx);
    look_lib.colorChange = Entry<ColorChangeFn>(module, kOrdColorChange);
}

// Unregisters and frees only a module loaded here; one handed over is merely forgotten. Either way
// the state returns to kUnknown, so the next HaveLibrary may load again.
void Detach(void) {
    if (look_lib.state == LibState::kAttached && look_lib.owned) {
        // The entry lies inside the module, so it has to be called before FreeLibrary. It gets the
        // same program handle that HaveLibrary registered.
        auto unregister = Entry<RegisterFn>(look_lib.module, kOrdUnregister);
        if (unregister) unregister(GetModuleHandleA(nullptr));
        FreeLibrary(look_lib.module);
    }
    look_lib = ThreeDLibrary();
}

// Loads the library once when nobody handed one over; false when there is none.
bool HaveLibrary(void) {
    if (look_lib.state == LibState::kUnknown) {
        HMODULE module = LoadLibraryA("CTL3D32.DLL");
        if (!module) {
            look_lib.state = LibState::kNone;
            return false;
        }
        // The library subclasses nothing for a program that has not registered.
        auto registerApp = Entry<RegisterFn>(module, kOrdRegister);
        if (registerApp) registerApp(GetModuleHandleA(nullptr));
        Attach(module, true);
    }
    return look_lib.state == LibState::kAttached;
}

// Works for a loaded and a handed-over library alike; callers must still test each pointer for
// null.
void FetchOwnEntries(void) {
    if (look_lib.ownFetched || look_lib.state != LibState::kAttached) return;
    look_lib.subclassDlg = Entry<SubclassDlgFn>(look_lib.module, kOrdSubclassDlg);
    look_lib.ctlColor = Entry<CtlColorFn>(look_lib.module, kOrdCtlColor);
    look_lib.ownFetched = true;
}

BOOL CALLBACK SendFont(HWND window, LPARAM font) {
    // Before UiLookInit there is no font: the windows keep theirs.
    if (font) SendMessageA(window, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
    // TRUE keeps the enumeration going to the next child.
    return TRUE;
}

// EnumChildWindows visits the descendants but not the dialog itself, which is why the dialog gets
// its font separately.
BOOL ApplyFont(HWND dialog) {
    LPARAM font = reinterpret_cast<LPARAM>(look_font);
    SendFont(dialog, font);
    return EnumChildWindows(dialog, SendFont, font);
}

// FALSE leaves every message to the dialog manager; the measuring dialog needs no behaviour of its
// own.
INT_PTR CALLBACK HandleNothing(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The base units a dialog in this font would have: the average width of the
// letters and the font height.
SIZE MeasureBaseUnits(HFONT font) {
    SIZE units = {0, 0};
    HDC dc = GetDC(nullptr);
    if (!dc) return units;
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA metrics;
    SIZE extent;
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    if (GetTextMetricsA(dc, &metrics) && GetTextExtentPoint32A(dc, kLetters, 52, &extent)) {
        // Dividing by 26 gives twice the average of the 52 letters, and adding 1 before halving
        // rounds to nearest: an extent of 338 gives 13, then 7, for an average of 6.5.
        units.cx = (extent.cx / 26 + 1) / 2;
        units.cy = metrics.tmHeight;
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return units;
}

void DropBrush(HBRUSH *brush) {
    if (*brush) DeleteObject(*brush);
    *brush = nullptr;
}

}  // namespace

/* ---- Brushes and colours ---- */

COLORREF UiSysColor(int index) {
    // The first match wins if an index was given twice; an index without a replacement falls
    // through to the system colour.
    for (int i = 0; i < look_test_count; i++)
        if (look_test_indexes[i] == index) return look_test_colours[i];
    return GetSysColor(index);
}

// An invalid count or a null array with a positive count removes all replacements, as does a count
// of 0. Brushes already made keep their colours until UiCreateBrushes runs again.
void UiSetSysColorsForTest(const int *indexes, const COLORREF *colours, int count) {
    if (count < 0 || count > kMaxTestColours || (count > 0 && (!indexes || !colours))) count = 0;
    for (int i = 0; i < count; i++) {
        look_test_indexes[i] = indexes[i];
        look_test_colours[i] = colours[i];
    }
    look_test_count = count;
}

// Deletes the old set first, so it can be called repeatedly without leaking. The pattern brush
// stays null when the resource module or its bitmap is unavailable.
void UiCreateBrushes(void) {
    UiDeleteBrushes();
    look_face = CreateSolidBrush(UiSysColor(COLOR_BTNFACE));
    look_shadow = CreateSolidBrush(UiSysColor(COLOR_BTNSHADOW));
    look_highlight = CreateSolidBrush(UiSysColor(COLOR_BTNHIGHLIGHT));
    look_text = CreateSolidBrush(UiSysColor(COLOR_BTNTEXT));
    look_frame = CreateSolidBrush(UiSysColor(COLOR_WINDOWFRAME));
    HINSTANCE module = UtilGetResourceModule();
    HBITMAP picture = module ? LoadBitmapA(module, MAKEINTRESOURCEA(IDB_LOOK_PATTERN)) : nullptr;
    if (picture) {
        look_pattern = CreatePatternBrush(picture);
        // The pattern brush keeps its own copy of the picture, so the bitmap can go at once.
        DeleteObject(picture);
    }
}

void UiDeleteBrushes(void) {
    DropBrush(&look_face);
    DropBrush(&look_shadow);
    DropBrush(&look_highlight);
    DropBrush(&look_text);
    DropBrush(&look_frame);
    DropBrush(&look_pattern);
}

void UiSysColorChange(void) {
    if (look_lib.state == LibState::kAttached && look_lib.colorChange) look_lib.colorChange();
    UiDeleteBrushes();
    UiCreateBrushes();
}

HBRUSH UiGetFaceBrush(void) { return look_face; }
HBRUSH UiGetShadowBrush(void) { return look_shadow; }
HBRUSH UiGetHighlightBrush(void) { return look_highlight; }
HBRUSH UiGetTextBrush(void) { return look_text; }
HBRUSH UiGetDitherBrush(void) { return look_pattern; }

// A system gray of 0 means there is no usable gray, and one equal to the background would be
// invisible; both fall back to mid-gray, or to black when the background is itself RGB(128, 128,
// 128).
COLORREF UiGetGrayTextColor(COLORREF background) {
    COLORREF gray = UiSysColor(COLOR_GRAYTEXT);
    if (gray != 0 && gray != background) return gray;
    return background == RGB(128, 128, 128) ? RGB(0, 0, 0) : RGB(128, 128, 128);
}

/* ---- Dialog font ---- */

void UiCreateDialogFonts(void) {
    if (look_font_created) DeleteObject(look_font);
    look_font = nullptr;
    look_font_created = false;
    look_units = {0, 0};

    HINSTANCE module = UtilGetResourceModule();
    HWND dialog = module
                      ? CreateDialogParamA(module, MAKEINTRESOURCEA(IDD_LOOK_FONT), nullptr, HandleNothing, 0)
                      : nullptr;
    if (dialog) {
        HFONT templateFont = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
        LOGFONTA lf;
        // The template font belongs to the dialog and goes with it, so its description is copied
        // to build a font that outlives the dialog.
        if (templateFont && GetObjectA(templateFont, sizeof lf, &lf) == sizeof lf) {
            LONG weight = lf.lfWeight;
            lf.lfWeight = FW_NORMAL;
            look_font = CreateFontIndirectA(&lf);
            if (!look_font) {
                // Failing at normal weight, try the weight the template itself uses before
                // settling for the stock font.
                lf.lfWeight = weight;
                look_font = CreateFontIndirectA(&lf);
            }
            look_font_created = look_font != nullptr;
        }
    }
    if (!look_font) look_font = static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT));
    if (dialog) {
        SendMessageA(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(look_font), FALSE);
        // Four horizontal and eight vertical dialog units make exactly one base unit each way, so
        // the mapped rectangle is the base unit size in pixels.
        RECT units = {0, 0, 4, 8};
        if (MapDialogRect(dialog, &units)) look_units = {units.right - units.left, units.bottom - units.top};
        DestroyWindow(dialog);
    } else {
        // Without the template the controls still need units to lay out by.
        look_units = MeasureBaseUnits(look_font);
    }
}

HFONT UiGetDialogFont(void) { return look_font; }
int UiGetDialogCharHeight(void) { return look_units.cy; }

// The size is stored even when it is unusable; the result is 1 only if both dimensions are at
// least one pixel.
int UiGetDialogBaseUnits(SIZE *units) {
    if (!units) return 0;
    *units = look_units;
    return look_units.cx >= 1 && look_units.cy >= 1;
}

int UiLookInit(void) {
    UiCreateBrushes();
    UiCreateDialogFonts();
    return 1;
}

// Also turns kNone back into kUnknown, so a later use may try loading the library again.
void UiLookTerm(void) {
    UiDeleteBrushes();
    if (look_font_created) DeleteObject(look_font);
    look_font = nullptr;
    look_font_created = false;
    look_units = {0, 0};
    // A library the framework handed over stays; one loaded here goes.
    if (!(look_lib.state == LibState::kAttached && !look_lib.owned)) Detach();
}

/* ---- 3-D dialogs ---- */

void UiSet3DControlsLibrary(HMODULE library) {
    Detach();
    if (library)
        Attach(library, false);
    else
        look_lib.state = LibState::kNone;
}

HMODULE UiGet3DControlsLibrary(void) {
    return look_lib.state == LibState::kAttached ? look_lib.module : nullptr;
}

BOOL UiApplyDialogFont(HWND dialog, HINSTANCE, int threeD) {
    // A null window would make the enumeration walk every top-level window.
    if (!dialog || !IsWindow(dialog)) return FALSE;
    // The library is optional: without it, or without this entry, the dialog still gets the font.
    if (threeD && HaveLibrary() && look_lib.subclassDlgEx) look_lib.subclassDlgEx(dialog, kAllControls);
    return ApplyFont(dialog);
}

// Differs from UiApplyDialogFont in using the older entry, whose flags are a WORD; 0xffff fits, so
// the cast loses nothing.
BOOL UiSubclassDialog3D(HWND dialog, HINSTANCE, int threeD) {
    if (!dialog || !IsWindow(dialog)) return FALSE;
    if (threeD && HaveLibrary()) {
        FetchOwnEntries();
        if (look_lib.subclassDlg) look_lib.subclassDlg(dialog, static_cast<WORD>(kAllControls));
    }
    return ApplyFont(dialog);
}

BOOL UiSubclassCtl3D(HWND control) {
    if (!HaveLibrary() || !look_lib.subclassCtl) return FALSE;
    return look_lib.subclassCtl(control);
}

// A null brush means no 3-D colour is on offer, because threeD is 0, the library or entry is
// absent, or the library itself returned none.
HBRUSH UiCtlColor3D(UINT message, WPARAM wParam, LPARAM lParam, int threeD) {
    if (!threeD || !HaveLibrary()) return nullptr;
    FetchOwnEntries();
    return look_lib.ctlColor ? look_lib.ctlColor(message, wParam, lParam) : nullptr;
}

// TRUE means the message was answered and *answer is set; on FALSE *answer is untouched. Colour
// messages count as answered even with a null brush, and a helpMapId of 0 turns the help part off.
BOOL UiDialogLookAndHelp(UINT message, WPARAM wParam, LPARAM lParam, int threeD, UINT helpMapId, INT_PTR *answer) {
    // The control colour messages are numbered consecutively, so one range test covers them.
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        *answer = reinterpret_cast<INT_PTR>(UiCtlColor3D(message, wParam, lParam, threeD));
        return TRUE;
    }
    int helpAnswer = 0;
    if (helpMapId == 0 || !HelpDialogMessage(message, wParam, lParam, nullptr, helpMapId, &helpAnswer)) return FALSE;
    *answer = helpAnswer;
    return TRUE;
}

/* ---- Spin arrows ---- */

namespace {

constexpr UINT_PTR kSpinTimer = 1;
constexpr uint32_t kUpArrow = 0x810;    // up glyph, flat
constexpr uint32_t kDownArrow = 0x210;  // down glyph, flat
constexpr uint32_t kPressed = 0x02;
constexpr uint32_t kDisabled = 0x04;

HCURSOR spin_cursor = nullptr;
HCURSOR spin_arrow_cursor = nullptr;
bool spin_cursors_loaded = false;

// Enabled, the shadow is inset on all four sides and leaves a one-pixel frame; disabled, it runs
// to the left and right edges and leaves only the top and bottom lines.
void PaintStrip(HDC dc, const RECT &middle, bool enabled) {
    FillRect(dc, &middle, look_frame);
    RECT inner = middle;
    InflateRect(&inner, enabled ? -1 : 0, -1);
    FillRect(dc, &inner, look_shadow);
}

void LoadSpinCursors(void) {
    if (spin_cursors_loaded) return;
    HINSTANCE module = UtilGetResourceModule();
    spin_cursor = module ? LoadCursorA(module, MAKEINTRESOURCEA(IDC_LOOK_SPIN)) : nullptr;
    spin_arrow_cursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    if (!spin_cursor) spin_cursor = spin_arrow_cursor;  // never leave the pointer blank
    spin_cursors_loaded = true;
}

// Mimics a scroll bar: the code is in the low word, the control in lParam. The high word carries
// the number of lines beyond the first, so 0 means a single step.
void SendScroll(HWND notify, HWND window, int code, int extra) {
    SendMessageA(notify, WM_VSCROLL, MAKEWPARAM(code, extra), reinterpret_cast<LPARAM>(window));
}

}  // namespace

// Splits the client area so that the strip shares one pixel row with each arrow. For a 16 x 32
// client, up is rows 0 to 14, middle 14 to 17 and down 17 to 31, both arrows 15 high.
void UiSpinLayout(const RECT *client, RECT *up, RECT *middle, RECT *down) {
    RECT c = *client;
    c.bottom -= 1;
    *up = *middle = *down = c;
    int m = (c.top + c.bottom) / 2;
    up->bottom = m - 1;
    down->top = m + 1;
    // A control narrower than its arrows are tall gives one row of each arrow to the strip.
    if (c.right - c.left < up->bottom - c.top) {
        up->bottom--;
        down->top++;
    }
    // An odd span cannot be halved evenly; the spare row goes to the strip, which keeps both
    // arrows the same height.
    if ((c.bottom - c.top) % 2 != 0) down->top++;
    middle->top = up->bottom;
    middle->bottom = down->top;
    up->bottom++;
    middle->bottom++;
    down->bottom++;
}

void UiSpinPaint(HWND window, const RECT *client) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (!dc) return;
    RECT up, middle, down;
    UiSpinLayout(client, &up, &middle, &down);
    bool enabled = IsWindowEnabled(window) != FALSE;
    uint32_t state = enabled ? 0 : kDisabled;
    if (RectVisible(dc, &up)) Ui3DDrawGlyphButton(dc, &up, kUpArrow | state);
    if (RectVisible(dc, &down)) Ui3DDrawGlyphButton(dc, &down, kDownArrow | state);
    // Drawn last because the strip covers the row it shares with each arrow.
    PaintStrip(dc, middle, enabled);
    EndPaint(window, &ps);
}

void UiSpinPress(HWND window, WPARAM, LPARAM point, const RECT *client, UiSpinState *state) {
    RECT up, middle, down;
    UiSpinLayout(client, &up, &middle, &down);
    POINT pt = {GET_X_LPARAM(point), GET_Y_LPARAM(point)};
    // Tested before the arrows, so the shared rows count as strip.
    if (PtInRect(&middle, pt)) {
        state->middleDrag = 1;
        HDC dc = GetDC(window);
        if (dc) {
            Ui3DDrawGlyphButton(dc, &up, kUpArrow | kPressed);
            Ui3DDrawGlyphButton(dc, &down, kDownArrow | kPressed);
            PaintStrip(dc, middle, true);
            ReleaseDC(window, dc);
        }
        state->last = pt;
        state->pressedRect = middle;
    } else if (PtInRect(&up, pt) || PtInRect(&down, pt)) {
        state->middleDrag = 0;
        state->arrow = PtInRect(&up, pt) ? 0 : 1;
        // Starting from 0 makes the first tick see the pointer enter, which draws the arrow
        // pressed.
        state->inside = 0;
        state->pressedRect = state->arrow == 0 ? up : down;
    } else {
        return;
    }
    state->pressed = 1;
    SetCapture(window);
    if (!state->middleDrag) {
        state->repeatInterval = 0;
        // Sent directly so the first step happens at once. The window must route WM_TIMER to
        // UiSpinTimer, which ignores ticks until pressed is set; hence the order here.
        SendMessageA(window, WM_TIMER, kSpinTimer, 0);
    }
}

void UiSpinMouseMove(HWND window, HWND notify, WPARAM, LPARAM point, const RECT *client, UiSpinState *state,
                     int sendEnd) {
    LoadSpinCursors();
    POINT pt = {GET_X_LPARAM(point), GET_Y_LPARAM(point)};
    if (!state->pressed) {
        RECT up, middle, down;
        UiSpinLayout(client, &up, &middle, &down);
        SetCursor(PtInRect(&middle, pt) ? spin_cursor : spin_arrow_cursor);
        return;
    }
    if (!state->middleDrag) return;
    SetCursor(spin_cursor);
    // The drag moves one line per half strip height. With a strip 4 high the step is 2, so going
    // from y 15 to y 20 crosses from band 7 to band 10: SB_LINEDOWN with 2 extra lines.
    int step = (state->pressedRect.bottom - state->pressedRect.top) / 2;
    if (step < 1) step = 1;
    int from = state->last.y / step;
    int to = pt.y / step;
    if (from == to) return;
    state->last = pt;
    SendScroll(notify, window, to > from ? SB_LINEDOWN : SB_LINEUP, std::abs(to - from) - 1);
    if (sendEnd) SendScroll(notify, window, SB_ENDSCROLL, 0);
}

void UiSpinTimer(HWND window, HWND notify, UINT_PTR timerId, UiSpinState *state) {
    if (timerId != kSpinTimer || !state->pressed || state->middleDrag) return;
    // A timer message carries no pointer position, so it comes from the last message retrieved, in
    // screen coordinates.
    DWORD pos = GetMessagePos();
    POINT pt = {GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
    ScreenToClient(window, &pt);
    int inside = PtInRect(&state->pressedRect, pt) ? 1 : 0;
    if (inside != state->inside) {
        state->inside = inside;
        HDC dc = GetDC(window);
        if (dc) {
            uint32_t flags = (state->arrow == 0 ? kUpArrow : kDownArrow) | (inside ? kPressed : 0);
            Ui3DDrawGlyphButton(dc, &state->pressedRect, flags);
            ReleaseDC(window, dc);
        }
    }
    // Off the arrow the timer keeps running without scrolling, so stepping resumes when the
    // pointer returns.
    if (!inside) return;
    SendScroll(notify, window, state->arrow == 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    // The interval goes from 0 to 500 ms on the first step and to 100 ms on the second, then
    // stays. SetTimer with the same id replaces the running timer, and is called only on a change.
    int interval = state->repeatInterval == 0 ? 500 : 100;
    if (interval != state->repeatInterval) {
        state->repeatInterval = interval;
        SetTimer(window, kSpinTimer, interval, nullptr);
    }
}

void UiSpinRelease(HWND window, HWND notify, UiSpinState *state) {
    if (!state->pressed) return;
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED; a nested call then returns at
    // the test above.
    state->pressed = 0;
    ReleaseCapture();
    KillTimer(window, kSpinTimer);
    SendScroll(notify, window, SB_ENDSCROLL, 0);
    if (state->middleDrag) {
        state->middleDrag = 0;
        ReleaseCapture();
        SendScroll(notify, window, SB_ENDSCROLL, 0);
    }
    // Repaints everything so the pressed arrows come up again; no erase is needed because the
    // arrows and strip cover the client area.
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
}
