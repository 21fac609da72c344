// The map-object fill of a new map on its first drawing: the wizard selects the
// shipped world map and gives every region the fill from the preferences; the first
// drawing in memory and the picture a container is handed both show it at Paris.
#include "app/orsyledoc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "classlib/classlib.h"
#include "app/tests/doctestenv.h"
#include "app/orsyleview.h"
#include "app/srvritem.h"
#include "testsupport/surface.h"

namespace {

using testsupport::DibSurface;

const COLORREF kFill = RGB(60, 180, 75);
const double kParisLat = 48.86, kParisLon = 2.35;
const char kFranceKey[] = "250";

// A map view that leaves the overlays off the map until its first drawing, as a
// document drawn before any view saw the domain added.
class AttachOnDrawView : public COrsyleView {
public:
    void OnUpdate(CView *pSender, LPARAM lHint, CObject *pHint) override {
        CView::OnUpdate(pSender, lHint, pHint);
    }
};

// What a container's cache keeps: the picture handed with each data change.
class PictureSink : public IAdviseSink {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
        if (riid == IID_IUnknown || riid == IID_IAdviseSink) {
            *ppv = static_cast<IAdviseSink *>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP_(void) OnDataChange(FORMATETC *, STGMEDIUM *med) override {
        ++changes;
        if (med == nullptr || med->tymed != TYMED_MFPICT || med->hMetaFilePict == nullptr) return;
        auto *pict = static_cast<METAFILEPICT *>(GlobalLock(med->hMetaFilePict));
        if (pict == nullptr) return;
        last = std::make_unique<DibSurface>(width, height);
        SetMapMode(last->dc(), MM_ANISOTROPIC);
        SetWindowExtEx(last->dc(), pict->xExt, pict->yExt, nullptr);
        SetViewportExtEx(last->dc(), width, height, nullptr);
        PlayMetaFile(last->dc(), pict->hMF);
        GlobalUnlock(med->hMetaFilePict);
    }
    STDMETHODIMP_(void) OnViewChange(DWORD, LONG) override {}
    STDMETHODIMP_(void) OnRename(IMoniker *) override {}
    STDMETHODIMP_(void) OnSave() override {}
    STDMETHODIMP_(void) OnClose() override {}

    int width = 0, height = 0;
    int changes = 0;
    std::unique_ptr<DibSurface> last;
};

// The shipped world map as the base domain of the catalogue, with both index files,
// and the engine's fonts and style sheet from the data folder.
class MapFillTest : public doctest::DocEnvironment {
protected:
    void SetUp() override {
        DocEnvironment::SetUp();
        if (HasFatalFailure()) return;
        UseShippedWorldOnly();
        prefs().SetMapObjectBackground(kFill);
    }
    void TearDown() override {
        doctest::ForgetEngineFiles();
        DocEnvironment::TearDown();
    }
};

// Paris in the layout's pixels as the document's last drawing placed the map, and
// the region a pick finds there.
POINT Paris(COrsyleDoc &doc, CDC *dc, std::string *key) {
    int x = 0, y = 0;
    doc.m_engineMap.m_pDC = dc;
    doc.m_engineMap.MapToView(kParisLat, kParisLon, &x, &y);
    doc.m_engineMap.m_pDC = nullptr;
    CPickList *list = doc.PickFeatures(dc, x, y, nullptr);
    key->clear();
    if (list != nullptr && list->GetCount() > 0 && list->GetAt(list->GetCount() - 1)->m_key != nullptr)
        *key = list->GetAt(list->GetCount() - 1)->m_key;
    DeletePickList(list);
    return POINT{x, y};
}

// A document with a map view laid out for an embedding of the default extent; the
// view is taken off before the document goes.
template <class View>
class EmbeddedDoc {
public:
    EmbeddedDoc() : doc_(new COrsyleDoc), view_(new View) {
        doc_->m_bAutoDelete = FALSE;
        doc_->AddView(view_);
        view_->OnInitialUpdate();
    }
    ~EmbeddedDoc() {
        doc_->RemoveView(view_);
        delete view_;
        delete doc_;
    }
    EmbeddedDoc(const EmbeddedDoc &) = delete;
    EmbeddedDoc &operator=(const EmbeddedDoc &) = delete;
    COrsyleDoc &doc() { return *doc_; }

private:
    COrsyleDoc *doc_;
    View *view_;
};

template <class View>
void ExpectFillOnFirstDrawing() {
    EmbeddedDoc<View> embedded;
    COrsyleDoc &doc = embedded.doc();
    ASSERT_GT(doc.m_layoutWidth, 0);
    ASSERT_GT(doc.m_layoutHeight, 0);
    ASSERT_EQ(doc.m_bgColor[DOC_BG_MAP_OBJECTS], kFill) << "the fill comes from the preferences";
    doc.RunMapWizard();
    ASSERT_EQ(doc.m_selection.m_bindings.m_boundCount, doc.m_selection.m_bindings.GetCount());
    ASSERT_GT(doc.m_selection.m_bindings.GetCount(), 200) << "every region of the world has the fill";

    apptest::SurfaceDC surface(doc.m_layoutWidth, doc.m_layoutHeight);
    ASSERT_TRUE(doc.Draw(surface.dc()));
    ASSERT_GT(doc.m_engineMap.m_overlayCount, 0);
    std::string key;
    POINT paris = Paris(doc, surface.dc(), &key);
    EXPECT_EQ(key, kFranceKey);
    EXPECT_EQ(surface.surface().pixel(paris.x, paris.y), kFill);
    EXPECT_GT(surface.surface().count(kFill), 10000) << "the regions are filled, not just one";
}

// The view puts a new domain on the map before the document gives its regions the
// fill; without the view the first drawing puts it there after. Either way the
// regions' colours are in the overlay's own table when it draws.
TEST_F(MapFillTest, FirstDrawingInMemoryShowsTheFill) {
    {
        SCOPED_TRACE("overlays added when the domain is added");
        ExpectFillOnFirstDrawing<COrsyleView>();
    }
    {
        SCOPED_TRACE("overlays added by the first drawing");
        ExpectFillOnFirstDrawing<AttachOnDrawView>();
    }
}

// The container's first drawing is the picture it was handed with the last data
// change: after the wizard it must already show the fill.
TEST_F(MapFillTest, TheContainersPictureAfterTheWizardShowsTheFill) {
    ASSERT_EQ(OleInitialize(nullptr), S_OK);
    {
        EmbeddedDoc<COrsyleView> embedded;
        COrsyleDoc &doc = embedded.doc();
        doc.m_runWizard = TRUE;
        PictureSink sink;
        sink.width = doc.m_layoutWidth;
        sink.height = doc.m_layoutHeight;
        ASSERT_GT(sink.width, 0);
        IDataObject *data = nullptr;
        ASSERT_EQ(
            doc.GetEmbeddingUnknown()->QueryInterface(IID_IDataObject, reinterpret_cast<void **>(&data)),
            S_OK);
        FORMATETC fe = {CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
        DWORD connection = 0;
        ASSERT_EQ(data->DAdvise(&fe, 0, &sink, &connection), S_OK);

        static_cast<COrsyleSrvrItem *>(doc.GetEmbeddedItem())->OnDoVerb(OLEIVERB_SHOW);
        EXPECT_FALSE(doc.m_runWizard);
        ASSERT_GT(sink.changes, 0) << "the container is told of the new map";
        ASSERT_NE(sink.last, nullptr);
        std::string key;
        POINT paris = Paris(doc, CDC::FromHandle(sink.last->dc()), &key);
        EXPECT_EQ(key, kFranceKey);
        EXPECT_EQ(sink.last->pixel(paris.x, paris.y), kFill) << "the picture the container draws first";

        data->DUnadvise(connection);
        data->Release();
    }
    OleUninitialize();
}

}  // namespace
