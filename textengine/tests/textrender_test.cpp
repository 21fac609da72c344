// Text to the drawing interface, seen by a recording output driver: paragraph records,
// one CharInfo per attribute slot, Characters in batches of 50, and the order of the
// passes of a text object (outlines behind the fill, fills, outlines in front).
#include <cstring>
#include <string>
#include <vector>

#include "../../udx/tests/udxfake.h"
#include "fillhandle.h"
#include "textparaenv.h"
#include "textrender.h"

namespace {

// Records what the text calls carry while their records are alive.
class TextRecorder : public udxtest::RecordingDriver {
public:
    using RecordingDriver::RecordingDriver;
    // Holds one string per driver call in arrival order; some strings carry a fact from the
    // arguments, such as a size or a count, so tests compare order and content together.
    std::vector<std::string> calls;
    std::vector<int> characterCounts;
    // Runs parallel to characterCounts: entry b holds the attribute slot words of batch b, copied
    // out of the caller's array.
    std::vector<std::vector<int32_t>> characterSlots;
    std::vector<TextCharInfoRecord> infos;
    // Holds the fill's type and not a yes or no, with -1 for a record without a fill. It runs
    // parallel to infos and is read during the call, because the copy in infos keeps just the
    // pointer to the fill.
    std::vector<int> infoHasFill;
    TextParagraphRecord paragraph = {};
    int paragraphFillType = -1;

    int BeginTextObject(void *) override { return Call("object"); }
    int EndTextObject() override { return Call("end-object"); }
    // Builds the name from what the style carries, outline before fill, so a group with both would
    // read "group outline fill". The tests match these strings exactly, so a changed word here
    // changes their expectations.
    int BeginTextGroup(const UdxStyle *style, const AffineMatrix *, const WorldRect *) override {
        std::string what = "group";
        if (style && style->outline) what += (style->outline->flags & OUTLINE_BEHIND_FILL) ? " outline-behind" : " outline";
        if (style && style->fill) what += " fill";
        return Call(what);
    }
    int EndTextGroup() override { return Call("end-group"); }
    int SetTextStyle(const UdxStyle *, int32_t, int32_t, int32_t size, int32_t) override {
        return Call("style " + std::to_string(size));
    }
    int DrawChars(int count, const uint16_t *, const POINT *) override { return Call("chars " + std::to_string(count)); }
    int PolyCurve(const UdxStyle *, int count, const POINT *, const uint8_t *, const WorldRect *, WorldRect *) override {
        // The decoration test reads the last entry to learn how many points its bars took, which
        // the "polycurve" string leaves out.
        counts.push_back(count);
        return Call("polycurve");
    }
    int BeginParagraph(int32_t word) override {
        // The word carries the record's address, so this cast needs record addresses that fit in
        // 32 bits.
        const TextParagraphRecord *r = reinterpret_cast<const TextParagraphRecord *>(static_cast<intptr_t>(word));
        // A shallow copy: numbers such as the tabs stay usable after the call, but the fill
        // pointer must not be followed later, so the type is taken on the next line.
        paragraph = *r;
        paragraphFillType = r->fill ? r->fill->type : -1;
        return Call("paragraph");
    }
    int EndParagraph() override { return Call("end-paragraph"); }
    int CharInfo(int32_t word) override {
        const TextCharInfoRecord *r = reinterpret_cast<const TextCharInfoRecord *>(static_cast<intptr_t>(word));
        infos.push_back(*r);
        infoHasFill.push_back(r->fill ? r->fill->type : -1);
        return Call("charinfo");
    }
    int Characters(int count, const void *, const int32_t *words) override {
        characterCounts.push_back(count);
        characterSlots.emplace_back(words, words + count);
        return Call("characters");
    }

private:
    // Appends the name and gives 0, which each recording override passes back as its own result.
    int Call(const std::string &name) {
        calls.push_back(name);
        return 0;
    }
};

// Set when the front builds its device through MakeRecorder. The tests only borrow the pointer,
// and the fixture clears it after destroying the front.
TextRecorder *g_recorder = nullptr;
UdxDevice *MakeRecorder(UdxFront *owner, void *) {
    g_recorder = new TextRecorder(owner);
    return g_recorder;
}

// Swaps the recorder in as the display driver for one test and checks that no fill or outline
// handle leaks. The two counts are initialised after env, so handles that env creates while it is
// constructed belong to the baseline.
struct Rendering : ::testing::Test {
    texttest::Env env;
    UdxDriverMaker previous = nullptr;
    UdxFront *front = nullptr;
    int fills = WFillHandle::LiveHandles();
    int outlines = WOutlineHandle::LiveHandles();

    void SetUp() override {
        ASSERT_TRUE(env.fm.ok());
        // Must come before UdxCreate, which picks up the registered maker. The maker it replaces
        // is kept so that TearDown can put it back for later tests.
        previous = UdxRegisterDriver(UDX_DEV_DISPLAY, MakeRecorder);
        UdxDeviceOptions options;
        UdxInitDeviceOptions(&options, nullptr, nullptr);
        front = UdxCreate(UDX_DEV_DISPLAY, &options);
        ASSERT_NE(front, nullptr);
        ASSERT_NE(g_recorder, nullptr);
    }
    void TearDown() override {
        if (front) UdxDestroy(front);
        UdxRegisterDriver(UDX_DEV_DISPLAY, previous);
        g_recorder = nullptr;
        // The test body has returned by now, so its local paragraphs and styles have let go of
        // their handles, and a different count means one was kept.
        EXPECT_EQ(WFillHandle::LiveHandles(), fills);
        EXPECT_EQ(WOutlineHandle::LiveHandles(), outlines);
    }
};

TEST_F(Rendering, ParagraphRecordCharInfoPerSlotAndBatchesOfFifty) {
    std::unique_ptr<TextParagraph> p = env.Paragraph(std::string(120, 'x').c_str());
    // Three more attribute slots, the middle one given up again: slots are sent in
    // order, free ones too.
    TextStyleAccess s(p.get(), p->styleNumber);
    // The size also picks the cell: 40000, 50000 and 60000 go to cells 4, 5 and 6, giving each a
    // slot of its own.
    for (int32_t size : {40000, 50000, 60000}) {
        TextFormatRecord r = texttest::Record(TF_SIZE);
        r.font.size = size;
        ASSERT_TRUE(p->ApplyFormatToCell(size / 10000, &r, s.Get(), 0));
    }
    TextFormatRecord back = texttest::Record(TF_SIZE);
    back.font.size = s.Get()->font.size;
    // Cell 5 returns to the paragraph's own size, so the slot made for 50000 loses its one user
    // and stays in the table with a use count of 0.
    ASSERT_TRUE(p->ApplyFormatToCell(5, &back, s.Get(), 0));
    ASSERT_GE(p->attrCount, 4);
    int freeSlots = 0;
    for (int32_t a = 0; a < p->attrCount; ++a) freeSlots += p->attrs[a].useCount == 0;
    EXPECT_GE(freeSlots, 1);
    // The range includes its last cell, hence charCount - 1. Success is 1 here, while
    // RenderTextToUdx below reports it as 0.
    ASSERT_EQ(p->RenderToUdx(front, 0, p->charCount - 1), 1);
    TextRecorder &r = *g_recorder;
    ASSERT_FALSE(r.calls.empty());
    EXPECT_EQ(r.calls.front(), "paragraph");
    EXPECT_EQ(r.calls.back(), "end-paragraph");
    EXPECT_EQ(static_cast<int>(r.infos.size()), p->attrCount);
    for (int32_t a = 0; a < p->attrCount; ++a) {
        EXPECT_EQ(r.infos[a].size, p->attrs[a].size) << a;
        // Only the low eight bits of the slot's flags travel in the record.
        EXPECT_EQ(r.infos[a].attrFlags, static_cast<int32_t>(p->attrs[a].attrFlags & 0xff)) << a;
    }
    EXPECT_EQ(r.characterCounts, (std::vector<int>{50, 50, 20}));
    // Batch b starts at cell b * 50, so the last entry, b = 2 and k = 19, is checked against cell
    // 119.
    for (size_t b = 0; b < r.characterSlots.size(); ++b)
        for (size_t k = 0; k < r.characterSlots[b].size(); ++k)
            EXPECT_EQ(r.characterSlots[b][k], TextCharStore::CellAttr(p->Cell(static_cast<int32_t>(b * 50 + k))));
    EXPECT_EQ(r.paragraph.font.size, s.Get()->font.size);
    EXPECT_EQ(r.paragraph.alignment, s.Get()->alignment);
    EXPECT_EQ(std::memcmp(&r.paragraph.tabs, &s.Get()->tabs, sizeof r.paragraph.tabs), 0);
    EXPECT_EQ(r.paragraph.hasBullet, 0);
    EXPECT_EQ(r.paragraphFillType, s.Get()->fill ? static_cast<int>(s.Get()->fill->GetType()) : -1);
}

TEST_F(Rendering, BulletCellsAreNotSentAsCharacters) {
    std::unique_ptr<TextParagraph> p = env.Paragraph();
    ASSERT_TRUE(p->InsertCell(0, 33, CELL_KIND_BULLET));
    ASSERT_TRUE(p->InsertCell(1, 'a', 0));
    ASSERT_TRUE(p->InsertCell(2, 'b', 0));
    // Three cells are rendered but two characters are expected: the bullet in cell 0 reaches the
    // driver through the paragraph record's hasBullet and bulletCode instead.
    ASSERT_EQ(p->RenderToUdx(front, 0, 2), 1);
    EXPECT_EQ(g_recorder->characterCounts, std::vector<int>{2});
    EXPECT_EQ(g_recorder->paragraph.hasBullet, 1);
    EXPECT_EQ(g_recorder->paragraph.bulletCode, 33u);
}

// Adds a text object with one frame and one column. Its TearDown destroys the object before
// calling the base version, since the handle counts compared there would otherwise still include
// what the object holds.
struct Objects : Rendering {
    TextObject *object = nullptr;
    void TearDown() override {
        if (object) DestroyTextObject(object);
        object = nullptr;
        Rendering::TearDown();
    }
    void Make(const char *text) {
        TextFlowFrame d;
        std::memset(&d, 0, sizeof d);
        d.flowFlags = FLOW_RECTANGULAR;
        MtxIdentity(&d.placement);
        d.columnCount = 1;
        d.columns[0][0] = 2000000;
        d.bottom = -2000000;
        d.frameId = 1;
        object = CreateTextObject(&env.env, &d, env.FrameStyle(), 0);
        ASSERT_NE(object, nullptr);
        TextParagraph *p = object->paragraphs.items[0];
        // Inserting at charCount appends. The cast keeps bytes above 127 from turning into
        // negative codes where char is signed.
        for (const char *c = text; *c; ++c) p->InsertCell(p->charCount, static_cast<uint8_t>(*c), 0);
        // The new cells are measured before the lines are marked. With an empty text the last
        // index passed is -1.
        p->Measure(0, p->charCount - 1);
        MarkTextLines(object, 0, 3);
    }
};

// Puts an outline override on the frame, renders, and compares the groups opened. One recorder
// serves all the cases, so its calls are cleared before each rendering.
TEST_F(Objects, PassesInOrder) {
    const struct {
        uint16_t outlineFlags;
        std::vector<std::string> groups;  // the groups in the order they are opened
    } cases[] = {
        {2 | OUTLINE_BEHIND_FILL, {"group outline-behind", "group fill"}},
        {2, {"group fill", "group outline"}},
        {1, {"group fill"}},  // kind 1: no outline is drawn
    };
    for (const auto &c : cases) {
        Make("Big small");
        OutlineRecord rec;
        std::memset(&rec, 0, sizeof rec);
        rec.flags = c.outlineFlags;
        rec.width = 2000;
        WOutlineHandle outline(&rec, 0, nullptr);
        TextFormatRecord ov = texttest::Record(TF_OUTLINE);
        ov.outline = &outline;
        // The frame record now points at locals of this loop pass, so the flag and the pointer are
        // both reset below before those locals go away.
        object->frameRecord->activeOverride = &ov;
        object->frameRecord->frameFlags |= FRAME_ACTIVE_OVERRIDE;
        g_recorder->calls.clear();
        ASSERT_EQ(RenderTextToUdx(object, front, 0), 0);
        const std::vector<std::string> &calls = g_recorder->calls;
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls.front(), "object");
        EXPECT_EQ(calls.back(), "end-object");  // no decorations: no bars after it
        std::vector<std::string> groups;
        // The bound keeps the three-entry look-ahead inside the list. With two groups the calls
        // are object, four entries per group and end-object, so the groups sit at 1 and 5 of ten.
        for (size_t k = 0; k + 3 < calls.size(); ++k) {
            if (calls[k].rfind("group", 0) != 0) continue;
            groups.push_back(calls[k]);
            EXPECT_EQ(calls[k + 1].rfind("style ", 0), 0u) << "a style opens every group";
            EXPECT_EQ(calls[k + 2], "chars 8");  // the blank is not drawn
            EXPECT_EQ(calls[k + 3], "end-group");
        }
        EXPECT_EQ(groups, c.groups);
        object->frameRecord->frameFlags &= ~FRAME_ACTIVE_OVERRIDE;
        object->frameRecord->activeOverride = nullptr;
        // Make overwrites the object pointer, so each case's object has to be destroyed before the
        // next one is built.
        DestroyTextObject(object);
        object = nullptr;
    }
}

TEST_F(Objects, DecorationBarsAfterTheTextObject) {
    Make("two words");
    TextParagraph *p = object->paragraphs.items[0];
    {
        TextStyleAccess s(p, p->styleNumber);
        TextFormatRecord u = texttest::Record(TF_STYLE_UNDERLINE);
        u.font.styleWord = 6u << 18;  // double, word by word
        for (int32_t i = 0; i < p->charCount; ++i) ASSERT_TRUE(p->ApplyFormatToCell(i, &u, s.Get(), 0));
    }
    p->Measure(0, p->charCount - 1);
    ASSERT_EQ(RenderTextToUdx(object, front, 0), 0);
    const std::vector<std::string> &calls = g_recorder->calls;
    size_t end = 0;
    while (end < calls.size() && calls[end] != "end-object") ++end;
    // Without an end-object the scan stops at the size, and the range built from end + 1 would
    // then start past the end of the list.
    ASSERT_LT(end, calls.size());
    // Two words, two rules each: one PolyCurve of four closed five-point figures.
    EXPECT_EQ(std::vector<std::string>(calls.begin() + end + 1, calls.end()), std::vector<std::string>{"polycurve"});
    ASSERT_FALSE(g_recorder->counts.empty());
    // Four figures of five points each give 20.
    EXPECT_EQ(g_recorder->counts.back(), 20);
}

TEST_F(Objects, GlyphsGoInBatchesOf500) {
    Make(std::string(1200, 'g').c_str());
    // Make broke the lines for a much narrower column, so they are marked again after the
    // widening. The value still fits a signed 32-bit integer.
    object->frames.items[0]->columns[0][0] = 2000000000;  // one line
    MarkTextLines(object, 0, 3);
    ASSERT_EQ(RenderTextToUdx(object, front, 0), 0);
    std::vector<std::string> chars;
    for (const std::string &c : g_recorder->calls)
        if (c.rfind("chars", 0) == 0) chars.push_back(c);
    // Every group (the fill's, and the outline's when the style draws one) alike.
    ASSERT_FALSE(chars.empty());
    // One group's 1200 glyphs make three calls, 500 + 500 + 200. A multiple of three also keeps
    // the k + 3 slices below inside the vector.
    ASSERT_EQ(chars.size() % 3, 0u);
    for (size_t k = 0; k < chars.size(); k += 3)
        EXPECT_EQ(std::vector<std::string>(chars.begin() + k, chars.begin() + k + 3),
                  (std::vector<std::string>{"chars 500", "chars 500", "chars 200"}));
}

TEST_F(Objects, TheBulletHasAGroupOfItsOwnFirst) {
    Make("Item text");
    TextParagraph *p = object->paragraphs.items[0];
    {
        TextStyleAccess s(p, p->styleNumber);
        TextFormatRecord r = texttest::Record(TF_BULLET);
        // Starts from the style's current bullet, so only the presence and the code differ from
        // it.
        r.bullet = s.Get()->bullet;
        r.bullet.present = 1;
        r.bullet.code = 'o';
        ASSERT_NE(p->DeriveStyle(&r), -1);
    }
    // Covers both outcomes of deriving the style: a bullet cell is inserted only if the paragraph
    // does not already begin with one. Testing charCount first avoids reading cell 0 of an empty
    // paragraph.
    if (p->charCount == 0 || TextCharStore::CellKind(p->Cell(0)) != CELL_KIND_BULLET) {
        ASSERT_TRUE(p->InsertCell(0, 'o', CELL_KIND_BULLET));
    }
    p->Measure(0, p->charCount - 1);
    MarkTextLines(object, 0, 3);
    ASSERT_EQ(RenderTextToUdx(object, front, 0), 0);
    const std::vector<std::string> &calls = g_recorder->calls;
    size_t k = 0;
    while (k < calls.size() && calls[k] != "group fill") ++k;
    ASSERT_LT(k + 3, calls.size());
    EXPECT_EQ(calls[k + 2], "chars 1") << "the bullet alone, before the line's other characters";
    EXPECT_EQ(calls[k + 3], "end-group");
    // From k the calls run group, style, chars, end-group, then the next group at k + 4 with its
    // characters at k + 6. "Item text" has nine characters, eight without the blank.
    ASSERT_LT(k + 6, calls.size());
    EXPECT_EQ(calls[k + 4], "group fill");
    EXPECT_EQ(calls[k + 6], "chars 8");
}

TEST_F(Objects, AFrameWithoutLinesSendsNothing) {
    Make("");
    ASSERT_EQ(RenderTextToUdx(object, front, 0), 0);
    // An empty paragraph still makes one empty line: the object is opened and closed
    // with no group in it.
    for (const std::string &c : g_recorder->calls) EXPECT_NE(c.rfind("group", 0), 0u);
    // The object was made with one frame, so index 5 names none and the result is 1 instead of 0.
    EXPECT_EQ(RenderTextToUdx(object, front, 5), 1);
}

}  // namespace
