// Geometry: matrices, node paths, Bezier segments and offsets, hit tests, polygons, shapes,
// crossings, bands, conversions, rounding, the clipping engine and the coordinate limit.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_GRAPHICS_GEOMETRY_GEOMETRY_H
#define NORVA_GRAPHICS_GEOMETRY_GEOMETRY_H

#include "graphics/geometry/bezier.h"
#include "graphics/geometry/bezoffset.h"
#include "graphics/geometry/crvhit.h"
#include "graphics/geometry/gduband.h"
#include "graphics/geometry/gduconv.h"
#include "graphics/geometry/gducross.h"
#include "graphics/geometry/gduengine.h"
#include "graphics/geometry/gdupoly.h"
#include "graphics/geometry/gdushape.h"
#include "graphics/geometry/georound.h"
#include "graphics/geometry/mtx.h"
#include "graphics/geometry/nodepath.h"
#include "graphics/geometry/udxcoordlimit.h"

#endif
