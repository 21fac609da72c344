/* The PostScript driver (device type 15): the drawing operations of a print job's page
 * turned into calls of the PostScript engine, plus the driver's own comment blocks for
 * clips, mapping modes and halftone screens. It draws on no device context; its device
 * data is the job record, whose fill-render hook it borrows for its life. */
#ifndef NORVA_DRAWING_DRIVERS_POSTSCRIPT_PSDRIVER_H
#define NORVA_DRAWING_DRIVERS_POSTSCRIPT_PSDRIVER_H

#include <cstdint>

#include "graphics/geometry/geometry.h"
#include "drawing/drawing.h"
#include "base/base.h"
#include "print/postscript/postscript.h"

struct FillRecord;
struct OutlineRecord;
struct PrintJobRecord;
class PsWarningFilter;

/* What the driver hands the engine for one object: its own copies of the attributes,
 * which overprint and spreading may change. */
struct PsDriverWork {
    FillRecord *fill;
    OutlineRecord *outline;
};

class UdxPostScriptDriver : public UdxHostedDriver {
public:
    UdxPostScriptDriver(UdxFront *owner, PrintJobRecord *job);
    ~UdxPostScriptDriver() override;

    UDX_OVERRIDES(IsRectVisible, BeginTextGroup, EndTextGroup, SetTextStyle, DrawChar, DrawChars,
                  SetTextAttributes, PolyCurve, DrawImage, SetClippingRegion, ClearClipping, PushMappingMode,
                  PopMappingMode, QueryCapability, BeginPage);
    int GetDeviceType() override { return UDX_DEV_POSTSCRIPT; }
    int GetNativePenLimit() override { return 0x7FFFFFFF; }
    UDX_OVERRIDES(WriteRawData, SetHalftoneScreen, ClearHalftoneScreen, DrawThroughHost, SetColorTransform);

    /* For tests and the job driver: the warning filter in the chain, or null. */
    PsWarningFilter *WarningFilter() const { return filter_; }
    int HasWorkBlock() const { return work_ != 0; }

private:
    /* Takes the warning filter out when the user asked not to be warned again. */
    void DropFilterIfAsked();
    void OpenWrap();
    void CloseWrap();
    void RaiseObjectCountInComplexFill();

    PrintJobRecord *job_;
    UdxHostCallbacks saved_ = {};
    int32_t textFilled_ = 0;
    int32_t textOpen_ = 0;
    MemHandle work_ = 0;
    PsDriverWork workRecords_ = {nullptr, nullptr};
    int32_t clipSet_ = 0;
    WorldRect clipBounds_ = {0, 0, 0, 0};
    int32_t screenSet_ = 0;
    int32_t filterWanted_ = 0;
    PsWarningFilter *filter_ = nullptr;
    /* Out of the chain but possibly still on the call stack: deleted at the next check. */
    PsWarningFilter *retired_ = nullptr;
    UdxStyle attributes_ = {};
    AffineMatrix textMatrix_;
    WorldRect groupRect_ = {0, 0, 0, 0};
    int32_t fontKey_ = 0;
    int32_t size_ = 0;
    int32_t styleBits_ = 0;
    int32_t rotation_ = 0;
    int font_ = 0;
    int32_t fontFlags_ = 0;
};

/* (owner, PrintJobRecord) -> the driver; null without a job record. */
UdxDevice *UdxMakePostScriptDriver(UdxFront *owner, void *deviceData);

/* An image handle as the PostScript writer takes it: its widest bitmap and its link. */
PsImage PsWriterImage(UdxImage *image);

#endif
