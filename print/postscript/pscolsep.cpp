/*
 * Turns ink and plate colours into names and CMYK percentages, and sets up work copies of fill and
 * outline records. PsGetPlateColour builds on PsGetInkName; the plate queries read the plate
 * colour kept in the job's engine state and fall back on black or on "not separating".
 * InitFillRecord depends on PsFillUsedSize to know how much of its source may be read.
 */
#include "print/postscript/pscolsep.h"

#include <cstring>

#include "graphics/colour/colour.h"
#include "base/base.h"
#include "print/postscript/psstate.h"

namespace {
const char *const kProcessInks[4] = {"Cyan", "Magenta", "Yellow", "Black"};
}

ClrColor PsToCmyk(const PrintJobRecord *job, const ClrColor *colour) {
    ClrColor result = {};
    result.model = CLR_CMYK_PERCENT;
    result.paletteType = 5;
    if (colour->model == CLR_CMYK_PERCENT) {
        result = *colour;
        return result;
    }
    ClrColor source = *colour;
    // A colour that cannot be converted prints as 100 per cent black, without the rest of a
    // half-done result.
    if (!ClrConvertInContext(job ? job->colourContext : nullptr, &result, CLR_TARGET_OUTPUT_CMYK, &source)) {
        std::memset(result.comp, 0, sizeof result.comp);
        result.comp[3] = 100;
    }
    // Set again, whatever model the conversion left in the result.
    result.model = CLR_CMYK_PERCENT;
    return result;
}

void PsGetInkName(const ClrColor *colour, char *text) {
    if (colour->model == CLR_SPOT) {
        InkGetName(ClrGetShort(colour, 0), text, PS_INK_NAME_SIZE);
        return;
    }
    if (colour->model == CLR_CMYK_PERCENT) {
        for (int i = 0; i < 4; ++i)
            if (colour->comp[i] == 100) {
                std::strcpy(text, kProcessInks[i]);
                return;
            }
        return;
    }
    ErrorBox(ERRBOX_OUT_OF_RANGE, "printman\\colsep", __LINE__, "Norva PostScript Engine", 0);
}

void PsGetPlateColour(PalContext *context, const ClrColor *colour, char *name, ClrColor *cmyk) {
    PsGetInkName(colour, name);
    if (colour->model == CLR_CMYK_PERCENT) {
        *cmyk = *colour;
        return;
    }
    ClrColor source = *colour;
    std::memset(cmyk, 0, sizeof *cmyk);
    ClrConvertInContext(context, cmyk, CLR_TARGET_OUTPUT_CMYK, &source);
    cmyk->model = CLR_CMYK_PERCENT;
}

int PsGetCurrentPlateColour(const PrintJobRecord *job, ClrColor *colour) {
    if ((job->flags & PRINT_FLAG_SEPARATIONS) && job->engineState) {
        *colour = job->engineState->plateColour;
        return 1;
    }
    std::memset(colour, 0, sizeof *colour);
    colour->model = CLR_CMYK_PERCENT;
    colour->paletteType = 5;
    colour->comp[3] = 100;
    return 1;
}

int PsGetCurrentPlate(const PrintJobRecord *job) {
    if (!(job->flags & PRINT_FLAG_SEPARATIONS)) return 5;
    const ClrColor plate = job->engineState ? job->engineState->plateColour : ClrColor{};
    if (plate.model == CLR_SPOT) return 4;
    // A plate of {0, 100, 0, 0} gives 1; black needs no test, as it is what remains.
    for (int i = 0; i < 3; ++i)
        if (plate.comp[i] == 100) return i;
    return 3;
}

uint32_t PsFillUsedSize(const FillRecord *fill) {
    switch (fill->type) {
    case FILL_UNIFORM: return FILL_SIZE_UNIFORM;
    case FILL_FOUNTAIN: {
        // The cap keeps a wrong stop count from asking for more than a full table of stops.
        const uint32_t stops = fill->fountain.stopCount < FOUNTAIN_MAX_STOPS ? fill->fountain.stopCount : FOUNTAIN_MAX_STOPS;
        return FountainUsedSize(stops);
    }
    case FILL_POSTSCRIPT: return FILL_SIZE_POSTSCRIPT;
    case FILL_MONOBITMAP1:
    case FILL_MONOBITMAP2: return FILL_SIZE_TWOCOLOR;
    case FILL_COLORBITMAP:
    case FILL_VECTOR: return FILL_SIZE_TILED;
    case FILL_TEXTURE: return FILL_SIZE_TEXTURE;
    default: return FILL_SIZE_NONE;
    }
}

// The target must be a full FillRecord even when the source is shorter; the bytes past the
// source's part stay zero.
FillRecord *InitFillRecord(FillRecord *fill, const FillRecord *source) {
    std::memset(fill, 0, sizeof *fill);
    // Only the bytes the source's type uses: a record is allocated at that size.
    if (source) std::memcpy(fill, source, PsFillUsedSize(source));
    return fill;
}

OutlineRecord *InitOutlineRecord(OutlineRecord *outline, const OutlineRecord *source) {
    if (source) {
        std::memcpy(outline, source, sizeof *outline);
    } else {
        std::memset(outline, 0, sizeof *outline);
        // Kind 1 is also what makes PsDrawPathWithArrowheads leave out arrowheads.
        outline->flags = 1;
    }
    return outline;
}
