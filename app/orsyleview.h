/* The map view, kept to an empty drawing until the view lands. */
#ifndef NORVA_APP_ORSYLEVIEW_H
#define NORVA_APP_ORSYLEVIEW_H

#include "classlib.h"

class COrsyleView : public CView {
    DECLARE_DYNCREATE(COrsyleView)
public:
    COrsyleView() = default;
    void OnDraw(CDC *pDC) override;
};

#endif
