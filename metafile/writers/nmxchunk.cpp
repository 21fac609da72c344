// RIFF chunk file, byte-order converters and chunk writer of the binary metafile.
#include "metafile/writers/nmxchunk.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "metafile/writers/nmxformat.h"

namespace {
// The container identifier tells a reader the byte order of the file: the constructor takes RIFX
// for platform code 4 and RIFF for every other code.
const uint32_t kRiff = NmxFourCC('R', 'I', 'F', 'F');
const uint32_t kRifx = NmxFourCC('R', 'I', 'F', 'X');
const uint32_t kList = NmxFourCC('L', 'I', 'S', 'T');

// Plain functions that fit NmxSizeConverter. The context is the converter object itself, so chunk
// sizes take the same swapping path as the values.
int SwapWriterSizes(void *context, int32_t *values, int count) {
    return static_cast<NmxSwapWriter *>(context)->WriteLongs(values, count);
}
int SwapReaderSizes(void *context, int32_t *values, int count) {
    return static_cast<NmxSwapReader *>(context)->ReadLongs(values, count);
}
}  // namespace

// Works in place and is its own inverse, so writer and reader share it: with width 4 the bytes 01
// 02 03 04 become 04 03 02 01, and a second call restores them. A count of zero or less touches
// nothing.
void NmxSwapBytes(void *values, int count, int width) {
    uint8_t *p = static_cast<uint8_t *>(values);
    for (int i = 0; i < count; ++i, p += width) std::reverse(p, p + width);
}

/* ---- Chunk file ------------------------------------------------------------------------ */

NmxChunkFile::NmxChunkFile(const MetaStream &stream, int platformCode)
    : stream_(stream), containerId_(platformCode == 4 ? kRifx : kRiff), listId_(kList) {}

// The stream's operation takes the origin before the offset, the reverse of this method's order. A
// stream without the operation answers -1, the failure value that callers test for.
int32_t NmxChunkFile::Seek(int32_t offset, int origin) {
    return stream_.seek ? stream_.seek(stream_.file, origin, offset) : -1;
}
int32_t NmxChunkFile::Read(void *buffer, int32_t count) {
    return stream_.read ? stream_.read(stream_.file, buffer, count) : -1;
}
int32_t NmxChunkFile::Write(const void *buffer, int32_t count) {
    return stream_.write ? stream_.write(stream_.file, buffer, count) : -1;
}
// The position is found by a seek of zero bytes, so a stream that cannot seek cannot create chunks
// by hand either: CreateChunkHeader refuses a negative position.
int32_t NmxChunkFile::Tell() { return Seek(0, SEEK_CUR); }

// The context is kept as a bare pointer, so whoever installs a converter must remove it with two
// nulls before it goes. Without a converter the sizes are moved as four bytes in the machine's
// order.
void NmxChunkFile::SetSizeConverter(NmxSizeConverter converter, void *context) {
    converter_ = converter;
    converterContext_ = context;
}

int NmxChunkFile::ReadSize(int32_t *size) {
    if (converter_) return converter_(converterContext_, size, 1);
    return Read(size, 4) == 4 ? NMX_OK : NMX_READ_FAILED;
}

int NmxChunkFile::WriteSize(int32_t size) {
    if (converter_) return converter_(converterContext_, &size, 1);
    return Write(&size, 4) == 4 ? NMX_OK : NMX_WRITE_FAILED;
}

// Writes a header at the current position with size 0 as a placeholder; Ascend fills in the real
// size later. A nonzero listId makes a container, whose record type goes into the list type, while
// a plain chunk carries the type as its identifier. The caller owns the handle; null means that
// nothing usable was started.
NmxChunkHandle *NmxChunkFile::CreateChunkHeader(uint32_t listId, int recordType) {
    const int32_t at = Tell();
    if (at < 0) return nullptr;
    NmxChunkHandle *h = new (std::nothrow) NmxChunkHandle{};
    if (!h) return nullptr;
    // The data begins after the four identifier bytes and the four size bytes. For a container at
    // offset 0 this gives 8, where the list type stands, so the list type counts as part of the
    // size.
    h->dataOffset = static_cast<uint32_t>(at) + 8;
    h->flags = NMX_CHUNK_DIRTY;
    bool ok;
    if (listId) {
        h->id = listId;
        h->listType = NmxChunkCode(recordType);
        // Only the size passes through the converter; the identifier and list type are written as
        // they stand in memory.
        ok = Write(&h->id, 4) == 4 && WriteSize(0) == NMX_OK && Write(&h->listType, 4) == 4;
    } else {
        h->id = NmxChunkCode(recordType);
        ok = Write(&h->id, 4) == 4 && WriteSize(0) == NMX_OK;
    }
    if (!ok) {
        delete h;
        return nullptr;
    }
    return h;
}

NmxChunkHandle *NmxChunkFile::CreateRiff(int recordType) { return CreateChunkHeader(containerId_, recordType); }
NmxChunkHandle *NmxChunkFile::CreateList(int recordType) { return CreateChunkHeader(listId_, recordType); }
NmxChunkHandle *NmxChunkFile::CreateChunk(int recordType) { return CreateChunkHeader(0, recordType); }

// Reads the header at the current position and compares it; there is no search through later
// chunks, and the parent is not used. On a mismatch the position stays behind the bytes already
// read, so a caller who wants to try another type has to seek back itself.
NmxChunkHandle *NmxChunkFile::DescendHeader(NmxChunkHandle *, uint32_t id, uint32_t listType) {
    NmxChunkHandle *h = new (std::nothrow) NmxChunkHandle{};
    if (!h) return nullptr;
    int32_t size = 0;
    bool ok = Read(&h->id, 4) == 4 && ReadSize(&size) == NMX_OK;
    if (ok) {
        h->size = static_cast<uint32_t>(size);
        if (h->id == containerId_ || h->id == listId_) {
            ok = Read(&h->listType, 4) == 4 && h->listType == listType && h->id == id;
            // Steps back over the list type just read, so that dataOffset means the same as in
            // CreateChunkHeader and dataOffset plus size gives the end of the chunk.
            h->dataOffset = static_cast<uint32_t>(Tell() - 4);
        } else {
            ok = h->id == id;
            h->dataOffset = static_cast<uint32_t>(Tell());
        }
    }
    if (!ok) {
        delete h;
        return nullptr;
    }
    return h;
}

// The list type 0 is a filler: it is compared only for containers.
NmxChunkHandle *NmxChunkFile::Enter(NmxChunkHandle *parent, int recordType) {
    return DescendHeader(parent, NmxChunkCode(recordType), 0);
}
NmxChunkHandle *NmxChunkFile::EnterList(NmxChunkHandle *parent, int recordType) {
    return DescendHeader(parent, listId_, NmxChunkCode(recordType));
}
NmxChunkHandle *NmxChunkFile::EnterRiff(NmxChunkHandle *parent, int recordType) {
    return DescendHeader(parent, containerId_, NmxChunkCode(recordType));
}

// Containers share the identifiers RIFF, RIFX or LIST, so their list type decides; any other chunk
// is known by its identifier.
int NmxChunkFile::MatchesType(const NmxChunkHandle *header, int recordType) const {
    if (!header) return 0;
    const uint32_t code = NmxChunkCode(recordType);
    if (header->id == containerId_ || header->id == listId_) return header->listType == code;
    return header->id == code;
}

// Undoes the 8 added for the header: data at 20 means that the header starts at 12.
int32_t NmxChunkFile::HeaderOffset(const NmxChunkHandle *handle) const {
    return handle ? static_cast<int32_t>(handle->dataOffset) - 8 : -1;
}

// For a chunk being written, the size is the distance from its data to the current position, so
// the stream must stand at the chunk's end when this is called. With data at 8 and the end at 19,
// the size is 11, a pad byte goes to 19, the size is written at 4 and writing goes on at 20.
int NmxChunkFile::Ascend(NmxChunkHandle *handle) {
    if (!handle) return NMX_WRITE_FAILED;
    int result = NMX_OK;
    if (handle->flags & NMX_CHUNK_DIRTY) {
        const int32_t end = Tell();
        const int32_t size = end - static_cast<int32_t>(handle->dataOffset);
        if (end < 0 || size < 0) {
            result = NMX_WRITE_FAILED;
        } else {
            const uint8_t pad = 0;
            // RIFF chunks start at even offsets. The pad byte fills an odd chunk up but is not
            // counted in the stored size.
            if ((size & 1) && Write(&pad, 1) != 1) result = NMX_WRITE_FAILED;
            const int32_t sizeAt = static_cast<int32_t>(handle->dataOffset) - 4;
            if (result == NMX_OK && Seek(sizeAt, SEEK_SET) != sizeAt) result = NMX_WRITE_FAILED;
            if (result == NMX_OK && WriteSize(size) != NMX_OK) result = NMX_WRITE_FAILED;
            const int32_t after = end + (size & 1);
            // Done even when the size could not be written, so that later output continues behind
            // the chunk and does not overwrite its header.
            if (Seek(after, SEEK_SET) != after) result = NMX_WRITE_FAILED;
        }
    } else {
        // A chunk being read is left by its stored size, whatever part of it was read: data at 8
        // with size 11 leads to 20.
        const int32_t after = static_cast<int32_t>(handle->dataOffset + handle->size + (handle->size & 1));
        if (Seek(after, SEEK_SET) != after) result = NMX_WRITE_FAILED;
    }
    delete handle;
    return result;
}

// The low four bits of the flags hold the stream kind. The multimedia handle is kept in manual
// mode too, because Flush needs it there.
NmxRiffFile::NmxRiffFile(const MetaStream &stream, int platformCode) : NmxChunkFile(stream, platformCode) {
    if ((stream.flags & 0x0F) == META_KIND_MMIO) mmio_ = static_cast<HMMIO>(stream.file);
    manual_ = !(mmio_ && platformCode == 0);
}

// The handles are cast to MMCKINFO and back, so the platform writes straight into these fields.
static_assert(sizeof(MMCKINFO) == sizeof(NmxChunkHandle), "chunk handles are the platform's records");

// For a container only the list type is filled in, since mmioCreateChunk sets the identifier from
// the flag; listId merely tells a container from a plain chunk here. The call also sets the data
// offset and the dirty flag that the ascent relies on.
NmxChunkHandle *NmxRiffFile::CreateThroughMmio(uint32_t listId, int recordType, UINT flag) {
    NmxChunkHandle *h = new (std::nothrow) NmxChunkHandle{};
    if (!h) return nullptr;
    if (listId) h->listType = NmxChunkCode(recordType);
    else h->id = NmxChunkCode(recordType);
    if (mmioCreateChunk(mmio_, reinterpret_cast<MMCKINFO *>(h), flag) != MMSYSERR_NOERROR) {
        delete h;
        return nullptr;
    }
    return h;
}

NmxChunkHandle *NmxRiffFile::CreateRiff(int recordType) {
    return manual_ ? NmxChunkFile::CreateRiff(recordType) : CreateThroughMmio(ContainerId(), recordType, MMIO_CREATERIFF);
}
NmxChunkHandle *NmxRiffFile::CreateList(int recordType) {
    return manual_ ? NmxChunkFile::CreateList(recordType) : CreateThroughMmio(listId_, recordType, MMIO_CREATELIST);
}
NmxChunkHandle *NmxRiffFile::CreateChunk(int recordType) {
    return manual_ ? NmxChunkFile::CreateChunk(recordType) : CreateThroughMmio(0, recordType, 0);
}

NmxChunkHandle *NmxRiffFile::DescendHeader(NmxChunkHandle *parent, uint32_t id, uint32_t listType) {
    if (manual_) return NmxChunkFile::DescendHeader(parent, id, listType);
    NmxChunkHandle *h = new (std::nothrow) NmxChunkHandle{};
    if (!h) return nullptr;
    // Descends at the current position; the identifiers are compared afterwards.
    bool ok = mmioDescend(mmio_, reinterpret_cast<MMCKINFO *>(h), nullptr, 0) == MMSYSERR_NOERROR;
    // The list type matters for containers alone; Enter passes 0 for a plain chunk.
    if (ok) ok = h->id == id && ((id != ContainerId() && id != listId_) || h->listType == listType);
    if (!ok) {
        delete h;
        return nullptr;
    }
    return h;
}

// A null handle goes to the base class, which answers it with a failure. Otherwise mmioAscend
// settles size and padding, and the handle is freed whatever the result.
int NmxRiffFile::Ascend(NmxChunkHandle *handle) {
    if (manual_ || !handle) return NmxChunkFile::Ascend(handle);
    const int result = mmioAscend(mmio_, reinterpret_cast<MMCKINFO *>(handle), 0) == MMSYSERR_NOERROR ? NMX_OK
                                                                                                   : NMX_WRITE_FAILED;
    delete handle;
    return result;
}

// The platform's chunk calls know nothing of the converter and would write sizes unswapped, so
// manual mode is switched on here. It stays on after the converter is removed.
void NmxRiffFile::SetSizeConverter(NmxSizeConverter converter, void *context) {
    NmxChunkFile::SetSizeConverter(converter, context);
    manual_ = 1;
}

int NmxRiffFile::Flush() {
    if (!mmio_) return NMX_OK;
    return mmioFlush(mmio_, 0) == 0 ? NMX_OK : NMX_WRITE_FAILED;
}

/* ---- Byte-order converters ------------------------------------------------------------- */

NmxSwapWriter::NmxSwapWriter(NmxChunkFile *file) : file_(file) {
    if (file_) file_->SetSizeConverter(SwapWriterSizes, this);
}

// Calls into the chunk file, so the converter has to be destroyed while that file still exists.
NmxSwapWriter::~NmxSwapWriter() {
    if (file_) file_->SetSizeConverter(nullptr, nullptr);
    delete[] scratch_;
}

// Swaps a copy, since the caller's values are const. The buffer has eight bytes per value, enough
// for each width in use: three longs take 12 of 24 bytes. It is kept between calls and replaced
// only when a larger count arrives; its old content is never needed.
int NmxSwapWriter::Swapped(const void *values, int count, int width) {
    if (count <= 0) return NMX_OK;
    if (count > capacity_) {
        delete[] scratch_;
        scratch_ = new (std::nothrow) uint64_t[count];
        capacity_ = scratch_ ? count : 0;
        if (!scratch_) return NMX_NO_MEMORY;
    }
    std::memcpy(scratch_, values, static_cast<size_t>(count) * width);
    NmxSwapBytes(scratch_, count, width);
    const int32_t bytes = count * width;
    return file_->Write(scratch_, bytes) == bytes ? NMX_OK : NMX_WRITE_FAILED;
}

int NmxSwapWriter::WriteShorts(const int16_t *values, int count) { return Swapped(values, count, 2); }
int NmxSwapWriter::WriteLongs(const int32_t *values, int count) { return Swapped(values, count, 4); }
int NmxSwapWriter::WriteDoubles(const double *values, int count) { return Swapped(values, count, 8); }

NmxSwapReader::NmxSwapReader(NmxChunkFile *file) : file_(file) {
    if (file_) file_->SetSizeConverter(SwapReaderSizes, this);
}
NmxSwapReader::~NmxSwapReader() {
    if (file_) file_->SetSizeConverter(nullptr, nullptr);
}

namespace {
// A short read fails before anything is swapped, so the buffer then holds unswapped bytes and must
// not be used.
int ReadSwapped(NmxChunkFile *file, void *values, int count, int width) {
    if (count <= 0) return NMX_OK;
    const int32_t bytes = count * width;
    if (file->Read(values, bytes) != bytes) return NMX_READ_FAILED;
    NmxSwapBytes(values, count, width);
    return NMX_OK;
}
}  // namespace

int NmxSwapReader::ReadShorts(int16_t *values, int count) { return ReadSwapped(file_, values, count, 2); }
int NmxSwapReader::ReadLongs(int32_t *values, int count) { return ReadSwapped(file_, values, count, 4); }
int NmxSwapReader::ReadDoubles(double *values, int count) { return ReadSwapped(file_, values, count, 8); }

/* ---- Chunk writer ---------------------------------------------------------------------- */

NmxChunkWriter::NmxChunkWriter(const MetaStream &stream, int platformCode)
    : open_(sizeof(NmxChunkHandle *)) {
    file_ = new NmxRiffFile(stream, platformCode);
    // Taken before anything is written, so the binary metafile may start in the middle of a
    // stream: with an origin of 100, stream position 112 is reported as 12.
    origin_ = file_->Tell();
    if (platformCode == 4) swap_ = new NmxSwapWriter(file_);
}

NmxChunkWriter::~NmxChunkWriter() {
    // Chunks still open are left unfinished (the file is then incomplete); their handles go.
    NmxChunkHandle *h = nullptr;
    while (open_.PopCopy(&h)) delete h;
    open_.Free();
    // The converter goes before the file, because its destructor removes itself from that file.
    delete swap_;
    delete file_;
    if (scratch_) MemUnlockFree(&scratch_);
}

int32_t NmxChunkWriter::Tell() { return file_->Tell() - origin_; }

int32_t NmxChunkWriter::Seek(int32_t position) { return file_->Seek(origin_ + position, SEEK_SET) - origin_; }

int NmxChunkWriter::WriteBytes(const void *buffer, int32_t count) {
    if (count < 0 || (count && !buffer)) return NMX_WRITE_FAILED;
    if (count == 0) return NMX_OK;
    return file_->Write(buffer, count) == count ? NMX_OK : NMX_WRITE_FAILED;
}

int NmxChunkWriter::WriteShorts(const int16_t *values, int count) {
    return swap_ ? swap_->WriteShorts(values, count) : WriteBytes(values, count * 2);
}
int NmxChunkWriter::WriteLongs(const int32_t *values, int count) {
    return swap_ ? swap_->WriteLongs(values, count) : WriteBytes(values, count * 4);
}
int NmxChunkWriter::WriteDoubles(const double *values, int count) {
    return swap_ ? swap_->WriteDoubles(values, count) : WriteBytes(values, count * 8);
}

// The length is stored as a signed 16-bit count, hence the limit of 32767. The count follows the
// file's byte order, the text follows as plain bytes, and no terminating zero is added; an empty
// string is just its count.
int NmxChunkWriter::WriteCountedString(const char *text, int length) {
    if (length < 0 || length > 32767) return NMX_WRITE_FAILED;
    const int16_t n = static_cast<int16_t>(length);
    const int r = WriteShorts(&n, 1);
    return r != NMX_OK ? r : WriteBytes(text, length);
}

// Takes over the handle: it ends up on the stack or is freed. A null handle is how a failed
// creation arrives here. The stack stores the pointer itself, and the offset answered is that of
// the chunk's header, counted from the origin.
int NmxChunkWriter::Open(NmxChunkHandle *handle, int32_t *offset) {
    if (!handle) return NMX_WRITE_FAILED;
    if (!open_.Push(&handle)) {
        delete handle;
        return NMX_WRITE_FAILED;
    }
    if (offset) *offset = file_->HeaderOffset(handle) - origin_;
    return NMX_OK;
}

int NmxChunkWriter::OpenRiff(int recordType, int32_t *offset) { return Open(file_->CreateRiff(recordType), offset); }
int NmxChunkWriter::OpenList(int recordType, int32_t *offset) { return Open(file_->CreateList(recordType), offset); }
int NmxChunkWriter::OpenChunk(int recordType, int32_t *offset) { return Open(file_->CreateChunk(recordType), offset); }

int NmxChunkWriter::CloseChunk(int recordType) {
    NmxChunkHandle *h = nullptr;
    if (!open_.PopCopy(&h) || !h) return NMX_WRITE_FAILED;
    // The handle has already left the stack, so both ways out must free it: the mismatch does it
    // here, Ascend does it otherwise.
    if (!file_->MatchesType(h, recordType)) {
        delete h;
        return NMX_WRITE_FAILED;
    }
    return file_->Ascend(h);
}

uint8_t *NmxChunkWriter::Scratch(uint32_t size) {
    if (scratchAddress_) return scratchAddress_;
    // A block that is too small is freed and replaced, not grown, as nothing in it has to survive.
    if (scratch_ && scratchSize_ < size) {
        MemUnlockFree(&scratch_);
        scratchSize_ = 0;
    }
    if (!scratch_) {
        const uint32_t want = std::max<uint32_t>(size, 8192);
        scratch_ = MemAlloc(0, 0, want);
        if (!scratch_) return nullptr;
        scratchSize_ = want;
    }
    scratchAddress_ = static_cast<uint8_t *>(MemLock(scratch_, 0));
    return scratchAddress_;
}

// Only unlocks: the block itself stays for the next copy and is freed by the destructor.
void NmxChunkWriter::ReleaseScratch() {
    if (scratchAddress_) MemUnlock(scratch_);
    scratchAddress_ = nullptr;
}

int NmxChunkWriter::CopyFromMmio(HMMIO source, int32_t length) {
    uint8_t *buffer = Scratch(8192);
    if (!buffer) return NMX_WRITE_FAILED;
    int result = NMX_OK;
    while (length > 0) {
        // A length of 20000 is asked for as 8192, 8192 and 3616 bytes. The rest is reduced by what
        // really arrived, so short reads only add rounds.
        const LONG got = mmioRead(source, reinterpret_cast<HPSTR>(buffer), std::min<int32_t>(length, 8192));
        if (got <= 0) break;
        if (WriteBytes(buffer, got) != NMX_OK) {
            result = NMX_WRITE_FAILED;
            break;
        }
        length -= got;
    }
    ReleaseScratch();
    return result;
}
