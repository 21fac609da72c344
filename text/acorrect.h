/* The auto-correct list of typing assistance: word pairs (typed word, replacement) and
 * five option bits, read from a record-list file and kept in memory only.
 *
 * File: a list file (listfile.h) whose value is the list type, 4098 (sorted) or 4097
 * (older, unsorted, sorted on loading). Record 0 is the 32-bit option word; every
 * further record is a pair: the key and the replacement, each a zero-terminated
 * string of 16-bit codes, back to back. Records stay sorted by key compared without
 * case on the first 63 codes. */
#ifndef NORVA_ACORRECT_H
#define NORVA_ACORRECT_H

#include <cstdint>

#include "base/base.h"

constexpr uint16_t ACORRECT_TYPE_CURRENT = 4098;
constexpr uint16_t ACORRECT_TYPE_OLDER = 4097;

/* Option bits of the stored option word. */
enum : uint32_t {
    ACORRECT_TWO_CAPITALS = 0x02,
    ACORRECT_QUOTES = 0x04,
    ACORRECT_SENTENCE_CAPITAL = 0x08,
    ACORRECT_DAY_NAMES = 0x10,
    ACORRECT_REPLACE_WORDS = 0x20
};

/* A pair is cut to this many codes per string when it is built. */
constexpr int ACORRECT_MAX_CODES = 256;
/* Keys are compared on this many codes. */
constexpr int ACORRECT_KEY_CODES = 63;
/* Room AutoCorrectWord's callers give the replacement unless they say otherwise. */
constexpr int ACORRECT_REPLACEMENT_SIZE = 2 * ACORRECT_MAX_CODES + 1;

struct AutoCorrectList;

struct AutoCorrectPair {
    uint16_t key[ACORRECT_MAX_CODES + 1];
    uint16_t replacement[ACORRECT_MAX_CODES + 1];
};

/* The list of the file at `path`; a missing, damaged, empty or unusable file gives
 * an empty list with every option off. Null only when memory is short. */
AutoCorrectList *LoadAutoCorrectList(const char *path);
/* Frees the list without saving it; 1. A null list is ignored. */
int FreeAutoCorrectList(AutoCorrectList *list);
/* The flags (0 or 1) of bits 0x02, 0x08, 0x10, 0x20 and 0x04, in that order; any
 * out-pointer may be null. */
void GetAutoCorrectOptions(const AutoCorrectList *list, int *twoCapitals, int *sentenceCapital, int *dayNames,
                           int *replaceWords, int *quotes);
/* 1 with the replacement of the word, or of the word without its trailing ASCII
 * punctuation followed by that punctuation, in `replacement` (zero-terminated, at
 * most capacity - 1 codes); 0 when neither is a key. */
int AutoCorrectWord(const AutoCorrectList *list, const uint16_t *word, uint16_t *replacement,
                    int capacity = ACORRECT_REPLACEMENT_SIZE);
/* The record list of the pairs (owned by the object). */
MemHandle AutoCorrectPairs(const AutoCorrectList *list);
/* Where the list was read from: directory with trailing backslash, and file name. */
const char *AutoCorrectDirectory(const AutoCorrectList *list);
const char *AutoCorrectFileName(const AutoCorrectList *list);

/* On a record list of pairs: index of the key (any case) or -1, copying the pair out
 * when asked. */
int FindAutoCorrectPair(MemHandle pairs, const uint16_t *key, AutoCorrectPair *pair);
/* 1 when inserted in order; 0 when the key is there already (in any case) or the list
 * cannot be changed. */
int InsertAutoCorrectPair(MemHandle pairs, const uint16_t *key, const uint16_t *replacement);
/* Sorts the pairs from `first` on; 0 when a key turns out twice or a record cannot be
 * moved. */
int SortAutoCorrectList(MemHandle pairs, int first = 0);

/* Splits the path into directory (trailing backslash) and name, each of at most 255
 * characters, falling back to the custom directory when the path's own cannot be
 * written to. 0, with the directory "C:\" and a message, when neither can. */
int ChooseAutoCorrectDir(const char *path, char *directory, char *name);
/* 1 when the directory exists and a file can be made in it. */
int ProbeAutoCorrectDir(const char *directory);

#endif
