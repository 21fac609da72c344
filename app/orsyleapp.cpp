#include "orsyleapp.h"

#include <commdlg.h>

#include "appseam.h"
#include "config.h"
#include "fontmgr.h"
#include "geotext.h"
#include "mainfrm.h"
#include "memhandle.h"
#include "orsyledoc.h"
#include "orsyleview.h"
#include "resource.h"
#include "utillib.h"
#include "wprodinfo.h"

const CLSID CLSID_OrsyleMap = {0x4F2A9C61, 0x1D3B, 0x47E8, {0x9A, 0x5C, 0x3B, 0x7E, 0x0D, 0x2C, 0x6F, 0x14}};

namespace {

constexpr char kResourceLibrary[] = "davevev.dll";
constexpr char kShortName[] = "Krth";
constexpr LONG kProductNumber = 4;
constexpr int kPaletteType = 5;

HINSTANCE g_resourceLibrary = nullptr;
ClrUIContext *g_colorContext = nullptr;
FillUIContext *g_fillUIContext = nullptr;

// What start-up got as far as, so that the end of the run undoes only that.
bool g_memStarted = false;
bool g_fillLibraryStarted = false;
bool g_fontManagerStarted = false;
bool g_textEnvironmentStarted = false;

HGLOBAL g_hDevMode = nullptr;
HGLOBAL g_hDevNames = nullptr;

}  // namespace

HINSTANCE AppGetResourceLibrary() { return g_resourceLibrary; }
ClrUIContext *AppGetColorContext() { return g_colorContext; }
FillUIContext *AppGetFillUIContext() { return g_fillUIContext; }

BEGIN_MESSAGE_MAP(COrsyleApp, CWinApp)
ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
ON_COMMAND(ID_FILE_NEW, CWinApp::OnFileNew)
ON_COMMAND(ID_FILE_OPEN, CWinApp::OnFileOpen)
ON_COMMAND(ID_FILE_PRINT_SETUP, OnFilePrintSetup)
END_MESSAGE_MAP()

COrsyleApp::COrsyleApp() : CWinApp(nullptr) {}

COrsyleApp::~COrsyleApp() {
    if (g_resourceLibrary != nullptr) {
        AfxSetResourceHandle(nullptr);
        UtilSetResourceModule(nullptr);
        FreeLibrary(g_resourceLibrary);
        g_resourceLibrary = nullptr;
    }
    if (g_hDevMode != nullptr) GlobalFree(g_hDevMode);
    if (g_hDevNames != nullptr) GlobalFree(g_hDevNames);
    g_hDevMode = g_hDevNames = nullptr;
}

BOOL COrsyleApp::InitInstance() {
    AppSeamInstall();

    UtilSetClassModule(m_hInstance);

    // LoadResourceDll has told the user when it fails.
    HINSTANCE hResources = LoadResourceDll(kResourceLibrary);
    if (hResources == nullptr) return FALSE;
    g_resourceLibrary = hResources;
    UtilSetResourceModule(hResources);
    AfxSetResourceHandle(hResources);
    AppSeamStep("resources");

    if (!AfxOleInit()) {
        AfxMessageBox(IDP_APP_OLE_INIT_FAILED, MB_OK, 0);
        return FALSE;
    }
    AppSeamStep("ole");

    m_pPreferences = new CPreferences;
    m_pPreferences->Load();
    AppSeamStep("preferences");

    auto *pTemplate = new CMultiDocTemplate(IDR_APP_MAPTYPE, RUNTIME_CLASS(COrsyleDoc),
                                            RUNTIME_CLASS(CMDIChildWnd), RUNTIME_CLASS(COrsyleView));
    pTemplate->SetServerInfo(IDR_APP_SRVR_EMBEDDED, IDR_APP_SRVR_INPLACE, RUNTIME_CLASS(CInPlaceFrame));
    AddDocTemplate(pTemplate);
    AppSeamStep("template");

    m_server.ConnectTemplate(CLSID_OrsyleMap, pTemplate, FALSE);
    COleTemplateServer::RegisterAll();
    AppSeamStep("factories");

    if (!StartLibraries()) return FALSE;

    if (AfxOleRunEmbedded(this) || AfxOleRunAutomated(this)) {
        AppSeamStep("serve");
        return TRUE;
    }

    m_server.UpdateRegistry(OAT_INPLACE_SERVER);
    COleObjectFactory::UpdateRegistryAll();
    AppSeamStep("registered");
    AfxMessageBox(IDP_APP_SERVER_REGISTERED);
    return FALSE;
}

// The shared services, the product record, the toolbars and main frame, and the
// colour, fill, font and text libraries, in the order they depend on each other.
BOOL COrsyleApp::StartLibraries() {
    MemInit();
    g_memStarted = true;
    if (!UtilLibInit()) return FALSE;
    AppSeamStep("services");

    char configDir[MAX_PATH];
    CfgGetConfigDir(configDir, sizeof configDir);
    CString configFile = CString(configDir) + LoadStr(IDS_APP_SETTINGS_FILE);
    CString productName = LoadStr(IDS_APP_PRODUCT_NAME);
    WProductInfoDesc desc;
    desc.m_pszConfigFile = configFile;
    desc.m_pszConfigDir = configDir;
    desc.m_pszSecondDir = nullptr;
    desc.m_pszShortName = kShortName;
    desc.m_pszProductName = productName;
    desc.m_pszSecondId = "";
    desc.m_nNumber = kProductNumber;
    WProductInfo::Register(&desc);
    AppSeamStep("product");

    if (!CreateToolbars()) return FALSE;
    AppSeamStep("toolbars");

    auto *pMainFrame = new CMainFrame;
    if (!pMainFrame->LoadFrame(IDR_APP_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, nullptr))
        return FALSE;  // the frame has deleted itself
    m_pMainWnd = pMainFrame;
    AppSeamStep("mainframe");

    char appIni[256];
    CfgGetAppIniPath(appIni, sizeof appIni);
    g_colorContext = ClrUICreate(appIni, 0, kPaletteType, 0);
    if (g_colorContext == nullptr) return FALSE;
    AppSeamStep("colour");

    g_fillUIContext = CreateFillUIContext(g_colorContext);
    g_colorContext->palette->realized = 0;
    PalRealize(g_colorContext->palette, nullptr);
    g_fillLibraryStarted = InitFillOutlineLibrary(g_colorContext, g_fillUIContext) != 0;
    FMStartup();
    g_fontManagerStarted = true;
    WGeoText::InitTextEnvironment(nullptr);
    g_textEnvironmentStarted = true;
    AppSeamStep("graphics");
    return TRUE;
}

// The toolbar system comes with the framework's toolbars; until then there are no
// toolbars to define and the start goes on.
BOOL COrsyleApp::CreateToolbars() { return TRUE; }

int COrsyleApp::ExitInstance() {
    if (g_textEnvironmentStarted) {
        WGeoText::ExitTextEnvironment();
        g_textEnvironmentStarted = false;
        AppSeamStep("exit:textenvironment");
    }
    if (m_pPreferences != nullptr) {
        m_pPreferences->Save();
        delete m_pPreferences;
        m_pPreferences = nullptr;
        AppSeamStep("exit:preferences");
    }
    if (g_fontManagerStarted) {
        FMShutdown();
        g_fontManagerStarted = false;
        AppSeamStep("exit:fontmanager");
    }
    if (g_fillLibraryStarted) {
        ExitFillOutlineLibrary();
        g_fillLibraryStarted = false;
        AppSeamStep("exit:filllibrary");
    }
    if (g_fillUIContext != nullptr) {
        DestroyFillUIContext(g_fillUIContext);
        g_fillUIContext = nullptr;
        AppSeamStep("exit:fillcontext");
    }
    if (g_colorContext != nullptr) {
        ClrUIDestroy(g_colorContext);
        g_colorContext = nullptr;
        AppSeamStep("exit:colourcontext");
    }
    if (g_memStarted) {
        MemTerm();
        g_memStarted = false;
        AppSeamStep("exit:memory");
    }
    int nResult = CWinApp::ExitInstance();
    AppSeamStep("exit:done");
    return nResult;
}

void COrsyleApp::OnAppAbout() {
    // The product's about box comes with the application's dialogs; until then its name.
    AfxMessageBox(IDS_APP_PRODUCT_NAME, MB_OK | MB_ICONINFORMATION, 0);
}

void COrsyleApp::OnFilePrintSetup() {
    PRINTDLGA pd{};
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = m_pMainWnd != nullptr ? m_pMainWnd->GetSafeHwnd() : nullptr;
    pd.Flags = PD_PRINTSETUP;
    pd.hDevMode = g_hDevMode;
    pd.hDevNames = g_hDevNames;
    if (PrintDlgA(&pd)) {
        g_hDevMode = pd.hDevMode;
        g_hDevNames = pd.hDevNames;
    }
}
