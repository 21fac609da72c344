// Numbers from a seed for test scenes and benchmark pages: the same sequence on every run
// and build (a linear congruential step; the low bits, which repeat soonest, dropped).
#pragma once

#include <cstdint>

namespace testsupport {

class SeededRange {
public:
    explicit SeededRange(uint32_t seed) : state_(seed) {}
    // A number from 0 to range - 1.
    int operator()(int range) {
        state_ = state_ * 1103515245u + 12345u;
        return static_cast<int>((state_ >> 8) % static_cast<uint32_t>(range));
    }

private:
    uint32_t state_;
};

}  // namespace testsupport
