/* Line breaking: where a line that starts at a given character ends, at a space, after
 * a hyphen, after a wide character, at a forced break, at a hyphenation point or, when
 * nothing else works, after the last character that fits; then the line's widths,
 * offset and justification. */
#include <cctype>

#include "text/proofmgr.h"
#include "text/text.h"

namespace {

// Program-wide. While it is set, HyphenationPoint asks it for the division and leaves the proofing
// manager alone.
TextHyphenPointProc g_hyphenPointProc = nullptr;

/* The paragraph values the breaker reads, with the active override laid over them. */
struct BreakValues {
    uint32_t alignment;
    int32_t indents[4];
    TextHyphenationRecord hyphenation;
};

void ReadBreakValues(const TextFormatRecord *f, const TextFormatRecord *ov, BreakValues *v) {
    v->alignment = (ov && (ov->groupMask & TF_ALIGNMENT)) ? ov->alignment : f->alignment;
    // The order must match the indents array: bullet, right, first line, left. Each has its own
    // mask bit, so an override can replace one indent and leave the other three to the style.
    static const uint32_t groups[4] = {TF_INDENT_BULLET, TF_INDENT_RIGHT, TF_INDENT_FIRST, TF_INDENT_LEFT};
    for (int k = 0; k < 4; k++) v->indents[k] = (ov && (ov->groupMask & groups[k])) ? ov->indents[k] : f->indents[k];
    v->hyphenation = (ov && (ov->groupMask & TF_HYPHENATION)) ? ov->hyphenation : f->hyphenation;
}

bool InCodeSet(const int16_t *set, int32_t length, int capacity, uint16_t code) {
    // The stored length is held to the array's capacity, so a larger value cannot make the loop
    // read past the set. A length of zero or less finds nothing.
    if (length > capacity) length = capacity;
    for (int32_t k = 0; k < length; k++)
        if (static_cast<uint16_t>(set[k]) == code) return true;
    return false;
}

}  // namespace

void SetTextHyphenPointProc(TextHyphenPointProc proc) { g_hyphenPointProc = proc; }

// Moves the break b back while the character after it is in set 1 (may not start a line) or b
// itself is in set 2 (may not end one). With b = 14, character 15 in set 1 and 13 in set 2, b goes
// to 13 and then to 12. The result is start - 1 when no place is left.
int32_t TextParagraph::ApplyFarEastBreakRules(int32_t start, int32_t b) const {
    const TextFrameRecord *fr = frameRecord;
    if (!fr) return b;
    const bool set1 = (fr->japaneseFlags & 0x2) != 0, set2 = (fr->japaneseFlags & 0x4) != 0;
    const int32_t n = charCount;
    for (;;) {
        if (b < start) return start - 1;
        if (!set1 && !set2) return b;
        if (b < n - 1 && set1 && InCodeSet(fr->codeSet1, fr->codeSet1Length, 152, Cell(b + 1)->code)) {
            b--;
            continue;
        }
        if (b >= n) return b;
        if (set2 && InCodeSet(fr->codeSet2, fr->codeSet2Length, 52, Cell(b)->code)) {
            b--;
            continue;
        }
        return b;
    }
}

// Returns the index of the first character that no longer fits, so start itself means that nothing
// fitted.
int32_t TextParagraph::MeasureFit(int32_t start, int32_t available, int32_t *width, int *hasTab, int resetTabs,
                                  int onPath, const TextFormatRecord *format) {
    const TextFrameRecord *fr = frameRecord;
    const uint32_t flags = fr ? fr->frameFlags : 0;
    // Free text has no right edge unless it is edited in place. Without an edge, just a carriage
    // return or the paragraph's end stops the loop.
    const bool bounded = !(flags & FRAME_FREE_TEXT) || (flags & FRAME_IN_PLACE);
    const bool hang = JapaneseMode() && fr && (fr->japaneseFlags & 0x8);
    const TextJustify none = {TEXT_NO_JUSTIFY, 0, 0};
    int64_t sum = 0, before = 0;
    int32_t own = 0;
    int32_t i = start < 0 ? 0 : start;
    *hasTab = 0;
    for (; i < charCount; i++) {
        TextCell *c = Cell(i);
        if (c->code == 13 && i > start && !onPath) break;
        if (c->code == 9) {
            *hasTab = 1;
            // Tabs count as zero in the first pass. The second pass, with resetTabs 0, keeps the
            // widths SetTabWidths has set in between.
            if (resetTabs) c->advance = 0;
        }
        const int32_t mine = (c->code < 32 && c->code != 9) ? 0 : c->advance;
        const bool hangs = hang && InCodeSet(fr->codeSet3, fr->codeSet3Length, 52, c->code);
        // Blanks and control codes other than the tab do not end the line, so blanks may run past
        // the edge. Characters of the hanging set may do so too.
        if (bounded && (c->code > 32 || c->code == 9) && !hangs && sum + mine > available) break;
        // The last character counts with its bare advance, without what GetCharAdvance adds after
        // it. With three characters of advance 10 that GetCharAdvance makes 12, the width is 24 +
        // 10 = 34, not 36.
        before = sum;
        own = mine;
        sum += GetCharAdvance(i, none, format);
    }
    *width = i > start ? static_cast<int32_t>(before + own) : 0;
    return i;
}

int TextParagraph::BreakLine(int32_t start, int32_t width, TextLineBreak *out, int applyLeftIndent,
                             int applyRightIndent, int onPath) {
    return BreakLineAt(start, width, 0, out, applyLeftIndent, applyRightIndent, onPath);
}

// Returns 0 when no line can be placed, and out may then be partly written. The offset is room
// taken from the width in advance; FinishLine uses it to break a line again.
int TextParagraph::BreakLineAt(int32_t start, int32_t width, int32_t offset, TextLineBreak *out,
                               int applyLeftIndent, int applyRightIndent, int onPath) {
    const uint32_t flags = frameRecord ? frameRecord->frameFlags : 0;
    const bool freeText = (flags & FRAME_FREE_TEXT) != 0;
    int32_t available = width - offset;
    if (available <= 0) {
        if (!freeText) return 0;
        available = 0;
    }
    out->x = 0;
    const int32_t n = charCount;
    if (n == 0) return FinishLine(start, -1, applyLeftIndent, applyRightIndent, 0, available, width, out, onPath);

    BreakValues v;
    int32_t last;
    int hyphenated = 0;
    {
        TextStyleAccess s(this, styleNumber);
        const TextFormatRecord *f = s.Get();
        ReadBreakValues(f, ActiveOverride(), &v);
        if (applyLeftIndent) {
            int32_t indent;
            // The first line takes the bullet indent if the paragraph opens with a bullet cell,
            // otherwise the first-line indent. Later lines take the left indent.
            if (start == 0) indent = CellKind(Cell(0)) == CELL_KIND_BULLET ? v.indents[0] : v.indents[2];
            else indent = v.indents[3];
            out->x = indent;
            available -= indent;
        }
        if (applyRightIndent) available -= v.indents[1];
        if (available <= 0) {
            if (!freeText) return 0;
            available = 0;
        }
        int hasTab = 0;
        int32_t fit = MeasureFit(start, available, &out->width, &hasTab, 1, onPath, f);
        if (fit == start) return 0;
        if (hasTab && !freeText) {
            // Tab widths depend on the line's contents and origin, so they are set for the
            // characters that fitted with zero tabs. The text is then measured again, and now
            // fewer may fit.
            SetTabWidths(start, fit, out->x, v.alignment == 2 || v.alignment == 3);
            fit = MeasureFit(start, available, &out->width, &hasTab, 0, onPath, f);
            if (fit == start) return 0;
        }
        last = fit >= n ? n - 1 : fit - 1;
        // A break is looked for only when the cut would fall inside a word. It is not needed at
        // the paragraph's end, in free text, after a blank or before a carriage return.
        if (fit < n && !freeText && Cell(last)->code > 32 && !(last + 1 < n && Cell(last + 1)->code == 13)) {
            int32_t w = last;
            // In "the quick" with last at the i, index 6, w stops at the blank, index 3, and the
            // next line starts with q. If w reaches start, no earlier break was found.
            while (w > start) {
                const uint16_t code = Cell(w)->code;
                if (code == 45 || code <= 32 || IsWideChar(w)) break;
                w--;
            }
            bool done = false;
            // Hyphenation is tried before the break at w is accepted, as it can keep part of the
            // next word on this line. A hyphen or wide character at w is itself a good place to
            // break.
            if (v.hyphenation.enabled && Cell(w)->code != 45 && !IsWideChar(w)) {
                const int32_t point = HyphenationPoint(start, w, last, available, out->width, v.hyphenation, f);
                if (point >= start) {
                    last = point;
                    hyphenated = 1;
                    done = true;
                }
            }
            if (!done) {
                if (w == start) {
                    const TextEnvironment *env = Environment();
                    const int32_t minimum = env ? env->descriptor.minForcedBreak : 0;
                    // A word with no break in it is cut after the last character that fits, unless
                    // that would leave fewer characters than the environment's minimum. Then no
                    // line is made.
                    if (last - start + 1 < minimum) return 0;
                } else {
                    if (IsWideChar(w)) {
                        const int32_t b = ApplyFarEastBreakRules(start, w);
                        // A break moved in front of the line's start would make no
                        // progress: keep the cut after the last fitting character.
                        if (b >= start) last = b;
                    } else {
                        last = w;
                    }
                }
            }
        }
    }
    return FinishLine(start, last, applyLeftIndent, applyRightIndent, hyphenated, available, width, out, onPath);
}

// Returns the index of the last character to stand before the hyphen, or -1 to leave the word
// whole.
int32_t TextParagraph::HyphenationPoint(int32_t start, int32_t w, int32_t last, int32_t available, int32_t width,
                                        const TextHyphenationRecord &h, const TextFormatRecord *f) {
    TextEnvironment *env = Environment();
    if (!g_hyphenPointProc) {
        CProofMgr *pm = env ? env->proofingManager : nullptr;
        if (!pm) return -1;
        if (!pm->IsSessionOpen()) pm->OpenSession();
        if (!pm->IsHyphenationOpen()) return -1;
    }
    int32_t i = w;
    while (Cell(i)->code <= 32 && i < last) i++;
    const TextJustify none = {TEXT_NO_JUSTIFY, 0, 0};
    int64_t p = 0;
    for (int32_t k = start; k < i; k++) p += GetCharAdvance(k, none, f);
    // The word is divided only if it starts before the hyphenation zone. With 1000 available and a
    // zone of 200, a word starting at 850 moves down whole and one starting at 700 is tried.
    if (p >= static_cast<int64_t>(available) - h.zone) return -1;
    const uint16_t first = Cell(i)->code;
    if (!h.hyphenateCapitals && first < 128 && std::isalpha(first) && std::toupper(first) == first) return -1;
    TextLayoutContext *lc = layoutContext;
    if (!lc) return -1;
    // The buffer keeps room for a closing 0: a longer word is not hyphenated.
    int32_t length = 0;
    // The whole word is copied, including the part beyond the line's end, because its full length
    // is needed for the minimum lengths and the division.
    for (int32_t k = i; k < charCount && Cell(k)->code > 32; k++) {
        if (length >= TEXT_WORD_BUFFER - 1) return -1;
        lc->wordBuffer[length++] = Cell(k)->code;
    }
    lc->wordBuffer[length] = 0;
    lc->wordLength = length;
    const int32_t minLength = h.minWord > h.minBefore + h.minAfter ? h.minWord : h.minBefore + h.minAfter;
    if (length < minLength) return -1;
    int32_t j = last - i + 1;
    int64_t room = static_cast<int64_t>(available) - width;
    // Gives up characters from the end until the hyphen fits in the room they free. With 3 units
    // left, a hyphen of 6 and a last character of 5, one step back makes the room 8. The loop goes
    // no lower than four characters.
    while (j > 4) {
        const int32_t c = i + j - 1;
        if (CellEntry(c)->hyphenWidth <= room) break;
        room += Cell(c)->advance;
        j--;
    }
    // The division must leave minAfter characters for the next line and must not lie beyond what
    // fits on this one.
    const int32_t limit = length - h.minAfter < j ? length - h.minAfter : j;
    if ((h.minBefore > 0 ? h.minBefore : 0) > limit) return -1;
    int point;
    if (g_hyphenPointProc) point = g_hyphenPointProc(lc->wordBuffer, length, limit);
    else point = env->proofingManager->CheckWord(lc->wordBuffer, length, limit);
    if (point < 0 || point < h.minBefore || point > limit) return -1;
    // The point counts the characters before the hyphen: with the word at 20 and a point of 3, the
    // line ends at 22.
    return i + point - 1;
}

int TextParagraph::FinishLine(int32_t start, int32_t last, int applyLeftIndent, int applyRightIndent,
                              int hyphenated, int32_t available, int32_t width, TextLineBreak *out, int onPath) {
    const int32_t n = charCount;
    const TextJustify none = {TEXT_NO_JUSTIFY, 0, 0};
    out->lastIndex = last;
    out->hyphenated = hyphenated;
    out->justify = none;
    if (last < start) {
        out->width = out->inkWidth = 0;
        return 1;
    }
    TextStyleAccess s(this, styleNumber);
    const TextFormatRecord *f = s.Get();
    BreakValues v;
    ReadBreakValues(f, ActiveOverride(), &v);
    // Trailing blanks belong to the line's width but not to its ink. Alignment uses the ink, so
    // they do not push a centred or right-aligned line to the left.
    int32_t inkLast = last;
    while (inkLast > start && Cell(inkLast)->code <= 32) inkLast--;
    int64_t sum = 0, ink = 0;
    for (int32_t k = start; k < last; k++) {
        if (k == inkLast) ink = sum + Cell(k)->advance;
        sum += GetCharAdvance(k, none, f);
    }
    if (inkLast == last) ink = sum + Cell(last)->advance;
    sum += Cell(last)->advance;
    if (hyphenated) {
        int32_t c = inkLast < 0 ? 0 : inkLast;
        if (c > n - 1) c = n - 1;
        // The hyphen has no cell of its own, so its width is added to the ink here and is not part
        // of out->width.
        ink += CellEntry(c)->hyphenWidth;
    }
    out->width = static_cast<int32_t>(sum);
    out->inkWidth = static_cast<int32_t>(ink);
    const uint32_t flags = frameRecord ? frameRecord->frameFlags : 0;
    const bool freeText = (flags & FRAME_FREE_TEXT) != 0;
    const bool unbounded = freeText && !(flags & FRAME_IN_PLACE);
    int32_t slack;
    if (unbounded && v.alignment != 4 && v.alignment != 5) {
        // Without an edge the origin is the anchor: with an ink width of 80, a centred line moves
        // by -40 and a right-aligned one by -80.
        slack = -out->inkWidth;
    } else {
        slack = available - out->inkWidth;
        if (slack < 0) slack = 0;
    }
    switch (v.alignment) {
        case 1: {
            // Left with overhang: the line moves right by as much as its ink starts
            // left of its origin; frame text that then overfills is broken again with
            // that much less room (once: a second overfill keeps the line).
            static int rebreaking = 0;
            RECT box;
            GetCharBoxes(start, last, 0, 0, none, 0, &box);
            out->x -= box.left;
            const int32_t d = -box.left;
            // With a width of 100, ink of 98 and an overhang of 5, only 95 remain and the line is
            // broken again with offset 5. That call sets out->x afresh and comes back through here
            // with the guard set, so it cannot recurse further.
            if (!freeText && d > 0 && width - d < out->inkWidth && !rebreaking) {
                rebreaking = 1;
                const int r = BreakLineAt(start, width, d, out, applyLeftIndent, applyRightIndent, onPath);
                rebreaking = 0;
                return r;
            }
            break;
        }
        case 2:
            out->x += slack >> 1;
            break;
        case 3:
            out->x += slack;
            break;
        case 4:
        case 5:
            // Alignment 4 leaves the last line of frame text unjustified, while 5 stretches that
            // one too. The stretch ends at inkLast, so trailing blanks take no share of it.
            if (freeText || last < n - 1 || v.alignment == 5) JustifyLine(start, inkLast, slack, &out->justify, f);
            break;
        default:
            break;
    }
    return 1;
}
