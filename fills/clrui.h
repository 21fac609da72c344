/* Colour selection: the context the application makes at start-up, from the colour
 * user-interface library (fills/colourui). The fill and outline library's start and
 * stop and its dialog context are in wrclist.h. */
#ifndef NORVA_FILLS_CLRUI_H
#define NORVA_FILLS_CLRUI_H

#include "fills/colourui/colourui.h"
#include "fills/wrclist.h"

#endif
