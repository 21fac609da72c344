#include "orsyleview.h"

IMPLEMENT_DYNCREATE(COrsyleView, CView)

void COrsyleView::OnDraw(CDC *) {}
