// What the map document's tests share beyond apptestenv.h: the framework's resources,
// an application object holding preferences the test sets, and a view that records
// the document's update hints.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tests/apptestenv.h"
#include "classlib/classlib.h"
#include "testsupport/msgboxes.h"
#include "app/orsyleapp.h"
#include "app/orsyledoc.h"
#include "app/prefs.h"
#include "filters/filters.h"
#include "filters/ui/filtersui.h"
#include "objects/ui/objectsui.h"
#include "app/tests/wizardok.h"

namespace doctest {

using apptest::SourceDir;
using apptest::WorkDir;

// One update hint as a view saw it.
struct SeenHint {
    LPARAM hint;
    CObject *object;
    std::string domainName;  // hints 1 and 2: the hint domain's registry name
    bool stillSelected;      // hints 1 and 2: the domain was in the selection then
    double mapZoom;          // the engine map's zoom then
};

class HintView : public CView {
public:
    void OnDraw(CDC *) override {}
    void OnUpdate(CView *, LPARAM lHint, CObject *pHint) override {
        auto *doc = static_cast<COrsyleDoc *>(GetDocument());
        SeenHint seen{lHint, pHint, "", false, doc->m_engineMap.m_zoom};
        // Lets a test see each reset of the map view between two hints.
        if (zoomAfterHint > 0) doc->m_engineMap.m_zoom = zoomAfterHint;
        if (lHint == DOC_HINT_DOMAIN_ADDED || lHint == DOC_HINT_DOMAIN_REMOVING) {
            CCatalogDomain *domain = COrsyleDoc::DocHintDomain(pHint);
            if (domain != nullptr && domain->m_owner != nullptr) seen.domainName = domain->m_owner->GetName();
            seen.stillSelected = doc->m_selection.m_domains.Find(domain, 1) >= 0;
        }
        hints.push_back(seen);
    }
    std::vector<SeenHint> hints;
    double zoomAfterHint = 0;
};

// The mapping engine's fonts and style sheet, named by the environment.
const char *const kEngineFiles[] = {"ZrFont",    "ZrSymbols", "ZrFont2",
                                    "ZrButtons", "ZrComplex", "ZrStyleSheet"};

// Names the engine's files in `folder` (ending in a slash).
inline void UseEngineFiles(const std::string &folder) {
    for (const char *name : kEngineFiles) _putenv((std::string(name) + "=" + folder + name).c_str());
}

inline void ForgetEngineFiles() {
    for (const char *name : kEngineFiles) _putenv((std::string(name) + "=").c_str());
}

// The configuration and resources (also the framework's) and an application object
// holding preferences for one test; no message box may be left unanswered.
class DocEnvironment : public apptest::ConfigFolderTest {
protected:
    void SetUp() override {
        ConfigFolderTest::SetUp();
        if (HasFatalFailure()) return;
        AfxSetResourceHandle(resources_);
        // As the application's start does: the pattern dialogs read through the manager,
        // the annotation sheets take the objects' pages.
        FltUiInstall();
        FltInstallManager();
        ObjUiInstall();
        base_ = LoadStr(IDS_CAT_BASE_DOMAIN);

        app_.m_pPreferences = new CPreferences;
        previousRunner_ = AppSetDialogRunner(&wizardok::FinishWizardWithOk);
    }
    void TearDown() override {
        AppSetDialogRunner(previousRunner_);
        delete app_.m_pPreferences;
        app_.m_pPreferences = nullptr;
        AfxSetResourceHandle(nullptr);
        ConfigFolderTest::TearDown();
        EXPECT_TRUE(boxes_.boxes().empty()) << boxes_.boxes().front().text;
    }

    CPreferences &prefs() { return *app_.m_pPreferences; }

    // Writes a catalogue section for a domain (no overlay files when path is empty).
    void WriteDomainSection(const std::string &name, const std::string &overlay,
                            const std::string &index2 = "") {
        WriteDomain(name.c_str(),
                    overlay.empty() ? std::vector<std::string>{} : std::vector<std::string>{overlay});
        if (!index2.empty()) Write(name.c_str(), "Index2", index2);
    }

    // The shipped world overlay as the base domain's section, with both index files,
    // and the engine's fonts and style sheet from the data folder.
    void UseShippedWorld() {
        const std::string data = SourceDir() + "/data/";
        UseEngineFiles(data);
        WriteDomainSection(base_, data + "World.zr", data + "World.DB2");
        Write(base_.c_str(), "Index1", data + "World.DB1");
    }
    // The shipped world as the catalogue's one domain, read into the registry.
    void UseShippedWorldOnly() {
        UseShippedWorld();
        WriteDomainList({base_}, 1);
        CRegistryDomain::FlushIndexCache();
        AppGetOverlayRegistry().FindDomain(base_.c_str());
    }

    testsupport::MessageBoxRecorder boxes_;
    std::string base_;
    COrsyleApp app_;
    AppDialogRunner previousRunner_ = nullptr;
};

// A document made the way the template makes one, with a recording view attached;
// the view is taken off before the document goes.
class ViewedDoc {
public:
    ViewedDoc() : doc_(new COrsyleDoc) {
        doc_->m_bAutoDelete = FALSE;
        doc_->AddView(&view_);
    }
    ~ViewedDoc() {
        doc_->RemoveView(&view_);
        delete doc_;
    }
    ViewedDoc(const ViewedDoc &) = delete;
    ViewedDoc &operator=(const ViewedDoc &) = delete;
    COrsyleDoc *operator->() { return doc_; }
    COrsyleDoc &doc() { return *doc_; }
    HintView &view() { return view_; }

private:
    COrsyleDoc *doc_;
    HintView view_;
};

// The engine map's zoom and centre, set or checked together.
inline void SetMapView(COrsyleDoc &doc, double zoom, double x, double y) {
    doc.m_engineMap.m_zoom = zoom;
    doc.m_engineMap.m_centreX = x;
    doc.m_engineMap.m_centreY = y;
}
inline void ExpectMapView(COrsyleDoc &doc, double zoom, double x, double y) {
    EXPECT_DOUBLE_EQ(doc.m_engineMap.m_zoom, zoom);
    EXPECT_DOUBLE_EQ(doc.m_engineMap.m_centreX, x);
    EXPECT_DOUBLE_EQ(doc.m_engineMap.m_centreY, y);
}

// The names of the selected domains, in drawing order.
inline std::vector<std::string> Selected(COrsyleDoc &doc) {
    CStringArray names;
    COrsyleDoc::CollectDomainNames(doc.m_selection, names);
    std::vector<std::string> out;
    for (int i = 0; i < names.GetSize(); ++i) out.push_back(static_cast<LPCSTR>(names[i]));
    return out;
}

// The fill bound to a region of a domain on the map (the region's own while it is
// highlighted), or null.
inline const AreaRend *BoundFill(COrsyleDoc &doc, const char *key, const CRegistryDomain *domain) {
    const CRegionBindingList &bindings = doc.m_selection.m_bindings;
    const int i = bindings.Find(key, domain);
    if (i < 0) return nullptr;
    const CRegionBinding *b = bindings.GetAt(i);
    const RenditionBase *source = b->m_savedAdapter != nullptr ? b->m_savedSource : b->m_source;
    if (source == nullptr || source->m_kind != REND_LEAF) return nullptr;
    const RenditionDesc *desc = static_cast<const LeafRendition *>(source)->m_desc;
    return desc != nullptr && desc->m_kind == REND_DESC_AREA ? static_cast<const AreaRend *>(desc) : nullptr;
}

// A CDC over a surface's memory DC, handed back (not deleted) at the end.
class LentDC : public CDC {
public:
    explicit LentDC(const testsupport::DibSurface &s) { Attach(s.dc()); }
    ~LentDC() override { Detach(); }
};

// The bytes a storing archive holds once write(ar) has put its values and it is closed.
template <class Write>
std::vector<BYTE> ArchiveBytes(Write write) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        write(ar);
        ar.Close();
    }
    std::vector<BYTE> bytes(static_cast<size_t>(file.GetLength()));
    file.SeekToBegin();
    if (!bytes.empty()) file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

}  // namespace doctest
