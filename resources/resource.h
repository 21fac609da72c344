/* Resource ids of the resource library "davevev.dll".
 * One list for every subsystem: an id never changes meaning. Each block names the
 * part of the program that loads it. */
#ifndef NORVA_RESOURCE_H
#define NORVA_RESOURCE_H

#include "resources/resource_base.h"
#include "resources/resource_app.h"
#include "resources/resource_libs.h"
#include "resources/resource_editing.h"

#endif
