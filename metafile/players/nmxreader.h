/* Reading side of the binary metafile: the chunk reader (positions from the metafile's
 * first byte, typed reads through the byte-order converter, strings, chunk entry and
 * exit) and the record readers of the two coordinate sizes.
 *
 * The file is untrusted: every chunk must lie inside its parent and the file, every
 * record inside its chunk, and every value a record reader takes inside that record;
 * counts are checked against the bytes left before anything is allocated. */
#ifndef NORVA_PLAYERS_NMXREADER_H
#define NORVA_PLAYERS_NMXREADER_H

#include <windows.h>
#include <mmsystem.h>

#include <array>
#include <map>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "base/base.h"
#include "metafile/stream/mfstream.h"
#include "graphics/geometry/geometry.h"
#include "metafile/writers/mfwriters.h"

struct UdxImage;

class NmxChunkReader {
public:
    explicit NmxChunkReader(const MetaStream &stream);
    ~NmxChunkReader();
    NmxChunkReader(const NmxChunkReader &) = delete;
    NmxChunkReader &operator=(const NmxChunkReader &) = delete;

    int32_t Tell();
    int32_t Seek(int32_t position);
    int Read(void *buffer, int32_t count);
    int ReadShorts(int16_t *values, int count);
    int ReadLongs(int32_t *values, int count);
    int ReadDoubles(double *values, int count);
    /* A 16-bit length, then the bytes. The buffer (when size > 0) always ends with a
     * terminator inside it; with `out` set, the whole string is also handed back in a
     * new[] block the caller frees (delete[]), or the buffer itself when it held all. */
    int ReadString(char *buffer, int size, char **out);
    /* Enters the chunk at the position (-1: here); it must lie inside the file and,
     * when it starts inside the chunk entered before (a chunk of a list), inside that
     * one. Procedures are entered from inside pages. 0 or 350; a failure pushes nothing. */
    int Enter(int recordType, int32_t position);
    int EnterList(int recordType, int32_t position);
    int Leave(int recordType);
    int SetPlatform(int platformCode);
    int CopyToMmio(HMMIO target, int32_t length);
    /* The end of the innermost chunk entered (the file's end when none). */
    int32_t Limit() const;
    int Depth() const { return static_cast<int>(open_.size()); }
    /* Where the file starts in its stream: a position read (Tell) plus this is the
     * stream's own. */
    int32_t Origin() const { return origin_; }

private:
    int EnterAny(bool list, int recordType, int32_t position);

    NmxChunkFile *file_;
    NmxSwapReader *swap_ = nullptr;
    struct Open {
        NmxChunkHandle *handle;
        int32_t start, end;
    };
    std::vector<Open> open_;
    int32_t origin_ = 0;
    int32_t fileEnd_ = 0;
    std::vector<uint8_t> scratch_;
};

/* A record header as NextRecord found it. */
struct NmxRecordHead {
    int kind;
    int negated; /* the code was stored negated (16-bit files) */
    int32_t start, end;
};

/* A drawn object's lens as the drawing interface reads it (its lens attribute): the
 * kind, the key the host is later asked to draw beneath, and by kind the magnifying
 * factor or the colour lens's mode, rate and colours. */
struct NmxLensAttribute {
    uint8_t kind; /* 1 colour, 2 magnify */
    uint8_t pad[3];
    uint32_t key; /* the lens entry's number */
    union {
        int16_t factor; /* magnify: tenths */
        struct {
            uint8_t mode;
            uint8_t pad2;
            int16_t rate;
            ClrColor first;
            ClrColor second;
        } colour;
    };
    uint8_t pad3[8];
    int32_t frozen;
    int32_t viewX, viewY;
};
static_assert(sizeof(NmxLensAttribute) == 56, "a lens attribute is 56 bytes");
static_assert(offsetof(NmxLensAttribute, key) == 4, "lens key at 4");
static_assert(offsetof(NmxLensAttribute, colour.rate) == 10, "lens rate at 10");
static_assert(offsetof(NmxLensAttribute, colour.first) == 12, "first lens colour at 12");
static_assert(offsetof(NmxLensAttribute, colour.second) == 24, "second lens colour at 24");
static_assert(offsetof(NmxLensAttribute, frozen) == 44, "frozen flag at 44");

/* Attribute bundle of shape and text records; members point into it or are null.
 * Zeroed from the start: a field whose tagged parts are all missing leaves its record
 * as it was, and that must read as no fill, no outline, no lens. */
struct NmxAttributes {
    FillRecord fill = {};
    OutlineRecord outline = {};
    NmxLensAttribute lens = {};
    int hasFill = 0, hasOutline = 0, hasContainer = 0, hasLens = 0;
    int16_t containerProcedure = 0;
    uint8_t containerValue = 0;
};

/* One item of an object list: a lens or transform record's offset (types 1 and 3), or
 * a procedure whose own list is played (type 2). */
struct NmxListItem {
    int16_t type;
    int16_t kind;
    int32_t value;
};

/* A lens placement ('plns'): what to draw beneath a lens, from the start of its
 * container up to the lens object's record. */
struct NmxPlacement {
    int16_t type;   /* the container: 2 page, 9 layer, 4, 11, 12, 13 procedures */
    int16_t page;   /* a layer's page */
    int16_t number; /* the container's number */
    int32_t containerOffset;
    int32_t recordOffset;
    WorldRect area;
};

/* Reference data the player keeps, loaded through the reader. */
struct NmxPlayTables {
    NmxPlayTables() = default;
    ~NmxPlayTables();
    NmxPlayTables(const NmxPlayTables &) = delete;
    NmxPlayTables &operator=(const NmxPlayTables &) = delete;

    std::vector<int32_t> pages;      /* 'page' chunk offsets by page number - 1 */
    std::vector<int32_t> pageLists;  /* their object lists' 'rlst' offsets */
    std::vector<int32_t> procedures; /* 'proc' / 'plns' offsets by procedure number - 1 */
    std::vector<int32_t> procedureLists;
    std::vector<int32_t> bitmaps;    /* 'imag' offsets of two-colour patterns by number - 1 */
    /* Patterns read so far (memory blocks holding a device-independent bitmap file),
     * by number: each is read from the file once. */
    mutable std::map<int, MemHandle> bitmapBlocks;
    std::map<int32_t, std::vector<NmxListItem>> objectLists; /* by 'rlst' offset */
    std::vector<ClrColor> colours;
    std::vector<HalftoneScreen> screens;
    std::vector<std::array<int16_t, 6>> outlines;
    std::vector<std::array<uint8_t, 2>> outlineTypes;
    struct Pen {
        int32_t width;
        int16_t stretch;
        int32_t angle;
        AffineMatrix matrix;
    };
    std::vector<Pen> pens;
    std::vector<std::vector<uint16_t>> dashes;
    std::vector<std::array<int16_t, 2>> arrowPairs; /* start and end arrowhead numbers */
    /* Arrowhead blocks by number - 1 (memory blocks of the arrowhead layout), 0 for an
     * entry that could not be read: only outlines that use it fail. */
    std::vector<MemHandle> arrows;
    std::vector<int32_t> blocks; /* 'imag' list offsets of stored blocks by number - 1 */
    struct Font {
        int32_t face; /* the font manager's face the entry was matched to */
        uint32_t style;
    };
    std::vector<Font> fonts;
};

/* Whether the bytes are a device-independent bitmap file whose headers and pixel rows
 * lie inside them (the two-colour patterns the player hands on). */
bool NmxDibFileFits(const uint8_t *bytes, size_t size);

/* The font manager's style word of a stored 'rfnt' word: the seven bit fields stored in
 * the opposite order (16-bit files leave bits 29 to 31 clear). */
uint32_t NmxFontWordFromStored(uint32_t stored, int wide);

class NmxReader {
public:
    NmxReader(NmxChunkReader *chunks, double scale) : chunks_(chunks), scale_(scale) {}
    virtual ~NmxReader() = default;

    int Wide() const { return wide_; }
    /* Framing. NextRecord: 0 with *atEnd set at the end of the record stream (the current
     * stream end, the chunk's end, or a header that cannot be read or does not fit). */
    int NextRecord(NmxRecordHead *head, int *atEnd);
    int SkipRecord();
    int EndRecord();
    void SetStreamEnd(int32_t end) { streamEnd_ = end; }
    int32_t GetStreamEnd() const { return streamEnd_; }
    int32_t RecordEnd() const { return ends_.empty() ? chunks_->Limit() : ends_.back(); }

    /* Numbers, bounded by the record being read. */
    int Bytes(void *buffer, int32_t count);
    int Byte(uint8_t *value);
    int Short(int16_t *value);
    int Long(int32_t *value);
    virtual int ReadCoords(int32_t *values, int count) = 0;
    virtual int ReadAngles(int32_t *values, int count) = 0;
    virtual int ReadMatrix(AffineMatrix *matrix) = 0;
    int ReadCoord(int32_t *value) { return ReadCoords(value, 1); }
    int ReadRect(WorldRect *rect);
    /* A 16-bit count n, n points and n node bytes. */
    int ReadPath(std::vector<POINT> *points, std::vector<uint8_t> *nodes);
    int ReadString(std::vector<char> *text);
    /* A 16-bit count n, n character codes and n points. */
    int ReadCharacters(std::vector<uint16_t> *codes, std::vector<POINT> *points);

    /* A tagged structure: 32-bit files read tags (255 ends, unknown tags and the rest of
     * known ones are skipped by their length); 16-bit files call parts 1 to count. */
    template <class Part>
    int Structure(int count, Part &&part);

    /* Elements. */
    int ReadColour(ClrColor *colour);
    int ReadAttributes(const NmxPlayTables &tables, NmxAttributes *attributes);
    int ReadFill(const NmxPlayTables &tables, FillRecord *fill);
    int Outline(const NmxPlayTables &tables, int number, OutlineRecord *outline) const;

    /* Index chunks and tables. */
    int ReadMasterIndex(int32_t at, int32_t slots[NMX_MASTER_SLOTS]);
    int ReadPageIndex(int32_t at, std::vector<int32_t> *pages, std::vector<int32_t> *lists);
    int ReadProcIndex(int32_t at, std::vector<int32_t> *procedures, std::vector<int32_t> *lists);
    /* An 'ixtl' chunk of table kind `kind`: its offsets. */
    int ReadTableList(int32_t at, int kind, std::vector<int32_t> *offsets);
    /* The two-colour pattern `number` (table kind 5) as a memory block holding a
     * device-independent bitmap file, read once and kept in the tables. */
    int LoadBitmap(const NmxPlayTables &tables, int number, MemHandle *block);
    /* The 'rlst' chunk at the offset. */
    int LoadObjectList(int32_t at, std::vector<NmxListItem> *items);
    /* The 'plns' chunk at the offset. */
    int ReadPlacementHeader(int32_t at, NmxPlacement *placement);
    int ReadEffectIndex(int32_t at, std::vector<int32_t> *blocks);
    /* The image of the 'imag' list at the offset: its 'info' (kind 16) and 'data', and
     * the mask's 'info' and 'mask' when they follow. A new image, or null. */
    UdxImage *ReadImage(int32_t at);
    /* Enters the 'imag' list of a stored file at the offset, its 'info' (kind 0) and its
     * 'data': the stream is then at the data, *length bytes of it. The caller leaves the
     * chunks entered, also on failure. */
    int EnterStoredFile(int32_t at, int32_t *length);
    int LoadColourTable(int32_t at, std::vector<ClrColor> *colours);
    int LoadScreenTable(int32_t at, std::vector<HalftoneScreen> *screens);
    int LoadOutlineTable(int32_t at, NmxPlayTables *tables);
    int LoadOutlineTypeTable(int32_t at, NmxPlayTables *tables);
    int LoadPenTable(int32_t at, NmxPlayTables *tables);
    int LoadDashTable(int32_t at, NmxPlayTables *tables);
    int LoadArrowPairs(int32_t at, NmxPlayTables *tables);
    /* The arrowheads that the 'ixtl' at `at` lists, each into its own block. */
    int LoadArrows(int32_t at, NmxPlayTables *tables);
    /* The fonts listed by the 'ixtl' chunk of table kind 7, matched through the font
     * manager's match list (noDialog and parent are the match options). */
    int LoadFonts(int32_t at, int noDialog, HWND parent, NmxPlayTables *tables);
    /* A font reference: its number(s), the size and the angle; *font is the entry. */
    int ReadFontReference(const NmxPlayTables &tables, const NmxPlayTables::Font **font, int32_t *size,
                          int32_t *angle, bool matrixFollows);

    NmxChunkReader *Chunks() { return chunks_; }
    /* 0 when that many bytes are left in the record (or field) being read. */
    int Need(int64_t bytes);

protected:
    UdxImage *ReadImageList(int32_t at);
    /* The 'info' chunk here: the data kind and size. */
    int ReadImageInfo(int16_t *kind, int32_t *size);
    template <class Entry>
    int Table(int32_t at, int recordType, Entry &&entry);
    /* The chunk at `at`: a count, then that many entries of at least `least` bytes each,
     * read by entry(); the chunk is left whatever happened. */
    template <class Entry>
    int Counted(int32_t at, int chunkType, int least, Entry &&entry);
    /* The table's entries into the emptied list, each read by read(&entry) from a zeroed
     * one and kept when read whole. */
    template <class T, class Read>
    int TableInto(int32_t at, int recordType, std::vector<T> *into, Read &&read);
    /* A pattern fill's tile structure: its size, the first row and column, the shift of
     * every other row or column and the flags (bits 0 to 3). */
    template <class Fill>
    int ReadTile(Fill *fill);

    NmxChunkReader *chunks_;
    double scale_;
    int wide_ = 0;
    std::vector<int32_t> ends_;
    int32_t streamEnd_ = -1;
};

class NmxReader32 : public NmxReader {
public:
    NmxReader32(NmxChunkReader *chunks, double scale) : NmxReader(chunks, scale) { wide_ = 1; }
    int ReadCoords(int32_t *values, int count) override;
    int ReadAngles(int32_t *values, int count) override;
    int ReadMatrix(AffineMatrix *matrix) override;
};

class NmxReader16 : public NmxReader {
public:
    NmxReader16(NmxChunkReader *chunks, double scale) : NmxReader(chunks, scale) {}
    int ReadCoords(int32_t *values, int count) override;
    int ReadAngles(int32_t *values, int count) override;
    int ReadMatrix(AffineMatrix *matrix) override;
};

template <class Part>
int NmxReader::Structure(int count, Part &&part) {
    if (!wide_) {
        for (int n = 1; n <= count; ++n) {
            const int r = part(n);
            if (r != NMX_OK) return r;
        }
        return NMX_OK;
    }
    for (;;) {
        const int32_t start = chunks_->Tell();
        uint8_t tag = 0;
        int r = Byte(&tag);
        if (r != NMX_OK) return r;
        if (tag == 255) return NMX_OK;
        int16_t length = 0;
        if ((r = Short(&length)) != NMX_OK) return r;
        const int32_t end = start + static_cast<uint16_t>(length);
        if (static_cast<uint16_t>(length) < 3 || end > RecordEnd()) return NMX_READ_FAILED;
        ends_.push_back(end);  // the field bounds its own reads
        r = tag >= 1 && tag <= count ? part(tag) : NMX_OK;
        ends_.pop_back();
        if (r != NMX_OK) return r;
        if (chunks_->Seek(end) != end) return NMX_READ_FAILED;
    }
}

#endif
