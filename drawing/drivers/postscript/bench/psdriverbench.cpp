// A page of many filled shapes written by the PostScript driver into a stream job: the
// median time of a few rounds and the document's size. The shapes are also listed in
// psdriverbench.txt (kind, box in points, CMYK in percent, outlined) for the other writer.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testsupport/colourenv.h"
#include "base/base.h"
#include "graphics/gdi/gdi.h"
#include "testsupport/psjobtest.h"
#include "resources/resource.h"
#include "drawing/drawing.h"
#include "drawing/drivers/builtin.h"

namespace {

constexpr int32_t kInch = 254000;
constexpr int32_t kPoint = kInch / 72;

// Unattended: a box the start-up would show is printed instead.
int PrintBox(HWND, const char *text, const char *, UINT) {
    std::fprintf(stderr, "box: %s\n", text ? text : "");
    return IDOK;
}

struct Shape {
    int kind;  // 0 rectangle, 1 circle
    int x, y, size;  // points from the page's lower left corner
    int c, m, yellow, k;
    int outlined;
};

std::vector<Shape> MakeShapes(int count) {
    std::vector<Shape> shapes;
    uint32_t state = 12345;
    auto next = [&state](int range) {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 8) % static_cast<uint32_t>(range));
    };
    for (int i = 0; i < count; ++i)
        shapes.push_back({next(2), 18 + next(560), 18 + next(740), 2 + next(30), next(101), next(101), next(101),
                          next(101), next(4) == 0});
    return shapes;
}

void DrawShapes(UdxFront *ctx, int, void *data) {
    const auto &shapes = *static_cast<const std::vector<Shape> *>(data);
    OutlineRecord outline, none;
    std::memset(&outline, 0, sizeof outline);
    std::memset(&none, 0, sizeof none);
    none.flags = 1;  // no outline
    outline.flags = 2;
    outline.width = kPoint / 2;
    outline.stretch = 100;
    outline.color = pstest::Cmyk(0, 0, 0, 100);
    for (const Shape &s : shapes) {
        const FillRecord fill = pstest::Uniform(pstest::Cmyk(s.c, s.m, s.yellow, s.k));
        const int32_t left = -3 * kInch + s.x * kPoint, bottom = -3 * kInch + s.y * kPoint;
        const int32_t side = s.size * kPoint;
        std::vector<POINT> points;
        std::vector<uint8_t> nodes;
        if (s.kind == 0) {
            points = {{left, bottom}, {left + side, bottom}, {left + side, bottom + side}, {left, bottom + side},
                      {left, bottom}};
            nodes = {0x08, 0x40, 0x40, 0x40, 0x48};
        } else {
            const int32_t r = side / 2, cx = left + r, cy = bottom + r, k = static_cast<int32_t>(r * 0.5523);
            points = {{cx + r, cy},     {cx + r, cy + k}, {cx + k, cy + r}, {cx, cy + r},     {cx - k, cy + r},
                      {cx - r, cy + k}, {cx - r, cy},     {cx - r, cy - k}, {cx - k, cy - r}, {cx, cy - r},
                      {cx + k, cy - r}, {cx + r, cy - k}, {cx + r, cy}};
            nodes = {0x08, 0xC0, 0xC0, 0x80, 0xC0, 0xC0, 0x80, 0xC0, 0xC0, 0x80, 0xC0, 0xC0, 0x88};
        }
        UdxStyle style = {&fill, s.outlined ? &outline : &none, nullptr, nullptr, nullptr};
        const WorldRect bounds = {left, bottom + side, left + side, bottom};
        UdxPolyCurve(ctx, &style, static_cast<int>(points.size()), points.data(), nodes.data(), &bounds, nullptr);
    }
}

}  // namespace

int main(int argc, char **argv) {
    UiSetMessageBoxHook(PrintBox);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    colourtest::ColourConfig config;
    if (!pstest::InstallProlog(config.data())) {
        std::printf("no prolog\n");
        return 1;
    }
    colourtest::WriteFile(config.data() + "\\" + LoadStr(IDS_INK_CATALOG_FILE), "", 0);
    CfgResetForTest();
    if (!GduInit()) {
        std::printf("no rendering library\n");
        return 1;
    }
    UdxStartDrivers();
    const std::vector<Shape> shapes = MakeShapes(count);
    if (FILE *f = std::fopen("psdriverbench.txt", "w")) {
        for (const Shape &s : shapes)
            std::fprintf(f, "%d %d %d %d %d %d %d %d %d\n", s.kind, s.x, s.y, s.size, s.c, s.m, s.yellow, s.k,
                         s.outlined);
        std::fclose(f);
    }
    std::vector<double> times;
    long long bytes = 0;
    for (int round = 0; round < rounds; ++round) {
        pstest::Job doc("psdriverbench.ps");
        doc.job->pageRect = {-3 * kInch, 3 * kInch, 3 * kInch, -3 * kInch};
        doc.job->printRect = doc.job->pageRect;
        doc.job->resolutionX = doc.job->resolutionY = 300;
        const auto start = std::chrono::steady_clock::now();
        const int ok = pstest::RunDocument(doc.job, 1, DrawShapes, const_cast<std::vector<Shape> *>(&shapes), false);
        doc.Close();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (!ok) {
            std::printf("the document failed\n");
            return 1;
        }
        bytes = static_cast<long long>(doc.Text().size());
    }
    std::sort(times.begin(), times.end());
    std::printf("objects=%d ours_ms=%.1f ours_bytes=%lld\n", count, times[times.size() / 2], bytes);
    UdxStopDrivers();
    GduTerm();
    return 0;
}
