// The drawing context: cancel flag, call counter, creation rule and the filters it
// puts in front of the chain for pushes, container fills and recording.
#include "drawing/udxfront.h"

#include <new>

// Heads a chain of devices and sends drawing calls down it, refusing most of them once Abort has
// set the cancel flag. The constructor makes the driver and then puts in front of it the filters
// that make up for what the driver cannot do; complete_ drops to 0 if one of them cannot be made.
// Later pushes either go to a device that can do the job itself or insert a filter right behind
// this object, and the matching pop has to make the same choice. Recording puts in a filter of its
// own, which may leave a replay filter in its place.
UdxFront::UdxFront(int deviceType, void *deviceData) : UdxDevice(this), deviceType_(deviceType) {
    next_ = UdxMakeDriver(deviceType, this, deviceData);
    if (!next_) {
        complete_ = 0;
        return;
    }
    ApplyCreationRule(deviceData);
}

// Takes the given chain as it stands: no driver is made and no creation rule applied. CloneChain
// uses it, and next may be null.
UdxFront::UdxFront(UdxDevice *next) : UdxDevice(this) { next_ = next; }

// Finds the mitre limit in two ways: the four types named here carry it in the device data itself,
// while other types need a registered reader. Null device data, or a type without a reader, gives
// the default.
int32_t UdxMiterLimitFor(int deviceType, const void *deviceData) {
    switch (deviceType) {
    case UDX_DEV_DISPLAY:
    case UDX_DEV_METAFILE_DC:
    case UDX_DEV_RASTER:
    case UDX_DEV_DISPLAY_NOCLIP:
        // The data is read as an array of 32-bit integers, element 13 at byte offset 52, so the
        // record must be at least 56 bytes long.
        if (deviceData) return static_cast<const int32_t *>(deviceData)[13];
        break;
    default:
        if (UdxMiterSource source = UdxGetMiterSource(deviceType)) {
            if (deviceData) return source(deviceData);
        }
        break;
    }
    return UDX_DEFAULT_MITER;
}

// The clip filter goes in first and the complex-object filter in front of it, so with both in
// place the order is context, complex-object filter, clip filter, driver. What the complex-object
// filter sends on is therefore still clipped.
void UdxFront::ApplyCreationRule(void *deviceData) {
    UdxFilterArgs args = {};
    args.miterLimit = UdxMiterLimitFor(deviceType_, deviceData);
    if (!next_->QueryCapability(UDX_CAP_CLIPPING, nullptr)) {
        UdxDevice *clip = UdxMakeFilter(UDX_FILTER_CLIP, this, next_, &args);
        if (!clip) {
            // The devices made so far stay in the chain; the cleared flag is what tells UdxCreate
            // to give the context up.
            complete_ = 0;
            return;
        }
        // The filter was made with the old next_ as its own next device, so storing it here
        // completes the chain.
        next_ = clip;
    }
    static const int kComplexCodes[] = {UDX_CAP_TEXT_MATRIX,   UDX_CAP_OUTLINED_TEXT, UDX_CAP_FILLED_TEXT,
                                        UDX_CAP_COMPLEX_OBJECTS, UDX_CAP_MASKED_IMAGES, UDX_CAP_IMAGE_TYPES,
                                        UDX_CAP_COMPLEX_FILLS, UDX_CAP_CASE_EFFECTS};
    for (int code : kComplexCodes) {
        // One missing capability is enough, and the break keeps it to a single filter. If the
        // first three are there and UDX_CAP_COMPLEX_OBJECTS is not, the filter is made on the
        // fourth question and the last four are not asked.
        if (next_->QueryCapability(code, nullptr)) continue;
        UdxDevice *complex = UdxMakeFilter(UDX_FILTER_COMPLEX_OBJECT, this, next_, &args);
        if (!complex) {
            complete_ = 0;
            return;
        }
        next_ = complex;
        break;
    }
}

// Only sets the flag. A call already under way in a device is not stopped by it; the next tested
// operation is.
void UdxFront::Abort() { cancelled_ = 1; }

// Copies from the far end: the call runs down to the driver, which answers with the given end
// device, and the copies are linked on the way back. The new context does not receive this one's
// device type, cancel flag, call count or recording state.
UdxDevice *UdxFront::CloneChain(UdxDevice *end) {
    UdxDevice *rest = next_ ? next_->CloneChain(end) : nullptr;
    UdxFront *copy = new (std::nothrow) UdxFront(rest);
    if (!copy) {
        delete rest;
        return nullptr;
    }
    return copy;
}

// Returns from the function that uses it, so it fits only those that return an error code. It is a
// bare if and must stand as a statement of its own.
#define UDX_CANCEL_TEST() \
    if (cancelled_) return UDX_ERR_CANCELLED
// Nothing once cancelled, else the operation down the chain.
#define UDX_CANCEL_OR_PASS(Operation, ...) \
    UDX_CANCEL_TEST();                     \
    return UdxDevice::Operation(__VA_ARGS__)

// Has no cancel test, since its answer is not an error code. Without a device it says visible, so
// that the caller does not skip the object.
int UdxFront::IsRectVisible(const WorldRect *rect) { return next_ ? next_->IsRectVisible(rect) : 1; }

int UdxFront::BeginTextObject(void *tag) { UDX_CANCEL_OR_PASS(BeginTextObject, tag); }
int UdxFront::BeginTextGroup(const UdxStyle *style, const AffineMatrix *matrix, const WorldRect *rect) {
    UDX_CANCEL_OR_PASS(BeginTextGroup, style, matrix, rect);
}
int UdxFront::EndTextGroup() { UDX_CANCEL_OR_PASS(EndTextGroup); }
int UdxFront::SetTextStyle(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size, int32_t rotation) {
    UDX_CANCEL_OR_PASS(SetTextStyle, style, face, styleBits, size, rotation);
}
int UdxFront::DrawChar(uint32_t code, const POINT *point) {
    UDX_CANCEL_TEST();
    ++callCount_;
    return UdxDevice::DrawChar(code, point);
}
int UdxFront::DrawChars(int count, const uint16_t *codes, const POINT *points) {
    UDX_CANCEL_TEST();
    // The device call is an argument, so it has finished before CountedAfter runs with its result
    // and the number of characters.
    return CountedAfter(count, UdxDevice::DrawChars(count, codes, points));
}
int UdxFront::SimpleText(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size, int32_t rotation,
                         const AffineMatrix *matrix, const POINT *points, const char *text, int length,
                         const WorldRect *rect) {
    UDX_CANCEL_TEST();
    // Calls the next device directly because the base class's SimpleText does not forward: it just
    // returns 0 and the text would be lost.
    return CountedAfter(
        length, next_ ? next_->SimpleText(style, face, styleBits, size, rotation, matrix, points, text, length, rect)
                      : 0);
}
int UdxFront::SimpleWideText(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size, int32_t rotation,
                             const AffineMatrix *matrix, const POINT *points, const uint16_t *codes, int count,
                             const WorldRect *rect) {
    UDX_CANCEL_TEST();
    return CountedAfter(
        count, UdxDevice::SimpleWideText(style, face, styleBits, size, rotation, matrix, points, codes, count, rect));
}

int UdxFront::PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                        const WorldRect *bounds, WorldRect *drawn) {
    return DrawPolyCurve(style, count, points, nodes, bounds, drawn);
}

// Puts a complex-fill filter in front for this one path when the next device cannot do container
// fills. If the filter cannot be made, the path goes to the device as it is. The caller must make
// sure that next_ is not null.
int UdxFront::ContainerPolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                                 const WorldRect *bounds, WorldRect *drawn) {
    if (!next_->QueryCapability(UDX_CAP_CONTAINERS, nullptr)) {
        UdxDevice *filter = UdxMakeFilter(UDX_FILTER_COMPLEX_FILL, this, next_, nullptr);
        if (filter) {
            InsertAfter(filter);
            // After the insertion next_ is the filter, so the path runs through it. The result is
            // kept while the filter is unlinked and deleted, which leaves the chain as it was.
            const int result = next_->PolyCurve(style, count, points, nodes, bounds, drawn);
            delete RemoveNext();
            return result;
        }
    }
    return next_->PolyCurve(style, count, points, nodes, bounds, drawn);
}

int UdxFront::DrawImage(const UdxStyle *style, UdxImage *image, int kind, const WorldRect *imageRect,
                        const AffineMatrix *placement, const WorldRect *bounds, int32_t word1, int32_t word2) {
    UDX_CANCEL_TEST();
    ++callCount_;
    return UdxDevice::DrawImage(style, image, kind, imageRect, placement, bounds, word1, word2);
}
int UdxFront::Ellipse(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height,
                      int32_t startAngle, int32_t endAngle, int32_t pie, int32_t rotation, const WorldRect *bounds,
                      WorldRect *drawn) {
    UDX_CANCEL_TEST();
    ++callCount_;
    return UdxDevice::Ellipse(style, cx, cy, width, height, startAngle, endAngle, pie, rotation, bounds, drawn);
}
int UdxFront::DrawRectangle(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height,
                            int32_t radius, int32_t rotation, const WorldRect *bounds, WorldRect *drawn) {
    UDX_CANCEL_TEST();
    ++callCount_;
    return Rectangle(style, cx, cy, width, height, radius, rotation, bounds, drawn);
}
int UdxFront::AddClip(const GduShape *region, int combine) {
    UDX_CANCEL_TEST();
    return AddClippingRegion(region, combine, 1);
}
int UdxFront::RemoveLastClippingRegion() { UDX_CANCEL_OR_PASS(RemoveLastClippingRegion); }
int UdxFront::ClearClipping() { UDX_CANCEL_OR_PASS(ClearClipping); }

/* ---- Pushes and pops ---- */

int UdxFront::PushFilter(int kind, const UdxFilterArgs &args) {
    // The filter is linked right behind the context, so the one pushed last is the first to see a
    // drawing.
    UdxDevice *filter = UdxMakeFilter(kind, this, next_, &args);
    if (!filter) return UDX_ERR_NO_MEMORY;
    InsertAfter(filter);
    return 0;
}

// Takes a filter out wherever it stands: a tint filter with a transform filter in front of it is
// unlinked from the middle and the rest stays joined. A search that found nothing arrives here as
// null and becomes an order error.
int UdxFront::PopFilter(UdxDevice *filter) {
    if (!filter) return UDX_ERR_ORDER;
    UdxDevice *before = filter->FindPredecessor();
    if (!before) return UDX_ERR_ORDER;
    // RemoveNext only unlinks the device and hands it back; deleting it is the job of this line.
    delete before->RemoveNext();
    return 0;
}

// Decides who does a push: own runs when the next device claims the capability, otherwise a filter
// of the given kind is put in. The question goes to next_, which may itself be a filter.
template <class Own>
int UdxFront::PushThrough(int capability, int kind, const UdxFilterArgs &args, Own own) {
    if (!next_) return UDX_ERR_UNSUPPORTED;
    if (next_->QueryCapability(capability, nullptr)) return own();
    return PushFilter(kind, args);
}

// Asks the same capability question as PushThrough. The answer must not have changed since the
// push, or the pop would go to the device while a filter still waits, or the other way round.
int UdxFront::PopThrough(int capability, int (UdxDevice::*own)(), UdxDevice *(UdxDevice::*find)()) {
    if (!next_) return UDX_ERR_UNSUPPORTED;
    if (next_->QueryCapability(capability, nullptr)) return (next_->*own)();
    return PopFilter((next_->*find)());
}

int UdxFront::PushTint(int32_t tint) {
    UDX_CANCEL_TEST();
    UdxFilterArgs args = {};
    args.tint = tint;
    return PushThrough(UDX_CAP_TINT, UDX_FILTER_TINT, args, [&] { return next_->PushTint(tint); });
}

int UdxFront::PopTint() {
    UDX_CANCEL_TEST();
    return PopThrough(UDX_CAP_TINT, &UdxDevice::PopTint, &UdxDevice::FindTintFilter);
}

// Unlike the tint calls, the transform calls do not test for a cancel, so a transform can still be
// taken off after Abort.
int UdxFront::AddGlobalTransfo(const AffineMatrix *matrix) {
    UdxFilterArgs args = {};
    args.matrix = matrix;
    return PushThrough(UDX_CAP_TRANSFORM, UDX_FILTER_TRANSFORM, args,
                       [&] { return next_->AddGlobalTransfo(matrix); });
}

int UdxFront::RestoreLastGlobalTransfo() {
    return PopThrough(UDX_CAP_TRANSFORM, &UdxDevice::RestoreLastGlobalTransfo, &UdxDevice::FindTransformFilter);
}

// A clip filter that clips, or that has handed a region to the device, makes the
// mapping a filter's job even for a driver that maps itself.
bool UdxFront::MappingForwarded() {
    // Depends on the clipping at the moment of the call, so a push and its pop have to be made
    // under the same clip state. Both callers have already tested next_ for null.
    return next_->QueryCapability(UDX_CAP_MAPPING, nullptr) && !next_->IsFilterClipping() && !next_->HasDeviceClip();
}

int UdxFront::PushMappingMode(const WorldRect *logical, const WorldRect *target) {
    if (!next_) return UDX_ERR_UNSUPPORTED;
    if (MappingForwarded()) return next_->PushMappingMode(logical, target);
    UdxFilterArgs args = {};
    args.logical = logical;
    args.target = target;
    return PushFilter(UDX_FILTER_MAPPING, args);
}

int UdxFront::PopMappingMode() {
    if (!next_) return UDX_ERR_UNSUPPORTED;
    if (MappingForwarded()) return next_->PopMappingMode();
    // The search also answers for transform filters, so a transform pushed after the mapping has
    // to be restored before this call.
    return PopFilter(next_->FindTransformFilter());
}

/* ---- Structure ---- */

int UdxFront::BeginPage() { UDX_CANCEL_OR_PASS(BeginPage); }
int UdxFront::EndPage() { UDX_CANCEL_OR_PASS(EndPage); }
int UdxFront::EndLayer() { UDX_CANCEL_OR_PASS(EndLayer); }
int UdxFront::BeginGroup() { UDX_CANCEL_OR_PASS(BeginGroup); }
int UdxFront::EndGroup() { UDX_CANCEL_OR_PASS(EndGroup); }
int UdxFront::Comment(const void *data, int32_t kind) { UDX_CANCEL_OR_PASS(Comment, data, kind); }
int UdxFront::SetThumbnail(const void *data, int32_t bytes) { UDX_CANCEL_OR_PASS(SetThumbnail, data, bytes); }
int UdxFront::PlayEmbeddedMetafile(MetaStream *stream) { UDX_CANCEL_OR_PASS(PlayEmbeddedMetafile, stream); }
int UdxFront::BeginEmbedded(int32_t key, int32_t *result) { UDX_CANCEL_OR_PASS(BeginEmbedded, key, result); }
int UdxFront::EndEmbedded(int32_t index) { UDX_CANCEL_OR_PASS(EndEmbedded, index); }
// A device that answers 0 leaves the question to the type this context was created with. Without a
// chain the answer is 0 whatever that type is.
int UdxFront::GetDeviceType() {
    if (!next_) return 0;
    const int answer = next_->GetDeviceType();
    return answer ? answer : deviceType_;
}
int UdxFront::BeginTextStream(int32_t word) { UDX_CANCEL_OR_PASS(BeginTextStream, word); }
int UdxFront::EndTextStream() { UDX_CANCEL_OR_PASS(EndTextStream); }
int UdxFront::TextFrame(int32_t a, int32_t b, int32_t c, int32_t d) { UDX_CANCEL_OR_PASS(TextFrame, a, b, c, d); }
int UdxFront::BeginParagraph(int32_t word) { UDX_CANCEL_OR_PASS(BeginParagraph, word); }
int UdxFront::EndParagraph() { UDX_CANCEL_OR_PASS(EndParagraph); }
int UdxFront::Characters(int count, const void *data, const int32_t *words) {
    UDX_CANCEL_OR_PASS(Characters, count, data, words);
}

/* ---- Recording ---- */

int UdxFront::BeginRecording(void *regions) {
    // Only one recording can run at a time; a second start leaves the first untouched.
    if (recording_) return UDX_ERR_ORDER;
    if (!next_) return UDX_ERR_UNSUPPORTED;
    UdxFilterArgs args = {};
    args.regions = regions;
    UdxDevice *filter = UdxMakeFilter(UDX_FILTER_RECORDING, this, next_, &args);
    if (!filter) return UDX_ERR_NO_MEMORY;
    InsertAfter(filter);
    recording_ = 1;
    copyRecording_ = 1;
    recordingFilter_ = filter;
    return 0;
}

int UdxFront::EndRecording() {
    // The recording filter has to be right behind the context again, so filters pushed during the
    // recording must be popped first. Otherwise nothing changes and the recording goes on.
    if (!recording_ || next_ != recordingFilter_) return UDX_ERR_ORDER;
    // Must come before the filter is deleted. The list then belongs to this method, which has to
    // free it on each path.
    void *regions = UdxTakeRecordedRegions(recordingFilter_);
    delete RemoveNext();
    recordingFilter_ = nullptr;
    if (regions && copyRecording_) {
        // The replay filter gets a copy and the recorded list is freed at once, whether or not the
        // copy succeeded.
        void *copy = UdxCopyRegionList(regions);
        UdxFreeRegionList(regions);
        if (copy) {
            UdxFilterArgs args = {};
            args.regions = copy;
            UdxDevice *replay = UdxMakeFilter(UDX_FILTER_REPLAY, this, next_, &args);
            // A replay filter that was made stays in the chain with the copy. If it could not be
            // made, the copy is still owned here and is freed.
            if (replay)
                InsertAfter(replay);
            else
                UdxFreeRegionList(copy);
        }
    } else {
        // Also reached when nothing was recorded; the list is then null, which UdxFreeRegionList
        // accepts.
        UdxFreeRegionList(regions);
    }
    // The recording counts as ended, with result 0, even when no replay filter was put in, so a
    // new one can begin.
    recording_ = 0;
    copyRecording_ = 0;
    return 0;
}

#undef UDX_CANCEL_OR_PASS
#undef UDX_CANCEL_TEST
