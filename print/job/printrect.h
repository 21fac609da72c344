/* Rectangles of the print job: one that was never set, and one with its sides in order. */
#ifndef NORVA_PRINT_JOB_PRINTRECT_H
#define NORVA_PRINT_JOB_PRINTRECT_H

#include <algorithm>

#include "base/base.h"

/* 1 when all four sides are 0. */
int PrintRectIsEmpty(const WorldRect *rect);

/* The rectangle with left <= right and bottom <= top. */
inline WorldRect PrintRectNormalised(const WorldRect &r) {
    return {std::min(r.left, r.right), std::max(r.top, r.bottom), std::max(r.left, r.right),
            std::min(r.top, r.bottom)};
}

#endif
