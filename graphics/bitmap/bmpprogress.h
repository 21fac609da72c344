/* Progress reporting of row loops through the raster context's callback, and nested
 * ranges that let a composite operation report one continuous progress. */
#ifndef NORVA_BITMAP_BMPPROGRESS_H
#define NORVA_BITMAP_BMPPROGRESS_H

#include <cstdint>

struct BmpContext;

/* Returns non-zero to go on, 0 to stop. */
typedef int (*BmpProgressProc)(uint32_t position, uint32_t total, uintptr_t user);

struct BmpProgress {
    int32_t countdown;
    int32_t chunk;
    int32_t done;
    int32_t step;
    int32_t total;
    int32_t enabled;
    BmpProgressProc callback;
    uintptr_t user;
};

/* Positions inside a range are in 1/128 of the outer operation's steps. */
struct BmpProgressRange {
    uint32_t base;
    uint32_t span;
    uint32_t outerTotal;
    BmpProgressProc savedCallback;
    uintptr_t savedUser;
};

void BmpProgressBegin(BmpProgress *tracker, const BmpContext *ctx, int32_t total);
/* Called at the top of each row's work; 0 when the callback asks to stop. */
int BmpProgressStep(BmpProgress *tracker);

void BmpProgressPushRange(BmpProgressRange *range, BmpContext *ctx, uint32_t firstSpan, uint32_t outerTotal);
int BmpProgressRelay(uint32_t position, uint32_t total, uintptr_t range);
void BmpProgressNextRange(BmpProgressRange *range, uint32_t nextSpan);
void BmpProgressLastRange(BmpProgressRange *range);
void BmpProgressPopRange(BmpProgressRange *range, BmpContext *ctx);

#endif
