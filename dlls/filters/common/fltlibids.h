/* The error numbers the project's filter libraries set: string ids of the resource
 * library (resources/resource.h). */
#ifndef NORVA_DLLS_FILTERS_COMMON_FLTLIBIDS_H
#define NORVA_DLLS_FILTERS_COMMON_FLTLIBIDS_H

#include "resources/resource.h"

#endif
