// The display driver and its image placement.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_DRAWING_DRIVERS_DISPLAY_DISPLAY_H
#define NORVA_DRAWING_DRIVERS_DISPLAY_DISPLAY_H

#include "drawing/drivers/display/dispdriver.h"
#include "drawing/drivers/display/dispimage.h"

#endif
