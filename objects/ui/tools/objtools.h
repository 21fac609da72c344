// The tools of the graphic view over the object model: the tool base and dispatcher, the
// select, shape, curve, Bezier and text tools, node and shape editing, the trackers.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_OBJECTS_UI_TOOLS_OBJTOOLS_H
#define NORVA_OBJECTS_UI_TOOLS_OBJTOOLS_H

#include "objects/objects.h"
#include "objects/ui/tools/wbeziertool.h"
#include "objects/ui/tools/wcurveedit.h"
#include "objects/ui/tools/wcurvetool.h"
#include "objects/ui/tools/wselecttool.h"
#include "objects/ui/tools/wshapeedit.h"
#include "objects/ui/tools/wshapetool.h"
#include "objects/ui/tools/wtexttool.h"
#include "objects/ui/tools/wtool.h"
#include "objects/ui/tools/wtoolangle.h"
#include "objects/ui/tools/wtoolbase.h"
#include "objects/ui/tools/wtracker.h"

#endif
