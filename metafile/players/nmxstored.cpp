// One page of a binary metafile kept in the block store, mapped onto a destination.
#include "metafile/players/nmxstored.h"

#include "base/base.h"
#include "metafile/stream/mfstream.h"
#include "metafile/writers/mfwriters.h"
#include "metafile/players/nmxplayer.h"
#include "drawing/drawing.h"

// Opens the store entry as a stream, builds a player on it and plays the page with the picture's
// extent mapped onto the destination. Each step runs only if those before it succeeded, and the
// first error is returned.
int NmxPlayStoredPage(uint32_t entry, int page, const WorldRect *destination, UdxFront *target) {
    if (!entry || !destination || !target) return NMX_BAD_ARGUMENT;
    HMMIO file = BlkOpen(entry, 0);
    if (!file) return NMX_BAD_ARGUMENT;
    MetaStream stream;
    if (!OpenMetaStream(file, META_HANDLE_STREAM, 1, &stream)) {
        BlkClose(file);
        return NMX_BAD_ARGUMENT;
    }
    NmxPlayerOptions options = {};
    options.embedId = static_cast<int32_t>(entry);
    NmxPlayer *player = NmxPlayerCreateEx(&stream, &options);
    int r = player ? NMX_OK : NMX_BAD_ARGUMENT;
    WorldRect extent = {};
    if (r == NMX_OK) r = NmxPlayerGetExtent(player, &extent);
    bool pushed = false;
    if (r == NMX_OK) {
        r = target->PushMappingMode(&extent, destination);
        pushed = r == 0;
    }
    if (r == NMX_OK) r = NmxPlayerPlayPage(player, page, target);
    if (pushed) target->PopMappingMode();
    // Released in reverse order of opening: the player before its stream, the stream before the
    // handle beneath.
    NmxPlayerFree(player);
    CloseMetaStream(&stream);
    BlkClose(file);
    return r;
}
