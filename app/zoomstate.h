/* The document's zoom record: the current zoom of the view's zoom commands, its
 * limits and the two step factors. */
#ifndef NORVA_APP_ZOOMSTATE_H
#define NORVA_APP_ZOOMSTATE_H

class CZoomState {
public:
    CZoomState();
    ~CZoomState();

    /* Multiplies the current zoom by the factor and clamps it to the limits. A factor
     * that gives no number (NaN) changes nothing. */
    void ApplyFactor(double factor);

    double m_zoom;           // current zoom, 1.0 at construction
    double m_minZoom;        // 0.2
    double m_maxZoom;        // 5.0
    double m_zoomInFactor;   // 1.5
    double m_zoomOutFactor;  // 0.75
};

#endif
