/* Colour-managed conversion services of the filter host, over the colour model's
 * engine (which in this system converts nothing and reports success). */
#ifndef NORVA_FILTERS_FLTCMS_H
#define NORVA_FILTERS_FLTCMS_H

#include <windows.h>

#include <cstdint>

struct CmsImageSize {
    int32_t width;
    int32_t height;
};

int CmsBegin(int value);
int CmsEnd(void);
/* bytesPerRow 0: 3 x pixels rounded up to a multiple of 4. -3 when the work row
 * cannot be had. */
int CmsConvertRow(uint8_t *destination, const uint8_t *source, int pixels, int rows, int bytesPerRow);
int CmsConvertImageArea(const CmsImageSize *size, int value, int flag, int flag2, const RECT *area,
                        const RECT *subRect, const POINT *points, int pointCount, int flag3, int unused1,
                        int unused2, int unused3);
int MapCmsResult(int result);
int CmsProgressStep(int value);
/* Last value given to CmsProgressStep (-1 while an area conversion starts). */
double CmsProgressValue(void);

#endif
