// The text styles of the style-changing filters.
#include "drawing/filters/udxtextstyle.h"

// Hands text on with converted copies of the style's fill and outline, held in members so that
// they outlive the call. A missing fill or outline leaves the earlier one in place, so styles set
// within a group build on each other until NewTextStyle or EndTextGroup empties them.
void UdxTextStyleFilter::ConvertTextStyle(const UdxStyle *style) {
    if (style && style->fill) {
        ConvertFill(style->fill, &textFill_);
        textStyle_.fill = &textFill_;
    }
    if (style && style->outline) {
        ConvertOutline(style->outline, &textOutline_);
        textStyle_.outline = &textOutline_;
    }
}

const UdxStyle *UdxTextStyleFilter::NewTextStyle(const UdxStyle *style) {
    textStyle_ = {};
    ConvertTextStyle(style);
    return &textStyle_;
}

int UdxTextStyleFilter::SetTextStyle(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                                     int32_t rotation) {
    if (!ConvertsText()) return next_->SetTextStyle(style, face, styleBits, size, rotation);
    ConvertTextStyle(style);
    return next_->SetTextStyle(&textStyle_, face, styleBits, size, rotation);
}

int UdxTextStyleFilter::EndTextGroup() {
    // The next device ends its group first, while the style it was given is still filled in.
    const int result = next_->EndTextGroup();
    textStyle_ = {};
    return result;
}
