#include "look/ui3d.h"

// Bitmap sets are not built yet: a fixed non-zero set stands for one.
MemHandle Ui3DInit(HINSTANCE) { return 1; }

int Ui3DTerm(MemHandle) { return 1; }
