/* The progress callback: how a long operation tells whoever started it how far it has
 * come. It receives (percentage of the whole, the caller's user value) and answers 0 to
 * stop the operation, anything else to go on. An operation below the window kit takes
 * one (null: it tells nobody) and never opens a window: the window kit's callers hand in
 * the progress window's (ProgressWindowCallback), and the progress window itself mirrors
 * its run to one (ProgressBegin). */
#ifndef NORVA_BASE_PROGRESSCB_H
#define NORVA_BASE_PROGRESSCB_H

#include <cstdint>

typedef int32_t (*ProgressCallback)(int32_t value, int32_t userValue);

#endif
