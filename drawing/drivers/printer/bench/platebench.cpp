// Plate images of a 4000 x 4000 CMYK picture: the four process plates in grey, timed.
// Writes the picture as raw CMYK (platebench.cmyk) for run_platebench.sh to give to
// ImageMagick's -separate. Not a test.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "drawing/drivers/printer/prndriver.h"
#include "testsupport/benchorder.h"

int main(int argc, char **argv) {
    const int side = argc > 1 ? std::atoi(argv[1]) : 4000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    BmpImage *picture = BmpCreate(BMP_CMYK, side, side, 0, 0);
    if (!picture) return 1;
    for (int32_t y = 0; y < side; ++y) {
        uint8_t *row = BmpPixelAddress(picture, 0, y);
        for (int32_t x = 0; x < side; ++x) {
            row[4 * x] = static_cast<uint8_t>(x * 255 / side);
            row[4 * x + 1] = static_cast<uint8_t>(y * 255 / side);
            row[4 * x + 2] = static_cast<uint8_t>((x ^ y) & 0xFF);
            row[4 * x + 3] = static_cast<uint8_t>((x + y) & 0x3F);
        }
    }
    if (FILE *raw = std::fopen("platebench.cmyk", "wb")) {
        // Top row first, as ImageMagick reads raw pixels.
        for (int32_t y = side - 1; y >= 0; --y) std::fwrite(BmpPixelAddress(picture, 0, y), 4, side, raw);
        std::fclose(raw);
    }
    if (testsupport::BenchInputsOnly()) return 0;
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        for (int plate = 0; plate < 4; ++plate) {
            int asIs = 0;
            BmpImage *grey = UdxMakePlateImage(picture, plate, 0, &asIs);
            if (!grey) return 2;
            BmpDestroy(grey);
        }
        QueryPerformanceCounter(&end);
        times.push_back(static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart);
    }
    std::sort(times.begin(), times.end());
    std::printf("side=%d median_s=%.3f\n", side, times[times.size() / 2]);
    BmpDestroy(picture);
    return 0;
}
