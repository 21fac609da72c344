/* Scroll slider control: window class "VKX60_ScrollSlider". */
#ifndef NORVA_SCROLLSLIDER_H
#define NORVA_SCROLLSLIDER_H

#include <windows.h>

/* Register and unregister the window class; nonzero on success. */
int ScrollSliderRegister(HINSTANCE module);
int ScrollSliderUnregister(HINSTANCE module);

#endif
