/* The simple GDI driver (device types 13 and 19): quick output on a caller's device
 * context. Paths become lines, polygons take one colour, text goes through the font
 * manager (or bars when small) and images become light-grey silhouettes. */
#ifndef NORVA_PRNGLUE_SIMPLEGDI_H
#define NORVA_PRNGLUE_SIMPLEGDI_H

#include "../colour/clrcolor.h"
#include "../gdiutils/mtx.h"
#include "../udx/udxdriver.h"
#include "../udxutils/udxtext.h"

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

    UdxDevice *CloneChain(UdxDevice *end) override { return end; }
    int IsRectVisible(const WorldRect *rect) override;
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
    int Comment(const void *data, int32_t kind) override;
    int IsReady() override { return ready_; }
    int GetDeviceType() override { return type_; }
    int ToDeviceUnits(int count, const POINT *source, POINT *destination) override;
    int FromDeviceUnits(int count, const POINT *source, POINT *destination) override;
    int AcceptsRecording() override { return 0; }
    int FillPolygon(const POINT *points, int count, const ClrColor *color) override;
    int SetDeviceMapping(const UdxMapping *mapping) override;
    int GetDeviceMapping(UdxMapping *mapping) override;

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
