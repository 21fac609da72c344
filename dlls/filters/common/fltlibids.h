/* The error numbers the project's filter libraries set: string ids of the resource
 * library (resources/resource.h). */
#ifndef NORVA_FILTERS_LIBS_FLTLIBIDS_H
#define NORVA_FILTERS_LIBS_FLTLIBIDS_H

#include "resources/resource.h"

#endif
