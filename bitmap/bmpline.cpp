/* Minimal form: runs and lines are not painted yet; both answer 0 and leave the image
 * as it was. */
#include "bmpline.h"

int32_t BmpPaintRun(BmpContext *, BmpImage *, int32_t, int32_t, int32_t, const ClrColor *)
{
    return 0;
}

int32_t BmpDrawLine(BmpContext *, BmpImage *, const BmpPoint *, const BmpPoint *, int32_t, int32_t, const ClrColor *)
{
    return 0;
}
