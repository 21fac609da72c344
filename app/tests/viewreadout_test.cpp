// The map view's status bar readout and its coordinates against a Python reference,
// and the context menu a right click chooses by its place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "classlib/classlib.h"
#include "app/tests/doctestenv.h"
#include "app/orsyledoc.h"
#include "app/orsyleview.h"
#include "resources/resource.h"
#include "base/base.h"
#include "app/tests/viewcmdtest.h"

namespace {

using viewcmdtest::MenuLog;
using viewcmdtest::ViewFixture;

class ViewReadoutTest : public ViewFixture {
protected:
    std::string Bar() {
        char text[1024] = "";
        bar_.GetWindowText(text, sizeof text);
        return text;
    }
};

// viewcoords_reference.py wrote, for each value, what the readout must show.
TEST_F(ViewReadoutTest, CoordinatesMatchThePythonReference) {
    std::ifstream in(doctest::WorkDir() + "/viewcoords.txt");
    ASSERT_TRUE(in) << "no viewcoords.txt: the viewcoords_reference test writes it first";
    const std::string lon = LoadStr(IDS_VIEW_LONGITUDE_PREFIX), lat = LoadStr(IDS_VIEW_LATITUDE_PREFIX);
    const std::string hemi[4] = {LoadStr(IDS_TEXT_NORTH), LoadStr(IDS_TEXT_SOUTH), LoadStr(IDS_TEXT_EAST),
                                 LoadStr(IDS_TEXT_WEST)};
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        SCOPED_TRACE(line);
        std::istringstream fields(line);
        std::string value, kind, text, h;
        fields >> value >> kind >> text >> h;
        const bool latitude = kind == "lat";
        std::string expected = (latitude ? lat : lon) + text;
        if (h != "-") expected += "  " + hemi[std::string("NSEW").find(h)];
        const double v = std::strtod(value.c_str(), nullptr);
        EXPECT_EQ(std::string(static_cast<LPCSTR>(COrsyleView::FormatCoordinate(v, latitude))), expected);
        ++lines;
    }
    EXPECT_GE(lines, 14);
}

TEST_F(ViewReadoutTest, CoordinatesBeyondAnyGlobeStayBounded) {
    const double values[] = {1e300, -1e300, std::strtod("nan", nullptr), std::strtod("inf", nullptr)};
    for (double v : values) {
        SCOPED_TRACE(v);
        const std::string text = static_cast<LPCSTR>(COrsyleView::FormatCoordinate(v, FALSE));
        EXPECT_LT(text.size(), 64u) << text;
    }
}

// Blanks pad the text to the width; a DC that cannot measure text (a metafile's)
// does not keep the padding going.
TEST_F(ViewReadoutTest, PaddingReachesTheWidthAndStopsWhereBlanksAddNothing) {
    testsupport::DibSurface surface(50, 50);
    doctest::LentDC dc(surface);
    CString text = "Feature: X";
    ViewPadToWidth(dc, text, 280);
    EXPECT_GE(dc.GetTextExtent(text).cx, 280);
    EXPECT_LT(dc.GetTextExtent(text.Left(text.GetLength() - 1)).cx, 280) << "not one blank more than needed";
    CString wide = "A text that is already wider than the width asked for, by far";
    const int before = wide.GetLength();
    ViewPadToWidth(dc, wide, 20);
    EXPECT_EQ(wide.GetLength(), before);

    HDC meta = ::CreateMetaFileA(nullptr);
    ASSERT_NE(meta, nullptr);
    CDC metaDC;
    metaDC.Attach(meta);
    ASSERT_EQ(metaDC.GetTextExtent("Feature: X", 10).cx, 0) << "a DC that measures nothing";
    CString padded = "Feature: X";
    ViewPadToWidth(metaDC, padded, 280);
    EXPECT_LE(padded.GetLength(), 11 + 280);
    metaDC.Detach();
    ::DeleteMetaFile(::CloseMetaFile(meta));
}

// Over Brazil the bar shows its name from the world's second index file, and a
// position in the western and southern hemispheres.
TEST_F(ViewReadoutTest, OverACountryTheBarShowsItsName) {
    UseShippedWorld();
    ASSERT_TRUE(MakeView());
    SelectDomain(base_);
    ASSERT_EQ(doc_->m_domainCount, 1);
    int x = 0, y = 0;
    ASSERT_TRUE(DrawMapAndPlace(-10.0, -53.0, &x, &y));
    const CRect area = doc_->m_areas.GetAt(DOC_AREA_MAP)->m_rect;
    ASSERT_TRUE(area.PtInRect(CPoint(x, y))) << x << "," << y;
    view_->ShowFeatureAtCursor(CPoint(x, y));
    const std::string bar = Bar();
    EXPECT_EQ(bar.rfind(LoadStr(IDS_VIEW_FEATURE_PREFIX), 0), 0u) << bar;
    EXPECT_NE(bar.find("Brazil"), std::string::npos) << bar;
    const std::string lon = LoadStr(IDS_VIEW_LONGITUDE_PREFIX);
    const size_t lonAt = bar.find(lon);
    ASSERT_NE(lonAt, std::string::npos) << bar;
    EXPECT_NE(bar.find(std::string("  ") + LoadStr(IDS_TEXT_WEST), lonAt), std::string::npos) << bar;
    EXPECT_NE(bar.find(std::string("  ") + LoadStr(IDS_TEXT_SOUTH), lonAt), std::string::npos) << bar;
    {
        CClientDC dc(view_);
        EXPECT_GE(dc.GetTextExtent(bar.c_str(), static_cast<int>(lonAt) - 2).cx, 280) << "padded name";
    }

    // Outside the map area, and without a domain, the bar is left alone.
    bar_.SetWindowText("unchanged");
    view_->ShowFeatureAtCursor(CPoint(area.right + 1, y));
    view_->ShowFeatureAtCursor(CPoint(x, area.top - 1));
    EXPECT_EQ(Bar(), "unchanged");
    doc_->m_domainCount = 0;
    view_->ShowFeatureAtCursor(CPoint(x, y));
    EXPECT_EQ(Bar(), "unchanged");
    doc_->m_domainCount = 1;
}

// ---- The context menu --------------------------------------------------------------------

// A legend of two colour boxes and one style box laid out at known corners.
void LayOutLegend(COrsyleDoc *doc) {
    doc->m_thematicShown = TRUE;
    doc->m_dataTable->AddRow("a", "1", "");
    doc->m_legendRanges = 2;
    doc->m_legendColorCount = 2;
    doc->m_values.RemoveAll();
    doc->m_values.Add(2);
    doc->m_legendLaidOut = TRUE;
    doc->m_legendBoxSize = 10;  // boxes 16 wide, 10 high
    doc->m_legendBoxes[0] = POINT{310, 60};
    doc->m_legendBoxes[1] = POINT{310, 80};
    doc->m_legendBoxes[2] = POINT{310, 100};
    // Left over from a legend with more entries: no box is there now.
    doc->m_legendBoxes[3] = POINT{310, 120};
}

TEST_F(ViewReadoutTest, TheMenuFollowsThePlaceOfTheClick) {
    struct {
        const char *name;
        bool titleShown, legendShown;
        int toolMode;
        CPoint point;
        int menu, entry;
    } cases[] = {
        {"title shown", true, true, 0, CPoint(100, 20), IDR_VIEW_MENU_TITLE, -1},
        {"title hidden", false, true, 0, CPoint(100, 20), IDR_VIEW_MENU_MAP, -1},
        {"first legend box", true, true, 0, CPoint(315, 65), IDR_VIEW_MENU_LEGEND_ENTRY, 0},
        {"style box", true, true, 0, CPoint(325, 109), IDR_VIEW_MENU_LEGEND_ENTRY, 2},
        {"on a box's left edge", true, true, 0, CPoint(310, 65), IDR_VIEW_MENU_LEGEND, -1},
        {"on a box's right edge", true, true, 0, CPoint(326, 65), IDR_VIEW_MENU_LEGEND, -1},
        {"on a box's bottom edge", true, true, 0, CPoint(315, 70), IDR_VIEW_MENU_LEGEND, -1},
        {"a box no longer laid out", true, true, 0, CPoint(315, 125), IDR_VIEW_MENU_LEGEND, -1},
        {"legend hidden", true, false, 0, CPoint(315, 65), IDR_VIEW_MENU_MAP, -1},
        {"map without a feature", true, true, 0, CPoint(100, 200), IDR_VIEW_MENU_MAP, -1},
        {"outside every area", true, true, 0, CPoint(-5, 200), IDR_VIEW_MENU_MAP, -1},
    };
    ASSERT_TRUE(MakeView());
    LayOutLegend(doc_);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        doc_->m_areaShown[DOC_AREA_TITLE] = c.titleShown;
        doc_->m_areaShown[DOC_AREA_LEGEND] = c.legendShown;
        doc_->m_toolMode = c.toolMode;
        view_->m_legendEntryHit = 99;
        view_->ChooseContextMenu(c.point);
        EXPECT_EQ(view_->m_contextMenuId, c.menu);
        EXPECT_EQ(view_->m_legendEntryHit, c.entry);
    }
    // Without a laid-out legend no box is hit.
    doc_->m_legendLaidOut = FALSE;
    view_->ChooseContextMenu(CPoint(315, 65));
    EXPECT_EQ(view_->m_contextMenuId, IDR_VIEW_MENU_LEGEND);
}

// On the world map a feature gives the feature menu in select mode only; the ocean
// gives the map menu.
TEST_F(ViewReadoutTest, AFeatureUnderTheClickGivesTheFeatureMenuInSelectMode) {
    UseShippedWorld();
    ASSERT_TRUE(MakeView());
    SelectDomain(base_);
    CZrMap &map = doc_->m_engineMap;
    int bx = 0, by = 0, ox = 0, oy = 0;
    {
        CClientDC dc(view_);
        map.m_areaRect = doc_->m_areas.GetAt(DOC_AREA_MAP)->m_rect;
        map.m_pDC = &dc;
        doc_->m_selection.AttachAll(map);
        map.ResetView();
        doc_->m_selection.DrawAll(map);
        map.MapToView(-10.0, -53.0, &bx, &by);   // Brazil
        map.MapToView(-30.0, -25.0, &ox, &oy);   // the South Atlantic
        map.m_pDC = nullptr;
    }
    struct {
        const char *name;
        int toolMode;
        CPoint point;
        int menu;
    } cases[] = {
        {"feature, select mode", 0, CPoint(bx, by), IDR_VIEW_MENU_FEATURE},
        {"feature, pan mode", 3, CPoint(bx, by), IDR_VIEW_MENU_MAP},
        {"ocean, select mode", 0, CPoint(ox, oy), IDR_VIEW_MENU_MAP},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        doc_->m_toolMode = c.toolMode;
        view_->ChooseContextMenu(c.point);
        EXPECT_EQ(view_->m_contextMenuId, c.menu);
    }
}

// The handler tracks the chosen menu at the screen point for the view's frame; with an
// annotation object selected, a click away from it still gets the place's own menu (the
// annotation layer's menu belongs over the annotation itself).
TEST_F(ViewReadoutTest, TheHandlerShowsThePlacesMenuAwayFromASelectedAnnotation) {
    ASSERT_TRUE(MakeView());
    CPoint screen(100, 20);
    view_->ClientToScreen(&screen);
    view_->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view_->GetSafeHwnd()),
                       MAKELPARAM(screen.x, screen.y));
    ASSERT_EQ(MenuLog().size(), 1u);
    EXPECT_EQ(MenuLog()[0].id, static_cast<UINT>(IDR_VIEW_MENU_TITLE));
    EXPECT_EQ(MenuLog()[0].screen.x, screen.x);
    EXPECT_EQ(MenuLog()[0].screen.y, screen.y);
    EXPECT_EQ(MenuLog()[0].owner, frame_->GetSafeHwnd());

    // The text tool shows no menu of its own, so nothing waits for the user here.
    view_->OnDrawTool(ID_TOOL_TEXT);
    auto *object = new WGraphicObject;
    doc_->GetGraphicSelection()->Select(object);
    view_->m_contextMenuId = 0;
    view_->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view_->GetSafeHwnd()),
                       MAKELPARAM(screen.x, screen.y));
    ASSERT_EQ(MenuLog().size(), 2u) << "the title's menu, not the annotation's";
    EXPECT_EQ(MenuLog()[1].id, static_cast<UINT>(IDR_VIEW_MENU_TITLE));
    EXPECT_EQ(view_->m_contextMenuId, static_cast<int>(IDR_VIEW_MENU_TITLE));
    doc_->GetGraphicSelection()->DeselectAll(0);
    object->Release();
}

// Each menu the choice can name is in the resource library with a submenu to show.
TEST_F(ViewReadoutTest, EveryMenuHasAFirstSubmenu) {
    const UINT ids[] = {IDR_VIEW_MENU_MAP, IDR_VIEW_MENU_FEATURE, IDR_VIEW_MENU_LEGEND, IDR_VIEW_MENU_LEGEND_ENTRY,
                        IDR_VIEW_MENU_TITLE};
    for (UINT id : ids) {
        SCOPED_TRACE(id);
        HMENU menu = ::LoadMenuA(resources_, MAKEINTRESOURCEA(id));
        ASSERT_NE(menu, nullptr);
        HMENU sub = ::GetSubMenu(menu, 0);
        ASSERT_NE(sub, nullptr);
        EXPECT_GT(::GetMenuItemCount(sub), 0);
        ::DestroyMenu(menu);
    }
}

}  // namespace
