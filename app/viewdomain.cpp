// Adding a domain to the map (with its thematic data when the data file has some) and
// removing one; each is one undoable step, theme and annotations included. Command
// 32820 does nothing.
#include <cmath>
#include <memory>

#include "app/datatable.h"
#include "app/dlgseam.h"
#include "app/dialogs/importdlgs.h"
#include "app/orsyledoc.h"
#include "app/orsyleview.h"
#include "base/base.h"
#include "resources/resource.h"

namespace {

// The ids of the annotation layer's undo steps that the two commands record.
const int kAddedDomainStep = 3;
const int kRemovedDomainStep = 4;

}  // namespace

void COrsyleView::ResetMapView() {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    CZrMap &map = pDoc->m_engineMap;
    map.ResetView();
    CZoomState &zoom = *pDoc->m_zoomState;
    CClientDC *pDC = GetSafeHwnd() != nullptr ? new CClientDC(this) : nullptr;
    map.m_pDC = pDC;
    // A zoom of 0 (or none at all) gives no factor back to 1: it is set to 1 itself,
    // within the limits.
    if (zoom.m_zoom != 0.0 && std::isfinite(zoom.m_zoom)) {
        zoom.ApplyFactor(1.0 / zoom.m_zoom);
    } else {
        zoom.m_zoom = 1.0;
        zoom.ApplyFactor(1.0);
    }
    map.m_pDC = nullptr;
    delete pDC;
}

void COrsyleView::OnAddDomain() {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    CDomainChoiceDialog dialog(pDoc, this);
    dialog.m_insertBelow = pDoc->m_dataColumn;
    dialog.m_useData = pDoc->m_useSampleData;
    if (AppRunDialog(dialog) != IDOK) return;

    // Asked before anything changes: Cancel in either question ends the command as
    // Cancel in the dialog does, leaving the map, the data and the undo record as
    // they were.
    CStringArray displaced;
    pDoc->CollectDisplacedDomains(dialog.m_domainName, displaced);
    if (displaced.GetSize() > 0 && !AskToDisplaceDomains(dialog.m_domainName, displaced)) return;
    const BOOL withData = dialog.m_useData && dialog.m_sectionCount > 0 &&
                          pDoc->HasThematicData(dialog.m_sectionCount, dialog.m_sections);
    if (withData && pDoc->m_thematicShown && !QuerySaveThematicDataOnAdd()) return;

    CancelPendingEdit(pDoc);
    pDoc->m_dataColumn = dialog.m_insertBelow;
    pDoc->m_useSampleData = dialog.m_useData;
    pDoc->m_regionNames.RemoveAll();
    pDoc->m_regionNames.Add(dialog.m_domainName);
    ClearFeatureHighlight();

    auto replaced = std::make_unique<CThemeState>();
    if (withData) {
        std::unique_ptr<CDataTable> table(new CDataTable);
        const CString section = dialog.m_sections[0];
        ReadThematicSection(section, pDoc->m_dimension, table.get());
        // Data that fit no domain, or a cancelled correction, add nothing: the map
        // stays as it is.
        if (!ImportThematicData(table.get(), section)) {
            table->RemoveAll();
            return;
        }
        // The theme the data replace comes back with Undo. The domains shown stay and
        // so do the annotations.
        replaced->Take(*pDoc);
        ApplyThemeToMap(table.release());
    } else {
        pDoc->SelectDomainByName(dialog.m_domainName, dialog.m_insertBelow);
        if (pDoc->m_bgMode[DOC_BG_MAP_OBJECTS] != 0) pDoc->ApplyMapObjectFill();
        if (pDoc->m_thematicShown) pDoc->BuildRangeTheme();
    }

    ++pDoc->m_setUpCount;
    RecordAddedDomain(displaced, withData ? std::move(replaced) : nullptr);
    AnchorGraphicsToMap(1);
    ResetMapView();
    InvalidateMapArea();
}

void COrsyleView::RecordAddedDomain(const CStringArray &displaced, std::unique_ptr<CThemeState> replaced) {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    // One record of the whole step, whatever the theme's zoom recorded meanwhile.
    BeginPendingEdit(pDoc, PENDING_DOMAINS_ADDED);
    if (auto *record = dynamic_cast<CAddedDomainsSnapshot *>(pDoc->m_pendingEdit)) {
        record->m_displaced.Copy(displaced);
        if (replaced != nullptr) record->KeepTheme(std::move(replaced));
    }
    pDoc->AddGraphicTransaction(kAddedDomainStep);
}

BOOL COrsyleView::AskToDisplaceDomains(const CString &name, const CStringArray &displaced) {
    CString names;
    for (int i = 0; i < displaced.GetSize(); ++i) {
        if (i > 0) names += ", ";
        names += displaced[i];
    }
    CString text;
    AfxFormatString2(text, IDS_DOMAIN_DISPLACES, name, names);
    return UiMessageBox(GetSafeHwnd(), text, CString(LoadStr(IDS_APP_PRODUCT_NAME)), MB_OKCANCEL | MB_ICONQUESTION) ==
           IDOK;
}

void COrsyleView::OnRemoveDomain() {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    CDomainRemoveDialog dialog(&pDoc->m_selection, this);
    if (AppRunDialog(dialog) != IDOK) return;

    const CString name = dialog.m_domainName;
    const CRegistryDomain *pDomain = AppGetOverlayRegistry().LookupDomain(name);
    const BOOL themeDomain = pDomain != nullptr && pDomain == pDoc->m_dataState;
    CStringArray shown;
    COrsyleDoc::CollectDomainNames(pDoc->m_selection, shown);
    const BOOL last = shown.GetSize() == 1 && shown[0] == name;
    // Asked before the undo record goes, so that Cancel changes nothing.
    if (themeDomain && !QuerySaveThematicData()) return;
    const WGraphicFrame *annotations = pDoc->m_annotationLayer.m_annotations;
    if (last && annotations != nullptr && annotations->GetChildCount() > 0) {
        CString text;
        AfxFormatString1(text, IDS_DOMAIN_TAKES_ANNOTATIONS, name);
        if (UiMessageBox(GetSafeHwnd(), text, CString(LoadStr(IDS_APP_PRODUCT_NAME)), MB_OKCANCEL | MB_ICONQUESTION) !=
            IDOK)
            return;
    }
    CancelPendingEdit(pDoc);

    pDoc->m_regionNames.RemoveAll();
    pDoc->m_regionNames.Add(name);
    auto removedTheme = std::make_unique<CThemeState>();
    if (themeDomain) {
        // The theme goes with its domain and comes back with Undo.
        removedTheme->Take(*pDoc);
        pDoc->FillListedRegions();
    }
    pDoc->RemoveDomainByName(name);
    if (themeDomain) {
        pDoc->m_dataState = nullptr;
        if (pDoc->m_dataTable != nullptr) pDoc->m_dataTable->RemoveAll();
        pDoc->m_thematicShown = 0;
        InvalidateArea(DOC_AREA_LEGEND);
    }

    BeginPendingEdit(pDoc, PENDING_DOMAINS_REMOVED);
    auto *record = dynamic_cast<CRemovedDomainsSnapshot *>(pDoc->m_pendingEdit);
    if (record != nullptr && themeDomain) record->KeepTheme(std::move(removedTheme));
    // The annotations that go with the last domain go inside this step, so Undo brings
    // them back.
    pDoc->AddGraphicTransaction(kRemovedDomainStep);
    CStringArray remaining;
    COrsyleDoc::CollectDomainNames(pDoc->m_selection, remaining);
    if (remaining.GetSize() > 0)
        AnchorGraphicsToMap(1);
    else
        pDoc->RemoveAllAnnotations();
    InvalidateMapArea();
    if (remaining.GetSize() > 0) pDoc->m_engineMap.ResetView();
}

void COrsyleView::OnIgnoredCommand() {}
