/* The class library's core: run-time classes and objects, strings, exceptions, files
 * (OLE streams among them), archives, collections and geometry classes. It opens no
 * window; the window part of the library (classlib/classlib.h) stands on it. Code
 * outside the core includes this header, not the ones it lists. */
#ifndef NORVA_CLSCORE_H
#define NORVA_CLSCORE_H

#include "classlib/core/clsobject.h"
#include "classlib/core/clsstring.h"
#include "classlib/core/clsexcept.h"
#include "classlib/core/clsfile.h"
#include "classlib/core/clsolefile.h"
#include "classlib/core/clsarchive.h"
#include "classlib/core/clscoll.h"
#include "classlib/core/clsgeom.h"

#endif
