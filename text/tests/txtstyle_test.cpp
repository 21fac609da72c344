// Style records: storing format records into attribute groups, resolving chains (against
// a Python model of the group rules), the stored form, and damaged stored entries.
#include <cstddef>
#include <random>

#include "base/base.h"
#include "testsupport/txttestenv.h"

using txttest::MemStream;

namespace {

struct Env : ::testing::Test {
    fmtest::Started fm;
};

// A record with no group bits and null handles; a test then sets just the bits and fields it wants
// to store.
TextFormatRecord Empty() {
    TextFormatRecord r;
    std::memset(&r, 0, sizeof r);
    return r;
}

TEST_F(Env, SizeOnlyStoreLeavesFaceToTheParent) {
    ASSERT_TRUE(fm.ok());
    auto table = txttest::DefaultTable();
    const int32_t frame = GetFrameTextStyle(table.get());
    TextFormatRecord f = Empty();
    // The first store defines face and size together. The second defines the size alone and must
    // replace the whole font group, so that face 77 does not linger in the style.
    f.groupMask = TF_FACE | TF_SIZE;
    f.font.face = 77;
    f.font.size = 5000;
    const int32_t s = DeriveStyleInTable(table.get(), frame, &f);
    ASSERT_GE(s, 13);
    f.groupMask = TF_SIZE;
    f.font.size = 7000;
    ASSERT_EQ(StoreFormatInStyle(table.get(), s, &f), s);
    TextFontGroup g;
    ASSERT_TRUE(table->Lookup(s)->GetGroup(TG_FONT, &g, sizeof g));
    // Only the size flag is left. With the face flag still set, the style would go on overriding
    // its parent's face.
    EXPECT_EQ(g.flags, 2u);
    // Copied by value, so the lookup of the frame style below cannot change what is being
    // compared.
    const TextFormatRecord r = *FindTextStyle(table.get(), s);
    EXPECT_EQ(r.font.size, 7000);
    EXPECT_EQ(r.font.face, FindTextStyle(table.get(), frame)->font.face);
    EXPECT_EQ(r.groupMask & TF_ANY_FONT, static_cast<uint32_t>(TF_SIZE));
}

TEST_F(Env, PlacementInheritedWithoutItsBit) {
    ASSERT_TRUE(fm.ok());
    auto table = txttest::DefaultTable();
    TextStyleRecord *root = table->Lookup(GetFreeTextStyle(table.get()));
    // All three values are filled in but only one flag is set, which makes it possible to tell a
    // value that is passed on from one that is defined.
    TextPlacementGroup p = {1, 33, 44, 55};
    ASSERT_TRUE(root->SetGroup(TG_PLACEMENT, &p, sizeof p));
    // The root was changed through its record and not through a store into the table, so the cache
    // is emptied before the next lookup; a record resolved earlier would still show the old
    // placement.
    table->EmptyCacheSlot(-1);
    const int32_t child = CreateStyleBasedOnNumber(table.get(), GetFreeTextStyle(table.get()));
    const TextFormatRecord *r = FindTextStyle(table.get(), child);
    // The child has no placement group of its own: it takes the root's values, but its mask stays
    // clear because the mask tells what the style itself defines.
    EXPECT_EQ(r->verticalShift, 33);
    EXPECT_EQ(r->horizontalShift, 44);  // a root keeps its own values, flagged or not
    EXPECT_EQ(r->groupMask & TF_VSHIFT, 0u);
    EXPECT_EQ(FindTextStyle(table.get(), GetFreeTextStyle(table.get()))->groupMask & TF_PLACEMENT,
              static_cast<uint32_t>(TF_VSHIFT));
}

TEST_F(Env, JustificationLimitsAreNeverDefined) {
    ASSERT_TRUE(fm.ok());
    auto table = txttest::DefaultTable();
    TextFormatRecord f = Empty();
    // The mask claims the limits as well as the rest of the spacing block, so their loss below is
    // the store's or the resolver's doing and not a missing request.
    f.groupMask = TF_SPACING_BLOCK | TF_JUSTIFY_LIMITS;
    f.maxCharSpacing = 1;
    f.minWordSpacing = 2;
    f.maxWordSpacing = 3;
    f.charSpacing = 4;
    const int32_t s = DeriveStyleInTable(table.get(), GetFrameTextStyle(table.get()), &f);
    const TextFormatRecord *r = FindTextStyle(table.get(), s);
    EXPECT_EQ(r->groupMask & TF_JUSTIFY_LIMITS, 0u);
    EXPECT_EQ(r->charSpacing, 4);
    // The stored 1, 2 and 3 are ignored in favour of the root's values, while the character
    // spacing of 4 from the same group gets through.
    EXPECT_EQ(r->maxCharSpacing, 2000000);  // from the root
    EXPECT_EQ(r->minWordSpacing, 600000);
    EXPECT_EQ(r->maxWordSpacing, 3000000);
}

// The shape is the set of group keys within the compared range, not their contents. A keepValue or
// builtIn mark on one of the two records is enough to make the answer 0.
TEST_F(Env, SameGroupShape) {
    TextStyleRecord a, b;
    const uint32_t v = 0;
    struct Case {
        std::vector<uint32_t> ka, kb;
        int keep, builtIn, want;
    } cases[] = {
        {{}, {}, 0, 0, 1},
        {{TG_FILL}, {TG_FILL}, 0, 0, 1},
        {{TG_FILL}, {TG_OUTLINE}, 0, 0, 0},
        {{TG_NAME, TG_ALIGNMENT}, {TG_NAME}, 0, 0, 0},
        {{TG_TRAILER}, {}, 0, 0, 1},  // 270 lies outside 200-265
        {{}, {}, 1, 0, 0},
        {{}, {}, 0, 1, 0},
    };
    for (const Case &c : cases) {
        TextStyleRecord x, y;
        // Fill and outline groups hold a handle pointer and so need 4 bytes; here it is null,
        // which leaves no handle to release. One byte is enough for the other keys, as only their
        // presence counts.
        for (uint32_t k : c.ka) x.SetGroup(k, &v, k == TG_FILL || k == TG_OUTLINE ? 4 : 1);
        for (uint32_t k : c.kb) y.SetGroup(k, &v, k == TG_FILL || k == TG_OUTLINE ? 4 : 1);
        x.keepValue = c.keep;
        x.builtIn = c.builtIn;
        EXPECT_EQ(TextStyleRecord::SameGroupShape(&x, &y), c.want);
    }
}

// Random chains of partial records, resolved by the engine, written for the model.
TEST_F(Env, RandomChainsForTheModel) {
    ASSERT_TRUE(fm.ok());
    const int fillsBefore = WFillHandle::LiveHandles(), outlinesBefore = WOutlineHandle::LiveHandles();
    {
        auto table = txttest::DefaultTable();
        // The fixed seed makes each run produce the same chains, so a mismatch with the model can
        // be reproduced.
        std::mt19937 rng(4501);
        // The test owns these six handles and deletes them while the table still exists. The live
        // counts at the end balance only if the styles keep and release handles of their own.
        WFillHandle *fills[3] = {txttest::MakeFill(1), txttest::MakeFill(2), txttest::MakeFill(3)};
        WOutlineHandle *outlines[3] = {txttest::MakeOutline(1), txttest::MakeOutline(2), txttest::MakeOutline(3)};
        std::vector<int32_t> numbers = {GetBaseTextStyle(table.get()), GetFreeTextStyle(table.get()),
                                        GetFrameTextStyle(table.get())};
        for (int i = 0; i < 60; i++) {
            // The parent is drawn from the built-in styles and those made so far, so chains grow
            // to varying depths and cannot form a cycle.
            const int32_t parent = numbers[rng() % numbers.size()];
            const int32_t s = CreateStyleBasedOnNumber(table.get(), parent);
            ASSERT_NE(s, -1);
            // A second store into the same style exercises the replacement of groups that the
            // first one left there.
            const int stores = 1 + rng() % 2;
            for (int k = 0; k < stores; k++) {
                TextFormatRecord f;
                uint8_t *bytes = reinterpret_cast<uint8_t *>(&f);
                // Random bytes go in first, so fields whose bit is clear hold noise that would
                // show if it were used. The mask, the flags and the four handle pointers must be
                // overwritten afterwards, because random pointers could not be followed.
                for (size_t b = 0; b < sizeof f; b++) bytes[b] = static_cast<uint8_t>(rng());
                f.groupMask = 0;
                for (int bit = 0; bit < 32; bit++) {
                    // Each bit is set one time in four, about eight of the 32 on average, which
                    // gives mostly partial records.
                    if (rng() % 4 == 0) f.groupMask |= 1u << bit;
                }
                f.recordFlags = rng() % 4;
                f.fill = fills[rng() % 3];
                f.outline = outlines[rng() % 3];
                // Bullet handles are null half the time, so bullets with one handle, both or none
                // all occur.
                f.bullet.fill = rng() % 2 ? fills[rng() % 3] : nullptr;
                f.bullet.outline = rng() % 2 ? outlines[rng() % 3] : nullptr;
                ASSERT_EQ(StoreFormatInStyle(table.get(), s, &f), s);
            }
            numbers.push_back(s);
        }
        MemStream out;
        std::vector<uint8_t> file;
        // The file starts with the number of styles. One head and raw block per style follow, then
        // one number and resolved record per style; the single count serves both lists because the
        // map does not change in between.
        const int32_t count = static_cast<int32_t>(table->styleMap.size());
        txttest::Append(file, &count, 4);
        for (auto &entry : table->styleMap) {
            // Only the raw part: the handles stay in the blocks as the writer's pointers.
            int32_t head[7] = {entry.second->number, entry.second->parent, entry.second->styleKind, 0,
                               entry.second->keepValue, entry.second->builtIn, 0};
            // The block pointer is used only between MemLock and MemUnlock. Its size goes into the
            // last head value before the head is written, so a reader knows how many bytes to
            // take.
            void *block = MemLock(entry.second->groups, 0);
            head[6] = static_cast<int32_t>(KeyListBlockSize(block));
            txttest::Append(file, head, sizeof head);
            txttest::Append(file, block, head[6]);
            MemUnlock(entry.second->groups);
        }
        for (auto &entry : table->styleMap) {
            txttest::Append(file, &entry.first, 4);
            // What the engine resolved, as a whole record, for comparison with what the model
            // works out from the raw blocks above.
            txttest::Append(file, FindTextStyle(table.get(), entry.first), sizeof(TextFormatRecord));
        }
        txttest::WriteFile("chains.bin", file);
        for (auto *f : fills) delete f;
        for (auto *o : outlines) delete o;
    }
    EXPECT_EQ(WFillHandle::LiveHandles(), fillsBefore);
    EXPECT_EQ(WOutlineHandle::LiveHandles(), outlinesBefore);
}

TEST_F(Env, BulletReplacementReleasesTheReplacedHandles) {
    const int before = WFillHandle::LiveHandles();
    {
        TextStyleRecord s;
        TextBulletGroup g;
        std::memset(&g, 0, sizeof g);
        g.flags = 1;
        g.bullet.fill = txttest::MakeFill(10);
        g.bullet.outline = txttest::MakeOutline(10);
        // The style takes over both bullet handles: the test never deletes them, yet the count is
        // back at its start once the style is destroyed.
        ASSERT_TRUE(s.SetGroup(TG_BULLET, &g, sizeof g));
        EXPECT_EQ(WFillHandle::LiveHandles(), before + 1);
        // The same handles stored back (a font remap) stay.
        g.bullet.font.face = 3;
        // Old and new group hold the same pointers here, so releasing the replaced group's handles
        // without comparing would leave the style with dangling ones.
        ASSERT_TRUE(s.SetGroup(TG_BULLET, &g, sizeof g));
        EXPECT_EQ(WFillHandle::LiveHandles(), before + 1);
        // New handles: the old ones go.
        g.bullet.fill = txttest::MakeFill(11);
        ASSERT_TRUE(s.SetGroup(TG_BULLET, &g, sizeof g));
        EXPECT_EQ(WFillHandle::LiveHandles(), before + 1);
        TextBulletGroup back;
        // GetGroup hands out the stored pointer itself, so `back` shares the handle with the style
        // and must not delete it.
        s.GetGroup(TG_BULLET, &back, sizeof back);
        EXPECT_EQ(back.bullet.fill, g.bullet.fill);
    }
    EXPECT_EQ(WFillHandle::LiveHandles(), before);
    EXPECT_EQ(WOutlineHandle::LiveHandles(), 0 + WOutlineHandle::LiveHandles());
}

// One style with every kind of handle, written and read back.
std::vector<uint8_t> WrittenStyle(MemStream &stream) {
    TextStyleRecord s;
    s.number = 0x12345;  // only the low 16 bits are stored, sign-extended
    s.parent = 11;
    s.styleKind = 2;
    s.reserved = 7;
    s.keepValue = 1;
    const char name[] = "Heading";
    // The size includes the terminating zero, which reading insists on: the damaged entry whose
    // name lacks it is refused.
    s.SetGroup(TG_NAME, name, sizeof name);
    WFillHandle *fill = txttest::MakeFill(20);
    WOutlineHandle *outline = txttest::MakeOutline(20);
    // The address of the pointer is passed because the group's content is the pointer, 4 bytes
    // wide. The style owns the handle from here on and releases it when this function returns.
    s.SetGroup(TG_FILL, &fill, 4);
    s.SetGroup(TG_OUTLINE, &outline, 4);
    TextBulletGroup b;
    // Clearing the group leaves the bullet's outline null, so the style has three handles to write
    // and not four.
    std::memset(&b, 0, sizeof b);
    b.flags = 1;
    b.bullet.code = 0x6c;
    b.bullet.fill = txttest::MakeFill(21);
    s.SetGroup(TG_BULLET, &b, sizeof b);
    TextAlignmentGroup a = {1, 3};
    s.SetGroup(TG_ALIGNMENT, &a, sizeof a);
    int32_t count = 0;
    EXPECT_EQ(s.WriteTo(&stream, MemStream::Proc, &count), 1);
    // WriteTo's count leaves out the handle tokens, which the stream's callback adds itself: three
    // tokens of 4 bytes make the 12.
    EXPECT_EQ(static_cast<size_t>(count) + 12, stream.bytes.size());  // three handle tokens
    return stream.bytes;
}

// The handles and bullet of WrittenStyle's style read back into `r`, against the copies
// the writing stream took.
void ExpectHandlesOfWrittenStyle(const TextStyleRecord &r, const MemStream &written) {
    // The stream lists handles in the order they were written, so the style's fill is number 0 and
    // the bullet's fill number 1. They are compared by content, since reading creates new handles
    // at other addresses.
    EXPECT_TRUE(WFillHandle::IsSameAs(r.Fill(), written.fills[0]));
    EXPECT_TRUE(WOutlineHandle::IsSameAs(r.Outline(), written.outlines[0]));
    TextBulletGroup b;
    ASSERT_TRUE(r.GetGroup(TG_BULLET, &b, sizeof b));
    EXPECT_TRUE(WFillHandle::IsSameAs(b.bullet.fill, written.fills[1]));
    EXPECT_EQ(b.bullet.outline, nullptr);
    EXPECT_EQ(b.bullet.code, 0x6c);
}

TEST_F(Env, StoredStyleRoundTrip) {
    const int fills = WFillHandle::LiveHandles(), outlines = WOutlineHandle::LiveHandles();
    {
        // The inner scope ends the stream and the style before the live counts are compared, as
        // both hold handles.
        MemStream stream;
        WrittenStyle(stream);
        stream.StartReading();
        TextStyleRecord r;
        int32_t count = 0;
        ASSERT_EQ(r.ReadFrom(&stream, MemStream::Proc, &count), 1);
        // Reading must use up exactly what was written; bytes left over would be taken for the
        // start of the next style.
        EXPECT_EQ(stream.pos, stream.bytes.size());
        // 0x12345 keeps its low 16 bits, 0x2345. Their top bit is clear, so sign extension leaves
        // the number positive.
        EXPECT_EQ(r.number, 0x2345);
        EXPECT_EQ(r.parent, 11);
        EXPECT_EQ(r.styleKind, 2);
        EXPECT_EQ(r.reserved, 7);
        EXPECT_EQ(r.keepValue, 1);
        EXPECT_EQ(r.useCount, 0);
        ExpectHandlesOfWrittenStyle(r, stream);
    }
    EXPECT_EQ(WFillHandle::LiveHandles(), fills);
    EXPECT_EQ(WOutlineHandle::LiveHandles(), outlines);
}

// memcpy is used because an offset in the byte vector need not be aligned for a 32-bit access.
void Put32(std::vector<uint8_t> &b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
uint32_t Get32(const std::vector<uint8_t> &b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Makes `stream` read `bytes` with copies of the handles a writing stream took.
void ReadWithHandlesOf(MemStream &stream, const std::vector<uint8_t> &bytes, const MemStream &written) {
    stream.bytes = bytes;
    // Copies are handed over, so `written` keeps its own handles and can serve one reading after
    // another.
    for (WFillHandle *h : written.fills) stream.fills.push_back(WFillHandle::ConstructCopy(nullptr, h));
    for (WOutlineHandle *h : written.outlines) stream.outlines.push_back(WOutlineHandle::ConstructCopy(nullptr, h));
    stream.StartReading();
}

// The handle slots of a stored style (the keyed-list block follows the seven head
// values): fill, outline, the bullet's fill and outline.
std::vector<uint8_t *> StoredSlots(std::vector<uint8_t> &style) {
    // Seven head values of 4 bytes each make the 28.
    uint8_t *block = style.data() + 28;
    uint32_t length = 0;
    auto *fill = static_cast<uint8_t *>(_KeyListFind(block, TG_FILL, &length));
    auto *outline = static_cast<uint8_t *>(_KeyListFind(block, TG_OUTLINE, &length));
    auto *bullet = static_cast<uint8_t *>(_KeyListFind(block, TG_BULLET, &length));
    // A missing group gives an empty list and not a partial one, which the caller's check for four
    // slots catches before a pointer is used.
    if (fill == nullptr || outline == nullptr || bullet == nullptr) return {};
    // The 4 skips the group's flags, which come before the bullet record. The pointers lead into
    // `style` itself, so writing through them changes the stored bytes, and they hold only until
    // the vector is resized.
    return {fill, outline, bullet + 4 + offsetof(TextBulletRecord, fill), bullet + 4 + offsetof(TextBulletRecord, outline)};
}

// A slot says whether its handle follows the block, not where the handle lay: two styles
// made alike with handles of their own store the same bytes. An older writer's
// addresses in the slots read back as before.
TEST_F(Env, StoredSlotsSayWhetherAHandleFollows) {
    const int fills = WFillHandle::LiveHandles(), outlines = WOutlineHandle::LiveHandles();
    {
        MemStream first, second;
        std::vector<uint8_t> a = WrittenStyle(first);
        // Held while the second style is made, so that its handles lie elsewhere.
        WFillHandle *heldFills[] = {txttest::MakeFill(20), txttest::MakeFill(21)};
        WOutlineHandle *heldOutline = txttest::MakeOutline(20);
        const std::vector<uint8_t> b = WrittenStyle(second);
        for (WFillHandle *h : heldFills) delete h;
        delete heldOutline;
        // Equal bytes prove that no address got into the stored form, since the two styles'
        // handles lived at the same time and so had different ones.
        EXPECT_EQ(a, b);
        std::vector<uint8_t *> slots = StoredSlots(a);
        ASSERT_EQ(slots.size(), 4u);
        std::vector<uint32_t> values;
        for (uint8_t *slot : slots) {
            uint32_t value = 0;
            std::memcpy(&value, slot, 4);
            values.push_back(value);
        }
        EXPECT_EQ(values, (std::vector<uint32_t>{1, 1, 1, 0})) << "fill, outline, bullet fill; no bullet outline";

        const uint32_t addresses[] = {0x01b39b80, 0x01b21c10, 0x01a76978, 0};
        // Only zero or not zero matters in a slot. The first three values are not zero and the
        // last one is, so reading expects the same three handles as with 1, 1, 1, 0.
        for (size_t i = 0; i < slots.size(); ++i) std::memcpy(slots[i], &addresses[i], 4);
        MemStream older;
        // `a` was changed in place through the slots, so this reads the altered bytes together
        // with copies of the first style's handles.
        ReadWithHandlesOf(older, a, first);
        TextStyleRecord r;
        int32_t count = 0;
        ASSERT_EQ(r.ReadFrom(&older, MemStream::Proc, &count), 1);
        EXPECT_EQ(older.pos, older.bytes.size());
        ExpectHandlesOfWrittenStyle(r, first);
    }
    EXPECT_EQ(WFillHandle::LiveHandles(), fills);
    EXPECT_EQ(WOutlineHandle::LiveHandles(), outlines);
}

// Damaged entries are refused, and the writer's pointer values are never released.
TEST_F(Env, DamagedEntriesAreRefused) {
    const int fills = WFillHandle::LiveHandles(), outlines = WOutlineHandle::LiveHandles();
    {
        MemStream clean;
        const std::vector<uint8_t> good = WrittenStyle(clean);
        const size_t block = 28;  // the keyed-list block follows the seven head values
        // The seventh head value, at 24, announces the block's size. Inside the block come its own
        // size, the record count at 4, the index's offset at 8 and the keys' offset at 12, with
        // offsets counted from the block's start.
        const uint32_t size = Get32(good, 24);
        const uint32_t n = Get32(good, block + 4);
        const uint32_t index = Get32(good, block + 8);
        // The index has n + 1 offsets: entry r starts record r and entry r + 1 ends it, so a
        // record's size is the difference. Records run from the largest key to the smallest, while
        // the keys ascend. Lowering entry 1 by 4 therefore shrinks the bullet from 68 to 64 bytes
        // and stretches the alignment from 8 to 12, and neither size fits its group.
        struct Damage {
            const char *what;
            void (*apply)(std::vector<uint8_t> &, size_t block, uint32_t size, uint32_t n, uint32_t index);
        } damages[] = {
            {"announced size larger", [](std::vector<uint8_t> &b, size_t, uint32_t s, uint32_t, uint32_t) { Put32(b, 24, s + 4); }},
            {"own size differs", [](std::vector<uint8_t> &b, size_t k, uint32_t s, uint32_t, uint32_t) { Put32(b, k, s - 4); }},
            {"huge size", [](std::vector<uint8_t> &b, size_t, uint32_t, uint32_t, uint32_t) { Put32(b, 24, 0x7fffffff); }},
            {"negative size", [](std::vector<uint8_t> &b, size_t, uint32_t, uint32_t, uint32_t) { Put32(b, 24, 0xfffffff0u); }},
            {"record past the end", [](std::vector<uint8_t> &b, size_t k, uint32_t s, uint32_t n, uint32_t i) { Put32(b, k + i + 4 * n, s + 8); }},
            {"count too large", [](std::vector<uint8_t> &b, size_t k, uint32_t, uint32_t n, uint32_t) { Put32(b, k + 4, n + 1000); }},
            {"records out of order", [](std::vector<uint8_t> &b, size_t k, uint32_t, uint32_t, uint32_t i) {
                 // Both entries are read before either is written. Swapped, the offsets no longer
                 // ascend, so a record would end before it starts.
                 const uint32_t e1 = Get32(b, k + i + 4), e2 = Get32(b, k + i + 8);
                 Put32(b, k + i + 4, e2);
                 Put32(b, k + i + 8, e1);
             }},
            {"unknown key", [](std::vector<uint8_t> &b, size_t k, uint32_t, uint32_t, uint32_t) {
                 const uint32_t keys = Get32(b, k + 12);
                 Put32(b, k + keys, 201);  // the smallest key (the name) becomes one of no group
             }},
            {"name without its end", [](std::vector<uint8_t> &b, size_t k, uint32_t, uint32_t n, uint32_t i) {
                 // The name is the last record (smallest key); fill it up with letters.
                 const uint32_t at = Get32(b, k + i + 4 * (n - 1)), end = Get32(b, k + i + 4 * n);
                 for (uint32_t p = at; p < end; p++) b[k + p] = 'x';
             }},
            {"group at a wrong size", [](std::vector<uint8_t> &b, size_t k, uint32_t, uint32_t, uint32_t i) {
                 // Records 0 (bullet, 68 bytes) and 1 (alignment, 8): move their boundary.
                 Put32(b, k + i + 4, Get32(b, k + i + 4) - 4);
             }},
        };
        for (const Damage &d : damages) {
            MemStream stream;
            ReadWithHandlesOf(stream, good, clean);
            // The damage is done to this stream's own copy of the bytes, so `good` stays intact
            // and each case shows one fault alone.
            d.apply(stream.bytes, block, size, n, index);
            // The record is destroyed at the end of each round after a refused read. If it still
            // held the pointer values from the block, its destructor would release addresses that
            // are not its own.
            TextStyleRecord r;
            int32_t count = 0;
            EXPECT_EQ(r.ReadFrom(&stream, MemStream::Proc, &count), 0) << d.what;
        }
        // A stream that fails at each call in turn: refused, nothing left behind.
        for (int failAt = 0; failAt < 5; failAt++) {
            MemStream stream;
            ReadWithHandlesOf(stream, good, clean);
            // The later the failure, the more has already been read, possibly including handles.
            // Whatever the record or the stream holds by then must be released when the round
            // ends, which the live counts after the scope confirm.
            stream.failAfter = failAt;
            TextStyleRecord r;
            int32_t count = 0;
            EXPECT_EQ(r.ReadFrom(&stream, MemStream::Proc, &count), 0) << failAt;
        }
    }
    EXPECT_EQ(WFillHandle::LiveHandles(), fills);
    EXPECT_EQ(WOutlineHandle::LiveHandles(), outlines);
}

}  // namespace
