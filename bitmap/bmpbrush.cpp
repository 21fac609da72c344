#include "bmpbrush.h"

#include "bmpalloc.h"
#include "bmpmask.h"

int BmpDestroyBrush(BmpBrush *brush)
{
    if (!brush)
        return 1;
    BmpDestroyMask(brush->mask);
    BmpFree(brush);
    return 1;
}
