// The bitmap engine: images, contexts, allocation, blits, brushes, conversion, dithering,
// masks, regions, painting and palettes.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_GRAPHICS_BITMAP_BITMAP_H
#define NORVA_GRAPHICS_BITMAP_BITMAP_H

#include "graphics/bitmap/bmpalloc.h"
#include "graphics/bitmap/bmpblit.h"
#include "graphics/bitmap/bmpbrush.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpconvert.h"
#include "graphics/bitmap/bmpdisplay.h"
#include "graphics/bitmap/bmpdither.h"
#include "graphics/bitmap/bmpfileimage.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpmask.h"
#include "graphics/bitmap/bmppaint.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bmppoly.h"
#include "graphics/bitmap/bmpprogress.h"
#include "graphics/bitmap/bmpregion.h"
#include "graphics/bitmap/bmpri.h"
#include "graphics/bitmap/bmpstdpal.h"
#include "graphics/bitmap/kernels/bmpditherk.h"
#include "graphics/bitmap/kernels/bmprowcmyk.h"

#endif
