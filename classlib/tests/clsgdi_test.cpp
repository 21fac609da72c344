// GDI wrappers: drawing through CDC and the drawing objects gives the same pixels as
// the same drawing done with the plain system calls; selections answer the previous
// object; handle maps; metafile contexts record; menus.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "classlib/classlib.h"
#include "testsupport/surface.h"

namespace {

using testsupport::DibSurface;

// Surface size shared by the comparison tests. DrawSample depends on it: its line runs from (0,
// 63) to (71, 0), the bottom left and top right corners of a 72 by 64 surface.
constexpr int kW = 72;
constexpr int kH = 64;

/* "" when the surfaces hold the same pixels, else where they first differ. */
std::string FirstDifference(const DibSurface &a, const DibSurface &b) {
    // The loops take their limits from a alone, so b must be at least as large. Rows are scanned
    // from the top and each row from the left, so the place reported is the topmost difference,
    // and the leftmost one in that row.
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                char buf[96];
                // The colours are COLORREF values, which hold blue in the high byte and red in the
                // low one: pure red prints as 0000FF, not FF0000.
                std::snprintf(buf, sizeof buf, "(%d,%d): %06lX vs %06lX", x, y,
                              static_cast<unsigned long>(a.pixel(x, y)),
                              static_cast<unsigned long>(b.pixel(x, y)));
                return buf;
            }
        }
    }
    return "";
}

// Used with white, the colour a fresh surface has, it counts the pixels a drawing has touched with
// another colour.
int CountNot(const DibSurface &s, COLORREF c) { return s.width() * s.height() - s.count(c); }

HINSTANCE Module() { return GetModuleHandleA(nullptr); }

/* Each case draws once through the wrappers and once with the plain system calls; the
 * two surfaces must agree pixel for pixel, and the drawing must have drawn. */
struct DrawCase {
    const char *label;
    // A drawing function must take its pens, brushes, fonts and bitmaps out of the context before
    // they go out of scope or are deleted, because GDI objects should not be deleted while
    // selected. Colours, modes and clipping may stay changed, since the context is used for one
    // case.
    std::function<void(CDC &)> wrapped;
    std::function<void(HDC)> plain;
};

// The table pairs two versions of one drawing; the loop after it runs them. To add a case, write
// the same steps in both functions and in the same order, with coordinates inside kW by kH, or the
// drawing is cut off at the surface's edge and less is compared.
TEST(GdiDraw, WrappersDrawWhatThePlainCallsDraw) {
    const DrawCase cases[] = {
        {"pen and hatched brush",
         [](CDC &dc) {
             CPen pen(PS_SOLID, 3, RGB(200, 0, 0));
             CBrush brush(HS_DIAGCROSS, RGB(0, 0, 255));
             // SelectObject answers a wrapper of the pen that was selected before. For the
             // context's default pen that is a temporary one, which stays valid until
             // CHandleMapBase::DeleteAllTemp runs, after the case has finished.
             CPen *pOldPen = dc.SelectObject(&pen);
             CBrush *pOldBrush = dc.SelectObject(&brush);
             // A hatched brush paints the gaps between its lines in the background colour while
             // the background mode is opaque, the default. The yellow therefore shows inside both
             // shapes, and a lost SetBkColor would be seen as a pixel difference.
             dc.SetBkColor(RGB(255, 255, 0));
             dc.Rectangle(5, 5, 50, 40);
             // The point gives the width and height of the corner ellipse, not a position; the
             // plain version passes it as the last two numbers, 12 and 12.
             dc.RoundRect(CRect(30, 30, 70, 60), CPoint(12, 12));
             dc.SelectObject(pOldPen);
             dc.SelectObject(pOldBrush);
         },
         [](HDC h) {
             HPEN pen = CreatePen(PS_SOLID, 3, RGB(200, 0, 0));
             HBRUSH brush = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 255));
             HGDIOBJ op = SelectObject(h, pen), ob = SelectObject(h, brush);
             SetBkColor(h, RGB(255, 255, 0));
             Rectangle(h, 5, 5, 50, 40);
             RoundRect(h, 30, 30, 70, 60, 12, 12);
             SelectObject(h, op);
             SelectObject(h, ob);
             DeleteObject(pen);
             DeleteObject(brush);
         }},
        {"pattern brush from a resource bitmap, stock null pen",
         [](CDC &dc) {
             CBitmap bitmap;
             // A failing ASSERT_TRUE returns from this function only, not from the test. The loop
             // still draws the plain version and compares, so a missing bitmap shows up twice:
             // here and as a pixel difference.
             ASSERT_TRUE(bitmap.LoadBitmap(400));
             CBrush brush(&bitmap);
             // A stock object can be of several kinds, so the answer is a plain CGdiObject
             // pointer, and it is selected back through that type below. With the null pen there
             // is no outline, and the shapes consist of the brush pattern alone.
             CGdiObject *pOldPen = dc.SelectStockObject(NULL_PEN);
             CBrush *pOldBrush = dc.SelectObject(&brush);
             dc.Ellipse(CRect(4, 4, 60, 50));
             dc.Pie(CRect(30, 20, 70, 62), CPoint(70, 40), CPoint(30, 62));
             dc.SelectObject(pOldPen);
             dc.SelectObject(pOldBrush);
         },
         [](HDC h) {
             HBITMAP bitmap = LoadBitmapA(Module(), MAKEINTRESOURCEA(400));
             HBRUSH brush = CreatePatternBrush(bitmap);
             HGDIOBJ op = SelectObject(h, GetStockObject(NULL_PEN)), ob = SelectObject(h, brush);
             Ellipse(h, 4, 4, 60, 50);
             Pie(h, 30, 20, 70, 62, 70, 40, 30, 62);
             SelectObject(h, op);
             SelectObject(h, ob);
             DeleteObject(brush);
             DeleteObject(bitmap);
         }},
        {"lines, polylines and beziers with a raster operation",
         [](CDC &dc) {
             CPen dash(PS_DASH, 1, RGB(0, 128, 0));
             CPen *pOld = dc.SelectObject(&dash);
             // This operation yields NOT (pen XOR screen). On white it gives the pen's own colour,
             // and a second pass over the same pixel gives white again, since NOT (pen XOR pen) is
             // all ones. Places where the lines cross thus show whether the mode reached the
             // context.
             dc.SetROP2(R2_NOTXORPEN);
             dc.MoveTo(2, 60);
             dc.LineTo(CPoint(70, 3));
             const POINT pts[] = {{3, 3}, {40, 10}, {20, 50}, {65, 55}};
             dc.Polyline(pts, 4);
             // Four points make one Bezier curve: start, two control points and end. Any further
             // curve would need three more points.
             dc.PolyBezier(pts, 4);
             dc.SetROP2(R2_COPYPEN);
             // The arc runs counterclockwise from the right end of the box's middle line to its
             // left end, which is the upper half of the ellipse. It is drawn after the mode is
             // back at R2_COPYPEN, so it covers what lies beneath it.
             dc.Arc(CRect(10, 10, 60, 50), CPoint(60, 30), CPoint(10, 30));
             dc.SelectObject(pOld);
         },
         [](HDC h) {
             HPEN dash = CreatePen(PS_DASH, 1, RGB(0, 128, 0));
             HGDIOBJ op = SelectObject(h, dash);
             SetROP2(h, R2_NOTXORPEN);
             MoveToEx(h, 2, 60, nullptr);
             LineTo(h, 70, 3);
             const POINT pts[] = {{3, 3}, {40, 10}, {20, 50}, {65, 55}};
             Polyline(h, pts, 4);
             PolyBezier(h, pts, 4);
             SetROP2(h, R2_COPYPEN);
             Arc(h, 10, 10, 60, 50, 60, 30, 10, 30);
             SelectObject(h, op);
             DeleteObject(dash);
         }},
        {"text in a point font",
         [](CDC &dc) {
             CFont font;
             // The size is in tenths of a point, so 140 is 14 points. Passing the context makes
             // the height follow the resolution of the device drawn on, as the plain version does
             // with GetDeviceCaps.
             ASSERT_TRUE(font.CreatePointFont(140, "Arial", &dc));
             CFont *pOld = dc.SelectObject(&font);
             dc.SetTextColor(RGB(0, 0, 160));
             dc.SetBkMode(TRANSPARENT);
             dc.TextOut(2, 2, CString("Ab"));
             CRect rect(0, 20, kW, 60);
             dc.DrawText(CString("Mid"), &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
             int tab = 30;
             // The length of -1 stands for the whole string up to its terminator; the plain call
             // below counts the three characters, the tab included. The single tab stop lies 30
             // units from the tab origin 0, so the y starts at x = 30.
             dc.TabbedTextOut(2, 44, "x\ty", -1, 1, &tab, 0);
             dc.SelectObject(pOld);
         },
         [](HDC h) {
             // The font the point size asks for: its height in pixels, as a character
             // height.
             LOGFONTA lf = {};
             // A point is 1/72 inch, so at 96 pixels per inch 14 points are 96 * 14 / 72 = 18.67,
             // which MulDiv rounds to 19, and lfHeight becomes -19. The minus sign asks for
             // character height instead of cell height.
             lf.lfHeight = -MulDiv(GetDeviceCaps(h, LOGPIXELSY), 14, 72);
             lf.lfCharSet = DEFAULT_CHARSET;
             std::strcpy(lf.lfFaceName, "Arial");
             HFONT font = CreateFontIndirectA(&lf);
             HGDIOBJ of = SelectObject(h, font);
             SetTextColor(h, RGB(0, 0, 160));
             SetBkMode(h, TRANSPARENT);
             TextOutA(h, 2, 2, "Ab", 2);
             RECT rect = {0, 20, kW, 60};
             DrawTextA(h, "Mid", 3, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
             int tab = 30;
             TabbedTextOutA(h, 2, 44, "x\ty", 3, 1, &tab, 0);
             SelectObject(h, of);
             DeleteObject(font);
         }},
        {"regions and clipping",
         [](CDC &dc) {
             CRgn ellipse, square, both;
             ASSERT_TRUE(ellipse.CreateEllipticRgn(0, 0, 44, 44));
             ASSERT_TRUE(square.CreateRectRgnIndirect(CRect(22, 22, 64, 60)));
             // CombineRgn writes into a region that must already exist, so an empty one is created
             // first. Its initial shape does not matter, because the result replaces it.
             ASSERT_TRUE(both.CreateRectRgn(0, 0, 0, 0));
             EXPECT_EQ(both.CombineRgn(&ellipse, &square, RGN_XOR), COMPLEXREGION);
             CBrush red(RGB(255, 0, 0)), black(RGB(0, 0, 0));
             dc.FillRgn(&both, &red);
             // The frame brush is 2 wide and 1 high, so the upright parts of the outline come out
             // thicker than the level ones. Swapped arguments would change the picture.
             dc.FrameRgn(&ellipse, &black, 2, 1);
             dc.SelectClipRgn(&square);
             // The square spans 22 to 64 across and 22 to 60 down. Cutting it with x from 30 on
             // leaves 30 to 64 by 22 to 60, and that is all the fill of the whole surface on the
             // next line can reach.
             dc.IntersectClipRect(30, 0, kW, kH);
             dc.FillSolidRect(0, 0, kW, kH, RGB(0, 200, 200));
             dc.SelectClipRgn(nullptr);
             // With no clip region set, the exclusion starts from the whole surface. The 20 by 20
             // fill that follows then loses its 10 by 10 corner and paints 400 - 100 = 300 pixels.
             dc.ExcludeClipRect(CRect(0, 0, 10, 10));
             dc.FillSolidRect(0, 0, 20, 20, RGB(90, 90, 90));
             dc.SelectClipRgn(nullptr);
         },
         [](HDC h) {
             HRGN ellipse = CreateEllipticRgn(0, 0, 44, 44), square = CreateRectRgn(22, 22, 64, 60);
             HRGN both = CreateRectRgn(0, 0, 0, 0);
             CombineRgn(both, ellipse, square, RGN_XOR);
             HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), black = CreateSolidBrush(RGB(0, 0, 0));
             FillRgn(h, both, red);
             FrameRgn(h, ellipse, black, 2, 1);
             SelectClipRgn(h, square);
             IntersectClipRect(h, 30, 0, kW, kH);
             HBRUSH teal = CreateSolidBrush(RGB(0, 200, 200)), grey = CreateSolidBrush(RGB(90, 90, 90));
             RECT all = {0, 0, kW, kH}, corner = {0, 0, 20, 20};
             FillRect(h, &all, teal);
             SelectClipRgn(h, nullptr);
             ExcludeClipRect(h, 0, 0, 10, 10);
             FillRect(h, &corner, grey);
             SelectClipRgn(h, nullptr);
             for (HGDIOBJ o : {(HGDIOBJ)ellipse, (HGDIOBJ)square, (HGDIOBJ)both, (HGDIOBJ)red, (HGDIOBJ)black,
                               (HGDIOBJ)teal, (HGDIOBJ)grey})
                 DeleteObject(o);
         }},
        {"anisotropic mapping",
         [](CDC &dc) {
             // The mode has to come first: the extents can be set freely in this mode, while the
             // fixed modes ignore attempts to change them.
             dc.SetMapMode(MM_ANISOTROPIC);
             dc.SetWindowExt(100, 100);
             dc.SetViewportExt(CSize(50, -50));
             dc.SetViewportOrg(4, 60);
             // From here x maps to (x + 10) * 50 / 100 + 4 and y to 60 - y * 50 / 100. The
             // rectangle's corners (10, 10) and (90, 90) land at (14, 55) and (54, 15): the
             // negative extent turns the y axis upwards.
             dc.SetWindowOrg(CPoint(-10, 0));
             dc.Rectangle(10, 10, 90, 90);
             // This offset is in device pixels, not logical units. The origin moves from x = 4 to
             // 24, so the ellipse from 0 to 40 covers 29 to 49 across and 40 to 60 down.
             dc.OffsetViewportOrg(20, 0);
             dc.Ellipse(0, 0, 40, 40);
             dc.SetMapMode(MM_TEXT);
             dc.SetViewportOrg(0, 0);
             dc.SetWindowOrg(0, 0);
         },
         [](HDC h) {
             SetMapMode(h, MM_ANISOTROPIC);
             SetWindowExtEx(h, 100, 100, nullptr);
             SetViewportExtEx(h, 50, -50, nullptr);
             SetViewportOrgEx(h, 4, 60, nullptr);
             SetWindowOrgEx(h, -10, 0, nullptr);
             Rectangle(h, 10, 10, 90, 90);
             OffsetViewportOrgEx(h, 20, 0, nullptr);
             Ellipse(h, 0, 0, 40, 40);
             SetMapMode(h, MM_TEXT);
             SetViewportOrgEx(h, 0, 0, nullptr);
             SetWindowOrgEx(h, 0, 0, nullptr);
         }},
        {"memory context and block transfers",
         [](CDC &dc) {
             CDC mem;
             ASSERT_TRUE(mem.CreateCompatibleDC(&dc));
             CBitmap bitmap;
             // The bitmap is made to match the surface's context, not the memory one. A new memory
             // context holds a 1 by 1 monochrome bitmap, and a bitmap made compatible with it
             // would lose the colours.
             ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 16, 12));
             CBitmap *pOld = mem.SelectObject(&bitmap);
             ASSERT_NE(pOld, nullptr);
             mem.FillSolidRect(0, 0, 16, 12, RGB(10, 200, 30));
             mem.FillSolidRect(4, 4, 6, 4, RGB(250, 0, 250));
             dc.BitBlt(2, 2, 16, 12, &mem, 0, 0, SRCCOPY);
             // The target is three times the source in both directions, so the 16 by 12 picture
             // grows to 48 by 36 without fractional steps.
             dc.StretchBlt(20, 20, 48, 36, &mem, 0, 0, 16, 12, SRCCOPY);
             CBrush brush(RGB(0, 0, 255));
             CBrush *pOldBrush = dc.SelectObject(&brush);
             // PATINVERT combines brush and screen with XOR: blue over white turns into yellow.
             // The strip also crosses the lower left part of the stretched picture, so the result
             // depends on the transfers before it.
             dc.PatBlt(0, 50, 30, 10, PATINVERT);
             dc.SelectObject(pOldBrush);
             // The bitmap is declared after the memory context and is therefore destroyed before
             // it. It has to be taken out here, or it would be deleted while still selected.
             mem.SelectObject(pOld);
         },
         [](HDC h) {
             HDC mem = CreateCompatibleDC(h);
             HBITMAP bitmap = CreateCompatibleBitmap(h, 16, 12);
             HGDIOBJ old = SelectObject(mem, bitmap);
             HBRUSH green = CreateSolidBrush(RGB(10, 200, 30)), pink = CreateSolidBrush(RGB(250, 0, 250));
             // FillSolidRect takes a width and a height, a RECT takes edges: the spot at (4, 4) of
             // size 6 by 4 ends at 10 and 8.
             RECT all = {0, 0, 16, 12}, spot = {4, 4, 10, 8};
             FillRect(mem, &all, green);
             FillRect(mem, &spot, pink);
             BitBlt(h, 2, 2, 16, 12, mem, 0, 0, SRCCOPY);
             StretchBlt(h, 20, 20, 48, 36, mem, 0, 0, 16, 12, SRCCOPY);
             HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
             HGDIOBJ ob = SelectObject(h, blue);
             PatBlt(h, 0, 50, 30, 10, PATINVERT);
             SelectObject(h, ob);
             SelectObject(mem, old);
             DeleteDC(mem);
             for (HGDIOBJ o : {(HGDIOBJ)bitmap, (HGDIOBJ)green, (HGDIOBJ)pink, (HGDIOBJ)blue})
                 DeleteObject(o);
         }},
        {"a restored context draws with what it had before",
         [](CDC &dc) {
             const int nSaved = dc.SaveDC();
             ASSERT_NE(nSaved, 0);
             CPen pen(PS_SOLID, 5, RGB(255, 0, 0));
             CBrush brush(RGB(0, 255, 0));
             dc.SelectObject(&pen);
             dc.SelectObject(&brush);
             dc.SetMapMode(MM_LOMETRIC);
             // Restoring the saved state also takes the red pen and the green brush out of the
             // context, so both can be destroyed at the end of the function without being selected
             // back by hand. Drawing after it must show the default pen, brush and mapping.
             ASSERT_TRUE(dc.RestoreDC(nSaved));
             dc.Rectangle(10, 10, 40, 40);
         },
         [](HDC h) { Rectangle(h, 10, 10, 40, 40); }},
    };
    for (const DrawCase &c : cases) {
        SCOPED_TRACE(c.label);
        // Fresh surfaces for each case keep colours, modes and clipping left over from one drawing
        // out of the next.
        DibSurface viaWrappers(kW, kH), viaSystem(kW, kH);
        c.wrapped(*CDC::FromHandle(viaWrappers.dc()));
        c.plain(viaSystem.dc());
        // Two empty surfaces would agree as well. Checking that the plain version left something
        // other than white keeps a case from passing without having tested anything.
        EXPECT_GT(CountNot(viaSystem, RGB(255, 255, 255)), 0) << "the case draws nothing";
        EXPECT_EQ(FirstDifference(viaWrappers, viaSystem), "");
        // Frees the wrappers made by FromHandle and by the selections. It has to wait until the
        // drawing is over, because the functions hold pointers to them, and it comes before the
        // surfaces and their contexts go away.
        CHandleMapBase::DeleteAllTemp();
    }
}

TEST(GdiDraw, SolidFillsAndThreeDimensionalFrames) {
    DibSurface s(40, 40);
    CDC *pDC = CDC::FromHandle(s.dc());
    CBrush brush(RGB(0, 0, 255));
    CBrush *pOld = pDC->SelectObject(&brush);

    // The right and bottom edges are not part of the rectangle: columns 2 to 5 and rows 2 to 4 are
    // filled, 12 pixels. Counting once over the whole surface and once inside the box shows that
    // none fell outside.
    pDC->FillSolidRect(CRect(2, 2, 6, 5), RGB(9, 8, 7));
    EXPECT_EQ(s.count(RGB(9, 8, 7)), 4 * 3);
    EXPECT_EQ(s.count(RGB(9, 8, 7), 2, 2, 6, 5), 12);
    EXPECT_EQ(pDC->GetCurrentBrush(), &brush) << "a solid fill leaves the selected brush alone";

    // Top and left in the first colour, bottom and right (with both far corners) in
    // the second; the inside untouched.
    pDC->Draw3dRect(10, 10, 20, 15, RGB(255, 0, 0), RGB(0, 128, 0));
    const struct {
        int x, y;
        COLORREF c;
    } expect[] = {{10, 10, RGB(255, 0, 0)},    {28, 10, RGB(255, 0, 0)},     {29, 10, RGB(0, 128, 0)},
                  {10, 23, RGB(255, 0, 0)},    {10, 24, RGB(0, 128, 0)},     {29, 24, RGB(0, 128, 0)},
                  {29, 17, RGB(0, 128, 0)},    {20, 24, RGB(0, 128, 0)},     {15, 15, RGB(255, 255, 255)},
                  {9, 10, RGB(255, 255, 255)}, {30, 10, RGB(255, 255, 255)}, {10, 25, RGB(255, 255, 255)}};
    for (const auto &e : expect) {
        SCOPED_TRACE(testing::Message() << "(" << e.x << "," << e.y << ")");
        EXPECT_EQ(s.pixel(e.x, e.y), e.c);
    }
    // The first colour has 19 pixels in the top row, columns 10 to 28, and 14 in the left column,
    // rows 10 to 23. They share the corner (10, 10), which leaves 19 + 13.
    EXPECT_EQ(s.count(RGB(255, 0, 0)), 19 + 13);
    // The second colour has a full bottom row of 20 and a full right column of 15, less the corner
    // they share.
    EXPECT_EQ(s.count(RGB(0, 128, 0)), 20 + 15 - 1);

    // The brush selected before the fills is what a shape is filled with.
    pDC->SelectStockObject(NULL_PEN);
    pDC->Rectangle(32, 32, 38, 38);
    EXPECT_EQ(s.pixel(34, 34), RGB(0, 0, 255));
    // The blue brush is destroyed before the surface, so it must leave the context first. The null
    // pen can stay selected, as stock objects are not deleted.
    pDC->SelectObject(pOld);
    CHandleMapBase::DeleteAllTemp();
}

TEST(GdiDraw, DragFramesInvertAndEraseThemselves) {
    DibSurface s(80, 80);
    CDC *pDC = CDC::FromHandle(s.dc());
    // A pattern of colours under the frames, to see that inverting twice restores it.
    for (int i = 0; i < 8; ++i)
        pDC->FillSolidRect(i * 10, 0, 10, 80, RGB(i * 30, 255 - i * 30, (i * 70) % 256));
    // A copy of the untouched pattern. The checks below compare against it, either pixel by pixel
    // or over the whole surface.
    DibSurface before(80, 80);
    BitBlt(before.dc(), 0, 0, 80, 80, s.dc(), 0, 0, SRCCOPY);

    CBrush solid(RGB(255, 255, 255));
    const CRect first(10, 10, 50, 40), second(20, 25, 70, 70);
    // With no last rectangle there is nothing to erase, and the call only draws. The band is 3
    // pixels thick, so (11, 11) lies in it. The pattern there is RGB(30, 225, 70), and XOR with
    // white makes it RGB(225, 30, 185).
    pDC->DrawDragRect(first, CSize(3, 3), nullptr, CSize(0, 0), &solid, &solid);
    // White inverts: the band is the negative of what was there, the inside is not.
    EXPECT_EQ(s.pixel(11, 11), RGB(255, 255, 255) ^ before.pixel(11, 11));
    EXPECT_EQ(s.pixel(49, 39), RGB(255, 255, 255) ^ before.pixel(49, 39));
    EXPECT_EQ(s.pixel(30, 25), before.pixel(30, 25));
    EXPECT_EQ(s.pixel(9, 9), before.pixel(9, 9));

    // The last rectangle and its size must be those of the previous call: the old frame disappears
    // by being inverted a second time, and other values would leave traces of it.
    pDC->DrawDragRect(second, CSize(2, 2), first, CSize(3, 3), &solid, &solid);
    EXPECT_EQ(s.pixel(11, 11), before.pixel(11, 11)) << "the old frame is gone";
    // The new band is 2 pixels thick, so it holds columns 20 and 21 and rows 68 and 69 in this
    // corner. The first frame ended at row 40, so what shows here comes from the new one.
    EXPECT_EQ(s.pixel(21, 68), RGB(255, 255, 255) ^ before.pixel(21, 68)) << "the new one is there";

    // An empty size erases the last frame and draws none; a halftone brush (the
    // default) inverts every other pixel.
    pDC->DrawDragRect(second, CSize(0, 0), second, CSize(2, 2), &solid, &solid);
    EXPECT_EQ(FirstDifference(s, before), "");
    pDC->DrawDragRect(first, CSize(2, 2), nullptr, CSize(0, 0));
    EXPECT_NE(FirstDifference(s, before), "");
    // Repeats the same call, again without a last rectangle, so it is a second drawing instead of
    // an erasure. The surface comes back because the halftone pattern falls on the same pixels
    // both times.
    pDC->DrawDragRect(first, CSize(2, 2), nullptr, CSize(0, 0));
    EXPECT_EQ(FirstDifference(s, before), "");
    CHandleMapBase::DeleteAllTemp();
}

TEST(GdiObjects, SelectionAnswersThePreviousObject) {
    DibSurface s(8, 8);
    CDC *pDC = CDC::FromHandle(s.dc());
    CPen red(PS_SOLID, 1, RGB(255, 0, 0)), blue(PS_SOLID, 1, RGB(0, 0, 255));

    CPen *pFirst = pDC->SelectObject(&red);
    ASSERT_NE(pFirst, nullptr);
    EXPECT_TRUE(pFirst->IsKindOf(RUNTIME_CLASS(CPen))) << "a wrapper of the pen's own class";
    EXPECT_EQ(pFirst->m_hObject, GetStockObject(BLACK_PEN));
    EXPECT_EQ(pDC->SelectObject(&blue), &red) << "an owned pen comes back as its object";
    EXPECT_EQ(pDC->GetCurrentPen(), &blue);
    // The cast picks the CPen overload, which a bare nullptr could not do. The check that follows
    // shows that the blue pen stays selected.
    EXPECT_EQ(pDC->SelectObject(static_cast<CPen *>(nullptr)), nullptr) << "nothing selected for null";
    EXPECT_EQ(GetCurrentObject(s.dc(), OBJ_PEN), blue.m_hObject);
    // pFirst is a temporary wrapper and still usable, since no temporaries have been freed since
    // it was answered. Selecting it also frees the blue pen from the context before that pen is
    // destroyed.
    EXPECT_EQ(pDC->SelectObject(pFirst), &blue);
    EXPECT_EQ(GetCurrentObject(s.dc(), OBJ_PEN), GetStockObject(BLACK_PEN));

    // The same for fonts, bitmaps and stock objects.
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(100, "Arial"));
    CFont *pOldFont = pDC->SelectObject(&font);
    ASSERT_NE(pOldFont, nullptr);
    EXPECT_TRUE(pOldFont->IsKindOf(RUNTIME_CLASS(CFont)));
    EXPECT_EQ(pDC->GetCurrentFont(), &font);
    CString face;
    EXPECT_GT(pDC->GetTextFace(face), 0);
    // The system may substitute another font when the requested one is not installed, so the name
    // is compared with the system's answer and not with the name asked for.
    char sysFace[LF_FACESIZE] = {};
    GetTextFaceA(s.dc(), LF_FACESIZE, sysFace);
    EXPECT_EQ(face, CString(sysFace)) << "the face the system chose for the font";
    EXPECT_EQ(pDC->SelectObject(pOldFont), &font);

    CGdiObject *pOld = pDC->SelectStockObject(WHITE_BRUSH);
    ASSERT_NE(pOld, nullptr);
    EXPECT_TRUE(pOld->IsKindOf(RUNTIME_CLASS(CBrush)));
    EXPECT_EQ(pDC->GetCurrentBrush()->m_hObject, GetStockObject(WHITE_BRUSH));
    pDC->SelectObject(pOld);

    // The surface's bitmap belongs to no wrapper object, so this answers a temporary one. Its
    // measures are those of the 8 by 8 surface, at 32 bits a pixel.
    CBitmap *pDib = pDC->GetCurrentBitmap();
    ASSERT_NE(pDib, nullptr);
    BITMAP bm;
    ASSERT_NE(pDib->GetBitmap(&bm), 0);
    EXPECT_EQ(bm.bmWidth, 8);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    CHandleMapBase::DeleteAllTemp();
}

TEST(GdiObjects, HandleMapsGiveOwnersAndTemporaryWrappers) {
    // A handle nobody owns gets a temporary wrapper of its kind, the same one until
    // the temporaries are freed, and freeing them leaves the handle alone.
    HPEN hPen = CreatePen(PS_SOLID, 2, RGB(1, 2, 3));
    HBRUSH hBrush = CreateSolidBrush(RGB(4, 5, 6));
    HFONT hFont = CreateFontA(12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    HBITMAP hBitmap = CreateBitmap(4, 4, 1, 1, nullptr);
    LOGPALETTE lp = {0x300, 1, {{1, 2, 3, 0}}};
    HPALETTE hPalette = CreatePalette(&lp);
    HRGN hRgn = CreateRectRgn(0, 0, 5, 5);
    const struct {
        HGDIOBJ h;
        CRuntimeClass *pClass;
    } kinds[] = {{hPen, RUNTIME_CLASS(CPen)},         {hBrush, RUNTIME_CLASS(CBrush)},
                 {hFont, RUNTIME_CLASS(CFont)},       {hBitmap, RUNTIME_CLASS(CBitmap)},
                 {hPalette, RUNTIME_CLASS(CPalette)}, {hRgn, RUNTIME_CLASS(CRgn)}};
    // Asking twice while the temporaries live must give the same pointer. The exact class is
    // checked because the kind has to be found from the handle alone.
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.pClass->m_lpszClassName);
        CGdiObject *p = CGdiObject::FromHandle(k.h);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(IsExactClass(p, k.pClass));
        EXPECT_EQ(p->m_hObject, k.h);
        EXPECT_EQ(CGdiObject::FromHandle(k.h), p);
    }
    EXPECT_EQ(CGdiObject::FromHandle(nullptr), nullptr);
    CHandleMapBase::DeleteAllTemp();
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.pClass->m_lpszClassName);
        EXPECT_NE(GetObjectType(k.h), 0u) << "freeing a temporary keeps its handle";
    }

    // An owner answers for its handle while it owns it; a detached handle is no
    // longer freed by the object.
    {
        CPen owner;
        ASSERT_TRUE(owner.Attach(hPen));
        // The refused handle is not taken over: the brush still has no owner and can be attached
        // to another object further down.
        EXPECT_FALSE(owner.Attach(hBrush)) << "an object holds one handle";
        EXPECT_EQ(CPen::FromHandle(hPen), &owner);
        EXPECT_EQ(owner.Detach(), hPen);
        // Once detached, the pen is unowned again, and asking for it gives a temporary wrapper in
        // place of the former owner.
        EXPECT_NE(CPen::FromHandle(hPen), &owner);
        EXPECT_FALSE(owner.DeleteObject()) << "nothing to delete";
    }
    EXPECT_EQ(GetObjectType(hPen), static_cast<DWORD>(OBJ_PEN));
    {
        CBrush owner;
        ASSERT_TRUE(owner.Attach(hBrush));
    }
    EXPECT_EQ(GetObjectType(hBrush), 0u) << "the owner deleted its brush";

    // A temporary wrapper whose user deleted the handle is not handed out again with
    // a stale handle.
    CGdiObject *pTemp = CGdiObject::FromHandle(hRgn);
    EXPECT_TRUE(pTemp->DeleteObject());
    // The system may give the new region the handle value of the one just deleted. A wrapper left
    // in the map under that value would then be found again, so the answer must hold the new
    // handle.
    HRGN hAgain = CreateRectRgn(1, 1, 2, 2);
    CGdiObject *pAgain = CGdiObject::FromHandle(hAgain);
    EXPECT_EQ(pAgain->m_hObject, hAgain);
    DeleteObject(hAgain);

    // The same for device contexts: temporaries keep the context, owners delete it.
    HDC hDC = CreateCompatibleDC(nullptr);
    CDC *pDC = CDC::FromHandle(hDC);
    ASSERT_NE(pDC, nullptr);
    EXPECT_EQ(pDC->m_hDC, hDC);
    EXPECT_EQ(pDC->m_hAttribDC, hDC);
    EXPECT_EQ(CDC::FromHandle(hDC), pDC);
    // Frees the temporary device context wrapper too, so pDC must not be used after this line. The
    // handle itself lives on until its owner is destroyed below.
    AfxDeleteTempGdiObjects();
    EXPECT_EQ(GetObjectType(hDC), static_cast<DWORD>(OBJ_MEMDC));
    {
        CDC owner;
        ASSERT_TRUE(owner.Attach(hDC));
        EXPECT_EQ(CDC::FromHandle(hDC), &owner);
    }
    EXPECT_EQ(GetObjectType(hDC), 0u);

    // The brush, the regions and the device context are missing here because they were deleted on
    // the way. These four handles have no owner left, so they are deleted directly.
    for (HGDIOBJ h : {(HGDIOBJ)hPen, (HGDIOBJ)hFont, (HGDIOBJ)hBitmap, (HGDIOBJ)hPalette}) DeleteObject(h);
    CHandleMapBase::DeleteAllTemp();
}

TEST(GdiObjects, CreationAndQueries) {
    CPen pen;
    ASSERT_TRUE(pen.CreatePen(PS_DOT, 1, RGB(1, 2, 3)));
    HGDIOBJ hFirst = pen.m_hObject;
    // The refusal leaves the first pen in place. Replacing the handle without deleting it would
    // lose the old pen.
    EXPECT_FALSE(pen.CreatePen(PS_SOLID, 4, RGB(9, 9, 9))) << "a second creation is refused";
    EXPECT_EQ(pen.m_hObject, hFirst);
    LOGPEN lp;
    ASSERT_NE(pen.GetLogPen(&lp), 0);
    EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_DOT));
    EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));

    LOGBRUSH lb = {BS_SOLID, RGB(7, 8, 9), 0};
    CPen geometric(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, 6, &lb);
    EXTLOGPEN elp;
    ASSERT_NE(geometric.GetExtLogPen(&elp), 0);
    EXPECT_EQ(elp.elpWidth, 6u);
    EXPECT_EQ(elp.elpColor, RGB(7, 8, 9));

    CBrush hatch(HS_CROSS, RGB(5, 6, 7));
    LOGBRUSH got;
    ASSERT_NE(hatch.GetLogBrush(&got), 0);
    EXPECT_EQ(got.lbStyle, static_cast<UINT>(BS_HATCHED));
    EXPECT_EQ(got.lbHatch, static_cast<ULONG_PTR>(HS_CROSS));
    CBrush none;
    EXPECT_FALSE(none.CreatePatternBrush(nullptr));
    // The cast chooses the overload that takes a pointer to the packed bitmap.
    EXPECT_FALSE(none.CreateDIBPatternBrush(static_cast<const void *>(nullptr), DIB_RGB_COLORS));
    EXPECT_EQ(none.m_hObject, nullptr);

    CBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadBitmap(401));
    BITMAP bm;
    ASSERT_NE(bitmap.GetBitmap(&bm), 0);
    EXPECT_EQ(bm.bmWidth, 20);
    EXPECT_EQ(bm.bmHeight, 14);
    CBitmap missing;
    EXPECT_FALSE(missing.LoadBitmap(4711));
    EXPECT_EQ(missing.m_hObject, nullptr);
    CBitmap mono;
    // Rows of such a bitmap are padded to 16 bits. Eight monochrome pixels need one byte, so a row
    // takes two, and two rows take the 4 bytes read back. Bytes 1 and 3 are padding and are not
    // compared.
    const BYTE bits[] = {0xF0, 0, 0x0F, 0};
    ASSERT_TRUE(mono.CreateBitmap(8, 2, 1, 1, bits));
    BYTE back[4] = {};
    EXPECT_EQ(mono.GetBitmapBits(sizeof back, back), 4u);
    EXPECT_EQ(back[0], 0xF0);
    EXPECT_EQ(back[2], 0x0F);
    mono.SetBitmapDimension(30, 40);
    EXPECT_EQ(mono.GetBitmapDimension(), CSize(30, 40));
    EXPECT_FALSE(bitmap.CreateCompatibleBitmap(nullptr, 4, 4));

    // LOGPALETTE ends in an array of one entry. The two entries placed right after it continue
    // that array, so that the count of 3 in the header matches what lies in memory.
    struct {
        LOGPALETTE lp;
        PALETTEENTRY more[2];
    } pal = {{0x300, 3, {{255, 0, 0, 0}}}, {{0, 255, 0, 0}, {0, 0, 255, 0}}};
    CPalette palette;
    ASSERT_TRUE(palette.CreatePalette(&pal.lp));
    EXPECT_EQ(palette.GetEntryCount(), 3);
    EXPECT_EQ(palette.GetNearestPaletteIndex(RGB(10, 240, 20)), 1u);
    // Growing the palette keeps the entries it had: the third one, read back below, is still blue.
    ASSERT_TRUE(palette.ResizePalette(5));
    EXPECT_EQ(palette.GetEntryCount(), 5);
    PALETTEENTRY pe[3];
    EXPECT_EQ(palette.GetPaletteEntries(0, 3, pe), 3u);
    EXPECT_EQ(pe[2].peBlue, 255);

    CRgn a, b, c;
    ASSERT_TRUE(a.CreateRectRgn(0, 0, 10, 10));
    ASSERT_TRUE(b.CreateRectRgnIndirect(CRect(5, 5, 20, 20)));
    ASSERT_TRUE(c.CreateRectRgn(0, 0, 0, 0));
    // The two squares overlap from (5, 5) to (10, 10). So (7, 7) is inside the result, while (2,
    // 2) belongs to the first square alone.
    EXPECT_EQ(c.CombineRgn(&a, &b, RGN_AND), SIMPLEREGION);
    CRect box;
    EXPECT_EQ(c.GetRgnBox(&box), SIMPLEREGION);
    EXPECT_EQ(box, CRect(5, 5, 10, 10));
    EXPECT_TRUE(c.PtInRegion(CPoint(7, 7)));
    EXPECT_FALSE(c.PtInRegion(2, 2));
    EXPECT_EQ(c.CombineRgn(&a, nullptr, RGN_OR), ERROR) << "a missing operand is an error";
    EXPECT_EQ(c.CopyRgn(&a), SIMPLEREGION);
    EXPECT_TRUE(c.EqualRgn(&a));
    // Moved 3 to the right, the region covers columns 3 to 12. The small rectangle at column 11
    // tested below is inside only after the move.
    EXPECT_EQ(c.OffsetRgn(CPoint(3, 0)), SIMPLEREGION);
    EXPECT_FALSE(c.EqualRgn(&a));
    EXPECT_TRUE(c.RectInRegion(CRect(11, 1, 12, 2)));
    c.SetRectRgn(CRect(1, 2, 3, 4));
    c.GetRgnBox(&box);
    EXPECT_EQ(box, CRect(1, 2, 3, 4));
    const POINT tri[] = {{0, 0}, {10, 0}, {0, 10}};
    CRgn poly;
    ASSERT_TRUE(poly.CreatePolygonRgn(tri, 3, ALTERNATE));
    // The long side of the triangle runs where x + y = 10. The point (2, 2) adds up to 4 and is
    // inside; (8, 8) adds up to 16 and is outside, though within the bounding box.
    EXPECT_TRUE(poly.PtInRegion(2, 2));
    EXPECT_FALSE(poly.PtInRegion(8, 8));
    // Without a buffer the call answers the number of bytes needed; the second call fills a buffer
    // of that size. The null transform given to CreateFromData leaves the shape as it is, so the
    // copy must equal the original.
    std::vector<BYTE> data(static_cast<size_t>(poly.GetRegionData(nullptr, 0)));
    ASSERT_FALSE(data.empty());
    ASSERT_EQ(poly.GetRegionData(reinterpret_cast<RGNDATA *>(data.data()), static_cast<int>(data.size())),
              static_cast<int>(data.size()));
    CRgn copy;
    ASSERT_TRUE(copy.CreateFromData(nullptr, static_cast<int>(data.size()),
                                    reinterpret_cast<RGNDATA *>(data.data())));
    EXPECT_TRUE(copy.EqualRgn(&poly));

    CRgn unset;
    EXPECT_EQ(unset.GetRgnBox(&box), ERROR);
    EXPECT_FALSE(unset.PtInRegion(0, 0));
}

TEST(GdiObjects, PointFontsAndSizeConversions) {
    DibSurface s(8, 8);
    CDC *pDC = CDC::FromHandle(s.dc());
    const int dpi = GetDeviceCaps(s.dc(), LOGPIXELSY);
    ASSERT_GT(dpi, 0);

    // 12 points is 12/72 inch: that many pixels at the device's resolution, and
    // 42.3 tenths of a millimetre in MM_LOMETRIC; always a character height.
    const struct {
        int mapMode;
        int expectLow, expectHigh;
    } fonts[] = {{MM_TEXT, -MulDiv(dpi, 12, 72), -MulDiv(dpi, 12, 72)}, {MM_LOMETRIC, -43, -42}};
    // The order of the table matters: the last entry leaves the context in MM_LOMETRIC, and the
    // size conversions after the loop rely on it.
    for (const auto &f : fonts) {
        SCOPED_TRACE(f.mapMode);
        pDC->SetMapMode(f.mapMode);
        CFont font;
        ASSERT_TRUE(font.CreatePointFont(120, "Arial", pDC));
        LOGFONTA lf;
        ASSERT_NE(font.GetLogFont(&lf), 0);
        EXPECT_GE(lf.lfHeight, f.expectLow);
        EXPECT_LE(lf.lfHeight, f.expectHigh);
        EXPECT_STREQ(lf.lfFaceName, "Arial");
    }

    // Sizes keep their sign and are measured, not placed: MM_LOMETRIC turns the y
    // axis over, a size stays positive.
    // (The metric modes go by the device's size in millimetres, which may round.)
    CSize size(254, 254);
    // In MM_LOMETRIC a unit is a tenth of a millimetre, so 254 units are 25.4 mm, one inch, which
    // is dpi pixels.
    pDC->LPtoDP(&size);
    EXPECT_NEAR(size.cx, dpi, 1) << "254 tenths of a millimetre are an inch";
    EXPECT_NEAR(size.cy, dpi, 1) << "a positive size";
    pDC->DPtoLP(&size);
    EXPECT_NEAR(size.cx, 254, 3);
    EXPECT_NEAR(size.cy, 254, 3);
    CSize negative(-254, 0);
    pDC->LPtoDP(&negative);
    EXPECT_NEAR(negative.cx, -dpi, 1);
    EXPECT_EQ(negative.cy, 0);
    pDC->SetMapMode(MM_TEXT);

    CSize himetric(dpi, 2 * dpi);
    // HIMETRIC counts hundredths of a millimetre, 2540 to the inch. As many pixels as the device
    // has per inch give 2540, twice as many give 5080, and both convert back without loss.
    pDC->DPtoHIMETRIC(&himetric);
    EXPECT_EQ(himetric, CSize(2540, 5080));
    pDC->HIMETRICtoDP(&himetric);
    EXPECT_EQ(himetric, CSize(dpi, 2 * dpi));
    pDC->SetMapMode(MM_LOMETRIC);
    CSize lo(100, 100);
    pDC->LPtoHIMETRIC(&lo);
    // 100 tenths of a millimetre are 10 mm, or 1000 hundredths. The margin of 30 allows for the
    // rounded device size that the metric modes work with.
    EXPECT_NEAR(lo.cx, 1000, 30) << "one centimetre";
    pDC->HIMETRICtoLP(&lo);
    EXPECT_NEAR(lo.cx, 100, 3);
    pDC->SetMapMode(MM_TEXT);

    // The text extent is the system's.
    SIZE sys;
    GetTextExtentPoint32A(s.dc(), "Hello", 5, &sys);
    EXPECT_EQ(pDC->GetTextExtent(CString("Hello")), CSize(sys));
    EXPECT_EQ(pDC->GetTextExtent("Hello", -1), CSize(sys)) << "-1 measures up to the terminator";
    EXPECT_EQ(pDC->GetTextExtent(nullptr, 3), CSize(0, 0));
    CHandleMapBase::DeleteAllTemp();
}

/* ==== Metafile contexts ================================================================== */

/* The records of a Windows metafile, read from its bytes by the file format: an
 * 18-byte header, then records of a 32-bit size in words, a 16-bit function and
 * 16-bit parameters, ending with function 0. */
struct WmfRecord {
    // The META_ value that names the recorded call; 0 marks the end record.
    uint16_t function;
    std::vector<int16_t> params;
};

// Answers the records in file order with the end record last, or an empty list when the bytes
// cannot be read. On a damaged record it stops and answers what it has read so far. The metafile
// stays the caller's to delete.
std::vector<WmfRecord> ReadWmf(HMETAFILE hmf) {
    std::vector<WmfRecord> records;
    // With no buffer given, the call answers the size in bytes; the second call must then deliver
    // just that many.
    const UINT n = GetMetaFileBitsEx(hmf, 0, nullptr);
    std::vector<uint8_t> bytes(n);
    if (n == 0 || GetMetaFileBitsEx(hmf, n, bytes.data()) != n) return records;
    size_t pos = static_cast<size_t>(bytes[2] | (bytes[3] << 8)) * 2;  // header size in words
    // Six bytes, the size and the function, are the least a record can have, so both can be read
    // here. They are copied out with memcpy because records begin at even offsets, such as 18,
    // which need not suit a 32-bit read.
    while (pos + 6 <= bytes.size()) {
        uint32_t words;
        uint16_t function;
        std::memcpy(&words, &bytes[pos], 4);
        std::memcpy(&function, &bytes[pos + 4], 2);
        // A size below 3 words is less than the record's own head. It would make words - 3 wrap
        // round to a huge count, and a size of 0 would never move on. The second test stops a
        // record that reaches past the end.
        if (words < 3 || pos + words * 2 > bytes.size()) break;
        WmfRecord r;
        r.function = function;
        // The size counts the three words of the head, so a rectangle record of 7 words has 4
        // parameters.
        for (size_t i = 0; i < words - 3; ++i) {
            int16_t v;
            std::memcpy(&v, &bytes[pos + 6 + 2 * i], 2);
            r.params.push_back(v);
        }
        records.push_back(r);
        if (function == 0) break;
        pos += words * 2;
    }
    return records;
}

// Draws on any kind of context, recording ones included. DrawSamplePlain must make the same calls
// in the same order, because their pixels are compared, and the metafile tests check the
// coordinates and colours used here.
void DrawSample(CDC &dc) {
    CPen pen(PS_SOLID, 2, RGB(0, 0, 200));
    CBrush brush(RGB(250, 200, 0));
    CPen *pOldPen = dc.SelectObject(&pen);
    CBrush *pOldBrush = dc.SelectObject(&brush);
    dc.Rectangle(4, 6, 40, 30);
    dc.Ellipse(30, 20, 66, 60);
    dc.MoveTo(0, 63);
    dc.LineTo(71, 0);
    dc.SetTextColor(RGB(200, 0, 0));
    dc.SetBkMode(TRANSPARENT);
    dc.TextOut(6, 40, CString("Wm"));
    // A context that only records may have no previous object to answer, and then there is nothing
    // to select back.
    if (pOldPen != nullptr) dc.SelectObject(pOldPen);
    if (pOldBrush != nullptr) dc.SelectObject(pOldBrush);
}

void DrawSamplePlain(HDC h) {
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 0, 200));
    HBRUSH brush = CreateSolidBrush(RGB(250, 200, 0));
    HGDIOBJ op = SelectObject(h, pen), ob = SelectObject(h, brush);
    Rectangle(h, 4, 6, 40, 30);
    Ellipse(h, 30, 20, 66, 60);
    MoveToEx(h, 0, 63, nullptr);
    LineTo(h, 71, 0);
    SetTextColor(h, RGB(200, 0, 0));
    SetBkMode(h, TRANSPARENT);
    TextOutA(h, 6, 40, "Wm", 2);
    SelectObject(h, op);
    SelectObject(h, ob);
    DeleteObject(pen);
    DeleteObject(brush);
}

TEST(MetaFileDC, WindowsMetafileRecordsAndPlaysBack) {
    CMetaFileDC mf;
    ASSERT_TRUE(mf.Create());
    EXPECT_FALSE(mf.Create()) << "one metafile at a time";
    EXPECT_EQ(mf.m_hAttribDC, nullptr) << "no attribute context until one is given";
    DrawSample(mf);
    // Asking for the wrong kind answers null and leaves the recording open, so Close on the next
    // line still gets the metafile.
    EXPECT_EQ(mf.CloseEnhanced(), nullptr) << "not an enhanced metafile";
    // Close hands the metafile over: the context object is empty afterwards, and the caller has to
    // delete the handle.
    HMETAFILE hmf = mf.Close();
    ASSERT_NE(hmf, nullptr);
    EXPECT_EQ(mf.m_hDC, nullptr);

    const std::vector<WmfRecord> records = ReadWmf(hmf);
    bool sawRectangle = false, sawEllipse = false, sawBrush = false, sawPen = false;
    for (const WmfRecord &r : records) {
        if (r.function == META_RECTANGLE) {
            sawRectangle = true;
            ASSERT_EQ(r.params.size(), 4u);  // bottom, right, top, left
            EXPECT_EQ(r.params[0], 30);
            EXPECT_EQ(r.params[1], 40);
            EXPECT_EQ(r.params[2], 6);
            EXPECT_EQ(r.params[3], 4);
        }
        if (r.function == META_ELLIPSE) sawEllipse = true;
        if (r.function == META_CREATEBRUSHINDIRECT) sawBrush = true;
        if (r.function == META_CREATEPENINDIRECT) sawPen = true;
    }
    EXPECT_TRUE(sawRectangle && sawEllipse && sawBrush && sawPen);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().function, 0) << "the end record";

    // Played back, it draws what the plain calls draw.
    DibSurface played(kW, kH), plain(kW, kH);
    // Both surfaces have the default mapping, so recorded coordinates are pixels and the playback
    // can be compared without any tolerance.
    ASSERT_TRUE(CDC::FromHandle(played.dc())->PlayMetaFile(hmf));
    DrawSamplePlain(plain.dc());
    EXPECT_EQ(FirstDifference(played, plain), "");
    DeleteMetaFile(hmf);
    CHandleMapBase::DeleteAllTemp();
}

TEST(MetaFileDC, AttributeContextAnswersQueriesOfAWindowsMetafile) {
    DibSurface reference(8, 8);
    CMetaFileDC mf;
    ASSERT_TRUE(mf.Create());
    mf.SetAttribDC(reference.dc());
    LOGFONTA lf = {};
    lf.lfHeight = -30;
    std::strcpy(lf.lfFaceName, "Arial");
    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    mf.SelectObject(&font);
    EXPECT_EQ(GetCurrentObject(reference.dc(), OBJ_FONT), font.m_hObject) << "selections reach both";

    // The expected extent is measured in a separate memory context, so it does not depend on the
    // metafile's attribute context being set up correctly.
    HDC hMeasure = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(hMeasure, font.m_hObject);
    SIZE expected;
    GetTextExtentPoint32A(hMeasure, "Extent", 6, &expected);
    SelectObject(hMeasure, old);
    DeleteDC(hMeasure);
    EXPECT_EQ(mf.GetTextExtent(CString("Extent")), CSize(expected));

    mf.SetMapMode(MM_LOMETRIC);
    EXPECT_EQ(mf.GetMapMode(), MM_LOMETRIC);
    EXPECT_EQ(GetMapMode(reference.dc()), MM_LOMETRIC);
    mf.SetMapMode(MM_TEXT);
    mf.MoveTo(5, 6);
    mf.LineTo(20, 21);
    // A Windows metafile context cannot be asked for its position. The answer comes from the
    // attribute context, which therefore has to follow the moves and lines as well.
    EXPECT_EQ(mf.GetCurrentPosition(), CPoint(20, 21)) << "the position follows the drawing";

    // The selection above also put the font into the reference context. The font is destroyed
    // before that surface, so it is taken out here first.
    SelectObject(reference.dc(), GetStockObject(SYSTEM_FONT));
    mf.ReleaseAttribDC();
    HMETAFILE hmf = mf.Close();
    ASSERT_NE(hmf, nullptr);
    DeleteMetaFile(hmf);
}

// Called once per record by EnumEnhMetaFile. lParam carries the address of the caller's vector;
// the copies put into it are allocated with malloc, and the caller must free them.
int CALLBACK CollectEmfRecord(HDC, HANDLETABLE *, const ENHMETARECORD *pRecord, int, LPARAM lParam) {
    auto *pTypes = reinterpret_cast<std::vector<const ENHMETARECORD *> *>(lParam);
    // Copied: the record lives only during the call.
    auto *pCopy = static_cast<ENHMETARECORD *>(std::malloc(pRecord->nSize));
    // Records differ in length, so nSize bytes are copied and not the size of the structure, which
    // covers just the common start.
    std::memcpy(pCopy, pRecord, pRecord->nSize);
    pTypes->push_back(pCopy);
    // A nonzero answer continues the enumeration; 0 would end it after this record.
    return 1;
}

TEST(MetaFileDC, EnhancedMetafileRecordsAndPlaysBack) {
    CMetaFileDC emf;
    // The description holds two strings, each with its own terminator, and ends with an extra
    // null. That last one is the terminator the compiler adds to the literal.
    ASSERT_TRUE(emf.CreateEnhanced(nullptr, nullptr, nullptr, "Sample\0Test\0"));
    EXPECT_NE(emf.m_hAttribDC, nullptr) << "an enhanced metafile answers its own queries";
    EXPECT_GT(emf.GetDeviceCaps(LOGPIXELSX), 0);
    DrawSample(emf);
    EXPECT_EQ(emf.Close(), nullptr) << "not a Windows metafile";
    HENHMETAFILE hemf = emf.CloseEnhanced();
    ASSERT_NE(hemf, nullptr);

    std::vector<const ENHMETARECORD *> records;
    // No device context is needed, because the callback collects the records and does not play
    // them.
    EnumEnhMetaFile(nullptr, hemf, &CollectEmfRecord, &records, nullptr);
    bool sawRectangle = false, sawText = false, sawPen = false, sawBrush = false;
    for (const ENHMETARECORD *r : records) {
        if (r->iType == EMR_RECTANGLE) {
            sawRectangle = true;
            const auto *rect = reinterpret_cast<const EMRRECTANGLE *>(r);
            EXPECT_EQ(rect->rclBox.left, 4);
            EXPECT_EQ(rect->rclBox.top, 6);
            // The record keeps the box inclusive-inclusive.
            EXPECT_EQ(rect->rclBox.right, 39);
            EXPECT_EQ(rect->rclBox.bottom, 29);
        }
        // Text written through the ANSI call may be recorded in its wide form, so either record
        // counts.
        if (r->iType == EMR_EXTTEXTOUTA || r->iType == EMR_EXTTEXTOUTW) sawText = true;
        if (r->iType == EMR_CREATEPEN || r->iType == EMR_EXTCREATEPEN) sawPen = true;
        if (r->iType == EMR_CREATEBRUSHINDIRECT) sawBrush = true;
    }
    EXPECT_TRUE(sawRectangle && sawText && sawPen && sawBrush);
    for (const ENHMETARECORD *r : records) std::free(const_cast<ENHMETARECORD *>(r));

    // Played into the rectangle its picture covers, the shapes land where drawn.
    ENHMETAHEADER header;
    ASSERT_NE(GetEnhMetaFileHeader(hemf, sizeof header, &header), 0u);
    // The bounds in the header include their last column and row, while a CRect ends one past
    // them. Without the + 1 the picture would be squeezed by a pixel each way.
    CRect bounds(header.rclBounds.left, header.rclBounds.top, header.rclBounds.right + 1,
                 header.rclBounds.bottom + 1);
    DibSurface played(kW, kH);
    ASSERT_TRUE(CDC::FromHandle(played.dc())->PlayMetaFile(hemf, bounds));
    // The points checked lie well inside the shapes and away from the line and the text. The
    // ellipse, for example, has its centre at (48, 40) and reaches 20 down, so (48, 50) is halfway
    // to its edge.
    EXPECT_EQ(played.pixel(20, 18), RGB(250, 200, 0)) << "inside the rectangle";
    EXPECT_EQ(played.pixel(48, 50), RGB(250, 200, 0)) << "inside the ellipse";
    EXPECT_EQ(played.pixel(2, 2), RGB(255, 255, 255));
    DeleteEnhMetaFile(hemf);
    CHandleMapBase::DeleteAllTemp();
}

TEST(MetaFileDC, MetafilesOnDiskAndUnclosedContexts) {
    // Files left by an earlier run would let the later opening succeed even if nothing had been
    // written.
    DeleteFileA("sample.wmf");
    DeleteFileA("sample.emf");
    {
        CMetaFileDC mf;
        ASSERT_TRUE(mf.Create("sample.wmf"));
        DrawSample(mf);
        // For a metafile on disk, deleting the handle gives up the access to it and keeps the
        // file, which is opened again below.
        DeleteMetaFile(mf.Close());
        CMetaFileDC emf;
        ASSERT_TRUE(emf.CreateEnhanced(nullptr, "sample.emf", nullptr, nullptr));
        DrawSample(emf);
        DeleteEnhMetaFile(emf.CloseEnhanced());
    }
    HMETAFILE hmf = GetMetaFileA("sample.wmf");
    ASSERT_NE(hmf, nullptr);
    EXPECT_GT(ReadWmf(hmf).size(), 5u);
    DeleteMetaFile(hmf);
    HENHMETAFILE hemf = GetEnhMetaFileA("sample.emf");
    ASSERT_NE(hemf, nullptr);
    DeleteEnhMetaFile(hemf);

    // A context still open when its object goes is closed and its metafile freed.
    CMetaFileDC *pOpen = new CMetaFileDC;
    ASSERT_TRUE(pOpen->CreateEnhanced(nullptr, nullptr, nullptr, nullptr));
    // The handle is noted first, because the object cannot be asked once it is deleted.
    HDC hOpen = pOpen->m_hDC;
    EXPECT_EQ(CDC::FromHandle(hOpen), pOpen);
    delete pOpen;
    // The handle is no longer valid here and serves as a lookup key. Getting a plain CDC instead
    // of the deleted CMetaFileDC shows that its entry was removed; otherwise the map would answer
    // a dangling pointer.
    EXPECT_TRUE(IsExactClass(CDC::FromHandle(hOpen), RUNTIME_CLASS(CDC)))
        << "the map forgot the closed context";
    CHandleMapBase::DeleteAllTemp();
}

/* ==== Menus ============================================================================== */

TEST(Menu, BuildQueryAndChangeItems) {
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    EXPECT_FALSE(menu.CreateMenu()) << "one menu at a time";
    ASSERT_TRUE(menu.AppendMenu(MF_STRING, 10, "&First"));
    ASSERT_TRUE(menu.AppendMenu(MF_SEPARATOR));
    ASSERT_TRUE(menu.AppendMenu(MF_STRING | MF_CHECKED, 11, "Second"));
    // Inserted in front, so the order is now Zero (9), First (10), the separator and Second (11).
    // The checks by position below count on it.
    ASSERT_TRUE(menu.InsertMenu(0, MF_BYPOSITION | MF_STRING, 9, "Zero"));
    EXPECT_EQ(menu.GetMenuItemCount(), 4);
    EXPECT_EQ(menu.GetMenuItemID(0), 9u);
    EXPECT_EQ(menu.GetMenuItemID(2), 0u) << "a separator";

    CString text;
    // The length includes the ampersand that marks the access key: "&First" has 6 characters.
    EXPECT_EQ(menu.GetMenuString(10, text, MF_BYCOMMAND), 6);
    EXPECT_EQ(text, CString("&First"));
    char buf[4];
    // The buffer size includes the terminator, so 4 bytes hold 3 characters, and the answer is the
    // number copied, not the full length.
    EXPECT_EQ(menu.GetMenuString(10, buf, sizeof buf, MF_BYCOMMAND), 3) << "cut to the buffer";
    EXPECT_STREQ(buf, "&Fi");
    EXPECT_EQ(menu.GetMenuString(99, text, MF_BYCOMMAND), 0);
    // A failed query empties the string, so the text of the earlier call cannot be mistaken for an
    // answer.
    EXPECT_TRUE(text.IsEmpty());

    // The answer is the state before the call: the item was added checked, so MF_CHECKED comes
    // back although it is now cleared. EnableMenuItem below answers in the same way.
    EXPECT_EQ(menu.CheckMenuItem(11, MF_BYCOMMAND | MF_UNCHECKED), static_cast<UINT>(MF_CHECKED));
    EXPECT_EQ(menu.GetMenuState(11, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_EQ(menu.CheckMenuItem(99, MF_BYCOMMAND | MF_CHECKED), 0xFFFFFFFFu) << "no such item";
    EXPECT_EQ(menu.EnableMenuItem(10, MF_BYCOMMAND | MF_GRAYED), static_cast<UINT>(MF_ENABLED));
    EXPECT_NE(menu.GetMenuState(10, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_TRUE(menu.CheckMenuRadioItem(9, 11, 11, MF_BYCOMMAND));
    EXPECT_NE(menu.GetMenuState(11, MF_BYCOMMAND) & MF_CHECKED, 0u);
    // Replaces the item in its place and gives it a new number: position 0 now answers to 12, and
    // 9 no longer exists.
    ASSERT_TRUE(menu.ModifyMenu(9, MF_BYCOMMAND | MF_STRING, 12, "Renamed"));
    EXPECT_EQ(menu.GetMenuItemID(0), 12u);
    EXPECT_TRUE(menu.SetDefaultItem(12));
    EXPECT_EQ(menu.GetDefaultItem(0), 12u);
    ASSERT_TRUE(menu.RemoveMenu(1, MF_BYPOSITION));
    EXPECT_EQ(menu.GetMenuItemCount(), 3);

    HMENU h = menu.m_hMenu;
    EXPECT_EQ(CMenu::FromHandle(h), &menu);
    EXPECT_EQ(CMenu::FromHandlePermanent(h), &menu);
    EXPECT_EQ(menu.Detach(), h);
    // The permanent lookup finds owning objects and creates nothing, so it answers null for a
    // detached menu. FromHandle on the next line makes a temporary wrapper instead.
    EXPECT_EQ(CMenu::FromHandlePermanent(h), nullptr);
    CMenu *pTemp = CMenu::FromHandle(h);
    ASSERT_NE(pTemp, nullptr);
    EXPECT_EQ(pTemp->m_hMenu, h);
    CHandleMapBase::DeleteAllTemp();
    EXPECT_TRUE(IsMenu(h)) << "a temporary wrapper does not destroy its menu";
    {
        CMenu owner;
        ASSERT_TRUE(owner.Attach(h));
        EXPECT_FALSE(owner.Attach(CreatePopupMenu())) << "one menu per object";
    }
    EXPECT_FALSE(IsMenu(h)) << "the owner destroyed it";
    CMenu none;
    EXPECT_FALSE(none.Attach(reinterpret_cast<HMENU>(static_cast<UINT_PTR>(0x12345)))) << "not a menu";
    EXPECT_EQ(none.GetMenuItemCount(), -1);
}

TEST(Menu, ResourceMenusAndPopups) {
    CMenu bar;
    EXPECT_FALSE(bar.LoadMenu(4711));
    ASSERT_TRUE(bar.LoadMenu(300));
    EXPECT_EQ(bar.GetMenuItemCount(), 2);
    EXPECT_NE(bar.GetMenuState(1003, MF_BYCOMMAND) & MF_GRAYED, 0u);

    CMenu *pFile = bar.GetSubMenu(0);
    ASSERT_NE(pFile, nullptr);
    EXPECT_EQ(CMenu::FromHandlePermanent(pFile->m_hMenu), nullptr) << "a temporary wrapper";
    EXPECT_EQ(pFile->GetMenuItemCount(), 3);
    EXPECT_NE(pFile->GetMenuState(1002, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_EQ(bar.GetSubMenu(1), nullptr) << "a plain item opens no pop-up";

    // A pop-up that an object owns dies with its item; the object lets go of it
    // instead of destroying it a second time.
    CMenu popup;
    ASSERT_TRUE(popup.CreatePopupMenu());
    ASSERT_TRUE(popup.AppendMenu(MF_STRING, 2001, "Inner"));
    ASSERT_TRUE(bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(popup.m_hMenu), "&More"));
    // The object owning the pop-up is answered, not a temporary wrapper, because the handle is
    // already in the permanent map.
    EXPECT_EQ(bar.GetSubMenu(2), &popup);
    ASSERT_TRUE(bar.DeleteMenu(2, MF_BYPOSITION));
    EXPECT_EQ(popup.m_hMenu, nullptr);

    // RemoveMenu keeps it alive.
    CMenu kept;
    ASSERT_TRUE(kept.CreatePopupMenu());
    // The deletion above left the bar with two items, so this pop-up again takes position 2.
    ASSERT_TRUE(bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(kept.m_hMenu), "&Kept"));
    ASSERT_TRUE(bar.RemoveMenu(2, MF_BYPOSITION));
    // Removing the item detaches the pop-up without destroying it, so the object still owns a live
    // menu and remains responsible for it.
    EXPECT_TRUE(IsMenu(kept.m_hMenu));
    CHandleMapBase::DeleteAllTemp();
}

}  // namespace
