// Text outlines: the joined path against the font manager's own glyph outlines moved to
// the character origins, decoration bars, spaces and glyphs without contours, and the
// outline cache over random insert and remove scripts (cache.txt, replayed by a Python
// model of its arrays).
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "graphics/fonts/fonts.h"
#include "base/base.h"
#include "text/textoutline.h"
#include "testsupport/textparaenv.h"

namespace {

// Checks how a line's text outlines are built and cached. The fixture formats and measures a
// paragraph, then joins it in a fixed order: count the pieces, collect handles, collect positions,
// build one array of points and one of node types. In the joined arrays a piece is an anchor node
// followed by its outline nodes, and its handle holds the index of that anchor. The tests find
// pieces through these indices, so they depend on piece order and on the end entry behind the last
// piece. The cache test works without paragraphs and feeds made-up pieces straight into the cache.
constexpr int32_t kSize = 84666;

struct Outlines : ::testing::Test {
    texttest::Env env;
    int face = -1;

    void SetUp() override {
        ASSERT_TRUE(env.fm.ok());
        face = fmtest::FaceIndex("DejaVu Sans");
        ASSERT_GE(face, 0);
    }
    // Formats every cell explicitly, so the result depends on this face, size and style word and
    // not on the paragraph's style. Measuring comes last because the tests read the cells'
    // advances as character origins, and those must belong to the new size.
    std::unique_ptr<TextParagraph> Make(const std::string &text, uint32_t styleWord = 0x40) {
        std::unique_ptr<TextParagraph> p = env.Paragraph(text.c_str());
        TextStyleAccess s(p.get(), p->styleNumber);
        TextFormatRecord r = texttest::Record(TF_FACE | TF_SIZE | TF_STYLE_FACE | 0x10 | 0x20 | 0x40);
        r.font.face = face;
        r.font.size = kSize;
        r.font.styleWord = styleWord;
        for (int32_t i = 0; i < p->charCount; ++i) p->ApplyFormatToCell(i, &r, s.Get(), 0);
        p->Measure(0, p->charCount - 1);
        return p;
    }
    // Owns everything a join produces: the two joined arrays come from malloc, the pieces behind
    // the handles from new. The destructor also runs when an ASSERT leaves a test early.
    struct Joined {
        std::vector<TextOutlineHandle> handles;
        std::vector<TextOutlinePosition> positions;
        int32_t count = 0;
        POINT *points = nullptr;
        uint8_t *types = nullptr;
        ~Joined() {
            std::free(points);
            std::free(types);
            for (TextOutlineHandle &h : handles) delete h.fill, delete h.outline;
        }
    };
    // Joins the pieces of one line at (x0, y0).
    bool Join(TextParagraph *p, bool all, bool placed, int32_t x0, int32_t y0, Joined *j) {
        const int n = CountTextOutlineItems(p, false, all);
        // One entry more than there are pieces: the handle list is closed by an end entry, which
        // gives the last piece an end index too.
        j->handles.assign(n + 1, TextOutlineHandle{0, nullptr, nullptr});
        j->positions.assign(n + 1, TextOutlinePosition{0, 0, 0});
        CollectTextOutlineHandles(p, j->handles.data(), false, all);
        TextOutlinePosition *at = j->positions.data();
        // Without justification a character's origin is simply x0 plus the advances before it,
        // which is the sum the tests rebuild.
        const TextJustify none = {TEXT_NO_JUSTIFY, 0, 0};
        CollectTextOutlinePositions(p, &at, 0, p->charCount - 1, x0, y0, none, false, all, true);
        // The collector moves the pointer on by one for each position written, so the distance
        // must equal the counted pieces. A mismatch would pair handles with the wrong positions.
        EXPECT_EQ(at - j->positions.data(), n);
        return BuildTextOutlines(p, false, all, placed, j->handles.data(), j->positions.data(), &j->count, &j->points,
                                 &j->types);
    }
};

TEST_F(Outlines, GlyphsMovedToTheirOrigins) {
    std::unique_ptr<TextParagraph> p = Make("Ag y&A");
    Joined j;
    const int32_t x0 = 12345, y0 = -67890;
    ASSERT_TRUE(Join(p.get(), false, true, x0, y0, &j));
    ASSERT_EQ(j.handles.size(), 6u);  // five visible characters and the end entry
    // Same face, size and style word as the paragraph's cells, otherwise the font manager's
    // outlines could not be compared node by node.
    const FontHandle font = FMCreateFont(nullptr, face, 0x40, kSize, nullptr, 0, 1);
    ASSERT_NE(font, 0);
    // Here x is the expected origin of the current character and next the expected index of the
    // coming piece's anchor.
    int32_t x = x0, next = 0;
    int piece = 0;
    for (int32_t i = 0; i < p->charCount; ++i) {
        const uint16_t code = p->Cell(i)->code;
        // The space has no piece, so piece does not move on, but its advance is still added below.
        if (code > 32) {
            const TextOutlineHandle &h = j.handles[piece];
            EXPECT_EQ(h.flags & TEXT_PIECE_GLYPH, TEXT_PIECE_GLYPH);
            const int32_t at = TextPieceIndex(h);
            EXPECT_EQ(at, next) << i;
            EXPECT_EQ(j.positions[piece].x, x);
            EXPECT_EQ(j.points[at].x, x);
            EXPECT_EQ(j.points[at].y, y0);
            EXPECT_EQ(j.types[at], 2);
            MemHandle block = 0;
            void *address = nullptr;
            ASSERT_TRUE(FMGetGlyphOutline(font, code, &block, &address));
            // The block starts with a 16-bit node count, the points follow at offset 4 with 8
            // bytes each, then one type byte per node. With 10 nodes the types start at 4 + 80 =
            // 84.
            uint16_t n;
            std::memcpy(&n, address, 2);
            const POINT *gp = reinterpret_cast<const POINT *>(static_cast<uint8_t *>(address) + 4);
            const uint8_t *gt = static_cast<uint8_t *>(address) + 4 + 8 * n;
            ASSERT_GT(n, 0);
            for (int k = 0; k < n; ++k) {
                EXPECT_EQ(j.points[at + 1 + k].x, gp[k].x + x) << i << " " << k;
                EXPECT_EQ(j.points[at + 1 + k].y, gp[k].y + y0) << i << " " << k;
                // Behind an anchor the outline's first node loses bit 1, so a type 2 becomes 0.
                // The other nodes keep their types.
                EXPECT_EQ(j.types[at + 1 + k], k ? gt[k] : (gt[k] & ~2)) << i << " " << k;
            }
            MemUnlock(block);
            MemFree(block);
            // A piece takes its n nodes and one anchor: with 10 nodes a piece at index 0 puts the
            // next one at 11.
            next = at + 1 + n;
            piece++;
        }
        x += p->Cell(i)->advance;
    }
    FMReleaseFont(font);
    EXPECT_EQ(j.count, next);
    // The end entry has no flag bits, only the index behind the last node times -8: 40 nodes in
    // all give -320.
    EXPECT_EQ(j.handles[piece].flags, -8 * next);
}

TEST_F(Outlines, SpacesAndDecorations) {
    // A space without decorations makes no piece unless all are asked for.
    std::unique_ptr<TextParagraph> plain = Make("a b");
    EXPECT_EQ(CountTextOutlineItems(plain.get(), false, false), 2);
    // With all pieces asked for, each of the three characters has a glyph piece and a decoration
    // piece, in that order. Even indices are glyphs and odd ones decorations.
    EXPECT_EQ(CountTextOutlineItems(plain.get(), false, true), 6);
    Joined all;
    // Joined without placing, so points stay relative to their own piece; the space's point has x
    // 0 although its origin lies behind the 'a'.
    ASSERT_TRUE(Join(plain.get(), true, false, 0, 0, &all));
    // The space's glyph and every decoration piece are empty: an anchor and one point.
    for (int k : {1, 2, 3, 5}) {
        const int32_t at = TextPieceIndex(all.handles[k]), end = TextPieceIndex(all.handles[k + 1]);
        EXPECT_EQ(k == 5 ? all.count - at : end - at, 2) << k;
        EXPECT_EQ(all.types[at + 1], 0) << k;  // node type 2 with bit 1 cleared
        EXPECT_EQ(all.points[at + 1].x, 0);
    }
    EXPECT_EQ(all.handles[2].flags & TEXT_PIECE_GLYPH, TEXT_PIECE_GLYPH);
    EXPECT_EQ(all.handles[3].flags & TEXT_PIECE_GLYPH, 0);

    // Underlined and struck through: a decoration piece of two closed five-node bars
    // from x 0 to the advance, even for the space.
    const uint32_t word = 0x40 | (1u << 18) | (1u << 24);
    std::unique_ptr<TextParagraph> p = Make("a b", word);
    // Glyph and bars for 'a', bars only for the space, glyph and bars for 'b': 2 + 1 + 2.
    ASSERT_EQ(CountTextOutlineItems(p.get(), false, false), 5);
    TextOutlinePiece bars;
    ASSERT_TRUE(BuildDecorationOutline(p.get(), &bars, kSize, word, 50000));
    ASSERT_EQ(bars.count, 10);
    for (int b = 0; b < 2; ++b) {
        const POINT *q = bars.points + 5 * b;
        const uint8_t *t = bars.nodeTypes + 5 * b;
        // Only the first bar opens with bit 1 set, 10 being 8 + 2. That is the bit joining clears
        // in a piece's first node.
        EXPECT_EQ(t[0], b ? 8 : 10);
        EXPECT_EQ(t[1], 0x40);
        EXPECT_EQ(t[3], 0x40);
        EXPECT_EQ(t[4], 0x48);
        EXPECT_EQ(q[0].x, 0);
        EXPECT_EQ(q[1].x, 50000);
        EXPECT_EQ(q[4].x, q[0].x);
        EXPECT_EQ(q[4].y, q[0].y);
        EXPECT_GT(q[0].y, q[2].y);  // top above bottom
    }
    FreeTextOutlinePiece(&bars);
    TextOutlinePiece none;
    ASSERT_TRUE(BuildDecorationOutline(p.get(), &none, kSize, 0x40, 50000));
    // Without decorations the call still succeeds and gives a single node. Behind an anchor this
    // makes the two-node empty pieces seen above.
    EXPECT_EQ(none.count, 1);
    FreeTextOutlinePiece(&none);
    Joined j;
    ASSERT_TRUE(Join(p.get(), false, false, 0, 0, &j));
    const int32_t space = TextPieceIndex(j.handles[2]);
    EXPECT_EQ(j.handles[2].flags & TEXT_PIECE_GLYPH, 0);
    // The anchor and the ten nodes of two bars.
    EXPECT_EQ(TextPieceIndex(j.handles[3]) - space, 11);
}

TEST_F(Outlines, AGlyphWithoutContoursKeepsItsAnchor) {
    // The literal is split because a hex escape takes in every hex digit that follows, so the
    // second 'a' would become part of the escape.
    std::unique_ptr<TextParagraph> p = Make("a\xA0" "a");
    Joined j;
    ASSERT_TRUE(Join(p.get(), false, false, 0, 0, &j));
    ASSERT_EQ(j.handles.size(), 4u);
    const int32_t at = TextPieceIndex(j.handles[1]);
    EXPECT_EQ(TextPieceIndex(j.handles[2]) - at, 2);
    EXPECT_EQ(j.points[at + 1].x, 0);
    // Equal characters of one font are built once: the two pieces of 'a' are the same.
    const int32_t first = TextPieceIndex(j.handles[0]), second = TextPieceIndex(j.handles[2]);
    ASSERT_EQ(at - first, j.count - second);
    // Starts at 1 to skip the anchors and compare outline nodes only.
    for (int32_t k = 1; k < at - first; ++k) {
        EXPECT_EQ(j.points[first + k].x, j.points[second + k].x);
        EXPECT_EQ(j.points[first + k].y, j.points[second + k].y);
    }
}

TEST_F(Outlines, FailedAllocationsFailTheBuild) {
    std::unique_ptr<TextParagraph> p = Make("abc");
    // Each round moves the failing allocation further back, so the build is stopped at different
    // stages. A round may also succeed, hence the test on ok.
    for (int fail = 0; fail < 3; ++fail) {
        std::vector<TextOutlineHandle> handles(4);
        CollectTextOutlineHandles(p.get(), handles.data(), false, false);
        int32_t count = -1;
        // Count and points start with values a failed build has to overwrite, so a reset can be
        // told from an argument left alone.
        POINT *points = reinterpret_cast<POINT *>(1);
        uint8_t *types = nullptr;
        TextOutlineFailAfter(fail);
        const bool ok = BuildTextOutlines(p.get(), false, false, false, handles.data(), nullptr, &count, &points, &types);
        // Switched off right after the call, so that later allocations in the test do not fail
        // too.
        TextOutlineFailAfter(-1);
        if (!ok) {
            EXPECT_EQ(count, 0);
            EXPECT_EQ(points, nullptr);
        }
        std::free(points);
        std::free(types);
        for (TextOutlineHandle &h : handles) delete h.fill, delete h.outline;
    }
    TextOutlineCache c;
    TextOutlineFailAfter(1);
    EXPECT_FALSE(c.Init(5));
    TextOutlineFailAfter(-1);
    EXPECT_FALSE(c.valid);
    // Destroy has to cope with a cache whose Init stopped halfway.
    c.Destroy();
}

// A random script of insertions and removals; every step and the cache afterwards go to
// cache.txt. Point x values are ids that say which handle entry a point belongs to.
TEST_F(Outlines, CacheScriptsForTheModel) {
    FILE *out = std::fopen("cache.txt", "w");
    ASSERT_NE(out, nullptr);
    // A fixed seed and plain remainders instead of library distributions, whose results differ
    // between implementations, keep the script repeatable.
    std::mt19937 rng(20261213);
    int32_t nextId = 1;
    for (int script = 0; script < 6; ++script) {
        const int32_t initial = script % 3 == 0 ? 0 : 7 * script;
        TextOutlineCache c;
        ASSERT_TRUE(c.Init(initial));
        std::fprintf(out, "init %d\n", initial);
        auto dump = [&]() {
            std::fprintf(out, "state %d %d %d %d %d\n", c.count, c.pointCount, c.freeSlots, c.freePoints, c.valid);
            std::fprintf(out, "handles");
            for (int32_t k = 0; k < 2 * c.count; ++k) std::fprintf(out, " %d", TextPieceIndex(c.handles[k]));
            // A cache that has never held anything may have no handle array, so the end entry is
            // read only if there are entries or an array; otherwise 0 is written.
            std::fprintf(out, " end %d\npositions", c.count || c.handles ? c.handles[2 * c.count].flags : 0);
            for (int32_t k = 0; k < 2 * c.count; ++k) std::fprintf(out, " %d", c.positions[k].x);
            std::fprintf(out, "\npoints");
            for (int32_t k = 0; k < c.pointCount; ++k) std::fprintf(out, " %ld", c.points[k].x);
            std::fprintf(out, "\n");
        };
        for (int step = 0; step < 120; ++step) {
            const bool big = step == 5 || step == 60;
            // Steps 6 and 61 remove the last entry whenever there is one. The count is tested
            // first because the remainder below would divide by zero on an empty cache.
            if (c.count > 0 && (rng() % 5 < 2 || (step == 6 || step == 61))) {
                const int32_t at = (step == 6 || step == 61) ? c.count - 1 : static_cast<int32_t>(rng() % c.count);
                ASSERT_TRUE(c.Remove(at));
                std::fprintf(out, "remove %d\n", at);
            } else {
                const int32_t n = 1 + rng() % 3;
                std::vector<POINT> pts;
                std::vector<uint8_t> types;
                // A cache entry is a pair of pieces, a glyph at the even index and its partner at
                // the odd one, so n entries need 2 * n handles and positions.
                std::vector<TextOutlineHandle> handles(2 * n);
                std::vector<TextOutlinePosition> positions(2 * n);
                // The range includes c.count itself, which appends.
                const int32_t where = c.count ? static_cast<int32_t>(rng() % (c.count + 1)) : 0;
                std::fprintf(out, "insert %d %d", where, n);
                for (int32_t k = 0; k < 2 * n; ++k) {
                    const int32_t size = big && k == 0 ? 1600 : 1 + static_cast<int32_t>(rng() % 60);
                    handles[k] = TextOutlineHandle{k % 2 ? 0 : TEXT_PIECE_GLYPH, nullptr, nullptr};
                    // Indices count from the start of the inserted points, not of the cache: sizes
                    // 10, 4 and 7 give 0, 10 and 14.
                    SetTextPieceIndex(&handles[k], static_cast<int32_t>(pts.size()));
                    positions[k] = TextOutlinePosition{static_cast<int32_t>(rng() % 100000), 0, 0};
                    const int32_t id = nextId++;
                    for (int32_t q = 0; q < size; ++q) {
                        pts.push_back(POINT{id, q});
                        types.push_back(q ? 0x40 : 0);
                    }
                    std::fprintf(out, " %d %d %d", id, size, positions[k].x);
                }
                std::fprintf(out, "\n");
                ASSERT_TRUE(c.Insert(where, n, pts.data(), static_cast<int32_t>(pts.size()), types.data(),
                                     handles.data(), positions.data()));
            }
            dump();
        }
        // After the last dump, so the refused calls leave no trace in the file the model replays.
        EXPECT_FALSE(c.Remove(c.count));
        EXPECT_FALSE(c.Remove(-1));
        c.Destroy();
        EXPECT_EQ(c.points, nullptr);
    }
    std::fclose(out);
}

}  // namespace
