// Start and stop of the colour user-interface library: the window classes, registered
// once while any colour-selection context is open, and the contexts themselves.
#include "ui/colour/clruictx.h"

#include "graphics/bitmap/bitmap.h"
#include "ui/colour/clrfiles.h"

#include <initializer_list>
#include "base/base.h"
#include "ui/framework/framework.h"
#include "ui/ui.h"

namespace {

// Ties the library's window classes to a count of open colour contexts: the first ClrUICreate
// registers the classes and starts the helper libraries, later ones only raise g_useCount, and the
// ClrUIDestroy that finds the count at 1 takes it all down. A context is a palette context with
// ClrUIFields laid over its windowFields, filled by ClrUIInitContext and released by
// ClrUIFreeContextImages. The globals have no lock, so creating and destroying contexts must not
// overlap between threads.
int g_useCount = 0;
HCURSOR g_paletteCursor = nullptr;
WNDPROC g_buttonProc = nullptr;
int g_barButtonWidth = 0;
int g_barHeight = 0;
// Classes registered by the registration under way or in force, in registration order.
int g_registered = 0;

// Keep this in the order of the Register calls in ClrUIRegisterClasses: UnregisterSome uses the
// count as an index, so a count of 3 stands for the first three names.
const char *const kClassNames[] = {CLRUI_PALCLASS, CLRUI_COLORCTRL, CLRUI_PAINTAREA, CLRUI_ONSCREENPAL,
                                   CLRUI_FIXPALETTE};

bool Register(const char *name, UINT style, int extra, bool arrow, HBRUSH background, WNDPROC proc) {
    if (!WinRegisterClass(ClrUIClassModule(), name, proc, style, extra, arrow ? LoadCursor(nullptr, IDC_ARROW) : nullptr,
                          background))
        return false;
    ++g_registered;
    return true;
}

// Unregisters the classes registered so far, last first.
void UnregisterSome() {
    while (g_registered > 0) {
        --g_registered;
        UnregisterClassA(kClassNames[g_registered], ClrUIClassModule());
    }
}

void ComputeBarMetrics() {
    g_barHeight = GetSystemMetrics(SM_CYHSCROLL);
    g_barButtonWidth = GetSystemMetrics(SM_CXHSCROLL);
    if (CfgGetBigPalette()) {
        // The big bar doubles the scroll bar size less one border: a height of 17 with a border of
        // 1 gives (17 - 1) * 2 = 32.
        g_barHeight = (GetSystemMetrics(SM_CYHSCROLL) - GetSystemMetrics(SM_CYBORDER)) * 2;
        g_barButtonWidth = (GetSystemMetrics(SM_CXHSCROLL) - GetSystemMetrics(SM_CXBORDER)) * 2;
    }
}

}  // namespace

HINSTANCE ClrUIClassModule(void) {
    // Registering and unregistering both go through this choice, because Windows finds a class by
    // name and module together.
    HINSTANCE module = UtilGetResourceModule();
    return module != nullptr ? module : GetModuleHandleA(nullptr);
}

int ClrUIGetUseCount(void) { return g_useCount; }
HCURSOR ClrUIGetPaletteCursor(void) { return g_paletteCursor; }
WNDPROC ClrUIGetButtonProc(void) { return g_buttonProc != nullptr ? g_buttonProc : DefWindowProcA; }
int ClrUIBarButtonWidth(void) { return g_barButtonWidth; }
int ClrUIBarHeight(void) { return g_barHeight; }

// On failure it returns 0 with g_useCount still 0 and the classes made so far still registered;
// ClrUICreate then removes them with UnregisterSome. When the count is already above 0 it returns
// 1 without raising it.
int ClrUIRegisterClasses(void) {
    if (g_useCount != 0) return 1;
    const HBRUSH face = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    if (!Register(CLRUI_PALCLASS, CS_DBLCLKS, 4, true, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)), PalWndProc))
        return 0;
    if (!Register(CLRUI_COLORCTRL, CS_HREDRAW | CS_VREDRAW, 8, false, nullptr, ClrCtrlWndProc)) return 0;
    WNDCLASSA button;
    if (GetClassInfoA(nullptr, "BUTTON", &button)) g_buttonProc = button.lpfnWndProc;
    if (!Register(CLRUI_PAINTAREA, CS_HREDRAW | CS_VREDRAW, 8, true, face, PaintAreaWndProc)) return 0;
    if (!Register(CLRUI_ONSCREENPAL, CS_HREDRAW | CS_VREDRAW, 4, true, face, OnscreenPaletteWndProc)) return 0;
    ComputeBarMetrics();
    if (!Register(CLRUI_FIXPALETTE, CS_HREDRAW | CS_VREDRAW, 20, true, face, FixPaletteWndProc)) return 0;
    UiKitInstall();
    if (!UtilLibInit()) return 0;
    if (!NumboxRegisterClass()) {
        // UtilLibInit is undone here because UnregisterSome takes back window classes only.
        UtilLibTerm();
        return 0;
    }
    BmpEngineAddRef();
    g_paletteCursor = LoadCursorA(UtilGetResourceModule(), MAKEINTRESOURCEA(14336));
    // Set last, so a count above 0 means that every required step has succeeded.
    g_useCount = 1;
    return 1;
}

void ClrUIUnregisterClasses(void) {
    // Acts only for the last user; with 0 or with 2 and more it changes nothing.
    if (g_useCount != 1) return;
    const HINSTANCE module = ClrUIClassModule();
    for (const char *name : {CLRUI_COLORCTRL, CLRUI_PAINTAREA, CLRUI_ONSCREENPAL, CLRUI_FIXPALETTE, CLRUI_PALCLASS})
        UnregisterClassA(name, module);
    g_registered = 0;
    if (g_paletteCursor != nullptr) DestroyCursor(g_paletteCursor);
    g_paletteCursor = nullptr;
    BmpEngineRelease();
    NumboxUnregisterClass();
    UtilLibTerm();
    --g_useCount;
}

ClrUIContext *ClrUICreate(const char *settingsPath, HWND clientWindow, int paletteType, BmpDisplay *display) {
    PalContext *palette = PalOpenContext(settingsPath, clientWindow, paletteType);
    if (palette == nullptr) return nullptr;
    // ClrUIContext adds no members to PalContext, so the one object serves as both.
    ClrUIContext *context = static_cast<ClrUIContext *>(palette);
    if (g_useCount != 0) {
        ++g_useCount;
    } else if (!ClrUIRegisterClasses()) {
        // A half-done registration would make every later create fail: undo it all.
        UnregisterSome();
        PalCloseContext(palette);
        return nullptr;
    }
    // A result of 0 doesn't fail the create; the context is returned without the missing pictures.
    ClrUIInitContext(context, display);
    return context;
}

void ClrUIDestroy(ClrUIContext *context) {
    if (context == nullptr) return;
    // The images go first because their pointers live inside the palette context, which
    // PalCloseContext ends.
    ClrUIFreeContextImages(context);
    if (context->display != nullptr) BmpDestroyDisplay(context->display);
    context->display = nullptr;
    PalCloseContext(context);
    if (g_useCount == 1)
        ClrUIUnregisterClasses();
    else if (g_useCount > 0)
        --g_useCount;
}

int ClrUIInitContext(ClrUIContext *context, BmpDisplay *display) {
    if (context == nullptr) return 0;
    ClrUIFields *f = ClrUIGetFields(context);
    // The context takes over a display that is passed in: ClrUIDestroy destroys it just like one
    // made here.
    context->display = display != nullptr ? display : BmpCreateDisplay();
    f->swatchCacheRgb = nullptr;
    f->swatchCacheCmyk = nullptr;
    context->windowFlag = 0;
    for (int32_t &v : f->swatchCacheRect) v = 0;
    f->rasterContext = BmpCreateContext();
    // Rows flipped, as every raster context of the colour UI.
    if (f->rasterContext != nullptr) BmpSetScale(f->rasterContext, 1, 1, 1, -1);
    if (context->display != nullptr) {
        context->display->colourSettings = context->settings;
        BmpSetDisplayScaleX(context->display, CfgGetCPUForBitmapDisplayStretch());
        BmpSetDisplayScaleY(context->display, CfgGetCPUForBitmapDisplayShrink());
    }
    const LONG units = GetDialogBaseUnits();
    const int bx = LOWORD(units), by = HIWORD(units);
    // Dialog units are quarters of the base width and eighths of the base height: with base units
    // of 8 by 16 the picture is 148 by 144 pixels.
    f->rollupPaintImage = BmpCreate(BMP_RGB, bx * 74 / 4, by * 72 / 8, 0, 0);
    if (f->rollupPaintImage == nullptr) return 0;
    // Bytes of 255 make the picture white before the load, so pixels the load doesn't write stay
    // white.
    BmpFillBytes(f->rollupPaintImage, 255);
    ClrLoadRollupPaintImage(context, nullptr, 0);
    f->dialogPaintImage = BmpCreate(BMP_RGB, bx * 90 / 4, by * 61 / 8, 0, 0);
    if (f->dialogPaintImage == nullptr) return 0;
    BmpFillBytes(f->dialogPaintImage, 255);
    ClrLoadPaintImage(context, nullptr, 0);
    return 1;
}

void ClrUIFreeContextImages(ClrUIContext *context) {
    if (context == nullptr) return;
    ClrUIFields *f = ClrUIGetFields(context);
    for (BmpImage **image : {&f->rollupPaintImage, &f->dialogPaintImage, &f->swatchCacheRgb, &f->swatchCacheCmyk}) {
        // Nulling each pointer after its release makes a second call do nothing.
        if (*image != nullptr) BmpDestroy(*image);
        *image = nullptr;
    }
    if (f->rasterContext != nullptr) BmpDestroyContext(f->rasterContext);
    f->rasterContext = nullptr;
}

char *ClrUIGetPaletteFileName(ClrUIContext *context) {
    return context != nullptr ? context->userSlot.fileName : nullptr;
}
