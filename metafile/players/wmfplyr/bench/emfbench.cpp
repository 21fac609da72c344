// An enhanced metafile of 50,000 records played by the importer into a counting driver,
// against the platform playing the same file into a recording device context: both turn
// every record into drawing calls for a sink that draws nothing (ours counts them, the
// platform's records them again). The platform merely walking the records and the platform
// playing the file into a DIB section, which rasterises every shape, are printed beside.
// Not a test.
#include <windows.h>

#include <cstdio>

#include "metafile/players/emfplyr/emfplyr.h"
#include "drawing/bench/countdriver.h"
#include "drawing/drawing.h"
#include "testsupport/benchorder.h"

using udxbench::LastCountingDriver;
using udxbench::MakeCounting;
using udxbench::Seconds;

int CALLBACK CountRecord(HDC, HANDLETABLE *, const ENHMETARECORD *, int, LPARAM seen) {
    ++*reinterpret_cast<long *>(seen);
    return 1;
}

int main() {
    // Header and end record plus 49,998 drawing and selection records.
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    HBRUSH brushes[2] = {CreateSolidBrush(RGB(200, 20, 20)), CreateSolidBrush(RGB(20, 20, 200))};
    int records = 2;
    for (int i = 0; records < 50000; ++i) {
        SelectObject(dc, brushes[i & 1]);
        const int x = (i * 7) % 180, y = (i * 13) % 180;
        if (i % 3 == 0) Ellipse(dc, x, y, x + 20, y + 15);
        else Rectangle(dc, x, y, x + 20, y + 15);
        records += 2;
    }
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    UdxRegisterDriver(UDX_DEV_CALLBACK, MakeCounting);
    UdxFront *front = UdxCreate(UDX_DEV_CALLBACK, nullptr);
    if (!emf || !front) return 1;
    const WorldRect target = {0, 508000, 508000, 0};
    const RECT r = {0, 0, 200, 200};
    double ours = 0, replayed = 0;
    testsupport::BenchSides([&] { ours = Seconds([&] { EmfPlay(front, emf, &target, 0); }); },
                            [&] {
                                replayed = Seconds([&] {
                                    HDC recorder = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
                                    PlayEnhMetaFile(recorder, emf, &r);
                                    DeleteEnhMetaFile(CloseEnhMetaFile(recorder));
                                });
                            });
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 200;
    info.bmiHeader.biHeight = 200;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP dib = CreateDIBSection(mem, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    SelectObject(mem, dib);
    long seen = 0;
    const double walk = Seconds([&] { EnumEnhMetaFile(nullptr, emf, CountRecord, &seen, nullptr); });
    const double drawn = Seconds([&] { PlayEnhMetaFile(mem, emf, &r); GdiFlush(); });
    std::printf("%d records: importer %.3f s (%ld paths), platform %.3f s, ratio %.2f; "
                "platform walking the records %.3f s (%ld), drawing them %.3f s\n",
                records, ours, LastCountingDriver()->calls, replayed, replayed > 0 ? ours / replayed : 0.0, walk,
                seen, drawn);
    UdxDestroy(front);
    DeleteDC(mem);
    DeleteObject(dib);
    DeleteEnhMetaFile(emf);
    return 0;
}
