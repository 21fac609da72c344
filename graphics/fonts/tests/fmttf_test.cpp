// Glyph outlines, the glyph rasteriser with its cache, and drawing runs of characters. What
// can be compared with the font files is written out for the fontTools and FreeType checks;
// the rest is checked here, against Wine's own text output where it draws the same thing.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/fonts/FMfntman.h"
#include "graphics/fonts/FMfntpriv.h"
#include "graphics/cgi/cgi.h"
#include "testsupport/fmtestenv.h"
#include "testsupport/heapcheck.h"
#include "testsupport/surface.h"

namespace {

// Follows a character from its outline through the glyph rasteriser and its cache to drawn text,
// and checks each stage. Hand-built and mutated native buffers go through Writer and Convert
// straight into the outline converter, without a font. The other tests share a started font
// manager and a context, and make and release their own fonts. The glyph cache outlives those
// fonts, so tests read its count before and after a step to tell which way a glyph was drawn.
const int kUnitsPerEm = 2048;


// Adds nothing to the shared set-up; it gives these tests a suite of their own and is the base of
// Drawing.
class Glyphs : public fmtest::StartedSuite {};

// ---- Outlines ----

TEST_F(Glyphs, OutlinesAtOneUnitPerPixelAreWrittenForTheFontCheck) {
    FILE *out = std::fopen(fmtest::WorkFile("outlines.txt").c_str(), "w");
    ASSERT_NE(out, nullptr);
    for (const char *name : {"DejaVu Sans", "Liberation Sans"}) {
        SCOPED_TRACE(name);
        // At this size one pixel is one font unit, so the points written out can be compared with
        // the font file's coordinates without scaling.
        const FontHandle font = FMCreateFont(ctx_, fmtest::FaceIndex(name), 0x40, kUnitsPerEm, nullptr, 0, 0);
        ASSERT_NE(font, 0);
        const std::string file = std::string(name[0] == 'D' ? "dejavu" : "liberation") + ".ttf";
        fmtest::DumpFont(ctx_->hdc, file);
        std::fprintf(out, "font %s\n", file.c_str());
        for (uint16_t code = 33; code <= 126; ++code) {
            const fmtest::Outline o = fmtest::ReadOutline(font, code);
            ASSERT_FALSE(o.points.empty()) << code;
            EXPECT_EQ(o.nodes[0] & 0x02, 0x02) << "the character's first node is marked";
            // Each glyph is a header with its code and point count, followed by that many lines of
            // x, y and node byte.
            std::fprintf(out, "g %d %d\n", code, static_cast<int>(o.points.size()));
            for (size_t i = 0; i < o.points.size(); ++i)
                std::fprintf(out, "%ld %ld %d\n", o.points[i].x, o.points[i].y, o.nodes[i]);
        }
        FMReleaseFont(font);
    }
    std::fclose(out);
}

// The top two bits of a node byte give its kind: 0 starts a figure, 1 is a line, 2 ends a curve
// and 3 is a curve's control point. 0x08 marks a closed figure, on its start and on its closing
// line, and 0x02 the first node of the character.
TEST_F(Glyphs, NodeBytesOfASquareLetterAndARoundOne) {
    const FontHandle font = FMCreateFont(ctx_, fmtest::FaceIndex("DejaVu Sans"), 0x40, kUnitsPerEm, nullptr, 0, 0);
    const fmtest::Outline h = fmtest::ReadOutline(font, 'H');
    // The start and eleven lines visit the twelve corners, and one more line leads back to the
    // start, which makes 13 nodes. The first byte 0x0A is a start with 0x08 and 0x02 set; the
    // last, 0x48, is a line with 0x08 set.
    ASSERT_EQ(h.nodes.size(), 13u) << "twelve corners and the closing line";
    EXPECT_EQ(h.nodes.front(), 0x0A);
    EXPECT_EQ(h.nodes.back(), 0x48);
    for (size_t i = 1; i + 1 < h.nodes.size(); ++i) {
        EXPECT_EQ(h.nodes[i], 0x44) << i;
    }

    const fmtest::Outline o = fmtest::ReadOutline(font, 'O');
    int figures = 0, curveEnds = 0;
    for (size_t i = 0; i < o.nodes.size(); ++i) {
        const int kind = o.nodes[i] >> 6;
        figures += kind == 0;
        if (kind == 2) {
            ++curveEnds;
            EXPECT_EQ(o.nodes[i] & 0x30, 0x10) << "smooth join at " << i;
        }
        if (kind == 0) {
            EXPECT_EQ(o.nodes[i] & 0x38, 0x18) << "closed, smooth start at " << i;
        }
    }
    // The outer and the inner ring are separate figures. Four curves for each is the least
    // expected, hence at least 8 curve ends.
    EXPECT_EQ(figures, 2);
    EXPECT_GE(curveEnds, 8);
    const fmtest::Outline blank = fmtest::ReadOutline(font, ' ');
    EXPECT_TRUE(blank.points.empty());
    // Cached codes come back as equal copies.
    const fmtest::Outline again = fmtest::ReadOutline(font, 'O');
    ASSERT_EQ(again.points.size(), o.points.size());
    EXPECT_EQ(0, std::memcmp(again.points.data(), o.points.data(), o.points.size() * sizeof(POINT)));
    FMReleaseFont(font);
}

// The matrix scale enlarges the font that is realised but must not show in the outline, which
// stays in the units of the unscaled size. 20480 / 2 is still above 8000 and 20480 / 3, about
// 6827, is below it. Points may differ by up to 2 units through rounding; the number of points and
// the node bytes must agree exactly.
TEST_F(Glyphs, AFontAbove8000PixelsGivesTheSameOutline) {
    const int face = fmtest::FaceIndex("DejaVu Sans");
    AffineMatrix ten;
    MtxIdentity(&ten);
    MtxScaleAbout(&ten, 10, 10, 0, 0);
    const FontHandle plain = FMCreateFont(ctx_, face, 0x40, kUnitsPerEm, nullptr, 0, 0);
    const FontHandle big = FMCreateFont(ctx_, face, 0x40, kUnitsPerEm, &ten, 0, 0);  // 20480 pixels: k = 3
    ASSERT_TRUE(plain && big);
    for (uint16_t code : {'a', 'g', 'Q', '&', '8'}) {
        SCOPED_TRACE(code);
        const fmtest::Outline a = fmtest::ReadOutline(plain, code), b = fmtest::ReadOutline(big, code);
        ASSERT_EQ(a.points.size(), b.points.size());
        for (size_t i = 0; i < a.points.size(); ++i) {
            EXPECT_NEAR(a.points[i].x, b.points[i].x, 2) << i;
            EXPECT_NEAR(a.points[i].y, b.points[i].y, 2) << i;
            EXPECT_EQ(a.nodes[i], b.nodes[i]) << i;
        }
    }
    FMReleaseFont(big);
    FMReleaseFont(plain);
}

// ---- Native outline buffers ----

struct Writer {
    // Builds a buffer in the GGO_NATIVE layout by hand, low byte first: a contour header, then
    // records of a type, a count and their points. Each contour() needs a matching close(),
    // because the size in the header is not known until its records are written.
    std::vector<uint8_t> bytes;
    void u16(uint16_t v) { bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8)}); }
    void u32(uint32_t v) { u16(uint16_t(v)), u16(uint16_t(v >> 16)); }
    // Coordinates are 16.16 fixed point with the fraction in the low word, so a whole number is
    // shifted up by 16: 300 becomes 0x012C0000 and -2 becomes 0xFFFE0000.
    void pt(int x, int y) { u32(uint32_t(x) << 16), u32(uint32_t(y) << 16); }
    // Writes the 16 byte header with a size of 0 and returns its offset, so that close() can fill
    // the size in. An offset stays valid when the vector grows, which a pointer would not.
    size_t contour(int x, int y) {
        const size_t at = bytes.size();
        u32(0), u32(TT_POLYGON_TYPE), pt(x, y);
        return at;
    }
    // The size runs from the header's first byte to the end of the last record, so a contour
    // without records has a size of 16.
    void close(size_t at) {
        const uint32_t cb = uint32_t(bytes.size() - at);
        std::memcpy(&bytes[at], &cb, 4);
    }
    void record(uint16_t type, std::initializer_list<POINT> points) {
        u16(type), u16(uint16_t(points.size()));
        for (POINT p : points) pt(p.x, p.y);
    }
};

struct Converted {
    int ok;
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
};

// Copies the converter's arrays into vectors and frees the originals, which belong to the caller.
// The pointers start as null, so the frees do nothing when the converter has set none. The vectors
// stay empty on failure.
Converted Convert(const std::vector<uint8_t> &b) {
    Converted c{0, {}, {}};
    POINT *p = nullptr;
    uint8_t *n = nullptr;
    int count = -1;
    c.ok = FMConvertTrueTypeOutline(b.data(), uint32_t(b.size()), &p, &n, &count);
    if (c.ok) {
        c.points.assign(p, p + count);
        c.nodes.assign(n, n + count);
    }
    std::free(p);
    std::free(n);
    return c;
}

// A contour that ends away from its start gets one closing line; one that already ends there must
// not get a second node at the same place. The three blocks try an exact return, a return that is
// off by a fraction, and a contour that needs the line.
TEST(NativeOutline, ClosingLinesAndStarts) {
    {  // the last quadratic lands on the start: no closing line
        Writer w;
        const size_t c = w.contour(0, 0);
        w.record(TT_PRIM_LINE, {{300, 0}});
        w.record(TT_PRIM_QSPLINE, {{300, 300}, {0, 0}});
        w.close(c);
        const Converted r = Convert(w.bytes);
        ASSERT_TRUE(r.ok);
        // The five nodes are the start, one line, and the two control points and end of the cubic
        // curve made from the quadratic.
        ASSERT_EQ(r.nodes.size(), 5u);
        EXPECT_EQ(r.nodes.back() >> 6, 2);
        EXPECT_EQ(r.points[2].x, 300);  // 2/3 of the way to the control point
        EXPECT_EQ(r.points[2].y, 200);
        // The second control point lies two thirds of the way from the curve's end to the
        // quadratic control point: from (0,0) toward (300,300) that is (200,200).
        EXPECT_EQ(r.points[3].x, 200);
        EXPECT_EQ(r.points[3].y, 200);
    }
    {  // a start at a whole negative coordinate stays there, and a contour coming back to
       // it through a fraction just below closes without a spurious line
        Writer w;
        const size_t c = w.contour(-2, -3);
        w.record(TT_PRIM_LINE, {{100, -3}, {100, 100}});
        // -2 * 65536 - 0x40 is 0xFFFDFFC0, whose high word alone reads as -3. Taking that word
        // would move the end to (-3,-4), away from the start, and bring in a closing line as a
        // fifth node; rounding gives (-2,-3).
        w.u16(TT_PRIM_LINE), w.u16(1), w.u32(uint32_t(-2 * 65536 - 0x40)), w.u32(uint32_t(-3 * 65536 - 0x40));
        w.close(c);
        const Converted r = Convert(w.bytes);
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.points.size(), 4u);
        EXPECT_EQ(r.points[0].x, -2);
        EXPECT_EQ(r.points[0].y, -3);
        EXPECT_EQ(r.points[3].x, -2);
        EXPECT_EQ(r.points[3].y, -3);
        EXPECT_EQ(r.nodes[3] & 0xC0, 0x40);
    }
    {  // ends elsewhere: a closing line 0x48; an empty contour before it collapses
        Writer w;
        // This contour is a header and nothing else. It must leave no node behind, so that the
        // first node of the result is the start of the next contour.
        const size_t e = w.contour(50, 50);
        w.close(e);
        const size_t c = w.contour(0, 0);
        w.record(TT_PRIM_LINE, {{100, 0}, {100, 100}});
        w.close(c);
        const Converted r = Convert(w.bytes);
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.nodes.size(), 4u);
        EXPECT_EQ(r.points[0].x, 0);
        EXPECT_EQ(r.nodes[0] & 0xC0, 0);
        EXPECT_EQ(r.nodes[3] & 0xC8, 0x48);
        EXPECT_EQ(r.points[3].x, 0);
        EXPECT_EQ(r.points[3].y, 0);
    }
}

// Each case breaks one rule of the layout and must be refused as a whole. The undamaged buffer is
// converted first, so that a refusal can be put down to the edit.
TEST(NativeOutline, DamagedBuffersFail) {
    Writer good;
    const size_t c = good.contour(0, 0);
    good.record(TT_PRIM_LINE, {{100, 0}, {100, 100}});
    good.record(TT_PRIM_QSPLINE, {{0, 100}, {0, 50}});
    good.close(c);
    ASSERT_TRUE(Convert(good.bytes).ok);
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Changes one byte in a copy of the good buffer. Its header fills bytes 0 to 15, with the size
    // in the first four; the first record has its type at 16 and its count at 18. The whole buffer
    // is 56 bytes long.
    auto edit = [&](const char *what, size_t at, uint8_t value) {
        std::vector<uint8_t> b = good.bytes;
        b[at] = value;
        cases.push_back({what, b});
    };
    edit("unknown record type", 16, 7);
    // Fifty points would need 400 bytes, far more than the contour has left.
    edit("record count beyond the contour", 18, 50);
    edit("contour size beyond the buffer", 0, 0xF0);
    // A size of 8 would end the contour inside its own 16 byte header.
    edit("contour size below its header", 0, 8);
    {
        std::vector<uint8_t> b = good.bytes;
        b.resize(b.size() - 3);
        cases.push_back({"truncated", b});
    }
    {
        Writer w;
        const size_t k = w.contour(0, 0);
        // A quadratic record needs at least a control point and an end point, so a single point
        // makes no curve.
        w.record(TT_PRIM_QSPLINE, {{10, 10}});
        w.close(k);
        cases.push_back({"spline of one point", w.bytes});
    }
    for (const Case &k : cases) EXPECT_EQ(Convert(k.bytes).ok, 0) << k.what;
}

// Damages a real glyph's buffer 5000 times. Whether a given round converts does not matter; the
// heaps must stay intact, and any result that is accepted must still be well formed.
TEST_F(Glyphs, ThousandsOfMutatedNativeBuffersParseSafely) {
    const FontHandle font = FMCreateFont(ctx_, fmtest::FaceIndex("DejaVu Sans"), 0x40, 200, nullptr, 0, 0);
    GLYPHMETRICS gm;
    // A FIXED holds its fraction first and then its whole part, so {0, 1} is 1.0 and this is the
    // identity.
    MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    const DWORD size = GetGlyphOutlineA(ctx_->hdc, '&', GGO_NATIVE, &gm, 0, nullptr, &identity);
    ASSERT_NE(size, GDI_ERROR);
    std::vector<uint8_t> native(size);
    ASSERT_EQ(GetGlyphOutlineA(ctx_->hdc, '&', GGO_NATIVE, &gm, size, native.data(), &identity), size);
    ASSERT_TRUE(Convert(native).ok);
    // The fixed seed gives the same edits in every run, so the round number in a failure message
    // is enough to find the buffer again.
    std::mt19937 random(20261213);
    int parsed = 0;
    for (int round = 0; round < 5000; ++round) {
        std::vector<uint8_t> b = native;
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % b.size();
            switch (random() % 4) {
            case 0: b[at] = uint8_t(random()); break;
            case 1: b[at] ^= uint8_t(1u << (random() % 8)); break;
            // At least one byte is left, because a later edit in the same round takes a remainder
            // by b.size().
            case 2: b.resize(std::max<size_t>(1, at)); break;
            default: b[at] = uint8_t(0xFF); break;
            }
        }
        const Converted r = Convert(b);
        EXPECT_HEAPS_SOUND("round " << round);
        if (r.ok) {
            ++parsed;
            ASSERT_LE(r.points.size(), 0xFFFFu);
            // Curves are two control points and an end, always.
            for (size_t i = 0; i < r.nodes.size(); ++i) {
                if (r.nodes[i] >> 6 != 2) continue;
                // Makes sure that the two nodes before the curve end exist before they are read.
                ASSERT_GE(i, 2u);
                ASSERT_EQ(r.nodes[i - 1] >> 6, 3);
                ASSERT_EQ(r.nodes[i - 2] >> 6, 3);
            }
            if (!r.nodes.empty()) {
                EXPECT_LT(r.nodes[0], 64) << "a figure starts first";
            }
        }
    }
    // If no round converted, the checks on the results would never have run.
    EXPECT_GT(parsed, 0);
    FMReleaseFont(font);
}

// ---- Rasteriser ----

void WriteRaster(FILE *out, uint16_t code, int w, int h, int x0, int y0, const uint8_t *bits) {
    // Rows are padded to whole 16-bit words: a width of 16 takes 2 bytes and a width of 17 takes
    // 4.
    const int rowBytes = (w + 15) / 16 * 2;
    std::fprintf(out, "r %d %d %d %d %d", code, w, h, x0, y0);
    for (int r = 0; r < h; ++r) {
        std::fprintf(out, " ");
        for (int b = 0; b < rowBytes; ++b) std::fprintf(out, "%02x", bits[r * rowBytes + b]);
    }
    std::fprintf(out, "\n");
}

TEST_F(Glyphs, RasterisedGlyphsAreWrittenForTheFreeTypeCheck) {
    const int face = fmtest::FaceIndex("DejaVu Sans");
    FILE *out = std::fopen(fmtest::WorkFile("raster.txt").c_str(), "w");
    ASSERT_NE(out, nullptr);
    struct Case {
        int size;
        double a, b, c, d;
    } cases[] = {{56, 1, 0, 0, 1}, {72, 1, 0.35, 0, 1}, {60, 1.4, 0, 0.2, 0.9}};
    bool dumped = false;
    for (const Case &k : cases) {
        AffineMatrix m;
        MtxIdentity(&m);
        // The middle two values change places: the setter takes a, c, b, d, while the case and the
        // line written for the check list a, b, c, d. The second case's 0.35 is thus passed third,
        // as in the other skews here.
        MtxSetLinear(&m, k.a, k.c, k.b, k.d);
        const FontHandle font = FMCreateFont(ctx_, face, 0x40, k.size, &m, 0, 0);
        ASSERT_NE(font, 0);
        // The three fonts differ in size and matrix but come from one face, so its file is dumped
        // once, while the first of them is current in the context.
        if (!dumped) fmtest::DumpFont(ctx_->hdc, "dejavu.ttf");
        dumped = true;
        std::fprintf(out, "font dejavu.ttf size %d matrix %g %g %g %g\n", k.size, k.a, k.b, k.c, k.d);
        for (const char *set : {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz", "0123456789&@%"}) {
            for (const char *p = set; *p; ++p) {
                int w, h, x0, y0;
                const uint8_t *bits = nullptr;
                ASSERT_TRUE(FMRasterizeGlyph(ctx_, font, uint16_t(*p), &w, &h, &x0, &y0, &bits)) << *p;
                WriteRaster(out, uint16_t(*p), w, h, x0, y0, bits);
            }
        }
        FMReleaseFont(font);
    }
    std::fclose(out);
}

TEST_F(Glyphs, SecondRasterisationIsACacheHit) {
    const FontHandle font = FMCreateFont(ctx_, fmtest::FaceIndex("Liberation Sans"), 0x40, 37, nullptr, 0, 0);
    int w1, h1, x1, y1, w2, h2, x2, y2;
    const uint8_t *bits = nullptr;
    ASSERT_TRUE(FMRasterizeGlyph(ctx_, font, 'R', &w1, &h1, &x1, &y1, &bits));
    // Copied because the second call sets bits again; comparing through the pointer alone could
    // compare a bitmap with itself.
    const std::vector<uint8_t> first(bits, bits + (w1 + 15) / 16 * 2 * h1);
    const int stored = FMGlyphCacheCount();
    ASSERT_TRUE(FMRasterizeGlyph(ctx_, font, 'R', &w2, &h2, &x2, &y2, &bits));
    // An unchanged count shows that the second call found the stored glyph and did not add
    // another.
    EXPECT_EQ(FMGlyphCacheCount(), stored);
    EXPECT_EQ(w1, w2);
    EXPECT_EQ(h1, h2);
    EXPECT_EQ(x1, x2);
    EXPECT_EQ(y1, y2);
    EXPECT_EQ(0, std::memcmp(first.data(), bits, first.size()));
    FMReleaseFont(font);
}

TEST_F(Glyphs, TheCacheKeepsContextsOfDifferentScaleApart) {
    const FontHandle font = FMCreateFont(ctx_, fmtest::FaceIndex("Liberation Sans"), 0x40, 41, nullptr, 0, 0);
    int w1, h1, w2, h2;
    ASSERT_TRUE(FMRasterizeGlyph(ctx_, font, 'M', &w1, &h1, nullptr, nullptr, nullptr));
    CGIContext *doubled = CGIGetDC(nullptr);
    // Mode 8 is MM_ANISOTROPIC. It is set before the extents because GDI ignores them in the fixed
    // mapping modes; 1 to 2 then doubles both axes.
    CGISetMapMode(doubled, 8);
    CGISetWindowExt(doubled, 1, 1);
    CGISetViewportExt(doubled, 2, 2);
    ASSERT_TRUE(FMRasterizeGlyph(doubled, font, 'M', &w2, &h2, nullptr, nullptr, nullptr));
    // A bitmap is two pixels larger than the glyph's box in each direction, and only the box
    // scales. A width of 40 is a box of 38, which doubles to 76 and gives a bitmap of about 78.
    EXPECT_NEAR(w2 - 2, 2 * (w1 - 2), 2);
    EXPECT_NEAR(h2 - 2, 2 * (h1 - 2), 2);
    // Asked again through the first context, the glyph must come back at its first size. A cache
    // that ignored the context's scale could answer with the doubled bitmap.
    ASSERT_TRUE(FMRasterizeGlyph(ctx_, font, 'M', &w2, &h2, nullptr, nullptr, nullptr));
    EXPECT_EQ(w2, w1);
    EXPECT_EQ(h2, h1);
    CGIReleaseDC(nullptr, doubled);
    FMReleaseFont(font);
}

TEST_F(Glyphs, AGlyph1999PixelsWideIsRefused) {
    // A thin 'T' (its ink starts at the origin, so the box stays inside the glyph range)
    // stretched wider in steps of about a quarter pixel: bitmaps grow to 2000 pixels (a box
    // 1998 wide) and the step past that (a box 1999 wide) is refused.
    const int face = fmtest::FaceIndex("DejaVu Sans");
    int widest = 0, previous = 0, firstRefusalAfter = -1;
    for (double sx = 79; sx < 83; sx += 0.01) {
        AffineMatrix m;
        MtxIdentity(&m);
        MtxSetLinear(&m, sx, 0, 0, 1);
        const FontHandle font = FMCreateFont(nullptr, face, 0x40, 40, &m, 0, 0);
        ASSERT_NE(font, 0);
        int w = 0;
        CGIContext *screen = CGIGetDC(nullptr);
        const int ok = FMRasterizeGlyph(screen, font, 'T', &w, nullptr, nullptr, nullptr, nullptr);
        CGIReleaseDC(nullptr, screen);
        FMReleaseFont(font);
        if (ok) {
            EXPECT_LE(w, 2000) << sx;
        }
        // Keeps the width of the last bitmap made before the first refusal. It stays at -1 if
        // nothing is refused, and then the check after the loop fails.
        if (!ok && firstRefusalAfter < 0) firstRefusalAfter = previous;
        widest = std::max(widest, ok ? w : 0);
        previous = ok ? w : 0;
    }
    EXPECT_EQ(widest, 2000);
    // A step can widen the box by a little more than a pixel when the font's whole-pixel
    // size moves up too.
    EXPECT_GE(firstRefusalAfter, 1999) << "the first refusal comes right after a bitmap of 1999-2000 pixels";
}

TEST_F(Glyphs, TheCacheStopsAt400) {
    const FontHandle font = FMCreateFont(ctx_, fmtest::FaceIndex("DejaVu Sans"), 0x40, 19, nullptr, 0, 0);
    int size = 19;
    FontHandle current = font;
    // A round adds up to 94 glyphs, codes 33 to 126, so an empty cache is full in the fifth. Each
    // round uses a new size, since the same size would only hit what is stored. The limit of 20
    // rounds ends the loop if the count stops growing.
    for (int round = 0; FMGlyphCacheCount() < 400 && round < 20; ++round) {
        for (uint16_t code = 33; code <= 126; ++code)
            ASSERT_TRUE(FMRasterizeGlyph(ctx_, current, code, nullptr, nullptr, nullptr, nullptr, nullptr));
        FMReleaseFont(current);
        current = FMCreateFont(ctx_, fmtest::FaceIndex("DejaVu Sans"), 0x40, ++size, nullptr, 0, 0);
    }
    EXPECT_EQ(FMGlyphCacheCount(), 400);
    int w = 0;
    // A full cache must not stop rasterising: the glyph is still made and measured, but it is not
    // stored, so the count stays at 400.
    EXPECT_TRUE(FMRasterizeGlyph(ctx_, current, 'Q', &w, nullptr, nullptr, nullptr, nullptr));
    EXPECT_GT(w, 2);
    EXPECT_EQ(FMGlyphCacheCount(), 400);
    FMReleaseFont(current);
}

// Live GDI objects of this process. Wine's GetGuiResources counts nothing (it answers 0): there
// every entry of the process's handle table is asked, a handle without its generation part
// naming the entry whatever its generation.
int GdiObjects() {
    const DWORD counted = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (counted) return static_cast<int>(counted);
    int live = 0;
    // GetObjectType answers 0 for a value that names no object, so each live handle adds one.
    for (uintptr_t i = 1; i < 0x10000; ++i) live += GetObjectType(reinterpret_cast<HGDIOBJ>(i)) != 0;
    return live;
}

// Watches the memory context that a slot makes for reading outlines: made on first use, kept for
// further characters, and deleted when the last hold on the font goes. The count of GDI objects at
// the end shows whether any were left behind.
TEST_F(Glyphs, EachSlotKeepsOneOutlineContextWhileItsFontLives) {
    const int face = fmtest::FaceIndex("DejaVu Sans");
    // Only the converter's success is of interest here; the arrays belong to the caller and are
    // freed at once.
    auto outlineOf = [](FontHandle font, uint16_t code) {
        POINT *points = nullptr;
        uint8_t *nodes = nullptr;
        int count = 0;
        const int ok = FMBuildGlyphOutline(font, code, &points, &nodes, &count);
        std::free(points);
        std::free(nodes);
        return ok;
    };
    // The system keeps objects it makes for the first contexts and fonts.
    const FontHandle first = FMCreateFont(ctx_, face, 0x40, 23, nullptr, 0, 0);
    ASSERT_TRUE(FMRasterizeGlyph(ctx_, first, 'a', nullptr, nullptr, nullptr, nullptr, nullptr));
    FMReleaseFont(first);
    const int before = GdiObjects();
    // Three times as many fonts as slots: every slot is freed and used again. Every fifth font
    // has small capitals (its lower-case letters come from a second slot); every seventh is a
    // private one, held twice.
    for (int round = 0; round < 3 * FM_SLOT_COUNT; ++round) {
        SCOPED_TRACE(round);
        // Rounds 4, 9, 14 and so on have small capitals, and rounds 3, 10, 17 and so on are
        // private. Round 24 is the first to be both, which tests a linked font below a font held
        // twice.
        const bool smallCaps = round % 5 == 4, shared = round % 7 == 3;
        const uint32_t style = smallCaps ? 0x40 | (1u << FM_CAPITALS_SHIFT) : 0x40;
        // The size grows with the round, so each round realises a new font and does not get an
        // earlier one back.
        const FontHandle font = FMCreateFont(shared ? nullptr : ctx_, face, style, 30 + round, nullptr, 0, 0);
        ASSERT_NE(font, 0);
        FontSlot *slot = FMSlotOf(font);
        HDC dc = nullptr;
        for (uint16_t code : {'Q', 'W', 'a', 'x'}) {
            ASSERT_TRUE(outlineOf(font, code)) << code;
            ASSERT_TRUE(FMRasterizeGlyph(ctx_, font, code, nullptr, nullptr, nullptr, nullptr, nullptr))
                << code;
            // Remembers the context made for the first character. The capitals are served by this
            // slot; in small-capital rounds 'a' and 'x' go to the linked font's slot.
            if (!dc) dc = slot->outlineDC;
            EXPECT_EQ(slot->outlineDC, dc) << "made once for the slot";
        }
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(GetObjectType(dc), DWORD(OBJ_MEMDC));
        EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), slot->gdiFont);
        // The linked handle and its context are read while the font is held; after the release the
        // slot can no longer be asked for them.
        const FontHandle smaller = slot->linkedFont;
        HDC lower = smallCaps ? FMSlotOf(smaller)->outlineDC : nullptr;
        if (smallCaps) {
            ASSERT_NE(lower, nullptr);
            EXPECT_NE(lower, dc);
        }
        if (shared) {
            // Asking for the same private font again returns the same handle and adds a hold, so
            // the first release must leave the context alive and the second deletes it.
            EXPECT_EQ(FMCreateFont(nullptr, face, style, 30 + round, nullptr, 0, 0), font);
            FMReleaseFont(font);
            EXPECT_EQ(GetObjectType(dc), DWORD(OBJ_MEMDC)) << "the font is still held";
        }
        FMReleaseFont(font);
        EXPECT_EQ(GetObjectType(dc), 0u) << "deleted with the font";
        if (smallCaps) {
            EXPECT_EQ(FMSlotOf(smaller), nullptr)
                << "the smaller font is let go with the font, however often held";
            EXPECT_EQ(GetObjectType(lower), 0u) << "deleted with the smaller font";
        }
    }
    EXPECT_EQ(GdiObjects(), before);
}

// ---- Drawing ----

class Drawing : public Glyphs {
protected:
    // Fixes the face and the font file that the tests of this suite share, and leaves the drawing
    // and the record in the file to DrawCase.
    fmtest::InkBox Draw(FILE *out, const char *name, testsupport::DibSurface &surface, int size, const AffineMatrix &m,
                        const char *text, POINT origin) {
        return fmtest::DrawCase(out, name, surface, "DejaVu Sans", "dejavu.ttf", size, m, text, origin);
    }
};

TEST_F(Drawing, DirectRasterisedAndFilledRunsAreWrittenForTheFontCheck) {
    FILE *out = std::fopen(fmtest::WorkFile("draw.txt").c_str(), "w");
    ASSERT_NE(out, nullptr);
    {
        const FontHandle dump = FMCreateFont(ctx_, fmtest::FaceIndex("DejaVu Sans"), 0x40, 100, nullptr, 0, 0);
        fmtest::DumpFont(ctx_->hdc, "dejavu.ttf");
        FMReleaseFont(dump);
    }
    AffineMatrix identity, skew;
    MtxIdentity(&identity);
    MtxIdentity(&skew);
    MtxSetLinear(&skew, 1, 0, 0.35, 1);
    MtxSetOffset(&skew, 40, 0);

    testsupport::DibSurface direct(900, 200);
    // The cache count tells the three ways of drawing apart: text and filled outlines leave it
    // alone, and glyphs that are rasterised for the first time raise it.
    const int before = FMGlyphCacheCount();
    fmtest::InkBox box = Draw(out, "direct", direct, 60, identity, "Kartografie", POINT{20, 120});
    EXPECT_GT(box.pixels, 500);
    EXPECT_EQ(FMGlyphCacheCount(), before) << "drawn as text";

    testsupport::DibSurface rasterised(900, 200);
    box = Draw(out, "rasterised", rasterised, 60, skew, "Kartografie", POINT{20, 120});
    EXPECT_GT(box.pixels, 500);
    EXPECT_GT(FMGlyphCacheCount(), before) << "drawn through the rasteriser";

    testsupport::DibSurface filled(4400, 2600);
    const int cached = FMGlyphCacheCount();
    box = Draw(out, "filled", filled, 2100, skew, "Ag", POINT{60, 2000});
    EXPECT_GT(box.pixels, 100000);
    EXPECT_EQ(FMGlyphCacheCount(), cached) << "too large for the rasteriser";
    std::fclose(out);
}

TEST_F(Drawing, FilledOutlinesMatchTheSystemsTransformedText) {
    // The same skewed run, 2100 pixels high, filled by the font manager and drawn by the system
    // through a world transform: the two inks agree but for their edges.
    AffineMatrix skew;
    MtxIdentity(&skew);
    MtxSetLinear(&skew, 1, 0, 0.35, 1);
    testsupport::DibSurface mine(4000, 2600), theirs(4000, 2600);
    // DrawCase writes a record of what it draws; this test has no use for it, so the record goes
    // to a temporary file.
    FILE *scratch = std::tmpfile();
    const POINT origin{60, 2000};
    const fmtest::InkBox box = fmtest::DrawCase(scratch, "filled_again", mine, "DejaVu Sans", "dejavu.ttf", 2100, skew,
                                                "Ag", origin);
    std::fclose(scratch);
    ASSERT_GT(box.pixels, 100000);
    CGIContext *ctx = CGIAttachDC(mine.dc());
    const FontHandle font = FMCreateFont(ctx, fmtest::FaceIndex("DejaVu Sans"), 0x40, 2100, &skew, 0, 0);
    const uint16_t a = 'A';
    int32_t advance = 0;
    // The second letter is placed by the font manager's own advance in both pictures, so that a
    // difference in spacing can't hide or imitate a difference in shape.
    FMGetCharWidths(font, &a, 1, &advance);
    FMReleaseFont(font);
    CGIDetachDC(ctx);
    LOGFONTA lf{};
    // A negative height asks for the em size, which is how the font manager's sizes are meant; a
    // positive one would include the internal leading and give smaller letters.
    lf.lfHeight = -2100;
    std::strcpy(lf.lfFaceName, "DejaVu Sans");
    HFONT system = CreateFontIndirectA(&lf);
    HDC dc = theirs.dc();
    // SetWorldTransform fails unless the context is in the advanced graphics mode.
    SetGraphicsMode(dc, GM_ADVANCED);
    POINT start = origin;
    MtxTransformPoints(&start, &skew, 1);
    XFORM xf = {1, 0, -0.35f, 1, float(start.x), float(start.y)};
    SetWorldTransform(dc, &xf);
    HGDIOBJ old = SelectObject(dc, system);
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_BASELINE);
    INT dx[2] = {advance, 0};
    ExtTextOutA(dc, 0, 0, 0, nullptr, "Ag", 2, dx);
    SelectObject(dc, old);
    DeleteObject(system);
    // GDI may hold back drawing calls in a batch, so they are flushed before the pixels are read
    // directly.
    GdiFlush();
    long both = 0, either = 0;
    for (int i = 0; i < mine.width() * mine.height(); ++i) {
        const bool m = (mine.bits()[i] & 0xFFFFFF) != 0xFFFFFF, t = (theirs.bits()[i] & 0xFFFFFF) != 0xFFFFFF;
        both += m && t;
        either += m || t;
    }
    ASSERT_GT(either, 0);
    // Compares the shared ink with the ink of both pictures together. 300000 shared pixels out of
    // 303000 give 0.990 and pass; 295000 would give 0.974 and fail.
    EXPECT_GT(double(both) / double(either), 0.985);
    theirs.saveBmp(fmtest::WorkFile("filled_system.bmp"));
}

TEST_F(Drawing, DirectRunMatchesTheSystemsOwnTextOutput) {
    // 120 double-byte characters on one line: more bytes than one batch holds.
    for (const char *name : {"IPAGothic", "DejaVu Sans"}) {
        SCOPED_TRACE(name);
        const bool jp = name[0] == 'I';
        testsupport::DibSurface mine(2700, 60), theirs(2700, 60);
        CGIContext *ctx = CGIAttachDC(mine.dc());
        // The font manager paints its text in the brush colour; black matches the default text
        // colour used on the other surface.
        SelectObject(mine.dc(), GetStockObject(BLACK_BRUSH));
        const FontHandle font = FMCreateFont(ctx, fmtest::FaceIndex(name), 0x40, 20, nullptr, 0, 0);
        ASSERT_NE(font, 0);
        std::vector<uint16_t> codes;
        std::string bytes;
        for (int i = 0; i < 120; ++i) {
            const uint16_t code = jp ? uint16_t(0x82A0 + 2 * (i % 40)) : uint16_t('A' + i % 26);
            codes.push_back(code);
            // Double-byte characters go into the string lead byte first, as the ANSI text calls
            // expect them.
            if (code > 255) bytes += char(code >> 8);
            bytes += char(code & 0xFF);
        }
        std::vector<int32_t> widths(codes.size()), positions;
        ASSERT_TRUE(FMGetCharWidths(font, codes.data(), int(codes.size()), widths.data()));
        std::vector<INT> dx;
        int x = 5;
        for (size_t i = 0; i < codes.size(); ++i) {
            positions.push_back(x);
            positions.push_back(40);
            dx.push_back(widths[i]);
            // ExtTextOutA takes one advance for each byte, not for each character. The lead byte
            // carries the full width and the trail byte 0, so 120 double-byte characters need 240
            // entries.
            if (codes[i] > 255) dx.push_back(0);
            x += widths[i];
        }
        const std::vector<uint16_t> original = codes;
        ASSERT_TRUE(FMDrawChars(font, int(codes.size()), codes.data(), positions.data()));
        // The codes are passed as a writable array, so this makes sure that the caller's run comes
        // back unchanged.
        EXPECT_EQ(codes, original);
        // The same run through the system, with the font the manager made.
        LOGFONTA lf{};
        // Reads the description of the font that the manager left selected, so the system draws
        // with the same height, weight and character set and the pictures can be compared pixel by
        // pixel.
        GetObjectA(GetCurrentObject(mine.dc(), OBJ_FONT), sizeof lf, &lf);
        HFONT same = CreateFontIndirectA(&lf);
        HGDIOBJ old = SelectObject(theirs.dc(), same);
        SetBkMode(theirs.dc(), TRANSPARENT);
        SetTextAlign(theirs.dc(), TA_BASELINE);
        ExtTextOutA(theirs.dc(), 5, 40, 0, nullptr, bytes.data(), UINT(bytes.size()), dx.data());
        SelectObject(theirs.dc(), old);
        DeleteObject(same);
        FMReleaseFont(font);
        CGIDetachDC(ctx);
        GdiFlush();
        int differ = 0;
        for (int i = 0; i < mine.width() * mine.height(); ++i) differ += mine.bits()[i] != theirs.bits()[i];
        EXPECT_EQ(differ, 0);
        // Two blank surfaces would also be equal, so there must be ink.
        EXPECT_GT(fmtest::Ink(mine).pixels, 1000);
        if (jp) mine.saveBmp(fmtest::WorkFile("doublebyte.bmp"));
    }
}

TEST_F(Drawing, SmallCapitalsDrawLowerCaseLettersSmaller) {
    testsupport::DibSurface caps(400, 100), plain(400, 100);
    for (auto *s : {&caps, &plain}) {
        CGIContext *ctx = CGIAttachDC(s->dc());
        SelectObject(s->dc(), GetStockObject(BLACK_BRUSH));
        const uint32_t style = s == &caps ? 0x40 | (1u << 29) : 0x40;
        const FontHandle font = FMCreateFont(ctx, fmtest::FaceIndex("DejaVu Sans"), style, 50, nullptr, 0, 0);
        uint16_t codes[] = {'x'};
        int32_t pos[] = {10, 80};
        ASSERT_TRUE(FMDrawChars(font, 1, codes, pos));
        FMReleaseFont(font);
        CGIDetachDC(ctx);
    }
    // A small capital X is taller than a lower-case x and shorter than a full capital.
    const fmtest::InkBox c = fmtest::Ink(caps), p = fmtest::Ink(plain);
    // Capitals are taken as 0.73 of the size: 36 rows at 50, and 29 rows at the small-capital size
    // 40, which is eight tenths of 50.
    const int capHeight = int(50 * 0.73), smallCap = int(40 * 0.73);
    // Top and bottom are both rows with ink, hence the added 1. A height of 27 to 31 passes, which
    // is also below the 36 - 4 = 32 required of it further down.
    EXPECT_NEAR(c.bottom - c.top + 1, smallCap, 2);
    EXPECT_LT(p.bottom - p.top + 1, c.bottom - c.top + 1);
    EXPECT_LT(c.bottom - c.top + 1, capHeight - 4);
}

TEST_F(Drawing, ARunDrawsAsItsCharactersOneByOneAndLeavesTheContextAsItWas) {
    // Skewed at 500 pixels the full stop is rasterised and blitted and the W, too large for the
    // rasteriser, is filled; under a hatched brush the fill shows the background mode and
    // colour it finds, the blit those it sets. Upright with a solid brush, the run is text.
    AffineMatrix skew, upright;
    MtxIdentity(&skew);
    MtxSetLinear(&skew, 1, 0, 0.35, 1);
    MtxIdentity(&upright);
    const struct Case {
        const char *name;
        const AffineMatrix *m;
        int size;
        int rasterised;
        bool hatched;
    } cases[] = {{"skewed", &skew, 500, 1, true}, {"upright", &upright, 40, 0, false}};
    const uint16_t text[] = {'W', '.', 'W', '.', '.'};
    const int n = 5;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        testsupport::DibSurface whole(2000, 700), single(2000, 700);
        for (testsupport::DibSurface *s : {&whole, &single}) {
            HDC dc = s->dc();
            CGIContext *ctx = CGIAttachDC(dc);
            HBRUSH brush =
                k.hatched ? CreateHatchBrush(HS_DIAGCROSS, RGB(200, 0, 0)) : CreateSolidBrush(RGB(0, 0, 0));
            HGDIOBJ oldBrush = SelectObject(dc, brush);
            // These settings differ from a new context's defaults, so that a drawing call which
            // changed one without putting it back would show in the checks after it.
            SetBkMode(dc, OPAQUE);
            SetBkColor(dc, RGB(0, 90, 255));
            SetTextColor(dc, RGB(0, 160, 0));
            SetTextAlign(dc, TA_RIGHT | TA_BOTTOM);
            SetStretchBltMode(dc, HALFTONE);
            const FontHandle font =
                FMCreateFont(ctx, fmtest::FaceIndex("DejaVu Sans"), 0x40, k.size, k.m, 0, 0);
            ASSERT_NE(font, 0);
            std::vector<uint16_t> codes(text, text + n);
            std::vector<int32_t> widths(n), positions;
            ASSERT_TRUE(FMGetCharWidths(font, codes.data(), n, widths.data()));
            // Builds x and y pairs on one baseline; x moves on by the width of the character just
            // placed, as i is advanced within that expression.
            for (int i = 0, x = 20; i < n; x += widths[i++]) {
                positions.push_back(x);
                positions.push_back(550);
            }
            const int cached = FMGlyphCacheCount();
            if (s == &whole) {
                EXPECT_EQ(FMDrawChars(font, n, codes.data(), positions.data()), 1);
            } else {
                // Each character is drawn by a call of its own at the position it had in the run,
                // two entries per character.
                for (int i = 0; i < n; ++i) EXPECT_EQ(FMDrawChars(font, 1, &codes[i], &positions[2 * i]), 1);
            }
            // The count is checked on the whole run, which is drawn first; the single calls after
            // it find the full stop already stored. Three full stops in the skewed text add one
            // glyph, and the upright text adds none.
            if (s == &whole) {
                EXPECT_EQ(FMGlyphCacheCount() - cached, k.rasterised) << "the full stop alone";
            }
            EXPECT_EQ(GetBkMode(dc), OPAQUE);
            EXPECT_EQ(GetBkColor(dc), RGB(0, 90, 255));
            EXPECT_EQ(GetTextColor(dc), RGB(0, 160, 0));
            EXPECT_EQ(GetTextAlign(dc), UINT(TA_RIGHT | TA_BOTTOM));
            EXPECT_EQ(GetStretchBltMode(dc), HALFTONE);
            EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush);
            FMReleaseFont(font);
            // The brush is taken out of the context before it is deleted, since GDI does not
            // delete an object that is still selected.
            SelectObject(dc, oldBrush);
            DeleteObject(brush);
            CGIDetachDC(ctx);
        }
        EXPECT_GT(fmtest::Ink(whole).pixels, 1000);
        EXPECT_EQ(whole.differing(single), 0);
    }
}

TEST_F(Drawing, RunsOutsideTheRangeDrawNothingAndPrivateFontsDoNotDraw) {
    testsupport::DibSurface s(100, 100);
    CGIContext *ctx = CGIAttachDC(s.dc());
    const FontHandle font = FMCreateFont(ctx, fmtest::FaceIndex("DejaVu Sans"), 0x40, 30, nullptr, 0, 0);
    uint16_t outside[] = {0x8140, 0x9999};
    int32_t pos[] = {10, 50, 30, 50};
    // Codes outside the font's range are not an error: the call answers 1 and leaves the surface
    // untouched.
    EXPECT_EQ(FMDrawChars(font, 2, outside, pos), 1);
    EXPECT_EQ(fmtest::Ink(s).pixels, 0);
    FMReleaseFont(font);
    CGIDetachDC(ctx);
    // A font made without a context is private: it can be measured and its outlines read, but it
    // has nothing to draw on, so FMDrawChars answers 0.
    const FontHandle priv = FMCreateFont(nullptr, fmtest::FaceIndex("DejaVu Sans"), 0x40, 30, nullptr, 0, 0);
    uint16_t a[] = {'a'};
    EXPECT_EQ(FMDrawChars(priv, 1, a, pos), 0);
    FMReleaseFont(priv);
}

}  // namespace
