/* The paragraph store: character cells and path placements in gap buffers, and the
 * table of shared attribute entries with their use counts. */
#include <cstdlib>
#include <cstring>
#include <new>

#include "fills/fills.h"
#include "text/text.h"
#include "text/txtstyle.h"

namespace {

// -1 switches the failure off, 0 makes each request fail, and a positive value counts down by one
// per request. With 2, two allocations succeed and the third and later ones fail until the value
// is set again.
int g_failAfter = -1;

/* Every block of the store comes through here, so tests can make one fail. */
void *StoreCalloc(size_t count, size_t size) {
    if (g_failAfter == 0) return nullptr;
    if (g_failAfter > 0) g_failAfter--;
    return std::calloc(count, size);
}

void *StoreRealloc(void *block, size_t size) {
    if (g_failAfter == 0) return nullptr;
    if (g_failAfter > 0) g_failAfter--;
    return std::realloc(block, size);
}

constexpr int kCell = sizeof(TextCell);
constexpr int kPlace = sizeof(TextCharPlacement);

// The array is logical elements split around one hole: elements 0..gapStart-1 lie at the front of
// data, the rest start at gapStart + gapLength. Here the whole array is hole. On failure
// everything stays zero, so gapLength 0 sends the next insertion to GapGrow.
int GapInit(TextGapArray *a, int size, int32_t slots) {
    std::memset(a, 0, sizeof *a);
    a->data = static_cast<uint8_t *>(StoreCalloc(static_cast<size_t>(slots), size));
    if (!a->data) return 0;
    a->capacity = slots;
    a->gapLength = slots;
    a->allocOk = 1;
    return 1;
}

// Clearing the record as well lets it be freed a second time without harm.
void GapFree(TextGapArray *a) {
    std::free(a->data);
    std::memset(a, 0, sizeof *a);
}

// Only the elements between the old and the new gap position move. With gapStart 5 and gapLength
// 3, a move to 2 shifts elements 2..4 into slots 5..7 and the hole becomes slots 2..4. Positions
// past the end are taken as the end. The regions may overlap, hence memmove.
void GapMoveTo(TextGapArray *a, int32_t i, int size) {
    if (i > a->count) i = a->count;
    if (i < a->gapStart) {
        std::memmove(a->data + static_cast<size_t>(i + a->gapLength) * size, a->data + static_cast<size_t>(i) * size,
                     static_cast<size_t>(a->gapStart - i) * size);
    } else if (i > a->gapStart) {
        std::memmove(a->data + static_cast<size_t>(a->gapStart) * size,
                     a->data + static_cast<size_t>(a->gapStart + a->gapLength) * size,
                     static_cast<size_t>(i - a->gapStart) * size);
    }
    a->gapStart = i;
}

/* Grows a full array by the growth step; the gap goes to the end. */
int GapGrow(TextGapArray *a, int size) {
    // Callers come here only with gapLength 0, so capacity equals count and the storage has no
    // hole. The plain copy below and the new gapStart rely on that.
    uint8_t *data = static_cast<uint8_t *>(StoreCalloc(static_cast<size_t>(a->capacity + TEXT_GAP_GROWTH), size));
    if (!data) {
        // The old storage is untouched, so a failed growth loses no elements; the bit is set again
        // by the next growth that succeeds.
        a->allocOk &= ~1u;
        return 0;
    }
    if (a->capacity) std::memcpy(data, a->data, static_cast<size_t>(a->capacity) * size);
    std::free(a->data);
    a->data = data;
    a->gapStart = a->capacity;
    a->gapLength = TEXT_GAP_GROWTH;
    a->capacity += TEXT_GAP_GROWTH;
    a->allocOk |= 1;
    return 1;
}

/* Gives the gap back when it has reached the shrink size; a failure keeps the storage. */
void GapShrinkIfDue(TextGapArray *a, int size) {
    // Equality is enough because removals widen the gap by one at a time. GapRemove tests before
    // it removes, so the storage is given back on the removal after the one that reached the size.
    if (a->gapLength != TEXT_GAP_SHRINK) return;
    // With the gap at the end the elements are contiguous, so one copy of count elements takes
    // them all.
    GapMoveTo(a, a->count, size);
    uint8_t *data = static_cast<uint8_t *>(StoreCalloc(static_cast<size_t>(a->count + TEXT_GAP_GROWTH), size));
    if (!data) return;
    std::memcpy(data, a->data, static_cast<size_t>(a->count) * size);
    std::free(a->data);
    a->data = data;
    a->capacity = a->count + TEXT_GAP_GROWTH;
    a->gapLength = TEXT_GAP_GROWTH;
    a->gapStart = a->count;
}

/* Opens one element at logical index i (room must exist). */
void *GapOpen(TextGapArray *a, int32_t i, int size) {
    // The returned slot still holds whatever bytes were there, so the caller must set every field.
    // The pointer holds only until the gap moves or the storage is replaced.
    GapMoveTo(a, i, size);
    void *slot = a->data + static_cast<size_t>(a->gapStart) * size;
    a->gapStart++;
    a->gapLength--;
    a->count++;
    return slot;
}

void GapRemove(TextGapArray *a, int32_t i, int size) {
    GapShrinkIfDue(a, size);
    // Puts the gap just behind element i, then widens it backwards by one. Removing element 2
    // moves the gap to 3 and sets gapStart to 2, which swallows the element without touching its
    // bytes.
    GapMoveTo(a, i + 1, size);
    a->gapStart--;
    a->gapLength++;
    a->count--;
}

/* A copy with the source's geometry. */
int GapClone(TextGapArray *out, const TextGapArray *src, int size) {
    // Cleared first, so that after a failure data is null and the caller can tell there is nothing
    // to free.
    std::memset(out, 0, sizeof *out);
    out->data = static_cast<uint8_t *>(StoreCalloc(static_cast<size_t>(src->capacity ? src->capacity : 1), size));
    if (!out->data) return 0;
    // The hole is copied along with the elements, which lets gapStart and gapLength be taken over
    // unchanged.
    std::memcpy(out->data, src->data, static_cast<size_t>(src->capacity) * size);
    out->capacity = src->capacity;
    out->gapLength = src->gapLength;
    out->gapStart = src->gapStart;
    out->count = src->count;
    out->allocOk = 1;
    return 1;
}

// The flag bits decide ownership: a handle is deleted only when its override bit is set. The bits
// themselves stay, so callers clear or discard the entry afterwards.
void DeleteHandles(TextCharAttr *e) {
    if (e->attrFlags & CA_FILL) delete e->fill;
    if (e->attrFlags & CA_OUTLINE) delete e->outline;
    e->fill = nullptr;
    e->outline = nullptr;
}

/* Clones the owned handles of an entry in place; 0 when a copy could not be made (the
 * override is then dropped). */
int CloneHandles(TextCharAttr *e) {
    int ok = 1;
    if (e->attrFlags & CA_FILL) {
        e->fill = e->fill ? WFillHandle::ConstructCopy(nullptr, e->fill) : nullptr;
        if (!e->fill) e->attrFlags &= ~CA_FILL, ok = 0;
    } else {
        e->fill = nullptr;
    }
    if (e->attrFlags & CA_OUTLINE) {
        e->outline = e->outline ? WOutlineHandle::ConstructCopy(nullptr, e->outline) : nullptr;
        if (!e->outline) e->attrFlags &= ~CA_OUTLINE, ok = 0;
    } else {
        e->outline = nullptr;
    }
    return ok;
}

/* A copy of a table with cloned handles; null on failure. */
TextCharAttr *CloneTable(const TextCharAttr *src, int32_t count) {
    TextCharAttr *t = static_cast<TextCharAttr *>(StoreCalloc(static_cast<size_t>(count ? count : 1), sizeof(TextCharAttr)));
    if (!t) return nullptr;
    std::memcpy(t, src, sizeof(TextCharAttr) * count);
    // Entries without users were copied bytewise but are not cloned; DestroyTable skips them by
    // the same test. A handle that cannot be cloned costs its override but does not fail the
    // table.
    for (int32_t i = 0; i < count; i++)
        if (t[i].useCount > 0) CloneHandles(&t[i]);
    return t;
}

void DestroyTable(TextCharAttr *t, int32_t count) {
    if (!t) return;
    for (int32_t i = 0; i < count; i++)
        if (t[i].useCount > 0) DeleteHandles(&t[i]);
    std::free(t);
}

void SetCellAttrField(TextCell *c, int32_t attr) {
    // The shifted index is masked, so an oversized value cannot spill into the kind, kern and mark
    // bits that share the word.
    c->cellFlags = (c->cellFlags & ~CELL_ATTR_MASK) | ((static_cast<uint32_t>(attr) << CELL_ATTR_SHIFT) & CELL_ATTR_MASK);
}

}  // namespace

void TextStoreFailAfter(int allocations) { g_failAfter = allocations; }

/* ---- Store ---- */

int TextCharStore::BuildStore(TextFrameRecord *frame) {
    attrs = nullptr;
    charPlacements = nullptr;
    attrCount = 0;
    charCount = 0;
    frameRecord = frame;
    storeValid = 0;
    // Existing storage is not released here, so this must run only on a new or destroyed store.
    const int cellsOk = GapInit(&cells, kCell, TEXT_GAP_GROWTH);
    attrs = static_cast<TextCharAttr *>(std::calloc(1, sizeof(TextCharAttr)));
    if (attrs) {
        attrCount = 1;
        // This standing use belongs to the store itself, not to a cell. It keeps entry 0, the base
        // entry without overrides, from reaching zero when the last cell leaves it.
        attrs[0].useCount = 1;
    }
    if (cellsOk && attrs) storeValid |= 1;
    return storeValid & 1;
}

void TextCharStore::DestroyStore() {
    DestroyTable(attrs, attrCount);
    attrs = nullptr;
    attrCount = 0;
    if (charPlacements) {
        GapFree(charPlacements);
        delete charPlacements;
        charPlacements = nullptr;
    }
    GapFree(&cells);
    charCount = 0;
}

// An index beyond the table reads as the base entry. The pointer goes into the table and is stale
// once AddAttr or CompactAttrs reallocates it.
TextCharAttr *TextCharStore::CellEntry(int32_t i) const {
    const int a = CellAttr(Cell(i));
    return &attrs[a < attrCount ? a : 0];
}

// The entry is stored bytewise, so the table takes over its handles on success, while on -1 they
// stay with the caller. The use count is stored as given. With a count of 0 the slot still looks
// free, so the caller must retain it before the next AddAttr reuses it.
int32_t TextCharStore::AddAttr(const TextCharAttr *entry) {
    int32_t slot = -1;
    // The search starts at 1 because entry 0 is reserved for the base.
    for (int32_t i = 1; i < attrCount; i++) {
        if (attrs[i].useCount <= 0) {
            slot = i;
            break;
        }
    }
    if (slot < 0) {
        // A cell holds a 12-bit index: the table never grows past what it can name.
        if (attrCount >= TEXT_MAX_ATTRS) return -1;
        int32_t grown = attrCount + TEXT_ATTR_GROWTH;
        if (grown > TEXT_MAX_ATTRS) grown = TEXT_MAX_ATTRS;
        TextCharAttr *t = static_cast<TextCharAttr *>(StoreRealloc(attrs, sizeof(TextCharAttr) * grown));
        if (!t) return -1;
        // The new entries must be zero: a use count of 0 is what marks a slot as free.
        std::memset(t + attrCount, 0, sizeof(TextCharAttr) * (grown - attrCount));
        attrs = t;
        slot = attrCount;
        attrCount = grown;
    }
    attrs[slot] = *entry;
    return slot;
}

int TextCharStore::SameAttr(const TextCharAttr *a, const TextCharAttr *b) const {
    // Only fields whose override bit is set are compared, so leftovers in unset fields and bits
    // outside CA_OVERRIDES do not make two entries differ.
    const uint32_t f = a->attrFlags & CA_OVERRIDES;
    if (f != (b->attrFlags & CA_OVERRIDES)) return 0;
    if ((f & CA_FACE) && a->face != b->face) return 0;
    if ((f & CA_STYLE) && a->styleWord != b->styleWord) return 0;
    if ((f & CA_SIZE) && a->size != b->size) return 0;
    if ((f & CA_ANGLE) && a->charAngle != b->charAngle) return 0;
    if ((f & CA_HSHIFT) && a->horizontalShift != b->horizontalShift) return 0;
    if ((f & CA_VSHIFT) && a->verticalShift != b->verticalShift) return 0;
    if ((f & CA_FILL) && !WFillHandle::IsSameAs(a->fill, b->fill)) return 0;
    if ((f & CA_OUTLINE) && !WOutlineHandle::IsSameAs(a->outline, b->outline)) return 0;
    return 1;
}

void TextCharStore::RetainAttr(int32_t index) {
    if (index >= 0 && index < attrCount) attrs[index].useCount++;
}

void TextCharStore::ReleaseAttr(int32_t index) {
    // Entries already at zero are left alone, so an extra release cannot drive the count negative.
    if (index < 0 || index >= attrCount || attrs[index].useCount <= 0) return;
    if (--attrs[index].useCount == 0) {
        DeleteHandles(&attrs[index]);
        // Wiping the entry also clears its override bits, so no later pass takes the deleted
        // handles for owned ones.
        std::memset(&attrs[index], 0, sizeof(TextCharAttr));
    }
}

// Consumes the entry's handles on each path: they are deleted when an existing entry serves or the
// table is full, and otherwise move into the table. A new slot comes back with use count 0, so the
// caller must give it to a cell before anything else is added. Returns -1 when no slot could be
// made.
int32_t TextCharStore::InternAttr(TextCharAttr *entry, const TextFormatRecord *style, int keep) {
    if (!(entry->attrFlags & CA_OVERRIDES)) {
        DeleteHandles(entry);
        return 0;
    }
    auto equal = [&]() -> int32_t {
        for (int32_t i = 0; i < attrCount; i++)
            if (attrs[i].useCount > 0 && SameAttr(&attrs[i], entry)) return i;
        return -1;
    };
    int32_t found = equal();
    if (found < 0) {
        // Made minimal against the style, it may equal an entry after all.
        static_cast<TextParagraph *>(this)->MeasureAttr(entry, style, keep);
        // An entry left without overrides is the base entry, so 0 is returned without a search.
        found = (entry->attrFlags & CA_OVERRIDES) ? equal() : 0;
    }
    if (found >= 0) {
        DeleteHandles(entry);
        return found;
    }
    entry->useCount = 0;
    const int32_t slot = AddAttr(entry);
    if (slot < 0) DeleteHandles(entry);
    return slot;
}

// Fills the lowest free slot with the highest used entry until no used entry lies behind a free
// one. With 0, 1 and 3 in use, 3 moves to 2, and a cut then leaves three entries. Indexes held
// outside the cells are not updated.
void TextCharStore::CompactAttrs(int cut) {
    TextParagraph *p = static_cast<TextParagraph *>(this);
    for (;;) {
        int32_t freeSlot = -1;
        for (int32_t i = 1; i < attrCount; i++)
            if (attrs[i].useCount <= 0) {
                freeSlot = i;
                break;
            }
        if (freeSlot < 0) break;
        int32_t used = -1;
        for (int32_t i = attrCount - 1; i > freeSlot; i--)
            if (attrs[i].useCount > 0) {
                used = i;
                break;
            }
        if (used < 0) break;
        attrs[freeSlot] = attrs[used];
        // The count is rebuilt from the cells, since each one that is remapped retains the new
        // slot.
        attrs[freeSlot].useCount = 0;
        // The bytewise move left both slots pointing at the same handles. This extra use stops the
        // old slot from reaching zero during the remap, which would delete the handles the new
        // slot now owns.
        attrs[used].useCount++;
        p->RemapCellAttrs(0, charCount, used, freeSlot, 0, 0, 0, 0);
        // Cleared directly instead of released, for the same reason: the handles live on in the
        // new slot.
        std::memset(&attrs[used], 0, sizeof(TextCharAttr));
    }
    if (cut) {
        // Entry 0 counts whatever its use count. After the loop above, everything from the first
        // free slot on is unused, so cutting there drops no handles.
        int32_t lead = 0;
        while (lead < attrCount && (lead == 0 || attrs[lead].useCount > 0)) lead++;
        if (lead < attrCount) {
            TextCharAttr *t = static_cast<TextCharAttr *>(std::realloc(attrs, sizeof(TextCharAttr) * (lead ? lead : 1)));
            if (t) {
                attrs = t;
                attrCount = lead;
            }
        }
    }
}

// The lower index survives. Moving the cells releases the higher entry use by use, and the last
// release deletes its handles.
void TextCharStore::MergeEqualAttrs() {
    TextParagraph *p = static_cast<TextParagraph *>(this);
    for (int32_t i = 0; i < attrCount; i++) {
        if (attrs[i].useCount <= 0) continue;
        for (int32_t j = i + 1; j < attrCount; j++) {
            if (attrs[j].useCount > 0 && SameAttr(&attrs[i], &attrs[j]))
                p->RemapCellAttrs(0, charCount, j, i, 0, 0, 0, 0);
        }
    }
}

/* ---- Paragraph ---- */

TextEnvironment *TextParagraph::Environment() const { return layoutContext ? layoutContext->environment : nullptr; }

int TextParagraph::ClientStyles() const {
    const TextEnvironment *env = Environment();
    return env && (env->envFlags & TEXT_ENV_CLIENT_STYLES);
}

// Does not give up the number held before; the caller must keep it and pass it to GiveUpStyle.
// With client styles or without a table, the number is stored and no use is counted.
void TextParagraph::TakeStyleUse(int32_t number) {
    TextEnvironment *env = Environment();
    if (ClientStyles() || !env || !env->styleTable) {
        styleNumber = number;
        return;
    }
    styleNumber = AddStyleUse(env->styleTable, number);
}

// Tests the same conditions as TakeStyleUse, so that only a use that was counted in the table is
// released.
void TextParagraph::GiveUpStyle(int32_t *number) {
    TextEnvironment *env = Environment();
    if (!ClientStyles() && env && env->styleTable) ReleaseStyle(env->styleTable, number);
    else *number = -1;
}

void TextParagraph::Construct(TextLayoutContext *context, TextFrameRecord *frame, int32_t style) {
    // The context must be set before TakeStyleUse, which reaches the style table through it.
    layoutContext = context;
    paraFrameRecord = frame;
    orientation = 0;
    pendingShiftX = pendingShiftY = 0;
    paraFlags = 0;
    styleNumber = -1;
    BuildStore(frame);
    TakeStyleUse(style);
}

TextParagraph::TextParagraph(TextLayoutContext *context, TextFrameRecord *frame, const char *text, int32_t style) {
    Construct(context, frame, style);
    if (storeValid & 1) {
        TextStyleAccess s(this, styleNumber);
        MeasureCells(s.Get(), 0, -1);
    }
    if (text && (storeValid & 1)) {
        // The cast keeps characters above 127 from being sign-extended where char is signed: byte
        // 0xE4 must become code 0x00E4, not 0xFFE4. A failed insertion clears the store's valid
        // bit, so the paragraph is not marked valid either.
        for (const char *c = text; *c; c++)
            if (!InsertCell(charCount, static_cast<uint8_t>(*c), 0)) storeValid &= ~1u;
    }
    if (storeValid & 1) SyncBullet(0, 0, 0);
    if (storeValid & 1) paraFlags |= PARA_VALID;
}

TextParagraph::TextParagraph(const TextParagraph &source, int copyPlacements) {
    layoutContext = source.layoutContext;
    paraFrameRecord = source.paraFrameRecord;
    frameRecord = source.frameRecord;
    // The members are set empty first, so the destructor can run on the result however far the
    // copying gets.
    attrs = nullptr;
    charPlacements = nullptr;
    attrCount = 0;
    charCount = 0;
    storeValid = 0;
    std::memset(&cells, 0, sizeof cells);
    orientation = 0;
    pendingShiftX = pendingShiftY = 0;
    paraFlags = source.paraFlags & PARA_MEASURED;
    styleNumber = -1;
    TakeStyleUse(source.styleNumber);
    int ok = GapClone(&cells, &source.cells, kCell);
    if (ok) charCount = source.charCount;
    attrs = CloneTable(source.attrs, source.attrCount);
    if (attrs) attrCount = source.attrCount;
    else ok = 0;
    if (source.charPlacements) {
        if (copyPlacements) {
            charPlacements = new (std::nothrow) TextGapArray;
            if (!charPlacements || !GapClone(charPlacements, source.charPlacements, kPlace)) {
                delete charPlacements;
                charPlacements = nullptr;
                ok = 0;
            } else {
                // The orientation is taken only together with the placements; without them it
                // stays 0.
                orientation = source.orientation;
            }
        } else {
            ok = 0;  // a path text without its placements is not a copy of it
        }
    }
    if (ok) storeValid |= 1;
    if (storeValid & 1) paraFlags |= PARA_VALID;
}

TextParagraph::~TextParagraph() {
    GiveUpStyle(&styleNumber);
    DestroyStore();
}

int TextParagraph::Assign(const TextParagraph &source) {
    if (&source == this) return 1;
    // Every copy is made before anything is replaced: a failure keeps the old cells,
    // table and placements together, only the valid bit goes.
    TextGapArray newCells;
    TextGapArray *newPlace = nullptr;
    TextCharAttr *newAttrs = nullptr;
    int ok = GapClone(&newCells, &source.cells, kCell);
    if (ok) {
        newAttrs = CloneTable(source.attrs, source.attrCount);
        ok = newAttrs != nullptr;
    }
    if (ok && source.charPlacements) {
        newPlace = new (std::nothrow) TextGapArray;
        ok = newPlace && GapClone(newPlace, source.charPlacements, kPlace);
    }
    if (!ok) {
        // A failed GapClone leaves data null, and DestroyTable accepts null, so each partial
        // result can be dropped whichever step failed.
        if (newCells.data) GapFree(&newCells);
        DestroyTable(newAttrs, source.attrCount);
        if (newPlace) {
            GapFree(newPlace);
            delete newPlace;
        }
        storeValid &= ~1u;
        return 0;
    }
    GapFree(&cells);
    cells = newCells;
    charCount = source.charCount;
    // The old table goes with its own count, before attrCount is overwritten by the source's.
    DestroyTable(attrs, attrCount);
    attrs = newAttrs;
    attrCount = source.attrCount;
    if (charPlacements) {
        GapFree(charPlacements);
        delete charPlacements;
    }
    charPlacements = newPlace;  // none when the source has none: nothing left that does not match
    storeValid |= 1;
    // The new style use is taken before the old one is released. If both are the same style, its
    // use count cannot touch zero in between.
    int32_t old = styleNumber;
    TakeStyleUse(source.styleNumber);
    GiveUpStyle(&old);
    // The low four flag bits come from the source; the higher ones stay this paragraph's own.
    paraFlags = (paraFlags & ~0xfu) | (source.paraFlags & 0xfu);
    orientation = source.orientation;
    pendingShiftX = source.pendingShiftX;
    pendingShiftY = source.pendingShiftY;
    frameRecord = paraFrameRecord = source.paraFrameRecord;
    return 1;
}

int TextParagraph::InsertPlacementAt(int32_t index) {
    TextCharPlacement *slot =
        static_cast<TextCharPlacement *>(GapOpen(charPlacements, index, kPlace));
    // The new character starts with its predecessor's placement, or all zero at the front. Room
    // must already exist, as GapOpen does not check.
    if (index > 0) *slot = *Placement(index - 1);
    else std::memset(slot, 0, sizeof *slot);
    return 1;
}

int TextParagraph::InsertCell(int32_t index, uint16_t code, int kind) {
    // An index equal to charCount appends.
    if (index < 0 || index > charCount || charCount >= TEXT_MAX_PARAGRAPH) return 0;
    // Both arrays have room before either changes.
    if (charPlacements && charPlacements->gapLength == 0 && !GapGrow(charPlacements, kPlace)) return 0;
    if (cells.gapLength == 0 && !GapGrow(&cells, kCell)) return 0;
    TextCell *c = static_cast<TextCell *>(GapOpen(&cells, index, kCell));
    charCount++;
    c->advance = 0;
    // Code 0 is stored as a space.
    c->code = code ? code : 32;
    c->codeHigh = 0;
    c->cellFlags = static_cast<uint32_t>(kind) & CELL_KIND_MASK;
    int32_t attr = 0;
    // The new cell is already open, so index - 1 is the cell before it and index + 1 the one that
    // stood at index. Formatting comes from the cell before, unless that is a bullet or there is
    // none; then the attribute, but not the kern bits, comes from the cell after.
    if (index > 0 && CellKind(Cell(index - 1)) != CELL_KIND_BULLET) {
        const TextCell *prev = Cell(index - 1);
        attr = CellAttr(prev);
        c->cellFlags |= prev->cellFlags & CELL_KERN_MASK;
    } else if (index + 1 < charCount) {
        attr = CellAttr(Cell(index + 1));
    }
    if (attr >= attrCount || attrs[attr].useCount <= 0) attr = 0;
    SetCellAttrField(c, attr);
    RetainAttr(attr);
    if (charPlacements) InsertPlacementAt(index);
    paraFlags &= ~PARA_MEASURED;
    return 1;
}

int TextParagraph::DeleteCell(int32_t index) {
    if (index < 0 || index >= charCount) return 0;
    // The attribute must be released first, while the cell can still be read at this index.
    ReleaseAttr(CellAttr(Cell(index)));
    GapRemove(&cells, index, kCell);
    charCount--;
    if (charPlacements) GapRemove(charPlacements, index, kPlace);
    return 1;
}

// Appends a cell with its flags as read, including its index into the table that ReplaceAttrTable
// installed. The order is ReplaceAttrTable, then the cells, then FinishReadCells.
int TextParagraph::AppendReadCell(const TextCell &cell) {
    if (charCount >= TEXT_MAX_PARAGRAPH) return 0;
    if (charPlacements && charPlacements->gapLength == 0 && !GapGrow(charPlacements, kPlace)) return 0;
    if (cells.gapLength == 0 && !GapGrow(&cells, kCell)) return 0;
    TextCell *c = static_cast<TextCell *>(GapOpen(&cells, charCount, kCell));
    charCount++;
    *c = cell;
    int32_t attr = CellAttr(c);
    if (attr >= attrCount || attrs[attr].useCount <= 0) {
        attr = 0;  // a damaged index falls back to the base entry
        SetCellAttrField(c, 0);
    }
    RetainAttr(attr);
    if (charPlacements) InsertPlacementAt(charCount - 1);
    return 1;
}

// Only for a paragraph without cells, since existing cells would index the wrong table. On success
// the store owns the entries and later frees them with std::free, so they must come from malloc or
// its relatives; on 0 they remain the caller's.
int TextParagraph::ReplaceAttrTable(TextCharAttr *entries, int32_t count) {
    if (!entries || count < 1 || count > TEXT_MAX_ATTRS || charCount) return 0;
    DestroyTable(attrs, attrCount);
    attrs = entries;
    attrCount = count;
    // Each used entry is held once by the reading until FinishReadCells; cells retain.
    for (int32_t i = 0; i < count; i++) {
        // Counts in the given table are not kept, only whether they are positive. An entry used by
        // three cells goes 1, 2, 3, 4 while they are read and ends at 3 after FinishReadCells.
        if (attrs[i].useCount > 0 || i == 0) attrs[i].useCount = 1;
        else std::memset(&attrs[i], 0, sizeof(TextCharAttr));
    }
    return 1;
}

void TextParagraph::FinishReadCells() {
    // Drops the reading's hold, which deletes entries that no cell took up. Entry 0 is left out
    // because its hold is the store's standing use. Must run once per table: a second run would
    // take away uses that belong to cells.
    for (int32_t i = 1; i < attrCount; i++) ReleaseAttr(i);
}

int TextParagraph::AppendCellsFrom(const TextParagraph &source) {
    // Refused whole rather than cut at the paragraph's limit.
    if (charCount + source.charCount > TEXT_MAX_PARAGRAPH) return 0;
    int ok = 1;
    int32_t *given = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * (source.attrCount ? source.attrCount : 1)));
    if (!given) return 0;
    // Maps source entries to entries of this table, -1 meaning not yet copied, so each is cloned
    // once. For source indexes 2, 2, 5 the second cell only adds a use to the first clone.
    for (int32_t i = 0; i < source.attrCount; i++) given[i] = -1;
    for (int32_t k = 0; k < source.charCount; k++) {
        const TextCell *sc = source.Cell(k);
        // A failed growth ends the copying but keeps the cells already appended, so a result of 0
        // does not mean the paragraph is unchanged.
        if (charPlacements && charPlacements->gapLength == 0 && !GapGrow(charPlacements, kPlace)) {
            ok = 0;
            break;
        }
        if (cells.gapLength == 0 && !GapGrow(&cells, kCell)) {
            ok = 0;
            break;
        }
        TextCell *c = static_cast<TextCell *>(GapOpen(&cells, charCount, kCell));
        charCount++;
        *c = *sc;
        int32_t sa = CellAttr(sc);
        if (sa >= source.attrCount) sa = 0;
        int32_t da;
        if (given[sa] >= 0) {
            da = given[sa];
            RetainAttr(da);
        } else {
            TextCharAttr e = source.attrs[sa];
            e.attrFlags &= ~CA_IN_RANGE;
            CloneHandles(&e);
            // This 1 is the current cell's use, which is why this path has no RetainAttr.
            e.useCount = 1;
            da = AddAttr(&e);
            if (da < 0) {
                DeleteHandles(&e);
                // Without a table slot the cell keeps its character and falls back to the base
                // entry; copying goes on, but 0 is returned.
                da = 0;
                RetainAttr(0);
                ok = 0;
            } else {
                given[sa] = da;
            }
        }
        SetCellAttrField(c, da);
        if (charPlacements) {
            TextCharPlacement *slot = static_cast<TextCharPlacement *>(GapOpen(charPlacements, charCount - 1, kPlace));
            if (charCount > 1) *slot = *Placement(charCount - 2);
            else std::memset(slot, 0, sizeof *slot);
        }
    }
    std::free(given);
    paraFlags &= ~PARA_MEASURED;
    return ok;
}

int TextParagraph::EnsurePlacements() {
    if (charPlacements) return 1;
    TextGapArray *a = new (std::nothrow) TextGapArray;
    if (!a || !GapInit(a, kPlace, charCount + TEXT_GAP_GROWTH)) {
        delete a;
        return 0;
    }
    // GapInit made the whole block a gap. Its first charCount zeroed slots are now declared live,
    // giving each existing character a zero placement and leaving the gap behind them.
    a->count = charCount;
    a->gapStart = charCount;
    a->gapLength = TEXT_GAP_GROWTH;
    charPlacements = a;
    // Angle and shift overrides are dropped from the shared entries as soon as placements exist.
    // The stored values remain but no longer count, so entries that differed only in them now
    // compare equal.
    for (int32_t i = 0; i < attrCount; i++) attrs[i].attrFlags &= ~(CA_ANGLE | CA_HSHIFT | CA_VSHIFT);
    return 1;
}

void TextParagraph::SetCellAttr(int32_t cell, int32_t attr) {
    TextCell *c = Cell(cell);
    const int32_t old = CellAttr(c);
    if (old == attr) return;
    // Retains before releasing. The release may delete the old entry and its handles, so no
    // pointer to that entry may be used afterwards.
    RetainAttr(attr);
    SetCellAttrField(c, attr);
    ReleaseAttr(old);
}

void TextParagraph::RemapCellAttrs(int32_t first, int32_t end, int32_t from, int32_t to, int onlyMarked,
                                   int skipMarked, int onlyWork, int setRun) {
    // The range is clamped, so callers may pass a larger end.
    if (first < 0) first = 0;
    if (end > charCount) end = charCount;
    for (int32_t i = first; i < end; i++) {
        TextCell *c = Cell(i);
        if (skipMarked && (c->cellFlags & CELL_RANGE_MARK)) continue;
        if (onlyMarked && !(c->cellFlags & CELL_RANGE_MARK)) continue;
        if (onlyWork && !(c->cellFlags & CELL_WORK_MARK)) continue;
        if (CellAttr(c) != from) continue;
        SetCellAttr(i, to);
        // Marking moved cells lets several remaps run in sequence without chaining. After 2 to 5,
        // a further pass 5 to 7 skips the cells just moved and takes only those that had 5 before.
        if (skipMarked) c->cellFlags |= CELL_RANGE_MARK;
        if (onlyMarked) c->cellFlags &= ~CELL_RANGE_MARK;
        if (onlyWork) c->cellFlags &= ~CELL_WORK_MARK;
        if (setRun) c->cellFlags |= CELL_RUN_MARK;
    }
}

void TextParagraph::ResetCellAttrs() {
    for (int32_t i = 0; i < charCount; i++) SetCellAttr(i, 0);
}

// Only groups named in the mask become overrides; the rest stay zero. Without clone the entry
// holds the format's own handle pointers, so only one of the two may delete them.
void MakeCharAttrFromFormat(TextCharAttr *entry, const TextFormatRecord *f, int clone) {
    std::memset(entry, 0, sizeof *entry);
    if (f->groupMask & TF_FACE) entry->attrFlags |= CA_FACE, entry->face = f->font.face;
    if (f->groupMask & TF_STYLE_PARTS) entry->attrFlags |= CA_STYLE, entry->styleWord = f->font.styleWord;
    if (f->groupMask & TF_SIZE) entry->attrFlags |= CA_SIZE, entry->size = f->font.size;
    if (f->groupMask & TF_ANGLE) entry->attrFlags |= CA_ANGLE, entry->charAngle = f->charAngle;
    if (f->groupMask & TF_HSHIFT) entry->attrFlags |= CA_HSHIFT, entry->horizontalShift = f->horizontalShift;
    if (f->groupMask & TF_VSHIFT) entry->attrFlags |= CA_VSHIFT, entry->verticalShift = f->verticalShift;
    if (f->groupMask & TF_FILL) {
        entry->attrFlags |= CA_FILL;
        entry->fill = clone && f->fill ? WFillHandle::ConstructCopy(nullptr, f->fill) : f->fill;
    }
    if (f->groupMask & TF_OUTLINE) {
        entry->attrFlags |= CA_OUTLINE;
        entry->outline = clone && f->outline ? WOutlineHandle::ConstructCopy(nullptr, f->outline) : f->outline;
    }
}

int TextParagraph::SetCellFormat(int32_t cell, int base, const TextFormatRecord *format, int clone) {
    if (cell < 0 || cell >= charCount) return 0;
    if (base) {
        SetCellAttr(cell, 0);
        return 1;
    }
    // No format means nothing to change, which counts as success.
    if (!format) return 1;
    TextCharAttr e;
    MakeCharAttrFromFormat(&e, format, clone);
    e.useCount = 0;
    // Adds a new entry without looking for an equal one; MergeEqualAttrs can join duplicates
    // later. The entry has no user until SetCellAttr below, so nothing may be added in between.
    const int32_t slot = AddAttr(&e);
    if (slot < 0) {
        // Only cloned handles are deleted here. With clone 0 they still belong to the format on
        // failure, while on success the table takes them over.
        if (clone) DeleteHandles(&e);
        return 0;
    }
    SetCellAttr(cell, slot);
    return 1;
}
