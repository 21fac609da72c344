// The complex-object filter's text: the text test, glyph, greeked and case text for
// groups the device cannot draw, and the replay of plain wide-character text; the
// relative tile sizes and the rectangles and ellipses that always become paths.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "graphics/geometry/geometry.h"
#include "graphics/records/records.h"
#include "drawing/helpers/drawhelpers.h"
#include "graphics/gdi/gdi.h"
#include "graphics/fonts/fonts.h"
#include "drawing/filters/udxcomplex.h"

// Decides for each text group whether the next device can draw it and otherwise turns the text
// into simpler drawing. BeginTextGroup keeps the style, matrix and rectangle and makes the first
// decision, SetTextStyle may withdraw it and prepares the font, DrawChars follows the outcome, and
// EndTextGroup clears up; the calls depend on that order, because the later ones read what the
// earlier ones stored. SimpleWideText runs the same sequence for a single string.
// ResolveRelativeTile stands apart from the text state and works on a fill record alone.
UdxComplexObjectFilter::UdxComplexObjectFilter(UdxFront *owner, UdxDevice *next, int32_t flattening,
                                               int32_t miterLimit)
    : UdxPathShapeFilter(owner, next), flattening_(flattening), miterLimit_(miterLimit) {
    fountainSteps_ = next ? next->GetFountainSteps() : 0;
}

UdxComplexObjectFilter::~UdxComplexObjectFilter() { ReleaseFont(); }

// Zeroing the handle makes a second call harmless, so the destructor, SetTextStyle and
// EndTextGroup can all call it.
void UdxComplexObjectFilter::ReleaseFont() {
    if (font_) FMReleaseFont(font_);
    font_ = 0;
}

int UdxComplexObjectFilter::TextIsDrawable(const FillRecord *fill, const OutlineRecord *outline,
                                           const AffineMatrix *matrix, const void *lens) {
    UdxDevice *next = Next();
    // Any one of the three text abilities is enough to go on; the tests below then ask for the
    // ones this fill and outline need.
    if (!next->QueryCapability(UDX_CAP_TEXT_MATRIX, matrix) && !next->QueryCapability(UDX_CAP_FILLED_TEXT, nullptr) &&
        !next->QueryCapability(UDX_CAP_OUTLINED_TEXT, nullptr))
        return 0;
    if (lens) return 0;
    if (fill) {
        switch (fill->type) {
        case 1:
            if (!next->QueryCapability(UDX_CAP_TEXT_MATRIX, matrix)) return 0;
            break;
        case 2:
        case 11:
            if (!next->QueryCapability(UDX_CAP_FILLED_TEXT, nullptr) || !next->QueryCapability(UDX_CAP_COMPLEX_FILLS, fill))
                return 0;
            break;
        case 6:
            if (!next->QueryCapability(UDX_CAP_COMPLEX_FILLS, fill)) return 0;
            break;
        case 7:
        case 8:
        case 9:
        case 10:
            if (!next->QueryCapability(UDX_CAP_FILLED_TEXT, nullptr) || !next->QueryCapability(UDX_CAP_COMPLEX_FILLS, fill))
                return 0;
            // A tile size in per cent needs one more ability than the fill itself: a device that
            // takes the fill but not relative tiles still gets no text.
            if ((fill->twoColor.tileFlags & FILL_TILE_RELATIVE) && !next->QueryCapability(UDX_CAP_RELATIVE_TILES, fill))
                return 0;
            break;
        default: break;
        }
    }
    // An outline with flag 0x0001 set is not tested and does not stop the text from being
    // forwarded.
    if (outline && !(outline->flags & 0x0001)) {
        if (!next->QueryCapability(UDX_CAP_OUTLINED_TEXT, nullptr)) return 0;
        if (UdxPenIsWide(next, -1, outline)) return 0;
    }
    return 1;
}

int UdxComplexObjectFilter::BeginTextGroup(const UdxStyle *style, const AffineMatrix *matrix, const WorldRect *rect) {
    textStyle_ = style ? *style : UdxStyle{};
    if (matrix) textMatrix_ = *matrix;
    else MtxIdentity(&textMatrix_);
    textRect_ = rect ? *rect : WorldRect{};
    // Nothing of the previous group may leak in; forwardText_ starts at 0 and is raised only by
    // the test below.
    greeked_ = forwardText_ = groupForwarded_ = 0;
    if (TextIsDrawable(textStyle_.fill, textStyle_.outline, &textMatrix_, textStyle_.lens)) {
        forwardText_ = 1;
        Next()->BeginTextGroup(style, matrix, rect);
        // Remembers that the next device has an open group, which EndTextGroup must close.
        groupForwarded_ = 1;
    }
    return 0;
}

int UdxComplexObjectFilter::SetTextStyle(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                                         int32_t rotation) {
    request_.face = face;
    request_.style = styleBits;
    request_.size = size;
    request_.rotation = rotation;
    greeked_ = 0;
    const OutlineRecord *outline = style ? style->outline : nullptr;
    // Once 0, the flag stays 0 until the next group. The fill is still the group's, while the
    // outline is the new style's. The lens needs no second test, because a group with one already
    // has the flag at 0.
    forwardText_ = forwardText_ && TextIsDrawable(textStyle_.fill, outline, &textMatrix_, nullptr);
    if (forwardText_) return Next()->SetTextStyle(style, face, styleBits, size, rotation);
    // Forwarded text has returned by now, so greeking and the font serve only text that this
    // filter draws itself.
    greeked_ = UdxTextTooSmall(Next(), &request_, &textMatrix_, 10);
    // A group may set its style several times; the earlier font has to go before its handle is
    // overwritten.
    ReleaseFont();
    font_ = FMCreateFont(nullptr, face, static_cast<uint32_t>(styleBits), size, &textMatrix_, rotation, 0);
    return 0;
}

int UdxComplexObjectFilter::DrawChar(uint32_t code, const POINT *point) {
    return DrawCharThroughChars(code, point);
}

int UdxComplexObjectFilter::DrawChars(int count, const uint16_t *codes, const POINT *points) {
    // With neither fill nor outline there is nothing to paint, and that counts as success.
    if (!textStyle_.fill && !textStyle_.outline) return 0;
    const int32_t rotation = request_.rotation;
    if (forwardText_) {
        // A device without case effects still draws the text itself, but gets it through the case
        // helper.
        if (Next()->QueryCapability(UDX_CAP_CASE_EFFECTS, nullptr)) return Next()->DrawChars(count, codes, points);
        return UdxDrawCaseText(Next(), &request_, codes, count, points, &textMatrix_, rotation, &textStyle_) ? 0
                                                                                                          : 100;
    }
    if (greeked_) {
        UdxDrawGreekedText(Next(), font_, &request_, codes, count, points, &textMatrix_, rotation, &textStyle_);
        return 0;
    }
    // The glyph paths come back into this filter's PolyCurve, which simplifies them further.
    UdxStyle copy = textStyle_;
    WorldRect drawn = {};
    return UdxDrawGlyphText(this, font_, &request_, codes, count, points, &textMatrix_, rotation, &copy, &textRect_,
                            &drawn)
               ? 0
               : 100;
}

int UdxComplexObjectFilter::EndTextGroup() {
    ReleaseFont();
    forwardText_ = greeked_ = 0;
    // The test is groupForwarded_ and not forwardText_, because SetTextStyle may have cleared the
    // latter after the next device's group was opened.
    if (groupForwarded_) Next()->EndTextGroup();
    groupForwarded_ = 0;
    return 0;
}

int UdxComplexObjectFilter::SimpleWideText(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                                           int32_t rotation, const AffineMatrix *matrix, const POINT *points,
                                           const uint16_t *codes, int count, const WorldRect *rect) {
    if (TextIsDrawable(style ? style->fill : nullptr, style ? style->outline : nullptr, matrix, nullptr))
        return Next()->SimpleWideText(style, face, styleBits, size, rotation, matrix, points, codes, count, rect);
    // A negative count means the codes end with a zero; null codes then count as none.
    if (count < 0) {
        count = 0;
        while (codes && codes[count]) ++count;
    }
    int32_t tag = 0;
    int result = BeginTextObject(&tag);
    if (result) return result;
    result = BeginTextGroup(style, matrix, rect);
    if (!result) {
        result = SetTextStyle(style, face, styleBits, size, rotation);
        if (!result) result = DrawChars(count, codes, points);
        // The end calls of the steps begun still run after a failure.
        EndTextGroup();
    }
    EndTextObject();
    return result;
}

// Only types 7 to 10 with the relative flag are resolved. For all others the answer is 0 and out
// is left untouched, so the caller goes on using the original fill.
int UdxComplexObjectFilter::ResolveRelativeTile(const FillRecord *fill, FillRecord *out, const WorldRect *b) {
    if (!fill || !out || !b) return 0;
    if (fill->type < 7 || fill->type > 10 || !(fill->twoColor.tileFlags & FILL_TILE_RELATIVE)) return 0;
    std::memcpy(out, fill, GduGetFillRecordSize(fill));
    // A tile width of 25 on bounds from 0 to 2000 becomes 500. Fractions are dropped, and the
    // absolute value keeps the size positive when the bounds are reversed.
    out->twoColor.tileWidth =
        static_cast<int32_t>(std::fabs(std::trunc((double(b->right) - b->left) * fill->twoColor.tileWidth * 0.01)));
    out->twoColor.tileHeight =
        static_cast<int32_t>(std::fabs(std::trunc((double(b->top) - b->bottom) * fill->twoColor.tileHeight * 0.01)));
    // With the flag cleared, a second pass does not scale the size again.
    out->twoColor.tileFlags = static_cast<uint16_t>(out->twoColor.tileFlags & ~FILL_TILE_RELATIVE);
    return 1;
}
