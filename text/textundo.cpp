/* The editing history of a text object. A record holds the selection and copies of the
 * paragraphs an edit is about to change; undo makes the inverse record from the text as
 * it is now, then puts the copies back. */
#include "text/textundo.h"

#include <climits>
#include <cstring>
#include <new>

#include "base/base.h"
#include "text/textcommon.h"

namespace {

// A null object and an object without a history both give null, so callers test only the result.
TextUndoManager *Manager(const TextObject *o) { return o ? static_cast<TextUndoManager *>(o->undoManager) : nullptr; }

// The record owns its copies. Restore takes reinserted ones out of the array first, since they
// belong to the text by then.
void FreeRecord(TextUndoRecord *r) {
    if (!r) return;
    for (int32_t i = 0; i < r->paragraphs.count; i++) delete r->paragraphs.items[i];
    r->paragraphs.Free();
    delete r;
}

void EmptyStack(TextPtrArray<TextUndoRecord> *stack) {
    for (int32_t i = 0; i < stack->count; i++) FreeRecord(stack->items[i]);
    stack->count = 0;
}

TextUndoRecord *NewRecord(const TextObject *o, int type, int kind) {
    TextUndoRecord *r = new (std::nothrow) TextUndoRecord;
    if (!r) return nullptr;
    r->type = type;
    r->kind = kind;
    r->selection = o->editState->selection;
    // The reversed extremes let the first CopyInto set both bounds: after copying paragraph 4
    // alone, the record spans 4 to 4. A selection record copies nothing and keeps -1.
    r->firstParagraph = kind ? INT32_MAX : -1;
    r->lastParagraph = kind ? INT32_MIN : -1;
    r->paragraphCount = 0;
    return r;
}

/* Appends (or, with `front`, prepends) a copy of paragraph `index`; 0 on failure. */
int CopyInto(const TextObject *o, TextUndoRecord *r, int32_t index, bool front) {
    if (index < 0 || index >= o->paragraphs.count) return 0;
    TextParagraph *copy = new (std::nothrow) TextParagraph(*o->paragraphs.items[index], 1);
    // The record owns the copy only once its array has taken it, so until then a failure deletes
    // it here. The bounds below move only after success and so match the copies held.
    if (!copy || !copy->Valid() || !(front ? r->paragraphs.InsertAt(0, copy) : r->paragraphs.Append(copy))) {
        delete copy;
        return 0;
    }
    if (index < r->firstParagraph) r->firstParagraph = index;
    if (index > r->lastParagraph) r->lastParagraph = index;
    return 1;
}

// Typing (1) and deleting (3) join in either order, so a typed run with corrections is undone in
// one step. A paragraph break (2) or join (4) never merges, even with its own sort.
bool TypesMerge(int a, int b) {
    if (a == b) return a == 1 || a == 3 || a == 7 || a == 8 || a == 10 || a == 24;
    return (a == 1 && b == 3) || (a == 3 && b == 1);
}

/* Undo and redo: pop from `source`, push the inverse onto `target`. */
int Restore(TextObject *o, TextPtrArray<TextUndoRecord> *source, TextPtrArray<TextUndoRecord> *target) {
    if (!source->count) return 0;
    TextUndoRecord *p = source->items[source->count - 1];
    int ok = 1;
    // The inverse of a removal is an insertion and the other way round; the other kinds are their
    // own inverse. NewRecord also takes the present selection, so the opposite action can bring it
    // back.
    TextUndoRecord *n = NewRecord(o, p->type, p->kind == 2 ? 3 : p->kind == 3 ? 2 : p->kind);
    if (!n) ok = 0;
    if (ok) {
        n->paragraphCount = p->paragraphCount;
        if (p->kind) {
            // The range must end where it does in the text as it stands now. Joining paragraphs 2
            // to 4 recorded a count of 2, so undo copies up to 4 - 2 = 2, one paragraph. The redo
            // record then spans only paragraph 2, and redo copies up to 2 + 2 = 4.
            int32_t last = p->lastParagraph;
            if (p->kind == TEXT_UNDO_INSERTING) last += p->paragraphCount;
            if (p->kind == TEXT_UNDO_REMOVING) last -= p->paragraphCount;
            for (int32_t i = p->firstParagraph; ok && i <= last; i++) ok = CopyInto(o, n, i, false);
        }
        // The copies are made before anything changes, so a failure leaves the text whole.
        if (ok && p->kind == TEXT_UNDO_REMOVING && p->paragraphs.count <= p->paragraphCount) ok = 0;
        // The restore below indexes the copies by distance from the first paragraph, so there must
        // be exactly one for each paragraph of the span.
        if (ok && p->kind && p->paragraphs.count != p->lastParagraph - p->firstParagraph + 1) ok = 0;
        if (ok && p->kind == TEXT_UNDO_INSERTING && p->lastParagraph + p->paragraphCount >= o->paragraphs.count)
            ok = 0;
        if (ok && !target->Append(n)) ok = 0;
        if (!ok) FreeRecord(n);
    }
    if (ok) {
        if (p->kind == TEXT_UNDO_REMOVING) {
            // The removed paragraphs go back in their old order; the record gives up its copies.
            for (int32_t k = p->paragraphCount; k >= 1; k--) {
                // Going down from the highest copy while inserting at one fixed place rebuilds the
                // order: with first 2 and count 2, copy 2 goes in at 3, then copy 1 at 3 pushes it
                // to 4. Copy 0 stays in the record, as its contents go into the surviving
                // paragraph.
                TextParagraph *copy = p->paragraphs.items[k];
                copy->paraFrameRecord = copy->frameRecord = o->frameRecord;
                if (o->paragraphs.InsertAt(p->firstParagraph + 1, copy)) {
                    p->paragraphs.RemoveAt(k);
                } else {
                    ok = 0;
                    break;
                }
            }
            if (ok) o->paragraphs.items[p->firstParagraph]->Assign(*p->paragraphs.items[0]);
        } else if (p->kind) {
            for (int32_t i = p->firstParagraph; i <= p->lastParagraph; i++)
                o->paragraphs.items[i]->Assign(*p->paragraphs.items[i - p->firstParagraph]);
            if (p->kind == TEXT_UNDO_INSERTING)
                for (int32_t k = 0; k < p->paragraphCount; k++) {
                    // The index stays the same on each pass because RemoveAt closes the gap. The
                    // delete comes first, while the array still holds the pointer.
                    delete o->paragraphs.items[p->lastParagraph + 1];
                    o->paragraphs.RemoveAt(p->lastParagraph + 1);
                }
        }
        if (p->kind) {
            for (int32_t i = p->firstParagraph; i < o->paragraphs.count; i++)
                o->paragraphs.items[i]->paraFrameRecord = o->paragraphs.items[i]->frameRecord = o->frameRecord;
            MarkTextLines(o, TextFirstLineFrom(o, p->firstParagraph), 3);
        }
        o->editState->selection = p->selection;
        source->RemoveAt(source->count - 1);
        FreeRecord(p);
    }
    o->editState->editFlags |= TEXT_EDIT_MODIFIED | TEXT_EDIT_SELECTION_MOVED;
    return ok;
}

int NameOf(const TextPtrArray<TextUndoRecord> *stack, char *buffer, int size) {
    if (!stack) {
        if (buffer && size > 0) buffer[0] = 0;
        return 0;
    }
    if (buffer && size > 0) {
        if (stack->count) LoadUndoActionName(buffer, size, stack->items[stack->count - 1]->type);
        else buffer[0] = 0;
    }
    return stack->count;
}

}  // namespace

int TextUndoRecording(const TextObject *o) {
    return o && o->editState && (o->editState->editFlags & TEXT_EDIT_UNDO_ON) && o->undoManager &&
           o->editState->undoSuspendCount <= 0;
}

int PushTextUndo(TextObject *o, int type, int kind, int32_t first, int32_t last) {
    if (!TextUndoRecording(o)) return 0;
    TextUndoManager *m = Manager(o);
    TextUndoRecord *top = m->undoStack.count ? m->undoStack.items[m->undoStack.count - 1] : nullptr;
    // Removals and insertions stand alone, because their paragraph count belongs to one change of
    // structure. A merged record keeps its own type and selection, so undo returns to the state
    // before the first edit of the run.
    const bool merge = top && kind != 2 && kind != 3 && top->kind == kind && TypesMerge(top->type, type);
    TextUndoRecord *r = merge ? top : NewRecord(o, type, kind);
    int ok = r != nullptr;
    if (ok && kind >= 1 && kind <= 3) {
        int32_t sp, ep;
        GetTextSelectionStart(&o->editState->selection, &sp, nullptr);
        GetTextSelectionEnd(&o->editState->selection, &ep, nullptr);
        if (first < 0) first = sp;
        if (last < 0) last = ep;
        // First and last of 2 and 4 give 2; 2 and 2 still give 1. Restore uses the count to tell
        // how many paragraphs to put back or take out.
        if (kind != 1) r->paragraphCount = last - first > 1 ? last - first : 1;
        if (merge) {
            // Paragraphs inside the recorded span already have their older state saved. Extending
            // a record of paragraph 5 to an edit of 3 prepends 4, then 3, which keeps the copies
            // in text order without gaps.
            for (int32_t i = r->firstParagraph - 1; ok && i >= first; i--) ok = CopyInto(o, r, i, true);
            for (int32_t i = r->lastParagraph + 1; ok && i <= last; i++) ok = CopyInto(o, r, i, false);
        } else {
            for (int32_t i = first; ok && i <= last; i++) ok = CopyInto(o, r, i, false);
        }
    }
    if (ok && !merge) {
        ok = m->undoStack.Append(r);
        if (ok && m->undoStack.count > m->limit) {
            FreeRecord(m->undoStack.items[0]);
            m->undoStack.RemoveAt(0);
        }
    }
    if (!ok) {
        // A merged record still sits on the undo stack, where clearing the history frees it;
        // freeing it here too would delete it twice.
        if (!merge) FreeRecord(r);
        ClearTextUndoHistory(o);
    }
    // Redo records describe the text as it was before this edit, so they cannot be replayed after
    // it.
    EmptyStack(&m->redoStack);
    return ok;
}

int UndoTextAction(TextObject *o) {
    TextUndoManager *m = Manager(o);
    return m ? Restore(o, &m->undoStack, &m->redoStack) : 0;
}

int RedoTextAction(TextObject *o) {
    TextUndoManager *m = Manager(o);
    return m ? Restore(o, &m->redoStack, &m->undoStack) : 0;
}

int GetUndoActionName(const TextObject *o, char *buffer, int size) {
    TextUndoManager *m = Manager(o);
    return NameOf(m ? &m->undoStack : nullptr, buffer, size);
}

int GetRedoActionName(const TextObject *o, char *buffer, int size) {
    TextUndoManager *m = Manager(o);
    return NameOf(m ? &m->redoStack : nullptr, buffer, size);
}

void LoadUndoActionName(char *buffer, int size, int type) {
    if (!buffer || size <= 0) return;
    buffer[0] = 0;
    if (type < 1 || type > TEXT_UNDO_LAST_TYPE) return;
    const char *name = LoadStr(TEXT_UNDO_NAME_BASE + type);
    if (!name) return;
    std::strncpy(buffer, name, size - 1);
    buffer[size - 1] = 0;
}

int UndoTypeForFormat(const TextFormatRecord *r) {
    static const struct {
        uint32_t groups;
        uint32_t flags;
        int type;
    } rows[] = {
        {0x4000, 0, 12},     {0x01FF8000, 0, 13}, {0x02000000, 0, 14}, {0x04000000, 0, 15}, {0x78000000, 0, 16},
        {0x80000000u, 0, 17}, {0x3, 0, 18},       {0x4, 0, 19},        {0x3F8, 0, 20},      {0x400, 0, 21},
        {0x800, 0, 22},      {0x3000, 0, 23},     {0, 0x4, 24},        {0, 0x2, 25},        {0, 0x1, 26},
    };
    int type = 0, found = 0;
    // Matching rows are counted, not bits: a mask of 0x3 hits one row and gives 18, while 0x4004
    // hits the rows of 12 and 19 and gives 11.
    for (const auto &row : rows)
        if ((r->groupMask & row.groups) || (r->recordFlags & row.flags)) {
            type = row.type;
            found++;
        }
    return found > 1 ? TEXT_UNDO_FORMAT : type;
}

int CreateTextUndoManager(TextObject *o) {
    if (!o || !o->editState || o->editState->undoLimit <= 0) return 0;
    if (o->undoManager) return 1;
    TextUndoManager *m = new (std::nothrow) TextUndoManager;
    if (!m) return 0;
    m->limit = o->editState->undoLimit;
    o->undoManager = m;
    return 1;
}

void DestroyTextUndoManager(TextObject *o) {
    TextUndoManager *m = Manager(o);
    if (!m) return;
    EmptyStack(&m->undoStack);
    EmptyStack(&m->redoStack);
    m->undoStack.Free();
    m->redoStack.Free();
    delete m;
    o->undoManager = nullptr;
}

void ClearTextRedo(TextObject *o) {
    if (TextUndoManager *m = Manager(o)) EmptyStack(&m->redoStack);
}

void ClearTextUndoHistory(TextObject *o) {
    if (TextUndoManager *m = Manager(o)) {
        EmptyStack(&m->undoStack);
        EmptyStack(&m->redoStack);
    }
}

int EnableTextUndo(TextObject *o, int on) {
    if (!o || !o->editState) return 0;
    const bool was = (o->editState->editFlags & TEXT_EDIT_UNDO_ON) != 0;
    int ok = 1;
    // The manager is made or dropped only in this mode; otherwise the flag alone changes.
    // TextUndoRecording needs both, so a set flag without a manager records nothing.
    if ((o->frameRecord->editMode & 7) == 1) {
        if (was && !on) DestroyTextUndoManager(o);
        if (!was && on) ok = CreateTextUndoManager(o);
    }
    if (on) o->editState->editFlags |= TEXT_EDIT_UNDO_ON;
    else o->editState->editFlags &= ~TEXT_EDIT_UNDO_ON;
    return ok;
}

void SetTextUndoLimit(TextObject *o, int32_t limit) {
    if (!o || !o->editState) return;
    o->editState->undoLimit = limit;
    if (TextUndoManager *m = Manager(o)) m->limit = limit;
}

void SuspendTextUndo(TextObject *o) {
    if (!o || !o->editState) return;
    if (o->editState->undoSuspendCount < 0) o->editState->undoSuspendCount = 0;
    o->editState->undoSuspendCount++;
}

int ResumeTextUndo(TextObject *o) {
    if (!o || !o->editState) return 0;
    // Pauses nest: after two suspends the first resume returns 0 and the second 1. The clamp keeps
    // a surplus resume from cancelling a later suspend.
    if (--o->editState->undoSuspendCount < 0) o->editState->undoSuspendCount = 0;
    return o->editState->undoSuspendCount < 1;
}
