// The 3-D look: frames, glyphs and recoloured bitmaps drawn into DIB sections and
// compared with the pictures they must give; the shared brushes, the dialog font
// and the 3-D controls library; the spin arrows; and a screenshot of a dialog in
// the look. The test program is its own resource module (look_test.rc, pictures
// from look_test_bitmaps.py) and, through the exports in look_test_font.cpp, can
// stand in for the 3-D controls library.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/base.h"
#include "ui/look/look.h"
#include "ui/look/tests/look_test_ids.h"
#include "testsupport/privreg.h"
#include "testsupport/surface.h"

#include "ui/look/tests/look_test.h"

using namespace looktest;

namespace looktest {

// The module of the running program itself, which carries the test bitmaps. GetModuleHandleA adds
// no reference, so nothing has to release the handle.
HINSTANCE Self() { return GetModuleHandleA(nullptr); }

// Expected colours come from the look's own lookup, not straight from Windows, so they follow
// whatever UseColours has set. They are read at the moment of the call: a legend built before
// UseColours keeps the old values.
COLORREF Sys(int index) { return UiSysColor(index); }
COLORREF Text() { return Sys(COLOR_BTNTEXT); }
COLORREF Shadow() { return Sys(COLOR_BTNSHADOW); }
COLORREF Face() { return Sys(COLOR_BTNFACE); }
COLORREF Light() { return Sys(COLOR_BTNHIGHLIGHT); }
COLORREF Frame() { return Sys(COLOR_WINDOWFRAME); }

// A colour-table value 0x00RRGGBB as a COLORREF.
COLORREF FromTable(uint32_t rrggbb) {
    // A COLORREF holds red in its low byte, a colour table entry holds it in the third, so the
    // outer bytes change places: 0x112233 becomes RGB(0x11, 0x22, 0x33), which is the number
    // 0x00332211.
    return RGB((rrggbb >> 16) & 0xff, (rrggbb >> 8) & 0xff, rrggbb & 0xff);
}

// Prints the COLORREF as a number, so blue comes first: pure red shows as 0000ff. The cast is
// there because %lx expects an unsigned long.
std::string Hex(COLORREF c) {
    char text[16];
    snprintf(text, sizeof text, "%06lx", static_cast<unsigned long>(c));
    return text;
}

// Compares the surface from (x0, y0) with a picture, one character a pixel ('?'
// not checked). Mismatching pixels show as 'X' in the picture the failure prints.
void ExpectPicture(const DibSurface &s, int x0, int y0, const std::vector<std::string> &rows,
                   const Legend &legend) {
    // Starts as a copy of the wanted picture, and only wrong pixels are overwritten. Cells marked
    // '?' therefore compare equal, and a single EXPECT_EQ at the end covers the whole picture.
    std::vector<std::string> seen = rows;
    std::string first;
    for (size_t y = 0; y < rows.size(); y++) {
        for (size_t x = 0; x < rows[y].size(); x++) {
            char c = rows[y][x];
            if (c == '?') continue;
            auto it = legend.find(c);
            // A character without a legend entry is a mistake in the test itself. ASSERT_NE leaves
            // only this helper, so the calling test goes on with its next check.
            ASSERT_NE(it, legend.end()) << "no colour for '" << c << "'";
            COLORREF got = s.pixel(x0 + static_cast<int>(x), y0 + static_cast<int>(y));
            if (got != it->second) {
                seen[y][x] = 'X';
                // Rows are walked from the top and each from the left, so this keeps the topmost,
                // then leftmost difference; later ones show only as 'X'.
                if (first.empty())
                    first = "first difference at (" + std::to_string(x0 + x) + ", " + std::to_string(y0 + y) +
                            "): " + Hex(got) + " for '" + c + "' " + Hex(it->second);
            }
        }
    }
    // Comparing the two string lists makes gtest print both pictures on a failure, with the
    // coordinates and the two colours of the first difference after them.
    EXPECT_EQ(seen, rows) << first;
}

}  // namespace looktest

namespace {

// Mirrors a picture along its main diagonal, turning one that points right into one that points
// down: {"ab", "cd"} becomes {"ac", "bd"}. It needs at least one row, and no row longer than the
// first, because the first row's length fixes the number of output rows.
std::vector<std::string> Transpose(const std::vector<std::string> &rows) {
    std::vector<std::string> out(rows[0].size(), std::string(rows.size(), '.'));
    for (size_t y = 0; y < rows.size(); y++)
        for (size_t x = 0; x < rows[y].size(); x++) out[x][y] = rows[y][x];
    return out;
}

}  // namespace

namespace looktest {

// Stops at the first difference. Only the size of the first surface bounds the loops, so both
// surfaces must have the same size, as they do in the tests here.
bool SamePixels(const DibSurface &a, const DibSurface &b) {
    for (int y = 0; y < a.height(); y++)
        for (int x = 0; x < a.width(); x++)
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
    return true;
}

// Takes references where the Win32 function of the same name takes pointers, so the argument types
// decide which of the two a call reaches.
bool EqualRect(const RECT &a, const RECT &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string RectText(const RECT &r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) +
           ", " + std::to_string(r.bottom) + ")";
}

// The colours the test sets in place of the system's to tell every role apart.
void UseColours(std::vector<std::pair<int, COLORREF>> colours) {
    // The look takes indexes and values as two parallel arrays, so the pairs are split in step and
    // entry i of one belongs to entry i of the other. The fixture's TearDown drops these colours
    // again, which keeps them out of the next test.
    std::vector<int> indexes;
    std::vector<COLORREF> values;
    for (auto &c : colours) {
        indexes.push_back(c.first);
        values.push_back(c.second);
    }
    UiSetSysColorsForTest(indexes.data(), values.data(), static_cast<int>(colours.size()));
}

}  // namespace looktest

namespace {

/* ---- Button frames ---------------------------------------------------------------- */

TEST_F(Look, FrameBevelFaceAndContentFollowTheState) {
    // A 10 x 8 button at (1, 1); H highlight, F face, D dark edge, W window frame,
    // S shadow, '.' untouched.
    const std::vector<std::string> up = {
        "HHHHHHHHHW", "HFFFFFFFDW", "HFFFFFFFDW", "HFFFFFFFDW",
        "HFFFFFFFDW", "HFFFFFFFDW", "HDDDDDDDDW", "WWWWWWWWWW",
    };
    // Pressed, the light changes sides: window frame and dark edge run along the top and left, the
    // highlight along the right and bottom. The highlight also owns the upper right and lower left
    // corner pixels, which belong to the window frame when the button is up.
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
    const Legend plain = {{'H', Light()}, {'F', Face()}, {'D', Shadow()}, {'W', Frame()}, {'.', kMagenta}};
    const Legend shaded = {{'H', Light()}, {'S', Shadow()}, {'W', Frame()}, {'.', kMagenta}};
    // The pictures and legends are held by pointer because several states share them: four cases
    // here must give the very same pressed picture.
    struct Case {
        const char *label;
        uint32_t flags;
        const std::vector<std::string> *picture;
        const Legend *legend;
        RECT content;
    };
    // For the button (1, 1, 11, 9) the content of the up state lies two pixels inside on each
    // side, (3, 3, 9, 7). The down states move it by (1, 1) to (4, 4, 10, 8) without changing its
    // size, so whatever is drawn inside appears to sink with the button.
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
        // One pixel of magenta is left on each side of the 10 x 8 button, so a line drawn too far
        // shows up in the count below: 120 - 80 = 40 pixels must keep the background.
        DibSurface s(12, 10, kMagenta);
        // An unlikely background colour, so that the check after the drawing can tell a restored
        // value from a default one.
        SetBkColor(s.dc(), RGB(1, 2, 3));
        RECT rect = {1, 1, 11, 9}, content = {};
        Ui3DDrawButtonFrame(s.dc(), &rect, &content, c.flags);
        ExpectPicture(s, 1, 1, *c.picture, *c.legend);
        EXPECT_EQ(s.count(kMagenta, 0, 0, 12, 10), 12 * 10 - 10 * 8) << "drawn outside the rectangle";
        EXPECT_TRUE(EqualRect(content, c.content)) << RectText(content);
        EXPECT_EQ(GetBkColor(s.dc()), RGB(1, 2, 3)) << "background colour not restored";
        // Without a content rectangle the same is drawn.
        DibSurface again(12, 10, kMagenta);
        // The content rectangle is an optional result. Passing null must change nothing on the
        // surface, so this repeats the drawing on a fresh background and compares.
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
    // The corner letter is looked up in the legend like the rest of the picture: with a round
    // border the four corner pixels must be painted in the face colour, so the magenta may not
    // remain there.
    const Case cases[] = {{"round", UI3D_BORDER, 'F'}, {"square", UI3D_BORDER | UI3D_SQUARE, 'W'}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        DibSurface s(12, 10, kMagenta);
        RECT rect = {0, 0, 12, 10}, content = {};
        Ui3DDrawButtonFrame(s.dc(), &rect, &content, c.flags);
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
        // The border takes one pixel on each side of (0, 0, 12, 10), leaving (1, 1, 11, 9) for an
        // ordinary up frame. Its content lies two pixels further in, which gives (3, 3, 9, 7), the
        // same as for the button without a border above.
        RECT expected = {3, 3, 9, 7};
        EXPECT_TRUE(EqualRect(content, expected)) << RectText(content);
    }
}

TEST_F(Look, CheckedFaceStaysFaceWhenShadowLooksLikeText) {
    // A display that shows the shadow as the text colour: the checked face is not
    // shaded, the bevel is still down.
    UseColours({{COLOR_BTNSHADOW, RGB(10, 20, 30)}, {COLOR_BTNTEXT, RGB(10, 20, 30)}});
    // Built after UseColours so that 'D' stands for the replaced shadow colour. The picture is the
    // pressed one: only the shading of the face is given up, not the sunken edges.
    const Legend legend = {{'H', Light()}, {'F', Face()}, {'D', Shadow()}, {'W', Frame()}};
    DibSurface s(10, 8, kMagenta);
    RECT rect = {0, 0, 10, 8}, content;
    Ui3DDrawButton(s.dc(), &rect, &content, UI3D_CHECKED);
    ExpectPicture(s, 0, 0,
                  {"WWWWWWWWWH", "WDDDDDDDFH", "WDFFFFFFFH", "WDFFFFFFFH", "WDFFFFFFFH", "WDFFFFFFFH",
                   "WFFFFFFFFH", "HHHHHHHHHH"},
                  legend);
}

// Unlike the frame tests, this one checks that the content handed back is filled completely, since
// callers draw their glyph or bitmap on top of it. Both content sizes are 16 x 12, so 192 pixels
// must have the face colour of the state.
TEST_F(Look, ButtonFillsItsContentWithTheFaceOfTheState) {
    struct Case {
        const char *label;
        uint32_t flags;
        COLORREF face;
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
        EXPECT_EQ(s.count(c.face, content.left, content.top, content.right, content.bottom), w * h);
    }
    // A disabled checked button is drawn exactly as a pressed one.
    DibSurface a(20, 16), b(20, 16);
    // Here the disabled bit is set on both sides and only checked and pressed differ, so equal
    // pixels show that disabling takes the special checked face away.
    RECT rect = {0, 0, 20, 16};
    Ui3DDrawButton(a.dc(), &rect, nullptr, UI3D_DISABLED | UI3D_CHECKED);
    Ui3DDrawButton(b.dc(), &rect, nullptr, UI3D_DISABLED | UI3D_PRESSED);
    EXPECT_TRUE(SamePixels(a, b));
}

/* ---- Glyphs ------------------------------------------------------------------------ */

TEST_F(Look, ArrowGlyphsAreCentredLinesGrowingByTwo) {
    int a = GetSystemMetrics(SM_CYCAPTION) / 2;
    // Arrow rectangles wider than half the caption height are narrowed before the arrow is placed.
    // With at least 8 here, the widest case below, 8 pixels, keeps its full width and the fixed
    // pictures hold on this display.
    ASSERT_GT(a, 7) << "the cases below assume that 7- and 8-pixel glyphs are not narrowed";
    const Legend legend = {{'T', Text()}, {'S', Shadow()}, {'H', Light()}, {'.', kMagenta}};
    struct Case {
        const char *label;
        uint32_t flags;
        int width, height;
        std::vector<std::string> picture;
    };
    // An arrow has half as many lines as its rectangle is wide, rounded down. 7 pixels give 3
    // lines, the first at (9 - 3) / 2 = 3; 8 pixels give 4 lines of 7, 5, 3 and 1 pixels, the
    // first at (8 - 4) / 2 = 2, with the last column left free.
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
        DibSurface s(c.width + 4, c.height + 4, kMagenta);
        // The rectangle does not start at the origin, so an arrow placed without adding the
        // rectangle's left and top would be found in the wrong spot.
        RECT rect = {2, 2, 2 + c.width, 2 + c.height};
        SetBkColor(s.dc(), RGB(1, 2, 3));
        Ui3DDrawArrowGlyph(s.dc(), &rect, c.flags);
        ExpectPicture(s, 2, 2, c.picture, legend);
        // Counts what was painted inside the rectangle; the whole surface may have lost just that
        // many magenta pixels. For the down arrow of 7 x 9 these are 5 + 3 + 1 = 9, so 143 - 9 =
        // 134 remain. For the cases that draw nothing all 143 must.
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
    // The sizes are built from the caption height, so they are too wide on whatever display the
    // test runs. The remainders 3, 0 and 1 give both even and odd differences to the limit, which
    // round differently.
    const Case cases[] = {
        {"down in a wide strip", UI3D_GLYPH_DOWN, 4 * a + 3, 9},
        {"up in a wide strip", UI3D_GLYPH_UP, 4 * a, 9},
        {"right in a tall strip", UI3D_GLYPH_RIGHT, 9, 4 * a + 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        bool vertical = c.flags != UI3D_GLYPH_RIGHT;
        int across = vertical ? c.width : c.height, along = vertical ? c.height : c.width;
        // The division cuts toward zero, so the narrowed width is a - 2 for an even difference and
        // a - 1 for an odd one. With a = 11, 47 pixels become 47 + 2 * (-18 - 1) = 9, and 44
        // pixels become 44 + 2 * (-16 - 1) = 10.
        int narrowed = across + 2 * ((a - across) / 2 - 1);
        // The length along the arrow limits the number of lines too. With a = 11 and the 9 pixels
        // above, n is min(9, 4) = 4, which makes 1 + 3 + 5 + 7 = 16 pixels.
        int n = std::min(along, narrowed / 2);
        DibSurface s(c.width, c.height, kMagenta);
        RECT rect = {0, 0, c.width, c.height};
        Ui3DDrawArrowGlyph(s.dc(), &rect, c.flags);
        // n lines of 1, 3, 5 ... pixels: n * n pixels, the widest 2n - 1 long,
        // centred on the narrowed rectangle's middle.
        EXPECT_EQ(s.count(Text()), n * n);
        // Start values that no arrow can produce: if nothing was drawn, both position checks fail
        // as well as the count.
        int first = across, last = -1;
        for (int i = 0; i < across; i++) {
            // Looks at a slice one pixel thick, a column for up and down arrows and a row for the
            // right arrow, so one loop measures the arrow's extent in all directions.
            bool any = vertical ? s.count(Text(), i, 0, i + 1, c.height) > 0
                                : s.count(Text(), 0, i, c.width, i + 1) > 0;
            if (any) {
                first = std::min(first, i);
                last = i;
            }
        }
        // The narrowed rectangle starts this far in. With a = 11 and 47 pixels, left is 19 and
        // centre 19 + 10 / 2 = 24, so the arrow must reach from 24 - 4 = 20 to 24 + 4 - 2 = 26,
        // the 7 pixels of its widest line.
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
    const std::vector<std::string> rightDisabled = {
        "HSS.....", "HSSSS...", "HSSSSSS.", "HSSSSSSH", "HSSSSHHH", "HSSHHH..", "HHHH....", "HH......",
    };
    // Left and up triangles stand two pixels further right (down) than their
    // rectangle, as the strips are laid from the right (bottom) edge outwards.
    std::vector<std::string> left;
    // Reversing each row mirrors the right triangle, and the two dots in front stand for the
    // shift. The rows are then 10 characters long, two more than the rectangle is wide.
    for (const std::string &row : right)
        left.push_back(std::string("..") + std::string(row.rbegin(), row.rend()));
    const std::vector<std::string> down = Transpose(right);
    // The same for up: two empty rows for the shift, then the rows of the down triangle from the
    // last to the first.
    std::vector<std::string> upPicture(2, "........");
    upPicture.insert(upPicture.end(), down.rbegin(), down.rend());
    struct Case {
        const char *label;
        uint32_t flags;
        std::vector<std::string> picture;
    };
    // The disabled pictures are written out for one direction and transposed for the other, which
    // also demands that both directions shade alike.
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
        // The corner triangle gets a 6 x 6 rectangle but a picture of seven rows: the first row
        // stays empty and the bottom edge falls one pixel below the rectangle. The margin of the
        // 14 x 14 surface makes room for this and for the shifted left and up triangles.
        RECT rect = c.flags & UI3D_GLYPH_CORNER ? RECT{2, 2, 8, 8} : RECT{2, 2, 10, 10};
        Ui3DDrawTriangleGlyph(s.dc(), &rect, c.flags);
        ExpectPicture(s, 2, 2, c.picture, legend);
        // The picture check sees only the area of the picture, so its painted cells are counted
        // and compared with the whole surface. The right triangle has 2 + 4 + 6 + 8 + 8 + 6 + 4 +
        // 2 = 40 of them, leaving 196 - 40 = 156 magenta pixels.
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
    // The small picture below holds only when the dialog font is large enough for the button to be
    // the limit. A character height of 13 gives e = 26 / 3 = 8 and 8 * 4 / 3 = 10, well over 6.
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
    // Makes sure that here the font and not the button sets the size: the room is 40 - 2 = 38.
    // With a character height of 13, e is 8, the inset 1 and the square (31, 31, 39, 39).
    ASSERT_LT(e * 4 / 3, 38);
    DibSurface big(40, 40, kMagenta), expected(40, 40, kMagenta);
    RECT large = {0, 0, 40, 40};
    // The down bit is used on purpose: the function places whichever triangle the flags name in
    // the corner square, and the expected surface draws the same one there directly.
    Ui3DDrawCornerGlyph(big.dc(), &large, UI3D_GLYPH_DOWN);
    int inset = std::min(e / 3, 1);
    RECT square = {40 - inset - e, 40 - inset - e, 40 - inset, 40 - inset};
    Ui3DDrawTriangleGlyph(expected.dc(), &square, UI3D_GLYPH_DOWN);
    EXPECT_TRUE(SamePixels(big, expected)) << "e " << e;
    // Two empty surfaces would also compare equal, so this demands that something was drawn.
    EXPECT_GT(big.count(Text()), 0);
}

TEST_F(Look, TextGlyphButtonShowsItsTextAndASmallArrow) {
    ASSERT_GT(GetSystemMetrics(SM_CYCAPTION) / 2, 8) << "the 8 x 8 arrow would be narrowed";
    DibSurface s(80, 20, kMagenta);
    // Font and text colour are noted before the call, because drawing text needs both changed and
    // the caller must get them back.
    HGDIOBJ font = GetCurrentObject(s.dc(), OBJ_FONT);
    SetTextColor(s.dc(), RGB(9, 9, 9));
    RECT rect = {0, 0, 80, 20};
    Ui3DDrawTextGlyphButton(s.dc(), &rect, UI3D_GLYPH_DOWN, "More");
    // Content (2, 2, 78, 18); the arrow in (66, 6, 74, 14): n = 4 rows from y 8.
    ExpectPicture(
        s, 66, 6,
        {"........", "........", "TTTTTTT.", ".TTTTT..", "..TTT...", "...T....", "........", "........"},
        {{'T', Text()}, {'.', Face()}});
    // Counts text up to x 62, four pixels short of the arrow's square, so the arrow cannot be
    // taken for text. The limit of 10 is loose because the letter shapes depend on the dialog
    // font.
    int textPixels = s.count(Text(), 2, 2, 62, 18);
    EXPECT_GT(textPixels, 10) << "no text";
    EXPECT_EQ(s.count(Text(), 2, 2, 6, 18), 0) << "text starts 4 pixels in";
    EXPECT_EQ(GetCurrentObject(s.dc(), OBJ_FONT), font);
    EXPECT_EQ(GetTextColor(s.dc()), RGB(9, 9, 9));

    // The glyph button puts the arrow in the whole content.
    DibSurface g(20, 20, kMagenta), expected(20, 20, kMagenta);
    RECT button = {0, 0, 20, 20}, content;
    // Rebuilds the glyph button from its two steps: the pressed button hands back its shifted
    // content, and the arrow is then drawn into all of it. Whether that content is narrowed does
    // not matter, as both sides treat it alike.
    Ui3DDrawGlyphButton(g.dc(), &button, UI3D_GLYPH_UP | UI3D_PRESSED);
    Ui3DDrawButton(expected.dc(), &button, &content, UI3D_PRESSED);
    Ui3DDrawArrowGlyph(expected.dc(), &content, UI3D_GLYPH_UP | UI3D_PRESSED);
    EXPECT_TRUE(SamePixels(g, expected));
    EXPECT_GT(g.count(Text()), 0);
}

}  // namespace
