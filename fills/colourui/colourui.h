// The colour dialogs and controls: the editor, screens, palette windows, pickers and the
// wheel.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_FILLS_COLOURUI_COLOURUI_H
#define NORVA_FILLS_COLOURUI_COLOURUI_H

#include "fills/colourui/cdgedit.h"
#include "fills/colourui/cdgscreen.h"
#include "fills/colourui/clrctrl.h"
#include "fills/colourui/clrpalwnd.h"
#include "fills/colourui/clrpicker.h"
#include "fills/colourui/clruictx.h"
#include "fills/colourui/clrwheel.h"

#endif
