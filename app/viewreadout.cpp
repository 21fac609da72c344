// The map view's status bar readout of the features and the position under the
// mouse, and the context menu a right click opens, chosen by the place of the click.
#include <cmath>
#include <cstdio>
#include <string>

#include "app/layout.h"
#include "app/orsyledoc.h"
#include "app/orsyleview.h"
#include "resources/resource.h"
#include "base/base.h"
#include "app/viewcmds.h"

namespace {

// Seconds of arc at or above this are no position on the globe; they are shown as 0
// rather than overflowing the count.
const double kMaxSeconds = 1e15;

// The name the readout shows for a pick: the region's name from the domain's second
// index file, else its key.
CString FeatureName(const CPickList *list) {
    CString name;
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
        const CPickRecord *hit = list->GetAt(i);
        if (hit == nullptr || hit->m_owner == nullptr) continue;
        const char *value = hit->m_key != nullptr ? hit->m_owner->LookupIndex(hit->m_key, 2) : nullptr;
        name = value != nullptr ? value : (hit->m_key != nullptr ? hit->m_key : "");
    }
    return name;
}

BOOL HasDomainFeature(const CPickList *list) {
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
        const CPickRecord *hit = list->GetAt(i);
        if (hit != nullptr && hit->m_owner != nullptr) return TRUE;
    }
    return FALSE;
}

}  // namespace

void ViewPadToWidth(CDC &dc, CString &text, int width) {
    int current = dc.GetTextExtent(text).cx;
    while (current < width) {
        text += ' ';
        const int next = dc.GetTextExtent(text).cx;
        if (next <= current) break;
        current = next;
    }
}

CString COrsyleView::FormatCoordinate(double value, BOOL latitude) {
    const double scaled = std::fabs(value * 3600.0);
    const long long s = std::isfinite(scaled) && scaled < kMaxSeconds ? static_cast<long long>(scaled) : 0;
    char minutesSeconds[16];
    // A degree sign (code page 1252) after the degrees, where a full stop would read
    // as a decimal fraction.
    std::snprintf(minutesSeconds, sizeof minutesSeconds, "\xB0%02d'%02d\"", static_cast<int>(s % 3600 / 60),
                  static_cast<int>(s % 60));
    CString text = LoadStr(latitude ? IDS_VIEW_LATITUDE_PREFIX : IDS_VIEW_LONGITUDE_PREFIX);
    text += std::to_string(s / 3600).c_str();
    text += minutesSeconds;
    // The hemisphere strings are shared with the graticule's labels: a latitude is
    // north or south, a longitude east or west.
    if (value > 0.0 || value < 0.0) {
        text += "  ";
        if (latitude)
            text += LoadStr(value > 0.0 ? IDS_TEXT_NORTH : IDS_TEXT_SOUTH);
        else
            text += LoadStr(value > 0.0 ? IDS_TEXT_EAST : IDS_TEXT_WEST);
    }
    return text;
}

void COrsyleView::ShowFeatureAtCursor(CPoint point) {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr || GetSafeHwnd() == nullptr || pDoc->m_domainCount <= 0) return;
    if (pDoc->m_areas.GetCount() <= DOC_AREA_MAP) return;
    const CRect &area = pDoc->m_areas.GetAt(DOC_AREA_MAP)->m_rect;
    if (point.x < area.left || point.x > area.right || point.y < area.top || point.y > area.bottom) return;

    CClientDC dc(this);
    CPickList *list = pDoc->PickFeatures(&dc, point.x, point.y, nullptr);
    const CString name = FeatureName(list);
    DeletePickList(list);
    CZrMap &map = pDoc->m_engineMap;
    double latitude = 0.0, longitude = 0.0;
    map.m_pDC = &dc;
    map.ViewToMap(point.x, point.y, &latitude, &longitude);
    map.m_pDC = nullptr;

    CString text = LoadStr(IDS_VIEW_FEATURE_PREFIX);
    text += name;
    ViewPadToWidth(dc, text, 280);
    text += "  ";
    CString lonText = FormatCoordinate(longitude, FALSE);
    ViewPadToWidth(dc, lonText, 180);
    text += lonText;
    text += FormatCoordinate(latitude, TRUE);

    CWnd *pMain = AfxGetMainWnd();
    if (pMain != nullptr && pMain->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
        static_cast<CFrameWnd *>(pMain)->SetMessageText(text);
}

int COrsyleView::LegendBoxAt(CPoint point) {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr || !pDoc->m_legendLaidOut) return -1;
    // Only the boxes the last legend drawing laid out have positions.
    int ranges = 0, styles = 0;
    const int boxes = CLayoutLegendArea::CountEntries(pDoc, &ranges, &styles);
    const int height = pDoc->m_legendBoxSize;
    const int width = static_cast<int>(height * LEGEND_BOX_ASPECT);
    for (int i = 0; i < boxes; ++i) {
        const POINT &corner = pDoc->m_legendBoxes[i];
        if (point.x > corner.x && point.x < corner.x + width && point.y > corner.y && point.y < corner.y + height)
            return i;
    }
    return -1;
}

void COrsyleView::ChooseContextMenu(CPoint point) {
    m_contextMenuId = IDR_VIEW_MENU_MAP;
    m_legendEntryHit = -1;
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    // A hidden title or legend is no place to click: the areas under it decide.
    for (int i = 0; i < pDoc->m_areas.GetCount() && i < DOC_AREA_COUNT; ++i) {
        if (!pDoc->m_areas.GetAt(i)->m_rect.PtInRect(point)) continue;
        if (i == DOC_AREA_TITLE) {
            if (!pDoc->m_areaShown[DOC_AREA_TITLE]) continue;
            m_contextMenuId = IDR_VIEW_MENU_TITLE;
        } else if (i == DOC_AREA_LEGEND) {
            if (!pDoc->m_areaShown[DOC_AREA_LEGEND]) continue;
            m_legendEntryHit = LegendBoxAt(point);
            m_contextMenuId = m_legendEntryHit >= 0 ? IDR_VIEW_MENU_LEGEND_ENTRY : IDR_VIEW_MENU_LEGEND;
        } else if (pDoc->m_toolMode == 0 && pDoc->m_domainCount > 0 && GetSafeHwnd() != nullptr) {
            CClientDC dc(this);
            CPickList *list = pDoc->PickFeatures(&dc, point.x, point.y, nullptr);
            if (HasDomainFeature(list)) m_contextMenuId = IDR_VIEW_MENU_FEATURE;
            DeletePickList(list);
        }
        return;
    }
}

bool COrsyleView::IsOverSelectedGraphic(CPoint client) {
    COrsyleDoc *pDoc = GetDocument();
    WGraphicSelection *pSelection = pDoc != nullptr ? pDoc->GetGraphicSelection() : nullptr;
    if (pSelection == nullptr) return false;
    for (int i = 0; i < pSelection->GetCount(); ++i) {
        RECT r = pSelection->GetChild(i)->GetBounds();
        GraphicToClientRect(r);
        // The selection handles sit just outside the bounds.
        ::InflateRect(&r, 6, 6);
        if (::PtInRect(&r, client)) return true;
    }
    return false;
}

void COrsyleView::OnContextMenu(CWnd *, CPoint point) {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    CPoint client = point;
    ScreenToClient(&client);
    // The annotation's menu over a selected annotation; elsewhere (the legend, the
    // title, the map beside it) the menu of the area under the pointer.
    WGraphicSelection *pSelection = pDoc->GetGraphicSelection();
    if (pSelection != nullptr && pSelection->GetCount() > 0 && IsOverSelectedGraphic(client)) {
        ShowGraphicsContextMenu(client);
        return;
    }
    ChooseContextMenu(client);
    CFrameWnd *pFrame = GetParentFrame();
    ViewTrackMenu(static_cast<UINT>(m_contextMenuId), point, pFrame != nullptr ? pFrame->GetSafeHwnd() : GetSafeHwnd());
}
