// The application object's parts that need no start-up: where its commands go, the
// document type it serves and the overlay registry it owns. (The start-up itself runs
// in orsyleapp_test, in the server program.)
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/tests/apptestenv.h"
#include "classlib/classlib.h"
#include "app/mainfrm.h"
#include "app/orsyleapp.h"
#include "app/orsyledoc.h"
#include "app/orsyleview.h"
#include "app/registry.h"
#include "resources/resource.h"

namespace {

using apptest::BinaryDir;

ClsPMsg Handler(void (CCmdTarget::*pmf)()) { return pmf; }

TEST(AppObjectTest, CommandsGoToTheirHandlers) {
    ASSERT_EQ(AfxGetApp(), nullptr) << "this program must not have an application object of its own";
    COrsyleApp app;
    ASSERT_EQ(AfxGetApp(), &app);

    struct Case {
        const char *label;
        UINT id;
        ClsPMsg handler;
    };
    const Case cases[] = {
        {"about", ID_APP_ABOUT, Handler(static_cast<void (CCmdTarget::*)()>(&COrsyleApp::OnAppAbout))},
        {"new", ID_FILE_NEW, Handler(static_cast<void (CCmdTarget::*)()>(&CWinApp::OnFileNew))},
        {"open", ID_FILE_OPEN, Handler(static_cast<void (CCmdTarget::*)()>(&CWinApp::OnFileOpen))},
        {"print setup", ID_FILE_PRINT_SETUP,
         Handler(static_cast<void (CCmdTarget::*)()>(&CWinApp::OnFilePrintSetup))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        CCmdHandlerInfo info = {};
        ASSERT_TRUE(app.OnCmdMsg(c.id, CN_COMMAND, nullptr, &info));
        EXPECT_EQ(info.pTarget, &app);
        EXPECT_TRUE(info.pmf == c.handler);
    }
    // Nothing else: the application answers no other command of the file menu.
    CCmdHandlerInfo info = {};
    EXPECT_FALSE(app.OnCmdMsg(ID_FILE_SAVE, CN_COMMAND, nullptr, &info));
}

TEST(AppObjectTest, MapTemplateServesEmbeddingAndInPlaceActivation) {
    HMODULE resources =
        LoadLibraryExA((BinaryDir() + "/bin/davevev.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(resources, nullptr);
    HINSTANCE previous = AfxGetResourceHandle();
    AfxSetResourceHandle(resources);

    std::unique_ptr<CMultiDocTemplate> pTemplate(COrsyleApp::CreateMapTemplate());
    ASSERT_NE(pTemplate, nullptr);
    EXPECT_EQ(pTemplate->m_nIDResource, 129u);
    EXPECT_EQ(pTemplate->m_pDocClass, RUNTIME_CLASS(COrsyleDoc));
    EXPECT_EQ(pTemplate->m_pFrameClass, RUNTIME_CLASS(CMDIChildWnd));
    EXPECT_EQ(pTemplate->m_pViewClass, RUNTIME_CLASS(COrsyleView));
    EXPECT_EQ(pTemplate->m_nIDEmbeddingResource, 5u);
    EXPECT_EQ(pTemplate->m_nIDServerResource, 4u);
    EXPECT_EQ(pTemplate->m_pOleFrameClass, RUNTIME_CLASS(CInPlaceFrame));
    EXPECT_EQ(pTemplate->m_pOleViewClass, nullptr);

    // What adding the template loads: the registry texts and both server menus.
    pTemplate->LoadTemplate();
    CString progId, typeName;
    EXPECT_TRUE(pTemplate->GetDocString(progId, CDocTemplate::regFileTypeId));
    EXPECT_STREQ(progId, "Norva.Map.6");
    EXPECT_TRUE(pTemplate->GetDocString(typeName, CDocTemplate::regFileTypeName));
    EXPECT_NE(pTemplate->m_hMenuEmbedding, nullptr);
    EXPECT_NE(pTemplate->m_hMenuInPlaceServer, nullptr);
    EXPECT_NE(pTemplate->m_hMenuEmbedding, pTemplate->m_hMenuInPlaceServer);

    // The template server takes the template's type as its program id.
    COleTemplateServer server;
    server.ConnectTemplate(CLSID_OrsyleMap, pTemplate.get(), FALSE);
    EXPECT_EQ(pTemplate->m_pAttachedFactory, &server);
    EXPECT_STREQ(server.GetProgID(), "Norva.Map.6");

    pTemplate.reset();
    AfxSetResourceHandle(previous);
    FreeLibrary(resources);
}

TEST(AppObjectTest, OverlayRegistryIsTheApplicationsOwnElseOneForTheProgram) {
    ASSERT_EQ(AfxGetApp(), nullptr);
    COverlayRegistry &fallback = AppGetOverlayRegistry();
    EXPECT_EQ(&AppGetOverlayRegistry(), &fallback) << "one for the whole program";
    {
        COrsyleApp app;
        EXPECT_EQ(&AppGetOverlayRegistry(), &app.m_overlayRegistry);
        EXPECT_NE(&app.m_overlayRegistry, &fallback);
    }
    // Another kind of application object has no registry: the program's is used.
    {
        CWinApp other("other");
        EXPECT_EQ(&AppGetOverlayRegistry(), &fallback);
    }
    EXPECT_EQ(&AppGetOverlayRegistry(), &fallback);
}

}  // namespace
