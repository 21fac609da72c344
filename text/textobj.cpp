/* Text objects: their records, creation, deep copy and destruction, frames by id and
 * the small queries. */
#include <cstdlib>
#include <cstring>
#include <new>

#include "graphics/fonts/fonts.h"
#include "text/text.h"
#include "text/textshaping.h"
#include "text/textstore.h"
#include "text/textundo.h"
#include "text/txtstyle.h"

// Capacity goes 8, 16, 32 and so on. When realloc fails, the old array and count stay as they
// were, 0 is returned, and the item still belongs to the caller.
template <typename T>
int TextPtrArray<T>::Append(T *item) {
    if (count == capacity) {
        const int32_t grown = capacity ? capacity * 2 : 8;
        T **a = static_cast<T **>(std::realloc(items, sizeof(T *) * grown));
        if (!a) return 0;
        items = a;
        capacity = grown;
    }
    items[count++] = item;
    return 1;
}

// Append makes the room and raises the count, then the tail moves up over the appended pointer.
// Inserting at 1 into 3 items gives count 4 and moves 4 - 1 - 1 = 2 pointers. An index equal to
// count moves nothing and simply appends.
template <typename T>
int TextPtrArray<T>::InsertAt(int32_t index, T *item) {
    if (index < 0 || index > count) return 0;
    if (!Append(item)) return 0;
    std::memmove(items + index + 1, items + index, sizeof(T *) * (count - 1 - index));
    items[index] = item;
    return 1;
}

// Takes the pointer out without deleting the item, which the caller must own or destroy. An index
// out of range is ignored.
template <typename T>
void TextPtrArray<T>::RemoveAt(int32_t index) {
    if (index < 0 || index >= count) return;
    std::memmove(items + index, items + index + 1, sizeof(T *) * (count - index - 1));
    count--;
}

// Releases the pointer array but not the items, so they have to be destroyed beforehand, as
// DestroyTextObject does. The array can be used again afterwards.
template <typename T>
void TextPtrArray<T>::Free() {
    std::free(items);
    items = nullptr;
    count = capacity = 0;
}

// The member bodies are in this source file, so other files can link against them just for the
// types instantiated here; a new element type needs its own line.
template struct TextPtrArray<TextFlowFrame>;
template struct TextPtrArray<TextParagraph>;
template struct TextPtrArray<TextLineRecord>;
template struct TextPtrArray<TextUndoRecord>;

namespace {

// Carries settings from one object to another through TakeTransfer and ApplyTransfer. The override
// is held by value, so the two objects share no pointer through it.
struct TransferBlock {
    // Packed flags whose positions differ from their sources: bit 0 is frame flag bit 0, bits 1 to
    // 3 are edit flag bits 7 to 9, bits 4 and 5 are frame flag bits 5 and 4, bits 6 and 7 are
    // frame flag bits 7 and 6, and bits 8 and 9 keep their places.
    uint32_t kind;
    TextFormatRecord storedOverride;
    uint32_t persistentValues;
    uint32_t japaneseFlags;
    int32_t japaneseFaces[3];
    int16_t codeSet1[152];
    int16_t codeSet2[52];
    int16_t codeSet3[52];
};

// The flag decides how two fields are read. In a shaped frame bottomShift holds the address of the
// outline points and bottom their count; in a rectangular one they are plain numbers and must not
// be freed.
bool IsShaped(const TextFlowFrame *f) { return !(f->flowFlags & FLOW_RECTANGULAR); }

// The fields are cleared after the release, so a second call finds no outline to free. The frame
// still counts as shaped until its flag is changed.
void FreeOutline(TextFlowFrame *f) {
    if (!IsShaped(f)) return;
    std::free(f->ShapePoints());
    std::free(f->nodeTypes);
    DestroyCrossingTable(f->crossingTable);
    f->bottomShift = 0;
    f->nodeTypes = nullptr;
    f->crossingTable = nullptr;
    f->bottom = 0;
}

/* A copy of a shaped description's outline into new arrays; 0 when memory is short. */
int CopyFrameOutline(TextFlowFrame *f, const TextFlowFrame *d) {
    const int32_t n = d->bottom > 0 ? d->bottom : 0;
    // At least one element is allocated, so an outline without points still gets real arrays and a
    // null result can only mean that memory is short.
    POINT *pts = static_cast<POINT *>(std::calloc(n ? n : 1, sizeof(POINT)));
    uint8_t *types = static_cast<uint8_t *>(std::calloc(n ? n : 1, 1));
    if (!pts || !types) {
        std::free(pts);
        std::free(types);
        return 0;
    }
    if (n && d->ShapePoints()) std::memcpy(pts, d->ShapePoints(), sizeof(POINT) * n);
    if (n && d->nodeTypes) std::memcpy(types, d->nodeTypes, n);
    f->bottom = n;
    // Earlier arrays of the frame are overwritten, not freed, so the caller must have released or
    // detached them. On failure the function returns before this point and leaves the frame
    // unchanged.
    f->bottomShift = reinterpret_cast<intptr_t>(pts);
    f->nodeTypes = types;
    f->crossingTable = nullptr;
    return 1;
}

/* Stores a description into a frame. The column count is clamped before the column
 * pairs are read. */
int StoreFrame(TextFlowFrame *f, const TextFlowFrame *d, int takeOutline, bool equalRule) {
    // A zeroed frame also reads as shaped, so an outline is assumed only when one of its fields is
    // set.
    const bool wasShaped = IsShaped(f) && (f->bottomShift || f->nodeTypes);
    const bool willBeShaped = IsShaped(d);
    if (wasShaped && (takeOutline || !willBeShaped)) FreeOutline(f);
    // When both frames are shaped and takeOutline is 0, the frame keeps its own outline and takes
    // just the remaining fields.
    const bool keep = wasShaped && willBeShaped && !takeOutline;
    if (willBeShaped && !keep) {
        f->flowFlags = 0;  // so a failed copy leaves no stale outline behind
        if (!CopyFrameOutline(f, d)) {
            // The frame falls back to an empty rectangle, so destroying it later does not treat
            // leftover values as outline arrays.
            f->flowFlags = FLOW_RECTANGULAR;
            f->bottom = 0;
            f->bottomShift = 0;
            f->nodeTypes = nullptr;
            return 0;
        }
    }
    if (!willBeShaped) {
        f->bottom = d->bottom;
        f->bottomShift = d->bottomShift;
        f->nodeTypes = nullptr;
        f->crossingTable = nullptr;
    }
    // Just the rectangular bit comes from the description; FLOW_NO_SHEAR is worked out below from
    // the placement that was stored.
    f->flowFlags = d->flowFlags & FLOW_RECTANGULAR;
    f->frameId = d->frameId;
    f->placement = d->placement;
    int32_t columns = d->columnCount;
    if (columns < 1) columns = 1;
    if (columns > TEXT_MAX_COLUMNS) columns = TEXT_MAX_COLUMNS;
    f->columnCount = columns;
    f->equalColumns = d->equalColumns;
    std::memcpy(f->columns, d->columns, sizeof f->columns);
    if (!MtxHasShear(&f->placement)) f->flowFlags |= FLOW_NO_SHEAR;
    // Equal columns repeat the first pair over the whole array, including pairs beyond
    // columnCount, whatever the description held there.
    if (equalRule && f->equalColumns && f->columnCount > 1)
        for (int c = 1; c < TEXT_MAX_COLUMNS; c++) {
            f->columns[c][0] = f->columns[0][0];
            f->columns[c][1] = f->columns[0][1];
        }
    return 1;
}

void DestroyFrame(TextFlowFrame *f) {
    if (!f) return;
    FreeOutline(f);
    delete f;
}

// The flags start with bit 2 set, so SelectionMoved is true for a new object. A lastValidLine of
// -1 means no line is laid out yet, as index 0 would already claim one.
TextEditState *NewEditState() {
    TextEditState *es = new (std::nothrow) TextEditState;
    if (!es) return nullptr;
    std::memset(es, 0, sizeof *es);
    es->editFlags = 0x2 | 0x80 | 0x100;
    es->lastValidLine = -1;
    es->persistentValues = 3;
    return es;
}

// Counts codes up to the first zero, or the full capacity if there is none: 5, 9, 0, 7 gives 2.
int CodeLengthWithin(const int16_t *codes, int capacity) {
    int n = 0;
    while (n < capacity && codes[n]) n++;
    return n;
}

void TakeTransfer(const TextObject *src, TransferBlock *b) {
    // Without a stored override in the source, its place in the block stays zero instead of
    // holding stray memory.
    std::memset(b, 0, sizeof *b);
    const uint32_t ff = src->frameRecord->frameFlags, ef = src->editState->editFlags;
    // Frame flag 0x10 becomes 0x20 here, and edit flag 0x80 becomes 0x2. ApplyTransfer reverses
    // the same shifts, so the two expressions must be changed together.
    b->kind = (ff & 1) | ((ef >> 7) & 7) << 1 | ((ff >> 5) & 1) << 4 | ((ff >> 4) & 1) << 5 | ((ff >> 7) & 1) << 6 |
              ((ff >> 6) & 1) << 7 | ((ff >> 8) & 3) << 8;
    if ((ff & FRAME_STORED_OVERRIDE) && src->frameRecord->storedOverride)
        b->storedOverride = *src->frameRecord->storedOverride;
    b->persistentValues = src->editState->persistentValues;
    const TextFrameRecord *fr = src->frameRecord;
    b->japaneseFlags = fr->japaneseFlags;
    std::memcpy(b->japaneseFaces, fr->japaneseFaces, sizeof b->japaneseFaces);
    std::memcpy(b->codeSet1, fr->codeSet1, sizeof b->codeSet1);
    std::memcpy(b->codeSet2, fr->codeSet2, sizeof b->codeSet2);
    std::memcpy(b->codeSet3, fr->codeSet3, sizeof b->codeSet3);
}

int ApplyTransfer(TextObject *obj, const TransferBlock *b) {
    TextFrameRecord *fr = obj->frameRecord;
    TextEditState *es = obj->editState;
    const uint32_t k = b->kind;
    // Bit 0 and bits 4 to 9 are replaced from the block; the remaining frame flags belong to the
    // receiving object and are kept.
    fr->frameFlags = (fr->frameFlags & ~(0x1u | 0x3f0u)) | (k & 1) | ((k >> 4) & 1) << 5 | ((k >> 5) & 1) << 4 |
                     ((k >> 6) & 1) << 7 | ((k >> 7) & 1) << 6 | ((k >> 8) & 3) << 8;
    es->editFlags = (es->editFlags & ~0x380u) | ((k >> 1) & 7) << 7;
    int ok = 1;
    // This bit decides whether the block's override is taken. If it is, an existing record is
    // reused; if not, the object's own is deleted.
    if (k & 0x200) {
        if (!fr->storedOverride) fr->storedOverride = new (std::nothrow) TextFormatRecord;
        if (fr->storedOverride) *fr->storedOverride = b->storedOverride;
        else fr->frameFlags &= ~FRAME_STORED_OVERRIDE, ok = 0;
    } else {
        delete fr->storedOverride;
        fr->storedOverride = nullptr;
    }
    es->persistentValues = b->persistentValues;
    // The active override may be a copy of the stored one, so it is rebuilt after the stored one
    // has changed, for whichever mode the object is in.
    ok &= SetOverrideForMode(obj, static_cast<int>(fr->editMode & 7));
    const bool japanese = obj->environment && (obj->environment->envFlags & TEXT_ENV_JAPANESE);
    // The comparisons must come before the copies below, which make both sides equal. In
    // CopyTextObject the frame record has already been copied, so nothing differs and the faces
    // are not converted a second time.
    const bool differs = fr->japaneseFlags != b->japaneseFlags ||
                         std::memcmp(fr->japaneseFaces, b->japaneseFaces, sizeof b->japaneseFaces) ||
                         std::memcmp(fr->codeSet1, b->codeSet1, sizeof b->codeSet1) ||
                         std::memcmp(fr->codeSet2, b->codeSet2, sizeof b->codeSet2) ||
                         std::memcmp(fr->codeSet3, b->codeSet3, sizeof b->codeSet3);
    const bool verticalChanged = ((fr->japaneseFlags ^ b->japaneseFlags) & 1) != 0;
    fr->japaneseFlags = b->japaneseFlags;
    std::memcpy(fr->japaneseFaces, b->japaneseFaces, sizeof b->japaneseFaces);
    std::memcpy(fr->codeSet1, b->codeSet1, sizeof b->codeSet1);
    std::memcpy(fr->codeSet2, b->codeSet2, sizeof b->codeSet2);
    std::memcpy(fr->codeSet3, b->codeSet3, sizeof b->codeSet3);
    // The block carries no lengths, so they are counted again from the codes just copied.
    fr->codeSet1Length = CodeLengthWithin(fr->codeSet1, 152);
    fr->codeSet2Length = CodeLengthWithin(fr->codeSet2, 52);
    fr->codeSet3Length = CodeLengthWithin(fr->codeSet3, 52);
    if (japanese && differs) MarkTextLines(obj, 0, 3);
    if (japanese && verticalChanged) {
        // A change of direction switches the faces of the paragraphs and also the three kept in
        // the frame record, so that both follow the same direction.
        const int vertical = fr->japaneseFlags & 1;
        for (int32_t i = 0; i < obj->paragraphs.count; i++) obj->paragraphs.items[i]->SetVerticalFaces(vertical);
        for (int f = 0; f < 3; f++) fr->japaneseFaces[f] = FMGetVerticalFace(fr->japaneseFaces[f], vertical);
    }
    return ok;
}

/* An object with empty arrays, a zeroed frame record and a new edit state. */
TextObject *NewObject(TextEnvironment *environment) {
    // Null is returned only when the object itself can't be allocated. If one of its records is
    // missing, the object comes back with valid 0.
    TextObject *obj = new (std::nothrow) TextObject;
    if (!obj) return nullptr;
    obj->environment = environment;
    obj->undoManager = nullptr;
    obj->editState = NewEditState();
    obj->frameRecord = new (std::nothrow) TextFrameRecord;
    if (obj->frameRecord) std::memset(obj->frameRecord, 0, sizeof *obj->frameRecord);
    obj->valid = obj->editState && obj->frameRecord;
    return obj;
}

}  // namespace

// Builds one frame and one paragraph. After a failure the caller gets an object with valid 0, not
// null, and still has to destroy it; null means that not even the object could be made.
TextObject *CreateTextObject(TextEnvironment *environment, const TextFlowFrame *description, int32_t style,
                             int freeText) {
    TextObject *obj = NewObject(environment);
    if (!obj) return nullptr;
    if (obj->frameRecord) obj->frameRecord->frameFlags = freeText ? static_cast<uint32_t>(FRAME_FREE_TEXT) : 0u;
    if (!obj->valid) return obj;
    TextFlowFrame *frame = new (std::nothrow) TextFlowFrame;
    if (!frame) {
        obj->valid = 0;
        return obj;
    }
    std::memset(frame, 0, sizeof *frame);
    // The flag is set before StoreFrame, because a zeroed frame would otherwise count as shaped.
    // Without a description the frame stays an empty rectangle.
    frame->flowFlags = FLOW_RECTANGULAR;
    if (description && !StoreFrame(frame, description, 1, true)) obj->valid = 0;
    if (!obj->frames.Append(frame)) {
        DestroyFrame(frame);
        obj->valid = 0;
        return obj;
    }
    TextStyleTable *table = environment ? environment->styleTable : nullptr;
    // A style missing from the table is replaced by the default for free or framed text, but only
    // where the environment owns its styles; elsewhere the number is used as given.
    if (environment && (environment->envFlags & TEXT_ENV_OWNS_STYLES) && table && !HasTextStyle(table, style))
        style = freeText ? GetFreeTextStyle(table) : GetFrameTextStyle(table);
    TextParagraph *p = new (std::nothrow)
        TextParagraph(environment ? environment->layoutContext : nullptr, obj->frameRecord, nullptr, style);
    if (!p || !obj->paragraphs.Append(p)) {
        delete p;
        obj->valid = 0;
        return obj;
    }
    // A paragraph in order must not hide an earlier failure to store the frame, so valid is only
    // updated while it still holds.
    if (obj->valid) obj->valid = p->Valid();
    return obj;
}

// Copying goes on after most failures and gathers them in ok, so the caller may get a partial
// object with valid 0. The copy starts outside edit mode and without an undo manager.
TextObject *CopyTextObject(const TextObject *src, int copyPath) {
    TextObject *obj = NewObject(src->environment);
    if (!obj) return nullptr;
    if (!obj->valid) return obj;
    int ok = CopyFrameArray(&obj->frames, src->frames);
    for (int32_t i = 0; i < src->paragraphs.count; i++) {
        TextParagraph *p = new (std::nothrow) TextParagraph(*src->paragraphs.items[i], 1);
        if (!p || !p->Valid()) ok = 0;
        // A paragraph that is not valid is still appended, so that it is destroyed along with the
        // object.
        if (p && !obj->paragraphs.Append(p)) {
            delete p;
            ok = 0;
        }
    }
    for (int32_t i = 0; i < src->lines.count; i++) {
        TextLineRecord *l = new (std::nothrow) TextLineRecord(*src->lines.items[i]);
        if (!l || !obj->lines.Append(l)) {
            delete l;
            ok = 0;
        }
    }
    TextEditState *es = obj->editState;
    const TextEditState *ss = src->editState;
    // The lines were copied too, so the count of valid ones still applies and the copy needs no
    // new layout for them.
    es->lastValidLine = ss->lastValidLine;
    std::memcpy(es->bounds, ss->bounds, sizeof es->bounds);
    std::memcpy(es->pathBounds, ss->pathBounds, sizeof es->pathBounds);
    // Bits 0x60 come straight from the source and 0x380 follow with the transfer block. The rest
    // keep their new values, so the copy does not count as modified.
    es->editFlags = (es->editFlags & ~0x60u) | (ss->editFlags & 0x60u);
    es->selection = ss->selection;
    *obj->frameRecord = *src->frameRecord;
    // The assignment above also copied the source's override pointers. They are dropped before
    // ApplyTransfer, which would otherwise write into or delete records that the source owns.
    obj->frameRecord->activeOverride = nullptr;
    obj->frameRecord->storedOverride = nullptr;
    obj->frameRecord->frameFlags &= ~(FRAME_STORED_OVERRIDE | FRAME_ACTIVE_OVERRIDE);
    obj->frameRecord->editMode = 0;
    if (copyPath && HasTextPath(src) && !CopyTextPath(obj, src)) ok = 0;
    // Both record pointers of the copied paragraphs must lead to this object's frame record, as
    // the source may be destroyed first.
    RebindParagraphsToFrameRecord(obj);
    TransferBlock *block = new (std::nothrow) TransferBlock;
    if (block) {
        // The stored override reaches the copy by value through the block and gets a record of its
        // own there.
        TakeTransfer(src, block);
        ApplyTransfer(obj, block);
        delete block;
    } else {
        ok = 0;
    }
    obj->valid = ok;
    return obj;
}

namespace {

// An object read during a style load whose destruction comes before the load ends (its
// reading was refused) leaves the load's list, and first takes the uses of its styles
// that its paragraphs give back.
void ForgetLoadedObject(TextObject *obj) {
    TextEnvironment *env = obj->environment;
    if (!env || !env->loadedObjects) return;
    for (int32_t i = RecListGetCount(env->loadedObjects); i-- > 0;) {
        TextObject *listed = nullptr;
        if (RecListGetCopy(env->loadedObjects, i, &listed, sizeof listed) != static_cast<int32_t>(sizeof listed) ||
            listed != obj)
            continue;
        RecListRemove(env->loadedObjects, i, nullptr, 0);
        HoldTextObjectStyles(obj);
        return;
    }
}

}  // namespace

void DestroyTextObject(TextObject *obj) {
    if (!obj) return;
    // This has to happen while the paragraphs exist, since their styles are held again before
    // their deletion gives the uses back.
    ForgetLoadedObject(obj);
    DestroyTextUndoManager(obj);
    if (obj->frameRecord) {
        delete obj->frameRecord->activeOverride;
        delete obj->frameRecord->storedOverride;
    }
    for (int32_t i = 0; i < obj->frames.count; i++) DestroyFrame(obj->frames.items[i]);
    for (int32_t i = 0; i < obj->paragraphs.count; i++) delete obj->paragraphs.items[i];
    for (int32_t i = 0; i < obj->lines.count; i++) delete obj->lines.items[i];
    // The paragraphs point at the frame record, so it is deleted after them; its two overrides
    // were released earlier because they are reached through it.
    delete obj->frameRecord;
    if (obj->editState) {
        DestroyTextPathRecord(obj->editState->pathRecord);
        FreeTextShapingRecord(obj);  // with the offset path of a drag in progress
    }
    delete obj->editState;
    obj->frames.Free();
    obj->paragraphs.Free();
    obj->lines.Free();
    delete obj;
}

// The destination's old frames are destroyed and its array reused. On failure it keeps the frames
// copied so far, which its owner can destroy as usual.
int CopyFrameArray(TextPtrArray<TextFlowFrame> *destination, const TextPtrArray<TextFlowFrame> &source) {
    for (int32_t i = 0; i < destination->count; i++) DestroyFrame(destination->items[i]);
    destination->count = 0;
    for (int32_t i = 0; i < source.count; i++) {
        const TextFlowFrame *s = source.items[i];
        TextFlowFrame *f = new (std::nothrow) TextFlowFrame;
        if (!f) return 0;
        *f = *s;
        // A shaped frame's outline is owned by its frame: the copy gets arrays of its own
        // (the crossings are rebuilt from them when needed).
        f->crossingTable = nullptr;
        int ok = 1;
        if (IsShaped(s)) {
            // The plain assignment copied the source's array addresses. They are cleared first
            // because a failed CopyFrameOutline leaves the frame as it was, and destroying it
            // would then free the source's outline.
            f->bottomShift = 0;
            f->nodeTypes = nullptr;
            if (!CopyFrameOutline(f, s)) {
                f->flowFlags = FLOW_RECTANGULAR;
                f->bottom = 0;
                ok = 0;
            }
        }
        if (!destination->Append(f)) {
            DestroyFrame(f);
            return 0;
        }
        if (!ok) return 0;
    }
    return 1;
}

int HasTextPath(const TextObject *o) { return IsFreeText(o) && o->editState && o->editState->pathRecord; }
int IsFreeText(const TextObject *o) { return o->frameRecord && (o->frameRecord->frameFlags & FRAME_FREE_TEXT); }
// The vertical bit counts only in a Japanese environment; elsewhere it may be set and is ignored.
int IsVerticalText(const TextObject *o) {
    return o->environment && (o->environment->envFlags & TEXT_ENV_JAPANESE) && (o->frameRecord->japaneseFlags & 1);
}
int IsModifiedInEditMode(const TextObject *o) { return (o->frameRecord->editMode & 7) && (o->editState->editFlags & 1); }
int SelectionMoved(const TextObject *o) { return (o->editState->editFlags & 2) != 0; }

// A negative paragraph asks for the whole text and one past the end gives -1. With counts 5, 0 and
// 7, paragraph -1 gives 12, 1 gives 0 and 3 gives -1.
int32_t GetTextCharCount(const TextObject *o, int32_t paragraph) {
    if (paragraph >= o->paragraphs.count) return -1;
    if (paragraph >= 0) return o->paragraphs.items[paragraph]->charCount;
    int32_t sum = 0;
    for (int32_t i = 0; i < o->paragraphs.count; i++) sum += o->paragraphs.items[i]->charCount;
    return sum;
}

// The caller must not free the outline in the result, nor use it after the frame has changed or
// gone. Without a match, out is left untouched.
int GetTextFrameById(const TextObject *o, int32_t frameId, TextFlowFrame *out) {
    for (int32_t i = 0; i < o->frames.count; i++) {
        const TextFlowFrame *f = o->frames.items[i];
        if (f->frameId != frameId) continue;
        // The copy reads the object's outline arrays; the object keeps owning them.
        *out = *f;
        out->flowFlags &= FLOW_RECTANGULAR;
        if (IsShaped(f)) out->crossingTable = nullptr;
        return 1;
    }
    return 0;
}

int SetTextFrameById(TextObject *o, int32_t frameId, const TextFlowFrame *d, int takeOutline) {
    int32_t index = -1;
    for (int32_t i = 0; i < o->frames.count; i++)
        if (o->frames.items[i]->frameId == frameId) {
            index = i;
            break;
        }
    if (index < 0 || !d) return 0;
    TextFlowFrame *f = o->frames.items[index];
    const bool fixedFree = (o->frameRecord->frameFlags & (FRAME_FREE_TEXT | FRAME_IN_PLACE)) == FRAME_FREE_TEXT;
    // Free text outside in-place editing takes just the new placement when the shape kind is
    // unchanged: the columns are ignored and no line is marked, so the layout stands.
    if (fixedFree && ((d->flowFlags ^ f->flowFlags) & FLOW_RECTANGULAR) == 0 && d->frameId == f->frameId) {
        f->placement = d->placement;
        f->flowFlags = (f->flowFlags & ~FLOW_NO_SHEAR) | (MtxHasShear(&f->placement) ? 0u : static_cast<uint32_t>(FLOW_NO_SHEAR));
        return 1;
    }
    const int ok = StoreFrame(f, d, takeOutline, !fixedFree);
    if (fixedFree) {
        int32_t widest = 0;
        // The column of free text follows the text, not the description: valid lines of widths
        // 300, 450 and 200 make it 450, and no valid line makes it 0.
        for (int32_t i = 0; i <= o->editState->lastValidLine && i < o->lines.count; i++)
            if (o->lines.items[i]->width > widest) widest = o->lines.items[i]->width;
        TextFlowFrame *first = o->frames.items[0];
        first->columns[0][0] = widest;
        first->columnCount = 1;
    }
    int32_t last = -1;
    for (int32_t i = 0; i < o->lines.count; i++) {
        if (o->lines.items[i]->frameIndex == index) {
            SetTextLineState(o->lines.items[i], 1);
            last = i;
        }
    }
    // The line after the frame's last one is marked as well, because a change in how much text
    // fits here moves the point where the following text starts.
    if (last >= 0 && last + 1 < o->lines.count) SetTextLineState(o->lines.items[last + 1], 1);
    return ok;
}

void InvalidateTextMeasures(TextObject *o) {
    // Clearing the flag alone would leave the existing lines in use, so the lines are marked from
    // the first one too.
    for (int32_t i = 0; i < o->paragraphs.count; i++) o->paragraphs.items[i]->paraFlags &= ~PARA_MEASURED;
    MarkTextLines(o, 0, 3);
}

// Framed text is left as it is. The result is 1 in either case; whether paragraphs went is
// reported through dropped, which may be null.
int ReduceToFirstParagraph(TextObject *o, int *dropped) {
    int any = 0;
    if (IsFreeText(o)) {
        while (o->paragraphs.count > 1) {
            delete o->paragraphs.items[o->paragraphs.count - 1];
            o->paragraphs.count--;
            any = 1;
        }
    }
    if (any) {
        if ((o->frameRecord->editMode & 7) && o->paragraphs.count) {
            const int32_t n = o->paragraphs.items[0]->charCount;
            TextSelection &s = o->editState->selection;
            auto clamp = [n](int32_t &p, int32_t &c) {
                // An end in a dropped paragraph moves to the end of the first: with 10 characters
                // left, paragraph 2, character 4 becomes paragraph 0, character 10. A negative
                // paragraph is left alone.
                if (p > 0) p = 0, c = n;
                if (c > n) c = n;
            };
            clamp(s.anchorParagraph, s.anchorChar);
            clamp(s.caretParagraph, s.caretChar);
        }
        MarkTextLines(o, 0, 3);
    }
    if (dropped) *dropped = any;
    return 1;
}

void RebindParagraphsToFrameRecord(TextObject *o) {
    for (int32_t i = 0; i < o->paragraphs.count; i++) {
        TextParagraph *p = o->paragraphs.items[i];
        p->frameRecord = o->frameRecord;
        p->paraFrameRecord = o->frameRecord;
    }
}
