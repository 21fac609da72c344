// Text to the drawing interface, seen by a recording output driver: paragraph records,
// one CharInfo per attribute slot, Characters in batches of 50, and the order of the
// passes of a text object (outlines behind the fill, fills, outlines in front).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "testsupport/udxfake.h"
#include "graphics/fonts/fonts.h"
#include "fills/fills.h"
#include "testsupport/textparaenv.h"
#include "text/textdraw.h"
#include "text/textrender.h"

namespace textrender_test {

// Records what the text calls carry while their records are alive.
class TextRecorder : public udxtest::RecordingDriver {
public:
    using RecordingDriver::RecordingDriver;
    // Names of the calls in the order they arrive, filled by Call. The list grows over the whole
    // life of the device, so a test that renders more than once must clear it before it looks at
    // fixed positions.
    std::vector<std::string> calls;
    std::vector<int> characterCounts;
    std::vector<std::vector<int32_t>> characterSlots;
    // Entry n is the nth CharInfo received. As slots are expected in order, the tests use the
    // attribute slot number as the index here.
    std::vector<TextCharInfoRecord> infos;
    // Holds the fill's type, or -1 for a record without a fill; it is not a yes/no value.
    std::vector<int> infoHasFill;
    TextParagraphRecord paragraph = {};
    // Read out of the fill while BeginParagraph runs. It is -1 both before a paragraph arrives and
    // for a paragraph with no fill.
    int paragraphFillType = -1;

    int BeginTextObject(void *) override { return Call("object"); }
    int EndTextObject() override { return Call("end-object"); }
    // Builds the name from the style: the outline part comes first, then the fill. A style with
    // both would give "group outline fill", so the exact match on "group fill" in the tests also
    // says that no outline came with it. Without a style the name is plain "group".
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
    // Codes and points are appended in step, so drawnPoints[k] is the pen position of
    // drawnCodes[k] across batches and groups. Clear both together, or that pairing is lost.
    int DrawChars(int count, const uint16_t *codes, const POINT *points) override {
        drawnCodes.insert(drawnCodes.end(), codes, codes + count);
        drawnPoints.insert(drawnPoints.end(), points, points + count);
        return Call("chars " + std::to_string(count));
    }
    // Points and node types of successive calls run together in one list; only counts keeps the
    // size of each call. A test therefore clears the list before rendering or looks at its tail.
    int PolyCurve(const UdxStyle *, int count, const POINT *points, const uint8_t *nodes, const WorldRect *,
                  WorldRect *) override {
        counts.push_back(count);
        curvePoints.insert(curvePoints.end(), points, points + count);
        curveNodes.insert(curveNodes.end(), nodes, nodes + count);
        return Call("polycurve");
    }
    // Slot 53: with `snap` set, the first point goes to the grid and the vector to the
    // second becomes a whole number of grid steps, at least one.
    int SnapToDevicePixels(POINT *first, POINT *second) override {
        // Counted before the test of `snap`, so calls from the renderer show up even when the
        // points are left alone.
        snapCalls++;
        // With no grid the points stay as they came and the answer is 0; after snapping it is 1.
        if (!snap) return 0;
        // Uses floor rather than integer division so that negative coordinates also go down: with
        // a grid of 1000, -250 becomes -1000, where division would give 0.
        auto down = [this](LONG v) { return static_cast<LONG>(std::floor(static_cast<double>(v) / snap) * snap); };
        // Rounds to the nearest step but keeps a nonzero length from vanishing: with a grid of
        // 1000, 5600 gives 6000 and -300 rounds to no steps and is raised to -1000. An exact 0
        // stays 0, so a level bar stays level.
        auto steps = [this](LONG v) {
            LONG n = static_cast<LONG>(std::lround(static_cast<double>(v) / snap));
            if (n == 0 && v != 0) n = v > 0 ? 1 : -1;
            return n * snap;
        };
        // Taken before the first point is overwritten; otherwise the shift of the corner would
        // leak into the length.
        const POINT vector = {second->x - first->x, second->y - first->y};
        *first = {down(first->x), down(first->y)};
        *second = {first->x + steps(vector.x), first->y + steps(vector.y)};
        return 1;
    }
    std::vector<uint16_t> drawnCodes;
    std::vector<POINT> drawnPoints;
    std::vector<POINT> curvePoints;
    std::vector<uint8_t> curveNodes;
    LONG snap = 0;
    int snapCalls = 0;
    // The word carries the record's address, which requires an address to fit in 32 bits. The
    // record is copied by value, so the tests can read it after rendering has returned; the fill's
    // type is fetched here through the pointer for the same reason.
    int BeginParagraph(int32_t word) override {
        const TextParagraphRecord *r = reinterpret_cast<const TextParagraphRecord *>(static_cast<intptr_t>(word));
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
    // Each word is the attribute slot of one character. One inner list is stored per call, so
    // batch b, entry k belongs to character b * 50 + k as long as the batches before it are full.
    int Characters(int count, const void *, const int32_t *words) override {
        characterCounts.push_back(count);
        characterSlots.emplace_back(words, words + count);
        return Call("characters");
    }

private:
    // Every recorded call answers 0 through here; a new override should do the same so that it
    // appears in the order checks.
    int Call(const std::string &name) {
        calls.push_back(name);
        return 0;
    }
};

// Set by MakeRecorder when a device is made and reset in TearDown once the front is destroyed.
// Tests reach the recorder only through this pointer, so one device at a time is assumed.
TextRecorder *g_recorder = nullptr;
UdxDevice *MakeRecorder(UdxFront *owner, void *) {
    g_recorder = new TextRecorder(owner);
    return g_recorder;
}

struct Rendering : ::testing::Test {
    texttest::Env env;
    UdxDriverMaker previous = nullptr;
    UdxFront *front = nullptr;
    // Members are initialised in declaration order, so this count and the next are taken after env
    // is built and include the handles it holds. TearDown compares while env is still alive, which
    // leaves only handles leaked by the test to make a difference.
    int fills = WFillHandle::LiveHandles();
    int outlines = WOutlineHandle::LiveHandles();

    void SetUp() override {
        ASSERT_TRUE(env.fm.ok());
        // The registry is shared by the whole process, so the earlier maker is kept and put back
        // in TearDown for the tests that follow.
        previous = UdxRegisterDriver(UDX_DEV_DISPLAY, MakeRecorder);
        UdxDeviceOptions options;
        UdxInitDeviceOptions(&options, nullptr, nullptr);
        front = UdxCreate(UDX_DEV_DISPLAY, &options);
        ASSERT_NE(front, nullptr);
        ASSERT_NE(g_recorder, nullptr);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when an ASSERT in SetUp has failed, so the front may still
        // be null here.
        if (front) UdxDestroy(front);
        UdxRegisterDriver(UDX_DEV_DISPLAY, previous);
        g_recorder = nullptr;
        EXPECT_EQ(WFillHandle::LiveHandles(), fills);
        EXPECT_EQ(WOutlineHandle::LiveHandles(), outlines);
    }
};

TEST_F(Rendering, ParagraphRecordCharInfoPerSlotAndBatchesOfFifty) {
    std::unique_ptr<TextParagraph> p = env.Paragraph(std::string(120, 'x').c_str());
    // Three more attribute slots, the middle one given up again: slots are sent in
    // order, free ones too.
    TextStyleAccess s(p.get(), p->styleNumber);
    // The size also picks the cell: 40000, 50000 and 60000 divided by 10000 change cells 4, 5 and
    // 6, and each new size needs an attribute slot of its own.
    for (int32_t size : {40000, 50000, 60000}) {
        TextFormatRecord r = texttest::Record(TF_SIZE);
        r.font.size = size;
        ASSERT_TRUE(p->ApplyFormatToCell(size / 10000, &r, s.Get(), 0));
    }
    // Gives cell 5 the size of the paragraph's style again. Nothing uses the 50000 slot any more,
    // but it stays in the array with a use count of 0, which is the gap the test needs.
    TextFormatRecord back = texttest::Record(TF_SIZE);
    back.font.size = s.Get()->font.size;
    ASSERT_TRUE(p->ApplyFormatToCell(5, &back, s.Get(), 0));
    ASSERT_GE(p->attrCount, 4);
    int freeSlots = 0;
    // Adds 1 for each slot that no cell uses; without one, the claim that free slots are sent too
    // would go untested.
    for (int32_t a = 0; a < p->attrCount; ++a) freeSlots += p->attrs[a].useCount == 0;
    EXPECT_GE(freeSlots, 1);
    ASSERT_EQ(p->RenderToUdx(front, 0, p->charCount - 1), 1);
    TextRecorder &r = *g_recorder;
    ASSERT_FALSE(r.calls.empty());
    EXPECT_EQ(r.calls.front(), "paragraph");
    EXPECT_EQ(r.calls.back(), "end-paragraph");
    EXPECT_EQ(static_cast<int>(r.infos.size()), p->attrCount);
    for (int32_t a = 0; a < p->attrCount; ++a) {
        EXPECT_EQ(r.infos[a].size, p->attrs[a].size) << a;
        // Only the low byte of the slot's flags is expected in the record.
        EXPECT_EQ(r.infos[a].attrFlags, static_cast<int32_t>(p->attrs[a].attrFlags & 0xff)) << a;
    }
    // 120 characters make two full batches and a rest of 20.
    EXPECT_EQ(r.characterCounts, (std::vector<int>{50, 50, 20}));
    for (size_t b = 0; b < r.characterSlots.size(); ++b)
        for (size_t k = 0; k < r.characterSlots[b].size(); ++k)
            EXPECT_EQ(r.characterSlots[b][k], TextCharStore::CellAttr(p->Cell(static_cast<int32_t>(b * 50 + k))));
    EXPECT_EQ(r.paragraph.font.size, s.Get()->font.size);
    EXPECT_EQ(r.paragraph.alignment, s.Get()->alignment);
    EXPECT_EQ(std::memcmp(&r.paragraph.tabs, &s.Get()->tabs, sizeof r.paragraph.tabs), 0);
    EXPECT_EQ(r.paragraph.hasBullet, 0);
    EXPECT_EQ(r.paragraphFillType, s.Get()->fill ? static_cast<int>(s.Get()->fill->GetType()) : -1);
}

// Three cells are rendered but only two go out as characters. The bullet travels in the paragraph
// record instead, as hasBullet and its code 33.
TEST_F(Rendering, BulletCellsAreNotSentAsCharacters) {
    std::unique_ptr<TextParagraph> p = env.Paragraph();
    ASSERT_TRUE(p->InsertCell(0, 33, CELL_KIND_BULLET));
    ASSERT_TRUE(p->InsertCell(1, 'a', 0));
    ASSERT_TRUE(p->InsertCell(2, 'b', 0));
    ASSERT_EQ(p->RenderToUdx(front, 0, 2), 1);
    EXPECT_EQ(g_recorder->characterCounts, std::vector<int>{2});
    EXPECT_EQ(g_recorder->paragraph.hasBullet, 1);
    EXPECT_EQ(g_recorder->paragraph.bulletCode, 33u);
}

struct Objects : Rendering {
    TextObject *object = nullptr;
    // The object goes first: the base TearDown destroys the device and then compares the handle
    // counts, so fills and outlines held by a surviving object would count as leaks. It also
    // catches an object left behind when an ASSERT ended the test early.
    void TearDown() override {
        if (object) DestroyTextObject(object);
        object = nullptr;
        Rendering::TearDown();
    }
    // Builds one frame with a single column 2000000 wide and reaching down to -2000000, as y grows
    // upwards. An object already in `object` is not destroyed, so a test that calls this in a loop
    // must destroy it and null the pointer first.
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
        // The cast to uint8_t keeps characters above 127 from being sign-extended into large
        // codes.
        for (const char *c = text; *c; ++c) p->InsertCell(p->charCount, static_cast<uint8_t>(*c), 0);
        // Measure comes before MarkTextLines because line breaking works from the measured widths.
        // Tests that change formats afterwards repeat both calls in this order.
        p->Measure(0, p->charCount - 1);
        MarkTextLines(object, 0, 3);
    }
    // Renders `text` with `format` on every character: the PolyCurve points sent.
    std::vector<POINT> RenderedBars(const char *text, const TextFormatRecord &format) {
        Make(text);
        TextParagraph *p = object->paragraphs.items[0];
        {
            TextStyleAccess s(p, p->styleNumber);
            // EXPECT rather than ASSERT: a failing ASSERT returns without a value, which does not
            // compile in a function that returns a vector.
            for (int32_t i = 0; i < p->charCount; ++i) EXPECT_TRUE(p->ApplyFormatToCell(i, &format, s.Get(), 0));
        }
        p->Measure(0, p->charCount - 1);
        MarkTextLines(object, 0, 3);
        g_recorder->curvePoints.clear();
        EXPECT_EQ(RenderTextToUdx(object, front, 0), 0);
        // Returned as a copy, so the points outlast the next rendering. The object is left alive
        // for the caller, who reads its baseline and then destroys it.
        return g_recorder->curvePoints;
    }
};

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
        // The override and its outline handle are locals of this loop pass and the frame record
        // only points at them. The flag and the pointer are therefore cleared again before the
        // object is destroyed and the locals go out of scope.
        object->frameRecord->activeOverride = &ov;
        object->frameRecord->frameFlags |= FRAME_ACTIVE_OVERRIDE;
        g_recorder->calls.clear();
        ASSERT_EQ(RenderTextToUdx(object, front, 0), 0);
        const std::vector<std::string> &calls = g_recorder->calls;
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls.front(), "object");
        EXPECT_EQ(calls.back(), "end-object");  // no decorations: no bars after it
        std::vector<std::string> groups;
        // The bound keeps k + 3 inside the list. A group cut short at the very end would be passed
        // over here, but it would then be absent from `groups` and fail the comparison below.
        for (size_t k = 0; k + 3 < calls.size(); ++k) {
            // rfind with position 0 tests for a prefix, so "end-group" does not match.
            if (calls[k].rfind("group", 0) != 0) continue;
            groups.push_back(calls[k]);
            EXPECT_EQ(calls[k + 1].rfind("style ", 0), 0u) << "a style opens every group";
            EXPECT_EQ(calls[k + 2], "chars 8");  // the blank is not drawn
            EXPECT_EQ(calls[k + 3], "end-group");
        }
        EXPECT_EQ(groups, c.groups);
        object->frameRecord->frameFlags &= ~FRAME_ACTIVE_OVERRIDE;
        object->frameRecord->activeOverride = nullptr;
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
    // Everything after "end-object" is compared as a whole, so any extra call following the bars
    // would fail the test as well.
    size_t end = 0;
    while (end < calls.size() && calls[end] != "end-object") ++end;
    ASSERT_LT(end, calls.size());
    // Two words, two rules each: one PolyCurve of four closed five-point figures (open
    // ones are outlines, which no device fills).
    EXPECT_EQ(std::vector<std::string>(calls.begin() + end + 1, calls.end()), std::vector<std::string>{"polycurve"});
    ASSERT_FALSE(g_recorder->counts.empty());
    EXPECT_EQ(g_recorder->counts.back(), 20);
    const std::vector<uint8_t> figure = {NODE_MOVE | NODE_CLOSED, NODE_LINE, NODE_LINE, NODE_LINE,
                                         NODE_LINE | NODE_CLOSED};
    std::vector<uint8_t> want;
    for (int k = 0; k < 4; ++k) want.insert(want.end(), figure.begin(), figure.end());
    // The comparison below steps back 20 entries from the end, so the list must hold at least that
    // many.
    ASSERT_GE(g_recorder->curveNodes.size(), want.size());
    EXPECT_EQ(std::vector<uint8_t>(g_recorder->curveNodes.end() - 20, g_recorder->curveNodes.end()), want);
}

TEST_F(Objects, GlyphsGoInBatchesOf500) {
    Make(std::string(1200, 'g').c_str());
    // Wide enough for all 1200 glyphs. The lines must be made again after the change, but no new
    // Measure is needed because the characters and their formats are the same.
    object->frames.items[0]->columns[0][0] = 2000000000;  // one line
    MarkTextLines(object, 0, 3);
    ASSERT_EQ(RenderTextToUdx(object, front, 0), 0);
    std::vector<std::string> chars;
    for (const std::string &c : g_recorder->calls)
        if (c.rfind("chars", 0) == 0) chars.push_back(c);
    // Every group (the fill's, and the outline's when the style draws one) alike.
    ASSERT_FALSE(chars.empty());
    // 1200 glyphs take three calls per group: 500, 500 and 200. A count divisible by three also
    // keeps the slices in the loop within the list.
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
        // Starts from the style's own bullet so that only its presence and its code differ.
        r.bullet = s.Get()->bullet;
        r.bullet.present = 1;
        r.bullet.code = 'o';
        ASSERT_NE(p->DeriveStyle(&r), -1);
    }
    // Inserts the bullet cell only where the paragraph does not already start with one, so there
    // is exactly one bullet either way. The empty case is tested first because Cell(0) needs a
    // cell to exist.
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
    // Counting from the first "group fill" at k: style, one character, end of group, then the next
    // group at k + 4 with its characters at k + 6. "Item text" has nine characters, and without
    // its blank eight remain.
    EXPECT_EQ(calls[k + 2], "chars 1") << "the bullet alone, before the line's other characters";
    EXPECT_EQ(calls[k + 3], "end-group");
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
    // Make created a single frame, so 5 names none, and the renderer answers 1 instead of 0.
    EXPECT_EQ(RenderTextToUdx(object, front, 5), 1);
}

// The pen x of each character of the object's first line and its advance.
struct LinePens {
    std::vector<int32_t> x, advance;
    int32_t baseline;
};
// Walks the first line from its own x, adding each advance with the line's justification: a line
// at 100 with advances 10 and 20 has pens at 100 and 110. Call it only after MarkTextLines, and
// again after any new layout, since the values are copies.
LinePens PensOf(TextObject *o) {
    LinePens r;
    const TextLineRecord *l = o->lines.items[0];
    TextParagraph *p = o->paragraphs.items[0];
    TextStyleAccess s(p, p->styleNumber);
    const TextJustify j = {l->justification[0], l->justification[1], l->justification[2]};
    int32_t x = l->x;
    for (int32_t i = 0; i <= l->lastChar; ++i) {
        r.x.push_back(x);
        r.advance.push_back(p->GetCharAdvance(i, j, s.Get()));
        x += r.advance.back();
    }
    r.baseline = l->baseline;
    return r;
}

int CountCode(const std::vector<uint16_t> &codes, uint16_t code) {
    return static_cast<int>(std::count(codes.begin(), codes.end(), code));
}

TEST_F(Objects, MarkersGoToOutputDevicesOnlyWhenTheFrameAsks) {
    const uint32_t shown = FRAME_SHOW_SPACES | FRAME_SHOW_TABS | FRAME_SHOW_FREE_BREAKS;
    const struct {
        uint32_t flags;
        int type;  // 0: the display's own type
        bool markers;
    } cases[] = {
        {shown | FRAME_MARKERS_IN_OUTPUT, 0, true},
        {shown | FRAME_MARKERS_IN_OUTPUT, UDX_DEV_BINARY_META, true},
        {shown, 0, false},
        {shown | FRAME_MARKERS_IN_OUTPUT, UDX_DEV_PRINTER, false},
        {shown | FRAME_MARKERS_IN_OUTPUT, UDX_DEV_PREVIEW, false},
        {shown | FRAME_MARKERS_IN_OUTPUT, UDX_DEV_RESOURCE, false},
    };
    for (const auto &c : cases) {
        Make("a b\tc");
        object->frameRecord->frameFlags |= c.flags;
        // The type is changed on the live recorder, so one device plays all kinds of output. It is
        // set back to 0 after the loop.
        g_recorder->type = c.type;
        g_recorder->drawnCodes.clear();
        g_recorder->drawnPoints.clear();
        ASSERT_EQ(RenderTextToUdx(object, front, 0), 0);
        const std::vector<uint16_t> &codes = g_recorder->drawnCodes;
        // 'a' occurs once in the text, so its count is the number of groups that drew the text. A
        // marker that is shown must appear just as often, however many passes the style needs.
        const int groups = CountCode(codes, 'a');
        ASSERT_GE(groups, 1);
        EXPECT_EQ(CountCode(codes, 'c'), groups);
        const int expected = c.markers ? groups : 0;
        EXPECT_EQ(CountCode(codes, TEXT_SPACE_MARKER), expected) << c.flags << " type " << c.type;
        EXPECT_EQ(CountCode(codes, TEXT_TAB_MARKER), expected) << c.flags << " type " << c.type;
        EXPECT_EQ(CountCode(codes, TEXT_PARAGRAPH_MARKER), expected) << c.flags << " type " << c.type;
        if (c.markers) {
            // Each marker where the screen drawing puts it: the space's pen, the tab's
            // middle, after the paragraph's last character; on the baseline.
            const LinePens pens = PensOf(object);
            // In "a b\tc" the space is character 1, the tab 3 and the last letter 4. These are the
            // indexes into the pens used below.
            for (size_t k = 0; k < codes.size(); ++k) {
                const POINT q = g_recorder->drawnPoints[k];
                if (codes[k] == TEXT_SPACE_MARKER) {
                    EXPECT_EQ(q.x, pens.x[1]);
                }
                if (codes[k] == TEXT_TAB_MARKER) {
                    EXPECT_EQ(q.x, pens.x[3] + pens.advance[3] / 2);
                }
                if (codes[k] == TEXT_PARAGRAPH_MARKER) {
                    EXPECT_EQ(q.x, pens.x[4] + pens.advance[4]);
                }
                // The text itself is plain ASCII, so a code from 128 up cannot be one of its
                // characters.
                if (codes[k] >= 128) {
                    EXPECT_EQ(q.y, pens.baseline);
                }
            }
        }
        DestroyTextObject(object);
        object = nullptr;
    }
    g_recorder->type = 0;
}

TEST_F(Objects, TabLeadersInOutput) {
    // A spacing of 1 places a leader every two leader widths; -1 makes the step 0 and must produce
    // no leaders at all.
    for (int spacing : {1, -1}) {
        Make("A\tB");
        TextFormatRecord ov = texttest::Record(TF_TABS);
        ov.tabs.stopCount = 1;
        ov.tabs.stops[0] = {1, 0, 1000000};
        ov.tabs.leaderChar = '.';
        ov.tabs.leaderSpacing = static_cast<int16_t>(spacing);
        object->frameRecord->activeOverride = &ov;
        object->frameRecord->frameFlags |= FRAME_ACTIVE_OVERRIDE;
        TextParagraph *p = object->paragraphs.items[0];
        // Make measured the text before the override was in place, so the paragraph is measured
        // and broken into lines once more with the new tab stop.
        p->Measure(0, p->charCount - 1);
        MarkTextLines(object, 0, 3);
        g_recorder->drawnCodes.clear();
        g_recorder->drawnPoints.clear();
        ASSERT_EQ(RenderTextToUdx(object, front, 0), 0);
        const LinePens pens = PensOf(object);
        const int32_t tabStart = pens.x[1], tabEnd = pens.x[1] + pens.advance[1];
        EXPECT_EQ(tabEnd - pens.x[0], 1000000) << "the tab reaches its stop";
        // The grid anchored at the tab's end, one step per (spacing + 1) leader widths.
        const int32_t step = (spacing + 1) * p->CellEntry(1)->leaderCharWidth;
        std::vector<LONG> grid;
        // The guard matters: with a step of 0 the loop would never end. For a tab from 200 to 1000
        // and a step of 300, the grid is 700 and 400; 100 lies before the tab, and the tab's end
        // itself gets no leader.
        if (step > 0)
            for (int32_t g = tabEnd - step; g > tabStart; g -= step) grid.push_back(g);
        std::sort(grid.begin(), grid.end());
        std::vector<LONG> got;
        for (size_t k = 0; k < g_recorder->drawnCodes.size(); ++k)
            if (g_recorder->drawnCodes[k] == '.') got.push_back(g_recorder->drawnPoints[k].x);
        const int groups = CountCode(g_recorder->drawnCodes, 'A');
        ASSERT_GE(groups, 1);
        std::vector<LONG> want;
        // Each group draws the whole grid, so the expected positions are repeated per group. Both
        // lists are then sorted, because the order of drawing is not what is tested.
        for (int k = 0; k < groups; ++k) want.insert(want.end(), grid.begin(), grid.end());
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << "spacing " << spacing;
        if (spacing > 0) {
            // Keeps the comparison from passing merely because both lists are empty.
            EXPECT_GT(grid.size(), 5u);
        }
        object->frameRecord->frameFlags &= ~FRAME_ACTIVE_OVERRIDE;
        object->frameRecord->activeOverride = nullptr;
        DestroyTextObject(object);
        object = nullptr;
    }
}

TEST_F(Objects, DecorationBarsGoThroughTheDevicesSnap) {
    // The same underlined text with a device that leaves the bars and with one that
    // snaps them to a grid of 1000 units: each bar comes out as the parallelogram
    // that the snapped corner, length and thickness span.
    std::vector<POINT> raw, snapped;
    int calls = 0;
    // The unsnapped pass comes first, so after the loop `calls` holds the count of the snapping
    // pass.
    for (LONG snap : {0L, 1000L}) {
        Make("two words");
        TextParagraph *p = object->paragraphs.items[0];
        {
            TextStyleAccess s(p, p->styleNumber);
            TextFormatRecord u = texttest::Record(TF_STYLE_UNDERLINE | TF_STYLE_STRIKE);
            u.font.styleWord = (1u << 18) | (5u << 24);  // single underline, double strike-through
            for (int32_t i = 0; i < p->charCount; ++i) ASSERT_TRUE(p->ApplyFormatToCell(i, &u, s.Get(), 0));
        }
        p->Measure(0, p->charCount - 1);
        MarkTextLines(object, 0, 3);
        g_recorder->snap = snap;
        g_recorder->snapCalls = 0;
        g_recorder->curvePoints.clear();
        ASSERT_EQ(RenderTextToUdx(object, front, 0), 0);
        (snap ? snapped : raw) = g_recorder->curvePoints;
        calls = g_recorder->snapCalls;
        DestroyTextObject(object);
        object = nullptr;
    }
    g_recorder->snap = 0;
    ASSERT_EQ(raw.size(), 15u) << "three bars of five points";
    ASSERT_EQ(snapped.size(), raw.size());
    EXPECT_EQ(calls, 6) << "corner and length, then corner and thickness, per bar";
    // The same rounding as the recorder's own, written out again for a grid of 1000, to work out
    // the expected bars from the raw ones.
    auto down = [](LONG v) { return static_cast<LONG>(std::floor(v / 1000.0) * 1000); };
    auto steps = [](LONG v) {
        LONG n = static_cast<LONG>(std::lround(v / 1000.0));
        return (n == 0 && v != 0 ? (v > 0 ? 1 : -1) : n) * 1000;
    };
    // In each bar point 0 is the corner, 1 lies along it, 3 across it, and 4 closes the figure. A
    // raw corner (1234, -250) with length 5600 and thickness -300 must become (1000, -1000),
    // (7000, -1000), (7000, -2000), (1000, -2000) and the corner again.
    for (size_t b = 0; b < raw.size(); b += 5) {
        const POINT *r = &raw[b], *q = &snapped[b];
        EXPECT_EQ(r[4].x, r[0].x);
        EXPECT_EQ(r[4].y, r[0].y);
        const POINT corner = {down(r[0].x), down(r[0].y)};
        const POINT along = {steps(r[1].x - r[0].x), steps(r[1].y - r[0].y)};
        const POINT across = {steps(r[3].x - r[0].x), steps(r[3].y - r[0].y)};
        const POINT want[5] = {corner, {corner.x + along.x, corner.y + along.y},
                               {corner.x + along.x + across.x, corner.y + along.y + across.y},
                               {corner.x + across.x, corner.y + across.y}, corner};
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(q[k].x, want[k].x) << "bar " << b / 5 << " point " << k;
            EXPECT_EQ(q[k].y, want[k].y) << "bar " << b / 5 << " point " << k;
        }
        EXPECT_NE(across.y, 0) << "a bar keeps at least one grid step of thickness";
    }
}

TEST_F(Objects, VerticalTextCentresEachRunAcrossTheLine) {
    // A big A and a small b: in vertical text the b moves so that its height sits
    // centred on the A's; otherwise both share the baseline.
    for (int vertical : {0, 1}) {
        Make("Ab");
        TextParagraph *p = object->paragraphs.items[0];
        {
            TextStyleAccess s(p, p->styleNumber);
            TextFormatRecord big = texttest::Record(TF_SIZE);
            big.font.size = s.Get()->font.size * 3;
            ASSERT_TRUE(p->ApplyFormatToCell(0, &big, s.Get(), 0));
        }
        p->Measure(0, p->charCount - 1);
        if (vertical) {
            // Both the environment's flag and the frame's are set here for vertical text; the
            // check below confirms that the object is then taken as vertical.
            env.env.envFlags |= TEXT_ENV_JAPANESE;
            object->frameRecord->japaneseFlags |= 1;
        }
        ASSERT_EQ(IsVerticalText(object), vertical);
        MarkTextLines(object, 0, 3);
        g_recorder->drawnCodes.clear();
        g_recorder->drawnPoints.clear();
        ASSERT_EQ(RenderTextToUdx(object, front, 0), 0);
        // The environment outlives the object and is shared by both passes, so its flag is cleared
        // by hand; the frame's flag goes with the object.
        env.env.envFlags &= ~TEXT_ENV_JAPANESE;
        POINT a = {}, b = {};
        for (size_t k = 0; k < g_recorder->drawnCodes.size(); ++k) {
            if (g_recorder->drawnCodes[k] == 'A') a = g_recorder->drawnPoints[k];
            if (g_recorder->drawnCodes[k] == 'b') b = g_recorder->drawnPoints[k];
        }
        // The ascent stands for each run's height. With heights 90 and 30, the b must sit 30 above
        // the A's position, so that 30 + 15 equals 45. Halving integers can lose a unit, hence the
        // tolerance of 1.
        const int32_t bigHeight = p->CellEntry(0)->mAscent, smallHeight = p->CellEntry(1)->mAscent;
        ASSERT_GT(bigHeight, smallHeight);
        ASSERT_EQ(object->lines.items[0]->height, bigHeight);
        if (vertical)
            EXPECT_LE(std::abs((b.y + smallHeight / 2) - (a.y + bigHeight / 2)), 1) << "centres agree";
        else
            EXPECT_EQ(b.y, a.y);
        DestroyTextObject(object);
        object = nullptr;
    }
}

// Gives the largest multiple of three not above the limit, or -1 when there is none: a limit of 8
// gives 6, a limit of 2 gives -1. It ignores the letters, so the break points do not depend on any
// language rules.
int EveryThird(const uint16_t *, int count, int limit) {
    const int h = limit / 3 * 3;
    return count > 0 && h >= 3 ? h : -1;
}

TEST_F(Objects, AHyphenatedLineSendsItsHyphen) {
    // The procedure is set globally and has to be in place before the lines are made. It is taken
    // out again once rendering is done.
    SetTextHyphenPointProc(EveryThird);
    Make("Frame text with hyphenation: extraordinarily considerable establishment counterrevolutionaries");
    object->frames.items[0]->columns[0][0] = 700000;
    TextParagraph *p = object->paragraphs.items[0];
    {
        TextStyleAccess s(p, p->styleNumber);
        TextFormatRecord r = texttest::Record(TF_SIZE);
        r.font.size = 84666;
        for (int32_t i = 0; i < p->charCount; ++i) ASSERT_TRUE(p->ApplyFormatToCell(i, &r, s.Get(), 0));
    }
    p->Measure(0, p->charCount - 1);
    TextFormatRecord ov = texttest::Record(TF_HYPHENATION);
    ov.hyphenation = {1, 1, 6, 3, 2, 0};
    object->frameRecord->activeOverride = &ov;
    object->frameRecord->frameFlags |= FRAME_ACTIVE_OVERRIDE;
    MarkTextLines(object, 0, 3);
    ASSERT_EQ(RenderTextToUdx(object, front, 0), 0);
    SetTextHyphenPointProc(nullptr);
    // Each hyphenated line: a hyphen after its last character, on its baseline, once
    // per group that draws that character; the text itself has no hyphen.
    std::vector<POINT> want;
    int groups = 0;
    for (int32_t k = 0; k < object->lines.count; ++k) {
        const TextLineRecord *l = object->lines.items[k];
        // A line begins right after the last character of the line before it; the first begins at
        // 0.
        const int32_t start = k ? object->lines.items[k - 1]->lastChar + 1 : 0;
        TextStyleAccess s(p, p->styleNumber);
        const TextJustify j = {l->justification[0], l->justification[1], l->justification[2]};
        int32_t x = l->x, inkEnd = l->x;
        for (int32_t c = start; c <= l->lastChar; ++c) {
            x += p->GetCharAdvance(c, j, s.Get());
            // The ink ends at the last character above code 32, so trailing blanks do not push the
            // hyphen out. With advances of 10, "ab " ends at x = 30 but its ink at 20.
            if (p->Cell(c)->code > 32) inkEnd = x;
        }
        if (l->lineFlags & LINE_HYPHENATED) want.push_back({inkEnd, l->baseline});
        // The only 'F' is the first letter of the text, so its count gives the number of groups.
        if (k == 0) groups = CountCode(g_recorder->drawnCodes, 'F');
    }
    // At least one line must really be hyphenated, or the comparison would hold with nothing
    // drawn.
    ASSERT_FALSE(want.empty());
    ASSERT_GE(groups, 1);
    // Pairs are used because they can be sorted and compared directly, which POINT cannot.
    std::vector<std::pair<LONG, LONG>> got, expected;
    for (size_t k = 0; k < g_recorder->drawnCodes.size(); ++k)
        if (g_recorder->drawnCodes[k] == '-') got.push_back({g_recorder->drawnPoints[k].x, g_recorder->drawnPoints[k].y});
    for (const POINT &w : want)
        for (int g = 0; g < groups; ++g) expected.push_back({w.x, w.y});
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    object->frameRecord->frameFlags &= ~FRAME_ACTIVE_OVERRIDE;
    object->frameRecord->activeOverride = nullptr;
}

TEST_F(Objects, BarsTurnWithTheirRun) {
    // An underline under a run turned by a quarter turn: its bar turns about the run's
    // start on the baseline, so its extents swap.
    LONG extent[2][2] = {};
    POINT corner[2] = {};
    for (int turned : {0, 1}) {
        TextFormatRecord u = texttest::Record(TF_STYLE_UNDERLINE | TF_ANGLE);
        u.font.styleWord = 1u << 18;
        // Angles count in millionths of a degree, so 90000000 is the quarter turn.
        u.charAngle = turned ? 90000000 : 0;
        const std::vector<POINT> bar = RenderedBars("under", u);
        ASSERT_EQ(bar.size(), 5u);
        LONG l = 1 << 30, r = -(1 << 30), b = 1 << 30, t = -(1 << 30);
        for (const POINT &q : bar) {
            l = std::min(l, q.x), r = std::max(r, q.x), b = std::min(b, q.y), t = std::max(t, q.y);
        }
        extent[turned][0] = r - l;
        extent[turned][1] = t - b;
        corner[turned] = {l, b};
        if (turned) {
            // The pivot: where the unturned bar starts, on the baseline; the bar's upper
            // edge (below the baseline) turns to the right of it.
            const int32_t baseline = object->lines.items[0]->baseline;
            // Uses the extents of the unturned pass, which the loop runs first. For a bar from x 0
            // to 100 lying 20 to 30 below the baseline, the quarter turn gives x from 20 to 30 and
            // y from the baseline up to 100: its left side is the former distance of the upper
            // edge from the baseline.
            const LONG top = corner[0].y + extent[0][1];
            EXPECT_LE(std::abs(l - (corner[0].x + (baseline - top))), 1);
            EXPECT_LE(std::abs(b - baseline), 1);
        }
        DestroyTextObject(object);
        object = nullptr;
    }
    // The bar must be clearly longer than thick, otherwise swapped extents could not be told from
    // unchanged ones.
    EXPECT_GT(extent[0][0], extent[0][1] * 5) << "a flat bar";
    EXPECT_LE(std::abs(extent[1][0] - extent[0][1]), 1);
    EXPECT_LE(std::abs(extent[1][1] - extent[0][0]), 1);
}

TEST_F(Objects, BarsOfARaisedRunFollowIt) {
    // A superscript run's underline moves up with the run, by half the size, and takes
    // the font manager's smaller size for its offset and thickness.
    LONG top[2] = {}, thickness[2] = {};
    int32_t size = 0;
    for (int raised : {0, 1}) {
        size = FindTextStyle(env.table.get(), env.FrameStyle())->font.size;
        TextFormatRecord u = texttest::Record(TF_STYLE_UNDERLINE | TF_STYLE_SCRIPT);
        u.font.styleWord = (1u << 18) | (raised ? 1u << 27 : 0u);
        const std::vector<POINT> q = RenderedBars("raised", u);
        ASSERT_EQ(q.size(), 5u);
        // Takes the higher of the two long edges, whichever way the thickness runs, and measures
        // it from the baseline, so the value is negative below it. The baseline has to be read
        // before the object is destroyed.
        top[raised] = std::max(q[0].y, q[3].y) - object->lines.items[0]->baseline;
        thickness[raised] = std::abs(q[0].y - q[3].y);
        DestroyTextObject(object);
        object = nullptr;
    }
    const int32_t scaled = FMScaleSizeForStyle(1u << 27, size);
    ASSERT_LT(scaled, size);
    // Compares ratios by cross-multiplying, which avoids division: with size 100, scaled size 60
    // and an offset of -10, the raised offset is 50 - 6 = 44, and (44 - 50) * 100 equals -10 * 60.
    // A tolerance of `size` thus stands for one unit of offset, and twice that for two units of
    // thickness.
    EXPECT_LE(std::abs((top[1] - size * 5 / 10) * size - top[0] * scaled), size) << "offset scales with the size";
    EXPECT_LE(std::abs(thickness[1] * size - thickness[0] * scaled), 2 * size);
}

}  // namespace textrender_test
