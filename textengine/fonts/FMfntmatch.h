/* The font-matching table's lookup as the metafile and document writers use it: the 10
   leading bytes of the entry of a face and style (its classification digits). */
#ifndef NORVA_TEXTENGINE_FMFNTMATCH_H
#define NORVA_TEXTENGINE_FMFNTMATCH_H

#include <cstdint>

constexpr int FM_MATCH_BYTES = 10;

/* Copies the 10 leading bytes of the entry of face and style into match; 1 when there is
   one, else 0 with match cleared. */
int FMLookupFontMatch(int face, uint32_t style, uint8_t match[FM_MATCH_BYTES]);

#endif
