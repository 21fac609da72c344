/* The application object, the program entry and the per-thread state of the class
 * library.
 *
 * A program defines exactly one static object of a class derived from CWinApp. The
 * class library's WinMain (AfxWinMain) then records the instance, the command line and
 * the show state in it, calls InitApplication and InitInstance, and runs the message
 * loop (Run) when InitInstance succeeds. ExitInstance is called once at the end of the
 * run, also after a failed InitInstance, and its result is the process's exit code.
 *
 * Message loop: each message first goes to PreTranslateMessage, which offers it to the
 * permanent window objects from the message's window up through its parents (and to
 * the main window last); a window that answers TRUE has handled it. Whenever the queue
 * runs empty, OnIdle is called with 0, 1, 2... until it answers FALSE or a message
 * arrives: pass 0 updates the command states of the main window's bars and controls
 * (WM_IDLEUPDATECMDUI) and gives the documents their idle time, pass 1 frees the
 * temporary objects of the handle maps. */
#ifndef NORVA_CLSAPP_H
#define NORVA_CLSAPP_H

#include <windows.h>

#include "classlib/core/clscore.h"
#include "classlib/clscmd.h"
#include "classlib/clswnd.h"

/* What the class library keeps for each thread. */
struct CClsThreadState {
    MSG m_msgCur{};              // the message the loop is working on
    MSG m_lastSentMsg{};         // the message the window procedure is working on
    CWnd *m_pWndInit = nullptr;  // the window the creation hook ties next
    HHOOK m_hHookCbt = nullptr;
    POINT m_ptCursorLast{};  // the last mouse move seen by the loop (idle test)
    UINT m_nMsgLast = 0;     // the last message the loop dispatched (idle test)
    int m_nWaitCursorCount = 0;
    HCURSOR m_hcurWaitCursorRestore = nullptr;
    CHandleMap<CWnd, HWND> *m_pmapHWND = nullptr;  // made on first use
    HMENU m_hMenuLastPopup = nullptr;              // the pop-up last updated (owner-drawn item lookup)
    HHOOK m_hHookMsgFilter = nullptr;              // modal loops of the system reach PreTranslateMessage
};

CClsThreadState *AfxGetThreadState();

/* Makes a message the one the window procedure is working on (CWnd::GetCurrentMessage)
 * for the object's life and then puts the one before back: window procedures nest. */
class CClsSentMessage {
public:
    CClsSentMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    ~CClsSentMessage();
    CClsSentMessage(const CClsSentMessage &) = delete;
    CClsSentMessage &operator=(const CClsSentMessage &) = delete;

private:
    CClsThreadState *m_pState;
    MSG m_oldMsg;
};
/* The window handle map of the calling thread. */
CHandleMap<CWnd, HWND> *AfxGetWndHandleMap();

/* The recently-used file list: at most a fixed number of full paths, the most recent
 * first, kept in one section of the application's settings as entries "File1",
 * "File2"... (CWinApp::LoadStdProfileSettings makes it). */
class CRecentFileList {
public:
    enum { kMaxSize = 16 };
    /* nSize is brought into 1..kMaxSize. */
    CRecentFileList(LPCSTR lpszSection, int nSize);

    int GetSize() const { return m_nSize; }
    /* The entries held, at most GetSize(). */
    int GetCount() const { return m_nCount; }
    /* Entry i (0 the most recent); empty outside 0..GetCount()-1. */
    CString GetAt(int i) const;
    /* Puts the path at the top; the same path (letter case aside) already in the list
     * moves up, and the oldest entry drops out of a full list. Empty paths are
     * ignored. */
    void Add(LPCSTR lpszPathName);
    void Remove(int i);
    /* True after a change that ReadList or WriteList has not caught up with. */
    BOOL IsChanged() const { return m_bChanged; }

    /* Reads the entries from the application's settings: empty ones and repeats are
     * skipped, so that the list has no gaps. */
    void ReadList();
    /* Writes every entry; the entries beyond the count are removed. FALSE when one
     * could not be written. */
    BOOL WriteList();

private:
    CString m_strSection;
    int m_nSize;
    int m_nCount = 0;
    CString m_arrNames[kMaxSize];
    BOOL m_bChanged = FALSE;
};

class CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)
public:
    /* lpszAppName null: the title string 57344 of the resource module, else the
     * program's file name without extension. The name is copied. */
    explicit CWinApp(LPCSTR lpszAppName = nullptr);
    ~CWinApp() override;

    LPCSTR m_pszAppName = nullptr;
    HINSTANCE m_hInstance = nullptr;
    HINSTANCE m_hPrevInstance = nullptr;
    LPSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;
    CWnd *m_pMainWnd = nullptr;
    CWnd *m_pActiveWnd = nullptr;   // the in-place frame while active in place
    LPCSTR m_pszExeName = nullptr;  // file name without extension
    LPCSTR m_pszHelpFilePath = nullptr;
    LPCSTR m_pszProfileName = nullptr;  // the profile (ini) file
    LPCSTR m_pszRegistryKey = nullptr;  // set: settings live in the registry instead

    virtual BOOL InitApplication();
    virtual BOOL InitInstance();
    /* The exit code: the WM_QUIT code after the loop, 1 after a failed InitInstance. */
    virtual int ExitInstance();
    /* The message loop; returns ExitInstance's result after WM_QUIT. */
    virtual int Run();
    /* Gets and handles one message; FALSE on WM_QUIT. */
    virtual BOOL PumpMessage();
    virtual BOOL OnIdle(LONG lCount);
    virtual BOOL PreTranslateMessage(MSG *pMsg);
    /* Called by the message filter for messages of the system's modal loops (dialog
     * boxes, menus); TRUE when the message was handled. */
    virtual BOOL ProcessMessageFilter(int nCode, LPMSG lpMsg);
    /* FALSE for messages that do not end the idle state: a mouse move that did not
     * move, WM_PAINT, the caret's timer. */
    virtual BOOL IsIdleMessage(MSG *pMsg);
    /* Shows a message box for AfxMessageBox through the system's message-box seam:
     * the application's name as title, owned by the main window's last active pop-up;
     * OK, OK/Cancel, Yes/No and Yes/No/Cancel boxes without an icon get the
     * exclamation mark. */
    virtual int DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT nIDPrompt);
    /* nCode 1 begins, -1 ends, 0 restores the wait cursor (the hourglass while a
     * count of begins is open). */
    virtual void DoWaitCursor(int nCode);
    virtual void WinHelp(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT);
    virtual CWnd *GetMainWnd();

    /* Documents: the templates live in the document manager (clsdoc.h); these pass
     * through to it, and the manager is deleted with its templates at exit. */
    void AddDocTemplate(class CDocTemplate *pTemplate);
    virtual class CDocument *OpenDocumentFile(LPCSTR lpszFileName);
    virtual BOOL SaveAllModified();
    void CloseAllDocuments(BOOL bEndSession);
    /* The idle work of every open document (CDocument::OnIdle); OnIdle's first pass. */
    void OnIdleDocuments();
    void OnFileNew();
    void OnFileOpen();
    /* The printer set-up dialog; the chosen printer is kept for the run. */
    void OnFilePrintSetup();

    /* The 3-D look of dialogs and controls. The system draws them in 3-D itself, so
     * there is nothing to start; answers TRUE. (The services' own dialogs take the
     * 3-D controls library on demand when the configuration asks for it.) */
    BOOL Enable3dControls();
    /* Reads the standard settings: makes the recently-used file list of nMaxMRU
     * entries (at most 16; 0 for none) and reads it from section "Recent File List",
     * and reads how many pages print preview shows side by side from section
     * "Settings", entry "PreviewPages" (1 or 2; any other value leaves 0, the
     * preview's own choice). Called again, it starts over. */
    void LoadStdProfileSettings(UINT nMaxMRU = 4);
    /* Writes the recently-used list back when it changed; ExitInstance does this. */
    void SaveStdProfileSettings();
    /* Puts a file at the top of the recently-used list, when there is one. */
    virtual void AddToRecentFileList(LPCSTR lpszPathName);

    CRecentFileList *m_pRecentFileList = nullptr;
    UINT m_nNumPreviewPages = 0;
    // The printer chosen in the set-up dialog (null: the default printer).
    HGLOBAL m_hDevMode = nullptr;
    HGLOBAL m_hDevNames = nullptr;

    HCURSOR LoadCursor(LPCSTR lpszResourceName) const;
    HCURSOR LoadCursor(UINT nIDResource) const;
    HCURSOR LoadStandardCursor(LPCSTR lpszCursorName) const { return ::LoadCursorA(nullptr, lpszCursorName); }
    HICON LoadIcon(LPCSTR lpszResourceName) const;
    HICON LoadIcon(UINT nIDResource) const;
    HICON LoadStandardIcon(LPCSTR lpszIconName) const { return ::LoadIconA(nullptr, lpszIconName); }

    /* Settings of the application: in the profile file, or under
     * HKEY_CURRENT_USER\Software\<registry key>\<application name>\<section> after
     * SetRegistryKey. */
    void SetRegistryKey(LPCSTR lpszRegistryKey);
    UINT GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault);
    CString GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault = nullptr);
    BOOL WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue);
    BOOL WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue);

    /* Fills in the instance, command line and names; done by AfxWinMain. */
    void ClsSetInstance(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);

protected:
    /* The key of a section in the registry, or null; the caller closes it. */
    HKEY GetSectionKey(LPCSTR lpszSection, BOOL bCreate);

private:
    friend int AfxWinMain(HINSTANCE, HINSTANCE, LPSTR, int);
    CString m_strAppName, m_strExeName, m_strProfileName, m_strRegistryKey, m_strHelpFilePath;
    BOOL m_bNamed = FALSE;       // the name was given to the constructor
    BOOL m_bInitFailed = FALSE;  // InitInstance failed: ExitInstance answers 1
};

/* The application object, or null before it is constructed and after it is gone. */
CWinApp *AfxGetApp();
/* The application's main window (its in-place frame while active in place), or null. */
CWnd *AfxGetMainWnd();
/* The program's instance: the application's, else the process's module. */
HINSTANCE AfxGetInstanceHandle();
LPCSTR AfxGetAppName();

/* A message box with the application's name as title, owned by the active top-level
 * window, shown through the system's message-box seam. The id form loads the text
 * from the resource module (an empty text when the string is missing). nIDHelp is the
 * help context (the string id by default for the id form). */
int AfxMessageBox(LPCSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = static_cast<UINT>(-1));

/* Registers (once) a window class with the class library's default procedure and
 * returns its name, which stays valid for the rest of the run. Classes of equal
 * attributes share one registration. */
LPCSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor = nullptr, HBRUSH hbrBackground = nullptr,
                           HICON hIcon = nullptr);

/* The entry: what the class library's WinMain runs. */
int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);
/* Ties the application object to the instance; done by AfxWinMain, and by tests that
 * drive an application object without the entry. */
BOOL AfxWinInit(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);
/* The class library's exit: removes hooks and frees the temporary objects. */
void AfxWinTerm();
/* Gets and handles one message of the thread (the application's PumpMessage when
 * there is an application object); FALSE on WM_QUIT. */
BOOL AfxPumpMessage();
/* Offers a message to PreTranslateMessage of the permanent window objects from its
 * window up through the parents, then the main window's. */
BOOL AfxPreTranslateMessage(MSG *pMsg);

/* Shows the wait cursor for the lifetime of the object. */
class CWaitCursor {
public:
    CWaitCursor() { AfxGetApp() != nullptr ? AfxGetApp()->DoWaitCursor(1) : ClsWait(1); }
    ~CWaitCursor() { AfxGetApp() != nullptr ? AfxGetApp()->DoWaitCursor(-1) : ClsWait(-1); }
    CWaitCursor(const CWaitCursor &) = delete;
    CWaitCursor &operator=(const CWaitCursor &) = delete;
    void Restore() { AfxGetApp() != nullptr ? AfxGetApp()->DoWaitCursor(0) : ClsWait(0); }
    /* The wait cursor without an application object. */
    static void ClsWait(int nCode);
};

#endif
