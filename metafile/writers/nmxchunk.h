/* The binary metafile's chunk layer: a RIFF chunk file over a metafile stream, the
 * byte-order converters for big-endian ("RIFX") files, and the chunk writer that the
 * metafile writer uses for every byte it puts into the file.
 *
 * Chunk headers are always written and read by hand over the stream's read, seek and
 * write operations (the same bytes the platform's multimedia I/O would make), so every
 * stream kind works and chunk sizes can be swapped. */
#ifndef NORVA_METAFILE_WRITERS_NMXCHUNK_H
#define NORVA_METAFILE_WRITERS_NMXCHUNK_H

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>

#include "base/base.h"
#include "metafile/stream/mfstream.h"
#include "metafile/writers/nmxrecstack.h"

/* A chunk handle, laid out as the platform's chunk information record. */
struct NmxChunkHandle {
    uint32_t id;
    uint32_t size;
    uint32_t listType;
    uint32_t dataOffset;
    uint32_t flags; /* NMX_CHUNK_DIRTY: created for writing */
};
static_assert(sizeof(NmxChunkHandle) == 20, "a chunk handle is the 20-byte chunk information record");
constexpr uint32_t NMX_CHUNK_DIRTY = 0x0010;

/* Reads or writes count 32-bit values (chunk sizes) in the file's byte order; 0 or a
 * failure number. */
typedef int (*NmxSizeConverter)(void *context, int32_t *values, int count);

class NmxChunkFile {
public:
    NmxChunkFile(const MetaStream &stream, int platformCode);
    virtual ~NmxChunkFile() = default;

    virtual NmxChunkHandle *CreateChunkHeader(uint32_t listId, int recordType);
    virtual NmxChunkHandle *DescendHeader(NmxChunkHandle *parent, uint32_t id, uint32_t listType);
    virtual int MatchesType(const NmxChunkHandle *header, int recordType) const;
    virtual int32_t HeaderOffset(const NmxChunkHandle *handle) const;
    virtual int32_t Tell();
    virtual NmxChunkHandle *CreateRiff(int recordType);
    virtual NmxChunkHandle *CreateList(int recordType);
    virtual NmxChunkHandle *CreateChunk(int recordType);
    virtual NmxChunkHandle *Enter(NmxChunkHandle *parent, int recordType);
    virtual NmxChunkHandle *EnterList(NmxChunkHandle *parent, int recordType);
    virtual NmxChunkHandle *EnterRiff(NmxChunkHandle *parent, int recordType);
    /* Fixes size and pad of a chunk created for writing, or skips past a chunk entered
     * for reading; frees the handle either way. 0 or 301. */
    virtual int Ascend(NmxChunkHandle *handle);
    virtual int32_t Seek(int32_t offset, int origin);
    virtual int32_t Read(void *buffer, int32_t count);
    virtual int32_t Write(const void *buffer, int32_t count);
    virtual void SetSizeConverter(NmxSizeConverter converter, void *context);

    uint32_t ContainerId() const { return containerId_; }

protected:
    int ReadSize(int32_t *size);
    int WriteSize(int32_t size);

    MetaStream stream_;
    NmxSizeConverter converter_ = nullptr;
    void *converterContext_ = nullptr;
    uint32_t containerId_;
    uint32_t listId_;
};

/* Over a multimedia-I/O stream of the Windows platform code 0, and while no size
 * converter is installed, the platform's chunk operations create, enter and leave the
 * chunks (manual mode off); otherwise the base class does it by hand. */
class NmxRiffFile : public NmxChunkFile {
public:
    NmxRiffFile(const MetaStream &stream, int platformCode);
    NmxChunkHandle *DescendHeader(NmxChunkHandle *parent, uint32_t id, uint32_t listType) override;
    NmxChunkHandle *CreateRiff(int recordType) override;
    NmxChunkHandle *CreateList(int recordType) override;
    NmxChunkHandle *CreateChunk(int recordType) override;
    int Ascend(NmxChunkHandle *handle) override;
    void SetSizeConverter(NmxSizeConverter converter, void *context) override;
    /* Flushes a multimedia-I/O file; 0 or 301. */
    virtual int Flush();
    int ManualMode() const { return manual_; }

private:
    NmxChunkHandle *CreateThroughMmio(uint32_t listId, int recordType, UINT flag);
    int manual_ = 1;
    HMMIO mmio_ = nullptr;
};

/* Writing side of the byte-order converter: swaps every value before it is written and
 * installs itself as the chunk file's size converter while it lives. */
class NmxSwapWriter {
public:
    explicit NmxSwapWriter(NmxChunkFile *file);
    ~NmxSwapWriter();
    NmxSwapWriter(const NmxSwapWriter &) = delete;
    NmxSwapWriter &operator=(const NmxSwapWriter &) = delete;
    int WriteShorts(const int16_t *values, int count);
    int WriteLongs(const int32_t *values, int count);
    int WriteDoubles(const double *values, int count);

private:
    int Swapped(const void *values, int count, int width);
    NmxChunkFile *file_;
    uint64_t *scratch_ = nullptr;
    int capacity_ = 0;
};

/* Reading side: reads, then swaps in place; 350 when fewer bytes arrive. */
class NmxSwapReader {
public:
    explicit NmxSwapReader(NmxChunkFile *file);
    ~NmxSwapReader();
    NmxSwapReader(const NmxSwapReader &) = delete;
    NmxSwapReader &operator=(const NmxSwapReader &) = delete;
    int ReadShorts(int16_t *values, int count);
    int ReadLongs(int32_t *values, int count);
    int ReadDoubles(double *values, int count);

private:
    NmxChunkFile *file_;
};

/* Reverses the bytes of each value of the given width (2, 4 or 8). */
void NmxSwapBytes(void *values, int count, int width);

class NmxChunkWriter {
public:
    NmxChunkWriter(const MetaStream &stream, int platformCode);
    ~NmxChunkWriter();
    NmxChunkWriter(const NmxChunkWriter &) = delete;
    NmxChunkWriter &operator=(const NmxChunkWriter &) = delete;

    int BigEndian() const { return swap_ != nullptr; }
    /* Positions count from the chunk file's position when the writer was made. */
    int32_t Tell();
    int32_t Seek(int32_t position);
    int WriteBytes(const void *buffer, int32_t count);
    int WriteShorts(const int16_t *values, int count);
    int WriteLongs(const int32_t *values, int count);
    int WriteDoubles(const double *values, int count);
    int WriteCountedString(const char *text, int length);
    int OpenRiff(int recordType, int32_t *offset);
    int OpenList(int recordType, int32_t *offset);
    int OpenChunk(int recordType, int32_t *offset);
    /* Pops the innermost chunk; 301 for a wrong type (the chunk stays unfinished), an
     * empty stack or a failed ascent. */
    int CloseChunk(int recordType);
    uint32_t OpenChunks() const { return open_.GetCount(); }
    /* Copies up to length bytes from a multimedia-I/O file in runs of at most 8192
     * bytes; a read that gives nothing ends the copy early with 0. */
    int CopyFromMmio(HMMIO source, int32_t length);
    NmxChunkFile *File() { return file_; }

private:
    int Open(NmxChunkHandle *handle, int32_t *offset);
    uint8_t *Scratch(uint32_t size);
    void ReleaseScratch();

    NmxSwapWriter *swap_ = nullptr;
    NmxRiffFile *file_ = nullptr;
    RecordStack open_;
    int32_t origin_ = 0;
    uint32_t scratchSize_ = 0;
    MemHandle scratch_ = 0;
    uint8_t *scratchAddress_ = nullptr;
};

#endif
