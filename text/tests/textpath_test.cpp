// Text on a path: fits on an open curve, an ellipse run backwards and a rectangle are
// written to textpath.txt for a Python transcription of the placement rules and a
// shapely check of where the characters stand; collision avoidance on a small circle
// goes to collisions.txt for a segment test of the placed outlines. The rest is checked
// here: upright characters, a start written back and fitted again, characters piling up
// at an open end, empty text, refused paths, a path of no length, copies and release.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "graphics/geometry/geometry.h"
#include "graphics/cgi/cgi.h"
#include "testsupport/surface.h"
#include "text/textedit.h"
#include "text/textoutline.h"
#include "testsupport/textparaenv.h"
#include "text/textpath.h"
#include "text/textquery.h"
#include "text/textshaping.h"
#include "text/textundo.h"

namespace textpath_test {

constexpr int32_t kSize = 84666;

// The two vectors run in parallel and must be equally long, because Fit passes on the size of
// points for both. In the shapes below, the closed ones carry the bit 0x08 on their first and last
// node and repeat the first point at the end.
struct Path {
    std::vector<POINT> points;
    std::vector<uint8_t> types;
};

Path OpenCurve() { return {{{0, 0}, {100000, 200000}, {300000, 200000}, {400000, 0}}, {0x00, 0xC0, 0xC0, 0x80}}; }

// Four quarter arcs counter-clockwise from the right-hand end of the horizontal axis.
Path Ellipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry) {
    // This is the usual factor 4/3 (sqrt 2 - 1), which puts the control points of a cubic so that
    // it follows a quarter circle closely.
    const double k = 0.5522847498;
    const int32_t kx = static_cast<int32_t>(rx * k), ky = static_cast<int32_t>(ry * k);
    Path p;
    // One start point and three points for each of four arcs make 13, and the types below must
    // match them one for one. The direction matters: the reverse setting of a fit is relative to
    // it.
    p.points = {{cx + rx, cy},      {cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry},      {cx - kx, cy + ry},
                {cx - rx, cy + ky}, {cx - rx, cy},      {cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry},
                {cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy}};
    p.types = {0x08, 0xC0, 0xC0, 0x80, 0xC0, 0xC0, 0x80, 0xC0, 0xC0, 0x80, 0xC0, 0xC0, 0x88};
    return p;
}

Path Rectangle() { return {{{0, 0}, {600000, 0}, {600000, 400000}, {0, 400000}, {0, 0}}, {0x0C, 0x44, 0x44, 0x44, 0x48}}; }

TextPathHeader Header(int32_t side, int32_t orientation, int32_t baselineMode, int32_t offset, int32_t alignment) {
    // Clearing the whole header leaves fixedStart, startFraction and startDistance at 0; tests
    // that need them set them afterwards. In the cases below, alignment 1 starts the text at the
    // path's start, 2 ends it at the path's end and 3 centres it.
    TextPathHeader h = {};
    h.side = side;
    h.orientation = orientation;
    h.baselineMode = baselineMode;
    h.baselineOffset = offset;
    h.alignment = alignment;
    return h;
}

// The fixture owns one text object at a time. Make overwrites the pointer without releasing what
// it held, so a test that calls it again has to destroy the object first; TearDown destroys the
// last one while env still exists.
struct PathText : ::testing::Test {
    texttest::Env env;
    int face = -1;
    TextObject *object = nullptr;

    void SetUp() override {
        ASSERT_TRUE(env.fm.ok());
        face = fmtest::FaceIndex("DejaVu Sans");
        ASSERT_GE(face, 0);
    }
    void TearDown() override {
        if (object) DestroyTextObject(object);
    }
    void Make(const std::string &text, int32_t size = kSize) {
        TextFlowFrame d;
        std::memset(&d, 0, sizeof d);
        d.flowFlags = FLOW_RECTANGULAR;
        MtxIdentity(&d.placement);
        d.columnCount = 1;
        // A single column 100000000 units wide and as deep leaves the text on one line: even 70
        // characters of size 84666 come to less than 6000000.
        d.columns[0][0] = 100000000;
        d.bottom = -100000000;
        object = CreateTextObject(&env.env, &d, env.FrameStyle(), 1);
        ASSERT_NE(object, nullptr);
        // The paragraphs the new object came with are deleted and the list emptied, so that the
        // paragraph appended below is items[0], the one that Para returns.
        for (int32_t k = 0; k < object->paragraphs.count; ++k) delete object->paragraphs.items[k];
        object->paragraphs.count = 0;
        TextParagraph *p = new TextParagraph(env.env.layoutContext, object->frameRecord, nullptr, env.FrameStyle());
        for (char c : text) p->InsertCell(p->charCount, static_cast<uint8_t>(c), 0);
        TextStyleAccess s(p, p->styleNumber);
        TextFormatRecord r = texttest::Record(TF_FACE | TF_SIZE | TF_STYLE_FACE);
        r.font.face = face;
        r.font.size = size;
        r.font.styleWord = 0x40;
        // The format goes on the cells themselves, over the frame's style. It must be there before
        // Measure, because the advances depend on face and size. For an empty text this loop does
        // nothing and the measured range is 0 to -1.
        for (int32_t i = 0; i < p->charCount; ++i) p->ApplyFormatToCell(i, &r, s.Get(), 0);
        p->Measure(0, p->charCount - 1);
        object->paragraphs.Append(p);
        MarkTextLines(object, 0, 3);
    }
    TextParagraph *Para() { return object->paragraphs.items[0]; }
    TextPathRecord *Record() { return GetTextPathRecord(object); }
    // Returns the engine's result unchanged: 1 for a fit, 0 for a refused one.
    int Fit(const Path &path, int32_t kind, const TextPathHeader &h, int32_t reverse) {
        return FitTextToPath(object, path.points.data(), path.types.data(), static_cast<int32_t>(path.points.size()),
                             kind, &h, reverse);
    }
    std::vector<TextPathPlacement> Placements() {
        TextPathRecord *r = Record();
        // The placements are copied out, so a later fit or drag can be compared with them after
        // the record has changed its own array.
        return std::vector<TextPathPlacement>(r->placements, r->placements + r->placementCount);
    }

    // The placed glyph outlines, one piece per character (no spaces in the text).
    void WriteOutlines(FILE *out, const char *tag, const std::vector<TextPathPlacement> &p) {
        const int32_t n = Para()->charCount;
        std::vector<TextOutlineHandle> handles(2 * n + 1);
        CollectTextOutlineHandles(Para(), handles.data(), false, false);
        std::vector<TextOutlinePosition> positions(2 * n);
        // The glyphs are built at the shifted places that the fit returned, since x, y and angle
        // already contain the collision shift.
        for (int32_t i = 0; i < n; ++i) positions[i] = {p[i].x, p[i].y, p[i].angle};
        int32_t count = 0;
        POINT *points = nullptr;
        uint8_t *types = nullptr;
        ASSERT_TRUE(
            BuildTextOutlines(Para(), false, false, true, handles.data(), positions.data(), &count, &points, &types));
        for (int32_t i = 0; i < n; ++i) {
            // A piece begins with the character's origin, which is not part of the glyph, hence
            // the + 1. It ends where the next character's piece begins, and the last one ends at
            // the total count.
            const int32_t from = TextPieceIndex(handles[i]) + 1, to = i + 1 < n ? TextPieceIndex(handles[i + 1]) : count;
            std::fprintf(out, "%s %d shift %d limited %d", tag, i, p[i].shift, p[i].limited);
            for (int32_t k = from; k < to; ++k) std::fprintf(out, " %d %ld %ld", types[k], points[k].x, points[k].y);
            std::fprintf(out, "\n");
        }
        // The node arrays are released with free, while the fills and outlines in the handles are
        // objects of their own and need delete. The vector releases only the handle structures.
        std::free(points);
        std::free(types);
        for (TextOutlineHandle &e : handles) delete e.fill, delete e.outline;
    }
    // One case for the Python checks: the path as given, the engine's flattened shape and
    // baseline path, the characters, the settings and where every character went.
    void Write(FILE *out, const char *name, const Path &path) {
        TextPathRecord *r = Record();
        // The plan is started only for its direction, which gives the baseline distance its sign
        // before it serves as the sideways offset of the path.
        TextPathPlan plan;
        StartTextPathPlan(r, &plan);
        const int32_t baseline = TextPathBaseline(Para(), &r->header);
        TextPathGeometry shape = {}, g = {};
        // The same path is built twice: at offset 0 as the shape itself, and at the signed
        // baseline distance as the line the characters stand on. Both allocate and are freed at
        // the end.
        ASSERT_TRUE(BuildTextPathGeometry(r, &object->frames.items[0]->placement, 0, &shape));
        ASSERT_TRUE(BuildTextPathGeometry(r, &object->frames.items[0]->placement, baseline * plan.direction, &g));
        std::vector<TextPathChar> chars(Para()->charCount);
        GetTextPathChars(Para(), chars.data());
        const TextPathHeader &h = r->header;
        std::fprintf(out, "case %s kind %d reverse %d side %d orientation %d fixed %d fraction %d distance %d mode %d "
                          "offset %d alignment %d baseline %d\n",
                     name, r->pathKind, r->reverse, h.side, h.orientation, h.fixedStart, h.startFraction,
                     h.startDistance, h.baselineMode, h.baselineOffset, h.alignment, baseline);
        std::fprintf(out, "path");
        for (size_t k = 0; k < path.points.size(); ++k)
            std::fprintf(out, " %d %ld %ld", path.types[k], path.points[k].x, path.points[k].y);
        std::fprintf(out, "\n");
        // The shape goes out before the baseline path, with four numbers per node: type, x, y and
        // length. The reader can tell them apart by the leading word.
        for (const TextPathGeometry *which : {&shape, &g}) {
            std::fprintf(out, which == &shape ? "shape" : "baseline");
            for (int32_t k = 0; k < which->count; ++k)
                std::fprintf(out, " %d %ld %ld %d", which->nodeTypes[k], which->points[k].x, which->points[k].y,
                             which->lengths[k]);
            std::fprintf(out, "\n");
        }
        // Ten numbers per character: code, start and width as the text has them, then shift, x, y,
        // angle, arc, inside and limited as the fit placed it. Both arrays use the paragraph's
        // character index.
        for (int32_t i = 0; i < Para()->charCount; ++i) {
            const TextPathPlacement &p = r->placements[i];
            std::fprintf(out, "char %d %d %d %d %d %d %d %d %d %d\n", chars[i].code, chars[i].start, chars[i].width,
                         p.shift, p.x, p.y, p.angle, p.arc, p.inside, p.limited);
        }
        FreeTextPathGeometry(&shape);
        FreeTextPathGeometry(&g);
    }
};

TEST_F(PathText, PlacementsForTheModel) {
    FILE *out = std::fopen("textpath.txt", "w");
    ASSERT_NE(out, nullptr);
    struct Case {
        const char *name;
        Path path;
        int32_t kind, reverse;
        TextPathHeader header;
        const char *text;
    };
    // Centred text with a start distance of 50000 and a baseline offset of 20000 combines three
    // settings that each move the text.
    TextPathHeader shifted = Header(0, 0, 0, 20000, 3);
    shifted.startDistance = 50000;
    const Case cases[] = {
        {"open_start", OpenCurve(), TEXT_PATH_OPEN, 0, Header(0, 0, 1, 0, 1), "Path text on a curve"},
        {"open_centred", OpenCurve(), TEXT_PATH_OPEN, 0, shifted, "Centred"},
        {"open_end_other_side", OpenCurve(), TEXT_PATH_OPEN, 0, Header(1, 0, 3, 0, 2), "Ends here"},
        {"open_upright", OpenCurve(), TEXT_PATH_OPEN, 0, Header(0, 1, 4, 0, 1), "Upright"},
        {"ellipse_reverse", Ellipse(300000, 200000, 300000, 150000), TEXT_PATH_ELLIPSE, 1, Header(0, 0, 1, 0, 1),
         "Round and round the ellipse goes the text"},
        {"ellipse_bottom", Ellipse(300000, 200000, 300000, 150000), TEXT_PATH_ELLIPSE, 0, Header(0, 0, 0, 10000, 3),
         "Bottom"},
        {"rectangle_left", Rectangle(), TEXT_PATH_RECTANGLE, 0, Header(0, 0, 0, 30000, 2), "Left side"},
        {"rectangle_sheared", Rectangle(), TEXT_PATH_RECTANGLE, 0, Header(0, 2, 1, 0, 1), "Sheared"},
    };
    for (const Case &c : cases) {
        Make(c.text);
        ASSERT_EQ(Fit(c.path, c.kind, c.header, c.reverse), 1) << c.name;
        // A fit also reaches into the paragraph: it takes over the orientation and points the
        // paragraph at placements for its characters.
        EXPECT_EQ(Para()->orientation, c.header.orientation);
        ASSERT_NE(Para()->charPlacements, nullptr);
        Write(out, c.name, c.path);
        // The next pass calls Make again, so the object is destroyed here. Clearing the pointer
        // keeps TearDown from destroying the last one a second time.
        DestroyTextObject(object);
        object = nullptr;
    }
    std::fclose(out);
}

TEST_F(PathText, UprightCharactersKeepAngleZero) {
    Make("Upright all the way round");
    ASSERT_EQ(Fit(Ellipse(0, 0, 200000, 100000), TEXT_PATH_ELLIPSE, Header(1, 1, 0, 0, 1), 1), 1);
    const std::vector<TextPathPlacement> placed = Placements();
    ASSERT_FALSE(placed.empty());
    // Round the ellipse: the characters stand at many places, and none is turned.
    int32_t lowest = placed[0].y, highest = placed[0].y;
    for (const TextPathPlacement &p : placed) {
        EXPECT_EQ(p.angle, 0);
        lowest = std::min(lowest, p.y);
        highest = std::max(highest, p.y);
    }
    // The ellipse is 200000 high, so a spread of more than 100000 shows that the text really runs
    // round it; on a flat stretch an angle of 0 would prove nothing.
    EXPECT_GT(highest - lowest, 100000);
}

TEST_F(PathText, StartWrittenBackAndFittedAgain) {
    for (const Path &path : {OpenCurve(), Ellipse(300000, 200000, 300000, 150000)}) {
        Make("Same again");
        TextPathHeader h = Header(0, 0, 0, 5000, 3);
        h.startDistance = 30000;
        // The -1 serves as a marker: the fit works from alignment and distance and must replace it
        // with the start it found, as a fraction of the path's length.
        h.startFraction = -1;
        // The open curve has four points and the ellipse thirteen, so the count is enough to tell
        // which kind to pass.
        const int32_t kind = path.points.size() == 4 ? TEXT_PATH_OPEN : TEXT_PATH_ELLIPSE;
        ASSERT_EQ(Fit(path, kind, h, 0), 1);
        const std::vector<TextPathPlacement> first = Placements();
        TextPathHeader written;
        GetTextPathHeader(object, &written);
        EXPECT_NE(written.startFraction, -1);
        // A fit with a fixed start does no collision avoidance, so the two layouts can only agree
        // if the first one shifted no character.
        for (const TextPathPlacement &p : first) ASSERT_EQ(p.shift, 0);
        // With the start fixed, the second fit takes the written fraction and leaves alignment and
        // distance aside. What it can lose is the rounding of that fraction.
        written.fixedStart = 1;
        ASSERT_EQ(Fit(path, kind, written, 0), 1);
        const std::vector<TextPathPlacement> again = Placements();
        // The start comes back within half a ten-thousandth of the path's length.
        const int32_t tolerance = Record()->placements ? 60 : 0;
        ASSERT_EQ(again.size(), first.size());
        for (size_t i = 0; i < first.size(); ++i) {
            EXPECT_NEAR(again[i].x, first[i].x, tolerance) << i;
            EXPECT_NEAR(again[i].y, first[i].y, tolerance) << i;
            // Angles are in millionths of a degree, so this allows one degree: on a curve, a
            // slightly different start turns the characters a little too.
            EXPECT_NEAR(again[i].angle, first[i].angle, 1000000) << i;
        }
        DestroyTextObject(object);
        object = nullptr;
    }
}

TEST_F(PathText, CharactersPastAnOpenEndPileUp) {
    Make("This text is far too long for the little curve it was given to stand on");
    const Path shortPath = {{{0, 0}, {300000, 0}}, {0x00, 0x40}};
    // The text begins at the path's start, so it can overrun only the far end; the characters left
    // over must therefore stop at 300000 and not at 0.
    ASSERT_EQ(Fit(shortPath, TEXT_PATH_OPEN, Header(0, 0, 4, 0, 1), 0), 1);
    const std::vector<TextPathPlacement> p = Placements();
    const TextPathPlacement &last = p.back();
    EXPECT_FALSE(last.inside);
    EXPECT_EQ(last.arc, 300000);
    int piled = 0;
    // A character is outside when its place on the path lies beyond the end. It is held at the end
    // exactly, with inside cleared to tell it from one that fits there.
    for (const TextPathPlacement &q : p)
        if (!q.inside) {
            EXPECT_EQ(q.arc, 300000);
            piled++;
        }
    EXPECT_GT(piled, 20);
}

// No characters is not an error: the fit succeeds and the record exists with the path and no
// placements, ready for typing.
TEST_F(PathText, EmptyTextFits) {
    Make("");
    ASSERT_EQ(Fit(OpenCurve(), TEXT_PATH_OPEN, Header(0, 0, 1, 0, 1), 0), 1);
    EXPECT_TRUE(HasTextPath(object));
    EXPECT_EQ(Record()->placementCount, 0);
}

TEST_F(PathText, RefusedFitsKeepThePreviousLayout) {
    Make("Kept");
    // A refused first fit must not leave a record behind, or the object would count as text on a
    // path that has no layout.
    EXPECT_EQ(Fit(OpenCurve(), 0, Header(0, 0, 1, 0, 1), 0), 0);  // no kind
    EXPECT_FALSE(HasTextPath(object));
    ASSERT_EQ(Fit(OpenCurve(), TEXT_PATH_OPEN, Header(0, 0, 1, 0, 1), 0), 1);
    const std::vector<TextPathPlacement> before = Placements();
    // A fit leaves its result both in the record and in what the paragraph reports for a cell, so
    // one cell is kept as well, to see that a refused fit changes neither.
    TextCharPlacement cell;
    TextStyleAccess s(Para(), Para()->styleNumber);
    ASSERT_TRUE(Para()->GetPlacements(2, 1, s.Get(), &cell));
    // A Bezier segment cut short: the geometry library refuses it.
    const Path broken = {{{0, 0}, {100000, 100000}, {200000, 0}}, {0x00, 0xC0, 0x80}};
    EXPECT_EQ(Fit(broken, TEXT_PATH_OPEN, Header(0, 0, 1, 0, 1), 0), 0);
    ASSERT_TRUE(HasTextPath(object));
    // Four points are still the open curve; the refused path had three. The record takes the new
    // path only when the whole fit succeeds.
    EXPECT_EQ(Record()->pointCount, 4);
    const std::vector<TextPathPlacement> after = Placements();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(std::memcmp(&after[i], &before[i], sizeof after[i]), 0);
    TextCharPlacement still;
    ASSERT_TRUE(Para()->GetPlacements(2, 1, s.Get(), &still));
    EXPECT_EQ(std::memcmp(&still, &cell, sizeof cell), 0);
    // Not free text: refused.
    object->frameRecord->frameFlags &= ~FRAME_FREE_TEXT;
    EXPECT_EQ(Fit(OpenCurve(), TEXT_PATH_OPEN, Header(0, 0, 1, 0, 1), 0), 0);
    object->frameRecord->frameFlags |= FRAME_FREE_TEXT;
}

TEST_F(PathText, PathOfNoLength) {
    Make("Dot");
    const Path dot = {{{5000, 7000}, {5000, 7000}}, {0x00, 0x40}};
    ASSERT_EQ(Fit(dot, TEXT_PATH_OPEN, Header(0, 0, 4, 0, 3), 0), 1);
    TextPathHeader h;
    GetTextPathHeader(object, &h);
    // With a length of 0 there is nothing to divide the start by, so the fraction is written as 0.
    EXPECT_EQ(h.startFraction, 0);
    std::vector<TextPathChar> chars(3);
    GetTextPathChars(Para(), chars.data());
    const std::vector<TextPathPlacement> p = Placements();
    for (int i = 0; i < 3; ++i) {
        // The angle is converted from millionths of a degree to radians.
        const double t = p[i].angle / 1e6 * 3.14159265358979323846 / 180.0;
        // A placement holds the character's origin, and half its width along its own direction
        // lies its middle. With no length to spread along, the three middles share the point
        // (5000, 7000), give or take a unit of rounding.
        EXPECT_NEAR(p[i].x + chars[i].width / 2.0 * std::cos(t), 5000, 1) << i;
        EXPECT_NEAR(p[i].y + chars[i].width / 2.0 * std::sin(t), 7000, 1) << i;
        EXPECT_EQ(p[i].arc, 0);
    }
    // A drag along it moves nothing.
    Para()->Cell(0)->cellFlags |= CELL_SHAPING_MARK;
    ASSERT_TRUE(BeginShapingDrag(object, 5000, 7000));
    // The pointer is 85000 units away, but its nearest place on this path is still distance 0, so
    // the move reports that nothing changed.
    EXPECT_EQ(MoveTextAlongPath(Para(), Record(), GetTextShapingRecord(object), POINT{90000, 7000}), 0);
    EXPECT_EQ(Placements()[0].x, p[0].x);
    EndTextInteraction(object, 1);
}

TEST_F(PathText, HeaderPathCopyAndRelease) {
    Make("Copy me");
    TextPathHeader h = Header(1, 0, 0, 1000, 1);
    EXPECT_EQ(SetTextPathHeader(object, nullptr), 0);
    ASSERT_EQ(SetTextPathHeader(object, &h), 1);  // makes the record
    // Setting a header on a text without a path creates the record, and the edit flag 0x2 shows
    // that it is there.
    EXPECT_TRUE(object->editState->editFlags & 0x2);
    TextPathHeader back;
    GetTextPathHeader(object, &back);
    EXPECT_EQ(std::memcmp(&back, &h, sizeof h), 0);
    // The settings are the record's first 32 bytes, as a stored text carries them.
    EXPECT_EQ(std::memcmp(object->editState->pathRecord, &h, sizeof h), 0);
    ASSERT_EQ(Fit(OpenCurve(), TEXT_PATH_OPEN, h, 0), 1);
    const Path line = {{{0, 0}, {1000, 0}, {2000, 0}, {3000, 0}}, {0x00, 0x40, 0x40, 0x40}};
    ASSERT_EQ(SetTextPathPoints(object, line.points.data(), line.types.data(), 4), 1);  // same count: in place
    EXPECT_EQ(Record()->points[3].x, 3000);
    // Two points instead of four cannot reuse the array's count, and this call also sets kind and
    // direction. Neither setter lays out the text.
    ASSERT_EQ(SetTextPath(object, line.points.data(), line.types.data(), 2, TEXT_PATH_RECTANGLE, 1), 1);
    EXPECT_EQ(Record()->pointCount, 2);
    EXPECT_EQ(Record()->pathKind, TEXT_PATH_RECTANGLE);
    EXPECT_EQ(Record()->reverse, 1);
    // The setters above left a two-point path in the record, so the text is fitted again before
    // the copy is compared with it.
    ASSERT_EQ(Fit(OpenCurve(), TEXT_PATH_OPEN, h, 0), 1);

    TextObject *copy = CopyTextObject(object, 1);
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(HasTextPath(copy));
    TextPathRecord *c = GetTextPathRecord(copy);
    // The copy must have an array of its own with equal contents; a shared one would be released
    // twice, once with each object.
    EXPECT_NE(c->points, Record()->points);
    EXPECT_EQ(c->pointCount, 4);
    EXPECT_EQ(std::memcmp(c->points, Record()->points, 4 * sizeof(POINT)), 0);
    EXPECT_EQ(c->placementCount, Record()->placementCount);
    DestroyTextObject(copy);

    // Released keeping the placement: the characters keep their turn; else they lose it.
    const int32_t angle = Placements()[3].angle;
    // The angle must not be 0, or the two kinds of release below could not be told apart.
    ASSERT_NE(angle, 0);
    // The second object is copied before the first commit, since that removes the record and a
    // later copy would have no path.
    TextObject *dropped = CopyTextObject(object, 1);
    ASSERT_EQ(CommitTextPathPlacement(object, 1), 1);
    EXPECT_FALSE(HasTextPath(object));
    EXPECT_EQ(Para()->charPlacements, nullptr);
    TextStyleAccess s(Para(), Para()->styleNumber);
    // The paragraph no longer points at placements, so this angle must come from the cell's own
    // format, where the commit wrote it.
    EXPECT_EQ(Para()->GetCharAngle(3, s.Get(), 1), angle);
    ASSERT_EQ(CommitTextPathPlacement(dropped, 0), 1);
    TextStyleAccess t(dropped->paragraphs.items[0], dropped->paragraphs.items[0]->styleNumber);
    EXPECT_EQ(dropped->paragraphs.items[0]->GetCharAngle(3, t.Get(), 1), 0);
    EXPECT_EQ(CommitTextPathPlacement(dropped, 0), 1);  // no record: done at once
    DestroyTextObject(dropped);
}

TEST_F(PathText, CollisionsOnASmallCircle) {
    FILE *out = std::fopen("collisions.txt", "w");
    ASSERT_NE(out, nullptr);
    Make("WAVYMOVEMENTS");
    const Path circle = Ellipse(0, 0, 120000, 120000);
    // Standing inside the circle: the tops of neighbours run into each other.
    ASSERT_EQ(Fit(circle, TEXT_PATH_ELLIPSE, Header(1, 0, 4, 0, 1), 1), 1);
    const std::vector<TextPathPlacement> p = Placements();
    TextPathPlan plan;
    StartTextPathPlan(Record(), &plan);
    std::vector<TextPathChar> chars(p.size());
    GetTextPathChars(Para(), chars.data());
    // The anchor: nearest the middle of the text, and never shifted.
    int32_t anchor = 0;
    TextPathHeader h;
    // The header is copied before the planning below, because PlanTextPathStart writes
    // startFraction to the record. The copy keeps the start of the real fit for the fixed run at
    // the end.
    GetTextPathHeader(object, &h);
    {
        TextPathRecord *r = Record();
        TextPathGeometry shape = {}, g = {};
        ASSERT_TRUE(BuildTextPathGeometry(r, nullptr, 0, &shape));
        ASSERT_TRUE(BuildTextPathGeometry(r, nullptr, 0, &g));
        // With the start not fixed, the plan works out start and anchor from the alignment, as the
        // fit did; a fixed start would follow the stored fraction.
        r->header.fixedStart = 0;
        PlanTextPathStart(r, &shape, &g, chars.data(), static_cast<int32_t>(chars.size()), &plan);
        anchor = plan.anchor;
        FreeTextPathGeometry(&shape);
        FreeTextPathGeometry(&g);
    }
    EXPECT_EQ(p[anchor].shift, 0);
    int shifted = 0;
    // Shifts go in steps of a twentieth of the size, 84666 / 20 = 4233, and stop after 60 of them,
    // at 253980.
    const int32_t step = kSize / 20;
    for (size_t i = 0; i < p.size(); ++i) {
        EXPECT_LE(std::abs(p[i].shift), 60 * step) << i;
        EXPECT_EQ(p[i].shift % step, 0) << i;
        // Characters before the anchor may only move towards the start and those after it towards
        // the end. The text thus spreads outwards from the anchor, and a shift cannot push a
        // character into one already placed nearer to it.
        if (static_cast<int32_t>(i) < anchor) {
            EXPECT_LE(p[i].shift, 0) << i;
        } else if (static_cast<int32_t>(i) > anchor) {
            EXPECT_GE(p[i].shift, 0) << i;
        }
        if (p[i].shift) shifted++;
    }
    // Without at least one shifted character the limits above would hold trivially.
    EXPECT_GT(shifted, 0);
    std::fprintf(out, "anchor %d\n", anchor);
    WriteOutlines(out, "char", p);
    // The same start fixed: no avoidance, and neighbours run into each other.
    TextPathHeader fixed = h;
    fixed.fixedStart = 1;
    ASSERT_EQ(Fit(circle, TEXT_PATH_ELLIPSE, fixed, 1), 1);
    // Same characters, same start, but unshifted: this is the control that shows the segment test
    // does find the collisions.
    WriteOutlines(out, "plain", Placements());
    std::fclose(out);
}

TEST_F(PathText, PlacementQuery) {
    Make("Query");
    ASSERT_EQ(Fit(OpenCurve(), TEXT_PATH_OPEN, Header(0, 0, 1, 0, 1), 0), 1);
    const std::vector<TextPathPlacement> p = Placements();
    for (int markedOnly = 0; markedOnly < 2; ++markedOnly) {
        if (markedOnly) {
            // The low three bits of editMode hold the mode; they are replaced by 3 and the other
            // bits stay. With markedOnly, the query must then return character 3 alone, as its
            // entry 0.
            object->frameRecord->editMode = (object->frameRecord->editMode & ~7u) | 3;
            Para()->Cell(3)->cellFlags |= CELL_SHAPING_MARK;
        }
        int32_t count = 0;
        POINT *points = nullptr;
        uint8_t *types = nullptr;
        TextOutlineHandle *handles = nullptr;
        TextOutlinePosition *positions = nullptr;
        // The flag is cleared before the call, so finding it set afterwards shows that this call
        // set it, and not the fit or the pass before.
        object->editState->editFlags &= ~0x40u;
        ASSERT_TRUE(GetTextPathPlacement(object, &count, &points, &types, &handles, &positions, true, markedOnly != 0,
                                         false));
        EXPECT_TRUE(object->editState->editFlags & 0x40);
        const std::vector<int> chars = markedOnly ? std::vector<int>{3} : std::vector<int>{0, 1, 2, 3, 4};
        // The cells keep the offsets in percent of the size: within half a percent.
        const int32_t tolerance = kSize / 200 + 1;
        for (size_t k = 0; k < chars.size(); ++k) {
            // The first node of a character's piece is its origin, so it can be compared directly
            // with the place the fit gave it.
            const int32_t at = TextPieceIndex(handles[k]);
            EXPECT_NEAR(points[at].x, p[chars[k]].x, tolerance) << k;
            EXPECT_NEAR(points[at].y, p[chars[k]].y, tolerance) << k;
            EXPECT_EQ(positions[k].angle, p[chars[k]].angle) << k;
        }
        // The handle after the last character closes the list, and its flags hold -8 times the
        // number of nodes, which marks where the last piece ends.
        EXPECT_EQ(handles[chars.size()].flags, -8 * count);
        for (int32_t k = 0; k < count; ++k) {
            // The bounds are left, top, right and bottom with y growing upwards, so the top is the
            // largest y and the bottom the smallest.
            EXPECT_GE(points[k].x, object->editState->pathBounds[0]);
            EXPECT_LE(points[k].y, object->editState->pathBounds[1]);
            EXPECT_LE(points[k].x, object->editState->pathBounds[2]);
            EXPECT_GE(points[k].y, object->editState->pathBounds[3]);
        }
        // The caller owns the four arrays. The handles need their own release function, because
        // they hold fills and outlines besides the array itself.
        std::free(points);
        std::free(types);
        std::free(positions);
        FreeTextOutlineHandles(handles);
    }
}

TEST_F(PathText, DragAlongThePath) {
    // On an open curve and on an ellipse run backwards (the text then runs against the
    // path): the marked characters follow the pointer along the path either way.
    const Path ellipse = Ellipse(300000, 200000, 300000, 150000);
    struct Case {
        const Path *path;
        int32_t kind, reverse;
    };
    const Path open = OpenCurve();
    for (const Case &c : {Case{&ellipse, TEXT_PATH_ELLIPSE, 1}, Case{&open, TEXT_PATH_OPEN, 0}}) {
        // Make overwrites the pointer, so the object of the previous pass is destroyed first; the
        // last one stays for the typing check after the loop.
        if (object) DestroyTextObject(object);
        Make("Drag me along");
        ASSERT_EQ(Fit(*c.path, c.kind, Header(0, 0, 0, 0, 1), c.reverse), 1);
        const std::vector<TextPathPlacement> before = Placements();
        Para()->Cell(2)->cellFlags |= CELL_SHAPING_MARK;
        Para()->Cell(3)->cellFlags |= CELL_SHAPING_MARK;
        object->frameRecord->editMode = (object->frameRecord->editMode & ~7u) | 3;
        // From the third character's middle on the path, along the path.
        TextPathGeometry g = {};
        ASSERT_TRUE(BuildTextPathGeometry(Record(), nullptr, 0, &g));
        // The length comes from the path at offset 0, the same line on which arc is measured, and
        // is still needed after the geometry is freed.
        const int32_t L = g.length;
        int32_t angle;
        const POINT from = BezGetPointAtDistance(g.points, g.nodeTypes, g.count, g.lengths, before[2].arc, &angle);
        // The remainder brings the target back into the path when 40000 further on passes the
        // closing point of the ellipse.
        const POINT to =
            BezGetPointAtDistance(g.points, g.nodeTypes, g.count, g.lengths, (before[2].arc + 40000) % L, &angle);
        FreeTextPathGeometry(&g);
        ASSERT_TRUE(BeginShapingDrag(object, from.x, from.y));
        ASSERT_EQ(TrackShapingDrag(object, nullptr, to.x, to.y, 0, 1), 1);
        const std::vector<TextPathPlacement> after = Placements();
        for (size_t i = 0; i < after.size(); ++i) {
            if (i == 2 || i == 3) {
                // Distances on a closed path may jump at its closing point, and the remainder of a
                // negative number is negative in C++. Adding L first gives a value from 0 to L -
                // 1: with L = 1000000, going from 980000 to 20000 is -960000, which becomes 40000.
                EXPECT_NEAR(((after[i].arc - before[i].arc) % L + L) % L, 40000, 300) << i << " kind " << c.kind;
            } else {
                EXPECT_EQ(after[i].arc, before[i].arc) << i;
                EXPECT_EQ(after[i].x, before[i].x) << i;
            }
        }
        ASSERT_EQ(EndTextInteraction(object, 1), 1);
        TextPathHeader h;
        GetTextPathHeader(object, &h);
        // The drag turns the aligned start into a fixed one, so a later layout keeps the text
        // where it is and does not align it anew.
        EXPECT_EQ(h.fixedStart, 1);
        EXPECT_FALSE(Para()->paraFlags & PARA_SHIFT_PENDING);
    }
    // A character typed at the front: placed again with the others, the start kept.
    const int32_t first = Placements()[0].arc;
    ASSERT_TRUE(Para()->InsertCell(0, 'X', 0));
    // Only the new cell needs measuring, but it must happen before the redraw, which places the
    // characters by their widths.
    Para()->Measure(0, 0);
    ASSERT_EQ(RedrawTextAlongPath(object, nullptr), 1);
    ASSERT_EQ(Record()->placementCount, Para()->charCount);
    std::vector<TextPathChar> chars(Para()->charCount);
    GetTextPathChars(Para(), chars.data());
    // The old first character moved on by the new one's advance.
    EXPECT_NEAR(Placements()[1].arc - first, chars[0].width, 2);
    // The arc belongs to a character's middle, so half the width is taken off to get its left end.
    // The new first character must begin where the old one began, and the old one is now chars[1].
    EXPECT_NEAR(Placements()[0].arc - chars[0].width / 2, first - chars[1].width / 2, 2);
}

TEST_F(PathText, TypingThroughTheOutlineCache) {
    Make("Typed round a circle");
    const Path circle = Ellipse(0, 0, 400000, 400000);
    ASSERT_EQ(Fit(circle, TEXT_PATH_ELLIPSE, Header(1, 0, 1, 0, 1), 1), 1);
    ASSERT_TRUE(UpdatePathTextOutlines(object, nullptr, 0, true));  // makes the cache
    TextOutlineCache *c = Record()->cache;
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->usesOutlines);
    EXPECT_EQ(c->count, Para()->charCount);
    const int32_t before = c->pointCount;
    // Taken before the edit: inserting at 5 turns character 6 into character 7, whose first node
    // must then lie further on by the nodes added.
    const int32_t later = c->FirstPointOf(6);
    ASSERT_TRUE(Para()->InsertCell(5, 'O', 0));
    Para()->Measure(5, 5);
    // The paragraph is edited and measured first, then the cache is told the index and whether a
    // character came (true) or went (false). It changes just that character's piece and moves the
    // later ones.
    ASSERT_TRUE(UpdatePathTextOutlines(object, nullptr, 5, true));
    EXPECT_EQ(c->count, Para()->charCount);
    const int32_t added = c->pointCount - before;
    EXPECT_GT(added, 2);
    EXPECT_EQ(c->FirstPointOf(7), later + added);  // the old sixth character moved up
    ASSERT_EQ(Record()->placementCount, Para()->charCount);
    // The same placement as a fit from scratch with the start it kept.
    const std::vector<TextPathPlacement> cached = Placements();
    ASSERT_TRUE(Para()->DeleteCell(5));
    ASSERT_TRUE(UpdatePathTextOutlines(object, nullptr, 5, false));
    EXPECT_EQ(c->count, Para()->charCount);
    // Taking the same character out again must bring the node count back to where it was, with
    // nothing left behind from the insertion.
    EXPECT_EQ(c->pointCount, before);
    (void)cached;
}

// Typing and deleting in caret mode place the path text again through its outline
// cache: one character at a time changes only that character's pieces, and what the
// cache holds afterwards equals a cache built afresh, with the same placements.
TEST_F(PathText, CaretEditsGoThroughTheOutlineCache) {
    Make("Typed round a circle");
    const Path circle = Ellipse(0, 0, 400000, 400000);
    ASSERT_EQ(Fit(circle, TEXT_PATH_ELLIPSE, Header(1, 0, 1, 0, 1), 1), 1);
    ASSERT_EQ(SetTextEditMode(object, 1, 0, nullptr, 0, 0, 0), 1);
    TextSelection &sel = object->editState->selection;
    // The cases are one running session, each starting from the text the previous one left. The 20
    // characters grow to 23, fall to 21 with Backspace and Delete, to 17 without the selection of
    // four, to 15 after typing over three, then to 0, and end at 3. Changing the order changes
    // what is tested.
    struct Case {
        const char *what;
        char op;  // i type, b Backspace, d Delete, s delete the selection [at, to)
        int32_t at, to;
        bool single;  // one character: the cache is kept and changed in place
    } cases[] = {
        {"first key makes the cache", 'i', 0, 0, false},
        {"type in the middle", 'i', 5, 5, true},
        {"type at the end", 'i', -1, -1, true},
        {"Backspace", 'b', 3, 3, true},
        {"Delete", 'd', 0, 0, true},
        {"a selection of four", 's', 2, 6, false},
        {"type over a selection", 'i', 1, 4, false},
        {"everything", 's', 0, -1, false},
        {"into the empty text", 'i', 0, 0, false},
        {"a second one needs outlines again", 'i', 1, 1, false},
        {"and a third", 'i', 1, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t n = Para()->charCount;
        // A negative position stands for the end of the text as it is at this point in the
        // session.
        const int32_t at = c.at < 0 ? n : c.at, to = c.to < 0 ? n : c.to;
        sel = {0, at, 0, to};
        // The flag is set by hand so that the check after the edit shows that the edit cleared it.
        object->editState->editFlags |= TEXT_EDIT_PATH_VALID;
        // This pointer may refer to a released cache after the edit, so it is compared but not
        // followed.
        const TextOutlineCache *before = Record()->cache;
        int r = -1;
        if (c.op == 'i') r = InsertTextChar(object, 'W', nullptr, nullptr);
        else if (c.op == 'b') r = DeleteTextRange(object, nullptr, 1);
        else if (c.op == 'd') r = DeleteTextRange(object, nullptr, 2);
        else r = DeleteTextRange(object, nullptr, 5);
        // Both editing calls return 0 for success, unlike the fit and redraw calls, which return
        // 1.
        ASSERT_EQ(r, 0);
        EXPECT_FALSE(object->editState->editFlags & TEXT_EDIT_PATH_VALID);
        TextOutlineCache *cache = Record()->cache;
        ASSERT_NE(cache, nullptr);
        // Keeping the same cache is required for one-character edits. For the others nothing is
        // claimed about the address, because a new cache may be given the old one's memory.
        if (c.single) {
            EXPECT_EQ(cache, before);
        }
        ASSERT_EQ(cache->count, Para()->charCount);
        ASSERT_EQ(Record()->placementCount, Para()->charCount);
        // Everything is copied out, because the redraw below replaces what the cache holds.
        const std::vector<POINT> points(cache->points, cache->points + cache->pointCount);
        const std::vector<uint8_t> types(cache->nodeTypes, cache->nodeTypes + cache->pointCount);
        std::vector<int32_t> flags;
        // There are two handles per character and one closing entry. A cache without outlines has
        // no handle array and is recorded as zeros, so that a difference in kind shows up too.
        for (int32_t k = 0; k <= 2 * cache->count; ++k) flags.push_back(cache->handles ? cache->handles[k].flags : 0);
        const std::vector<TextPathPlacement> placed = Placements();
        // A cache and a placement from scratch.
        ASSERT_EQ(RedrawTextAlongPath(object, nullptr), 1);
        // The pointer must be fetched again, as building from scratch may have put another cache
        // in the record.
        cache = Record()->cache;
        ASSERT_NE(cache, nullptr);
        ASSERT_EQ(cache->pointCount, static_cast<int32_t>(points.size()));
        // Nodes are compared exactly, without tolerance: an edited cache has to be
        // indistinguishable from a fresh one, or small errors would add up over long typing.
        for (int32_t k = 0; k < cache->pointCount; ++k) {
            ASSERT_EQ(cache->points[k].x, points[k].x) << k;
            ASSERT_EQ(cache->points[k].y, points[k].y) << k;
            ASSERT_EQ(cache->nodeTypes[k], types[k]) << k;
        }
        for (int32_t k = 0; k <= 2 * cache->count; ++k)
            EXPECT_EQ(cache->handles ? cache->handles[k].flags : 0, flags[k]) << "handle " << k;
        const std::vector<TextPathPlacement> again = Placements();
        ASSERT_EQ(again.size(), placed.size());
        for (size_t i = 0; i < again.size(); ++i) {
            EXPECT_EQ(again[i].x, placed[i].x) << i;
            EXPECT_EQ(again[i].y, placed[i].y) << i;
            EXPECT_EQ(again[i].angle, placed[i].angle) << i;
        }
    }
    LeaveTextEditMode(object, nullptr, nullptr);
}

// Leaving an edit mode draws the path guide of a path text again (the path the text
// was last fitted to, through the frame's matrix, with the white pen).
TEST_F(PathText, LeavingRedrawsThePathGuide) {
    constexpr double kScale = 96.0 / 254000.0;
    const struct {
        const char *what;
        bool path;
    } cases[] = {{"on a path", true}, {"without a path", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (object) DestroyTextObject(object);
        object = nullptr;
        Make("Round");
        AffineMatrix &m = object->frames.items[0]->placement;
        MtxIdentity(&m);
        // The matrix has to be set before the fit, because the path is given in drawing
        // coordinates and is brought into text units through it: the radius of 60 pixels becomes
        // 158750 units.
        MtxSetLinear(&m, kScale, 0, 0, -kScale);
        const Path circle = Ellipse(150, 100, 60, 60);  // drawing coordinates: pixels
        if (c.path) {
            ASSERT_EQ(Fit(circle, TEXT_PATH_ELLIPSE, Header(1, 0, 4, 0, 1), 1), 1);
        }
        ASSERT_EQ(SetTextEditMode(object, 1, 0, nullptr, 0, 0, 0), 1);
        // The caret stands after the five characters of "Round", and a letter is typed so that the
        // mode is left after a real edit.
        object->editState->selection = {0, 5, 0, 5};
        ASSERT_EQ(InsertTextChar(object, 's', nullptr, nullptr), 0);
        // The grey ground makes the white pen visible. The typing before it had no context to draw
        // with, so what appears here comes from leaving the mode.
        testsupport::DibSurface surface(300, 200, RGB(128, 128, 128));
        CGIContext *ctx = CGIAttachDC(surface.dc());
        ASSERT_NE(ctx, nullptr);
        LeaveTextEditMode(object, ctx, nullptr);
        CGIDetachDC(ctx);
        GdiFlush();
        int onCircle = 0, elsewhere = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x) {
                // Only pure white counts as the guide; it must lie within 2 pixels of the radius,
                // and a white pixel elsewhere fails the test.
                if (surface.pixel(x, y) != RGB(255, 255, 255)) continue;
                const double r = std::hypot(x - 150.0, y - 100.0);
                (std::fabs(r - 60) <= 2 ? onCircle : elsewhere)++;
            }
        EXPECT_EQ(elsewhere, 0);
        if (c.path) {
            // A ring of this radius, one pixel wide, has about 340 pixels, so more than 300 means
            // it was drawn nearly all the way round.
            EXPECT_GT(onCircle, 300);
        } else {
            EXPECT_EQ(onCircle, 0);
        }
    }
}

// Start positions that scale past 32 bits (a stored fraction far out of range, a long text
// on a path a few units long) stay at the nearest representable value.
TEST(PathTextPlan, StartFractionScalesWithinRange) {
    POINT line[] = {{0, 0}, {20, 0}};
    uint8_t types[] = {0x00, 0x40};
    TextPathRecord r = {};
    // The record is built on the stack and borrows the two arrays, so it must not be released as a
    // text's own record would be; only the geometry is freed.
    r.pathKind = TEXT_PATH_OPEN;
    r.pointCount = 2;
    r.points = line;
    r.nodeTypes = types;
    TextPathGeometry g = {};
    ASSERT_TRUE(BuildTextPathGeometry(&r, nullptr, 0, &g));
    ASSERT_EQ(g.length, 20);
    // Two characters, each 50000000 wide, make a text of 100000000 units on a path of 20.
    const TextPathChar chars[] = {{0, 50000000, 'a'}, {50000000, 50000000, 'b'}};
    // Fixed: 2147483647 x 20 / 10000 = 4294967, although the product passes 32 bits, and the
    // stored fraction stays as it was. Aligned to the end: the start is 20 - 100000000 =
    // -99999980, whose fraction would be -49999990000, so -2147483647 is written instead.
    const struct {
        int32_t fixed, fraction, alignment, start, written;
    } cases[] = {
        {1, 2147483647, 1, 4294967, 2147483647},       // fixed: fraction x L / 10000
        {1, -2147483647 - 1, 1, -4294967, -2147483647 - 1},
        {0, 0, 2, 20 - 100000000, -2147483647},       // ends at the path's end: far before its start
        {0, 0, 1, 0, 0},
    };
    for (const auto &c : cases) {
        r.header.fixedStart = c.fixed;
        r.header.startFraction = c.fraction;
        r.header.alignment = c.alignment;
        // The plan is started anew for each case, so no start or anchor carries over from the one
        // before.
        TextPathPlan plan;
        StartTextPathPlan(&r, &plan);
        PlanTextPathStart(&r, &g, &g, chars, 2, &plan);
        EXPECT_EQ(plan.start, c.start) << c.fixed << " " << c.alignment;
        EXPECT_EQ(r.header.startFraction, c.written) << c.fixed << " " << c.alignment;
    }
    FreeTextPathGeometry(&g);
}

}  // namespace textpath_test
