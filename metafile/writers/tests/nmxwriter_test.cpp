// The binary metafile writer, its chunk layer, reference tables and statistics. The
// sample files written here are walked by fixtures/nmx_walk_check.py, a RIFF and record
// walker written from the format's description with Python's standard library.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/colour/colour.h"
#include "graphics/fonts/fonts.h"
#include "base/base.h"
#include "graphics/bitmap/bitmap.h"
#include "graphics/records/records.h"
#include "metafile/stream/mfstream.h"
#include "testsupport/msgboxes.h"
#include "graphics/geometry/geometry.h"
#include "metafile/writers/nmxchunk.h"
#include "metafile/writers/nmxformat.h"
#include "metafile/writers/nmxrecstack.h"
#include "metafile/writers/nmxreftables.h"
#include "metafile/writers/nmxstats.h"
#include "metafile/writers/nmxwriter.h"
#include "drawing/helpers/drawhelpers.h"

namespace nmxwriter_test {

using Bytes = std::vector<uint8_t>;

/* A stream over a byte vector; writes fail once `limit` bytes would be passed. */
struct VecFile {
    Bytes bytes;
    int32_t pos = 0;
    int32_t limit = 0x7FFFFFFF;
    // The size of each write as it was asked for, including writes that fail, so a test can see
    // how a copy was cut into runs.
    std::vector<int32_t> writes;
};
int32_t VecRead(void *f, void *buffer, int32_t count) {
    VecFile *v = static_cast<VecFile *>(f);
    // A seek may have left the position past the end, which makes the difference negative; the
    // outer max turns that into a read of 0 bytes.
    const int32_t n = std::max<int32_t>(0, std::min<int32_t>(count, static_cast<int32_t>(v->bytes.size()) - v->pos));
    std::memcpy(buffer, v->bytes.data() + v->pos, n);
    v->pos += n;
    return n;
}
int32_t VecSeek(void *f, int32_t origin, int32_t offset) {
    VecFile *v = static_cast<VecFile *>(f);
    const int32_t base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? v->pos : static_cast<int32_t>(v->bytes.size());
    // A target before the start is refused without moving. A target past the end is allowed; the
    // next write fills the gap with zeros through resize.
    if (base + offset < 0) return -1;
    return v->pos = base + offset;
}
int32_t VecWrite(void *f, const void *buffer, int32_t count) {
    VecFile *v = static_cast<VecFile *>(f);
    v->writes.push_back(count);
    // A write that crosses the limit behaves like a full disk: what fits is stored and the call
    // still fails. With limit 450 and position 448, a write of 4 stores 2 bytes and returns -1, so
    // the file ends exactly at the limit.
    if (v->pos + count > v->limit) {
        const int32_t n = std::max<int32_t>(0, v->limit - v->pos);
        if (n == 0) return -1;
        if (v->bytes.size() < static_cast<size_t>(v->pos + n)) v->bytes.resize(v->pos + n);
        std::memcpy(v->bytes.data() + v->pos, buffer, n);
        v->pos += n;
        return -1;
    }
    // The vector only grows here. A write into the middle, as when a chunk size or header field is
    // filled in later, leaves the bytes behind it alone.
    if (v->bytes.size() < static_cast<size_t>(v->pos + count)) v->bytes.resize(v->pos + count);
    std::memcpy(v->bytes.data() + v->pos, buffer, count);
    v->pos += count;
    return count;
}
// The stream holds a plain pointer to `v`, which must stay where it is for as long as the stream
// or a writer made from it is used.
MetaStream VecStream(VecFile *v) {
    MetaStream s = {};
    s.flags = META_KIND_STDIO;
    s.file = v;
    s.read = VecRead;
    s.seek = VecSeek;
    s.write = VecWrite;
    return s;
}

// The shift binds tighter than the or, so both branches join two whole bytes. The cast to int16_t
// makes the negative record types of 16-bit files come out as negative numbers.
int16_t Get16(const Bytes &b, size_t at, bool big = false) {
    return static_cast<int16_t>(big ? b[at] << 8 | b[at + 1] : b[at] | b[at + 1] << 8);
}
int32_t Get32(const Bytes &b, size_t at, bool big = false) {
    uint32_t v = 0;
    // The shift runs 0, 8, 16, 24 for little-endian data and 24 down to 0 for big-endian data.
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + i]) << (big ? 24 - 8 * i : 8 * i);
    return static_cast<int32_t>(v);
}

// The record is zeroed first, so two colours made from the same values agree in the unused bytes
// as well.
ClrColor Rgb(uint8_t r, uint8_t g, uint8_t b) {
    ClrColor c = {};
    c.model = CLR_RGB;
    c.paletteType = 5;
    c.comp[0] = r;
    c.comp[1] = g;
    c.comp[2] = b;
    return c;
}

// Flag 2 asks for a drawn outline, where 1 means none. The arrow is a memory handle used at the
// start only; 0 leaves the line without one.
OutlineRecord SolidOutline(int32_t width, uint32_t arrow = 0) {
    OutlineRecord o = {};
    o.flags = 2;
    o.width = width;
    o.stretch = 100;
    MtxIdentity(&o.transform);
    o.color = Rgb(0, 0, 0);
    o.startArrow = arrow;
    return o;
}

FillRecord UniformFill(const ClrColor &c) {
    FillRecord f = {};
    f.type = FILL_UNIFORM;
    f.uniform.color = c;
    return f;
}

/* ---- Record stack and chunk layer ------------------------------------------------------ */

TEST(NmxRecordStack, GrowsByTheInitialCapacityThenTheStepAndPeeksFromTheTop) {
    // Elements are 4 bytes. Nothing is allocated before the first push, which makes room for 8;
    // the ninth push adds a step of 32 and gives 40.
    RecordStack s(4);
    EXPECT_EQ(0u, s.GetCapacity());
    for (int32_t i = 1; i <= 9; ++i) {
        ASSERT_NE(nullptr, s.Push(&i));
        EXPECT_EQ(i <= 8 ? 8u : 40u, s.GetCapacity()) << i;
    }
    int32_t v = 0;
    // Depth counts from the top: after pushing 1 to 9, depth 0 is 9 and depth 2 is 7. Nine
    // elements have depths 0 to 8, so depth 9 gives null.
    s.PeekCopy(0, &v);
    EXPECT_EQ(9, v);
    s.PeekCopy(2, &v);
    EXPECT_EQ(7, v);
    EXPECT_EQ(nullptr, s.PeekAt(9));
    // An alignment of 0 gives 0 and is not used as a divisor; 5 aligned to 4 goes up to 8.
    EXPECT_EQ(0u, RecordStack::Align(5, 0));
    EXPECT_EQ(8u, RecordStack::Align(5, 4));
    EXPECT_EQ(0, s.Configure(1, 8)) << "no alignment once a block exists";
    // PopCopy returns zero once the stack is empty, which ends the loop; Pop on the empty stack
    // gives null.
    while (s.PopCopy(&v)) {}
    EXPECT_EQ(nullptr, s.Pop());
}

TEST(NmxChunk, PadsOddChunksSwapsBigEndianSizesAndRefusesWrongTypes) {
    for (int platform : {2, 4}) {
        SCOPED_TRACE(platform);
        VecFile v;
        // The stream starts behind 1000 foreign bytes. Offsets are counted from the position where
        // the writer began, so Tell is 0 here while the raw bytes are found at 1000 and up.
        v.bytes.assign(1000, 0xEE);
        v.pos = 1000;
        NmxChunkWriter w(VecStream(&v), platform);
        EXPECT_EQ(0, w.Tell());
        int32_t first = -1, second = -1;
        ASSERT_EQ(NMX_OK, w.OpenChunk(NMX_XTNT, &first));
        ASSERT_EQ(NMX_OK, w.WriteBytes("abcde", 5));
        ASSERT_EQ(NMX_OK, w.CloseChunk(NMX_XTNT));
        ASSERT_EQ(NMX_OK, w.OpenChunk(NMX_CONT, &second));
        EXPECT_EQ(0, first);
        // The first chunk takes an 8-byte header, 5 data bytes and one pad byte, so the second
        // starts at 14. The stored size stays 5 and does not count the pad.
        EXPECT_EQ(14, second);
        // Closing with the wrong type fails and also takes the chunk off the stack, so a second
        // attempt with the right type fails too and the size is not filled in.
        EXPECT_EQ(NMX_WRITE_FAILED, w.CloseChunk(NMX_PAGE)) << "wrong type";
        EXPECT_EQ(NMX_WRITE_FAILED, w.CloseChunk(NMX_CONT)) << "already popped";
        const bool big = platform == 4;
        EXPECT_EQ(5, Get32(v.bytes, 1004, big));
        EXPECT_EQ(0, v.bytes[1013]) << "pad byte";
        EXPECT_EQ(0, Get32(v.bytes, 1018, big)) << "an unfinished chunk keeps its size 0";

        // Read back: the reading converter gives the same size.
        VecFile r;
        r.bytes.assign(v.bytes.begin() + 1000, v.bytes.end());
        NmxChunkFile file(VecStream(&r), platform);
        // For big-endian data the converter has to exist before Enter reads the chunk header, or
        // the size 5 would come out with its bytes reversed. It is deleted after the last use of
        // the file.
        NmxSwapReader *reader = big ? new NmxSwapReader(&file) : nullptr;
        NmxChunkHandle *h = file.Enter(nullptr, NMX_XTNT);
        ASSERT_NE(nullptr, h);
        EXPECT_EQ(5u, h->size);
        EXPECT_EQ(NMX_OK, file.Ascend(h));
        // Leaving the chunk also skips its pad byte: 8 + 5 + 1 = 14, the start of the next chunk.
        EXPECT_EQ(14, file.Tell());
        delete reader;
    }
    // A LIST 'imag' whose list type is 'info' is not entered.
    VecFile v;
    {
        NmxChunkWriter w(VecStream(&v), 2);
        ASSERT_EQ(NMX_OK, w.OpenList(NMX_IMAG_INFO, nullptr));
        ASSERT_EQ(NMX_OK, w.CloseChunk(NMX_IMAG_INFO));
    }
    // The writer left the position at the end, so the stream is rewound before it is read.
    v.pos = 0;
    NmxChunkFile file(VecStream(&v), 2);
    EXPECT_EQ(nullptr, file.EnterList(nullptr, NMX_IMAG));
}

TEST(NmxChunk, CopiesFromAMultimediaFileInRunsOfAtMost8192Bytes) {
    MetaStream source;
    ASSERT_EQ(1, OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &source));
    HMMIO h = static_cast<HMMIO>(source.file);
    std::vector<char> bytes(20000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13);
    mmioWrite(h, bytes.data(), 20000);
    // The copy starts at the current position of the source, which the write above left at the
    // end.
    mmioSeek(h, 0, SEEK_SET);
    VecFile v;
    {
        NmxChunkWriter w(VecStream(&v), 2);
        EXPECT_EQ(NMX_OK, w.CopyFromMmio(h, 25000)) << "a source that ends early ends the copy";
    }
    // 20000 bytes make two full runs and a rest of 3616. The end of the source adds no empty
    // write, and since no chunk was opened, the copied bytes are the first in the target.
    EXPECT_EQ((std::vector<int32_t>{8192, 8192, 3616}), v.writes);
    EXPECT_EQ(0, std::memcmp(bytes.data(), v.bytes.data(), 20000));
    CloseMetaStream(&source);
    // Closing the memory stream leaves its global memory to the caller.
    if (source.memory) GlobalFree(source.memory);
}

/* ---- Reference tables ------------------------------------------------------------------ */

TEST(NmxRefTables, ColoursShareEntriesAcrossIgnoredBytesAndPages) {
    NmxRefTables t;
    ClrColor red = Rgb(255, 0, 0);
    EXPECT_EQ(1, t.FindOrAddColour(red));
    // Colours are compared by what their model uses. Neither the fourth component nor `extra`
    // matters to RGB, so the same entry 1 comes back and its use count goes to 2.
    red.comp[3] = 77;  // a byte RGB does not use
    red.extra = 5;
    EXPECT_EQ(1, t.FindOrAddColour(red));
    EXPECT_EQ(2, t.Uses(21, 1));
    // Numbers start at 1 and a page holds 32 entries: red and 31 blues fill the first, and the
    // last blue, number 33, opens the second.
    for (int i = 2; i <= 33; ++i) EXPECT_EQ(i, t.FindOrAddColour(Rgb(0, 0, static_cast<uint8_t>(i))));
    EXPECT_EQ(2, t.colours.PageCount()) << "the 33rd colour opens page 2";
    EXPECT_EQ(0, t.colours.SortedPages());
    // Sorting is put off until it is needed. Filling the pages sorted none; this search for a
    // colour on the full first page makes its sorted copy, and the number found is still the one
    // given on insertion.
    EXPECT_EQ(1, t.FindOrAddColour(Rgb(255, 0, 0)));
    EXPECT_EQ(1, t.colours.SortedPages()) << "page 1 was searched through its sorted copy";
    EXPECT_EQ(17, t.FindOrAddColour(Rgb(0, 0, 17)));
    EXPECT_EQ(33, t.GetCount(21));
}

TEST(NmxRefTables, OutlinesPagesAndLimits) {
    NmxRefTables t;
    const OutlineRecord a = SolidOutline(2540), b = SolidOutline(2540);
    // Two separate records with equal contents share one outline. Adding it also enters its parts,
    // so the tables 19 and 20 have one entry as well.
    EXPECT_EQ(1, t.FindOrAddOutline(a));
    EXPECT_EQ(1, t.FindOrAddOutline(b));
    EXPECT_EQ(1, t.GetCount(15));
    EXPECT_EQ(1, t.GetCount(19));
    EXPECT_EQ(1, t.GetCount(20)) << "the empty dash pattern";
    OutlineRecord none = a;
    // An absent outline still gets an entry of its own, but its links to screen, colour, arrows,
    // pen and dash are all 0, meaning no entry.
    none.flags = 1;
    EXPECT_EQ(2, t.FindOrAddOutline(none));
    const NmxOutlineEntry *zero = static_cast<const NmxOutlineEntry *>(t.outlines.At(2));
    EXPECT_EQ(0, zero->type + zero->screen + zero->colour + zero->arrows + zero->pen + zero->dash);

    EXPECT_EQ(1, t.AddPage(100));
    EXPECT_EQ(NMX_OK, t.SetLayerIndexOffset(1, 500));
    // The layer index offset of a page can be set once. The second call is refused and the first
    // value, 500, stays.
    EXPECT_EQ(NMX_WRITE_FAILED, t.SetLayerIndexOffset(1, 600));
    EXPECT_EQ(500, t.GetLayerIndexOffset(1));
    EXPECT_EQ(1, t.FindOrAddLayer(1, "A", 10));
    EXPECT_EQ(2, t.FindOrAddLayer(1, "B", 20));
    // Layers are told apart by name within the page: "A" comes back as number 1 although the third
    // argument differs.
    EXPECT_EQ(1, t.FindOrAddLayer(1, "A", 30));
    // No font has been added yet, so entry 1 does not exist and the call gives an error code
    // instead of making one.
    EXPECT_EQ(257, t.SetChunkOffset(7, 1, 0));
    EXPECT_EQ(1, t.FindOrAddFont(3, 0));
    // FirstPending gives the lowest entry without a chunk offset. It is 1 until font 1 receives
    // offset 44, and 2 after the next font is added.
    EXPECT_EQ(1, t.FirstPending(7));
    EXPECT_EQ(NMX_OK, t.SetChunkOffset(7, 1, 44));
    EXPECT_EQ(2, t.FindOrAddFont(4, 0));
    EXPECT_EQ(2, t.FirstPending(7));

    // Numbers are stored in 16 bits: the 32768th entry is refused, not wrapped.
    for (int i = 1; i <= NMX_MAX_ENTRIES; ++i) ASSERT_EQ(i, t.FindOrAddProcedure(12, 0, static_cast<uint32_t>(i), 0));
    EXPECT_EQ(-1, t.FindOrAddProcedure(12, 0, 99999, 0));
    EXPECT_EQ(NMX_MAX_ENTRIES, t.GetCount(4));
    // The plain table under the typed ones keeps the same limit when it is filled through Append,
    // which adds equal elements without looking for them.
    NmxRefTable plain(2);
    int16_t v = 0;
    for (int i = 1; i <= NMX_MAX_ENTRIES; ++i) ASSERT_EQ(i, plain.Append(&v));
    EXPECT_EQ(-1, plain.Append(&v));
}

/* ---- Conversions ----------------------------------------------------------------------- */

TEST(NmxConversions, UnitsColoursAndPackedLengths) {
    EXPECT_EQ(-254, MilsToInternal(-1));
    // The argument is taken as a signed 16-bit number, so 0xFFFF means -1 and gives -254, not
    // 65535 * 254.
    EXPECT_EQ(-254, MilsToInternal(0xFFFF));
    EXPECT_EQ(0, InternalToMils(253));
    EXPECT_EQ(-1, InternalToMils(-254));
    struct Case {
        int16_t tint;
        uint8_t want[4];
    };
    // The tint is a percentage applied to each component and capped at 100. Tint 50 turns 80, 60,
    // 40, 20 into 40, 30, 20, 10; tint 200 gives 160 and 120, both cut to 100, then 80 and 40.
    for (const Case &c : {Case{50, {40, 30, 20, 10}}, Case{200, {100, 100, 80, 40}}}) {
        LegacyColour legacy = {2, -1, c.tint, {80, 60, 40, 20}, 0, 0};
        ClrColor out;
        LegacyColourToColour(&legacy, &out);
        EXPECT_EQ(CLR_CMYK_PERCENT, out.model);
        EXPECT_EQ(5, out.paletteType);
        EXPECT_EQ(0, std::memcmp(c.want, out.comp, 4)) << c.tint;
    }
    // Outside the tinted model the fourth component does not survive: the 4 passed in comes out as
    // 255.
    LegacyColour other = {7, -1, 0, {1, 2, 3, 4}, 9, 0};
    ClrColor out;
    LegacyColourToColour(&other, &out);
    EXPECT_EQ(255, out.comp[3]);
    // The value is split over 18 free bits of the 32-bit field and 11 of the 16-bit one. 0x3FFFF
    // and 0x40000 lie on either side of 18 bits, and 0xFFFFFFFF loses its top three bits and
    // returns as 0x1FFFFFFF.
    for (uint32_t value : {0u, 1u, 0x3FFFFu, 0x40000u, 0x1FFFFFFFu, 0xFFFFFFFFu, 0x12345678u}) {
        // The bits outside the packed length start as ones, so that clearing a neighbour's bits by
        // mistake would show.
        uint32_t f32 = 0xFFFC0000u;
        uint16_t f16 = 0xF800;
        PackLength29(value, &f32, &f16);
        EXPECT_EQ(0xFFFC0000u, f32 & 0xFFFC0000u) << "other bits kept";
        EXPECT_EQ(0xF800, f16 & 0xF800);
        uint32_t back = 0;
        UnpackLength29(f32, f16, &back);
        EXPECT_EQ(value & 0x1FFFFFFFu, back);
    }
    LegacyFountain legacy = {};
    legacy.kind = 2;
    // The old record counts tenths of a degree: 450 becomes 45000000 millionths. It has no
    // mid-point, so the new one gets the middle, 50.
    legacy.angle = 450;
    legacy.stopCount = 1;
    legacy.stops[0].color.model = CLR_BLACKWHITE;
    // The old colour keeps its value in two bytes, 0xFFFF. Widened to the four component bytes it
    // has to stay -1 and not become 65535.
    legacy.stops[0].color.comp[0] = 0xFF;
    legacy.stops[0].color.comp[1] = 0xFF;
    legacy.stops[0].position = 100;
    FillRecord fill;
    LegacyFountainToFountain(&legacy, &fill);
    EXPECT_EQ(45000000, fill.fountain.angle);
    EXPECT_EQ(1, fill.fountain.midPointSwitch);
    EXPECT_EQ(50, fill.fountain.midPoint);
    int32_t wide;
    std::memcpy(&wide, fill.fountain.stops[0].color.comp, 4);
    EXPECT_EQ(-1, wide) << "black and white value sign-extended";
}

TEST(NmxConversions, ImageHeadersAreCheckedAgainstTheFile) {
    struct Case {
        const char *mark;
        uint32_t size;
        uint32_t fileBytes;
        int result;
        int32_t data;
    };
    // A size of 13 is too small for a "BM" header, and 41 claims one byte more than the file has;
    // both are refused. The file's length alone decides nothing: the first of these has 40 bytes,
    // like the accepted case.
    const Case cases[] = {{"BM", 40, 40, 9, 26}, {"RI", 14, 20, 17, 0}, {"PM", 30, 30, 33, 16},
                          {"BM", 13, 40, 0, 0}, {"BM", 41, 40, 0, 0}, {"XX", 20, 20, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mark + std::to_string(c.size));
        MetaStream s;
        ASSERT_EQ(1, OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &s));
        std::vector<char> bytes(c.fileBytes, 0);
        // Only the mark and the size at byte 2 are filled in; the remaining bytes are zero, so a
        // case depends on those two fields alone.
        bytes[0] = c.mark[0];
        bytes[1] = c.mark[1];
        std::memcpy(&bytes[2], &c.size, 4);
        HMMIO h = static_cast<HMMIO>(s.file);
        mmioWrite(h, bytes.data(), static_cast<LONG>(bytes.size()));
        mmioSeek(h, 0, SEEK_SET);
        // Both results start at -1, because a refusal is expected to set them to 0. For an
        // accepted file the return value is the kind plus one, which keeps kind 0 apart from a
        // refusal.
        int kind = -1;
        int32_t data = -1;
        EXPECT_EQ(c.result, NmxDetectImageKind(h, &kind, &data));
        EXPECT_EQ(c.result ? c.result - 1 : 0, kind);
        EXPECT_EQ(c.data, data);
        EXPECT_EQ(0, mmioSeek(h, 0, SEEK_CUR)) << "position restored";
        CloseMetaStream(&s);
        if (s.memory) GlobalFree(s.memory);
    }
}

/* ---- Writer: byte cases ---------------------------------------------------------------- */

struct Recorder {
    // The writer keeps pointers to these members. They are declared before it and deleted after
    // it, since the destructor body runs before the members go; a Recorder must therefore not be
    // copied or moved.
    VecFile file;
    NmxRefTables tables;
    NmxWriterOptions options = {};
    NmxWriter *writer;
    explicit Recorder(int wide, int platform = 2) {
        options.platform = platform;
        // The cast gives both arms of the conditional a common type, as pointers to the two
        // derived writers do not convert to each other.
        writer = wide ? static_cast<NmxWriter *>(new NmxWriter32(VecStream(&file), &tables, nullptr, &options))
                      : new NmxWriter16(VecStream(&file), &tables, nullptr, &options);
    }
    ~Recorder() { delete writer; }
};

TEST(NmxWriter, RecordSizesOfTheByteCases) {
    for (int wide : {0, 1}) {
        SCOPED_TRACE(wide);
        Recorder r(wide);
        int page = 0;
        ASSERT_EQ(NMX_OK, r.writer->BeginPage(nullptr, nullptr, &page));
        // BeginPage opens the page chunk, whose header takes 8 bytes. The record starts there with
        // its size, and the type follows 2 bytes later. In 16-bit files the type number is stored
        // negated.
        EXPECT_EQ(wide ? 9 : -9, Get16(r.file.bytes, 8 + 2));
        size_t at = r.file.bytes.size();
        ASSERT_EQ(NMX_OK, r.writer->Comment("abc", 0));
        // In the narrow form this is 4 bytes of record header, a 2-byte count and "abc" with its
        // zero: 10. The wide form puts a 3-byte section header before those 6 bytes and an end
        // byte after them: 14. Both are even and need no padding.
        EXPECT_EQ(wide ? 4 + 3 + 6 + 1 + 0 : 10, r.file.bytes.size() - at);
        EXPECT_EQ(4, Get16(r.file.bytes, at + 4 + (wide ? 3 : 0)));
        at = r.file.bytes.size();
        const int16_t codes[3] = {65, 66, 67};
        const int32_t points[6] = {0, 254, 508, 762, 1016, 1270};
        ASSERT_EQ(NMX_OK, r.writer->DrawChars(3, codes, points));
        if (!wide) {
            // The size is 4 for the header, 2 for the count, 3 * 2 for the codes and 3 * 4 for the
            // points. The last y lies 10 bytes into the points.
            EXPECT_EQ(24u, r.file.bytes.size() - at);
            EXPECT_EQ(24, Get16(r.file.bytes, at));
            EXPECT_EQ(5, Get16(r.file.bytes, at + 4 + 2 + 6 + 10)) << "1270 internal units are 5 thousandths";
        }
        at = r.file.bytes.size();
        ASSERT_EQ(NMX_OK, r.writer->EndPage(0, nullptr, 0, 2));
        // The end record has no body, so it is the bare 4-byte header in both variants, without
        // sections or an end byte.
        EXPECT_EQ(4, Get16(r.file.bytes, at));
        EXPECT_EQ(wide ? 10 : -10, Get16(r.file.bytes, at + 2));
    }
}

TEST(NmxWriter, FillTypesAndTileScaling) {
    const int32_t box[4] = {0, 508000, 508000, 0};  // two inches square
    for (int wide : {0, 1}) {
        SCOPED_TRACE(wide);
        Recorder r(wide);
        ASSERT_EQ(NMX_OK, r.writer->BeginPage(nullptr, nullptr, nullptr));
        FillRecord fill = {};
        fill.type = FILL_COLORBITMAP;
        // A tile is not written into the record: its data handle is entered in the procedure
        // table, and the record carries the number given there, 1 for this first one.
        fill.tiled.tileData = 77;
        fill.tiled.tileWidth = 50;
        fill.tiled.tileHeight = 50;
        // With this flag the tile size is a percentage of the object's box: 50 percent of 508000
        // is 254000, stored as 1000 after the division by 254 in 16-bit files.
        fill.tiled.tileFlags = FILL_TILE_RELATIVE;
        NmxStyle style;
        style.fill = &fill;
        // BeginRecord and EndRecord are called directly so that the body can be looked at between
        // them, before it is framed and written out.
        ASSERT_EQ(NMX_OK, r.writer->BeginRecord(67));
        ASSERT_EQ(NMX_OK, r.writer->WriteAttributes(style, box, 0));
        // A copy is taken, as the record goes on after this.
        const Bytes body = r.writer->Body().bytes;
        // flags; [section 1]; type; [section 1]; procedure number; [tile: section 1] width, height.
        size_t at = 1 + (wide ? 3 : 0);
        EXPECT_EQ(wide ? 9 : 10, Get16(body, at)) << "colour bitmap stored as vector in 16-bit files";
        at += 2 + (wide ? 3 : 0);
        EXPECT_EQ(1, Get16(body, at)) << "procedure 1";
        at += 2 + (wide ? 3 : 0);
        EXPECT_EQ(wide ? 254000 : 1000, wide ? Get32(body, at) : Get16(body, at));
        EXPECT_EQ(wide ? 254000 : 1000, wide ? Get32(body, at + 4) : Get16(body, at + 2));
        EXPECT_EQ(50, fill.tiled.tileWidth) << "the caller's fill is unchanged";
        EXPECT_EQ(NMX_OK, r.writer->EndRecord());
        // A box without width: one inch.
        const int32_t flat[4] = {0, 508000, 0, 0};
        // Half of a width of 0 would be an empty tile, so one inch is used instead. `at` still
        // fits, because the attributes are laid out as before.
        ASSERT_EQ(NMX_OK, r.writer->BeginRecord(67));
        r.writer->WriteAttributes(style, flat, 0);
        EXPECT_EQ(wide ? 254000 : 1000, wide ? Get32(r.writer->Body().bytes, at) : Get16(r.writer->Body().bytes, at));
        EXPECT_EQ(NMX_OK, r.writer->EndRecord());
    }
}

TEST(NmxWriter, FailuresAreFramedAndTransformKindsChecked) {
    Recorder r(0);
    ASSERT_EQ(NMX_OK, r.writer->BeginPage(nullptr, nullptr, nullptr));
    FillRecord fill = UniformFill(Rgb(1, 2, 3));
    fill.uniform.color.model = 10;  // a model the file cannot hold
    NmxStyle style;
    style.fill = &fill;
    const int32_t pts[4] = {0, 0, 2540, 2540};
    const uint8_t nodes[2] = {0, 1};
    const int32_t box[4] = {0, 2540, 2540, 0};
    const size_t before = r.file.bytes.size();
    // The failure is reported only after the record has been completed. Its size field matches the
    // bytes written and its length is even, so a reader can step over it to the next record.
    EXPECT_EQ(NMX_WRITE_FAILED, r.writer->PolyCurve(style, pts, nodes, 2, box, 0));
    const size_t length = r.file.bytes.size() - before;
    EXPECT_EQ(static_cast<int16_t>(length), Get16(r.file.bytes, before)) << "the failed record is still framed";
    EXPECT_EQ(0u, length % 2);
    const size_t end = r.file.bytes.size();
    // Here the kind is checked before a record is begun, so unlike the failed curve this call adds
    // no bytes.
    EXPECT_EQ(NMX_WRITE_FAILED, r.writer->GlobalTransfo(3, nullptr));
    EXPECT_EQ(end, r.file.bytes.size()) << "nothing written for an unknown transform kind";
    NmxLens lens = {};
    lens.kind = 6;
    // The bad fill is taken out, so that the unknown lens kind is the only reason left to fail.
    style.fill = nullptr;
    style.lens = &lens;
    EXPECT_EQ(NMX_WRITE_FAILED, r.writer->PolyCurve(style, pts, nodes, 2, box, 0));
    NmxClipShape shape = {};
    shape.kind = 5;
    EXPECT_EQ(NMX_WRITE_FAILED, r.writer->AddClippingRegion(shape, 0, 0));
    TextFormatRecord format = {};
    format.tabs.stopCount = 1;
    format.tabs.stops[0].kind = 4;  // no such tab kind
    EXPECT_EQ(NMX_WRITE_FAILED, r.writer->BeginParagraph(format, NmxStyle(), NmxStyle(), 0));
}

// Procedure names come from the procedure library's own (process-local) atoms: the
// PostScript fill carries the name after its parameters, a screen of function 3 in 'rscr'.
TEST(NmxWriter, PostScriptFillsAndNamedScreensCarryTheProcedureName) {
    testsupport::MessageBoxRecorder boxes;  // the procedure library may miss its settings here
    MemInit();
    const ATOM hatch = AddAtomA("F/Hatch"), dot = AddAtomA("S/Dot");
    ASSERT_NE(0, hatch);
    // The explicit lengths are needed because the texts contain zero bytes. The count includes the
    // closing zero: "F/Hatch" has 7 characters and is counted as 8, "S/Dot" has 5 and is counted
    // as 6.
    const std::string fillName("\x08\0F/Hatch\0", 10), screenName("\x06\0S/Dot\0", 8);
    for (int wide : {0, 1}) {
        SCOPED_TRACE(wide);
        Recorder r(wide);
        ASSERT_EQ(NMX_OK, r.writer->BeginPage(nullptr, nullptr, nullptr));
        FillRecord fill = {};
        fill.type = FILL_POSTSCRIPT;
        fill.postScript.procedure = hatch;
        fill.postScript.paramCount = 2;
        fill.postScript.params[0] = 5;
        fill.postScript.params[1] = 6;
        NmxStyle style;
        style.fill = &fill;
        const int32_t pts[4] = {0, 0, 2540, 2540}, box[4] = {0, 2540, 2540, 0};
        const uint8_t nodes[2] = {0, 1};
        const size_t at = r.file.bytes.size();
        ASSERT_EQ(NMX_OK, r.writer->PolyCurve(style, pts, nodes, 2, box, 0));
        const std::string record(r.file.bytes.begin() + at, r.file.bytes.end());
        // atom (int32), count 2, parameters 5 and 6, then the counted name with its zero
        const size_t name = record.find(fillName);
        ASSERT_NE(std::string::npos, name);
        // The two parameters take 2 bytes each and stand before the name, so parameter 5 lies 4
        // bytes back. In wide files a 3-byte section header comes between them and the name.
        EXPECT_EQ(5, Get16(r.file.bytes, at + name - (wide ? 3 : 0) - 4));
        HalftoneScreen screen = {};
        screen.function = 3;
        screen.frequency = 60;
        screen.procedure = dot;
        // The screen is entered straight into the tables the writer was given; WriteScreenTable
        // then writes whatever they hold, looking the name up from the atom.
        EXPECT_EQ(1, r.tables.FindOrAddScreen(screen));
        const size_t tableAt = r.file.bytes.size();
        ASSERT_EQ(NMX_OK, r.writer->WriteScreenTable());
        const std::string table(r.file.bytes.begin() + tableAt, r.file.bytes.end());
        EXPECT_NE(std::string::npos, table.find(screenName));
    }
    // Atoms are counted, so each AddAtomA above needs its own delete.
    DeleteAtom(hatch);
    DeleteAtom(dot);
}

TEST(NmxWriter, ImagePlacementIsNormalisedToTheSourceCorner) {
    Recorder r(1);
    ASSERT_EQ(NMX_OK, r.writer->BeginPage(nullptr, nullptr, nullptr));
    // Both rectangles are moved by the source's left and top, 1000 and 2000. The source becomes 0,
    // 0, 2000, -1500 and the target 500, 500, 2500, -1000: the same size, shifted by 500 each way.
    const int32_t source[4] = {1000, 2000, 3000, 500}, target[4] = {1500, 2500, 3500, 1000};
    const int32_t box[4] = {0, 10, 10, 0};
    const size_t at = r.file.bytes.size();
    ASSERT_EQ(NMX_OK, r.writer->DrawImage(NmxStyle(), source, target, nullptr, 2, 7, 8, 0, box));
    // header 4, section 1 (3 + flag byte), section 2 header 3.
    const size_t rects = at + 4 + 4 + 3;
    const int32_t want[8] = {0, 0, 2000, -1500, 500, 500, 2500, -1000};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(want[i], Get32(r.file.bytes, rects + 4 * i)) << i;
    EXPECT_EQ(2, Get16(r.file.bytes, rects + 32)) << "a translation is no identity";
    // Behind the eight 32-bit rectangle values come the matrix type word and, as it is no
    // identity, six doubles of 48 bytes.
    const size_t after = rects + 32 + 2 + 48;
    EXPECT_EQ(2, Get16(r.file.bytes, after));
    // The record refers to the image by its number in the block table, where source kind 17 marks
    // it as coming from an image object.
    EXPECT_EQ(1, Get16(r.file.bytes, after + 2)) << "stored-block entry of the image object";
    EXPECT_EQ(0, Get16(r.file.bytes, after + 4));
    EXPECT_EQ(17, r.tables.GetBlock(1)->sourceKind);
}

/* ---- Sample files for the walker ------------------------------------------------------- */

const int32_t kBounds[4] = {-254000, 508000, 1016000, -127000};

/* A 2 x 2 24-bit bitmap file whose reserved header fields are not zero. */
Bytes SmallBitmapFile() {
    Bytes b(70, 0);
    // From byte 2 on: the file size 70, the reserved field, the pixel offset 14 + 40 = 54, then
    // the info header's size, width and height. The reserved value is set so that its clearing in
    // the copy can be seen.
    const uint32_t head[] = {70, 0x56781234, 54, 40, 2, 2};
    b[0] = 'B';
    b[1] = 'M';
    std::memcpy(&b[2], head, sizeof head);
    const uint16_t planesBits[2] = {1, 24};
    std::memcpy(&b[26], planesBits, 4);
    // Two pixels of 3 bytes are 6, padded to 8 per row; two rows make 16, and 54 + 16 = 70.
    const uint32_t imageSize = 16;
    std::memcpy(&b[34], &imageSize, 4);
    for (int i = 54; i < 70; ++i) b[i] = static_cast<uint8_t>(i * 7);
    return b;
}

/* Records one file the way the binary-metafile driver does; gives the number of records
 * written into pages (the header's count). */
int WriteSample(const MetaStream &stream, int wide, int platform, int *failed, int32_t expectedFailures[2]) {
    MemInit();
    NmxRefTables tables;
    NmxWriterOptions options = {};
    options.platform = platform;
    NmxWriter *w = wide ? static_cast<NmxWriter *>(new NmxWriter32(stream, &tables, nullptr, &options))
                        : new NmxWriter16(stream, &tables, nullptr, &options);
    // Failures are counted and the recording goes on to its end, so one call serves both the
    // sample files, where the count must be 0, and the stream that breaks off midway.
    int bad = 0, records = 0;
    auto ok = [&](int r) { bad += r != NMX_OK; };
    auto rec = [&](int r) {
        ++records;
        ok(r);
    };
    // Receives the place of the header fields that are not known yet; PatchHeader goes back there
    // at the end.
    int32_t field = -1;
    ok(w->OpenFile());
    ok(w->WriteHeader(0x1234, &field));
    ok(w->WriteColourManagement());
    const int32_t extent[4] = {1, 2, 3, 4};
    ok(w->WriteExtent(extent));

    // An arrowhead shared by every outline of the file.
    const int32_t arrowPts[6] = {0, 0, 2540, 1270, 0, 2540};
    const uint8_t arrowNodes[3] = {0, 1, 1};
    // Outlines refer to the arrowhead by handle, so the block has to live until the last record
    // using it is written; it is freed after the writer.
    MemHandle arrow = MemAlloc(0, 0, NmxArrowBlockSize(3));
    NmxMakeArrowBlock(static_cast<uint8_t *>(MemLock(arrow, 0)), 1270, arrowPts, arrowNodes, 3);
    MemUnlock(arrow);
    const OutlineRecord outline = SolidOutline(2540, arrow);
    OutlineRecord dashed = SolidOutline(5080);
    dashed.flags = 2 | OUTLINE_DASHED;
    dashed.dashCount = 2;
    dashed.dashes[0] = 3;
    dashed.dashes[1] = 1;
    const FillRecord red = UniformFill(Rgb(255, 0, 0));
    FillRecord pattern = {};
    pattern.type = FILL_VECTOR;
    // The handle becomes a procedure of the file when the fill is first used; the loop over the
    // procedures further down writes its drawing.
    pattern.tiled.tileData = 99;
    pattern.tiled.tileWidth = 25400;
    pattern.tiled.tileHeight = 25400;
    const int32_t box[4] = {0, 25400, 25400, 0};
    const int32_t square[8] = {0, 0, 25400, 0, 25400, 25400, 0, 25400};
    const uint8_t nodes[4] = {0, 1, 1, 1};

    // Page 1: a layer with a group, a mapping mode, a lens and a pattern fill.
    int page = 0, layer = 0;
    ++records;
    ok(w->BeginPage(nullptr, nullptr, &page));
    rec(w->Comment("a,b", 0));
    ++records;
    ok(w->BeginLayer("Roads", 5, 6, nullptr, nullptr, &layer));
    rec(w->BeginGroup());
    NmxStyle style;
    style.fill = &red;
    style.outline = &outline;
    rec(w->PolyCurve(style, square, nodes, 4, box, 0));
    const int32_t corners[4] = {0, 0, 25400, 25400};
    rec(w->Rectangle(style, corners, 2540, 0, box, 0));
    rec(w->EndGroup(box, 1, 2));
    // Two boxes one after the other, each as left, top, right, bottom: the second is twice the
    // size of the first.
    const int32_t rects[8] = {0, 100, 100, 0, 0, 200, 200, 0};
    rec(w->PushMappingMode(rects));
    rec(w->PopMappingMode());
    AffineMatrix shift;
    MtxIdentity(&shift);
    shift.tx = 2540;
    rec(w->GlobalTransfo(0, &shift));
    rec(w->GlobalTransfo(2, nullptr));
    rec(w->EndLayer(7, 8));
    // A lens also ends up in the procedure table, as kind 13, and gets its chunk in the second
    // loop over the procedures.
    NmxLens lens = {};
    lens.kind = 1;
    lens.mode = 3;
    lens.rate = 50;
    lens.colour = Rgb(0, 255, 0);
    NmxStyle lensStyle;
    lensStyle.fill = &red;
    lensStyle.lens = &lens;
    const int32_t centre[2] = {12700, 12700}, radii[2] = {12700, 6350}, angles[3] = {0, 0, 45000000};
    rec(w->Ellipse(lensStyle, centre, radii, angles, 1, box, 0));
    NmxStyle patternStyle;
    patternStyle.fill = &pattern;
    patternStyle.outline = &dashed;
    rec(w->PolyCurve(patternStyle, square, nodes, 4, box, 0));
    FillRecord twoColour = {};
    twoColour.type = FILL_MONOBITMAP1;
    twoColour.twoColor.pattern = 0x4242;
    twoColour.twoColor.tileWidth = 2540;
    twoColour.twoColor.tileHeight = 2540;
    twoColour.twoColor.foreground = Rgb(255, 0, 0);
    twoColour.twoColor.background = Rgb(0, 255, 0);
    NmxStyle twoColourStyle;
    twoColourStyle.fill = &twoColour;
    const NmxContainerFill container = {31, 32, 1};
    twoColourStyle.container = &container;
    rec(w->Rectangle(twoColourStyle, corners, 0, 0, box, 0));
    FillRecord badFill = UniformFill(Rgb(1, 2, 3));
    badFill.uniform.color.model = 10;
    NmxStyle badStyle;
    badStyle.fill = &badFill;
    ++records;
    // The position is noted because this record must fail and still be framed. It goes to
    // samples.txt beside the record count, and the record is part of that count.
    expectedFailures[0] = w->Tell();
    // Here success is the error, so `ok` cannot be used.
    if (w->PolyCurve(badStyle, square, nodes, 4, box, 0) != NMX_WRITE_FAILED) ++bad;
    // The jump is written before its target is known. PatchJump fills it in after DrawChars, so
    // the jump leads past the text record.
    int32_t jump = -1;
    rec(w->JumpAbsolute(&jump));
    const int16_t codes[3] = {72, 105, 33};
    const int32_t at[6] = {0, 0, 2540, 0, 5080, 0};
    rec(w->DrawChars(3, codes, at));
    ok(w->PatchJump(jump));
    // The end record counts itself, so the counter has to go up before its value is passed on.
    ++records;
    ok(w->EndPage(0, box, 0, records));
    ok(w->WriteReferenceList(2, 0, page));
    // Layers are numbered from 1 within their page, and each gets a reference list of its own
    // after the page has been closed.
    for (int l = 1; l <= static_cast<int>(tables.GetPage(page)->layers.size()); ++l) ok(w->WriteReferenceList(9, page, l));
    const uint8_t thumb[44] = {40};
    int32_t disp = -1;
    ok(w->WriteThumbnail(thumb, sizeof thumb, &disp));

    // Page 2: a path of 7000 points, text stream, embedded object, clipping and tint.
    const int firstPage = records;
    ++records;
    ok(w->BeginPage(nullptr, nullptr, &page));
    // Even in a 16-bit file, 7000 points at 4 bytes and 7000 node bytes make 35000 bytes, more
    // than a signed 16-bit record size can express.
    std::vector<int32_t> path(2 * 7000);
    std::vector<uint8_t> pathNodes(7000, 1);
    pathNodes[0] = 0;
    // The points run along a grid of 100 columns and 70 rows. The largest coordinate is 99 * 2540
    // = 251460, or 990 in 16-bit files, so only the length of the record is out of the ordinary.
    for (int i = 0; i < 7000; ++i) {
        path[2 * i] = (i % 100) * 2540;
        path[2 * i + 1] = (i / 100) * 2540;
    }
    NmxStyle outlined;
    outlined.outline = &outline;
    rec(w->PolyCurve(outlined, path.data(), pathNodes.data(), 7000, box, 0));
    rec(w->BeginTextStream(1));
    rec(w->BeginTextObject(3));
    rec(w->EndTextObject());
    rec(w->EndTextStream(box, 4, 5, 6));
    rec(w->BeginEmbedded(7, 8));
    rec(w->EndEmbedded());
    NmxClipShape clip = {};
    clip.kind = 3;
    clip.values[0] = 0;
    clip.values[1] = 2540;
    clip.values[2] = 5080;
    clip.values[3] = 7620;
    rec(w->AddClippingRegion(clip, 0, 1));
    rec(w->RemoveLastClippingRegion());
    int face = 0;
    uint32_t faceStyle = 0;
    // Which face this is depends on the machine. Asking the font manager gives one it knows, since
    // an unknown face would make the font entry fail.
    FMGetDefaultFace(&face, &faceStyle);
    const NmxFontRef font = {face, faceStyle, 1, face, faceStyle | 1, face, faceStyle, 25400};
    rec(w->SetCharStyle(style, font, 0, box, 0));
    rec(w->SimpleWideText(style, font, 900000, nullptr, 3, codes, at, box, 0));
    const int32_t frame[4] = {0, 0, 2540, 2540}, pair[2] = {10, 20};
    rec(w->TextFrame(2, frame, pair, nullptr));
    rec(w->CharInfo(0xFF, &font, 450000, style, 254, 508, box, 0));
    const int32_t charCodes[2] = {0x10041, 0x20042};
    rec(w->Characters(2, codes, charCodes));
    TextFormatRecord format = {};
    format.font.face = face;
    format.font.styleWord = faceStyle;
    format.font.size = 25400;
    format.alignment = 2;
    format.lineSpacing = 1000000;
    format.tabs.stopCount = 2;
    format.tabs.stops[0] = {0, 1, 12700};
    format.tabs.stops[1] = {0, 3, 25400};
    format.bullet.present = 1;
    format.bullet.font = format.font;
    format.bullet.code = 33;
    format.hyphenation.enabled = 1;
    format.hyphenation.zone = 2540;
    format.trailer[0] = 1;
    std::memcpy(&format.trailer[1], &format.font, sizeof format.font);
    NmxStyle bulletStyle;
    bulletStyle.fill = &red;
    rec(w->BeginParagraph(format, style, bulletStyle, 0));
    rec(w->EndParagraph());
    const int32_t tint[12] = {9, 0, 0, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    rec(w->PushTint(2, tint));
    rec(w->PopTint());
    ++records;
    ok(w->EndPage(1, box, 0, records - firstPage));
    ok(w->WriteReferenceList(2, 0, page));

    // Resources.
    for (int n = 1; n <= tables.GetCount(4); ++n) {
        const NmxRefTables::Procedure *p = tables.GetProcedure(n);
        if (p->kind == 11 || p->kind == 12) {
            ok(w->BeginProcedure(n));
            ok(w->Rectangle(style, corners, 0, 0, box, 0));
            // The last argument counts the records drawn inside the procedure, here one rectangle.
            // They are not added to `records`, which covers the pages.
            ok(w->EndProcedure(0, box, 0, 1));
            ok(w->WriteReferenceList(4, 0, n));
        }
    }
    for (int n = 1; n <= tables.GetCount(4); ++n)
        if (tables.GetProcedure(n)->kind == 13) ok(w->WriteLensChunk(n));
    // A block-store entry in memory, stored as it is.
    BlkStoreInit();
    static char blockBytes[] = "0123456789";
    // The length is given as 10, so the zero that ends the array is not stored.
    const BlockId stored = BlkAddMemory(0, blockBytes, 10);
    ok(stored ? NMX_OK : 1);
    // The entry is made first, because its number is what links the table to the chunk that
    // WriteStoredBlock writes later.
    const int storedNumber = tables.FindOrAddBlock(0, 2, stored, static_cast<int16_t>(stored));
    // The pattern of the two-colour fill, an engine image.
    BmpImage *pattern8 = BmpCreate(BMP_GREY, 3, 2, 0, 0);
    if (pattern8) {
        BmpFillBytes(pattern8, 0x5A);  // new pixels are not cleared: both platforms' files must match
        ok(w->WriteEngineImage(pattern8, 5, 1));
        BmpDestroy(pattern8);
    } else {
        ++bad;
    }
    // A stored Windows bitmap file (reserved header fields set, cleared in the copy).
    const int block = tables.FindOrAddBlock(0, 1, 1, 5);
    MetaStream image;
    if (OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &image)) {
        const Bytes bm = SmallBitmapFile();
        HMMIO h = static_cast<HMMIO>(image.file);
        mmioWrite(h, reinterpret_cast<const char *>(bm.data()), static_cast<LONG>(bm.size()));
        mmioSeek(h, 0, SEEK_SET);
        int32_t imag = -1;
        ok(w->WriteImageFile(h, &imag));
        // WriteImageFile is told no entry number and only reports where the chunk went, so the
        // offset has to be entered here. The calls that take a number do not need this step.
        ok(tables.SetChunkOffset(8, block, imag));
        CloseMetaStream(&image);
        if (image.memory) GlobalFree(image.memory);
    } else {
        ++bad;
    }
    ok(w->WriteStoredBlock(stored, storedNumber));
    BlkRelease(stored);
    // An image held by the block store as a file.
    {
        const Bytes bm = SmallBitmapFile();
        // The inner scope closes the stream, so the bytes are on disk before the block store opens
        // the file by name.
        std::ofstream out("held.bmp", std::ios::binary);
        out.write(reinterpret_cast<const char *>(bm.data()), static_cast<std::streamsize>(bm.size()));
    }
    const BlockId held = BlkAddFileName("held.bmp");
    const int heldNumber = tables.FindOrAddBlock(9, 3, held, 6);
    ok(w->WriteHeldImage(held, heldNumber));
    // The reference is given up only after the chunk is written, and the store is shut down after
    // the last release.
    BlkRelease(held);
    BlkStoreTerm();
    // The image of a drawing object with its mask (a pixel map on the Macintosh).
    {
        UdxImage *object = UdxCreateImage(BMP_GREY, nullptr, 2, 2, 0, 0);
        UdxImage *cover = UdxCreateImage(BMP_GREY, nullptr, 2, 2, 0, 0);
        // New images hold whatever the heap held: the samples of both byte orders must agree.
        for (UdxImage *image : {object, cover})
            if (BmpImage *bitmap = image ? UdxGetImageBitmap(image) : nullptr) std::memset(bitmap->pixels, 0x5A, bitmap->size);
        ok(object && cover && UdxSetImageMaskFromImage(object, cover) ? NMX_OK : 1);
        // The address, cut to 32 bits, serves just as the key of the table entry; the object
        // itself is passed separately to the write below.
        const int objectNumber = tables.FindOrAddBlock(17, 4, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object)), 7);
        ok(object ? w->WriteImageFromObject(object, objectNumber) : 1);
        if (object) UdxReleaseImage(object);
        if (cover) UdxReleaseImage(cover);
    }
    // The tables come after the pages and procedures, because drawing those can still add colours,
    // outlines and fonts. The indexes follow in turn, since they hold the offsets of the chunks
    // written before them.
    ok(w->WriteResourceTables());

    // Indexes and information.
    const int32_t ixmr = w->WriteIndexes();
    // WriteIndexes returns the offset of the master index, or a negative number on failure, so it
    // does not go through `ok`.
    bad += ixmr < 0;
    int32_t info = -1;
    ok(w->Chunks().OpenList(NMX_INFO, &info));
    char keys[] = "maps,roads";
    char comment[] = "x,y";
    ok(w->WriteKeywords(keys));
    ok(w->WriteInfoComment(comment));
    ok(w->Chunks().CloseChunk(NMX_INFO));
    // Now the values the header lacked are known: the index, the bounds, the thumbnail, the
    // information list and the record count. This needs the file still open.
    ok(w->PatchHeader(field, ixmr, kBounds, disp, info, records));
    ok(w->CloseFile());
    // The writer holds a pointer to the local `tables`, so it has to go before the function ends.
    delete w;
    MemFree(arrow);
    *failed = bad;
    return records;
}

TEST(NmxWriter, SampleFilesOfBothVariantsAndByteOrders) {
    struct Variant {
        const char *name;
        int wide, platform;
    };
    // Platform code 0 lets the platform's multimedia I/O make the chunks; the bytes are
    // those of the hand-made chunks of code 2 (code 0 is written as 2).
    const Variant variants[] = {{"w16.nmx", 0, 2}, {"w32.nmx", 1, 2}, {"m16.nmx", 0, 4},
                                {"m32.nmx", 1, 4}, {"p16.nmx", 0, 0}, {"p32.nmx", 1, 0}};
    testsupport::MessageBoxRecorder boxes;  // the font manager may tell about its set-up
    ASSERT_EQ(1, FMStartup());
    std::ofstream expect("samples.txt");
    for (const Variant &v : variants) {
        SCOPED_TRACE(v.name);
        std::remove(v.name);
        MetaStream s;
        ASSERT_EQ(1, OpenMetaStream(const_cast<char *>(v.name), META_KIND_MMIO, 0, &s));
        int failed = 0;
        int32_t failures[2] = {-1, -1};
        {
            // The probe only shows how a platform code is handled: with 0 the chunks are left to
            // the multimedia I/O, with 2 and 4 they are made by hand. Its scope ends before the
            // writer takes the same stream.
            NmxRiffFile probe(s, v.platform);
            EXPECT_EQ(v.platform == 0 ? 0 : 1, probe.ManualMode());
        }
        const int records = WriteSample(s, v.wide, v.platform, &failed, failures);
        CloseMetaStream(&s);
        EXPECT_EQ(0, failed);
        // One line per file for the walker: the name, the number of page records and the position
        // of the record that failed on purpose.
        expect << v.name << " " << records << " " << failures[0] << "\n";
    }
    FMShutdown();
    auto contents = [](const char *name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(contents("w16.nmx"), contents("p16.nmx"));
    EXPECT_EQ(contents("w32.nmx"), contents("p32.nmx"));
    // Two missing or empty files would also compare equal; this makes sure there was something to
    // compare.
    EXPECT_GT(contents("p32.nmx").size(), 1000u);
    // A file without pages or resources.
    MetaStream s;
    ASSERT_EQ(1, OpenMetaStream(const_cast<char *>("empty16.nmx"), META_KIND_MMIO, 0, &s));
    {
        // The writer is declared last and so destroyed first, while its tables and options still
        // exist, and the block ends before the stream is closed.
        NmxRefTables tables;
        NmxWriterOptions options = {};
        NmxWriter16 w(s, &tables, nullptr, &options);
        int32_t field = -1, info = -1;
        EXPECT_EQ(NMX_OK, w.OpenFile());
        EXPECT_EQ(NMX_OK, w.WriteHeader(0, &field));
        EXPECT_EQ(NMX_OK, w.WriteColourManagement());
        EXPECT_EQ(NMX_OK, w.WriteExtent(kBounds));
        // An empty table is no error for these three calls, whereas the offset table and the page
        // index below answer -1 because there is nothing to point at. The master index is written
        // all the same.
        EXPECT_EQ(NMX_OK, w.WriteOutlineTable());
        EXPECT_EQ(NMX_OK, w.WriteColourTable());
        EXPECT_EQ(NMX_OK, w.WriteScreenTable());
        EXPECT_EQ(NMX_OK, w.Chunks().OpenList(NMX_INDX, nullptr));
        EXPECT_EQ(-1, w.WriteOffsetTable(3));
        EXPECT_EQ(-1, w.WritePageIndex());
        const int32_t ixmr = w.WriteMasterIndex();
        EXPECT_EQ(NMX_OK, w.Chunks().CloseChunk(NMX_INDX));
        EXPECT_EQ(NMX_OK, w.Chunks().OpenList(NMX_INFO, &info));
        EXPECT_EQ(NMX_OK, w.WriteKeywords(nullptr));
        EXPECT_EQ(NMX_OK, w.WriteInfoComment(nullptr));
        EXPECT_EQ(NMX_OK, w.Chunks().CloseChunk(NMX_INFO));
        // With no thumbnail the offset is -1, and the record count is 0.
        EXPECT_EQ(NMX_OK, w.PatchHeader(field, ixmr, kBounds, -1, info, 0));
        EXPECT_EQ(NMX_OK, w.CloseFile());
    }
    CloseMetaStream(&s);
}

TEST(NmxWriter, AStreamFailingMidRecordLeavesTheRecordsBeforeIt) {
    VecFile v;
    // WriteSample does not stop at the first error, so this also covers the calls that come after
    // the stream has broken, including those that go back to fill in sizes.
    v.limit = 450;  // inside the first page's PolyCurve
    int failed = 0;
    int32_t failures[2];
    WriteSample(VecStream(&v), 0, 2, &failed, failures);
    EXPECT_GT(failed, 0);
    // A header whose size passes the file's end is refused before anything is written.
    Recorder r(0);
    Bytes bm = SmallBitmapFile();
    // This is the low byte of the file size, which turns 70 into 200 while the data stays 70 bytes
    // long.
    bm[2] = 200;
    MetaStream image;
    ASSERT_EQ(1, OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &image));
    HMMIO h = static_cast<HMMIO>(image.file);
    mmioWrite(h, reinterpret_cast<const char *>(bm.data()), static_cast<LONG>(bm.size()));
    mmioSeek(h, 0, SEEK_SET);
    EXPECT_EQ(259, r.writer->WriteImageFile(h, nullptr));
    // The size is checked before the chunk is opened, so not even a chunk header is left behind.
    EXPECT_TRUE(r.file.bytes.empty());
    CloseMetaStream(&image);
    if (image.memory) GlobalFree(image.memory);
    // The part of the failing write that still fitted is kept, and nothing is added beyond the
    // limit later. The file is saved so that the walker can read the records before the break.
    ASSERT_EQ(450u, v.bytes.size());
    std::ofstream out("fail16.nmx", std::ios::binary);
    out.write(reinterpret_cast<const char *>(v.bytes.data()), static_cast<std::streamsize>(v.bytes.size()));
}

/* ---- Statistics ------------------------------------------------------------------------ */

std::string ReadText(const char *path) {
    std::ifstream in(path);  // the files are text files: line ends as the runtime writes them
    // If the file cannot be opened, the result is an empty string and the comparison in the caller
    // fails.
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(NmxStatistics, OnePageWithOneGroupGivesTheTraceAndTheReport) {
    char report[MAX_PATH], trace[MAX_PATH];
    NmxStatsFileNames(report, trace);
    // Each process records under names of its own: two programs never share the files.
    char temp[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, temp);
    const std::string own = std::string(temp) + "vezu" + std::to_string(GetCurrentProcessId());
    EXPECT_EQ(std::string(report), own + ".log");
    EXPECT_EQ(std::string(trace), own + ".txt");
    // Files of an earlier process with the same number would otherwise mix with the text expected
    // here.
    std::remove(report);
    std::remove(trace);
    // The variable has to be set before the Recorder is made, as it is what turns the statistics
    // on. It is emptied again afterwards so that writers in later tests do not record.
    _putenv("NORVABUDISTAT=1");
    {
        // The scope deletes the writer, so both files are finished before they are read.
        Recorder r(0);
        ASSERT_EQ(NMX_OK, r.writer->BeginPage(nullptr, nullptr, nullptr));
        ASSERT_EQ(NMX_OK, r.writer->BeginGroup());
        // Two outline records with equal contents: the report should count two outlines used but a
        // single unique one.
        const OutlineRecord o = SolidOutline(2540), same = SolidOutline(2540);
        const FillRecord f = UniformFill(Rgb(9, 9, 9));
        NmxStyle style;
        style.fill = &f;
        style.outline = &o;
        const int32_t box[4] = {0, 2540, 2540, 0};
        const int32_t corners[4] = {0, 0, 2540, 2540};
        ASSERT_EQ(NMX_OK, r.writer->Rectangle(style, corners, 0, 0, box, 0));
        style.outline = &same;
        ASSERT_EQ(NMX_OK, r.writer->Rectangle(style, corners, 0, 0, box, 0));
        ASSERT_EQ(NMX_OK, r.writer->EndGroup(box, 0, 0));
        ASSERT_EQ(NMX_OK, r.writer->EndPage(0, box, 0, 0));
    }
    _putenv("NORVABUDISTAT=");
    // The trace indents by two spaces for each open Begin, and an End stands level with the Begin
    // it closes.
    EXPECT_EQ("BeginPage\n  BeginGroup\n    Rectangle\n    Rectangle\n  EndGroup\nEndPage\n", ReadText(trace));
    std::string text = ReadText(report);
    // The recording time differs from run to run, so only its label is checked and the exact
    // comparison starts at the page count.
    const size_t cut = text.find("\nPages");
    ASSERT_NE(std::string::npos, cut);
    EXPECT_EQ(0u, text.find("\n\tRecording Time .............. "));
    // Instructions are listed by name, not in the order of recording. The two colours are the grey
    // of the fill and the black of the outline; each is used by both rectangles but defined once.
    EXPECT_EQ("\nPages .......... 1\n"
              "\t1  BeginGroup Instructions\n"
              "\t1  BeginPage Instructions\n"
              "\t1  EndGroup Instructions\n"
              "\t1  EndPage Instructions\n"
              "\t2  Rectangle Instructions\n"
              "\n\n\tFills ................. 2\n"
              "\t\t UNIFORM\t\t .. 2\n"
              "\n\tOutlines .................. 2\n"
              "\t\tSolid  .................. 2\n"
              "\t  Unique Outlines ......... 1\n"
              "\t  Style Permutations ...... 1\n"
              "\t  DotDash References ...... 1\n"
              "\t  Arrow Combinations ..... 1\n"
              "\t  Pens Permutations ....... 1\n"
              "\t Color Definitions ......... 2\n"
              "\t Screen References ......... 1\n",
              text.substr(cut));
}

}  // namespace nmxwriter_test
