/* Pick rectangles of hit tests and editing tools: a square of device pixels around a
 * world point, taken back into world units. */
#ifndef NORVA_OBJECTS_WPICKRECT_H
#define NORVA_OBJECTS_WPICKRECT_H

#include <windows.h>

#include <cstdint>

struct CGIContext;

/* The world rectangle (top the larger y) covering halfSize pixels each way around the
 * device position of the world point (x, y); an empty width or height is widened by
 * one world unit. */
void MakePickRect(CGIContext *ctx, int32_t x, int32_t y, RECT *rect, int halfSize);

#endif
