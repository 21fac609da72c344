// The Bezier tool.
#include "objects/ui/tools/wbeziertool.h"

#include "graphics/curves/curves.h"
#include "graphics/geometry/geometry.h"
#include "base/base.h"
#include "objects/ui/tools/wcurveedit.h"
#include "objects/objects.h"
#include "objects/ui/tools/wtoolangle.h"

namespace {

// Used both for the node marks and for the pick rectangle, so a node reacts about where its mark
// is drawn.
const int kPickSize = 3;
const int32_t kFifteenDegrees = 15000000;

bool Same(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

}  // namespace

// The value -1 means none for m_current, m_pending and m_hit, which are node indices into m_path.
// In m_typeMode it means undecided; 0 asks for a cusp, and a value from 0 up is handed on by
// BeginDrag as the node type.
WBezierTool::WBezierTool()
    : m_buttonDown(0),
      m_path(nullptr),
      m_feedback(nullptr),
      m_session(nullptr),
      m_current(-1),
      m_pending(-1),
      m_hit(-1),
      m_appended(0),
      m_newCurve(0),
      m_onCurrent(0),
      m_changed(0),
      m_oneSided(0),
      m_typeMode(-1),
      m_dragStart{0, 0},
      m_lastDrag{0, 0} {
    m_cursorId = 25601;
}

WBezierTool::~WBezierTool() { Drop(); }

// Called by Enter, Leave and the destructor, so it may run twice in a row; the pointers are
// cleared for that reason. The session was begun on the arrays of m_path and is ended before the
// path is deleted.
void WBezierTool::Drop() {
    CrvEndEdit(m_session);
    m_session = nullptr;
    delete m_path;
    m_path = nullptr;
    delete m_feedback;
    m_feedback = nullptr;
}

int WBezierTool::Enter(WGraphicViewSite *site) {
    Drop();
    m_current = m_pending = -1;
    m_newCurve = 0;
    m_buttonDown = 0;
    m_threshold = 1;
    WGraphicSelectionSite *sel = site != nullptr ? site->GetSelectionSite() : nullptr;
    WGeoShape *single = sel != nullptr ? sel->GetSingleGeometry() : nullptr;
    // The geometry returned here belongs to the caller and is deleted below. If it is a curve with
    // an open figure, its path becomes the working path and the shape stays selected, so that
    // HandBack can replace it. Otherwise the selection is dropped and the tool starts with an
    // empty path.
    if (single != nullptr) {
        if (auto *curve = dynamic_cast<WGeoCurve *>(single)) {
            m_path = curve->BuildPath();
            if (CrvHasOpenFigure(m_path->GetNodes(), m_path->GetCount())) {
                CrvClearSelection(m_path->GetNodes(), m_path->GetCount());
            } else {
                sel->SelectNone();
                m_path->Reset();
            }
        } else {
            sel->SelectNone();
        }
        delete single;
    }
    if (m_path == nullptr) m_path = new WGeoPath(10);
    // Path and feedback both exist before Activate, because DrawFeedback draws no marks while one
    // of them is null.
    m_feedback = new WNodeFeedback(kPickSize);
    Activate(site, 1);
    SetConstrainAngleStep(kFifteenDegrees);
    return 1;
}

int WBezierTool::Leave(WGraphicViewSite *site) {
    // Marks are removed by drawing them again from the same path, so the tool is deactivated
    // before Drop deletes it.
    Activate(site, 0);
    Drop();
    return 1;
}

int WBezierTool::DrawFeedback(WGraphicViewSite *, CGIContext *ctx) {
    if (m_path != nullptr && m_feedback != nullptr && ctx != nullptr) {
        WNodeFeedback::Use use(*m_feedback, ctx);
        CrvDrawNodeMarks(use.Table(), m_path->GetPoints(), m_path->GetNodes(), m_path->GetCount());
    }
    // Set also when the call has just erased the marks: the flag says that feedback is switched
    // on, not that marks are visible at this moment. That lets the second ToggleMarks of a pair
    // pass its check.
    m_feedbackShown = 1;
    return 1;
}

// Every mark drawn once more: shown marks go, hidden ones come back.
void WBezierTool::ToggleMarks(WGraphicViewSite *site) {
    // Calls come in pairs around a change to the path. A node moved, added or reselected without
    // the first call would leave its old mark on the screen.
    if (!m_feedbackShown || site == nullptr) return;
    WViewDrawContext dc(site);
    if (dc.Get() != nullptr) DrawFeedback(site, dc.Get());
}

void WBezierTool::ToggleEditFeedback(WGraphicViewSite *site) {
    // The drawing depends on the session and the current points, so it has to be called once
    // before they change and once after.
    if (!m_feedbackShown || site == nullptr || m_session == nullptr || m_feedback == nullptr) return;
    WViewDrawContext dc(site);
    WNodeFeedback::Use use(*m_feedback, dc.Get());
    CrvDrawEditFeedback(use.Table(), m_session, m_path->GetPoints());
}

int WBezierTool::OnButtonDown(WGraphicViewSite *site, UINT flags, POINT point) {
    m_buttonDown = 1;
    m_threshold = 1;
    // Shift asks for a cusp at this node; without it the choice is left to the steps below, which
    // know where the click landed.
    m_typeMode = (flags & MK_SHIFT) ? 0 : -1;
    // Click takes its position from m_anchor and not from a parameter, so the base class handles
    // the press first.
    WToolHandler::OnButtonDown(site, flags, point);
    Click(site);
    return 1;
}

int WBezierTool::OnButtonDblClk(WGraphicViewSite *site, UINT flags, POINT point) {
    // Windows sends the double-click message in place of the second press. Treating it as a press
    // lets two quick clicks place two nodes.
    return OnButtonDown(site, flags, point);
}

int WBezierTool::OnMouseMove(WGraphicViewSite *site, UINT flags, POINT point) {
    // Without a press the move bypasses the drag tracker, so that passing over the view cannot
    // start a drag.
    if (m_buttonDown) return WDragTracker::OnMouseMove(site, flags, point);
    return WToolHandler::OnMouseMove(site, flags, point);
}

void WBezierTool::DropPending() {
    if (m_pending < 0 || m_path == nullptr) return;
    // A pending segment is a curve of three nodes, two handles and the end, and m_pending is the
    // index of the end. With m_pending at 7, nodes 5, 6 and 7 are removed.
    const int n =
        CrvDeleteNodes(m_path->GetPoints(), m_path->GetNodes(), m_path->GetCount(), m_pending - 2, 3);
    if (n >= 0) m_path->SetCount(n);
    m_pending = -1;
}

// The current node alone selected, with its handles shown.
void WBezierTool::Highlight() {
    if (m_current >= 0)
        CrvSelectOnlyNode(nullptr, m_path->GetPoints(), m_path->GetNodes(), m_path->GetCount(), m_current);
    else
        CrvClearSelection(m_path->GetNodes(), m_path->GetCount());
}

void WBezierTool::Click(WGraphicViewSite *site) {
    if (m_path == nullptr || site == nullptr) return;
    POINT w = m_anchor;
    site->DeviceToWorldPoint(&w);
    m_changed = 1;
    // The marks stay off the screen until the end of the method, as the steps between change both
    // nodes and selection.
    ToggleMarks(site);
    WorldRect pick;
    MakeViewPickRect(site, m_anchor, kPickSize, &pick);
    // These pointers serve the hit test alone. The calls further down can insert nodes, after
    // which they may no longer point at the path's arrays.
    const POINT *pts = m_path->GetPoints();
    const uint8_t *nodes = m_path->GetNodes();
    m_onCurrent = 0;
    m_hit = -1;
    // The current node is tested first, so it wins where another open end lies under the same pick
    // rectangle.
    if (m_current >= 0 && WorldRectPtIn(&pick, pts[m_current].x, pts[m_current].y)) {
        m_onCurrent = 1;
        m_hit = m_current;
    } else {
        // The first open end found is taken. The end of the pending segment is skipped, since the
        // user has not placed it yet.
        for (int i = 0; i < m_path->GetCount() && m_hit < 0; ++i)
            if (i != m_pending && CrvIsOpenFigureEnd(nodes, m_path->GetCount(), i) &&
                WorldRectPtIn(&pick, pts[i].x, pts[i].y))
                m_hit = i;
    }
    if (m_current < 0 && m_hit < 0) {
        // A new curve: nothing of the old one stays selected.
        CrvClearSelection(m_path->GetNodes(), m_path->GetCount());
        if (WGraphicSelectionSite *sel = site->GetSelectionSite()) sel->SelectNone();
    }
    // A click on the current node lets go of it and picks it up again through StartOrContinue,
    // without the pending segment. m_hit stays valid because the pending nodes lie behind it. With
    // m_changed at 0 a mere click hands nothing to the document.
    if (m_onCurrent) {
        DropPending();
        m_current = -1;
        m_changed = 0;
    }
    if (m_current < 0)
        StartOrContinue(w, m_hit);
    else
        Append(w, m_hit);
    Highlight();
    ToggleMarks(site);
}

void WBezierTool::StartOrContinue(POINT w, int hit) {
    m_pending = -1;
    if (hit < 0) {
        m_path->Reset();
        // Tells HandBack to create a new object instead of replacing the selected one.
        m_newCurve = 1;
        m_path->MoveTo(w.x, w.y);
        m_current = 0;
        m_typeMode = 0;
        CrvSetNodeType(m_path->GetNodes(), m_path->GetCount(), 0, NODE_TYPE_CUSP);
    } else {
        int count = m_path->GetCount();
        // Nodes are added behind the last node of a figure. If the start was hit, the figure is
        // reversed so that this node becomes the last, and its new index is used from here on. A
        // figure of one node is start and last at once and needs no turning.
        if (CrvIsFigureStart(m_path->GetNodes(), count, hit) &&
            !CrvIsFigureLast(m_path->GetNodes(), count, hit))
            hit = CrvReverseFigure(m_path->GetPoints(), m_path->GetNodes(), count, hit);
        m_current = hit;
        const uint8_t *nodes = m_path->GetNodes();
        if (m_typeMode < 0)
            m_typeMode = CrvGetFigureStart(nodes, count, hit) == CrvGetFigureEnd(nodes, count, hit) ? 1 : 0;
        const POINT node = m_path->GetPoints()[hit];
        if (NodeKind(nodes[hit]) == NODE_KIND_CURVE && !Same(m_path->GetPoints()[hit - 1], node) &&
            m_typeMode != 0) {
            // Continue smoothly: a segment ahead whose first handle mirrors the last one.
            const POINT c = m_path->GetPoints()[hit - 1];
            const POINT mirrored = {2 * node.x - c.x, 2 * node.y - c.y};
            m_path->InsertCurveNode(hit, mirrored, node, node);
            m_pending = hit + 3;
            m_path->GetNodes()[m_pending] &= static_cast<uint8_t>(~NODE_MARKED);
            CrvSetNodeType(m_path->GetNodes(), m_path->GetCount(), hit, NODE_TYPE_SYMMETRIC);
        } else {
            CrvSetNodeType(m_path->GetNodes(), m_path->GetCount(), hit, NODE_TYPE_CUSP);
        }
    }
    // Makes BeginDrag look for the handle before the node first.
    m_appended = 1;
}

// A node after the current one at w: a straight segment, or the pending segment's end
// moved there. Returns its index.
int WBezierTool::PlaceNode(POINT w) {
    int placed;
    int type = NODE_TYPE_CUSP;
    if (m_pending < 0) {
        m_path->InsertLineNode(m_current, w);
        placed = m_current + 1;
    } else {
        placed = m_pending;
        // The end and the handle next to it go to w, while the first handle keeps the place it was
        // dragged to. With the pending end at 3, points 2 and 3 move and point 1 stays. Clearing
        // m_pending then turns the segment into a real one.
        m_path->GetPoints()[placed] = w;
        m_path->GetPoints()[placed - 1] = w;
        m_path->GetNodes()[placed] |= NODE_MARKED;
        m_pending = -1;
        if (m_typeMode != 0) type = NODE_TYPE_SYMMETRIC;
    }
    CrvSetNodeType(m_path->GetNodes(), m_path->GetCount(), placed, type);
    return placed;
}

void WBezierTool::Append(POINT w, int hit) {
    if (hit < 0) {
        if (m_typeMode < 0) m_typeMode = 2;
        m_current = PlaceNode(w);
        m_appended = 1;
        return;
    }
    // Joining another figure's end or closing this one on its start.
    const POINT target = m_path->GetPoints()[hit];
    // Noted before the call, since PlaceNode resets m_pending.
    const bool lineInserted = m_pending < 0;
    const int placed = PlaceNode(target);
    // A new line node sits right behind m_current and shifts what follows by one: with m_current
    // at 2, a hit on 5 becomes 6, while a hit on 0 stays. The nodes of a pending segment were
    // already counted when the hit was found.
    if (lineInserted && hit > m_current) ++hit;
    int joined = -1;
    const int n = CrvJoinEnds(m_path->GetPoints(), m_path->GetNodes(), m_path->GetCount(), placed, hit,
                              &joined, nullptr, nullptr);
    if (n > 0 && joined >= 0) {
        m_path->SetCount(n);
        const uint8_t *nodes = m_path->GetNodes();
        // A closed figure continues from its end twin.
        m_current = (nodes[joined] & NODE_CLOSED) ? CrvGetFigureEnd(nodes, n, joined) : joined;
    } else {
        m_current = placed;  // the join failed: the node stays appended
    }
    if (m_typeMode < 0) {
        const int next = m_current + 1;
        m_typeMode =
            next < m_path->GetCount() && NodeKind(m_path->GetNodes()[next]) == NODE_KIND_MOVE ? 1 : 0;
    }
    // The node has been merged with an existing one, so BeginDrag looks for the handle after it
    // first.
    m_appended = 0;
}

void WBezierTool::BeginDrag(WGraphicViewSite *site, UINT, POINT point) {
    if (m_path == nullptr || m_current < 0 || site == nullptr) return;
    m_dragStart = point;
    site->DeviceToWorldPoint(&m_dragStart);
    m_lastDrag = m_dragStart;
    // Set again here because a press on the current node cleared it; a drag from that node does
    // change the curve.
    m_changed = 1;
    ToggleMarks(site);
    const POINT node = m_path->GetPoints()[m_current];
    // Worked out anew on every call, since the code below inserts nodes and moves m_current.
    auto before = [this] { return CrvControlBefore(m_path->GetNodes(), m_path->GetCount(), m_current); };
    auto after = [this] { return CrvControlAfter(m_path->GetNodes(), m_path->GetCount(), m_current); };
    int dragged = m_appended ? before() : after();
    if (dragged >= 0) {
        // The existing handle is put back onto its node, so that the drag pulls it out from length
        // zero.
        m_path->GetPoints()[dragged] = node;
    } else {
        const uint8_t kind = NodeKind(m_path->GetNodes()[m_current]);
        // A newly appended node keeps its straight segment when Shift made it a cusp.
        const bool bend = kind == NODE_KIND_LINE && (!m_appended || m_typeMode == 1 || m_typeMode == 2);
        if (bend) {
            // The straight segment in becomes a Bezier with its handles on its ends.
            m_path->Reserve(m_path->GetCount() + 2);
            const int n = CrvToCurve(m_path->GetPoints(), m_path->GetNodes(), m_path->GetCount(), m_current);
            if (n > m_path->GetCount()) {
                m_path->SetCount(n);
                if (m_pending > m_current) m_pending += 2;
                m_current += 2;
                POINT *pts = m_path->GetPoints();
                pts[m_current - 2] = pts[m_current - 3];
                pts[m_current - 1] = pts[m_current];
            }
        }
        if (m_appended) {
            // The last node of a figure has no handle behind it, so a segment of length zero is
            // added to provide one. From node 0 it takes 1, 2 and 3: m_pending becomes 3 and the
            // handle to drag is 1. Its end stays unmarked until PlaceNode puts it somewhere.
            if (m_pending < 0 && CrvIsFigureLast(m_path->GetNodes(), m_path->GetCount(), m_current)) {
                m_path->InsertCurveNode(m_current, node, node, node);
                m_pending = m_current + 3;
                m_path->GetNodes()[m_pending] &= static_cast<uint8_t>(~NODE_MARKED);
            }
            dragged = before();
            if (dragged < 0) dragged = after();
        } else {
            dragged = after();
            if (dragged < 0) dragged = before();
        }
    }
    m_oneSided = 0;
    if (dragged >= 0) {
        const int opposite = dragged == before() ? after() : before();
        // Without a handle on the other side there is nothing to keep aligned, so the node becomes
        // a cusp.
        m_oneSided = opposite < 0;
        const int type = m_oneSided ? NODE_TYPE_CUSP : (m_typeMode < 0 ? NODE_TYPE_SYMMETRIC : m_typeMode);
        CrvSetNodeType(m_path->GetNodes(), m_path->GetCount(), m_current, type);
        Highlight();
        // Has to follow Highlight, which resets the selection flags.
        m_path->GetNodes()[dragged] |= NODE_SELECTED;
        m_session =
            CrvBeginEdit(m_path->GetPoints(), m_path->GetNodes(), m_path->GetCount(), dragged, -1, 0.0, 0);
    } else {
        Highlight();
    }
    // With no session there is no edit feedback either, so the marks hidden above come back at
    // once. Otherwise they stay hidden until EndDrag.
    if (m_session == nullptr) {
        ToggleMarks(site);
        return;
    }
    ToggleEditFeedback(site);
}

void WBezierTool::ApplyDrag(WGraphicViewSite *site, POINT world) {
    ToggleEditFeedback(site);
    // The session gets the whole offset since the start of the drag, not the step since the last
    // move, so the same position can be applied again.
    CrvApplyEdit(m_session, m_path->GetPoints(), world.x - m_dragStart.x, world.y - m_dragStart.y);
    ToggleEditFeedback(site);
}

void WBezierTool::Drag(WGraphicViewSite *site, UINT flags, POINT point) {
    if (m_session == nullptr || site == nullptr) return;
    POINT p = point, a = m_anchor;
    site->DeviceToWorldPoint(&p);
    site->DeviceToWorldPoint(&a);
    ConstrainAngle(flags, &p, a.x, a.y);
    // The constrained position is kept, because OnKeyUp receives no pointer position but has to
    // repeat the last step.
    m_lastDrag = p;
    ApplyDrag(site, p);
}

int WBezierTool::EndDrag(WGraphicViewSite *site, UINT, POINT) {
    if (m_session == nullptr) return 0;
    // Must come before the session ends, as ToggleEditFeedback does nothing without one and the
    // last drawing would remain.
    ToggleEditFeedback(site);
    CrvEndEdit(m_session);
    m_session = nullptr;
    // The drag wrote straight into the point array, so the stored bounds are out of date.
    m_path->RecalcBounds();
    Highlight();
    ToggleMarks(site);
    return 1;
}

int WBezierTool::OnKeyUp(WGraphicViewSite *site, UINT key, UINT, UINT) {
    // A held key repeats its key-down message but is released once, so reacting to the release
    // gives one change for each press.
    if (key != VK_TAB || m_session == nullptr || m_current < 0) return 0;
    uint8_t *nodes = m_path->GetNodes();
    const int type = NodeType(nodes[m_current]);
    int next = type;
    if (m_oneSided)
        next = type == NODE_TYPE_CUSP ? NODE_TYPE_SMOOTH : type == NODE_TYPE_SMOOTH ? NODE_TYPE_CUSP : type;
    else
        next = type == NODE_TYPE_CUSP        ? NODE_TYPE_SYMMETRIC
               : type == NODE_TYPE_SYMMETRIC ? NODE_TYPE_SMOOTH
                                             : NODE_TYPE_CUSP;
    if (next == type) return 0;
    // The old feedback is erased before the type changes. ApplyDrag then repeats the last
    // position, so the opposite handle follows the new type without waiting for the mouse to move.
    ToggleEditFeedback(site);
    CrvSetNodeType(nodes, m_path->GetCount(), m_current, next);
    ToggleEditFeedback(site);
    ApplyDrag(site, m_lastDrag);
    return 1;
}

int WBezierTool::OnButtonUp(WGraphicViewSite *site, UINT flags, POINT point) {
    ::ReleaseCapture();
    // m_threshold is still 1 after a plain click, in which case no drag was begun. HandBack
    // follows in both cases, after the drag has settled the points.
    if (m_buttonDown && !m_threshold) EndDrag(site, flags, point);
    if (m_path != nullptr) HandBack(site);
    m_buttonDown = 0;
    m_threshold = 1;
    return 1;
}

void WBezierTool::HandBack(WGraphicViewSite *site) {
    ToggleMarks(site);
    uint8_t *nodes = m_path->GetNodes();
    // Open means that the next click can add to the current node. If not, a pending segment has no
    // further use.
    const bool open =
        m_current >= 0 && (m_pending >= 0 || CrvIsOpenFigureEnd(nodes, m_path->GetCount(), m_current));
    if (!open) DropPending();
    // The three nodes of the pending segment do not count. After the first click there is one real
    // node and nothing is handed over; m_newCurve stays set until the second click gives a
    // segment.
    const int real = m_path->GetCount() - (m_pending >= 0 ? 3 : 0);
    if (m_changed && real > 1 && site != nullptr) {
        // The document gets a copy, because the tool goes on working on m_path. The pending
        // segment is cut from the copy and stays in m_path for the next click.
        auto *copy = new WGeoPath(*m_path);
        if (m_pending >= 0) {
            const int n =
                CrvDeleteNodes(copy->GetPoints(), copy->GetNodes(), copy->GetCount(), m_pending - 2, 3);
            if (n >= 0) copy->SetCount(n);
        }
        CrvClearSelection(copy->GetNodes(), copy->GetCount());
        copy->RecalcBounds();
        auto *curve = new WGeoCurve(copy);
        // The first hand-over creates the object, and later ones replace the geometry of the
        // selected shape. CreateShapeObject takes over the curve; after ReplaceSingleGeometry it
        // is still owned here and is deleted.
        if (m_newCurve) {
            m_newCurve = 0;
            if (WGraphicAttributeSite *attributes = site->GetAttributeSite())
                attributes->CreateShapeObject(curve);
            else
                delete curve;
        } else {
            if (WGraphicSelectionSite *sel = site->GetSelectionSite()) sel->ReplaceSingleGeometry(curve);
            delete curve;
        }
    }
    m_changed = 0;
    if (!open && !CrvHasOpenFigure(m_path->GetNodes(), m_path->GetCount())) {
        // Closed with nothing open left: the next click starts a new curve.
        m_path->Reset();
        m_current = m_pending = -1;
    } else if (!open) {
        // This figure is closed but another one is still open: the path is kept, so that the next
        // click can pick up one of the open ends.
        m_current = -1;
    }
    Highlight();
    ToggleMarks(site);
}
