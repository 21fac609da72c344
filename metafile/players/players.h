// The metafile players: start-up, the binary, Windows and rich-text players and stored
// metafiles.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_METAFILE_PLAYERS_PLAYERS_H
#define NORVA_METAFILE_PLAYERS_PLAYERS_H

#include "metafile/players/metastart.h"
#include "metafile/players/nmxplayer.h"
#include "metafile/players/nmxstored.h"
#include "metafile/players/rtfplyr/rtfplyr.h"
#include "metafile/players/wmfplyr/wmfplyr.h"

#endif
