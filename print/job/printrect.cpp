/*
 * A null pointer counts as empty; equal but nonzero sides do not.
 */
#include "print/job/printrect.h"

int PrintRectIsEmpty(const WorldRect *rect) {
    return !rect || (rect->left == 0 && rect->top == 0 && rect->right == 0 && rect->bottom == 0);
}
