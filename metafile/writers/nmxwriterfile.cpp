// The metafile writer: the file header, jumps, thumbnail, lens chunks and image chunks.
#include "metafile/writers/nmxwriterprivate.h"

using namespace nmxw;

// Writes a jump record whose single 32-bit field first holds its own file position, as a
// placeholder. The caller keeps the returned position and gives it to PatchJump once the writer
// has reached the jump's target.
int NmxWriter::JumpAbsolute(int32_t *fieldOffset) {
    int r = BeginRecord(111);
    if (r != NMX_OK) return r;
    // The field comes after the 4-byte record head and, in the wide form, 3 more bytes ahead of
    // the first value: a record at 1000 has it at 1004, or at 1007 when wide_ is set.
    const int32_t field = recordStart_ + 4 + (wide_ ? 3 : 0);
    if (fieldOffset) *fieldOffset = field;
    NextSection(1);
    body_.Int32(field);
    return Finish();
}

// Makes the jump lead to the current write position, so it must be called when the next record to
// be written is the target. The offset is the one JumpAbsolute returned.
int NmxWriter::PatchJump(int32_t offset) {
    NmxValueWriter w = NewValues();
    w.Int32(Tell());
    return WriteValuesAt(offset, w);
}

/* ---- File level ------------------------------------------------------------------------ */

int NmxWriter::OpenFile() { return chunks_.OpenRiff(platform_ == 4 ? NMX_FORM_MAC : NMX_FORM, nullptr); }
// The form id is chosen by the same platform test as in OpenFile, so platform_ must not change
// while the file is open.
int NmxWriter::CloseFile() { return chunks_.CloseChunk(platform_ == 4 ? NMX_FORM_MAC : NMX_FORM); }

// Writes the header chunk before the totals are known. The position given back is that of
// masterIndex, from which PatchHeader later overwrites a run of eight values; it means something
// only when the result is NMX_OK.
int NmxWriter::WriteHeader(int32_t userValue, int32_t *fieldOffset) {
    NmxHeader h;
    NmxInitHeader(&h, platform_, wide_, userValue);
    NmxValueWriter w = NewValues();
    const char *text = reinterpret_cast<const char *>(&h);
    // The first 62 bytes are copied as they lie in memory, so NmxHeader must keep them together at
    // its start. The numbers behind them go through the value writer one at a time, which keeps
    // struct padding out of the file.
    for (int i = 0; i < 62; ++i) w.Byte(static_cast<uint8_t>(text[i]));
    w.Int16(h.unitCode);
    w.Double(h.unitSize);
    // From masterIndex on, this order must stay the same as in PatchHeader, which rewrites these
    // values as one block.
    for (int32_t v : {h.reserved72, h.userValue, h.reserved80, h.masterIndex, h.infoList, h.thumbnail, h.bounds[0],
                      h.bounds[1], h.bounds[2], h.bounds[3], h.recordCount})
        w.Int32(v);
    // These bring the chunk's content to 180 bytes: 84 up to masterIndex, 32 for the eight patched
    // values and 64 zeros.
    for (int i = 0; i < 64; ++i) w.Byte(0);
    int32_t offset = -1;
    const int r = WriteChunk(NMX_CONT, w, &offset);
    // 8 bytes of chunk head, then 62 bytes of text, 2 for the unit code, 8 for the unit size and
    // 12 for three 32-bit values make 84 before masterIndex.
    if (fieldOffset) *fieldOffset = offset + 8 + 84;
    return r;
}

int NmxWriter::WriteColourManagement() {
    NmxValueWriter w = NewValues();
    NmxPutCmsSettings(w);
    return WriteChunk(NMX_NCMM, w, &slots_[22]);
}

// A missing or all-zero extent counts as nothing to store: no chunk is written, slot 23 keeps its
// value and the call still succeeds.
int NmxWriter::WriteExtent(const int32_t extent[4]) {
    if (!extent || (extent[0] == 0 && extent[1] == 0 && extent[2] == 0 && extent[3] == 0)) return NMX_OK;
    NmxValueWriter w = NewValues();
    NmxPutExtent(w, extent);
    return WriteChunk(NMX_XTNT, w, &slots_[23]);
}

int NmxWriter::WriteThumbnail(const void *data, int32_t size, int32_t *offset) {
    // A negative size would make the byte range below run backwards. Null data is accepted with
    // size 0, and the chunk then holds just the leading 32-bit value.
    if (size < 0 || (size && !data)) return NMX_BAD_ARGUMENT;
    NmxValueWriter w = NewValues();
    w.Int32(8);
    const uint8_t *b = static_cast<const uint8_t *>(data);
    w.bytes.insert(w.bytes.end(), b, b + size);
    return WriteChunk(NMX_DISP, w, offset);
}

// Fills in the values WriteHeader could not know yet. fieldOffset is the position WriteHeader
// returned, and the values must keep the header's order: master index, info, thumbnail, four
// bounds, record count.
int NmxWriter::PatchHeader(int32_t fieldOffset, int32_t masterIndex, const int32_t bounds[4], int32_t thumbnail,
                           int32_t info, int32_t recordCount) {
    NmxValueWriter w = NewValues();
    w.Int32(masterIndex);
    w.Int32(info);
    w.Int32(thumbnail);
    for (int i = 0; i < 4; ++i) {
        const int32_t v = bounds ? bounds[i] : 0;
        // The narrow form counts 1000 units to the inch where the wide one counts 254000, hence
        // the factor. Fractions are cut towards zero, so 381 becomes 1 and -381 becomes -1.
        w.Int32(wide_ ? v : static_cast<int32_t>(std::trunc(v * (1.0 / 254.0))));
    }
    w.Int32(recordCount);
    return WriteValuesAt(fieldOffset, w);
}

// Turns a stored table entry of kind 13 into a lens chunk. The entry's block is the raw image of a
// LensRecord, so the size test must pass before the copy; a wrong number, kind or size gives 257.
int NmxWriter::WriteLensChunk(int number) {
    const NmxRefTables::Procedure *p = tables_->GetProcedure(number);
    if (!p || p->kind != 13 || p->block.size() != sizeof(LensRecord)) return 257;
    LensRecord lens;
    // Copied into a real LensRecord because the block is a plain byte buffer with no promise of
    // the struct's alignment.
    std::memcpy(&lens, p->block.data(), sizeof lens);
    NmxValueWriter w = NewValues();
    NmxPutLensEntry(w, lens.containerKind, lens.page, lens.number, lens.containerOffset, lens.recordOffset,
                    lens.hasArea ? lens.area : nullptr);
    int32_t offset = -1;
    const int r = WriteChunk(NMX_PLNS, w, &offset);
    // The table learns the offset only after the chunk has been written, so a failed write does
    // not leave an entry pointing at it.
    if (r == NMX_OK) tables_->SetChunkOffset(13, number, offset);
    return r;
}

// Writes the chunk that describes the image data following it. On platform 4, images of kind BM
// and RI are announced as PM because their data is converted, while a stored file block keeps its
// kind.
int NmxWriter::WriteImageInfo(int kind, int detail, int32_t size, int32_t otherSize) {
    if (platform_ == 4) {
        if (kind == NMX_IMAGE_BM || kind == NMX_IMAGE_RI) kind = NMX_IMAGE_PM;
        else if (kind != NMX_IMAGE_FILE) return NMX_WRITE_FAILED;
    }
    NmxValueWriter w = NewValues();
    NmxPutImageInfo(w, static_cast<int16_t>(kind), static_cast<int16_t>(detail), size, otherSize);
    return WriteChunk(NMX_IMAG_INFO, w, nullptr);
}

// Stores a picture file as a list holding an info chunk and a data chunk. The file must stand at
// the picture's first byte. Kind and size are detected here; on platform 4 anything but a pixel
// map is converted on the way.
int NmxWriter::WriteImageFile(HMMIO file, int32_t *offset) {
    int kind = 0;
    int32_t dataSize = 0;
    if (!NmxDetectImageKind(file, &kind, &dataSize)) return 259;
    const bool mac = platform_ == 4 && kind != NMX_IMAGE_PM;
    // The converter writes through an HMMIO, so the metafile itself must be an mmio stream. The
    // test comes before the list is opened, so a refusal leaves the output untouched.
    if (mac && (stream_.flags & 0x0F) != META_KIND_MMIO) return NMX_WRITE_FAILED;
    int r = chunks_.OpenList(NMX_IMAG, offset);
    if (r != NMX_OK) return r;
    // The detected size leaves out the 14-byte file head: 1000 bytes of data give a file size of
    // 1014.
    const int32_t fileSize = dataSize + 14;
    // Remembered because a converted image has its sizes written over the ones in the info chunk,
    // which starts here.
    const int32_t infoAt = Tell();
    r = WriteImageInfo(kind, 0, fileSize, fileSize);
    if (r == NMX_OK) r = chunks_.OpenChunk(NMX_IMAG_DATA, nullptr);
    if (r == NMX_OK && mac) {
        // Converted straight into the metafile's own file; the sizes in 'info' then follow.
        BitmapRecordStream source = {static_cast<uint16_t>(kind == NMX_IMAGE_BM ? BMREC_BM : BMREC_RI), 0, file,
                                     static_cast<uint32_t>(fileSize)};
        BitmapRecordStream target = {BMREC_PM, 0, static_cast<HMMIO>(stream_.file), 0};
        r = NmxConvertImage(&source, &target, BMREC_SOURCE_LEAD);
        // The converter's own code is replaced: a failure with a BM source is reported as a read
        // error, with an RI source as a write error.
        if (r != NMX_OK) r = kind == NMX_IMAGE_BM ? NMX_READ_FAILED : NMX_WRITE_FAILED;
        // The chunk is closed even after a failed conversion, to keep the chunk nesting in step;
        // the earlier error wins over the result of closing.
        const int closed = chunks_.CloseChunk(NMX_IMAG_DATA);
        if (r == NMX_OK) r = closed;
        NmxValueWriter sizes = NewValues();
        sizes.Int32(static_cast<int32_t>(target.size));
        sizes.Int32(static_cast<int32_t>(target.size));
        // Skips the 8-byte chunk head, the 3 extra bytes of the wide form and the two 16-bit
        // values for kind and detail. With infoAt at 2000 the sizes are at 2012, or 2015 when
        // wide.
        if (r == NMX_OK) r = WriteValuesAt(infoAt + 8 + (wide_ ? 3 : 0) + 4, sizes);
    } else if (r == NMX_OK) {
        uint8_t head[14];
        if (kind == NMX_IMAGE_PM) {
            r = chunks_.CopyFromMmio(file, fileSize);
        } else if (mmioRead(file, reinterpret_cast<HPSTR>(head), 14) != 14) {
            r = NMX_READ_FAILED;
        } else {
            // In a BM head bytes 6 to 9 are the two reserved words, which can hold anything; they
            // are stored as zero. The rest of the head is kept, and the data is copied from just
            // behind it.
            std::memset(head + 6, 0, 4);
            r = chunks_.WriteBytes(head, 14);
            if (r == NMX_OK) r = chunks_.CopyFromMmio(file, dataSize);
        }
        const int closed = chunks_.CloseChunk(NMX_IMAG_DATA);
        if (r == NMX_OK) r = closed;
    }
    const int closed = chunks_.CloseChunk(NMX_IMAG);
    return r != NMX_OK ? r : closed;
}

// Goes through a temporary memory stream so that WriteImageFile can treat the engine's image like
// any picture file. The list's offset is then stored under entry number of table 5 or 8.
int NmxWriter::WriteEngineImage(const BmpImage *image, int tableKind, int number) {
    if (!image || image->type < 1 || image->type > 10 || (tableKind != 5 && tableKind != 8)) return NMX_WRITE_FAILED;
    if (!BmpCheckRIImage(image, 1)) return NMX_WRITE_FAILED;
    // The engine writes its one "RI" layout into a memory file, copied (or converted) from there.
    MetaStream memory;
    if (!OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &memory)) return NMX_NO_MEMORY;
    HMMIO h = static_cast<HMMIO>(memory.file);
    // The rewind matters: after writing, the stream stands at its end, and WriteImageFile reads
    // from the current position.
    int r = BmpWriteRI(h, image) && mmioSeek(h, 0, SEEK_SET) == 0 ? NMX_OK : NMX_WRITE_FAILED;
    int32_t offset = -1;
    if (r == NMX_OK) r = WriteImageFile(h, &offset);
    if (r == NMX_OK) r = tables_->SetChunkOffset(tableKind, number, offset);
    CloseMetaStream(&memory);
    // Closing the stream does not release its memory block, so it is freed here, and only after
    // the close.
    if (memory.memory) GlobalFree(memory.memory);
    return r;
}

// Copies a stored block byte for byte as an image of kind NMX_IMAGE_FILE, without looking at its
// format or converting it on any platform. Both sizes in the info chunk are the block's size.
int NmxWriter::WriteStoredBlock(uint32_t blockId, int number) {
    const LONG size = BlkGetSize(blockId);
    if (size < 0) return NMX_WRITE_FAILED;
    DWORD memoryOffset = 0;
    int isFile = 1;
    // The result has two meanings: with isFile set it is an open file handle, otherwise a memory
    // address to which memoryOffset must be added.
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
    // Only the file handle is ours to close; a memory address is left alone. This runs on failure
    // too, once the block has been opened.
    if (isFile) BlkClose(static_cast<HMMIO>(memory));
    if (r == NMX_OK) r = tables_->SetChunkOffset(8, number, offset);
    return r;
}

// Copies a held image into a memory stream and passes it to WriteImageFile, which finds kind and
// size by itself. The query at the start only decides whether the block can be read as an image.
int NmxWriter::WriteHeldImage(uint32_t blockId, int number) {
    uint16_t magic = 0;
    uint32_t size = 0;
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
    // The stream stands at its end after the write, so the current position is the length. A
    // length of zero is treated as failure.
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

// Writes the bitmap and, in the wide form, its mask into one image list. All bytes are prepared
// before the list is opened, so a bitmap that cannot be converted leaves nothing in the file. A
// mask that fails is dropped and the image goes without it.
int NmxWriter::WriteImageFromObject(UdxImage *image, int number) {
    if (!image) return NMX_WRITE_FAILED;
    BmpImage *mask = nullptr;
    const BmpImage *bitmap = UdxGetImageBitmapAndMask(image, &mask);
    std::vector<uint8_t> bytes, maskBytes;
    if (!EngineImageBytes(bitmap, &bytes)) return NMX_WRITE_FAILED;
    bool withMask = false;
    if (wide_ && mask) {
        // The mask goes packed where its runs are smaller than its rows (the pixel map
        // conversion of the other platform takes plain rows only).
        BmpImage *packed = platform_ != 4 && mask->bitsPerPixel == 1 ? UdxPackMaskImage(mask) : nullptr;
        withMask = EngineImageBytes(packed ? packed : mask, &maskBytes);
        // The packed copy belongs to this method and is no longer needed once its bytes are taken.
        // The mask and bitmap from the image object are not destroyed here.
        BmpDestroy(packed);
    }
    if (platform_ == 4) {
        // Stored as pixel maps, like every image of this platform ('info' then says 32).
        std::vector<uint8_t> pm;
        if (!PixMapBytes(bytes, &pm)) return NMX_WRITE_FAILED;
        bytes.swap(pm);
        if (withMask) {
            // pm holds the old RI bytes after the swap above and is resized and overwritten here.
            // If this fails, withMask turns false and the swapped bytes are not written.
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
            // The length covers the section's own 5-byte head, the kind byte and the length
            // itself: 100 image bytes give 105. The closing 255 is not counted.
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
