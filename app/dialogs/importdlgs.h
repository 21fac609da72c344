/* Dialogs of the thematic-data import and of the domain commands: the message shown
 * when data fit no domain (template 189), the region-matching dialog (template 190),
 * the duplicates dialog (template 243), the add-domain dialog (template 194) and the
 * remove-domain dialog (template 195). The caller fills them before the run and reads
 * their members after OK. */
#ifndef NORVA_APP_DIALOGS_IMPORTDLGS_H
#define NORVA_APP_DIALOGS_IMPORTDLGS_H

#include "classlib/classlib.h"
#include "resources/resource.h"
#include "ui/framework/framework.h"

class CDataTable;
class COrsyleDoc;
class CRegistryDomain;
class CSelectedDomains;

/* Shows a message text with OK. The field takes 100 characters; a longer text still
 * closes with OK. */
class CThemeListDialog : public WProdDialog {
public:
    explicit CThemeListDialog(LPCSTR text, CWnd *pParent = nullptr);

    CString m_text;  // the message shown (control 1144)

protected:
    void DoDataExchange(CDataExchange *pDX) override;
};

/* For an item whose name the domain does not know: lists the domain's regions that no
 * item names yet (name padded to 64 pixels, three blanks, value); a double click picks
 * one, by its name (m_part = 0) or its value (m_part = 1), and takes the name the domain
 * knows the region by. After OK m_name is the name to put in the item's place (the
 * unknown name when nothing was picked: the import leaves the item out). */
class CRegionNameDialog : public WProdDialog {
public:
    enum { CONDENSED_ROOM = 39 };  // characters the condensed pick keeps

    CRegionNameDialog(LPCSTR unknownName, CDataTable *pTable, LPCSTR domainName, CWnd *pParent = nullptr);

    /* The region entry's text reduced to the part: 0 blanks from the first blank on, 1
     * blanks before it (a text without blanks stays). */
    static CString MaskPart(const CString &entry, int part);
    /* Drops blanks, keeping one where something was copied before, more follows and
     * the next character is a letter or digit; at most CONDENSED_ROOM characters. */
    static CString CondenseChoice(const CString &picked);

    /* The name index file 1 gives the region of record `record` of index file 2: the
     * taken part when index file 1 knows it, else the name whose key is the record's
     * first field, else the taken part. */
    static CString NameOfRecord(CRegistryDomain *pDomain, int record, const CString &taken);

    void FillRegionList(const CString &domain);
    void OnPickRegion();
    void OnPartName();
    void OnPartValue();

    CString m_domainName;
    int m_nameWidth;  // pixels the region names are padded to
    CString m_name;   // the result: starts as the unknown name
    CDataTable *m_pTable;  // not owned: regions its items name are not offered
    CString m_regionText;
    int m_part;            // 0 take the name, 1 take the value
    CString m_pickedText;  // the unknown name, later the picked entry
    CString m_unknownName;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;

    DECLARE_MESSAGE_MAP()
};

/* Choices of the duplicates dialog. */
enum { DUPLICATES_ADD = 0, DUPLICATES_KEEP_FIRST = 1, DUPLICATES_TAKE_LAST = 2 };

class CDuplicatesDialog : public WProdDialog {
public:
    explicit CDuplicatesDialog(CWnd *pParent = nullptr);

    int m_choice;  // DUPLICATES_*; any value but 0 and 2 keeps the first row

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    void OnHelpClicked() {}

    DECLARE_MESSAGE_MAP()
};

/* Shared by the two domain dialogs: the name field selects the entry it stands for, a
 * selection puts the entry's text in the field, OK takes the domain the field names
 * (an empty or unknown name gets a message and the dialog stays open), and the
 * picture control shows bitmap 193. */
class CDomainListDialog : public WProdDialog {
public:
    CDomainListDialog(UINT nIDTemplate, CWnd *pParent);

    CString m_domainName;  // the typed name (1295): the result for the caller
    CString m_chosenName;  // the entry chosen with OK

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    /* The selected entry's text; FALSE when none is selected. */
    BOOL SelectedName(CString &name) const;
    /* Selects the first entry and takes its text as the typed name. */
    void SelectFirst();
    /* The domain the typed name stands for (TakeTypedDomain), then shown in the field
     * and kept as the chosen name; FALSE after the message for an empty or unknown
     * name. */
    BOOL TakeTypedName(CString &name);
    /* Takes the name as the typed name and shows it in the name field. */
    void ShowName(const CString &name);
    void OnSelChange();
    /* OK on the entry clicked, whatever was typed before. */
    void OnDoubleClick() {
        OnSelChange();
        OnOK();
    }
    void OnNameChange();
    void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);

    DECLARE_MESSAGE_MAP()
};

/* The registry's domains that the map does not show, each once. OK (or a double
 * click) takes the domain the field names and closes only when its files are all
 * there. */
class CDomainChoiceDialog : public CDomainListDialog {
public:
    enum { MAX_SECTIONS = 1 };

    explicit CDomainChoiceDialog(COrsyleDoc *pDoc, CWnd *pParent = nullptr);

    int GetDomainOption() const { return m_insertBelow; }
    void SetDomainOption(int value) { m_insertBelow = value; }
    int GetLoadData() const { return m_useData; }
    void SetLoadData(int value) { m_useData = value; }

    /* Closes with IDOK when every file of the domain is there; else stays open (each
     * missing file has had its box). */
    void CheckDomainFiles(const CString &name);

    COrsyleDoc *m_pDoc;                // not owned
    CSelectedDomains *m_pSelection;    // the document's; not owned
    int m_insertBelow;                 // check box 1316: below the other domains
    int m_useData;                     // check box 1366: load the domain's thematic data
    CString m_sections[MAX_SECTIONS];  // after OK: the data sections to look at
    int m_sectionCount;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnOptionClicked() { m_insertBelow = !m_insertBelow; }
    void OnLoadDataClicked() { m_useData = !m_useData; }

    DECLARE_MESSAGE_MAP()
};

/* The domains the map shows. OK takes the domain the field names; a double click
 * closes with the entry clicked. */
class CDomainRemoveDialog : public CDomainListDialog {
public:
    explicit CDomainRemoveDialog(CSelectedDomains *pDomains, CWnd *pParent = nullptr);

    CSelectedDomains *m_pDomains;  // the document's; not owned

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};

#endif
