/* The base of every output driver: text shorthands, rectangles and ellipses as paths,
 * unit conversion (2540 internal units to a device unit), the colour transform chain
 * and the mapping stack; and the band, rectangle-mapping and packed-bitmap services
 * the printer drivers use. */
#ifndef NORVA_UDX_UDXDRIVER_H
#define NORVA_UDX_UDXDRIVER_H

#include <vector>

#include "udxdevice.h"

struct BmpImage;

/* A circular singly linked list held by its last node; push puts a value first, pop
 * takes the first. Destroying it frees the nodes, not the values. */
class UdxPointerStack {
public:
    UdxPointerStack() = default;
    ~UdxPointerStack();
    UdxPointerStack(const UdxPointerStack &) = delete;
    UdxPointerStack &operator=(const UdxPointerStack &) = delete;
    /* 0 when the node cannot be had. */
    int Push(void *value);
    /* Null when empty. */
    void *Pop();
    int IsEmpty() const { return last_ == nullptr; }

private:
    struct Node {
        Node *next;
        void *value;
    };
    Node *last_ = nullptr;
};

class UdxOutputDriver : public UdxDevice {
public:
    explicit UdxOutputDriver(UdxFront *owner) : UdxDevice(owner) {}
    ~UdxOutputDriver() override;

    /* A driver ends the copy of a chain with the device it is given. */
    UdxDevice *CloneChain(UdxDevice *end) override { return end; }
    int IsRectVisible(const WorldRect *rect) override;
    int DrawChars(int count, const uint16_t *codes, const POINT *points) override;
    int SimpleText(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size, int32_t rotation,
                   const AffineMatrix *matrix, const POINT *points, const char *text, int length,
                   const WorldRect *rect) override;
    int SimpleWideText(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size, int32_t rotation,
                       const AffineMatrix *matrix, const POINT *points, const uint16_t *codes, int count,
                       const WorldRect *rect) override;
    int Rectangle(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t radius,
                  int32_t rotation, const WorldRect *bounds, WorldRect *drawn) override;
    int Ellipse(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t startAngle,
                int32_t endAngle, int32_t pie, int32_t rotation, const WorldRect *bounds, WorldRect *drawn) override;
    int PushColorTransform(ClrXform *xform) override;
    int PushColorTransformChain(const ClrChain *chain) override;
    int PopColorTransforms(int count) override;
    int PushMappingMode(const WorldRect *logical, const WorldRect *target) override;
    int PopMappingMode() override;
    int PlayEmbeddedMetafile(MetaStream *stream) override;
    int ToDeviceUnits(int count, const POINT *source, POINT *destination) override;
    int FromDeviceUnits(int count, const POINT *source, POINT *destination) override;
    int GetNativePenLimit() override { return 1; }
    int GetFountainSteps() override { return 30; }
    int SetGlobalTransfo(const AffineMatrix *matrix) override;
    int AddGlobalTransfo(const AffineMatrix *matrix) override;
    int RestoreLastGlobalTransfo() override;

    /* ---- Driver slots 91 to 96 ---- */
    virtual int SetDeviceMapping(const UdxMapping *mapping);
    virtual int GetDeviceMapping(UdxMapping *mapping);
    virtual int SetColorTransform(ClrChain *chain);
    virtual int DriverSlot94(intptr_t word);
    virtual void DriverSlot95(intptr_t word);
    virtual int DriverSlot96(intptr_t word);

    const ClrChain *ColorChain() const { return colorChain_; }
    int DisabledColorLevels() const { return disabledColorLevels_; }

private:
    // What each transform pushed into the chain is: the caller's, the driver's own
    // copy, or a push the full chain dropped (its pop then removes nothing).
    enum PushKind : uint8_t { PUSH_CALLERS, PUSH_OWNED, PUSH_DROPPED };
    int AddToChain(ClrXform *xform, PushKind kind);
    void FreeColorChain();

    UdxPointerStack mappingStack_;
    ClrChain *colorChain_ = nullptr;
    int disabledColorLevels_ = 0;
    std::vector<uint8_t> pushes_;
};

/* Bands of a bitmap area, at most 256000 bytes each, overlapping by 4 rows. */
struct UdxBandIterator;
UdxBandIterator *UdxBandIteratorCreate(int32_t pixelWidth, int32_t pixelHeight, int32_t bitsPerPixel,
                                       const WorldRect *bitmapWorld, const WorldRect *cover);
/* 1 with the next band, 0 at the end. */
int UdxBandIteratorNext(UdxBandIterator *iterator, WorldRect *worldBand, WorldRect *pixelBand);
/* 1, or 0 for null. */
int UdxBandIteratorFree(UdxBandIterator *iterator);

/* The rectangle that b (in a's space) covers when frame a is mapped onto frame r.
 * 1, or 0 (out left alone) when a has no width or height. */
int UdxMapRect(const WorldRect *a, const WorldRect *b, const WorldRect *r, WorldRect *out);

/* A one-bit image from a packed device-independent bitmap in a memory handle, rows
 * turned the right way up; null for a damaged block or without memory. */
BmpImage *UdxImageFromPackedMono(uint32_t handle);

#endif
