/* Region entries as the thematic data dialogs list them: a region name filled up with
 * blanks to a pixel width, so that names and values line up in a list. */
#ifndef NORVA_APP_DIALOGS_REGIONPAD_H
#define NORVA_APP_DIALOGS_REGIONPAD_H

#include <windows.h>

#include "app/registry.h"
#include "classlib/classlib.h"

/* The width in pixels of a text; the context is the caller's. */
typedef int (*RegionTextWidth)(const char *text, int length, void *context);

/* Appends blanks to the text until the measure gives at least width pixels. Stops as
 * well when a blank adds no width (a font whose blank is empty) or after width blanks,
 * so the loop always ends. */
void RegionPadToWidth(CString &text, int width, RegionTextWidth measure, void *context);
/* The same, measured on a device context as it stands (its selected font). */
void RegionPadToWidth(CString &text, int width, HDC dc);

/* The entry of a region list: the name padded to width pixels on the window's device
 * context, three blanks and the value. */
CString RegionListEntry(HWND window, const char *name, const char *value, int width);

/* Calls visit(record, name, value) for each region of the named domain in its index's
 * order, records counted from 1; nothing for a domain the registry does not know. Both
 * texts are copied before the call: the index cache may load another file meanwhile. */
template <class Visit>
void RegionForEach(const char *domain, Visit visit) {
    CRegistryDomain *pDomain = AppGetOverlayRegistry().LookupDomain(domain);
    const int n = pDomain != nullptr ? pDomain->GetIndexCount(2) : 0;
    for (int i = 1; i <= n; ++i) {
        CString name(pDomain->GetIndexEntry(2, i, 1));
        const CString value(pDomain->GetIndexEntry(2, i, 2));
        visit(i, name, value);
    }
}

#endif
