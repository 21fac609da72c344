/* Fountain previews: a fountain part drawn straight onto a device context as a few
 * colour bands (polygons, circles, squares or wedges, each with a brush of its own
 * colour and no outline), clipped to the given rectangle. They approximate the real
 * fill renderer closely enough for dialogs and sample boxes. */
#ifndef NORVA_FILLS_UI_FOUNTAINPREVIEW_H
#define NORVA_FILLS_UI_FOUNTAINPREVIEW_H

#include <windows.h>

#include "fills/fills.h"
#include "graphics/colour/colour.h"

enum { FOUNTAIN_PREVIEW_MAX_BANDS = 50, FOUNTAIN_BAR_BANDS = 100 };

/* The fountain of fill (type FILL_FOUNTAIN) in the rectangle with its own steps, else
 * defaultSteps, at most 50 bands and at least 2. The context's palette is selected
 * first when there is a context. The record is left as it was. */
void FountainPreview(HDC dc, PalContext *context, int left, int top, int right, int bottom, int defaultSteps,
                     const FillRecord *fill);
/* The fountain's colour blend alone: 100 bands from left to right whatever the
 * fountain's kind, angle and centre. */
void FountainPreviewBar(HDC dc, PalContext *context, int left, int top, int right, int bottom, int defaultSteps,
                        const FillRecord *fill);

#endif
