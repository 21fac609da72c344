/* Palette-building kernels: each chooses up to n colours from a 24-bit pixel source,
 * writes them as blue, green, red triples and returns how many (0 on failure). */
#ifndef NORVA_BITMAP_KERNELS_BMPPALBUILD_H
#define NORVA_BITMAP_KERNELS_BMPPALBUILD_H

#include <cstdint>

struct BmpPixelSource;

int BmpPalBoxSplit(BmpPixelSource *source, uint8_t *triples, int n);
int BmpPalColourTree(BmpPixelSource *source, uint8_t *triples, int n);
int BmpPalPopularity(BmpPixelSource *source, uint8_t *triples, int n);

#endif
