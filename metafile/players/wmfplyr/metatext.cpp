// Text records of both metafile players: positions, box, alignment and the text matrix.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "graphics/fonts/fonts.h"
#include "metafile/players/emfplyr/emfplyr.h"
#include "drawing/drawing.h"
#include "metafile/players/wmfplyr/wmfplyr.h"

namespace {

constexpr uint32_t kUpdateCp = 1, kAlignRight = 2, kAlignCentre = 6, kVertical = 24;
constexpr uint32_t kOpaque = 2, kClipped = 4;

LOGFONTA LogFontOf(const WmfFont &f) {
    LOGFONTA lf = {};
    lf.lfHeight = f.height ? f.height : 333;
    lf.lfWidth = f.width;
    lf.lfEscapement = f.escapement;
    lf.lfOrientation = f.orientation;
    lf.lfWeight = f.weight;
    lf.lfItalic = f.italic;
    lf.lfUnderline = f.underline;
    lf.lfStrikeOut = f.strikeOut;
    lf.lfCharSet = f.charSet;
    lf.lfOutPrecision = f.outPrecision;
    lf.lfClipPrecision = f.clipPrecision;
    lf.lfQuality = f.quality;
    lf.lfPitchAndFamily = f.pitchAndFamily;
    std::memcpy(lf.lfFaceName, f.faceName, sizeof f.faceName);
    lf.lfFaceName[31] = 0;
    return lf;
}

struct ScreenMetrics {
    int32_t ascent;
    int32_t em;  // the em height a cell height (a positive height) stands for
};

// The ascent the platform gives the font realised for the screen, and the em height of a
// cell height (the cell less its internal leading); `fallback` and the height itself
// without one.
ScreenMetrics ScreenMetricsOf(const LOGFONTA &lf, int32_t fallback) {
    ScreenMetrics m = {fallback, lf.lfHeight == INT32_MIN ? INT32_MAX : std::abs(lf.lfHeight)};
    HDC screen = GetDC(nullptr);
    if (!screen) return m;
    if (HFONT font = CreateFontIndirectA(&lf)) {
        HGDIOBJ old = SelectObject(screen, font);
        TEXTMETRICA tm;
        if (GetTextMetricsA(screen, &tm)) {
            m.ascent = tm.tmAscent;
            // The em the platform draws when the cell was realised near its size; in
            // proportion when the platform gave a cell far from it (sizes it limits).
            const int64_t cell = lf.lfHeight, made = tm.tmHeight, em = made - tm.tmInternalLeading;
            if (cell > 0 && em > 0)
                m.em = static_cast<int32_t>(std::llabs(made - cell) * 8 <= cell ? em : (cell * em + made / 2) / made);
        }
        SelectObject(screen, old);
        DeleteObject(font);
    }
    ReleaseDC(nullptr, screen);
    return m;
}

int32_t Truncated(double v) {
    return v >= 2147483647.0 ? 2147483647 : v <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(v);
}

POINT Mapped(const AffineMatrix &m, double x, double y) {
    return POINT{Truncated(std::lround(m.a * x + m.b * y + m.tx)), Truncated(std::lround(m.c * x + m.d * y + m.ty))};
}

// The rectangle path of four page points.
void DrawBox(UdxFront *ctx, const POINT corners[4], const FillRecord *fill, const OutlineRecord *outline) {
    const POINT p[5] = {corners[0], corners[1], corners[2], corners[3], corners[0]};
    static const uint8_t n[5] = {4 + 8, 68, 68, 68, 68 + 8};
    WorldRect bounds;
    MtxBoundsOfPoints(p, 5, &bounds);
    MetaPlayerDrawPath(ctx, 5, p, n, fill, outline, 0, &bounds);
}

// A single character takes the font's turn as its own rotation, which the text matrix's
// mirror (scale by (1, -1)) turns round: the turn the other way keeps the glyph turned
// as the platform turns it.
int32_t SingleCharacterTurn(int32_t rotation, bool mirrored) {
    return mirrored && rotation != 0 ? rotation : 360000000 - rotation;
}

}  // namespace

int MetaPlayerDrawText(UdxFront *ctx, int32_t font, int32_t, int32_t size, const FillRecord *fill,
                       const OutlineRecord *outline, const WorldRect *box, const AffineMatrix *matrix, int count,
                       const uint16_t *codes, const POINT *positions, int32_t angle) {
    if (count == 0) return 0;
    int face = 0;
    uint32_t style = 0;
    FMGetFontFace(font, &face, &style);
    const UdxStyle s = {fill, outline, nullptr, nullptr, nullptr};
    const int r = ctx->SimpleWideText(&s, face, static_cast<int32_t>(style), size, angle, matrix, positions, codes,
                                      count, box);
    return r != 0 ? WMF_PLAY_BAD : 0;
}

int MetaDrawTextRun(WmfPlayerState *state, const MetaTextRun &run) {
    WmfDcState &d = state->dc;
    WmfComputeTransform(state);
    const AffineMatrix transform = d.transform;
    LOGFONTA lf = LogFontOf(d.font);
    const int32_t rotation = d.font.escapement * 100000;
    const ScreenMetrics metrics = ScreenMetricsOf(lf, d.font.height ? std::abs(d.font.height) : 333);
    const int32_t ascent = metrics.ascent;
    // A positive height is the character cell's, as a device takes it: the glyphs are drawn
    // at the em height within it, or they would come out larger by the internal leading.
    if (lf.lfHeight > 0) lf.lfHeight = -metrics.em;
    const uint32_t align = d.textAlign;

    // The reference point.
    int32_t refX = run.x, refY = run.y;
    if (align & kUpdateCp) {
        refX = d.curX;
        refY = d.curY;
    }
    OutlineRecord noOutline = {};
    noOutline.flags = 1;
    const OutlineRecord *textOutline = state->enhanced ? nullptr : &noOutline;
    FillRecord background = {};
    background.type = FILL_UNIFORM;
    background.uniform.color = MetaColourFromRef(d.bkColour);
    // An opaque record first fills its rectangle with the background colour.
    if (run.hasRect && (run.options & kOpaque)) {
        WmfDrawRect(run.rect, textOutline, &background, state);
    }
    const int count = static_cast<int>(run.codes.size());
    if (count == 0) return 0;

    const FontHandle font = FMCreateFontIndirect(nullptr, &lf, 0);
    if (!font) return WMF_PLAY_NO_MEMORY;
    int result = 0;
    try {
        const uint16_t *codes = run.codes.data();
        std::vector<int32_t> x(count), widths(count);
        std::vector<CharBox> boxes(count);
        FMGetCharWidths(font, codes, count, widths.data());
        FMGetCharBoxes(font, codes, count, boxes.data());
        if (run.distances.size() == run.codes.size()) {
            // The record's own advances, in logical units like everything else here.
            int64_t at = 0;
            for (int i = 0; i < count; ++i) {
                x[i] = Truncated(static_cast<double>(at));
                at += run.distances[i];
            }
        } else {
            // Advances within words from the font, breaks widened by the spacing the
            // drawing state asks for.
            std::vector<int32_t> kern(count);
            FMGetKernOffsets(font, codes, count, kern.data());
            uint16_t blank = 32;
            int32_t blankWidth = 0;
            FMGetCharWidths(font, &blank, 1, &blankWidth);
            int64_t wordStart = 0;
            int breaks = 0;
            for (int i = 1; i < count; ++i) {
                const uint16_t previous = codes[i - 1];
                if (previous == 32 || previous == 13) {
                    wordStart = int64_t(x[i - 1]) + d.charExtra + d.justifyExtra +
                                (previous == 32 ? 0 : widths[i - 1]) + blankWidth +
                                (breaks < d.justifyRemainder ? 1 : 0);
                    ++breaks;
                    x[i] = Truncated(static_cast<double>(wordStart));
                } else {
                    x[i] = Truncated(static_cast<double>(wordStart + kern[i - 1]));
                }
            }
        }
        // The box of the run (y up from the baseline), with a clipping rectangle added.
        double left = 0, right = 0, top = 0, bottom = 0;
        for (int i = 0; i < count; ++i) {
            const double l = x[i], r = double(x[i]) + boxes[i].width;
            if (i == 0 || l < left) left = l;
            if (i == 0 || r > right) right = r;
            if (i == 0 || boxes[i].ascent > top) top = boxes[i].ascent;
            if (i == 0 || -boxes[i].descent < bottom) bottom = -boxes[i].descent;
        }
        // Alignment along the baseline.
        const double width = double(x[count - 1]) + widths[count - 1];
        double shift = 0;
        if ((align & kAlignCentre) == kAlignCentre)
            shift = width / 2;
        else if (align & kAlignRight)
            shift = width;
        if (align & kUpdateCp) d.curX = Truncated(refX - shift + width);

        // The text matrix: the transform's linear part, glyphs turned the logical way up,
        // runs of several characters rotated by the font's escapement.
        AffineMatrix linear = transform;
        linear.tx = linear.ty = 0;
        AffineMatrix m;
        MtxIdentity(&m);
        const bool flipX = (d.vpExtX < 0) != (linear.a < 0), flipY = (d.vpExtY < 0) != (linear.d < 0);
        if (flipX || flipY) MtxScaleAbout(&m, 1.0, -1.0, 0, 0);
        if (count > 1) MtxRotate(&m, -rotation);
        MtxConcat(&m, &linear);
        POINT ref = {refX, refY};
        MtxTransformPoints(&ref, &transform, 1);
        double ox = ref.x - (m.a * shift), oy = ref.y - (m.c * shift);
        if ((align & kVertical) == 0) {
            // From the top of the text down to its baseline.
            ox -= m.b * ascent;
            oy -= m.d * ascent;
        }
        m.tx = ox;
        m.ty = oy;
        if (run.hasRect && (run.options & kClipped)) {
            // The clipping rectangle, relative to the aligned reference point.
            const double cl = run.rect[0] - refX + shift, cr = run.rect[2] - refX + shift;
            left = std::fmin(left, std::fmin(cl, cr));
            right = std::fmax(right, std::fmax(cl, cr));
        }
        const POINT corners[4] = {Mapped(m, left, bottom), Mapped(m, left, top), Mapped(m, right, top),
                                  Mapped(m, right, bottom)};
        WorldRect box;
        MtxBoundsOfPoints(corners, 4, &box);
        if (d.bkMode == 2 && (state->enhanced || !run.extended)) DrawBox(state->ctx, corners, &background, textOutline);
        std::vector<POINT> positions(count);
        for (int i = 0; i < count; ++i) positions[i] = Mapped(m, x[i], 0);
        FillRecord fill = {};
        fill.type = FILL_UNIFORM;
        fill.uniform.color = MetaColourFromRef(d.textColour);
        float sx = 1, sy = 1;
        MtxGetScale(&linear, &sx, &sy);
        const int32_t size = Truncated(double(metrics.em) * std::fabs(double(sy)));
        // The size already holds the mapping's scale and the positions their place: the
        // glyphs take the matrix's turn, mirror and proportions at unit height, or they
        // would be scaled and moved twice.
        AffineMatrix glyphs = m;
        glyphs.tx = glyphs.ty = 0;
        if (sy != 0) {
            const double unit = std::fabs(double(sy));
            glyphs.a /= unit;
            glyphs.b /= unit;
            glyphs.c /= unit;
            glyphs.d /= unit;
        }
        result = MetaPlayerDrawText(state->ctx, font, 0, size, &fill, textOutline, &box, &glyphs, count, codes,
                                    positions.data(),
                                    count > 1 ? 0 : SingleCharacterTurn(rotation, flipX || flipY));
    } catch (const std::bad_alloc &) {
        result = WMF_PLAY_NO_MEMORY;
    }
    FMReleaseFont(font);
    return result;
}

int WmfDrawText(const uint8_t *record, uint32_t words, WmfPlayerState *state) {
    if (words < 3) return WMF_PLAY_BAD;
    uint16_t function;
    std::memcpy(&function, record + 4, 2);
    const uint32_t params = words - 3;
    const uint8_t *p = record + 6;
    auto word = [&](uint32_t i) {
        int16_t v;
        std::memcpy(&v, p + 2 * i, 2);
        return static_cast<int32_t>(v);
    };
    MetaTextRun run;
    try {
        if (function == 0x0521) {  // TEXTOUT: count, the string in whole words, y, x
            if (params < 1) return WMF_PLAY_BAD;
            const uint32_t count = static_cast<uint16_t>(word(0));
            const uint32_t stringWords = (count + 1) / 2;
            if (params < 1 + stringWords + 2) return WMF_PLAY_BAD;
            run.codes.assign(p + 2, p + 2 + count);
            run.y = word(1 + stringWords);
            run.x = word(2 + stringWords);
        } else {  // EXTTEXTOUT: y, x, count, options, [rectangle], string, [distances]
            if (params < 4) return WMF_PLAY_BAD;
            run.extended = true;
            run.y = word(0);
            run.x = word(1);
            const uint32_t count = static_cast<uint16_t>(word(2));
            run.options = static_cast<uint16_t>(word(3));
            uint32_t at = 4;
            if (run.options != 0) {
                if (params < 8) return WMF_PLAY_BAD;
                run.hasRect = true;
                for (int i = 0; i < 4; ++i) run.rect[i] = word(4 + i);
                at = 8;
            }
            const uint32_t stringWords = (count + 1) / 2;
            if (uint64_t(at) + stringWords > params) return WMF_PLAY_BAD;
            run.codes.assign(p + 2 * at, p + 2 * at + count);
            // Distance words only when the record holds exactly one per character.
            if (uint64_t(at) + stringWords + count == params)
                for (uint32_t i = 0; i < count; ++i) run.distances.push_back(word(at + stringWords + i));
        }
    } catch (const std::bad_alloc &) {
        return WMF_PLAY_NO_MEMORY;
    }
    return MetaDrawTextRun(state, run);
}

int EmfDrawText(const uint8_t *record, uint32_t bytes, WmfPlayerState *state) {
    // Type, size, bounds, graphics mode, two scales, then the text: reference point,
    // count, string offset, options, rectangle, distance offset.
    if (bytes < 76) return WMF_PLAY_BAD;
    auto value = [&](uint32_t at) {
        int32_t v;
        std::memcpy(&v, record + at, 4);
        return v;
    };
    const bool wide = value(0) == 84;
    MetaTextRun run;
    run.extended = true;
    run.x = value(36);
    run.y = value(40);
    const uint32_t count = static_cast<uint32_t>(value(44)), offset = static_cast<uint32_t>(value(48));
    run.options = static_cast<uint32_t>(value(52));
    if (run.options != 0) {
        run.hasRect = true;
        for (int i = 0; i < 4; ++i) run.rect[i] = value(56 + 4 * i);
    }
    if (count > 0 && (offset < 8 || uint64_t(offset) + uint64_t(count) * (wide ? 2 : 1) > bytes)) return WMF_PLAY_BAD;
    try {
        run.codes.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            if (wide) {
                std::memcpy(&run.codes[i], record + offset + 2 * i, 2);
            } else {
                run.codes[i] = record[offset + i];
            }
        }
    } catch (const std::bad_alloc &) {
        return WMF_PLAY_NO_MEMORY;
    }
    return MetaDrawTextRun(state, run);
}
