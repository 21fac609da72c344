/* The map server's application object: starts the libraries the server stands on,
 * registers the map document type as an embedding server and serves only when a
 * container started it ("Embedding" or "Automation" on the command line); otherwise
 * it registers itself, says so and ends.
 *
 * For installers and scripts, "/RegServer" and "/UnregServer" write or remove the
 * server's registry entries and end at once without any message box; the exit code
 * is 0 when that worked and 1 when it did not. */
#ifndef NORVA_APP_ORSYLEAPP_H
#define NORVA_APP_ORSYLEAPP_H

#include "classlib/classlib.h"
#include "fills/ui/fillsui.h"
#include "app/prefs.h"
#include "app/registry.h"
#include "ui/framework/framework.h"

/* The program's class identifier {4F2A9C61-1D3B-47E8-9A5C-3B7E0D2C6F14}. */
extern const CLSID CLSID_OrsyleMap;

class COrsyleApp : public CWinApp {
    DECLARE_DYNAMIC(COrsyleApp)
public:
    COrsyleApp();
    ~COrsyleApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL CreateToolbars();

    /* The map document type: template 129 with the server's resources and in-place
     * frame. The caller adds it to the application. */
    static CMultiDocTemplate *CreateMapTemplate();

    CPreferences *GetPreferences() const { return m_pPreferences; }

    void OnAppAbout();

    // Destroyed in the reverse order: the template server, then the registry.
    COverlayRegistry m_overlayRegistry;
    CPreferences *m_pPreferences = nullptr;
    COleTemplateServer m_server;

    DECLARE_MESSAGE_MAP()

private:
    BOOL StartLibraries();
    /* "/RegServer" (bRegister) or "/UnregServer": writes or removes the entries and
     * keeps the exit code for ExitInstance; answers FALSE, the run ends. */
    BOOL UpdateServerRegistration(BOOL bRegister);

    int m_nRegistrationExitCode = -1;  // set by a registration run
    CString m_strProgramName;          // the title string m_pszAppName points at
};

/* The application's toolbar button table and flyout table, handed to the toolbar
 * system at start-up. */
constexpr int kAppButtonCount = 59;
constexpr int kAppFlyoutCount = 6;
extern const ToolButtonDescriptor AppButtonTable[kAppButtonCount];
extern const ToolFlyoutDescriptor AppFlyoutTable[kAppFlyoutCount];

/* Set by start-up for the whole run; null before and after. */
HINSTANCE AppGetResourceLibrary();
ClrUIContext *AppGetColorContext();
FillUIContext *AppGetFillUIContext();

#endif
