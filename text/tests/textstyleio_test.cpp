// Style blocks saved with text objects in one environment and loaded into another whose
// table already uses the numbers: renumbering, the objects of the load following it,
// re-parenting of a built-in, normalisation, fonts matched by name and PANOSE; damaged
// blocks refused; no loaded style left that nothing uses.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/fonts/fonts.h"
#include "testsupport/heapcheck.h"
#include "base/base.h"
#include "testsupport/textparaenv.h"
#include "text/textstore.h"
#include "testsupport/textstreamdouble.h"
#include "text/textstyleio.h"

namespace {

using texttest::MemStream;
using texttest::StreamProc;

struct StyleIo : ::testing::Test {
    // Counted before the environments exist: their tables hold handles too, and the
    // styles a damaged load leaves behind belong to the reader's table.
    int liveFills = WFillHandle::LiveHandles();
    int liveOutlines = WOutlineHandle::LiveHandles();
    texttest::Env writer, reader;
    std::vector<TextObject *> objects;
    int sans = -1;

    void SetUp() override {
        ASSERT_TRUE(writer.fm.ok());
        sans = fmtest::FaceIndex("DejaVu Sans");
        ASSERT_GE(sans, 0);
    }
    void TearDown() override {
        for (TextObject *o : objects) DestroyTextObject(o);
        for (texttest::Env *e : {&writer, &reader}) {
            e->env.styleTable = nullptr;
            e->table.reset();
        }
        EXPECT_EQ(WFillHandle::LiveHandles(), liveFills);
        EXPECT_EQ(WOutlineHandle::LiveHandles(), liveOutlines);
    }
    // A frame-text object whose paragraph has a style derived from the frame default
    // (a bigger size) and characters in DejaVu Sans.
    TextObject *Make(texttest::Env &env, int32_t size) {
        TextObject *o = CreateTextObject(&env.env, nullptr, env.FrameStyle(), 0);
        objects.push_back(o);
        TextParagraph *p = o->paragraphs.items[0];
        for (const char *c = "Styled text"; *c; ++c) p->InsertCell(p->charCount, static_cast<uint8_t>(*c), 0);
        TextFormatRecord r = texttest::Record(TF_SIZE);
        r.font.size = size;
        EXPECT_NE(p->DeriveStyle(&r), -1);
        TextStyleAccess s(p, p->styleNumber);
        TextFormatRecord f = texttest::Record(TF_FACE);
        f.font.face = sans;
        for (int32_t i = 0; i < 6; ++i) p->ApplyFormatToCell(i, &f, s.Get(), 0);
        return o;
    }
    // Objects then their style block, as the graphic layer stores them.
    std::vector<uint8_t> Save(TextObject *o, MemStream *tables) {
        MemStream s;
        int32_t count = 0;
        EXPECT_TRUE(BeginTextStyleSave(&writer.env, nullptr, nullptr, &count));
        EXPECT_EQ(SerializeTextObject(o, &s, StreamProc, &count, 0), 1);
        WriteTextStyles(&writer.env, &s, StreamProc, &count);
        EXPECT_EQ(writer.env.savedFonts, MemHandle(0));
        *tables = s;
        return s.bytes;
    }
    // Loads into the reader: the object (null when it did not read) and the result.
    TextObject *Load(const std::vector<uint8_t> &bytes, const MemStream &tables, int *result) {
        MemStream s = texttest::ReadingFrom(bytes, tables);
        int32_t count = 0;
        EXPECT_TRUE(BeginTextStyleLoad(&reader.env, nullptr, nullptr, &count));
        TextObject *o = ReadTextObject(&reader.env, &s, StreamProc, &count, 0);
        objects.push_back(o);
        *result = o->valid ? ReadTextStyles(&reader.env, &s, StreamProc, &count) : 0;
        EXPECT_EQ(reader.env.loadedObjects, MemHandle(0));
        return o;
    }
};

TEST_F(StyleIo, AnEmptySaveWritesAnEmptyFontListAndNoStyle) {
    MemStream s;
    int32_t count = -1;
    ASSERT_TRUE(BeginTextStyleSave(&writer.env, nullptr, nullptr, &count));
    EXPECT_EQ(count, 0);
    WriteTextStyles(&writer.env, &s, StreamProc, &count);
    ASSERT_EQ(s.bytes.size(), 4u + 16u + 16u);
    int32_t v[9];
    std::memcpy(v, s.bytes.data(), sizeof v);
    EXPECT_EQ(v[0], 16);
    EXPECT_EQ(std::vector<int32_t>(v + 1, v + 5), (std::vector<int32_t>{16, 0, 12, 16}));
    TextStyleTable *t = writer.table.get();
    EXPECT_EQ(std::vector<int32_t>(v + 5, v + 9),
              (std::vector<int32_t>{t->baseStyle, t->freeTextStyle, t->frameTextStyle, 0}));
}

TEST_F(StyleIo, LoadedStylesAreRenumberedAndTheObjectsFollow) {
    TextObject *saved = Make(writer, 150000);
    const int32_t storedNumber = saved->paragraphs.items[0]->styleNumber;
    // The reader already uses that number for a style of its own.
    TextObject *own = Make(reader, 90000);
    const int32_t ownNumber = own->paragraphs.items[0]->styleNumber;
    ASSERT_EQ(ownNumber, storedNumber);
    MemStream tables;
    const std::vector<uint8_t> bytes = Save(saved, &tables);
    const int32_t uses = reader.table->Lookup(reader.table->frameTextStyle)->useCount;
    int result = 0;
    TextObject *loaded = Load(bytes, tables, &result);
    ASSERT_TRUE(loaded->valid);
    ASSERT_EQ(result, 1);
    TextStyleTable *t = reader.table.get();
    const int32_t now = loaded->paragraphs.items[0]->styleNumber;
    EXPECT_NE(now, storedNumber) << "a taken number is not reused";
    ASSERT_TRUE(HasTextStyle(t, now));
    EXPECT_EQ(FindTextStyle(t, now)->font.size, 150000);
    EXPECT_EQ(FindTextStyle(t, ownNumber)->font.size, 90000) << "the reader's own style stays";
    EXPECT_GE(t->Lookup(now)->useCount, 1) << "the loaded paragraph holds a use";
    // The loaded copy of the writer's frame-text default: no longer built in, below
    // the reader's default, and without groups equal to it.
    const TextStyleRecord *s = t->Lookup(now);
    ASSERT_NE(s, nullptr);
    const TextStyleRecord *parent = t->Lookup(s->parent);
    ASSERT_NE(parent, nullptr);
    int32_t top = s->parent;
    while (t->Lookup(top) && t->Lookup(top)->parent != -1) top = t->Lookup(top)->parent;
    EXPECT_EQ(top, t->frameTextStyle);
    for (const auto &entry : t->styleMap) {
        const TextStyleRecord *r = entry.second;
        if (r->number == t->frameTextStyle || r->parent != t->frameTextStyle || r->number == ownNumber) continue;
        EXPECT_EQ(r->builtIn, 0) << r->number;
        EXPECT_FALSE(r->HasGroup(TG_ALIGNMENT)) << "equal groups are removed";
    }
    // The characters keep DejaVu Sans (installed on the reader under its name). The
    // access reads its paragraph when it ends: it ends before the object goes.
    {
        TextParagraph *p = loaded->paragraphs.items[0];
        TextStyleAccess a(p, p->styleNumber);
        EXPECT_EQ(p->EffFace(0, a.Get()), sans);
        texttest::ExpectUseCounts(*p);
    }
    // The loaded paragraph holds one use of its chain: gone with it.
    EXPECT_EQ(t->Lookup(t->frameTextStyle)->useCount, uses + 1);
    objects.pop_back();
    DestroyTextObject(loaded);
    EXPECT_EQ(t->Lookup(t->frameTextStyle)->useCount, uses);
}

TEST_F(StyleIo, AMissingFaceMapsByItsPanose) {
    TextObject *saved = Make(writer, 150000);
    MemStream tables;
    std::vector<uint8_t> bytes = Save(saved, &tables);
    // The font list follows the object: rename DejaVu Sans there to a face the reader
    // does not have, keeping its PANOSE number.
    const std::string name = "DejaVu Sans";
    size_t at = std::string::npos;
    for (size_t k = 0; k + name.size() + 1 < bytes.size(); ++k)
        if (std::memcmp(bytes.data() + k, name.c_str(), name.size() + 1) == 0) at = k;
    ASSERT_NE(at, std::string::npos);
    uint8_t panose[10];
    std::memcpy(panose, bytes.data() + at - 10, 10);
    EXPECT_NE(panose[0], 1) << "the writer knew the face's PANOSE";
    std::memcpy(bytes.data() + at, "Qzxv Sans", 10);
    int result = 0;
    TextObject *loaded = Load(bytes, tables, &result);
    ASSERT_EQ(result, 1);
    TextParagraph *p = loaded->paragraphs.items[0];
    TextStyleAccess a(p, p->styleNumber);
    FaceInfo info;
    ASSERT_TRUE(FMGetFaceInfo(p->EffFace(0, a.Get()), &info));
    EXPECT_EQ(std::string(info.faceName).rfind("DejaVu", 0), 0u) << info.faceName;
}

TEST_F(StyleIo, DamagedFontListsAreRefused) {
    TextObject *saved = Make(writer, 150000);
    MemStream tables;
    const std::vector<uint8_t> bytes = Save(saved, &tables);
    // Where the style block starts: after the object as the reader consumes it.
    MemStream probe = texttest::ReadingFrom(bytes, tables);
    int32_t count = 0;
    objects.push_back(ReadTextObject(&reader.env, &probe, StreamProc, &count, 0));
    const size_t block = probe.pos;
    int32_t size;
    std::memcpy(&size, bytes.data() + block, 4);
    const struct {
        size_t at;  // from the block's start
        int32_t value;
    } cases[] = {
        {0, 0}, {0, -4}, {0, static_cast<int32_t>(TEXT_FONT_LIST_MAX) + 4}, {4, size + 4}, {8, 1000000},
        {12, 8}, {16, 0}, {20, size + 100},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> bad = bytes;
        std::memcpy(bad.data() + block + c.at, &c.value, 4);
        int result = 1;
        Load(bad, tables, &result);
        EXPECT_EQ(result, 0) << c.at << " " << c.value;
    }
    // Failed loads leave the uses of the reader's styles as they were.
    const int32_t uses = reader.table->Lookup(reader.table->frameTextStyle)->useCount;
    std::mt19937 random(49);
    int loaded = 0;
    for (int round = 0; round < 1500; ++round) {
        std::vector<uint8_t> bad = bytes;
        const size_t span = bad.size() - block;
        if (round % 3 == 0) {
            bad.resize(block + random() % span);
        } else {
            for (int k = 0; k < 3; ++k) bad[block + random() % span] = static_cast<uint8_t>(random());
        }
        int result = 0;
        TextObject *o = Load(bad, tables, &result);
        loaded += result;
        DestroyTextObject(o);
        objects.pop_back();
        EXPECT_HEAPS_SOUND("round " << round);
    }
    EXPECT_LT(loaded, 1500);
    ASSERT_NE(reader.table->Lookup(reader.table->frameTextStyle), nullptr);
    EXPECT_EQ(reader.table->Lookup(reader.table->frameTextStyle)->useCount, uses);
}

// Where the stored entry of style `number` based on `parent` starts, from `from` on.
size_t FindEntry(const std::vector<uint8_t> &bytes, size_t from, int32_t number, int32_t parent) {
    for (size_t at = from; at + 8 <= bytes.size(); ++at) {
        int32_t head[2];
        std::memcpy(head, bytes.data() + at, sizeof head);
        if (head[0] == number && head[1] == parent) return at;
    }
    return std::string::npos;
}

// A load keeps only the styles its objects use: an entry the paragraph no longer names
// (its number changed) and the entries of a block that stops part way go at the load's
// end, whatever the result. A loaded style waiting at no use would go with the first
// unrelated use given back, and its handles with it. Once the loaded object goes, the
// table is as the load found it.
TEST_F(StyleIo, ALoadKeepsOnlyTheStylesItsObjectsUse) {
    TextObject *saved = Make(writer, 150000);
    const int32_t storedNumber = saved->paragraphs.items[0]->styleNumber;
    MemStream tables;
    const std::vector<uint8_t> bytes = Save(saved, &tables);
    // The reader uses the stored number for a style of its own.
    Make(reader, 90000);
    TextStyleTable *t = reader.table.get();
    MemStream probe = texttest::ReadingFrom(bytes, tables);
    int32_t count = 0;
    objects.push_back(ReadTextObject(&reader.env, &probe, StreamProc, &count, 0));
    const size_t entry = FindEntry(bytes, probe.pos, storedNumber, writer.FrameStyle());
    ASSERT_NE(entry, std::string::npos);
    std::vector<uint8_t> renumbered = bytes, cut = bytes;
    const int32_t elsewhere = 4000;
    std::memcpy(renumbered.data() + entry, &elsewhere, 4);
    cut.resize(entry + 32);  // inside the entry's groups: the copy of the default before it is read
    const struct {
        const char *what;
        const std::vector<uint8_t> &bytes;
        int result;
    } cases[] = {{"whole", bytes, 1}, {"renumbered entry", renumbered, 1}, {"cut in the last entry", cut, 0}};
    for (const auto &c : cases) {
        std::vector<int32_t> before;
        for (const auto &e : t->styleMap) before.push_back(e.first);
        const int fills = WFillHandle::LiveHandles(), outlines = WOutlineHandle::LiveHandles();
        int result = -1;
        TextObject *loaded = Load(c.bytes, tables, &result);
        EXPECT_EQ(result, c.result) << c.what;
        for (const auto &e : t->styleMap) {
            if (std::find(before.begin(), before.end(), e.first) == before.end()) {
                EXPECT_GT(e.second->useCount, 0) << c.what << ": style " << e.first << " entered, unused";
            }
        }
        objects.pop_back();
        DestroyTextObject(loaded);
        std::vector<int32_t> after;
        for (const auto &e : t->styleMap) after.push_back(e.first);
        EXPECT_EQ(after, before) << c.what;
        EXPECT_EQ(WFillHandle::LiveHandles(), fills) << c.what;
        EXPECT_EQ(WOutlineHandle::LiveHandles(), outlines) << c.what;
        EXPECT_HEAPS_SOUND(c.what);
    }
}

TEST_F(StyleIo, AParentCycleEndsTheFontCollection) {
    TextObject *saved = Make(writer, 150000);
    TextStyleTable *t = writer.table.get();
    const int32_t number = saved->paragraphs.items[0]->styleNumber;
    TextStyleRecord *s = t->Lookup(number);
    TextStyleRecord *parent = t->Lookup(s->parent);
    ASSERT_NE(parent, nullptr);
    // Two styles each other's parent.
    const int32_t oldParent = parent->parent;
    parent->parent = number;
    t->EmptyCacheSlot(-1);
    MemStream st;
    int32_t count = 0;
    ASSERT_TRUE(BeginTextStyleSave(&writer.env, nullptr, nullptr, &count));
    MarkStyleChain(t, number);
    WriteTextStyles(&writer.env, &st, StreamProc, &count);
    EXPECT_GT(st.bytes.size(), 36u) << "the block is written all the same";
    parent->parent = oldParent;
    t->EmptyCacheSlot(-1);
}

}  // namespace
