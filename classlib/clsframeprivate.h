/* Private to the frame window classes: helpers their sources share. */
#ifndef CLSFRAMEPRIVATE_H
#define CLSFRAMEPRIVATE_H

#include "classlib/clsframe.h"

#include <algorithm>

#include "classlib/clsapp.h"
#include "classlib/clsdoc.h"
#include "classlib/clsexcept.h"
#include "classlib/clsgdi.h"
#include "classlib/clsmenu.h"

// The window class of frames: double clicks, the arrow, the window colour, the icon.
LPCSTR ClsFrameClass(HICON hIcon);

#endif
