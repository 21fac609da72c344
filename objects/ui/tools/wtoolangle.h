/* The angle constraint the tools share: with Ctrl held, a dragged point is turned about
 * its origin onto the nearest multiple of a process-wide step. */
#ifndef NORVA_OBJECTS_UI_TOOLS_WTOOLANGLE_H
#define NORVA_OBJECTS_UI_TOOLS_WTOOLANGLE_H

#include <windows.h>

#include <cstdint>

/* The step in millionths of a degree; 15 degrees at start, 0 turns the constraint off. */
int32_t GetConstrainAngleStep();
void SetConstrainAngleStep(int32_t step);

/* Without Ctrl (8) in the flags, or with a step of 0, returns 0 and leaves the point.
 * Otherwise puts the point at its distance from (x0, y0) in the snapped direction
 * (half-way angles go away from 0 degrees), coordinates truncated toward zero, and
 * returns 8. */
int ConstrainAngle(UINT flags, POINT *point, int32_t x0, int32_t y0);

#endif
