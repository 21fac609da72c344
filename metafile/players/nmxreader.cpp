// Chunk reader and record readers of the binary metafile player.
#include "metafile/players/nmxreader.h"

#include <cmath>
#include <cstring>
#include <new>

#include "graphics/fonts/fonts.h"
#include "metafile/stream/mfstream.h"
#include "metafile/writers/mfwriters.h"
#include "metafile/players/nmximage.h"
#include "print/procs/psprocs.h"
#include "drawing/helpers/drawhelpers.h"

namespace {
// This tag is compared with four bytes read raw from the file, so a match tells the byte order
// before any number has been decoded.
const uint32_t kRifx = NmxFourCC('R', 'I', 'F', 'X');

// Cuts toward zero, so 2.9 gives 2 and -2.9 gives -2. The tests come before the cast because
// converting a NaN or a value outside the int32_t range is undefined: NaN becomes 0 and anything
// too large or too small is held at the nearest limit.
int32_t Truncated(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(std::trunc(v));
}
}  // namespace

/* ---- Chunk reader ---------------------------------------------------------------------- */

NmxChunkReader::NmxChunkReader(const MetaStream &stream) {
    // The platform code has to be known when the lasting chunk file is made, so a temporary one
    // reads the first four bytes to find it. It also measures the file, then seeks back to where
    // the stream stood, because file_ must begin at that same place.
    NmxChunkFile probe(stream, 2);
    origin_ = probe.Tell();
    uint32_t id = 0;
    const bool big = probe.Read(&id, 4) == 4 && id == kRifx;
    const int32_t end = probe.Seek(0, SEEK_END);
    // The end is kept relative to origin_, as are the positions this class takes and returns. A
    // metafile that starts at byte 1000 of a 5000-byte stream has origin_ 1000 and fileEnd_ 4000.
    fileEnd_ = end >= origin_ ? end - origin_ : 0;
    probe.Seek(origin_, SEEK_SET);
    file_ = new NmxChunkFile(stream, big ? 4 : 2);
    // Chunk sizes of a big-endian file are swapped from the first chunk on.
    if (big) SetPlatform(4);
}

// Chunks that were entered but not left still have a handle in open_, so those are deleted here.
// The swap reader is built on file_ and therefore goes before it.
NmxChunkReader::~NmxChunkReader() {
    for (Open &o : open_) delete o.handle;
    delete swap_;
    delete file_;
}

int32_t NmxChunkReader::Tell() { return file_->Tell() - origin_; }
// Returns the new position relative to origin_, or -1 without moving when the target lies outside
// the file. Callers compare the answer with the position they asked for, which covers both this
// refusal and a failed seek below. The target fileEnd_ itself is allowed.
int32_t NmxChunkReader::Seek(int32_t position) {
    if (position < 0 || position > fileEnd_) return -1;
    return file_->Seek(origin_ + position, SEEK_SET) - origin_;
}
// The end of the innermost open chunk, or of the file when none is open. Read does not test
// against it, so callers that must stay inside a chunk check it themselves or go through
// NmxReader::Need.
int32_t NmxChunkReader::Limit() const { return open_.empty() ? fileEnd_ : open_.back().end; }

// A short read counts as a failure, and the buffer may by then hold part of the data. A count of
// zero succeeds without touching the file.
int NmxChunkReader::Read(void *buffer, int32_t count) {
    if (count < 0) return NMX_READ_FAILED;
    if (count == 0) return NMX_OK;
    return file_->Read(buffer, count) == count ? NMX_OK : NMX_READ_FAILED;
}
// swap_ exists just for files whose numbers are in the other byte order. Without it the bytes are
// taken as they stand, which is why numbers must go through ReadShorts, ReadLongs or ReadDoubles
// and not through Read.
int NmxChunkReader::ReadShorts(int16_t *values, int count) {
    if (swap_) return swap_->ReadShorts(values, count) == NMX_OK ? NMX_OK : NMX_READ_FAILED;
    return Read(values, count * 2);
}
int NmxChunkReader::ReadLongs(int32_t *values, int count) {
    if (swap_) return swap_->ReadLongs(values, count) == NMX_OK ? NMX_OK : NMX_READ_FAILED;
    return Read(values, count * 4);
}
int NmxChunkReader::ReadDoubles(double *values, int count) {
    if (swap_) return swap_->ReadDoubles(values, count) == NMX_OK ? NMX_OK : NMX_READ_FAILED;
    return Read(values, count * 8);
}

// Reads a 16-bit length and that many characters, and adds the terminator. When the text fits in
// `buffer`, *out is the buffer itself; otherwise *out is a new block the caller must delete[]. A
// caller that passes both must compare the two pointers before freeing. With a null `out` the
// temporary block is freed here and the buffer keeps the shortened text.
int NmxChunkReader::ReadString(char *buffer, int size, char **out) {
    if (buffer && size > 0) buffer[0] = '\0';
    if (out) *out = nullptr;
    int16_t n = 0;
    if (ReadShorts(&n, 1) != NMX_OK || n < 0) return NMX_READ_FAILED;
    if (Tell() + n > Limit()) return NMX_READ_FAILED;
    // The terminator needs a byte of its own: a text of 31 characters fits a buffer of 32, while
    // one of 32 takes the path through an allocated block.
    if (buffer && size >= n + 1) {
        if (Read(buffer, n) != NMX_OK) return NMX_READ_FAILED;
        buffer[n] = '\0';
        if (out) *out = buffer;
        return NMX_OK;
    }
    char *block = new (std::nothrow) char[n + 1];
    if (!block) return NMX_NO_MEMORY;
    if (Read(block, n) != NMX_OK) {
        delete[] block;
        return NMX_READ_FAILED;
    }
    block[n] = '\0';
    if (buffer && size > 0) {
        // What fits, always terminated inside the caller's buffer.
        std::memcpy(buffer, block, static_cast<size_t>(size - 1));
        buffer[size - 1] = '\0';
    }
    if (out)
        *out = block;
    else
        delete[] block;
    return NMX_OK;
}

// Enters the chunk at `position`, or at the current position for -1, and pushes it on open_. After
// the seek a failure does not put the position back, so a caller that wants to try something else
// must remember where it was, as the mask lookup in ReadImageList does.
int NmxChunkReader::EnterAny(bool list, int recordType, int32_t position) {
    if (position != -1 && Seek(position) != position) return NMX_READ_FAILED;
    const int32_t at = Tell();
    // Index chunks point anywhere in the file, so the new chunk need not lie inside the one now
    // open. If it does, it may not reach past its parent; if it was reached by a jump to another
    // place, just the file's end limits it.
    const bool nested = !open_.empty() && at >= open_.back().start && at < open_.back().end;
    const int32_t limit = nested ? open_.back().end : fileEnd_;
    // Eight bytes are the least a chunk takes: its four-byte id and its four-byte size.
    if (at < 0 || at + 8 > limit) return NMX_READ_FAILED;
    NmxChunkHandle *h = list ? file_->EnterList(nullptr, recordType) : file_->Enter(nullptr, recordType);
    if (!h) return NMX_READ_FAILED;
    // The sum is formed in 64 bits because the size comes from the file and could wrap a 32-bit
    // position. Only after both tests is the end narrowed for open_, where Limit relies on it.
    const int64_t end = static_cast<int64_t>(h->dataOffset) - origin_ + h->size;
    if (h->size > 0x7FFFFFFFu || end > limit) {
        delete h;
        return NMX_READ_FAILED;
    }
    open_.push_back({h, at, static_cast<int32_t>(end)});
    return NMX_OK;
}

int NmxChunkReader::Enter(int recordType, int32_t position) { return EnterAny(false, recordType, position); }
int NmxChunkReader::EnterList(int recordType, int32_t position) {
    return EnterAny(true, recordType, position);
}

// Closes the innermost chunk whatever its type, and reports a failure if that type is not
// `recordType`. Since the entry is popped either way, each successful Enter needs exactly one
// Leave, and a loop on the depth can unwind even with a type that does not match.
int NmxChunkReader::Leave(int recordType) {
    if (open_.empty()) return NMX_READ_FAILED;
    Open o = open_.back();
    open_.pop_back();
    const bool matches = file_->MatchesType(o.handle, recordType) != 0;
    const int r = file_->Ascend(o.handle);
    return matches && r == NMX_OK ? NMX_OK : NMX_READ_FAILED;
}

// Chooses how later numbers are read. The old swap reader is dropped first, so the call may be
// repeated; a Windows code leaves swap_ null and numbers are read directly.
int NmxChunkReader::SetPlatform(int platformCode) {
    if (!file_) return NMX_READ_FAILED;
    delete swap_;
    swap_ = nullptr;
    if (!NmxPlatformIsWindows(platformCode)) {
        swap_ = new (std::nothrow) NmxSwapReader(file_);
        if (!swap_) return NMX_READ_FAILED;
    }
    return NMX_OK;
}

// Copies from the current position in pieces of at most 8192 bytes: a length of 20000 goes as
// 8192, 8192 and 3616. The scratch buffer is kept for the next call. A failed read is also
// reported as NMX_WRITE_FAILED, and what was already written stays in the target.
int NmxChunkReader::CopyToMmio(HMMIO target, int32_t length) {
    if (length <= 0) return NMX_OK;
    if (scratch_.size() < 8192) scratch_.resize(8192);
    while (length > 0) {
        const int32_t piece = length < 8192 ? length : 8192;
        if (Read(scratch_.data(), piece) != NMX_OK) return NMX_WRITE_FAILED;
        if (mmioWrite(target, reinterpret_cast<const char *>(scratch_.data()), piece) != piece)
            return NMX_WRITE_FAILED;
        length -= piece;
    }
    mmioFlush(target, 0);
    return NMX_OK;
}

/* ---- Record framing -------------------------------------------------------------------- */

int NmxReader::NextRecord(NmxRecordHead *head, int *atEnd) {
    *atEnd = 0;
    // Running out of records is not an error here: the function answers NMX_OK with *atEnd set. In
    // that case nothing is pushed on ends_, so neither SkipRecord nor EndRecord may follow.
    int32_t p = chunks_->Tell();
    const int32_t limit = chunks_->Limit();
    if (p < 0) return NMX_READ_FAILED;
    // Records start at even positions, counted from origin_. After a record that ends at 107 one
    // pad byte is read and the next record begins at 108.
    if (p & 1) {
        uint8_t pad;
        if (p + 1 > limit || chunks_->Read(&pad, 1) != NMX_OK) {
            *atEnd = 1;
            return NMX_OK;
        }
        ++p;
    }
    // streamEnd_ is a further limit inside the chunk and counts only when it is not negative. Four
    // bytes are the shortest header: a 16-bit size and a 16-bit kind.
    if ((streamEnd_ >= 0 && p >= streamEnd_) || p + 4 > limit) {
        *atEnd = 1;
        return NMX_OK;
    }
    int16_t size16 = 0, kind = 0;
    int32_t size = 0, header = 4;
    if (chunks_->ReadShorts(&size16, 1) != NMX_OK) {
        *atEnd = 1;
        return NMX_OK;
    }
    size = size16;
    // A negative 16-bit size is just a marker that the true size follows in 32 bits, which makes
    // the header 2 + 4 + 2 = 8 bytes. The kind comes last in both forms.
    if (size16 < 0) {
        header = 8;
        if (p + 8 > limit || chunks_->ReadLongs(&size, 1) != NMX_OK) {
            *atEnd = 1;
            return NMX_OK;
        }
    }
    // A record that is shorter than its header or ends past its chunk ends the records.
    if (chunks_->ReadShorts(&kind, 1) != NMX_OK || size < header || static_cast<int64_t>(p) + size > limit) {
        *atEnd = 1;
        return NMX_OK;
    }
    // The size counts the header too. A record at 100 with size 20 ends at 120 and has 16 bytes of
    // content from 104 on. A negative kind is stored as its positive value, with the sign kept in
    // `negated`.
    head->start = p;
    head->end = p + size;
    head->negated = kind < 0;
    head->kind = kind < 0 ? -kind : kind;
    // From here until the matching SkipRecord or EndRecord this end bounds what Need lets through.
    // Ends are stacked, so records inside records must be closed in reverse order.
    ends_.push_back(head->end);
    return NMX_OK;
}

// Drops the current record and moves to its end, whether its content was read in full, in part or
// not at all. This is how a caller gets past a record that failed.
int NmxReader::SkipRecord() {
    if (ends_.empty()) return NMX_READ_FAILED;
    const int32_t end = ends_.back();
    ends_.pop_back();
    return chunks_->Seek(end) == end ? NMX_OK : NMX_READ_FAILED;
}

// Closes the record but leaves the position where reading stopped, unlike SkipRecord. It suits a
// record whose content is itself followed by records that are to be read next.
int NmxReader::EndRecord() {
    if (ends_.empty()) return NMX_READ_FAILED;
    ends_.pop_back();
    return NMX_OK;
}

/* ---- Numbers --------------------------------------------------------------------------- */

int NmxReader::Need(int64_t bytes) {
    const int32_t at = chunks_->Tell();
    return at >= 0 && bytes >= 0 && at + bytes <= RecordEnd() ? NMX_OK : NMX_READ_FAILED;
}

int NmxReader::Bytes(void *buffer, int32_t count) {
    return Need(count) == NMX_OK ? chunks_->Read(buffer, count) : NMX_READ_FAILED;
}
int NmxReader::Byte(uint8_t *value) { return Bytes(value, 1); }
int NmxReader::Short(int16_t *value) {
    return Need(2) == NMX_OK ? chunks_->ReadShorts(value, 1) : NMX_READ_FAILED;
}
int NmxReader::Long(int32_t *value) {
    return Need(4) == NMX_OK ? chunks_->ReadLongs(value, 1) : NMX_READ_FAILED;
}

// The rectangle is assigned only after all four coordinates were read, so a failure leaves the
// caller's value as it was.
int NmxReader::ReadRect(WorldRect *rect) {
    int32_t v[4];
    const int r = ReadCoords(v, 4);
    if (r == NMX_OK) *rect = {v[0], v[1], v[2], v[3]};
    return r;
}

// A path is a count, all the points, then one node byte for each point. A zero or negative count
// gives an empty path and succeeds.
int NmxReader::ReadPath(std::vector<POINT> *points, std::vector<uint8_t> *nodes) {
    int16_t n = 0;
    int r = Short(&n);
    if (r != NMX_OK) return r;
    points->clear();
    nodes->clear();
    if (n <= 0) return NMX_OK;
    // The whole path is checked before the vectors grow, so a false count cannot cause a large
    // allocation. A point takes 8 bytes in the wide form and 4 in the narrow one, plus its node
    // byte: 100 points need 900 or 500 bytes.
    if (Need(static_cast<int64_t>(n) * ((wide_ ? 8 : 4) + 1)) != NMX_OK) return NMX_READ_FAILED;
    std::vector<int32_t> xy(2 * static_cast<size_t>(n));
    if ((r = ReadCoords(xy.data(), 2 * n)) != NMX_OK) return r;
    points->resize(n);
    for (int i = 0; i < n; ++i) (*points)[i] = {xy[2 * i], xy[2 * i + 1]};
    nodes->resize(n);
    return Bytes(nodes->data(), n);
}

// The vector gets one element more than the stored length, so text->data() is a terminated string
// even when the length is 0. Callers that test size() must count that extra element.
int NmxReader::ReadString(std::vector<char> *text) {
    int16_t n = 0;
    int r = Short(&n);
    if (r != NMX_OK) return r;
    if (n < 0 || Need(n) != NMX_OK) return NMX_READ_FAILED;
    text->assign(static_cast<size_t>(n) + 1, '\0');
    return Bytes(text->data(), n);
}

// Reads a count, then all the character codes, then all the positions; the two lists are not
// interleaved. Each character takes 2 bytes of code plus 8 or 4 bytes of position, hence 10 or 6.
// Both vectors end up with the same length.
int NmxReader::ReadCharacters(std::vector<uint16_t> *codes, std::vector<POINT> *points) {
    int16_t n = 0;
    int r = Short(&n);
    if (r != NMX_OK) return r;
    if (n < 0 || Need(static_cast<int64_t>(n) * (wide_ ? 10 : 6)) != NMX_OK) return NMX_READ_FAILED;
    codes->resize(n);
    for (int i = 0; i < n && r == NMX_OK; ++i) r = Short(reinterpret_cast<int16_t *>(&(*codes)[i]));
    std::vector<int32_t> xy(2 * static_cast<size_t>(n));
    if (r == NMX_OK && n) r = ReadCoords(xy.data(), 2 * n);
    points->resize(n);
    for (int i = 0; i < n; ++i) (*points)[i] = {xy[2 * i], xy[2 * i + 1]};
    return r;
}

// With a scale of exactly 1.0 the stored integers are passed on untouched. Otherwise each is
// multiplied as a double and cut toward zero by Truncated, which also holds results that no longer
// fit.
int NmxReader32::ReadCoords(int32_t *values, int count) {
    if (count < 0 || Need(4LL * count) != NMX_OK) return NMX_READ_FAILED;
    const int r = chunks_->ReadLongs(values, count);
    if (r == NMX_OK && scale_ != 1.0)
        for (int i = 0; i < count; ++i) values[i] = Truncated(values[i] * scale_);
    return r;
}
int NmxReader32::ReadAngles(int32_t *values, int count) {
    if (count < 0 || Need(4LL * count) != NMX_OK) return NMX_READ_FAILED;
    return chunks_->ReadLongs(values, count);
}

// Coordinates are stored here in 16 bits, so they are read into a vector of shorts first and then
// widened with the scale. On failure `values` is left unwritten.
int NmxReader16::ReadCoords(int32_t *values, int count) {
    if (count < 0 || Need(2LL * count) != NMX_OK) return NMX_READ_FAILED;
    std::vector<int16_t> stored(static_cast<size_t>(count));
    const int r = chunks_->ReadShorts(stored.data(), count);
    for (int i = 0; r == NMX_OK && i < count; ++i) values[i] = Truncated(stored[i] * scale_);
    return r;
}
// Angles are 32 bits wide in this form as well, but in larger units, so they are brought to the
// finer unit of the 32-bit files: a stored 45 becomes 4500000. A stored 30000 would give
// 3000000000, which Truncated holds at 2147483647.
int NmxReader16::ReadAngles(int32_t *values, int count) {
    if (count < 0 || Need(4LL * count) != NMX_OK) return NMX_READ_FAILED;
    const int r = chunks_->ReadLongs(values, count);
    for (int i = 0; r == NMX_OK && i < count; ++i) values[i] = Truncated(values[i] * 100000.0);
    return r;
}

namespace {
// Type 1 is the identity and has no numbers after it; type 2 has six doubles. *m is set to the
// identity before the type is judged, so after a refused type or bad numbers it still holds a
// usable matrix.
int ReadMatrixScaled(NmxReader *reader, NmxChunkReader *chunks, AffineMatrix *m, double translation) {
    int16_t type = 0;
    int r = reader->Short(&type);
    if (r != NMX_OK) return r;
    MtxIdentity(m);
    if (type == 1) return NMX_OK;
    if (type != 2) return NMX_READ_FAILED;
    double v[6];
    // The doubles are read straight from the chunk reader, so the record's end must be tested here
    // by hand: 6 numbers of 8 bytes make 48.
    if (chunks->Tell() + 48 > reader->RecordEnd() || chunks->ReadDoubles(v, 6) != NMX_OK)
        return NMX_READ_FAILED;
    // A single infinite or NaN element would spread through every point drawn with the matrix, so
    // the whole matrix is refused.
    for (double d : v)
        if (!std::isfinite(d)) return NMX_OUT_OF_RANGE;
    // The stored order is a, c, b, d, so the second and third numbers change places on the way
    // into the structure. Only the translation is scaled, because the other four elements have no
    // unit of length.
    m->a = v[0];
    m->c = v[1];
    m->b = v[2];
    m->d = v[3];
    m->tx = v[4] * translation;
    m->ty = v[5] * translation;
    return NMX_OK;
}
}  // namespace

int NmxReader32::ReadMatrix(AffineMatrix *m) { return ReadMatrixScaled(this, chunks_, m, 1.0); }
// The 16-bit form multiplies the translation by 254, so a stored offset of 2.0 becomes 508.0. The
// 32-bit form takes it as it is.
int NmxReader16::ReadMatrix(AffineMatrix *m) { return ReadMatrixScaled(this, chunks_, m, 254.0); }

/* ---- Elements -------------------------------------------------------------------------- */

int NmxReader::ReadColour(ClrColor *colour) {
    *colour = ClrColor{};
    // The first part gives the model and the palette, the second the components. The parts must
    // come in this order, because the second is decoded by the model the first one stored.
    return Structure(2, [&](int part) -> int {
        int r;
        if (part == 1) {
            uint8_t model = 0, palette = 0;
            if ((r = Byte(&model)) != NMX_OK || (r = Byte(&palette)) != NMX_OK) return r;
            // Three cases are kept apart: 12 and above is refused, 10 and 11 become model 0, and
            // model 0 is then accepted in the wide form but refused in the narrow one. An unknown
            // palette just falls back to 0.
            if (model >= 12) return NMX_OUT_OF_RANGE;
            colour->model = model <= 9 ? model : 0;  // 10 and 11 are no colour
            colour->paletteType = palette <= 6 ? palette : 0;
            if (!wide_ && colour->model == 0) return NMX_READ_FAILED;
            return NMX_OK;
        }
        uint8_t *c = colour->comp;
        int16_t s = 0;
        switch (colour->model) {
            case 1:
                // The two shorts are put down low byte first whatever the machine or file order,
                // so 0x0203 becomes the bytes 3, 2. They must be read as numbers, since a plain
                // byte read would skip the swap for files of the other byte order.
                for (int i = 0; i < 2; ++i) {
                    if ((r = Short(&s)) != NMX_OK) return r;
                    c[2 * i] = static_cast<uint8_t>(s);
                    c[2 * i + 1] = static_cast<uint8_t>(s >> 8);
                }
                return NMX_OK;
            case 2:
            case 3:
                return Bytes(c, 4);
            case 4: {
                // Four bytes are stored but three are used. The fourth still has to be read, and
                // comp[3] keeps its zero.
                uint8_t b[4];
                if ((r = Bytes(b, 4)) != NMX_OK) return r;
                std::memcpy(c, b, 3);
                return NMX_OK;
            }
            case 5: {
                uint8_t b[3];
                if ((r = Bytes(b, 3)) != NMX_OK) return r;
                // The three components are stored in the reverse of the order kept in memory:
                // bytes 10, 20, 30 become 30, 20, 10.
                c[0] = b[2];
                c[1] = b[1];
                c[2] = b[0];
                return NMX_OK;
            }
            case 6:
            case 7:
                if ((r = Short(&s)) != NMX_OK) return r;
                c[0] = static_cast<uint8_t>(s);
                c[1] = static_cast<uint8_t>(s >> 8);
                return Bytes(c + 2, 2);
            case 8:
            case 9:
                return Byte(c);
            default:
                return NMX_OK;
        }
    });
}

namespace {
template <class T>
const T *Entry(const std::vector<T> &table, int number) {
    // Table numbers in the file count from 1, so number 1 is element 0. Zero, negative and too
    // large numbers give null, and the caller decides what that means: a missing colour is mostly
    // an error, a missing screen leaves the default.
    return number >= 1 && static_cast<size_t>(number) <= table.size() ? &table[number - 1] : nullptr;
}
}  // namespace

template <class Fill>
int NmxReader::ReadTile(Fill *fill) {
    // All fields are assigned even when a read failed, in which case the unread ones are zero; the
    // status alone tells whether the tile is valid. Only the two sizes are coordinates and scaled,
    // while the offsets are plain shorts.
    return Structure(1, [&](int) -> int {
        int32_t size[2] = {};
        int16_t v[4] = {};
        int w = ReadCoords(size, 2);
        for (int i = 0; i < 4 && w == NMX_OK; ++i) w = Short(&v[i]);
        fill->tileWidth = size[0];
        fill->tileHeight = size[1];
        fill->firstX = v[0];
        fill->firstY = v[1];
        fill->rowColOffset = v[2];
        fill->tileFlags = static_cast<uint16_t>(v[3] & 0x0F);  // bits 0 to 3, one by one
        return w;
    });
}

// Reads the type, then hands the rest to the branch for that type. The fill is reset first, so a
// field the file does not give has its default. Numbers in the file are turned into copies of the
// table entries, except for patterns, whose block stays with the tables.
int NmxReader::ReadFill(const NmxPlayTables &tables, FillRecord *fill) {
    *fill = FillRecord{};
    int16_t type = 0;
    int r = Short(&type);
    if (r != NMX_OK) return r;
    if (type < 0 || type > 11) return NMX_OUT_OF_RANGE;
    fill->type = static_cast<uint16_t>(type);
    if (type == FILL_NONE) return Structure(0, [](int) -> int { return NMX_OK; });
    if (type == FILL_FOUNTAIN) {
        FountainFill &f = fill->fountain;
        return Structure(2, [&](int part) -> int {
            int q;
            if (part == 2) {
                int16_t count = 0;
                if ((q = Short(&count)) != NMX_OK) return q;
                // The stops go into an array of fixed size inside the fill, so the count is tested
                // before it is stored or used.
                if (count < 0 || count > static_cast<int>(FOUNTAIN_MAX_STOPS)) return NMX_OUT_OF_RANGE;
                f.stopCount = static_cast<uint16_t>(count);
                for (int i = 0; i < count; ++i) {
                    int16_t colour = 0, position = 0;
                    if ((q = Short(&colour)) != NMX_OK || (q = Short(&position)) != NMX_OK) return q;
                    const ClrColor *c = Entry(tables.colours, colour);
                    if (!c) return 301;
                    f.stops[i].color = *c;
                    f.stops[i].position = static_cast<uint16_t>(position);
                }
                return NMX_OK;
            }
            int16_t kind = 0, screen = 0, pad = 0, steps = 0, blend = 0;
            int32_t centre[2] = {};
            if ((q = Short(&kind)) != NMX_OK || (q = Short(&screen)) != NMX_OK ||
                (q = Short(&pad)) != NMX_OK || (q = ReadAngles(&f.angle, 1)) != NMX_OK)
                return q;
            // The centre is widened but not scaled: unlike a coordinate it goes through Long or
            // Short directly and not through ReadCoords.
            for (int32_t &v : centre) {
                if (wide_) {
                    q = Long(&v);
                } else {
                    int16_t narrow = 0;
                    q = Short(&narrow);
                    v = narrow;
                }
                if (q != NMX_OK) return q;
            }
            if ((q = Short(&steps)) != NMX_OK || (q = Short(&blend)) != NMX_OK) return q;
            // Kind and blend are judged after all the common fields were read. The file counts the
            // kind from 0 and the fill from 1, so a stored 0 to 3 becomes 1 to 4, and f.kind stays
            // 0 if the test fails.
            if (kind < 0 || kind > 3 || blend < 0 || blend > 3) return NMX_OUT_OF_RANGE;
            f.kind = static_cast<uint16_t>(kind + 1);
            if (const HalftoneScreen *sc = Entry(tables.screens, screen)) f.screen = *sc;
            f.edgePad = pad;
            f.centreX = centre[0];
            f.centreY = centre[1];
            f.steps = static_cast<uint16_t>(steps);
            f.blend = static_cast<uint16_t>(blend);
            if (!wide_) {  // the older form keeps no mid-point: 1 and 50
                f.midPointSwitch = 1;
                f.midPoint = 50;
                return NMX_OK;
            }
            int16_t flag = 0, option = 0;
            if ((q = Short(&flag)) != NMX_OK || (q = Short(&option)) != NMX_OK) return q;
            // A switch other than 0 or 1 is treated as off instead of failing the fill.
            f.midPointSwitch = flag == 0 || flag == 1 ? flag : 0;
            f.midPoint = static_cast<uint16_t>(option);
            return NMX_OK;
        });
    }
    if (type == FILL_POSTSCRIPT) {
        // The procedure travels by name: this process's library gives its number.
        PostScriptFill &p = fill->postScript;
        return Structure(2, [&](int part) -> int {
            int q;
            if (part == 2) {
                std::vector<char> name;
                if ((q = ReadString(&name)) != NMX_OK) return q;
                // The size includes the terminator, so names of up to 149 characters pass. A name
                // that is too long and one the library does not know give the same answer, 301.
                if (name.size() > 150) return 301;
                p.procedure = PsProcsFind(name.data());
                return p.procedure ? NMX_OK : 301;
            }
            int32_t stored = 0;
            int16_t count = 0;
            if ((q = Long(&stored)) != NMX_OK || (q = Short(&count)) != NMX_OK) return q;
            // Only as many parameters as were stored are read, and at most 5 are accepted. The
            // count is tested before the loop because it indexes p.params.
            if (count < 0 || count > 5) return NMX_OUT_OF_RANGE;
            p.paramCount = count;
            for (int i = 0; i < count && q == NMX_OK; ++i) q = Short(&p.params[i]);
            return q;
        });
    }
    if (type == FILL_COLORBITMAP || type == FILL_VECTOR || type == FILL_TEXTURE) {
        // The cell procedure's number (drawn through the host callbacks), the tile and
        // the picture's rectangle.
        TiledFill &t = fill->tiled;
        return Structure(1, [&](int) -> int {
            int16_t number = 0;
            int q = Short(&number);
            if (q != NMX_OK) return q;
            // The number is only checked against the procedure table and kept in tileData; the
            // procedure is not read here. It is drawn later, when the device asks for the cell.
            if (number < 1 || static_cast<size_t>(number) > tables.procedures.size()) return 301;
            t.tileData = static_cast<uint32_t>(number);
            q = ReadTile(&t);
            if (q == NMX_OK) q = ReadCoords(t.pictureRect, 4);
            // The texture shares the tile and rectangle with the other two kinds and merely has
            // more fields after them, so the vector and colour bitmap fills are finished here.
            if (q != NMX_OK || type != FILL_TEXTURE) return q;
            // The texture's description: switch, resolution, tile limit, three names and
            // up to twelve parameter sets.
            TextureSpec &d = fill->texture.description;
            uint8_t on = 0;
            int32_t resolution = 0;
            int16_t widest = 0, count = 0;
            if ((q = Byte(&on)) != NMX_OK || (q = Long(&resolution)) != NMX_OK ||
                (q = Short(&widest)) != NMX_OK)
                return q;
            d.reserved = on;
            d.resolution = static_cast<uint16_t>(resolution);
            d.maxTileWidth = static_cast<uint16_t>(widest);
            // The three names follow each other in this order. Each is cut to 31 characters, and
            // the explicit zero is needed because strncpy does not terminate a text that fills the
            // whole length.
            for (char *field : {d.library, d.texture, d.style}) {
                std::vector<char> name;
                if ((q = ReadString(&name)) != NMX_OK) return q;
                std::strncpy(field, name.data(), 31);
                field[31] = '\0';
            }
            if ((q = Short(&count)) != NMX_OK) return q;
            if (count < 0 || count > 12) return NMX_OUT_OF_RANGE;
            d.paramCount = static_cast<uint16_t>(count);
            for (int i = 0; i < count; ++i)
                for (int j = 0; j < 4 && q == NMX_OK; ++j) q = Short(&d.params[i][j]);
            return q;
        });
    }
    if (type == FILL_MONOBITMAP1 || type == FILL_MONOBITMAP2) {
        // The pattern by number (read once), the tile, the two colours and the screen.
        TwoColorPatternFill &t = fill->twoColor;
        return Structure(1, [&](int) -> int {
            int16_t number = 0, colours[2] = {}, screen = 0;
            int q = Short(&number);
            if (q != NMX_OK) return q;
            MemHandle block = 0;
            // The block belongs to the tables, which hand the same one to later fills with this
            // number and free it in their destructor. The fill must not free it. The exact reason
            // for a failure is replaced by NMX_WRITE_FAILED.
            if ((q = LoadBitmap(tables, number, &block)) != NMX_OK) return NMX_WRITE_FAILED;
            t.pattern = block;
            q = ReadTile(&t);
            for (int i = 0; i < 2 && q == NMX_OK; ++i) q = Short(&colours[i]);
            if (q == NMX_OK) q = Short(&screen);
            if (q != NMX_OK) return q;
            const ClrColor *fg = Entry(tables.colours, colours[0]), *bg = Entry(tables.colours, colours[1]);
            if (!fg || !bg) return NMX_WRITE_FAILED;
            t.foreground = *fg;
            t.background = *bg;
            if (const HalftoneScreen *sc = Entry(tables.screens, screen)) t.screen = *sc;
            return NMX_OK;
        });
    }
    if (type != FILL_UNIFORM) return NMX_WRITE_FAILED;  // kinds this player does not draw yet
    return Structure(1, [&](int) -> int {
        int16_t colour = 0, screen = 0;
        int q;
        if ((q = Short(&colour)) != NMX_OK || (q = Short(&screen)) != NMX_OK) return q;
        const ClrColor *c = Entry(tables.colours, colour);
        if (!c) return 301;
        fill->uniform.color = *c;
        if (const HalftoneScreen *s = Entry(tables.screens, screen)) fill->uniform.screen = *s;
        return NMX_OK;
    });
}

// Resolves an outline number through several tables without reading the file. The six links are,
// in order, line type, screen, colour, arrowhead pair, pen and dashes. Colour, pen and a named
// arrowhead must exist; a missing screen or dash entry keeps the default.
int NmxReader::Outline(const NmxPlayTables &tables, int number, OutlineRecord *o) const {
    const std::array<int16_t, 6> *links = Entry(tables.outlines, number);
    if (!links) return 301;
    *o = OutlineRecord{};
    MtxIdentity(&o->transform);
    const auto &l = *links;
    if (const auto *type = Entry(tables.outlineTypes, l[0])) {
        o->flags = (*type)[0];
        // One byte holds two values, the cap in the upper four bits and the join in the lower
        // four: 0x21 gives cap 2 and join 1.
        o->cap = (*type)[1] >> 4;
        o->join = (*type)[1] & 0x0F;
    } else {
        // An outline without a type succeeds as "not drawn". The other links are not looked at, so
        // they may be invalid in such an entry.
        o->flags = 1;  // no outline
        return NMX_OK;
    }
    if (const HalftoneScreen *s = Entry(tables.screens, l[1])) o->screen = *s;
    const ClrColor *c = Entry(tables.colours, l[2]);
    if (!c) return 301;
    o->color = *c;
    const NmxPlayTables::Pen *pen = Entry(tables.pens, l[4]);
    if (!pen) return 301;
    o->width = pen->width;
    o->stretch = pen->stretch;
    o->angle = pen->angle;
    o->transform = pen->matrix;
    if (const auto *d = Entry(tables.dashes, l[5])) {
        o->dashCount = static_cast<uint16_t>(d->size());
        // The loop stops at 10, the number of dashes the loader accepts, because o->dashes has a
        // fixed size.
        for (size_t i = 0; i < d->size() && i < 10; ++i) o->dashes[i] = (*d)[i];
    }
    if (l[3] != 0) {
        // The pair names the start and end arrowheads; the blocks stay the tables'.
        const std::array<int16_t, 2> *pair = Entry(tables.arrowPairs, l[3]);
        if (!pair) return 301;
        for (int i = 0; i < 2; ++i) {
            // A zero in the pair means no arrowhead at that end and is fine. A number that leads
            // to an empty handle, which LoadArrows stores for an unreadable entry, fails the
            // outline.
            if ((*pair)[i] == 0) continue;
            const MemHandle *arrow = Entry(tables.arrows, (*pair)[i]);
            if (!arrow || !*arrow) return 301;
            (i == 0 ? o->startArrow : o->endArrow) = *arrow;
        }
    }
    return NMX_OK;
}

// One flag byte says which parts follow: 1 fill, 2 outline, 4 lens, 8 canvas, 16 container, stored
// in that order. Parts without a flag are not touched, so *a must be in its starting state before
// the call.
int NmxReader::ReadAttributes(const NmxPlayTables &tables, NmxAttributes *a) {
    uint8_t flags = 0;
    int r = Byte(&flags);
    if (r != NMX_OK) return r;
    // This is tested before any part is read: a canvas would lie between the lens and the
    // container, and its length is not known here.
    if (flags & 8) return NMX_OUT_OF_RANGE;  // canvases are not read
    if (flags & 1) {
        if ((r = Structure(1, [&](int) -> int { return ReadFill(tables, &a->fill); })) != NMX_OK) return r;
        // A fill of type none was read correctly but draws nothing, so it does not count as a
        // fill. The outline is handled the same way below, through bit 0 of its flags.
        a->hasFill = a->fill.type != FILL_NONE;
    }
    if (flags & 2) {
        int16_t number = 0;
        if ((r = Structure(1, [&](int) -> int { return Short(&number); })) != NMX_OK) return r;
        if ((r = Outline(tables, number, &a->outline)) != NMX_OK) return r;
        a->hasOutline = !(a->outline.flags & 1);
    }
    if (flags & 4) {
        NmxLensAttribute &lens = a->lens;
        lens = NmxLensAttribute{};
        r = Structure(1, [&](int) -> int {
            uint8_t kind = 0, mode = 0;
            int16_t v = 0;
            int q = Byte(&kind);
            if (q != NMX_OK) return q;
            // Only colour (1) and magnifying (2) lenses are stored with their values.
            if (kind == 1) {
                if ((q = Byte(&mode)) != NMX_OK || (q = Short(&lens.colour.rate)) != NMX_OK ||
                    (q = Short(&v)) != NMX_OK)
                    return q;
                // Index 0: a lens that needs no colour.
                const ClrColor *c = v == 0 ? nullptr : Entry(tables.colours, v);
                // Number 0 means no colour is needed and is accepted. Any other number must be in
                // the colour table.
                if (v != 0 && !c) return NMX_READ_FAILED;
                lens.colour.mode = mode < 8 ? mode : 0;
                if (c) lens.colour.first = *c;
            } else if (kind == 2) {
                if ((q = Short(&lens.factor)) != NMX_OK) return q;
            } else {
                return NMX_READ_FAILED;
            }
            lens.kind = kind;
            // The key follows the values of either kind of lens and must be at least 1, so a key
            // of 0 can never come from a file.
            if ((q = Short(&v)) != NMX_OK) return q;  // the lens entry: the key
            if (v < 1) return NMX_READ_FAILED;
            lens.key = static_cast<uint32_t>(v);
            return NMX_OK;
        });
        if (r != NMX_OK) return r;
        a->hasLens = 1;
    }
    if (flags & 16) {
        r = Structure(1, [&](int) -> int {
            const int q = Short(&a->containerProcedure);
            return q != NMX_OK ? q : Byte(&a->containerValue);
        });
        if (r != NMX_OK) return r;
        a->hasContainer = 1;
    }
    return NMX_OK;
}

/* ---- Index chunks and tables ----------------------------------------------------------- */

int NmxReader::ReadMasterIndex(int32_t at, int32_t slots[NMX_MASTER_SLOTS]) {
    for (int i = 0; i < NMX_MASTER_SLOTS; ++i) slots[i] = 0;
    int r = chunks_->Enter(NMX_IXMR, at);
    if (r != NMX_OK) return r;
    int16_t version = 0, size = 0, count = 0;
    r = Short(&version);
    if (r == NMX_OK) r = Short(&size);
    if (r == NMX_OK) r = Short(&count);
    if (r == NMX_OK && (version != 1 || size < 0 || count < 0)) r = NMX_READ_FAILED;
    // Only the known slots are kept; entries beyond them are read and dropped.
    for (int i = 0; r == NMX_OK && i < count; ++i) {
        int16_t index = 0;
        int32_t offset = 0;
        r = Short(&index);
        if (r == NMX_OK) r = Long(&offset);
        // The index is first held against the size the file itself declares, where a mismatch is
        // an error, and only then against the slots known here, where a higher one is merely
        // dropped.
        if (r == NMX_OK && (index < 0 || index >= size)) r = NMX_READ_FAILED;
        if (r == NMX_OK && index < NMX_MASTER_SLOTS) slots[index] = offset;
    }
    // The chunk is left on failure too, so that the open chunks stay balanced; the first error
    // takes precedence over that of leaving.
    const int left = chunks_->Leave(NMX_IXMR);
    return r != NMX_OK ? r : left;
}

namespace {
/* An index entry of a 32-bit file leads with its own size; what it holds beyond the
 * fields read is skipped, a size below them refused. */
template <class Fields>
int IndexEntry(NmxReader *reader, NmxChunkReader *chunks, int wide, int least, Fields &&fields) {
    int16_t size = 0;
    int32_t start = 0;
    if (wide) {
        int r = reader->Short(&size);
        if (r != NMX_OK) return r;
        // The size does not count its own two bytes: it is compared with what lies after them. For
        // an entry of 16 bytes of fields, a size of 20 is accepted and the last 4 bytes are
        // skipped, while 12 is refused.
        if (size < least) return NMX_READ_FAILED;
        start = chunks->Tell();
    }
    int r = fields();
    if (r != NMX_OK || !wide) return r;
    if (chunks->Tell() - start > size) return NMX_READ_FAILED;
    const int32_t end = start + size;
    return end <= reader->RecordEnd() && chunks->Seek(end) == end ? NMX_OK : NMX_READ_FAILED;
}
}  // namespace

// Common frame of the index and table chunks: enter, read a count, run `entry` that many times,
// leave. `least` is the smallest size an entry can have, so a count that could not fit is refused
// before the loop starts. The loop ends at the first entry that fails.
template <class Entry>
int NmxReader::Counted(int32_t at, int chunkType, int least, Entry &&entry) {
    int r = chunks_->Enter(chunkType, at);
    if (r != NMX_OK) return r;
    int16_t count = 0;
    r = Short(&count);
    if (r == NMX_OK && (count < 0 || Need(static_cast<int64_t>(count) * least) != NMX_OK)) r = NMX_READ_FAILED;
    for (int i = 0; r == NMX_OK && i < count; ++i) r = entry();
    const int left = chunks_->Leave(chunkType);
    return r != NMX_OK ? r : left;
}

int NmxReader::ReadPageIndex(int32_t at, std::vector<int32_t> *pages, std::vector<int32_t> *lists) {
    pages->clear();
    lists->clear();
    return Counted(at, NMX_IXPG, 16, [&]() {
        return IndexEntry(this, chunks_, wide_, 16, [&]() -> int {
            int32_t v[4];
            int q = NMX_OK;
            for (int k = 0; k < 4 && q == NMX_OK; ++k) q = Long(&v[k]);
            if (q == NMX_OK) {
                // Of the four numbers in an entry the first is kept as the page's position and the
                // last as its object list; the middle two are read only to get past them. Both
                // vectors grow together, so the same index serves for both.
                pages->push_back(v[0]);
                lists->push_back(v[3]);
            }
            return q;
        });
    });
}

int NmxReader::ReadProcIndex(int32_t at, std::vector<int32_t> *procedures, std::vector<int32_t> *lists) {
    procedures->clear();
    lists->clear();
    return Counted(at, NMX_IXPC, 8, [&]() {
        return IndexEntry(this, chunks_, wide_, 8, [&]() -> int {
            int32_t offset = 0, number = 0;
            int q = Long(&offset);
            if (q == NMX_OK) q = Long(&number);
            if (q == NMX_OK) {
                procedures->push_back(offset);
                lists->push_back(number);
            }
            return q;
        });
    });
}

int NmxReader::ReadEffectIndex(int32_t at, std::vector<int32_t> *blocks) {
    blocks->clear();
    return Counted(at, NMX_IXEF, 6, [&]() {
        return IndexEntry(this, chunks_, wide_, 6, [&]() -> int {
            int16_t id = 0;
            int32_t offset = 0;
            int q = Short(&id);
            if (q == NMX_OK) q = Long(&offset);
            // The identifier is dropped, so a block is found by its place in the index, not by its
            // identifier.
            if (q == NMX_OK) blocks->push_back(offset);
            return q;
        });
    });
}

UdxImage *NmxReader::ReadImage(int32_t at) {
    // Read outside the record that asked: the list's own chunks bound the reads.
    std::vector<int32_t> record;
    record.swap(ends_);
    UdxImage *image = ReadImageList(at);
    ends_.swap(record);
    return image;
}

// An image is a list with a data part and, in the wide form, perhaps a mask part after it. The
// result belongs to the caller, who releases it; null stands for any failure.
UdxImage *NmxReader::ReadImageList(int32_t at) {
    if (chunks_->EnterList(NMX_IMAG, at) != NMX_OK) return nullptr;
    // One image part: 'info' of kind 16 with its size, then the chunk of the bytes.
    auto part = [&](int chunk, bool optional) -> UdxImage * {
        // The mask is optional, so this place is remembered: if what follows is not an image part,
        // the position returns here as though nothing had been tried.
        const int32_t back = chunks_->Tell();
        // At the end of the list there is no room for another chunk header, so the absence of a
        // mask is noticed without trying to enter one.
        if (optional && back + 8 > chunks_->Limit()) return nullptr;
        if (chunks_->Enter(NMX_IMAG_INFO, -1) != NMX_OK) {
            chunks_->Seek(back);
            return nullptr;
        }
        int16_t kind = 0, detail = 0;
        int32_t size = 0, other = 0;
        int r = Structure(1, [&](int) -> int {
            int q = Short(&kind);
            if (q == NMX_OK) q = Short(&detail);
            if (q == NMX_OK) q = Long(&size);
            if (q == NMX_OK) q = Long(&other);
            return q;
        });
        chunks_->Leave(NMX_IMAG_INFO);
        if (r != NMX_OK || (kind != NMX_IMAGE_RI && kind != NMX_IMAGE_PM) || size <= 0) {
            if (optional) chunks_->Seek(back);
            return nullptr;
        }
        if (chunks_->Enter(chunk, -1) != NMX_OK) return nullptr;
        int32_t length = chunks_->Limit() - chunks_->Tell();
        if (wide_) {  // one section with a 32-bit length around the image, closed by 255
            uint8_t tag = 0;
            int32_t sectionLength = 0;
            r = Byte(&tag);
            if (r == NMX_OK) r = Long(&sectionLength);
            // The section's length includes its own tag byte and the four length bytes, so 5 are
            // taken off: a stored 105 means 100 bytes of image. The narrow form has no such
            // section and uses the rest of the chunk.
            length = sectionLength - 5;
        }
        std::vector<uint8_t> bytes;
        UdxImage *image = nullptr;
        // The data must be at least as long as the info chunk promised and must lie inside the
        // chunk. Only then is the vector sized.
        if (r == NMX_OK && length >= size && Need(length) == NMX_OK) {
            bytes.resize(static_cast<size_t>(length));
            if (Bytes(bytes.data(), length) == NMX_OK)
                image = kind == NMX_IMAGE_PM ? NmxImageFromPixMap(bytes.data(), bytes.size())
                                             : NmxImageFromRi(bytes.data(), bytes.size());
        }
        chunks_->Leave(chunk);
        return image;
    };
    UdxImage *image = part(NMX_IMAG_DATA, false);
    if (image && wide_) {
        if (UdxImage *mask = part(NMX_IMAG_MASK, true)) {
            // The mask is attached to the image first and then this function's hold on it is
            // released. A missing mask leaves the image as it is.
            UdxSetImageMaskFromImage(image, mask);
            UdxReleaseImage(mask);
        }
    }
    chunks_->Leave(NMX_IMAG);
    return image;
}

// The info chunk must be the next thing at the current position, which holds right after the image
// list was entered. On failure the two results may already have been written.
int NmxReader::ReadImageInfo(int16_t *kind, int32_t *size) {
    int r = chunks_->Enter(NMX_IMAG_INFO, -1);
    if (r != NMX_OK) return r;
    int16_t detail = 0;
    int32_t other = 0;
    r = Structure(1, [&](int) -> int {
        int q = Short(kind);
        if (q == NMX_OK) q = Short(&detail);
        if (q == NMX_OK) q = Long(size);
        if (q == NMX_OK) q = Long(&other);
        return q;
    });
    const int left = chunks_->Leave(NMX_IMAG_INFO);
    return r != NMX_OK ? r : left;
}

// Enters the list and its data chunk and leaves both open on success, with the position at the
// first of the *length bytes. The caller copies them and then leaves the chunks. On failure
// *length is 0, but chunks entered so far also stay open, so the caller unwinds by depth.
int NmxReader::EnterStoredFile(int32_t at, int32_t *length) {
    *length = 0;
    // Read outside the record that asked: the list's own chunks bound the reads.
    std::vector<int32_t> record;
    record.swap(ends_);
    int16_t kind = -1;
    int32_t size = 0;
    int r = chunks_->EnterList(NMX_IMAG, at);
    if (r == NMX_OK) r = ReadImageInfo(&kind, &size);
    if (r == NMX_OK && (kind != NMX_IMAGE_FILE || size <= 0)) r = NMX_READ_FAILED;
    if (r == NMX_OK) r = chunks_->Enter(NMX_IMAG_DATA, -1);
    if (r == NMX_OK && chunks_->Limit() - chunks_->Tell() < size) r = NMX_READ_FAILED;
    if (r == NMX_OK) *length = size;
    ends_.swap(record);
    return r;
}

template <class EntryReader>
int NmxReader::Table(int32_t at, int recordType, EntryReader &&entry) {
    // Position 0 is an empty slot of the master index, so a table that is not there counts as
    // loaded and empty.
    if (at == 0) return NMX_OK;
    return Counted(at, recordType, 1, entry);
}

template <class T, class Read>
int NmxReader::TableInto(int32_t at, int recordType, std::vector<T> *into, Read &&read) {
    // The vector is emptied first, so loading again replaces the table. Entries are added in file
    // order, which is what makes their numbers valid for Entry; on failure those read so far
    // remain.
    into->clear();
    return Table(at, recordType, [&]() -> int {
        T entry{};
        const int r = read(&entry);
        if (r == NMX_OK) into->push_back(entry);
        return r;
    });
}

int NmxReader::LoadColourTable(int32_t at, std::vector<ClrColor> *colours) {
    return TableInto(at, NMX_RCLR, colours, [&](ClrColor *c) { return ReadColour(c); });
}

int NmxReader::LoadScreenTable(int32_t at, std::vector<HalftoneScreen> *screens) {
    return TableInto(at, NMX_RSCR, screens, [&](HalftoneScreen *screen) -> int {
        HalftoneScreen &s = *screen;
        return Structure(2, [&](int part) -> int {
            // Only the position is advanced for the name, whose text is not kept. The wide form
            // has it in the second part for every screen, the narrow one in the first part and
            // just for kind 3.
            if (part == 2) {  // the function's name (16-bit files keep it in the first part)
                std::vector<char> name;
                return wide_ ? ReadString(&name) : NMX_OK;
            }
            int16_t kind = 0, frequency = 0;
            int32_t function = 0, angle = 0;
            uint8_t flag = 0;
            int q = Short(&kind);
            if (q == NMX_OK) q = Short(&frequency);
            if (q == NMX_OK) q = Long(&function);
            if (q == NMX_OK) q = ReadAngles(&angle, 1);
            if (q == NMX_OK) q = Byte(&flag);
            // An unknown kind becomes 0 instead of failing the whole table, so one odd screen does
            // not stop the file from playing.
            s.function = kind >= 0 && kind <= 3 ? kind : 0;
            s.frequency = frequency;
            s.angle = angle;
            s.screenSwitch = flag;
            if (q == NMX_OK && !wide_ && kind == 3) {
                std::vector<char> name;
                q = ReadString(&name);
            }
            return q;
        });
    });
}

int NmxReader::LoadOutlineTable(int32_t at, NmxPlayTables *t) {
    return TableInto(at, NMX_ROTL, &t->outlines, [&](std::array<int16_t, 6> *e) {
        return Structure(1, [&](int) -> int {
            int q = NMX_OK;
            for (int i = 0; i < 6 && q == NMX_OK; ++i) q = Short(&(*e)[i]);
            return q;
        });
    });
}

int NmxReader::LoadOutlineTypeTable(int32_t at, NmxPlayTables *t) {
    return TableInto(at, NMX_ROTT, &t->outlineTypes, [&](std::array<uint8_t, 2> *e) {
        return Structure(1, [&](int) -> int { return Bytes(e->data(), 2); });
    });
}

int NmxReader::LoadPenTable(int32_t at, NmxPlayTables *t) {
    return TableInto(at, NMX_RPEN, &t->pens, [&](NmxPlayTables::Pen *p) {
        return Structure(1, [&](int) -> int {
            // The width is a coordinate and is scaled like one, while the stretch is a plain
            // number. The fields have no tags of their own, so this order is fixed by the file.
            int q = ReadCoord(&p->width);
            if (q == NMX_OK) q = Short(&p->stretch);
            if (q == NMX_OK) q = ReadAngles(&p->angle, 1);
            if (q == NMX_OK) q = ReadMatrix(&p->matrix);
            return q;
        });
    });
}

int NmxReader::LoadDashTable(int32_t at, NmxPlayTables *t) {
    return TableInto(at, NMX_RDOT, &t->dashes, [&](std::vector<uint16_t> *d) {
        return Structure(1, [&](int) -> int {
            int16_t n = 0;
            int q = Short(&n);
            // The limit matches the dash array of the outline record, which Outline fills from
            // this vector.
            if (q == NMX_OK && (n < 0 || n > 10)) q = NMX_OUT_OF_RANGE;
            for (int i = 0; q == NMX_OK && i < n; ++i) {
                int16_t v = 0;
                q = Short(&v);
                d->push_back(static_cast<uint16_t>(v));
            }
            return q;
        });
    });
}

int NmxReader::LoadArrowPairs(int32_t at, NmxPlayTables *t) {
    // Pairs are stored as two plain numbers, without fields, in both variants.
    return TableInto(at, NMX_ROTA, &t->arrowPairs, [&](std::array<int16_t, 2> *e) {
        int r = Short(&(*e)[0]);
        if (r == NMX_OK) r = Short(&(*e)[1]);
        return r;
    });
}

int NmxReader::LoadArrows(int32_t at, NmxPlayTables *t) {
    for (MemHandle h : t->arrows) MemFree(h);
    t->arrows.clear();
    if (at == 0) return NMX_OK;
    std::vector<int32_t> offsets;
    if (ReadTableList(at, 6, &offsets) != NMX_OK) return NMX_READ_FAILED;
    // An arrowhead that cannot be read does not end the load. Its place is kept with an empty
    // handle, because leaving it out would shift the numbers of all those after it; only outlines
    // that use it fail.
    for (int32_t offset : offsets) {
        // Each entry: the arrowhead's path, then the first value of its block.
        std::vector<POINT> points;
        std::vector<uint8_t> nodes;
        int32_t first = 0;
        int r = chunks_->Seek(offset) == offset ? NMX_OK : NMX_READ_FAILED;
        if (r == NMX_OK)
            r = Structure(1, [&](int) -> int {
                int q = ReadPath(&points, &nodes);
                // The block keeps the count in 16 bits, so a longer path is refused before the
                // count is narrowed below.
                if (q == NMX_OK && points.size() > 0xFFFF) q = NMX_OUT_OF_RANGE;
                if (q == NMX_OK) q = ReadCoord(&first);
                return q;
            });
        MemHandle handle = 0;
        void *address = nullptr;
        const uint16_t n = static_cast<uint16_t>(points.size());
        if (r == NMX_OK && MemAllocLock(&handle, &address, NmxArrowBlockSize(n))) {
            std::vector<int32_t> xy(2u * n);
            for (uint16_t i = 0; i < n; ++i) {
                xy[2u * i] = points[i].x;
                xy[2u * i + 1] = points[i].y;
            }
            NmxMakeArrowBlock(static_cast<uint8_t *>(address), first, xy.data(), nodes.data(), n);
            MemUnlock(handle);
        }
        t->arrows.push_back(handle);  // 0 when unreadable
    }
    return NMX_OK;
}

/* ---- Fonts ----------------------------------------------------------------------------- */

int NmxReader::ReadTableList(int32_t at, int kind, std::vector<int32_t> *offsets) {
    offsets->clear();
    int r = chunks_->Enter(NMX_IXTL, at);
    if (r != NMX_OK) return r;
    // The narrow form has no entry size, so it stays at 4, just the position.
    int16_t count = 0, size = 4, stored = 0;
    r = Short(&count);
    if (r == NMX_OK && wide_) r = Short(&size);
    if (r == NMX_OK) r = Short(&stored);
    if (r == NMX_OK &&
        (count < 0 || size < 4 || stored != kind || Need(static_cast<int64_t>(count) * size) != NMX_OK))
        r = NMX_READ_FAILED;
    for (int i = 0; r == NMX_OK && i < count; ++i) {
        const int32_t start = chunks_->Tell();
        int32_t offset = 0;
        r = Long(&offset);
        offsets->push_back(offset);
        // In the wide form an entry may be longer than the position it starts with. The step is
        // always the full entry size, counted from the entry's start: with size 8, four bytes are
        // passed over.
        if (r == NMX_OK && chunks_->Seek(start + size) != start + size) r = NMX_READ_FAILED;
    }
    const int left = chunks_->Leave(NMX_IXTL);
    if (r != NMX_OK || left != NMX_OK) {
        offsets->clear();
        return NMX_READ_FAILED;
    }
    return NMX_OK;
}

NmxPlayTables::~NmxPlayTables() {
    for (auto &entry : bitmapBlocks) MemFree(entry.second);
    for (MemHandle h : arrows)
        if (h) MemFree(h);
}

// Checks that the sizes a bitmap file claims agree with the bytes at hand, before the pattern is
// built from it. Bytes are joined by hand, lowest first, so neither alignment nor the machine's
// byte order matters. 14 + 40 bytes are the file header and the smallest info header accepted.
bool NmxDibFileFits(const uint8_t *b, size_t size) {
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(b[at] | b[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (size < 14 + 40 || b[0] != 'B' || b[1] != 'M') return false;
    const uint32_t bits = u32(10), header = u32(14), planes = u16(26), depth = u16(28);
    const int32_t width = static_cast<int32_t>(u32(18)), height = static_cast<int32_t>(u32(22));
    if (header < 40 || header > size - 14 || planes != 1) return false;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32) return false;
    // A negative height is allowed and only its amount counts for the rows. The limits also keep
    // the later product well within 64 bits.
    if (width < 1 || width > 65535 || height == 0 || height < -65535 || height > 65535) return false;
    // Rows are padded to whole groups of 32 bits. A width of 33 at depth 1 gives (33 + 31) / 32 =
    // 2 groups, so 8 bytes; a width of 10 at depth 24 gives 271 / 32 = 8 groups, so 32 bytes.
    const uint64_t stride = (static_cast<uint64_t>(width) * depth + 31) / 32 * 4;
    const uint64_t rows = static_cast<uint64_t>(height < 0 ? -height : height);
    // The pixels must start after the headers, and all rows must fit in what is left behind that
    // start. Testing bits <= size first keeps the subtraction from wrapping.
    return bits >= 14 + header && bits <= size && stride * rows <= size - bits;
}

// Gives the pattern block for a bitmap number, reading it at the first request and taking it from
// bitmapBlocks afterwards. It is called in the middle of a fill record, so position, open chunks
// and record ends must be as before when it returns. Failures are not remembered; the next request
// tries again.
int NmxReader::LoadBitmap(const NmxPlayTables &tables, int number, MemHandle *block) {
    *block = 0;
    const auto found = tables.bitmapBlocks.find(number);
    if (found != tables.bitmapBlocks.end()) {
        *block = found->second;
        return NMX_OK;
    }
    if (number < 1 || static_cast<size_t>(number) > tables.bitmaps.size()) return NMX_WRITE_FAILED;
    // Read outside the record that asked: the list's own chunks bound the reads.
    std::vector<int32_t> record;
    record.swap(ends_);
    // Together with the depth below this is the state to restore. The loop on the depth closes
    // whatever the failed or finished read left open, and the seek then returns to the fill being
    // read.
    const int32_t back = chunks_->Tell();
    const int depth = chunks_->Depth();
    std::vector<uint8_t> bytes;
    int16_t kind = 0;
    int r = chunks_->EnterList(NMX_IMAG, tables.bitmaps[number - 1]);
    if (r == NMX_OK) {
        int32_t size = 0;
        r = ReadImageInfo(&kind, &size);
        if (r == NMX_OK && kind != NMX_IMAGE_BM && kind != NMX_IMAGE_PM && kind != NMX_IMAGE_RI) r = 259;
    }
    if (r == NMX_OK) r = chunks_->Enter(NMX_IMAG_DATA, -1);
    if (r == NMX_OK) {
        const int32_t length = chunks_->Limit() - chunks_->Tell();
        if (length < 14 + 40) r = NMX_READ_FAILED;
        if (r == NMX_OK) {
            bytes.resize(static_cast<size_t>(length));
            // The file's bytes go into memory in full before anything is converted, so the
            // position can be restored at one place for all outcomes.
            r = chunks_->Read(bytes.data(), length);
        }
        chunks_->Leave(NMX_IMAG_DATA);
    }
    while (chunks_->Depth() > depth) chunks_->Leave(NMX_IMAG);
    chunks_->Seek(back);
    ends_.swap(record);
    if (r != NMX_OK) return r;
    if (kind == NMX_IMAGE_PM) {
        // The other platform's form, turned into a device-independent bitmap file.
        MetaStream in = {}, out = {};
        r = NMX_NO_MEMORY;
        if (OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &in) && OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &out)) {
            HMMIO src = static_cast<HMMIO>(in.file), dst = static_cast<HMMIO>(out.file);
            mmioWrite(src, reinterpret_cast<const char *>(bytes.data()), static_cast<LONG>(bytes.size()));
            // Writing moved the memory stream to its end, so it is set back to the start for the
            // conversion to read from.
            mmioSeek(src, 0, SEEK_SET);
            BitmapRecordStream source = {BMREC_PM, 0, src, static_cast<uint32_t>(bytes.size())};
            BitmapRecordStream target = {BMREC_BM, 0, dst, 0};
            r = NmxConvertImage(&source, &target, BMREC_SOURCE_LEAD) == 0 ? NMX_OK : 259;
            if (r == NMX_OK) {
                const LONG size = mmioSeek(dst, 0, SEEK_END);
                bytes.assign(size > 0 ? static_cast<size_t>(size) : 0, 0);
                mmioSeek(dst, 0, SEEK_SET);
                if (size < 14 + 40 || mmioRead(dst, reinterpret_cast<HPSTR>(bytes.data()), size) != size) r = 259;
            }
        }
        for (MetaStream *m : {&in, &out})
            if (m->file) {
                CloseMetaStream(m);
                if (m->memory) GlobalFree(m->memory);
            }
        if (r != NMX_OK) return r;
    }
    // The fill takes the pattern in the drawing interface's packed form, whatever the file
    // stored: the writer's engine image ("RI") or a device-independent bitmap file.
    if (kind != NMX_IMAGE_RI && !NmxDibFileFits(bytes.data(), bytes.size())) return 259;
    const MemHandle handle = kind == NMX_IMAGE_RI ? NmxPatternFromRi(bytes.data(), bytes.size())
                                                  : NmxPatternFromDibFile(bytes.data(), bytes.size());
    if (!handle) return 259;
    // From here on the tables own the handle and free it in their destructor.
    tables.bitmapBlocks[number] = handle;
    *block = handle;
    return NMX_OK;
}

// Loads the list of objects a page or procedure refers to. It may be called in the middle of a
// record: the position and the record ends are put back. On failure the list is empty, never
// partly filled.
int NmxReader::LoadObjectList(int32_t at, std::vector<NmxListItem> *items) {
    items->clear();
    // Read outside the record that asked.
    std::vector<int32_t> record;
    record.swap(ends_);
    const int32_t back = chunks_->Tell();
    int r = chunks_->Enter(NMX_RLST, at);
    if (r == NMX_OK) {
        int16_t count = 0;
        r = Short(&count);
        // An entry takes 6 bytes when it names a procedure (three shorts) and 8 otherwise, so 6 is
        // the least the count can be tested with.
        if (r == NMX_OK && (count < 0 || Need(static_cast<int64_t>(count) * 6) != NMX_OK)) r = NMX_READ_FAILED;
        for (int i = 0; r == NMX_OK && i < count; ++i) {
            NmxListItem item = {};
            r = Short(&item.type);
            if (r == NMX_OK) r = Short(&item.kind);
            if (r == NMX_OK && item.type == NMX_REF_PROCEDURE) {
                int16_t number = 0;
                r = Short(&number);
                item.value = number;
            } else if (r == NMX_OK) {
                r = Long(&item.value);
            }
            if (r == NMX_OK) items->push_back(item);
        }
        const int left = chunks_->Leave(NMX_RLST);
        if (r == NMX_OK) r = left;
    }
    chunks_->Seek(back);
    ends_.swap(record);
    if (r != NMX_OK) items->clear();
    return r;
}

// Reads the fixed fields at the head of a placement chunk. The record ends are put back but the
// position is not, unlike in LoadObjectList, so a caller that was reading elsewhere must seek back
// itself. After a failure *p may be partly filled.
int NmxReader::ReadPlacementHeader(int32_t at, NmxPlacement *p) {
    *p = NmxPlacement{};
    std::vector<int32_t> record;
    record.swap(ends_);
    int r = chunks_->Enter(NMX_PLNS, at);
    if (r == NMX_OK) {
        r = Short(&p->type);
        if (r == NMX_OK) r = Short(&p->page);
        if (r == NMX_OK) r = Short(&p->number);
        if (r == NMX_OK) r = Long(&p->containerOffset);
        if (r == NMX_OK) r = Long(&p->recordOffset);
        if (r == NMX_OK) r = ReadRect(&p->area);
        const int left = chunks_->Leave(NMX_PLNS);
        if (r == NMX_OK) r = left;
    }
    ends_.swap(record);
    return r;
}

// Reorders the fields of a style word, since the file packs them from the lowest bit up and memory
// from the highest down. A stored 0x4021 has bits 0, 5 and 14 set; they move to bits 31, 24 and 0,
// giving 0x81000001. In the narrow form the top three bits are cleared, leaving 0x01000001.
uint32_t NmxFontWordFromStored(uint32_t s, int wide) {
    uint32_t r = (s & 1u) << 31 | ((s >> 1) & 3u) << 29 | ((s >> 3) & 3u) << 27 | ((s >> 5) & 7u) << 24 |
                 ((s >> 8) & 7u) << 21 | ((s >> 11) & 7u) << 18 | ((s >> 14) & 0x3FFFFu);
    if (!wide) r &= ~(7u << 29);
    return r;
}

// Works in two passes: all fonts are first collected as requests in one match list, which is
// resolved as a whole, and then the answers are fetched in the same order. The fonts are stored
// only if everything before succeeded, so on failure the table is empty.
int NmxReader::LoadFonts(int32_t at, int noDialog, HWND parent, NmxPlayTables *t) {
    t->fonts.clear();
    if (at == 0) return NMX_OK;
    std::vector<int32_t> offsets;
    int r = ReadTableList(at, 7, &offsets);
    if (r != NMX_OK) return NMX_READ_FAILED;
    if (offsets.empty()) return NMX_OK;
    FontMatchList *list = FMCreateMatchList();
    if (!list) return NMX_NO_MEMORY;
    std::vector<int> requests;
    std::vector<uint32_t> words;
    for (int32_t offset : offsets) {
        if (chunks_->Seek(offset) != offset) {
            r = NMX_READ_FAILED;
            // Leaves the loop instead of returning, so that the match list is still freed at the
            // end.
            break;
        }
        char name[64] = {};
        uint32_t word = 0;
        uint8_t panose[12] = {};
        r = Structure(2, [&](int part) -> int {
            if (part == 2) return Bytes(panose, NMX_FONT_MATCH_BYTES);
            std::vector<char> text;
            int q = ReadString(&text);
            if (q != NMX_OK) return q;
            // Longer names are cut to 63 characters; the array was zeroed, so the last byte stays
            // a terminator.
            std::strncpy(name, text.data(), sizeof name - 1);
            int32_t stored = 0;
            q = Long(&stored);
            word = NmxFontWordFromStored(static_cast<uint32_t>(stored), wide_);
            return q;
        });
        if (r != NMX_OK) break;
        requests.push_back(FMAddMatchRequest(list, name, &word, panose));
        words.push_back(word);
    }
    if (r == NMX_OK && FMResolveMatchList(list, noDialog, parent) != 0) r = NMX_READ_FAILED;
    for (size_t i = 0; r == NMX_OK && i < requests.size(); ++i) {
        // A font whose request was not accepted still gets an entry, with face -1 and its stored
        // style, because text records refer to fonts by their place in this table.
        NmxPlayTables::Font f = {-1, words[i]};
        if (requests[i] >= 0) {
            int face = -1;
            uint32_t style = words[i];
            FMGetMatchResult(list, requests[i], &face, &style);
            f = {face, style};
        }
        t->fonts.push_back(f);
    }
    FMFreeMatchList(list);
    return r;
}

int NmxReader::ReadFontReference(const NmxPlayTables &tables, const NmxPlayTables::Font **font, int32_t *size,
                                 int32_t *angle, bool matrixFollows) {
    // A 32-bit reference may name three fonts (the first is drawn with); the field's
    // length tells which: numbers, size and angle, then an identity (2 bytes) or a full
    // matrix (50 bytes) when one follows.
    const int64_t left = static_cast<int64_t>(RecordEnd()) - chunks_->Tell();
    const bool three = matrixFollows ? left == 6 + 8 + 2 || left == 6 + 8 + 50 : left == 6 + 8;
    const int numbers = wide_ && three ? 3 : 1;
    int16_t number = 0, other = 0;
    int r = Short(&number);
    // The second and third font numbers are read only to reach the size that follows them.
    for (int i = 1; r == NMX_OK && i < numbers; ++i) r = Short(&other);
    if (r == NMX_OK) r = ReadCoord(size);
    if (r == NMX_OK && angle) r = ReadAngles(angle, 1);
    if (r != NMX_OK) return r;
    *font = Entry(tables.fonts, number);
    // The pointer leads into the table's own vector, so it holds only until the fonts are loaded
    // again. A number that is not in the table gives 301 after the size and angle have been read.
    return *font ? NMX_OK : 301;
}
