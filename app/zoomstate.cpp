#include "app/zoomstate.h"

#include <cmath>

CZoomState::CZoomState()
    : m_zoom(1.0), m_minZoom(0.2), m_maxZoom(5.0), m_zoomInFactor(1.5), m_zoomOutFactor(0.75) {}

CZoomState::~CZoomState() = default;

void CZoomState::ApplyFactor(double factor) {
    double zoom = m_zoom * factor;
    // A NaN would pass both limit tests and stay for good.
    if (std::isnan(zoom)) return;
    if (zoom < m_minZoom) zoom = m_minZoom;
    if (zoom > m_maxZoom) zoom = m_maxZoom;
    m_zoom = zoom;
}
