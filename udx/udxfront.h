/* The drawing context: heads a device chain, builds the driver for its device type,
 * puts the filters a driver lacks in front of it, counts drawing calls for progress
 * and stops drawing once cancelled. */
#ifndef NORVA_UDX_UDXFRONT_H
#define NORVA_UDX_UDXFRONT_H

#include "udxfactory.h"

class UdxFront : public UdxDevice {
public:
    UdxFront(int deviceType, void *deviceData);
    /* A bare drawing context of type 0 in front of an existing chain (a clone). */
    explicit UdxFront(UdxDevice *next);

    /* 0 when a device the chain needs could not be made (UdxCreate then refuses). */
    int IsComplete() const { return complete_; }
    int IsCancelled() const { return cancelled_; }
    int IsRecording() const { return recording_; }
    int DeviceTypeGiven() const { return deviceType_; }

    void Abort() override;
    UdxDevice *CloneChain(UdxDevice *end) override;
    int IsRectVisible(const WorldRect *rect) override;
    int GetObjectCount() override { return callCount_; }
    void SetObjectCount(int count) override { callCount_ = count; }
    int BeginTextObject(void *tag) override;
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
    int PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                  const WorldRect *bounds, WorldRect *drawn) override;
    int DrawImage(const UdxStyle *style, UdxImage *image, int kind, const WorldRect *imageRect,
                  const AffineMatrix *placement, const WorldRect *bounds, int32_t word1, int32_t word2) override;
    int Ellipse(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t startAngle,
                int32_t endAngle, int32_t pie, int32_t rotation, const WorldRect *bounds, WorldRect *drawn) override;
    int RemoveLastClippingRegion() override;
    int ClearClipping() override;
    int PushTint(int32_t tint) override;
    int PopTint() override;
    int PushMappingMode(const WorldRect *logical, const WorldRect *target) override;
    int PopMappingMode() override;
    int BeginPage() override;
    int EndPage() override;
    int EndLayer() override;
    int BeginGroup() override;
    int EndGroup() override;
    int Comment(const void *data, int32_t kind) override;
    int SetThumbnail(const void *data, int32_t bytes) override;
    int PlayEmbeddedMetafile(MetaStream *stream) override;
    int BeginEmbedded(int32_t key, int32_t *result) override;
    int EndEmbedded(int32_t index) override;
    int GetDeviceType() override;
    int AddGlobalTransfo(const AffineMatrix *matrix) override;
    int RestoreLastGlobalTransfo() override;
    int BeginTextStream(int32_t word) override;
    int EndTextStream() override;
    int TextFrame(int32_t a, int32_t b, int32_t c, int32_t d) override;
    int BeginParagraph(int32_t word) override;
    int EndParagraph() override;
    int Characters(int count, const void *data, const int32_t *words) override;

    /* Rectangle with the cancel test and the call count. */
    int DrawRectangle(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t radius,
                      int32_t rotation, const WorldRect *bounds, WorldRect *drawn);
    /* AddClippingRegion with a flag word of 1, after the cancel test. */
    int AddClip(const GduShape *region, int combine);
    int BeginRecording(void *regions);
    int EndRecording();

private:
    void ApplyCreationRule(void *deviceData);
    int PushFilter(int kind, const UdxFilterArgs &args);
    int PopFilter(UdxDevice *filter);
    bool MappingForwarded();
    int RemoveFilter(UdxDevice *filter);

    int deviceType_ = 0;
    int cancelled_ = 0;
    int callCount_ = 0;
    int recording_ = 0;
    int copyRecording_ = 0;
    int complete_ = 1;
    UdxDevice *recordingFilter_ = nullptr;
};

/* The mitre-limit angle handed to the filters of a device type's chain. */
int32_t UdxMiterLimitFor(int deviceType, const void *deviceData);

#endif
