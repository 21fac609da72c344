// Least form of the binary-metafile player: nothing can be played yet.
#include "nmxplayer.h"

NmxPlayer *NmxPlayerCreate(MetaStream *) { return nullptr; }

int NmxPlayerPlayAll(NmxPlayer *player, UdxFront *) { return player ? 0 : 100; }

void NmxPlayerFree(NmxPlayer *) {}
