/*
 * Turns a path with its fill and outline into calls of the prolog's procedures. PsDrawPath writes
 * an object's frame, fill, outline and then the path, because the closing paint operator uses the
 * attributes set before it. PsWritePathObject writes the path whole, or in pieces when it exceeds
 * the job's point limit, and PsPaintOperator picks the operator from the fill, the outline and
 * whether a figure was closed. Textures are the exception: a hook paints them, clipped to the
 * path.
 */
#include "print/postscript/pspath.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/colour/colour.h"
#include "graphics/gdi/gdi.h"
#include "graphics/geometry/geometry.h"
#include "print/postscript/psarrow.h"
#include "print/postscript/pscolsep.h"
#include "print/postscript/psscreen.h"
#include "print/postscript/psstate.h"
#include "print/postscript/pswriter.h"
#include "resources/resource.h"
#include "base/base.h"
#include "print/postscript/pscollect.h"
#include "print/job/job.h"

namespace {

bool OutlineDrawn(const OutlineRecord *o) { return o && (o->flags & OUTLINE_KIND_MASK) != 1; }
bool OutlineBehind(const OutlineRecord *o) { return OutlineDrawn(o) && (o->flags & OUTLINE_BEHIND_FILL); }

// Lets the hook draw into the job's output with the object's text paused. The engine flag is up
// just for that stretch; without a hook nothing is painted.
void RunFillHook(PrintJobRecord *job, const FillRecord *fill) {
    PsJobState *state = job->engineState;
    if (state) state->engineFlags |= PS_ENGINE_FILL_HOOK_RUNNING;
    if (job->fillRenderHook.proc) {
        PsObjectTextPause pause(job);
        job->fillRenderHook.proc(job->output, fill->tiled.tileData, job->fillRenderHook.data);
    }
    if (state) state->engineFlags &= ~PS_ENGINE_FILL_HOOK_RUNNING;
}

/* The textured inside: clip to the path and let the hook draw it (white on a spot plate).
 * One texture tile covers the object's box (the $llx $lly $urx $ury of its "@E"), as on
 * the display: the tile's picture rectangle is mapped onto the box, and it is the box that
 * an image drawn by the hook fills (Bbllx .. Bbury, as in PostScript fills). The hook's
 * objects define their attributes in a dictionary of their own, so that the object's
 * outline keeps its own afterwards. */
void PaintTexture(PrintJobRecord *job, const FillRecord *fill) {
    // The path survives for an outline drawn afterwards, since @gr undoes the clip and newpath.
    // The closing end and @gr must mirror these openings.
    PsPrintf(job, "@gs eoclip newpath 200 dict begin\r\n");
    if (PsGetCurrentPlate(job) == 4) {
        PsPrintf(job, "0.0 0.0 0.0 0.0 k F ");
    } else {
        // The rectangle holds left, top, right, bottom, so the points are its lower left and upper
        // right corners, popped last first. A rectangle 100 wide on a box 200 wide is scaled by 2;
        // one without width or height skips the mapping, which would divide by zero.
        const int32_t *r = fill->tiled.pictureRect;
        PsWritePoint(job, POINT{r[0], r[3]}, 1);
        PsWritePoint(job, POINT{r[2], r[1]}, 1);
        // An image the hook draws takes the enclosing fill's box from Bbllx .. Bbury: here
        // the picture rectangle, which the mapping below lays onto the object's box.
        PsPrintf(job, "/$xt exch def /$xr exch def /$xb exch def /$xl exch def\r\n"
                      "/Bbllx $xl def /Bblly $xb def /Bburx $xr def /Bbury $xt def\r\n"
                      "$xr $xl sub abs 0.001 gt $xt $xb sub abs 0.001 gt and {\r\n"
                      "$llx $lly translate $urx $llx sub $xr $xl sub div $ury $lly sub $xt $xb sub div scale\r\n"
                      "$xl neg $xb neg translate } if\r\n");
        RunFillHook(job, fill);
    }
    PsPrintf(job, "end @gr\r\n");
}

// Handed to WriteSplitPath through the splitter's data pointer. PsWritePathObject leaves either
// the fill or the outline null, so a pass paints one of them.
struct SplitRecord {
    PrintJobRecord *job;
    const FillRecord *fill;
    const OutlineRecord *outline;
};

int WriteSplitPath(const POINT *points, const uint8_t *nodes, int count, void *data) {
    SplitRecord *split = static_cast<SplitRecord *>(data);
    PrintJobRecord *job = split->job;
    PsOpenPiece(job);
    if (split->fill && split->fill->type == FILL_TEXTURE) {
        if (PsWriteClipPath(job, count, points, nodes, nullptr, nullptr, 0)) PaintTexture(job, split->fill);
    } else {
        const int closed = PsWritePathPoints(job, count, points, nodes, 0, 0, nullptr, nullptr);
        PsPrintf(job, "%s\r\n", PsPaintOperator(split->fill, split->outline, closed, 0));
    }
    PsClosePiece(job);
    return 1;
}

bool IsSpot(const ClrColor &c) { return c.model == CLR_SPOT; }

}  // namespace

/* Patterns and PostScript fills are written by pspattern.cpp. */

int PsDrawPathWithArrows(PrintJobRecord *job, const PsPathRecord *path) { return PsDrawPathWithArrowheads(job, path); }

/* ---- Operators ---- */

const char *PsPaintOperator(const FillRecord *fill, const OutlineRecord *outline, int closed, int text) {
    // The next call overwrites this shared buffer, so the result must be used before calling
    // again.
    static char name[4];
    // A texture counts as unfilled because PaintTexture paints it separately: a textured path gets
    // S with an outline and N without one.
    const bool filled = fill && closed == 1 && fill->type != FILL_NONE && fill->type != FILL_TEXTURE;
    const bool outlined = OutlineDrawn(outline);
    const char *result;
    if (!filled)
        result = outlined ? (text ? "r" : "S") : (text ? "o" : "N");
    else if (!outlined)
        result = text ? "e" : "F";
    else if (outline->flags & OUTLINE_BEHIND_FILL)
        result = text ? "@a" : "@B";
    else
        result = text ? "a" : "B";
    std::strcpy(name, result);
    return name;
}

// Writes the nodes as path operators and returns 1 when a node carries the closing bit 0x08.
// closed follows the current figure, result the whole path. With paintFigures, a closed group is
// painted when a move marked 0x02 begins the next one; the last group is left to the caller.
int PsWritePathPoints(PrintJobRecord *job, int count, const POINT *points, const uint8_t *nodes, int integerPoints,
                      int paintFigures, const FillRecord *fill, const OutlineRecord *outline) {
    int segments = 0, closed = 0, result = 0;
    bool justClosed = false, pending = false, seen = false;
    auto point = [&](int i) {
        if (integerPoints)
            PsPrintf(job, "%d %d ", static_cast<int>(points[i].x), static_cast<int>(points[i].y));
        else
            PsWritePoint(job, points[i], 1);
    };
    const bool collecting = PsCollecting(job);
    for (int i = 0; i < count; ++i) {
        const uint8_t node = nodes[i];
        // The procedure body being collected is ended and a new one begun every hundred nodes: 250
        // nodes are spread over three bodies.
        if (collecting && i != 0 && i % 100 == 0) PsPrintf(job, "}\r\n{");
        const int kind = NodeKind(node);
        if (kind != 0) point(i);
        justClosed = false;
        switch (kind) {
        case 0:
            if (segments > 0 && closed) {
                PsPrintf(job, "@c\r\n");
                justClosed = true;
                segments = 0;
                if (paintFigures && pending) {
                    PsPrintf(job, "%s\r\n", PsPaintOperator(fill, outline, closed, 0));
                    pending = false;
                }
            }
            if (i + 1 < count && NodeKind(nodes[i + 1]) != 0) {
                point(i);
                PsPrintf(job, "m\r\n");
            }
            if (!seen) closed = 0;
            break;
        case 1:
            ++segments;
            PsPrintf(job, "%c\r\n", (node & 0x30) ? 'l' : 'L');
            break;
        case 2:
            ++segments;
            PsPrintf(job, "%c\r\n", (node & 0x30) ? 'c' : 'C');
            break;
        // Other kinds leave just their coordinates as operands: two of them and a kind 2 node put
        // six numbers before one c or C.
        default: ++segments; break;
        }
        if (node & 0x08) closed = result = 1;
        if (node & 0x02) seen = true;
        // Looking one node ahead arms the painting before the marked node is reached, so the
        // finished group is painted before the new move is written.
        if (i + 1 < count && (nodes[i + 1] & 0x02)) pending = true;
    }
    if (closed && segments > 0 && !justClosed) PsPrintf(job, "@c\r\n");
    return result;
}

void PsWriteMatrix(PrintJobRecord *job, const AffineMatrix *m, int toPoints) {
    const double k = toPoints ? PS_POINTS_PER_UNIT : 1.0;
    double a, b, c, d, tx, ty;
    MtxGetLinear(m, &a, &c, &b, &d);
    tx = m->tx * k;
    ty = m->ty * k;
    a *= k, b *= k, c *= k, d *= k;
    char ta[64], td[64];
    std::snprintf(ta, sizeof ta, "%.8f", a);
    std::snprintf(td, sizeof td, "%.8f", d);
    // Testing the printed text also catches values that round to zero: 0.000000004 prints as
    // 0.00000000 and becomes 0.00000001.
    if (std::strcmp(ta, "0.00000000") == 0) std::strcpy(ta, "0.00000001");
    if (std::strcmp(td, "0.00000000") == 0) std::strcpy(td, "0.00000001");
    PsPrintf(job, "[%s %.8f %.8f %s %.8f %.8f] ", ta, c, b, td, tx, ty);
}

// Writes four CMYK fractions and, for a spot ink, its name and tint, unless option bit 11 is set.
// Without withOperator the operands are left for an operator that the caller writes.
void PsWriteColour(PrintJobRecord *job, const ClrColor *colour, int withOperator, int forFill) {
    const bool separating = (job->flags & PRINT_FLAG_SEPARATIONS) != 0;
    const bool processOnly = (job->printOptions & PrintBit(11)) != 0;
    ClrColor cmyk;
    char name[PS_INK_NAME_SIZE] = {};
    int tint = 100;
    bool spot = false;
    if (colour->model == CLR_SPOT) {
        ClrColor full = *colour;
        // The CMYK values describe the ink at full strength, since the tint follows separately: an
        // ink at 40 ends in 0.40. When separating with option bit 11 set, no tint follows, so it
        // stays in the CMYK values.
        if (!(separating && processOnly)) ClrSetShort(&full, 2, 100);
        cmyk = PsToCmyk(job, &full);
        InkGetName(ClrGetShort(colour, 0), name, PS_INK_NAME_SIZE);
        tint = ClrGetShort(colour, 2);
        spot = true;
    } else if (colour->model == CLR_REGISTRATION) {
        // On plate 4 the registration colour becomes that plate's own ink at full tint; elsewhere
        // it takes the colour of the current plate.
        if (PsGetCurrentPlate(job) == 4) {
            const ClrColor plate = job->engineState->plateColour;
            cmyk = PsToCmyk(job, &plate);
            PsGetInkName(&plate, name);
            tint = 100;
            spot = true;
        } else {
            PsGetCurrentPlateColour(job, &cmyk);
        }
    } else {
        cmyk = PsToCmyk(job, colour);
    }
    PsPrintf(job, "%.2f %.2f %.2f %.2f ", cmyk.comp[0] * 0.01, cmyk.comp[1] * 0.01, cmyk.comp[2] * 0.01,
             cmyk.comp[3] * 0.01);
    if (spot && !processOnly) PsPrintf(job, "(%s) %.2f ", name, tint * 0.01);
    if (withOperator) {
        const char letter = forFill ? (spot && !processOnly ? 'x' : 'k') : (spot && !processOnly ? 'X' : 'K');
        PsPrintf(job, "%c\r\n", letter);
    }
}

void PsWriteOutlinePaint(PrintJobRecord *job, const OutlineRecord *o, int withOperator) {
    PsPrintf(job, "%d R ", o->screen.screenSwitch ? 1 : 0);
    PsScreen screen;
    PsConvertScreenRecord(&o->screen, &screen);
    PsWriteHalftoneScreen(job, &screen, 'G');
    PsWriteColour(job, &o->color, withOperator, 0);
}

void PsWriteOutline(PrintJobRecord *job, const OutlineRecord *o) {
    if (!OutlineDrawn(o)) return;
    PsOpenPiece(job);
    PsPrintf(job, "%d J %d j ", o->cap, o->join);
    if (o->flags & OUTLINE_DASHED) {
        PsPrintf(job, "[");
        const int n = o->dashCount < 10 ? o->dashCount : 10;
        for (int i = 0; i < n; ++i) PsPrintf(job, "%d ", static_cast<int16_t>(o->dashes[i]));
        PsPrintf(job, "]");
    } else {
        PsPrintf(job, "[]");
    }
    PsPrintf(job, " 0 d ");
    PsWriteOutlinePaint(job, o, 1);
    // The 1 or 0 tells @w whether a matrix lies below it on the stack.
    if (o->flags & OUTLINE_NIB_TRANSFORMED) {
        PsWriteMatrix(job, &o->transform, 0);
        PsPrintf(job, "1 ");
    } else {
        PsPrintf(job, "0 ");
    }
    // Stretch is a percentage of the width: 50 at 80 gives 40. The division can reach 0, as with 1
    // at 50, so both numbers are held at 1 or more.
    int32_t stretched = o->width * o->stretch / 100;
    if (stretched < 1) stretched = 1;
    const int32_t width = o->width < 1 ? 1 : o->width;
    PsPrintf(job, "%.5lf %.5lf %.5f ", stretched * PS_POINTS_PER_UNIT, width * PS_POINTS_PER_UNIT, o->angle * 1e-6);
    PsPrintf(job, "@w\r\n");
    PsClosePiece(job);
}

// Writes an array of stop colours with step counts, then the fountain's shape, and ends with @x in
// spot mode or @k otherwise. Without stops nothing is written.
void PsWriteFountain(PrintJobRecord *job, int steps, const FountainFill *f) {
    const int stopCount = f->stopCount < FOUNTAIN_MAX_STOPS ? f->stopCount : FOUNTAIN_MAX_STOPS;
    if (stopCount < 1) return;
    const bool processOnly = (job->printOptions & PrintBit(11)) != 0;
    const bool separating = (job->flags & PRINT_FLAG_SEPARATIONS) != 0;
    bool oneInk = false, allSpot = false;
    if (!processOnly) {
        // Stops in inks 5, 5 and 7 keep allSpot and clear oneInk; a single process stop clears
        // both. Mixed inks count as spot only when separating.
        oneInk = allSpot = true;
        for (int i = 0; i < stopCount; ++i) {
            if (!IsSpot(f->stops[i].color)) oneInk = allSpot = false;
            else if (ClrGetShort(&f->stops[i].color, 0) != ClrGetShort(&f->stops[0].color, 0)) oneInk = false;
        }
        if (allSpot && !oneInk && !separating) allSpot = false;
    }
    const bool spotMode =
        (oneInk || (allSpot && !(job->outputOptions & PrintBit(6)))) && f->blend != 1 && f->blend != 2;
    bool plateMatch = false;
    ClrColor plate = {};
    if (spotMode && !oneInk && job->engineState && job->engineState->plateColour.model == CLR_SPOT) {
        plate = job->engineState->plateColour;
        for (int i = 0; i < stopCount; ++i)
            if (IsSpot(f->stops[i].color) && ClrGetShort(&f->stops[i].color, 0) == ClrGetShort(&plate, 0))
                plateMatch = true;
    }
    // If a stop uses the plate's ink, stops in other inks become that ink at tint 0, so the plate
    // fades out there. A blend from ink 5 to ink 7, both at 100, runs from 0 to 100 on plate 7.
    // Just the copy is changed, not the record.
    auto stopColour = [&](int j) {
        ClrColor c = f->stops[j].color;
        if (spotMode && !oneInk && plateMatch && IsSpot(c) && ClrGetShort(&c, 0) != ClrGetShort(&plate, 0)) {
            ClrSetShort(&c, 0, ClrGetShort(&plate, 0));
            ClrSetShort(&c, 2, 0);
        }
        return c;
    };
    auto trap = [&](const ClrColor &c) {
        if (!spotMode && IsSpot(c) && !processOnly) PsPrintf(job, " @trp");
    };
    PsPrintf(job, "[ ");
    int remaining = steps, written = stopCount;
    for (int j = 0; j < stopCount; ++j) {
        const ClrColor c = stopColour(j);
        if (j == 0) {
            PsWriteColour(job, &c, 0, 1);
            trap(c);
            PsPrintf(job, " 0\r\n");
            // With a blend other than 3 the stops between the ends are dropped, and the last
            // colour takes all the steps.
            if (stopCount > 2 && f->blend != 3) {
                // Only the two end colours: the last stop follows with every step.
                const ClrColor last = stopColour(stopCount - 1);
                PsWriteColour(job, &last, 0, 1);
                trap(last);
                PsPrintf(job, " %d\r\n", remaining);
                written = 2;
                break;
            }
            continue;
        }
        // A middle stop gets steps by its distance from the stop before, and the last takes what
        // remains, so rounding loses none: 50 steps with stops at 0, 33 and 100 give 17 and 33.
        const int count = j == stopCount - 1 ? remaining
                                             : ::MulDiv(steps, f->stops[j].position - f->stops[j - 1].position, 100);
        // With 10 steps a distance of 4 rounds to 0. Such a stop is left out, and written is
        // lowered to match the array's entries.
        if (count <= 0) {
            --written;
            continue;
        }
        remaining -= count;
        PsWriteColour(job, &c, 0, 1);
        trap(c);
        PsPrintf(job, " %d\r\n", count);
    }
    PsPrintf(job, "] %d %d %d ", written, steps, f->blend);
    const double angle = f->angle * 1e-6;
    // Each of these four kinds pushes five numbers: angle, kind from 0 to 3, edge pad and centre.
    // Zeros stand in for the centre of a linear fountain and the angle of a radial one, so the
    // operands keep their depth.
    switch (f->kind) {
    case FOUNTAIN_LINEAR: PsPrintf(job, "%.2f 0 ", angle); PsPrintf(job, "%.2f 0 0 ", f->edgePad * 0.01); break;
    case FOUNTAIN_RADIAL: PsPrintf(job, "0 1 "); break;
    case FOUNTAIN_CONICAL: PsPrintf(job, "%.2f 2 ", angle); break;
    case FOUNTAIN_SQUARE: PsPrintf(job, "%.2f 3 ", angle); break;
    default: break;
    }
    if (f->kind == FOUNTAIN_RADIAL || f->kind == FOUNTAIN_CONICAL || f->kind == FOUNTAIN_SQUARE)
        PsPrintf(job, "%.2f %.2f %.2f ", f->edgePad * 0.01, f->centreX * 0.01, f->centreY * 0.01);
    PsPrintf(job, "%d ", f->midPointSwitch == 1 ? static_cast<int16_t>(f->midPoint) : 50);
    PsPrintf(job, "@%c\r\n", spotMode ? 'x' : 'k');
}

// Uniform and fountain fills set their attributes directly; patterns are defined first and then
// selected with pinfo @p. A null fill writes nothing.
void PsWriteFill(PrintJobRecord *job, const FillRecord *fill) {
    if (!fill) return;
    const bool collecting = PsCollecting(job);
    PsScreen screen;
    switch (fill->type) {
    case FILL_UNIFORM:
        PsOpenPiece(job);
        PsPrintf(job, " %d O ", fill->uniform.screen.screenSwitch ? 1 : 0);
        PsConvertScreenRecord(&fill->uniform.screen, &screen);
        PsWriteHalftoneScreen(job, &screen, 'g');
        PsWriteColour(job, &fill->uniform.color, 1, 1);
        if (collecting) PsPrintf(job, "}\r\n");
        break;
    case FILL_FOUNTAIN: {
        PsOpenPiece(job);
        PsPrintf(job, "%d O ", fill->fountain.screen.screenSwitch ? 1 : 0);
        PsConvertScreenRecord(&fill->fountain.screen, &screen);
        PsWriteHalftoneScreen(job, &screen, 'g');
        const int steps = fill->fountain.steps ? fill->fountain.steps : job->fountainSteps;
        PsWriteFountain(job, steps, &fill->fountain);
        if (collecting) PsPrintf(job, "}\r\n");
        break;
    }
    case FILL_POSTSCRIPT: PsWritePostScriptFill(job, fill); break;
    case FILL_MONOBITMAP1:
    case FILL_MONOBITMAP2:
        PsWriteBitmapPattern(job, fill);
        PsOpenPiece(job);
        PsPrintf(job, "pinfo @p\r\n");
        PsClosePiece(job);
        break;
    case FILL_TEXTURE:
        // Outside collecting, PsWritePathObject paints the texture together with the path. While
        // collecting, it is written as a vector pattern instead.
        if (!collecting) break;
        [[fallthrough]];
    case FILL_COLORBITMAP:
    case FILL_VECTOR: {
        // Option bit 11 is off while the pattern is written, with UseLevel2 set to match. It must
        // come back afterwards, or the job's later objects would be written without it.
        const bool level2 = !collecting && (job->outputOptions & PrintBit(11));
        if (level2) {
            job->outputOptions &= ~PrintBit(11);
            PsPrintf(job, "/UseLevel2 false def\r\n");
        }
        // Whatever the hook writes between begin and end becomes the contents of the pattern's
        // cell, so other output must stay out.
        PsBeginVectorPattern(job, fill, fill->tiled.pictureRect);
        if (job->fillRenderHook.proc) {
            PsObjectTextPause pause(job);
            job->fillRenderHook.proc(job->output, fill->tiled.tileData, job->fillRenderHook.data);
        }
        PsEndVectorPattern(job);
        if (level2) job->outputOptions |= PrintBit(11);
        PsOpenPiece(job);
        PsPrintf(job, " 0 O ");
        PsPrintf(job, "0 @%c\r\n", 'g');
        PsPrintf(job, "pinfo @p\r\n");
        PsClosePiece(job);
        break;
    }
    default: break;
    }
}

// Writes the path so that its closed figures run clockwise on balance, with y upward, and returns
// whether one is closed. It works on copies and leaves the clip operator to PaintTexture.
int PsWriteClipPath(PrintJobRecord *job, int count, const POINT *points, const uint8_t *nodes, const FillRecord *,
                    const OutlineRecord *, int integerPoints) {
    if (count <= 0) return 0;
    // Work copies as large as the path (blocks of 4096 points, grown with the path).
    const size_t room = (static_cast<size_t>(count) + 4095) / 4096 * 4096;
    std::vector<POINT> p(points, points + count);
    std::vector<uint8_t> n(nodes, nodes + count);
    p.reserve(room);
    n.reserve(room);
    double total = 0, running = 0;
    for (int i = 1; i < count; ++i) {
        if (NodeKind(n[i]) == 0) {
            running = 0;
            continue;
        }
        // Adds twice the area under the edge, taking control points as corners. The square 0,0 to
        // 0,10 to 10,10 to 10,0 gives 200 and is kept; run the other way it gives -200 and is
        // turned.
        running += (static_cast<double>(p[i - 1].y) + p[i].y) * (static_cast<double>(p[i].x) - p[i - 1].x);
        if (n[i] & 0x08) {
            total += running;
            running = 0;
        }
    }
    // Closed figures are reversed together, whatever their own direction, so a hole still runs
    // against the figure around it.
    if (total < 0) {
        int start = 0;
        while (start < count) {
            int end = start + 1;
            bool closedFigure = false;
            while (end < count && NodeKind(n[end]) != 0) {
                if (n[end] & 0x08) {
                    closedFigure = true;
                    ++end;
                    break;
                }
                ++end;
            }
            const bool last = end >= count;
            if (closedFigure || last) GduReverseFigure(&p[start], &n[start], end - start);
            while (end < count && NodeKind(n[end]) != 0) ++end;
            start = end;
        }
    }
    return PsWritePathPoints(job, count, p.data(), n.data(), integerPoints, 0, nullptr, nullptr);
}

// Returns whether a figure is closed. A path over the limit is split unless its first node carries
// 0x02; there, 0 can also mean that FountainInit failed, or FountainTerm after the pieces were
// written.
int PsWritePathObject(PrintJobRecord *job, const PsPathRecord *path) {
    const FillRecord *fill = path->fill;
    const OutlineRecord *outline = path->outline;
    if (path->count > job->maxPathPoints && !(path->count > 0 && (path->nodes[0] & 0x02))) {
        if (!FountainInit()) return 0;
        const int closed = GduPathHasClosedFigure(path->nodes, path->count);
        // The passes follow the order of painting: an outline behind the fill, the fill, then an
        // outline in front. Each piece is painted with one of them.
        if (OutlineBehind(outline)) {
            SplitRecord split = {job, nullptr, outline};
            GduSplitPathBySubpaths(path->points, path->nodes, path->count, job->maxPathPoints, outline, WriteSplitPath, &split);
        }
        if (fill && fill->type != FILL_NONE) {
            SplitRecord split = {job, fill, nullptr};
            GduSplitPathForOutput(path->points, path->nodes, path->count, job->maxPathPoints, WriteSplitPath, &split);
        }
        if (OutlineDrawn(outline) && !OutlineBehind(outline)) {
            SplitRecord split = {job, nullptr, outline};
            GduSplitPathBySubpaths(path->points, path->nodes, path->count, job->maxPathPoints, outline, WriteSplitPath, &split);
        }
        if (!FountainTerm()) return 0;
        return closed;
    }
    PsOpenPiece(job);
    int closed;
    if (fill && fill->type == FILL_TEXTURE) {
        closed = PsWriteClipPath(job, path->count, path->points, path->nodes, fill, outline, 0);
        // An outline behind is drawn first, within @gs and @gr so that the path is still there for
        // the texture's clip. Otherwise the outline follows the texture.
        if (OutlineBehind(outline)) PsPrintf(job, "@gs %s @gr\r\n", PsPaintOperator(fill, outline, closed, 0));
        if (closed) PaintTexture(job, fill);
        if (!OutlineBehind(outline)) PsPrintf(job, "%s\r\n", PsPaintOperator(fill, outline, closed, 0));
    } else {
        closed = PsWritePathPoints(job, path->count, path->points, path->nodes, 0, 1, fill, outline);
        PsPrintf(job, "%s\r\n", PsPaintOperator(fill, outline, closed, 0));
    }
    PsClosePiece(job);
    return closed;
}

int PsDrawPath(PrintJobRecord *job, int count, const POINT *points, const uint8_t *nodes, const FillRecord *fill,
               const OutlineRecord *outline, const WorldRect *bounds) {
    if (!job || (count > 0 && (!points || !nodes))) return 0;
    // A shape given without bounds is framed by its points (a curve lies within its
    // control points): fountains and patterns are laid out over the frame.
    WorldRect own;
    if (!bounds) {
        if (count < 1) return 0;
        MtxBoundsOfPoints(points, count, &own);
        bounds = &own;
    }
    PsObjectText text(job);
    const bool collecting = PsCollecting(job);
    PsPrintf(job, "@rax ");
    if (collecting) PsPrintf(job, "@sax [");
    PsPrintf(job, "%s\r\n", LoadStr(IDS_PS_OBJECT_COMMENT));
    // The frame has to come before the path: PaintTexture maps its tile onto the box that @E
    // leaves in $llx to $ury.
    PsOpenPiece(job);
    PsWritePoint(job, POINT{bounds->left, bounds->bottom}, 1);
    PsWritePoint(job, POINT{bounds->right, bounds->top}, 1);
    PsPrintf(job, "@E\r\n");
    PsClosePiece(job);
    PsWriteFill(job, fill);
    PsWriteOutline(job, outline);
    const PsPathRecord path = {count, points, nodes, fill, outline};
    PsDrawPathWithArrows(job, &path);
    if (collecting) PsPrintf(job, "] @eax");
    PsPrintf(job, "\r\n");
    return 1;
}
