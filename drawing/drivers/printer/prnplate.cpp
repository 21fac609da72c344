// Plate conversion of colours, fills and outlines.
#include "drawing/drivers/printer/prnplate.h"

#include <cstring>

#include "print/postscript/postscript.h"
#include "print/job/job.h"

namespace {

// printOptions bit 11: only the four process plates are printed, spot inks go to CMYK.
constexpr uint32_t kProcessPlatesOnly = 1u << 11;

// Works out what one separation plate prints of a colour, and applies that to whole fills and
// outlines. A rule, built from a job or by the caller, names the plate and how it is shown.
// UdxPlateConvertColour starts from an empty CMYK colour, puts in only the plate's own share and
// turns an empty result into white. The fill and outline functions copy their record first, then
// pass its colours through that function, so the source record is left unchanged.
ClrColor EmptyCmyk() {
    ClrColor r = {};
    r.model = CLR_CMYK_PERCENT;
    r.paletteType = 5;
    return r;
}

bool SameInk(const ClrColor *a, const ClrColor *b) { return ClrGetShort(a, 0) == ClrGetShort(b, 0); }

// The first component at exactly 100 names the plate; a plate colour with none at 100 counts as
// black.
int ProcessComponent(const ClrColor *plate) {
    for (int i = 0; i < 4; ++i)
        if (plate->comp[i] == 100) return i;
    return 3;
}

}  // namespace

UdxPlateRule UdxPrinterPlateRule(const PrintJobRecord *job) {
    UdxPlateRule rule = {};
    rule.job = job;
    if (job) {
        PsGetCurrentPlateColour(job, &rule.plate);
        rule.coloured = (job->flags & PRINT_FLAG_COLOURED_SEPARATIONS) != 0;
    } else {
        // Without a job the rule is a grey black plate, as coloured keeps its zero.
        ClrInitCmykBlack(&rule.plate);
    }
    return rule;
}

ClrColor UdxPlateConvertColour(const UdxPlateRule *rule, const ClrColor *colour) {
    const PrintJobRecord *job = rule->job;
    ClrColor c = *colour;
    // This must precede the plate test: once converted, the ink separates on the process plates
    // and no longer matches a spot plate.
    if (c.model == CLR_SPOT && job && (job->printOptions & kProcessPlatesOnly)) c = PsToCmyk(job, &c);
    ClrColor r = EmptyCmyk();
    if (rule->plate.model == CLR_SPOT) {
        if (c.model == CLR_SPOT && SameInk(&c, &rule->plate)) {
            if (rule->coloured)
                r = PsToCmyk(job, &c);
            else
                r.comp[3] = static_cast<uint8_t>(static_cast<uint16_t>(ClrGetShort(&c, 2)));
        } else if (c.model == CLR_REGISTRATION) {
            if (rule->coloured) {
                ClrColor ink = {};
                ink.model = CLR_SPOT;
                ink.paletteType = 3;
                ClrSetShort(&ink, 0, ClrGetShort(&rule->plate, 0));
                ClrSetShort(&ink, 2, 100);
                r = PsToCmyk(job, &ink);
            } else {
                r.comp[3] = rule->registrationFromTint ? c.comp[2] : 100;
            }
        }
    } else {
        const int own = ProcessComponent(&rule->plate);
        if (c.model == CLR_REGISTRATION) {
            r.comp[own] = 100;
        } else if (c.model != CLR_SPOT) {
            // Only the plate's own component survives: 20/60/0/10 on the magenta plate gives
            // 0/60/0/0, which the grey branch below turns into 0/0/0/60. A spot colour never gets
            // here, so it leaves a process plate empty.
            const ClrColor cmyk = PsToCmyk(job, &c);
            r.comp[own] = cmyk.comp[own];
        }
        if (!rule->coloured) {
            uint8_t most = 0;
            for (int i = 0; i < 4; ++i)
                if (r.comp[i] > most) most = r.comp[i];
            r.comp[0] = r.comp[1] = r.comp[2] = 0;
            r.comp[3] = most;
        }
    }
    // Nothing inked becomes RGB white, so callers must expect either colour model in the result.
    if (!r.comp[0] && !r.comp[1] && !r.comp[2] && !r.comp[3]) ClrInitRgbWhite(&r);
    return r;
}

FillRecord *UdxPlateConvertFill(const UdxPlateRule *rule, FillRecord *out, const FillRecord *fill) {
    InitFillRecord(out, fill);
    if (!fill) return out;
    switch (fill->type) {
    case FILL_UNIFORM:
        out->uniform.color = UdxPlateConvertColour(rule, &fill->uniform.color);
        break;
    case FILL_FOUNTAIN: {
        const int stops = out->fountain.stopCount < FOUNTAIN_MAX_STOPS ? out->fountain.stopCount : FOUNTAIN_MAX_STOPS;
        // A two-stop fountain between spot inks stays on those inks' plates; any other
        // fountain separates as a process fountain.
        const bool spotPair = stops == 2 && out->fountain.stops[0].color.model == CLR_SPOT &&
                              out->fountain.stops[1].color.model == CLR_SPOT;
        for (int i = 0; i < stops; ++i) {
            ClrColor c = out->fountain.stops[i].color;
            // A spot stop paired with a process colour, or in a longer fountain, would vanish from
            // the process plates if it were not made CMYK first.
            if (c.model == CLR_SPOT && !spotPair) c = PsToCmyk(rule->job, &c);
            out->fountain.stops[i].color = UdxPlateConvertColour(rule, &c);
        }
        break;
    }
    case FILL_MONOBITMAP1:
    case FILL_MONOBITMAP2:
        out->twoColor.foreground = UdxPlateConvertColour(rule, &fill->twoColor.foreground);
        out->twoColor.background = UdxPlateConvertColour(rule, &fill->twoColor.background);
        break;
    default:
        break;
    }
    return out;
}

OutlineRecord *UdxPlateConvertOutline(const UdxPlateRule *rule, OutlineRecord *out, const OutlineRecord *outline) {
    InitOutlineRecord(out, outline);
    if (outline) out->color = UdxPlateConvertColour(rule, &outline->color);
    return out;
}
