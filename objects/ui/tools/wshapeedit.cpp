// The shape edit tool and the node drag tracker.
#include "objects/ui/tools/wshapeedit.h"

#include "classlib/classlib.h"
#include "objects/ui/tools/wcurveedit.h"
#include "objects/objects.h"
#include "objects/ui/tools/wselecttool.h"
#include "objects/ui/tools/wtoolangle.h"

namespace {

// Edits the nodes of one selected object on a private copy of its geometry. Enter fetches the
// copy, presses, keys and commands are passed to it in world units, and it goes back to the
// selection site when an edit reports a change. A press the geometry accepts pushes a node drag;
// otherwise a marquee is pushed where the geometry allows one, or another object is looked for.
// The tool owns the copy and deletes it in DropCopy, while the node tracker borrows the pointer.
const UINT kFirstEditCommand = 53440;
const UINT kLastEditCommand = 53453;
const UINT kInsertNodes = 53440;
const UINT kDeleteNodes = 53441;
const UINT kDelete = 57632, kCopy = 57634, kCut = 57635, kPaste = 57637;
const int32_t kRightAngle = 90000000;


}  // namespace

// ---- WShapeEditTool ----

WShapeEditTool::WShapeEditTool() : m_geometry(nullptr), m_click{0, 0}, m_marquee{0, 0, 0, 0}, m_committing(0) {
    m_cursorId = 25612;
    // Curves are edited node by node unless the host chose another editor.
    if (WGeoCurve::GetEditorFactory() == nullptr) WGeoCurve::SetEditorFactory(&WGeoCurveEditor::Create);
}

WShapeEditTool::~WShapeEditTool() { DropCopy(nullptr); }

// The marks are taken down while the geometry they are drawn from still exists; then editing ends
// and the copy is deleted. Clearing the pointer makes a second call harmless, as when Leave is
// followed by Enter. The destructor has no site and skips the marks.
void WShapeEditTool::DropCopy(WGraphicViewSite *site) {
    if (m_geometry == nullptr) return;
    if (site != nullptr) Activate(site, 0);
    m_geometry->EndEdit();
    delete m_geometry;
    m_geometry = nullptr;
}

int WShapeEditTool::Enter(WGraphicViewSite *site) {
    // Enter also runs while a copy is held, from SelectObjectAt, so the old one is released before
    // the pointer is replaced.
    DropCopy(site);
    WGraphicSelectionSite *sel = site != nullptr ? site->GetSelectionSite() : nullptr;
    WGeoShape *single = sel != nullptr ? sel->GetSingleGeometry() : nullptr;
    if (single != nullptr) {
        m_geometry = single;  // the site's copy, ours to edit and delete
        m_geometry->BeginEdit();
        Activate(site, 1);
    }
    return 1;
}

int WShapeEditTool::Leave(WGraphicViewSite *site) {
    DropCopy(site);
    return 1;
}

int WShapeEditTool::DrawFeedback(WGraphicViewSite *, CGIContext *ctx) {
    if (m_geometry != nullptr) m_geometry->DrawMarks(ctx);
    m_feedbackShown = 1;
    return 1;
}

void WShapeEditTool::HandBack(WGraphicViewSite *site) {
    WGraphicSelectionSite *sel = site != nullptr ? site->GetSelectionSite() : nullptr;
    if (sel == nullptr || m_geometry == nullptr) return;
    // Replacing the geometry can come back as OnSelectionChanged, which would delete the copy
    // being handed over; the flag makes that call return at once.
    m_committing = 1;
    sel->ReplaceSingleGeometry(m_geometry);
    m_committing = 0;
}

int WShapeEditTool::SelectObjectAt(WGraphicViewSite *site, POINT world) {
    WGraphicSelectionSite *sel = site != nullptr ? site->GetSelectionSite() : nullptr;
    WGraphicAttributeSite *attributes = site != nullptr ? site->GetAttributeSite() : nullptr;
    if (sel == nullptr) return m_geometry != nullptr;
    const SIZE t = WSelectTool::GetHandleExtent(site);
    // A press on an object that is already selected keeps the current copy and its node selection;
    // fetching a new copy would lose both.
    if (sel->IsSelectedNear(world.x, world.y, t.cx, t.cy)) return m_geometry != nullptr;
    if (attributes != nullptr && attributes->HitTestNear(world.x, world.y, t.cx, t.cy) != nullptr) {
        sel->SelectNear(world.x, world.y, t.cx, t.cy, 0, 0);
        Enter(site);
    }
    return m_geometry != nullptr;
}

void WShapeEditTool::DragDone(WGraphicViewSite *site, WToolHandler *tool, int completed, int *) {
    auto *self = static_cast<WShapeEditTool *>(tool);
    // A drag that did not complete still has to release the nodes grabbed by OnButtonDown. The
    // answer is dropped, so nothing is handed back here; a completed drag was dealt with in
    // EndDrag.
    if (!completed && self->m_geometry != nullptr) {
        WViewDrawContext dc(site);
        self->m_geometry->OnButtonUp(dc.Get());
    }
}

void WShapeEditTool::MarqueeDone(WGraphicViewSite *site, WToolHandler *tool, int completed, int *) {
    auto *self = static_cast<WShapeEditTool *>(tool);
    if (completed && self->m_geometry != nullptr) {
        WViewDrawContext dc(site);
        self->m_geometry->SelectInRect(dc.Get(), self->m_marquee.left, self->m_marquee.top, self->m_marquee.right,
                                       self->m_marquee.bottom);
    } else if (!completed) {
        // A marquee that did not complete counts as a plain click at the point where the button
        // went down.
        self->SelectObjectAt(site, self->m_click);
    }
}

int WShapeEditTool::OnButtonDown(WGraphicViewSite *site, UINT flags, POINT point) {
    m_click = point;
    if (site != nullptr) site->DeviceToWorldPoint(&m_click);
    if (m_geometry != nullptr && m_owner != nullptr) {
        WToolHandler *tracker = nullptr;
        ToolDoneCallback done = nullptr;
        {
            // The draw context lives just for this block, so it is gone before a tracker starts or
            // SelectObjectAt replaces the geometry.
            WViewDrawContext dc(site);
            if (m_geometry->OnButtonDown(dc.Get(), flags, m_click.x, m_click.y)) {
                tracker = new WNodeDragTracker(m_geometry);
                done = &WShapeEditTool::DragDone;
            } else if (m_geometry->CanMarquee()) {
                tracker = new WRubberBandTracker(&m_marquee);
                done = &WShapeEditTool::MarqueeDone;
            }
        }
        if (tracker != nullptr) {
            m_owner->PushTool(site, tracker, done);
            m_owner->OnButtonDown(site, flags, point);
        } else {
            SelectObjectAt(site, m_click);
        }
    } else {
        SelectObjectAt(site, m_click);
    }
    return WToolHandler::OnButtonDown(site, flags, point);
}

int WShapeEditTool::OnButtonDblClk(WGraphicViewSite *site, UINT flags, POINT point) {
    int result = 0;
    if (m_geometry != nullptr) {
        POINT w = point;
        if (site != nullptr) site->DeviceToWorldPoint(&w);
        WViewDrawContext dc(site);
        result = m_geometry->OnButtonDblClk(dc.Get(), flags, w.x, w.y) ? 1 : 0;
    }
    WToolHandler::OnButtonDblClk(site, flags, point);
    return result;
}

int WShapeEditTool::OnButtonUp(WGraphicViewSite *site, UINT flags, POINT point) {
    if (site != nullptr && site->HasCapture() && m_geometry != nullptr) {
        int changed = 0;
        {
            WViewDrawContext dc(site);
            changed = m_geometry->OnButtonUp(dc.Get()) ? 1 : 0;
        }
        if (changed) HandBack(site);
    }
    return WToolHandler::OnButtonUp(site, flags, point);
}

int WShapeEditTool::OnSelectionChanged(WGraphicViewSite *site) {
    // Zero means the change came from HandBack and the copy is still current. Otherwise the copy
    // belongs to the old selection and is swapped for a new one.
    if (m_committing) return 0;
    Leave(site);
    Enter(site);
    return 1;
}

// Changes made here stay in the copy. OnKeyUp hands it back, so a held key that repeats ends as
// one change of the object.
int WShapeEditTool::OnKeyDown(WGraphicViewSite *site, UINT key, UINT repeat, UINT keyFlags) {
    if (m_geometry == nullptr) return 0;
    WViewDrawContext dc(site);
    return m_geometry->OnKeyDown(dc.Get(), key, repeat, keyFlags) ? 1 : 0;
}

int WShapeEditTool::OnKeyUp(WGraphicViewSite *site, UINT key, UINT repeat, UINT keyFlags) {
    if (key == VK_ADD) return ExecuteCommand(site, kInsertNodes);
    if (key == VK_SUBTRACT) return ExecuteCommand(site, kDeleteNodes);
    if (m_geometry == nullptr) return 0;
    int changed = 0;
    {
        WViewDrawContext dc(site);
        changed = m_geometry->OnKeyUp(dc.Get(), key, repeat, keyFlags) ? 1 : 0;
    }
    if (changed) HandBack(site);
    return changed;
}

int WShapeEditTool::UpdateCommandUI(CCmdUI *cmdUI) {
    if (cmdUI == nullptr) return 0;
    const UINT id = cmdUI->m_nID;
    // Greyed out yet answered, matching ExecuteCommand, which swallows the same three ids without
    // acting on them.
    if (id == kCopy || id == kCut || id == kPaste) {
        cmdUI->Enable(FALSE);
        return 1;
    }
    if (id == kDelete) {
        // Answered as the node deletion it runs.
        cmdUI->m_nID = kDeleteNodes;
        const int answered = UpdateCommandUI(cmdUI);
        // The caller's object gets its own id back, since it was changed just for the nested call.
        cmdUI->m_nID = id;
        return answered;
    }
    if (id < kFirstEditCommand || id > kLastEditCommand) return 0;
    if (m_geometry == nullptr) {
        cmdUI->Enable(FALSE);
        return 1;
    }
    return m_geometry->UpdateCommandUI(cmdUI) ? 1 : 0;
}

int WShapeEditTool::ExecuteCommand(WGraphicViewSite *site, UINT command) {
    if (command == kDelete) command = kDeleteNodes;
    if (command == kCopy || command == kCut || command == kPaste) return 1;
    if (command < kFirstEditCommand || command > kLastEditCommand) return 0;
    if (m_geometry == nullptr) return 0;
    // The marks go before the command changes the nodes they were drawn from.
    Activate(site, 0);
    // A negative result means there is nothing to hand back; the marks return in either case.
    if (m_geometry->DoCommand(command) >= 0) HandBack(site);
    Activate(site, 1);
    return 1;
}

// ---- WNodeDragTracker ----

WNodeDragTracker::WNodeDragTracker(WGeoShape *geometry) : m_geometry(geometry), m_start{0, 0} {
    // A step of 0 is set for geometry that does not ask for the constraint, or when there is none.
    SetConstrainAngleStep(geometry != nullptr && geometry->UsesDragConstraint() ? kRightAngle : 0);
}

void WNodeDragTracker::BeginDrag(WGraphicViewSite *site, UINT, POINT point) {
    m_dragging = 1;
    m_start = point;
    if (site != nullptr) site->DeviceToWorldPoint(&m_start);
}

void WNodeDragTracker::Drag(WGraphicViewSite *site, UINT flags, POINT point) {
    if (!m_dragging || m_geometry == nullptr) return;
    POINT p = point;
    if (site != nullptr) site->DeviceToWorldPoint(&p);
    // The angle is measured from the start of the drag, and DragMove receives that same start with
    // the current point, so each call describes the whole drag so far and not a step from the last
    // one.
    ConstrainAngle(flags, &p, m_start.x, m_start.y);
    WViewDrawContext dc(site);
    m_geometry->DragMove(dc.Get(), m_start.x, m_start.y, p.x, p.y);
}

// The release point is ignored: the nodes stay where the last Drag put them. OnButtonUp closes the
// edit, and its answer decides whether the object is replaced. The dragging state is saved first
// because it is cleared before PopWith reports it.
int WNodeDragTracker::EndDrag(WGraphicViewSite *site, UINT, POINT) {
    const int result = m_dragging;
    if (m_geometry != nullptr) {
        int changed = 0;
        {
            WViewDrawContext dc(site);
            changed = m_geometry->OnButtonUp(dc.Get()) ? 1 : 0;
        }
        WGraphicSelectionSite *sel = site != nullptr ? site->GetSelectionSite() : nullptr;
        if (changed && sel != nullptr) sel->ReplaceSingleGeometry(m_geometry);
    }
    m_dragging = 0;
    return PopWith(site, result);
}
