// Drawing through the context: what reaches GDI is read back from enhanced metafile
// records (coordinates clamped and clipped into -16000..16000), and what lands on a
// 32-bit DIB section is compared pixel by pixel with the same figure drawn by plain
// GDI at device coordinates worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/cgi/cgi.h"
#include "testsupport/surface.h"
#include "base/base.h"

using testsupport::DibSurface;

namespace {

// Holds a copy of a metafile's records. The constructor takes ownership of the handle: it reads
// the records, then deletes the metafile, so the caller must not use or delete the handle again.
class Emf {
public:
    explicit Emf(HENHMETAFILE h) {
        // Enumeration runs to its end inside this call, with this object passed through as the
        // callback's parameter. No device context is needed because the records are read and not
        // played.
        EnumEnhMetaFile(nullptr, h, Collect, this, nullptr);
        DeleteEnhMetaFile(h);
    }
    int Count(DWORD type) const {
        int n = 0;
        for (const auto &r : recs_) n += Type(r) == type;
        return n;
    }
    // The nth record of a type, or null.
    template <class T>
    const T *Get(DWORD type, int nth = 0) const {
        // nth-- sits behind the && and so counts down on records of the wanted type alone. With
        // nth = 1 the first match compares 1 == 0, fails and leaves 0; the second match is
        // returned. The pointer leads into recs_, so it is valid only while this Emf lives.
        for (const auto &r : recs_)
            if (Type(r) == type && nth-- == 0) return reinterpret_cast<const T *>(r.data());
        // Asking for more records than were written ends here, so tests check the pointer before
        // reading through it.
        return nullptr;
    }

private:
    static DWORD Type(const std::vector<BYTE> &r) { return reinterpret_cast<const EMR *>(r.data())->iType; }
    static int CALLBACK Collect(HDC, HANDLETABLE *, const ENHMETARECORD *rec, int, LPARAM p) {
        const BYTE *b = reinterpret_cast<const BYTE *>(rec);
        // Copies nSize bytes, not sizeof a structure: the point arrays and counts that follow the
        // fixed part of a record are needed later. The record passed in belongs to GDI, hence the
        // copy.
        reinterpret_cast<Emf *>(p)->recs_.emplace_back(b, b + rec->nSize);
        // A nonzero result keeps the enumeration going; zero would stop it after the first record.
        return 1;
    }
    std::vector<std::vector<BYTE>> recs_;
};

// Draws into a memory enhanced metafile through a context with the identity mapping
// (unless the drawing sets another) and returns its records.
template <class Draw>
Emf Record(Draw draw) {
    // With no file name the metafile is kept in memory, and closing it gives back the handle that
    // Emf reads.
    CGIContext *ctx = CGICreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(ctx, nullptr);
    draw(ctx);
    // The context is detached first because the device context it gives back must still be open
    // for CloseEnhMetaFile, which ends it and yields the metafile. Pointers taken from ctx must
    // not be used after this.
    return Emf(CloseEnhMetaFile(CGIDetachDC(ctx)));
}

// Widens the 16-bit points of the compact records to POINT, so that they compare directly with the
// expected lists. Coordinates held within -16000..16000 fit the 16 bits.
std::vector<POINT> Points16(const POINTS *p, DWORD n) {
    std::vector<POINT> v;
    for (DWORD i = 0; i < n; ++i) v.push_back(POINT{p[i].x, p[i].y});
    return v;
}

// POINT is a plain C structure without a comparison of its own; the tests below compare lists
// element by element with this one.
bool operator==(const POINT &a, const POINT &b) { return a.x == b.x && a.y == b.y; }

std::vector<POINT> Pts(std::initializer_list<POINT> l) { return std::vector<POINT>(l); }

// A memory context holding a DIB section whose pixel (x, y) has colour x + 256 * y
// (as 0x00RRGGBB), for transfers whose source must be recognisable.
struct PatternSource {
    PatternSource(int w, int h) : width(w), height(h) {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = w;
        // A negative height makes the bitmap top-down, so row 0 comes first in memory and the
        // index y * w + x below is pixel (x, y). With 32 bits a pixel there is no padding between
        // rows.
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        ctx = CGICreateCompatibleDC(nullptr);
        void *p = nullptr;
        bmp = CreateDIBSection(ctx->hdc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t *>(p);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) bits[y * w + x] = Colour(x, y);
        // The bitmap selected before is kept because the destructor must put it back before it can
        // delete this one.
        old = SelectObject(ctx->hdc, bmp);
    }
    ~PatternSource() {
        // Order matters: a bitmap cannot be deleted while it is selected, and the context is
        // needed for the deselection, so it goes last.
        SelectObject(ctx->hdc, old);
        DeleteObject(bmp);
        CGIDeleteDC(ctx);
    }
    // The column fills the low 16 bits (green and blue) and the row the third byte (red): (3, 4)
    // gives 0x00040003. Columns stay distinct up to a width of 65536, which the 16400-pixel source
    // below needs; rows repeat after 256.
    static uint32_t Colour(int x, int y) { return (uint32_t(x) & 0xFFFF) | (uint32_t(y) & 0xFF) << 16; }
    // DIB pixels keep blue in the lowest byte, a COLORREF keeps red there, so the outer bytes
    // change places: 0x00040003 becomes 0x00030004. Needed before comparing a source value with
    // what pixel() returns.
    static COLORREF AsColorRef(uint32_t v) { return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF); }

    int width, height;
    CGIContext *ctx;
    HBITMAP bmp;
    HGDIOBJ old;
    uint32_t *bits;
};

// Walks the size of a, so b must be at least as large. Each unequal pair adds 1, and 0 means the
// two pictures are identical.
int DifferingPixels(const DibSurface &a, const DibSurface &b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// Pen and brush for both surfaces of a comparison.
struct Tools {
    explicit Tools(HDC dc) : dc_(dc) {
        pen_ = CreatePen(PS_SOLID, 0, RGB(0, 0, 0));  // one pixel whatever the mapping
        brush_ = CreateSolidBrush(RGB(255, 0, 0));
        oldPen_ = SelectObject(dc, pen_);
        oldBrush_ = SelectObject(dc, brush_);
    }
    ~Tools() {
        // The former objects go back first, since a pen or brush still selected cannot be deleted
        // properly.
        SelectObject(dc_, oldPen_);
        SelectObject(dc_, oldBrush_);
        DeleteObject(pen_);
        DeleteObject(brush_);
    }
    HBRUSH brush() const { return brush_; }

private:
    // The raw device context is kept, not the CGIContext, so a Tools may outlive a detached
    // context, as in some tests below. It must not outlive the surface that owns the device
    // context.
    HDC dc_;
    HPEN pen_;
    HBRUSH brush_;
    HGDIOBJ oldPen_, oldBrush_;
};

const COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0), kRed = RGB(255, 0, 0);

}  // namespace

/* ---- What reaches GDI ---- */

TEST(CGIPrimitives, LinesAreClippedAlongThemselves) {
    // Under the identity mapping the inputs are device points. A line that crosses the range is
    // cut where it meets the border: (0,0)-(20000,10000) reaches x = 16000 at y = 8000. A line
    // wholly on one side has no such crossing; its ends are clamped one by one, so (0,20000)
    // becomes (0,16000) and a record is still written.
    struct Case {
        const char *label;
        POINT from, to;
        POINT drawnFrom, drawnTo;
    } cases[] = {
        {"beyond the right edge", {0, 0}, {32000, 0}, {0, 0}, {16000, 0}},
        {"diagonal beyond the corner", {0, 0}, {20000, 10000}, {0, 0}, {16000, 8000}},
        {"wholly above the range", {0, 20000}, {5000, 30000}, {0, 16000}, {5000, 16000}},
        {"both ends outside, crossing", {-39900, -19950}, {40100, 20050}, {-16000, -8000}, {16000, 8000}},
        {"inside", {-15999, 3}, {16000, -16000}, {-15999, 3}, {16000, -16000}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Emf emf = Record([&](CGIContext *ctx) {
            CGIMoveTo(ctx, c.from.x, c.from.y);
            EXPECT_NE(CGILineTo(ctx, c.to.x, c.to.y), 0);
            EXPECT_TRUE(ctx->curX == c.to.x && ctx->curY == c.to.y) << "the context keeps the unclipped end";
        });
        // Index 0 is the move written by CGIMoveTo. The line writes a second one because its
        // clipped start may differ from where GDI's position stands.
        const EMRMOVETOEX *m = emf.Get<EMRMOVETOEX>(EMR_MOVETOEX, 1);  // the line's own move
        const EMRLINETO *l = emf.Get<EMRLINETO>(EMR_LINETO);
        ASSERT_TRUE(m && l);
        EXPECT_TRUE(m->ptl.x == c.drawnFrom.x && m->ptl.y == c.drawnFrom.y) << m->ptl.x << "," << m->ptl.y;
        EXPECT_TRUE(l->ptl.x == c.drawnTo.x && l->ptl.y == c.drawnTo.y) << l->ptl.x << "," << l->ptl.y;
    }

    // Consecutive lines continue from the unclipped point, through a mapping.
    Emf emf = Record([](CGIContext *ctx) {
        // The window extent stays 1, so each logical unit becomes 100 device units.
        CGISetViewportExt(ctx, 100, 100);
        CGIMoveTo(ctx, 0, 0);
        CGILineTo(ctx, 400, 100);  // device (40000, 10000)
        CGILineTo(ctx, 400, 101);
        EXPECT_TRUE(ctx->curX == 40000 && ctx->curY == 10100);
    });
    const EMRLINETO *first = emf.Get<EMRLINETO>(EMR_LINETO, 0), *second = emf.Get<EMRLINETO>(EMR_LINETO, 1);
    // Moves in order: CGIMoveTo, the first line, the second line; index 2 is therefore the second
    // line's start.
    const EMRMOVETOEX *secondMove = emf.Get<EMRMOVETOEX>(EMR_MOVETOEX, 2);
    ASSERT_TRUE(first && second && secondMove);
    // The line (0,0)-(40000,10000) falls by a quarter of its run, so at x = 16000 it stands at y =
    // 4000.
    EXPECT_TRUE(first->ptl.x == 16000 && first->ptl.y == 4000);
    // The second line runs from (40000,10000) to (40000,10100), wholly right of the range, so just
    // its x is clamped. Had it continued from the clipped end of the first line, this start would
    // have y = 4000.
    EXPECT_TRUE(secondMove->ptl.x == 16000 && secondMove->ptl.y == 10000);
    EXPECT_TRUE(second->ptl.x == 16000 && second->ptl.y == 10100);
}

TEST(CGIPrimitives, PointsAndRectanglesAreClampedInTheRecords) {
    Emf emf = Record([](CGIContext *ctx) {
        // The left edge is clamped from -20000 to -16000 and the right from 30000 to 16000, which
        // the record stores as 15999.
        CGIRectangle(ctx, -20000, -100, 30000, 50);
        // The corners are given bottom first and one pixel apart in x. The box comes back ordered,
        // from -16000 to 15999, and its left and right are both 5.
        CGIEllipse(ctx, 5, 99999, 6, -99999);
        CGISetPixel(ctx, 50000, -50000, RGB(1, 2, 3));
        CGIIntersectClipRect(ctx, -99999, 0, 99999, 10);
        CGITextOut(ctx, 20000, 5, "ab", 2);
        RECT opaque = {-17000, 1, 17000, 20};
        CGIExtTextOut(ctx, -3, -40000, ETO_OPAQUE, &opaque, "c", 1, nullptr);
        // Through a mapping: corners are converted first.
        CGISetWindowExt(ctx, 10, -10);
        // With the window extent (10, -10) and viewport extent 1, x becomes x / 10 + 100 and y
        // becomes 100 - y / 10: -100 gives 90, 100 gives 90, -200 gives 120. Clamping comes after
        // this, so 100100 ends as 16000.
        CGISetViewportOrg(ctx, 100, 100);
        CGIRectangle(ctx, -100, 100, 1000000, -200);  // device (90, 90) - (100100, 120)
    });
    // The records hold the box ordered and inclusive: right and bottom one less.
    const EMRRECTANGLE *r = emf.Get<EMRRECTANGLE>(EMR_RECTANGLE, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->rclBox.left == -16000 && r->rclBox.top == -100 && r->rclBox.right == 15999 &&
                r->rclBox.bottom == 49)
        << r->rclBox.left << " " << r->rclBox.top << " " << r->rclBox.right << " " << r->rclBox.bottom;
    const EMRELLIPSE *e = emf.Get<EMRELLIPSE>(EMR_ELLIPSE);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->rclBox.left == 5 && e->rclBox.top == -16000 && e->rclBox.right == 5 &&
                e->rclBox.bottom == 15999)
        << e->rclBox.left << " " << e->rclBox.top << " " << e->rclBox.right << " " << e->rclBox.bottom;
    const EMRSETPIXELV *px = emf.Get<EMRSETPIXELV>(EMR_SETPIXELV);
    ASSERT_NE(px, nullptr);
    EXPECT_TRUE(px->ptlPixel.x == 16000 && px->ptlPixel.y == -16000);
    const EMRINTERSECTCLIPRECT *clip = emf.Get<EMRINTERSECTCLIPRECT>(EMR_INTERSECTCLIPRECT);
    ASSERT_NE(clip, nullptr);
    // Unlike the boxes of the shapes above, a clip rectangle is recorded with its right and bottom
    // as given, not one less.
    EXPECT_TRUE(clip->rclClip.left == -16000 && clip->rclClip.top == 0 && clip->rclClip.right == 16000 &&
                clip->rclClip.bottom == 10);
    // The narrow strings are expected as wide text records, in the order of the calls: CGITextOut
    // first, CGIExtTextOut second.
    const EMREXTTEXTOUTW *t1 = emf.Get<EMREXTTEXTOUTW>(EMR_EXTTEXTOUTW, 0);
    const EMREXTTEXTOUTW *t2 = emf.Get<EMREXTTEXTOUTW>(EMR_EXTTEXTOUTW, 1);
    ASSERT_TRUE(t1 && t2);
    EXPECT_TRUE(t1->emrtext.ptlReference.x == 16000 && t1->emrtext.ptlReference.y == 5);
    EXPECT_TRUE(t2->emrtext.ptlReference.x == -3 && t2->emrtext.ptlReference.y == -16000);
    // The opaque rectangle is clamped separately from the reference point: its x leaves the range
    // on both sides, its y values do not change.
    EXPECT_TRUE(t2->emrtext.rcl.left == -16000 && t2->emrtext.rcl.right == 16000 &&
                t2->emrtext.rcl.top == 1 && t2->emrtext.rcl.bottom == 20);
    const EMRRECTANGLE *mapped = emf.Get<EMRRECTANGLE>(EMR_RECTANGLE, 1);
    ASSERT_NE(mapped, nullptr);
    EXPECT_TRUE(mapped->rclBox.left == 90 && mapped->rclBox.top == 90 && mapped->rclBox.right == 15999 &&
                mapped->rclBox.bottom == 119)
        << mapped->rclBox.left << " " << mapped->rclBox.top << " " << mapped->rclBox.right << " "
        << mapped->rclBox.bottom;
}

TEST(CGIPrimitives, PolygonsAndPolylinesAreClippedSegmentBySegment) {
    // In the triangle the slanted edge follows x + y = 30000, so it crosses the border at
    // (16000,14000) and (14000,16000), and the closing edge comes back in at (0,16000). In the
    // ring the edge from (-20000,0) to (0,10) has covered a fifth of its way at x = -16000, hence
    // y = 2. Two equal points shrink to one, which is repeated to the least count: three for a
    // polygon, two for a polyline.
    struct Case {
        const char *label;
        bool polygon;
        std::vector<POINT> in, out;
    } cases[] = {
        {"inside, consecutive repeats dropped", true, Pts({{1, 1}, {1, 1}, {5, 5}, {5, 5}, {1, 9}}),
         Pts({{1, 1}, {5, 5}, {1, 9}})},
        {"two equal points give three", true, Pts({{7, 8}, {7, 8}}), Pts({{7, 8}, {7, 8}, {7, 8}})},
        {"a polyline of two equal points stays two", false, Pts({{7, 8}, {7, 8}}), Pts({{7, 8}, {7, 8}})},
        // The closing edge leaves the range too: it is clipped like the others, so the
        // strip along x = 0 is kept.
        {"triangle with two corners outside", true, Pts({{0, 0}, {30000, 0}, {0, 30000}}),
         Pts({{0, 0}, {16000, 0}, {16000, 14000}, {14000, 16000}, {0, 16000}, {0, 0}})},
        {"closed ring with its start outside", true, Pts({{-20000, 0}, {0, 10}, {0, -10}, {-20000, 0}}),
         Pts({{-16000, 2}, {0, 10}, {0, -10}, {-16000, -2}})},
        {"polyline through the range", false, Pts({{-32000, 0}, {0, 0}, {0, 32000}, {100, 32000}}),
         Pts({{-16000, 0}, {0, 0}, {0, 16000}, {100, 16000}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Emf emf = Record([&](CGIContext *ctx) {
            int n = int(c.in.size());
            EXPECT_NE(c.polygon ? CGIPolygon(ctx, c.in.data(), n) : CGIPolyline(ctx, c.in.data(), n), 0);
        });
        // The polygon and polyline records share one layout, so a single type reads both. The
        // 16-bit forms are expected because the points sent to GDI lie within the range.
        const EMRPOLYLINE16 *rec = emf.Get<EMRPOLYLINE16>(c.polygon ? EMR_POLYGON16 : EMR_POLYLINE16);
        ASSERT_NE(rec, nullptr);
        std::vector<POINT> got = Points16(rec->apts, rec->cpts);
        // Must stop the test on a mismatch, since the loop below indexes both lists by the size of
        // one.
        ASSERT_EQ(got.size(), c.out.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(got[i] == c.out[i]) << i << ": " << got[i].x << "," << got[i].y;
    }

    // A set of polygons: each clipped on its own, counts follow.
    const POINT pts[] = {{0, 0}, {10, 0}, {10, 10}, {0, 0}, {40000, 0}, {0, 10}};
    // The counts split pts into two triangles. The first lies inside and must pass unchanged; the
    // second has a corner at x = 40000.
    const INT counts[] = {3, 3};
    Emf emf = Record([&](CGIContext *ctx) { EXPECT_NE(CGIPolyPolygon(ctx, pts, counts, 2), 0); });
    const EMRPOLYPOLYGON16 *pp = emf.Get<EMRPOLYPOLYGON16>(EMR_POLYPOLYGON16);
    ASSERT_NE(pp, nullptr);
    ASSERT_EQ(pp->nPolys, 2u);
    EXPECT_EQ(pp->aPolyCounts[0], 3u);
    // The counts array is declared with one element but holds nPolys of them, and the points start
    // right after the last. The structure's own point member would be at the wrong place for two
    // polygons.
    const POINTS *p = reinterpret_cast<const POINTS *>(&pp->aPolyCounts[pp->nPolys]);
    std::vector<POINT> got = Points16(p, pp->cpts);
    // Second polygon: (0,0) (16000,0) | (16000,6) (0,10)
    const std::vector<POINT> expected =
        Pts({{0, 0}, {10, 0}, {10, 10}, {0, 0}, {16000, 0}, {16000, 6}, {0, 10}});
    // The edge (40000,0)-(0,10) has covered 24000 of its 40000 at x = 16000, which gives y = 6.
    // One corner outside thus becomes two border points, and the count grows from 3 to 4.
    ASSERT_EQ(pp->aPolyCounts[1], 4u);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i] == expected[i]) << i;
}

TEST(CGIPrimitives, TooFewPointsDrawNothing) {
    const POINT one[] = {{5, 5}};
    const POINT four[] = {{0, 0}, {5, 0}, {5, 5}, {9, 9}};
    // The sum matches the four points, but the second polygon has a single point. That refuses the
    // whole set, including the good first polygon.
    const INT badCounts[] = {3, 1};
    Emf emf = Record([&](CGIContext *ctx) {
        EXPECT_EQ(CGIPolyline(ctx, one, 1), 0);
        EXPECT_EQ(CGIPolygon(ctx, one, 1), 0);
        EXPECT_EQ(CGIPolyline(ctx, one, 0), 0);
        EXPECT_EQ(CGIPolygon(ctx, one, -5), 0);
        EXPECT_EQ(CGIPolyline(ctx, nullptr, 3), 0);
        EXPECT_EQ(CGIPolyPolygon(ctx, four, badCounts, 2), 0);
        EXPECT_EQ(CGIPolyPolygon(ctx, four, badCounts, 0), 0);
    });
    // Both the 16-bit and the 32-bit record types are counted, so a figure written in either form
    // would show up here.
    EXPECT_EQ(emf.Count(EMR_POLYLINE16) + emf.Count(EMR_POLYGON16) + emf.Count(EMR_POLYPOLYGON16) +
                  emf.Count(EMR_POLYLINE) + emf.Count(EMR_POLYGON) + emf.Count(EMR_POLYPOLYGON),
              0);
}

TEST(CGIPrimitives, TransfersAreTrimmedInProportion) {
    PatternSource src(400, 200);
    struct Case {
        // Where a part of the destination is cut, the same share of the source goes with it. From
        // -16100, 100 of 200 pixels are lost: a copy moves its source by 100, a stretch from 100
        // source pixels by 50. Cut on the right, 15950 + 100 keeps 50 of 100, so 300 source pixels
        // become 150. In the 0..6000 range, 5000 + 2000 keeps half, so 200 become 100.
        const char *label;
        int kind;  // 0 BitBlt, 1 StretchBlt, 2 range 0..6000, 3 PatBlt, 4 StretchDIBits
        int x, y, w, h, sx, sy, sw, sh;
        int result;
        int dx, dcx, srcX, srcCx;  // expected destination x and width, source x and width
    } cases[] = {
        {"copy cut on the left", 0, -16100, 0, 200, 10, 0, 0, 0, 0, 1, -16000, 100, 100, 100},
        {"stretch cut on the left", 1, -16100, 0, 200, 10, 0, 0, 100, 100, 1, -16000, 100, 50, 50},
        {"stretch cut on the right", 1, 15950, 0, 100, 10, 0, 0, 300, 100, 1, 15950, 50, 0, 150},
        {"print range trims at 6000", 2, 5000, 100, 2000, 100, 0, 0, 200, 100, 1, 5000, 1000, 0, 100},
        {"pattern cut on the left", 3, -16100, 0, 200, 10, 0, 0, 0, 0, 1, -16000, 100, 0, 0},
        {"device-independent bits cut", 4, -16100, 0, 200, 10, 0, 0, 100, 100, 1, -16000, 100, 50, 50},
        {"copy wholly beyond", 0, 16001, 0, 200, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"stretch wholly beyond", 1, -20000, 0, 100, 10, 0, 0, 50, 50, 0, 0, 0, 0, 0},
        {"pattern wholly outside", 3, 0, -17000, 10, 500, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"print range, left of 0", 2, -300, 0, 200, 10, 0, 0, 200, 10, 0, 0, 0, 0, 0},
        {"zero width beyond", 1, -17000, 0, 0, 10, 0, 0, 50, 50, 0, 0, 0, 0, 0},
    };
    // The pixel values play no part here; the test reads back positions and sizes alone.
    std::vector<uint32_t> dib(100 * 100, 0x00123456);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = 100;
    bi.bmiHeader.biHeight = 100;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Emf emf = Record([&](CGIContext *ctx) {
            int r = 0;
            switch (c.kind) {
                case 0:
                    r = CGIBitBlt(ctx, c.x, c.y, c.w, c.h, src.ctx, c.sx, c.sy, SRCCOPY);
                    break;
                case 1:
                    r = CGIStretchBlt(ctx, c.x, c.y, c.w, c.h, src.ctx, c.sx, c.sy, c.sw, c.sh, SRCCOPY);
                    break;
                case 2:
                    // Takes its own limits, here 0 and 6000, in place of the usual -16000 and
                    // 16000, so a destination from -300 to -100 lies wholly outside.
                    r = _CGIStretchBltRange(ctx, c.x, c.y, c.w, c.h, src.ctx, c.sx, c.sy, c.sw, c.sh, SRCCOPY,
                                            0, 6000);
                    break;
                case 3:
                    r = CGIPatBlt(ctx, c.x, c.y, c.w, c.h, PATCOPY);
                    break;
                case 4:
                    r = CGIStretchDIBits(ctx, c.x, c.y, c.w, c.h, c.sx, c.sy, c.sw, c.sh, dib.data(), &bi,
                                         DIB_RGB_COLORS, SRCCOPY);
                    break;
            }
            // Compared as zero or nonzero, because the calls do not share one kind of success
            // value: StretchDIBits, for one, reports scan lines.
            EXPECT_EQ(r != 0, c.result != 0);
        });
        int records = emf.Count(EMR_BITBLT) + emf.Count(EMR_STRETCHBLT) + emf.Count(EMR_STRETCHDIBITS);
        // A transfer with nothing left in the range must report 0 and also write no record. There
        // is then nothing for the checks below to look up.
        if (!c.result) {
            EXPECT_EQ(records, 0);
            continue;
        }
        ASSERT_EQ(records, 1);
        // GDI records a pattern fill as a BitBlt record without a source, so both kinds are read
        // the same way and the source x is compared for the copy alone. This record has no source
        // width, which is why srcCx is not checked.
        if (c.kind == 0 || c.kind == 3) {
            const EMRBITBLT *b = emf.Get<EMRBITBLT>(EMR_BITBLT);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->xDest, c.dx);
            EXPECT_EQ(b->cxDest, c.dcx);
            if (c.kind == 0) {
                EXPECT_EQ(b->xSrc, c.srcX);
            }
        } else if (c.kind == 4) {
            const EMRSTRETCHDIBITS *b = emf.Get<EMRSTRETCHDIBITS>(EMR_STRETCHDIBITS);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->xDest, c.dx);
            EXPECT_EQ(b->cxDest, c.dcx);
            EXPECT_EQ(b->xSrc, c.srcX);
            EXPECT_EQ(b->cxSrc, c.srcCx);
        } else {
            // Kinds 1 and 2 both end here: the form with its own limits also writes an ordinary
            // stretch record.
            const EMRSTRETCHBLT *b = emf.Get<EMRSTRETCHBLT>(EMR_STRETCHBLT);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->xDest, c.dx);
            EXPECT_EQ(b->cxDest, c.dcx);
            EXPECT_EQ(b->xSrc, c.srcX);
            EXPECT_EQ(b->cxSrc, c.srcCx);
        }
    }
}

// Zero extents and zero sizes must not divide by zero anywhere in the transfers.
TEST(CGIPrimitives, DegenerateTransfersStayDefined) {
    PatternSource src(50, 50);
    DibSurface surface(60, 60);
    CGIContext *ctx = CGIAttachDC(surface.dc());
    ASSERT_NE(ctx, nullptr);
    CGISetWindowExt(ctx, 0, 0);  // every size collapses to 0
    CGIBitBlt(ctx, 10, 10, 20, 20, src.ctx, 0, 0, SRCCOPY);
    CGIStretchBlt(ctx, -999999, 10, 20, 20, src.ctx, 0, 0, 50, 50, SRCCOPY);
    CGIPatBlt(ctx, 10, 10, 20, 20, BLACKNESS);
    CGISetWindowExt(ctx, 1, 1);
    // The width is zero and the start lies left of the range, so the share to cut would be worked
    // out from a size of 0. The call must report that nothing was drawn.
    EXPECT_EQ(CGIStretchBlt(ctx, -17000, 0, 0, 10, src.ctx, 0, 0, 50, 50, SRCCOPY), 0);
    // The destination runs from -16100 to 10, so it would show on the surface. Trimming its left
    // side has to scale a source width of 0.
    CGIStretchBlt(ctx, -16100, 0, 16110, 10, src.ctx, 0, 0, 0, 10, SRCCOPY);  // no source width
    // The opposite case: the source starts left of the range, so trimming it has to scale a
    // destination width of 0.
    CGIStretchBlt(ctx, 5, 5, 0, 10, src.ctx, -17000, 0, 3000, 10, SRCCOPY);   // no destination width
    // Now the source context's own mapping makes the source width 0, although 50 is passed in.
    CGISetWindowExt(src.ctx, 0, 1);
    CGIStretchBlt(ctx, -16100, 0, 200, 10, src.ctx, 0, 0, 50, 50, SRCCOPY);  // source collapses
    CGISetWindowExt(src.ctx, 1, 1);
    EXPECT_EQ(surface.count(kWhite), 60 * 60) << "nothing of these lands on the surface";
    CGIDetachDC(ctx);
}

/* ---- What lands on the surface ---- */

// A y-up mapping: logical (x, y) lands on device (x / 10, 120 - y / 10).
TEST(CGIPrimitives, ShapesUnderAMappingMatchGdiAtTheDevicePoints) {
    DibSurface viaContext(200, 130), viaGdi(200, 130);
    CGIContext *ctx = CGIAttachDC(viaContext.dc());
    ASSERT_NE(ctx, nullptr);
    // 100 viewport units for 1000 window units gives the tenth, and the negative window height
    // turns y upwards. The viewport origin puts logical y = 0 on device row 120.
    CGISetWindowExt(ctx, 1000, -1000);
    CGISetViewportExt(ctx, 100, 100);
    CGISetViewportOrg(ctx, 0, 120);
    HDC g = viaGdi.dc();
    {
        // Both device contexts need the same pen and brush, or the comparison would differ for
        // reasons unrelated to the mapping. The enclosing block puts the old objects back before
        // the context is detached.
        Tools a(ctx->hdc), b(g);
        // (100,1100) becomes (10, 120 - 110 = 10) and (500,300) becomes (50, 120 - 30 = 90), the
        // corners given to GDI on the next line. The pairs below are worked out the same way.
        CGIRectangle(ctx, 100, 1100, 500, 300);
        Rectangle(g, 10, 10, 50, 90);
        CGIEllipse(ctx, 600, 1100, 1000, 300);
        Ellipse(g, 60, 10, 100, 90);
        const POINT tri[] = {{1100, 200}, {1500, 1100}, {1900, 200}};
        const POINT triDev[] = {{110, 100}, {150, 10}, {190, 100}};
        CGIPolygon(ctx, tri, 3);
        Polygon(g, triDev, 3);
        const POINT zig[] = {{0, 50}, {300, 250}, {600, 50}, {900, 250}, {1990, 50}};
        const POINT zigDev[] = {{0, 115}, {30, 95}, {60, 115}, {90, 95}, {199, 115}};
        CGIPolyline(ctx, zig, 5);
        Polyline(g, zigDev, 5);
        CGIMoveTo(ctx, 1200, 1150);
        // Logical y = 1250 lies above the surface, at device -5, so the line leaves through the
        // top edge.
        CGILineTo(ctx, 1800, 1250);
        MoveToEx(g, 120, 5, nullptr);
        LineTo(g, 180, -5);
        RECT fill = {200, 1150, 400, 1120};
        CGIFillRect(ctx, &fill, a.brush());
        RECT fillDev = {20, 5, 40, 8};
        FillRect(g, &fillDev, b.brush());
        RECT frame = {1100, 900, 1300, 700};
        CGIFrameRect(ctx, &frame, (HBRUSH)GetStockObject(BLACK_BRUSH));
        RECT frameDev = {110, 30, 130, 50};
        FrameRect(g, &frameDev, (HBRUSH)GetStockObject(BLACK_BRUSH));
        RECT inv = {1400, 900, 1600, 700};
        // This rectangle lies across the triangle drawn earlier, so its result depends on the
        // pixels already there. Both surfaces must go through the figures in the same order.
        CGIInvertRect(ctx, &inv);
        RECT invDev = {140, 30, 160, 50};
        InvertRect(g, &invDev);
        CGIPatBlt(ctx, 1700, 900, 200, 200, PATCOPY);  // height upwards: device -20
        // The reference passes the same negative height instead of a reordered box, so both sides
        // go through GDI's handling of upward blocks.
        PatBlt(g, 170, 30, 20, -20, PATCOPY);
        // 1.2 becomes 1, while 0.7 counts as a whole pixel: 120 - 1 = 119. This pins the rounding
        // of the conversion.
        CGISetPixel(ctx, 12, 7, RGB(0, 0, 255));
        SetPixel(g, 1, 119, RGB(0, 0, 255));
        CGISetPixel(ctx, 9999, -9999, RGB(0, 255, 0));  // lands beyond the surface
    }
    EXPECT_EQ(DifferingPixels(viaContext, viaGdi), 0);
    // Two blank surfaces would also be equal, so the red area is checked as well.
    EXPECT_GT(viaContext.count(kRed), 1000) << "the figures were drawn";
    CGIDetachDC(ctx);
}

TEST(CGIPrimitives, ClippedLinesAndPolygonsKeepTheirCourseOnTheSurface) {
    DibSurface s(200, 120);
    CGIContext *ctx = CGIAttachDC(s.dc());
    ASSERT_NE(ctx, nullptr);
    Tools t(ctx->hdc);
    // True course y = x / 2 through the surface; clamping both ends instead of clipping
    // would draw the diagonal y = x.
    CGIMoveTo(ctx, -39900, -19950);
    CGILineTo(ctx, 40100, 20050);
    // Only even x are tested: there y = x / 2 is whole, so no rounding of half pixels enters into
    // it.
    for (int k = 0; k < 60; ++k) EXPECT_EQ(s.pixel(2 * k, k), kBlack) << k;
    // At x = 100 the true line is at y = 50. A black pixel here would mean that the ends had been
    // clamped to (-16000,-16000) and (16000,16000).
    EXPECT_EQ(s.pixel(100, 100), kWhite);
    POINT pos;
    // GDI is asked for its position here, which is the end of the line it was given; the context's
    // curX and curY keep the unclipped end.
    EXPECT_NE(CGIGetCurrentPosition(ctx, &pos), 0);
    EXPECT_TRUE(pos.x == 16000 && pos.y == 8000) << "GDI's position is the clipped end";

    // A triangle whose far corners lie outside still covers the surface's left strip.
    DibSurface s2(200, 120);
    CGIContext *c2 = CGIAttachDC(s2.dc());
    {
        Tools t2(c2->hdc);
        // Without an outline just the brush colours pixels, so the area can be counted in red. The
        // counts start at (1, 1) to leave out the edge row and column. Tools still puts the
        // original pen back at the end of the block.
        SelectObject(c2->hdc, GetStockObject(NULL_PEN));
        const POINT tri[] = {{0, 0}, {30000, 0}, {0, 30000}};
        EXPECT_NE(CGIPolygon(c2, tri, 3), 0);
        // If the slanted side were joined wrongly after clipping, part of the 199 by 119 area
        // would stay white.
        EXPECT_EQ(s2.count(kRed, 1, 1, 200, 120), 199 * 119);
        EXPECT_EQ(s2.pixel(10, 100), kRed);
        // A square far larger than the range fills it all.
        PatBlt(c2->hdc, 0, 0, 200, 120, WHITENESS);
        // Every side of this square lies wholly outside the range, so no edge has a crossing to
        // cut at. The corners end up at the corners of the range, and the surface lies inside.
        const POINT sq[] = {{-50000, -50000}, {50000, -50000}, {50000, 50000}, {-50000, 50000}};
        EXPECT_NE(CGIPolygon(c2, sq, 4), 0);
        EXPECT_EQ(s2.count(kRed, 1, 1, 200, 120), 199 * 119);
    }
    CGIDetachDC(c2);
    CGIDetachDC(ctx);
}

// Point lists beyond the shared buffers take temporary ones and draw the same.
TEST(CGIPrimitives, LongPointListsMatchGdi) {
    struct Case {
        const char *label;
        int points, polygons;
        bool polygon;
    } cases[] = {
        {"polyline in the shared buffers", 240, 1, false},
        {"polyline, clipped points in a temporary buffer", 300, 1, false},
        {"polyline, both in temporary buffers", 1200, 1, false},
        {"polygon, both in temporary buffers", 700, 1, true},
        {"set of three polygons beyond the shared buffers", 210, 3, true},
        {"six hundred small polygons", 3, 600, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<POINT> pts;
        std::vector<INT> counts;
        for (int p = 0; p < c.polygons; ++p) {
            for (int i = 0; i < c.points; ++i) {
                double a = 6.283185307 * i / c.points;
                // The centres wrap round within x 30..169 and y 30..89. With the radii below, the
                // figures stay on the 200 by 120 surface, so nothing is clipped and plain GDI is a
                // fair reference.
                int cx = 30 + (p * 7) % 140, cy = 30 + (p * 3) % 60;
                int r = c.polygons > 3 ? 4 : 25 + p * 2;
                // The sideways step of 3 on odd points keeps neighbours apart even with 1200
                // points on a radius of 25. Without it many would round to the same pixel and be
                // dropped as repeats, and the list passed on would be shorter than the case
                // intends.
                pts.push_back(POINT{cx + int(r * std::cos(a) + (i % 2) * 3), cy + int(r * std::sin(a))});
            }
            counts.push_back(c.points);
        }
        DibSurface viaContext(200, 120), viaGdi(200, 120);
        CGIContext *ctx = CGIAttachDC(viaContext.dc());
        {
            Tools a(ctx->hdc), b(viaGdi.dc());
            int n = int(pts.size());
            if (c.polygons > 1) {
                EXPECT_NE(CGIPolyPolygon(ctx, pts.data(), counts.data(), c.polygons), 0);
                PolyPolygon(viaGdi.dc(), pts.data(), counts.data(), c.polygons);
            } else if (c.polygon) {
                EXPECT_NE(CGIPolygon(ctx, pts.data(), n), 0);
                Polygon(viaGdi.dc(), pts.data(), n);
            } else {
                EXPECT_NE(CGIPolyline(ctx, pts.data(), n), 0);
                Polyline(viaGdi.dc(), pts.data(), n);
            }
        }
        EXPECT_EQ(DifferingPixels(viaContext, viaGdi), 0);
        // Guards against a pass where neither surface was drawn on.
        EXPECT_LT(viaContext.count(kWhite), 200 * 120);
        CGIDetachDC(ctx);
    }
}

TEST(CGIPrimitives, TransfersUnderAMappingMatchGdi) {
    PatternSource src(64, 64);
    DibSurface viaContext(120, 100), viaGdi(120, 100);
    CGIContext *ctx = CGIAttachDC(viaContext.dc());
    ASSERT_NE(ctx, nullptr);
    // Logical (x, y) -> device (x / 10 + 5, y / 10 + 7).
    CGISetWindowExt(ctx, 10, 10);
    CGISetViewportOrg(ctx, 5, 7);
    HDC g = viaGdi.dc();
    // The corner (100,100) becomes (15,17) and the size 300 by 200 becomes 30 by 20; the origin of
    // the mapping moves positions but not sizes. The source has the identity mapping, so (3,4)
    // stays.
    EXPECT_NE(CGIBitBlt(ctx, 100, 100, 300, 200, src.ctx, 3, 4, SRCCOPY), 0);
    BitBlt(g, 15, 17, 30, 20, src.ctx->hdc, 3, 4, SRCCOPY);
    EXPECT_NE(CGIStretchBlt(ctx, 500, 0, 400, 600, src.ctx, 0, 0, 20, 30, SRCCOPY), 0);
    StretchBlt(g, 55, 7, 40, 60, src.ctx->hdc, 0, 0, 20, 30, SRCCOPY);
    // A source with its own mapping: logical (x, y) -> source device (x * 2, y * 2).
    CGISetViewportExt(src.ctx, 2, 2);
    EXPECT_NE(CGIStretchBlt(ctx, 0, 300, 300, 300, src.ctx, 5, 5, 10, 10, SRCCOPY), 0);
    StretchBlt(g, 5, 37, 30, 30, src.ctx->hdc, 10, 10, 20, 20, SRCCOPY);
    CGISetViewportExt(src.ctx, 1, 1);
    std::vector<uint32_t> dib(8 * 8);
    // Multiplying by 0x00010101 puts the same value in the three colour bytes, which gives 64
    // different greys from 0 to 252. A shifted or flipped block would show in the comparison.
    for (int i = 0; i < 64; ++i) dib[i] = 0x00010101u * (i * 4);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = 8;
    bi.bmiHeader.biHeight = 8;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    // The destination is converted to x 950 / 10 + 5 = 100 and y 100 / 10 + 7 = 17, 16 pixels
    // square. The bitmap side is in its own pixels and is not mapped.
    EXPECT_NE(CGIStretchDIBits(ctx, 950, 100, 160, 160, 0, 0, 8, 8, dib.data(), &bi, DIB_RGB_COLORS, SRCCOPY),
              0);
    StretchDIBits(g, 100, 17, 16, 16, 0, 0, 8, 8, dib.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
    EXPECT_NE(CGIPatBlt(ctx, 500, 700, 300, 100, BLACKNESS), 0);
    PatBlt(g, 55, 77, 30, 10, BLACKNESS);
    EXPECT_EQ(DifferingPixels(viaContext, viaGdi), 0);
    // The equality above would also hold if both sides took the same wrong pixels. This ties the
    // first copy to its source: pixel (3,4) must land on (15,17).
    EXPECT_EQ(viaContext.pixel(15, 17), PatternSource::AsColorRef(PatternSource::Colour(3, 4)));
    CGIDetachDC(ctx);
}

// Far-off destinations: the part that shows on the surface still comes from the
// matching source pixels after both rectangles were trimmed.
TEST(CGIPrimitives, TrimmedTransfersShowTheRightSourcePixels) {
    // Wider than 16000, so that a transfer can reach past the range on the source side.
    PatternSource wide(16400, 2);
    DibSurface s(200, 4);
    CGIContext *ctx = CGIAttachDC(s.dc());
    ASSERT_NE(ctx, nullptr);
    // A source reaching beyond 16000: trimmed there, the destination with it.
    EXPECT_NE(CGIBitBlt(ctx, 0, 0, 200, 1, wide.ctx, 15900, 0, SRCCOPY), 0);
    // The source would run from 15900 to 16100. Trimming it at 16000 leaves 100 columns, which
    // still start at destination x = 0.
    for (int x = 0; x < 100; ++x)
        ASSERT_EQ(s.pixel(x, 0), PatternSource::AsColorRef(PatternSource::Colour(15900 + x, 0))) << x;
    // The destination is shortened along with the source: the right half of the row must stay
    // untouched, not be filled by stretching.
    EXPECT_EQ(s.count(kWhite, 100, 0, 200, 1), 100);
    // Destination -16100 .. 200 from a half-size source: trimmed to -16000 with the
    // source moved by 50, so destination pixel x shows source 8050 + x / 2.
    EXPECT_NE(CGIStretchBlt(ctx, -16100, 1, 16300, 1, wide.ctx, 0, 0, 8150, 1, SRCCOPY), 0);
    // Two destination pixels share one source pixel, hence the step of 2.
    for (int x = 0; x < 200; x += 2) {
        COLORREF c = s.pixel(x, 1);
        // Puts the source column together again from blue and green, the two bytes in which Colour
        // stores x.
        int got = GetBValue(c) | GetGValue(c) << 8;
        // One column of tolerance allows for the rounding of a stretch; a source that had not been
        // moved by 50 would be far outside it.
        EXPECT_LE(std::abs(got - (8050 + x / 2)), 1) << x;
    }
    CGIDetachDC(ctx);
}

TEST(CGIPrimitives, ClipBoxAndVisibility) {
    DibSurface s(200, 130);
    CGIContext *ctx = CGIAttachDC(s.dc());
    ASSERT_NE(ctx, nullptr);
    CGISetWindowExt(ctx, 1000, -1000);
    CGISetViewportExt(ctx, 100, 100);
    CGISetViewportOrg(ctx, 0, 120);
    EXPECT_EQ(CGIIntersectClipRect(ctx, 200, 1000, 800, 500), SIMPLEREGION);  // device (20,20)-(80,70)
    RECT box;
    // The box comes back from device units through the inverse mapping. As y points up, top is the
    // larger value, just as it was passed in.
    EXPECT_EQ(CGIGetClipBox(ctx, &box), SIMPLEREGION);
    EXPECT_TRUE(box.left == 200 && box.top == 1000 && box.right == 800 && box.bottom == 500)
        << box.left << " " << box.top << " " << box.right << " " << box.bottom;
    WorldRect world;
    EXPECT_EQ(CGIGetClipBox(ctx, &world), SIMPLEREGION);
    EXPECT_TRUE(world.left == 200 && world.top == 1000 && world.right == 800 && world.bottom == 500);
    {
        Tools t(ctx->hdc);
        // Device y -5000 / -10 + 120 = 620 and the height becomes -5000, so the block covers the
        // whole surface and the clip region alone decides what shows.
        EXPECT_NE(CGIPatBlt(ctx, -5000, -5000, 50000, 50000, PATCOPY), 0);  // device y 620 upwards
    }
    EXPECT_EQ(s.count(kRed), 60 * 50);
    // Same number as the count over the whole surface, so no red pixel lies outside the clip box.
    EXPECT_EQ(s.count(kRed, 20, 20, 80, 70), 60 * 50);

    // The flat cases matter most: a rectangle without width or height counts as visible when it
    // lies inside the clip box, though it covers no pixels.
    struct Case {
        const char *label;
        RECT r;
        int visible;
    } cases[] = {
        {"overlapping", {100, 600, 300, 400}, 1},
        {"outside", {900, 600, 1000, 400}, 0},
        {"zero height inside (y up)", {300, 700, 500, 700}, 1},
        {"zero width inside", {300, 900, 300, 600}, 1},
        {"zero height outside", {900, 700, 950, 700}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CGIRectVisible(ctx, &c.r) != 0, c.visible != 0);
        WorldRect w = {c.r.left, c.r.top, c.r.right, c.r.bottom};
        EXPECT_EQ(CGIRectVisible(ctx, &w) != 0, c.visible != 0);
    }

    // With y pointing down the box test does not hold for a flat rectangle: GDI decides.
    CGIContext *id = CGIAttachDC(s.dc());
    RECT flat = {30, 40, 60, 40};
    EXPECT_EQ(CGIRectVisible(id, &flat), RectVisible(s.dc(), &flat));
    // An empty clip region shows nothing, whatever the box test would say.
    HRGN empty = CreateRectRgn(0, 0, 0, 0);
    // GDI keeps a copy of the region, which is why the handle can be deleted right after.
    SelectClipRgn(s.dc(), empty);
    DeleteObject(empty);
    // For the identity context this rectangle encloses (0,0), the place of an empty clip box, so
    // comparing boxes alone could take it for an overlap.
    RECT around = {-10, 10, 10, -10};
    EXPECT_EQ(CGIRectVisible(ctx, &around), 0);
    EXPECT_EQ(CGIRectVisible(id, &around), 0);
    CGIDetachDC(id);
    CGIDetachDC(ctx);
}

TEST(CGIPrimitives, RestoreBringsBackClipAndMapping) {
    DibSurface s(100, 100);
    CGIContext *ctx = CGIAttachDC(s.dc());
    ASSERT_NE(ctx, nullptr);
    // Selected before the save, so the red brush is part of the saved state and is still there
    // after the restore.
    Tools t(ctx->hdc);
    EXPECT_EQ(CGISaveDC(ctx), 1);
    CGISetViewportOrg(ctx, 1000, 1000);  // everything would land off the surface
    // With the origin at 1000 this is device (10,10)-(20,20), so the fill below leaves 10 by 10 =
    // 100 red pixels.
    CGIIntersectClipRect(ctx, -990, -990, -980, -980);
    CGIPatBlt(ctx, -1000, -1000, 100, 100, PATCOPY);
    EXPECT_EQ(s.count(kRed), 100);
    // -1 stands for the most recent save. The context's own mapping has to return together with
    // GDI's state, or the two would disagree.
    EXPECT_EQ(CGIRestoreDC(ctx, -1), 1);
    POINT org;
    CGIGetViewportOrg(ctx, &org);
    EXPECT_TRUE(org.x == 0 && org.y == 0);
    CGIPatBlt(ctx, 0, 0, 100, 100, PATCOPY);
    // Fails if either half was not restored: with the old origin the fill would land off the
    // surface, and with the old clip it would stay at 100 pixels.
    EXPECT_EQ(s.count(kRed), 100 * 100);
    CGIDetachDC(ctx);
}

// The hardware-viewport form lets GDI scale the intermediate space with the owner's
// viewport; the software form does the whole mapping itself. Figures on whole
// intermediate units must come out the same.
TEST(CGIPrimitives, HardwareViewportAndSoftwareFormDrawTheSamePixels) {
    const int unit = 846;  // one intermediate unit in logical units
    // One drawing for both contexts. The coordinates are multiples of unit, so the hardware form
    // has no fraction to round before GDI doubles it.
    auto draw = [&](CGIContext *ctx) {
        Tools t(ctx->hdc);
        CGIRectangle(ctx, 10 * unit, 90 * unit, 60 * unit, 20 * unit);
        CGIEllipse(ctx, 70 * unit, 95 * unit, 120 * unit, 40 * unit);
        const POINT tri[] = {{130 * unit, 10 * unit}, {160 * unit, 90 * unit}, {190 * unit, 10 * unit}};
        CGIPolygon(ctx, tri, 3);
        CGIMoveTo(ctx, 0, 0);
        CGILineTo(ctx, 200 * unit, 100 * unit);
        CGIPatBlt(ctx, 20 * unit, 8 * unit, 30 * unit, 5 * unit, BLACKNESS);
        RECT r = {80 * unit, 30 * unit, 110 * unit, 20 * unit};
        CGIFillRect(ctx, &r, (HBRUSH)GetStockObject(GRAY_BRUSH));
    };
    // Page: 200 x 100 intermediate units, y up; owner's viewport two pixels per unit.
    DibSurface hw(420, 240), sw(420, 240);
    // The owner's viewport is set on the device context before attaching, because the hardware
    // form is meant to work on top of it.
    SetMapMode(hw.dc(), MM_ANISOTROPIC);
    SetViewportExtEx(hw.dc(), 400, 200, nullptr);
    SetViewportOrgEx(hw.dc(), 10, 220, nullptr);
    CGIContext *h = CGIAttachDCHardwareViewport(hw.dc());
    ASSERT_NE(h, nullptr);
    CGISetMapMode(h, MM_ANISOTROPIC);
    CGISetWindowOrg(h, 0, 0);
    CGISetWindowExt(h, 200 * unit, -100 * unit);
    // The window of 200 by 100 units must give an intermediate space of just that size; GDI then
    // doubles it to the 400 by 200 viewport. The test stops here if that does not hold, as the
    // comparison would mean nothing.
    ASSERT_TRUE(h->viewportExtX == 200 && h->viewportExtY == 100);
    draw(h);

    CGIContext *s = CGIAttachDC(sw.dc());
    ASSERT_NE(s, nullptr);
    CGISetWindowExt(s, 200 * unit, -100 * unit);
    // The same mapping in one step. A corner at (10, 90) units lands on x 10 * 2 + 10 = 30 and y
    // 220 - 90 * 2 = 40, as it does in the hardware form.
    CGISetViewportExt(s, 400, 200);
    CGISetViewportOrg(s, 10, 220);
    draw(s);

    EXPECT_EQ(DifferingPixels(hw, sw), 0);
    // Makes sure that the figures were really drawn, since equal but empty surfaces would pass the
    // comparison.
    EXPECT_GT(sw.count(kRed), 5000);
    EXPECT_GT(sw.count(kBlack), 300);
    CGIDetachDC(h);
    CGIDetachDC(s);
}

TEST(CGIPrimitives, PositionsAndTextMeasuresComeBackInLogicalUnits) {
    DibSurface s(200, 100);
    CGIContext *ctx = CGIAttachDC(s.dc());
    ASSERT_NE(ctx, nullptr);
    MoveToEx(s.dc(), 0, 0, nullptr);
    CGIMoveTo(ctx, 0, 0);
    CGILineTo(ctx, 32000, 0);
    EXPECT_TRUE(ctx->curX == 32000 && ctx->curY == 0);
    POINT pos;
    EXPECT_NE(CGIGetCurrentPosition(ctx, &pos), 0);
    EXPECT_TRUE(pos.x == 16000 && pos.y == 0);

    DibSurface ref(200, 100);
    MoveToEx(ref.dc(), 0, 0, nullptr);
    // The reference repeats the clipped line, because both surfaces are compared as a whole at the
    // end of the test.
    LineTo(ref.dc(), 16000, 0);

    // Logical (x, y) -> device (x / 2, -y / 2).
    CGISetWindowExt(ctx, 2, -2);
    POINT old;
    EXPECT_NE(CGIMoveTo(ctx, 20, -40, &old), 0);
    EXPECT_TRUE(old.x == 32000 && old.y == 0) << "previous device (16000, 0) in logical units";
    EXPECT_NE(CGIGetCurrentPosition(ctx, &pos), 0);
    EXPECT_TRUE(pos.x == 20 && pos.y == -40);
    POINT brushOld;
    EXPECT_NE(CGISetBrushOrg(ctx, 3, 4, &brushOld), 0);
    // Overwrites the value that CGISetBrushOrg returned with the one GDI now holds. It is still
    // (3, 4), although the mapping would have halved it and turned y round.
    GetBrushOrgEx(s.dc(), &brushOld);
    EXPECT_TRUE(brushOld.x == 3 && brushOld.y == 4) << "brush origin in device units";

    SIZE dev, logical;
    GetTextExtentPointA(s.dc(), "Mapping", 7, &dev);
    EXPECT_NE(CGIGetTextExtentPoint(ctx, "Mapping", 7, &logical), 0);
    EXPECT_EQ(logical.cx, dev.cx * 2);
    // Negative because the window's y extent is negative: the measured size is converted with its
    // sign.
    EXPECT_EQ(logical.cy, -dev.cy * 2);
    INT devWidths[3], widths[3];
    GetCharWidthA(s.dc(), 'a', 'c', devWidths);
    EXPECT_NE(CGIGetCharWidth(ctx, 'a', 'c', widths), 0);
    // The range 'a' to 'c' includes both ends, hence three widths. Each is doubled, as one pixel
    // is two logical units.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(widths[i], devWidths[i] * 2);

    // Text lands at the converted point.
    EXPECT_NE(CGITextOut(ctx, 20, -40, "Ab", 2), 0);
    TextOutA(ref.dc(), 10, 20, "Ab", 2);
    const INT tabs[] = {40};
    // The point (20,-100) and the tab origin 20 are converted, to (10,50) and 10. The tab stops
    // pass unchanged, 40 on both sides, and the result is compared with GDI's own without
    // conversion.
    LONG a = CGITabbedTextOut(ctx, 20, -100, "x\ty", 3, 1, tabs, 20);
    LONG b = TabbedTextOutA(ref.dc(), 10, 50, "x\ty", 3, 1, tabs, 10);
    EXPECT_EQ(a, b);
    EXPECT_NE(CGIExtTextOut(ctx, 200, -140, 0, nullptr, "Q", 1, nullptr), 0);
    ExtTextOutA(ref.dc(), 100, 70, 0, nullptr, "Q", 1, nullptr);
    // Covers the line and the three pieces of text together, so a text placed one pixel off would
    // show here.
    EXPECT_EQ(DifferingPixels(s, ref), 0);
    EXPECT_LT(s.count(kWhite), 200 * 100);
    CGIDetachDC(ctx);
}
