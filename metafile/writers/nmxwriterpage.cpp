// The metafile writer: container records (pages, layers, groups, procedures, text streams, embedded).
#include "metafile/writers/nmxwriterprivate.h"

using namespace nmxw;

namespace {

// Reserves the header fields that ContainerHeaderRewrite fills in when the container ends. Order
// and widths must be the same in both: flags, box, end offset, 16-bit value, count.
void ContainerHeaderZeros(NmxValueWriter &w) {
    w.Int32(0);
    ZeroRect(w);
    w.Int32(0);
    w.Int16(0);
    w.Int32(0);
}

}  // namespace

namespace nmxw {

// A null transform is stored as the identity matrix, so the section has the same size either way.
void Matrix(NmxValueWriter &w, const AffineMatrix *m) {
    AffineMatrix identity;
    MtxIdentity(&identity);
    NmxPutMatrix(w, m ? *m : identity);
}

}  // namespace nmxw

namespace {

// When present, clip must point to eight values, which are stored as two rectangles behind the
// flag. Without it the flag alone is written.
void ClipPart(NmxValueWriter &w, const int32_t *clip) {
    const int32_t on = clip != nullptr;
    NmxPutFlags(w, &on, 1);
    if (clip) {
        NmxPutRect(w, clip);
        NmxPutRect(w, clip + 4);
    }
}

}  // namespace

// Writes the final values over the zeros left by ContainerHeaderZeros. A missing box is stored as
// zeros, since the slot in the file has a fixed size.
int NmxWriter::ContainerHeaderRewrite(int32_t at, int32_t flags, const int32_t box[4], int32_t endOffset,
                                      int16_t value, int32_t count) {
    NmxValueWriter w = NewValues();
    w.Int32(flags);
    const int32_t zero[4] = {0, 0, 0, 0};
    NmxPutRect(w, box ? box : zero);
    w.Int32(endOffset);
    w.Int16(value);
    w.Int32(count);
    const int r = WriteValuesAt(at, w);
    return r != NMX_OK ? r : w.status;
}

// Opens the page chunk, enters it in the page table, pushes it as the open container and writes
// its header with empty fields. Record 9 must be the first thing in the chunk, because EndPage
// finds the fields by a fixed distance from the chunk's start.
int NmxWriter::BeginPage(const AffineMatrix *transform, const int32_t *clip, int *number) {
    int32_t offset = -1;
    int r = chunks_.OpenChunk(NMX_PAGE, &offset);
    if (r != NMX_OK) return r;
    const int n = tables_->AddPage(offset);
    if (number) *number = n;
    if (n < 1) return NMX_WRITE_FAILED;
    if ((r = PushContainer(2, n, -1)) != NMX_OK) return r;
    if ((r = BeginRecord(9)) != NMX_OK) return r;
    NextSection(1);
    body_.Int16(n);
    ContainerHeaderZeros(body_);
    NextSection(2);
    Matrix(body_, transform);
    NextSection(3);
    ClipPart(body_, clip);
    return Finish();
}

// Ends a page or procedure. The open container found must be of the given kind, so layers inside a
// page have to be ended first. The header is found through the chunk offset that the begin method
// put in the table.
int NmxWriter::EndContainer(int kind, int code, int chunkType, int fieldAt, int32_t flags, const int32_t box[4],
                            int16_t driverValue, int32_t recordCount) {
    int open = 0, number = 0;
    if (FindOpenContainer(&open, &number, nullptr) != NMX_OK || open != kind) return NMX_WRITE_FAILED;
    // Taken before the end record is written, so the header points at that record and not behind
    // it.
    const int32_t endOffset = Tell();
    int r = WriteEmptyRecord(code);
    const int closed = chunks_.CloseChunk(chunkType);
    if (r == NMX_OK) r = closed;
    const int32_t chunk = tables_->GetEntryValue(kind, number);
    const int rewrite = ContainerHeaderRewrite(chunk + fieldAt, flags, box, endOffset, driverValue, recordCount);
    if (r == NMX_OK) r = rewrite;
    // The container is popped even when a write failed, so the stack keeps matching the calls.
    PopContainer();
    return r;
}

int NmxWriter::EndPage(int32_t flags, const int32_t box[4], int16_t driverValue, int32_t recordCount) {
    // Chunk head 8, record head 4 and page number 2 put the fields at 14; the wide form adds 3.
    return EndContainer(2, 10, NMX_PAGE, wide_ ? 17 : 14, flags, box, driverValue, recordCount);
}

// Writes the layer record with provisional flags and value, and saves its position for EndLayer. A
// page must be open; the layer is entered in the table under that page.
int NmxWriter::BeginLayer(const char *name, int32_t flags, int32_t value, const AffineMatrix *transform,
                          const int32_t *clip, int *number) {
    int page = 0;
    bool found = false;
    // The search goes from the top of the stack downwards, so the innermost open page is used.
    for (uint32_t d = 0; d < containers_.GetCount() && !found; ++d) {
        const NmxContainerEntry *e = static_cast<const NmxContainerEntry *>(containers_.PeekAt(d));
        if (e->kind == 2) {
            page = e->number;
            found = true;
        }
    }
    if (!found) return NMX_WRITE_FAILED;
    const int32_t start = Tell();
    const int layer = tables_->FindOrAddLayer(page, name, start);
    if (number) *number = layer;
    if (layer < 1) return NMX_WRITE_FAILED;
    int r = BeginRecord(11);
    if (r != NMX_OK) return r;
    const size_t length = name ? std::strlen(name) : 0;
    NextSection(1);
    body_.Int16(page);
    body_.Int16(layer);
    body_.Int32(flags);
    body_.Int32(value);
    // Here the terminator is not counted, unlike in Comment; a null name has length 0.
    NmxPutString(body_, name, static_cast<int>(length));
    NextSection(2);
    Matrix(body_, transform);
    NextSection(3);
    ClipPart(body_, clip);
    r = Finish();
    if (!records_.Push(&start)) return NMX_NO_MEMORY;
    const int pushed = PushContainer(9, layer, page);
    return r != NMX_OK ? r : pushed;
}

// Pops the position saved by BeginLayer, so groups and text streams opened inside the layer must
// be closed first, as they use the same stack.
int NmxWriter::EndLayer(int32_t flags, int32_t value) {
    int32_t start = -1;
    if (!records_.PopCopy(&start)) return NMX_WRITE_FAILED;
    int r = WriteEmptyRecord(12);
    NmxValueWriter w = NewValues();
    w.Int32(flags);
    w.Int32(value);
    // Flags and value follow the record head of 4 and two 16-bit numbers, at 8; the wide form adds
    // 3.
    const int rewrite = WriteValuesAt(start + (wide_ ? 11 : 8), w);
    PopContainer();
    return r != NMX_OK ? r : rewrite;
}

// Begins a record that a later CloseBracket completes. Its start is pushed even when Finish fails,
// so that the matching close pops its own entry and not that of an outer bracket.
template <class Fields>
int NmxWriter::OpenBracket(int code, Fields &&fields) {
    int r = BeginRecord(code);
    if (r != NMX_OK) return r;
    const int32_t start = recordStart_;
    NextSection(1);
    fields();
    r = Finish();
    if (!records_.Push(&start)) return NMX_NO_MEMORY;
    return r;
}

// Writes the end record, then goes back to the begin record and overwrites the box and what
// follows it. fields must write the same types in the same order as the begin method did.
template <class Fields>
int NmxWriter::CloseBracket(int code, int fieldAt, const int32_t box[4], Fields &&fields) {
    int32_t start = -1;
    if (!records_.PopCopy(&start)) return NMX_WRITE_FAILED;
    int r = WriteEmptyRecord(code);
    NmxValueWriter w = NewValues();
    const int32_t zero[4] = {0, 0, 0, 0};
    NmxPutRect(w, box ? box : zero);
    fields(w);
    const int rewrite = WriteValuesAt(start + fieldAt, w);
    if (r == NMX_OK) r = rewrite;
    return r != NMX_OK ? r : w.status;
}

// Reserves the box, one 16-bit and two 32-bit values, all of which EndGroup fills in.
int NmxWriter::BeginGroup() {
    return OpenBracket(13, [&] {
        ZeroRect(body_);
        body_.Int16(0);
        body_.Int32(0);
        body_.Int32(0);
    });
}

int NmxWriter::EndGroup(const int32_t box[4], int16_t value, int32_t value2) {
    return CloseBracket(14, wide_ ? 7 : 4, box, [&](NmxValueWriter &w) {
        w.Int16(value);
        w.Int32(value2);
        // Runs after the end record has been written, so this is the position behind the group,
        // unlike the end offset of pages and procedures.
        w.Int32(Tell());
    });
}

int NmxWriter::BeginProcedure(int procedureNumber) {
    int32_t offset = -1;
    int r = chunks_.OpenChunk(NMX_PROC, &offset);
    if (r != NMX_OK) return r;
    // Stored under kind 4, from where EndContainer reads it back to find the header.
    if ((r = tables_->SetChunkOffset(4, procedureNumber, offset)) != NMX_OK) return r;
    if ((r = PushContainer(4, procedureNumber, -1)) != NMX_OK) return r;
    if ((r = BeginRecord(17)) != NMX_OK) return r;
    NextSection(1);
    ContainerHeaderZeros(body_);
    return Finish();
}

int NmxWriter::EndSection(int32_t flags, const int32_t box[4], int16_t driverValue, int32_t recordCount) {
    // There is no number ahead of the fields as there is in a page, so they start 2 bytes earlier:
    // 8 plus 4, or 15 in the wide form.
    return EndContainer(4, 18, NMX_PROC, wide_ ? 15 : 12, flags, box, driverValue, recordCount);
}

int NmxWriter::BeginTextStream(int32_t flag) {
    return OpenBracket(20, [&] {
        NmxPutFlags(body_, &flag, 1);
        // The flag and this byte come before the box and are not rewritten at the end; they
        // explain the distance of 6 in EndTextStream, 9 in the wide form.
        body_.Byte(0);
        ZeroRect(body_);
        body_.Int16(0);
        body_.Int16(0);
        body_.Int32(0);
    });
}

int NmxWriter::EndTextStream(const int32_t box[4], int16_t value1, int16_t value2, int32_t value3) {
    return CloseBracket(21, wide_ ? 9 : 6, box, [&](NmxValueWriter &w) {
        w.Int16(value1);
        w.Int16(value2);
        w.Int32(value3);
    });
}

// The start goes onto the container stack as a marker and not onto records_, since EndEmbedded has
// no fields to fill in.
int NmxWriter::BeginEmbedded(int32_t kind, int32_t value) {
    int r = BeginRecord(22);
    if (r != NMX_OK) return r;
    const int32_t start = recordStart_;
    NextSection(1);
    body_.Int32(kind);
    body_.Int32(value);
    r = Finish();
    const int pushed = PushEmbeddedContainer(kind, start);
    return r != NMX_OK ? r : pushed;
}

int NmxWriter::EndEmbedded() {
    // The object's marker goes with it: left on the stack, the next end of a layer or
    // page would take it for its own container and the page could not be closed.
    const NmxContainerEntry *top = static_cast<const NmxContainerEntry *>(containers_.PeekAt(0));
    // A top entry without the marker belongs to a layer, page or procedure and stays; the end
    // record is written in either case.
    if (top && top->marker) PopContainer();
    return WriteEmptyRecord(23);
}
