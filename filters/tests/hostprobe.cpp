// A test filter library entered only through the request and the host tables: at
// code 3 it compares the tables with the host's functions named in the probe record,
// at code 1 it draws through the forwarders of the draw table.
#include <windows.h>

#include <cstdint>

#include "filters/fltprotocol.h"
#include "filters/tests/hostprobe.h"

namespace {

// Plays the part of a filter library inside the host's tests. Both exported entries lead into Run,
// which finds the shared HostProbe record through the request's callerHandle. With ops zero, Run
// compares the two tables and calls through a few of their slots; with ops nonzero, Operate
// answers from values the test prepared. Inputs and observations travel through that one record,
// so it must be filled before the call and outlive it. Table slots and handles are read as 32-bit
// addresses, which ties the code to a 32-bit process.
int *volatile g_null = nullptr;

// The slots hold bare addresses, so these types alone settle argument count and calling
// convention. Table functions use the compiler's default convention, the request callbacks below
// WINAPI; a mix-up would unbalance the stack.
typedef int (*FolderCall)(char *, int);
typedef uint32_t (*Op1)(uint32_t, uint32_t);
typedef uint32_t (*Op0)(uint32_t);
typedef uint32_t (*Op3)(uint32_t, uint32_t, uint32_t, uint32_t);

// Operate fills the arguments as rows, bytes per row, width, row count, depth, first row, a
// percentage, 0 and the import info.
typedef uint32_t(WINAPI *RowCall)(const void *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                   void *);
typedef uint32_t(WINAPI *WriteCall)(const void *, FilterRequest *, uint32_t, uint32_t, void *);
typedef uint32_t(WINAPI *SeekCall)(int32_t, uint32_t, FilterRequest *);
typedef uint32_t (*RectangleCall)(uint32_t, const void *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                  const void *, void *);

// The operations mode: every code answered as a small format would.
uint32_t Operate(HostProbe *probe, uint32_t code, FilterRequest *request) {
    // Codes past the thirty-second are still answered but no longer recorded, so codeCount stops
    // at 32.
    if (probe->codeCount < 32) probe->codes[probe->codeCount++] = code;
    const uint32_t *draw = reinterpret_cast<const uint32_t *>(request->drawTable);
    switch (code) {
    case 3: {
        probe->inputSize = request->inputSize;
        const uint8_t *input = reinterpret_cast<const uint8_t *>(request->inputData);
        // Both bytes are copied or neither; a shorter input leaves inputHead as the test set it.
        if (input && request->inputSize >= 2) {
            probe->inputHead[0] = input[0];
            probe->inputHead[1] = input[1];
        }
        request->fileFlags = probe->fileFlags;
        request->pageCount = probe->pageCount;
        request->width = probe->width;
        request->height = probe->height;
        request->depth = request->outputDepth = probe->depth;
        request->xResolution = request->yResolution = probe->resolution;
        request->paletteCount = probe->paletteCount;
        if (probe->paletteCount) {
            // Three bytes per colour, so 16 colours take 48 bytes and the record's 768 hold at
            // most 256. The request gets the handle, not the locked address, so the receiver must
            // lock the block itself.
            HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 3 * probe->paletteCount);
            void *entries = block ? GlobalLock(block) : nullptr;
            if (!entries) return 0;
            CopyMemory(entries, probe->palette, 3 * probe->paletteCount);
            GlobalUnlock(block);
            request->palette = reinterpret_cast<uint32_t>(block);
        }
        return 1;
    }
    case 1: {
        probe->importInfo = request->importInfo;
        if (probe->ops == kProbeFault) {
            // Reads a page that refuses every access (page zero may be mapped under emulation).
            volatile uint32_t *locked = static_cast<volatile uint32_t *>(
                VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
            // The volatile read cannot be optimised away. If no page could be had, the null
            // pointer is read instead.
            return locked ? *locked : static_cast<uint32_t>(*g_null);
        }
        if (probe->ops == kProbeDrawing) {
            const uint32_t context = draw[0];
            // Slot 3 opens the drawing and slot 4 closes it, whatever slot 32 returned in between.
            reinterpret_cast<Op1>(draw[3])(context, 1);
            probe->drawResult = reinterpret_cast<RectangleCall>(draw[32])(
                context, probe->style, 0, 0, probe->rectWidth, probe->rectHeight, 0, 0, nullptr, nullptr);
            reinterpret_cast<Op0>(draw[4])(context);
            // Slot 32 reports success as 0 while a filter entry reports it as nonzero, hence the
            // comparison.
            return probe->drawResult == 0;
        }
        const RowCall rows = reinterpret_cast<RowCall>(request->outputCallback);
        void *info = reinterpret_cast<void *>(request->importInfo);
        // The first call passes the request itself in place of rows; if it is refused, no row
        // follows.
        probe->headerResult = rows(request, 0, 0, 0, 0, 0, 0, 0, info);
        if (!probe->headerResult) return 0;
        const int32_t h = static_cast<int32_t>(probe->height), w = static_cast<int32_t>(probe->width);
        // Starting at 1 lets the upward loop begin. With a height of 4 that loop sends rows 3, 2,
        // 1, 0 with 25, 50, 75 and 100 percent, and stops at the first refusal.
        probe->rowResult = 1;
        // Two batches: the first row alone, then the rest.
        if (probe->upwards) {
            // One row a call, from the last row up, the width negative.
            for (int32_t y = h - 1; y >= 0 && probe->rowResult; --y)
                probe->rowResult = rows(probe->rows + probe->rowBytes * y, static_cast<int32_t>(probe->rowBytes), -w,
                                        1, probe->depth, y, 100 * (h - y) / h, 0, info);
        } else {
            probe->rowResult = rows(probe->rows, probe->rowBytes, w, 1, probe->depth, 0, 50, 0, info);
            // With a height of 4 this call delivers rows 1 to 3 together; a one-row picture is
            // complete after the first call.
            if (probe->rowResult && h > 1)
                probe->rowResult =
                    rows(probe->rows + probe->rowBytes, probe->rowBytes, w, h - 1, probe->depth, 1, 100, 0, info);
        }
        return probe->rowResult;
    }
    case 2: {
        probe->outputData = request->outputData;
        const WriteCall write = reinterpret_cast<WriteCall>(request->outputCallback);
        const SeekCall seek = reinterpret_cast<SeekCall>(request->seekCallback);
        void *info = reinterpret_cast<void *>(request->importInfo);
        probe->writeResult = write(probe->exportBytes, request, probe->exportCount, 100, info);
        probe->seekResult = seek(0, 0, request);
        // Runs only if both earlier calls succeeded. Its result replaces the first one, so
        // writeResult covers both writes.
        if (probe->writeResult && probe->seekResult) probe->writeResult = write("Z", request, 1, 100, info);
        return probe->writeResult && probe->seekResult;
    }
    case 5:
        // The session table goes out through the same field that brings in the draw table.
        request->drawTable = reinterpret_cast<uint32_t>(probe->sessionTable);
        return probe->sessionTable != nullptr;
    default:
        return 1;
    }
}

uint32_t Run(uint32_t entry, uint32_t code, FilterRequest *request) {
    HostProbe *probe = reinterpret_cast<HostProbe *>(request->callerHandle);
    if (!probe) return 0;
    if (probe->ops) return Operate(probe, code, request);
    // Recorded in checking mode only, since the operations mode has already returned.
    probe->entry = entry;
    const uint32_t *host = reinterpret_cast<const uint32_t *>(request->hostTable);
    const uint32_t *draw = reinterpret_cast<const uint32_t *>(request->drawTable);
    // Checked after the operations mode branches off, so only the checking mode insists on both
    // tables.
    if (!host || !draw) {
        request->errorNumber = 24859;
        return 0;
    }
    if (code == 3) {
        probe->firstHostMismatch = -1;
        // The -1 also keeps the loop going: if slots 7 and 9 differ, it ends with 7.
        for (int s = 0; s < 139 && probe->firstHostMismatch < 0; ++s)
            if (host[s] != probe->expectedHost[s]) probe->firstHostMismatch = s;
        probe->firstDrawMismatch = -1;
        for (int s = 0; s < 56 && probe->firstDrawMismatch < 0; ++s) {
            const uint32_t want = probe->expectedDraw[s];
            // An expected 1 accepts whatever is nonzero; other values must match exactly, so an
            // expected 0 demands an empty slot.
            const bool ok = want == kProbeAnyNonzero ? draw[s] != 0 : draw[s] == want;
            if (!ok) probe->firstDrawMismatch = s;
        }
        probe->drawSlot30 = draw[30];
        probe->drawSlot53 = draw[53];
        reinterpret_cast<FolderCall>(host[124])(probe->filtersDir, sizeof probe->filtersDir);
        return 1;
    }
    if (code == 1) {
        const uint32_t context = draw[0];
        probe->beginPage = reinterpret_cast<Op1>(draw[3])(context, 0x1234);
        probe->endPage = reinterpret_cast<Op0>(draw[4])(context);
        // These two calls come after the page has ended, with fixed arguments whose results the
        // test can compare.
        probe->slot1 = reinterpret_cast<Op1>(draw[1])(context, 5);
        probe->slot16 = reinterpret_cast<Op3>(draw[16])(context, 1, 2, 3);
        return 1;
    }
    // Unlike Operate, which answers 1 to codes it does not know, the checking mode refuses them.
    request->errorNumber = 24859;
    return 0;
}

}  // namespace

extern "C" __declspec(dllexport) uint32_t WINAPI FilterEntry(uint32_t code, FilterRequest *request) {
    return Run(0, code, request);
}

extern "C" __declspec(dllexport) uint32_t WINAPI FilterEntry07(uint32_t code, FilterRequest *request) {
    return Run(7, code, request);
}
