/* Image placement in the raster driver: an observation seam that receives every
 * destination tile (target pixels: left, bottom, width, height) as it is drawn. */
#ifndef NORVA_DRAWING_DRIVERS_RASTER_UDXPLACE_H
#define NORVA_DRAWING_DRIVERS_RASTER_UDXPLACE_H

#include <cstdint>

typedef void (*UdxPlacementTrace)(int32_t left, int32_t bottom, int32_t width, int32_t height, uintptr_t user);
/* Null stops the tracing. */
void UdxSetPlacementTrace(UdxPlacementTrace proc, uintptr_t user);

#endif
