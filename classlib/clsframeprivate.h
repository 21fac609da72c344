/* Private to the frame window classes: helpers their sources share. */
#ifndef CLSFRAMEPRIVATE_H
#define CLSFRAMEPRIVATE_H

#include "clsframe.h"

#include <algorithm>

#include "clsapp.h"
#include "clsdoc.h"
#include "clsexcept.h"
#include "clsgdi.h"
#include "clsmenu.h"

// The window class of frames: double clicks, the arrow, the window colour, the icon.
LPCSTR ClsFrameClass(HICON hIcon);

#endif
