/* Operations on the fill and outline records (graphics/records/fillrecords.h): defaults,
 * sizes, copies and the tile data that tiled parts own. */
#ifndef NORVA_FILLS_FILLREC_H
#define NORVA_FILLS_FILLREC_H

#include <cstdint>

#include "graphics/colour/colour.h"
#include "graphics/geometry/geometry.h"
#include "graphics/records/records.h"

/* Record operations. A null pointer does nothing (0 where a value is returned). */
HalftoneScreen *InitHalftoneScreen(HalftoneScreen *screen);
void SetDefaultOutlineRecord(OutlineRecord *outline);
void InitFountainFill(FountainFill *fountain);
/* Without a pattern: the pattern library's InitTwoColorPatternFill (patlib.h) adds its
 * first one. */
void InitTwoColorPatternRecord(TwoColorPatternFill *part);
void InitTiledFill(TiledFill *part);
void InitTextureFillTile(TiledFill *part);
int InitVectorFill(TiledFill *part);
void InitTextureFill(TextureFill *part);
void InitSharedTiledPart(TiledFill *part);
void InitSharedTexturePart(TextureFill *part);
void SetFillTileDataOwner(TiledFill *part, void *owner);
uint32_t FillRecordAllocSize(uint32_t type);
/* Bytes compared and archived: by type, a fountain by its stop count (taken as at
 * most 101); 0 for null. */
uint32_t FillRecordUsedSize(const FillRecord *record);
/* Copies one fill into a record with 1668 bytes of room. */
void CopyFillRecord(FillRecord *destination, const FillRecord *source);

/* The tiled-part family: the fill-page form (blocks without owner) and the shared form. */
void FreeVectorFillData(uint32_t *tileData);
void FreeFillTileData(uint32_t *tileData);
void FreeVectorFillPart(TiledFill *part);
void FreeSharedTiledPart(TiledFill *part);
void CopyVectorFillData(uint32_t *destination, uint32_t source);
void CopyFillTileData(uint32_t *destination, uint32_t source);
void CopyVectorFillPart(TiledFill *destination, const TiledFill *source);
void CopySharedTiledPart(TiledFill *destination, const TiledFill *source);

/* Image entries (FillTileData::imageEntry) are counted by the fill library's image table
 * (fillimage.h), which installs these calls when it is linked in, so that the records
 * stay below it: copying and freeing tile data take and drop references through them.
 * No entry exists without that table; before it is installed the calls do nothing. */
struct FillImageEntryCalls {
    void (*addRef)(uint32_t entry);
    void (*release)(uint32_t entry);
};
/* Null: nothing is counted. The table is kept, not copied. */
void FillSetImageEntryCalls(const FillImageEntryCalls *calls);

#endif
