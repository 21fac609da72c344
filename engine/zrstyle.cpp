/* Style sheets. No style-sheet file is read yet, so a map has none unless one is
 * given to it; what is given is freed with the map. */
#include "zrmap.h"

ZrStyleSheetRecord *_ZrStyleSheetRead(ZrMapRecord *, const char *) { return nullptr; }

void _ZrStyleSheetFree(ZrStyleSheetRecord *sheet) {
    if (!sheet) return;
    const int32_t count = sheet->count < ZR_STYLE_RANGES ? sheet->count : ZR_STYLE_RANGES;
    for (int32_t i = 0; i < count; ++i) _ZrFree(sheet->ranges[i].styles);
    _ZrFree(sheet);
}

void dl_reset_rendition(ZrMapRecord *map, int freeLayers) {
    if (!map) return;
    if (freeLayers) _ZrFree(map->feature.layers);
    map->feature.styleClass = 0;
    map->feature.classStyles = nullptr;
    map->feature.layers = nullptr;
    map->feature.flags = 0;
}
