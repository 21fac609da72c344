/* The binary-metafile player as the drawing interface calls it. This is its least
 * form: no player is made yet, so every embedded picture reports that it cannot be
 * played. */
#ifndef NORVA_PLAYERS_NMXPLAYER_H
#define NORVA_PLAYERS_NMXPLAYER_H

struct MetaStream;
struct NmxPlayer;
class UdxFront;

/* Null: no player for the stream. */
NmxPlayer *NmxPlayerCreate(MetaStream *stream);
/* 0 on success, nonzero on failure (100 for a bad player). */
int NmxPlayerPlayAll(NmxPlayer *player, UdxFront *context);
void NmxPlayerFree(NmxPlayer *player);

#endif
