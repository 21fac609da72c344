// Palettes: standard contents, classification, entries, copies, nearest colour,
// standard entries for the colour library and the fill-up after building.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmppal.h"
#include "testsupport/msgboxes.h"

namespace {

// Releases through BmpDestroyPalette, so a palette held in a PalettePtr is freed even when an
// ASSERT leaves the test early.
struct PaletteDeleter {
    void operator()(BmpPalette *p) const { BmpDestroyPalette(p); }
};
using PalettePtr = std::unique_ptr<BmpPalette, PaletteDeleter>;

// The components start at -1, which no entry can hold, so a getter that reports success without
// writing still fails. The ASSERT returns from this helper only; the calling test goes on.
void ExpectEntry(const BmpPalette *palette, int index, int red, int green, int blue)
{
    int r = -1, g = -1, b = -1;
    ASSERT_EQ(BmpGetPaletteEntry(palette, &r, &g, &b, index), 1) << index;
    EXPECT_EQ(r, red) << index;
    EXPECT_EQ(g, green) << index;
    EXPECT_EQ(b, blue) << index;
}

TEST(BmpPalTest, StandardContents)
{
    // In kind 5 the first 216 entries are a cube with steps of 51, index = 36 * red + 6 * green +
    // blue. Index 36 * 1 + 6 * 4 + 2 = 62 therefore gives 51, 204, 102, and 215 = 36 * 5 + 6 * 5 +
    // 5 is white. Greys follow from 216, so 225 is grey number 9, value 120.
    struct Case {
        int kind, count, index, red, green, blue;
    } cases[] = {
        {1, 2, 0, 0, 0, 0},         {1, 2, 1, 255, 255, 255},   {3, 256, 77, 77, 77, 77},
        {5, 236, 215, 255, 255, 255}, {5, 236, 216, 0, 0, 0},     {5, 236, 235, 255, 255, 255},
        {5, 236, 43, 51, 51, 51},   {5, 236, 36 * 1 + 6 * 4 + 2, 51, 204, 102}, {5, 236, 225, 120, 120, 120},
        {6, 16, 7, 128, 128, 128},  {6, 16, 8, 192, 192, 192},  {6, 16, 1, 128, 0, 0},
        {6, 16, 4, 0, 0, 128},      {6, 16, 11, 255, 255, 0},   {6, 16, 14, 0, 255, 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        // The count passed is 0 for these kinds; the expected count in the table follows from the
        // kind alone.
        PalettePtr palette(BmpCreatePalette(c.kind, 0));
        ASSERT_TRUE(palette);
        EXPECT_EQ(BmpGetPaletteKind(palette.get()), c.kind);
        EXPECT_EQ(BmpGetPaletteCount(palette.get()), c.count);
        // A new palette carries no matcher; that is attached by the first nearest-colour search.
        EXPECT_EQ(palette->lookupKind, 0);
        EXPECT_EQ(palette->lookup, nullptr);
        ExpectEntry(palette.get(), c.index, c.red, c.green, c.blue);
    }
    // The greys are m * 255 / 19 rounded down: m = 4 gives 1020 / 19 = 53, m = 19 gives 255.
    const int greys[] = {0, 13, 26, 40, 53, 67, 80, 93, 107, 120, 134, 147, 161, 174, 187, 201, 214, 228, 241, 255};
    PalettePtr std236(BmpCreatePalette(5, 0));
    for (int m = 0; m < 20; ++m)
        ExpectEntry(std236.get(), 216 + m, greys[m], greys[m], greys[m]);
    // A kind without a fixed count needs a usable one: 0, -1 and 257 are refused. Kinds 0 and 7
    // are refused even with a valid count.
    EXPECT_EQ(BmpCreatePalette(4, 0), nullptr);
    EXPECT_EQ(BmpCreatePalette(2, -1), nullptr);
    EXPECT_EQ(BmpCreatePalette(4, 257), nullptr);
    EXPECT_EQ(BmpCreatePalette(7, 5), nullptr);
    EXPECT_EQ(BmpCreatePalette(0, 5), nullptr);
    // Null has its own answers: kind 0, count -1, and success from the destroy call.
    EXPECT_EQ(BmpGetPaletteKind(nullptr), 0);
    EXPECT_EQ(BmpGetPaletteCount(nullptr), -1);
    EXPECT_EQ(BmpDestroyPalette(nullptr), 1);
}

TEST(BmpPalTest, EntriesPastTheCountAreBlackAndOutOfReach)
{
    PalettePtr palette(BmpCreatePalette(4, 3));
    ASSERT_TRUE(palette);
    EXPECT_EQ(BmpSetPaletteEntry(palette.get(), 2, 10, 20, 30), 1);
    EXPECT_EQ(BmpSetPaletteEntry(palette.get(), 3, 1, 1, 1), 0);
    EXPECT_EQ(BmpSetPaletteEntry(palette.get(), -1, 1, 1, 1), 0); // index 65535
    EXPECT_EQ(BmpSetPaletteEntry(palette.get(), 65536 + 1, 9, 9, 9), 1); // taken as 16 bits: entry 1
    ExpectEntry(palette.get(), 1, 9, 9, 9);
    // A refused read must leave the caller's variable as it was, hence the marker value 5.
    int r = 5;
    EXPECT_EQ(BmpGetPaletteEntry(palette.get(), &r, nullptr, nullptr, 3), 0);
    EXPECT_EQ(r, 5);
    // A kernel reading index 200 of this 3-entry palette finds black, inside the record.
    for (int i = 3; i < 256; ++i)
        EXPECT_EQ(palette->entries[3 * i] | palette->entries[3 * i + 1] | palette->entries[3 * i + 2], 0) << i;
    // The entries are an array inside the record with room for 256 triples whatever the count, so
    // an index byte of 0 to 255 stays within it.
    EXPECT_GE(sizeof(palette->entries), 256u * 3);
}

TEST(BmpPalTest, Classification)
{
    // Builds a kind 4 palette whose entries come from fill(i, rgb), in red, green, blue order. It
    // does not check the creation result, so count must be one that BmpCreatePalette accepts for
    // kind 4.
    auto fromTriples = [](int count, auto fill) {
        BmpPalette *p = BmpCreatePalette(4, count);
        for (int i = 0; i < count; ++i) {
            int rgb[3];
            fill(i, rgb);
            BmpSetPaletteEntry(p, i, rgb[0], rgb[1], rgb[2]);
        }
        return PalettePtr(p);
    };
    PalettePtr std236(BmpCreatePalette(5, 0)), std16(BmpCreatePalette(6, 0));
    // A ramp means entry i equals grey i, at any length tried here, and gives 3. Sixteen greys in
    // steps of 17 are grey but no ramp, so they give 2, as does white before black. Black and red
    // are two entries with colour, so 4.
    struct Case {
        const char *what;
        PalettePtr palette;
        int kind;
    } cases[] = {
        {"copy of 236", PalettePtr(BmpCopyPalette(std236.get())), 5},
        {"copy of 16", PalettePtr(BmpCopyPalette(std16.get())), 6},
        {"grey ramp", fromTriples(256, [](int i, int *c) { c[0] = c[1] = c[2] = i; }), 3},
        {"short ramp", fromTriples(10, [](int i, int *c) { c[0] = c[1] = c[2] = i; }), 3},
        {"black white", fromTriples(2, [](int i, int *c) { c[0] = c[1] = c[2] = i * 255; }), 1},
        {"white black", fromTriples(2, [](int i, int *c) { c[0] = c[1] = c[2] = 255 - i * 255; }), 2},
        {"two colours", fromTriples(2, [](int i, int *c) { c[0] = i * 255; c[1] = c[2] = 0; }), 4},
        {"greys", fromTriples(16, [](int i, int *c) { c[0] = c[1] = c[2] = i * 17; }), 2},
        {"colours", fromTriples(20, [](int i, int *c) { c[0] = i; c[1] = 2 * i; c[2] = 0; }), 4},
    };
    for (Case &c : cases) {
        ASSERT_TRUE(c.palette) << c.what;
        // Clearing the stored kind first proves that the classification is worked out from the
        // entries and not carried over from creation or copying.
        c.palette->kind = 0;
        EXPECT_EQ(BmpPaletteClassify(c.palette.get()), 1);
        EXPECT_EQ(c.palette->kind, c.kind) << c.what;
    }
    // One differing entry among the 236 is enough to lose the standard kind; the palette then
    // counts as a general colour one.
    PalettePtr changed(BmpCopyPalette(std236.get()));
    BmpSetPaletteEntry(changed.get(), 100, 1, 2, 3);
    BmpPaletteClassify(changed.get());
    EXPECT_EQ(changed->kind, 4);
    EXPECT_EQ(BmpPaletteClassify(nullptr), 0);
}

TEST(BmpPalTest, CopiesAndMatcher)
{
    PalettePtr palette(BmpCreatePalette(4, 4));
    const int colours[4][3] = {{200, 10, 10}, {10, 200, 10}, {10, 200, 10}, {10, 10, 200}};
    for (int i = 0; i < 4; ++i)
        BmpSetPaletteEntry(palette.get(), i, colours[i][0], colours[i][1], colours[i][2]);
    EXPECT_EQ(BmpPaletteNearest(palette.get(), 250, 0, 0), 0);
    EXPECT_EQ(palette->lookupKind, 1); // attached on first use
    EXPECT_EQ(BmpPaletteNearest(palette.get(), 0, 255, 0), 1); // equal entries: the lower index
    EXPECT_EQ(BmpPaletteNearest(palette.get(), 0, 0, 150), 3);
    // The copy takes count and entries but not the matcher, so the two palettes never share a
    // lookup that each would free.
    PalettePtr copy(BmpCopyPalette(palette.get()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->lookupKind, 0);
    EXPECT_EQ(copy->lookup, nullptr);
    EXPECT_EQ(copy->count, 4);
    EXPECT_EQ(std::memcmp(copy->entries, palette->entries, 12), 0);
    // Entry 3 becomes pure red, only 5 away from (250, 0, 0), while entry 0 is 50, 10 and 10 away,
    // so the answer moves from 0 to 3. The matcher was attached with the old entries, so it is
    // reset between the change and the search.
    BmpSetPaletteEntry(palette.get(), 3, 255, 0, 0);
    EXPECT_EQ(BmpPaletteResetMatcher(palette.get()), 1);
    EXPECT_EQ(BmpPaletteNearest(palette.get(), 250, 0, 0), 3);
    // An unaccepted matcher kind is refused without disturbing the one already attached.
    EXPECT_EQ(BmpPaletteAttachMatcher(palette.get(), 2), 0);
    EXPECT_EQ(palette->lookupKind, 1);
    EXPECT_EQ(BmpPaletteDetachMatcher(palette.get()), 1);
    EXPECT_EQ(palette->lookup, nullptr);
    // With no matcher attached there is nothing to reset, which is reported as 0.
    EXPECT_EQ(BmpPaletteResetMatcher(palette.get()), 0);
    // A null palette also yields 0, which a caller cannot tell from a match with entry 0.
    EXPECT_EQ(BmpPaletteNearest(nullptr, 1, 2, 3), 0);
    EXPECT_EQ(BmpCopyPalette(nullptr), nullptr);
}

TEST(BmpPalTest, StandardEntriesForTheColourLibrary)
{
    uint8_t entries[300 * 3];
    // The filler 0xEE shows any byte written past the copied entries.
    std::memset(entries, 0xEE, sizeof entries);
    // The result is the number of entries copied, the smaller of the room given and the palette's
    // size: 300 and 236 give 236, 10 and 256 give 10.
    EXPECT_EQ(BmpCopyStandardEntries(entries, 300, 5), 236);
    EXPECT_EQ(entries[3 * 43 + 2], 51);
    EXPECT_EQ(entries[3 * 235], 255);
    EXPECT_EQ(entries[3 * 236], 0xEE); // nothing past the palette
    EXPECT_EQ(BmpCopyStandardEntries(entries, 10, 3), 10);
    EXPECT_EQ(entries[3 * 9 + 1], 9);
    EXPECT_EQ(entries[3 * 10], 204); // still the 236 copy: cube entry 10 has blue 204
    EXPECT_EQ(BmpCopyStandardEntries(entries, 0, 5), 0);
    // A negative count comes back unchanged and an unknown kind gives 0, so a caller must not take
    // the result as a size unchecked.
    EXPECT_EQ(BmpCopyStandardEntries(entries, -4, 5), -4);
    EXPECT_EQ(BmpCopyStandardEntries(entries, 5, 9), 0);
}

TEST(BmpPalTest, BuildingFillsUpWithStandardEntriesThenGreys)
{
    // An RGB image of 10 colours in 10 histogram cells: popularity finds 10 entries, the
    // cells' colours (index x 255 / 31) in cell order.
    BmpImage *image = BmpCreate(BMP_RGB, 10, 3, 0, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x) {
            // Pixels are stored blue, green, red. Dropping the low three bits of x * 8 + 3 leaves
            // x, so each column gets its own cell; red 250 falls in cell 31 and comes back as 255,
            // green 3 in cell 0 as 0.
            uint8_t *p = BmpPixelAddress(image, x, y);
            p[0] = static_cast<uint8_t>(x * 8 + 3);
            p[1] = 3;
            p[2] = 250;
        }
    PalettePtr palette(BmpMakeImagePalette(image, 2, 256));
    ASSERT_TRUE(palette);
    EXPECT_EQ(palette->kind, 4);
    EXPECT_EQ(palette->count, 256);
    for (int i = 0; i < 10; ++i)
        ExpectEntry(palette.get(), i, 255, 0, i * 255 / 31);
    // The 256 entries are 10 found colours, the 236 standard ones from byte 3 * 10 = 30, and the
    // last 10 places filled with greys 0 to 9.
    PalettePtr std236(BmpCreatePalette(5, 0));
    EXPECT_EQ(std::memcmp(palette->entries + 30, std236->entries, 236 * 3), 0);
    for (int v = 0; v < 10; ++v)
        ExpectEntry(palette.get(), 246 + v, v, v, v);
    EXPECT_EQ(BmpMakeImagePalette(image, 3, 16), nullptr);
    BmpDestroy(image);

    BmpImage *grey = BmpCreate(BMP_GREY, 4, 4, 0, 0);
    // For a grey picture neither the method 7 nor the count 3 matters: the result is the grey
    // ramp. An RGB picture is refused method 3 above.
    PalettePtr ramp(BmpMakeImagePalette(grey, 7, 3));
    ASSERT_TRUE(ramp);
    EXPECT_EQ(ramp->kind, 3);
    BmpDestroy(grey);

    BmpImage *indexed = BmpCreate(BMP_REQ_STD16, 4, 4, 0, 0);
    PalettePtr own(BmpMakeImagePalette(indexed, 0, 3));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->kind, 6);
    // The result must be a separate palette, because the PalettePtr frees it independently of the
    // image.
    EXPECT_NE(own.get(), indexed->palette);
    BmpDestroy(indexed);

    // The colour library may report that colour management is not set up here.
    testsupport::MessageBoxRecorder boxes;
    BmpImage *cmyk = BmpCreate(BMP_CMYK, 2, 1, 0, 0);
    std::memset(cmyk->pixels, 0, cmyk->size); // no ink: white
    PalettePtr fromCmyk(BmpMakeImagePalette(cmyk, 1, 4));
    ASSERT_TRUE(fromCmyk);
    ExpectEntry(fromCmyk.get(), 0, 255, 255, 255);
    ExpectEntry(fromCmyk.get(), 1, 0, 0, 0); // then the standard 236 entries
    BmpDestroy(cmyk);
}

} // namespace
