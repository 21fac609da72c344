// Row conversions between RGB and CMYK and the RGB device corrections. Each picks
// its slot by intent and mode; whatever does not convert falls back to the plain
// formulas or a copy, which with the empty engine is what always happens.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/colour/clrcms.h"
#include "graphics/colour/clrcmspriv.h"

namespace {

// Which sides of the colour setup a route depends on. RunRoute checks this before it looks at any
// slot, so a route whose side is missing goes to the caller's fallback whatever its mode.
enum Need { NEED_NONE, NEED_RGB, NEED_CMYK, NEED_BOTH };

// NEED_NONE lands in the default and passes unchecked; it suits routes whose callers have tested
// both sides already.
bool SidesUsable(Need need) {
    switch (need) {
    case NEED_RGB: return CmsRgbSideUsable() != 0;
    case NEED_CMYK: return CmsCmykSideUsable() != 0;
    case NEED_BOTH: return CmsRgbSideUsable() != 0 && CmsCmykSideUsable() != 0;
    default: return true;
    }
}

void CopyRgb(uint8_t *dst, const uint8_t *src, int w, int n) {
    // Copies whole padded rows, not just the pixels. An in-place call needs no copy, and memmove
    // keeps partly overlapping blocks correct.
    if (dst != src) std::memmove(dst, src, static_cast<size_t>(CmsRgbStride(w)) * n);
}

// How a row conversion is done once its slot is known.
enum Way { WAY_ENGINE, WAY_TABLES };

// One conversion described as data: the slot for each intent, the way for each slot mode and the
// side it needs. RunRoute reads it, so a new correction is normally just another constant below.
struct RowRoute {
    int slotA, slotB;   // intent 0 / intent 1
    Way mode1, mode2;   // for slot modes 1 and 2
    Need need;
};

// 1 converted (also for mode 0 and unknown modes), 0 when the chosen way did not
// convert; *plain is set when the caller must apply its fallback.
int RunRoute(const RowRoute &route, CmsSettings *s, uint8_t *dst, const uint8_t *src, int w, int n, bool cmykOut,
             bool cmykIn, bool *plain) {
    *plain = false;
    // plain and the return value are separate answers: here the caller must fall back and also
    // learns that nothing was converted, while mode 0 below asks for the same fallback but reports
    // 1.
    if (!SidesUsable(route.need)) {
        *plain = true;
        return 0;
    }
    // Intent 0 takes slotA and every other value slotB. With kOutput that means slot 2 for intent
    // 0 and slot 9 otherwise.
    const int slot = CmsGetIntent(s) == 0 ? route.slotA : route.slotB;
    Way way = WAY_ENGINE;
    if (s != nullptr) {
        // The mode belongs to the slot, so the slot has to be chosen first. With null settings
        // there is no mode to read and the way stays WAY_ENGINE, even for a route that names
        // tables for both modes.
        const int mode = s->slot[slot];
        if (mode == 0) {
            *plain = true;
            return 1;
        }
        // An unknown mode returns with plain still false, so neither a conversion nor the fallback
        // writes dst.
        if (mode != 1 && mode != 2) return 1;
        way = mode == 1 ? route.mode1 : route.mode2;
    }
    int done;
    // This branch looks only at cmykIn. A route with CMYK output must therefore never name
    // WAY_TABLES, or it would get RGB rows; kToCmyk names the engine for both modes.
    if (way == WAY_TABLES) {
        done = cmykIn ? CmsTableCmykRows(slot, dst, src, w, n) : CmsTableRgbRows(slot, dst, src, w, n);
    } else if (cmykOut) {
        done = CmsEngineRgbToCmykRows(slot, dst, src, w, n);
    } else if (cmykIn) {
        done = CmsEngineCmykToRgbRows(slot, dst, src, w, n);
    } else {
        done = CmsEngineRgbRows(slot, dst, src, w, n);
    }
    // The workers return 0 before they write a byte, so the caller's fallback still finds src
    // intact, also when dst is the same block.
    if (!done) *plain = true;
    return done;
}

// Shared body of the RGB to RGB corrections: tries the route and, when told to fall back, copies
// the rows unchanged, so mode 0 gives a copy and returns 1.
int RgbCorrection(const RowRoute &route, CmsSettings *s, uint8_t *dst, const uint8_t *src, int w, int n) {
    bool plain;
    const int result = RunRoute(route, s, dst, src, w, n, false, false, &plain);
    if (plain) CopyRgb(dst, src, w, n);
    return result;
}

// The display route uses slot 1 for both intents; mode 1 runs the engine and mode 2 the lookup
// tables.
const RowRoute kDisplay = {1, 1, WAY_ENGINE, WAY_TABLES, NEED_RGB};
const RowRoute kOutput = {2, 9, WAY_ENGINE, WAY_ENGINE, NEED_CMYK};
const RowRoute kPrintable = {17, 19, WAY_ENGINE, WAY_ENGINE, NEED_CMYK};
const RowRoute kPrintableTable = {18, 20, WAY_TABLES, WAY_TABLES, NEED_CMYK};
const RowRoute kPreview = {6, 13, WAY_ENGINE, WAY_ENGINE, NEED_CMYK};
// NEED_NONE because CmsRgbToProofRgbGamut tests both sides itself and picks another correction
// when one is missing. kProof and kToDisplay rely on their callers in the same way.
const RowRoute kProofGamut = {4, 11, WAY_ENGINE, WAY_TABLES, NEED_NONE};
const RowRoute kDisplayProof = {21, 22, WAY_ENGINE, WAY_TABLES, NEED_BOTH};
const RowRoute kProof = {5, 12, WAY_ENGINE, WAY_TABLES, NEED_NONE};
const RowRoute kToCmyk = {3, 10, WAY_ENGINE, WAY_ENGINE, NEED_CMYK};
const RowRoute kToRgb = {7, 14, WAY_ENGINE, WAY_TABLES, NEED_CMYK};
const RowRoute kToDisplay = {8, 15, WAY_ENGINE, WAY_TABLES, NEED_NONE};

// Asks for at least one byte, so a null result means that memory ran out and not that the image
// was empty. The caller releases the block with free.
uint8_t *Temporary(size_t bytes) { return static_cast<uint8_t *>(std::malloc(bytes ? bytes : 1)); }

// first(source) into a temporary RGB block, then second from it into the
// destination; false when the block cannot be had.
template <typename First, typename Second>
bool ViaRgbBlock(int w, int n, First first, Second second) {
    // The block uses padded RGB rows, the layout that both steps expect. It lives only for the two
    // calls, so neither may keep the pointer.
    uint8_t *rgb = Temporary(static_cast<size_t>(CmsRgbStride(w)) * n);
    if (rgb == nullptr) return false;
    first(rgb);
    second(rgb);
    std::free(rgb);
    return true;
}

// A known, nonzero proof kind: conversions go through the plain formulas plus RGB
// transforms.
bool ProofsThroughRgb() { return !CmsProfileProofKind() && g_cms.proofKindRead; }

}  // namespace

// Adds black to each ink, inverts the sum and stops at 0. CMYK rows are packed and RGB rows are
// padded and stored blue first: inks 100, 0, 0 with black 50 give the sums 150, 50, 50 and so the
// bytes 205, 205, 105.
void CmsPlainCmykToRgb(const uint8_t *src, uint8_t *dst, int w, int n) {
    const int stride = CmsRgbStride(w);
    for (int y = 0; y < n; ++y) {
        const uint8_t *s = src + static_cast<size_t>(4) * w * y;
        uint8_t *d = dst + static_cast<size_t>(stride) * y;
        for (int x = 0; x < w; ++x, s += 4, d += 3) {
            const int k = s[3];
            const int r = s[0] + k, g = s[1] + k, b = s[2] + k;
            d[0] = static_cast<uint8_t>(b < 255 ? 255 - b : 0);
            d[1] = static_cast<uint8_t>(g < 255 ? 255 - g : 0);
            d[2] = static_cast<uint8_t>(r < 255 ? 255 - r : 0);
        }
    }
}

// Takes the smallest of the three inverted channels as black and removes it from each ink. The
// bytes 205, 205, 105 give 150, 50, 50, hence black 50 and inks 100, 0, 0. CmsPlainCmykToRgb turns
// the result back into exactly the same pixel.
void CmsPlainRgbToCmyk(const uint8_t *src, uint8_t *dst, int w, int n) {
    const int stride = CmsRgbStride(w);
    for (int y = 0; y < n; ++y) {
        const uint8_t *s = src + static_cast<size_t>(stride) * y;
        uint8_t *d = dst + static_cast<size_t>(4) * w * y;
        for (int x = 0; x < w; ++x, s += 3, d += 4) {
            const int c = 255 - s[2], m = 255 - s[1], ye = 255 - s[0];
            int k = c < m ? c : m;
            if (ye < k) k = ye;
            d[0] = static_cast<uint8_t>(c - k);
            d[1] = static_cast<uint8_t>(m - k);
            d[2] = static_cast<uint8_t>(ye - k);
            d[3] = static_cast<uint8_t>(k);
        }
    }
}

// The corrections that are one of the RGB transforms and nothing more.
#define CMS_RGB_CORRECTION(name, transform)                                  \
    int name(CmsSettings *s, uint8_t *dst, const uint8_t *src, int w, int n) { \
        return RgbCorrection(transform, s, dst, src, w, n);                  \
    }

CMS_RGB_CORRECTION(CmsRgbToDisplayRgb, kDisplay)
CMS_RGB_CORRECTION(CmsRgbToOutputRgb, kOutput)
CMS_RGB_CORRECTION(CmsRgbToPrintableRgb, kPrintable)
CMS_RGB_CORRECTION(CmsRgbToPrintableRgbTable, kPrintableTable)
CMS_RGB_CORRECTION(CmsRgbToPreviewRgb, kPreview)
CMS_RGB_CORRECTION(CmsRgbToDisplayProofRgb, kDisplayProof)

#undef CMS_RGB_CORRECTION

int CmsRgbToProofRgbGamut(CmsSettings *s, uint8_t *dst, const uint8_t *src, int w, int n) {
    // With the RGB side missing the output correction stands in, and that one needs only the CMYK
    // side; if this is missing too, it ends as a copy. The result is 1 in either case.
    if (!CmsRgbSideUsable()) {
        CmsRgbToOutputRgb(s, dst, src, w, n);
        return 1;
    }
    if (!CmsCmykSideUsable()) {
        CmsRgbToDisplayRgb(s, dst, src, w, n);
        return 1;
    }
    return RgbCorrection(kProofGamut, s, dst, src, w, n);
}

int CmsRgbToProofRgb(CmsSettings *s, uint8_t *dst, const uint8_t *src, int w, int n) {
    // With a side missing, the proof is made as a real round trip through a CMYK block, each half
    // using whatever side is there. With neither, both halves are the plain formulas and the
    // pixels come back unchanged.
    if (!CmsRgbSideUsable() || !CmsCmykSideUsable()) {
        uint8_t *cmyk = Temporary(static_cast<size_t>(4) * w * n);
        if (cmyk == nullptr) {
            // Without memory for the CMYK block the source is shown uncorrected, and the call
            // still reports 1.
            CopyRgb(dst, src, w, n);
            return 1;
        }
        CmsRgbRowsToCmyk(s, cmyk, src, w, n);
        CmsCmykRowsToRgbDisplay(s, dst, cmyk, w, n);
        std::free(cmyk);
        return 1;
    }
    return RgbCorrection(kProof, s, dst, src, w, n);
}

// Returns 0 when the rows got only the plain formula because a side, a transform or the temporary
// block was not to be had. dst is filled then too, so 0 does not mean an empty result.
int CmsRgbRowsToCmyk(CmsSettings *s, uint8_t *dst, const uint8_t *src, int w, int n) {
    if (CmsCmykSideUsable() && ProofsThroughRgb()) {
        // Correct for the output device, then plain.
        if (ViaRgbBlock(w, n, [&](uint8_t *rgb) { CmsRgbToOutputRgb(s, rgb, src, w, n); },
                        [&](uint8_t *rgb) { CmsPlainRgbToCmyk(rgb, dst, w, n); })) {
            return 1;
        }
        CmsPlainRgbToCmyk(src, dst, w, n);
        return 0;
    }
    bool plain;
    const int result = RunRoute(kToCmyk, s, dst, src, w, n, true, false, &plain);
    // Also runs for mode 0, where result is 1.
    if (plain) CmsPlainRgbToCmyk(src, dst, w, n);
    return result;
}

namespace {

// CMYK rows to RGB: when the proof goes through RGB the plain formula and then the RGB
// correction given (the plain formula alone without a block for it), else the route,
// falling back to the plain formula.
int CmykRowsToRgbBy(bool throughRgb, int (*correct)(CmsSettings *, uint8_t *, const uint8_t *, int, int),
                    const RowRoute &route, CmsSettings *s, uint8_t *dst, const uint8_t *src, int w, int n) {
    // In this order the correction works on RGB that the plain formula has already made, so
    // correct must be one of the RGB to RGB functions.
    if (throughRgb) {
        if (!ViaRgbBlock(w, n, [&](uint8_t *rgb) { CmsPlainCmykToRgb(src, rgb, w, n); },
                         [&](uint8_t *rgb) { correct(s, dst, rgb, w, n); })) {
            CmsPlainCmykToRgb(src, dst, w, n);
        }
        return 1;
    }
    bool plain;
    // The route's result is dropped on purpose of the contract: CMYK to RGB reports 1 whether the
    // route or the plain formula produced the rows.
    RunRoute(route, s, dst, src, w, n, false, true, &plain);
    if (plain) CmsPlainCmykToRgb(src, dst, w, n);
    return 1;
}

}  // namespace

int CmsCmykRowsToRgb(CmsSettings *s, uint8_t *dst, const uint8_t *src, int w, int n) {
    // The CMYK side is tested first, so the proof kind is not asked for when that side is missing;
    // the route then falls back to the plain formula.
    return CmykRowsToRgbBy(CmsCmykSideUsable() && ProofsThroughRgb(), CmsRgbToPreviewRgb, kToRgb, s, dst, src, w, n);
}

int CmsCmykRowsToRgbDisplay(CmsSettings *s, uint8_t *dst, const uint8_t *src, int w, int n) {
    if (!CmsRgbSideUsable() || !CmsCmykSideUsable()) {
        CmsCmykRowsToRgb(s, dst, src, w, n);
        // Corrects in place. The table way reads a whole pixel before it writes one, and the
        // fallback copy does nothing when both pointers are equal.
        CmsRgbToDisplayRgb(s, dst, dst, w, n);
        return 1;
    }
    // Both sides are known to be usable here, which is why kToDisplay needs no check of its own.
    return CmykRowsToRgbBy(ProofsThroughRgb(), CmsRgbToDisplayProofRgb, kToDisplay, s, dst, src, w, n);
}

// Always uses slot 24 and ignores the settings. There is no fallback: 0 means that the transform
// was not ready and dst was not written. The first output plane lands in byte 2 of each triple, as
// red does in RGB rows, and CmsLabRowsToRgb reads it from there.
int CmsRgbRowsToLab(CmsSettings *, uint8_t *dst, const uint8_t *src, int w, int n) {
    return CmsEngineRgbRows(24, dst, src, w, n);
}

int CmsLabRowsToRgb(CmsSettings *, uint8_t *dst, const uint8_t *src, int w, int n) {
    return CmsEngineRgbRows(23, dst, src, w, n);
}

// Has the signature of the other conversions, so it can stand where one of them is expected; it
// writes nothing and returns 0.
int CmsNoConversion(CmsSettings *, uint8_t *, const uint8_t *, int, int) { return 0; }

// Tests one pixel. It returns 0 when the gamut value is above 104, with a printable replacement in
// out, and otherwise 1 with the pixel copied. Without a usable CMYK side it returns 1 and leaves
// out unwritten.
int CmsCheckGamut(uint8_t *out, const uint8_t *in) {
    if (!CmsCmykSideUsable()) return 1;
    uint8_t gamut = 0;
    // When the gamut transform is not ready the pixel counts as inside and is copied below.
    if (CmsEngineGamutRows(&gamut, in, 1, 1) && gamut > 104) {
        if (CmsProfileProofKind()) {
            CmsRgbToPrintableRgbTable(nullptr, out, in, 1, 1);
        } else {
            CmsRgbToPrintableRgb(nullptr, out, in, 1, 1);
        }
        return 0;
    }
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    return 1;
}

/* ---- Workers ---------------------------------------------------------------------- */

namespace {

bool Ready(int slot) { return CmsEnsureTransform(slot) != 0; }

}  // namespace

namespace {

// Rows as the transforms take them, by bytes per pixel: RGB rows padded to the bitmap
// stride and handed red first, CMYK and grey rows packed.
size_t RowStride(int channels, int w) {
    return channels == 3 ? static_cast<size_t>(CmsRgbStride(w)) : static_cast<size_t>(channels) * w;
}

void PlanesOf(uint8_t *row, int channels, uint8_t **planes) {
    // Red is byte 2 of an RGB pixel, so the planes of three channels start at row + 2, row + 1 and
    // row; with four channels they simply start at bytes 0 to 3.
    for (int c = 0; c < channels; ++c) planes[c] = channels == 3 ? row + 2 - c : row + c;
}

// A slot's lookup tables when it has them at the size given.
const CmsTransformRecord *TablesOf(int slot, uint32_t planeSize) {
    // The bounds test must come before the record is touched. The size must match exactly, because
    // the callers compute indexes for that size without checking them again.
    if (slot < 0 || slot >= CMS_SLOT_COUNT) return nullptr;
    const CmsTransformRecord &record = g_cms.records[slot];
    return record.planes[0] != nullptr && record.planeSize == planeSize ? &record : nullptr;
}

// Common loop behind the engine workers. The slot is made ready before its handle is read, and
// rows go one at a time because source and destination strides can differ.
int EngineRows(int slot, uint8_t *dst, int dstChannels, const uint8_t *src, int srcChannels, int w, int n) {
    if (!Ready(slot)) return 0;
    for (int y = 0; y < n; ++y) {
        uint8_t *in[4], *out[4];
        // The cast only lets PlanesOf serve both directions; these pointers are passed as the
        // input side.
        PlanesOf(const_cast<uint8_t *>(src) + RowStride(srcChannels, w) * y, srcChannels, in);
        PlanesOf(dst + RowStride(dstChannels, w) * y, dstChannels, out);
        CmsTransformPixels(g_cms.handles[slot], w, in, srcChannels, out, dstChannels);
    }
    return 1;
}

}  // namespace

int CmsEngineRgbRows(int slot, uint8_t *dst, const uint8_t *src, int w, int n) {
    return EngineRows(slot, dst, 3, src, 3, w, n);
}

int CmsEngineRgbToCmykRows(int slot, uint8_t *dst, const uint8_t *src, int w, int n) {
    return EngineRows(slot, dst, 4, src, 3, w, n);
}

int CmsEngineCmykToRgbRows(int slot, uint8_t *dst, const uint8_t *src, int w, int n) {
    return EngineRows(slot, dst, 3, src, 4, w, n);
}

int CmsEngineGamutRows(uint8_t *dst, const uint8_t *src, int w, int n) { return EngineRows(16, dst, 1, src, 3, w, n); }

int CmsTableRgbRows(int slot, uint8_t *dst, const uint8_t *src, int w, int n) {
    // 32768 entries are 32 steps for each of three channels, one step per 8 levels.
    const CmsTransformRecord *tables = TablesOf(slot, 32768);
    if (!tables) return 0;
    const CmsTransformRecord &record = *tables;
    const int stride = CmsRgbStride(w);
    for (int y = 0; y < n; ++y) {
        const uint8_t *s = src + static_cast<size_t>(stride) * y;
        uint8_t *d = dst + static_cast<size_t>(stride) * y;
        for (int x = 0; x < w; ++x, s += 3, d += 3) {
            const int b = s[0], g = s[1], r = s[2];
            const int p = (r / 8) * 1024 + (g / 8) * 32 + b / 8;
            // Offset to the next grid entry along one channel. It is 0 in the last step, 248 to
            // 255, so that the index never leaves the table.
            const int sb = b < 248 ? 1 : 0, sg = g < 248 ? 32 : 0, sr = r < 248 ? 1024 : 0;
            // Each output channel is interpolated along its own input only. Blue 20 lies in step 2
            // with remainder 4, so entries of 16 and 24 are weighted 4 to 4 and give 20.
            d[0] = static_cast<uint8_t>((record.planes[0][p] * (8 - b % 8) + record.planes[0][p + sb] * (b % 8)) / 8);
            d[1] = static_cast<uint8_t>((record.planes[1][p] * (8 - g % 8) + record.planes[1][p + sg] * (g % 8)) / 8);
            d[2] = static_cast<uint8_t>((record.planes[2][p] * (8 - r % 8) + record.planes[2][p + sr] * (r % 8)) / 8);
        }
    }
    return 1;
}

int CmsTableCmykRows(int slot, uint8_t *dst, const uint8_t *src, int w, int n) {
    // 65536 entries are 16 steps for each of four inks.
    const CmsTransformRecord *tables = TablesOf(slot, 65536);
    if (!tables) return 0;
    const CmsTransformRecord &record = *tables;
    const int stride = CmsRgbStride(w);
    for (int y = 0; y < n; ++y) {
        const uint8_t *s = src + static_cast<size_t>(4) * w * y;
        uint8_t *d = dst + static_cast<size_t>(stride) * y;
        for (int x = 0; x < w; ++x, s += 4, d += 3) {
            // Uses the upper four bits of each ink, cyan lowest, without interpolating. Inks 255,
            // 128, 0, 16 give 15 + 8 * 16 + 0 + 1 * 4096 = 4239.
            const int p = s[0] / 16 + (s[1] / 16) * 16 + (s[2] / 16) * 256 + (s[3] / 16) * 4096;
            d[0] = record.planes[0][p];
            d[1] = record.planes[1][p];
            d[2] = record.planes[2][p];
        }
    }
    return 1;
}
