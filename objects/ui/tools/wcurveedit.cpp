// The node feedback table and the curve editor.
#include "objects/ui/tools/wcurveedit.h"

#include <algorithm>
#include <vector>

#include "graphics/geometry/geometry.h"
#include "graphics/cgi/cgi.h"
#include "classlib/classlib.h"
#include "graphics/curves/curves.h"
#include "base/base.h"
#include "objects/objects.h"

namespace {

// Lets the user edit the nodes of a curve's path with mouse, arrow keys and commands, and draws
// the marks for it. The curve library does the hit testing, selection and moving; the editor
// passes it the path's arrays and a callback table that holds a drawing context only while a Use
// object lives. A press or an arrow key opens an edit session, DragMove shifts the nodes through
// it, and the release ends it and renews the bounds. Refresh stores the selection state whose mask
// decides which commands are enabled and accepted, so it has to follow a change of selection.
const UINT kFirstCommand = 53440;
const UINT kLastCommand = 53453;
const UINT kOpenNodeControls = 53430;
// Enabling flag of each command 53440 to 53453.
const int32_t kCommandFlags[] = {0x80,  0x100, 0x4,  0x8,  0x200, 0x2,   0x1,
                                 0x400, 0x400, 0x10, 0x20, 0x40,  0x800, 0x2000};

// Shared by all editors and read when CrvBeginEdit is called, so a running session keeps the value
// it started with.
int g_elastic = 0;
int32_t g_nudgeStep = 10;

// Inverting black pen and the given brush on the context's device; restored on exit.
class Inverted {
public:
    // The initialisers run in the order the members are declared, so m_dc must stay declared
    // first: the other three select into it and keep what they replaced.
    Inverted(CGIContext *ctx, bool filled)
        : m_dc(ctx->hdc),
          m_rop(::SetROP2(m_dc, R2_NOT)),
          m_pen(::SelectObject(m_dc, ::GetStockObject(BLACK_PEN))),
          m_brush(::SelectObject(m_dc, ::GetStockObject(filled ? BLACK_BRUSH : NULL_BRUSH))) {}
    // Puts back what the constructor replaced, in reverse order, so the caller's pen, brush and
    // raster mode survive each mark.
    ~Inverted() {
        ::SelectObject(m_dc, m_brush);
        ::SelectObject(m_dc, m_pen);
        ::SetROP2(m_dc, m_rop);
    }
    // Drops the brush it replaces, which is a stock object; m_brush still holds the caller's own
    // brush for the destructor.
    void Brush(bool filled) { ::SelectObject(m_dc, ::GetStockObject(filled ? BLACK_BRUSH : NULL_BRUSH)); }

private:
    HDC m_dc;
    int m_rop;
    HGDIOBJ m_pen, m_brush;
};

// Draws with the pen and brush already selected, so an Inverted object must be alive around the
// call. The half size is kept at 1 or more: a pixel size of 1 would otherwise give a control node
// a half size of 0.
void Box(CGIContext *ctx, POINT p, int half) {
    RECT r;
    MakePickRect(ctx, p.x, p.y, &r, std::max(half, 1));
    CGIRectangle(ctx, r.left, r.top, r.right, r.bottom);
}

bool IsControlNode(const uint8_t *nodes, int i) { return NodeKind(nodes[i]) == NODE_KIND_CONTROL; }

// The commands that are one call on the path's selected nodes.
struct PathCommand {
    UINT command;
    int (WGeoPath::*run)();
};
// DoCommand searches this table for ids that have no case of their own. An id in neither place
// does nothing and yields the unchanged node count.
const PathCommand kPathCommands[] = {
    {53441, &WGeoPath::DeleteSelectedNodes}, {53442, &WGeoPath::JoinSelectedNodes},
    {53445, &WGeoPath::SelectedToLines},     {53446, &WGeoPath::SelectedToCurves},
    {53449, &WGeoPath::SetSelectedCusp},     {53450, &WGeoPath::SetSelectedSmooth},
    {53451, &WGeoPath::SetSelectedSymmetric},
};

}  // namespace

// ---- WNodeFeedback ----

WNodeFeedback::WNodeFeedback(int pixelSize) : m_table{}, m_ctx(nullptr), m_size(pixelSize) {
    // The library hands this pointer back to the static callbacks, which is how they find the
    // context and size. The table thus holds the object's own address, one reason why the class
    // cannot be copied.
    m_table.context = this;
    m_table.nodeMark = &WNodeFeedback::NodeMark;
    m_table.segment = &WNodeFeedback::Segment;
    m_table.feedback = &WNodeFeedback::PointOnSegment;
    m_table.user = nullptr;
}

void WNodeFeedback::NodeMark(void *context, void *, const POINT *points, const uint8_t *nodes, int count,
                             int index) {
    auto *self = static_cast<WNodeFeedback *>(context);
    CGIContext *ctx = self->m_ctx;
    // The context is set only inside a Use scope; a callback that arrives outside one draws
    // nothing.
    if (ctx == nullptr || index < 0 || index >= count) return;
    const uint8_t node = nodes[index];
    const bool selected = (node & NODE_SELECTED) != 0;
    const int kind = NodeKind(node);
    Inverted pen(ctx, selected);
    const POINT p = points[index];
    if (kind == NODE_KIND_CONTROL) {
        Box(ctx, p, self->m_size - 1);
        // Ties a handle to the node it belongs to. In a curve with nodes 0 to 3, handle 1 is
        // followed by another handle and so goes back to node 0, while handle 2 is followed by the
        // end node and goes on to node 3.
        const int next = index + 1 < count && !IsControlNode(nodes, index + 1) ? index + 1 : index - 1;
        if (next >= 0) {
            CGIMoveTo(ctx, p.x, p.y);
            CGILineTo(ctx, points[next].x, points[next].y);
        }
        return;
    }
    // With a pixel size of 4, a curve end gets a half size of 4 and the other kinds get 5, so the
    // two can be told apart.
    int half = kind == NODE_KIND_CURVE ? self->m_size : self->m_size + 1;
    // A node on top of an earlier one is drawn a pixel smaller so that neither mark
    // cancels the other.
    for (int j = 0; j < index; ++j)
        if (!IsControlNode(nodes, j) && points[j].x == p.x && points[j].y == p.y) {
            half -= 1;
            break;
        }
    Box(ctx, p, half);
    // The second, hollow box inverts its outline back inside the filled one, leaving a ring that
    // sets a selected line end apart from a selected curve end. At size 4 the half sizes are 5 and
    // 3.
    if (kind == NODE_KIND_LINE && selected) {
        pen.Brush(false);
        Box(ctx, p, half - 2);
    }
}

void WNodeFeedback::DrawLineEndMark(CGIContext *ctx, POINT point) {
    const uint8_t lineEnd = NODE_LINE | NODE_MARKED;
    // NodeMark takes its context from the object, so the Use scope is needed even for this direct
    // call. With a count of 1 there is no earlier node to compare with, and the mark keeps its
    // full size.
    Use use(*this, ctx);
    NodeMark(this, nullptr, &point, &lineEnd, 1, 0);
}

void WNodeFeedback::Segment(void *context, void *, const POINT *points, const uint8_t *nodes, int count,
                            int index) {
    auto *self = static_cast<WNodeFeedback *>(context);
    CGIContext *ctx = self->m_ctx;
    // A segment is named by the index of its end node, so index 0 has none.
    if (ctx == nullptr || index < 1 || index >= count) return;
    Inverted pen(ctx, false);
    const int kind = NodeKind(nodes[index]);
    if (kind == NODE_KIND_LINE) {
        CGIMoveTo(ctx, points[index - 1].x, points[index - 1].y);
        CGILineTo(ctx, points[index].x, points[index].y);
    } else if (kind == NODE_KIND_CURVE && index >= 3) {
        const POINT *segment = &points[index - 3];
        const int pieces = std::max(1, BezPieceCount(ctx, segment));
        // A curve cut into n pieces has n + 1 points; one piece still needs both ends. A negative
        // result from the split leaves the segment undrawn.
        std::vector<POINT> line(static_cast<size_t>(pieces) + 1);
        if (BezSplitBezier(segment, line.data(), pieces) >= 0) CGIPolyline(ctx, line.data(), pieces + 1);
    }
}

void WNodeFeedback::PointOnSegment(void *context, void *, const POINT *points, const uint8_t *nodes,
                                   int count, int segment, double t) {
    auto *self = static_cast<WNodeFeedback *>(context);
    CGIContext *ctx = self->m_ctx;
    if (ctx == nullptr || segment < 1 || segment >= count) return;
    POINT p;
    // A position the library cannot work out draws nothing. That must hold for drawing and removal
    // alike, or half of an inverted pair would stay on screen.
    if (!CrvPointAtT(&p, points, nodes, segment, t)) return;
    Inverted pen(ctx, true);
    RECT r;
    MakePickRect(ctx, p.x, p.y, &r, self->m_size);
    CGIEllipse(ctx, r.left, r.top, r.right, r.bottom);
}

// ---- WGeoCurveEditor ----

WGeoShapeEditor *WGeoCurveEditor::Create(WGeoCurve *curve) { return new WGeoCurveEditor(curve); }
int WGeoCurveEditor::GetElastic() { return g_elastic; }
// Any non-zero value is stored as 1.
void WGeoCurveEditor::SetElastic(int on) { g_elastic = on != 0; }
int32_t WGeoCurveEditor::GetNudgeStep() { return g_nudgeStep; }
// The value is taken unchecked; a negative step turns the arrow directions round.
void WGeoCurveEditor::SetNudgeStep(int32_t step) { g_nudgeStep = step; }

WGeoCurveEditor::WGeoCurveEditor(WGeoCurve *curve)
    : m_curve(curve),
      m_hitNode(-1),
      m_segmentMarked(0),
      m_segmentNode(-1),
      m_t(-1.0),
      m_feedback(4),
      m_session(nullptr),
      m_segmentGrab(0),
      m_moved(0),
      m_nudge{0, 0},
      m_state{} {
    // Editing starts with no selected nodes, whatever selection bits the path's node bytes brought
    // along.
    if (WGeoPath *path = Path()) CrvClearSelection(path->GetNodes(), path->GetCount());
    Refresh();
}

WGeoCurveEditor::~WGeoCurveEditor() {
    // The session borrows the path's node bytes, so it ends before the selection bits in them are
    // cleared. The curve itself is not deleted here.
    CrvEndEdit(m_session);
    if (WGeoPath *path = Path()) CrvClearSelection(path->GetNodes(), path->GetCount());
}

WGeoPath *WGeoCurveEditor::Path() const { return m_curve != nullptr ? m_curve->GetPath() : nullptr; }

// Needs a path, as it does not test for one. Moving nodes writes straight into the point array, so
// both the path's and the curve's bounds are out of date until this runs.
void WGeoCurveEditor::TakeBounds() {
    WGeoPath *path = Path();
    path->RecalcBounds();
    m_curve->SetBounds(path->GetBounds());
}

// Resets the fields only; a mark already on screen is not removed here.
void WGeoCurveEditor::DropMark() {
    m_segmentMarked = 0;
    m_segmentNode = -1;
    m_t = -1.0;
}

void WGeoCurveEditor::Refresh() {
    // Cleared first, so that without a path the mask is 0 and every command is disabled.
    m_state = CrvSelectionState{};
    WGeoPath *path = Path();
    if (path == nullptr) return;
    // The segment node is passed only while the mark is set; a segment that is merely being
    // dragged counts as none.
    CrvGetSelectionState(nullptr, path->GetPoints(), path->GetNodes(), path->GetCount(), &m_state,
                         m_segmentMarked ? m_segmentNode : -1);
}

BOOL WGeoCurveEditor::OnButtonDown(CGIContext *ctx, UINT flags, int32_t x, int32_t y) {
    WGeoPath *path = Path();
    if (path == nullptr) return FALSE;
    RECT n, s;
    // The node area is one unit wider than the segment area, which gives nodes a little more reach
    // than the lines through them.
    MakePickRect(ctx, x, y, &n, 4);
    MakePickRect(ctx, x, y, &s, 3);
    const WorldRect nodeRect = {n.left, n.top, n.right, n.bottom};
    const WorldRect segmentRect = {s.left, s.top, s.right, s.bottom};
    const POINT at = {x, y};
    int dragAllowed = 0;
    int segmentMarked = m_segmentMarked, segmentNode = m_segmentNode, hitNode = m_hitNode;
    int hit;
    {
        WNodeFeedback::Use use(m_feedback, ctx);
        hit = CrvHandleClick(use.Table(), path->GetPoints(), path->GetNodes(), path->GetCount(),
                             (flags & MK_SHIFT) != 0, (flags & MK_CONTROL) != 0, 0, &segmentMarked,
                             &segmentNode, &m_t, &hitNode, &dragAllowed, &at, &nodeRect, &segmentRect);
    }
    m_segmentMarked = segmentMarked;
    m_segmentNode = segmentNode;
    m_hitNode = hitNode;
    // A session left from an earlier press or a held arrow key ends here, because the click may
    // have changed the selection it was built on.
    CrvEndEdit(m_session);
    m_session = nullptr;
    m_segmentGrab = 0;
    if (hit && dragAllowed) {
        // A segment that was hit but is not yet marked is dragged by the point at m_t. OnButtonUp
        // later reads this flag to tell a drag from a plain click on the segment.
        m_segmentGrab = m_segmentNode >= 0 && !m_segmentMarked;
        m_session = CrvBeginEdit(path->GetPoints(), path->GetNodes(), path->GetCount(), m_hitNode,
                                 m_segmentGrab ? m_segmentNode : -1, m_t, g_elastic);
    }
    m_moved = 0;
    Refresh();
    return hit ? TRUE : FALSE;
}

BOOL WGeoCurveEditor::OnButtonDblClk(CGIContext *ctx, UINT flags, int32_t x, int32_t y) {
    // The second press is handled as a normal one first, so the selection is up to date when the
    // main window gets the command. SendMessage returns only after the command has been handled.
    const BOOL hit = OnButtonDown(ctx, flags, x, y);
    if (hit) {
        CWnd *main = AfxGetMainWnd();
        if (main != nullptr && main->m_hWnd != nullptr)
            ::SendMessage(main->m_hWnd, WM_COMMAND, kOpenNodeControls, 0);
    }
    return hit;
}

BOOL WGeoCurveEditor::DragMove(CGIContext *ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    WGeoPath *path = Path();
    if (m_session != nullptr && path != nullptr) {
        WNodeFeedback::Use use(m_feedback, ctx);
        // Drawn before and after the change: as the drawing is inverted, the first pass takes away
        // the old position and the second shows the new one. Swapping the steps would leave
        // traces.
        CrvDrawEditFeedback(use.Table(), m_session, path->GetPoints());
        // The offset is the whole way since the session began, not the step since the last call.
        // Two arrow repeats of 10 arrive here as 10 and then 20.
        CrvApplyEdit(m_session, path->GetPoints(), x1 - x0, y1 - y0);
        CrvDrawEditFeedback(use.Table(), m_session, path->GetPoints());
        m_moved = 1;
    }
    return m_moved;
}

BOOL WGeoCurveEditor::OnButtonUp(CGIContext *ctx) {
    WGeoPath *path = Path();
    if (m_session != nullptr) {
        CrvEndEdit(m_session);
        m_session = nullptr;
        // Bounds are renewed once at the end of the drag rather than on each move.
        if (m_moved) TakeBounds();
        if (m_segmentGrab && path != nullptr) {
            if (m_moved) {
                // The drag has reshaped the segment, so the stored position on it is given up.
                DropMark();
            } else {
                WNodeFeedback::Use use(m_feedback, ctx);
                // A press and release without movement turns the grab into a mark. Nodes are
                // deselected first, so that the following command applies to the marked segment;
                // the mark is what 53440 and 53443 use as the place for a new node.
                CrvDeselectAll(use.Table(), path->GetPoints(), path->GetNodes(), path->GetCount());
                m_segmentMarked = 1;
                CrvDrawSegmentFeedback(use.Table(), path->GetPoints(), path->GetNodes(), path->GetCount(),
                                       m_segmentNode, m_t, 1);
            }
        }
        m_segmentGrab = 0;
    }
    // Read before the reset, because the caller is told whether the path changed.
    const BOOL moved = m_moved;
    m_moved = 0;
    Refresh();
    return moved;
}

BOOL WGeoCurveEditor::OnKeyDown(CGIContext *ctx, UINT key, UINT repeat, UINT) {
    if (key != VK_LEFT && key != VK_RIGHT && key != VK_UP && key != VK_DOWN) return FALSE;
    WGeoPath *path = Path();
    if (g_nudgeStep == 0 || path == nullptr) return FALSE;
    // The first key press opens the session, and repeats reuse it until OnKeyUp or another action
    // ends it. The segment argument is -1, so the keys move nodes and never a point on a segment.
    if (m_session == nullptr) {
        m_nudge = POINT{0, 0};
        m_segmentGrab = 0;
        m_session = CrvBeginEdit(path->GetPoints(), path->GetNodes(), path->GetCount(), m_hitNode, -1, 0.0,
                                 g_elastic);
        if (m_session == nullptr) return FALSE;
    }
    // The repeat count scales the step: 3 repeats of 10 add 30 to the running total in m_nudge.
    const int32_t step = static_cast<int32_t>(repeat) * g_nudgeStep;
    if (key == VK_LEFT) m_nudge.x -= step;
    if (key == VK_RIGHT) m_nudge.x += step;
    // Up adds to y, since world coordinates grow upwards here.
    if (key == VK_UP) m_nudge.y += step;
    if (key == VK_DOWN) m_nudge.y -= step;
    return DragMove(ctx, 0, 0, m_nudge.x, m_nudge.y);
}

BOOL WGeoCurveEditor::OnKeyUp(CGIContext *ctx, UINT key, UINT, UINT) {
    WGeoPath *path = Path();
    if (path == nullptr) return FALSE;
    if (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN) {
        if (g_nudgeStep == 0 || m_session == nullptr) return FALSE;
        // The release of any arrow ends the nudge, even if another is still held; the next repeat
        // of that one opens a new session with a total of zero.
        CrvEndEdit(m_session);
        m_session = nullptr;
        m_nudge = POINT{0, 0};
        const BOOL moved = m_moved;
        m_moved = 0;
        if (moved) TakeBounds();
        Refresh();
        return moved;
    }
    int code;
    switch (key) {
        case VK_TAB:
            code = 2;
            break;
        case VK_ESCAPE:
            code = 3;
            break;
        case VK_HOME:
            code = 0;
            break;
        case VK_END:
            code = 1;
            break;
        default:
            return FALSE;
    }
    // GetKeyState sets the high bit of its short result for a key that is down, which makes the
    // value negative.
    const int shift = ::GetKeyState(VK_SHIFT) < 0, ctrl = ::GetKeyState(VK_CONTROL) < 0;
    {
        WNodeFeedback::Use use(m_feedback, ctx);
        CrvSelectByCommand(use.Table(), path->GetPoints(), path->GetNodes(), path->GetCount(), shift, ctrl,
                           code);
    }
    Refresh();
    // Selection keys report FALSE although they were handled, because the path's shape is
    // unchanged.
    return FALSE;
}

BOOL WGeoCurveEditor::SelectInRect(CGIContext *ctx, int32_t left, int32_t top, int32_t right,
                                   int32_t bottom) {
    WGeoPath *path = Path();
    if (path == nullptr) return FALSE;
    {
        WNodeFeedback::Use use(m_feedback, ctx);
        // The returned node is kept as the hit node, which later arrow keys pass to their session.
        // A negative value means that nothing was caught.
        m_hitNode = CrvSelectNodesInRect(use.Table(), path->GetPoints(), path->GetNodes(), path->GetCount(),
                                         left, top, right, bottom);
    }
    Refresh();
    return m_hitNode >= 0;
}

// Inverts the marks, so calling it a second time with the same state removes them.
void WGeoCurveEditor::DrawMarks(CGIContext *ctx) {
    WGeoPath *path = Path();
    if (path == nullptr) return;
    WNodeFeedback::Use use(m_feedback, ctx);
    CrvDrawNodeMarks(use.Table(), path->GetPoints(), path->GetNodes(), path->GetCount());
    CrvDrawSegmentFeedback(use.Table(), path->GetPoints(), path->GetNodes(), path->GetCount(), m_segmentNode,
                           m_t, m_segmentMarked);
}

BOOL WGeoCurveEditor::CanMarquee() { return TRUE; }

BOOL WGeoCurveEditor::UpdateCommandUI(void *commandState) {
    auto *ui = static_cast<CCmdUI *>(commandState);
    // The range test protects the table lookup below. Id 53442, for example, gives index 2 and
    // flag 0x4.
    if (ui == nullptr || ui->m_nID < kFirstCommand || ui->m_nID > kLastCommand) return FALSE;
    ui->Enable((m_state.mask & kCommandFlags[ui->m_nID - kFirstCommand]) != 0);
    if (ui->m_nID == kLastCommand) ui->SetCheck(g_elastic ? 1 : 0);
    return TRUE;
}

int WGeoCurveEditor::DoCommand(UINT command) {
    WGeoPath *path = Path();
    if (path == nullptr || command < kFirstCommand || command > kLastCommand) return -1;
    // Tested again here, so a command sent while its menu item is disabled is refused. The mask is
    // the one from the last Refresh.
    if ((m_state.mask & kCommandFlags[command - kFirstCommand]) == 0) return -1;
    // A nudge still held borrows the node bytes and a copy of the old layout; the
    // command may move both, so the next arrow repeat starts a fresh session.
    CrvEndEdit(m_session);
    m_session = nullptr;
    m_nudge = POINT{0, 0};
    const bool marked = m_segmentMarked && m_segmentNode >= 0;
    const int count = path->GetCount();
    // These commands work on selected nodes. Selecting the end node of the marked segment makes
    // them act on that segment, and the mark has then done its work.
    if (marked && (command == 53445 || command == 53446 || (command >= 53449 && command <= 53451))) {
        CrvSelectNode(path->GetNodes(), count, m_segmentNode, 1);
        DropMark();
    }
    // Commands that leave the nodes alone, such as 53453, report this count.
    int result = count;
    switch (command) {
        case 53440:
            if (marked) {
                result = path->InsertNodeAt(m_segmentNode, m_t);
                DropMark();
            } else {
                result = path->AddNodesToSelected();
            }
            break;
        case 53443:
            if (marked) {
                // Copied first, because DropMark sets both fields to -1.
                const int node = m_segmentNode;
                const double t = m_t;
                DropMark();
                if (path->InsertNodeAt(node, t) < 0) return -1;
                CrvClearSelection(path->GetNodes(), path->GetCount());
                // The new node is expected at the index the segment's end had before, with the old
                // end moved further on. It is made the only selected node, so the path is broken
                // just there.
                CrvSelectNode(path->GetNodes(), path->GetCount(), node, 1);
            }
            result = path->BreakAtSelectedNodes();
            break;
        case 53444:
            result = path->ApplyNodeOperation(5);
            break;
        case 53453:
            g_elastic = !g_elastic;
            break;
        default:
            for (const PathCommand &one : kPathCommands)
                if (one.command == command) result = (path->*one.run)();
            break;  // 53447, 53448, 53452 have no action
    }
    // Deleting, joining or the node operation renumber the nodes; a mark kept by index
    // would then stand on another segment.
    if (result >= 0 && (command == 53441 || command == 53442 || command == 53444)) DropMark();
    // Failures and paths with fewer than two nodes skip this step and keep their old bounds.
    if (result > 1) {
        CrvNormaliseSelection(path->GetNodes(), path->GetCount());
        TakeBounds();
    }
    return result;
}
