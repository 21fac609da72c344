/* Arcball model control: window class "VKX60_Arcball". */
#ifndef NORVA_ARCBALLRTN_H
#define NORVA_ARCBALLRTN_H

#include <windows.h>

/* Registers the window class for `module`; a class of that name already there
 * counts only when it is this control's own. Nonzero on success. */
int ArcballRegisterClass(HINSTANCE module);

#endif
