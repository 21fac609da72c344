/* Tab control: window class "VKX60_TabCtl". */
#ifndef NORVA_TABCTL_H
#define NORVA_TABCTL_H

#include <windows.h>

/* Register and unregister the window class; nonzero on success. */
int TabCtlRegister(HINSTANCE module);
int TabCtlUnregister(HINSTANCE module);

#endif
