// The PostScript writer: documents and their comments, EPS, fonts, images, paths, patterns,
// screens, separations, state, text and tiles.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_PRINT_POSTSCRIPT_POSTSCRIPT_H
#define NORVA_PRINT_POSTSCRIPT_POSTSCRIPT_H

#include "print/postscript/pscolsep.h"
#include "print/postscript/psdoc.h"
#include "print/postscript/psdsc.h"
#include "print/postscript/pseps.h"
#include "print/postscript/psfontdl.h"
#include "print/postscript/psimage.h"
#include "print/postscript/pslists.h"
#include "print/postscript/psmarks.h"
#include "print/postscript/psoverprint.h"
#include "print/postscript/pspath.h"
#include "print/postscript/pspattern.h"
#include "print/postscript/psscreen.h"
#include "print/postscript/psseps.h"
#include "print/postscript/psstate.h"
#include "print/postscript/pstext.h"
#include "print/postscript/pstiles.h"
#include "print/postscript/pswriter.h"

#endif
