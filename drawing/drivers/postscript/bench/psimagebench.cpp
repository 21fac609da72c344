// A picture written as PostScript by the driver into a stream job (RGB, level 2: the rows
// in base-85), and a compressed image file written as base-85 image data row by row as
// the driver writes rows, on the page of a whole document: the median time of a few rounds
// and the document sizes.
//
//     psimagebench <picture.ppm> <compressed image> [rounds]
//
// The picture is a binary PPM (P6, 8 bits), top row first; the other file's bytes are
// written as they are. Prints one line of key=value pairs.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/base.h"
#include "drawing/drawing.h"
#include "drawing/drivers/builtin.h"
#include "graphics/bitmap/bitmap.h"
#include "graphics/gdi/gdi.h"
#include "resources/resource.h"
#include "testsupport/colourenv.h"
#include "testsupport/psjobtest.h"
#include "drawing/drivers/postscript/bench/psbenchstart.h"

namespace {

constexpr int32_t kInch = 254000;
constexpr uint32_t kRgbOutput = 1u << 7, kLevel2 = 1u << 11;

bool ReadFile(const char *path, std::vector<uint8_t> *bytes) {
    FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes->insert(bytes->end(), buffer, buffer + n);
    std::fclose(f);
    return !bytes->empty();
}

/* The PPM's pixels as a 24-bit image (blue, green, red in memory); null when it is not
   a binary 8-bit PPM. */
UdxImage *ReadPicture(const char *path, int *width, int *height) {
    std::vector<uint8_t> file;
    if (!ReadFile(path, &file)) return nullptr;
    int w = 0, h = 0, most = 0, used = 0;
    if (std::sscanf(reinterpret_cast<const char *>(file.data()), "P6 %d %d %d%n", &w, &h, &most, &used) != 3 ||
        most != 255 || w < 1 || h < 1 || file.size() < static_cast<size_t>(used) + 1 + 3u * w * h)
        return nullptr;
    const uint8_t *pixels = file.data() + used + 1;
    BmpImage *bmp = BmpCreate(BMP_RGB, w, h, 0, 0);
    if (!bmp) return nullptr;
    for (int top = 0; top < h; ++top) {
        uint8_t *row = BmpPixelAddress(bmp, 0, h - 1 - top);
        const uint8_t *from = pixels + 3u * w * top;
        for (int x = 0; x < w; ++x) {
            row[3 * x] = from[3 * x + 2];
            row[3 * x + 1] = from[3 * x + 1];
            row[3 * x + 2] = from[3 * x];
        }
    }
    UdxImage *image = UdxCreateImageCopy(bmp);
    BmpDestroy(bmp);
    *width = w;
    *height = h;
    return image;
}

struct Picture {
    UdxImage *image;
    WorldRect rect;
};

void DrawPicture(UdxFront *ctx, int, void *data) {
    const Picture *p = static_cast<const Picture *>(data);
    AffineMatrix placement;
    MtxIdentity(&placement);
    UdxStyle plain = {nullptr, nullptr, nullptr, nullptr, nullptr};
    UdxDrawImage(ctx, &plain, p->image, 3, &p->rect, &placement, &p->rect, 0, 0);
}

// The compressed bytes as base-85 image data in rows of the picture's row size, as the
// driver writes its rows, on a page of a whole document (Cairo's side is one too).
struct Rows {
    PrintJobRecord *job;
    const std::vector<uint8_t> *bytes;
    int rowBytes;
};

void WriteRows(UdxFront *, int, void *data) {
    const Rows *r = static_cast<const Rows *>(data);
    const int count = static_cast<int>(r->bytes->size());
    for (int at = 0; at < count; at += r->rowBytes) {
        const int n = std::min(r->rowBytes, count - at);
        PsWriteAscii85(r->job, r->bytes->data() + at, n, at == 0, at + n == count);
        PsPrintf(r->job, "\r\n");
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::printf("usage: psimagebench <picture.ppm> <compressed image> [rounds]\n");
        return 2;
    }
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    colourtest::ColourConfig config;
    if (!psbench::Start(config)) return 1;
    int width = 0, height = 0;
    Picture picture = {ReadPicture(argv[1], &width, &height), {}};
    std::vector<uint8_t> compressed;
    if (!picture.image || !ReadFile(argv[2], &compressed)) {
        std::printf("cannot read the picture or the compressed image\n");
        return 1;
    }
    // One pixel a point, from the page's upper left corner.
    const int32_t perPixel = kInch / 72;
    picture.rect = {-3 * kInch, 3 * kInch, -3 * kInch + width * perPixel, 3 * kInch - height * perPixel};
    std::vector<double> times, encodeTimes;
    long long bytes = 0, encodedBytes = 0;
    const int rowBytes = 3 * width;
    for (int round = 0; round < rounds; ++round) {
        times.push_back(psbench::TimeDocument("psimagebench.ps", picture.rect, kRgbOutput | kLevel2, DrawPicture,
                                              &picture, &bytes));
        if (times.back() < 0) {
            std::printf("the document failed\n");
            return 1;
        }
        Rows rows = {nullptr, &compressed, rowBytes};
        encodeTimes.push_back(psbench::TimeDocument("psbase85.ps", picture.rect, kRgbOutput | kLevel2, WriteRows,
                                                    &rows, &encodedBytes, &rows.job));
        if (encodeTimes.back() < 0) {
            std::printf("the base-85 document failed\n");
            return 1;
        }
    }
    std::printf("pixels=%dx%d ours_ms=%.1f ours_bytes=%lld ours_base85_ms=%.1f ours_base85_bytes=%lld "
                "compressed_bytes=%zu\n",
                width, height, psbench::Median(times), bytes, psbench::Median(encodeTimes), encodedBytes, compressed.size());
    UdxReleaseImage(picture.image);
    UdxStopDrivers();
    GduTerm();
    return 0;
}
