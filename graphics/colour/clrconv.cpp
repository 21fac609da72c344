// Conversions of single colours between models, and of rows for the output paths.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/colour/clrcms.h"
#include "graphics/colour/clrcolor.h"
#include "graphics/colour/clrink.h"

namespace {

// The result of a converter whose source has another model.
void Empty(ClrColor *result) {
    // The component bytes stay as they were, so callers must look at the model: 0 marks a failed
    // conversion.
    result->model = 0;
    result->paletteType = 5;
    result->extra = 0;
}

// Sets the header fields only and leaves the components alone. The converters read what they need
// from the source before calling this, so result and source may be the same record; keep that
// order when changing one.
void Start(ClrColor *result, int model) {
    result->model = static_cast<uint16_t>(model);
    result->paletteType = 5;
    result->extra = 0;
}

// Narrows without clamping, so callers must bring each channel into 0..255 first. The fourth
// component byte is not written.
void SetRgb(ClrColor *result, int red, int green, int blue) {
    Start(result, CLR_RGB);
    result->comp[CLR_RED] = static_cast<uint8_t>(red);
    result->comp[CLR_GREEN] = static_cast<uint8_t>(green);
    result->comp[CLR_BLUE] = static_cast<uint8_t>(blue);
}

// The HSB and HLS records: the hue as a short, then two bytes.
void HueRecordFromRgb(ClrColor *result, const ClrColor *source, int model,
                      void (*convert)(int16_t *, int16_t *, int16_t *, int, int, int)) {
    if (source->model != CLR_RGB) return Empty(result);
    int16_t hue, a, b;
    // The order of the two bytes follows the converter passed in: saturation then brightness for
    // HSB, lightness then saturation for HLS. Locals hold the results until the source has been
    // read.
    convert(&hue, &a, &b, source->comp[CLR_RED], source->comp[CLR_GREEN], source->comp[CLR_BLUE]);
    Start(result, model);
    // The hue runs to 359 and so needs two bytes; the others fit in one each.
    ClrSetShort(result, 0, hue);
    result->comp[2] = static_cast<uint8_t>(a);
    result->comp[3] = static_cast<uint8_t>(b);
}

void HueRecordToRgb(ClrColor *result, const ClrColor *source, int model,
                    void (*convert)(int16_t *, int16_t *, int16_t *, int, int, int)) {
    if (source->model != model) return Empty(result);
    int16_t r, g, b;
    convert(&r, &g, &b, ClrGetShort(source, 0), source->comp[2], source->comp[3]);
    SetRgb(result, r, g, b);
}

// Adds half the denominator before dividing, with both sides doubled to stay in integers. It holds
// for numerators of 0 or more: 50 per cent to 255 gives 12750 over 100, then 25600 / 200 = 128.
int RoundHalfAway(int numerator, int denominator) { return (2 * numerator + denominator) / (2 * denominator); }

// CMYK from one full-ink value to another (percent and 255), rounding half away from zero.
void RescaleCmyk(ClrColor *result, const ClrColor *source, int fromModel, int fromFull, int toModel, int toFull) {
    if (source->model != fromModel) return Empty(result);
    uint8_t c[4];
    // Source components must not exceed fromFull, or the scaled value no longer fits a byte. The
    // temporary array keeps an in-place conversion correct.
    for (int i = 0; i < 4; ++i) c[i] = static_cast<uint8_t>(RoundHalfAway(source->comp[i] * toFull, fromFull));
    Start(result, toModel);
    std::memcpy(result->comp, c, 4);
}

// Null until a provider is set; until then no context counts.
ClrContextInfoProc g_contextInfo = nullptr;

}  // namespace

// Returns the previous provider so that a caller can put it back afterwards.
ClrContextInfoProc ClrSetContextInfoProc(ClrContextInfoProc proc) {
    ClrContextInfoProc old = g_contextInfo;
    g_contextInfo = proc;
    return old;
}

// The tests run in this order so that the provider is not called for a null context. Any nonzero
// answer becomes 1, and without a provider info is left untouched.
int ClrQueryContext(PalContext *context, ClrContextInfo *info) {
    return context != nullptr && g_contextInfo != nullptr && g_contextInfo(context, info) != 0 ? 1 : 0;
}

/* ---- Pairwise converters ------------------------------------------------------------ */

void ClrCmykPercentTo255(ClrColor *result, const ClrColor *source) {
    RescaleCmyk(result, source, CLR_CMYK_PERCENT, 100, CLR_CMYK255, 255);
}

// Several byte values share one percentage, so this direction loses detail: 1 of 255 becomes 0 per
// cent. Whole percentages from 0 to 100 do survive the trip to 255 and back.
void ClrCmyk255ToPercent(ClrColor *result, const ClrColor *source) {
    RescaleCmyk(result, source, CLR_CMYK255, 255, CLR_CMYK_PERCENT, 100);
}

void ClrCmyToRgb(ClrColor *result, const ClrColor *source) {
    if (source->model != CLR_CMY) return Empty(result);
    // CMY is stored cyan first but RGB blue first, so cyan in byte 0 becomes red in byte 2.
    const uint8_t c = source->comp[0], m = source->comp[1], y = source->comp[2];
    SetRgb(result, 255 - c, 255 - m, 255 - y);
}

void ClrRgbToCmy(ClrColor *result, const ClrColor *source) {
    if (source->model != CLR_RGB) return Empty(result);
    const uint8_t r = source->comp[CLR_RED], g = source->comp[CLR_GREEN], b = source->comp[CLR_BLUE];
    Start(result, CLR_CMY);
    result->comp[0] = static_cast<uint8_t>(255 - r);
    result->comp[1] = static_cast<uint8_t>(255 - g);
    result->comp[2] = static_cast<uint8_t>(255 - b);
}

void ClrRgbToGrey(ClrColor *result, const ClrColor *source) {
    if (source->model != CLR_RGB) return Empty(result);
    // The weights add up to 1000, so white stays exactly 255; fractions are dropped.
    const int grey =
        (587 * source->comp[CLR_GREEN] + 299 * source->comp[CLR_RED] + 114 * source->comp[CLR_BLUE]) / 1000;
    Start(result, CLR_GREY);
    result->comp[0] = static_cast<uint8_t>(grey);
}

void ClrGreyToRgb(ClrColor *result, const ClrColor *source) {
    if (source->model != CLR_GREY) return Empty(result);
    const uint8_t grey = source->comp[0];
    SetRgb(result, grey, grey, grey);
}

void ClrGreyToBlackWhite(ClrColor *result, const ClrColor *source) {
    if (source->model != CLR_GREY) return Empty(result);
    // The split is at the middle: 127 becomes black and 128 white. The result is stored as a
    // 32-bit value, not as a single byte.
    const int value = source->comp[0] >= 128 ? 1 : 0;
    Start(result, CLR_BLACKWHITE);
    ClrSetLong(result, value);
}

void ClrBlackWhiteToGrey(ClrColor *result, const ClrColor *source) {
    if (source->model != CLR_BLACKWHITE) return Empty(result);
    // Any nonzero value counts as white, not just the 1 that ClrGreyToBlackWhite stores.
    const int grey = ClrGetLong(source) == 0 ? 0 : 255;
    Start(result, CLR_GREY);
    result->comp[0] = static_cast<uint8_t>(grey);
}

void ClrBlackWhiteToRgb(ClrColor *result, const ClrColor *source) {
    if (source->model != CLR_BLACKWHITE) return Empty(result);
    const int v = ClrGetLong(source) == 0 ? 0 : 255;
    SetRgb(result, v, v, v);
}

void ClrHsbToGrey(ClrColor *result, const ClrColor *source) {
    if (source->model != CLR_HSB) return Empty(result);
    // Brightness is the largest RGB channel, not a weighted sum. Pure red therefore turns into
    // grey 255 here, while ClrRgbToGrey gives 76.
    const uint8_t brightness = source->comp[3];
    Start(result, CLR_GREY);
    result->comp[0] = brightness;
}

void ClrRgbToHsb(ClrColor *result, const ClrColor *source) {
    HueRecordFromRgb(result, source, CLR_HSB, ClrRgbToHsbValues);
}

void ClrHsbToRgb(ClrColor *result, const ClrColor *source) {
    HueRecordToRgb(result, source, CLR_HSB, ClrHsbToRgbValues);
}

void ClrRgbToHls(ClrColor *result, const ClrColor *source) {
    HueRecordFromRgb(result, source, CLR_HLS, ClrRgbToHlsValues);
}

void ClrHlsToRgb(ClrColor *result, const ClrColor *source) {
    HueRecordToRgb(result, source, CLR_HLS, ClrHlsToRgbValues);
}

// Unlike the converters above, this one does not test the source model; the caller must pass RGB
// components.
void ClrRgbToYiq(ClrColor *result, const ClrColor *source) {
    const double r = source->comp[CLR_RED], g = source->comp[CLR_GREEN], b = source->comp[CLR_BLUE];
    const double y = 0.299 * r + 0.587 * g + 0.114 * b + 0.5;
    const double i = std::clamp((0.596 * r - 0.274 * g - 0.322 * b + 200) * 0.5 + 0.5, 0.0, 255.0);
    const double q = std::clamp((0.211 * r - 0.523 * g + 0.312 * b + 200) * 0.5 + 0.5, 0.0, 255.0);
    Start(result, CLR_YIQ);
    result->comp[0] = static_cast<uint8_t>(static_cast<int>(y));
    result->comp[1] = static_cast<uint8_t>(static_cast<int>(i));
    result->comp[2] = static_cast<uint8_t>(static_cast<int>(q));
}

void ClrYiqToRgb(ClrColor *result, const ClrColor *source) {
    // Undoes the shift and the halving. One stored step stands for two units, so a round trip is
    // only approximate.
    const double i = 2.0 * source->comp[1] - 200 + 0.5, q = 2.0 * source->comp[2] - 200 + 0.5;
    const double y = source->comp[0] + 0.5;
    // Byte triples that no RGB colour produces can leave the range, and SetRgb would wrap them, so
    // each channel is clamped here.
    auto channel = [](double v) { return static_cast<int>(std::clamp(v, 0.0, 255.0)); };
    SetRgb(result, channel(y + 0.956 * i + 0.621 * q), channel(y - 0.272 * i - 0.647 * q),
           channel(y - 1.106 * i + 1.703 * q));
}

namespace {

// sRGB to XYZ relative to a D50 white (Bradford adapted), and the D50 white.
const double kRgbToXyz[3][3] = {{0.4360747, 0.3850649, 0.1430804},
                                {0.2225045, 0.7168786, 0.0606169},
                                {0.0139322, 0.0971045, 0.7141733}};
// The matrix rows add up to nearly these values, so RGB white comes out at L* 100 with a* and b*
// within a few hundredths of 0. Change the matrix and the white together.
const double kWhite[3] = {0.9642, 1.0, 0.8249};

double Linear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double Encoded(double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055; }
// The cube root gets too steep near zero, so a straight line replaces it below 216/24389. Both
// pieces give 6/29 at that point, so there is no jump.
double LabF(double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; }
// Compares the cube of f with the same limit, so it picks the branch LabF used.
double LabFInverse(double f) { return f * f * f > 216.0 / 24389.0 ? f * f * f : (116.0 * f - 16.0) * 27.0 / 24389.0; }

// The formula the missing engine transforms stand in for.
void FormulaRgbToLab(const float rgb[3], double lab[3]) {
    double linear[3], f[3];
    for (int i = 0; i < 3; ++i) linear[i] = Linear(std::clamp(static_cast<double>(rgb[i]), 0.0, 1.0));
    for (int row = 0; row < 3; ++row) {
        const double v = kRgbToXyz[row][0] * linear[0] + kRgbToXyz[row][1] * linear[1] + kRgbToXyz[row][2] * linear[2];
        f[row] = LabF(v / kWhite[row]);
    }
    lab[0] = 116.0 * f[1] - 16.0;
    lab[1] = 500.0 * (f[0] - f[1]);
    lab[2] = 200.0 * (f[1] - f[2]);
}

void FormulaLabToRgb(const float lab[3], double rgb[3]) {
    const double fy = (lab[0] + 16.0) / 116.0;
    // L* alone gives the middle term; a* and b* are then offsets from it, the reverse of the last
    // three lines of FormulaRgbToLab.
    const double f[3] = {fy + lab[1] / 500.0, fy, fy - lab[2] / 200.0};
    double xyz[3];
    for (int i = 0; i < 3; ++i) xyz[i] = LabFInverse(f[i]) * kWhite[i];
    // Inverse of kRgbToXyz.
    static double inverse[3][3];
    // The matrix is constant, so its inverse is worked out on the first call and kept.
    static bool ready = false;
    if (!ready) {
        const double(&m)[3][3] = kRgbToXyz;
        const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                // Taking the neighbouring indices cyclically builds the cofactor signs in, so no
                // alternating sign is needed. The rows are chosen from c and the columns from r,
                // which also does the transposing.
                const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
                inverse[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
            }
        }
        ready = true;
    }
    for (int r = 0; r < 3; ++r) {
        const double v = inverse[r][0] * xyz[0] + inverse[r][1] * xyz[1] + inverse[r][2] * xyz[2];
        // Lab can describe colours outside sRGB; their linear values are cut to 0..1 before
        // encoding.
        rgb[r] = Encoded(std::clamp(v, 0.0, 1.0));
    }
}

int Truncate(double v) { return static_cast<int>(v); }

}  // namespace

int ProfLibRcsColor(int entry, const float in[3], float out[3]) {
    // One pixel counts as a row, and a row of width 1 is padded to 4 bytes, hence the buffer size.
    uint8_t pixel[4] = {};
    uint8_t result[4] = {};
    if (entry == 0) {
        // Inputs must lie in 0..1, since nothing clamps them here. Passing through bytes limits
        // the result to 8-bit steps.
        pixel[0] = static_cast<uint8_t>(Truncate(in[2] * 255.0f));
        pixel[1] = static_cast<uint8_t>(Truncate(in[1] * 255.0f));
        pixel[2] = static_cast<uint8_t>(Truncate(in[0] * 255.0f));
        // A row conversion that returns 0 becomes -1 with out unwritten, which sends ClrRgbToLab
        // to its formula.
        if (!CmsRgbRowsToLab(nullptr, result, pixel, 1, 1)) return -1;
        out[0] = result[0] * 100.0f / 255.0f;
        // a* and b* travel as signed bytes: 236 reads back as -20.
        out[1] = static_cast<int8_t>(result[1]);
        out[2] = static_cast<int8_t>(result[2]);
        return 0;
    }
    if (entry == 100) {
        pixel[0] = static_cast<uint8_t>(Truncate(in[0] * 0.01 * 255));
        pixel[1] = static_cast<uint8_t>(Truncate(in[1]));
        pixel[2] = static_cast<uint8_t>(Truncate(in[2]));
        if (!CmsLabRowsToRgb(nullptr, result, pixel, 1, 1)) return -1;
        // The pixel holds blue first, while out expects red first.
        out[0] = result[2] / 255.0f;
        out[1] = result[1] / 255.0f;
        out[2] = result[0] / 255.0f;
        return 0;
    }
    // An unknown entry writes nothing and says so.
    return -1;
}

void ClrRgbToLab(ClrColor *result, const ClrColor *source) {
    const float rgb[3] = {source->comp[CLR_RED] * (1.0f / 255), source->comp[CLR_GREEN] * (1.0f / 255),
                          source->comp[CLR_BLUE] * (1.0f / 255)};
    float lab[3];
    double l, a, b;
    // Tries the row conversion first and uses the floating-point formula only if that fails.
    if (ProfLibRcsColor(0, rgb, lab) == 0) {
        l = lab[0], a = lab[1], b = lab[2];
    } else {
        double formula[3];
        FormulaRgbToLab(rgb, formula);
        l = formula[0], a = formula[1], b = formula[2];
    }
    Start(result, CLR_LAB);
    // L* 0..100 is stretched over the whole byte, so 50 gives 127.5 and is stored as 127. a* and
    // b* keep their scale and are cut to the signed byte range.
    result->comp[0] = static_cast<uint8_t>(Truncate(std::clamp(l * 2.55, 0.0, 255.0)));
    result->comp[1] = static_cast<uint8_t>(static_cast<int8_t>(Truncate(std::clamp(a, -128.0, 127.0))));
    result->comp[2] = static_cast<uint8_t>(static_cast<int8_t>(Truncate(std::clamp(b, -128.0, 127.0))));
}

void ClrLabToRgb(ClrColor *result, const ClrColor *source) {
    const float lab[3] = {source->comp[0] * 100.0f / 255.0f, static_cast<float>(static_cast<int8_t>(source->comp[1])),
                          static_cast<float>(static_cast<int8_t>(source->comp[2]))};
    float rgb[3];
    double channels[3];
    // The formula path rounds: truncation would lose a step on nearly every colour.
    double half = 0.0;
    if (ProfLibRcsColor(100, lab, rgb) == 0) {
        for (int i = 0; i < 3; ++i) channels[i] = rgb[i];
    } else {
        FormulaLabToRgb(lab, channels);
        half = 0.5;
    }
    int out[3];
    for (int i = 0; i < 3; ++i) {
        const double v = channels[i] * 255.0;
        // The limits are tested before half is added; a v of exactly 255 becomes 255.5 and still
        // truncates to 255.
        out[i] = v > 255.0 ? 255 : v < 0.0 ? 0 : Truncate(v + half);
    }
    SetRgb(result, out[0], out[1], out[2]);
}

/* ---- Value-level conversions ---------------------------------------------------------- */

void ClrRgbToHsbValues(int16_t *hue, int16_t *saturation, int16_t *brightness, int red, int green, int blue) {
    const int32_t max = std::max({red, green, blue}), min = std::min({red, green, blue});
    *brightness = static_cast<int16_t>(max);
    const int32_t s = max == 0 ? 0 : (max - min) * 255 / max;
    *saturation = static_cast<int16_t>(s);
    // For channels in 0..255 the saturation is 0 only when max equals min, because a difference of
    // 1 already gives at least 1. This return thus also protects the divisions by d below.
    if (s == 0) {
        *hue = 0;
        return;
    }
    const int32_t d = max - min;
    // Each value is the channel's distance below the maximum in 16.16 fixed point: 0 for the
    // largest channel, 65536 for the smallest.
    const int32_t r = ((max - red) * 65536) / d, g = ((max - green) * 65536) / d, b = ((max - blue) * 65536) / d;
    int32_t h;
    // h counts sixths of the circle, with red at 0, green at 2 and blue at 4. For 255, 128, 0 it
    // is 65536 - 32639 = 32897, which is 30 degrees after scaling and rounding.
    if (red == max) {
        h = b - g;
    } else if (green == max) {
        h = r - b + 2 * 65536;
    } else {
        h = g - r + 4 * 65536;
    }
    int16_t result = static_cast<int16_t>((h * 60 + 32768) >> 16);
    // Only the red branch goes negative, when blue exceeds green: 255, 0, 128 gives -30 and so
    // 330.
    if (result < 0) result = static_cast<int16_t>(result + 360);
    *hue = result;
}

void ClrHsbToRgbValues(int16_t *red, int16_t *green, int16_t *blue, int hue, int saturation, int brightness) {
    const int32_t v = brightness;
    if (saturation == 0) {
        *red = *green = *blue = static_cast<int16_t>(v);
        return;
    }
    const int32_t s = saturation * 65536 / 255;
    // The position inside the 60-degree sector as a 16.16 fraction. The hue must not be negative;
    // 360 and above wrap around through the sector's modulo.
    const int32_t f = (hue % 60) * 65536 / 60;
    const int sector = (hue / 60) % 6;
    const int32_t p = ((65536 - s) * v + 32768) >> 16;
    // Both factors are halved before multiplying, because 65536 * 65536 would overflow 32 bits;
    // the shift by 14 instead of 16 makes up for it. With hue 30 and full saturation and
    // brightness, t comes to 128, giving 255, 128, 0.
    const int32_t q = ((65536 - ((s >> 1) * (f >> 1) >> 14)) * v + 32768) >> 16;
    const int32_t t = ((65536 - ((s >> 1) * ((65536 - f) >> 1) >> 14)) * v + 32768) >> 16;
    int32_t r, g, b;
    switch (sector) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
    }
    *red = static_cast<int16_t>(r);
    *green = static_cast<int16_t>(g);
    *blue = static_cast<int16_t>(b);
}

void ClrRgbToHlsValues(int16_t *hue, int16_t *lightness, int16_t *saturation, int red, int green, int blue) {
    const int max = std::max({red, green, blue}), min = std::min({red, green, blue});
    const int l = (max + min) / 2;
    *lightness = static_cast<int16_t>(l);
    if (max == min) {
        *saturation = 0;
        *hue = 0;
        return;
    }
    // Saturation is the spread relative to the widest one possible at this lightness: the channel
    // sum in the dark half, 510 minus the sum in the light half. Neither divisor can be 0 once max
    // and min differ.
    const int d = max - min;
    *saturation = static_cast<int16_t>(l <= 127 ? d * 255 / (max + min) : d * 255 / (510 - max - min));
    int h;
    if (red == max) {
        h = (green - blue) * 60 / d;
    } else if (green == max) {
        h = (blue - red) * 60 / d + 120;
    } else {
        h = (red - green) * 60 / d + 240;
    }
    // Negative only in the red branch with blue above green. The divisions truncate, so hues can
    // differ by a degree from the rounded HSB ones.
    if (h < 0) h += 360;
    *hue = static_cast<int16_t>(h);
}

// Gives one channel from its shifted hue: rising from m1 to m2 over 0..60, level to 180, falling
// back by 240, then m1. Shifts of 120 keep a hue of 0..359 within one turn of the range, so one
// correction is enough.
int16_t ClrHlsValue(int m1, int m2, int hue) {
    if (hue >= 360) {
        hue -= 360;
    } else if (hue < 0) {
        hue += 360;
    }
    if (hue < 60) return static_cast<int16_t>(m1 + (m2 - m1) * hue / 60);
    if (hue < 180) return static_cast<int16_t>(m2);
    if (hue < 240) return static_cast<int16_t>(m1 + (m2 - m1) * (240 - hue) / 60);
    return static_cast<int16_t>(m1);
}

void ClrHlsToRgbValues(int16_t *red, int16_t *green, int16_t *blue, int hue, int lightness, int saturation) {
    const int l = lightness, s = saturation;
    // m2 is the largest channel and m1 the smallest, placed evenly around the lightness. Lightness
    // 127 with saturation 255 gives 254 and 0, and hue 30 then yields 254, 127, 0. Starting from
    // 255, 128, 0, one step is lost because the lightness was truncated.
    const int m2 = l <= 127 ? (s + 255) * l / 255 : l + s - (l * s / 255);
    const int m1 = 2 * l - m2;
    if (s == 0) {
        *red = *green = *blue = static_cast<int16_t>(l);
        return;
    }
    *red = ClrHlsValue(m1, m2, hue + 120);
    *green = ClrHlsValue(m1, m2, hue);
    *blue = ClrHlsValue(m1, m2, hue - 120);
}
