/* The class library's core: run-time classes and objects, strings, exceptions, files,
 * archives, collections and the point, size and rectangle classes. */
#ifndef NORVA_CLASSLIB_H
#define NORVA_CLASSLIB_H

#include "classlib/clsobject.h"
#include "classlib/clsstring.h"
#include "classlib/clsexcept.h"
#include "classlib/clsfile.h"
#include "classlib/clsolefile.h"
#include "classlib/clsarchive.h"
#include "classlib/clscoll.h"
#include "classlib/clsgeom.h"
#include "classlib/clscmd.h"
#include "classlib/clswnd.h"
#include "classlib/clsapp.h"
#include "classlib/clsgdi.h"
#include "classlib/clsmenu.h"
#include "classlib/clsctrl.h"
#include "classlib/clsbars.h"
#include "classlib/clsframe.h"
#include "classlib/clsdoc.h"

#include "classlib/clsdlg.h"
#include "classlib/clssheet.h"
#include "classlib/clscommdlg.h"

#include "classlib/clsole.h"

#endif
