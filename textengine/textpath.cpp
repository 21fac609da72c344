/* Text on a path: the path record that a text object keeps while its text follows a
 * path. Fitting and drawing along the path come with the path text itself; until then
 * an object has no path record to copy. */
#include <cstdlib>

#include "text.h"

int CopyTextPath(TextObject *target, const TextObject *source) {
    (void)target;
    return source && source->editState && !source->editState->pathRecord;
}

void DestroyTextPathRecord(void *record) { std::free(record); }
