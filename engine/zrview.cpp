/* Conversions between normalised device coordinates and device pixels. */
#include "zrint.h"

int ZrMapToDevice(int32_t instance, double x, double y, int16_t *px, int16_t *py) {
    ZrDeviceData *d = _ZrInstanceData(instance);
    double ppu = d ? d->extent : 0.0, aspect = d ? d->aspect : 1.0;
    *px = static_cast<int16_t>(static_cast<int32_t>(ppu * x + 0.5));
    *py = static_cast<int16_t>(static_cast<int32_t>(ppu * y * aspect + 0.5));
    return 1;
}

int ZrDeviceToMap(int32_t instance, int16_t px, int16_t py, double *x, double *y) {
    ZrDeviceData *d = _ZrInstanceData(instance);
    if (!d || d->extent == 0.0 || d->aspect == 0.0) {
        *x = *y = 0.0;
        return 1;
    }
    *x = px / d->extent;
    *y = py / d->extent / d->aspect;
    return 1;
}
