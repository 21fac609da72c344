/* The enhanced metafile player: the twin of the Windows metafile player for enhanced
 * metafiles. Objects are kept by the handle numbers the records carry; stock objects
 * go straight into the drawing state. Results as for the Windows metafile player. */
#ifndef NORVA_METAFILE_PLAYERS_EMFPLYR_EMFPLYR_H
#define NORVA_METAFILE_PLAYERS_EMFPLYR_EMFPLYR_H

#include <windows.h>

#include <cstdint>

#include "metafile/players/wmfplyr/wmfplyr.h"

/* Progress is told as by the Windows metafile player's plays. */
int EmfPlay(UdxFront *ctx, HENHMETAFILE metafile, const WorldRect *target, int keepAspect,
            ProgressCallback progress = nullptr, int32_t userValue = 0);
/* Plays an enhanced metafile held in memory (header record first). */
int EmfPlayBytes(UdxFront *ctx, const uint8_t *bytes, uint32_t size, const WorldRect *target, int keepAspect,
                 ProgressCallback progress = nullptr, int32_t userValue = 0);
void EmfPlayerInit(WmfPlayerState *state, UdxFront *ctx, const WorldRect *target, int keepAspect);
/* `bytes` is the record's length as far as it may be read. */
int EmfPlayRecord(const uint8_t *record, uint32_t bytes, WmfPlayerState *state);

/* EXTTEXTOUTA and EXTTEXTOUTW: 0, 1, 2. */
int EmfDrawText(const uint8_t *record, uint32_t bytes, WmfPlayerState *state);

/* Progress of enhanced metafile playback, in bytes, shared by all imports. */
extern uint32_t g_emfProgressCount;
extern uint32_t g_emfProgressTotal;

#endif
