/* Documents, document templates and the document manager. */
#include "classlib/clsdoc.h"

#include <commdlg.h>

#include <memory>

#include "classlib/clsapp.h"
#include "classlib/core/clscore.h"

// Helpers ---------------------------------------------------------------------------------------------

CString AfxFullPath(LPCSTR lpszFileIn) {
    // A null or empty name gives an empty string, not the current directory, so callers can still
    // test the result with IsEmpty.
    if (lpszFileIn == nullptr || *lpszFileIn == '\0') return CString();
    char szPath[MAX_PATH * 2];
    LPSTR lpszFilePart = nullptr;
    DWORD n = ::GetFullPathNameA(lpszFileIn, sizeof(szPath), szPath, &lpszFilePart);
    // GetFullPathNameA returns 0 on failure, and the size it needs when the buffer (2 * MAX_PATH =
    // 520 bytes) is too small. In both cases szPath holds nothing usable, so the name goes back as
    // it was given.
    if (n == 0 || n >= sizeof(szPath)) return CString(lpszFileIn);
    return CString(szPath);
}

// The file part of a path.
static CString ClsFileTitle(LPCSTR lpszPath) {
    CString str(lpszPath);
    // Either slash may separate, so the later one counts. For "C:\maps\a.map" the finds give 7 and
    // -1, n is 7 and Mid(8) yields "a.map". With no separator n is -1 and the whole string is the
    // title.
    int n = std::max(str.ReverseFind('\\'), str.ReverseFind('/'));
    return n >= 0 ? str.Mid(n + 1) : str;
}

// A loaded string with %1 replaced.
static CString ClsPrompt(UINT nIDPrompt, LPCSTR lpsz1) {
    CString str;
    AfxFormatString1(str, nIDPrompt, lpsz1 != nullptr ? lpsz1 : "");
    return str;
}

// CDocManager ------------------------------------------------------------------------------------------

static CDocManager *s_pDocManager = nullptr;

// The manager is made on first use and held by s_pDocManager, so merely asking for it creates it.
// Code that must not create one tests the pointer itself, as OnIdleDocuments does.
CDocManager *AfxGetDocManager() {
    if (s_pDocManager == nullptr) s_pDocManager = new CDocManager;
    return s_pDocManager;
}

// Takes ownership of the new manager and deletes the old one along with its templates. Setting the
// current manager again must do nothing, or the pointer kept would be to a deleted object. After a
// null, the next AfxGetDocManager makes a fresh manager.
void AfxSetDocManager(CDocManager *pDocManager) {
    if (pDocManager == s_pDocManager) return;
    delete s_pDocManager;
    s_pDocManager = pDocManager;
}

void AfxDeleteDocManager() {
    delete s_pDocManager;
    s_pDocManager = nullptr;
}

CDocManager::CDocManager() = default;

// The manager owns its templates. GetNext moves pos on before the delete runs, so the walk doesn't
// depend on the deleted template.
CDocManager::~CDocManager() {
    POSITION pos = m_templateList.GetHeadPosition();
    while (pos != nullptr) delete static_cast<CDocTemplate *>(m_templateList.GetNext(pos));
    m_templateList.RemoveAll();
}

// From here on the template belongs to the manager. A template added twice is ignored, since a
// second list entry would make the destructor delete it twice. LoadTemplate runs before the
// template joins the list, so the lookups that walk the list find its strings loaded.
void CDocManager::AddDocTemplate(CDocTemplate *pTemplate) {
    if (pTemplate == nullptr || m_templateList.Find(pTemplate) != nullptr) return;
    pTemplate->LoadTemplate();
    m_templateList.AddTail(pTemplate);
}

POSITION CDocManager::GetFirstDocTemplatePosition() const { return m_templateList.GetHeadPosition(); }

// Moves pos to the next entry, or to null after the last one. pos must not be null on entry, which
// is why the loops here test it first.
CDocTemplate *CDocManager::GetNextDocTemplate(POSITION &pos) const {
    return static_cast<CDocTemplate *>(m_templateList.GetNext(pos));
}

// Counts by walking the documents through the template's own position methods, so it works alike
// for templates with a list and for those with a single document.
int CDocManager::GetDocumentCount() const {
    int n = 0;
    POSITION pos = GetFirstDocTemplatePosition();
    while (pos != nullptr) {
        CDocTemplate *pTemplate = GetNextDocTemplate(pos);
        POSITION posDoc = pTemplate->GetFirstDocPosition();
        while (posDoc != nullptr) {
            pTemplate->GetNextDoc(posDoc);
            ++n;
        }
    }
    return n;
}

// A new document comes from the template that was added first, so the order of the AddDocTemplate
// calls decides its type. With no templates the result is null and nothing is shown.
CDocument *CDocManager::OnFileNew() {
    if (m_templateList.IsEmpty()) return nullptr;
    CDocTemplate *pTemplate = static_cast<CDocTemplate *>(m_templateList.GetHead());
    return pTemplate->OpenDocumentFile(nullptr);
}

// The null template makes the dialog offer the file types of all templates. A dialog that is
// cancelled ends the command without a message.
void CDocManager::OnFileOpen() {
    CString strName;
    if (!DoPromptFileName(strName, 0, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, TRUE, nullptr)) return;
    OpenDocumentFile(strName);
}

// Asks the templates how well they fit the path, then either activates the document that is
// already open or lets the best template open the file. The path is made full first, so that
// relative and full spellings of one file compare equal.
CDocument *CDocManager::OpenDocumentFile(LPCSTR lpszFileName) {
    if (lpszFileName == nullptr || *lpszFileName == '\0') return nullptr;
    CString strPath = AfxFullPath(lpszFileName);
    CDocTemplate *pBest = nullptr;
    CDocument *pOpen = nullptr;
    CDocTemplate::Confidence best = CDocTemplate::noAttempt;
    POSITION pos = GetFirstDocTemplatePosition();
    while (pos != nullptr) {
        CDocTemplate *pTemplate = GetNextDocTemplate(pos);
        CDocument *pMatch = nullptr;
        CDocTemplate::Confidence match = pTemplate->MatchDocType(strPath, pMatch);
        // The strict comparison relies on the order of the Confidence values and settles ties in
        // favour of the template added first. If two templates both answer yesAttemptForeign, the
        // second does not replace the first.
        if (match > best) {
            best = match;
            pBest = pTemplate;
            pOpen = pMatch;
        }
        // No later template could beat this answer, and going on would only compare more paths.
        if (match == CDocTemplate::yesAlreadyOpen) break;
    }
    if (best == CDocTemplate::yesAlreadyOpen && pOpen != nullptr) {
        // Already open: its first view's frame comes to the front.
        POSITION posView = pOpen->GetFirstViewPosition();
        if (posView != nullptr) {
            CView *pView = pOpen->GetNextView(posView);
            CFrameWnd *pFrame = pView->GetParentFrame();
            if (pFrame != nullptr) pFrame->ActivateFrame();
        }
        return pOpen;
    }
    // The MatchDocType in CDocTemplate answers at least yesAttemptForeign, so with it this point
    // is reached only when no template has been added. A file with an unknown extension still goes
    // to a template.
    if (pBest == nullptr) {
        AfxMessageBox(AFX_IDP_FAILED_TO_OPEN_DOC);
        return nullptr;
    }
    return pBest->OpenDocumentFile(strPath);
}

// fileName works both ways: it supplies the name first shown in the dialog and receives the chosen
// path. It is left unchanged when the dialog returns FALSE.
BOOL CDocManager::DoPromptFileName(CString &fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                                   CDocTemplate *pTemplate) {
    // The filter: the template's (or every template's) file type, then all files.
    std::string strFilter;
    // Appends one pair, a display name and a pattern, each ended by a null character. A template
    // that lacks either string adds nothing, because half a pair would shift the pairs after it.
    // std::string is used since it can hold the embedded nulls.
    auto addFilter = [&strFilter](CDocTemplate *p) {
        CString strName, strExt;
        if (p->GetDocString(strName, CDocTemplate::filterName) &&
            p->GetDocString(strExt, CDocTemplate::filterExt) && !strName.IsEmpty() && !strExt.IsEmpty()) {
            strFilter += static_cast<LPCSTR>(strName);
            strFilter.push_back('\0');
            std::string strPattern = static_cast<LPCSTR>(strExt);
            // The dialog needs a wildcard pattern while the template may give a bare extension:
            // ".map" becomes "*.map", and "*.map;*.mpx" passes unchanged.
            if (!strPattern.empty() && strPattern[0] == '.') strPattern = "*" + strPattern;
            strFilter += strPattern;
            strFilter.push_back('\0');
        }
    };
    if (pTemplate != nullptr) {
        addFilter(pTemplate);
    } else {
        POSITION pos = GetFirstDocTemplatePosition();
        while (pos != nullptr) addFilter(GetNextDocTemplate(pos));
    }
    CString strAll;
    if (!strAll.LoadString(AfxGetResourceHandle(), AFX_IDS_ALLFILTER) || strAll.IsEmpty())
        strAll = "All Files (*.*)";
    strFilter += static_cast<LPCSTR>(strAll);
    strFilter.push_back('\0');
    strFilter += "*.*";
    strFilter.push_back('\0');
    // A second null in a row ends the whole list. With one template the buffer reads, for example,
    // "Maps", null, "*.map", null, "All Files (*.*)", null, "*.*", null, null.
    strFilter.push_back('\0');

    char szFile[MAX_PATH * 2];
    // lstrcpynA cuts a name that is too long and still ends it with a null, so the dialog gets a
    // proper string in the buffer it will also write to.
    lstrcpynA(szFile, fileName, sizeof(szFile));
    CString strTitle;
    if (nIDSTitle != 0) strTitle.LoadString(AfxGetResourceHandle(), nIDSTitle);
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof(ofn);
    CWnd *pOwner = CWnd::GetSafeOwner();
    ofn.hwndOwner = CWnd::GetSafeHwnd(pOwner);
    // The structure keeps bare pointers into strFilter, szFile and strTitle, so these must stay
    // alive and unchanged until the dialog has returned.
    ofn.lpstrFilter = strFilter.data();
    ofn.lpstrFile = szFile;
    ofn.nMaxFile = sizeof(szFile);
    // A null title makes the dialog use its own standard one. That also covers a title string that
    // could not be loaded.
    ofn.lpstrTitle = strTitle.IsEmpty() ? nullptr : static_cast<LPCSTR>(strTitle);
    ofn.Flags = lFlags | OFN_EXPLORER;
    // Both calls return zero for a cancelled dialog and for a dialog error, so callers treat the
    // two alike.
    BOOL bResult = bOpenFileDialog ? ::GetOpenFileNameA(&ofn) : ::GetSaveFileNameA(&ofn);
    if (bResult) fileName = szFile;
    return bResult;
}

// Stops at the first template that reports FALSE, so one cancelled prompt keeps the remaining
// documents from being asked about. Documents saved before that stay saved.
BOOL CDocManager::SaveAllModified() {
    POSITION pos = GetFirstDocTemplatePosition();
    while (pos != nullptr)
        if (!GetNextDocTemplate(pos)->SaveAllModified()) return FALSE;
    return TRUE;
}

void CDocManager::CloseAllDocuments(BOOL bEndSession) {
    POSITION pos = GetFirstDocTemplatePosition();
    while (pos != nullptr) GetNextDocTemplate(pos)->CloseAllDocuments(bEndSession);
}

void CDocManager::OnIdle() {
    POSITION pos = GetFirstDocTemplatePosition();
    while (pos != nullptr) GetNextDocTemplate(pos)->OnIdle();
}

// Templates are offered the command in the order they were added, and the first to handle it ends
// the search.
BOOL CDocManager::OnCmdMsg(UINT nID, int nCode, void *pExtra, CCmdHandlerInfo *pHandlerInfo) {
    POSITION pos = GetFirstDocTemplatePosition();
    while (pos != nullptr)
        if (GetNextDocTemplate(pos)->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return FALSE;
}

// CDocTemplate ------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)

CDocTemplate::CDocTemplate(UINT nIDResource, CRuntimeClass *pDocClass, CRuntimeClass *pFrameClass,
                           CRuntimeClass *pViewClass)
    : m_nIDResource(nIDResource),
      m_pDocClass(pDocClass),
      m_pFrameClass(pFrameClass),
      m_pViewClass(pViewClass) {}

// The template owns the menus and accelerator tables it loaded and frees them here. Handles that
// were never loaded are null and are skipped.
CDocTemplate::~CDocTemplate() {
    if (m_hMenuInPlaceServer != nullptr) ::DestroyMenu(m_hMenuInPlaceServer);
    if (m_hAccelInPlaceServer != nullptr) ::DestroyAcceleratorTable(m_hAccelInPlaceServer);
    if (m_hMenuEmbedding != nullptr) ::DestroyMenu(m_hMenuEmbedding);
    if (m_hAccelEmbedding != nullptr) ::DestroyAcceleratorTable(m_hAccelEmbedding);
}

// Loads only what is still missing, so LoadTemplate and SetServerInfo can both call it without
// loading a handle twice and losing the first. An ID of 0 means there is no such resource.
static void ClsLoadMenuAndAccel(UINT nID, HMENU &hMenu, HACCEL &hAccel) {
    if (nID == 0) return;
    HINSTANCE hInst = AfxGetResourceHandle();
    if (hMenu == nullptr) hMenu = ::LoadMenuA(hInst, MAKEINTRESOURCEA(nID));
    if (hAccel == nullptr) hAccel = ::LoadAcceleratorsA(hInst, MAKEINTRESOURCEA(nID));
}

void CDocTemplate::LoadTemplate() {
    if (m_strDocStrings.IsEmpty()) m_strDocStrings.LoadString(AfxGetResourceHandle(), m_nIDResource);
    ClsLoadMenuAndAccel(m_nIDEmbeddingResource, m_hMenuEmbedding, m_hAccelEmbedding);
    ClsLoadMenuAndAccel(m_nIDServerResource, m_hMenuInPlaceServer, m_hAccelInPlaceServer);
}

// The strings sit in one resource string, parted by newlines, and index says how many newlines to
// skip. For "A\nB\nC" and index 1, the first newline is at 1, nStart becomes 2, nEnd is 3 and the
// result is "B". Too few parts, or an empty part, give FALSE with rString empty.
BOOL CDocTemplate::GetDocString(CString &rString, DocStringIndex index) const {
    rString.Empty();
    int nStart = 0;
    for (int i = 0; i < static_cast<int>(index); ++i) {
        int n = m_strDocStrings.Find('\n', nStart);
        if (n < 0) return FALSE;
        nStart = n + 1;
    }
    int nEnd = m_strDocStrings.Find('\n', nStart);
    rString = nEnd < 0 ? m_strDocStrings.Mid(nStart) : m_strDocStrings.Mid(nStart, nEnd - nStart);
    return !rString.IsEmpty();
}

// May be called before or after the template is added. Before, the IDs are only stored and
// LoadTemplate uses them later. Non-empty document strings serve as the sign that loading has
// already happened.
void CDocTemplate::SetServerInfo(UINT nIDOleEmbedding, UINT nIDOleInPlaceServer,
                                 CRuntimeClass *pOleFrameClass, CRuntimeClass *pOleViewClass) {
    m_nIDEmbeddingResource = nIDOleEmbedding;
    m_nIDServerResource = nIDOleInPlaceServer;
    m_pOleFrameClass = pOleFrameClass;
    m_pOleViewClass = pOleViewClass;
    // A template already loaded takes the menus now.
    if (!m_strDocStrings.IsEmpty()) {
        ClsLoadMenuAndAccel(m_nIDEmbeddingResource, m_hMenuEmbedding, m_hAccelEmbedding);
        ClsLoadMenuAndAccel(m_nIDServerResource, m_hMenuInPlaceServer, m_hAccelInPlaceServer);
    }
}

// The base class keeps only the link from the document to its template. The derived templates add
// their own record of which documents they hold.
void CDocTemplate::AddDocument(CDocument *pDoc) { pDoc->m_pDocTemplate = this; }

// The test leaves alone a document that has meanwhile been attached to another template.
void CDocTemplate::RemoveDocument(CDocument *pDoc) {
    if (pDoc->m_pDocTemplate == this) pDoc->m_pDocTemplate = nullptr;
}

// The document is attached to the template before it has any frame or view, so code that runs
// while the frame is being built can already reach the template through it.
CDocument *CDocTemplate::CreateNewDocument() {
    CDocument *pDocument = static_cast<CDocument *>(ClsCreateObjectOf(m_pDocClass, RUNTIME_CLASS(CDocument)));
    if (pDocument == nullptr) return nullptr;
    AddDocument(pDocument);
    return pDocument;
}

CFrameWnd *CDocTemplate::MakeFrame(CRuntimeClass *pFrameClass, UINT nIDResource, DWORD dwStyle,
                                   CWnd *pParentWnd, CDocument *pDoc, CRuntimeClass *pViewClass,
                                   BOOL bCreateView) {
    // The context tells the frame being loaded which document, view class and template it is for.
    // It lives on this stack frame, so nothing may hold on to its address once LoadFrame returns.
    // Without bCreateView the view class stays null.
    CCreateContext context;
    context.m_pCurrentDoc = pDoc;
    context.m_pNewViewClass = bCreateView ? pViewClass : nullptr;
    context.m_pNewDocTemplate = this;
    CFrameWnd *pFrame = static_cast<CFrameWnd *>(ClsCreateObjectOf(pFrameClass, RUNTIME_CLASS(CFrameWnd)));
    if (pFrame == nullptr) return nullptr;
    // A frame that fails to load has deleted itself.
    if (!pFrame->LoadFrame(nIDResource, dwStyle, pParentWnd, &context)) return nullptr;
    return pFrame;
}

CFrameWnd *CDocTemplate::CreateNewFrame(CDocument *pDoc, CFrameWnd *pOther) {
    CFrameWnd *pFrame =
        MakeFrame(m_pFrameClass, m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                  pOther != nullptr ? pOther->GetParentFrame() : nullptr, pDoc, m_pViewClass, TRUE);
    if (pFrame == nullptr) return nullptr;
    // Only an MDI child frame of a multi-document template takes the template's shared menu and
    // accelerators. The template still owns these handles and destroys them in its destructor.
    if (pFrame->IsKindOf(RUNTIME_CLASS(CMDIChildWnd)) && IsKindOf(RUNTIME_CLASS(CMultiDocTemplate))) {
        CMultiDocTemplate *pMulti = static_cast<CMultiDocTemplate *>(this);
        static_cast<CMDIChildWnd *>(pFrame)->SetHandles(pMulti->m_hMenuShared, pMulti->m_hAccelTable);
    }
    return pFrame;
}

// The OLE frame class, view class and resource fall back to the ordinary ones separately, so
// SetServerInfo may supply just some of them.
CFrameWnd *CDocTemplate::CreateOleFrame(CWnd *pParentWnd, CDocument *pDoc, BOOL bCreateView) {
    CRuntimeClass *pFrameClass = m_pOleFrameClass != nullptr ? m_pOleFrameClass : m_pFrameClass;
    CRuntimeClass *pViewClass = m_pOleViewClass != nullptr ? m_pOleViewClass : m_pViewClass;
    UINT nID = m_nIDServerResource != 0 ? m_nIDServerResource : m_nIDResource;
    return MakeFrame(pFrameClass, nID, WS_CHILD | WS_BORDER | WS_CLIPSIBLINGS, pParentWnd, pDoc, pViewClass,
                     bCreateView);
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd *pFrame, CDocument *pDoc, BOOL bMakeVisible) {
    if (pFrame != nullptr) pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

// Rates the path in three steps: a document of this template already has it open, its extension is
// the template's own, or neither. rpDocMatch is set only in the first case and is null otherwise.
CDocTemplate::Confidence CDocTemplate::MatchDocType(LPCSTR lpszPathName, CDocument *&rpDocMatch) {
    rpDocMatch = nullptr;
    CString strPath = AfxFullPath(lpszPathName);
    POSITION pos = GetFirstDocPosition();
    while (pos != nullptr) {
        CDocument *pDoc = GetNextDoc(pos);
        // Untitled documents have no path and are passed over. Both sides are made full and
        // compared without regard to case, as Windows file names are.
        if (!pDoc->GetPathName().IsEmpty() && AfxFullPath(pDoc->GetPathName()).CompareNoCase(strPath) == 0) {
            rpDocMatch = pDoc;
            return yesAlreadyOpen;
        }
    }
    CString strExt;
    if (GetDocString(strExt, filterExt) && !strExt.IsEmpty()) {
        // The first pattern of the list (".map" or "*.map;*.mpx").
        int nSemi = strExt.Find(';');
        if (nSemi >= 0) strExt = strExt.Left(nSemi);
        int nDot = strExt.Find('.');
        CString strWant = nDot >= 0 ? strExt.Mid(nDot) : strExt;
        int nPathDot = strPath.ReverseFind('.');
        int nPathSlash = std::max(strPath.ReverseFind('\\'), strPath.ReverseFind('/'));
        // A dot counts only after the last slash, so the one in "C:\v1.2\readme" (dot at 5, slash
        // at 7) is no extension. With the filter "*.map;*.mpx", strWant is ".map": "b.MAP" is
        // native, while "b.mpx" is rated foreign because only the first pattern is compared.
        if (nPathDot > nPathSlash && strPath.Mid(nPathDot).CompareNoCase(strWant) == 0)
            return yesAttemptNative;
    }
    return yesAttemptForeign;
}

// The first document whose SaveModified returns FALSE, through Cancel or a failed save, stops the
// walk, and the caller should then give up closing.
BOOL CDocTemplate::SaveAllModified() {
    POSITION pos = GetFirstDocPosition();
    while (pos != nullptr)
        if (!GetNextDoc(pos)->SaveModified()) return FALSE;
    return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL) {
    // Taken out first: closing deletes documents from the list.
    CPtrArray docs;
    POSITION pos = GetFirstDocPosition();
    while (pos != nullptr) docs.Add(GetNextDoc(pos));
    for (INT_PTR i = 0; i < docs.GetSize(); ++i) static_cast<CDocument *>(docs[i])->OnCloseDocument();
}

void CDocTemplate::OnIdle() {
    POSITION pos = GetFirstDocPosition();
    while (pos != nullptr) GetNextDoc(pos)->OnIdle();
}

BOOL CDocTemplate::OnCmdMsg(UINT nID, int nCode, void *pExtra, CCmdHandlerInfo *pHandlerInfo) {
    return CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// CMultiDocTemplate -------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

CMultiDocTemplate::CMultiDocTemplate(UINT nIDResource, CRuntimeClass *pDocClass, CRuntimeClass *pFrameClass,
                                     CRuntimeClass *pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass) {}

CMultiDocTemplate::~CMultiDocTemplate() {
    // Documents still open lose their template, not their life.
    POSITION pos = m_docList.GetHeadPosition();
    while (pos != nullptr) {
        CDocument *pDoc = static_cast<CDocument *>(m_docList.GetNext(pos));
        // The base version is named on purpose: it only clears the document's template pointer and
        // leaves m_docList alone during the walk. Without this, a document deleted later would
        // call RemoveDocument on a template that no longer exists.
        CDocTemplate::RemoveDocument(pDoc);
    }
    m_docList.RemoveAll();
    if (m_hMenuShared != nullptr) ::DestroyMenu(m_hMenuShared);
    if (m_hAccelTable != nullptr) ::DestroyAcceleratorTable(m_hAccelTable);
}

void CMultiDocTemplate::LoadTemplate() {
    CDocTemplate::LoadTemplate();
    // These are the handles that CreateNewFrame passes to MDI child frames. They come from the
    // same resource ID as the document strings.
    ClsLoadMenuAndAccel(m_nIDResource, m_hMenuShared, m_hAccelTable);
}

POSITION CMultiDocTemplate::GetFirstDocPosition() const { return m_docList.GetHeadPosition(); }

CDocument *CMultiDocTemplate::GetNextDoc(POSITION &rPos) const {
    return static_cast<CDocument *>(m_docList.GetNext(rPos));
}

void CMultiDocTemplate::AddDocument(CDocument *pDoc) {
    CDocTemplate::AddDocument(pDoc);
    // A document is listed once at most, since a second entry would be counted twice and closed
    // twice by CloseAllDocuments.
    if (m_docList.Find(pDoc) == nullptr) m_docList.AddTail(pDoc);
}

// The CDocument destructor calls this, so it must accept a document that is not, or no longer, in
// the list.
void CMultiDocTemplate::RemoveDocument(CDocument *pDoc) {
    CDocTemplate::RemoveDocument(pDoc);
    POSITION pos = m_docList.Find(pDoc);
    if (pos != nullptr) m_docList.RemoveAt(pos);
}

void CMultiDocTemplate::SetDefaultTitle(CDocument *pDocument) {
    CString strName;
    if (!GetDocString(strName, docName) || strName.IsEmpty()) {
        if (!strName.LoadString(AfxGetResourceHandle(), AFX_IDS_UNTITLED) || strName.IsEmpty())
            strName = "Untitled";
    }
    // The number is one more than the count of new documents made so far. With the name "Map" and
    // a count of 2 the title is "Map3". The count itself rises only after OnNewDocument succeeds,
    // so a failed attempt leaves its number for the next.
    strName.AppendFormat("%u", m_nUntitledCount + 1);
    pDocument->SetTitle(strName);
}

// Opens or creates in a new frame; the document is made first, then its frame and view,
// then filled.
static CDocument *ClsOpenInNewFrame(CDocTemplate *pTemplate, LPCSTR lpszPathName, BOOL bMakeVisible,
                                    UINT *pnUntitled) {
    CDocument *pDocument = pTemplate->CreateNewDocument();
    if (pDocument == nullptr) {
        AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
        return nullptr;
    }
    // If a frame fails after its view was attached, losing that view would make OnChangedViewList
    // close and delete the document, and the delete below would then free it a second time. The
    // old setting is put back as soon as the frame call returns.
    BOOL bAutoDelete = pDocument->m_bAutoDelete;
    pDocument->m_bAutoDelete = FALSE;  // the frame's failure must not take the document
    CFrameWnd *pFrame = pTemplate->CreateNewFrame(pDocument, nullptr);
    pDocument->m_bAutoDelete = bAutoDelete;
    if (pFrame == nullptr) {
        AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
        delete pDocument;
        return nullptr;
    }
    if (lpszPathName == nullptr) {
        // The title is set before OnNewDocument, so an override of that method can still replace
        // it.
        pTemplate->SetDefaultTitle(pDocument);
        if (!pDocument->OnNewDocument()) {
            pFrame->DestroyWindow();  // the view goes, and the document with it
            return nullptr;
        }
        if (pnUntitled != nullptr) ++*pnUntitled;
    } else {
        CWaitCursor wait;
        if (!pDocument->OnOpenDocument(lpszPathName)) {
            // The document goes the same way as in the failed new case, so pDocument must not be
            // used after this line.
            pFrame->DestroyWindow();
            return nullptr;
        }
        pDocument->SetPathName(lpszPathName);
    }
    // This comes last because views draw on the document in their first update, and by now it is
    // filled and has its title or path.
    pTemplate->InitialUpdateFrame(pFrame, pDocument, bMakeVisible);
    return pDocument;
}

CDocument *CMultiDocTemplate::OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible) {
    return ClsOpenInNewFrame(this, lpszPathName, bMakeVisible, &m_nUntitledCount);
}

// CSingleDocTemplate ------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

CSingleDocTemplate::CSingleDocTemplate(UINT nIDResource, CRuntimeClass *pDocClass, CRuntimeClass *pFrameClass,
                                       CRuntimeClass *pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass) {}

CSingleDocTemplate::~CSingleDocTemplate() {
    if (m_pOnlyDoc != nullptr) CDocTemplate::RemoveDocument(m_pOnlyDoc);
}

// There is no list here, so BEFORE_START_POSITION stands as a marker for the one document.
// GetNextDoc turns it into null, which ends the usual walking loop after a single step.
POSITION CSingleDocTemplate::GetFirstDocPosition() const {
    return m_pOnlyDoc != nullptr ? BEFORE_START_POSITION : nullptr;
}

CDocument *CSingleDocTemplate::GetNextDoc(POSITION &rPos) const {
    CDocument *pDoc = rPos == BEFORE_START_POSITION ? m_pOnlyDoc : nullptr;
    rPos = nullptr;
    return pDoc;
}

void CSingleDocTemplate::AddDocument(CDocument *pDoc) {
    CDocTemplate::AddDocument(pDoc);
    if (m_pOnlyDoc == nullptr) m_pOnlyDoc = pDoc;
}

// Clearing m_pOnlyDoc makes the next OpenDocumentFile build a new document and frame rather than
// reuse one that is gone.
void CSingleDocTemplate::RemoveDocument(CDocument *pDoc) {
    CDocTemplate::RemoveDocument(pDoc);
    if (m_pOnlyDoc == pDoc) m_pOnlyDoc = nullptr;
}

void CSingleDocTemplate::SetDefaultTitle(CDocument *pDocument) {
    CString strName;
    if (!GetDocString(strName, docName) || strName.IsEmpty()) {
        if (!strName.LoadString(AfxGetResourceHandle(), AFX_IDS_UNTITLED) || strName.IsEmpty())
            strName = "Untitled";
    }
    pDocument->SetTitle(strName);
}

// The first call creates the document, its frame and its view; later calls reuse all three. If the
// user cancels the save prompt, null is returned and the present document is left as it was.
CDocument *CSingleDocTemplate::OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible) {
    CDocument *pDocument = m_pOnlyDoc;
    if (pDocument == nullptr) return ClsOpenInNewFrame(this, lpszPathName, bMakeVisible, nullptr);
    // The one document is emptied and refilled in its frame.
    if (!pDocument->SaveModified()) return nullptr;
    CFrameWnd *pFrame = nullptr;
    POSITION pos = pDocument->GetFirstViewPosition();
    // The frame is taken from the first view. A document without views is still refilled, but no
    // frame is updated afterwards.
    if (pos != nullptr) pFrame = pDocument->GetNextView(pos)->GetParentFrame();
    if (lpszPathName == nullptr) {
        SetDefaultTitle(pDocument);
        if (!pDocument->OnNewDocument()) return nullptr;
    } else {
        CWaitCursor wait;
        if (!pDocument->OnOpenDocument(lpszPathName)) return nullptr;
        pDocument->SetPathName(lpszPathName);
    }
    if (pFrame != nullptr) InitialUpdateFrame(pFrame, pDocument, bMakeVisible);
    return pDocument;
}

// CDocument ------------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
ON_COMMAND(ID_FILE_SAVE, OnFileSave)
ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
END_MESSAGE_MAP()

CDocument::CDocument() = default;

CDocument::~CDocument() {
    // Views that remain forget the document; it no longer exists for them.
    POSITION pos = m_viewList.GetHeadPosition();
    while (pos != nullptr) {
        CView *pView = static_cast<CView *>(m_viewList.GetNext(pos));
        // The pointer is cleared directly and not through RemoveView, because that would call
        // OnChangedViewList, which could start closing and deleting a document already being
        // destroyed.
        pView->m_pDocument = nullptr;
    }
    m_viewList.RemoveAll();
    if (m_pDocTemplate != nullptr) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCSTR lpszTitle) {
    m_strTitle = lpszTitle != nullptr ? lpszTitle : "";
    UpdateFrameCounts();
}

// Stores the full path and makes the file part the title, so "C:\maps\a.map" shows as "a.map".
// SetTitle then refreshes the frames. The second argument is ignored.
void CDocument::SetPathName(LPCSTR lpszPathName, BOOL) {
    m_strPathName = AfxFullPath(lpszPathName);
    SetTitle(ClsFileTitle(m_strPathName));
}

BOOL CDocument::IsModified() { return m_bModified; }

void CDocument::SetModifiedFlag(BOOL bModified) { m_bModified = bModified; }

void CDocument::AddView(CView *pView) {
    // A view that is already attached is ignored, so it has one list entry and a single RemoveView
    // fully detaches it.
    if (pView == nullptr || m_viewList.Find(pView) != nullptr) return;
    m_viewList.AddTail(pView);
    pView->m_pDocument = this;
    OnChangedViewList();
}

void CDocument::RemoveView(CView *pView) {
    POSITION pos = m_viewList.Find(pView);
    if (pos == nullptr) return;
    m_viewList.RemoveAt(pos);
    pView->m_pDocument = nullptr;
    // When the last view has gone this call may delete the document, so nothing after it may touch
    // a member. The same holds for whoever called RemoveView.
    OnChangedViewList();
}

POSITION CDocument::GetFirstViewPosition() const { return m_viewList.GetHeadPosition(); }

CView *CDocument::GetNextView(POSITION &rPosition) const {
    return static_cast<CView *>(m_viewList.GetNext(rPosition));
}

void CDocument::UpdateAllViews(CView *pSender, LPARAM lHint, CObject *pHint) {
    // A view may go while others are updated: work on a copy.
    CPtrArray views;
    POSITION pos = m_viewList.GetHeadPosition();
    while (pos != nullptr) views.Add(m_viewList.GetNext(pos));
    for (INT_PTR i = 0; i < views.GetSize(); ++i) {
        CView *pView = static_cast<CView *>(views[i]);
        // The sender is skipped, as it made the change itself; a null sender updates all views.
        // The search in the live list compares only the pointer, so a view that was deleted
        // meanwhile is never dereferenced.
        if (pView == pSender || m_viewList.Find(pView) == nullptr) continue;
        pView->OnUpdate(pSender, lHint, pHint);
    }
}

void CDocument::OnChangedViewList() {
    // A document without views closes itself if it is set to auto-delete. m_bClosing keeps
    // OnCloseDocument, which removes the views itself, from being started again. The return is
    // needed because the object may be deleted by then.
    if (m_viewList.IsEmpty() && m_bAutoDelete && !m_bClosing) {
        OnCloseDocument();
        return;
    }
    UpdateFrameCounts();
}

void CDocument::UpdateFrameCounts() {
    // The distinct frames of the views, in view order.
    CPtrArray frames;
    POSITION pos = m_viewList.GetHeadPosition();
    while (pos != nullptr) {
        CView *pView = static_cast<CView *>(m_viewList.GetNext(pos));
        // A view without a window yet, or any more, is left out, since its frame could not be
        // found through the window.
        if (pView->m_hWnd == nullptr) continue;
        CFrameWnd *pFrame = pView->GetParentFrame();
        if (pFrame == nullptr) continue;
        BOOL bKnown = FALSE;
        for (INT_PTR i = 0; i < frames.GetSize(); ++i)
            if (frames[i] == pFrame) bKnown = TRUE;
        if (!bKnown) frames.Add(pFrame);
    }
    // Numbers appear only when several frames show the document: two frames get 1 and 2, and a
    // single frame gets -1, meaning no number. Two views in one frame, such as splitter panes,
    // count once.
    BOOL bNumber = frames.GetSize() > 1;
    for (INT_PTR i = 0; i < frames.GetSize(); ++i) {
        CFrameWnd *pFrame = static_cast<CFrameWnd *>(frames[i]);
        pFrame->m_nWindow = bNumber ? static_cast<int>(i + 1) : -1;
        pFrame->OnUpdateFrameTitle(TRUE);
    }
}

void CDocument::DeleteContents() {}

BOOL CDocument::OnNewDocument() {
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

// The caller owns the returned file and gives it back through ReleaseFile. Until Open has
// succeeded the unique_ptr holds it, so a failure doesn't leak the object.
CFile *CDocument::GetFile(LPCSTR lpszFileName, UINT nOpenFlags, CFileException *pError) {
    std::unique_ptr<CFile> pFile(new CFile);
    if (!pFile->Open(lpszFileName, nOpenFlags, pError)) return nullptr;
    return pFile.release();
}

// Close can throw, for example when the last data cannot be written, and the delete is then not
// reached. OnSaveDocument catches that and calls again with bAbort set, which closes without
// throwing and frees the object.
void CDocument::ReleaseFile(CFile *pFile, BOOL bAbort) {
    if (pFile == nullptr) return;
    if (bAbort)
        pFile->Abort();
    else
        pFile->Close();
    delete pFile;
}

BOOL CDocument::OnOpenDocument(LPCSTR lpszPathName) {
    CFileException fe;
    CFile *pFile = GetFile(lpszPathName, CFile::modeRead | CFile::shareDenyWrite, &fe);
    if (pFile == nullptr) {
        ReportSaveLoadException(lpszPathName, &fe, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        return FALSE;
    }
    // The old contents go only after the file has been opened, so a missing or locked file leaves
    // the document as it was.
    DeleteContents();
    SetModifiedFlag(TRUE);  // changed while it is being read
    try {
        // The archive must not flush from its destructor while an exception unwinds. It is local
        // to the try block, so it is gone before a handler releases the file it uses.
        CArchive ar(pFile, CArchive::load | CArchive::bNoFlushOnDelete);
        ar.m_pDocument = this;
        CWaitCursor wait;
        // A file of length zero is accepted as an empty document. Reading from it would otherwise
        // raise an end-of-file exception.
        if (pFile->GetLength() != 0) Serialize(ar);
        ar.Close();
    } catch (CException &e) {
        ReleaseFile(pFile, TRUE);
        // Whatever was read before the failure is dropped. The modified flag is cleared as well,
        // so nobody is asked to save the emptied document.
        DeleteContents();
        ReportSaveLoadException(lpszPathName, &e, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        SetModifiedFlag(FALSE);
        return FALSE;
    } catch (const std::bad_alloc &) {
        ReleaseFile(pFile, TRUE);
        DeleteContents();
        // std::bad_alloc is not a CException and needs its own handler. The CMemoryException only
        // gives the report something to classify.
        CMemoryException e;
        ReportSaveLoadException(lpszPathName, &e, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        SetModifiedFlag(FALSE);
        return FALSE;
    }
    ReleaseFile(pFile, FALSE);
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCSTR lpszPathName) {
    // Written beside the file first: the old file is replaced only by a complete one.
    CString strPath = AfxFullPath(lpszPathName);
    CString strDir = strPath;
    int nSlash = std::max(strDir.ReverseFind('\\'), strDir.ReverseFind('/'));
    // The temporary file goes into the target's directory, so the final move is normally a rename
    // on one volume. For "C:\maps\a.map" nSlash is 7 and Left(8) gives "C:\maps\".
    strDir = nSlash >= 0 ? strDir.Left(nSlash + 1) : CString(".\\");
    char szTemp[MAX_PATH * 2];
    // With 0 as its third argument GetTempFileNameA picks an unused name and also creates the
    // file, so the failure paths below have to delete it.
    if (::GetTempFileNameA(strDir, "cls", 0, szTemp) == 0) {
        CFileException fe(CFileException::OsErrorToException(static_cast<LONG>(::GetLastError())),
                          static_cast<LONG>(::GetLastError()), lpszPathName);
        ReportSaveLoadException(lpszPathName, &fe, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        return FALSE;
    }
    CFileException fe;
    CFile *pFile = GetFile(szTemp, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive, &fe);
    if (pFile == nullptr) {
        ::DeleteFileA(szTemp);
        // The message should name the file the user chose, not the temporary one.
        fe.m_strFileName = lpszPathName;
        ReportSaveLoadException(lpszPathName, &fe, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        return FALSE;
    }
    try {
        CArchive ar(pFile, CArchive::store | CArchive::bNoFlushOnDelete);
        ar.m_pDocument = this;
        CWaitCursor wait;
        Serialize(ar);
        // The explicit Close writes out the buffered data, which the destructor would not do with
        // bNoFlushOnDelete.
        ar.Close();
        // The file is closed inside the try block so that a late write error still prevents the
        // replacement. The null pointer then tells the handlers that nothing is left to release.
        ReleaseFile(pFile, FALSE);
        pFile = nullptr;
    } catch (CException &e) {
        if (pFile != nullptr) ReleaseFile(pFile, TRUE);
        ::DeleteFileA(szTemp);
        ReportSaveLoadException(lpszPathName, &e, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        return FALSE;
    } catch (const std::bad_alloc &) {
        if (pFile != nullptr) ReleaseFile(pFile, TRUE);
        ::DeleteFileA(szTemp);
        CMemoryException e;
        ReportSaveLoadException(lpszPathName, &e, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        return FALSE;
    }
    if (!::MoveFileExA(szTemp, strPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
        // The error code is fetched first, because DeleteFileA may overwrite it.
        LONG lError = static_cast<LONG>(::GetLastError());
        ::DeleteFileA(szTemp);
        CFileException fe2(CFileException::OsErrorToException(lError), lError, lpszPathName);
        ReportSaveLoadException(lpszPathName, &fe2, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        return FALSE;
    }
    // Only the flag changes here. Taking over the new path is left to DoSave, which does it when
    // bReplace is set.
    SetModifiedFlag(FALSE);
    return TRUE;
}

// Picks the most specific text available. A missing file or early end of file while loading has
// its own prompt, other file errors describe themselves, and an archive error while loading means
// a damaged file. The rest, such as lack of memory, uses nIDPDefault.
void CDocument::ReportSaveLoadException(LPCSTR lpszPathName, const CException *e, BOOL bSaving,
                                        UINT nIDPDefault) {
    CString strPrompt;
    if (e != nullptr && e->IsKindOf(RUNTIME_CLASS(CFileException))) {
        const CFileException *pFE = static_cast<const CFileException *>(e);
        if (!bSaving && pFE->m_cause == CFileException::fileNotFound)
            strPrompt = ClsPrompt(AFX_IDP_FILE_NOT_FOUND, lpszPathName);
        else if (!bSaving && pFE->m_cause == CFileException::endOfFile)
            strPrompt = ClsPrompt(AFX_IDP_FAILED_TO_LOAD_DOC, lpszPathName);
        else {
            char szText[512];
            if (pFE->GetErrorMessage(szText, sizeof(szText))) strPrompt = szText;
        }
    } else if (e != nullptr && e->IsKindOf(RUNTIME_CLASS(CArchiveException)) && !bSaving) {
        strPrompt = ClsPrompt(AFX_IDP_FAILED_TO_LOAD_DOC, lpszPathName);
    }
    // Two fallbacks follow: the caller's default prompt, then fixed English text in case the
    // string resource gives nothing. The user therefore never gets an empty box.
    if (strPrompt.IsEmpty()) strPrompt = ClsPrompt(nIDPDefault, lpszPathName);
    if (strPrompt.IsEmpty()) strPrompt = bSaving ? "Failed to save document." : "Failed to open document.";
    AfxMessageBox(strPrompt, MB_ICONEXCLAMATION, nIDPDefault);
}

void CDocument::OnCloseDocument() {
    // Destroying frames removes views, which can lead back here through OnChangedViewList; the
    // flag ends such a nested call at once.
    if (m_bClosing) return;
    m_bClosing = TRUE;
    BOOL bAutoDelete = m_bAutoDelete;
    m_bAutoDelete = FALSE;  // not while its frames go
    // Each frame that shows the document goes, with its views.
    for (;;) {
        // Each pass starts again at the head, because destroying one frame can remove several
        // views and a saved position might be stale.
        POSITION pos = m_viewList.GetHeadPosition();
        if (pos == nullptr) break;
        CView *pView = static_cast<CView *>(m_viewList.GetNext(pos));
        CFrameWnd *pFrame = pView->GetParentFrame();
        if (pFrame != nullptr && pFrame->m_hWnd != nullptr) {
            PreCloseFrame(pFrame);
            pFrame->DestroyWindow();
        }
        // pView may be deleted by now, so it is only compared until found in the list. Removing it
        // if it is still there means each pass drops at least this view, and the loop ends.
        if (m_viewList.Find(pView) != nullptr) {
            // A view without a frame (or one that outlived its frame) only lets go.
            RemoveView(pView);
        }
    }
    m_bAutoDelete = bAutoDelete;
    DeleteContents();
    m_bClosing = FALSE;
    // This must be the last statement. Callers may not use the document after OnCloseDocument,
    // since it may have been deleted.
    if (m_bAutoDelete) delete this;
}

// Returns TRUE if the frame may close. Only the last frame showing the document leads to the save
// question, because the data stays open in any other.
BOOL CDocument::CanCloseFrame(CFrameWnd *pFrameArg) {
    // Another frame still showing the document: this one may simply go.
    POSITION pos = GetFirstViewPosition();
    while (pos != nullptr) {
        CView *pView = GetNextView(pos);
        CFrameWnd *pFrame = pView->GetParentFrame();
        if (pFrame != nullptr && pFrame != pFrameArg) return TRUE;
    }
    return SaveModified();
}

// TRUE means the caller may go on to close or replace the document. No also gives TRUE and drops
// the changes, while Yes gives TRUE only if the save worked, so cancelling the file dialog keeps
// the document open.
BOOL CDocument::SaveModified() {
    if (!IsModified()) return TRUE;
    CString strName = m_strPathName.IsEmpty() ? m_strTitle : ClsFileTitle(m_strPathName);
    CString strPrompt = ClsPrompt(AFX_IDP_ASK_TO_SAVE, strName);
    if (strPrompt.IsEmpty()) strPrompt = CString("Save changes to ") + strName + "?";
    switch (AfxMessageBox(strPrompt, MB_YESNOCANCEL, AFX_IDP_ASK_TO_SAVE)) {
        case IDCANCEL:
            return FALSE;
        case IDYES:
            return DoFileSave();
        default:
            return TRUE;
    }
}

void CDocument::PreCloseFrame(CFrameWnd *) {}

// Saves under the given path, or asks for one if it is null or empty. With bReplace the document
// moves to the new file; without it a copy is written and the document keeps its path and title.
BOOL CDocument::DoSave(LPCSTR lpszPathName, BOOL bReplace) {
    CString strNewName = lpszPathName != nullptr ? lpszPathName : "";
    if (strNewName.IsEmpty()) {
        strNewName = m_strPathName;
        if (bReplace && strNewName.IsEmpty()) {
            strNewName = m_strTitle;
            // Characters a file name cannot hold end the proposal.
            int n = strNewName.FindOneOf(" #%;/\\:*?\"<>|");
            // For the title "Map 3" the space is at 3, which leaves "Map"; with the filter
            // "*.map;*.mpx" the name proposed is "Map.map".
            if (n >= 0) strNewName = strNewName.Left(n);
            CString strExt;
            if (m_pDocTemplate != nullptr && m_pDocTemplate->GetDocString(strExt, CDocTemplate::filterExt)) {
                int nSemi = strExt.Find(';');
                if (nSemi >= 0) strExt = strExt.Left(nSemi);
                int nDot = strExt.Find('.');
                if (nDot >= 0) strNewName += strExt.Mid(nDot);
            }
        }
        if (!AfxGetDocManager()->DoPromptFileName(strNewName, 0, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, FALSE,
                                                  m_pDocTemplate))
            return FALSE;
    }
    CWaitCursor wait;
    if (!OnSaveDocument(strNewName)) return FALSE;
    // The path changes only after a successful write, so a failed save leaves the document tied to
    // its old file.
    if (bReplace) SetPathName(strNewName);
    return TRUE;
}

// Writes straight to the known path, but asks for a name if there is none or the file is
// read-only. A file that has since disappeared gives INVALID_FILE_ATTRIBUTES, which must not be
// read as attribute bits since all are set; it is simply written again.
BOOL CDocument::DoFileSave() {
    DWORD dwAttrib = m_strPathName.IsEmpty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesA(m_strPathName);
    if (m_strPathName.IsEmpty() ||
        (dwAttrib != INVALID_FILE_ATTRIBUTES && (dwAttrib & FILE_ATTRIBUTE_READONLY) != 0))
        return DoSave(nullptr);
    return DoSave(m_strPathName);
}

void CDocument::OnIdle() {}

// The document's own message map comes first, and the template sees only what it did not handle. A
// document without a template ends the search here.
BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void *pExtra, CCmdHandlerInfo *pHandlerInfo) {
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return m_pDocTemplate != nullptr && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CDocument::OnFileClose() {
    if (!SaveModified()) return;
    OnCloseDocument();
}

void CDocument::OnFileSave() { DoFileSave(); }

void CDocument::OnFileSaveAs() { DoSave(nullptr); }

/* ---- The application's document commands ------------------------------------ */

void CWinApp::AddDocTemplate(CDocTemplate *pTemplate) { AfxGetDocManager()->AddDocTemplate(pTemplate); }
CDocument *CWinApp::OpenDocumentFile(LPCSTR lpszFileName) {
    return AfxGetDocManager()->OpenDocumentFile(lpszFileName);
}
// With no templates the walk is empty and the answer is TRUE, so a program without documents is
// not held back.
BOOL CWinApp::SaveAllModified() { return AfxGetDocManager()->SaveAllModified(); }
void CWinApp::CloseAllDocuments(BOOL bEndSession) { AfxGetDocManager()->CloseAllDocuments(bEndSession); }
void CWinApp::OnIdleDocuments() {
    // A program without documents gets no manager for it.
    if (s_pDocManager != nullptr) s_pDocManager->OnIdle();
}
void CWinApp::OnFileNew() { AfxGetDocManager()->OnFileNew(); }
void CWinApp::OnFileOpen() { AfxGetDocManager()->OnFileOpen(); }
