// Fill samples and library pickers: each fill type painted into a DIB section and read
// back at sample points, the sample's cached picture, the popup of an empty library,
// and the deletion of library entries (messages recorded, files on disk).
#include "fillsample.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../colour/tests/palettetest.h"
#include "clruictx.h"
#include "fillimage.h"
#include "fltlibs_support.h"
#include "msgboxes.h"
#include "resource.h"
#include "surface.h"
#include "testfiles.h"
#include "udximage.h"
#include "utillib.h"
#include "vecpat.h"

namespace {

using testsupport::DibSurface;

// Paints fills into memory surfaces and compares pixels, then drives the library popup, the
// pickers and the deletion against windows that are never shown. The FillSample fixture links a
// dialog state to a UI context and that to a colour context made from a test palette
// configuration; painting reaches its colours through this chain. Message boxes go to a recorder
// whose answer a test can set, so no test waits for a user. The environment registered here is
// owned by GoogleTest, which sets it up before the first test and tears it down after the last.
const ::testing::Environment *const kDrawing = ::testing::AddGlobalTestEnvironment(new fltlibs::DrawingEnvironment);

// The colour starts zeroed, so components other than these three stay 0. Arguments are cut to
// their low 8 bits, so callers keep to 0..255.
ClrColor Rgb(int r, int g, int b) {
    ClrColor c = {};
    c.model = CLR_RGB;
    c.paletteType = PAL_TYPE_USER;
    c.comp[CLR_RED] = static_cast<uint8_t>(r);
    c.comp[CLR_GREEN] = static_cast<uint8_t>(g);
    c.comp[CLR_BLUE] = static_cast<uint8_t>(b);
    return c;
}

// state holds a pointer to context and context one to colours, so a test can change the members in
// place but must not replace the links.
class FillSample : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config.ok());
        colours = ClrUICreate(config.Ini().c_str(), nullptr, PAL_TYPE_USER, nullptr);
        ASSERT_NE(colours, nullptr);
        context.colorContext = colours;
        context.defaultSteps = 50;
        std::memset(&state, 0, sizeof state);
        state.context = &context;
    }
    void TearDown() override {
        // The cached sample goes first, while the state still leads to a live colour context.
        FillSampleFreeCache(&state);
        ClrUIDestroy(colours);
    }
    palettetest::PaletteConfig config;
    testsupport::MessageBoxRecorder boxes;
    ClrUIContext *colours = nullptr;
    FillUIContext context = {};
    FillDialogState state;
};

// Compares red, green and blue separately, at bits 0, 8 and 16 of the COLORREF, with 8 levels of
// slack either way: a wanted 250 accepts 242 and up. The position is streamed before std::hex, so
// it prints in decimal and only the colour in hex.
void ExpectColour(COLORREF got, COLORREF want, int x, int y) {
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(int(got >> shift & 255), int(want >> shift & 255), 8) << x << "," << y << " got " << std::hex << got;
}

TEST_F(FillSample, EachTypePaintsItsColoursAtTheSamplePoints) {
    const int w = 40, h = 30;
    const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
    FillRecord none = {};
    FillRecord uniform = {};
    uniform.type = FILL_UNIFORM;
    uniform.uniform.color = Rgb(255, 0, 0);
    FillRecord fountain = {};
    fountain.type = FILL_FOUNTAIN;
    // The defaults come first, since they write the stop count and positions too and would undo
    // the settings below.
    InitFountainFill(&fountain.fountain);
    fountain.fountain.stopCount = 2;
    fountain.fountain.stops[0].color = Rgb(255, 0, 0);
    fountain.fountain.stops[1].color = Rgb(0, 0, 255);
    fountain.fountain.stops[1].position = 100;
    FillRecord postScript = {};
    postScript.type = FILL_POSTSCRIPT;
    // The PostScript case is painted with this brush from the state; its record carries only the
    // type. The test owns the brush and deletes it after the last paint.
    state.postScriptBrush = CreateSolidBrush(RGB(0, 255, 0));
    struct Spot {
        int x, y;
        COLORREF colour;
    };
    // The spots for "none" fit a black diagonal from the top left on white: 0,0 lies on it, the
    // top right and bottom left corners lie off it. The fountain is read at mid-height on its two
    // edges, where the colours are already a step away from the pure stops.
    struct Case {
        const char *label;
        const FillRecord *fill;
        std::vector<Spot> spots;
    } cases[] = {
        {"none", &none, {{0, 0, black}, {w - 1, 0, white}, {0, h - 1, white}}},
        {"uniform", &uniform, {{0, 0, RGB(255, 0, 0)}, {w - 1, h - 1, RGB(255, 0, 0)}}},
        {"fountain", &fountain, {{0, h / 2, RGB(250, 0, 5)}, {w - 1, h / 2, RGB(5, 0, 250)}}},
        {"PostScript", &postScript, {{1, 1, RGB(0, 255, 0)}, {w - 2, h - 2, RGB(0, 255, 0)}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The surface starts near black, so a white, red, green or fountain spot that is not
        // painted fails.
        DibSurface surface(w, h, RGB(1, 2, 3));
        const RECT all = {0, 0, w, h};
        PaintFillRecord(surface.dc(), c.fill, &all, &state);
        // GDI may batch drawing calls; the flush completes them before the bits of the DIB section
        // are read.
        GdiFlush();
        for (const Spot &s : c.spots) ExpectColour(surface.pixel(s.x, s.y), s.colour, s.x, s.y);
    }
    DeleteObject(state.postScriptBrush);
}

// PaintFillSample clears sampleDirty once it has made the picture, so code that changes
// currentFill has to set the flag again or the old picture is shown.
TEST_F(FillSample, TheSampleIsRemadeOnlyWhenDirty) {
    HWND window = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 48, 36, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    state.currentFill.type = FILL_UNIFORM;
    state.currentFill.uniform.color = Rgb(255, 0, 0);
    state.sampleDirty = 1;
    DibSurface first(48, 36);
    // With the id 6019 the sample gets no corner glyph, unlike FILL_BUTTON_TWO_COLOR further down;
    // the last loop relies on this difference.
    PaintFillSample(window, first.dc(), 6019, &state);
    EXPECT_EQ(state.sampleDirty, 0);
    ExpectColour(first.pixel(24, 18), RGB(255, 0, 0), 24, 18);
    // A changed fill without the flag still shows the cached picture ...
    state.currentFill.uniform.color = Rgb(0, 0, 255);
    DibSurface second(48, 36);
    PaintFillSample(window, second.dc(), 6019, &state);
    ExpectColour(second.pixel(24, 18), RGB(255, 0, 0), 24, 18);
    // ... the flag remakes it; a library button adds the corner glyph.
    state.sampleDirty = 1;
    DibSurface third(48, 36);
    PaintFillSample(window, third.dc(), FILL_BUTTON_TWO_COLOR, &state);
    ExpectColour(third.pixel(4, 4), RGB(0, 0, 255), 4, 4);
    int inCorner = 0;
    // The square covers x 32 to 43 and y 20 to 31, 12 by 12 pixels set 4 in from the right and
    // bottom edges. One pixel that is not exactly blue is enough; the shape of the glyph is not
    // checked.
    for (int y = 36 - 16; y < 36 - 4; ++y)
        for (int x = 48 - 16; x < 48 - 4; ++x) inCorner += third.pixel(x, y) != RGB(0, 0, 255);
    EXPECT_GT(inCorner, 0) << "no corner glyph";
    // ASSERT stops at the first wrong pixel, where EXPECT could report up to 144.
    for (int y = 36 - 16; y < 36 - 4; ++y)
        for (int x = 48 - 16; x < 48 - 4; ++x) ASSERT_EQ(second.pixel(x, y), RGB(255, 0, 0)) << "glyph without library";
    DestroyWindow(window);
}

// The LPARAM carries the address of the caller's int. Returning TRUE keeps the enumeration going
// to the last window.
BOOL CALLBACK CountWindow(HWND, LPARAM count) {
    ++*reinterpret_cast<int *>(count);
    return TRUE;
}

// EnumThreadWindows visits the thread's non-child windows, shown or hidden, so a popup left behind
// raises the number while child controls do not.
int ThreadWindows() {
    int n = 0;
    EnumThreadWindows(GetCurrentThreadId(), CountWindow, reinterpret_cast<LPARAM>(&n));
    return n;
}

TEST_F(FillSample, AnEmptyLibraryShowsNoPopup) {
    testfiles::ResourceLibrary resources;
    ASSERT_TRUE(resources.loaded());
    HWND parent = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    // Taken after the parent is created, so the parent is in both counts and only a leftover
    // window makes them differ.
    const int before = ThreadWindows();
    FillRecord fill = {};
    fill.type = FILL_VECTOR;
    LibraryCell cell = {&fill, colours, parent, 300};
    const RECT anchor = {10, 10, 20, 20};
    EXPECT_EQ(ShowLibraryPopup(parent, &anchor, nullptr, 0, &cell), -1);
    EXPECT_EQ(PickFromLibrary(parent, 300, 301, &fill, colours, 0, 0), -1);
    // For the same empty library this variant answers 0 where PickFromLibrary answers -1.
    EXPECT_EQ(PickFromLibraryTest(parent, 300, 301, &fill, colours, 0, 0), 0);
    fill.type = FILL_UNIFORM;  // no library at all
    EXPECT_EQ(PickFromLibrary(parent, 300, 301, &fill, colours, 5, 0), -1);
    EXPECT_EQ(ThreadWindows(), before);
    EXPECT_TRUE(boxes.boxes().empty());
    DestroyWindow(parent);
}

TEST_F(FillSample, DeletingAPatternFileStaysInsideTheDirectory) {
    testfiles::ResourceLibrary resources;
    ASSERT_TRUE(resources.loaded());
    fltlibs::Installation setup("fillsample_delete", {}, "Tessivane");
    ASSERT_TRUE(setup.ok());
    const std::string dir = setup.config() + "\\PATS\\";
    testfiles::MakeDirs(dir);
    VecPatSetDir(dir.c_str());
    testfiles::WriteText(dir + "INSIDE.VPT", "RIFF");
    // This file really exists one level above PATS, so "..\OUTSIDE.VPT" joined to the directory
    // names a real file and its survival proves the refusal.
    testfiles::WriteText(setup.config() + "\\OUTSIDE.VPT", "RIFF");
    HWND parent = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    // For a child window the menu argument is the control id. DeleteLibraryEntry is given the
    // parent and 300, and takes the file name from the entry of this list.
    HWND list = CreateWindowA("LISTBOX", "", WS_CHILD, 0, 0, 80, 80, parent, reinterpret_cast<HMENU>(300), nullptr,
                              nullptr);
    ASSERT_NE(list, nullptr);
    for (const char *entry : {"..\\OUTSIDE.VPT", "INSIDE.VPT", "GONE.VPT"})
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    FillRecord fill = {};
    fill.type = FILL_VECTOR;
    auto text = [](UINT id) { return std::string(LoadStr(id)); };

    // No entry picked.
    DeleteLibraryEntry(parent, -1, &fill, 300);
    // The recorder keeps its boxes for the whole test, so the sizes add up: no entry 1, refused 2,
    // already gone 3, then one question each for Cancel and OK, 5 in all.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, text(IDS_LIBRARY_NO_ENTRY));
    // An entry naming a file outside the directory is refused, even when confirmed.
    int index = static_cast<int>(SendMessageA(list, LB_FINDSTRINGEXACT, -1, reinterpret_cast<LPARAM>("..\\OUTSIDE.VPT")));
    DeleteLibraryEntry(parent, index, &fill, 300);
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_NE(boxes.boxes()[1].text.find("OUTSIDE.VPT"), std::string::npos) << boxes.boxes()[1].text;
    EXPECT_NE(GetFileAttributesA((setup.config() + "\\OUTSIDE.VPT").c_str()), INVALID_FILE_ATTRIBUTES);
    // A file already gone.
    index = static_cast<int>(SendMessageA(list, LB_FINDSTRINGEXACT, -1, reinterpret_cast<LPARAM>("GONE.VPT")));
    DeleteLibraryEntry(parent, index, &fill, 300);
    ASSERT_EQ(boxes.boxes().size(), 3u);
    EXPECT_NE(boxes.boxes()[2].text.find("GONE.VPT"), std::string::npos);
    // A file of the directory: asked, then deleted; Cancel keeps it.
    index = static_cast<int>(SendMessageA(list, LB_FINDSTRINGEXACT, -1, reinterpret_cast<LPARAM>("INSIDE.VPT")));
    boxes.setAnswer(IDCANCEL);
    DeleteLibraryEntry(parent, index, &fill, 300);
    EXPECT_NE(GetFileAttributesA((dir + "INSIDE.VPT").c_str()), INVALID_FILE_ATTRIBUTES);
    boxes.setAnswer(IDOK);
    // The same index still fits, because Cancel left both the file and its list entry in place.
    DeleteLibraryEntry(parent, index, &fill, 300);
    ASSERT_EQ(boxes.boxes().size(), 5u);
    EXPECT_EQ(boxes.boxes()[4].style, static_cast<UINT>(MB_OKCANCEL | MB_ICONQUESTION));
    EXPECT_EQ(GetFileAttributesA((dir + "INSIDE.VPT").c_str()), INVALID_FILE_ATTRIBUTES);
    // Destroying the parent destroys its child list box as well.
    DestroyWindow(parent);
}

}  // namespace
