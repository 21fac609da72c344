// Colour transforms and chains. Fixed cases are checked here; every kind on random
// rows over a table of amounts, and random chains, are written out for
// fixtures/xform_ref.py, which recomputes them with numpy.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/colour/clrcolor.h"
#include "graphics/colour/clrxform.h"
#include "testsupport/colourenv.h"

namespace clrxform_test {

using colourtest::Make;

// Takes the channels in reading order and stores them blue first, the order the records and pixel
// rows use.
ClrColor Rgb(int r, int g, int b) { return Make(CLR_RGB, b, g, r, 0); }

class Xform : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(config_.ok()); }
    colourtest::ColourConfig config_;
};

// The weight is a quarter of the amount, cut toward zero: 999 gives 249 and 3 gives 0. From 1000
// up it jumps to 256 instead of 250, and the negative side mirrors this. The rest completes it to
// 256, so a weight of -256 leaves a rest of 512.
TEST_F(Xform, WeightFromAmount) {
    const struct {
        int amount, weight;
    } cases[] = {{1000, 256}, {1200, 256}, {999, 249}, {500, 125}, {3, 0}, {0, 0},
                 {-3, 0},     {-999, -249}, {-1000, -256}, {-1200, -256}};
    for (const auto &c : cases) {
        ClrXform *x = ClrXformCreate(nullptr, c.amount, 0);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->weight, c.weight) << "amount " << c.amount;
        EXPECT_EQ(x->rest, 256 - c.weight) << "amount " << c.amount;
        // Without a given colour the first defaults to mid grey, 128, and the second to black.
        EXPECT_EQ(x->red1, 128);
        EXPECT_EQ(x->blue2, 0);
        ClrXformDestroy(x);
    }
}

// A lens record carries both colour fields; one left zeroed (model 0) is no colour.
TEST_F(Xform, LensTransformTakesUnsetColoursAsNone) {
    const ClrColor unset = {}, teal = Rgb(0, 100, 200), white = Rgb(255, 255, 255);
    const struct {
        const char *name;
        // A null pointer and a zeroed record must lead to the same defaults, 128 for the first
        // colour and 0 for the second. Each colour is judged separately, so a set first colour
        // survives an unset second.
        const ClrColor *first, *second;
        int red1, blue1, red2, blue2;
    } cases[] = {
        {"both set", &teal, &white, 0, 200, 255, 255},
        {"both unset", &unset, &unset, 128, 128, 0, 0},
        {"both null", nullptr, nullptr, 128, 128, 0, 0},
        {"second unset", &white, &unset, 255, 255, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ClrXform *x = ClrMakeLensTransform(c.first, 500, CLR_XFORM_GRADIENT, c.second);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->kind, CLR_XFORM_GRADIENT);
        EXPECT_EQ(x->weight, 125);
        EXPECT_EQ(x->key, 0u);
        EXPECT_EQ(x->red1, c.red1);
        EXPECT_EQ(x->blue1, c.blue1);
        EXPECT_EQ(x->red2, c.red2);
        EXPECT_EQ(x->blue2, c.blue2);
        ClrXformDestroy(x);
    }
}

TEST_F(Xform, KindsOfTheRules) {
    const ClrColor red = Rgb(200, 10, 60);
    uint8_t row[6] = {1, 2, 3, 250, 128, 7};

    // Full tint replaces every pixel; amount 0 leaves kinds 0, 1, 2 and 4 alone.
    ClrXform *x = ClrXformCreate(&red, 1000, 0);
    uint8_t pixels[6];
    std::memcpy(pixels, row, 6);
    ASSERT_EQ(x->apply(x, pixels, 2), 1);
    // Pixels are stored blue, green, red, so the colour 200, 10, 60 appears as 60, 10, 200. Amount
    // 1000 gives weight 256 and rest 0, which leaves nothing of the old pixel.
    const uint8_t tinted[6] = {60, 10, 200, 60, 10, 200};
    EXPECT_EQ(std::memcmp(pixels, tinted, 6), 0);
    ClrXformDestroy(x);
    for (int kind : {0, 1, 2, 4}) {
        x = ClrXformCreate(&red, 0, kind);
        // The row is refilled for each kind, because apply changes the pixels in place.
        std::memcpy(pixels, row, 6);
        x->apply(x, pixels, 2);
        EXPECT_EQ(std::memcmp(pixels, row, 6), 0) << "kind " << kind;
        ClrXformDestroy(x);
    }

    // Inverting twice restores.
    x = ClrXformCreate(nullptr, 0, 3);
    std::memcpy(pixels, row, 6);
    x->apply(x, pixels, 2);
    // Each byte is taken from 255, so 1 becomes 254 and a second pass brings back 1.
    EXPECT_EQ(pixels[0], 254);
    x->apply(x, pixels, 2);
    EXPECT_EQ(std::memcmp(pixels, row, 6), 0);
    ClrXformDestroy(x);

    // Colourising toward black: grey 0 becomes 1, grey 100 becomes 99.
    const ClrColor black = Rgb(0, 0, 0);
    x = ClrXformCreate(&black, 300, 5);
    uint8_t greys[6] = {0, 0, 0, 100, 100, 100};
    x->apply(x, greys, 2);
    const uint8_t colourised[6] = {1, 1, 1, 99, 99, 99};
    EXPECT_EQ(std::memcmp(greys, colourised, 6), 0);
    ClrXformDestroy(x);

    // The spectral map at weight 0 takes black and luminance 255 to white; at the
    // lowest weight the index still wraps into the table.
    for (int amount : {0, -1200, -1000}) {
        // Amounts -1200 and -1000 both give weight -256, a full turn of the 256 index values, so
        // they must match the result at weight 0.
        x = ClrXformCreate(nullptr, amount, 7);
        uint8_t ends[6] = {0, 0, 0, 255, 255, 255};
        ASSERT_EQ(x->apply(x, ends, 2), 1);
        const uint8_t white[6] = {255, 255, 255, 255, 255, 255};
        EXPECT_EQ(std::memcmp(ends, white, 6), 0) << "amount " << amount;
        ClrXformDestroy(x);
    }
    const uint32_t *spectral = ClrSpectralTable();
    // Weight -249 on black: the index wraps to 7, never below the table.
    x = ClrXformCreate(nullptr, -999, 7);
    uint8_t dark[3] = {0, 0, 0};
    x->apply(x, dark, 1);
    // A table entry keeps red in its low byte and blue in its third, the reverse of the pixel
    // bytes, so the pixel is reassembled from its last byte to its first. The index is -249 + 256
    // = 7.
    EXPECT_EQ(dark[2] | (dark[1] << 8) | (dark[0] << 16), static_cast<int>(spectral[7]));
    ClrXformDestroy(x);
    // Fixed points of the table: entry 31 is red 0, green 204, blue 255, and entry 235 is full red
    // and green without blue.
    EXPECT_EQ(spectral[31], 0u | (204u << 8) | (255u << 16));
    EXPECT_EQ(spectral[235], 255u | (255u << 8));
}

TEST_F(Xform, Chains) {
    ClrChain *chain = ClrChainCreate();
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(ClrChainApplyRows(chain, nullptr, 0), 1) << "an empty chain applies";
    // Ten is the capacity of a chain, so each of these additions must succeed.
    for (int i = 0; i < 10; ++i) ASSERT_EQ(ClrChainAdd(chain, ClrXformCreate(nullptr, 0, 3)), 1);
    ClrXform *eleventh = ClrXformCreate(nullptr, 0, 3);
    EXPECT_EQ(ClrChainAdd(chain, eleventh), 0);
    EXPECT_EQ(ClrChainCount(chain), 10);
    // A refused transform still belongs to the caller, who has to destroy it. The ten accepted
    // ones are left to the chain.
    ClrXformDestroy(eleventh);
    EXPECT_EQ(ClrChainIsPerChannel(chain), 1);

    // Emptying makes the chain usable again; the count of 1 checked below shows that the ten
    // inversions are gone.
    ClrChainClear(chain);
    // Key 1 is used for the first and the last transform, so the removal has to find both and
    // close the gap. Only the middle one, with amount 200, may remain, now at index 0.
    for (uint32_t key : {1u, 2u, 1u}) {
        ClrXform *x = ClrXformCreate(nullptr, static_cast<int>(key) * 100, 4);
        x->key = key;
        ClrChainAdd(chain, x);
    }
    ClrChainRemoveKey(chain, 1);
    ASSERT_EQ(ClrChainCount(chain), 1);
    EXPECT_EQ(chain->xforms[0]->key, 2u);
    EXPECT_EQ(chain->xforms[0]->amount, 200);

    // The copy keeps its own transforms; popping hands one back.
    ClrChainAdd(chain, ClrXformCreate(nullptr, 0, 8));
    // One transform of kind 8 is enough to make the whole chain no longer per channel.
    EXPECT_EQ(ClrChainIsPerChannel(chain), 0);
    ClrChain *copy = ClrChainCopy(chain);
    ASSERT_EQ(ClrChainCount(copy), 2);
    EXPECT_NE(copy->xforms[0], chain->xforms[0]);
    ClrXform *last = ClrChainPop(copy);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->kind, 8);
    // No row has gone through this transform yet, neither in the chain nor in its copy, and its
    // table is still null.
    EXPECT_EQ(last->table, nullptr);
    ClrXformDestroy(last);
    ClrChainDestroy(copy);

    // Colour records keep CMYK percent; HSB comes back as RGB.
    ClrChainClear(chain);
    ClrChainAdd(chain, ClrXformCreate(nullptr, 0, 3));
    ClrColor out;
    // Full black ink is inverted to white, which needs no ink at all, so all four percentages end
    // at 0.
    const ClrColor cmyk = Make(CLR_CMYK_PERCENT, 0, 0, 0, 100);
    ASSERT_EQ(ClrChainApplyColor(chain, &cmyk, &out), 1);
    EXPECT_EQ(out.model, CLR_CMYK_PERCENT);
    EXPECT_EQ(out.comp[3], 0);
    EXPECT_EQ(out.comp[0] + out.comp[1] + out.comp[2], 0);
    // Hue 0 at full saturation and brightness is pure red, and its inverse is cyan: red 0, green
    // 255.
    ClrColor hsb = Make(CLR_HSB, 0, 0, 255, 255);
    ASSERT_EQ(ClrChainApplyColor(chain, &hsb, &out), 1);
    EXPECT_EQ(out.model, CLR_RGB);
    EXPECT_EQ(out.comp[CLR_RED], 0);
    EXPECT_EQ(out.comp[CLR_GREEN], 255);
    // Only the low byte of a channel counts: 0x110 is treated as 0x10, or 16, and inverts to 239.
    int32_t r = 0x110, g = 20, b = 30;
    ASSERT_EQ(ClrChainApplyRgb(chain, &r, &g, &b), 1);
    EXPECT_EQ(r, 255 - 0x10);
    EXPECT_EQ(b, 225);
    ClrChainDestroy(chain);

    // A null chain is answered with 0 or a null pointer, unlike the empty chain above, which
    // returns 1.
    EXPECT_EQ(ClrChainAdd(nullptr, nullptr), 0);
    EXPECT_EQ(ClrChainApplyRows(nullptr, nullptr, 0), 0);
    EXPECT_EQ(ClrChainPop(nullptr), nullptr);
    EXPECT_EQ(ClrChainIsPerChannel(nullptr), 0);
}

// ---- Seeded cases for the numpy reference ---------------------------------------------

void PutInt(std::string *out, int32_t v) { out->append(reinterpret_cast<const char *>(&v), 4); }

// C++ leaves the order in which arguments are evaluated open, so the draws may reach the channels
// in any order. The case file therefore records the colours themselves, and the reader need not
// repeat the draws.
ClrColor RandomRgb(std::mt19937 &rng) {
    std::uniform_int_distribution<int> byte(0, 255);
    return Rgb(byte(rng), byte(rng), byte(rng));
}

TEST_F(Xform, WritesSeededCasesForTheReference) {
    // The fixed seed makes repeated runs of the same build write the same cases.
    std::mt19937 rng(1213);
    std::uniform_int_distribution<int> byte(0, 255), amountPick(-1200, 1200), kindPick(0, 11), lengthPick(1, 10);
    const int pixels = 1024;
    // The amounts cluster where the weight changes: around 1000, where 249 jumps to 256, and
    // around 4, where it first leaves 0.
    std::vector<int> amounts = {-1200, -1000, -999, -998, -513, -256, -5, -4, -3, -1, 0,
                                1,     3,     4,    5,    255,  500,  999, 1000, 1200};
    for (int i = 0; i < 6; ++i) amounts.push_back(amountPick(rng));

    std::string out;
    std::vector<uint8_t> row(3 * pixels);
    // Single transforms: every kind (11 stands for the unknown kinds) at every amount.
    PutInt(&out, 12 * static_cast<int>(amounts.size()));
    for (int kind = 0; kind <= 11; ++kind) {
        for (int amount : amounts) {
            const ClrColor first = RandomRgb(rng), second = RandomRgb(rng);
            ClrXform *x = ClrXformCreate2(&first, amount, kind, &second);
            ASSERT_NE(x, nullptr);
            for (uint8_t &v : row) v = static_cast<uint8_t>(byte(rng));
            // A single transform is written as a chain of length 1, so both parts of the file
            // share one layout: length, nine integers for each transform, the row before, the
            // result, the row after. With 1024 pixels a single case takes 4 + 36 + 3072 + 4 + 3072
            // = 6188 bytes.
            PutInt(&out, 1);
            for (int32_t v : {static_cast<int32_t>(kind), x->red1, x->green1, x->blue1, x->red2, x->green2, x->blue2,
                              x->amount, x->weight})
                PutInt(&out, v);
            // The input has to be saved before apply, which overwrites the row with its output.
            out.append(reinterpret_cast<const char *>(row.data()), row.size());
            const int result = x->apply(x, row.data(), pixels);
            PutInt(&out, result);
            out.append(reinterpret_cast<const char *>(row.data()), row.size());
            ClrXformDestroy(x);
        }
    }
    // Chains of one to ten random transforms.
    const int chains = 60;
    PutInt(&out, chains);
    for (int c = 0; c < chains; ++c) {
        ClrChain *chain = ClrChainCreate();
        // The length never exceeds ten, the capacity of a chain, so each transform written to the
        // file is also in the chain.
        const int length = lengthPick(rng);
        PutInt(&out, length);
        for (int i = 0; i < length; ++i) {
            const ClrColor first = RandomRgb(rng), second = RandomRgb(rng);
            ClrXform *x = ClrXformCreate2(&first, amountPick(rng), kindPick(rng), &second);
            ClrChainAdd(chain, x);
            for (int32_t v : {static_cast<int32_t>(x->kind), x->red1, x->green1, x->blue1, x->red2, x->green2,
                              x->blue2, x->amount, x->weight})
                PutInt(&out, v);
        }
        for (uint8_t &v : row) v = static_cast<uint8_t>(byte(rng));
        out.append(reinterpret_cast<const char *>(row.data()), row.size());
        // The argument is evaluated before PutInt appends anything, so the rows are already
        // transformed when the result is written, and the next append stores the output.
        PutInt(&out, ClrChainApplyRows(chain, row.data(), pixels));
        out.append(reinterpret_cast<const char *>(row.data()), row.size());
        ClrChainDestroy(chain);
    }
    // The pixels are not judged in this test; it only leaves the cases in the work directory for
    // the numpy script.
    colourtest::WriteFile(colourtest::WorkDir() + "\\xform_cases.bin", out.data(), out.size());
}

}  // namespace clrxform_test
