/* The filter operations behind the request-taking API: open (identify), import, export
 * (ready data or an export session), close and the smaller codes. The operations are
 * methods of FilterManager (fltmanager.h); this header holds what callers and filters
 * see besides the API: the export output callbacks and the caller's output object. */
#ifndef NORVA_FILTERS_FLTOPS_H
#define NORVA_FILTERS_FLTOPS_H

#include <windows.h>

#include <cstdint>

#include "filters/fltprotocol.h"

/* The caller's output object of an export with flag 0x2000000 (at +68): the filter's
 * writes and seeks go to its two operations. */
struct FilterOutputObject {
    /* Bytes written (every byte must be for success). */
    uint32_t (*write)(FilterOutputObject *self, const void *buffer, uint32_t bytes);
    /* 0 when the move fails (method 0 start, 1 current, 2 end). */
    uint32_t (*seek)(FilterOutputObject *self, int32_t distance, uint32_t method);
    void *user;
};

/* Export output callbacks (FilterWriteCallback, FilterSeekCallback): over the output file
 * at +64, or over the caller's object at +68. A write calls the progress callback with
 * (progress, caller value of the import information); 0 from it gives 24862. */
uint32_t WINAPI FilterFileWrite(const void *buffer, FilterRequest *request, uint32_t bytes, uint32_t progress,
                                FilterImportInfo *info);
uint32_t WINAPI FilterFileSeek(int32_t distance, uint32_t method, FilterRequest *request);
uint32_t WINAPI FilterObjectWrite(const void *buffer, FilterRequest *request, uint32_t bytes, uint32_t progress,
                                  FilterImportInfo *info);
uint32_t WINAPI FilterObjectSeek(int32_t distance, uint32_t method, FilterRequest *request);

/* The raster image the last rasterising import or raster export produced is the
 * request's; the device record behind it is one per process. Exposed for tests. */
struct UdxRasterTarget;
const UdxRasterTarget *FilterRasterRecord();

/* Forgets the library uses held by open requests and sessions (manager shutdown). */
void FilterOpsReset();

#endif
