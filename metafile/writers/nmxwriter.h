/* The binary metafile writer: turns the binary-metafile driver's calls into the chunks
 * and records of the metafile. NmxWriter16 writes 16-bit files (thousandths of an
 * inch, codes negated), NmxWriter32 32-bit files (internal units, tagged sections).
 *
 * A record's body is built in memory first, so its framing is known before a byte is
 * written: a record longer than 32767 bytes gets the long form (int16 -1, int32 size,
 * then the code) rather than a wrapped size. A record whose body fails is still written
 * whole and well framed (values it could not hold as zeros) and the failure returned,
 * so the file stays walkable. */
#ifndef NORVA_METAFILE_WRITERS_NMXWRITER_H
#define NORVA_METAFILE_WRITERS_NMXWRITER_H

#include <cstdint>

#include "graphics/bitmap/bitmap.h"
#include "graphics/records/records.h"
#include "metafile/stream/mfstream.h"
#include "drawing/helpers/drawhelpers.h"
#include "graphics/geometry/geometry.h"
#include "metafile/writers/nmxchunk.h"
#include "metafile/writers/nmxformat.h"
#include "metafile/writers/nmxrecstack.h"
#include "metafile/writers/nmxreftables.h"
#include "metafile/writers/nmxstats.h"

/* Options from the driver: platform code (0 or 2 Windows, 4 Macintosh) first, the
 * statistics switch fifth. */
struct NmxWriterOptions {
    int32_t platform;
    int32_t reserved[3];
    int32_t statistics;
    int32_t more[3];
};

/* A lens on a drawn object. */
struct NmxLens {
    uint8_t kind;   /* 1 and 2 stored; 0, 6 and 7 refused */
    uint8_t mode;
    int16_t rate;
    ClrColor colour;
    int16_t factor;
    int16_t hasArea;
    int32_t area[4];
};

/* The container fill of a drawn object: the procedure whose drawing fills it. */
struct NmxContainerFill {
    uint32_t key;
    uint32_t value;
    int32_t option;
};

/* The style of a drawn object; null parts are absent. */
struct NmxStyle {
    const FillRecord *fill = nullptr;        /* present when its type is not 0 */
    const OutlineRecord *outline = nullptr;  /* present when its kind has bit 0 clear */
    const NmxLens *lens = nullptr;           /* present when its kind is not 0 */
    int canvas = 0;
    const NmxContainerFill *container = nullptr;
};

/* A font as records refer to it: face and style find the 'rfnt' entry. With `multi`
 * set, 32-bit files add the second and third face. */
struct NmxFontRef {
    int32_t face;
    uint32_t style;
    int32_t multi;
    int32_t face2;
    uint32_t style2;
    int32_t face3;
    uint32_t style3;
    int32_t size; /* internal units */
};

/* Clip shapes: 0 empty, 1 and 2 bands, 3 rectangle, 4 path. */
struct NmxClipShape {
    int16_t kind;
    int32_t values[4];        /* band limits (two) or the rectangle (four) */
    const int32_t *points;    /* path */
    const uint8_t *nodes;
    int count;
};

/* Container stack entry. */
struct NmxContainerEntry {
    int32_t kind;   /* 2 page, 9 layer, 4 procedure, 0 embedded marker */
    int16_t page;   /* for a layer, else -1 */
    int32_t marker;
    int32_t value;  /* a marker's record offset */
    int16_t number; /* page, layer or procedure number; a marker's embedded kind */
};

class NmxWriter {
public:
    NmxWriter(const MetaStream &stream, NmxRefTables *tables, void *host, const NmxWriterOptions *options,
              int wide);
    virtual ~NmxWriter();
    NmxWriter(const NmxWriter &) = delete;
    NmxWriter &operator=(const NmxWriter &) = delete;

    int Wide() const { return wide_; }
    int Platform() const { return platform_; }
    NmxChunkWriter &Chunks() { return chunks_; }
    NmxRefTables *Tables() { return tables_; }
    int32_t Tell() { return chunks_.Tell(); }

    /* Value mappers. */
    static int MapKind1to3(int v) { return v >= 1 && v <= 3 ? v : 0; }
    static int MapLensKind(int v) { return v == 1 || v == 2 ? v : v == 6 ? 3 : v == 7 ? 4 : 0; }
    static int MapColourModel(int v) { return v >= 1 && v <= 9 ? v : 255; }
    static int MapPaletteType(int v) { return v >= 1 && v <= 6 ? v : 0; }
    static int MapTriState(int v) { return v == 0 ? 0 : v == 1 ? 1 : 2; }
    static int MapTriStateAlt(int v) { return v == 0 ? 0 : v == 2 ? 2 : 1; }
    static int MapScreenKind(int v) { return v >= 1 && v <= 3 ? v : 0; }
    static int MapTileFlags(int v) { return v & 0x0F; }
    /* 5 justifies every line; a reader that knows only 0 to 4 takes it as left, as it took
     * the 255 that stood for it before. */
    static int MapAlignment(int v) { return v >= 0 && v <= 5 ? v : 255; }
    static int MapTabKind(int v) { return v >= 0 && v <= 3 ? v : 255; }
    static int MapFountainMode(int v) { return v >= 0 && v <= 2 ? v : 3; }
    static int MapFountainKind(int v) { return v >= 2 && v <= 4 ? v - 1 : 0; }
    static int MapSpacingMode(int v) { return v >= 0 && v <= 2 ? v : 255; }
    virtual int MapTintKind(int v) const = 0;

    /* Framing: the record's start is taken at BeginRecord; its body collects in Body()
     * and everything is written at EndRecord. */
    int BeginRecord(int code);
    int EndRecord();
    NmxValueWriter &Body() { return body_; }
    int32_t RecordStart() const { return recordStart_; }
    int WriteEmptyRecord(int code);
    /* Closes the open top-level section of the body (32-bit files) and opens the next. */
    void NextSection(int number);
    /* Closes the last section, writes the 255 of 32-bit files and ends the record. */
    int Finish();

    /* Containers. */
    int PushContainer(int kind, int number, int page);
    int PopContainer() { return PushContainer(0, 0, 0); }
    int PushEmbeddedContainer(int embeddedKind, int32_t recordOffset);
    int FindOpenContainer(int *kind, int *number, int *page) const;
    int GetCurrentContainer(int *kind, int *number, int *page, int32_t *markerOffset) const;
    int AddReferencePosition(int entryKind, int32_t offset);
    int AddProcedureReference(int procedureKind, uint32_t key, uint32_t value, int *number, uint32_t objectKey);
    int AddLensEntry(int32_t recordOffset, const int32_t *area);
    int WriteReferenceList(int containerKind, int page, int number);

    /* Structures appended to the current body. The object key (the driver's current
     * embedded id) keeps the procedures, bitmaps and object images of objects with
     * different keys apart in the reference tables; the file does not store it. */
    int WriteAttributes(const NmxStyle &style, const int32_t box[4], uint32_t objectKey);
    int WriteFill(const FillRecord &fill, const int32_t box[4], uint32_t objectKey);
    int WriteOutlineIndex(const OutlineRecord &outline);
    int WriteLensBlock(const NmxLens &lens);
    int WriteContainerBlock(const NmxContainerFill &container, uint32_t objectKey);
    int WriteColourIndex(const ClrColor &colour);
    int WriteScreenIndex(const HalftoneScreen &screen);
    int WriteClipShape(const NmxClipShape &shape);
    /* int16 font number(s), the size, and the angle when one is given. */
    int WriteFontReference(const NmxFontRef &font, const int32_t *angle);

    /* Records. */
    int Comment(const char *text, int length);
    int BeginPage(const AffineMatrix *transform, const int32_t *clip, int *number);
    int EndPage(int32_t flags, const int32_t box[4], int16_t driverValue, int32_t recordCount);
    int BeginLayer(const char *name, int32_t flags, int32_t value, const AffineMatrix *transform,
                   const int32_t *clip, int *number);
    int EndLayer(int32_t flags, int32_t value);
    int BeginGroup();
    int EndGroup(const int32_t box[4], int16_t value, int32_t value2);
    int BeginProcedure(int procedureNumber);
    int EndSection(int32_t flags, const int32_t box[4], int16_t driverValue, int32_t recordCount);
    int EndProcedure(int32_t flags, const int32_t box[4], int16_t driverValue, int32_t recordCount) {
        return EndSection(flags, box, driverValue, recordCount);
    }
    int BeginTextStream(int32_t flag);
    int EndTextStream(const int32_t box[4], int16_t value1, int16_t value2, int32_t value3);
    int BeginEmbedded(int32_t kind, int32_t value);
    int EndEmbedded();
    int DrawChars(int count, const int16_t *codes, const int32_t *points);
    int Ellipse(const NmxStyle &style, const int32_t centre[2], const int32_t radii[2], const int32_t angles[3],
                int32_t flag, const int32_t box[4], uint32_t objectKey);
    int PolyCurve(const NmxStyle &style, const int32_t *points, const uint8_t *nodes, int count, const int32_t box[4],
                  uint32_t objectKey);
    int Rectangle(const NmxStyle &style, const int32_t corners[4], int32_t radius, int32_t rotation,
                  const int32_t box[4], uint32_t objectKey);
    int SetCharStyle(const NmxStyle &style, const NmxFontRef &font, int32_t angle, const int32_t box[4],
                     uint32_t objectKey);
    int SimpleWideText(const NmxStyle &style, const NmxFontRef &font, int32_t angle, const AffineMatrix *transform,
                       int count, const int16_t *codes, const int32_t *points, const int32_t box[4],
                       uint32_t objectKey);
    /* count points (none when count is 0), two coordinates and a transform. */
    int TextFrame(int count, const int32_t *points, const int32_t pair[2], const AffineMatrix *transform);
    /* Bits 0-1: font (face and style of `font`), 2: size, 3: angle, 4-5: fill and outline
     * of `style`, 6 and 7: one coordinate each. */
    int CharInfo(int flags, const NmxFontRef *font, int32_t angle, const NmxStyle &style, int32_t value6,
                 int32_t value7, const int32_t box[4], uint32_t objectKey);
    /* The image object (under the object key) and its linked file entry (0 for none)
     * become stored-block entries; the placement is normalised to the source's first corner. */
    int DrawImage(const NmxStyle &style, const int32_t source[4], const int32_t target[4],
                  const AffineMatrix *transform, int imageKind, uint32_t objectKey, uint32_t imageObject,
                  uint32_t linkedKey, const int32_t box[4]);
    /* BeginParagraph with the paragraph format; the caller resolves the format's fill and
     * outline handles (and the bullet's) into their records, null for none. */
    int BeginParagraph(const TextFormatRecord &format, const NmxStyle &paragraph, const NmxStyle &bullet,
                       uint32_t objectKey);
    int EndParagraph() { return WriteEmptyRecord(100); }
    int BeginTextObject(int16_t value);
    int EndTextObject() { return WriteEmptyRecord(71); }
    int BeginTextGroup(const NmxStyle &style, const AffineMatrix *transform, const int32_t rect[4], uint32_t objectKey);
    int EndTextGroup() { return WriteEmptyRecord(73); }
    int AddClippingRegion(const NmxClipShape &shape, int mode, int mode2);
    int RemoveLastClippingRegion() { return WriteEmptyRecord(89); }
    int ClearClipping() { return WriteEmptyRecord(90); }
    int PushMappingMode(const int32_t rects[8]);
    int PopMappingMode();
    /* kind 0 add, 1 set, 2 restore; others 301 without writing. */
    int GlobalTransfo(int kind, const AffineMatrix *transform);
    int Characters(int32_t count, const int16_t *codes, const int32_t *values);
    int PushTint(int kind, const int32_t values[12]);
    int PopTint() { return WriteEmptyRecord(104); }
    int JumpAbsolute(int32_t *fieldOffset);
    int PatchJump(int32_t offset);

    /* File level. Each returns 0 or a failure; offsets go to the out values. */
    int OpenFile();                   /* the RIFF form */
    int CloseFile();                  /* the RIFF form's size */
    /* The 'cont' chunk; *fieldOffset is the position of its field 84 for PatchHeader. */
    int WriteHeader(int32_t userValue, int32_t *fieldOffset);
    int WriteColourManagement();
    int WriteExtent(const int32_t extent[4]);
    int WriteThumbnail(const void *data, int32_t size, int32_t *offset);
    int PatchHeader(int32_t fieldOffset, int32_t masterIndex, const int32_t bounds[4], int32_t thumbnail,
                    int32_t info, int32_t recordCount);
    int WriteLensChunk(int number);
    /* 'info' of an 'imag' list: the Macintosh platform stores kinds 8 and 16 as 32 and
     * refuses every kind but 0 (301). */
    int WriteImageInfo(int kind, int detail, int32_t size, int32_t otherSize);
    /* One 'imag' list from an image file at the file's position: "BM" and "RI" files have
     * their reserved header fields cleared, "PM" files are copied whole, the Macintosh
     * platform converts to a pixel map. 259 for another kind or a header whose size does
     * not fit the file. *offset is the list's offset. */
    int WriteImageFile(HMMIO file, int32_t *offset);
    /* A bitmap-engine image of pixel types 1 to 10 as an "RI" image ('imag' of table kind
     * 5 or 8, number's chunk offset set); other types 301. */
    int WriteEngineImage(const BmpImage *image, int tableKind, int number);
    /* The bytes of a block-store entry as they are (data kind 0), for stored-block entry
     * number; memory entries are copied from memory. */
    int WriteStoredBlock(uint32_t blockId, int number);
    /* An image held by the block store (a "BM", "RI" or "PM" file, or an image in memory)
     * through the image-stream service, for stored-block entry number. */
    int WriteHeldImage(uint32_t blockId, int number);
    /* The image of a drawing object as an "RI" image (32-bit files: wrapped in a long
     * section, followed by its mask's 'info' and 'mask' when it has one), for stored-block
     * entry number. Windows platforms only (301 otherwise). */
    int WriteImageFromObject(UdxImage *image, int number);
    int WriteArrowheads();
    int WriteFonts();
    int WriteColourTable();
    int WriteScreenTable();
    int WriteOutlineTable();
    int WriteOutlineTypeTable();
    int WritePenTable();
    int WriteArrowPairTable();
    int WriteDashTable();
    /* The table chunks at the end of recording, in the file's order: 'rarw', 'rfnt',
     * 'rotl', 'rott', 'rpen', 'rdot', 'rota', 'rclr', 'rscr'. The first failure. */
    int WriteResourceTables();
    /* The 'indx' list in the file's order (layer indexes last page first, the 'ixlr'
     * offsets, pages, procedures, images, arrowheads, stored blocks, fonts, the master
     * index); indexes of empty tables are left out. The master index's offset, or -1. */
    int32_t WriteIndexes();
    /* Index writers: the chunk offset, -1 on failure. */
    int32_t WriteLayerIndex(int page);
    int32_t WriteOffsetTable(int tableKind);
    int32_t WritePageIndex();
    int32_t WriteProcedureIndex();
    int32_t WriteBlockIndex();
    int32_t WriteMasterIndex();
    /* 'IKEY' and 'ICMT' (inside the 'INFO' list the caller opened); commas and line feeds
     * of the text become semicolons in place. */
    int WriteKeywords(char *text);
    int WriteInfoComment(char *text);
    int32_t MasterSlot(int slot) const { return slot >= 0 && slot < NMX_MASTER_SLOTS ? slots_[slot] : 0; }

protected:
    NmxValueWriter NewValues() const;
    int WriteValues(const NmxValueWriter &w);
    int WriteValuesAt(int32_t position, const NmxValueWriter &w);
    int WriteChunk(int recordType, const NmxValueWriter &w, int32_t *offset);
    int WriteTile(NmxValueWriter &w, const FillRecord &fill, int32_t width, int32_t height, int flags);
    int ContainerHeaderRewrite(int32_t at, int32_t flags, const int32_t box[4], int32_t endOffset, int16_t value,
                               int32_t count);
    int WriteInfoText(int recordType, char *text);
    int EndContainer(int kind, int code, int chunkType, int fieldAt, int32_t flags, const int32_t box[4],
                     int16_t driverValue, int32_t recordCount);
    /* A record opening a bracket (group, text stream): the values fields() writes, its
     * start kept for the closing record. */
    template <class Fields>
    int OpenBracket(int code, Fields &&fields);
    /* The closing record of the bracket last opened; the opener's values from fieldAt on
     * are rewritten: the box (zeros when none), then what fields(w) writes. */
    template <class Fields>
    int CloseBracket(int code, int fieldAt, const int32_t box[4], Fields &&fields);

    int wide_;
    int platform_;
    NmxChunkWriter chunks_;
    NmxRefTables *tables_;
    void *host_;
    NmxWriterOptions options_ = {};
    NmxStats *stats_ = nullptr;
    RecordStack records_{4};    /* begin-record offsets of open groups, layers and streams */
    RecordStack containers_{sizeof(NmxContainerEntry)};
    NmxValueWriter body_;
    int32_t recordStart_ = -1;
    int recordCode_ = 0;
    int32_t slots_[NMX_MASTER_SLOTS] = {};
    MetaStream stream_;
};

class NmxWriter16 : public NmxWriter {
public:
    NmxWriter16(const MetaStream &stream, NmxRefTables *tables, void *host, const NmxWriterOptions *options)
        : NmxWriter(stream, tables, host, options, 0) {}
    int MapTintKind(int v) const override { return v >= 1 && v <= 7 ? v : 0; }
};

class NmxWriter32 : public NmxWriter {
public:
    NmxWriter32(const MetaStream &stream, NmxRefTables *tables, void *host, const NmxWriterOptions *options)
        : NmxWriter(stream, tables, host, options, 1) {}
    int MapTintKind(int v) const override { return v >= 1 && v <= 10 ? v : 0; }
    static int MapFlag(int v) { return v != 0; }
};

#endif
