// The style table: built-ins, derivation and sharing, use counts and release, the
// resolve cache, iteration and marks, loading (renumbering, cycles, damaged blocks).
#include <random>

#include "testsupport/heapcheck.h"
#include "testsupport/testfiles.h"
#include "testsupport/txttestenv.h"

using txttest::MemStream;

namespace {

// Members initialise in the order declared, so fm is started before the three counts are read and
// handles made by start-up belong to the baseline. Checks compare against these counts rather than
// zero. A test must destroy its tables before it calls ExpectNoHandlesLeft, which is why several
// tests keep theirs in an inner block.
struct Table : ::testing::Test {
    fmtest::Started fm;
    int fills = WFillHandle::LiveHandles();
    int outlines = WOutlineHandle::LiveHandles();
    int interned = WFillHandle::InternedCount();
    // Every handle the tables made is gone once they are.
    void ExpectNoHandlesLeft() {
        EXPECT_EQ(WFillHandle::LiveHandles(), fills);
        EXPECT_EQ(WOutlineHandle::LiveHandles(), outlines);
        EXPECT_EQ(WFillHandle::InternedCount(), interned);
    }
};

// Everything outside the style-face group stays zero. Callers widen the record by or-ing another
// group bit into groupMask and filling that group's fields; a field whose bit is not set is not
// meant to be applied.
TextFormatRecord Bold() {
    TextFormatRecord r;
    std::memset(&r, 0, sizeof r);
    r.groupMask = TF_STYLE_FACE;
    r.font.styleWord = 0x100;  // weight 700 upright
    return r;
}

TEST_F(Table, ResetMakesTheBuiltIns) {
    ASSERT_TRUE(fm.ok());
    TextStyleTable table;
    // The counter stands at 10 before any reset, so the three built-ins take 10, 11 and 12.
    EXPECT_EQ(table.nextStyleNumber, 10);
    ASSERT_EQ(ResetTextStyleTable(&table), 1);
    const struct {
        int32_t number, kind, slot;
        UINT name;
    } builtIns[] = {{10, 1, GetBaseTextStyle(&table), 23702},
                    {11, 2, GetFreeTextStyle(&table), 23703},
                    {12, 3, GetFrameTextStyle(&table), 23704}};
    // The slot column was filled by the three getters when the array was initialised, after the
    // reset, so it holds the numbers the table itself reports for each role.
    for (const auto &b : builtIns) {
        TextStyleRecord *s = table.Lookup(b.number);
        ASSERT_TRUE(s != nullptr);
        EXPECT_EQ(b.slot, b.number);
        EXPECT_EQ(s->styleKind, b.kind);
        EXPECT_EQ(s->builtIn, 1);
        EXPECT_EQ(s->parent, -1);
        char name[64] = {0};
        ASSERT_TRUE(s->GetGroup(TG_NAME, name, sizeof name));
        EXPECT_EQ(std::string(name), testfiles::ResourceLibrary().String(b.name));
        // Without this check a missing resource string and an unset name would compare equal as
        // two empty strings and pass.
        EXPECT_FALSE(std::string(name).empty());
    }
    // 10 to 12 are taken, so the first style made by a caller gets 13. It also gives the second
    // reset below something to remove.
    EXPECT_EQ(CreateStyleBasedOnNumber(&table, 12), 13);
    EXPECT_FALSE(IsTextStyle(&table, -1));
    EXPECT_FALSE(IsTextStyle(&table, -2));
    // Reset starts numbering again.
    ASSERT_EQ(ResetTextStyleTable(&table), 1);
    // Three built-ins counted from 10 leave the counter at 13, and a size of 3 shows that the
    // style created above did not survive the reset.
    EXPECT_EQ(table.nextStyleNumber, 13);
    EXPECT_EQ(table.Size(), 3);
}

TEST_F(Table, UnknownNumbersAndTablesWithoutDefaults) {
    ASSERT_TRUE(fm.ok());
    {
        TextStyleTable bare;  // never reset: no frame-text style to fall back to
        const TextFormatRecord *r = FindTextStyle(&bare, 99);
        ASSERT_TRUE(r != nullptr);
        // With no style to fall back to, the lookup still returns a record, and every byte of it
        // is zero. Callers may therefore dereference the result for an unknown number.
        const TextFormatRecord zero = {};
        EXPECT_EQ(std::memcmp(r, &zero, sizeof zero), 0);
        EXPECT_TRUE(FindTextStyle(&bare, -1) != nullptr);
    }
    auto table = txttest::DefaultTable();
    // Copied by value because FindTextStyle returns a pointer to a cache slot that later lookups
    // may refill.
    const TextFormatRecord frame = *FindTextStyle(table.get(), 12);
    // Three ways of having no style: -1 for none, 999 far out of use, and 13, the number just past
    // the built-ins. Each resolves to the frame-text style, number 12.
    for (int32_t n : {-1, 999, 13}) {
        EXPECT_EQ(std::memcmp(FindTextStyle(table.get(), n), &frame, sizeof frame), 0) << n;
    }
    // This is the smart pointer's reset: it destroys the table, which has to happen before the
    // handle counts are compared.
    table.reset();
    ExpectNoHandlesLeft();
}

TEST_F(Table, DeriveSharesEqualStyles) {
    ASSERT_TRUE(fm.ok());
    auto table = txttest::DefaultTable();
    const TextFormatRecord bold = Bold();
    const int32_t a = DeriveStyleInTable(table.get(), 12, &bold);
    // Only a lower bound is checked, so the test does not depend on how many numbers the trial
    // styles use up.
    ASSERT_GE(a, 13);
    const int32_t b = DeriveStyleInTable(table.get(), 12, &bold);
    EXPECT_EQ(b, a);
    // Each derive takes one use for its caller even when it returns an existing style. Uses also
    // count towards the parent, so two derives leave 2 on a and 2 on style 12.
    EXPECT_EQ(table->Lookup(a)->useCount, 2);
    EXPECT_EQ(table->Lookup(12)->useCount, 2);
    EXPECT_EQ(table->Size(), 4);  // the trials are gone
    // Repeating values style 11 already has gives style 11 itself, with a use.
    TextFormatRecord same = *FindTextStyle(table.get(), 11);
    // The record holds all resolved values of style 11, and the mask narrows the request to size
    // and alignment, so these two groups are what the derive has to compare.
    same.groupMask = TF_SIZE | TF_ALIGNMENT;
    EXPECT_EQ(DeriveStyleInTable(table.get(), 11, &same), 11);
    EXPECT_EQ(table->Lookup(11)->useCount, 1);
    EXPECT_EQ(table->Size(), 4);
    // Another weight over bold only restates the group a has: a sibling of a.
    TextFormatRecord other = Bold();
    other.font.styleWord = 0x200;
    // The only group a sets is the one being replaced, so a would add nothing between 12 and the
    // new style. Hence c hangs directly under 12.
    const int32_t c = DeriveStyleInTable(table.get(), a, &other);
    ASSERT_NE(c, -1);
    EXPECT_EQ(table->Lookup(c)->parent, 12);
    // Applying a size only to a derived style keeps it below that style.
    TextFormatRecord sizeOnly;
    std::memset(&sizeOnly, 0, sizeof sizeOnly);
    sizeOnly.groupMask = TF_SIZE;
    sizeOnly.font.size = 300000;
    // Here a still contributes its weight while the new style contributes the size, so both are
    // needed and the chain becomes 12, a, d.
    const int32_t d = DeriveStyleInTable(table.get(), a, &sizeOnly);
    EXPECT_EQ(table->Lookup(d)->parent, a);
    // A base number without a style gives -1 and no new style.
    EXPECT_EQ(DeriveStyleInTable(table.get(), 77, &bold), -1);
}

TEST_F(Table, LastReleaseDeletesTheDerivedChain) {
    ASSERT_TRUE(fm.ok());
    auto table = txttest::DefaultTable();
    const int32_t a = CreateStyleBasedOnNumber(table.get(), 12);
    const int32_t b = CreateStyleBasedOnNumber(table.get(), a);
    const int32_t c = CreateStyleBasedOnNumber(table.get(), b);
    // A zero keepValue lets the release walk delete b once its uses run out; the second half of
    // the test sets 1 on k for the opposite result.
    table->Lookup(b)->keepValue = 0;
    // Two uses of the leaf c count on its ancestors as well, so a shows 2 although nobody asked
    // for a by name. An unknown number such as 999 gives -1.
    EXPECT_EQ(AddStyleUse(table.get(), c), c);
    EXPECT_EQ(AddStyleUse(table.get(), c), c);
    EXPECT_EQ(table->Lookup(a)->useCount, 2);
    EXPECT_EQ(AddStyleUse(table.get(), 999), -1);
    // ReleaseStyle overwrites the caller's number with -1, so a copy is passed and c stays
    // available for the checks.
    int32_t n = c;
    ReleaseStyle(table.get(), &n);
    EXPECT_EQ(n, -1);
    // One of the two uses is left, so the chain has to survive the first release.
    EXPECT_TRUE(HasTextStyle(table.get(), c));
    n = c;
    ReleaseStyle(table.get(), &n);
    // The second release takes the last use of c, and the walk goes on upwards through b and a. It
    // ends at style 12, which stays in the table with a count of 0 because it is built in.
    for (int32_t gone : {a, b, c}) EXPECT_FALSE(HasTextStyle(table.get(), gone)) << gone;
    EXPECT_TRUE(HasTextStyle(table.get(), 12));
    EXPECT_EQ(table->Lookup(12)->useCount, 0);
    // A kept style stops the walk.
    const int32_t k = CreateStyleBasedOnNumber(table.get(), 12);
    const int32_t leaf = CreateStyleBasedOnNumber(table.get(), k);
    // The leaf below has a single use, so its release deletes it and the walk reaches k, where the
    // nonzero keepValue ends it.
    table->Lookup(k)->keepValue = 1;
    AddStyleUse(table.get(), leaf);
    n = leaf;
    ReleaseStyle(table.get(), &n);
    EXPECT_FALSE(HasTextStyle(table.get(), leaf));
    EXPECT_TRUE(HasTextStyle(table.get(), k));
}

TEST_F(Table, SixthResolutionReusesTheFirstSlot) {
    ASSERT_TRUE(fm.ok());
    auto table = txttest::DefaultTable();
    std::vector<const TextFormatRecord *> slots;
    std::vector<int32_t> numbers = {11, 12};
    // Four new styles after 11 and 12 make six numbers. All are created before the first lookup,
    // so creating them cannot disturb the order in which the loop below fills the slots.
    for (int i = 0; i < 4; i++) numbers.push_back(CreateStyleBasedOnNumber(table.get(), 12));
    for (int32_t n : numbers) slots.push_back(FindTextStyle(table.get(), n));
    // The cache has five slots used in turn: lookups 0 to 4 get separate ones, and lookup 5 wraps
    // round to the slot of lookup 0. A pointer from FindTextStyle is thus good only until enough
    // other styles have been resolved.
    EXPECT_EQ(slots[5], slots[0]);
    for (int i = 1; i < 5; i++) EXPECT_NE(slots[i], slots[0]);
    // A hit does not move the ring.
    EXPECT_EQ(FindTextStyle(table.get(), numbers[5]), slots[5]);
    EXPECT_EQ(FindTextStyle(table.get(), numbers[1]), slots[1]);
}

TEST_F(Table, StoresReachTheStylesBelow) {
    ASSERT_TRUE(fm.ok());
    auto table = txttest::DefaultTable();
    const int32_t child = CreateStyleBasedOnNumber(table.get(), 12);
    // This lookup also puts the child's resolved format into the cache. The check after the store
    // would fail if that older entry were still served.
    EXPECT_EQ(FindTextStyle(table.get(), child)->alignment, 0u);
    TextFormatRecord centred;
    std::memset(&centred, 0, sizeof centred);
    centred.groupMask = TF_ALIGNMENT;
    centred.alignment = 2;
    // The store goes to the parent, and the child shows the new alignment because it sets none of
    // its own.
    StoreFormatInStyle(table.get(), 12, &centred);
    EXPECT_EQ(FindTextStyle(table.get(), child)->alignment, 2u);
}

TEST_F(Table, IterationAndMarks) {
    ASSERT_TRUE(fm.ok());
    auto table = txttest::DefaultTable();
    const int32_t a = CreateStyleBasedOnNumber(table.get(), 11);
    const int32_t b = CreateStyleBasedOnNumber(table.get(), a);
    std::vector<int32_t> seen;
    // NextTextStyle receives just the table, so the position of the walk is remembered between
    // calls rather than passed in. Do not nest two walks over one table.
    for (int32_t n = FirstTextStyle(table.get()); n != -1; n = NextTextStyle(table.get())) seen.push_back(n);
    EXPECT_EQ(seen, (std::vector<int32_t>{10, 11, 12, a, b}));
    MarkStyleChain(table.get(), b);
    // Marking b marks its parents too: b, a and 11 make three, leaving 10 and 12 unmarked.
    EXPECT_EQ(CountMarkedStyles(table.get()), 3);
    SetAllStyleMarks(table.get(), 1);
    EXPECT_EQ(CountMarkedStyles(table.get()), 5);
    SetAllStyleMarks(table.get(), 0);
    EXPECT_EQ(CountMarkedStyles(table.get()), 0);
}

// Parent chains that close on themselves end every walk.
TEST_F(Table, CyclesEndEveryWalk) {
    ASSERT_TRUE(fm.ok());
    {
        auto table = txttest::DefaultTable();
        const int32_t a = CreateStyleBasedOnNumber(table.get(), 12);
        const int32_t b = CreateStyleBasedOnNumber(table.get(), a);
        TextFormatRecord f = Bold();
        f.groupMask |= TF_BULLET;
        StoreFormatInStyle(table.get(), a, &f);
        table->Lookup(a)->parent = b;  // a -> b -> a
        // The parent was written straight into the record, past the table's own functions.
        // Emptying the cache makes the next lookup walk the changed chain instead of returning a
        // format resolved before it.
        table->EmptyCacheSlot(-1);
        FindTextStyle(table.get(), b);
        EXPECT_EQ(AddStyleUse(table.get(), b), b);
        MarkStyleChain(table.get(), b);
        TextFontGroup g;
        EXPECT_EQ(FindStyleGroup(table.get(), b, TG_FONT, &g, sizeof g), 1);
        // Neither a nor b holds tabs, and style 12 can no longer be reached from them. The search
        // has to notice that it has come round and report 0.
        EXPECT_EQ(FindStyleGroup(table.get(), b, TG_TABS, nullptr, 0), 0);
        // The callback reports success each time, so it is not what stops the enumeration. Both
        // settings of the second argument are run over the cycle.
        EnumTextStyleFonts(table.get(), 1, [](int32_t, uint32_t, void *, void *) { return 1; }, nullptr, nullptr);
        EnumTextStyleFonts(table.get(), 0, [](int32_t, uint32_t, void *, void *) { return 1; }, nullptr, nullptr);
        int32_t n = b;
        ReleaseStyle(table.get(), &n);
        EXPECT_EQ(DeriveStyleInTable(table.get(), b, &f) != -2, true);
    }
    ExpectNoHandlesLeft();
}

// Random derive, store and release scripts: every handle made is released exactly once.
TEST_F(Table, RandomScriptsReleaseEveryHandle) {
    ASSERT_TRUE(fm.ok());
    // A fixed seed makes a failure repeatable: the output of mt19937 is set by the C++ standard,
    // and plain remainders are used instead of library distributions.
    std::mt19937 rng(45);
    for (int round = 0; round < 20; round++) {
        auto table = txttest::DefaultTable();
        // Just two fills and two outlines per round make equal formats likely, so that derives
        // often share a style. With round below 20, the arguments round and 100 + round cannot
        // coincide.
        WFillHandle *fill[2] = {txttest::MakeFill(round), txttest::MakeFill(100 + round)};
        WOutlineHandle *outline[2] = {txttest::MakeOutline(round), txttest::MakeOutline(100 + round)};
        std::vector<int32_t> uses;
        for (int step = 0; step < 80; step++) {
            const int what = rng() % 4;
            // Values 0 and 1 derive, 2 stores and 3 releases. While no use is held there is
            // nothing to store into or release, so the step derives whatever was drawn.
            if (what < 2 || uses.empty()) {
                TextFormatRecord f;
                std::memset(&f, 0, sizeof f);
                // A random subset of six groups is chosen. The fields are filled in any case, and
                // the mask decides which of them take part.
                f.groupMask = rng() & (TF_FILL | TF_OUTLINE | TF_BULLET | TF_SIZE | TF_STYLE_FACE | TF_ALIGNMENT);
                f.font.size = 1000 * (rng() % 3);
                f.font.styleWord = (rng() % 2) ? 0x100 : 0x40;
                f.alignment = rng() % 3;
                f.fill = fill[rng() % 2];
                f.outline = outline[rng() % 2];
                f.bullet.present = 1;
                f.bullet.code = 40;
                f.bullet.fill = fill[rng() % 2];
                f.bullet.outline = rng() % 2 ? outline[0] : nullptr;
                // One time in three, or when no use is held, the base is built-in 11 or 12;
                // otherwise it is a style from the list, which lets chains grow deeper.
                const int32_t base = uses.empty() || rng() % 3 == 0 ? 11 + static_cast<int32_t>(rng() % 2)
                                                                    : uses[rng() % uses.size()];
                const int32_t s = DeriveStyleInTable(table.get(), base, &f);
                ASSERT_NE(s, -1);
                // The list holds one entry for each use taken, so a number that was shared appears
                // in it several times.
                uses.push_back(s);
            } else if (what == 2) {
                const size_t i = rng() % uses.size();
                TextFormatRecord f = Bold();
                f.groupMask |= TF_FILL;
                f.fill = fill[rng() % 2];
                // The store changes the style in place: its number and uses stay, so the list
                // needs no update.
                StoreFormatInStyle(table.get(), uses[i], &f);
            } else {
                const size_t i = rng() % uses.size();
                int32_t n = uses[i];
                ReleaseStyle(table.get(), &n);
                // Exactly one entry goes with the one use given up; other entries with the same
                // number still stand for uses of their own.
                uses.erase(uses.begin() + static_cast<long>(i));
            }
        }
        // Odd rounds give back every use and expect just the three built-ins to remain. Even
        // rounds destroy the table with styles still in use, so its destructor has to release
        // their handles.
        if (round % 2) {
            while (!uses.empty()) {
                int32_t n = uses.back();
                uses.pop_back();
                ReleaseStyle(table.get(), &n);
            }
            EXPECT_EQ(table->Size(), 3);
        }
        // The test's own handles go while the table is still alive, so the table must be holding
        // its own.
        delete fill[0];
        delete fill[1];
        delete outline[0];
        delete outline[1];
    }
    ExpectNoHandlesLeft();
}

// A table's marked styles written and loaded into another table with the same numbers.
// The records resolved before saving point at the source table's handles: the caller
// keeps the returned table while it compares.
std::unique_ptr<TextStyleTable> SavedStyles(MemStream &stream, std::vector<TextFormatRecord> *resolved,
                                            std::vector<int32_t> *numbers = nullptr) {
    auto table = txttest::DefaultTable();
    WFillHandle *red = txttest::MakeFill(0xff);
    TextFormatRecord f = Bold();
    f.groupMask |= TF_FILL | TF_BULLET | TF_INDENT_LEFT;
    // The same handle serves as text fill and bullet fill, so the stored entry of a carries two
    // handle tokens, as EntryStarts expects.
    f.fill = red;
    f.bullet.present = 1;
    f.bullet.code = 0x6c;
    f.bullet.fill = red;
    f.indents[3] = 5000;
    const int32_t a = DeriveStyleInTable(table.get(), 12, &f);
    TextFormatRecord g;
    std::memset(&g, 0, sizeof g);
    g.groupMask = TF_SIZE;
    g.font.size = 123456;
    const int32_t b = DeriveStyleInTable(table.get(), a, &g);
    delete red;
    // Marks choose what gets written. Clearing them first leaves exactly the chain of b marked, so
    // the block holds 12, a and b, but not 10 or 11.
    SetAllStyleMarks(table.get(), 0);
    MarkStyleChain(table.get(), b);
    // The order matters to callers: entry 3 is the format of a and entry 4 that of b. In numbers
    // the same styles stand at 1 and 2.
    for (int32_t n : {10, 11, 12, a, b}) resolved->push_back(*FindTextStyle(table.get(), n));
    if (numbers) *numbers = {12, a, b};
    int32_t count = 0;
    EXPECT_EQ(WriteTextStyleTable(table.get(), &stream, MemStream::Proc, &count), 1);
    // Writing uses up the marks: a caller who wants to save again has to mark again.
    EXPECT_EQ(CountMarkedStyles(table.get()), 0);
    return table;
}

TEST_F(Table, StoredStylesRoundTrip) {
    ASSERT_TRUE(fm.ok());
    {
        MemStream stream;
        std::vector<TextFormatRecord> before;
        std::vector<int32_t> saved;
        auto source = SavedStyles(stream, &before, &saved);
        auto target = txttest::DefaultTable();
        // The first derived number is taken here too.
        int32_t taken = -1;
        while (target->nextStyleNumber <= saved[1]) taken = CreateStyleBasedOnNumber(target.get(), 12);
        // The loop above creates styles until the counter has passed the stored number of a. If
        // that were 14, it would make 13 and 14, and the last one made would occupy the wanted
        // number.
        ASSERT_EQ(taken, saved[1]);
        stream.StartReading();
        int32_t count = 0;
        ASSERT_EQ(ReadTextStyleTable(target.get(), &stream, MemStream::Proc, &count), 1);
        // The extra 1 and the extra 4 cancel out, so the reported count equals the bytes of the
        // stream less four for each handle. Four handles, for instance, make it 16 less than the
        // stream's length.
        EXPECT_EQ(static_cast<size_t>(count) + 4 * (stream.fills.size() + stream.outlines.size() + 1),
                  stream.bytes.size() + 4);
        // 12 and the first derived style collide and are renumbered; the parents follow.
        ASSERT_EQ(target->renumberMap.size(), 3u);
        // The map leads from stored numbers to new ones. Indexing it would insert an entry for a
        // missing key, so its size is asserted beforehand.
        const int32_t m12 = target->renumberMap[12], m13 = target->renumberMap[saved[1]],
                      m14 = target->renumberMap[saved[2]];
        ASSERT_TRUE(target->Lookup(m12) && target->Lookup(m13) && target->Lookup(m14));
        EXPECT_NE(m12, 12);
        EXPECT_NE(m13, taken);
        EXPECT_EQ(target->Lookup(m12)->builtIn, 0);  // the slot already had one
        // The loaded copy of 12 is placed under the target's own style 12, and the rest of the
        // loaded chain follows beneath that copy.
        EXPECT_EQ(target->Lookup(m12)->parent, 12);
        EXPECT_EQ(target->Lookup(m13)->parent, m12);
        EXPECT_EQ(target->Lookup(m14)->parent, m13);
        EXPECT_TRUE(TextFormatsEqual(FindTextStyle(target.get(), m13), &before[3]));
        EXPECT_TRUE(TextFormatsEqual(FindTextStyle(target.get(), m14), &before[4]));
        // The loaded copy of the built-in equals its new parent: reduced to its name.
        EXPECT_FALSE(target->Lookup(m12)->HasGroup(TG_TABS));
        EXPECT_EQ(MapLoadedStyleNumber(target.get(), saved[2]), m14);
        // After a single mapping the loaded leaf has exactly one use. MutatedBlocksLoadWithoutHarm
        // accordingly pairs each mapping with a ReleaseStyle.
        EXPECT_EQ(target->Lookup(m14)->useCount, 1);
        // A number the load did not rename comes back unchanged, without a check that such a style
        // exists.
        EXPECT_EQ(MapLoadedStyleNumber(target.get(), 500), 500);
    }
    ExpectNoHandlesLeft();
}

// Writes in the machine's byte order and at any alignment. There is no bounds check: the caller
// must leave four bytes after the offset.
void Put32(std::vector<uint8_t> &b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Where SavedStyles' three entries start: after the 16-byte header, 12, a and b (a's child).
std::vector<size_t> EntryStarts(const std::vector<uint8_t> &bytes) {
    // An entry is 28 fixed bytes followed by a body whose length stands at offset 24, then its
    // handle tokens of 4 bytes each. The tests also use offset 0, the style number, and offset 4,
    // the parent. With a body of 100 bytes, the second entry would start at 16 + 28 + 100 + 8 =
    // 152.
    size_t at = 16;
    std::vector<size_t> starts;
    for (int i = 0; i < 3; i++) {
        starts.push_back(at);
        int32_t m;
        std::memcpy(&m, bytes.data() + at + 24, 4);
        at += 28 + m;
        // Handle tokens: the fill and outline of 12, the fill and bullet fill of 13.
        at += i < 2 ? 8 : 0;
    }
    return starts;
}

// The stored block again, with copies of its handles, ready to read.
void ReadAgain(const MemStream &source, MemStream &stream) {
    // One saved block serves many loads. Each stream gets its own copies of the handles, so a load
    // leaves the source as it was saved.
    stream.bytes = source.bytes;
    for (WFillHandle *f : source.fills) stream.fills.push_back(WFillHandle::ConstructCopy(nullptr, f));
    for (WOutlineHandle *o : source.outlines) stream.outlines.push_back(WOutlineHandle::ConstructCopy(nullptr, o));
    stream.StartReading();
}

TEST_F(Table, LoadedCyclesAreBroken) {
    ASSERT_TRUE(fm.ok());
    {
        MemStream stream;
        std::vector<TextFormatRecord> before;
        std::vector<int32_t> saved;
        // The returned table is destroyed at the end of this statement. That is allowed because
        // the formats in before, which point at its handles, are not used in this test.
        SavedStyles(stream, &before, &saved);
        // Make a a child of b too.
        Put32(stream.bytes, EntryStarts(stream.bytes)[1] + 4, saved[2]);
        stream.StartReading();
        auto target = txttest::DefaultTable();
        int32_t count = 0;
        // A cycle does not make the load fail: the block is accepted and the parents are repaired.
        ASSERT_EQ(ReadTextStyleTable(target.get(), &stream, MemStream::Proc, &count), 1);
        for (auto &m : target->renumberMap) {
            // Every loaded chain reaches a root.
            int32_t n = m.second;
            int steps = 0;
            // The limit of 100 steps turns a remaining cycle into a failed check instead of an
            // endless loop. Every parent number met on the way must also belong to a style in the
            // table.
            for (; n != -1 && steps < 100; steps++) n = target->Lookup(n)->parent;
            EXPECT_EQ(n, -1) << m.first;
        }
    }
    ExpectNoHandlesLeft();
}

// A block may name the top number of the range: it loads under it, and the table still
// makes new styles and renumbers a second load of the same block.
TEST_F(Table, AStoredNumberAtTheTopLeavesRoomForNewStyles) {
    ASSERT_TRUE(fm.ok());
    {
        MemStream source;
        std::vector<TextFormatRecord> before;
        SavedStyles(source, &before);
        // Entry 2 is b, the end of the chain, so no other stored entry names it as parent and its
        // number can be changed alone.
        Put32(source.bytes, EntryStarts(source.bytes)[2], 32767);
        auto target = txttest::DefaultTable();
        for (int load = 0; load < 2; load++) {
            MemStream stream;
            ReadAgain(source, stream);
            int32_t count = 0;
            ASSERT_EQ(ReadTextStyleTable(target.get(), &stream, MemStream::Proc, &count), 1) << "load " << load;
            const int32_t top = MapLoadedStyleNumber(target.get(), 32767);
            ASSERT_NE(target->Lookup(top), nullptr) << "load " << load;
            // On the first load 32767 is free and kept. On the second it is occupied by the first,
            // so the entry must come in under another number.
            EXPECT_EQ(top == 32767, load == 0) << "load " << load;
            // Counting on from the highest number would give 32768 here; the new style has to get
            // a free number between 10 and 32767 instead.
            const int32_t made = CreateStyleBasedOnNumber(target.get(), 12);
            EXPECT_GE(made, 10) << "load " << load;
            EXPECT_LE(made, 32767) << "load " << load;
        }
    }
    ExpectNoHandlesLeft();
}

TEST_F(Table, MutatedBlocksLoadWithoutHarm) {
    ASSERT_TRUE(fm.ok());
    {
        MemStream source;
        std::vector<TextFormatRecord> before;
        SavedStyles(source, &before);
        std::mt19937 rng(4545);
        // One table takes a hundred loads before it is replaced, so later blocks also meet the
        // styles and numbers that earlier damaged ones left behind.
        auto target = txttest::DefaultTable();
        int loaded = 0;
        for (int i = 0; i < 3000; i++) {
            MemStream stream;
            ReadAgain(source, stream);
            const int flips = 1 + rng() % 4;
            for (int k = 0; k < flips; k++) {
                const size_t at = rng() % stream.bytes.size();
                // One time in three the byte is replaced by a random one, otherwise a single bit
                // is turned over. A replacement may happen to equal the old byte, so some blocks
                // can remain intact.
                stream.bytes[at] = rng() % 3 == 0 ? static_cast<uint8_t>(rng()) : stream.bytes[at] ^ (1u << (rng() % 8));
            }
            // One block in eight is also cut short, to anything from no bytes at all to one less
            // than its full length.
            if (rng() % 8 == 0) stream.bytes.resize(rng() % stream.bytes.size());
            // ReadAgain had already started reading, but before the bytes were changed and
            // possibly cut, so reading is started afresh.
            stream.StartReading();
            int32_t count = 0;
            // A refused block is an acceptable outcome. The sum just shows, after the loop, that
            // at least one load succeeded and not only refusals were exercised.
            loaded += ReadTextStyleTable(target.get(), &stream, MemStream::Proc, &count);
            for (auto &m : target->renumberMap) {
                FindTextStyle(target.get(), m.second);
                int32_t n = MapLoadedStyleNumber(target.get(), m.first);
                // Gives back the use belonging to the mapping. This may delete styles that later
                // map entries lead to, which is fine because FindTextStyle accepts numbers without
                // a style.
                ReleaseStyle(target.get(), &n);
            }
            EnumTextStyleFonts(target.get(), 1, [](int32_t, uint32_t, void *, void *) { return 1; }, nullptr, nullptr);
            if (i % 100 == 99) target = txttest::DefaultTable();
            // Checked after every block, so that heap damage is reported with the number of the
            // mutation that caused it.
            EXPECT_HEAPS_SOUND("mutation " << i);
        }
        EXPECT_GT(loaded, 0);
    }
    ExpectNoHandlesLeft();
}

// Which fields make two formats differ, and which are left out of the comparison.
TEST_F(Table, FormatEquality) {
    ASSERT_TRUE(fm.ok());
    auto table = txttest::DefaultTable();
    const TextFormatRecord base = *FindTextStyle(table.get(), 12);
    WFillHandle *otherFill = txttest::MakeFill(77);
    const struct {
        const char *what;
        // A plain function pointer, so the lambdas cannot capture anything; the other fill is
        // handed to each of them as a parameter.
        void (*change)(TextFormatRecord &, WFillHandle *);
        bool equal;
    } cases[] = {
        {"size", [](TextFormatRecord &r, WFillHandle *) { r.font.size++; }, false},
        {"face", [](TextFormatRecord &r, WFillHandle *) { r.font.face++; }, false},
        {"style word", [](TextFormatRecord &r, WFillHandle *) { r.font.styleWord ^= 0x40000; }, false},
        {"fill", [](TextFormatRecord &r, WFillHandle *f) { r.fill = f; }, false},
        {"spacing unit", [](TextFormatRecord &r, WFillHandle *) { r.spacingUnit = 1; }, false},
        {"max word spacing", [](TextFormatRecord &r, WFillHandle *) { r.maxWordSpacing++; }, false},
        {"alignment", [](TextFormatRecord &r, WFillHandle *) { r.alignment = 3; }, false},
        {"tab kind", [](TextFormatRecord &r, WFillHandle *) { r.tabs.stops[11].kind = 3; }, false},
        {"unused tab", [](TextFormatRecord &r, WFillHandle *) { r.tabs.stops[12].kind = 3; }, true},
        {"tab leader", [](TextFormatRecord &r, WFillHandle *) { r.tabs.stops[0].leader = 46; }, true},
        {"indent", [](TextFormatRecord &r, WFillHandle *) { r.indents[2] = 1; }, false},
        {"bullet on", [](TextFormatRecord &r, WFillHandle *) { r.bullet.present = 1; }, false},
        {"bullet value", [](TextFormatRecord &r, WFillHandle *) { r.bullet.value = 9; }, true},
        {"bullet shift", [](TextFormatRecord &r, WFillHandle *) { r.bullet.verticalShift = 9; }, false},
        {"hyphenation zone, off", [](TextFormatRecord &r, WFillHandle *) { r.hyphenation.zone = 1; }, true},
        {"hyphenation lengths", [](TextFormatRecord &r, WFillHandle *) { r.hyphenation.minWord = 9; }, true},
        {"decoration flag value", [](TextFormatRecord &r, WFillHandle *) { r.decorations[0].flag = 2; }, false},
        {"decoration offset", [](TextFormatRecord &r, WFillHandle *) { r.decorations[5].offset++; }, false},
        {"trailer third", [](TextFormatRecord &r, WFillHandle *) { r.trailer[2] = 1; }, false},
        {"trailer second", [](TextFormatRecord &r, WFillHandle *) { r.trailer[1] = 1; }, true},
        {"shifts and angle", [](TextFormatRecord &r, WFillHandle *) { r.verticalShift = r.charAngle = 5; }, true},
        {"kerning and masks", [](TextFormatRecord &r, WFillHandle *) { r.kerning = 5; r.groupMask = 0; }, true},
        {"other font slots", [](TextFormatRecord &r, WFillHandle *) { r.font.face2 = 3; }, true},
    };
    for (const auto &c : cases) {
        // Each case starts from a fresh copy of the base, so exactly the named change is being
        // judged.
        TextFormatRecord r = base;
        c.change(r, otherFill);
        EXPECT_EQ(TextFormatsEqual(&base, &r) != 0, c.equal) << c.what;
    }
    TextFormatRecord a = base, b = base;
    // The table above shows the zone being ignored while hyphenation is off. With it on in both
    // records, a different zone makes them unequal.
    a.hyphenation.enabled = b.hyphenation.enabled = 1;
    b.hyphenation.zone++;
    EXPECT_FALSE(TextFormatsEqual(&a, &b));
    a.decorations[0].flag = 1;
    // Copying a also removes the zone difference, so the decoration flag, 1 against 7, is all that
    // is left to compare.
    b = a;
    b.decorations[0].flag = 7;  // only zero or not counts
    EXPECT_TRUE(TextFormatsEqual(&a, &b));
    delete otherFill;
}

TEST_F(Table, FontsEnumeratedAndRemapped) {
    ASSERT_TRUE(fm.ok());
    auto table = txttest::DefaultTable();
    TextFormatRecord f = Bold();
    f.groupMask |= TF_FACE;
    f.font.face = 5;
    const int32_t a = DeriveStyleInTable(table.get(), 12, &f);
    SetAllStyleMarks(table.get(), 0);
    MarkStyleChain(table.get(), a);
    std::vector<std::pair<int32_t, uint32_t>> seen;
    // The enumerator takes a plain function, so the vector travels through the user pointer and
    // the lambda captures nothing.
    auto collect = [](int32_t face, uint32_t style, void *, void *user) {
        static_cast<std::vector<std::pair<int32_t, uint32_t>> *>(user)->push_back({face, style});
        return 1;
    };
    // With 1 as the second argument the marked styles are reported, here 12 and a; styles 10 and
    // 11 add nothing to the list.
    ASSERT_EQ(EnumTextStyleFonts(table.get(), 1, collect, nullptr, &seen), 1);
    // 12 first (map order) with its font and bullet, then a, then a's parent 12 again.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[2].first, 5);
    // The low 18 bits are compared with the 0x100 that Bold sets; whatever the higher bits hold is
    // left out.
    EXPECT_EQ(seen[2].second & 0x3ffff, 0x100u);
    EXPECT_EQ(seen[3], seen[0]);
    EXPECT_EQ(seen[4], seen[1]);
    // Faces 5 become the frame style's face: the derived style's font group goes.
    const int32_t frameFace = FindTextStyle(table.get(), 12)->font.face;
    // A lambda passed as a plain function cannot capture a local but can read a static. The value
    // is assigned on its own line because a static's initialiser runs once, which would leave an
    // old face if the test were repeated in one process.
    static int32_t target;
    target = frameFace;
    // Every font reported gets the same low 18 style bits, and face 5 becomes the frame style's
    // face. After that neither face nor weight sets the derived style apart from its parent.
    auto remap = [](int32_t *face, uint32_t *style, void *) {
        if (*face == 5) *face = target;
        *style = (*style & ~0x3ffffu) | 0x40;
        return 1;
    };
    ASSERT_EQ(RemapTextStyleFonts(table.get(), nullptr, remap), 1);
    EXPECT_EQ(FindTextStyle(table.get(), a)->font.face, frameFace);
}

}  // namespace
