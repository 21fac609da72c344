/* Minimal form: pixels are not read back yet; the read answers 0 and leaves the colour
 * as it was. */
#include "bmppaint.h"

int BmpGetPixelColor(ClrColor *, const BmpImage *, int32_t, int32_t)
{
    return 0;
}
