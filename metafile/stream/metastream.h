/* MetaStream: one byte stream over four kinds of source, used by the metafile writers
 * and players. Kinds (the low four bits of the flags):
 *   1 + 0x100  an mmio handle the caller opened and keeps (source: the HMMIO)
 *   1 + 0x80   a growable memory file in a global block (source: the block when reading)
 *   1          an mmio file opened by name (source: the name)
 *   2          a buffered standard-I/O file opened by name (source: the name)
 * 128 alone is taken as 129. For kind 1 `file` is an HMMIO on which the mmio chunk
 * functions may be called; otherwise only the three function pointers are used. */
#ifndef NORVA_METAFILE_STREAM_METASTREAM_H
#define NORVA_METAFILE_STREAM_METASTREAM_H

#include <cstdint>

typedef int32_t (*MetaStreamReadProc)(void *file, void *buffer, int32_t count);
typedef int32_t (*MetaStreamSeekProc)(void *file, int32_t origin, int32_t offset);
typedef int32_t (*MetaStreamWriteProc)(void *file, const void *buffer, int32_t count);

constexpr uint32_t META_KIND_MMIO = 1;
constexpr uint32_t META_KIND_STDIO = 2;
constexpr uint32_t META_MEMORY = 0x80;
constexpr uint32_t META_CALLER_HANDLE = 0x100;
constexpr uint32_t META_MEMORY_STREAM = META_KIND_MMIO | META_MEMORY;        /* 129 */
constexpr uint32_t META_HANDLE_STREAM = META_KIND_MMIO | META_CALLER_HANDLE; /* 257 */

/* Step by which a written memory file grows. */
constexpr uint32_t META_MEMORY_STEP = 8192;

struct MetaStream {
    uint32_t flags;
    void *file;          /* HMMIO or FILE*; null when closed */
    void *memory;        /* HGLOBAL of a memory file; after closing, the block as it stands */
    void *detached;      /* the caller's HMMIO, handed back by CloseMetaStream */
    MetaStreamReadProc read;   /* bytes read, 0 at the end, -1 on failure */
    MetaStreamSeekProc seek;   /* new position from the start, or -1; origin 0, 1 or 2 */
    MetaStreamWriteProc write; /* bytes written or -1 */
    int32_t origin;      /* position of the file when the stream was opened */
};
static_assert(sizeof(void *) != 4 || sizeof(MetaStream) == 32, "the stream record is eight 32-bit fields");

/* Zero-fills the record and opens the source; 1 on success, 0 on failure (the record
 * then holds zeros apart from flags). A nonzero reading switch opens for reading. */
int OpenMetaStream(void *source, uint32_t flags, int reading, MetaStream *stream);
/* Flushes and closes; a caller's handle stays open (in `detached`), a memory block stays
 * allocated and locked once (in `memory`) and belongs to the caller. Safe to repeat. */
void CloseMetaStream(MetaStream *stream);

#endif
