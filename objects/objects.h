// The graphic object model: observable objects, undo, graphic objects, their geometries
// and text objects, and the page kit the window kit hands it.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_OBJECTS_OBJECTS_H
#define NORVA_OBJECTS_OBJECTS_H

#include "objects/geotext.h"
#include "objects/wgeopath.h"
#include "objects/wgeopoly.h"
#include "objects/wgraphic.h"
#include "objects/wgraphictext.h"
#include "objects/wgshape.h"
#include "objects/wobject.h"
#include "objects/wpagekit.h"
#include "objects/wpickrect.h"
#include "objects/wtransform.h"

#endif
