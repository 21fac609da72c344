// Pixel type conversion: which kernel each source, target and dither mode reaches (seen
// through the conversion's trace seam), and the documented results: refusals that leave
// the target alone, shared palettes, threshold bits of palette entries, the two-stage
// CMYK paths when their first stage is cancelled.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpconvert.h"
#include "graphics/bitmap/bmpdither.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/kernels/bmpcopy.h"
#include "graphics/bitmap/kernels/bmpditherk.h"
#include "testsupport/msgboxes.h"

namespace bmpconvert_test {

// Names of the kernels in the order the conversion reported them. It is global because Record
// receives just a name and an integer and has no object to write to; Trace empties it, so a reader
// sees one conversion's kernels.
std::vector<std::string> gSeen;

void Record(const char *kernel, uintptr_t) { gSeen.push_back(kernel); }

// Scope guard around one traced conversion. The list is emptied before the hook goes in, and the
// destructor takes the hook out again, also when an assertion leaves the test early. Two of these
// must not overlap: they share gSeen, and the inner one's end would remove the outer one's hook.
struct Trace {
    Trace()
    {
        gSeen.clear();
        BmpConvertSetTrace(Record, 0);
    }
    ~Trace() { BmpConvertSetTrace(nullptr, 0); }
    // Joins the names with a bare comma, the spelling kRoutes uses for two-stage paths, such as
    // "BmpRowsCmykToGrey,BmpEdGreyToMono". With no kernel reached the result is empty and so
    // equals the "" of a refusing route.
    std::string Joined() const
    {
        std::string all;
        for (const std::string &s : gSeen)
            all += (all.empty() ? "" : ",") + s;
        return all;
    }
};

/* An image of the kind: type, bits for indexed images, palette kind 5, 6, or 4 (40
 * random colours, 2 at one bit). Pixels are random. */
BmpImage *Make(uint32_t type, int bits, int kind, std::mt19937 &random, int w = 13, int h = 7)
{
    BmpImage *image;
    if (type == BMP_INDEXED) {
        // The count follows the depth for kind 4, while the fixed kinds pass 0 and bring their own
        // colours. The colour loop below tests the kind first, so a fixed palette keeps its
        // entries.
        BmpPalette *palette = kind == 4 ? BmpCreatePalette(4, bits == 1 ? 2 : bits == 4 ? 16 : 40)
                                        : BmpCreatePalette(kind, 0);
        for (int i = 0; kind == 4 && i < palette->count; ++i)
            BmpSetPaletteEntry(palette, i, random() % 256, random() % 256, random() % 256);
        image = BmpCreateIndexed(palette, w, h, bits, 1, 0, 0);
        // Clearing the flag hands the palette to the image, so that BmpDestroy releases both. The
        // callers keep no pointer to the palette and could not free it themselves.
        image->flags &= ~BMP_PALETTE_NOT_OWNED;
        // An 8-bit pixel must be reduced to the palette's count, since 40 colours leave most byte
        // values without an entry. At 1 and 4 bits a raw random byte will do: 2 and 16 entries
        // cover each bit pattern.
        for (uint32_t i = 0; i < image->size; ++i)
            image->pixels[i] = static_cast<uint8_t>(bits == 8 ? random() % palette->count : random());
        return image;
    }
    image = BmpCreate(type, w, h, 0, 0);
    for (uint32_t i = 0; i < image->size; ++i)
        image->pixels[i] = static_cast<uint8_t>(random());
    return image;
}

// One row of the route table: source, target, dither mode and the kernels expected. Bits and kind
// are 0 for types without a palette, where Make does not look at them.
struct Route {
    uint32_t src;
    int srcBits, srcKind;
    uint32_t dst;
    int dstBits, dstKind, mode;
    const char *kernels; // "" when the conversion refuses
};

// Neighbouring rows often differ in one field, which shows what the choice depends on. An 8-bit
// indexed source going to a 4-bit kind 4 palette is served in mode 6 but refused in mode 3, and
// mode 7 to one bit goes to BmpBlitCopy from RGB but is refused from an indexed image. The images
// come from one random sequence, so a new row also changes the pixels of the rows after it.
const Route kRoutes[] = {
    {BMP_RGB, 0, 0, BMP_CMYK, 0, 0, 3, "BmpRowsRgbToCmyk"},
    {BMP_RGB, 0, 0, BMP_MONO, 0, 0, 1, "BmpBlitCopy"},
    {BMP_RGB, 0, 0, BMP_MONO, 0, 0, 2, "BmpEdRgbToMono"},
    {BMP_RGB, 0, 0, BMP_MONO, 0, 0, 3, "BmpOrdRgbToMono"},
    {BMP_RGB, 0, 0, BMP_MONO, 0, 0, 5, "BmpOrdRgbToMono"},
    {BMP_RGB, 0, 0, BMP_MONO, 0, 0, 7, "BmpBlitCopy"},
    {BMP_RGB, 0, 0, BMP_INDEXED, 8, 5, 1, "BmpRowsRgbToIndexed"},
    {BMP_RGB, 0, 0, BMP_INDEXED, 8, 5, 2, "BmpEdRgbTo236"},
    {BMP_RGB, 0, 0, BMP_INDEXED, 8, 5, 3, "BmpOrdRgbTo236"},
    {BMP_RGB, 0, 0, BMP_INDEXED, 8, 5, 6, "BmpOrdRgbTo16Bytes"},
    {BMP_RGB, 0, 0, BMP_INDEXED, 8, 5, 4, "BmpBlitCopy"},
    {BMP_RGB, 0, 0, BMP_INDEXED, 4, 6, 2, "BmpEdRgbTo16"},
    {BMP_RGB, 0, 0, BMP_INDEXED, 4, 6, 3, "BmpOrdRgbTo16"},
    {BMP_RGB, 0, 0, BMP_INDEXED, 4, 4, 6, "BmpOrdRgbTo16"},
    {BMP_RGB, 0, 0, BMP_INDEXED, 8, 4, 2, "BmpEdRgbToPalette"},
    {BMP_RGB, 0, 0, BMP_INDEXED, 8, 4, 3, "BmpOrdRgbToPalette"},
    {BMP_RGB, 0, 0, BMP_INDEXED, 4, 4, 3, "BmpBlitCopy"},
    {BMP_RGB, 0, 0, BMP_GREY, 0, 0, 2, "BmpBlitCopy"},
    {BMP_GREY, 0, 0, BMP_MONO, 0, 0, 2, "BmpEdGreyToMono"},
    {BMP_GREY, 0, 0, BMP_MONO, 0, 0, 6, "BmpOrdGreyToMono"},
    {BMP_GREY, 0, 0, BMP_INDEXED, 8, 5, 1, "BmpRowsGreyToIndexed"},
    {BMP_GREY, 0, 0, BMP_INDEXED, 8, 5, 2, "BmpEdGreyTo236"},
    {BMP_GREY, 0, 0, BMP_INDEXED, 8, 5, 3, "BmpOrdGreyTo236"},
    {BMP_GREY, 0, 0, BMP_INDEXED, 4, 6, 2, "BmpEdGreyTo16"},
    {BMP_GREY, 0, 0, BMP_INDEXED, 8, 4, 2, "BmpEdGreyToPalette"},
    {BMP_GREY, 0, 0, BMP_INDEXED, 8, 4, 3, "BmpOrdGreyToPalette"},
    {BMP_GREY, 0, 0, BMP_CMYK, 0, 0, 3, "BmpRowsGreyToCmyk"},
    {BMP_GREY, 0, 0, BMP_RGB, 0, 0, 3, "BmpBlitCopy"},
    {BMP_CMYK, 0, 0, BMP_RGB, 0, 0, 3, "BmpRowsCmykToRgb"},
    {BMP_CMYK, 0, 0, BMP_GREY, 0, 0, 3, "BmpRowsCmykToGrey"},
    {BMP_CMYK, 0, 0, BMP_MONO, 0, 0, 2, "BmpRowsCmykToGrey,BmpEdGreyToMono"},
    {BMP_CMYK, 0, 0, BMP_INDEXED, 8, 5, 3, "BmpRowsCmykToRgb,BmpOrdRgbTo236"},
    {BMP_CMYK, 0, 0, BMP_CMYK, 0, 0, 3, "BmpBlitCopy"},
    {BMP_MONO, 0, 0, BMP_CMYK, 0, 0, 3, "BmpRowsMonoToCmyk"},
    {BMP_MONO, 0, 0, BMP_RGB, 0, 0, 3, "BmpBlitCopy"},
    {BMP_INDEXED, 8, 4, BMP_RGB, 0, 0, 3, "BmpRowsIndexedToRgb"},
    {BMP_INDEXED, 8, 4, BMP_CMYK, 0, 0, 3, "BmpRowsIndexedToCmyk"},
    {BMP_INDEXED, 4, 4, BMP_GREY, 0, 0, 3, "BmpRowsIndexedToGrey"},
    {BMP_INDEXED, 8, 4, BMP_MONO, 0, 0, 1, "BmpRowIdx8ToMono"},
    {BMP_INDEXED, 4, 4, BMP_MONO, 0, 0, 1, "BmpRowIdx4ToMono"},
    {BMP_INDEXED, 1, 4, BMP_MONO, 0, 0, 1, "BmpRowIdx1ToMono"},
    {BMP_INDEXED, 8, 4, BMP_MONO, 0, 0, 2, "BmpEdIndexToMono"},
    {BMP_INDEXED, 8, 4, BMP_MONO, 0, 0, 3, "BmpOrdIndexToMono"},
    {BMP_INDEXED, 8, 4, BMP_MONO, 0, 0, 5, "BmpOrdIndexToMono"},
    {BMP_INDEXED, 4, 4, BMP_MONO, 0, 0, 2, ""},
    {BMP_INDEXED, 8, 4, BMP_MONO, 0, 0, 7, ""},
    {BMP_INDEXED, 1, 4, BMP_INDEXED, 1, 4, 1, "BmpRowIdx1ToMono"},
    {BMP_INDEXED, 1, 4, BMP_INDEXED, 4, 4, 1, "BmpRowMonoToNibbles"},
    {BMP_INDEXED, 1, 4, BMP_INDEXED, 8, 5, 1, "BmpRowMonoToBytes"},
    {BMP_INDEXED, 4, 4, BMP_INDEXED, 1, 4, 1, "BmpRowIdx4ToMono"},
    {BMP_INDEXED, 4, 4, BMP_INDEXED, 4, 6, 1, "BmpRowIdx4ToIdx4"},
    {BMP_INDEXED, 4, 4, BMP_INDEXED, 8, 4, 1, "BmpRowIdx4ToBytes"},
    {BMP_INDEXED, 8, 4, BMP_INDEXED, 1, 4, 1, "BmpRowIdx8ToMono"},
    {BMP_INDEXED, 8, 4, BMP_INDEXED, 4, 6, 1, "BmpRowIdx8ToNibbles"},
    {BMP_INDEXED, 8, 4, BMP_INDEXED, 8, 5, 1, "BmpRowIdx8ToBytes"},
    {BMP_INDEXED, 8, 4, BMP_INDEXED, 8, 5, 2, "BmpEdIndexTo236"},
    {BMP_INDEXED, 8, 4, BMP_INDEXED, 8, 5, 3, "BmpOrdIndexTo236"},
    {BMP_INDEXED, 8, 4, BMP_INDEXED, 4, 4, 6, "BmpOrdIndexTo16"},
    {BMP_INDEXED, 8, 4, BMP_INDEXED, 8, 4, 6, "BmpOrdIndexTo16Bytes"},
    {BMP_INDEXED, 8, 4, BMP_INDEXED, 4, 6, 2, "BmpEdIndexTo16"},
    {BMP_INDEXED, 8, 4, BMP_INDEXED, 4, 6, 3, "BmpOrdIndexTo16"},
    {BMP_INDEXED, 8, 4, BMP_INDEXED, 8, 4, 2, "BmpEdIndexToPalette"},
    {BMP_INDEXED, 8, 4, BMP_INDEXED, 8, 4, 3, "BmpOrdIndexToPalette"},
    {BMP_INDEXED, 4, 4, BMP_INDEXED, 8, 5, 2, ""},
    {BMP_INDEXED, 4, 4, BMP_INDEXED, 4, 4, 6, ""},
    {BMP_INDEXED, 8, 4, BMP_INDEXED, 4, 4, 3, ""},
};

TEST(BmpConvertTest, KernelForEachSourceTargetAndMode)
{
    // Stays in place for the whole loop, because the routes that involve CMYK go through the
    // colour library, which may raise a message box.
    testsupport::MessageBoxRecorder boxes;
    std::mt19937 random(31);
    BmpContext *ctx = BmpCreateContext();
    for (const Route &route : kRoutes) {
        SCOPED_TRACE(testing::Message() << "source " << route.src << "/" << route.srcBits << " target " << route.dst
                                        << "/" << route.dstBits << " kind " << route.dstKind << " mode "
                                        << route.mode);
        BmpImage *src = Make(route.src, route.srcBits, route.srcKind, random);
        // The target is larger than the 13 by 7 source, so the rectangle placed at (3, 2) ends at
        // column 15 and row 8 and leaves a margin on each side. Column 3 also starts inside a byte
        // for 1-bit and 4-bit targets.
        BmpImage *dst = Make(route.dst, route.dstBits, route.dstKind, random, 20, 11);
        ctx->ditherMode = route.mode;
        std::vector<uint8_t> before(dst->pixels, dst->pixels + dst->size);
        // Made inside the loop, after the images, so that its list starts empty for this route and
        // holds nothing but what BmpConvert reports.
        Trace trace;
        const int result = BmpConvert(ctx, dst, 3, 2, src, 0, 0, 13, 7);
        EXPECT_EQ(trace.Joined(), route.kernels);
        if (*route.kernels == '\0') {
            EXPECT_EQ(result, 0);
            // The whole buffer is compared, margins and row padding included, not just the
            // rectangle.
            EXPECT_EQ(std::memcmp(before.data(), dst->pixels, dst->size), 0) << "a refusal writes nothing";
        } else if (std::string(route.kernels) != "BmpBlitCopy") {
            // Routes that end in BmpBlitCopy alone are checked for having reached it, not for its
            // result.
            EXPECT_EQ(result, 1);
        }
        BmpDestroy(src);
        BmpDestroy(dst);
    }
    BmpDestroyContext(ctx);
}

TEST(BmpConvertTest, RectanglesAreCheckedFirst)
{
    std::mt19937 random(5);
    BmpImage *src = Make(BMP_RGB, 0, 0, random, 10, 10), *dst = Make(BMP_GREY, 0, 0, random, 10, 10);
    const std::vector<uint8_t> before(dst->pixels, dst->pixels + dst->size);
    // The refused cases pass an edge by one: 1 + 10 = 11 columns in the target, 3 + 8 = 11 rows in
    // the target, 4 + 7 = 11 columns in the source. The others have a negative origin or width.
    // The last case, 9 + 1 = 10, just fits in both images.
    struct Case {
        int dx, dy, sx, sy, w, h, ok;
    } cases[] = {{0, 0, 0, 0, 10, 10, 1}, {1, 0, 0, 0, 10, 1, 0}, {0, 3, 0, 0, 1, 8, 0}, {0, 0, 4, 0, 7, 1, 0},
                 {0, 0, 0, -1, 1, 1, 0},  {-1, 0, 0, 0, 1, 1, 0}, {0, 0, 0, 0, -1, 1, 0}, {9, 9, 9, 9, 1, 1, 1}};
    for (const Case &c : cases) {
        EXPECT_EQ(BmpConvertCheckRects(dst, c.dx, c.dy, src, c.sx, c.sy, c.w, c.h), c.ok)
            << c.dx << " " << c.dy << " " << c.sx << " " << c.sy << " " << c.w << " " << c.h;
        if (!c.ok) {
            // The context is null here, so the refusal has to come from the rectangles and not
            // from anything the context holds.
            EXPECT_EQ(BmpConvert(nullptr, dst, c.dx, c.dy, src, c.sx, c.sy, c.w, c.h), 0);
            EXPECT_EQ(std::memcmp(before.data(), dst->pixels, dst->size), 0);
        }
    }
    EXPECT_EQ(BmpConvertCheckRects(nullptr, 0, 0, src, 0, 0, 1, 1), 0);
    BmpDestroy(src);
    BmpDestroy(dst);
}

TEST(BmpConvertTest, SharedPaletteMapsEachIndexToItself)
{
    std::mt19937 random(77);
    BmpContext *ctx = BmpCreateContext();
    BmpImage *src = Make(BMP_INDEXED, 8, 4, random, 16, 9);
    // The target is built on the very palette of src, which src owns. That is why dst is destroyed
    // before src at the end.
    BmpImage *dst = BmpCreateIndexed(src->palette, 16, 9, 8, 1, 0, 0);
    for (int mode : {1, 2, 3, 6}) {
        ctx->ditherMode = mode;
        // 0xEE is 238, above the highest index of the 40-colour palette, so a pixel the conversion
        // skipped cannot pass for a copied one.
        BmpFillBytes(dst, 0xEE);
        EXPECT_EQ(BmpConvert(ctx, dst, 0, 0, src, 0, 0, 16, 9), 1) << mode;
        // Whole buffers can be compared because 16 one-byte pixels fill the row's 4-byte units
        // exactly and leave no padding.
        EXPECT_EQ(std::memcmp(src->pixels, dst->pixels, dst->size), 0) << mode;
    }
    BmpDestroy(dst);
    BmpDestroy(src);
    BmpDestroyContext(ctx);
}

TEST(BmpConvertTest, PaletteEntriesTakeThresholdBits)
{
    // Pure blue (255 < 1280) gives 0, orange (3 x 255 + 6 x 128 = 1533) gives 1, mid grey
    // 128 (exactly 1280) gives 1 and 127 gives 0.
    BmpPalette *palette = BmpCreatePalette(4, 4);
    // The weights are 3 for red, 6 for green and 1 for blue, ten in total, which makes 1280 the
    // sum of a grey of 128. Grey 127 gives 1270 and stays below.
    BmpSetPaletteEntry(palette, 0, 0, 0, 255);
    BmpSetPaletteEntry(palette, 1, 255, 128, 0);
    BmpSetPaletteEntry(palette, 2, 128, 128, 128);
    BmpSetPaletteEntry(palette, 3, 127, 127, 127);
    BmpImage *src = BmpCreateIndexed(palette, 4, 1, 8, 1, 0, 0);
    // Pixel i shows entry i, so the four result bits can be read as the bits of the four entries.
    for (int i = 0; i < 4; ++i)
        src->pixels[i] = static_cast<uint8_t>(i);
    BmpImage *dst = BmpCreate(BMP_MONO, 4, 1, 0, 0);
    BmpContext *ctx = BmpCreateContext();
    ctx->ditherMode = 1;
    EXPECT_EQ(BmpConvert(ctx, dst, 0, 0, src, 0, 0, 4, 1), 1);
    // The leftmost pixel is the top bit, so 0, 1, 1, 0 reads 0110, or 0x60. The low four bits lie
    // past the width of 4 and are masked off.
    EXPECT_EQ(dst->pixels[0] & 0xF0, 0x60);
    BmpDestroy(dst);
    BmpDestroy(src);
    // The image was made without taking the palette over, so the test releases it, after the image
    // that refers to it.
    BmpDestroyPalette(palette);
    BmpDestroyContext(ctx);
}

TEST(BmpConvertTest, OneBitTargetsOfRgb)
{
    // Mode 1 is the copy driver's threshold; mode 3 is the pattern of mode 6 anchored at the
    // rectangle.
    std::mt19937 random(9);
    BmpImage *src = Make(BMP_RGB, 0, 0, random, 21, 9);
    BmpContext *ctx = BmpCreateContext();
    BmpImage *byConvert = BmpCreate(BMP_MONO, 30, 12, 0, 0), *direct = BmpCreate(BMP_MONO, 30, 12, 0, 0);
    ctx->ditherMode = 1;
    // Both targets start from the same pattern, so the comparison of whole buffers also covers the
    // pixels around the rectangle.
    BmpFillBytes(byConvert, 0x0F);
    BmpFillBytes(direct, 0x0F);
    EXPECT_EQ(BmpConvert(ctx, byConvert, 5, 2, src, 0, 0, 21, 9), 1);
    // A BmpRect here names inclusive corners, with the higher row second and the lower row last.
    // 21 columns from 5 end at 25 and 9 rows from 2 end at 10, hence {5, 10, 25, 2}.
    const BmpRect from = {0, 8, 20, 0}, to = {5, 10, 25, 2};
    EXPECT_EQ(BmpBlitCopy(ctx, direct, &to, src, &from, 0), 1);
    EXPECT_EQ(std::memcmp(byConvert->pixels, direct->pixels, direct->size), 0);

    BmpImage *six = BmpCreate(BMP_MONO, 30, 12, 0, 0);
    BmpFillBytes(byConvert, 0x0F);
    BmpFillBytes(six, 0x0F);
    ctx->ditherMode = 3;
    EXPECT_EQ(BmpConvert(ctx, byConvert, 5, 2, src, 0, 0, 21, 9), 1);
    ctx->ditherMode = 6;
    EXPECT_EQ(BmpConvert(ctx, six, 5, 2, src, 0, 0, 21, 9), 1);
    EXPECT_EQ(std::memcmp(byConvert->pixels, six->pixels, six->size), 0);
    // direct still holds the copy driver's result and has to go back to the common start before
    // the kernel draws into it.
    BmpFillBytes(direct, 0x0F);
    BmpDither *state = BmpCreateDither(6, nullptr, BMP_DITHER_MONO);
    // The kernel is called without BmpConvert around it. It is given the address of pixel (5, 2)
    // instead of the image, so its pattern starts at the rectangle's corner; column 5 lies in the
    // row's first byte, so its bit offset is 5 as well.
    EXPECT_EQ(BmpOrdRgbToMono(nullptr, state, nullptr, 21, 9, BmpPixelAddress(direct, 5, 2), direct->stride, nullptr,
                              5, src->pixels, src->stride, nullptr, 0, 0),
              1);
    EXPECT_EQ(std::memcmp(byConvert->pixels, direct->pixels, direct->size), 0);
    BmpDestroyDither(state);
    BmpDestroy(six);
    BmpDestroy(direct);
    BmpDestroy(byConvert);
    BmpDestroy(src);
    BmpDestroyContext(ctx);
}

int gCalls = 0;
// A progress callback that answers 0 asks the running conversion to stop. Counting the calls
// proves that the conversion failed because it asked, not for some other reason.
int StopAtOnce(uint32_t, uint32_t, uintptr_t)
{
    ++gCalls;
    return 0;
}

TEST(BmpConvertTest, CancelledFirstCmykStageLeavesTheTarget)
{
    testsupport::MessageBoxRecorder boxes;
    std::mt19937 random(12);
    BmpContext *ctx = BmpCreateContext();
    ctx->progress = StopAtOnce;
    // Target 0 is one bit deep and is reached through grey; target 1 has the palette of kind 5 and
    // is reached through RGB. Both paths need a second kernel that must not start here.
    for (int target = 0; target < 2; ++target) {
        BmpImage *src = Make(BMP_CMYK, 0, 0, random, 16, 40);
        BmpImage *dst = target == 0 ? Make(BMP_MONO, 0, 0, random, 16, 40) : Make(BMP_INDEXED, 8, 5, random, 16, 40);
        const std::vector<uint8_t> before(dst->pixels, dst->pixels + dst->size);
        ctx->ditherMode = 2;
        // The counter is global, so it is reset for each target; otherwise the first target's
        // calls would satisfy the check for the second.
        gCalls = 0;
        Trace trace;
        EXPECT_EQ(BmpConvert(ctx, dst, 0, 0, src, 0, 0, 16, 40), 0) << target;
        EXPECT_GE(gCalls, 1);
        EXPECT_EQ(gSeen.size(), 1u) << trace.Joined() << ": no second stage after a failed first";
        // The first stage produces grey or RGB, which neither target can hold, so nothing may
        // reach the target until the second stage runs.
        EXPECT_EQ(std::memcmp(before.data(), dst->pixels, dst->size), 0) << target;
        EXPECT_EQ(ctx->progress, StopAtOnce) << "the context's callback is given back";
        BmpDestroy(src);
        BmpDestroy(dst);
    }
    BmpDestroyContext(ctx);
}

}  // namespace bmpconvert_test
