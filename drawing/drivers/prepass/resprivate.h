/* Shared by the pre-pass and its bounds device. Private to the library. */
#ifndef NORVA_DRAWING_DRIVERS_PREPASS_RESPRIVATE_H
#define NORVA_DRAWING_DRIVERS_PREPASS_RESPRIVATE_H

#include "graphics/records/records.h"

/* An outline that strokes: given, and not of the kind "no outline". */
inline bool ResOutlineDrawn(const OutlineRecord *outline) { return outline && !(outline->flags & 1); }

#endif
