/* Resource ids of the outline dialogs and files (the resource library's own block). */
#ifndef NORVA_FILLS_OUTLINERES_H
#define NORVA_FILLS_OUTLINERES_H

#include "resources/resource.h"

#endif
