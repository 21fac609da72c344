// The document's side of the annotation layer as far as the view uses it, until the
// layer is built: undo steps of the view's map changes, the object hit test, the paste of
// objects and their removal.
#include "orsyledoc.h"

#include "resource.h"

void COrsyleDoc::AddGraphicTransaction(int commandId) {
    if (m_undo != nullptr) m_undo->AddTransaction(commandId);
}

// Annotation objects have no geometry yet, so nothing lies near any point.
WGraphicObject *COrsyleDoc::FindGraphicNear(POINT, SIZE) { return nullptr; }

UINT COrsyleDoc::GetGraphicsClipboardFormat() {
    static const UINT format = ::RegisterClipboardFormatA("Norva Graphic Objects");
    return format;
}

// The objects' clipboard form comes with the layer; until then a paste of the format
// is the undoable step with nothing added.
int COrsyleDoc::PasteGraphics() {
    if (!::IsClipboardFormatAvailable(GetGraphicsClipboardFormat())) return 0;
    AddGraphicTransaction(IDS_PASTE_GRAPHICS);
    if (m_annotationSel != nullptr) m_annotationSel->DeselectAll(0);
    return 1;
}

void COrsyleDoc::RemoveAllAnnotations() {
    if (m_annotationSel != nullptr) m_annotationSel->DeselectAll(0);
    if (m_annotations != nullptr) m_annotations->RemoveAllChildren();
}
