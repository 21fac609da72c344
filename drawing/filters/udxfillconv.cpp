// Fill records through a colour chain or a matrix.
#include "drawing/filters/udxfillconv.h"

#include <cstring>

#include "graphics/colour/colour.h"
#include "graphics/geometry/geometry.h"
#include "drawing/helpers/drawhelpers.h"
#include "graphics/records/records.h"
#include "base/base.h"

namespace {

// Makes changed copies of fill records and leaves the source as it is. UdxConvertFillColors copies
// as many bytes as the record's type uses and then runs the copied colours through Pass; a
// fountain that cannot be converted stop by stop goes to ExpandFountain instead. UdxTransformFill
// leaves colours alone and changes only the tile size.
void Pass(ClrChain *chain, ClrColor *color) {
    ClrColor out;
    // Without a chain, or when the chain cannot convert, the colour keeps its old value.
    if (chain != nullptr && ClrChainApplyColor(chain, color, &out)) *color = out;
}

// A fountain of 20 custom stops from the source's own ramp, each colour through the chain.
int ExpandFountain(const FillRecord *source, FillRecord *destination, ClrChain *chain) {
    MemHandle colours = 0;
    FillRecord ramp;
    // Works on a copy because the step count below must change and the source is const. The stop
    // count is capped so that an oversized value cannot copy past the record.
    std::memcpy(&ramp, source, FountainUsedSize(source->fountain.stopCount <= FOUNTAIN_MAX_STOPS
                                                    ? source->fountain.stopCount
                                                    : FOUNTAIN_MAX_STOPS));
    ramp.fountain.steps = UDX_FOUNTAIN_EXPANDED_STOPS;
    if (!ClrBuildFountainColors(0, &ramp, UDX_FOUNTAIN_EXPANDED_STOPS, &colours)) return 0;
    const ClrColor *list = static_cast<const ClrColor *>(MemLock(colours, 0));
    if (!list) {
        MemFree(colours);
        return 0;
    }
    FountainFill &f = destination->fountain;
    for (int i = 0; i < UDX_FOUNTAIN_EXPANDED_STOPS; ++i) {
        f.stops[i].color = list[i];
        Pass(chain, &f.stops[i].color);
        // Positions run 0, 5, 10 up to 95 for the twentieth stop, which is why the last one is
        // then moved to 100 to reach the end of the ramp.
        f.stops[i].position = static_cast<uint16_t>(5 * i);
        f.stops[i].reserved = 0;
    }
    f.stops[UDX_FOUNTAIN_EXPANDED_STOPS - 1].position = 100;
    f.stopCount = UDX_FOUNTAIN_EXPANDED_STOPS;
    // Custom blending makes the device use the stops just written instead of working out a ramp of
    // its own.
    f.blend = 3;
    MemUnlock(colours);
    MemFree(colours);
    return 1;
}

}  // namespace

int UdxConvertFillColors(const FillRecord *source, FillRecord *destination, ClrChain *chain) {
    if (source == nullptr || destination == nullptr) return 0;
    switch (source->type) {
        case FILL_UNIFORM:
            std::memcpy(destination, source, FILL_SIZE_UNIFORM);
            Pass(chain, &destination->uniform.color);
            break;
        case FILL_FOUNTAIN: {
            // The cap bounds both the copy and the loop over the stops.
            uint32_t stops = source->fountain.stopCount;
            if (stops > FOUNTAIN_MAX_STOPS) stops = FOUNTAIN_MAX_STOPS;
            std::memcpy(destination, source, FountainUsedSize(stops));
            const uint16_t blend = source->fountain.blend;
            // A blend round the hue circle, or a transform that mixes channels, does not
            // commute with blending: the ramp is taken first, then converted.
            if ((blend != 0 && blend != 3) || (chain && !ClrChainIsPerChannel(chain)))
                return ExpandFountain(source, destination, chain);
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
        case FILL_COLORBITMAP:
        case FILL_VECTOR:
            std::memcpy(destination, source, FILL_SIZE_TILED);
            break;
        case FILL_TEXTURE:
            std::memcpy(destination, source, FILL_SIZE_TEXTURE);
            break;
        default:
            // An unknown type leaves a cleared record, which reads as type 0, and the call still
            // answers 1.
            std::memset(destination, 0, FILL_SIZE_NONE);
            break;
    }
    return 1;
}

int UdxTransformFill(const FillRecord *source, FillRecord *destination, const AffineMatrix *matrix) {
    if (!source || !destination) return 0;
    UdxCopyFillRecord(destination, source);
    if (!matrix) return 1;
    int32_t *width = nullptr, *height = nullptr;
    // FILL_MONOBITMAP2 takes the default branch and keeps its tile size.
    switch (source->type) {
        case FILL_MONOBITMAP1:
            width = &destination->twoColor.tileWidth, height = &destination->twoColor.tileHeight;
            break;
        case FILL_COLORBITMAP:
        case FILL_VECTOR:
        case FILL_TEXTURE:
            width = &destination->tiled.tileWidth, height = &destination->tiled.tileHeight;
            break;
        default:
            return 1;
    }
    // Only the linear part acts on a size.
    POINT p[2] = {{*width, *height}, {0, 0}};
    // The size is sent through as a point together with the origin, and their difference removes
    // the shift: a width of 50 under a scale of 2 and a shift of 100 gives 200 - 100 = 100.
    MtxTransformPoints(p, matrix, 2);
    *width = p[0].x - p[1].x;
    *height = p[0].y - p[1].y;
    return 1;
}
