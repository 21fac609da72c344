/* The thematic data file: a profile file in the configuration's product directory,
 * named by string 62508, with one section per map domain (named like the domain in
 * the overlay registry):
 *
 *     [World]
 *     NumberOfItems=2
 *     DATA1=France   12.5   North
 *     DATA2=Spain   7
 *
 * An item holds up to three fields separated by three blanks: region name, value and
 * label; the first separator ends the name, the next one the value, and everything
 * after it (further separators included) is the label. Items are at most 78
 * characters. The file is only read here; the data-table editor writes it. */
#ifndef NORVA_APP_DATAFILE_H
#define NORVA_APP_DATAFILE_H

#include <cstdint>

#include "classlib/classlib.h"

class CDataTable;

enum {
    DATAFILE_ITEM_BUFFER = 80,  // an item that fills it (79 characters or more) is too long
    DATAFILE_MAX_ITEMS = 9999,  // item numbers have at most four digits
};

/* The key of the item count and the prefix of the item keys. */
extern const char kDataFileCountKey[];
extern const char kDataFileItemKey[];
/* What separates the fields of an item. */
extern const char kDataFileSeparator[];

/* The product directory of the configuration, with its trailing backslash (empty
 * without a configuration). */
CString DataFileDirectory();
/* The file's name (string 62508). */
CString DataFileName();
/* Directory and name joined; empty when either is missing. */
CString DataFilePath();

/* "NumberOfItems" of a section of the file at path: 0 when the file, the section or
 * the key is missing. */
int DataFileItemCount(LPCSTR path, LPCSTR section);

/* Splits an item at the separators; answers how many were found (0, 1 or 2). Fields
 * that are not there come back empty. */
int DataFileSplitItem(LPCSTR item, CString &name, CString &value, CString &label);

/* Appends the items of a section of directory + fileName to the table, one row each,
 * for a count of 1 .. 9999 items (a count of 0 or less reads nothing). With label
 * choice 1 every label is stored empty. Reading stops silently at an item of 79
 * characters or more; a missing item gives a row of empty fields. When categorical is
 * given it is set to 1 for an item without a value or with a value that is no
 * number (never cleared). The table's domain index is not touched. Answers the
 * number of rows appended. */
int DataFileReadItems(LPCSTR section, LPCSTR directory, LPCSTR fileName, int labelChoice, CDataTable &table,
                      int32_t *categorical);

/* The view's reading of a section into a table of its own: 0 when the section has
 * no items (nothing read, table untouched); otherwise the table's domain index
 * becomes the index of the registry domain of exactly that name (-1 when none), the
 * items are appended and the answer is 1. */
int DataFileReadSection(LPCSTR section, int labelChoice, CDataTable &table);

#endif
