// The metafile devices and the embedded-metafile player, registered in the drawing
// interface's table on top of the built-in drivers.
#include "metafile/players/metastart.h"

#include <iterator>

#include "metafile/writers/mfwriters.h"
#include "drawing/drawing.h"
#include "drawing/drivers/builtin.h"
#include "metafile/players/nmxplayer.h"

namespace {
// Starts not yet matched by a stop; the rows and the player go in when this leaves 0 and come out
// when it returns to 0.
int g_uses = 0;
// True when PlayEmbedded took an empty slot, so the last stop knows whether there is a player of
// its own to take out.
bool g_playerRegistered = false;

UdxDriverRow g_metafileDrivers[] = {
    {UDX_DEV_TOKEN_META, UdxMakeMetafileDriver, false},
    {UDX_DEV_BINARY_META, UdxMakeBinaryMetafileDriver, false},
};

int PlayEmbedded(MetaStream *stream, UdxFront *context) {
    NmxPlayer *player = NmxPlayerCreate(stream);
    if (!player) return 1;
    const int played = NmxPlayerPlayAll(player, context);
    NmxPlayerFree(player);
    return played;
}
}  // namespace

int UdxStartMetafiles(void) {
    UdxStartDrivers();
    if (g_uses++ == 0) {
        UdxStartDriverRows(g_metafileDrivers, static_cast<int>(std::size(g_metafileDrivers)));
        // Registering hands back the player it displaced, so the slot is inspected by swapping:
        // one that was there already goes straight back in below.
        UdxMetafilePlayer previous = UdxRegisterMetafilePlayer(PlayEmbedded);
        g_playerRegistered = previous == nullptr;
        if (previous) UdxRegisterMetafilePlayer(previous);
    }
    return 1;
}

int UdxStopMetafiles(void) {
    if (g_uses == 0) return 1;  // one stop too many changes nothing
    if (--g_uses == 0) {
        UdxStopDriverRows(g_metafileDrivers, static_cast<int>(std::size(g_metafileDrivers)));
        if (g_playerRegistered) {
            // The same swap in reverse; a different player registered since the start is put back
            // instead of being cleared.
            UdxMetafilePlayer current = UdxRegisterMetafilePlayer(nullptr);
            if (current != PlayEmbedded) UdxRegisterMetafilePlayer(current);
            g_playerRegistered = false;
        }
    }
    UdxStopDrivers();
    return 1;
}
