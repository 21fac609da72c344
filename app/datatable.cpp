#include "datatable.h"

CDataTable::CDataTable() : m_domainIndex(-1) {}

CDataTable::~CDataTable() { RemoveAll(); }

int CDataTable::GetRowCount() const { return static_cast<int>(m_names.size()); }

const char *CDataTable::GetRegionName(int row) const {
    return row >= 0 && row < GetRowCount() ? m_names[row].c_str() : nullptr;
}

const char *CDataTable::GetValueText(int row) const {
    return row >= 0 && row < GetRowCount() ? m_values[row].c_str() : nullptr;
}

const char *CDataTable::GetLabelText(int row) const {
    return row >= 0 && row < GetRowCount() ? m_labels[row].c_str() : nullptr;
}

void CDataTable::AddRow(const char *name, const char *value, const char *label) {
    m_names.emplace_back(name ? name : "");
    m_values.emplace_back(value ? value : "");
    m_labels.emplace_back(label ? label : "");
}

void CDataTable::RemoveAll() {
    m_names.clear();
    m_values.clear();
    m_labels.clear();
    m_domainIndex = -1;
}
