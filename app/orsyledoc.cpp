/*
 * Keeps the state of one map for its views and its container: the selected domains, their colours,
 * the zoom, the highlighted feature and the annotation layer. Construction fills it from the
 * preferences; the overrides of the class library then refresh the container's items around saving
 * and deactivation and note when the wizard has to run. Domains arrive by name, are looked up in
 * the overlay registry and end in AddDomain or RemoveDomain, which tell the views through hints.
 * Where the engine's view is reset after such a change, the zoom state has to follow it, because
 * it is computed from the engine's zoom.
 */
#include "app/orsyledoc.h"

#include "app/mainfrm.h"
#include "app/orsyleapp.h"
#include "app/orsyleview.h"
#include "app/prefs.h"
#include "resources/resource.h"
#include "app/srvritem.h"
#include "base/base.h"

// The document template creates the document through this runtime class, which is why the
// constructor takes no arguments.
IMPLEMENT_DYNCREATE(COrsyleDoc, COleServerDoc)

// Automation is enabled with nothing to call: a container may ask for the interface.
BEGIN_DISPATCH_MAP(COrsyleDoc, COleServerDoc)
END_DISPATCH_MAP()

// Every command of the document is the annotation layer's: the handlers hand them on.
BEGIN_MESSAGE_MAP(COrsyleDoc, COleServerDoc)
    ON_COMMAND(ID_EDIT_CUT, OnEditCut)
    ON_COMMAND(ID_EDIT_COPY, OnEditCopy)
    ON_COMMAND(ID_EDIT_CLEAR, OnEditClear)
    ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, OnUpdateEditSelection)
    ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, OnUpdateEditSelection)
    ON_UPDATE_COMMAND_UI(ID_EDIT_CLEAR, OnUpdateEditSelection)
    // Editing commands of the annotation layer.
    ON_COMMAND_RANGE(ID_ANNOT_TO_FRONT, ID_ANNOT_TO_FRONT, OnBringToFront)
    ON_COMMAND_RANGE(ID_ANNOT_TO_FRONT_MENU, ID_ANNOT_TO_FRONT_MENU, OnBringToFront)
    ON_COMMAND_RANGE(ID_ANNOT_TO_FRONT_CONTEXT, ID_ANNOT_TO_FRONT_CONTEXT, OnBringToFront)
    ON_COMMAND_RANGE(ID_ANNOT_FORWARD_ONE, ID_ANNOT_FORWARD_ONE, OnBringToFront)
    ON_COMMAND_RANGE(ID_ANNOT_TO_BACK, ID_ANNOT_TO_BACK, OnSendToBack)
    ON_COMMAND_RANGE(ID_ANNOT_TO_BACK_MENU, ID_ANNOT_TO_BACK_MENU, OnSendToBack)
    ON_COMMAND_RANGE(ID_ANNOT_TO_BACK_CONTEXT, ID_ANNOT_TO_BACK_CONTEXT, OnSendToBack)
    ON_COMMAND_RANGE(ID_ANNOT_BACK_ONE, ID_ANNOT_BACK_ONE, OnSendToBack)
    ON_COMMAND(ID_ANNOT_GROUP, OnGroup)
    ON_COMMAND(ID_ANNOT_UNGROUP, OnUngroup)
    ON_COMMAND(ID_ANNOT_FIT_TEXT_TO_PATH, OnFitTextToPath)
    ON_COMMAND(ID_ANNOT_TOGGLE_ANCHOR, OnToggleMapAnchor)
    ON_COMMAND_RANGE(ID_ANNOT_TEXT_BOLD, ID_ANNOT_TEXT_UNDERLINE, OnTextStyle)
    ON_COMMAND_RANGE(ID_ANNOT_OUTLINE_PEN, ID_ANNOT_OUTLINE_MEDIUM, OnOutlineCommand)
    ON_COMMAND_RANGE(ID_ANNOT_OUTLINE_THICK, ID_ANNOT_OUTLINE_TINT_100, OnOutlineCommand)
    ON_COMMAND_RANGE(ID_ANNOT_FILL_UNIFORM, ID_ANNOT_FILL_TINT_100, OnFillCommand)
    ON_COMMAND_RANGE(ID_ANNOT_FILL_TWO_COLOR, ID_ANNOT_FILL_TWO_COLOR, OnFillCommand)
    ON_COMMAND_RANGE(ID_ANNOT_FILL_VECTOR, ID_ANNOT_FILL_TEXTURE, OnFillCommand)
    ON_UPDATE_COMMAND_UI_RANGE(ID_ANNOT_TO_FRONT, ID_ANNOT_TO_BACK_MENU, OnUpdateNeedsSelection)
    ON_UPDATE_COMMAND_UI_RANGE(ID_ANNOT_TO_FRONT_CONTEXT, ID_ANNOT_BACK_ONE, OnUpdateNeedsSelection)
    ON_UPDATE_COMMAND_UI(ID_ANNOT_OUTLINE_FLYOUT, OnUpdateNeedsSelection)
    ON_UPDATE_COMMAND_UI(ID_ANNOT_FILL_FLYOUT, OnUpdateNeedsSelection)
    ON_UPDATE_COMMAND_UI(ID_ANNOT_GROUP, OnUpdateGroup)
    ON_UPDATE_COMMAND_UI(ID_ANNOT_UNGROUP, OnUpdateUngroup)
    ON_UPDATE_COMMAND_UI(ID_ANNOT_FIT_TEXT_TO_PATH, OnUpdateFitTextToPath)
    ON_UPDATE_COMMAND_UI(ID_ANNOT_TOGGLE_ANCHOR, OnUpdateToggleMapAnchor)
    ON_UPDATE_COMMAND_UI_RANGE(ID_ANNOT_TEXT_BOLD, ID_ANNOT_TEXT_UNDERLINE, OnUpdateTextStyle)
    ON_UPDATE_COMMAND_UI_RANGE(ID_ANNOT_FONT_NAME_BOX, ID_ANNOT_FONT_SIZE_BOX, OnUpdateTextBoxes)
END_MESSAGE_MAP()

namespace {

// Both bounds are allowed results, and low must not exceed high: 12.0 held to 1.0 and 9.99 gives
// 9.99, while 1.0 comes back unchanged.
double ClampZoomFactor(double value, double low, double high) {
    return value < low ? low : value > high ? high : value;
}

// Registry domains are named byte for byte.
CRegistryDomain *LookupRegistryDomain(LPCSTR name) {
    // A null name is looked up as the empty string, so the registry gets a valid pointer from
    // here.
    return AppGetOverlayRegistry().LookupDomain(name != nullptr ? name : "");
}

}  // namespace

// Answers the application's preferences, or built-in defaults when the running application is of
// another class or has none yet, so callers such as the constructor need no null test. Ask again
// instead of keeping the reference: a later call may answer the other object.
const CPreferences &COrsyleDoc::GetPreferences() {
    auto *pApp = dynamic_cast<COrsyleApp *>(AfxGetApp());
    if (pApp != nullptr && pApp->GetPreferences() != nullptr) return *pApp->GetPreferences();
    static CPreferences defaults;  // never loaded: every setting its default
    return defaults;
}

// The initialiser list gives the members plain starting values; the body then replaces those the
// preferences decide and creates the helper objects that the destructor frees.
COrsyleDoc::COrsyleDoc()
    : m_selection(&m_renditionStore),
      m_zoomState(nullptr),
      m_areas(DOC_AREA_COUNT, true),
      m_minAreaSize(10),
      m_legendLaidOut(0),
      m_legendBoxes(nullptr),
      m_legendBoxSize(1),
      m_setUpCount(0),
      m_toolMode(0),
      m_selectedArea(-1),
      m_measureRedraw(0),
      m_measure(nullptr),
      m_areaOrder{0, 1, 2, 3, 4},
      m_maxLegendBox(15),
      m_showNoDataEntry(1),
      m_dataCategorical(0),
      m_savedZoom(1.0),
      m_savedCentreX(999.0),
      m_savedCentreY(999.0),
      m_dataDlgWidth(300),
      m_dataDlgHeight(250),
      m_auxWord(0),
      m_legendDefaults{},
      m_bgMode{2, 2, 2, 2, 2},
      m_bgHatch{-1, -1, -1, -1, -1},
      m_bgColor{},
      m_domainCount(0),
      m_legendColorCount(DOC_LEGEND_COLORS),
      m_legendRanges(6),
      m_symbolCount(6),
      m_highlight(RendColorUnset()),
      m_legendStyle(0),
      m_minFontHeight(0.0001),
      m_useDataTable(1),
      m_dataTable(nullptr),
      m_decimals(0),
      m_dataColumns(10),
      m_valueScale(1.0),
      m_textBlocks(DOC_AREA_COUNT, true),
      m_areaShown{1, 1, 1, 1, 1},
      m_layoutPreset(1),
      m_pageWidth(0),
      m_pageHeight(0),
      m_pendingEdit(nullptr),
      m_thematicShown(0),
      m_useSampleData(1),
      m_dimension(2),
      m_dataColumn(0),
      m_dataState(nullptr),
      m_ipClosed(0),
      m_ipDeactivated(0),
      m_layoutWidth(0),
      m_layoutHeight(0),
      m_highlightX(DOC_NO_HIGHLIGHT),
      m_highlightY(0.0),
      m_highlightPending(1),
      m_distanceUnit(0),
      m_mapDrawn(0),
      m_runWizard(0),
      m_annotationLayer(this),
      m_undo(nullptr),
      m_objectFill(nullptr) {
    for (RendColor &color : m_legendColors) color = RendColorUnset();

    const CPreferences &prefs = GetPreferences();
    m_legendColorCount = DOC_LEGEND_COLORS;
    m_legendRanges = prefs.GetInt(PREF_LEGEND_RANGE);
    m_symbolCount = 6;
    for (int i = 0; i < DOC_LEGEND_COLORS; ++i) m_legendDefaults[i] = prefs.GetLegendColor(i);
    for (int i = 0; i < DOC_BG_ENTRIES; ++i) {
        m_bgMode[i] = 2;
        m_bgHatch[i] = -1;
    }
    // One table serves the drawing areas and two further uses, the map objects and the highlight.
    // ApplyMapObjectFill later takes its colour and hatch from the map-object entry.
    m_bgColor[DOC_AREA_TITLE] = prefs.GetTitleBackground();
    m_bgColor[DOC_AREA_LEGEND] = prefs.GetLegendBackground();
    m_bgColor[DOC_AREA_MAP] = prefs.GetMapBackground();
    m_bgColor[DOC_BG_MAP_OBJECTS] = prefs.GetMapObjectBackground();
    m_bgColor[DOC_BG_HIGHLIGHT] = prefs.GetHighlightColor();
    // Both legend tables start with the same colours: m_legendDefaults as the preferences gave
    // them, m_legendColors in the form the renditions use.
    for (int i = 0; i < DOC_LEGEND_COLORS; ++i) m_legendColors[i] = RendColorOf(m_legendDefaults[i]);
    m_highlight = RendColorOf(prefs.GetHighlightColor());

    // Has to come after the legend colour and symbol counts are set, since it passes on whatever
    // they hold at this moment.
    BuildDefaultRenditions();

    // The legend's boxes are laid out by its first drawing; until then they sit at the
    // origin rather than at whatever the block held.
    m_legendBoxes = new POINT[DOC_LEGEND_BOXES]();
    m_measure = new CDistanceMeasure;

    m_dataTable = new CDataTable;
    m_textBlocks.Add(new CTitleTextBlock);
    m_textBlocks.Add(new CLegendTextBlock);
    m_textBlocks.Add(new CGridTextBlock);

    m_decimals = prefs.GetInt(PREF_DECIMAL_PLACES);

    // Made before the annotation layer, which is handed the pointer; the destructor takes the two
    // down in the opposite order.
    m_undo = new WTransactionList;
    m_undo->SetLimit(1);
    m_annotationLayer.Create(m_undo);

    m_zoomState = new CZoomState;
    // The preferences hold percentages: 150 becomes a factor of 1.5. The two ranges meet at 1.0,
    // so zooming in cannot shrink the map nor zooming out enlarge it, whatever was stored. The
    // lower limit of 0.01 also turns a stored 0 into a usable factor.
    m_zoomState->m_zoomInFactor = ClampZoomFactor(prefs.GetInt(PREF_ZOOM_IN) * 0.01, 1.0, 9.99);
    m_zoomState->m_zoomOutFactor = ClampZoomFactor(prefs.GetInt(PREF_ZOOM_OUT) * 0.01, 0.01, 1.0);
    m_useSampleData = prefs.GetInt(PREF_USE_SAMPLE_DATA);
    // The preference counts from 0 and the member from 1: a stored 1 gives 2, the value of the
    // initialiser list.
    m_dimension = prefs.GetInt(PREF_DIMENSION) + 1;
    m_distanceUnit = prefs.GetInt(PREF_DISTANCE_UNIT);
    m_title = LoadStr(IDS_DOC_MAP_TITLE);

    EnableAutomation();
    // Keeps the server running while this document exists. The destructor releases the lock, so
    // the two calls must stay paired.
    AfxOleLockApp();
}

COrsyleDoc::~COrsyleDoc() {
    delete m_measure;
    m_measure = nullptr;
    delete[] m_legendBoxes;
    m_legendBoxes = nullptr;
    delete m_dataTable;
    m_dataTable = nullptr;
    delete m_zoomState;
    m_zoomState = nullptr;
    m_textBlocks.RemoveAll();
    // An edit still pending when the document closes is dropped with it; deleting null does
    // nothing, so no test is needed.
    delete m_pendingEdit;
    m_pendingEdit = nullptr;

    // The undo list is emptied while the annotation layer still exists, and the layer is destroyed
    // before the list it was given. Deleting the list earlier would leave the layer with a
    // dangling pointer.
    m_undo->RemoveAll();
    m_annotationLayer.Destroy();
    delete m_undo;
    m_undo = nullptr;

    // Bindings of the selection keep naming the map-object fill; they only free their
    // keys when the selection goes, and never read their sources then.
    delete m_objectFill;
    m_objectFill = nullptr;
    AfxOleUnlockApp();
}

void COrsyleDoc::BuildDefaultRenditions() { AddLegendRenditions(m_legendColorCount, m_symbolCount); }

// Class library operations ---------------------------------------------------------------

BOOL COrsyleDoc::OnNewDocument() {
    if (!COleLinkingDoc::OnNewDocument()) return FALSE;
    if (IsEmbedded()) {
        // The container's new object: its verb starts the wizard (OnNewEmbedding).
        SetModifiedFlag();
        return TRUE;
    }
    // File > New: an untouched map closes without asking to be saved, and its wizard
    // starts once the frame is up (a new map without it is a blank page to nowhere).
    SetModifiedFlag(FALSE);
    // The flag only records that a wizard is due. It is posted from here if the first view already
    // has a window; otherwise the flag stays set, as OnNewEmbedding leaves it.
    m_runWizard = 1;
    POSITION pos = GetFirstViewPosition();
    CView *pView = pos != nullptr ? GetNextView(pos) : nullptr;
    if (pView != nullptr && pView->GetSafeHwnd() != nullptr) PostPendingWizard();
    return TRUE;
}

// Marked before the items are told: the mark alone would send the container the same
// picture again once the program is idle.
BOOL COrsyleDoc::OnSaveDocument(LPCSTR lpszPathName) {
    SetModifiedFlag();
    UpdateAllItems(nullptr);
    return COleServerDoc::OnSaveDocument(lpszPathName);
}

// The item stands for the whole document; the class library calls this when it needs one to answer
// the container.
COleServerItem *COrsyleDoc::OnGetEmbeddedItem() { return new COrsyleSrvrItem(this); }

// Without style bits the tracker has no border or handles to draw; its rectangle stays as it was.
void COrsyleDoc::HideAreaTracker() { m_tracker.m_nStyle = 0; }

// The container's items are brought up to date before the base class ends the in-place session.
void COrsyleDoc::OnDeactivate() {
    HideAreaTracker();
    SetModifiedFlag();
    UpdateAllItems(nullptr);
    COleServerDoc::OnDeactivate();
}

void COrsyleDoc::OnDeactivateUI(BOOL bUndoable) {
    // Stays set until CreateInPlaceFrame starts the next in-place session.
    m_ipDeactivated = 1;
    if (IsViewInPlace()) {
        POSITION pos = GetFirstViewPosition();
        // Without a view, or with a first view of another class, the cast gives null and the tool
        // is left alone.
        if (auto *pView = dynamic_cast<COrsyleView *>(pos != nullptr ? GetNextView(pos) : nullptr))
            pView->SelectSelectionTool();
    }
    SetModifiedFlag();
    UpdateAllItems(nullptr);
    // Saved while the bars still show: the class library hides them next.
    SaveInPlaceToolBarsOnce(this);
    COleServerDoc::OnDeactivateUI(bUndoable);
}

// The deactivation and drawing marks are cleared whether or not a frame results, but m_ipClosed
// only when there is one: after a failed activation the session still counts as closed.
COleIPFrameWnd *COrsyleDoc::CreateInPlaceFrame(CWnd *pParentWnd) {
    COleIPFrameWnd *pFrame = COleServerDoc::CreateInPlaceFrame(pParentWnd);
    m_ipDeactivated = 0;
    m_mapDrawn = 0;
    if (pFrame != nullptr) m_ipClosed = 0;
    return pFrame;
}

void COrsyleDoc::DestroyInPlaceFrame(COleIPFrameWnd *pFrameWnd) {
    if (IsViewInPlace() && pFrameWnd != nullptr) {
        // The view is looked up by the identifier the class library gives a frame's main pane.
        // This has to happen before the base class destroys the frame, and the view's window with
        // it.
        if (auto *pView = dynamic_cast<COrsyleView *>(pFrameWnd->GetDescendantWindow(AFX_IDW_PANE_FIRST))) {
            pView->AnchorGraphicsToMap(0);
            // Kept for the save that follows; without anchored objects there is none.
            m_annotationLayer.KeepMapAnchorsForSave();
            pView->EndMeasureIfActive();
        }
    }
    // Set for a null frame too, and cleared once a new in-place frame has been created.
    m_ipClosed = 1;
    COleServerDoc::DestroyInPlaceFrame(pFrameWnd);
}

BOOL COrsyleDoc::OnNewEmbedding(LPSTORAGE lpStorage) {
    BOOL bResult = COleServerDoc::OnNewEmbedding(lpStorage);
    // Set whatever the base class answered; its result goes back to the caller unchanged.
    m_runWizard = 1;
    return bResult;
}

// Features ------------------------------------------------------------------------------

CPickList *COrsyleDoc::PickFeatures(CDC *pDC, int x, int y, CRegistryDomain *only) {
    // The engine map borrows the caller's device context for this one pick and is cleared
    // afterwards, so it does not keep a context that may since have been released. The point is in
    // view coordinates. A null result means nothing was hit; any other list is the caller's to
    // free with DeletePickList.
    m_engineMap.m_pDC = pDC;
    POINT point = {x, y};
    CPickList *list = m_selection.Pick(m_engineMap, point, only);
    m_engineMap.m_pDC = nullptr;
    return list;
}

// Moves the highlight in two steps: the old feature is toggled off, then the one at the given view
// point is toggled on, unless it is the same. Clicking A and then B leaves B highlighted; clicking
// A twice leaves nothing. An x at or beyond DOC_HIGHLIGHT_NONE_FROM skips the second step.
void COrsyleDoc::HighlightFeatureAt(int x, int y) {
    bool picked = false;
    bool haveOldKey = false;
    const char *oldKey = nullptr;

    if (m_highlightX < DOC_HIGHLIGHT_NONE_FROM) {
        int vx = 0, vy = 0;
        // Only the position of the old highlight is stored, so its feature is found by picking
        // there again. The position is kept in map coordinates, which stay valid when the view is
        // zoomed or moved, and is converted with the present view.
        m_engineMap.MapToView(m_highlightX, m_highlightY, &vx, &vy);
        POINT point = {vx, vy};
        CPickList *list = m_selection.Pick(m_engineMap, point, nullptr);
        if (list != nullptr) {
            picked = true;
            // One point can hit several records; the last one counts here and in the pick below,
            // so both choose by the same rule. A list that is not null must hold at least one
            // record.
            CPickRecord *last = list->GetAt(list->GetCount() - 1);
            if (last != nullptr && last->m_owner != nullptr) {
                // Keys point into the overlay's region table, which outlives the list.
                oldKey = last->m_key;
                haveOldKey = true;
                m_selection.ToggleHighlight(*last);
            }
            DeletePickList(list);
        }
    }

    if (x < DOC_HIGHLIGHT_NONE_FROM) {
        POINT point = {x, y};
        CPickList *list = m_selection.Pick(m_engineMap, point, nullptr);
        if (list == nullptr) {
            // Empty ground was hit: the old highlight is already off, so only its position is left
            // to forget.
            m_highlightX = DOC_NO_HIGHLIGHT;
        } else {
            picked = true;
            CPickRecord *last = list->GetAt(list->GetCount() - 1);
            if (last != nullptr && last->m_owner != nullptr) {
                // Compares addresses, not text, which works because the keys point into the region
                // table. The first step has already switched this feature off; toggling it again
                // would bring the highlight back.
                if (haveOldKey && last->m_key == oldKey) {
                    m_highlightX = DOC_NO_HIGHLIGHT;
                } else {
                    m_selection.ToggleHighlight(*last);
                    double mx = 0.0, my = 0.0;
                    m_engineMap.ViewToMap(x, y, &mx, &my);
                    m_highlightX = mx;
                    m_highlightY = my;
                }
            }
            DeletePickList(list);
        }
    }

    // A click that hit nothing, with no old highlight found either, costs no redraw.
    if (picked) UpdateAllViews(nullptr, DOC_HINT_HIGHLIGHT);
    m_highlightPending = 0;
}

// Gives the records of the selected domains the map-object colour and hatch. The bindings share
// one rendition, so a later call replaces its description in place and bindings made earlier
// follow without being rebuilt.
void COrsyleDoc::ApplyMapObjectFill() {
    RendColor fore = RendColorOf(m_bgColor[DOC_BG_MAP_OBJECTS]);
    RendColor back = {0, 0, 0, REND_COLOR_SET};
    auto *fill = new AreaRend(fore, back, m_bgHatch[DOC_BG_MAP_OBJECTS]);
    // One source for the document's life: bindings of domains removed since keep
    // pointing at it and are coloured from it again when their domain comes back.
    if (m_objectFill == nullptr)
        m_objectFill = new LeafRendition(fill);
    else
        m_objectFill->SetDescription(fill);

    CWaitCursor wait;
    for (int i = 0; i < m_selection.GetDomainCount(); ++i) {
        CCatalogDomain *pDomain = m_selection.GetDomain(i);
        // Entries of another kind, or without a registry domain behind them, have no index to read
        // keys from.
        if (pDomain == nullptr || pDomain->m_kind != CATALOG_KIND_DOMAIN || pDomain->m_owner == nullptr)
            continue;
        CRegistryDomain *owner = pDomain->m_owner;
        int n = owner->GetIndexCount(2);
        // Index records count from 1, so n itself is included; a record without a key is skipped
        // and the loop goes on.
        for (int record = 1; record <= n; ++record) {
            // The key is copied by the binding list; the index text may go with the
            // next index load.
            CPickRecord descriptor = {owner->GetIndexEntry(2, record, 1), owner, nullptr, 0};
            if (descriptor.m_key == nullptr) continue;
            m_selection.AddBinding(descriptor, m_objectFill, 1);
        }
    }
}

// Domains by name ------------------------------------------------------------------------

void COrsyleDoc::CollectDomainNames(const CSelectedDomains &selection, CStringArray &names) {
    // Adds the names in selection order behind whatever the array already holds. A domain without
    // a registry owner adds an empty string and so still counts when SelectDomainByName asks
    // whether anything is selected.
    for (int i = 0; i < selection.GetDomainCount(); ++i) {
        CCatalogDomain *pDomain = selection.GetDomain(i);
        if (pDomain == nullptr || pDomain->m_kind != CATALOG_KIND_DOMAIN) continue;
        names.Add(CString(pDomain->m_owner != nullptr ? pDomain->m_owner->GetName() : ""));
    }
}

// A negative projection conflicts with nothing: for a new domain of projection 3 and shown ones of
// 3, 5 and -1, only the name of the 5 is added. A negative argument ends the loop before its first
// pass.
void COrsyleDoc::CollectDomainsNotOf(int32_t projection, CStringArray &names) const {
    for (int i = 0; i < m_selection.GetDomainCount() && projection >= 0; ++i) {
        const CCatalogDomain *pShown = m_selection.GetDomain(i);
        if (pShown == nullptr || pShown->m_kind != CATALOG_KIND_DOMAIN || pShown->m_owner == nullptr) continue;
        const int32_t shown = pShown->Projection();
        if (shown >= 0 && shown != projection) names.Add(CString(pShown->m_owner->GetName()));
    }
}

// Tells a command which domains AddDomain would remove, by the same test and without changing the
// map. The catalog entry on the stack exists only to be asked for its projection; an unknown name
// adds nothing.
void COrsyleDoc::CollectDisplacedDomains(LPCSTR name, CStringArray &names) const {
    CRegistryDomain *pDomain = LookupRegistryDomain(name);
    if (pDomain == nullptr) return;
    const CCatalogDomain probe(pDomain);
    CollectDomainsNotOf(probe.Projection(), names);
}

void COrsyleDoc::AddDomain(CRegistryDomain *pDomain) {
    if (pDomain == nullptr) return;
    auto *pCatalogDomain = new CCatalogDomain(pDomain);
    // The engine draws the overlays of one projection on a map and refuses the others:
    // the domains the new one cannot share the map with give way to it, or it would be
    // listed, its data in the legend, and never drawn. The commands ask first.
    CStringArray displaced;
    // The names are collected before anything is removed, since each removal shortens the
    // selection that CollectDomainsNotOf walks.
    CollectDomainsNotOf(pCatalogDomain->Projection(), displaced);
    for (int i = displaced.GetSize() - 1; i >= 0; --i) RemoveDomainByName(displaced[i]);
    m_selection.AddDomain(pCatalogDomain);
    // The views hear of the domain once it is selected. The hint object is no CObject: a view must
    // use the hint code to recognise it and cast the pointer back to CCatalogDomain.
    UpdateAllViews(nullptr, DOC_HINT_DOMAIN_ADDED, reinterpret_cast<CObject *>(pCatalogDomain));
}

void COrsyleDoc::AddDomainByName(CString name) {
    CRegistryDomain *pDomain = LookupRegistryDomain(name);
    if (pDomain == nullptr) return;
    // Counted here and not in AddDomain, while domains that give way are counted off by
    // RemoveDomainByName. With one domain shown that the new one displaces, the count goes from 1
    // to 2 and back to 1.
    ++m_domainCount;
    AddDomain(pDomain);
}

BOOL COrsyleDoc::RemoveDomain(CRegistryDomain *pDomain) {
    if (pDomain == nullptr) return FALSE;
    for (int i = 0; i < m_selection.GetDomainCount(); ++i) {
        CCatalogDomain *pCatalogDomain = m_selection.GetDomain(i);
        if (pCatalogDomain == nullptr || pCatalogDomain->m_owner != pDomain) continue;
        // The views are told first, while the catalog entry the hint points at is still in the
        // selection. The loop ends with this removal, so it does not go on over a changed list;
        // only the first entry of this owner is taken out.
        UpdateAllViews(nullptr, DOC_HINT_DOMAIN_REMOVING, reinterpret_cast<CObject *>(pCatalogDomain));
        return m_selection.RemoveDomain(pCatalogDomain) != 0;
    }
    return FALSE;
}

// The count follows the selection: a registry domain that is not selected is not
// counted off.
void COrsyleDoc::RemoveDomainByName(LPCSTR name) {
    CRegistryDomain *pDomain = LookupRegistryDomain(name);
    if (pDomain == nullptr) return;
    if (RemoveDomain(pDomain)) --m_domainCount;
}

void COrsyleDoc::RemoveAllDomainsByName(CStringArray &removed) {
    // Copied out first because the removals shrink the selection. The array comes back in the old
    // order, which lets SelectDomainByName add the domains again in that order; pass it in empty.
    CollectDomainNames(m_selection, removed);
    for (int i = 0; i < removed.GetSize(); ++i) RemoveDomainByName(removed[i]);
}

// Passes on the ratio between the two zooms: with the engine at 1.0 and the state at 4.0 the
// factor is 0.25. The state's own zoom must not be 0.
void COrsyleDoc::SyncZoomStateToMap() { m_zoomState->ApplyFactor(m_engineMap.m_zoom / m_zoomState->m_zoom); }

// Selects a domain and answers whether any was selected before. Placing one below others is done
// by removing them and adding them again in the wanted order: with the base and A selected, B goes
// in as base, B, A when inserted below, and simply after A otherwise.
BOOL COrsyleDoc::SelectDomainByName(LPCSTR name, BOOL bInsertBelow) {
    // LoadStr's buffer is reused by later calls.
    CString base = LoadStr(IDS_CAT_BASE_DOMAIN);
    CString chosen = name != nullptr ? name : "";
    CStringArray selected;
    CollectDomainNames(m_selection, selected);
    BOOL bHadDomain = selected.GetSize() > 0;

    if (!bHadDomain) {
        AddDomainByName(chosen);
    } else if (chosen == base) {
        CStringArray removed;
        RemoveAllDomainsByName(removed);
        AddDomainByName(base);
        for (int i = 0; i < removed.GetSize(); ++i) AddDomainByName(removed[i]);
    } else if (!bInsertBelow) {
        AddDomainByName(chosen);
    } else {
        bool baseSelected = false;
        for (int i = 0; i < selected.GetSize(); ++i)
            if (selected[i] == base) baseSelected = true;
        CStringArray removed;
        RemoveAllDomainsByName(removed);
        // The base domain goes back in ahead of the chosen one, so the loop that restores the rest
        // has to pass over it.
        if (baseSelected) AddDomainByName(base);
        AddDomainByName(chosen);
        for (int i = 0; i < removed.GetSize(); ++i)
            if (!baseSelected || removed[i] != base) AddDomainByName(removed[i]);
    }

    // The reset comes first: the zoom state is then matched to the engine's new zoom, not to the
    // one before.
    m_engineMap.ResetView();
    SyncZoomStateToMap();
    return bHadDomain;
}

void COrsyleDoc::SelectDataDomains(int count, const CString *names) {
    // The wizard run again on a map offers the map's own domain: a domain the map shows
    // already stays as it is, not drawn twice.
    CStringArray shown;
    CollectDomainNames(m_selection, shown);
    for (int i = 0; i < count && names != nullptr; ++i) {
        bool isShown = false;
        for (int j = 0; j < shown.GetSize() && !isShown; ++j) isShown = shown[j] == names[i];
        if (!isShown) AddDomainByName(names[i]);
        // A single name leaves the view as it is; from the second one on, the view is reset and
        // the zoom state follows.
        if (i > 0) {
            m_engineMap.ResetView();
            SyncZoomStateToMap();
        }
    }
    // Counts runs, not domains: it rises by one even if the names were shown already or the array
    // was null, and the document is marked modified just the same.
    ++m_setUpCount;
    SetModifiedFlag();
    NotifyChanged();
}

