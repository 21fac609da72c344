/* Pixel type conversion: the choice of conversion, dither or remapping kernel by source
 * type, target type, depth and palette kind and dither mode, the two-stage CMYK paths
 * and the copy driver for every pair without a kernel of its own. */
#include "graphics/bitmap/bmpconvert.h"

#include "graphics/bitmap/bmpalloc.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpdither.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/kernels/bmpconvrows.h"
#include "graphics/bitmap/kernels/bmpcopy.h"
#include "graphics/bitmap/kernels/bmpditherk.h"
#include "graphics/bitmap/kernels/bmprowcmyk.h"

#include <cstring>

namespace {

// Shared by all conversions in the process and read without a lock, so set the trace while no
// conversion is running.
BmpConvertTraceProc gTrace = nullptr;
uintptr_t gTraceUser = 0;

void Trace(const char *kernel)
{
    if (gTrace)
        gTrace(kernel, gTraceUser);
}

// Expands to two items, the function and its name as text, so that the traced name cannot drift
// from the kernel called. It fills two arguments of RunProc or two leading members of a
// DitherChoice or Route.
#define KERNEL(name) name, #name

/* A dither kernel with what it needs made for the call. */
struct DitherChoice {
    BmpDitherProc proc;
    const char *name;
    // Can differ from the context's dither mode: mode 3 into one bit runs with state mode 6.
    int stateMode;   /* mode of the dither state to make */
    int stateTarget; /* its target kind */
    // Decides whether the pattern is fixed to the target image or starts afresh at the rectangle.
    bool anchored;   /* gets (dx, dy); else (0, 0) */
};

// A null proc tells the caller that no dither kernel fits.
const DitherChoice kNone = {nullptr, nullptr, 0, 0, false};

// Without a context the mode is 0, which selects no dither kernel and no remapping by nearest
// colour.
int DitherMode(const BmpContext *ctx)
{
    return ctx ? ctx->ditherMode : 0;
}

int PaletteKind(const BmpImage *image)
{
    return image->palette ? image->palette->kind : 0;
}

// The first two values match the 0 and 1 that conversions return, so they can be passed on as they
// are. Lack of memory is kept apart because FromRgbOrGrey can still use the copy driver then.
enum RunResult { RUN_FAILED = 0, RUN_DONE = 1, RUN_NO_MEMORY = 2 };

/* Runs a dither kernel with a fresh state (and an error row when it diffuses). */
RunResult RunDither(const DitherChoice &choice, bool diffuses, BmpContext *ctx, BmpImage *dst, int32_t dx,
                    int32_t dy, BmpImage *src, int32_t sx, int32_t sy, int32_t width, int32_t height)
{
    BmpDither *state = BmpCreateDither(choice.stateMode, dst->type == BMP_INDEXED ? dst->palette : nullptr,
                                       choice.stateTarget);
    int16_t *errors = diffuses ? BmpAllocErrorRow(width) : nullptr;
    // One allocation may have succeeded when the other failed, so both are released. The kernel
    // has not run yet, and the target is unchanged.
    if (!state || (diffuses && !errors)) {
        BmpDestroyDither(state);
        BmpFree(errors);
        return RUN_NO_MEMORY;
    }
    // Traced only after the allocations, so a name is reported when its kernel really runs.
    Trace(choice.name);
    // Bit offset of the first target pixel within its byte: at 4 bits a pixel dx = 3 gives 12 % 8
    // = 4, the second nibble. The product is formed in 64 bits because dx times the depth can
    // exceed 32.
    const int bit = static_cast<int>((static_cast<int64_t>(dx) * dst->bitsPerPixel) % 8);
    const int32_t ax = choice.anchored ? dx : 0, ay = choice.anchored ? dy : 0;
    const int result = choice.proc(ctx, state, errors, width, height, BmpPixelAddress(dst, dx, dy), dst->stride,
                                   dst->palette, bit, BmpPixelAddress(src, sx, sy), src->stride, src->palette, ax,
                                   ay);
    BmpDestroyDither(state);
    BmpFree(errors);
    return result ? RUN_DONE : RUN_FAILED;
}

// Turns origin and size into inclusive rectangles with rows counting upward: dx = 2 with width 4
// covers columns 2 to 5.
int CopyDriver(BmpContext *ctx, BmpImage *dst, int32_t dx, int32_t dy, BmpImage *src, int32_t sx, int32_t sy,
               int32_t width, int32_t height)
{
    Trace("BmpBlitCopy");
    const BmpRect srcRect = {sx, sy + height - 1, sx + width - 1, sy};
    const BmpRect dstRect = {dx, dy + height - 1, dx + width - 1, dy};
    return BmpBlitCopy(ctx, dst, &dstRect, src, &srcRect, 0);
}

int RunProc(BmpConvertProc proc, const char *name, BmpContext *ctx, BmpImage *dst, int32_t dx, int32_t dy,
            BmpImage *src, int32_t sx, int32_t sy, int32_t width, int32_t height)
{
    Trace(name);
    return proc(ctx, dst, dx, dy, src, sx, sy, width, height);
}

/* RGB or grey into one bit: (0, 0) anchors the pattern at the rectangle. */
DitherChoice IntoMono(bool rgb, int m, bool *diffuses)
{
    *diffuses = m == 2;
    // Mode 2 diffuses the error and needs the error row that RunDither allocates.
    if (m == 2)
        return rgb ? DitherChoice{KERNEL(BmpEdRgbToMono), 2, BMP_DITHER_MONO, false}
                   : DitherChoice{KERNEL(BmpEdGreyToMono), 2, BMP_DITHER_MONO, false};
    if (m >= 3 && m <= 6) {
        // Mode 3 shares state mode 6 here; 4, 5 and 6 keep their own.
        const int mode = m == 3 ? 6 : m;
        return rgb ? DitherChoice{KERNEL(BmpOrdRgbToMono), mode, BMP_DITHER_MONO, false}
                   : DitherChoice{KERNEL(BmpOrdGreyToMono), mode, BMP_DITHER_MONO, false};
    }
    // Modes 0, 1 and others have no kernel into one bit, which sends FromRgbOrGrey to the copy
    // driver.
    return kNone;
}

/* RGB or grey into an indexed image (mode 1 is handled by the caller). */
DitherChoice IntoIndexed(bool rgb, int m, int depth, int kind, bool *diffuses)
{
    *diffuses = m == 2;
    const int target = BMP_DITHER_PALETTE;
    // Mode 6 goes by depth alone, whatever the palette kind, so it has to be settled before the
    // palette kinds are looked at.
    if (m == 6 && depth == 4)
        return rgb ? DitherChoice{KERNEL(BmpOrdRgbTo16), 6, target, true}
                   : DitherChoice{KERNEL(BmpOrdGreyTo16), 6, target, true};
    if (m == 6 && depth == 8)
        return rgb ? DitherChoice{KERNEL(BmpOrdRgbTo16Bytes), 6, target, true}
                   : DitherChoice{KERNEL(BmpOrdGreyTo16Bytes), 6, target, true};
    if (m != 2 && m != 3)
        return kNone;
    // The kernels for standard palettes are tried before the general ones, which would accept an
    // 8-bit target of this kind too.
    if (kind == BMP_PAL_STD236 && depth == 8)
        return m == 2 ? (rgb ? DitherChoice{KERNEL(BmpEdRgbTo236), 2, target, true}
                             : DitherChoice{KERNEL(BmpEdGreyTo236), 2, target, true})
                      : (rgb ? DitherChoice{KERNEL(BmpOrdRgbTo236), 3, target, true}
                             : DitherChoice{KERNEL(BmpOrdGreyTo236), 3, target, true});
    // Needs a 4-bit target. The same palette kind at 8 bits falls through to the any-palette
    // kernels below.
    if (kind == BMP_PAL_STD16 && depth == 4)
        return m == 2 ? (rgb ? DitherChoice{KERNEL(BmpEdRgbTo16), 2, target, true}
                             : DitherChoice{KERNEL(BmpEdGreyTo16), 2, target, true})
                      : (rgb ? DitherChoice{KERNEL(BmpOrdRgbTo16), 3, target, true}
                             : DitherChoice{KERNEL(BmpOrdGreyTo16), 3, target, true});
    // The any-palette kernels write one byte a pixel: 8-bit targets only.
    if (depth != 8)
        return kNone;
    if (m == 2)
        return rgb ? DitherChoice{KERNEL(BmpEdRgbToPalette), 2, target, true}
                   : DitherChoice{KERNEL(BmpEdGreyToPalette), 2, target, true};
    return rgb ? DitherChoice{KERNEL(BmpOrdRgbToPalette), 3, target, true}
               : DitherChoice{KERNEL(BmpOrdGreyToPalette), 3, target, true};
}

// Picks a row kernel or dither kernel by target type and mode, and ends in the copy driver when
// none fits. The route table sends only RGB and grey sources here, so a source that is not RGB is
// grey.
int FromRgbOrGrey(BmpContext *ctx, BmpImage *dst, int32_t dx, int32_t dy, BmpImage *src, int32_t sx, int32_t sy,
                  int32_t width, int32_t height)
{
    const bool rgb = src->type == BMP_RGB;
    const int m = DitherMode(ctx);
    DitherChoice choice = kNone;
    bool diffuses = false;
    if (dst->type == BMP_MONO) {
        choice = IntoMono(rgb, m, &diffuses);
    } else if (dst->type == BMP_INDEXED) {
        // Mode 1 needs no dither state, so it runs a row kernel and skips RunDither.
        if (m == 1)
            return rgb ? RunProc(KERNEL(BmpRowsRgbToIndexed), ctx, dst, dx, dy, src, sx, sy, width, height)
                       : RunProc(KERNEL(BmpRowsGreyToIndexed), ctx, dst, dx, dy, src, sx, sy, width, height);
        choice = IntoIndexed(rgb, m, dst->bitsPerPixel, PaletteKind(dst), &diffuses);
    } else if (dst->type == BMP_CMYK) {
        return rgb ? RunProc(KERNEL(BmpRowsRgbToCmyk), ctx, dst, dx, dy, src, sx, sy, width, height)
                   : RunProc(KERNEL(BmpRowsGreyToCmyk), ctx, dst, dx, dy, src, sx, sy, width, height);
    }
    if (choice.proc) {
        const RunResult result = RunDither(choice, diffuses, ctx, dst, dx, dy, src, sx, sy, width, height);
        // Only a lack of memory moves on to the copy driver. A kernel that ran and reported
        // failure ends the conversion with 0.
        if (result != RUN_NO_MEMORY)
            return result;
    }
    return CopyDriver(ctx, dst, dx, dy, src, sx, sy, width, height);
}

/* Indexed source into one bit or another palette. */
int FromIndexed(BmpContext *ctx, BmpImage *dst, int32_t dx, int32_t dy, BmpImage *src, int32_t sx, int32_t sy,
                int32_t width, int32_t height)
{
    // Works in two ways: a table from source index to target index for mode 1 or a shared palette,
    // and dithering for the rest. Unlike FromRgbOrGrey it never falls back to the copy driver; a
    // combination without a kernel returns 0.
    const int m = DitherMode(ctx);
    const int srcDepth = src->bitsPerPixel, dstDepth = dst->type == BMP_MONO ? 1 : dst->bitsPerPixel;
    // Pixels below 8 bits can start inside a byte, so each side needs its own bit offset: sx = 5
    // at 1 bit gives 5, at 4 bits 20 % 8 = 4.
    const int srcBit = static_cast<int>((static_cast<int64_t>(sx) * srcDepth) % 8);
    const int dstBit = static_cast<int>((static_cast<int64_t>(dx) * dstDepth) % 8);
    uint8_t *d = BmpPixelAddress(dst, dx, dy);
    const uint8_t *s = BmpPixelAddress(src, sx, sy);
    const BmpPalette *sp = src->palette;
    // Held to 0 to 256, the size of map, since the loop below writes one entry a colour.
    const int count = sp ? (sp->count < 0 ? 0 : sp->count > 256 ? 256 : sp->count) : 0;
    // Zeroed, so an index beyond the palette's count maps to 0.
    uint8_t map[256] = {};

    // Two images holding the same palette object are remapped whatever the mode, as there is
    // nothing to dither between equal colours.
    const bool remap = dst->type == BMP_INDEXED && (m == 1 || (dst->palette && dst->palette == src->palette));
    if ((dst->type == BMP_MONO && m == 1) || remap) {
        // A shared palette maps each colour to its first entry, so to itself when no
        // colour repeats.
        for (int i = 0; i < count; ++i) {
            // Three bytes an entry. The weights 1, 6 and 3 add up to 10, so 1280 is a level of
            // 128: an entry of 128, 128, 128 becomes 1 and one of 127 (1270) becomes 0.
            const uint8_t *e = sp->entries + 3 * i;
            if (dst->type == BMP_MONO)
                map[i] = e[0] + 6 * e[1] + 3 * e[2] >= 1280 ? 1 : 0;
            else
                map[i] = static_cast<uint8_t>(BmpPaletteNearest(dst->palette, e[2], e[1], e[0]));
        }
        // A 1-bit source can still hold index 1 when its palette has a single colour; it then gets
        // the same target as index 0.
        if (count == 1)
            map[1] = map[0];
        // Joins both depths into one number, so 8 bits into 4 is case 84.
        switch (srcDepth * 10 + dstDepth) {
        // A 1-bit source has two indices only, so its kernels take two values and not the table.
        case 11:
            Trace("BmpRowIdx1ToMono");
            return BmpRowIdx1ToMono(ctx, d, dstBit, dst->stride, s, srcBit, src->stride, width, height, map[0], map[1]);
        case 14:
            Trace("BmpRowMonoToNibbles");
            return BmpRowMonoToNibbles(ctx, d, dstBit, dst->stride, s, srcBit, src->stride, width, height, map[0],
                                       map[1]);
        case 18:
            Trace("BmpRowMonoToBytes");
            return BmpRowMonoToBytes(ctx, d, dst->stride, s, srcBit, src->stride, width, height, map[0], map[1]);
        case 41:
            Trace("BmpRowIdx4ToMono");
            return BmpRowIdx4ToMono(ctx, d, dstBit, dst->stride, s, srcBit, src->stride, width, height, map);
        case 44:
            Trace("BmpRowIdx4ToIdx4");
            // This kernel is given the two palettes and not map, so changes to the table above
            // have no effect on it.
            return BmpRowIdx4ToIdx4(ctx, d, dstBit, dst->stride, s, srcBit, src->stride, width, height, sp,
                                    dst->palette);
        case 48:
            Trace("BmpRowIdx4ToBytes");
            return BmpRowIdx4ToBytes(ctx, d, dst->stride, s, srcBit, src->stride, width, height, map);
        case 81:
            // An 8-bit source pixel fills its byte, so these kernels take no source bit offset.
            Trace("BmpRowIdx8ToMono");
            return BmpRowIdx8ToMono(ctx, d, dstBit, dst->stride, s, src->stride, width, height, map);
        case 84:
            Trace("BmpRowIdx8ToNibbles");
            return BmpRowIdx8ToNibbles(ctx, d, dstBit, dst->stride, s, src->stride, width, height, map);
        case 88:
            Trace("BmpRowIdx8ToBytes");
            return BmpRowIdx8ToBytes(ctx, d, dst->stride, s, src->stride, width, height, map);
        default:
            return 0;
        }
    }

    // The dither kernels read one byte a source pixel.
    if (srcDepth != 8)
        return 0;
    DitherChoice choice = kNone;
    bool diffuses = m == 2;
    // The anchoring and state modes follow IntoMono and IntoIndexed; keep the two in step so that
    // an indexed source dithers like an RGB one.
    if (dst->type == BMP_MONO) {
        if (m == 2)
            choice = {KERNEL(BmpEdIndexToMono), 2, BMP_DITHER_MONO, false};
        else if (m >= 3 && m <= 6)
            choice = {KERNEL(BmpOrdIndexToMono), m == 3 ? 6 : m, BMP_DITHER_MONO, false};
    } else {
        const int kind = PaletteKind(dst), target = BMP_DITHER_PALETTE;
        // Tested in the same order as in IntoIndexed: mode 6 by depth, then the standard palettes,
        // then any 8-bit palette.
        if (m == 6 && dstDepth == 4)
            choice = {KERNEL(BmpOrdIndexTo16), 6, target, true};
        else if (m == 6 && dstDepth == 8)
            choice = {KERNEL(BmpOrdIndexTo16Bytes), 6, target, true};
        else if (m == 2 || m == 3) {
            if (kind == BMP_PAL_STD236 && dstDepth == 8)
                choice = m == 2 ? DitherChoice{KERNEL(BmpEdIndexTo236), 2, target, true}
                                : DitherChoice{KERNEL(BmpOrdIndexTo236), 3, target, true};
            else if (kind == BMP_PAL_STD16 && dstDepth == 4)
                choice = m == 2 ? DitherChoice{KERNEL(BmpEdIndexTo16), 2, target, true}
                                : DitherChoice{KERNEL(BmpOrdIndexTo16), 3, target, true};
            else if (dstDepth == 8)
                choice = m == 2 ? DitherChoice{KERNEL(BmpEdIndexToPalette), 2, target, true}
                                : DitherChoice{KERNEL(BmpOrdIndexToPalette), 3, target, true};
        }
    }
    // Reached for example with mode 0 and different palettes, or with mode 2 into a 4-bit palette
    // that is not the standard one.
    if (!choice.proc)
        return 0;
    const RunResult result = RunDither(choice, diffuses, ctx, dst, dx, dy, src, sx, sy, width, height);
    // Running out of memory counts as failure here.
    return result == RUN_DONE ? 1 : 0;
}

/* CMYK into one bit or an indexed image: through a temporary grey or RGB image. A first
 * stage that fails or is cancelled ends the conversion, so the target keeps its pixels. */
int FromCmykInTwoStages(BmpContext *ctx, BmpImage *dst, int32_t dx, int32_t dy, BmpImage *src, int32_t sx,
                        int32_t sy, int32_t width, int32_t height)
{
    // Grey is enough for a one-bit target; an indexed one needs the colours.
    const bool grey = dst->type == BMP_MONO;
    BmpImage *temporary = BmpCreate(grey ? BMP_GREY : BMP_RGB, width, height, 0, 0);
    if (!temporary)
        return 0;
    BmpProgressRange range;
    // The range has to be popped again on every path from here, so a failed first stage does not
    // return at once but runs on to the clean-up.
    BmpProgressPushRange(&range, ctx, grey ? 3 : 1, grey ? 5 : 2);
    const int first = grey ? RunProc(KERNEL(BmpRowsCmykToGrey), ctx, temporary, 0, 0, src, sx, sy, width, height)
                           : RunProc(KERNEL(BmpRowsCmykToRgb), ctx, temporary, 0, 0, src, sx, sy, width, height);
    int second = 0;
    if (first) {
        BmpProgressLastRange(&range);
        // Comes back through the route table, where the grey or RGB temporary leads to
        // FromRgbOrGrey and the context's dither mode applies. It cannot arrive here again, as the
        // temporary is not CMYK.
        second = BmpConvert(ctx, dst, dx, dy, temporary, 0, 0, width, height);
    }
    BmpProgressPopRange(&range, ctx);
    BmpDestroy(temporary);
    return first && second ? 1 : 0;
}

/* The conversions that do not go through the copy driver, by source and destination type:
 * a row kernel (named, for the trace) or a routine of its own (no name). */
struct Route {
    // Both types have to match exactly; depth and palette are left to the routine.
    uint32_t src, dst;
    BmpConvertProc proc;
    // Null for a routine that reports its kernels itself, so BmpConvert does not trace it a second
    // time.
    const char *kernel;
};

#define ROUTINE(name) name, nullptr
// Each pair stands once, so the order has no effect. Pairs that are absent, such as RGB to RGB or
// mono to indexed, go to the copy driver.
const Route kRoutes[] = {
    {BMP_RGB, BMP_MONO, ROUTINE(FromRgbOrGrey)},
    {BMP_RGB, BMP_INDEXED, ROUTINE(FromRgbOrGrey)},
    {BMP_RGB, BMP_CMYK, ROUTINE(FromRgbOrGrey)},
    {BMP_GREY, BMP_MONO, ROUTINE(FromRgbOrGrey)},
    {BMP_GREY, BMP_INDEXED, ROUTINE(FromRgbOrGrey)},
    {BMP_GREY, BMP_CMYK, ROUTINE(FromRgbOrGrey)},
    {BMP_CMYK, BMP_RGB, KERNEL(BmpRowsCmykToRgb)},
    {BMP_CMYK, BMP_GREY, KERNEL(BmpRowsCmykToGrey)},
    {BMP_CMYK, BMP_MONO, ROUTINE(FromCmykInTwoStages)},
    {BMP_CMYK, BMP_INDEXED, ROUTINE(FromCmykInTwoStages)},
    {BMP_MONO, BMP_CMYK, KERNEL(BmpRowsMonoToCmyk)},
    {BMP_INDEXED, BMP_RGB, KERNEL(BmpRowsIndexedToRgb)},
    {BMP_INDEXED, BMP_CMYK, KERNEL(BmpRowsIndexedToCmyk)},
    {BMP_INDEXED, BMP_GREY, KERNEL(BmpRowsIndexedToGrey)},
    {BMP_INDEXED, BMP_MONO, ROUTINE(FromIndexed)},
    {BMP_INDEXED, BMP_INDEXED, ROUTINE(FromIndexed)},
};
#undef ROUTINE

} // namespace

// A null proc turns tracing off. One conversion can report several names, as the two-stage CMYK
// paths do.
void BmpConvertSetTrace(BmpConvertTraceProc proc, uintptr_t user)
{
    gTrace = proc;
    gTraceUser = user;
}

// Both rectangles must lie wholly inside their images; nothing is clipped. An empty size passes,
// even with dx equal to the target's width.
int BmpConvertCheckRects(const BmpImage *dst, int32_t dx, int32_t dy, const BmpImage *src, int32_t sx, int32_t sy,
                         int32_t width, int32_t height)
{
    if (!dst || !src || dx < 0 || dy < 0 || sx < 0 || sy < 0 || width < 0 || height < 0)
        return 0;
    // The sums are formed in 64 bits, as a large dx plus width could wrap to a negative number and
    // pass the test.
    return static_cast<int64_t>(dx) + width <= dst->width && static_cast<int64_t>(dy) + height <= dst->height &&
                   static_cast<int64_t>(sx) + width <= src->width && static_cast<int64_t>(sy) + height <= src->height
               ? 1
               : 0;
}

// The entry point: checks the images and rectangles, then takes the first matching route. The
// kernels get addresses and sizes without further checks here, so this test has to come first.
int BmpConvert(BmpContext *ctx, BmpImage *dst, int32_t dx, int32_t dy, BmpImage *src, int32_t sx, int32_t sy,
               int32_t width, int32_t height)
{
    if (!dst || !src || !dst->pixels || !src->pixels || !BmpConvertCheckRects(dst, dx, dy, src, sx, sy, width, height))
        return 0;
    for (const Route &route : kRoutes) {
        if (route.src != src->type || route.dst != dst->type)
            continue;
        // A named kernel is traced through RunProc; a routine is called directly.
        return route.kernel ? RunProc(route.proc, route.kernel, ctx, dst, dx, dy, src, sx, sy, width, height)
                            : route.proc(ctx, dst, dx, dy, src, sx, sy, width, height);
    }
    return CopyDriver(ctx, dst, dx, dy, src, sx, sy, width, height);
}

#undef KERNEL
