// Colour transforms and chains. Each kind is written as the value of one channel
// (ChannelValue); the row procedures turn that into a 256-entry table per channel, or
// per luminance for the kinds that mix channels, so a row costs one lookup a byte.
#include "graphics/colour/clrxform.h"

#include <cstdlib>
#include <cstring>

#include "graphics/colour/clrdevice.h"
#include "graphics/colour/clrfountain.h"

namespace {

// Luminance of a pixel: the plain mean of its three channels.
int Luminance(const uint8_t *p) { return (p[0] + p[1] + p[2]) / 3; }

// The 64-bit parameter lets callers pass a sum below 0 or above 255 without it wrapping first.
int Clamp(int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v); }

// The result of a per-channel kind for channel value c and colour channel c1.
int ChannelValue(int kind, int c, int c1, int w) {
    switch (kind) {
    // Weight 0 keeps c and weight 256 gives c1. For c 100, c1 200 and weight 128 the sum is 12800
    // + 25600, and the shift by 8 gives 150.
    case CLR_XFORM_TINT:
        // Bits 8-15 of the weighted sum; negative weights wrap as the unsigned sum does.
        return static_cast<int>((static_cast<uint32_t>(c * (256 - w) + c1 * w) >> 8) & 0xFF);
    case CLR_XFORM_FILTER: {
        const uint32_t k = static_cast<uint32_t>((255 - c1) * w) >> 8;
        // The channel is widened before the subtraction because int minus uint32_t is unsigned: a
        // dark channel would wrap to a huge value instead of clamping to 0. With c1 55 and weight
        // 128, k is 200 * 128 >> 8 = 100, so c 160 gives 60 and c 60 gives 0.
        return Clamp(static_cast<int64_t>(c) - k);
    }
    case CLR_XFORM_INVERT: return 255 - c;
    case CLR_XFORM_BRIGHTNESS: return Clamp(static_cast<int64_t>(c) + w);
    // Both add kinds and unlisted kinds land here, matching the default of ProcedureFor. With c
    // 200, c1 100 and weight 256 the sum 300 clamps to 255.
    default: {
        const uint32_t a = static_cast<uint32_t>(c1 * w) >> 8;
        return Clamp(static_cast<int64_t>(c) + a);
    }
    }
}

// Serves the kinds where an output byte depends only on the same channel's input byte. All 768
// table entries are worked out on each call, however small count is.
int ApplyPerChannel(ClrXform *x, uint8_t *pixels, int count) {
    // Adding 0 would map each byte to itself, so the tables and the pass over the pixels are
    // skipped.
    if (x->kind == CLR_XFORM_BRIGHTNESS && x->weight == 0) return 1;
    // In the byte order of a pixel, so that ch indexes colour, table and pixel alike.
    const int colour[3] = {x->blue1, x->green1, x->red1};
    uint8_t lut[3][256];
    for (int ch = 0; ch < 3; ++ch) {
        for (int c = 0; c < 256; ++c) lut[ch][c] = static_cast<uint8_t>(ChannelValue(x->kind, c, colour[ch], x->weight));
    }
    for (int i = 0; i < count; ++i, pixels += 3) {
        pixels[0] = lut[0][pixels[0]];
        pixels[1] = lut[1][pixels[1]];
        pixels[2] = lut[2][pixels[2]];
    }
    return 1;
}

int ApplyColorize(ClrXform *x, uint8_t *pixels, int count) {
    const int colour[3] = {x->blue1, x->green1, x->red1};
    uint8_t lut[3][256];
    for (int ch = 0; ch < 3; ++ch) {
        const int c1 = colour[ch] & 0xFF;
        // Luminance 0 gives the colour itself and higher values move toward white; the lowest bit
        // is then set. For c1 100 and l 128: 128 * 155 >> 8 = 77, plus 100 is 177. The scaled term
        // is at most 255 - c1, so the sum stays within a byte.
        for (int l = 0; l < 256; ++l) lut[ch][l] = static_cast<uint8_t>((((l * (255 - c1)) >> 8) + c1) | 1);
    }
    for (int i = 0; i < count; ++i, pixels += 3) {
        // Taken before the three stores, since they overwrite the channels it is the mean of.
        const int l = Luminance(pixels);
        pixels[0] = lut[0][l];
        pixels[1] = lut[1][l];
        pixels[2] = lut[2][l];
    }
    return 1;
}

// The weight serves as the table offset, so the amount rotates the map: amount 400 is weight 100,
// and a pixel of luminance 200 takes entry 300 mod 256 = 44.
int ApplySpectral(ClrXform *x, uint8_t *pixels, int count) {
    return ClrXformApplyTable(ClrSpectralTable(), x->weight, pixels, count);
}

// Packs a colour reference with red in the low byte, the reverse of the blue-first order of pixels
// and records. ClrXformApplyTable unpacks it the same way.
uint32_t Ref(int red, int green, int blue) {
    return static_cast<uint32_t>(red & 0xFF) | (static_cast<uint32_t>(green & 0xFF) << 8) |
           (static_cast<uint32_t>(blue & 0xFF) << 16);
}

ClrColor RgbRecord(int red, int green, int blue) {
    ClrColor c = {CLR_RGB, 5, 0, {static_cast<uint8_t>(blue), static_cast<uint8_t>(green), static_cast<uint8_t>(red), 0}};
    return c;
}

void ToRgbParts(const ClrColor *color, int32_t *red, int32_t *green, int32_t *blue) {
    ClrColor rgb = RgbRecord(0, 0, 0);
    ClrConvertInContext(nullptr, &rgb, CLR_RGB, color);
    *red = rgb.comp[CLR_RED];
    *green = rgb.comp[CLR_GREEN];
    *blue = rgb.comp[CLR_BLUE];
}

// Builds the gradient table on first use; false (and no table) when it cannot be.
bool EnsureGradient(ClrXform *x) {
    // A built table is kept until the transform is destroyed, so changing the colours or the kind
    // after the first use has no effect on it.
    if (x->table != nullptr) return true;
    x->table = static_cast<uint32_t *>(std::calloc(CLR_XFORM_TABLE_SIZE, sizeof(uint32_t)));
    if (x->table == nullptr) return false;
    int built;
    if (x->kind == CLR_XFORM_GRADIENT) {
        built = ClrRampDirect(x->table, 256, Ref(x->red1, x->green1, x->blue1), Ref(x->red2, x->green2, x->blue2), 50, 0);
    } else {
        const ClrColor first = RgbRecord(x->red1, x->green1, x->blue1);
        const ClrColor second = RgbRecord(x->red2, x->green2, x->blue2);
        built = ClrRampRainbow(x->table, 256, &first, &second, x->kind == CLR_XFORM_RAINBOW1 ? 1 : 2, 50, 0);
    }
    if (!built) {
        // Without the reset the next call would find a table pointer and map pixels through
        // unfinished entries. With it, the next call tries to build again.
        std::free(x->table);
        x->table = nullptr;
        return false;
    }
    return true;
}

int ApplyGradient(ClrXform *x, uint8_t *pixels, int count) {
    // Returning 0 makes ClrChainApplyRows stop here and report the failure; the pixels are
    // untouched by this transform.
    if (!EnsureGradient(x)) return 0;
    return ClrXformApplyTable(x->table, 0, pixels, count);
}

ClrXformProc ProcedureFor(int kind) {
    switch (kind) {
    case CLR_XFORM_COLORIZE: return ApplyColorize;
    case CLR_XFORM_SPECTRAL: return ApplySpectral;
    case CLR_XFORM_GRADIENT:
    case CLR_XFORM_RAINBOW1:
    case CLR_XFORM_RAINBOW2: return ApplyGradient;
    default: return ApplyPerChannel;
    }
}

// Has to agree with ProcedureFor: these are the kinds whose procedures look pixels up by
// luminance. A new kind of that sort must be added in both places.
bool MixesChannels(int kind) { return kind == 5 || (kind >= 7 && kind <= 10); }

uint32_t g_spectral[256];
bool g_spectralBuilt = false;

}  // namespace

const uint32_t *ClrSpectralTable(void) {
    if (!g_spectralBuilt) {
        // Control colours (red, green, blue) at their table indexes.
        static const int kAt[8] = {0, 31, 69, 110, 156, 191, 235, 255};
        static const int kRgb[8][3] = {{255, 255, 255}, {0, 204, 255}, {102, 102, 204}, {153, 0, 153},
                                       {204, 51, 102},  {255, 102, 0}, {255, 255, 0},   {255, 255, 255}};
        for (int s = 0; s < 7; ++s) {
            const int a = kAt[s], b = kAt[s + 1];
            // Both ends of a segment are included, so an inner control index is written twice with
            // the same colour. At index 15, between 0 and 31, red is 255 * 16 / 31 = 131 and green
            // is (255 * 16 + 204 * 15) / 31 = 230.
            for (int j = a; j <= b; ++j) {
                int c[3];
                for (int ch = 0; ch < 3; ++ch) c[ch] = (kRgb[s][ch] * (b - j) + kRgb[s + 1][ch] * (j - a)) / (b - a);
                g_spectral[j] = Ref(c[0], c[1], c[2]);
            }
        }
        g_spectralBuilt = true;
    }
    return g_spectral;
}

int ClrXformApplyTable(const uint32_t *table, int offset, uint8_t *pixels, int count) {
    // Counts as applied with the pixels unchanged, so a chain carries on.
    if (table == nullptr || pixels == nullptr) return 1;
    // A non-negative remainder: the offset may be as low as -256.
    const int base = ((offset % 256) + 256) % 256;
    for (int i = 0; i < count; ++i, pixels += 3) {
        // The mask wraps the sum, which can reach 510: offset -6 gives base 250, and luminance 10
        // then takes entry 4.
        const uint32_t v = table[(base + Luminance(pixels)) & 0xFF];
        pixels[2] = static_cast<uint8_t>(v & 0xFF);
        pixels[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
        pixels[0] = static_cast<uint8_t>((v >> 16) & 0xFF);
    }
    return 1;
}

ClrXform *ClrXformCreate(const ClrColor *first, int amount, int kind) {
    return ClrXformCreate2(first, amount, kind, nullptr);
}

ClrXform *ClrXformCreate2(const ClrColor *first, int amount, int kind, const ClrColor *second) {
    auto *x = static_cast<ClrXform *>(std::calloc(1, sizeof(ClrXform)));
    if (x == nullptr) return nullptr;
    x->kind = static_cast<uint8_t>(kind);
    x->amount = amount;
    // Grey stands unless a first colour replaces it. The second colour needs no such line, because
    // calloc has already made it black.
    x->red1 = x->green1 = x->blue1 = 128;
    if (first != nullptr) ToRgbParts(first, &x->red1, &x->green1, &x->blue1);
    if (second != nullptr) ToRgbParts(second, &x->red2, &x->green2, &x->blue2);
    // Comes after kind and amount are stored, as the weight and the procedure are derived from
    // them.
    ClrXformSetup(x);
    return x;
}

ClrXform *ClrMakeLensTransform(const ClrColor *first, int amount, int kind, const ClrColor *second) {
    // A lens record always carries both colour fields; the player leaves an unstored one zeroed.
    auto given = [](const ClrColor *c) { return c != nullptr && c->model != 0 ? c : nullptr; };
    return ClrXformCreate2(given(first), amount, kind, given(second));
}

void ClrXformSetup(ClrXform *x) {
    if (x == nullptr) return;
    if (x->amount >= 1000) {
        x->weight = 256;
    } else if (x->amount < -999) {
        x->weight = -256;
    } else {
        // Division truncates toward zero, so amounts from -3 to 3 give weight 0, and 999 gives
        // 249. Only the end cases above reach the full 256 either way.
        x->weight = x->amount / 4;
    }
    x->rest = 256 - x->weight;
    x->apply = ProcedureFor(x->kind);
}

ClrXform *ClrXformCopy(const ClrXform *x) {
    if (x == nullptr) return nullptr;
    auto *copy = static_cast<ClrXform *>(std::malloc(sizeof(ClrXform)));
    if (copy == nullptr) return nullptr;
    *copy = *x;
    // Each transform frees its own table, so a shared pointer would be freed twice. The copy
    // builds its own on first use.
    copy->table = nullptr;
    return copy;
}

void ClrXformDestroy(ClrXform *x) {
    if (x == nullptr) return;
    std::free(x->table);
    std::free(x);
}

ClrChain *ClrChainCreate(void) { return static_cast<ClrChain *>(std::calloc(1, sizeof(ClrChain))); }

void ClrChainDestroy(ClrChain *chain) {
    if (chain == nullptr) return;
    ClrChainClear(chain);
    std::free(chain);
}

// On success the chain owns the transform and destroys it when cleared. The same transform must
// not be added twice, or it would be freed twice.
int ClrChainAdd(ClrChain *chain, ClrXform *x) {
    if (chain == nullptr || x == nullptr || chain->count < 0 || chain->count >= CLR_CHAIN_MAX) return 0;
    chain->xforms[chain->count++] = x;
    return 1;
}

ClrXform *ClrChainPop(ClrChain *chain) {
    if (chain == nullptr || chain->count <= 0) return nullptr;
    ClrXform *x = chain->xforms[--chain->count];
    // Clearing the slot leaves no pointer in the chain to a transform the caller now owns.
    chain->xforms[chain->count] = nullptr;
    return x;
}

int ClrChainClear(ClrChain *chain) {
    if (chain == nullptr) return 0;
    for (int i = 0; i < chain->count && i < CLR_CHAIN_MAX; ++i) {
        ClrXformDestroy(chain->xforms[i]);
        chain->xforms[i] = nullptr;
    }
    chain->count = 0;
    return 1;
}

int ClrChainCount(const ClrChain *chain) { return chain != nullptr ? chain->count : 0; }

// Compacts in place: kept never runs ahead of i, so no unread slot is overwritten. With keys 1, 2,
// 1, 3 and key 1 removed, the transforms of 2 and 3 move to slots 0 and 1.
void ClrChainRemoveKey(ClrChain *chain, uint32_t key) {
    if (chain == nullptr) return;
    int kept = 0;
    for (int i = 0; i < chain->count; ++i) {
        ClrXform *x = chain->xforms[i];
        if (x->key == key) {
            ClrXformDestroy(x);
        } else {
            chain->xforms[kept++] = x;
        }
    }
    // The slots past the kept ones still point at moved or destroyed transforms.
    for (int i = kept; i < chain->count; ++i) chain->xforms[i] = nullptr;
    chain->count = kept;
}

void ClrChainAppendCopies(ClrChain *destination, const ClrChain *source) {
    if (destination == nullptr || source == nullptr) return;
    for (int i = 0; i < source->count && destination->count < CLR_CHAIN_MAX; ++i) {
        // A transform that cannot be copied for want of memory is left out and the later ones are
        // still tried, so the result may be shorter than the source.
        ClrXform *copy = ClrXformCopy(source->xforms[i]);
        if (copy != nullptr) ClrChainAdd(destination, copy);
    }
}

ClrChain *ClrChainCopy(const ClrChain *chain) {
    if (chain == nullptr) return nullptr;
    ClrChain *copy = ClrChainCreate();
    if (copy != nullptr) ClrChainAppendCopies(copy, chain);
    return copy;
}

// Works in place, each transform reading what the one before it wrote. After a failure the pixels
// keep the changes of the earlier transforms. An empty chain succeeds and changes nothing.
int ClrChainApplyRows(ClrChain *chain, uint8_t *pixels, int count) {
    if (chain == nullptr) return 0;
    for (int i = 0; i < chain->count; ++i) {
        ClrXform *x = chain->xforms[i];
        if (x->apply == nullptr || !x->apply(x, pixels, count)) return 0;
    }
    return 1;
}

int ClrChainApplyRgb(ClrChain *chain, int32_t *red, int32_t *green, int32_t *blue) {
    if (chain == nullptr || red == nullptr || green == nullptr || blue == nullptr) return 0;
    uint8_t pixel[3] = {static_cast<uint8_t>(*blue), static_cast<uint8_t>(*green), static_cast<uint8_t>(*red)};
    // The results are stored only after the whole chain succeeds, so on failure the caller's three
    // values are as they were.
    if (!ClrChainApplyRows(chain, pixel, 1)) return 0;
    *blue = pixel[0];
    *green = pixel[1];
    *red = pixel[2];
    return 1;
}

int ClrChainApplyColor(ClrChain *chain, const ClrColor *color, ClrColor *result) {
    if (chain == nullptr || color == nullptr || result == nullptr) return 0;
    const uint32_t ref = ClrToColorRef(nullptr, color, 0);
    int32_t red = ref & 0xFF, green = (ref >> 8) & 0xFF, blue = (ref >> 16) & 0xFF;
    if (!ClrChainApplyRgb(chain, &red, &green, &blue)) return 0;
    const ClrColor rgb = RgbRecord(red, green, blue);
    // Read before result is written, so color and result may be the same record.
    const int model = color->model;
    if (model == CLR_CMYK_PERCENT || model == CLR_CMYK255 || model == CLR_CMY || model == CLR_YIQ) {
        *result = rgb;
        ClrConvertInContext(nullptr, result, model, &rgb);
    } else {
        *result = rgb;
    }
    return 1;
}

// An empty chain also gives 1, as it mixes nothing.
int ClrChainIsPerChannel(const ClrChain *chain) {
    if (chain == nullptr) return 0;
    for (int i = 0; i < chain->count; ++i) {
        if (MixesChannels(chain->xforms[i]->kind)) return 0;
    }
    return 1;
}

int ClrChainIsPerChannel2(const ClrChain *chain) { return ClrChainIsPerChannel(chain); }
