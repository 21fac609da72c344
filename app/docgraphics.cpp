// The document's side of the annotation layer as far as the view uses it, until the
// layer is built: undo steps of the view's map changes and the object hit test.
#include "orsyledoc.h"

void COrsyleDoc::AddGraphicTransaction(int commandId) {
    if (m_undo != nullptr) m_undo->AddTransaction(commandId);
}

// Annotation objects have no geometry yet, so nothing lies near any point.
WGraphicObject *COrsyleDoc::FindGraphicNear(POINT, SIZE) { return nullptr; }
