// The binary metafile writer: values, records, containers and reference lists (each chunk kind has a file of its own).
#include "metafile/writers/nmxwriter.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/base.h"
#include "graphics/bitmap/bitmap.h"
#include "graphics/gdi/gdi.h"
#include "print/procs/psprocs.h"

#include "metafile/writers/nmxwriterprivate.h"

using namespace nmxw;

namespace nmxw {

/* A tagged structure: section 1 (or n) ... closing 255; no-ops in 16-bit files. */
void Sec(NmxValueWriter &w, int n) { NmxBeginSection(w, n); }
void EndSec(NmxValueWriter &w) { NmxEndSection(w); }
void End255(NmxValueWriter &w) { NmxEndSections(w); }

void ZeroRect(NmxValueWriter &w) {
    const int32_t zero[4] = {0, 0, 0, 0};
    NmxPutRect(w, zero);
}

}  // namespace nmxw

namespace {

// Model 10, 0 and anything above 12 are refused; WriteColourIndex then stores index 0 and leaves
// the colour table untouched.
bool StorableModel(int model) { return (model >= 1 && model <= 9) || model == 11 || model == 12; }

}  // namespace

// Null options mean platform 0, zeroed options and no statistics, whatever the environment
// variable says.
NmxWriter::NmxWriter(const MetaStream &stream, NmxRefTables *tables, void *host, const NmxWriterOptions *options,
                     int wide)
    : wide_(wide), platform_(options ? options->platform : 0), chunks_(stream, options ? options->platform : 0),
      tables_(tables), host_(host) {
    if (options) options_ = *options;
    const char *env = std::getenv("NORVABUDISTAT");
    if ((env || options_.statistics) && options) stats_ = NmxStatsCreate(tables_);
    slots_[2] = slots_[3] = -1;
    // Has to come after wide_ and platform_ are set, because NewValues copies the width and byte
    // order from them.
    body_ = NewValues();
    stream_ = stream;
}

// Only the statistics object is freed here; the tables and the host pointer are not deleted.
NmxWriter::~NmxWriter() { NmxStatsDestroy(stats_); }

// Value writers for this file start here, so that bodies, record heads and chunks agree on width
// and byte order. Platform 4 selects big-endian.
NmxValueWriter NmxWriter::NewValues() const {
    NmxValueWriter w;
    w.wide = wide_ != 0;
    w.bigEndian = platform_ == 4;
    return w;
}

// An empty writer succeeds without touching the stream.
int NmxWriter::WriteValues(const NmxValueWriter &w) {
    return w.bytes.empty() ? NMX_OK : chunks_.WriteBytes(w.bytes.data(), static_cast<int32_t>(w.bytes.size()));
}

// Patches bytes already written, then returns to the old position so that later output continues
// where it left off. A failure to get back counts as a write failure, since the next write would
// land in the wrong place.
int NmxWriter::WriteValuesAt(int32_t position, const NmxValueWriter &w) {
    const int32_t end = Tell();
    if (end < 0 || chunks_.Seek(position) != position) {
        chunks_.Seek(end);
        return NMX_WRITE_FAILED;
    }
    int r = WriteValues(w);
    if (chunks_.Seek(end) != end) r = NMX_WRITE_FAILED;
    return r;
}

int NmxWriter::WriteChunk(int recordType, const NmxValueWriter &w, int32_t *offset) {
    int r = chunks_.OpenChunk(recordType, offset);
    if (r != NMX_OK) return r;
    const int wr = WriteValues(w);
    // The chunk is closed even after a failed write. A write error is reported first, then a close
    // error, and last a value that w could not hold, in which case the chunk has still been
    // written.
    r = chunks_.CloseChunk(recordType);
    if (wr != NMX_OK) return wr;
    if (r != NMX_OK) return r;
    return w.status;
}

/* ---- Framing --------------------------------------------------------------------------- */

int NmxWriter::BeginRecord(int code) {
    // recordStart_ doubles as the open flag, so records cannot nest; a second BeginRecord fails
    // until EndRecord has run.
    if (recordStart_ >= 0) return NMX_WRITE_FAILED;
    const int32_t at = Tell();
    if (at < 0) return NMX_WRITE_FAILED;
    recordStart_ = at;
    recordCode_ = code;
    body_ = NewValues();
    NmxStatsCountInstruction(stats_, code);
    return NMX_OK;
}

int NmxWriter::EndRecord() {
    if (recordStart_ < 0) return NMX_WRITE_FAILED;
    while (!body_.sections.empty()) NmxEndSection(body_);
    // Saved now because body_ is replaced below; it is returned only after the record has been
    // written.
    const int status = body_.status;
    const size_t n = body_.bytes.size();
    const int code = wide_ ? recordCode_ : -recordCode_;
    NmxValueWriter head = NewValues();
    int r = NMX_OK;
    size_t total = 4 + n;
    // The size counts itself, the code and the pad byte, so the rounded value is the one tested. A
    // body of 32762 bytes gives 32766 and fits; 32763 gives 32767, rounds to 32768 and takes the
    // long form with size 32772.
    if (total + (total & 1) <= 32767) {
        head.Int16(static_cast<int32_t>(total + (total & 1)));
        head.Int16(code);
    } else {
        // Too long for the 16-bit size: the long form every reader accepts.
        total = 8 + n;
        if (total + (total & 1) > 0x7FFFFFFFu) r = NMX_WRITE_FAILED;
        head.Int16(-1);
        head.Int32(static_cast<int32_t>(total + (total & 1)));
        head.Int16(code);
    }
    if (r == NMX_OK) r = WriteValues(head);
    if (r == NMX_OK) r = WriteValues(body_);
    // Both heads have an even length, so the pad byte is needed exactly when the body is odd.
    if (r == NMX_OK && (total & 1)) {
        const uint8_t pad = 0;
        r = chunks_.WriteBytes(&pad, 1);
    }
    // Reset on failure too, so the next record can begin. A caller that needs RecordStart() must
    // read it before this point.
    recordStart_ = -1;
    body_ = NewValues();
    return status != NMX_OK ? status : r;
}

// Closes just one section, the innermost, so nested sections must already be closed or the new one
// opens inside them.
void NmxWriter::NextSection(int number) {
    if (!body_.sections.empty()) NmxEndSection(body_);
    NmxBeginSection(body_, number);
}

int NmxWriter::Finish() {
    if (!body_.sections.empty()) NmxEndSection(body_);
    NmxEndSections(body_);
    return EndRecord();
}

// The record is just the four bytes of size and code, without the closing 255 that Finish adds.
int NmxWriter::WriteEmptyRecord(int code) {
    const int r = BeginRecord(code);
    return r != NMX_OK ? r : EndRecord();
}

/* ---- Containers and reference lists ---------------------------------------------------- */

int NmxWriter::PushContainer(int kind, int number, int page) {
    // Kind 0 means pop; number and page are then ignored.
    if (kind == 0) {
        containers_.Pop();
        return NMX_OK;
    }
    NmxContainerEntry e = {kind, static_cast<int16_t>(kind == 9 ? page : -1), 0, 0, static_cast<int16_t>(number)};
    return containers_.Push(&e) ? NMX_OK : NMX_NO_MEMORY;
}

// The marker shares the container stack, so it is removed with PopContainer and must be balanced
// with the containers around it.
int NmxWriter::PushEmbeddedContainer(int embeddedKind, int32_t recordOffset) {
    NmxContainerEntry e = {0, -1, 1, recordOffset, static_cast<int16_t>(embeddedKind)};
    return containers_.Push(&e) ? NMX_OK : NMX_NO_MEMORY;
}

// Searches from the top down and skips markers, so with page 1, layer 2 and a marker pushed in
// that order the answer is layer 2. With no real container open it fails and leaves the outputs
// alone.
int NmxWriter::FindOpenContainer(int *kind, int *number, int *page) const {
    for (uint32_t d = 0; d < containers_.GetCount(); ++d) {
        const NmxContainerEntry *e = static_cast<const NmxContainerEntry *>(containers_.PeekAt(d));
        if (e->marker) continue;
        if (kind) *kind = e->kind;
        if (number) *number = e->number;
        if (page) *page = e->page;
        return NMX_OK;
    }
    return NMX_WRITE_FAILED;
}

int NmxWriter::GetCurrentContainer(int *kind, int *number, int *page, int32_t *markerOffset) const {
    const NmxContainerEntry *top = static_cast<const NmxContainerEntry *>(containers_.PeekAt(0));
    // Nonzero only when a marker is on the very top; it is set even if the search below fails.
    if (markerOffset) *markerOffset = top && top->marker ? top->value : 0;
    return FindOpenContainer(kind, number, page);
}

// A layer is identified by page and number, so its entries go to a sub-list; other kinds are found
// by number alone. The offset can also be a table number, as AddProcedureReference passes.
int NmxWriter::AddReferencePosition(int entryKind, int32_t offset) {
    int kind = 0, number = 0, page = 0;
    if (FindOpenContainer(&kind, &number, &page) != NMX_OK) return NMX_WRITE_FAILED;
    const NmxRefEntry e = {static_cast<int16_t>(entryKind), offset};
    return kind == 9 ? tables_->AddSubListEntry(9, page, number, e) : tables_->AddListEntry(kind, number, e);
}

int NmxWriter::AddProcedureReference(int procedureKind, uint32_t key, uint32_t value, int *number, uint32_t objectKey) {
    const int n = tables_->FindOrAddProcedure(procedureKind, objectKey, key, value);
    // Handed back before the check, so the caller sees the number even when it is below 1 and the
    // call fails.
    if (number) *number = n;
    if (n < 1) return NMX_WRITE_FAILED;
    return AddReferencePosition(NMX_REF_PROCEDURE, n);
}

int NmxWriter::AddLensEntry(int32_t recordOffset, const int32_t *area) {
    int kind = 0, number = 0, page = 0;
    if (FindOpenContainer(&kind, &number, &page) != NMX_OK) return -1;
    LensRecord lens = {};
    lens.containerKind = static_cast<int16_t>(kind);
    lens.page = static_cast<int16_t>(kind == 9 ? page : 0);
    lens.number = static_cast<int16_t>(number);
    if (kind == 9) {
        const NmxRefTables::Page *p = tables_->GetPage(page);
        // Layer numbers start at 1, hence the subtraction; an unknown page or a number out of
        // range gives offset -1.
        lens.containerOffset = p && number >= 1 && number <= static_cast<int>(p->layers.size())
                                   ? p->layers[number - 1].recordOffset : -1;
    } else {
        lens.containerOffset = tables_->GetEntryValue(kind, number);
    }
    lens.recordOffset = recordOffset;
    lens.hasArea = area != nullptr;
    if (area) std::memcpy(lens.area, area, sizeof lens.area);
    return tables_->AddLens(&lens, sizeof lens);
}

int NmxWriter::WriteReferenceList(int containerKind, int page, int number) {
    std::vector<NmxRefEntry> *list = containerKind == 9 ? tables_->GetSubEntryData(9, page, number)
                                                        : tables_->GetEntryData(containerKind, number);
    // A missing list is an error, while an empty one succeeds without writing a chunk or setting a
    // list offset.
    if (!list) return 257;
    if (list->empty()) return NMX_OK;
    NmxValueWriter w = NewValues();
    NmxPutRefList(w, list->data(), static_cast<int>(list->size()));
    int32_t offset = -1;
    const int r = WriteChunk(NMX_RLST, w, &offset);
    if (r != NMX_OK) return r;
    if (containerKind == 9) {
        // The offset is stored and the entries are released only once the chunk is written; after
        // a failure the list is still there. The list pointer must not be used after the release.
        tables_->SetSubEntryList(9, page, number, offset);
        tables_->ReleaseSubList(9, page, number);
    } else {
        tables_->SetEntryList(containerKind, number, offset);
        tables_->ReleaseList(containerKind, number);
    }
    return NMX_OK;
}

/* ---- Structures ------------------------------------------------------------------------ */

int NmxWriter::WriteColourIndex(const ClrColor &colour) {
    if (!StorableModel(colour.model)) return NmxPutIndex(body_, 0);
    return NmxPutIndex(body_, tables_->FindOrAddColour(colour));
}

int NmxWriter::WriteScreenIndex(const HalftoneScreen &screen) {
    return NmxPutIndex(body_, tables_->FindOrAddScreen(screen));
}

int NmxWriter::WriteOutlineIndex(const OutlineRecord &outline) {
    // A pen or colour the tables cannot hold (a pen wider than a 16-bit file reaches) fails
    // this record, not the tables written when the file is finished.
    if (outline.flags != 0 && !(outline.flags & 1)) {
        // The probe is thrown away; it only shows whether pen and colour fit this file's format.
        // If not, index 0 goes into the body and the outline never enters the table.
        NmxValueWriter probe = NewValues();
        NmxPutPen(probe, outline);
        NmxPutColour(probe, outline.color);
        if (probe.status != NMX_OK) return NmxPutIndex(body_, 0);
    }
    return NmxPutIndex(body_, tables_->FindOrAddOutline(outline));
}
