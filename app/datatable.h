/* The thematic data table: one row per region of a map domain with the region's name
 * as the data know it, its value and an optional label (three text lists of the
 * same length, row i being entry i of each), and the index of the table's domain in
 * the overlay registry's list (-1 none).
 *
 * Archive (CArchive, little-endian): the row count as a 32-bit value; per row the
 * name, the value and the label, each a CString; then the domain index as a 32-bit
 * value. */
#ifndef NORVA_APP_DATATABLE_H
#define NORVA_APP_DATATABLE_H

#include <cstdint>

#include "classlib/classlib.h"

class CArchive;
class COrsyleDoc;

/* ParseText keeps a field in a buffer of this size: a field holds one less. */
enum { DATATABLE_FIELD_BUFFER = 40 };

class CDataTable {
public:
    CDataTable();
    virtual ~CDataTable();

    /* Empties the three lists and sets the domain to -1. */
    void RemoveAll();
    /* Empties the three lists; the domain stays. */
    void RemoveAllRows();

    int GetRowCount() const { return m_names.GetSize(); }
    /* The row's texts; null for a row outside the table. */
    const char *GetRegionName(int row) const;
    const char *GetValueText(int row) const;
    const char *GetLabelText(int row) const;
    /* The row's name as a new string; empty for a row outside the table. */
    CString GetName(int row) const;
    /* Replaces the row's name; a row outside the table changes nothing. */
    void SetName(int row, const CString &text);
    /* Appends a row; null texts read as empty. */
    void AddRow(const char *name, const char *value, const char *label);
    /* Takes row i out of all three lists; a row outside the table changes nothing. */
    void RemoveRow(int row);

    /* Appends the rows of a block of text: fields end at a tab, at a run of two or
     * more blanks and at a line end; three fields make a row. 0 when the table then
     * holds at least two rows, 1 otherwise, and 1 at once for a field of
     * DATATABLE_FIELD_BUFFER characters or more (the rows completed before it stay,
     * the unfinished one is dropped). The caller empties the table first. */
    int ParseText(const char *text);

    /* The legend class (range) and label category of a row for the document's legend;
     * label -1 when it has none. */
    void ClassifyRow(const COrsyleDoc *doc, int row, int useValues, int *range, int *label) const;
    /* Binds every listed region of the table's domain, in every selected domain made
     * from it, to a fill of its range colour and label style. */
    void BuildRangeTheme(COrsyleDoc *doc);
    /* Binds every listed region of the table's domain to the map-object fill. */
    void FillListedRegions(COrsyleDoc *doc);

    /* Loading reads the whole table before it replaces this one: a damaged archive
     * raises CArchiveException and leaves the table as it was. */
    void Serialize(CArchive &ar);

    CStringArray m_names;
    CStringArray m_values;
    CStringArray m_labels;
    int32_t m_domainIndex;  // index in the overlay registry's list, -1 none

private:
    CDataTable(const CDataTable &) = delete;
    CDataTable &operator=(const CDataTable &) = delete;
};

#endif
