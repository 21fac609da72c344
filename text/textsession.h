/* Edit sessions: the entry through which an interactive tool edits one text object.
 * A session enters an edit mode, turns window messages (keys, characters, mouse) and
 * the private editing commands into the text object's editing operations, reports
 * what changed through change flags, and leaves the edit mode again. */
#ifndef NORVA_TEXT_TEXTSESSION_H
#define NORVA_TEXT_TEXTSESSION_H

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "text/text.h"

struct CGIContext;

/* Request flags. Bits 0-2 are the caller's and tested in the order 1, 0, 2. */
enum : uint32_t {
    TEXT_REQUEST_NEW = 0x01,         /* caret at the end of the text */
    TEXT_REQUEST_AT_POINT = 0x02,    /* caret at caretPoint in frame frameId */
    TEXT_REQUEST_AT_POSITION = 0x04, /* caret at (caretParagraph, caretOffset) */
    TEXT_REQUEST_MODIFIED = 0x08,
    TEXT_REQUEST_EMPTY = 0x10,
    TEXT_REQUEST_RESERVED = 0x20,
};

/* Allocated and owned by the caller: the request, the live state and the result. */
struct TextEditRequest {
    uint32_t flags;
    int32_t bounds[4];
    TextObject *text;
    int32_t editMode;
    int32_t frameId;
    int32_t caretColumn;
    int32_t caretParagraph;
    int32_t caretOffset;
    int32_t caretPoint[2];
};
static_assert(sizeof(void *) != 4 || sizeof(TextEditRequest) == 52, "an edit request is 52 bytes");

enum : uint32_t {
    TEXT_SESSION_DRAGGING = 0x01,
    TEXT_SESSION_FREE_TEXT = 0x02,
};

struct TextEditSession {
    uint32_t owner;
    uint32_t sessionFlags;
    uint8_t pendingLeadByte;
    TextEditRequest *request;
    TextFormatRecord currentFormat;
};
static_assert(sizeof(void *) != 4 || offsetof(TextEditSession, currentFormat) == 16,
              "the session's format follows four words");

/* A point for mouse messages in place of lParam: frame id and logical point. */
struct TextMessagePoint {
    int32_t frameId;
    int32_t x;
    int32_t y;
};
static_assert(sizeof(TextMessagePoint) == 12, "a message point is three int32");

/* Change flags HandleTextMessage reports. */
enum : uint32_t {
    TEXT_CHANGE_NOTHING_DONE = 0x01,
    TEXT_CHANGE_CARET_HIDDEN = 0x02,
    TEXT_CHANGE_FRAME = 0x04,
    TEXT_CHANGE_PARAGRAPH = 0x08,
    TEXT_CHANGE_DONE = 0x10,
    TEXT_CHANGE_EDIT_GESTURE = 0x20,
    TEXT_CHANGE_CLIPBOARD = 0x40,
};

/* Private editing commands passed as the message number. */
enum : UINT {
    TEXT_CMD_CUT = 0x7001,
    TEXT_CMD_COPY = 0x7002,
    TEXT_CMD_PASTE = 0x7003,
    TEXT_CMD_CLEAR = 0x7004,
    TEXT_CMD_FRAME_START = 0x7005,
    TEXT_CMD_TEXT_START = 0x7006,
    TEXT_CMD_FRAME_END = 0x7007,
    TEXT_CMD_TEXT_END = 0x7008,
    TEXT_CMD_KERN_MORE = 0x7009,
    TEXT_CMD_KERN_LESS = 0x700A,
};

/* Null when the request or its text is missing, memory is short or the text cannot
 * enter the edit mode. Undo is switched on with a limit of 10 actions. */
TextEditSession *BeginTextEditSession(uint32_t owner, CGIContext *ctx, TextEditRequest *request);
/* 2 when the message was taken, 0 when the caller handles it itself. */
int HandleTextMessage(TextEditSession *session, CGIContext *ctx, UINT message, WPARAM wParam, LPARAM lParam,
                      const TextMessagePoint *point, uint32_t *changes);
/* Leaves the edit mode, frees the session, sets *session to null; the caller's request
 * (bit 3 modified, bit 4 empty, bounds for free text). */
TextEditRequest *EndTextEditSession(TextEditSession **session, CGIContext *ctx);

TextObject *GetTextEditSessionText(const TextEditSession *session);
int32_t GetTextEditSessionFrameId(const TextEditSession *session);
/* The attributes at the selection, read again when the selection moved. */
const TextFormatRecord *GetTextEditSessionFormat(TextEditSession *session);
void UpdateTextEditState(TextEditSession *session);
int IsTextEditSessionModified(const TextEditSession *session);
/* Folds an operation's result (0 done, 1 nothing done, 2 caret left the view). */
void AccumulateTextEditResult(uint32_t *changes, int result);

#endif
