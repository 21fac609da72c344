/* The host tables filter libraries call back through: the FilterHostTable of 139
 * function addresses and the FilterDrawTable of 56 slots, built once by the filter
 * manager (FilterManager::BuildHostTable) and handed to filters inside every request
 * (+268, +92). Every slot is a cdecl function taking and returning 32-bit values.
 *
 * Eleven draw slots are forwarders: while an export session is open they call the
 * export filter's table (FilterExportTable, bytes 192 to 232) with the filter's own
 * context value in place of the drawing context; without one, slots 3, 4, 5 and 6
 * begin or end a page or group on the drawing context and the others answer 0. */
#ifndef NORVA_FILTERS_FLTHOST_H
#define NORVA_FILTERS_FLTHOST_H

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>

#include "base/base.h"

class UdxFront;
struct PrintJob;

/* Host slots 7 and 9: the Windows-metafile import and the token-metafile play, whose
 * progress goes to the installed progress calls' position (FltSetProgressCalls). */
int FltHostImportWindowsMetafile(UdxFront *ctx, const char *fileName, const WorldRect *target, int keepAspect);
int FltHostPlayStream(UdxFront *context, HMMIO stream);

/* The print job calls of host slots 32 to 34 come from the print run, which sits above
 * the filters: the application installs them (FltSetPrintJobCalls) before the filter
 * manager starts, since the host table is built once. Until then the slots hold calls
 * that refuse: no job, no run, nothing freed. */
struct FltPrintJobCalls {
    int (*run)(PrintJob *job);
    PrintJob *(*create)(void);
    void (*release)(PrintJob *job);
};
/* Null: the refusing calls again. The table is kept, not copied. */
void FltSetPrintJobCalls(const FltPrintJobCalls *calls);

/* Host slots 66 and 67 and the progress of slots 7 and 9 report to the calling thread's
 * progress window, which sits above the filters: the application installs its calls
 * (FltUiInstall) before the filter manager starts, as it does the print job's. Until
 * then nothing is shown and every step goes on. */
struct FltProgressCalls {
    void (*setRangeEnd)(int32_t end);
    int (*setPos)(int32_t position);
};
/* Null: the silent calls again. The table is kept, not copied. */
void FltSetProgressCalls(const FltProgressCalls *calls);

/* The draw slots that forward, and the byte offset of the export table entry each
 * reads. */
struct FilterForwardSlot {
    int slot;
    int tableOffset;
    int arguments; /* after the drawing context */
};
constexpr FilterForwardSlot kFilterForwardSlots[11] = {
    {1, 192, 1},  {2, 196, 0},  {3, 200, 1},  {4, 204, 0},  {5, 208, 1},  {6, 212, 0},
    {13, 216, 1}, {14, 220, 1}, {15, 224, 1}, {16, 228, 3}, {52, 232, 2},
};

#endif
