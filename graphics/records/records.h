// The plain records the drawing libraries share: arrowheads, colours, fills, halftones,
// matrices, print values, text and the drawing-interface types.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_GRAPHICS_RECORDS_RECORDS_H
#define NORVA_GRAPHICS_RECORDS_RECORDS_H

#include "graphics/records/arrowrecord.h"
#include "graphics/records/colourrecord.h"
#include "graphics/records/fillrecords.h"
#include "graphics/records/halftone.h"
#include "graphics/records/matrix.h"
#include "graphics/records/printvalues.h"
#include "graphics/records/textrecords.h"
#include "graphics/records/udxtypes.h"

#endif
