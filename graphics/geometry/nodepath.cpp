// Walking node-typed paths and asking about their figures.
#include "graphics/geometry/nodepath.h"

#include <cmath>

namespace {

// Steps from a node while the result is a control point; gives up after a full lap,
// which only inconsistent bytes (a figure of controls) can need.
int SkipControls(const uint8_t *nodes, int count, int index, int (*step)(const uint8_t *, int, int)) {
    int at = step(nodes, count, index);
    for (int laps = 0; at >= 0 && NodeIsControl(nodes, at); ++laps) {
        int next = step(nodes, count, at);
        // A step that returns its own index has nowhere left to go, so a control reached here has
        // no on-curve node beyond it.
        if (next == at || laps > count) return CrvErrorHook() - 1;
        at = next;
    }
    return at;
}

}  // namespace

// Returns 0, so `CrvErrorHook() - 1` makes the report and yields the -1 result in one expression.
// Another return value here would change what callers see as failure.
int CrvErrorHook() { return 0; }

int CrvIsFigureStart(const uint8_t *nodes, int count, int index) {
    return NodeIndexValid(count, index) && NodeIsStart(nodes, index);
}

int CrvIsFigureLast(const uint8_t *nodes, int count, int index) {
    return NodeIndexValid(count, index) && (index == count - 1 || NodeIsStart(nodes, index + 1));
}

int CrvIsOpenStart(const uint8_t *nodes, int count, int index) {
    return CrvIsFigureStart(nodes, count, index) && !NodeIsClosedEnd(nodes, index);
}

int CrvIsOpenEnd(const uint8_t *nodes, int count, int index) {
    return CrvIsFigureLast(nodes, count, index) && !NodeIsClosedEnd(nodes, index);
}

int CrvIsOpenFigureEnd(const uint8_t *nodes, int count, int index) {
    return CrvIsOpenStart(nodes, count, index) || CrvIsOpenEnd(nodes, count, index);
}

int CrvIsClosedFigureStart(const uint8_t *nodes, int count, int index) {
    return CrvIsFigureStart(nodes, count, index) && NodeIsClosedEnd(nodes, index);
}

int CrvGetFigureStart(const uint8_t *nodes, int count, int index) {
    // An index past the end counts as the last node; a negative one skips the loop and gives -1.
    if (index >= count) index = count - 1;
    for (int i = index; i >= 0; --i)
        if (NodeIsStart(nodes, i)) return i;
    return -1;
}

int CrvGetFigureEnd(const uint8_t *nodes, int count, int index) {
    for (int i = index < 0 ? 0 : index; i < count; ++i)
        if (CrvIsFigureLast(nodes, count, i)) return i;
    return -1;
}

int CrvSameFigure(const uint8_t *nodes, int count, int index1, int index2) {
    // Equal indices answer 1 before the range test, even when they lie outside the path.
    if (index1 == index2) return 1;
    int lo = index1 < index2 ? index1 : index2, hi = index1 < index2 ? index2 : index1;
    if (lo < 0 || hi >= count) return 0;
    // A start after lo, up to and including hi, separates the two. lo may itself be a start, since
    // it belongs to the figure it opens.
    for (int i = lo + 1; i <= hi; ++i)
        if (NodeIsStart(nodes, i)) return 0;
    return 1;
}

int CrvTwinNode(const uint8_t *nodes, int count, int index) {
    if (!NodeIndexValid(count, index) || !NodeIsClosedEnd(nodes, index)) return CrvErrorHook() - 1;
    if (NodeIsStart(nodes, index)) {
        for (int i = index + 1; i < count && !NodeIsStart(nodes, i); ++i)
            if (NodeIsClosedEnd(nodes, i)) return i;
    } else {
        for (int i = index - 1; i >= 0; --i) {
            // Tested before the start check because the twin sought here is itself a start; in the
            // other order the loop would break on it.
            if (NodeIsClosedEnd(nodes, i)) return i;
            if (NodeIsStart(nodes, i)) break;  // the figure ends here
        }
    }
    return CrvErrorHook() - 1;
}

int CrvMarkedTwin(const uint8_t *nodes, int count, int index) {
    if (!NodeIndexValid(count, index)) return -1;
    if (nodes[index] & NODE_MARKED) return index;
    if (!NodeIsClosedEnd(nodes, index)) return -1;
    // The mark sits on the start twin, so asking from the end twin leads back to the start.
    int twin = CrvTwinNode(nodes, count, index);
    return twin >= 0 && (nodes[twin] & NODE_MARKED) ? twin : -1;
}

int CrvNextNode(const uint8_t *nodes, int count, int index) {
    if (!NodeIndexValid(count, index)) return -1;
    if (index + 1 < count && !NodeIsStart(nodes, index + 1)) return index + 1;
    if (NodeIsClosedEnd(nodes, index) && !NodeIsStart(nodes, index)) {
        int twin = CrvTwinNode(nodes, count, index);
        // The twins are one point, so the step from the end goes past the start: in the rectangle
        // 4 leads to 1, not 0. In a figure of just the two twins, twin + 1 equals index and the
        // node stays put.
        if (twin >= 0 && twin + 1 < index) return twin + 1;
    }
    return index;
}

int CrvPrevNode(const uint8_t *nodes, int count, int index) {
    if (!NodeIndexValid(count, index)) return -1;
    // A closed start and the node after it reach back through the end twin.
    int start = NodeIsStart(nodes, index) || index == 0 ? index : (NodeIsStart(nodes, index - 1) ? index - 1 : -1);
    if (start < 0) return index - 1;
    if (NodeIsStart(nodes, start) && NodeIsClosedEnd(nodes, start)) {
        int twin = CrvTwinNode(nodes, count, start);
        // In the rectangle 0 and 1 both lead back to 4, so walking backwards passes over 0 once
        // inside the figure. In a figure of just two twins, index 1 is the twin itself and falls
        // through to the start.
        if (twin > index) return twin;
    }
    return start;
}

int CrvNextOnCurveNode(const uint8_t *nodes, int count, int index) {
    return SkipControls(nodes, count, index, CrvNextNode);
}

int CrvPrevOnCurveNode(const uint8_t *nodes, int count, int index) {
    return SkipControls(nodes, count, index, CrvPrevNode);
}

int CrvControlBefore(const uint8_t *nodes, int count, int index) {
    if (!NodeIndexValid(count, index)) return -1;
    int end = index;
    if (NodeIsStart(nodes, index)) {
        if (!NodeIsClosedEnd(nodes, index)) return -1;
        // The segment arriving at a closed start is stored at its end twin: with nodes 0x0C, 0xC0,
        // 0xC0, 0x88, index 0 gives control 2.
        end = CrvTwinNode(nodes, count, index);
        if (end < 0) return -1;
    }
    if (NodeKind(nodes[end]) != NODE_KIND_CURVE || end < 1 || !NodeIsControl(nodes, end - 1)) return -1;
    return end - 1;
}

int CrvControlAfter(const uint8_t *nodes, int count, int index) {
    // There is no wrap here: an end twin gives -1, and the handle leaving a closed joint is found
    // from the start twin.
    if (!NodeIndexValid(count, index) || index + 1 >= count || !NodeIsControl(nodes, index + 1)) return -1;
    return index + 1;
}

int CrvHasOpenFigure(const uint8_t *nodes, int count) { return CrvCountOpenFigures(nodes, count) > 0; }

int CrvCountOpenFigures(const uint8_t *nodes, int count) {
    int n = 0;
    for (int i = 0; i < count; ++i) n += CrvIsOpenStart(nodes, count, i);
    return n;
}

int CrvCountSelectedOnCurve(const uint8_t *nodes, int count) {
    int n = 0;
    // Requiring the mark counts a closed joint once, through its start twin, even when both twins
    // are selected.
    for (int i = 0; i < count; ++i)
        if ((nodes[i] & (NODE_SELECTED | NODE_MARKED)) == (NODE_SELECTED | NODE_MARKED) && !NodeIsControl(nodes, i)) ++n;
    return n;
}

int CrvCountBreakableNodes(const uint8_t *nodes, int count) {
    int n = 0;
    for (int i = 0; i < count; ++i)
        if ((nodes[i] & NODE_SELECTED) && !NodeIsControl(nodes, i) && !NodeIsClosedEnd(nodes, i)) ++n;
    return n;
}

int CrvCountSelectedLineEnds(const uint8_t *nodes, int count) {
    int n = 0;
    for (int i = 0; i < count; ++i)
        if ((nodes[i] & NODE_SELECTED) && NodeKind(nodes[i]) == NODE_KIND_LINE) ++n;
    return n;
}

int CrvCountSelectedCurveEnds(const uint8_t *nodes, int count) {
    int n = 0;
    for (int i = 0; i < count; ++i)
        if ((nodes[i] & NODE_SELECTED) && NodeKind(nodes[i]) == NODE_KIND_CURVE) ++n;
    return n;
}

int CrvSplitPointCount(int kind) {
    if (kind == NODE_KIND_MOVE || kind == NODE_KIND_LINE) return 1;
    // Two curves need six points after the start where one needs three, hence 3; a control ends no
    // segment, hence 0.
    return kind == NODE_KIND_CURVE ? 3 : 0;
}

double CrvDistance(const POINT *points, int index1, int index2) {
    // Widened before subtracting: 2000000000 minus -2000000000 does not fit in 32 bits.
    double dx = static_cast<double>(points[index2].x) - points[index1].x;
    double dy = static_cast<double>(points[index2].y) - points[index1].y;
    return std::sqrt(dx * dx + dy * dy);
}
