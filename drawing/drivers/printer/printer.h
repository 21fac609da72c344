// The GDI printer driver and its simple-GDI device.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_DRAWING_DRIVERS_PRINTER_PRINTER_H
#define NORVA_DRAWING_DRIVERS_PRINTER_PRINTER_H

#include "drawing/drivers/printer/prndriver.h"
#include "drawing/drivers/printer/simplegdi.h"

#endif
