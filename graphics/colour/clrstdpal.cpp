/*
 * Fills the standard palettes by rule, each entry going through PutTriple, which sets the byte
 * order; the caller's buffer needs three bytes per entry, so 708 for the 236 colours.
 */
#include "graphics/colour/clrstdpal.h"

static void PutTriple(uint8_t *triples, int index, int red, int green, int blue)
{
    triples[3 * index] = static_cast<uint8_t>(blue);
    triples[3 * index + 1] = static_cast<uint8_t>(green);
    triples[3 * index + 2] = static_cast<uint8_t>(red);
}

int BmpFillPalette2(uint8_t *triples)
{
    PutTriple(triples, 0, 0, 0, 0);
    PutTriple(triples, 1, 255, 255, 255);
    return 1;
}

int BmpFillPalette16(uint8_t *triples)
{
    // Index bits: red 1, green 2, blue 4; the upper eight use 255 in place of 128.
    for (int bits = 0; bits < 8; ++bits) {
        PutTriple(triples, bits, bits & 1 ? 128 : 0, bits & 2 ? 128 : 0, bits & 4 ? 128 : 0);
        PutTriple(triples, 8 + bits, bits & 1 ? 255 : 0, bits & 2 ? 255 : 0, bits & 4 ? 255 : 0);
    }
    // Must follow the loop, which has just put a second black at entry 8.
    PutTriple(triples, 8, 192, 192, 192);
    return 1;
}

int BmpFillPalette236(uint8_t *triples)
{
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                PutTriple(triples, 36 * r + 6 * g + b, 51 * r, 51 * g, 51 * b);
    // Twenty greys follow the 6 by 6 by 6 cube in entries 216 to 235, from 0, 13, 26 up to exactly
    // 255.
    for (int m = 0; m < 20; ++m) {
        int level = 255 * m / 19;
        PutTriple(triples, 216 + m, level, level, level);
    }
    return 1;
}

int BmpFillPaletteGrey256(uint8_t *triples)
{
    for (int v = 0; v < 256; ++v)
        PutTriple(triples, v, v, v, v);
    return 1;
}
