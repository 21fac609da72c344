/* Line layout bookkeeping: the layout states that edits leave on lines. */
#include "text/text.h"

// The state is a number from 0 to 7 in bits 2 to 4 of lineFlags.
int GetTextLineState(const TextLineRecord *line) { return static_cast<int>((line->lineFlags >> 2) & 7); }

void SetTextLineState(TextLineRecord *line, int state) {
    line->lineFlags = (line->lineFlags & ~0x1cu) | ((static_cast<uint32_t>(state) & 7) << 2);
}

// Lowers lastValidLine to the line before the change and never raises it. A first line past the
// end marks nothing.
void MarkTextLines(TextObject *object, int32_t first, int state) {
    if (!object || !object->editState) return;
    TextEditState *es = object->editState;
    const int32_t count = object->lines.count;
    if (first >= count) {
        if (es->lastValidLine > count - 1) es->lastValidLine = count - 1;
        return;
    }
    if (first < 0) first = 0;
    // A further segment of a band goes back to the band's first segment.
    while (first > 0 && (object->lines.items[first]->lineFlags & 0x2)) first--;
    if (es->lastValidLine > first - 1) es->lastValidLine = first - 1;
    if (es->lastValidLine < -1) es->lastValidLine = -1;
    // State 3 is a request, not a stored value: this line and those after it get state 2.
    if (state == 3) {
        for (int32_t i = first; i < count; i++) SetTextLineState(object->lines.items[i], 2);
        return;
    }
    TextLineRecord *line = object->lines.items[first];
    const int now = GetTextLineState(line);
    // A stronger state already on the line stays, and further segments of the band (flag 0x2) take
    // the same value.
    const int value = state > now ? state : now;
    SetTextLineState(line, value);
    for (int32_t i = first + 1; i < count && (object->lines.items[i]->lineFlags & 0x2); i++)
        SetTextLineState(object->lines.items[i], value);
}
