/* Minimal builders: all three methods take the first n distinct colours in pixel
 * order. Enough for images of few colours; the quantising methods replace it. */
#include "bmppalbuild.h"

#include "../bmppal.h"

#include <cstring>

static int FirstDistinctColours(BmpPixelSource *source, uint8_t *triples, int n)
{
    if (!source || !triples || n < 1 || !source->seekRow(source, 0, 0))
        return 0;
    int found = 0;
    for (int y = 0; y < source->height && found < n; ++y) {
        const uint8_t *row = source->nextRow(source);
        if (!row)
            break;
        for (int x = 0; x < source->width && found < n; ++x) {
            const uint8_t *pixel = row + 3 * x;
            int i = 0;
            while (i < found && std::memcmp(triples + 3 * i, pixel, 3) != 0)
                ++i;
            if (i == found)
                std::memcpy(triples + 3 * found++, pixel, 3);
        }
    }
    source->finish(source);
    return found;
}

int BmpPalBoxSplit(BmpPixelSource *source, uint8_t *triples, int n)
{
    return FirstDistinctColours(source, triples, n);
}

int BmpPalColourTree(BmpPixelSource *source, uint8_t *triples, int n)
{
    return FirstDistinctColours(source, triples, n);
}

int BmpPalPopularity(BmpPixelSource *source, uint8_t *triples, int n)
{
    return FirstDistinctColours(source, triples, n);
}
