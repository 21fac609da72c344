/* The latitude and longitude grid over the map area, and the record of the distance
 * measure tool. The grid keeps its switches, colours and intervals, and the positions
 * the last drawing worked out for the labels; the drawing itself is still to come and
 * draws nothing yet. */
#ifndef NORVA_APP_GRATICULE_H
#define NORVA_APP_GRATICULE_H

#include <windows.h>

#include "classlib.h"

class COrsyleDoc;

class CGraticule {
public:
    enum { INTERVAL_CHOICES = 16 };

    CGraticule();
    virtual ~CGraticule();
    CGraticule(const CGraticule &) = delete;
    CGraticule &operator=(const CGraticule &) = delete;

    /* Draws the grid in the document's map area; 0 when nothing was drawn. */
    int Draw(CDC *pDC, COrsyleDoc *pDoc);
    /* Switches (16 bits each), then colours, intervals and the two spare values
     * (32 bits each). */
    virtual void Serialize(CArchive &ar);

    BOOL m_frame;
    BOOL m_labels;
    BOOL m_spareFlag;
    BOOL m_parallels;
    BOOL m_meridians;
    BOOL m_automatic;
    COLORREF m_frameColor;
    COLORREF m_parallelColor;
    COLORREF m_meridianColor;
    COLORREF m_spareColor;
    int32_t m_parallelInterval;  // minutes of arc
    int32_t m_meridianInterval;
    int32_t m_spareValue1;
    int32_t m_spareValue2;
    int32_t m_tickLength;  // device units; also the labels' margin
    int32_t m_parallelCount;
    int32_t m_meridianCount;
    CArray<int32_t, int32_t> m_majorPositions;  // y of each parallel, then x of each meridian
    int32_t m_firstParallel;                    // minutes of arc
    int32_t m_firstMeridian;
    int32_t m_intervals[INTERVAL_CHOICES];     // candidate intervals, largest first
    int32_t m_subdivisions[INTERVAL_CHOICES];  // ticks per interval of the same place
    CArray<int32_t, int32_t> m_allPositions;   // every parallel and tick, then every meridian and tick
    int32_t m_allParallelCount;
    int32_t m_allMeridianCount;
};

/* The segments the distance tool has drawn and the running distance. */
class CDistanceMeasure {
public:
    CDistanceMeasure();
    virtual ~CDistanceMeasure();
    CDistanceMeasure(const CDistanceMeasure &) = delete;
    CDistanceMeasure &operator=(const CDistanceMeasure &) = delete;

    /* State and rectangle 0, no segments. */
    void Clear();
    /* Each pair of points (1-2, 3-4, ...) as one inverted line. */
    void DrawSegments(CDC *pDC);
    /* One line that inverts what it crosses (drawn again it is gone); nothing when
     * both ends are the same point. */
    static void DrawXorLine(CDC *pDC, int x1, int y1, int x2, int y2);
    /* Great-circle distance between two points given in degrees (latitude first) on
     * a sphere of radius 6400, divided by the unit divisor. */
    double Distance(double lat1, double lon1, double lat2, double lon2) const;

    int32_t m_state;
    BOOL m_active;
    int32_t m_rectValue;
    BOOL m_hintShown;  // the tool-hint dialog is up
    POINT m_lastPoint;
    POINT m_currentPoint;
    CArray<POINT, const POINT &> m_points;  // two per segment
    double m_legLength;
    double m_totalLength;
    double m_unitDivisor;  // 1.0: kilometres
    double m_kmPerMile;    // 1.609
};

#endif
