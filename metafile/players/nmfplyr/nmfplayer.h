/* The token metafile player: a callback table whose operations draw each record on a
 * drawing context of the drawing interface with the current fill and outline.
 *
 * A player is one zero-filled block from the memory handles with its table first, so the
 * player's address is also its table's. Operations take the player as user value; a null
 * user value means the current player (the one NmfPlayerBegin made), so a filter can call
 * the table record by record. */
#ifndef NORVA_NMFPLYR_NMFPLAYER_H
#define NORVA_NMFPLYR_NMFPLAYER_H

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>

#include "graphics/records/records.h"
#include "base/base.h"
#include "metafile/stream/mfstream.h"
#include "graphics/geometry/geometry.h"
#include "metafile/writers/mfwriters.h"

class UdxFront;
struct NmxPlayer;
struct UdxImage;
struct BmpImage;

/* Statuses of the player's operations besides those of the table. */
enum : uint16_t {
    NMF_ERR_FAILED_DRAW = 0x6110,
    NMF_ERR_PLAY = 0x6113,
    NMF_ERR_MISSING = 0x6115,
    NMF_ERR_ORDER = 0x611B,
    NMF_ERR_CANCELLED = 0x611E,
    NMF_ERR_GENERAL = 0x6120,
};

/* Nested "@vF" recordings a player keeps at most; a deeper one fails its record. The same
 * bound holds for patterns drawn with patterns: a shape whose pattern is drawn with a
 * pattern ... more levels deep fails its record (each level plays the one below). */
constexpr int NMF_VECTOR_DEPTH_MAX = 4;

/* Tiles of one pattern fill over one shape's box at most; a shape needing more fails
 * its record, so a short stream cannot ask for unbounded tiling. */
constexpr double NMF_TILE_LIMIT = 65536;

/* Whole dash patterns along one shape's outline at most; a shape needing more fails its
 * record. Dashes are walked one by one even where they cannot show, so a short stream
 * could otherwise ask for millions (about 40 microseconds each under emulation). */
constexpr double NMF_DASH_LIMIT = 16384;

/* One "@vF" recording: the pattern drawn into a binary metafile in memory. Its memory
 * handle is also the pattern's key in the fill record it produces. */
struct NmfVectorRecording {
    MemHandle self;
    NmfVectorRecording *next;
    MetaStream stream;
    int32_t finished;
    int32_t streamOpen;
    UdxFront *previous; /* the context current before the recording */
    UdxFront *context;  /* the recording context, null when none could be made */
    UdxBinaryMetafileDeviceData device; /* the recording driver's, kept while it lives */
    FillRecord fill;    /* kind 10 with the key and the record's ten numbers */
    /* The finished recording's player, made at its first use and kept with the player:
     * a recording context may call back into it when it writes the procedures it refers to. */
    NmxPlayer *player;
    MetaStream playStream;
    int32_t playOpen;
    int32_t playing; /* its player is drawing it now: not again inside */
    int32_t level;   /* 1 + the level of the deepest pattern drawn inside it, 0 for none */
};

struct NmfPlayerState {
    NmfCallbackTable table; /* first: the player's address is its table's */
    UdxFront *context;      /* where records draw now (null inside a pattern that records nothing) */
    MemHandle self;
    OutlineRecord outline;
    FillRecord fill;
    int32_t headerBox[4];
    int32_t clip[4]; /* left, top, right, bottom, internal units */
    int32_t scaleOn;
    int32_t reserved0;
    double scale;
    char face[32];
    uint32_t styleBits;
    int32_t faceId;
    AffineMatrix transform;
    /* Path built by slots 17 to 21. */
    MemHandle pathPointMemory;
    MemHandle pathNodeMemory;
    int32_t *pathPoints;
    uint8_t *pathNodes;
    int32_t pathCount;
    int32_t pathCapacity;
    /* Image in progress. */
    UdxImage *image;
    BmpImage *bitmap;
    int32_t imageBits;
    int32_t imageWidth;
    int32_t imageHeight;
    int32_t imageRowLength;
    int32_t imageNextRow;
    MemHandle unpackMemory;
    uint8_t *unpackBuffer;
    int32_t imageRect[4];
    /* "@vF" recordings, the innermost first, and how deep they nest now. */
    NmfVectorRecording *recordings;
    int32_t vectorDepth;
    UdxFront *ownerContext; /* the context the player was made on */
    UdxHostCallbacks savedHost;
    int32_t hostInstalled;
    int32_t layerOpen;
    int32_t layerNumber;
};

/* The block is 2280 bytes; what the fields leave is reserved. */
struct NmfPlayer : NmfPlayerState {
    uint8_t reserved[2280 - sizeof(NmfPlayerState)];
};
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(NmfPlayer) == 2280, "a player is 2280 bytes");
#endif

/* A new player on the context (null: a player that only keeps state). When the context
 * refuses the player's host callback the player comes back with an empty table. Null
 * without memory. */
NmfPlayer *NmfPlayerCreate(UdxFront *context);
/* Frees the recordings, ends an open layer, gives the context its host callback back. */
void NmfPlayerDestroy(NmfPlayer *player);

/* Plays a whole stream on the context; 1 when the play returned 0, else 0. The play tells
 * `progress` (with the user value) how far it has come, and stops when it answers 0. */
int NmfPlayStream(UdxFront *context, HMMIO stream, ProgressCallback progress = nullptr, int32_t userValue = 0);
/* Makes a current player on the context; null when one is current already. */
NmfPlayer *NmfPlayerBegin(UdxFront *context);
/* Destroys the current player; 1, or 0 when there was none. */
int NmfPlayerEnd(void);
/* A drawing-interface result as a table status. */
uint16_t NmfPlayerMapError(int result);

#endif
