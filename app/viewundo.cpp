/*
 * Keeps the state that one pending map edit needs to be undone and redone: an area's rectangle,
 * the zoom, the centre, or the domains with their theme. Create picks the snapshot for the kind of
 * edit, and the area, zoom and pan snapshots record the document while being built. Apply
 * exchanges the recorded state with the current one, or adds and removes domains, so the same
 * object serves both directions. The direction is not kept in the snapshot: it is read from the
 * text in m_pendingEditName, which Apply then switches between its undo and redo wording.
 */
#include "app/viewundo.h"

#include <algorithm>

#include "app/datatable.h"
#include "app/orsyledoc.h"
#include "app/orsyleview.h"
#include "resources/resource.h"
#include "base/base.h"

namespace {

// Whether the undo label reads the text of that string id. LoadStr's buffer is
// reused, so each text is copied before the next load.
bool LabelIs(const COrsyleDoc *pDoc, UINT id) { return pDoc->m_pendingEditName == CString(LoadStr(id)); }

void SetLabel(COrsyleDoc *pDoc, UINT id) { pDoc->m_pendingEditName = LoadStr(id); }

// Layout coordinates are the view's client pixels; a view without a window (an
// embedding's hidden one, or none) has nothing to repaint.
void InvalidateInView(COrsyleView *pView, const CRect &rect) {
    if (pView != nullptr && pView->GetSafeHwnd() != nullptr) pView->InvalidateRect(&rect, TRUE);
}

void InvalidateDocMapArea(COrsyleDoc *pDoc, COrsyleView *pView) {
    if (pDoc->m_areas.GetCount() > DOC_AREA_MAP)
        InvalidateInView(pView, pDoc->m_areas.GetAt(DOC_AREA_MAP)->m_rect);
}

// The zoom record follows the map's zoom factor, clamped to its limits. A current
// zoom of 0 would give no usable factor.
void FollowMapZoom(COrsyleDoc *pDoc) {
    CZoomState *zs = pDoc->m_zoomState;
    if (zs == nullptr || zs->m_zoom == 0.0) return;
    // ApplyFactor takes a ratio, not a zoom: with the engine at 3 and the record at 1.5 it gets 2.
    zs->ApplyFactor(pDoc->m_engineMap.m_zoom / zs->m_zoom);
}

void RemoveListedDomains(COrsyleDoc *pDoc) {
    // A copy: the document's own commands may refill m_regionNames.
    CStringArray names;
    names.Copy(pDoc->m_regionNames);
    for (int i = 0; i < names.GetSize(); ++i) pDoc->RemoveDomainByName(names[i]);
    CStringArray remaining;
    COrsyleDoc::CollectDomainNames(pDoc->m_selection, remaining);
    // The view is reset only while some domain is still selected; with none left it stays as it
    // is.
    if (remaining.GetSize() > 0) pDoc->m_engineMap.ResetView();
}

void AddListedDomains(COrsyleDoc *pDoc) {
    CStringArray names;
    names.Copy(pDoc->m_regionNames);
    for (int i = 0; i < names.GetSize(); ++i) {
        pDoc->SelectDomainByName(names[i], pDoc->m_dataColumn);
        // A list of one name leaves the view alone; from the second name on, each addition resets
        // it and the zoom record follows.
        if (i > 0) {
            pDoc->m_engineMap.ResetView();
            FollowMapZoom(pDoc);
        }
    }
}

}  // namespace

// The label is compared with each of the eight redo texts, and any other label counts as undo. A
// new kind of edit needs its redo text in this table, or its redo would be reported as an undo.
bool PendingEditRedoes(const COrsyleDoc *pDoc) {
    static const UINT kRedoTexts[] = {IDS_REDO_TITLE_AREA, IDS_REDO_LEGEND_AREA,    IDS_REDO_MAP_AREA,
                                      IDS_REDO_PAN,        IDS_REDO_ZOOM,           IDS_REDO_ADD_DOMAINS,
                                      IDS_REDO_REMOVE_DOMAINS, IDS_REDO_ZOOM_FULL};
    for (UINT id : kRedoTexts)
        if (LabelIs(pDoc, id)) return true;
    return false;
}

// The area matters only for PENDING_AREA, where every index but the title's and the legend's, -1
// included, gets the map's text. An unknown kind gives 0.
UINT CExtentSnapshot::UndoTextId(int kind, int area) {
    switch (kind) {
        case PENDING_AREA:
            return area == DOC_AREA_TITLE
                       ? IDS_UNDO_TITLE_AREA
                       : (area == DOC_AREA_LEGEND ? IDS_UNDO_LEGEND_AREA : IDS_UNDO_MAP_AREA);
        case PENDING_ZOOM:
            return IDS_UNDO_ZOOM;
        case PENDING_PAN:
            return IDS_UNDO_PAN;
        case PENDING_DOMAINS_ADDED:
            return IDS_UNDO_ADD_DOMAINS;
        case PENDING_DOMAINS_REMOVED:
            return IDS_UNDO_REMOVE_DOMAINS;
        case PENDING_ZOOM_FULL:
            return IDS_UNDO_ZOOM_FULL;
        default:
            return 0;
    }
}

// The caller owns the object returned, and gets null for an unknown kind. For areas, zoom and pan
// it must be called before the edit changes the document, because the constructors read the values
// to go back to.
CExtentSnapshot *CExtentSnapshot::Create(int kind, COrsyleDoc *pDoc, COrsyleView *pView) {
    switch (kind) {
        case PENDING_AREA:
            return new CAreaSnapshot(pDoc, pView);
        case PENDING_ZOOM:
        // Both zoom kinds record the same three values; only the label tells them apart later.
        case PENDING_ZOOM_FULL:
            return new CZoomSnapshot(pDoc, pView);
        case PENDING_PAN:
            return new CPanSnapshot(pDoc, pView);
        case PENDING_DOMAINS_ADDED:
            return new CAddedDomainsSnapshot(pDoc, pView);
        case PENDING_DOMAINS_REMOVED:
            return new CRemovedDomainsSnapshot(pDoc, pView);
        default:
            return nullptr;
    }
}

CAreaSnapshot::CAreaSnapshot(COrsyleDoc *pDoc, COrsyleView *) : m_area(pDoc->m_selectedArea) {
    if (m_area >= 0 && m_area < pDoc->m_areas.GetCount()) {
        const CRect &r = pDoc->m_areas.GetAt(m_area)->m_rect;
        m_left = r.left;
        m_top = r.top;
        m_right = r.right;
        m_bottom = r.bottom;
    }
}

void CAreaSnapshot::Apply(COrsyleDoc *pDoc, COrsyleView *pView, CDC *) {
    // An index without an area (none selected when recorded, or the layout rebuilt
    // since) has no rectangle to exchange.
    if (m_area < 0 || m_area >= pDoc->m_areas.GetCount()) return;
    // This is a reference into the document, so the old rectangle has to be copied before SetRect
    // overwrites it.
    CRect &current = pDoc->m_areas.GetAt(m_area)->m_rect;
    const CRect before = current;
    current.SetRect(m_left, m_top, m_right, m_bottom);
    m_left = before.left;
    m_top = before.top;
    m_right = before.right;
    m_bottom = before.bottom;

    // The smallest rectangle around the old and new places, so that both are repainted:
    // (0,0,100,50) and (20,10,150,40) give (0,0,150,50).
    const CRect both(std::min(before.left, current.left), std::min(before.top, current.top),
                     std::max(before.right, current.right), std::max(before.bottom, current.bottom));
    InvalidateInView(pView, both);

    const UINT undoId = UndoTextId(PENDING_AREA, m_area);
    // Relies on each area's redo text having an id exactly 1000 above its undo text.
    SetLabel(pDoc, LabelIs(pDoc, undoId) ? undoId + 1000 : undoId);
}

CZoomSnapshot::CZoomSnapshot(COrsyleDoc *pDoc, COrsyleView *)
    : m_zoom(pDoc->m_engineMap.m_zoom),
      m_centreX(pDoc->m_engineMap.m_centreX),
      m_centreY(pDoc->m_engineMap.m_centreY) {}

void CZoomSnapshot::Apply(COrsyleDoc *pDoc, COrsyleView *pView, CDC *) {
    CZrMap &map = pDoc->m_engineMap;
    // Swapping makes a second Apply reverse the first: with 1 recorded and the map at 4, the map
    // goes to 1 and 4 is kept for the redo.
    std::swap(map.m_zoom, m_zoom);
    std::swap(map.m_centreX, m_centreX);
    std::swap(map.m_centreY, m_centreY);
    pDoc->SetModifiedFlag();
    InvalidateDocMapArea(pDoc, pView);
    // Must follow the swap, since it reads the engine's new zoom.
    FollowMapZoom(pDoc);

    // The tests are chained because each SetLabel changes the text the next would read; separate
    // ifs would switch the label straight back. Any other label stays.
    if (LabelIs(pDoc, IDS_UNDO_ZOOM))
        SetLabel(pDoc, IDS_REDO_ZOOM);
    else if (LabelIs(pDoc, IDS_REDO_ZOOM))
        SetLabel(pDoc, IDS_UNDO_ZOOM);
    else if (LabelIs(pDoc, IDS_UNDO_ZOOM_FULL))
        SetLabel(pDoc, IDS_REDO_ZOOM_FULL);
    else if (LabelIs(pDoc, IDS_REDO_ZOOM_FULL))
        SetLabel(pDoc, IDS_UNDO_ZOOM_FULL);
}

CPanSnapshot::CPanSnapshot(COrsyleDoc *pDoc, COrsyleView *)
    : m_centreX(pDoc->m_engineMap.m_centreX), m_centreY(pDoc->m_engineMap.m_centreY) {}

void CPanSnapshot::Apply(COrsyleDoc *pDoc, COrsyleView *pView, CDC *) {
    // Only the centre moves, so the zoom record needs no update.
    std::swap(pDoc->m_engineMap.m_centreX, m_centreX);
    std::swap(pDoc->m_engineMap.m_centreY, m_centreY);
    InvalidateDocMapArea(pDoc, pView);
    SetLabel(pDoc, LabelIs(pDoc, IDS_UNDO_PAN) ? IDS_REDO_PAN : IDS_UNDO_PAN);
}

void CThemeState::Take(const COrsyleDoc &doc) {
    // Without a data table the table's part of this object is left untouched, while the remaining
    // state is still taken.
    if (const CDataTable *table = doc.m_dataTable) {
        m_names.Copy(table->m_names);
        m_values.Copy(table->m_values);
        m_labels.Copy(table->m_labels);
        m_domainIndex = table->m_domainIndex;
    }
    m_state = doc.m_dataState;
    m_shown = doc.m_thematicShown;
    m_categorical = doc.m_dataCategorical;
    m_legendRanges = doc.m_legendRanges;
    if (const CTextBlock *block = doc.m_textBlocks.GetAt(DOC_AREA_LEGEND)) m_legendLabels.Copy(block->m_labels);
    m_labelStyles.Copy(doc.m_values);
}

void CThemeState::Install(COrsyleDoc *pDoc) const {
    CDataTable *table = pDoc->m_dataTable;
    // Without a table nothing at all is installed, not even the flags.
    if (table == nullptr) return;
    table->m_names.Copy(m_names);
    table->m_values.Copy(m_values);
    table->m_labels.Copy(m_labels);
    table->m_domainIndex = m_domainIndex;
    pDoc->m_dataState = m_state;
    pDoc->m_thematicShown = m_shown;
    pDoc->m_dataCategorical = m_categorical;
    pDoc->RebuildLegendRanges(m_legendRanges);
    const BOOL themed = m_shown && table->GetRowCount() > 0;
    // The classes come from the table; the labels and their styles as the user left
    // them, which the regions' fills then take.
    if (themed) pDoc->FormatLegendLabels(m_categorical);
    // Has to come after FormatLegendLabels, whose labels it replaces, and before BuildRangeTheme.
    if (CTextBlock *block = pDoc->m_textBlocks.GetAt(DOC_AREA_LEGEND)) block->m_labels.Copy(m_legendLabels);
    pDoc->m_values.Copy(m_labelStyles);
    if (themed) pDoc->BuildRangeTheme();
}

// Runs the change to the domains and swaps the theme around it; without a recorded theme only the
// change runs.
void CDomainsSnapshot::ExchangeTheme(COrsyleDoc *pDoc, COrsyleView *pView, const std::function<void()> &change) {
    if (m_theme == nullptr) {
        change();
        return;
    }
    auto current = std::make_unique<CThemeState>();
    // Taken before the change, so that it holds the theme the opposite direction must bring back.
    current->Take(*pDoc);
    pDoc->FillListedRegions();
    change();
    // Installed after the change, so the theme is built for the domains now on the map.
    m_theme->Install(pDoc);
    m_theme = std::move(current);
    if (pDoc->m_areas.GetCount() > DOC_AREA_LEGEND)
        InvalidateInView(pView, pDoc->m_areas.GetAt(DOC_AREA_LEGEND)->m_rect);
}

void CAddedDomainsSnapshot::Apply(COrsyleDoc *pDoc, COrsyleView *pView, CDC *) {
    if (LabelIs(pDoc, IDS_UNDO_ADD_DOMAINS)) {
        ExchangeTheme(pDoc, pView, [&] {
            // The added domains go first, then the displaced ones are selected again.
            RemoveListedDomains(pDoc);
            // Those that gave way come back as they were, the first at the bottom.
            for (int i = 0; i < m_displaced.GetSize(); ++i) pDoc->SelectDomainByName(m_displaced[i], FALSE);
        });
        SetLabel(pDoc, IDS_REDO_ADD_DOMAINS);
    } else {
        ExchangeTheme(pDoc, pView, [&] { AddListedDomains(pDoc); });
        SetLabel(pDoc, IDS_UNDO_ADD_DOMAINS);
    }
    InvalidateDocMapArea(pDoc, pView);
}

// The mirror of the added case: undo adds the listed domains and redo removes them. The names are
// read from the document's m_regionNames, which must still hold this edit's list.
void CRemovedDomainsSnapshot::Apply(COrsyleDoc *pDoc, COrsyleView *pView, CDC *) {
    if (LabelIs(pDoc, IDS_UNDO_REMOVE_DOMAINS)) {
        ExchangeTheme(pDoc, pView, [&] { AddListedDomains(pDoc); });
        SetLabel(pDoc, IDS_REDO_REMOVE_DOMAINS);
    } else {
        ExchangeTheme(pDoc, pView, [&] { RemoveListedDomains(pDoc); });
        SetLabel(pDoc, IDS_UNDO_REMOVE_DOMAINS);
    }
    InvalidateDocMapArea(pDoc, pView);
}
