/* Text objects in their owner's stream: the full layout and the compact older one.
 * Everything read is checked against the bounds of the records it fills before any
 * allocation; handles in stored attribute entries are never taken from the bytes, only
 * from the owner's callbacks. */
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "text/convert4.h"
#include "fills/fills.h"
#include "base/base.h"
#include "text/textstore.h"
#include "text/textstyleio.h"

namespace {

// Writes text objects and single paragraphs through a stream callback and reads them back, in a
// full or a compact layout. Each public call wraps the callback, its stream and the byte counter
// in one Io, then goes from object header to frames to paragraphs. Readers and writers must keep
// the same field order and widths, as the stream carries no field tags. A paragraph's attribute
// table and cells are gathered and checked before Build hands them to the paragraph. Style uses
// are taken while reading, except during a style load, when ReadTextObject registers the object or
// takes them at the end.
class Io {
public:
    Io(void *stream, TextStreamProc proc, int32_t *count) : stream_(stream), proc_(proc), count_(count) {}
    bool Raw(void *buffer, int32_t size) {
        if (!proc_ || !proc_(stream_, buffer, size, TEXT_STREAM_RAW)) return false;
        // Only successful raw transfers are counted; handle calls go through Call and add nothing.
        if (count_) *count_ += size;
        return true;
    }
    template <typename T>
    bool Put(T value) {
        // The size of T is the stored width, so callers name the type explicitly where the value's
        // own type could differ. Changing it changes the layout.
        return Raw(&value, sizeof value);
    }
    template <typename T>
    bool Get(T *value) {
        return Raw(value, sizeof *value);
    }
    bool Call(void *buffer, int type) { return proc_ && proc_(stream_, buffer, 0, type); }
    void *stream() const { return stream_; }
    TextStreamProc proc() const { return proc_; }

private:
    void *stream_;
    TextStreamProc proc_;
    int32_t *count_;
};

// True is stored with all bits set, so a reader that tests only the lowest bit and one that tests
// for nonzero agree.
int32_t Flag(bool on) { return on ? -1 : 0; }

// Moves the low four bits to the top and shifts them back with the sign: 7 stays 7, 8 becomes -8
// and 0xf becomes -1. Masking with 0xf restores the original bits.
int32_t SignExtend4(uint32_t v) { return static_cast<int32_t>(v << 28) >> 28; }

TextEnvironment *EnvOf(TextParagraph *p) { return p->Environment(); }

/* The paragraph takes a use of the style it names when the engine's own table has it;
 * the style loader renumbers it later. */
void TakeUse(TextParagraph *p) {
    TextEnvironment *env = EnvOf(p);
    const bool table = env && env->styleTable && !(env->envFlags & TEXT_ENV_CLIENT_STYLES);
    // The number may come straight from a stream, so it is looked up before a use is added; a
    // number the table lacks takes none.
    if (table && HasTextStyle(env->styleTable, p->styleNumber)) AddStyleUse(env->styleTable, p->styleNumber);
}

/* During a style load the loader's renumbering takes the use later. */
bool Loading(const TextEnvironment *env) {
    return env && (env->envFlags & TEXT_ENV_OWNS_STYLES) && env->loadedObjects;
}

// The number is stored in both cases. Taking the use during a load as well would count it twice
// once the load renumbers the object.
void AdoptStyle(TextParagraph *p, int32_t number) {
    p->styleNumber = number;
    if (!Loading(EnvOf(p))) TakeUse(p);
}

/* An empty paragraph ready for a read table (no style use, no cells). */
TextParagraph *EmptyParagraph(TextLayoutContext *context, TextFrameRecord *frame) {
    TextParagraph *p = new (std::nothrow) TextParagraph(context, frame, nullptr, -1);
    if (!p) return nullptr;
    while (p->charCount > 0) p->DeleteCell(p->charCount - 1);
    return p;
}

/* Builds the paragraph from what was read and checked: the table (taken over), cells
 * and, when given, one shaping entry per cell. */
bool Build(TextParagraph *p, TextCharAttr *table, int32_t attrCount, const std::vector<TextCell> &cells,
           const std::vector<TextCharPlacement> *placements) {
    // Space for the shaping entries is obtained before the table is handed over and any cell is
    // appended.
    if (placements && !p->EnsurePlacements()) {
        std::free(table);
        return false;
    }
    if (!p->ReplaceAttrTable(table, attrCount)) {
        // When the replacement fails the table still belongs to this function, so the handles of
        // its used entries are deleted before the memory is freed. After success the paragraph
        // owns both and nothing is freed here.
        for (int32_t i = 0; i < attrCount; i++)
            if (table[i].useCount > 0) {
                if (table[i].attrFlags & CA_FILL) delete table[i].fill;
                if (table[i].attrFlags & CA_OUTLINE) delete table[i].outline;
            }
        std::free(table);
        return false;
    }
    bool ok = true;
    for (const TextCell &c : cells)
        if (!p->AppendReadCell(c)) {
            ok = false;
            break;
        }
    // Runs even when a cell was refused, so the reading of cells is closed in either case.
    p->FinishReadCells();
    // Entry i belongs to cell i, so the entries are copied only when every cell was appended.
    if (ok && placements)
        for (int32_t i = 0; i < p->charCount; i++) *p->Placement(i) = (*placements)[i];
    // Measurements are not taken from the stream; the paragraph has to be measured again before
    // use.
    p->paraFlags &= ~PARA_MEASURED;
    return ok;
}

/* A cell naming no used entry is refused. */
bool CellsNameEntries(const std::vector<TextCell> &cells, const TextCharAttr *table, int32_t count) {
    for (const TextCell &c : cells) {
        // The index comes from the stream and will be used to address the table. With 3 entries,
        // index 3 is refused, and index 2 passes only if that entry has a positive use count.
        const int a = TextCharStore::CellAttr(&c);
        if (a >= count || table[a].useCount <= 0) return false;
    }
    return true;
}

// `count` is the number of entries that may hold handles, not the table's size. The flags decide
// what is deleted, so they must never announce a handle that was not received; entries not reached
// yet are zero from calloc.
void FreeReadTable(TextCharAttr *table, int32_t count) {
    if (!table) return;
    for (int32_t i = 0; i < count; i++) {
        if (table[i].attrFlags & CA_FILL) delete table[i].fill;
        if (table[i].attrFlags & CA_OUTLINE) delete table[i].outline;
    }
    std::free(table);
}

/* Reads the handles an entry's flags announce; the stored bytes are never used as
 * handles. In the compact layout the pointers first hold the stored forms. */
bool ReadHandles(Io &io, TextCharAttr *e, bool compact) {
    // In the compact layout the stored form is passed to the owner through the local pointer,
    // which the callback replaces with a real handle. The entry's own pointers stay null until
    // then.
    WFillHandle *fill = compact ? e->fill : nullptr;
    WOutlineHandle *outline = compact ? e->outline : nullptr;
    e->fill = nullptr;
    e->outline = nullptr;
    if (e->attrFlags & CA_FILL) {
        if (!io.Call(&fill, TEXT_STREAM_FILL)) {
            // The outline has not been read either at this point, so both flags go and
            // FreeReadTable finds nothing to delete in this entry.
            e->attrFlags &= ~(CA_FILL | CA_OUTLINE);
            return false;
        }
        e->fill = fill;
    }
    if (e->attrFlags & CA_OUTLINE) {
        if (!io.Call(&outline, TEXT_STREAM_OUTLINE)) {
            // CA_FILL stays set, because a fill already received is owned by the entry and must
            // still be deleted by FreeReadTable.
            e->attrFlags &= ~CA_OUTLINE;
            return false;
        }
        e->outline = outline;
    }
    return true;
}

// Mirrors WriteFull: style, entry count, each entry followed by its handles, cell count, cells,
// shaping flag and, if that is nonzero, one placement per cell.
bool ReadFull(TextParagraph *p, Io &io) {
    int32_t style = 0, attrCount = 0;
    if (!io.Get(&style) || !io.Get(&attrCount)) return false;
    // Checked before the allocation below, which is sized by this number.
    if (attrCount < 1 || attrCount > TEXT_MAX_ATTRS) return false;
    TextCharAttr *table = static_cast<TextCharAttr *>(std::calloc(static_cast<size_t>(attrCount), sizeof(TextCharAttr)));
    if (!table) return false;
    for (int32_t i = 0; i < attrCount; i++) {
        TextCharAttr &e = table[i];
        if (!io.Raw(&e, sizeof e)) {
            // The failed read may have left partial bytes in the entry. Its flags are cleared and
            // it is left out of the count passed on, so no stored pointer is taken for a handle.
            e.attrFlags = 0;
            FreeReadTable(table, i);
            return false;
        }
        if (!ReadHandles(io, &e, false)) {
            // Here the failing entry is included, since its fill may have been received before its
            // outline failed.
            FreeReadTable(table, i + 1);
            return false;
        }
        if (e.useCount <= 0) {
            // A free entry holds nothing, whatever its bytes said.
            if (e.attrFlags & CA_FILL) delete e.fill;
            if (e.attrFlags & CA_OUTLINE) delete e.outline;
            // Clearing the flags along with the pointers keeps a later FreeReadTable from deleting
            // the same handles again.
            std::memset(&e, 0, sizeof e);
        }
    }
    int32_t cellCount = 0;
    std::vector<TextCell> cells;
    bool ok = io.Get(&cellCount) && cellCount >= 0 && cellCount <= TEXT_MAX_PARAGRAPH;
    if (ok) {
        cells.resize(static_cast<size_t>(cellCount));
        // An empty paragraph makes no callback for its cells, just as WriteFull makes none.
        ok = cellCount == 0 || io.Raw(cells.data(), cellCount * static_cast<int32_t>(sizeof(TextCell)));
    }
    int32_t shaping = 0;
    std::vector<TextCharPlacement> placements;
    if (ok) ok = io.Get(&shaping);
    if (ok && shaping) {
        // No separate count is stored for the placements; their number is the cell count.
        placements.resize(static_cast<size_t>(cellCount));
        ok = cellCount == 0 || io.Raw(placements.data(), cellCount * static_cast<int32_t>(sizeof(TextCharPlacement)));
    }
    if (ok) ok = CellsNameEntries(cells, table, attrCount);
    if (!ok) {
        FreeReadTable(table, attrCount);
        return false;
    }
    // Reached only after every check has passed, so a refused paragraph takes no style use.
    AdoptStyle(p, style);
    // Build takes the table over whether it succeeds or not, so it must not be freed here
    // afterwards.
    return Build(p, table, attrCount, cells, shaping ? &placements : nullptr);
}

// Follows the same steps as ReadFull with 16-bit counts and converted records. The table is filled
// in the full form, so the checks and Build are shared.
bool ReadCompact(TextParagraph *p, Io &io) {
    uint16_t style = 0;
    int16_t attrCount = 0;
    if (!io.Get(&style) || !io.Get(&attrCount)) return false;
    if (attrCount < 1 || attrCount > TEXT_MAX_ATTRS) return false;
    TextCharAttr *table = static_cast<TextCharAttr *>(std::calloc(static_cast<size_t>(attrCount), sizeof(TextCharAttr)));
    if (!table) return false;
    for (int32_t i = 0; i < attrCount; i++) {
        CompactCharAttr stored;
        if (!io.Raw(&stored, sizeof stored)) {
            FreeReadTable(table, i);
            return false;
        }
        ReadCompactCharAttr(&stored, &table[i]);
        if (table[i].useCount <= 0) {
            // Unlike in ReadFull nothing is deleted first: the pointers of this entry still hold
            // stored forms, not handles. No handle calls are made for it either.
            std::memset(&table[i], 0, sizeof table[i]);
            continue;
        }
        if (!ReadHandles(io, &table[i], true)) {
            FreeReadTable(table, i + 1);
            return false;
        }
    }
    int16_t cellCount = 0;
    std::vector<TextCell> cells;
    // A 16-bit count cannot exceed 32767, so only negative values need refusing.
    bool ok = io.Get(&cellCount) && cellCount >= 0;
    for (int32_t k = 0; ok && k < cellCount; k++) {
        CompactCell stored;
        ok = io.Raw(&stored, sizeof stored);
        TextCell c;
        ReadCompactCell(&stored, &c);
        cells.push_back(c);
    }
    if (ok) ok = CellsNameEntries(cells, table, attrCount);
    if (!ok) {
        FreeReadTable(table, attrCount);
        return false;
    }
    AdoptStyle(p, style);
    // The compact layout has no shaping entries, so the paragraph is built without placements.
    return Build(p, table, attrCount, cells, nullptr);
}

bool WriteFull(TextParagraph *p, Io &io) {
    // Tidying comes before the counts are written, so that the counts, entries and cells sent all
    // describe the same state.
    p->Tidy(1);
    if (!io.Put<int32_t>(p->styleNumber) || !io.Put<int32_t>(p->attrCount)) return false;
    for (int32_t i = 0; i < p->attrCount; i++) {
        // A copy is edited, so clearing pointers or zeroing a free entry for the stream leaves the
        // paragraph itself unchanged.
        TextCharAttr e = p->attrs[i];
        const bool used = e.useCount > 0;
        if (!used) std::memset(&e, 0, sizeof e);  // free entries are zero
        // Handles travel through the owner's calls; their addresses are not stored.
        WFillHandle *fill = e.fill;
        WOutlineHandle *outline = e.outline;
        e.fill = nullptr;
        e.outline = nullptr;
        if (!io.Raw(&e, sizeof e)) return false;
        // The fill goes before the outline, directly after its entry, which is the order
        // ReadHandles asks for them.
        if (used && (e.attrFlags & CA_FILL) && !io.Call(&fill, TEXT_STREAM_FILL)) return false;
        if (used && (e.attrFlags & CA_OUTLINE) && !io.Call(&outline, TEXT_STREAM_OUTLINE)) return false;
    }
    if (!io.Put<int32_t>(p->charCount)) return false;
    for (int32_t i = 0; i < p->charCount; i++)
        if (!io.Raw(p->Cell(i), sizeof(TextCell))) return false;
    // The flag is written even when there are no placements, since the reader always expects it.
    if (!io.Put<int32_t>(p->charPlacements ? 1 : 0)) return false;
    if (p->charPlacements)
        for (int32_t i = 0; i < p->charCount; i++)
            if (!io.Raw(p->Placement(i), sizeof(TextCharPlacement))) return false;
    return true;
}

bool WriteCompact(TextParagraph *p, Io &io) {
    p->Tidy(1);
    // The compact cell keeps 8 bits of the attribute index: refused rather than lost.
    if (p->attrCount > 256 || p->attrCount > 32767 || p->charCount > 32767) return false;
    // Up to 256 entries are accepted, as their indices 0 to 255 fill the 8 bits exactly; the
    // checks on both counts are made before the first byte is written.
    if (!io.Put<uint16_t>(static_cast<uint16_t>(p->styleNumber)) || !io.Put<int16_t>(static_cast<int16_t>(p->attrCount)))
        return false;
    for (int32_t i = 0; i < p->attrCount; i++) {
        TextCharAttr e = p->attrs[i];
        const bool used = e.useCount > 0;
        if (!used) std::memset(&e, 0, sizeof e);
        CompactCharAttr stored;
        // The stream and callback are passed along because the owner replaces the fill field with
        // its own stored form.
        if (!WriteCompactCharAttr(io.stream(), &e, &stored, io.proc())) return false;
        if (!io.Raw(&stored, sizeof stored)) return false;
    }
    if (!io.Put<int16_t>(static_cast<int16_t>(p->charCount))) return false;
    for (int32_t i = 0; i < p->charCount; i++) {
        CompactCell stored;
        WriteCompactCell(p->Cell(i), &stored);
        if (!io.Raw(&stored, sizeof stored)) return false;
    }
    return true;
}

// Everything not stored starts at zero, with a rectangular shape and one column. Compact frames
// keep these values, and free text keeps the single column.
TextFlowFrame *NewFrame(int32_t id) {
    TextFlowFrame *f = new (std::nothrow) TextFlowFrame;
    if (!f) return nullptr;
    std::memset(f, 0, sizeof *f);
    f->flowFlags = FLOW_RECTANGULAR;
    f->frameId = id;
    f->columnCount = 1;
    return f;
}

bool WriteObjectFull(TextObject *o, Io &io) {
    const TextEditState *es = o->editState;
    const bool freeText = IsFreeText(o) != 0;
    // The fifth value, 0, is the length of an extra block, which ReadObjectFull skips over. The
    // two 4-bit values after it are stored sign-extended.
    if (!io.Put(Flag(freeText)) || !io.Put(Flag(es->editFlags & 0x100)) || !io.Put(Flag(es->editFlags & 0x200)) ||
        !io.Put(Flag(es->editFlags & 0x80)) || !io.Put<int32_t>(0) ||
        !io.Put(SignExtend4(es->persistentValues & 0xf)) || !io.Put(SignExtend4((es->persistentValues >> 4) & 0xf)))
        return false;
    const bool path = HasTextPath(o) != 0;
    if (!io.Put<int32_t>(path ? 1 : 0)) return false;
    if (path && !io.Raw(es->pathRecord, TEXT_PATH_BLOCK)) return false;
    if (!io.Put<int32_t>(o->frames.count)) return false;
    for (int32_t i = 0; i < o->frames.count; i++) {
        TextFlowFrame *f = o->frames.items[i];
        if (!io.Put<int32_t>(f->frameId) || !io.Raw(&f->placement, sizeof f->placement)) return false;
        // Free text writes no column settings. The reader knows to expect none from the flag at
        // the start of the object.
        if (!freeText && (!io.Put<int32_t>(f->columnCount) || !io.Put<int32_t>(f->equalColumns))) return false;
    }
    if (!io.Put<int32_t>(o->paragraphs.count)) return false;
    for (int32_t i = 0; i < o->paragraphs.count; i++)
        if (!WriteFull(o->paragraphs.items[i], io)) return false;
    return true;
}

bool WriteObjectCompact(TextObject *o, Io &io) {
    // Both counts are stored in 16 bits, so larger ones are refused before anything is written.
    if (o->frames.count > 32767 || o->paragraphs.count > 32767) return false;
    if (!io.Put<int16_t>(IsFreeText(o) ? 1 : 0) || !io.Put<int16_t>(static_cast<int16_t>(o->frames.count))) return false;
    for (int32_t i = 0; i < o->frames.count; i++)
        if (!io.Put<int32_t>(o->frames.items[i]->frameId)) return false;
    if (!io.Put<int16_t>(static_cast<int16_t>(o->paragraphs.count))) return false;
    for (int32_t i = 0; i < o->paragraphs.count; i++)
        if (!WriteCompact(o->paragraphs.items[i], io)) return false;
    return true;
}

bool ReadParagraphs(TextObject *o, Io &io, int32_t count, bool compact) {
    TextLayoutContext *lc = o->environment ? o->environment->layoutContext : nullptr;
    bool all = true;
    for (int32_t i = 0; i < count; i++) {
        TextParagraph *p = EmptyParagraph(lc, o->frameRecord);
        if (!p) return false;
        const bool ok = compact ? ReadCompact(p, io) : ReadFull(p, io);
        // Appended even when reading failed, so that the object owns the paragraph and nothing is
        // lost on the early return.
        if (!o->paragraphs.Append(p)) {
            delete p;
            return false;
        }
        if (!ok) return false;  // the stream's position is lost
        // An invalid paragraph that was read to its end leaves the stream in step, so reading goes
        // on, but the result is false.
        if (!p->Valid()) all = false;
    }
    return all;
}

bool ReadObjectFull(TextObject *o, Io &io) {
    int32_t freeText = 0, bit8 = 0, bit9 = 0, bit7 = 0, extra = 0, a = 0, b = 0, path = 0;
    if (!io.Get(&freeText) || !io.Get(&bit8) || !io.Get(&bit9) || !io.Get(&bit7) || !io.Get(&extra)) return false;
    // Set before any paragraph is read, because the paragraphs are created with this frame record.
    if (freeText) o->frameRecord->frameFlags |= FRAME_FREE_TEXT;
    else o->frameRecord->frameFlags &= ~FRAME_FREE_TEXT;
    TextEditState *es = o->editState;
    // Only the lowest bit of the stored value counts, so -1 sets the flag and 0 clears it.
    auto kind = [&](uint32_t bit, int32_t v) { es->editFlags = (v & 1) ? (es->editFlags | bit) : (es->editFlags & ~bit); };
    kind(0x100, bit8);
    kind(0x200, bit9);
    kind(0x80, bit7);
    if (extra > TEXT_STORE_MAX_EXTRA) return false;
    // Skips the extra block in pieces: 600 bytes are read as 256, 256 and 88. A length of zero or
    // less skips nothing.
    for (uint8_t skip[256]; extra > 0;) {
        const int32_t n = extra < 256 ? extra : 256;
        if (!io.Raw(skip, n)) return false;
        extra -= n;
    }
    if (!io.Get(&a) || !io.Get(&b) || !io.Get(&path)) return false;
    // Only the low eight bits are replaced. A stored pair of -8 and -1 gives 0x8 and 0xf0, so
    // 0xf8, the value the writer split up.
    es->persistentValues = (es->persistentValues & ~0xffu) | (static_cast<uint32_t>(a) & 0xf) |
                           ((static_cast<uint32_t>(b) & 0xf) << 4);
    uint8_t block[TEXT_PATH_BLOCK] = {};
    if (path) {
        if (!io.Raw(block, TEXT_PATH_BLOCK)) return false;
        // The new record is made before the old one is destroyed, so a failure leaves the edit
        // state with the record it had.
        void *record = NewTextPathRecord(block);
        if (!record) return false;
        if (es->pathRecord) DestroyTextPathRecord(es->pathRecord);
        es->pathRecord = record;
    }
    int32_t frames = 0;
    if (!io.Get(&frames) || frames < 0 || frames > TEXT_STORE_MAX_FRAMES) return false;
    for (int32_t i = 0; i < frames; i++) {
        int32_t id = 0;
        if (!io.Get(&id)) return false;
        TextFlowFrame *f = NewFrame(id);
        if (!f) return false;
        f->columnCount = 1;
        // The object takes the frame before the rest of it is read, so the failing returns below
        // need no cleanup of their own.
        if (!o->frames.Append(f)) {
            delete f;
            return false;
        }
        if (!io.Raw(&f->placement, sizeof f->placement)) return false;
        // Not stored as a flag but worked out again from the placement just read.
        if (!MtxHasShear(&f->placement)) f->flowFlags |= FLOW_NO_SHEAR;
        if (!freeText) {
            int32_t columns = 0, equal = 0;
            if (!io.Get(&columns) || !io.Get(&equal)) return false;
            // The stored number is brought into range instead of being refused: 0 or less becomes
            // 1, and anything above TEXT_MAX_COLUMNS becomes that limit.
            f->columnCount = columns < 1 ? 1 : (columns > TEXT_MAX_COLUMNS ? TEXT_MAX_COLUMNS : columns);
            f->equalColumns = equal;
        }
    }
    int32_t paragraphs = 0;
    if (!io.Get(&paragraphs) || paragraphs < 0 || paragraphs > TEXT_STORE_MAX_PARAGRAPHS) return false;
    if (!ReadParagraphs(o, io, paragraphs, false)) return false;
    if (path) {
        int32_t orientation = 0;
        // The paragraphs do not store their orientation; it is taken from bytes 4 to 7 of the path
        // block, which is why this has to wait until they have been read.
        std::memcpy(&orientation, block + 4, 4);
        for (int32_t i = 0; i < o->paragraphs.count; i++) o->paragraphs.items[i]->orientation = orientation;
    }
    return true;
}

// Reads 16-bit counts, frame ids and compact paragraphs. No edit flags or path are in this layout,
// so the edit state stays as the new object had it.
bool ReadObjectCompact(TextObject *o, Io &io) {
    int16_t freeText = 0, frames = 0, paragraphs = 0;
    if (!io.Get(&freeText) || !io.Get(&frames) || frames < 0) return false;
    if (freeText) o->frameRecord->frameFlags |= FRAME_FREE_TEXT;
    else o->frameRecord->frameFlags &= ~FRAME_FREE_TEXT;
    for (int32_t i = 0; i < frames; i++) {
        int32_t id = 0;
        if (!io.Get(&id)) return false;
        TextFlowFrame *f = NewFrame(id);
        if (!f) return false;
        if (!o->frames.Append(f)) {
            delete f;
            return false;
        }
    }
    if (!io.Get(&paragraphs) || paragraphs < 0) return false;
    return ReadParagraphs(o, io, paragraphs, true);
}

}  // namespace

int WriteTextParagraph(TextParagraph *p, void *stream, TextStreamProc proc, int32_t *count, int compact) {
    if (!p) return 0;
    Io io(stream, proc, count);
    return (compact ? WriteCompact(p, io) : WriteFull(p, io)) ? 1 : 0;
}

TextParagraph *ReadTextParagraph(TextLayoutContext *context, TextFrameRecord *frame, void *stream,
                                 TextStreamProc proc, int32_t *count, int compact) {
    TextParagraph *p = EmptyParagraph(context, frame);
    if (!p) return nullptr;
    Io io(stream, proc, count);
    const bool ok = compact ? ReadCompact(p, io) : ReadFull(p, io);
    // The paragraph is returned even after a failed read, with its valid flag cleared so that
    // Valid() reports the failure.
    if (!ok) p->paraFlags &= ~PARA_VALID;
    return p;
}

int SerializeTextObject(TextObject *o, void *stream, TextStreamProc proc, int32_t *count, int compact) {
    if (count) *count = 0;
    // The counter is reset before this check, so a refused call still reports zero bytes.
    if (!o || !proc) return 0;
    // A save of the styles in progress lists this object's styles and fonts first.
    if (!compact && !CollectTextObjectStyles(o->environment, o)) return 0;
    Io io(stream, proc, count);
    return (compact ? WriteObjectCompact(o, io) : WriteObjectFull(o, io)) ? 1 : 0;
}

TextObject *ReadTextObject(TextEnvironment *env, void *stream, TextStreamProc proc, int32_t *count, int compact) {
    if (count) *count = 0;
    TextObject *o = CreateTextObject(env, nullptr, -1, 0);
    if (!o) return nullptr;
    // The records as a new object has them, without frame or paragraph.
    for (int32_t i = 0; i < o->paragraphs.count; i++) delete o->paragraphs.items[i];
    // The counts are reset along with the deletes, so the frames and paragraphs read below are
    // appended from slot 0.
    o->paragraphs.count = 0;
    for (int32_t i = 0; i < o->frames.count; i++) delete o->frames.items[i];
    o->frames.count = 0;
    // Both readers write to these two records without testing them, so an object lacking either is
    // returned as not valid without touching the stream.
    if (!o->frameRecord || !o->editState) {
        o->valid = 0;
        return o;
    }
    Io io(stream, proc, count);
    const bool ok = compact ? ReadObjectCompact(o, io) : ReadObjectFull(o, io);
    o->valid = ok ? 1 : 0;
    // Outside a load AdoptStyle has already taken the uses; during one it took none, so they must
    // come from the renumbering or from HoldTextObjectStyles, but not from both.
    if (Loading(env)) {
        // Registered for the load's renumbering; an object that is not keeps the
        // uses of its styles as they are now, so that destroying it stays balanced.
        if (!ok || RecListAppend(env->loadedObjects, &o, sizeof o) <= 0)
            HoldTextObjectStyles(o);
    }
    return o;
}

void HoldTextObjectStyles(TextObject *o) {
    // A null object is accepted and does nothing. Each call adds one more use per paragraph, so it
    // must run just once, and only for an object whose uses were not taken while reading.
    for (int32_t i = 0; o && i < o->paragraphs.count; i++) TakeUse(o->paragraphs.items[i]);
}

int RemapTextObjectStyles(TextObject *o, void *context, TextFontRemapProc font, TextFillRemapProc fill,
                          TextOutlineRemapProc outline, TextStyleNumberProc styleNumber) {
    if (!o) return 0;
    for (int32_t i = 0; i < o->paragraphs.count; i++)
        if (!o->paragraphs.items[i]->RemapFonts(context, font, fill, outline, styleNumber)) return 0;
    return 1;
}
