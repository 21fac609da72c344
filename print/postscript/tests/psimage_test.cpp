// Images, overprint and spreading, arrowheads and patterns in PostScript output. The
// document test leaves psimage.ps and psimage.txt (what each image should show) in the
// working folder, where psimage_check.py decodes the rows and renders the page with
// Ghostscript.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "testsupport/colourenv.h"
#include "testsupport/mutate.h"
#include "testsupport/campaign.h"
#include "testsupport/heapcheck.h"
#include "base/base.h"
#include "testsupport/msgboxes.h"
#include "testsupport/patternblock.h"
#include "print/job/job.h"
#include "testsupport/psjobtest.h"
#include "print/postscript/psarrow.h"
#include "print/postscript/psdoc.h"
#include "print/postscript/pseps.h"
#include "print/postscript/psimage.h"
#include "print/postscript/pslists.h"
#include "print/postscript/psoverprint.h"
#include "print/postscript/pspath.h"
#include "print/postscript/pspattern.h"
#include "print/postscript/psstate.h"
#include "print/postscript/pswriter.h"
#include "drawing/helpers/drawhelpers.h"

namespace {
using namespace pstest;

// One inch in the units of the page rectangles: 254000 to the inch makes a unit 0.0001 mm. Halves,
// fifths and tenths of an inch divide it without remainder, while the thirds used further down are
// cut to whole units.
constexpr int32_t kInch = 254000;
colourtest::ColourConfig *g_config = nullptr;

// Runs once round the whole test program. The configuration has to exist before the prolog is
// copied, because the copy goes into the configuration's own data folder; it is kept in a global
// so that TearDown can delete it after the last test.
struct Env : ::testing::Environment {
    void SetUp() override {
        g_config = new colourtest::ColourConfig();
        // The prolog is read from the source tree, so the environment variable must name its root.
        // Without it, or with an empty prolog file, the set-up fails here with a clear cause and
        // not later in some unrelated expectation.
        const char *source = std::getenv("NORVA_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        const std::string prolog = colourtest::ReadFile(std::string(source) + "\\print\\postscript\\data\\NVPSPROL.PS");
        ASSERT_FALSE(prolog.empty());
        colourtest::WriteFile(g_config->data() + "\\NVPSPROL.PS", prolog.data(), prolog.size());
    }
    void TearDown() override { delete g_config; }
};
::testing::Environment *g_env = ::testing::AddGlobalTestEnvironment(new Env);

// Everything is cleared before the flags are set, so both arrow handles, the width and the
// overprint switch start at zero. The tests below take flags 1 as "no outline" and set 2 when they
// want a pen.
OutlineRecord NoOutline() {
    OutlineRecord o;
    std::memset(&o, 0, sizeof o);
    o.flags = 1;
    return o;
}

/* An image of the type with pixel bytes from a formula of (x, row from the top, byte). */
template <typename F>
UdxImage *MakeImage(uint32_t type, int w, int h, F value) {
    BmpImage *bmp = BmpCreate(type, w, h, 0, 0);
    if (!bmp) return nullptr;
    const int bytes = type == BMP_CMYK ? 4 : type == BMP_RGB ? 3 : 1;
    for (int top = 0; top < h; ++top) {
        // Rows are addressed from the bottom of the bitmap, so the top row of an image 6 high is
        // row 5. The formulas can then count from the top, in the order the tests expect rows in
        // the output.
        uint8_t *row = BmpPixelAddress(bmp, 0, h - 1 - top);
        // One-bit images call the formula once for eight pixels: x is then a byte index and the
        // result a whole byte of pixels. A width of 16 gives x = 0 and 1; a width of 10 would also
        // take two bytes.
        if (type == BMP_MONO) {
            for (int x = 0; x < (w + 7) / 8; ++x) row[x] = static_cast<uint8_t>(value(x, top, 0));
        } else {
            for (int x = 0; x < w; ++x)
                for (int b = 0; b < bytes; ++b) row[x * bytes + b] = static_cast<uint8_t>(value(x, top, b));
        }
    }
    // The image is a copy, so the bitmap it was made from can go at once. The caller owns the
    // result and gives it back with UdxReleaseImage.
    UdxImage *image = UdxCreateImageCopy(bmp);
    BmpDestroy(bmp);
    return image;
}

/* A 1- or 4-bit image over a full colour table, pixel indices from a formula of
   (x, row from the top). */
template <typename F>
UdxImage *MakeIndexed(int bits, int w, int h, F index) {
    BmpPalette *palette = BmpCreatePalette(BMP_PAL_COLOUR, 1 << bits);
    if (!palette) return nullptr;
    // The multipliers spread the entries so that a wrong index shows as a wrong colour. Entry 2,
    // for example, gets 134, 86 and 229: 2 x 67, 342 cut to eight bits, and 255 - 26.
    for (int i = 0; i < (1 << bits); ++i) BmpSetPaletteEntry(palette, i, (i * 67) & 255, (i * 151 + 40) & 255, 255 - i * 13);
    BmpImage *bmp = BmpCreateIndexed(palette, w, h, bits, 1, 0, 0);
    // When the bitmap cannot be made, the palette is still this function's to destroy. Once it has
    // been made, only the bitmap is destroyed here.
    if (!bmp) {
        BmpDestroyPalette(palette);
        return nullptr;
    }
    for (int top = 0; top < h; ++top) {
        uint8_t *row = BmpPixelAddress(bmp, 0, h - 1 - top);
        // Pixels are added to their byte with OR below, so the row has to start at zero. Clearing
        // the whole stride also gives the padding bytes a known value.
        std::memset(row, 0, static_cast<size_t>(bmp->stride));
        for (int x = 0; x < w; ++x) {
            // The mask keeps the formula's result inside the colour table: with 4 bits, x = 6 and
            // top = 3 give 33, which is stored as index 1.
            const int v = index(x, top) & ((1 << bits) - 1);
            // The leftmost pixel sits in the highest bits. With 4 bits an even x goes into the
            // upper half of the byte and an odd x into the lower; with 1 bit x = 0 is bit 7 and x
            // = 7 is bit 0.
            if (bits == 4)
                row[x / 2] = static_cast<uint8_t>(row[x / 2] | (x % 2 ? v : v << 4));
            else
                row[x / 8] = static_cast<uint8_t>(row[x / 8] | (v << (7 - x % 8)));
        }
    }
    UdxImage *image = UdxCreateImageCopy(bmp);
    BmpDestroy(bmp);
    return image;
}

/* The hexadecimal digits of the data after the first "@BMP" call, as bytes. */
std::vector<uint8_t> HexAfterCall(const std::string &text, size_t bytes) {
    std::vector<uint8_t> out;
    // The search includes the line end, so a mention such as "load @BMP" followed by something
    // else on its line does not match. The 6 added below is the length of the string searched for.
    size_t at = text.find("@BMP\r\n");
    if (at == std::string::npos) return out;
    at += 6;
    int high = -1;
    // The caller's byte count ends the loop. Without it, letters a to f in the PostScript
    // operators that follow the data would be read as more digits.
    for (; at < text.size() && out.size() < bytes; ++at) {
        const char c = text[at];
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        // Characters that are no lower-case digit, such as line ends and brackets, are passed over
        // without losing a digit already held, so a pair may be split across two lines.
        if (v < 0) continue;
        if (high < 0)
            high = v;
        else
            out.push_back(static_cast<uint8_t>(high * 16 + v)), high = -1;
    }
    return out;
}

}  // namespace

// ---- Data encodings ----------------------------------------------------------------------

TEST(ImageData, Base85AndHexadecimal) {
    // The expected strings can be worked out by hand. Fifteen bytes make three full groups of five
    // characters and a rest of three bytes, which takes four: 19 characters before "~>". The
    // single byte 255 is padded to FF000000 hex, whose first two base-85 digits are both 81, and
    // 81 + 33 is the code of "r". The zero group is expected as five "!" and not in the short form
    // "z".
    struct Case {
        const char *name;
        std::vector<std::vector<uint8_t>> rows;
        int level2;
        const char *expected;
    } cases[] = {
        // Three rows of five bytes: groups take bytes across rows; the last three bytes
        // give four characters.
        {"three rows of five", {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}}, 1,
         "!<N?+\"U52;#mq%K%1Wm~>"},
        {"zero group in full", {{0, 0, 0, 0, 1}}, 1, "!!!!!!<~>"},
        {"one byte", {{255}}, 1, "rr~>"},
        {"hexadecimal", {{0x00, 0xAB, 0x10}, {0xFF}}, 0, "00ab10ff"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Job capture;
        // Each case is sent row by row with the first and last row marked. In base-85 the bytes
        // left over from a row wait for the next one, so the closing group and "~>" may come only
        // with the last row.
        for (size_t i = 0; i < c.rows.size(); ++i)
            PsWriteImageData(capture.job, c.rows[i].data(), static_cast<int>(c.rows[i].size()), c.level2, i == 0,
                             i + 1 == c.rows.size());
        EXPECT_EQ(capture.Text(), c.expected);
    }
    // A new image drops what an unfinished one left.
    Job capture;
    // Two bytes are too few for a group, so the first call leaves them waiting. The second call is
    // marked as a first row and must forget them: 1, 2, 3, 4 then give one clean group, "!<N?+".
    const uint8_t a[2] = {9, 9}, b[4] = {1, 2, 3, 4};
    PsWriteAscii85(capture.job, a, 2, 1, 0);
    PsWriteAscii85(capture.job, b, 4, 1, 1);
    EXPECT_EQ(capture.Text(), "!<N?+~>");
    // Lines of 120 characters end with CR LF.
    Job hex;
    // Seventy bytes are 140 digits, one full line of 120 and a rest of 20. The expected 142
    // characters show that the line end comes after the full line and none follows the short rest.
    std::vector<uint8_t> many(70, 0x5A);
    PsWriteHexData(hex.job, many.data(), 70);
    const std::string text = hex.Text();
    EXPECT_EQ(text.size(), 140u + 2u);
    EXPECT_EQ(text.substr(120, 2), "\r\n");
}

TEST(ImageData, RowHelpers) {
    // Two pixels with different values in each place, so that a mix-up of channels or a wrong
    // pixel step changes the results.
    uint8_t row[6] = {10, 20, 30, 200, 100, 0};  // blue, green, red
    uint8_t swapped[6];
    std::memcpy(swapped, row, 6);
    PsSwapRedBlue(swapped, 2);
    EXPECT_EQ(swapped[0], 30);
    EXPECT_EQ(swapped[2], 10);
    EXPECT_EQ(swapped[3], 0);
    // The row is turned to grey in place, three bytes shrinking to one at its front. The weights
    // are 30, 59 and 11 hundredths for red, green and blue, rounded down: the first pixel gives
    // 2190 / 100 = 21, the second 8100 / 100 = 81.
    PsRgbRowToGrey(row, 2);
    EXPECT_EQ(row[0], (30 * 30 + 59 * 20 + 11 * 10) / 100);
    EXPECT_EQ(row[1], (30 * 0 + 59 * 100 + 11 * 200) / 100);
    Job capture;
    AffineMatrix m;
    MtxIdentity(&m);
    // A scale of zero must not reach the output, since PostScript cannot invert such a matrix. The
    // expected text has 0.00000001 in its place, while the zeros off the diagonal stay zeros.
    m.a = 0;
    PsWriteMatrixInBox(capture.job, &m);
    EXPECT_EQ(capture.Text(), "[0.00000001 0.00000000 0.00000000 1.00000000 Bbllx Bblly] ");
}

// ---- Plates ------------------------------------------------------------------------------

TEST(ImagePlates, SeparationsAndWhiteBoxes) {
    testsupport::MessageBoxRecorder boxes;
    // Rectangles are listed left, top, right, bottom, with y growing upwards. Both edges count as
    // part of the image, so a one-inch rectangle goes with an extent of 254001, and the height is
    // passed as a negative number.
    const WorldRect rect = {0, kInch, kInch, 0};
    AffineMatrix m;
    MtxIdentity(&m);
    // The value names its channel, column and row, so a misplaced byte is recognised at once:
    // magenta at x = 2 in the second row is 40 + 20 + 1 + 1 = 62. The largest value is 142, inside
    // a byte.
    UdxImage *cmyk = MakeImage(BMP_CMYK, 3, 2, [](int x, int top, int b) { return 40 * b + 10 * x + top + 1; });
    UdxImage *grey = MakeImage(BMP_GREY, 3, 2, [](int x, int, int) { return 50 * x; });
    ASSERT_TRUE(cmyk && grey);
    {
        // CMYK on the magenta plate with coloured separations: 0, M, 0, 0.
        Job capture;
        capture.job->flags |= PRINT_FLAG_SEPARATIONS | PRINT_FLAG_COLOURED_SEPARATIONS;
        capture.job->engineState->plateColour = Cmyk(0, 100, 0, 0);
        EXPECT_EQ(PsDrawImage(capture.job, WriterImage(cmyk), kInch + 1, -(kInch + 1), &rect, &m, nullptr, nullptr), 1);
        const std::string text = capture.Text();
        const std::vector<uint8_t> data = HexAfterCall(text, 24);
        // The size is asserted before the bytes are indexed, because HexAfterCall returns a
        // shorter vector, or an empty one, when the data is missing.
        ASSERT_EQ(data.size(), 24u) << text;
        for (int i = 0; i < 6; ++i) {
            const int x = i % 3, top = i / 3;
            EXPECT_EQ(data[4 * i + 0], 0) << i;
            EXPECT_EQ(data[4 * i + 1], 40 + 10 * x + top + 1) << i;
            EXPECT_EQ(data[4 * i + 2], 0) << i;
            EXPECT_EQ(data[4 * i + 3], 0) << i;
        }
        // The leading line feed ties the match to the start of a line. The numbers begin with the
        // 3 x 2 pixels, 8 bits and 4 components, and go on to hold the extents passed in, sign
        // included, and the rectangle.
        EXPECT_NE(text.find("\n3 2 8 4 0 0 254001 -254001 0 0 0 0 254000 254000 ["), std::string::npos) << text;
    }
    {
        // Without coloured separations one plate: 255 - its component, one byte a pixel.
        Job capture;
        capture.job->flags |= PRINT_FLAG_SEPARATIONS;
        capture.job->engineState->plateColour = Cmyk(0, 0, 100, 0);
        EXPECT_EQ(PsDrawImage(capture.job, WriterImage(cmyk), kInch + 1, -(kInch + 1), &rect, &m, nullptr, nullptr), 1);
        const std::vector<uint8_t> data = HexAfterCall(capture.Text(), 6);
        ASSERT_EQ(data.size(), 6u);
        // Without colour the plate is a grey image in which 255 is no ink, so the component is
        // inverted. The middle pixel of the second row has yellow 80 + 10 + 1 + 1 = 92 and must
        // come out as 163.
        for (int i = 0; i < 6; ++i) EXPECT_EQ(data[i], 255 - (80 + 10 * (i % 3) + i / 3 + 1)) << i;
    }
    {
        // A grey image on the cyan plate is a white box; on black it prints.
        Job capture;
        capture.job->flags |= PRINT_FLAG_SEPARATIONS;
        capture.job->engineState->plateColour = Cmyk(100, 0, 0, 0);
        // Grey has no cyan, yet the call still reports 1 and writes a box filled with no ink, so
        // the area is still painted. Hence the test looks for the fill operator and for the
        // absence of image data.
        EXPECT_EQ(PsDrawImage(capture.job, WriterImage(grey), kInch + 1, -(kInch + 1), &rect, &m, nullptr, nullptr), 1);
        const std::string text = capture.Text();
        EXPECT_EQ(text.find("@BMP"), std::string::npos);
        EXPECT_NE(text.find("0.00 0.00 0.00 0.00 k"), std::string::npos) << text;
        EXPECT_NE(text.find("\r\nF\r\n"), std::string::npos) << text;
        Job black;
        black.job->flags |= PRINT_FLAG_SEPARATIONS;
        black.job->engineState->plateColour = Cmyk(0, 0, 0, 100);
        EXPECT_EQ(PsDrawImage(black.job, WriterImage(grey), kInch + 1, -(kInch + 1), &rect, &m, nullptr, nullptr), 1);
        const std::vector<uint8_t> data = HexAfterCall(black.Text(), 6);
        // On the black plate the grey bytes pass unchanged and uninverted, as 0 is already full
        // ink. The formula ignores the row, so both rows read 0, 50, 100.
        EXPECT_EQ(data, (std::vector<uint8_t>{0, 50, 100, 0, 50, 100}));
    }
    UdxReleaseImage(cmyk);
    UdxReleaseImage(grey);
}

TEST(ImagePlates, CollectedRowsComeInArraysOfThirty) {
    testsupport::MessageBoxRecorder boxes;
    UdxImage *grey = MakeImage(BMP_GREY, 2, 61, [](int x, int top, int) { return x + top; });
    ASSERT_NE(grey, nullptr);
    const WorldRect rect = {0, kInch, kInch, 0};
    AffineMatrix m;
    MtxIdentity(&m);
    Job capture;
    // A pattern depth above zero makes the image collect its rows into arrays before drawing. The
    // test sets the depth by hand, without opening a pattern.
    PsPatternDepth(capture.job->engineState) = 1;
    capture.job->outputOptions |= 1u << 11;  // collecting writes hexadecimal all the same
    EXPECT_EQ(PsDrawImage(capture.job, WriterImage(grey), kInch + 1, -(kInch + 1), &rect, &m, nullptr, nullptr), 1);
    const std::string text = capture.Text();
    const size_t open = text.find("{@sv\r\n}[");
    ASSERT_NE(open, std::string::npos) << text;
    // Row 0 alone, then rows 1-30, 31-60 and the last.
    EXPECT_EQ(Count(text, "]\r\n["), 3u);
    // The base-85 end mark must be missing although the option bit set above asks for that
    // encoding elsewhere.
    EXPECT_EQ(text.find("~>"), std::string::npos);
    // Cuts out the text from the opening of the list to the first break between arrays. Rows are
    // written in angle brackets, so a single "<" there means the first array holds one row.
    const size_t first = text.find("]\r\n[", open);
    EXPECT_EQ(Count(text.substr(open, first - open), "<"), 1u);
    EXPECT_NE(text.find("/@daq load @BMP\r\n @rs\r\n} ] @eax\r\n"), std::string::npos);
    EXPECT_NE(text.find("@rax @sax [{"), std::string::npos);
    UdxReleaseImage(grey);
}

// ---- The document for Ghostscript ----------------------------------------------------------

/* Writes a page of images: grey and CMYK in base-85, RGB in hexadecimal, a one-bit mask,
   each scaled and turned; psimage.txt lists each image's placement for the check. */
TEST(ImageDocument, ImagesOnAPage) {
    testsupport::MessageBoxRecorder boxes;
    Job doc("psimage.ps");
    PrintJobRecord *job = doc.job;
    PrintCopyText(job->title, sizeof job->title, "Image test");
    // A page of six inches square with the origin in its middle, so that placements can be
    // negative and rotations turn about a point inside the page.
    job->pageRect = {-3 * kInch, 3 * kInch, 3 * kInch, -3 * kInch};
    job->printRect = job->pageRect;
    job->outputOptions |= (1u << 11) | (1u << 7);  // Level 2, no colour profile: RGB images
    PsJobState *state = job->engineState;
    state->colourList = PsResListNewColours();
    state->fontList = PsResListNewFonts();
    PrintPageEntry page = {};
    page.pageExtent = job->pageRect;
    // The state keeps a pointer to the local page entry, so the entry has to live until
    // PsEndDocument has returned.
    state->currentPage = &page;
    // The colour list stays locked for the whole document, because the state holds a plain pointer
    // into it. It is unlocked and the pointer cleared only after the document has been ended.
    state->colours = static_cast<PsColourList *>(MemLock(state->colourList, 0));
    ASSERT_EQ(PsBeginDocument(job), 1);
    PsPrintf(job, "%%%%Page: 1 1\r\n");

    struct Placed {
        const char *kind;
        UdxImage *image;
        int w, h;
        WorldRect rect;
        double angle, scale;
        int32_t tx, ty;
    };
    // Each rectangle is one inch high. For the first four images its width follows the pixel
    // counts, for example 8 x 6 pixels give 4/3 inch, so their pixels are square; the two indexed
    // images are stretched to 3/2. The last four numbers are the angle, the scale and the move,
    // and the moves spread the images over the page.
    std::vector<Placed> placed = {
        {"grey", MakeImage(BMP_GREY, 8, 6, [](int x, int top, int) { return (x * 31 + top * 40) & 255; }), 8, 6,
         {0, kInch, kInch * 4 / 3, 0}, 30, 1.0, -25 * kInch / 10, 5 * kInch / 10},
        {"cmyk", MakeImage(BMP_CMYK, 5, 4, [](int x, int top, int b) { return b == (x + top) % 4 ? 200 : 30 * b; }), 5,
         4, {0, kInch, kInch * 5 / 4, 0}, -20, 1.2, 3 * kInch / 10, 5 * kInch / 10},
        {"rgb", MakeImage(BMP_RGB, 6, 5, [](int x, int top, int b) { return b == x % 3 ? 230 : 40 * top; }), 6, 5,
         {0, kInch, kInch * 6 / 5, 0}, 90, 1.0, -15 * kInch / 10, -25 * kInch / 10},
        {"mono", MakeImage(BMP_MONO, 16, 8, [](int x, int top, int) { return x == 0 ? 0xF0 >> (top % 4) : 0x3C; }), 16,
         8, {0, kInch, kInch * 2, 0}, 0, 1.0, 5 * kInch / 10, -25 * kInch / 10},
        {"idx4", MakeIndexed(4, 7, 4, [](int x, int top) { return x * 3 + top * 5; }), 7, 4,
         {0, kInch, kInch * 3 / 2, 0}, 0, 0.8, -28 * kInch / 10, 21 * kInch / 10},
        {"idx1", MakeIndexed(1, 10, 3, [](int x, int top) { return (x + top) % 3 == 0; }), 10, 3,
         {0, kInch, kInch * 3 / 2, 0}, 0, 0.8, 5 * kInch / 10, 21 * kInch / 10},
    };
    std::string listing;
    const FillRecord yellow = Uniform(Cmyk(0, 0, 100, 0));
    OutlineRecord blue = NoOutline();
    blue.flags = 2;
    blue.width = kInch / 100;
    blue.stretch = 100;
    blue.color = Cmyk(100, 100, 0, 0);
    for (Placed &p : placed) {
        ASSERT_NE(p.image, nullptr) << p.kind;
        AffineMatrix m;
        MtxIdentity(&m);
        MtxScaleAbout(&m, p.scale, p.scale, 0, 0);
        // The angle is passed in millionths: 30 in the table becomes 30000000. The steps are
        // applied as scale, turn, move, and changing their order would change the matrix written
        // to the listing.
        MtxRotate(&m, static_cast<int32_t>(p.angle * 1e6));
        MtxTranslate(&m, p.tx, p.ty);
        // Extents count both edges, and the height is negative as in the plate tests. For the grey
        // image, 338666 units of width become 338667 and the inch of height becomes -254001.
        const int32_t width = std::abs(p.rect.right - p.rect.left) + 1, height = -(std::abs(p.rect.top - p.rect.bottom) + 1);
        // The indexed images are told by the first letter of their kind, so no other kind in the
        // table may begin with "i". They go the same way as RGB below.
        const bool indexed = p.kind[0] == 'i';
        const bool rgb = std::string(p.kind) == "rgb" || indexed, mono = std::string(p.kind) == "mono";
        // The option bit decides what the writer sends and UseLevel2 what the prolog's procedures
        // expect, so both are switched off together and restored together after the image.
        // Changing just one would leave the data and the code that reads it in disagreement.
        if (rgb) {
            job->outputOptions &= ~(1u << 11);
            PsPrintf(job, "/UseLevel2 false def\r\n");
        }
        const int written = mono ? PsDrawMonoBitmap(job, WriterImage(p.image), width, height, &p.rect, &m, &yellow, &blue)
                                 : PsDrawImage(job, WriterImage(p.image), width, height, &p.rect, &m, nullptr, nullptr);
        EXPECT_EQ(written, 1) << p.kind;
        if (rgb) {
            job->outputOptions |= 1u << 11;
            PsPrintf(job, "/UseLevel2 true def\r\n");
        }
        char line[400];
        // The matrix is listed as a, b, tx, c, d, ty, which is not the order PostScript uses; the
        // reading script depends on this order. Ten significant digits keep the rounding far below
        // a pixel.
        std::snprintf(line, sizeof line, "%s %d %d %d %d %d %d %.10g %.10g %.10g %.10g %.10g %.10g %d %d\n", p.kind,
                      p.w, p.h, static_cast<int>(p.rect.left), static_cast<int>(p.rect.top),
                      static_cast<int>(p.rect.right), static_cast<int>(p.rect.bottom), m.a, m.b, m.tx, m.c, m.d, m.ty,
                      static_cast<int>(width), static_cast<int>(height));
        listing += line;
        // The source rows, top first, in hexadecimal; an indexed image's colour table first.
        BmpImage *bmp = UdxGetImageBitmap(p.image);
        if (indexed) {
            // The table line has the same length for both index depths: 48 bytes, 96 digits.
            for (int i = 0; i < 16 * 3; ++i) {
                std::snprintf(line, sizeof line, "%02x", bmp->palette->entries[i]);
                listing += line;
            }
            listing += "\n";
        }
        // Counts the bytes that hold pixels and leaves out the row padding. Seven pixels of 4 bits
        // take 4 bytes, ten of 1 bit take 2, sixteen mask pixels 2, and five CMYK pixels 20.
        const int bytes = indexed ? (p.w * bmp->bitsPerPixel + 7) / 8
                          : mono  ? (p.w + 7) / 8
                                  : p.w * (std::string(p.kind) == "cmyk" ? 4 : rgb ? 3 : 1);
        for (int top = 0; top < p.h; ++top) {
            const uint8_t *row = BmpPixelAddress(bmp, 0, p.h - 1 - top);
            for (int i = 0; i < bytes; ++i) {
                std::snprintf(line, sizeof line, "%02x", row[i]);
                listing += line;
            }
            listing += "\n";
        }
        // Released only now, because the listing above reads the pixels and the colour table from
        // the image's own bitmap.
        UdxReleaseImage(p.image);
    }
    PsPrintf(job, "showpage\r\n");
    EXPECT_EQ(PsEndDocument(job), 1);
    MemUnlock(state->colourList);
    state->colours = nullptr;
    // The handle is set to zero after it is freed, so that the job's own clean-up does not free
    // the same block again.
    MemFree(state->fontList);
    state->fontList = 0;
    const std::string text = doc.Text();
    EXPECT_EQ(Count(text, "@BMP\r\n"), 6u);
    // The count starts at the page comment so that the prolog's own text cannot add to it. Two end
    // marks are expected, for the grey and CMYK images: the RGB and indexed ones were sent as
    // hexadecimal, and the mask does not use base-85 either.
    EXPECT_EQ(Count(text.substr(text.find("%%Page:")), "~>"), 2u);
    colourtest::WriteFile(WorkPath("psimage.txt"), listing.data(), listing.size());
}

// ---- Overprint and spreading ---------------------------------------------------------------

TEST(Overprint, SwitchesBlackAndSpreads) {
    testsupport::MessageBoxRecorder boxes;
    Job capture;
    PrintJobRecord *job = capture.job;
    // The limits for the cases below: black overprints from 95 per cent upwards, a full spread is
    // 1763 units wide, and text spreads from a size of 63500.
    job->engineState->overprintBlack = 95;
    job->spreadWidth = 1763;
    job->spreadTextAbove = 63500;
    FillRecord fill = Uniform(Cmyk(0, 0, 0, 95));
    OutlineRecord outline = NoOutline();
    // Outside separations nothing changes.
    job->printOptions |= 1u << 12;
    PsApplyOverprint(job, &fill, &outline, 0);
    EXPECT_EQ(fill.uniform.screen.screenSwitch, 0u);
    job->flags |= PRINT_FLAG_SEPARATIONS;
    struct Case {
        int black;
        uint32_t expected;
    } blacks[] = {{95, 1}, {94, 0}, {100, 1}};
    for (const Case &c : blacks) {
        SCOPED_TRACE(c.black);
        fill = Uniform(Cmyk(0, 0, 0, c.black));
        PsApplyOverprint(job, &fill, &outline, 0);
        EXPECT_EQ(fill.uniform.screen.screenSwitch, c.expected);
        EXPECT_EQ(outline.screen.screenSwitch, 0u);  // no outline: not touched
    }
    // Spreading: white gets the whole width, black none; small text none.
    job->printOptions = 1u << 13;
    // The width follows the brightness of the fill. Pure magenta keeps red and blue, 0.299 + 0.114
    // = 0.413, and 0.413 x 1763 cut to a whole number is 728. Full black still gets an outline,
    // but of width 0. Size matters for text alone: the first rows have size 0 and spread all the
    // same.
    struct Spread {
        ClrColor colour;
        int isText;
        int32_t size;
        int spread;
        int32_t width;
    } spreads[] = {
        {Cmyk(0, 0, 0, 0), 0, 0, 1, 1763},
        {Cmyk(0, 0, 0, 100), 0, 0, 1, 0},
        {Cmyk(0, 100, 0, 0), 0, 0, 1, static_cast<int32_t>((0.299 * 10000 + 0.114 * 10000) * 0.0001 * 1763)},
        {Cmyk(0, 0, 0, 0), 1, 63499, 0, 0},
        {Cmyk(0, 0, 0, 0), 1, 63500, 1, 1763},
    };
    for (const Spread &s : spreads) {
        SCOPED_TRACE(testing::Message() << int(s.colour.comp[1]) << " " << int(s.colour.comp[3]) << " " << s.size);
        fill = Uniform(s.colour);
        outline = NoOutline();
        PsAddSpreadOutline(job, &fill, &outline, s.isText, s.size);
        EXPECT_EQ(outline.flags, s.spread ? 2 : 1);
        // Without a spread the outline must keep its flags of 1, and its other fields mean
        // nothing. With one, the outline itself has to overprint, otherwise it would knock out the
        // neighbouring ink it is meant to overlap.
        if (s.spread) {
            EXPECT_EQ(outline.width, s.width);
            EXPECT_EQ(outline.screen.screenSwitch, 1u);
            EXPECT_EQ(outline.stretch, 100);
        }
    }
    // A fill that already overprints gets none.
    fill = Uniform(Cmyk(0, 0, 0, 0));
    // The switch is set by hand, as PsApplyOverprint would leave it. White would otherwise get the
    // full width, as the first spreading case shows.
    fill.uniform.screen.screenSwitch = 1;
    outline = NoOutline();
    PsAddSpreadOutline(job, &fill, &outline, 0, 0);
    EXPECT_EQ(outline.flags, 1);
}

TEST(Overprint, InkSwitchesFromTheColourList) {
    testsupport::MessageBoxRecorder boxes;
    Job capture;
    PrintJobRecord *job = capture.job;
    job->flags |= PRINT_FLAG_SEPARATIONS;
    MemHandle list = PsResListNewColours();
    const ClrColor inks[4] = {Cmyk(100, 0, 0, 0), Cmyk(0, 100, 0, 0), Cmyk(0, 0, 100, 0), Cmyk(0, 0, 0, 100)};
    for (const ClrColor &c : inks) PsResListAddColour(list, &c, nullptr, nullptr);
    PsColourList *colours = static_cast<PsColourList *>(MemLock(list, 0));
    // The count is asserted before an entry is changed by its index, since a shorter list would
    // put the write outside it.
    ASSERT_GE(colours->count, 4);
    colours->entries[1].flags |= 0x08;  // magenta overprints in graphics
    // The settings are loaded from the locked list, so the flag has to be set and the list handed
    // to the state before PsLoadOverprintSettings runs.
    job->engineState->colours = colours;
    PsLoadOverprintSettings(job);
    // Red holds magenta and yellow, and only magenta is marked. One marked ink is enough for the
    // colour to overprint, and only with a last argument of 0; cyan has no marked ink and must
    // answer 0.
    const ClrColor red = Cmyk(0, 80, 80, 0), cyan = Cmyk(60, 0, 0, 0);
    EXPECT_EQ(PsInkOverprints(job, &red, 0), 1);
    EXPECT_EQ(PsInkOverprints(job, &red, 1), 0);
    EXPECT_EQ(PsInkOverprints(job, &cyan, 0), 0);
    // The same components under the registration model must not overprint, so the model is weighed
    // before the inks.
    ClrColor registration = red;
    registration.model = CLR_REGISTRATION;
    EXPECT_EQ(PsInkOverprints(job, &registration, 0), 0);
    // The state's pointer is cleared before the block is unlocked and freed, so the job never
    // holds an address into freed memory.
    job->engineState->colours = nullptr;
    MemUnlock(list);
    MemFree(list);
}

// ---- Arrowheads ------------------------------------------------------------------------------

namespace {

/* A triangle arrowhead record: length 10 units, points in a closed figure. */
MemHandle TriangleArrow(uint32_t extraRoom = 0, uint16_t count = 4) {
    const int32_t pts[4][2] = {{0, -5}, {10, 0}, {0, 5}, {0, -5}};
    const uint8_t nodes[4] = {0x00, 0x40, 0x40, 0x48};
    // The record is 46 bytes: 10 for the head, 4 node bytes and four points of 8 bytes. The count
    // is written as given, while the data stays at four points, so a larger count describes a
    // record that does not fit its block.
    const uint32_t size = 10 + 4 + 32 + extraRoom;
    MemHandle h = 0;
    uint8_t *block = nullptr;
    if (!MemAllocLock(&h, &block, size)) return 0;
    std::memset(block, 0, size);
    const int32_t length = 10;
    // The offset is stored relative to byte 4 and not to the start of the block, and the points
    // are copied to byte 14 below to match it.
    const uint16_t offset = 10;  // points from byte 14 = 4 + 10
    std::memcpy(block, &length, 4);
    std::memcpy(block + 4, &count, 2);
    std::memcpy(block + 6, &offset, 2);
    std::memcpy(block + 10, nodes, 4);
    std::memcpy(block + 14, pts, 32);
    MemUnlock(h);
    return h;
}

}  // namespace

TEST(Arrowheads, PenWidthLimitsAndShortening) {
    OutlineRecord pen = NoOutline();
    pen.flags = 2;
    pen.stretch = 100;
    AffineMatrix m1, m2;
    // The pen width is held between 3556 and 127000 units: 1000 is raised to the lower limit,
    // 200000 cut to the upper one, and the limits themselves stay as they are.
    struct Case {
        int32_t width, expected;
    } widths[] = {{1000, 3556}, {3556, 3556}, {50000, 50000}, {127000, 127000}, {200000, 127000}};
    for (const Case &c : widths) {
        SCOPED_TRACE(c.width);
        pen.width = c.width;
        // The matrices are derived from the pen, so they have to be made anew after each change of
        // its width.
        PsNibMatrices(&pen, &m1, &m2);
        EXPECT_NEAR(PsArrowPenWidth(&m1, &m2, 1000, 0), c.expected, 2);
        // The perpendicular is taken in whole units: slanted lines lose a little.
        EXPECT_NEAR(PsArrowPenWidth(&m1, &m2, 300, -400), c.expected, c.expected / 100);
    }
    // A line long enough is shortened by length x t x 2 / 254000; a short one keeps its end.
    pen.width = 12700;  // t = 12700: the head is 10 x 12700 x 2 / 254000 = 1 unit ... x 16 / 16
    pen.width = 127000;
    MemHandle arrow = TriangleArrow();
    ASSERT_NE(arrow, 0u);
    pen.endArrow = arrow;
    POINT points[2] = {{0, 0}, {100000, 0}};
    const uint8_t nodes[2] = {0x00, 0x40};
    const PsPathRecord path = {2, points, nodes, nullptr, &pen};
    Job capture;
    // The points are changed in place, which is why the test reads the result from the array it
    // passed. With 0 as the last argument the end is moved back to 99990 and nothing is written.
    PsPlaceArrowheads(capture.job, &path, points, 0);
    EXPECT_EQ(points[1].x, 100000 - 10);  // 10 x 127000 x 2 / 254000
    EXPECT_EQ(capture.Text(), "");
    // A curve end is never shortened.
    POINT curve[4] = {{0, 0}, {30000, 0}, {60000, 0}, {100000, 0}};
    const uint8_t curveNodes[4] = {0x00, 0xC0, 0xC0, 0x80};
    const PsPathRecord curved = {4, curve, curveNodes, nullptr, &pen};
    Job second;
    PsPlaceArrowheads(second.job, &curved, curve, 0);
    EXPECT_EQ(curve[3].x, 100000);
    // A closed figure gets none.
    POINT closedPoints[3] = {{0, 0}, {100000, 0}, {0, 0}};
    // The figure counts as closed: its last node is 0x48 and its last point repeats the first.
    // Without a free end there is no place for a head, so the pen's arrow is ignored.
    const uint8_t closedNodes[3] = {0x00, 0x40, 0x48};
    const PsPathRecord closed = {3, closedPoints, closedNodes, nullptr, &pen};
    Job third;
    PsPlaceArrowheads(third.job, &closed, closedPoints, 1);
    EXPECT_EQ(third.Text(), "");
    MemFree(arrow);
}

TEST(Arrowheads, DrawnAfterThePathOrBeforeItAndDamagedRecords) {
    testsupport::MessageBoxRecorder boxes;
    OutlineRecord pen = NoOutline();
    pen.flags = 2;
    pen.stretch = 100;
    pen.width = kInch / 10;
    pen.color = Cmyk(0, 0, 0, 100);
    MemHandle arrow = TriangleArrow();
    pen.endArrow = arrow;
    // Both ends share one record, so two heads are expected for each path. The record is freed
    // once, at the end of the test.
    pen.startArrow = arrow;
    const FillRecord none = {};
    POINT points[2] = {{0, 0}, {kInch, 0}};
    const uint8_t nodes[2] = {0x00, 0x40};
    for (int behind = 0; behind < 2; ++behind) {
        SCOPED_TRACE(behind);
        // The flag that puts the outline behind the fill also reverses the order of heads and
        // stroke. The loop draws the same line both ways and compares their positions in the text.
        pen.flags = behind ? 2 | OUTLINE_BEHIND_FILL : 2;
        const PsPathRecord path = {2, points, nodes, &none, &pen};
        Job capture;
        PsDrawPathWithArrowheads(capture.job, &path);
        const std::string text = capture.Text();
        EXPECT_EQ(Count(text, "@j\r\n"), 2u) << text;
        EXPECT_EQ(Count(text, "f\r\n"), 2u) << text;
        // The stroke operator is searched for with its line ends on both sides, because a single
        // "S" could match inside other text.
        const size_t head = text.find("@j"), stroke = text.find("\r\nS\r\n");
        ASSERT_NE(stroke, std::string::npos) << text;
        EXPECT_EQ(head < stroke, behind == 1) << text;
        EXPECT_EQ(points[1].x, kInch);  // the caller's points stay as they were
    }
    // Records that do not fit their block draw nothing.
    const struct {
        const char *name;
        // The blocks hold 46 bytes. Nine points would need 14 + 9 x 8 = 86 and 4000 points over
        // 32000, so the reader has to compare the count with the block's size before it touches
        // the points.
        MemHandle handle;
    } damaged[] = {{"count past the block", TriangleArrow(0, 9)}, {"no room", TriangleArrow(0, 4000)}};
    for (const auto &d : damaged) {
        SCOPED_TRACE(d.name);
        PsArrowheadView view;
        EXPECT_EQ(PsArrowheadData(d.handle, &view), 0);
        pen.flags = 2;
        // The good arrow is taken off the start, so any "@j" in the output could come only from
        // the damaged record.
        pen.startArrow = 0;
        pen.endArrow = d.handle;
        const PsPathRecord path = {2, points, nodes, nullptr, &pen};
        Job capture;
        PsDrawPathWithArrowheads(capture.job, &path);
        EXPECT_EQ(capture.Text().find("@j"), std::string::npos);
        MemFree(d.handle);
    }
    MemFree(arrow);
}

// ---- Patterns -----------------------------------------------------------------------------

TEST(Patterns, BitmapRowsVectorDepthAndColourText) {
    testsupport::MessageBoxRecorder boxes;
    // A pattern of 61 rows, 8 pixels wide: rows of 2 bytes (16-bit padding), the top first.
    const int h = 61;
    // The 48 bytes are the 40-byte bitmap header and two colour entries of 4 bytes. With 61 rows
    // of 2 bytes the block is 170 bytes, exactly as much as the header asks for.
    const uint32_t size = 48 + 2 * h;
    MemHandle block = 0;
    uint8_t *bytes = nullptr;
    ASSERT_TRUE(MemAllocLock(&block, &bytes, size));
    std::memset(bytes, 0, size);
    BITMAPINFOHEADER header = {};
    header.biSize = 40;
    header.biWidth = 8;
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = 1;
    std::memcpy(bytes, &header, sizeof header);
    // Each row holds its own number, so the order of rows can be read from the output: 00 is the
    // first and 3c, which is 60, the last.
    for (int y = 0; y < h; ++y) bytes[48 + 2 * y] = static_cast<uint8_t>(y);
    MemUnlock(block);
    FillRecord fill;
    std::memset(&fill, 0, sizeof fill);
    fill.type = FILL_MONOBITMAP1;
    fill.twoColor.pattern = block;
    fill.twoColor.tileWidth = kInch;
    fill.twoColor.tileHeight = kInch / 2;
    fill.twoColor.foreground = Cmyk(100, 0, 0, 0);
    fill.twoColor.background = Cmyk(0, 0, 0, 0);
    {
        Job capture;
        // The result is 0 here and also for the refused block below, so it says nothing about
        // success; the tests judge by the text.
        EXPECT_EQ(PsWriteBitmapPattern(capture.job, &fill), 0);
        const std::string text = capture.Text();
        // Two breaks make three arrays. Sixty-one rows split as 30, 30 and 1, which is why 3c
        // stands alone in the last array.
        EXPECT_EQ(Count(text, "]\r\n["), 2u) << text;
        EXPECT_NE(text.find("[<00>\r\n<01>\r\n"), std::string::npos) << text;  // top row (0) first
        EXPECT_NE(text.find("[<3c>\r\n]\r\n{8 -61 1 1 0 0 72 72 0 1 0 0 72 72 "), std::string::npos) << text;
        EXPECT_NE(text.find("[1.00000 0 0 0.50000 0 0] 0 } bd"), std::string::npos) << text;
    }
    {
        // A block too small for its rows writes nothing.
        header.biHeight = h + 1;
        std::memcpy(MemLock(block, 0), &header, sizeof header);
        MemUnlock(block);
        Job capture;
        EXPECT_EQ(PsWriteBitmapPattern(capture.job, &fill), 0);
        EXPECT_EQ(capture.Text(), "");
    }
    MemFree(block);
    // Vector patterns inside one another raise the depth.
    Job capture;
    FillRecord vector;
    std::memset(&vector, 0, sizeof vector);
    vector.type = FILL_VECTOR;
    vector.tiled.tileWidth = kInch;
    vector.tiled.tileHeight = kInch;
    const int32_t rect[4] = {0, kInch, kInch, 0};
    // Two patterns are opened and three ends follow. The third end finds the depth already at zero
    // and must leave it there, since a negative depth would upset later patterns.
    PsBeginVectorPattern(capture.job, &vector, rect);
    PsBeginVectorPattern(capture.job, &vector, rect);
    EXPECT_EQ(PsPatternDepth(capture.job->engineState), 2);
    PsEndVectorPattern(capture.job);
    EXPECT_EQ(PsPatternDepth(capture.job->engineState), 1);
    PsEndVectorPattern(capture.job);
    PsEndVectorPattern(capture.job);
    EXPECT_EQ(PsPatternDepth(capture.job->engineState), 0);
    EXPECT_NE(capture.Text().find("/pinfo { (VectPat) 0.00000 0.00000 0.00000 0.00000 [1.00000 0 0 1.00000 0 0] 1 } bd"),
              std::string::npos);
    // Colour-setting texts.
    const char *texts[] = {"0 0 1 setrgbcolor", "x setcmykcolor", "sethsbcolor", "setgray fill"};
    const int sets[] = {1, 1, 1, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(PsTextSetsColour(texts[i], static_cast<int>(std::strlen(texts[i]))), sets[i]) << texts[i];
    // The operator has twelve letters, so a count of 11 cuts off the last one. A match here would
    // mean that the search reads past the count.
    EXPECT_EQ(PsTextSetsColour("setcmykcolor", 11), 0);  // only inside the count
}

// ---- Pattern fills and overprint in Ghostscript ---------------------------------------------

namespace {

// The job that the pattern callback draws into. The callback ignores its own arguments, so the
// test sets this before a vector fill is drawn and clears it afterwards.
PrintJobRecord *g_patternJob = nullptr;

/* The vector pattern's contents: a cyan square over the lower left quarter of its
   one-inch rectangle. */
int DrawPatternContents(void *, uint32_t, int32_t) {
    const POINT square[5] = {{0, 0}, {0, kInch / 2}, {kInch / 2, kInch / 2}, {kInch / 2, 0}, {0, 0}};
    const uint8_t nodes[5] = {0x00, 0x40, 0x40, 0x40, 0x48};
    const FillRecord cyan = Uniform(Cmyk(100, 0, 0, 0));
    const OutlineRecord none = NoOutline();
    const WorldRect bounds = {0, kInch / 2, kInch / 2, 0};
    return PsDrawPath(g_patternJob, 5, square, nodes, &cyan, &none, &bounds);
}

/* A one-page document of the job, six inches square around (0, 0), opened on creation;
   End closes it. */
struct PatternPage {
    PrintJobRecord *job;
    PrintPageEntry page = {};
    explicit PatternPage(PrintJobRecord *j, const char *title) : job(j) {
        PrintCopyText(job->title, sizeof job->title, title);
        job->pageRect = {-3 * kInch, 3 * kInch, 3 * kInch, -3 * kInch};
        job->printRect = job->pageRect;
        PsJobState *state = job->engineState;
        state->colourList = PsResListNewColours();
        state->fontList = PsResListNewFonts();
        page.pageExtent = job->pageRect;
        state->currentPage = &page;
        state->colours = static_cast<PsColourList *>(MemLock(state->colourList, 0));
        EXPECT_EQ(PsBeginDocument(job), 1);
        PsPrintf(job, "%%%%Page: 1 1\r\n");
    }
    void End() {
        PsPrintf(job, "showpage\r\n");
        // The document is ended while the colour list is still locked and the page still set. Only
        // then are the list unlocked, the font list freed and the state's pointers cleared, so
        // that nothing refers to them after the page object is gone.
        EXPECT_EQ(PsEndDocument(job), 1);
        PsJobState *state = job->engineState;
        MemUnlock(state->colourList);
        state->colours = nullptr;
        MemFree(state->fontList);
        state->fontList = 0;
        state->currentPage = nullptr;
    }
};

}  // namespace

/* A page with a vector pattern fill and a bitmap pattern fill, and a page of the overprint
   switches; tests/psfill_check.py renders both with Ghostscript. */
TEST(PatternDocument, VectorAndBitmapFills) {
    testsupport::MessageBoxRecorder boxes;
    Job doc("pspattern.ps");
    PrintJobRecord *job = doc.job;
    g_patternJob = job;
    PatternPage page(job, "Pattern test");
    PsJobState *state = job->engineState;
    // The hook supplies the contents of the vector fill below; it must be in place before
    // PsDrawPath is called.
    job->fillRenderHook.proc = DrawPatternContents;
    const OutlineRecord none = NoOutline();
    const uint8_t nodes[5] = {0x00, 0x40, 0x40, 0x40, 0x48};
    // Vector pattern: half-inch cells over a two-inch square whose top-left corner is (-2, 2).
    FillRecord vector;
    std::memset(&vector, 0, sizeof vector);
    vector.type = FILL_VECTOR;
    // The contents are one inch square and the cell half an inch, so the picture is drawn at half
    // size. The two-inch square holds 4 x 4 cells, each with a cyan square of a quarter inch.
    vector.tiled.tileWidth = kInch / 2;
    vector.tiled.tileHeight = kInch / 2;
    const int32_t contents[4] = {0, kInch, kInch, 0};
    std::memcpy(vector.tiled.pictureRect, contents, sizeof contents);
    const POINT left[5] = {{-2 * kInch, 0}, {-2 * kInch, 2 * kInch}, {0, 2 * kInch}, {0, 0}, {-2 * kInch, 0}};
    const WorldRect leftBounds = {-2 * kInch, 2 * kInch, 0, 0};
    EXPECT_EQ(PsDrawPath(job, 5, left, nodes, &vector, &none, &leftBounds), 1);
    // The fill opens and closes its pattern within the one call, so the depth must be back at
    // zero. Otherwise the next images would be collected as if still inside a pattern.
    EXPECT_EQ(PsPatternDepth(state), 0);
    // Bitmap pattern: 8 x 8 pixels, one inch a cell, blue (the clear bits) on yellow, over
    // (0.5, -0.5)-(2.5, -2.5).
    const uint8_t rows[8] = {0xF0, 0xF0, 0xC3, 0x81, 0x0F, 0x0F, 0x3C, 0x01};  // top first
    const MemHandle block = testsupport::PatternBlock(8, 8, [&](int x, int y) { return (rows[y] >> (7 - x)) & 1; });
    ASSERT_NE(block, 0u);
    FillRecord bitmap;
    std::memset(&bitmap, 0, sizeof bitmap);
    bitmap.type = FILL_MONOBITMAP1;
    bitmap.twoColor.pattern = block;
    bitmap.twoColor.tileWidth = kInch;
    bitmap.twoColor.tileHeight = kInch;
    bitmap.twoColor.foreground = Cmyk(100, 100, 0, 0);
    bitmap.twoColor.background = Cmyk(0, 0, 100, 0);
    const int32_t l = kInch / 2, t = -kInch / 2, r = 5 * kInch / 2, b = -5 * kInch / 2;
    const POINT right[5] = {{l, b}, {l, t}, {r, t}, {r, b}, {l, b}};
    const WorldRect rightBounds = {l, t, r, b};
    EXPECT_EQ(PsDrawPath(job, 5, right, nodes, &bitmap, &none, &rightBounds), 1);
    // The block is freed while the document is still open, so the path call must have written all
    // it needs from the pattern by then.
    MemFree(block);
    page.End();
    g_patternJob = nullptr;
    EXPECT_NE(doc.Text().find("/varr [\r\n"), std::string::npos);

    // The overprint switches as the paint operators see them.
    Job over("psoverprint.ps");
    PrintCopyText(over.job->title, sizeof over.job->title, "Overprint test");
    over.job->pageRect = {0, kInch, kInch, 0};
    over.job->printRect = over.job->pageRect;
    over.job->engineState->colourList = PsResListNewColours();
    over.job->engineState->fontList = PsResListNewFonts();
    over.job->engineState->colours = static_cast<PsColourList *>(MemLock(over.job->engineState->colourList, 0));
    ASSERT_EQ(PsBeginDocument(over.job), 1);
    // PostScript to be run by the interpreter: O and R are called with 1 and with 0, and after
    // each call the current overprint setting is printed. The dictionary has to be opened first
    // because both operators are looked up in it.
    PsPrintf(over.job, "NorvaDict begin 1 O currentoverprint == 0 O currentoverprint ==\r\n"
                       "1 R currentoverprint == 0 R currentoverprint == end\r\n");
    EXPECT_EQ(PsEndDocument(over.job), 1);
    MemUnlock(over.job->engineState->colourList);
    over.job->engineState->colours = nullptr;
    MemFree(over.job->engineState->fontList);
    over.job->engineState->fontList = 0;
}

/* Bitmap patterns of 12 rows and widths whose 16-bit rows are shorter than 32-bit ones
   (16, 33, 40) or not (20), with a mark of clear bits in the top-left corner (x < 5,
   y < 4), each over a rectangle of one tile (0.05 inch a pixel) whose top-left corner
   psrows.txt gives; tests/psfill_check.py renders psrows.ps and finds every pixel of
   each pattern upright in place. */
TEST(PatternDocument, BitmapPatternRowsComeOutUpright) {
    testsupport::MessageBoxRecorder boxes;
    Job doc("psrows.ps");
    PrintJobRecord *job = doc.job;
    PatternPage page(job, "Pattern rows");
    const OutlineRecord none = NoOutline();
    const uint8_t nodes[5] = {0x00, 0x40, 0x40, 0x40, 0x48};
    // A pixel is 12700 units and a pattern of 12 rows 0.6 inch high, which fits the one-inch step
    // between the rectangles.
    const int32_t pixel = kInch / 20, h = 12;
    std::string cases;
    // Bytes in a row padded to 16 and to 32 bits: 2 and 4 for width 16, 4 and 4 for width 20, 6
    // and 8 for widths 33 and 40. Where the two differ, a wrong step between rows shears the
    // pattern.
    const int widths[] = {16, 20, 33, 40};
    for (int k = 0; k < 4; ++k) {
        const int w = widths[k];
        // The rectangles start 2.5 inches left of the middle, and each lies an inch below the one
        // before. The widest, 40 pixels, is two inches wide and stays on the page.
        const int32_t l = -5 * kInch / 2, t = 5 * kInch / 2 - k * kInch, r = l + w * pixel, b = t - h * pixel;
        // The clear bits of the corner print in the foreground, blue on yellow. The mark is wider
        // than it is high and sits in one corner, so a pattern that is flipped or starts at a
        // wrong row cannot pass for a correct one.
        const MemHandle block = testsupport::PatternBlock(w, h, [](int x, int y) { return !(x < 5 && y < 4); });
        ASSERT_NE(block, 0u);
        FillRecord fill;
        std::memset(&fill, 0, sizeof fill);
        fill.type = FILL_MONOBITMAP1;
        fill.twoColor.pattern = block;
        // The tile is as large as the rectangle, so exactly one copy is drawn and each pixel has a
        // single expected place.
        fill.twoColor.tileWidth = w * pixel;
        fill.twoColor.tileHeight = h * pixel;
        fill.twoColor.foreground = Cmyk(100, 100, 0, 0);
        fill.twoColor.background = Cmyk(0, 0, 100, 0);
        const POINT box[5] = {{l, b}, {l, t}, {r, t}, {r, b}, {l, b}};
        const WorldRect bounds = {l, t, r, b};
        EXPECT_EQ(PsDrawPath(job, 5, box, nodes, &fill, &none, &bounds), 1) << w;
        MemFree(block);
        // One line for each pattern: width, height, left and top. The second reads "20 12 -635000
        // 381000".
        cases += std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(l) + " " + std::to_string(t) + "\n";
    }
    page.End();
    colourtest::WriteFile(WorkPath("psrows.txt"), cases.data(), cases.size());
}

// ---- Placed EPS and DCS files ---------------------------------------------------------------

namespace {

/* A block entry over a file of the working folder holding the bytes. */
BlockId FileEntry(const char *name, const std::string &bytes) {
    const std::string path = WorkPath(name);
    colourtest::WriteFile(path, bytes.data(), bytes.size());
    return BlkAddFileName(path.c_str());
}

WorldRect BoxOf(BlockId id) {
    // The box starts with values no test file contains, so a reader that finds no bounding box and
    // leaves it alone can be told from one that writes zeros.
    WorldRect box = {-7, -7, -7, -7};
    HMMIO file = BlkOpen(id, 0);
    if (!file) return box;
    PsReadEpsBoundingBox(file, &box);
    BlkClose(file);
    return box;
}

}  // namespace

TEST(PlacedFiles, BoundingBoxesControlBytesAndScale) {
    testsupport::MessageBoxRecorder boxes;
    ASSERT_EQ(BlkStoreInit(), 1);
    // Enough blanks to put the real bounding box more than 9000 bytes behind the "(atend)" note,
    // so that it cannot be found near the start of the file.
    const std::string pad(9000, ' ');
    struct Case {
        const char *name;
        std::string bytes;
        WorldRect box;  // left, top, right, bottom
    } cases[] = {
        {"swapped values", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 100 200 50 20\n", {50, 200, 100, 20}},
        {"tabs and line ends between values", "%%BoundingBox:\t1\t2 3\n4\n", {1, 4, 3, 2}},
        {"a missing value", "%%BoundingBox: 1 2 3", {1, 2, 3, 0}},
        {"at end, long file", "%%BoundingBox: (atend)\n" + pad + "\n%%BoundingBox: 0 0 30 40\n", {0, 40, 30, 0}},
        {"at end, short file", "%%BoundingBox: (atend)\nx\n%%BoundingBox: 5 6 70 80\n", {5, 80, 70, 6}},
        {"none", "%!PS\nshowpage\n", {-7, -7, -7, -7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const BlockId id = FileEntry("box.eps", c.bytes);
        ASSERT_NE(id, 0u);
        const WorldRect box = BoxOf(id);
        EXPECT_EQ(box.left, c.box.left);
        EXPECT_EQ(box.top, c.box.top);
        EXPECT_EQ(box.right, c.box.right);
        EXPECT_EQ(box.bottom, c.box.bottom);
        BlkRelease(id);
    }
    // Ctrl-D and Ctrl-Z never reach the output; a zero-width box places at scale 1.
    std::string eps = "\x04%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 10 10 10 50\nnewpath\x1a\n%%EOF\n";
    // The long tail of 98304 letters makes the file far larger than its header. The exact count
    // further down shows that nothing of it is lost or copied twice.
    eps += std::string(3 * 32768, 'q');
    const BlockId id = FileEntry("ctrl.eps", eps);
    Job capture;
    AffineMatrix m;
    MtxIdentity(&m);
    const WorldRect rect = {0, kInch, kInch, 0};
    // The box runs from (10, 10) to (10, 50). Its width of 0 cannot be divided by and gives the
    // scale 1; its height of 40 gives 254001 / 40 = 6350.025. The shift by -10 -10 then brings the
    // corner of the box to the origin.
    EXPECT_EQ(PsPlaceEps(capture.job, id, kInch + 1, -(kInch + 1), &rect, &m, nullptr, nullptr, "C:\\a.eps"), 1);
    const std::string text = capture.Text();
    EXPECT_EQ(text.find('\x04'), std::string::npos);
    EXPECT_EQ(text.find('\x1a'), std::string::npos);
    // The two control bytes are taken out and their neighbours close up, with the rest of the text
    // unchanged.
    EXPECT_NE(text.find("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 10 10 10 50\nnewpath\n%%EOF\n"), std::string::npos);
    EXPECT_EQ(Count(text, "q"), 3u * 32768u);
    EXPECT_NE(text.find("1.00000 6350.02500 scale -10 -10 translate\r\n"), std::string::npos) << text.substr(0, 400);
    EXPECT_NE(text.find("@EndEPS\r\n"), std::string::npos);
    BlkRelease(id);
}

TEST(PlacedFiles, DcsKindsPlatesAndDamagedHeaders) {
    testsupport::MessageBoxRecorder boxes;
    ASSERT_EQ(BlkStoreInit(), 1);
    // DCS 1.0: one file per plate, found in the main file's folder.
    colourtest::WriteFile(WorkPath("plate_m.eps"), "%!PS magenta plate\n", 19);
    // The magenta entry names a folder that does not exist, so the plate is found only if the
    // folder is dropped and the file name looked for beside the main file. The cyan entry names a
    // file that the test does not write.
    const BlockId dcs1 = FileEntry("main1.eps",
                                   "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%CyanPlate: plate_c.eps\n"
                                   "%%MagentaPlate: nowhere\\plate_m.eps\n%%EndComments\n");
    int kind = -1;
    EXPECT_EQ(PsReadDcsPlates(dcs1, &kind), 1);
    EXPECT_EQ(kind, 1);
    AffineMatrix m;
    MtxIdentity(&m);
    const WorldRect rect = {0, kInch, kInch, 0};
    // The path of the main file, from which the folder of the plate files is taken.
    const std::string link = WorkPath("main1.eps");
    {
        Job capture;
        capture.job->flags |= PRINT_FLAG_SEPARATIONS;
        capture.job->engineState->plateColour = Cmyk(0, 100, 0, 0);
        EXPECT_EQ(PsPlaceDcsPlate(capture.job, dcs1, kInch + 1, -(kInch + 1), &rect, &m, nullptr, nullptr, 1,
                                  link.c_str()),
                  1);
        EXPECT_NE(capture.Text().find("%!PS magenta plate"), std::string::npos);
        Job cyan;  // named but missing: nothing
        cyan.job->flags |= PRINT_FLAG_SEPARATIONS;
        cyan.job->engineState->plateColour = Cmyk(100, 0, 0, 0);
        // The result is left unchecked here; what counts is that a missing plate file writes
        // nothing at all.
        PsPlaceDcsPlate(cyan.job, dcs1, kInch + 1, -(kInch + 1), &rect, &m, nullptr, nullptr, 1, link.c_str());
        EXPECT_EQ(cyan.Text(), "");
    }
    // DCS 2.0 in one file: the plate is a part of it; a part past the end is none.
    std::string head = "%!PS-Adobe-3.0 EPSF-3.0\n%%PlateFile: (Magenta) EPS #";
    std::string body = "%!PS part for magenta\n";
    std::string tail;
    char line[64];
    const size_t headerBytes = 200;
    // The header states where the plate begins and how long it is: byte 200 and 22 bytes.
    std::snprintf(line, sizeof line, "%u %u\n", unsigned(headerBytes), unsigned(body.size()));
    head += line;
    // The cyan part would run from byte 50 to far beyond a file of 222 bytes, so it must be
    // refused as a whole and not cut short.
    head += "%%PlateFile: (Cyan) EPS #50 99999\n";
    // Blanks fill the header up to exactly 200 bytes, so the part appended after it starts at the
    // offset the header names. The header text has to stay shorter than that, or this call would
    // cut it.
    head.resize(headerBytes, ' ');
    const BlockId dcs2 = FileEntry("main2.eps", head + body);
    EXPECT_EQ(PsReadDcsPlates(dcs2, &kind), 1);
    EXPECT_EQ(kind, 2);
    {
        Job capture;
        capture.job->flags |= PRINT_FLAG_SEPARATIONS;
        capture.job->engineState->plateColour = Cmyk(0, 100, 0, 0);
        // No link path is needed, since the plate lies inside the same file. The output must hold
        // the part but none of the header lines before it.
        PsPlaceDcsPlate(capture.job, dcs2, kInch + 1, -(kInch + 1), &rect, &m, nullptr, nullptr, 2, nullptr);
        const std::string text = capture.Text();
        EXPECT_NE(text.find("%!PS part for magenta"), std::string::npos);
        EXPECT_EQ(text.find("%%PlateFile"), std::string::npos);
        Job cyan;
        cyan.job->flags |= PRINT_FLAG_SEPARATIONS;
        cyan.job->engineState->plateColour = Cmyk(100, 0, 0, 0);
        PsPlaceDcsPlate(cyan.job, dcs2, kInch + 1, -(kInch + 1), &rect, &m, nullptr, nullptr, 2, nullptr);
        EXPECT_EQ(cyan.Text(), "");
    }
    // Seeded mutations of both headers: every call returns, nothing is read outside.
    const std::string sources[2] = {colourtest::ReadFile(WorkPath("main1.eps")), head + body};
    uint32_t seed = 12345;
    // A linear congruential generator with a fixed start, so a failing round can be repeated. The
    // lowest bits of such a generator repeat after a few steps, so the low eight are dropped
    // before the value is used.
    auto next = [&seed]() { return seed = seed * 1103515245u + 12345u, (seed >> 8); };
    const int rounds = testsupport::CampaignCases(300, 100000);
    for (int round = 0; round < rounds; ++round) {
        std::string bytes = sources[round % 2];
        const int edits = 1 + next() % 8;
        // The string is checked before each edit, because erasing may have emptied it and the
        // remainder below would then divide by zero.
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            const size_t at = next() % bytes.size();
            // Overwrites one byte, removes up to 20, or inserts one to five copies of a character
            // that has a meaning in these headers: signs, digits, blanks and line ends. An erase
            // that reaches past the end is cut off there by the string itself.
            switch (next() % 3) {
            case 0: bytes[at] = static_cast<char>(next()); break;
            case 1: bytes.erase(at, 1 + next() % 20); break;
            default: bytes.insert(at, std::string(1 + next() % 5, "%():# 0123456789\r\n"[next() % 18])); break;
            }
        }
        if (round % 4 == 3) {  // and every fourth header damaged as bytes: blocks copied, binary lengths extreme
            std::vector<uint8_t> b(bytes.begin(), bytes.end());
            // Seeded with the round number, so this damage too is the same on each run and does
            // not depend on the edits made before it.
            testsupport::CaseRng anywhere(static_cast<uint64_t>(round));
            testsupport::Mutate(b, anywhere);
            bytes.assign(b.begin(), b.end());
        }
        const BlockId id = FileEntry("mutant.eps", bytes);
        ASSERT_NE(id, 0u);
        Job capture;
        capture.job->flags |= PRINT_FLAG_SEPARATIONS;
        // The magenta plate is chosen because both source headers lead to a real one, so lightly
        // damaged headers still get as far as copying data.
        capture.job->engineState->plateColour = Cmyk(0, 100, 0, 0);
        // The box is not compared with anything; the call is made so that the bounding box reader
        // also meets the damaged header.
        BoxOf(id);
        // Placement follows only when the header is still recognised as DCS, and it uses the kind
        // just read, which may differ from that of the undamaged source.
        if (PsReadDcsPlates(id, &kind))
            PsPlaceDcsPlate(capture.job, id, kInch + 1, -(kInch + 1), &rect, &m, nullptr, nullptr, kind, link.c_str());
        BlkRelease(id);
        // Checked in each round and not once at the end, so that a damaged heap is reported with
        // the number of the round that caused it.
        EXPECT_HEAPS_SOUND("round " << round);
    }
    BlkRelease(dcs1);
    BlkRelease(dcs2);
}
