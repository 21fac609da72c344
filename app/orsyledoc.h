/* The map: one document per embedded object. It owns everything the map shows (layout
 * areas, engine map, selected domains, legend colours and renditions, thematic data
 * table, text blocks, graticule, annotation layer) and the settings that the view,
 * the property sheets and the wizard read and change.
 *
 * The document is also an undoable object of the graphic object model (second base),
 * so that the annotation layer's objects record undo steps against it and notify it.
 *
 * Background entries (m_bgMode, m_bgHatch, m_bgColor, m_areaOrder, m_areaShown) are
 * indexed title, legend, map, map objects, highlight; only the first three belong to
 * layout areas. Layout areas and text blocks: 0 title, 1 legend, 2 map.
 *
 * Update hints sent to the views (UpdateAllViews, no sender): see DOC_HINT_*. The hint
 * object of hints 1 and 2 is a CCatalogDomain; DocHintDomain gives it back. */
#ifndef NORVA_APP_ORSYLEDOC_H
#define NORVA_APP_ORSYLEDOC_H

#include <windows.h>

#include <cstdint>

#include "classlib/classlib.h"
#include "app/apparray.h"
#include "app/catalog.h"
#include "app/datatable.h"
#include "app/graticule.h"
#include "app/layout.h"
#include "app/prefs.h"
#include "app/registry.h"
#include "app/rendition.h"
#include "app/seldomains.h"
#include "app/textblock.h"
#include "app/viewundo.h"
#include "objects/objects.h"
#include "app/zoomstate.h"
#include "app/zrmapwrap.h"
#include "app/annotations/annotdoc.h"

struct UdxFront;
struct CGIContext;

/* Update hints of the document. */
enum {
    DOC_HINT_GENERAL = 0,
    DOC_HINT_DOMAIN_ADDED = 1,     // hint object: the new CCatalogDomain (attach it)
    DOC_HINT_DOMAIN_REMOVING = 2,  // hint object: the CCatalogDomain about to go (detach it)
    DOC_HINT_HIGHLIGHT = 3,        // the feature highlight changed: redraw the map area
    DOC_HINT_LEGEND_AND_MAP = 4,   // redraw the legend and map areas
    DOC_HINT_MAP = 5,              // redraw the map area
};

/* Indices of the background entries and layout areas. */
enum {
    DOC_AREA_TITLE = 0,
    DOC_AREA_LEGEND = 1,
    DOC_AREA_MAP = 2,
    DOC_BG_MAP_OBJECTS = 3,
    DOC_BG_HIGHLIGHT = 4,
    DOC_BG_ENTRIES = 5,
};

/* Sizes of the document's fixed tables. */
enum {
    DOC_LEGEND_COLORS = 16,
    DOC_LEGEND_BOXES = 22,
    DOC_TEXT_RENDITIONS = 4,
    DOC_AREA_COUNT = 3,
};

/* A highlight x at or above this means that no feature is highlighted; a cleared
 * highlight stores DOC_NO_HIGHLIGHT. */
const double DOC_HIGHLIGHT_NONE_FROM = 9999.0;
const double DOC_NO_HIGHLIGHT = 10000.0;
/* Passed as x to HighlightFeatureAt: re-apply (toggle) the stored highlight only. */
const int DOC_REAPPLY_HIGHLIGHT = 10000;

class COrsyleDoc : public COleServerDoc {
    DECLARE_DYNCREATE(COrsyleDoc)
public:
    COrsyleDoc();
    ~COrsyleDoc() override;

    // Class library operations --------------------------------------------------------
    BOOL OnNewDocument() override;
    BOOL OnSaveDocument(LPCSTR lpszPathName) override;
    COleServerItem *OnGetEmbeddedItem() override;
    void OnDeactivate() override;
    void OnDeactivateUI(BOOL bUndoable) override;
    COleIPFrameWnd *CreateInPlaceFrame(CWnd *pParentWnd) override;
    void DestroyInPlaceFrame(COleIPFrameWnd *pFrameWnd) override;
    BOOL OnNewEmbedding(LPSTORAGE lpStorage) override;

    // Archive (docarchive.cpp) -----------------------------------------------------------
    /* The whole map: main part, data table, graticule, view part, annotation layer.
     * Fixed layout without a version. A short or damaged archive, or a count larger
     * than the array it fills, raises CArchiveException. */
    void Serialize(CArchive &ar) override;
    /* Title, tracker, backgrounds, domain names with the map's zoom and centre, legend
     * colours, text blocks, page, area rectangles and flags, layout preset, category
     * fill styles, highlight position. Storing first renews m_domainNames from the
     * selection; loading leaves the area rectangles in m_loadedAreaRects and the
     * domain names, zoom and centre for the view's initial update to apply. */
    virtual void SerializeMain(CArchive &ar);
    /* Zoom step factors (clamped when loaded), thematic flag, label choice, decimal
     * places, value scale, distance unit. */
    virtual void SerializeView(CArchive &ar);
    /* The annotation layer's part (CAnnotationLayer::Serialize). */
    void SerializeAnnotations(CArchive &ar) { m_annotationLayer.Serialize(ar); }

    // Drawing (docdraw.cpp) ---------------------------------------------------------------
    /* Draws the layout into the device context in its current mapping; nothing until
     * the map has been set up once. Marks the document modified. */
    virtual BOOL Draw(CDC *pDC);
    /* Maps the whole layout onto the container's rectangle and draws; extent receives
     * the layout extent used. */
    BOOL DrawForServer(CDC *pDC, CSize &extent);
    /* Places the legend entry boxes (m_legendBoxes, m_legendBoxSize) in the legend
     * area for c0 colour entries and c1 style entries. */
    void LayoutLegendEntries(const RECT &area, int c0, int c1);
    /* Whether layout area i is large enough to draw its content. */
    BOOL IsAreaLargeEnough(int i);

    // Features -----------------------------------------------------------------------------
    /* The features at a view point of the map area (only those of `only` when it is
     * given), picked with pDC stored in the map wrapper; the caller frees the list
     * with DeletePickList. Null when nothing is there. */
    CPickList *PickFeatures(CDC *pDC, int x, int y, CRegistryDomain *only);
    /* Moves the highlight to the feature at the view point, or takes it off when the
     * point hits the highlighted feature again or nothing; x of DOC_REAPPLY_HIGHLIGHT
     * or more only toggles the stored highlight's drawing. The caller stores the
     * device context in m_engineMap first. */
    void HighlightFeatureAt(int x, int y);
    /* Gives every region of every selected domain the map-object fill (background
     * entry 3). */
    void ApplyMapObjectFill();

    // Domains by name ----------------------------------------------------------------------
    /* Adds the registry domain of that exact name (once more when already selected);
     * unknown names do nothing. */
    void AddDomainByName(CString name);
    /* Selects a new catalogue domain made for the registry domain and tells the views
     * (hint 1); the selected domains of another projection are removed first. */
    void AddDomain(CRegistryDomain *pDomain);
    /* The names of the selected domains that adding the named one would remove (their
     * projection is not its own), in drawing order; none for an unknown name. */
    void CollectDisplacedDomains(LPCSTR name, CStringArray &names) const;
    /* The names of the selected domains of a known projection other than that one. */
    void CollectDomainsNotOf(int32_t projection, CStringArray &names) const;
    /* Removes the first selected domain of that exact name; unknown names do nothing. */
    void RemoveDomainByName(LPCSTR name);
    /* Tells the views (hint 2) and removes the first selected entry of the registry
     * domain; FALSE (nothing done) when none refers to it. */
    BOOL RemoveDomain(CRegistryDomain *pDomain);
    /* Adds the named domain: last (on top), or, with bInsertBelow, first but never
     * below the base domain, which always goes first. Resets the map view and the zoom.
     * TRUE when a domain was selected before the call. */
    BOOL SelectDomainByName(LPCSTR name, BOOL bInsertBelow);
    /* Selects the named domains in order for a new map and counts the map as set up. */
    void SelectDataDomains(int count, const CString *names);
    /* Appends the names of the selected domains, in drawing order. */
    static void CollectDomainNames(const CSelectedDomains &selection, CStringArray &names);
    /* The catalogue domain carried by hint 1 or 2. */
    static CCatalogDomain *DocHintDomain(CObject *pHint) { return reinterpret_cast<CCatalogDomain *>(pHint); }

    // Set-up -----------------------------------------------------------------------------
    /* The map-creation wizard of a new embedding (wizard.cpp). */
    void RunMapWizard();
    /* The wizard of a new map, run once: after it the views and the container's
     * picture are brought up to date. */
    void RunPendingWizard();
    /* Posts the pending wizard to the first view, so that the caller (a container's
     * verb, File > New) returns first; without a view it runs at once. */
    void PostPendingWizard();
    /* The wizard, then the views and the container's picture brought up to date. */
    void RunMapWizardAndUpdate();
    /* The run's preferences (the application object's); every setting's default in
     * a program without one. */
    static const CPreferences &GetPreferences();
    /* Hides the tracker of the selected area (style 0). */
    void HideAreaTracker();

    // Members, in the document's order --------------------------------------------------
    CRenditionStore m_renditionStore;
    CSelectedDomains m_selection;
    TextRend m_textRend[DOC_TEXT_RENDITIONS];
    CZoomState *m_zoomState;
    CAppPtrArray<CLayoutArea> m_areas;
    int32_t m_minAreaSize;
    BOOL m_legendLaidOut;
    POINT *m_legendBoxes;  // DOC_LEGEND_BOXES top-left corners, one per legend entry
    int32_t m_legendBoxSize;
    uint16_t m_setUpCount;
    int32_t m_toolMode;
    int32_t m_selectedArea;
    BOOL m_measureRedraw;
    CDistanceMeasure *m_measure;
    CGraticule m_graticule;
    uint16_t m_areaOrder[DOC_BG_ENTRIES];
    CZrMap m_engineMap;
    int32_t m_maxLegendBox;
    int32_t m_showNoDataEntry;
    int32_t m_dataCategorical;
    double m_savedZoom;
    double m_savedCentreX;
    double m_savedCentreY;
    int32_t m_dataDlgWidth;
    int32_t m_dataDlgHeight;
    CRectTracker m_tracker;
    int32_t m_auxWord;
    COLORREF m_legendDefaults[DOC_LEGEND_COLORS];
    uint16_t m_bgMode[DOC_BG_ENTRIES];
    int32_t m_bgHatch[DOC_BG_ENTRIES];
    COLORREF m_bgColor[DOC_BG_ENTRIES];
    int32_t m_domainCount;
    RendColor m_legendColors[DOC_LEGEND_COLORS];
    int32_t m_legendColorCount;
    int32_t m_legendRanges;
    int32_t m_symbolCount;
    RendColor m_highlight;
    int32_t m_legendStyle;
    CArray<int32_t, int32_t> m_values;
    double m_minFontHeight;
    BOOL m_useDataTable;
    CStringArray m_domainNames;
    CDataTable *m_dataTable;
    int32_t m_decimals;
    int32_t m_dataColumns;
    double m_valueScale;
    CAppPtrArray<CTextBlock> m_textBlocks;
    BOOL m_areaShown[DOC_BG_ENTRIES];
    int32_t m_layoutPreset;
    int32_t m_pageWidth;
    int32_t m_pageHeight;
    CArray<CRect, const CRect &> m_loadedAreaRects;
    CExtentSnapshot *m_pendingEdit;
    CString m_pendingEditName;
    BOOL m_thematicShown;
    int32_t m_useSampleData;
    int32_t m_dimension;
    int32_t m_dataColumn;
    CRegistryDomain *m_dataState;
    BOOL m_ipClosed;
    BOOL m_ipDeactivated;
    int32_t m_layoutWidth;
    int32_t m_layoutHeight;
    CStringArray m_regionNames;
    double m_highlightX;
    double m_highlightY;
    BOOL m_highlightPending;
    CArray<double, double> m_rangeBounds;
    CStringArray m_rangeTexts1;
    CStringArray m_rangeTexts2;
    int32_t m_distanceUnit;
    CString m_title;
    BOOL m_mapDrawn;
    BOOL m_runWizard;
    /* The annotation layer: its frame, selection, undoable part and map anchors. */
    CAnnotationLayer m_annotationLayer;
    /* The undo history of the annotation layer and of the map's own commands. */
    WTransactionList *m_undo;

    // ---- added by later parts ----
    void ArrangeLayout(int preset, int width, int height, BOOL rescale);  // areas by layout preset 0..9 in (0, 0, width, height)
    void ApplyLayoutPreset(int preset);  // ArrangeLayout in the page extent, then modified and all views updated
    /* After the title or the legend (area) was shown or hidden: the areas of the preset
     * laid out again in (0, 0, width, height) with the areas shown, so that the map takes
     * the band a hidden area leaves and gives it back; a layout laid out by hand (preset
     * 0) keeps its areas, the map growing over or shrinking from an area along one whole
     * side of it. The flags stay as they are. */
    void ArrangeShownAreas(int area, int width, int height);
    void RescaleAreaText(const RECT &newRect, const RECT &oldRect, int area);  // text heights of the area's block follow its size
    void ShowAreaTracker();  // adds the resize-inside style to the area tracker
    CFont *SelectTextFont(CDC *pDC, CFont &font, const LOGFONT &logFont, COLORREF color);  // height in points; the old font, or null when none could be made
    void ReadDataSection(CString section, CString directory, CString fileName, int labelChoice);  // empties m_dataTable's rows, reads the data file's section
    int HasThematicData(int count, const CString *names);  // 1 when one of the sections holds items
    int LoadThematicData(int count, const CString *names, int labelChoice);  // reads one section with data, attaches the domains; 1 when the table has rows
    static int IsNumericValue(LPCSTR text);  // the thematic data's number test
    int CheckDataValues();  // 1 (and m_dataCategorical set) unless every value is a number
    enum { LEGEND_VALUE_BUFFER = 128, LEGEND_MAX_DECIMALS = 20, LEGEND_STYLE_COUNT = 6 };  // legend.cpp
    void ComputeLegendClasses(int categorical);  // m_rangeBounds, m_rangeTexts1, m_rangeTexts2 from the data table
    void FormatLegendLabels(int categorical);  // the classes, then the legend block's m_labels and m_values
    void FormatLegendValue(double value, char *buffer, int size = LEGEND_VALUE_BUFFER);  // fixed point, m_decimals places
    static void SortValues(double *values, int last);  // entries 0..last ascending
    void RebuildLegendRanges(int n);  // the legend renditions for n ranges (0..16); m_legendRanges = n
    /* The range count the user chose, kept while the legend shows the count made for
     * the table (m_madeRanges): one per category, or fewer ranges than the rows of a
     * short table. Numbers take the user's count back; a count set since (the options,
     * the legend page) is the user's. 0 when the legend shows the user's own. */
    int32_t m_chosenRanges = 0;
    int32_t m_madeRanges = 0;
    int ChosenRangeCount() const;
    void BuildRangeTheme();  // the table's regions in their range colours and label styles
    void FillListedRegions();  // the table's regions in the map-object fill
    void BuildWizardTheme(int count, const CString *names);  // the theme's domain, legend and colours (wizard.cpp)
    void RethemeFromTable();  // data check, legend ranges for the table, labels, range theme
    void RestoreLegendTheme();  // a loaded map: legend renditions for m_legendRanges, then the loaded table's theme

    // Annotation layer ---------------------------------------------------------------------
    // The document's operations and commands for its layer, each handed to
    // m_annotationLayer (annotdoc.h tells what they do).
    WGraphicSelection *GetGraphicSelection() const { return m_annotationLayer.m_annotationSel; }
    void BeginGraphicTransaction(int stepId) { m_annotationLayer.BeginGraphicTransaction(stepId); }
    /* Also the map's own commands' undo step. */
    void AddGraphicTransaction(int commandId) { m_annotationLayer.AddGraphicTransaction(commandId); }
    void AddNewGraphic(WGraphicObject *object) { m_annotationLayer.AddNewGraphic(object); }
    WGraphicObject *FindGraphicNear(POINT point, SIZE tolerance) {
        return m_annotationLayer.FindGraphicNear(point, tolerance);
    }
    void RenderGraphics(UdxFront *device) { m_annotationLayer.RenderGraphics(device); }
    int PasteGraphics() { return m_annotationLayer.PasteGraphics(); }
    void RemoveAllAnnotations() { m_annotationLayer.RemoveAllAnnotations(); }
    void RemoveAnchoredGraphics() { m_annotationLayer.RemoveAnchoredGraphics(); }
    void CaptureMapAnchors(CGIContext *ctx) { m_annotationLayer.CaptureMapAnchors(ctx); }
    void RescaleFreeGraphics(const RECT &newRect, const RECT &oldRect) {
        m_annotationLayer.RescaleFreeGraphics(newRect, oldRect);
    }
    /* Draws the annotation layer over the map, clipped to the map area, on the
     * container's device context (the layout's mapping in place); the
     * extent is the layout extent in device pixels that DrawForServer used, counted at
     * the resolution dpi (0 by 0: the resolution of the context's attribute DC; the
     * printed page gives the screen's, where the layout was made). */
    void DrawAnnotationsForContainer(CDC *pDC, const CSize &extent, CSize dpi = CSize(0, 0)) {
        m_annotationLayer.DrawForContainer(pDC, extent, dpi);
    }
    void OnEditCut() { m_annotationLayer.OnEditCut(); }
    void OnEditCopy() { m_annotationLayer.OnEditCopy(); }
    void OnEditClear() { m_annotationLayer.OnEditClear(); }
    void OnBringToFront(UINT nID) { m_annotationLayer.OnBringToFront(nID); }
    void OnSendToBack(UINT nID) { m_annotationLayer.OnSendToBack(nID); }
    void OnGroup() { m_annotationLayer.OnGroup(); }
    void OnUngroup() { m_annotationLayer.OnUngroup(); }
    void OnFitTextToPath() { m_annotationLayer.OnFitTextToPath(); }
    void OnToggleMapAnchor() { m_annotationLayer.OnToggleMapAnchor(); }
    void OnTextStyle(UINT nID) { m_annotationLayer.OnTextStyle(nID); }
    void OnOutlineCommand(UINT nID) { m_annotationLayer.OnOutlineCommand(nID); }
    void OnFillCommand(UINT nID) { m_annotationLayer.OnFillCommand(nID); }

protected:
    DECLARE_MESSAGE_MAP()
    DECLARE_DISPATCH_MAP()

private:
    // Update rules of the layer's commands, for the message map.
    void OnUpdateEditSelection(CCmdUI *pCmdUI) { m_annotationLayer.OnUpdateEditSelection(pCmdUI); }
    void OnUpdateNeedsSelection(CCmdUI *pCmdUI) { m_annotationLayer.OnUpdateNeedsSelection(pCmdUI); }
    void OnUpdateGroup(CCmdUI *pCmdUI) { m_annotationLayer.OnUpdateGroup(pCmdUI); }
    void OnUpdateUngroup(CCmdUI *pCmdUI) { m_annotationLayer.OnUpdateUngroup(pCmdUI); }
    void OnUpdateFitTextToPath(CCmdUI *pCmdUI) { m_annotationLayer.OnUpdateFitTextToPath(pCmdUI); }
    void OnUpdateToggleMapAnchor(CCmdUI *pCmdUI) { m_annotationLayer.OnUpdateToggleMapAnchor(pCmdUI); }
    void OnUpdateTextStyle(CCmdUI *pCmdUI) { m_annotationLayer.OnUpdateTextStyle(pCmdUI); }
    void OnUpdateTextBoxes(CCmdUI *pCmdUI) { m_annotationLayer.OnUpdateTextBoxes(pCmdUI); }

    /* The source of the map-object fill (ApplyMapObjectFill), made on first use. */
    LeafRendition *m_objectFill;

    /* The default legend renditions: highlight, range list, style list, their
     * combination, then one leaf per legend colour and per style. */
    void BuildDefaultRenditions();
    /* Adds the legend renditions to the empty list: the highlight, a list of
     * colourCount ranges, a list of styleCount styles, their combination, then one leaf
     * per range colour and per style. The highlight's leaf. */
    LeafRendition *AddLegendRenditions(int colourCount, int styleCount);
    /* The zoom record follows the map's zoom (clamped to its limits). */
    void SyncZoomStateToMap();
    /* Removes every selected domain by name, remembering the names in order. */
    void RemoveAllDomainsByName(CStringArray &removed);
};

#endif
