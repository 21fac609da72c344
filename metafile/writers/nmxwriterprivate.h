// Private to the metafile writer: value helpers and internal records its parts share.
#ifndef NMXWRITERPRIVATE_H
#define NMXWRITERPRIVATE_H

#include "metafile/writers/nmxwriter.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/base.h"
#include "graphics/bitmap/bitmap.h"
#include "graphics/gdi/gdi.h"
#include "print/procs/psprocs.h"

namespace nmxw {

/* A tagged structure: section 1 (or n) ... closing 255; no-ops in 16-bit files. */
void Sec(NmxValueWriter &w, int n);

void EndSec(NmxValueWriter &w);

void End255(NmxValueWriter &w);

void ZeroRect(NmxValueWriter &w);

/* The internal record of a lens entry, kept in the procedure table. */
struct LensRecord {
    int16_t containerKind, page, number;
    int32_t containerOffset, recordOffset;
    int16_t hasArea;
    int32_t area[4];
};

void Matrix(NmxValueWriter &w, const AffineMatrix *m);

}  // namespace nmxw

#endif
