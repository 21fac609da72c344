/* The drawing interface with its built-in drivers and filters: the raster, callback,
 * display, printer, PostScript, pre-pass and separation drivers, the display drivers'
 * clip filter and the drawing interface's own filters, registered in its table. */
#ifndef NORVA_DRAWING_DRIVERS_BUILTIN_H
#define NORVA_DRAWING_DRIVERS_BUILTIN_H

/* Use-counted like UdxInit, which they call: the first start registers the built-in
 * makers where none (a test's) is in place, the last stop takes back those it placed.
 * Both return 1. */
int UdxStartDrivers(void);
int UdxStopDrivers(void);

#endif
