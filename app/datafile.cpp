// Reading the thematic data file into data tables, the check whether a table holds
// numbers or categories, and the choice among several sections that hold data.
#include "app/datafile.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/base.h"
#include "app/datasectiondlg.h"
#include "app/datatable.h"
#include "app/dlgseam.h"
#include "app/orsyledoc.h"
#include "app/registry.h"
#include "resources/resource.h"

const char kDataFileCountKey[] = "NumberOfItems";
const char kDataFileItemKey[] = "DATA";
const char kDataFileSeparator[] = "   ";

CString DataFileDirectory() {
    // The whole directory, however long: a shortened one would name another file.
    char dir[MAX_PATH] = "";
    CfgGetKarthDir(dir, sizeof dir);
    return CString(dir);
}

CString DataFileName() { return CString(LoadStr(IDS_DATA_FILE)); }

CString DataFilePath() {
    CString dir = DataFileDirectory();
    CString name = DataFileName();
    // A name without a directory must not get through: the profile functions look for a bare file
    // name in the Windows directory.
    if (dir.IsEmpty() || name.IsEmpty()) return CString();
    return dir + name;
}

int DataFileItemCount(LPCSTR path, LPCSTR section) {
    if (path == nullptr || *path == '\0' || section == nullptr) return 0;
    // The call answers an unsigned number; the cast turns a count written as -1 back into -1,
    // which the callers reject with their tests against zero.
    return static_cast<int>(GetPrivateProfileIntA(section, kDataFileCountKey, 0, path));
}

int DataFileSplitItem(LPCSTR item, CString &name, CString &value, CString &label) {
    name.Empty();
    value.Empty();
    label.Empty();
    if (item == nullptr) return 0;
    const size_t sepLength = std::strlen(kDataFileSeparator);
    // The match is the first three blanks, so a fourth one stays with the next field: "Spain    7"
    // gives the name "Spain" and the value " 7".
    const char *first = std::strstr(item, kDataFileSeparator);
    if (first == nullptr) {
        name = item;
        return 0;
    }
    name = CString(item, static_cast<int>(first - item));
    const char *rest = first + sepLength;
    const char *second = std::strstr(rest, kDataFileSeparator);
    if (second == nullptr) {
        value = rest;
        return 1;
    }
    value = CString(rest, static_cast<int>(second - rest));
    label = second + sepLength;
    return 2;
}

int DataFileReadItems(LPCSTR section, LPCSTR directory, LPCSTR fileName, int labelChoice, CDataTable &table,
                      int32_t *categorical) {
    if (section == nullptr) return 0;
    CString path = CString(directory) + CString(fileName);
    int n = DataFileItemCount(path, section);
    if (n <= 0) return 0;
    // Item keys have at most four digits; a larger count names no further items.
    if (n > DATAFILE_MAX_ITEMS) n = DATAFILE_MAX_ITEMS;
    int added = 0;
    for (int i = 1; i <= n; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "%s%d", kDataFileItemKey, i);
        char item[DATAFILE_ITEM_BUFFER] = "";
        // The call answers 79 both for a text it had to cut and for one of exactly 79 characters.
        // The two cannot be told apart, so 78 is the longest item accepted.
        const DWORD length = GetPrivateProfileStringA(section, key, "", item, sizeof item, path);
        // A filled buffer: the item is 79 characters or longer, and it and the items
        // after it are dropped.
        if (length >= DATAFILE_ITEM_BUFFER - 1) break;
        CString name, value, label;
        const int separators = DataFileSplitItem(item, name, value, label);
        if (labelChoice == 1) label.Empty();
        if (categorical != nullptr) {
            if (separators == 0 || !COrsyleDoc::IsNumericValue(value)) *categorical = 1;
        }
        table.AddRow(name, value, label);
        ++added;
    }
    return added;
}

int DataFileReadSection(LPCSTR section, int labelChoice, CDataTable &table) {
    if (section == nullptr) return 0;
    CString dir = DataFileDirectory();
    CString name = DataFileName();
    if (DataFileItemCount(dir + name, section) <= 0) return 0;
    const COverlayRegistry &registry = AppGetOverlayRegistry();
    const CRegistryDomain *domain = registry.LookupDomain(section);
    table.m_domainIndex = domain != nullptr ? registry.IndexOf(domain) : -1;
    DataFileReadItems(section, dir, name, labelChoice, table, nullptr);
    return 1;
}

// The document's side ---------------------------------------------------------------

int COrsyleDoc::IsNumericValue(LPCSTR text) {
    if (text == nullptr) return 0;
    // atof gives 0 for a written zero and for text that begins with no number, so a zero has to
    // match one of three spellings. For the rest the beginning decides: "12 km" counts as a
    // number.
    if (std::atof(text) != 0.0) return 1;
    return std::strcmp(text, "0") == 0 || std::strcmp(text, "0.0") == 0 || std::strcmp(text, "0.") == 0;
}

// Records only the finding that the table holds categories; for numbers m_dataCategorical stays as
// it was. A blank value among numbers is no number, so "3", "0" and "" make categories.
int COrsyleDoc::CheckDataValues() {
    const int rows = m_dataTable != nullptr ? m_dataTable->GetRowCount() : 0;
    // This pass matters for a table without rows, or no table at all: allEmpty stays true and the
    // answer is categories, where the second pass alone would meet no offending value and answer
    // numbers.
    bool allEmpty = true;
    for (int i = 0; i < rows && allEmpty; ++i) {
        const CString &value = m_dataTable->m_values[i];
        if (!value.IsEmpty() && value != "  ") allEmpty = false;
    }
    if (!allEmpty) {
        bool allNumbers = true;
        for (int i = 0; i < rows && allNumbers; ++i)
            if (!IsNumericValue(m_dataTable->m_values[i])) allNumbers = false;
        if (allNumbers) return 0;
    }
    m_dataCategorical = 1;
    return 1;
}

void COrsyleDoc::ReadDataSection(CString section, CString directory, CString fileName, int labelChoice) {
    if (m_dataTable == nullptr) return;
    // Rows of an earlier load go first, because the reading appends. The table's domain index
    // stays as it was.
    m_dataTable->RemoveAllRows();
    DataFileReadItems(section, directory, fileName, labelChoice, *m_dataTable, &m_dataCategorical);
}

int COrsyleDoc::HasThematicData(int count, const CString *names) {
    if (names == nullptr) return 0;
    CString path = DataFilePath();
    for (int i = 0; i < count; ++i)
        if (DataFileItemCount(path, names[i]) > 0) return 1;
    return 0;
}

int COrsyleDoc::LoadThematicData(int count, const CString *names, int labelChoice) {
    if (names == nullptr || count < 0) count = 0;
    CString dir = DataFileDirectory();
    CString file = DataFileName();
    CString path = dir.IsEmpty() || file.IsEmpty() ? CString() : dir + file;

    std::vector<int> withData;
    for (int i = 0; i < count; ++i)
        if (DataFileItemCount(path, names[i]) > 0) withData.push_back(i);

    // The domains are selected even when none of them has data; the table keeps its rows.
    if (withData.empty()) {
        SelectDataDomains(count, names);
        return 0;
    }
    CString chosen;
    if (withData.size() == 1) {
        chosen = names[withData[0]];
    } else {
        CDataSectionChoiceDialog dlg;
        // The dialog takes twenty names; further sections with data are not offered.
        for (int i : withData)
            if (!dlg.AddName(names[i])) break;
        // Cancel reads and attaches nothing, and loads no data.
        if (AppRunDialog(dlg) != IDOK) return 0;
        chosen = dlg.m_result;
    }
    ReadDataSection(chosen, dir, file, labelChoice);
    // All the names go on, not only the chosen section's.
    SelectDataDomains(count, names);
    // Rows count here, not the item count that picked the section: a first item that is too long
    // leaves the table empty and gives 0.
    return m_dataTable != nullptr && m_dataTable->GetRowCount() > 0 ? 1 : 0;
}
