/*
 * Writes a copy of a data table's rows into one section of the thematic data file through the
 * Windows profile functions. The caller sets m_domainName before calling WriteDataSection, which
 * checks the folder, asks before replacing items, clears the section, then writes the count and
 * the numbered items.
 */
#include "datatabledlg.h"

#include <algorithm>

#include "datafile.h"
#include "datatable.h"
#include "uimsgbox.h"
#include "utillib.h"

namespace {

// Whether a file can be made in the folder: the profile functions would fail there
// without saying so.
bool CanCreateFileIn(const CString &dir) {
    if (dir.IsEmpty()) return false;
    // The name is appended directly, so dir must end with a separator. An existing file of this
    // name is overwritten and deleted.
    const CString probe = dir + "~tmp.tmp";
    HANDLE file = ::CreateFileA(probe, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(file);
    ::DeleteFileA(probe);
    return true;
}

int Tell(UINT id, UINT style) {
    CWnd *pMain = AfxGetMainWnd();
    const CString text(LoadStr(id));
    return UiMessageBox(pMain != nullptr ? pMain->GetSafeHwnd() : nullptr, text, CString(LoadStr(IDS_APP_PRODUCT_NAME)),
                        style);
}

}  // namespace

CDataTableDialog::CDataTableDialog(CSelectedDomains *pSelection, const CDataTable *pTable, CWnd *pParent)
    : WProdDialog(IDD_DATA_TABLE, 0, nullptr, FALSE, pParent), m_pSelection(pSelection), m_themeShown(0) {
    // Without a table the arrays stay empty, and a write then stores a count of 0.
    if (pTable == nullptr) return;
    m_names.Copy(pTable->m_names);
    m_values.Copy(pTable->m_values);
    m_labels.Copy(pTable->m_labels);
}

int CDataTableDialog::DoModal() { return IDCANCEL; }

int CDataTableDialog::WriteDataSection() {
    if (!CanCreateFileIn(DataFileDirectory()) || m_domainName.IsEmpty()) {
        Tell(IDS_DATA_NO_TEMP_FILE, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    const CString path = DataFilePath();
    if (DataFileItemCount(path, m_domainName) > 0 &&
        Tell(IDS_DATA_REPLACE_SECTION, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return 0;

    // The old section goes first, or its items past the new count would stay.
    BOOL written = ::WritePrivateProfileStringA(m_domainName, nullptr, nullptr, path);
    // Rows past the limit are left out without a message.
    const int count = std::min<int>(m_names.GetSize(), DATAFILE_MAX_ITEMS);
    CString number;
    number.Format("%d", count);
    written = written && ::WritePrivateProfileStringA(m_domainName, kDataFileCountKey, number, path);
    for (int i = 0; i < count && written; ++i) {
        // A row without a value still gets its separator, so the value field is present but empty;
        // an empty label adds nothing.
        CString item = m_names[i] + kDataFileSeparator + (i < m_values.GetSize() ? m_values[i] : CString());
        if (i < m_labels.GetSize() && !m_labels[i].IsEmpty()) item += kDataFileSeparator + m_labels[i];
        // A reader stops at a longer item, losing every item after it.
        if (item.GetLength() > DATAFILE_ITEM_BUFFER - 2) item = item.Left(DATAFILE_ITEM_BUFFER - 2);
        CString key;
        // Keys count from 1, so row 0 gets the number 1.
        key.Format("%s%d", kDataFileItemKey, i + 1);
        written = ::WritePrivateProfileStringA(m_domainName, key, item, path);
    }
    // The old section may already be gone here, so a 0 from this point does not mean the file is
    // unchanged.
    if (!written) {
        Tell(IDS_DATA_NO_TEMP_FILE, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    return 1;
}
