/* The token-metafile driver (device type 10): the operations of a drawing context
 * turned into token-metafile records through the generator. What the generator's
 * options say the receiver takes goes out as one generator call; the rest is broken
 * down here (shapes into paths, text into the forms the options allow, fills of kinds
 * 9 to 11 into fill procedures the host draws into a nested type-10 context that
 * shares the generator) or left to the filters in front, steered by the capability
 * answers. */
#ifndef NORVA_METAFILE_WRITERS_NMFDRIVER_H
#define NORVA_METAFILE_WRITERS_NMFDRIVER_H

#include <cstddef>
#include <cstdint>

#include "drawing/drawing.h"
#include "graphics/geometry/geometry.h"
#include "metafile/writers/nmfgen.h"

/* The device data of type 10; the caller's until the drawing context is destroyed. */
struct UdxMetafileDeviceData {
    NmfGenOptions *options;         /* +0: copied by the generator */
    const int32_t *headerBox;       /* +4: four integers for the header, or null (zeros) */
    int32_t useCallerTable;         /* +8 */
    void *target;                   /* +12: the caller's NmfCallbackTable, else an HMMIO */
    uint16_t errorCode;             /* +16: written by the driver */
    uint16_t padding;               /* +18 */
    UdxHostCallbacks hostCallbacks; /* +20 */
    int32_t fountainSteps;          /* +40: 0 means 30 */
};
static_assert(offsetof(UdxMetafileDeviceData, errorCode) == 16 || sizeof(void *) != 4, "error word at 16");
static_assert(offsetof(UdxMetafileDeviceData, hostCallbacks) == 20 || sizeof(void *) != 4, "host record at 20");
static_assert(sizeof(UdxMetafileDeviceData) == 44 || sizeof(void *) != 4, "the device data is 44 bytes");

class UdxMetafileDriver : public UdxOutputDriver {
public:
    /* With device data the driver makes and starts its own generator; without, it
     * shares the generator of the current fill-procedure driver, or stays closed. */
    UdxMetafileDriver(UdxFront *owner, UdxMetafileDeviceData *data);
    ~UdxMetafileDriver() override;

    int IsOpen() const { return open_; }

    UdxDevice *CloneChain(UdxDevice *end) override { return end; }
    int GetDeviceType() override { return UDX_DEV_TOKEN_META; }
    UDX_OVERRIDES(BeginTextObject, EndTextObject, BeginTextGroup, EndTextGroup, SetTextStyle, DrawChar,
                  DrawChars, PolyCurve, DrawImage, Rectangle, Ellipse, QueryCapability, BeginPage, EndPage,
                  BeginLayer, EndLayer, BeginGroup, EndGroup, Comment, SetThumbnail, ToDeviceUnits,
                  FromDeviceUnits);
    int GetFountainSteps() override { return fountainSteps_ ? fountainSteps_ : 30; }
    UDX_OVERRIDES(SetHostCallbacks, FillPolygon, DrawPolyline, FillPath, StrokePath, CallHostProc1,
                  CallHostProc2);
    /* The driver slot after the base's; nothing calls it. */
    int DriverSlot97() { return 8; }

    /* Capability answers 5 and 18 (also on a closed driver's generator-less state: 0). */
    int FillSupported(const FillRecord *fill) const;
    int OutlineSupported(const OutlineRecord *outline);

private:
    /* 0 for a generator result of 1; else the last error into the caller's word, 700. */
    int Generated(int result);
    /* Writes a fill of kinds 9 to 11 as a fill procedure; 1 on success. */
    int PrepareFill(const FillRecord *fill);
    int TextMode(const NmfMatrixParts &parts, bool eightBit);
    int EmitColourPath(const POINT *points, const uint8_t *nodes, int count, const ClrColor *color, bool fill);
    /* The points as one figure of lines: filled and closed, or an open stroke. */
    int EmitColourLines(const POINT *points, int count, const ClrColor *color, bool fill);

    UdxHostCallbacks host_ = {};
    NmfGenContext *gen_ = nullptr;
    const int32_t *headerBox_ = nullptr;
    int open_ = 0;
    int ownsGenerator_ = 0;
    int32_t useCallerTable_ = 0;
    NmfCallbackTable *table_ = nullptr;
    void *output_ = nullptr;
    NmfGenOptions *options_ = nullptr;
    int32_t textRect_[4] = {};
    UdxStyle textStyle_ = {};
    AffineMatrix textMatrix_;
    int32_t face_ = 0, styleBits_ = 0, size_ = 0, rotation_ = 0;
    int32_t fountainSteps_ = 0;
    int inHostCallback_ = 0;
    uint16_t *errorWord_ = nullptr;
    int savedLimitMode_ = 0;
};

/* (owner, UdxMetafileDeviceData or null) -> the driver. */
UdxDevice *UdxMakeMetafileDriver(UdxFront *owner, void *deviceData);
/* Makes drawing contexts of type 10 available; the maker that was registered before. */
UdxDriverMaker UdxRegisterMetafileDriver(void);
/* The driver drawing a fill procedure, or null. */
UdxMetafileDriver *UdxCurrentFillProcDriver(void);

#endif
