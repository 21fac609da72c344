/* Vector fill tiles. A tile is the fill's picture: the preview image cached in the
 * FillTileData block when there is one, else the binary metafile the pattern file was
 * imported into, played into the block's destination rectangle. */
#include "fills/vectile.h"

#include "base/base.h"
#include "fills/fillimage.h"
#include "fills/fillrec.h"
#include "metafile/stream/mfstream.h"
#include "metafile/players/players.h"
#include "drawing/drawing.h"
#include "fills/vecpat.h"

int VectorPlayEntry(uint32_t entry, UdxFront *context, const WorldRect *rect) {
    if (entry == 0 || context == nullptr || rect == nullptr) return 0;
    HMMIO file = BlkOpen(entry, 0);
    if (file == nullptr) return 0;
    int played = 0;
    MetaStream stream;
    if (OpenMetaStream(file, META_HANDLE_STREAM, 1, &stream)) {
        if (NmxPlayer *player = NmxPlayerCreate(&stream)) {
            WorldRect bounds;
            if (NmxPlayerGetInfo(player, 0, &bounds) == 0 && UdxPushMappingMode(context, &bounds, rect) == 0) {
                played = NmxPlayerPlayPage(player, 1, context) == 0;
                UdxPopMappingMode(context);
            }
            NmxPlayerFree(player);
        }
        CloseMetaStream(&stream);
    }
    BlkClose(file);
    return played;
}

int VectorTileCallback(UdxFront *context, uint32_t vectorData, uintptr_t) {
    auto *data = static_cast<FillTileData *>(MemLock(vectorData, 0));
    if (data == nullptr) return 1;
    const WorldRect area = {data->destination[0], data->destination[1], data->destination[2], data->destination[3]};
    if (UdxImage *picture = FillEntryImage(data->imageEntry))
        UdxDrawBitmap(context, picture, &area);
    else if (data->source != nullptr)
        VectorPlayEntry(data->source->tiled.picture, context, &area);
    MemUnlock(vectorData);
    return 1;
}
