// Device colours: colour references, shared logical palettes, brushes and swatches.
#include "graphics/colour/clrdevice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "graphics/cgi/cgi.h"
#include "graphics/colour/clrcms.h"
#include "graphics/colour/clrfountain.h"
#include "graphics/colour/palctx.h"
#include "graphics/colour/clrstdpal.h"

namespace {

// Turns colour records into packed GDI colour references and, from those, into brushes, shared
// palettes and blend swatches. Capability queries for palettes and dithering go through an
// installable procedure, and the screen depth they yield is kept and decides which palette is
// built. A brush request converts its colour once; that reference decides between an 8 x 8 pattern
// of palette indexes and a solid brush. Shared palette handles are built on demand and stay owned
// here until the release function deletes them.
uint32_t RefFromRecord(const ClrColor *rgb) {
    return static_cast<uint32_t>(rgb->comp[CLR_RED]) | (static_cast<uint32_t>(rgb->comp[CLR_GREEN]) << 8) |
           (static_cast<uint32_t>(rgb->comp[CLR_BLUE]) << 16);
}

uint32_t Flag(int paletteRelative) { return paletteRelative ? CLR_PALETTE_RELATIVE : 0; }

// GDI's answer, a display for no context.
int DeviceTechnology(HDC dc) { return dc != nullptr ? CGIFixedDeviceCaps(dc, TECHNOLOGY) : DT_RASDISPLAY; }

}  // namespace

// A null colour and a refused conversion both give black but keep the palette flag, so the
// reference has the same form as a converted one.
uint32_t ClrToColorRef(PalContext *context, const ClrColor *color, int paletteRelative) {
    ClrColor out = {};
    if (color == nullptr || !ClrConvertInContext(context, &out, CLR_TARGET_DISPLAY_RGB, color)) {
        return Flag(paletteRelative);
    }
    return RefFromRecord(&out) | Flag(paletteRelative);
}

uint32_t ClrToDeviceColorRef(PalContext *context, HDC dc, const ClrColor *color, int paletteRelative) {
    return ClrToTechnologyColorRef(context, DeviceTechnology(dc), color, paletteRelative);
}

uint32_t ClrToTechnologyColorRef(PalContext *context, int technology, const ClrColor *color, int paletteRelative) {
    if (technology == DT_RASDISPLAY) return ClrToColorRef(context, color, paletteRelative);
    // From here on paletteRelative is not used: references for anything but a raster display carry
    // no flag, and a failure gives plain 0.
    const int target = technology == DT_RASPRINTER || technology == 11 ? static_cast<int>(CLR_TARGET_OUTPUT_RGB) : static_cast<int>(CLR_RGB);
    ClrColor out = {};
    if (color == nullptr || !ClrConvertInContext(context, &out, target, color)) return 0;
    return RefFromRecord(&out);
}

uint32_t ClrToRgbColorRef(const ClrColor *color, int paletteRelative) {
    ClrColor out = {};
    if (color == nullptr || !ClrConvertCore(&out, CmsGetDefaultSettings(), CLR_TARGET_DISPLAY_RGB, color)) {
        return Flag(paletteRelative);
    }
    return RefFromRecord(&out) | Flag(paletteRelative);
}

/* ---- Screen capabilities --------------------------------------------------------------- */

namespace {

ClrDeviceCapsProc g_capsProc = nullptr;
// -1 means not asked yet; any other value is returned without looking at the device context again.
int g_screenDepth = -1;  // kept from the first device context asked

// The shared logical palettes: plain, display, proof with intent 1, proof with intent 0.
enum { SHARED_PLAIN, SHARED_DISPLAY, SHARED_PROOF1, SHARED_PROOF0, SHARED_COUNT };
// Null marks a palette not built yet or already released; PalGetSharedPalette fills a slot at its
// first use.
HPALETTE g_shared[SHARED_COUNT] = {};

}  // namespace

ClrDeviceCapsProc ClrSetDeviceCapsProc(ClrDeviceCapsProc proc) {
    const ClrDeviceCapsProc old = g_capsProc;
    g_capsProc = proc;
    // The kept depth came from the procedure being replaced, so the next ClrScreenDepth call has
    // to ask again. Palettes already in g_shared stay until ClrReleaseSharedPalettes.
    g_screenDepth = -1;
    return old;
}

int ClrGetDeviceCaps(HDC dc, int index) {
    // An installed procedure answers first, for a null dc too, so a simulated screen is never
    // mixed with real answers.
    if (g_capsProc != nullptr) return g_capsProc(dc, index);
    if (dc != nullptr) return CGIFixedDeviceCaps(dc, index);
    HDC screen = GetDC(nullptr);
    const int value = GetDeviceCaps(screen, index);
    // The screen context was borrowed for this one query and must go back, or each call with a
    // null dc would use up another one.
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    return value;
}

int ClrIsPaletteDevice(HDC dc) {
    // Both tests are needed: the raster flag tells that the device has a palette, the product of
    // planes and bits keeps out depths above 8.
    return (ClrGetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0 &&
           ClrGetDeviceCaps(dc, PLANES) * ClrGetDeviceCaps(dc, BITSPIXEL) <= 8;
}

int ClrScreenDepth(HDC dc) {
    // Later calls ignore their dc, so the first caller's device fixes the depth for every palette
    // decision until a new procedure is set.
    if (g_screenDepth < 0) g_screenDepth = ClrGetDeviceCaps(dc, PLANES) * ClrGetDeviceCaps(dc, BITSPIXEL);
    return g_screenDepth;
}

/* ---- Shared logical palettes ------------------------------------------------------------ */

void ClrReleaseSharedPalettes(void) {
    for (HPALETTE &palette : g_shared) {
        // Nulling each slot after the delete lets PalGetSharedPalette build the palette again and
        // makes a second release harmless. Handles given out earlier are dead after this.
        if (palette != nullptr) DeleteObject(palette);
        palette = nullptr;
    }
}

HPALETTE PalCreateLogicalPalette(int intent, int correct, int proof) {
    // With no depth kept yet this asks the screen; after PalGetSharedPalette it reuses the depth
    // taken from that caller's dc. Only a depth of 4 gives 16 entries, any other 236.
    const int n = ClrScreenDepth(nullptr) == 4 ? 16 : 236;
    // One RGB row (blue, green, red) padded as rows are.
    uint8_t row[(236 * 3 + 3) / 4 * 4] = {};
    if (n == 16) {
        BmpFillPalette16(row);
    } else {
        BmpFillPalette236(row);
    }
    if (correct) {
        // The transforms write to a second buffer of the same size, since row is their source; the
        // result is copied back afterwards, so the entry loop reads one place in either case.
        uint8_t out[sizeof row] = {};
        if (!proof) {
            CmsRgbToDisplayRgb(nullptr, out, row, n, 1);
        } else {
            const bool plainProof = CmsProfileProofKind() == 0;
            CmsSettings *temporary = nullptr;
            // Only intent 1 leaves the settings null. Other intents get temporary settings with
            // intent 0 and the slot that goes with the proof transform chosen below: 5 for the
            // plain one, 4 for the gamut one.
            if (intent != 1) {
                temporary = CmsCreateSettings();
                CmsSetIntent(temporary, 0);
                CmsSetSlot(temporary, plainProof ? 5 : 4, 1);
            }
            if (plainProof) {
                CmsRgbToProofRgb(temporary, out, row, n, 1);
            } else {
                CmsRgbToProofRgbGamut(temporary, out, row, n, 1);
            }
            CmsDestroySettings(temporary);
        }
        std::memcpy(row, out, sizeof row);
    }
    // Matches the layout of LOGPALETTE, whose own entry array is declared with one element, so the
    // address can be passed to CreatePalette. count tells GDI how many of the 236 entries are
    // filled.
    struct {
        WORD version;
        WORD count;
        PALETTEENTRY entries[236];
    } logical = {0x300, static_cast<WORD>(n), {}};
    for (int i = 0; i < n; ++i) {
        // The row holds blue, green, red, so red is the third byte: entry 1 takes its red from
        // row[5] and its blue from row[3].
        logical.entries[i].peRed = row[3 * i + 2];
        logical.entries[i].peGreen = row[3 * i + 1];
        logical.entries[i].peBlue = row[3 * i];
        // PC_NOCOLLAPSE asks GDI to give the colour its own unused system entry instead of merging
        // it with an equal one; once no unused entry is left, it is matched as usual.
        logical.entries[i].peFlags = PC_NOCOLLAPSE;
    }
    return CreatePalette(reinterpret_cast<const LOGPALETTE *>(&logical));
}

// The handle stored in *palette stays owned by g_shared: callers may select it but must not delete
// it. It is cleared first, so every early return leaves null there.
int PalGetSharedPalette(HDC dc, CmsSettings *settings, HPALETTE *palette) {
    if (palette != nullptr) *palette = nullptr;
    const int depth = ClrScreenDepth(dc);
    if (depth != 8 && depth != 4) return 0;
    // Null settings count as mode 0, the uncorrected palette. Modes 1 and 2 are treated alike
    // here; other values are refused.
    const int mode = settings != nullptr ? settings->slot[1] : 0;
    if (mode < 0 || mode > 2) return 0;
    const int intent = CmsGetIntent(settings);
    int which = SHARED_PLAIN;
    if (mode != 0) {
        const bool proof = settings != nullptr && settings->displayProof == 1;
        which = !proof ? SHARED_DISPLAY : intent == 1 ? SHARED_PROOF1 : SHARED_PROOF0;
    }
    if (g_shared[which] == nullptr) {
        // Each row holds intent, correct and proof for PalCreateLogicalPalette, in the order of
        // the SHARED_ values. The -1 is never passed, because the plain palette takes the caller's
        // intent, which goes unread when correct is 0.
        static const int kMade[SHARED_COUNT][3] = {{-1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}};
        g_shared[which] = PalCreateLogicalPalette(which == SHARED_PLAIN ? intent : kMade[which][0], kMade[which][1],
                                                  kMade[which][2]);
        // Registered once a palette has been asked for, so that the colour-management side can
        // have the shared handles deleted.
        CmsSetPaletteReleaseProc(ClrReleaseSharedPalettes);
    }
    if (palette != nullptr) *palette = g_shared[which];
    // Without a dc the palette is still handed out, but nothing is realised, so the count is 0.
    if (g_shared[which] == nullptr || dc == nullptr) return 0;
    HPALETTE old = SelectPalette(dc, g_shared[which], FALSE);
    const int realised = static_cast<int>(RealizePalette(dc));
    // The previous palette goes back into the dc, so the shared one is not left selected there and
    // can be deleted later.
    if (old != nullptr) SelectPalette(dc, old, FALSE);
    return realised == static_cast<int>(GDI_ERROR) ? 0 : realised;
}

/* ---- Brushes -------------------------------------------------------------------------------- */

const uint8_t kClrBayer8[64] = {
    0,  32, 8,  40, 2,  34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26, 12, 44, 4,  36, 14, 46,
    6,  38, 60, 28, 52, 20, 62, 30, 54, 22, 3,  35, 11, 43, 1,  33, 9,  41, 51, 19, 59, 27,
    49, 17, 57, 25, 15, 47, 7,  39, 13, 45, 5,  37, 63, 31, 55, 23, 61, 29, 53, 21,
};

int ClrPaletteSize(HDC dc) {
    if ((ClrGetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) == 0) return 0;
    const int size = ClrGetDeviceCaps(dc, SIZEPALETTE);
    // Sizes under 32 count as no palette, which turns dithering off and keeps size - 20 positive
    // in ClrDitherLevels.
    if (size < 32) return 0;
    // The limit is on the bytes of a palette with 4 per entry and 8 more: 15998 entries make
    // exactly 64000 and pass, 15999 are answered as 16000.
    return size * 4 + 8 > 64000 ? 16000 : size;
}

int ClrDitherLevels(HDC dc, int, int *levels, int *greys) {
    const int size = ClrPaletteSize(dc);
    int n = 0, g = 0;
    if (size > 0) {
        // Twenty entries are set aside, then the largest cube that fits is taken. For 256 entries
        // 236 remain, the cube root is cut to 6, the cube uses 216 and 20 are left as greys.
        n = static_cast<int>(std::pow(static_cast<double>(size - 20), 1.0 / 3.0));
        g = size - 20 - n * n * n;
        // Caps the greys for large palettes: 16000 entries give 25 levels, a cube of 15625 and a
        // rest of 355, cut to 256.
        if (g > 256) g = 256;
        if (g < 0) g = 0;
    }
    if (levels != nullptr) *levels = n;
    if (greys != nullptr) *greys = g;
    return size > 0;
}

namespace {

// Entries of the 64 pattern cells below count take the next level up.
void SpreadLevel(uint16_t *entries, int value, int levels, int scale) {
    // lo is the level at or below value. With 6 levels and value 128 it is 2, which stands for
    // 102, while level 3 stands for 153; count is 64 * 26 / 51 = 32, so half the cells take level
    // 3.
    const int lo = value * (levels - 1) / 255;
    unsigned count = 0;
    // At the top level there is no next one to mix in. The test also covers a single level, where
    // levels - 1 would be a zero divisor.
    if (lo != levels - 1) {
        const int lower = lo * 255 / (levels - 1), upper = (lo + 1) * 255 / (levels - 1);
        count = static_cast<unsigned>(64 * (value - lower)) / static_cast<unsigned>(upper - lower);
    }
    for (unsigned k = 0; k < 64; ++k) {
        // Earlier digits are shifted up by scale before this one is added, so three calls with
        // scale n build red * n * n + green * n + blue. The entries must start at zero.
        entries[k] = static_cast<uint16_t>(entries[k] * scale + lo + (k < count ? 1 : 0));
    }
}

bool IsSolidBlack(const ClrColor *color) {
    if (color->model == CLR_RGB) return color->comp[0] == 0 && color->comp[1] == 0 && color->comp[2] == 0;
    // Full black ink is black whatever the other inks are. Callers use this to skip the
    // conversion, which might not return exact black.
    return color->model == CLR_CMYK_PERCENT && color->comp[3] == 100;
}

// The technology the capabilities seam answers for dc, given the one GDI answered.
int SeamTechnology(HDC dc, int technology) {
    return g_capsProc == nullptr && dc != nullptr ? technology : ClrGetDeviceCaps(dc, TECHNOLOGY);
}

// The reference a brush of the kind gets; *dithered tells whether it would dither.
// technology: what GetDeviceCaps answers for dc.
uint32_t BrushColor(PalContext *context, HDC dc, int technology, const ClrColor *color, int kind, int *levels,
                    int *greys, bool *dithered) {
    *dithered = false;
    // Only the solid kind asks for a palette-relative reference; the other kinds need the plain
    // colour for the dither arithmetic.
    const uint32_t ref = ClrToTechnologyColorRef(context, technology, color, kind == CLR_BRUSH_SOLID);
    const int r = ref & 0xFF, g = (ref >> 8) & 0xFF, b = (ref >> 16) & 0xFF;
    const bool alwaysDither = context != nullptr && context->alwaysDither;
    const bool proof = context != nullptr && context->displayProof;
    // Channels at 0 or 255 fall exactly on a cube level, so a colour made only of those gains
    // nothing from dithering.
    const auto between = [](int v) { return v > 0 && v < 255; };
    // ClrDitherLevels comes late in the chain, so levels and greys are filled only when the tests
    // before it pass. The grey test below relies on that order: it reads *greys only after they
    // were set.
    if (((ref & 0xFFFFFF) == 0xFFFFFF && !alwaysDither) || (ref & CLR_PALETTE_RELATIVE) != 0 ||
        kind == CLR_BRUSH_SOLID || SeamTechnology(dc, technology) != DT_RASDISPLAY || proof ||
        !ClrDitherLevels(dc, 0, levels, greys) || !(between(r) || between(g) || between(b))) {
        return ref;
    }
    // A grey needs grey levels after the cube; without them it stays solid.
    *dithered = !(r == g && g == b) || *greys > 0;
    return ref;
}

// The dithered brush's DIB, or null; *solid: the solid brush's reference.
HGLOBAL DitherDib(PalContext *context, HDC dc, int technology, const ClrColor *color, int kind, uint32_t *solid);

}  // namespace

// The caller owns the returned block and has to free it. Full black never gets a pattern, just as
// in ClrCreateBrushOn.
HGLOBAL ClrBuildDitherDib(PalContext *context, HDC dc, const ClrColor *color, int kind) {
    if (color == nullptr || kind == CLR_BRUSH_NONE || IsSolidBlack(color)) return nullptr;
    uint32_t solid = 0;
    return DitherDib(context, dc, DeviceTechnology(dc), color, kind, &solid);
}

namespace {

HGLOBAL DitherDib(PalContext *context, HDC dc, int technology, const ClrColor *color, int kind, uint32_t *solid) {
    int n = 0, greys = 0;
    bool dithered = false;
    const uint32_t ref = BrushColor(context, dc, technology, color, kind, &n, &greys, &dithered);
    *solid = ref;
    // *solid is already set here, so null, whether for a solid colour or for lack of memory, still
    // leaves the caller a reference to make a solid brush from.
    if (!dithered) return nullptr;
    // The parts take 40 + 128 + 64 = 232 bytes; the rest of the block stays zero from the
    // allocation.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, CLR_DITHER_DIB_SIZE);
    uint8_t *dib = block != nullptr ? static_cast<uint8_t *>(GlobalLock(block)) : nullptr;
    if (dib == nullptr) {
        if (block != nullptr) GlobalFree(block);
        return nullptr;
    }
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = 8;
    header.biHeight = 8;
    header.biPlanes = 1;
    header.biBitCount = 8;
    header.biCompression = BI_RGB;
    header.biClrUsed = 64;
    header.biClrImportant = 64;
    std::memcpy(dib, &header, sizeof header);
    uint16_t entries[64] = {};
    const int r = ref & 0xFF, g = (ref >> 8) & 0xFF, b = (ref >> 16) & 0xFF;
    if (r == g && g == b) {
        // A grey uses the ramp behind the cube: its levels are spread with scale 1 and then moved
        // up by n * n * n, with 6 levels by 216.
        SpreadLevel(entries, r, greys, 1);
        for (uint16_t &e : entries) e = static_cast<uint16_t>(e + n * n * n);
    } else {
        for (int channel : {r, g, b}) SpreadLevel(entries, channel, n, n);
    }
    std::memcpy(dib + sizeof header, entries, sizeof entries);
    // The thresholds serve directly as pixels. Each of 0 to 63 occurs once, so entry k colours
    // exactly one cell, and the entries below count end up scattered evenly over the pattern.
    std::memcpy(dib + sizeof header + sizeof entries, kClrBayer8, sizeof kClrBayer8);
    GlobalUnlock(block);
    return block;
}

}  // namespace

HBRUSH ClrCreateBrush(PalContext *context, HDC dc, const ClrColor *color, int kind) {
    return ClrCreateBrushOn(context, dc, DeviceTechnology(dc), color, kind);
}

namespace {

// The solid brush's reference from what BrushColor answered.
uint32_t SolidRef(PalContext *context, HDC dc, int technology, int kind, uint32_t ref) {
    const bool proof = context != nullptr && context->displayProof;
    // A metafile records the plain RGB value, so the palette flag is taken off there.
    if (SeamTechnology(dc, technology) == DT_METAFILE || (proof && kind != CLR_BRUSH_SOLID)) {
        ref &= ~CLR_PALETTE_RELATIVE;
    }
    return ref;
}

}  // namespace

HBRUSH ClrCreateBrushOn(PalContext *context, HDC dc, int technology, const ClrColor *color, int kind) {
    if (color == nullptr || kind == CLR_BRUSH_NONE) return nullptr;
    if (IsSolidBlack(color)) return CreateSolidBrush(RGB(0, 0, 0));
    // One conversion serves the dither test and the solid brush.
    uint32_t ref = 0;
    HGLOBAL dib = DitherDib(context, dc, technology, color, kind, &ref);
    if (dib != nullptr) {
        HBRUSH brush = CreateDIBPatternBrush(dib, DIB_PAL_COLORS);
        // The block is released whether or not the brush was made; a failed pattern brush gives
        // null, not a solid brush.
        GlobalFree(dib);
        return brush;
    }
    return CreateSolidBrush(SolidRef(context, dc, technology, kind, ref));
}

int ClrSolidBrushColorRef(PalContext *context, HDC dc, int technology, const ClrColor *color, int kind,
                          uint32_t *ref) {
    if (color == nullptr || kind == CLR_BRUSH_NONE || ref == nullptr) return 0;
    if (IsSolidBlack(color)) {
        *ref = RGB(0, 0, 0);
        return 1;
    }
    int levels = 0, greys = 0;
    bool dithered = false;
    // Takes the same decision as ClrCreateBrushOn through the same BrushColor, but builds nothing.
    // When the answer is 0, *ref is left as it was.
    const uint32_t solid = BrushColor(context, dc, technology, color, kind, &levels, &greys, &dithered);
    if (dithered) return 0;
    *ref = SolidRef(context, dc, technology, kind, solid);
    return 1;
}

/* ---- Swatches --------------------------------------------------------------------------------- */

void ClrDrawBlendPath(HDC dc, const RECT *rect, const ClrColor *first, const ClrColor *second, int rainbow, int) {
    if (dc == nullptr || rect == nullptr || first == nullptr || second == nullptr) return;
    ClrColor a = *first, b = *second;
    // Spot colours become CMYK first, so ClrBlendColors mixes their inks and not spot tints.
    if (a.model == CLR_SPOT) ClrConvert(&a, CLR_CMYK_PERCENT, first);
    if (b.model == CLR_SPOT) ClrConvert(&b, CLR_CMYK_PERCENT, second);
    const int segments = rainbow ? 32 : 1;
    const int radius = std::min(rect->right - rect->left, rect->bottom - rect->top) / 2;
    const int cx = (rect->left + rect->right) / 2, cy = (rect->top + rect->bottom) / 2;
    POINT points[33];
    for (int j = 0; j <= segments; ++j) {
        ClrColor blended, hsb = {};
        // ClrBlendColors takes the end before the start, so point 0 is the second colour and the
        // last point the first.
        ClrBlendColors(&blended, &a, &b, j, segments, rainbow);
        ClrConvert(&hsb, CLR_HSB, &blended);
        // Hue is the angle and saturation the distance from the centre; brightness plays no part.
        // The minus makes hues run anticlockwise, as y grows downwards: hue 90 at full saturation
        // and radius 50 lies at cy - 50.
        const double angle = -ClrGetShort(&hsb, 0) * 3.14159265358979323846 / 180.0;
        const double distance = static_cast<double>(hsb.comp[2]) * radius / 255.0;
        points[j].x = cx + static_cast<LONG>(distance * std::cos(angle));
        points[j].y = cy + static_cast<LONG>(distance * std::sin(angle));
    }
    if (rainbow) {
        for (int pass = 0; pass < 2; ++pass) {
            POINT before[33];
            // Each pass averages the neighbours from this copy; reading points directly would mix
            // in values already smoothed. It is done only for a rainbow, where all 33 points are
            // set.
            std::memcpy(before, points, sizeof points);
            for (int j = 1; j <= 30; ++j) {
                points[j].x = (before[j - 1].x + before[j + 1].x) / 2;
                points[j].y = (before[j - 1].y + before[j + 1].y) / 2;
            }
        }
    }
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(dc, pen);
    Polyline(dc, points, segments + 1);
    // The old pen has to be selected back before the delete, since GDI does not delete a pen still
    // in use by a dc.
    SelectObject(dc, old);
    DeleteObject(pen);
}
