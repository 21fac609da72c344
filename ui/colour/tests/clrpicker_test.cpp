// The colour picker: its own colour and the custom entry, picks from the palette, the
// colour dialog's Cancel keeping the colour, an empty palette and the swatch cache.
#include "ui/colour/tests/colouruitest.h"

#include <cstring>

#include "ui/colour/clrpicker.h"
#include "ui/framework/framework.h"

namespace {

using colouruitest::Parent;
using colouruitest::Rgb;

// Drives a drop-down colour grid window through the picker's create, set, command and draw calls,
// and checks the outcome by return codes, the grid's cell count and pixels read back from a memory
// DC. A replacement dialog runner takes its answer from these globals and counts its runs, so a
// test decides between OK and Cancel beforehand. The fixture installs that runner once the window
// exists and puts the former one back in TearDown.
ClrColor g_dialogAnswer;
int g_dialogResult = IDCANCEL;
int g_dialogRuns = 0;
// On a result other than IDOK the caller's colour is left as it was, which the Cancel checks rely
// on.
int Runner(ClrUIContext *, HWND, const char *, ClrColor *colour, HalftoneScreen *, int) {
    ++g_dialogRuns;
    if (g_dialogResult == IDOK) *colour = g_dialogAnswer;
    return g_dialogResult;
}

class PickerTest : public colouruitest::Fixture {
protected:
    void SetUp() override {
        colouruitest::Fixture::SetUp();
        ASSERT_TRUE(DropDnGridRegisterClass());
        WNDCLASSA wc;
        // CreateWindowA looks a class up under the module that registered it, so the resource
        // module is tried first and the program's own module is taken if the class is not there.
        HINSTANCE module = GetClassInfoA(UtilGetResourceModule(), "VKX60_MruControl", &wc) ? UtilGetResourceModule()
                                                                                          : GetModuleHandleA(nullptr);
        item = CreateWindowA("VKX60_MruControl", "", WS_CHILD | WS_VISIBLE, 10, 10, 60, 22, parent.hwnd,
                             reinterpret_cast<HMENU>(40), module, nullptr);
        ASSERT_NE(item, nullptr);
        previous = CDGSetEditColorRunner(Runner);
        g_dialogRuns = 0;
    }
    void TearDown() override {
        // Runs while the item window still exists, because the picker is addressed by parent and
        // id.
        ClrPickerDestroy(parent.hwnd, 40);
        CDGSetEditColorRunner(previous);
        DestroyWindow(item);
        colouruitest::Fixture::TearDown();
    }
    // Packs its arguments as a WM_COMMAND from the item would be: id 40 in the low word, the
    // notification code in the high word, the window handle in the LPARAM.
    int Command(int code, ClrColor *out) {
        return ClrPickerCommand(context, parent.hwnd, MAKEWPARAM(40, code), reinterpret_cast<LPARAM>(item), "Colour",
                                out, nullptr, 0x80001234);
    }
    int Cells() { return static_cast<WDropDnGrid *>(CWnd::FromHandlePermanent(item))->GetSpec()->nCells; }
    Parent parent;
    HWND item = nullptr;
    CDGEditColorRunner previous = nullptr;
};

TEST_F(PickerTest, CancelledCustomColourKeepsTheColour) {
    // Six reds, 0, 40 and so on up to 200, so entry 3 is red 120 and the blue set below matches
    // none of them.
    for (int i = 0; i < 6; ++i) {
        const ClrColor c = Rgb(i * 40, 0, 0);
        PalAppendColor(context, &c, ("r" + std::to_string(i)).c_str());
    }
    ASSERT_TRUE(ClrPickerCreate(context, parent.hwnd, 40, nullptr, 0, 0));
    EXPECT_EQ(Cells(), 6);
    const ClrColor blue = Rgb(0, 0, 255);
    ASSERT_TRUE(ClrPickerSetColor(parent.hwnd, 40, &blue));
    EXPECT_EQ(DropDnGridGetCurSel(item), CLR_PICKER_CUSTOM);
    ClrColor out = blue;
    g_dialogResult = IDCANCEL;
    EXPECT_EQ(Command(11, &out), IDCANCEL);
    EXPECT_EQ(g_dialogRuns, 1);
    EXPECT_TRUE(ClrEqual(&out, &blue));
    // The custom cell still shows blue.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
    SelectObject(dc, bitmap);
    const RECT cell = {0, 0, 16, 16};
    ClrPickerDrawCell(item, dc, CLR_PICKER_CUSTOM, &cell, reinterpret_cast<DWORD_PTR>(context));
    EXPECT_EQ(GetPixel(dc, 8, 8), RGB(0, 0, 255));
    // OK takes the dialog's colour.
    g_dialogAnswer = Rgb(0, 200, 0);
    g_dialogResult = IDOK;
    EXPECT_EQ(Command(11, &out), IDOK);
    ClrPickerDrawCell(item, dc, CLR_PICKER_CUSTOM, &cell, reinterpret_cast<DWORD_PTR>(context));
    EXPECT_EQ(GetPixel(dc, 8, 8), RGB(0, 200, 0));
    // A palette entry picked is copied out.
    DropDnGridSetCurSel(item, 3);
    EXPECT_EQ(Command(1, &out), 1);
    ClrColor third;
    PalGetColor(context, PAL_TYPE_USER, 3, &third, nullptr);
    EXPECT_TRUE(ClrEqual(&out, &third));
    // Entry 3 is selected now, so the run count stays at 2: one cancelled and one accepted.
    EXPECT_EQ(Command(11, &out), 0);  // not the custom entry: no dialog
    EXPECT_EQ(g_dialogRuns, 2);
    EXPECT_EQ(Command(12, &out), 0);
    // The bitmap is still selected into dc, and GDI will not delete a selected bitmap, so the DC
    // goes first.
    DeleteDC(dc);
    DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
}

TEST_F(PickerTest, EmptyPaletteAndNoColourOfItsOwn) {
    ASSERT_TRUE(ClrPickerCreate(context, parent.hwnd, 40, nullptr, 0, 1));
    EXPECT_EQ(Cells(), 0);
    EXPECT_EQ(static_cast<WDropDnGrid *>(CWnd::FromHandlePermanent(item))->GetSpec()->dwFlags & 0x400, 0x400u);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
    SelectObject(dc, bitmap);
    const RECT cell = {0, 0, 16, 16};
    // A known white background makes an untouched pixel recognisable.
    FillRect(dc, &cell, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ClrPickerDrawCell(item, dc, CLR_PICKER_CUSTOM, &cell, reinterpret_cast<DWORD_PTR>(context));
    EXPECT_EQ(GetPixel(dc, 8, 8), RGB(255, 255, 255));  // no colour: nothing drawn
    ClrPickerDrawCell(item, dc, -1, &cell, reinterpret_cast<DWORD_PTR>(context));
    EXPECT_EQ(GetPixel(dc, 8, 3), GetSysColor(COLOR_BTNFACE));
    // The palette grows: code 5 gives the grid the new count.
    const ClrColor c = Rgb(9, 9, 9);
    PalAppendColor(context, &c, "x");
    EXPECT_EQ(Command(5, nullptr), 0);
    EXPECT_EQ(Cells(), 1);
    // The swatch cache follows the cell size.
    ClrPickerDrawCell(item, dc, 0, &cell, reinterpret_cast<DWORD_PTR>(context));
    // Kept to compare by address: a second draw at 16 by 16 must reuse this image. The pointer is
    // not used again once the size changes.
    BmpImage *first = ClrUIGetFields(context)->swatchCacheRgb;
    ASSERT_NE(first, nullptr);
    ClrPickerDrawCell(item, dc, 0, &cell, reinterpret_cast<DWORD_PTR>(context));
    EXPECT_EQ(ClrUIGetFields(context)->swatchCacheRgb, first);
    EXPECT_EQ(GetPixel(dc, 8, 8), RGB(9, 9, 9));
    const RECT bigger = {0, 0, 12, 10};
    ClrPickerDrawCell(item, dc, 0, &bigger, reinterpret_cast<DWORD_PTR>(context));
    // Width is checked on one image and height on the other, so both have to follow the 12 by 10
    // cell.
    EXPECT_EQ(ClrUIGetFields(context)->swatchCacheRgb->width, 12);
    EXPECT_EQ(ClrUIGetFields(context)->swatchCacheCmyk->height, 10);
    DeleteDC(dc);
    DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
}

}  // namespace
