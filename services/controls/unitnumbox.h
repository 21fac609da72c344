/* Unit number box control: window class "VKX60_UnitNumBox". */
#ifndef NORVA_UNITNUMBOX_H
#define NORVA_UNITNUMBOX_H

#include <windows.h>

/* Register and unregister the window class; nonzero on success. */
int UnitNumBoxRegister(HINSTANCE module);
int UnitNumBoxUnregister(HINSTANCE module);

#endif
