// The property pages of graphic objects and the text tool's property sheet.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_OBJECTS_UI_OBJECTSUI_H
#define NORVA_OBJECTS_UI_OBJECTSUI_H

#include "objects/objects.h"

/* Hands the object model its page kit (WSetPageKit); the application's start calls it. */
void ObjUiInstall();

#endif
