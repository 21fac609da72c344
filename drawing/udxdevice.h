/* The device interface: 91 operations in a fixed slot order (the metafile formats and
 * every device kind depend on it), the chain links, and the pass-through filter that
 * every filter derives from. A device owns the device behind it. */
#ifndef NORVA_DRAWING_UDXDEVICE_H
#define NORVA_DRAWING_UDXDEVICE_H

#include <new>
#include <utility>

#include "drawing/udxops.h"
#include "graphics/records/records.h"

struct AffineMatrix;
struct ClrChain;
struct ClrColor;
struct ClrXform;
struct GduShape;
struct HalftoneScreen;
struct MetaStream;
struct UdxImage;

class UdxDevice {
public:
    UdxDevice() = default;
    explicit UdxDevice(UdxFront *owner) : owner_(owner) {}
    UdxDevice(const UdxDevice &) = delete;
    UdxDevice &operator=(const UdxDevice &) = delete;

    /* ---- Slots 0 to 90, in this order; the signatures are in udxops.h ---- */
    virtual ~UdxDevice(); /* 0 */
    UDX_VIRTUALS(Abort, CloneChain, IsRectVisible, GetObjectCount, SetObjectCount); /* 1-5 */
    UDX_VIRTUALS(BeginTextObject, EndTextObject, BeginTextGroup, EndTextGroup, SetTextStyle, DrawChar,
                 DrawChars, SimpleText, SimpleWideText, SetTextAttributes); /* 6-15 */
    UDX_VIRTUALS(PolyCurve, DrawImage, FillBackground, Rectangle, Ellipse); /* 16-20 */
    UDX_VIRTUALS(AddClippingRegion, RemoveLastClippingRegion, SetClippingRegion, ClearClipping, HasDeviceClip,
                 IsFilterClipping, FindClipFilter); /* 21-27 */
    UDX_VIRTUALS(PushTint, PopTint, PushColorTransform, PushColorTransformChain, PopColorTransforms,
                 FindTintFilter); /* 28-33 */
    UDX_VIRTUALS(PushMappingMode, PopMappingMode, QueryCapability); /* 34-36 */
    UDX_VIRTUALS(BeginPage, EndPage, BeginLayer, EndLayer, BeginGroup, EndGroup, Comment, SetThumbnail,
                 PlayEmbeddedMetafile, BeginEmbedded, EndEmbedded, EndLensEffect); /* 37-48 */
    UDX_VIRTUALS(IsReady, GetDeviceType, ToDeviceUnits, FromDeviceUnits, SnapToDevicePixels,
                 GetNativePenLimit, GetFountainSteps, SetHostCallbacks); /* 49-56 */
    UDX_VIRTUALS(SetGlobalTransfo, AddGlobalTransfo, RestoreLastGlobalTransfo,
                 FindTransformFilter); /* 57-60 */
    UDX_VIRTUALS(BeginTextStream, EndTextStream, TextFrame, BeginParagraph, EndParagraph, CharInfo,
                 Characters, AcceptsRecording); /* 61-68 */
    UDX_VIRTUALS(FillPolygon, DrawPolyline, FillPath, StrokePath, FillPathWithPattern, FillPathWithDib,
                 DrawBitmap); /* 69-75 */
    UDX_VIRTUALS(BeginFillTile, CopyIntoContext, DiscardFillTile, EndFillTile, FillPathWithTile,
                 ReleaseFillTile, DrawFillTileContent); /* 76-82 */
    UDX_VIRTUALS(WriteRawData, SetFillRule, RestoreFillRule, SetHalftoneScreen, ClearHalftoneScreen,
                 CallHostProc1, CallHostProc2, DrawThroughHost); /* 83-90 */

    /* ---- The chain ---- */
    UdxFront *Owner() const { return owner_; }
    UdxDevice *Next() const { return next_; }
    /* Puts the device directly behind this one, in this device's drawing context. */
    void InsertAfter(UdxDevice *device);
    /* Unlinks the device directly behind this one and hands it back undestroyed. */
    UdxDevice *RemoveNext();
    /* The device whose next is this one, walking from the owner; null when none. */
    UdxDevice *FindPredecessor();
    /* The last device from the owner on; the owner itself when it has no next. */
    UdxDevice *FindLastDevice();
    /* Draw procedure UdxForwardHostDraw with this device as user data, item procedures
     * null; the fourth procedure is kept. Returns 1. */
    int InitHostCallbacks(UdxHostCallbacks *callbacks);

protected:
    /* DrawChar of a device that draws every character through its own DrawChars. */
    int DrawCharThroughChars(uint32_t code, const POINT *point) {
        const uint16_t c = static_cast<uint16_t>(code);
        return DrawChars(1, &c, point);
    }

    UdxFront *owner_ = nullptr;
    UdxDevice *next_ = nullptr;
};

/* A new device made from the arguments, put directly behind `after`; false without memory. */
template <class Device, class... Args>
bool UdxInsertNew(UdxDevice *after, Args &&...args) {
    Device *device = new (std::nothrow) Device(std::forward<Args>(args)...);
    if (!device) return false;
    after->InsertAfter(device);
    return true;
}

/* The starting draw procedure of a driver's host callbacks: the device's DrawThroughHost. */
int UdxForwardHostDraw(UdxFront *context, uint32_t item, uintptr_t device);
/* Calls the record's procedure with its user data. */
intptr_t UdxCallPointConverter(int count, const POINT *source, POINT *destination,
                               const UdxPointConverter *converter);

/* Forwards the drawing operations to the device behind it, which it always has, and
 * leaves itself out of a cloned chain. */
class UdxPassThroughFilter : public UdxDevice {
public:
    UdxPassThroughFilter(UdxFront *owner, UdxDevice *next) : UdxDevice(owner) { next_ = next; }

    UDX_OVERRIDES(CloneChain, IsRectVisible, BeginTextObject, EndTextObject, BeginTextGroup, EndTextGroup,
                  SetTextStyle, DrawChar, DrawChars, SimpleText, SimpleWideText, SetTextAttributes, PolyCurve,
                  DrawImage, Rectangle, Ellipse, AddClippingRegion, RemoveLastClippingRegion, ClearClipping);
};

/* A filter that acts on paths: a rectangle or ellipse that AsPath picks goes on through
 * its own PolyCurve as the path it draws; the others pass on as they are. */
class UdxPathShapeFilter : public UdxPassThroughFilter {
public:
    using UdxPassThroughFilter::UdxPassThroughFilter;
    UDX_OVERRIDES(Rectangle, Ellipse);

protected:
    /* Every one unless a filter says otherwise. */
    virtual bool AsPath(const UdxStyle *) const { return true; }
};

#endif
