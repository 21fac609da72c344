// The arcball: its mathematics, the ring of cubes and the model control in a dialog
// driven with real input. Every value worth checking is also written to results.txt
// in the working folder, where fixtures/arcball_ref.py recomputes it with numpy.
#include <windows.h>
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "testsupport/controlhost.h"
#include "ui/controls/arcballrtn.h"
#include "ui/controls/arcmodel.h"
#include "ui/framework/framework.h"
#include "classlib/classlib.h"
#include "testsupport/surface.h"

namespace {

using controlhost::ControlTest;
using controlhost::Log;
using controlhost::Pump;
using controlhost::PumpUntil;

// Results for the numpy reference, one record a line.
FILE *Results() {
    static FILE *f = std::fopen("results.txt", "w");
    return f;
}

void Record(const char *kind, std::initializer_list<double> values) {
    std::fprintf(Results(), "%s", kind);
    for (double v : values) std::fprintf(Results(), " %.17g", v);
    std::fprintf(Results(), "\n");
    std::fflush(Results());
}

// ---- Mathematics ----------------------------------------------------------------

TEST(ArcballMath, MappingAndSpherePoints) {
    struct Case {
        int w, h, r;
    } cases[] = {{100, 60, 22}, {10, 10, 1}, {17, 40, 1}, {200, 200, 92}, {35, 90, 9}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        EXPECT_EQ(ArcMappingRadius(c.w, c.h), c.r);
        ArcViewport vp;
        ArcSetMapping(&vp, c.w, c.h);
        EXPECT_EQ(vp.centreX, c.w / 2);
        EXPECT_EQ(vp.centreY, c.h / 2);
        for (int py = -5; py <= c.h + 5; py += 7)
            for (int px = -5; px <= c.w + 5; px += 9) {
                ArcVector v = ArcSpherePoint(vp, px, py);
                EXPECT_NEAR(ArcLength(v), 1.0, 1e-12);
                Record("sphere", {double(c.w), double(c.h), double(px), double(py), v.x, v.y, v.z});
            }
    }
    ArcViewport vp;
    ArcSetMapping(&vp, 100, 60);
    POINT p = ArcToWindow(vp, {1.0, 0.0, 0.0});
    EXPECT_EQ(p.x, 72);
    EXPECT_EQ(p.y, 30);
}

// Drags replayed through the drag state: press, moves, each with or without Ctrl.
TEST(ArcballMath, DragRotationsConstraintsAndSnapping) {
    struct Step {
        int x, y, ctrl;
    };
    const std::vector<std::vector<Step>> drags = {
        {{50, 30, 0}, {72, 30, 0}},                           // centre to right rim: half turn about y
        {{50, 30, 0}, {60, 20, 0}, {40, 45, 0}},              // free
        {{49, 31, 1}, {58, 22, 1}},                           // Ctrl at the press: pole (0, 0, 1)
        {{70, 30, 1}, {60, 10, 1}},                           // Ctrl near the +x pole
        {{35, 45, 1}, {55, 40, 1}, {61, 18, 1}},              // a diagonal pole
        {{50, 30, 0}, {62, 24, 0}, {63, 20, 1}, {30, 40, 0}}, // Ctrl in the middle, then released
        {{0, 0, 0}, {99, 59, 0}},                             // outside the ball: on the rim
        {{55, 33, 0}, {44, 27, 1}, {44, 27, 1}},              // snapping twice changes nothing
    };
    int index = 0;
    for (const auto &drag : drags) {
        SCOPED_TRACE(testing::Message() << "drag " << index);
        ArcDragState s;
        ArcSetMapping(&s.mapping, 100, 60);
        ArcDragPress(&s, drag[0].x, drag[0].y, drag[0].ctrl != 0);
        for (const Step &step : drag) {
            ArcDragChange(&s, step.x, step.y, step.ctrl != 0);
            Record("step", {double(index), double(step.x), double(step.y), double(step.ctrl)});
        }
        const ArcQuaternion &q = s.rotation;
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0, 1e-12);
        Record("drag", {double(index), double(s.constrained), double(s.axis), double(s.pole), s.start.x, s.start.y,
                        s.start.z, s.current.x, s.current.y, s.current.z, q.x, q.y, q.z, q.w});
        index++;
    }
    // The spec's own case: centre to the right rim is a half turn about y.
    ArcDragState s;
    ArcSetMapping(&s.mapping, 100, 60);
    ArcDragPress(&s, 50, 30, false);
    ArcDragChange(&s, 72, 30, false);
    EXPECT_DOUBLE_EQ(s.rotation.y, 1.0);
    EXPECT_EQ(s.rotation.x, 0.0);
    EXPECT_EQ(s.rotation.w, 0.0);
}

TEST(ArcballMath, SnappingSegmentsAndAngles) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int i = 0; i < 200; i++) {
        ArcVector v = {u(rng), u(rng), std::fabs(u(rng))};
        if (i == 0) v = {0, 0, 1};
        if (i == 1) v = {1e-9, 0, 1};  // z / |v| rounds to 1
        ArcVector s = ArcSnapPoint(v);
        ASSERT_FALSE(std::isnan(s.x) || std::isnan(s.y) || std::isnan(s.z)) << i;
        Record("snap", {v.x, v.y, v.z, s.x, s.y, s.z});
    }
    const double halfStep = kArcPi / 48.0;
    EXPECT_DOUBLE_EQ(ArcSnapAngle(halfStep, 24), kArcPi / 24.0);
    EXPECT_DOUBLE_EQ(ArcSnapAngle(-halfStep, 24), -kArcPi / 24.0);
    EXPECT_EQ(ArcSnapAngle(0.0, 24), 0.0);

    struct Segments {
        double angle;
        int n;
    } segments[] = {{kArcPi / 2, 16}, {2 * kArcPi, 64}, {0.0, 0}, {-kArcPi / 2, 16}, {0.01, 1}, {100.0, 64}};
    for (const Segments &c : segments) EXPECT_EQ(ArcSegmentCount(c.angle), c.n) << c.angle;
    for (double a = -7.0; a <= 7.0; a += 0.013) Record("segments", {a, double(ArcSegmentCount(a))});

    // Quaternions that rounding pushes just past unit length still have an angle.
    EXPECT_EQ(ArcAngle({0, 0, 0, 1.0000000000000002}), 0.0);
    EXPECT_DOUBLE_EQ(ArcAngle({0, 0, 0, -1.0000000000000002}), 2 * kArcPi);
    EXPECT_EQ(ArcPolarAngle({0, 0, 1.0000000000000002}), 0.0);
}

TEST(ArcballMath, NumbersToOrientation) {
    struct Case {
        double angle, tilt, direction;
    } cases[] = {{90, 0, 0}, {90, 90, 0}, {-45, 30, 120}, {360, 180, -90}, {0, 45, 45}, {180, 90, 90}};
    for (const Case &c : cases) {
        ArcQuaternion q = ArcFromAngles(c.angle, c.tilt, c.direction);
        Record("angles", {c.angle, c.tilt, c.direction, q.x, q.y, q.z, q.w});
        double a, t, d;
        ArcToAngles(q, &a, &t, &d);
        Record("toangles", {q.x, q.y, q.z, q.w, a, t, d});
    }
    ArcQuaternion q = ArcFromAngles(90, 0, 0);
    EXPECT_NEAR(q.z, std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(q.w, std::sqrt(0.5), 1e-12);
    EXPECT_EQ(q.x, 0.0);
    EXPECT_EQ(q.y, 0.0);
}

TEST(ArcballMath, ShadingAndRing) {
    ArcLightSet lights;
    lights.ambient.SetColour(RGB(96, 96, 96));
    lights.directional.SetColour(RGB(160, 160, 160));
    const COLORREF bases[] = {RGB(128, 128, 128), RGB(255, 0, 0), RGB(0, 0, 255), RGB(255, 255, 255)};
    const ArcVector normals[] = {{0, 0, 1}, {0, 0, -1}, {-0.6, 0.8, 0}, {0.48, 0.6, 0.64}, {1, 0, 0}};
    for (COLORREF b : bases)
        for (const ArcVector &n : normals) {
            COLORREF c = lights.Shade(b, n);
            Record("shade", {double(GetRValue(b)), double(GetGValue(b)), double(GetBValue(b)), n.x, n.y, n.z,
                             double(GetRValue(c)), double(GetGValue(c)), double(GetBValue(c))});
        }
    EXPECT_EQ(lights.Shade(RGB(128, 128, 128), {0, 0, 1}), RGB(94, 94, 94));  // 188 / 256 of 128

    ArcCubeRing ring(0.375);
    ArcCubeRing rotated = ring;
    EXPECT_EQ(rotated.Rotate({1, 0, 0, 0}), -1);
    testsupport::DibSurface surface(80, 80);
    ArcViewport vp;
    ArcSetMapping(&vp, 80, 80);
    EXPECT_EQ(rotated.Draw(surface.dc(), vp), -1);  // rotated but not shaded: nothing drawn
    EXPECT_EQ(surface.count(RGB(255, 255, 255)), 80 * 80);
    rotated.Update(lights);
    // After a half turn about x the -z faces look at the viewer.
    EXPECT_EQ(rotated.templateA.order[0].face, 1);
    for (int i = 0; i < 7; i++) Record("ring", {ring.positions[i].x, ring.positions[i].y, ring.positions[i].z});
    ArcCube b = ring.templateB;
    for (int k = 0; k < 8; k++) {
        ArcVector c = b.Corner(k);
        Record("cornerB", {double(k), c.x, c.y, c.z});
    }

    CArcMemDC idle;
    EXPECT_EQ(idle.End(), nullptr);  // End after no Begin gives back no target
    EXPECT_EQ(idle.Transfer(), FALSE);
}

// ---- The model control in a dialog ---------------------------------------------------

class ArcballControlTest : public ControlTest {
protected:
    static void SetUpTestSuite() {
        ControlTest::SetUpTestSuite();
        AfxSetResourceHandle(module_);
        ASSERT_EQ(NumboxRegisterClass(), 1);
    }
    static void TearDownTestSuite() {
        NumboxUnregisterClass();
        ControlTest::TearDownTestSuite();
    }
    void SetUp() override {
        ControlTest::SetUp();
        arcball_ = Add("VKX60_Arcball", 300, ARCS_NUMBERS, 10, 10, 200, 180);
        ASSERT_NE(arcball_, nullptr);
        after_ = Add("BUTTON", 301, BS_PUSHBUTTON, 230, 10, 80, 24);
        Pump(dialog_, 50);
        Log().clear();
    }
    void TearDown() override {
        // A drag stopped by a failed check must not leave Ctrl held for the next test.
        controlhost::Key(VK_CONTROL, false);
        ControlTest::TearDown();
    }
    ArcQuaternion Orientation() {
        ArcQuaternion q = {9, 9, 9, 9};
        EXPECT_EQ(SendMessageA(arcball_, ARCM_ORIENTATION, ARC_CMD_GET, reinterpret_cast<LPARAM>(&q)), 1);
        return q;
    }
    RECT Client() {
        RECT rc;
        GetClientRect(arcball_, &rc);
        return rc;
    }
    // A real drag; the pointer is held still at each step until the arcball saw it.
    void Drag(POINT from, POINT to, bool ctrl) {
        using namespace controlhost;
        Log().clear();
        // The pointer enters the dialog first: entering a window takes the key state
        // from the X server again, which knows nothing of a Ctrl sent before.
        ASSERT_TRUE(Foreground(dialog_));
        ASSERT_TRUE(MoveTo(arcball_, from.x, from.y));
        Pump(dialog_, 30);
        // Keys go to the window with the focus; the dialog alone has none to give them.
        SetFocus(after_);
        Pump(dialog_, 30);
        if (ctrl) {
            // The X server's key state, let in late after the pointer entered, wipes a Ctrl
            // sent before it: sent again until it holds.
            bool held = false;
            for (int i = 0; i < 10 && !held; ++i) {
                ASSERT_TRUE(Key(VK_CONTROL, true));
                held = PumpUntil(dialog_, [] { return GetKeyState(VK_CONTROL) < 0; }, 500);
            }
            ASSERT_TRUE(held) << "Ctrl is held";
        }
        Button(true);
        ASSERT_TRUE(PumpUntil(dialog_, [&] { return !Codes(arcball_).empty(); }));
        for (int i = 1; i <= 5; i++) {
            // Moving the pointer lets the X server's key state in again, which knows
            // nothing of a Ctrl sent as input: it is sent again before every step and
            // before the release.
            if (ctrl) {
                ASSERT_TRUE(Key(VK_CONTROL, true));
            }
            if (i == 5) break;
            ASSERT_TRUE(MoveTo(arcball_, from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4));
            Pump(dialog_, 30);
        }
        Button(false);
        ASSERT_TRUE(PumpUntil(dialog_, [&] {
            std::vector<int> c = Codes(arcball_);
            return !c.empty() && c.back() == ARCN_ENDDRAG;
        }));
        if (ctrl) Key(VK_CONTROL, false);
        Pump(dialog_, 30);
    }
    COLORREF Sample(const testsupport::DibSurface &s, double bx, double by) {
        ArcViewport vp;
        RECT rc = Client();
        ArcSetMapping(&vp, rc.right, rc.bottom);
        POINT p = ArcToWindow(vp, {bx, by, 0});
        return s.pixel(p.x, p.y);
    }

    HWND arcball_ = nullptr;
    HWND after_ = nullptr;
};

TEST_F(ArcballControlTest, DragNotifiesAndReportsTheRotation) {
    RECT rc = Client();
    POINT centre = {rc.right / 2, rc.bottom / 2};
    POINT rim = {rc.right / 2 + ArcMappingRadius(rc.right, rc.bottom), rc.bottom / 2};
    Drag(centre, rim, false);
    std::vector<int> codes = Codes(arcball_);
    ASSERT_GE(codes.size(), 4u);
    EXPECT_EQ(codes.front(), ARCN_BEGINDRAG);
    EXPECT_EQ(codes[codes.size() - 2], ARCN_ORIENTATION);  // set before the end is told
    EXPECT_EQ(codes.back(), ARCN_ENDDRAG);
    for (size_t i = 1; i + 2 < codes.size(); i++) EXPECT_EQ(codes[i], ARCN_DRAG) << i;
    ArcQuaternion q = Orientation();
    Record("windrag", {double(rc.right), double(rc.bottom), double(centre.x), double(centre.y), double(rim.x),
                       double(rim.y), 0, q.x, q.y, q.z, q.w});
    EXPECT_NEAR(q.y, 1.0, 1e-9);

    // A second drag composes with the first; the orientation stays a unit quaternion.
    POINT p0 = {centre.x - 20, centre.y + 15}, p1 = {centre.x + 25, centre.y - 30};
    Drag(p0, p1, false);
    ArcQuaternion q2 = Orientation();
    Record("windrag2", {double(rc.right), double(rc.bottom), double(p0.x), double(p0.y), double(p1.x),
                        double(p1.y), q.x, q.y, q.z, q.w, q2.x, q2.y, q2.z, q2.w});
    EXPECT_NEAR(q2.x * q2.x + q2.y * q2.y + q2.z * q2.z + q2.w * q2.w, 1.0, 1e-12);
}

TEST_F(ArcballControlTest, CtrlDragSnaps) {
    RECT rc = Client();
    POINT from = {rc.right / 2 + 3, rc.bottom / 2 - 2}, to = {rc.right / 2 + 37, rc.bottom / 2 - 21};
    Drag(from, to, true);
    ArcQuaternion q = Orientation();
    Record("winctrl", {double(rc.right), double(rc.bottom), double(from.x), double(from.y), double(to.x),
                       double(to.y), 1, q.x, q.y, q.z, q.w});
    // From the pole (0, 0, 1) the end point lies on a 7.5-degree grid.
    double half = std::acos(q.w);
    EXPECT_NEAR(std::fmod(half + 1e-9, kArcPi / 24), 0.0, 1e-6) << half;
}

// A drag whose capture another window takes ends there: the parent hears the end
// and a later pointer move is no drag.
TEST_F(ArcballControlTest, LosingTheCaptureEndsTheDrag) {
    using namespace controlhost;
    RECT rc = Client();
    ASSERT_TRUE(Foreground(dialog_));
    ASSERT_TRUE(MoveTo(arcball_, rc.right / 2, rc.bottom / 2));
    Pump(dialog_, 30);
    Button(true);
    ASSERT_TRUE(PumpUntil(dialog_, [&] { return !Codes(arcball_).empty(); }));
    SetCapture(after_);
    Pump(dialog_, 30);
    EXPECT_EQ(Codes(arcball_).back(), ARCN_ENDDRAG);
    ReleaseCapture();
    Button(false);
    Pump(dialog_, 30);
    Log().clear();
    ASSERT_TRUE(MoveTo(arcball_, rc.right / 2 + 20, rc.bottom / 2));
    Pump(dialog_, 30);
    EXPECT_TRUE(Codes(arcball_).empty());
}

TEST_F(ArcballControlTest, HostMessages) {
    ArcQuaternion q = Orientation();
    EXPECT_EQ(q.w, 1.0);
    EXPECT_EQ(q.x, 0.0);
    ArcQuaternion set = {0, 0, 2, 2};  // normalised on the way in
    EXPECT_EQ(SendMessageA(arcball_, ARCM_ORIENTATION, ARC_CMD_SET, reinterpret_cast<LPARAM>(&set)), 1);
    EXPECT_EQ(Codes(arcball_), std::vector<int>{ARCN_ORIENTATION});
    q = Orientation();
    EXPECT_NEAR(q.z, std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(q.w, std::sqrt(0.5), 1e-12);
    HWND angle = GetDlgItem(arcball_, ARC_ID_ANGLE);
    EXPECT_EQ(controlhost::Text(GetDlgItem(angle, NBX_EDIT_ID)), "90");
    ArcQuaternion zero = {0, 0, 0, 0};
    EXPECT_EQ(SendMessageA(arcball_, ARCM_ORIENTATION, ARC_CMD_SET, reinterpret_cast<LPARAM>(&zero)), 0);
    EXPECT_NEAR(Orientation().z, std::sqrt(0.5), 1e-12);  // refused: unchanged
    Log().clear();
    EXPECT_EQ(SendMessageA(arcball_, ARCM_ORIENTATION, ARC_CMD_RESET, 0), 1);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(Orientation().w, 1.0);
    EXPECT_EQ(SendMessageA(arcball_, ARCM_ORIENTATION, 13, reinterpret_cast<LPARAM>(&q)), 0);
}

TEST_F(ArcballControlTest, TypingAnAngle) {
    using namespace controlhost;
    SendMessageA(arcball_, WM_ENABLE, TRUE, 0);
    HWND switcher = GetDlgItem(arcball_, ARC_ID_SWITCH);
    ASSERT_NE(switcher, nullptr);
    RECT r;
    GetWindowRect(switcher, &r);
    MapWindowPoints(nullptr, arcball_, reinterpret_cast<POINT *>(&r), 2);
    ASSERT_TRUE(Foreground(dialog_));
    ASSERT_TRUE(MoveTo(arcball_, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
    Button(true);
    Pump(dialog_, 30);
    Button(false);
    HWND angle = GetDlgItem(arcball_, ARC_ID_ANGLE);
    ASSERT_TRUE(PumpUntil(dialog_, [&] { return IsWindowVisible(angle) != FALSE; }));
    ASSERT_TRUE(Foreground(dialog_));
    SetFocus(angle);
    Pump(dialog_, 30);
    Log().clear();
    Type(dialog_, "90");
    ASSERT_TRUE(PumpUntil(dialog_, [&] { return !Codes(arcball_).empty(); }));
    EXPECT_EQ(Codes(arcball_).back(), ARCN_ORIENTATION);
    ArcQuaternion q = Orientation();
    Record("typed", {90, 0, 0, q.x, q.y, q.z, q.w});
    EXPECT_NEAR(q.z, std::sqrt(0.5), 1e-9);
}

TEST_F(ArcballControlTest, TabLeavesFromTheLastChild) {
    using namespace controlhost;
    HWND switcher = GetDlgItem(arcball_, ARC_ID_SWITCH), reset = GetDlgItem(arcball_, ARC_ID_RESET);
    ASSERT_TRUE(Foreground(dialog_));
    SetFocus(arcball_);  // the arcball hands the focus to its first child
    Pump(dialog_, 30);
    EXPECT_EQ(GetFocus(), reset);
    Tap(dialog_, VK_TAB);  // the numbers are hidden: the switch button is next
    EXPECT_EQ(GetFocus(), switcher);
    Tap(dialog_, VK_TAB);
    EXPECT_EQ(GetFocus(), after_);
}

TEST_F(ArcballControlTest, PictureAtIdentity) {
    RedrawWindow(arcball_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump(dialog_, 30);
    RECT rc = Client();
    testsupport::DibSurface before(rc.right, rc.bottom);
    ASSERT_TRUE(testsupport::CaptureWindow(arcball_, before));
    SendMessageA(arcball_, WM_ENABLE, TRUE, 0);
    Pump(dialog_, 30);
    testsupport::DibSurface after(rc.right, rc.bottom);
    ASSERT_TRUE(testsupport::CaptureWindow(arcball_, after));
    // The buttons stay in the picture: drawn disabled (no black) until the first
    // WM_ENABLE, then with their black glyphs.
    for (int id : {ARC_ID_RESET, ARC_ID_SWITCH}) {
        RECT r;
        GetWindowRect(GetDlgItem(arcball_, id), &r);
        MapWindowPoints(nullptr, arcball_, reinterpret_cast<POINT *>(&r), 2);
        EXPECT_EQ(before.count(RGB(0, 0, 0), r.left + 2, r.top + 2, r.right - 2, r.bottom - 2), 0) << id;
        EXPECT_GT(after.count(RGB(0, 0, 0), r.left + 2, r.top + 2, r.right - 2, r.bottom - 2), 10) << id;
        EXPECT_GT(before.count(GetSysColor(COLOR_BTNSHADOW), r.left, r.top, r.right, r.bottom), 10) << id;
    }
    before.saveBmp("identity_grey.bmp");
    after.saveBmp("identity_red.bmp");
    // Centre of each cube's +z face, on the ring at 45-degree steps; 0 degrees is empty.
    const double a = 0.375, c = a / std::sqrt(2.0), b = a + c;
    for (int k = 0; k <= 7; k++) {
        double angle = k * kArcPi / 4;
        COLORREF g = Sample(before, b * std::cos(angle), b * std::sin(angle));
        COLORREF r = Sample(after, b * std::cos(angle), b * std::sin(angle));
        Record("pixel", {double(k), double(GetRValue(g)), double(GetGValue(g)), double(GetBValue(g)),
                         double(GetRValue(r)), double(GetGValue(r)), double(GetBValue(r))});
        if (k == 0) {
            EXPECT_EQ(r, GetSysColor(COLOR_BTNFACE)) << "the gap";
        } else {
            EXPECT_EQ(g, RGB(94, 94, 94)) << k;
            EXPECT_EQ(r, RGB(187, 0, 0)) << k;
        }
    }
}

TEST_F(ArcballControlTest, WindowWithoutItsObjectIsNotCreated) {
    ArcballFailAllocationsForTest(1);
    HWND w = Add("VKX60_Arcball", 302, 0, 0, 0, 50, 50);
    ArcballFailAllocationsForTest(0);
    EXPECT_EQ(w, nullptr);
    HWND plain = Add("VKX60_Arcball", 303, 0, 0, 0, 50, 50);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(GetDlgItem(plain, ARC_ID_SWITCH), nullptr);  // no numbers page without style 1
    EXPECT_NE(GetDlgItem(plain, ARC_ID_RESET), nullptr);
    DestroyWindow(plain);
}

// Ten thousand random rotations applied one after another stay a unit quaternion;
// the inputs go to the results so that numpy can replay the chain.
TEST_F(ArcballControlTest, LongCompositionsStayUnit) {
    CArcballRTN *control = static_cast<CArcballRTN *>(CWnd::FromHandlePermanent(arcball_));
    ASSERT_NE(control, nullptr);
    std::mt19937 rng(11);
    std::normal_distribution<double> n(0.0, 1.0);
    double worst = 0.0;
    for (int i = 0; i < 10000; i++) {
        ArcQuaternion q = {n(rng), n(rng), n(rng), n(rng)};
        ArcNormalizeQuaternion(&q);
        control->Apply(q);
        const ArcQuaternion &o = control->m_orientation;
        double len = std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z + o.w * o.w);
        worst = std::max(worst, std::fabs(len - 1.0));
        Record("compose", {q.x, q.y, q.z, q.w});
    }
    const ArcQuaternion &o = control->m_orientation;
    Record("composed", {o.x, o.y, o.z, o.w, worst});
    EXPECT_LT(worst, 1e-15);
}

}  // namespace
