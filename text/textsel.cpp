/* Selections: an anchor and a caret, not kept in order. Replacing an end picks the
 * caret on ties, so an empty selection keeps its anchor where it began. */
#include "text/text.h"
#include "text/textcommon.h"

namespace {

// Negative when the anchor is the earlier end, positive when it is the later one, 0 when both ends
// coincide. The getters and setters below compare afresh on each call, so the end that counts as
// the start can change between two calls.
int AnchorVsCaret(const TextSelection *s) {
    return TextComparePositions(s->anchorParagraph, s->anchorChar, s->caretParagraph, s->caretChar);
}

}  // namespace

TextSelection *ClearTextSelection(TextSelection *selection) {
    selection->anchorParagraph = selection->anchorChar = 0;
    selection->caretParagraph = selection->caretChar = 0;
    return selection;
}

TextSelection *CopyTextSelection(TextSelection *selection, const TextSelection *source) {
    *selection = *source;
    return selection;
}

void GetTextSelectionStart(const TextSelection *s, int32_t *paragraph, int32_t *character) {
    const bool anchor = AnchorVsCaret(s) < 0;
    // Either output pointer may be null when the caller needs just one half of the position.
    if (paragraph) *paragraph = anchor ? s->anchorParagraph : s->caretParagraph;
    if (character) *character = anchor ? s->anchorChar : s->caretChar;
}

void GetTextSelectionEnd(const TextSelection *s, int32_t *paragraph, int32_t *character) {
    const bool anchor = AnchorVsCaret(s) > 0;
    if (paragraph) *paragraph = anchor ? s->anchorParagraph : s->caretParagraph;
    if (character) *character = anchor ? s->anchorChar : s->caretChar;
}

void SetTextSelectionStart(TextSelection *s, int32_t paragraph, int32_t character) {
    // With both ends at (0,5), setting the start to (0,2) moves the caret; setting the end to
    // (0,8) then finds the anchor later and moves that, giving 2 to 8.
    if (AnchorVsCaret(s) < 0) {
        s->anchorParagraph = paragraph;
        s->anchorChar = character;
    } else {
        s->caretParagraph = paragraph;
        s->caretChar = character;
    }
}

void SetTextSelectionEnd(TextSelection *s, int32_t paragraph, int32_t character) {
    if (AnchorVsCaret(s) > 0) {
        s->anchorParagraph = paragraph;
        s->anchorChar = character;
    } else {
        s->caretParagraph = paragraph;
        s->caretChar = character;
    }
}

void CollapseTextSelection(TextSelection *s, int toStart) {
    int32_t p, c;
    // Read into locals before either end is written, since overwriting one end would change the
    // comparison.
    if (toStart) GetTextSelectionStart(s, &p, &c);
    else GetTextSelectionEnd(s, &p, &c);
    s->anchorParagraph = s->caretParagraph = p;
    s->anchorChar = s->caretChar = c;
}
