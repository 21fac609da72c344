// Widths, character boxes and pair kerning of realised fonts. The fonts are realised at one
// pixel per font unit and their widths and pairs written out for the fontTools check; the
// pair lookups are also checked here against Wine's own list of pairs, taken in its order.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "graphics/fonts/FMfntman.h"
#include "graphics/fonts/FMfntpriv.h"
#include "graphics/cgi/cgi.h"
#include "testsupport/fmtestenv.h"

namespace {

// Measures realised fonts and checks the widths, pair sums and kern offsets against GDI's own pair
// list or against fonts realised at a related size. The suite starts the font manager once and
// shares it, with one context, between the tests. FMGetKernPair answers the first character's
// advance with the kerning added, so the expected values are sums and not bare kern amounts. Where
// a test reads pairs from ctx_->hdc, it does so after FMCreateFont and relies on the new font
// being selected there.
const int kUnitsPerEm = 2048;  // DejaVu Sans and Liberation Sans

class Metrics : public ::testing::Test {
protected:
    // The private font is added before the font manager starts, so that it is already present when
    // the manager comes up. A failure here is only remembered in the flag; the one test that needs
    // the font asserts on it, and the others still run.
    static void SetUpTestSuite() {
        // The font with more pairs than a slot keeps; written by the fixture step.
        const std::string kern = fmtest::WorkFile("kern10000.ttf");
        kernFontAdded_ = AddFontResourceExA(kern.c_str(), FR_PRIVATE, nullptr) > 0;
        started_ = new fmtest::Started();
        ctx_ = CGIGetDC(nullptr);
    }
    // Runs in the reverse order of the set-up: the context goes back while the font manager is
    // still running. The private font needs no removal, since FR_PRIVATE ties it to this process.
    static void TearDownTestSuite() {
        CGIReleaseDC(nullptr, ctx_);
        delete started_;
    }
    // Maps each pair to the first amount GDI lists for it: emplace leaves an existing key alone,
    // so a later duplicate is dropped. The vector holds at least one element so that a font
    // without pairs does not pass a null buffer, which would ask for the count again.
    static std::map<std::pair<int, int>, int> FirstPairs(HDC dc) {
        std::map<std::pair<int, int>, int> first;
        const DWORD n = GetKerningPairsA(dc, 0, nullptr);
        std::vector<KERNINGPAIR> pairs(n ? n : 1);
        const DWORD got = GetKerningPairsA(dc, n, pairs.data());
        for (DWORD i = 0; i < got; ++i) first.emplace(std::make_pair(pairs[i].wFirst, pairs[i].wSecond), pairs[i].iKernAmount);
        return first;
    }
    static fmtest::Started *started_;
    static CGIContext *ctx_;
    static bool kernFontAdded_;
};
fmtest::Started *Metrics::started_ = nullptr;
CGIContext *Metrics::ctx_ = nullptr;
bool Metrics::kernFontAdded_ = false;

TEST_F(Metrics, WidthsAndPairsAtOneUnitPerPixel) {
    FILE *out = std::fopen(fmtest::WorkFile("metrics.txt").c_str(), "w");
    ASSERT_NE(out, nullptr);
    for (const char *name : {"DejaVu Sans", "Liberation Sans"}) {
        SCOPED_TRACE(name);
        const int face = fmtest::FaceIndex(name);
        ASSERT_GE(face, 0);
        const FontHandle font = FMCreateFont(ctx_, face, 0x40, kUnitsPerEm, nullptr, 0, 0);
        ASSERT_NE(font, 0);
        const std::string file = std::string(name[0] == 'D' ? "dejavu" : "liberation") + ".ttf";
        fmtest::DumpFont(ctx_->hdc, file);
        // Wine hands Liberation Sans a few pairs its 'kern' table does not hold (it maps some
        // glyphs back to other characters), so only DejaVu's pairs are compared with the file;
        // both are compared with Wine's own list below.
        std::fprintf(out, "font %s %s\n", file.c_str(), name[0] == 'D' ? "pairs" : "widths");
        // The codes start at 32, so the width of character c is found at widths[c - 32] in the
        // pair loop below.
        std::vector<uint16_t> codes;
        for (uint16_t c = 32; c <= 126; ++c) codes.push_back(c);
        std::vector<int32_t> widths(codes.size());
        ASSERT_TRUE(FMGetCharWidths(font, codes.data(), static_cast<int>(codes.size()), widths.data()));
        for (size_t i = 0; i < codes.size(); ++i) std::fprintf(out, "w %d %d\n", codes[i], widths[i]);
        const auto first = FirstPairs(ctx_->hdc);
        int kerned = 0;
        for (uint16_t a = 33; a <= 126; ++a)
            for (uint16_t b = 33; b <= 126; ++b) {
                int32_t r = 0;
                ASSERT_TRUE(FMGetKernPair(font, a, b, &r));
                std::fprintf(out, "k %d %d %d\n", a, b, r);
                const auto it = first.find({a, b});
                const int amount = it == first.end() ? 0 : it->second;
                // Counts the pairs that really kern. Without it the loop would also pass for a
                // font whose pair list came back empty, as each sum would then equal the plain
                // width.
                kerned += amount != 0;
                // A width of 1400 with a pair amount of -100 must give 1300; a pair missing from
                // the list must give 1400.
                ASSERT_EQ(r, widths[a - 32] + amount) << a << "," << b;
            }
        if (name[0] == 'D') {
            EXPECT_GT(kerned, 100);
        }
        FMReleaseFont(font);
    }
    std::fclose(out);
}

// A font of size 1000 under a doubling matrix must measure as the size 2000 font does with the
// scale divided out again. Halves are cut off toward zero: a width of 1369 at size 2000 is
// expected as 684.
TEST_F(Metrics, ScaledMatrixHalvesWidthsAndPairs) {
    const int face = fmtest::FaceIndex("DejaVu Sans");
    AffineMatrix twice;
    MtxIdentity(&twice);
    MtxScaleAbout(&twice, 2, 2, 0, 0);
    const FontHandle plain = FMCreateFont(ctx_, face, 0x40, 1000, nullptr, 0, 0);
    const FontHandle big = FMCreateFont(ctx_, face, 0x40, 2000, nullptr, 0, 0);
    const FontHandle scaled = FMCreateFont(ctx_, face, 0x40, 1000, &twice, 0, 0);
    ASSERT_TRUE(plain && big && scaled);
    const uint16_t codes[] = {'A', 'V', 'T', 'o', 'W', '.'};
    for (uint16_t c : codes) {
        int32_t wb = 0, ws = 0;
        ASSERT_TRUE(FMGetCharWidths(big, &c, 1, &wb));
        ASSERT_TRUE(FMGetCharWidths(scaled, &c, 1, &ws));
        EXPECT_EQ(ws, static_cast<int32_t>(wb * 0.5)) << c;
    }
    int32_t kb = 0, ks = 0, wa = 0;
    const uint16_t a = 'A';
    FMGetCharWidths(big, &a, 1, &wa);
    FMGetKernPair(big, 'A', 'V', &kb);
    FMGetKernPair(scaled, 'A', 'V', &ks);
    ASSERT_LT(kb, wa) << "A and V kern";
    // Advance and kern amount are halved and cut separately before they are added. With an advance
    // of 1368 and a kern of -111 that gives 684 - 55 = 629, whereas halving the sum 1257 would
    // give 628.
    EXPECT_EQ(ks, static_cast<int32_t>(wa * 0.5) + static_cast<int32_t>((kb - wa) * 0.5));
    FMReleaseFont(scaled);
    FMReleaseFont(big);
    FMReleaseFont(plain);
}

TEST_F(Metrics, CapitalsAndKernOffsets) {
    const int face = fmtest::FaceIndex("DejaVu Sans");
    // Small capitals are taken at eight tenths of the size, 800 here, so a plain font of that size
    // supplies the expected values. In the style word the two bits from bit 29 up choose the
    // capitals: 1 for small capitals, 2 for all capitals.
    const int size = 1000, smallSize = size * 8 / 10;
    const FontHandle plain = FMCreateFont(ctx_, face, 0x40, size, nullptr, 0, 0);
    const FontHandle smallPlain = FMCreateFont(ctx_, face, 0x40, smallSize, nullptr, 0, 0);
    const FontHandle all = FMCreateFont(ctx_, face, 0x40 | (2u << 29), size, nullptr, 0, 0);
    const FontHandle small = FMCreateFont(ctx_, face, 0x40 | (1u << 29), size, nullptr, 0, 0);
    ASSERT_TRUE(plain && smallPlain && all && small);
    // Returns a value, so it can't use ASSERT; a failed call is reported by EXPECT and leaves -1
    // in the result.
    auto width = [](FontHandle f, uint16_t c) {
        int32_t w = -1;
        EXPECT_TRUE(FMGetCharWidths(f, &c, 1, &w));
        return w;
    };
    auto pair = [](FontHandle f, uint16_t a, uint16_t b) {
        int32_t r = -1;
        EXPECT_TRUE(FMGetKernPair(f, a, b, &r));
        return r;
    };
    EXPECT_EQ(width(all, 'a'), width(plain, 'A'));
    EXPECT_EQ(width(small, 'a'), width(smallPlain, 'A'));
    EXPECT_EQ(width(small, 'A'), width(plain, 'A'));
    EXPECT_EQ(width(small, '1'), width(plain, '1'));
    EXPECT_EQ(pair(small, 'a', 'V'), width(smallPlain, 'A')) << "a mixed pair does not kern";
    // Two lower-case letters are measured as small capitals but kern by the amount of the
    // lower-case pair: the advance of the 800 size 'A', plus whatever 'a' and 'v' kern at that
    // size.
    EXPECT_EQ(pair(small, 'a', 'v'), width(smallPlain, 'A') + (pair(smallPlain, 'a', 'v') - width(smallPlain, 'a')));
    EXPECT_EQ(pair(small, 'A', 'V'), pair(plain, 'A', 'V'));

    const uint16_t run[] = {'a', 'b', ' ', 'c', 'd'};
    int32_t offsets[5] = {-1, -1, -1, -1, -1};
    ASSERT_TRUE(FMGetKernOffsets(plain, run, 5, offsets));
    const int32_t ab = pair(plain, 'a', 'b'), cd = pair(plain, 'c', 'd');
    // Each offset is the pen position after its character, counted from the start of the word, and
    // the space sets it back to 0. If the pair a-b measures 590 and b is 600 wide, the first three
    // offsets are 590, 1190 and 0, and c starts again from there.
    const int32_t expected[5] = {ab, ab + width(plain, 'b'), 0, cd, cd + width(plain, 'd')};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(offsets[i], expected[i]) << i;

    CharBox boxes[2];
    const uint16_t two[] = {'A', 'g'};
    ASSERT_TRUE(FMGetCharBoxes(plain, two, 2, boxes));
    TEXTMETRICA tm;
    HGDIOBJ old = SelectObject(ctx_->hdc, GetCurrentObject(ctx_->hdc, OBJ_FONT));
    GetTextMetricsA(ctx_->hdc, &tm);
    SelectObject(ctx_->hdc, old);
    EXPECT_EQ(boxes[0].zero, 0);
    EXPECT_EQ(boxes[0].width, width(plain, 'A'));
    EXPECT_EQ(boxes[1].width, width(plain, 'g'));
    EXPECT_GT(boxes[0].ascent, size / 2);
    EXPECT_GT(boxes[0].descent, 0);
    for (FontHandle f : {small, all, smallPlain, plain}) FMReleaseFont(f);
}

TEST_F(Metrics, CodesOutsideTheTableAndDoubleByteCodes) {
    const FontHandle tahoma = FMCreateFont(ctx_, fmtest::FaceIndex("Tahoma"), 0x40, 100, nullptr, 0, 0);
    ASSERT_NE(tahoma, 0);
    uint16_t first = 0, last = 0;
    ASSERT_TRUE(FMGetFontCharRange(tahoma, &first, &last, nullptr));
    EXPECT_LE(first, 32);
    FMReleaseFont(tahoma);

    // A Shift-JIS font's range runs to 0xFCFC; its width table still holds only 256 entries,
    // and the outlines cached beside it stay intact.
    const FontHandle jp = FMCreateFont(ctx_, fmtest::FaceIndex("IPAGothic"), 0x40, 100, nullptr, 0, 0);
    ASSERT_NE(jp, 0);
    ASSERT_TRUE(FMGetFontCharRange(jp, &first, &last, nullptr));
    EXPECT_EQ(last, 0xFCFC);
    const uint16_t codes[] = {'A', 0x82A0 /* hiragana a */, 'B'};
    int32_t w[3] = {0, 0, 0};
    ASSERT_TRUE(FMGetCharWidths(jp, codes, 3, w));
    EXPECT_GT(w[0], 0);
    EXPECT_GT(w[1], w[0]) << "a full-width character measured through the context";
    const FontSlot *slot = FMSlotOf(jp);
    ASSERT_NE(slot, nullptr);
    // Only widths have been asked for so far, so the outline cache must still be empty. A handle
    // other than zero would mean that a width for a code such as 0x82A0 was stored past the end of
    // the 256 entries.
    for (MemHandle h : slot->outlineCache) ASSERT_EQ(h, 0u);
    MemHandle block = 0;
    void *address = nullptr;
    // The outline comes back as a memory handle together with its address; the caller owns the
    // block and frees it by the handle.
    EXPECT_TRUE(FMGetGlyphOutline(jp, 'A', &block, &address));
    MemFree(block);
    FMReleaseFont(jp);
}

TEST_F(Metrics, ADeviceWithTenThousandPairsKeepsTheFirst8187) {
    ASSERT_TRUE(kernFontAdded_) << "kern10000.ttf was not written";
    const int face = fmtest::FaceIndex("Kern Ten Thousand");
    ASSERT_GE(face, 0);
    const FontHandle font = FMCreateFont(ctx_, face, 0x40, kUnitsPerEm, nullptr, 0, 0);
    ASSERT_NE(font, 0);
    const DWORD n = GetKerningPairsA(ctx_->hdc, 0, nullptr);
    ASSERT_GT(n, 8187u) << "the font holds 10000 pairs";
    std::vector<KERNINGPAIR> pairs(n);
    ASSERT_EQ(GetKerningPairsA(ctx_->hdc, n, pairs.data()), n);
    int found = 0;
    for (DWORD i = 0; i < n; ++i) {
        int32_t r = 0, w = 0;
        const uint16_t a = pairs[i].wFirst;
        FMGetCharWidths(font, &a, 1, &w);
        ASSERT_TRUE(FMGetKernPair(font, pairs[i].wFirst, pairs[i].wSecond, &r));
        // Indexes 0 to 8186 are the pairs that are kept and must kern by GDI's amount. From index
        // 8187 on the lookup still succeeds but answers the plain advance, as for a pair that does
        // not kern.
        if (i < 8187) {
            ASSERT_EQ(r, w + pairs[i].iKernAmount) << i;
        } else {
            ASSERT_EQ(r, w) << i;
        }
        found += r != w;
    }
    EXPECT_EQ(found, 8187);
    FMReleaseFont(font);
}

// The amounts number the entries in their input order, so the result shows where each one went:
// (a,a) holds 4, then (a,b) holds 2, 3, 6, then (b,a) holds 1, 5. Order among equal keys matters
// because the first entry listed for a pair is the one that counts.
TEST(KernTable, StableSortKeepsTheFirstOfEqualKeysFirst) {
    KernEntry e[] = {{'b', 'a', 1}, {'a', 'b', 2}, {'a', 'b', 3}, {'a', 'a', 4}, {'b', 'a', 5}, {'a', 'b', 6}};
    FMSortKernPairsStable(e, 6);
    const int amounts[] = {4, 2, 3, 6, 1, 5};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(e[i].amount, amounts[i]) << i;
}

}  // namespace
