// A driver that only counts the PolyCurve calls reaching it, and a stopwatch: the
// benchmarks measure the cost of everything in front of the device.
#pragma once

#include <chrono>

#include "drawing/udx.h"

namespace udxbench {

class CountingDriver : public UdxOutputDriver {
public:
    explicit CountingDriver(UdxFront *owner) : UdxOutputDriver(owner) {}
    int PolyCurve(const UdxStyle *, int count, const POINT *, const uint8_t *, const WorldRect *,
                  WorldRect *) override {
        calls += count > 0;
        return 0;
    }
    long calls = 0;
};

// The driver the last MakeCounting made.
inline CountingDriver *&LastCountingDriver() {
    static CountingDriver *driver = nullptr;
    return driver;
}

inline UdxDevice *MakeCounting(UdxFront *owner, void *) {
    return LastCountingDriver() = new CountingDriver(owner);
}

template <typename F>
double Seconds(F f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace udxbench
