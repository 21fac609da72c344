// The fill and outline model: fill, outline and halftone-screen records, the shared fills
// and outlines with their handles, the pattern, tile, vector-pattern, texture, arrowhead
// and dash libraries and their files, the fountain presets and the import seam. The
// dialogs and panels are in fills/ui (fills/ui/fillsui.h).
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_FILLS_FILLS_H
#define NORVA_FILLS_FILLS_H

#include "fills/arrfile.h"
#include "fills/dashlib.h"
#include "fills/ffpresets.h"
#include "fills/fillhandle.h"
#include "fills/fillimage.h"
#include "fills/fillimport.h"
#include "fills/fillrec.h"
#include "fills/fillspriv.h"
#include "fills/outlineres.h"
#include "fills/patlib.h"
#include "fills/tiles.h"
#include "fills/txrlib.h"
#include "fills/vecpat.h"
#include "fills/vecpatseam.h"
#include "fills/vectile.h"
#include "fills/wrcattr.h"
#include "fills/wrclist.h"

#endif
