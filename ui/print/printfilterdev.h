/* The print filter device: put in front of a job's output driver when the options leave
 * text, images or vector objects out or print text in black (outputOptions bits 17, 18,
 * 19, 21). Left-out operations answer 0 without drawing. */
#ifndef NORVA_UI_PRINT_PRINTFILTERDEV_H
#define NORVA_UI_PRINT_PRINTFILTERDEV_H

#include <cstdint>

#include "base/base.h"
#include "drawing/drawing.h"

struct FillRecord;
struct PrintJobRecord;

enum : uint32_t {
    PRINT_OUTPUT_TEXT_BLACK = 1u << 17,
    PRINT_OUTPUT_NO_TEXT = 1u << 18,
    PRINT_OUTPUT_NO_IMAGES = 1u << 19,
    PRINT_OUTPUT_NO_VECTORS = 1u << 21,
    PRINT_OUTPUT_FILTERED = PRINT_OUTPUT_TEXT_BLACK | PRINT_OUTPUT_NO_TEXT | PRINT_OUTPUT_NO_IMAGES |
                            PRINT_OUTPUT_NO_VECTORS,
};

class PrintFilterDevice : public UdxPassThroughFilter {
public:
    PrintFilterDevice(UdxFront *owner, UdxDevice *next, PrintJobRecord *job);
    ~PrintFilterDevice() override;

    UDX_OVERRIDES(BeginTextGroup, EndTextGroup, SetTextStyle, DrawChar, DrawChars, PolyCurve, DrawImage,
                  FillPolygon, DrawPolyline, FillPath, StrokePath);

    /* The black fill record (null unless text is printed in black). */
    const FillRecord *TextFill() const { return textFill_; }

private:
    PrintJobRecord *job_;
    MemHandle textFillHandle_ = 0;
    FillRecord *textFill_ = nullptr;
    UdxStyle textStyle_ = {};
    int32_t imagesOn_, vectorsOn_, textOn_, textBlack_;
    int32_t inTextGroup_ = 0;
};

#endif
