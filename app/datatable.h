/* The thematic data table as far as the overlay catalogue reads it: one row per
 * region of a domain with the region's name as the data know it, its value and an
 * optional label, and the index of the table's domain in the overlay registry. */
#ifndef NORVA_APP_DATATABLE_H
#define NORVA_APP_DATATABLE_H

#include <string>
#include <vector>

class CDataTable {
public:
    CDataTable();
    virtual ~CDataTable();

    int GetRowCount() const;
    /* Null for a row outside the table. */
    const char *GetRegionName(int row) const;
    const char *GetValueText(int row) const;
    const char *GetLabelText(int row) const;
    /* Appends a row; null texts read as empty. */
    void AddRow(const char *name, const char *value, const char *label);
    /* Empties the rows and sets the domain to -1. */
    void RemoveAll();

    int m_domainIndex;  // index in the overlay registry's list, -1 none

private:
    std::vector<std::string> m_names, m_values, m_labels;
};

#endif
