/* The drawing interface: records and codes, the device chain, the drawing context,
 * the output driver base and the C entries. */
#ifndef NORVA_UDX_UDX_H
#define NORVA_UDX_UDX_H

#include "udxdriver.h"
#include "udxentry.h"
#include "udxinstr.h"

#endif
