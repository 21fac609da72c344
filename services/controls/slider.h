/* Slider control: window class "VKX60_Slider". */
#ifndef NORVA_SLIDER_H
#define NORVA_SLIDER_H

#include <windows.h>

/* Register and unregister the window class; nonzero on success. */
int SliderRegister(HINSTANCE module);
int SliderUnregister(HINSTANCE module);

#endif
