// Fill and outline record defaults, sizes, copying and the tile data of tiled fills.
#include "fills/fillrec.h"

#include <cstring>

#include "base/base.h"
#include "graphics/gdi/gdi.h"

namespace {

// Sets up, sizes, copies and frees fill and outline records. Tiled parts own two things: a memory
// block of tile data, which may refer to an image entry, and a counted picture block. Copying
// gives the destination its own tile data block and its own references, and freeing gives them
// back and zeroes the handles. Image entries are counted through the calls installed here, so
// these must be in place before tile data with an image is copied or freed. The block has a page
// form and a longer shared form, and the size passed along decides which one is made.
const FillImageEntryCalls *g_imageEntries = nullptr;

// Components are percentages: 0, 0, 0, 100 is black and 0, 0, 0, 0 is white. Bytes that are not
// set here become 0.
void SetCmyk(ClrColor *color, uint8_t c, uint8_t m, uint8_t y, uint8_t k) {
    std::memset(color, 0, sizeof *color);
    color->model = CLR_CMYK_PERCENT;
    color->paletteType = 5;
    color->comp[0] = c;
    color->comp[1] = m;
    color->comp[2] = y;
    color->comp[3] = k;
}

uint32_t NewTileData(uint32_t size) {
    return static_cast<uint32_t>(MemAlloc(1, 0, size));  // zero-filled
}

// Releases the image entry first, since its number is stored in the block about to be freed. The
// handle is zeroed afterwards, so a second call does nothing.
void FreeTileData(uint32_t *tileData) {
    if (tileData == nullptr || *tileData == 0) return;
    auto *data = static_cast<FillTileData *>(MemLock(*tileData, 0));
    if (data != nullptr) {
        if (data->imageEntry != 0 && g_imageEntries) g_imageEntries->release(data->imageEntry);
        MemUnlock(*tileData);
    }
    MemFree(*tileData);
    *tileData = 0;
}

// Replaces the destination's block with a new one of the given form. A source of 0 gives an empty
// zero-filled block, not a handle of 0; a handle of 0 afterwards means that the allocation failed.
void CopyTileData(uint32_t *destination, uint32_t source, uint32_t size) {
    if (destination == nullptr) return;
    if (source == 0) {
        FreeTileData(destination);
        *destination = NewTileData(size);
        return;
    }
    // When both handles are equal, as after a bytewise copy of a record, the block still belongs
    // to the source and is about to be read, so it is not freed.
    if (*destination != 0 && *destination != source) FreeTileData(destination);
    const uint32_t made = NewTileData(size);
    *destination = made;
    if (made == 0) return;
    auto *to = static_cast<FillTileData *>(MemLock(made, 0));
    auto *from = static_cast<const FillTileData *>(MemLock(source, 0));
    if (to != nullptr && from != nullptr) {
        // The source may be of either form: only the fields both forms have are read.
        if (from->imageEntry != 0) {
            // The new block names the same image, so it takes a reference of its own, which
            // FreeTileData later gives back.
            if (g_imageEntries) g_imageEntries->addRef(from->imageEntry);
            to->imageEntry = from->imageEntry;
        }
        // The search stops one byte short of the field, so a name without a terminator is cut and
        // still leaves room for the zero written below.
        const size_t n = strnlen(from->name, sizeof from->name - 1);
        std::memcpy(to->name, from->name, n);
        to->name[n] = 0;
        to->value = from->value;
        to->source = from->source;
        std::memcpy(to->destination, from->destination, sizeof to->destination);
    }
    if (from != nullptr) MemUnlock(source);
    if (to != nullptr) MemUnlock(made);
}

void CopyTiledPart(TiledFill *destination, const TiledFill *source, uint32_t size) {
    if (destination == nullptr || source == nullptr) return;
    CopyTileData(&destination->tileData, source->tileData, size);
    destination->tileWidth = source->tileWidth;
    destination->tileHeight = source->tileHeight;
    destination->firstX = source->firstX;
    destination->firstY = source->firstY;
    destination->rowColOffset = source->rowColOffset;
    destination->tileFlags = source->tileFlags;
    std::memcpy(destination->pictureRect, source->pictureRect, sizeof destination->pictureRect);
    destination->reserved = source->reserved;
    // The new reference is taken before the old one is released. If both parts name the same
    // picture with a count of 1, it goes to 2 and back to 1; the other order would drop it to 0
    // and lose the block.
    const uint32_t picture = source->picture != 0 ? BlkAddRef(source->picture) : 0;
    if (destination->picture != 0) BlkRelease(destination->picture);
    destination->picture = picture;
}

void FreeTiledPart(TiledFill *part) {
    if (part == nullptr) return;
    if (part->picture != 0) BlkRelease(part->picture);
    part->picture = 0;
    FreeTileData(&part->tileData);
}

}  // namespace

// Everything but the angle and the frequency becomes 0. The pointer is passed back, null for null.
HalftoneScreen *InitHalftoneScreen(HalftoneScreen *screen) {
    if (screen == nullptr) return nullptr;
    std::memset(screen, 0, sizeof *screen);
    screen->angle = 45000000;
    screen->frequency = 60;
    return screen;
}

void SetDefaultOutlineRecord(OutlineRecord *outline) {
    if (outline == nullptr) return;
    // The reserved words at 20 and 132 are left as the caller's memory held them.
    outline->flags = 2;
    outline->join = 0;
    outline->cap = 0;
    outline->reserved0 = 0;
    outline->width = 762;
    outline->stretch = 100;
    outline->reserved1 = 0;
    outline->angle = 0;
    MtxIdentity(&outline->transform);
    SetCmyk(&outline->color, 0, 0, 0, 100);
    InitHalftoneScreen(&outline->screen);
    outline->dashCount = 0;
    std::memset(outline->dashes, 0, sizeof outline->dashes);
    outline->reserved3 = 0;
    outline->startArrow = 0;
    outline->endArrow = 0;
}

void InitFountainFill(FountainFill *fountain) {
    if (fountain == nullptr) return;
    // Clears only as far as two stops need; the room for further stops keeps what the memory held,
    // and the stop count tells which stops are valid.
    std::memset(fountain, 0, FountainUsedSize(2) - 4);
    fountain->kind = FOUNTAIN_LINEAR;
    InitHalftoneScreen(&fountain->screen);
    fountain->midPointSwitch = 1;
    fountain->midPoint = 50;
    // Black at position 0 runs to white at 100. The count also decides the size that
    // FillRecordUsedSize reports, so it has to change together with the stops.
    fountain->stopCount = 2;
    SetCmyk(&fountain->stops[0].color, 0, 0, 0, 100);
    fountain->stops[0].position = 0;
    SetCmyk(&fountain->stops[1].color, 0, 0, 0, 0);
    fountain->stops[1].position = 100;
}

void InitTwoColorPatternRecord(TwoColorPatternFill *part) {
    if (part == nullptr) return;
    std::memset(part, 0, sizeof *part);
    part->tileWidth = 127000;
    part->tileHeight = 127000;
    part->tileFlags = 2;
    SetCmyk(&part->foreground, 0, 0, 0, 100);
    SetCmyk(&part->background, 0, 0, 0, 0);
    InitHalftoneScreen(&part->screen);
}

// Overwrites both handles without releasing them, so a part that already owns tile data or a
// picture must be freed first. No tile data block is made here.
void InitTiledFill(TiledFill *part) {
    if (part == nullptr) return;
    std::memset(part, 0, sizeof *part);
    part->tileWidth = 254000;
    part->tileHeight = 254000;
    part->pictureRect[0] = 0;
    part->pictureRect[1] = 500000;
    part->pictureRect[2] = 500000;
    part->pictureRect[3] = 0;
}

void InitTextureFillTile(TiledFill *part) { InitTiledFill(part); }

// Adds an empty page-form block to the tiled defaults. On 0 the other defaults are set all the
// same, and only the block is missing.
int InitVectorFill(TiledFill *part) {
    if (part == nullptr) return 0;
    InitTiledFill(part);
    part->tileData = NewTileData(FILL_TILE_DATA_PAGE_SIZE);
    return part->tileData != 0 ? 1 : 0;
}

void InitTextureFill(TextureFill *part) {
    if (part == nullptr) return;
    InitTextureFillTile(&part->tiled);
    // The texture libraries come later; the description stays empty.
}

// Makes the longer shared form of the block, which has room for an owner. A failed allocation
// shows only as a tileData of 0.
void InitSharedTiledPart(TiledFill *part) {
    if (part == nullptr) return;
    std::memset(part, 0, sizeof *part);
    part->tileData = NewTileData(FILL_TILE_DATA_SHARED_SIZE);
    part->tileWidth = 127000;
    part->tileHeight = 127000;
    part->pictureRect[0] = 0;
    part->pictureRect[1] = 0;
    part->pictureRect[2] = 1;
    part->pictureRect[3] = 1;
}

void InitSharedTexturePart(TextureFill *part) {
    if (part == nullptr) return;
    InitSharedTiledPart(&part->tiled);
}

void FillSetImageEntryCalls(const FillImageEntryCalls *calls) { g_imageEntries = calls; }

void SetFillTileDataOwner(TiledFill *part, void *owner) {
    if (part == nullptr || part->tileData == 0) return;
    // The shorter form ends before the owner field, so writing the owner there would run past the
    // block; the block's size tells the two forms apart.
    if (MemGetSize(part->tileData) < FILL_TILE_DATA_SHARED_SIZE) return;  // fill-page form
    auto *data = static_cast<FillTileData *>(MemLock(part->tileData, 0));
    if (data == nullptr) return;
    data->owner = owner;
    MemUnlock(part->tileData);
}

// Depends on the type alone, so a fountain gets room for the largest number of stops. Type none
// and unknown types share the smallest case.
uint32_t FillRecordAllocSize(uint32_t type) {
    switch (type) {
        case FILL_UNIFORM: return FILL_SIZE_UNIFORM;
        case FILL_FOUNTAIN: return FILL_SIZE_FOUNTAIN;
        case FILL_POSTSCRIPT: return FILL_SIZE_POSTSCRIPT;
        case FILL_MONOBITMAP1:
        case FILL_MONOBITMAP2: return FILL_SIZE_TWOCOLOR;
        case FILL_COLORBITMAP:
        case FILL_VECTOR: return FILL_SIZE_TILED;
        case FILL_TEXTURE: return FILL_SIZE_TEXTURE;
        default: return FILL_SIZE_NONE;
    }
}

uint32_t FillRecordUsedSize(const FillRecord *record) {
    if (record == nullptr) return 0;
    if (record->type != FILL_FOUNTAIN) return FillRecordAllocSize(record->type);
    uint32_t stops = record->fountain.stopCount;
    // A count above the limit is cut to it, so a damaged record cannot give a size beyond the room
    // of a full fountain.
    if (stops > FOUNTAIN_MAX_STOPS) stops = FOUNTAIN_MAX_STOPS;
    return FountainUsedSize(stops);
}

void FreeVectorFillData(uint32_t *tileData) { FreeTileData(tileData); }
void FreeFillTileData(uint32_t *tileData) { FreeTileData(tileData); }
void FreeVectorFillPart(TiledFill *part) { FreeTiledPart(part); }
void FreeSharedTiledPart(TiledFill *part) { FreeTiledPart(part); }

void CopyVectorFillData(uint32_t *destination, uint32_t source) {
    CopyTileData(destination, source, FILL_TILE_DATA_PAGE_SIZE);
}

void CopyFillTileData(uint32_t *destination, uint32_t source) {
    CopyTileData(destination, source, FILL_TILE_DATA_SHARED_SIZE);
}

void CopyVectorFillPart(TiledFill *destination, const TiledFill *source) {
    CopyTiledPart(destination, source, FILL_TILE_DATA_PAGE_SIZE);
}

void CopySharedTiledPart(TiledFill *destination, const TiledFill *source) {
    CopyTiledPart(destination, source, FILL_TILE_DATA_SHARED_SIZE);
}

// Copies by the source's kind. Vector and texture parts get their own tile data and a counted
// picture, while the other kinds are copied as plain bytes.
void CopyFillRecord(FillRecord *destination, const FillRecord *source) {
    if (destination == nullptr || source == nullptr) return;
    // Remembered before anything is written, because the type field is overwritten below while the
    // old kind still decides what must be cleared.
    const uint16_t was = destination->type;
    if (was == FILL_VECTOR && source->type != FILL_VECTOR) FreeVectorFillPart(&destination->tiled);
    // A destination that is not already tiled is cleared before a tiled part lands in
    // it; a type-0 destination over its whole room, whatever the drawing library says.
    // The handles of the tiled part are not the destination's own until it is of that
    // kind: bytes a shorter record left there are not released as if they were.
    auto clear = [&]() {
        const uint32_t size = was == FILL_NONE ? FILL_SIZE_FOUNTAIN : GduGetFillRecordSize(destination);
        std::memset(destination, 0, size <= FILL_SIZE_FOUNTAIN ? size : FILL_SIZE_FOUNTAIN);
        // The cleared size follows the old kind and may end before these fields. As zeros they
        // tell CopyTiledPart that there is nothing to release.
        destination->tiled.tileData = 0;
        destination->tiled.picture = 0;
    };
    switch (source->type) {
        case FILL_UNIFORM:
            destination->type = source->type;
            std::memcpy(&destination->uniform, &source->uniform, 28);
            break;
        case FILL_FOUNTAIN:
            destination->type = source->type;
            // Copies the full room for stops whatever the stop count is, so the source must have
            // the allocated size, not just the used size.
            std::memcpy(&destination->fountain, &source->fountain, 1664);
            break;
        case FILL_POSTSCRIPT:
            destination->type = source->type;
            std::memcpy(&destination->postScript, &source->postScript, 14);
            break;
        case FILL_MONOBITMAP1:
        case FILL_MONOBITMAP2:
            destination->type = source->type;
            std::memcpy(&destination->twoColor, &source->twoColor, 60);
            break;
        case FILL_COLORBITMAP:
            // Shared as it stands: the caller keeps the references in order.
            destination->type = source->type;
            std::memcpy(&destination->tiled, &source->tiled, 44);
            break;
        case FILL_VECTOR:
            // A destination that is already a vector fill keeps its handles, so that CopyTiledPart
            // can release them as it replaces them; clearing here would lose them.
            if (was != FILL_VECTOR) clear();
            destination->type = source->type;
            CopyVectorFillPart(&destination->tiled, &source->tiled);
            break;
        case FILL_TEXTURE:
            if (was != FILL_TEXTURE) clear();
            destination->type = source->type;
            // Textures copied here get the page form of the tile data too. Only the tiled part
            // holds counted handles; the description follows as plain bytes.
            CopyVectorFillPart(&destination->texture.tiled, &source->texture.tiled);
            std::memcpy(&destination->texture.description, &source->texture.description, sizeof(TextureSpec));
            break;
        default:
            break;
    }
}
