// What the map document's tests share: a configuration folder of the test's own
// (found through a private machine registry) whose settings file is also the overlay
// catalogue, the resource library, an application object holding preferences the
// test sets, and a view that records the document's update hints.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "classlib.h"
#include "config.h"
#include "msgboxes.h"
#include "orsyleapp.h"
#include "orsyledoc.h"
#include "prefs.h"
#include "privreg.h"
#include "resource.h"
#include "utillib.h"

namespace doctest {

inline std::string WorkDir() {
    char dir[MAX_PATH];
    GetCurrentDirectoryA(sizeof dir, dir);
    return dir;
}

inline std::string SourceDir() {
    const char *s = std::getenv("NORVA_SOURCE_DIR");
    return s != nullptr ? s : ".";
}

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

// The configuration, resources and application object for one test.
class DocEnvironment : public ::testing::Test {
protected:
    void SetUp() override {
        const char *binary = std::getenv("NORVA_BINARY_DIR");
        ASSERT_NE(binary, nullptr);
        resources_ = LoadLibraryA((std::string(binary) + "/bin/davevev.dll").c_str());
        ASSERT_NE(resources_, nullptr);
        UtilSetResourceModule(resources_);
        AfxSetResourceHandle(resources_);
        ASSERT_TRUE(registry_.active());
        configDir_ = WorkDir() + "\\config";
        CreateDirectoryA(configDir_.c_str(), nullptr);
        WritePrivateProfileStringA("Config", "Present", "1", (configDir_ + "\\NORVAAPP.INI").c_str());
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Norva\\Tessivane\\6.0", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, "ConfigDir", 0, REG_SZ, reinterpret_cast<const BYTE *>(configDir_.c_str()),
                       static_cast<DWORD>(configDir_.size() + 1));
        RegCloseKey(key);
        CfgResetForTest();
        settingsFile_ = configDir_ + "\\" + LoadStr(IDS_APP_SETTINGS_FILE);
        DeleteFileA(settingsFile_.c_str());
        base_ = LoadStr(IDS_CAT_BASE_DOMAIN);

        app_.m_pPreferences = new CPreferences;
    }
    void TearDown() override {
        delete app_.m_pPreferences;
        app_.m_pPreferences = nullptr;
        CfgResetForTest();
        AfxSetResourceHandle(nullptr);
        UtilSetResourceModule(nullptr);
        if (resources_ != nullptr) FreeLibrary(resources_);
        EXPECT_TRUE(boxes_.boxes().empty()) << boxes_.boxes().front().text;
    }

    CPreferences &prefs() { return *app_.m_pPreferences; }

    // Writes a catalogue section for a domain (no overlay files when path is empty).
    void WriteDomainSection(const std::string &name, const std::string &overlay,
                            const std::string &index2 = "") {
        const char *file = settingsFile_.c_str();
        WritePrivateProfileStringA(name.c_str(), "ZrFiles", overlay.empty() ? "0" : "1", file);
        if (!overlay.empty()) WritePrivateProfileStringA(name.c_str(), "ZrFile1", overlay.c_str(), file);
        if (!index2.empty()) WritePrivateProfileStringA(name.c_str(), "Index2", index2.c_str(), file);
    }

    testsupport::MessageBoxRecorder boxes_;
    testsupport::PrivateMachineRegistry registry_;
    HMODULE resources_ = nullptr;
    std::string configDir_, settingsFile_, base_;
    COrsyleApp app_;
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

// The names of the selected domains, in drawing order.
inline std::vector<std::string> Selected(COrsyleDoc &doc) {
    CStringArray names;
    COrsyleDoc::CollectDomainNames(doc.m_selection, names);
    std::vector<std::string> out;
    for (int i = 0; i < names.GetSize(); ++i) out.push_back(static_cast<LPCSTR>(names[i]));
    return out;
}

}  // namespace doctest
