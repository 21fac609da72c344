/*
 * Decides which fills and outlines overprint on separations, and gives other uniform fills a thin
 * spread outline. PsLoadOverprintSettings must run first for a job: it condenses the colour list's
 * flags into g_switches, which PsInkOverprints then consults. PsApplyOverprint records its
 * decision in screenSwitch, and PsAddSpreadOutline reads that value to skip fills that already
 * overprint, so it belongs after it.
 */
#include "print/postscript/psoverprint.h"

#include <algorithm>
#include <cstring>

#include "graphics/colour/colour.h"
#include "print/postscript/pscolsep.h"
#include "print/postscript/psstate.h"
#include "print/job/job.h"

namespace {

constexpr uint32_t kTextBit = 0x04, kGraphicsBit = 0x08;

/* One table for the process: jobs run one at a time. */
struct OverprintSwitches {
    // Indexed like the first four list entries and the components of a CMYK colour, which
    // PsInkOverprints compares with them.
    bool text[4], graphics[4];
    // Set when some entry from index 4 on has either bit; which ink and which bit is looked up in
    // the list later.
    bool spot;
    bool any;
};
OverprintSwitches g_switches;

const PsColourList *Colours(const PrintJobRecord *job) {
    return job->engineState ? job->engineState->colours : nullptr;
}

}  // namespace

void PsLoadOverprintSettings(PrintJobRecord *job) {
    // Cleared before the checks, so a job that is not separating does not inherit the switches of
    // the one before.
    g_switches = OverprintSwitches{};
    const PsColourList *list = Colours(job);
    if (!job || !PrintSeparating(job) || !list) return;
    const int n = std::min<int32_t>(list->count, 4);
    for (int i = 0; i < n; ++i) {
        g_switches.text[i] = (list->entries[i].flags & kTextBit) != 0;
        g_switches.graphics[i] = (list->entries[i].flags & kGraphicsBit) != 0;
    }
    for (int i = 4; i < list->count; ++i)
        if (list->entries[i].flags & (kTextBit | kGraphicsBit)) {
            g_switches.spot = true;
            break;
        }
    bool any = g_switches.spot;
    for (int i = 0; i < 4; ++i) any = any || g_switches.text[i] || g_switches.graphics[i];
    g_switches.any = any;
}

int PsInkOverprints(PrintJobRecord *job, const ClrColor *colour, int isText) {
    if (!g_switches.any || colour->model == CLR_REGISTRATION) return 0;
    const uint32_t bit = isText ? kTextBit : kGraphicsBit;
    if (colour->model == CLR_SPOT) {
        const PsColourList *list = Colours(job);
        if (!g_switches.spot || !list) return 0;
        // The search goes on past a matching ink whose bit is not set, so a later entry with the
        // same ink can still answer 1.
        for (int i = 4; i < list->count; ++i) {
            const ClrColor &entry = list->entries[i].colour;
            if (entry.model == CLR_SPOT && ClrGetShort(&entry, 0) == ClrGetShort(colour, 0) &&
                (list->entries[i].flags & bit))
                return 1;
        }
        return 0;
    }
    const ClrColor cmyk = PsToCmyk(job, colour);
    const bool *on = isText ? g_switches.text : g_switches.graphics;
    // One switched ink is enough for the whole object: 100, 50, 0, 0 overprints when only the
    // second switch is on.
    for (int i = 0; i < 4; ++i)
        if (cmyk.comp[i] > 0 && on[i]) return 1;
    return 0;
}

int PsOverprintsBlack(PrintJobRecord *job, const ClrColor *colour) {
    if (!(job->printOptions & PrintBit(12)) || colour->model == CLR_REGISTRATION) return 0;
    if (colour->model == CLR_SPOT && !(job->printOptions & PrintBit(11))) return 0;
    // An unset threshold (a zeroed engine state) is the default, not "every black".
    const int threshold = job->engineState && job->engineState->overprintBlack > 0 ? job->engineState->overprintBlack : 95;
    // With the default threshold a black of 95 overprints and 94 does not.
    return PsToCmyk(job, colour).comp[3] >= threshold;
}

void PsApplyOverprint(PrintJobRecord *job, FillRecord *fill, OutlineRecord *outline, int isText) {
    if (!job || !PrintSeparating(job)) return;
    // The switch is only ever turned on here; a value already set in the record stays.
    if (fill && fill->type == FILL_UNIFORM &&
        (PsInkOverprints(job, &fill->uniform.color, isText) || PsOverprintsBlack(job, &fill->uniform.color)))
        fill->uniform.screen.screenSwitch = 1;
    if (outline && !(outline->flags & 1) &&
        (PsInkOverprints(job, &outline->color, isText) || PsOverprintsBlack(job, &outline->color)))
        outline->screen.screenSwitch = 1;
}

void PsAddSpreadOutline(PrintJobRecord *job, const FillRecord *fill, OutlineRecord *outline, int isText,
                        int32_t textSize) {
    if (!job || !fill || !outline || fill->type != FILL_UNIFORM) return;
    // Only an outline of kind 1 is replaced, so an object's own outline of another kind survives.
    if ((outline->flags & OUTLINE_KIND_MASK) != 1 || !(job->printOptions & PrintBit(13)) || !PrintSeparating(job)) return;
    if (fill->uniform.screen.screenSwitch == 1) return;
    if (isText && textSize < job->spreadTextAbove) return;
    if (fill->uniform.color.model == CLR_REGISTRATION) return;
    std::memset(outline, 0, sizeof *outline);
    outline->flags = 2;
    outline->color = fill->uniform.color;
    outline->screen = fill->uniform.screen;
    outline->stretch = 100;
    // Must follow the copy of the fill's screen, which would otherwise overwrite it with a switch
    // that is not 1.
    outline->screen.screenSwitch = 1;
    const int f = fill->uniform.color.model == CLR_SPOT ? ClrGetShort(&fill->uniform.color, 2) : 100;
    const ClrColor cmyk = PsToCmyk(job, &fill->uniform.color);
    const int c = cmyk.comp[0], m = cmyk.comp[1], y = cmyk.comp[2], k = cmyk.comp[3];
    const int r = 10000 - std::min(f * (c + k), 10000);
    const int g = 10000 - std::min(f * (m + k), 10000);
    const int b = 10000 - std::min(f * (y + k), 10000);
    // The weights add up to 1, so the width runs from 0 to spreadWidth with the colour's
    // lightness. Pure yellow leaves r and g at 10000 and b at 0, about 0.886 of spreadWidth; solid
    // black gives 0. The caps at 10000 keep heavy mixtures from going negative.
    outline->width = static_cast<int32_t>((0.299 * r + 0.587 * g + 0.114 * b) * 0.0001 * job->spreadWidth);
}
