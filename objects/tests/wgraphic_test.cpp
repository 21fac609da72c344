// Graphic objects, groups, shapes and the selection, each change as one undo step.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "objects/tests/graphics_fixture.h"
#include "graphics/geometry/geometry.h"

namespace wgraphic_test {

using graphics_fixture::HostDocument;
using graphics_fixture::Library;
using graphics_fixture::MakeShape;
using graphics_fixture::TwoFigures;

// RECT is four integers of one size with no padding between them, so comparing the bytes compares
// left, top, right and bottom. In this test y grows upwards: top is the larger value and bottom
// the smaller.
bool Same(const RECT &a, const RECT &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

/* Records the transform FitToRect hands over. */
class Probe : public WGraphicObject {
public:
    // Keeps the transform and leaves the bounds alone, so the test reads exactly what FitToRect
    // worked out. TRUE reports the transform as done.
    BOOL Transform(const WTransform2D &t) override {
        seen = t;
        ++calls;
        return TRUE;
    }
    WTransform2D seen;
    int calls = 0;
};

/* Counts notifications by code and hint. */
class Watcher : public WObject {
public:
    // Code and hint share one key: code 3 with hint 2 counts under 32. Keys stay distinct while
    // hints run from 0 to 9; code 1 with hint 12 would share 22 with code 2 and hint 2.
    void OnUpdate(WObject *, int32_t code, int32_t hint) override { ++seen[code * 10 + hint]; }
    std::map<int, int> seen;
};

// ---- object base ----

TEST(ObjectBase, BoundsHitsAndUndo) {
    auto *history = new WTransactionList;
    auto *o = new WGraphicObject;
    o->SetUndoList(history);
    // Top equals bottom here, and the object widens such a box by one unit instead of storing it
    // empty: top 20 becomes 21. The next call does the same for the width, where right 10 becomes
    // 11.
    o->SetBounds(RECT{10, 20, 30, 20});
    EXPECT_TRUE(Same(o->GetBounds(), RECT{10, 21, 30, 20})) << "zero height: top = bottom + 1";
    o->SetBounds(RECT{10, 40, 10, 20});
    EXPECT_TRUE(Same(o->GetBounds(), RECT{10, 40, 11, 20})) << "zero width: right = left + 1";
    // A plain 10 by 10 box for the hit table. It is set before the undo step opens, so it is also
    // the state the undo further down must return to.
    o->SetBounds(RECT{0, 10, 10, 0});
    struct {
        POINT p;
        BOOL hit;
    } hits[] = {{{0, 0}, TRUE}, {{9, 9}, TRUE}, {{10, 5}, FALSE}, {{5, 10}, FALSE}, {{-1, 5}, FALSE}};
    // The box is half open: left 0 and bottom 0 belong to it, right 10 and top 10 do not. So (0,
    // 0) and (9, 9) hit, while (10, 5) and (5, 10) miss.
    for (const auto &h : hits) EXPECT_EQ(o->HitTest(h.p, 0), h.hit) << h.p.x << "," << h.p.y;
    // x 11 lies past the right edge at 10, where the plain hit test misses; the margin of 2 brings
    // it in.
    EXPECT_TRUE(o->HitTestNear(POINT{11, 5}, 2, 0));
    EXPECT_TRUE(o->IsInsideRect(RECT{0, 10, 10, 0})) << "equal bounds are inside";
    EXPECT_FALSE(o->IsInsideRect(RECT{1, 10, 10, 0}));
    EXPECT_EQ(o->ConvertToCurves(), o);

    history->AddTransaction(1);
    o->SetBounds(RECT{100, 200, 300, 100});
    // Bounds and visible bounds are changed apart within the one step, so a single undo has to put
    // both back.
    o->SetVisibleBounds(RECT{90, 210, 310, 90});
    ASSERT_EQ(history->Undo(), 1);
    EXPECT_TRUE(Same(o->GetBounds(), RECT{0, 10, 10, 0}));
    EXPECT_TRUE(Same(o->GetVisibleBounds(), RECT{0, 10, 10, 0})) << "visible bounds follow the undone bounds";
    // The steps go first because they can hold references to the object, then the object, which
    // was given the list's pointer, and the list last.
    history->RemoveAll();
    o->Release();
    delete history;
}

TEST(ObjectBase, FitToRectOfAnObjectWithoutExtentKeepsFactorOne) {
    Probe probe;  // bounds (0, 0, 0, 0): no width, no height
    // The target is 200 wide and 300 high, and dividing that by an extent of 0 gives no factor.
    // The scale stays 1 and only the move is left: the object's top left corner (0, 0) goes to
    // (100, 500).
    probe.FitToRect(RECT{100, 500, 300, 200});
    ASSERT_EQ(probe.calls, 1);
    EXPECT_EQ(probe.seen.a, 1.0);
    EXPECT_EQ(probe.seen.d, 1.0);
    EXPECT_EQ(probe.seen.tx, 100.0);
    EXPECT_EQ(probe.seen.ty, 500.0);
}

// ---- groups ----

struct Groups : Library {};

// Returns a copy of the child list, front to back, so an order taken before a change is not
// altered by it.
std::vector<WGraphicObject *> Order(const WGraphicGroup &g) { return g.GetChildren(); }

TEST_F(Groups, InsertionAndZOrder) {
    auto *g = new WGraphicGroup;
    WGraphicObject *a = new WGraphicObject, *b = new WGraphicObject, *c = new WGraphicObject;
    WGraphicObject *outside = new WGraphicObject;
    g->AddChild(a, 1);
    // The reference object is no child of this group, so there is no place beside it. InsertAfter
    // then falls back to the back of the list and InsertBefore to the front: a, then a b, then c a
    // b.
    g->InsertAfter(b, outside);
    g->InsertBefore(c, outside);
    EXPECT_EQ(Order(*g), (std::vector<WGraphicObject *>{c, a, b})) << "after: back, before: front";
    g->BringForward(c, 1);
    g->SendBackward(b, 1);
    EXPECT_EQ(Order(*g), (std::vector<WGraphicObject *>{c, a, b})) << "ends do not move one step";
    // The second argument picks the distance: 0 goes all the way to the end, 1 goes one place.
    // From c a b, b moves to the front here; the later call with 1 only swaps it with a.
    g->BringForward(b, 0);
    EXPECT_EQ(Order(*g), (std::vector<WGraphicObject *>{b, c, a}));
    g->SendBackward(b, 0);
    EXPECT_EQ(Order(*g), (std::vector<WGraphicObject *>{c, a, b}));
    g->BringForward(b, 1);
    EXPECT_EQ(Order(*g), (std::vector<WGraphicObject *>{c, b, a}));
    // This object did not become a child, so the test still holds its reference. The other three
    // are left to the group.
    outside->Release();
    g->Release();
}

TEST_F(Groups, EmptyGroupsBoundsAndReferencePoint) {
    auto *history = new WTransactionList;
    auto *g = new WGraphicGroup;
    g->SetUndoList(history);
    g->AddChild(MakeShape(new WGeoRect(RECT{0, 10, 10, 0}, 0)), 1);
    g->RemoveAllChildren(1);
    const RECT empty = g->GetBounds();
    // The empty box is inside out, so that taking minimum and maximum with a real box yields that
    // box: the smaller of INT32_MAX and 0 is 0, the larger of INT32_MIN and 10 is 10.
    EXPECT_TRUE(Same(empty, RECT{INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX}));

    g->SetReferencePoint(5, 6);
    history->AddTransaction(1);
    // The group has no children left, yet the call still drops the reference point and records it
    // for the undo. Without a point the centre is used: INT32_MAX + INT32_MIN is -1, and -1 / 2
    // truncates to 0.
    g->RemoveAllChildren(0);
    EXPECT_EQ(g->GetReferencePoint().x, 0) << "no point: the centre of the bounds, (max + min) / 2";
    ASSERT_EQ(history->Undo(), 1);
    EXPECT_EQ(g->GetReferencePoint().x, 5) << "the point came back with the undo";

    history->AddTransaction(2);
    WGraphicGroup source;
    g->CopyChildren(source, 1);
    EXPECT_EQ(history->GetRecordingStep()->GetRecordCount(), 0) << "an empty source records nothing";
    history->RemoveAll();
    g->Release();
    delete history;
}

TEST_F(Groups, UndoRestoresOrderAndKeepsReleasedChildren) {
    auto *doc = new HostDocument;
    // Both are added before the step opens, so the undo leaves them in place. Each new object goes
    // to the front, which makes the starting order b, a.
    WGraphicObject *a = doc->Add(MakeShape(new WGeoRect(RECT{0, 10, 10, 0}, 0)));
    WGraphicObject *b = doc->Add(MakeShape(new WGeoEllipse(RECT{20, 40, 60, 0})));
    doc->Begin(1);
    WGraphicObject *c = doc->Add(MakeShape(new WGeoStar(RECT{0, 100, 100, 0}, 6)));
    // The star went to the front, giving c b a, and this puts b behind a: c a b. Both changes lie
    // in the same step, so one undo takes back both.
    doc->root->MoveBehind(b, a);
    EXPECT_EQ(Order(*doc->root), (std::vector<WGraphicObject *>{c, a, b}));
    ASSERT_EQ(doc->history->Undo(), 1);
    EXPECT_EQ(Order(*doc->root), (std::vector<WGraphicObject *>{b, a}));
    ASSERT_EQ(doc->history->Redo(), 1);
    EXPECT_EQ(Order(*doc->root), (std::vector<WGraphicObject *>{c, a, b}));

    doc->Begin(2);
    Watcher w;
    a->AddDependent(&w, 0);
    doc->root->RemoveAllChildren(1);
    // Taken out of the document, the child lives on the step's reference alone. That is why the
    // pointer may still be used here and the undo can put the same object back.
    EXPECT_EQ(a->GetRefCount(), 1) << "the step keeps the removed child";
    // The result says that a step was undone; it is not the step's number, for this step was
    // opened as 2 and still gives 1.
    ASSERT_EQ(doc->history->Undo(), 1);
    EXPECT_EQ(Order(*doc->root), (std::vector<WGraphicObject *>{c, a, b}));
    // The watcher is a local and the object holds it as a dependent, so it is taken off before the
    // document goes.
    a->RemoveDependent(&w);

    // One child: the group's reference point is the child's.
    auto *g = new WGraphicGroup;
    doc->Add(g);
    auto *only = MakeShape(new WGeoRect(RECT{0, 10, 10, 0}, 0));
    g->AddChild(only, 1);
    g->SetReferencePoint(77, 88);
    EXPECT_EQ(only->GetReferencePoint().x, 77);
    EXPECT_EQ(only->GetReferencePoint().y, 88);
    HostDocument::Destroy(doc);
}

// ---- shapes ----

struct Shapes : Library {};

TEST_F(Shapes, DefaultsBoundsAndReferencePoint) {
    WGraphicShape *s = MakeShape(new WGeoRect(RECT{-3, 10, 8, -1}, 0));
    ASSERT_NE(s->GetFill(), nullptr);
    ASSERT_NE(s->GetOutline(), nullptr);
    EXPECT_EQ(s->GetFill()->GetType(), 1u) << "uniform";
    EXPECT_NE(s->GetOutline()->GetKind(), 1u) << "drawn";
    EXPECT_EQ(s->GetReferencePoint().x, 2) << "(-3 + 8) / 2 truncates";
    EXPECT_EQ(s->GetReferencePoint().y, 4);
    EXPECT_TRUE(Same(s->GetBounds(), RECT{-3, 10, 8, -1}));
    // The pen is centred on the edge, so half its width lies outside on each side. The division is
    // on whole numbers, which is why a width of 1 adds nothing further down.
    const int32_t h = s->GetOutline()->GetWidth() / 2;
    EXPECT_TRUE(Same(s->GetVisibleBounds(), RECT{-3 - h, 10 + h, 8 + h, -1 - h}));
    s->GetOutline()->SetWidth(1);
    // The width was set on the outline itself and not through the shape, so the shape recomputes
    // its bounds before they are compared.
    s->RecalcBounds();
    EXPECT_TRUE(Same(s->GetVisibleBounds(), s->GetBounds())) << "pen width 1";
    s->Release();
}

TEST_F(Shapes, UndoOfOffsetAndTransform) {
    auto *doc = new HostDocument;
    auto *s = static_cast<WGraphicShape *>(doc->Add(MakeShape(new WGeoEllipse(RECT{0, 100, 200, 0}))));
    const RECT before = s->GetBounds();
    const POINT ref = s->GetReferencePoint();
    doc->Begin(1);
    s->OffsetBy(50, -20);
    ASSERT_EQ(doc->history->Undo(), 1);
    EXPECT_TRUE(Same(s->GetBounds(), before));
    EXPECT_EQ(s->GetReferencePoint().x, ref.x);
    EXPECT_EQ(s->GetReferencePoint().y, ref.y);

    doc->Begin(2);
    WTransform2D t;
    // Angles are in tenths of a degree, so 900 is a quarter turn. The reference point (100, 50)
    // goes to (-50, 100), hence the new x is the old y negated.
    t.RotateAbout(900, 0, 0);
    s->Transform(t);
    const POINT moved = s->GetReferencePoint();
    EXPECT_EQ(moved.x, -ref.y);
    ASSERT_EQ(doc->history->Undo(), 1);
    EXPECT_TRUE(Same(s->GetBounds(), before)) << "the geometry came back";
    EXPECT_EQ(s->GetReferencePoint().x, ref.x) << "the reference point came back with the geometry";
    EXPECT_EQ(s->GetReferencePoint().y, ref.y);
    ASSERT_EQ(doc->history->Redo(), 1);
    EXPECT_EQ(s->GetReferencePoint().x, moved.x) << "and goes again with the redo";
    HostDocument::Destroy(doc);
}

TEST_F(Shapes, EditGeometryHitsConversionAndBreaking) {
    auto *doc = new HostDocument;
    auto *s = static_cast<WGraphicShape *>(doc->Add(MakeShape(new WGeoRect(RECT{0, 100, 100, 0}, 0))));
    WGeoRect edit(RECT{0, 50, 50, 0}, 0);
    // While an edit geometry is set, GetGeometry answers with it and the shape's own geometry
    // waits behind GetSavedGeometry.
    s->SetEditGeometry(1, &edit);
    doc->Begin(1);
    // During an edit the geometry is not recorded. The one record counted here was made when the
    // step opened.
    s->SaveMember(WSHAPE_MEMBER_GEOMETRY);
    EXPECT_EQ(doc->history->GetRecordingStep()->GetRecordCount(), 1) << "only the document's selection";
    WGeoEllipse replacement(RECT{0, 30, 30, 0});
    // This replaces the geometry waiting behind the edit, not the one being edited; the ellipse
    // shows once the edit ends. The geometries passed in are locals, so the test counts on the
    // shape not taking ownership of them.
    s->SetGeometry(&replacement);
    EXPECT_EQ(s->GetGeometry(), &edit);
    EXPECT_TRUE(s->GetSavedGeometry()->IsKindOf(RUNTIME_CLASS(WGeoEllipse)));
    s->SetEditGeometry(0, nullptr);
    EXPECT_TRUE(s->GetGeometry()->IsKindOf(RUNTIME_CLASS(WGeoEllipse)));
    // The shape is now the square from 0 to 50, which the points below are measured against: (25,
    // 25) is its middle and x 51 is one unit past the right edge.
    s->SetGeometry(&edit);

    // Fill and outline decide what hits.
    s->GetOutline()->SetWidth(2);
    s->RecalcBounds();
    EXPECT_TRUE(s->HitTest(POINT{25, 25}, 0)) << "filled inside";
    s->GetFill()->SetNone();
    EXPECT_FALSE(s->HitTest(POINT{25, 25}, 0)) << "unfilled inside";
    EXPECT_TRUE(s->HitTestNear(POINT{51, 25}, 2, 2)) << "near the outline";
    s->GetOutline()->SetKind(1);
    EXPECT_FALSE(s->HitTestNear(POINT{50, 25}, 2, 2)) << "no fill, no outline";
    // The stroke test asks whether the rectangle meets the edge of the geometry, whatever the fill
    // and outline are. 20 to 30 lies wholly inside and misses; 48 to 52 crosses the edge at 50 and
    // hits, although no outline is drawn.
    EXPECT_FALSE(s->HitTestStroke(RECT{20, 30, 30, 20}));
    EXPECT_TRUE(s->HitTestStroke(RECT{48, 30, 52, 20}));

    EXPECT_TRUE(s->CanConvertToCurves());
    EXPECT_FALSE(s->CanBreakApart());
    // A single figure may still be broken apart and gives a list of one. List and shapes belong to
    // the caller: each shape is released first, since deleting a CObList frees its nodes and not
    // the objects.
    CObList *one = s->BreakApart();
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->GetCount(), 1) << "one figure, one shape";
    while (!one->IsEmpty()) static_cast<WGraphicObject *>(one->RemoveHead())->Release();
    delete one;
    EXPECT_EQ(s->ConvertToCurves(), s);
    EXPECT_TRUE(s->IsGeometryKindOf(RUNTIME_CLASS(WGeoCurve)));
    EXPECT_FALSE(s->CanConvertToCurves());

    HostDocument::Destroy(doc);
}

TEST_F(Shapes, CurvesKeepTheirFigures) {
    WGraphicShape *s = MakeShape(new WGeoCurve(TwoFigures(0, 0)));
    EXPECT_TRUE(s->CanBreakApart());
    auto *curve = static_cast<WGeoCurve *>(s->GetGeometry());
    EXPECT_EQ(curve->GetPath()->GetNodes()[4] & NODE_MARKED, 0) << "the closing node is not editable";
    WTransform2D t;
    t.Rotate(300);
    const POINT before = curve->GetPath()->GetPoints()[1];
    s->Transform(t);
    EXPECT_NE(curve->GetPath()->GetPoints()[1].x, before.x);
    // The turn was worked into the points themselves, so no transform remains on the shape.
    EXPECT_FALSE(s->IsTransformed());
    CObList *fragments = s->BreakApart();
    ASSERT_NE(fragments, nullptr);
    ASSERT_EQ(fragments->GetCount(), 2);
    auto *first = static_cast<WGraphicShape *>(fragments->GetHead());
    EXPECT_TRUE(WFillHandle::IsSameAs(first->GetFill(), s->GetFill()));
    while (!fragments->IsEmpty()) static_cast<WGraphicObject *>(fragments->RemoveHead())->Release();
    delete fragments;
    s->Release();
}

// ---- selection ----

/* The state one undo step must bring back: every group's child order, every object's
 * bounds and reference point, the members and the entered group. */
struct Snapshot {
    std::vector<std::string> lines;
    bool operator==(const Snapshot &o) const { return lines == o.lines; }
};

void Describe(WGraphicObject *o, std::map<WGraphicObject *, int> &ids, Snapshot &s, int depth) {
    // The right side of the assignment is evaluated first, so size() does not yet count the new
    // entry and the first object gets 0. Numbers follow the address: an undo or redo that brought
    // back a copy instead of the same object would show a new number.
    if (!ids.count(o)) ids[o] = static_cast<int>(ids.size());
    const RECT b = o->GetBounds();
    const POINT r = o->GetReferencePoint();
    // The indent shows the nesting. The rectangle of the fixture reads 0,100,100,0 @50,50 after
    // its number and class. Fills and outlines are not part of the line, so a test of those needs
    // its own check.
    std::string line = std::string(depth, ' ') + std::to_string(ids[o]) + " " + o->GetRuntimeClass()->m_lpszClassName +
                       " " + std::to_string(b.left) + "," + std::to_string(b.top) + "," + std::to_string(b.right) +
                       "," + std::to_string(b.bottom) + " @" + std::to_string(r.x) + "," + std::to_string(r.y);
    s.lines.push_back(line);
    if (o->IsKindOf(RUNTIME_CLASS(WGraphicGroup)))
        for (WGraphicObject *c : static_cast<WGraphicGroup *>(o)->GetChildren()) Describe(c, ids, s, depth + 1);
}

struct Selection : Library {
    HostDocument *doc = nullptr;
    std::map<WGraphicObject *, int> ids;
    WGraphicObject *rect = nullptr, *ellipse = nullptr, *star = nullptr, *group = nullptr, *inner = nullptr;

    void SetUp() override {
        Library::SetUp();
        doc = new HostDocument;
        // Back to front: a rectangle, a group (an inner rectangle and a curve), an
        // ellipse, a star.
        rect = doc->Add(MakeShape(new WGeoRect(RECT{0, 100, 100, 0}, 1)));
        auto *g = new WGraphicGroup;
        inner = MakeShape(new WGeoRect(RECT{300, 400, 400, 300}, 0));
        g->AddChild(inner, 1);
        g->AddChild(MakeShape(new WGeoCurve(TwoFigures(500, 300))), 1);
        group = doc->Add(g);
        ellipse = doc->Add(MakeShape(new WGeoEllipse(RECT{50, 150, 250, 50})));
        star = doc->Add(MakeShape(new WGeoStar(RECT{1000, 1200, 1200, 1000}, 7)));
        // The walk goes front to back: root 0, star 1, ellipse 2, group 3, its two children 4 and
        // 5, rectangle 6. A group made by a test therefore starts at 7.
        Describe(doc->root, ids, scratch, 0);  // number the objects once
    }
    void TearDown() override {
        HostDocument::Destroy(doc);
        Library::TearDown();
    }
    Snapshot State() {
        Snapshot s;
        // The tree comes first, so every member already has its number. Looking up an unknown
        // pointer in the map would insert 0, the number of the root.
        Describe(doc->root, ids, s, 0);
        for (WGraphicObject *m : doc->selection->GetChildren()) s.lines.push_back("member " + std::to_string(ids[m]));
        WGraphicGroup *entered = doc->selection->GetEnteredGroup();
        s.lines.push_back("entered " + (entered ? std::to_string(ids[entered]) : std::string("none")));
        return s;
    }
    /* Runs one user action as one undo step and checks that undo and redo bring back
     * exactly the states before and after it. */
    template <typename F>
    void Step(const char *what, F action) {
        SCOPED_TRACE(what);
        // Taken before the step opens, so it also covers the selection, which opening a step
        // records. An action that changes nothing can thus still be undone.
        const Snapshot before = State();
        doc->Begin(62517);
        action();
        const Snapshot after = State();
        ASSERT_EQ(doc->history->Undo(), 1);
        EXPECT_EQ(State().lines, before.lines) << "undo";
        // The redo leaves the document as the action made it, so a test can chain steps, and
        // pointers the action handed out stay good.
        ASSERT_EQ(doc->history->Redo(), 1);
        EXPECT_EQ(State().lines, after.lines) << "redo";
    }
    std::vector<WGraphicObject *> Members() { return doc->selection->GetChildren(); }
    Snapshot scratch;
};

TEST_F(Selection, ClickExtendAndNothing) {
    WGraphicSelection *sel = doc->selection;
    Step("click nothing", [&] { EXPECT_FALSE(sel->SelectAt(POINT{5000, 5000}, 0, 0, 0)); });
    EXPECT_EQ(sel->GetCount(), 0);
    // (150, 100) is the centre of the ellipse. The second argument of SelectAt extends the
    // selection and the third enters groups; both are off here.
    Step("click the ellipse over the rectangle", [&] { EXPECT_TRUE(sel->SelectAt(POINT{150, 100}, 0, 0, 0)); });
    EXPECT_EQ(Members(), (std::vector<WGraphicObject *>{ellipse}));
    EXPECT_EQ(sel->GetEnteredGroup(), doc->root);
    Step("extend with the star", [&] { sel->SelectAt(POINT{1100, 1100}, 1, 0, 0); });
    EXPECT_EQ(Members(), (std::vector<WGraphicObject *>{ellipse, star}));
    Step("click a selected one keeps both", [&] { sel->SelectAt(POINT{150, 100}, 0, 0, 0); });
    EXPECT_EQ(sel->GetCount(), 2);
    Step("extend toggles out", [&] { sel->SelectAt(POINT{150, 100}, 1, 0, 0); });
    EXPECT_EQ(Members(), (std::vector<WGraphicObject *>{star}));
    Step("click nothing deselects", [&] { sel->SelectAt(POINT{5000, 5000}, 0, 0, 0); });
    EXPECT_EQ(sel->GetCount(), 0);
    EXPECT_EQ(sel->GetEnteredGroup(), nullptr);
}

TEST_F(Selection, EnteredGroupsAndRubberBand) {
    WGraphicSelection *sel = doc->selection;
    // With the third argument set, the click reaches the child under the point instead of the
    // group, and that group becomes the entered one.
    Step("enter the group", [&] { sel->SelectAt(POINT{350, 350}, 0, 1, 0); });
    EXPECT_EQ(Members(), (std::vector<WGraphicObject *>{inner}));
    EXPECT_EQ(sel->GetEnteredGroup(), group);
    EXPECT_TRUE(sel->HitTest(POINT{350, 350}, 0));
    EXPECT_FALSE(sel->HitTest(POINT{150, 100}, 0));
    // The band holds the ellipse and the rectangle whole, while the group begins at x 300, where
    // the band ends. Members come front to back, and the entered group changes back to the root.
    Step("rubber band", [&] { EXPECT_TRUE(sel->SelectInRect(RECT{-10, 260, 300, -10}, 0)); });
    EXPECT_EQ(Members(), (std::vector<WGraphicObject *>{ellipse, rect}));
    EXPECT_EQ(sel->GetEnteredGroup(), doc->root);
    Step("band round nothing", [&] { EXPECT_FALSE(sel->SelectInRect(RECT{5000, 6000, 6000, 5000}, 0)); });
    EXPECT_EQ(sel->GetCount(), 0);
    EXPECT_EQ(sel->GetEnteredGroup(), nullptr);
}

TEST_F(Selection, GroupUngroupAndZOrder) {
    WGraphicSelection *sel = doc->selection;
    sel->SelectInRect(RECT{-10, 260, 300, -10}, 0);  // the ellipse and the rectangle
    WGraphicGroup *made = nullptr;
    Step("group two of three", [&] { made = sel->GroupMembers(); });
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Order(*doc->root), (std::vector<WGraphicObject *>{star, made, group})) << "behind the star as the ellipse was";
    EXPECT_EQ(Order(*made), (std::vector<WGraphicObject *>{ellipse, rect}));
    EXPECT_EQ(Members(), (std::vector<WGraphicObject *>{made}));
    Step("send to back", [&] { sel->SendToBack(0); });
    EXPECT_EQ(Order(*doc->root), (std::vector<WGraphicObject *>{star, group, made}));
    Step("ungroup", [&] { sel->UngroupMembers(); });
    EXPECT_EQ(Order(*doc->root), (std::vector<WGraphicObject *>{star, group, ellipse, rect}));
    EXPECT_EQ(Members(), (std::vector<WGraphicObject *>{ellipse, rect}));
    Step("bring to front", [&] { sel->BringToFront(0); });
    EXPECT_EQ(Order(*doc->root), (std::vector<WGraphicObject *>{ellipse, rect, star, group}));
    // The members move as a block: ellipse, rect, star becomes star, ellipse, rect. Moving the
    // ellipse first would only swap it with the other member, so the result is that of moving the
    // rear one first.
    Step("one step back", [&] { sel->SendToBack(1); });
    EXPECT_EQ(Order(*doc->root), (std::vector<WGraphicObject *>{star, ellipse, rect, group}));
}

// A new group stands where its frontmost member stood: grouping never lifts members over
// the objects that covered them.
TEST_F(Selection, ANewGroupTakesItsFrontmostMembersPlace) {
    WGraphicSelection *sel = doc->selection;
    ASSERT_EQ(Order(*doc->root), (std::vector<WGraphicObject *>{star, ellipse, group, rect}));
    const struct {
        const char *what;
        std::vector<WGraphicObject *> members, others;  // others front to back, the new group as null
    } cases[] = {
        {"the back two", {group, rect}, {star, ellipse, nullptr}},
        {"front and back", {star, rect}, {nullptr, ellipse, group}},
        {"the middle two", {ellipse, group}, {star, nullptr, rect}},
        {"all", {star, ellipse, group, rect}, {nullptr}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Objects are added to the selection one by one below, so the members of the case before
        // must go first.
        sel->DeselectAll(0);
        for (WGraphicObject *m : c.members) sel->SelectObject(m, doc->root, 1);
        WGraphicGroup *made = nullptr;
        Step("group", [&] { made = sel->GroupMembers(); });
        ASSERT_NE(made, nullptr);
        // The new group's address is known only after the action has run, so the null in the table
        // is replaced by it here.
        std::vector<WGraphicObject *> want = c.others;
        for (WGraphicObject *&o : want)
            if (o == nullptr) o = made;
        EXPECT_EQ(Order(*doc->root), want);
        EXPECT_EQ(Order(*made), c.members) << "the members keep their order";
        // The step helper ends with a redo. Undoing once more restores the starting order that the
        // next case relies on.
        ASSERT_EQ(doc->history->Undo(), 1);
        ASSERT_EQ(Order(*doc->root), (std::vector<WGraphicObject *>{star, ellipse, group, rect}));
    }
}

TEST_F(Selection, ConvertAndMoveAsOneStep) {
    WGraphicSelection *sel = doc->selection;
    sel->SelectInRect(RECT{-10, 1300, 1300, -10}, 0);
    EXPECT_EQ(sel->GetCount(), 4);
    // One member that cannot convert is enough to refuse the whole selection.
    EXPECT_FALSE(sel->CanConvertToCurves()) << "a group does not convert";
    sel->DeselectAll(0);
    sel->SelectAt(POINT{1100, 1100}, 0, 0, 0);
    sel->SelectAt(POINT{150, 100}, 1, 0, 0);
    EXPECT_TRUE(sel->CanConvertToCurves());
    Step("convert to curves", [&] { EXPECT_EQ(sel->ConvertToCurves(), sel); });
    for (WGraphicObject *m : Members()) EXPECT_TRUE(m->IsGeometryKindOf(RUNTIME_CLASS(WGeoCurve)));
    Step("move", [&] {
        for (WGraphicObject *m : Members()) m->OffsetBy(-30, 45);
    });
    // Called on the selection, this takes the members out of the document and not merely out of
    // the selection, unlike DeselectAll.
    Step("delete", [&] { sel->RemoveAllChildren(1); });
    EXPECT_EQ(Order(*doc->root), (std::vector<WGraphicObject *>{group, rect}));
}

// Text on a path: the text class and the fitting come from the text objects' hooks.
int g_fits = 0;
const int32_t *g_options = nullptr;
BOOL FakeFit(WGraphicObject *, WGraphicObject *, const int32_t *options) {
    ++g_fits;
    // Only the pointer is kept and the test reads through it after the call has returned, so the
    // default header must outlive the call.
    g_options = options;
    return TRUE;
}

TEST_F(Selection, TextOnAPathAndAttributesThroughTheSelection) {
    // The class given here is the one taken for a text, so a plain group can play that part
    // without the text engine. The last entry is the function that does the fitting.
    WTextObjectHooks hooks = {nullptr, nullptr, RUNTIME_CLASS(WGraphicGroup), &FakeFit};
    SetTextObjectHooks(&hooks);
    WGraphicSelection *sel = doc->selection;
    sel->SelectAt(POINT{350, 350}, 0, 0, 0);  // the group stands in for a text
    sel->SelectAt(POINT{1100, 1100}, 1, 0, 0);
    WGraphicObject *text = nullptr, *path = nullptr;
    ASSERT_TRUE(sel->FindTextAndPath(&text, &path));
    EXPECT_EQ(text, group);
    EXPECT_EQ(path, star);
    EXPECT_TRUE(sel->FitTextToPath(nullptr));
    EXPECT_EQ(g_fits, 1);
    ASSERT_NE(g_options, nullptr);
    EXPECT_EQ(g_options[5], 4) << "the default placement header";
    EXPECT_EQ(g_options[7], 1);
    EXPECT_EQ(Members(), (std::vector<WGraphicObject *>{group})) << "the path object leaves the selection";
    EXPECT_EQ(Order(*doc->root).size(), 4u) << "and stays in the document";
    sel->SelectAt(POINT{1100, 1100}, 1, 0, 0);
    sel->SelectAt(POINT{150, 100}, 1, 0, 0);
    EXPECT_FALSE(sel->FitTextToPath(nullptr)) << "three members";
    EXPECT_EQ(g_fits, 1);
    // The hooks are a local of this test, so they are taken out before it ends.
    SetTextObjectHooks(nullptr);
    EXPECT_FALSE(sel->FindTextAndPath(&text, &path)) << "no text class without the hooks";

    // A fill given to the selection goes to every member as a copy; the caller keeps it.
    WFillHandle *red = WFillHandle::ConstructDefault(1, nullptr);
    ClrColor c = {CLR_RGB, 5, 0, {0, 0, 255, 0}};
    red->SetUniformColor(&c);
    // The helper compares order, bounds and members but no fills, so the fills are checked by hand
    // after it and again after one more undo.
    Step("fill", [&] { sel->SetFill(red); });
    for (WGraphicObject *m : std::vector<WGraphicObject *>{star, ellipse})
        EXPECT_TRUE(WFillHandle::IsSameAs(m->GetFill(), red));
    EXPECT_TRUE(WFillHandle::IsSameAs(static_cast<WGraphicGroup *>(group)->GetChild(0)->GetFill(), red))
        << "a group passes it to its children";
    // The handle is still compared with the members' fills just above, so it goes only after the
    // last comparison.
    delete red;
    ASSERT_EQ(doc->history->Undo(), 1);
    EXPECT_FALSE(WFillHandle::IsSameAs(star->GetFill(), ellipse->GetFill()) &&
                 star->GetFill()->GetUniformColor()->comp[2] == 255)
        << "undone";
}

}  // namespace wgraphic_test
