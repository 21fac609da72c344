/* The drawing interface: records and codes, the device chain, the drawing context,
 * the output driver base and the C entries. */
#ifndef NORVA_DRAWING_UDX_H
#define NORVA_DRAWING_UDX_H

#include "drawing/udxdriver.h"
#include "drawing/udxentry.h"
#include "drawing/udxinstr.h"

#endif
