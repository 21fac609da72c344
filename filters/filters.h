// The filter manager, its host services, protocol and guard, and the generic clipboard
// filter.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_FILTERS_FILTERS_H
#define NORVA_FILTERS_FILTERS_H

#include "filters/fltaddress.h"
#include "filters/fltguard.h"
#include "filters/flthost.h"
#include "filters/fltmanager.h"
#include "filters/fltprotocol.h"
#include "filters/genclip.h"

#endif
