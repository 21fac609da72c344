// Path rendering on GDI: fountains, arrowheads, clipping, flattening, glyphs, start-up,
// outlines, paths and regions.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_GRAPHICS_GDI_GDI_H
#define NORVA_GRAPHICS_GDI_GDI_H

#include "graphics/gdi/fountain.h"
#include "graphics/gdi/gduarrow.h"
#include "graphics/gdi/gduclip.h"
#include "graphics/gdi/gduflat.h"
#include "graphics/gdi/gduglyph.h"
#include "graphics/gdi/gduinit.h"
#include "graphics/gdi/gduoutline.h"
#include "graphics/gdi/gdupath.h"
#include "graphics/gdi/gduregion.h"

#endif
