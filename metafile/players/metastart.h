/* The drawing interface with every built-in device: the drivers table's (UdxStartDrivers),
 * the token and binary metafile drivers (types 10 and 9), and the binary-metafile player
 * that plays the drivers' embedded metafiles. */
#ifndef NORVA_PLAYERS_METASTART_H
#define NORVA_PLAYERS_METASTART_H

/* Use-counted like UdxStartDrivers, which they call; a maker or player already in place
 * (a test's) is left alone. Both return 1. */
int UdxStartMetafiles(void);
int UdxStopMetafiles(void);

#endif
