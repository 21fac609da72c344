// The map view's mouse work with real input (SendInput) on a view showing the shipped
// world map: zoom by rubber band and by click, the zoom limit, the pan click, a handle
// dragged past the window's edge or let go outside it, a press on a hidden title, and
// the distance measure by clicks and by drags.
#include "app/orsyleview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "testsupport/controlhost.h"
#include "app/tests/doctestenv.h"
#include "app/orsyledoc.h"
#include "resources/resource.h"

namespace {

const CRect kTitle(0, 0, 300, 30), kLegend(200, 30, 300, 180), kMap(0, 30, 200, 180);
const int kViewX = 100, kViewY = 100;

// The map view that, at each release, notes the map point under it as the map stood
// just before the view handled the release.
class ProbeView : public COrsyleView {
public:
    void OnLButtonDown(UINT nFlags, CPoint point) {
        COrsyleView::OnLButtonDown(nFlags, point);
        ++presses;  // a rubber band or tracker has taken its release by now
    }
    void OnLButtonUp(UINT nFlags, CPoint point) {
        MapPoint(point, &releaseX, &releaseY);
        ++releases;
        COrsyleView::OnLButtonUp(nFlags, point);
    }
    void MapPoint(CPoint point, double *x, double *y) {
        COrsyleDoc *doc = GetDocument();
        CClientDC dc(this);
        doc->m_engineMap.m_areaRect = kMap;
        doc->m_engineMap.m_pDC = &dc;
        doc->m_engineMap.ViewToMap(point.x, point.y, x, y);
        doc->m_engineMap.m_pDC = nullptr;
    }
    int presses = 0;
    int releases = 0;
    double releaseX = 0, releaseY = 0;

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ProbeView, COrsyleView)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

class ViewMouseTest : public doctest::DocEnvironment {
protected:
    void SetUp() override {
        DocEnvironment::SetUp();
        if (HasFatalFailure()) return;
        UseShippedWorldOnly();

        doc_ = new COrsyleDoc;
        doc_->m_bAutoDelete = FALSE;
        view_ = new ProbeView;
        doc_->AddView(view_);
        doc_->AddDomainByName(base_.c_str());
        ASSERT_EQ(doc_->m_domainCount, 1);
        doc_->m_setUpCount = 1;
        doc_->m_areas.Add(new CLayoutTitleArea(kTitle));
        doc_->m_areas.Add(new CLayoutLegendArea(kLegend));
        doc_->m_areas.Add(new CLayoutMapArea(kMap));
        doc_->m_layoutWidth = doc_->m_pageWidth = 300;
        doc_->m_layoutHeight = doc_->m_pageHeight = 180;
        ASSERT_TRUE(view_->CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), "map", WS_POPUP | WS_VISIBLE, kViewX, kViewY,
                                    300, 180, nullptr, nullptr));
        view_->OnInitialUpdate();
        ASSERT_EQ(view_->m_layoutFirst, 1);
        ::SetForegroundWindow(view_->m_hWnd);
        view_->UpdateWindow();
        ASSERT_GT(doc_->m_engineMap.m_overlayCount, 0) << "the drawing put the world on the map";
        Pump();
    }
    void TearDown() override {
        ::ReleaseCapture();
        Pump();
        if (doc_ != nullptr) {
            doc_->RemoveView(view_);
            view_->DestroyWindow();  // the view deletes itself
            delete doc_;
        }
        doctest::ForgetEngineFiles();
        DocEnvironment::TearDown();
    }
    void Pump() { controlhost::Pump(nullptr); }
    /* Presses at `from`, moves to `to` and releases there, all queued before the view
     * takes the press (a rubber band or a tracker takes the rest in its own loop). */
    void Drag(CPoint from, CPoint to) {
        const int before = view_->presses;
        ASSERT_TRUE(controlhost::MoveTo(view_->m_hWnd, from.x, from.y));
        Pump();
        ASSERT_TRUE(controlhost::Button(true));
        // The release is sent whatever happens, or the press would wait for it forever.
        const bool moved = to == from || controlhost::MoveTo(view_->m_hWnd, to.x, to.y);
        ASSERT_TRUE(controlhost::Button(false));
        EXPECT_TRUE(moved) << to.x << "," << to.y;
        // Done when the press was handled and the release taken, by the view or by
        // the tracking loop inside the press.
        ASSERT_TRUE(controlhost::PumpUntil(
            nullptr, [&] { return view_->presses > before && !(::GetKeyState(VK_LBUTTON) & 0x8000); }));
        EXPECT_EQ(::GetCapture(), nullptr);
    }
    double Zoom() const { return doc_->m_zoomState->m_zoom; }
    // The map's centre is the map point (x, y), to within a tenth of a pixel's span.
    void ExpectCentre(double x, double y) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        view_->MapPoint(CPoint(100, 100), &x1, &y1);
        view_->MapPoint(CPoint(101, 101), &x2, &y2);
        const double pixel = std::max(std::fabs(x2 - x1), std::fabs(y2 - y1));
        ASSERT_GT(pixel, 0.0);
        EXPECT_NEAR(doc_->m_engineMap.m_centreX, x, pixel / 10);
        EXPECT_NEAR(doc_->m_engineMap.m_centreY, y, pixel / 10);
    }

    COrsyleDoc *doc_ = nullptr;
    ProbeView *view_ = nullptr;
};

// A band of 9 pixels is a click: the zoom grows by the zoom-in factor about the press.
TEST_F(ViewMouseTest, ANinePixelBandZoomsInByTheFactorAboutThePress) {
    doc_->m_toolMode = 1;
    const double before = Zoom();
    double x = 0, y = 0;
    view_->MapPoint(CPoint(60, 80), &x, &y);
    Drag(CPoint(60, 80), CPoint(69, 89));
    EXPECT_DOUBLE_EQ(Zoom(), before * doc_->m_zoomState->m_zoomInFactor);
    EXPECT_DOUBLE_EQ(doc_->m_engineMap.m_zoom, Zoom());
    EXPECT_DOUBLE_EQ(doc_->m_engineMap.m_centreX, x);
    EXPECT_DOUBLE_EQ(doc_->m_engineMap.m_centreY, y);
    EXPECT_NE(doc_->m_pendingEdit, nullptr) << "the zoom can be undone";
}

// A band of 50 pixels in a map area of 200 x 150: the smaller ratio, 3, and the band's
// centre in the middle.
TEST_F(ViewMouseTest, AFiftyPixelBandZoomsToTheBand) {
    doc_->m_toolMode = 1;
    const double before = Zoom();
    double x = 0, y = 0;
    view_->MapPoint(CPoint(85, 85), &x, &y);
    Drag(CPoint(60, 60), CPoint(110, 110));
    EXPECT_NEAR(Zoom(), before * 3.0, 1e-6);
    EXPECT_DOUBLE_EQ(doc_->m_engineMap.m_centreX, x);
    EXPECT_DOUBLE_EQ(doc_->m_engineMap.m_centreY, y);
}

// At the maximum zoom a click sets the limit flag and returns to the selection tool.
TEST_F(ViewMouseTest, AZoomInClickAtTheMaximumSetsTheLimit) {
    doc_->m_toolMode = 1;
    doc_->m_zoomState->m_zoom = doc_->m_zoomState->m_maxZoom;
    doc_->m_engineMap.m_zoom = doc_->m_zoomState->m_maxZoom;
    view_->m_zoomOutLimit = 1;
    const double cx = doc_->m_engineMap.m_centreX, cy = doc_->m_engineMap.m_centreY;
    Drag(CPoint(100, 100), CPoint(100, 100));
    EXPECT_EQ(view_->m_zoomInLimit, 1);
    EXPECT_EQ(view_->m_zoomOutLimit, 0);
    EXPECT_EQ(doc_->m_toolMode, 0);
    EXPECT_EQ(view_->m_activeCommand, ID_TOOL_SELECT);
    EXPECT_DOUBLE_EQ(Zoom(), doc_->m_zoomState->m_maxZoom);
    EXPECT_DOUBLE_EQ(doc_->m_engineMap.m_centreX, cx);
    EXPECT_DOUBLE_EQ(doc_->m_engineMap.m_centreY, cy);
}

// A pan press and release 2 pixels apart is a click that centres the map on the
// release; 3 pixels apart is a drag that does not.
TEST_F(ViewMouseTest, APanClickCentresOnTheReleaseAndADragDoesNot) {
    const struct {
        int apart;
        bool centres;
    } cases[] = {{2, true}, {3, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.apart);
        doc_->m_toolMode = 3;
        const CPoint press(40 * c.apart, 60);  // far from the last press: not a double click
        Drag(press, press + CSize(c.apart, c.apart));
        EXPECT_EQ(view_->m_dragging, 0);
        if (c.centres) {
            ExpectCentre(view_->releaseX, view_->releaseY);
        } else {
            EXPECT_GT(std::fabs(doc_->m_engineMap.m_centreX - view_->releaseX) +
                          std::fabs(doc_->m_engineMap.m_centreY - view_->releaseY),
                      1.0);
        }
    }
}

// The left handle of the map area dragged past the window's left edge stops at 0;
// the other edges stay. The handle is taken 5 pixels in from the edge and let go 1
// pixel inside the window, so the edge would land 4 pixels beyond it.
TEST_F(ViewMouseTest, ALeftHandleDraggedPastTheEdgeLeavesLeftZero) {
    doc_->m_toolMode = 0;
    Drag(CPoint(100, 100), CPoint(100, 100));
    ASSERT_EQ(doc_->m_selectedArea, DOC_AREA_MAP);
    ASSERT_NE(doc_->m_tracker.m_nStyle & CRectTracker::resizeInside, 0u);
    const int mid = (kMap.top + kMap.bottom) / 2;
    ASSERT_EQ(doc_->m_tracker.HitTest(CPoint(kMap.left + 5, mid)), CRectTracker::hitLeft);
    Drag(CPoint(kMap.left + 5, mid), CPoint(1, mid));
    EXPECT_EQ(doc_->m_areas.GetAt(DOC_AREA_MAP)->m_rect, CRect(0, kMap.top, kMap.right, kMap.bottom));
    EXPECT_EQ(doc_->m_layoutPreset, 0);
    EXPECT_NE(doc_->m_pendingEdit, nullptr) << "the area change can be undone";
}

// Let go outside the window: the release goes to the window under the pointer, not to
// the tracker's loop, which ends the drag when it finds the button up.
TEST_F(ViewMouseTest, AHandleReleasedOutsideTheWindowEndsTheDrag) {
    doc_->m_toolMode = 0;
    Drag(CPoint(100, 100), CPoint(100, 100));
    ASSERT_EQ(doc_->m_selectedArea, DOC_AREA_MAP);
    const int mid = (kMap.top + kMap.bottom) / 2;
    ASSERT_EQ(doc_->m_tracker.HitTest(CPoint(kMap.left + 5, mid)), CRectTracker::hitLeft);
    Drag(CPoint(kMap.left + 5, mid), CPoint(-40, mid));
    EXPECT_EQ(doc_->m_areas.GetAt(DOC_AREA_MAP)->m_rect, CRect(0, kMap.top, kMap.right, kMap.bottom));
    EXPECT_NE(doc_->m_pendingEdit, nullptr) << "the area change can be undone";
}

TEST_F(ViewMouseTest, APressOnAHiddenTitleSelectsNothing) {
    doc_->m_toolMode = 0;
    doc_->m_areaShown[DOC_AREA_TITLE] = FALSE;
    Drag(CPoint(150, 15), CPoint(150, 15));
    EXPECT_EQ(doc_->m_selectedArea, -1);
    doc_->m_areaShown[DOC_AREA_TITLE] = TRUE;
    Drag(CPoint(60, 15), CPoint(60, 15));  // far from the last press: not a double click
    EXPECT_EQ(doc_->m_selectedArea, DOC_AREA_TITLE);
}

// The great-circle distance in kilometres between two map points as the map gives them
// (latitude first), on the sphere of 6400 km the measure uses: the haversine form.
double Kilometres(double lat1, double lon1, double lat2, double lon2) {
    const double rad = 3.14159265358979323846 / 180.0;
    const double s1 = std::sin((lat2 - lat1) * rad / 2), s2 = std::sin((lon2 - lon1) * rad / 2);
    const double h = s1 * s1 + std::cos(lat1 * rad) * std::cos(lat2 * rad) * s2 * s2;
    return 2 * 6400.0 * std::asin(std::sqrt(h));
}

// Distance measure by clicks, as Map > Measure Distance asks in its window: the first
// click starts the line, the pointer pulls the leg along (the window shows it), each
// further click fixes a leg and adds it to the total: the lengths between the clicked
// places.
TEST_F(ViewMouseTest, ClicksMeasureTheLineThroughTheClickedPlaces) {
    view_->SendMessage(WM_COMMAND, ID_MAP_MEASURE_TOOL, 0);
    ASSERT_EQ(doc_->m_toolMode, 5);
    const HWND readout = view_->m_toolHint.GetSafeHwnd();
    ASSERT_NE(readout, nullptr);
    bool hint = false;
    for (HWND child = ::GetWindow(readout, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT))
        hint = hint || controlhost::Text(child).rfind("Click on the map", 0) == 0;
    EXPECT_TRUE(hint) << "the window says how to measure";
    // Beside the small view rather than over its map.
    ::SetWindowPos(readout, nullptr, kViewX + 320, kViewY, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetForegroundWindow(view_->m_hWnd);
    Pump();

    CDistanceMeasure &measure = *doc_->m_measure;
    const CPoint corners[] = {{40, 100}, {160, 120}, {100, 60}};
    double place[3][2] = {};
    for (int i = 0; i < 3; ++i) view_->MapPoint(corners[i], &place[i][0], &place[i][1]);
    const double ab = Kilometres(place[0][0], place[0][1], place[1][0], place[1][1]);
    const double bc = Kilometres(place[1][0], place[1][1], place[2][0], place[2][1]);
    ASSERT_GT(ab, 1000.0) << "120 pixels of a world map are thousands of kilometres";

    Drag(corners[0], corners[0]);
    ASSERT_TRUE(measure.m_active);
    EXPECT_EQ(measure.m_totalLength, 0.0);
    ASSERT_TRUE(controlhost::MoveTo(view_->m_hWnd, corners[1].x, corners[1].y));
    Pump();
    EXPECT_NEAR(measure.m_legLength, ab, ab * 1e-6) << "the leg follows the pointer";
    EXPECT_EQ(view_->m_toolHint.m_legReading, static_cast<int>(measure.m_legLength));
    Drag(corners[1], corners[1]);
    EXPECT_NEAR(measure.m_totalLength, ab, ab * 1e-6);
    Drag(corners[2], corners[2]);
    EXPECT_NEAR(measure.m_totalLength, ab + bc, (ab + bc) * 1e-6);
    EXPECT_EQ(measure.m_legLength, 0.0);
    ASSERT_EQ(measure.m_points.GetSize(), 4) << "two segments";
    EXPECT_EQ(CPoint(measure.m_points[1]), corners[1]);
    EXPECT_EQ(CPoint(measure.m_points[2]), corners[1]);
    EXPECT_EQ(CPoint(measure.m_points[3]), corners[2]);
    EXPECT_EQ(static_cast<int>(::GetDlgItemInt(readout, IDC_HINT_TOTAL, nullptr, FALSE)),
              static_cast<int>(ab + bc));
    EXPECT_EQ(static_cast<int>(::GetDlgItemInt(readout, IDC_HINT_LEG, nullptr, FALSE)), static_cast<int>(bc));
    view_->SendMessage(WM_COMMAND, ID_MAP_MEASURE_END, 0);
}

// Dragging measures too: the release is a corner as a click is, and the next click goes
// on from it.
TEST_F(ViewMouseTest, AMeasureDragIsALegAndTheNextClickGoesOnFromItsEnd) {
    doc_->m_toolMode = 5;
    view_->SelectArea(DOC_AREA_MAP);
    CDistanceMeasure &measure = *doc_->m_measure;
    Drag(CPoint(40, 100), CPoint(160, 120));
    ASSERT_TRUE(measure.m_active);
    ASSERT_EQ(measure.m_points.GetSize(), 2);
    EXPECT_EQ(CPoint(measure.m_points[0]), CPoint(40, 100));
    EXPECT_EQ(CPoint(measure.m_points[1]), CPoint(160, 120));
    EXPECT_EQ(CPoint(measure.m_lastPoint), CPoint(160, 120));
    const double leg = measure.m_totalLength;
    EXPECT_GT(leg, 1000.0);
    EXPECT_EQ(view_->m_toolHint.m_legReading, static_cast<int>(leg));
    EXPECT_EQ(view_->m_toolHint.m_totalReading, static_cast<int>(leg));

    Drag(CPoint(100, 60), CPoint(100, 60));
    EXPECT_GT(measure.m_totalLength, leg + 1000.0);
    EXPECT_DOUBLE_EQ(measure.m_legLength, 0.0);
    EXPECT_EQ(measure.m_points.GetSize(), 4);
    EXPECT_EQ(CPoint(measure.m_points[2]), CPoint(160, 120));
}

}  // namespace
