// The binary metafile writer: records, structures, resource tables and indexes.
#include "nmxwriter.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "blockstore.h"
#include "bmpri.h"
#include "gduinit.h"
#include "memhandle.h"
#include "psprocs.h"

namespace {

/* A tagged structure: section 1 (or n) ... closing 255; no-ops in 16-bit files. */
void Sec(NmxValueWriter &w, int n) { NmxBeginSection(w, n); }
void EndSec(NmxValueWriter &w) { NmxEndSection(w); }
void End255(NmxValueWriter &w) { NmxEndSections(w); }

// Reserves a rectangle by going through NmxPutRect, so the zeros take exactly the width that a
// later NmxPutRect with the same wide setting will overwrite. Begin methods use it for bounds that
// are known only at the end.
void ZeroRect(NmxValueWriter &w) {
    const int32_t zero[4] = {0, 0, 0, 0};
    NmxPutRect(w, zero);
}

/* The internal record of a lens entry, kept in the procedure table. */
struct LensRecord {
    // The container that was open when the lens was written; page stays 0 unless the kind is 9.
    // AddLensEntry stores this struct as a raw block and WriteLensChunk copies it back by size, so
    // both must share one definition.
    int16_t containerKind, page, number;
    // containerOffset is where that container starts, or -1 when its layer cannot be looked up.
    // recordOffset is where the record carrying the lens starts.
    int32_t containerOffset, recordOffset;
    // Tells whether area was supplied. Without it the four values stay zero and WriteLensChunk
    // passes a null rectangle instead.
    int16_t hasArea;
    int32_t area[4];
};

// Accepts models 1 to 9, 11 and 12. For model 10, 0 or 13 WriteColourIndex stores number 0 and
// marks the record as failed.
bool StorableModel(int model) { return (model >= 1 && model <= 9) || model == 11 || model == 12; }

}  // namespace

// A null options pointer means platform 0 and the default options. The platform has to reach both
// platform_ and chunks_ in the initialiser list, because NewValues, called in the body, takes its
// byte order from platform_.
NmxWriter::NmxWriter(const MetaStream &stream, NmxRefTables *tables, void *host, const NmxWriterOptions *options,
                     int wide)
    : wide_(wide), platform_(options ? options->platform : 0), chunks_(stream, options ? options->platform : 0),
      tables_(tables), host_(host) {
    if (options) options_ = *options;
    const char *env = std::getenv("NORVABUDISTAT");
    // The environment variable can switch statistics on in place of the option, but neither has
    // effect when no options were passed.
    if ((env || options_.statistics) && options) stats_ = NmxStatsCreate(tables_);
    // Slots 2 and 3 start as -1, so a document without pages, for which WriteIndexes skips both of
    // those indexes, still hands defined values to the master index.
    slots_[2] = slots_[3] = -1;
    body_ = NewValues();
    // Kept beside the chunk writer because WriteImageFile needs the raw file handle and the
    // stream's kind when it converts an image straight into the output.
    stream_ = stream;
}

NmxWriter::~NmxWriter() { NmxStatsDestroy(stats_); }

// Every buffer in this class starts here, so that integer width and byte order agree across
// records, chunks and later patches. A buffer set up differently would give patched fields another
// size than the ones they replace.
NmxValueWriter NmxWriter::NewValues() const {
    NmxValueWriter w;
    w.wide = wide_ != 0;
    w.bigEndian = platform_ == 4;
    return w;
}

// Appends the buffer at the current position. An empty buffer succeeds without touching the chunk
// writer. The buffer's own status is not looked at, so callers check it separately.
int NmxWriter::WriteValues(const NmxValueWriter &w) {
    return w.bytes.empty() ? NMX_OK : chunks_.WriteBytes(w.bytes.data(), static_cast<int32_t>(w.bytes.size()));
}

// Overwrites bytes already in the file and then returns to the old end, so normal appending can go
// on. The replacement must be exactly as long as the field it covers, since nothing is moved. It
// may be called while chunks are open.
int NmxWriter::WriteValuesAt(int32_t position, const NmxValueWriter &w) {
    const int32_t end = Tell();
    if (end < 0 || chunks_.Seek(position) != position) {
        // The seek did not land where asked, so go back to the end before reporting; otherwise the
        // next append would land in the middle of earlier data.
        chunks_.Seek(end);
        return NMX_WRITE_FAILED;
    }
    int r = WriteValues(w);
    // Failing to get back to the end counts as a failure even when the patch itself was written,
    // because later output would go to the wrong place.
    if (chunks_.Seek(end) != end) r = NMX_WRITE_FAILED;
    return r;
}

// Opens a chunk, writes the buffer and closes the chunk again. The offset comes from OpenChunk and
// is the position of the chunk's eight-byte header, not of its data; the patch offsets used
// elsewhere add those eight bytes themselves.
int NmxWriter::WriteChunk(int recordType, const NmxValueWriter &w, int32_t *offset) {
    int r = chunks_.OpenChunk(recordType, offset);
    if (r != NMX_OK) return r;
    const int wr = WriteValues(w);
    // Closed even after a failed write, so that the nesting of open chunks stays in step for the
    // callers. The write error is reported first, then the close error, then any error noted while
    // the buffer was filled.
    r = chunks_.CloseChunk(recordType);
    if (wr != NMX_OK) return wr;
    if (r != NMX_OK) return r;
    return w.status;
}

/* ---- Framing --------------------------------------------------------------------------- */

int NmxWriter::BeginRecord(int code) {
    if (recordStart_ >= 0) return NMX_WRITE_FAILED;
    const int32_t at = Tell();
    if (at < 0) return NMX_WRITE_FAILED;
    recordStart_ = at;
    recordCode_ = code;
    body_ = NewValues();
    NmxStatsCountInstruction(stats_, code);
    return NMX_OK;
}

// Closes the sections still open, then writes the size, the code and the body. The stored size
// counts the header and the padding. A five-byte body gives 4 + 5 = 9, stored as 10, with one zero
// byte added after the body.
int NmxWriter::EndRecord() {
    if (recordStart_ < 0) return NMX_WRITE_FAILED;
    while (!body_.sections.empty()) NmxEndSection(body_);
    // Taken before the body is reset below. A record whose status is bad is still written out,
    // with zeros where numbers could not be found, and the error is returned at the end.
    const int status = body_.status;
    const size_t n = body_.bytes.size();
    // 16-bit files carry the negated code, so record 67 is stored as -67 there and as 67 in a wide
    // file.
    const int code = wide_ ? recordCode_ : -recordCode_;
    NmxValueWriter head = NewValues();
    int r = NMX_OK;
    size_t total = 4 + n;
    // The test uses the padded size. A body of 32762 bytes gives 32766 and keeps the short header;
    // one of 32763 gives 32767, padded to 32768, and needs the long one.
    if (total + (total & 1) <= 32767) {
        head.Int16(static_cast<int32_t>(total + (total & 1)));
        head.Int16(code);
    } else {
        // Too long for the 16-bit size: the long form every reader accepts.
        total = 8 + n;
        // The long header takes eight bytes: the -1 mark, a 32-bit size and the code. A padded
        // size that does not fit a signed 32-bit value is refused before anything is written.
        if (total + (total & 1) > 0x7FFFFFFFu) r = NMX_WRITE_FAILED;
        head.Int16(-1);
        head.Int32(static_cast<int32_t>(total + (total & 1)));
        head.Int16(code);
    }
    if (r == NMX_OK) r = WriteValues(head);
    if (r == NMX_OK) r = WriteValues(body_);
    // The pad byte keeps the next record on an even distance from this one, and it matches the
    // rounded size already written in the header.
    if (r == NMX_OK && (total & 1)) {
        const uint8_t pad = 0;
        r = chunks_.WriteBytes(&pad, 1);
    }
    // Reset on failure as well as on success, so that one bad record does not make every later
    // BeginRecord fail. Anyone who needs the record's position must copy recordStart_ before this
    // point.
    recordStart_ = -1;
    body_ = NewValues();
    return status != NMX_OK ? status : r;
}

// Ends the section that is open, if there is one, and opens the next, so record methods can simply
// name their sections in order. It closes a single level, so nested structures must have closed
// their own sections by then.
void NmxWriter::NextSection(int number) {
    if (!body_.sections.empty()) NmxEndSection(body_);
    NmxBeginSection(body_, number);
}

// The usual end of a record built with NextSection: last section, closing mark, then EndRecord.
// The closing mark has to come after the last section ends, or it would be counted as part of that
// section.
int NmxWriter::Finish() {
    if (!body_.sections.empty()) NmxEndSection(body_);
    NmxEndSections(body_);
    return EndRecord();
}

// A record without a body consists of the four-byte header alone: size 4 and the code. The closing
// records of pages, layers, groups, text streams and embedded objects are written this way.
int NmxWriter::WriteEmptyRecord(int code) {
    const int r = BeginRecord(code);
    return r != NMX_OK ? r : EndRecord();
}

/* ---- Containers and reference lists ---------------------------------------------------- */

int NmxWriter::PushContainer(int kind, int number, int page) {
    if (kind == 0) {
        containers_.Pop();
        return NMX_OK;
    }
    NmxContainerEntry e = {kind, static_cast<int16_t>(kind == 9 ? page : -1), 0, 0, static_cast<int16_t>(number)};
    return containers_.Push(&e) ? NMX_OK : NMX_NO_MEMORY;
}

// Pushes a marker rather than a real container. It has kind 0 and carries the position of the
// embedded object's opening record, while references made inside the object still go to the
// container underneath.
int NmxWriter::PushEmbeddedContainer(int embeddedKind, int32_t recordOffset) {
    NmxContainerEntry e = {0, -1, 1, recordOffset, static_cast<int16_t>(embeddedKind)};
    return containers_.Push(&e) ? NMX_OK : NMX_NO_MEMORY;
}

// Walks down from the top of the stack, depth 0, and stops at the first entry that is not a
// marker. With a page, a layer and an embedded object on the stack, it reports the layer. Null
// outputs are skipped, and an empty stack is an error.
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

// Gives the marker's position only when a marker is on top of the stack, and 0 otherwise. The
// container itself is found beneath any markers.
int NmxWriter::GetCurrentContainer(int *kind, int *number, int *page, int32_t *markerOffset) const {
    const NmxContainerEntry *top = static_cast<const NmxContainerEntry *>(containers_.PeekAt(0));
    if (markerOffset) *markerOffset = top && top->marker ? top->value : 0;
    return FindOpenContainer(kind, number, page);
}

// Appends an entry to the list of the innermost real container, which WriteReferenceList later
// writes as a chunk. Layers of kind 9 go through the sub-list calls because they need both page
// and number. The call fails when no container is open.
int NmxWriter::AddReferencePosition(int entryKind, int32_t offset) {
    int kind = 0, number = 0, page = 0;
    if (FindOpenContainer(&kind, &number, &page) != NMX_OK) return NMX_WRITE_FAILED;
    const NmxRefEntry e = {static_cast<int16_t>(entryKind), offset};
    return kind == 9 ? tables_->AddSubListEntry(9, page, number, e) : tables_->AddListEntry(kind, number, e);
}

// Finds or adds a procedure and notes it in the current container's list. For this entry kind the
// value stored in the list is the procedure's table number, not a file position. A number below 1
// means the table refused it, and then nothing is listed.
int NmxWriter::AddProcedureReference(int procedureKind, uint32_t key, uint32_t value, int *number, uint32_t objectKey) {
    const int n = tables_->FindOrAddProcedure(procedureKind, objectKey, key, value);
    if (number) *number = n;
    if (n < 1) return NMX_WRITE_FAILED;
    return AddReferencePosition(NMX_REF_PROCEDURE, n);
}

// Stores a lens together with its container and returns its number, or -1 when no container is
// open. The container's offset is read now, so the page or layer must already have its place in
// the tables.
int NmxWriter::AddLensEntry(int32_t recordOffset, const int32_t *area) {
    int kind = 0, number = 0, page = 0;
    if (FindOpenContainer(&kind, &number, &page) != NMX_OK) return -1;
    LensRecord lens = {};
    lens.containerKind = static_cast<int16_t>(kind);
    lens.page = static_cast<int16_t>(kind == 9 ? page : 0);
    lens.number = static_cast<int16_t>(number);
    if (kind == 9) {
        // Layers are numbered from 1, so layer n sits at index n - 1. An unknown page or a number
        // out of range gives -1 as the offset rather than an error.
        const NmxRefTables::Page *p = tables_->GetPage(page);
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

// Writes the gathered references of one container. A list that does not exist returns 257, while
// an empty one succeeds without a chunk and leaves the stored list offset as it was.
int NmxWriter::WriteReferenceList(int containerKind, int page, int number) {
    std::vector<NmxRefEntry> *list = containerKind == 9 ? tables_->GetSubEntryData(9, page, number)
                                                        : tables_->GetEntryData(containerKind, number);
    if (!list) return 257;
    if (list->empty()) return NMX_OK;
    NmxValueWriter w = NewValues();
    NmxPutRefList(w, list->data(), static_cast<int>(list->size()));
    int32_t offset = -1;
    const int r = WriteChunk(NMX_RLST, w, &offset);
    if (r != NMX_OK) return r;
    if (containerKind == 9) {
        // The offset is recorded and the list released only after the chunk was written, so a
        // failed write keeps the entries. The page and layer indexes read this offset, which is
        // why the lists must be written before WriteIndexes.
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
    if (!StorableModel(colour.model)) {
        body_.Fail(NMX_WRITE_FAILED);
        body_.Int16(0);
        return NMX_WRITE_FAILED;
    }
    const int n = tables_->FindOrAddColour(colour);
    if (n < 1) body_.Fail(NMX_WRITE_FAILED);
    body_.Int16(n < 1 ? 0 : n);
    return n < 1 ? NMX_WRITE_FAILED : NMX_OK;
}

// Works like WriteColourIndex, with the number taken from the screen table.
int NmxWriter::WriteScreenIndex(const HalftoneScreen &screen) {
    const int n = tables_->FindOrAddScreen(screen);
    if (n < 1) body_.Fail(NMX_WRITE_FAILED);
    body_.Int16(n < 1 ? 0 : n);
    return n < 1 ? NMX_WRITE_FAILED : NMX_OK;
}

// Stores the number of an outline entry. The entry in turn leads to type, screen, colour, arrow,
// pen and dash entries, so a drawing record needs just this one number.
int NmxWriter::WriteOutlineIndex(const OutlineRecord &outline) {
    const int n = tables_->FindOrAddOutline(outline);
    if (n < 1) body_.Fail(NMX_WRITE_FAILED);
    body_.Int16(n < 1 ? 0 : n);
    return n < 1 ? NMX_WRITE_FAILED : NMX_OK;
}

// Writes size, origin, offset and flags of a fill's tile. Width and height come as arguments
// instead of being read from the fill, because WriteFill may have turned percentages into real
// sizes without changing the caller's record.
int NmxWriter::WriteTile(NmxValueWriter &w, const FillRecord &fill, int32_t width, int32_t height, int flags) {
    const TwoColorPatternFill &t = fill.twoColor; /* the tile fields share their offsets with TiledFill */
    Sec(w, 1);
    NmxPutCoordinate(w, width);
    NmxPutCoordinate(w, height);
    w.Int16(t.firstX);
    w.Int16(t.firstY);
    w.Int16(t.rowColOffset);
    w.Int16(MapTileFlags(flags));
    EndSec(w);
    End255(w);
    return w.status;
}

// Writes a whole fill into the current record. Errors are noted in body_ and writing goes on, so
// the sections stay properly closed and the error surfaces when the record ends. The box matters
// only for tiles whose size is relative to the object.
int NmxWriter::WriteFill(const FillRecord &fill, const int32_t box[4], uint32_t objectKey) {
    NmxValueWriter &w = body_;
    const int type = fill.type;
    // 16-bit files store a colour bitmap fill under the vector type. The switch below still uses
    // the real type, and both types share the same branch.
    w.Int16(!wide_ && type == FILL_COLORBITMAP ? FILL_VECTOR : type);
    Sec(w, 1);
    switch (type) {
    case FILL_UNIFORM:
        WriteColourIndex(fill.uniform.color);
        WriteScreenIndex(fill.uniform.screen);
        break;
    case FILL_FOUNTAIN: {
        const FountainFill &f = fill.fountain;
        w.Int16(MapFountainKind(f.kind));
        WriteScreenIndex(f.screen);
        w.Int16(f.edgePad);
        NmxPutAngle(w, f.angle);
        // Centre offsets are per cent of the object: plain values in the Length's slot.
        if (wide_) { w.Int32(f.centreX); w.Int32(f.centreY); } else { w.Int16(f.centreX); w.Int16(f.centreY); }
        w.Int16(f.steps);
        w.Int16(MapFountainMode(f.blend));
        // The midpoint pair exists in wide files only; a 16-bit file ends the section after the
        // mode.
        if (wide_) {
            w.Int16(f.midPointSwitch ? 1 : 0);
            w.Int16(f.midPoint);
        }
        EndSec(w);
        Sec(w, 2);
        int count = f.stopCount;
        // Too many stops fail the record and store a count of 0. Count and list then still agree,
        // and the loop does not run past the end of the array.
        if (count > static_cast<int>(FOUNTAIN_MAX_STOPS)) {
            w.Fail(NMX_WRITE_FAILED);
            count = 0;
        }
        w.Int16(count);
        for (int i = 0; i < count; ++i) {
            WriteColourIndex(f.stops[i].color);
            w.Int16(f.stops[i].position);
        }
        break;
    }
    case FILL_POSTSCRIPT: {
        const PostScriptFill &p = fill.postScript;
        int count = p.paramCount;
        // There is room for five parameters at most. A count outside 0 to 5 is stored as 0 and
        // fails the record.
        if (count < 0 || count > 5) {
            w.Fail(NMX_WRITE_FAILED);
            count = 0;
        }
        w.Int32(p.procedure);
        w.Int16(count);
        for (int i = 0; i < count; ++i) w.Int16(p.params[i]);
        EndSec(w);
        Sec(w, 2);
        // Starts as an empty string, so there is a terminated text to write even if the lookup
        // leaves it alone. The stored length includes the terminator.
        char name[160] = "";
        PsProcsGetName(p.procedure, name);
        NmxPutString(w, name, static_cast<int>(std::strlen(name)) + 1);
        break;
    }
    case FILL_MONOBITMAP1: case FILL_MONOBITMAP2: case FILL_COLORBITMAP: case FILL_VECTOR: case FILL_TEXTURE: {
        // One-colour patterns and the other tiled fills are different members of the record, so
        // width, height and flags are read from the member that matches the type.
        const int32_t width = type == FILL_MONOBITMAP1 || type == FILL_MONOBITMAP2 ? fill.twoColor.tileWidth : fill.tiled.tileWidth;
        const int32_t height = type == FILL_MONOBITMAP1 || type == FILL_MONOBITMAP2 ? fill.twoColor.tileHeight : fill.tiled.tileHeight;
        const int flags = type == FILL_MONOBITMAP1 || type == FILL_MONOBITMAP2 ? fill.twoColor.tileFlags : fill.tiled.tileFlags;
        int32_t tw = width, th = height;
        if ((flags & FILL_TILE_RELATIVE) && type != FILL_TEXTURE) {
            // Per cent of the object's box, on a copy; one inch when there is nothing to scale.
            const double bw = box ? static_cast<double>(box[2]) - box[0] : 0.0;
            const double bh = box ? static_cast<double>(box[1]) - box[3] : 0.0;
            // The box runs left, top, right, bottom with the top above the bottom, hence box[1] -
            // box[3]. For a box 500000 wide and a tile width of 20 the tile becomes 500000 * 20 *
            // 0.01 = 100000. A missing box counts as zero width and takes the fixed size.
            if (bw == 0 || bh == 0 || width == 0 || height == 0) {
                tw = th = 254000;
            } else {
                // The absolute value makes a mirrored box give the same positive tile size as an
                // upright one; fractions are cut off.
                tw = static_cast<int32_t>(std::fabs(bw * width * 0.01));
                th = static_cast<int32_t>(std::fabs(bh * height * 0.01));
            }
        }
        if (type == FILL_MONOBITMAP1 || type == FILL_MONOBITMAP2) {
            // The pattern goes into the bitmap table and the fill stores its number, so a pattern
            // used again can be referred to by the same kind of number instead of being repeated
            // in the record.
            const int n = tables_->FindOrAddBitmap(fill.twoColor.pattern, objectKey);
            if (n < 1) w.Fail(NMX_WRITE_FAILED);
            w.Int16(n < 1 ? 0 : n);
            WriteTile(w, fill, tw, th, flags);
            WriteColourIndex(fill.twoColor.foreground);
            WriteColourIndex(fill.twoColor.background);
            WriteScreenIndex(fill.twoColor.screen);
        } else {
            int n = 0;
            // The artwork of these fills is kept in the procedure table. tileData serves as both
            // key and value, and the reference is also listed with the open container, so this
            // fails when no page, layer or procedure is open.
            if (AddProcedureReference(NMX_TABLE_FILL_PROCS, fill.tiled.tileData, fill.tiled.tileData, &n, objectKey) != NMX_OK)
                w.Fail(NMX_WRITE_FAILED);
            w.Int16(n < 1 ? 0 : n);
            WriteTile(w, fill, tw, th, flags);
            NmxPutRect(w, fill.tiled.pictureRect);
            // The remaining fields describe the texture and exist for this type alone; the other
            // tiled fills end with the picture rectangle.
            if (type == FILL_TEXTURE) {
                const TextureSpec &s = fill.texture.description;
                const int32_t on = static_cast<int32_t>(s.reserved);
                NmxPutFlags(w, &on, 1);
                w.Int32(s.resolution);
                w.Int16(s.maxTileWidth);
                for (const char *text : {s.library, s.texture, s.style}) {
                    // Each name is looked at for at most 31 characters and stored with one byte
                    // more for the terminator. A name of five characters is therefore written with
                    // length 6.
                    const size_t length = strnlen(text, 31);
                    NmxPutString(w, text, static_cast<int>(length) + 1);
                }
                int count = s.paramCount;
                // More than 12 parameters would run past the array, so the count drops to 0 and
                // the record fails. Each parameter takes four 16-bit values.
                if (count > 12) {
                    w.Fail(NMX_WRITE_FAILED);
                    count = 0;
                }
                w.Int16(count);
                for (int i = 0; i < count; ++i)
                    for (int j = 0; j < 4; ++j) w.Int16(s.params[i][j]);
            }
        }
        break;
    }
    default:
        // Types without a branch end here, FILL_NONE among them. WriteAttributes keeps that one
        // out by not writing a fill block for it.
        w.Fail(NMX_WRITE_FAILED);
        break;
    }
    EndSec(w);
    End255(w);
    return w.status;
}

// Writes the lens kind and, for kinds 1 and 2, its details. Those two also get a lens table entry
// and a reference in the open container, so a container must be open for them.
int NmxWriter::WriteLensBlock(const NmxLens &lens) {
    NmxValueWriter &w = body_;
    const int kind = MapLensKind(lens.kind);
    w.Byte(static_cast<uint8_t>(kind));
    // Kinds 0, 6 and 7 cannot be stored. The kind byte has already been written by now, but the
    // record is marked as failed.
    if (lens.kind == 0 || lens.kind == 6 || lens.kind == 7) {
        w.Fail(NMX_WRITE_FAILED);
        return NMX_WRITE_FAILED;
    }
    // The kind byte is all that the remaining kinds store.
    if (lens.kind != 1 && lens.kind != 2) return w.status;
    // The record's bytes are not in the file yet, but recordStart_ is already its final position,
    // so it can serve as the reference. This requires a record opened with BeginRecord.
    if (AddReferencePosition(NMX_REF_LENS, recordStart_) != NMX_OK) w.Fail(NMX_WRITE_FAILED);
    const int number = AddLensEntry(recordStart_, lens.hasArea ? lens.area : nullptr);
    if (number < 1) w.Fail(NMX_WRITE_FAILED);
    if (lens.kind == 1) {
        // Wide files know ten modes and 16-bit files seven; anything outside is stored as 0. Mode
        // 9 is thus kept in a wide file and becomes 0 in a 16-bit one.
        const int most = wide_ ? 10 : 7;
        w.Byte(lens.mode >= 1 && lens.mode <= most ? lens.mode : 0);
        w.Int16(lens.rate);
        WriteColourIndex(lens.colour);
    } else {
        w.Int16(lens.factor);
    }
    w.Int16(number < 1 ? 0 : number);
    return w.status;
}

// Stores a container fill as a number in the procedure table. Object key 0 is passed, so unlike
// tiled fills the entry is not tied to the object being drawn.
int NmxWriter::WriteContainerBlock(const NmxContainerFill &container) {
    int n = 0;
    if (AddProcedureReference(NMX_TABLE_CONTAINER_PROCS, container.key, container.value, &n, 0) != NMX_OK)
        body_.Fail(NMX_WRITE_FAILED);
    body_.Int16(n < 1 ? 0 : n);
    NmxPutFlags(body_, &container.option, 1);
    return body_.status;
}

// Writes the style block that starts most drawing records: a byte telling which parts are present,
// then the parts in the order fill, outline, lens, container. A reader relies on that byte to know
// what follows, so bits and blocks must be changed together.
int NmxWriter::WriteAttributes(const NmxStyle &style, const int32_t box[4], uint32_t objectKey) {
    NmxValueWriter &w = body_;
    const bool fill = style.fill && style.fill->type != FILL_NONE;
    // Bit 0 of the outline's flags means no outline, so such a record counts as absent although
    // the pointer is set.
    const bool outline = style.outline && !(style.outline->flags & 1);
    const bool lens = style.lens && style.lens->kind != 0;
    const bool container = style.container != nullptr;
    NmxStatsCountAttributes(stats_, style.fill, style.outline, lens, style.canvas, container);
    // A fill with a lens gives 1 + 4 = 5. The canvas bit, 8, has no block of its own below.
    w.Byte(static_cast<uint8_t>((fill ? 1 : 0) | (outline ? 2 : 0) | (lens ? 4 : 0) | (style.canvas ? 8 : 0) |
                                (container ? 16 : 0)));
    // Wraps one part in its own section 1 and closing mark. These are nested inside the section
    // the calling record has open, so they must be closed before that record moves on.
    auto part = [&](auto &&write) {
        Sec(w, 1);
        write();
        EndSec(w);
        End255(w);
    };
    if (fill) part([&] { WriteFill(*style.fill, box, objectKey); });
    if (outline) part([&] { WriteOutlineIndex(*style.outline); });
    if (lens) part([&] { WriteLensBlock(*style.lens); });
    if (container) part([&] { WriteContainerBlock(*style.container); });
    return w.status;
}

// Writes the shape's kind and its geometry. An unknown kind is stored as 0, the same as no shape,
// and fails the record.
int NmxWriter::WriteClipShape(const NmxClipShape &shape) {
    NmxValueWriter &w = body_;
    switch (shape.kind) {
    case 0:
        w.Int16(0);
        break;
    case 1: case 2:
        // The codes in the file are swapped against the ones in memory: kind 1 is stored as 2 and
        // kind 2 as 1.
        w.Int16(shape.kind == 1 ? 2 : 1);
        NmxPutCoordinate(w, shape.values[0]);
        NmxPutCoordinate(w, shape.values[1]);
        break;
    case 3:
        w.Int16(3);
        // Each pair is stored with its second value first, so 10, 20, 30, 40 in memory becomes 20,
        // 10, 40, 30 in the file.
        for (int i : {1, 0, 3, 2}) NmxPutCoordinate(w, shape.values[i]);
        break;
    case 4:
        w.Int16(4);
        if (shape.count > 0 && (!shape.points || !shape.nodes)) {
            w.Fail(NMX_WRITE_FAILED);
            // An empty path is written in place of the missing one, so the block still has its
            // path field when the record is reported as failed.
            NmxPutPath(w, nullptr, nullptr, 0);
        } else {
            NmxPutPath(w, shape.points, shape.nodes, shape.count);
        }
        break;
    default:
        w.Fail(NMX_WRITE_FAILED);
        w.Int16(0);
        break;
    }
    return w.status;
}

// Stores a font as a table number plus size and, if asked for, an angle. The caller decides about
// the angle, because paragraph and bullet fonts are stored without one.
int NmxWriter::WriteFontReference(const NmxFontRef &font, const int32_t *angle) {
    auto number = [&](int32_t face, uint32_t style) {
        const int n = tables_->FindOrAddFont(face, style);
        if (n < 1) body_.Fail(NMX_WRITE_FAILED);
        body_.Int16(n < 1 ? 0 : n);
    };
    number(font.face, font.style);
    // Wide files store three font numbers for a font with the multi flag, one for each face and
    // style pair. 16-bit files keep the first alone.
    if (wide_ && font.multi) {
        number(font.face2, font.style2);
        number(font.face3, font.style3);
    }
    NmxPutCoordinate(body_, font.size);
    if (angle) NmxPutAngle(body_, *angle);
    return body_.status;
}

/* ---- Records --------------------------------------------------------------------------- */

int NmxWriter::Comment(const char *text, int length) {
    if (!text && length) return NMX_BAD_ARGUMENT;
    // A length of 0 with a text means measure it and include the terminator: "abc" is stored as 4
    // bytes. A null text is accepted only together with length 0.
    const int n = length == 0 && text ? static_cast<int>(std::strlen(text)) + 1 : length;
    int r = BeginRecord(2);
    if (r != NMX_OK) return r;
    NextSection(1);
    NmxPutString(body_, text, n);
    return Finish();
}

namespace {
// Placeholders for the fields that are known only when the page or procedure ends. Their order and
// widths must match ContainerHeaderRewrite exactly, because that call writes over them in one
// piece.
void ContainerHeaderZeros(NmxValueWriter &w) {
    w.Int32(0);
    ZeroRect(w);
    w.Int32(0);
    w.Int16(0);
    w.Int32(0);
}
// A null matrix is stored as the identity, so the field is present in either case.
void Matrix(NmxValueWriter &w, const AffineMatrix *m) {
    AffineMatrix identity;
    MtxIdentity(&identity);
    NmxPutMatrix(w, m ? *m : identity);
}
// Stores a flag and, when it is set, two rectangles; a non-null clip must therefore hold eight
// values.
void ClipPart(NmxValueWriter &w, const int32_t *clip) {
    const int32_t on = clip != nullptr;
    NmxPutFlags(w, &on, 1);
    if (clip) {
        NmxPutRect(w, clip);
        NmxPutRect(w, clip + 4);
    }
}
}  // namespace

// Overwrites the zeros left by ContainerHeaderZeros. The position must be that of the first field,
// and a null box is stored as zeros so that the length stays the same.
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

// Opens the page's chunk and leaves it open until EndPage, so that all records in between lie
// inside it. The table entry comes before the record because the record stores the page number,
// and the container is pushed so references find the page.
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

// Shared end of pages and procedures. It checks that the innermost real container has the expected
// kind, then writes the closing record, closes the chunk, fills in the opening header and pops the
// container.
int NmxWriter::EndContainer(int kind, int code, int chunkType, int fieldAt, int32_t flags, const int32_t box[4],
                            int16_t driverValue, int32_t recordCount) {
    int open = 0, number = 0;
    if (FindOpenContainer(&open, &number, nullptr) != NMX_OK || open != kind) return NMX_WRITE_FAILED;
    // Read before the closing record is written, so the header points to that record and not past
    // it.
    const int32_t endOffset = Tell();
    int r = WriteEmptyRecord(code);
    // The closing record belongs inside the chunk, so the chunk is closed after it. Closing,
    // rewriting and popping go ahead after an error as well, which keeps chunks and containers
    // balanced; the first error is the one returned.
    const int closed = chunks_.CloseChunk(chunkType);
    if (r == NMX_OK) r = closed;
    // The tables hold the position of the chunk header, and fieldAt is counted from there to the
    // first field to be filled in.
    const int32_t chunk = tables_->GetEntryValue(kind, number);
    const int rewrite = ContainerHeaderRewrite(chunk + fieldAt, flags, box, endOffset, driverValue, recordCount);
    if (r == NMX_OK) r = rewrite;
    PopContainer();
    return r;
}

int NmxWriter::EndPage(int32_t flags, const int32_t box[4], int16_t driverValue, int32_t recordCount) {
    // The distance is 8 bytes of chunk header, 4 of record header, 3 of section start in wide
    // files and 2 for the page number: 8 + 4 + 3 + 2 = 17, or 14 without the section.
    return EndContainer(2, 10, NMX_PAGE, wide_ ? 17 : 14, flags, box, driverValue, recordCount);
}

// Layers have no chunk of their own; they are records inside the page's chunk. The position of the
// opening record is therefore kept on records_, for EndLayer to fill in flags and value later.
int NmxWriter::BeginLayer(const char *name, int32_t flags, int32_t value, const AffineMatrix *transform,
                          const int32_t *clip, int *number) {
    int page = 0;
    bool found = false;
    for (uint32_t d = 0; d < containers_.GetCount() && !found; ++d) {
        const NmxContainerEntry *e = static_cast<const NmxContainerEntry *>(containers_.PeekAt(d));
        // Looks down the stack for the nearest page. Markers cannot be taken for one, because they
        // are pushed with kind 0.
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
    NmxPutString(body_, name, static_cast<int>(length));
    NextSection(2);
    Matrix(body_, transform);
    NextSection(3);
    ClipPart(body_, clip);
    r = Finish();
    // The position and the container are pushed even if writing the record failed, so that a
    // following EndLayer finds what it expects. The write error is still returned.
    if (!records_.Push(&start)) return NMX_NO_MEMORY;
    const int pushed = PushContainer(9, layer, page);
    return r != NMX_OK ? r : pushed;
}

// Needs the matching BeginLayer, and any group or text stream begun inside the layer must have
// ended first, since all of them keep their positions on the same stack.
int NmxWriter::EndLayer(int32_t flags, int32_t value) {
    int32_t start = -1;
    if (!records_.PopCopy(&start)) return NMX_WRITE_FAILED;
    int r = WriteEmptyRecord(12);
    NmxValueWriter w = NewValues();
    w.Int32(flags);
    w.Int32(value);
    // Flags and value follow the record header (4), the section start (3, wide files only) and the
    // page and layer numbers (4), which gives 11 or 8.
    const int rewrite = WriteValuesAt(start + (wide_ ? 11 : 8), w);
    PopContainer();
    return r != NMX_OK ? r : rewrite;
}

// Writes a group header of zeros, to be filled in by EndGroup. Groups are not containers:
// references made inside one go to the layer or page around it.
int NmxWriter::BeginGroup() {
    int r = BeginRecord(13);
    if (r != NMX_OK) return r;
    // Copied now because Finish ends the record and sets recordStart_ back to -1.
    const int32_t start = recordStart_;
    NextSection(1);
    ZeroRect(body_);
    body_.Int16(0);
    body_.Int32(0);
    body_.Int32(0);
    r = Finish();
    if (!records_.Push(&start)) return NMX_NO_MEMORY;
    return r;
}

// Writes the closing record first and then goes back to the header. The order of values here must
// follow the placeholders in BeginGroup.
int NmxWriter::EndGroup(const int32_t box[4], int16_t value, int32_t value2) {
    int32_t start = -1;
    if (!records_.PopCopy(&start)) return NMX_WRITE_FAILED;
    int r = WriteEmptyRecord(14);
    NmxValueWriter w = NewValues();
    const int32_t zero[4] = {0, 0, 0, 0};
    NmxPutRect(w, box ? box : zero);
    w.Int16(value);
    w.Int32(value2);
    // Taken after the closing record was written, so this value is the position just behind the
    // group. Pages and procedures differ: they store the position of the closing record itself.
    w.Int32(Tell());
    // The rectangle is the first field, right after the record header and, in wide files, the
    // section start: 4 + 3 = 7, or 4.
    const int rewrite = WriteValuesAt(start + (wide_ ? 7 : 4), w);
    if (r == NMX_OK) r = rewrite;
    return r != NMX_OK ? r : w.status;
}

// Starts a procedure that already has a number in the tables, and opens a chunk that EndSection
// closes. The offset is stored under that number, because EndContainer looks it up again to find
// the header.
int NmxWriter::BeginProcedure(int procedureNumber) {
    int32_t offset = -1;
    int r = chunks_.OpenChunk(NMX_PROC, &offset);
    if (r != NMX_OK) return r;
    if ((r = tables_->SetChunkOffset(4, procedureNumber, offset)) != NMX_OK) return r;
    if ((r = PushContainer(4, procedureNumber, -1)) != NMX_OK) return r;
    if ((r = BeginRecord(17)) != NMX_OK) return r;
    NextSection(1);
    ContainerHeaderZeros(body_);
    return Finish();
}

// Ends what BeginProcedure began. The header holds no number, so its fields lie two bytes earlier
// than those of a page: 8 + 4 + 3 = 15, or 12 in 16-bit files.
int NmxWriter::EndSection(int32_t flags, const int32_t box[4], int16_t driverValue, int32_t recordCount) {
    return EndContainer(4, 18, NMX_PROC, wide_ ? 15 : 12, flags, box, driverValue, recordCount);
}

// Like a group, a text stream leaves zeros for its bounds and totals and remembers its position on
// records_ until EndTextStream.
int NmxWriter::BeginTextStream(int32_t flag) {
    int r = BeginRecord(20);
    if (r != NMX_OK) return r;
    const int32_t start = recordStart_;
    NextSection(1);
    NmxPutFlags(body_, &flag, 1);
    body_.Byte(0);
    ZeroRect(body_);
    body_.Int16(0);
    body_.Int16(0);
    body_.Int32(0);
    r = Finish();
    if (!records_.Push(&start)) return NMX_NO_MEMORY;
    return r;
}

int NmxWriter::EndTextStream(const int32_t box[4], int16_t value1, int16_t value2, int32_t value3) {
    int32_t start = -1;
    if (!records_.PopCopy(&start)) return NMX_WRITE_FAILED;
    int r = WriteEmptyRecord(21);
    NmxValueWriter w = NewValues();
    const int32_t zero[4] = {0, 0, 0, 0};
    NmxPutRect(w, box ? box : zero);
    w.Int16(value1);
    w.Int16(value2);
    w.Int32(value3);
    // Skips the flag byte and the byte after it, which keep the values given at the start: 4 + 3 +
    // 2 = 9, or 6 in 16-bit files.
    const int rewrite = WriteValuesAt(start + (wide_ ? 9 : 6), w);
    if (r == NMX_OK) r = rewrite;
    return r != NMX_OK ? r : w.status;
}

// Pushes a marker with the record's position after writing the record. GetCurrentContainer reports
// that position while the marker is on top; EndEmbedded removes it.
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
    if (top && top->marker) PopContainer();
    return WriteEmptyRecord(23);
}

// Arguments are checked before BeginRecord, here and in the other drawing methods. Returning after
// it without EndRecord would leave the record open and make the next BeginRecord fail.
int NmxWriter::DrawChars(int count, const int16_t *codes, const int32_t *points) {
    if (count < 0 || (count && (!codes || !points))) return NMX_WRITE_FAILED;
    int r = BeginRecord(65);
    if (r != NMX_OK) return r;
    NextSection(1);
    body_.Int16(count);
    for (int i = 0; i < count; ++i) body_.Int16(codes[i]);
    NmxPutPoints(body_, points, count);
    return Finish();
}

// Section 1 holds the style and section 2 the geometry. The box is required because it is stored,
// and it also serves to scale relative fill tiles.
int NmxWriter::Ellipse(const NmxStyle &style, const int32_t centre[2], const int32_t radii[2],
                       const int32_t angles[3], int32_t flag, const int32_t box[4], uint32_t objectKey) {
    if (!centre || !radii || !angles || !box) return NMX_WRITE_FAILED;
    int r = BeginRecord(66);
    if (r != NMX_OK) return r;
    NextSection(1);
    WriteAttributes(style, box, objectKey);
    NextSection(2);
    NmxPutCoordinate(body_, centre[0]);
    NmxPutCoordinate(body_, centre[1]);
    NmxPutCoordinate(body_, radii[0]);
    NmxPutCoordinate(body_, radii[1]);
    for (int i = 0; i < 3; ++i) NmxPutAngle(body_, angles[i]);
    NmxPutFlags(body_, &flag, 1);
    NmxPutRect(body_, box);
    return Finish();
}

// A curve without points is allowed and is stored as an empty path; with points, both the point
// and the node array must be given.
int NmxWriter::PolyCurve(const NmxStyle &style, const int32_t *points, const uint8_t *nodes, int count,
                         const int32_t box[4], uint32_t objectKey) {
    if (count < 0 || (count && (!points || !nodes)) || !box) return NMX_WRITE_FAILED;
    int r = BeginRecord(67);
    if (r != NMX_OK) return r;
    NextSection(1);
    WriteAttributes(style, box, objectKey);
    NextSection(2);
    NmxPutPath(body_, points, nodes, count);
    NextSection(3);
    NmxPutRect(body_, box);
    return Finish();
}

int NmxWriter::Rectangle(const NmxStyle &style, const int32_t corners[4], int32_t radius, int32_t rotation,
                         const int32_t box[4], uint32_t objectKey) {
    if (!corners || !box) return NMX_WRITE_FAILED;
    int r = BeginRecord(68);
    if (r != NMX_OK) return r;
    NextSection(1);
    WriteAttributes(style, box, objectKey);
    NextSection(2);
    for (int i = 0; i < 4; ++i) NmxPutCoordinate(body_, corners[i]);
    // Wide files keep the radius as it is, 16-bit files divide it by 254 and cut off the fraction:
    // 254000 is stored as 1000, and 381 as 1.
    body_.Int32(wide_ ? radius : static_cast<int32_t>(std::trunc(radius / 254.0)));
    NmxPutAngle(body_, rotation);
    NmxPutRect(body_, box);
    return Finish();
}

// The box is not stored here and may be null. A fill with a relative tile then gets the fixed size
// chosen in WriteFill.
int NmxWriter::SetCharStyle(const NmxStyle &style, const NmxFontRef &font, int32_t angle, const int32_t box[4],
                            uint32_t objectKey) {
    int r = BeginRecord(85);
    if (r != NMX_OK) return r;
    NextSection(1);
    WriteAttributes(style, box, objectKey);
    NextSection(2);
    WriteFontReference(font, &angle);
    return Finish();
}

// Puts style, font, transform, characters and bounds into one record. The character codes come
// first and the positions after them, one point for each code.
int NmxWriter::SimpleWideText(const NmxStyle &style, const NmxFontRef &font, int32_t angle,
                              const AffineMatrix *transform, int count, const int16_t *codes, const int32_t *points,
                              const int32_t box[4], uint32_t objectKey) {
    if (count < 0 || (count && (!codes || !points)) || !box) return NMX_WRITE_FAILED;
    int r = BeginRecord(86);
    if (r != NMX_OK) return r;
    NextSection(1);
    WriteAttributes(style, box, objectKey);
    NextSection(2);
    WriteFontReference(font, &angle);
    Matrix(body_, transform);
    NextSection(3);
    body_.Int16(count);
    for (int i = 0; i < count; ++i) body_.Int16(codes[i]);
    NmxPutPoints(body_, points, count);
    NextSection(4);
    NmxPutRect(body_, box);
    return Finish();
}

int NmxWriter::TextFrame(int count, const int32_t *points, const int32_t pair[2], const AffineMatrix *transform) {
    if (count < 0 || (count && !points) || !pair) return NMX_WRITE_FAILED;
    int r = BeginRecord(98);
    if (r != NMX_OK) return r;
    NextSection(1);
    body_.Int16(count);
    if (count >= 1) NmxPutPoints(body_, points, count);
    NextSection(2);
    NmxPutCoordinate(body_, pair[0]);
    NmxPutCoordinate(body_, pair[1]);
    Matrix(body_, transform);
    return Finish();
}

// Writes just the parts chosen by flags. The low byte is stored in front, so a reader can tell
// which fields follow. Flags 0x14, for example, store the font size and then an attribute block
// with the fill.
int NmxWriter::CharInfo(int flags, const NmxFontRef *font, int32_t angle, const NmxStyle &style, int32_t value6,
                        int32_t value7, const int32_t box[4]) {
    // Bits 1, 2 and 4 all read from the font, so it must be present for any of them.
    if ((flags & 7) && !font) return NMX_WRITE_FAILED;
    int r = BeginRecord(101);
    if (r != NMX_OK) return r;
    NextSection(1);
    body_.Int16(flags & 0xFF);
    // Either bit stores the same table number, which stands for face and style together.
    if (flags & 3) {
        const int n = tables_->FindOrAddFont(font->face, font->style);
        if (n < 1) body_.Fail(NMX_WRITE_FAILED);
        body_.Int16(n < 1 ? 0 : n);
    }
    if (flags & 4) NmxPutCoordinate(body_, font->size);
    if (flags & 8) NmxPutAngle(body_, angle);
    if (flags & 0x30) {
        // A fresh style that takes over just the wanted parts, so that a fill or outline not asked
        // for in flags is not written.
        NmxStyle part;
        if (flags & 0x10) part.fill = style.fill;
        if (flags & 0x20) part.outline = style.outline;
        WriteAttributes(part, box, 0);
    }
    if (flags & 0x40) NmxPutCoordinate(body_, value6);
    if (flags & 0x80) NmxPutCoordinate(body_, value7);
    return Finish();
}

// Stores the placement and refers to the image by its number in the block table. The pixels are
// written elsewhere, as image lists.
int NmxWriter::DrawImage(const NmxStyle &style, const int32_t source[4], const int32_t target[4],
                         const AffineMatrix *transform, int imageKind, uint32_t imageKey, uint32_t imageObject,
                         uint32_t linkedKey, const int32_t box[4]) {
    if (!source || !target || !box) return NMX_WRITE_FAILED;
    int32_t s[4], t[4];
    // The normalising step below works on copies of both rectangles and the matrix, so the
    // caller's values stay as they were passed. What gets stored are the adjusted ones.
    std::memcpy(s, source, sizeof s);
    std::memcpy(t, target, sizeof t);
    AffineMatrix m;
    if (transform) m = *transform; else MtxIdentity(&m);
    NormalizePlacementToSource(s, t, &m);
    int r = BeginRecord(69);
    if (r != NMX_OK) return r;
    NextSection(1);
    WriteAttributes(style, box, imageKey);
    NextSection(2);
    NmxPutRect(body_, s);
    NmxPutRect(body_, t);
    NmxPutMatrix(body_, m);
    body_.Int16(imageKind);
    const int entry = tables_->FindOrAddBlock(17, imageKey, imageObject, 0);
    if (entry < 1) body_.Fail(NMX_WRITE_FAILED);
    body_.Int16(entry < 1 ? 0 : entry);
    int linked = 0;
    // Key 0 means there is no linked block and is stored as number 0 without an error; a key that
    // the table refuses also gives 0 but fails the record.
    if (linkedKey) {
        linked = tables_->FindOrAddBlock(0, linkedKey, linkedKey, 0);
        if (linked < 1) body_.Fail(NMX_WRITE_FAILED);
    }
    body_.Int16(linked < 1 ? 0 : linked);
    return Finish();
}

// Writes a paragraph's formatting as nine sections, ten in wide files. Both styles are reduced to
// fill and outline before they are written.
int NmxWriter::BeginParagraph(const TextFormatRecord &f, const NmxStyle &paragraph, const NmxStyle &bullet) {
    auto fontOf = [](const TextFontRecord &t) {
        return NmxFontRef{t.face, t.styleWord, t.reserved, t.face2, t.style2, t.face3, t.style3, t.size};
    };
    auto attributes = [&](const NmxStyle &style) {
        NmxStyle parts;  // fill and outline only
        parts.fill = style.fill;
        parts.outline = style.outline;
        // No box is passed, so a relative tile in a paragraph or bullet fill is stored with the
        // fixed size.
        WriteAttributes(parts, nullptr, 0);
    };
    int r = BeginRecord(99);
    if (r != NMX_OK) return r;
    NextSection(1);
    attributes(paragraph);
    NextSection(2);
    WriteFontReference(fontOf(f.font), nullptr);
    NextSection(3);
    NmxPutCoordinate(body_, f.verticalShift);
    NmxPutCoordinate(body_, f.horizontalShift);
    NmxPutAngle(body_, f.charAngle);
    NextSection(4);
    body_.Byte(static_cast<uint8_t>(MapAlignment(static_cast<int>(f.alignment))));
    NextSection(5);
    const int32_t all[9] = {f.charSpacing, f.boundarySpacing, f.wordSpacing, static_cast<int32_t>(f.lineSpacing),
                            static_cast<int32_t>(f.spaceBefore), static_cast<int32_t>(f.spaceAfter),
                            f.maxCharSpacing, f.minWordSpacing, f.maxWordSpacing};
    // 16-bit files keep the first, third, fourth, fifth and sixth values.
    const int32_t five[9] = {all[0], all[2], all[3], all[4], all[5], 0, 0, 0, 0};
    NmxPutSpacing(body_, wide_ ? all : five, MapSpacingMode(static_cast<int>(f.spacingUnit)));
    if (wide_)
        for (const TextDecorationLine &d : f.decorations) {
            NmxPutFlags(body_, &d.flag, 1);
            NmxPutCoordinate(body_, d.offset);
            NmxPutCoordinate(body_, d.thickness);
        }
    NextSection(6);
    int tabs = f.tabs.stopCount;
    // A tab count outside 0 to TEXT_MAX_TABS is stored as 0 and fails the record, which also keeps
    // the loop inside the array.
    if (tabs < 0 || tabs > TEXT_MAX_TABS) {
        body_.Fail(NMX_WRITE_FAILED);
        tabs = 0;
    }
    body_.Int16(tabs);
    for (int i = 0; i < tabs; ++i) {
        const TextTabStop &t = f.tabs.stops[i];
        NmxPutCoordinate(body_, t.position);
        // 255 is how MapTabKind reports a kind it does not know. The byte is stored all the same,
        // so that every tab takes the same space.
        if (MapTabKind(t.kind) == 255) body_.Fail(NMX_WRITE_FAILED);
        body_.Byte(static_cast<uint8_t>(MapTabKind(t.kind)));
    }
    NextSection(7);
    const TextBulletRecord &b = f.bullet;
    // The flag alone is stored when there is no bullet; everything else in this section depends on
    // it.
    NmxPutFlags(body_, &b.present, 1);
    if (b.present) {
        if (wide_) NmxPutFlags(body_, &b.value, 1);
        WriteFontReference(fontOf(b.font), nullptr);
        body_.Int16(b.code);
        NmxPutCoordinate(body_, b.verticalShift);
        NmxPutCoordinate(body_, b.attr2);
        NmxPutAngle(body_, b.charAngle);
        attributes(bullet);
    }
    NextSection(8);
    for (int32_t v : f.indents) NmxPutCoordinate(body_, v);
    NextSection(9);
    NmxPutFlags(body_, &f.hyphenation.enabled, 1);
    NmxPutCoordinate(body_, f.hyphenation.zone);
    if (wide_) {
        // The trailing block: a flag, a font, two coordinates and an angle, a coordinate.
        NextSection(10);
        const int32_t *t = f.trailer;
        NmxPutFlags(body_, &t[0], 1);
        TextFontRecord font;
        // The trailer is an array of 32-bit values, so the font is copied into a real record
        // rather than read through a cast. The next value used is t[9], which means the font has
        // to fill t[1] to t[8].
        std::memcpy(&font, &t[1], sizeof font);
        WriteFontReference(fontOf(font), nullptr);
        NmxPutCoordinate(body_, t[9]);
        NmxPutCoordinate(body_, t[10]);
        NmxPutAngle(body_, t[11]);
        NmxPutCoordinate(body_, t[12]);
    }
    return Finish();
}

int NmxWriter::BeginTextObject(int16_t value) {
    int r = BeginRecord(70);
    if (r != NMX_OK) return r;
    NextSection(1);
    body_.Int16(value);
    return Finish();
}

// The rectangle has two uses: it scales relative fill tiles and is stored as the group's bounds,
// so it must be given.
int NmxWriter::BeginTextGroup(const NmxStyle &style, const AffineMatrix *transform, const int32_t rect[4],
                              uint32_t objectKey) {
    if (!rect) return NMX_WRITE_FAILED;
    int r = BeginRecord(72);
    if (r != NMX_OK) return r;
    NextSection(1);
    WriteAttributes(style, rect, objectKey);
    NextSection(2);
    Matrix(body_, transform);
    NextSection(3);
    NmxPutRect(body_, rect);
    return Finish();
}

int NmxWriter::AddClippingRegion(const NmxClipShape &shape, int mode, int mode2) {
    int r = BeginRecord(88);
    if (r != NMX_OK) return r;
    // The file's codes are one higher than the modes in memory: 0 becomes 1 and 1 becomes 2.
    // Anything else is stored as 0.
    auto code = [](int m) { return m == 0 ? 1 : m == 1 ? 2 : 0; };
    NextSection(1);
    WriteClipShape(shape);
    NextSection(2);
    body_.Int16(code(mode));
    body_.Int16(code(mode2));
    return Finish();
}

int NmxWriter::PushMappingMode(const int32_t rects[8]) {
    if (!rects) return NMX_WRITE_FAILED;
    int r = BeginRecord(91);
    if (r != NMX_OK) return r;
    // The position is saved before Finish clears it and is listed afterwards, so the container's
    // reference list points to the start of this record.
    const int32_t start = recordStart_;
    NextSection(1);
    NmxPutRect(body_, rects);
    NmxPutRect(body_, rects + 4);
    r = Finish();
    const int added = AddReferencePosition(NMX_REF_TRANSFORM, start);
    return r != NMX_OK ? r : added;
}

int NmxWriter::PopMappingMode() {
    // WriteEmptyRecord opens and ends the record in one call, so the position has to be read
    // beforehand. The reference is added even if the record failed, and the record's error is the
    // one returned.
    const int32_t start = Tell();
    const int r = WriteEmptyRecord(92);
    const int added = AddReferencePosition(NMX_REF_TRANSFORM, start);
    return r != NMX_OK ? r : added;
}

// Kind 0 writes record 94, kind 1 record 93 and kind 2 the empty record 95. All three are listed
// as transform references of the open container.
int NmxWriter::GlobalTransfo(int kind, const AffineMatrix *transform) {
    if (kind < 0 || kind > 2) return NMX_WRITE_FAILED;
    const int32_t start = Tell();
    int r;
    if (kind == 2) {
        r = WriteEmptyRecord(95);
    } else {
        if ((r = BeginRecord(kind == 1 ? 93 : 94)) != NMX_OK) return r;
        // The section number differs by kind as well: 2 for kind 1 and 1 for kind 0.
        Sec(body_, kind == 1 ? 2 : 1);
        Matrix(body_, transform);
        EndSec(body_);
        End255(body_);
        r = EndRecord();
    }
    const int added = AddReferencePosition(NMX_REF_TRANSFORM, start);
    return r != NMX_OK ? r : added;
}

// Unlike DrawChars, the count takes 32 bits. All codes are stored first and then all values, each
// value cut to its low 16 bits.
int NmxWriter::Characters(int32_t count, const int16_t *codes, const int32_t *values) {
    if (count < 0 || (count && (!codes || !values))) return NMX_WRITE_FAILED;
    int r = BeginRecord(102);
    if (r != NMX_OK) return r;
    NextSection(1);
    body_.Int32(count);
    for (int32_t i = 0; i < count; ++i) body_.Int16(codes[i]);
    for (int32_t i = 0; i < count; ++i) body_.Int16(static_cast<int16_t>(values[i]));
    return Finish();
}

int NmxWriter::PushTint(int kind, const int32_t values[12]) {
    if (!values) return NMX_WRITE_FAILED;
    int r = BeginRecord(103);
    if (r != NMX_OK) return r;
    NextSection(1);
    body_.Byte(static_cast<uint8_t>(MapTintKind(kind)));
    body_.Byte(0);
    // Wide files store the nine values 3 to 11. 16-bit files store six of them and leave out 6, 7
    // and 8. Value 0 follows last in both, and values 1 and 2 are not stored.
    if (wide_) {
        for (int i = 3; i <= 11; ++i) body_.Int16(static_cast<int16_t>(values[i]));
    } else {
        for (int i : {3, 4, 5, 9, 10, 11}) body_.Int16(static_cast<int16_t>(values[i]));
    }
    body_.Int32(values[0]);
    return Finish();
}

// Writes a jump whose target is not known yet and returns the position of its target field, to be
// handed to PatchJump. Until then the field holds its own position.
int NmxWriter::JumpAbsolute(int32_t *fieldOffset) {
    int r = BeginRecord(111);
    if (r != NMX_OK) return r;
    // The field follows the record header and, in wide files, the section start. For a record at
    // 1000 it lies at 1007, or at 1004 in a 16-bit file.
    const int32_t field = recordStart_ + 4 + (wide_ ? 3 : 0);
    if (fieldOffset) *fieldOffset = field;
    NextSection(1);
    body_.Int32(field);
    return Finish();
}

// Points the jump at the current end of the file, so it must be called at the moment the target is
// about to be written.
int NmxWriter::PatchJump(int32_t offset) {
    NmxValueWriter w = NewValues();
    w.Int32(Tell());
    return WriteValuesAt(offset, w);
}

/* ---- File level ------------------------------------------------------------------------ */

int NmxWriter::OpenFile() { return chunks_.OpenRiff(platform_ == 4 ? NMX_FORM_MAC : NMX_FORM, nullptr); }
// Must name the same form code as OpenFile, so the two choices by platform have to stay alike.
int NmxWriter::CloseFile() { return chunks_.CloseChunk(platform_ == 4 ? NMX_FORM_MAC : NMX_FORM); }

// Writes the file header with its current values and returns the position of the fields that
// PatchHeader fills in once the file is complete.
int NmxWriter::WriteHeader(int32_t userValue, int32_t *fieldOffset) {
    NmxHeader h;
    NmxInitHeader(&h, platform_, wide_, userValue);
    NmxValueWriter w = NewValues();
    const char *text = reinterpret_cast<const char *>(&h);
    // The first 62 bytes are copied as they stand, since text has no byte order. The numbers after
    // them go through the value writer, which arranges their bytes for the platform.
    for (int i = 0; i < 62; ++i) w.Byte(static_cast<uint8_t>(text[i]));
    w.Int16(h.unitCode);
    w.Double(h.unitSize);
    for (int32_t v : {h.reserved72, h.userValue, h.reserved80, h.masterIndex, h.infoList, h.thumbnail, h.bounds[0],
                      h.bounds[1], h.bounds[2], h.bounds[3], h.recordCount})
        w.Int32(v);
    for (int i = 0; i < 64; ++i) w.Byte(0);
    int32_t offset = -1;
    const int r = WriteChunk(NMX_CONT, w, &offset);
    // The chunk header takes 8 bytes. In the data 62 + 2 + 8 = 72 bytes come first, followed by
    // three 32-bit values, so masterIndex lies at 84.
    if (fieldOffset) *fieldOffset = offset + 8 + 84;
    return r;
}

int NmxWriter::WriteColourManagement() {
    NmxValueWriter w = NewValues();
    NmxPutCmsSettings(w);
    return WriteChunk(NMX_NCMM, w, &slots_[22]);
}

int NmxWriter::WriteExtent(const int32_t extent[4]) {
    // A missing or all-zero extent is not an error: no chunk is written and its slot stays
    // unchanged.
    if (!extent || (extent[0] == 0 && extent[1] == 0 && extent[2] == 0 && extent[3] == 0)) return NMX_OK;
    NmxValueWriter w = NewValues();
    NmxPutExtent(w, extent);
    return WriteChunk(NMX_XTNT, w, &slots_[23]);
}

// The chunk holds one 32-bit value and then the caller's bytes unchanged. Size 0 is accepted with
// a null pointer.
int NmxWriter::WriteThumbnail(const void *data, int32_t size, int32_t *offset) {
    if (size < 0 || (size && !data)) return NMX_BAD_ARGUMENT;
    NmxValueWriter w = NewValues();
    w.Int32(8);
    const uint8_t *b = static_cast<const uint8_t *>(data);
    w.bytes.insert(w.bytes.end(), b, b + size);
    return WriteChunk(NMX_DISP, w, offset);
}

// The values must follow the order of the header from masterIndex on: master index, info list,
// thumbnail, four bounds, record count. Any change in WriteHeader has to be repeated here.
int NmxWriter::PatchHeader(int32_t fieldOffset, int32_t masterIndex, const int32_t bounds[4], int32_t thumbnail,
                           int32_t info, int32_t recordCount) {
    NmxValueWriter w = NewValues();
    w.Int32(masterIndex);
    w.Int32(info);
    w.Int32(thumbnail);
    for (int i = 0; i < 4; ++i) {
        const int32_t v = bounds ? bounds[i] : 0;
        // 16-bit files keep the bounds in units 254 times as large, with the fraction cut towards
        // zero: 381 is stored as 1 and -381 as -1.
        w.Int32(wide_ ? v : static_cast<int32_t>(std::trunc(v * (1.0 / 254.0))));
    }
    w.Int32(recordCount);
    return WriteValuesAt(fieldOffset, w);
}

// Turns one stored lens into a chunk and notes its offset under the same number. An entry of
// another kind, or a block of another size than LensRecord, returns 257 before anything is
// written.
int NmxWriter::WriteLensChunk(int number) {
    const NmxRefTables::Procedure *p = tables_->GetProcedure(number);
    if (!p || p->kind != 13 || p->block.size() != sizeof(LensRecord)) return 257;
    LensRecord lens;
    std::memcpy(&lens, p->block.data(), sizeof lens);
    NmxValueWriter w = NewValues();
    NmxPutLensEntry(w, lens.containerKind, lens.page, lens.number, lens.containerOffset, lens.recordOffset,
                    lens.hasArea ? lens.area : nullptr);
    int32_t offset = -1;
    const int r = WriteChunk(NMX_PLNS, w, &offset);
    if (r == NMX_OK) tables_->SetChunkOffset(13, number, offset);
    return r;
}

int NmxWriter::WriteImageInfo(int kind, int detail, int32_t size, int32_t otherSize) {
    if (platform_ == 4) {
        // On this platform bitmaps of both kinds are stored as pixel maps, so the description
        // names that kind instead of the one passed in.
        if (kind == NMX_IMAGE_BM || kind == NMX_IMAGE_RI) kind = NMX_IMAGE_PM;
        else if (kind != NMX_IMAGE_FILE) return NMX_WRITE_FAILED;
    }
    NmxValueWriter w = NewValues();
    NmxPutImageInfo(w, static_cast<int16_t>(kind), static_cast<int16_t>(detail), size, otherSize);
    return WriteChunk(NMX_IMAG_INFO, w, nullptr);
}

// Writes an image list made of a description chunk and a data chunk. The image is read from the
// file's current position, so the detection step has to leave it at the first byte.
int NmxWriter::WriteImageFile(HMMIO file, int32_t *offset) {
    int kind = 0;
    int32_t dataSize = 0;
    if (!NmxDetectImageKind(file, &kind, &dataSize)) return 259;
    const bool mac = platform_ == 4 && kind != NMX_IMAGE_PM;
    // The conversion writes through the stream's own file handle, so it works only when the
    // metafile is an mmio file. This is checked before the list is opened.
    if (mac && (stream_.flags & 0x0F) != META_KIND_MMIO) return NMX_WRITE_FAILED;
    int r = chunks_.OpenList(NMX_IMAG, offset);
    if (r != NMX_OK) return r;
    // The detected size leaves out the 14-byte file header, so it is added back for the
    // description.
    const int32_t fileSize = dataSize + 14;
    // Remembers where the description chunk starts, since a conversion makes its two sizes known
    // only afterwards.
    const int32_t infoAt = Tell();
    r = WriteImageInfo(kind, 0, fileSize, fileSize);
    if (r == NMX_OK) r = chunks_.OpenChunk(NMX_IMAG_DATA, nullptr);
    if (r == NMX_OK && mac) {
        // Converted straight into the metafile's own file; the sizes in 'info' then follow.
        BitmapRecordStream source = {static_cast<uint16_t>(kind == NMX_IMAGE_BM ? BMREC_BM : BMREC_RI), 0, file,
                                     static_cast<uint32_t>(fileSize)};
        BitmapRecordStream target = {BMREC_PM, 0, static_cast<HMMIO>(stream_.file), 0};
        r = NmxConvertImage(&source, &target, BMREC_SOURCE_LEAD);
        if (r != NMX_OK) r = kind == NMX_IMAGE_BM ? NMX_READ_FAILED : NMX_WRITE_FAILED;
        const int closed = chunks_.CloseChunk(NMX_IMAG_DATA);
        if (r == NMX_OK) r = closed;
        NmxValueWriter sizes = NewValues();
        sizes.Int32(static_cast<int32_t>(target.size));
        sizes.Int32(static_cast<int32_t>(target.size));
        // Steps over the chunk header (8), the section start (3, wide files only) and the two
        // 16-bit values for kind and detail (4), and lands on the first of the two sizes.
        if (r == NMX_OK) r = WriteValuesAt(infoAt + 8 + (wide_ ? 3 : 0) + 4, sizes);
    } else if (r == NMX_OK) {
        uint8_t head[14];
        if (kind == NMX_IMAGE_PM) {
            r = chunks_.CopyFromMmio(file, fileSize);
        } else if (mmioRead(file, reinterpret_cast<HPSTR>(head), 14) != 14) {
            r = NMX_READ_FAILED;
        } else {
            // Bytes 6 to 9, the two reserved words of a bitmap file header, are cleared; the other
            // ten header bytes are written as they were read.
            std::memset(head + 6, 0, 4);
            r = chunks_.WriteBytes(head, 14);
            if (r == NMX_OK) r = chunks_.CopyFromMmio(file, dataSize);
        }
        const int closed = chunks_.CloseChunk(NMX_IMAG_DATA);
        if (r == NMX_OK) r = closed;
    }
    // The list is closed whatever happened inside it, because the chunks around it could not be
    // closed properly otherwise.
    const int closed = chunks_.CloseChunk(NMX_IMAG);
    return r != NMX_OK ? r : closed;
}

// Stores an engine image under table kind 5 or 8. Type and image are checked before a memory
// stream is created, so those early returns have nothing to release.
int NmxWriter::WriteEngineImage(const BmpImage *image, int tableKind, int number) {
    if (!image || image->type < 1 || image->type > 10 || (tableKind != 5 && tableKind != 8)) return NMX_WRITE_FAILED;
    if (!BmpCheckRIImage(image, 1)) return NMX_WRITE_FAILED;
    // The engine writes its one "RI" layout into a memory file, copied (or converted) from there.
    MetaStream memory;
    if (!OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &memory)) return NMX_NO_MEMORY;
    HMMIO h = static_cast<HMMIO>(memory.file);
    // The stream is rewound after writing, because WriteImageFile reads from the current position.
    int r = BmpWriteRI(h, image) && mmioSeek(h, 0, SEEK_SET) == 0 ? NMX_OK : NMX_WRITE_FAILED;
    int32_t offset = -1;
    if (r == NMX_OK) r = WriteImageFile(h, &offset);
    if (r == NMX_OK) r = tables_->SetChunkOffset(tableKind, number, offset);
    CloseMetaStream(&memory);
    // The memory block is released separately, after the stream that used it was closed, and on
    // the failure path too.
    if (memory.memory) GlobalFree(memory.memory);
    return r;
}

// Copies a stored block into an image list without converting it, and records the list's offset
// under the given number in table 8.
int NmxWriter::WriteStoredBlock(uint32_t blockId, int number) {
    const LONG size = BlkGetSize(blockId);
    if (size < 0) return NMX_WRITE_FAILED;
    DWORD memoryOffset = 0;
    int isFile = 1;
    // Depending on isFile the result is either an open file handle or a memory pointer.
    // memoryOffset is used for memory alone.
    void *memory = BlkOpenOrGetMemory(blockId, 0, &memoryOffset, &isFile);
    if (!memory) return NMX_WRITE_FAILED;
    int32_t offset = -1;
    int r = chunks_.OpenList(NMX_IMAG, &offset);
    if (r == NMX_OK) {
        r = WriteImageInfo(NMX_IMAGE_FILE, 0, size, size);
        if (r == NMX_OK) r = chunks_.OpenChunk(NMX_IMAG_DATA, nullptr);
        if (r == NMX_OK) {
            if (isFile) {
                r = chunks_.CopyFromMmio(static_cast<HMMIO>(memory), size);
            } else {
                r = chunks_.WriteBytes(static_cast<const uint8_t *>(memory) + memoryOffset, size);
            }
            const int closed = chunks_.CloseChunk(NMX_IMAG_DATA);
            if (r == NMX_OK) r = closed;
        }
        const int closed = chunks_.CloseChunk(NMX_IMAG);
        if (r == NMX_OK) r = closed;
    }
    // Only a file has to be closed here. This runs for errors as well, so the handle is released
    // when the list could not be written.
    if (isFile) BlkClose(static_cast<HMMIO>(memory));
    if (r == NMX_OK) r = tables_->SetChunkOffset(8, number, offset);
    return r;
}

int NmxWriter::WriteHeldImage(uint32_t blockId, int number) {
    uint16_t magic = 0;
    uint32_t size = 0;
    // Used purely as a test that the block holds a readable image; magic and size are not used
    // afterwards.
    if (!GduGetImageStreamInfo(blockId, &magic, &size)) return NMX_READ_FAILED;
    MetaStream memory;
    if (!OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &memory)) return NMX_NO_MEMORY;
    HMMIO h = static_cast<HMMIO>(memory.file);
    uint32_t written = 0;
    int r = GduCopyImageToStream(h, blockId, &written) && mmioSeek(h, 0, SEEK_SET) == 0 ? NMX_OK : NMX_READ_FAILED;
    int32_t offset = -1;
    if (r == NMX_OK) r = WriteImageFile(h, &offset);
    if (r == NMX_OK) r = tables_->SetChunkOffset(8, number, offset);
    CloseMetaStream(&memory);
    if (memory.memory) GlobalFree(memory.memory);
    return r;
}

namespace {
/* The engine's "RI" form of an image, as bytes. */
bool EngineImageBytes(const BmpImage *image, std::vector<uint8_t> *bytes) {
    if (!image || image->type < 1 || image->type > 10 || !BmpCheckRIImage(image, 1)) return false;
    MetaStream memory;
    if (!OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &memory)) return false;
    HMMIO h = static_cast<HMMIO>(memory.file);
    bool ok = BmpWriteRI(h, image) != 0;
    // The position after writing is the number of bytes produced, since the memory stream began
    // empty.
    const LONG size = ok ? mmioSeek(h, 0, SEEK_CUR) : -1;
    ok = ok && size > 0 && mmioSeek(h, 0, SEEK_SET) == 0;
    if (ok) {
        bytes->resize(static_cast<size_t>(size));
        ok = mmioRead(h, reinterpret_cast<HPSTR>(bytes->data()), size) == size;
    }
    CloseMetaStream(&memory);
    if (memory.memory) GlobalFree(memory.memory);
    return ok;
}

/* The pixel map of an "RI" form (the Macintosh platform's image form), as bytes. */
bool PixMapBytes(const std::vector<uint8_t> &ri, std::vector<uint8_t> *pm) {
    MetaStream in, out;
    if (!OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &in)) return false;
    bool ok = OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &out) != 0;
    if (ok) {
        HMMIO src = static_cast<HMMIO>(in.file), dst = static_cast<HMMIO>(out.file);
        const LONG size = static_cast<LONG>(ri.size());
        ok = mmioWrite(src, reinterpret_cast<const char *>(ri.data()), size) == size && mmioSeek(src, 0, SEEK_SET) == 0;
        BitmapRecordStream source = {BMREC_RI, 0, src, static_cast<uint32_t>(size)};
        BitmapRecordStream target = {BMREC_PM, 0, dst, 0};
        ok = ok && NmxConvertImage(&source, &target, BMREC_SOURCE_LEAD) == NMX_OK && target.size > 0 &&
             mmioSeek(dst, 0, SEEK_SET) == 0;
        if (ok) {
            pm->resize(target.size);
            ok = mmioRead(dst, reinterpret_cast<HPSTR>(pm->data()), static_cast<LONG>(target.size)) ==
                 static_cast<LONG>(target.size);
        }
        CloseMetaStream(&out);
        if (out.memory) GlobalFree(out.memory);
    }
    CloseMetaStream(&in);
    if (in.memory) GlobalFree(in.memory);
    return ok;
}
}  // namespace

// Writes an image and, in wide files, its mask into one image list. Both are turned into bytes
// before the list is opened, so an image that cannot be converted leaves nothing half written.
int NmxWriter::WriteImageFromObject(UdxImage *image, int number) {
    if (!image) return NMX_WRITE_FAILED;
    BmpImage *mask = nullptr;
    const BmpImage *bitmap = UdxGetImageBitmapAndMask(image, &mask);
    std::vector<uint8_t> bytes, maskBytes;
    // A null bitmap is refused in here, which is what allows the lambda below to read source->type
    // without a check.
    if (!EngineImageBytes(bitmap, &bytes)) return NMX_WRITE_FAILED;
    // A mask that cannot be converted is dropped and the image is written without it, whereas a
    // failure of the image itself ends the call.
    bool withMask = wide_ && mask && EngineImageBytes(mask, &maskBytes);
    if (platform_ == 4) {
        // Stored as pixel maps, like every image of this platform ('info' then says 32).
        std::vector<uint8_t> pm;
        if (!PixMapBytes(bytes, &pm)) return NMX_WRITE_FAILED;
        bytes.swap(pm);
        if (withMask) {
            withMask = PixMapBytes(maskBytes, &pm);
            maskBytes.swap(pm);
        }
    }
    auto part = [&](int chunk, const BmpImage *source, const std::vector<uint8_t> &data) {
        const int32_t size = static_cast<int32_t>(data.size());
        int r = WriteImageInfo(NMX_IMAGE_RI, static_cast<int>(source->type), size, size);
        if (r != NMX_OK) return r;
        NmxValueWriter w = NewValues();
        if (wide_) {  // one section with a 32-bit length around the image
            w.Byte(2);
            // The length counts the section byte and itself besides the image: 100 bytes of image
            // give 105. The closing 255 is not included.
            w.Int32(size + 5);
        }
        w.bytes.insert(w.bytes.end(), data.begin(), data.end());
        if (wide_) w.Byte(255);
        return WriteChunk(chunk, w, nullptr);
    };
    int32_t offset = -1;
    int r = chunks_.OpenList(NMX_IMAG, &offset);
    if (r != NMX_OK) return r;
    r = part(NMX_IMAG_DATA, bitmap, bytes);
    if (r == NMX_OK && withMask) r = part(NMX_IMAG_MASK, mask, maskBytes);
    const int closed = chunks_.CloseChunk(NMX_IMAG);
    if (r == NMX_OK) r = closed;
    if (r == NMX_OK) r = tables_->SetChunkOffset(8, number, offset);
    return r;
}

// Puts all arrowheads into a single chunk. With none in the table no chunk is written and the call
// succeeds.
int NmxWriter::WriteArrowheads() {
    const int count = tables_->GetCount(6);
    if (count == 0) return NMX_OK;
    int r = chunks_.OpenChunk(NMX_RARW, nullptr);
    if (r != NMX_OK) return r;
    for (int n = 1; n <= count && r == NMX_OK; ++n) {
        const NmxRefTables::Resource *a = tables_->GetResource(6, n);
        // Each arrowhead's offset is its own position inside the chunk, taken before it is
        // written. WriteIndexes later collects these into the offset table of kind 6.
        tables_->SetChunkOffset(6, n, Tell());
        NmxValueWriter w = NewValues();
        const uint8_t *block = static_cast<const uint8_t *>(MemLock(a->handle, 0));
        // If the memory cannot be locked, a null block with size 0 is passed on, and any error the
        // writer then notes is returned below.
        NmxPutArrowhead(w, block, block ? MemGetSize(a->handle) : 0);
        if (block) MemUnlock(a->handle);
        r = WriteValues(w);
        if (r == NMX_OK) r = w.status;
    }
    const int closed = chunks_.CloseChunk(NMX_RARW);
    return r != NMX_OK ? r : closed;
}

// Built like WriteArrowheads: one chunk with an offset for each font, which the offset table of
// kind 7 needs later.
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
// Builds a complete table in memory and writes it as one chunk. Entries are numbered from 1, as
// records refer to them. The offset goes to the tables under number 0, meaning the table as a
// whole, and to the slot for the master index.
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
    writer.Tables()->SetChunkOffset(kind, 0, offset);
    if (slot) *slot = offset;
    if (wr != NMX_OK) return wr;
    if (closed != NMX_OK) return closed;
    return w.status;
}
}  // namespace

int NmxWriter::WriteColourTable() {
    return TableChunk(*this, NMX_RCLR, 21, tables_->GetCount(21), true,
                      [&](NmxValueWriter &w, int n) { NmxPutColour(w, *static_cast<const ClrColor *>(tables_->colours.At(n))); },
                      &slots_[21], NewValues());
}

int NmxWriter::WriteScreenTable() {
    return TableChunk(*this, NMX_RSCR, 18, tables_->GetCount(18), true,
                      [&](NmxValueWriter &w, int n) {
                          const HalftoneScreen &s = *static_cast<const HalftoneScreen *>(tables_->screens.At(n - 1));
                          char name[160] = "";
                          // Only function 3 refers to a named procedure; for the others the name
                          // stays empty.
                          if (s.function == 3) PsProcsGetName(s.procedure, name);
                          NmxPutScreen(w, s, name);
                      },
                      &slots_[18], NewValues());
}

int NmxWriter::WriteOutlineTable() {
    // Without outlines there is no chunk. The type, pen, dash and arrow pair tables make the same
    // test, since they are reached through outline entries.
    if (tables_->GetCount(15) == 0) return NMX_OK;
    return TableChunk(*this, NMX_ROTL, 15, tables_->GetCount(15), true,
                      [&](NmxValueWriter &w, int n) {
                          const NmxOutlineEntry &e = *static_cast<const NmxOutlineEntry *>(tables_->outlines.At(n));
                          Sec(w, 1);
                          for (int16_t v : {e.type, e.screen, e.colour, e.arrows, e.pen, e.dash}) w.Int16(v);
                          EndSec(w);
                          End255(w);
                      },
                      &slots_[15], NewValues());
}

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
                          // NmxPutPen takes an outline record, so one is made up from the pen
                          // entry. Fields that a pen does not have stay zero.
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
                          w.Int16(e.count);
                          for (int i = 0; i < e.count; ++i) w.Int16(e.elements[i]);
                          EndSec(w);
                          End255(w);
                      },
                      &slots_[20], NewValues());
}

int NmxWriter::WriteArrowPairTable() {
    if (tables_->GetCount(15) == 0 || tables_->GetCount(17) == 0) return NMX_OK;
    return TableChunk(*this, NMX_ROTA, 17, tables_->GetCount(17), true,
                      [&](NmxValueWriter &w, int n) {
                          const int16_t *e = static_cast<const int16_t *>(tables_->arrowPairs.At(n - 1));
                          NmxPutArrowPair(w, e[0], e[1]);
                      },
                      &slots_[17], NewValues());
}

// Writes all resource tables and goes on after a failure, returning the first error. It has to run
// before WriteIndexes, which needs the arrowhead and font offsets and the table slots set here.
int NmxWriter::WriteResourceTables() {
    int (NmxWriter::*const writers[])() = {&NmxWriter::WriteArrowheads,      &NmxWriter::WriteFonts,
                                           &NmxWriter::WriteOutlineTable,    &NmxWriter::WriteOutlineTypeTable,
                                           &NmxWriter::WritePenTable,        &NmxWriter::WriteDashTable,
                                           &NmxWriter::WriteArrowPairTable,  &NmxWriter::WriteColourTable,
                                           &NmxWriter::WriteScreenTable};
    int first = NMX_OK;
    for (auto writer : writers) {
        const int r = (this->*writer)();
        if (first == NMX_OK) first = r;
    }
    return first;
}

// Writes the indexes in order of dependence and returns the master index's position, which is what
// PatchHeader needs, or -1 if any step failed. Image offsets and reference lists must already be
// in the tables.
int32_t NmxWriter::WriteIndexes() {
    if (chunks_.OpenList(NMX_INDX, nullptr) != NMX_OK) return -1;
    bool ok = true;
    const int pages = tables_->GetCount(2);
    // Layer indexes come first because both the table of kind 3 and the page index store their
    // offsets. The call stands before ok in the expression, so the remaining pages are still
    // written after a failure.
    for (int p = pages; p >= 1; --p) ok = WriteLayerIndex(p) >= 0 && ok;
    if (pages > 0) ok = WriteOffsetTable(3) >= 0 && WritePageIndex() >= 0 && ok;
    if (tables_->GetCount(4) > 0) ok = WriteProcedureIndex() >= 0 && ok;
    for (int kind : {5, 6})
        if (tables_->GetCount(kind) > 0) ok = WriteOffsetTable(kind) >= 0 && ok;
    if (tables_->GetCount(8) > 0) ok = WriteBlockIndex() >= 0 && ok;
    if (tables_->GetCount(7) > 0) ok = WriteOffsetTable(7) >= 0 && ok;
    // Written last, once the other indexes have put their positions into slots_.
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
        // Wide files start each layer entry with its own size; 16-bit files begin straight with
        // the record's offset.
        if (wide_) w.Int16(NmxLayerEntrySize(length));
        w.Int32(l.recordOffset);
        NmxPutString(w, l.name.c_str(), length);
        w.Int32(l.listOffset);
    }
    int32_t offset = -1;
    if (WriteChunk(NMX_IXLR, w, &offset) != NMX_OK) return -1;
    // Stored with the page for WriteOffsetTable and WritePageIndex, which read it back.
    if (tables_->SetLayerIndexOffset(page, offset) != NMX_OK) return -1;
    return offset;
}

int32_t NmxWriter::WriteOffsetTable(int tableKind) {
    // Kind 3 lists one layer index per page, so its count is the number of pages. The other kinds
    // count their own table.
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
        // The third field is written as -1 for every page.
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
    // A flat array of pairs, offset first and entry number second. Procedure 3 takes the elements
    // 4 and 5.
    std::vector<int32_t> entries(2 * static_cast<size_t>(count));
    for (int n = 1; n <= count; ++n) {
        entries[2 * (n - 1)] = tables_->GetEntryValue(4, n);
        entries[2 * (n - 1) + 1] = tables_->GetEntryNumber(4, n);
    }
    NmxValueWriter w = NewValues();
    NmxPutProcIndex(w, reinterpret_cast<const int32_t(*)[2]>(entries.data()), count);
    int32_t offset = -1;
    if (WriteChunk(NMX_IXPC, w, &offset) != NMX_OK) return -1;
    return slots_[4] = offset;
}

// Identifiers and offsets are gathered in two arrays with the same order, so position n - 1 in
// both describes block n.
int32_t NmxWriter::WriteBlockIndex() {
    const int count = tables_->GetCount(8);
    if (count == 0) return -1;
    std::vector<int16_t> ids;
    std::vector<int32_t> offsets;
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
    // The master index contains its own position in slot 1. The chunk must therefore be opened
    // before the data is built, which is why WriteChunk is not used.
    slots_[1] = offset;
    NmxValueWriter w = NewValues();
    NmxPutMasterIndex(w, slots_);
    const int r = WriteValues(w);
    const int closed = chunks_.CloseChunk(NMX_IXMR);
    return r == NMX_OK && closed == NMX_OK ? offset : -1;
}

// Changes the caller's text in place: commas and line breaks become semicolons, so "a,b" turns
// into "a;b". The text must be writable; a null one is passed on without a change.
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
