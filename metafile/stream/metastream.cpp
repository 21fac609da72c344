// The metafile stream. Memory files go through this file's own mmio I/O procedure: the
// system's memory procedure is not relied on to grow its block (under some platforms a
// write past the end reports success and the bytes are lost), and a handle of our own
// procedure is still an ordinary HMMIO, so the chunk functions work on it.
#include "metafile/stream/metastream.h"

#include <windows.h>
#include <mmsystem.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace {

/* A memory file: the block stays locked once while the file is open. */
struct MemoryFile {
    HGLOBAL block;
    // Address from GlobalLock. Grow may change both this and the block handle, so neither may be
    // kept elsewhere across a write.
    uint8_t *bytes;
    uint32_t capacity;
    uint32_t end;   /* bytes in the file */
    uint32_t step;  /* growth step, 0 for a file that does not grow */
    // Decides who cleans up: a caller's block is unlocked on closing and never freed here, while a
    // block allocated here passes to the stream's user still locked.
    bool callerBlock;
};

const FOURCC kMemoryProcId = mmioFOURCC('N', 'V', 'M', 'F');

// Rounds the size up to whole steps: 8193 bytes needed gives (8193 + 8191) / 8192 * 8192 = 16384.
// The limit keeps positions within a signed LONG. On failure the capacity and the bytes already
// written stay as they were.
bool Grow(MemoryFile *mf, uint64_t needed) {
    if (mf->step == 0 || needed > 0x7FFFFFFFu) return false;
    const uint64_t size = (needed + mf->step - 1) / mf->step * mf->step;
    // A locked movable block cannot be moved, so the lock is dropped for the reallocation and
    // taken again afterwards, on the old block if the reallocation failed.
    GlobalUnlock(mf->block);
    HGLOBAL moved = GlobalReAlloc(mf->block, static_cast<SIZE_T>(size), GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (moved) mf->block = moved;
    mf->bytes = static_cast<uint8_t *>(GlobalLock(mf->block));
    if (!moved || !mf->bytes) return false;
    // Keeps the space past the old capacity zero, so a gap left by seeking past the end and
    // writing there reads back as zeros.
    std::memset(mf->bytes + mf->capacity, 0, static_cast<size_t>(size - mf->capacity));
    mf->capacity = static_cast<uint32_t>(size);
    return true;
}

// Serves the messages mmio sends for a memory file. The position lives in lDiskOffset, which each
// transfer and seek must update itself; the rest of the state is in the MemoryFile whose pointer
// came in through adwInfo[0].
LRESULT CALLBACK MemoryIOProc(LPSTR info, UINT message, LPARAM param1, LPARAM param2) {
    MMIOINFO *mi = reinterpret_cast<MMIOINFO *>(info);
    MemoryFile *mf = reinterpret_cast<MemoryFile *>(mi->adwInfo[0]);
    if (!mf) return message == MMIOM_OPEN ? MMIOERR_CANNOTOPEN : -1;
    const uint32_t pos = static_cast<uint32_t>(mi->lDiskOffset);
    switch (message) {
    case MMIOM_OPEN:
        mi->lDiskOffset = 0;
        return MMSYSERR_NOERROR;
    case MMIOM_CLOSE:
        return MMSYSERR_NOERROR;
    case MMIOM_READ: {
        const LONG count = static_cast<LONG>(param2);
        if (count < 0) return -1;
        // A growable file may be positioned past its end; without the test the unsigned
        // subtraction would wrap to a huge count.
        const uint32_t left = pos < mf->end ? mf->end - pos : 0;
        const uint32_t n = static_cast<uint32_t>(count) < left ? static_cast<uint32_t>(count) : left;
        if (n) std::memcpy(reinterpret_cast<void *>(param1), mf->bytes + pos, n);
        mi->lDiskOffset = static_cast<LONG>(pos + n);
        return static_cast<LRESULT>(n);
    }
    case MMIOM_WRITE:
    case MMIOM_WRITEFLUSH: {
        const LONG count = static_cast<LONG>(param2);
        if (count < 0) return -1;
        uint64_t want = static_cast<uint64_t>(pos) + static_cast<uint32_t>(count);
        // With a fixed block of 100 bytes, position 95 and a count of 10, want is 105, Grow
        // refuses, want becomes 100 and 5 bytes are written.
        if (want > mf->capacity && !Grow(mf, want)) {
            // A file that cannot grow takes what fits; nothing fits gives a failure.
            if (mf->step != 0 || pos >= mf->capacity) return -1;
            want = mf->capacity;
        }
        const uint32_t n = static_cast<uint32_t>(want - pos);
        if (n) std::memcpy(mf->bytes + pos, reinterpret_cast<const void *>(param1), n);
        mi->lDiskOffset = static_cast<LONG>(pos + n);
        // Overwriting earlier bytes must not shorten the file, so the end only moves forward.
        if (pos + n > mf->end) mf->end = pos + n;
        return static_cast<LRESULT>(n);
    }
    case MMIOM_SEEK: {
        // The sum is kept in 64 bits so that the range check below sees an overflow instead of a
        // wrapped position.
        int64_t target = static_cast<LONG>(param1);
        switch (static_cast<int>(param2)) {
        case SEEK_SET: break;
        case SEEK_CUR: target += pos; break;
        case SEEK_END: target += mf->end; break;
        default: return -1;
        }
        // A growable file may seek beyond its capacity, as memory is added by the next write; a
        // fixed block has no position past its size.
        if (target < 0 || target > 0x7FFFFFFF || (mf->step == 0 && target > mf->capacity)) return -1;
        mi->lDiskOffset = static_cast<LONG>(target);
        return static_cast<LRESULT>(target);
    }
    default:
        return -1;
    }
}

bool MemoryProcInstalled() {
    // The static runs the installation once, on the first memory file opened, and a failed result
    // is kept as well.
    static const bool installed = mmioInstallIOProc(kMemoryProcId, MemoryIOProc, MMIO_INSTALLPROC) != nullptr;
    return installed;
}

int32_t MmioRead(void *file, void *buffer, int32_t count) {
    return mmioRead(static_cast<HMMIO>(file), static_cast<HPSTR>(buffer), count);
}

int32_t MmioWrite(void *file, const void *buffer, int32_t count) {
    return mmioWrite(static_cast<HMMIO>(file), static_cast<const char *>(buffer), count);
}

// The stream's procedure takes the origin before the offset, mmioSeek the other way round.
int32_t MmioSeek(void *file, int32_t origin, int32_t offset) {
    if (origin < 0 || origin > 2) return -1;
    return mmioSeek(static_cast<HMMIO>(file), offset, origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END);
}

int32_t StdioRead(void *file, void *buffer, int32_t count) {
    if (count < 0) return -1;
    if (count == 0) return 0;
    // One item of count bytes, so a short read counts as no item and returns -1, where MmioRead
    // would return the bytes it got. A zero count is answered above because fread returns 0 for
    // it.
    return std::fread(buffer, static_cast<size_t>(count), 1, static_cast<FILE *>(file)) == 1 ? count : -1;
}

int32_t StdioWrite(void *file, const void *buffer, int32_t count) {
    if (count < 0) return -1;
    if (count == 0) return 0;
    return std::fwrite(buffer, static_cast<size_t>(count), 1, static_cast<FILE *>(file)) == 1 ? count : -1;
}

int32_t StdioSeek(void *file, int32_t origin, int32_t offset) {
    FILE *f = static_cast<FILE *>(file);
    switch (origin) {
    case 0:
        return std::fseek(f, offset, SEEK_SET) == 0 ? offset : -1;
    case 1: {
        // fseek reports only success, so the new position is worked out from the old one.
        const long before = std::ftell(f);
        if (before < 0 || std::fseek(f, offset, SEEK_CUR) != 0) return -1;
        return static_cast<int32_t>(before + offset);
    }
    case 2:
        return std::fseek(f, offset, SEEK_END) == 0 ? static_cast<int32_t>(std::ftell(f)) : -1;
    default:
        return -1;
    }
}

// The new MemoryFile belongs to the handle once mmioOpen succeeds; CloseMetaStream deletes it, not
// the close message. On failure everything taken here is undone.
HMMIO OpenMemoryFile(HGLOBAL callerBlock, int reading, HGLOBAL *blockOut) {
    if (!MemoryProcInstalled()) return nullptr;
    if (reading && !callerBlock) return nullptr;
    MemoryFile *mf = new (std::nothrow) MemoryFile{};
    if (!mf) return nullptr;
    if (reading) {
        mf->block = callerBlock;
        mf->callerBlock = true;
        mf->capacity = static_cast<uint32_t>(GlobalSize(callerBlock));
        // A block does not record how much was written to it: 20000 bytes written here leave a
        // block of at least 24576, and reading it runs on into the zeros.
        mf->end = mf->capacity;
    } else {
        mf->block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, META_MEMORY_STEP);
        mf->capacity = META_MEMORY_STEP;
        mf->step = META_MEMORY_STEP;
    }
    mf->bytes = mf->block ? static_cast<uint8_t *>(GlobalLock(mf->block)) : nullptr;
    HMMIO file = nullptr;
    if (mf->bytes) {
        MMIOINFO info = {};
        info.fccIOProc = kMemoryProcId;
        info.adwInfo[0] = reinterpret_cast<DWORD>(mf);
        file = mmioOpen(nullptr, &info, MMIO_READWRITE);
    }
    if (!file) {
        if (mf->bytes) GlobalUnlock(mf->block);
        if (!mf->callerBlock && mf->block) GlobalFree(mf->block);
        delete mf;
        return nullptr;
    }
    *blockOut = mf->block;
    return file;
}

}  // namespace

int OpenMetaStream(void *source, uint32_t flags, int reading, MetaStream *stream) {
    if (!stream) return 0;
    std::memset(stream, 0, sizeof *stream);
    // 128 alone has zero in its low four bits and would reach the default case.
    if (flags == META_MEMORY) flags = META_MEMORY_STREAM;
    stream->flags = flags;

    void *file = nullptr;
    switch (flags & 0xF) {
    case META_KIND_MMIO:
        // Tested before the memory bit, in the same order as in CloseMetaStream, so that both
        // treat flags with both bits set alike.
        if (flags & META_CALLER_HANDLE) {
            MMIOINFO info;
            // mmioGetInfo serves as the check that the source is an open mmio handle.
            if (!source || mmioGetInfo(static_cast<HMMIO>(source), &info, 0) != MMSYSERR_NOERROR) return 0;
            file = source;
        } else if (flags & META_MEMORY) {
            HGLOBAL block = nullptr;
            file = OpenMemoryFile(static_cast<HGLOBAL>(source), reading, &block);
            if (file) stream->memory = block;
        } else {
            if (!source) return 0;
            file = mmioOpen(static_cast<LPSTR>(source), nullptr,
                            reading ? MMIO_READ : MMIO_CREATE | MMIO_READWRITE);
        }
        if (!file) return 0;
        stream->read = MmioRead;
        stream->seek = MmioSeek;
        stream->write = MmioWrite;
        break;
    case META_KIND_STDIO:
        if (!source) return 0;
        file = std::fopen(static_cast<const char *>(source), reading ? "rb" : "w+b");
        if (!file) return 0;
        stream->read = StdioRead;
        stream->seek = StdioSeek;
        stream->write = StdioWrite;
        break;
    default:
        return 0;
    }
    stream->file = file;
    // A move of 0 from the current position only reports it: 0 for a file just opened, the present
    // position for a caller's handle.
    stream->origin = stream->seek(file, 1, 0);
    return 1;
}

void CloseMetaStream(MetaStream *stream) {
    if (!stream || !stream->file) return;
    const uint32_t flags = stream->flags;
    if ((flags & 0xF) == META_KIND_STDIO) {
        FILE *f = static_cast<FILE *>(stream->file);
        std::fflush(f);
        std::fclose(f);
    } else {
        HMMIO file = static_cast<HMMIO>(stream->file);
        // Buffered bytes must reach the file while it is open; a caller's handle gets nothing more
        // than this.
        mmioFlush(file, 0);
        if (flags & META_CALLER_HANDLE) {
            stream->detached = file;
        } else if (flags & META_MEMORY) {
            MMIOINFO info = {};
            // The record's pointer has to be fetched before mmioClose, after which the handle is
            // no longer valid.
            mmioGetInfo(file, &info, 0);
            MemoryFile *mf = reinterpret_cast<MemoryFile *>(info.adwInfo[0]);
            mmioClose(file, 0);
            if (mf) {
                // Grow may have replaced the handle stored at opening, so the current one is taken
                // from the record.
                stream->memory = mf->block;
                // A written block stays locked once for its new owner; a caller's block
                // read here is given back as it came.
                if (mf->callerBlock) GlobalUnlock(mf->block);
                delete mf;
            }
        } else {
            mmioClose(file, 0);
        }
    }
    // Makes a second call return at once, while memory and detached stay readable.
    stream->file = nullptr;
}
