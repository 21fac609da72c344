// The binary metafile's chunk catalogue, platforms, header and value encodings.
#include "metafile/writers/nmxformat.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "graphics/fonts/fonts.h"
#include "graphics/records/records.h"
#include "graphics/colour/colour.h"
#include "graphics/geometry/geometry.h"

namespace {

// The code array has five places so that a four-character literal fits with its terminating zero;
// CodeOf reads the first four.
struct CodeEntry {
    int type;
    char code[5];
};

// The order matters for lookups by code: NMX_FORM and NMX_FORM_MAC share "NMX1", and the first
// match wins. Codes are compared with case, so "INFO" and "info" are different chunks, and a
// three-letter code is padded with a space, as in "ref ".
const CodeEntry kCodes[] = {
    {NMX_FORM, "NMX1"}, {NMX_FORM_MAC, "NMX1"}, {NMX_CONT, "cont"}, {NMX_INFO, "INFO"},
    {NMX_IKEY, "IKEY"}, {NMX_ICMT, "ICMT"}, {NMX_IMAG, "imag"}, {NMX_IMAG_INFO, "info"},
    {NMX_IMAG_DATA, "data"}, {NMX_IMAG_MASK, "mask"}, {NMX_NCMM, "ncmm"}, {NMX_PROC, "proc"},
    {NMX_PCNT, "pcnt"}, {NMX_PVTR, "pvtr"}, {NMX_PLNS, "plns"}, {NMX_PAGE, "page"},
    {NMX_REF, "ref "}, {NMX_RBMP, "rbmp"}, {NMX_RARW, "rarw"}, {NMX_RFNT, "rfnt"},
    {NMX_RDSK, "rdsk"}, {NMX_RLST, "rlst"}, {NMX_ROTL, "rotl"}, {NMX_ROTT, "rott"},
    {NMX_ROTA, "rota"}, {NMX_RSCR, "rscr"}, {NMX_RPEN, "rpen"}, {NMX_RDOT, "rdot"},
    {NMX_RCLR, "rclr"}, {NMX_INDX, "indx"}, {NMX_IXMR, "ixmr"}, {NMX_IXPG, "ixpg"},
    {NMX_IXPL, "ixpl"}, {NMX_IXPC, "ixpc"}, {NMX_IXBM, "ixbm"}, {NMX_IXAW, "ixaw"},
    {NMX_IXFT, "ixft"}, {NMX_IXEF, "ixef"}, {NMX_IXLR, "ixlr"}, {NMX_IXTL, "ixtl"},
    {NMX_DISP, "DISP"}, {NMX_XTNT, "xtnt"},
};

uint32_t CodeOf(const char *c) { return NmxFourCC(c[0], c[1], c[2], c[3]); }

struct PlatformEntry {
    const char *name;
    int code;
};
// "Windows 3.1" stands here twice, with codes 0 and 2, so the direction of a search by name
// decides which code comes back. NmxPlatformCode counts down from index 3 and has to change with
// the size of this table.
const PlatformEntry kPlatforms[] = {{"Windows 3.1", 0}, {"Unknown", 1}, {"Windows 3.1", 2}, {"Macintosh", 4}};

/* Sixteen-bit files: every stored value of these kinds is an int16 or a truncation. */
bool Truncated16(double value, int16_t *stored) {
    // The fraction is dropped before the range check, so 32767.9 passes as 32767.
    const double t = std::trunc(value);
    // The range is symmetric, so -32768 is refused as well. Written as a negated test, it also
    // refuses NaN, which fails both comparisons. On refusal *stored keeps its old value.
    if (!(t >= -32767.0 && t <= 32767.0)) return false;
    *stored = static_cast<int16_t>(t);
    return true;
}

}  // namespace

// A type without an entry yields the code "err ", which is not in the table itself, so
// NmxRecordTypeOf turns it back into 0.
uint32_t NmxChunkCode(int recordType) {
    for (const CodeEntry &e : kCodes)
        if (e.type == recordType) return CodeOf(e.code);
    return NmxFourCC('e', 'r', 'r', ' ');
}

// Returns the first type whose code matches, or 0 for an unlisted code. "NMX1" therefore comes
// back as NMX_FORM, even for a chunk written as NMX_FORM_MAC.
int NmxRecordTypeOf(uint32_t code) {
    for (const CodeEntry &e : kCodes)
        if (CodeOf(e.code) == code) return e.type;
    return 0;
}

const char *NmxPlatformName(int code) {
    // Code 1 has a table entry, yet it answers null like an unlisted code, so callers handle both
    // cases with one test.
    if (code == 1) return nullptr;
    for (const PlatformEntry &p : kPlatforms)
        if (p.code == code) return p.name;
    return nullptr;
}

// The inverse of NmxPlatformName, except for code 0: it names "Windows 3.1", which maps back to 2.
// A null or unlisted name gives 1.
int NmxPlatformCode(const char *name) {
    if (!name) return 1;
    // Searching from the end makes "Windows 3.1" find the entry with code 2 before the one with
    // code 0.
    for (int i = 3; i >= 0; --i)
        if (std::strcmp(kPlatforms[i].name, name) == 0) return kPlatforms[i].code;
    return 1;
}

// Compares names rather than codes, so that 0 and 2 both count.
int NmxPlatformIsWindows(int code) {
    const char *name = NmxPlatformName(code);
    return name && std::strcmp(name, "Windows 3.1") == 0;
}

int NmxPlatformBigEndian(int code) { return code == 4; }

void NmxInitHeader(NmxHeader *header, int platformCode, int wide, int32_t userValue) {
    // Clearing first leaves unset fields zero and supplies the terminator for the platform name,
    // whose copy stops one byte short of the field.
    std::memset(header, 0, sizeof *header);
    std::strcpy(header->name, "{Norva Binary Meta File}");
    const char *platform = NmxPlatformName(platformCode);
    std::strncpy(header->platform, platform ? platform : "", sizeof header->platform - 1);
    // Platform 0 is stored as the digit '2', the code that NmxPlatformCode gives for the same
    // name. Other codes store their last decimal digit, for example 4 as '4'.
    header->platformCode[0] = static_cast<char>('0' + (platformCode == 0 ? 2 : platformCode % 10));
    header->coordSize[0] = wide ? '4' : '2';
    header->variant[0] = wide ? '2' : '1';
    header->zero[0] = '0';
    // The unit fields have to agree with NmxPutCoordinate: wide files hold internal coordinates
    // unchanged, 16-bit files hold them divided by 254.
    header->unitCode = wide ? 35 : 64;
    header->unitSize = wide ? 1e-7 : 0.001;
    header->userValue = userValue;
    // -1, not the zero left by the memset, marks a position that is not set, as in the driver's
    // own infoPosition_ and thumbnailPosition_.
    header->infoList = -1;
    header->thumbnail = -1;
}

/* ---- Value writer ---------------------------------------------------------------------- */

void NmxValueWriter::Int16(int32_t v) {
    // Keeps the low 16 bits without a range check: 70000 would be stored as 4464. Callers that
    // must not lose bits check beforehand.
    const uint16_t u = static_cast<uint16_t>(v);
    if (bigEndian) {
        Byte(static_cast<uint8_t>(u >> 8));
        Byte(static_cast<uint8_t>(u));
    } else {
        Byte(static_cast<uint8_t>(u));
        Byte(static_cast<uint8_t>(u >> 8));
    }
}

void NmxValueWriter::Int32(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    // The shifts make the output independent of the host's byte order. 0x01020304 is written 01 02
    // 03 04 when bigEndian is set and 04 03 02 01 otherwise.
    for (int i = 0; i < 4; ++i) Byte(static_cast<uint8_t>(u >> (bigEndian ? 24 - 8 * i : 8 * i)));
}

void NmxValueWriter::Double(double v) {
    uint64_t u;
    // Copies the bit pattern into an integer, so the bytes can be taken out by shifts as in Int32.
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) Byte(static_cast<uint8_t>(u >> (bigEndian ? 56 - 8 * i : 8 * i)));
}

// One stored unit is 254 internal units, truncated toward zero: 507 becomes 1 and -507 becomes -1.
// A value that does not fit returns NMX_WRITE_FAILED and stores 0. A null `stored` turns the call
// into a plain range check.
int NmxCoordinate16(int32_t internal, int16_t *stored) {
    int16_t v = 0;
    const bool ok = Truncated16(internal / 254.0, &v);
    if (stored) *stored = v;
    return ok ? NMX_OK : NMX_WRITE_FAILED;
}

// Divides by 100000 and drops the fraction, so 4550000 becomes 45.
int32_t NmxAngle16(int32_t internal) { return static_cast<int32_t>(std::trunc(internal * 1e-5)); }

// Rounds to the nearest multiple of 10000, halves away from zero: 26000 becomes 3 and -26000
// becomes -3. Unlike a coordinate, a value out of range is clamped instead of failing the write.
int16_t NmxSpacing16(int32_t internal) {
    const double v = internal * 1e-4;
    const double r = std::trunc(v > 0 ? v + 0.5 : v - 0.5);
    return static_cast<int16_t>(r > 32767 ? 32767 : r < -32768 ? -32768 : r);
}

// Does not restore what rounding lost: 26000 is stored as 3 and read as 30000. The product of an
// int16 and 10000 fits an int32.
int32_t NmxSpacingDecode16(int16_t stored) { return static_cast<int32_t>(stored) * 10000; }

void NmxPutCoordinate(NmxValueWriter &w, int32_t internal) {
    if (w.wide) {
        w.Int32(internal);
        return;
    }
    int16_t v;
    // After a failure the value, now 0, is still written, so the fields behind it keep their
    // places.
    if (NmxCoordinate16(internal, &v) != NMX_OK) w.Fail(NMX_WRITE_FAILED);
    w.Int16(v);
}

// Takes four bytes in both widths; a 16-bit file differs in the scale of the angle, not in its
// size.
void NmxPutAngle(NmxValueWriter &w, int32_t internal) { w.Int32(w.wide ? internal : NmxAngle16(internal)); }

void NmxPutRect(NmxValueWriter &w, const int32_t rect[4]) {
    for (int i = 0; i < 4; ++i) NmxPutCoordinate(w, rect[i]);
}

void NmxPutPoints(NmxValueWriter &w, const int32_t *xy, int count) {
    for (int i = 0; i < 2 * count; ++i) NmxPutCoordinate(w, xy[i]);
}

// One byte per flag, with every nonzero value reduced to 1.
void NmxPutFlags(NmxValueWriter &w, const int32_t *values, int count) {
    for (int i = 0; i < count; ++i) w.Byte(values[i] != 0 ? 1 : 0);
}

// Indexes count from 1. A smaller number fails the writer and is written as 0, which keeps the
// record's layout.
int NmxPutIndex(NmxValueWriter &w, int n) {
    if (n < 1) w.Fail(NMX_WRITE_FAILED);
    w.Int16(n < 1 ? 0 : n);
    return n < 1 ? NMX_WRITE_FAILED : NMX_OK;
}

void NmxPutMatrix(NmxValueWriter &w, const AffineMatrix &m) {
    // The leading word tells a reader what follows: 1 is the identity with nothing behind it, 2
    // announces six doubles.
    if (MtxIsIdentity(&m)) {
        w.Int16(1);
        return;
    }
    // The translation is scaled to the file's coordinate unit but stays a double, so it is neither
    // truncated nor range-checked like a coordinate.
    const double scale = w.wide ? 1.0 : 1.0 / 254.0;
    w.Int16(2);
    // The order is a, c, b, d, with b and c swapped against the alphabet; a reader has to assign
    // them the same way.
    const double values[6] = {m.a, m.c, m.b, m.d, m.tx * scale, m.ty * scale};
    for (double v : values) w.Double(v);
}

void NmxPutString(NmxValueWriter &w, const char *text, int length) {
    // The count is a signed 16-bit word, hence the limit. A bad length, or a null text with a
    // nonzero length, fails the writer and leaves an empty string in the record.
    if (length < 0 || length > 32767 || (length && !text)) {
        w.Fail(NMX_WRITE_FAILED);
        length = 0;
    }
    w.Int16(length);
    for (int i = 0; i < length; ++i) w.Byte(static_cast<uint8_t>(text[i]));
}

// Writes the count, then all points, then one node byte per point, so a reader needs the count to
// find the nodes. A count out of range fails and leaves an empty path.
void NmxPutPath(NmxValueWriter &w, const int32_t *xy, const uint8_t *nodes, int count) {
    if (count < 0 || count > 32767) {
        w.Fail(NMX_WRITE_FAILED);
        count = 0;
    }
    w.Int16(count);
    NmxPutPoints(w, xy, count);
    for (int i = 0; i < count; ++i) w.Byte(nodes[i]);
}

// A wide file stores all nine values in full; a 16-bit file stores the first five, rounded by
// NmxSpacing16, and drops the other four.
void NmxPutSpacing(NmxValueWriter &w, const int32_t values[9], int mode) {
    if (w.wide)
        for (int i = 0; i < 9; ++i) w.Int32(values[i]);
    else
        for (int i = 0; i < 5; ++i) w.Int16(NmxSpacing16(values[i]));
    w.Byte(mode >= 0 && mode <= 2 ? static_cast<uint8_t>(mode) : 255);
}

// Opens a numbered section, which exists in wide files only. Its start is pushed so that
// NmxEndSection can fill in the length, left as 0 here; sections may nest, and each needs its
// matching end.
void NmxBeginSection(NmxValueWriter &w, int number) {
    if (!w.wide) return;
    w.sections.push_back(w.bytes.size());
    w.Byte(static_cast<uint8_t>(number));
    w.Int16(0);
}

void NmxEndSection(NmxValueWriter &w) {
    if (!w.wide || w.sections.empty()) return;
    const size_t start = w.sections.back();
    w.sections.pop_back();
    // The length counts from the section's number byte, so it includes the three lead bytes: a
    // section with two bytes of content stores 5.
    const size_t length = w.bytes.size() - start;
    if (length > 0xFFFF) w.Fail(NMX_WRITE_FAILED);
    const uint16_t v = static_cast<uint16_t>(length);
    // Patches the length behind the number byte, in the same byte order that Int16 uses.
    w.bytes[start + 1] = static_cast<uint8_t>(w.bigEndian ? v >> 8 : v);
    w.bytes[start + 2] = static_cast<uint8_t>(w.bigEndian ? v : v >> 8);
}

// The byte 255 ends a list of sections, so no section may carry that number.
void NmxEndSections(NmxValueWriter &w) {
    if (w.wide) w.Byte(255);
}

void NmxPutColour(NmxValueWriter &w, const ClrColor &colour) {
    const int model = colour.model;
    const uint8_t *c = colour.comp;
    // Models 11 and 12 are storable although the model byte below has no value of its own for them
    // and writes 255. Other models outside 1 to 9 fail the writer and leave section 2 without
    // content.
    const bool storable = (model >= 1 && model <= 9) || model == 11 || model == 12;
    if (!storable) w.Fail(NMX_WRITE_FAILED);
    NmxBeginSection(w, 1);
    w.Byte(model >= 1 && model <= 9 ? static_cast<uint8_t>(model) : 255);
    w.Byte(colour.paletteType >= 1 && colour.paletteType <= 6 ? static_cast<uint8_t>(colour.paletteType) : 0);
    NmxEndSection(w);
    NmxBeginSection(w, 2);
    switch (model) {
    case 1:
        // Two component bytes form one 16-bit value, low byte first, and Int16 then writes it in
        // the file's order: 0x34, 0x12 give 0x1234.
        w.Int16(c[0] | c[1] << 8);
        w.Int16(c[2] | c[3] << 8);
        break;
    case 2: case 3:
        for (int i = 0; i < 4; ++i) w.Byte(c[i]);
        break;
    case 4: case 11: case 12:
        for (int i = 0; i < 3; ++i) w.Byte(c[i]);
        // The zero pads three components to the four bytes that models 2 and 3 also take.
        w.Byte(0);
        break;
    case 5:
        // Model 5 is stored with its three components reversed and without padding.
        w.Byte(c[2]);
        w.Byte(c[1]);
        w.Byte(c[0]);
        break;
    case 6: case 7:
        w.Int16(c[0] | c[1] << 8);
        w.Byte(c[2]);
        w.Byte(c[3]);
        break;
    case 8: case 9:
        w.Byte(c[0]);
        break;
    default:
        break;
    }
    NmxEndSection(w);
    NmxEndSections(w);
}

/* ---- Reference entries --------------------------------------------------------------- */

void NmxPutScreen(NmxValueWriter &w, const HalftoneScreen &screen, const char *functionName) {
    // Functions outside 1 to 3 are stored as 0.
    const int kind = screen.function >= 1 && screen.function <= 3 ? screen.function : 0;
    NmxBeginSection(w, 1);
    w.Int16(kind);
    w.Int16(screen.frequency);
    w.Int32(static_cast<int32_t>(static_cast<uint32_t>(screen.procedure)));
    NmxPutAngle(w, screen.angle);
    const int32_t on = static_cast<int32_t>(screen.screenSwitch);
    NmxPutFlags(w, &on, 1);
    NmxEndSection(w);
    // Function 3 is the one stored with a name, in a second section; for the others that section
    // is absent, not empty.
    if (kind == 3) {
        const char *name = functionName ? functionName : "";
        size_t length = std::strlen(name);
        if (length > 150) {
            w.Fail(NMX_WRITE_FAILED);
            length = 0;
        }
        NmxBeginSection(w, 2);
        NmxPutString(w, name, static_cast<int>(length) + 1);
        NmxEndSection(w);
    }
    NmxEndSections(w);
}

void NmxPutOutlineType(NmxValueWriter &w, const OutlineRecord &outline) {
    NmxBeginSection(w, 1);
    w.Byte(static_cast<uint8_t>(outline.flags));
    // Flag bit 1 suppresses the caps and joins. Otherwise the cap goes into the high four bits and
    // the join into the low ones: cap 1 with join 2 gives 18.
    w.Byte((outline.flags & 1) ? 0 : static_cast<uint8_t>((outline.cap * 16u) | (outline.join & 0xFFu)));
    NmxEndSection(w);
    NmxEndSections(w);
}

void NmxPutPen(NmxValueWriter &w, const OutlineRecord &outline) {
    NmxBeginSection(w, 1);
    NmxPutCoordinate(w, outline.width);
    w.Int16(outline.stretch);
    NmxPutAngle(w, outline.angle);
    NmxPutMatrix(w, outline.transform);
    NmxEndSection(w);
    NmxEndSections(w);
}

void NmxPutDashes(NmxValueWriter &w, const OutlineRecord &outline) {
    // An outline without the dashed flag stores a count of 0, whatever its dashCount holds. More
    // than ten dashes fail the writer.
    int count = (outline.flags & OUTLINE_DASHED) ? outline.dashCount : 0;
    if (count > 10) {
        w.Fail(NMX_WRITE_FAILED);
        count = 0;
    }
    NmxBeginSection(w, 1);
    w.Int16(count);
    for (int i = 0; i < count; ++i) w.Int16(outline.dashes[i]);
    NmxEndSection(w);
    NmxEndSections(w);
}

void NmxPutOutlineLinks(NmxValueWriter &w, const OutlineRecord &outline, const int16_t indexes[6]) {
    // An outline with no flags, or with bit 1 set, refers to nothing: six zeros are written in
    // place of the indexes, so the record keeps its size.
    const bool none = outline.flags == 0 || (outline.flags & 1);
    NmxBeginSection(w, 1);
    for (int i = 0; i < 6; ++i) w.Int16(none ? 0 : indexes[i]);
    NmxEndSection(w);
    NmxEndSections(w);
}

void NmxPutArrowPair(NmxValueWriter &w, int16_t start, int16_t end) {
    w.Int16(start);
    w.Int16(end);
}

uint32_t NmxArrowBlockSize(uint32_t points) { return ArrowheadRecordBytes(points); }

// The block must have room for NmxArrowBlockSize(count) bytes. The nodes follow the header and the
// points follow the nodes. With a count of 0 neither xy nor nodes is read.
void NmxMakeArrowBlock(uint8_t *block, int32_t first, const int32_t *xy, const uint8_t *nodes, uint16_t count) {
    std::memset(block, 0, NmxArrowBlockSize(count));
    // The offset counts from byte 4 of the block: with 5 points it is 11, and the points start at
    // byte 15.
    const ArrowheadHeader head{first, count, static_cast<uint16_t>(count + 6u), 0};
    std::memcpy(block, &head, sizeof head);
    if (count) {
        std::memcpy(block + ARROWHEAD_HEADER_BYTES, nodes, count);
        std::memcpy(block + 4 + head.pointsOffset, xy, 8u * count);
    }
}

// The returned pointers lead into the block and last as long as it does. On failure the out values
// are left untouched.
int NmxReadArrowBlock(const uint8_t *block, uint32_t size, int32_t *first, uint16_t *count, const uint8_t **points,
                      const uint8_t **nodes) {
    // This check makes the header readable; the one on the count it holds can come only after
    // that.
    if (!block || size < NmxArrowBlockSize(0)) return NMX_READ_FAILED;
    ArrowheadHeader head;
    std::memcpy(&head, block, sizeof head);
    const uint32_t n = head.count;
    // Both the size for n points and the stored offset must hold before any pointer is formed from
    // them.
    if (size < NmxArrowBlockSize(n) || !ArrowheadPointsOffsetFits(n, head.pointsOffset))
        return NMX_READ_FAILED;
    *first = head.inset;
    *count = head.count;
    *nodes = block + ARROWHEAD_HEADER_BYTES;
    *points = block + 4 + head.pointsOffset;
    return NMX_OK;
}

int NmxPutArrowhead(NmxValueWriter &w, const uint8_t *block, uint32_t size) {
    int32_t first;
    uint16_t n;
    const uint8_t *points, *nodes;
    const int r = NmxReadArrowBlock(block, size, &first, &n, &points, &nodes);
    if (r != NMX_OK) {
        w.Fail(NMX_WRITE_FAILED);
        return NMX_WRITE_FAILED;
    }
    // The points can start at an odd address in the block, so they are copied into aligned
    // integers before NmxPutPath reads them.
    std::vector<int32_t> xy(2u * n);
    if (n) std::memcpy(xy.data(), points, 8u * n);
    NmxBeginSection(w, 1);
    NmxPutPath(w, xy.data(), nodes, n);
    NmxPutCoordinate(w, first);
    NmxEndSection(w);
    NmxEndSections(w);
    return w.status;
}

void NmxPutFont(NmxValueWriter &w, const char *faceName, int32_t styleValue,
                const uint8_t match[NMX_FONT_MATCH_BYTES]) {
    const char *name = faceName ? faceName : "";
    // The scan stops one character past the limit, so an overlong name is noticed without reading
    // it to its end.
    size_t length = 0;
    while (length <= NMX_FONT_NAME_MAX && name[length]) ++length;
    // A name that is too long fails the writer and is replaced by an empty one; the entry is still
    // written in full.
    if (length > NMX_FONT_NAME_MAX) {
        w.Fail(NMX_WRITE_FAILED);
        name = "";
        length = 0;
    }
    NmxBeginSection(w, 1);
    // The extra character is the terminating zero, which is stored and counted.
    NmxPutString(w, name, static_cast<int>(length) + 1);
    w.Int32(styleValue);
    NmxEndSection(w);
    NmxBeginSection(w, 2);
    for (int i = 0; i < NMX_FONT_MATCH_BYTES; ++i) w.Byte(match ? match[i] : 0);
    NmxEndSection(w);
    NmxEndSections(w);
}

int NmxPutFaceFont(NmxValueWriter &w, int face, uint32_t style, int32_t styleValue) {
    static_assert(NMX_FONT_MATCH_BYTES == FM_MATCH_BYTES, "the entry holds the whole font-matching lead");
    static_assert(sizeof(FaceInfo::faceName) == NMX_FONT_NAME_MAX + 1, "face names fit the entry");
    FaceInfo info = {};
    uint8_t match[NMX_FONT_MATCH_BYTES] = {};
    // For an unknown face the writer fails, but an entry with an empty name and a zeroed match is
    // still written.
    if (!FMGetFaceInfo(face, &info)) {
        w.Fail(NMX_WRITE_FAILED);
        info.faceName[0] = 0;
    } else {
        FMLookupFontMatch(face, style, match);
    }
    info.faceName[NMX_FONT_NAME_MAX] = 0;  // a full-length name still ends inside the field
    NmxPutFont(w, info.faceName, styleValue, match);
    return w.status;
}

void NmxPutRefList(NmxValueWriter &w, const NmxRefEntry *entries, int count) {
    w.Int16(count);
    for (int i = 0; i < count; ++i) {
        w.Int16(entries[i].kind);
        w.Int16(0);
        // A procedure's value takes two bytes and any other four, so entries are 6 or 8 bytes long
        // and a reader must look at the kind before it can step on.
        if (entries[i].kind == NMX_REF_PROCEDURE)
            w.Int16(entries[i].value);
        else
            w.Int32(entries[i].value);
    }
}

/* ---- Index chunks ---------------------------------------------------------------------- */

void NmxPutMasterIndex(NmxValueWriter &w, const int32_t offsets[NMX_MASTER_SLOTS]) {
    int used = 0;
    // The number of used slots precedes the pairs, so it is counted in a pass of its own. An
    // offset of 0 means an unused slot: with slots 0 and 3 set, used is 2 and two pairs of slot
    // and offset follow.
    for (int i = 0; i < NMX_MASTER_SLOTS; ++i) used += offsets[i] != 0;
    w.Int16(1);
    w.Int16(NMX_MASTER_SLOTS);
    w.Int16(used);
    for (int i = 0; i < NMX_MASTER_SLOTS; ++i)
        if (offsets[i] != 0) {
            w.Int16(i);
            w.Int32(offsets[i]);
        }
}

void NmxPutPageIndex(NmxValueWriter &w, const NmxPageIndexEntry *pages, int count) {
    w.Int16(count);
    for (int i = 0; i < count; ++i) {
        // In wide files each entry leads with its size, here four 32-bit words, not counting the
        // size word itself. The next two indexes do the same with 8 and 6.
        if (w.wide) w.Int16(16);
        w.Int32(pages[i].page);
        w.Int32(pages[i].layers);
        w.Int32(pages[i].unused);
        w.Int32(pages[i].refList);
    }
}

void NmxPutProcIndex(NmxValueWriter &w, const int32_t (*entries)[2], int count) {
    w.Int16(count);
    for (int i = 0; i < count; ++i) {
        if (w.wide) w.Int16(8);
        w.Int32(entries[i][0]);
        w.Int32(entries[i][1]);
    }
}

void NmxPutBlockIndex(NmxValueWriter &w, const int16_t *ids, const int32_t *offsets, int count) {
    w.Int16(count);
    for (int i = 0; i < count; ++i) {
        if (w.wide) w.Int16(6);
        w.Int16(ids[i]);
        w.Int32(offsets[i]);
    }
}

void NmxPutOffsetTable(NmxValueWriter &w, int tableKind, const int32_t *offsets, int count) {
    w.Int16(count);
    // The entries all have the same size, so it is given once for the whole table instead of
    // before each one.
    if (w.wide) w.Int16(4);
    w.Int16(tableKind);
    for (int i = 0; i < count; ++i) w.Int32(offsets[i]);
}

/* ---- Images, settings, information ---------------------------------------------------- */

void NmxPutImageInfo(NmxValueWriter &w, int16_t kind, int16_t detail, int32_t size, int32_t otherSize) {
    NmxBeginSection(w, 1);
    w.Int16(kind);
    w.Int16(detail);
    w.Int32(size);
    w.Int32(otherSize);
    NmxEndSection(w);
    NmxEndSections(w);
}

// Builds the 14-byte file header that turns a bitmap in memory into a BMP file. Returns 1 on
// success; on 0 the lead is left untouched.
int NmxDibFileLead(const uint8_t *dib, uint32_t dibSize, uint8_t lead[14]) {
    if (!dib || dibSize < 40) return 0;
    uint32_t headerSize, width, clrUsed, imageSize;
    int32_t height;
    uint16_t planes, bits;
    std::memcpy(&headerSize, dib, 4);
    std::memcpy(&width, dib + 4, 4);
    std::memcpy(&height, dib + 8, 4);
    std::memcpy(&planes, dib + 12, 2);
    std::memcpy(&bits, dib + 14, 2);
    std::memcpy(&imageSize, dib + 20, 4);
    std::memcpy(&clrUsed, dib + 32, 4);
    if (headerSize < 40 || headerSize > dibSize) return 0;
    const uint32_t depth = static_cast<uint32_t>(planes) * bits;
    uint64_t paletteBytes;
    if (bits == 1)
        paletteBytes = 8;
    else if (bits == 24)
        paletteBytes = 0;
    else if (clrUsed)
        paletteBytes = 4ull * clrUsed;
    else
        paletteBytes = depth <= 8 ? 4ull << depth : 0;
    // A header that leaves its image size 0 is sized from its rows.
    uint64_t pixels = imageSize;
    if (pixels == 0) {
        // A negative height marks rows stored from the top down; the subtraction gives its
        // magnitude, in 64 bits so that even INT32_MIN works.
        const uint64_t rows = height < 0 ? 0ull - static_cast<int64_t>(height) : static_cast<uint64_t>(height);
        // Rows are padded to whole 32-bit words: 10 pixels of 24 bits are 240 bits, which take 32
        // bytes.
        pixels = (static_cast<uint64_t>(width) * depth + 31) / 32 * 4 * rows;
    }
    // Counted from the start of the file: 14 bytes of lead, 40 of header, then the palette. With 8
    // bits and no colour count that is 54 + 1024 = 1078.
    const uint64_t offset = 54 + paletteBytes;
    // The lead is not part of dib, so 14 is taken off again. The first test has to come first: it
    // keeps the subtraction in the second from wrapping around.
    if (offset - 14 > dibSize || pixels > dibSize - (offset - 14)) return 0;
    const uint32_t fileSize = static_cast<uint32_t>(offset + pixels);
    const uint32_t pixelOffset = static_cast<uint32_t>(offset);
    std::memset(lead, 0, 14);
    lead[0] = 'B';
    lead[1] = 'M';
    std::memcpy(lead + 2, &fileSize, 4);
    std::memcpy(lead + 10, &pixelOffset, 4);
    return 1;
}

void NmxPutLensEntry(NmxValueWriter &w, int16_t containerKind, int16_t pageNumber, int16_t containerNumber,
                     int32_t containerOffset, int32_t recordOffset, const int32_t *area) {
    w.Int16(containerKind);
    w.Int16(pageNumber);
    w.Int16(containerNumber);
    w.Int32(containerOffset);
    w.Int32(recordOffset);
    if (area) {
        NmxPutRect(w, area);
    } else if (w.wide) {
        // Without an area, the limits of the type are written, and directly: NmxPutCoordinate
        // would divide them by 254 in a 16-bit file and refuses -32768.
        const int32_t none[4] = {INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN};
        for (int32_t v : none) w.Int32(v);
    } else {
        const int16_t none[4] = {-32768, 32767, 32767, -32768};
        for (int16_t v : none) w.Int16(v);
    }
}

// Stored as 32-bit values in both widths, without the division by 254 that NmxPutRect applies.
void NmxPutExtent(NmxValueWriter &w, const int32_t extent[4]) {
    for (int i = 0; i < 4; ++i) w.Int32(extent[i]);
}

void NmxPutCmsSettings(NmxValueWriter &w) {
    ClrCmsRecord record;
    ClrDefaultCmsRecord(&record);
    int32_t words[18];
    std::memcpy(words, &record, sizeof words);
    // Written word by word rather than as a block, so that each word takes the file's byte order.
    for (int32_t v : words) w.Int32(v);
}

// Rounds up to a multiple of 32 with at least two bytes to spare: 30 gives 32, 31 gives 64, and 0
// still gives 32.
uint32_t NmxInfoTextSize(uint32_t lengthWithZero) { return lengthWithZero + 33 - (lengthWithZero + 33) % 32; }

// Pads the text with zeros to the size from NmxInfoTextSize; a null text becomes 32 zeros. Commas
// and line feeds turn into semicolons: "a,b" is written as "a;b" and 29 zeros.
void NmxPutInfoText(NmxValueWriter &w, const char *text) {
    const uint32_t n = text ? static_cast<uint32_t>(std::strlen(text)) + 1 : 0;
    const uint32_t total = NmxInfoTextSize(n);
    // Comparing i + 1 with n leaves out the terminating zero and avoids the wraparound that n - 1
    // would have for a null text.
    for (uint32_t i = 0; i + 1 < n; ++i) w.Byte(text[i] == ',' || text[i] == '\n' ? ';' : static_cast<uint8_t>(text[i]));
    for (uint32_t i = n ? n - 1 : 0; i < total; ++i) w.Byte(0);
}
