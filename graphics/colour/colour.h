// Colour records and conversions, colour management, device colours, fountains, inks,
// palettes and transforms.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_GRAPHICS_COLOUR_COLOUR_H
#define NORVA_GRAPHICS_COLOUR_COLOUR_H

#include "graphics/colour/clrcms.h"
#include "graphics/colour/clrcmsrecord.h"
#include "graphics/colour/clrcolor.h"
#include "graphics/colour/clrdevice.h"
#include "graphics/colour/clrfountain.h"
#include "graphics/colour/clrink.h"
#include "graphics/colour/clrstdpal.h"
#include "graphics/colour/clrxform.h"
#include "graphics/colour/palctx.h"
#include "graphics/colour/palfile.h"

#endif
