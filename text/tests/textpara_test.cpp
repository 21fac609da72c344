// The paragraph store against a plain model (codes with their effective size,
// underline and fill) over random scripts, and the store's geometry and table rules.
#include <random>
#include <vector>

#include "testsupport/textparaenv.h"

using texttest::ExpectUseCounts;
using texttest::Record;

namespace {

struct Char {
    uint16_t code;
    int32_t size;
    uint32_t underline;  // style-word bits 18-20
    int fill;            // 0 the style's fill, else one of the test fills
    bool operator==(const Char &o) const {
        return code == o.code && size == o.size && underline == o.underline && fill == o.fill;
    }
};

struct Store : ::testing::Test {
    texttest::Env env;
    int liveFills = WFillHandle::LiveHandles();
    std::vector<WFillHandle *> fills;  // index 0: the frame style's own fill
    Char base{};

    void SetUp() override {
        ASSERT_TRUE(env.fm.ok());
        const TextFormatRecord *s = FindTextStyle(env.table.get(), env.FrameStyle());
        fills.push_back(WFillHandle::ConstructCopy(nullptr, s->fill));
        for (int v = 1; v <= 3; ++v) fills.push_back(txttest::MakeFill(0x100 * v + 7));
        base = {0, s->font.size, s->font.styleWord & 0x1c0000u, 0};
    }
    void TearDown() override {
        for (WFillHandle *f : fills) delete f;
    }

    std::vector<Char> Read(const TextParagraph &p) {
        std::vector<Char> out;
        for (int32_t i = 0; i < p.charCount; ++i) {
            TextFormatRecord r;
            p.GetFormatAt(&r, i, 0);
            int fill = -1;
            for (size_t k = 0; k < fills.size(); ++k)
                if (WFillHandle::IsSameAs(r.fill, fills[k])) fill = static_cast<int>(k);
            out.push_back({p.Cell(i)->code, r.font.size, r.font.styleWord & 0x1c0000u, fill});
        }
        return out;
    }

    Char StyleChar(const TextParagraph &p) {
        const TextFormatRecord *s = FindTextStyle(env.table.get(), p.styleNumber);
        int fill = -1;
        for (size_t k = 0; k < fills.size(); ++k)
            if (WFillHandle::IsSameAs(s->fill, fills[k])) fill = static_cast<int>(k);
        return {0, s->font.size, s->font.styleWord & 0x1c0000u, fill};
    }

    // The attributes a new character takes: its left neighbour's, else its right one's.
    static Char Neighbour(const std::vector<Char> &m, size_t at, const Char &b) {
        if (at > 0) return m[at - 1];
        if (at < m.size()) return m[at];
        return b;
    }

    void Check(const TextParagraph &p, const std::vector<Char> &m, int step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(p.charCount, static_cast<int32_t>(m.size()));
        const std::vector<Char> got = Read(p);
        for (size_t i = 0; i < m.size(); ++i) {
            ASSERT_EQ(got[i].code, m[i].code) << i;
            ASSERT_EQ(got[i].size, m[i].size) << i;
            ASSERT_EQ(got[i].underline, m[i].underline) << i;
            ASSERT_EQ(got[i].fill, m[i].fill) << i;
        }
        ExpectUseCounts(p);
        EXPECT_TRUE(p.Valid());
    }

    // Formats [a, b) through the marked-character path.
    void Format(TextParagraph &p, std::vector<Char> &m, int a, int b, int what, int value) {
        for (int i = a; i < b; ++i) p.Cell(i)->cellFlags |= CELL_WORK_MARK;
        TextFormatRecord r = Record(0);
        if (what == 0) {
            const int32_t sizes[] = {base.size, base.size * 2 / 3, 50000};
            r.groupMask = TF_SIZE;
            r.font.size = sizes[value % 3];
            for (int i = a; i < b; ++i) m[i].size = r.font.size;
        } else if (what == 1) {
            r.groupMask = TF_STYLE_UNDERLINE;
            r.font.styleWord = (value & 1) ? 0x40000u : 0;
            for (int i = a; i < b; ++i) m[i].underline = r.font.styleWord;
        } else {
            r.groupMask = TF_FILL;
            r.fill = fills[value % fills.size()];
            for (int i = a; i < b; ++i) m[i].fill = value % static_cast<int>(fills.size());
        }
        EXPECT_TRUE(p.ApplyCharFormat(&r, 1, 0, 0));
    }
};

TEST_F(Store, RandomScriptsAgreeWithThePlainModel) {
    std::mt19937 rng(46);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int script = 0; script < 6; ++script) {
        std::unique_ptr<TextParagraph> p = env.Paragraph();
        std::vector<Char> m;
        std::string log;
        for (int step = 0; step < 160; ++step) {
            const int op = pick(20);
            log += " " + std::to_string(op);
            SCOPED_TRACE(log);
            if (op < 9 || m.empty()) {
                const int at = pick(static_cast<int>(m.size()) + 1);
                const uint16_t code = static_cast<uint16_t>(pick(4) == 0 ? ' ' : 'a' + pick(26));
                // In an empty paragraph the character has its paragraph style's format,
                // which may have taken over what the last characters shared.
                Char c = Neighbour(m, at, StyleChar(*p));
                c.code = code;
                ASSERT_TRUE(p->InsertCell(at, code, 0));
                m.insert(m.begin() + at, c);
            } else if (op < 13) {
                const int at = pick(static_cast<int>(m.size()));
                ASSERT_TRUE(p->DeleteCell(at));
                m.erase(m.begin() + at);
            } else if (op < 17) {
                const int a = pick(static_cast<int>(m.size()));
                const int b = a + 1 + pick(static_cast<int>(m.size()) - a);
                Format(*p, m, a, b, pick(3), pick(4));
            } else if (op == 17) {
                std::unique_ptr<TextParagraph> q(new TextParagraph(*p, 1));
                ASSERT_TRUE(q->Valid());
                p = std::move(q);
            } else {
                // A second paragraph with its own history, then assigned or appended.
                std::unique_ptr<TextParagraph> other = env.Paragraph("model");
                std::vector<Char> om;
                for (char ch : std::string("model")) om.push_back({static_cast<uint16_t>(ch), base.size, base.underline, 0});
                // Its first character keeps the style's format, so its style stays.
                Format(*other, om, 1 + pick(4), 5, pick(3), pick(4));
                // Appended cells keep their entries and take the destination's style:
                // the model holds effective values, so appending needs the same style.
                if (op == 18 || p->styleNumber != other->styleNumber) {
                    ASSERT_TRUE(p->Assign(*other));
                    m = om;
                } else {
                    ASSERT_TRUE(p->AppendCellsFrom(*other));
                    m.insert(m.end(), om.begin(), om.end());
                }
            }
            Check(*p, m, step);
            if (HasFatalFailure()) return;
        }
    }
}

TEST_F(Store, GapGeometry) {
    std::unique_ptr<TextParagraph> p = env.Paragraph();
    EXPECT_EQ(p->charCount, 0);
    EXPECT_EQ(p->attrCount, 1);
    EXPECT_EQ(p->attrs[0].useCount, 1);
    EXPECT_EQ(p->cells.capacity, 20);
    EXPECT_EQ(p->cells.gapLength, 20);
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(p->InsertCell(i, 'a' + i % 26, 0));
    EXPECT_EQ(p->cells.capacity, 20);
    ASSERT_TRUE(p->InsertCell(20, 'u', 0));  // the 21st
    EXPECT_EQ(p->cells.capacity, 40);
    for (int i = 21; i < 70; ++i) ASSERT_TRUE(p->InsertCell(i, 'a' + i % 26, 0));
    EXPECT_EQ(p->cells.capacity, 80);
    EXPECT_EQ(p->cells.gapLength, 10);
    // The gap reaches 50 after 40 deletions; the next one gives the storage back.
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(p->DeleteCell(0));
    EXPECT_EQ(p->cells.gapLength, 50);
    EXPECT_EQ(p->cells.capacity, 80);
    ASSERT_TRUE(p->DeleteCell(0));
    EXPECT_EQ(p->cells.capacity, 50);
    EXPECT_EQ(p->cells.gapLength, 21);
    EXPECT_EQ(p->charCount, 29);
    for (int i = 0; i < 29; ++i) EXPECT_EQ(p->Cell(i)->code, 'a' + (i + 41) % 26) << i;
    ExpectUseCounts(*p);
    // The paragraph's limit refuses, never cuts.
    std::unique_ptr<TextParagraph> big = env.Paragraph();
    for (int i = 0; i < TEXT_MAX_PARAGRAPH; ++i) ASSERT_TRUE(big->InsertCell(i, 'x', 0));
    EXPECT_FALSE(big->InsertCell(5, 'y', 0));
    EXPECT_FALSE(big->AppendCellsFrom(*p));
    EXPECT_EQ(big->charCount, TEXT_MAX_PARAGRAPH);
    // Out of range, and code 0 stored as a space.
    EXPECT_FALSE(p->InsertCell(30, 'x', 0));
    EXPECT_FALSE(p->InsertCell(-1, 'x', 0));
    ASSERT_TRUE(p->InsertCell(29, 0, 0));
    EXPECT_EQ(p->Cell(29)->code, 32);
}

TEST_F(Store, TableGrowsBySixAndRefusesTheEntryItCannotName) {
    std::unique_ptr<TextParagraph> p = env.Paragraph();
    for (int i = 0; i < 4100; ++i) ASSERT_TRUE(p->InsertCell(i, 'a', 0));
    std::vector<int32_t> counts;
    int stored = 0;
    for (int i = 0; i < 4100; ++i) {
        TextFormatRecord r = Record(TF_SIZE);
        r.font.size = 1000 + i;
        const int ok = p->SetCellFormat(i, 0, &r, 0);
        if (!ok) break;
        ++stored;
        if (counts.empty() || counts.back() != p->attrCount) counts.push_back(p->attrCount);
    }
    ASSERT_GE(counts.size(), 3u);
    EXPECT_EQ(counts[0], 7);
    EXPECT_EQ(counts[1], 13);
    EXPECT_EQ(counts.back(), 4096);
    EXPECT_EQ(stored, 4095);  // slots 1..4095
    // The refused cell kept its entry; no index aliases another.
    EXPECT_EQ(TextCharStore::CellAttr(p->Cell(4095)), 0);
    ExpectUseCounts(*p);
    for (int i = 0; i < 4095; ++i) ASSERT_EQ(p->CellEntry(i)->size, 1000 + i);
}

TEST_F(Store, NeighbourRulesAndSharedEntries) {
    std::unique_ptr<TextParagraph> p = env.Paragraph("ab");
    TextStyleAccess s(p.get(), p->styleNumber);
    TextFormatRecord big = Record(TF_SIZE | TF_FILL);
    big.font.size = 50000;
    big.fill = fills[2];
    ASSERT_TRUE(p->ApplyFormatToCell(0, &big, s.Get(), 0));
    ASSERT_TRUE(p->ApplyFormatToCell(1, &big, s.Get(), 0));
    const int shared = TextCharStore::CellAttr(p->Cell(0));
    EXPECT_NE(shared, 0);
    EXPECT_EQ(TextCharStore::CellAttr(p->Cell(1)), shared);
    EXPECT_EQ(p->attrs[shared].useCount, 2);
    // A bullet cell in front; a character typed after it takes the next one's entry.
    ASSERT_TRUE(p->InsertCell(0, 0x2022, CELL_KIND_BULLET));
    TextFormatRecord small = Record(TF_SIZE);
    small.font.size = 20000;
    ASSERT_TRUE(p->ApplyFormatToCell(0, &small, s.Get(), 1));
    ASSERT_NE(TextCharStore::CellAttr(p->Cell(0)), shared);
    ASSERT_TRUE(p->InsertCell(1, 'z', 0));
    EXPECT_EQ(TextCharStore::CellAttr(p->Cell(1)), shared);
    EXPECT_EQ(TextCharStore::CellKerning(p->Cell(1)), 0);
    // After a normal character: its entry and its kerning.
    TextCharStore::SetCellKerningField(p->Cell(2), -7);
    ASSERT_TRUE(p->InsertCell(3, 'y', 0));
    EXPECT_EQ(TextCharStore::CellKerning(p->Cell(3)), -7);
    EXPECT_EQ(TextCharStore::CellAttr(p->Cell(3)), shared);
    ExpectUseCounts(*p);
    // Deleting every user frees the slot and its fill handle.
    const int before = WFillHandle::LiveHandles();
    while (p->charCount > 1) ASSERT_TRUE(p->DeleteCell(1));
    EXPECT_EQ(p->attrs[shared].useCount, 0);
    EXPECT_EQ(p->attrs[shared].fill, nullptr);
    EXPECT_EQ(WFillHandle::LiveHandles(), before - 1);
    ExpectUseCounts(*p);
}

TEST_F(Store, PlacementsFollowTheCells) {
    std::unique_ptr<TextParagraph> p = env.Paragraph("path");
    ASSERT_TRUE(p->EnsurePlacements());
    EXPECT_EQ(p->charPlacements->count, 4);
    EXPECT_EQ(p->charPlacements->capacity, 24);
    p->Placement(1)->verticalShift = 33;
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(p->InsertCell(2, 'x', 0));  // grows both arrays
    EXPECT_EQ(p->Placement(2)->verticalShift, 33);  // a copy of the one before
    ASSERT_TRUE(p->InsertCell(0, 'q', 0));
    EXPECT_EQ(p->Placement(0)->verticalShift, 0);
    ExpectUseCounts(*p);
    // Copied without its placements a path text is not valid; with them it is.
    TextParagraph without(*p, 0);
    EXPECT_FALSE(without.Valid());
    TextParagraph with(*p, 1);
    EXPECT_TRUE(with.Valid());
    ASSERT_NE(with.charPlacements, nullptr);
    EXPECT_EQ(with.Placement(3)->verticalShift, 33);
    // Assigning a paragraph without placements leaves none that do not match.
    std::unique_ptr<TextParagraph> plain = env.Paragraph("xy");
    ASSERT_TRUE(with.Assign(*plain));
    EXPECT_EQ(with.charPlacements, nullptr);
    ExpectUseCounts(with);
    // Deleting down past the shrink point keeps both arrays in step.
    while (p->charCount > 1) ASSERT_TRUE(p->DeleteCell(p->charCount / 2));
    ExpectUseCounts(*p);
}

TEST_F(Store, CompactingMovesEntriesDown) {
    std::unique_ptr<TextParagraph> p = env.Paragraph("abcdef");
    for (int i = 0; i < 6; ++i) {
        TextFormatRecord r = Record(TF_SIZE);
        r.font.size = 30000 + i;
        ASSERT_TRUE(p->SetCellFormat(i, 0, &r, 0));
    }
    ASSERT_TRUE(p->DeleteCell(1));
    ASSERT_TRUE(p->DeleteCell(2));
    p->CompactAttrs(1);
    EXPECT_EQ(p->attrCount, 5);
    const int32_t sizes[] = {30000, 30002, 30004, 30005};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p->CellEntry(i)->size, sizes[i]);
    ExpectUseCounts(*p);
}

}  // namespace

namespace {

std::string Text(const TextParagraph &p) {
    std::string s;
    for (int32_t i = 0; i < p.charCount; ++i) s += static_cast<char>(p.Cell(i)->code);
    return s;
}

// Whatever allocation fails, an assignment or insertion leaves cells, entries and
// placements that agree with each other, and says so in its result.
TEST_F(Store, FailedAllocationsLeaveAConsistentParagraph) {
    for (int fail = 0; fail < 4; ++fail) {
        SCOPED_TRACE(fail);
        std::unique_ptr<TextParagraph> dest = env.Paragraph("keep");
        ASSERT_TRUE(dest->EnsurePlacements());
        TextFormatRecord r = Record(TF_SIZE);
        r.font.size = 40000;
        ASSERT_TRUE(dest->SetCellFormat(1, 0, &r, 0));
        std::unique_ptr<TextParagraph> src = env.Paragraph("other text");
        r.font.size = 30000;
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(src->SetCellFormat(i, 0, &r, 0));
        ASSERT_TRUE(src->EnsurePlacements());
        TextStoreFailAfter(fail);
        const int ok = dest->Assign(*src);
        TextStoreFailAfter(-1);
        if (ok) {
            EXPECT_EQ(Text(*dest), "other text");
            EXPECT_TRUE(dest->storeValid & 1);
        } else {
            EXPECT_EQ(Text(*dest), "keep");
            EXPECT_EQ(dest->storeValid & 1, 0u);
            EXPECT_EQ(dest->CellEntry(1)->size, 40000);
        }
        ExpectUseCounts(*dest);
        ASSERT_NE(dest->charPlacements, nullptr);
        EXPECT_EQ(dest->charPlacements->count, dest->charCount);
        // Insertion into full arrays: either both grow or nothing changes.
        std::unique_ptr<TextParagraph> full = env.Paragraph("0123456789abcdefghij");
        ASSERT_TRUE(full->EnsurePlacements());
        for (int i = 0; i < 20; ++i) ASSERT_TRUE(full->InsertCell(0, 'p', 0));  // placements full
        ASSERT_EQ(full->charPlacements->gapLength, 0);
        ASSERT_EQ(full->cells.gapLength, 0);
        TextStoreFailAfter(fail == 0 ? 0 : 1);
        const int inserted = full->InsertCell(5, 'z', 0);
        TextStoreFailAfter(-1);
        EXPECT_FALSE(inserted);
        EXPECT_EQ(full->charCount, 40);
        ExpectUseCounts(*full);
        EXPECT_EQ(full->charPlacements->count, 40);
    }
    // A table that cannot grow refuses the entry; the cell keeps its own.
    std::unique_ptr<TextParagraph> p = env.Paragraph("ab");
    TextFormatRecord r = Record(TF_SIZE);
    r.font.size = 12345;
    TextStoreFailAfter(0);
    EXPECT_FALSE(p->SetCellFormat(0, 0, &r, 0));
    TextStoreFailAfter(-1);
    EXPECT_EQ(TextCharStore::CellAttr(p->Cell(0)), 0);
    ExpectUseCounts(*p);
}

}  // namespace
