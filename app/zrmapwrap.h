/* The application's hold on the mapping engine: a process-wide use count that starts
 * the engine (and opens the display device) for the first user and stops it after the
 * last, and CZrMap, the one map of a document: an engine client on the display device,
 * the map drawn in it, the zoom and centre of the view, and the device context and
 * area rectangle of the drawing or conversion under way.
 *
 * Working-system points are geographic degrees, latitude first, longitude second. */
#ifndef NORVA_APP_ZRMAPWRAP_H
#define NORVA_APP_ZRMAPWRAP_H

#include <windows.h>

#include "engine/engine.h"

class CDC;

/* Raises the use count; the first user starts the engine and opens the display. */
void ZrEngineAddRef();
/* Lowers the use count; the last user closes the display (deleting its clients) and
 * stops the engine, so that a later user starts it again. */
void ZrEngineRelease();
/* Index of the display device opened for the program; -1 while the engine is not
 * running or could not open one. */
int ZrEngineDisplayDevice();
/* Number of live engine users. */
int ZrEngineUseCount();

/* Member of every class that talks to the engine, declared before the members that
 * hold engine handles, so the engine starts before they are made and stops after
 * they are gone. A copy is one more user. */
class CZrEngineUse {
public:
    CZrEngineUse() { ZrEngineAddRef(); }
    CZrEngineUse(const CZrEngineUse &) { ZrEngineAddRef(); }
    CZrEngineUse &operator=(const CZrEngineUse &) { return *this; }
    ~CZrEngineUse() { ZrEngineRelease(); }
};

class CZrMap {
public:
    /* Makes the client and its map; both stay null when the engine cannot give them,
     * and every operation below then does nothing harmful. */
    CZrMap();
    virtual ~CZrMap();
    CZrMap(const CZrMap &) = delete;
    CZrMap &operator=(const CZrMap &) = delete;

    /* Binds m_pDC (null detaches) and brings the client size, overlay factor and,
     * with overlays on the map, scale and focus up to date from m_areaRect, m_zoom
     * and the centre. */
    void AttachDevice();
    void DetachDevice();
    /* Centre on the middle of the map's extents, zoom 1.0. Draws nothing. */
    void ResetView();

    /* Working-system point to device units of m_pDC (m_areaRect's corner plus the
     * engine's offset); the device context must be attached. 1 when converted; 0
     * when the engine cannot convert the point, the outputs then holding the area's
     * top-left corner. */
    int MapToDevice(double x, double y, int *ox, int *oy);
    /* Attach, MapToDevice, detach. */
    int MapToView(double x, double y, int *ox, int *oy);
    /* Device point of m_pDC to the working system; the device context must be
     * attached. 1 when converted; 0 when the engine cannot convert the point, the
     * outputs then holding the view centre. */
    int DeviceToMap(int x, int y, double *ox, double *oy);
    /* Attach, DeviceToMap, detach. */
    int ViewToMap(int x, int y, double *ox, double *oy);

    /* The annotations' map anchors: a device point of m_pDC in fractions of a pixel
     * to the working system and back (each attaches and detaches). Latitude and
     * longitude go on past the world's outline (95 is 5 degrees beyond the north
     * pole, 190 beyond the 180th meridian) instead of being folded back into range,
     * so that a point in the white margin of the map area comes back where it was.
     * 1 when converted; 0 when the map cannot convert the point (no overlay, or no
     * inverse there), the outputs then untouched. */
    int ViewToMapExact(double x, double y, double *lat, double *lon);
    int MapToViewExact(double lat, double lon, double *x, double *y);

    CZrEngineUse m_engineUse;
    ZrClientRecord *m_client;
    ZrMapRecord *m_map;
    /* Overlays on m_map; kept by the overlays that add and remove themselves. */
    int m_overlayCount;
    /* Set by the caller for one drawing or conversion, null otherwise. */
    CDC *m_pDC;
    double m_zoom;
    /* Latitude and longitude of the view centre; 999.0 until the first overlay. */
    double m_centreX;
    double m_centreY;
    /* The map area in device units of m_pDC. */
    RECT m_areaRect;
    /* Base display factor of every overlay, divided by the area's smaller side. */
    double m_overlayFactor;
};

#endif
