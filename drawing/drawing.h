// The drawing interface: its devices, drivers and filters, the entry and factory that open
// them, clipping, complex and PostScript fills, tiles, lenses, tints and transforms.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_DRAWING_DRAWING_H
#define NORVA_DRAWING_DRAWING_H

#include "drawing/udx.h"
#include "drawing/udxcallback.h"
#include "drawing/udxclip.h"
#include "drawing/udxcomplex.h"
#include "drawing/udxcomplexfill.h"
#include "drawing/udxdevice.h"
#include "drawing/udxdriver.h"
#include "drawing/udxentry.h"
#include "drawing/udxfactory.h"
#include "drawing/udxfillconv.h"
#include "drawing/udxfront.h"
#include "drawing/udximagemask.h"
#include "drawing/udxinstr.h"
#include "drawing/udxlens.h"
#include "drawing/udxpsfill.h"
#include "drawing/udxraster.h"
#include "drawing/udxtile.h"
#include "drawing/udxtint.h"
#include "drawing/udxtransform.h"

#endif
