#include "app/zrmapwrap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "classlib/classlib.h"
#include "engine/engine.h"

namespace {

// One thread; plain integers.
int g_useCount = 0;
int g_displayDevice = -1;

// Systems the wrapper converts between.
enum { SYS_DEVICE = ZR_SYS_WINDOW, SYS_MAP = ZR_SYS_MAP, SYS_WORKING = ZR_SYS_GEO };

// 1.8 map units are one turn of the globe in the wrapping projection.
const double kMaxWidth = 1.8;
const double kMinExtent = 0.0001;
const double kFill = 0.9;

// Normalised units of the display device per pixel, read from the engine's own
// conversion (linear, without offset); false without a device.
bool UnitsPerPixel(double *ux, double *uy) {
    const int16_t probe = 10000;
    double u = 0.0, v = 0.0;
    ZrDeviceToMap(g_displayDevice, probe, probe, &u, &v);
    *ux = u / probe;
    *uy = v / probe;
    return *ux > 0.0 && *uy > 0.0 && std::isfinite(*ux) && std::isfinite(*uy);
}

// The conversion with the map's device context attached for its length.
template <class In, class Out>
int ConvertAttached(CZrMap &map, int (CZrMap::*convert)(In, In, Out *, Out *), In x, In y, Out *ox, Out *oy) {
    map.AttachDevice();
    const int result = (map.*convert)(x, y, ox, oy);
    map.DetachDevice();
    return result;
}

}  // namespace

void ZrEngineAddRef() {
    if (++g_useCount != 1) return;
    g_displayDevice = -1;
    if (ZrInit() != 0) g_displayDevice = ZrOpenDisplay(0);
}

void ZrEngineRelease() {
    if (g_useCount <= 0) return;
    if (--g_useCount != 0) return;
    if (g_displayDevice >= 0) ZrCloseDevice(g_displayDevice, 1);
    g_displayDevice = -1;
    ZrExit();
}

int ZrEngineDisplayDevice() { return g_displayDevice; }

int ZrEngineUseCount() { return g_useCount; }

CZrMap::CZrMap()
    : m_client(nullptr),
      m_map(nullptr),
      m_overlayCount(0),
      m_pDC(nullptr),
      m_zoom(1.0),
      m_centreX(999.0),
      m_centreY(999.0),
      m_areaRect{0, 0, 0, 0},
      m_overlayFactor(0.5) {
    // ZrCreateClient refuses -1, which is what a failed start leaves.
    m_client = ZrCreateClient(g_displayDevice, nullptr);
    if (m_client) m_map = ZrCreateMap(m_client, 0);
}

CZrMap::~CZrMap() {
    if (m_map) ZrDeleteMap(m_map);
    if (m_client) ZrDeleteWindow(m_client);
}

void CZrMap::AttachDevice() {
    ZrSetWindowDC(m_client, CDC::GetSafeHdc(m_pDC));

    double w = 0.0, h = 0.0;
    ZrDeviceToMap(g_displayDevice, static_cast<int16_t>(m_areaRect.right - m_areaRect.left),
                  static_cast<int16_t>(m_areaRect.bottom - m_areaRect.top), &w, &h);
    ZrSetClientSize(m_client, w, h);
    const double side = std::min(w, h);
    // An area without size would hand the engine an infinite factor and scale.
    if (!(side > 0.0)) return;
    ZrSetOverlayFactor(m_map, nullptr, m_overlayFactor / side);

    if (m_overlayCount == 0) return;
    double x0, x1, y0, y1;
    if (!ZrGetMapExtents(m_map, nullptr, SYS_MAP, &x0, &x1, &y0, &y1)) return;
    double width = std::min(x1 - x0, kMaxWidth);
    if (width <= kMinExtent) width = kMinExtent;
    double height = y1 - y0;
    if (height <= kMinExtent) height = kMinExtent;
    ZrSetMapScale(m_map, 0, std::min(w / width, h / height) * m_zoom * kFill);
    ZrSetMapView(m_map, SYS_WORKING, m_centreX, m_centreY);
}

void CZrMap::DetachDevice() { ZrSetWindowDC(m_client, nullptr); }

void CZrMap::ResetView() {
    double x0, x1, y0, y1;
    // On failure the centre stays where it was.
    if (ZrGetMapExtents(m_map, nullptr, SYS_MAP, &x0, &x1, &y0, &y1))
        ZrConvertCoords(m_map, SYS_MAP, (x0 + x1) * 0.5, (y0 + y1) * 0.5, SYS_WORKING, &m_centreX,
                        &m_centreY);
    m_zoom = 1.0;
}

int CZrMap::MapToDevice(double x, double y, int *ox, int *oy) {
    double u, v;
    int16_t dx = 0, dy = 0;
    const int ok = ZrConvertCoords(m_map, SYS_WORKING, x, y, SYS_DEVICE, &u, &v);
    if (ok) ZrMapToDevice(g_displayDevice, u, v, &dx, &dy);
    if (ox) *ox = m_areaRect.left + dx;
    if (oy) *oy = m_areaRect.top + dy;
    return ok ? 1 : 0;
}

int CZrMap::MapToView(double x, double y, int *ox, int *oy) {
    return ConvertAttached(*this, &CZrMap::MapToDevice, x, y, ox, oy);
}

int CZrMap::DeviceToMap(int x, int y, double *ox, double *oy) {
    double u = 0.0, v = 0.0, mx, my;
    ZrDeviceToMap(g_displayDevice, static_cast<int16_t>(x - m_areaRect.left),
                  static_cast<int16_t>(y - m_areaRect.top), &u, &v);
    const int ok = ZrConvertCoords(m_map, SYS_DEVICE, u, v, SYS_WORKING, &mx, &my);
    if (!ok) {
        mx = m_centreX;
        my = m_centreY;
    }
    if (ox) *ox = mx;
    if (oy) *oy = my;
    return ok ? 1 : 0;
}

int CZrMap::ViewToMap(int x, int y, double *ox, double *oy) {
    return ConvertAttached(*this, &CZrMap::DeviceToMap, x, y, ox, oy);
}

// Through the map units: the window and the plane are an exact affine pair, and the
// projection's own inverse and forward leave latitude and longitude unfolded.
int CZrMap::ViewToMapExact(double x, double y, double *lat, double *lon) {
    AttachDevice();
    double ux = 0.0, uy = 0.0, mx = 0.0, my = 0.0, a = 0.0, b = 0.0;
    const int ok = m_map != nullptr && m_map->projection != nullptr && UnitsPerPixel(&ux, &uy) &&
                   ZrConvertCoords(m_map, SYS_DEVICE, (x - m_areaRect.left) * ux, (y - m_areaRect.top) * uy,
                                   SYS_MAP, &mx, &my) &&
                   _ZrProjectInverse(m_map->projection, mx, my, &a, &b);
    DetachDevice();
    if (!ok || !std::isfinite(a) || !std::isfinite(b)) return 0;
    if (lat) *lat = a;
    if (lon) *lon = b;
    return 1;
}

int CZrMap::MapToViewExact(double lat, double lon, double *x, double *y) {
    AttachDevice();
    // The forward projection writes its plane point whether or not it lies in the
    // unit square (its result says which); an undefined projection writes nothing.
    double mx = std::numeric_limits<double>::quiet_NaN(), my = mx, ux = 0.0, uy = 0.0, u = 0.0, v = 0.0;
    if (m_map != nullptr && m_map->projection != nullptr) _ZrProjectForward(m_map->projection, lat, lon, &mx, &my);
    const int ok = std::isfinite(mx) && std::isfinite(my) && UnitsPerPixel(&ux, &uy) &&
                   ZrConvertCoords(m_map, SYS_MAP, mx, my, SYS_DEVICE, &u, &v);
    DetachDevice();
    if (!ok) return 0;
    if (x) *x = m_areaRect.left + u / ux;
    if (y) *y = m_areaRect.top + v / uy;
    return 1;
}
