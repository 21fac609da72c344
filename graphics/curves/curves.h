// Curve editing: commands, editing, fitting, node operations and selection.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_GRAPHICS_CURVES_CURVES_H
#define NORVA_GRAPHICS_CURVES_CURVES_H

#include "graphics/curves/crvcmd.h"
#include "graphics/curves/crvedit.h"
#include "graphics/curves/crvfit.h"
#include "graphics/curves/crvnodeop.h"
#include "graphics/curves/crvselnorm.h"

#endif
