/* Printer marks drawn through GDI: for printers driven through the graphics device
 * interface (output mode 0) and for the print preview (the engine's preview flag), around
 * the layout's current position (sheet coordinates: origin at the paper's centre, y up,
 * internal units). The printer context is the job's `output`; its mapping is the sheet's. */
#ifndef NORVA_UI_PRINT_PRINTGDIMARKS_H
#define NORVA_UI_PRINT_PRINTGDIMARKS_H

#include <cstdint>

struct PrintJobRecord;
struct UdxDeviceOptions;

/* The marks the options ask for (registration, file information, scales, colour bar). */
void PrintWriteMarksGdi(PrintJobRecord *job, int value, int plateIndex);
/* Eight crop marks around the position's rectangle. */
void PrintGdiCropMarks(PrintJobRecord *job);
/* One crop mark at a sheet point; angle 0, 90, 180 or 270 (degrees). */
void PrintGdiCropMark(PrintJobRecord *job, int32_t x, int32_t y, int angle, int dashed, int32_t length);
/* Four marks with the job's raster operation and four with the other one. */
void PrintGdiRegistrationMarks(PrintJobRecord *job);
/* One registration mark centred on a sheet point, with the context's current raster
 * operation (a bitmap in a preview). */
void PrintGdiRegistrationMark(PrintJobRecord *job, int32_t x, int32_t y);
void PrintGdiPageNumber(PrintJobRecord *job);
/* value is not read. */
void PrintGdiFileInfo(PrintJobRecord *job, int value, int plateIndex);
/* place 0 lower left, 1 upper left, 2 upper right, 3 lower right; kind 0-3 cyan,
 * magenta, yellow, black (above 3 black). */
void PrintGdiTintBar(PrintJobRecord *job, int place, int kind);
/* The colour calibration bar through the job's drawing context (`outputContext`). */
void PrintGdiColourBar(PrintJobRecord *job);
/* Preview placeholders. */
void PrintGdiPreviewTextBox(PrintJobRecord *job, int32_t x, int32_t y, const char *text);
void PrintGdiPreviewFileInfo(PrintJobRecord *job);
void PrintGdiPreviewColourBar(PrintJobRecord *job);

/* Text in black through the glyph renderer, its first character's origin at (x, y) in
 * the options' context; font a font manager handle, style the drivers' nine-word font
 * request (word 4 the size). 1 drawn, 0 on failure. */
int PrintDrawMarkText(UdxDeviceOptions *options, int font, const int32_t *style, int32_t x, int32_t y,
                      const char *text, int length);

#endif
