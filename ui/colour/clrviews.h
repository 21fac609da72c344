/* Geometry and mappings of the colour control's colour-model views: where each view
 * puts its parts in the control, which colour a point picks and where a colour shows.
 * Plain integer arithmetic on the layout, shared by the drawing and the mouse. */
#ifndef NORVA_UI_COLOUR_CLRVIEWS_H
#define NORVA_UI_COLOUR_CLRVIEWS_H

#include <windows.h>

#include <cstdint>

/* v held between lo and hi (lo when v is below it, then hi when above). */
inline int ClrViewClamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

struct ClrViewGeometry {
    int32_t viewWidth, viewHeight; /* W and H: the rectangle's size + 1 */
    int32_t maxRadius;             /* r */
    int32_t centreX, centreY;
    int32_t triangleHalf;          /* d */
    POINT triangleCentre;
    int32_t ringRadius;            /* R */
    POINT ringCentre;
    RECT slider;                   /* inclusive edges */
    RECT ramp;
    POINT origin, axis[3], bottomCorner, upperLeft, upperRight;
};

/* Lays the views out in a control rectangle. */
void ClrCtrlLayout(ClrViewGeometry *g, const RECT *rect);

/* Slider (or ramp) value 0-255 of a y; y of a value. */
int ClrViewSliderValue(const RECT *slider, int y);
int ClrViewSliderY(const RECT *slider, int value);

/* HSB: 0 nothing, 1 saturation-brightness triangle, 3 hue ring, for a press. */
int ClrHsbHitPart(const ClrViewGeometry *g, int x, int y);
int ClrHsbHueAt(const ClrViewGeometry *g, int x, int y);
void ClrHsbPickTriangle(const ClrViewGeometry *g, int x, int y, int *saturation, int *brightness);
POINT ClrHsbTrianglePoint(const ClrViewGeometry *g, int saturation, int brightness);
POINT ClrHsbHuePoint(const ClrViewGeometry *g, int hue, int radius);

/* HLS disc: radius at a lightness; point of a colour; 1 with hue and saturation for a
 * point inside the disc. */
int ClrHlsRadius(const ClrViewGeometry *g, int lightness);
POINT ClrHlsPoint(const ClrViewGeometry *g, int hue, int lightness, int saturation);
int ClrHlsPick(const ClrViewGeometry *g, int x, int y, int lightness, int *hue, int *saturation);

/* L*a*b* and YIQ planes: the plane's rectangle (inclusive), the value a pixel of the
 * background shows, where a colour shows and what a press picks. */
RECT ClrPlaneRect(const ClrViewGeometry *g);
void ClrLabPixelValue(const ClrViewGeometry *g, int x, int y, int *a, int *b);
POINT ClrLabPoint(const ClrViewGeometry *g, int a, int b);
void ClrLabPick(const ClrViewGeometry *g, int x, int y, int *a, int *b);
void ClrYiqPixelValue(const ClrViewGeometry *g, int x, int y, int *i, int *q);
POINT ClrYiqPoint(const ClrViewGeometry *g, int i, int q);
void ClrYiqPick(const ClrViewGeometry *g, int x, int y, int *i, int *q);

/* Cubes: the face (1 upper left, 2 upper right, 3 lower) a point lies in, or 0; the two
 * components a point of a face gives (components[3], the third set to 0). */
int ClrCubeFaceAt(const ClrViewGeometry *g, int x, int y);
int ClrCubePick(const ClrViewGeometry *g, int x, int y, int components[3]);
/* The point of a face showing components u (first axis) and v (second axis). */
POINT ClrCubeFacePoint(const ClrViewGeometry *g, int axisA, int axisB, int u, int v);
/* The point on an axis (0-2) for a component; the component a point dragged along it gives. */
POINT ClrCubeAxisPoint(const ClrViewGeometry *g, int axis, int value);
int ClrCubeAxisValue(const ClrViewGeometry *g, int axis, int x, int y);

/* Crossing-number test of a point in a polygon. */
int ClrPointInPolygon(const POINT *points, int count, int x, int y);

#endif
