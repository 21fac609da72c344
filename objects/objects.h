// The graphic object model and its tools.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_OBJECTS_OBJECTS_H
#define NORVA_OBJECTS_OBJECTS_H

#include "objects/geotext.h"
#include "objects/tools/wbeziertool.h"
#include "objects/tools/wcurvetool.h"
#include "objects/tools/wselecttool.h"
#include "objects/tools/wshapeedit.h"
#include "objects/tools/wshapetool.h"
#include "objects/tools/wtexttool.h"
#include "objects/tools/wtoolbase.h"
#include "objects/wgeopoly.h"
#include "objects/wgraphic.h"
#include "objects/wgraphictext.h"
#include "objects/wgshape.h"
#include "objects/wobject.h"
#include "objects/wpagekit.h"
#include "objects/wtool.h"

#endif
