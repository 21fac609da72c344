/* The three pages of the map-creation wizard, run one at a time by the document's
 * wizard driver (COrsyleDoc::RunMapWizard). Each is a modal dialog; the driver primes
 * it through setters, runs it, and reads its members after the window is gone. The
 * pages know nothing of each other: their exit codes lead the driver.
 * - CWizardFirstPage (template 193): one domain of the overlay registry (the map's own
 *   at first, when it shows one), and the sample-data check box 1294. Ends with IDOK (Finish) or
 *   IDC_WIZARD_FIRST_NEXT once the chosen domain's files are all there, or IDCANCEL.
 * - CWizardLayoutPage (template 180): one of nine layout presets from a three-by-three
 *   grid of picture buttons (column-major: preset p in column (p-1)/3, row (p-1)%3).
 *   Ends with IDOK, IDCANCEL, IDC_WIZARD_LAYOUT_BACK or IDC_WIZARD_LAYOUT_NEXT.
 * - CWizardChoicePage (template 223): one of two options as two picture buttons; ends
 *   with IDOK, IDCANCEL or IDC_WIZARD_CHOICE_BACK. */
#ifndef NORVA_APP_DIALOGS_WIZPAGES_H
#define NORVA_APP_DIALOGS_WIZPAGES_H

#include <vector>

#include "app/dialogs/mapctrls.h"
#include "resources/resource.h"
#include "app/seldomains.h"
#include "ui/framework/framework.h"

class CWizardFirstPage : public WProdDialog {
public:
    /* Loads the picture; a missing bitmap raises the resource exception. */
    explicit CWizardFirstPage(CSelectedDomains &domains, CWnd *pParent = nullptr);
    ~CWizardFirstPage() override;

    /* The sample-data check state: 0 no sample data, else use them. */
    void SetSelection(int selection) { m_checkState = selection; }
    int GetSelection() const { return m_checkState; }

    /* The domain's files named by the overlay catalogue all exist: ends the page with
     * the code; otherwise one message box per missing file and the page stays. */
    void CheckDomainFiles(const CString &domain, int exitCode);

    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnListSelChange();
    void OnListDoubleClick();
    void OnNameChange();
    void OnSampleDataClicked();
    void OnNext();

    CSelectedDomains *m_pDomains;  // the document's; not owned
    CBitmapButton m_picture;       // control 1225, no command
    CEdit m_nameEdit;              // 1295: typing selects the first entry it begins
    CListBox m_list;               // 1296: the registry's domains
    int m_checkState = 1;          // check box 1294
    CString m_nameText;            // text of 1295
    int m_rememberedIndex = 0;     // list entry selected when the page opens: the map's domain at first
    CString m_chosenName;          // the entry chosen at the last accepting exit
    int m_accepted = 1;            // 1 after every accepting exit

    /* The registry's domains as the list shows them. */
    static std::vector<CString> ListedDomains();

protected:
    DECLARE_MESSAGE_MAP()

private:
    void Accept(int exitCode);
};

/* What the layout and choice pages share: the domain manager's help menu, and an end
 * with an exit code once the data exchange takes the page's values. */
class CWizardPicturePage : public WProdDialog {
public:
    CWizardPicturePage(UINT nIDTemplate, CWnd *pParent);

    void OnOK() override;

protected:
    void CloseWith(int code);
};

class CWizardLayoutPage : public CWizardPicturePage {
public:
    enum { PRESETS = 9 };
    /* Loads the buttons' pictures (preset 1 to 9); a missing one raises the resource
     * exception. */
    explicit CWizardLayoutPage(CWnd *pParent = nullptr);
    ~CWizardLayoutPage() override;

    void SetLayout(int layout) { m_layout = layout; }
    /* The chosen layout; 1 when it is 0. */
    int GetLayout() const { return m_layout == 0 ? 1 : m_layout; }
    /* The control of preset 1 to 9; 0 for others. */
    static int ButtonId(int preset);

    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnPresetClicked(UINT nID);
    void OnPresetDoubleClicked(UINT nID);
    void OnNext();
    void OnBack();
    LRESULT OnPictureKey(WPARAM wParam, LPARAM lParam);
    /* What a click on preset p's button does: its description, layout = p. */
    void ChoosePreset(int preset);

    CStatic m_description;                      // control 1301
    CWizardLayoutButton m_buttons[PRESETS];     // controls 1233 down to 1225
    int m_layout = 1;
    int m_nextEnabled = 0;  // set by the driver: enables button 1291

protected:
    DECLARE_MESSAGE_MAP()

private:
    CWizardLayoutButton &Button(int preset) { return m_buttons[PRESETS - preset]; }
};

class CWizardChoicePage : public CWizardPicturePage {
public:
    /* Loads the two buttons' pictures; a missing one raises the resource exception. */
    explicit CWizardChoicePage(CWnd *pParent = nullptr);
    ~CWizardChoicePage() override;

    /* 1 ignores the data's labels, 2 uses them; both unchecked. */
    void SetChoice(int choice) { m_choice = choice; }
    int GetChoice() const { return m_choice; }

    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnFirst();
    void OnSecond();
    void OnFirstDoubleClicked();
    void OnSecondDoubleClicked();
    void OnBack();
    LRESULT OnPictureKey(WPARAM wParam, LPARAM lParam);

    CWizardChoiceButton m_first;   // control 1225
    CWizardChoiceButton m_second;  // control 1226
    int m_choice = 1;

protected:
    DECLARE_MESSAGE_MAP()
};

#endif
