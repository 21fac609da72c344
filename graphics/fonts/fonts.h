// The font manager, font matching and substitution, and the font mapper.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_GRAPHICS_FONTS_FONTS_H
#define NORVA_GRAPHICS_FONTS_FONTS_H

#include "graphics/fonts/FMfntman.h"
#include "graphics/fonts/FMfntmatch.h"
#include "graphics/fonts/FMfntsubst.h"
#include "graphics/fonts/fmap.h"

#endif
