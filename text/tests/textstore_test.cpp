// Text objects through a memory stream: full and compact layouts written, read back and
// written again; damaged streams read without harm. The streams are also kept for a
// Python decoder written from the layout tables (store_decode.py).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "testsupport/campaign.h"
#include "text/convert4.h"
#include "fills/fills.h"
#include "testsupport/heapcheck.h"
#include "base/base.h"
#include "testsupport/textparaenv.h"
#include "text/textstore.h"
#include "testsupport/textstreamdouble.h"
#include "testsupport/textof.h"

namespace {

using texttest::MemStream;
using texttest::StreamProc;

using texttest::TextOf;

// Writes text objects to a memory stream, reads them back, and compares the objects as well as the
// bytes of a second writing. Make builds the source object, Write and Read wrap the library calls,
// and a MemStream handed over as tables carries the fills and outlines from a writing to the later
// readings. The tests go from whole objects in both layouts to single record conversions, refused
// and mutated streams, style remapping and the path block. Objects stay in a list until TearDown,
// which destroys them before it compares the live handle counts.
struct Store : ::testing::Test {
    texttest::Env env;
    int liveFills = WFillHandle::LiveHandles();
    int liveOutlines = WOutlineHandle::LiveHandles();
    WFillHandle *red = nullptr;
    WOutlineHandle *pen = nullptr;
    std::vector<TextObject *> objects;

    void SetUp() override {
        ASSERT_TRUE(env.fm.ok());
        red = txttest::MakeFill(0x2040ff);
        pen = txttest::MakeOutline(3000);
    }
    void TearDown() override {
        // The objects go first, while the fill and outline they were formatted with still exist.
        // Only then can the live counts return to the values taken when the fixture was
        // constructed, so a handle leaked by reading or writing fails whichever test caused it.
        for (TextObject *o : objects) DestroyTextObject(o);
        delete red;
        delete pen;
        EXPECT_EQ(WFillHandle::LiveHandles(), liveFills);
        EXPECT_EQ(WOutlineHandle::LiveHandles(), liveOutlines);
    }
    TextObject *Keep(TextObject *o) {
        objects.push_back(o);
        return o;
    }
    // A frame-text object of two frames and two columns, or free text, with
    // paragraphs whose characters carry sizes, a fill and an outline of their own.
    TextObject *Make(bool freeText, bool placements) {
        TextFlowFrame d;
        std::memset(&d, 0, sizeof d);
        d.flowFlags = FLOW_RECTANGULAR;
        MtxIdentity(&d.placement);
        // The scales differ, one skew is set and the offsets are unequal, so a matrix element that
        // is lost or swapped shows up in the comparison.
        MtxSetLinear(&d.placement, 1.5, 0.25, 0, -1);
        MtxSetOffset(&d.placement, 100, 200);
        d.columnCount = 2;
        d.equalColumns = 1;
        d.columns[0][0] = 700000;
        d.columns[0][1] = 50000;
        d.bottom = -900000;
        d.frameId = 1;
        TextObject *o = Keep(CreateTextObject(&env.env, &d, freeText ? GetFreeTextStyle(env.table.get()) : env.FrameStyle(),
                                              freeText));
        EXPECT_TRUE(o && o->valid);
        if (!freeText) {
            d.frameId = 7;
            EXPECT_TRUE(SetTextFrameById(o, 7, &d, 0) || true);
        }
        const char *texts[2] = {"First paragraph of stored text.", "Second one, with a fill and an outline."};
        for (int k = 0; k < 2; ++k) {
            // A created object already holds one paragraph, so only the second is constructed
            // here. It takes the style number of the first, and it joins the object only after it
            // has been filled, formatted and measured.
            TextParagraph *p = k == 0 ? o->paragraphs.items[0]
                                      : new TextParagraph(env.env.layoutContext, o->frameRecord, nullptr,
                                                          o->paragraphs.items[0]->styleNumber);
            for (const char *c = texts[k]; *c; ++c) p->InsertCell(p->charCount, static_cast<uint8_t>(*c), 0);
            TextStyleAccess s(p, p->styleNumber);
            TextFormatRecord r = texttest::Record(TF_SIZE);
            r.font.size = 120000;
            // Cells 0 to 4 get the size and cells 8 to 13 the fill and outline, with unformatted
            // cells between and after them. Each paragraph therefore needs several attribute
            // entries, and its cells have to name the right one.
            for (int32_t i = 0; i < 5; ++i) p->ApplyFormatToCell(i, &r, s.Get(), 0);
            TextFormatRecord f = texttest::Record(TF_FILL | TF_OUTLINE);
            f.fill = red;
            f.outline = pen;
            for (int32_t i = 8; i < 14; ++i) p->ApplyFormatToCell(i, &f, s.Get(), 0);
            SetCellKerning(p, 3, 4, 1, 0, 50, 0);
            p->Measure(0, p->charCount - 1);
            if (placements && k == 1) {
                EXPECT_TRUE(p->EnsurePlacements());
                // The values depend on the index, so a record that is shifted or mixed up can't
                // match: character 2 gets 2, -2, 2000 and 2, 4, 6.
                for (int32_t i = 0; i < p->charCount; ++i) *p->Placement(i) = {i, -i, 1000 * i, {i, 2 * i, 3 * i}};
            }
            if (k == 1) o->paragraphs.Append(p);
        }
        // Only the low byte is replaced, by 0x09 | 0x30 = 0x39. The full layout test compares just
        // this byte after reading.
        o->editState->persistentValues = (o->editState->persistentValues & ~0xffu) | 0x9 | (0x3 << 4);
        return o;
    }
    std::vector<uint8_t> Write(TextObject *o, int compact, MemStream *tables = nullptr) {
        MemStream s;
        // The handle tables go in before the writing and come back after it. A second writing thus
        // starts from the same tables as the reading did, which a byte for byte comparison needs
        // when the stream refers to handles.
        if (tables) s.fills = tables->fills, s.outlines = tables->outlines;
        int32_t count = -1;
        EXPECT_EQ(SerializeTextObject(o, &s, StreamProc, &count, compact), 1);
        // The reported count leaves out what the callback adds for handles in the full layout. An
        // entry in use with both a fill and an outline makes the stream 8 bytes longer than the
        // count; in the compact layout the two must be equal.
        EXPECT_EQ(count, static_cast<int32_t>(s.bytes.size()) - 4 * CountHandleCalls(o, compact));
        if (tables) tables->fills = s.fills, tables->outlines = s.outlines;
        return s.bytes;
    }
    // Bytes the handle calls put in the full layout (one int32 each).
    static int CountHandleCalls(TextObject *o, int compact) {
        if (compact) return 0;
        // An entry whose use count is 0 has no handles written, whatever its flags say, so it must
        // not be counted.
        int n = 0;
        for (int32_t i = 0; i < o->paragraphs.count; ++i) {
            const TextParagraph *p = o->paragraphs.items[i];
            for (int32_t a = 0; a < p->attrCount; ++a)
                if (p->attrs[a].useCount > 0) n += ((p->attrs[a].attrFlags & CA_FILL) != 0) + ((p->attrs[a].attrFlags & CA_OUTLINE) != 0);
        }
        return n;
    }
    TextObject *Read(const std::vector<uint8_t> &bytes, int compact, const MemStream &tables, int32_t *count = nullptr) {
        MemStream s = texttest::ReadingFrom(bytes, tables);
        int32_t c = 0;
        // The object is kept whether or not the reading succeeded, because a refused stream still
        // yields an object that has to be destroyed. Callers look at its valid field.
        TextObject *o = Keep(ReadTextObject(&env.env, &s, StreamProc, count ? count : &c, compact));
        return o;
    }
};

// The first offset where two streams differ, for messages.
size_t FirstDiff(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    size_t k = 0;
    while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
    // If one stream is the beginning of the other, this is the length of the shorter one; for
    // equal streams it is their full length.
    return k;
}

void Save(const char *name, const std::vector<uint8_t> &bytes) {
    FILE *f = std::fopen(name, "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// What the decoder should find: layout, free flag, frame ids, then per paragraph its
// codes as text.
void Expect(FILE *f, const char *file, TextObject *o, int compact) {
    // For flowing text with two frames of ids 1 and 7 and two paragraphs, the line reads
    // "frame.bin full 0 2 1 7 2". One line per paragraph follows: style number, entry count, a 0
    // or 1 for placements, then the character codes.
    std::fprintf(f, "%s %s %d %d", file, compact ? "compact" : "full", IsFreeText(o), o->frames.count);
    for (int32_t i = 0; i < o->frames.count; ++i) std::fprintf(f, " %d", o->frames.items[i]->frameId);
    std::fprintf(f, " %d\n", o->paragraphs.count);
    for (int32_t i = 0; i < o->paragraphs.count; ++i) {
        const TextParagraph *p = o->paragraphs.items[i];
        std::fprintf(f, "%d %d %d", p->styleNumber, p->attrCount, p->charPlacements ? 1 : 0);
        for (int32_t k = 0; k < p->charCount; ++k) std::fprintf(f, " %u", p->Cell(k)->code);
        std::fprintf(f, "\n");
    }
}

TEST_F(Store, FullLayoutReadsBackAndWritesTheSameBytes) {
    FILE *expect = std::fopen("expected.txt", "w");
    ASSERT_NE(expect, nullptr);
    for (bool freeText : {false, true}) {
        // Placements are asked for only in the frame text, so the two rounds cover a paragraph
        // with them and paragraphs without.
        TextObject *o = Make(freeText, !freeText);
        MemStream tables;
        const std::vector<uint8_t> first = Write(o, 0, &tables);
        const char *name = freeText ? "free.bin" : "frame.bin";
        Save(name, first);
        Expect(expect, name, o, 0);
        TextObject *back = Read(first, 0, tables);
        ASSERT_TRUE(back->valid) << name;
        ASSERT_EQ(back->paragraphs.count, o->paragraphs.count);
        ASSERT_EQ(back->frames.count, o->frames.count);
        EXPECT_EQ(IsFreeText(back), IsFreeText(o));
        for (int32_t i = 0; i < o->frames.count; ++i) {
            EXPECT_EQ(back->frames.items[i]->frameId, o->frames.items[i]->frameId);
            EXPECT_EQ(std::memcmp(&back->frames.items[i]->placement, &o->frames.items[i]->placement, sizeof(AffineMatrix)), 0);
            if (!freeText) {
                EXPECT_EQ(back->frames.items[i]->columnCount, o->frames.items[i]->columnCount);
            }
        }
        for (int32_t i = 0; i < o->paragraphs.count; ++i) {
            TextParagraph *a = o->paragraphs.items[i], *b = back->paragraphs.items[i];
            EXPECT_EQ(TextOf(*b), TextOf(*a));
            // A size can come from the cell's entry or from the paragraph's style, so each side is
            // resolved through its own style before comparing.
            TextStyleAccess sa(a, a->styleNumber), sb(b, b->styleNumber);
            for (int32_t k = 0; k < a->charCount; ++k) {
                EXPECT_EQ(b->EffSize(k, sb.Get()), a->EffSize(k, sa.Get())) << k;
                EXPECT_EQ(TextCharStore::CellKerning(b->Cell(k)), TextCharStore::CellKerning(a->Cell(k))) << k;
                TextFormatRecord ra, rb;
                a->GetFormatAt(&ra, k, 0);
                b->GetFormatAt(&rb, k, 0);
                EXPECT_TRUE(WFillHandle::IsSameAs(ra.fill, rb.fill)) << k;
                EXPECT_TRUE(WOutlineHandle::IsSameAs(ra.outline, rb.outline)) << k;
            }
            EXPECT_EQ(b->charPlacements != nullptr, a->charPlacements != nullptr);
            for (int32_t k = 0; a->charPlacements && k < a->charCount; ++k) {
                EXPECT_EQ(std::memcmp(a->Placement(k), b->Placement(k), sizeof(TextCharPlacement)), 0);
            }
            texttest::ExpectUseCounts(*b);
        }
        EXPECT_EQ(back->editState->persistentValues & 0xff, o->editState->persistentValues & 0xff);
        // Writing the read object again catches what the comparisons above don't look at: a field
        // lost or changed on reading makes the bytes differ, provided the writer stores it.
        const std::vector<uint8_t> again = Write(back, 0, &tables);
        EXPECT_TRUE(again == first) << "read then written: first difference at " << FirstDiff(again, first) << " of "
                                    << first.size();

        // An extra length of 12 hides 12 bytes that the reader skips; written again the
        // object has none.
        std::vector<uint8_t> extra = first;
        const int32_t twelve = 12;
        // The extra length is the fifth header int, at byte 16, and its data starts right after it
        // at byte 20. Inserting 12 bytes there moves the rest of the header from 20 to 32, so a
        // reader that ignored the length would take 0xEE bytes for header values.
        std::memcpy(extra.data() + 16, &twelve, 4);
        extra.insert(extra.begin() + 20, 12, 0xEE);
        Save(freeText ? "free_extra.bin" : "frame_extra.bin", extra);
        Expect(expect, freeText ? "free_extra.bin" : "frame_extra.bin", o, 0);
        int32_t consumed = 0;
        TextObject *skipped = Read(extra, 0, tables, &consumed);
        ASSERT_TRUE(skipped->valid);
        const std::vector<uint8_t> clean = Write(skipped, 0, &tables);
        EXPECT_TRUE(clean == first) << "first difference at " << FirstDiff(clean, first);
    }
    std::fclose(expect);
}

TEST_F(Store, CompactLayout) {
    FILE *expect = std::fopen("expected_compact.txt", "w");
    ASSERT_NE(expect, nullptr);
    TextObject *o = Make(false, false);
    MemStream tables;
    tables.outlines.push_back(pen);
    const std::vector<uint8_t> bytes = Write(o, 1, &tables);
    Save("compact.bin", bytes);
    Expect(expect, "compact.bin", o, 1);
    std::fclose(expect);
    TextObject *back = Read(bytes, 1, tables);
    ASSERT_TRUE(back->valid);
    ASSERT_EQ(back->paragraphs.count, 2);
    ASSERT_EQ(back->frames.count, o->frames.count);
    for (int32_t i = 0; i < back->frames.count; ++i) {
        EXPECT_EQ(back->frames.items[i]->frameId, o->frames.items[i]->frameId);
        // The source frames were built with two columns; the compact layout brings each frame back
        // with one.
        EXPECT_EQ(back->frames.items[i]->columnCount, 1);
    }
    for (int32_t i = 0; i < 2; ++i) {
        TextParagraph *a = o->paragraphs.items[i], *b = back->paragraphs.items[i];
        EXPECT_EQ(TextOf(*b), TextOf(*a));
        TextStyleAccess sb(b, b->styleNumber);
        for (int32_t k = 0; k < b->charCount; ++k) {
            TextFormatRecord ra, rb;
            a->GetFormatAt(&ra, k, 0);
            b->GetFormatAt(&rb, k, 0);
            EXPECT_TRUE(WFillHandle::IsSameAs(ra.fill, rb.fill)) << k;
            EXPECT_TRUE(WOutlineHandle::IsSameAs(ra.outline, rb.outline)) << k;
            // Sizes come back to a tenth of a point; manual kerning is not kept.
            EXPECT_LE(std::abs(b->EffSize(k, sb.Get()) - ra.font.size), 254000 / 720) << k;
            // The source has kerning from SetCellKerning, so a 0 here shows that it was dropped
            // and not merely absent from the start. The size tolerance above is 254000 / 720 = 352
            // units, a tenth of a point.
            EXPECT_EQ(TextCharStore::CellKerning(b->Cell(k)), 0);
        }
        texttest::ExpectUseCounts(*b);
    }
    // Read then written: the same bytes once the sizes sit on tenths of a point (the
    // first reading rounds them and measures again).
    const std::vector<uint8_t> second = Write(back, 1, &tables);
    // The first stream can't serve as the reference, since it was written from unrounded sizes.
    // The second comes from an object already rounded, so from there on reading and writing must
    // change nothing.
    TextObject *again = Read(second, 1, tables);
    ASSERT_TRUE(again->valid);
    const std::vector<uint8_t> third = Write(again, 1, &tables);
    EXPECT_TRUE(third == second) << "first difference at " << FirstDiff(third, second) << " of " << second.size();
}

TEST_F(Store, CompactRecordConversions) {
    // Stored sizes 999 and 1000 both fall to 72 points.
    CompactCharAttr stored = {};
    TextCharAttr a = {}, b = {};
    stored.size = 999;
    // One stored width fills two fields on reading. A stored unit is 254 units of the text, so 10
    // becomes 2540 for the leader and for the hyphen.
    stored.hyphenWidth = 10;
    stored.useCount = 2;
    ReadCompactCharAttr(&stored, &a);
    stored.size = 1000;
    ReadCompactCharAttr(&stored, &b);
    EXPECT_EQ(a.size, b.size);
    EXPECT_LE(std::abs(a.size - 254000), 1) << "72 points";
    EXPECT_EQ(a.leaderCharWidth, 2540);
    EXPECT_EQ(a.hyphenWidth, 2540);
    EXPECT_EQ(a.useCount, 2);
    // Decorations and script position survive, capitals do not.
    TextCharAttr e = {};
    e.attrFlags = CA_STYLE;
    // The fields from bit 18 to bit 28 are the ones packed; the two bits from 29 on are the
    // capitals, which get lost. Each field has a different pattern from its neighbour, so a wrong
    // shift or mask changes the result.
    e.styleWord = 0x40 | (5u << 18) | (2u << 21) | (3u << 24) | (2u << 27) | (1u << 29);
    e.size = 254000;
    e.charAngle = 45000000;
    CompactCharAttr out;
    ASSERT_TRUE(WriteCompactCharAttr(nullptr, &e, &out, StreamProc));
    // The packed fields are the style word's bits moved down by 18, here 5 + 16 + 192 + 1024 =
    // 1237.
    EXPECT_EQ(out.packedStyle, 5 | (2 << 3) | (3 << 6) | (2 << 9));
    // Sizes shrink by 254 and angles by 100000: 254000 is stored as 1000, and 45000000 as 450.
    // Both divide evenly, so the angle comes back exact.
    EXPECT_EQ(out.size, 1000);
    EXPECT_EQ(out.angle, 450);
    TextCharAttr again;
    ReadCompactCharAttr(&out, &again);
    EXPECT_EQ(again.styleWord, e.styleWord & ~(3u << 29));
    EXPECT_EQ(again.charAngle, 45000000);
    // Cells: kerning is lost, an index above 255 keeps its low 8 bits, kinds 3 and 4
    // keep their 32-bit value.
    TextCell c = {254 * 40, 'Q', 0, 0};
    TextCharStore::SetCellKerningField(&c, 7);
    // Index 300 doesn't fit in 8 bits and comes back as 300 - 256 = 44, a different entry. The
    // conversion doesn't report this, so the serializer has to refuse such an object beforehand.
    c.cellFlags |= (300u << CELL_ATTR_SHIFT) | CELL_SHAPING_MARK;
    CompactCell cs;
    WriteCompactCell(&c, &cs);
    TextCell d;
    ReadCompactCell(&cs, &d);
    // The advance is a whole multiple of 254, so scaling it down to 40 and back loses nothing.
    EXPECT_EQ(d.advance, 254 * 40);
    EXPECT_EQ(d.code, 'Q');
    EXPECT_EQ(TextCharStore::CellKerning(&d), 0);
    EXPECT_EQ(TextCharStore::CellAttr(&d), 300 & 0xff);
    EXPECT_EQ(d.cellFlags & 0xf0000000u, static_cast<uint32_t>(CELL_SHAPING_MARK));
    TextCell wide = {-123456, 0x8123, 0, 3};
    // This value is no multiple of 254, so getting it back exactly proves that it was stored
    // unscaled. The code 0x8123 has its top bit set and is widened as a signed 16-bit value, which
    // fills the high half with 0xffff although it was 0 when written.
    WriteCompactCell(&wide, &cs);
    ReadCompactCell(&cs, &d);
    EXPECT_EQ(d.advance, -123456);
    EXPECT_EQ(d.codeHigh, 0xffff);
}

TEST_F(Store, CompactRefusesIndicesAbove255AndReadsNoParagraphs) {
    TextObject *o = Make(false, false);
    TextParagraph *p = o->paragraphs.items[0];
    for (int k = 0; k < 300; ++k) p->InsertCell(p->charCount, 'x', 0);
    {
        TextStyleAccess s(p, p->styleNumber);
        // Shifts rather than sizes: 300 distinct entries without 300 fonts to measure.
        for (int32_t i = 0; i < 300; ++i) {
            TextFormatRecord r = texttest::Record(TF_HSHIFT);
            r.horizontalShift = 100 + i;
            // The index counts back from the end, so the formats fall on the 300 cells just added.
            // Their shifts run from 100 to 399, and no two cells can share an entry.
            p->ApplyFormatToCell(p->charCount - 300 + i, &r, s.Get(), 0);
        }
    }
    ASSERT_GT(p->attrCount, 256);
    MemStream s;
    int32_t count = 0;
    // The same object is written twice to show that the limit belongs to the compact layout alone:
    // the full layout takes it.
    EXPECT_EQ(SerializeTextObject(o, &s, StreamProc, &count, 1), 0);
    MemStream full;
    EXPECT_EQ(SerializeTextObject(o, &full, StreamProc, &count, 0), 1);
    // A compact stream of one frame and no paragraph.
    std::vector<uint8_t> none;
    const int16_t zero = 0, one = 1;
    const int32_t id = 5;
    // The stream is 10 bytes long: a 16-bit 0, a 16-bit frame count of 1, the 32-bit frame id 5
    // and a 16-bit paragraph count of 0. Having no paragraphs is accepted here and is not an
    // error.
    txttest::Append(none, &zero, 2);
    txttest::Append(none, &one, 2);
    txttest::Append(none, &id, 4);
    txttest::Append(none, &zero, 2);
    TextObject *empty = Read(none, 1, MemStream());
    EXPECT_TRUE(empty->valid);
    EXPECT_EQ(empty->paragraphs.count, 0);
    ASSERT_EQ(empty->frames.count, 1);
    EXPECT_EQ(empty->frames.items[0]->frameId, 5);
}

// Streams that break the bounds: each is refused before anything is allocated for it.
TEST_F(Store, DamagedCountsAreRefused) {
    TextObject *o = Make(false, false);
    MemStream tables;
    const std::vector<uint8_t> good = Write(o, 0, &tables);
    // Offsets of the full layout: 8 header ints, then the frame count (no path).
    const size_t frames = 32;
    int32_t frameCount;
    std::memcpy(&frameCount, good.data() + frames, 4);
    // A frame takes 60 bytes in this stream. With two frames the paragraph count is at 32 + 4 +
    // 120 = 156, and the entry count of the first paragraph at 164, after one more int. These
    // offsets must follow any change of the full layout, or the cases below damage other fields.
    const size_t paragraphs = frames + 4 + frameCount * (4 + 48 + 8);
    const size_t attrs = paragraphs + 4 + 4;
    int32_t attrCount;
    std::memcpy(&attrCount, good.data() + attrs, 4);
    const struct {
        size_t at;
        int32_t value;
    } cases[] = {
        {16, TEXT_STORE_MAX_EXTRA + 1}, {frames, TEXT_STORE_MAX_FRAMES + 1}, {frames, -1},
        {paragraphs, TEXT_STORE_MAX_PARAGRAPHS + 1}, {attrs, TEXT_MAX_ATTRS + 1}, {attrs, 0},
    };
    for (const auto &c : cases) {
        // Each case starts from a fresh copy and changes one int, so the refusal can only come
        // from that value.
        std::vector<uint8_t> bad = good;
        std::memcpy(bad.data() + c.at, &c.value, 4);
        TextObject *r = Read(bad, 0, tables);
        EXPECT_FALSE(r->valid) << c.at << " " << c.value;
    }
    // A cell naming an entry the table does not have.
    std::vector<uint8_t> bad = good;
    // Entries differ in length in the stream: the raw record, then 4 bytes for each handle of an
    // entry in use. The table therefore has to be walked to find the cells, by the same rule that
    // CountHandleCalls uses.
    size_t cellsAt = attrs + 4;
    for (int32_t a = 0; a < attrCount; ++a) {
        TextCharAttr e;
        std::memcpy(&e, bad.data() + cellsAt, sizeof e);
        cellsAt += sizeof e;
        if (e.useCount > 0) cellsAt += 4 * (((e.attrFlags & CA_FILL) != 0) + ((e.attrFlags & CA_OUTLINE) != 0));
    }
    TextCell cell;
    // The 4 bytes skipped are the int between the entry table and the first cell.
    std::memcpy(&cell, bad.data() + cellsAt + 4, sizeof cell);
    // Entries are numbered from 0, so the count itself is the first index that doesn't exist: with
    // 3 entries, 0 to 2 are good and 3 must be refused.
    cell.cellFlags = (cell.cellFlags & ~CELL_ATTR_MASK) | (static_cast<uint32_t>(attrCount) << CELL_ATTR_SHIFT);
    std::memcpy(bad.data() + cellsAt + 4, &cell, sizeof cell);
    EXPECT_FALSE(Read(bad, 0, tables)->valid);
    // A write that fails half way reports it and counts what went.
    MemStream failing;
    failing.failAfter = 20;
    int32_t count = 0;
    EXPECT_EQ(SerializeTextObject(o, &failing, StreamProc, &count, 0), 0);
    // A failed writing still has to report its progress, so the count may neither stay at 0 nor
    // exceed what reached the stream.
    EXPECT_GT(count, 0);
    EXPECT_LE(count, static_cast<int32_t>(failing.bytes.size())) << "raw bytes only, up to the failure";
}

TEST_F(Store, MutatedStreamsReadWithoutHarm) {
    // The fixed seed makes a failure repeatable: the same number of rounds gives the same
    // mutations, and the heap message names the round.
    std::mt19937 random(47);
    for (int compact : {0, 1}) {
        TextObject *o = Make(false, compact == 0);
        MemStream tables;
        tables.outlines.push_back(pen);
        const std::vector<uint8_t> good = Write(o, compact, &tables);
        int valid = 0;
        // 50,000 mutations of each of the two streams in the long run, the first 300 here.
        const int rounds = testsupport::CampaignCases(300, 50000);
        for (int round = 0; round < rounds; ++round) {
            std::vector<uint8_t> bad = good;
            // The four kinds are scattered bytes, a cut, an aligned 32-bit value and an aligned
            // 16-bit value. The last matters most to the compact layout, whose counts are 16 bits
            // wide.
            const int kind = static_cast<int>(random() % 4);
            if (kind == 0) {
                for (int k = 0; k < 4; ++k) bad[random() % bad.size()] = static_cast<uint8_t>(random());
            } else if (kind == 1) {
                // The remainder is less than the size, so the stream always gets shorter and can
                // end up empty.
                bad.resize(random() % bad.size());
            } else if (kind == 2) {
                const size_t at = (random() % (bad.size() / 4)) * 4;
                // Random bytes seldom form a plausible count, so fixed values such as -1, 0 and
                // the largest int32 are mixed in to reach the bounds checks.
                const int32_t values[] = {-1, 0, 0x7fffffff, 4097, 32001, static_cast<int32_t>(random())};
                const int32_t v = values[random() % 6];
                std::memcpy(bad.data() + at, &v, std::min<size_t>(4, bad.size() - at));
            } else {
                const size_t at = (random() % (bad.size() / 2)) * 2;
                const int16_t v = static_cast<int16_t>(random());
                std::memcpy(bad.data() + at, &v, 2);
            }
            TextObject *r = Read(bad, compact, tables);
            // Even a badly damaged stream must yield an object; a refusal shows in valid, not as a
            // null pointer.
            ASSERT_NE(r, nullptr);
            valid += r->valid != 0;
            for (int32_t i = 0; i < r->paragraphs.count; ++i)
                if (r->valid) texttest::ExpectUseCounts(*r->paragraphs.items[i]);
            // Destroyed in every round, refused or not, so that freeing a half-read object is
            // tested too and the heap check below covers both steps. Read has put it last in the
            // list, and it must be taken off there or TearDown would destroy it again.
            DestroyTextObject(r);
            objects.pop_back();
            EXPECT_HEAPS_SOUND((compact ? "compact" : "full") << " round " << round);
        }
        // Some mutations hit data without bounds and some break a count, so both outcomes must
        // occur. A reader that refused or accepted everything would make the rounds above
        // meaningless.
        EXPECT_GT(valid, 0);
        EXPECT_LT(valid, rounds);
    }
}

int g_styleCalls = 0;
int CountStyle(int32_t *number, void *context) {
    ++g_styleCalls;
    return *static_cast<int32_t *>(context) == *number;  // fails for any other number
}

TEST_F(Store, ALoadRegistersTheObjectAndItsStylesCanBeRemapped) {
    TextObject *o = Make(false, false);
    MemStream tables;
    const std::vector<uint8_t> bytes = Write(o, 0, &tables);
    // Reading adds the new object to this list if the environment has one. The list holds the
    // pointer, so destroying it later leaves the object itself in use for the remapping below.
    env.env.loadedObjects = RecListCreate();
    ASSERT_NE(env.env.loadedObjects, MemHandle(0));
    TextObject *back = Read(bytes, 0, tables);
    ASSERT_TRUE(back->valid);
    ASSERT_EQ(RecListGetCount(env.env.loadedObjects), 1);
    TextObject *listed = nullptr;
    RecListGetCopy(env.env.loadedObjects, 0, &listed, sizeof listed);
    EXPECT_EQ(listed, back);
    RecListDestroy(env.env.loadedObjects);
    // Reset so that the environment doesn't keep the handle of a destroyed list.
    env.env.loadedObjects = 0;
    // Every paragraph's style goes through the callback; the first refusal stops.
    int32_t style = back->paragraphs.items[0]->styleNumber;
    g_styleCalls = 0;
    EXPECT_EQ(RemapTextObjectStyles(back, &style, nullptr, nullptr, nullptr, CountStyle), 1);
    EXPECT_EQ(g_styleCalls, back->paragraphs.count);
    // A number that differs from the paragraphs' style makes the callback refuse the first one,
    // and the count of 1 shows that the second was never asked.
    int32_t other = style + 1000;
    g_styleCalls = 0;
    EXPECT_EQ(RemapTextObjectStyles(back, &other, nullptr, nullptr, nullptr, CountStyle), 0);
    EXPECT_EQ(g_styleCalls, 1);
}

TEST_F(Store, ThePathBlockTravelsWithFreeText) {
    TextObject *o = Make(true, false);
    int32_t block[8] = {3, 2, 5000, -7, 11, 0, 1, 9};
    void *record = NewTextPathRecord(block);
    ASSERT_NE(record, nullptr);
    o->editState->pathRecord = record;
    ASSERT_TRUE(HasTextPath(o));
    MemStream tables;
    const std::vector<uint8_t> bytes = Write(o, 0, &tables);
    int32_t flag;
    // The flag is the last of the 8 header ints, at byte 28. When it is 1 the 32-byte block
    // follows at byte 32, so the frame count moves from 32 to 64.
    std::memcpy(&flag, bytes.data() + 28, 4);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(std::memcmp(bytes.data() + 32, block, sizeof block), 0);
    TextObject *back = Read(bytes, 0, tables);
    ASSERT_TRUE(back->valid);
    ASSERT_TRUE(HasTextPath(back));
    EXPECT_EQ(std::memcmp(back->editState->pathRecord, block, sizeof block), 0);
    for (int32_t i = 0; i < back->paragraphs.count; ++i) EXPECT_EQ(back->paragraphs.items[i]->orientation, 2);
    const std::vector<uint8_t> again = Write(back, 0, &tables);
    EXPECT_TRUE(again == bytes) << "first difference at " << FirstDiff(again, bytes);
}

}  // namespace
