/* The text side of the filters that change styles: text is handed on with the filter's
 * own converted copies of the style's fill and outline, kept until the text group ends. */
#ifndef NORVA_DRAWING_FILTERS_UDXTEXTSTYLE_H
#define NORVA_DRAWING_FILTERS_UDXTEXTSTYLE_H

#include "graphics/records/records.h"
#include "drawing/udxdevice.h"

class UdxTextStyleFilter : public UdxPathShapeFilter {
public:
    using UdxPathShapeFilter::UdxPathShapeFilter;

    UDX_OVERRIDES(EndTextGroup, SetTextStyle);

protected:
    /* False while text passes as it is. */
    virtual bool ConvertsText() const = 0;
    virtual void ConvertFill(const FillRecord *source, FillRecord *destination) const = 0;
    virtual void ConvertOutline(const OutlineRecord *source, OutlineRecord *destination) const = 0;

    /* The text style of a new text group: empty, then the style's fill and outline converted. */
    const UdxStyle *NewTextStyle(const UdxStyle *style);

private:
    void ConvertTextStyle(const UdxStyle *style);

    FillRecord textFill_ = {};
    OutlineRecord textOutline_ = {};
    UdxStyle textStyle_ = {};
};

#endif
