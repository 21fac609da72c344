/* Hookup state shared by the settings and the row conversions. */
#ifndef NORVA_COLOUR_CLRCMSPRIV_H
#define NORVA_COLOUR_CLRCMSPRIV_H

#include "graphics/colour/clrcms.h"

struct CmsTransformRecord {
    int ready;
    int failed;
    uint8_t *planes[3];  // blue, green, red outputs of the slot's grid
    uint32_t planeSize;
};

struct CmsHookup {
    int users;
    CmsHandle *handles;  // one per slot while the hookup runs
    CmsTransformRecord records[CMS_SLOT_COUNT];
    int rgbState, cmykState, thirdState;
    int proofKindRead;
    int32_t proofKind;
    int renderMode, fixedRenderMode;
    int gamutMarking;
    ClrColor gamutColor;
};

extern CmsHookup g_cms;

#endif
