/* The map view: the one view of a map document. It draws the document (and the
 * annotation layer over it) on screen and on the printer in device pixels, makes the
 * three layout areas on its first activation, keeps them proportional to its client
 * size, and shares the left mouse button between the layout (area selection, moving
 * and sizing, zoom, pan and distance measure) and the annotation tools.
 *
 * Mouse work: viewmouse.cpp. Annotation layer operations: sheets/annotview.cpp.
 * Commands, readout and context menus: viewcmds.cpp, viewreadout.cpp. Thematic data
 * questions and the graticule's invalidation: viewdata.cpp. Settings: viewsettings.cpp. */
#ifndef NORVA_APP_ORSYLEVIEW_H
#define NORVA_APP_ORSYLEVIEW_H

#include <cstdint>
#include <memory>

#include "classlib/classlib.h"
#include "app/dialogs/toolhintdlg.h"
#include "objects/ui/tools/objtools.h"

struct CGIContext;
class COrsyleDoc;
class CDataTable;
class CThemeState;
class CMapPropSheet;
class CDisplayPage;
class CLegendPage;
class CGrdPage;
class CLayoutPage;

/* Posted to the view by the document to run a new map's wizard (OnRunPendingWizard). */
#define WM_RUN_PENDING_WIZARD (WM_USER + 2)

class COrsyleView : public CView {
    DECLARE_DYNCREATE(COrsyleView)
public:
    /* Loads the overlay catalogue when the program has not read it yet, makes the
     * annotation sites and reads the distance unit of the hint dialog. */
    COrsyleView();
    ~COrsyleView() override;

    COrsyleDoc *GetDocument() const;

    // Class library view operations -------------------------------------------------
    /* On screen no mapping: the view draws in device pixels. Printing and previewing,
     * the layout is mapped onto the page's usable area (FitLayoutToPage). */
    void OnPrepareDC(CDC *pDC, CPrintInfo *pInfo = nullptr) override;
    /* The largest rectangle of the layout's proportions centred in the page. */
    static CRect FitLayoutToPage(CSize layout, const CRect &page);
    void OnInitialUpdate() override;
    void OnActivateView(BOOL bActivate, CView *pActivateView, CView *pDeactiveView) override;
    void OnUpdate(CView *pSender, LPARAM lHint, CObject *pHint) override;
    /* Palette, document, then the annotation layer clipped to the map area (re-fitted
     * to the map first when a zoom, pan or area change marked it). Printing and
     * previewing, the layer as the container's picture has it: every object within
     * the layout, no selection handles. */
    void OnDraw(CDC *pDC) override;
    /* Keys of a text being edited go to the view before the frames' accelerators. */
    BOOL PreTranslateMessage(MSG *pMsg) override;
    /* One page; without a printer (and not previewing) the no-printer message and
     * FALSE, else the class library's print dialog on the default printer. */
    BOOL OnPreparePrinting(CPrintInfo *pInfo) override;
    void OnBeginPrinting(CDC *pDC, CPrintInfo *pInfo) override;
    void OnEndPrinting(CDC *pDC, CPrintInfo *pInfo) override;

    /* The page the layout is made in when the view is not shown and the document has
     * no item extent to go by. */
    static const int kDefaultPageWidth = 640;
    static const int kDefaultPageHeight = 480;

    /* Makes the title, legend and map areas when the document has none: the loaded
     * rectangles of a document laid out by hand (preset 0; preset 3 when there are
     * none), else the document's preset, in the client area of a view on screen, or,
     * for the hidden view of an embedding, in a page of the embedded item's extent
     * counted in 0.1 mm. Records the size the layout was made for and gives the text
     * blocks their first heights. */
    void BuildLayout();
    /* A loaded map gets its domains back in their order, its zoom and centre, the
     * map-object fill and the thematic colours from its data table. */
    void RestoreThematicState();

    /* The one-step undo of view changes. Begin replaces the document's record with
     * one of the kind (PENDING_*) taken from the current state and sets the undo label
     * to the kind's undo text; an unknown kind leaves the document without a record.
     * Cancel drops the record, empties the label and empties the annotation layer's
     * undo history. */
    void BeginPendingEdit(COrsyleDoc *pDoc, int kind);
    void CancelPendingEdit(COrsyleDoc *pDoc);
    /* Applies the document's record with a client DC (undo, then redo, and so on);
     * FALSE when there is none. */
    BOOL ApplyPendingEdit();

    // Layout mouse work (viewmouse.cpp) -----------------------------------------------
    /* Tracker hit code at the client point; a handle hit changes nothing, otherwise
     * the first area containing the point (title, legend, map) becomes the selected
     * one (-1 when none) and moves to the end of the drawing order. */
    int SelectAreaAt(CPoint point);
    /* Selects the area by its centre; an index outside the list is ignored. */
    void SelectArea(int index);
    /* Cursor for the tracker hit and the tool mode at the client point. */
    void SetLayoutCursor(CPoint point);
    /* The selected area takes the tracker's rectangle; the edges that the handle
     * (hit code 0 to 7) moves are clamped to the page. */
    void ApplyTrackerToArea(int hit);
    /* Zooms the map so the band (clipped to mapRect) fills the map area, centred on
     * the band's centre; 0 (and the pending edit ended) when the band is narrower or
     * lower than minSize or the zoom is at its maximum. */
    int ZoomToRect(CRect band, CRect mapRect, int minSize);
    /* One step of a pan drag: the map moves by the pointer's motion since the last. */
    void PanDrag(CDC *pDC, CPoint point);
    /* Sends mouse events to the annotation tools when they take them; TRUE when the
     * event went to the tool dispatcher and the layout must not see it. */
    BOOL RouteMouseToTools(UINT message, UINT nFlags, CPoint point);
    /* What the pointer handlers do first: the tools' turn (RouteMouseToTools), then the
     * view's own handler alone when there is no document. The document, or null when
     * the message is done with. */
    COrsyleDoc *LayoutMouseDocument(UINT message, UINT nFlags, CPoint point, void (CView::*viewHandler)(UINT, CPoint));
    /* The press by tool mode on the map area (also a measure double click). */
    void ApplyModePress(CDC *pDC, CPoint point, int hit);
    /* A corner of the measured line: the first starts it; each further one ends the
     * leg from the last corner, which stays drawn, and adds it to the total. */
    void AddMeasurePoint(CDC *pDC, CPoint point);
    /* The line from the last corner follows the pointer: its length is the leg, shown
     * with the total up to the pointer. */
    void MoveMeasureLine(CDC *pDC, CPoint point);
    /* Invalidates bands of the given width along the inside of the rectangle's edges
     * (where the tracker's handles or the graticule's frame were). */
    void InvalidateGridFrame(int width, const RECT &rect);
    /* Invalidates the map area (and erases it). */
    void InvalidateMapArea();

    // Annotation layer (sheets/annotview.cpp) ---------------------------------------
    /* Records the map rectangles of the annotation objects that follow the map and
     * sets the re-anchor flag to the value: called with 1 just before a zoom, pan or
     * area change. */
    void AnchorGraphicsToMap(int reanchor);
    /* Annotation mapping: anisotropic, 1/254000 inch units, y up, origin top-left. */
    void SetGraphicsMapping(CGIContext *ctx);
    void DeviceToGraphicsPoint(POINT &point);
    void DeviceToGraphicsRect(RECT &rect);
    /* Draws the annotation objects and the active tool's feedback; the dispatcher's
     * answer. */
    int DrawGraphics(CGIContext *ctx);
    /* Fits the anchored objects to their re-projected map rectangles and drops the
     * anchors. */
    void RefitGraphicsToMap(CGIContext *ctx);
    /* Scales the annotation objects from the old client size to the new one. */
    void ScaleGraphics(CSize oldSize, CSize newSize);
    void RegisterDrawingTools();
    /* Makes the tool of the command (33043 to 33049, 33110, 33111; 32875 is 33110)
     * the active one; returns 1. */
    int OnDrawTool(UINT nID);
    void ShowGraphicsContextMenu(CPoint point);
    /* The Measure window owned by the view's top-level window and put in front. */
    void RaiseMeasureWindow();
    /* The client point lies on a selected annotation or its handles. */
    bool IsOverSelectedGraphic(CPoint client);
    /* Annotation units to client pixels (the rectangle normalised). */
    void GraphicToClientPoint(POINT &point);
    void GraphicToClientRect(RECT &rect);
    /* Invalidates the object's bounds in client pixels, grown by 10. */
    void InvalidateGraphic(WGraphicObject *object);
    /* The layer's part of OnUpdate: a hint value above 5 (code * 65536 + hint). */
    void OnGraphicUpdate(LPARAM lHint, CObject *pHint);
    /* 57632 to the active tool first; FALSE lets the document clear. */
    BOOL OnToolEditClear(UINT nID);
    void OnUpdateToolEditClear(CCmdUI *pCmdUI);
    void OnUpdateObjectProperties(CCmdUI *pCmdUI);
    /* 53400: the active tool's, else the graphic objects' property sheet for the
     * selection, run modally with the pages its members give. */
    void OnObjectProperties();
    /* 59904: the active tool's, else every changed page of the open object sheet. */
    void OnApplyNow();
    /* 53420: the active tool's, else the object sheet's active page on the selection
     * (nothing without a sheet). */
    void OnApplyObjectPage();
    /* 53420 or 59904 as above: the pages go to every selected object as one step
     * 62531, and the selection is redrawn. */
    void ApplyObjectSheet(UINT command);
    /* The object property sheet whose pages 53420 and 59904 apply, set while
     * OnObjectProperties runs it. */
    CPropertySheet *m_objectSheet = nullptr;
    /* Runs the map property sheet on the page (0 to 3). */
    void EditMapProperties(int page);

    // The map property sheet's pages and the document (viewmapsheet.cpp) ------------
    /* WM_USER + 1 from the open sheet's Apply: its pages into the document, the legend
     * page filled again. 0; nothing without an open sheet. */
    LRESULT OnApplyMapProperties(WPARAM wParam, LPARAM lParam);
    /* WM_RUN_PENDING_WIZARD, posted by the document: the new map's wizard. */
    LRESULT OnRunPendingWizard(WPARAM wParam, LPARAM lParam);
    /* Load: document members into the page's members; Store: the page's members into
     * the document, with what depends on them made again. */
    void LoadDisplayPage(CDisplayPage &page);
    void StoreDisplayPage(CDisplayPage &page);
    void LoadLegendPage(CLegendPage &page);
    void StoreLegendPage(CLegendPage &page);
    void LoadGridPage(CGrdPage &page);
    void StoreGridPage(CGrdPage &page);
    void LoadLayoutPage(CLayoutPage &page);
    void StoreLayoutPage(CLayoutPage &page);
    /* Takes the highlight off the highlighted feature and puts it on again, so that
     * it shows the document's highlight fill. */
    void RefreshHighlight();
    /* The legend's range-count text: below ten the number and a point, else the
     * number. */
    static CString FormatRangeCount(int count);
    /* Whether the data's values allow one range per value: 16 values or fewer, or
     * more with so many repeated that the figure drops below 16. */
    static BOOL OneRangePerValueOffered(const CStringArray &values);
    /* An interval typed in degrees, optionally followed by the degree sign, minutes
     * and an apostrophe, in whole minutes; FALSE for a text that is no number. */
    static BOOL ParseGridInterval(const CString &text, int32_t *minutes);
    /* The text's interval, when it is one the grid can draw (one minute to maxDegrees),
     * becomes *interval; anything else keeps it (the pages refuse it before). */
    static void TakeGridInterval(const CString &text, int maxDegrees, int32_t *interval);

    // Thematic data import and the domain commands (viewimport.cpp, viewdomain.cpp) ---
    /* Matches the table to a domain: the one named, or with an empty name the one the
     * user picks among those that know the first row's region. Unknown region names
     * are corrected by the user and rows of one region merged. 1 (the table's domain
     * index set) or 0 when nothing fits or the user cancelled. */
    int ImportThematicData(CDataTable *pTable, CString domainName);
    /* The table becomes the document's data table (the document owns it, the old one
     * is deleted), its domain is put on the map when missing, and the theme, legend
     * and map are redrawn. */
    void ApplyThemeToMap(CDataTable *pTable);
    /* The legend's middle colours by equal steps from its first colour to its last. */
    void ApplyLegendRamp(COrsyleDoc *pDoc);
    /* Appends the items of a section of directory + fileName to the table. */
    void ReadDataItems(CString section, CString directory, CString fileName, int labelChoice, CDataTable *pTable);
    /* Reads a section of the thematic data file into the table and sets its domain
     * index; 0 when the section holds no items. */
    int ReadThematicSection(CString section, int labelChoice, CDataTable *pTable);
    /* Takes the feature highlight off the map, when there is one. */
    void ClearFeatureHighlight();
    /* Presses on the highlighted feature, when there is one, nPresses times: each press
     * takes the highlight off or puts it on again. */
    void PressHighlightedFeature(int nPresses);
    /* Invalidates layout area i (and erases it). */
    void InvalidateArea(int area);
    /* The map centred on its extents at zoom 1.0, the zoom record following. */
    void ResetMapView();

    // ---- Commands, readout and context menus (viewcmds.cpp, viewreadout.cpp) ----
    /* Back to the selection tool: the layout first, a running measure ended, tool
     * mode 0, the last area reselected, the pending edit ended, 33043 active. */
    void ResetToSelectTool();
    /* A layout tool command (33057, 33058, 32787 or 32794 and its two aliases) with
     * its tool mode; a second pan or measure command returns to selection. */
    void SelectLayoutTool(UINT nID, int mode);
    /* Ends the distance measure (32798): lines erased, record reset, hint closed,
     * tool mode 0, the last area reselected, no active command. */
    void EndMeasure();
    /* Zoom to the full extent (32773, 33059), an undoable view change. */
    void ZoomFullExtent();
    /* Multiplies the zoom by a step factor (32771, 32772); the centre stays. */
    void ZoomStep(double factor);

    /* The status bar readout of the features and the position under a client point of
     * the map area (nothing outside it or without a domain). */
    void ShowFeatureAtCursor(CPoint point);
    /* Degrees as prefix, degrees.mm'ss" and, off 0, the hemisphere. */
    static CString FormatCoordinate(double value, BOOL latitude);
    /* Sets m_contextMenuId and m_legendEntryHit for a right click at the client
     * point (annotation objects aside). */
    void ChooseContextMenu(CPoint point);
    /* The laid-out legend box strictly containing the client point, or -1. */
    int LegendBoxAt(CPoint point);

    void OnLeaveInPlace();
    void OnPanTool();
    void OnMeasureTool();
    void OnZoomInTool();
    void OnZoomOutTool();
    void OnIgnoredCommand();
    void OnZoomInStep();
    void OnZoomOutStep();
    void OnZoomFullExtent();
    void OnMeasureEnd();
    void OnMeasureClear();
    void OnListInfo();
    void OnCheckBoxes();
    void OnWalkIndexes();
    void OnSelectedDomains();
    /* Undo takes back the last change, the view's record or the annotation layer's
     * step; Redo brings back what Undo took. */
    void OnEditUndo();
    void OnEditRedo();
    void StepHistory(bool redo);
    /* Selects every annotation of the map with the selection tool. */
    void OnEditSelectAll();
    void OnRedraw();
    void OnInstallDomains();
    void OnMapPage0();
    void OnMapPage1();
    void OnMapPage2();
    void OnMapPage3();
    void OnContextMenu(CWnd *pWnd, CPoint point);
    void OnToolBarsDialog();
    void OnTogglePanTool();

    // Handlers that the thematic, settings and annotation commands fill in.
    void OnAddDomain();
    /* Whether the user lets the domain take the place of those it cannot share the map
     * with (OK of an OK/Cancel question). */
    BOOL AskToDisplaceDomains(const CString &name, const CStringArray &displaced);
    /* The undo record and step of a domain just put on the map (named in m_regionNames):
     * Undo takes it off, puts back the domains that gave way to it and the theme the
     * step replaced (none: the theme stays). */
    void RecordAddedDomain(const CStringArray &displaced, std::unique_ptr<CThemeState> replaced);
    void OnRemoveDomain();
    void OnPasteData();
    void OnZoomInFactor();
    void OnZoomOutFactor();
    void OnZoomPercent();
    void OnAreaBackgrounds();
    void OnHighlightColour();
    /* The map-creation wizard on this map, as a new embedding's first show runs it. */
    void OnMapWizard();
    void OnGraticuleSheet();
    void OnLegendFont();
    // Options and the data-table editor (viewoptions.cpp).
    /* 32822: the options dialog on the document's settings; after OK the changed
     * values go into the document and the areas they change are redrawn. */
    void EditOptions();
    /* 32818, 32821: the data-table editor on the document's table; after OK its lists
     * are matched to the domain and applied as the map's theme. */
    void OnEditDataTable();
    /* Before data of another domain replace the document's (viewdata.cpp): the save
     * query when the data differ from their domain's section of the data file, whose
     * saving runs the data-table editor on the document's data and
     * writes them to their domain's section; 1 to go on, 0 when the user abandons. */
    int EditDataTable();
    /* The measured distances (the record and the hint's readings) in the unit: 0
     * kilometres, 1 miles, 2 nautical miles. */
    static double DistanceUnitFactor(double kmPerUnit, double kmPerMile, int unit, double *newKmPerUnit);
    void OnAnnotationRange(UINT nID);
    void OnToggleLegend();
    void OnToggleTitle();
    void OnToggleGridLabels();
    void OnToggleGridFrame();
    void OnToggleGridParallels();
    void OnToggleGridMeridians();
    void OnLayoutPresetNumber();
    void OnCloseThematicData();
    void OnGraticuleAllOff();
    void OnGraticuleAllOn();
    // Keys for the active annotation tool.
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);

    // Update rules.
    void OnUpdateEnabled(CCmdUI *pCmdUI);
    void OnUpdateUnchanged(CCmdUI *pCmdUI);
    void OnUpdateDisabled(CCmdUI *pCmdUI);
    void OnUpdatePanTool(CCmdUI *pCmdUI);
    void OnUpdateMeasureTool(CCmdUI *pCmdUI);
    void OnUpdateAddDomain(CCmdUI *pCmdUI);
    void OnUpdateHasDomain(CCmdUI *pCmdUI);
    void OnUpdatePaste(CCmdUI *pCmdUI);
    void OnUpdateLegendShown(CCmdUI *pCmdUI);
    void OnUpdateTitleShown(CCmdUI *pCmdUI);
    void OnUpdateEditUndo(CCmdUI *pCmdUI);
    void OnUpdateEditRedo(CCmdUI *pCmdUI);
    void OnUpdateEditSelectAll(CCmdUI *pCmdUI);
    /* Clearing and ending the measure: enabled while a distance is measured. */
    void OnUpdateMeasuring(CCmdUI *pCmdUI);
    void OnUpdateGridSwitch(CCmdUI *pCmdUI);
    void OnUpdateZoomInTool(CCmdUI *pCmdUI);
    void OnUpdateZoomOutTool(CCmdUI *pCmdUI);
    void OnUpdateSelectTool(CCmdUI *pCmdUI);
    void OnUpdateDrawingTool(CCmdUI *pCmdUI);
    void OnUpdateCloseThematicData(CCmdUI *pCmdUI);
    void OnUpdateToolBarsDialog(CCmdUI *pCmdUI);
    void OnUpdateGraticuleAllOff(CCmdUI *pCmdUI);
    void OnUpdateGraticuleAllOn(CCmdUI *pCmdUI);
    void OnUpdateToolFlyout(CCmdUI *pCmdUI);
    // ---- end commands ----

    // Thematic data, graticule and settings (viewdata.cpp, viewsettings.cpp) ----------
    /* Asks whether the edited thematic data are saved before they are replaced (the
     * second asks it for an added domain); FALSE when the user cancelled. Data as their
     * domain's section of the data file holds them lose nothing: no question, TRUE. */
    BOOL QuerySaveThematicData();
    BOOL QuerySaveThematicDataOnAdd();
    /* Ends a running distance measure; for the document when in-place editing ends. */
    void EndMeasureIfActive();
    void SelectSelectionTool();
    /* Invalidate (and erase) what the graticule's last drawing covers: a line with a
     * pixel to spare, each parallel's or meridian's line across the map area, the
     * space its labels take. */
    void InvalidateLine(int x1, int y1, int x2, int y2);
    void InvalidateParallels();
    void InvalidateMeridians();
    void InvalidateGridLabels();
    /* All of it: lines, the frame's bands (its margin and 3 more) and labels. */
    void InvalidateGrid();
    /* The graticule's first (0) or second (1) interval as degrees and minutes. */
    static CString FormatGridInterval(const COrsyleDoc *pDoc, int which);
    /* An automatic graticule's intervals chosen for the present view, for the grid
     * dialogs to show; a manual one's stay. */
    void WorkOutAutomaticIntervals();
    /* Switches the graticule part of the command on or off. */
    void ToggleGridSwitch(UINT nID);
    /* Shows or hides the layout area. */
    void ToggleArea(int area);

    // Members, in the view's order ------------------------------------------------------
    int m_zoomInLimit;          // the zoom is at its maximum (zoom-in disabled)
    int m_zoomOutLimit;         // the zoom is at its minimum (zoom-out disabled)
    CMapPropSheet *m_propSheet;  // the open map property sheet
    int m_dragging;             // left button held in pan or measure mode
    CPoint m_lastDragPoint;     // previous mouse move of a pan drag
    CPoint m_pressPoint;        // where a pan press began
    int m_contextMenuId;        // menu (186 to 191) of the last right click
    int m_legendEntryHit;       // legend entry under the last right click, -1 none
    int m_activeCommand;        // active layout or drawing tool's command, or 0
    int m_lastDrawingTool;      // last shape or text tool's command
    CToolHintDialog m_toolHint;
    WToolDispatcher m_toolDispatcher;
    WGraphicAttributeSite *m_attributeSite;
    WGraphicSelectionSite *m_selectionSite;
    WGraphicViewSite *m_viewSite;
    int m_lastActivation;   // the state last passed to the tool dispatcher
    int m_layoutFirst;      // 1: the mouse works the layout; only presses on annotation
                            // objects or handles go to the active tool
    int m_annotationPress;  // a press on an annotation object is being dragged
    int m_toolActive;       // a drawing or selection tool was chosen last
    int m_reanchorPending;  // the next drawing re-fits the annotations to the map
    int m_firstSize;        // no resize has found stored rectangles without areas yet

    /* Hands the default printer's names and settings to the print dialog; FALSE when
     * no printer is installed. */
    BOOL TakeDefaultPrinter(CPrintInfo *pInfo);
    /* The screen's pixels per inch, in which the layout and its annotations are made. */
    CSize ScreenDpi() const;

protected:
    void OnSize(UINT nType, int cx, int cy);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnLButtonDblClk(UINT nFlags, CPoint point);

    DECLARE_MESSAGE_MAP()
};

#endif
