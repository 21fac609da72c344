/* The class library: its core (classlib/core/clscore.h: run-time classes and objects,
 * strings, exceptions, files, archives, collections, geometry classes), commands, windows,
 * GDI objects, menus, controls, bars, frames, documents, dialogs, sheets, common dialogs
 * and OLE. Code outside the library includes this header, not the ones it lists. */
#ifndef NORVA_CLASSLIB_H
#define NORVA_CLASSLIB_H

#include "classlib/core/clscore.h"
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
