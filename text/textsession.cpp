/* Edit sessions: window messages and the private editing commands turned into the
 * text object's editing operations. Undo records are written by those operations; the
 * caret and selection are drawn on the context passed with each call. */
#include "text/textsession.h"

#include <cstring>
#include <new>

#include "graphics/fonts/fonts.h"
#include "graphics/cgi/cgi.h"
#include "text/textcaret.h"
#include "text/textclipcalls.h"
#include "text/textedit.h"
#include "text/textquery.h"
#include "text/textrange.h"
#include "text/textundo.h"

namespace {

constexpr int TEXT_UNDO_SESSION_LIMIT = 10;

/* DeleteTextRange's kinds as the editing core numbers them. */
enum : int {
    DELETE_PREVIOUS_CHAR = 1,
    DELETE_NEXT_CHAR = 2,
    DELETE_TO_NEXT_WORD = 3,
    DELETE_TO_PREVIOUS_WORD = 4,
    DELETE_SELECTION = 5,
};

// In edit mode 3 the session places no caret on entry and leaves the request's frame and caret
// fields as the caller set them.
bool ShapingMode(const TextEditSession *s) { return s->request->editMode == 3; }

// GetKeyState reports a held key in the high bit; the low bit is the toggle state and must be
// masked off.
bool KeyDown(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

struct CaretPlace {
    int32_t frameId;
    int32_t column;
    int32_t paragraph;
};

// Taken before and after each message so that HandleTextMessage can tell what moved. The edit
// state is read without a check, so the text has to be in an edit mode.
CaretPlace ReadCaretPlace(TextObject *o) {
    CaretPlace c = {0, 0, 0};
    GetTextCaretInfo(o, &c.frameId, &c.column, nullptr);
    c.paragraph = o->editState->selection.caretParagraph;
    return c;
}

/* Arrow keys a quarter turn on for vertical writing. */
WPARAM TurnArrow(WPARAM vk) {
    // Applied before the table lookup: in vertical writing lines follow each other leftwards, so
    // Left is looked up as Down and gives the line movement 6 instead of the character movement 2.
    switch (vk) {
    case VK_LEFT: return VK_DOWN;
    case VK_UP: return VK_LEFT;
    case VK_RIGHT: return VK_UP;
    case VK_DOWN: return VK_RIGHT;
    default: return vk;
    }
}

/* Movements of the navigation keys: no modifier, Control, Shift, Shift+Control; a
 * negative entry moves the caret, a positive one extends the selection, 0 does nothing. */
struct KeyMoves {
    WPARAM vk;
    int moves[4];
};
// Shift+Left reads column 2 and extends by movement 2; plain Left reads -2 and moves the caret by
// the same movement. Page Up and Page Down without a modifier hold 0, yet still count as the
// session's keys.
constexpr KeyMoves kKeyMoves[] = {
    {VK_PRIOR, {0, -17, 13, 17}}, {VK_NEXT, {0, -18, 14, 18}}, {VK_END, {-10, -16, 10, 16}},
    {VK_HOME, {-9, -15, 9, 15}},  {VK_LEFT, {-2, -4, 2, 4}},   {VK_UP, {-5, -7, 5, 7}},
    {VK_RIGHT, {-1, -3, 1, 3}},   {VK_DOWN, {-6, -8, 6, 8}},
};

// The sign only selects the operation and is stripped before the call. Callers filter out 0, which
// would otherwise go to the extending branch.
int Move(TextObject *o, CGIContext *ctx, int movement) {
    return movement < 0 ? MoveTextCaret(o, ctx, -movement) : ExtendTextSelection(o, ctx, movement);
}

/* 0 when the key is not one of the session's. */
int KeyDownMessage(TextEditSession *s, CGIContext *ctx, WPARAM vk, uint32_t *changes) {
    TextObject *o = s->request->text;
    const bool shift = KeyDown(VK_SHIFT), control = KeyDown(VK_CONTROL);
    // Control adds 1 and Shift adds 2, matching the column order of the table: both together give
    // 3.
    const int column = (control ? 1 : 0) + (shift ? 2 : 0);
    if (IsVerticalText(o)) vk = TurnArrow(vk);
    bool known = false;
    for (const KeyMoves &k : kKeyMoves)
        if (k.vk == vk) {
            known = true;
            if (k.moves[column]) AccumulateTextEditResult(changes, Move(o, ctx, k.moves[column]));
        }
    if (!known) {
        // Kind 0 means the key is taken but deletes nothing, as for Insert and Shift+Backspace.
        // Shift+Delete removes an existing selection only, and not while Control is held.
        int kind = 0;
        if (vk == VK_BACK) {
            kind = shift ? 0 : control ? DELETE_TO_PREVIOUS_WORD : DELETE_PREVIOUS_CHAR;
        } else if (vk == VK_DELETE) {
            if (!shift) kind = control ? DELETE_TO_NEXT_WORD : DELETE_NEXT_CHAR;
            else if (!control && HasTextSelection(o)) kind = DELETE_SELECTION;
        } else if (vk != VK_INSERT) {
            // Leaves before any flag is set, so the caller sees an untouched message.
            return 0;
        }
        *changes |= TEXT_CHANGE_EDIT_GESTURE;
        if (kind) AccumulateTextEditResult(changes, DeleteTextRange(o, ctx, kind));
    }
    if (!(*changes & TEXT_CHANGE_NOTHING_DONE)) *changes |= TEXT_CHANGE_DONE;
    return 2;
}

void CharMessage(TextEditSession *s, CGIContext *ctx, WPARAM wParam, uint32_t *changes) {
    TextObject *o = s->request->text;
    *changes |= TEXT_CHANGE_EDIT_GESTURE;
    uint32_t code = static_cast<uint32_t>(wParam);
    // A Shift-JIS face receives a two-byte character as two WM_CHAR messages. The first byte waits
    // in the session and the second completes it: 0x82 followed by 0xA0 gives 0x82 * 256 + 0xA0 =
    // 0x82A0. A single-byte character has no byte waiting and keeps its own value.
    if (o->environment && (o->environment->envFlags & TEXT_ENV_JAPANESE)) {
        if (FMIsShiftJisFace(GetTextEditSessionFormat(s)->font.face)) {
            const uint8_t byte = static_cast<uint8_t>(wParam & 0xff);
            // The lead test is skipped while a byte is waiting, because a trail byte can itself
            // fall in the lead range.
            if (!s->pendingLeadByte && IsDBCSLeadByte(byte)) {
                s->pendingLeadByte = byte;
                return;
            }
            code = static_cast<uint32_t>(s->pendingLeadByte) * 256 + byte;
        }
        s->pendingLeadByte = 0;
    }
    const bool freeText = (s->sessionFlags & TEXT_SESSION_FREE_TEXT) != 0;
    // Stays -1 when no operation ran, so that an ignored code adds neither a done nor a
    // nothing-done flag.
    int result = -1;
    // Control codes are not inserted. Backspace also arrives here as 8 and Control+Backspace as
    // 127, after the key-down message has already done the deleting.
    if (code >= 32 && code != 127) {
        result = InsertTextChar(o, static_cast<uint16_t>(code), ctx, nullptr);
        if (result == 2) *changes |= TEXT_CHANGE_CARET_HIDDEN;
    } else if (code == 13) {
        // Enter splits the paragraph only outside free text and without Shift; otherwise character
        // 13 goes into the current paragraph.
        result = (!freeText && !KeyDown(VK_SHIFT)) ? InsertParagraphBreak(o, ctx) : InsertTextChar(o, 13, ctx, nullptr);
    } else if (code == 9 && !freeText) {
        result = InsertTextChar(o, 9, ctx, nullptr);
    }
    if (result >= 0) AccumulateTextEditResult(changes, result);
}

/* The point of a mouse message in logical coordinates and the frame index it names. */
void MousePoint(TextEditSession *s, CGIContext *ctx, LPARAM lParam, const TextMessagePoint *point, int32_t *frame,
                POINT *at) {
    TextObject *o = s->request->text;
    int32_t frameId;
    // A supplied point is already logical and names its own frame, so it skips the device
    // conversion below.
    if (point) {
        frameId = point->frameId;
        *at = POINT{point->x, point->y};
    } else {
        // The coordinates are signed 16-bit halves: with the mouse captured left of the window,
        // 0xFFFB must become -5, not 65531. Frame id 0 maps to index 0 without a search.
        frameId = s->request->frameId;
        *at = POINT{static_cast<int16_t>(lParam & 0xffff), static_cast<int16_t>((lParam >> 16) & 0xffff)};
        if (ctx) CGIDPtoLP(ctx, at, at, 1);
    }
    *frame = frameId ? FindTextFrameIndex(o, frameId) : 0;
}

// The dragging flag links the messages: a button press sets it, moves and the release are taken
// only while it is set, and the release or a double click clears it.
int MouseMessage(TextEditSession *s, CGIContext *ctx, UINT message, WPARAM wParam, LPARAM lParam,
                 const TextMessagePoint *point, uint32_t *changes) {
    TextObject *o = s->request->text;
    int32_t frame;
    POINT at;
    switch (message) {
    case WM_MOUSEMOVE:
        if (!(s->sessionFlags & TEXT_SESSION_DRAGGING)) return 0;
        MousePoint(s, ctx, lParam, point, &frame, &at);
        DragTextSelectionToPoint(o, ctx, frame, at.x, at.y);
        return 2;
    case WM_LBUTTONDOWN: {
        MousePoint(s, ctx, lParam, point, &frame, &at);
        int placed;
        // Shift extends the existing selection to the point instead of placing a new caret.
        // Control first places the caret, then grows the selection to the sentence around it.
        if (wParam & MK_SHIFT) {
            placed = DragTextSelectionToPoint(o, ctx, frame, at.x, at.y);
        } else {
            placed = SetTextCaretAtPoint(o, ctx, frame, &at);
            if (wParam & MK_CONTROL) ExtendTextSelection(o, ctx, TEXT_SELECT_SENTENCE);
        }
        if (!placed) *changes |= TEXT_CHANGE_NOTHING_DONE;
        s->sessionFlags |= TEXT_SESSION_DRAGGING;
        return 2;
    }
    case WM_LBUTTONUP:
        if (!(s->sessionFlags & TEXT_SESSION_DRAGGING)) return 0;
        *changes |= TEXT_CHANGE_DONE;
        s->sessionFlags &= ~TEXT_SESSION_DRAGGING;
        return 2;
    case WM_LBUTTONDBLCLK:
        *changes |= TEXT_CHANGE_EDIT_GESTURE;
        ExtendTextSelection(o, ctx, TEXT_SELECT_WORD);
        // The double click stands in for the second press. With dragging off, small mouse moves
        // before the final release cannot replace the word selection.
        s->sessionFlags &= ~TEXT_SESSION_DRAGGING;
        return 2;
    default:
        return 0;
    }
}

int CommandMessage(TextEditSession *s, CGIContext *ctx, UINT command, uint32_t *changes) {
    TextObject *o = s->request->text;
    switch (command) {
    case TEXT_CMD_CUT:
        // The deletion depends on the copy succeeding, so a failed copy leaves the text in place.
        if (TextClipboardCopy(o)) {
            *changes |= TEXT_CHANGE_EDIT_GESTURE;
            if (HasTextSelection(o)) {
                AccumulateTextEditResult(changes, DeleteTextRange(o, ctx, DELETE_SELECTION));
                *changes |= TEXT_CHANGE_CLIPBOARD;
            }
        }
        return 2;
    case TEXT_CMD_COPY:
        TextClipboardCopy(o);
        return 2;
    case TEXT_CMD_PASTE:
        if (TextClipboardPaste(o, nullptr))
            *changes |= TEXT_CHANGE_EDIT_GESTURE | TEXT_CHANGE_CLIPBOARD | TEXT_CHANGE_DONE;
        return 2;
    case TEXT_CMD_CLEAR:
        *changes |= TEXT_CHANGE_EDIT_GESTURE;
        // Without a selection, Clear acts like the plain Delete key.
        AccumulateTextEditResult(changes, DeleteTextRange(o, ctx, HasTextSelection(o) ? DELETE_SELECTION
                                                                                      : DELETE_NEXT_CHAR));
        return 2;
    // The numbers are those of the key table: 13 and 14 are the Shift+Page Up and Shift+Page Down
    // entries, 17 and 18 the Control ones. The two frame commands extend the selection, the two
    // text commands move the caret.
    case TEXT_CMD_FRAME_START: AccumulateTextEditResult(changes, ExtendTextSelection(o, ctx, 13)); return 2;
    case TEXT_CMD_TEXT_START: AccumulateTextEditResult(changes, MoveTextCaret(o, ctx, 17)); return 2;
    case TEXT_CMD_FRAME_END: AccumulateTextEditResult(changes, ExtendTextSelection(o, ctx, 14)); return 2;
    case TEXT_CMD_TEXT_END: AccumulateTextEditResult(changes, MoveTextCaret(o, ctx, 18)); return 2;
    case TEXT_CMD_KERN_MORE: AccumulateTextEditResult(changes, StepTextKerning(o, 1, ctx)); return 2;
    case TEXT_CMD_KERN_LESS: AccumulateTextEditResult(changes, StepTextKerning(o, -1, ctx)); return 2;
    default: return 0;
    }
}

}  // namespace

// Flags are only added, so the caller must start from 0. Result 2 still counts as done and yields
// 0x02 | 0x10 = 0x12; values other than 1 and 2 are taken as done.
void AccumulateTextEditResult(uint32_t *changes, int result) {
    if (result == 1) *changes |= TEXT_CHANGE_NOTHING_DONE;
    else if (result == 2) *changes |= TEXT_CHANGE_CARET_HIDDEN | TEXT_CHANGE_DONE;
    else *changes |= TEXT_CHANGE_DONE;
}

TextObject *GetTextEditSessionText(const TextEditSession *s) { return s->request->text; }
int32_t GetTextEditSessionFrameId(const TextEditSession *s) { return s->request->frameId; }

const TextFormatRecord *GetTextEditSessionFormat(TextEditSession *s) {
    TextObject *o = s->request->text;
    // The cached record is refreshed only when the selection moved. The returned pointer leads
    // into the session and dies with it.
    if (SelectionMoved(o)) GetTextRangeFormat(o, &s->currentFormat, 0, 0, 0, 1);
    return &s->currentFormat;
}

int IsTextEditSessionModified(const TextEditSession *s) {
    // The request's flag is sticky: once UpdateTextEditState has copied the text's own state into
    // it, the answer stays true for the session.
    return (s->request->flags & TEXT_REQUEST_MODIFIED) || IsModifiedInEditMode(s->request->text);
}

void UpdateTextEditState(TextEditSession *s) {
    TextEditRequest *r = s->request;
    if (IsTextEditSessionModified(s)) r->flags |= TEXT_REQUEST_MODIFIED;
    if (ShapingMode(s)) return;
    const TextSelection &sel = r->text->editState->selection;
    r->caretParagraph = sel.caretParagraph;
    r->caretOffset = sel.caretChar;
    POINT p = {0, 0};
    // The frame id and column are written straight into the request; the point goes through a
    // POINT because the request stores two int32 values.
    GetTextCaretInfo(r->text, &r->frameId, &r->caretColumn, &p);
    r->caretPoint[0] = p.x;
    r->caretPoint[1] = p.y;
}

TextEditSession *BeginTextEditSession(uint32_t owner, CGIContext *ctx, TextEditRequest *r) {
    if (!r || !r->text) return nullptr;
    TextObject *o = r->text;
    EnableTextUndo(o, 1);
    SetTextUndoLimit(o, TEXT_UNDO_SESSION_LIMIT);
    TextEditSession *s = new (std::nothrow) TextEditSession;
    if (!s) return nullptr;
    // Zeroing ensures that no drag and no lead byte are pending at the start; it must precede the
    // field assignments.
    std::memset(s, 0, sizeof *s);
    s->owner = owner;
    s->request = r;
    if (IsFreeText(o)) s->sessionFlags |= TEXT_SESSION_FREE_TEXT;
    // Only the result bits are cleared; the caller's placement bits are still needed below.
    r->flags &= ~(TEXT_REQUEST_MODIFIED | TEXT_REQUEST_EMPTY | TEXT_REQUEST_RESERVED);
    const int32_t frame = r->frameId ? FindTextFrameIndex(o, r->frameId) : 0;
    // The caret calls below and UpdateTextEditState rely on the edit state, so a refusal ends the
    // session here.
    if (!SetTextEditMode(o, r->editMode, frame, ctx, 0, 0, 0)) {
        delete s;
        return nullptr;
    }
    if (!ShapingMode(s)) {
        // Placing by point or by frame needs the frame's lines.
        EnsureTextLayout(o, frame);
        if (r->flags & TEXT_REQUEST_AT_POINT) {
            const POINT p = {r->caretPoint[0], r->caretPoint[1]};
            SetTextCaretAtPoint(o, ctx, frame, &p);
            // The press that opened the session carries on as a drag: following moves extend the
            // selection until the button is released.
            s->sessionFlags |= TEXT_SESSION_DRAGGING;
        } else if (r->flags & TEXT_REQUEST_NEW) {
            MoveTextCaret(o, ctx, TEXT_MOVE_TEXT_END);
        } else if (r->flags & TEXT_REQUEST_AT_POSITION) {
            SetTextCaretPosition(o, ctx, r->caretParagraph, r->caretOffset);
        } else {
            // The caret is put into the requested frame first, so that the move to the frame's end
            // starts from there.
            SetTextCaretAtPoint(o, ctx, frame, nullptr);
            MoveTextCaret(o, ctx, TEXT_MOVE_FRAME_END);
        }
    }
    UpdateTextEditState(s);
    return s;
}

int HandleTextMessage(TextEditSession *s, CGIContext *ctx, UINT message, WPARAM wParam, LPARAM lParam,
                      const TextMessagePoint *point, uint32_t *changesOut) {
    if (!s) return 0;
    TextObject *o = s->request->text;
    const CaretPlace before = ReadCaretPlace(o);
    uint32_t changes = 0;
    // CharMessage returns nothing, so every WM_CHAR counts as taken, even when its code was
    // ignored.
    int result = 2;
    switch (message) {
    case WM_KEYDOWN: result = KeyDownMessage(s, ctx, wParam, &changes); break;
    case WM_CHAR: CharMessage(s, ctx, wParam, &changes); break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK: result = MouseMessage(s, ctx, message, wParam, lParam, point, &changes); break;
    default:
        // The command numbers are tested as one contiguous range, so a new command must lie
        // between these two or the bounds must change.
        result = (message >= TEXT_CMD_CUT && message <= TEXT_CMD_KERN_LESS) ? CommandMessage(s, ctx, message, &changes)
                                                                             : 0;
        break;
    }
    const CaretPlace after = ReadCaretPlace(o);
    // Only frame and column are refreshed after a message; the paragraph, offset and point in the
    // request wait for UpdateTextEditState.
    if (!ShapingMode(s)) {
        s->request->frameId = after.frameId;
        s->request->caretColumn = after.column;
    }
    if (after.frameId != before.frameId || after.column != before.column) changes |= TEXT_CHANGE_FRAME;
    if (after.paragraph != before.paragraph) changes |= TEXT_CHANGE_PARAGRAPH;
    // The caller's value is overwritten, not added to, and may be omitted with null.
    if (changesOut) *changesOut = changes;
    return result;
}

TextEditRequest *EndTextEditSession(TextEditSession **session, CGIContext *ctx) {
    if (!session || !*session) return nullptr;
    TextEditSession *s = *session;
    TextEditRequest *r = s->request;
    TextObject *o = r->text;
    // Must run before LeaveTextEditMode, while the caret and the modified state can still be read
    // from the edit state.
    UpdateTextEditState(s);
    int32_t count = 0;
    // The text is marked empty only if the query succeeds and reports a count of 0; a failed query
    // clears the flag.
    if (GetTextRunAttributes(o, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                             nullptr, 0) &&
        count == 0)
        r->flags |= TEXT_REQUEST_EMPTY;
    else
        r->flags &= ~TEXT_REQUEST_EMPTY;
    RECT bounds = {0, 0, 0, 0};
    const bool freeText = IsFreeText(o) != 0;
    // Bounds are requested for free text only; for other text the request's bounds stay unchanged.
    LeaveTextEditMode(o, ctx, freeText ? &bounds : nullptr);
    if (freeText) {
        r->bounds[0] = bounds.left;
        r->bounds[1] = bounds.top;
        r->bounds[2] = bounds.right;
        r->bounds[3] = bounds.bottom;
    }
    // Only the session is freed. The request belongs to the caller, and its text pointer stays in
    // place.
    delete s;
    *session = nullptr;
    return r;
}
