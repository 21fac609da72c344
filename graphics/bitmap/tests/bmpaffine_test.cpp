// Affine resampling. Every transform the test makes is written to affine.bin with its
// inputs (matrix, mode, rectangle, source, destination before and after); a Python port
// of the fixed-point scan with exact integers recomputes each one bit for bit, and
// numpy.rot90 / numpy.flip check the right-angle turns and mirrors.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "graphics/bitmap/bmpaffine.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/tests/bmptestdump.h"

namespace bmpaffine_test {

FILE *gOut = nullptr;

void Fill(BmpImage *image, std::mt19937 &rng)
{
    for (uint32_t i = 0; i < image->size; ++i)
        image->pixels[i] = static_cast<uint8_t>(rng());
}

BmpImage *Make(uint32_t type, int bits, int w, int h, BmpPalette *palette)
{
    if (type == BMP_INDEXED)
        return BmpCreateIndexed(palette, w, h, bits, 1, 0, 0);
    return BmpCreate(type, w, h, 0, 0);
}

/* Runs one transform and records it for the checker; kind 0 general, 1 turn, 2 mirror. */
int Record(int kind, int mode, BmpImage *src, BmpImage *dst, const BmpRect *rect, const BmpMatrix &m,
           int extra = 0)
{
    BmpImage *before = BmpDuplicate(dst);
    BmpContext *ctx = BmpCreateContext();
    BmpSetResampleMode(ctx, mode);
    const int ok = BmpTransformImage(ctx, src, dst, rect, m.a, m.b, m.tx, m.c, m.d, m.ty);
    BmpDestroyContext(ctx);
    const int32_t head[8] = {kind, mode, ok, extra, rect ? rect->left : 0, rect ? rect->top : dst->height - 1,
                             rect ? rect->right : dst->width - 1, rect ? rect->bottom : 0};
    std::fwrite(head, sizeof head, 1, gOut);
    std::fwrite(&m, sizeof m, 1, gOut);
    DumpImage(gOut, src);
    DumpImage(gOut, before);
    DumpImage(gOut, dst);
    BmpDestroy(before);
    return ok;
}

class BmpAffineTest : public testing::Test {
protected:
    static void SetUpTestSuite() { gOut = std::fopen("affine.bin", "wb"); }
    static void TearDownTestSuite() { std::fclose(gOut); }
};

TEST_F(BmpAffineTest, RightAngleTurnsAndMirrors)
{
    std::mt19937 rng(7);
    // The exact turn of a 4 x 2 image by 90 degrees: a 2 x 4 image, no drift.
    int32_t w = 0, h = 0;
    BmpMatrix m;
    BmpRotationMatrix(&w, &h, &m, 4, 2, 90, 0);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 4);
    for (int degrees : {90, 180, 270, 450}) {
        for (uint32_t type : {BMP_RGB, BMP_GREY, BMP_MONO, BMP_CMYK}) {
            BmpImage *src = Make(type, 0, 13, 7, nullptr);
            Fill(src, rng);
            BmpRotationMatrix(&w, &h, &m, 13, 7, degrees, 0);
            BmpImage *dst = Make(type, 0, w, h, nullptr);
            EXPECT_EQ(Record(1, 1, src, dst, nullptr, m, degrees), 1) << degrees;
            BmpDestroy(dst);
            BmpDestroy(src);
        }
    }
    // b = -0.0 and c = 0 is axis aligned: a = -1 mirrors left to right, d = -1 top to bottom.
    BmpImage *src = Make(BMP_RGB, 0, 9, 5, nullptr);
    Fill(src, rng);
    BmpImage *dst = Make(BMP_RGB, 0, 9, 5, nullptr);
    BmpMatrixSet(&m, -1, -0.0, 8, 0, 1, 0);
    EXPECT_EQ(Record(2, 1, src, dst, nullptr, m, 1), 1);
    BmpMatrixSet(&m, 1, 0, 0, -0.0, -1, 4);
    EXPECT_EQ(Record(2, 1, src, dst, nullptr, m, 2), 1);
    BmpDestroy(dst);
    BmpDestroy(src);
}

TEST_F(BmpAffineTest, GeneralMatricesAgainstThePort)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> angle(0.1, 6.2), scale(0.4, 2.5), shift(-12, 30);
    BmpPalette *palette = BmpCreatePalette(BMP_PAL_STD236, 0);
    const struct {
        uint32_t type;
        int bits;
    } kinds[] = {{BMP_RGB, 0}, {BMP_CMYK, 0}, {BMP_GREY, 0}, {BMP_MONO, 0}, {BMP_INDEXED, 8}, {BMP_INDEXED, 4}, {BMP_INDEXED, 1}};
    for (const auto &k : kinds) {
        BmpPalette *pal = k.type != BMP_INDEXED ? nullptr : k.bits == 8 ? palette : BmpCreatePalette(
                              k.bits == 4 ? BMP_PAL_STD16 : BMP_PAL_BLACK_WHITE, 0);
        for (int round = 0; round < 7; ++round) {
            BmpImage *src = Make(k.type, k.bits, 17 + round, 11 + 2 * round, pal);
            Fill(src, rng);
            BmpImage *dst = Make(k.type, k.bits, 40, 33, pal);
            Fill(dst, rng);
            const double t = angle(rng), sx = scale(rng), sy = scale(rng), shear = round % 2 ? 0.3 : 0.0;
            BmpMatrix m = {sx * std::cos(t), -sy * std::sin(t) + shear, shift(rng),
                           sx * std::sin(t), sy * std::cos(t), shift(rng)};
            if (round == 5) BmpMatrixSet(&m, 0, -1, 20, 1, 0, 3);  // det 1: the unit samplers
            int32_t w = 0, h = 0;
            // A plain turn: a divisor that is a power of two, and long rows of inside pixels.
            if (round == 6) BmpRotationMatrix(&w, &h, &m, src->width, src->height, 30, 0);
            const BmpRect part = {3, 30, 35, 2};
            const int mode = k.type == BMP_INDEXED && k.bits == 8 ? 1 : round == 6 ? 2 : 1 + round % 2;
            EXPECT_EQ(Record(0, mode, src, dst, round == 2 ? &part : nullptr, m), 1);
            BmpDestroy(dst);
            BmpDestroy(src);
        }
        if (pal != nullptr && pal != palette) BmpDestroyPalette(pal);
    }
    BmpDestroyPalette(palette);
}

TEST_F(BmpAffineTest, Refusals)
{
    BmpImage *rgb = BmpCreate(BMP_RGB, 8, 8, 0, 0);
    BmpImage *grey = BmpCreate(BMP_GREY, 8, 8, 0, 0);
    BmpImage *other = BmpCreate(BMP_RGB, 8, 8, 0, 0);
    EXPECT_EQ(BmpTransformImage(nullptr, rgb, grey, nullptr, 0.8, -0.6, 0, 0.6, 0.8, 0), 0);
    const BmpRect past = {0, 7, 8, 0};
    EXPECT_EQ(BmpTransformImage(nullptr, rgb, other, &past, 0.8, -0.6, 0, 0.6, 0.8, 0), 0);
    EXPECT_EQ(BmpTransformImage(nullptr, rgb, other, nullptr, 0.01, -0.001, 0, 0.001, 0.006, 0), 0)
        << "a determinant below 1/16384";
    EXPECT_EQ(BmpTransformImage(nullptr, nullptr, other, nullptr, 1, 0, 0, 0, 1, 0), 0);
    // Matrices the 64-bit scan cannot hold, or not numbers at all, leave the image as it is.
    const double nan = std::nan(""), inf = HUGE_VAL;
    const struct {
        double a, b, tx, c, d, ty;
    } wild[] = {{nan, 0.5, 0, 0.5, 1, 0}, {1, 0.5, inf, 0.5, 1, 0}, {1e20, 0.5, 0, 0.5, 1e20, 0},
                {1e300, 0, 0, 0, 1e300, 0}, {1, 0.5, -1e16, 0.5, 1, 0}, {1, 0, 0, 0, -inf, 0}};
    BmpFillBytes(other, 0x3C);
    for (const auto &w : wild) {
        SCOPED_TRACE(testing::Message() << w.a << " " << w.tx << " " << w.d);
        EXPECT_EQ(BmpTransformImage(nullptr, rgb, other, nullptr, w.a, w.b, w.tx, w.c, w.d, w.ty), 0);
        for (uint32_t i = 0; i < other->size; ++i) ASSERT_EQ(other->pixels[i], 0x3C) << i;
    }
    // A far translation that fits lands nothing in the image and reports success.
    EXPECT_EQ(BmpTransformImage(nullptr, rgb, other, nullptr, 1, 0.5, -1e9, 0.5, 1, 3e9), 1);
    for (uint32_t i = 0; i < other->size; ++i) ASSERT_EQ(other->pixels[i], 0x3C) << i;
    BmpMatrix m;
    EXPECT_EQ(BmpMatrixRightAngle(&m, 45), 0);
    EXPECT_EQ(m.a, 1.0);
    EXPECT_EQ(m.b, 0.0);
    BmpDestroy(rgb);
    BmpDestroy(grey);
    BmpDestroy(other);
}

// A source whose last byte sits just before a no-access page, under translations that
// put the 1/16384 numerators past 32 bits: nothing outside the source is read, and the
// port (exact integers) agrees with the result.
TEST_F(BmpAffineTest, HugeTranslationsStayInsideTheSource)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const int32_t w = 200100, h = 40;
    const int32_t stride = BmpStrideFor(w, 1);
    const size_t bytes = static_cast<size_t>(stride) * h;
    const size_t pages = (bytes + info.dwPageSize - 1) / info.dwPageSize;
    auto *block = static_cast<uint8_t *>(
        VirtualAlloc(nullptr, (pages + 1) * info.dwPageSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(block, nullptr);
    DWORD old;
    ASSERT_TRUE(VirtualProtect(block + pages * info.dwPageSize, info.dwPageSize, PAGE_NOACCESS, &old));
    uint8_t *pixels = block + pages * info.dwPageSize - bytes;
    std::mt19937 rng(3);
    for (size_t i = 0; i < bytes; ++i) pixels[i] = static_cast<uint8_t>(rng());
    BmpImage *src = BmpAttachPixels(BMP_MONO, w, h, 0, 0, pixels);
    ASSERT_NE(src, nullptr);
    BmpImage *dst = BmpCreate(BMP_MONO, 64, 64, 0, 0);
    const double t = 0.5 * 3.14159265 / 180;
    for (double tx : {-200040.0, -199990.0, -150000.0}) {
        const double ty = -std::sin(t) * (-tx) + 10;
        const BmpMatrix m = {std::cos(t), -std::sin(t), tx, std::sin(t), std::cos(t), ty};
        BmpFillBytes(dst, 0x55);
        EXPECT_EQ(Record(0, 1, src, dst, nullptr, m), 1) << tx;
    }
    BmpDestroy(dst);
    BmpDestroy(src);
    VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace bmpaffine_test
