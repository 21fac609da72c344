// Painted paths into a drawing context. The library is loaded into a program that
// owns the context, so only the context's own operations are called, never code of
// the program's libraries.
#include "dlls/psimport/psudx.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>

#include "fills/fills.h"
#include "graphics/gdi/gdi.h"
#include "drawing/drawing.h"

namespace {

constexpr double kUnitsPerPoint = 254000.0 / 72.0;
constexpr double kLimit = 1e9;  // internal units; far beyond any page, well inside 32 bits

void SetColour(ClrColor *c, const PsColour &colour) {
    std::memset(c, 0, sizeof *c);
    c->paletteType = 5;
    auto byte = [](double v) { return static_cast<uint8_t>(std::lround(std::min(1.0, std::max(0.0, v)) * 255)); };
    if (colour.model == PsColour::CMYK) {
        c->model = CLR_CMYK255;
        for (int k = 0; k < 4; ++k) c->comp[k] = byte(colour.v[k]);
    } else {
        c->model = CLR_RGB;
        c->comp[CLR_RED] = byte(colour.v[0]);
        c->comp[CLR_GREEN] = byte(colour.v[1]);
        c->comp[CLR_BLUE] = byte(colour.v[2]);
    }
}

// What std::lround gives for values within 32 bits, without the library call on every point:
// the part past the truncation is exact, so comparing it with a half rounds the same.
LONG RoundHalfAway(double v) {
    const LONG whole = static_cast<LONG>(v);
    const double rest = v - whole;
    return rest >= 0.5 ? whole + 1 : rest <= -0.5 ? whole - 1 : whole;
}

WorldRect BoundsOf(const POINT *points, size_t count) {
    WorldRect r = {points[0].x, points[0].y, points[0].x, points[0].y};
    for (const POINT *p = points; p != points + count; ++p) {
        r.left = std::min<int32_t>(r.left, p->x);
        r.right = std::max<int32_t>(r.right, p->x);
        r.bottom = std::min<int32_t>(r.bottom, p->y);
        r.top = std::max<int32_t>(r.top, p->y);
    }
    return r;
}

// One fill call of the display holds 12,000 flattened points and drops the figures past
// them. A longer path goes out in calls of at most this many nodes (room left for curves
// to become several points each).
constexpr size_t kCallNodes = 4000;

// The figures of a path (node ranges) in groups whose boxes touch no box of another group:
// each group fills the same pixels alone as in the whole path, whatever the fill rule.
std::vector<std::vector<std::pair<size_t, size_t>>> SeparateGroups(const std::vector<POINT> &points,
                                                                    const std::vector<uint8_t> &nodes) {
    std::vector<std::pair<size_t, size_t>> figures;
    for (size_t n = 0; n < nodes.size(); ++n)
        if ((nodes[n] & 0xC0) == 0 || n == 0) figures.push_back({n, n});
    for (size_t f = 0; f < figures.size(); ++f)
        figures[f].second = f + 1 < figures.size() ? figures[f + 1].first : nodes.size();
    std::vector<WorldRect> boxes;
    for (const auto &f : figures) boxes.push_back(BoundsOf(points.data() + f.first, f.second - f.first));
    std::vector<size_t> parent(figures.size());
    std::iota(parent.begin(), parent.end(), 0);
    auto root = [&](size_t f) {
        while (parent[f] != f) f = parent[f] = parent[parent[f]];
        return f;
    };
    // Sweep left to right: a figure meets those still open at its left edge.
    std::vector<size_t> byLeft(figures.size());
    std::iota(byLeft.begin(), byLeft.end(), 0);
    std::sort(byLeft.begin(), byLeft.end(), [&](size_t a, size_t b) { return boxes[a].left < boxes[b].left; });
    std::vector<size_t> open;
    for (size_t f : byLeft) {
        open.erase(std::remove_if(open.begin(), open.end(), [&](size_t o) { return boxes[o].right < boxes[f].left; }),
                   open.end());
        for (size_t o : open)
            if (boxes[o].bottom <= boxes[f].top && boxes[f].bottom <= boxes[o].top) parent[root(o)] = root(f);
        open.push_back(f);
    }
    std::vector<std::vector<std::pair<size_t, size_t>>> groups;
    std::vector<size_t> groupOf(figures.size(), SIZE_MAX);
    for (size_t f = 0; f < figures.size(); ++f) {
        size_t &g = groupOf[root(f)];
        if (g == SIZE_MAX) {
            g = groups.size();
            groups.emplace_back();
        }
        groups[g].push_back(figures[f]);
    }
    return groups;
}

}  // namespace

PsUdxSink::PsUdxSink(UdxFront *context, int32_t pageWidth, int32_t pageHeight)
    : context_(context),
      halfWidth_(pageWidth > 0 ? pageWidth / 2.0 : 1079500.0),
      halfHeight_(pageHeight > 0 ? pageHeight / 2.0 : 1397000.0) {}

POINT PsUdxSink::Internal(double x, double y) const {
    double ix = std::max(-kLimit, std::min(kLimit, x * kUnitsPerPoint - halfWidth_));
    double iy = std::max(-kLimit, std::min(kLimit, y * kUnitsPerPoint - halfHeight_));
    return {RoundHalfAway(ix), RoundHalfAway(iy)};
}

void PsUdxSink::Build(const PsPath &path, bool closeAll) {
    points_.clear();
    nodes_.clear();
    size_t start = 0;  // first node of the figure being built
    bool open = false;
    auto finish = [&](bool closed) {
        if (!open) return;
        open = false;
        if (points_.size() - start < 2) {  // a lone moveto draws nothing
            points_.resize(start);
            nodes_.resize(start);
            return;
        }
        if (!closed) return;
        const POINT first = points_[start], last = points_.back();
        if (first.x != last.x || first.y != last.y) {
            points_.push_back(first);
            nodes_.push_back(0x40);
        }
        nodes_[start] |= 0x08;
        nodes_.back() |= 0x08;
    };
    for (const PsSegment &s : path) {
        switch (s.kind) {
            case PsSegment::MOVE:
                finish(closeAll);
                start = points_.size();
                points_.push_back(Internal(s.x[0], s.y[0]));
                nodes_.push_back(0x00);
                open = true;
                break;
            case PsSegment::LINE:
                if (!open) break;
                points_.push_back(Internal(s.x[0], s.y[0]));
                nodes_.push_back(0x40);
                break;
            case PsSegment::CURVE:
                if (!open) break;
                for (int k = 0; k < 3; ++k) points_.push_back(Internal(s.x[k], s.y[k]));
                nodes_.push_back(0xC0);
                nodes_.push_back(0xC0);
                nodes_.push_back(0x80);
                break;
            case PsSegment::CLOSE:
                finish(true);
                break;
        }
    }
    finish(closeAll);
}

int PsUdxSink::Fill(const PsPath &path, const PsColour &colour, bool evenOdd) {
    if (context_->IsCancelled()) return UDX_ERR_CANCELLED;
    Build(path, true);
    if (points_.empty()) return 0;
    FillRecord fill;
    std::memset(&fill, 0, sizeof fill);
    fill.type = FILL_UNIFORM;
    SetColour(&fill.uniform.color, colour);
    OutlineRecord none;
    std::memset(&none, 0, sizeof none);
    none.flags = 1;
    const UdxStyle style = {&fill, &none, nullptr, nullptr, nullptr};
    context_->SetFillRule(evenOdd ? 0 : 1);
    int result = 0;
    if (points_.size() <= kCallNodes) {
        const WorldRect bounds = BoundsOf(points_.data(), points_.size());
        result = context_->PolyCurve(&style, static_cast<int>(points_.size()), points_.data(), nodes_.data(),
                                     &bounds, nullptr);
    } else {
        // Separate groups packed into calls the display takes whole; a group larger than
        // one call goes alone.
        std::vector<POINT> callPoints;
        std::vector<uint8_t> callNodes;
        auto flush = [&]() {
            if (callPoints.empty() || result != 0) return;
            const WorldRect bounds = BoundsOf(callPoints.data(), callPoints.size());
            result = context_->PolyCurve(&style, static_cast<int>(callPoints.size()), callPoints.data(),
                                         callNodes.data(), &bounds, nullptr);
            callPoints.clear();
            callNodes.clear();
        };
        for (const auto &group : SeparateGroups(points_, nodes_)) {
            size_t size = 0;
            for (const auto &f : group) size += f.second - f.first;
            if (callPoints.size() + size > kCallNodes) flush();
            for (const auto &f : group) {
                callPoints.insert(callPoints.end(), points_.begin() + f.first, points_.begin() + f.second);
                callNodes.insert(callNodes.end(), nodes_.begin() + f.first, nodes_.begin() + f.second);
            }
        }
        flush();
    }
    context_->RestoreFillRule();
    return result;
}

int PsUdxSink::Stroke(const PsPath &path, const PsPen &pen) {
    if (context_->IsCancelled()) return UDX_ERR_CANCELLED;
    Build(path, false);
    if (points_.empty()) return 0;
    OutlineRecord outline;
    std::memset(&outline, 0, sizeof outline);
    outline.flags = 2;
    outline.join = static_cast<uint16_t>(pen.join);
    outline.cap = static_cast<uint16_t>(pen.cap);
    // The pen is a circle in user space: a CTM that keeps circles round scales the
    // width, any other shapes the nib through the record's transform.
    const double a = pen.ctm[0], b = pen.ctm[1], c = pen.ctm[2], d = pen.ctm[3];
    const double scale = std::sqrt(std::fabs(a * d - b * c));
    const double tolerance = 1e-9 * (std::fabs(a) + std::fabs(b) + std::fabs(c) + std::fabs(d));
    const bool round = (std::fabs(a - d) <= tolerance && std::fabs(b + c) <= tolerance) ||
                       (std::fabs(a + d) <= tolerance && std::fabs(b - c) <= tolerance);
    outline.stretch = 100;
    outline.transform.a = outline.transform.d = 1;
    if (round || scale == 0) {
        outline.width = static_cast<int32_t>(std::lround(std::min(kLimit, pen.width * scale * kUnitsPerPoint)));
    } else {
        outline.width = static_cast<int32_t>(std::lround(std::min(kLimit, pen.width * kUnitsPerPoint)));
        outline.flags |= OUTLINE_NIB_TRANSFORMED;
        outline.transform.a = a;  // x' = a x + c y, y' = b x + d y
        outline.transform.b = c;
        outline.transform.c = b;
        outline.transform.d = d;
    }
    SetColour(&outline.color, pen.colour);
    const UdxStyle style = {nullptr, &outline, nullptr, nullptr, nullptr};
    const WorldRect bounds = BoundsOf(points_.data(), points_.size());
    return context_->PolyCurve(&style, static_cast<int>(points_.size()), points_.data(), nodes_.data(), &bounds,
                               nullptr);
}

int PsUdxSink::Clip(const PsPath &path, bool evenOdd) {
    if (context_->IsCancelled()) return UDX_ERR_CANCELLED;
    Build(path, true);
    GduShape shape;
    shape.kind = GDU_SHAPE_PATH;
    shape.count = static_cast<int32_t>(points_.size());
    shape.points = points_.data();
    shape.nodes = nodes_.data();
    context_->SetFillRule(evenOdd ? 0 : 1);
    // A clip meets the clips already set, the context's own (a fill's object) among them:
    // a device that does not nest clips would otherwise draw past the object.
    int result = context_->AddClippingRegion(&shape, 1, 1);
    context_->RestoreFillRule();
    return result;
}

int PsUdxSink::PopClip() { return context_->RemoveLastClippingRegion(); }
