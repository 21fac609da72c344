// Drawing text objects: dotted guides, interruption by a waiting key, characters drawn
// where a plain ExtTextOutA puts them at the engine's line records, and light fills in
// light grey. Screenshots stay in the test's working folder.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/cgi/cgi.h"
#include "graphics/colour/colour.h"
#include "fills/fills.h"
#include "testsupport/surface.h"
#include "text/textdraw.h"
#include "testsupport/textparaenv.h"

namespace {

// Checks text layout and drawing by building a small text object, letting the engine draw it into
// a bitmap, and comparing dark pixels with a reference made by plain GDI calls or by a second
// route through the engine. The fixture's Make fills the object with the test's strings, measures
// them and marks the lines as not laid out; the draw calls then lay out and paint. Tests that
// change cells or formats afterwards must measure the paragraph again before drawing. Device maps
// text units to pixels through the first frame's placement, so expected places follow the line
// records. EveryThird stands in as hyphenation callback, which keeps line ends independent of a
// dictionary.
int EveryThird(const uint16_t *, int count, int limit) {
    // Rounds the limit down to a multiple of three: 8 gives 6. Limits of 0 to 2 give 0, which the
    // next line turns into -1, the answer for no break.
    const int h = limit / 3 * 3;
    return count > 0 && h >= 3 ? h : -1;
}

// Anything but pure white counts, so smoothed glyph edges and light grey are dark too. The mask
// drops the top byte, which carries no colour. Callers depend on the surface being white before
// drawing.
bool Dark(const testsupport::DibSurface &s, int x, int y) { return (s.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF; }

// Draws an L-shaped path and checks single pixels, so a shift of the dash pattern by one step
// fails. The second segment shows that the pattern runs on round the corner and does not restart
// there.
TEST(DottedLines, ThreeOnThreeOffAcrossSegments) {
    testsupport::DibSurface s(40, 40);
    CGIContext *ctx = CGIAttachDC(s.dc());
    ASSERT_NE(ctx, nullptr);
    HPEN pen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(s.dc(), pen);
    const POINT path[3] = {{0, 5}, {10, 5}, {10, 25}};
    EXPECT_TRUE(DrawDottedPolyline(ctx, path, 3));
    // One point makes no segment, so the call must refuse it.
    EXPECT_FALSE(DrawDottedPolyline(ctx, path, 1));
    // The pen has to leave the device context before it is deleted, since GDI does not delete a
    // pen that is still selected.
    SelectObject(s.dc(), old);
    DeleteObject(pen);
    CGIDetachDC(ctx);
    s.saveBmp("dotted.bmp");
    // Steps 0-9 along the first segment: pieces 0..2 and 5..8 (each without its end
    // point); the second segment starts two steps before its first on-dash.
    const std::vector<int> row = {0, 1, 5, 6, 7};
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(Dark(s, x, 5), std::count(row.begin(), row.end(), x) > 0) << "x " << x;
    // The on-dashes start at 6, 12, 18 and 24. The last is cut to one pixel because the segment
    // ends at 25 and its end point is not drawn.
    const std::vector<int> column = {6, 7, 8, 12, 13, 14, 18, 19, 20, 24};
    for (int y = 5; y < 30; ++y)
        EXPECT_EQ(Dark(s, 10, y), std::count(column.begin(), column.end(), y) > 0) << "y " << y;
}

struct Drawing : ::testing::Test {
    texttest::Env env;
    int face = -1;
    TextObject *object = nullptr;
    // The frame record keeps the address of this member, so it lives in the fixture and tests can
    // edit it in place after Make to change what the next layout sees.
    TextFormatRecord override_ = texttest::Record(0);
    static constexpr double kScale = 96.0 / 254000.0;  // 96 pixels per inch

    void SetUp() override {
        ASSERT_TRUE(env.fm.ok());
        face = fmtest::FaceIndex("DejaVu Sans Mono");
        ASSERT_GE(face, 0);
        // The hyphenation callback is global to the text code, so TearDown has to take it out
        // again or later tests would break words the same way.
        SetTextHyphenPointProc(EveryThird);
    }
    void TearDown() override {
        SetTextHyphenPointProc(nullptr);
        // Tests that call Make in a loop destroy the object themselves and set the pointer to
        // null. What is left here is the last object, if there is one.
        if (object) DestroyTextObject(object);
    }
    // Builds a one-frame object with equal columns and one paragraph per string. It overwrites the
    // object pointer without freeing the old one, so a second call in the same test needs
    // DestroyTextObject first. Text y runs up, which is why the frame's bottom is passed as a
    // negative number.
    void Make(int columns, int32_t width, int32_t bottom, const std::vector<std::string> &texts) {
        TextFlowFrame d;
        std::memset(&d, 0, sizeof d);
        d.flowFlags = FLOW_RECTANGULAR;
        MtxIdentity(&d.placement);
        // The negative y factor turns text units, with y up, into device pixels, with y down. With
        // the offset of 10, text point (0, -254000) lands on pixel (10, 106).
        MtxSetLinear(&d.placement, kScale, 0, 0, -kScale);
        MtxSetOffset(&d.placement, 10, 10);
        d.columnCount = columns;
        d.equalColumns = 1;
        // Width of the column and then the gap to the next one. Two columns of 700000 with this
        // gap span 1450000 units, about 548 pixels.
        d.columns[0][0] = width;
        d.columns[0][1] = 50000;
        d.bottom = bottom;
        object = CreateTextObject(&env.env, &d, env.FrameStyle(), 0);
        ASSERT_NE(object, nullptr);
        // The new object may already hold paragraphs. They are deleted and the count reset so that
        // paragraph indexes match the positions in the list of strings.
        for (int32_t k = 0; k < object->paragraphs.count; ++k) delete object->paragraphs.items[k];
        object->paragraphs.count = 0;
        for (const std::string &t : texts) {
            TextParagraph *p = new TextParagraph(env.env.layoutContext, object->frameRecord, nullptr, env.FrameStyle());
            // Inserting at the current count appends, so the cells end up in the order of the
            // string.
            for (char c : t) p->InsertCell(p->charCount, static_cast<uint8_t>(c), 0);
            TextStyleAccess s(p, p->styleNumber);
            TextFormatRecord r = texttest::Record(TF_FACE | TF_SIZE | TF_STYLE_FACE);
            r.font.face = face;
            // 84666 units come to 32 pixels at the fixture's scale (84666 * 96 / 254000), the
            // height DrawPlain asks of GDI.
            r.font.size = 84666;
            r.font.styleWord = 0x40;
            for (int32_t i = 0; i < p->charCount; ++i) p->ApplyFormatToCell(i, &r, s.Get(), 0);
            // Advances depend on face and size, so measuring has to follow the formatting loop.
            p->Measure(0, p->charCount - 1);
            object->paragraphs.Append(p);
        }
        // The override carries nothing but hyphenation here. Tests that need more add their group
        // bit to the mask and fill in the matching fields after Make has run, because this line
        // replaces the whole record.
        override_ = texttest::Record(TF_HYPHENATION);
        override_.hyphenation = {1, 1, 6, 3, 2, 0};
        object->frameRecord->activeOverride = &override_;
        object->frameRecord->frameFlags |= FRAME_ACTIVE_OVERRIDE;
        // Marks the lines from the first on as not laid out, which puts lastValidLine below 0. The
        // next draw or layout call then starts from the beginning.
        MarkTextLines(object, 0, 3);
    }
    // The code drawn at the given device points with the plain call, in the text's font;
    // `outlined` strokes the glyphs' outline path with the selected pen instead.
    static void DrawPlain(const testsupport::DibSurface &surface, const std::vector<POINT> &at, char code,
                          bool outlined = false) {
        LOGFONTA lf = {};
        // Rounds 31.99975 to 32. The negative sign asks GDI for the character height without
        // internal leading, which is how a type size is meant; a positive value would give smaller
        // glyphs.
        lf.lfHeight = -static_cast<LONG>(84666 * kScale + 0.5);
        std::strcpy(lf.lfFaceName, "DejaVu Sans Mono");
        HFONT font = CreateFontIndirectA(&lf);
        HGDIOBJ oldFont = SelectObject(surface.dc(), font);
        // The points passed in are pen positions on the baseline, while GDI by default takes them
        // as the top left corner of the character cell.
        SetTextAlign(surface.dc(), TA_BASELINE | TA_LEFT);
        // Keeps a character's background from painting over its neighbour. Inside a path it also
        // keeps the character boxes out, so that only the glyph outlines are stroked.
        SetBkMode(surface.dc(), TRANSPARENT);
        if (outlined) BeginPath(surface.dc());
        for (const POINT &d : at) ExtTextOutA(surface.dc(), d.x, d.y, 0, nullptr, &code, 1, nullptr);
        if (outlined) {
            EndPath(surface.dc());
            StrokePath(surface.dc());
        }
        SelectObject(surface.dc(), oldFont);
        DeleteObject(font);
    }
    // Reads the placement of frame 0 at the time of the call. It suits lines of that frame alone,
    // and its results change when a test edits the placement.
    POINT Device(int32_t x, int32_t y) const {
        POINT p = {x, y};
        MtxTransformPoints(&p, &object->frames.items[0]->placement, 1);
        return p;
    }
};

// Stops a long redraw with a key message and then finishes it. The null context lets the layout
// run without painting, so the progress shows in lastValidLine alone.
TEST_F(Drawing, AWaitingKeyStopsTheRedrawAndTheNextCallFinishes) {
    // The very low bottom gives the single frame room for the several hundred lines this text
    // makes.
    Make(1, 800000, -2000000000, {std::string(6000, 'a') + " end"});
    // Puts a space at 0, 20, 40 and so on up to 5980, leaving words of 19 letters. The codes are
    // changed in place, so the paragraph is measured again below.
    for (int k = 0; k < 300; ++k) object->paragraphs.items[0]->Cell(k * 20)->code = ' ';
    object->paragraphs.items[0]->Measure(0, object->paragraphs.items[0]->charCount - 1);
    MSG msg;
    // Peeking makes Windows create the message queue of this thread. Without a queue
    // PostThreadMessageA would fail.
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // this thread's queue
    ASSERT_EQ(LayoutAndDrawUntil(object, nullptr, 10, 0), 0);
    EXPECT_EQ(object->editState->lastValidLine, 10);
    // The key stays in the queue while the redraw runs. The redraw has to notice it without taking
    // it out, as the later peek with PM_REMOVE proves.
    ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_KEYDOWN, 'A', 0));
    EXPECT_EQ(ContinueLayoutAndDraw(object, nullptr, CreateLineIterator(object)), TEXT_DRAW_STOPPED);
    // With the key already waiting, the call stops before it adds a line, so the count stands
    // where the first call left it.
    EXPECT_EQ(object->editState->lastValidLine, 10);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));  // the window takes the key
    EXPECT_EQ(ContinueLayoutAndDraw(object, nullptr, CreateLineIterator(object)), TEXT_DRAW_DONE);
    ASSERT_GT(object->lines.count, 250);
    EXPECT_EQ(object->editState->lastValidLine, object->lines.count - 1);
    // Having reached the last line is not enough: its last character must also be the paragraph's
    // last, or text was dropped on the way.
    const TextLineRecord *last = object->lines.items[object->lines.count - 1];
    EXPECT_EQ(last->lastChar, object->paragraphs.items[0]->charCount - 1);
}

// Compares the line records left by the incremental relayout with those of a layout from scratch.
// The steps in between repeat by hand what an editor must do before it calls RelayoutAfterEdit.
TEST_F(Drawing, RelayoutAfterAnEditMatchesAFreshLayout) {
    const std::string text = "one two three four five six seven eight nine ten eleven twelve thirteen fourteen";
    Make(1, 700000, -2000000, {text});
    testsupport::DibSurface s(640, 400);
    CGIContext *ctx = CGIAttachDC(s.dc());
    ASSERT_EQ(ContinueLayoutAndDraw(object, ctx, CreateLineIterator(object)), TEXT_DRAW_DONE);
    ASSERT_GT(object->lines.count, 3);
    // Type a long word into the second line, as the editing code does: the paragraph
    // changes, the line ends move with it, and the screen follows.
    TextParagraph *p = object->paragraphs.items[0];
    // The first cell of the second line. All lines belong to one paragraph, so the cell after the
    // first line's end is where the next line starts.
    const int32_t at = object->lines.items[0]->lastChar + 1;
    const std::string word = "inserted ";
    // Each letter goes one place further than the last, which spells the word forwards. Inserting
    // them all at one position would reverse it.
    for (size_t k = 0; k < word.size(); ++k) ASSERT_TRUE(p->InsertCell(at + static_cast<int32_t>(k), word[k], 0));
    {
        TextStyleAccess st(p, p->styleNumber);
        TextFormatRecord r = texttest::Record(TF_FACE | TF_SIZE | TF_STYLE_FACE);
        r.font.face = face;
        r.font.size = 84666;
        r.font.styleWord = 0x40;
        // Goes over the whole paragraph, so the nine new cells get the same font as the old ones.
        for (int32_t i = 0; i < p->charCount; ++i) p->ApplyFormatToCell(i, &r, st.Get(), 0);
    }
    p->Measure(0, p->charCount - 1);
    // Line ends are cell indexes, so those from the second line on move by the nine inserted
    // cells. The first line ends before the insertion and keeps its value.
    for (int32_t k = 1; k < object->lines.count; ++k) object->lines.items[k]->lastChar += static_cast<int16_t>(word.size());
    // Start and end are set to the same place, an empty selection just behind the inserted word,
    // where the caret stands after typing.
    SetTextSelectionStart(&object->editState->selection, 0, at + static_cast<int32_t>(word.size()));
    SetTextSelectionEnd(&object->editState->selection, 0, at + static_cast<int32_t>(word.size()));
    EXPECT_EQ(RelayoutAfterEdit(object, ctx, 1, 1), TEXT_DRAW_DONE);
    CGIDetachDC(ctx);
    s.saveBmp("relayout.bmp");
    // Copies the records by value, because the fresh layout below works on the same object and
    // would overwrite them.
    std::vector<TextLineRecord> edited;
    for (int32_t k = 0; k < object->lines.count; ++k) edited.push_back(*object->lines.items[k]);
    MarkTextLines(object, 0, 3);
    ASSERT_TRUE(EnsureTextLayout(object, 0));
    ASSERT_EQ(static_cast<size_t>(object->lines.count), edited.size());
    // Compares the records byte by byte, so a difference in any field counts, not just one in the
    // line ends.
    for (int32_t k = 0; k < object->lines.count; ++k)
        EXPECT_EQ(std::memcmp(object->lines.items[k], &edited[k], sizeof edited[k]), 0) << "line " << k;
}

TEST_F(Drawing, CharactersSitWhereThePlainCallPutsThem) {
    Make(2, 700000, -600000,
         {"Frame text in two columns with hyphenation: extraordinarily "
          "considerable establishment counterrevolutionaries",
          "A second paragraph flows on into the next column of the frame text."});
    // The frame spans about 548 by 227 pixels and starts at pixel (10, 10), so both columns fit
    // into these surfaces.
    testsupport::DibSurface engine(640, 260), reference(640, 260);
    CGIContext *ctx = CGIAttachDC(engine.dc());
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(ContinueLayoutAndDraw(object, ctx, CreateLineIterator(object)), TEXT_DRAW_DONE);
    CGIDetachDC(ctx);
    engine.saveBmp("engine.bmp");

    // The reference: each character by itself with the plain call, at the line records.
    LOGFONTA lf = {};
    lf.lfHeight = -static_cast<LONG>(84666 * kScale + 0.5);
    std::strcpy(lf.lfFaceName, "DejaVu Sans Mono");
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ oldFont = SelectObject(reference.dc(), font);
    SetTextAlign(reference.dc(), TA_BASELINE | TA_LEFT);
    SetBkMode(reference.dc(), TRANSPARENT);
    // Count the hyphenated lines and the lines in each column, so that the test can insist later
    // that both features really occurred.
    int hyphenated = 0, columns[2] = {0, 0};
    for (int32_t k = 0; k < object->lines.count; ++k) {
        const TextLineRecord *l = object->lines.items[k];
        // Lines outside the first frame have no place on this surface, as Device knows that
        // frame's placement alone.
        if (l->frameIndex != 0) continue;
        columns[l->columnIndex]++;
        TextParagraph *p = object->paragraphs.items[l->paragraphIndex];
        // A line record holds its last character but not its first. The first follows the previous
        // line's last, or is 0 when the previous line belongs to another paragraph.
        const int32_t start = k && object->lines.items[k - 1]->paragraphIndex == l->paragraphIndex
                                  ? object->lines.items[k - 1]->lastChar + 1
                                  : 0;
        TextStyleAccess s(p, p->styleNumber);
        const TextJustify j = {l->justification[0], l->justification[1], l->justification[2]};
        // x follows the pen over every character, while inkEnd stops behind the last one that is
        // not a space. The two differ when a line ends in spaces.
        int32_t x = l->x, inkEnd = l->x;
        for (int32_t c = start; c <= l->lastChar; ++c) {
            const char ch = static_cast<char>(p->Cell(c)->code);
            const POINT d = Device(x, l->baseline);
            if (ch != ' ') ExtTextOutA(reference.dc(), d.x, d.y, 0, nullptr, &ch, 1, nullptr);
            // The advance takes the line's justification into account, so widened spaces move the
            // following characters as they do in the engine's drawing.
            x += p->GetCharAdvance(c, j, s.Get());
            if (ch != ' ') inkEnd = x;
        }
        // The hyphen is not a cell of the paragraph, just a flag on the line, so the loop above
        // has not drawn it. It goes right behind the last ink.
        if (l->lineFlags & LINE_HYPHENATED) {
            ++hyphenated;
            const POINT d = Device(inkEnd, l->baseline);
            ExtTextOutA(reference.dc(), d.x, d.y, 0, nullptr, "-", 1, nullptr);
        }
    }
    SelectObject(reference.dc(), oldFont);
    DeleteObject(font);
    reference.saveBmp("reference.bmp");
    // Without these three checks the comparison could pass on text that was neither hyphenated nor
    // flowed into the second column.
    EXPECT_GT(hyphenated, 0);
    EXPECT_GT(columns[0], 0);
    EXPECT_GT(columns[1], 0);

    // Per line, the ink boxes of both drawings agree within a pixel.
    GdiFlush();
    for (int32_t k = 0; k < object->lines.count; ++k) {
        const TextLineRecord *l = object->lines.items[k];
        if (l->frameIndex != 0) continue;
        // The corners are swapped in y because text y runs up: baseline plus height is the top on
        // the screen. The margin of 20000 units, about 7.5 pixels on each side, catches ink that
        // strays out of the line.
        const POINT a = Device(l->x - 20000, l->baseline + l->height);
        const POINT b = Device(l->x + l->width + 20000, l->baseline - l->depth);
        auto box = [&](const testsupport::DibSurface &s) {
            // Starts as an inside-out box, so the first dark pixel sets all four sides. A right
            // side still at -1 means that no ink was found.
            RECT r = {1 << 20, 1 << 20, -1, -1};
            for (int y = std::max<int>(a.y, 0); y <= std::min<int>(b.y, s.height() - 1); ++y)
                for (int x = std::max<int>(a.x, 0); x <= std::min<int>(b.x, s.width() - 1); ++x)
                    if ((s.bits()[y * s.width() + x] & 0xFFFFFF) != 0xFFFFFF) {
                        r.left = std::min<LONG>(r.left, x);
                        r.right = std::max<LONG>(r.right, x);
                        r.top = std::min<LONG>(r.top, y);
                        r.bottom = std::max<LONG>(r.bottom, y);
                    }
            return r;
        };
        // Comparing boxes rather than pixels allows for small differences in glyph smoothing but
        // still catches a displaced first or last character.
        const RECT e = box(engine), r = box(reference);
        ASSERT_GE(r.right, 0) << "line " << k << " has no reference ink";
        EXPECT_LE(std::abs(e.left - r.left), 1) << "line " << k;
        EXPECT_LE(std::abs(e.right - r.right), 1) << "line " << k;
        EXPECT_LE(std::abs(e.top - r.top), 1) << "line " << k;
        EXPECT_LE(std::abs(e.bottom - r.bottom), 1) << "line " << k;
    }
}

// Runs of two faces and two sizes, changing inside lines and across them: the lines drawn
// in one call, which keeps a run's font for the next run that asks for the same one, are
// the very pixels of each line drawn by a call of its own.
TEST_F(Drawing, RunsOfSeveralFontsDrawAsEachLineByItself) {
    Make(1, 1500000, -900000,
         {"Runs of two faces and two sizes changing inside lines and across them, line after line, "
          "as a paragraph of mixed type goes on"});
    const int other = fmtest::FaceIndex("DejaVu Sans");
    ASSERT_GE(other, 0);
    TextParagraph *p = object->paragraphs.items[0];
    {
        TextStyleAccess s(p, p->styleNumber);
        for (int32_t i = 0; i < p->charCount; ++i) {
            TextFormatRecord r = texttest::Record(TF_FACE | TF_SIZE);
            // The two periods, 7 cells for the face and 11 for the size, fall out of step. Cells 7
            // to 10 are the other face in the small size, 11 to 13 the same face in the large one,
            // and 14 to 20 the first face in the large size.
            r.font.face = (i / 7) % 2 ? other : face;
            r.font.size = (i / 11) % 3 ? 84666 : 63500;
            p->ApplyFormatToCell(i, &r, s.Get(), 0);
        }
        p->Measure(0, p->charCount - 1);
    }
    // The new formats change the advances, so the lines are marked again and laid out before
    // drawing. DrawTextLines takes line indexes, which have to exist first.
    MarkTextLines(object, 0, 3);
    ASSERT_TRUE(EnsureTextLayout(object, 0));
    ASSERT_GT(object->lines.count, 2);
    testsupport::DibSurface together(640, 400), apart(640, 400);
    CGIContext *ctx = CGIAttachDC(together.dc());
    ASSERT_EQ(DrawTextLines(object, ctx, 0, object->lines.count - 1, 0, 0), TEXT_DRAW_DONE);
    CGIDetachDC(ctx);
    ctx = CGIAttachDC(apart.dc());
    // A call of its own for each line starts with no font left from the line before, so a run that
    // wrongly keeps a font shows up as a pixel difference.
    for (int32_t k = 0; k < object->lines.count; ++k) ASSERT_EQ(DrawTextLines(object, ctx, k, k, 0, 0), TEXT_DRAW_DONE);
    CGIDetachDC(ctx);
    GdiFlush();
    together.saveBmp("runs_together.bmp");
    apart.saveBmp("runs_apart.bmp");
    int differ = 0, ink = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) {
            ink += Dark(together, x, y);
            // Compares the full colour, stricter than Dark: a change in the smoothing alone counts
            // as a difference.
            differ += (together.pixel(x, y) & 0xFFFFFF) != (apart.pixel(x, y) & 0xFFFFFF);
        }
    // Two blank surfaces would agree as well, so a fair amount of ink is required.
    EXPECT_GT(ink, 1000);
    EXPECT_EQ(differ, 0);
}

// Dark pixels in a box.
int DarkIn(const testsupport::DibSurface &s, int x0, int y0, int x1, int y1) {
    // GDI may hold drawing calls back in a batch. They must be carried out before the bitmap's
    // memory is read directly.
    GdiFlush();
    int n = 0;
    // The right and bottom edges are left out, and the box is cut to the surface, so callers may
    // pass boxes that reach beyond it.
    for (int y = std::max(y0, 0); y < std::min(y1, s.height()); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, s.width()); ++x) n += Dark(s, x, y);
    return n;
}

// The same text drawn into a window: the window's capture shows what the DIB section
// shows.
TEST_F(Drawing, InAWindowAsInABitmap) {
    Make(2, 700000, -600000, {"Frame text in two columns with hyphenation: extraordinarily considerable"});
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "NorvaTextDrawTest";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(0, wc.lpszClassName, "text", WS_POPUP | WS_VISIBLE, 0, 0, 640, 260, nullptr, nullptr,
                                wc.hInstance, nullptr);
    ASSERT_NE(hwnd, nullptr);
    // Lets the messages of the new window run first, so that its own painting does not fall on top
    // of the text later.
    testsupport::PumpMessages();
    CGIContext *ctx = CGIGetDC(hwnd);
    ASSERT_NE(ctx, nullptr);
    RECT all = {0, 0, 640, 260};
    // Dark measures against white, so the window needs the same white ground as the bitmap.
    FillRect(ctx->hdc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ASSERT_EQ(ContinueLayoutAndDraw(object, ctx, CreateLineIterator(object)), TEXT_DRAW_DONE);
    GdiFlush();
    CGIReleaseDC(hwnd, ctx);
    testsupport::DibSurface shot(640, 260), bitmap(640, 260);
    // The capture has to come before DestroyWindow, while the text is still on the screen.
    ASSERT_TRUE(testsupport::CaptureWindow(hwnd, shot));
    shot.saveBmp("window.bmp");
    DestroyWindow(hwnd);
    // The first drawing left the lines valid. Marking them again makes the second call lay out and
    // draw them from the start.
    MarkTextLines(object, 0, 3);
    CGIContext *dib = CGIAttachDC(bitmap.dc());
    ASSERT_EQ(ContinueLayoutAndDraw(object, dib, CreateLineIterator(object)), TEXT_DRAW_DONE);
    CGIDetachDC(dib);
    GdiFlush();
    int differ = 0, ink = 0;
    for (int y = 0; y < 260; ++y)
        for (int x = 0; x < 640; ++x) {
            // Compares dark against light instead of exact colours, as a screen may hold slightly
            // different shades than a DIB section. Up to one pixel in fifty of the ink may differ:
            // 20 for 1000 dark pixels.
            const bool a = Dark(shot, x, y), b = Dark(bitmap, x, y);
            ink += b;
            differ += a != b;
        }
    EXPECT_GT(ink, 500);
    EXPECT_LE(differ, ink / 50) << differ << " of " << ink << " pixels differ";
}

// A view whose mapping scales (and turns y up, as a drawing's window does) shows the
// characters where a frame placed with the same scale on a plain device context shows
// them: upright, in their order and on their line.
TEST_F(Drawing, AMappedViewShowsWhatAPlacedFrameShows) {
    struct Case {
        const char *text;
        int32_t windowExt;  // world units per 96 pixels
        bool yUp;
    } cases[] = {{"Hi!", 254000, true}, {"Wavy Hi! text", 254000, true}, {"Hi!", 127000, true}, {"Hi!", 254000, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.windowExt) + (c.yUp ? " up" : " down"));
        Make(1, 2000000, -600000, {c.text});
        // 254000 units per 96 pixels gives the fixture's own scale. 127000 doubles it, so the
        // 32-pixel type comes out at 64.
        const double scale = 96.0 / c.windowExt;
        // Replaces just the scaling part. The offset of 10 pixels from Make stays and is matched
        // by the viewport origin of the mapped view.
        MtxSetLinear(&object->frames.items[0]->placement, scale, 0, 0, -scale);
        testsupport::DibSurface placed(400, 120), mapped(400, 120);
        CGIContext *ctx = CGIAttachDC(placed.dc());
        ASSERT_EQ(ContinueLayoutAndDraw(object, ctx, CreateLineIterator(object)), TEXT_DRAW_DONE);
        CGIDetachDC(ctx);

        // The same device points: the mapping scales, the placement only turns y when
        // the view's y runs down.
        MtxIdentity(&object->frames.items[0]->placement);
        // One turn of y is needed in total. When the view's y runs up, the negative viewport
        // extent does it; otherwise the placement has to, or the text would stand on its head.
        if (!c.yUp) MtxSetLinear(&object->frames.items[0]->placement, 1, 0, 0, -1);
        MtxSetOffset(&object->frames.items[0]->placement, 0, 0);
        MarkTextLines(object, 0, 3);
        ctx = CGIAttachDC(mapped.dc());
        // Windows takes window and viewport extents into account in the isotropic and anisotropic
        // modes only, so the mode is set before them.
        CGISetMapMode(ctx, MM_ANISOTROPIC);
        CGISetWindowOrg(ctx, 0, 0);
        CGISetWindowExt(ctx, c.windowExt, c.windowExt);
        CGISetViewportOrg(ctx, 10, 10);
        // With y up, a baseline at -84666 units becomes -84666 * -96 / 254000 = 32 pixels, and the
        // viewport origin moves it to row 42, the row the placed frame gives.
        CGISetViewportExt(ctx, 96, c.yUp ? -96 : 96);
        ASSERT_EQ(ContinueLayoutAndDraw(object, ctx, CreateLineIterator(object)), TEXT_DRAW_DONE);
        CGIDetachDC(ctx);
        GdiFlush();
        if (c.yUp) mapped.saveBmp("mapped.bmp");
        int differ = 0, ink = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 400; ++x) {
                ink += Dark(placed, x, y);
                differ += Dark(placed, x, y) != Dark(mapped, x, y);
            }
        ASSERT_GT(ink, 40);
        EXPECT_LE(differ, ink / 20) << differ << " of " << ink << " pixels differ";
        // Make overwrites the pointer, so each case frees its object. The null keeps TearDown from
        // freeing it a second time.
        DestroyTextObject(object);
        object = nullptr;
    }
}

// Compares the dots that fill a tab with dots drawn by GDI at computed places, and checks that a
// spacing of -1 gives none.
TEST_F(Drawing, TabLeadersOnTheirGrid) {
    for (int spacing : {1, -1}) {
        Make(1, 2000000, -400000, {"A\tB"});
        // Make has just rebuilt the override, so the tab settings are added after it. The
        // paragraph is then measured again, since the stop decides how wide the tab is.
        override_.groupMask |= TF_TABS;
        override_.tabs.stopCount = 1;
        override_.tabs.stops[0] = {1, 0, 1000000};
        override_.tabs.leaderChar = '.';
        override_.tabs.leaderSpacing = static_cast<int16_t>(spacing);
        TextParagraph *p = object->paragraphs.items[0];
        p->Measure(0, p->charCount - 1);
        testsupport::DibSurface engine(700, 120), reference(700, 120);
        CGIContext *ctx = CGIAttachDC(engine.dc());
        ASSERT_EQ(ContinueLayoutAndDraw(object, ctx, CreateLineIterator(object)), TEXT_DRAW_DONE);
        CGIDetachDC(ctx);
        engine.saveBmp(spacing > 0 ? "leaders.bmp" : "noleaders.bmp");
        const TextLineRecord *l = object->lines.items[0];
        TextStyleAccess s(p, p->styleNumber);
        const TextJustify j = {l->justification[0], l->justification[1], l->justification[2]};
        // Cell 0 is the letter and cell 1 the tab, so the leaders belong between the ends of these
        // two advances.
        const int32_t tabStart = l->x + p->GetCharAdvance(0, j, s.Get());
        const int32_t tabEnd = tabStart + p->GetCharAdvance(1, j, s.Get());
        EXPECT_EQ(tabEnd - l->x, 1000000) << "the tab reaches its stop";
        // The reference: the leaders on the grid anchored at the tab's end.
        const int32_t step = (spacing + 1) * p->CellEntry(1)->leaderCharWidth;
        std::vector<POINT> grid;
        // A step of 0 would never bring the loop to its end. The loop runs backwards from the
        // tab's end: from 50000 to 1000000 with a step of 100000 the dots stand at 900000 down to
        // 100000, nine in all.
        if (step > 0)
            for (int32_t g = tabEnd - step; g > tabStart; g -= step) grid.push_back(Device(g, l->baseline));
        const int leaders = static_cast<int>(grid.size());
        DrawPlain(reference, grid, '.');
        // The box starts 10000 units, nearly 4 pixels, behind the first letter and ends 2000 units
        // before the second, so that their ink is not counted as leaders.
        const POINT a = Device(tabStart + 10000, l->baseline + l->height), b = Device(tabEnd - 2000, l->baseline - l->depth);
        const int got = DarkIn(engine, a.x, a.y, b.x, b.y), want = DarkIn(reference, a.x, a.y, b.x, b.y);
        if (spacing > 0) {
            EXPECT_GT(leaders, 5);
            EXPECT_GT(want, 0);
            // Allows a tenth of the ink plus two pixels, room for smoothing but not for missing
            // dots when there are many.
            EXPECT_LE(std::abs(got - want), want / 10 + 2) << "leader ink " << got << " against " << want;
        } else {
            EXPECT_EQ(got, 0) << "a step of 0 draws no leaders";
        }
        DestroyTextObject(object);
        object = nullptr;
    }
}

TEST_F(Drawing, MarkersForInvisibleCharacters) {
    // Each marker sits in the box of the character it stands for (or, after the line's
    // last character, in a box one cell wide), drawn as the plain call draws its code.
    const struct {
        const char *text;
        uint32_t flags;
        int32_t at;     // the marked character, or the character the marker follows
        bool after;     // the marker follows the character
        char code;      // 0: no marker expected
    } cases[] = {
        {"a b", FRAME_SHOW_SPACES, 1, false, '\xB7'},  {"a b", FRAME_SHOW_TABS | FRAME_SHOW_FRAME_BREAKS, 1, false, 0},
        {"A\tB", FRAME_SHOW_TABS, 1, false, '\x9B'},  {"A\tB", FRAME_SHOW_SPACES, 1, false, 0},
        {"ab", FRAME_SHOW_FREE_BREAKS, 1, true, '\xB6'}, {"ab", FRAME_SHOW_SPACES, 1, true, 0},
        {"ab\rcd", FRAME_SHOW_FRAME_BREAKS, 1, true, '\xAB'}, {"ab\rcd", FRAME_SHOW_FREE_BREAKS, 1, true, 0},
    };
    // Each marker case is paired with one that sets other flags on the same text and expects no
    // ink, so a marker drawn under the wrong flag is caught as well as a missing one.
    for (const auto &c : cases) {
        Make(1, 2000000, -400000, {c.text});
        override_.groupMask |= TF_TABS;
        override_.tabs.stopCount = 1;
        override_.tabs.stops[0] = {0, 0, 1000000};
        object->frameRecord->frameFlags |= c.flags;
        TextParagraph *p = object->paragraphs.items[0];
        p->Measure(0, p->charCount - 1);
        MarkTextLines(object, 0, 3);
        testsupport::DibSurface engine(700, 160), reference(700, 160);
        CGIContext *ctx = CGIAttachDC(engine.dc());
        ASSERT_EQ(ContinueLayoutAndDraw(object, ctx, CreateLineIterator(object)), TEXT_DRAW_DONE);
        CGIDetachDC(ctx);
        const TextLineRecord *l = object->lines.items[0];
        ASSERT_GE(l->lastChar, c.at) << c.text;
        TextStyleAccess s(p, p->styleNumber);
        const TextJustify j = {l->justification[0], l->justification[1], l->justification[2]};
        int32_t x0 = l->x;
        // Adds up the advances before the marked character to find the left edge of its box.
        for (int32_t i = 0; i < c.at; ++i) x0 += p->GetCharAdvance(i, j, s.Get());
        const int32_t w = p->GetCharAdvance(c.at, j, s.Get());
        if (c.after) x0 += w;
        // Behind the line's last character there is no advance to measure, so the box takes the
        // width of cell 0. The text is in a single fixed-width font, which makes that one cell.
        const int32_t x1 = x0 + (c.after ? p->GetCharAdvance(0, j, s.Get()) : w);
        // Tabs are marked at their middle, the rest at their pen position.
        const int32_t mx = c.text[c.at] == '\t' && !c.after ? x0 + w / 2 : x0;
        if (c.code) DrawPlain(reference, {Device(mx, l->baseline)}, c.code);
        // Pulls the box in by 3000 units, just over one pixel, on either side to keep out the
        // edges of the neighbouring glyphs.
        const POINT a = Device(x0 + 3000, l->baseline + l->height), b = Device(x1 - 3000, l->baseline - l->depth);
        const int got = DarkIn(engine, a.x, a.y, b.x, b.y), want = DarkIn(reference, a.x, a.y, b.x, b.y);
        if (c.code) {
            EXPECT_GT(want, 0) << c.text << " " << c.flags;
            // An eighth of the ink plus three pixels may differ: with 24 dark pixels expected, 21
            // to 27 would be too strict and 18 to 30 passes.
            EXPECT_LE(std::abs(got - want), want / 8 + 3) << c.text << " " << c.flags << ": " << got << " against " << want;
        } else {
            EXPECT_EQ(got, 0) << c.text << " " << c.flags;
        }
        DestroyTextObject(object);
        object = nullptr;
    }
}

TEST_F(Drawing, UnderlineUnderTheWholeRun) {
    Make(1, 2000000, -400000, {"Under lined"});
    TextParagraph *p = object->paragraphs.items[0];
    {
        TextStyleAccess s(p, p->styleNumber);
        TextFormatRecord u = texttest::Record(TF_STYLE_UNDERLINE);
        // The kind of underline sits in the three bits from bit 18 up.
        u.font.styleWord = 1u << 18;  // single, under the spaces too
        for (int32_t i = 0; i < p->charCount; ++i) ASSERT_TRUE(p->ApplyFormatToCell(i, &u, s.Get(), 0));
    }
    p->Measure(0, p->charCount - 1);
    testsupport::DibSurface engine(700, 120), reference(700, 120);
    CGIContext *ctx = CGIAttachDC(engine.dc());
    ASSERT_EQ(ContinueLayoutAndDraw(object, ctx, CreateLineIterator(object)), TEXT_DRAW_DONE);
    CGIDetachDC(ctx);
    engine.saveBmp("underline.bmp");
    const TextLineRecord *l = object->lines.items[0];
    TextStyleAccess s(p, p->styleNumber);
    const TextDecorationLine &row = s.Get()->decorations[0];
    // A set flag means that the decoration's numbers are already text units. Otherwise they are
    // millionths of the type size: 100000 gives about 8467 units for a size of 84666.
    auto units = [&](int32_t v) { return row.flag ? v : TextRound(static_cast<double>(v) * 84666 / 1000000.0); };
    const TextJustify j = {l->justification[0], l->justification[1], l->justification[2]};
    int32_t x1 = l->x;
    for (int32_t i = 0; i < p->charCount; ++i) x1 += p->GetCharAdvance(i, j, s.Get());
    // y runs up, so the thickness is subtracted to reach the lower edge of the bar.
    const int32_t top = l->baseline + units(row.offset), bottom = top - units(row.thickness);
    ASSERT_LT(bottom, top);
    const POINT a = Device(l->x, top), b = Device(x1, bottom);
    // The bar below the glyphs: the same rows and columns as a plain rectangle there.
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    HGDIOBJ old = SelectObject(reference.dc(), black);
    // Without a pen Rectangle fills one pixel less to the right and at the bottom, which is why 1
    // is added to both ends: from 10 to 20 it fills columns 10 to 19.
    SelectObject(reference.dc(), GetStockObject(NULL_PEN));
    Rectangle(reference.dc(), a.x, a.y, b.x + 1, b.y + 1);
    SelectObject(reference.dc(), old);
    const POINT below = Device(0, l->baseline - 1000);
    // The words have no letters that reach below the baseline, so dark pixels from this row down
    // belong to the bar. Starting at most three rows above the expected top still shows a bar that
    // sits slightly too high.
    const int from = std::max<int>(below.y + 1, a.y - 3);
    auto rows = [&](const testsupport::DibSurface &surface, int *first, int *last, int *left, int *right) {
        *first = 1 << 20, *last = -1, *left = 1 << 20, *right = -1;
        GdiFlush();
        for (int y = from; y < surface.height(); ++y)
            for (int x = 0; x < surface.width(); ++x)
                if (Dark(surface, x, y)) {
                    *first = std::min(*first, y), *last = std::max(*last, y);
                    *left = std::min(*left, x), *right = std::max(*right, x);
                }
    };
    int e[4], r[4];
    rows(engine, &e[0], &e[1], &e[2], &e[3]);
    rows(reference, &r[0], &r[1], &r[2], &r[3]);
    ASSERT_GE(r[1], 0);
    // The order is first row, last row, left and right. One pixel of rounding is allowed for each.
    for (int k = 0; k < 4; ++k) EXPECT_LE(std::abs(e[k] - r[k]), 1) << k;
}

TEST_F(Drawing, LightFillsDrawLightGreyAndGuidesAreDotted) {
    Make(2, 700000, -400000, {"Light text"});
    WFillHandle fill(1, nullptr);
    ClrColor light = {};
    light.model = CLR_RGB;
    // Nearly white, but not white. The checks below want it drawn as 192 grey and want no pixel
    // left in the fill's own shade.
    light.comp[CLR_RED] = light.comp[CLR_GREEN] = light.comp[CLR_BLUE] = 250;
    fill.SetUniformColor(&light);
    override_.groupMask |= TF_FILL;
    override_.fill = &fill;
    object->frameRecord->editMode = 1;
    object->editState->editFlags |= 0x100;  // guides shown in edit mode 1
    testsupport::DibSurface s(640, 200);
    CGIContext *ctx = CGIAttachDC(s.dc());
    ASSERT_EQ(ContinueLayoutAndDraw(object, ctx, CreateLineIterator(object)), TEXT_DRAW_DONE);
    CGIDetachDC(ctx);
    s.saveBmp("light.bmp");
    const TextLineRecord *l = object->lines.items[0];
    // The box runs from the line's top to its baseline, so it holds the letters and not the
    // frame's guides below.
    const POINT a = Device(l->x, l->baseline + l->height), b = Device(l->x + l->width, l->baseline);
    EXPECT_GT(s.count(RGB(192, 192, 192), a.x, a.y, b.x, b.y + 1), 20);
    EXPECT_EQ(s.count(RGB(250, 250, 250)), 0);
    // The frame's top edge is a dotted guide: runs of at most 3 dark pixels.
    const POINT top = Device(0, 0), right = Device(700000 * 2 + 50000, 0);
    // run is the length of the current dark stretch and falls back to 0 on a white pixel, so
    // longest ends as the longest dash.
    int run = 0, longest = 0, dark = 0;
    for (int x = top.x; x < right.x; ++x) {
        run = Dark(s, x, top.y) ? run + 1 : 0;
        dark += run > 0;
        longest = std::max(longest, run);
    }
    // Three on and three off makes about half the pixels dark. Asking for more than a third shows
    // that the guide runs along the whole edge and is not one stray dash.
    EXPECT_GT(dark, (right.x - top.x) / 3);
    EXPECT_LE(longest, 3);
}

// Calls ApplyOverrideToFontRequest directly, without drawing. The table gives the edit mode, the
// groups set in the override and the bullet argument, then which parts of the request must change.
TEST_F(Drawing, TheOverrideOfAnEditModeOnAFontRequest) {
    Make(1, 2000000, -400000, {"x"});
    const int other = fmtest::FaceIndex("DejaVu Sans");
    ASSERT_GE(other, 0);
    // Mode 0 changes nothing, and modes 1, 2 and 3 take over the groups present in the mask. With
    // the bullet argument set, size and angle still apply but face and underline stay as
    // requested.
    const struct {
        uint32_t mode, groups;
        int bullet;
        bool face, size, angle, underline;
    } cases[] = {
        {0, TF_FACE | TF_SIZE | TF_ANGLE | TF_STYLE_UNDERLINE, 0, false, false, false, false},
        {1, TF_FACE | TF_SIZE | TF_ANGLE | TF_STYLE_UNDERLINE, 0, true, true, true, true},
        {1, TF_FACE | TF_SIZE | TF_ANGLE | TF_STYLE_UNDERLINE, 1, false, true, true, false},
        {2, TF_SIZE, 0, false, true, false, false},
        {3, TF_STYLE_UNDERLINE, 0, false, false, false, true},
    };
    for (const auto &c : cases) {
        // Replaces the contents, not the address, so the frame record set up by Make still points
        // at the current case.
        override_ = texttest::Record(c.groups);
        override_.font.face = other;
        override_.font.size = 300000;
        // Underline kind 2, where the request has 0, so that the shifted and masked comparison
        // below can tell whether it was taken over.
        override_.font.styleWord = 0x40 | (2u << 18);
        override_.charAngle = 45000000;
        object->frameRecord->editMode = c.mode;
        TextFontRecord request = {};
        request.face = face;
        request.size = 84666;
        request.styleWord = 0x40;
        int32_t angle = 0;
        ApplyOverrideToFontRequest(object, &request, &angle, c.bullet);
        EXPECT_EQ(request.face, c.face ? other : face) << c.mode << " " << c.groups;
        EXPECT_EQ(request.size, c.size ? 300000 : 84666) << c.mode << " " << c.groups;
        EXPECT_EQ(angle, c.angle ? 45000000 : 0) << c.mode << " " << c.groups;
        EXPECT_EQ((request.styleWord >> 18) & 7, c.underline ? 2u : 0u) << c.mode << " " << c.groups;
    }
    // Without an active override nothing changes, whatever the mode.
    object->frameRecord->frameFlags &= ~FRAME_ACTIVE_OVERRIDE;
    TextFontRecord request = {};
    request.face = face;
    request.size = 84666;
    // Starts at 7 instead of 0, because a call that wrongly reset the angle would otherwise go
    // unnoticed.
    int32_t angle = 7;
    ApplyOverrideToFontRequest(object, &request, &angle, 0);
    EXPECT_EQ(request.face, face);
    EXPECT_EQ(request.size, 84666);
    EXPECT_EQ(angle, 7);
}

int g_hiddenFrameId = 0;
// Client callback that answers the question whether a frame is drawn: data[1] holds the frame's
// id, and a 0 written to data[0] hides it. Other questions and other frames pass through
// unchanged.
int HideOneFrame(void *, uint32_t, uint32_t code, int32_t *data) {
    if (code == TEXT_ASK_DRAW_FRAME && data[1] == g_hiddenFrameId) data[0] = 0;
    return 1;
}

TEST_F(Drawing, RunLinesLayOutFirstAndDrawInCopyModeWhenAsked) {
    Make(1, 2000000, -400000, {"Under lined"});
    TextParagraph *p = object->paragraphs.items[0];
    {
        TextStyleAccess s(p, p->styleNumber);
        TextFormatRecord u = texttest::Record(TF_STYLE_UNDERLINE);
        u.font.styleWord = 1u << 18;
        for (int32_t i = 0; i < p->charCount; ++i) ASSERT_TRUE(p->ApplyFormatToCell(i, &u, s.Get(), 0));
    }
    p->Measure(0, p->charCount - 1);
    // The reference: laid out and drawn line by line.
    testsupport::DibSurface reference(700, 120);
    CGIContext *ctx = CGIAttachDC(reference.dc());
    ASSERT_EQ(ContinueLayoutAndDraw(object, ctx, CreateLineIterator(object)), TEXT_DRAW_DONE);
    CGIDetachDC(ctx);
    // A copy, since the loop below lays the lines out again.
    const TextLineRecord line = *object->lines.items[0];
    const POINT below = Device(line.x, line.baseline - 2000), bottom = Device(line.x, line.baseline - line.depth);
    // Drawn again from nothing laid out, on contexts whose raster operation draws
    // nothing: with the copy flag everything comes out, without it the bars (drawn as
    // polygons, which follow the raster operation) stay away.
    for (int copy : {1, 0}) {
        MarkTextLines(object, 0, 3);
        // Makes sure that nothing is laid out, or the later check that the call does the layout
        // itself would prove nothing.
        ASSERT_LT(object->editState->lastValidLine, 0);
        testsupport::DibSurface s(700, 120);
        ctx = CGIAttachDC(s.dc());
        // R2_NOP leaves the destination as it is for shapes drawn with pens and brushes. Glyph
        // drawing does not follow this setting, so the bars show whether the copy mode was set.
        SetROP2(s.dc(), R2_NOP);
        EXPECT_EQ(DrawTextRunLines(object, ctx, 0, 0, 0, copy, 0), TEXT_DRAW_DONE);
        EXPECT_EQ(GetROP2(s.dc()), R2_NOP) << "the raster operation is restored";
        CGIDetachDC(ctx);
        EXPECT_GE(object->editState->lastValidLine, 0) << "laid out first";
        // Counts from just under the baseline to the line's depth, where this text has no glyph
        // ink and only the underline can be dark.
        const int bars = DarkIn(s, 0, below.y + 1, 700, bottom.y + 1);
        if (copy) {
            s.saveBmp("runlines.bmp");
            int differ = 0;
            for (int y = 0; y < 120; ++y)
                for (int x = 0; x < 700; ++x) differ += Dark(s, x, y) != Dark(reference, x, y);
            EXPECT_EQ(differ, 0);
            EXPECT_GT(bars, 20);
        } else {
            EXPECT_EQ(bars, 0);
        }
    }
    // A frame the client hides, and one past the end, draw nothing.
    object->frames.items[0]->frameId = 7;
    g_hiddenFrameId = 7;
    env.env.descriptor.callback = HideOneFrame;
    MarkTextLines(object, 0, 3);
    testsupport::DibSurface hidden(700, 120);
    ctx = CGIAttachDC(hidden.dc());
    EXPECT_EQ(DrawTextRunLines(object, ctx, 0, 0, 0, 1, 0), TEXT_DRAW_DONE);
    // Frame index 1 is one past the only frame. The call has to report that it is done instead of
    // failing.
    EXPECT_EQ(DrawTextRunLines(object, ctx, 1, 0, 0, 1, 0), TEXT_DRAW_DONE);
    CGIDetachDC(ctx);
    // Removes the callback again, so that it is not asked while the object is taken down.
    env.env.descriptor.callback = nullptr;
    EXPECT_EQ(DarkIn(hidden, 0, 0, 700, 120), 0);
    // The hidden frame must be skipped before the layout step, not merely before painting.
    EXPECT_LT(object->editState->lastValidLine, 0) << "a hidden frame is not laid out";
}

TEST_F(Drawing, DraggedCharactersDrawAsOutlinesAtTheirPendingPlace) {
    Make(1, 2000000, -400000, {"HH"});
    ASSERT_TRUE(EnsureTextLayout(object, 0));
    TextParagraph *p = object->paragraphs.items[0];
    const TextLineRecord *l = object->lines.items[0];
    const int32_t advance = p->Cell(0)->advance;
    // The whole-number division gives 2645 units per pixel, so the shift is 79350 units, just
    // under 30 pixels. The y shift is negative because down is negative in text units.
    const int32_t shiftX = 254000 / 96 * 30, shiftY = -254000 / 96 * 12;  // 30 pixels right, 12 down
    // Marks the second H alone. The first stays unmarked and serves as the check that characters
    // outside the drag are not drawn here.
    p->Cell(1)->cellFlags |= CELL_SHAPING_MARK;
    p->paraFlags |= PARA_SHIFT_PENDING;
    p->pendingShiftX = shiftX;
    p->pendingShiftY = shiftY;
    object->frameRecord->editMode = 3;
    testsupport::DibSurface engine(300, 120), reference(300, 120);
    CGIContext *ctx = CGIAttachDC(engine.dc());
    // Selects a known pen, so that the check after the call can tell whether the engine put back
    // what it found.
    HGDIOBJ oldPen = SelectObject(engine.dc(), GetStockObject(BLACK_PEN));
    EXPECT_EQ(DrawTextLines(object, ctx, 0, 0, 0, 0), TEXT_DRAW_DONE);
    EXPECT_EQ(GetCurrentObject(engine.dc(), OBJ_PEN), GetStockObject(BLACK_PEN)) << "the caller's pen";
    SelectObject(engine.dc(), oldPen);
    CGIDetachDC(ctx);
    engine.saveBmp("dragged.bmp");
    p->paraFlags &= ~PARA_SHIFT_PENDING;
    // The reference: the second H's outline path, stroked by the system, at the place
    // the drag puts it.
    const POINT at = Device(l->x + advance + shiftX, l->baseline + shiftY);
    DrawPlain(reference, {at}, 'H', true);
    reference.saveBmp("dragged_reference.bmp");
    // Gives both the box and the number of dark pixels: the box shows the place, the count tells
    // an outline from a filled glyph of the same size.
    auto box = [](const testsupport::DibSurface &s, int *ink) {
        GdiFlush();
        RECT r = {1 << 20, 1 << 20, -1, -1};
        *ink = 0;
        for (int y = 0; y < s.height(); ++y)
            for (int x = 0; x < s.width(); ++x)
                if (Dark(s, x, y)) {
                    ++*ink;
                    r.left = std::min<LONG>(r.left, x), r.right = std::max<LONG>(r.right, x);
                    r.top = std::min<LONG>(r.top, y), r.bottom = std::max<LONG>(r.bottom, y);
                }
        return r;
    };
    int inkEngine = 0, inkReference = 0;
    const RECT e = box(engine, &inkEngine), r = box(reference, &inkReference);
    ASSERT_GT(inkReference, 20);
    EXPECT_LE(std::abs(e.left - r.left), 1);
    EXPECT_LE(std::abs(e.right - r.right), 1);
    EXPECT_LE(std::abs(e.top - r.top), 1);
    EXPECT_LE(std::abs(e.bottom - r.bottom), 1);
    // A filled H would cover the same box but hold far more ink than its outline, so a limit of
    // one fifth tells them apart.
    EXPECT_LE(std::abs(inkEngine - inkReference), inkReference / 5) << inkEngine << " against " << inkReference;
    // Nothing where the characters stand undragged: the first is not dragged, the
    // second has moved away.
    const POINT a = Device(l->x, l->baseline + l->height), b = Device(l->x + 2 * advance, l->baseline - l->depth);
    // The box covers both undragged places. Its right side is held 2 pixels short of the dragged
    // glyph, in case the two areas overlap.
    EXPECT_EQ(DarkIn(engine, a.x, a.y, std::min<LONG>(b.x, at.x - 2), b.y), 0);
}

TEST_F(Drawing, ATurnedRunTurnsAsThePlainCallTurnsIt) {
    // Characters turned by a quarter turn (counter-clockwise, y up) come out as the
    // plain call draws them with an escapement of 90 degrees.
    Make(1, 2000000, -600000, {"Lj"});
    TextParagraph *p = object->paragraphs.items[0];
    {
        TextStyleAccess s(p, p->styleNumber);
        TextFormatRecord r = texttest::Record(TF_ANGLE);
        // Angles are in millionths of a degree here, against tenths of a degree in the LOGFONT
        // below: 90000000 and 900 are the same quarter turn.
        r.charAngle = 90000000;
        for (int32_t i = 0; i < p->charCount; ++i) ASSERT_TRUE(p->ApplyFormatToCell(i, &r, s.Get(), 0));
    }
    p->Measure(0, p->charCount - 1);
    MarkTextLines(object, 0, 3);
    testsupport::DibSurface engine(300, 200), reference(300, 200);
    CGIContext *ctx = CGIAttachDC(engine.dc());
    ASSERT_EQ(ContinueLayoutAndDraw(object, ctx, CreateLineIterator(object)), TEXT_DRAW_DONE);
    CGIDetachDC(ctx);
    engine.saveBmp("turned.bmp");
    const TextLineRecord *l = object->lines.items[0];
    LOGFONTA lf = {};
    lf.lfHeight = -static_cast<LONG>(84666 * kScale + 0.5);
    // In GDI's default graphics mode escapement and orientation have to be equal, so both are set.
    lf.lfEscapement = lf.lfOrientation = 900;
    std::strcpy(lf.lfFaceName, "DejaVu Sans Mono");
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ oldFont = SelectObject(reference.dc(), font);
    SetTextAlign(reference.dc(), TA_BASELINE | TA_LEFT);
    SetBkMode(reference.dc(), TRANSPARENT);
    TextStyleAccess s(p, p->styleNumber);
    const TextJustify j = {l->justification[0], l->justification[1], l->justification[2]};
    int32_t x = l->x;
    for (int32_t i = 0; i < p->charCount; ++i) {
        POINT q;
        // A turned character does not start at the plain pen position on the baseline. The
        // paragraph is asked for the point of each character, and that point is then mapped to the
        // device.
        p->GetCharPosition(i, i, i + 1, x, l->baseline, j, &q, 1, 0);
        const POINT d = Device(q.x, q.y);
        const char c = static_cast<char>(p->Cell(i)->code);
        ExtTextOutA(reference.dc(), d.x, d.y, 0, nullptr, &c, 1, nullptr);
        // The line itself is not turned, so the pen still moves along x by the normal advance.
        x += p->GetCharAdvance(i, j, s.Get());
    }
    SelectObject(reference.dc(), oldFont);
    DeleteObject(font);
    reference.saveBmp("turned_reference.bmp");
    int differ = 0, ink = 0;
    for (int y = 0; y < 200; ++y)
        for (int xx = 0; xx < 300; ++xx) {
            ink += Dark(reference, xx, y);
            differ += Dark(engine, xx, y) != Dark(reference, xx, y);
        }
    ASSERT_GT(ink, 50);
    // Turned glyphs are smoothed differently at their edges, so up to a quarter of the ink may
    // differ.
    EXPECT_LE(differ, ink / 4) << differ << " of " << ink;
}

}  // namespace
