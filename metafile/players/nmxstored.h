/* Stored pages of binary metafiles: a picture kept in a block-store entry played into
 * a rectangle of a drawing context. */
#ifndef NORVA_PLAYERS_NMXSTORED_H
#define NORVA_PLAYERS_NMXSTORED_H

#include <cstdint>

struct WorldRect;
class UdxFront;

/* Maps the picture's extent onto the destination and plays the page: 0, 100 for a
 * missing argument or an entry that cannot be opened or played, else the first error
 * (the mapping mode is popped again whatever the page gave). */
int NmxPlayStoredPage(uint32_t entry, int page, const WorldRect *destination, UdxFront *target);

#endif
