// Fill colours through a colour chain (least form).
#include "udxfillconv.h"

#include <cstring>

#include "clrxform.h"
#include "fillrec.h"

namespace {
// Copies a fill record according to its type, then runs the copied colours through the chain in
// place, using Pass for each. With a null chain, or when a conversion fails, the colour stays as
// it was copied.
void Pass(ClrChain *chain, ClrColor *color) {
    ClrColor out;
    if (chain != nullptr && ClrChainApplyColor(chain, color, &out)) *color = out;
}
}  // namespace

int UdxConvertFillColors(const FillRecord *source, FillRecord *destination, ClrChain *chain) {
    // Only a null record gives 0; a null chain is accepted and yields a plain copy.
    if (source == nullptr || destination == nullptr) return 0;
    switch (source->type) {
        case FILL_UNIFORM:
            std::memcpy(destination, source, FILL_SIZE_UNIFORM);
            Pass(chain, &destination->uniform.color);
            break;
        case FILL_FOUNTAIN: {
            uint32_t stops = source->fountain.stopCount;
            if (stops > FOUNTAIN_MAX_STOPS) stops = FOUNTAIN_MAX_STOPS;
            std::memcpy(destination, source, FountainUsedSize(stops));
            for (uint32_t i = 0; i < stops; ++i) Pass(chain, &destination->fountain.stops[i].color);
            break;
        }
        case FILL_MONOBITMAP1:
        case FILL_MONOBITMAP2:
            std::memcpy(destination, source, FILL_SIZE_TWOCOLOR);
            Pass(chain, &destination->twoColor.foreground);
            Pass(chain, &destination->twoColor.background);
            break;
        case FILL_POSTSCRIPT:
            std::memcpy(destination, source, FILL_SIZE_POSTSCRIPT);
            break;
        // Nothing is written for these types, yet the result is still 1, so the caller must check
        // the type itself to know that the destination is unchanged.
        case FILL_COLORBITMAP:
        case FILL_VECTOR:
        case FILL_TEXTURE:
            break;
        default:
            std::memset(destination, 0, FILL_SIZE_NONE);
            break;
    }
    return 1;
}
