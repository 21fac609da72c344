// The drivers' helpers: fountains, path rendering, image handles, outlines and text.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_DRAWING_HELPERS_DRAWHELPERS_H
#define NORVA_DRAWING_HELPERS_DRAWHELPERS_H

#include "drawing/helpers/udxfount.h"
#include "drawing/helpers/udxgdu.h"
#include "drawing/helpers/udximage.h"
#include "drawing/helpers/udxoutline.h"
#include "drawing/helpers/udxtext.h"

#endif
