/* Typing assistance: corrections of the word just finished or the quote just typed.
 * Minimal form until the corrections themselves come with the text tool: the index
 * comes back unchanged, so typing and splitting run their whole course. */
#include "text.h"

int ApplyTypingAssist(TextParagraph *paragraph, int32_t index, int force) {
    (void)paragraph;
    (void)force;
    return index;
}
