// Fountain ramps and colour blends. A fountain record is read only through its
// fountain part; its colour list is checked before anything is built from it, since
// records come from documents and the fill library alike.
#include "graphics/colour/clrfountain.h"

#include <cstring>
#include <vector>

#include "graphics/colour/clrcolor.h"
#include "graphics/records/records.h"
#include "graphics/colour/clrdevice.h"

namespace {

// Builds the colour steps of fountain fills and blends single pairs of colours. A fill record's
// stop count and step number are checked first, then its blend kind picks a direct, rainbow or
// custom ramp, each writing packed references to a buffer of the caller's. The record-building
// function starts from that ramp and converts every entry, while the CMYK one interpolates ink
// percentages without going through RGB. No state is kept between calls; finished blocks pass to
// the caller, and failures leave a zero handle.
int Red(uint32_t ref) { return static_cast<int>(ref & 0xFF); }
int Green(uint32_t ref) { return static_cast<int>((ref >> 8) & 0xFF); }
int Blue(uint32_t ref) { return static_cast<int>((ref >> 16) & 0xFF); }

uint32_t Pack(int red, int green, int blue) {
    return static_cast<uint32_t>(red & 0xFF) | (static_cast<uint32_t>(green & 0xFF) << 8) |
           (static_cast<uint32_t>(blue & 0xFF) << 16);
}

// a + truncate((b - a) * h / divisor), negatives made 0.
int Step(int a, int b, int h, int divisor) {
    // Multiplying before dividing keeps the fraction until the end. From 200 to 100 at step 1 of 3
    // the change is -100 / 3 = -33, giving 167.
    const int v = a + (b - a) * h / divisor;
    return v < 1 ? 0 : v;
}

uint32_t StepRef(uint32_t d, uint32_t e, int h, int divisor) {
    return Pack(Step(Red(d), Red(e), h, divisor), Step(Green(d), Green(e), h, divisor),
                Step(Blue(d), Blue(e), h, divisor));
}

// The entries g of the midpoint rule: entries 1..g reach the mean of the two ends at
// g, the rest run from the mean to the last. g is 1..steps-2.
int MidPointSplit(int steps, int midPoint) {
    // Needs at least 3 steps, which InnerEntries ensures. With 10 steps, midpoint 30 gives 330 /
    // 100 = 3; midpoint 0 is lifted to 1 and midpoint 100 cut to 8, so g is always an inner entry.
    int g = (steps + 1) * midPoint / 100;
    if (g >= steps - 1) g = steps - 2;
    if (g == 0) g = 1;
    return g;
}

// Calls put(index, h, divisor) for every inner entry of a ramp of the given steps.
template <class Put>
void InnerEntries(int steps, int midPoint, Put put) {
    // With two steps or fewer there are only end entries, which the callers write themselves.
    if (steps <= 2) return;
    if (midPoint == 50) {
        for (int h = 1; h <= steps - 2; ++h) put(h, h, steps - 1);
        return;
    }
    const int g = MidPointSplit(steps, midPoint);
    for (int h = 1; h <= g; ++h) put(h, h, 2 * g);
    // The second half carries on where the first stops. With 10 steps and g = 3, entries 1 to 3
    // get 1/6 to 3/6, then index 4 gets 7/12 and index 8 gets 11/12; index 9 is the end colour.
    // When g is steps - 2, nothing is left to fill.
    if (steps - g - 1 > 1) {
        const int divisor = 2 * (steps - g - 1);
        for (int index = g + 1; index <= steps - 2; ++index) put(index, index + (steps - 2 * g - 1), divisor);
    }
}

// Sets the hue the way round the circle goes: a hue below the other is raised by a
// turn, an equal one by all but a degree (so that the blend passes every hue).
void RaiseHue(int *hue, int other) {
    if (*hue == other) {
        *hue += 359;
    } else if (*hue < other) {
        *hue += 360;
    }
}

// The hues of a rainbow from a to b (HSB records): the one raised goes round past the other.
void RainbowHues(const ClrColor &a, const ClrColor &b, bool raiseFirst, int *first, int *second) {
    *first = ClrGetShort(&a, 0);
    *second = ClrGetShort(&b, 0);
    // Raising the first hue makes the blend run downwards, raising the second makes it run
    // upwards. From 350 to 10 the upward way is 350 to 370, across red; the downward way passes
    // all the hues between 350 and 10.
    if (raiseFirst) {
        RaiseHue(first, *second);
    } else {
        RaiseHue(second, *first);
    }
}

ClrColor ToHsb(const ClrColor *color) {
    // Starts from zeros, so the record has defined contents even if the conversion writes nothing.
    ClrColor hsb = {};
    ClrConvert(&hsb, CLR_HSB, color);
    return hsb;
}

ClrColor MakeHsb(int hue, int saturation, int brightness) {
    ClrColor hsb = {CLR_HSB, 5, 0, {0, 0, 0, 0}};
    // The hue needs a two-byte value because it exceeds 255; saturation and brightness follow as
    // single bytes in components 2 and 3.
    ClrSetShort(&hsb, 0, hue);
    hsb.comp[2] = static_cast<uint8_t>(saturation);
    hsb.comp[3] = static_cast<uint8_t>(brightness);
    return hsb;
}

const FountainFill *Fountain(const FillRecord *fill) { return fill != nullptr ? &fill->fountain : nullptr; }

int StopCount(const FountainFill *f) {
    // Read as a signed 16-bit number, so a stored 0xFFFF counts as -1. Every count out of range
    // becomes 0, which the callers treat as no usable fountain, so stops[n - 1] stays inside the
    // array.
    const int n = static_cast<int16_t>(f->stopCount);
    return n >= 1 && n <= CLR_FOUNTAIN_MAX_STOPS ? n : 0;
}

int RampSteps(const FountainFill *f, int defaultSteps) {
    // The record's own step number wins; the caller's default counts only when that is 0. A
    // negative result becomes 0, which makes the builders stop.
    const int steps = f->steps != 0 ? f->steps : defaultSteps;
    return steps > 0 ? steps : 0;
}

// A midpoint that is not switched on counts as 50, the evenly spaced case of InnerEntries.
int MidPoint(const FountainFill *f) { return f->midPointSwitch == 1 ? f->midPoint : 50; }

int FillRamp(uint32_t *out, int steps, int paletteRelative, const FountainFill *f) {
    const int n = StopCount(f);
    if (n == 0) return 0;
    const ClrColor *first = &f->stops[0].color;
    const ClrColor *last = &f->stops[n - 1].color;
    // The rainbow and direct kinds use only the outer stops and the midpoint; the custom kind uses
    // all stops and no midpoint. With a single stop first and last are the same, but the custom
    // ramp refuses it.
    switch (f->blend) {
    case 1:
    case 2: return ClrRampRainbow(out, steps, first, last, f->blend, MidPoint(f), paletteRelative);
    case 3: return ClrRampCustom(out, steps, f->stops, n, paletteRelative);
    default:
        // Blend kinds the fill library does not make are drawn as direct ramps.
        return ClrRampDirect(out, steps, ClrToColorRef(nullptr, first, paletteRelative),
                             ClrToColorRef(nullptr, last, paletteRelative), MidPoint(f), paletteRelative);
    }
}

// The 16.16 blend of one channel.
int BlendChannel(int start, int end, int w) {
    // w runs from 0 for start to 65536 for end, and 32768 rounds to nearest: 0 to 255 at w = 32768
    // gives 128. The products need 64 bits because 16-bit tints pass through here too.
    return static_cast<int>((static_cast<int64_t>(start) * (65536 - w) + static_cast<int64_t>(end) * w + 32768) >> 16);
}

}  // namespace

int ClrRampDirect(uint32_t *out, int steps, uint32_t first, uint32_t last, int midPoint, int paletteRelative) {
    if (out == nullptr || steps <= 0) return 0;
    // The end references are stored exactly as given, so their palette flag is the caller's
    // business. A single step gets the first colour.
    out[0] = first;
    if (steps == 1) return 1;
    out[steps - 1] = last;
    const uint32_t flag = paletteRelative ? CLR_PALETTE_RELATIVE : 0;
    // StepRef packs only the three channels, so the flag has to be added to every inner entry.
    InnerEntries(steps, midPoint, [&](int index, int h, int divisor) {
        out[index] = StepRef(first, last, h, divisor) | flag;
    });
    return 1;
}

int ClrRampRainbow(uint32_t *out, int steps, const ClrColor *first, const ClrColor *last, int direction,
                   int midPoint, int paletteRelative) {
    if (out == nullptr || steps <= 0 || first == nullptr || last == nullptr) return 0;
    const ClrColor a = ToHsb(first), b = ToHsb(last);
    int h0, h1;
    // Direction 1 raises the first hue, so the ramp runs down the circle; any other value runs up
    // it.
    RainbowHues(a, b, direction == 1, &h0, &h1);
    const int s0 = a.comp[2], s1 = b.comp[2], v0 = a.comp[3], v1 = b.comp[3];
    ClrColor end = MakeHsb(h0, s0, v0);
    out[0] = ClrToColorRef(nullptr, &end, paletteRelative);
    if (steps == 1) return 1;
    end = MakeHsb(h1, s1, v1);
    out[steps - 1] = ClrToColorRef(nullptr, &end, paletteRelative);
    InnerEntries(steps, midPoint, [&](int index, int h, int divisor) {
        int hue = h0 + (h1 - h0) * h / divisor;
        // A raised hue stays below 720, so one subtraction brings it back into the circle: halfway
        // from 350 to 370 is 360, which becomes 0.
        if (hue >= 360) hue -= 360;
        const ClrColor hsb = MakeHsb(hue, s0 + (s1 - s0) * h / divisor, v0 + (v1 - v0) * h / divisor);
        out[index] = ClrToColorRef(nullptr, &hsb, paletteRelative);
    });
    return 1;
}

int ClrRampCustom(uint32_t *out, int steps, const FountainStop *stops, int count, int paletteRelative) {
    if (out == nullptr || steps <= 0 || stops == nullptr || count < 2 || count > CLR_FOUNTAIN_MAX_STOPS) return 0;
    for (int i = 0; i < count; ++i) {
        // Positions have to lie within 0 to 100 and never fall, as they index the work array
        // below. A violation returns before anything is written to out.
        if (stops[i].position > 100 || (i > 0 && stops[i].position < stops[i - 1].position)) return 0;
    }
    // Rounds (steps - 1) / 100 up, so the work array has at least as many entries as the ramp: 256
    // steps give k = 3 and 301 entries. One step gives k = 0 and a single entry, which holds the
    // last colour.
    const int k = (steps + 98) / 100;  // work entries per position unit
    const int size = 100 * k + 1;
    std::vector<uint32_t> work;
    try {
        work.assign(static_cast<size_t>(size), 0);
    } catch (...) {
        // Running out of memory is reported like any other failure, so no exception leaves this
        // function.
        return 0;
    }
    const uint32_t firstRef = ClrToColorRef(nullptr, &stops[0].color, paletteRelative);
    const uint32_t lastRef = ClrToColorRef(nullptr, &stops[count - 1].color, paletteRelative);
    // Before the first position the first colour holds, after the last the last one.
    for (int i = 0; i < stops[0].position * k; ++i) work[i] = firstRef;
    for (int i = stops[count - 1].position * k; i < size; ++i) work[i] = lastRef;
    const uint32_t flag = paletteRelative ? CLR_PALETTE_RELATIVE : 0;
    for (int s = 0; s + 1 < count; ++s) {
        const int units = stops[s + 1].position - stops[s].position;
        // Two stops at one position make a hard edge: the segment before approaches the first of
        // them, and the next segment starts at once with the second.
        if (units == 0) continue;  // a colour at the same position as the next adds nothing
        const uint32_t a = ClrToColorRef(nullptr, &stops[s].color, paletteRelative);
        const uint32_t b = ClrToColorRef(nullptr, &stops[s + 1].color, paletteRelative);
        uint32_t *segment = &work[static_cast<size_t>(stops[s].position) * k];
        if (units == 1) {
            // Stops one unit apart are not blended: the earlier colour holds until the next stop.
            for (int j = 0; j < k; ++j) segment[j] = a;
        } else {
            const int span = units * k;
            // j stays below span, so the segment stops just short of b; b itself is the first
            // entry of the next segment or of the closing fill.
            for (int j = 0; j < span; ++j) segment[j] = StepRef(a, b, j, span) | flag;
        }
    }
    work[size - 1] = lastRef;
    // Samples the work array evenly: with 256 steps and k = 3, entry 128 reads 128 * 300 / 256 =
    // 150, the middle. Only the explicit last entry reaches the end. The product is taken in 64
    // bits so that large step numbers do not overflow.
    for (int j = 0; j < steps - 1; ++j) out[j] = work[static_cast<int64_t>(j) * 100 * k / steps];
    out[steps - 1] = work[size - 1];
    return 1;
}

// On 1 the caller owns the unlocked block of steps references and has to free it; on 0 *ramp is
// zero.
int ClrBuildFountainRamp(int paletteRelative, const FillRecord *fill, int defaultSteps, MemHandle *ramp) {
    if (ramp == nullptr) return 0;
    *ramp = 0;
    const FountainFill *f = Fountain(fill);
    if (f == nullptr) return 0;
    const int steps = RampSteps(f, defaultSteps);
    if (steps == 0 || StopCount(f) == 0) return 0;
    MemHandle block = MemAlloc(1, 0, static_cast<uint32_t>(steps) * 4);
    uint32_t *out = static_cast<uint32_t *>(MemLock(block, 2));
    if (out == nullptr) {
        MemFree(block);
        return 0;
    }
    const int filled = FillRamp(out, steps, paletteRelative, f);
    MemUnlock(block);
    // A custom ramp can still fail here, on a single stop or on disordered positions, so the block
    // is given up.
    if (!filled) {
        MemFree(block);
        return 0;
    }
    *ramp = block;
    return 1;
}

int ClrBuildFountainColors(int paletteRelative, const FillRecord *fill, int defaultSteps, MemHandle *colors) {
    if (colors == nullptr) return 0;
    *colors = 0;
    MemHandle ramp = 0;
    if (!ClrBuildFountainRamp(paletteRelative, fill, defaultSteps, &ramp)) return 0;
    const FountainFill *f = Fountain(fill);
    // The same arguments as in ClrBuildFountainRamp give the same number of steps, so the loop
    // below matches the ramp's length. Its success also means that n is at least 1.
    const int steps = RampSteps(f, defaultSteps);
    const int n = StopCount(f);
    int target = f->stops[0].color.model;
    // A grey first stop would drain the colour from the whole ramp, so the last stop's model is
    // taken instead. A spot model gives way to RGB, as blended entries are no longer tints of one
    // ink.
    if (target == CLR_GREY) target = f->stops[n - 1].color.model;
    if (target == CLR_SPOT) target = CLR_RGB;
    MemHandle block = MemAlloc(1, 0, static_cast<uint32_t>(steps) * sizeof(ClrColor));
    ClrColor *out = static_cast<ClrColor *>(MemLock(block, 2));
    const uint32_t *refs = static_cast<const uint32_t *>(MemLock(ramp, 2));
    int result = 0;
    if (out != nullptr && refs != nullptr) {
        for (int i = 0; i < steps; ++i) {
            ClrColor rgb = {CLR_RGB, 5, 0, {0, 0, 0, 0}};
            rgb.comp[CLR_RED] = static_cast<uint8_t>(Red(refs[i]));
            rgb.comp[CLR_GREEN] = static_cast<uint8_t>(Green(refs[i]));
            rgb.comp[CLR_BLUE] = static_cast<uint8_t>(Blue(refs[i]));
            // The RGB record goes in first, so an entry whose conversion writes nothing still
            // holds its colour.
            out[i] = rgb;
            ClrConvertInContext(nullptr, &out[i], target, &rgb);
        }
        result = 1;
    }
    MemUnlock(ramp);
    MemUnlockFree(&ramp);
    if (!result) {
        MemFree(block);
        return 0;
    }
    MemUnlock(block);
    *colors = block;
    return 1;
}

// Only the first and last stops count: blend kind, inner stops and midpoint are not read, and the
// inks change evenly over the ramp.
int ClrBuildFountainCmyk(int, const FillRecord *fill, int defaultSteps, MemHandle *colors) {
    if (colors == nullptr) return 0;
    *colors = 0;
    const FountainFill *f = Fountain(fill);
    if (f == nullptr) return 0;
    const int steps = RampSteps(f, defaultSteps);
    const int n = StopCount(f);
    if (steps == 0 || n == 0) return 0;
    ClrColor first = {}, last = {};
    ClrConvert(&first, CLR_CMYK_PERCENT, &f->stops[0].color);
    ClrConvert(&last, CLR_CMYK_PERCENT, &f->stops[n - 1].color);
    // Gives the ends the same palette type as the entries in between.
    first.paletteType = last.paletteType = 5;
    MemHandle block = MemAlloc(1, 0, static_cast<uint32_t>(steps) * sizeof(ClrColor));
    ClrColor *out = static_cast<ClrColor *>(MemLock(block, 2));
    if (out == nullptr) {
        MemFree(block);
        return 0;
    }
    out[0] = first;
    if (steps > 1) out[steps - 1] = last;
    for (int i = 1; i < steps - 1; ++i) {
        ClrColor c = {CLR_CMYK_PERCENT, 5, 0, {0, 0, 0, 0}};
        for (int j = 0; j < 4; ++j) {
            // Over steps - 1 intervals, an ink going from 0 to 100 in 5 steps takes 0, 25, 50, 75
            // and 100.
            const int v = first.comp[j] + (last.comp[j] - first.comp[j]) * i / (steps - 1);
            c.comp[j] = static_cast<uint8_t>(v < 0 ? 0 : v);
        }
        out[i] = c;
    }
    MemUnlock(block);
    *colors = block;
    return 1;
}

// Mind the order: end comes before start, i = 0 gives start and i = n gives end. With n zero or
// less the result is start.
void ClrBlendColors(ClrColor *result, const ClrColor *end, const ClrColor *start, int i, int n, int rainbow) {
    if (result == nullptr || end == nullptr || start == nullptr) return;
    if (n <= 0) {
        *result = *start;
        return;
    }
    const int w = static_cast<int>(static_cast<int64_t>(i) * 65536 / n);
    // Two tints of the same spot colour stay that spot colour and only the tint in components 2
    // and 3 is blended. The unsigned casts keep tints above 32767 from turning negative.
    if (start->model == CLR_SPOT && end->model == CLR_SPOT && ClrGetShort(start, 0) == ClrGetShort(end, 0)) {
        *result = *start;
        const int tint = BlendChannel(static_cast<uint16_t>(ClrGetShort(start, 2)),
                                      static_cast<uint16_t>(ClrGetShort(end, 2)), w);
        ClrSetShort(result, 2, tint);
        return;
    }
    // Other blends come out in the end colour's model, with RGB in place of spot, since a mixed
    // colour has no spot number.
    const int target = end->model == CLR_SPOT ? static_cast<int>(CLR_RGB) : static_cast<int>(end->model);
    if (rainbow != 0) {
        const ClrColor a = ToHsb(start), b = ToHsb(end);
        int hs, he;
        // The sense is reversed from ClrRampRainbow because end takes the place of the ramp's
        // first colour: with rainbow 1, it is the end hue that is raised.
        RainbowHues(a, b, rainbow != 1, &hs, &he);
        int hue = BlendChannel(hs, he, w);
        if (hue >= 360) hue -= 360;
        const ClrColor hsb = MakeHsb(hue, BlendChannel(a.comp[2], b.comp[2], w), BlendChannel(a.comp[3], b.comp[3], w));
        ClrConvert(result, CLR_RGB, &hsb);  // what stays for a model without a route
        if (target != CLR_RGB) ClrConvert(result, target, &hsb);
        return;
    }
    // Ink percentages are mixed directly here, so the black share is not lost on a detour through
    // RGB.
    if (start->model == CLR_CMYK_PERCENT && end->model == CLR_CMYK_PERCENT) {
        ClrColor c = {CLR_CMYK_PERCENT, 5, 0, {0, 0, 0, 0}};
        for (int j = 0; j < 4; ++j) c.comp[j] = static_cast<uint8_t>(BlendChannel(start->comp[j], end->comp[j], w));
        *result = c;
        return;
    }
    ClrColor a = {}, b = {};
    ClrConvert(&a, CLR_RGB, start);
    ClrConvert(&b, CLR_RGB, end);
    ClrColor rgb = {CLR_RGB, 5, 0, {0, 0, 0, 0}};
    for (int j = 0; j < 3; ++j) rgb.comp[j] = static_cast<uint8_t>(BlendChannel(a.comp[j], b.comp[j], w));
    *result = rgb;
    // *result already holds the RGB blend, which remains if the conversion to the target model
    // writes nothing.
    if (target != CLR_RGB) ClrConvert(result, target, &rgb);
}
