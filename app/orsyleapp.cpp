#include "app/orsyleapp.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "app/aboutbox.h"
#include "app/appseam.h"
#include "base/base.h"
#include "filters/filters.h"
#include "filters/ui/filtersui.h"
#include "app/dialogs/fontcombos.h"
#include "text/dialogs/textdialogs.h"
#include "text/textengine.h"
#include "objects/objects.h"
#include "objects/ui/objectsui.h"
#include "ui/framework/framework.h"
#include "app/mainfrm.h"
#include "app/orsyledoc.h"
#include "app/orsyleview.h"
#include "ui/print/printjobrun.h"
#include "resources/resource.h"
#include "app/textclip.h"
#include "ui/ui.h"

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

// Undoes a step of start-up if it was taken (its flag set or its object made), then
// clears the flag or object and reports the step.
template <class State, class End>
void EndStep(State &state, End end, const char *step) {
    if (!state) return;
    end();
    state = State();
    AppSeamStep(step);
}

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
    // The lower libraries' calls into the print run, the filter dialogs and progress
    // window, the filter manager, the object pages and the text clipboard.
    static const FltPrintJobCalls printRun = {PrintJobRun, PrintJobCreate, PrintJobFree};
    FltSetPrintJobCalls(&printRun);
    FltUiInstall();
    FltInstallManager();
    ObjUiInstall();
    TextClipboardInstall();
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
    // The title lives in the resource library, which was not loaded when the class
    // library named the program: message boxes would carry the file's name.
    if (m_strProgramName.LoadString(AFX_IDS_APP_TITLE) && !m_strProgramName.IsEmpty())
        m_pszAppName = m_strProgramName;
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
    UiKitInstall();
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

    // The fill and outline handles open their dialogs through the fill dialogs' entries.
    FillDialogsInstall();
    g_fillUIContext = CreateFillUIContext(g_colorContext);
    g_colorContext->realised = 0;
    PalRealize(g_colorContext, nullptr);
    g_fillLibraryStarted = InitFillOutlineLibrary(g_colorContext, g_fillUIContext) != 0;
    // The font mapper shows its choices in the text dialogs' font-matching dialog.
    FMapSetDialogRunner(FMapRunDialog);
    FMStartup();
    g_fontManagerStarted = true;
    WGeoText::InitTextEnvironment(nullptr);
    g_textEnvironmentStarted = true;
    AppSeamStep("graphics");
    return TRUE;
}

#define BUTTON(cmd, row, index) {cmd, 0, WCreateToolButtonItem, row, index}
#define FLYOUT(cmd, row, index) {cmd, 0, WCreateToolFlyoutItem, row, index}
#define CURRENT(cmd, row, index) {cmd, 0, WCreateToolCurrentFlyoutItem, row, index}

const ToolButtonDescriptor AppButtonTable[kAppButtonCount] = {
    {0, 0, WCreateToolSeparatorItem, 0, 0},
    BUTTON(57635, 1006, 1), BUTTON(57634, 1006, 2), BUTTON(57637, 1006, 3), BUTTON(32787, 1014, 9),
    BUTTON(32818, 1, 8), BUTTON(32823, 1, 7), BUTTON(32824, 1, 6), BUTTON(32826, 1, 5), BUTTON(32825, 0, 2),
    BUTTON(32794, 0, 1),
    BUTTON(33040, 1015, 0), BUTTON(33041, 1015, 1), BUTTON(33042, 1015, 2),
    BUTTON(33043, 1000, 0), BUTTON(33044, 1000, 1), BUTTON(33045, 1000, 4), BUTTON(33046, 1021, 8),
    BUTTON(33047, 1000, 2), BUTTON(33048, 1000, 3), BUTTON(33049, 1000, 5),
    FLYOUT(33056, 1000, 7), BUTTON(33057, 1000, 8), BUTTON(33058, 1000, 9), BUTTON(33059, 2, 0),
    FLYOUT(33060, 1001, 4), BUTTON(33061, 1001, 4), BUTTON(33062, 1001, 6), BUTTON(33063, 1001, 7),
    BUTTON(33064, 1001, 8), BUTTON(33065, 1001, 9),
    BUTTON(33072, 1002, 0), BUTTON(33073, 1002, 2), BUTTON(33074, 1002, 3), BUTTON(33075, 1002, 5),
    BUTTON(33076, 1002, 6), BUTTON(33077, 1002, 7), BUTTON(33078, 1002, 8), BUTTON(33079, 1002, 9),
    BUTTON(33080, 1002, 4),
    FLYOUT(33081, 1003, 0), BUTTON(33088, 1003, 1), BUTTON(33089, 1011, 1), BUTTON(33090, 1003, 2),
    BUTTON(33091, 1003, 3), BUTTON(33092, 1003, 5), BUTTON(33093, 1003, 6), BUTTON(33094, 1003, 7),
    BUTTON(33095, 1003, 8), BUTTON(33096, 1003, 4),
    BUTTON(33097, 7, 0), BUTTON(33104, 7, 0),
    {33105, 33097, CreateFontNameCombo, 0, 0}, {33106, 33104, CreateFontSizeCombo, 0, 0},
    CURRENT(33107, 1000, 2), CURRENT(33108, 1000, 4), CURRENT(33109, 1000, 5),
    BUTTON(33110, 0, 4), BUTTON(33111, 0, 0),
};

#undef BUTTON
#undef FLYOUT
#undef CURRENT

const ToolFlyoutDescriptor AppFlyoutTable[kAppFlyoutCount] = {
    {33056, 33120, 0},     {33060, 33121, 0},     {33081, 33122, 0},
    {33107, 33123, 33047}, {33108, 33124, 33045}, {33109, 33125, 33049},
};

// The nine built-in toolbars; a 0 is a separator.
BOOL COrsyleApp::CreateToolbars() {
    InitToolBarSystem(AppButtonTable, kAppButtonCount, IDB_APP_BUTTONS_LARGE, IDB_APP_BUTTONS_SMALL, 0, 0, "",
                      AppFlyoutTable, kAppFlyoutCount, 0, TRUE);
    static const UINT standard[] = {57635, 57634, 57637, 0, 32787, 32818, 32794, 0, 32823, 32824, 32826, 32825};
    static const UINT text[] = {33105, 0, 33106, 0, 33040, 33041, 33042};
    static const UINT tools[] = {33043, 33056, 33044, 33108, 33107, 33109, 33060, 33081};
    static const UINT zoom[] = {33057, 33058, 33059};
    static const UINT outline[] = {33061, 33062, 33063, 33064, 33065, 33072, 33073,
                                   33074, 33075, 33076, 33077, 33078, 33079, 33080};
    static const UINT fill[] = {33088, 33089, 33090, 33091, 33092, 33093, 33094, 33095, 33096};
    static const UINT shapes[] = {33047, 33048, 33046};
    static const UINT curves[] = {33045, 33111};
    static const UINT texttools[] = {33049, 33110};
    const int kWide = 0x7FFFFFFF;
    const UINT kFlyoutBar = WTBDEF_FLOATING | WTBDEF_FIXED;
    AddToolBarDefinition(LoadStr(IDS_APP_TOOLBAR_STANDARD), 33126, standard, 12, WTBDEF_SHOWN, nullptr, kWide);
    AddToolBarDefinition(LoadStr(IDS_APP_TOOLBAR_TEXT), 33127, text, 7, WTBDEF_SHOWN, nullptr, kWide);
    DefineToolBar(LoadStr(IDS_APP_TOOLBAR_TOOLS), 33128, tools, 8, TRUE, FALSE, WDOCK_LEFT, nullptr, kWide);
    AddToolBarDefinition(LoadStr(IDS_APP_TOOLBAR_ZOOM), 33120, zoom, 3, kFlyoutBar, nullptr, kWide);
    AddToolBarDefinition(LoadStr(IDS_APP_TOOLBAR_OUTLINE), 33121, outline, 14, kFlyoutBar, nullptr, kWide);
    AddToolBarDefinition(LoadStr(IDS_APP_TOOLBAR_FILL), 33122, fill, 9, kFlyoutBar, nullptr, kWide);
    AddToolBarDefinition(LoadStr(IDS_APP_TOOLBAR_SHAPES), 33123, shapes, 3, kFlyoutBar, nullptr, kWide);
    AddToolBarDefinition(LoadStr(IDS_APP_TOOLBAR_CURVES), 33124, curves, 2, kFlyoutBar, nullptr, kWide);
    AddToolBarDefinition(LoadStr(IDS_APP_TOOLBAR_TEXTTOOLS), 33125, texttools, 2, kFlyoutBar, nullptr, kWide);
    return TRUE;
}

int COrsyleApp::ExitInstance() {
    ShutdownToolBarSystem();
    EndStep(g_textEnvironmentStarted, [] { WGeoText::ExitTextEnvironment(); }, "exit:textenvironment");
    EndStep(m_pPreferences, [this] {
        m_pPreferences->Save();
        delete m_pPreferences;
    }, "exit:preferences");
    EndStep(g_fontManagerStarted, [] { FMShutdown(); }, "exit:fontmanager");
    EndStep(g_fillLibraryStarted, [] { ExitFillOutlineLibrary(); }, "exit:filllibrary");
    EndStep(g_fillUIContext, [] { DestroyFillUIContext(g_fillUIContext); }, "exit:fillcontext");
    EndStep(g_colorContext, [] { ClrUIDestroy(g_colorContext); }, "exit:colourcontext");
    EndStep(g_memStarted, [] { MemTerm(); }, "exit:memory");
    int nResult = CWinApp::ExitInstance();
    // A registration run ends by design: its code says whether the entries were written.
    if (m_nRegistrationExitCode >= 0) nResult = m_nRegistrationExitCode;
    AppSeamStep("exit:done");
    return nResult;
}

void COrsyleApp::OnAppAbout() { ShowAboutBox(m_pMainWnd != nullptr ? m_pMainWnd->m_hWnd : nullptr); }
