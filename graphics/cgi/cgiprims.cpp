/* Drawing operations of the drawing context: logical coordinates in, device
 * coordinates inside -16000..16000 out. Points and rectangle corners are clamped,
 * segments are clipped so that their visible part keeps its direction, and block
 * transfers are trimmed on destination and source together. */
#include "graphics/cgi/cgi.h"
#include "base/base.h"

#include <cmath>
#include <cstdlib>

namespace {

/* Scratch buffers shared by every context; a call that needs more takes a temporary
 * buffer of its own instead of growing them. */
const int kBuffer1Points = 500;  // converted points
const int kBuffer2Points = 500;  // clipped points, two per input point
const int kBuffer3Counts = 500;  // clipped counts of a set of polygons
POINT g_buffer1[kBuffer1Points];
POINT g_buffer2[kBuffer2Points];
INT g_buffer3[kBuffer3Counts];

// One buffer for one call: the shared one when it is large enough, else a temporary
// one that goes with the holder.
template <class T>
class Scratch {
public:
    Scratch(T *shared, int sharedCount, int64_t need) {
        if (need <= sharedCount) {
            data_ = shared;
        } else if (need > 0 && static_cast<uint64_t>(need) <= SIZE_MAX / sizeof(T)) {
            data_ = static_cast<T *>(std::malloc(static_cast<size_t>(need) * sizeof(T)));
            owned_ = data_ != nullptr;
        }
    }
    ~Scratch() {
        if (owned_) std::free(data_);
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    T *get() const { return data_; }

private:
    T *data_ = nullptr;
    bool owned_ = false;
};

LONG Clamp(LONG v) {
    if (v < CGI_DEVICE_MIN) return CGI_DEVICE_MIN;
    if (v > CGI_DEVICE_MAX) return CGI_DEVICE_MAX;
    return v;
}

bool Outside(POINT p) {
    return p.x < CGI_DEVICE_MIN || p.x > CGI_DEVICE_MAX || p.y < CGI_DEVICE_MIN || p.y > CGI_DEVICE_MAX;
}

// The border an outside coordinate is pulled back to.
bool BoundOf(LONG v, LONG *bound) {
    if (v > CGI_DEVICE_MAX) return *bound = CGI_DEVICE_MAX, true;
    if (v < CGI_DEVICE_MIN) return *bound = CGI_DEVICE_MIN, true;
    return false;
}

// Moves the outside end E of a segment along it towards the other end O until it is
// on the border of the range; a segment that misses the range collapses onto it.
POINT ClipEnd(POINT e, POINT o) {
    LONG bx = 0, by = 0;
    bool hasX = BoundOf(e.x, &bx);
    if (BoundOf(e.y, &by) && e.y != o.y) {
        double t = (static_cast<double>(by) - o.y) / (static_cast<double>(e.y) - o.y);
        if (t >= 0.0 && t <= 1.0) {
            e.x = static_cast<LONG>(o.x + std::trunc((static_cast<double>(e.x) - o.x) * t));
            e.y = by;
            hasX = BoundOf(e.x, &bx);
        }
    }
    if (hasX && e.x != o.x) {
        double t = (static_cast<double>(bx) - o.x) / (static_cast<double>(e.x) - o.x);
        if (t >= 0.0 && t <= 1.0) {
            e.y = static_cast<LONG>(o.y + std::trunc((static_cast<double>(e.y) - o.y) * t));
            e.x = bx;
        }
    }
    e.x = Clamp(e.x);
    e.y = Clamp(e.y);
    return e;
}

bool SamePoint(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

// The most points ClipPath writes for n >= 2 input points: two per segment, the
// closing one included.
int64_t ClippedCapacity(int64_t n, int minimum) { return n * 2 > minimum ? n * 2 : minimum; }

// Clips consecutive segments of p[0..n-1] (n >= 2) into out, dropping repeats of the
// last point written and padding to `minimum` points; returns the count written. A
// polygon whose closing edge leaves the range gets that edge clipped too, or the area
// along it would be lost when GDI closes the figure between the clipped ends.
int ClipPath(const POINT *p, int n, POINT *out, int minimum, bool closed) {
    int k = 0;
    auto append = [&](POINT q) {
        if (k == 0 || !SamePoint(out[k - 1], q)) out[k++] = q;
    };
    auto segment = [&](POINT a, POINT b) {
        POINT q1 = Outside(b) ? ClipEnd(b, a) : b;
        POINT q0 = Outside(a) ? ClipEnd(a, b) : a;
        append(q0);
        append(q1);
    };
    int inside = 0;
    while (inside < n && !Outside(p[inside])) ++inside;
    if (inside == n) {
        // Nothing to clip: the segments' ends are the points themselves.
        for (int i = 0; i < n; ++i) append(p[i]);
    } else {
        for (int i = 1; i < n; ++i) segment(p[i - 1], p[i]);
        if (closed && !SamePoint(p[n - 1], p[0]) && (Outside(p[n - 1]) || Outside(p[0])))
            segment(p[n - 1], p[0]);
    }
    while (k < minimum) {
        out[k] = out[k - 1];
        ++k;
    }
    return k;
}

// Converts and clips one path; the GDI call draws the result.
template <class Draw>
int DrawClipped(CGIContext *ctx, const POINT *points, int count, int minimum, bool closed, Draw draw) {
    if (!ctx || !points || count < 2) return 0;
    Scratch<POINT> converted(g_buffer1, kBuffer1Points, count);
    if (!converted.get()) return 0;
    Scratch<POINT> clipped(g_buffer2, kBuffer2Points, ClippedCapacity(count, minimum));
    if (!clipped.get()) return 0;
    CGILPtoDP(ctx, points, converted.get(), count);
    int n = ClipPath(converted.get(), count, clipped.get(), minimum, closed);
    return draw(clipped.get(), n);
}

POINT ToDevice(CGIContext *ctx, int x, int y) {
    POINT p = {x, y};
    CGILPtoDP(ctx, &p, &p, 1);
    return p;
}

POINT ToDeviceClamped(CGIContext *ctx, int x, int y) {
    POINT p = {x, y};
    CGILPtoDPClamped(ctx, &p, &p, 1);
    return p;
}

/* ---- Transfer clipping ---- */

struct Span {
    int64_t x, y, w, h;
};

int Sign(int64_t v) { return (v > 0) - (v < 0); }

double Ratio(int64_t num, int64_t den) { return den != 0 ? static_cast<double>(num) / den : 0.0; }

// floor(v + 0.5), bounded so that no later sum can overflow; a carry that large
// always breaks the sign rule.
int64_t RoundHalfUp(double v) {
    const double limit = 1099511627776.0;  // 2^40
    v = std::floor(v + 0.5);
    if (!(v >= -limit)) return -static_cast<int64_t>(limit);
    if (v > limit) return static_cast<int64_t>(limit);
    return static_cast<int64_t>(v);
}

class TransferClip {
public:
    TransferClip(Span &dst, Span *src, int64_t lo, int64_t hi) : dst_(dst), src_(src), lo_(lo), hi_(hi) {
        signs_[0] = Sign(dst.w);
        signs_[1] = Sign(dst.h);
        signs_[2] = src ? Sign(src->w) : 0;
        signs_[3] = src ? Sign(src->h) : 0;
    }

    bool Run() {
        // Cuts on the destination carry onto the source by source/destination, cuts on
        // the source back by the ratio's inverse.
        double rx = src_ ? Ratio(src_->w, dst_.w) : 0.0;
        double ry = src_ ? Ratio(src_->h, dst_.h) : 0.0;
        if (!Pass(
                dst_, src_, [](int64_t cut, double r) { return RoundHalfUp(cut * r); }, rx, ry))
            return false;
        if (!src_) return true;
        rx = Ratio(src_->w, dst_.w);
        ry = Ratio(src_->h, dst_.h);
        return Pass(
            *src_, &dst_, [](int64_t cut, double r) { return r != 0.0 ? RoundHalfUp(cut / r) : 0; }, rx, ry);
    }

private:
    bool SignsKept() const {
        if (Sign(dst_.w) != signs_[0] || Sign(dst_.h) != signs_[1]) return false;
        return !src_ || (Sign(src_->w) == signs_[2] && Sign(src_->h) == signs_[3]);
    }

    // Brings `a` into [lo, hi] in the fixed order: near edges below, near edges above,
    // far edges below, far edges above, x before y.
    template <class Carry>
    bool Pass(Span &a, Span *b, Carry carry, double rx, double ry) {
        struct Axis {
            int64_t Span::*pos;
            int64_t Span::*size;
            double ratio;
        };
        const Axis axes[2] = {{&Span::x, &Span::w, rx}, {&Span::y, &Span::h, ry}};
        for (const Axis &ax : axes) {
            if (a.*ax.pos < lo_) {
                int64_t cut = lo_ - a.*ax.pos;
                a.*ax.pos = lo_;
                a.*ax.size -= cut;
                if (b) {
                    int64_t c = carry(cut, ax.ratio);
                    b->*ax.pos += c;
                    b->*ax.size -= c;
                }
                if (!SignsKept()) return false;
            }
        }
        for (const Axis &ax : axes) {
            if (a.*ax.pos > hi_) {
                int64_t cut = a.*ax.pos - hi_;
                a.*ax.pos = hi_;
                a.*ax.size += cut;
                if (b) {
                    int64_t c = carry(cut, ax.ratio);
                    b->*ax.pos -= c;
                    b->*ax.size += c;
                }
                if (!SignsKept()) return false;
            }
        }
        for (const Axis &ax : axes) {
            int64_t end = a.*ax.pos + a.*ax.size;
            if (end < lo_) {
                int64_t cut = lo_ - end;
                a.*ax.size += cut;
                if (b) b->*ax.size += carry(cut, ax.ratio);
                if (!SignsKept()) return false;
            }
        }
        for (const Axis &ax : axes) {
            int64_t end = a.*ax.pos + a.*ax.size;
            if (end > hi_) {
                int64_t cut = end - hi_;
                a.*ax.size -= cut;
                if (b) b->*ax.size -= carry(cut, ax.ratio);
                if (!SignsKept()) return false;
            }
        }
        return true;
    }

    Span &dst_;
    Span *src_;
    int64_t lo_, hi_;
    int signs_[4];
};

// The destination of a transfer in device units: origin mapped, size scaled.
Span DestinationSpan(CGIContext *ctx, int x, int y, int width, int height) {
    POINT p = ToDevice(ctx, x, y);
    return Span{p.x, p.y, CGIScaleLPtoDPX(ctx, width), CGIScaleLPtoDPY(ctx, height)};
}

// The source origin in the source's device units; without a source context the
// coordinates already are.
POINT SourceOrigin(CGIContext *src, int x, int y) {
    if (!src) return POINT{x, y};
    return ToDevice(src, x, y);
}

}  // namespace

/* ---- Clip, rectangles and points ---- */

int CGISetBrushOrg(CGIContext *ctx, int x, int y, POINT *old) {
    if (!ctx) return 0;
    return SetBrushOrgEx(ctx->hdc, x, y, old);
}

int CGIGetClipBox(CGIContext *ctx, RECT *box) {
    if (!ctx) return ERROR;
    RECT device;
    int type = GetClipBox(ctx->hdc, &device);
    if (type != ERROR && box) CGIRectDPtoLP(ctx, &device, box);
    return type;
}

int CGIIntersectClipRect(CGIContext *ctx, int left, int top, int right, int bottom) {
    if (!ctx) return ERROR;
    RECT logical = {left, top, right, bottom}, d;
    CGIRectLPtoDP(ctx, &logical, &d);
    return IntersectClipRect(ctx->hdc, d.left, d.top, d.right, d.bottom);
}

int CGIRectVisible(CGIContext *ctx, const RECT *rect) {
    if (!ctx || !rect) return 0;
    RECT d;
    CGIRectLPtoDP(ctx, rect, &d);
    int visible = RectVisible(ctx->hdc, &d);
    if (visible) return visible;
    // A rectangle of zero width or height is never visible to GDI; test it against the
    // clip box, in logical units with y pointing up. An empty clip shows nothing.
    RECT clip;
    int type = CGIGetClipBox(ctx, &clip);
    if (type == ERROR || type == NULLREGION) return 0;
    return rect->left <= clip.right && rect->bottom <= clip.top && rect->top >= clip.bottom &&
           rect->right >= clip.left;
}

int CGIGetClipBox(CGIContext *ctx, WorldRect *box) {
    RECT r;
    int type = CGIGetClipBox(ctx, box ? &r : static_cast<RECT *>(nullptr));
    if (type != ERROR && box) *box = WorldRect{r.left, r.top, r.right, r.bottom};
    return type;
}

int CGIRectVisible(CGIContext *ctx, const WorldRect *rect) {
    if (!rect) return 0;
    RECT r = {rect->left, rect->top, rect->right, rect->bottom};
    return CGIRectVisible(ctx, &r);
}

int CGIFillRect(CGIContext *ctx, const RECT *rect, HBRUSH brush) {
    if (!ctx || !rect) return 0;
    RECT d;
    CGIRectLPtoDP(ctx, rect, &d);
    return FillRect(ctx->hdc, &d, brush);
}

int CGIFrameRect(CGIContext *ctx, const RECT *rect, HBRUSH brush) {
    if (!ctx || !rect) return 0;
    RECT d;
    CGIRectLPtoDP(ctx, rect, &d);
    return FrameRect(ctx->hdc, &d, brush);
}

int CGIInvertRect(CGIContext *ctx, const RECT *rect) {
    if (!ctx || !rect) return 0;
    RECT d;
    CGIRectLPtoDP(ctx, rect, &d);
    return InvertRect(ctx->hdc, &d);
}

int CGIRectangle(CGIContext *ctx, int left, int top, int right, int bottom) {
    if (!ctx) return 0;
    RECT logical = {left, top, right, bottom}, d;
    CGIRectLPtoDP(ctx, &logical, &d);
    return Rectangle(ctx->hdc, d.left, d.top, d.right, d.bottom);
}

int CGIEllipse(CGIContext *ctx, int left, int top, int right, int bottom) {
    if (!ctx) return 0;
    RECT logical = {left, top, right, bottom}, d;
    CGIRectLPtoDP(ctx, &logical, &d);
    return Ellipse(ctx->hdc, d.left, d.top, d.right, d.bottom);
}

COLORREF CGISetPixel(CGIContext *ctx, int x, int y, COLORREF colour) {
    if (!ctx) return CLR_INVALID;
    POINT p = ToDeviceClamped(ctx, x, y);
    return SetPixel(ctx->hdc, p.x, p.y, colour);
}

/* ---- Lines and polygons ---- */

int CGIMoveTo(CGIContext *ctx, int x, int y, POINT *old) {
    if (!ctx) return 0;
    POINT p = ToDevice(ctx, x, y);
    ctx->curX = p.x;
    ctx->curY = p.y;
    POINT previous;
    BOOL result = MoveToEx(ctx->hdc, Clamp(p.x), Clamp(p.y), &previous);
    if (result && old) CGIDPtoLP(ctx, &previous, old, 1);
    return result;
}

int CGIGetCurrentPosition(CGIContext *ctx, POINT *pos) {
    if (!ctx) return 0;
    POINT device;
    BOOL result = GetCurrentPositionEx(ctx->hdc, &device);
    if (result && pos) CGIDPtoLP(ctx, &device, pos, 1);
    return result;
}

int CGILineTo(CGIContext *ctx, int x, int y) {
    if (!ctx) return 0;
    POINT p1 = ToDevice(ctx, x, y);
    POINT p0 = {ctx->curX, ctx->curY};
    POINT q1 = Outside(p1) ? ClipEnd(p1, p0) : p1;
    POINT q0 = Outside(p0) ? ClipEnd(p0, p1) : p0;
    // The context keeps the unclipped end so that the next line continues from it.
    ctx->curX = p1.x;
    ctx->curY = p1.y;
    MoveToEx(ctx->hdc, q0.x, q0.y, nullptr);
    return LineTo(ctx->hdc, q1.x, q1.y);
}

int CGIPolyline(CGIContext *ctx, const POINT *points, int count) {
    return DrawClipped(ctx, points, count, 2, false,
                       [&](const POINT *p, int n) { return Polyline(ctx->hdc, p, n); });
}

int CGIPolygon(CGIContext *ctx, const POINT *points, int count) {
    return DrawClipped(ctx, points, count, 3, true,
                       [&](const POINT *p, int n) { return Polygon(ctx->hdc, p, n); });
}

int CGIPolyPolygon(CGIContext *ctx, const POINT *points, const INT *counts, int polygons) {
    if (!ctx || !points || !counts || polygons < 1) return 0;
    int64_t total = 0;
    for (int i = 0; i < polygons; ++i) {
        if (counts[i] < 2) return 0;
        total += counts[i];
    }
    if (total > INT32_MAX) return 0;
    Scratch<POINT> converted(g_buffer1, kBuffer1Points, total);
    if (!converted.get()) return 0;
    Scratch<POINT> clipped(g_buffer2, kBuffer2Points, ClippedCapacity(total, 3));
    if (!clipped.get()) return 0;
    Scratch<INT> clippedCounts(g_buffer3, kBuffer3Counts, polygons);
    if (!clippedCounts.get()) return 0;
    CGILPtoDP(ctx, points, converted.get(), static_cast<int>(total));
    const POINT *in = converted.get();
    POINT *out = clipped.get();
    for (int i = 0; i < polygons; ++i) {
        int n = ClipPath(in, counts[i], out, 3, true);
        clippedCounts.get()[i] = n;
        in += counts[i];
        out += n;
    }
    return PolyPolygon(ctx->hdc, clipped.get(), clippedCounts.get(), polygons);
}

/* ---- Text ---- */

int CGITextOut(CGIContext *ctx, int x, int y, const char *text, int length) {
    if (!ctx) return 0;
    POINT p = ToDeviceClamped(ctx, x, y);
    return TextOutA(ctx->hdc, p.x, p.y, text, length);
}

LONG CGITabbedTextOut(CGIContext *ctx, int x, int y, const char *text, int length, int tabCount,
                      const INT *tabStops, int tabOrigin) {
    if (!ctx) return 0;
    POINT p = ToDeviceClamped(ctx, x, y);
    return TabbedTextOutA(ctx->hdc, p.x, p.y, text, length, tabCount, tabStops,
                          CGIScaleLPtoDPX(ctx, tabOrigin));
}

int CGIExtTextOut(CGIContext *ctx, int x, int y, UINT options, const RECT *rect, const char *text, int length,
                  const INT *spacing) {
    if (!ctx) return 0;
    POINT p = ToDeviceClamped(ctx, x, y);
    RECT d;
    if (rect) CGIRectLPtoDP(ctx, rect, &d);
    return ExtTextOutA(ctx->hdc, p.x, p.y, options, rect ? &d : nullptr, text, length, spacing);
}

int CGIGetTextExtentPoint(CGIContext *ctx, const char *text, int length, SIZE *size) {
    if (!ctx || !size) return 0;
    BOOL result = GetTextExtentPointA(ctx->hdc, text, length, size);
    if (result) {
        size->cx = CGIScaleDPtoLPX(ctx, size->cx);
        size->cy = CGIScaleDPtoLPY(ctx, size->cy);
    }
    return result;
}

int CGIGetCharWidth(CGIContext *ctx, UINT first, UINT last, INT *widths) {
    if (!ctx || !widths) return 0;
    BOOL result = GetCharWidthA(ctx->hdc, first, last, widths);
    if (result && last >= first) {
        for (UINT i = 0; i <= last - first; ++i) widths[i] = CGIScaleDPtoLPX(ctx, widths[i]);
    }
    return result;
}

/* ---- Block transfers ---- */

int CGIBitBlt(CGIContext *ctx, int x, int y, int width, int height, CGIContext *src, int srcX, int srcY,
              DWORD rop) {
    if (!ctx) return 0;
    Span d = DestinationSpan(ctx, x, y, width, height);
    POINT so = SourceOrigin(src, srcX, srcY);
    Span s = {so.x, so.y, d.w, d.h};
    if (!TransferClip(d, &s, CGI_DEVICE_MIN, CGI_DEVICE_MAX).Run()) return 0;
    return BitBlt(ctx->hdc, int(d.x), int(d.y), int(d.w), int(d.h), src ? src->hdc : nullptr, int(s.x),
                  int(s.y), rop);
}

int CGIPatBlt(CGIContext *ctx, int x, int y, int width, int height, DWORD rop) {
    if (!ctx) return 0;
    Span d = DestinationSpan(ctx, x, y, width, height);
    if (!TransferClip(d, nullptr, CGI_DEVICE_MIN, CGI_DEVICE_MAX).Run()) return 0;
    return PatBlt(ctx->hdc, int(d.x), int(d.y), int(d.w), int(d.h), rop);
}

int CGIStretchBlt(CGIContext *ctx, int x, int y, int width, int height, CGIContext *src, int srcX, int srcY,
                  int srcWidth, int srcHeight, DWORD rop) {
    return _CGIStretchBltRange(ctx, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight, rop,
                               CGI_DEVICE_MIN, CGI_DEVICE_MAX);
}

int _CGIStretchBltRange(CGIContext *ctx, int x, int y, int width, int height, CGIContext *src, int srcX,
                        int srcY, int srcWidth, int srcHeight, DWORD rop, int lo, int hi) {
    if (!ctx) return 0;
    Span d = DestinationSpan(ctx, x, y, width, height);
    POINT so = SourceOrigin(src, srcX, srcY);
    Span s = {so.x, so.y, src ? CGIScaleLPtoDPX(src, srcWidth) : srcWidth,
              src ? CGIScaleLPtoDPY(src, srcHeight) : srcHeight};
    if (!TransferClip(d, &s, lo, hi).Run()) return 0;
    return StretchBlt(ctx->hdc, int(d.x), int(d.y), int(d.w), int(d.h), src ? src->hdc : nullptr, int(s.x),
                      int(s.y), int(s.w), int(s.h), rop);
}

int CGIStretchDIBits(CGIContext *ctx, int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
                     int srcHeight, const void *bits, const BITMAPINFO *info, UINT usage, DWORD rop) {
    if (!ctx) return 0;
    Span d = DestinationSpan(ctx, x, y, width, height);
    Span s = {srcX, srcY, srcWidth, srcHeight};
    if (!TransferClip(d, &s, CGI_DEVICE_MIN, CGI_DEVICE_MAX).Run()) return 0;
    return StretchDIBits(ctx->hdc, int(d.x), int(d.y), int(d.w), int(d.h), int(s.x), int(s.y), int(s.w),
                         int(s.h), bits, info, usage, rop);
}
