// Fill clips: a device clip shape or a GDI clip region, one saved state per region.
#include "graphics/gdi/gduclip.h"

#include <algorithm>
#include <climits>
#include <new>
#include <vector>

#include "graphics/cgi/cgi.h"
#include "graphics/gdi/gduinit.h"
#include "graphics/gdi/gduownermap.h"
#include "graphics/geometry/geometry.h"
#include "graphics/records/records.h"

namespace {

// Set bits of the use-clipping-for-fills setting.
enum { CLIP_ON_CONTEXTS = 1, CLIP_ON_PRINTERS = 2, CLIP_ON_ENHANCED_METAFILES = 4 };

// Cuts a fill to its path by putting a clip in place before drawing and taking it away afterwards.
// GduBeginFillClip asks the context's clip device first if that device clips paths itself;
// otherwise it has GduMakeClipRegion turn the flattened polygons into a GDI region. The token it
// returns records which way was taken, and GduEndFillClip undoes that one. A region clip holds one
// saved context state, so clips must end in the reverse order of their start. The device services
// are shared by all contexts and must stay valid while installed.
const GduClipDeviceServices *g_clipServices = nullptr;

// Undoes the CGISaveDC of GduMakeClipRegion, so it may be called only after that save succeeded.
intptr_t Decline(CGIContext *ctx) {
    CGIRestoreDC(ctx, -1);
    return 0;
}

// Two polygons starting at one device point make a region GDI gets wrong. Sorted
// starts, so that a clip of thousands of polygons costs no walk over every pair.
bool StartsMeet(const POINT *work, const int32_t *counts, int polygons) {
    std::vector<uint64_t> starts;
    starts.reserve(static_cast<size_t>(polygons));
    uint32_t start = 0;
    for (int p = 0; p < polygons; ++p) {
        // Packs x and y into one key, so that equal keys mean equal points and sorting brings them
        // side by side.
        starts.push_back((static_cast<uint64_t>(static_cast<uint32_t>(work[start].x)) << 32) |
                         static_cast<uint32_t>(work[start].y));
        start += static_cast<uint32_t>(counts[p]);
    }
    std::sort(starts.begin(), starts.end());
    return std::adjacent_find(starts.begin(), starts.end()) != starts.end();
}

}  // namespace

int GduOwnerMapsToPixels(CGIContext *ctx) {
    if (!ctx || !ctx->hardwareViewport) return 0;
    const DWORD type = GetObjectType(ctx->hdc);
    return type == OBJ_DC || type == OBJ_MEMDC ? 1 : 0;
}

void GduSetClipDeviceServices(const GduClipDeviceServices *services) { g_clipServices = services; }

intptr_t GduMakeClipRegion(UdxDeviceOptions *gc, const POINT *points, uint32_t total, int polygons,
                           const int32_t *counts) {
    CGIContext *ctx = gc->cgi;
    HDC dc = ctx->hdc;
    const bool printer = GduDeviceKind(dc) == DT_RASPRINTER;
    // The state is saved before any test, because every later refusal goes through Decline, which
    // restores it.
    if (!CGISaveDC(ctx)) return 0;

    const int setting = GduUseClippingForFills();
    if (total == 0 || polygons <= 0) return Decline(ctx);
    if (printer) {
        if (!(setting & CLIP_ON_PRINTERS)) return Decline(ctx);
    } else if (GetObjectType(dc) == OBJ_ENHMETADC) {
        if (!(setting & CLIP_ON_ENHANCED_METAFILES)) return Decline(ctx);
    } else if (!(setting & CLIP_ON_CONTEXTS)) {
        return Decline(ctx);
    }
    uint64_t counted = 0;
    for (int p = 0; p < polygons; ++p) {
        if (counts[p] < 2) return Decline(ctx);
        counted += static_cast<uint32_t>(counts[p]);
    }
    // The counts index into points, so their sum may not pass total; total itself is later cast to
    // int.
    if (counted > total || total > static_cast<uint32_t>(INT_MAX)) return Decline(ctx);
    // The work area takes ordinary clips; a larger one gets room of its own as large as
    // its points (an outline set of counties runs to tens of thousands).
    std::vector<POINT> room;
    POINT *work = GduRegionWork();
    if (total > GDU_REGION_POINTS) {
        try {
            room.resize(total);
        } catch (const std::bad_alloc &) {
            return Decline(ctx);
        }
        work = room.data();
    }
    if (!work) return Decline(ctx);

    int fx = 1, fy = 1;
    POINT factor = {0, 0};
    // The factors are powers of two given as exponents; the range test keeps each shift inside a
    // 32-bit int.
    if (GduDeviceScalingFactor(dc, &factor) && factor.x >= 0 && factor.x < 31 && factor.y >= 0 && factor.y < 31) {
        fx = 1 << factor.x;
        fy = 1 << factor.y;
    }
    CGILPtoDPClamped(ctx, points, work, static_cast<int>(total));
    // A region is made in pixels, which the owner's mapping (the printed page's, the
    // preview's) puts elsewhere than the context's device units.
    const bool owner = GduOwnerMapsToPixels(ctx) != 0;
    if (owner) LPtoDP(dc, work, static_cast<int>(total));
    for (uint32_t i = 0; i < total; ++i) {
        if (fx != 1 && fy != 1) {
            // With an exponent of 2 on both axes fx is 4, and 403 becomes (403 + 1) / 4 = 101.
            work[i].x = (work[i].x + 1) / fx;
            work[i].y = (work[i].y + 1) / fy;
        }
        // Holds the coordinates to the signed 16-bit range before a region is made from them.
        work[i].x = work[i].x < -32768 ? -32768 : work[i].x > 32767 ? 32767 : work[i].x;
        work[i].y = work[i].y < -32768 ? -32768 : work[i].y > 32767 ? 32767 : work[i].y;
    }
    if (StartsMeet(work, counts, polygons)) return Decline(ctx);

    const int mode = gc->polyFillMode == WINDING ? WINDING : ALTERNATE;
    HRGN region = polygons == 1 ? CreatePolygonRgn(work, counts[0], mode)
                                : CreatePolyPolygonRgn(work, reinterpret_cast<const INT *>(counts), polygons, mode);
    if (!region) return Decline(ctx);
    RECT box;
    CGIGetClipBox(ctx, &box);
    POINT corners[2] = {{box.left, box.top}, {box.right, box.bottom}};
    CGILPtoDP(ctx, corners, corners, 2);
    if (owner) LPtoDP(dc, corners, 2);
    HRGN boxRegion = CreateRectRgn(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    if (boxRegion) {
        // SelectClipRgn replaces the current clip, so the new region is first cut to the existing
        // clip box; otherwise the fill could reach outside it.
        CombineRgn(region, region, boxRegion, RGN_AND);
        DeleteObject(boxRegion);
    }
    if (SelectClipRgn(dc, region) == ERROR) {
        DeleteObject(region);
        return Decline(ctx);
    }
    DeleteObject(region);
    // GDI selected a copy, so the region is already deleted here. The value only says that a clip
    // is in place and must not be used as a handle.
    return reinterpret_cast<intptr_t>(region);
}

int GduPopClipRegion(UdxDeviceOptions *gc, intptr_t value) {
    if (!value) return 0;
    CGIRestoreDC(gc->cgi, -1);
    return 1;
}

GduFillClip *GduBeginFillClip(UdxDeviceOptions *gc, int pathCount, const POINT *pathPoints, const uint8_t *pathNodes,
                              const POINT *flatPoints, uint32_t flatTotal, int polygons, const int32_t *counts) {
    GduFillClip *clip = new (std::nothrow) GduFillClip{0, 0};
    if (!clip) return nullptr;
    UdxDevice *device = g_clipServices ? gc->clipDevice : nullptr;
    // When the device clips paths itself there is no fallback: if it refuses the shape, no region
    // is tried and the result is null.
    if (device && g_clipServices->isFilterClipping(device)) {
        const GduShape shape = {GDU_SHAPE_PATH, pathCount, pathPoints, pathNodes};
        if (g_clipServices->addClippingRegion(device, &shape, 1, 0) == 0) clip->kind = 1;
    } else {
        bool grouped = false;
        // A path with group nodes gets no region clip.
        for (int i = 0; i < pathCount && !grouped; ++i) grouped = (pathNodes[i] & NODE_GROUP) != 0;
        if (!grouped) {
            const intptr_t value = GduMakeClipRegion(gc, flatPoints, flatTotal, polygons, counts);
            if (value) {
                clip->kind = 2;
                clip->value = value;
            }
        }
    }
    if (clip->kind == 0) {
        delete clip;
        return nullptr;
    }
    return clip;
}

// Frees clip whatever the result, so the token must not be used again.
int GduEndFillClip(UdxDeviceOptions *gc, GduFillClip *clip) {
    if (!clip) return 0;
    int result = 0;
    if (clip->kind == 2)
        result = GduPopClipRegion(gc, clip->value);
    else if (clip->kind == 1 && gc->clipDevice && g_clipServices)
        result = g_clipServices->removeLastClippingRegion(gc->clipDevice) == 0 ? 1 : 0;
    delete clip;
    return result;
}
