// Device base: every slot forwards to the next device and, at the end of a chain,
// gives the interface's default answer.
#include "drawing/udxdevice.h"

#include <new>

#include "drawing/udxfront.h"
#include "drawing/helpers/drawhelpers.h"

// The call goes through the next device's virtual method, so an override further along can answer.
// The fallback is used only by a device with nothing behind it.
#define UDX_FORWARD(fallback, call) return next_ ? next_->call : (fallback)

// A device owns everything behind it, and deleting one deletes the rest of the chain in turn. The
// link is cleared first, so a walk along the chain during the nested deletes ends here instead of
// reaching a device that is being destroyed. To keep a follower, take it out with RemoveNext
// beforehand.
UdxDevice::~UdxDevice() {
    UdxDevice *next = next_;
    next_ = nullptr;
    delete next;
}

// Not forwarded: a device that can be interrupted has to override this itself.
void UdxDevice::Abort() {}

// Copies this device and lets the next one copy the remainder, so A, B becomes A', B'. The base
// makes a plain UdxDevice, so a class with state of its own needs an override; a pass-through
// filter adds no copy and returns its follower's. end is only handed along here. If a later copy
// fails, the result is a shorter chain rather than null. The copies get no owner in this function.
UdxDevice *UdxDevice::CloneChain(UdxDevice *end) {
    UdxDevice *copy = new (std::nothrow) UdxDevice();
    if (!copy) return nullptr;
    copy->next_ = next_ ? next_->CloneChain(end) : nullptr;
    return copy;
}

// This answer and the object count below are given on the spot, without asking the next device. A
// filter that wants the real visibility of what lies behind it has to forward the question itself,
// as UdxPassThroughFilter does.
int UdxDevice::IsRectVisible(const WorldRect *) { return 1; }
int UdxDevice::GetObjectCount() { return 0; }
// The count is discarded, in keeping with the constant 0 from GetObjectCount.
void UdxDevice::SetObjectCount(int) {}
// The fallbacks come in two kinds. Calls that merely announce something, like this one, end in 0,
// so a sender need not care whether anyone listens. Calls that ask for real work end in
// UDX_ERR_UNSUPPORTED, so the sender can tell that nothing was done.
int UdxDevice::BeginTextObject(void *tag) { UDX_FORWARD(0, BeginTextObject(tag)); }
int UdxDevice::EndTextObject() { UDX_FORWARD(0, EndTextObject()); }
int UdxDevice::BeginTextGroup(const UdxStyle *style, const AffineMatrix *matrix, const WorldRect *rect) {
    UDX_FORWARD(UDX_ERR_UNSUPPORTED, BeginTextGroup(style, matrix, rect));
}
int UdxDevice::EndTextGroup() { UDX_FORWARD(UDX_ERR_UNSUPPORTED, EndTextGroup()); }
int UdxDevice::SetTextStyle(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                            int32_t rotation) {
    UDX_FORWARD(UDX_ERR_UNSUPPORTED, SetTextStyle(style, face, styleBits, size, rotation));
}
int UdxDevice::DrawChar(uint32_t code, const POINT *point) { UDX_FORWARD(UDX_ERR_UNSUPPORTED, DrawChar(code, point)); }
int UdxDevice::DrawChars(int count, const uint16_t *codes, const POINT *points) {
    UDX_FORWARD(UDX_ERR_UNSUPPORTED, DrawChars(count, codes, points));
}
// Unlike SimpleWideText, this does not go on to the next device: the arguments are ignored and the
// result is 0. A device placed in a chain that should let narrow text through needs an override.
int UdxDevice::SimpleText(const UdxStyle *, int32_t, int32_t, int32_t, int32_t, const AffineMatrix *,
                          const POINT *, const char *, int, const WorldRect *) {
    return 0;
}
int UdxDevice::SimpleWideText(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                              int32_t rotation, const AffineMatrix *matrix, const POINT *points,
                              const uint16_t *codes, int count, const WorldRect *rect) {
    UDX_FORWARD(UDX_ERR_UNSUPPORTED,
                SimpleWideText(style, face, styleBits, size, rotation, matrix, points, codes, count, rect));
}
int UdxDevice::SetTextAttributes(const UdxStyle *style) { UDX_FORWARD(UDX_ERR_UNSUPPORTED, SetTextAttributes(style)); }
int UdxDevice::PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                         const WorldRect *bounds, WorldRect *drawn) {
    UDX_FORWARD(UDX_ERR_UNSUPPORTED, PolyCurve(style, count, points, nodes, bounds, drawn));
}
int UdxDevice::DrawImage(const UdxStyle *style, UdxImage *image, int kind, const WorldRect *imageRect,
                         const AffineMatrix *placement, const WorldRect *bounds, int32_t word1, int32_t word2) {
    UDX_FORWARD(UDX_ERR_UNSUPPORTED, DrawImage(style, image, kind, imageRect, placement, bounds, word1, word2));
}
// UDX_ERR_UNSUPPORTED here means no device in the chain took the background, so nothing has been
// painted.
int UdxDevice::FillBackground(int32_t word, const ClrColor *color) {
    UDX_FORWARD(UDX_ERR_UNSUPPORTED, FillBackground(word, color));
}
int UdxDevice::Rectangle(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height,
                         int32_t radius, int32_t rotation, const WorldRect *bounds, WorldRect *drawn) {
    UDX_FORWARD(UDX_ERR_UNSUPPORTED, Rectangle(style, cx, cy, width, height, radius, rotation, bounds, drawn));
}
int UdxDevice::Ellipse(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height,
                       int32_t startAngle, int32_t endAngle, int32_t pie, int32_t rotation, const WorldRect *bounds,
                       WorldRect *drawn) {
    UDX_FORWARD(UDX_ERR_UNSUPPORTED,
                Ellipse(style, cx, cy, width, height, startAngle, endAngle, pie, rotation, bounds, drawn));
}
// The clipping calls travel down the chain until a device overrides them; the base keeps no
// regions. Adding and removing must reach the same device, so a class that overrides one needs to
// handle the other too.
int UdxDevice::AddClippingRegion(const GduShape *region, int combine, int flag) {
    UDX_FORWARD(UDX_ERR_UNSUPPORTED, AddClippingRegion(region, combine, flag));
}
int UdxDevice::RemoveLastClippingRegion() { UDX_FORWARD(UDX_ERR_UNSUPPORTED, RemoveLastClippingRegion()); }
int UdxDevice::SetClippingRegion(const GduShape *region) { UDX_FORWARD(UDX_ERR_UNSUPPORTED, SetClippingRegion(region)); }
int UdxDevice::ClearClipping() { UDX_FORWARD(UDX_ERR_UNSUPPORTED, ClearClipping()); }
// Both clip queries answer 0, that is no, when no device along the chain claims a clip.
int UdxDevice::HasDeviceClip() { UDX_FORWARD(0, HasDeviceClip()); }
int UdxDevice::IsFilterClipping() { UDX_FORWARD(0, IsFilterClipping()); }
// With no override along the chain the last device returns itself, so the base version does not
// yield null. The tint and transform searches below do.
UdxDevice *UdxDevice::FindClipFilter() { UDX_FORWARD(this, FindClipFilter()); }
// Tints, colour transforms and mapping modes are stacks held by overriding devices. A push that
// came back as UDX_ERR_UNSUPPORTED has stored nothing, so it must not be matched by a pop.
int UdxDevice::PushTint(int32_t tint) { UDX_FORWARD(UDX_ERR_UNSUPPORTED, PushTint(tint)); }
int UdxDevice::PopTint() { UDX_FORWARD(UDX_ERR_UNSUPPORTED, PopTint()); }
int UdxDevice::PushColorTransform(ClrXform *xform) { UDX_FORWARD(UDX_ERR_UNSUPPORTED, PushColorTransform(xform)); }
int UdxDevice::PushColorTransformChain(const ClrChain *chain) {
    UDX_FORWARD(UDX_ERR_UNSUPPORTED, PushColorTransformChain(chain));
}
int UdxDevice::PopColorTransforms(int count) { UDX_FORWARD(UDX_ERR_UNSUPPORTED, PopColorTransforms(count)); }
// Null means that no device in the chain offers itself as a tint filter; callers have to test for
// it.
UdxDevice *UdxDevice::FindTintFilter() { UDX_FORWARD(nullptr, FindTintFilter()); }
int UdxDevice::PushMappingMode(const WorldRect *logical, const WorldRect *target) {
    UDX_FORWARD(UDX_ERR_UNSUPPORTED, PushMappingMode(logical, target));
}
int UdxDevice::PopMappingMode() { UDX_FORWARD(UDX_ERR_UNSUPPORTED, PopMappingMode()); }
// The default is 1, not 0: a capability nobody along the chain speaks about counts as present.
int UdxDevice::QueryCapability(int code, const void *argument) { UDX_FORWARD(1, QueryCapability(code, argument)); }
int UdxDevice::BeginPage() { UDX_FORWARD(0, BeginPage()); }
int UdxDevice::EndPage() { UDX_FORWARD(0, EndPage()); }
int UdxDevice::BeginLayer(int32_t layer) { UDX_FORWARD(0, BeginLayer(layer)); }
int UdxDevice::EndLayer() { UDX_FORWARD(0, EndLayer()); }
int UdxDevice::BeginGroup() { UDX_FORWARD(0, BeginGroup()); }
int UdxDevice::EndGroup() { UDX_FORWARD(0, EndGroup()); }
int UdxDevice::Comment(const void *data, int32_t kind) { UDX_FORWARD(0, Comment(data, kind)); }
int UdxDevice::SetThumbnail(const void *data, int32_t bytes) { UDX_FORWARD(0, SetThumbnail(data, bytes)); }
int UdxDevice::PlayEmbeddedMetafile(MetaStream *stream) { UDX_FORWARD(UDX_ERR_UNSUPPORTED, PlayEmbeddedMetafile(stream)); }
// At the end of the chain the result is 0 and *result is not written, so the caller should set it
// beforehand.
int UdxDevice::BeginEmbedded(int32_t key, int32_t *result) { UDX_FORWARD(0, BeginEmbedded(key, result)); }
int UdxDevice::EndEmbedded(int32_t index) { UDX_FORWARD(0, EndEmbedded(index)); }
// Written out because the macro returns a value. The base passes the key on without comparing it,
// which leaves matching to the filter that was created with that key; a key nobody knows runs off
// the end without effect.
void UdxDevice::EndLensEffect(uint32_t key) {
    if (next_) next_->EndLensEffect(key);
}
// A chain without an opinion counts as ready.
int UdxDevice::IsReady() { UDX_FORWARD(1, IsReady()); }
// A filter that does not override this reports the type of the device behind it, so asking the
// head of a chain finds the driver's type. With no driver the type is 0.
int UdxDevice::GetDeviceType() { UDX_FORWARD(0, GetDeviceType()); }
// With nothing behind, the conversions leave the destination as it is and the two
// queries answer what the output driver base answers.
int UdxDevice::ToDeviceUnits(int count, const POINT *source, POINT *destination) {
    UDX_FORWARD(0, ToDeviceUnits(count, source, destination));
}
int UdxDevice::FromDeviceUnits(int count, const POINT *source, POINT *destination) {
    UDX_FORWARD(0, FromDeviceUnits(count, source, destination));
}
// The two points are changed in place by whichever device answers; at the end of the chain they
// stay as they were.
int UdxDevice::SnapToDevicePixels(POINT *first, POINT *second) { UDX_FORWARD(0, SnapToDevicePixels(first, second)); }
int UdxDevice::GetNativePenLimit() { UDX_FORWARD(1, GetNativePenLimit()); }
int UdxDevice::GetFountainSteps() { UDX_FORWARD(30, GetFountainSteps()); }
// At the end of the chain previous is left unwritten although the result is 0, so it should be
// initialised by the caller.
int UdxDevice::SetHostCallbacks(const UdxHostCallbacks *callbacks, UdxHostCallbacks *previous) {
    UDX_FORWARD(0, SetHostCallbacks(callbacks, previous));
}
// The three global matrix calls are refused when nobody handles them. Ignoring them silently would
// let drawing continue under the wrong matrix.
int UdxDevice::SetGlobalTransfo(const AffineMatrix *matrix) { UDX_FORWARD(UDX_ERR_UNSUPPORTED, SetGlobalTransfo(matrix)); }
int UdxDevice::AddGlobalTransfo(const AffineMatrix *matrix) { UDX_FORWARD(UDX_ERR_UNSUPPORTED, AddGlobalTransfo(matrix)); }
int UdxDevice::RestoreLastGlobalTransfo() { UDX_FORWARD(UDX_ERR_UNSUPPORTED, RestoreLastGlobalTransfo()); }
// Null when the chain has no transform filter, which callers must allow for.
UdxDevice *UdxDevice::FindTransformFilter() { UDX_FORWARD(nullptr, FindTransformFilter()); }
// The text stream calls from here to Characters are announcements and end in 0, so a sender can
// emit the whole sequence to a chain that has no use for it.
int UdxDevice::BeginTextStream(int32_t word) { UDX_FORWARD(0, BeginTextStream(word)); }
int UdxDevice::EndTextStream() { UDX_FORWARD(0, EndTextStream()); }
int UdxDevice::TextFrame(int32_t a, int32_t b, int32_t c, int32_t d) { UDX_FORWARD(0, TextFrame(a, b, c, d)); }
int UdxDevice::BeginParagraph(int32_t word) { UDX_FORWARD(0, BeginParagraph(word)); }
int UdxDevice::EndParagraph() { UDX_FORWARD(0, EndParagraph()); }
int UdxDevice::CharInfo(int32_t word) { UDX_FORWARD(0, CharInfo(word)); }
int UdxDevice::Characters(int count, const void *data, const int32_t *words) {
    UDX_FORWARD(0, Characters(count, data, words));
}
// Answers 1 when nothing in the chain objects, so a device that cannot take a recording has to say
// so by an override.
int UdxDevice::AcceptsRecording() { UDX_FORWARD(1, AcceptsRecording()); }
// The path calls from here to DrawBitmap report UDX_ERR_UNSUPPORTED when no device draws them,
// which lets a caller choose another way of drawing.
int UdxDevice::FillPolygon(const POINT *points, int count, const ClrColor *color) {
    UDX_FORWARD(UDX_ERR_UNSUPPORTED, FillPolygon(points, count, color));
}
int UdxDevice::DrawPolyline(const POINT *points, int count, const ClrColor *color) {
    UDX_FORWARD(UDX_ERR_UNSUPPORTED, DrawPolyline(points, count, color));
}
int UdxDevice::FillPath(const POINT *points, const uint8_t *nodes, int count, const ClrColor *color) {
    UDX_FORWARD(UDX_ERR_UNSUPPORTED, FillPath(points, nodes, count, color));
}
int UdxDevice::StrokePath(const POINT *points, const uint8_t *nodes, int count, const ClrColor *color) {
    UDX_FORWARD(UDX_ERR_UNSUPPORTED, StrokePath(points, nodes, count, color));
}
int UdxDevice::FillPathWithPattern(const void *pattern, const void *tile, int count, const POINT *points,
                                   const uint8_t *nodes, const ClrColor *color1, const ClrColor *color2,
                                   const WorldRect *bounds) {
    UDX_FORWARD(UDX_ERR_UNSUPPORTED, FillPathWithPattern(pattern, tile, count, points, nodes, color1, color2, bounds));
}
int UdxDevice::FillPathWithDib(const void *dib, int count, const POINT *points, const uint8_t *nodes,
                               const ClrColor *color1, const ClrColor *color2, const WorldRect *band) {
    UDX_FORWARD(UDX_ERR_UNSUPPORTED, FillPathWithDib(dib, count, points, nodes, color1, color2, band));
}
int UdxDevice::DrawBitmap(const UdxStyle *style, UdxImage *image, int kind, int clipCount, const POINT *clipPoints,
                          const uint8_t *clipNodes, const WorldRect *imageRect, const WorldRect *bounds,
                          const AffineMatrix *placement, int32_t unused) {
    UDX_FORWARD(UDX_ERR_UNSUPPORTED, DrawBitmap(style, image, kind, clipCount, clipPoints, clipNodes, imageRect, bounds,
                                                placement, unused));
}
// Gives null when no device can build tiles. The caller has to test this before it draws into the
// context or hands it to EndFillTile or DiscardFillTile.
UdxFront *UdxDevice::BeginFillTile(const FillRecord *fill) { UDX_FORWARD(nullptr, BeginFillTile(fill)); }
// Ends in 0 while the neighbouring DiscardFillTile ends in UDX_ERR_UNSUPPORTED, so the two results
// cannot be tested alike.
int UdxDevice::CopyIntoContext(UdxFront *context) { UDX_FORWARD(0, CopyIntoContext(context)); }
int UdxDevice::DiscardFillTile(UdxFront *context) { UDX_FORWARD(UDX_ERR_UNSUPPORTED, DiscardFillTile(context)); }
// Null stands for no image, and FillPathWithTile then has nothing to work with.
UdxImage *UdxDevice::EndFillTile(UdxFront *context) { UDX_FORWARD(nullptr, EndFillTile(context)); }
int UdxDevice::FillPathWithTile(UdxImage *image, const void *tile, int count, const POINT *points,
                                const uint8_t *nodes, const WorldRect *bounds, const WorldRect *drawn) {
    UDX_FORWARD(UDX_ERR_UNSUPPORTED, FillPathWithTile(image, tile, count, points, nodes, bounds, drawn));
}
int UdxDevice::ReleaseFillTile(UdxImage *image) { UDX_FORWARD(UDX_ERR_UNSUPPORTED, ReleaseFillTile(image)); }
int UdxDevice::DrawFillTileContent(uint32_t item) { UDX_FORWARD(0, DrawFillTileContent(item)); }
int UdxDevice::WriteRawData(const char *text, int32_t word) { UDX_FORWARD(0, WriteRawData(text, word)); }
// Like the halftone calls below, a setting that no device understands is dropped with a 0 instead
// of an error.
int UdxDevice::SetFillRule(int rule) { UDX_FORWARD(0, SetFillRule(rule)); }
int UdxDevice::RestoreFillRule() { UDX_FORWARD(0, RestoreFillRule()); }
int UdxDevice::SetHalftoneScreen(const HalftoneScreen *screen) { UDX_FORWARD(0, SetHalftoneScreen(screen)); }
int UdxDevice::ClearHalftoneScreen() { UDX_FORWARD(0, ClearHalftoneScreen()); }
int UdxDevice::CallHostProc1(uint32_t item) { UDX_FORWARD(0, CallHostProc1(item)); }
int UdxDevice::CallHostProc2(uint32_t item) { UDX_FORWARD(0, CallHostProc2(item)); }
int UdxDevice::DrawThroughHost(CGIContext *output, uint32_t item) { UDX_FORWARD(0, DrawThroughHost(output, item)); }

/* ---- Links ---- */

void UdxDevice::InsertAfter(UdxDevice *device) {
    // With A, C in the chain, A.InsertAfter(B) gives A, B, C. The device's own link is
    // overwritten, so it has to be a single device without followers of its own. From here on it
    // belongs to the chain and is deleted with it.
    if (!device) return;
    device->owner_ = owner_;
    device->next_ = next_;
    next_ = device;
}

// Takes the follower out and closes the gap. Its link is cleared, so deleting it does not take the
// rest of the chain along. Ownership passes to the caller; the removed device still points to its
// former owner.
UdxDevice *UdxDevice::RemoveNext() {
    UdxDevice *removed = next_;
    if (!removed) return nullptr;
    next_ = removed->next_;
    removed->next_ = nullptr;
    return removed;
}

UdxDevice *UdxDevice::FindPredecessor() {
    // Links run forward only, so the search starts at the owner, which is itself the first device
    // of the chain. The result is null for a device without an owner, for the head and for a
    // device that has been taken out.
    for (UdxDevice *d = owner_; d; d = d->next_)
        if (d->next_ == this) return d;
    return nullptr;
}

UdxDevice *UdxDevice::FindLastDevice() {
    // Starts at the head when there is an owner and at this device otherwise, so the result is
    // never null. A device standing alone returns itself.
    UdxDevice *d = owner_ ? static_cast<UdxDevice *>(owner_) : this;
    while (d->next_) d = d->next_;
    return d;
}

// Points the draw callback at UdxForwardHostDraw with this device as its user data, so a host draw
// request comes back to DrawThroughHost here. The record holds a bare pointer, so the device has
// to outlive its use. A null record is accepted and also gives 1.
int UdxDevice::InitHostCallbacks(UdxHostCallbacks *callbacks) {
    if (!callbacks) return 1;
    callbacks->draw = UdxForwardHostDraw;
    callbacks->item1 = nullptr;
    callbacks->item2 = nullptr;
    callbacks->userData = reinterpret_cast<uintptr_t>(this);
    return 1;
}

// The counterpart of InitHostCallbacks: turns the user data back into the device it came from. A
// user data of zero yields 0 without a call.
int UdxForwardHostDraw(UdxFront *context, uint32_t item, uintptr_t device) {
    UdxDevice *target = reinterpret_cast<UdxDevice *>(device);
    return target ? target->DrawThroughHost(reinterpret_cast<CGIContext *>(context), item) : 0;
}

// A missing converter, or one without a function, gives 0 and leaves the destination alone;
// otherwise the converter's own result is returned.
intptr_t UdxCallPointConverter(int count, const POINT *source, POINT *destination,
                               const UdxPointConverter *converter) {
    if (!converter || !converter->proc) return 0;
    return converter->proc(count, source, destination, converter->userData);
}

/* ---- Pass-through filter ---- */

UdxDevice *UdxPassThroughFilter::CloneChain(UdxDevice *end) { return next_ ? next_->CloneChain(end) : nullptr; }
// The methods of this filter call next_ without a test, unlike the base, so the filter must have a
// device behind it before anything is drawn. This one also differs in effect: the base would
// answer 1 by itself, here the device behind decides.
int UdxPassThroughFilter::IsRectVisible(const WorldRect *rect) { return next_->IsRectVisible(rect); }
int UdxPassThroughFilter::BeginTextObject(void *tag) { return next_->BeginTextObject(tag); }
int UdxPassThroughFilter::EndTextObject() { return next_->EndTextObject(); }
int UdxPassThroughFilter::BeginTextGroup(const UdxStyle *style, const AffineMatrix *matrix, const WorldRect *rect) {
    return next_->BeginTextGroup(style, matrix, rect);
}
int UdxPassThroughFilter::EndTextGroup() { return next_->EndTextGroup(); }
int UdxPassThroughFilter::SetTextStyle(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                                       int32_t rotation) {
    return next_->SetTextStyle(style, face, styleBits, size, rotation);
}
int UdxPassThroughFilter::DrawChar(uint32_t code, const POINT *point) { return next_->DrawChar(code, point); }
int UdxPassThroughFilter::DrawChars(int count, const uint16_t *codes, const POINT *points) {
    return next_->DrawChars(count, codes, points);
}
// Forwarded on purpose, since the base version would swallow the text and report 0.
int UdxPassThroughFilter::SimpleText(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                                     int32_t rotation, const AffineMatrix *matrix, const POINT *points,
                                     const char *text, int length, const WorldRect *rect) {
    return next_->SimpleText(style, face, styleBits, size, rotation, matrix, points, text, length, rect);
}
int UdxPassThroughFilter::SimpleWideText(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                                         int32_t rotation, const AffineMatrix *matrix, const POINT *points,
                                         const uint16_t *codes, int count, const WorldRect *rect) {
    return next_->SimpleWideText(style, face, styleBits, size, rotation, matrix, points, codes, count, rect);
}
int UdxPassThroughFilter::SetTextAttributes(const UdxStyle *style) { return next_->SetTextAttributes(style); }
// The simplest form of a filter operation: a derived class overrides it, alters the arguments and
// passes them on to next_ in the same way.
int UdxPassThroughFilter::PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                                    const WorldRect *bounds, WorldRect *drawn) {
    return next_->PolyCurve(style, count, points, nodes, bounds, drawn);
}
int UdxPassThroughFilter::DrawImage(const UdxStyle *style, UdxImage *image, int kind, const WorldRect *imageRect,
                                    const AffineMatrix *placement, const WorldRect *bounds, int32_t word1,
                                    int32_t word2) {
    return next_->DrawImage(style, image, kind, imageRect, placement, bounds, word1, word2);
}
int UdxPassThroughFilter::Rectangle(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height,
                                    int32_t radius, int32_t rotation, const WorldRect *bounds, WorldRect *drawn) {
    return next_->Rectangle(style, cx, cy, width, height, radius, rotation, bounds, drawn);
}
int UdxPassThroughFilter::Ellipse(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height,
                                  int32_t startAngle, int32_t endAngle, int32_t pie, int32_t rotation,
                                  const WorldRect *bounds, WorldRect *drawn) {
    return next_->Ellipse(style, cx, cy, width, height, startAngle, endAngle, pie, rotation, bounds, drawn);
}
// The region goes on unchanged, so the device behind sees the same sequence of additions, removals
// and clears as the filter.
int UdxPassThroughFilter::AddClippingRegion(const GduShape *region, int combine, int flag) {
    return next_->AddClippingRegion(region, combine, flag);
}
int UdxPassThroughFilter::RemoveLastClippingRegion() { return next_->RemoveLastClippingRegion(); }
int UdxPassThroughFilter::ClearClipping() { return next_->ClearClipping(); }

/* ---- Path-shape filter ---- */

int UdxPathShapeFilter::Rectangle(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height,
                                  int32_t radius, int32_t rotation, const WorldRect *bounds, WorldRect *drawn) {
    // The helper receives this and not next_, so the curve it makes enters the chain at this
    // filter and meets a derived class's PolyCurve before it goes further. Handing it next_ would
    // skip that step.
    if (AsPath(style))
        return GduDrawRectangleAsPolyCurve(this, style, cx, cy, width, height, radius, rotation, bounds, drawn);
    // When AsPath declines the style, the shape stays a rectangle and this filter leaves it
    // unaltered.
    return next_->Rectangle(style, cx, cy, width, height, radius, rotation, bounds, drawn);
}

int UdxPathShapeFilter::Ellipse(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height,
                                int32_t startAngle, int32_t endAngle, int32_t pie, int32_t rotation,
                                const WorldRect *bounds, WorldRect *drawn) {
    // Same choice as in Rectangle, with the angles and the pie setting handed to the helper so
    // that partial ellipses take the same route.
    if (AsPath(style))
        return GduDrawEllipseAsPolyCurve(this, style, cx, cy, width, height, startAngle, endAngle, pie, rotation,
                                         bounds, drawn);
    return next_->Ellipse(style, cx, cy, width, height, startAngle, endAngle, pie, rotation, bounds, drawn);
}

#undef UDX_FORWARD
