/* Typing assistance: the five corrections of the auto-correct options (word
 * replacement, two initial capitals, a capital at a sentence start, capitals of listed
 * names, typographic quotes) and the word trimming they share. Each takes the
 * paragraph and the index of the character just typed; the environment's auto-correct
 * object says which are on. */
#ifndef NORVA_TEXT_TEXTASSIST_H
#define NORVA_TEXT_TEXTASSIST_H

#include <cstdint>

#include "text/text.h"

/* Typographic quotes of code page 1252. */
enum : uint16_t {
    TEXT_QUOTE_LEFT_SINGLE = 145,
    TEXT_QUOTE_RIGHT_SINGLE = 146,
    TEXT_QUOTE_LEFT_DOUBLE = 147,
    TEXT_QUOTE_RIGHT_DOUBLE = 148,
};

/* Longest word the auto-correct list is asked about; longer words are left as typed. */
constexpr int TEXT_ASSIST_WORD_CODES = 100;

/* Narrows first..last past leading and trailing punctuation and typographic quotes
 * (leading bullet cells too; blanks with `skipSpaces`); false when nothing remains. */
bool TrimWordPunctuation(const TextParagraph *paragraph, int32_t *first, int32_t *last, bool skipSpaces);

/* The new index, moved by the change in length of a replaced word. */
int32_t ReplaceAutoCorrectWord(TextParagraph *paragraph, int32_t index);
void FixTwoInitialCapitals(TextParagraph *paragraph, int32_t index);
void CapitaliseSentenceStart(TextParagraph *paragraph, int32_t index);
void CapitaliseListedName(TextParagraph *paragraph, int32_t index);
void MakeTypographicQuote(TextParagraph *paragraph, int32_t index);

/* Word replacements under way in the program (0 or 1). */
int TypingAssistReplacing();

#endif
