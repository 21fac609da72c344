/* Parameter blocks of the proofing-tools library's entry points. The manager and the
 * library exchange them by address, so every layout is fixed to the byte: 32-bit
 * little-endian fields, 32-bit addresses. Every entry point is
 *     int32_t __stdcall Entry(void *block, int32_t code, int32_t argument)
 * and answers a result code; the block's three status fields say more. */
#ifndef NORVA_PRBLOCKS_H
#define NORVA_PRBLOCKS_H

#include <cstddef>
#include <cstdint>

static_assert(sizeof(void *) == 4, "the proofing blocks hold 32-bit addresses");

typedef int32_t(__stdcall *PREntryProc)(void *block, int32_t code, int32_t argument);

/* Result codes. 4 is a warning whose status 1 decides; 200 to 240 are failures. */
enum : int32_t {
    PR_OK = 0,
    PR_WARNING = 4,
    PR_NO_MEMORY = 200,
    PR_BAD_ARGUMENT = 210,
    PR_DATABASE_ERROR = 220,
    PR_FILE_ERROR = 230,
    PR_FAILED = 240
};

/* Longest directory a file record holds (with its trailing backslash): a whole system
 * path (260 characters with its terminator); and the longest lexicon name the manager keeps. */
constexpr int PR_DIRECTORY_MAX = 259;
constexpr int PR_LEXICON_NAME_MAX = 49;

struct PRFileRecord {
    char *name;                           /* separately allocated file name */
    char directory[PR_DIRECTORY_MAX + 1]; /* zero-terminated, trailing backslash */
};
static_assert(sizeof(PRFileRecord) == 264, "file record size");
static_assert(offsetof(PRFileRecord, directory) == 4, "file record layout");

struct PRAppBlock {
    uint8_t appId;
    uint8_t unused1[11];
    int32_t status1, status2, status3;
};
static_assert(sizeof(PRAppBlock) == 24, "application block size");
static_assert(offsetof(PRAppBlock, status1) == 12, "application block layout");

struct PRLanguageEntry {
    uint8_t code;
    uint8_t unused1[7];
    uint8_t dialects[8]; /* ended early by a zero byte */
    PRLanguageEntry *next;
};
static_assert(sizeof(PRLanguageEntry) == 20, "language entry size");
static_assert(offsetof(PRLanguageEntry, dialects) == 8 && offsetof(PRLanguageEntry, next) == 16,
              "language entry layout");

struct PRDbInfo {
    uint32_t unused1[2];
    PRLanguageEntry *languages;
};
static_assert(offsetof(PRDbInfo, languages) == 8, "database information layout");

/* Database (lexicon, main database, hyphenation database) calls. */
struct PRDbBlock {
    uint8_t appId;
    uint8_t dbId;
    uint8_t fixed2, fixed3, fixed4, fixed5, fixed6, fixed7; /* 0, 17, 16, 19, 0, 1 */
    uint16_t fixed8;                                       /* 50 */
    uint16_t fixed10;                                      /* 0 */
    uint16_t mode;        /* main database: 1 with a user file; hyphenation: 2 */
    uint8_t unused14[6];
    uint8_t languageCode;
    uint8_t unused21;
    uint16_t dialectWord;
    uint16_t dialectCode;
    uint8_t dialectBits;  /* lexicon open: 0x80, 0x40, 0x20 present */
    uint8_t unused27[3];
    uint16_t kind;        /* 0 lexicon, 0x2800 main database */
    PRFileRecord *dbFile;
    PRFileRecord *hyphenationFile;
    PRFileRecord *userFile;
    PRDbInfo *info;
    int32_t status1, status2, status3;
};
static_assert(sizeof(PRDbBlock) == 60, "database block size");
static_assert(offsetof(PRDbBlock, fixed8) == 8 && offsetof(PRDbBlock, mode) == 12, "database block layout");
static_assert(offsetof(PRDbBlock, languageCode) == 20 && offsetof(PRDbBlock, dialectWord) == 22 &&
                  offsetof(PRDbBlock, dialectCode) == 24 && offsetof(PRDbBlock, dialectBits) == 26,
              "database block language fields");
static_assert(offsetof(PRDbBlock, kind) == 30 && offsetof(PRDbBlock, dbFile) == 32 &&
                  offsetof(PRDbBlock, hyphenationFile) == 36 && offsetof(PRDbBlock, userFile) == 40 &&
                  offsetof(PRDbBlock, info) == 44 && offsetof(PRDbBlock, status1) == 48,
              "database block addresses");

constexpr uint16_t PR_KIND_MAIN_DATABASE = 0x2800;

/* Personal dictionary calls. */
struct PRPdBlock {
    uint8_t appId;
    uint8_t dictId;
    uint8_t unused2[2];
    PRFileRecord *file;
    uint8_t mode1, mode2;
    uint8_t languageCode;
    uint8_t unused11;
    int32_t status1, status2, status3;
};
static_assert(sizeof(PRPdBlock) == 24, "personal dictionary block size");
static_assert(offsetof(PRPdBlock, file) == 4 && offsetof(PRPdBlock, mode1) == 8 &&
                  offsetof(PRPdBlock, languageCode) == 10 && offsetof(PRPdBlock, status1) == 12,
              "personal dictionary block layout");

/* Word calls: code 7 gives the hyphenation points of one word as a mask whose bit
 * (31 - j mod 32) marks a point after j + 1 characters. */
struct PRWordBlock {
    const char *word;
    uint32_t unused4;
    uint32_t mask;
    uint8_t unused12[80];
    void *scratch; /* 152 cleared bytes for the call */
    int32_t status1, status2, status3;
    uint8_t unused108[3];
    uint8_t fixed111; /* 1 */
    uint8_t fixed112; /* 0 */
    uint8_t appId;
    uint8_t dbId;
    uint8_t unused115;
    uint8_t languageCode;
    uint8_t unused117[3];
};
static_assert(sizeof(PRWordBlock) == 120, "word block size");
static_assert(offsetof(PRWordBlock, mask) == 8 && offsetof(PRWordBlock, scratch) == 92 &&
                  offsetof(PRWordBlock, status1) == 96 && offsetof(PRWordBlock, fixed111) == 111 &&
                  offsetof(PRWordBlock, appId) == 113 && offsetof(PRWordBlock, dbId) == 114 &&
                  offsetof(PRWordBlock, languageCode) == 116,
              "word block layout");

constexpr uint32_t PR_WORD_SCRATCH_SIZE = 152;

struct PRErrBlock {
    uint32_t unused0;
    uint32_t list; /* non-zero while the library holds an error list */
    uint8_t unused8[52];
};
static_assert(sizeof(PRErrBlock) == 60, "error block size");
static_assert(offsetof(PRErrBlock, list) == 4, "error block layout");

/* Function codes. */
enum : int32_t {
    PR_APP_START = 1,
    PR_APP_END = 2,
    PR_DB_OPEN = 1,
    PR_DB_CLOSE = 2,
    PR_DB_HYPHENATION = 4,
    PR_PD_OPEN = 1,
    PR_PD_CLOSE = 2,
    PR_WORD_HYPHENATE = 7,
    PR_WORD_RELEASE = 17
};
/* Arguments of PR_DB_HYPHENATION. */
constexpr int32_t PR_HYPHENATION_OPEN = 256;
constexpr int32_t PR_HYPHENATION_CLOSE = 512;

#endif
