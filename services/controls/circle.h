/* Circle control: window class "VKX60_Circle". */
#ifndef NORVA_CIRCLE_H
#define NORVA_CIRCLE_H

#include <windows.h>

/* Register and unregister the window class; nonzero on success. */
int CircleRegister(HINSTANCE module);
int CircleUnregister(HINSTANCE module);

#endif
