// The fill and outline dialogs, pages, panels and previews over the fill model, and
// their start (FillDialogsInstall).
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_FILLS_UI_FILLSUI_H
#define NORVA_FILLS_UI_FILLSUI_H

#include "fills/fills.h"
#include "fills/ui/clrui.h"
#include "fills/ui/filldialogs.h"
#include "fills/ui/fillpage.h"
#include "fills/ui/outlinepen.h"
#include "fills/ui/woutlinepage.h"

#endif
