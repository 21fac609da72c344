/* A minimal embedding server built on the class library's OLE classes, started by the
 * OLE tests' container. Its document draws a known picture and keeps a known native
 * payload (oletestserver_ids.h); what happens to it goes to the event log named by
 * OLETESTSERVER_LOG, one line per event, so that the tests see the server's side. */
#include "classlib/classlib.h"
#include "base/base.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "classlib/tests/oletestserver/oletestserver_ids.h"

namespace {

// Does nothing unless the log variable is set to a non-empty path. The file is opened for append
// and closed again on each call, so a line is already in the file when the call returns, even if
// the process later ends abruptly. The newline is added here, so formats must not carry one.
void TestLog(const char *fmt, ...) {
    const char *path = std::getenv(OLETEST_LOG_ENV);
    if (path == nullptr || *path == '\0') return;
    FILE *f = std::fopen(path, "a");
    if (f == nullptr) return;
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(f, fmt, ap);
    va_end(ap);
    std::fputc('\n', f);
    std::fclose(f);
}

// Stands in for the real message box once InitInstance has installed it. Returning IDOK at once
// keeps an unattended run from waiting for a click. The line puts the caption before the text, so
// text "Done" under caption "Server" with style 0x40 gives messagebox=Server|Done|0x40.
int LogBox(HWND, const char *text, const char *caption, UINT style) {
    TestLog("messagebox=%s|%s|0x%X", caption != nullptr ? caption : "", text != nullptr ? text : "", style);
    return IDOK;
}

// The result points into one static buffer, so it holds only until the next call. A null window
// gives an empty string, not a null pointer.
const char *ClassOf(HWND hWnd) {
    static char sz[128];
    sz[0] = '\0';
    if (hWnd != nullptr) ::GetClassNameA(hWnd, sz, sizeof(sz));
    return sz;
}

// Anything not owned by this process is reported as "container". That includes a null window, for
// which pid stays 0.
const char *OwnerOf(HWND hWnd) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hWnd, &pid);
    return pid == ::GetCurrentProcessId() ? "server" : "container";
}

}  // namespace

// ==== Document ===========================================================================

class CTestDoc : public COleServerDoc {
    // The document template creates the document through its runtime class, which is why the
    // constructor takes no arguments.
    DECLARE_DYNCREATE(CTestDoc)
public:
    CTestDoc();
    ~CTestDoc() override;

    COleServerItem *OnGetEmbeddedItem() override;
    BOOL OnNewDocument() override;
    void DeleteContents() override;
    void Serialize(CArchive &ar) override;
    BOOL OnNewEmbedding(LPSTORAGE lpStorage) override;
    BOOL OnOpenEmbedding(LPSTORAGE lpStorage) override;
    BOOL OnSaveEmbedding(LPSTORAGE lpStorage) override;
    void OnShowDocument(BOOL bShow) override;
    void OnDeactivateUI(BOOL bUndoable) override;
    void OnDeactivate() override;
    void OnSetItemRects(LPCRECT lpPosRect, LPCRECT lpClipRect) override;
    COleIPFrameWnd *CreateInPlaceFrame(CWnd *pParentWnd) override;
    void DestroyInPlaceFrame(COleIPFrameWnd *pFrameWnd) override;

    /* Draws the picture in layout units (0,0)-(600,500) of the DC's current mapping. */
    void Draw(CDC *pDC) const;
    // Shared by the custom verb and the menu or toolbar command, so both leave the same state and
    // the same log line.
    void Recolor();
    CString Describe() const;

    void OnRecolor();

    COLORREF m_background = OLETEST_NEW_BACKGROUND;
    COLORREF m_mark = OLETEST_MARK;
    // Stored with the document, so the count goes on from its old value after a save and reload.
    LONG m_recolorCount = 0;
    CString m_name;

    DECLARE_MESSAGE_MAP()
};

class CTestItem : public COleServerItem {
    // Dynamic only, not dyncreate: an item cannot exist without its document, so CTestDoc creates
    // it explicitly.
    DECLARE_DYNAMIC(CTestItem)
public:
    explicit CTestItem(CTestDoc *pDoc) : COleServerItem(pDoc, TRUE) {
        m_sizeExtent = CSize(OLETEST_EXTENT_CX, OLETEST_EXTENT_CY);
        // Offers text without producing it yet. OnRenderGlobalData builds it on request, so the
        // text reflects the document at that moment. A format added here needs a branch there as
        // well.
        GetDataSource()->DelayRenderData(CF_TEXT);
        TestLog("item.created");
    }
    ~CTestItem() override { TestLog("item.deleted"); }

    // The cast holds because the constructor accepts only a CTestDoc. Callers still check for null
    // before using the result.
    CTestDoc *GetDoc() const { return static_cast<CTestDoc *>(GetDocument()); }

    BOOL OnDraw(CDC *pDC, CSize &rSize) override {
        TestLog("item.draw extent=%ld,%ld", rSize.cx, rSize.cy);
        CTestDoc *pDoc = GetDoc();
        if (pDoc == nullptr) return FALSE;
        // As the map document draws for its container: the window is the layout, the
        // viewport the container's.
        pDC->SetMapMode(MM_ANISOTROPIC);
        // Only the window side is set. Setting the viewport here as well would discard the scale
        // and position already chosen for the picture.
        pDC->SetWindowOrg(0, 0);
        pDC->SetWindowExt(OLETEST_LAYOUT_CX, OLETEST_LAYOUT_CY);
        pDoc->Draw(pDC);
        return TRUE;
    }
    void OnDoVerb(LONG iVerb) override {
        TestLog("verb=%ld", iVerb);
        // Recolors without calling the base class, so this verb by itself neither opens nor
        // activates the object. Other verbs get the standard handling.
        if (iVerb == OLETEST_VERB_RECOLOR) {
            if (CTestDoc *pDoc = GetDoc()) pDoc->Recolor();
            return;
        }
        COleServerItem::OnDoVerb(iVerb);
    }
    BOOL OnRenderGlobalData(LPFORMATETC lpFormatEtc, HGLOBAL *phGlobal) override {
        if (lpFormatEtc->cfFormat != CF_TEXT || GetDoc() == nullptr) return FALSE;
        CString str = GetDoc()->Describe();
        // The extra byte is for the terminating zero that CF_TEXT requires: 40 characters need 41
        // bytes.
        SIZE_T cb = static_cast<SIZE_T>(str.GetLength()) + 1;
        // A null handle means that this method must allocate the block. Otherwise the caller's
        // block is filled, and one that is too small is refused, not resized. On failure *phGlobal
        // is left as it was.
        HGLOBAL h = *phGlobal;
        if (h == nullptr)
            h = ::GlobalAlloc(GMEM_MOVEABLE, cb);
        else if (::GlobalSize(h) < cb)
            return FALSE;
        if (h == nullptr) return FALSE;
        memcpy(::GlobalLock(h), static_cast<LPCSTR>(str), cb);
        ::GlobalUnlock(h);
        *phGlobal = h;
        return TRUE;
    }
    void Serialize(CArchive &ar) override {
        // An embedded item stands for the whole document, so it uses the document's own format,
        // and both paths stay readable by the same code. A linked item writes nothing here.
        if (!IsLinkedItem() && GetDoc() != nullptr) GetDoc()->Serialize(ar);
    }
};

IMPLEMENT_DYNAMIC(CTestItem, COleServerItem)

IMPLEMENT_DYNCREATE(CTestDoc, COleServerDoc)

BEGIN_MESSAGE_MAP(CTestDoc, COleServerDoc)
ON_COMMAND(ID_OLETEST_RECOLOR, OnRecolor)
END_MESSAGE_MAP()

CTestDoc::CTestDoc() {
    // As the map document does: one more lock on the application.
    AfxOleLockApp();
    TestLog("doc.created");
}

CTestDoc::~CTestDoc() {
    // Logged before the unlock, since releasing the last lock may let the application begin to
    // shut down.
    TestLog("doc.deleted");
    AfxOleUnlockApp();
}

COleServerItem *CTestDoc::OnGetEmbeddedItem() { return new CTestItem(this); }

BOOL CTestDoc::OnNewDocument() {
    // The base call comes first because it empties the document through DeleteContents. Values set
    // before it, the name above all, would be lost.
    if (!COleServerDoc::OnNewDocument()) return FALSE;
    m_background = OLETEST_NEW_BACKGROUND;
    m_mark = OLETEST_MARK;
    m_recolorCount = 0;
    m_name = OLETEST_NEW_NAME;
    // Marks the fresh document as changed, so that it counts as needing a save before anyone edits
    // it.
    SetModifiedFlag(TRUE);
    TestLog("doc.new");
    return TRUE;
}

void CTestDoc::DeleteContents() {
    m_background = OLETEST_NEW_BACKGROUND;
    m_mark = OLETEST_MARK;
    m_recolorCount = 0;
    m_name.Empty();
}

// The order is magic, version, background, mark, count, name. Both branches must keep the same
// order and widths: the fixed part takes 4 + 2 + 4 + 4 + 4 = 18 bytes, and the string follows.
// Change the version whenever this layout changes.
void CTestDoc::Serialize(CArchive &ar) {
    if (ar.IsStoring()) {
        ar << static_cast<DWORD>(OLETEST_MAGIC) << static_cast<WORD>(OLETEST_VERSION);
        ar << static_cast<DWORD>(m_background) << static_cast<DWORD>(m_mark) << m_recolorCount << m_name;
        return;
    }
    DWORD dwMagic = 0;
    WORD wVersion = 0;
    ar >> dwMagic >> wVersion;
    // Checked before any member is assigned, so foreign data leaves the colours, count and name
    // untouched.
    if (dwMagic != OLETEST_MAGIC || wVersion != OLETEST_VERSION)
        AfxThrowArchiveException(CArchiveException::badSchema);
    DWORD dwBackground = 0, dwMark = 0;
    ar >> dwBackground >> dwMark >> m_recolorCount >> m_name;
    m_background = dwBackground;
    m_mark = dwMark;
}

BOOL CTestDoc::OnNewEmbedding(LPSTORAGE lpStorage) {
    BOOL bDone = COleServerDoc::OnNewEmbedding(lpStorage);
    TestLog("doc.initnew=%d", bDone ? 1 : 0);
    return bDone;
}

BOOL CTestDoc::OnOpenEmbedding(LPSTORAGE lpStorage) {
    try {
        BOOL bDone = COleServerDoc::OnOpenEmbedding(lpStorage);
        TestLog("doc.load=%d background=%06lX count=%ld name=%s", bDone ? 1 : 0,
                static_cast<unsigned long>(m_background), m_recolorCount, static_cast<LPCSTR>(m_name));
        return bDone;
    } catch (CException &) {
        TestLog("doc.load=failed");
        // Rethrown as it is, so the caller still sees the failure with its original exception
        // type. The catch is there only for the log line.
        throw;
    }
}

BOOL CTestDoc::OnSaveEmbedding(LPSTORAGE lpStorage) {
    BOOL bDone = COleServerDoc::OnSaveEmbedding(lpStorage);
    TestLog("doc.save=%d", bDone ? 1 : 0);
    return bDone;
}

void CTestDoc::OnShowDocument(BOOL bShow) {
    // Here and in the next three overrides the line is written before the base call, so events
    // which that call sets off appear after it in the log.
    TestLog("doc.show=%d", bShow ? 1 : 0);
    COleServerDoc::OnShowDocument(bShow);
}

void CTestDoc::OnDeactivateUI(BOOL bUndoable) {
    TestLog("doc.deactivateui=%d", bUndoable ? 1 : 0);
    COleServerDoc::OnDeactivateUI(bUndoable);
}

void CTestDoc::OnDeactivate() {
    TestLog("doc.deactivate");
    COleServerDoc::OnDeactivate();
}

void CTestDoc::OnSetItemRects(LPCRECT lpPosRect, LPCRECT lpClipRect) {
    TestLog("doc.setitemrects=%ld,%ld,%ld,%ld", lpPosRect->left, lpPosRect->top, lpPosRect->right,
            lpPosRect->bottom);
    COleServerDoc::OnSetItemRects(lpPosRect, lpClipRect);
}

COleIPFrameWnd *CTestDoc::CreateInPlaceFrame(CWnd *pParentWnd) {
    // The base call does the work first, so that the line can report whether a frame was made and
    // whether the view has moved into it.
    COleIPFrameWnd *pFrame = COleServerDoc::CreateInPlaceFrame(pParentWnd);
    TestLog("doc.createinplaceframe=%d parent=%s|%s viewmoved=%d", pFrame != nullptr ? 1 : 0,
            ClassOf(pParentWnd->m_hWnd), OwnerOf(pParentWnd->m_hWnd), IsViewInPlace() ? 1 : 0);
    return pFrame;
}

void CTestDoc::DestroyInPlaceFrame(COleIPFrameWnd *pFrameWnd) {
    COleServerDoc::DestroyInPlaceFrame(pFrameWnd);
    // The view is back in its own frame.
    POSITION pos = GetFirstViewPosition();
    // Only the first view is examined. It counts as back when its parent frame is an MDI child
    // again; no view, or an in-place parent, logs 0.
    CView *pView = pos != nullptr ? GetNextView(pos) : nullptr;
    CFrameWnd *pFrame = pView != nullptr ? pView->GetParentFrame() : nullptr;
    TestLog("doc.destroyinplaceframe viewback=%d",
            pFrame != nullptr && pFrame->IsKindOf(RUNTIME_CLASS(CMDIChildWnd)) ? 1 : 0);
}

void CTestDoc::Draw(CDC *pDC) const {
    CBrush brushBack(m_background), brushMark(m_mark);
    pDC->FillRect(CRect(0, 0, OLETEST_LAYOUT_CX, OLETEST_LAYOUT_CY), &brushBack);
    // Painted after the background, over its top left quarter: in a 600 by 500 layout it covers
    // (0,0) to (300,250). Swapping the two fills would hide the mark.
    pDC->FillRect(CRect(0, 0, OLETEST_LAYOUT_CX / 2, OLETEST_LAYOUT_CY / 2), &brushMark);
}

void CTestDoc::Recolor() {
    // The colour is fixed, so a second recolor changes only the count. With a count of 0, two
    // calls log 1 and then 2.
    m_background = OLETEST_RECOLORED_BACKGROUND;
    ++m_recolorCount;
    SetModifiedFlag(TRUE);
    // The state is complete before anyone is told of it. The first call refreshes the server's own
    // views, the second the items, and through them the container's picture.
    UpdateAllViews(nullptr);
    UpdateAllItems(nullptr);
    TestLog("doc.recolor count=%ld", m_recolorCount);
}

// Colours print as COLORREF values, with blue in the high byte, so RGB(255,0,0) appears as 0000FF.
// The text is what the container receives as CF_TEXT.
CString CTestDoc::Describe() const {
    CString str;
    str.Format("background=%06lX mark=%06lX count=%ld name=%s", static_cast<unsigned long>(m_background),
               static_cast<unsigned long>(m_mark), m_recolorCount, static_cast<LPCSTR>(m_name));
    return str;
}

void CTestDoc::OnRecolor() { Recolor(); }

// ==== View ==================================================================================

class CTestView : public CView {
    DECLARE_DYNCREATE(CTestView)
public:
    void OnDraw(CDC *pDC) override {
        auto *pDoc = static_cast<CTestDoc *>(GetDocument());
        if (pDoc == nullptr) return;
        CRect rect;
        GetClientRect(&rect);
        // The mode must be set before the extents, because MM_TEXT ignores them. A 300 by 250
        // client area then shows two layout units per pixel of a 600 by 500 layout, stretching
        // freely if the proportions differ.
        pDC->SetMapMode(MM_ANISOTROPIC);
        pDC->SetWindowOrg(0, 0);
        pDC->SetWindowExt(OLETEST_LAYOUT_CX, OLETEST_LAYOUT_CY);
        pDC->SetViewportOrg(0, 0);
        // An empty client area would give a zero extent, so each side is kept to at least 1.
        pDC->SetViewportExt(rect.Width() > 0 ? rect.Width() : 1, rect.Height() > 0 ? rect.Height() : 1);
        pDoc->Draw(pDC);
    }
};

IMPLEMENT_DYNCREATE(CTestView, CView)

// ==== In-place frame ==========================================================================

class CTestIPFrame : public COleIPFrameWnd {
    DECLARE_DYNCREATE(CTestIPFrame)
public:
    CToolBar m_wndToolBar;
    COleResizeBar m_wndResizeBar;
    COleDropTarget m_dropTarget;

    BOOL OnCreateControlBars(CFrameWnd *pWndFrame, CFrameWnd *pWndDoc) override {
        TestLog("ipframe.createcontrolbars frame=%s|%s doc=%s", ClassOf(pWndFrame->m_hWnd),
                OwnerOf(pWndFrame->m_hWnd), pWndDoc != nullptr ? ClassOf(pWndDoc->m_hWnd) : "none");
        if (!m_wndToolBar.Create(pWndFrame, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS,
                                 AFX_IDW_TOOLBAR))
            return FALSE;
        // The toolbar's parent is the container's frame window, in another process's window tree.
        // Making this frame the owner brings the button commands back to the server.
        m_wndToolBar.SetOwner(this);
        // Three images of 16 by 15 in one strip.
        HDC hScreen = ::GetDC(nullptr);
        HDC hMem = ::CreateCompatibleDC(hScreen);
        // Made from the screen DC because a new memory DC holds a monochrome bitmap, and one
        // compatible with it would lose the colours.
        HBITMAP hbm = ::CreateCompatibleBitmap(hScreen, 48, 15);
        ::ReleaseDC(nullptr, hScreen);
        HGDIOBJ hOld = ::SelectObject(hMem, hbm);
        const COLORREF colours[3] = {RGB(255, 0, 0), RGB(0, 160, 0), RGB(0, 0, 255)};
        for (int i = 0; i < 3; ++i) {
            // FillRect leaves out the right and bottom edges, so the images meet without
            // overlapping: i = 1 fills columns 16 to 31.
            RECT r = {i * 16, 0, i * 16 + 16, 15};
            HBRUSH br = ::CreateSolidBrush(colours[i]);
            ::FillRect(hMem, &r, br);
            ::DeleteObject(br);
        }
        ::SelectObject(hMem, hOld);
        ::DeleteDC(hMem);
        // Each button is 7 pixels larger than its image both ways, which leaves room for the
        // border.
        m_wndToolBar.SetSizes(CSize(23, 22), CSize(16, 15));
        m_wndToolBar.SetBitmap(hbm);
        // Four entries, but only three commands, matching the three images in the strip; the
        // separator is the fourth.
        const UINT ids[] = {ID_OLETEST_RECOLOR, ID_SEPARATOR, ID_OLETEST_NAME, ID_EDIT_COPY};
        if (!m_wndToolBar.SetButtons(ids, 4)) return FALSE;
        TestLog("ipframe.toolbar parent=%s|%s owner=%s", ClassOf(::GetParent(m_wndToolBar.m_hWnd)),
                OwnerOf(::GetParent(m_wndToolBar.m_hWnd)),
                m_wndToolBar.GetOwner() == this ? "ipframe" : "other");
        return TRUE;
    }

    int OnCreate(LPCREATESTRUCT lpcs) {
        if (COleIPFrameWnd::OnCreate(lpcs) == -1) return -1;
        // Returning -1 aborts the creation of the window. A failed drop target registration does
        // not; it is only logged.
        if (!m_wndResizeBar.Create(this, WS_CHILD | WS_VISIBLE, AFX_IDW_RESIZE_BAR)) return -1;
        BOOL bDrop = m_dropTarget.Register(this);
        TestLog("ipframe.create parent=%s|%s droptarget=%d", ClassOf(lpcs->hwndParent),
                OwnerOf(lpcs->hwndParent), bDrop ? 1 : 0);
        return 0;
    }

    void OnDestroy() {
        TestLog("ipframe.destroy");
        // Revoked while the window still exists, since OLE registers a drop target by its window
        // handle.
        m_dropTarget.Revoke();
        COleIPFrameWnd::OnDestroy();
    }

    void RepositionFrame(LPCRECT lpPosRect, LPCRECT lpClipRect) override {
        // Preset to 1/1, so the log shows no zoom when there is no document to ask.
        SIZE num = {1, 1}, den = {1, 1};
        if (GetServerDoc() != nullptr) GetServerDoc()->GetZoomFactor(&num, &den);
        // Moves the frame first, so that the rectangle read below is the resulting one. It is then
        // mapped from screen to parent coordinates to compare with the requested position: with
        // the parent's client origin at (100,50), a frame at (110,70) logs 10,20.
        COleIPFrameWnd::RepositionFrame(lpPosRect, lpClipRect);
        CRect rect;
        GetWindowRect(&rect);
        ::MapWindowPoints(nullptr, ::GetParent(m_hWnd), reinterpret_cast<LPPOINT>(&rect), 2);
        TestLog("ipframe.reposition pos=%ld,%ld,%ld,%ld frame=%ld,%ld,%ld,%ld zoom=%ld/%ld,%ld/%ld",
                lpPosRect->left, lpPosRect->top, lpPosRect->right, lpPosRect->bottom, rect.left, rect.top,
                rect.right, rect.bottom, num.cx, den.cx, num.cy, den.cy);
    }

    DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(CTestIPFrame, COleIPFrameWnd)

BEGIN_MESSAGE_MAP(CTestIPFrame, COleIPFrameWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

// ==== Application ==================================================================================

class CTestApp : public CWinApp {
public:
    BOOL InitInstance() override;
    int ExitInstance() override;

    COleTemplateServer m_server;
};

BOOL CTestApp::InitInstance() {
    TestLog("start pid=%lu cmdline=%s", ::GetCurrentProcessId(), m_lpCmdLine != nullptr ? m_lpCmdLine : "");
    // Installed before OLE starts, so that even the failure message below goes to the log and does
    // not block a test.
    if (std::getenv(OLETEST_LOG_ENV) != nullptr) UiSetMessageBoxHook(LogBox);
    if (!AfxOleInit()) {
        AfxMessageBox(IDP_OLETEST_OLE_INIT_FAILED);
        return FALSE;
    }
    auto *pTemplate = new CMultiDocTemplate(IDR_OLETEST_DOC, RUNTIME_CLASS(CTestDoc),
                                            RUNTIME_CLASS(CMDIChildWnd), RUNTIME_CLASS(CTestView));
    pTemplate->SetServerInfo(IDR_OLETEST_EMBEDDING, IDR_OLETEST_INPLACE, RUNTIME_CLASS(CTestIPFrame));
    AfxGetDocManager()->AddDocTemplate(pTemplate);
    // FALSE lets one running instance serve several objects, instead of starting a process for
    // each. The template must be connected before the factories are registered.
    m_server.ConnectTemplate(CLSID_OleTestServer, pTemplate, FALSE);
    BOOL bFactories = COleTemplateServer::RegisterAll();
    TestLog("factories=%d", bFactories ? 1 : 0);

    auto *pMainFrame = new CMDIFrameWnd;
    if (!pMainFrame->LoadFrame(IDR_OLETEST_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) return FALSE;
    // The frame is created but not shown here, so a start for embedding puts up no window of its
    // own.
    m_pMainWnd = pMainFrame;

    // True when COM started the server, as told by the command line. Returning TRUE goes on to the
    // message loop, where the container's calls are served.
    if (AfxOleRunEmbedded(this) || AfxOleRunAutomated(this)) {
        TestLog("embedded cmdline=%s", m_lpCmdLine);
        return TRUE;
    }
    // Reached when the program is started by hand: it writes its registry entries, reports that
    // and leaves. FALSE ends the run without a message loop.
    BOOL bRegistered = m_server.UpdateRegistry(OAT_INPLACE_SERVER);
    BOOL bAll = COleObjectFactory::UpdateRegistryAll();
    TestLog("registered=%d all=%d", bRegistered ? 1 : 0, bAll ? 1 : 0);
    AfxMessageBox(IDP_OLETEST_REGISTERED);
    return FALSE;
}

int CTestApp::ExitInstance() {
    int nResult = CWinApp::ExitInstance();
    // Taken after the base cleanup. Each document adds one lock and removes it on destruction, so
    // a count above zero points to something not released.
    TestLog("exit=%d locks=%ld", nResult, AfxOleGetLockCount());
    return nResult;
}

// Global, so the application object and its m_server exist before the library's startup code calls
// InitInstance.
CTestApp theApp;
