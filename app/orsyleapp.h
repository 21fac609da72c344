/* The map server's application object: starts the libraries the server stands on,
 * registers the map document type as an embedding server and serves only when a
 * container started it ("Embedding" or "Automation" on the command line); otherwise
 * it registers itself, says so and ends. */
#ifndef NORVA_APP_ORSYLEAPP_H
#define NORVA_APP_ORSYLEAPP_H

#include "classlib.h"
#include "clrui.h"
#include "prefs.h"

/* The program's class identifier {4F2A9C61-1D3B-47E8-9A5C-3B7E0D2C6F14}. */
extern const CLSID CLSID_OrsyleMap;

class COrsyleApp : public CWinApp {
public:
    COrsyleApp();
    ~COrsyleApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL CreateToolbars();

    CPreferences *GetPreferences() const { return m_pPreferences; }

    void OnAppAbout();
    void OnFilePrintSetup();

    CPreferences *m_pPreferences = nullptr;
    COleTemplateServer m_server;

    DECLARE_MESSAGE_MAP()

private:
    BOOL StartLibraries();
};

/* Set by start-up for the whole run; null before and after. */
HINSTANCE AppGetResourceLibrary();
ClrUIContext *AppGetColorContext();
FillUIContext *AppGetFillUIContext();

#endif
