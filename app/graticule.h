/* The latitude and longitude grid over the map area, and the record of the distance
 * measure tool.
 *
 * Every drawing of the grid chooses its intervals from the area's geographic extent,
 * works out where parallels, meridians and the ticks between them fall in device units
 * (through the document's engine map) and draws the chequered frame and the lines. The
 * positions stay in the object: the map area's text block draws the degree labels from
 * them, and the view invalidates the old grid with them.
 *
 * Values of the grid are whole minutes of arc; positions are device units of the
 * drawing's device context. */
#ifndef NORVA_APP_GRATICULE_H
#define NORVA_APP_GRATICULE_H

#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "classlib/classlib.h"

class COrsyleDoc;

class CGraticule {
public:
    enum { INTERVAL_CHOICES = 16 };
    /* More positions (lines and ticks) than this in one direction would lie closer
     * together than the device's units; such a grid is not drawn. */
    enum { MAX_POSITIONS = 2048 };

    /* A working-system point (latitude, longitude in degrees) to device units; false
     * when it cannot be converted. */
    using PointToView = std::function<bool(double lat, double lon, int *x, int *y)>;

    CGraticule();
    virtual ~CGraticule();
    CGraticule(const CGraticule &) = delete;
    CGraticule &operator=(const CGraticule &) = delete;

    /* Works out and draws the grid in the document's map area (frame first, then the
     * lines, each stopped short of the labels the map block draws over it), clipped to
     * that area. 0, and nothing drawn or recomputed, while the document has no domain
     * or every part (frame, labels, parallels, meridians) is off; 0 with both counts
     * 0 when no grid can be worked out (a manual interval below 1, a view the engine
     * cannot convert, too many lines); else 1. */
    int Draw(CDC *pDC, COrsyleDoc *pDoc);
    /* What Draw works out, drawing nothing and whatever parts are on: the tick
     * length, the intervals (when automatic) and the positions for the document's map
     * area in this context. FALSE, with both counts 0, while the document has no
     * domain or map area or when no grid can be worked out. */
    BOOL WorkOut(CDC *pDC, COrsyleDoc *pDoc);
    /* Switches (16 bits each: parallels, meridians, frame, labels, automatic), then
     * parallel, meridian and frame colour, parallel and meridian interval and the two
     * spare values (32 bits each). Loading takes nothing over until all is read. */
    virtual void Serialize(CArchive &ar);

    /* Width of the frame's tick bands for an area: 2 % of its smaller side, kept
     * within 3 to 5. */
    static int32_t TickLengthFor(const RECT &area);
    /* Intervals, first values and both position lists for a view whose top-left
     * corner lies at (latTop, lonLeft) and bottom-right corner at (latBottom,
     * lonRight), in degrees; a right edge west of the left edge is a view across the
     * date line. wholeWorld widens the longitudes to -181 .. 181. FALSE, with both
     * counts 0, when no grid can be worked out. */
    BOOL ComputePositions(double latTop, double lonLeft, double latBottom, double lonRight, BOOL wholeWorld,
                          const PointToView &toView);
    /* The automatic interval for a span of minutes: the first of the table that the
     * span holds at least four times, with the subdivision of the same place; 1 and 2
     * when none fits. */
    void ChooseInterval(int64_t span, int32_t *interval, int32_t *subdivision) const;

    // Settings, archived.
    BOOL m_frame;  // tick frame; the lines and positions are then kept inside it
    BOOL m_labels;
    BOOL m_spareFlag;  // edited by the grid page only
    BOOL m_parallels;
    BOOL m_meridians;
    BOOL m_automatic;  // choose the intervals on every drawing
    COLORREF m_frameColor;
    COLORREF m_parallelColor;
    COLORREF m_meridianColor;
    COLORREF m_spareColor;
    int32_t m_parallelInterval;  // minutes of arc; the automatic choice writes it
    int32_t m_meridianInterval;
    int32_t m_spareValue1;
    int32_t m_spareValue2;

    // What the last drawing worked out.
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
    // Where the meridians end, device y: at the poles when the area reaches past them,
    // else beyond the area (INT32_MIN, INT32_MAX).
    int32_t m_northPoleY;
    int32_t m_southPoleY;

private:
    /* The lines and ticks of one direction, from low to high (bottom to top, or left to
     * right); each position is taken from toView by its value in degrees. */
    BOOL WalkPositions(int64_t low, int64_t high, int32_t interval, int32_t subdivision,
                       const std::function<bool(double, int *)> &toView, int32_t *first, int32_t *majors,
                       int32_t *all);
    void ResetPositions();
    void DrawFrame(CDC *pDC, const CRect &area, BOOL filled);
    /* The area less the tick bands when the frame is on. */
    CRect InsideOf(const CRect &area) const;
    /* The lines, each stopped where it would cross a label's box. */
    void DrawLines(CDC *pDC, const CRect &inside, const std::vector<CRect> &labelBoxes);
};

/* The segments the distance tool has drawn and the running distance. */
class CDistanceMeasure {
public:
    CDistanceMeasure();
    virtual ~CDistanceMeasure();
    CDistanceMeasure(const CDistanceMeasure &) = delete;
    CDistanceMeasure &operator=(const CDistanceMeasure &) = delete;

    /* Not active any more, no segments, both lengths 0: the next press starts a new
     * measure. The unit stays. */
    void Clear();
    /* Each pair of points (1-2, 3-4, ...) as one inverted line; an odd last point
     * (a press not yet released) draws nothing. */
    void DrawSegments(CDC *pDC);
    /* What the view shows of the measure: the segments and, while it runs, the line
     * from the last corner to the pointer. Drawn again, it is gone. */
    void DrawLines(CDC *pDC);
    /* One line that inverts what it crosses (drawn again it is gone), then the mode
     * back to plain copying; nothing when both ends are the same point. */
    static void DrawXorLine(CDC *pDC, int x1, int y1, int x2, int y2);
    /* Great-circle distance between two points given in degrees (latitude first) on
     * a sphere of radius 6400 km, divided by the unit divisor; 0 for a point that is
     * no number. */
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
    double m_unitDivisor;  // 1.0 kilometres, m_kmPerMile miles, 1.852 nautical miles
    double m_kmPerMile;    // 1.609
};

#endif
