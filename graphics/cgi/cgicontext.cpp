/* Drawing context records: making and ending them, the software mapping with its
 * conversions, and the save stack. */
#include "graphics/cgi/cgi.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// floor(v) as a 32-bit integer, saturating instead of overflowing.
int32_t FloorToInt32(double v) {
    v = std::floor(v);
    if (!(v >= -2147483648.0)) return INT32_MIN;
    if (v > 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(v);
}

// One axis of a mapping: floor((v - fromOrg) / fromExt * toExt + toOrg + 0.5), in
// this order so that the result is the same on every machine. A zero fromExt would
// divide by zero; everything then lands on toOrg. The way is chosen once for all the
// points of a call.
class AxisMap {
public:
    AxisMap(int32_t fromOrg, int32_t fromExt, int32_t toExt, int32_t toOrg)
        : fromOrg_(fromOrg),
          fromExt_(fromExt),
          toExt_(toExt),
          toOrg_(toOrg),
          // A unit extent divides exactly, and a product under 2^51 is exact in a double
          // (the half added still is), so integers give the same result without the division.
          exact_((fromExt == 1 || fromExt == -1) && toExt >= -(1 << 19) && toExt <= (1 << 19)),
          factor_(static_cast<int64_t>(fromExt) * toExt) {}

    int32_t operator()(int32_t v) const {
        if (exact_) {
            const int64_t r = (static_cast<int64_t>(v) - fromOrg_) * factor_ + toOrg_;
            return r < INT32_MIN ? INT32_MIN : r > INT32_MAX ? INT32_MAX : static_cast<int32_t>(r);
        }
        double scaled = 0.0;
        if (fromExt_ != 0) scaled = (static_cast<double>(v) - fromOrg_) / fromExt_ * toExt_;
        return FloorToInt32(scaled + toOrg_ + 0.5);
    }

private:
    int32_t fromOrg_, fromExt_, toExt_, toOrg_;
    bool exact_;
    int64_t factor_;
};

int32_t ScaleLength(int32_t v, int32_t num, int32_t den) {
    if (den == 0) return 0;
    // Equal extents scale by exactly 1 either way, where the sum below gives v or -v.
    if (num == den) return v;
    if (static_cast<int64_t>(num) == -static_cast<int64_t>(den))
        return v == INT32_MIN ? INT32_MAX : -v;
    return FloorToInt32(static_cast<double>(num) / den * v + 0.5);
}

int32_t ClampDevice(int32_t v) {
    if (v < CGI_DEVICE_MIN) return CGI_DEVICE_MIN;
    if (v > CGI_DEVICE_MAX) return CGI_DEVICE_MAX;
    return v;
}

void Put(POINT *to, int32_t x, int32_t y) { to->x = x, to->y = y; }
void Put(SIZE *to, int32_t x, int32_t y) { to->cx = x, to->cy = y; }

using Field = int32_t CGIContext::*;

// A pair of the mapping (an origin or an extent) read out; 0 without somewhere to put it.
template <class T>
int GetPair(const CGIContext *ctx, Field x, Field y, T *out) {
    if (!ctx || !out) return 0;
    Put(out, ctx->*x, ctx->*y);
    return 1;
}

// A pair of the mapping set to (vx, vy), the one before handed back through old when given.
template <class T>
int SetPair(CGIContext *ctx, Field x, Field y, int32_t vx, int32_t vy, T *old) {
    if (!ctx) return 0;
    if (old) Put(old, ctx->*x, ctx->*y);
    ctx->*x = vx;
    ctx->*y = vy;
    return 1;
}

// Points through one axis map each; in and out may be the same array.
void MapPoints(const AxisMap &x, const AxisMap &y, const POINT *in, POINT *out, int count) {
    for (int i = 0; i < count; ++i) {
        POINT p = in[i];
        out[i].x = x(p.x);
        out[i].y = y(p.y);
    }
}

void SetIdentityRecord(CGIContext *ctx, HDC dc, int32_t mapMode) {
    std::memset(ctx, 0, sizeof(*ctx));
    ctx->hdc = dc;
    ctx->mapMode = mapMode;
    ctx->windowExtX = ctx->windowExtY = 1;
    ctx->viewportExtX = ctx->viewportExtY = 1;
    ctx->saveStack = nullptr;
    ctx->hardwareViewport = 0;
    ctx->saveTop = -1;
}

/* ---- What a wrapped device context answers for its life ----
 * While a context of this layer wraps a device context, the device context lives, and
 * its technology, raster capabilities, palette size and object type cannot change: they
 * are asked once and kept until the last context wrapping it ends. Contexts are made and
 * ended on more than one thread, so the list has a lock. */
struct Kept {
    HDC dc;
    int contexts;    // of this layer wrapping dc
    uint32_t known;  // bit i: caps[i] asked; bit 3: objectType asked
    int32_t caps[3];
    DWORD objectType;
};
const int kKeptIndexes[3] = {TECHNOLOGY, RASTERCAPS, SIZEPALETTE};
const uint32_t kKnownObjectType = 8;
std::vector<Kept> g_kept;
volatile LONG g_keptLock = 0;

class KeptLock {
public:
    KeptLock() {
        while (InterlockedExchange(&g_keptLock, 1) != 0) Sleep(0);
    }
    ~KeptLock() { InterlockedExchange(&g_keptLock, 0); }
    KeptLock(const KeptLock &) = delete;
    KeptLock &operator=(const KeptLock &) = delete;
};

Kept *FindKept(HDC dc) {
    for (Kept &k : g_kept)
        if (k.dc == dc) return &k;
    return nullptr;
}

void Wrapped(HDC dc) {
    KeptLock lock;
    if (Kept *k = FindKept(dc)) {
        ++k->contexts;
        return;
    }
    // Without room the answers are simply asked each time.
    try {
        g_kept.push_back(Kept{dc, 1, 0, {0, 0, 0}, 0});
    } catch (...) {
    }
}

void Unwrapped(HDC dc) {
    KeptLock lock;
    for (size_t i = 0; i < g_kept.size(); ++i) {
        if (g_kept[i].dc != dc) continue;
        if (--g_kept[i].contexts <= 0) g_kept.erase(g_kept.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

// A new record wrapping dc, in the identity state; null without memory.
CGIContext *NewRecord(HDC dc, int32_t mapMode) {
    CGIContext *ctx = static_cast<CGIContext *>(std::malloc(sizeof(CGIContext)));
    if (!ctx) return nullptr;
    SetIdentityRecord(ctx, dc, mapMode);
    Wrapped(dc);
    return ctx;
}

void SetIdentityDevice(HDC dc) {
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportExtEx(dc, 1, 1, nullptr);
    SetWindowExtEx(dc, 1, 1, nullptr);
}

// A wrapped DC: identity record and identity GDI state; null when the record cannot
// be had (the caller then gives the DC back).
CGIContext *WrapIdentity(HDC dc, int32_t mapMode) {
    CGIContext *ctx = NewRecord(dc, mapMode);
    if (!ctx) return nullptr;
    SetIdentityDevice(dc);
    return ctx;
}

// Metafile contexts record only the window side; the viewport is the player's.
CGIContext *WrapMetaFile(HDC dc, int32_t hardwareViewport) {
    CGIContext *ctx = NewRecord(dc, MM_ANISOTROPIC);
    if (!ctx) return nullptr;
    ctx->hardwareViewport = hardwareViewport;
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, 1, 1, nullptr);
    return ctx;
}

void FreeSaveStack(CGIContext *ctx) {
    if (!ctx->saveStack) return;
    for (int i = 0; i < CGI_MAX_SAVES; ++i) std::free(ctx->saveStack[i]);
    std::free(ctx->saveStack);
    ctx->saveStack = nullptr;
    ctx->saveTop = -1;
}

void FreeContext(CGIContext *ctx) {
    Unwrapped(ctx->hdc);
    FreeSaveStack(ctx);
    std::free(ctx);
}

}  // namespace

/* ---- Making and ending ---- */

CGIContext *CGIGetDC(HWND hwnd) {
    HDC dc = GetDC(hwnd);
    if (!dc) return nullptr;
    CGIContext *ctx = WrapIdentity(dc, MM_ANISOTROPIC);
    if (!ctx) ReleaseDC(hwnd, dc);
    return ctx;
}

int CGIReleaseDC(HWND hwnd, CGIContext *ctx) {
    if (!ctx) return 0;
    int result = ReleaseDC(hwnd, ctx->hdc);
    FreeContext(ctx);
    return result;
}

namespace {

// A record for a device context made here, which is deleted again when there is no record.
CGIContext *WrapCreated(HDC dc) {
    if (!dc) return nullptr;
    CGIContext *ctx = WrapIdentity(dc, MM_ANISOTROPIC);
    if (!ctx) DeleteDC(dc);
    return ctx;
}

}  // namespace

CGIContext *CGICreateDC(const char *driver, const char *device, const char *port, const DEVMODEA *devMode) {
    return WrapCreated(CreateDCA(driver, device, port, devMode));
}

CGIContext *CGICreateIC(const char *driver, const char *device, const char *port, const DEVMODEA *devMode) {
    return WrapCreated(CreateICA(driver, device, port, devMode));
}

CGIContext *CGICreateCompatibleDC(CGIContext *ctx) {
    return WrapCreated(CreateCompatibleDC(ctx ? ctx->hdc : nullptr));
}

CGIContext *CGICreateMetaFile(const char *fileName) {
    HDC dc = CreateMetaFileA(fileName);
    if (!dc) return nullptr;
    CGIContext *ctx = WrapMetaFile(dc, 1);
    if (!ctx) DeleteMetaFile(CloseMetaFile(dc));
    return ctx;
}

CGIContext *CGICreateEnhMetaFile(CGIContext *reference, const char *fileName, const RECT *bounds,
                                 const char *description) {
    HDC dc = CreateEnhMetaFileA(reference ? reference->hdc : nullptr, fileName, bounds, description);
    if (!dc) return nullptr;
    CGIContext *ctx = WrapMetaFile(dc, 0);
    if (!ctx) DeleteEnhMetaFile(CloseEnhMetaFile(dc));
    return ctx;
}

int CGIDeleteDC(CGIContext *ctx) {
    if (!ctx) return 0;
    DeleteDC(ctx->hdc);
    FreeContext(ctx);
    return 1;
}

CGIContext *CGIBeginPaint(HWND hwnd, PAINTSTRUCT *ps) {
    HDC dc = BeginPaint(hwnd, ps);
    if (!dc) return nullptr;
    CGIContext *ctx = WrapIdentity(dc, MM_TEXT);
    if (!ctx) EndPaint(hwnd, ps);
    return ctx;
}

void CGIEndPaint(HWND hwnd, PAINTSTRUCT *ps, CGIContext *ctx) {
    EndPaint(hwnd, ps);
    if (ctx) FreeContext(ctx);
}

CGIContext *CGIAttachDC(HDC dc) {
    if (!dc) return nullptr;
    CGIContext *ctx = NewRecord(dc, GetMapMode(dc));
    if (!ctx) return nullptr;
    SIZE ext;
    POINT org;
    if (GetWindowExtEx(dc, &ext)) ctx->windowExtX = ext.cx, ctx->windowExtY = ext.cy;
    if (GetViewportExtEx(dc, &ext)) ctx->viewportExtX = ext.cx, ctx->viewportExtY = ext.cy;
    if (GetViewportOrgEx(dc, &org)) ctx->viewportOrgX = org.x, ctx->viewportOrgY = org.y;
    if (GetWindowOrgEx(dc, &org)) ctx->windowOrgX = org.x, ctx->windowOrgY = org.y;
    SetIdentityDevice(dc);
    return ctx;
}

CGIContext *CGIAttachDCHardwareViewport(HDC dc) {
    if (!dc) return nullptr;
    CGIContext *ctx = NewRecord(dc, GetMapMode(dc));
    if (!ctx) return nullptr;
    ctx->hardwareViewport = 1;
    SIZE ext;
    POINT org;
    if (GetWindowExtEx(dc, &ext)) ctx->windowExtX = ext.cx, ctx->windowExtY = ext.cy;
    if (GetWindowOrgEx(dc, &org)) ctx->windowOrgX = org.x, ctx->windowOrgY = org.y;
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, 1, 1, nullptr);
    return ctx;
}

HDC CGIDetachDC(CGIContext *ctx) {
    if (!ctx) return nullptr;
    HDC dc = ctx->hdc;
    FreeContext(ctx);
    return dc;
}

/* ---- Mapping state ---- */

int CGISetMapMode(CGIContext *ctx, int mode) {
    if (!ctx) return 0;
    int previous = ctx->mapMode;
    // GDI works out the mode's extents (device-dependent for the metric modes); a mode
    // GDI refuses leaves the record as it was.
    if (!SetMapMode(ctx->hdc, mode)) return 0;
    SIZE ext;
    if (GetWindowExtEx(ctx->hdc, &ext)) ctx->windowExtX = ext.cx, ctx->windowExtY = ext.cy;
    if (GetViewportExtEx(ctx->hdc, &ext)) ctx->viewportExtX = ext.cx, ctx->viewportExtY = ext.cy;
    ctx->mapMode = mode;
    SetMapMode(ctx->hdc, MM_ANISOTROPIC);
    SetWindowOrgEx(ctx->hdc, 0, 0, nullptr);
    SetWindowExtEx(ctx->hdc, 1, 1, nullptr);
    if (!ctx->hardwareViewport) {
        SetViewportOrgEx(ctx->hdc, 0, 0, nullptr);
        SetViewportExtEx(ctx->hdc, 1, 1, nullptr);
    }
    return previous;
}

int CGIGetMapMode(CGIContext *ctx) { return ctx ? ctx->mapMode : 0; }

int CGISetWindowOrg(CGIContext *ctx, int x, int y, POINT *old) {
    return SetPair(ctx, &CGIContext::windowOrgX, &CGIContext::windowOrgY, x, y, old);
}

int CGIOffsetWindowOrg(CGIContext *ctx, int dx, int dy, POINT *old) {
    if (!ctx) return 0;
    return SetPair(ctx, &CGIContext::windowOrgX, &CGIContext::windowOrgY, ctx->windowOrgX + dx,
                   ctx->windowOrgY + dy, old);
}

int CGIGetWindowOrg(CGIContext *ctx, POINT *org) {
    return GetPair(ctx, &CGIContext::windowOrgX, &CGIContext::windowOrgY, org);
}

namespace {

// Hardware-viewport form: the intermediate space has one unit for about 846 logical
// units (300 to the inch for extents in 0.1 micrometre), scaled down so that neither
// axis exceeds 16000.
void ProgramHardwareWindow(CGIContext *ctx, int cx, int cy) {
    ctx->viewportOrgX = 0;
    ctx->viewportOrgY = 0;
    int32_t gx = cx / 846;
    int32_t gy = cy / 846;
    if (std::abs(gx) > CGI_DEVICE_MAX || std::abs(gy) > CGI_DEVICE_MAX) {
        double s = std::fmax(std::fabs(gx * 0.0000625), std::fabs(gy * 0.0000625));
        double qx = gx / s, qy = gy / s;
        gx = static_cast<int32_t>(qx > 0 ? qx + 0.5 : qx - 0.5);
        gy = static_cast<int32_t>(qy > 0 ? qy + 0.5 : qy - 0.5);
    }
    // GDI refuses a zero extent and the conversions would collapse; a target of less
    // than one intermediate unit is given one.
    int32_t ax = gx == 0 ? 1 : std::abs(gx);
    int32_t ay = gy == 0 ? 1 : std::abs(gy);
    ctx->viewportExtX = ax;
    ctx->viewportExtY = ay;
    SetWindowExtEx(ctx->hdc, ax, ay, nullptr);
    SetWindowOrgEx(ctx->hdc, ctx->viewportOrgX, ctx->viewportOrgY, nullptr);
}

}  // namespace

int CGISetWindowExt(CGIContext *ctx, int cx, int cy, SIZE *old) {
    if (!SetPair(ctx, &CGIContext::windowExtX, &CGIContext::windowExtY, cx, cy, old)) return 0;
    if (ctx->hardwareViewport) ProgramHardwareWindow(ctx, cx, cy);
    return 1;
}

int CGIGetWindowExt(CGIContext *ctx, SIZE *ext) {
    return GetPair(ctx, &CGIContext::windowExtX, &CGIContext::windowExtY, ext);
}

int CGISetViewportOrg(CGIContext *ctx, int x, int y, POINT *old) {
    return SetPair(ctx, &CGIContext::viewportOrgX, &CGIContext::viewportOrgY, x, y, old);
}

int CGIGetViewportOrg(CGIContext *ctx, POINT *org) {
    return GetPair(ctx, &CGIContext::viewportOrgX, &CGIContext::viewportOrgY, org);
}

int CGISetViewportExt(CGIContext *ctx, int cx, int cy, SIZE *old) {
    return SetPair(ctx, &CGIContext::viewportExtX, &CGIContext::viewportExtY, cx, cy, old);
}

int CGIScaleViewportExt(CGIContext *ctx, int xNum, int xDenom, int yNum, int yDenom, SIZE *old) {
    if (!ctx) return 0;
    if (old) Put(old, ctx->viewportExtX, ctx->viewportExtY);
    // A zero denominator or a quotient beyond 32 bits leaves the extent as it was.
    if (xDenom == 0 || yDenom == 0) return 0;
    int64_t x = static_cast<int64_t>(ctx->viewportExtX) * xNum / xDenom;
    int64_t y = static_cast<int64_t>(ctx->viewportExtY) * yNum / yDenom;
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return 0;
    ctx->viewportExtX = static_cast<int32_t>(x);
    ctx->viewportExtY = static_cast<int32_t>(y);
    return 1;
}

int CGIGetViewportExt(CGIContext *ctx, SIZE *ext) {
    return GetPair(ctx, &CGIContext::viewportExtX, &CGIContext::viewportExtY, ext);
}

/* ---- Conversions ---- */

int CGILPtoDP(CGIContext *ctx, const POINT *in, POINT *out, int count) {
    MapPoints(AxisMap(ctx->windowOrgX, ctx->windowExtX, ctx->viewportExtX, ctx->viewportOrgX),
              AxisMap(ctx->windowOrgY, ctx->windowExtY, ctx->viewportExtY, ctx->viewportOrgY), in, out, count);
    return 1;
}

int CGIDPtoLP(CGIContext *ctx, const POINT *in, POINT *out, int count) {
    MapPoints(AxisMap(ctx->viewportOrgX, ctx->viewportExtX, ctx->windowExtX, ctx->windowOrgX),
              AxisMap(ctx->viewportOrgY, ctx->viewportExtY, ctx->windowExtY, ctx->windowOrgY), in, out, count);
    return 1;
}

int CGILPtoDPClamped(CGIContext *ctx, const POINT *in, POINT *out, int count) {
    CGILPtoDP(ctx, in, out, count);
    for (int i = 0; i < count; ++i) {
        out[i].x = ClampDevice(out[i].x);
        out[i].y = ClampDevice(out[i].y);
    }
    return 1;
}

int CGIScaleLPtoDPX(CGIContext *ctx, int v) { return ScaleLength(v, ctx->viewportExtX, ctx->windowExtX); }
int CGIScaleLPtoDPY(CGIContext *ctx, int v) { return ScaleLength(v, ctx->viewportExtY, ctx->windowExtY); }
int CGIScaleDPtoLPX(CGIContext *ctx, int v) { return ScaleLength(v, ctx->windowExtX, ctx->viewportExtX); }
int CGIScaleDPtoLPY(CGIContext *ctx, int v) { return ScaleLength(v, ctx->windowExtY, ctx->viewportExtY); }

void CGIRectLPtoDP(CGIContext *ctx, const RECT *in, RECT *out) {
    POINT p[2] = {{in->left, in->top}, {in->right, in->bottom}};
    CGILPtoDPClamped(ctx, p, p, 2);
    *out = RECT{p[0].x, p[0].y, p[1].x, p[1].y};
}

void CGIRectDPtoLP(CGIContext *ctx, const RECT *in, RECT *out) {
    POINT p[2] = {{in->left, in->top}, {in->right, in->bottom}};
    CGIDPtoLP(ctx, p, p, 2);
    *out = RECT{p[0].x, p[0].y, p[1].x, p[1].y};
}

/* ---- Fixed answers of wrapped device contexts ---- */

int CGIFixedDeviceCaps(HDC dc, int index) {
    int slot = 0;
    while (slot < 3 && kKeptIndexes[slot] != index) ++slot;
    if (slot < 3) {
        KeptLock lock;
        if (Kept *k = FindKept(dc)) {
            if (!(k->known & (1u << slot))) {
                k->caps[slot] = GetDeviceCaps(dc, index);
                k->known |= 1u << slot;
            }
            return k->caps[slot];
        }
    }
    return GetDeviceCaps(dc, index);
}

DWORD CGIDeviceObjectType(HDC dc) {
    {
        KeptLock lock;
        if (Kept *k = FindKept(dc)) {
            if (!(k->known & kKnownObjectType)) {
                k->objectType = GetObjectType(dc);
                k->known |= kKnownObjectType;
            }
            return k->objectType;
        }
    }
    return GetObjectType(dc);
}

/* ---- Save stack ---- */

int CGISaveDC(CGIContext *ctx) {
    if (!ctx) return 0;
    CGISaveEntry *entry = static_cast<CGISaveEntry *>(std::malloc(sizeof(CGISaveEntry)));
    if (!entry) return 0;
    entry->savedId = SaveDC(ctx->hdc);
    if (!entry->savedId) {  // nothing to restore later: not a save
        std::free(entry);
        return 0;
    }
    entry->state = *ctx;
    if (!ctx->saveStack) {
        ctx->saveStack = static_cast<CGISaveEntry **>(std::calloc(CGI_MAX_SAVES, sizeof(CGISaveEntry *)));
        if (!ctx->saveStack) {
            RestoreDC(ctx->hdc, -1);
            std::free(entry);
            return 0;
        }
    }
    if (ctx->saveTop + 1 >= CGI_MAX_SAVES) {
        RestoreDC(ctx->hdc, -1);
        std::free(entry);
        return 0;
    }
    ctx->saveStack[++ctx->saveTop] = entry;
    return ctx->saveTop + 1;
}

void CGICopyMapping(CGIContext *ctx, const CGIContext *from) {
    ctx->mapMode = from->mapMode;
    ctx->windowExtX = from->windowExtX;
    ctx->windowExtY = from->windowExtY;
    ctx->viewportExtX = from->viewportExtX;
    ctx->viewportExtY = from->viewportExtY;
    ctx->windowOrgX = from->windowOrgX;
    ctx->windowOrgY = from->windowOrgY;
    ctx->viewportOrgX = from->viewportOrgX;
    ctx->viewportOrgY = from->viewportOrgY;
}

void CGIFollowMapping(CGIContext *ctx, CGIContext *from, int dx, int dy) {
    POINT o = {0, 0};
    SIZE e = {0, 0};
    CGISetMapMode(ctx, MM_ANISOTROPIC);
    CGIGetWindowOrg(from, &o);
    CGISetWindowOrg(ctx, o.x, o.y);
    CGIGetWindowExt(from, &e);
    CGISetWindowExt(ctx, e.cx, e.cy);
    CGIGetViewportOrg(from, &o);
    CGISetViewportOrg(ctx, o.x + dx, o.y + dy);
    CGIGetViewportExt(from, &e);
    CGISetViewportExt(ctx, e.cx, e.cy);
}

int CGIRestoreDC(CGIContext *ctx, int level) {
    if (!ctx || !ctx->saveStack || level == 0) return 0;
    int index = level > 0 ? level - 1 : ctx->saveTop + 1 + level;
    if (index < 0 || index > ctx->saveTop) return 0;
    for (int i = ctx->saveTop; i > index; --i) {
        std::free(ctx->saveStack[i]);
        ctx->saveStack[i] = nullptr;
    }
    ctx->saveTop = index;
    CGISaveEntry *entry = ctx->saveStack[index];
    RestoreDC(ctx->hdc, entry->savedId);
    CGICopyMapping(ctx, &entry->state);
    std::free(entry);
    ctx->saveStack[index] = nullptr;
    if (--ctx->saveTop < 0) {
        std::free(ctx->saveStack);
        ctx->saveStack = nullptr;
    }
    return 1;
}
