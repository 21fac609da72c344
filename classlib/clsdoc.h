/* Documents, views and the templates that make them; printing and print preview; the
 * rectangle tracker.
 *
 * A document template ties a document class, a frame class and a view class to one
 * resource id: its string (seven parts separated by newlines: window title, document
 * name, name for the New list, filter name, filter extension, registry type id,
 * registry type name), its menu and its accelerators. Opening or creating a document
 * makes the document (CreateObject of its class), then a frame loaded from the
 * resource id with a view of the view class in it, then runs the document's
 * OnNewDocument or OnOpenDocument and the frame's initial update.
 *
 * The templates of a program are kept by the document manager (CDocManager,
 * AfxGetDocManager), which runs File New, File Open, saving all documents and closing
 * all documents.
 *
 * A document is told about its views' comings and goings; when its last view goes and
 * m_bAutoDelete is set, it closes (and deletes) itself. UpdateAllViews calls OnUpdate
 * of every view but the sender with the hint.
 *
 * Views draw in OnDraw. OnPaint prepares the device context with OnPrepareDC and calls
 * OnDraw; printing and print preview call OnPrepareDC and OnPrint (which calls OnDraw)
 * once per page with a CPrintInfo that says which page. */
#ifndef NORVA_CLSDOC_H
#define NORVA_CLSDOC_H

#include <windows.h>
#include <commdlg.h>

#include "classlib/core/clscore.h"
#include "classlib/clscmd.h"
#include "classlib/clswnd.h"
#include "classlib/clsframe.h"

class CArchive;
class CDC;
class CFile;
class CException;
class CFileException;
class CDocument;
class CView;
class CPreviewView;

/* Page and printer information for one print or preview run. */
struct CPrintInfo {
    CPrintInfo();
    ~CPrintInfo();
    CPrintInfo(const CPrintInfo &) = delete;
    CPrintInfo &operator=(const CPrintInfo &) = delete;

    /* The print dialog's data: page range, copies, the printer DC once chosen (the
     * CPrintInfo deletes hDC, hDevMode and hDevNames at the end unless they were
     * handed in). */
    PRINTDLGA m_pd;
    BOOL m_bDirect = FALSE;           // no dialog: the default printer
    BOOL m_bPreview = FALSE;          // a preview run
    BOOL m_bContinuePrinting = TRUE;  // OnPrepareDC clears it to end a run of unknown length
    UINT m_nCurPage = 1;              // the page being printed
    UINT m_nNumPreviewPages = 1;      // pages shown side by side in preview (1 or 2)
    CString m_strPageDesc;            // preview's page text format
    LPVOID m_lpUserData = nullptr;    // the view's own
    CRect m_rectDraw;                 // the page's usable area in logical units (set per page)
    BOOL m_bOwnHandles = TRUE;        // hDC, hDevMode, hDevNames are freed with the object

    void SetMinPage(UINT nMinPage) { m_pd.nMinPage = static_cast<WORD>(nMinPage); }
    void SetMaxPage(UINT nMaxPage) { m_pd.nMaxPage = static_cast<WORD>(nMaxPage); }
    UINT GetMinPage() const { return m_pd.nMinPage; }
    UINT GetMaxPage() const { return m_pd.nMaxPage; }
    /* The range the user chose (the whole document when no range was chosen). */
    UINT GetFromPage() const;
    UINT GetToPage() const;
    UINT GetOffsetPage() const { return m_nCurPage - GetFromPage(); }
};

/* Makes documents, frames and views for one kind of document (see the top of this
 * file). */
class CDocTemplate : public CCmdTarget {
    DECLARE_DYNAMIC(CDocTemplate)
public:
    enum DocStringIndex {
        windowTitle,
        docName,
        fileNewName,
        filterName,
        filterExt,
        regFileTypeId,
        regFileTypeName,
    };
    enum Confidence {
        noAttempt,
        maybeAttemptForeign,
        maybeAttemptNative,
        yesAttemptForeign,
        yesAttemptNative,
        yesAlreadyOpen,
    };

    ~CDocTemplate() override;

    /* Loads the template's string, menu and accelerators (and the server's, see
     * SetServerInfo); done when the template is added to the document manager. */
    virtual void LoadTemplate();
    /* One part of the template's string; FALSE (and empty) when it has none. */
    virtual BOOL GetDocString(CString &rString, DocStringIndex index) const;

    /* The resources and classes a server uses: the menu and accelerators of
     * nIDOleEmbedding for a document open in its own window on behalf of a container,
     * those of nIDOleInPlaceServer while active in place, the in-place frame class and
     * the in-place view class (null: the template's view class). */
    void SetServerInfo(UINT nIDOleEmbedding, UINT nIDOleInPlaceServer = 0,
                       CRuntimeClass *pOleFrameClass = nullptr, CRuntimeClass *pOleViewClass = nullptr);

    virtual POSITION GetFirstDocPosition() const = 0;
    virtual CDocument *GetNextDoc(POSITION &rPos) const = 0;
    virtual void AddDocument(CDocument *pDoc);
    virtual void RemoveDocument(CDocument *pDoc);

    /* A new document object of the template's class, added to the template; null
     * when the class cannot be created. */
    virtual CDocument *CreateNewDocument();
    /* A new frame for the document (loaded from the template's resources, with a view
     * of the template's view class); null on failure (after a message). */
    virtual CFrameWnd *CreateNewFrame(CDocument *pDoc, CFrameWnd *pOther);
    /* The frame in which a server document is active in place: an object of the
     * in-place frame class loaded from the in-place resources as a child of
     * pParentWnd, with a view of the in-place view class when bCreateView. */
    virtual CFrameWnd *CreateOleFrame(CWnd *pParentWnd, CDocument *pDoc, BOOL bCreateView);
    virtual void InitialUpdateFrame(CFrameWnd *pFrame, CDocument *pDoc, BOOL bMakeVisible = TRUE);

    /* Opens the file (null: a new, untitled document); null on failure. */
    virtual CDocument *OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible = TRUE) = 0;
    /* Gives a new document its name ("Name1", "Name2"... from docName, else
     * "Untitled"). */
    virtual void SetDefaultTitle(CDocument *pDocument) = 0;
    /* How well the file suits the template (its extension; already open). */
    virtual Confidence MatchDocType(LPCSTR lpszPathName, CDocument *&rpDocMatch);
    /* Asks every document to save its changes; FALSE when the user cancelled. */
    virtual BOOL SaveAllModified();
    virtual void CloseAllDocuments(BOOL bEndSession);
    virtual void OnIdle();
    BOOL OnCmdMsg(UINT nID, int nCode, void *pExtra, CCmdHandlerInfo *pHandlerInfo) override;

    UINT m_nIDResource;
    CRuntimeClass *m_pDocClass;
    CRuntimeClass *m_pFrameClass;
    CRuntimeClass *m_pViewClass;
    // Server information (SetServerInfo); the menus are loaded by LoadTemplate.
    UINT m_nIDServerResource = 0;
    UINT m_nIDEmbeddingResource = 0;
    CRuntimeClass *m_pOleFrameClass = nullptr;
    CRuntimeClass *m_pOleViewClass = nullptr;
    HMENU m_hMenuInPlaceServer = nullptr;
    HACCEL m_hAccelInPlaceServer = nullptr;
    HMENU m_hMenuEmbedding = nullptr;
    HACCEL m_hAccelEmbedding = nullptr;
    /* The class factory of the server (set by the template server when it connects
     * the template); not owned. */
    CCmdTarget *m_pAttachedFactory = nullptr;
    CString m_strDocStrings;  // the template's string

protected:
    CDocTemplate(UINT nIDResource, CRuntimeClass *pDocClass, CRuntimeClass *pFrameClass,
                 CRuntimeClass *pViewClass);
    /* Shared by CreateNewFrame and CreateOleFrame. */
    CFrameWnd *MakeFrame(CRuntimeClass *pFrameClass, UINT nIDResource, DWORD dwStyle, CWnd *pParentWnd,
                         CDocument *pDoc, CRuntimeClass *pViewClass, BOOL bCreateView);
};

/* Any number of documents, each in MDI child frames that share the template's menu. */
class CMultiDocTemplate : public CDocTemplate {
    DECLARE_DYNAMIC(CMultiDocTemplate)
public:
    CMultiDocTemplate(UINT nIDResource, CRuntimeClass *pDocClass, CRuntimeClass *pFrameClass,
                      CRuntimeClass *pViewClass);
    ~CMultiDocTemplate() override;

    HMENU m_hMenuShared = nullptr;
    HACCEL m_hAccelTable = nullptr;

    void LoadTemplate() override;
    POSITION GetFirstDocPosition() const override;
    CDocument *GetNextDoc(POSITION &rPos) const override;
    void AddDocument(CDocument *pDoc) override;
    void RemoveDocument(CDocument *pDoc) override;
    CDocument *OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible = TRUE) override;
    void SetDefaultTitle(CDocument *pDocument) override;
    int GetDocumentCount() const { return static_cast<int>(m_docList.GetCount()); }

protected:
    CPtrList m_docList;
    UINT m_nUntitledCount = 0;
};

/* One document at a time in the main frame: a new or opened document replaces it. */
class CSingleDocTemplate : public CDocTemplate {
    DECLARE_DYNAMIC(CSingleDocTemplate)
public:
    CSingleDocTemplate(UINT nIDResource, CRuntimeClass *pDocClass, CRuntimeClass *pFrameClass,
                       CRuntimeClass *pViewClass);
    ~CSingleDocTemplate() override;

    POSITION GetFirstDocPosition() const override;
    CDocument *GetNextDoc(POSITION &rPos) const override;
    void AddDocument(CDocument *pDoc) override;
    void RemoveDocument(CDocument *pDoc) override;
    CDocument *OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible = TRUE) override;
    void SetDefaultTitle(CDocument *pDocument) override;

protected:
    CDocument *m_pOnlyDoc = nullptr;
};

/* The program's document templates and the commands that work on all of them. The
 * manager owns its templates. */
class CDocManager : public CObject {
public:
    CDocManager();
    ~CDocManager() override;
    CDocManager(const CDocManager &) = delete;
    CDocManager &operator=(const CDocManager &) = delete;

    /* Adds (and loads) the template; the manager owns it from now on. */
    void AddDocTemplate(CDocTemplate *pTemplate);
    POSITION GetFirstDocTemplatePosition() const;
    CDocTemplate *GetNextDocTemplate(POSITION &pos) const;
    int GetDocumentCount() const;

    /* A new document of the only template (with several, the first; a program that
     * offers a choice overrides). Null on failure. */
    virtual CDocument *OnFileNew();
    /* Asks for a file name and opens it. */
    virtual void OnFileOpen();
    /* Opens the file with the template that suits it best; an open document is
     * activated instead. Null on failure (after a message). */
    virtual CDocument *OpenDocumentFile(LPCSTR lpszFileName);
    /* The file dialog for open (bOpenFileDialog) or save; FALSE when cancelled.
     * Overridable: tests answer without a dialog. */
    virtual BOOL DoPromptFileName(CString &fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                                  CDocTemplate *pTemplate);
    virtual BOOL SaveAllModified();
    virtual void CloseAllDocuments(BOOL bEndSession);
    virtual void OnIdle();
    /* Lets every template try the command (their documents' OnCmdMsg is not asked). */
    BOOL OnCmdMsg(UINT nID, int nCode, void *pExtra, CCmdHandlerInfo *pHandlerInfo);

protected:
    CPtrList m_templateList;
};

/* The program's document manager (made on first use; replaceable with
 * AfxSetDocManager, which takes ownership and deletes the previous one). */
CDocManager *AfxGetDocManager();
void AfxSetDocManager(CDocManager *pDocManager);
/* Deletes the manager with its templates (at the end of the run). */
void AfxDeleteDocManager();
/* The full path of a file name (for comparing documents' paths). */
CString AfxFullPath(LPCSTR lpszFileIn);

class CDocument : public CCmdTarget {
    DECLARE_DYNAMIC(CDocument)
public:
    CDocument();
    ~CDocument() override;

    const CString &GetTitle() const { return m_strTitle; }
    /* Sets the title and updates the frames' captions. */
    virtual void SetTitle(LPCSTR lpszTitle);
    const CString &GetPathName() const { return m_strPathName; }
    /* The full path; the title becomes the file name. */
    virtual void SetPathName(LPCSTR lpszPathName, BOOL bAddToMRU = TRUE);
    CDocTemplate *GetDocTemplate() const { return m_pDocTemplate; }

    virtual BOOL IsModified();
    virtual void SetModifiedFlag(BOOL bModified = TRUE);

    // Views --------------------------------------------------------------------------------
    void AddView(CView *pView);
    void RemoveView(CView *pView);
    POSITION GetFirstViewPosition() const;
    CView *GetNextView(POSITION &rPosition) const;
    int GetViewCount() const { return static_cast<int>(m_viewList.GetCount()); }
    /* Calls OnUpdate of every view except pSender. */
    void UpdateAllViews(CView *pSender, LPARAM lHint = 0L, CObject *pHint = nullptr);
    /* Called after a view was added or removed; with no view left and m_bAutoDelete set,
     * the document closes. */
    virtual void OnChangedViewList();

    // Life ----------------------------------------------------------------------------------
    /* Empties the document's data (before new, open and close). */
    virtual void DeleteContents();
    /* Empties the document, clears the modified flag; TRUE. */
    virtual BOOL OnNewDocument();
    /* Reads the file through Serialize with a loading archive. On failure (file error or
     * archive error) reports it, empties the document and answers FALSE. */
    virtual BOOL OnOpenDocument(LPCSTR lpszPathName);
    /* Writes the file through Serialize. The data goes to a new file beside the old one
     * that replaces it only when everything was written, so a failed save keeps the old
     * file. Reports failure and answers FALSE. */
    virtual BOOL OnSaveDocument(LPCSTR lpszPathName);
    /* Destroys the document's frames (their views go with them), empties it and deletes
     * it when m_bAutoDelete. */
    virtual void OnCloseDocument();
    virtual void ReportSaveLoadException(LPCSTR lpszPathName, const CException *e, BOOL bSaving,
                                         UINT nIDPDefault);
    /* The file to read or write; null (with the error in pError) when it cannot be
     * opened. */
    virtual CFile *GetFile(LPCSTR lpszFileName, UINT nOpenFlags, CFileException *pError);
    virtual void ReleaseFile(CFile *pFile, BOOL bAbort);

    /* May the frame close? A frame that holds the document's last view asks to save. */
    virtual BOOL CanCloseFrame(CFrameWnd *pFrame);
    /* Asks to save a modified document: TRUE to go on (saved or not wanted), FALSE when
     * cancelled or the save failed. */
    virtual BOOL SaveModified();
    virtual void PreCloseFrame(CFrameWnd *pFrame);
    /* Saves under the path (null: asks for one; bReplace: the document takes the new
     * path). */
    virtual BOOL DoSave(LPCSTR lpszPathName, BOOL bReplace = TRUE);
    virtual BOOL DoFileSave();
    virtual void OnIdle();
    /* Numbers the frames that show the document (":1", ":2" in their titles when there
     * are several) and updates their titles. */
    void UpdateFrameCounts();

    /* The document's commands, then its template's. */
    BOOL OnCmdMsg(UINT nID, int nCode, void *pExtra, CCmdHandlerInfo *pHandlerInfo) override;

    void OnFileClose();
    void OnFileSave();
    void OnFileSaveAs();

    BOOL m_bAutoDelete = TRUE;  // delete the document when its last view goes
    BOOL m_bEmbedded = FALSE;   // belongs to a container (servers)

protected:
    CString m_strTitle;
    CString m_strPathName;
    CDocTemplate *m_pDocTemplate = nullptr;
    CPtrList m_viewList;
    BOOL m_bModified = FALSE;
    /* Set while the document deletes itself in OnCloseDocument. */
    BOOL m_bClosing = FALSE;

    friend class CDocTemplate;
    DECLARE_MESSAGE_MAP()
};

/* A view of a document in a frame. Views own themselves: they are deleted when their
 * window is destroyed. */
class CView : public CWnd {
    DECLARE_DYNAMIC(CView)
public:
    ~CView() override;

    CDocument *GetDocument() const { return m_pDocument; }
    /* Is the document item selected in this view? The default answers FALSE. */
    virtual BOOL IsSelected(const CObject *pDocItem) const;

    /* Sets up the device context before drawing or printing; the default does nothing
     * for the screen and, when printing, leaves m_bContinuePrinting cleared after the
     * first page of a document without a page count. */
    virtual void OnPrepareDC(CDC *pDC, CPrintInfo *pInfo = nullptr);
    /* Called once when the frame is first shown: OnUpdate(null, 0, null). */
    virtual void OnInitialUpdate();
    virtual void OnActivateView(BOOL bActivate, CView *pActivateView, CView *pDeactiveView);
    virtual void OnActivateFrame(UINT nState, CFrameWnd *pFrameWnd);
    /* The document changed; the default invalidates the whole view. */
    virtual void OnUpdate(CView *pSender, LPARAM lHint, CObject *pHint);
    virtual void OnDraw(CDC *pDC) = 0;

    /* Printing: OnPreparePrinting answers DoPreparePrinting; OnBeginPrinting and
     * OnEndPrinting do nothing; OnPrint calls OnDraw. */
    virtual BOOL OnPreparePrinting(CPrintInfo *pInfo);
    virtual void OnBeginPrinting(CDC *pDC, CPrintInfo *pInfo);
    virtual void OnPrint(CDC *pDC, CPrintInfo *pInfo);
    virtual void OnEndPrinting(CDC *pDC, CPrintInfo *pInfo);
    virtual void OnEndPrintPreview(CDC *pDC, CPrintInfo *pInfo, POINT point, CPreviewView *pView);
    /* Gets the printer: a DC already in pInfo->m_pd.hDC is used as it is; with
     * m_bDirect or in preview the default printer; else the print dialog. FALSE when
     * there is none or the user cancelled. */
    BOOL DoPreparePrinting(CPrintInfo *pInfo);
    /* Prints the pages of pInfo's range on the printer DC: StartDoc, then for each
     * page StartPage, OnPrepareDC, OnPrint, EndPage; OnBeginPrinting before and
     * OnEndPrinting after. FALSE when the printer failed. */
    BOOL PrintDocument(CDC *pPrinterDC, CPrintInfo *pInfo);
    /* Draws one page as preview draws it: onto pDC (the screen or a bitmap), the page
     * white on the rectangle rectPage, the printer DC pAttribDC supplying the page's
     * metrics (null: a page of 8.5 by 11 inches at the screen's resolution). */
    void DrawPreviewPage(CDC *pDC, CDC *pAttribDC, CPrintInfo *pInfo, const CRect &rectPage);

    BOOL OnCmdMsg(UINT nID, int nCode, void *pExtra, CCmdHandlerInfo *pHandlerInfo) override;
    BOOL PreCreateWindow(CREATESTRUCT &cs) override;
    void PostNcDestroy() override;

    int OnCreate(LPCREATESTRUCT lpcs);
    void OnDestroy();
    void OnPaint();
    int OnMouseActivate(CWnd *pDesktopWnd, UINT nHitTest, UINT message);
    LRESULT OnInitialUpdateMsg(WPARAM wParam, LPARAM lParam);
    void OnFilePrint();
    void OnFilePrintPreview();

protected:
    CView();
    CDocument *m_pDocument = nullptr;

    friend class CDocument;
    DECLARE_MESSAGE_MAP()
};

/* The view that shows print preview in place of a frame's view: one page (or two side
 * by side), white pages on a grey ground, under a bar of buttons (AFX_IDW_PREVIEW_BAR):
 * Print, Next Page, Previous Page, Zoom In, Zoom Out, Close. Page Down and Page Up move
 * through the pages (AFX_ID_PREVIEW_NEXT, _PREV); zoomed in (twice, four times) the page
 * scrolls; Escape or AFX_ID_PREVIEW_CLOSE ends the preview and gives the frame back its
 * view, bars and menu. */
class CPreviewView : public CView {
    DECLARE_DYNCREATE(CPreviewView)
public:
    CPreviewView();
    ~CPreviewView() override;

    /* Starts preview of pPrintView in its frame; FALSE (nothing changed) when the
     * view has no printer information. The preview owns pInfo. */
    static BOOL DoPrintPreview(CView *pPrintView, CPrintInfo *pInfo);

    void OnDraw(CDC *pDC) override;
    void OnActivateView(BOOL bActivate, CView *pActivateView, CView *pDeactiveView) override;
    /* The rectangle of page i (0 or 1) of the shown pages in the client area. */
    CRect GetPageRect(int iPage) const;
    void SetCurrentPage(UINT nPage);
    UINT GetCurrentPage() const;

    void OnPreviewClose();
    void OnNextPage();
    void OnPrevPage();
    void OnPreviewPrint();
    void OnUpdateNextPage(CCmdUI *pCmdUI);
    void OnUpdatePrevPage(CCmdUI *pCmdUI);
    void OnZoomIn();
    void OnZoomOut();
    void OnUpdateZoomIn(CCmdUI *pCmdUI);
    void OnUpdateZoomOut(CCmdUI *pCmdUI);
    /* 0 shows the whole page, 1 and 2 twice and four times as large. */
    int GetZoom() const { return m_nZoom; }
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    BOOL OnEraseBkgnd(CDC *pDC);
    void OnSize(UINT nType, int cx, int cy);
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar *pScrollBar);
    void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar *pScrollBar);

    CView *m_pPrintView = nullptr;  // the view being previewed
    CPrintInfo *m_pPreviewInfo = nullptr;
    CDC *m_pPrinterDC = nullptr;  // the printer's metrics, or null
    CPrintPreviewState *m_pPreviewState = nullptr;
    HWND m_hWndButtonBar = nullptr;  // the preview's bar, destroyed with the preview
    int m_nZoom = 0;
    CPoint m_ptScroll;  // how far a zoomed page is scrolled
    BOOL m_bInScrollUpdate = FALSE;

    static constexpr int kMaxZoom = 2;
    /* The fitted page's size in the client area, before any zoom. */
    CSize FittedPageSize(int nPages) const;
    /* Shows the scroll bars a zoomed page needs and keeps the scroll within them. */
    void UpdateScrollBars();
    void ScrollBy(int nBar, UINT nSBCode, UINT nPos);
    void SetZoom(int nZoom);

    DECLARE_MESSAGE_MAP()
};

/* A rectangle with a border and handles that the user can move and resize with the
 * mouse. Hit codes: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left, 4 top,
 * 5 right, 6 bottom, 7 left, 8 middle, -1 nothing. */
class CRectTracker {
public:
    enum StyleFlags {
        solidLine = 1,
        dottedLine = 2,
        hatchedBorder = 4,
        resizeInside = 8,
        resizeOutside = 16,
        hatchInside = 32,
    };
    enum TrackerHit {
        hitNothing = -1,
        hitTopLeft = 0,
        hitTopRight = 1,
        hitBottomRight = 2,
        hitBottomLeft = 3,
        hitTop = 4,
        hitRight = 5,
        hitBottom = 6,
        hitLeft = 7,
        hitMiddle = 8,
    };

    CRectTracker();
    CRectTracker(LPCRECT lpSrcRect, UINT nStyle);
    virtual ~CRectTracker();

    CRect m_rect;       // device coordinates of the window it is drawn in
    UINT m_nStyle = 0;  // StyleFlags
    int m_nHandleSize;  // side of a handle (6 pixels)
    CSize m_sizeMin;    // smallest size a resize leaves
    BOOL m_bAllowInvert = FALSE;
    CRect m_rectLast;  // the last drawn tracking rectangle
    CSize m_sizeLast;
    BOOL m_bErase = FALSE;
    BOOL m_bFinalErase = FALSE;

    /* Draws the border, hatching and handles that the style asks for. */
    void Draw(CDC *pDC) const;
    /* The rectangle with the handles and border (what Draw touches). */
    void GetTrueRect(LPRECT lpTrueRect) const;
    /* Sets the cursor for the handle under the pointer when the pointer is in pWnd's
     * client area over the tracker; TRUE when it did. */
    BOOL SetCursor(CWnd *pWnd, UINT nHitTest) const;
    /* Moves or resizes the rectangle from the press at point until the button comes up
     * (TRUE, m_rect changed) or Escape or the right button (FALSE, m_rect restored).
     * pWndClipTo: the window the feedback is clipped to (null: pWnd). */
    BOOL Track(CWnd *pWnd, CPoint point, BOOL bAllowInvert = FALSE, CWnd *pWndClipTo = nullptr);
    /* Drags a new rectangle from point; TRUE when it is not empty at the end. */
    BOOL TrackRubberBand(CWnd *pWnd, CPoint point, BOOL bAllowInvert = TRUE);
    int HitTest(CPoint point) const;
    /* The hit code as seen through an inverted rectangle. */
    int NormalizeHit(int nHandle) const;

    virtual void DrawTrackerRect(LPCRECT lpRect, CWnd *pWndClipTo, CDC *pDC, CWnd *pWnd);
    virtual void AdjustRect(int nHandle, LPRECT lpRect);
    virtual void OnChangedRect(const CRect &rectOld);
    /* Which handles are drawn and hit (bit i for handle i); small rectangles lose the
     * middle handles. */
    virtual UINT GetHandleMask() const;

protected:
    BOOL TrackHandle(int nHandle, CWnd *pWnd, CPoint point, CWnd *pWndClipTo);
    void GetHandleRect(int nHandle, CRect *pHandleRect) const;
    int HitTestHandles(CPoint point) const;
    int GetHandleSize(LPCRECT lpRect = nullptr) const;
    void GetModifyPointers(int nHandle, int **ppx, int **ppy, int *px, int *py);
    void Construct();
};

#endif
