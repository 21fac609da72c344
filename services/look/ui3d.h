/* 3-D look drawing: button frames, glyphs and recoloured bitmaps. */
#ifndef NORVA_UI3D_H
#define NORVA_UI3D_H

#include <windows.h>

#include "memhandle.h"

/* Starts one use of the shared drawing resources and returns a bitmap set whose
 * bitmaps come from `module`; 0 on failure. */
MemHandle Ui3DInit(HINSTANCE module);
/* Ends one use and frees the set (0 allowed); returns 1. */
int Ui3DTerm(MemHandle set);

#endif
