// The metafile writer: resource tables and the indexes at the end of the file.
#include "metafile/writers/nmxwriterprivate.h"

using namespace nmxw;

// Turns the resources gathered in tables_ into chunks, then writes the indexes that say where
// everything lies. The resource writers note the file position of what they write, in tables_ and,
// for tables written as one chunk, also in slots_. The index writers read positions back out of
// tables_ and put their own offsets into slots_, and the master index stores slots_ as a whole. So
// the resource tables have to come before WriteIndexes, and the master index after whatever it
// should point to. Resource writers return a status code, while index writers return a chunk
// offset or -1.
int NmxWriter::WriteArrowheads() {
    const int count = tables_->GetCount(6);
    if (count == 0) return NMX_OK;
    int r = chunks_.OpenChunk(NMX_RARW, nullptr);
    if (r != NMX_OK) return r;
    for (int n = 1; n <= count && r == NMX_OK; ++n) {
        const NmxRefTables::Resource *a = tables_->GetResource(6, n);
        // The position is taken inside the open chunk, just before the entry is written, so it
        // points at this arrowhead and not at the chunk start.
        tables_->SetChunkOffset(6, n, Tell());
        NmxValueWriter w = NewValues();
        const uint8_t *block = static_cast<const uint8_t *>(MemLock(a->handle, 0));
        // If the lock fails, a null block goes in with length 0, and neither MemGetSize nor
        // MemUnlock is called for it.
        NmxPutArrowhead(w, block, block ? MemGetSize(a->handle) : 0);
        if (block) MemUnlock(a->handle);
        r = WriteValues(w);
        // An encoding error shows only in w.status. It is looked at after the bytes have gone out,
        // and it ends the loop.
        if (r == NMX_OK) r = w.status;
    }
    // The chunk is closed even after a failed entry, so that it does not stay open. The entry's
    // error takes precedence over the result of closing.
    const int closed = chunks_.CloseChunk(NMX_RARW);
    return r != NMX_OK ? r : closed;
}

// Works like the arrowhead writer, with one position per font under kind 7. No fonts means no
// chunk, and that counts as success.
int NmxWriter::WriteFonts() {
    const int count = tables_->GetCount(7);
    if (count == 0) return NMX_OK;
    int r = chunks_.OpenChunk(NMX_RFNT, nullptr);
    if (r != NMX_OK) return r;
    for (int n = 1; n <= count && r == NMX_OK; ++n) {
        const NmxRefTables::Font *f = tables_->GetFont(n);
        tables_->SetChunkOffset(7, n, Tell());
        NmxValueWriter w = NewValues();
        NmxPutFaceFont(w, f->face, f->style, static_cast<int32_t>(f->style));
        r = WriteValues(w);
        if (r == NMX_OK) r = w.status;
    }
    const int closed = chunks_.CloseChunk(NMX_RFNT);
    return r != NMX_OK ? r : closed;
}

namespace {

// Shared path for tables that go out as one chunk: the values are built in memory first, then the
// chunk is opened, filled and closed. Because the count and entries are encoded before OpenChunk,
// a failed open leaves the table position and the slot untouched.
template <class EntryWriter>
int TableChunk(NmxWriter &writer, int recordType, int kind, int count, bool counted, EntryWriter &&entry,
               int32_t *slot, NmxValueWriter w) {
    if (counted) w.Int16(count);
    for (int n = 1; n <= count; ++n) entry(w, n);
    int32_t offset = -1;
    const int r = writer.Chunks().OpenChunk(recordType, &offset);
    if (r != NMX_OK) return r;
    const int wr = w.bytes.empty() ? NMX_OK : writer.Chunks().WriteBytes(w.bytes.data(), static_cast<int32_t>(w.bytes.size()));
    const int closed = writer.Chunks().CloseChunk(recordType);
    // Entry number 0 stands for the table as a whole. The offset is stored even if writing or
    // closing failed, so callers must go by the returned status and not by the slot.
    writer.Tables()->SetChunkOffset(kind, 0, offset);
    if (slot) *slot = offset;
    // A write error is reported first, then a closing error, then an encoding error.
    if (wr != NMX_OK) return wr;
    if (closed != NMX_OK) return closed;
    return w.status;
}

}  // namespace

// This table has no check for an empty list: with no colours it still writes a chunk that holds
// just the count 0. Colours are fetched with At(n), counting from 1.
int NmxWriter::WriteColourTable() {
    return TableChunk(*this, NMX_RCLR, 21, tables_->GetCount(21), true,
                      [&](NmxValueWriter &w, int n) { NmxPutColour(w, *static_cast<const ClrColor *>(tables_->colours.At(n))); },
                      &slots_[21], NewValues());
}

// Like the colour table, it is written even when empty. Screens are fetched with At(n - 1), unlike
// the colours, so the two lookups must not be made alike.
int NmxWriter::WriteScreenTable() {
    return TableChunk(*this, NMX_RSCR, 18, tables_->GetCount(18), true,
                      [&](NmxValueWriter &w, int n) {
                          const HalftoneScreen &s = *static_cast<const HalftoneScreen *>(tables_->screens.At(n - 1));
                          // The name stays empty unless the screen's function is 3, the one case
                          // in which a procedure name is looked up.
                          char name[160] = "";
                          if (s.function == 3) PsProcsGetName(s.procedure, name);
                          NmxPutScreen(w, s, name);
                      },
                      &slots_[18], NewValues());
}

// Without outlines no chunk is written. The type, pen, dash and arrow pair tables check the
// outline count as well and are left out together with this one.
int NmxWriter::WriteOutlineTable() {
    if (tables_->GetCount(15) == 0) return NMX_OK;
    return TableChunk(*this, NMX_ROTL, 15, tables_->GetCount(15), true,
                      [&](NmxValueWriter &w, int n) {
                          const NmxOutlineEntry &e = *static_cast<const NmxOutlineEntry *>(tables_->outlines.At(n));
                          Sec(w, 1);
                          // The order of these six values is the file layout of an outline entry,
                          // so it must not be changed.
                          for (int16_t v : {e.type, e.screen, e.colour, e.arrows, e.pen, e.dash}) w.Int16(v);
                          EndSec(w);
                          End255(w);
                      },
                      &slots_[15], NewValues());
}

// Needs both outlines and outline types. An entry is just two bytes, taken as they stand from the
// stored record, which is fetched with At(n - 1).
int NmxWriter::WriteOutlineTypeTable() {
    if (tables_->GetCount(15) == 0 || tables_->GetCount(16) == 0) return NMX_OK;
    return TableChunk(*this, NMX_ROTT, 16, tables_->GetCount(16), true,
                      [&](NmxValueWriter &w, int n) {
                          const uint8_t *e = static_cast<const uint8_t *>(tables_->outlineTypes.At(n - 1));
                          Sec(w, 1);
                          w.Byte(e[0]);
                          w.Byte(e[1]);
                          EndSec(w);
                          End255(w);
                      },
                      &slots_[16], NewValues());
}

int NmxWriter::WritePenTable() {
    if (tables_->GetCount(15) == 0 || tables_->GetCount(19) == 0) return NMX_OK;
    return TableChunk(*this, NMX_RPEN, 19, tables_->GetCount(19), true,
                      [&](NmxValueWriter &w, int n) {
                          const NmxPenEntry &e = *static_cast<const NmxPenEntry *>(tables_->pens.At(n));
                          // NmxPutPen takes a full outline record, so the stored pen is unpacked
                          // into a zeroed one. Only width, stretch, angle and transform are
                          // carried over. The transform array keeps its two translations at 4 and
                          // 5, hence the assignment by name.
                          OutlineRecord o = {};
                          o.width = e.width;
                          o.stretch = static_cast<int16_t>(e.stretch);
                          o.angle = e.angle;
                          o.transform.a = e.transform[0];
                          o.transform.b = e.transform[1];
                          o.transform.c = e.transform[2];
                          o.transform.d = e.transform[3];
                          o.transform.tx = e.transform[4];
                          o.transform.ty = e.transform[5];
                          NmxPutPen(w, o);
                      },
                      &slots_[19], NewValues());
}

int NmxWriter::WriteDashTable() {
    if (tables_->GetCount(15) == 0 || tables_->GetCount(20) == 0) return NMX_OK;
    return TableChunk(*this, NMX_RDOT, 20, tables_->GetCount(20), true,
                      [&](NmxValueWriter &w, int n) {
                          const NmxDashEntry &e = *static_cast<const NmxDashEntry *>(tables_->dashes.At(n));
                          Sec(w, 1);
                          // The count goes before the elements, so a dash of two elements 3 and 1
                          // is written as 2, 3, 1.
                          w.Int16(e.count);
                          for (int i = 0; i < e.count; ++i) w.Int16(e.elements[i]);
                          EndSec(w);
                          End255(w);
                      },
                      &slots_[20], NewValues());
}

// A pair is two 16-bit numbers, fetched with At(n - 1) and handed on in their stored order.
int NmxWriter::WriteArrowPairTable() {
    if (tables_->GetCount(15) == 0 || tables_->GetCount(17) == 0) return NMX_OK;
    return TableChunk(*this, NMX_ROTA, 17, tables_->GetCount(17), true,
                      [&](NmxValueWriter &w, int n) {
                          const int16_t *e = static_cast<const int16_t *>(tables_->arrowPairs.At(n - 1));
                          NmxPutArrowPair(w, e[0], e[1]);
                      },
                      &slots_[17], NewValues());
}

int NmxWriter::WriteResourceTables() {
    int (NmxWriter::*const writers[])() = {&NmxWriter::WriteArrowheads,      &NmxWriter::WriteFonts,
                                           &NmxWriter::WriteOutlineTable,    &NmxWriter::WriteOutlineTypeTable,
                                           &NmxWriter::WritePenTable,        &NmxWriter::WriteDashTable,
                                           &NmxWriter::WriteArrowPairTable,  &NmxWriter::WriteColourTable,
                                           &NmxWriter::WriteScreenTable};
    int first = NMX_OK;
    for (auto writer : writers) {
        const int r = (this->*writer)();
        // A failure does not stop the remaining writers; the first error is kept and returned at
        // the end.
        if (first == NMX_OK) first = r;
    }
    return first;
}

// Writes the index list and returns the master index offset, or -1 if any step failed. The master
// index is written even after an earlier failure, so a -1 does not mean that nothing was written.
int32_t NmxWriter::WriteIndexes() {
    if (chunks_.OpenList(NMX_INDX, nullptr) != NMX_OK) return -1;
    bool ok = true;
    const int pages = tables_->GetCount(2);
    // Pages go from last to first. The call stands left of && so that it runs even when ok is
    // already false. These indexes must come first, because the next line reads the offsets they
    // record.
    for (int p = pages; p >= 1; --p) ok = WriteLayerIndex(p) >= 0 && ok;
    // Here the page index is skipped if the offset table for kind 3 fails, since && stops at the
    // first false operand.
    if (pages > 0) ok = WriteOffsetTable(3) >= 0 && WritePageIndex() >= 0 && ok;
    if (tables_->GetCount(4) > 0) ok = WriteProcedureIndex() >= 0 && ok;
    for (int kind : {5, 6})
        if (tables_->GetCount(kind) > 0) ok = WriteOffsetTable(kind) >= 0 && ok;
    if (tables_->GetCount(8) > 0) ok = WriteBlockIndex() >= 0 && ok;
    if (tables_->GetCount(7) > 0) ok = WriteOffsetTable(7) >= 0 && ok;
    const int32_t master = WriteMasterIndex();
    const bool closed = chunks_.CloseChunk(NMX_INDX) == NMX_OK;
    return ok && closed ? master : -1;
}

int32_t NmxWriter::WriteLayerIndex(int page) {
    const NmxRefTables::Page *p = tables_->GetPage(page);
    if (!p) return -1;
    NmxValueWriter w = NewValues();
    w.Int16(static_cast<int32_t>(p->layers.size()));
    w.Int16(page);
    for (const NmxRefTables::Layer &l : p->layers) {
        const int length = static_cast<int>(l.name.size());
        // Wide files put the size of each entry in front of it; 16-bit files leave it out.
        if (wide_) w.Int16(NmxLayerEntrySize(length));
        w.Int32(l.recordOffset);
        NmxPutString(w, l.name.c_str(), length);
        w.Int32(l.listOffset);
    }
    int32_t offset = -1;
    if (WriteChunk(NMX_IXLR, w, &offset) != NMX_OK) return -1;
    // The offset is kept with the page, where the kind 3 offset table and the page index pick it
    // up.
    if (tables_->SetLayerIndexOffset(page, offset) != NMX_OK) return -1;
    return offset;
}

int32_t NmxWriter::WriteOffsetTable(int tableKind) {
    // Kind 3 has one entry per page, the offset of its layer index, so it is counted by pages
    // (kind 2).
    const int count = tableKind == 3 ? tables_->GetCount(2) : tables_->GetCount(tableKind);
    if (count == 0) return -1;
    std::vector<int32_t> offsets;
    for (int n = 1; n <= count; ++n)
        offsets.push_back(tableKind == 3 ? tables_->GetLayerIndexOffset(n) : tables_->GetEntryValue(tableKind, n));
    NmxValueWriter w = NewValues();
    NmxPutOffsetTable(w, tableKind, offsets.data(), count);
    int32_t offset = -1;
    if (WriteChunk(NMX_IXTL, w, &offset) != NMX_OK) return -1;
    if (tableKind == 3 || tableKind == 5 || tableKind == 6 || tableKind == 7) slots_[tableKind] = offset;
    return offset;
}

int32_t NmxWriter::WritePageIndex() {
    const int count = tables_->GetCount(2);
    if (count == 0) return -1;
    std::vector<NmxPageIndexEntry> pages;
    for (int n = 1; n <= count; ++n) {
        const NmxRefTables::Page *p = tables_->GetPage(n);
        // The third field is fixed at -1; the others are the page's chunk, layer index and list
        // offsets.
        pages.push_back({p->chunkOffset, p->layerIndexOffset, -1, p->listOffset});
    }
    NmxValueWriter w = NewValues();
    NmxPutPageIndex(w, pages.data(), count);
    int32_t offset = -1;
    if (WriteChunk(NMX_IXPG, w, &offset) != NMX_OK) return -1;
    return slots_[2] = offset;
}

int32_t NmxWriter::WriteProcedureIndex() {
    const int count = tables_->GetCount(4);
    if (count == 0) return -1;
    std::vector<int32_t> entries(2 * static_cast<size_t>(count));
    for (int n = 1; n <= count; ++n) {
        // Values and numbers alternate in one flat array: entry 3 fills elements 4 and 5. The cast
        // below then presents them as rows of two.
        entries[2 * (n - 1)] = tables_->GetEntryValue(4, n);
        entries[2 * (n - 1) + 1] = tables_->GetEntryNumber(4, n);
    }
    NmxValueWriter w = NewValues();
    NmxPutProcIndex(w, reinterpret_cast<const int32_t(*)[2]>(entries.data()), count);
    int32_t offset = -1;
    if (WriteChunk(NMX_IXPC, w, &offset) != NMX_OK) return -1;
    return slots_[4] = offset;
}

int32_t NmxWriter::WriteBlockIndex() {
    const int count = tables_->GetCount(8);
    if (count == 0) return -1;
    std::vector<int16_t> ids;
    std::vector<int32_t> offsets;
    // The two lists run in parallel, so element n - 1 of both belongs to block n.
    for (int n = 1; n <= count; ++n) {
        ids.push_back(tables_->GetBlock(n)->blockId);
        offsets.push_back(tables_->GetBlock(n)->chunkOffset);
    }
    NmxValueWriter w = NewValues();
    NmxPutBlockIndex(w, ids.data(), offsets.data(), count);
    int32_t offset = -1;
    if (WriteChunk(NMX_IXEF, w, &offset) != NMX_OK) return -1;
    return slots_[8] = offset;
}

int32_t NmxWriter::WriteMasterIndex() {
    int32_t offset = -1;
    if (chunks_.OpenChunk(NMX_IXMR, &offset) != NMX_OK) return -1;
    // The chunk is opened by hand instead of through WriteChunk because slot 1 has to hold the
    // master index's own offset before slots_ is encoded.
    slots_[1] = offset;
    NmxValueWriter w = NewValues();
    NmxPutMasterIndex(w, slots_);
    const int r = WriteValues(w);
    const int closed = chunks_.CloseChunk(NMX_IXMR);
    return r == NMX_OK && closed == NMX_OK ? offset : -1;
}

// Replaces commas and line feeds by semicolons in the caller's own buffer, so the text must be
// writable and stays changed: "a,b" becomes "a;b". A null text skips the replacement but still
// writes a record.
int NmxWriter::WriteInfoText(int recordType, char *text) {
    if (text)
        for (char *p = text; *p; ++p)
            if (*p == ',' || *p == '\n') *p = ';';
    NmxValueWriter w = NewValues();
    NmxPutInfoText(w, text);
    return WriteChunk(recordType, w, nullptr);
}

int NmxWriter::WriteKeywords(char *text) { return WriteInfoText(NMX_IKEY, text); }
int NmxWriter::WriteInfoComment(char *text) { return WriteInfoText(NMX_ICMT, text); }
