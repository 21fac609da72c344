// The print filter device: drops the kinds of objects the options leave out and hands
// text on with a black fill when text is printed in black.
#include "ui/print/printfilterdev.h"

#include <cstring>

#include "fills/fills.h"
#include "print/job/job.h"

// Stands between the drawing front and the next output device and forwards or swallows each
// drawing call by flags the constructor reads once from the job's output options. A swallowed call
// answers UDX_OK, so the caller carries on as if it had been drawn. Text is decided per group:
// BeginTextGroup sets inTextGroup_, and the style, character and end calls test it, so a
// suppressed group leaves no stray calls for the next device. For black text, one fill record
// owned by this device takes the place of the caller's.
static_assert(sizeof(void *) != 4 || sizeof(PrintFilterDevice) == 64, "the filter device is 64 bytes");

PrintFilterDevice::PrintFilterDevice(UdxFront *owner, UdxDevice *next, PrintJobRecord *job)
    : UdxPassThroughFilter(owner, next), job_(job) {
    // A null job counts as no options: everything is forwarded and text keeps its own fill.
    const uint32_t options = job ? job->outputOptions : 0;
    imagesOn_ = !(options & PRINT_OUTPUT_NO_IMAGES);
    vectorsOn_ = !(options & PRINT_OUTPUT_NO_VECTORS);
    textOn_ = !(options & PRINT_OUTPUT_NO_TEXT);
    textBlack_ = (options & PRINT_OUTPUT_TEXT_BLACK) != 0;
    if (textOn_ && textBlack_) {
        void *address = nullptr;
        // If the allocation fails, textFill_ stays null and text goes on in its own style instead
        // of being lost.
        if (MemAllocLock(&textFillHandle_, &address, sizeof(FillRecord))) {
            textFill_ = static_cast<FillRecord *>(address);
            textFill_->type = FILL_UNIFORM;
            textFill_->uniform.color.model = CLR_RGB;
            textFill_->uniform.color.paletteType = 5;
            // textStyle_ holds a pointer to the record, so the block must stay locked until the
            // destructor.
            textStyle_.fill = textFill_;
        }
    }
}

PrintFilterDevice::~PrintFilterDevice() {
    if (textFillHandle_) MemUnlockFree(&textFillHandle_);
    textFill_ = nullptr;
}

int PrintFilterDevice::BeginTextGroup(const UdxStyle *style, const AffineMatrix *matrix, const WorldRect *rect) {
    inTextGroup_ = 1;
    if (!textOn_) {
        inTextGroup_ = 0;
        return UDX_OK;
    }
    if (textBlack_) {
        // A group without a fill draws nothing in black either.
        if (style && !style->fill) {
            inTextGroup_ = 0;
            return UDX_OK;
        }
        // The whole style is replaced, so whatever else the caller's style carries is dropped with
        // its fill. A null style passes the test above and also becomes black.
        if (textFill_) style = &textStyle_;
    }
    return UdxPassThroughFilter::BeginTextGroup(style, matrix, rect);
}

int PrintFilterDevice::EndTextGroup() {
    if (!inTextGroup_) return UDX_OK;
    // Cleared before forwarding, so a second end, or characters sent after the group, are
    // swallowed.
    inTextGroup_ = 0;
    return UdxPassThroughFilter::EndTextGroup();
}

int PrintFilterDevice::SetTextStyle(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                                    int32_t rotation) {
    if (!inTextGroup_) return UDX_OK;
    // A style change inside the group would bring the caller's colour back, so it gets the same
    // substitution.
    if (textBlack_ && textFill_) style = &textStyle_;
    return UdxPassThroughFilter::SetTextStyle(style, face, styleBits, size, rotation);
}

int PrintFilterDevice::DrawChar(uint32_t code, const POINT *point) {
    return inTextGroup_ ? UdxPassThroughFilter::DrawChar(code, point) : UDX_OK;
}

int PrintFilterDevice::DrawChars(int count, const uint16_t *codes, const POINT *points) {
    return inTextGroup_ ? UdxPassThroughFilter::DrawChars(count, codes, points) : UDX_OK;
}

int PrintFilterDevice::PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                                 const WorldRect *bounds, WorldRect *drawn) {
    return vectorsOn_ ? UdxPassThroughFilter::PolyCurve(style, count, points, nodes, bounds, drawn) : UDX_OK;
}

int PrintFilterDevice::DrawImage(const UdxStyle *style, UdxImage *image, int kind, const WorldRect *imageRect,
                                 const AffineMatrix *placement, const WorldRect *bounds, int32_t word1,
                                 int32_t word2) {
    return imagesOn_ ? UdxPassThroughFilter::DrawImage(style, image, kind, imageRect, placement, bounds, word1, word2)
                     : UDX_OK;
}

int PrintFilterDevice::FillPolygon(const POINT *points, int count, const ClrColor *color) {
    return vectorsOn_ ? UdxPassThroughFilter::FillPolygon(points, count, color) : UDX_OK;
}

int PrintFilterDevice::DrawPolyline(const POINT *points, int count, const ClrColor *color) {
    return vectorsOn_ ? UdxPassThroughFilter::DrawPolyline(points, count, color) : UDX_OK;
}

int PrintFilterDevice::FillPath(const POINT *points, const uint8_t *nodes, int count, const ClrColor *color) {
    return vectorsOn_ ? UdxPassThroughFilter::FillPath(points, nodes, count, color) : UDX_OK;
}

int PrintFilterDevice::StrokePath(const POINT *points, const uint8_t *nodes, int count, const ClrColor *color) {
    return vectorsOn_ ? UdxPassThroughFilter::StrokePath(points, nodes, count, color) : UDX_OK;
}
