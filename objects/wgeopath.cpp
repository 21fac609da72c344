// The node-typed path of geometries, the geometry base and the page collection.
#include "objects/wgeopath.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "classlib/core/clscore.h"
#include "graphics/curves/curves.h"
#include "graphics/geometry/geometry.h"

namespace {

// Keeps a path as two parallel arrays, points and node type bytes, with a count, a capacity and a
// bounding box whose y axis points up. Appending calls grow the arrays as needed and widen the
// box, while bulk changes recompute it. Most node edits reserve the worst-case room, let a curve
// routine rewrite the arrays in place and take the new count through Store. The second half holds
// a shape base that owns at most one editor and forwards input to it, and a collection of property
// pages with use counts.
const RECT kAppendStartBounds = {32000, -32000, -32000, 32000};
// Inverted extremes, so the first point replaces all four sides. A path without nodes keeps this
// box, with left above right, so a bounds check rejects every point.
const RECT kEmptyBounds = {INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX};
const int kGrowth = 32;
const UINT kPathHeaderBytes = 28;
// An 8-byte POINT plus one type byte. Ten nodes thus need 90 readable bytes before the loader
// allocates anything.
const UINT kBytesPerNode = 9;

bool IsControl(uint8_t node) { return NodeKind(node) == NODE_KIND_CONTROL; }

}  // namespace

// ---- WGeoPath ----

WGeoPath::WGeoPath(int capacity) : m_count(0), m_bounds(kAppendStartBounds), m_capacity(0), m_figureStart(0) {
    Grow(std::max(capacity, 0));
}

// Copies the nodes but not the spare room: the capacity of the copy equals its count.
WGeoPath::WGeoPath(const WGeoPath &other) : WGeoPath(0) { SetPoints(other.GetPoints(), other.GetNodes(), other.m_count); }

WGeoPath::~WGeoPath() = default;

void WGeoPath::ResetEmpty() {
    m_points.clear();
    m_nodes.clear();
    m_points.shrink_to_fit();
    m_nodes.shrink_to_fit();
    m_count = 0;
    m_capacity = 0;
    m_figureStart = 0;
    m_bounds = kAppendStartBounds;
}

void WGeoPath::Assign(const WGeoPath &other) {
    // SetPoints clears this path's arrays before it reads the source, so assigning a path to
    // itself would lose its nodes.
    if (&other != this) SetPoints(other.GetPoints(), other.GetNodes(), other.m_count);
}

// The source must not lie in this path's own arrays, which are freed first. As that also zeroes
// the capacity, Grow(n) leaves room for exactly n nodes. With n of zero or less the path ends up
// empty.
void WGeoPath::SetPoints(const POINT *points, const uint8_t *nodes, int n) {
    ResetEmpty();
    if (n > 0) {
        Grow(n);
        std::memcpy(m_points.data(), points, sizeof(POINT) * n);
        std::memcpy(m_nodes.data(), nodes, static_cast<size_t>(n));
        m_count = n;
    }
    RecalcBounds();
}

void WGeoPath::Reset() {
    ResetEmpty();
    Grow(10);
}

// Changes the capacity by n, not to n, and a negative n shrinks it. With capacity 10 and 8 nodes,
// Grow(-4) leaves capacity 6 and cuts the count to 6, so the count never exceeds the arrays.
void WGeoPath::Grow(int n) {
    const int capacity = std::max(0, m_capacity + n);
    m_points.resize(static_cast<size_t>(capacity));
    m_nodes.resize(static_cast<size_t>(capacity));
    m_capacity = capacity;
    m_count = std::min(m_count, capacity);
}

// Takes a total, unlike Grow: Reserve(40) at capacity 32 adds 8, and a smaller total changes
// nothing.
void WGeoPath::Reserve(int n) {
    if (n > m_capacity) Grow(n - m_capacity);
}

// The difference is zero or negative, so this drops the spare room: 7 nodes in 32 slots give
// Grow(-25).
void WGeoPath::Compact() { Grow(m_count - m_capacity); }

void WGeoPath::MoveTo(int32_t x, int32_t y) {
    if (m_count >= m_capacity) Grow(kGrowth);
    // Taken before the count moves on, so it is the index of this move node; CloseFigure flags
    // that node later.
    m_figureStart = m_count;
    m_points[m_count] = POINT{x, y};
    m_nodes[m_count++] = WPATH_MOVE;
    ExtendBounds(x, y);
}

void WGeoPath::LineTo(int32_t x, int32_t y) {
    if (m_count >= m_capacity) Grow(kGrowth);
    m_points[m_count] = POINT{x, y};
    m_nodes[m_count++] = WPATH_LINE;
    ExtendBounds(x, y);
}

void WGeoPath::CurveTo(POINT c1, POINT c2, POINT end) {
    // Three slots are needed. At capacity 32, a count of 29 still fits (slots 29 to 31), while 30
    // grows first.
    if (m_count + 2 >= m_capacity) Grow(kGrowth);
    const POINT p[3] = {c1, c2, end};
    const uint8_t k[3] = {WPATH_CONTROL, WPATH_CONTROL, WPATH_CURVE};
    for (int i = 0; i < 3; ++i) {
        m_points[m_count] = p[i];
        m_nodes[m_count++] = k[i];
        // Control points widen the box too, so it encloses the curve but may be larger than it.
        ExtendBounds(p[i].x, p[i].y);
    }
}

int WGeoPath::InsertLineNode(int after, POINT point) {
    // Room comes first because the insertion shifts nodes inside the existing arrays. A negative
    // answer leaves the count as it was and returns 0.
    if (m_count >= m_capacity) Grow(kGrowth);
    const uint8_t node = WPATH_LINE;
    const int n = CrvInsertNodes(m_points.data(), m_nodes.data(), m_count, after, &point, &node, 1);
    if (n < 0) return 0;
    m_count = n;
    ExtendBounds(point.x, point.y);
    return 1;
}

// Adds both controls and the end in a single insertion, so the three nodes of a curve stay
// adjacent, as IsWalkable demands.
int WGeoPath::InsertCurveNode(int after, POINT c1, POINT c2, POINT end) {
    if (m_count + 2 >= m_capacity) Grow(kGrowth);
    const POINT p[3] = {c1, c2, end};
    const uint8_t k[3] = {WPATH_CONTROL, WPATH_CONTROL, WPATH_CURVE};
    const int n = CrvInsertNodes(m_points.data(), m_nodes.data(), m_count, after, p, k, 3);
    if (n < 0) return 0;
    m_count = n;
    for (const POINT &q : p) ExtendBounds(q.x, q.y);
    return 1;
}

void WGeoPath::CloseFigure() {
    if (m_count < 1) return;
    // A closed figure carries the closed bit on its last and its first node. The last one also
    // loses its mark, in line with MarkEditableNodes.
    m_nodes[m_count - 1] = static_cast<uint8_t>((m_nodes[m_count - 1] | NODE_CLOSED) & ~NODE_MARKED);
    if (m_figureStart >= 0 && m_figureStart < m_count) m_nodes[m_figureStart] |= NODE_CLOSED;
}

void WGeoPath::AddRect(const RECT &r) {
    MoveTo(r.left, r.top);
    LineTo(r.right, r.top);
    LineTo(r.right, r.bottom);
    LineTo(r.left, r.bottom);
    // The start corner is repeated as a node of its own, so a rectangle has five nodes and its
    // closing side is an explicit line.
    LineTo(r.left, r.top);
    CloseFigure();
}

void WGeoPath::AddRoundRect(const RECT &rc, int32_t r) {
    // Integer arithmetic: for r = 100, 900 / -20 is -45 and d is 55. Each control point then lies
    // 55 units from the corner and 45 from the end of its arc.
    const int32_t d = r + (9 * r) / -20;
    const int32_t L = rc.left, T = rc.top, R = rc.right, B = rc.bottom;
    // Top must be above bottom, as T - r has to lead inwards. The radius should not exceed half of
    // either side, or the straight parts run backwards.
    MoveTo(L + r, T);
    LineTo(R - r, T);
    CurveTo(POINT{R - d, T}, POINT{R, T - d}, POINT{R, T - r});
    LineTo(R, B + r);
    CurveTo(POINT{R, B + d}, POINT{R - d, B}, POINT{R - r, B});
    LineTo(L + r, B);
    CurveTo(POINT{L + d, B}, POINT{L, B + d}, POINT{L, B + r});
    LineTo(L, T - r);
    CurveTo(POINT{L, T - d}, POINT{L + d, T}, POINT{L + r, T});
    CloseFigure();
}

// Copies the nodes of the other path from index `from` to its end; a negative index counts as 0,
// and one past the end adds nothing. With 10 nodes and from = 4, six are appended.
void WGeoPath::AppendFrom(const WGeoPath &other, int from) {
    if (other.m_count <= 0) return;
    from = std::max(from, 0);
    const int n = other.m_count - from;
    if (n <= 0) return;
    // The length is fixed before this and the source addresses are taken after it, so a path can
    // be appended to itself although its arrays may move here.
    Grow(n);
    std::memcpy(&m_points[m_count], &other.m_points[from], sizeof(POINT) * n);
    std::memcpy(&m_nodes[m_count], &other.m_nodes[from], static_cast<size_t>(n));
    m_count += n;
    RecalcBounds();
}

int WGeoPath::FitFromPointList(const CrvPointList *list, int flatness, int tolerance, int cornerThreshold) {
    if (list == nullptr) return 0;
    // The fit writes from slot 0 and replaces the nodes already there. It is given the capacity as
    // its limit, so the room has to exist beforehand.
    Reserve(std::max(list->count, CrvPointListFitCapacity(list)));
    const int n = CrvFitBezier(list, m_points.data(), m_nodes.data(), m_capacity, flatness, tolerance, cornerThreshold);
    if (n < 0) return 0;
    m_count = n;
    Compact();
    return 1;
}

void WGeoPath::RecalcBounds() {
    m_bounds = kEmptyBounds;
    for (int i = 0; i < m_count; ++i) {
        const POINT &p = m_points[i];
        m_bounds.left = std::min<LONG>(m_bounds.left, p.x);
        m_bounds.right = std::max<LONG>(m_bounds.right, p.x);
        // Top holds the largest y and bottom the smallest, the reverse of a screen rectangle.
        m_bounds.bottom = std::min<LONG>(m_bounds.bottom, p.y);
        m_bounds.top = std::max<LONG>(m_bounds.top, p.y);
    }
}

void WGeoPath::ExtendBounds(int32_t x, int32_t y) {
    m_bounds.left = std::min<LONG>(m_bounds.left, x);
    m_bounds.right = std::max<LONG>(m_bounds.right, x);
    m_bounds.bottom = std::min<LONG>(m_bounds.bottom, y);
    m_bounds.top = std::max<LONG>(m_bounds.top, y);
}

void WGeoPath::Offset(int32_t dx, int32_t dy) {
    WTransform2D t;
    t.Translate(dx, dy);
    Transform(t);  // saturating, like every other change of the points
}

void WGeoPath::Transform(const WTransform2D &t) {
    t.TransformPoints(m_points.data(), m_count);
    // Recomputed from the moved points, because turning the old box would not give the tight box
    // of a rotated path.
    RecalcBounds();
}

// Moves, turns and stretches the path so that its first point lands on A and its last on B.
// Returns 0 for a path without nodes.
int WGeoPath::FitBetween(POINT A, POINT B) {
    if (m_count <= 0) return 0;
    const POINT P0 = m_points[0], Pn = m_points[m_count - 1];
    auto angle = [](POINT p, POINT q) -> int32_t {
        const double dx = static_cast<double>(q.x) - p.x, dy = static_cast<double>(q.y) - p.y;
        if (dx == 0 && dy == 0) return 0;
        // Measured from the y axis, since dx is the first argument, in tenths of a degree:
        // 572.9577951308232 is 1800 / pi. Fractions of a tenth are cut off.
        return static_cast<int32_t>(std::atan2(dx, dy) * 572.9577951308232);
    };
    auto length = [](POINT p, POINT q) -> float {
        return static_cast<float>(std::hypot(static_cast<double>(q.x) - p.x, static_cast<double>(q.y) - p.y));
    };
    const float lengthAB = length(A, B), lengthP = length(P0, Pn);
    WTransform2D t;
    // The order matters: the first point goes to the origin and the chord is turned onto an axis,
    // so that the stretch acts along the chord alone. The last two steps turn it to the direction
    // of AB and move it to A. A chord of 100 fitted to a distance of 250 is stretched by 2.5, with
    // the other factor left at 1.
    t.Translate(-P0.x, -P0.y);
    t.Rotate(angle(P0, Pn));
    // A template whose ends coincide has no finite stretch: it is only moved.
    t.ScaleAbout(1.0f, lengthP != 0 ? lengthAB / lengthP : 1.0f, 0, 0);
    t.Rotate(-angle(A, B));
    t.Translate(A.x, A.y);
    Transform(t);
    return 1;
}

bool WGeoPath::IsPointInside(int32_t x, int32_t y) const {
    if (m_count <= 0) return false;
    // A cheap rejection before the curve test. It relies on m_bounds covering the points; a point
    // on the border goes on to the full test.
    if (x < m_bounds.left || x > m_bounds.right || y < m_bounds.bottom || y > m_bounds.top) return false;
    const POINT p = {x, y};
    int inside = 0;
    if (!BezPointInPath(m_points.data(), m_nodes.data(), m_count, &p, &inside)) return false;
    return inside != 0;
}

bool WGeoPath::IntersectsRect(const RECT &r, const WTransform2D *t) const {
    if (m_count <= 0) return false;
    // Puts the sides in order, so a rectangle dragged in any direction works.
    const LONG rl = std::min(r.left, r.right), rr = std::max(r.left, r.right);
    const LONG rb = std::min(r.top, r.bottom), rt = std::max(r.top, r.bottom);
    // The box describes the untransformed points, so this shortcut is left out when a transform is
    // given.
    if (t == nullptr && (rr < m_bounds.left || rl > m_bounds.right || rt < m_bounds.bottom || rb > m_bounds.top))
        return false;
    const WorldRect rect = {rl, rt, rr, rb};
    AffineMatrix m = {1, 0, 0, 0, 1, 0};
    // The matrix takes its values row by row, each translation after its two factors: a, b, tx,
    // then c, d, ty.
    if (t != nullptr) m = AffineMatrix{t->a, t->b, t->tx, t->c, t->d, t->ty};
    return BezPathHitsRect(m_points.data(), m_nodes.data(), m_count, &rect, t != nullptr ? &m : nullptr,
                           t != nullptr ? 1 : 0) != 0;
}

// A type byte below 64 is a move node whatever flags it carries, and each one starts a figure.
int WGeoPath::CountFigures() const {
    int n = 0;
    for (int i = 0; i < m_count; ++i)
        if (m_nodes[i] < 64) ++n;
    return n;
}

// Start with *index at 0 and call until it answers null; the caller owns each path returned. For
// move, line, line, move, line the first call yields 3 nodes and sets the index to 3, the second
// yields 2 and sets it to 5, and the third returns null.
WGeoPath *WGeoPath::ExtractFigure(int *index) const {
    if (index == nullptr || *index < 0 || *index >= m_count) return nullptr;
    int end = *index + 1;
    while (end < m_count && m_nodes[end] >= 64) ++end;
    auto *figure = new WGeoPath(10);
    figure->SetPoints(&m_points[*index], &m_nodes[*index], end - *index);
    *index = end;
    return figure;
}

void WGeoPath::MarkEditableNodes() {
    for (int i = 0; i < m_count; ++i) {
        uint8_t &n = m_nodes[i];
        // Controls (above 191) and the closing node of a closed figure lose the mark. The first
        // node of that figure is below 64 and keeps its own, so the joint is marked once.
        if (n > 191 || (n > 63 && (n & NODE_CLOSED)))
            n = static_cast<uint8_t>(n & ~NODE_MARKED);
        else
            n |= NODE_MARKED;
    }
}

// A negative result means failure and keeps the old count. The stored count is held to the
// capacity, while the caller gets the result unchanged.
int WGeoPath::Store(int result) {
    if (result >= 0) m_count = std::min(result, m_capacity);
    return result;
}

int WGeoPath::InsertNodeAt(int node, double t) {
    if (node < 0 || node >= m_count) return -1;
    // Splitting a curve adds two controls and an end, splitting a line adds one node.
    Reserve(m_count + (NodeKind(m_nodes[node]) == NODE_KIND_CURVE ? 3 : 1));
    const int added = CrvSplitSegmentAt(m_points.data(), m_nodes.data(), m_count, node, t);
    if (added <= 0) return -1;
    // This routine answers the number of nodes added, not the new total, so Store is not used.
    m_count += added;
    return m_count;
}

int WGeoPath::AddNodesToSelected() {
    int room = 0;
    for (int i = 0; i < m_count; ++i) {
        // Controls and move nodes end no segment, so there is nothing to split at them. One
        // selected line and one selected curve ask for 1 + 3 = 4 slots.
        if (!(m_nodes[i] & NODE_SELECTED) || IsControl(m_nodes[i]) || m_nodes[i] < 64) continue;
        room += NodeKind(m_nodes[i]) == NODE_KIND_CURVE ? 3 : 1;
    }
    // Nothing to split answers -1, the same as a failure, and leaves the path alone.
    if (room == 0) return -1;
    Reserve(m_count + room);
    return Store(CrvSplitSelectedSegments(m_points.data(), m_nodes.data(), m_count, 1, 1));
}

int WGeoPath::DeleteSelectedNodes() { return Store(CrvDeleteSelectedNodes(m_points.data(), m_nodes.data(), m_count)); }

int WGeoPath::JoinSelectedNodes() { return Store(CrvJoinSelectedEnds(m_points.data(), m_nodes.data(), m_count)); }

// A break turns one node into two, so one slot is reserved for each selected node that is neither
// a control nor flagged closed.
int WGeoPath::BreakAtSelectedNodes() {
    int room = 0;
    for (int i = 0; i < m_count; ++i)
        if ((m_nodes[i] & NODE_SELECTED) && m_nodes[i] < 0xC0 && !(m_nodes[i] & NODE_CLOSED)) ++room;
    Reserve(m_count + room);
    return Store(CrvBreakAtSelectedNodes(m_points.data(), m_nodes.data(), m_count));
}

int WGeoPath::ApplyNodeOperation(int value) {
    // No room is reserved here. The routine is told the capacity, so a caller that wants more must
    // use Reserve first.
    return Store(CrvNodeOperation(m_capacity, m_points.data(), m_nodes.data(), m_count, value));
}

int WGeoPath::SelectedToLines() { return Store(CrvSelectedCurvesToLines(m_points.data(), m_nodes.data(), m_count)); }

int WGeoPath::SelectedToCurves() {
    int selected = 0;
    for (int i = 0; i < m_count; ++i)
        if ((m_nodes[i] & NODE_SELECTED) && !IsControl(m_nodes[i])) ++selected;
    // A line that becomes a curve gains two controls: 10 nodes with 3 selected reserve 16.
    // Selected nodes that are not line ends are counted as well, so this is an upper limit.
    Reserve(m_count + 2 * selected);
    return Store(CrvSelectedLinesToCurves(m_points.data(), m_nodes.data(), m_count));
}

// These three set a node type without adding or removing nodes, so the count stays and the result
// is passed on as it is.
int WGeoPath::SetSelectedCusp() { return CrvSetSelectedNodesType(m_points.data(), m_nodes.data(), m_count, 0); }
int WGeoPath::SetSelectedSmooth() { return CrvSetSelectedNodesType(m_points.data(), m_nodes.data(), m_count, 1); }
int WGeoPath::SetSelectedSymmetric() { return CrvSetSelectedNodesType(m_points.data(), m_nodes.data(), m_count, 2); }

// Checks that a node array can be walked without running off its end or into half a curve. It must
// start with a move, and controls come in pairs followed by a curve end. No nodes at all is valid,
// even with a null pointer.
bool WGeoPath::IsWalkable(const uint8_t *nodes, int count) {
    if (count == 0) return true;
    if (nodes == nullptr || count < 0 || NodeKind(nodes[0]) != NODE_KIND_MOVE) return false;
    int start = 0;
    for (int i = 0; i < count; ++i) {
        const int kind = NodeKind(nodes[i]);
        if (kind == NODE_KIND_CURVE) return false;  // a Bezier end is only met after its controls
        if (kind == NODE_KIND_CONTROL) {
            if (i + 2 >= count || NodeKind(nodes[i + 1]) != NODE_KIND_CONTROL ||
                NodeKind(nodes[i + 2]) != NODE_KIND_CURVE)
                return false;
            if ((nodes[i] | nodes[i + 1]) & NODE_CLOSED) return false;
            // Jumps to the curve end, so the closed-bit checks below judge that node. For move,
            // control, control, curve, i goes from 1 to 3 and the figure ends there.
            i += 2;
        } else if (kind == NODE_KIND_MOVE) {
            start = i;
        }
        // The figure ends here: closed bits on both ends or on neither, none inside.
        const bool last = i + 1 >= count || NodeKind(nodes[i + 1]) == NODE_KIND_MOVE;
        const bool closed = (nodes[i] & NODE_CLOSED) != 0;
        if (i != start && !last && closed) return false;
        if (last) {
            const bool startClosed = (nodes[start] & NODE_CLOSED) != 0;
            // A figure of a single move node must not be closed; in longer ones the first and last
            // node must agree.
            if (i == start ? startClosed : startClosed != closed) return false;
        }
    }
    return true;
}

void WGeoPath::Serialize(CArchive &ar) {
    if (ar.IsStoring()) {
        // The two words after the count are read by nobody: zeros keep the bytes of a
        // path independent of its spare room.
        ar << static_cast<LONG>(m_count) << static_cast<DWORD>(0) << static_cast<DWORD>(0);
        ar << m_bounds;
        if (m_count > 0) {
            ar.Write(m_points.data(), static_cast<UINT>(sizeof(POINT) * m_count));
            ar.Write(m_nodes.data(), static_cast<UINT>(m_count));
        }
        return;
    }
    LONG n = 0;
    DWORD ignored = 0;
    RECT storedBounds;
    ar >> n >> ignored >> ignored >> storedBounds;
    // Checked before the casts to size_t below, which would turn a negative count into a huge one.
    if (n < 0) AfxThrowArchiveException(CArchiveException::badIndex);
    // Nothing is allocated for more nodes than the archive still holds.
    ar.EnsureReadable(static_cast<ULONGLONG>(n) * kBytesPerNode);
    // Read into local arrays first, so an exception from a short read or a bad node order leaves
    // this path as it was.
    std::vector<POINT> points(static_cast<size_t>(n));
    std::vector<uint8_t> nodes(static_cast<size_t>(n));
    if (n > 0) {
        ar.ReadExact(points.data(), static_cast<UINT>(sizeof(POINT) * n));
        ar.ReadExact(nodes.data(), static_cast<UINT>(n));
    }
    if (!IsWalkable(nodes.data(), n)) AfxThrowArchiveException(CArchiveException::badIndex);
    // Recomputes the box from the points; the stored one is read just to get past it.
    SetPoints(points.data(), nodes.data(), n);
    (void)kPathHeaderBytes;
}

// ---- WGeoShapeEditor ----

WGeoShapeEditor::~WGeoShapeEditor() = default;
// The defaults of an editor that handles nothing: input is declined with FALSE and DoCommand
// answers -1, which WGeoShape::DoCommand takes as not handled.
BOOL WGeoShapeEditor::OnButtonDown(CGIContext *, UINT, int32_t, int32_t) { return FALSE; }
BOOL WGeoShapeEditor::OnButtonDblClk(CGIContext *, UINT, int32_t, int32_t) { return FALSE; }
BOOL WGeoShapeEditor::OnButtonUp(CGIContext *) { return FALSE; }
BOOL WGeoShapeEditor::OnKeyDown(CGIContext *, UINT, UINT, UINT) { return FALSE; }
BOOL WGeoShapeEditor::OnKeyUp(CGIContext *, UINT, UINT, UINT) { return FALSE; }
BOOL WGeoShapeEditor::SelectInRect(CGIContext *, int32_t, int32_t, int32_t, int32_t) { return FALSE; }
void WGeoShapeEditor::DrawMarks(CGIContext *) {}
// A predefined system cursor, which is shared and must not be destroyed by the caller.
HCURSOR WGeoShapeEditor::GetCursor(CGIContext *, int32_t, int32_t) { return ::LoadCursor(nullptr, IDC_SIZE); }
BOOL WGeoShapeEditor::CanMarquee() { return FALSE; }
BOOL WGeoShapeEditor::DragMove(CGIContext *, int32_t, int32_t, int32_t, int32_t) { return FALSE; }
BOOL WGeoShapeEditor::UpdateCommandUI(void *) { return FALSE; }
int WGeoShapeEditor::DoCommand(UINT) { return -1; }
void WGeoShapeEditor::Refresh() {}

// ---- PageCollection ----

PageCollection::PageCollection() : m_pages(10), m_uses(10) {}

void PageCollection::AddPage(CPropertyPage *page, int useCount) {
    if (m_pages.Find(page) == nullptr) m_pages.AddTail(page);
    // Adding a page again replaces its count and does not sum it: counts 1 and then 3 leave 3. The
    // number itself is stored in the map's pointer value.
    m_uses.SetAt(page, reinterpret_cast<void *>(static_cast<intptr_t>(useCount)));
}

// Answers the first match in the order the pages were added. Either output pointer may be null,
// and neither target is written when no page matches.
bool PageCollection::FindPageOfClass(const CRuntimeClass *cls, CPropertyPage **page, int *useCount) const {
    for (POSITION pos = m_pages.GetHeadPosition(); pos != nullptr;) {
        auto *candidate = static_cast<CPropertyPage *>(m_pages.GetNext(pos));
        if (!IsExactClass(reinterpret_cast<CObject *>(candidate), cls)) continue;
        void *uses = nullptr;
        m_uses.Lookup(candidate, uses);
        if (page != nullptr) *page = candidate;
        if (useCount != nullptr) *useCount = static_cast<int>(reinterpret_cast<intptr_t>(uses));
        return true;
    }
    return false;
}

// ---- WGeoShape ----

IMPLEMENT_SERIAL(WGeoShape, CObject, 1)

WGeoShape::WGeoShape() : m_bounds{0, 0, 0, 0}, m_editor(nullptr) {}

WGeoShape::WGeoShape(const RECT &rect) : m_bounds(rect), m_editor(nullptr) {}

// The editor is not copied: each shape deletes its own, so sharing one would delete it twice.
// CObject is named explicitly because it cannot be copied.
WGeoShape::WGeoShape(const WGeoShape &other) : CObject(), m_bounds(other.m_bounds), m_editor(nullptr) {}

WGeoShape::~WGeoShape() { delete m_editor; }

void WGeoShape::Serialize(CArchive &ar) {
    if (ar.IsStoring()) {
        ar << m_bounds;
    } else {
        ar >> m_bounds;
        // An editor made for the previous state must not outlive it, so loading ends any edit.
        AttachEditor(nullptr);
    }
}

WGeoShape *WGeoShape::Clone() const { return new WGeoShape(*this); }
// The base has no outline of its own, so callers must be ready for null.
WGeoPath *WGeoShape::BuildPath() { return nullptr; }
void WGeoShape::GetBounds(RECT *rect) const {
    if (rect != nullptr) *rect = m_bounds;
}
void WGeoShape::SetBounds(const RECT &rect) { m_bounds = rect; }

BOOL WGeoShape::HitTest(int32_t x, int32_t y) const {
    RECT r;
    GetBounds(&r);
    const LONG l = std::min(r.left, r.right), rt = std::max(r.left, r.right);
    const LONG b = std::min(r.top, r.bottom), t = std::max(r.top, r.bottom);
    // Left and bottom belong to the shape, right and top do not: with sides 0 and 10, x = 0 hits
    // and x = 10 misses.
    return x >= l && x < rt && y >= b && y < t;
}

BOOL WGeoShape::IsInsideRect(const RECT &r) const {
    RECT b;
    GetBounds(&b);
    // Touching edges count as inside. Unlike HitTest this does not reorder the sides, so both
    // rectangles need left <= right and bottom <= top.
    return b.left >= r.left && b.right <= r.right && b.top <= r.top && b.bottom >= r.bottom;
}

BOOL WGeoShape::TransformRect(RECT *) const { return FALSE; }
void WGeoShape::AddPages(HWND, PageCollection *, FillUIContext *) {}
void WGeoShape::TransferToPage(CPropertySheet *, int) {}
BOOL WGeoShape::ApplyPage(CPropertyPage *) { return FALSE; }
BOOL WGeoShape::ApplyPages(CPropertySheet *) { return FALSE; }
// Neither this nor Transform changes anything here, m_bounds included; a shape that can move has
// to override them.
void WGeoShape::Offset(int32_t, int32_t) {}
void WGeoShape::Transform(const WTransform2D &) {}
BOOL WGeoShape::IsTransformed() const { return FALSE; }
BOOL WGeoShape::ClearTransform() { return FALSE; }
BOOL WGeoShape::GetTransform(WTransform2D *) const { return FALSE; }
void WGeoShape::BeginEdit() {}
void WGeoShape::EndEdit() { AttachEditor(nullptr); }

// Takes ownership and deletes the former editor, so older pointers to it become invalid. Attaching
// the same editor again is harmless thanks to the comparison, and null just removes the current
// one.
WGeoShapeEditor *WGeoShape::AttachEditor(WGeoShapeEditor *editor) {
    if (editor != m_editor) delete m_editor;
    m_editor = editor;
    return editor;
}

BOOL WGeoShape::OnButtonDown(CGIContext *ctx, UINT flags, int32_t x, int32_t y) {
    // Without an editor the answer is 0, and any nonzero answer from the editor becomes 1. The
    // other input calls work the same way.
    return m_editor != nullptr && m_editor->OnButtonDown(ctx, flags, x, y) ? 1 : 0;
}
BOOL WGeoShape::OnButtonDblClk(CGIContext *ctx, UINT flags, int32_t x, int32_t y) {
    return m_editor != nullptr && m_editor->OnButtonDblClk(ctx, flags, x, y) ? 1 : 0;
}
BOOL WGeoShape::OnButtonUp(CGIContext *ctx) { return m_editor != nullptr && m_editor->OnButtonUp(ctx) ? 1 : 0; }
BOOL WGeoShape::OnKeyDown(CGIContext *ctx, UINT key, UINT repeat, UINT flags) {
    return m_editor != nullptr && m_editor->OnKeyDown(ctx, key, repeat, flags) ? 1 : 0;
}
BOOL WGeoShape::OnKeyUp(CGIContext *ctx, UINT key, UINT repeat, UINT flags) {
    return m_editor != nullptr && m_editor->OnKeyUp(ctx, key, repeat, flags) ? 1 : 0;
}
BOOL WGeoShape::SelectInRect(CGIContext *ctx, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return m_editor != nullptr && m_editor->SelectInRect(ctx, left, top, right, bottom) ? 1 : 0;
}
void WGeoShape::DrawMarks(CGIContext *ctx) {
    if (m_editor != nullptr) m_editor->DrawMarks(ctx);
}
HCURSOR WGeoShape::GetCursor(CGIContext *ctx, int32_t x, int32_t y) {
    return m_editor != nullptr ? m_editor->GetCursor(ctx, x, y) : ::LoadCursor(nullptr, IDC_SIZE);
}
BOOL WGeoShape::CanMarquee() { return m_editor != nullptr && m_editor->CanMarquee() ? 1 : 0; }
BOOL WGeoShape::DragMove(CGIContext *ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return m_editor != nullptr && m_editor->DragMove(ctx, x0, y0, x1, y1) ? 1 : 0;
}
BOOL WGeoShape::UpdateCommandUI(void *state) { return m_editor != nullptr && m_editor->UpdateCommandUI(state) ? 1 : 0; }
int WGeoShape::DoCommand(UINT command) {
    if (m_editor == nullptr) return -1;
    const int result = m_editor->DoCommand(command);
    // Refreshes after a handled command; a negative result skips it. The command must leave an
    // editor attached, since m_editor is used again here.
    if (result >= 0) m_editor->Refresh();
    return result;
}
BOOL WGeoShape::UsesDragConstraint() const { return FALSE; }
