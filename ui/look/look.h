// The look: brushes, 3-D bitmap sets, the dialog font and owner-drawn menus.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_UI_LOOK_LOOK_H
#define NORVA_UI_LOOK_LOOK_H

#include "ui/look/ownermenu.h"
#include "ui/look/ui3d.h"
#include "ui/look/uilook.h"

#endif
