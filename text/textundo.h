/* The editing history of a text object: one manager per object while it is edited with
 * undo on. Records are pushed before an edit changes anything; consecutive edits of the
 * same sort merge, so one undo reverts the whole run. */
#ifndef NORVA_TEXT_TEXTUNDO_H
#define NORVA_TEXT_TEXTUNDO_H

#include <cstdint>

#include "text/text.h"

/* Edit-state bits the history reads and writes. */
enum : uint32_t {
    TEXT_EDIT_MODIFIED = 0x1,
    TEXT_EDIT_SELECTION_MOVED = 0x2,
    TEXT_EDIT_TYPING_FORMAT = 0x4,
    TEXT_EDIT_UNDO_ON = 0x8,
    TEXT_EDIT_PATH_VALID = 0x40,
    TEXT_EDIT_PREVIOUS_SELECTION = 0x400,
    TEXT_EDIT_NO_DISPLAY = 0x800,
};

/* Action types; their names are string resources TEXT_UNDO_NAME_BASE + type. */
enum : int {
    TEXT_UNDO_TYPING = 1,
    TEXT_UNDO_BREAK = 2,
    TEXT_UNDO_DELETE = 3,
    TEXT_UNDO_JOIN = 4,
    TEXT_UNDO_EXTEND = 7,
    TEXT_UNDO_CARET = 8,
    TEXT_UNDO_FORMAT = 11,
    TEXT_UNDO_KERNING = 24,
    TEXT_UNDO_LAST_TYPE = 27,
};
constexpr unsigned TEXT_UNDO_NAME_BASE = 23572;

/* What a record restores: 0 the selection; 1 paragraphs changed in place; 2 paragraphs
 * after the first being removed; 3 new paragraphs being inserted after the last. */
enum : int {
    TEXT_UNDO_SELECTION = 0,
    TEXT_UNDO_IN_PLACE = 1,
    TEXT_UNDO_REMOVING = 2,
    TEXT_UNDO_INSERTING = 3,
};

struct TextUndoRecord {
    int32_t type;
    int32_t kind;
    TextSelection selection;
    int32_t firstParagraph;
    int32_t lastParagraph;
    TextPtrArray<TextParagraph> paragraphs;
    int32_t paragraphCount;
};

struct TextUndoManager {
    TextPtrArray<TextUndoRecord> undoStack;
    TextPtrArray<TextUndoRecord> redoStack;
    int32_t limit;
};

/* A negative paragraph stands for the start (first) or end (last) of the selection.
 * 1 recorded, 0 when recording is off or memory ran out (the history is then emptied). */
int PushTextUndo(TextObject *object, int type, int kind, int32_t firstParagraph, int32_t lastParagraph);
int UndoTextAction(TextObject *object);
int RedoTextAction(TextObject *object);
/* The number of records; the name of the one that would go next into `buffer`. */
int GetUndoActionName(const TextObject *object, char *buffer, int size);
int GetRedoActionName(const TextObject *object, char *buffer, int size);
void LoadUndoActionName(char *buffer, int size, int type);
/* The type an applied format records: one group decides it, several give 11, none 0. */
int UndoTypeForFormat(const TextFormatRecord *record);

int EnableTextUndo(TextObject *object, int on);
void SetTextUndoLimit(TextObject *object, int32_t limit);
void SuspendTextUndo(TextObject *object);
int ResumeTextUndo(TextObject *object);
int TextUndoRecording(const TextObject *object);

int CreateTextUndoManager(TextObject *object);
void DestroyTextUndoManager(TextObject *object);
void ClearTextRedo(TextObject *object);
void ClearTextUndoHistory(TextObject *object);

/* Brackets inner edits so that only the outer action is recorded. */
class TextUndoPause {
public:
    explicit TextUndoPause(TextObject *object) : object_(object) { SuspendTextUndo(object_); }
    ~TextUndoPause() { ResumeTextUndo(object_); }
    TextUndoPause(const TextUndoPause &) = delete;
    TextUndoPause &operator=(const TextUndoPause &) = delete;

private:
    TextObject *object_;
};

#endif
