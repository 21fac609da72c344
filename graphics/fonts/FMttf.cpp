// Font manager, TrueType side: glyph outlines and glyph bitmaps, the glyph rasteriser with its
// cache, and drawing runs of characters (as text, as rasterised glyphs or as filled outlines).
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/fonts/FMfntpriv.h"
#include "graphics/geometry/geometry.h"
#include "graphics/cgi/cgi.h"

namespace {

const double kPi = 3.14159265358979323846;
const char kModule[] = "FMttf";

// ---- Collecting outline points ----

}  // namespace

// Collects outline points in order while a glyph is converted. New points wait in pending and move
// to the vectors in blocks, with points and nodes kept in step index by index. The top two bits of
// a node give its kind, as the readers further down decode it with a shift by 6: 0 starts a
// figure, 1 ends a line, 2 ends a curve, 3 is a curve control point.
struct OutlineAccumulator {
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
    POINT pending[10];
    uint8_t pendingNodes[10];
    int pendingCount = 0;
    // True while the newest stored point is a figure start. AddPoint then overwrites that point
    // when another start follows.
    bool lastWasStart = false;
    // The newest point added. The converter compares it with the contour's start to decide whether
    // a closing line is needed.
    POINT last{-16000, -16000};
    bool failed = false;
};

namespace {

void Flush(OutlineAccumulator &acc) {
    acc.points.insert(acc.points.end(), acc.pending, acc.pending + acc.pendingCount);
    acc.nodes.insert(acc.nodes.end(), acc.pendingNodes, acc.pendingNodes + acc.pendingCount);
    acc.pendingCount = 0;
}

// A start right after a start replaces it, so empty figures leave no trace.
void AddPoint(OutlineAccumulator &acc, const POINT *p, uint8_t node) {
    // A null point is the request to empty the pending block. Finish relies on it, since up to ten
    // points may still be waiting there when the last contour ends.
    if (!p) {
        Flush(acc);
        return;
    }
    const bool start = node < 64;
    if (start && acc.lastWasStart) {
        // The start to be replaced is the last pending entry, or the last entry of the vectors
        // when a flush has emptied the pending block in between.
        if (acc.pendingCount) {
            acc.pending[acc.pendingCount - 1] = *p;
            acc.pendingNodes[acc.pendingCount - 1] = node;
        } else if (!acc.points.empty()) {
            acc.points.back() = *p;
            acc.nodes.back() = node;
        }
    } else {
        // The block goes out when its ten places are taken or when a new figure begins, so the
        // write below has a free place.
        if (acc.pendingCount == 10 || (start && !acc.lastWasStart)) Flush(acc);
        acc.pending[acc.pendingCount] = *p;
        acc.pendingNodes[acc.pendingCount++] = node;
    }
    acc.lastWasStart = start;
    acc.last = *p;
}

// Takes half the difference from a rather than half the sum. The division truncates toward zero,
// so the result can depend on which point comes first: from 0 to 3 gives 1, from 3 to 0 gives 2.
POINT Midpoint(POINT a, POINT b) { return POINT{a.x + (b.x - a.x) / 2, a.y + (b.y - a.y) / 2}; }

// Quadratic (p0, c, p2) as a cubic: controls at two thirds toward the quadratic control.
void QuadToCubic(OutlineAccumulator &acc, POINT p0, POINT c, POINT end) {
    // With p0 (0,0), c (30,60) and end (60,0) the controls become (20,40) and (40,40). The start
    // p0 is not added here, because it is already the last point in the accumulator.
    const POINT c1{p0.x + (c.x - p0.x) * 2 / 3, p0.y + (c.y - p0.y) * 2 / 3};
    const POINT c2{end.x + (c.x - end.x) * 2 / 3, end.y + (c.y - end.y) * 2 / 3};
    AddPoint(acc, &c1, 0xC0);
    AddPoint(acc, &c2, 0xC0);
    AddPoint(acc, &end, 0x84);
}

// Copies the bytes, so p needs no alignment. On a FIXED value, which stores the fraction word
// first and the whole part second, the little-endian result is the 16.16 number that RoundFixed
// expects.
int32_t ReadI32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return static_cast<int32_t>(v);
}
uint16_t ReadU16(const uint8_t *p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
// Every point rounds to the nearest integer, halves upward: rounding the start one way and
// the points after it another would leave a contour that returns to its start one unit short
// of it, with a spurious closing line.
// With a shift the result keeps that many bits of the fraction (6: 1/64 units).
int g_fractionBits = 0;
// Adds half of the last kept unit and shifts the rest away. With no fraction bits 2.5 (0x28000)
// gives 3 and -2.5 gives -2; with 6 bits 2.5 gives 160, which is 2.5 times 64. The sum is made in
// 64 bits because adding the half to a value near the 32-bit limit would overflow.
int32_t RoundFixed(int32_t v) {
    const int drop = 16 - g_fractionBits;
    return static_cast<int32_t>((static_cast<int64_t>(v) + (int64_t(1) << (drop - 1))) >> drop);
}
POINT FixedPoint(const uint8_t *p) { return POINT{RoundFixed(ReadI32(p)), RoundFixed(ReadI32(p + 4))}; }

// Hands the collected outline over as two malloc blocks that the caller releases with free. The
// output parameters are written on success alone; on failure both blocks are released here.
bool Finish(OutlineAccumulator &acc, POINT **points, uint8_t **nodes, int *count) {
    AddPoint(acc, nullptr, 0);
    const size_t n = acc.points.size();
    if (n > 0xFFFF) return false;  // the outline block counts its points in 16 bits
    // At least one element is requested, so an outline without points still yields non-null blocks
    // and a null result means that memory ran out.
    POINT *pts = static_cast<POINT *>(std::malloc(std::max<size_t>(n, 1) * sizeof(POINT)));
    uint8_t *nd = static_cast<uint8_t *>(std::malloc(std::max<size_t>(n, 1)));
    if (!pts || !nd) {
        std::free(pts);
        std::free(nd);
        return false;
    }
    if (n) {
        std::memcpy(pts, acc.points.data(), n * sizeof(POINT));
        std::memcpy(nd, acc.nodes.data(), n);
    }
    // Joins are marked last because the test at a point needs its neighbours, and for a figure's
    // first point that is the figure's end.
    FMMarkOutlineJoins(pts, nd, static_cast<int>(n));
    *points = pts;
    *nodes = nd;
    *count = static_cast<int>(n);
    return true;
}

}  // namespace

// Turns the contour records of GetGlyphOutline into points and nodes, with quadratic curves raised
// to cubics. Coordinates are whole units unless g_fractionBits is set around the call. Any
// malformed record returns 0 with the outputs left null; a size of 0 succeeds with an empty
// outline.
int FMConvertTrueTypeOutline(const uint8_t *buffer, uint32_t size, POINT **points, uint8_t **nodes, int *count) {
    if (!points || !nodes || !count) return 0;
    *points = nullptr;
    *nodes = nullptr;
    *count = 0;
    if (!buffer && size) return 0;
    OutlineAccumulator acc;
    uint32_t pos = 0;
    while (pos < size) {
        // Contour header: byte size, type, start point; every read stays inside the header's
        // bytes and the header inside the buffer.
        if (size - pos < 16) return 0;
        const uint32_t cb = static_cast<uint32_t>(ReadI32(buffer + pos));
        // The lower bound also guarantees progress: a contour of fewer than 16 bytes could not
        // hold its own header, and one of 0 bytes would keep the loop at the same position
        // forever.
        if (cb < 16 || cb > size - pos) return 0;
        const uint8_t *h = buffer + pos;
        const POINT start{RoundFixed(ReadI32(h + 8)), RoundFixed(ReadI32(h + 12))};
        // A contour that turns out to hold nothing but this start is overwritten by the start of
        // the next contour.
        AddPoint(acc, &start, 0x08);
        POINT current = start;
        uint32_t rp = 16;
        while (rp < cb) {
            if (cb - rp < 4) return 0;
            const uint16_t type = ReadU16(h + rp);
            const uint16_t c = ReadU16(h + rp + 2);
            // Compares by division so that a large count cannot overflow a product. With cb 40 and
            // rp 16, 20 bytes remain after the record's own header, which is room for 2 points of
            // 8 bytes.
            if ((cb - rp - 4) / 8 < c) return 0;
            const uint8_t *pts = h + rp + 4;
            if (type == TT_PRIM_LINE) {
                for (int g = 0; g < c; ++g) {
                    current = FixedPoint(pts + 8 * g);
                    AddPoint(acc, &current, 0x44);
                }
            } else if (type == TT_PRIM_QSPLINE) {
                // A quadratic record needs at least one control point and the end point.
                if (c < 2) return 0;
                // Successive controls imply an on-curve point halfway between them, and the last
                // point is a real end. Three points A, B, C after a current point P give two
                // curves: P, A, mid(A,B) and then mid(A,B), B, C.
                for (int g = 0; g <= c - 2; ++g) {
                    const POINT ctl = FixedPoint(pts + 8 * g);
                    const POINT next = FixedPoint(pts + 8 * (g + 1));
                    const POINT end = (g == c - 2) ? next : Midpoint(ctl, next);
                    QuadToCubic(acc, current, ctl, end);
                    current = end;
                }
            } else if (type == TT_PRIM_CSPLINE) {
                // Each cubic takes two controls and an end, so a count that is not a multiple of
                // three would make the loop read past the record.
                if (c == 0 || c % 3) return 0;
                for (int g = 0; g < c; g += 3) {
                    const POINT c1 = FixedPoint(pts + 8 * g), c2 = FixedPoint(pts + 8 * (g + 1));
                    current = FixedPoint(pts + 8 * (g + 2));
                    AddPoint(acc, &c1, 0xC0);
                    AddPoint(acc, &c2, 0xC0);
                    AddPoint(acc, &current, 0x84);
                }
            } else {
                return 0;  // an unknown record would drop curves silently
            }
            rp += 4 + 8u * c;
        }
        // The format leaves a contour's closing line implied. It is written out here because the
        // rasteriser follows the points as they come and adds no closing edge of its own.
        if (acc.last.x != start.x || acc.last.y != start.y) AddPoint(acc, &start, 0x48);
        pos += cb;
        // Stops after the contour that exceeds the limit, before more memory is spent on the rest;
        // Finish applies the same limit to the final total.
        if (acc.points.size() + static_cast<size_t>(acc.pendingCount) > 0xFFFF) return 0;
    }
    return Finish(acc, points, nodes, count) ? 1 : 0;
}

// Compares the directions of the two legs meeting at p1 and calls the join smooth below 15
// degrees. The difference is first wrapped into half a turn either way: directions of 175 and -175
// degrees differ by 350, which becomes -10 and counts as smooth. A leg of zero length is given
// direction 0.
int FMIsSmoothJoin(const POINT *p0, const POINT *p1, const POINT *p2) {
    const double dx1 = p1->x - p0->x, dy1 = p1->y - p0->y, dx2 = p2->x - p1->x, dy2 = p2->y - p1->y;
    const double a1 = (dx1 == 0 && dy1 == 0) ? 0 : std::atan2(dy1, dx1);
    const double a2 = (dx2 == 0 && dy2 == 0) ? 0 : std::atan2(dy2, dx2);
    double d = a1 - a2;
    if (d < -kPi) d += 2 * kPi;
    if (d > kPi) d -= 2 * kPi;
    return d > -kPi / 12 && d < kPi / 12;
}

// Works figure by figure, a figure being a start node and the nodes of 64 and above that follow
// it. It sets 0x08 on the first and last node of a figure that has extent and recomputes the join
// bits of its on-curve nodes; kinds and points stay unchanged.
void FMMarkOutlineJoins(const POINT *points, uint8_t *nodes, int count) {
    int s = 0;
    while (s < count) {
        int e = s + 1;
        while (e < count && nodes[e] >= 64) ++e;
        const int last = e - 1;
        // When the last point repeats the start, the leg between them has no direction, so the
        // point before it serves as the start's predecessor.
        int lastDistinct = last;
        if (last > s && points[last].x == points[s].x && points[last].y == points[s].y) lastDistinct = last - 1;
        if (lastDistinct > s) {
            nodes[s] |= 0x08;
            nodes[last] |= 0x08;
        }
        for (int i = s; i <= last; ++i) {
            if (nodes[i] >= 0xC0) continue;  // control points carry no join
            const int pred = (i == s) ? lastDistinct : i - 1;
            // The figure is treated as a ring: after the last point comes the one following the
            // start, since the last point normally lies on the start itself.
            const int succ = (i == last) ? (s + 1 <= last ? s + 1 : s) : i + 1;
            // Old join bits go first, so running this again on marked nodes gives the same result.
            // The smooth bit is set just where a curve leaves the point, which a control point as
            // successor shows.
            nodes[i] &= static_cast<uint8_t>(~0x30);
            if (nodes[succ] >= 0xC0 && FMIsSmoothJoin(&points[pred], &points[i], &points[succ])) nodes[i] |= 0x10;
        }
        s = e;
    }
}

// Each handle is zeroed after it is freed, because FMGetGlyphOutline takes a nonzero entry for a
// valid cached outline. With the zero it builds the outline anew.
void FMFreeSlotOutlines(FontSlot *slot) {
    for (MemHandle &h : slot->outlineCache)
        if (h) {
            MemFree(h);
            h = 0;
        }
}

// ---- Outlines of realised fonts ----

namespace {

// Fetches one glyph through GDI and converts it, in device pixels of dc with fractionBits extra
// bits. Returns 0 when GDI or the conversion fails, and 1 with null arrays and a count of 0 for a
// glyph without an outline, so callers must look at the count before the points.
int FMGetTrueTypeOutline(HDC dc, uint16_t code, POINT **points, uint8_t **nodes, int *count, int fractionBits) {
    GLYPHMETRICS gm;
    // FIXED lists the fraction before the whole part, so {0, 1} is 1.0.
    MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    // The design outline, not the one fitted to the pixel grid of the font's own size: it is
    // transformed, scaled and rasterised at other resolutions afterwards.
    const UINT format = GGO_NATIVE | GGO_UNHINTED;
    // Most outlines fit this buffer and come in one call; a larger one fails it (a buffer too
    // small is refused whole) and is asked for its size first.
    uint8_t local[4096];
    uint8_t *buffer = local;
    MemHandle h = 0;
    DWORD size = GetGlyphOutlineA(dc, code, format, &gm, sizeof local, local, &identity);
    if (size == GDI_ERROR) {
        size = GetGlyphOutlineA(dc, code, format, &gm, 0, nullptr, &identity);
        if (size == GDI_ERROR) return 0;
        // The second call must deliver exactly the size announced by the first; anything else
        // releases the block and fails.
        if (size && (!MemAllocLockChecked(&h, &buffer, size, kModule, __LINE__) ||
                     GetGlyphOutlineA(dc, code, format, &gm, size, buffer, &identity) != size)) {
            if (h) MemFree(h);
            return 0;
        }
    }
    if (size == 0) {
        *points = nullptr;
        *nodes = nullptr;
        *count = 0;
        return 1;
    }
    // Set just for this conversion and put back to 0 afterwards, so that other callers of
    // FMConvertTrueTypeOutline get whole units.
    g_fractionBits = fractionBits;
    const int ok = FMConvertTrueTypeOutline(buffer, size, points, nodes, count);
    g_fractionBits = 0;
    if (h) MemFree(h);
    return ok;
}

// The slot's outline context: a memory context of the screen with the slot's font selected,
// made at the slot's first outline and kept while the slot holds that font. A font above 8000
// pixels is rendered k times smaller through the context's mapping and scaled back up.
HDC FMSlotOutlineDC(FontSlot *s, int *k) {
    *k = s->deviceHeight > 8000 ? s->deviceHeight / 8000 + 1 : 1;
    // The factor above is worked out even when the context already exists, since callers need it
    // to scale the outline back. Heights up to 8000 give 1, 8001 gives 2 and 20000 gives 3.
    if (s->outlineDC) return s->outlineDC;
    if (!s->gdiFont) return nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return nullptr;
    // The window is k times the viewport, so k logical units fall on one pixel and the selected
    // font comes out k times smaller.
    if (*k > 1) {
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowExtEx(dc, *k * 100, *k * 100, nullptr);
        SetViewportExtEx(dc, 100, 100, nullptr);
    }
    // The context's original font is remembered because FMReleaseOutlineDC has to select it again
    // before the context goes.
    s->outlineDCFont = SelectObject(dc, s->gdiFont);
    s->outlineDC = dc;
    return dc;
}

}  // namespace

// Must run before the slot's font is deleted or replaced: GDI does not delete a font that is still
// selected, and a context kept from the old font would go on delivering its outlines. Does nothing
// when no context was made.
void FMReleaseOutlineDC(FontSlot *s) {
    if (!s->outlineDC) return;
    SelectObject(s->outlineDC, s->outlineDCFont);
    DeleteDC(s->outlineDC);
    s->outlineDC = nullptr;
    s->outlineDCFont = nullptr;
}

namespace {

// The outline in the font context's logical units times 2^fractionBits: the rasteriser asks
// for 1/64 units, so that small glyphs keep the precision of the font's own outline.
int BuildOutline(FontHandle font, uint16_t code, POINT **points, uint8_t **nodes, int *count, int fractionBits) {
    FontSlot *s = FMSlotOf(font);
    if (!s || !points || !nodes || !count) return 0;
    *points = nullptr;
    *nodes = nullptr;
    *count = 0;
    // The slot whose font supplies the glyph: the requested one, or its linked small-capitals font
    // for a lower-case letter.
    FontSlot *use = s;
    const uint32_t caps = (s->styleWord >> FM_CAPITALS_SHIFT) & 3;
    bool switched = false;
    // Capitals modes 1 and 2 turn the whole text into capitals of the same font. Mode 3 also draws
    // capitals, but takes those that were lower case from the linked font.
    if (caps == 1 || caps == 2) code = FMUpperCode(code);
    if (caps == 3) {
        if (FMIsSmallCapsLower(code)) {
            use = FMSlotOf(s->linkedFont);
            if (!use) return 0;
            // The linked font is selected in its context while the outline is made; the end of the
            // function selects the requested slot's font again on every path that passes here.
            SelectObject(use->context->hdc, use->selectedFont);
            switched = true;
        }
        code = FMUpperCode(code);
    }
    int ok = 0;
    int k = 1;
    HDC dc = nullptr;
    if (FMFontHasChar(font, code) && (use->faceKind == 0 || use->faceKind == 1) &&
        (dc = FMSlotOutlineDC(use, &k))) {
        // The outline arrives in device pixels, reduced by k. The factor f takes it to logical
        // units: a scaledSize of 600 that covers 100 pixels gives f = 6 with k = 1. A device size
        // of 0 falls back to 1.0 so that nothing is divided by zero.
        const int deviceScaled = std::abs(CGIScaleLPtoDPY(use->context, use->scaledSize));
        AffineMatrix back;
        MtxIdentity(&back);
        const double f = k * (deviceScaled ? static_cast<double>(use->scaledSize) / deviceScaled : 1.0);
        MtxScaleAbout(&back, f, f, 0, 0);
        if (use->faceKind == 1) {
            ok = FMGetTrueTypeOutline(dc, code, points, nodes, count, fractionBits);
        } else {
            FMAtmForceCreate();
            FMAtmForceExactWidth();
            AffineMatrix am;
            MtxIdentity(&am);
            // The matrix asks for the same reduced pixel size that the TrueType branch receives,
            // so the one matrix back serves both kinds of face.
            const double sz = static_cast<double>(use->deviceHeight) / k;
            MtxScaleAbout(&am, sz, sz, 0, 0);
            ok = FMGetAtmOutline(dc, code, &am, points, nodes, count);
            // This outline comes in whole units, so multiplying merely brings it to the scale the
            // caller asked for; unlike the TrueType branch it gains no finer detail.
            for (int i = 0; ok && i < *count; ++i) {
                (*points)[i].x *= 1 << fractionBits;
                (*points)[i].y *= 1 << fractionBits;
            }
        }
        if (ok && *count) {
            // The order matters: scale to logical units first, then turn by the negative of the
            // font's rotation, then shift along the unrotated vertical axis. Shifting before the
            // rotation would move the glyph sideways as well.
            MtxTransformPoints(*points, &back, *count);
            if (use->faceKind == 1 && use->totalRotation) {
                AffineMatrix r;
                MtxIdentity(&r);
                MtxRotate(&r, -use->totalRotation);
                MtxTransformPoints(*points, &r, *count);
            }
            // The shift is cut to whole logical units before the fraction bits are applied, so 2.7
            // units become 2, which is 128 at 6 bits. Whole-unit and 1/64 outlines therefore move
            // by the same distance.
            const int shift = static_cast<int>(use->baselineShift[1] * use->scale) * (1 << fractionBits);
            if (shift)
                for (int i = 0; i < *count; ++i) (*points)[i].y += shift;
            (*nodes)[0] |= 0x02;
        }
    }
    if (switched) SelectObject(s->context->hdc, s->selectedFont);
    return ok;
}

}  // namespace

int FMBuildGlyphOutline(FontHandle font, uint16_t code, POINT **points, uint8_t **nodes, int *count) {
    return BuildOutline(font, code, points, nodes, count, 0);
}

// The outline of FMBuildGlyphOutline with both axes multiplied by the slot's widthFactor. The
// arrays belong to the caller, who frees them.
int FMGetUnscaledOutline(FontHandle font, uint16_t code, POINT **points, uint8_t **nodes, int *count) {
    if (!FMBuildGlyphOutline(font, code, points, nodes, count)) return 0;
    FontSlot *s = FMSlotOf(font);
    if (s->widthFactor != 1.0 && *count) {
        AffineMatrix m;
        MtxIdentity(&m);
        MtxScaleAbout(&m, s->widthFactor, s->widthFactor, 0, 0);
        MtxTransformPoints(*points, &m, *count);
    }
    return 1;
}

// Returns the outline packed in one memory block that belongs to the caller: the count in 16 bits
// at offset 0, the points from offset 4, then one node byte per point. For 10 points the nodes
// begin at 84 and the block has 102 bytes.
int FMGetGlyphOutline(FontHandle font, uint16_t code, MemHandle *block, void **address) {
    FontSlot *s = FMSlotOf(font);
    if (!s || !block || !address) return 0;
    *block = 0;
    *address = nullptr;
    if (code < 256 && s->outlineCache[code]) {
        // The caller gets a duplicate, so changing or freeing it leaves the slot's cached block
        // alone.
        MemHandle copy = MemDuplicate(1, s->outlineCache[code]);
        void *p = copy ? MemLock(copy, 0) : nullptr;
        if (!p) {
            if (copy) MemFree(copy);
            return 0;
        }
        *block = copy;
        *address = p;
        return 1;
    }
    POINT *pts = nullptr;
    uint8_t *nodes = nullptr;
    int n = 0;
    if (!FMGetUnscaledOutline(font, code, &pts, &nodes, &n)) return 0;
    MemHandle h = 0;
    uint8_t *p = nullptr;
    int ok = MemAllocLock(&h, &p, static_cast<uint32_t>(9 * n + 12));
    if (ok) {
        const uint16_t n16 = static_cast<uint16_t>(n);
        std::memcpy(p, &n16, 2);
        if (n) {
            std::memcpy(p + 4, pts, static_cast<size_t>(n) * 8);
            std::memcpy(p + 4 + 8 * n, nodes, static_cast<size_t>(n));
        }
        // Codes below 256 are kept for the next request, as a separate duplicate that lives until
        // FMFreeSlotOutlines.
        if (code < 256) s->outlineCache[code] = MemDuplicate(1, h);
        *block = h;
        *address = p;
    }
    std::free(pts);
    std::free(nodes);
    return ok;
}

// ---- Glyph bitmaps ----

int FMGetGlyphBitmap(FontHandle font, uint16_t code, GlyphBitmapBox *box, MemHandle *block, void **bits,
                     int *byteCount, const AffineMatrix *matrix) {
    // Tries up to three sources in turn: GDI's own glyph bitmap, the type service for faces of
    // kind 0, then the character drawn as text. The result has ink bits set to 1 and rows padded
    // to 16 bits, and the box has y pointing up. The block belongs to the caller.
    FontSlot *s = FMSlotOf(font);
    if (!s || !box || !block || !bits || !byteCount) return 0;
    *block = 0;
    *bits = nullptr;
    *byteCount = 0;
    std::memset(box, 0, sizeof *box);
    int size = 0;
    FaceInfo info;
    if (!FMGetSizeOfFont(font, &size, 1) || !FMGetFaceInfo(s->faceIndex, &info)) return 0;
    const bool symbolOnly = (info.infoFlags & INFO_SYMBOL) && !(info.infoFlags & INFO_TEXT);
    // In a font with text characters, codes whose low byte is 32 or less count as blank: the call
    // succeeds with an empty box, no block and a byte count of 0.
    if (!symbolOnly && (code & 0xFF) <= 32) return 1;
    uint16_t first, last, def;
    if (!FMGetFontCharRange(font, &first, &last, &def)) return 0;
    // A code outside the font's range is shown as the font's default character.
    if (code < first || code > last) code = def;
    // A TrueType face's bitmaps come through the slot's outline context where its mapping is the
    // screen's own (up to 8000 pixels); the drawn fallback below puts back what it sets there.
    int k = 1;
    HDC kept = s->faceKind == 1 ? FMSlotOutlineDC(s, &k) : nullptr;
    if (k != 1) kept = nullptr;
    HDC mem = kept;
    HGDIOBJ oldFont = nullptr;
    if (!kept) {
        HDC screen = GetDC(nullptr);
        mem = CreateCompatibleDC(screen);
        ReleaseDC(nullptr, screen);
        if (!mem) return 0;
        oldFont = SelectObject(mem, s->gdiFont);
    }
    int ok = 0;
    MemHandle h = 0;
    if (s->faceKind == 1) {
        AffineMatrix m = matrix ? *matrix : g_fmIdentity;
        MAT2 mat;
        // Splits a number into the signed whole part and the fraction that is added to it. 1.5
        // becomes 1 and 0x8000; -0.5 becomes -1 and 0x8000.
        auto fx = [](double v) {
            const int32_t f = static_cast<int32_t>(v * 65536.0);
            FIXED r;
            r.value = static_cast<short>(f >> 16);
            r.fract = static_cast<WORD>(f & 0xFFFF);
            return r;
        };
        mat.eM11 = fx(m.a);
        // The two mixed terms cross over: c, the share of x in the new y, belongs in eM12, and b,
        // the share of y in the new x, in eM21.
        mat.eM12 = fx(m.c);
        mat.eM21 = fx(m.b);
        mat.eM22 = fx(m.d);
        GLYPHMETRICS gm;
        const DWORD need = GetGlyphOutlineA(mem, code, GGO_BITMAP, &gm, 0, nullptr, &mat);
        // GDI pads bitmap rows to 32 bits while callers get 16-bit rows. A glyph 10 pixels wide
        // has rows of 4 bytes here and 2 bytes in the result.
        const uint32_t row32 = (gm.gmBlackBoxX + 31) / 32 * 4, row16 = (gm.gmBlackBoxX + 15) / 16 * 2;
        // A size that does not match the reported box would make the row arithmetic wrong, so such
        // a glyph is left to the drawn fallback.
        if (need != GDI_ERROR && need && need == row32 * gm.gmBlackBoxY) {
            uint8_t *p = nullptr;
            if (MemAllocLock(&h, &p, need) && GetGlyphOutlineA(mem, code, GGO_BITMAP, &gm, need, p, &mat) == need) {
                // Closes the rows up in place from the top. A row's new position is never behind
                // its old one, so no row is overwritten before it has been moved.
                if (row16 != row32)
                    for (uint32_t y = 0; y < gm.gmBlackBoxY; ++y) std::memmove(p + y * row16, p + y * row32, row16);
                box->left = gm.gmptGlyphOrigin.x;
                box->top = gm.gmptGlyphOrigin.y;
                box->right = box->left + static_cast<int>(gm.gmBlackBoxX);
                box->bottom = box->top - static_cast<int>(gm.gmBlackBoxY);
                *byteCount = static_cast<int>(row16 * gm.gmBlackBoxY);
                *bits = p;
                ok = 1;
            } else if (h) {
                MemFree(h);
                h = 0;
            }
        }
    }
    // Takes a drawn 1-bit bitmap (ink black) out as the glyph's bits, ink 1.
    auto takeBits = [&](HBITMAP bmp, int w, int ht) {
        // Ink was drawn black, which is 0 in a 1-bit bitmap. Inverting the bitmap gives ink the
        // value 1 that the result promises.
        PatBlt(mem, 0, 0, w, ht, DSTINVERT);
        const int rowBytes = (w + 15) / 16 * 2;
        uint8_t *p = nullptr;
        if (!MemAllocLock(&h, &p, static_cast<uint32_t>(rowBytes * ht))) return false;
        GetBitmapBits(bmp, rowBytes * ht, p);
        *byteCount = rowBytes * ht;
        *bits = p;
        return true;
    };
    if (!ok && s->faceKind == 0) {
        // The service renders the character; its box (y down) gives the bitmap's size.
        FMAtmForceCreate();
        FMAtmForceExactWidth();
        AffineMatrix m = matrix ? *matrix : g_fmIdentity;
        // The position is dropped and the size multiplied in, so the box is measured around the
        // character's own origin.
        m.tx = m.ty = 0;
        MtxScaleAbout(&m, size, size, 0, 0);
        int32_t fixed[6];
        FMMatrixToAtmFixed(&m, fixed, 1);
        char text[2];
        int n = 0;
        if (code > 255) text[n++] = static_cast<char>(code >> 8);
        text[n++] = static_cast<char>(code & 0xFF);
        RECT sb{};
        if (FMAtmBBox(mem, 0, 0, text, n, fixed, 0, &sb)) {
            const int w = sb.right - sb.left, ht = sb.bottom - sb.top;
            // An empty box, a bitmap above 32768 bytes or a size above 500 is left to the drawn
            // fallback.
            if (w > 0 && ht > 0 && (w + 7) / 8 * ht <= 0x8000 && size <= 500) {
                HBITMAP bmp = CreateBitmap(w, ht, 1, 1, nullptr);
                if (bmp) {
                    HGDIOBJ oldBmp = SelectObject(mem, bmp);
                    PatBlt(mem, 0, 0, w, ht, WHITENESS);
                    RECT unused{};
                    // Moves the drawing by the box's corner. A box from (-3,-20) to (9,4) is drawn
                    // with its origin at (3,20) and fills a 12 by 24 bitmap exactly.
                    FMAtmBBox(mem, -sb.left, -sb.top, text, n, fixed, 1, &unused);
                    if (takeBits(bmp, w, ht)) {
                        box->left = sb.left;
                        box->right = sb.right;
                        box->top = -sb.top;
                        box->bottom = -sb.bottom;
                        ok = 1;
                    }
                    // The bitmap must be out of the context before it is deleted, and a slot's
                    // kept context has to get its former bitmap back.
                    SelectObject(mem, oldBmp);
                    DeleteObject(bmp);
                }
            }
        }
    }
    if (!ok) {
        // Drawn fallback: the character as text in a cell of the font's widest character.
        TEXTMETRICA tm{};
        GetTextMetricsA(mem, &tm);
        const int w = std::max<int>(1, tm.tmMaxCharWidth), ht = std::max<int>(1, tm.tmHeight);
        HBITMAP bmp = CreateBitmap(w, ht, 1, 1, nullptr);
        if (bmp) {
            HGDIOBJ oldBmp = SelectObject(mem, bmp);
            PatBlt(mem, 0, 0, w, ht, WHITENESS);
            const int bkMode = SetBkMode(mem, TRANSPARENT);
            const UINT align = SetTextAlign(mem, TA_TOP | TA_LEFT);
            char text[2];
            int n = 0;
            if (code > 255) text[n++] = static_cast<char>(code >> 8);
            text[n++] = static_cast<char>(code & 0xFF);
            TextOutA(mem, 0, 0, text, n);
            if (takeBits(bmp, w, ht)) {
                // The bitmap covers the whole character cell, so the box runs from the ascent down
                // to the descent instead of fitting the ink. The matrix plays no part in this
                // branch.
                box->left = 0;
                box->top = tm.tmAscent;
                box->right = w;
                box->bottom = -tm.tmDescent;
                ok = 1;
            }
            SetBkMode(mem, bkMode);
            SetTextAlign(mem, align);
            SelectObject(mem, oldBmp);
            DeleteObject(bmp);
        }
    }
    if (!kept) {
        SelectObject(mem, oldFont);
        DeleteDC(mem);
    }
    if (ok) *block = h;
    return ok;
}

// ---- Glyph rasteriser ----
//
// One glyph at a time: the outline under the font's residual transform, scan-converted at 1/64
// pixel with the even-odd rule (each crossing inverts the rest of its row), then thin parts
// kept by a drop-out rule. Bit 1 is background, 0 ink; the top row first, rows padded to 16 bits.

namespace {

// Limits of the rasteriser. A glyph above the side or byte limit is refused and drawn as a filled
// outline instead. At 352 by 352 pixels a glyph needs 44 times 352 = 15488 bytes and fits; at 368
// by 368 it needs 16928 and does not.
enum { kMaxGlyphSide = 2000, kMaxGlyphBytes = 16000, kMaxCrossings = 512, kCacheRoom = 400 };

// Sub-pixel precision of the scan conversion: 1/64 pixel. At 1/16 an edge of Wine's outlines
// (which come a few hundredths of a percent off the nominal size) lands on a pixel centre
// often enough to cost small glyphs a column of pixels.
enum { kSubShift = 6, kSub = 1 << kSubShift, kHalfSub = kSub / 2, kBias = 0x10000 };

// The one current glyph, filled by FMRasterizeGlyph and read by the blits. The origin is the pixel
// position of the bitmap's top left corner relative to the character's reference point, with y
// pointing up.
struct RasterGlyph {
    int width = 0, height = 0, xOrigin = 0, yOrigin = 0, rowBytes = 0;
    MemHandle bitsHandle = 0;
    uint8_t *bits = nullptr;
    uint32_t capacity = 0;
};
RasterGlyph g_glyph;

struct CrossingRecord {
    int32_t coord;  // sub-pixel units + kBias
    int32_t line;   // the row's y or the column's x, sub-pixel units
};

// Where the outline crosses pixel rows and pixel columns, for the drop-out pass. A full list sets
// its overflow flag and drops further records; the row inversion that forms the glyph goes on
// regardless.
struct Crossings {
    CrossingRecord rows[kMaxCrossings];
    int rowCount;
    bool rowOverflow;
    CrossingRecord cols[kMaxCrossings];
    int colCount;
    bool colOverflow;
};
// One glyph's crossings, kept between glyphs: only the counts start each glyph anew.
Crossings g_crossings;

// The key holds everything the bitmap depends on: besides the character, face, style and the
// glyph transform, the context's device scale and the printer's scaling, so that a glyph made
// for one context is never handed to another of a different resolution.
struct GlyphKey {
    uint16_t code;
    int32_t face;
    uint32_t style;
    double a, b, c, d;
    double sx, sy;
    int32_t fx, fy;
};

struct GlyphCacheEntry {
    GlyphKey key;
    MemHandle bitmap;  // int32 width, height, x origin, y origin, then the bits
};

// A sorted table with a fixed number of places. No entry is replaced: once 400 glyphs are stored,
// further ones are rasterised at each use until the cache is freed.
struct GlyphCache {
    int32_t count;
    GlyphCacheEntry entries[kCacheRoom];
};
MemHandle g_cacheHandle = 0;

// Null until FMInitGlyphCache has run. Lookups then miss and stores do nothing, so glyphs are
// still made, just not kept.
GlyphCache *LockCache() { return g_cacheHandle ? static_cast<GlyphCache *>(MemLock(g_cacheHandle, 0)) : nullptr; }

template <typename T>
int Cmp(T x, T y) {
    return x < y ? -1 : x > y ? 1 : 0;
}

// Gives a total order over the keys, the sign telling which is larger. The style word is compared
// byte by byte, not by value; that is enough because insertion and search use the same order.
int FMCompareGlyphKey(const GlyphKey &k1, const GlyphKey &k2) {
    if (int r = Cmp(k1.code, k2.code)) return r;
    if (int r = Cmp(k1.face, k2.face)) return r;
    if (int r = std::memcmp(&k1.style, &k2.style, 4)) return r < 0 ? -1 : 1;
    const double x1[] = {k1.a, k1.b, k1.c, k1.d, k1.sx, k1.sy};
    const double x2[] = {k2.a, k2.b, k2.c, k2.d, k2.sx, k2.sy};
    for (int i = 0; i < 6; ++i)
        if (int r = Cmp(x1[i], x2[i])) return r;
    if (int r = Cmp(k1.fx, k2.fx)) return r;
    return Cmp(k1.fy, k2.fy);
}

// Entries are kept in descending key order. Returns the hit's index, or -1 with the insertion
// index in *insertAt.
int FMFindCachedGlyph(const GlyphKey &key, int *insertAt) {
    GlyphCache *cache = LockCache();
    if (!cache) return -1;
    // Keys up to low are larger than the one sought and keys from high on are smaller; both bounds
    // start outside the table. With keys 9, 5, 2 and a search for 4, mid 1 moves low to 1, mid 2
    // moves high to 2, and 2 is the place to insert.
    int low = -1, high = cache->count;
    while (high - low > 1) {
        const int mid = (low + high) / 2;
        const int r = FMCompareGlyphKey(key, cache->entries[mid].key);
        if (r == 0) return mid;
        if (r > 0)
            high = mid;
        else
            low = mid;
    }
    *insertAt = high;
    return -1;
}

// Copies the current glyph into the table. The index at must come from the miss for this same key,
// with no store in between, or the order breaks. When the table is full or memory is short the
// glyph is simply not kept; it can still be drawn.
void FMStoreCachedGlyph(const GlyphKey &key, int at) {
    GlyphCache *cache = LockCache();
    const uint32_t bytes = static_cast<uint32_t>(g_glyph.rowBytes * g_glyph.height);
    if (!cache || cache->count >= kCacheRoom || bytes > kMaxGlyphBytes) return;
    MemHandle h = 0;
    int32_t *p = nullptr;
    // Allocated before any entry moves, so a failure leaves the table as it was. The 16 bytes hold
    // the four integers in front of the bits.
    if (!MemAllocLock(&h, &p, 16 + bytes)) return;
    p[0] = g_glyph.width;
    p[1] = g_glyph.height;
    p[2] = g_glyph.xOrigin;
    p[3] = g_glyph.yOrigin;
    std::memcpy(p + 4, g_glyph.bits, bytes);
    std::memmove(&cache->entries[at + 1], &cache->entries[at],
                 static_cast<size_t>(cache->count - at) * sizeof(GlyphCacheEntry));
    cache->entries[at].key = key;
    cache->entries[at].bitmap = h;
    ++cache->count;
}

// Makes room for a glyph's bits. The buffer grows but never shrinks here, and growing may move it,
// so pointers to earlier bits must not be kept.
bool GrowBits(uint32_t bytes) {
    if (bytes <= g_glyph.capacity && g_glyph.bits) return true;
    const bool ok = g_glyph.bitsHandle ? MemReAllocLock(&g_glyph.bitsHandle, &g_glyph.bits, bytes)
                                       : MemAllocLock(&g_glyph.bitsHandle, &g_glyph.bits, bytes);
    if (!ok) return false;
    g_glyph.capacity = bytes;
    return true;
}

// Inks one pixel by clearing its bit; positions outside the bitmap are ignored. The leftmost pixel
// is the highest bit, so column 10 clears 0x20 in byte 1.
void FMSetGlyphPixel(int col, int row) {
    if (col < 0 || row < 0 || col >= g_glyph.width || row >= g_glyph.height) return;
    g_glyph.bits[row * g_glyph.rowBytes + (col >> 3)] &= static_cast<uint8_t>(~(0x80 >> (col & 7)));
}

void FMInvertRowFrom(int row, int col) {
    if (row >= g_glyph.height || col >= g_glyph.width) return;
    if (row < 0) row = 0;
    if (col < 0) col = 0;
    uint8_t *r = g_glyph.bits + row * g_glyph.rowBytes;
    // Handles the partial first byte, then goes on with whole bytes. From column 3 the mask is
    // 0x1F and the loop starts at byte 1. Two calls, from column 3 and from column 6, leave just
    // columns 3 to 5 inverted, which is how pairs of crossings fill a span.
    if (col & 7) {
        r[col >> 3] ^= static_cast<uint8_t>(0xFF >> (col & 7));
        col = (col | 7) + 1;
    }
    for (int b = col >> 3; b < g_glyph.rowBytes; ++b) r[b] ^= 0xFF;
    // Padding bits beyond the width never show: the blit copies only `width` columns.
}

int PixelOf(int v) { return v >> kSubShift; }  // arithmetic shift floors

// Records where an edge passes pixel centres, which lie at 64k + 32. The range includes the lower
// end and excludes the upper one, so a vertex shared by two edges is not counted twice. Column
// crossings serve the drop-out pass alone; row crossings also invert the bitmap.
void FMAddEdge(Crossings &cr, int x1, int y1, int x2, int y2) {
    if (x1 != x2) {
        const int lo = std::min(x1, x2), hi = std::max(x1, x2);
        const int xr = x1 > x2 ? x1 : x2, yr = x1 > x2 ? y1 : y2;
        const int xl = x1 > x2 ? x2 : x1, yl = x1 > x2 ? y2 : y1;
        // Starts at the first centre not below lo. For an edge from 100 to 300 that is k = 2, and
        // the centres hit are 160, 224 and 288.
        for (int k = PixelOf(lo - kHalfSub + kSub - 1); kSub * k + kHalfSub < hi; ++k) {
            const int x = kSub * k + kHalfSub;
            if (x < lo) continue;
            // Interpolates from the end with the larger x whichever way the edge runs, so two
            // figures sharing an edge in opposite directions get identical crossings. The product
            // needs 64 bits.
            const int y = yr + static_cast<int>(static_cast<int64_t>(x - xr) * (yl - yr) / (xl - xr));
            if (cr.colCount < kMaxCrossings)
                cr.cols[cr.colCount++] = CrossingRecord{y + kBias, x};
            else
                cr.colOverflow = true;
        }
    }
    if (y1 != y2) {
        const int lo = std::min(y1, y2), hi = std::max(y1, y2);
        const int yu = y1 > y2 ? y1 : y2, xu = y1 > y2 ? x1 : x2;
        const int yd = y1 > y2 ? y2 : y1, xd = y1 > y2 ? x2 : x1;
        for (int k = PixelOf(lo - kHalfSub + kSub - 1); kSub * k + kHalfSub < hi; ++k) {
            const int y = kSub * k + kHalfSub;
            if (y < lo) continue;
            const int x = xu + static_cast<int>(static_cast<int64_t>(y - yu) * (xd - xu) / (yd - yu));
            if (cr.rowCount < kMaxCrossings)
                cr.rows[cr.rowCount++] = CrossingRecord{x + kBias, y};
            else
                cr.rowOverflow = true;
            // Adding half a pixel before flooring selects the first pixel whose centre lies right
            // of the crossing: x = 95 starts at pixel 1, whose centre is 96, while x = 96 starts
            // at pixel 2. The row is subtracted from the origin because y points up and rows run
            // down.
            FMInvertRowFrom(g_glyph.yOrigin - PixelOf(y), PixelOf(x + kHalfSub) - g_glyph.xOrigin);
        }
    }
}

// Halves the curve until each leg of its control polygon is shorter than two pixels, counted as
// horizontal plus vertical distance, and then uses the polygon itself as edges. The first half is
// handled by recursion and the second by the loop.
void FMAddBezierEdges(Crossings &cr, POINT p0, POINT p1, POINT p2, POINT p3) {
    auto leg = [](POINT a, POINT b) { return std::abs(b.x - a.x) + std::abs(b.y - a.y); };
    while (leg(p0, p1) >= 2 * kSub || leg(p1, p2) >= 2 * kSub || leg(p2, p3) >= 2 * kSub) {
        auto half = [](POINT a, POINT b) { return POINT{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
        const POINT q0 = half(p0, p1), q1 = half(p1, p2), q2 = half(p2, p3);
        const POINT r0 = half(q0, q1), r1 = half(q1, q2);
        const POINT m = half(r0, r1);
        FMAddBezierEdges(cr, p0, q0, r0, m);
        p0 = m;
        p1 = r1;
        p2 = q2;
    }
    FMAddEdge(cr, p0.x, p0.y, p1.x, p1.y);
    FMAddEdge(cr, p1.x, p1.y, p2.x, p2.y);
    FMAddEdge(cr, p2.x, p2.y, p3.x, p3.y);
}

// Orders by line and then by position along it, so that neighbouring records of one line form the
// entry and exit of a span. FMFixDropouts takes them two at a time and depends on this.
void FMSortCrossings(CrossingRecord *r, int n) {
    auto less = [](const CrossingRecord &a, const CrossingRecord &b) {
        return a.line < b.line || (a.line == b.line && a.coord < b.coord);
    };
    for (int gap = n / 3; gap > 0; gap /= 2)
        for (int i = gap; i < n; ++i) {
            const CrossingRecord t = r[i];
            int j = i;
            for (; j >= gap && less(t, r[j - gap]); j -= gap) r[j] = r[j - gap];
            r[j] = t;
        }
    // A final pass with gap 1 when n / 3 skipped it.
    for (int i = 1; i < n; ++i) {
        const CrossingRecord t = r[i];
        int j = i;
        for (; j >= 1 && less(t, r[j - 1]); --j) r[j] = r[j - 1];
        r[j] = t;
    }
}

// Two crossings of one line closer than two pixels: ink the pixel between them.
void FMFixDropouts(Crossings &cr) {
    // An incomplete list would pair the wrong crossings and ink pixels outside the glyph, so after
    // an overflow the pass is skipped for that direction.
    if (!cr.rowOverflow) {
        FMSortCrossings(cr.rows, cr.rowCount);
        for (int i = 0; i + 1 < cr.rowCount; i += 2) {
            const int d = std::abs(cr.rows[i + 1].coord - cr.rows[i].coord);
            if (cr.rows[i].line != cr.rows[i + 1].line) continue;
            const int row = g_glyph.yOrigin - PixelOf(cr.rows[i].line);
            if (d >= 1 && d < 2 * kSub) {
                // Crossings at 70 and 90 enclose no pixel centre, so their two inversions both
                // start at pixel 1 and cancel out. The middle, 80, lies in pixel 1, which is inked
                // here and keeps the thin stem visible.
                const int mid = (cr.rows[i].coord + cr.rows[i + 1].coord) / 2 - kBias;
                FMSetGlyphPixel(PixelOf(mid) - g_glyph.xOrigin, row);
            }
            // Inverting from a crossing leaves out a pixel whose centre lies exactly on the
            // span's left end, while one on its right end is in: take both ends alike.
            const int left = std::min(cr.rows[i].coord, cr.rows[i + 1].coord) - kBias;
            // With the left end at 96, the centre of pixel 1, the inversion began at pixel 2; this
            // test finds the exact hit and inks pixel 1.
            if (((left - kHalfSub) & (kSub - 1)) == 0 && d > 0)
                FMSetGlyphPixel(PixelOf(left - kHalfSub) - g_glyph.xOrigin, row);
        }
    }
    // The same rule along the columns saves thin horizontal strokes that pass between two rows of
    // pixel centres.
    if (!cr.colOverflow) {
        FMSortCrossings(cr.cols, cr.colCount);
        for (int i = 0; i + 1 < cr.colCount; i += 2) {
            const int d = std::abs(cr.cols[i + 1].coord - cr.cols[i].coord);
            if (d >= 1 && d < 2 * kSub && cr.cols[i].line == cr.cols[i + 1].line) {
                const int mid = (cr.cols[i].coord + cr.cols[i + 1].coord) / 2 - kBias;
                FMSetGlyphPixel(PixelOf(cr.cols[i].line) - g_glyph.xOrigin, g_glyph.yOrigin - PixelOf(mid));
            }
        }
    }
}

// The font was realised at a whole number of pixels (scaledSize); this factor brings its
// outline back to the exact requested size times the matrix scale, so that a glyph drawn
// through a matrix lands where the matrix puts it and not up to half a pixel of size short.
double SizeCorrection(const FontSlot *s) {
    // For a requested size of 10.3, a scale of 10 and a realised size of 100 the factor is 1.03. A
    // realised size that is not positive gives 1.0.
    return s->scaledSize > 0 ? s->requestedSize * s->scale / s->scaledSize : 1.0;
}

// The printer reports its scaling as exponents of two, so 2 means a factor of 4. Both factors stay
// 1 when the escape is unsupported or fails, and an exponent outside 0 to 7 leaves its own axis at
// 1.
void PrinterScaling(CGIContext *ctx, int *fx, int *fy) {
    *fx = *fy = 1;
    POINT p{0, 0};
    int query = 14;  // GETSCALINGFACTOR
    if (Escape(ctx->hdc, QUERYESCSUPPORT, sizeof query, reinterpret_cast<LPCSTR>(&query), nullptr) > 0 &&
        Escape(ctx->hdc, 14, 0, nullptr, &p) > 0) {
        if (p.x >= 0 && p.x < 8) *fx = 1 << p.x;
        if (p.y >= 0 && p.y < 8) *fy = 1 << p.y;
    }
}

// Rounds halves upward for negative values too, -2.5 to -2, so glyphs on both sides of the origin
// round the same way. A plain cast would cut toward zero.
int FloorHalf(double v) { return static_cast<int>(std::floor(v + 0.5)); }

}  // namespace

// May be called repeatedly; an existing table and its glyphs are kept.
int FMInitGlyphCache() {
    if (g_cacheHandle) return 1;
    g_cacheHandle = MemAlloc(1, 0, sizeof(GlyphCache));
    return g_cacheHandle ? 1 : 0;
}

// Frees the bitmaps before the table that lists them, then the current glyph's buffer. Bits
// obtained from FMRasterizeGlyph are invalid afterwards.
int FMFreeGlyphCache() {
    if (GlyphCache *cache = LockCache())
        for (int i = 0; i < cache->count; ++i) MemFree(cache->entries[i].bitmap);
    if (g_cacheHandle) MemFree(g_cacheHandle);
    g_cacheHandle = 0;
    if (g_glyph.bitsHandle) MemFree(g_glyph.bitsHandle);
    g_glyph = RasterGlyph();
    return 1;
}

int FMGlyphCacheCount() {
    GlyphCache *cache = LockCache();
    return cache ? cache->count : 0;
}

// Leaves the glyph in g_glyph, from the cache or freshly scan-converted, and reports its measures
// through those pointers that are not null. The bits stay valid until the next call. Returns 0
// when the outline cannot be built or the glyph exceeds the limits, which FMDrawOutlineRun answers
// by filling the outline.
int FMRasterizeGlyph(CGIContext *ctx, FontHandle font, uint16_t code, int *width, int *height, int *xOrigin,
                     int *yOrigin, const uint8_t **bits) {
    FontSlot *s = FMSlotOf(font);
    if (!s || !ctx) return 0;
    AffineMatrix m = s->residualMatrix;
    // The bitmap depends on shape alone; the position is added by the blit, so one cached glyph
    // serves every place.
    m.tx = m.ty = 0;
    const double exact = SizeCorrection(s);
    m.a *= exact;
    m.b *= exact;
    m.c *= exact;
    m.d *= exact;
    const double size = std::max(1, std::abs(s->deviceHeight));
    int fx, fy;
    PrinterScaling(ctx, &fx, &fy);
    const double winX = std::abs(ctx->windowExtX ? ctx->windowExtX : 1), winY = std::abs(ctx->windowExtY ? ctx->windowExtY : 1);
    const double sx = std::abs(ctx->viewportExtX) / winX, sy = std::abs(ctx->viewportExtY) / winY;
    // The matrix enters multiplied by the pixel height, so two sizes of one face get different
    // keys. It must be built before the matrix is divided by 64 below.
    const GlyphKey key{code, s->faceIndex, s->styleWord, m.a * size, m.b * size, m.c * size, m.d * size, sx, sy, fx, fy};
    int insertAt = 0;
    const int hit = FMFindCachedGlyph(key, &insertAt);
    // A hit is copied into g_glyph, so the blits find the glyph in the same place whether it was
    // cached or not.
    if (hit >= 0) {
        const int32_t *p = static_cast<const int32_t *>(MemLock(LockCache()->entries[hit].bitmap, 0));
        const int rowBytes = (p[0] + 15) / 16 * 2;
        const uint32_t bytes = static_cast<uint32_t>(rowBytes * p[1]);
        if (!p || bytes > kMaxGlyphBytes || !GrowBits(bytes)) return 0;
        g_glyph.width = p[0];
        g_glyph.height = p[1];
        g_glyph.xOrigin = p[2];
        g_glyph.yOrigin = p[3];
        g_glyph.rowBytes = rowBytes;
        std::memcpy(g_glyph.bits, p + 4, bytes);
    } else {
        POINT *pts = nullptr;
        uint8_t *nodes = nullptr;
        int n = 0;
        if (!BuildOutline(font, code, &pts, &nodes, &n, 6)) return 0;
        // The outline comes in 1/64 units of the context's logical space.
        m.a /= 64;
        m.b /= 64;
        m.c /= 64;
        m.d /= 64;
        int ok = 0;
        Crossings &cr = g_crossings;
        // A block that runs once: each break leaves it with ok still 0 and reaches the shared
        // release of the outline arrays.
        do {
            int left = 0, right = 0, top = 0, bottom = 0;
            if (n) {
                long minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
                for (int i = 1; i < n; ++i) {
                    minX = std::min<long>(minX, pts[i].x);
                    maxX = std::max<long>(maxX, pts[i].x);
                    minY = std::min<long>(minY, pts[i].y);
                    maxY = std::max<long>(maxY, pts[i].y);
                }
                // All four corners are transformed because a rotation or slant can make any of
                // them the extreme one. Control points are part of the box, and a Bézier curve
                // never leaves the hull of its controls, so the curves fit as well.
                const double cx[4] = {double(minX), double(maxX), double(maxX), double(minX)};
                const double cy[4] = {double(minY), double(minY), double(maxY), double(maxY)};
                bool inRange = true;
                for (int i = 0; i < 4; ++i) {
                    const double tx = m.a * cx[i] + m.b * cy[i], ty = m.c * cx[i] + m.d * cy[i];
                    const double dxv = std::floor(tx * sx + 0.5), dyv = std::floor(ty * sy + 0.5);
                    // Tested while still a floating-point value, since converting one outside the
                    // int range is undefined.
                    if (std::fabs(dxv) > 1e9 || std::fabs(dyv) > 1e9) {
                        inRange = false;
                        break;
                    }
                    const int px = static_cast<int>(dxv) / fx, py = static_cast<int>(dyv) / fy;
                    if (i == 0 || px < left) left = px;
                    if (i == 0 || px > right) right = px;
                    if (i == 0 || py > top) top = py;
                    if (i == 0 || py < bottom) bottom = py;
                }
                if (!inRange) break;
            }
            if (left < -kMaxGlyphSide || right > kMaxGlyphSide || bottom < -kMaxGlyphSide || top > kMaxGlyphSide)
                break;
            // Leaves room around the box. With left 3 and right 10 the width is 9 and the origin
            // 2, so the bitmap covers columns 2 to 10. An outline without points gives a 2 by 2
            // bitmap of pure background, which is cached like any other glyph.
            const int w = std::abs(right - left) + 2, h = std::abs(top - bottom) + 2;
            if (w > kMaxGlyphSide || h > kMaxGlyphSide) break;
            const int rowBytes = (w + 15) / 16 * 2;
            if (rowBytes * h > kMaxGlyphBytes || !GrowBits(static_cast<uint32_t>(rowBytes * h))) break;
            cr.rowCount = cr.colCount = 0;
            cr.rowOverflow = cr.colOverflow = false;
            g_glyph.width = w;
            g_glyph.height = h;
            g_glyph.rowBytes = rowBytes;
            g_glyph.xOrigin = left - 1;
            g_glyph.yOrigin = top + 1;
            // All bits start as background, and the edges then invert from there. This must come
            // before the first edge is added.
            std::memset(g_glyph.bits, 0xFF, static_cast<size_t>(rowBytes * h));
            POINT cur{0, 0}, ctl[2];
            int ctlCount = 0;
            for (int i = 0; i < n; ++i) {
                const double tx = m.a * pts[i].x + m.b * pts[i].y, ty = m.c * pts[i].x + m.d * pts[i].y;
                const POINT p{FloorHalf(tx * kSub / winX * std::abs(ctx->viewportExtX)) / fx,
                              FloorHalf(ty * kSub / winY * std::abs(ctx->viewportExtY)) / fy};
                // The kinds seen here are 0 for a start, 1 for a line, 3 for a control point and 2
                // for the end of a curve.
                const int kind = nodes[i] >> 6;
                if (kind == 0) {
                    cur = p;
                    ctlCount = 0;
                } else if (kind == 1) {
                    FMAddEdge(cr, cur.x, cur.y, p.x, p.y);
                    cur = p;
                } else if (kind == 3) {
                    // Further controls are counted but not stored, so the two-element array is not
                    // overrun.
                    if (ctlCount < 2) ctl[ctlCount] = p;
                    ++ctlCount;
                } else {
                    if (ctlCount >= 2) FMAddBezierEdges(cr, cur, ctl[0], ctl[1], p);
                    cur = p;
                    ctlCount = 0;
                }
            }
            // Runs after all edges, when the lists are complete, and before the store, so that the
            // cached copy already holds the repaired pixels.
            FMFixDropouts(cr);
            FMStoreCachedGlyph(key, insertAt);
            ok = 1;
        } while (false);
        std::free(pts);
        std::free(nodes);
        if (!ok) return 0;
    }
    if (width) *width = g_glyph.width;
    if (height) *height = g_glyph.height;
    if (xOrigin) *xOrigin = g_glyph.xOrigin;
    if (yOrigin) *yOrigin = g_glyph.yOrigin;
    if (bits) *bits = g_glyph.bits;
    return 1;
}

// The raster operation for the glyph blits follows the target's drawing mode. GlyphBlitter reads
// it once at its first glyph, so the mode must not change during a run.
DWORD FMGlyphRop(CGIContext *ctx) { return GetROP2(ctx->hdc) == R2_NOTCOPYPEN ? 0x8B0666 : 0xB8074A; }

namespace {

// A metafile records every call: drawing into one keeps the calls it always made.
bool IsMetafile(CGIContext *ctx) {
    const DWORD type = CGIDeviceObjectType(ctx->hdc);
    return type == OBJ_METADC || type == OBJ_ENHMETADC;
}

// The target's attributes that drawing characters sets, put back by Restore or at the end:
// saving and restoring the whole context costs more than the text output of a short run.
class DrawAttributes {
public:
    explicit DrawAttributes(HDC dc) : dc_(dc) {}
    ~DrawAttributes() { Restore(); }
    DrawAttributes(const DrawAttributes &) = delete;
    DrawAttributes &operator=(const DrawAttributes &) = delete;
    void Save() {
        // A second Save without a Restore keeps the first values; otherwise the attributes set for
        // drawing would be remembered as the originals.
        if (saved_) return;
        bkMode_ = GetBkMode(dc_);
        textColour_ = GetTextColor(dc_);
        bkColour_ = GetBkColor(dc_);
        align_ = GetTextAlign(dc_);
        stretchMode_ = GetStretchBltMode(dc_);
        saved_ = true;
    }
    // Only what differs is set again.
    void Restore() {
        if (!saved_) return;
        if (GetBkMode(dc_) != bkMode_) SetBkMode(dc_, bkMode_);
        if (GetTextColor(dc_) != textColour_) SetTextColor(dc_, textColour_);
        if (GetBkColor(dc_) != bkColour_) SetBkColor(dc_, bkColour_);
        if (GetTextAlign(dc_) != align_) SetTextAlign(dc_, align_);
        if (GetStretchBltMode(dc_) != stretchMode_) SetStretchBltMode(dc_, stretchMode_);
        // Allows another Save after a pause and turns the destructor's call into nothing when the
        // attributes are already back.
        saved_ = false;
    }

private:
    HDC dc_;
    bool saved_ = false;
    int bkMode_ = 0, stretchMode_ = 0;
    COLORREF textColour_ = 0, bkColour_ = 0;
    UINT align_ = 0;
};

// Blits the glyph just rasterised (g_glyph) onto a target, for a run of glyphs: the memory
// context and its 1-bit bitmap are made at the first glyph and the bitmap grown for a larger
// one; the target's attributes are set before the first blit and put back at Pause (before
// anything else is drawn) or at the end.
class GlyphBlitter {
public:
    explicit GlyphBlitter(CGIContext *ctx) : ctx_(ctx), attributes_(ctx->hdc) {}
    ~GlyphBlitter() {
        if (mem_) {
            // The context's own bitmap goes back in first, so that the blitter's bitmap is no
            // longer selected when it is deleted.
            SelectObject(mem_, oldBitmap_);
            DeleteDC(mem_);
        }
        if (bitmap_) DeleteObject(bitmap_);
    }
    GlyphBlitter(const GlyphBlitter &) = delete;
    GlyphBlitter &operator=(const GlyphBlitter &) = delete;

    void Blit(int x, int y) {
        if (!g_glyph.bits || g_glyph.width <= 0) return;
        if (!mem_) {
            rop_ = FMGlyphRop(ctx_);
            PrinterScaling(ctx_, &fx_, &fy_);
            mem_ = CreateCompatibleDC(ctx_->hdc);
            if (!mem_) return;
        }
        if (!Fit(g_glyph.width, g_glyph.height)) return;
        // The position is converted to device units and the glyph's origin is added in pixels. The
        // vertical origin is subtracted because it counts upward: at y = 200 with an origin of 13
        // and a factor of 1 the top row lands on 187.
        POINT p{x, y};
        CGILPtoDP(ctx_, &p, &p, 1);
        HDC dc = ctx_->hdc;
        // Set at the first blit and again after a Pause, so consecutive glyphs pay for the
        // attribute calls just once.
        if (!applied_) {
            attributes_.Save();
            SetBkMode(dc, TRANSPARENT);
            SetStretchBltMode(dc, COLORONCOLOR);
            // A 1-bit source takes the text colour for 0 and the background colour for 1.
            SetTextColor(dc, RGB(0, 0, 0));
            SetBkColor(dc, RGB(255, 255, 255));
            applied_ = true;
        }
        StretchBlt(dc, p.x + fx_ * g_glyph.xOrigin, p.y - fy_ * g_glyph.yOrigin, fx_ * g_glyph.width,
                   fy_ * g_glyph.height, mem_, 0, 0, g_glyph.width, g_glyph.height, rop_);
    }
    void Pause() {
        attributes_.Restore();
        applied_ = false;
    }

private:
    // The glyph's bits in the bitmap's top left corner; rows of another length are copied
    // to the bitmap's row length first.
    bool Fit(int w, int h) {
        if (!bitmap_ || w > bitmapWidth_ || h > bitmapHeight_) {
            // Neither side ever shrinks: a 70 by 20 glyph after a 64 by 64 bitmap gives 70 by 64.
            // This keeps the number of new bitmaps in a run small.
            const int bw = std::max({w, bitmapWidth_, 64}), bh = std::max({h, bitmapHeight_, 64});
            HBITMAP grown = CreateBitmap(bw, bh, 1, 1, nullptr);
            if (!grown) return false;
            HGDIOBJ out = SelectObject(mem_, grown);
            // The first selection returns the context's own bitmap, which the destructor needs.
            // Later selections return the blitter's previous bitmap, which is then out of the
            // context and can be deleted.
            if (!bitmap_) oldBitmap_ = out;
            if (bitmap_) DeleteObject(bitmap_);
            bitmap_ = grown;
            bitmapWidth_ = bw;
            bitmapHeight_ = bh;
        }
        const int stride = (bitmapWidth_ + 15) / 16 * 2;
        if (stride == g_glyph.rowBytes)
            return SetBitmapBits(bitmap_, static_cast<DWORD>(stride * h), g_glyph.bits) != 0;
        // SetBitmapBits takes rows of the bitmap's own length one after another. Bytes to the
        // right of the glyph may be left from an earlier one; they do not show because the blit
        // copies just the glyph's width.
        rows_.resize(static_cast<size_t>(stride * h));
        for (int r = 0; r < h; ++r)
            std::memcpy(rows_.data() + r * stride, g_glyph.bits + r * g_glyph.rowBytes,
                        static_cast<size_t>(g_glyph.rowBytes));
        return SetBitmapBits(bitmap_, static_cast<DWORD>(stride * h), rows_.data()) != 0;
    }

    CGIContext *ctx_;
    DrawAttributes attributes_;
    bool applied_ = false;
    DWORD rop_ = 0;
    int fx_ = 1, fy_ = 1;
    HDC mem_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
    int bitmapWidth_ = 0, bitmapHeight_ = 0;
    std::vector<uint8_t> rows_;
};

}  // namespace

// Draws the current glyph once with objects made for this call, for targets where GlyphBlitter's
// shared state is not used, such as metafiles. Having no glyph to draw counts as success.
int FMBlitGlyph(CGIContext *ctx, int x, int y) {
    if (!ctx || !g_glyph.bits || g_glyph.width <= 0) return 1;
    const DWORD rop = FMGlyphRop(ctx);
    POINT p{x, y};
    CGILPtoDP(ctx, &p, &p, 1);
    int fx, fy;
    PrinterScaling(ctx, &fx, &fy);
    HDC dc = ctx->hdc;
    const int saved = SaveDC(dc);
    SetBkMode(dc, TRANSPARENT);
    SetStretchBltMode(dc, COLORONCOLOR);
    // A 1-bit source takes the text colour for 0 and the background colour for 1.
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    // The glyph's rows are already padded to 16 bits, the layout CreateBitmap expects, so the bits
    // need no repacking.
    HBITMAP bmp = CreateBitmap(g_glyph.width, g_glyph.height, 1, 1, g_glyph.bits);
    HDC mem = CreateCompatibleDC(dc);
    if (bmp && mem) {
        HGDIOBJ old = SelectObject(mem, bmp);
        StretchBlt(dc, p.x + fx * g_glyph.xOrigin, p.y - fy * g_glyph.yOrigin, fx * g_glyph.width, fy * g_glyph.height,
                   mem, 0, 0, g_glyph.width, g_glyph.height, rop);
        SelectObject(mem, old);
    }
    if (mem) DeleteDC(mem);
    if (bmp) DeleteObject(bmp);
    RestoreDC(dc, saved);
    return 1;
}

// ---- Drawing ----

int FMGetSolidBrushColor(CGIContext *ctx, COLORREF *colour, int *pure) {
    *pure = 0;
    // Selecting another brush returns the current one, and a metafile records just that.
    HGDIOBJ current = IsMetafile(ctx) ? nullptr : GetCurrentObject(ctx->hdc, OBJ_BRUSH);
    if (!current) {
        // Finds the brush by exchange: a stock brush goes in, the previous one comes out and is
        // selected again at once.
        current = SelectObject(ctx->hdc, GetStockObject(WHITE_BRUSH));
        if (!current) return 0;
        SelectObject(ctx->hdc, current);
    }
    LOGBRUSH lb{};
    if (!GetObjectA(current, sizeof lb, &lb)) return 0;
    *colour = lb.lbColor;
    *pure = lb.lbStyle == BS_SOLID && GetNearestColor(ctx->hdc, lb.lbColor) == lb.lbColor;
    return 1;
}

// Reports technology 11 as a raster printer, so that FMDrawGdiRun can treat such a device like
// one.
int FMDeviceTechnology(CGIContext *ctx) {
    const int tech = CGIFixedDeviceCaps(ctx->hdc, TECHNOLOGY);
    return tech == 11 ? DT_RASPRINTER : tech;
}

namespace {

const int kBatchRoom = 100;

// Characters gathered for one text call. The positions and charBytes are indexed by character,
// text and advances by byte, so after a double-byte character the two indexes differ.
struct TextBatch {
    POINT logical[kBatchRoom];
    POINT device[kBatchRoom];
    char text[kBatchRoom];
    int y;
    INT advances[kBatchRoom];
    uint8_t charBytes[kBatchRoom];
    int bytes;
    int chars;
};
// One shared batch, emptied at the start and end of FMDrawTextBatches; two runs cannot be gathered
// at the same time.
TextBatch g_batch;

// Sends the batch as one text call and empties it even when the call fails. An empty batch
// succeeds without drawing.
int FlushBatch(FontSlot *s, POINT shift) {
    TextBatch &b = g_batch;
    if (!b.chars) return 1;
    MtxTransformPoints(b.logical, &s->requestMatrix, b.chars);
    CGILPtoDP(s->context, b.logical, b.device, b.chars);
    // One advance per text byte: a double-byte character's advance sits on its lead byte.
    int byte = 0, sum = 0;
    for (int i = 0; i < b.chars; ++i) {
        int adv = 0;
        if (i + 1 < b.chars) {
            if (s->totalRotation == 0) {
                // Advances are differences of device positions that were converted independently,
                // so rounding does not add up along the line. The last character has no successor
                // and gets 0. A single, a double and a single-byte character at 0, 10 and 30 give
                // the advances 10, 20, 0, 0.
                adv = b.device[i + 1].x - b.device[i].x;
            } else {
                const double dx = b.device[i + 1].x - b.device[0].x, dy = b.device[i + 1].y - b.device[0].y;
                adv = static_cast<int>(std::sqrt(dx * dx + dy * dy)) - sum;
            }
        }
        sum += adv;
        b.advances[byte++] = adv;
        if (b.charBytes[i] == 2) b.advances[byte++] = 0;
    }
    const int ok = CGIExtTextOut(s->context, b.logical[0].x + shift.x, b.logical[0].y + shift.y, 0, nullptr, b.text,
                                 b.bytes, b.advances);
    b.bytes = b.chars = 0;
    return ok ? 1 : 0;
}

}  // namespace

// Draws a run as GDI text in as few calls as possible. Characters outside the font's range are
// skipped without moving the others, since each has its own position. Returns 0 as soon as one
// call fails, when earlier batches may already be on the target.
int FMDrawTextBatches(FontSlot *s, const uint16_t *codes, int count, const int32_t *positions, COLORREF colour) {
    CGIContext *ctx = s->context;
    const bool metafile = IsMetafile(ctx);
    DrawAttributes attributes(ctx->hdc);
    if (metafile)
        CGISaveDC(ctx);
    else
        attributes.Save();
    SetBkMode(ctx->hdc, TRANSPARENT);
    SetTextColor(ctx->hdc, colour);
    SetTextAlign(ctx->hdc, TA_BASELINE);
    POINT shift{static_cast<LONG>(s->baselineShift[0] * s->scale), static_cast<LONG>(s->baselineShift[1] * s->scale)};
    // Extents of equal sign mean that logical y runs downward, where an upward shift has to be
    // negative.
    if ((ctx->windowExtY < 0) == (ctx->viewportExtY < 0)) shift.y = -shift.y;
    {
        AffineMatrix r = s->residualMatrix;
        // The shift is a distance, not a place, so the matrix is applied without its translation.
        r.tx = r.ty = 0;
        MtxTransformPoints(&shift, &r, 1);
    }
    uint16_t first = s->textMetrics.tmFirstChar;
    // The metrics' last character is a single byte here and cannot express double-byte codes, so
    // Shift-JIS fonts get their own upper bound.
    uint16_t last = s->textMetrics.tmCharSet == SHIFTJIS_CHARSET ? FM_SHIFTJIS_LAST : s->textMetrics.tmLastChar;
    TextBatch &b = g_batch;
    b.bytes = b.chars = 0;
    int ok = 1;
    for (int i = 0; i < count && ok; ++i) {
        const uint16_t code = codes[i];
        if (code < first || code > last) continue;
        const int need = code > 255 ? 2 : 1;
        // Positions are stored as x, y pairs. One text call has one baseline, so a new y ends the
        // batch; with a rotated font each character goes out alone.
        const int y = positions[2 * i + 1];
        // Flush by characters and by bytes: 99 double-byte characters would need 198 bytes.
        if (b.chars && (y != b.y || b.chars >= 99 || b.bytes + need > kBatchRoom || s->totalRotation != 0))
            ok = FlushBatch(s, shift);
        if (!ok) break;
        if (!b.chars) b.y = y;
        if (need == 2) b.text[b.bytes++] = static_cast<char>(code >> 8);
        b.text[b.bytes++] = static_cast<char>(code & 0xFF);
        b.logical[b.chars] = POINT{positions[2 * i], y};
        b.charBytes[b.chars++] = static_cast<uint8_t>(need);
    }
    if (ok) ok = FlushBatch(s, shift);
    // After a failed call the characters still gathered are dropped, so they cannot turn up in the
    // next run.
    b.bytes = b.chars = 0;
    if (metafile) CGIRestoreDC(ctx, -1);
    return ok;
}

namespace {

// A closed ring (its last point repeats the first) started one point later.
void FMRotatePolygon(POINT *p, int n) {
    if (n < 3) return;
    std::memmove(p, p + 1, static_cast<size_t>(n - 1) * sizeof(POINT));
    p[n - 1] = p[0];
}

// PolyPolygon joins rings whose starts coincide; move such starts apart.
void FMSeparatePolygonStarts(POINT *points, const INT *counts, int polygons) {
    int start = 0;
    for (int k = 0; k < polygons; ++k) {
        POINT *poly = points + start;
        const int n = counts[k];
        auto clashes = [&]() {
            int s2 = 0;
            for (int j = 0; j < k; ++j) {
                if (points[s2].x == poly[0].x && points[s2].y == poly[0].y) return true;
                s2 += counts[j];
            }
            return false;
        };
        // Tries each corner of the ring as its start until one differs from the starts of all
        // earlier rings.
        for (int t = 0; t < n - 1 && clashes(); ++t) FMRotatePolygon(poly, n);
        // When every corner clashes, the start is moved by one unit, and its repeat at the end
        // with it so that the ring stays closed.
        if (clashes()) {
            ++poly[0].x;
            ++poly[n - 1].x;
        }
        start += n;
    }
}

}  // namespace

// Flattens an outline to polygons and fills it with the brush selected in ctx. The matrix takes
// outline units to device units, and dx and dy are added in the latter. Having nothing to fill
// returns 1; 0 means the outline is too complex, a curve could not be split or GDI failed.
int FMFillOutline(CGIContext *ctx, int dx, int dy, const POINT *points, const uint8_t *nodes, int count,
                  const AffineMatrix *matrix) {
    AffineMatrix m = matrix ? *matrix : g_fmIdentity;
    m.tx += dx;
    m.ty += dy;
    // Segments per curve, halved until the estimated total fits in 8192 points. 400 curves need
    // 12800 at 32 segments, so 16 are used for 6400. A start counts as 2 to allow for the closing
    // point.
    int steps = 32;
    auto estimate = [&](int pc) {
        long e = 0;
        for (int i = 0; i < count; ++i) {
            const int kind = nodes[i] >> 6;
            e += kind == 0 ? 2 : kind == 1 ? 1 : kind == 2 ? pc : 0;
        }
        return e;
    };
    while (estimate(steps) > 8192 && steps > 1) steps /= 2;
    if (estimate(steps) > 8192) return 0;
    std::vector<POINT> pts;
    std::vector<INT> counts;
    pts.reserve(static_cast<size_t>(estimate(steps)) + 4);
    size_t polyStart = 0;
    auto closePoly = [&]() {
        // Closes the ring collected since polyStart by repeating its start. A ring needs four
        // points with that repeat, a triangle being the smallest; anything less has no area and is
        // removed again.
        const size_t n = pts.size() - polyStart;
        if (n == 0) return;
        if (pts.back().x != pts[polyStart].x || pts.back().y != pts[polyStart].y) pts.push_back(pts[polyStart]);
        const size_t m2 = pts.size() - polyStart;
        if (m2 > 3)
            counts.push_back(static_cast<INT>(m2));
        else
            pts.resize(polyStart);
        polyStart = pts.size();
    };
    POINT prev{0, 0}, ctl[2];
    int ctlCount = 0;
    for (int i = 0; i < count && counts.size() < 100; ++i) {
        const POINT p = points[i];
        const int kind = nodes[i] >> 6;
        if (kind == 0) {
            closePoly();
            pts.push_back(p);
            ctlCount = 0;
        } else if (kind == 1) {
            if (pts.size() == polyStart) pts.push_back(prev);
            if (pts.back().x != p.x || pts.back().y != p.y) pts.push_back(p);
        } else if (kind == 3) {
            if (ctlCount < 2) ctl[ctlCount] = p;
            ++ctlCount;
        } else {
            if (pts.size() == polyStart) pts.push_back(prev);
            if (ctlCount >= 2) {
                POINT seg[4] = {prev, ctl[0], ctl[1], p};
                // The split gives steps + 1 points, the first being the curve's start, which is
                // already in the list. Points that repeat their predecessor are left out.
                std::vector<POINT> out(static_cast<size_t>(steps) + 1);
                if (BezSplitBezier(seg, out.data(), steps) < 0) return 0;
                for (int j = 1; j <= steps; ++j)
                    if (pts.back().x != out[j].x || pts.back().y != out[j].y) pts.push_back(out[j]);
            } else if (pts.back().x != p.x || pts.back().y != p.y) {
                pts.push_back(p);
            }
            ctlCount = 0;
        }
        if (kind != 3) prev = p;  // a curve runs from the last point on the outline
    }
    // Rings closed before this hold an exact copy of their start, which the matrix sends to the
    // same point, so they stay closed. The last ring is closed afterwards.
    if (!pts.empty()) MtxTransformPoints(pts.data(), &m, static_cast<int>(pts.size()));
    closePoly();
    if (counts.empty()) return 1;
    HDC dc = ctx->hdc;
    const int saved = SaveDC(dc);
    // The alternate mode is the even-odd rule that the rasteriser uses, so large filled glyphs
    // have the same holes as small ones. The null pen keeps the fill from gaining a border.
    SetPolyFillMode(dc, ALTERNATE);
    SelectObject(dc, GetStockObject(NULL_PEN));
    BOOL ok;
    if (counts.size() == 1) {
        ok = Polygon(dc, pts.data(), counts[0]);
    } else {
        // All rings go out in a single call, because counters such as the hole in an o stay open
        // just when inner and outer ring are filled together.
        FMSeparatePolygonStarts(pts.data(), counts.data(), static_cast<int>(counts.size()));
        ok = PolyPolygon(dc, pts.data(), counts.data(), static_cast<int>(counts.size()));
    }
    RestoreDC(dc, saved);
    return ok ? 1 : 0;
}

namespace {

int FMDrawOutlineRun(FontSlot *s, FontHandle font, int count, const uint16_t *codes, const int32_t *positions) {
    CGIContext *ctx = s->context;
    // Codes up to 32 are passed over here, which saves building outlines for spaces and control
    // characters.
    const uint16_t first = std::max<uint16_t>(s->textMetrics.tmFirstChar, 33);
    const uint16_t last = s->textMetrics.tmCharSet == SHIFTJIS_CHARSET ? FM_SHIFTJIS_LAST : s->textMetrics.tmLastChar;
    AffineMatrix m = s->residualMatrix;
    m.tx = m.ty = 0;
    const double winX = std::abs(ctx->windowExtX ? ctx->windowExtX : 1), winY = std::abs(ctx->windowExtY ? ctx->windowExtY : 1);
    const double sx = std::abs(ctx->viewportExtX) / winX, sy = std::abs(ctx->viewportExtY) / winY;
    // The outline's y points up; device rows run down.
    const double exact = SizeCorrection(s);
    // Takes outline units straight to device pixels for FMFillOutline. The second row is negated
    // to turn the upward y around: with sy = 2 and d = 1 it becomes -2.
    AffineMatrix toDevice = m;
    toDevice.a *= sx * exact;
    toDevice.b *= sx * exact;
    toDevice.c *= -sy * exact;
    toDevice.d *= -sy * exact;
    const bool metafile = IsMetafile(ctx);
    GlyphBlitter blitter(ctx);
    for (int i = 0; i < count; ++i) {
        const uint16_t code = codes[i];
        if (code < first || code > last) continue;
        POINT p{positions[2 * i], positions[2 * i + 1]};
        // The request matrix places the character, while the residual matrix shapes the glyph
        // itself.
        MtxTransformPoints(&p, &s->requestMatrix, 1);
        // No outputs are asked for, since both blits read the glyph from g_glyph.
        if (FMRasterizeGlyph(ctx, font, code, nullptr, nullptr, nullptr, nullptr, nullptr)) {
            if (metafile)
                FMBlitGlyph(ctx, p.x, p.y);
            else
                blitter.Blit(p.x, p.y);
            continue;
        }
        // Puts the target's own attributes back before the fill draws on it; the next blit sets
        // the blitter's again.
        blitter.Pause();
        POINT *pts = nullptr;
        uint8_t *nodes = nullptr;
        int n = 0;
        // Built again in whole logical units, the scale toDevice is made for, as opposed to the
        // 1/64 units inside the rasteriser.
        if (!FMBuildGlyphOutline(font, code, &pts, &nodes, &n)) return 0;
        POINT d = p;
        CGILPtoDP(ctx, &d, &d, 1);
        const int ok = n ? FMFillOutline(ctx, d.x, d.y, pts, nodes, n, &toDevice) : 1;
        std::free(pts);
        std::free(nodes);
        if (!ok) return 0;
    }
    return 1;
}

int FMDrawGdiRun(FontSlot *s, FontHandle font, int count, const uint16_t *codes, const int32_t *positions) {
    COLORREF colour = 0;
    int pure = 0;
    const int readable = FMGetSolidBrushColor(s->context, &colour, &pure);
    const int tech = FMDeviceTechnology(s->context);
    // GDI text takes a single colour, so it is used just when the brush is one the device shows
    // exactly, the slot is uniform and the height is within 8000 pixels. On a raster printer the
    // colour must also be black. Everything else is drawn with the brush through outlines.
    const bool direct = pure && (s->slotFlags & SLOT_UNIFORM) &&
                        (tech == DT_RASDISPLAY || (tech == DT_RASPRINTER && colour == RGB(0, 0, 0))) &&
                        s->deviceHeight <= 8000;
    // When text output fails the run is drawn again from outlines. Without a readable brush there
    // is nothing to fill with, and the call fails.
    if (direct && FMDrawTextBatches(s, codes, count, positions, colour)) return 1;
    if (!readable) return 0;
    return FMDrawOutlineRun(s, font, count, codes, positions);
}

}  // namespace

// Draws a run in one font and dispatches on the kind of face; kinds other than 0 and 1 draw
// nothing and succeed. With a capitals mode the codes are changed to capitals in the caller's own
// array.
int FMDrawRun(FontHandle font, int count, uint16_t *codes, const int32_t *positions) {
    FontSlot *s = FMSlotOf(font);
    if (!s) return 0;
    const uint32_t caps = (s->styleWord >> FM_CAPITALS_SHIFT) & 3;
    uint16_t first = 0, last = 0;
    FMGetFontCharRange(font, &first, &last, nullptr);
    int inRange = 0;
    for (int i = 0; i < count; ++i) {
        if (caps) codes[i] = FMUpperCode(codes[i]);
        if (codes[i] >= first && codes[i] <= last) ++inRange;
    }
    // A run without a single character in range is a success with nothing drawn.
    if (!inRange) return 1;
    if (s->faceKind == 0) return FMDrawAtmRun(s, count, codes, positions);
    if (s->faceKind == 1) return FMDrawGdiRun(s, font, count, codes, positions);
    return 1;
}

// Entry for drawing characters at given positions, two integers each. Small capitals are split
// into a run in the linked font and one in the font itself; all other text goes on unchanged.
// Slots with a private context are refused.
int FMDrawChars(FontHandle font, int count, uint16_t *codes, const int32_t *positions) {
    FontSlot *s = FMSlotOf(font);
    if (!s || !codes || !positions || (s->slotFlags & SLOT_PRIVATE_CONTEXT)) return 0;
    if (((s->styleWord >> FM_CAPITALS_SHIFT) & 3) != 3) return FMDrawRun(font, count, codes, positions);
    int lowers = 0;
    for (int k = 0; k < count; ++k) lowers += FMIsSmallCapsLower(codes[k]);
    if (!lowers) return FMDrawRun(font, count, codes, positions);
    FontSlot *small = FMSlotOf(s->linkedFont);
    if (!small) return 0;
    std::vector<uint16_t> c1, c2;
    std::vector<int32_t> p1, p2;
    // Each character takes its position along, so drawing the two lists one after the other does
    // not change the layout. The codes are copied, so here the caller's array stays as it was.
    for (int k = 0; k < count; ++k) {
        const bool lower = FMIsSmallCapsLower(codes[k]);
        (lower ? c1 : c2).push_back(FMUpperCode(codes[k]));
        (lower ? p1 : p2).push_back(positions[2 * k]);
        (lower ? p1 : p2).push_back(positions[2 * k + 1]);
    }
    SelectObject(small->context->hdc, small->selectedFont);
    int result = FMDrawRun(s->linkedFont, static_cast<int>(c1.size()), c1.data(), p1.data());
    // Selected again before the result is looked at, so the context has the requested font even
    // when the small capitals failed.
    SelectObject(s->context->hdc, s->selectedFont);
    if (result == 1 && !c2.empty()) result = FMDrawRun(font, static_cast<int>(c2.size()), c2.data(), p2.data());
    return result == 1 ? 1 : 0;
}
