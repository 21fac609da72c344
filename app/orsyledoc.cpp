#include "orsyledoc.h"

IMPLEMENT_DYNCREATE(COrsyleDoc, COleServerDoc)
IMPLEMENT_DYNAMIC(COrsyleSrvrItem, COleServerItem)

COleServerItem *COrsyleDoc::OnGetEmbeddedItem() { return new COrsyleSrvrItem(this); }

BOOL COrsyleSrvrItem::OnDraw(CDC *, CSize &) { return TRUE; }
