/* Process-wide state the generator shares with its simplification steps. */
#ifndef NORVA_METAFILE_WRITERS_NMFGENSTATE_H
#define NORVA_METAFILE_WRITERS_NMFGENSTATE_H

#include <windows.h>

#include <cstdint>

#include "base/base.h"

/* The paths already emitted, for clipping on simple devices (NMF_CLIP_ROOM points and
 * node bytes in one block; null points when the generator does not clip). */
struct NmfClipAccumulation {
    MemHandle handle;
    POINT *points;
    uint8_t *nodes;
    int count;
};

NmfClipAccumulation *NmfGenAccumulation(void);

#endif
