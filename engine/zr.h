/* Public interface of the mapping engine: start-up, devices, clients and the
 * conversions the application's engine wrapper calls. All functions return 1 (or a
 * record, or an instance number) for success and 0, -1 or null for failure. */
#ifndef NORVA_ZR_H
#define NORVA_ZR_H

#include <windows.h>
#include <cstdint>

struct ZrClientRecord;
struct ZrMapRecord;
struct ZrDeviceOps;

/* Device classes registered at start-up, in this order. */
enum { ZR_CLASS_WINDOWLESS = 0, ZR_CLASS_DISPLAY = 1, ZR_CLASS_POSTSCRIPT = 2 };

int ZrInit(void);
void ZrExit(void);
int ZrOpenDevice(int32_t devClass, int32_t mode, int32_t flag);
int ZrOpenDisplay(int32_t mode);
int ZrCloseDevice(int32_t instance, int32_t force);
int ZrRegisterDevClass(const ZrDeviceOps *ops);
int ZrAllocColor(int32_t instance, int32_t red, int32_t green, int32_t blue, int32_t flag);

ZrClientRecord *ZrCreateClient(int32_t instance, HWND hwnd);
int ZrDeleteWindow(ZrClientRecord *client);
void ZrSetWindowDC(ZrClientRecord *client, HDC dc);
int ZrSetClientSize(ZrClientRecord *client, double sizeX, double sizeY);

int ZrMapToDevice(int32_t instance, double x, double y, int16_t *px, int16_t *py);
int ZrDeviceToMap(int32_t instance, int16_t px, int16_t py, double *x, double *y);

void ZrDebug(const char *text);

#endif
