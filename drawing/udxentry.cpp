// The C entries: thin calls of the drawing context's operations.
#include "drawing/udxentry.h"

#include <malloc.h>

#include <cstring>
#include <new>

#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "graphics/gdi/gdi.h"
#include "graphics/fonts/fonts.h"
#include "graphics/geometry/geometry.h"
#include "drawing/helpers/drawhelpers.h"
#include "drawing/filters/udxlens.h"

namespace {
// Offers the drawing context to callers as plain C functions. The use count brackets everything:
// UdxInit has to run before a context is made, and the matching last UdxTerm takes the libraries
// down again. UdxCreate hands out a context only once its chain of devices is complete, and
// UdxDestroy ends it. Most of the entries between them pass their arguments straight to a member
// of the context and return its answer, without testing the context pointer for null.
// UdxDrawBitmap does work of its own: it builds the placement and style that UdxDrawImage needs.
int g_uses = 0;
}  // namespace

// Only the step from 0 to 1 starts the libraries; later calls just raise the count. After two
// starts and one stop the count is 1 and everything stays up.
int UdxInit(void) {
    if (g_uses++ == 0) {
        GduInit();
        UdxInstallGduServices();
        FMStartup();
        FountainInit();
        UdxRegisterLensRegions();
    }
    return 1;
}

// The test for a count above 0 makes a surplus stop harmless. Without it the count would fall to
// -1, and the next UdxInit would see a nonzero count and skip the start-up.
int UdxTerm(void) {
    if (g_uses > 0 && --g_uses == 0) {
        // The three libraries go down in the reverse of the order in which UdxInit started them.
        // The installed services and lens regions have no counterpart here; the next first start
        // simply sets them again.
        FountainTerm();
        FMShutdown();
        GduTerm();
    }
    return 1;
}

int UdxUseCount(void) { return g_uses; }

UdxFront *UdxCreate(int deviceType, void *deviceData) {
    // The constructor cannot return an error, so a driver or filter it could not make shows up
    // only in the state tested below.
    UdxFront *front = new (std::nothrow) UdxFront(deviceType, deviceData);
    if (!front) return nullptr;
    // A chain that misses its driver or a filter would forward into nothing.
    if (!front->IsComplete() || !front->Next() || !front->IsReady()) {
        delete front;
        return nullptr;
    }
    return front;
}

// A null context is allowed, since deleting null does nothing. The result speaks only of the heap
// compaction, so a nonzero value does not mean that the context still exists.
int UdxDestroy(UdxFront *context) {
    delete context;
    return _heapmin();
}

int UdxInitDeviceOptions(UdxDeviceOptions *options, CGIContext *output, PalContext *palette) {
    if (!options) return 0;
    // Every member not set below stays zero or null, so a caller fills in only what differs from
    // these defaults.
    std::memset(options, 0, sizeof *options);
    options->cgi = output;
    options->outlineDetail = 1;
    options->palette = palette;
    options->flattenLevel = 1;
    // The same default that UdxMiterLimitFor falls back on when a device type has no device data.
    options->miterLimit = UDX_DEFAULT_MITER;
    options->fillClipping = 3;
    options->fountainSteps = 50;
    options->polyFillMode = 1;
    return 1;
}

int UdxGetDeviceType(UdxFront *ctx) { return ctx->GetDeviceType(); }
int UdxIsRectVisible(UdxFront *ctx, const WorldRect *rect) { return ctx->IsRectVisible(rect); }
int UdxGetObjectCount(UdxFront *ctx) { return ctx->GetObjectCount(); }
void UdxSetObjectCount(UdxFront *ctx, int count) { ctx->SetObjectCount(count); }
int UdxBeginTextObject(UdxFront *ctx, void *tag) { return ctx->BeginTextObject(tag); }
int UdxEndTextObject(UdxFront *ctx) { return ctx->EndTextObject(); }
int UdxBeginTextGroup(UdxFront *ctx, const UdxStyle *style, const AffineMatrix *matrix, const WorldRect *rect) {
    return ctx->BeginTextGroup(style, matrix, rect);
}
int UdxEndTextGroup(UdxFront *ctx) { return ctx->EndTextGroup(); }
int UdxSetTextStyle(UdxFront *ctx, const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                    int32_t rotation) {
    return ctx->SetTextStyle(style, face, styleBits, size, rotation);
}
int UdxDrawChar(UdxFront *ctx, uint32_t code, const POINT *point) {
    // Only the low 16 bits of the code are kept: 0x1F600 is drawn as 0xF600. The character then
    // goes out as a run of one through DrawChars, not through the context's DrawChar, and the
    // local is valid only during the call.
    const uint16_t low = static_cast<uint16_t>(code);
    return ctx->DrawChars(1, &low, point);
}
int UdxDrawChars(UdxFront *ctx, int count, const uint16_t *codes, const POINT *points) {
    return ctx->DrawChars(count, codes, points);
}
// Its body is UdxDevice::SimpleText's, whose parameters are the same after the object: the
// compiler's identical code folding would make the two one function and give this entry the
// member's convention, which pops the arguments the caller pops again.
__attribute__((no_icf)) int UdxSimpleText(UdxFront *, const UdxStyle *, int32_t, int32_t, int32_t, int32_t,
                                          const AffineMatrix *, const POINT *, const char *, int,
                                          const WorldRect *) {
    return 0;
}
int UdxSimpleWideText(UdxFront *ctx, const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                      int32_t rotation, const AffineMatrix *matrix, const POINT *points, const uint16_t *codes,
                      int count, const WorldRect *rect) {
    return ctx->SimpleWideText(style, face, styleBits, size, rotation, matrix, points, codes, count, rect);
}
int UdxDrawImage(UdxFront *ctx, const UdxStyle *style, UdxImage *image, int kind, const WorldRect *imageRect,
                 const AffineMatrix *placement, const WorldRect *bounds, int32_t word1, int32_t word2) {
    return ctx->DrawImage(style, image, kind, imageRect, placement, bounds, word1, word2);
}
// Enters by DrawRectangle rather than Rectangle, because that is where the context tests for a
// cancel and counts the call.
int UdxRectangle(UdxFront *ctx, const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height,
                 int32_t radius, int32_t rotation, const WorldRect *bounds, WorldRect *drawn) {
    return ctx->DrawRectangle(style, cx, cy, width, height, radius, rotation, bounds, drawn);
}
int UdxEllipse(UdxFront *ctx, const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height,
               int32_t startAngle, int32_t endAngle, int32_t pie, int32_t rotation, const WorldRect *bounds,
               WorldRect *drawn) {
    return ctx->Ellipse(style, cx, cy, width, height, startAngle, endAngle, pie, rotation, bounds, drawn);
}
int UdxAddClippingRegion(UdxFront *ctx, const GduShape *region, int combine) { return ctx->AddClip(region, combine); }
int UdxRemoveLastClippingRegion(UdxFront *ctx) { return ctx->RemoveLastClippingRegion(); }
int UdxClearClipping(UdxFront *ctx) { return ctx->ClearClipping(); }
int UdxBeginPage(UdxFront *ctx) { return ctx->BeginPage(); }
int UdxEndPage(UdxFront *ctx) { return ctx->EndPage(); }
int UdxBeginLayer(UdxFront *ctx, int32_t layer) { return ctx->BeginLayer(layer); }
int UdxEndLayer(UdxFront *ctx) { return ctx->EndLayer(); }
int UdxBeginGroup(UdxFront *ctx) { return ctx->BeginGroup(); }
int UdxEndGroup(UdxFront *ctx) { return ctx->EndGroup(); }
int UdxComment(UdxFront *ctx, const void *data, int32_t kind) { return ctx->Comment(data, kind); }
int UdxSetThumbnail(UdxFront *ctx, const void *data, int32_t bytes) { return ctx->SetThumbnail(data, bytes); }
int UdxPlayEmbeddedMetafile(UdxFront *ctx, MetaStream *stream) { return ctx->PlayEmbeddedMetafile(stream); }
int UdxBeginEmbedded(UdxFront *ctx, int32_t key, int32_t *result) { return ctx->BeginEmbedded(key, result); }
int UdxEndEmbedded(UdxFront *ctx, int32_t index) { return ctx->EndEmbedded(index); }
int UdxSetHostCallbacks(UdxFront *ctx, const UdxHostCallbacks *callbacks, UdxHostCallbacks *previous) {
    return ctx->SetHostCallbacks(callbacks, previous);
}
int UdxSetGlobalTransfo(UdxFront *ctx, const AffineMatrix *matrix) { return ctx->SetGlobalTransfo(matrix); }
int UdxAddGlobalTransfo(UdxFront *ctx, const AffineMatrix *matrix) { return ctx->AddGlobalTransfo(matrix); }
int UdxRestoreLastGlobalTransfo(UdxFront *ctx) { return ctx->RestoreLastGlobalTransfo(); }
int UdxBeginTextStream(UdxFront *ctx, int32_t word) { return ctx->BeginTextStream(word); }
int UdxEndTextStream(UdxFront *ctx) { return ctx->EndTextStream(); }
int UdxTextFrame(UdxFront *ctx, int32_t a, int32_t b, int32_t c, int32_t d) { return ctx->TextFrame(a, b, c, d); }
int UdxBeginParagraph(UdxFront *ctx, int32_t word) { return ctx->BeginParagraph(word); }
int UdxEndParagraph(UdxFront *ctx) { return ctx->EndParagraph(); }
int UdxCharInfo(UdxFront *ctx, int32_t word) { return ctx->CharInfo(word); }
int UdxCharacters(UdxFront *ctx, int count, const void *data, const int32_t *words) {
    return ctx->Characters(count, data, words);
}
int UdxAcceptsRecording(UdxFront *ctx) { return ctx->AcceptsRecording(); }
int UdxPushTint(UdxFront *ctx, int32_t tint) { return ctx->PushTint(tint); }
int UdxPopTint(UdxFront *ctx) { return ctx->PopTint(); }
// Each push needs its own pop, taken in reverse order, because the context may have put a filter
// into the chain for it.
int UdxPushMappingMode(UdxFront *ctx, const WorldRect *logical, const WorldRect *target) {
    return ctx->PushMappingMode(logical, target);
}
int UdxPopMappingMode(UdxFront *ctx) { return ctx->PopMappingMode(); }
int UdxToDeviceUnits(UdxFront *ctx, int count, const POINT *source, POINT *destination) {
    return ctx->ToDeviceUnits(count, source, destination);
}
int UdxFromDeviceUnits(UdxFront *ctx, int count, const POINT *source, POINT *destination) {
    return ctx->FromDeviceUnits(count, source, destination);
}
// Both points are passed by plain pointer, so the device can change them in place.
int UdxDeviceOp53(UdxFront *ctx, POINT *first, POINT *second) { return ctx->SnapToDevicePixels(first, second); }
int UdxBeginRecording(UdxFront *ctx, void *regions) { return ctx->BeginRecording(regions); }
int UdxEndRecording(UdxFront *ctx) { return ctx->EndRecording(); }

// Draws the image at the rectangle's top left corner: the position goes into the matrix as a
// shift, the size into a rectangle that starts at 0, 0. A rect with left 100, top 50, right 400
// and bottom 250 gives a shift of 100, 50 and an imageRect of 0, 0, 300, 200.
int UdxDrawBitmap(UdxFront *ctx, UdxImage *image, const WorldRect *rect) {
    AffineMatrix placement;
    MtxIdentity(&placement);
    placement.tx = rect->left;
    placement.ty = rect->top;
    const WorldRect imageRect = {0, 0, rect->right - rect->left, rect->bottom - rect->top};
    BmpImage *bitmap = UdxGetImageBitmap(image);
    // Leaves before the colour records are made, so there is nothing to release on this path.
    if (!bitmap) return UDX_ERR_FAILED;
    // For an image of more than one bit per pixel the fill and outline pointers stay null; only a
    // one-bit image takes its colours from the style.
    UdxStyle style = {};
    FillRecord *fill = nullptr;
    OutlineRecord *outline = nullptr;
    const bool mono = UdxImageBitCount(bitmap) <= 1;
    if (mono) {
        // The two colours of a one-bit image: white fill, black outline.
        fill = new (std::nothrow) FillRecord();
        outline = new (std::nothrow) OutlineRecord();
        if (!fill || !outline) {
            // Either allocation may be the one that failed; deleting the null one does nothing, so
            // both cases share this path.
            delete fill;
            delete outline;
            return UDX_ERR_NO_MEMORY;
        }
        fill->type = 1;
        ClrInitRgbWhite(&fill->uniform.color);
        outline->flags = 2;
        ClrInitRgbBlack(&outline->color);
        outline->width = 254;
        outline->stretch = 100;
        MtxIdentity(&outline->transform);
        // The style only borrows the two records. They have to live until UdxDrawImage returns and
        // are deleted here afterwards.
        style.fill = fill;
        style.outline = outline;
    }
    // The image kind follows the depth: 2 for a one-bit image, drawn with the style's two colours,
    // and 5 for the others.
    const int result =
        UdxDrawImage(ctx, &style, image, mono ? 2 : 5, &imageRect, &placement, &imageRect, 0, 0);
    // Both are null for an image that is not one-bit, and the deletes then do nothing.
    delete fill;
    delete outline;
    return result;
}
