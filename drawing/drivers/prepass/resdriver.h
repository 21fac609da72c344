/* The resource pre-pass (device types 14 and 18, device data = the PrintJobRecord):
 * draws nothing, but records what a page needs into the engine's current lists (the
 * page's inks, the document's fonts with their codes, the names of placed files),
 * counts the images and measures the drawing bounds. Destroying the drawing context
 * hands the bounds to the job's printRect and adds the image count to its
 * hookedObjectCount.
 *
 * The bounds device measures stroked outlines, rectangles, ellipses and transformed
 * image rectangles for the pre-pass and the binary-metafile driver. */
#ifndef NORVA_DRAWING_DRIVERS_PREPASS_RESDRIVER_H
#define NORVA_DRAWING_DRIVERS_PREPASS_RESDRIVER_H

#include <cstdint>

#include "drawing/drawing.h"
#include "graphics/geometry/geometry.h"

struct PrintJobRecord;
struct PsJobState;
struct FountainFill;

/* A drawing's bounds: smallest left, largest top, largest right, smallest bottom. */
void UdxBoundsEmpty(WorldRect *bounds);
int UdxBoundsIsEmpty(const WorldRect *bounds);
/* Widens the bounds to the rectangle (any corner order); an empty rectangle adds nothing. */
void UdxBoundsAdd(WorldRect *bounds, const WorldRect *rect);

class UdxBoundsDevice : public UdxDevice {
public:
    /* Without a unit device the units are the caller's own. */
    explicit UdxBoundsDevice(UdxDevice *unitDevice = nullptr);
    ~UdxBoundsDevice() override;

    /* The stroked path's bounds (or the given bounds when nothing is stroked) into
       drawn; 100 when it cannot be measured. */
    UDX_OVERRIDES(PolyCurve);
    UDX_OVERRIDES(Rectangle, Ellipse, ToDeviceUnits, FromDeviceUnits, GetNativePenLimit, FillPolygon,
                  DrawPolyline, StrokePath);

    /* 91: the rectangle widened on every side by half the pen width (device units,
       rounded up), or the rectangle itself without an outline; in device units. */
    virtual int MeasureOutline(const OutlineRecord *outline, const WorldRect *rect, WorldRect *out);
    /* 92: the bounds of the rectangle's corners under the matrix (null: as they are),
       in device units; 100 without an out rectangle. */
    virtual int MeasureTransformedRect(const WorldRect *rect, const AffineMatrix *matrix, WorldRect *out);

    const WorldRect &Bounds() const { return bounds_; }

private:
    void AddPoints(const POINT *points, int count);
    /* Buffers of at least count points and node bytes; 0 without memory. */
    int Reserve(int count);
    /* Measures the path `make(capacity, points, nodes)` writes into the buffers (its point
     * count, 0 or less when it fails) as a PolyCurve; `room` points are reserved first. */
    template <class Make>
    int MeasureMadePath(const UdxStyle *style, int room, Make make, WorldRect *drawn);

    WorldRect bounds_;
    uint32_t nodeHandle_ = 0;
    int32_t nodeCapacity_ = 0;
    uint32_t pointHandle_ = 0;
    int32_t pointCapacity_ = 0;
    int32_t flattening_ = 1;
    int32_t miterLimit_ = 100;
    UdxDevice *unitDevice_;
};

class UdxResourceDriver : public UdxOutputDriver {
public:
    /* job may be null: then nothing is recorded and nothing handed over. */
    UdxResourceDriver(UdxFront *owner, PrintJobRecord *job, int deviceType);
    ~UdxResourceDriver() override;

    int GetDeviceType() override { return deviceType_; }
    int IsReady() override { return bounds_ != nullptr; }
    UDX_OVERRIDES(BeginTextGroup, SetTextStyle, DrawChar, PolyCurve, DrawImage);
    int RemoveLastClippingRegion() override { return 0; }
    UDX_OVERRIDES(SetClippingRegion, ClearClipping);
    int PushMappingMode(const WorldRect *, const WorldRect *) override { return 0; }
    int PopMappingMode() override { return 0; }
    UDX_OVERRIDES(QueryCapability, SetHostCallbacks, CallHostProc1, CallHostProc2, DrawThroughHost);

    /* What the page has so far. */
    const WorldRect &PageBounds() const { return pageBounds_; }
    int ImageCount() const { return imageCount_; }
    int AllProcessInksMarked() const { return allProcess_; }

    /* Adds the inks a placed PostScript file names in its colour comments (CMYK 100 each
       when it names none or cannot be opened). */
    void ScanPlacedFile(int32_t linkId);
    /* From a file's comment text: 1 when the comment with a first name (custom) or any
       process ink (process) was found. */
    int ReadCustomColors(HMMIO file);
    int ReadProcessColors(HMMIO file);

private:
    void AddColour(const ClrColor *colour);
    void AddFillColours(const FillRecord *fill);
    void AddOutlineColour(const OutlineRecord *outline);
    void GrowBounds(const WorldRect *rect);
    int FountainMidColour(const FountainFill *fountain, ClrColor *mid);
    /* The names after a custom-colours comment; -1 when the first says "atend". */
    int AddCustomNames(const char *at, const char *end, int addThem);

    PrintJobRecord *job_;
    PsJobState *state_;
    int hasJob_;
    int deviceType_;
    UdxHostCallbacks host_ = {};
    UdxHostCallbacks savedHook_ = {};
    WorldRect pageBounds_;
    int allProcess_ = 0;
    UdxBoundsDevice *bounds_;
    int frozen_ = 0;
    int hostDepth_ = 0;
    int imageCount_ = 0;
    int substituted_ = 0;
    char faceName_[32] = {};
    int textRecorded_ = 0;
    UdxStyle textStyle_ = {};
    AffineMatrix textMatrix_;
    WorldRect textRect_ = {};
    int32_t fontFace_ = 0, fontSize_ = 0;
    uint32_t fontStyle_ = 0;
    int32_t fontRotation_ = 0;
};

/* (owner, PrintJobRecord) -> the driver of type 14 or 18. */
UdxDevice *UdxMakeResourceDriver(UdxFront *owner, void *deviceData);
UdxDevice *UdxMakeResourceDriver2(UdxFront *owner, void *deviceData);

#endif
