// The map as a container sees it through its server item: the default extent, the
// verbs that run the map-creation wizard of a new embedding, the archive, and the
// presentation metafile, played back by Wine's GDI.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/tests/doctestenv.h"
#include "app/srvritem.h"
#include "testsupport/surface.h"

namespace {

using doctest::Selected;
using doctest::ViewedDoc;
using testsupport::DibSurface;

const COLORREF kWhite = RGB(255, 255, 255);

class SrvrItemTest : public doctest::DocEnvironment {
protected:
    void SetUp() override {
        DocEnvironment::SetUp();
        // The base domain without overlay files: the wizard selects it by name.
        WriteDomainSection(base_, "");
        AppGetOverlayRegistry().FindDomain(base_.c_str());
    }
    // The document's embedded item, made the way the class library makes it.
    static COrsyleSrvrItem *Item(COrsyleDoc &doc) {
        return static_cast<COrsyleSrvrItem *>(doc.GetEmbeddedItem());
    }
};

TEST_F(SrvrItemTest, AContainerThatSetsNoExtentSeesSixtyByFiftyMillimetres) {
    ViewedDoc doc;
    COrsyleSrvrItem *item = Item(doc.doc());
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->IsKindOf(RUNTIME_CLASS(COrsyleSrvrItem)));
    EXPECT_STREQ(item->GetRuntimeClass()->m_lpszClassName, "COrsyleSrvrItem");
    EXPECT_EQ(item->GetDocument(), &doc.doc());
    CSize size;
    EXPECT_TRUE(item->OnGetExtent(DVASPECT_CONTENT, size));
    EXPECT_EQ(size, CSize(6000, 5000));
    EXPECT_FALSE(item->OnGetExtent(DVASPECT_ICON, size)) << "other aspects are the class library's";

    // What the container sets is what it sees.
    EXPECT_TRUE(item->OnSetExtent(DVASPECT_CONTENT, CSize(1234, 567)));
    EXPECT_TRUE(item->OnGetExtent(DVASPECT_CONTENT, size));
    EXPECT_EQ(size, CSize(1234, 567));
}

// A side of 0 asks for the view's size only while the map is in place; otherwise the
// stored extent comes back as it is.
TEST_F(SrvrItemTest, AnEmptySideOutsideInPlaceKeepsTheStoredExtent) {
    ViewedDoc doc;
    COrsyleSrvrItem *item = Item(doc.doc());
    item->m_sizeExtent = CSize(0, 300);
    CSize size(1, 1);
    EXPECT_TRUE(item->OnGetExtent(DVASPECT_CONTENT, size));
    EXPECT_EQ(size, CSize(0, 300));
}

// The first show, open or primary verb of a new embedding runs the wizard (which
// selects the base domain and counts the map as set up) and updates the views; every
// other verb leaves the wizard for later.
TEST_F(SrvrItemTest, TheWizardRunsOnTheFirstShowOpenOrPrimaryVerbOnly) {
    const struct {
        LONG verb;
        bool runs;
        bool throws;
    } cases[] = {{OLEIVERB_PRIMARY, true, false},
                 {OLEIVERB_SHOW, true, false},
                 {OLEIVERB_OPEN, true, false},
                 {OLEIVERB_HIDE, false, false},
                 {1, false, false},
                 {7, false, false},
                 {OLEIVERB_UIACTIVATE, false, true},
                 {OLEIVERB_INPLACEACTIVATE, false, true},
                 {OLEIVERB_DISCARDUNDOSTATE, false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.verb);
        ViewedDoc doc;
        doc->m_runWizard = TRUE;
        COrsyleSrvrItem *item = Item(doc.doc());
        bool threw = false;
        try {
            item->OnDoVerb(c.verb);
        } catch (COleException &) {
            threw = true;
        }
        EXPECT_EQ(threw, c.throws);
        EXPECT_EQ(doc->m_runWizard, c.runs ? FALSE : TRUE);
        EXPECT_EQ(doc->m_setUpCount > 0, c.runs);
        if (c.runs) {
            EXPECT_EQ(Selected(doc.doc()), std::vector<std::string>{base_});
            ASSERT_FALSE(doc.view().hints.empty());
            EXPECT_EQ(doc.view().hints.back().hint, DOC_HINT_GENERAL);
            EXPECT_EQ(doc.view().hints.back().object, nullptr);
        } else {
            EXPECT_TRUE(Selected(doc.doc()).empty());
        }
    }
}

TEST_F(SrvrItemTest, TheWizardRunsOnceNeverOnHideAndNeverForALoadedEmbedding) {
    ViewedDoc doc;
    doc->m_runWizard = TRUE;
    COrsyleSrvrItem *item = Item(doc.doc());
    item->OnDoVerb(OLEIVERB_HIDE);
    EXPECT_TRUE(doc->m_runWizard);
    EXPECT_EQ(doc->m_setUpCount, 0);
    item->OnDoVerb(OLEIVERB_SHOW);
    EXPECT_FALSE(doc->m_runWizard);
    const uint16_t setUp = doc->m_setUpCount;
    EXPECT_GT(setUp, 0);
    item->OnDoVerb(OLEIVERB_SHOW);
    item->OnDoVerb(OLEIVERB_OPEN);
    item->OnDoVerb(OLEIVERB_HIDE);
    EXPECT_EQ(doc->m_setUpCount, setUp);
    EXPECT_EQ(Selected(doc.doc()), std::vector<std::string>{base_});

    // A document that was loaded, not made new, never had the flag.
    ViewedDoc loaded;
    Item(loaded.doc())->OnDoVerb(OLEIVERB_SHOW);
    EXPECT_EQ(loaded->m_setUpCount, 0);
    EXPECT_TRUE(Selected(loaded.doc()).empty());
}

// The embedding's archive is the document's; an item that is not the embedding (a
// link's) archives nothing.
class CountingDoc : public COrsyleDoc {
public:
    void Serialize(CArchive &) override { ++serialized; }
    int serialized = 0;
};

TEST_F(SrvrItemTest, TheEmbeddedItemArchivesTheDocument) {
    auto doc = std::make_unique<CountingDoc>();
    doc->m_bAutoDelete = FALSE;
    COrsyleSrvrItem *item = Item(*doc);
    auto *other = new COrsyleSrvrItem(doc.get());
    ASSERT_TRUE(other->IsLinkedItem());
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    item->Serialize(ar);
    EXPECT_EQ(doc->serialized, 1);
    other->Serialize(ar);
    EXPECT_EQ(doc->serialized, 1);
    ar.Close();
}

// The presentation the container caches: a metafile picture of the item's extent in
// which the layout fills the picture. Played by Wine's GDI into a bitmap as a
// container plays it, the areas' backgrounds lie where the layout puts them.
TEST_F(SrvrItemTest, ThePresentationMetafileShowsTheLayout) {
    prefs().SetTitleBackground(RGB(0, 0, 128));
    prefs().SetLegendBackground(RGB(255, 255, 0));
    prefs().SetMapBackground(RGB(0, 255, 255));
    ViewedDoc doc;
    doc->m_areas.Add(new CLayoutTitleArea(CRect(0, 0, 640, 60)));
    doc->m_areas.Add(new CLayoutLegendArea(CRect(480, 60, 640, 480)));
    doc->m_areas.Add(new CLayoutMapArea(CRect(0, 60, 480, 480)));
    doc->m_layoutWidth = 640;
    doc->m_layoutHeight = 480;
    doc->m_setUpCount = 1;
    doc->m_textBlocks.RemoveAll();
    COrsyleSrvrItem *item = Item(doc.doc());

    FORMATETC fe = {CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    STGMEDIUM med = {};
    ASSERT_TRUE(item->GetMetafileData(&fe, &med));
    ASSERT_EQ(med.tymed, static_cast<DWORD>(TYMED_MFPICT));
    auto *pict = static_cast<METAFILEPICT *>(GlobalLock(med.hMetaFilePict));
    ASSERT_NE(pict, nullptr);
    EXPECT_EQ(pict->mm, MM_ANISOTROPIC);
    EXPECT_EQ(pict->xExt, 6000);
    EXPECT_EQ(pict->yExt, 5000);

    DibSurface s(320, 240);
    SetMapMode(s.dc(), MM_ANISOTROPIC);
    SetWindowExtEx(s.dc(), pict->xExt, pict->yExt, nullptr);
    SetViewportExtEx(s.dc(), 320, 240, nullptr);
    EXPECT_TRUE(PlayMetaFile(s.dc(), pict->hMF));
    GlobalUnlock(med.hMetaFilePict);
    ReleaseStgMedium(&med);

    // Half the layout's size: title rows 0..29, legend from column 240.
    const struct {
        int x, y;
        COLORREF colour;
        const char *where;
    } samples[] = {{160, 15, RGB(0, 0, 128), "title"},
                   {280, 120, RGB(255, 255, 0), "legend"},
                   {120, 150, RGB(0, 255, 255), "map"},
                   {300, 35, RGB(255, 255, 0), "legend top"},
                   {10, 235, RGB(0, 255, 255), "map bottom left"}};
    for (const auto &p : samples) {
        SCOPED_TRACE(p.where);
        EXPECT_EQ(s.pixel(p.x, p.y), p.colour);
    }
    EXPECT_EQ(s.count(kWhite), 0) << "the layout fills the picture";
}

// With nothing to measure (no areas, no view) the item still answers that it drew:
// the picture is empty.
TEST_F(SrvrItemTest, DrawingWithoutAnExtentDrawsAnEmptyPicture) {
    ViewedDoc doc;
    doc->m_setUpCount = 1;
    COrsyleSrvrItem *item = Item(doc.doc());
    DibSurface s(100, 100);
    CDC dc;
    dc.Attach(s.dc());
    CSize size(6000, 5000);
    EXPECT_TRUE(item->OnDraw(&dc, size));
    dc.Detach();
    EXPECT_EQ(s.count(kWhite), 100 * 100);
}

}  // namespace
