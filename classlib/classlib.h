/* The class library's core: run-time classes and objects, strings, exceptions, files,
 * archives, collections and the point, size and rectangle classes. */
#ifndef NORVA_CLASSLIB_H
#define NORVA_CLASSLIB_H

#include "clsobject.h"
#include "clsstring.h"
#include "clsexcept.h"
#include "clsfile.h"
#include "clsolefile.h"
#include "clsarchive.h"
#include "clscoll.h"
#include "clsgeom.h"
#include "clscmd.h"
#include "clswnd.h"
#include "clsapp.h"
#include "clsgdi.h"
#include "clsmenu.h"
#include "clsctrl.h"
#include "clsbars.h"
#include "clsframe.h"
#include "clsdoc.h"

#include "clsdlg.h"
#include "clssheet.h"
#include "clscommdlg.h"

#include "clsole.h"

#endif
