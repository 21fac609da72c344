/* Minimal form: nothing in the engine sets a clip record yet, so only the empty record
 * is released; any other is reported as not released (0). */
#include "bmpareafill.h"

int BmpDestroyContextClip(void *record)
{
    return record ? 0 : 1;
}
