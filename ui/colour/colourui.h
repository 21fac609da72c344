// The colour dialogs and controls: the editor, screens, palette windows, pickers and the
// wheel.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_UI_COLOUR_COLOURUI_H
#define NORVA_UI_COLOUR_COLOURUI_H

#include "ui/colour/cdgedit.h"
#include "ui/colour/cdgscreen.h"
#include "ui/colour/clrctrl.h"
#include "ui/colour/clrpalwnd.h"
#include "ui/colour/clrpicker.h"
#include "ui/colour/clruictx.h"
#include "ui/colour/clrwheel.h"

#endif
