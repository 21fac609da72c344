// Shared by the transfer tests: the pixel types of the seventeen pairs in the order of
// the row procedures, and the image record the Python checkers read (type, width,
// height, bits per pixel, stride and palette count as 32-bit integers, the palette as
// blue, green, red, then the pixel bytes; a missing image writes a zero header only).
#ifndef NORVA_BITMAP_TESTS_BMPTESTDUMP_H
#define NORVA_BITMAP_TESTS_BMPTESTDUMP_H

#include <cstdio>

#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmppal.h"

struct TestPair {
    uint32_t dst, src;
};
const TestPair kTestPairs[] = {
    {BMP_MONO, BMP_MONO},    {BMP_GREY, BMP_MONO},    {BMP_RGB, BMP_MONO},    {BMP_INDEXED, BMP_MONO},
    {BMP_MONO, BMP_GREY},    {BMP_GREY, BMP_GREY},    {BMP_RGB, BMP_GREY},    {BMP_INDEXED, BMP_GREY},
    {BMP_MONO, BMP_RGB},     {BMP_GREY, BMP_RGB},     {BMP_RGB, BMP_RGB},     {BMP_INDEXED, BMP_RGB},
    {BMP_MONO, BMP_INDEXED}, {BMP_GREY, BMP_INDEXED}, {BMP_RGB, BMP_INDEXED}, {BMP_INDEXED, BMP_INDEXED},
    {BMP_CMYK, BMP_CMYK},
};

inline void DumpImage(FILE *file, const BmpImage *image)
{
    int32_t head[6] = {};
    if (image) {
        const int count = image->palette ? BmpGetPaletteCount(image->palette) : 0;
        head[0] = static_cast<int32_t>(image->type), head[1] = image->width, head[2] = image->height;
        head[3] = image->bitsPerPixel, head[4] = image->stride, head[5] = count;
    }
    std::fwrite(head, sizeof head, 1, file);
    if (!image)
        return;
    for (int i = 0; i < head[5]; ++i) {
        int r, g, b;
        BmpGetPaletteEntry(image->palette, &r, &g, &b, i);
        const uint8_t entry[3] = {static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r)};
        std::fwrite(entry, 1, 3, file);
    }
    std::fwrite(image->pixels, 1, image->size, file);
}

#endif
