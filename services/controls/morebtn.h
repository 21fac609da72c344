/* More button: window class "VKX60_MoreBtn". */
#ifndef NORVA_MOREBTN_H
#define NORVA_MOREBTN_H

#include <windows.h>

/* Register and unregister the window class; nonzero on success. */
int MoreBtnRegister(HINSTANCE module);
int MoreBtnUnregister(HINSTANCE module);

#endif
