// Fill samples and library pickers: each fill type, and a cell of the two-colour library,
// painted into a DIB section and read back at sample points, the sample's cached picture,
// the popup of an empty library, and the deletion of library entries (messages recorded,
// files on disk).
#include "fills/ui/fillsample.h"
#include "fills/ui/fillpage.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testsupport/palettetest.h"
#include "graphics/bitmap/bitmap.h"
#include "ui/colour/colourui.h"
#include "base/base.h"
#include "drawing/drivers/display/display.h"
#include "fills/fills.h"
#include "fills/ui/filldialogs.h"
#include "testsupport/fltlibs_support.h"
#include "graphics/gdi/gdi.h"
#include "testsupport/msgboxes.h"
#include "testsupport/patternblock.h"
#include "resources/resource.h"
#include "testsupport/surface.h"
#include "testsupport/testfiles.h"
#include "drawing/helpers/drawhelpers.h"

namespace {

using testsupport::DibSurface;

const ::testing::Environment *const kDrawing = ::testing::AddGlobalTestEnvironment(new fltlibs::DrawingEnvironment);

ClrColor Rgb(int r, int g, int b) {
    ClrColor c = {};
    c.model = CLR_RGB;
    c.paletteType = PAL_TYPE_USER;
    c.comp[CLR_RED] = static_cast<uint8_t>(r);
    c.comp[CLR_GREEN] = static_cast<uint8_t>(g);
    c.comp[CLR_BLUE] = static_cast<uint8_t>(b);
    return c;
}

class FillSample : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config.ok());
        FltInstallManager();  // as the application's start does
        colours = ClrUICreate(config.Ini().c_str(), nullptr, PAL_TYPE_USER, nullptr);
        ASSERT_NE(colours, nullptr);
        context.colorContext = colours;
        context.defaultSteps = 50;
        std::memset(&state, 0, sizeof state);
        state.context = &context;
    }
    void TearDown() override {
        FillSampleFreeCache(&state);
        ClrUIDestroy(colours);
        FltSetManager(nullptr);
    }
    palettetest::PaletteConfig config;
    testsupport::MessageBoxRecorder boxes;
    ClrUIContext *colours = nullptr;
    FillUIContext context = {};
    FillDialogState state;
};

void ExpectColour(COLORREF got, COLORREF want, int x, int y) {
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(int(got >> shift & 255), int(want >> shift & 255), 8) << x << "," << y << " got " << std::hex << got;
}

// A 2 x 2 full-colour tile of the given top and bottom rows (the bitmap's row 0 is its
// bottom row).
UdxImage *FourColourTile(const COLORREF top[2], const COLORREF bottom[2]) {
    UdxImage *image = UdxCreateImage(BMP_RGB, nullptr, 2, 2, 0, 0);
    BmpImage *bitmap = image != nullptr ? UdxGetImageBitmap(image) : nullptr;
    if (bitmap == nullptr) return image;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            const COLORREF c = (y == 0 ? bottom : top)[x];
            uint8_t *p = bitmap->pixels + y * bitmap->stride + 3 * x;
            p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
        }
    return image;
}

// The shipped filter libraries listed in the fixture's configuration (copies in a folder
// beside it), so that a vector import runs in the configuration the other fills use.
bool ListShippedFilters(palettetest::PaletteConfig &config) {
    const std::string configDir = config.Ini().substr(0, config.Ini().rfind('\\'));
    const std::string filters = configDir.substr(0, configDir.rfind('\\')) + "\\filters";
    const std::vector<fltlibs::Listing> listings = fltlibs::ShippedListings();
    const bool ok = !listings.empty() && fltlibs::InstallLibraries(filters, configDir, listings, "Tessivane");
    config.AppendIni("FiltersDir=" + filters + "\r\n");
    CfgResetForTest();
    return ok;
}

// The sample drawing imported as a vector fill through the project's drawing filter,
// with ask = 2 and a path (no dialog).
void ImportDrawing(FillRecord *fill, const std::string &path) {
    VecPatSessionReset();
    ASSERT_NE(VecPatSessionStart(nullptr), 0);
    fill->type = FILL_VECTOR;
    ASSERT_EQ(InitVectorFill(&fill->tiled), 1);
    EXPECT_EQ(VecPatImport(VECPAT_IMPORT_DRAWING, fill, path.c_str(), 2, nullptr, nullptr), 1);
    VecPatSessionEnd();
}

// A texture style of one call to the test engine beside the program, which paints the
// procedure number (200) into the blue channel of the whole image.
const char kTextureStyles[] =
    "[Header]\r\nStylesLibraryName=\"Styles\"\r\nL0=\"Styles\"\r\n"
    "[Styles]\r\nT0=\"Blue\"\r\nS0='blue'\r\n"
    "[.blue]\r\nP0=NUM, Seed, 0, 0, 0, 1000, 11, 1\r\nF0=txrlog.dll, 200, P0\r\n";

// The display drivers the tiled fills are drawn through, for a scope.
class DisplayDrivers {
public:
    DisplayDrivers() : gdu_(GduInit()) { UdxRegisterDisplayDrivers(); }
    ~DisplayDrivers() {
        if (gdu_) GduTerm();
    }
    DisplayDrivers(const DisplayDrivers &) = delete;
    DisplayDrivers &operator=(const DisplayDrivers &) = delete;

private:
    int gdu_;
};

TEST_F(FillSample, EachTypePaintsItsColoursAtTheSamplePoints) {
    // The drivers' colour set-up reads the shipped ink catalogue.
    const char *source = std::getenv("NORVA_SOURCE_DIR");
    ASSERT_TRUE(CopyFileA((std::string(source != nullptr ? source : ".") + "\\data\\NORVINKS.TXT").c_str(),
                          (config.data() + "\\NORVINKS.TXT").c_str(), FALSE));
    const DisplayDrivers drivers;
    const int w = 48, h = 48;
    const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
    const COLORREF red = RGB(255, 0, 0), green = RGB(0, 255, 0), blue = RGB(0, 0, 255), yellow = RGB(255, 255, 0);
    FillRecord none = {};
    FillRecord uniform = {};
    uniform.type = FILL_UNIFORM;
    uniform.uniform.color = Rgb(255, 0, 0);
    FillRecord fountain = {};
    fountain.type = FILL_FOUNTAIN;
    InitFountainFill(&fountain.fountain);
    fountain.fountain.stopCount = 2;
    fountain.fountain.stops[0].color = Rgb(255, 0, 0);
    fountain.fountain.stops[1].color = Rgb(0, 0, 255);
    fountain.fountain.stops[1].position = 100;
    FillRecord postScript = {};
    postScript.type = FILL_POSTSCRIPT;
    state.postScriptBrush = CreateSolidBrush(RGB(0, 255, 0));
    // Two-colour: one tile over the sample, its top-left quarter in the foreground (a
    // clear bit), the rest in the background.
    FillRecord twoColour = {};
    twoColour.type = FILL_MONOBITMAP1;
    InitTwoColorPatternFill(&twoColour.twoColor);
    if (twoColour.twoColor.pattern != 0) MemFree(twoColour.twoColor.pattern);
    auto quarter = [](int x, int y) { return x >= 4 || y >= 4; };
    twoColour.twoColor.pattern = testsupport::PatternBlock(8, 8, quarter);
    ASSERT_NE(twoColour.twoColor.pattern, 0u);
    twoColour.twoColor.foreground = Rgb(200, 0, 0);
    twoColour.twoColor.background = Rgb(0, 0, 200);
    // Full colour: the four-colour tile stretched over the sample, upright.
    FillRecord fullColour = {};
    fullColour.type = FILL_COLORBITMAP;
    InitTiledFill(&fullColour.tiled);
    const COLORREF top[2] = {red, green}, bottom[2] = {blue, yellow};
    fullColour.tiled.picture = FillAddImageEntry(FourColourTile(top, bottom));
    ASSERT_NE(fullColour.tiled.picture, 0u);
    // Vector: the bricks sample (vpt_writer.py) shows its 24-pixel preview over the
    // sample: bricks with mortar rows at 0, 11, 12 and 23, mortar columns at 11 and 12
    // in the top course and at 5 and 6 in the bottom one (2 sample pixels each).
    FillRecord vector = {};
    ASSERT_TRUE(ListShippedFilters(config));
    ASSERT_NO_FATAL_FAILURE(ImportDrawing(&vector, testfiles::CurrentDir() + "\\samples\\BRICKS.VPT"))
        << "fillsample_pysamples writes the sample";
    const COLORREF brick = RGB(178, 34, 34), mortar = RGB(230, 230, 220);
    // Texture: the style above, in the custom directory of the configuration.
    char custom[MAX_PATH] = "";
    ASSERT_GT(CfgGetCustomDir(custom, sizeof custom), 0);
    testfiles::WriteText(std::string(custom) + "\\tessivan.txr", kTextureStyles);
    testfiles::WriteText(std::string(custom) + "\\library.txr", "");
    ASSERT_EQ(TxrLibInit(), 1);
    FillRecord texture = {};
    texture.type = FILL_TEXTURE;
    InitTextureFill(&texture.texture);
    texture.texture.description.resolution = 120;
    texture.texture.description.maxTileWidth = 257;
    std::strcpy(texture.texture.description.style, "blue");
    // A library cell: a pattern added to the (empty) two-colour library, drawn by the
    // grid's cell painter in the default colours, black on white.
    PatLibClose();
    ASSERT_EQ(PatLibOpen(), 1);
    const MemHandle added = testsupport::PatternBlock(8, 8, quarter);
    const int libraryIndex = PatLibAdd(added);
    MemFree(added);
    ASSERT_GE(libraryIndex, 0);
    FillRecord libraryFill = {};
    libraryFill.type = FILL_MONOBITMAP2;
    LibraryCell cell = {&libraryFill, colours, nullptr, 0};

    struct Spot {
        int x, y;
        COLORREF colour;
    };
    struct Case {
        const char *label;
        const FillRecord *fill;
        std::vector<Spot> spots;
        int libraryIndex;  // >= 0: drawn as this library cell of the record's type
    } cases[] = {
        {"none", &none, {{0, 0, black}, {w - 1, 0, white}, {0, h - 1, white}}, -1},
        {"uniform", &uniform, {{0, 0, RGB(255, 0, 0)}, {w - 1, h - 1, RGB(255, 0, 0)}}, -1},
        {"fountain", &fountain, {{0, h / 2, RGB(250, 0, 5)}, {w - 1, h / 2, RGB(5, 0, 250)}}, -1},
        {"PostScript", &postScript, {{1, 1, RGB(0, 255, 0)}, {w - 2, h - 2, RGB(0, 255, 0)}}, -1},
        {"two-colour",
         &twoColour,
         {{w / 4, h / 4, RGB(200, 0, 0)}, {3 * w / 4, h / 4, RGB(0, 0, 200)}, {w / 4, 3 * h / 4, RGB(0, 0, 200)},
          {3 * w / 4, 3 * h / 4, RGB(0, 0, 200)}},
         -1},
        {"full colour",
         &fullColour,
         {{w / 4, h / 4, red}, {3 * w / 4, h / 4, green}, {w / 4, 3 * h / 4, blue}, {3 * w / 4, 3 * h / 4, yellow}},
         -1},
        {"vector",
         &vector,
         {{10, 10, brick}, {24, 10, mortar}, {10, 24, mortar}, {22, 34, brick}, {12, 34, mortar}, {40, 40, brick}},
         -1},
        {"texture", &texture, {{1, 1, RGB(0, 0, 200)}, {w / 2, h / 2, RGB(0, 0, 200)}, {w - 2, h - 2, RGB(0, 0, 200)}},
         -1},
        {"two-colour library cell",
         &libraryFill,
         {{w / 4, h / 4, black}, {3 * w / 4, h / 4, white}, {w / 4, 3 * h / 4, white}, {3 * w / 4, 3 * h / 4, white}},
         libraryIndex},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        DibSurface surface(w, h, RGB(1, 2, 3));
        const RECT all = {0, 0, w, h};
        if (c.libraryIndex >= 0) {
            DrawLibraryCell(surface.dc(), &all, c.libraryIndex,
                            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&cell)));
        } else {
            PaintFillRecord(surface.dc(), c.fill, &all, &state);
        }
        GdiFlush();
        for (const Spot &s : c.spots) ExpectColour(surface.pixel(s.x, s.y), s.colour, s.x, s.y);
    }
    DeleteObject(state.postScriptBrush);
    MemFree(twoColour.twoColor.pattern);
    FillReleaseImageEntry(fullColour.tiled.picture);
    FreeVectorFillPart(&vector.tiled);
    PatLibClose();
    TxrFlush();
    for (const auto &box : boxes.boxes()) ADD_FAILURE() << "message box: " << box.text;
}

TEST_F(FillSample, TheSampleIsRemadeOnlyWhenDirty) {
    HWND window = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 48, 36, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    state.currentFill.type = FILL_UNIFORM;
    state.currentFill.uniform.color = Rgb(255, 0, 0);
    state.sampleDirty = 1;
    DibSurface first(48, 36);
    PaintFillSample(window, first.dc(), 6019, &state);
    EXPECT_EQ(state.sampleDirty, 0);
    ExpectColour(first.pixel(24, 18), RGB(255, 0, 0), 24, 18);
    // A changed fill without the flag still shows the cached picture ...
    state.currentFill.uniform.color = Rgb(0, 0, 255);
    DibSurface second(48, 36);
    PaintFillSample(window, second.dc(), 6019, &state);
    ExpectColour(second.pixel(24, 18), RGB(255, 0, 0), 24, 18);
    // ... the flag remakes it.
    state.sampleDirty = 1;
    DibSurface third(48, 36);
    PaintFillSample(window, third.dc(), FILLPAGE_BUTTON_UNIFORM, &state);
    ExpectColour(third.pixel(4, 4), RGB(0, 0, 255), 4, 4);
    for (int y = 36 - 16; y < 36 - 4; ++y)
        for (int x = 48 - 16; x < 48 - 4; ++x) ASSERT_EQ(second.pixel(x, y), RGB(255, 0, 0)) << "glyph without library";
    // The fill page's buttons: those with a library or an editor behind the sample add
    // the drop-down corner glyph.
    const struct {
        int button;
        bool corner;
    } buttons[] = {
        {FILLPAGE_BUTTON_NONE, false},      {FILLPAGE_BUTTON_UNIFORM, false},   {FILLPAGE_BUTTON_FOUNTAIN, false},
        {FILLPAGE_BUTTON_POSTSCRIPT, false}, {FILLPAGE_BUTTON_TWO_COLOR, true}, {FILLPAGE_BUTTON_FULL_COLOR, true},
        {FILLPAGE_BUTTON_VECTOR, true},     {FILLPAGE_BUTTON_TEXTURE, true},
    };
    for (const auto &b : buttons) {
        SCOPED_TRACE(b.button);
        DibSurface painted(48, 36);
        PaintFillSample(window, painted.dc(), b.button, &state);
        int inCorner = 0;
        for (int y = 36 - 16; y < 36 - 4; ++y)
            for (int x = 48 - 16; x < 48 - 4; ++x) inCorner += painted.pixel(x, y) != RGB(0, 0, 255);
        EXPECT_EQ(inCorner > 0, b.corner);
    }
    DestroyWindow(window);
}

BOOL CALLBACK CountWindow(HWND, LPARAM count) {
    ++*reinterpret_cast<int *>(count);
    return TRUE;
}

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
    const int before = ThreadWindows();
    FillRecord fill = {};
    fill.type = FILL_VECTOR;
    LibraryCell cell = {&fill, colours, parent, 300};
    const RECT anchor = {10, 10, 20, 20};
    EXPECT_EQ(ShowLibraryPopup(parent, &anchor, nullptr, 0, &cell), -1);
    EXPECT_EQ(PickFromLibrary(parent, 300, 301, &fill, colours, 0, 0), -1);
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
    testfiles::WriteText(setup.config() + "\\OUTSIDE.VPT", "RIFF");
    HWND parent = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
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
    DeleteLibraryEntry(parent, index, &fill, 300);
    ASSERT_EQ(boxes.boxes().size(), 5u);
    EXPECT_EQ(boxes.boxes()[4].style, static_cast<UINT>(MB_OKCANCEL | MB_ICONQUESTION));
    EXPECT_EQ(GetFileAttributesA((dir + "INSIDE.VPT").c_str()), INVALID_FILE_ATTRIBUTES);
    DestroyWindow(parent);
}

}  // namespace
