/*
 * Stands in front of the PostScript driver and decides for each path, text group, image and clip
 * whether the user must be asked before it goes on. The check methods weigh fill, point count and
 * clip against the settings taken at construction, and Warn passes the question to the print run.
 * A refused object is answered with 0, the same value a drawn one gives, so the caller carries on.
 * Two states outlive a call: the text pass flag, set by BeginTextGroup and read until
 * EndTextGroup, and the clip flags, which SetClippingRegion and ClearClipping keep for DrawImage.
 */
#include "drawing/drivers/postscript/pswarn.h"

#include <cmath>
#include <cstdlib>

#include "graphics/gdi/gdi.h"
#include "print/postscript/postscript.h"

namespace {
constexpr uint32_t kAutoSteps = 1u << 12;
}  // namespace

int PsIsPlainLinearFountain(const FountainFill *f) {
    return f->kind == FOUNTAIN_LINEAR && f->blend == 0 && f->stopCount == 2;
}

// Two spot colours that agree in their first short are compared by their third short alone. Other
// pairs are converted to CMYK and the largest single difference counts, not the sum: 100,0,0,0
// against 0,0,100,0 gives 100.
int PsFountainContrast(PalContext *palette, const FountainFill *f) {
    if (f->stopCount < 1) return 0;
    const ClrColor &a = f->stops[0].color, &b = f->stops[f->stopCount - 1].color;
    if (a.model == CLR_SPOT && b.model == CLR_SPOT && ClrGetShort(&a, 0) == ClrGetShort(&b, 0))
        return std::abs(ClrGetShort(&a, 2) - ClrGetShort(&b, 2));
    ClrColor ca = {}, cb = {}, sa = a, sb = b;
    ClrConvertInContext(palette, &ca, CLR_TARGET_OUTPUT_CMYK, &sa);
    ClrConvertInContext(palette, &cb, CLR_TARGET_OUTPUT_CMYK, &sb);
    int most = 0;
    for (int i = 0; i < 4; ++i) most = std::max(most, std::abs(ca.comp[i] - cb.comp[i]));
    return most;
}

PsWarningFilter::PsWarningFilter(UdxFront *owner, UdxDevice *next, const PsWarningSettings &s)
    : UdxPassThroughFilter(owner, next), m_resolution(s.resolution), m_frequency(s.screenFrequency),
      m_level1(s.level1Checks), m_fountainChecks(s.fountainChecks), m_palette(s.palette), m_job(s.job) {
    if (m_job) m_job->outputOptions &= ~PS_OUTPUT_DONT_WARN_AGAIN;
}

// The print run asks the user (the job's callbacks).
int PsWarningFilter::Warn(int kind, int allowSkip) { return PrintRunWarning(m_job, kind, allowSkip); }

// Compares the bands needed over the length of the blend with the steps available. At resolution
// 300 and frequency 60, q is 5, so full contrast gives 100 * 0.01 * 25 = 25 steps; one inch needs
// 33 bands, and 33 > 25 reports banding.
bool PsWarningFilter::CheckFountainBanding(const FillRecord *fill, const WorldRect *rect) {
    if (!m_fountainChecks || !fill || fill->type != FILL_FOUNTAIN || !rect) return false;
    const FountainFill &f = fill->fountain;
    if (!PsIsPlainLinearFountain(&f)) return false;
    const double w = std::fabs(static_cast<double>(rect->right) - rect->left);
    const double h = std::fabs(static_cast<double>(rect->top) - rect->bottom);
    const int degrees = f.angle / 1000000;
    double length;
    if (degrees == 0 || degrees == 180 || degrees == 360)
        length = w;
    else if (degrees == 90 || degrees == 270)
        length = h;
    else
        length = std::trunc(std::sqrt(w * w + h * h));
    // Whole inches count here, at 254000 units each: a blend shorter than one inch needs 0 bands
    // and is never reported.
    const int bands = static_cast<int>(std::trunc(std::trunc(length / 254000) * 33.333333333333336));
    int steps = 256;
    if (m_frequency != 0) {
        const int q = m_resolution / m_frequency;
        steps = static_cast<int>(std::trunc(PsFountainContrast(m_palette, &f) * 0.01 * q * q));
    }
    // The fountain's own step count wins over the job's, and may lower the computed figure but not
    // raise it. With kAutoSteps set in the job it is ignored.
    const int own = static_cast<int16_t>(f.steps) > 0 ? f.steps : (m_job ? m_job->fountainSteps : 256);
    if (own < steps && !(m_job && (m_job->outputOptions & kAutoSteps))) steps = own;
    if (steps > 256) steps = 256;
    return bands > steps;
}

int PsWarningFilter::CheckPath(const FillRecord *fill, int count, const uint8_t *nodes, const WorldRect *bounds) {
    if (!m_level1 && !m_fountainChecks) return 1;
    const int32_t maxPoints = m_job ? m_job->maxPathPoints : 1500;
    if (!fill || fill->type == FILL_NONE || fill->type == FILL_UNIFORM) {
        // The question is asked from 1500 points up to the job's limit; longer paths pass without
        // it. Without a job the limit is 1500, so just that one count asks.
        if (m_level1 && count >= 1500 && maxPoints >= count) return Warn(PS_WARN_PATH_POINTS, 1);
        return 1;
    }
    bool complex = false, bitmap = false, banding = false;
    switch (fill->type) {
    case FILL_FOUNTAIN:
        banding = CheckFountainBanding(fill, bounds);
        complex = true;
        break;
    case FILL_POSTSCRIPT:
    case FILL_MONOBITMAP1:
    case FILL_MONOBITMAP2:
    case FILL_VECTOR: complex = true; break;
    case FILL_COLORBITMAP:
    case FILL_TEXTURE: bitmap = true; break;
    default: break;
    }
    if (m_level1) {
        // With a limit of 1000, 950 points ask and 1200 do not; with a limit of 2000 both ask.
        // Returning here means one question per object, so banding is then not mentioned.
        if (complex && count > 900 && (count <= maxPoints || maxPoints > 1500))
            return Warn(PS_WARN_COMPLEX_PATH_POINTS, 1);
        if (bitmap && PsHasSeveralFigures(nodes, count)) return Warn(PS_WARN_BITMAP_FIGURES, 1);
    }
    if (banding) return Warn(PS_WARN_BANDING, 1);
    return 1;
}

int PsWarningFilter::CheckTextFill(const FillRecord *fill, const WorldRect *rect) {
    if (!fill) return 1;
    if (fill->type == FILL_FOUNTAIN) return CheckFountainBanding(fill, rect) ? Warn(PS_WARN_BANDING, 1) : 1;
    if ((fill->type == FILL_COLORBITMAP || fill->type == FILL_TEXTURE) && m_level1)
        return Warn(PS_WARN_BITMAP_TEXT, 1);
    return 1;
}

int PsWarningFilter::BeginTextGroup(const UdxStyle *style, const AffineMatrix *matrix, const WorldRect *rect) {
    m_textPass = 1;
    if (CheckTextFill(style ? style->fill : nullptr, rect))
        return UdxPassThroughFilter::BeginTextGroup(style, matrix, rect);
    // With the flag at 0 the style and character calls of this group are swallowed, because the
    // driver behind never saw the group begin.
    m_textPass = 0;
    return 0;
}

int PsWarningFilter::EndTextGroup() {
    // The end of a skipped group must not reach the driver either. The flag goes back to 1 so that
    // later text passes again.
    if (!m_textPass) {
        m_textPass = 1;
        return 0;
    }
    const int result = UdxPassThroughFilter::EndTextGroup();
    m_textPass = 1;
    return result;
}

int PsWarningFilter::SetTextStyle(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                                  int32_t rotation) {
    return m_textPass ? UdxPassThroughFilter::SetTextStyle(style, face, styleBits, size, rotation) : 0;
}

int PsWarningFilter::DrawChar(uint32_t code, const POINT *point) {
    return m_textPass ? UdxPassThroughFilter::DrawChar(code, point) : 0;
}

int PsWarningFilter::DrawChars(int count, const uint16_t *codes, const POINT *points) {
    return m_textPass ? UdxPassThroughFilter::DrawChars(count, codes, points) : 0;
}

int PsWarningFilter::PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                               const WorldRect *bounds, WorldRect *drawn) {
    if (!CheckPath(style ? style->fill : nullptr, count, nodes, bounds)) return 0;
    return UdxPassThroughFilter::PolyCurve(style, count, points, nodes, bounds, drawn);
}

int PsWarningFilter::DrawImage(const UdxStyle *style, UdxImage *image, int kind, const WorldRect *imageRect,
                               const AffineMatrix *placement, const WorldRect *bounds, int32_t word1, int32_t word2) {
    if (m_level1 && m_clipSet && m_clipSeveral && !Warn(PS_WARN_IMAGE_CLIP, 1)) return 0;
    return UdxPassThroughFilter::DrawImage(style, image, kind, imageRect, placement, bounds, word1, word2);
}

int PsWarningFilter::SetClippingRegion(const GduShape *region) {
    if (m_level1 && region && region->kind == GDU_SHAPE_PATH) {
        if (region->count > 900)
            Warn(PS_WARN_CLIP_POINTS, 0);  // the clip is set whatever the answer
        else
            m_clipSeveral = PsHasSeveralFigures(region->nodes, region->count);
    }
    const int result = UdxPassThroughFilter::SetClippingRegion(region);
    // Flags follow what the driver accepted: 0 is success, and a refused region leaves no clip for
    // DrawImage to ask about.
    if (result == 0)
        m_clipSet = 1;
    else
        m_clipSet = m_clipSeveral = 0;
    return result;
}

int PsWarningFilter::ClearClipping() {
    m_clipSet = m_clipSeveral = 0;
    return UdxPassThroughFilter::ClearClipping();
}
