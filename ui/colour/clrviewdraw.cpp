// The colour-model views of the colour control: models, background images, XOR markers
// and the mouse.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "graphics/bitmap/bitmap.h"
#include "graphics/colour/colour.h"
#include "ui/colour/clrctrlpriv.h"
#include "resources/resource.h"
#include "base/base.h"

namespace {

// Draws the colour-model views of a colour control and turns the mouse into colour changes.
// ClrViewSetModel sets a start colour in the view's model, ClrViewBuildImage renders the
// background into viewImage, and ClrViewDrawOverlay puts axes, labels and XOR markers on top.
// ClrViewPress stores what was grabbed in dragState, which ClrViewDrag and ClrViewRelease read,
// and new colours leave through Apply. Drawing and hit testing share data->geo, so it must be laid
// out before either.
bool IsCube(int kind) { return kind == CCV_RGB_CUBE || kind == CCV_CMY_CUBE || kind == CCV_CMYK_CUBE; }
bool IsRamp(int kind) { return kind == CCV_GREY_RAMP || kind == CCV_TINT_RAMP || kind == CCV_TABLE_RAMP; }
bool HasSlider(int kind) { return IsCube(kind) || kind == CCV_LAB || kind == CCV_YIQ || kind == CCV_HLS; }

// The hue is a 16-bit value over components 0 and 1, which is why the other two HSB and HLS values
// sit in components 2 and 3.
int Hue(const ClrColor *c) { return ClrGetShort(c, 0); }

// Component of a cube axis (0-2) in the colour record of the cube's model.
int AxisComponent(int kind, int axis) { return kind == CCV_RGB_CUBE ? 2 - axis : axis; }

ClrColor Model(int model) {
    ClrColor c = {static_cast<uint16_t>(model), 5, 0, {0, 0, 0, 0}};
    return c;
}

// Ramp views have no separate slider; their whole ramp rectangle plays that part.
const RECT &SliderOf(const ClrCtrlData *data) { return IsRamp(data->viewKind) ? data->geo.ramp : data->geo.slider; }

void SetPixel3(BmpImage *image, int x, int y, int r, int g, int b) {
    // Points outside the image are dropped, so the builders may run past its edges.
    if (x < 0 || y < 0 || x >= image->width || y >= image->height) return;
    // Rows are stored bottom up and pixels as blue, green, red: in an image 100 high, y = 0 lands
    // in row 99.
    uint8_t *p = image->pixels + static_cast<size_t>(image->height - 1 - y) * image->stride + 3 * x;
    p[0] = static_cast<uint8_t>(b);
    p[1] = static_cast<uint8_t>(g);
    p[2] = static_cast<uint8_t>(r);
}

// The slider colour of a row value for the view.
ClrColor SliderColour(const ClrCtrlData *data, int value) {
    const ClrColor &cur = data->current;
    ClrColor c = Model(CLR_RGB);
    switch (data->viewKind) {
    case CCV_RGB_CUBE: {
        int16_t h, s, v, r, g, b;
        // The RGB record keeps red in component 2 and blue in component 0. The slider holds the
        // colour's hue and saturation and varies only the brightness.
        ClrRgbToHsbValues(&h, &s, &v, cur.comp[2], cur.comp[1], cur.comp[0]);
        ClrHsbToRgbValues(&r, &g, &b, h, s, value);
        c.comp[2] = static_cast<uint8_t>(r), c.comp[1] = static_cast<uint8_t>(g), c.comp[0] = static_cast<uint8_t>(b);
        break;
    }
    case CCV_CMY_CUBE: {
        int16_t h, s, v, r, g, b;
        // The ink triple goes through the same HSB steps as if it were RGB. Value 0 gives no ink,
        // which the inversion below shows as white.
        ClrRgbToHsbValues(&h, &s, &v, cur.comp[0], cur.comp[1], cur.comp[2]);
        ClrHsbToRgbValues(&r, &g, &b, h, s, value);
        // The triple is read back as cyan, magenta, yellow and shown as its RGB inverse.
        c.comp[2] = static_cast<uint8_t>(255 - r), c.comp[1] = static_cast<uint8_t>(255 - g);
        c.comp[0] = static_cast<uint8_t>(255 - b);
        break;
    }
    // The value is the amount of black, so 0 shows white and 255 shows black.
    case CCV_CMYK_CUBE: c.comp[0] = c.comp[1] = c.comp[2] = static_cast<uint8_t>(255 - value); break;
    case CCV_LAB:
        c = cur;
        c.comp[0] = static_cast<uint8_t>(value);
        break;
    case CCV_YIQ:
        c = cur;
        c.comp[0] = static_cast<uint8_t>(value);
        break;
    case CCV_HLS:
        c = cur;
        c.comp[2] = static_cast<uint8_t>(value);
        break;
    case CCV_TINT_RAMP:
        c = data->rampStart;
        // Each component runs in a straight line between the ends: from 20 to 220, value 128 gives
        // 20 + 200 * 128 / 255 = 120.
        for (int i = 0; i < 4; ++i)
            c.comp[i] = static_cast<uint8_t>(data->rampStart.comp[i] +
                                             (data->rampEnd.comp[i] - data->rampStart.comp[i]) * value / 255);
        // A start colour without a model is taken as RGB, so BuildSlider uses it without
        // conversion.
        if (c.model == 0) c.model = CLR_RGB;
        break;
    default: c.comp[0] = c.comp[1] = c.comp[2] = static_cast<uint8_t>(value); break;
    }
    return c;
}

void BuildSlider(ClrCtrlData *data, BmpImage *image) {
    const RECT s = SliderOf(data);
    const int height = s.bottom - s.top + 1;
    if (height <= 0) return;
    // Rows are counted from the bottom, where the value is 0. With a height of 101, row 50 gives
    // 126 and the top row 252.
    for (int k = 0; k < height; ++k) {
        const int y = s.bottom - k;
        const int value = k * 255 / height;
        ClrColor c;
        if (data->viewKind == CCV_TABLE_RAMP) {
            // Since k is below height, the index stays at 255 or less; at a height of 101 the top
            // row reads entry 253.
            const ClrColor &t = data->rampTable[k * 256 / height];
            for (int x = s.left; x <= s.right; ++x) SetPixel3(image, x, y, t.comp[2], t.comp[1], t.comp[0]);
            continue;
        }
        c = SliderColour(data, value);
        ClrColor rgb;
        if (c.model == CLR_RGB)
            rgb = c;
        else
            ClrConvertColor(data->selectionContext, &rgb, CLR_RGB, &c);
        for (int x = s.left; x <= s.right; ++x) SetPixel3(image, x, y, rgb.comp[2], rgb.comp[1], rgb.comp[0]);
    }
}

// Scans the box around the cube and lets ClrCubePick reject the points outside it. The result
// depends only on the view kind and the geometry, not on the current colour, and ClrViewBuildImage
// relies on that to keep the cube.
void BuildCube(ClrCtrlData *data, BmpImage *image) {
    const ClrViewGeometry &g = data->geo;
    int minX = g.axis[1].x, maxX = g.axis[2].x, minY = g.axis[0].y, maxY = g.bottomCorner.y;
    for (int y = minY; y <= maxY; ++y) {
        for (int x = minX; x <= maxX; ++x) {
            int c[3];
            if (!ClrCubePick(&g, x, y, c)) continue;
            // The picked values are in axis order. The ink cubes show the inverse, so a full first
            // axis (255, 0, 0) is painted as 0, 255, 255, which is cyan.
            if (data->viewKind == CCV_RGB_CUBE)
                SetPixel3(image, x, y, c[0], c[1], c[2]);
            else
                SetPixel3(image, x, y, 255 - c[0], 255 - c[1], 255 - c[2]);
        }
    }
}

void BuildHsb(ClrCtrlData *data, BmpImage *image) {
    const ClrViewGeometry &g = data->geo;
    const int d = g.triangleHalf, hue = Hue(&data->current);
    for (int y = g.triangleCentre.y - d; y <= g.triangleCentre.y + d; ++y) {
        for (int x = g.triangleCentre.x - d; x <= g.triangleCentre.x + d; ++x) {
            // l and m are the distances from the left and bottom edges of the box, and a pixel
            // belongs to the triangle while l + m is at most 2d. With d = 50, (30, 60) is inside
            // and (50, 60) is not.
            const int l = x - (g.triangleCentre.x - d), m = (g.triangleCentre.y + d) - y;
            if (l < 0 || m < 0 || l > 2 * d || m > 2 * d - l) continue;
            int s, b;
            ClrHsbPickTriangle(&g, x, y, &s, &b);
            int16_t r, gg, bb;
            ClrHsbToRgbValues(&r, &gg, &bb, hue, s, b);
            SetPixel3(image, x, y, r, gg, bb);
        }
    }
    const int R = g.ringRadius;
    for (int y = g.ringCentre.y - R; y <= g.ringCentre.y + R; ++y) {
        for (int x = g.ringCentre.x - R; x <= g.ringCentre.x + R; ++x) {
            const int dx = x - g.ringCentre.x, dy = y - g.ringCentre.y;
            const int d2 = dx * dx + dy * dy;
            // Keeps a ring four pixels wide without taking roots: for R = 50 the squared distance
            // must lie from 2117 to 2500.
            if (d2 > R * R || d2 <= (R - 4) * (R - 4)) continue;
            int16_t r, gg, bb;
            // The ring shows each hue at full saturation and brightness, whatever the current
            // colour is.
            ClrHsbToRgbValues(&r, &gg, &bb, ClrHsbHueAt(&g, x, y), 255, 255);
            SetPixel3(image, x, y, r, gg, bb);
        }
    }
}

// Paints the disc for the current lightness. Its radius comes from that lightness, so a change of
// lightness changes the disc's size as well as its colours.
void BuildHls(ClrCtrlData *data, BmpImage *image) {
    const ClrViewGeometry &g = data->geo;
    const int L = data->current.comp[2];
    const int rho = ClrHlsRadius(&g, L);
    int16_t r0, g0, b0;
    // Saturation 0 gives the grey at the disc's centre. Each pixel is then a straight mix from
    // this grey to the fully saturated colour of its hue: 128 towards 255 at saturation 128 gives
    // 191.
    ClrHlsToRgbValues(&r0, &g0, &b0, 0, L, 0);
    for (int y = g.centreY - rho; y <= g.centreY + rho; ++y) {
        for (int x = g.centreX - rho; x <= g.centreX + rho; ++x) {
            int hue, sat;
            if (!ClrHlsPick(&g, x, y, L, &hue, &sat)) continue;
            int16_t r1, g1, b1;
            ClrHlsToRgbValues(&r1, &g1, &b1, hue, L, 255);
            SetPixel3(image, x, y, r0 + (r1 - r0) * sat / 255, g0 + (g1 - g0) * sat / 255, b0 + (b1 - b0) * sat / 255);
        }
    }
}

void BuildLab(ClrCtrlData *data, BmpImage *image) {
    const ClrViewGeometry &g = data->geo;
    const RECT p = ClrPlaneRect(&g);
    const int width = p.right - p.left + 1;
    if (width <= 0) return;
    uint8_t *lab = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(width) * 3 + 4));
    uint8_t *rgb = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(width) * 3 + 4));
    // free accepts null, so both are released whichever allocation failed. The plane then keeps
    // the background colour.
    if (lab == nullptr || rgb == nullptr) {
        std::free(lab);
        std::free(rgb);
        return;
    }
    for (int y = p.top; y <= p.bottom; ++y) {
        for (int i = 0; i < width; ++i) {
            int a, b;
            ClrLabPixelValue(&g, p.left + i, y, &a, &b);
            lab[3 * i] = data->current.comp[0];
            // The signed a and b are stored as two's complement bytes, so -20 becomes 236; the
            // markers cast back to int8_t to read them.
            lab[3 * i + 1] = static_cast<uint8_t>(static_cast<int8_t>(a));
            lab[3 * i + 2] = static_cast<uint8_t>(static_cast<int8_t>(b));
        }
        // One pass per row through the engine; the formula per pixel without it.
        if (CmsLabRowsToRgb(nullptr, rgb, lab, width, 1)) {
            // The converted row comes back as blue, green, red, hence the reversed indices.
            for (int i = 0; i < width; ++i) SetPixel3(image, p.left + i, y, rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i]);
        } else {
            for (int i = 0; i < width; ++i) {
                ClrColor in = {CLR_LAB, 5, 0, {lab[3 * i], lab[3 * i + 1], lab[3 * i + 2], 0}}, out;
                ClrLabToRgb(&out, &in);
                SetPixel3(image, p.left + i, y, out.comp[2], out.comp[1], out.comp[0]);
            }
        }
    }
    std::free(lab);
    std::free(rgb);
}

void BuildYiq(ClrCtrlData *data, BmpImage *image) {
    const ClrViewGeometry &g = data->geo;
    const RECT p = ClrPlaneRect(&g);
    for (int y = p.top; y <= p.bottom; ++y) {
        for (int x = p.left; x <= p.right; ++x) {
            int i, q;
            ClrYiqPixelValue(&g, x, y, &i, &q);
            // Unlike the Lab plane, i and q are kept as unsigned bytes; the first component comes
            // from the slider's current value.
            ClrColor in = {CLR_YIQ, 5, 0, {data->current.comp[0], static_cast<uint8_t>(i), static_cast<uint8_t>(q), 0}},
                     out;
            ClrYiqToRgb(&out, &in);
            SetPixel3(image, x, y, out.comp[2], out.comp[1], out.comp[0]);
        }
    }
}

/* ---- Markers ---------------------------------------------------------------------------- */

struct XorPen {
    // XOR with white inverts the pixels, so drawing the same shape a second time restores what was
    // there. That lets ClrViewDrawMarkers both show and erase markers.
    explicit XorPen(HDC dc) : dc(dc) {
        pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
        oldPen = SelectObject(dc, pen);
        oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        oldRop = SetROP2(dc, R2_XORPEN);
    }
    // The old objects go back into the device context before the pen is deleted, because GDI can't
    // delete a pen that is still selected.
    ~XorPen() {
        SetROP2(dc, oldRop);
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    }
    HDC dc;
    HPEN pen;
    HGDIOBJ oldPen, oldBrush;
    int oldRop;
};

// Rectangle leaves out its right and bottom edges, hence the + 1: a half of 4 gives a box of 9 by
// 9 pixels centred on the point.
void Box(HDC dc, POINT p, int half) { Rectangle(dc, p.x - half, p.y - half, p.x + half + 1, p.y + half + 1); }

void Cross(HDC dc, POINT p) {
    // LineTo doesn't paint its end point, so aiming at + 5 makes each stroke run from -4 to + 4
    // around the point.
    MoveToEx(dc, p.x - 4, p.y - 4, nullptr);
    LineTo(dc, p.x + 5, p.y + 5);
    MoveToEx(dc, p.x + 4, p.y - 4, nullptr);
    LineTo(dc, p.x - 5, p.y + 5);
}

void Line(HDC dc, POINT a, POINT b) {
    MoveToEx(dc, a.x, a.y, nullptr);
    LineTo(dc, b.x, b.y);
}

void SliderPointer(HDC dc, const RECT &s, int value) {
    const int y = ClrViewSliderY(&s, value);
    // The outer frame covers two pixels beyond each side of the slider and rows y - 4 to y + 3.
    // The hit test in ClrViewOverMarker uses the same limits, so change them together.
    Rectangle(dc, s.left - 2, y - 4, s.right + 3, y + 4);
    Rectangle(dc, s.left - 1, y - 3, s.right + 2, y + 3);
}

POINT CubeVertex(const ClrViewGeometry &g, const int c[3], int subset) {
    POINT p = g.origin;
    for (int k = 0; k < 3; ++k) {
        // Bit k of subset adds the step along axis k from the origin: subset 5 adds axes 0 and 2,
        // and subset 0 is the origin itself.
        if (!(subset & (1 << k))) continue;
        const POINT a = ClrCubeAxisPoint(&g, k, c[k]);
        p.x += a.x - g.origin.x;
        p.y += a.y - g.origin.y;
    }
    return p;
}

void CubeComponents(const ClrCtrlData *data, const ClrColor *colour, int c[3]) {
    for (int k = 0; k < 3; ++k) c[k] = colour->comp[AxisComponent(data->viewKind, k)];
}

void AxesAndArrows(ClrCtrlData *data, HDC dc) {
    const ClrViewGeometry &g = data->geo;
    const bool rgb = data->viewKind == CCV_RGB_CUBE;
    // The origin is black in the RGB cube and white in the ink cubes, so the axes take the
    // opposite colour.
    HPEN pen = CreatePen(PS_SOLID, 1, rgb ? RGB(255, 255, 255) : RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    for (int k = 0; k < 3; ++k) Line(dc, k == 0 ? g.axis[0] : g.origin, k == 0 ? g.origin : g.axis[k]);
    // The arrowheads are filled without an outline. This also takes the axis pen out of the device
    // context, but the old pen must still go back at the end.
    SelectObject(dc, GetStockObject(NULL_PEN));
    const COLORREF colours[2][3] = {{RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)},
                                    {RGB(0, 255, 255), RGB(255, 0, 255), RGB(255, 255, 0)}};
    // One triangle per axis, as offsets from its end: axis 0 points up, axis 1 down to the left
    // and axis 2 down to the right.
    const POINT offsets[3][3] = {{{-5, 0}, {5, 0}, {0, -7}}, {{-3, -5}, {-7, 4}, {1, 4}}, {{3, -5}, {7, 4}, {-1, 4}}};
    for (int k = 0; k < 3; ++k) {
        HBRUSH brush = CreateSolidBrush(colours[rgb ? 0 : 1][k]);
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        POINT t[3];
        for (int i = 0; i < 3; ++i) t[i] = {g.axis[k].x + offsets[k][i].x, g.axis[k].y + offsets[k][i].y};
        Polygon(dc, t, 3);
        SelectObject(dc, oldBrush);
        // The old brush is back in place before this one is deleted; a selected brush can't be.
        DeleteObject(brush);
    }
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

void HsbDecoration(ClrCtrlData *data, HDC dc) {
    const ClrViewGeometry &g = data->geo;
    const int R = g.ringRadius;
    POINT hex[7];
    // The hexagon's corners sit on the hues 0, 60 up to 300, two pixels inside the ring's inner
    // edge. The seventh point repeats the first because Polyline doesn't close the figure.
    for (int i = 0; i < 6; ++i) hex[i] = ClrHsbHuePoint(&g, i * 60, R - 6);
    hex[6] = hex[0];
    {
        // The inner block ends the XOR mode before the labels are written.
        XorPen xor_(dc);
        Polyline(dc, hex, 7);
    }
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HGDIOBJ oldFont = SelectObject(dc, font);
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    const int h = tm.tmHeight;
    // Labels are drawn only when the ring leaves room for them: with text 16 high, 24 must be
    // below R - 8, so R has to be at least 33.
    if (3 * h / 2 < R - 8) {
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        const UINT ids[6] = {IDS_CLR_HUE_0, IDS_CLR_HUE_60, IDS_CLR_HUE_120, IDS_CLR_HUE_180, IDS_CLR_HUE_240,
                             IDS_CLR_HUE_300};
        // An offset of -h / 2 centres the labels of hues 0 and 180 on their corners; the others
        // start just below or end at theirs.
        const POINT offs[6] = {{-14, -h / 2}, {-10, 1}, {1, 1}, {5, -h / 2}, {1, -h}, {-10, -h}};
        for (int i = 0; i < 6; ++i) {
            const char *text = LoadStr(ids[i]);
            TextOutA(dc, hex[i].x + offs[i].x, hex[i].y + offs[i].y, text, lstrlenA(text));
        }
    }
    SelectObject(dc, oldFont);
    // Cleared even when the labels were left out for lack of room.
    data->labelsStale = 0;
}

}  // namespace

void ClrViewSetModel(ClrCtrlData *data, int kind) {
    // Indexed directly by the view kind, which must therefore lie between 0 and 15.
    static const uint16_t models[16] = {0, CLR_RGB, CLR_CMY, CLR_HSB, 0, CLR_CMYK255, CLR_GREY, CLR_LAB, CLR_GREY,
                                        CLR_YIQ, CLR_HLS, 0, 0, 0, CLR_REGISTRATION, CLR_GREY};
    // These two views keep whatever colour the control already has.
    if (kind == CCV_PALETTE || kind == CCV_SWATCH) return;
    ClrColor c = Model(models[kind]);
    // The two grid views have no model of their own and take it from gridModel; an unlisted value
    // gives RGB.
    if (kind == CCV_SWATCH_MODEL || kind == CCV_BLEND_GRID) {
        switch (data->gridModel) {
        case 2: c.model = CLR_CMYK_PERCENT; break;
        case 6: c.model = CLR_HSB; break;
        case 9: c.model = CLR_GREY; break;
        case 12: c.model = CLR_LAB; break;
        default: c.model = CLR_RGB; break;
        }
    }
    if (kind == CCV_SWATCH_REGISTRATION) c.comp[0] = c.comp[1] = c.comp[2] = c.comp[3] = 100;
    if (kind == CCV_GREY_RAMP || kind == CCV_TABLE_RAMP) {
        // Both ends start as RGB with zero components, so the ramp runs from black to white once
        // the end is raised to 255.
        data->rampStart = Model(CLR_RGB);
        data->rampEnd = Model(CLR_RGB);
        data->rampEnd.comp[0] = data->rampEnd.comp[1] = data->rampEnd.comp[2] = 255;
    }
    if (kind == CCV_TINT_RAMP) {
        // A tint ramp takes its ends from the layout, which must be filled before this call.
        data->rampStart = data->layout.rampStart;
        data->rampEnd = data->layout.rampEnd;
    }
    data->current = c;
    data->drawn = c;
}

// Five pixels past the slider leave room for the pointer, whose outer frame reaches two pixels
// beyond the slider's right edge.
int ClrViewNarrowWidth(const ClrCtrlData *data) { return data->geo.slider.right + 5; }

int ClrCtrlSliderValue(const ClrColor *c) {
    switch (c->model) {
    case CLR_CMYK_PERCENT:
    case CLR_CMYK255: return c->comp[3];
    // The largest component is the HSB brightness that the cube's slider stands for: 200, 50, 20
    // puts the pointer at 200.
    case CLR_CMY: return std::max({c->comp[0], c->comp[1], c->comp[2]});
    case CLR_RGB: return std::max({c->comp[0], c->comp[1], c->comp[2]});
    case CLR_HLS: return c->comp[2];
    default: return c->comp[0];
    }
}

void ClrViewBuildImage(ClrCtrlData *data) {
    const int kind = data->viewKind;
    // Plain swatch views have no background image, and nothing is built for a kind below 1.
    if (kind == CCV_SWATCH || kind == CCV_SWATCH_MODEL || kind < 1) return;
    const int W = data->geo.viewWidth, H = data->geo.viewHeight;
    const bool sizeChanged = data->imageWidth != W || data->imageHeight != H;
    if (data->viewImage == nullptr || sizeChanged) {
        if (data->viewImage != nullptr) BmpDestroy(data->viewImage);
        data->viewImage = BmpCreate(BMP_RGB, W, H, 0, 0);
        data->imageWidth = W;
        data->imageHeight = H;
        // The new image is empty, so the remembered kind is cleared to force a full build, even
        // for a cube.
        data->imageKind = 0;
        if (data->viewImage == nullptr) return;
    }
    BmpImage *image = data->viewImage;
    // Only a cube's body is free of the current colour, so it alone is kept between calls. Other
    // views are painted again in full each time.
    const bool cached = IsCube(kind) && data->imageKind == kind;
    if (!cached) {
        // Components 0 to 2 of the background colour are already in the image's byte order of
        // blue, green, red and can be copied as they are.
        const uint8_t back[3] = {data->backColour.comp[0], data->backColour.comp[1], data->backColour.comp[2]};
        for (int y = 0; y < image->height; ++y) {
            uint8_t *row = image->pixels + static_cast<size_t>(y) * image->stride;
            for (int x = 0; x < image->width; ++x) std::memcpy(row + 3 * x, back, 3);
        }
        switch (kind) {
        case CCV_RGB_CUBE:
        case CCV_CMY_CUBE:
        case CCV_CMYK_CUBE: BuildCube(data, image); break;
        case CCV_HSB: BuildHsb(data, image); break;
        case CCV_HLS: BuildHls(data, image); break;
        case CCV_LAB: BuildLab(data, image); break;
        case CCV_YIQ: BuildYiq(data, image); break;
        default: break;
        }
    }
    // The slider is painted even when the cube was kept, because in the RGB and CMY cubes it
    // follows the colour's hue and saturation.
    if (HasSlider(kind) || IsRamp(kind)) BuildSlider(data, image);
    data->imageKind = kind;
}

// Works from the colour passed in, not from data->current, so a caller can erase the markers of an
// earlier colour by passing it again before drawing the new ones.
void ClrViewDrawMarkers(ClrCtrlData *data, HDC dc, const ClrColor *colour) {
    const int kind = data->viewKind;
    const ClrViewGeometry &g = data->geo;
    XorPen xor_(dc);
    if (IsCube(kind)) {
        int c[3];
        CubeComponents(data, colour, c);
        POINT seen[3];
        for (int k = 0; k < 3; ++k) {
            seen[k] = ClrCubeAxisPoint(&g, k, c[k]);
            bool repeat = false;
            // Axis points coincide at the origin when components are 0, and two XOR boxes on one
            // spot would cancel out. For 0, 0, 0 a single box is drawn.
            for (int j = 0; j < k; ++j) repeat = repeat || (seen[j].x == seen[k].x && seen[j].y == seen[k].y);
            if (!repeat) Box(dc, seen[k], 4);
        }
        for (int subset = 0; subset < 8; ++subset) {
            for (int k = 0; k < 3; ++k) {
                // Each edge is taken from the corner without axis k to the one with it, so none is
                // visited twice. Without the three on the axes, nine remain when no component is
                // 0; a zero component would give edges without length.
                if ((subset & (1 << k)) || c[k] == 0) continue;
                // Edges along the axes from the origin are the axes themselves.
                if (subset == 0) continue;
                Line(dc, CubeVertex(g, c, subset), CubeVertex(g, c, subset | (1 << k)));
            }
        }
        SliderPointer(dc, g.slider, ClrCtrlSliderValue(colour));
    } else if (kind == CCV_HSB) {
        Box(dc, ClrHsbTrianglePoint(&g, colour->comp[2], colour->comp[3]), 4);
        // Two pixels in from the outer radius is the middle of the four-pixel ring.
        const POINT h = ClrHsbHuePoint(&g, ClrGetShort(colour, 0), g.ringRadius - 2);
        Cross(dc, h);
        Box(dc, h, 2);
    } else if (kind == CCV_HLS) {
        const POINT p = ClrHlsPoint(&g, ClrGetShort(colour, 0), colour->comp[2], colour->comp[3]);
        Line(dc, {g.centreX, g.centreY}, p);
        Box(dc, p, 4);
        SliderPointer(dc, g.slider, colour->comp[2]);
    } else if (kind == CCV_LAB) {
        Box(dc, ClrLabPoint(&g, static_cast<int8_t>(colour->comp[1]), static_cast<int8_t>(colour->comp[2])), 4);
        SliderPointer(dc, g.slider, colour->comp[0]);
        // The Lab view also tells the parent about each marker draw, erasing included.
        // SendMessageA waits for the parent, and the XOR pen is still selected in dc meanwhile.
        if (GetParent(data->hwnd) != nullptr) SendMessageA(GetParent(data->hwnd), CCN_MARKERDRAWN, 0, 0);
    } else if (kind == CCV_YIQ) {
        Box(dc, ClrYiqPoint(&g, colour->comp[1], colour->comp[2]), 4);
        SliderPointer(dc, g.slider, colour->comp[0]);
    } else if (IsRamp(kind)) {
        SliderPointer(dc, g.ramp, colour->comp[0]);
    }
}

// Meant for a freshly painted background: the XOR markers come last, over the axes and labels, and
// a call on top of old markers would erase them.
void ClrViewDrawOverlay(ClrCtrlData *data, HDC dc) {
    if (IsCube(data->viewKind)) AxesAndArrows(data, dc);
    if (data->viewKind == CCV_HSB) HsbDecoration(data, dc);
    ClrViewDrawMarkers(data, dc, &data->current);
    // The fresh background carries no drag outline. Left at its old value, DiscOutline would
    // invert a circle that is no longer there and so draw it.
    data->discRadiusDrawn = 0;
}

// Tells whether going from colour o to colour n changes the background image or only moves the
// markers. Views not listed have backgrounds and sliders that don't follow the current colour.
int ClrViewNeedsRebuild(const ClrCtrlData *data, const ClrColor *o, const ClrColor *n) {
    switch (data->viewKind) {
    // The triangle is filled with the current hue; saturation and brightness only move its marker.
    case CCV_HSB: return ClrGetShort(o, 0) != ClrGetShort(n, 0);
    case CCV_YIQ: return o->comp[0] != n->comp[0];
    // While the slider is dragged (state 2) the disc isn't rebuilt for every step. ClrViewDrag
    // shows an outline instead, and ClrViewRelease asks for the repaint.
    case CCV_HLS: return o->comp[2] != n->comp[2] && data->dragState != 2;
    case CCV_LAB: return o->comp[0] != n->comp[0] && data->dragState != 2;
    case CCV_RGB_CUBE:
    case CCV_CMY_CUBE: {
        // The slider shows the hue and saturation of the colour.
        const int a = data->viewKind == CCV_RGB_CUBE ? 2 : 0, b = 2 - a;
        int16_t h1, s1, v1, h2, s2, v2;
        ClrRgbToHsbValues(&h1, &s1, &v1, o->comp[a], o->comp[1], o->comp[b]);
        ClrRgbToHsbValues(&h2, &s2, &v2, n->comp[a], n->comp[1], n->comp[b]);
        // A change of brightness alone only moves the slider pointer.
        return h1 != h2 || s1 != s2;
    }
    default: return 0;
    }
}

// Returns the code that ClrViewPress keeps as dragState, or 0 for no marker. In a cube 1 to 3 are
// the axes and 4 the slider, in HSB 1 is the triangle and 3 the ring, in the plane views 1 is the
// plane and 2 the slider, and ramps use 4.
int ClrViewOverMarker(ClrCtrlData *data, int x, int y) {
    const ClrViewGeometry &g = data->geo;
    const ClrColor &c = data->current;
    auto isNear = [&](POINT p, int tol) { return std::abs(p.x - x) <= tol && std::abs(p.y - y) <= tol; };
    auto onPointer = [&](const RECT &s, int value) {
        const int py = ClrViewSliderY(&s, value);
        // The limits are those of the frame drawn by SliderPointer: two pixels beyond each side,
        // and rows py - 4 to py + 3.
        return x >= s.left - 2 && x <= s.right + 2 && y >= py - 4 && y <= py + 3;
    };
    switch (data->viewKind) {
    case CCV_RGB_CUBE:
    case CCV_CMY_CUBE:
    case CCV_CMYK_CUBE: {
        int comps[3];
        CubeComponents(data, &c, comps);
        for (int k = 0; k < 3; ++k)
            if (isNear(ClrCubeAxisPoint(&g, k, comps[k]), 3)) return k + 1;
        return onPointer(g.slider, ClrCtrlSliderValue(&c)) ? 4 : 0;
    }
    case CCV_HSB:
        if (isNear(ClrHsbTrianglePoint(&g, c.comp[2], c.comp[3]), 4)) return 1;
        return isNear(ClrHsbHuePoint(&g, ClrGetShort(&c, 0), g.ringRadius - 2), 4) ? 3 : 0;
    // The disc marker needs no test of its own, since a press anywhere on the disc picks there.
    case CCV_HLS: return onPointer(g.slider, c.comp[2]) ? 2 : 0;
    case CCV_LAB:
        if (isNear(ClrLabPoint(&g, static_cast<int8_t>(c.comp[1]), static_cast<int8_t>(c.comp[2])), 4)) return 1;
        return onPointer(g.slider, c.comp[0]) ? 2 : 0;
    case CCV_YIQ:
        if (isNear(ClrYiqPoint(&g, c.comp[1], c.comp[2]), 4)) return 1;
        return onPointer(g.slider, c.comp[0]) ? 2 : 0;
    case CCV_GREY_RAMP:
    case CCV_TINT_RAMP:
    case CCV_TABLE_RAMP: return onPointer(g.ramp, c.comp[0]) ? 4 : 0;
    default: return 0;
    }
}

namespace {

void Apply(ClrCtrlData *data, const ClrColor &c) {
    ClrCtrlApplyColor(data, &c, 1, reinterpret_cast<LPARAM>(data->hwnd), 1, 0);
}

// All four edges count as inside, unlike in PtInRect, because the builders paint the right column
// and the bottom row too.
bool InRect(const RECT &r, int x, int y) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }

void SetSliderValue(ClrCtrlData *data, int value) {
    ClrColor c = data->current;
    switch (data->viewKind) {
    case CCV_RGB_CUBE:
    case CCV_CMY_CUBE: {
        // a is the component of red or cyan and b that of blue or yellow, so both cubes share the
        // steps below. Hue and saturation are kept and only the brightness is replaced.
        const int a = data->viewKind == CCV_RGB_CUBE ? 2 : 0, b = 2 - a;
        int16_t h, s, v, r, g, bl;
        ClrRgbToHsbValues(&h, &s, &v, c.comp[a], c.comp[1], c.comp[b]);
        ClrHsbToRgbValues(&r, &g, &bl, h, s, value);
        c.comp[a] = static_cast<uint8_t>(r), c.comp[1] = static_cast<uint8_t>(g), c.comp[b] = static_cast<uint8_t>(bl);
        break;
    }
    // Only the black component moves; the three inks shown in the cube stay as they are.
    case CCV_CMYK_CUBE: c.comp[3] = static_cast<uint8_t>(value); break;
    case CCV_HLS: c.comp[2] = static_cast<uint8_t>(value); break;
    default: c.comp[0] = static_cast<uint8_t>(value); break;
    }
    Apply(data, c);
}

void DiscOutline(ClrCtrlData *data, int radius) {
    HDC dc = GetDC(data->hwnd);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    // R2_NOT inverts the pixels, so repeating the last circle removes it. The old outline is
    // therefore undone before the new one is drawn, and a radius of 0 only removes.
    const int oldRop = SetROP2(dc, R2_NOT);
    const int cx = data->geo.centreX, cy = data->geo.centreY;
    if (data->discRadiusDrawn > 0) {
        const int r = data->discRadiusDrawn;
        Ellipse(dc, cx - r, cy - r, cx + r + 1, cy + r + 1);
    }
    if (radius > 0) Ellipse(dc, cx - radius, cy - radius, cx + radius + 1, cy + radius + 1);
    data->discRadiusDrawn = radius;
    SetROP2(dc, oldRop);
    SelectObject(dc, oldBrush);
    ReleaseDC(data->hwnd, dc);
}

void PlanePick(ClrCtrlData *data, int x, int y) {
    ClrColor c = data->current;
    const ClrViewGeometry &g = data->geo;
    if (data->viewKind == CCV_LAB) {
        int a, b;
        ClrLabPick(&g, x, y, &a, &b);
        c.comp[1] = static_cast<uint8_t>(static_cast<int8_t>(a));
        c.comp[2] = static_cast<uint8_t>(static_cast<int8_t>(b));
    } else if (data->viewKind == CCV_YIQ) {
        int i, q;
        ClrYiqPick(&g, x, y, &i, &q);
        c.comp[1] = static_cast<uint8_t>(i);
        c.comp[2] = static_cast<uint8_t>(q);
    } else if (data->viewKind == CCV_HLS) {
        int hue, sat;
        if (!ClrHlsPick(&g, x, y, c.comp[2], &hue, &sat)) {
            // Outside the disc while dragging: the rim in the pointer's direction.
            const int dx = x - g.centreX, dy = g.centreY - y;
            double a = std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * 180.0 / 3.14159265358979323846;
            // atan2 gives -180 to 180: a pointer straight below the centre yields -90, which
            // becomes hue 270.
            if (a < 0) a += 360.0;
            hue = static_cast<int>(a) % 360;
            sat = 255;
        }
        ClrSetShort(&c, 0, hue);
        c.comp[3] = static_cast<uint8_t>(sat);
    }
    Apply(data, c);
}

void HsbPick(ClrCtrlData *data, int x, int y, int part) {
    ClrColor c = data->current;
    // The part was fixed by the press, so a drag that began on the ring keeps changing the hue
    // after the pointer has left it.
    if (part == 3) {
        ClrSetShort(&c, 0, ClrHsbHueAt(&data->geo, x, y));
    } else {
        int s, b;
        ClrHsbPickTriangle(&data->geo, x, y, &s, &b);
        c.comp[2] = static_cast<uint8_t>(s);
        c.comp[3] = static_cast<uint8_t>(b);
    }
    Apply(data, c);
}

void CubeAxisDrag(ClrCtrlData *data, int axis, int x, int y) {
    ClrColor c = data->current;
    // Moves one component and leaves the other two. AxisComponent is needed because the RGB record
    // is reversed: axis 0, red, is component 2.
    c.comp[AxisComponent(data->viewKind, axis)] = static_cast<uint8_t>(ClrCubeAxisValue(&data->geo, axis, x, y));
    Apply(data, c);
}

}  // namespace

// Starts a mouse action and returns the state left in dragState, where 0 means that no drag
// follows.
int ClrViewPress(ClrCtrlData *data, int x, int y) {
    const int kind = data->viewKind;
    const ClrViewGeometry &g = data->geo;
    data->dragState = 0;
    if (kind == CCV_HSB) {
        const int marker = ClrViewOverMarker(data, x, y);
        // The marker has priority because its box can stick out past the triangle or the ring.
        const int part = marker != 0 ? marker : ClrHsbHitPart(&g, x, y);
        if (part == 0) return 0;
        data->dragState = part;
        HsbPick(data, x, y, part);
    } else if (kind == CCV_LAB || kind == CCV_YIQ || kind == CCV_HLS) {
        const RECT s = g.slider;
        // The pointer frame is wider than the slider, so it is tested as well as the slider's
        // rectangle.
        if (ClrViewOverMarker(data, x, y) == 2 || InRect(s, x, y)) {
            data->dragState = 2;
            SetSliderValue(data, ClrViewSliderValue(&s, y));
            // The disc keeps its old size during the drag; the outline, one pixel larger than the
            // disc to come, shows the new one.
            if (kind == CCV_HLS) DiscOutline(data, ClrHlsRadius(&g, data->current.comp[2]) + 1);
        } else if (kind == CCV_HLS) {
            int hue, sat;
            // A press outside the disc is refused. The rim rule in PlanePick serves only drags
            // that began inside.
            if (!ClrHlsPick(&g, x, y, data->current.comp[2], &hue, &sat)) return 0;
            data->dragState = 1;
            PlanePick(data, x, y);
        } else if (InRect(ClrPlaneRect(&g), x, y)) {
            data->dragState = 1;
            PlanePick(data, x, y);
        }
    } else if (IsCube(kind) || IsRamp(kind)) {
        const int marker = ClrViewOverMarker(data, x, y);
        const RECT s = SliderOf(data);
        if (marker != 0) {
            // Grabbing a marker doesn't change the colour; that waits for the first ClrViewDrag.
            data->dragState = marker;
        } else if (InRect(s, x, y)) {
            data->dragState = 4;
            SetSliderValue(data, ClrViewSliderValue(&s, y));
        } else if (IsCube(kind)) {
            int comps[3];
            // A click on the cube's body sets all three components at once. dragState stays 0, so
            // the click doesn't start a drag.
            if (ClrCubePick(&g, x, y, comps)) {
                ClrColor c = data->current;
                for (int k = 0; k < 3; ++k) c.comp[AxisComponent(kind, k)] = static_cast<uint8_t>(comps[k]);
                Apply(data, c);
            }
        }
    } else {
        // Swatch views enter state 1 whether or not a swatch was hit.
        data->dragState = 1;
        for (int i = 0; i < 3; ++i) {
            // Model 0 marks an empty slot. The first filled swatch under the pointer wins.
            if (data->swatchColour[i].model != 0 && InRect(data->swatchRect[i], x, y)) {
                Apply(data, data->swatchColour[i]);
                break;
            }
        }
    }
    return data->dragState;
}

// Call this only after ClrViewPress returned a nonzero state: the HSB and plane branches don't
// test for 0 and would pick a colour all the same.
void ClrViewDrag(ClrCtrlData *data, int x, int y) {
    const int kind = data->viewKind;
    const int state = data->dragState;
    if (kind == CCV_HSB) {
        HsbPick(data, x, y, state);
    } else if (kind == CCV_LAB || kind == CCV_YIQ || kind == CCV_HLS) {
        if (state == 2) {
            SetSliderValue(data, ClrViewSliderValue(&data->geo.slider, y));
            if (kind == CCV_HLS) DiscOutline(data, ClrHlsRadius(&data->geo, data->current.comp[2]) + 1);
        } else {
            PlanePick(data, x, y);
        }
    } else if (IsCube(kind) || IsRamp(kind)) {
        // State 4 is the slider. States 1 to 3 are an axis number plus one, so the axis passed on
        // is state - 1.
        if (state == 4)
            SetSliderValue(data, ClrViewSliderValue(&SliderOf(data), y));
        else if (state >= 1 && state <= 3)
            CubeAxisDrag(data, state - 1, x, y);
    } else {
        // Swatch views change no colour during the drag; only the cursor shows it until
        // ClrViewRelease sends the drop.
        SetCursor(ClrCtrlDragCursor());
    }
}

void ClrViewRelease(ClrCtrlData *data, int x, int y) {
    const int kind = data->viewKind;
    if (kind == CCV_HSB) {
        // The release point is applied once more, so the final colour matches it even if no move
        // came just before.
        HsbPick(data, x, y, data->dragState);
    } else if (kind == CCV_HLS) {
        if (data->dragState == 1) PlanePick(data, x, y);
        if (data->dragState == 2) {
            // The outline is removed, and discRadiusDrawn set to 0, before the repaint that brings
            // the disc at its new lightness.
            DiscOutline(data, 0);
            InvalidateRect(data->hwnd, nullptr, FALSE);
        }
    } else if (kind == CCV_LAB || kind == CCV_YIQ) {
        // Lab skips rebuilding its plane while the slider moves, so the full repaint is asked for
        // here.
        if (data->dragState == 2) InvalidateRect(data->hwnd, nullptr, FALSE);
    } else {
        // Views other than HSB, HLS, Lab and YIQ end here, cubes and ramps included, with the
        // point in the same coordinates as the press.
        ClrCtrlSendDrop(data, {x, y});
    }
}
