/*
 * Limits a row loop's progress to about twenty callbacks and fits nested loops into one outer
 * scale. A tracker copies the callback from the context when it begins, then counts rows down
 * between calls. A range swaps the context's callback for a relay that maps inner positions into
 * the current span, so the range object must stay alive until popped. The order is push, next for
 * middle stages, last, pop.
 */
#include "graphics/bitmap/bmpprogress.h"

#include "graphics/bitmap/bmpcontext.h"

void BmpProgressBegin(BmpProgress *tracker, const BmpContext *ctx, int32_t total)
{
    tracker->enabled = ctx && ctx->progress;
    tracker->callback = ctx ? ctx->progress : nullptr;
    tracker->user = ctx ? ctx->progressData : 0;
    tracker->total = total;
    tracker->done = 0;
    tracker->step = total / 20 > 1 ? total / 20 : 1;
    // The remainder goes into the first chunk so the count ends exactly on total: 45 rows give
    // step 2, a first chunk of 5, then 20 chunks of 2.
    int32_t first = total - 20 * tracker->step;
    tracker->countdown = tracker->chunk = first > 0 ? first : tracker->step;
}

int BmpProgressStep(BmpProgress *tracker)
{
    if (!tracker->enabled || --tracker->countdown != 0)
        return 1;
    tracker->done += tracker->chunk;
    tracker->chunk = tracker->countdown = tracker->step;
    return tracker->callback(static_cast<uint32_t>(tracker->done), static_cast<uint32_t>(tracker->total),
                             tracker->user) != 0;
}

void BmpProgressPushRange(BmpProgressRange *range, BmpContext *ctx, uint32_t firstSpan, uint32_t outerTotal)
{
    *range = BmpProgressRange{};
    if (!ctx || !ctx->progress)
        return;
    range->span = firstSpan * 128;
    range->outerTotal = outerTotal * 128;
    range->savedCallback = ctx->progress;
    range->savedUser = ctx->progressData;
    ctx->progress = BmpProgressRelay;
    ctx->progressData = reinterpret_cast<uintptr_t>(range);
}

int BmpProgressRelay(uint32_t position, uint32_t total, uintptr_t user)
{
    const BmpProgressRange *range = reinterpret_cast<const BmpProgressRange *>(user);
    if (!range || !range->savedCallback)
        return 1;
    uint32_t at = total ? range->base + range->span * position / total : range->base;
    return range->savedCallback(at, range->outerTotal, range->savedUser);
}

void BmpProgressNextRange(BmpProgressRange *range, uint32_t nextSpan)
{
    range->base += range->span;
    range->span = nextSpan * 128;
}

void BmpProgressLastRange(BmpProgressRange *range)
{
    // The final span is the remainder, so a finished last stage reports exactly outerTotal.
    range->base += range->span;
    range->span = range->outerTotal - range->base;
}

void BmpProgressPopRange(BmpProgressRange *range, BmpContext *ctx)
{
    if (ctx && ctx->progress) {
        ctx->progress = range->savedCallback;
        ctx->progressData = range->savedUser;
    }
}
