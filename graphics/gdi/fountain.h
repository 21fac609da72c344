/* Fountain fills drawn as bands: a node-typed path is cut into bands of one colour each
 * (linear, radial, conical, square) and every band is handed to a caller's callback.
 * The module is started and stopped with a use count; the first user starts the
 * memory-handle manager the generators take their work blocks from. */
#ifndef NORVA_GRAPHICS_GDI_FOUNTAIN_H
#define NORVA_GRAPHICS_GDI_FOUNTAIN_H

#include <cstdint>

#include "graphics/geometry/geometry.h"

struct FillRecord;

/* 1; counts a user (the first one starts the memory-handle manager). */
int FountainInit(void);
/* 1; counts a user less (the last one stops the memory-handle manager). A call without
 * a matching FountainInit changes nothing. */
int FountainTerm(void);
/* Current use count (start-up and shut-down checks). */
int FountainUseCount(void);

/* Receives one band: a node-typed path valid only during the call, its colour as
 * 0x00BBGGRR, and the caller's data. Returns nonzero to go on, 0 to stop. */
typedef int (*FountainBandProc)(const POINT *points, const uint8_t *nodes, int count, uint32_t color,
                                void *data);

/* Each returns 1 when every band was delivered, 0 otherwise (wrong fill type or kind,
 * point count out of range, no memory, too many crossings, a band too large, or the
 * callback stopping). A null bounds rectangle is computed from the points. */
int GduLinearFountain(const POINT *points, const uint8_t *nodes, int count, const WorldRect *bounds,
                      int defaultSteps, const FillRecord *fill, FountainBandProc proc, void *data);
int GduRadialFountain(const POINT *points, const uint8_t *nodes, int count, const WorldRect *bounds,
                      int defaultSteps, const FillRecord *fill, FountainBandProc proc, void *data);
int GduConicalFountain(const POINT *points, const uint8_t *nodes, int count, const WorldRect *bounds,
                       int defaultSteps, const FillRecord *fill, FountainBandProc proc, void *data);
int GduSquareFountain(const POINT *points, const uint8_t *nodes, int count, const WorldRect *bounds,
                      int defaultSteps, const FillRecord *fill, FountainBandProc proc, void *data);

#endif
