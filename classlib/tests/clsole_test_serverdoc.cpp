// The OLE classes in this process: a server document's embedding and the in-place frame's layout.
#include "classlib/tests/clsole_test.h"

using namespace clsoletest;

// ==== In this process: a server document's embedding =====================================================

namespace {

// Plays the container for a small server document: it asks for COM interfaces, stores and loads
// the document, takes its picture and listens for notifications. A document starts with one
// reference from its creation. The tests take interfaces, drop that reference, and expect the last
// interface released to close the document and destroy its item. The counters g_miniDocs and
// g_miniItems and the OLE lock count show whether that happened, so each test has to leave them at
// zero. The second half checks window geometry: the in-place frame around a view, and the bars
// that borrow border space from a container's window.
const CLSID kMiniClsid = {0x8d3c5e23, 0x4b7a, 0x4c19, {0x9e, 0x62, 0x0c, 0x1d, 0x2b, 0x3a, 0x4f, 0x59}};
// Written low byte first, the value gives the bytes 4D 49 4E 49, which read as those letters in
// the stream.
const DWORD kMiniMagic = 0x494E494Du;  // "MINI"
int g_miniDocs = 0, g_miniItems = 0;

// A document of one colour and one text, just enough content to see whether creating, storing,
// loading and clearing work.
class CMiniDoc : public COleServerDoc {
public:
    CMiniDoc() { ++g_miniDocs; }
    ~CMiniDoc() override { --g_miniDocs; }
    COleServerItem *OnGetEmbeddedItem() override;
    // The values are set after the base call, so nothing the base clears can wipe them. They also
    // differ from the emptied state, which lets a test tell a new document from a cleared one.
    BOOL OnNewDocument() override {
        if (!COleServerDoc::OnNewDocument()) return FALSE;
        colour = RGB(200, 0, 0);
        text = "mini";
        return TRUE;
    }
    // Black and an empty text are the state that a failed load must leave behind.
    void DeleteContents() override {
        colour = RGB(0, 0, 0);
        text.Empty();
    }
    // Both directions must keep the order magic, colour, text. MiniNative builds the same layout
    // by hand, so a change here needs one there.
    void Serialize(CArchive &ar) override {
        if (ar.IsStoring()) {
            ar << kMiniMagic << static_cast<DWORD>(colour) << text;
            return;
        }
        DWORD magic = 0, c = 0;
        ar >> magic;
        // Foreign data is turned away before any member is touched. Through IPersistStorage the
        // container sees this exception as STG_E_OLDFORMAT.
        if (magic != kMiniMagic) AfxThrowArchiveException(CArchiveException::badSchema);
        ar >> c >> text;
        // The colour is taken over only after the text has been read, so an archive that ends
        // early throws before this line.
        colour = c;
    }
    // Sets only the pointer, without telling the template about the document. The clipboard test
    // uses it to lead the document to its class id.
    void SetTemplate(CDocTemplate *p) { m_pDocTemplate = p; }
    COLORREF colour = RGB(0, 0, 0);
    CString text;
};

// The one item of a mini document. It draws two coloured halves, offers a text next to its
// picture, and is destroyed together with the document.
class CMiniItem : public COleServerItem {
public:
    explicit CMiniItem(CMiniDoc *pDoc) : COleServerItem(pDoc, TRUE) {
        ++g_miniItems;
        // The extent is in hundredths of a millimetre, so this is 40 by 20 mm.
        m_sizeExtent = CSize(4000, 2000);
        // Whatever the item's data source holds is offered besides the metafile picture.
        GetDataSource()->CacheGlobalData(CF_TEXT, GlobalText("mini item"));
    }
    ~CMiniItem() override { --g_miniItems; }
    BOOL OnDraw(CDC *pDC, CSize &rSize) override {
        ++draws;
        lastSize = rSize;
        // Imitates a document that changes its own state while it is drawn, which must not set off
        // an endless run of new pictures.
        if (marksWhenDrawn) GetDocument()->SetModifiedFlag();
        // Left half the document's colour, right half blue, in the extent's units.
        CBrush left(static_cast<CMiniDoc *>(GetDocument())->colour), right(RGB(0, 0, 255));
        // FillRect leaves out the right edge, so two rectangles that share rSize.cx / 2 meet
        // without gap or overlap. At a width of 6000 the colour changes at 3000.
        pDC->FillRect(CRect(0, 0, rSize.cx / 2, rSize.cy), &left);
        pDC->FillRect(CRect(rSize.cx / 2, 0, rSize.cx, rSize.cy), &right);
        return TRUE;
    }
    // The item has no data of its own: what is stored for the embedding is the document.
    void Serialize(CArchive &ar) override { GetDocument()->Serialize(ar); }
    int draws = 0;
    CSize lastSize;
    bool marksWhenDrawn = false;
};

// Makes a new item at each call. The document calls it when the item is first needed and then
// keeps that one, which is why g_miniItems is 1 after the item has been asked for.
COleServerItem *CMiniDoc::OnGetEmbeddedItem() { return new CMiniItem(this); }

// A container's object of one interface I (iid) that lives on the stack: its count only
// shows that the document let it go.
template <class I, const IID &iid>
class StackObject : public I {
public:
    // Answers to IUnknown and the one interface only. A refused query must also set the pointer to
    // null, as COM requires.
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
        if (riid == IID_IUnknown || riid == iid) {
            *ppv = static_cast<I *>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++ref; }
    STDMETHODIMP_(ULONG) Release() override { return --ref; }
    // The count starts at 1 for the test itself, so a value of 1 at the end means that each
    // reference taken was given back.
    ULONG ref = 1;
};

// Stands for the container's cache and its other listeners, and counts the notifications by kind.
class CountingSink final : public StackObject<IAdviseSink, IID_IAdviseSink> {
public:
    STDMETHODIMP_(void) OnDataChange(FORMATETC *fe, STGMEDIUM *med) override {
        ++dataChanges;
        // Only a notification that brings the metafile along counts as a picture. One without data
        // still raises dataChanges.
        if (fe != nullptr && med != nullptr && fe->cfFormat == CF_METAFILEPICT && med->tymed == TYMED_MFPICT)
            ++pictures;
    }
    STDMETHODIMP_(void) OnViewChange(DWORD, LONG) override { ++viewChanges; }
    STDMETHODIMP_(void) OnRename(IMoniker *) override {}
    STDMETHODIMP_(void) OnSave() override { ++saves; }
    STDMETHODIMP_(void) OnClose() override { ++closes; }
    int dataChanges = 0, pictures = 0, saves = 0, closes = 0, viewChanges = 0;
};

// With a null name StgCreateDocfile makes a temporary file, and STGM_DELETEONRELEASE removes it
// with the last reference. The result is null when it cannot be created.
IStorage *NewMemoryStorage() {
    IStorage *stg = nullptr;
    ::StgCreateDocfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_DELETEONRELEASE, 0,
                       &stg);
    return stg;
}

// A stream that cannot be opened gives an empty vector, the same as an empty stream. Streams
// inside a storage must be opened for exclusive use.
std::vector<BYTE> StreamBytes(IStorage *stg, const wchar_t *name) {
    std::vector<BYTE> bytes;
    IStream *st = nullptr;
    if (FAILED(stg->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &st))) return bytes;
    BYTE buf[256];
    // Read reports how much it delivered. The loop goes on until that is 0, so streams longer than
    // the 256-byte buffer are read in pieces.
    ULONG got = 0;
    while (SUCCEEDED(st->Read(buf, sizeof buf, &got)) && got > 0) bytes.insert(bytes.end(), buf, buf + got);
    st->Release();
    return bytes;
}

void WriteStream(IStorage *stg, const wchar_t *name, const std::vector<BYTE> &bytes) {
    IStream *st = nullptr;
    // A fatal check returns only from this helper. The test is marked as failed, but its caller
    // goes on.
    ASSERT_EQ(stg->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &st), S_OK);
    ULONG n = 0;
    st->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &n);
    st->Release();
}

// The mini document's archive from its layout: magic, colour, then the string.
std::vector<BYTE> MiniNative(COLORREF colour, const std::string &text) {
    // Built without the archive class, so a shared mistake in writing and reading would show.
    // RGB(10, 20, 30) with "mini" gives 4D 49 4E 49, then 0A 14 1E 00, then 04 and the four
    // letters, 13 bytes in all.
    std::vector<BYTE> d;
    for (uint32_t v : {static_cast<uint32_t>(kMiniMagic), static_cast<uint32_t>(colour)})
        for (int i = 0; i < 4; ++i) d.push_back(static_cast<BYTE>(v >> (8 * i)));
    // The length takes one byte, so this form fits short texts only.
    d.push_back(static_cast<BYTE>(text.size()));
    d.insert(d.end(), text.begin(), text.end());
    return d;
}

// A document as the factory hands it out: the container holds the only reference.
template <class T>
T *QueryDoc(CMiniDoc *pDoc, REFIID riid) {
    // The returned interface carries a reference that the caller must release. When the document
    // refuses the interface, the result is null.
    T *p = nullptr;
    pDoc->GetEmbeddingUnknown()->QueryInterface(riid, reinterpret_cast<void **>(&p));
    return p;
}

// Asks for each interface a container may want, then releases the last reference and checks that
// nothing is left.
TEST(OleServerDocument, EmbeddingAnswersTheContainersInterfacesAndGoesWithTheLastReference) {
    ASSERT_TRUE(OleReady());
    auto *pDoc = new CMiniDoc;
    const IID iids[] = {IID_IUnknown,    IID_IOleObject,        IID_IDataObject, IID_IPersistStorage,
                        IID_IPersist,    IID_IOleInPlaceObject, IID_IOleWindow,  IID_IOleInPlaceActiveObject,
                        IID_IViewObject, IID_IViewObject2};
    IUnknown *pUnk = nullptr;
    // A reference must be held from outside before the creation's one is dropped, or the document
    // would go away on the next line.
    ASSERT_EQ(pDoc->GetEmbeddingUnknown()->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&pUnk)),
              S_OK);
    pDoc->InternalRelease();  // the creation's reference
    for (const IID &iid : iids) {
        void *p = nullptr;
        EXPECT_EQ(pUnk->QueryInterface(iid, &p), S_OK);
        // One identity.
        IUnknown *pBack = nullptr;
        // COM requires that each interface of an object gives the same IUnknown pointer.
        // Containers compare those pointers to recognise an object.
        static_cast<IUnknown *>(p)->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&pBack));
        EXPECT_EQ(pBack, pUnk);
        pBack->Release();
        static_cast<IUnknown *>(p)->Release();
    }
    void *pNone = nullptr;
    EXPECT_EQ(pUnk->QueryInterface(IID_IOleCache, &pNone), E_NOINTERFACE);
    // Asking for the item makes it exist, which the count on the next line relies on.
    EXPECT_EQ(pDoc->GetEmbeddedItem() != nullptr, true);
    EXPECT_EQ(g_miniItems, 1);
    // A living document holds one lock on the program, so a server that a container started does
    // not end while the document is in use.
    EXPECT_EQ(AfxOleGetLockCount(), 1);
    // Closing happens inside this call, so the counters can be checked at once without handling
    // messages.
    EXPECT_EQ(pUnk->Release(), 0u);
    // The document closed and went, its item with it, and its lock.
    EXPECT_EQ(g_miniDocs, 0);
    EXPECT_EQ(g_miniItems, 0);
    EXPECT_EQ(AfxOleGetLockCount(), 0);
}

// A document with automation enabled and an empty dispatch map.
class CAutoDoc : public CMiniDoc {
public:
    CAutoDoc() { EnableAutomation(); }
};

TEST(OleServerDocument, AutomatedDocumentAnswersIDispatchAsPartOfItsEmbedding) {
    ASSERT_TRUE(OleReady());
    {  // Without automation the embedding has no dispatch interface.
        auto *pPlain = new CMiniDoc;
        // Starting from a value other than null shows that the refused query really writes null
        // into the pointer.
        void *p = reinterpret_cast<void *>(1);
        EXPECT_EQ(pPlain->GetEmbeddingUnknown()->QueryInterface(IID_IDispatch, &p), E_NOINTERFACE);
        EXPECT_EQ(p, nullptr);
        // No reference was taken here, so this drops the one from creation. The 0 shows that the
        // embedding and the document share one count.
        EXPECT_EQ(pPlain->GetEmbeddingUnknown()->Release(), 0u);
    }
    auto *pDoc = new CAutoDoc;
    IDispatch *pDisp = QueryDoc<IDispatch>(pDoc, IID_IDispatch);
    ASSERT_NE(pDisp, nullptr);
    // GetIDispatch(FALSE) adds no reference, as the count of 0 at the final release confirms.
    EXPECT_EQ(pDisp, pDoc->GetIDispatch(FALSE));
    pDoc->InternalRelease();  // the creation's reference: the container's is the only one
    // One identity with the embedding, both ways.
    IUnknown *pUnk = nullptr;
    ASSERT_EQ(pDisp->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&pUnk)), S_OK);
    // The dispatch interface must not bring an identity of its own: from either interface the
    // container has to get back to the same object.
    EXPECT_EQ(pUnk, pDoc->GetEmbeddingUnknown());
    IOleObject *pOle = nullptr;
    ASSERT_EQ(pDisp->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&pOle)), S_OK);
    IDispatch *pBack = nullptr;
    ASSERT_EQ(pOle->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&pBack)), S_OK);
    EXPECT_EQ(pBack, pDisp);
    pBack->Release();
    pOle->Release();
    pUnk->Release();
    // The map is empty: no name is known and no member can be called.
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"Draw")};
    // It starts at 0 so that DISPID_UNKNOWN, which is -1, can only come from the call.
    DISPID id = 0;
    EXPECT_EQ(pDisp->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    EXPECT_EQ(pDisp->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    // Its last reference closes the document as the embedding's does.
    EXPECT_EQ(pDisp->Release(), 0u);
    EXPECT_EQ(g_miniDocs, 0);
    EXPECT_EQ(AfxOleGetLockCount(), 0);
}

// Takes a document through new, save, save a copy and load, then feeds it damaged storages. The
// stored bytes are compared with MiniNative and not merely read back.
TEST(OleServerDocument, StorageKeepsTheNativeDataAndRefusesDamagedData) {
    ASSERT_TRUE(OleReady());
    IStorage *stg = NewMemoryStorage();
    ASSERT_NE(stg, nullptr);
    {
        auto *pDoc = new CMiniDoc;
        auto *ps = QueryDoc<IPersistStorage>(pDoc, IID_IPersistStorage);
        pDoc->InternalRelease();
        ASSERT_EQ(ps->InitNew(stg), S_OK);
        // A document accepts a storage once. A second InitNew is refused and must not reset it.
        EXPECT_EQ(ps->InitNew(stg), CO_E_ALREADYINITIALIZED);
        EXPECT_EQ(pDoc->text, CString("mini"));
        pDoc->colour = RGB(10, 20, 30);
        pDoc->SetModifiedFlag(TRUE);
        EXPECT_EQ(ps->IsDirty(), S_OK);
        ASSERT_EQ(ps->Save(stg, TRUE), S_OK);
        // Save alone does not finish the job: the modified flag is checked after SaveCompleted. A
        // null storage means that the document goes on with the one it has.
        ASSERT_EQ(ps->SaveCompleted(nullptr), S_OK);
        EXPECT_EQ(ps->IsDirty(), S_FALSE);
        // A copy saved elsewhere leaves the document modified.
        pDoc->SetModifiedFlag(TRUE);
        IStorage *copy = NewMemoryStorage();
        // FALSE says that this is not the document's own storage, so writing there must not count
        // as having saved the document.
        ASSERT_EQ(ps->Save(copy, FALSE), S_OK);
        ASSERT_EQ(ps->SaveCompleted(nullptr), S_OK);
        EXPECT_EQ(ps->IsDirty(), S_OK);
        EXPECT_EQ(StreamBytes(copy, L"Contents"), MiniNative(RGB(10, 20, 30), "mini"));
        copy->Release();
        // The last reference closes the document, which has to let go of stg so that its stream
        // can be opened below.
        ps->Release();
    }
    EXPECT_EQ(StreamBytes(stg, L"Contents"), MiniNative(RGB(10, 20, 30), "mini"));
    // The loaded document holds what was saved.
    {
        auto *pDoc = new CMiniDoc;
        auto *ps = QueryDoc<IPersistStorage>(pDoc, IID_IPersistStorage);
        pDoc->InternalRelease();
        ASSERT_EQ(ps->Load(stg), S_OK);
        EXPECT_EQ(pDoc->colour, RGB(10, 20, 30));
        EXPECT_EQ(pDoc->text, CString("mini"));
        EXPECT_EQ(ps->IsDirty(), S_FALSE);
        ps->Release();
    }
    // Damaged data: a clear status and an empty document, never half of one.
    std::vector<BYTE> good = MiniNative(RGB(1, 2, 3), "abcdef");
    std::vector<BYTE> wrongMagic = good;
    // One changed byte is enough to make the magic number wrong while the rest stays readable.
    wrongMagic[0] ^= 0xFF;
    // The good data has 15 bytes: 4 of magic, 4 of colour, 1 of length and 6 letters. Cut to 9,
    // the length promises 6 letters and none follow. Cut by 2, it promises 6 and only 4 are there.
    const struct {
        const char *name;
        std::vector<BYTE> bytes;
        // Tells an empty stream from one that does not exist, since both have no bytes but must
        // give different statuses.
        bool writeStream;
        HRESULT hr;
    } cases[] = {
        {"truncated", std::vector<BYTE>(good.begin(), good.begin() + 9), true, STG_E_READFAULT},
        {"string past the end", std::vector<BYTE>(good.begin(), good.end() - 2), true, STG_E_READFAULT},
        {"wrong magic", wrongMagic, true, STG_E_OLDFORMAT},
        {"empty", {}, true, STG_E_READFAULT},
        {"no stream", {}, false, STG_E_FILENOTFOUND},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        IStorage *bad = NewMemoryStorage();
        if (c.writeStream) WriteStream(bad, L"Contents", c.bytes);
        auto *pDoc = new CMiniDoc;
        // A colour other than black, so that the check after the load proves that the document was
        // really cleared.
        pDoc->colour = RGB(9, 9, 9);
        auto *ps = QueryDoc<IPersistStorage>(pDoc, IID_IPersistStorage);
        pDoc->InternalRelease();
        EXPECT_EQ(ps->Load(bad), c.hr);
        EXPECT_EQ(pDoc->colour, RGB(0, 0, 0));
        EXPECT_TRUE(pDoc->text.IsEmpty());
        // After a failed load the document must not hold on to the damaged storage.
        EXPECT_EQ(pDoc->GetStorage(), nullptr);
        ps->Release();
        bad->Release();
    }
    EXPECT_EQ(g_miniDocs, 0);
    stg->Release();
}

// Takes the picture along both ways a container has, as a metafile through GetData and directly
// through OleDraw, and checks the pixels of each.
TEST(OleServerDocument, MetafilePictureDrawsTheItemAtItsExtent) {
    ASSERT_TRUE(OleReady());
    auto *pDoc = new CMiniDoc;
    auto *pData = QueryDoc<IDataObject>(pDoc, IID_IDataObject);
    auto *pObj = QueryDoc<IOleObject>(pDoc, IID_IOleObject);
    pDoc->InternalRelease();
    IStorage *stg = NewMemoryStorage();
    auto *ps = QueryDoc<IPersistStorage>(pDoc, IID_IPersistStorage);
    ASSERT_EQ(ps->InitNew(stg), S_OK);
    ps->Release();

    SIZEL size = {0, 0};
    ASSERT_EQ(pObj->GetExtent(DVASPECT_CONTENT, &size), S_OK);
    EXPECT_EQ(size.cx, 4000);
    EXPECT_EQ(size.cy, 2000);
    // Only the content aspect has an extent. Asking for the icon's is an error.
    EXPECT_EQ(pObj->GetExtent(DVASPECT_ICON, &size), E_FAIL);
    SIZEL newSize = {6000, 3000};
    EXPECT_EQ(pObj->SetExtent(DVASPECT_CONTENT, &newSize), S_OK);
    EXPECT_EQ(pObj->GetExtent(DVASPECT_CONTENT, &size), S_OK);
    EXPECT_EQ(size.cx, 6000);

    FORMATETC fe = {CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    EXPECT_EQ(pData->QueryGetData(&fe), S_OK);
    FORMATETC wrongMedium = {CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    // A format that is known but wanted in the wrong medium or aspect gets a status naming that
    // reason.
    EXPECT_EQ(pData->QueryGetData(&wrongMedium), DV_E_TYMED);
    FORMATETC wrongAspect = {CF_METAFILEPICT, nullptr, DVASPECT_ICON, -1, TYMED_MFPICT};
    EXPECT_EQ(pData->QueryGetData(&wrongAspect), DV_E_DVASPECT);
    STGMEDIUM med = {};
    ASSERT_EQ(pData->GetData(&fe, &med), S_OK);
    ASSERT_EQ(med.tymed, static_cast<DWORD>(TYMED_MFPICT));
    auto *pict = static_cast<METAFILEPICT *>(::GlobalLock(med.hMetaFilePict));
    ASSERT_NE(pict, nullptr);
    EXPECT_EQ(pict->mm, MM_ANISOTROPIC);
    // The picture must follow the extent set by the container, 6000 by 3000, and not the 4000 by
    // 2000 the item began with.
    EXPECT_EQ(pict->xExt, 6000);
    EXPECT_EQ(pict->yExt, 3000);
    // Played the way containers play it, into a rectangle of their own.
    testsupport::DibSurface surface(200, 100);
    ::SetMapMode(surface.dc(), MM_ANISOTROPIC);
    ::SetWindowExtEx(surface.dc(), pict->xExt, pict->yExt, nullptr);
    ::SetViewportExtEx(surface.dc(), 200, 100, nullptr);
    ASSERT_TRUE(::PlayMetaFile(surface.dc(), pict->hMF));
    ::SetMapMode(surface.dc(), MM_TEXT);
    // The extent of 6000 by 3000 falls on 200 by 100 pixels, 30 units to a pixel. Column 50 is
    // unit 1500, left of the change at 3000, and column 150 is unit 4500, right of it.
    EXPECT_EQ(surface.pixel(50, 50), RGB(200, 0, 0));
    EXPECT_EQ(surface.pixel(150, 50), RGB(0, 0, 255));
    // The two colours together must fill all 20000 pixels, so a gap at the middle or at an edge
    // would show.
    EXPECT_EQ(surface.count(RGB(200, 0, 0)) + surface.count(RGB(0, 0, 255)), 200 * 100);
    ::GlobalUnlock(med.hMetaFilePict);
    ::ReleaseStgMedium(&med);
    auto *pItem = static_cast<CMiniItem *>(pDoc->GetEmbeddedItem());
    // The item is told the extent it has to fill, not the size in pixels.
    EXPECT_EQ(pItem->lastSize, CSize(6000, 3000));

    // A container in this process draws into its own device context, the extent
    // mapped onto its rectangle; the context's state is left as it was.
    testsupport::DibSurface screen(240, 120);
    // Again 200 by 100 pixels, but moved by (20, 10), so the pixels checked at (70, 60) and (170,
    // 60) match (50, 50) and (150, 50) of the picture.
    RECT bounds = {20, 10, 220, 110};
    ::SetTextColor(screen.dc(), RGB(1, 2, 3));
    ASSERT_EQ(::OleDraw(pObj, DVASPECT_CONTENT, screen.dc(), &bounds), S_OK);
    // The drawing sets up its own mapping in the container's context. Without restoring it,
    // whatever the container draws next would be misplaced.
    EXPECT_EQ(::GetMapMode(screen.dc()), MM_TEXT);
    EXPECT_EQ(::GetTextColor(screen.dc()), RGB(1, 2, 3));
    EXPECT_EQ(screen.pixel(70, 60), RGB(200, 0, 0));
    EXPECT_EQ(screen.pixel(170, 60), RGB(0, 0, 255));
    // Columns 10 and 230 lie outside the rectangle, whose sides are at 20 and 220, and must keep
    // the background.
    EXPECT_EQ(screen.pixel(10, 60), RGB(255, 255, 255));
    EXPECT_EQ(screen.pixel(230, 60), RGB(255, 255, 255));
    EXPECT_EQ(screen.count(RGB(200, 0, 0)) + screen.count(RGB(0, 0, 255)), 200 * 100);
    IViewObject2 *pView = nullptr;
    ASSERT_EQ(pObj->QueryInterface(IID_IViewObject2, reinterpret_cast<void **>(&pView)), S_OK);
    SIZEL viewSize = {};
    EXPECT_EQ(pView->GetExtent(DVASPECT_CONTENT, -1, nullptr, &viewSize), S_OK);
    EXPECT_EQ(viewSize.cx, 6000);
    EXPECT_EQ(viewSize.cy, 3000);
    pView->Release();

    // The item's own format besides the picture, and the formats in the list.
    FORMATETC text = {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    ASSERT_EQ(pData->GetData(&text, &med), S_OK);
    EXPECT_EQ(GlobalString(med.hGlobal), "mini item");
    ::ReleaseStgMedium(&med);
    IEnumFORMATETC *pEnum = nullptr;
    ASSERT_EQ(pData->EnumFormatEtc(DATADIR_GET, &pEnum), S_OK);
    std::vector<CLIPFORMAT> formats;
    FORMATETC f;
    while (pEnum->Next(1, &f, nullptr) == S_OK) formats.push_back(f.cfFormat);
    pEnum->Release();
    // The picture comes first and the data source's own formats follow. Containers commonly take
    // the first format they can use, so the order matters.
    EXPECT_EQ(formats, (std::vector<CLIPFORMAT>{CF_METAFILEPICT, CF_TEXT}));

    pObj->Release();
    pData->Release();
    stg->Release();
    EXPECT_EQ(g_miniDocs, 0);
}

// A new document held by the container's three interfaces only.
struct Embedding {
    // This pointer holds no reference. It is valid only while at least one of the three interfaces
    // is still held.
    CMiniDoc *doc;
    IDataObject *data;
    IOleObject *object;
    IPersistStorage *persist;
};

Embedding NewEmbedding() {
    auto *pDoc = new CMiniDoc;
    Embedding e = {pDoc, QueryDoc<IDataObject>(pDoc, IID_IDataObject), QueryDoc<IOleObject>(pDoc, IID_IOleObject),
                   QueryDoc<IPersistStorage>(pDoc, IID_IPersistStorage)};
    // This comes after the queries, because it would destroy a document that nobody else holds
    // yet.
    pDoc->InternalRelease();
    return e;
}

// Connects one sink for data, one for the object and one for the view, then causes a change, a
// save and a close and counts what each of them hears.
TEST(OleServerDocument, AdvisesTellTheContainerOfChangesSavesAndClosing) {
    ASSERT_TRUE(OleReady());
    auto [pDoc, pData, pObj, ps] = NewEmbedding();
    IStorage *stg = NewMemoryStorage();
    ASSERT_EQ(ps->InitNew(stg), S_OK);

    CountingSink dataSink, oleSink;
    FORMATETC fe = {CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    DWORD dataConn = 0, oleConn = 0;
    // A first picture at once.
    ASSERT_EQ(pData->DAdvise(&fe, ADVF_PRIMEFIRST, &dataSink, &dataConn), S_OK);
    // ADVF_PRIMEFIRST asks for the present picture at once, so the count is 1 before anything has
    // changed.
    EXPECT_EQ(dataSink.pictures, 1);
    ASSERT_EQ(pObj->Advise(&oleSink, &oleConn), S_OK);
    CountingSink viewSink;
    IViewObject *pView = nullptr;
    ASSERT_EQ(pObj->QueryInterface(IID_IViewObject, reinterpret_cast<void **>(&pView)), S_OK);
    ASSERT_EQ(pView->SetAdvise(DVASPECT_CONTENT, 0, &viewSink), S_OK);
    pDoc->colour = RGB(0, 200, 0);
    // UpdateAllItems sends the picture during the call, whereas SetModifiedFlag leaves it for idle
    // time.
    pDoc->UpdateAllItems(nullptr);
    EXPECT_EQ(dataSink.pictures, 2);
    EXPECT_EQ(viewSink.viewChanges, 1);
    // A view has room for one sink, and setting null disconnects it and gives its reference back.
    ASSERT_EQ(pView->SetAdvise(DVASPECT_CONTENT, 0, nullptr), S_OK);
    pView->Release();
    EXPECT_EQ(viewSink.ref, 1u);
    ASSERT_EQ(ps->Save(stg, TRUE), S_OK);
    ASSERT_EQ(ps->SaveCompleted(nullptr), S_OK);
    EXPECT_EQ(oleSink.saves, 1);
    // Verbs without a container window: no in place, and no unknown negative verb.
    EXPECT_EQ(pObj->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, nullptr, nullptr),
              OLEOBJ_S_CANNOT_DOVERB_NOW);
    // An unknown negative verb is an error, while the in-place verb above is only impossible at
    // the moment.
    EXPECT_EQ(pObj->DoVerb(-20, nullptr, nullptr, 0, nullptr, nullptr), E_NOTIMPL);
    EXPECT_FALSE(pDoc->IsInPlaceActive());
    EXPECT_EQ(pObj->Close(OLECLOSE_NOSAVE), S_OK);
    EXPECT_EQ(oleSink.closes, 1);
    pData->DUnadvise(dataConn);
    pObj->Unadvise(oleConn);
    ps->Release();
    pObj->Release();
    pData->Release();
    stg->Release();
    EXPECT_EQ(g_miniDocs, 0);
    // The sinks live on this test's stack, so a reference kept beyond this point would lead to
    // memory that is no longer theirs.
    EXPECT_EQ(dataSink.ref, 1u);
    EXPECT_EQ(oleSink.ref, 1u);
}

// A container's site that counts the pictures its cache had when the object asked to be
// saved.
class SavingSite final : public StackObject<IOleClientSite, IID_IOleClientSite> {
public:
    // Keeps a reference to the sink, which must therefore outlive the site.
    explicit SavingSite(const CountingSink &cache) : cache_(cache) {}
    // Stores nothing. It only notes how many pictures had arrived, which shows whether the new one
    // was sent before the save was requested.
    STDMETHODIMP SaveObject() override {
        picturesAtSave.push_back(cache_.pictures);
        return S_OK;
    }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker **ppmk) override {
        *ppmk = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetContainer(IOleContainer **ppContainer) override {
        *ppContainer = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }
    std::vector<int> picturesAtSave;

private:
    const CountingSink &cache_;
};

// The wake-up messages the document left in this thread's queue, taken out.
int TakeKicks() {
    // The window value -1 restricts PeekMessage to messages posted to the thread itself, and the
    // range of one message leaves the others in the queue.
    int n = 0;
    MSG msg;
    while (::PeekMessageA(&msg, reinterpret_cast<HWND>(-1), WM_KICKIDLE, WM_KICKIDLE, PM_REMOVE)) ++n;
    return n;
}

// Changes reach the container's cache once the program is idle, in one picture however
// many there were, not while a drag holds the mouse, and not for what the picture's own
// drawing marks; File > Update and a saving Close send the picture before the container
// saves it.
TEST(OleServerDocument, ChangesReachTheContainerWhenIdleAndBeforeItSaves) {
    ASSERT_TRUE(OleReady());
    auto [pDoc, pData, pObj, ps] = NewEmbedding();
    IStorage *stg = NewMemoryStorage();
    ASSERT_EQ(ps->InitNew(stg), S_OK);
    // Starting the document may already have left wake-ups. They are taken out so that the count
    // further down covers the three changes only.
    TakeKicks();
    CountingSink cache;
    SavingSite site(cache);
    ASSERT_EQ(pObj->SetClientSite(&site), S_OK);
    FORMATETC fe = {CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    DWORD conn = 0;
    ASSERT_EQ(pData->DAdvise(&fe, ADVF_PRIMEFIRST, &cache, &conn), S_OK);
    ASSERT_EQ(cache.pictures, 1);

    // Three changes while one message is handled: one wake-up, one picture when idle.
    for (COLORREF c : {RGB(1, 0, 0), RGB(2, 0, 0), RGB(3, 0, 0)}) {
        pDoc->colour = c;
        pDoc->SetModifiedFlag();
    }
    // Marking the document sends nothing yet. The count is still the 1 from the first picture.
    EXPECT_EQ(cache.pictures, 1);
    // The changes share one wake-up, so many changes in a row do not flood the queue.
    EXPECT_EQ(TakeKicks(), 1);
    // The test runs no message loop, so it calls the idle step itself.
    pDoc->OnIdle();
    EXPECT_EQ(cache.pictures, 2);
    pDoc->OnIdle();
    EXPECT_EQ(cache.pictures, 2) << "nothing changed since";

    // A drag's changes wait for the mouse to be let go.
    HWND window = ::CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ::SetCapture(window);
    // With the mouse captured the change must be kept for later and not dropped: the idle call
    // after ReleaseCapture has to deliver it.
    pDoc->SetModifiedFlag();
    pDoc->OnIdle();
    EXPECT_EQ(cache.pictures, 2) << "a picture while the mouse is captured";
    ::ReleaseCapture();
    pDoc->OnIdle();
    EXPECT_EQ(cache.pictures, 3);
    ::DestroyWindow(window);

    // A picture whose drawing marks the document is no change to send again.
    auto *pItem = static_cast<CMiniItem *>(pDoc->GetEmbeddedItem());
    pItem->marksWhenDrawn = true;
    STGMEDIUM med = {};
    // Making the picture calls OnDraw, which marks the document as modified. If that counted as a
    // change, each picture would cause another at the next idle time.
    ASSERT_EQ(pData->GetData(&fe, &med), S_OK);
    ReleaseStgMedium(&med);
    pDoc->OnIdle();
    EXPECT_EQ(cache.pictures, 3) << "the drawing of a picture asked for the next";
    pItem->marksWhenDrawn = false;

    // File > Update: the picture goes first, whether or not the change was marked.
    pDoc->colour = RGB(4, 0, 0);
    // The colour was changed without marking the document, yet the command must still send a
    // picture. It is the fourth, so the site notes 4 when it is asked to save.
    EXPECT_TRUE(pDoc->OnCmdMsg(ID_FILE_UPDATE, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(site.picturesAtSave, std::vector<int>{4});

    // A Close that saves a changed document: the change goes before the save.
    pDoc->colour = RGB(5, 0, 0);
    pDoc->SetModifiedFlag();
    // The change is marked but no idle time has passed. Close has to send the fifth picture itself
    // before it calls SaveObject, or the container would store the old one.
    EXPECT_EQ(pObj->Close(OLECLOSE_SAVEIFDIRTY), S_OK);
    EXPECT_EQ(site.picturesAtSave, (std::vector<int>{4, 5}));
    // Wake-ups still in the queue would otherwise reach the tests that follow.
    TakeKicks();

    pData->DUnadvise(conn);
    ps->Release();
    pObj->Release();
    pData->Release();
    stg->Release();
    EXPECT_EQ(g_miniDocs, 0);
    EXPECT_EQ(cache.ref, 1u);
    EXPECT_EQ(site.ref, 1u);
}

// The zoom is given as a fraction, the position's size in pixels over the extent's size in pixels.
// GetZoomFactor returns TRUE only when the two differ.
TEST(OleServerDocument, ZoomFactorComparesThePositionWithTheExtentOnScreen) {
    ASSERT_TRUE(OleReady());
    auto *pDoc = new CMiniDoc;
    COleServerItem *pItem = pDoc->GetEmbeddedItem();
    // An extent counts hundredths of a millimetre and an inch is 2540 of them. On a 96 dpi screen
    // this is 96 by 192 pixels.
    pItem->m_sizeExtent = CSize(2540, 5080);  // one inch by two
    HDC hdc = ::GetDC(nullptr);
    int dx = ::GetDeviceCaps(hdc, LOGPIXELSX), dy = ::GetDeviceCaps(hdc, LOGPIXELSY);
    ::ReleaseDC(nullptr, hdc);
    SIZE num = {}, den = {};
    // The same size as the extent but moved by 10, which shows that only the size counts and not
    // the place.
    CRect same(10, 10, 10 + dx, 10 + 2 * dy);
    EXPECT_FALSE(pDoc->GetZoomFactor(&num, &den, &same));
    EXPECT_EQ(num.cx, den.cx);
    EXPECT_EQ(den.cx, dx);
    EXPECT_EQ(den.cy, 2 * dy);
    // Half the extent in each direction. At 96 dpi the result is 48 over 96 across and 96 over 192
    // down.
    CRect half(0, 0, dx / 2, dy);
    EXPECT_TRUE(pDoc->GetZoomFactor(&num, &den, &half));
    EXPECT_EQ(num.cx, dx / 2);
    EXPECT_EQ(num.cy, dy);
    EXPECT_EQ(den.cx, dx);
    EXPECT_EQ(den.cy, 2 * dy);
    // Not in place: no position, no zoom.
    EXPECT_FALSE(pDoc->GetZoomFactor(&num, &den));
    // The fraction is set to 1 over 1 here, so a caller can still divide by it.
    EXPECT_EQ(num.cx, 1);
    EXPECT_EQ(den.cx, 1);
    CRect pos;
    pDoc->GetItemPosition(&pos);
    EXPECT_TRUE(pos.IsRectEmpty());
    // No container took a reference, so dropping the creation's one ends the document.
    pDoc->InternalRelease();
    EXPECT_EQ(g_miniDocs, 0);
}

// Copies an embedded item and then reads the clipboard as a container would when it pastes a new
// object.
TEST(OleServerDocument, CopyToClipboardOffersPictureEmbedSourceAndDescriptor) {
    ASSERT_TRUE(OleReady());
    CMultiDocTemplate tmpl(7001, nullptr, nullptr, nullptr);
    COleObjectFactory factory(kMiniClsid, nullptr, FALSE, "Norva.OleTest.Mini");
    // The class id is reached from the document through its template to the attached factory, so
    // the links must be in place before the copy.
    tmpl.m_pAttachedFactory = &factory;
    auto *pDoc = new CMiniDoc;
    pDoc->SetTemplate(&tmpl);
    pDoc->colour = RGB(1, 2, 3);
    pDoc->text = "copied";
    pDoc->SetTitle("copied document");
    EXPECT_TRUE(IsEqualCLSID(pDoc->GetServerClassID(), kMiniClsid));
    pDoc->GetEmbeddedItem()->CopyToClipboard();
    pDoc->InternalRelease();
    EXPECT_EQ(g_miniDocs, 0);  // the copy does not need the document

    COleDataObject data;
    ASSERT_TRUE(data.AttachClipboard());
    auto cfEmbed = static_cast<CLIPFORMAT>(::RegisterClipboardFormatA("Embed Source"));
    auto cfDesc = static_cast<CLIPFORMAT>(::RegisterClipboardFormatA("Object Descriptor"));
    EXPECT_TRUE(data.IsDataAvailable(CF_METAFILEPICT));
    EXPECT_TRUE(data.IsDataAvailable(CF_TEXT));
    STGMEDIUM med = {};
    // The embedded object travels as a storage, so that medium is asked for explicitly instead of
    // leaving the choice to the data object.
    FORMATETC feStorage = {cfEmbed, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE};
    ASSERT_TRUE(data.GetData(cfEmbed, &med, &feStorage));
    ASSERT_EQ(med.tymed, static_cast<DWORD>(TYMED_ISTORAGE));
    CLSID stored = CLSID_NULL;
    EXPECT_EQ(::ReadClassStg(med.pstg, &stored), S_OK);
    // The class id in the storage tells the container which server to start for the pasted object.
    EXPECT_TRUE(IsEqualCLSID(stored, kMiniClsid));
    EXPECT_EQ(StreamBytes(med.pstg, L"Contents"), MiniNative(RGB(1, 2, 3), "copied"));
    ::ReleaseStgMedium(&med);
    HGLOBAL hDesc = data.GetGlobalData(cfDesc);
    ASSERT_NE(hDesc, nullptr);
    auto *pod = static_cast<OBJECTDESCRIPTOR *>(::GlobalLock(hDesc));
    EXPECT_TRUE(IsEqualCLSID(pod->clsid, kMiniClsid));
    EXPECT_EQ(pod->sizel.cx, 4000);
    EXPECT_EQ(pod->sizel.cy, 2000);
    EXPECT_EQ(pod->dwDrawAspect, static_cast<DWORD>(DVASPECT_CONTENT));
    // dwSrcOfCopy is an offset in bytes from the start of the block to a wide string, so it must
    // lie within the block before it is followed.
    EXPECT_LE(pod->dwSrcOfCopy, ::GlobalSize(hDesc));
    EXPECT_EQ(
        std::wstring(reinterpret_cast<const wchar_t *>(reinterpret_cast<BYTE *>(pod) + pod->dwSrcOfCopy)),
        L"copied document");
    ::GlobalUnlock(hDesc);
    ::GlobalFree(hDesc);
    // The data object gives up its hold on the clipboard's data before the clipboard is emptied
    // for the next test.
    data.Release();
    ASSERT_EQ(::OleSetClipboard(nullptr), S_OK);
}

// ==== In this process: the in-place frame's layout
// ===========================================================

TEST(OleInPlaceFrame, LayoutPutsTheViewOnThePositionAndClipsTheFrame) {
    CWnd site;
    ASSERT_TRUE(site.CreateEx(0, AfxRegisterWndClass(0), "site", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                              nullptr, nullptr));
    auto *pFrame = new COleIPFrameWnd;  // frames delete themselves
    ASSERT_TRUE(pFrame->Create(nullptr, "", WS_CHILD, CRect(0, 0, 10, 10), &site));
    EXPECT_EQ(pFrame->GetStyle() & (WS_CHILD | WS_CAPTION | WS_THICKFRAME), static_cast<DWORD>(WS_CHILD));
    COleResizeBar bar;
    ASSERT_TRUE(bar.Create(pFrame));
    CWnd view;
    ASSERT_TRUE(view.Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 1, 1), pFrame,
                            AFX_IDW_PANE_FIRST));
    COleResizeBar *pBar = &bar;
    CWnd *pView = &view;
    int n = pBar->GetBorderWidth();
    // With a border of 0 the view and the frame would coincide, and the checks on the border would
    // prove nothing.
    ASSERT_GT(n, 0);

    // The windows have different parents, so their rectangles are brought into the site's client
    // coordinates, in which position and clip are given too.
    auto rectIn = [&](CWnd *pWnd) {
        CRect r;
        pWnd->GetWindowRect(&r);
        site.ScreenToClient(&r);
        return r;
    };
    // The same conversion for the client area. The view has a border of its own, so its client
    // area is smaller than its window.
    auto clientIn = [&](CWnd *pWnd) {
        CRect r;
        pWnd->GetClientRect(&r);
        pWnd->ClientToScreen(&r);
        site.ScreenToClient(&r);
        return r;
    };
    const struct {
        const char *name;
        CRect pos, clip;
    } cases[] = {
        {"inside", CRect(50, 40, 250, 200), CRect(0, 0, 400, 300)},
        {"clipped left and top", CRect(2, 3, 150, 100), CRect(0, 0, 400, 300)},
        {"clipped by a small clip", CRect(50, 40, 250, 200), CRect(0, 0, 120, 110)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pFrame->RepositionFrame(&c.pos, &c.clip);
        EXPECT_EQ(pFrame->GetPositionRect(), c.pos);
        // The view's client area is the position, wherever the frame is clipped.
        EXPECT_EQ(clientIn(pView), c.pos);
        CRect viewWindow = rectIn(pView);
        // This is the frame before clipping: the view's window with the bar's border on each side.
        // For a view at left 1 and a border of 4 it begins at -3, and the clip moves the frame's
        // edge to 0.
        CRect full(viewWindow.left - n, viewWindow.top - n, viewWindow.right + n, viewWindow.bottom + n);
        CRect expected;
        expected.IntersectRect(&full, &c.clip);
        EXPECT_EQ(rectIn(pFrame), expected);
        // The border lies around the view and covers the frame.
        EXPECT_EQ(rectIn(pBar), full);
        EXPECT_EQ(pBar->GetInsideRect().Size(), viewWindow.Size());
    }
    // Destroying the site takes its child windows along, the in-place frame among them.
    site.DestroyWindow();
}

// The container's frame as the object's bars see it: a window of the container with
// the border negotiation of IOleInPlaceUIWindow.
class FakeUIWindow final : public IOleInPlaceUIWindow {
public:
    // Writes each border call into a list, so a test can compare the whole negotiation, order and
    // widths included.
    explicit FakeUIWindow(HWND h) : hwnd(h) {}
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
        if (riid == IID_IUnknown || riid == IID_IOleWindow || riid == IID_IOleInPlaceUIWindow) {
            *ppv = static_cast<IOleInPlaceUIWindow *>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++ref; }
    STDMETHODIMP_(ULONG) Release() override { return --ref; }
    STDMETHODIMP GetWindow(HWND *phwnd) override {
        *phwnd = hwnd;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return S_OK; }
    STDMETHODIMP GetBorder(LPRECT r) override {
        calls.push_back("GetBorder");
        ::GetClientRect(hwnd, r);
        // Makes the lent rectangle differ from the client area, so a wrapper that places its bars
        // by the window alone would be found out. For 300 by 200 the rectangle is (0, 5, 300,
        // 200).
        r->top += 5;  // the container keeps a strip of its own
        return S_OK;
    }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS w) override {
        char buf[64];
        snprintf(buf, sizeof buf, "Request %ld %ld %ld %ld", w->left, w->top, w->right, w->bottom);
        calls.push_back(buf);
        // The request is recorded before it is refused, so the test still sees what was asked for.
        return refuse ? INPLACE_E_NOTOOLSPACE : S_OK;
    }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS w) override {
        char buf[64];
        // A null pointer is a valid argument: the object wants no space and the container may keep
        // its own tools. It must be checked before the widths are read.
        if (w == nullptr)
            snprintf(buf, sizeof buf, "Set null");
        else
            snprintf(buf, sizeof buf, "Set %ld %ld %ld %ld", w->left, w->top, w->right, w->bottom);
        calls.push_back(buf);
        return S_OK;
    }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject *, LPCOLESTR) override { return S_OK; }

    HWND hwnd;
    ULONG ref = 1;
    bool refuse = false;
    std::vector<std::string> calls;
};

// Follows a wrapper around the container's window from attaching to letting go: without bars, with
// a toolbar that gets its space, and with one that is refused.
TEST(OleInPlaceFrame, ContainerFrameWrapperNegotiatesBorderSpaceForTheBars) {
    CWnd container;
    ASSERT_TRUE(container.CreateEx(0, AfxRegisterWndClass(0), "container", WS_POPUP | WS_VISIBLE, 0, 0, 300,
                                   200, nullptr, nullptr));
    // Detach also frees the handle for another window object and leaves the test to destroy the
    // window at the end.
    HWND hContainer = container.Detach();  // the wrapper stands in for the container's own object
    FakeUIWindow ui(hContainer);
    {
        COleCntrFrameWnd first(nullptr), wrapper(nullptr);
        ASSERT_TRUE(first.AttachContainer(hContainer, &ui));
        // One reference is the test's and the other is held by the attached wrapper.
        EXPECT_EQ(ui.ref, 2u);
        // A wrapper of another class takes the place of the first.
        ASSERT_TRUE(wrapper.AttachContainerFrom(&first));
        EXPECT_EQ(first.m_hWnd, nullptr);
        EXPECT_EQ(CWnd::FromHandlePermanent(hContainer), &wrapper);
        // The first wrapper has nothing left to hand over, so a second attempt must fail.
        EXPECT_FALSE(wrapper.AttachContainerFrom(&first));

        // No bars: the object takes no space and leaves the container its tools.
        wrapper.RecalcLayout();
        // With no bars there is nothing to ask for, so no request is made and the null goes out
        // directly.
        EXPECT_EQ(ui.calls, (std::vector<std::string>{"GetBorder", "Set null"}));

        CToolBar bar;
        ASSERT_TRUE(bar.Create(&wrapper));
        const UINT ids[] = {ID_EDIT_COPY, ID_SEPARATOR, ID_EDIT_PASTE};
        ASSERT_TRUE(bar.SetButtons(ids, 3));
        // The height depends on the system's fonts and button sizes, so the expected widths are
        // worked out from the bar itself.
        int height = bar.CalcFixedLayout(TRUE, TRUE).cy;
        ASSERT_GT(height, 0);
        ui.calls.clear();
        wrapper.RecalcLayout();
        char widths[32];
        snprintf(widths, sizeof widths, " 0 %d 0 0", height);
        // The order matters: ask how much room there is, request the space, and set it only after
        // the container has agreed.
        EXPECT_EQ(ui.calls, (std::vector<std::string>{"GetBorder", std::string("Request") + widths,
                                                      std::string("Set") + widths}));
        // The rectangle holds four widths and not a position: only the top is taken, by the height
        // of the bar.
        EXPECT_EQ(wrapper.GetBorderTaken(), CRect(0, height, 0, 0));
        // The bar stands in the border rectangle the container lent.
        CRect rect;
        bar.GetWindowRect(&rect);
        ::ScreenToClient(hContainer, &rect.TopLeft());
        ::ScreenToClient(hContainer, &rect.BottomRight());
        // The bar starts at 5, below the strip the container kept, and spans the full width of
        // 300.
        EXPECT_EQ(rect, CRect(0, 5, 300, 5 + height));

        // Refused: the bar goes out of sight and no space is taken.
        ui.refuse = true;
        ui.calls.clear();
        wrapper.RecalcLayout();
        // After the refusal the requested widths must not be set. The null gives the space back to
        // the container.
        EXPECT_EQ(ui.calls,
                  (std::vector<std::string>{"GetBorder", std::string("Request") + widths, "Set null"}));
        EXPECT_FALSE(bar.IsWindowVisible());

        // Letting go destroys what this program made in the window, never the window.
        EXPECT_EQ(wrapper.DetachContainer(), hContainer);
        EXPECT_EQ(bar.m_hWnd, nullptr);
        EXPECT_TRUE(::IsWindow(hContainer));
        // The wrapper has released the container's interface, which leaves the test's own
        // reference.
        EXPECT_EQ(ui.ref, 1u);
    }
    // The destructors of both wrappers have run by now, and they must not have destroyed a window
    // that belongs to the container.
    EXPECT_TRUE(::IsWindow(hContainer));
    ::DestroyWindow(hContainer);
}

}  // namespace
