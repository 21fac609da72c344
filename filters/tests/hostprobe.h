// What the test filter library (hostprobe.cpp) and the manager's test exchange: the
// test puts the record's address at request +156 (the caller handle, which the host
// passes through untouched); the filter checks the tables it was handed against it
// and writes back what it saw.
#pragma once
#include <cstdint>

constexpr uint32_t kProbeAnyNonzero = 1;  // an expected draw slot that must only be set

struct HostProbe {
    // In: the host functions in slot order; the draw slots (0 must be 0, or
    // kProbeAnyNonzero for a forwarder).
    uint32_t expectedHost[139];
    uint32_t expectedDraw[56];
    // Out.
    int32_t firstHostMismatch;  // -1 when every host slot is its function
    int32_t firstDrawMismatch;  // -1 when every draw slot is as expected
    uint32_t drawSlot30, drawSlot53;
    uint32_t entry;             // 0 or 7: which entry was called
    char filtersDir[260];       // through host slot 124
    uint32_t beginPage;         // result of draw slot 3 (context, 0x1234)
    uint32_t endPage;           // draw slot 4
    uint32_t slot1;             // draw slot 1 (context, 5)
    uint32_t slot16;            // draw slot 16 (context, 1, 2, 3)

    // Operations mode (ops nonzero): the filter answers every code like a small format.
    uint32_t ops;               // kProbeRaster, kProbeDrawing or kProbeFault
    uint32_t codes[32];         // out: the codes received, in order
    uint32_t codeCount;
    // Code 3 answers.
    uint32_t width, height, depth, paletteCount, fileFlags, pageCount, resolution;
    uint8_t palette[768];       // blue, green, red
    // Code 1 (raster): rows of the picture, top-down, rowBytes apart; delivered upwards
    // (negative width, from the last row) when upwards is set.
    const uint8_t *rows;
    uint32_t rowBytes, upwards;
    // Code 1 (drawing): a rectangle of this size centred on the origin through draw
    // slot 32 with this attribute bundle, between draw slots 3 and 4.
    const void *style;
    int32_t rectWidth, rectHeight;
    // Code 5: the export callback table stored at +92. Code 2: these bytes written, then
    // a seek to the start and the first byte written again as 'Z'.
    const void *sessionTable;
    const uint8_t *exportBytes;
    uint32_t exportCount;
    // Out: what the filter saw.
    uint32_t inputSize;         // +148 at code 3
    uint8_t inputHead[2];       // the first bytes at +68
    uint32_t outputData;        // +76 at code 2
    uint32_t importInfo;        // +256 at code 1
    uint32_t headerResult, rowResult, writeResult, seekResult, drawResult;
};
constexpr uint32_t kProbeRaster = 1, kProbeDrawing = 2, kProbeFault = 3;
