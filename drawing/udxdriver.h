/* The base of every output driver: text shorthands, rectangles and ellipses as paths,
 * unit conversion (2540 internal units to a device unit), the colour transform chain
 * and the mapping stack; and the band, rectangle-mapping and packed-bitmap services
 * the printer drivers use. */
#ifndef NORVA_DRAWING_UDXDRIVER_H
#define NORVA_DRAWING_UDXDRIVER_H

#include <vector>

#include "drawing/udxdevice.h"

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
    UDX_OVERRIDES(IsRectVisible, DrawChars, SimpleText, SimpleWideText, Rectangle, Ellipse,
                  PushColorTransform, PushColorTransformChain, PopColorTransforms, PushMappingMode,
                  PopMappingMode, PlayEmbeddedMetafile, ToDeviceUnits, FromDeviceUnits);
    int GetNativePenLimit() override { return 1; }
    int GetFountainSteps() override { return 30; }
    UDX_OVERRIDES(SetGlobalTransfo, AddGlobalTransfo, RestoreLastGlobalTransfo);

    /* ---- Driver slots 91 to 96 ---- */
    UDX_VIRTUALS(SetDeviceMapping, GetDeviceMapping, SetColorTransform, DriverSlot94, DriverSlot95,
                 DriverSlot96);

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

/* A driver that keeps the host's callbacks itself. The item procedures are called with
 * the driver's drawing context and the host's user data. */
class UdxHostedDriver : public UdxOutputDriver {
public:
    using UdxOutputDriver::UdxOutputDriver;

    UDX_OVERRIDES(SetHostCallbacks, CallHostProc1, CallHostProc2);

protected:
    /* 0 when the host gave no such procedure. */
    int CallHost(UdxHostProc proc, uint32_t item) { return proc ? proc(Owner(), item, host_.userData) : 0; }

    UdxHostCallbacks host_ = {};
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
/* The packed block UdxImageFromPackedMono reads, from a one-bit image of at most 256 x
 * 256 pixels (a two-colour pattern): a new handle, the caller's; 0 for another image or
 * without memory. */
uint32_t UdxPackedMonoFromImage(const BmpImage *image);
/* A new packed block of that form, width x height pixels: the 40-byte header, a black and
 * a white table entry, then the rows (DibMonoRowBytes each, top row first), all zero. The
 * handle is the caller's and comes back locked at *block; 0 without memory. */
uint32_t UdxNewPackedMono(int32_t width, int32_t height, uint8_t **block);

#endif
