/* The print filter device: put in front of a job's output driver when the options leave
 * text, images or vector objects out or print text in black (outputOptions bits 17, 18,
 * 19, 21). Left-out operations answer 0 without drawing. */
#ifndef NORVA_PRINTMAN_PRINTFILTERDEV_H
#define NORVA_PRINTMAN_PRINTFILTERDEV_H

#include <cstdint>

#include "memhandle.h"
#include "udxdevice.h"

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

    int BeginTextGroup(const UdxStyle *style, const AffineMatrix *matrix, const WorldRect *rect) override;
    int EndTextGroup() override;
    int SetTextStyle(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                     int32_t rotation) override;
    int DrawChar(uint32_t code, const POINT *point) override;
    int DrawChars(int count, const uint16_t *codes, const POINT *points) override;
    int PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                  const WorldRect *bounds, WorldRect *drawn) override;
    int DrawImage(const UdxStyle *style, UdxImage *image, int kind, const WorldRect *imageRect,
                  const AffineMatrix *placement, const WorldRect *bounds, int32_t word1, int32_t word2) override;
    int FillPolygon(const POINT *points, int count, const ClrColor *color) override;
    int DrawPolyline(const POINT *points, int count, const ClrColor *color) override;
    int FillPath(const POINT *points, const uint8_t *nodes, int count, const ClrColor *color) override;
    int StrokePath(const POINT *points, const uint8_t *nodes, int count, const ClrColor *color) override;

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
