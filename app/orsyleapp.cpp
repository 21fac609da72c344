#include "orsyleapp.h"

#include <cstdio>
#include <cstring>

#include "aboutbox.h"
#include "appseam.h"
#include "config.h"
#include "fontmgr.h"
#include "geotext.h"
#include "gridpick.h"
#include "mainfrm.h"
#include "memhandle.h"
#include "menubtn.h"
#include "mrustrip.h"
#include "numboxc.h"
#include "orsyledoc.h"
#include "orsyleview.h"
#include "resource.h"
#include "uimsgbox.h"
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

// A registration run has nobody to answer a box: its text goes to the error output
// and the debugger, and the box takes its way out.
int QuietBox(HWND, const char *text, const char *caption, UINT style) {
    char line[1024];
    std::snprintf(line, sizeof line, "norvamap: %s: %s", caption != nullptr ? caption : "",
                  text != nullptr ? text : "");
    for (char *p = line; *p != '\0'; ++p)
        if (*p == '\r' || *p == '\n') *p = ' ';
    std::strncat(line, "\n", sizeof line - std::strlen(line) - 1);
    OutputDebugStringA(line);
    std::fputs(line, stderr);
    std::fflush(stderr);
    switch (style & MB_TYPEMASK) {
        case MB_OKCANCEL:
        case MB_RETRYCANCEL:
        case MB_YESNOCANCEL:
            return IDCANCEL;
        case MB_YESNO:
            return IDNO;
        case MB_ABORTRETRYIGNORE:
            return IDABORT;
        default:
            return IDOK;
    }
}

// 1 for "/RegServer", -1 for "/UnregServer" (also with '-' or without a sign, any
// letter case), 0 without either.
int RegistrationSwitch(const char *cmdLine) {
    for (const char *p = cmdLine; p != nullptr && *p != '\0';) {
        while (*p == ' ' || *p == '\t') ++p;
        const char *word = (*p == '/' || *p == '-') ? p + 1 : p;
        const char *end = word;
        while (*end != '\0' && *end != ' ' && *end != '\t') ++end;
        const size_t n = static_cast<size_t>(end - word);
        if (n == 9 && _strnicmp(word, "RegServer", n) == 0) return 1;
        if (n == 11 && _strnicmp(word, "UnregServer", n) == 0) return -1;
        p = end;
    }
    return 0;
}

}  // namespace

HINSTANCE AppGetResourceLibrary() { return g_resourceLibrary; }
ClrUIContext *AppGetColorContext() { return g_colorContext; }
FillUIContext *AppGetFillUIContext() { return g_fillUIContext; }

COverlayRegistry &AppGetOverlayRegistry() {
    CWinApp *pApp = AfxGetApp();
    if (pApp != nullptr && pApp->IsKindOf(RUNTIME_CLASS(COrsyleApp)))
        return static_cast<COrsyleApp *>(pApp)->m_overlayRegistry;
    // Programs without the application object (tests) share one of their own.
    static COverlayRegistry s_registry;
    return s_registry;
}

IMPLEMENT_DYNAMIC(COrsyleApp, CWinApp)

BEGIN_MESSAGE_MAP(COrsyleApp, CWinApp)
ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
ON_COMMAND(ID_FILE_NEW, CWinApp::OnFileNew)
ON_COMMAND(ID_FILE_OPEN, CWinApp::OnFileOpen)
ON_COMMAND(ID_FILE_PRINT_SETUP, CWinApp::OnFilePrintSetup)
END_MESSAGE_MAP()

COrsyleApp::COrsyleApp() : CWinApp(nullptr) {}

COrsyleApp::~COrsyleApp() {
    if (g_resourceLibrary != nullptr) {
        AfxSetResourceHandle(nullptr);
        UtilSetResourceModule(nullptr);
        FreeLibrary(g_resourceLibrary);
        g_resourceLibrary = nullptr;
    }
}

CMultiDocTemplate *COrsyleApp::CreateMapTemplate() {
    auto *pTemplate = new CMultiDocTemplate(IDR_APP_MAPTYPE, RUNTIME_CLASS(COrsyleDoc),
                                            RUNTIME_CLASS(CMDIChildWnd), RUNTIME_CLASS(COrsyleView));
    pTemplate->SetServerInfo(IDR_APP_SRVR_EMBEDDED, IDR_APP_SRVR_INPLACE, RUNTIME_CLASS(CInPlaceFrame));
    return pTemplate;
}

BOOL COrsyleApp::InitInstance() {
    AppSeamInstall();
    const int nRegistration = RegistrationSwitch(m_lpCmdLine);
    if (nRegistration != 0) {
        // A test's recorder stays; otherwise no box may wait for a script.
        UiMessageBoxHook previous = UiSetMessageBoxHook(QuietBox);
        if (previous != nullptr) UiSetMessageBoxHook(previous);
    }

    UtilSetClassModule(m_hInstance);

    // LoadResourceDll has told the user when it fails.
    HINSTANCE hResources = LoadResourceDll(kResourceLibrary);
    if (hResources == nullptr) return FALSE;
    g_resourceLibrary = hResources;
    UtilSetResourceModule(hResources);
    AfxSetResourceHandle(hResources);
    AppSeamStep("resources");

    // Registration needs the template's texts and nothing of the running server.
    if (nRegistration != 0) return UpdateServerRegistration(nRegistration > 0);

    if (AppSeamFails("ole") || !AfxOleInit()) {
        AfxMessageBox(IDP_APP_OLE_INIT_FAILED, MB_OK, 0);
        return FALSE;
    }
    AppSeamStep("ole");

    Enable3dControls();
    AppSeamStep("3dcontrols");

    // The framework's control window classes, under the resource library's module.
    MruControlRegisterClass();
    GridPickerRegisterClass();
    WMenuButtonRegisterClass();
    NumboxRegisterClass();

    LoadStdProfileSettings(4);
    AppSeamStep("profile");

    m_pPreferences = new CPreferences;
    m_pPreferences->Load();
    AppSeamStep("preferences");

    CMultiDocTemplate *pTemplate = CreateMapTemplate();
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

BOOL COrsyleApp::UpdateServerRegistration(BOOL bRegister) {
    CMultiDocTemplate *pTemplate = CreateMapTemplate();
    AddDocTemplate(pTemplate);
    m_server.ConnectTemplate(CLSID_OrsyleMap, pTemplate, FALSE);
    BOOL bDone;
    if (bRegister) {
        bDone = m_server.UpdateRegistry(OAT_INPLACE_SERVER);
        if (!COleObjectFactory::UpdateRegistryAll()) bDone = FALSE;
    } else {
        bDone = COleObjectFactory::UpdateRegistryAll(FALSE);
    }
    if (!bDone) {
        QuietBox(nullptr,
                 bRegister ? "The server's registry entries could not be written."
                           : "The server's registry entries could not be removed.",
                 "Registration", MB_OK);
    }
    m_nRegistrationExitCode = bDone ? 0 : 1;
    AppSeamStep(bDone ? (bRegister ? "registered" : "unregistered") : "registration-failed");
    return FALSE;
}

// The shared services, the product record, the toolbars and main frame, and the
// colour, fill, font and text libraries, in the order they depend on each other.
BOOL COrsyleApp::StartLibraries() {
    MemInit();
    g_memStarted = true;
    if (AppSeamFails("services") || !UtilLibInit()) return FALSE;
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

    // Second uses of the number box and the drop-down grid's strip class.
    NumboxRegisterClass();
    DropDnGridRegisterClass();

    if (AppSeamFails("toolbars") || !CreateToolbars()) return FALSE;
    AppSeamStep("toolbars");

    CMainFrame *pMainFrame = AppSeamFails("mainframe") ? nullptr : new CMainFrame;
    if (pMainFrame == nullptr ||
        !pMainFrame->LoadFrame(IDR_APP_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, nullptr))
        return FALSE;  // a frame that failed to load has deleted itself
    m_pMainWnd = pMainFrame;
    AppSeamStep("mainframe");

    char appIni[256];
    CfgGetAppIniPath(appIni, sizeof appIni);
    g_colorContext = AppSeamFails("colour") ? nullptr : ClrUICreate(appIni, 0, kPaletteType, 0);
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
    // A registration run ends by design: its code says whether the entries were written.
    if (m_nRegistrationExitCode >= 0) nResult = m_nRegistrationExitCode;
    AppSeamStep("exit:done");
    return nResult;
}

void COrsyleApp::OnAppAbout() { ShowAboutBox(m_pMainWnd != nullptr ? m_pMainWnd->m_hWnd : nullptr); }
