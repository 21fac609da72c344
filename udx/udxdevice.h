/* The device interface: 91 operations in a fixed slot order (the metafile formats and
 * every device kind depend on it), the chain links, and the pass-through filter that
 * every filter derives from. A device owns the device behind it. */
#ifndef NORVA_UDX_UDXDEVICE_H
#define NORVA_UDX_UDXDEVICE_H

#include "udxtypes.h"

/* Declares the interface a drawing call passes through on its way from the drawing context, along
   a singly linked chain of filters, to the driver at the end. Each link can handle a call, change
   it or hand it to the device behind. The chain hangs on two pointers: one back to the context at
   its head and one to the next device. The pass-through filter overrides the drawing, text and
   clipping slots, so a filter derived from it needs to override only what it changes. */
struct AffineMatrix;
struct ClrChain;
struct ClrColor;
struct ClrXform;
struct GduShape;
struct HalftoneScreen;
struct MetaStream;
struct UdxImage;

/* No slot is pure virtual, so a derived class overrides only what it handles and inherits the
   rest. New virtuals belong in derived classes, after slot 90, as UdxOutputDriver does with 91 to
   96; one inserted here would shift every slot behind it. */
class UdxDevice {
public:
    UdxDevice() = default;
    /* Sets the owner only; the device stays unlinked, with a null next, until a derived
       constructor or InsertAfter links it. */
    explicit UdxDevice(UdxFront *owner) : owner_(owner) {}
    /* Not copyable because each device owns the one behind it: two copies would both own the same
       rest of the chain. */
    UdxDevice(const UdxDevice &) = delete;
    UdxDevice &operator=(const UdxDevice &) = delete;

    /* ---- Slots 0 to 90 ---- */
    virtual ~UdxDevice();                                                       /* 0 */
    virtual void Abort();                                                       /* 1 */
    /* The end device takes the driver's place in the copy. For a pass-through filter in front of a
       driver, the filter leaves itself out and the driver returns the end device, so the copy is
       just that device. */
    virtual UdxDevice *CloneChain(UdxDevice *end);                              /* 2 */
    virtual int IsRectVisible(const WorldRect *rect);                           /* 3 */
    /* UdxFront answers from its count of drawing calls, and SetObjectCount overwrites that same
       counter. */
    virtual int GetObjectCount();                                               /* 4 */
    virtual void SetObjectCount(int count);                                     /* 5 */
    virtual int BeginTextObject(void *tag);                                     /* 6 */
    virtual int EndTextObject();                                                /* 7 */
    virtual int BeginTextGroup(const UdxStyle *style, const AffineMatrix *matrix, const WorldRect *rect); /* 8 */
    virtual int EndTextGroup();                                                 /* 9 */
    virtual int SetTextStyle(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                             int32_t rotation);                                 /* 10 */
    /* Carries a code and a point but no face, size or rotation, so those must already have been
       given through SetTextStyle. */
    virtual int DrawChar(uint32_t code, const POINT *point);                    /* 11 */
    virtual int DrawChars(int count, const uint16_t *codes, const POINT *points); /* 12 */
    /* Takes style, face, size and placement in a single call, unlike DrawChar and DrawChars. The
       text comes with an explicit length; slot 14 is the same call for 16-bit codes. */
    virtual int SimpleText(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                           int32_t rotation, const AffineMatrix *matrix, const POINT *points, const char *text,
                           int length, const WorldRect *rect);                  /* 13 */
    virtual int SimpleWideText(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                               int32_t rotation, const AffineMatrix *matrix, const POINT *points,
                               const uint16_t *codes, int count, const WorldRect *rect); /* 14 */
    virtual int SetTextAttributes(const UdxStyle *style);                       /* 15 */
    /* A filter that overrides only this slot does not see rectangles or ellipses: the pass-through
       filter forwards slots 19 and 20 as they are, and the output driver turns them into paths
       behind it. The bounds are input, while drawn is writable and belongs to the result. */
    virtual int PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                          const WorldRect *bounds, WorldRect *drawn);           /* 16 */
    virtual int DrawImage(const UdxStyle *style, UdxImage *image, int kind, const WorldRect *imageRect,
                          const AffineMatrix *placement, const WorldRect *bounds, int32_t word1,
                          int32_t word2);                                       /* 17 */
    virtual int FillBackground(int32_t word, const ClrColor *color);            /* 18 */
    /* UdxFront does not override this slot; its cancel test and call count for rectangles sit in
       the separate DrawRectangle. */
    virtual int Rectangle(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height,
                          int32_t radius, int32_t rotation, const WorldRect *bounds, WorldRect *drawn); /* 19 */
    virtual int Ellipse(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height,
                        int32_t startAngle, int32_t endAngle, int32_t pie, int32_t rotation,
                        const WorldRect *bounds, WorldRect *drawn);             /* 20 */
    /* On a drawing context, AddClip is the variant that tests for cancelling first and passes a
       flag of 1. */
    virtual int AddClippingRegion(const GduShape *region, int combine, int flag); /* 21 */
    virtual int RemoveLastClippingRegion();                                     /* 22 */
    /* Unlike slots 21, 22 and 24, this one is not overridden by the pass-through filter, so a call
       on such a filter runs the UdxDevice version. */
    virtual int SetClippingRegion(const GduShape *region);                      /* 23 */
    virtual int ClearClipping();                                                /* 24 */
    virtual int HasDeviceClip();                                                /* 25 */
    virtual int IsFilterClipping();                                             /* 26 */
    virtual UdxDevice *FindClipFilter();                                        /* 27 */
    virtual int PushTint(int32_t tint);                                         /* 28 */
    virtual int PopTint();                                                      /* 29 */
    virtual int PushColorTransform(ClrXform *xform);                            /* 30 */
    virtual int PushColorTransformChain(const ClrChain *chain);                 /* 31 */
    /* The count must match the pushes made, including any the driver could not fit. If three
       transforms are pushed one by one and the third finds the chain full, the driver records it
       as dropped, and popping 3 still balances: the dropped one removes nothing. */
    virtual int PopColorTransforms(int count);                                  /* 32 */
    virtual UdxDevice *FindTintFilter();                                        /* 33 */
    /* The output driver keeps mappings on a stack, so pushes and pops must nest: the last mapping
       pushed is the first one popped. */
    virtual int PushMappingMode(const WorldRect *logical, const WorldRect *target); /* 34 */
    virtual int PopMappingMode();                                               /* 35 */
    /* The argument is untyped, so its real type has to agree with the code passed alongside it. */
    virtual int QueryCapability(int code, const void *argument);                /* 36 */
    virtual int BeginPage();                                                    /* 37 */
    virtual int EndPage();                                                      /* 38 */
    virtual int BeginLayer(int32_t layer);                                      /* 39 */
    virtual int EndLayer();                                                     /* 40 */
    virtual int BeginGroup();                                                   /* 41 */
    virtual int EndGroup();                                                     /* 42 */
    virtual int Comment(const void *data, int32_t kind);                        /* 43 */
    virtual int SetThumbnail(const void *data, int32_t bytes);                  /* 44 */
    virtual int PlayEmbeddedMetafile(MetaStream *stream);                       /* 45 */
    virtual int BeginEmbedded(int32_t key, int32_t *result);                    /* 46 */
    virtual int EndEmbedded(int32_t index);                                     /* 47 */
    virtual void EndLensEffect(uint32_t key);                                   /* 48 */
    virtual int IsReady();                                                      /* 49 */
    virtual int GetDeviceType();                                                /* 50 */
    /* The output driver counts 2540 internal units to a device unit, so 25400 becomes 10 and slot
       52 turns 10 back into 25400. Points hold whole numbers, so a coordinate that is not a
       multiple of 2540, such as 2600, cannot survive the round trip exactly. */
    virtual int ToDeviceUnits(int count, const POINT *source, POINT *destination);   /* 51 */
    virtual int FromDeviceUnits(int count, const POINT *source, POINT *destination); /* 52 */
    virtual int SnapToDevicePixels(POINT *first, POINT *second);                /* 53 */
    /* UdxOutputDriver answers 1 unless a driver overrides it. */
    virtual int GetNativePenLimit();                                            /* 54 */
    /* UdxOutputDriver answers 30 unless a driver overrides it. */
    virtual int GetFountainSteps();                                             /* 55 */
    /* The previous record receives the callbacks being replaced, so that a caller can put them
       back afterwards. */
    virtual int SetHostCallbacks(const UdxHostCallbacks *callbacks, UdxHostCallbacks *previous); /* 56 */
    virtual int SetGlobalTransfo(const AffineMatrix *matrix);                   /* 57 */
    virtual int AddGlobalTransfo(const AffineMatrix *matrix);                   /* 58 */
    virtual int RestoreLastGlobalTransfo();                                     /* 59 */
    virtual UdxDevice *FindTransformFilter();                                   /* 60 */
    virtual int BeginTextStream(int32_t word);                                  /* 61 */
    virtual int EndTextStream();                                                /* 62 */
    virtual int TextFrame(int32_t a, int32_t b, int32_t c, int32_t d);          /* 63 */
    virtual int BeginParagraph(int32_t word);                                   /* 64 */
    virtual int EndParagraph();                                                 /* 65 */
    virtual int CharInfo(int32_t word);                                         /* 66 */
    virtual int Characters(int count, const void *data, const int32_t *words);  /* 67 */
    virtual int AcceptsRecording();                                             /* 68 */
    /* Slots 69 to 72 take the points before the count, whereas the pattern, bitmap and tile fills
       in slots 73, 74 and 80 take the count first. This slot and the next have no node array, so
       they describe straight-sided figures only. */
    virtual int FillPolygon(const POINT *points, int count, const ClrColor *color);  /* 69 */
    virtual int DrawPolyline(const POINT *points, int count, const ClrColor *color); /* 70 */
    virtual int FillPath(const POINT *points, const uint8_t *nodes, int count, const ClrColor *color);   /* 71 */
    virtual int StrokePath(const POINT *points, const uint8_t *nodes, int count, const ClrColor *color); /* 72 */
    virtual int FillPathWithPattern(const void *pattern, const void *tile, int count, const POINT *points,
                                    const uint8_t *nodes, const ClrColor *color1, const ClrColor *color2,
                                    const WorldRect *bounds);                   /* 73 */
    virtual int FillPathWithDib(const void *dib, int count, const POINT *points, const uint8_t *nodes,
                                const ClrColor *color1, const ClrColor *color2, const WorldRect *band); /* 74 */
    virtual int DrawBitmap(const UdxStyle *style, UdxImage *image, int kind, int clipCount,
                           const POINT *clipPoints, const uint8_t *clipNodes, const WorldRect *imageRect,
                           const WorldRect *bounds, const AffineMatrix *placement, int32_t unused); /* 75 */
    /* Starts the tile sequence: this returns a context to draw the tile into, EndFillTile turns
       that context into an image, FillPathWithTile paints with the image and ReleaseFillTile gives
       it up. DiscardFillTile takes the context instead when no image is wanted. */
    virtual UdxFront *BeginFillTile(const FillRecord *fill);                    /* 76 */
    virtual int CopyIntoContext(UdxFront *context);                             /* 77 */
    virtual int DiscardFillTile(UdxFront *context);                             /* 78 */
    virtual UdxImage *EndFillTile(UdxFront *context);                           /* 79 */
    /* Here drawn is const and therefore an input, unlike the writable drawn of slots 16, 19 and
       20. */
    virtual int FillPathWithTile(UdxImage *image, const void *tile, int count, const POINT *points,
                                 const uint8_t *nodes, const WorldRect *bounds, const WorldRect *drawn); /* 80 */
    virtual int ReleaseFillTile(UdxImage *image);                               /* 81 */
    virtual int DrawFillTileContent(uint32_t item);                             /* 82 */
    virtual int WriteRawData(const char *text, int32_t word);                   /* 83 */
    /* Pairs with RestoreFillRule, which brings back the rule that was in force before. */
    virtual int SetFillRule(int rule);                                          /* 84 */
    virtual int RestoreFillRule();                                              /* 85 */
    virtual int SetHalftoneScreen(const HalftoneScreen *screen);                /* 86 */
    virtual int ClearHalftoneScreen();                                          /* 87 */
    virtual int CallHostProc1(uint32_t item);                                   /* 88 */
    virtual int CallHostProc2(uint32_t item);                                   /* 89 */
    /* The draw procedure set up by InitHostCallbacks ends here, by way of UdxForwardHostDraw. The
       device travels as user data in the form of a plain integer, so it must outlive any use of
       those callbacks. */
    virtual int DrawThroughHost(CGIContext *output, uint32_t item);             /* 90 */

    /* ---- The chain ---- */
    UdxFront *Owner() const { return owner_; }
    /* The device returned still belongs to this one and must not be deleted by the caller;
       RemoveNext is the call that hands over ownership. */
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
    /* Points back to the context at the head of the chain and does not own it. FindPredecessor and
       FindLastDevice start their walk here, so it must name the chain this device is really linked
       into. */
    UdxFront *owner_ = nullptr;
    /* Owned by this device, and null at the end of the chain. Overwriting it directly loses the
       rest of the chain, so unlink with RemoveNext first. */
    UdxDevice *next_ = nullptr;
};

/* The starting draw procedure of a driver's host callbacks: the device's DrawThroughHost. */
int UdxForwardHostDraw(UdxFront *context, uint32_t item, uintptr_t device);
/* Calls the record's procedure with its user data. */
intptr_t UdxCallPointConverter(int count, const POINT *source, POINT *destination,
                               const UdxPointConverter *converter);

/* Forwards the drawing operations to the device behind it, which it always has, and
 * leaves itself out of a cloned chain. */
class UdxPassThroughFilter : public UdxDevice {
public:
    /* Links downwards only: the device in front is not touched. With A in front of D, building a
       filter on D gives filter to D while A still points to D, so A must be relinked before calls
       reach the filter. The next device must not be null, since the forwarding relies on it. */
    UdxPassThroughFilter(UdxFront *owner, UdxDevice *next) : UdxDevice(owner) { next_ = next; }

    UdxDevice *CloneChain(UdxDevice *end) override;
    int IsRectVisible(const WorldRect *rect) override;
    int BeginTextObject(void *tag) override;
    int EndTextObject() override;
    int BeginTextGroup(const UdxStyle *style, const AffineMatrix *matrix, const WorldRect *rect) override;
    int EndTextGroup() override;
    int SetTextStyle(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                     int32_t rotation) override;
    int DrawChar(uint32_t code, const POINT *point) override;
    int DrawChars(int count, const uint16_t *codes, const POINT *points) override;
    int SimpleText(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size, int32_t rotation,
                   const AffineMatrix *matrix, const POINT *points, const char *text, int length,
                   const WorldRect *rect) override;
    int SimpleWideText(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size, int32_t rotation,
                       const AffineMatrix *matrix, const POINT *points, const uint16_t *codes, int count,
                       const WorldRect *rect) override;
    int SetTextAttributes(const UdxStyle *style) override;
    /* Derived filters replace this to intercept paths, as UdxComplexObjectFilter does; what they
       leave alone should reach the next device with the same arguments. */
    int PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                  const WorldRect *bounds, WorldRect *drawn) override;
    int DrawImage(const UdxStyle *style, UdxImage *image, int kind, const WorldRect *imageRect,
                  const AffineMatrix *placement, const WorldRect *bounds, int32_t word1, int32_t word2) override;
    int Rectangle(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t radius,
                  int32_t rotation, const WorldRect *bounds, WorldRect *drawn) override;
    int Ellipse(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t startAngle,
                int32_t endAngle, int32_t pie, int32_t rotation, const WorldRect *bounds, WorldRect *drawn) override;
    int AddClippingRegion(const GduShape *region, int combine, int flag) override;
    int RemoveLastClippingRegion() override;
    int ClearClipping() override;
};

#endif
