/* The OLE embedding server: starting and ending OLE, class factories and their
 * registry entries, server documents and their items, the in-place frame with its
 * bars in the container's frame and its resize border, data sources and data objects
 * on the OLE clipboard, and drop targets.
 *
 * How a container reaches a server document. The template server (a class factory
 * tied to a document template) makes a document with a hidden frame and view for
 * each object a container creates. The container then talks to one object, the
 * document's embedding: its IOleObject, IDataObject, IPersistStorage,
 * IOleInPlaceObject and IOleInPlaceActiveObject (and IViewObject2, through which a
 * container in the same process draws into its own device context, the item's extent
 * mapped onto its rectangle). What it asks about drawing, extent
 * and verbs goes to the document's embedded item (OnGetEmbeddedItem); its data to
 * the item's data source; its storage to the document (OnNewEmbedding,
 * OnOpenEmbedding, OnSaveEmbedding, which keep the document's archive in the stream
 * "Contents" of the container's storage). The document lives while the container
 * holds the embedding: when the last reference goes, the document closes and deletes
 * itself and its items.
 *
 * Presentation. The container's cache keeps a metafile picture (CF_METAFILEPICT,
 * MM_ANISOTROPIC, extent in 0.01 mm): the item draws into a metafile whose window
 * origin is 0,0 and whose window extent is the item's extent (OnGetExtent), and the
 * container plays it into its rectangle. A change (COleServerItem::NotifyChanged,
 * COleServerDoc::UpdateAllItems) sends the container a new picture; the changes a
 * document marks (SetModifiedFlag) go in one picture once the program is idle, and
 * before the document asks the container to save it.
 *
 * In place. ActivateInPlace runs the in-place protocol with the container's site:
 * the in-place frame (CreateInPlaceFrame) is made a child of the site's window and
 * the document's view moves into it; its control bars are made in wrappers of the
 * container's frame and document windows (COleCntrFrameWnd, OnCreateControlBars) and
 * take border space there; the in-place menu of the template is merged with the
 * container's. Deactivation undoes it in the reverse order and moves the view back.
 *
 * Ending. Every server document holds a lock on the application (AfxOleLockApp);
 * when the last lock goes and the program runs for a container (not under the
 * user's control), it revokes its factories, destroys its main window and ends its
 * message loop.
 *
 * Errors. Failures that a container must learn about are raised as COleException
 * with the status code; the interface methods turn every class library exception
 * into a status code, so nothing is thrown across OLE. */
#ifndef NORVA_CLSOLE_H
#define NORVA_CLSOLE_H

#include <windows.h>
#include <ole2.h>

#include <vector>

#include "classlib/core/clscore.h"
#include "classlib/clscmd.h"
#include "classlib/clswnd.h"
#include "classlib/clsbars.h"
#include "classlib/clsframe.h"
#include "classlib/clsdoc.h"

class COleDataSource;
class COleDataObject;
class COleServerDoc;
class COleServerItem;
class COleIPFrameWnd;
class COleCntrFrameWnd;
class CDocTemplate;
class CDC;
class CWinApp;

/* The effect of a drag: DROPEFFECT_NONE, _COPY, _MOVE, _LINK, _SCROLL. */
typedef DWORD DROPEFFECT;

/* ==== Exceptions and start-up ========================================================== */

/* An OLE status code raised as a class library exception. */
class COleException : public CException {
    DECLARE_DYNAMIC(COleException)
public:
    explicit COleException(SCODE sc = E_UNEXPECTED) : m_sc(sc) {}
    SCODE m_sc;
    /* The status code that stands for any exception of the class library: m_sc of an
     * OLE exception, E_OUTOFMEMORY for memory, E_NOTIMPL for not supported,
     * STG_E_... for file and archive errors, E_UNEXPECTED for the rest. */
    static SCODE Process(const CException *pAnyException);
    BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const override;
};

[[noreturn]] void AfxThrowOleException(SCODE sc);

/* Starts OLE for the program: OleInitialize and the class library's OLE state. FALSE
 * when OLE could not be started. The matching end (AfxOleTerm) runs at process exit;
 * calling it earlier is allowed. */
BOOL AfxOleInit();
/* Revokes every class factory and, unless bJustRevoke, ends OLE. */
void AfxOleTerm(BOOL bJustRevoke = FALSE);

/* Locks that keep a server running: every server document holds one, and
 * IClassFactory::LockServer adds one. When the count falls to 0 while the program
 * runs for a container (AfxOleGetUserCtrl FALSE), the program ends soon after
 * (AfxOleOnReleaseAllObjects, run from the message loop). */
void AfxOleLockApp();
void AfxOleUnlockApp();
LONG AfxOleGetLockCount();
BOOL AfxOleCanExitApp();
/* Whether the user (not a container) controls the program: TRUE at start; the
 * command line switches below clear it. */
void AfxOleSetUserCtrl(BOOL bUserCtrl);
BOOL AfxOleGetUserCtrl();
/* What happens when the last lock goes: revoke the factories, destroy the main window
 * and post WM_QUIT, unless the user has taken control since. */
void AfxOleOnReleaseAllObjects();

/* The command line switches of a server: "Embedding" and "Automation", preceded by
 * '/' or '-' (or standing alone), in any case, as a word of the application's command
 * line (pApp null: the running application's). When found, the switch is taken out of
 * the command line, the program is no longer under the user's control and the
 * answer is TRUE. */
BOOL AfxOleRunEmbedded(CWinApp *pApp = nullptr);
BOOL AfxOleRunAutomated(CWinApp *pApp = nullptr);

/* The IUnknown by which OLE reaches an object of the class library (a server
 * document's embedding, a data source's data object), with a reference added; null
 * for other objects. */
IUnknown *AfxGetOleUnknown(CCmdTarget *pTarget);

/* ==== Class factories ======================================================================= */

/* What a template server registers the application as. */
enum OLE_APPTYPE {
    OAT_INPLACE_SERVER = 0,   // a server that is activated in place
    OAT_SERVER = 1,           // a server that opens its objects in its own window
    OAT_CONTAINER = 2,        // a container of objects
    OAT_DISPATCH_OBJECT = 3,  // an automation object
};

/* A class factory: makes objects of one class for OLE (CoRegisterClassObject). The
 * factories of a program form one list, which RegisterAll, RevokeAll and
 * UpdateRegistryAll walk. A factory must outlive its registration: the destructor
 * revokes it. */
class COleObjectFactory : public CCmdTarget {
    DECLARE_DYNAMIC(COleObjectFactory)
public:
    /* bMultiInstance: every object in a new process of the program (single use);
     * otherwise one process makes all the objects (multiple use). */
    COleObjectFactory(REFCLSID clsid, CRuntimeClass *pRuntimeClass, BOOL bMultiInstance, LPCSTR lpszProgID);
    ~COleObjectFactory() override;

    REFCLSID GetClassID() const { return m_clsid; }
    const CString &GetProgID() const { return m_strProgID; }
    BOOL IsRegistered() const { return m_dwRegister != 0; }
    /* Registers the factory with OLE as a local server; TRUE when registered. */
    virtual BOOL Register();
    void Revoke();
    static BOOL RegisterAll();
    static void RevokeAll();
    /* Writes (bRegister) or removes the registry entries of every factory. */
    static BOOL UpdateRegistryAll(BOOL bRegister = TRUE);
    /* The factory's own entries: the class's local server (this program), its ProgID
     * and the ProgID's class; removing deletes the class key and the ProgID key. */
    virtual BOOL UpdateRegistry(BOOL bRegister);

    /* Makes an object for OLE and answers its interface riid (with a reference). */
    HRESULT CreateInstance(REFIID riid, void **ppv);
    /* The factory's IClassFactory (no reference added). */
    IClassFactory *GetClassFactory();

protected:
    /* A new object of the factory's class; the default creates the run-time class. */
    virtual CCmdTarget *OnCreateObject();

    CLSID m_clsid;
    CRuntimeClass *m_pRuntimeClass;
    BOOL m_bMultiInstance;
    CString m_strProgID;
    DWORD m_dwRegister = 0;

private:
    friend class ClsClassFactory;
    class ClsClassFactory *m_pClassFactory;
    COleObjectFactory *m_pNextFactory = nullptr;
};

/* The class factory of a document template: each object a container creates is a new
 * document of the template, with a hidden frame and view. */
class COleTemplateServer : public COleObjectFactory {
    DECLARE_DYNAMIC(COleTemplateServer)
public:
    COleTemplateServer();
    ~COleTemplateServer() override;

    /* Ties the template to the class id (the template's m_pAttachedFactory becomes
     * this factory). The ProgID is the template's registry type id. */
    void ConnectTemplate(REFCLSID clsid, CDocTemplate *pDocTemplate, BOOL bMultiInstance);
    /* Writes the registry entries of the template's document type as a server of
     * the kind nAppType (see the .cpp file for the keys). rglpszRegister and
     * rglpszOverwrite, when given, are null-ended lists of further entries
     * "key\0value" (key below HKEY_CLASSES_ROOT, "%1" standing for the class id in
     * braces, "%2" for the ProgID, "%3" for the program's path): the first are added
     * when missing, the second always written. FALSE when an entry could not be
     * written. */
    BOOL UpdateRegistry(OLE_APPTYPE nAppType = OAT_INPLACE_SERVER, LPCSTR const *rglpszRegister = nullptr,
                        LPCSTR const *rglpszOverwrite = nullptr);
    BOOL UpdateRegistry(BOOL bRegister) override;
    CDocTemplate *GetDocTemplate() const { return m_pDocTemplate; }

protected:
    CCmdTarget *OnCreateObject() override;
    CDocTemplate *m_pDocTemplate = nullptr;
};

/* The stream of the container's storage that holds a server document's archive. */
#define CLS_OLE_NATIVE_STREAM "Contents"

/* ==== Data sources and data objects ========================================================= */

/* Data offered to others: on the OLE clipboard, in a drag, or as a server item's
 * formats. Each format is either cached (the data is given now) or delay-rendered
 * (OnRender... is asked when a receiver wants it).
 *
 * Lifetime: a data source made with new is owned by its creator until SetClipboard
 * or DoDragDrop, which hand it to OLE: it is deleted when the last receiver lets go.
 * A data source that belongs to another object (a server item's) is never handed on. */
class COleDataSource : public CCmdTarget {
    DECLARE_DYNAMIC(COleDataSource)
public:
    COleDataSource();
    ~COleDataSource() override;

    /* The data source takes ownership of the data. lpFormatEtc (may be null) gives the
     * aspect and index; the medium kind comes from the data. */
    void CacheGlobalData(CLIPFORMAT cfFormat, HGLOBAL hGlobal, LPFORMATETC lpFormatEtc = nullptr);
    void CacheData(CLIPFORMAT cfFormat, LPSTGMEDIUM lpStgMedium, LPFORMATETC lpFormatEtc = nullptr);
    /* Offers the format without data: OnRenderData is asked on demand (for the media
     * of lpFormatEtc->tymed, global memory by default). */
    void DelayRenderData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);
    /* As DelayRenderData, offered in a stream or global memory. */
    void DelayRenderFileData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);
    /* Drops every format (and frees the cached data). */
    void Empty();
    int GetFormatCount() const;

    /* Puts the data source on the OLE clipboard; OLE owns it from now on. Raises
     * COleException when the clipboard refuses it (the data source is then deleted). */
    void SetClipboard();
    /* Renders everything onto the system clipboard, so that it survives the program. */
    static void FlushClipboard();
    /* The data source of this program that is on the clipboard, or null. */
    static COleDataSource *GetClipboardOwner();
    /* Runs a drag with the data; OLE owns the data source from the start (it is
     * deleted when the drag and every receiver are done). Answers the effect the
     * target chose, DROPEFFECT_NONE when cancelled. */
    DROPEFFECT DoDragDrop(DWORD dwEffects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK,
                          LPCRECT lpRectStartDrag = nullptr);

    /* The data source as an IDataObject (with a reference when bAddRef). */
    IDataObject *GetDataObject(BOOL bAddRef = TRUE);

    /* Delay rendering: the default of OnRenderData asks OnRenderGlobalData for global
     * memory, then OnRenderFileData for a stream (given as global memory when that was
     * asked for). TRUE when rendered. */
    virtual BOOL OnRenderData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium);
    /* *phGlobal null: allocate; else write into that block (GetDataHere). */
    virtual BOOL OnRenderGlobalData(LPFORMATETC lpFormatEtc, HGLOBAL *phGlobal);
    virtual BOOL OnRenderFileData(LPFORMATETC lpFormatEtc, CFile *pFile);
    /* A receiver sets data; the default refuses. */
    virtual BOOL OnSetData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium, BOOL bRelease);

    /* IDataObject's work, for owners that answer on the data source's behalf. */
    HRESULT ClsGetData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium);
    HRESULT ClsGetDataHere(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium);
    HRESULT ClsQueryGetData(LPFORMATETC lpFormatEtc);
    HRESULT ClsSetData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium, BOOL bRelease);
    /* The formats offered (for GetData), with the extra ones first. */
    HRESULT ClsEnumFormatEtc(IEnumFORMATETC **ppEnum, const FORMATETC *pExtra = nullptr, int nExtra = 0);

protected:
    struct Entry {
        FORMATETC fe;
        STGMEDIUM med;  // tymed TYMED_NULL: delay-rendered in the media of fe.tymed
    };
    /* The entry that serves the request (same format, aspect and index, a medium in
     * common), or null; *pscNoMatch says why not. */
    Entry *Lookup(LPFORMATETC lpFormatEtc, SCODE *pscNoMatch = nullptr);
    /* Replaces the entry of the same format, aspect and index, or adds one. */
    void SetEntry(const FORMATETC &fe, const STGMEDIUM &med);
    std::vector<Entry> m_entries;

private:
    friend class ClsDataObject;
    class ClsDataObject *m_pDataObject;
    static COleDataSource *s_pClipboardOwner;
};

/* Reads an IDataObject: the clipboard's, a drop's, any other. */
class COleDataObject {
public:
    COleDataObject();
    ~COleDataObject();
    COleDataObject(const COleDataObject &) = delete;
    COleDataObject &operator=(const COleDataObject &) = delete;

    /* Takes the data object (its reference is released on Release when bAutoRelease). */
    void Attach(IDataObject *lpDataObject, BOOL bAutoRelease = TRUE);
    IDataObject *Detach();
    void Release();
    /* The OLE clipboard's data object; FALSE when there is none. */
    BOOL AttachClipboard();
    BOOL IsAttached() const { return m_lpDataObject != nullptr; }
    IDataObject *GetIDataObject(BOOL bAddRef);

    /* Walks the formats offered. */
    void BeginEnumFormats();
    BOOL GetNextFormat(LPFORMATETC lpFormatEtc);
    /* lpFormatEtc (may be null) narrows the aspect, index and media; the default asks
     * for content in any medium. */
    BOOL IsDataAvailable(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);
    BOOL GetData(CLIPFORMAT cfFormat, LPSTGMEDIUM lpStgMedium, LPFORMATETC lpFormatEtc = nullptr);
    /* The data in global memory (a copy that the caller frees), or null. */
    HGLOBAL GetGlobalData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);
    /* The data as a file the caller deletes (a stream, or global memory read through
     * a stream), or null. */
    CFile *GetFileData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);

private:
    IDataObject *m_lpDataObject = nullptr;
    BOOL m_bAutoRelease = TRUE;
    IEnumFORMATETC *m_lpEnumFormat = nullptr;
};

/* Lets a window receive drops. Register ties it to the window (RegisterDragDrop);
 * Revoke, which the destructor calls, unties it; revoke before the window is
 * destroyed. The On... handlers are the window's say in the drag; the defaults accept
 * nothing. Points are in the window's client coordinates. */
class COleDropTarget : public CCmdTarget {
    DECLARE_DYNAMIC(COleDropTarget)
public:
    COleDropTarget();
    ~COleDropTarget() override;

    /* FALSE when the window already has a drop target or OLE refused it. */
    BOOL Register(CWnd *pWnd);
    virtual void Revoke();
    CWnd *GetWindow() const { return m_pWnd; }
    /* The target as OLE sees it (no reference added); null while not registered. */
    IDropTarget *GetDropTarget() const;

    virtual DROPEFFECT OnDragEnter(CWnd *pWnd, COleDataObject *pDataObject, DWORD dwKeyState, CPoint point);
    virtual DROPEFFECT OnDragOver(CWnd *pWnd, COleDataObject *pDataObject, DWORD dwKeyState, CPoint point);
    virtual BOOL OnDrop(CWnd *pWnd, COleDataObject *pDataObject, DROPEFFECT dropEffect, CPoint point);
    virtual void OnDragLeave(CWnd *pWnd);

private:
    friend class ClsDropTarget;
    CWnd *m_pWnd = nullptr;
    class ClsDropTarget *m_pTarget = nullptr;
};

/* ==== Documents and items =================================================================== */

/* Something a document keeps a list of: the server items of a server document. */
class CDocItem : public CCmdTarget {
    DECLARE_DYNAMIC(CDocItem)
public:
    ~CDocItem() override;
    class COleDocument *GetDocument() const {
        return m_pDocument;
    }
    /* Is the item blank (nothing to draw)? */
    virtual BOOL IsBlank() const { return FALSE; }

protected:
    CDocItem() = default;
    class COleDocument *m_pDocument = nullptr;
    friend class COleDocument;
    friend class COleServerDoc;
};

/* A document with a list of items; it owns them (deletes them when it goes). */
class COleDocument : public CDocument {
    DECLARE_DYNAMIC(COleDocument)
public:
    COleDocument();
    ~COleDocument() override;

    virtual void AddItem(CDocItem *pItem);
    virtual void RemoveItem(CDocItem *pItem);
    POSITION GetStartPosition() const;
    CDocItem *GetNextItem(POSITION &pos) const;
    COleServerItem *GetNextServerItem(POSITION &pos) const;
    int GetItemCount() const { return static_cast<int>(m_docItemList.GetCount()); }

protected:
    CPtrList m_docItemList;
};

/* A document that can be linked to. Links are not served by this class library: it
 * keeps the place of the linking protocol for its server documents. */
class COleLinkingDoc : public COleDocument {
    DECLARE_DYNAMIC(COleLinkingDoc)
public:
    COleLinkingDoc();
    ~COleLinkingDoc() override;

    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(LPCSTR lpszPathName) override;
    BOOL OnSaveDocument(LPCSTR lpszPathName) override;
    void OnCloseDocument() override;
};

/* A document served to a container (see the top of this file). */
class COleServerDoc : public COleLinkingDoc {
    DECLARE_DYNAMIC(COleServerDoc)
public:
    COleServerDoc();
    ~COleServerDoc() override;

    // The embedding ----------------------------------------------------------------------
    BOOL IsEmbedded() const { return m_bEmbedded; }
    /* The document's embedded item, made through OnGetEmbeddedItem on first use. */
    COleServerItem *GetEmbeddedItem();
    IOleClientSite *GetClientSite() const { return m_lpClientSite; }
    /* The container's storage of the embedding, or null. */
    IStorage *GetStorage() const { return m_lpRootStg; }
    /* The container's names (SetHostNames): its application and this object. */
    const CString &GetHostName() const { return m_strHostName; }
    const CString &GetHostObjectName() const { return m_strHostObj; }
    /* Tells the container's cache and views that the presentation changed (and that it
     * has the change SetModifiedFlag noted). */
    void NotifyChanged();
    void NotifySaved();
    void NotifyClosed();
    /* Calls OnUpdate of every item but pSender (the default of which NotifyChanged). */
    void UpdateAllItems(COleServerItem *pSender, LPARAM lHint = 0L, CObject *pHint = nullptr,
                        DVASPECT nDrawAspect = DVASPECT_CONTENT);
    /* Asks the container to save the embedding now (IOleClientSite::SaveObject), after
     * sending it a change it has not heard of yet: it saves the presentation with it. */
    BOOL SaveEmbedding();

    // Showing and in place -------------------------------------------------------------------
    /* Is the document active in place (its in-place frame exists)? */
    BOOL IsInPlaceActive() const { return m_pInPlaceFrame != nullptr; }
    /* Is its user interface (menus, bars) active in the container? */
    BOOL IsUIActive() const { return m_bUIActive; }
    COleIPFrameWnd *GetInPlaceFrame() const { return m_pInPlaceFrame; }
    /* Is the view in the in-place frame (moved from its own frame, which is kept)? */
    BOOL IsViewInPlace() const { return m_pOrigParent != nullptr; }
    CWnd *GetOriginalParent() const { return m_pOrigParent; }
    /* Runs the in-place protocol with the container's site (see the top of this file),
     * with the user interface when bUIActivate. FALSE when the container cannot
     * activate in place or a step failed (everything done so far is undone). */
    BOOL ActivateInPlace(BOOL bUIActivate = TRUE);
    /* The item's position and clip rectangles in the container's site window (in
     * place only; empty otherwise). */
    void GetItemPosition(LPRECT lpPosRect) const;
    void GetItemClipRect(LPRECT lpClipRect) const;
    /* The container's zoom: lpSizeNum the position rectangle's size, lpSizeDenom the
     * embedded item's extent in pixels of the screen (both 1 by 1 when either is
     * empty). lpPosRect null: the current position rectangle. TRUE when the zoom is
     * not 100 %. */
    BOOL GetZoomFactor(LPSIZE lpSizeNum = nullptr, LPSIZE lpSizeDenom = nullptr,
                       LPCRECT lpPosRect = nullptr) const;
    /* Asks the container to move the item (IOleInPlaceSite::OnPosRectChange); the
     * container answers with SetObjectRects. */
    void RequestPositionChange(LPCRECT lpPosRect);
    BOOL ScrollContainerBy(CSize sizeScroll);
    BOOL DeactivateAndUndo();
    BOOL DiscardUndoState();

    // Overridables -------------------------------------------------------------------------------
    /* The item the container sees (made with new, automatic deletion on). */
    virtual COleServerItem *OnGetEmbeddedItem() = 0;
    /* The container's Close: deactivates, saves (unless OLECLOSE_NOSAVE, through the
     * container), hides and tells the container the object closed. */
    virtual void OnClose(OLECLOSE dwCloseOption);
    virtual void OnSetHostNames(LPCSTR lpszHost, LPCSTR lpszHostObj);
    /* Open editing: shows or hides the document's frame (and the main frame). */
    virtual void OnShowDocument(BOOL bShow);
    /* A new embedding in the container's storage: OnNewDocument. */
    virtual BOOL OnNewEmbedding(LPSTORAGE lpStorage);
    /* Loads the document from the storage's native stream through Serialize. */
    virtual BOOL OnOpenEmbedding(LPSTORAGE lpStorage);
    /* Writes the document into the storage's native stream through Serialize. */
    virtual BOOL OnSaveEmbedding(LPSTORAGE lpStorage);
    /* Ends the user interface in the container (bars, menus, active object). */
    virtual void OnDeactivateUI(BOOL bUndoable);
    /* Ends in-place activation: the user interface first, then the in-place frame. */
    virtual void OnDeactivate();
    virtual void OnSetItemRects(LPCRECT lpPosRect, LPCRECT lpClipRect);
    virtual BOOL OnReactivateAndUndo();
    virtual void OnFrameWindowActivate(BOOL bActivate);
    virtual void OnDocWindowActivate(BOOL bActivate);
    /* Shows or hides the in-place frame's bars that live in pFrameWnd. */
    virtual void OnShowControlBars(CFrameWnd *pFrameWnd, BOOL bShow);
    virtual void OnResizeBorder(LPCRECT lpRectBorder, LPOLEINPLACEUIWINDOW lpUIWindow, BOOL bFrame);
    /* Makes the in-place frame (the template's in-place frame class, from its in-place
     * resources) as a child of pParentWnd and moves the document's view into it
     * (a new view when there is none). Null on failure. */
    virtual COleIPFrameWnd *CreateInPlaceFrame(CWnd *pParentWnd);
    /* Moves the view back to its frame and destroys the in-place frame. */
    virtual void DestroyInPlaceFrame(COleIPFrameWnd *pFrameWnd);

    // Overrides ----------------------------------------------------------------------------------
    /* Saving an embedded document without a path updates the container. */
    BOOL OnSaveDocument(LPCSTR lpszPathName) override;
    /* Deactivates, tells the container, cuts the container's references and closes. */
    void OnCloseDocument() override;
    /* An embedded document asks nobody: its data goes to the container. */
    BOOL SaveModified() override;
    /* An embedded document closes when its last view goes only when the user closed
     * the window of open editing. */
    void OnChangedViewList() override;
    /* The last reference of the container went: the document closes. */
    void OnFinalRelease() override;
    void RemoveItem(CDocItem *pItem) override;

    /* A change (bModified) is sent to the container once the program is idle and no
     * mouse button is held (OnIdle), all changes made until then in one picture. */
    void SetModifiedFlag(BOOL bModified = TRUE) override;
    /* Sends the change SetModifiedFlag noted (UpdateAllItems). */
    void OnIdle() override;

    /* File Update: the container gets the presentation as it is now (UpdateAllItems) and
     * saves it with the embedding. */
    void OnFileUpdate();
    void OnUpdateFileUpdate(CCmdUI *pCmdUI);

    /* The embedding's IUnknown (no reference added). */
    IUnknown *GetEmbeddingUnknown();
    /* The embedding answers for the document's dispatch interface too. */
    IUnknown *GetControllingUnknown() override;
    /* The class id the container created the object with. */
    CLSID GetServerClassID() const;

protected:
    /* Draws the embedded item into a metafile picture for the container. */
    HRESULT RenderMetafilePicture(LPSTGMEDIUM lpStgMedium);
    /* Draws the embedded item into the container's device context (a container in
     * this process, IViewObject::Draw): its extent onto the rectangle. */
    HRESULT DrawIntoContext(DVASPECT nDrawAspect, HDC hDC, LPCRECTL lprcBounds);
    /* Cuts every reference the container holds on the embedding. */
    void DisconnectEmbedding();
    /* The in-place user interface: active object, border space and bars, menus,
     * focus. */
    BOOL UIActivate();
    /* The first update of the hidden frame, once the document has its data. */
    void SendInitialUpdate();
    /* The short name of the document type (for the container's menus). */
    CString GetShortTypeName() const;

    IOleClientSite *m_lpClientSite = nullptr;
    IStorage *m_lpRootStg = nullptr;
    IOleAdviseHolder *m_lpOleAdviseHolder = nullptr;
    IDataAdviseHolder *m_lpDataAdviseHolder = nullptr;
    IAdviseSink *m_lpViewAdviseSink = nullptr;  // IViewObject::SetAdvise
    DWORD m_dwViewAdviseAspects = 0, m_dwViewAdviseFlags = 0;
    COleServerItem *m_pEmbeddedItem = nullptr;
    CString m_strHostName, m_strHostObj;
    BOOL m_bShownOpen = FALSE;      // open editing told the container (OnShowWindow)
    BOOL m_bFinalRelease = FALSE;   // closing because the container let go
    BOOL m_bClosed = FALSE;         // the container was told the object closed
    BOOL m_bSameAsLoad = TRUE;      // the last save went to the embedding's own storage
    BOOL m_bInitialUpdate = FALSE;  // the hidden frame had its first update
    BOOL m_bChangePending = FALSE;  // changed since the container's last picture
    BOOL m_bIdleKicked = FALSE;     // the message loop was woken for the change
    BOOL m_bDrawingPicture = FALSE; // drawing the presentation for the container

    // In place.
    COleIPFrameWnd *m_pInPlaceFrame = nullptr;
    IOleInPlaceSite *m_lpInPlaceSite = nullptr;
    CWnd *m_pOrigParent = nullptr;  // the view's frame while the view is in place
    DWORD m_dwOrigStyle = 0, m_dwOrigStyleEx = 0;
    BOOL m_bUIActive = FALSE;
    BOOL m_bInDeactivate = FALSE;

private:
    friend class ClsEmbedding;
    friend class COleServerItem;
    friend class COleIPFrameWnd;
    class ClsEmbedding *m_pEmbedding;
    DECLARE_MESSAGE_MAP()
};

/* What the container sees of a server document: its presentation, extent, verbs and
 * data. Items are owned by their document; with automatic deletion the class library
 * deletes them when their document goes. */
class COleServerItem : public CDocItem {
    DECLARE_DYNAMIC(COleServerItem)
public:
    ~COleServerItem() override;

    COleServerDoc *GetDocument() const { return static_cast<COleServerDoc *>(m_pDocument); }
    /* Is this a link's item (not the document's embedded item)? */
    BOOL IsLinkedItem() const;
    const CString &GetItemName() const { return m_strItemName; }
    void SetItemName(LPCSTR lpszItemName) { m_strItemName = lpszItemName; }
    /* The item's further formats (besides the metafile picture). */
    COleDataSource *GetDataSource();
    /* Tells the container the presentation changed. */
    void NotifyChanged(DVASPECT nDrawAspect = DVASPECT_CONTENT);

    /* The metafile picture of the item (CF_METAFILEPICT, TYMED_MFPICT). */
    BOOL GetMetafileData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium);
    /* A storage holding the item's class and its archive ("Embed Source"). */
    BOOL GetEmbedSourceData(LPSTGMEDIUM lpStgMedium);
    /* Fills pDataSource with what a copy of the item offers: the metafile picture,
     * the embed source, the object descriptor and the item's own formats. */
    void GetClipboardData(COleDataSource *pDataSource, BOOL bIncludeLink = FALSE, LPPOINT lpOffset = nullptr,
                          LPSIZE lpSize = nullptr);
    /* Puts a copy of the item on the OLE clipboard (rendered now). */
    void CopyToClipboard(BOOL bIncludeLink = FALSE);

    // Overridables -------------------------------------------------------------------------------
    /* Draws the presentation on pDC, whose window origin is 0,0 and whose window
     * extent is rSize (the extent in 0.01 mm) when drawn for the container. */
    virtual BOOL OnDraw(CDC *pDC, CSize &rSize) = 0;
    /* The aspect's drawing; the default draws the content aspect with OnDraw. */
    virtual BOOL OnDrawEx(CDC *pDC, DVASPECT nDrawAspect, CSize &rSize);
    /* The item's size in 0.01 mm: the default answers m_sizeExtent for the content
     * aspect when it is not empty; FALSE otherwise. */
    virtual BOOL OnGetExtent(DVASPECT nDrawAspect, CSize &rSize);
    /* The container sets the size; the default keeps it for the content aspect. */
    virtual BOOL OnSetExtent(DVASPECT nDrawAspect, const CSize &size);
    /* Carries out a verb: OLEIVERB_PRIMARY and OLEIVERB_SHOW show the item (in place
     * when the container can), OLEIVERB_OPEN and verb 1 open it in its own window,
     * OLEIVERB_HIDE hides it, OLEIVERB_UIACTIVATE and OLEIVERB_INPLACEACTIVATE
     * activate it in place (raising COleException OLEOBJ_S_CANNOT_DOVERB_NOW when that
     * is not possible), other positive verbs do the primary verb and other negative
     * ones raise COleException E_NOTIMPL. */
    virtual void OnDoVerb(LONG iVerb);
    virtual void OnShow();
    virtual void OnOpen();
    virtual void OnHide();
    /* The document changed; the default tells the container (NotifyChanged). */
    virtual void OnUpdate(COleServerItem *pSender, LPARAM lHint, CObject *pHint, DVASPECT nDrawAspect);
    /* Delay rendering of the item's own formats (GetDataSource). */
    virtual BOOL OnRenderData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium);
    virtual BOOL OnRenderGlobalData(LPFORMATETC lpFormatEtc, HGLOBAL *phGlobal);
    virtual BOOL OnRenderFileData(LPFORMATETC lpFormatEtc, CFile *pFile);
    virtual BOOL OnSetData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium, BOOL bRelease);
    /* The item's data in an archive (the embed source); the default writes nothing. */
    void Serialize(CArchive &ar) override;
    /* Deletes the item when automatic deletion is on. */
    void OnFinalRelease() override;

    CSize m_sizeExtent;  // 0.01 mm; empty: not known
    BOOL m_bAutoDelete;

protected:
    COleServerItem(COleServerDoc *pServerDoc, BOOL bAutoDelete);

private:
    CString m_strItemName;
    COleDataSource *m_pDataSource = nullptr;
};

/* ==== The in-place frame ====================================================================== */

/* The hatched border around an item active in place, with handles that resize it.
 * It covers its frame's whole client area behind the view and takes a border of its
 * handle size off every side in the layout. */
class COleResizeBar : public CControlBar {
    DECLARE_DYNAMIC(COleResizeBar)
public:
    COleResizeBar();
    ~COleResizeBar() override;

    BOOL Create(CWnd *pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE, UINT nID = AFX_IDW_RESIZE_BAR);
    /* The border's width on each side. */
    int GetBorderWidth() const;
    /* The rectangle inside the border (the item), in the bar's client coordinates. */
    CRect GetInsideRect() const;

    void OnUpdateCmdUI(CFrameWnd *pTarget, BOOL bDisableIfNoHndler) override;
    void DoPaint(CDC *pDC) override;

    LRESULT OnSizeParentResize(WPARAM wParam, LPARAM lParam);
    BOOL OnSetCursor(CWnd *pWnd, UINT nHitTest, UINT message);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC *pDC);

protected:
    CRectTracker m_tracker;

    DECLARE_MESSAGE_MAP()
};

/* The frame of a document active in place: a child of the container's site window
 * that holds the view (AFX_IDW_PANE_FIRST) and a resize bar. Its bars for the
 * container live in m_pMainFrame (the container's frame) and m_pDocFrame (the
 * container's document window, when the container has one), wrappers that a derived
 * frame may replace with its own (deleting the one it found). */
class COleIPFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(COleIPFrameWnd)
public:
    COleIPFrameWnd();
    ~COleIPFrameWnd() override;

    /* Makes the bars in the container's windows; TRUE when done. The default makes
     * none. */
    virtual BOOL OnCreateControlBars(CFrameWnd *pWndFrame, CFrameWnd *pWndDoc);
    /* The container moved or clipped the item: stores the rectangles and lays the frame
     * out (once; a layout pass already running is not re-entered). */
    virtual void RepositionFrame(LPCRECT lpPosRect, LPCRECT lpClipRect);
    /* The in-place layout: the bars inside the frame take their room around the view,
     * which gets the position rectangle; the frame covers that and is clipped to the
     * clip rectangle. */
    void RecalcLayout(BOOL bNotify = TRUE) override;
    BOOL PreTranslateMessage(MSG *pMsg) override;
    BOOL PreCreateWindow(CREATESTRUCT &cs) override;

    /* The position and clip rectangles of the item in the site window. */
    const CRect &GetPositionRect() const { return m_rectPos; }
    const CRect &GetClipRect() const { return m_rectClip; }
    COleServerDoc *GetServerDoc() const { return m_pServerDoc; }

    int OnCreate(LPCREATESTRUCT lpcs);
    void OnDestroy();
    LRESULT OnRecalcParent(WPARAM wParam, LPARAM lParam);
    LRESULT OnSizeChild(WPARAM wParam, LPARAM lParam);
    LRESULT OnIdleUpdateCmdUIInPlace(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetMessageStringInPlace(WPARAM wParam, LPARAM lParam);
    void OnContextHelp();
    void OnUpdateContextHelp(CCmdUI *pCmdUI);

    // What the document's in-place activation keeps here.
    CFrameWnd *m_pMainFrame = nullptr;  // wrapper of the container's frame window
    CFrameWnd *m_pDocFrame = nullptr;   // wrapper of its document window, or null
    IOleInPlaceFrame *m_lpFrame = nullptr;
    IOleInPlaceUIWindow *m_lpDocFrame = nullptr;
    OLEINPLACEFRAMEINFO m_frameInfo;
    HMENU m_hSharedMenu = nullptr;
    HOLEMENU m_hOleMenu = nullptr;
    OLEMENUGROUPWIDTHS m_menuWidths;
    CRect m_rectPos, m_rectClip;
    BOOL m_bInsideRecalc = FALSE;
    HACCEL m_hAccelInPlace = nullptr;  // the template's in-place accelerators

protected:
    friend class COleServerDoc;
    /* The in-place layout (see RecalcLayout); the bars and the view are moved only
     * when bMoveBarsAndView, the frame itself always. */
    void LayoutInPlace(BOOL bMoveBarsAndView);
    /* Builds the shared menu from the container's groups and the in-place menu of the
     * template (its pop-ups in the edit, object and help groups: a separator at the
     * top level moves on to the next group). */
    BOOL BuildSharedMenu(HMENU hMenuInPlace);
    void DestroySharedMenu();
    /* Destroys what this program made in the container's windows and frees the
     * wrappers. */
    void ReleaseContainerFrames();

    COleServerDoc *m_pServerDoc = nullptr;
    std::vector<HMENU> m_sharedPopups;  // the template's pop-ups put into the shared menu
    std::vector<HWND> m_barsHidden;     // bars hidden when the user interface went
    CRect m_rectViewBorder;             // the view's border around its client area

    DECLARE_MESSAGE_MAP()
};

/* A wrapper of a container's frame or document window (a window of another process),
 * so that bars can dock in it: its layout asks the container for border space
 * (RequestBorderSpace, SetBorderSpace) and places the bars in it. */
class COleCntrFrameWnd : public CFrameWnd {
    DECLARE_DYNAMIC(COleCntrFrameWnd)
public:
    explicit COleCntrFrameWnd(COleIPFrameWnd *pInPlaceFrame);
    ~COleCntrFrameWnd() override;

    /* The container's window that this wraps (Attach; never subclassed or
     * destroyed); the container's UI window interface that negotiates for it. */
    BOOL AttachContainer(HWND hWnd, IOleInPlaceUIWindow *lpUIWindow);
    /* Takes over the container's window and interface from another wrapper (which is
     * left empty, to be deleted): how a frame puts a wrapper of its own class in place
     * of the one the class library made. */
    BOOL AttachContainerFrom(COleCntrFrameWnd *pOther);
    /* Destroys the windows this program made inside the container's window, unties
     * the wrapper and returns the container's window. */
    HWND DetachContainer();

    void RecalcLayout(BOOL bNotify = TRUE) override;
    BOOL NegotiateBorderSpace(UINT nBorderCmd, LPRECT lpRectBorder) override;
    void PostNcDestroy() override;
    COleIPFrameWnd *GetInPlaceFrame() const { return m_pInPlaceFrame; }
    /* The border space taken last (SetBorderSpace). */
    const CRect &GetBorderTaken() const { return m_rectBorderTaken; }
    /* Runs a layout pass that was put off to idle time (DelayRecalcLayout). */
    void ClsIdleLayout();

protected:
    COleIPFrameWnd *m_pInPlaceFrame;
    IOleInPlaceUIWindow *m_lpUIWindow = nullptr;
    CRect m_rectBorderTaken;
    BOOL m_bBorderSet = FALSE;
};

#endif
