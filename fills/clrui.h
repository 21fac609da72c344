/* Colour selection: the context the application makes at start-up, from the colour
 * user-interface library (ui/colour). The fill and outline library's start and
 * stop and its dialog context are in wrclist.h. */
#ifndef NORVA_FILLS_CLRUI_H
#define NORVA_FILLS_CLRUI_H

#include "ui/colour/colourui.h"
#include "fills/wrclist.h"

#endif
