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
};
