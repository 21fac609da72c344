// Text for drivers.
#include "drawing/helpers/udxtext.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "graphics/geometry/geometry.h"
#include "graphics/fonts/fonts.h"
#include "drawing/drawing.h"
#include "base/base.h"
#include "drawing/helpers/udxoutline.h"

namespace {

// Turns runs of characters into paths, bars or capitals and hands them to the device's own
// operations. An outline run fetches each visible character's block, unpacks it, moves it into
// place and sends it to PolyCurve. A greeked run merges neighbouring characters into bars, and a
// case run goes through DrawChars, switching the device's text style and back for small capitals.
// Points are transformed in place, and a null matrix stands for no change. No state is kept here
// between calls.
void Place(const AffineMatrix *matrix, POINT *points, int count) {
    if (matrix) MtxTransformPoints(points, matrix, count);
}

}  // namespace

// The points start at byte 4 and the nodes follow them directly: with 3 points, bytes 4 to 27 are
// points and 28 to 30 are nodes. An empty block returns before either vector is touched.
bool UdxReadGlyphPath(const void *block, std::vector<POINT> *points, std::vector<uint8_t> *nodes) {
    const uint8_t *b = static_cast<const uint8_t *>(block);
    uint16_t n = 0;
    std::memcpy(&n, b, 2);
    if (n == 0) return false;
    points->resize(n);
    std::memcpy(points->data(), b + 4, 8u * n);
    nodes->assign(b + 4 + 8u * n, b + 4 + 9u * n);
    // Starts at 1, so the first node keeps whatever mark the block gave it; a caller that needs
    // the mark there must set it.
    for (size_t k = 1; k < nodes->size(); ++k) (*nodes)[k] &= static_cast<uint8_t>(~UDX_GLYPH_MARK);
    return true;
}

// Rotation comes first, while the glyph's origin is still at 0,0. The position then goes through
// the matrix without its offset, because the full matrix applied at the end adds that offset once.
// With a scale of 2 and an offset of 10, position 5 becomes 10, the combined offset is 20, and
// that is where the matrix puts 5.
void UdxPlaceGlyph(POINT *points, int count, int32_t rotation, const AffineMatrix &matrix, POINT position) {
    if (rotation) {
        AffineMatrix turn;
        MtxIdentity(&turn);
        MtxRotateAbout(&turn, rotation, 0, 0);
        MtxTransformPoints(points, &turn, count);
    }
    AffineMatrix linear = matrix;
    MtxSetOffset(&linear, 0, 0);
    MtxTransformPoints(&position, &linear, 1);
    AffineMatrix place = matrix;
    MtxTranslate(&place, position.x, position.y);
    MtxTransformPoints(points, &place, count);
}

// Null device, request, codes or positions give 0, while a count of zero gives 1. Characters drawn
// before a failure stay drawn.
int UdxDrawGlyphText(UdxDevice *device, int font, const UdxFontRequest *request, const uint16_t *codes, int count,
                     const POINT *positions, const AffineMatrix *matrix, int32_t rotation, const UdxStyle *style,
                     const WorldRect *bounds, WorldRect *drawn) {
    if (!device || !request || !codes || !positions) return 0;
    const int32_t reach = style ? UdxOutlineReach(style->outline) : 0;
    const int32_t S = request->size;
    AffineMatrix identity;
    MtxIdentity(&identity);
    const AffineMatrix *m = matrix ? matrix : &identity;
    for (int i = 0; i < count; ++i) {
        const int32_t x = positions[i].x, y = positions[i].y;
        // A generous cell around the position, widened by the pen's reach, decides visibility
        // before the outline is fetched. With S 1000 and reach 50 at 0,0 it spans -1050 to 2050 in
        // x and -1050 to 1550 in y.
        POINT box[4] = {{x - S - reach, y - S - reach},
                        {x + 2 * S + reach, y - S - reach},
                        {x + 2 * S + reach, y + S + S / 2 + reach},
                        {x - S - reach, y + S + S / 2 + reach}};
        MtxTransformPoints(box, m, 4);
        WorldRect r;
        GduGetPointsBounds(box, 4, &r);
        if (!device->IsRectVisible(&r)) continue;
        MemHandle handle = 0;
        void *address = nullptr;
        if (!FMGetGlyphOutline(font, codes[i], &handle, &address) || !address) return 0;
        std::vector<POINT> points;
        std::vector<uint8_t> nodes;
        int result = UDX_OK;
        // A block without points leaves result at UDX_OK, so a blank character counts as drawn.
        if (UdxReadGlyphPath(address, &points, &nodes)) {
            const int n = static_cast<int>(points.size());
            nodes[0] |= UDX_GLYPH_MARK;
            UdxPlaceGlyph(points.data(), n, rotation, *m, positions[i]);
            result = device->PolyCurve(style, n, points.data(), nodes.data(), bounds, drawn);
        }
        // The block is released before result is tested, so a failed PolyCurve does not leak it.
        if (handle) {
            MemUnlock(handle);
            MemFree(handle);
        }
        if (result) return 0;
    }
    return 1;
}

// Only the matrix's largest scale counts. Subtracting the two converted points cancels any offset
// of the device, and either axis at or under the limit is enough.
int UdxTextTooSmall(UdxDevice *device, const UdxFontRequest *request, const AffineMatrix *matrix, int32_t limit) {
    if (!device || !request) return 0;
    const double scale = matrix ? MtxGetMaxScale(matrix) : 1.0;
    const LONG s = static_cast<LONG>(request->size * scale);
    const POINT p[2] = {{0, 0}, {s, s}};
    POINT d[2];
    device->ToDeviceUnits(2, p, d);
    return std::abs(d[1].x - d[0].x) <= limit || std::abs(d[1].y - d[0].y) <= limit;
}

int UdxDrawGreekedText(UdxDevice *device, int font, const UdxFontRequest *request, const uint16_t *codes, int count,
                       const POINT *positions, const AffineMatrix *matrix, int32_t, const UdxStyle *style) {
    if (!device || !request || !codes || !positions || count < 1) return 1;
    const FillRecord *fill = style ? style->fill : nullptr;
    const OutlineRecord *outline = style ? style->outline : nullptr;
    ClrColor color = {};
    bool polygon = true;
    // A uniform fill gives its own colour, and any other fill that is present gets one fixed
    // colour. Without a fill the bars are drawn as frames in the outline's colour; with neither
    // there is nothing to draw, which counts as success.
    if (fill && fill->type == 1) {
        color = fill->uniform.color;
    } else if (fill && fill->type != 0) {
        color.model = 5;
        color.paletteType = 5;
    } else if (outline) {
        color = outline->color;
        polygon = false;
    } else {
        return 1;
    }
    // The widths' buffer comes quietly: a paint must not stop on a message box.
    MemHandle handle = 0;
    int32_t *widths = nullptr;
    if (!MemAllocLock(&handle, &widths, static_cast<uint32_t>(count) * 4)) return 0;
    if (!FMGetCharWidths(font, codes, count, widths)) {
        MemUnlockFree(&handle);
        return 0;
    }
    const int32_t S = request->size;
    auto bar = [&](int32_t x0, int32_t x1, int32_t baseline) {
        // The bar takes the middle third above the baseline: S 900 gives 300 to 600. The fifth
        // point repeats the first so that the polyline closes.
        const int32_t low = baseline + S / 3, high = baseline + 2 * S / 3;
        POINT p[5] = {{x0, low}, {x0, high}, {x1, high}, {x1, low}, {x0, low}};
        Place(matrix, p, 5);
        if (polygon)
            device->FillPolygon(p, 5, &color);
        else
            device->DrawPolyline(p, 5, &color);
    };
    int32_t start = positions[0].x, baseline = positions[0].y, end = start + widths[0];
    for (int i = 1; i < count; ++i) {
        const int32_t x = positions[i].x;
        // A bar ends when the text steps back before its start, changes baseline, or leaves a gap
        // wider than S. With S 900 and a bar from 0 to 1000, a character at 1900 extends it and
        // one at 1901 starts a new bar.
        if (x < start || positions[i].y != baseline || x - end > S) {
            bar(start, end, baseline);
            start = x;
            baseline = positions[i].y;
        }
        end = x + widths[i];
    }
    bar(start, end, baseline);
    MemUnlockFree(&handle);
    return 1;
}

int UdxIsLowerLetter(uint16_t code) {
    if (code >= 128) return 0;
    const uintptr_t lowered = reinterpret_cast<uintptr_t>(CharLowerA(reinterpret_cast<LPSTR>(static_cast<uintptr_t>(code))));
    // Lowering leaves digits and punctuation unchanged too, so isalpha is needed to reject them.
    // The limit of 128 above keeps its argument in range.
    return (lowered & 0xFFFF) == code && std::isalpha(code) ? 1 : 0;
}

namespace {
uint16_t Upper(uint16_t code) {
    if (code >= 256) return code;
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(CharUpperA(reinterpret_cast<LPSTR>(static_cast<uintptr_t>(code)))) &
                                 0xFF);
}
}  // namespace

int UdxDrawCaseText(UdxDevice *device, const UdxFontRequest *request, const uint16_t *codes, int count,
                    const POINT *positions, const AffineMatrix *, int32_t rotation, const UdxStyle *style) {
    if (!device || !request || !codes || !positions || count < 1) return 1;
    // The unsigned cast keeps bit 31 from spreading in the shift; 0x40000000 gives 2.
    const int effect = (static_cast<uint32_t>(request->style) >> 29) & 3;
    if (effect == 1) {
        for (int i = 0; i < count; ++i)
            if (!UdxIsLowerLetter(codes[i])) device->DrawChars(1, &codes[i], &positions[i]);
        // Full-size characters are already out, so one style change serves all the lower-case
        // letters, at their original positions.
        const int reduced = FMScaleSizeForStyle(static_cast<uint32_t>(request->style), request->size);
        device->SetTextStyle(style, request->face, request->style, reduced, rotation);
        for (int i = 0; i < count; ++i)
            if (UdxIsLowerLetter(codes[i])) {
                const uint16_t up = Upper(codes[i]);
                device->DrawChars(1, &up, &positions[i]);
            }
        // Puts the full size back for later text; the request must still hold it after the first
        // SetTextStyle.
        device->SetTextStyle(style, request->face, request->style, request->size, rotation);
    } else if (effect == 2) {
        for (int i = 0; i < count; ++i) {
            const uint16_t up = Upper(codes[i]);
            device->DrawChars(1, &up, &positions[i]);
        }
    } else {
        device->DrawChars(count, codes, positions);
    }
    return 1;
}

// Marks 1 0 0 1 0 give 3, so a caller stepping by the result lands on the next glyph's first node.
// Null nodes give 0, and the result never exceeds a positive count.
int GduFigureLength(const uint8_t *nodes, int count) {
    if (!nodes) return 0;
    int i = 0;
    while (i < count && (nodes[i] & UDX_GLYPH_MARK)) ++i;
    while (i < count && !(nodes[i] & UDX_GLYPH_MARK)) ++i;
    return i;
}
