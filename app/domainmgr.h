/* The domain manager: the dialog in which the user edits the list of installed map
 * domains (template 248), and the routine that rewrites the overlay catalogue from
 * that list and copies the domains' files into a destination folder.
 *
 * The dialog reads the catalogue and works on its own copies of the lists; it writes
 * nothing. DomainMgrInstall writes what the dialog holds after OK. Both name the
 * catalogue file the way the registry does (AppCataloguePath), so that what is
 * installed here is what the registry loads.
 *
 * The two file dialogs (the overlay file with its name box, and the destination
 * folder) run through one seam, DomainMgrSetFileDialogRunner, which tests replace. */
#ifndef NORVA_APP_DOMAINMGR_H
#define NORVA_APP_DOMAINMGR_H

#include <windows.h>

#include "classlib/classlib.h"
#include "ui/framework/framework.h"

/* Which file dialog the seam is asked to run. */
enum DomainFileDialogKind {
    DOMAIN_DIALOG_OVERLAY = 1,    // the overlay file of a new domain (COverlayFileDialog)
    DOMAIN_DIALOG_DIRECTORY = 2,  // the destination folder (CDirectoryFileDialog)
};

/* Runs a file dialog modally and answers IDOK or IDCANCEL; the default is the
 * dialog's DoModal. */
typedef int (*DomainFileDialogRunner)(CFileDialog *dialog, int kind);
/* Installs a runner (null restores the default); answers the previous one. */
DomainFileDialogRunner DomainMgrSetFileDialogRunner(DomainFileDialogRunner runner);

/* The domain name the overlay file dialog's name box gave back (79 characters). It
 * is kept between installs. */
const char *DomainMgrGetOfferedName();
void DomainMgrSetOfferedName(const char *name);

/* The name a file name offers: everything before its last point (the whole name
 * without one). */
CString DomainNameFromFileName(const char *fileName);
/* Index file n (1 or 2) of an overlay: its path less the last two characters, then
 * "DB1" or "DB2". Empty for a path shorter than two characters. */
CString DomainIndexFilePath(const char *overlayPath, int n);
/* The name a file keeps in the destination folder: the part after the last
 * separator. FALSE for a name that would not stay inside the folder (empty, "." or
 * "..", or holding a drive or stream colon). */
BOOL DomainMgrTargetName(const char *path, CString &name);
/* Whether a text can name a domain: not empty, at most 79 characters, no brackets,
 * control characters or leading/trailing blanks, and not the name of a section the
 * settings file holds besides the domains (the list section, the preferences). */
BOOL DomainMgrIsUsableName(const char *name);
/* Whether a catalogue section name belongs to the list or the preferences. */
BOOL DomainMgrIsReservedSection(const char *section);

/* Number of domains the catalogue lists ("Domains"; 0 without a catalogue). */
int DomainMgrReadDomainCount();

/* Rewrites the catalogue's domain list from the names and overlay paths (count
 * entries of each) and, unless filesStay, copies every domain's overlay and index
 * files into destinationDir. A failed copy is shown (string 62570) and the rest goes
 * on; the end is shown with string 62542. Answers 1, or 0 (nothing written, shown
 * to the user) when there is no configuration to hold the catalogue. */
int DomainMgrInstall(const CStringArray &names, const CStringArray &paths, int count, BOOL filesStay,
                     const char *destinationDir, HWND owner);

class CDomainManagerDialog;
/* The install command: runs the domain manager; after OK calls beforeChange (the
 * view ends its pending edit there; may be null) and installs what the dialog holds.
 * Answers 1 when the catalogue was rewritten. */
int DomainMgrRunInstall(CWnd *pParent, void (*beforeChange)(void *context), void *context);

class CDomainManagerDialog : public WProdDialog {
public:
    explicit CDomainManagerDialog(CWnd *pParent = nullptr);
    ~CDomainManagerDialog() override;

    CStringArray m_overlayPaths;
    CStringArray m_domainNames;  // parallel to the paths
    CButton m_browseButton;      // 1291
    CListBox m_domainList;       // 1143
    CEdit m_directoryBox;        // 1350
    int m_domainCount;
    CString m_destinationDir;
    int m_filesStay;  // 1: the files stay where they are; 0: copied

    /* Appends a domain to the lists (and the list box when shown); FALSE and nothing
     * added when the name cannot name a domain or is taken. */
    BOOL AddDomain(const char *name, const char *overlayPath);

    void OnCopyFiles();
    void OnLeaveFiles();
    void OnRemove();
    void OnListSelChange();
    void OnBrowse();
    void OnInstall();

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void EnableDirectoryControls(BOOL enable);

    DECLARE_MESSAGE_MAP()
};

/* The overlay file dialog: open mode, default extension "*.ZR", the name box of
 * template 249 below the system's controls. */
class COverlayFileDialog : public CFileDialog {
public:
    explicit COverlayFileDialog(CWnd *pParent);

protected:
    void OnInitDone() override;
    void OnFileNameChange() override;
    BOOL OnFileNameOK() override;

    char m_filter[256];
    CString m_title;
};

/* A file dialog reduced to choosing a folder: the chosen path ends with the file
 * name "Junk", and the folder is what comes before it. */
class CDirectoryFileDialog : public CFileDialog {
public:
    explicit CDirectoryFileDialog(CWnd *pParent);

    BOOL m_firstPaintPending;

protected:
    void OnInitDone() override;
};

#endif
