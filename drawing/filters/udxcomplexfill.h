/* The complex-fill filter: an object whose fill is other drawing (a container) is split
 * into its outline, its ordinary fill and its content, which the host draws once per
 * part of the path with that part as the clip. Made for one PolyCurve call. */
#ifndef NORVA_DRAWING_FILTERS_UDXCOMPLEXFILL_H
#define NORVA_DRAWING_FILTERS_UDXCOMPLEXFILL_H

#include "drawing/udxdevice.h"

/* The container record as far as the filter reads and writes it. */
struct UdxContainerRecord {
    uint32_t hostData; /* handed to CallHostProc1 */
    uint32_t word1;
    uint32_t drawn;    /* cleared after each part */
};

class UdxComplexFillFilter : public UdxPassThroughFilter {
public:
    UdxComplexFillFilter(UdxFront *owner, UdxDevice *next) : UdxPassThroughFilter(owner, next) {}
    /* 0, 50 when the host asked to stop, a clip result of the next device, or what the
     * next device's PolyCurve answered. */
    UDX_OVERRIDES(PolyCurve);

private:
    int DrawFill(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                 const WorldRect *bounds, WorldRect *drawn);
    int DrawContent(UdxContainerRecord *container, int count, const POINT *points, const uint8_t *nodes);
};

struct UdxFilterArgs;
UdxDevice *UdxMakeComplexFillFilter(int kind, UdxFront *owner, UdxDevice *next, const UdxFilterArgs *args);

#endif
