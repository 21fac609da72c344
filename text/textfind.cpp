/* Find and replace over the paragraphs of one text object. A hit never spans
 * paragraphs; the search runs forward from the selection's end and, with an owner
 * window, may wrap once to the start of the text. */
#include "text/textfind.h"

#include <string>

#include "graphics/fonts/fonts.h"
#include "text/textcaret.h"
#include "text/textdraw.h"
#include "text/textedit.h"
#include "text/textparaops.h"
#include "text/textundo.h"
#include "base/base.h"

namespace {

// Falls back when the string is missing and also when it loads empty, so a box never shows up
// blank for lack of a resource.
const char *Text(unsigned id, const char *fallback) {
    const char *s = LoadStr(id);
    return s && *s ? s : fallback;
}

int AskBox(HWND owner, unsigned textId, const char *fallback, UINT style) {
    // The caption is loaded after the text: the loader may hand out one shared buffer.
    std::string text = Text(textId, fallback);
    std::string caption = Text(TEXT_FIND_CAPTION, "Find");
    return UiMessageBox(owner, text.c_str(), caption.c_str(), style);
}

// The range variables go in as the bounds to search, from `from` to the paragraph's end, and come
// back as the bounds of the hit. The caller's start and end are written only on a hit.
bool SearchParagraph(TextObject *o, int32_t p, int32_t from, const uint16_t *pattern, int exact, int32_t *start,
                     int32_t *end) {
    TextParagraph *para = o->paragraphs.items[p];
    int32_t f = from, t = para->charCount;
    if (!FindCodesInParagraph(para, pattern, exact, &f, &t)) return false;
    *start = f;
    *end = t;
    return true;
}

// The old highlight has to go before the selection changes, because hiding it works from the
// selection still stored. The anchor lands on the hit's start and the caret on its end, so the
// next search from the selection's end carries on behind this hit.
void SelectHit(TextObject *o, CGIContext *ctx, int32_t p, int32_t start, int32_t end) {
    if (ctx) {
        ShowTextSelection(o, ctx, 0, 1, -1);
        LayoutAndDrawUntil(o, ctx, p, 2);
    }
    TextSelection &s = o->editState->selection;
    s.anchorParagraph = s.caretParagraph = p;
    s.anchorChar = start < 0 ? 0 : start;
    s.caretChar = end < 0 ? 0 : end;
    if (ctx) ShowTextSelection(o, ctx, 1, 1, -1);
}

}  // namespace

bool FindTextString(TextObject *o, CGIContext *ctx, const uint16_t *pattern, int fromStart, int matchCase,
                    HWND owner) {
    if (!o || !o->editState || !pattern || FMCodeStrLen(pattern) == 0 || o->paragraphs.count <= 0) return false;
    int32_t P0 = 0, C0 = 0;
    if (!fromStart) GetTextSelectionEnd(&o->editState->selection, &P0, &C0);
    if (P0 < 0) P0 = 0;
    if (C0 < 0) C0 = 0;
    // The stop mark: a wrapped hit in the starting paragraph must begin before it.
    const int32_t stopP = P0, stopC = C0 - 1;
    const int exact = matchCase ? 1 : 0;
    int32_t start = 0, end = 0;
    for (int32_t p = P0; p < o->paragraphs.count; ++p) {
        // Only the first paragraph is searched from the selection's end; later ones start at 0.
        if (SearchParagraph(o, p, p == P0 ? C0 : 0, pattern, exact, &start, &end)) {
            SelectHit(o, ctx, p, start, end);
            return true;
        }
    }
    // Without an owner there is nobody to ask, so the search ends here with neither a wrap nor a
    // message.
    if (!owner) return false;
    if (AskBox(owner, TEXT_FIND_WRAP_QUESTION, "The end of the text was reached. Continue from the start?",
               MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return false;
    for (int32_t p = 0; p < o->paragraphs.count && p <= stopP; ++p) {
        if (!SearchParagraph(o, p, 0, pattern, exact, &start, &end)) continue;
        // Paragraphs before the starting one accept any hit. With the selection ending at 8 the
        // mark is 7: in the starting paragraph a hit at 6 is taken, one at 7 is not, and the loop
        // ends in the not-found message.
        if (p < stopP || start < stopC) {
            SelectHit(o, ctx, p, start, end);
            return true;
        }
        break;
    }
    AskBox(owner, TEXT_FIND_NOT_FOUND, "The text was not found.", MB_OK | MB_ICONEXCLAMATION);
    return false;
}

// Returns 1 when done and 0 on bad arguments or a failed insertion. A selection inside one
// paragraph is exchanged in place and the new text stays selected; adaptCase matters only on that
// path.
int ReplaceTextSelection(TextObject *o, CGIContext *ctx, const uint16_t *replacement, int adaptCase) {
    if (!o || !o->editState || !replacement) return 0;
    TextEditState *es = o->editState;
    const TextSelection s = es->selection;
    const bool selected = s.anchorParagraph != s.caretParagraph || s.anchorChar != s.caretChar;
    if (selected && s.anchorParagraph == s.caretParagraph && s.anchorParagraph >= 0 &&
        s.anchorParagraph < o->paragraphs.count) {
        const int32_t P = s.anchorParagraph;
        // The caret may stand before the anchor: anchor 9 and caret 4 give the range 4 to 9.
        const int32_t start = s.anchorChar < s.caretChar ? s.anchorChar : s.caretChar;
        const int32_t end = s.anchorChar < s.caretChar ? s.caretChar : s.anchorChar;
        if (ctx) ShowTextSelection(o, ctx, 0, 1, -1);
        ReplaceCodesInParagraph(o->paragraphs.items[P], start, end, replacement, adaptCase);
        es->selection.anchorParagraph = es->selection.caretParagraph = P;
        es->selection.anchorChar = start;
        // Three codes put in at 4 leave 4 to 7 selected, whatever the length of the old text.
        es->selection.caretChar = start + FMCodeStrLen(replacement);
        // If no line holds the position, everything from the first line on is marked.
        int32_t line = TextLineForPosition(o, P, start);
        if (line < 0) line = 0;
        MarkTextLines(o, line, 3);
        if (ctx) {
            // The first call draws as far as the changed paragraph, the iterator then carries on
            // with the rest. Without a context the lines just stay marked for a later layout.
            LayoutAndDrawUntil(o, ctx, P, 2);
            if (TextLineIterator *it = CreateLineIterator(o)) ContinueLayoutAndDraw(o, ctx, it);
        }
        es->editFlags |= TEXT_EDIT_MODIFIED | TEXT_EDIT_SELECTION_MOVED;
        return 1;
    }
    // A caret, or a selection over paragraphs: typed one code at a time, the first
    // replacing the selection.
    for (const uint16_t *c = replacement; *c; ++c)
        if (InsertTextChar(o, *c, ctx, nullptr) == 1) return 0;
    return 1;
}
