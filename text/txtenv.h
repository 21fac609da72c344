/* The text environment: what all text objects of one client share (style table,
 * proofing manager, auto-correct list, layout context) and the one callback through
 * which the engine asks its client. */
#ifndef NORVA_TEXT_TXTENV_H
#define NORVA_TEXT_TXTENV_H

#include <cstdint>

#include "base/base.h"

class TextStyleTable;
class CProofMgr;
struct AutoCorrectList;
struct TextEnvironment;

/* (window, message, code, data): the engine passes window 0 and message 0x5201. */
typedef int (*TextClientCallback)(void *window, uint32_t message, uint32_t code, int32_t *data);

constexpr uint32_t TEXT_CLIENT_MESSAGE = 0x5201;

enum : uint32_t {
    TEXT_ASK_STYLE_MODE = 0x3000,   /* bit 0 of the answer: the client manages styles */
    TEXT_ASK_RESOLVE_STYLE = 0x3001,
    TEXT_ASK_RELEASE_STYLE = 0x3002,
    TEXT_ASK_APPLY_STYLE = 0x3003,
    TEXT_ASK_DEFAULT_STYLES = 0x3006,
    TEXT_ASK_DRAW_FRAME = 1,
    TEXT_ASK_STOP_DRAWING = 2,
    TEXT_ASK_MAKE_FILL = 3,
    TEXT_ASK_CLIPBOARD = 4,
};

struct TextClientDescriptor {
    int32_t minForcedBreak;
    int32_t version;
    int32_t reserved;
    TextClientCallback callback;
    intptr_t clientData;
    TextStyleTable *styleTable;  /* in: the client's table or null; out: the one made */
};

enum : uint32_t {
    TEXT_ENV_JAPANESE = 0x1,
    TEXT_ENV_OWNS_STYLES = 0x2,
    TEXT_ENV_CLIENT_STYLES = 0x4,
};

constexpr int TEXT_WORD_BUFFER = 81;
constexpr int TEXT_BATCH = 500;

struct TextLayoutContext {
    TextEnvironment *environment;
    uint16_t decimalSeparator;
    uint16_t wordBuffer[TEXT_WORD_BUFFER];
    int32_t wordLength;
    int32_t batchPositions[TEXT_BATCH][2];
    uint16_t batchCodes[TEXT_BATCH];
    int32_t batchCount;
    MemHandle pasteList;
};

struct TextEnvironment {
    TextClientDescriptor descriptor;
    AutoCorrectList *autoCorrect;
    TextStyleTable *styleTable;
    uint32_t envFlags;
    CProofMgr *proofingManager;
    uint32_t ownership;  /* bit 0: the proofing manager goes with the environment */
    TextLayoutContext *layoutContext;
    MemHandle loadedObjects;
    MemHandle savedFonts;
    int32_t styleIoReady;
};

/* The decimal separator of [intl] sDecimal: one byte as its code, two or more as a
 * double-byte code (first byte high). */
uint16_t TextDecimalSeparator();
TextLayoutContext *CreateTextLayoutContext(TextEnvironment *environment);
void DestroyTextLayoutContext(TextLayoutContext *context);

/* Whether [intl] names Japanese: sLanguage "jpn" (any case) and iCountry 81. */
int TextJapaneseLocale();

TextEnvironment *CreateTextEnvironment(TextClientDescriptor *descriptor);
void DestroyTextEnvironment(TextEnvironment *environment);

/* Asks the environment's client (message 0x5201, window 0). */
int TextAskClient(const TextEnvironment *environment, uint32_t code, int32_t *data);

/* For failure tests: makes step 1-8 of the next creations fail as if memory ran out
 * (step 8: as if the drawing interface did not start); 0 turns it off. */
void TextEnvFailStep(int step);

#endif
