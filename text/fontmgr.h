/* The font manager's use-counted start and stop, for callers that need nothing else of it.
   The whole interface is in fonts/FMfntman.h. */
#ifndef NORVA_TEXT_FONTMGR_H
#define NORVA_TEXT_FONTMGR_H

#include "graphics/fonts/fonts.h"

#endif
