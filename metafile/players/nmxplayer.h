/* The binary-metafile player: plays the pages of a binary metafile held by a metafile
 * stream into a drawing context. Reached through an opaque handle that carries a type
 * tag; every function but the creators answers 100 for a null or foreign handle. */
#ifndef NORVA_PLAYERS_NMXPLAYER_H
#define NORVA_PLAYERS_NMXPLAYER_H

#include <cstdint>

struct MetaStream;
struct NmxPlayer;
struct WorldRect;
class UdxFront;

/* Progress block: called after every record with the address of `progressProc`; a
 * nonzero answer cancels (50). */
typedef int (*NmxProgressProc)(void *block);

struct NmxPlayerOptions {
    int32_t reserved;
    int32_t fontMatchFlag;
    int32_t fontMatchOption;
    int32_t embedId; /* handed to BeginEmbedded before each page */
    NmxProgressProc progressProc;
    void *progressData;
    int32_t depth; /* kept by the player */
    int32_t done;
    int32_t total;
};
static_assert(sizeof(void *) != 4 || sizeof(NmxPlayerOptions) == 36, "nine 32-bit fields");

/* What a drawn object's container part hands the drawing interface: the procedure
 * (table kind 11) that draws its contents, which the device asks the player for
 * through the host callbacks it lends. */
struct NmxContainerRef {
    int32_t procedure;
    int32_t value;
};

/* Null when the header is not valid or a table cannot be loaded. The stream stays the
 * caller's and must stay open until the handle is freed. */
NmxPlayer *NmxPlayerCreateEx(MetaStream *stream, const NmxPlayerOptions *options);
NmxPlayer *NmxPlayerCreate(MetaStream *stream);
void NmxPlayerFree(NmxPlayer *player);
/* 0, 100 for a bad handle, 350 when a page failed, 352 when every page played but one
   left out records that failed. */
int NmxPlayerPlayAll(NmxPlayer *player, UdxFront *context);
/* Page from 1: 0, 100, 350 (no such page, damaged), 50 (cancelled), 258 (512 failures),
   352 (played to its end, but records that failed, such as an object whose pattern
   could not be read, were left out). */
int NmxPlayerPlayPage(NmxPlayer *player, int page, UdxFront *context);
/* Page 0: the header's rectangle in internal units; page n: its begin-page rectangle. */
int NmxPlayerGetInfo(NmxPlayer *player, int page, WorldRect *extent);
/* The extent chunk's values as stored when there is one, else the header's rectangle. */
int NmxPlayerGetExtent(NmxPlayer *player, WorldRect *extent);

#endif
