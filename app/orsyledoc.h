/* The map document and its embedded item, kept to an empty map until the document
 * model lands: a container can create, draw and release it. */
#ifndef NORVA_APP_ORSYLEDOC_H
#define NORVA_APP_ORSYLEDOC_H

#include "classlib.h"

class COrsyleDoc : public COleServerDoc {
    DECLARE_DYNCREATE(COrsyleDoc)
public:
    COrsyleDoc() = default;
    COleServerItem *OnGetEmbeddedItem() override;
};

class COrsyleSrvrItem : public COleServerItem {
    DECLARE_DYNAMIC(COrsyleSrvrItem)
public:
    explicit COrsyleSrvrItem(COrsyleDoc *pDoc) : COleServerItem(pDoc, TRUE) {}
    BOOL OnDraw(CDC *pDC, CSize &rSize) override;
};

#endif
