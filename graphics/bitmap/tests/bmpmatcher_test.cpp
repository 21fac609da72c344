// Nearest-colour matching: the cell matcher answers the sweep's colours (bmpcolourset.h:
// all 2^24 in the long run) on four palettes (matcher_*.bin, checked against a numpy
// brute force), the closed-form 16- and 236-colour rules on the same colours (std16.bin,
// std236.bin, checked against Python ports), the colour-box tree on the black-and-white
// palette, and a spent pool.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "graphics/bitmap/tests/bmpcolourset.h"
#include "graphics/bitmap/bmpmatcher.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bmpstdpal.h"
#include "graphics/colour/colour.h"

namespace {

// Lets a unique_ptr release its matcher through BmpMatcherDestroy, so a test that leaves early on
// a failed ASSERT still frees it. The deleter is not called for a null pointer, so a refused
// creation can be held the same way.
struct MatcherDeleter {
    void operator()(BmpMatcher *m) const { BmpMatcherDestroy(m); }
};
using MatcherPtr = std::unique_ptr<BmpMatcher, MatcherDeleter>;

// ASSERT macros need a function returning void and leave only that function, so after a failed
// write the calling test is marked failed but carries on. Names are relative, so the files land in
// the working directory.
void Write(const char *name, const void *bytes, size_t n)
{
    FILE *f = std::fopen(name, "wb");
    ASSERT_NE(f, nullptr) << name;
    ASSERT_EQ(std::fwrite(bytes, 1, n, f), n) << name;
    std::fclose(f);
}

/* A matcher's answers to the sweep's colours (red << 16 | green << 8 | blue), in order. */
std::vector<uint8_t> Sweep(BmpMatcher *matcher, const uint8_t *triples, const std::vector<uint32_t> &colours)
{
    // Cell lists filled by one query serve later ones, so a matcher must see the same triples
    // throughout a sweep. An index is at most 255, as a matcher takes at most 256 entries, and so
    // fits a byte.
    std::vector<uint8_t> answers(colours.size());
    for (size_t i = 0; i < colours.size(); ++i) {
        const uint32_t c = colours[i];
        answers[i] = static_cast<uint8_t>(BmpMatcherNearest(matcher, c >> 16, (c >> 8) & 255, c & 255, triples));
    }
    return answers;
}

// Squared distance from entry index to colour c. Triples are stored blue, green, red while c has
// red in its high byte, hence t[2] against red. The largest result, 3 * 255 * 255 = 195075, fits
// an int.
int Distance(const uint8_t *triples, int index, uint32_t c)
{
    const uint8_t *t = triples + 3 * index;
    int r = static_cast<int>(c >> 16) - t[2], g = static_cast<int>((c >> 8) & 255) - t[1],
        b = static_cast<int>(c & 255) - t[0];
    return r * r + g * g + b * b;
}

// Fills the first n entries from the low byte of successive draws and leaves the rest zero. The
// generator's sequence is fixed by the C++ standard, so one value gives the same palette on every
// platform.
std::vector<uint8_t> RandomPalette(int n, unsigned value)
{
    std::mt19937 random(value);
    std::vector<uint8_t> triples(3 * 256 + 1);
    for (int i = 0; i < 3 * n; ++i)
        triples[i] = static_cast<uint8_t>(random());
    return triples;
}

TEST(BmpMatcherTest, AllColoursOnFourPalettes)
{
    std::vector<uint8_t> random256 = RandomPalette(256, 4242);
    // 17 entries of which several repeat an earlier one.
    std::vector<uint8_t> dup17 = RandomPalette(17, 77);
    // Pairs of target and source, applied in order: entry 3 becomes a copy of 0, then 7 a copy of
    // 3, so 0, 3 and 7 end up equal. Each source is below its target, which leaves the lower index
    // as the one a tie should answer.
    const int copies[][2] = {{3, 0}, {7, 3}, {11, 5}, {16, 9}, {12, 2}};
    for (const auto &c : copies)
        for (int k = 0; k < 3; ++k)
            dup17[3 * c[0] + k] = dup17[3 * c[1] + k];
    std::vector<uint8_t> std236(3 * 256 + 1), std16(3 * 256 + 1);
    BmpFillPalette236(std236.data());
    BmpFillPalette16(std16.data());
    struct Palette {
        const char *name;
        std::vector<uint8_t> *triples;
        int count;
    } palettes[] = {{"random256", &random256, 256}, {"dup17", &dup17, 17}, {"std236", &std236, 236},
                    {"std16", &std16, 16}};
    const std::vector<uint32_t> colours = SweepColours();
    std::vector<uint8_t> firstAnswers;
    for (const Palette &p : palettes) {
        SCOPED_TRACE(p.name);
        MatcherPtr matcher(BmpMatcherCreateDefault(p.count));
        ASSERT_TRUE(matcher);
        std::vector<uint8_t> answers = Sweep(matcher.get(), p.triples->data(), colours);
        std::string base = std::string("matcher_") + p.name;
        Write((base + ".bin").c_str(), answers.data(), answers.size());
        Write((base + ".pal").c_str(), p.triples->data(), 3 * p.count);
        // Keeps the answers for random256, the first palette in the list. The small-pool check
        // below compares against them using random256, so that palette must stay first.
        if (!firstAnswers.size())
            firstAnswers = answers;
    }
    // The same palette through a matcher whose pool holds one block: cells that cannot
    // be filled are answered by a scan of every entry, so every distance stays least.
    MatcherPtr tiny(BmpMatcherCreateDefault(256));
    ASSERT_TRUE(tiny);
    BmpMatcherLimitPool(tiny.get(), 1);
    std::vector<uint8_t> tinyAnswers = Sweep(tiny.get(), random256.data(), colours);
    // Distances are compared rather than indices, so two entries equally near a colour do not
    // count as a difference.
    uint32_t differences = 0;
    for (size_t i = 0; i < colours.size(); ++i)
        if (Distance(random256.data(), tinyAnswers[i], colours[i]) !=
            Distance(random256.data(), firstAnswers[i], colours[i]))
            ++differences;
    EXPECT_EQ(differences, 0u);
    EXPECT_EQ(tiny->blockCount, 1);
    uint32_t unfilled = 0;
    for (uint32_t cell = 0; cell < 32768; ++cell)
        unfilled += tiny->cells[cell] == nullptr;
    EXPECT_GT(unfilled, 30000u); // most answers came from the scan of every entry
}

/* Random palettes of 1-256 entries, some repeating an earlier entry: the answers at the
 * eight corners of every cache cell and at 10^5 random colours (matcher_corners.bin:
 * per palette its count, entries, the random colours as red, green, blue, then the
 * answers, corners first). */
TEST(BmpMatcherTest, RandomPalettesAtCellCornersAndRandomColours)
{
    std::mt19937 random(8086);
    FILE *out = std::fopen("matcher_corners.bin", "wb");
    ASSERT_NE(out, nullptr);
    const int counts[] = {1, 2, 3, 5, 17, 64, 128, 200, 255, 256};
    for (int count : counts) {
        // Each palette gets its own matcher, since cell lists depend on the entries they were
        // filled from.
        std::vector<uint8_t> triples(3 * 256);
        for (int i = 0; i < 3 * count; ++i)
            triples[i] = static_cast<uint8_t>(random());
        // Every fourth entry from 1 on is overwritten, component by component, with bytes of
        // entries before it, as random() % i is below i. A palette of one entry skips the loop.
        for (int i = 1; i < count; i += 4)
            for (int k = 0; k < 3; ++k)
                triples[3 * i + k] = triples[3 * (random() % i) + k];
        MatcherPtr matcher(BmpMatcherCreateDefault(count));
        ASSERT_TRUE(matcher);
        std::vector<uint8_t> answers;
        answers.reserve(8 * 32768 + 100000);
        for (int cell = 0; cell < 32768; ++cell)
            for (int corner = 0; corner < 8; ++corner) {
                // A cell number holds red in bits 10-14, green in 5-9 and blue in 0-4, and a cell
                // spans 8 values per axis, so a corner adds 0 or 7. Cell 33 with corner 5 gives
                // red 7, green 8, blue 15.
                const int r = (cell >> 10) * 8 + (corner & 4 ? 7 : 0), g = ((cell >> 5) & 31) * 8 + (corner & 2 ? 7 : 0),
                          b = (cell & 31) * 8 + (corner & 1 ? 7 : 0);
                answers.push_back(static_cast<uint8_t>(BmpMatcherNearest(matcher.get(), r, g, b, triples.data())));
            }
        std::vector<uint8_t> queries(3 * 100000);
        for (int i = 0; i < 100000; ++i) {
            // One draw makes one colour and its top byte is dropped. The queries are stored red
            // first, unlike the palette entries, which are blue first.
            const uint32_t c = random();
            queries[3 * i] = static_cast<uint8_t>(c >> 16), queries[3 * i + 1] = static_cast<uint8_t>(c >> 8),
            queries[3 * i + 2] = static_cast<uint8_t>(c);
            answers.push_back(static_cast<uint8_t>(
                BmpMatcherNearest(matcher.get(), queries[3 * i], queries[3 * i + 1], queries[3 * i + 2], triples.data())));
        }
        // A fixed 32-bit count in the machine's byte order leads each record. A reader needs it to
        // find the end of the palette, whose length is 3 * count bytes.
        const int32_t header = count;
        std::fwrite(&header, sizeof header, 1, out);
        std::fwrite(triples.data(), 1, 3 * count, out);
        std::fwrite(queries.data(), 1, queries.size(), out);
        std::fwrite(answers.data(), 1, answers.size(), out);
    }
    std::fclose(out);
}

TEST(BmpMatcherTest, StandardRulesOverTheSweep)
{
    const std::vector<uint32_t> colours = SweepColours();
    std::vector<uint8_t> s16(colours.size()), s236(colours.size());
    // Component differences run from -255 to 255, which makes 511 values. Passing the middle of
    // the array lets the table be indexed by a signed difference.
    int32_t squares[511];
    int32_t *centre = BmpInitSquareTable(squares + 255);
    for (size_t i = 0; i < colours.size(); ++i) {
        const uint32_t c = colours[i];
        int r = c >> 16, g = (c >> 8) & 255, b = c & 255;
        s16[i] = static_cast<uint8_t>(BmpStd16Nearest(centre, r, g, b));
        s236[i] = static_cast<uint8_t>(BmpStd236Index(r, g, b));
        // The variant without a table must agree with the table-driven one; every sixteenth colour
        // is checked.
        if (i % 16 == 0) {
            ASSERT_EQ(BmpStd16NearestDirect(r, g, b), s16[i]) << c;
        }
    }
    Write("std16.bin", s16.data(), s16.size());
    Write("std236.bin", s236.data(), s236.size());
}

TEST(BmpMatcherTest, StatedCases)
{
    // The 236-colour answers up to 215 fit 36 * red + 6 * green + blue with components as levels
    // 0-5: 51, 51, 52 gives 36 + 6 + 1 = 43. Equal components give 216-235 here, except 0, 250 and
    // 255, which go to 0 and 215.
    struct Case {
        int kind, red, green, blue, expected;
    } cases[] = {
        {236, 128, 128, 128, 226}, {236, 248, 248, 248, 235}, {236, 250, 250, 250, 215}, {236, 0, 0, 0, 0},
        {236, 51, 51, 52, 43},     {236, 26, 0, 0, 36},       {236, 255, 255, 255, 215}, {236, 1, 1, 1, 216},
        {16, 200, 200, 200, 8},    {16, 255, 0, 0, 9},        {16, 100, 0, 0, 1},        {16, 0, 0, 0, 0},
        {16, 128, 128, 128, 7},    {16, 255, 255, 255, 15},
    };
    for (const Case &c : cases) {
        int got = c.kind == 236 ? BmpStd236Index(c.red, c.green, c.blue)
                                : BmpStd16NearestDirect(c.red, c.green, c.blue);
        EXPECT_EQ(got, c.expected) << c.kind << ": " << c.red << ", " << c.green << ", " << c.blue;
    }
}

TEST(BmpMatcherTest, CountsOutsideOneToTwoFiftySixAreRefused)
{
    EXPECT_EQ(BmpMatcherCreateDefault(0), nullptr);
    EXPECT_EQ(BmpMatcherCreateDefault(-3), nullptr);
    EXPECT_EQ(BmpMatcherCreateDefault(257), nullptr);
    MatcherPtr one(BmpMatcherCreateDefault(1));
    ASSERT_TRUE(one);
    // With a single entry the answer is 0 however far the colour lies.
    const uint8_t triples[3] = {10, 20, 30};
    EXPECT_EQ(BmpMatcherNearest(one.get(), 255, 0, 255, triples), 0);
}

TEST(BmpMatcherTest, DuplicatesAnswerTheLowerIndexAndCellsFillOnce)
{
    // Entries 1 and 2 are the same colour, red 70, green 60, blue 50 in the order the query takes.
    // Both are at distance 0, so only the tie rule decides.
    const uint8_t triples[] = {9, 9, 9, 50, 60, 70, 50, 60, 70};
    MatcherPtr matcher(BmpMatcherCreateDefault(3));
    ASSERT_TRUE(matcher);
    EXPECT_EQ(BmpMatcherNearest(matcher.get(), 70, 60, 50, triples), 1);
    // Points at the table slot rather than the list, so the slot can be read again after later
    // calls. The index is 8 << 10 | 7 << 5 | 6 = 8422, and 71, 61, 51 shifts down to the same 8,
    // 7, 6.
    uint8_t *const *cell = matcher->cells + ((70 >> 3) << 10 | (60 >> 3) << 5 | (50 >> 3));
    uint8_t *list = *cell;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(BmpMatcherNearest(matcher.get(), 71, 61, 51, triples), 1);
    EXPECT_EQ(*cell, list); // the second query in the cell used the same list
    EXPECT_EQ(BmpMatcherNearest(matcher.get(), 250, 240, 230, triples), 1); // a cell near the table's end
    ASSERT_EQ(BmpMatcherReset(matcher.get()), 1);
    EXPECT_EQ(*cell, nullptr);
    int kept = 0; // the reset empties the whole cell table, whatever a pointer's size
    for (uint32_t i = 0; i < (1u << (3 * matcher->bits)); ++i)
        kept += matcher->cells[i] != nullptr;
    EXPECT_EQ(kept, 0);
    // A matcher is usable again after a reset: the emptied cell is filled anew and gives the same
    // answer.
    EXPECT_EQ(BmpMatcherNearest(matcher.get(), 70, 60, 50, triples), 1);
}

// Counts the subtree and adds each node to its level in perDepth. The caller must zero that array
// and make it longer than the deepest level; null children count as nothing.
int CountNodes(const BmpMatcherNode *node, int depth, int *perDepth)
{
    if (!node)
        return 0;
    ++perDepth[depth];
    int n = 1;
    for (const BmpMatcherNode *child : node->children)
        n += CountNodes(child, depth + 1, perDepth);
    return n;
}

TEST(BmpMatcherTest, TreeOfBlackAndWhite)
{
    const uint8_t triples[] = {0, 0, 0, 255, 255, 255};
    MatcherPtr matcher(BmpMatcherCreateDefault(2));
    ASSERT_TRUE(matcher);
    EXPECT_EQ(BmpMatcherGetTree(matcher.get(), triples), 82115);
    int perDepth[8] = {};
    // 1 + 8 + 64 + 512 = 585: the tree is complete down to depth 3 before any colour is looked up.
    EXPECT_EQ(CountNodes(matcher->root, 0, perDepth), 585);
    EXPECT_EQ(perDepth[1], 8);
    EXPECT_EQ(perDepth[2], 64);
    EXPECT_EQ(perDepth[3], 512);
    // The depth-3 box 96-127 on every axis: child 7 of child 7 of child 0 of the root.
    BmpMatcherNode *box = matcher->root->children[0]->children[7]->children[7];
    ASSERT_EQ(box->low[0], 96);
    ASSERT_EQ(box->high[0], 127);
    // 48387 is 3 * 127 * 127, the squared distance from the black entry to the box's far corner.
    EXPECT_EQ(box->value, 48387);
    // Building the tree leaves this box's candidate list empty; the descent below fills it.
    EXPECT_EQ(box->count, 0);
    const uint8_t colour[3] = {100, 100, 100};
    BmpMatcherNode *leaf = BmpMatcherFindLeaf(matcher.get(), matcher->root, colour, triples);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->depth, 5);
    EXPECT_EQ(leaf->low[1], 96);
    EXPECT_EQ(leaf->high[1], 103);
    // White is out: its nearest point in the box, 127 on every axis, is 3 * 128 * 128 = 49152
    // away, more than the 48387 that black needs at worst.
    ASSERT_EQ(box->count, 1);
    EXPECT_EQ(box->candidates[0], 0);
    ASSERT_EQ(leaf->count, 1);
    EXPECT_EQ(leaf->candidates[0], 0);
    int afterDescent[8] = {};
    // The descent added two nodes, one at depth 4 and the leaf at depth 5, whose side is 256 / 32
    // = 8.
    EXPECT_EQ(CountNodes(matcher->root, 0, afterDescent), 587);
    // A component at a box's mid-point goes to the upper half.
    BmpMatcherNode *upper = BmpMatcherChildNode(matcher.get(), matcher->root, 4);
    // Child 4 takes the upper half of axis 0 and the lower half of axis 1.
    EXPECT_EQ(upper->low[0], 128);
    EXPECT_EQ(upper->high[0], 255);
    EXPECT_EQ(upper->high[1], 127);
}

TEST(BmpMatcherTest, GreyEntriesAndColourRecords)
{
    BmpPalette *colour = BmpCreatePalette(BMP_PAL_COLOUR, 3);
    ASSERT_NE(colour, nullptr);
    BmpSetPaletteEntry(colour, 0, 255, 0, 0);
    BmpSetPaletteEntry(colour, 1, 0, 255, 0);
    BmpSetPaletteEntry(colour, 2, 0, 0, 255);
    EXPECT_EQ(BmpPaletteNearestGrey(colour, 100), 4);
    BmpSetPaletteEntry(colour, 1, 90, 90, 90);
    BmpSetPaletteEntry(colour, 2, 110, 110, 110);
    // Both greys are 3 * 10 * 10 = 300 away from 100. For 106 the distances are 768 and 48, so
    // entry 2 wins.
    EXPECT_EQ(BmpPaletteNearestGrey(colour, 100), 1); // equally near: the first
    EXPECT_EQ(BmpPaletteNearestGrey(colour, 106), 2);

    ClrColor rgb{}, index{}, back{};
    rgb.model = CLR_RGB;
    rgb.paletteType = 5;
    rgb.comp[CLR_RED] = 112;
    rgb.comp[CLR_GREEN] = 108;
    rgb.comp[CLR_BLUE] = 109;
    // Entry 2 is 4 + 4 + 1 = 9 away from this colour and entry 1 is 1169. Going back yields the
    // entry's 110s, not the original components.
    BmpColorToIndex(&index, colour, &rgb);
    EXPECT_EQ(index.model, CLR_PALETTE_INDEX);
    EXPECT_EQ(index.comp[0], 2);
    BmpIndexToColor(&back, colour, &index);
    EXPECT_EQ(back.model, CLR_RGB);
    EXPECT_EQ(back.comp[CLR_RED], 110);
    EXPECT_EQ(back.comp[CLR_BLUE], 110);
    // The palette is a plain pointer, so it must be destroyed by hand. The checks after its
    // creation are EXPECTs, which do not leave the test early.
    BmpDestroyPalette(colour);
}

} // namespace
