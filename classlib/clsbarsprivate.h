/* Private to the control bars: what the bar classes' sources share. */
#ifndef CLSBARSPRIVATE_H
#define CLSBARSPRIVATE_H

#include "classlib/clsbars.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "classlib/clsapp.h"
#include "classlib/core/clscore.h"
#include "classlib/clsframe.h"
#include "classlib/clsgdi.h"

// Moves a bar as part of a layout pass (now when there is no deferral).
void ClsMoveBar(CSizeParentParams *pLayout, HWND hWnd, const CRect &rect);

#endif
