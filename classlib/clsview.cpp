/* Views, printing and print preview. */
#include <algorithm>
#include <cstring>

#include "classlib/clsapp.h"
#include "classlib/clsdoc.h"
#include "classlib/core/clscore.h"
#include "classlib/clsgdi.h"

// CPrintInfo ------------------------------------------------------------------------------------------

CPrintInfo::CPrintInfo() {
    // The zeroed handles matter: DoPreparePrinting takes a non-null hDC as a printer already
    // chosen, and the destructor frees only what isn't null.
    ZeroMemory(&m_pd, sizeof(m_pd));
    m_pd.lStructSize = sizeof(m_pd);
    m_pd.Flags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOSELECTION | PD_HIDEPRINTTOFILE | PD_RETURNDC;
    m_pd.nMinPage = 1;
    // 0xFFFF also serves as "page count unknown": OnPrepareDC then stops the job after the first
    // page. A view that knows its count should set the maximum before printing starts.
    m_pd.nMaxPage = 0xFFFF;
    m_pd.nFromPage = 1;
    m_pd.nToPage = 0xFFFF;
    m_pd.nCopies = 1;
    m_strPageDesc = "Page %u";
}

CPrintInfo::~CPrintInfo() {
    // Whoever takes over a handle must set it to null here, as OnFilePrint and DoPrintPreview do
    // with hDC; otherwise it would be deleted twice.
    if (!m_bOwnHandles) return;
    if (m_pd.hDC != nullptr) ::DeleteDC(m_pd.hDC);
    if (m_pd.hDevMode != nullptr) ::GlobalFree(m_pd.hDevMode);
    if (m_pd.hDevNames != nullptr) ::GlobalFree(m_pd.hDevNames);
}

// A range counts only when PD_PAGENUMS is set. With pages 1 to 9 and a chosen range of 3 to 5 the
// job runs from 3 to 5; without the flag it runs from 1 to 9.
UINT CPrintInfo::GetFromPage() const { return (m_pd.Flags & PD_PAGENUMS) ? m_pd.nFromPage : m_pd.nMinPage; }

UINT CPrintInfo::GetToPage() const { return (m_pd.Flags & PD_PAGENUMS) ? m_pd.nToPage : m_pd.nMaxPage; }

// CView -------------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_MOUSEACTIVATE()
ON_MESSAGE(WM_INITIALUPDATE, OnInitialUpdateMsg)
ON_COMMAND(ID_FILE_PRINT, OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_DIRECT, OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_PREVIEW, OnFilePrintPreview)
END_MESSAGE_MAP()

CView::CView() = default;

CView::~CView() {
    // Takes the view off the document's list, which would otherwise keep a pointer to a deleted
    // object.
    if (m_pDocument != nullptr) m_pDocument->RemoveView(this);
}

BOOL CView::PreCreateWindow(CREATESTRUCT &cs) {
    if (cs.lpszClass == nullptr)
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW),
                                           reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)));
    // The frame draws the border around its view.
    if (cs.style & WS_BORDER) {
        cs.style &= ~WS_BORDER;
        cs.dwExStyle |= WS_EX_CLIENTEDGE;
    }
    return TRUE;
}

// The view deletes itself once its window is gone, so it must be created with new and not be
// touched after DestroyWindow.
void CView::PostNcDestroy() { delete this; }

int CView::OnCreate(LPCREATESTRUCT lpcs) {
    if (CWnd::OnCreate(lpcs) == -1) return -1;
    // The last argument of Create arrives here and must be a CCreateContext or null. With null, as
    // for the print preview, the view gets no document.
    CCreateContext *pContext = static_cast<CCreateContext *>(lpcs->lpCreateParams);
    if (pContext != nullptr && pContext->m_pCurrentDoc != nullptr) pContext->m_pCurrentDoc->AddView(this);
    return 0;
}

void CView::OnDestroy() {
    CFrameWnd *pFrame = GetParentFrame();
    // Done while the window still exists, so the frame doesn't keep a pointer to a view that is
    // about to delete itself.
    if (pFrame != nullptr && pFrame->GetActiveView() == this) pFrame->SetActiveView(nullptr, FALSE);
    CWnd::OnDestroy();
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void *pExtra, CCmdHandlerInfo *pHandlerInfo) {
    // The view has the first say on a command; the document sees only what the view doesn't
    // handle.
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return m_pDocument != nullptr && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CView::IsSelected(const CObject *) const { return FALSE; }

// Called with a print info for printing and preview, and without one from OnPaint, so an override
// must cope with both. PrintDocument looks at m_bContinuePrinting after the call to decide whether
// the page is printed.
void CView::OnPrepareDC(CDC *pDC, CPrintInfo *pInfo) {
    // Without a known page count only the first page prints.
    if (pDC != nullptr && pInfo != nullptr && pDC->IsPrinting() && pInfo->GetMaxPage() == 0xFFFF)
        pInfo->m_bContinuePrinting = pInfo->m_nCurPage == 1;
}

// The first update is a general one: no sender and no hint.
void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

LRESULT CView::OnInitialUpdateMsg(WPARAM, LPARAM) {
    OnInitialUpdate();
    return 0;
}

void CView::OnActivateView(BOOL bActivate, CView *pActivateView, CView *) {
    if (bActivate && pActivateView == this) {
        // The focus follows when the frame is the active window (or holds it).
        CFrameWnd *pFrame = GetParentFrame();
        // Null when the active window belongs to another thread. The view then doesn't take the
        // focus, so activating it can't pull the keyboard away from elsewhere.
        HWND hActive = ::GetActiveWindow();
        if (pFrame != nullptr && hActive != nullptr &&
            (hActive == pFrame->GetTopLevelParent()->m_hWnd || hActive == pFrame->m_hWnd) &&
            ::GetFocus() != m_hWnd && !::IsChild(m_hWnd, ::GetFocus()))
            SetFocus();
    }
}

void CView::OnActivateFrame(UINT, CFrameWnd *) {}

void CView::OnUpdate(CView *, LPARAM, CObject *) {
    // The hints are ignored and the whole view repainted. A document may update a view whose
    // window doesn't exist yet, hence the test.
    if (m_hWnd != nullptr) Invalidate(TRUE);
}

void CView::OnPaint() {
    CPaintDC dc(this);
    // Must come before OnDraw, which draws in whatever mapping is set up here.
    OnPrepareDC(&dc);
    OnDraw(&dc);
}

int CView::OnMouseActivate(CWnd *pDesktopWnd, UINT nHitTest, UINT message) {
    // The default handling goes first, so that a refusal to activate is respected before the
    // active view changes.
    int nResult = static_cast<int>(Default());
    (void)pDesktopWnd;
    (void)message;
    if (nResult == MA_NOACTIVATE || nResult == MA_NOACTIVATEANDEAT) return nResult;
    // A click makes the view the frame's active view.
    CFrameWnd *pFrame = GetParentFrame();
    // Clicks outside the client area, such as on a scroll bar, don't change the active view.
    if (pFrame != nullptr && nHitTest == HTCLIENT) {
        CView *pView = pFrame->GetActiveView();
        if (pView != this) pFrame->SetActiveView(this);
    }
    return nResult;
}

// Printing -------------------------------------------------------------------------------------------

BOOL CView::OnPreparePrinting(CPrintInfo *pInfo) { return DoPreparePrinting(pInfo); }

void CView::OnBeginPrinting(CDC *, CPrintInfo *) {}

// Pages are drawn by the same code as the screen; an override is needed to draw something
// different for each page.
void CView::OnPrint(CDC *pDC, CPrintInfo *) { OnDraw(pDC); }

void CView::OnEndPrinting(CDC *, CPrintInfo *) {}

void CView::OnEndPrintPreview(CDC *pDC, CPrintInfo *pInfo, POINT, CPreviewView *) {
    // Balances the OnBeginPrinting call in DoPrintPreview, so a view can free its printing
    // resources in one place for both cases.
    OnEndPrinting(pDC, pInfo);
}

// Fills pInfo with a printer context in one of three ways: it keeps the caller's, asks for the
// default printer silently, or shows the print dialog. TRUE lets the job go on, though for a
// preview hDC may still be null.
BOOL CView::DoPreparePrinting(CPrintInfo *pInfo) {
    if (pInfo == nullptr) return FALSE;
    if (pInfo->m_pd.hDC != nullptr) return TRUE;  // the caller chose the printer
    if (pInfo->m_bDirect || pInfo->m_bPreview) {
        // The default printer, without a dialog.
        PRINTDLGA pd = {};
        // The two memory handles stay null from the initializer, which PD_RETURNDEFAULT requires.
        pd.lStructSize = sizeof(pd);
        pd.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
        if (!::PrintDlgA(&pd) || pd.hDC == nullptr) {
            // The call can fail and still have handed out memory, and pd is local, so nobody else
            // would free it.
            if (pd.hDevMode != nullptr) ::GlobalFree(pd.hDevMode);
            if (pd.hDevNames != nullptr) ::GlobalFree(pd.hDevNames);
            if (!pInfo->m_bPreview) AfxMessageBox(AFX_IDP_NO_PRINTER);
            return pInfo->m_bPreview;  // preview works on the screen's metrics
        }
        // From here on the handles are pInfo's, and its destructor frees them.
        pInfo->m_pd.hDC = pd.hDC;
        pInfo->m_pd.hDevMode = pd.hDevMode;
        pInfo->m_pd.hDevNames = pd.hDevNames;
        return TRUE;
    }
    CWnd *pOwner = CWnd::GetSafeOwner(this);
    pInfo->m_pd.hwndOwner = CWnd::GetSafeHwnd(pOwner);
    // The dialog rejects a page range outside its limits, so the maximum is raised to at least the
    // minimum and the range starts out as the whole document.
    if (pInfo->m_pd.nMaxPage < pInfo->m_pd.nMinPage) pInfo->m_pd.nMaxPage = pInfo->m_pd.nMinPage;
    pInfo->m_pd.nFromPage = static_cast<WORD>(pInfo->GetMinPage());
    pInfo->m_pd.nToPage = static_cast<WORD>(pInfo->GetMaxPage());
    // FALSE stands for both a cancelled dialog and a failed one; neither shows a message here.
    if (!::PrintDlgA(&pInfo->m_pd)) return FALSE;
    return pInfo->m_pd.hDC != nullptr;
}

// Runs the whole job on pDC. OnBeginPrinting and OnEndPrinting are called in pairs, even when
// StartDoc or a page fails.
BOOL CView::PrintDocument(CDC *pDC, CPrintInfo *pInfo) {
    if (pDC == nullptr || pInfo == nullptr) return FALSE;
    pDC->m_bPrinting = TRUE;
    // Comes before the page range is read, so an override can still set the number of pages here.
    OnBeginPrinting(pDC, pInfo);
    CString strTitle = m_pDocument != nullptr ? m_pDocument->GetTitle() : CString();
    DOCINFOA di = {};
    di.cbSize = sizeof(di);
    // Only a pointer into strTitle, which therefore has to live until StartDoc has returned.
    di.lpszDocName = strTitle;
    BOOL bOK = ::StartDocA(pDC->m_hDC, &di) > 0;
    UINT nEnd = pInfo->GetToPage();
    for (pInfo->m_nCurPage = pInfo->GetFromPage(); bOK && pInfo->m_nCurPage <= nEnd; ++pInfo->m_nCurPage) {
        // The page in device pixels, turned into logical units by the mapping in force at this
        // point. An override of OnPrepareDC that sets another mapping must adjust the rectangle
        // itself.
        pInfo->m_rectDraw.SetRect(0, 0, pDC->GetDeviceCaps(HORZRES), pDC->GetDeviceCaps(VERTRES));
        ::DPtoLP(pDC->m_hDC, reinterpret_cast<LPPOINT>(&pInfo->m_rectDraw), 2);
        OnPrepareDC(pDC, pInfo);
        // Asked before StartPage, so that ending the job here doesn't eject an empty page. bOK
        // stays TRUE and the job closes normally: with an unknown page count, page 1 prints and
        // page 2 stops here.
        if (!pInfo->m_bContinuePrinting) break;
        if (::StartPage(pDC->m_hDC) <= 0) {
            bOK = FALSE;
            break;
        }
        // OnPrepareDC runs again after StartPage, which resets the context.
        OnPrepareDC(pDC, pInfo);
        OnPrint(pDC, pInfo);
        if (::EndPage(pDC->m_hDC) <= 0) bOK = FALSE;
        if (pInfo->m_nCurPage == 0xFFFF) break;
    }
    if (bOK)
        ::EndDoc(pDC->m_hDC);
    else
        ::AbortDoc(pDC->m_hDC);
    OnEndPrinting(pDC, pInfo);
    return bOK;
}

void CView::OnFilePrint() {
    CPrintInfo printInfo;
    const MSG *pMsg = GetCurrentMessage();
    // Both print commands arrive here; only the message being handled tells which one it was. The
    // direct command skips the dialog.
    if (pMsg != nullptr && pMsg->message == WM_COMMAND && LOWORD(pMsg->wParam) == ID_FILE_PRINT_DIRECT)
        printInfo.m_bDirect = TRUE;
    if (!OnPreparePrinting(&printInfo)) return;
    CDC dcPrint;
    // If attaching fails, hDC is still in printInfo, whose destructor then deletes it.
    if (!dcPrint.Attach(printInfo.m_pd.hDC)) return;
    printInfo.m_pd.hDC = nullptr;  // dcPrint deletes it now
    if (!PrintDocument(&dcPrint, &printInfo)) AfxMessageBox(AFX_IDP_FAILED_TO_PRINT);
}

// Draws one page, scaled into rectPage. The view goes through the same OnPrepareDC and OnPrint
// calls as on paper and sees the printer's page size; only the mapping it set up is changed
// afterwards.
void CView::DrawPreviewPage(CDC *pDC, CDC *pAttribDC, CPrintInfo *pInfo, const CRect &rectPage) {
    if (pDC == nullptr || pInfo == nullptr) return;
    // The page's size in the printer's pixels (or a letter page at the screen's resolution).
    int cxPage, cyPage, cxLog, cyLog;
    if (pAttribDC != nullptr && pAttribDC->m_hDC != nullptr) {
        cxPage = pAttribDC->GetDeviceCaps(HORZRES);
        cyPage = pAttribDC->GetDeviceCaps(VERTRES);
        cxLog = pAttribDC->GetDeviceCaps(LOGPIXELSX);
        cyLog = pAttribDC->GetDeviceCaps(LOGPIXELSY);
    } else {
        cxLog = pDC->GetDeviceCaps(LOGPIXELSX);
        cyLog = pDC->GetDeviceCaps(LOGPIXELSY);
        // Letter paper is 8.5 by 11 inches: at 96 pixels per inch that makes 816 by 1056.
        cxPage = cxLog * 85 / 10;
        cyPage = cyLog * 11;
    }
    // The page size is a divisor below, so an empty page ends here.
    if (cxPage <= 0 || cyPage <= 0) return;
    HDC hDC = pDC->m_hDC;
    ::FillRect(hDC, &rectPage, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    ::FrameRect(hDC, &rectPage, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    // Everything from here on, the clipping included, is undone by RestoreDC. The frame is already
    // drawn, and the clip one pixel inside keeps the page from painting over it.
    int nSaved = pDC->SaveDC();
    // The page maps onto the rectangle; the view draws as it would on the printer.
    ::IntersectClipRect(hDC, rectPage.left + 1, rectPage.top + 1, rectPage.right - 1, rectPage.bottom - 1);
    // Kept separately because this is a field of the object, not part of the state SaveDC stores.
    BOOL bPrinting = pDC->m_bPrinting;
    pDC->m_bPrinting = TRUE;
    pInfo->m_rectDraw.SetRect(0, 0, cxPage, cyPage);
    ::SetMapMode(hDC, MM_TEXT);
    OnPrepareDC(pDC, pInfo);
    // Whatever mapping the view set takes its units to the printer page's pixels; that
    // mapping's viewport is scaled into the rectangle. (A world transform would act
    // before the mapping and leave the view's viewport origin unscaled.)
    SIZE windowExt = {cxPage, cyPage}, viewportExt = {cxPage, cyPage};
    POINT windowOrg = {0, 0}, viewportOrg = {0, 0};
    if (::GetMapMode(hDC) != MM_TEXT) {
        ::GetWindowExtEx(hDC, &windowExt);
        ::GetViewportExtEx(hDC, &viewportExt);
        ::GetWindowOrgEx(hDC, &windowOrg);
        ::GetViewportOrgEx(hDC, &viewportOrg);
    }
    // For a page 4800 pixels wide in a rectangle 480 wide sx is 0.1, so a viewport extent of 4800
    // becomes 480 and a point at pixel 1000 lands 100 from the rectangle's left edge. The
    // anisotropic mode has to be set before the extents, since the fixed modes ignore them.
    const double sx = static_cast<double>(rectPage.Width()) / cxPage;
    const double sy = static_cast<double>(rectPage.Height()) / cyPage;
    ::SetMapMode(hDC, MM_ANISOTROPIC);
    ::SetWindowExtEx(hDC, windowExt.cx, windowExt.cy, nullptr);
    ::SetWindowOrgEx(hDC, windowOrg.x, windowOrg.y, nullptr);
    ::SetViewportExtEx(hDC, static_cast<int>(viewportExt.cx * sx), static_cast<int>(viewportExt.cy * sy), nullptr);
    ::SetViewportOrgEx(hDC, rectPage.left + static_cast<int>(viewportOrg.x * sx),
                       rectPage.top + static_cast<int>(viewportOrg.y * sy), nullptr);
    OnPrint(pDC, pInfo);
    pDC->m_bPrinting = bPrinting;
    pDC->RestoreDC(nSaved);
    (void)cxLog;
    (void)cyLog;
}

void CView::OnFilePrintPreview() {
    CPrintInfo *pInfo = new CPrintInfo;
    pInfo->m_bPreview = TRUE;
    // On success the preview owns pInfo and deletes it with itself. If either step answers FALSE,
    // it still belongs to this function.
    if (!OnPreparePrinting(pInfo) || !CPreviewView::DoPrintPreview(this, pInfo)) delete pInfo;
}

// The preview's bar -----------------------------------------------------------------------------------

namespace {

// A row of push buttons along the top of the previewing frame. The buttons' commands go to
// the frame, which hands them to the preview (its active view), and the preview's update
// handlers enable them; their commands' strings give the tips and prompts.
class CPreviewBar : public CControlBar {
public:
    // The bar deletes itself with its window, so nobody has to keep a pointer to it, only the
    // window handle.
    CPreviewBar() { m_bAutoDelete = TRUE; }

    BOOL Create(CFrameWnd *pFrame) {
        if (!CreateBar(pFrame, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_BORDER_BOTTOM, AFX_IDW_PREVIEW_BAR))
            return FALSE;
        static const struct {
            UINT nID;
            const char *pszText;
        } kButtons[] = {
            {AFX_ID_PREVIEW_PRINT, "Print"},       {AFX_ID_PREVIEW_NEXT, "Next Page"},
            {AFX_ID_PREVIEW_PREV, "Previous Page"}, {AFX_ID_PREVIEW_ZOOMIN, "Zoom In"},
            {AFX_ID_PREVIEW_ZOOMOUT, "Zoom Out"},   {AFX_ID_PREVIEW_CLOSE, "Close"},
        };
        // The labels are measured in the font the buttons will use. It is a stock object, so it
        // isn't deleted.
        HFONT hFont = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
        HDC hDC = ::GetDC(m_hWnd);
        HGDIOBJ hOld = ::SelectObject(hDC, hFont);
        TEXTMETRICA tm = {};
        ::GetTextMetricsA(hDC, &tm);
        m_cyButton = tm.tmHeight + 10;
        int x = kGap;
        for (const auto &b : kButtons) {
            SIZE size = {};
            ::GetTextExtentPoint32A(hDC, b.pszText, static_cast<int>(std::strlen(b.pszText)), &size);
            // 16 pixels of padding with a minimum of 64: a label 30 wide gives a button of 64, one
            // 60 wide gives 76.
            const int cx = std::max<int>(size.cx + 16, 64);
            HWND hButton = ::CreateWindowExA(0, "BUTTON", b.pszText, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, x, kGap,
                                             cx, m_cyButton, m_hWnd,
                                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(b.nID)),
                                             AfxGetInstanceHandle(), nullptr);
            // A break rather than a return, so that the font and the context are still put back;
            // the bar keeps the buttons made so far.
            if (hButton == nullptr) break;
            ::SendMessageA(hButton, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), FALSE);
            x += cx + kGap;
        }
        ::SelectObject(hDC, hOld);
        ::ReleaseDC(m_hWnd, hDC);
        return TRUE;
    }

    // The huge width asks for the frame's full width. The height is a button with a gap above and
    // below plus one pixel for the bottom border: 23 + 8 + 1 = 32.
    CSize CalcFixedLayout(BOOL, BOOL) override { return CSize(32767, m_cyButton + 2 * kGap + 1); }

    void OnUpdateCmdUI(CFrameWnd *pTarget, BOOL bDisableIfNoHndler) override {
        UpdateDialogControls(reinterpret_cast<CCmdTarget *>(pTarget), bDisableIfNoHndler);
    }

protected:
    // A clicked button keeps no focus: Page Down, Page Up and Escape go on reaching the
    // preview. Close destroys this bar during the command, so only the frame is used after.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        // Read before the command runs, because afterwards this object may be gone and m_hWnd with
        // it.
        const HWND hWndFrame = ::GetParent(m_hWnd);
        const BOOL bDone = CControlBar::OnCommand(wParam, lParam);
        // Finds only an existing window object and makes none, so a frame that the command has
        // destroyed gives null.
        CWnd *pFrame = CWnd::FromHandlePermanent(hWndFrame);
        if (pFrame != nullptr && pFrame->IsFrameWnd()) {
            CView *pView = static_cast<CFrameWnd *>(pFrame)->GetActiveView();
            if (pView != nullptr && pView->m_hWnd != nullptr && ::GetFocus() != pView->m_hWnd) pView->SetFocus();
        }
        return bDone;
    }

private:
    static constexpr int kGap = 4;
    int m_cyButton = 24;
};

}  // namespace

// CPreviewView ---------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CPreviewView, CView)

BEGIN_MESSAGE_MAP(CPreviewView, CView)
ON_COMMAND(AFX_ID_PREVIEW_CLOSE, OnPreviewClose)
ON_COMMAND(AFX_ID_PREVIEW_NEXT, OnNextPage)
ON_COMMAND(AFX_ID_PREVIEW_PREV, OnPrevPage)
ON_COMMAND(AFX_ID_PREVIEW_PRINT, OnPreviewPrint)
ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_NEXT, OnUpdateNextPage)
ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_PREV, OnUpdatePrevPage)
ON_COMMAND(AFX_ID_PREVIEW_ZOOMIN, OnZoomIn)
ON_COMMAND(AFX_ID_PREVIEW_ZOOMOUT, OnZoomOut)
ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_ZOOMIN, OnUpdateZoomIn)
ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_ZOOMOUT, OnUpdateZoomOut)
ON_COMMAND(ID_FILE_PRINT_PREVIEW, OnPreviewClose)
ON_WM_KEYDOWN()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
END_MESSAGE_MAP()

CPreviewView::CPreviewView() = default;

CPreviewView::~CPreviewView() {
    // Only reached with a live bar when the preview goes away without OnPreviewClose, which clears
    // the handle.
    if (::IsWindow(m_hWndButtonBar)) ::DestroyWindow(m_hWndButtonBar);
    delete m_pPrinterDC;
    delete m_pPreviewInfo;
    delete m_pPreviewState;
}

// Puts a preview in the place of pPrintView in its frame. On TRUE the preview owns pInfo; on FALSE
// the caller still does, so m_pPreviewInfo is set only after the last step that can fail.
BOOL CPreviewView::DoPrintPreview(CView *pPrintView, CPrintInfo *pInfo) {
    if (pPrintView == nullptr || pInfo == nullptr) return FALSE;
    CFrameWnd *pFrame = pPrintView->GetParentFrame();
    // A frame shows one preview at a time.
    if (pFrame == nullptr || pFrame->IsInPreview()) return FALSE;
    CPreviewView *pPreview = new CPreviewView;
    pPreview->m_pPrintView = pPrintView;
    pPreview->m_pPreviewState = new CPrintPreviewState;
    // The view's own id is noted before it is changed below, so that OnPreviewClose can give it
    // back.
    pPreview->m_pPreviewState->nIDMainPane = static_cast<UINT>(pPrintView->GetDlgCtrlID());
    pFrame->OnSetPreviewMode(TRUE, pPreview->m_pPreviewState);
    // The preview's own bar, made after the frame hid its bars for the preview.
    auto *pBar = new CPreviewBar;
    HWND hWndBar = nullptr;
    if (pBar->Create(pFrame))
        hWndBar = pPreview->m_hWndButtonBar = pBar->m_hWnd;
    else if (pBar->m_hWnd != nullptr)
        pBar->DestroyWindow();  // deletes it
    else
        delete pBar;
    // The previewed view steps aside; the preview takes its id and place.
    pPrintView->ShowWindow(SW_HIDE);
    // Frees AFX_IDW_PANE_FIRST for the preview, since two children of the frame mustn't share that
    // id.
    pPrintView->SetDlgCtrlID(AFX_IDW_PANE_FIRST + 1);
    CRect rect;
    pFrame->GetClientRect(&rect);
    if (!pPreview->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, pFrame, AFX_IDW_PANE_FIRST,
                          nullptr)) {
        pPrintView->SetDlgCtrlID(static_cast<int>(AFX_IDW_PANE_FIRST));
        pPrintView->ShowWindow(SW_SHOW);
        if (::IsWindow(hWndBar)) ::DestroyWindow(hWndBar);
        // The preview's own state was deleted along with it, so a local one is used to leave
        // preview mode; pPreview mustn't be touched here.
        CPrintPreviewState state;
        pFrame->OnSetPreviewMode(FALSE, &state);
        return FALSE;  // the preview object deleted itself, with its state
    }
    // The context passes from pInfo to a CDC that deletes it. Without a printer m_pPrinterDC stays
    // null, and the page is then sized from the screen.
    if (pInfo->m_pd.hDC != nullptr) {
        pPreview->m_pPrinterDC = new CDC;
        pPreview->m_pPrinterDC->Attach(pInfo->m_pd.hDC);
        pPreview->m_pPrinterDC->m_bPrinting = TRUE;
        pInfo->m_pd.hDC = nullptr;
    }
    pPreview->m_pPreviewInfo = pInfo;
    pInfo->m_nCurPage = pInfo->GetFromPage();
    // m_nCurPage is already set, and the call comes before the first paint, so the view can set
    // its page count here. The context passed is null when there is no printer.
    pPrintView->OnBeginPrinting(pPreview->m_pPrinterDC, pInfo);
    pFrame->SetActiveView(pPreview);
    pFrame->RecalcLayout();
    pPreview->Invalidate();
    return TRUE;
}

void CPreviewView::OnActivateView(BOOL bActivate, CView *pActivateView, CView *pDeactiveView) {
    CView::OnActivateView(bActivate, pActivateView, pDeactiveView);
}

// OnDraw fills the whole client area itself, so erasing first would only cause flicker.
BOOL CPreviewView::OnEraseBkgnd(CDC *) { return TRUE; }

// One page while zoomed in.
static int ClsPreviewPages(const CPrintInfo *pInfo, int nZoom) {
    if (pInfo == nullptr || nZoom > 0) return 1;
    // Kept between 1 and 2: a setting of 0 shows one page, a setting of 5 shows two.
    return static_cast<int>(std::max(1u, std::min(2u, pInfo->m_nNumPreviewPages)));
}

CRect CPreviewView::GetPageRect(int iPage) const {
    CRect rectClient;
    ::GetClientRect(m_hWnd, &rectClient);
    const int nPages = ClsPreviewPages(m_pPreviewInfo, m_nZoom);
    const CSize size = FittedPageSize(nPages);
    // Each zoom step doubles the page: 400 pixels become 800 at zoom 1 and 1600 at zoom 2.
    const int cx = size.cx << m_nZoom, cy = size.cy << m_nZoom;
    // Centred while it fits, else 8 pixels in from the scrolled edge.
    const int xTotal = nPages * cx + (nPages - 1) * 8;
    // Two pages of 400 take 808 pixels; in a client area 1000 wide the first starts at 96 and the
    // second at 504. Once they no longer fit, the scroll position shifts them instead. SetZoom
    // solves this same formula for the scroll position, so the two must be changed together.
    const int x0 = (xTotal + 16 <= rectClient.Width() ? (rectClient.Width() - xTotal) / 2 : 8 - m_ptScroll.x) +
                   iPage * (cx + 8);
    const int y0 = cy + 16 <= rectClient.Height() ? (rectClient.Height() - cy) / 2 : 8 - m_ptScroll.y;
    return CRect(x0, y0, x0 + cx, y0 + cy);
}

// The client area as it is without the preview's scroll bars: the zoomed page keeps its
// size whether they show or not (else showing a bar shrinks the page, which hides the bar).
static CRect ClsPreviewRoom(HWND hWnd) {
    CRect rect;
    ::GetClientRect(hWnd, &rect);
    const LONG style = ::GetWindowLongA(hWnd, GWL_STYLE);
    // The client area excludes bars that are showing, so their thickness is added back.
    if (style & WS_VSCROLL) rect.right += ::GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL) rect.bottom += ::GetSystemMetrics(SM_CYHSCROLL);
    return rect;
}

CSize CPreviewView::FittedPageSize(int nPages) const {
    const CRect rectClient = ClsPreviewRoom(m_hWnd);
    // Letter proportions (or the printer's), centred, 8 pixels of margin.
    double dAspect = 11.0 / 8.5;
    if (m_pPrinterDC != nullptr && m_pPrinterDC->m_hDC != nullptr) {
        // The sizes are in millimetres, but only their ratio is used.
        int cx = m_pPrinterDC->GetDeviceCaps(HORZSIZE), cy = m_pPrinterDC->GetDeviceCaps(VERTSIZE);
        if (cx > 0 && cy > 0) dAspect = static_cast<double>(cy) / cx;
    }
    int cyAvail = std::max<LONG>(0, rectClient.Height() - 16);
    int cxAvail = std::max<LONG>(0, (rectClient.Width() - 8 * (nPages + 1)) / nPages);
    // Height first, then width if that is too much. In a room of 600 by 600 two letter pages have
    // 584 of height, which would make each 451 wide; only 288 are available, so the pages become
    // 288 by 372.
    int cy = cyAvail;
    int cx = static_cast<int>(cy / dAspect);
    if (cx > cxAvail) {
        cx = cxAvail;
        cy = static_cast<int>(cx * dAspect);
    }
    return CSize(cx, cy);
}

void CPreviewView::UpdateScrollBars() {
    // Showing or hiding a bar sends WM_SIZE, and OnSize calls this method again; the flag stops
    // that recursion.
    if (m_hWnd == nullptr || m_bInScrollUpdate) return;
    m_bInScrollUpdate = TRUE;  // showing a bar resizes the client area
    const CRect room = ClsPreviewRoom(m_hWnd);
    const CSize size = FittedPageSize(1);
    // An extent of 0 without zoom hides both bars and brings the scroll position back to 0. The 16
    // is the 8-pixel margin on both sides.
    const int cxExtent = m_nZoom > 0 ? (size.cx << m_nZoom) + 16 : 0;
    const int cyExtent = m_nZoom > 0 ? (size.cy << m_nZoom) + 16 : 0;
    // A bar needed in one direction takes room from the other.
    BOOL bHorz = cxExtent > room.Width(), bVert = cyExtent > room.Height();
    // With 800 pixels of room and an extent of 790 the page fits, but a vertical bar of 17 leaves
    // only 783, so the horizontal bar is needed as well.
    if (bVert && !bHorz) bHorz = cxExtent > room.Width() - ::GetSystemMetrics(SM_CXVSCROLL);
    if (bHorz && !bVert) bVert = cyExtent > room.Height() - ::GetSystemMetrics(SM_CYHSCROLL);
    ::ShowScrollBar(m_hWnd, SB_HORZ, bHorz);
    ::ShowScrollBar(m_hWnd, SB_VERT, bVert);
    // Read only now, because the bars just shown or hidden have changed it.
    CRect rectClient;
    ::GetClientRect(m_hWnd, &rectClient);
    const BOOL bShown[2] = {bHorz, bVert};
    const int extent[2] = {cxExtent, cyExtent};
    const int shown[2] = {rectClient.Width(), rectClient.Height()};
    LONG *scroll[2] = {&m_ptScroll.x, &m_ptScroll.y};
    for (int bar = 0; bar < 2; ++bar) {
        // An extent of 1000 with 600 shown can scroll by 400. The old position is cut to that,
        // which matters when the window has grown or the zoom has shrunk.
        const int most = bShown[bar] ? std::max(0, extent[bar] - shown[bar]) : 0;
        *scroll[bar] = std::max<LONG>(0, std::min<LONG>(*scroll[bar], most));
        if (!bShown[bar]) continue;
        SCROLLINFO si = {sizeof si, SIF_ALL, 0, extent[bar] - 1, static_cast<UINT>(shown[bar]),
                         static_cast<int>(*scroll[bar]), 0};
        ::SetScrollInfo(m_hWnd, bar == 0 ? SB_HORZ : SB_VERT, &si, TRUE);
    }
    m_bInScrollUpdate = FALSE;
}

void CPreviewView::ScrollBy(int nBar, UINT nSBCode, UINT nPos) {
    SCROLLINFO si = {sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    // A page size of 0 means that UpdateScrollBars hasn't set up this bar, so there is nothing to
    // scroll.
    if (!::GetScrollInfo(m_hWnd, nBar, &si) || si.nPage == 0) return;
    // The same limit as in UpdateScrollBars: a range up to 999 and a page of 600 give 400.
    const int most = si.nMax + 1 - static_cast<int>(si.nPage);
    int pos = si.nPos;
    switch (nSBCode) {
        case SB_LINEUP: pos -= 16; break;
        case SB_LINEDOWN: pos += 16; break;
        case SB_PAGEUP: pos -= static_cast<int>(si.nPage); break;
        case SB_PAGEDOWN: pos += static_cast<int>(si.nPage); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: pos = static_cast<int>(nPos); break;
        case SB_TOP: pos = 0; break;
        case SB_BOTTOM: pos = most; break;
        // Other codes, such as the end of a scroll, don't move anything.
        default: return;
    }
    pos = std::max(0, std::min(pos, most));
    LONG &scroll = nBar == SB_HORZ ? m_ptScroll.x : m_ptScroll.y;
    if (pos == scroll) return;
    scroll = pos;
    ::SetScrollPos(m_hWnd, nBar, pos, TRUE);
    Invalidate();
}

void CPreviewView::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar *) { ScrollBy(SB_HORZ, nSBCode, nPos); }

void CPreviewView::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar *) { ScrollBy(SB_VERT, nSBCode, nPos); }

void CPreviewView::OnSize(UINT nType, int cx, int cy) {
    CView::OnSize(nType, cx, cy);
    // The fitted page size follows the window, and with it the need for bars and the furthest
    // scroll position.
    UpdateScrollBars();
}

void CPreviewView::SetZoom(int nZoom) {
    nZoom = std::max(0, std::min(nZoom, kMaxZoom));
    if (nZoom == m_nZoom) return;
    // The middle of what is shown stays in the middle.
    CRect rectClient;
    ::GetClientRect(m_hWnd, &rectClient);
    // Measured before m_nZoom changes. fx and fy say which point of the page lies in the middle of
    // the window, as a fraction of its size.
    const CRect before = GetPageRect(0);
    const double fx = before.Width() > 0 ? (rectClient.Width() / 2.0 - before.left) / before.Width() : 0.5;
    const double fy = before.Height() > 0 ? (rectClient.Height() / 2.0 - before.top) / before.Height() : 0.5;
    m_nZoom = nZoom;
    const CSize size = FittedPageSize(1);
    // Solves GetPageRect's left edge, 8 - scroll, for the position that puts the same point in the
    // middle again. In a client area 800 wide with a page from 200 to 600, fx is 0.5; zoomed to
    // 800 wide the scroll is 8 + 400 - 400 = 8. UpdateScrollBars then cuts the result to the valid
    // range.
    m_ptScroll.x = static_cast<LONG>(8 + fx * (size.cx << m_nZoom) - rectClient.Width() / 2.0);
    m_ptScroll.y = static_cast<LONG>(8 + fy * (size.cy << m_nZoom) - rectClient.Height() / 2.0);
    UpdateScrollBars();
    Invalidate();
}

void CPreviewView::OnZoomIn() { SetZoom(m_nZoom + 1); }

void CPreviewView::OnZoomOut() { SetZoom(m_nZoom - 1); }

void CPreviewView::OnUpdateZoomIn(CCmdUI *pCmdUI) { pCmdUI->Enable(m_nZoom < kMaxZoom); }

void CPreviewView::OnUpdateZoomOut(CCmdUI *pCmdUI) { pCmdUI->Enable(m_nZoom > 0); }

void CPreviewView::OnDraw(CDC *pDC) {
    CRect rectClient;
    GetClientRect(&rectClient);
    ::FillRect(pDC->m_hDC, &rectClient, ::GetSysColorBrush(COLOR_APPWORKSPACE));
    // The print view is null once the preview has begun to close.
    if (m_pPrintView == nullptr || m_pPreviewInfo == nullptr) return;
    UINT nFirst = m_pPreviewInfo->m_nCurPage;
    const UINT nPages = static_cast<UINT>(ClsPreviewPages(m_pPreviewInfo, m_nZoom));
    for (UINT i = 0; i < nPages; ++i) {
        UINT nPage = nFirst + i;
        if (nPage > m_pPreviewInfo->GetToPage()) break;
        // The view learns the page number from this shared info, so it is moved on for each page
        // drawn and put back afterwards; otherwise a repaint would turn the page.
        m_pPreviewInfo->m_nCurPage = nPage;
        m_pPrintView->DrawPreviewPage(pDC, m_pPrinterDC, m_pPreviewInfo, GetPageRect(static_cast<int>(i)));
    }
    m_pPreviewInfo->m_nCurPage = nFirst;
}

void CPreviewView::SetCurrentPage(UINT nPage) {
    if (m_pPreviewInfo == nullptr) return;
    // Cut to the printable range, so the callers may ask for a page past the end: 6 of 5 stays on
    // 5.
    nPage = std::max(m_pPreviewInfo->GetFromPage(), std::min(nPage, m_pPreviewInfo->GetToPage()));
    if (nPage != m_pPreviewInfo->m_nCurPage) {
        m_pPreviewInfo->m_nCurPage = nPage;
        Invalidate();
    }
}

UINT CPreviewView::GetCurrentPage() const {
    return m_pPreviewInfo != nullptr ? m_pPreviewInfo->m_nCurPage : 0;
}

void CPreviewView::OnNextPage() { SetCurrentPage(GetCurrentPage() + 1); }

void CPreviewView::OnPrevPage() {
    UINT n = GetCurrentPage();
    // The numbers are unsigned: 0 less 1 would wrap to a huge value, and SetCurrentPage would cut
    // that to the last page.
    if (n > 1) SetCurrentPage(n - 1);
}

void CPreviewView::OnUpdateNextPage(CCmdUI *pCmdUI) {
    pCmdUI->Enable(m_pPreviewInfo != nullptr && GetCurrentPage() < m_pPreviewInfo->GetToPage());
}

void CPreviewView::OnUpdatePrevPage(CCmdUI *pCmdUI) {
    pCmdUI->Enable(m_pPreviewInfo != nullptr && GetCurrentPage() > m_pPreviewInfo->GetFromPage());
}

void CPreviewView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    switch (nChar) {
        case VK_NEXT:
            OnNextPage();
            return;
        case VK_PRIOR:
            OnPrevPage();
            return;
        case VK_ESCAPE:
            // This deletes the preview, so the code must return at once without using a member.
            OnPreviewClose();
            return;
        default:
            CView::OnKeyDown(nChar, nRepCnt, nFlags);
    }
}

// Undoes DoPrintPreview. The object is deleted at the end, so a caller mustn't use it afterwards.
void CPreviewView::OnPreviewClose() {
    CFrameWnd *pFrame = GetParentFrame();
    CView *pView = m_pPrintView;
    if (pView != nullptr && m_pPreviewInfo != nullptr) {
        POINT pt = {0, 0};
        // Called while the info and the printer context still exist, since the view may need them
        // to clean up.
        pView->OnEndPrintPreview(m_pPrinterDC, m_pPreviewInfo, pt, this);
    }
    // Gives up the pane id before the previewed view gets its own back.
    SetDlgCtrlID(AFX_IDW_PANE_FIRST + 2);
    if (::IsWindow(m_hWndButtonBar)) ::DestroyWindow(m_hWndButtonBar);
    // Cleared so that the destructor doesn't try to destroy the bar again.
    m_hWndButtonBar = nullptr;
    if (pView != nullptr && pView->m_hWnd != nullptr) {
        pView->SetDlgCtrlID(
            static_cast<int>(m_pPreviewState != nullptr ? m_pPreviewState->nIDMainPane : AFX_IDW_PANE_FIRST));
        pView->ShowWindow(SW_SHOW);
    }
    if (pFrame != nullptr) {
        // The other view becomes active before this window is destroyed, so OnDestroy no longer
        // finds the preview active and doesn't reset the frame's active view.
        pFrame->SetActiveView(pView);
        if (m_pPreviewState != nullptr) pFrame->OnSetPreviewMode(FALSE, m_pPreviewState);
        pFrame->RecalcLayout();
    }
    m_pPrintView = nullptr;
    DestroyWindow();  // deletes this
}

void CPreviewView::OnPreviewPrint() {
    // Kept in a local variable because OnPreviewClose deletes this object. Closing first also lets
    // the view finish the preview's OnBeginPrinting before the real job starts another.
    // ID_FILE_PRINT, unlike the direct command, doesn't skip the dialog.
    CView *pView = m_pPrintView;
    OnPreviewClose();
    if (pView != nullptr) pView->SendMessage(WM_COMMAND, ID_FILE_PRINT);
}
