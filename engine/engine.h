// The mapping engine: its interface (start-up, devices, clients, conversions) and the map
// and overlay records that the catalogue and the demo read directly.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_ENGINE_ENGINE_H
#define NORVA_ENGINE_ENGINE_H

#include "engine/zr.h"
#include "engine/zrmap.h"
#include "engine/zroverlay.h"
#include "engine/zrovlmap.h"

#endif
