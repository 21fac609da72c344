/* The display drivers: type 1 draws on a window's (or any) device context through the
 * drawing-context layer and the rendering library; type 2 draws into a Windows metafile
 * context and leaves clipping, complex fills and most text to the filters in front of
 * it. Both read a UdxDeviceOptions record they do not own. */
#ifndef NORVA_DRAWING_DRIVERS_DISPLAY_DISPDRIVER_H
#define NORVA_DRAWING_DRIVERS_DISPLAY_DISPDRIVER_H

#include "graphics/colour/colour.h"
#include "graphics/geometry/geometry.h"
#include "drawing/drawing.h"
#include "drawing/helpers/drawhelpers.h"
#include "base/base.h"

struct FillRecord;
struct OutlineRecord;

enum { UDX_DISPLAY_CLIP_REGIONS = 10, UDX_DISPLAY_POINTS = 12000, UDX_DISPLAY_COUNTS = 4001 };

class UdxDisplayDriver : public UdxHostedDriver {
public:
    UdxDisplayDriver(UdxFront *owner, UdxDeviceOptions *options);
    ~UdxDisplayDriver() override;

    UDX_OVERRIDES(IsRectVisible, BeginTextGroup, EndTextGroup, SetTextStyle, DrawChar, DrawChars,
                  SetTextAttributes, PolyCurve, DrawImage, SetClippingRegion, ClearClipping, QueryCapability,
                  ToDeviceUnits, FromDeviceUnits, SnapToDevicePixels, GetFountainSteps, FillPolygon, DrawPolyline,
                  FillPath, StrokePath, DrawBitmap, SetFillRule, RestoreFillRule, DrawThroughHost,
                  SetDeviceMapping, GetDeviceMapping, SetColorTransform);
    int DriverSlot94(intptr_t) override { return 0; }
    void DriverSlot95(intptr_t) override {}

    /* Slot 97 and 98. */
    virtual int DriverSlot97() { return 2; }
    virtual int EnsureScratchBuffers();

    UdxDeviceOptions *Options() const { return options_; }
    int ClipRegionCount() const { return clipCount_; }
    const UdxHostCallbacks &HostCallbacks() const { return host_; }

protected:
    /* The fill of type 1 in the outline's colour that colours one-bit images. */
    void ImageColors(const UdxStyle *style, FillRecord *colorFill, const FillRecord **fill,
                     const FillRecord **colors) const;
    void ReleaseFont();

    int complexTextGroup_ = 0;
    UdxDeviceOptions *options_;
    FillRecord *defaultFill_ = nullptr;
    POINT *points_ = nullptr;
    int32_t *counts_ = nullptr;
    MemHandle pointHandle_ = 0, countHandle_ = 0;
    intptr_t clipRegions_[UDX_DISPLAY_CLIP_REGIONS] = {};
    int clipCount_ = 0;
    int savedCoordLimit_ = 0;
    UdxStyle textAttributes_ = {};
    const FillRecord *textFill_ = nullptr;
    const OutlineRecord *textOutline_ = nullptr;
    const FillRecord *groupComplexFill_ = nullptr;
    AffineMatrix textMatrix_;
    WorldRect groupRect_ = {};
    UdxFontRequest textStyle_ = {};
    int font_ = 0;
    int fontFlags_ = 0;
    UdxTileProc savedTileProc_ = nullptr;
    uintptr_t savedTileUser_ = 0;
};

class UdxMetafileDcDriver : public UdxDisplayDriver {
public:
    UdxMetafileDcDriver(UdxFront *owner, UdxDeviceOptions *options) : UdxDisplayDriver(owner, options) {}

    int IsRectVisible(const WorldRect *) override { return 1; }
    UDX_OVERRIDES(DrawChar, DrawChars, DrawImage, FillPathWithPattern, PolyCurve);
    int SetClippingRegion(const GduShape *) override { return 202; }
    int ClearClipping() override { return 0; }
    UDX_OVERRIDES(QueryCapability);
    /* Pens of two device units and more are stroked at their width: the native stroke
     * is a hairline. */
    int GetNativePenLimit() override { return 2; }

private:
    /* A full-colour, vector or texture fill made as a picture over the path's box and
     * placed cut to the path; false when the picture could not be made. */
    bool FillAsPicture(const FillRecord *fill, int count, const POINT *points, const uint8_t *nodes,
                       const WorldRect *reference);
};

/* The makers of device types 1 and 2 (device data: a UdxDeviceOptions record). */
UdxDevice *UdxMakeDisplayDriver(UdxFront *owner, void *deviceData);
UdxDevice *UdxMakeMetafileDcDriver(UdxFront *owner, void *deviceData);
/* Registers the display drivers and the clip filter with the drawing contexts. */
void UdxRegisterDisplayDrivers(void);
/* The drawing interface's start-up: registers the display drivers and the clip filter
 * where nothing else is registered for them; the stop takes away only what the start
 * put in (and is still there). */
void UdxStartDisplayDrivers(void);
void UdxStopDisplayDrivers(void);

#endif
