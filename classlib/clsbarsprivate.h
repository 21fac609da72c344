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

// A fixed layout's size; stretched, the bar reaches as far as a frame can along its length.
CSize ClsStretchBar(CSize size, BOOL bStretch, BOOL bHorz);

// Takes a strip nThick thick off the free rectangle of a layout pass, at its top or bottom
// for a horizontal bar (left or right otherwise; bLeading: top or left), and counts it in the
// room taken. The strip spans the free rectangle's length.
CRect ClsTakeStrip(CSizeParentParams *pLayout, BOOL bHorz, BOOL bLeading, int nThick);

// Moves a bar as part of a layout pass (now when there is no deferral).
void ClsMoveBar(CSizeParentParams *pLayout, HWND hWnd, const CRect &rect);

#endif
