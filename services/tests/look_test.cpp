// The 3-D look: frames, glyphs and recoloured bitmaps drawn into DIB sections and
// compared with the pictures they must give; the shared brushes, the dialog font
// and the 3-D controls library; the spin arrows; and a screenshot of a dialog in
// the look. The test program is its own resource module (look_test.rc, pictures
// from look_test_bitmaps.py) and, through the exports below, can stand in for the
// 3-D controls library.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "config.h"
#include "look/ui3d.h"
#include "look/uilook.h"
#include "look_test_ids.h"
#include "memhandle.h"
#include "privreg.h"
#include "reclist.h"
#include "surface.h"
#include "utillib.h"

using testsupport::DibSurface;

/* ---- A stand-in 3-D controls library: the program's own exports ----
 * Exported by name only, they get ordinals in name order from 1, so LookFakeNN is
 * ordinal NN. Each records its call. */

namespace {
struct FakeCall {
    int ordinal;
    uintptr_t a, b, c;
};
// Calls in the order they came. The list is shared by the whole program and is not emptied by
// itself, so a test clears it after creating its dialog and before the step it measures; otherwise
// earlier calls would spoil the size comparison.
std::vector<FakeCall> fake_calls;
// A marker and no real GDI object: it is there to be compared with what UiCtlColor3D hands back,
// so it must not be drawn with or returned to Windows as a control's brush.
const HBRUSH kFakeBrush = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(0x5a5a));
void Record(int ordinal, uintptr_t a = 0, uintptr_t b = 0, uintptr_t c = 0) {
    fake_calls.push_back({ordinal, a, b, c});
}
}  // namespace

// The unused entries hold places. Ordinals follow the order of the exported names, so without
// LookFake04 the entry LookFake06 would become ordinal 5. The two-digit numbers matter too,
// because they make name order and number order agree. An export whose name sorts before these
// would shift them all.
#define LOOK_FAKE_UNUSED(n) \
    extern "C" __declspec(dllexport) BOOL WINAPI LookFake##n(void) { return FALSE; }
extern "C" {
LOOK_FAKE_UNUSED(01)
__declspec(dllexport) BOOL WINAPI LookFake02(HWND dialog, WORD kinds) {
    Record(2, reinterpret_cast<uintptr_t>(dialog), kinds);
    return TRUE;
}
__declspec(dllexport) BOOL WINAPI LookFake03(HWND control) {
    Record(3, reinterpret_cast<uintptr_t>(control));
    // An answer other than TRUE lets the test see that UiSubclassCtl3D passes the library's own
    // result on, instead of turning it into 1.
    return 7;
}
LOOK_FAKE_UNUSED(04)
LOOK_FAKE_UNUSED(05)
__declspec(dllexport) BOOL WINAPI LookFake06(void) {
    Record(6);
    return TRUE;
}
LOOK_FAKE_UNUSED(07)
LOOK_FAKE_UNUSED(08)
LOOK_FAKE_UNUSED(09)
LOOK_FAKE_UNUSED(10)
LOOK_FAKE_UNUSED(11)
__declspec(dllexport) BOOL WINAPI LookFake12(HINSTANCE module) {
    Record(12, reinterpret_cast<uintptr_t>(module));
    return TRUE;
}
// Entries 12 and 13 are recorded although no expected list names them: a call to either one makes
// a size comparison or the check for an empty list fail.
__declspec(dllexport) BOOL WINAPI LookFake13(HINSTANCE module) {
    Record(13, reinterpret_cast<uintptr_t>(module));
    return TRUE;
}
LOOK_FAKE_UNUSED(14)
LOOK_FAKE_UNUSED(15)
LOOK_FAKE_UNUSED(16)
LOOK_FAKE_UNUSED(17)
__declspec(dllexport) HBRUSH WINAPI LookFake18(UINT message, WPARAM wParam, LPARAM lParam) {
    // All three arguments are kept, so the test can tell that the message, 0x11 and 0x22 arrive in
    // that order.
    Record(18, message, wParam, static_cast<uintptr_t>(lParam));
    return kFakeBrush;
}
LOOK_FAKE_UNUSED(19)
LOOK_FAKE_UNUSED(20)
__declspec(dllexport) BOOL WINAPI LookFake21(HWND dialog, DWORD kinds) {
    Record(21, reinterpret_cast<uintptr_t>(dialog), kinds);
    return TRUE;
}
}

namespace {

HINSTANCE Self() { return GetModuleHandleA(nullptr); }

// Counting this colour tells how many pixels a drawing left alone, so it has to differ from every
// colour that a test expects to be drawn.
constexpr COLORREF kMagenta = RGB(255, 0, 255);  // the untouched background

// Reads through UiSysColor and not GetSysColor, so the colours set by UseColours are seen here as
// well. The value is read at the moment of the call: a Legend built before UseColours keeps the
// old colours.
COLORREF Sys(int index) { return UiSysColor(index); }
COLORREF Text() { return Sys(COLOR_BTNTEXT); }
COLORREF Shadow() { return Sys(COLOR_BTNSHADOW); }
COLORREF Face() { return Sys(COLOR_BTNFACE); }
COLORREF Light() { return Sys(COLOR_BTNHIGHLIGHT); }
COLORREF Frame() { return Sys(COLOR_WINDOWFRAME); }

// A colour-table value 0x00RRGGBB as a COLORREF.
COLORREF FromTable(uint32_t rrggbb) {
    // Red goes from the high byte to the low one: 0x112233 becomes RGB(0x11, 0x22, 0x33), which is
    // the COLORREF 0x00332211.
    return RGB((rrggbb >> 16) & 0xff, (rrggbb >> 8) & 0xff, rrggbb & 0xff);
}

// Prints the COLORREF as a number, so the digits read blue, green, red: pure red appears as
// 0000ff. Keep this in mind when comparing a failure text with the colour-table values in this
// file.
std::string Hex(COLORREF c) {
    char text[16];
    snprintf(text, sizeof text, "%06lx", static_cast<unsigned long>(c));
    return text;
}

// Gives each picture character its colour. Two characters may share one colour, which lets a
// picture name the role of a pixel, such as dark edge or shaded face, apart from its value.
typedef std::map<char, COLORREF> Legend;

// Compares the surface from (x0, y0) with a picture, one character a pixel ('?'
// not checked). Mismatching pixels show as 'X' in the picture the failure prints.
void ExpectPicture(const DibSurface &s, int x0, int y0, const std::vector<std::string> &rows,
                   const Legend &legend) {
    // Starts as a copy of the expected rows, so matching and unchecked pixels stay equal and just
    // the mismatches differ. Comparing the two pictures at the end then gives one failure that
    // shows where the drawing went wrong, instead of one failure a pixel.
    std::vector<std::string> seen = rows;
    std::string first;
    for (size_t y = 0; y < rows.size(); y++) {
        for (size_t x = 0; x < rows[y].size(); x++) {
            char c = rows[y][x];
            // Skipped before the legend is searched, so '?' needs no entry there.
            if (c == '?') continue;
            auto it = legend.find(c);
            // A fatal assertion leaves this helper and not the test that called it, so the test
            // goes on with its next check.
            ASSERT_NE(it, legend.end()) << "no colour for '" << c << "'";
            COLORREF got = s.pixel(x0 + static_cast<int>(x), y0 + static_cast<int>(y));
            if (got != it->second) {
                seen[y][x] = 'X';
                // The first difference in reading order is kept with both colours, since the 'X'
                // picture shows places but no values.
                if (first.empty())
                    first = "first difference at (" + std::to_string(x0 + x) + ", " + std::to_string(y0 + y) +
                            "): " + Hex(got) + " for '" + c + "' " + Hex(it->second);
            }
        }
    }
    EXPECT_EQ(seen, rows) << first;
}

// Swaps rows and columns, which mirrors a picture on its falling diagonal and turns an arrow
// pointing right into one pointing down. The first row sets the width, so there must be at least
// one row and no row may be longer than the first; the result of 8 rows of 8 is again 8 by 8.
std::vector<std::string> Transpose(const std::vector<std::string> &rows) {
    std::vector<std::string> out(rows[0].size(), std::string(rows.size(), '.'));
    for (size_t y = 0; y < rows.size(); y++)
        for (size_t x = 0; x < rows[y].size(); x++) out[x][y] = rows[y][x];
    return out;
}

// Walks the size of the first surface, so the second must be at least as large. Two untouched
// surfaces also compare equal, which is why several callers check as well that something was
// drawn.
bool SamePixels(const DibSurface &a, const DibSurface &b) {
    for (int y = 0; y < a.height(); y++)
        for (int x = 0; x < a.width(); x++)
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
    return true;
}

// Takes references, where the Win32 function of the same name takes pointers, and hides that one
// inside this namespace.
bool EqualRect(const RECT &a, const RECT &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string RectText(const RECT &r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) +
           ", " + std::to_string(r.bottom) + ")";
}

// The colours the test sets in place of the system's to tell every role apart.
void UseColours(std::vector<std::pair<int, COLORREF>> colours) {
    // The pairs are split into two arrays with matching positions, as the setter wants the indexes
    // and the values apart. Bitmaps and brushes made earlier still hold the old colours, so tests
    // that look at brushes or the dither call UiSysColorChange afterwards.
    std::vector<int> indexes;
    std::vector<COLORREF> values;
    for (auto &c : colours) {
        indexes.push_back(c.first);
        values.push_back(c.second);
    }
    UiSetSysColorsForTest(indexes.data(), values.data(), static_cast<int>(colours.size()));
}

// Declared here because SetUp calls it, while its body needs SpinProc, which comes much later.
void RegisterSpinClass();  // the window class of the test dialog's spin

// Every test starts the look as the library start-up does, with this program as
// the resource module, and stops it again.
class Look : public ::testing::Test {
protected:
    // The order matters. Memory comes first because the bitmap set is a memory handle; the
    // resource module is set before the look starts, since the dialog font and the dither pattern
    // come from its resources. The spin class must exist before a test creates the dialog that
    // contains a spin, or that creation fails.
    void SetUp() override {
        MemInit();
        UtilSetResourceModule(Self());
        RegisterSpinClass();
        UiLookInit();
        set_ = Ui3DInit(Self());
        ASSERT_NE(set_, 0u);
    }
    // Runs SetUp backwards, so the set is freed while its memory still exists. The null arrays
    // with a count of 0 put the system's colours back for the next test. GoogleTest calls this
    // even when SetUp failed at its assertion; set_ is then 0, which Ui3DTerm allows.
    void TearDown() override {
        Ui3DTerm(set_);
        UiLookTerm();
        UiSetSysColorsForTest(nullptr, nullptr, 0);
        UtilSetResourceModule(nullptr);
        MemTerm();
    }
    // The set that the tests draw from; 0 stands for none.
    MemHandle set_ = 0;
};

/* ---- Button frames ---------------------------------------------------------------- */

TEST_F(Look, FrameBevelFaceAndContentFollowTheState) {
    // A 10 x 8 button at (1, 1); H highlight, F face, D dark edge, W window frame,
    // S shadow, '.' untouched.
    const std::vector<std::string> up = {
        "HHHHHHHHHW", "HFFFFFFFDW", "HFFFFFFFDW", "HFFFFFFFDW",
        "HFFFFFFFDW", "HFFFFFFFDW", "HDDDDDDDDW", "WWWWWWWWWW",
    };
    // Pressed swaps the light and dark sides: the window-frame colour moves to the top and left,
    // the highlight to the bottom and right, and the dark edge lies inside the upper left corner.
    const std::vector<std::string> down = {
        "WWWWWWWWWH", "WDDDDDDDFH", "WDFFFFFFFH", "WDFFFFFFFH",
        "WDFFFFFFFH", "WDFFFFFFFH", "WFFFFFFFFH", "HHHHHHHHHH",
    };
    // Checked on a colour display: the face in the shadow colour, the dark edge in
    // the window-frame colour.
    const std::vector<std::string> checked = {
        "WWWWWWWWWH", "WWWWWWWWSH", "WWSSSSSSSH", "WWSSSSSSSH",
        "WWSSSSSSSH", "WWSSSSSSSH", "WSSSSSSSSH", "HHHHHHHHHH",
    };
    // 'D' and 'S' are both the shadow colour. They are kept apart by name because a checked face
    // takes that colour while the dark edge gives it up for the window-frame colour.
    const Legend plain = {{'H', Light()}, {'F', Face()}, {'D', Shadow()}, {'W', Frame()}, {'.', kMagenta}};
    const Legend shaded = {{'H', Light()}, {'S', Shadow()}, {'W', Frame()}, {'.', kMagenta}};
    struct Case {
        const char *label;
        uint32_t flags;
        const std::vector<std::string> *picture;
        const Legend *legend;
        // In surface coordinates. The raised content is the rectangle {1, 1, 11, 9} less two
        // pixels on each side, {3, 3, 9, 7}; a button that is down moves it by (1, 1) to {4, 4,
        // 10, 8} without changing its size, so whatever is drawn inside moves with the button.
        RECT content;
    };
    const Case cases[] = {
        {"up", 0, &up, &plain, {3, 3, 9, 7}},
        {"pressed", UI3D_PRESSED, &down, &plain, {4, 4, 10, 8}},
        {"checked", UI3D_CHECKED, &checked, &shaded, {4, 4, 10, 8}},
        {"checked and flat", UI3D_CHECKED | UI3D_FLAT, &down, &plain, {4, 4, 10, 8}},
        {"disabled and checked as pressed", UI3D_DISABLED | UI3D_CHECKED, &down, &plain, {4, 4, 10, 8}},
        {"disabled", UI3D_DISABLED, &up, &plain, {3, 3, 9, 7}},
        {"glyph bits do not change the frame", UI3D_GLYPH_DOWN, &up, &plain, {3, 3, 9, 7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        DibSurface s(12, 10, kMagenta);
        // A background colour that no drawing uses, so the check below can tell whether the frame
        // function put the caller's colour back.
        SetBkColor(s.dc(), RGB(1, 2, 3));
        RECT rect = {1, 1, 11, 9}, content = {};
        Ui3DDrawButtonFrame(s.dc(), &rect, &content, c.flags);
        ExpectPicture(s, 1, 1, *c.picture, *c.legend);
        // The surface has 120 pixels and the button 80, so exactly 40 must still be magenta. More
        // would mean a gap in the button, fewer a pixel drawn beyond it.
        EXPECT_EQ(s.count(kMagenta, 0, 0, 12, 10), 12 * 10 - 10 * 8) << "drawn outside the rectangle";
        EXPECT_TRUE(EqualRect(content, c.content)) << RectText(content);
        EXPECT_EQ(GetBkColor(s.dc()), RGB(1, 2, 3)) << "background colour not restored";
        // Without a content rectangle the same is drawn.
        DibSurface again(12, 10, kMagenta);
        // The content rectangle is an optional output: passing null must change nothing but that.
        Ui3DDrawButtonFrame(again.dc(), &rect, nullptr, c.flags);
        EXPECT_TRUE(SamePixels(s, again));
    }
}

TEST_F(Look, FrameBorderLeavesOutTheCornersUnlessSquare) {
    const Legend legend = {{'H', Light()}, {'F', Face()}, {'D', Shadow()}, {'W', Frame()}};
    struct Case {
        const char *label;
        uint32_t flags;
        char corner;
    };
    // The border takes one pixel on each side of {0, 0, 12, 10}, which leaves the 10 x 8 button at
    // (1, 1). Its content is therefore the same {3, 3, 9, 7} as in the test without a border.
    // Round corners are painted in the face colour and not left untouched.
    const Case cases[] = {{"round", UI3D_BORDER, 'F'}, {"square", UI3D_BORDER | UI3D_SQUARE, 'W'}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        DibSurface s(12, 10, kMagenta);
        RECT rect = {0, 0, 12, 10}, content = {};
        Ui3DDrawButtonFrame(s.dc(), &rect, &content, c.flags);
        // A one-character string that is joined to both ends of the top and bottom rows, so one
        // picture serves both cases.
        std::string k(1, c.corner);
        ExpectPicture(s, 0, 0,
                      {
                          k + "WWWWWWWWWW" + k,
                          "WHHHHHHHHHWW",
                          "WHFFFFFFFDWW",
                          "WHFFFFFFFDWW",
                          "WHFFFFFFFDWW",
                          "WHFFFFFFFDWW",
                          "WHFFFFFFFDWW",
                          "WHDDDDDDDDWW",
                          "WWWWWWWWWWWW",
                          k + "WWWWWWWWWW" + k,
                      },
                      legend);
        RECT expected = {3, 3, 9, 7};
        EXPECT_TRUE(EqualRect(content, expected)) << RectText(content);
    }
}

TEST_F(Look, CheckedFaceStaysFaceWhenShadowLooksLikeText) {
    // A display that shows the shadow as the text colour: the checked face is not
    // shaded, the bevel is still down.
    UseColours({{COLOR_BTNSHADOW, RGB(10, 20, 30)}, {COLOR_BTNTEXT, RGB(10, 20, 30)}});
    // Built after UseColours because the colours are read right here; 'D' is now RGB(10, 20, 30),
    // the same as the text.
    const Legend legend = {{'H', Light()}, {'F', Face()}, {'D', Shadow()}, {'W', Frame()}};
    DibSurface s(10, 8, kMagenta);
    RECT rect = {0, 0, 10, 8}, content;
    Ui3DDrawButton(s.dc(), &rect, &content, UI3D_CHECKED);
    ExpectPicture(s, 0, 0,
                  {"WWWWWWWWWH", "WDDDDDDDFH", "WDFFFFFFFH", "WDFFFFFFFH", "WDFFFFFFFH", "WDFFFFFFFH",
                   "WFFFFFFFFH", "HHHHHHHHHH"},
                  legend);
}

TEST_F(Look, ButtonFillsItsContentWithTheFaceOfTheState) {
    struct Case {
        const char *label;
        uint32_t flags;
        COLORREF face;
        // For a 20 x 16 button the content is two pixels in from each side, {2, 2, 18, 14}, and
        // one pixel further right and down when the button is down. Both are 16 x 12.
        RECT content;
    };
    const Case cases[] = {
        {"up", 0, Face(), {2, 2, 18, 14}},
        {"pressed", UI3D_PRESSED, Face(), {3, 3, 19, 15}},
        {"checked", UI3D_CHECKED, Shadow(), {3, 3, 19, 15}},
        {"checked and flat", UI3D_CHECKED | UI3D_FLAT, Face(), {3, 3, 19, 15}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        DibSurface s(20, 16, kMagenta);
        RECT rect = {0, 0, 20, 16}, content = {};
        Ui3DDrawButton(s.dc(), &rect, &content, c.flags);
        EXPECT_TRUE(EqualRect(content, c.content)) << RectText(content);
        int w = content.right - content.left, h = content.bottom - content.top;
        // The count must reach the full 16 * 12 = 192 pixels, so a single pixel of another colour
        // inside the content fails the case.
        EXPECT_EQ(s.count(c.face, content.left, content.top, content.right, content.bottom), w * h);
    }
    // A disabled checked button is drawn exactly as a pressed one.
    DibSurface a(20, 16), b(20, 16);
    RECT rect = {0, 0, 20, 16};
    // Disabled takes the place of checked: the face is not shaded, and the two flags together give
    // the pressed look.
    Ui3DDrawButton(a.dc(), &rect, nullptr, UI3D_DISABLED | UI3D_CHECKED);
    Ui3DDrawButton(b.dc(), &rect, nullptr, UI3D_DISABLED | UI3D_PRESSED);
    EXPECT_TRUE(SamePixels(a, b));
}

/* ---- Glyphs ------------------------------------------------------------------------ */

TEST_F(Look, ArrowGlyphsAreCentredLinesGrowingByTwo) {
    // Arrow rectangles wider than half the caption height are narrowed before drawing. That height
    // depends on the user's display settings, so the test stops where the fixed pictures below
    // would not hold.
    int a = GetSystemMetrics(SM_CYCAPTION) / 2;
    ASSERT_GT(a, 7) << "the cases below assume that 7- and 8-pixel glyphs are not narrowed";
    const Legend legend = {{'T', Text()}, {'S', Shadow()}, {'H', Light()}, {'.', kMagenta}};
    struct Case {
        const char *label;
        uint32_t flags;
        int width, height;
        std::vector<std::string> picture;
    };
    // An arrow has half as many lines as its rectangle is wide across the arrow's direction, and
    // the lines are centred along it. Down in 7 x 9 gives 7 / 2 = 3 lines starting at row (9 - 3)
    // / 2 = 3; down in 8 x 8 gives 4 lines starting at row 2, the longest 7 pixels.
    const Case cases[] = {
        {"down 7 x 9: rows at top + 3, 4, 5 of 5, 3, 1 pixels from left + 1, 2, 3",
         UI3D_GLYPH_DOWN,
         7,
         9,
         {".......", ".......", ".......", ".TTTTT.", "..TTT..", "...T...", ".......", ".......", "......."}},
        {"up 7 x 9",
         UI3D_GLYPH_UP,
         7,
         9,
         {".......", ".......", ".......", "...T...", "..TTT..", ".TTTTT.", ".......", ".......", "......."}},
        {"right 9 x 7",
         UI3D_GLYPH_RIGHT,
         9,
         7,
         {".........", "...T.....", "...TT....", "...TTT...", "...TT....", "...T.....", "........."}},
        {"left 9 x 7",
         UI3D_GLYPH_LEFT,
         9,
         7,
         {".........", ".....T...", "....TT...", "...TTT...", "....TT...", ".....T...", "........."}},
        {"down 8 x 8",
         UI3D_GLYPH_DOWN,
         8,
         8,
         {"........", "........", "TTTTTTT.", ".TTTTT..", "..TTT...", "...T....", "........", "........"}},
        {"disabled down 7 x 9: highlight moved by (1, 1) under the shadow",
         UI3D_GLYPH_DOWN | UI3D_DISABLED,
         7,
         9,
         {".......", ".......", ".......", ".SSSSS.", "..SSSHH", "...SHH.", "....H..", ".......", "......."}},
        {"two glyph bits draw nothing",
         UI3D_GLYPH_DOWN | UI3D_GLYPH_UP,
         7,
         9,
         {".......", ".......", ".......", ".......", ".......", ".......", ".......", ".......", "......."}},
        {"the corner is no arrow",
         UI3D_GLYPH_CORNER,
         7,
         9,
         {".......", ".......", ".......", ".......", ".......", ".......", ".......", ".......", "......."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Two spare pixels on each side catch anything that leaves the rectangle; the disabled
        // arrow with its shifted highlight is the likeliest to do so.
        DibSurface s(c.width + 4, c.height + 4, kMagenta);
        RECT rect = {2, 2, 2 + c.width, 2 + c.height};
        SetBkColor(s.dc(), RGB(1, 2, 3));
        Ui3DDrawArrowGlyph(s.dc(), &rect, c.flags);
        ExpectPicture(s, 2, 2, c.picture, legend);
        // The number of pixels drawn within the rectangle. If the whole surface has lost exactly
        // that many magenta pixels, the margin is untouched.
        int inside = c.width * c.height - s.count(kMagenta, 2, 2, 2 + c.width, 2 + c.height);
        EXPECT_EQ(s.count(kMagenta), (c.width + 4) * (c.height + 4) - inside) << "drawn outside";
        EXPECT_EQ(GetBkColor(s.dc()), RGB(1, 2, 3));
    }
}

TEST_F(Look, WideArrowRectanglesAreNarrowedToHalfTheCaption) {
    int a = GetSystemMetrics(SM_CYCAPTION) / 2;
    struct Case {
        const char *label;
        uint32_t flags;
        int width, height;
    };
    const Case cases[] = {
        {"down in a wide strip", UI3D_GLYPH_DOWN, 4 * a + 3, 9},
        {"up in a wide strip", UI3D_GLYPH_UP, 4 * a, 9},
        {"right in a tall strip", UI3D_GLYPH_RIGHT, 9, 4 * a + 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        bool vertical = c.flags != UI3D_GLYPH_RIGHT;
        // Across is the size at right angles to the arrow's direction and along is the size in its
        // direction. Up and down arrows are limited by their width, the right arrow by its height,
        // so one formula covers both.
        int across = vertical ? c.width : c.height, along = vertical ? c.height : c.width;
        // Worked for a = 11 and across = 47: (11 - 47) / 2 is -18, less 1 is -19, twice that is
        // -38, so 9 pixels remain. That allows 9 / 2 = 4 lines, which fit in the 9 pixels along.
        // Integer division rounds towards zero, so an odd difference must be halved in this same
        // order.
        int narrowed = across + 2 * ((a - across) / 2 - 1);
        int n = std::min(along, narrowed / 2);
        DibSurface s(c.width, c.height, kMagenta);
        RECT rect = {0, 0, c.width, c.height};
        Ui3DDrawArrowGlyph(s.dc(), &rect, c.flags);
        // n lines of 1, 3, 5 ... pixels: n * n pixels, the widest 2n - 1 long,
        // centred on the narrowed rectangle's middle.
        EXPECT_EQ(s.count(Text()), n * n);
        // Finds the first and last column (or row) that holds a text-coloured pixel, which is the
        // extent of the arrow's widest line.
        int first = across, last = -1;
        for (int i = 0; i < across; i++) {
            bool any = vertical ? s.count(Text(), i, 0, i + 1, c.height) > 0
                                : s.count(Text(), 0, i, c.width, i + 1) > 0;
            if (any) {
                first = std::min(first, i);
                last = i;
            }
        }
        // How far the narrowed rectangle starts from the edge. Continuing with a = 11 and across =
        // 47: left is 19 and the centre 19 + (9 + 1) / 2 = 24, so four lines span 20 to 26, the 2
        // * 4 - 1 = 7 pixels of the widest line.
        int left = -((a - across) / 2 - 1);
        int centre = left + (narrowed + 1) / 2;
        EXPECT_EQ(first, centre - n);
        EXPECT_EQ(last, centre + n - 2);
    }
}

TEST_F(Look, TriangleGlyphsHaveAHighlightEdge) {
    const Legend legend = {{'T', Text()}, {'S', Shadow()}, {'H', Light()}, {'.', kMagenta}};
    const std::vector<std::string> right = {
        "HH......", "HTTH....", "HTTTTH..", "HTTTTTTH", "HTTTTTTH", "HTTTTH..", "HTTH....", "HH......",
    };
    // A disabled triangle loses the highlight along its upper slope. The shadow colour fills the
    // body, and the highlight shows at the left, the tip and below.
    const std::vector<std::string> rightDisabled = {
        "HSS.....", "HSSSS...", "HSSSSSS.", "HSSSSSSH", "HSSSSHHH", "HSSHHH..", "HHHH....", "HH......",
    };
    // Left and up triangles stand two pixels further right (down) than their
    // rectangle, as the strips are laid from the right (bottom) edge outwards.
    std::vector<std::string> left;
    // Each row is reversed and pushed right by two, so these rows are 10 characters for an 8-pixel
    // rectangle. They still end inside the 14-pixel surface, since the picture starts at 2.
    for (const std::string &row : right)
        left.push_back(std::string("..") + std::string(row.rbegin(), row.rend()));
    // The rows and columns of a triangle play the same part, so the downward picture comes from
    // the right one instead of being typed again.
    const std::vector<std::string> down = Transpose(right);
    // Two empty rows and then the downward picture from last row to first, which is the two-pixel
    // shift to the bottom described above.
    std::vector<std::string> upPicture(2, "........");
    upPicture.insert(upPicture.end(), down.rbegin(), down.rend());
    struct Case {
        const char *label;
        uint32_t flags;
        std::vector<std::string> picture;
    };
    const Case cases[] = {
        {"right", UI3D_GLYPH_RIGHT, right},
        {"down", UI3D_GLYPH_DOWN, down},
        {"disabled right", UI3D_GLYPH_RIGHT | UI3D_DISABLED, rightDisabled},
        {"disabled down", UI3D_GLYPH_DOWN | UI3D_DISABLED, Transpose(rightDisabled)},
        {"left", UI3D_GLYPH_LEFT, left},
        {"up", UI3D_GLYPH_UP, upPicture},
        {"corner", UI3D_GLYPH_CORNER, {"......", ".....H", "....HH", "...HTH", "..HTTH", ".HTTTH", "HHHHHH"}},
        {"no glyph", 0, {"........", "........", "........", "........"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        DibSurface s(14, 14, kMagenta);
        // The corner glyph gets a 6 x 6 square. Its picture has seven rows, because the first row
        // of the square stays empty and the last row of the glyph lies one pixel below the square.
        RECT rect = c.flags & UI3D_GLYPH_CORNER ? RECT{2, 2, 8, 8} : RECT{2, 2, 10, 10};
        Ui3DDrawTriangleGlyph(s.dc(), &rect, c.flags);
        ExpectPicture(s, 2, 2, c.picture, legend);
        // The picture itself tells how many pixels may change. Left and up triangles and the
        // corner leave their rectangle on purpose, so the count runs over the picture and not over
        // the rectangle.
        int covered = 0;
        for (const std::string &row : c.picture)
            for (char ch : row) covered += ch != '.';
        EXPECT_EQ(s.count(kMagenta), 14 * 14 - covered) << "pixels beyond the picture";
    }
}

TEST_F(Look, CornerGlyphSitsInASquareAtTheLowerRight) {
    // b = 8 - 2 = 6; e = 2/3 of the dialog character height, made even, is at
    // least 6 here, so e becomes 6 with an inset of 1: the square (1, 1, 7, 7).
    int e = UiGetDialogCharHeight() * 2 / 3;
    // The smallest e that passes is 5, as 5 * 4 / 3 = 6 in whole numbers, and 5 made even is the 6
    // that the picture is drawn for. A smaller dialog font would give another square.
    ASSERT_GE(e * 4 / 3, 6) << "dialog character height " << UiGetDialogCharHeight();
    DibSurface s(8, 8, kMagenta);
    RECT rect = {0, 0, 8, 8};
    Ui3DDrawCornerGlyph(s.dc(), &rect, UI3D_GLYPH_CORNER);
    ExpectPicture(
        s, 0, 0,
        {"........", "........", "......H.", ".....HH.", "....HTH.", "...HTTH.", "..HTTTH.", ".HHHHHH."},
        {{'T', Text()}, {'H', Light()}, {'.', kMagenta}});

    // In a large button the square is e wide, one pixel in from the corner.
    e += e % 2;
    // In the 40-pixel button b is 40 - 2 = 38. Keeping e * 4 / 3 below that means the font and not
    // the button decides the size of the glyph.
    ASSERT_LT(e * 4 / 3, 38);
    DibSurface big(40, 40, kMagenta), expected(40, 40, kMagenta);
    RECT large = {0, 0, 40, 40};
    Ui3DDrawCornerGlyph(big.dc(), &large, UI3D_GLYPH_DOWN);
    // For e = 8 the inset is min(2, 1) = 1 and the square {31, 31, 39, 39}. The corner function
    // should then give the same pixels as the triangle function in that square.
    int inset = std::min(e / 3, 1);
    RECT square = {40 - inset - e, 40 - inset - e, 40 - inset, 40 - inset};
    Ui3DDrawTriangleGlyph(expected.dc(), &square, UI3D_GLYPH_DOWN);
    EXPECT_TRUE(SamePixels(big, expected)) << "e " << e;
    // Two blank surfaces would also have passed the comparison above, so this proves that a glyph
    // is there.
    EXPECT_GT(big.count(Text()), 0);
}

TEST_F(Look, TextGlyphButtonShowsItsTextAndASmallArrow) {
    ASSERT_GT(GetSystemMetrics(SM_CYCAPTION) / 2, 8) << "the 8 x 8 arrow would be narrowed";
    DibSurface s(80, 20, kMagenta);
    // The font and text colour are noted or set beforehand, as drawing the caption has to change
    // both and must give them back.
    HGDIOBJ font = GetCurrentObject(s.dc(), OBJ_FONT);
    SetTextColor(s.dc(), RGB(9, 9, 9));
    RECT rect = {0, 0, 80, 20};
    // The arrow's 8 x 8 square ends four pixels before the right edge of the content, 78 - 4 = 74,
    // and is centred on its height: the middle is (2 + 18) / 2 = 10, so it runs from 6 to 14.
    Ui3DDrawTextGlyphButton(s.dc(), &rect, UI3D_GLYPH_DOWN, "More");
    // Content (2, 2, 78, 18); the arrow in (66, 6, 74, 14): n = 4 rows from y 8.
    ExpectPicture(
        s, 66, 6,
        {"........", "........", "TTTTTTT.", ".TTTTT..", "..TTT...", "...T....", "........", "........"},
        {{'T', Text()}, {'.', Face()}});
    // Looks left of x 62, which leaves out the arrow that starts at 66, so these pixels belong to
    // the caption. The exact number depends on the font, hence the loose limit.
    int textPixels = s.count(Text(), 2, 2, 62, 18);
    EXPECT_GT(textPixels, 10) << "no text";
    EXPECT_EQ(s.count(Text(), 2, 2, 6, 18), 0) << "text starts 4 pixels in";
    EXPECT_EQ(GetCurrentObject(s.dc(), OBJ_FONT), font);
    EXPECT_EQ(GetTextColor(s.dc()), RGB(9, 9, 9));

    // The glyph button puts the arrow in the whole content.
    DibSurface g(20, 20, kMagenta), expected(20, 20, kMagenta);
    RECT button = {0, 0, 20, 20}, content;
    Ui3DDrawGlyphButton(g.dc(), &button, UI3D_GLYPH_UP | UI3D_PRESSED);
    // The same button built from its parts. The plain button reports the content, already moved
    // for the pressed state, and the arrow is drawn into it; the glyph bit goes to the arrow and
    // not to the frame.
    Ui3DDrawButton(expected.dc(), &button, &content, UI3D_PRESSED);
    Ui3DDrawArrowGlyph(expected.dc(), &content, UI3D_GLYPH_UP | UI3D_PRESSED);
    EXPECT_TRUE(SamePixels(g, expected));
    EXPECT_GT(g.count(Text()), 0);
}

/* ---- Bitmaps ----------------------------------------------------------------------- */

// The colours of colours.bmp (see look_test_bitmaps.py).
const uint32_t kColours16[16] = {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x800000, 0x800080,
                                 0xFF0000, 0x00FF00, 0x0000FF, 0x112233, 0x445566, 0x778899,
                                 0xAABBCC, 0x102030, 0x405060, 0x708090};

// Expects colours.bmp at (x0, y0) with blocks of `block` pixels, `colour(i)` the
// colour of palette entry i.
template <class ColourOf>
void ExpectColourBlocks(const DibSurface &s, int x0, int y0, int block, int blockRows, ColourOf colour) {
    // Mismatches are counted and reported once at the end. With a failure for each pixel, one
    // wrong palette entry in a doubled image would give 64 messages.
    int wrong = 0;
    std::string first;
    for (int y = 0; y < blockRows * block; y++) {
        for (int x = 0; x < 4 * block; x++) {
            // The bitmap holds its palette entries as blocks, four to a row. With 4-pixel blocks,
            // the pixel (9, 5) lies in row 5 / 4 = 1 and column 9 / 4 = 2, which is entry 1 * 4 +
            // 2 = 6.
            int index = (y / block) * 4 + x / block;
            COLORREF got = s.pixel(x0 + x, y0 + y), want = colour(index);
            // The count goes up in the test itself, so the text is made for the first mismatch and
            // later ones are just counted.
            if (got != want && wrong++ == 0)
                first = "entry " + std::to_string(index) + " at (" + std::to_string(x0 + x) + ", " +
                        std::to_string(y0 + y) + "): " + Hex(got) + " for " + Hex(want);
        }
    }
    EXPECT_EQ(wrong, 0) << first;
}

COLORREF StandardMapped(int index) {
    // Black, the two greys and white stand for text, shadow, face and highlight, and are replaced
    // by the current system colours. The remaining entries must come out as they are stored, which
    // shows that mapping does not touch similar colours.
    switch (index) {
        case 0:
            return Text();
        case 1:
            return Shadow();
        case 2:
            return Face();
        case 3:
            return Light();
        default:
            return FromTable(kColours16[index]);
    }
}

TEST_F(Look, BitmapsAreRecolouredCentredAndDoubledWhenRoomy) {
    struct Case {
        const char *label;
        int width, height;
        int x, y, block;
    };
    // The image is doubled when both sides have room for 32 pixels. In 40 x 40 it starts at (40 -
    // 32) / 2 = 4; in 30 x 40 the width is too small, so it keeps its size at ((30 - 16) / 2, (40
    // - 16) / 2) = (7, 12). A height of 31 is one short, and (31 - 16) / 2 rounds down to 7.
    const Case cases[] = {
        {"16 x 16 in 40 x 40: doubled at (4, 4)", 40, 40, 4, 4, 8},
        {"16 x 16 in 30 x 40: own size at (7, 12)", 30, 40, 7, 12, 4},
        {"16 x 16 in 32 x 31: own size at (8, 7)", 32, 31, 8, 7, 4},
        {"16 x 16 in 32 x 32: doubled at (0, 0)", 32, 32, 0, 0, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        DibSurface s(c.width + 2, c.height + 2, kMagenta);
        RECT rect = {1, 1, 1 + c.width, 1 + c.height};
        Ui3DDrawBitmap(set_, s.dc(), &rect, IDB_TEST_COLOURS, 0, 0, 0, 0, 0);
        ExpectColourBlocks(s, 1 + c.x, 1 + c.y, c.block, 4, StandardMapped);
        // Sixteen blocks of block * block pixels: 256 at the image's own size and 1024 when
        // doubled.
        int image = 16 * c.block * c.block;
        EXPECT_EQ(s.count(kMagenta), (c.width + 2) * (c.height + 2) - image) << "drawn beyond the image";
    }
}

TEST_F(Look, BitmapSourcePartAndClipping) {
    // The right half (x 8, width 8) of the top half (height 8): entries 2, 3, 6, 7.
    DibSurface s(12, 12, kMagenta);
    RECT rect = {0, 0, 12, 12};
    // The four numbers after the id are the source x, y, width and height; in the other tests
    // zeros there draw the whole bitmap. The 8 x 8 part would need 16 pixels to be doubled, so in
    // 12 x 12 it keeps its size and starts at (2, 2).
    Ui3DDrawBitmap(set_, s.dc(), &rect, IDB_TEST_COLOURS, 8, 0, 8, 8, 0);
    ExpectPicture(
        s, 2, 2,
        {"aaaabbbb", "aaaabbbb", "aaaabbbb", "aaaabbbb", "ccccdddd", "ccccdddd", "ccccdddd", "ccccdddd"},
        {{'a', Face()}, {'b', Light()}, {'c', FromTable(0xFF0000)}, {'d', FromTable(0x00FF00)}});
    EXPECT_EQ(s.count(kMagenta), 144 - 64);

    // A rectangle smaller than the image: clipped to it, and the clipping is
    // undone afterwards.
    DibSurface t(20, 20, kMagenta);
    RECT small = {5, 5, 13, 11};
    Ui3DDrawBitmap(set_, t.dc(), &small, IDB_TEST_COLOURS, 0, 0, 0, 0, 0);
    // The 16 x 16 image is larger than the 8 x 6 rectangle on every side, so exactly 48 pixels
    // change: the rectangle is filled and nothing beyond it.
    EXPECT_EQ(t.count(kMagenta), 400 - 8 * 6);
    RECT clip;
    // The clip box covers the whole surface again just when no clipping was left behind in the
    // device context.
    GetClipBox(t.dc(), &clip);
    RECT whole = {0, 0, 20, 20};
    EXPECT_TRUE(EqualRect(clip, whole)) << RectText(clip);
}

TEST_F(Look, ShortColourTablesAreReadAsLongAsTheyAre) {
    // Colours unlike any bitmap's, so that a read past a short table into the
    // pixel bits (which hold bytes like C0 C0 C0 00) would change pixels.
    UseColours({{COLOR_BTNTEXT, RGB(1, 2, 3)},
                {COLOR_BTNSHADOW, RGB(4, 5, 6)},
                {COLOR_BTNFACE, RGB(7, 8, 9)},
                {COLOR_BTNHIGHLIGHT, RGB(10, 11, 12)}});
    // Called because the look already started with the system's colours, before the ones above
    // were set.
    UiSysColorChange();
    const uint8_t oneBitRows[2][4] = {{0xC0, 0xC0, 0xC0, 0x00}, {0x80, 0x80, 0x80, 0x00}};
    std::vector<std::vector<COLORREF>> oneBit(2);
    // Within a byte the leftmost pixel is the highest bit, so x % 8 = 0 shifts by 7 and x % 8 = 7
    // by 0. A set bit selects the second table entry, a clear bit the first.
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 32; x++)
            oneBit[y].push_back((oneBitRows[y][x / 8] >> (7 - x % 8)) & 1 ? FromTable(0x506070)
                                                                          : FromTable(0x203040));
    const int eightBitRows[2][8] = {{0, 1, 0, 1, 1, 0, 0, 1}, {1, 1, 0, 0, 0, 0, 1, 1}};
    std::vector<std::vector<COLORREF>> eightBit(2);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 8; x++)
            eightBit[y].push_back(FromTable(eightBitRows[y][x] ? 0x445566 : 0x112233));
    const int fourBitRows[2][8] = {{0, 1, 2, 3, 3, 2, 1, 0}, {2, 2, 0, 0, 1, 1, 3, 3}};
    // The first two are the face and shadow colours set above, the results of mapping; the last
    // two are plain table colours that must pass through unchanged.
    const COLORREF fourBitColours[4] = {RGB(7, 8, 9), RGB(4, 5, 6), FromTable(0x102030), FromTable(0x405060)};
    std::vector<std::vector<COLORREF>> fourBit(2);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 8; x++) fourBit[y].push_back(fourBitColours[fourBitRows[y][x]]);
    // Black, white and the two greys appear here although they would be mapped in a colour table.
    // A 24-bit bitmap has no table, so they must stay as they are.
    std::vector<std::vector<COLORREF>> trueColour = {
        {FromTable(0xC0C0C0), FromTable(0x000000), FromTable(0xFFFFFF), FromTable(0x808080)},
        {FromTable(0x123456), FromTable(0xC0C0C0), FromTable(0x800000), FromTable(0x000000)},
    };
    struct Case {
        const char *label;
        uint32_t id;
        std::vector<std::vector<COLORREF>> pixels;
    };
    const Case cases[] = {
        {"1 bit, two entries", IDB_TEST_ONEBIT, oneBit},
        {"8 bits, two entries used", IDB_TEST_EIGHTBIT, eightBit},
        {"4 bits, four entries used, two of them mapped", IDB_TEST_FOURBIT, fourBit},
        {"24 bits, no table", IDB_TEST_TRUECOLOUR, trueColour},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The surface is exactly as large as the bitmap, so the image is neither doubled nor
        // shifted and its pixels compare one to one.
        int w = static_cast<int>(c.pixels[0].size()), h = static_cast<int>(c.pixels.size());
        // Loading first separates a bitmap that cannot be read from one that is read with wrong
        // colours.
        ASSERT_EQ(Ui3DLoadBitmap(set_, c.id), 1);
        DibSurface s(w, h, kMagenta);
        RECT rect = {0, 0, w, h};
        Ui3DDrawBitmap(set_, s.dc(), &rect, c.id, 0, 0, 0, 0, 0);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                EXPECT_EQ(Hex(s.pixel(x, y)), Hex(c.pixels[y][x])) << "at (" << x << ", " << y << ")";
    }
}

TEST_F(Look, DamagedOrMissingBitmapsDrawNothing) {
    struct Case {
        const char *label;
        // Wider than a resource id on purpose. 0x10000 + IDB_TEST_COLOURS has the low 16 bits of a
        // bitmap that exists, so cutting the number down to a WORD would draw that bitmap and fail
        // the case.
        uint32_t id;
    };
    const Case cases[] = {
        {"colour table longer than the resource", IDB_TEST_BADTABLE},
        {"bits cut short", IDB_TEST_TRUNCATED},
        {"no such bitmap", IDB_TEST_MISSING},
        {"an id beyond resource ids", 0x10000u + IDB_TEST_COLOURS},
        {"id 0 (the set's own record)", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Ui3DLoadBitmap(set_, c.id), 0);
        DibSurface s(20, 20, kMagenta), button(20, 20, kMagenta);
        RECT rect = {0, 0, 20, 20};
        Ui3DDrawBitmap(set_, s.dc(), &rect, c.id, 0, 0, 0, 0, 0);
        EXPECT_EQ(s.count(kMagenta), 400);
        // The button around it is drawn all the same.
        Ui3DDrawBitmapButton(set_, s.dc(), &rect, c.id, 0, 0, 0, 0, 0);
        // The surface was still blank after the failed bitmap, so the button drawn on it must
        // equal a plain one, with no trace of the missing picture.
        Ui3DDrawButton(button.dc(), &rect, nullptr, 0);
        EXPECT_TRUE(SamePixels(s, button));
        RECT clip;
        GetClipBox(s.dc(), &clip);
        EXPECT_TRUE(EqualRect(clip, rect)) << "device context not restored";
    }
    // Key 0 of the set holds its own record, next to the bitmaps that are kept under their ids.
    // After the attempts to load and draw id 0 the record must still be there, with its module and
    // size unchanged.
    Ui3DSetHeader header;
    ASSERT_EQ(KeyListGet(set_, 0, &header, sizeof header), static_cast<int32_t>(sizeof header));
    EXPECT_EQ(header.module, Self());
    EXPECT_EQ(KeyListGetSize(set_, 0), sizeof header);
}

TEST_F(Look, DisabledBitmapsAreEmbossed) {
    // emboss.bmp: light grey, a black square at (2..5, 2..5), a white pixel at
    // (6, 6); at its own size in 10 x 10 it stands at (1, 1). The square's
    // shadow lands on (3..6, 3..6), its highlight one pixel lower right; face and
    // white pixels leave the target as it was.
    const Legend legend = {{'S', Shadow()}, {'H', Light()}, {'.', kMagenta}};
    struct Case {
        const char *label;
        uint32_t flags;
        std::vector<std::string> picture;
    };
    const Case cases[] = {
        {"disabled",
         UI3D_DISABLED,
         {"............", "............", "............", "...SSSS.....", "...SSSSH....", "...SSSSH....",
          "...SSSSH....", "....HHHH....", "............", "............", "............", "............"}},
        {"disabled without relief",
         UI3D_DISABLED_FLAT,
         {"............", "............", "............", "...SSSS.....", "...SSSS.....", "...SSSS.....",
          "...SSSS.....", "............", "............", "............", "............", "............"}},
    };
    // The highlight copy covers (4..7, 4..7), and the shadow over it hides all but seven pixels
    // along the right and bottom. Without relief just the shadow square is left.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        DibSurface s(12, 12, kMagenta);
        RECT rect = {0, 0, 10, 10};
        Ui3DDrawBitmap(set_, s.dc(), &rect, IDB_TEST_EMBOSS, 0, 0, 0, 0, c.flags);
        ExpectPicture(s, 0, 0, c.picture, legend);
    }
}

TEST_F(Look, CheckedBitmapsAreShadedOrDithered) {
    // Checked on a colour display: face-coloured parts and the rest of the
    // rectangle in the shadow colour; the square and the white pixel stay.
    {
        SCOPED_TRACE("checked");
        DibSurface s(12, 12, kMagenta);
        RECT rect = {0, 0, 10, 10};
        Ui3DDrawBitmap(set_, s.dc(), &rect, IDB_TEST_EMBOSS, 0, 0, 0, 0, UI3D_CHECKED);
        ExpectPicture(
            s, 0, 0,
            {"SSSSSSSSSS..", "SSSSSSSSSS..", "SSSSSSSSSS..", "SSSTTTTSSS..", "SSSTTTTSSS..", "SSSTTTTSSS..",
             "SSSTTTTSSS..", "SSSSSSSHSS..", "SSSSSSSSSS..", "SSSSSSSSSS..", "............", "............"},
            {{'S', Shadow()}, {'T', Text()}, {'H', Light()}, {'.', kMagenta}});
    }
    // Flat, or a display that cannot show the shadow apart from the text: face,
    // highlight and surroundings get the face and highlight checkerboard.
    const Legend dither = {{'f', Face()}, {'h', Light()}, {'T', Text()}, {'.', kMagenta}};
    // The face colour falls where x + y is even. The white pixel at (7, 7), which stays in the
    // shaded picture, disappears in the pattern, as 7 + 7 = 14 gives a face pixel there. The
    // checkerboard fills the 10 x 10 rectangle and stops at its edge.
    const std::vector<std::string> dithered = {
        "fhfhfhfhfh..", "hfhfhfhfhf..", "fhfhfhfhfh..", "hfhTTTTfhf..", "fhfTTTThfh..", "hfhTTTTfhf..",
        "fhfTTTThfh..", "hfhfhfhfhf..", "fhfhfhfhfh..", "hfhfhfhfhf..", "............", "............",
    };
    {
        SCOPED_TRACE("checked and flat");
        DibSurface s(12, 12, kMagenta);
        RECT rect = {0, 0, 10, 10};
        Ui3DDrawBitmap(set_, s.dc(), &rect, IDB_TEST_EMBOSS, 0, 0, 0, 0, UI3D_CHECKED | UI3D_FLAT);
        ExpectPicture(s, 0, 0, dithered, dither);
    }
    {
        SCOPED_TRACE("checked where shadow looks like text");
        UseColours({{COLOR_BTNSHADOW, RGB(0, 0, 0)}, {COLOR_BTNTEXT, RGB(0, 0, 0)}});
        // Shadow and text are now one colour, the condition for the checkerboard without the flat
        // flag. The look is told of the change before the bitmap is drawn.
        UiSysColorChange();
        DibSurface s(12, 12, kMagenta);
        RECT rect = {0, 0, 10, 10};
        Ui3DDrawBitmap(set_, s.dc(), &rect, IDB_TEST_EMBOSS, 0, 0, 0, 0, UI3D_CHECKED);
        ExpectPicture(s, 0, 0, dithered, dither);
    }
}

TEST_F(Look, BitmapButtonsAndTheirStates) {
    // A disabled checked button draws as a pressed one.
    DibSurface a(30, 30, kMagenta), b(30, 30, kMagenta);
    RECT rect = {0, 0, 30, 30};
    Ui3DDrawBitmapButton(set_, a.dc(), &rect, IDB_TEST_EMBOSS, 0, 0, 0, 0, UI3D_DISABLED | UI3D_CHECKED);
    Ui3DDrawBitmapButton(set_, b.dc(), &rect, IDB_TEST_EMBOSS, 0, 0, 0, 0, UI3D_DISABLED | UI3D_PRESSED);
    EXPECT_TRUE(SamePixels(a, b));

    // A button is its frame, then the bitmap in the content; a glyph bit adds the
    // corner glyph over the bitmap.
    DibSurface c(30, 30, kMagenta), expected(30, 30, kMagenta);
    Ui3DDrawBitmapButton(set_, c.dc(), &rect, IDB_TEST_COLOURS, 0, 0, 0, 0, UI3D_PRESSED | UI3D_GLYPH_CORNER);
    RECT content;
    // The steps of a bitmap button taken one at a time. The content that the frame reports is used
    // for both the bitmap and the corner glyph, so all parts move together when the button is
    // pressed.
    Ui3DDrawButton(expected.dc(), &rect, &content, UI3D_PRESSED);
    Ui3DDrawBitmap(set_, expected.dc(), &content, IDB_TEST_COLOURS, 0, 0, 0, 0, UI3D_PRESSED);
    DibSurface plain(30, 30, kMagenta);
    Ui3DDrawBitmap(set_, plain.dc(), &content, IDB_TEST_COLOURS, 0, 0, 0, 0, UI3D_PRESSED);
    // Before the corner glyph is added the two must differ. Without this check the final
    // comparison would also pass if the glyph function and the button both drew nothing.
    EXPECT_FALSE(SamePixels(c, expected)) << "no corner glyph";
    Ui3DDrawCornerGlyph(expected.dc(), &content, UI3D_PRESSED | UI3D_GLYPH_CORNER);
    EXPECT_TRUE(SamePixels(c, expected));
}

TEST_F(Look, CentredBitmapsUseTheSecondColourMap) {
    // This map replaces entries 4 and 5, the dark red and the purple, by the selection and window
    // colours. Black, greys and white, which the standard map replaces, keep their stored colours
    // here.
    auto second = [](int index) {
        if (index == 4) return Sys(COLOR_HIGHLIGHT);
        if (index == 5) return Sys(COLOR_WINDOW);
        return FromTable(kColours16[index]);
    };
    struct Case {
        const char *label;
        // A normal value of 1 picks the upper of two 16 x 8 images stored one below the other, and
        // 0 the lower one. With 4-pixel blocks an image is two block rows high, which is why the
        // lower one starts at firstRow 2.
        int width, height, normal;
        int x, y, block, firstRow;
    };
    const Case cases[] = {
        {"upper image at its own size: ((20 - 16) / 2, (12 - 8 + 1) / 2)", 20, 12, 1, 2, 2, 4, 0},
        {"lower image", 20, 12, 0, 2, 2, 4, 2},
        {"doubled: ((40 - 32) / 2, (20 - 16 + 1) / 2)", 40, 20, 1, 4, 2, 8, 0},
        {"doubled lower image: (0, (17 - 16 + 1) / 2)", 33, 17, 0, 0, 1, 8, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        DibSurface s(c.width, c.height, kMagenta);
        RECT rect = {0, 0, c.width, c.height};
        // The vertical centre rounds up and the horizontal one down: a doubled image in 33 x 17
        // starts at x (33 - 32) / 2 = 0 but at y (17 - 16 + 1) / 2 = 1.
        Ui3DDrawCentredBitmap(set_, s.dc(), &rect, IDB_TEST_COLOURS2, 0, 0, 16, 8, c.normal);
        ExpectColourBlocks(s, c.x, c.y, c.block, 2,
                           [&](int index) { return second(index + c.firstRow * 4); });
        // One image has eight blocks, half of the bitmap, so 128 pixels change at its own size and
        // 512 when doubled.
        EXPECT_EQ(s.count(kMagenta), c.width * c.height - 8 * c.block * c.block);
    }
}

TEST_F(Look, BlitMapsOneColourToASystemColour) {
    DibSurface s(24, 24, kMagenta);
    // Copies 16 x 12 pixels from source (0, 4) to (3, 4) with no centring or doubling. The colour
    // 0x800080 has equal red and blue bytes, so it reads the same as a table value and as a
    // COLORREF.
    Ui3DBlitBitmap(set_, s.dc(), 3, 4, 16, 12, IDB_TEST_COLOURS3, 0, 4, 0x800080, COLOR_WINDOW);
    ExpectColourBlocks(s, 3, 4, 4, 3, [](int index) {
        // Source row 4 is the second row of 4-pixel blocks, so the first block shown is entry 4
        // and the purple entry 5 is the second one.
        index += 4;  // from source row 4
        return index == 5 ? Sys(COLOR_WINDOW) : FromTable(kColours16[index]);
    });
    EXPECT_EQ(s.count(kMagenta), 24 * 24 - 16 * 12);
}

TEST_F(Look, ChangedSystemColoursRemakeTheSetsBitmaps) {
    DibSurface before(16, 16, kMagenta);
    RECT rect = {0, 0, 16, 16};
    // Drawn once with the old colours so that the set already holds a finished bitmap. Otherwise
    // the second drawing would make it for the first time and prove nothing about remaking.
    Ui3DDrawBitmap(set_, before.dc(), &rect, IDB_TEST_COLOURS, 0, 0, 0, 0, 0);
    ExpectColourBlocks(before, 0, 0, 4, 4, StandardMapped);

    // The user picks other colours: the next drawing from the set notices, keeps
    // the new colours in key 0 and makes its bitmaps (and the dither) again.
    UseColours(
        {{COLOR_BTNFACE, RGB(7, 8, 9)}, {COLOR_BTNTEXT, RGB(1, 2, 3)}, {COLOR_HIGHLIGHT, RGB(4, 5, 6)}});
    UiSysColorChange();
    DibSurface after(16, 16, kMagenta);
    Ui3DDrawBitmap(set_, after.dc(), &rect, IDB_TEST_COLOURS, 0, 0, 0, 0, 0);
    ExpectColourBlocks(after, 0, 0, 4, 4, StandardMapped);
    // With 4-pixel blocks, x = 8 is block 2, the entry that is mapped to the face. This states the
    // new colour outright, as StandardMapped reads it from the same source as the drawing code.
    EXPECT_EQ(after.pixel(8, 0), RGB(7, 8, 9));
    Ui3DSetHeader header;
    ASSERT_EQ(KeyListGet(set_, 0, &header, sizeof header), static_cast<int32_t>(sizeof header));
    // The order in which the set's record stores its colours; a change to the record's layout has
    // to be repeated here and in the test of the record.
    const int order[6] = {COLOR_BTNTEXT,      COLOR_BTNSHADOW, COLOR_BTNFACE,
                          COLOR_BTNHIGHLIGHT, COLOR_HIGHLIGHT, COLOR_WINDOW};
    for (int i = 0; i < 6; i++) EXPECT_EQ(header.colours[i], Sys(order[i])) << "colour " << i;

    DibSurface dithered(10, 10, kMagenta);
    RECT small = {0, 0, 10, 10};
    Ui3DDrawBitmap(set_, dithered.dc(), &small, IDB_TEST_EMBOSS, 0, 0, 0, 0, UI3D_CHECKED | UI3D_FLAT);
    // The first two pixels of the dither lie outside the embossed image, one face and one
    // highlight, so they show that the pattern too was made with the new face colour.
    EXPECT_EQ(dithered.pixel(0, 0), RGB(7, 8, 9));
    EXPECT_EQ(dithered.pixel(1, 0), Light());

    // A second set notices the change as well.
    UseColours({{COLOR_BTNFACE, RGB(70, 80, 90)}});
    // The order is the point: the second set starts and loads its bitmap with one face colour, and
    // the colour changes after that. UiSysColorChange is not called this time, so the drawing has
    // to find the change by itself.
    MemHandle other = Ui3DInit(Self());
    ASSERT_NE(other, 0u);
    ASSERT_EQ(Ui3DLoadBitmap(other, IDB_TEST_COLOURS), 1);
    UseColours({{COLOR_BTNFACE, RGB(71, 81, 91)}});
    DibSurface third(16, 16, kMagenta);
    Ui3DDrawBitmap(other, third.dc(), &rect, IDB_TEST_COLOURS, 0, 0, 0, 0, 0);
    EXPECT_EQ(third.pixel(8, 0), RGB(71, 81, 91));
    // Ends the second use. The fixture's own set still holds the shared drawing resources.
    Ui3DTerm(other);
}

TEST_F(Look, SetKeepsItsRecordAndOneHandlePerBitmap) {
    Ui3DSetHeader header;
    // One 4-byte module handle and six 4-byte colours: 4 + 6 * 4 = 28. The figure holds for a
    // 32-bit build, like the 4-byte bitmap handles checked below.
    ASSERT_EQ(KeyListGetSize(set_, 0), 28u);
    ASSERT_EQ(KeyListGet(set_, 0, &header, sizeof header), 28);
    EXPECT_EQ(header.module, Self());
    const int order[6] = {COLOR_BTNTEXT,      COLOR_BTNSHADOW, COLOR_BTNFACE,
                          COLOR_BTNHIGHLIGHT, COLOR_HIGHLIGHT, COLOR_WINDOW};
    // Compared with GetSysColor directly, since no replacement colours are set in this test.
    for (int i = 0; i < 6; i++) EXPECT_EQ(header.colours[i], GetSysColor(order[i])) << "colour " << i;

    ASSERT_EQ(Ui3DLoadBitmap(set_, IDB_TEST_COLOURS), 1);
    // A second load of the same id succeeds as well and leaves one handle under the key.
    EXPECT_EQ(Ui3DLoadBitmap(set_, IDB_TEST_COLOURS), 1);
    HBITMAP bitmap = nullptr;
    ASSERT_EQ(KeyListGet(set_, IDB_TEST_COLOURS, &bitmap, sizeof bitmap), 4);
    EXPECT_EQ(GetObjectType(bitmap), static_cast<DWORD>(OBJ_BITMAP));
    BITMAP info;
    ASSERT_EQ(GetObjectA(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 16);
    EXPECT_EQ(info.bmHeight, 16);

    Ui3DFreeBitmap(set_, IDB_TEST_COLOURS);
    EXPECT_EQ(KeyListHasKey(set_, IDB_TEST_COLOURS), 0);
    // GetObjectType answers 0 for a handle that is no longer an object, so this tells a deleted
    // bitmap from one that was merely taken out of the list.
    EXPECT_EQ(GetObjectType(bitmap), 0u) << "bitmap not deleted";
    Ui3DFreeBitmap(set_, 0);
    EXPECT_EQ(KeyListGetSize(set_, 0), 28u) << "the set's record is no bitmap";

    // Ending a set deletes its bitmaps.
    MemHandle other = Ui3DInit(Self());
    ASSERT_NE(other, 0u);
    ASSERT_EQ(Ui3DLoadBitmap(other, IDB_TEST_EMBOSS), 1);
    ASSERT_EQ(KeyListGet(other, IDB_TEST_EMBOSS, &bitmap, sizeof bitmap), 4);
    // Taken just before the set ends. The bitmap is a GDI object and not one of these handles, so
    // the count falls by one, for the set itself.
    uint32_t handles = MemGetHandleCount();
    EXPECT_EQ(Ui3DTerm(other), 1);
    EXPECT_EQ(GetObjectType(bitmap), 0u);
    EXPECT_EQ(MemGetHandleCount(), handles - 1);
}

TEST(LookUse, SharedResourcesLiveFromTheFirstStartToTheLastEnd) {
    // Started by hand and not through the fixture, which would hold a use of its own and keep the
    // count from reaching zero.
    MemInit();
    UtilSetResourceModule(Self());
    // Ends without a start are not counted, so a later start makes the shared
    // contexts again.
    EXPECT_EQ(Ui3DTerm(0), 1);
    // If these ends were counted, the count would be below zero here and the following start would
    // bring it to zero or less instead of one.
    EXPECT_EQ(Ui3DTerm(0), 1);
    MemHandle first = Ui3DInit(Self());
    MemHandle second = Ui3DInit(Self());
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_NE(first, second);
    // Ends one of two uses. The drawing from the second set below works just if the shared
    // contexts outlive this call.
    Ui3DTerm(first);
    RECT rect = {0, 0, 16, 16};
    DibSurface s(16, 16, kMagenta);
    Ui3DDrawBitmap(second, s.dc(), &rect, IDB_TEST_COLOURS, 0, 0, 0, 0, 0);
    EXPECT_EQ(s.pixel(0, 0), GetSysColor(COLOR_BTNTEXT)) << "the second set lost the shared contexts";
    Ui3DTerm(second);
    // One end more than there were starts, this time after real uses; the start that follows must
    // make the shared resources again.
    Ui3DTerm(0);
    MemHandle again = Ui3DInit(Self());
    ASSERT_NE(again, 0u);
    DibSurface t(16, 16, kMagenta);
    Ui3DDrawBitmap(again, t.dc(), &rect, IDB_TEST_COLOURS, 0, 0, 0, 0, 0);
    EXPECT_EQ(t.pixel(8, 0), GetSysColor(COLOR_BTNFACE));
    Ui3DTerm(again);
    // With the last set gone no memory handle may be left, so this also catches a leak in starting
    // or ending a set.
    EXPECT_EQ(MemGetHandleCount(), 0u);
    UtilSetResourceModule(nullptr);
    MemTerm();
}

TEST_F(Look, BitmapsByTheWindowText) {
    // The window text "ARROW" is the name under which the bitmap is looked up. The windows are not
    // shown; they serve as carriers of their text.
    HWND named = CreateWindowA("STATIC", "ARROW", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, Self(), nullptr);
    HWND blank = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, Self(), nullptr);
    HWND longText = CreateWindowA("STATIC", std::string(300, 'A').c_str(), WS_POPUP, 0, 0, 10, 10, nullptr,
                                  nullptr, Self(), nullptr);
    ASSERT_TRUE(named && blank && longText);

    EXPECT_EQ(Ui3DLoadBitmapByText(set_, 600, named, 0), 1);
    // What is stored is a 4-byte bitmap handle under the key the caller chose. A failed lookup, as
    // with key 601, must leave no key behind, or a later call would take it for a cached bitmap.
    EXPECT_EQ(KeyListGetSize(set_, 600), 4u);
    EXPECT_EQ(Ui3DLoadBitmapByText(set_, 601, blank, 0), 0);
    EXPECT_EQ(KeyListHasKey(set_, 601), 0);
    EXPECT_EQ(Ui3DLoadBitmapByText(set_, 602, longText, 0), 0);
    // A key cached once needs no text.
    EXPECT_EQ(Ui3DLoadBitmapByText(set_, 600, blank, 0), 1);

    // Drawn by text: the falling diagonal in the text colour on the face.
    DibSurface s(8, 8, kMagenta);
    RECT rect = {0, 0, 8, 8};
    // Key 603 has not been loaded before, so drawing must find the bitmap by the window text
    // first. It is 8 x 8 like the rectangle and therefore fills it without doubling.
    Ui3DDrawBitmapByText(set_, s.dc(), &rect, 603, 0, 0, 0, 0, 0, named, 0);
    ExpectPicture(
        s, 0, 0,
        {"TFFFFFFF", "FTFFFFFF", "FFTFFFFF", "FFFTFFFF", "FFFFTFFF", "FFFFFTFF", "FFFFFFTF", "FFFFFFFT"},
        {{'T', Text()}, {'F', Face()}});
    // No key: nothing, and the device context is given back as it was.
    DibSurface t(8, 8, kMagenta);
    Ui3DDrawBitmapByText(set_, t.dc(), &rect, 0, 0, 0, 0, 0, 0, named, 0);
    EXPECT_EQ(t.count(kMagenta), 64);
    // SaveDC numbers the saved states from 1, so an answer of 2 would mean that the drawing saved
    // the context and did not restore it.
    EXPECT_EQ(SaveDC(t.dc()), 1) << "a saved state was left behind";
    // The button form draws the frame and the bitmap in its content.
    DibSurface u(12, 12, kMagenta), expected(12, 12, kMagenta);
    // The content of a 12 x 12 button is {2, 2, 10, 10}, just large enough for the 8 x 8 bitmap.
    RECT button = {0, 0, 12, 12}, content;
    Ui3DDrawBitmapButtonByText(set_, u.dc(), &button, 603, 0, 0, 0, 0, 0, named, 0);
    Ui3DDrawButton(expected.dc(), &button, &content, 0);
    Ui3DDrawBitmapByText(set_, expected.dc(), &content, 603, 0, 0, 0, 0, 0, named, 0);
    EXPECT_TRUE(SamePixels(u, expected));

    DestroyWindow(named);
    DestroyWindow(blank);
    DestroyWindow(longText);
}

/* ---- Brushes, colours and the dialog font ---------------------------------------- */

COLORREF BrushColour(HBRUSH brush) {
    // The colour has a meaning for solid brushes only. The structure starts at zero, so a handle
    // that is not a brush reads as black rather than as leftover memory.
    LOGBRUSH lb = {};
    GetObjectA(brush, sizeof lb, &lb);
    return lb.lbColor;
}

TEST_F(Look, BrushesAreTheSystemColours) {
    struct Case {
        const char *label;
        HBRUSH brush;
        int index;
    };
    const Case cases[] = {
        {"face", UiGetFaceBrush(), COLOR_BTNFACE},
        {"shadow", UiGetShadowBrush(), COLOR_BTNSHADOW},
        {"highlight", UiGetHighlightBrush(), COLOR_BTNHIGHLIGHT},
        {"text", UiGetTextBrush(), COLOR_BTNTEXT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_NE(c.brush, nullptr);
        EXPECT_EQ(BrushColour(c.brush), GetSysColor(c.index));
    }
    // The pattern brush tiles bitmap 20560: red where (x + 2y) % 3 == 0.
    ASSERT_NE(UiGetDitherBrush(), nullptr);
    DibSurface s(16, 16, kMagenta);
    RECT all = {0, 0, 16, 16};
    FillRect(s.dc(), &all, UiGetDitherBrush());
    int wrong = 0;
    // The formula is applied to x % 8 and y % 8, since the pattern repeats after 8 pixels. At (8,
    // 0) it gives 0 and red, whereas the bare 8 % 3 = 2 would give blue, so the second tile proves
    // the repeat.
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            wrong += s.pixel(x, y) != ((x % 8 + 2 * (y % 8)) % 3 == 0 ? RGB(255, 0, 0) : RGB(0, 0, 255));
    EXPECT_EQ(wrong, 0);

    // After a change of the system colours the brushes are made again.
    UseColours({{COLOR_BTNFACE, RGB(7, 8, 9)}, {COLOR_BTNSHADOW, RGB(4, 5, 6)}});
    UiSysColorChange();
    // The brushes are asked for again here, as the handles in the table above date from before the
    // change.
    EXPECT_EQ(BrushColour(UiGetFaceBrush()), RGB(7, 8, 9));
    EXPECT_EQ(BrushColour(UiGetShadowBrush()), RGB(4, 5, 6));
    EXPECT_EQ(BrushColour(UiGetTextBrush()), GetSysColor(COLOR_BTNTEXT));
}

TEST_F(Look, GrayTextColourAvoidsTheBackground) {
    struct Case {
        const char *label;
        COLORREF grayText, background, expected;
    };
    // The choice falls through three steps: the system's grey, then RGB(128, 128, 128), then
    // black. Grey 100 on background 100 cannot be seen and becomes 128; on a background of 128 the
    // second step fails too and the result is 0. A system grey of 0 means there is none and skips
    // the first step.
    const Case cases[] = {
        {"the system's grey text", RGB(100, 100, 100), RGB(255, 255, 255), RGB(100, 100, 100)},
        {"grey text equal to the background", RGB(100, 100, 100), RGB(100, 100, 100), RGB(128, 128, 128)},
        {"no grey text", 0, RGB(255, 255, 255), RGB(128, 128, 128)},
        {"grey text and background both 0x808080", RGB(128, 128, 128), RGB(128, 128, 128), 0},
        {"no grey text on a 0x808080 background", 0, RGB(128, 128, 128), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        UseColours({{COLOR_GRAYTEXT, c.grayText}});
        EXPECT_EQ(Hex(UiGetGrayTextColor(c.background)), Hex(c.expected));
    }
}

LOGFONTA FontOf(HFONT font) {
    // Zeroed first, so a null or deleted font gives a weight of 0 and an empty face name, which
    // fail the comparisons clearly.
    LOGFONTA lf = {};
    GetObjectA(font, sizeof lf, &lf);
    return lf;
}

// A dialog procedure that handles nothing and notes the last font it was given.
HFONT quiet_font = nullptr;
INT_PTR CALLBACK QuietDialog(HWND, UINT message, WPARAM wParam, LPARAM) {
    // A dialog does not pass WM_SETFONT on to its children, so the note tells whether the dialog
    // itself was given the font. Returning FALSE leaves the message to the default handling.
    if (message == WM_SETFONT) quiet_font = reinterpret_cast<HFONT>(wParam);
    return FALSE;
}

TEST_F(Look, DialogFontIsTheTemplateFontAtNormalWeight) {
    HWND dialog = CreateDialogParamA(Self(), MAKEINTRESOURCEA(IDD_LOOK_FONT), nullptr, QuietDialog, 0);
    ASSERT_NE(dialog, nullptr);
    // Font and units are read while the dialog exists; the copy in the LOGFONTA stays valid after
    // the window and its font are gone.
    LOGFONTA templateFont = FontOf(reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0)));
    // Four horizontal and eight vertical dialog units are by definition one base unit each, so
    // after MapDialogRect the right and bottom values are the dialog's base units in pixels.
    RECT units = {0, 0, 4, 8};
    MapDialogRect(dialog, &units);
    DestroyWindow(dialog);
    EXPECT_EQ(templateFont.lfWeight, 700);

    ASSERT_NE(UiGetDialogFont(), nullptr);
    LOGFONTA font = FontOf(UiGetDialogFont());
    // The template asks for bold, weight 700, and the look keeps its face and height but makes it
    // normal, 400. The base units must still be those of the bold template, as the dialog is laid
    // out by them.
    EXPECT_EQ(font.lfWeight, 400);
    EXPECT_STREQ(font.lfFaceName, templateFont.lfFaceName);
    EXPECT_EQ(font.lfHeight, templateFont.lfHeight);

    SIZE base = {};
    EXPECT_EQ(UiGetDialogBaseUnits(&base), 1);
    EXPECT_EQ(base.cx, units.right);
    EXPECT_EQ(base.cy, units.bottom);
    EXPECT_EQ(UiGetDialogCharHeight(), units.bottom);
    EXPECT_EQ(UiGetDialogBaseUnits(nullptr), 0);

    // After the end the font is gone and the sizes are zero, including the output structure that
    // held real values a moment ago.
    UiLookTerm();
    EXPECT_EQ(UiGetDialogFont(), nullptr);
    EXPECT_EQ(UiGetDialogBaseUnits(&base), 0);
    EXPECT_EQ(base.cx, 0);
    EXPECT_EQ(UiGetDialogCharHeight(), 0);
    // Started again so that the end in TearDown has a start to match.
    UiLookInit();
}

TEST(LookFont, BaseUnitsAreZeroBeforeTheStart) {
    // Ending without a start must be harmless, and it makes sure that no earlier test has left a
    // font behind.
    UiLookTerm();
    // Non-zero values show that the failing call writes zeros and does not just leave the
    // structure alone.
    SIZE base = {5, 5};
    EXPECT_EQ(UiGetDialogBaseUnits(&base), 0);
    EXPECT_EQ(base.cx, 0);
    EXPECT_EQ(base.cy, 0);
    EXPECT_EQ(UiGetDialogFont(), nullptr);
}

TEST(LookFont, WithoutTheTemplateTheStockFontServes) {
    // A resource module without template 20528 and bitmap 20560.
    UtilSetResourceModule(GetModuleHandleA("kernel32.dll"));
    EXPECT_EQ(UiLookInit(), 1);
    HFONT stock = static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT));
    EXPECT_EQ(UiGetDialogFont(), stock);
    SIZE base;
    EXPECT_EQ(UiGetDialogBaseUnits(&base), 1);
    EXPECT_GE(base.cy, 8);
    // The dither brush needs a bitmap from the resource module and is missing here, while the
    // solid brushes need no resource and are made all the same. Start-up still reports success.
    EXPECT_EQ(UiGetDitherBrush(), nullptr);
    EXPECT_NE(UiGetFaceBrush(), nullptr);
    UiLookTerm();
    EXPECT_EQ(GetObjectType(stock), static_cast<DWORD>(OBJ_FONT)) << "a stock font was deleted";
    UtilSetResourceModule(nullptr);
}

BOOL CALLBACK CollectChild(HWND child, LPARAM list) {
    // The list travels through the LPARAM as a pointer, so it must outlive the enumeration, which
    // it does in Children. Returning TRUE keeps the enumeration going.
    reinterpret_cast<std::vector<HWND> *>(list)->push_back(child);
    return TRUE;
}

std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> out;
    // Also lists children of children. With a null parent Windows would list the top-level windows
    // of the desktop instead, so callers check the dialog handle first.
    EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&out));
    return out;
}

TEST_F(Look, DialogFontReachesTheDialogAndEveryChild) {
    UiSet3DControlsLibrary(nullptr);  // plain look: fonts only
    HWND dialog = CreateDialogParamA(Self(), MAKEINTRESOURCEA(IDD_TEST_LOOK), nullptr, QuietDialog, 0);
    ASSERT_NE(dialog, nullptr);
    std::vector<HWND> children = Children(dialog);
    // Makes sure the loop below has real controls to check and does not pass on an empty list.
    ASSERT_GE(children.size(), 6u);
    HFONT font = UiGetDialogFont();
    // Creating the dialog already sent it the template's font, so the note is cleared to see just
    // the one that UiApplyDialogFont sends.
    quiet_font = nullptr;
    EXPECT_NE(UiApplyDialogFont(dialog, Self(), 1), FALSE);
    EXPECT_EQ(quiet_font, font) << "the dialog itself was not given the font";
    for (HWND child : children) {
        char cls[64];
        GetClassNameA(child, cls, sizeof cls);
        SCOPED_TRACE(cls);
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(child, WM_GETFONT, 0, 0)), font);
    }
    EXPECT_EQ(UiSubclassDialog3D(nullptr, Self(), 1), FALSE);
    EXPECT_EQ(UiApplyDialogFont(nullptr, Self(), 1), FALSE) << "a null dialog would reach every window";
    // The dialog goes before the look ends, because its controls still use the font that
    // UiLookTerm deletes.
    DestroyWindow(dialog);
    // Ending and starting the look keeps the null library chosen above from carrying over into
    // later tests.
    UiLookTerm();
    UiLookInit();
}

/* ---- The 3-D controls library ----------------------------------------------------- */

TEST_F(Look, ThreeDEntriesAreReachedByOrdinal) {
    // The program's exports stand in for the library a framework loaded.
    const struct {
        int ordinal;
        const void *proc;
    } exports[] = {
        {2, reinterpret_cast<const void *>(LookFake02)},  {3, reinterpret_cast<const void *>(LookFake03)},
        {6, reinterpret_cast<const void *>(LookFake06)},  {18, reinterpret_cast<const void *>(LookFake18)},
        {21, reinterpret_cast<const void *>(LookFake21)},
    };
    // Checked before anything else, as the rest of the test rests on the ordinals the linker gave
    // out. An added export that sorts earlier is reported here by ordinal and not as a puzzling
    // call list later.
    for (const auto &e : exports)
        ASSERT_EQ(reinterpret_cast<const void *>(GetProcAddress(Self(), MAKEINTRESOURCEA(e.ordinal))), e.proc)
            << "ordinal " << e.ordinal;

    UiSet3DControlsLibrary(Self());
    EXPECT_EQ(UiGet3DControlsLibrary(), Self());
    HWND dialog = CreateDialogParamA(Self(), MAKEINTRESOURCEA(IDD_TEST_LOOK), nullptr, QuietDialog, 0);
    ASSERT_NE(dialog, nullptr);
    HWND edit = GetDlgItem(dialog, IDC_TEST_EDIT);
    fake_calls.clear();

    struct Case {
        const char *label;
        // The steps are stored as functions and run in the loop, one after another on the same
        // dialog. They capture by reference, so they must not be kept beyond this test.
        std::function<void()> call;
        std::vector<FakeCall> expected;
    };
    const uintptr_t d = reinterpret_cast<uintptr_t>(dialog), e = reinterpret_cast<uintptr_t>(edit);
    // Filled by one of the cases and compared after the loop, since the list of calls says nothing
    // about the returned brush.
    HBRUSH answer = nullptr;
    const Case cases[] = {
        {"font with the 3-D look: subclass with options for all kinds",
         [&] { UiApplyDialogFont(dialog, Self(), 1); },
         {{21, d, 0xffff, 0}}},
        {"font without it", [&] { UiApplyDialogFont(dialog, Self(), 0); }, {}},
        {"dialog subclass", [&] { UiSubclassDialog3D(dialog, Self(), 1); }, {{2, d, 0xffff, 0}}},
        {"dialog subclass off", [&] { UiSubclassDialog3D(dialog, Self(), 0); }, {}},
        {"control subclass", [&] { EXPECT_EQ(UiSubclassCtl3D(edit), 7); }, {{3, e, 0, 0}}},
        {"control colour",
         [&] { answer = UiCtlColor3D(WM_CTLCOLOREDIT, 0x11, 0x22, 1); },
         {{18, WM_CTLCOLOREDIT, 0x11, 0x22}}},
        {"control colour off", [&] { EXPECT_EQ(UiCtlColor3D(WM_CTLCOLOREDIT, 0x11, 0x22, 0), nullptr); }, {}},
        {"colour change", [&] { UiSysColorChange(); }, {{6, 0, 0, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        fake_calls.clear();
        c.call();
        // A fatal check of the size comes before the entries are indexed, so a missing call cannot
        // lead to a read past the end of the list.
        ASSERT_EQ(fake_calls.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); i++) {
            EXPECT_EQ(fake_calls[i].ordinal, c.expected[i].ordinal);
            EXPECT_EQ(fake_calls[i].a, c.expected[i].a);
            EXPECT_EQ(fake_calls[i].b, c.expected[i].b);
            EXPECT_EQ(fake_calls[i].c, c.expected[i].c);
        }
    }
    EXPECT_EQ(answer, kFakeBrush);
    DestroyWindow(dialog);

    // The library of a framework is neither registered nor freed by the look.
    fake_calls.clear();
    UiLookTerm();
    EXPECT_EQ(UiGet3DControlsLibrary(), Self());
    EXPECT_TRUE(fake_calls.empty());
    // A library that was set from outside stays set when the look ends, so it is taken back by
    // hand before the look starts again.
    UiSet3DControlsLibrary(nullptr);
    EXPECT_EQ(UiGet3DControlsLibrary(), nullptr);
    UiLookInit();
}

TEST_F(Look, ThePlatformLibraryIsLoadedWhenTheLookWantsIt) {
    UiLookTerm();  // forget any library
    UiLookInit();
    // The test is worth something just if nobody else has loaded the library into this process.
    ASSERT_EQ(GetModuleHandleA("ctl3d32.dll"), nullptr);
    HWND dialog = CreateDialogParamA(Self(), MAKEINTRESOURCEA(IDD_TEST_LOOK), nullptr, QuietDialog, 0);
    ASSERT_NE(dialog, nullptr);

    // With the 3-D look off nothing is loaded.
    UiApplyDialogFont(dialog, Self(), 0);
    EXPECT_EQ(UiCtlColor3D(WM_CTLCOLORDLG, 0, 0, 0), nullptr);
    EXPECT_EQ(GetModuleHandleA("ctl3d32.dll"), nullptr);
    EXPECT_EQ(UiGet3DControlsLibrary(), nullptr);

    // With it on, the platform's library is loaded once and used.
    UiApplyDialogFont(dialog, Self(), 1);
    HMODULE library = GetModuleHandleA("ctl3d32.dll");
    ASSERT_NE(library, nullptr) << "the platform has no 3-D controls library";
    EXPECT_EQ(UiGet3DControlsLibrary(), library);
    for (int ordinal : {2, 3, 6, 18, 21})
        EXPECT_NE(GetProcAddress(library, MAKEINTRESOURCEA(ordinal)), nullptr) << "ordinal " << ordinal;
    UiSubclassDialog3D(dialog, Self(), 1);
    UiSubclassCtl3D(GetDlgItem(dialog, IDC_TEST_EDIT));
    UiCtlColor3D(WM_CTLCOLORDLG, 0, reinterpret_cast<LPARAM>(dialog), 1);
    UiSysColorChange();
    EXPECT_EQ(reinterpret_cast<HFONT>(SendDlgItemMessageA(dialog, IDC_TEST_EDIT, WM_GETFONT, 0, 0)),
              UiGetDialogFont());
    // The library has put its own window procedures on this dialog, so the window must be gone
    // before the library is unloaded.
    DestroyWindow(dialog);

    // The end of the look lets go of it.
    UiLookTerm();
    // The module handle turns null when the last load is given back, so the look must free the
    // library as often as it loaded it.
    EXPECT_EQ(GetModuleHandleA("ctl3d32.dll"), nullptr);
    EXPECT_EQ(UiGet3DControlsLibrary(), nullptr);
    UiLookInit();
}

TEST_F(Look, WithoutTheLibraryEveryThreeDCallIsSkipped) {
    // Null is a choice of its own, namely to work without a library: although the calls below ask
    // for the 3-D look, the platform's library is not loaded.
    UiSet3DControlsLibrary(nullptr);
    HWND dialog = CreateDialogParamA(Self(), MAKEINTRESOURCEA(IDD_TEST_LOOK), nullptr, QuietDialog, 0);
    ASSERT_NE(dialog, nullptr);
    HWND edit = GetDlgItem(dialog, IDC_TEST_EDIT);
    fake_calls.clear();
    EXPECT_NE(UiApplyDialogFont(dialog, Self(), 1), FALSE);
    // With a dialog but no library this still counts as success. The control call below differs
    // and answers FALSE, and the colour call gives no brush.
    EXPECT_NE(UiSubclassDialog3D(dialog, Self(), 1), FALSE);
    EXPECT_EQ(UiSubclassCtl3D(edit), FALSE);
    EXPECT_EQ(UiCtlColor3D(WM_CTLCOLOREDIT, 0, 0, 1), nullptr);
    UiSysColorChange();
    EXPECT_TRUE(fake_calls.empty());
    EXPECT_EQ(GetModuleHandleA("ctl3d32.dll"), nullptr);
    // The fonts are applied all the same.
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(edit, WM_GETFONT, 0, 0)), UiGetDialogFont());
    DestroyWindow(dialog);
    UiLookTerm();
    UiLookInit();
}

/* ---- Spin arrows ------------------------------------------------------------------- */

TEST(LookSpin, LayoutSplitsArrowsAndStrip) {
    struct Case {
        const char *label;
        RECT client, up, middle, down;
    };
    // Neighbouring parts share one pixel line. In 15 x 21 the up arrow ends at 10 while the strip
    // starts at 9, and the strip ends at 12 while the down arrow starts at 11. The arrows have
    // equal heights, so an extra pixel of height goes to the strip: 22 gives 9 to 13 instead of 9
    // to 12.
    const Case cases[] = {
        {"15 x 21", {0, 0, 15, 21}, {0, 0, 15, 10}, {0, 9, 15, 12}, {0, 11, 15, 21}},
        {"narrow: one more pixel of strip each way",
         {0, 0, 5, 21},
         {0, 0, 5, 9},
         {0, 8, 5, 13},
         {0, 12, 5, 21}},
        {"odd height", {0, 0, 15, 22}, {0, 0, 15, 10}, {0, 9, 15, 13}, {0, 12, 15, 22}},
        {"moved", {10, 20, 25, 41}, {10, 20, 25, 30}, {10, 29, 25, 32}, {10, 31, 25, 41}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A copy goes in, so the last check can tell whether the function wrote to its input.
        RECT client = c.client, up, middle, down;
        UiSpinLayout(&client, &up, &middle, &down);
        EXPECT_TRUE(EqualRect(up, c.up)) << RectText(up);
        EXPECT_TRUE(EqualRect(middle, c.middle)) << RectText(middle);
        EXPECT_TRUE(EqualRect(down, c.down)) << RectText(down);
        EXPECT_TRUE(EqualRect(client, c.client)) << "the caller's rectangle changed";
    }
}

// A window that hosts a spin and notifies itself; it records the steps.
struct SpinHost {
    // The state that the spin functions carry from the press through moves and timers to the
    // release. It starts at zero, with nothing pressed.
    UiSpinState state = {};
    std::vector<std::pair<int, int>> scrolls;  // (code, extra steps)
};
// Points to the running test's host and is null outside the Spin tests.
SpinHost *spin_host = nullptr;

LRESULT CALLBACK SpinProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The spin inside the test dialog has no host. It gets a fresh state for each message, which
    // is enough for painting and fonts; nothing is remembered from one message to the next.
    SpinHost fallback;
    SpinHost &host = spin_host ? *spin_host : fallback;
    RECT client;
    GetClientRect(window, &client);
    switch (message) {
        case WM_PAINT:
            UiSpinPaint(window, &client);
            return 0;
        case WM_SETFONT:
            // The default window procedure does not keep a font, so it is stored as a window
            // property. The font tests read it back through WM_GETFONT like that of the standard
            // controls.
            SetPropA(window, "LookTestFont", reinterpret_cast<HANDLE>(wParam));
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(GetPropA(window, "LookTestFont"));
        case WM_NCDESTROY:
            // Properties have to be removed before the window is gone. The break then lets the
            // default procedure finish the message.
            RemovePropA(window, "LookTestFont");
            break;
        case WM_LBUTTONDOWN:
            UiSpinPress(window, wParam, lParam, &client, &host.state);
            return 0;
        case WM_MOUSEMOVE:
            // The window is given twice, as the spin and as the receiver of the scroll messages.
            // The final 1 asks for an end message after each drag step.
            UiSpinMouseMove(window, window, wParam, lParam, &client, &host.state, 1);
            return 0;
        case WM_TIMER:
            UiSpinTimer(window, window, wParam, &host.state);
            return 0;
        case WM_LBUTTONUP:
        case WM_CANCELMODE:
            UiSpinRelease(window, window, &host.state);
            return 0;
        case WM_VSCROLL:
            EXPECT_EQ(reinterpret_cast<HWND>(lParam), window);
            // The low word is the scroll code and the high word the number of steps beyond the
            // first, so (SB_LINEDOWN, 2) stands for three steps.
            host.scrolls.push_back({LOWORD(wParam), HIWORD(wParam)});
            return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void RegisterSpinClass() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = SpinProc;
    wc.hInstance = Self();
    wc.lpszClassName = "LookTestSpin";
    // With a class cursor Windows would set it again on mouse movement and overwrite the cursor
    // chosen by UiSpinMouseMove.
    wc.hCursor = nullptr;
    // The result is ignored because the class is registered again for each test; once it exists,
    // further attempts fail and the first registration stays in force.
    RegisterClassA(&wc);
}

// Makes GetMessagePos report this client point of the window.
void PointerAt(HWND window, int x, int y) {
    POINT pt = {x, y};
    ClientToScreen(window, &pt);
    SetCursorPos(pt.x, pt.y);
    // GetMessagePos gives the position that belongs to the last message fetched, not where the
    // pointer is now. An empty message is therefore posted after the move and fetched below.
    PostMessageA(window, WM_NULL, 0, 0);
    MSG msg;
    while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) {
        // Real messages met on the way are still delivered to the window; the empty one has done
        // its work by being fetched.
        if (msg.message != WM_NULL) DispatchMessageA(&msg);
    }
}

class Spin : public Look {
protected:
    void SetUp() override {
        Look::SetUp();
        RegisterSpinClass();
        // Set before the window is created, so that messages sent during creation already find the
        // host.
        spin_host = &host_;
        // A popup without a border, so its client area is the full 15 x 21 of the first layout
        // case: up arrow to 10, strip 9 to 12, down arrow from 11. Topmost keeps other windows
        // from covering it in the captures.
        window_ = CreateWindowExA(WS_EX_TOPMOST, "LookTestSpin", "", WS_POPUP | WS_VISIBLE, 100, 100, 15, 21,
                                  nullptr, nullptr, Self(), nullptr);
        ASSERT_NE(window_, nullptr);
        UpdateWindow(window_);
        testsupport::PumpMessages();
    }
    void TearDown() override {
        // The window goes while its host and the look still exist, since destroying it sends
        // further messages to SpinProc.
        DestroyWindow(window_);
        spin_host = nullptr;
        Look::TearDown();
    }
    RECT Client() {
        RECT r;
        GetClientRect(window_, &r);
        return r;
    }
    SpinHost host_;
    HWND window_ = nullptr;
};

TEST_F(Spin, PaintShowsFlatArrowsAndTheStrip) {
    struct Case {
        const char *label;
        bool enabled;
        COLORREF stripEdge;  // left column of the strip's middle row
    };
    const Case cases[] = {{"enabled", true, Frame()}, {"disabled", false, Shadow()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EnableWindow(window_, c.enabled);
        // Forces a full repaint at once, so the capture shows the state just set and not an older
        // picture.
        InvalidateRect(window_, nullptr, TRUE);
        UpdateWindow(window_);
        DibSurface s(15, 21, kMagenta);
        ASSERT_TRUE(testsupport::CaptureWindow(window_, s));
        // Strip (0, 9, 15, 12): window frame round a shadow line.
        EXPECT_EQ(s.pixel(7, 9), Frame());
        EXPECT_EQ(s.pixel(7, 10), Shadow());
        EXPECT_EQ(s.pixel(7, 11), Frame());
        EXPECT_EQ(s.pixel(0, 10), c.stripEdge);
        // Up arrow (0, 0, 15, 10) and down arrow (0, 11, 15, 21) as up buttons.
        EXPECT_EQ(s.pixel(0, 0), Light());
        EXPECT_EQ(s.pixel(14, 5), Frame());
        EXPECT_EQ(s.pixel(0, 12), Light());
        EXPECT_EQ(s.pixel(14, 20), Frame());
        DibSurface up(15, 10, kMagenta);
        RECT upRect = {0, 0, 15, 10};
        Ui3DDrawGlyphButton(up.dc(), &upRect, UI3D_GLYPH_UP | UI3D_FLAT | (c.enabled ? 0 : UI3D_DISABLED));
        // Compares nine of the arrow's ten rows: row 9 is shared with the strip, whose
        // window-frame line is drawn there.
        int same = 0;
        for (int y = 0; y < 9; y++)
            for (int x = 0; x < 15; x++) same += s.pixel(x, y) == up.pixel(x, y);
        EXPECT_EQ(same, 15 * 9) << "the up arrow is not the glyph button";
    }
    EnableWindow(window_, TRUE);
}

TEST_F(Spin, HoldingAnArrowStepsAndRepeats) {
    RECT client = Client();
    // The pointer is placed first, because the timer steps below decide by its position whether
    // the arrow is still under it.
    PointerAt(window_, 5, 3);
    SendMessageA(window_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 3));
    // One step at once; the repeat timer starts at 500 ms.
    EXPECT_EQ(host_.scrolls, (std::vector<std::pair<int, int>>{{SB_LINEUP, 0}}));
    EXPECT_EQ(host_.state.pressed, 1);
    EXPECT_EQ(host_.state.arrow, 0);
    EXPECT_EQ(host_.state.inside, 1);
    EXPECT_EQ(host_.state.repeatInterval, 500);
    EXPECT_EQ(GetCapture(), window_);
    DibSurface pressed(15, 21);
    testsupport::CaptureWindow(window_, pressed);
    // The first pixel tells the state: window frame at the top left when pressed, highlight when
    // up.
    EXPECT_EQ(pressed.pixel(0, 0), Frame()) << "the arrow is drawn pressed";

    // The next steps come every 100 ms.
    UiSpinTimer(window_, window_, 1, &host_.state);
    EXPECT_EQ(host_.state.repeatInterval, 100);
    UiSpinTimer(window_, window_, 1, &host_.state);
    EXPECT_EQ(host_.state.repeatInterval, 100);
    EXPECT_EQ(host_.scrolls.size(), 3u);
    UiSpinTimer(window_, window_, 2, &host_.state);  // someone else's timer
    EXPECT_EQ(host_.scrolls.size(), 3u);

    // Outside the arrow: no steps, the arrow up again; back inside: steps again.
    PointerAt(window_, 5, 18);
    UiSpinTimer(window_, window_, 1, &host_.state);
    EXPECT_EQ(host_.scrolls.size(), 3u);
    EXPECT_EQ(host_.state.inside, 0);
    DibSurface released(15, 21);
    testsupport::CaptureWindow(window_, released);
    EXPECT_EQ(released.pixel(0, 0), Light());
    PointerAt(window_, 5, 3);
    UiSpinTimer(window_, window_, 1, &host_.state);
    EXPECT_EQ(host_.scrolls.size(), 4u);
    EXPECT_EQ(host_.scrolls.back(), std::make_pair(int(SB_LINEUP), 0));

    // Cleared so that the list shows what the release alone sends: one end message, and nothing
    // for the second release.
    host_.scrolls.clear();
    SendMessageA(window_, WM_LBUTTONUP, 0, MAKELPARAM(5, 3));
    EXPECT_EQ(host_.scrolls, (std::vector<std::pair<int, int>>{{SB_ENDSCROLL, 0}}));
    EXPECT_EQ(host_.state.pressed, 0);
    EXPECT_EQ(GetCapture(), nullptr);
    // A second release does nothing.
    SendMessageA(window_, WM_LBUTTONUP, 0, MAKELPARAM(5, 3));
    EXPECT_EQ(host_.scrolls.size(), 1u);

    // The down arrow steps down.
    host_.scrolls.clear();
    PointerAt(window_, 5, 16);
    // Called without a window message this time, with the same arguments SpinProc would pass.
    UiSpinPress(window_, MK_LBUTTON, MAKELPARAM(5, 16), &client, &host_.state);
    EXPECT_EQ(host_.state.arrow, 1);
    UiSpinRelease(window_, window_, &host_.state);
    EXPECT_EQ(host_.scrolls, (std::vector<std::pair<int, int>>{{SB_LINEDOWN, 0}, {SB_ENDSCROLL, 0}}));
}

TEST_F(Spin, DraggingTheStripStepsByBands) {
    // Strip (0, 9, 15, 12): step height (12 - 9) / 2 = 1 pixel.
    SendMessageA(window_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 10));
    EXPECT_TRUE(host_.scrolls.empty()) << "a drag starts without a step";
    EXPECT_EQ(host_.state.middleDrag, 1);
    EXPECT_EQ(host_.state.last.y, 10);
    RECT middle = {0, 9, 15, 12};
    EXPECT_TRUE(EqualRect(host_.state.pressedRect, middle)) << RectText(host_.state.pressedRect);

    // Three bands down in one move: one step with two extra, then the end.
    SendMessageA(window_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 13));
    EXPECT_EQ(host_.scrolls, (std::vector<std::pair<int, int>>{{SB_LINEDOWN, 2}, {SB_ENDSCROLL, 0}}));
    host_.scrolls.clear();
    // Just x changes, so the pointer stays in the same band and nothing is sent.
    SendMessageA(window_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(7, 13));
    EXPECT_TRUE(host_.scrolls.empty());
    SendMessageA(window_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 12));
    EXPECT_EQ(host_.scrolls, (std::vector<std::pair<int, int>>{{SB_LINEUP, 0}, {SB_ENDSCROLL, 0}}));
    host_.scrolls.clear();
    // Without the end flag only the step is sent.
    RECT client = Client();
    // The last position was 12, as each move is measured from the one before and not from the
    // press. 12 - 4 = 8 bands up make one step with seven extra.
    UiSpinMouseMove(window_, window_, MK_LBUTTON, MAKELPARAM(5, 4), &client, &host_.state, 0);
    EXPECT_EQ(host_.scrolls, (std::vector<std::pair<int, int>>{{SB_LINEUP, 7}}));
    // Timers do not step a drag.
    host_.scrolls.clear();
    UiSpinTimer(window_, window_, 1, &host_.state);
    EXPECT_TRUE(host_.scrolls.empty());

    SendMessageA(window_, WM_CANCELMODE, 0, 0);
    // Ending a drag sends two end messages, where the release of an arrow sends one. It happens
    // here through WM_CANCELMODE, which SpinProc treats like a release.
    EXPECT_EQ(host_.scrolls, (std::vector<std::pair<int, int>>{{SB_ENDSCROLL, 0}, {SB_ENDSCROLL, 0}}));
    EXPECT_EQ(host_.state.middleDrag, 0);
    EXPECT_EQ(host_.state.pressed, 0);
    EXPECT_EQ(GetCapture(), nullptr);

    // A press outside the spin does nothing.
    host_.scrolls.clear();
    // x 20 is beyond the 15-pixel width, so the press hits neither an arrow nor the strip.
    UiSpinPress(window_, MK_LBUTTON, MAKELPARAM(20, 10), &client, &host_.state);
    EXPECT_EQ(host_.state.pressed, 0);
    EXPECT_TRUE(host_.scrolls.empty());
}

TEST_F(Spin, CursorShowsTheStrip) {
    HCURSOR spin = LoadCursorA(Self(), MAKEINTRESOURCEA(IDC_LOOK_SPIN));
    HCURSOR arrow = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    ASSERT_NE(spin, nullptr);
    RECT client = Client();
    // No button is down here, so the move just chooses the cursor: the spin's own over the strip
    // at y 10 and the standard arrow over the up arrow at y 3.
    UiSpinMouseMove(window_, window_, 0, MAKELPARAM(5, 10), &client, &host_.state, 0);
    EXPECT_EQ(GetCursor(), spin);
    UiSpinMouseMove(window_, window_, 0, MAKELPARAM(5, 3), &client, &host_.state, 0);
    EXPECT_EQ(GetCursor(), arrow);
    EXPECT_TRUE(host_.scrolls.empty());
}

/* ---- A dialog in the look ---------------------------------------------------------- */

MemHandle dialog_set = 0;
// Windows calls the dialog procedure without any link to the test, so the set and the look switch
// are handed over in globals. They must be filled before the dialog is created, as WM_INITDIALOG
// arrives during creation.
int dialog_3d = 0;

INT_PTR CALLBACK LookDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            UiApplyDialogFont(dialog, UtilGetResourceModule(), dialog_3d);
            return TRUE;
        case WM_DRAWITEM: {
            auto *item = reinterpret_cast<DRAWITEMSTRUCT *>(lParam);
            // Translates the button state reported by Windows into the drawing flags. Both can be
            // set at once; in the raised, enabled state the result is 0.
            uint32_t state = (item->itemState & ODS_SELECTED ? UI3D_PRESSED : 0) |
                             (item->itemState & ODS_DISABLED ? UI3D_DISABLED : 0);
            switch (wParam) {
                case IDC_TEST_BITMAP_BUTTON:
                    Ui3DDrawBitmapButton(dialog_set, item->hDC, &item->rcItem, IDB_TEST_COLOURS, 0, 0, 0, 0,
                                         state);
                    break;
                case IDC_TEST_GLYPH_BUTTON:
                    Ui3DDrawGlyphButton(item->hDC, &item->rcItem, UI3D_GLYPH_DOWN | state);
                    break;
                case IDC_TEST_TEXT_BUTTON:
                    Ui3DDrawTextGlyphButton(item->hDC, &item->rcItem, UI3D_GLYPH_DOWN | state, "More");
                    break;
            }
            return TRUE;
        }
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORBTN:
            // For the control colour messages a dialog procedure returns the brush itself. A null
            // brush equals FALSE and leaves the colour to the default handling.
            return reinterpret_cast<INT_PTR>(UiCtlColor3D(message, wParam, lParam, dialog_3d));
    }
    return FALSE;
}

RECT ItemRect(HWND dialog, int id) {
    RECT r;
    GetWindowRect(GetDlgItem(dialog, id), &r);
    // From screen to client coordinates of the dialog, the same system as in the captured surface.
    // The rectangle is passed as its two corner points.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
    return r;
}

// The part of the capture at `r` equals the same drawing made into a DIB.
template <class Draw>
void ExpectDrawnAs(const DibSurface &shot, const RECT &r, Draw draw) {
    int w = r.right - r.left, h = r.bottom - r.top;
    DibSurface expected(w, h, kMagenta);
    // The comparison is drawn at the origin and not at the control's place, so it holds for
    // drawings that depend on the size of the rectangle but not on its position.
    RECT local = {0, 0, w, h};
    draw(expected.dc(), local);
    int wrong = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) wrong += shot.pixel(r.left + x, r.top + y) != expected.pixel(x, y);
    EXPECT_EQ(wrong, 0) << "at " << RectText(r);
}

TEST_F(Look, ScreenshotOfADialogInTheLook) {
    // Gives the test a registry of its own, so that the setting read below is the one in force
    // when nothing is configured, whatever this machine has stored.
    testsupport::PrivateMachineRegistry registry;
    ASSERT_TRUE(registry.active());
    RegisterSpinClass();
    dialog_set = set_;
    dialog_3d = CfgGet3DLook();
    EXPECT_EQ(dialog_3d, 1) << "the 3-D look is on without a configuration";

    HWND dialog = CreateDialogParamA(Self(), MAKEINTRESOURCEA(IDD_TEST_LOOK), nullptr, LookDialog, 0);
    ASSERT_NE(dialog, nullptr);
    // Moved to a fixed place and kept on top, so other windows do not cover it in the capture.
    SetWindowPos(dialog, HWND_TOPMOST, 40, 40, 0, 0, SWP_NOSIZE);
    ShowWindow(dialog, SW_SHOWNORMAL);
    UpdateWindow(dialog);
    // Lets the messages run several times with short pauses, about a tenth of a second in total,
    // so that the controls have painted before the capture.
    for (int i = 0; i < 5; i++) {
        testsupport::PumpMessages();
        Sleep(20);
    }
    RECT client;
    GetClientRect(dialog, &client);
    DibSurface shot(client.right, client.bottom, kMagenta);
    ASSERT_TRUE(testsupport::CaptureWindow(dialog, shot));
    // Also leaves the picture on disk, in the current directory, for a look by eye.
    EXPECT_TRUE(shot.saveBmp("look_dialog.bmp"));

    EXPECT_NE(UiGet3DControlsLibrary(), nullptr) << "the 3-D look did not reach the 3-D controls library";
    EXPECT_EQ(reinterpret_cast<HFONT>(SendDlgItemMessageA(dialog, IDC_TEST_LABEL, WM_GETFONT, 0, 0)),
              UiGetDialogFont());
    EXPECT_EQ(shot.pixel(2, client.bottom - 3), GetSysColor(COLOR_BTNFACE)) << "dialog face";

    // The bitmap button: its bevel, and the bitmap doubled in its content.
    RECT bitmapButton = ItemRect(dialog, IDC_TEST_BITMAP_BUTTON);
    EXPECT_EQ(shot.pixel(bitmapButton.left, bitmapButton.top), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(shot.pixel(bitmapButton.right - 1, bitmapButton.bottom - 1), GetSysColor(COLOR_WINDOWFRAME));
    // The dark edge of a raised button is the second column from the right; two rows down it is
    // clear of the highlight along the top.
    EXPECT_EQ(shot.pixel(bitmapButton.right - 2, bitmapButton.top + 2), GetSysColor(COLOR_BTNSHADOW));
    // Palette entry 0 is drawn in the text colour and fills one block, which is 8 x 8 pixels when
    // the bitmap is doubled. The blue of entry 8 is checked in the same way below; finding both
    // means the doubled image arrived.
    EXPECT_GE(shot.count(GetSysColor(COLOR_BTNTEXT), bitmapButton.left, bitmapButton.top, bitmapButton.right,
                         bitmapButton.bottom),
              8 * 8);
    EXPECT_GE(shot.count(RGB(0, 0, 255), bitmapButton.left, bitmapButton.top, bitmapButton.right,
                         bitmapButton.bottom),
              8 * 8);
    ExpectDrawnAs(shot, bitmapButton, [&](HDC dc, RECT &r) {
        Ui3DDrawBitmapButton(set_, dc, &r, IDB_TEST_COLOURS, 0, 0, 0, 0, 0);
    });
    // The glyph buttons and the spin.
    RECT glyphButton = ItemRect(dialog, IDC_TEST_GLYPH_BUTTON);
    EXPECT_GT(shot.count(GetSysColor(COLOR_BTNTEXT), glyphButton.left, glyphButton.top, glyphButton.right,
                         glyphButton.bottom),
              4);
    ExpectDrawnAs(shot, glyphButton, [](HDC dc, RECT &r) { Ui3DDrawGlyphButton(dc, &r, UI3D_GLYPH_DOWN); });
    ExpectDrawnAs(shot, ItemRect(dialog, IDC_TEST_TEXT_BUTTON),
                  [](HDC dc, RECT &r) { Ui3DDrawTextGlyphButton(dc, &r, UI3D_GLYPH_DOWN, "More"); });
    RECT spin = ItemRect(dialog, IDC_TEST_SPIN);
    // The layout is worked out from the control's own size at the origin, and the control's
    // position is added when pixels are read. This keeps the checks valid whatever size the dialog
    // font gives the spin.
    RECT local = {0, 0, spin.right - spin.left, spin.bottom - spin.top}, up, middle, down;
    UiSpinLayout(&local, &up, &middle, &down);
    int midX = spin.left + local.right / 2, midY = spin.top + (middle.top + middle.bottom) / 2;
    EXPECT_EQ(shot.pixel(midX, midY), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(shot.pixel(midX, spin.top + middle.top), GetSysColor(COLOR_WINDOWFRAME));
    EXPECT_EQ(shot.pixel(spin.left, spin.top), GetSysColor(COLOR_BTNHIGHLIGHT));

    DestroyWindow(dialog);
    // The set is freed in TearDown, so the global must not keep its handle.
    dialog_set = 0;
}

}  // namespace
