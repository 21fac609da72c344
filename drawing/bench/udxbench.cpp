// PolyCurve calls through a drawing context and two pass-through filters into a
// counting driver, against the same calls on the driver directly.
#include <cstdio>

#include "drawing/bench/countdriver.h"
#include "drawing/udx.h"

using udxbench::LastCountingDriver;
using udxbench::MakeCounting;
using udxbench::Seconds;

int main() {
    const int kCalls = 1000000;
    UdxRegisterDriver(UDX_DEV_CALLBACK, MakeCounting);
    UdxFront *front = UdxCreate(UDX_DEV_CALLBACK, nullptr);
    if (!front) return 1;
    for (int i = 0; i < 2; ++i) front->InsertAfter(new UdxPassThroughFilter(front, front->Next()));
    const POINT points[2] = {{0, 0}, {2540, 2540}};
    const uint8_t nodes[2] = {0x00, 0x40};
    const UdxStyle style = {};
    const double chained = Seconds([&] {
        for (int i = 0; i < kCalls; ++i) UdxPolyCurve(front, &style, 2, points, nodes, nullptr, nullptr);
    });
    // Through a pointer the compiler cannot see into, as a caller holding the driver would.
    UdxDevice *volatile driver = LastCountingDriver();
    const double direct = Seconds([&] {
        for (int i = 0; i < kCalls; ++i) driver->PolyCurve(&style, 2, points, nodes, nullptr, nullptr);
    });
    std::printf("%d PolyCurve calls: chain %.3f s, driver %.3f s, ratio %.2f (driver saw %ld)\n", kCalls, chained,
                direct, direct > 0 ? chained / direct : 0.0, LastCountingDriver()->calls);
    UdxDestroy(front);
    return 0;
}
