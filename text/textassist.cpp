/* Typing assistance: corrections of the word just finished or the quote just typed.
 * Corrections change codes in place and re-measure what they change; none of them can
 * fail the typing: whatever cannot be done leaves the text as typed. */
#include "text/textassist.h"

#include <cctype>
#include <cstring>

#include "text/acorrect.h"
#include "resources/resource.h"
#include "text/textparaops.h"
#include "base/base.h"
#include "text/textcommon.h"

namespace {

/* Word replacement edits the paragraph, which must not start another replacement. */
int g_replacing = 0;

// Holds the count up for the lifetime of one object, so the early returns of
// ReplaceAutoCorrectWord all bring it down again. Copying is deleted because a copy would
// decrement without having incremented.
struct ReplacingCount {
    ReplacingCount() { ++g_replacing; }
    ~ReplacingCount() { --g_replacing; }
    ReplacingCount(const ReplacingCount &) = delete;
    ReplacingCount &operator=(const ReplacingCount &) = delete;
};

uint16_t Code(const TextParagraph *p, int32_t i) { return p->Cell(i)->code; }
bool Bullet(const TextParagraph *p, int32_t i) { return TextCharStore::CellKind(p->Cell(i)) == CELL_KIND_BULLET; }
// The range test relies on the four quote codes, 145 to 148, being contiguous in the enum.
bool TypographicQuote(uint16_t c) { return c >= TEXT_QUOTE_LEFT_SINGLE && c <= TEXT_QUOTE_RIGHT_DOUBLE; }
// The test against 128 comes first because the C classification functions are defined for unsigned
// char values and EOF alone. Codes from 128 up therefore count as neither punctuation nor letters
// here, which is why typographic quotes have a test of their own.
bool Punct(uint16_t c) { return c < 128 && std::ispunct(c); }
bool Letter(uint16_t c) { return c < 128 && std::isalpha(c); }
bool LetterOrDigit(uint16_t c) { return c < 128 && std::isalnum(c); }

/* The system's case mapping of one single-byte character; double-byte codes have no case. */
uint16_t MapCase(uint16_t c, bool upper) {
    if (c > 0xff) return c;
    // CharUpperA and CharLowerA take a single character in place of a string when the high part of
    // the pointer is zero, and return the mapped character the same way. No memory is read through
    // this pointer.
    LPSTR one = reinterpret_cast<LPSTR>(static_cast<UINT_PTR>(c));
    return static_cast<uint16_t>(reinterpret_cast<UINT_PTR>(upper ? CharUpperA(one) : CharLowerA(one)) & 0xff);
}
/* Upper case: upper-casing leaves the character as it is (so digits and signs count). */
bool Upper(uint16_t c) { return MapCase(c, true) == c; }

/* Characters whose measures are stale after a change of code; an unmeasured paragraph
 * is measured whole later, and must not be marked measured from a part. */
void RemeasureChars(TextParagraph *p, int32_t first, int32_t last) {
    if (p->paraFlags & PARA_MEASURED) p->Measure(first, last);
}

// The callers pass i - 1 as measureFrom, so the neighbour before the changed character is measured
// again with it. For a change at index 0 that makes it -1.
void SetCode(TextParagraph *p, int32_t i, uint16_t code, int32_t measureFrom) {
    p->Cell(i)->code = code;
    RemeasureChars(p, measureFrom, i);
}

/* The word at the index with its trailing blanks; false in an empty paragraph. */
bool WordAt(const TextParagraph *p, int32_t index, int32_t *first, int32_t *last) {
    p->GetWordBounds(index, first, last);
    return *first >= 0 && *last >= *first;
}

bool SentenceEnder(uint16_t c) {
    const char *enders = LoadStr(IDS_TEXT_ASSIST_SENTENCE_ENDS);
    // Each byte of the resource string is one sentence-ending character. The cast to unsigned lets
    // bytes above 127 compare equal to character codes.
    for (const char *e = enders; *e; ++e)
        if (static_cast<uint8_t>(*e) == c) return true;
    return false;
}

// Any value other than 39 is taken as the double quote, so the caller must pass 39 or 34.
bool SameKindOfQuote(uint16_t straight, uint16_t c) {
    if (straight == 39) return c == 39 || c == TEXT_QUOTE_LEFT_SINGLE || c == TEXT_QUOTE_RIGHT_SINGLE;
    return c == 34 || c == TEXT_QUOTE_LEFT_DOUBLE || c == TEXT_QUOTE_RIGHT_DOUBLE;
}

}  // namespace

int TypingAssistReplacing() { return g_replacing; }

bool TrimWordPunctuation(const TextParagraph *p, int32_t *first, int32_t *last, bool skipSpaces) {
    int32_t f = *first, l = *last;
    // In a span holding "(dog), with the quote at 0 and the comma at 6, this loop stops at 2 and
    // the next one at 4. If nothing but punctuation is there, f ends at last + 1 and the second
    // loop does not run.
    while (f <= l) {
        const uint16_t c = Code(p, f);
        if (!(TypographicQuote(c) || Bullet(p, f) || Punct(c) || (skipSpaces && TextIsBlank(c)))) break;
        f++;
    }
    while (l >= f) {
        const uint16_t c = Code(p, l);
        if (!(TypographicQuote(c) || Punct(c) || (skipSpaces && TextIsBlank(c)))) break;
        l--;
    }
    *first = f;
    *last = l;
    return f <= l;
}

// Looks the word up without its trailing blanks and returns the index shifted by the change in
// length. Every failure returns the index unchanged, with the word as typed.
int32_t ReplaceAutoCorrectWord(TextParagraph *p, int32_t a) {
    if (g_replacing) return a;
    ReplacingCount count;
    int32_t first, last;
    if (!WordAt(p, a, &first, &last)) return a;
    while (last >= first && TextIsBlank(Code(p, last))) last--;
    if (last < first || (last == first && Bullet(p, first))) return a;
    const int32_t length = last - first + 1;
    // A longer word could only be looked up by a part of it, and the replacement would
    // then stand for the whole word: leave it as typed.
    if (length > TEXT_ASSIST_WORD_CODES) return a;
    const TextEnvironment *env = p->Environment();
    if (!env || !env->autoCorrect || !p->layoutContext) return a;
    // One layout buffer serves both strings: slots 0 to 100 take up to 100 codes and their closing
    // 0, and the replacement starts at slot 101 with the rest of the buffer as its room.
    uint16_t *word = p->layoutContext->batchCodes;
    uint16_t *replacement = word + TEXT_ASSIST_WORD_CODES + 1;
    const int room = TEXT_BATCH - (TEXT_ASSIST_WORD_CODES + 1);
    for (int32_t k = 0; k < length; k++) word[k] = Code(p, first + k);
    word[length] = 0;
    if (!AutoCorrectWord(env->autoCorrect, word, replacement, room)) return a;
    int32_t m = 0;
    while (replacement[m]) m++;
    // The end index is exclusive, so the blanks after the word stay. With a 3-code word at 0 to 2,
    // the typed blank at 3 and a 5-code replacement, the result is 3 + 5 - 3 = 5, the same blank.
    if (!ReplaceCodesInParagraph(p, first, last + 1, replacement, 0)) return a;
    return a + m - length;
}

void FixTwoInitialCapitals(TextParagraph *p, int32_t a) {
    int32_t first, last;
    if (!WordAt(p, a, &first, &last) || !TrimWordPunctuation(p, &first, &last, true)) return;
    if (last == first) return;
    // HEllo becomes Hello. HTML stays because its third letter is upper case too, and MP3 stays
    // because a digit counts as upper case.
    if (!Upper(Code(p, first)) || !Upper(Code(p, first + 1))) return;
    for (int32_t k = first + 2; k <= last; k++)
        if (Upper(Code(p, k))) return;
    p->Cell(first + 1)->code = MapCase(Code(p, first + 1), false);
    RemeasureChars(p, first, first + 1);
}

void CapitaliseSentenceStart(TextParagraph *p, int32_t a) {
    int32_t w, last;
    if (!WordAt(p, a, &w, &last)) return;
    // The start w of the untrimmed word is kept, since the search for a sentence end must begin in
    // front of an opening quote or bracket that belongs to the word.
    int32_t first = w;
    if (!TrimWordPunctuation(p, &first, &last, false)) return;
    const uint16_t c = Code(p, first);
    if (Upper(c) || !Letter(c)) return;
    bool capital = w == 0;
    if (!capital) {
        int32_t i = w - 1;
        while (i > 0 && TextIsBlank(Code(p, i))) i--;
        // Walks back through the punctuation that ends the previous word. With a full stop among
        // the enders, the bracket in "end.) next" is passed and the stop found, while in "end,
        // next" the letter d stops the search and no capital is set.
        for (; i >= 0; i--) {
            const uint16_t b = Code(p, i);
            if (TextIsBlank(b)) break;
            if (SentenceEnder(b)) {
                capital = true;
                break;
            }
            if (LetterOrDigit(b)) break;
        }
    }
    if (capital) SetCode(p, first, MapCase(c, true), first - 1);
}

void CapitaliseListedName(TextParagraph *p, int32_t a) {
    int32_t first, last;
    if (!WordAt(p, a, &first, &last) || !TrimWordPunctuation(p, &first, &last, true)) return;
    if (Upper(Code(p, first))) return;
    const size_t length = static_cast<size_t>(last - first + 1);
    for (UINT id = IDS_TEXT_ASSIST_NAME_FIRST; id <= IDS_TEXT_ASSIST_NAME_LAST; id++) {
        const char *name = LoadStr(id);
        // The match is exact, case included, and the word's first letter is known not to be upper
        // case here. An entry can thus match only if it is listed with a small initial.
        if (std::strlen(name) != length) continue;
        size_t k = 0;
        while (k < length && static_cast<uint8_t>(name[k]) == Code(p, first + static_cast<int32_t>(k))) k++;
        if (k == length) {
            SetCode(p, first, MapCase(Code(p, first), true), first - 1);
            return;
        }
    }
}

void MakeTypographicQuote(TextParagraph *p, int32_t a) {
    const uint16_t straight = Code(p, a);
    int32_t f = -1;
    for (int32_t i = a - 1; i >= 0; i--) {
        const uint16_t c = Code(p, i);
        if (c == 13) break;
        if (SameKindOfQuote(straight, c)) {
            f = i;
            break;
        }
    }
    const uint16_t before = a > 0 ? Code(p, a - 1) : 0;
    uint16_t code;
    // A double quote closes after a left one. After a right or straight one it closes only if text
    // lies between and no blank stands directly before it, and otherwise opens the next quotation.
    if (straight == 34) {
        if (f < 0) code = TEXT_QUOTE_LEFT_DOUBLE;
        else if (Code(p, f) == TEXT_QUOTE_LEFT_DOUBLE) code = TEXT_QUOTE_RIGHT_DOUBLE;
        else code = (a > 0 && f + 1 < a && before > 32) ? TEXT_QUOTE_RIGHT_DOUBLE : TEXT_QUOTE_LEFT_DOUBLE;
    } else if (f < 0) {
        // Without an earlier single quote in this stretch of text, one typed after a letter is an
        // apostrophe, as in don't, and takes the right-hand form.
        const bool opens = a == 0 || TextIsBlank(before) || before == 34 || before == TEXT_QUOTE_LEFT_DOUBLE ||
                           before == TEXT_QUOTE_RIGHT_DOUBLE;
        code = opens ? TEXT_QUOTE_LEFT_SINGLE : TEXT_QUOTE_RIGHT_SINGLE;
    } else if (Code(p, f) == TEXT_QUOTE_LEFT_SINGLE) {
        code = TEXT_QUOTE_RIGHT_SINGLE;
    } else {
        // The earlier quote is a right or straight one. In "don’t can't" it has n before it and
        // the new quote also follows n, so the new one is an apostrophe as well. After a blank it
        // would open.
        const bool closes = f + 1 < a && a > 0 && before > 32 && f > 0 && Code(p, f - 1) > 32;
        code = closes ? TEXT_QUOTE_RIGHT_SINGLE : TEXT_QUOTE_LEFT_SINGLE;
    }
    SetCode(p, a, code, a - 1);
}

int ApplyTypingAssist(TextParagraph *p, int32_t a, int force) {
    if (!p || p->charCount == 0) return a;
    if (p->frameRecord && (p->frameRecord->frameFlags & FRAME_INSERTING)) return a;
    if (a > p->charCount - 1) a = p->charCount - 1;
    if (a < 0) a = 0;
    const uint16_t c = Code(p, a);
    const bool quote = (c == 39 || c == 34) && !Bullet(p, a);
    const bool space = TextIsBlank(c);
    if (!space && !quote && !force) return a;
    // A second blank in a row finishes no word: the first one has already had it corrected.
    if (space && !force && a > 0 && TextIsBlank(Code(p, a - 1))) return a;
    if (!quote && a <= 0) return a;
    const TextEnvironment *env = p->Environment();
    if (!env || !env->autoCorrect) return a;
    int twoCapitals = 0, sentence = 0, names = 0, replace = 0, quotes = 0;
    GetAutoCorrectOptions(env->autoCorrect, &twoCapitals, &sentence, &names, &replace, &quotes);
    if (quote) {
        if (quotes) MakeTypographicQuote(p, a);
        return a;
    }
    // Replacement runs first because it alone can change the length and move the index. The
    // corrections after it change codes in place and see the replaced word.
    if (replace) a = ReplaceAutoCorrectWord(p, a);
    // A shorter replacement can leave the index past the end. If the paragraph became empty this
    // gives -1, and the next test returns it before a cell is read.
    if (a > p->charCount - 1) a = p->charCount - 1;
    if (a < 0) return a;
    if (twoCapitals) FixTwoInitialCapitals(p, a);
    if (sentence) CapitaliseSentenceStart(p, a);
    if (names) CapitaliseListedName(p, a);
    return a;
}
