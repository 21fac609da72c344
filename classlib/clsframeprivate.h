/* Private to the frame window classes: helpers their sources share. */
#ifndef CLSFRAMEPRIVATE_H
#define CLSFRAMEPRIVATE_H

#include "classlib/clsframe.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "classlib/clsapp.h"
#include "classlib/clsdoc.h"
#include "classlib/core/clscore.h"
#include "classlib/clsgdi.h"
#include "classlib/clsmenu.h"

// The window class of frames: double clicks, the arrow, the window colour, the icon.
LPCSTR ClsFrameClass(HICON hIcon);

/* Shows a hidden floating frame in front, without taking the activation: while hidden
 * it stayed where it was in the order, behind a frame activated since. */
void ShowFloatingFrame(HWND hFloat);

#endif
