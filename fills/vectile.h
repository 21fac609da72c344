/* Vector fill tiles: the tile procedure of vector fills and the metafile player of one
 * tile. */
#ifndef NORVA_FILLS_VECTILE_H
#define NORVA_FILLS_VECTILE_H

#include <windows.h>

#include <cstdint>

struct UdxFront;
struct WorldRect;

/* The tile procedure of vector fills (UdxHostCallbacks::draw): one tile from the cached
 * picture of the FillTileData block vectorData, else from the metafile of the record
 * that owns it, into the block's destination rectangle. Answers 1. */
int VectorTileCallback(UdxFront *context, uint32_t vectorData, uintptr_t userData);
/* Plays page 1 of the binary metafile held by block-store entry `entry` into the
 * rectangle. 1 when it played, else 0 (nothing drawn). */
int VectorPlayEntry(uint32_t entry, UdxFront *context, const WorldRect *rect);

#endif
