/* Colour selection: the context the application makes at start-up, from the colour
 * user-interface library (ui/colour). The fill and outline library's start and
 * stop are in wrclist.h, the dialogs' context in filldialogs.h. */
#ifndef NORVA_FILLS_UI_CLRUI_H
#define NORVA_FILLS_UI_CLRUI_H

#include "ui/colour/colourui.h"
#include "fills/fills.h"
#include "fills/ui/filldialogs.h"

#endif
