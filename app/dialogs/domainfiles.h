/* The check that a catalogue domain's files are all there before the domain is put on a
 * map: its overlay files, each overlay's class file (the overlay's path followed by
 * string 62558) when the domain has a first index file, and its two index files. The
 * domain's section of the overlay catalogue names them: the index files under the keys
 * of strings 62545 and 62546, the overlay count under string 62559 and the overlays
 * under string 62557 followed by their number. */
#ifndef NORVA_APP_DIALOGS_DOMAINFILES_H
#define NORVA_APP_DIALOGS_DOMAINFILES_H

#include <windows.h>

#include "classlib/classlib.h"

/* The overlay catalogue: the configuration directory in full and string 61461; empty
 * without a configuration. */
CString DomainCatalogueFile();

/* 1 when every file the domain's section names exists (a path may hold wildcards; an
 * empty entry is not checked); else 0, after one message box per missing file (string
 * 62543 and the path, titled with the path, exclamation icon) owned by the window. */
int CheckDomainFiles(HWND owner, const char *domainName);

/* The list entry a typed name stands for: the entry of that name (letter case ignored),
 * else the first entry that begins with it, as typing selects it; -1 for an empty name
 * or one that no entry begins with. */
int FindTypedDomain(HWND list, const char *typed);

/* The name in the field decides, not whatever the list has selected: the entry it
 * stands for is selected and its text put in `name`, and the answer is TRUE. An empty
 * or unknown name gets a message box owned by the dialog, the field gets the focus and
 * the answer is FALSE. */
BOOL TakeTypedDomain(HWND dialog, HWND field, HWND list, CString &name);

#endif
