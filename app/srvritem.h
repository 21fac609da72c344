/* The embedded map as a container sees it: archive, size, presentation and verbs. */
#ifndef NORVA_APP_SRVRITEM_H
#define NORVA_APP_SRVRITEM_H

#include "classlib/classlib.h"

class COrsyleDoc;

class COrsyleSrvrItem : public COleServerItem {
    DECLARE_DYNAMIC(COrsyleSrvrItem)
public:
    /* 60 mm by 50 mm until the container says otherwise. */
    explicit COrsyleSrvrItem(COrsyleDoc *pContainerDoc);
    ~COrsyleSrvrItem() override;

    COrsyleDoc *GetDocument() const;

    void Serialize(CArchive &ar) override;
    BOOL OnDraw(CDC *pDC, CSize &rSize) override;
    BOOL OnGetExtent(DVASPECT nDrawAspect, CSize &rSize) override;
    void OnDoVerb(LONG iVerb) override;
};

#endif
