// Least form of the stored-page player: nothing is played yet.
#include "nmxstored.h"

int NmxPlayStoredPage(uint32_t, int, const WorldRect *, UdxFront *) { return 0; }
