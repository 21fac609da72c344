// The caret and the selection: a table of movements on a two-frame text in a monospaced
// face, unit selections, hit tests in line and nearest-point mode; and their display
// in a 32-bit DIB section read back pixel by pixel.
#include <cstring>
#include <string>
#include <vector>

#include "graphics/cgi/cgi.h"
#include "testsupport/surface.h"
#include "text/textcaret.h"
#include "text/textdraw.h"
#include "text/textedit.h"
#include "testsupport/textparaenv.h"
#include "text/textquery.h"
#include "text/textundo.h"

namespace {

int NoHyphens(const uint16_t *, int, int) { return -1; }

constexpr int32_t kSize = 84666;  // 24 points

struct Caret : ::testing::Test {
    texttest::Env env;
    int face = -1;
    TextObject *object = nullptr;
    int32_t advance = 0;

    void SetUp() override {
        ASSERT_TRUE(env.fm.ok());
        face = fmtest::FaceIndex("DejaVu Sans Mono");
        ASSERT_GE(face, 0);
        SetTextHyphenPointProc(NoHyphens);
    }
    void TearDown() override {
        SetTextHyphenPointProc(nullptr);
        if (object) DestroyTextObject(object);
    }
    // Frames of `columns` characters' width; the first holds `firstLines` lines.
    void Make(const std::vector<std::string> &texts, double scale = 1.0, int32_t firstBottom = -300000) {
        TextFlowFrame d;
        std::memset(&d, 0, sizeof d);
        d.flowFlags = FLOW_RECTANGULAR;
        MtxIdentity(&d.placement);
        if (scale != 1.0) {
            MtxSetLinear(&d.placement, scale, 0, 0, -scale);
            MtxSetOffset(&d.placement, 10, 10);
        }
        d.columnCount = 1;
        d.equalColumns = 1;
        d.frameId = 1;
        d.columns[0][0] = 560000;
        d.bottom = firstBottom;
        object = CreateTextObject(&env.env, &d, env.FrameStyle(), 0);
        ASSERT_NE(object, nullptr);
        TextFlowFrame *second = new TextFlowFrame(*object->frames.items[0]);
        second->frameId = 2;
        if (scale != 1.0) MtxSetOffset(&second->placement, 330, 10);
        second->bottom = -3000000;
        ASSERT_TRUE(object->frames.Append(second));
        for (int32_t k = 0; k < object->paragraphs.count; ++k) delete object->paragraphs.items[k];
        object->paragraphs.count = 0;
        for (const std::string &t : texts) {
            TextParagraph *p = new TextParagraph(env.env.layoutContext, object->frameRecord, nullptr, env.FrameStyle());
            TextFormatRecord r = texttest::Record(TF_FACE | TF_SIZE | TF_STYLE_FACE);
            r.font.face = face;
            r.font.size = kSize;
            r.font.styleWord = 0x40;
            ASSERT_NE(p->DeriveStyle(&r), -1);
            for (char c : t) p->InsertCell(p->charCount, static_cast<uint8_t>(c), 0);
            p->Measure(0, p->charCount - 1);
            object->paragraphs.Append(p);
        }
        RebindParagraphsToFrameRecord(object);
        MarkTextLines(object, 0, 3);
        ASSERT_TRUE(EnsureTextLayout(object, 1));
        for (const TextParagraph *p : {object->paragraphs.items[0]})
            if (p->charCount) advance = p->Cell(0)->advance;
    }
    std::string Lines() const {
        std::string s;
        for (int32_t i = 0; i < object->lines.count; ++i) {
            const TextLineRecord *l = object->lines.items[i];
            int32_t a, b;
            GetLineCharRange(object, i, &a, &b);
            s += std::to_string(l->frameIndex) + ":" + std::to_string(l->paragraphIndex) + ":" + std::to_string(a) +
                 "-" + std::to_string(b) + " ";
        }
        return s;
    }
};

// Lines: 0 "aaaa bbbb " 1 "cccc" 2 (empty) | frame 1: 3 "dd" 4 CR "ee" 5 "ffff gggg " 6 "hhhh iiii".
const std::vector<std::string> kTexts = {"aaaa bbbb cccc", "", "dd\ree", "ffff gggg hhhh iiii"};

TEST_F(Caret, MovementTable) {
    Make(kTexts);
    ASSERT_EQ(Lines(), "0:0:0-9 0:0:10-13 0:1:0--1 1:2:0-1 1:2:2-4 1:3:0-9 1:3:10-18 ");
    ASSERT_EQ(SetTextEditMode(object, 1, 0, nullptr, 1, 0, 0), 1);
    struct Row {
        int code;
        int32_t p, c;
        int result;
        int32_t ep, ec;
    } rows[] = {
        {1, 0, 3, 0, 0, 4},    {1, 0, 14, 0, 1, 0},  {1, 3, 19, 4, 3, 19},  // next character
        {2, 0, 0, 4, 0, 0},    {2, 1, 0, 0, 0, 14},  {2, 2, 0, 0, 1, 0},    // previous character
        {3, 0, 0, 0, 0, 5},    {3, 0, 10, 0, 0, 14}, {3, 0, 14, 0, 1, 0},   // next word
        {4, 0, 7, 0, 0, 5},    {4, 0, 5, 0, 0, 0},   {4, 2, 0, 0, 1, 0},    // previous word
        {5, 0, 12, 0, 0, 2},   {5, 0, 3, 4, 0, 3},   {5, 3, 12, 0, 3, 2},   // line up
        {5, 2, 3, 0, 2, 0},    {5, 2, 2, 0, 1, 0},   {5, 1, 0, 0, 0, 10},   // CR line; empty paragraph
        {6, 0, 2, 0, 0, 12},   {6, 0, 12, 0, 1, 0},  {6, 1, 0, 0, 2, 0},    // line down
        {6, 2, 1, 0, 2, 4},    {6, 3, 15, 4, 3, 15}, {6, 3, 5, 0, 3, 15},   // into the CR line; last line
        {6, 0, 7, 0, 0, 14},   {6, 3, 9, 0, 3, 19},                         // past a shorter line's end
        {7, 0, 5, 0, 0, 0},    {7, 1, 0, 0, 0, 0},   {7, 0, 0, 4, 0, 0},    // paragraph start
        {8, 0, 5, 0, 1, 0},    {8, 3, 2, 4, 3, 2},                          // next paragraph
        {9, 0, 12, 0, 0, 10},  {9, 2, 4, 0, 2, 3},   {9, 2, 2, 0, 2, 0},    // line start (after the CR)
        {10, 0, 2, 0, 0, 9},   {10, 0, 11, 0, 0, 14}, {10, 2, 0, 0, 2, 2}, {10, 1, 0, 0, 1, 0},  // line end
        {11, 3, 7, 4, 3, 0},   {12, 3, 3, 4, 3, 19},                        // sentences report 4
        {15, 0, 12, 0, 0, 0},  {15, 3, 12, 0, 2, 0},                        // frame start
        {13, 3, 12, 0, 2, 0},  {13, 2, 0, 0, 0, 0},                         // or the previous frame's
        {16, 0, 3, 0, 1, 0},   {16, 3, 3, 0, 3, 19},                        // frame end
        {14, 0, 3, 0, 2, 0},   {14, 3, 3, 0, 3, 19},                        // and on into the next frame
        {17, 2, 1, 0, 0, 0},   {18, 0, 1, 0, 3, 19},  {99, 0, 1, 1, 0, 1},
    };
    for (const Row &r : rows) {
        int32_t p = r.p, c = r.c;
        const int result = MoveTextPosition(object, nullptr, r.code, &p, &c);
        EXPECT_EQ(result, r.result) << "code " << r.code << " from " << r.p << "," << r.c;
        if (result == 0 || r.code == 11 || r.code == 12) {
            EXPECT_EQ(std::make_pair(p, c), std::make_pair(r.ep, r.ec)) << "code " << r.code << " from " << r.p << ","
                                                                       << r.c;
        }
    }
    // The caret on the CR that opens a line shows on the line before it.
    EXPECT_EQ(TextLineForPosition(object, 2, 2), 3);
    EXPECT_EQ(TextLineForPosition(object, 2, 3), 4);
    EXPECT_EQ(TextLineForPosition(object, 1, 0), 2);
    EXPECT_EQ(TextLineForPosition(object, 9, 0), -1);
    // Frame lookups and the caret's place.
    EXPECT_EQ(FindTextFrameIndex(object, 2), 1);
    EXPECT_EQ(FindTextFrameIndex(object, 77), 0);
    int32_t first = -1, last = -1, fp = -1, lp = -1, fc = -1, lc = -1;
    ASSERT_TRUE(GetFrameTextRange(object, 1, &first, &last, &fp, &lp, &fc, &lc));
    EXPECT_EQ(std::make_tuple(first, last, fp, lp, fc, lc), std::make_tuple(3, 6, 2, 3, 0, 18));
    object->editState->selection = {2, 2, 2, 2};
    int32_t id = 0, column = -1;
    POINT at = {};
    GetTextCaretInfo(object, &id, &column, &at);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(at.x, 2 * advance);  // the end of "dd", not the start of the line the CR opens
    EXPECT_EQ(at.y, object->lines.items[3]->baseline);
    EXPECT_TRUE(HasTextSelection(object) == false || GetTextEditMode(object) != 0);
    object->editState->selection = {2, 0, 2, 2};
    EXPECT_TRUE(HasTextSelection(object));
}

// A return that opens a frame's first line belongs to the frame before: the frame starts
// after it. One that opens a paragraph starts its own line.
TEST_F(Caret, ReturnsThatOpenAFrameOrAParagraph) {
    Make(kTexts);
    ASSERT_EQ(Lines(), "0:0:0-9 0:0:10-13 0:1:0--1 1:2:0-1 1:2:2-4 1:3:0-9 1:3:10-18 ");
    ASSERT_EQ(SetTextEditMode(object, 1, 0, nullptr, 1, 0, 0), 1);
    struct Row {
        bool frameOpensAtReturn;  // line 3 ("dd") moved into frame 0
        bool paragraphOpensWithReturn;
        int code;
        int32_t p, c, ep, ec;
    } rows[] = {
        {true, false, 15, 2, 4, 2, 3}, {true, false, 13, 2, 3, 0, 0}, {true, false, 16, 0, 3, 2, 2},
        {false, true, 9, 2, 0, 2, 0},  {false, true, 9, 2, 1, 2, 0},  {false, true, 10, 2, 0, 2, 2},
    };
    const uint16_t firstCode = object->paragraphs.items[2]->Cell(0)->code;
    for (const Row &r : rows) {
        object->lines.items[3]->frameIndex = r.frameOpensAtReturn ? 0 : 1;
        object->paragraphs.items[2]->Cell(0)->code = r.paragraphOpensWithReturn ? 13 : firstCode;
        int32_t p = r.p, c = r.c;
        EXPECT_EQ(MoveTextPosition(object, nullptr, r.code, &p, &c), 0) << "code " << r.code;
        EXPECT_EQ(std::make_pair(p, c), std::make_pair(r.ep, r.ec)) << "code " << r.code << " from " << r.p << ","
                                                                   << r.c;
    }
}

TEST_F(Caret, MovingAndExtending) {
    Make(kTexts);
    object->editState->editFlags |= TEXT_EDIT_UNDO_ON;
    SetTextUndoLimit(object, 10);
    ASSERT_EQ(SetTextEditMode(object, 1, 0, nullptr, 1, 0, 0), 1);
    EXPECT_EQ(SetTextEditMode(object, 1, 0, nullptr, 1, 0, 0), 1);
    EXPECT_EQ(SetTextEditMode(object, 2, 0, nullptr, 1, 0, 0), 0);
    auto *m = static_cast<TextUndoManager *>(object->undoManager);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(SetTextCaretPosition(object, nullptr, 3, 19), 1);
    EXPECT_EQ(MoveTextCaret(object, nullptr, 1), 1);  // Right at the very end
    EXPECT_EQ(m->undoStack.count, 1);
    EXPECT_EQ(m->undoStack.items[0]->type, TEXT_UNDO_CARET);
    ASSERT_EQ(MoveTextCaret(object, nullptr, 17), 0);
    ASSERT_EQ(MoveTextCaret(object, nullptr, 1), 0);
    EXPECT_EQ(m->undoStack.count, 1);  // caret moves merge
    ASSERT_EQ(UndoTextAction(object), 1);  // back to before the first of the merged moves
    EXPECT_EQ(object->editState->selection.caretParagraph, 0);
    EXPECT_EQ(object->editState->selection.caretChar, 0);
    // A selection collapses to its start with Left and to its end with Right.
    for (int code : {2, 1}) {
        object->editState->selection = {0, 3, 0, 7};
        EXPECT_EQ(MoveTextCaret(object, nullptr, code), 0);
        const int32_t expected = code == 2 ? 3 : 7;
        EXPECT_EQ(object->editState->selection.caretChar, expected);
        EXPECT_EQ(object->editState->selection.anchorChar, expected);
    }
    object->editState->selection = {0, 3, 0, 3};
    ASSERT_EQ(ExtendTextSelection(object, nullptr, 3), 0);
    ASSERT_EQ(ExtendTextSelection(object, nullptr, 6), 0);
    const TextSelection &s = object->editState->selection;
    EXPECT_EQ(std::make_tuple(s.anchorParagraph, s.anchorChar, s.caretParagraph, s.caretChar),
              std::make_tuple(0, 3, 0, 14));
    EXPECT_EQ(ExtendTextSelection(object, nullptr, 22), 1);  // units need a drawing context

    // Unit selections.
    testsupport::DibSurface surface(300, 200);
    CGIContext *ctx = CGIAttachDC(surface.dc());
    object->editState->selection = {2, 0, 2, 0};
    EXPECT_NE(ExtendTextSelection(object, ctx, 22), 1);
    EXPECT_EQ(std::make_tuple(s.anchorParagraph, s.anchorChar, s.caretParagraph, s.caretChar),
              std::make_tuple(1, 0, 3, 0));
    object->editState->selection = {1, 0, 1, 0};
    EXPECT_EQ(ExtendTextSelection(object, ctx, 19), 0);  // an empty paragraph selects nothing
    EXPECT_EQ(std::make_tuple(s.anchorParagraph, s.anchorChar, s.caretParagraph, s.caretChar),
              std::make_tuple(1, 0, 1, 0));
    object->editState->selection = {0, 6, 0, 6};
    EXPECT_NE(ExtendTextSelection(object, ctx, 19), 1);
    EXPECT_EQ(std::make_tuple(s.anchorParagraph, s.anchorChar, s.caretParagraph, s.caretChar),
              std::make_tuple(0, 10, 0, 5));  // the word and its trailing blank, caret end first
    CGIDetachDC(ctx);
    LeaveTextEditMode(object, nullptr, nullptr);
    EXPECT_EQ(object->undoManager, nullptr);
}

TEST_F(Caret, HitTests) {
    Make(kTexts);
    int32_t p = -1, c = -1;
    const int32_t base0 = object->lines.items[0]->baseline;
    ASSERT_EQ(TextPositionFromPoint(object, 0, advance * 23 / 10, base0, &p, &c, 0), 1);
    EXPECT_EQ(std::make_pair(p, c), std::make_pair(0, 2));
    ASSERT_EQ(TextPositionFromPoint(object, 0, advance * 27 / 10, base0, &p, &c, 0), 1);
    EXPECT_EQ(std::make_pair(p, c), std::make_pair(0, 3));
    // Below the last line of the second frame: after its last character in an edit
    // mode, before it otherwise.
    ASSERT_EQ(TextPositionFromPoint(object, 1, advance * 30, -2500000, &p, &c, 0), 1);
    EXPECT_EQ(std::make_pair(p, c), std::make_pair(3, 18));
    ASSERT_EQ(SetTextEditMode(object, 1, 0, nullptr, 1, 0, 0), 1);
    ASSERT_EQ(TextPositionFromPoint(object, 1, advance * 30, -2500000, &p, &c, 0), 1);
    EXPECT_EQ(std::make_pair(p, c), std::make_pair(3, 19));
    // The first characters of the last paragraph raised by a full size: a click inside the
    // band of the line above them picks them by distance.
    TextParagraph *last = object->paragraphs.items[3];
    {
        TextStyleAccess st(last, last->styleNumber);
        TextFormatRecord r = texttest::Record(TF_VSHIFT);
        r.verticalShift = 100;
        for (int32_t i = 0; i < 4; ++i) last->ApplyFormatToCell(i, &r, st.Get(), 0);
    }
    last->Measure(0, last->charCount - 1);
    const TextLineRecord *l4 = object->lines.items[4], *l5 = object->lines.items[5];
    const int32_t y = l5->baseline + kSize + 2000;
    ASSERT_GT(y, l4->baseline - l4->depth);  // inside the band of the CR line
    ASSERT_EQ(TextPositionFromPoint(object, 1, advance + advance / 10, y, &p, &c, 0), 1);
    EXPECT_EQ(std::make_pair(p, c), std::make_pair(3, 1));
    LeaveTextEditMode(object, nullptr, nullptr);
}

TEST_F(Caret, PlacingAndDraggingByPoint) {
    Make(kTexts);
    object->editState->editFlags |= TEXT_EDIT_UNDO_ON;
    SetTextUndoLimit(object, 10);
    ASSERT_EQ(SetTextEditMode(object, 1, 0, nullptr, 1, 0, 0), 1);
    auto *m = static_cast<TextUndoManager *>(object->undoManager);
    const TextSelection &s = object->editState->selection;
    const int32_t base0 = object->lines.items[0]->baseline, base1 = object->lines.items[1]->baseline;
    const POINT at = {advance * 6 + advance / 5, base0};
    ASSERT_EQ(SetTextCaretAtPoint(object, nullptr, 0, &at), 1);
    EXPECT_EQ(std::make_tuple(s.anchorParagraph, s.anchorChar, s.caretParagraph, s.caretChar),
              std::make_tuple(0, 6, 0, 6));
    ASSERT_EQ(DragTextSelectionToPoint(object, nullptr, 0, advance * 2 + advance / 5, base1), 1);
    EXPECT_EQ(std::make_tuple(s.anchorParagraph, s.anchorChar, s.caretParagraph, s.caretChar),
              std::make_tuple(0, 6, 0, 12));
    EXPECT_EQ(m->undoStack.count, 2);  // a caret record and a selection record
    // Placing without a point goes to the frame's first character.
    ASSERT_EQ(SetTextCaretAtPoint(object, nullptr, 1, nullptr), 1);
    EXPECT_EQ(std::make_tuple(s.anchorParagraph, s.anchorChar, s.caretParagraph, s.caretChar),
              std::make_tuple(2, 0, 2, 0));
    // With the previous-selection bit the click lands in the second selection, unrecorded.
    const int records = m->undoStack.count;
    object->editState->editFlags |= TEXT_EDIT_PREVIOUS_SELECTION;
    object->editState->previousSelection = {0, 0, 0, 0};
    ASSERT_EQ(SetTextCaretAtPoint(object, nullptr, 0, &at), 1);
    EXPECT_EQ(std::make_tuple(s.anchorParagraph, s.anchorChar, s.caretParagraph, s.caretChar),
              std::make_tuple(2, 0, 2, 0));
    const TextSelection &previous = object->editState->previousSelection;
    EXPECT_EQ(std::make_tuple(previous.anchorParagraph, previous.anchorChar, previous.caretParagraph, previous.caretChar),
              std::make_tuple(0, 6, 0, 6));
    EXPECT_EQ(m->undoStack.count, records);
    object->editState->editFlags &= ~TEXT_EDIT_PREVIOUS_SELECTION;
    // Out-of-range positions are held inside the text.
    ASSERT_EQ(SetTextCaretPosition(object, nullptr, 9, 99), 1);
    EXPECT_EQ(std::make_tuple(s.caretParagraph, s.caretChar), std::make_tuple(3, 19));
    LeaveTextEditMode(object, nullptr, nullptr);
}

// ---- Display, read back from a 32-bit DIB section ----

constexpr double kScale = 96.0 / 254000.0;

struct Display : Caret {
    testsupport::DibSurface surface{700, 260};
    CGIContext *ctx = nullptr;
    void Start(const std::vector<std::string> &texts) {
        Make(texts, kScale);
        ctx = CGIAttachDC(surface.dc());
        ASSERT_NE(ctx, nullptr);
        ASSERT_EQ(SetTextEditMode(object, 1, 0, nullptr, 1, 0, 0), 1);
        for (int32_t f = 0; f < object->frames.count; ++f) DrawTextRunLines(object, ctx, f, 0, 1, 1, 0);
    }
    void TearDown() override {
        if (ctx) CGIDetachDC(ctx);
        Caret::TearDown();
    }
    std::vector<uint32_t> Pixels() const {
        GdiFlush();
        return std::vector<uint32_t>(surface.bits(), surface.bits() + surface.width() * surface.height());
    }
    POINT Device(int32_t frame, int32_t x, int32_t y) const {
        POINT p = {x, y};
        MtxTransformPoints(&p, &object->frames.items[frame]->placement, 1);
        return p;
    }
    // The device box of characters from..to - 1 of line `line` (frame 0).
    RECT CharBox(int32_t line, int32_t from, int32_t to) const {
        const TextLineRecord *l = object->lines.items[line];
        const POINT a = Device(0, l->x + advance * from, l->baseline + l->height);
        const POINT b = Device(0, l->x + advance * to, l->baseline - l->depth);
        return RECT{a.x, a.y, b.x, b.y};
    }
    static bool Inside(const RECT &r, int x, int y, int slack) {
        return x >= r.left - slack && x < r.right + slack && y >= r.top - slack && y < r.bottom + slack;
    }
};

TEST_F(Display, CaretTogglesAndTheBandLiesBehindTheCharacters) {
    Start(kTexts);
    const std::vector<uint32_t> plain = Pixels();
    object->editState->selection = {0, 2, 0, 2};
    ASSERT_EQ(ShowTextSelection(object, ctx, 1, 0, -1), 1);
    const std::vector<uint32_t> withCaret = Pixels();
    const RECT caretBox = CharBox(0, 2, 2);
    int changed = 0;
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x)
            if (withCaret[y * surface.width() + x] != plain[y * surface.width() + x]) {
                ++changed;
                ASSERT_TRUE(Inside(caretBox, x, y, 4)) << x << "," << y;
            }
    EXPECT_GT(changed, 40);  // three pixels wide, as tall as most of the size
    ASSERT_EQ(ShowTextSelection(object, ctx, 1, 0, -1), 1);
    EXPECT_TRUE(Pixels() == plain);  // the second drawing takes it away
    EXPECT_TRUE(IsTextCaretVisible(object, ctx, 0, 2));
    EXPECT_FALSE(IsTextCaretVisible(object, ctx, 9, 0));

    // The band: grey where no character ink is, the characters drawn again on top.
    object->editState->selection = {0, 0, 0, 4};
    ASSERT_EQ(ShowTextSelection(object, ctx, 1, 1, -1), 1);
    const std::vector<uint32_t> band = Pixels();
    const RECT box = CharBox(0, 0, 4);
    int grey = 0, ink = 0;
    for (int y = box.top + 1; y < box.bottom - 1; ++y)
        for (int x = box.left + 1; x < box.right - 1; ++x) {
            const uint32_t v = band[y * surface.width() + x] & 0xFFFFFF;
            if (v == 0x808080) ++grey;
            else if (plain[y * surface.width() + x] != 0xFFFFFF) ++ink;
            else ADD_FAILURE() << "white inside the band at " << x << "," << y;
        }
    EXPECT_GT(grey, ink);
    EXPECT_GT(ink, 0);
    // Outside the band only the characters drawn again may differ (antialiased edges
    // darken when drawn twice): the paper stays as it was.
    auto paperKept = [&](const std::vector<uint32_t> &now, const std::vector<uint32_t> &before, const RECT &allowed,
                         int slack) {
        int changed = 0;
        for (int y = 0; y < surface.height(); ++y)
            for (int x = 0; x < surface.width(); ++x) {
                const size_t i = static_cast<size_t>(y) * surface.width() + x;
                if (now[i] == before[i] || Inside(allowed, x, y, slack)) {
                    changed += now[i] != before[i];
                    continue;
                }
                if ((before[i] & 0xFFFFFF) == 0xFFFFFF || (now[i] & 0xFFFFFF) == 0x808080) {
                    ADD_FAILURE() << "paper changed at " << x << "," << y;
                    return -1;
                }
            }
        return changed;
    };
    EXPECT_GT(paperKept(band, plain, box, 2), 0);

    // One character more: the paper changes only inside that character's box.
    ASSERT_EQ(ExtendTextSelection(object, ctx, 1), 0);
    const std::vector<uint32_t> extended = Pixels();
    const RECT one = CharBox(0, 4, 5);
    int grown = 0;
    for (int y = one.top + 1; y < one.bottom - 1; ++y)
        for (int x = one.left + 1; x < one.right - 1; ++x)
            grown += (extended[y * surface.width() + x] & 0xFFFFFF) == 0x808080;
    EXPECT_GT(grown, 100);
    EXPECT_GE(paperKept(extended, band, one, 1), grown);
    // Hiding takes the whole band away again.
    ASSERT_EQ(ShowTextSelection(object, ctx, 0, 1, -1), 1);
    const std::vector<uint32_t> hidden = Pixels();
    for (size_t i = 0; i < hidden.size(); ++i) {
        ASSERT_NE(hidden[i] & 0xFFFFFF, 0x808080u) << i;
        if ((plain[i] & 0xFFFFFF) == 0xFFFFFF) {
            ASSERT_EQ(hidden[i] & 0xFFFFFF, 0xFFFFFFu) << i;
        }
    }
}

// The same in a window: a caret shown twice leaves the captured window as it was, and a
// selection lies grey behind its characters.
TEST_F(Display, InAWindow) {
    Make(kTexts, kScale);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "NorvaTextCaretTest";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(0, wc.lpszClassName, "caret", WS_POPUP | WS_VISIBLE, 0, 0, 700, 260, nullptr, nullptr,
                                wc.hInstance, nullptr);
    ASSERT_NE(hwnd, nullptr);
    testsupport::PumpMessages();
    CGIContext *w = CGIGetDC(hwnd);
    ASSERT_NE(w, nullptr);
    RECT all = {0, 0, 700, 260};
    FillRect(w->hdc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ASSERT_EQ(SetTextEditMode(object, 1, 0, nullptr, 1, 0, 0), 1);
    DrawTextRunLines(object, w, 0, 0, 1, 1, 0);
    object->editState->selection = {0, 2, 0, 2};
    GdiFlush();
    testsupport::DibSurface before(700, 260), shown(700, 260), after(700, 260), band(700, 260);
    ASSERT_TRUE(testsupport::CaptureWindow(hwnd, before));
    ASSERT_EQ(ShowTextSelection(object, w, 1, 0, -1), 1);
    GdiFlush();
    ASSERT_TRUE(testsupport::CaptureWindow(hwnd, shown));
    ASSERT_EQ(ShowTextSelection(object, w, 1, 0, -1), 1);
    GdiFlush();
    ASSERT_TRUE(testsupport::CaptureWindow(hwnd, after));
    object->editState->selection = {0, 0, 0, 4};
    ASSERT_EQ(ShowTextSelection(object, w, 1, 1, -1), 1);
    GdiFlush();
    ASSERT_TRUE(testsupport::CaptureWindow(hwnd, band));
    CGIReleaseDC(hwnd, w);
    DestroyWindow(hwnd);
    int toggled = 0, same = 0;
    for (int y = 0; y < 260; ++y)
        for (int x = 0; x < 700; ++x) {
            toggled += before.pixel(x, y) != shown.pixel(x, y);
            same += before.pixel(x, y) == after.pixel(x, y);
        }
    EXPECT_GT(toggled, 40);
    EXPECT_EQ(same, 700 * 260);
    const RECT box = CharBox(0, 0, 4);
    EXPECT_GT(band.count(RGB(0x80, 0x80, 0x80), box.left, box.top, box.right, box.bottom),
              (box.right - box.left) * (box.bottom - box.top) / 3);
    EXPECT_EQ(band.count(RGB(0x80, 0x80, 0x80)), band.count(RGB(0x80, 0x80, 0x80), box.left, box.top, box.right, box.bottom));
}

// The pixels a caret changes on a white surface: its top row's and bottom row's mean x.
struct CaretShape {
    double topX = 0, bottomX = 0, meanX = 0;
    int count = 0;
};

CaretShape ShapeOf(const testsupport::DibSurface &s) {
    GdiFlush();
    CaretShape shape;
    int top = -1, bottom = -1;
    double sum = 0;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if ((s.bits()[y * s.width() + x] & 0xFFFFFF) != 0xFFFFFF) {
                if (top < 0) top = y;
                bottom = y;
                sum += x;
                ++shape.count;
            }
    if (!shape.count) return shape;
    shape.meanX = sum / shape.count;
    auto rowMean = [&](int y) {
        double t = 0;
        int n = 0;
        for (int x = 0; x < s.width(); ++x)
            if ((s.bits()[y * s.width() + x] & 0xFFFFFF) != 0xFFFFFF) t += x, ++n;
        return n ? t / n : 0.0;
    };
    shape.topX = rowMean(top + 1);
    shape.bottomX = rowMean(bottom - 1);
    return shape;
}

TEST_F(Display, CaretLeansAndStandsAtTheRightEnd) {
    Make(kTexts, kScale);
    ASSERT_EQ(SetTextEditMode(object, 1, 0, nullptr, 1, 0, 0), 1);
    TextParagraph *p = object->paragraphs.items[0];
    {
        TextStyleAccess st(p, p->styleNumber);
        TextFormatRecord r = texttest::Record(TF_ANGLE);
        r.charAngle = 20000000;  // 20 degrees
        p->ApplyFormatToCell(1, &r, st.Get(), 0);
    }
    p->Measure(0, p->charCount - 1);
    struct Case {
        int32_t character;
        bool leans;
    } cases[] = {{1, false}, {2, true}};
    for (const Case &c : cases) {
        testsupport::DibSurface s(700, 260);
        CGIContext *dc = CGIAttachDC(s.dc());
        object->editState->selection = {0, c.character, 0, c.character};
        ASSERT_EQ(DrawTextCaret(object, dc, -1), 1);
        CGIDetachDC(dc);
        const CaretShape shape = ShapeOf(s);
        ASSERT_GT(shape.count, 20);
        if (c.leans) {
            EXPECT_LT(shape.topX, shape.bottomX - 4) << "after the turned character";
        } else {
            EXPECT_NEAR(shape.topX, shape.bottomX, 1.0);
        }
    }
    // An empty right-aligned paragraph: the caret at the frame's right edge.
    TextParagraph *empty = object->paragraphs.items[1];
    TextFormatRecord right = texttest::Record(TF_ALIGNMENT);
    right.alignment = 3;
    ASSERT_NE(empty->DeriveStyle(&right), -1);
    MarkTextLines(object, 0, 3);
    ASSERT_TRUE(EnsureTextLayout(object, 1));
    testsupport::DibSurface s(700, 260);
    CGIContext *dc = CGIAttachDC(s.dc());
    object->editState->selection = {1, 0, 1, 0};
    ASSERT_EQ(DrawTextCaret(object, dc, -1), 1);
    CGIDetachDC(dc);
    const CaretShape shape = ShapeOf(s);
    const POINT edge = Device(0, 560000, 0);
    ASSERT_GT(shape.count, 20);
    EXPECT_NEAR(shape.meanX, edge.x + 1, 2.0);
}

// Free text with a character raised out of its line: typing before it wipes the raised
// character where it was drawn, so that no copy stays behind when it moves on.
TEST_F(Display, RaisedFreeTextIsWipedBeforeItMoves) {
    TextFlowFrame d;
    std::memset(&d, 0, sizeof d);
    d.flowFlags = FLOW_RECTANGULAR;
    MtxSetLinear(&d.placement, kScale, 0, 0, -kScale);
    MtxSetOffset(&d.placement, 10, 160);
    d.columnCount = 1;
    d.equalColumns = 1;
    d.frameId = 1;
    d.columns[0][0] = 1500000;
    d.bottom = -1000000;
    object = CreateTextObject(&env.env, &d, env.FrameStyle(), 1);
    ASSERT_NE(object, nullptr);
    TextParagraph *p = object->paragraphs.items[0];
    TextFormatRecord r = texttest::Record(TF_FACE | TF_SIZE | TF_STYLE_FACE);
    r.font.face = face;
    r.font.size = kSize;
    r.font.styleWord = 0x40;
    ASSERT_NE(p->DeriveStyle(&r), -1);
    for (char c : std::string("abcd")) p->InsertCell(p->charCount, static_cast<uint8_t>(c), 0);
    {
        TextStyleAccess st(p, p->styleNumber);
        TextFormatRecord up = texttest::Record(TF_VSHIFT);
        up.verticalShift = 150;  // its baseline above the other characters' tops
        p->ApplyFormatToCell(2, &up, st.Get(), 0);
    }
    p->Measure(0, p->charCount - 1);
    MarkTextLines(object, 0, 3);
    ASSERT_TRUE(EnsureTextLayout(object, 0));
    advance = p->Cell(0)->advance;
    ctx = CGIAttachDC(surface.dc());
    ASSERT_EQ(SetTextEditMode(object, 1, 0, nullptr, 1, 0, 0), 1);
    DrawTextRunLines(object, ctx, 0, 0, 0, 1, 0);
    // The raised character's box, above everything the line draws unshifted.
    const TextLineRecord *l = object->lines.items[0];
    const POINT a = Device(0, l->x + advance * 2, l->baseline + kSize * 12 / 5);
    const POINT b = Device(0, l->x + advance * 3, l->baseline + kSize * 6 / 5);
    auto inkIn = [&](int x0, int x1) {
        GdiFlush();
        int n = 0;
        for (int y = a.y; y < b.y; ++y)
            for (int x = x0; x < x1; ++x) n += (surface.bits()[y * surface.width() + x] & 0xFFFFFF) != 0xFFFFFF;
        return n;
    };
    ASSERT_GT(inkIn(a.x + 1, b.x - 1), 10) << "the raised character is drawn there";
    object->editState->selection = {0, 0, 0, 0};
    ASSERT_EQ(InsertTextChar(object, 'x', ctx, nullptr) & 1, 0);
    // The raised character now stands one advance further right.
    EXPECT_EQ(inkIn(a.x + 1, b.x - 1), 0);
    const POINT moved = Device(0, l->x + advance * 4, 0);
    EXPECT_GT(inkIn(b.x + 1, moved.x - 1), 10);
    LeaveTextEditMode(object, nullptr, nullptr);
}

}  // namespace
