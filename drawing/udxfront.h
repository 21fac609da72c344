/* The drawing context: heads a device chain, builds the driver for its device type,
 * puts the filters a driver lacks in front of it, counts drawing calls for progress
 * and stops drawing once cancelled. */
#ifndef NORVA_DRAWING_UDXFRONT_H
#define NORVA_DRAWING_UDXFRONT_H

#include "drawing/udxfactory.h"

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

    UDX_OVERRIDES(Abort, CloneChain, IsRectVisible);
    int GetObjectCount() override { return callCount_; }
    void SetObjectCount(int count) override { callCount_ = count; }
    UDX_OVERRIDES(BeginTextObject, BeginTextGroup, EndTextGroup, SetTextStyle, DrawChar, DrawChars,
                  SimpleText, SimpleWideText, PolyCurve, DrawImage, Ellipse, RemoveLastClippingRegion,
                  ClearClipping, PushTint, PopTint, PushMappingMode, PopMappingMode, BeginPage, EndPage,
                  EndLayer, BeginGroup, EndGroup, Comment, SetThumbnail, PlayEmbeddedMetafile, BeginEmbedded,
                  EndEmbedded, GetDeviceType, AddGlobalTransfo, RestoreLastGlobalTransfo, BeginTextStream,
                  EndTextStream, TextFrame, BeginParagraph, EndParagraph, Characters);

    /* PolyCurve with the cancel test and the call count, inline: every path of a drawing
     * comes through here (UdxPolyCurve), and the caller reaches the device behind in one
     * call; a container fill goes to ContainerPolyCurve. */
    int DrawPolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                      const WorldRect *bounds, WorldRect *drawn) {
        if (cancelled_) return UDX_ERR_CANCELLED;
        ++callCount_;
        if (!next_) return UDX_ERR_UNSUPPORTED;
        if (style && style->container && !recording_)
            return ContainerPolyCurve(style, count, points, nodes, bounds, drawn);
        return next_->PolyCurve(style, count, points, nodes, bounds, drawn);
    }

    /* Rectangle with the cancel test and the call count. */
    int DrawRectangle(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t radius,
                      int32_t rotation, const WorldRect *bounds, WorldRect *drawn);
    /* AddClippingRegion with a flag word of 1, after the cancel test. */
    int AddClip(const GduShape *region, int combine);
    int BeginRecording(void *regions);
    int EndRecording();

private:
    void ApplyCreationRule(void *deviceData);
    /* PolyCurve of a container fill: through a complex fill filter when the chain has no
     * container support. */
    int ContainerPolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                           const WorldRect *bounds, WorldRect *drawn);
    int PushFilter(int kind, const UdxFilterArgs &args);
    int PopFilter(UdxDevice *filter);
    /* The chain's own push (or pop) when the device behind has the capability, else a
     * filter of the kind put in front (or the one `find` names taken out). */
    template <class Own>
    int PushThrough(int capability, int kind, const UdxFilterArgs &args, Own own);
    int PopThrough(int capability, int (UdxDevice::*own)(), UdxDevice *(UdxDevice::*find)());
    bool MappingForwarded();
    int RemoveFilter(UdxDevice *filter);
    /* A text call's result; its characters count as drawing calls once it has drawn them. */
    int CountedAfter(int characters, int result) {
        callCount_ += characters;
        return result;
    }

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
