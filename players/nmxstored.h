/* Stored pages of binary metafiles: a picture kept in a block-store entry played into
 * a rectangle. Least form: the player of the binary metafile is not built, so no page
 * is played. */
#ifndef NORVA_PLAYERS_NMXSTORED_H
#define NORVA_PLAYERS_NMXSTORED_H

#include <cstdint>

struct WorldRect;
class UdxFront;

/* 1 when the page was played; 0 (nothing drawn) until the player exists. */
int NmxPlayStoredPage(uint32_t entry, int page, const WorldRect *rect, UdxFront *target);

#endif
