/* The binary metafile's format, shared by its writer and its player: a RIFF form "NMX1"
 * ("RIFX" with every number big-endian for the Macintosh platform) of chunks: the
 * 180-byte header 'cont', colour-management settings 'ncmm', pages and procedures of
 * drawing records, reference tables, images, index chunks and document information.
 *
 * Layout decisions that both sides follow:
 *  - an 'ixpg' entry is: page chunk, 'ixlr' chunk, -1, 'rlst' chunk; an 'ixef' entry is
 *    an int16 block id then an int32 offset; entry sizes (and the 'ixtl' entry size)
 *    appear only in 32-bit files;
 *  - two-colour pattern bitmaps are images of table kind 5, not stored blocks;
 *  - 16-bit spacing sets are decoded as encoded (x 10000 back in every mode);
 *  - fountain centre offsets are per cent of the object: stored as plain values in both
 *    variants, never as Lengths;
 *  - "RI" images use the bitmap engine's one layout (metafile/stream/bmprecord.h).
 *
 * Positions stored in a file count from the first byte of its "RIFF"/"RIFX" id. */
#ifndef NORVA_METAFILE_WRITERS_NMXFORMAT_H
#define NORVA_METAFILE_WRITERS_NMXFORMAT_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct AffineMatrix;
struct ClrColor;
struct HalftoneScreen;
struct OutlineRecord;

/* Results shared by the metafile side. */
enum : int {
    NMX_OK = 0,
    NMX_BAD_ARGUMENT = 100,
    NMX_NO_MEMORY = 201,
    NMX_WRITE_FAILED = 301, /* also: a value the file cannot hold */
    NMX_READ_FAILED = 350,
    NMX_RECORDS_DROPPED = 352, /* played to the end, but records that failed were left out */
    NMX_OUT_OF_RANGE = 353,
};

/* Record-type numbers of the chunk kinds. */
enum NmxRecordType : int {
    NMX_FORM = 10, NMX_FORM_MAC = 11,
    NMX_CONT = 50,
    NMX_INFO = 75, NMX_IKEY = 76, NMX_ICMT = 77,
    NMX_IMAG = 101, NMX_IMAG_INFO = 102, NMX_IMAG_DATA = 103, NMX_IMAG_MASK = 104,
    NMX_NCMM = 110,
    NMX_PROC = 200, NMX_PCNT = 211, NMX_PVTR = 212, NMX_PLNS = 213,
    NMX_PAGE = 300,
    NMX_REF = 600, NMX_RBMP = 605, NMX_RARW = 606, NMX_RFNT = 607, NMX_RDSK = 608,
    NMX_RLST = 614, NMX_ROTL = 615, NMX_ROTT = 616, NMX_ROTA = 617, NMX_RSCR = 618,
    NMX_RPEN = 619, NMX_RDOT = 620, NMX_RCLR = 621,
    NMX_INDX = 700, NMX_IXMR = 701, NMX_IXPG = 702, NMX_IXPL = 703, NMX_IXPC = 704,
    NMX_IXBM = 705, NMX_IXAW = 706, NMX_IXFT = 707, NMX_IXEF = 708, NMX_IXLR = 709,
    NMX_IXTL = 800,
    NMX_DISP = 900, NMX_XTNT = 901,
};

/* A four-character code as it stands in the file, first character in the low byte. */
constexpr uint32_t NmxFourCC(char a, char b, char c, char d) {
    return static_cast<uint8_t>(a) | static_cast<uint8_t>(b) << 8 | static_cast<uint8_t>(c) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}
/* The identifier or list type of a record type; 'err ' for a number not in the catalogue. */
uint32_t NmxChunkCode(int recordType);
/* The record type of a code, 0 when none (the form type gives 10). */
int NmxRecordTypeOf(uint32_t code);

/* Platforms: 0 and 2 "Windows 3.1" (little-endian "RIFF"), 4 "Macintosh" ("RIFX"). */
const char *NmxPlatformName(int code);     /* null for 1 and unknown codes */
int NmxPlatformCode(const char *name);     /* 1 for a name not in the table */
int NmxPlatformIsWindows(int code);
int NmxPlatformBigEndian(int code);

/* Header chunk 'cont'. */
#pragma pack(push, 1)
struct NmxHeader {
    char name[32];         /* "{Norva Binary Meta File}" */
    char platform[16];
    char platformCode[4];  /* decimal; code 0 written as 2 */
    char coordSize[2];     /* "2" or "4" */
    char variant[4];       /* "1" (16-bit) or "2" (32-bit) */
    char zero[4];          /* "0" */
    int16_t unitCode;      /* 64: unit in inches (16-bit); 35: in metres (32-bit) */
    double unitSize;       /* 0.001 or 1e-7 */
    int32_t reserved72;
    int32_t userValue;     /* given by whoever opens the writer */
    int32_t reserved80;
    int32_t masterIndex;   /* 'ixmr' offset, 0 until the end of recording */
    int32_t infoList;      /* 'INFO' offset, -1 until written */
    int32_t thumbnail;     /* 'DISP' offset, -1 when none */
    int32_t bounds[4];     /* left, top, right, bottom in file units */
    int32_t recordCount;
    uint8_t tail[64];
};
#pragma pack(pop)
static_assert(sizeof(NmxHeader) == 180, "the header chunk is 180 bytes");
static_assert(offsetof(NmxHeader, unitCode) == 62 && offsetof(NmxHeader, unitSize) == 64, "unit at 62 and 64");
static_assert(offsetof(NmxHeader, userValue) == 76 && offsetof(NmxHeader, masterIndex) == 84, "late fields");
static_assert(offsetof(NmxHeader, bounds) == 96 && offsetof(NmxHeader, recordCount) == 112, "bounds and count");

/* The header as first written: late fields 0 / -1, bounds 0. Numbers in host order;
 * the chunk file swaps them for big-endian files. */
void NmxInitHeader(NmxHeader *header, int platformCode, int wide, int32_t userValue);

/* Value encodings. The writer appends values of one variant and byte order; the first
 * failure sticks (status) and later values are still appended as zeros so the caller
 * can finish the record and check once. */
struct NmxValueWriter {
    std::vector<uint8_t> bytes;
    bool wide = false;      /* 32-bit variant */
    bool bigEndian = false; /* RIFX */
    int status = NMX_OK;
    std::vector<size_t> sections;

    void Byte(uint8_t v) { bytes.push_back(v); }
    void Int16(int32_t v);
    void Int32(int32_t v);
    void Double(double v);
    void Fail(int code) { if (status == NMX_OK) status = code; }
};

/* 16-bit files: internal / 254 truncated toward zero, refused (301) beyond +-32767
 * thousandths of an inch rather than wrapped; 32-bit files: unchanged. */
int NmxCoordinate16(int32_t internal, int16_t *stored);
int32_t NmxAngle16(int32_t internal);        /* x 1e-5, truncated */
int16_t NmxSpacing16(int32_t internal);      /* x 1e-4, rounded half away from zero */
int32_t NmxSpacingDecode16(int16_t stored);  /* x 10000 */

void NmxPutCoordinate(NmxValueWriter &w, int32_t internal);
void NmxPutAngle(NmxValueWriter &w, int32_t internal);
void NmxPutRect(NmxValueWriter &w, const int32_t rect[4]);
void NmxPutPoints(NmxValueWriter &w, const int32_t *xy, int count);
void NmxPutFlags(NmxValueWriter &w, const int32_t *values, int count);
/* A table entry's int16 number; below 1 (no entry) writes 0, fails the writer and
 * returns 301. */
int NmxPutIndex(NmxValueWriter &w, int n);
/* The identity is the single int16 1; else int16 2 and a, c, b, d, tx, ty (16-bit files:
 * tx and ty / 254, not rounded). */
void NmxPutMatrix(NmxValueWriter &w, const AffineMatrix &matrix);
void NmxPutString(NmxValueWriter &w, const char *text, int length);
void NmxPutPath(NmxValueWriter &w, const int32_t *xy, const uint8_t *nodes, int count);
/* values: nine internal lengths (16-bit files keep the first five). */
void NmxPutSpacing(NmxValueWriter &w, const int32_t values[9], int mode);
/* 'rclr' entry; a colour model the file cannot hold (10 among them) fails with 301. */
void NmxPutColour(NmxValueWriter &w, const ClrColor &colour);

/* 32-bit tagged sections: byte number, uint16 length counting the 3-byte header. */
void NmxBeginSection(NmxValueWriter &w, int number);
void NmxEndSection(NmxValueWriter &w);
void NmxEndSections(NmxValueWriter &w); /* the closing 255, 32-bit files only */

/* Reference entries. */
void NmxPutScreen(NmxValueWriter &w, const HalftoneScreen &screen, const char *functionName);
/* 'rott': low byte of the kind, then (cap x 16) | join, or 0 for an odd kind. */
void NmxPutOutlineType(NmxValueWriter &w, const OutlineRecord &outline);
void NmxPutPen(NmxValueWriter &w, const OutlineRecord &outline);
void NmxPutDashes(NmxValueWriter &w, const OutlineRecord &outline);
/* 'rotl': six indexes; all 0 for an outline of kind 0 or an odd kind. */
void NmxPutOutlineLinks(NmxValueWriter &w, const OutlineRecord &outline, const int16_t indexes[6]);
void NmxPutArrowPair(NmxValueWriter &w, int16_t start, int16_t end);

/* Arrowhead data block: the arrowhead record (graphics/records/arrowrecord.h), the block
 * that outline records name and the renderers read: int32 first value (the line-end
 * inset), uint16 n, uint16 points offset q, uint16 reserved, the n node bytes from
 * byte 10, the points as int32 pairs from byte q + 4, then one spare byte; 9n + 11
 * bytes for n points. A block made here sets q = n + 6 (points right after the nodes)
 * and reserved 0. */
uint32_t NmxArrowBlockSize(uint32_t points);
void NmxMakeArrowBlock(uint8_t *block, int32_t first, const int32_t *xy, const uint8_t *nodes, uint16_t count);
/* Checks a block of the given size as the library does (q is n + 6 or n + 7 and the
 * block holds 9n + 11 bytes; n = 0, an empty path, passes too); on success points the
 * outputs into it. */
int NmxReadArrowBlock(const uint8_t *block, uint32_t size, int32_t *first, uint16_t *count,
                      const uint8_t **points, const uint8_t **nodes);
/* 'rarw' entry: the arrowhead's Path, then its first value as a Coordinate. */
int NmxPutArrowhead(NmxValueWriter &w, const uint8_t *block, uint32_t size);

/* 'rfnt' entry (the chunk holds them back to back, without a count): the face name as a
 * Counted string with its terminating zero, the int32 style value, then the 10 bytes of
 * the font-matching entry; 32-bit files put name and style in section 1 and the 10 bytes
 * in section 2. A name longer than a face name (31 characters) fails with 301. */
constexpr int NMX_FONT_MATCH_BYTES = 10;
constexpr int NMX_FONT_NAME_MAX = 31;
void NmxPutFont(NmxValueWriter &w, const char *faceName, int32_t styleValue,
                const uint8_t match[NMX_FONT_MATCH_BYTES]);
/* The entry of a face of the font manager: the name from its face descriptor and the
 * font-matching bytes of face and style; styleValue is what the entry stores. A face the
 * manager does not know fails with 301 (an entry with an empty name is still written). */
int NmxPutFaceFont(NmxValueWriter &w, int face, uint32_t style, int32_t styleValue);

/* Reference list 'rlst'. */
enum : int16_t { NMX_REF_LENS = 1, NMX_REF_PROCEDURE = 2, NMX_REF_TRANSFORM = 3 };
struct NmxRefEntry {
    int16_t kind;
    int32_t value; /* procedure number (kind 2) or record offset (kinds 1 and 3) */
};
void NmxPutRefList(NmxValueWriter &w, const NmxRefEntry *entries, int count);

/* Index chunks. */
constexpr int NMX_MASTER_SLOTS = 24;
struct NmxPageIndexEntry { int32_t page, layers, unused, refList; };
void NmxPutMasterIndex(NmxValueWriter &w, const int32_t offsets[NMX_MASTER_SLOTS]);
void NmxPutPageIndex(NmxValueWriter &w, const NmxPageIndexEntry *pages, int count);
void NmxPutProcIndex(NmxValueWriter &w, const int32_t (*entries)[2], int count);
void NmxPutBlockIndex(NmxValueWriter &w, const int16_t *ids, const int32_t *offsets, int count);
void NmxPutOffsetTable(NmxValueWriter &w, int tableKind, const int32_t *offsets, int count);
/* Size of an 'ixlr' entry in 32-bit files: name length + 8, or 10 without a name. */
constexpr int NmxLayerEntrySize(int nameLength) { return nameLength > 0 ? nameLength + 8 : 10; }

/* Images. */
enum : int16_t { NMX_IMAGE_FILE = 0, NMX_IMAGE_BM = 8, NMX_IMAGE_RI = 16, NMX_IMAGE_PM = 32 };
void NmxPutImageInfo(NmxValueWriter &w, int16_t kind, int16_t detail, int32_t size, int32_t otherSize);
/* The 14-byte lead of a packed DIB stored as a bitmap file; 0 for a damaged DIB. */
int NmxDibFileLead(const uint8_t *dib, uint32_t dibSize, uint8_t lead[14]);

/* 'plns': one lens entry, 22 bytes (16-bit) or 30 (32-bit), no sections. area null: the
 * lens object has none, stored as the widest rectangle the variant holds (32-bit: left
 * and bottom -2147483648, right and top 2147483647; 16-bit: -32768 and 32767). */
void NmxPutLensEntry(NmxValueWriter &w, int16_t containerKind, int16_t pageNumber, int16_t containerNumber,
                     int32_t containerOffset, int32_t recordOffset, const int32_t *area);
/* 'xtnt': the four values as supplied, not scaled. */
void NmxPutExtent(NmxValueWriter &w, const int32_t extent[4]);

/* 'ncmm': eighteen int32 of the default colour-management record. */
constexpr uint32_t NMX_NCMM_SIZE = 72;
void NmxPutCmsSettings(NmxValueWriter &w);

/* 'IKEY'/'ICMT': the text with commas and line feeds as semicolons, its zero, then
 * 33 - ((n + 33) mod 32) zeros (n counting the zero; an absent text has n = 0). */
uint32_t NmxInfoTextSize(uint32_t lengthWithZero);
void NmxPutInfoText(NmxValueWriter &w, const char *text);

#endif
