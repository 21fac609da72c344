// PolyCurve calls through a drawing context and two pass-through filters into a
// counting driver, against the same calls on the driver directly; and, to show where the
// chain's time goes, the same calls through a drawing context without filters.
#include <cstdio>

#include "drawing/bench/countdriver.h"
#include "drawing/udx.h"
#include "testsupport/benchorder.h"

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
    // Through a pointer the compiler cannot see into, as a caller holding the driver would.
    UdxDevice *volatile driver = LastCountingDriver();
    double chained = 0, direct = 0;
    testsupport::BenchSides(
        [&] {
            chained = Seconds([&] {
                for (int i = 0; i < kCalls; ++i)
                    UdxPolyCurve(front, &style, 2, points, nodes, nullptr, nullptr);
            });
        },
        [&] {
            direct = Seconds([&] {
                for (int i = 0; i < kCalls; ++i)
                    driver->PolyCurve(&style, 2, points, nodes, nullptr, nullptr);
            });
        });
    const long seen = LastCountingDriver()->calls;
    UdxFront *bare = UdxCreate(UDX_DEV_CALLBACK, nullptr);
    if (!bare) return 1;
    const double alone = Seconds([&] {
        for (int i = 0; i < kCalls; ++i) UdxPolyCurve(bare, &style, 2, points, nodes, nullptr, nullptr);
    });
    std::printf(
        "%d PolyCurve calls: chain %.3f s, driver %.3f s, ratio %.2f (driver saw %ld); the drawing context "
        "without filters %.3f s, %.1f ns a call more than the driver, %.1f ns a filter\n",
        kCalls, chained, direct, direct > 0 ? chained / direct : 0.0, seen, alone,
        (alone - direct) * 1e9 / kCalls, (chained - alone) * 1e9 / (2.0 * kCalls));
    UdxDestroy(bare);
    UdxDestroy(front);
    return 0;
}
