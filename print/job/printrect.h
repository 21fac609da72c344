/* A rectangle that was never set. */
#ifndef NORVA_PRINTMAN_PRINTRECT_H
#define NORVA_PRINTMAN_PRINTRECT_H

#include "base/base.h"

/* 1 when all four sides are 0. */
int PrintRectIsEmpty(const WorldRect *rect);

#endif
