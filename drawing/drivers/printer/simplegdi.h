/* The simple GDI driver (device types 13 and 19): quick output on a caller's device
 * context. Paths become lines, polygons take one colour, text goes through the font
 * manager (or bars when small) and images become light-grey silhouettes. */
#ifndef NORVA_DRAWING_DRIVERS_PRINTER_SIMPLEGDI_H
#define NORVA_DRAWING_DRIVERS_PRINTER_SIMPLEGDI_H

#include "graphics/colour/colour.h"
#include "graphics/geometry/geometry.h"
#include "drawing/drawing.h"
#include "drawing/helpers/drawhelpers.h"

struct CGIContext;

/* The device data of type 19 (type 13 has the first three words; its limit is 0). */
struct UdxSimpleGdiData {
    CGIContext *output;
    int32_t drawImages;  /* 0: DrawImage draws nothing */
    int32_t ownPens;     /* nonzero: outlines select pens of their own */
    int32_t greekLimit;  /* device units */
};
static_assert(sizeof(void *) != 4 || sizeof(UdxSimpleGdiData) == 16, "four words");

enum { UDX_SIMPLE_CURVE_POINTS = 33 };

class UdxSimpleGdiDriver : public UdxOutputDriver {
public:
    UdxSimpleGdiDriver(UdxFront *owner, int type, const UdxSimpleGdiData *data);
    ~UdxSimpleGdiDriver() override;

    UDX_OVERRIDES(IsRectVisible, BeginTextGroup, EndTextGroup, SetTextStyle, DrawChar, DrawChars, PolyCurve,
                  DrawImage, Comment);
    int IsReady() override { return ready_; }
    int GetDeviceType() override { return type_; }
    UDX_OVERRIDES(ToDeviceUnits, FromDeviceUnits);
    int AcceptsRecording() override { return 0; }
    UDX_OVERRIDES(FillPolygon, SetDeviceMapping, GetDeviceMapping);

    int DotMode() const { return dots_; }

private:
    void SelectOutlinePen(const OutlineRecord *outline);
    int DrawSilhouette(UdxImage *image, const WorldRect *visible, const WorldRect *imageRect,
                       const AffineMatrix *matrix);

    int type_;
    int ready_ = 0;
    int drawImages_ = 0;
    CGIContext *cgi_ = nullptr;
    HGDIOBJ previousBrush_ = nullptr, previousPen_ = nullptr;
    HPEN pen_ = nullptr;
    POINT *curve_ = nullptr;
    AffineMatrix textMatrix_;
    WorldRect textRect_ = {};
    UdxFontRequest font_ = {};
    int realised_ = 0;
    int ownPens_ = 0;
    int penDashed_ = 0;
    ClrColor penColour_ = {};
    COLORREF penRef_ = 0;
    int dots_ = 0;
    int32_t greekLimit_ = 0;
};

/* The makers of types 13 and 19; null (refused) without an output context. */
UdxDevice *UdxMakeSimpleGdiDriver(UdxFront *owner, void *deviceData);
UdxDevice *UdxMakeSimpleGdiGreekDriver(UdxFront *owner, void *deviceData);

#endif
