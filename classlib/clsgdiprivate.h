// Private to the GDI classes: helpers the object and device context sources share.
#ifndef CLSGDIPRIVATE_H
#define CLSGDIPRIVATE_H

#include "classlib/clsgdi.h"

#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "classlib/clscmd.h"
#include "classlib/core/clscore.h"
#include "classlib/clsmenu.h"
#include "classlib/clswnd.h"

namespace clsgdi {

void SetDcHandle(CDC *pDC, HDC h);

CHandleMap<CDC, HDC> &DcMap();

/* Runs f on the output context when it differs from the attribute context, then on
 * the attribute context; answers the attribute context's result (the output's when
 * there is no attribute context). */
template <class F>
auto OnBoth(HDC hOut, HDC hAttrib, F f) -> decltype(f(hOut)) {
    decltype(f(hOut)) result{};
    if (hOut != nullptr && hOut != hAttrib) result = f(hOut);
    if (hAttrib != nullptr) result = f(hAttrib);
    return result;
}

/* The previous object of a selection as a wrapper. Windows metafile contexts answer
 * TRUE instead of a handle; that is not an object. */
CGdiObject *WrapSelected(HGDIOBJ hOld);

HGDIOBJ HandleOf(const CGdiObject *p);

HRGN RgnOf(const CRgn *p);

HBRUSH BrushOf(const CBrush *p);

HDC DcOf(const CDC *p);

/* Pixels per logical inch of a context, the screen's when the context has none (a
 * Windows metafile). */
void PixelsPerInch(HDC hDC, int &cx, int &cy);

}  // namespace clsgdi

#endif
