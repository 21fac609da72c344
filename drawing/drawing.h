// The drawing interface: its devices, drivers and filters, the entry and factory that open
// them, clipping, complex and PostScript fills, tiles, lenses, tints and transforms.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_DRAWING_DRAWING_H
#define NORVA_DRAWING_DRAWING_H

#include "drawing/udx.h"
#include "drawing/udxcallback.h"
#include "drawing/filters/udxclip.h"
#include "drawing/filters/udxcomplex.h"
#include "drawing/filters/udxcomplexfill.h"
#include "drawing/udxdevice.h"
#include "drawing/udxdriver.h"
#include "drawing/udxentry.h"
#include "drawing/udxfactory.h"
#include "drawing/filters/udxfillconv.h"
#include "drawing/udxfront.h"
#include "drawing/udximagemask.h"
#include "drawing/udxinstr.h"
#include "drawing/filters/udxlens.h"
#include "drawing/filters/udxpsfill.h"
#include "drawing/udxtile.h"
#include "drawing/filters/udxtint.h"
#include "drawing/filters/udxtransform.h"

#endif
