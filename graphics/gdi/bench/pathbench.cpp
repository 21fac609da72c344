/* Speed of GduDrawPath on the US counties sample map in a 2000 x 1250 DIB section:
 * every county with a uniform fill of its own colour and a thin outline, against GDI's
 * PolyPolygon on the same points with a pen and a brush made for each county (the two
 * pages are compared pixel for pixel) and with one pen and one brush made once for all,
 * the passes alternating round by round, with the platform calls GduDrawPath makes for
 * each county made directly in the same rounds (what is left of its time is the
 * library's own); and every county's outline 3 pixels wide.
 *
 *   pathbench <polygon file> [rounds] [page file]
 *
 * The polygon file is the one clipbench writes ("county <key> <n> x y ..." lines, map
 * units). Prints the median milliseconds of each pass; bench/run_pathbench.sh compares
 * the outlines with Cairo's stroke of the same rings. A page file receives the pixels of
 * the counties drawn with GduDrawPath. With PATHBENCH_PROFILE=<file>, the passes of
 * GduDrawPath are sampled into that file (testsupport/sampler.h, engine/bench/profile.py). */
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/records/records.h"
#include "drawing/drawing.h"
#include "graphics/cgi/cgi.h"
#include "graphics/gdi/gduinit.h"
#include "testsupport/gdudraw.h"
#include "testsupport/benchorder.h"
#include "testsupport/gdutest.h"
#include "testsupport/sampler.h"
#include "graphics/gdi/gduoutline.h"
#include "graphics/gdi/gdupath.h"
#include "graphics/colour/colour.h"

namespace {

constexpr int kWidth = 2000, kHeight = 1250;
constexpr size_t kPageBytes = static_cast<size_t>((kWidth * 3 + 3) / 4 * 4) * kHeight;

// Each county's own colour, so that no side can keep one brush for all.
COLORREF CountyColour(size_t i) {
    return RGB(40 + i * 37 % 200, 60 + i * 53 % 180, 80 + i * 91 % 160);
}

struct County {
    std::vector<POINT> points;  // closed rings one after another, in pixels (y up)
    std::vector<uint8_t> nodes;
    std::vector<INT> counts;
};

double Seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool Read(const char *file, std::vector<County> *out) {
    FILE *f = std::fopen(file, "r");
    if (!f) return false;
    std::vector<std::pair<std::string, std::vector<POINT>>> rings;
    char tag[32], key[64];
    long minX = LONG_MAX, minY = LONG_MAX, maxX = LONG_MIN, maxY = LONG_MIN;
    while (std::fscanf(f, "%31s", tag) == 1) {
        if (std::strcmp(tag, "county") != 0) {
            int c;
            while ((c = std::fgetc(f)) != '\n' && c != EOF) {
            }
            continue;
        }
        size_t n = 0;
        if (std::fscanf(f, "%63s %zu", key, &n) != 2) break;
        std::vector<POINT> ring(n);
        for (POINT &p : ring) {
            long x, y;
            if (std::fscanf(f, "%ld %ld", &x, &y) != 2) break;
            p = {x, y};
            minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
        rings.push_back({key, ring});
    }
    std::fclose(f);
    if (rings.empty()) return false;
    const double s = std::min((kWidth - 20.0) / (maxX - minX + 1), (kHeight - 20.0) / (maxY - minY + 1));
    for (size_t i = 0; i < rings.size(); ++i) {
        if (out->empty() || rings[i].first != rings[i - 1].first) out->emplace_back();
        County &c = out->back();
        const std::vector<POINT> &r = rings[i].second;
        for (size_t k = 0; k < r.size(); ++k) {
            c.points.push_back({static_cast<LONG>(10 + (r[k].x - minX) * s), static_cast<LONG>(10 + (r[k].y - minY) * s)});
            c.nodes.push_back(static_cast<uint8_t>(k == 0 ? 0x0C : 0x40));
        }
        c.points.push_back(c.points[c.points.size() - r.size()]);
        c.nodes.push_back(0x48);
        c.counts.push_back(static_cast<INT>(r.size() + 1));
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pathbench <polygon file> [rounds]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::vector<County> counties;
    if (!Read(argv[1], &counties)) {
        std::fprintf(stderr, "pathbench: cannot read %s\n", argv[1]);
        return 1;
    }
    // The library starts on a configuration of its own in the working folder (the
    // tests' one), so that no setting of the machine is needed.
    gdutest::Started library;
    if (!library.ok) {
        std::fprintf(stderr, "pathbench: the rendering library does not start\n");
        return 1;
    }
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    HDC dc = CreateCompatibleDC(nullptr);
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    SelectObject(dc, bitmap);
    CGIContext *ctx = CGIAttachDC(dc);
    UdxDeviceOptions gc;
    UdxInitDeviceOptions(&gc, ctx, nullptr);
    CGISetMapMode(ctx, MM_ANISOTROPIC);
    CGISetWindowExt(ctx, 1, 1);
    CGISetViewportExt(ctx, 1, -1);
    CGISetViewportOrg(ctx, 0, kHeight);

    FillRecord fill;
    std::memset(&fill, 0, sizeof fill);
    fill.type = FILL_UNIFORM;
    fill.uniform.color = gdudraw::Rgb(230, 200, 120);
    std::vector<FillRecord> fills(counties.size(), fill);
    for (size_t i = 0; i < fills.size(); ++i) {
        const COLORREF c = CountyColour(i);
        fills[i].uniform.color = gdudraw::Rgb(GetRValue(c), GetGValue(c), GetBValue(c));
    }
    const OutlineRecord pen = gdudraw::Pen(1), wide = gdudraw::Pen(3);
    long points = 0;
    for (const County &c : counties) points += static_cast<long>(c.points.size());

    auto timed = [&](auto pass) {
        PatBlt(dc, 0, 0, kWidth, kHeight, WHITENESS);
        GdiFlush();
        const double start = Seconds();
        pass();
        GdiFlush();
        return (Seconds() - start) * 1000;
    };
    // The drawing thread's processor time of a pass (GDI draws a DIB section in the
    // calling thread): what a loaded machine's waiting does not count.
    auto cpuMs = [] {
        FILETIME created, ended, kernel, user;
        GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
        const auto ms = [](const FILETIME &f) {
            return static_cast<double>((static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 1e4;
        };
        return ms(kernel) + ms(user);
    };
    auto middle = [](std::vector<double> t) {
        std::sort(t.begin(), t.end());
        return t[t.size() / 2];
    };
    auto median = [&](auto pass) {
        std::vector<double> t;
        for (int r = 0; r < rounds; ++r) t.push_back(timed(pass));
        return middle(t);
    };
    auto ourMapping = [&] {
        CGISetMapMode(ctx, MM_ANISOTROPIC);
        CGISetWindowExt(ctx, 1, 1);
        CGISetViewportExt(ctx, 1, -1);
        CGISetViewportOrg(ctx, 0, kHeight);
    };
    auto deviceMapping = [&] {
        SetMapMode(dc, MM_TEXT);
        SetViewportOrgEx(dc, 0, 0, nullptr);
        SetWindowOrgEx(dc, 0, 0, nullptr);
    };
    testsupport::Sampler sampler;
    const char *profile = std::getenv("PATHBENCH_PROFILE");
    if (profile && *profile) sampler.Start();
    auto oursPass = [&] {
        sampler.active = 1;
        for (size_t i = 0; i < counties.size(); ++i) {
            const County &c = counties[i];
            GduDrawPath(&gc, static_cast<int>(c.points.size()), c.points.data(), c.nodes.data(), &fills[i], &pen, 0,
                        nullptr, nullptr);
        }
        sampler.active = 0;
    };
    // The same rings straight to GDI: device points (y down), one PolyPolygon each.
    std::vector<County> device = counties;
    for (County &c : device)
        for (POINT &p : c.points) p.y = kHeight - p.y;
    HBRUSH brush = CreateSolidBrush(RGB(230, 200, 120));
    HPEN gdiPen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    // Each county's brush made, selected and deleted.
    auto brushesPass = [&] {
        HGDIOBJ op = SelectObject(dc, gdiPen);
        for (size_t i = 0; i < device.size(); ++i) {
            const County &c = device[i];
            HBRUSH b = CreateSolidBrush(CountyColour(i));
            HGDIOBJ ob = SelectObject(dc, b);
            PolyPolygon(dc, c.points.data(), c.counts.data(), static_cast<int>(c.counts.size()));
            SelectObject(dc, ob);
            DeleteObject(b);
        }
        SelectObject(dc, op);
    };
    // One brush and one pen made once for every county: GDI's least work for these polygons.
    auto oneBrushPass = [&] {
        HGDIOBJ ob = SelectObject(dc, brush), op = SelectObject(dc, gdiPen);
        for (const County &c : device) PolyPolygon(dc, c.points.data(), c.counts.data(), static_cast<int>(c.counts.size()));
        SelectObject(dc, ob);
        SelectObject(dc, op);
    };
    // The platform calls GduDrawPath makes for a county filled and outlined on a display,
    // made directly: the rest of its time is the library's own. It sets a brush colour other
    // than the one it set last, reads back the brush, pen colour, pen and fill mode, and sets
    // what differs: here each county's colour (the DC brush and pen stay selected from one
    // county to the next).
    auto callsPass = [&] {
        COLORREF last = CLR_INVALID;
        for (size_t i = 0; i < device.size(); ++i) {
            const County &c = device[i];
            const COLORREF colour = CountyColour(i);
            if (last != colour || GetDCBrushColor(dc) != colour) SetDCBrushColor(dc, colour);
            last = colour;
            if (GetCurrentObject(dc, OBJ_BRUSH) != GetStockObject(DC_BRUSH)) SelectObject(dc, GetStockObject(DC_BRUSH));
            if (GetDCPenColor(dc) != RGB(0, 0, 0)) SetDCPenColor(dc, RGB(0, 0, 0));
            if (GetCurrentObject(dc, OBJ_PEN) != GetStockObject(DC_PEN)) SelectObject(dc, GetStockObject(DC_PEN));
            if (GetPolyFillMode(dc) != ALTERNATE) SetPolyFillMode(dc, ALTERNATE);
            if (c.counts.size() > 1)
                PolyPolygon(dc, c.points.data(), c.counts.data(), static_cast<int>(c.counts.size()));
            else
                Polygon(dc, c.points.data(), c.counts[0]);
        }
    };
    // Ours and GDI (a brush each, and one brush) in turn, the side first alternating round by
    // round, so that a change of load on a shared machine falls on all; a ratio is the median
    // of the rounds' ratios.
    std::vector<double> tOurs, tBrushes, tOne, ratios, oneRatios, cpuOurs, cpuBrushes, cpuOne, cpuRatios, cpuCalls;
    std::vector<double> tCalls;
    std::vector<uint8_t> ourPage;
    size_t differing = 0;
    // One pass of each first, not measured: the emulator translates code the first time it
    // runs, which would otherwise fall on the side that runs first.
    ourMapping();
    timed(oursPass);
    // The page drawn, kept for a byte-for-byte comparison between builds and with GDI's.
    ourPage.assign(static_cast<const uint8_t *>(bits), static_cast<const uint8_t *>(bits) + kPageBytes);
    deviceMapping();
    timed(brushesPass);
    for (size_t i = 0; i < kPageBytes; ++i) differing += ourPage[i] != static_cast<const uint8_t *>(bits)[i];
    timed(oneBrushPass);
    timed(callsPass);
    for (int r = 0; r < rounds; ++r) {
        testsupport::BenchSides(
            [&] {
                ourMapping();
                const double cpu = cpuMs();
                tOurs.push_back(timed(oursPass));
                cpuOurs.push_back(cpuMs() - cpu);
            },
            [&] {
                deviceMapping();
                double cpu = cpuMs();
                tBrushes.push_back(timed(brushesPass));
                cpuBrushes.push_back(cpuMs() - cpu);
                cpu = cpuMs();
                tOne.push_back(timed(oneBrushPass));
                cpuOne.push_back(cpuMs() - cpu);
            });
        cpuRatios.push_back(cpuBrushes.back() > 0 ? cpuOurs.back() / cpuBrushes.back() : 0);
        ratios.push_back(tOurs.back() / tBrushes.back());
        oneRatios.push_back(tOurs.back() / tOne.back());
        deviceMapping();
        const double cpu = cpuMs();
        tCalls.push_back(timed(callsPass));
        cpuCalls.push_back(cpuMs() - cpu);
    }
    // The thread's processor time comes in clock ticks: summed over the rounds too.
    double sumOurs = 0, sumBrushes = 0, sumOne = 0, sumCalls = 0;
    for (int r = 0; r < rounds; ++r)
        sumOurs += cpuOurs[r], sumBrushes += cpuBrushes[r], sumOne += cpuOne[r], sumCalls += cpuCalls[r];
    const double ours = middle(tOurs), gdiBrushes = middle(tBrushes), ratio = middle(ratios);
    const double gdi = middle(tOne), oneRatio = middle(oneRatios);
    if (argc > 3) {
        if (FILE *page = std::fopen(argv[3], "wb")) {
            std::fwrite(ourPage.data(), 1, ourPage.size(), page);
            std::fclose(page);
        }
    }
    ourMapping();
    // Where the time goes: the fill alone and the thin outline alone.
    const double fillOnly = median([&] {
        for (size_t i = 0; i < counties.size(); ++i) {
            const County &c = counties[i];
            GduDrawPath(&gc, static_cast<int>(c.points.size()), c.points.data(), c.nodes.data(), &fills[i], nullptr, 0,
                        nullptr, nullptr);
        }
    });
    const double outlineOnly = median([&] {
        for (const County &c : counties)
            GduDrawPath(&gc, static_cast<int>(c.points.size()), c.points.data(), c.nodes.data(), nullptr, &pen, 0,
                        nullptr, nullptr);
    });
    // What a fill's colour costs alone: a device colour, and a brush made and deleted.
    const int kCalls = 3141;
    uint32_t sink = 0;
    double colourRefs = 0, brushes = 0;
    testsupport::BenchSides(
        [&] {
            colourRefs = median([&] {
                for (int i = 0; i < kCalls; ++i)
                    sink += ClrToDeviceColorRef(gc.palette, dc, &fill.uniform.color, 0);
            });
        },
        [&] {
            brushes = median([&] {
                for (int i = 0; i < kCalls; ++i)
                    DeleteObject(ClrCreateBrush(gc.palette, dc, &fill.uniform.color, gc.brushMode));
            });
        });
    if (sink == 1) std::printf("\n");
    const double outlines = median([&] {
        for (const County &c : counties)
            GduDrawOutline(ctx, c.nodes.data(), c.points.data(), static_cast<int>(c.points.size()), &wide, 1, 45000000,
                           nullptr, &gc);
    });
    std::printf("counties=%zu points=%ld path_ms=%.2f polypolygon_ms=%.2f polypolygon_brushes_ms=%.2f outline3_ms=%.2f "
                "colorref_us=%.2f brush_us=%.2f fill_only_ms=%.2f outline_only_ms=%.2f bytes_unlike_gdi=%zu "
                "path_over_brushes_by_round=%.2f path_cpu_ms=%.1f polypolygon_brushes_cpu_ms=%.1f "
                "cpu_path_over_brushes_by_round=%.2f cpu_path_over_brushes_summed=%.2f "
                "path_over_one_brush_by_round=%.2f path_over_one_brush_low=%.2f path_over_one_brush_high=%.2f "
                "cpu_path_over_one_brush_summed=%.2f design_calls_cpu_ms=%.1f own_cpu_us_per_county=%.2f "
                "design_calls_ms=%.2f\n",
                counties.size(), points, ours, gdi, gdiBrushes, outlines, colourRefs * 1000 / kCalls,
                brushes * 1000 / kCalls, fillOnly, outlineOnly, differing, ratio, middle(cpuOurs), middle(cpuBrushes),
                middle(cpuRatios), sumBrushes > 0 ? sumOurs / sumBrushes : 0, oneRatio,
                *std::min_element(oneRatios.begin(), oneRatios.end()),
                *std::max_element(oneRatios.begin(), oneRatios.end()), sumOne > 0 ? sumOurs / sumOne : 0,
                sumCalls / rounds, (sumOurs - sumCalls) / rounds * 1000 / static_cast<double>(counties.size()),
                middle(tCalls));
    if (profile && *profile) sampler.Stop(profile);
    DeleteObject(brush);
    DeleteObject(gdiPen);
    CGIDetachDC(ctx);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return 0;
}
