// Font manager, outline-font service side: loading the optional service library, the calls the
// font manager makes of it, its glyph outlines and the drawing of its faces.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/fonts/FMfntpriv.h"
#include "graphics/cgi/cgi.h"

namespace {

// What passes through each entry point of the service. The service answers nonzero for yes
// unless said otherwise.
typedef BOOL(WINAPI *FontAvailableFn)(LPCSTR face, int weight, BYTE italic, BYTE underline, BYTE strikeOut,
                                      BOOL *fromOutline);
typedef int(WINAPI *ForceFn)(void);
typedef HFONT(WINAPI *SelectObjectFn)(HDC dc, HFONT font, int mode);
typedef int(WINAPI *BBoxShowTextFn)(HDC dc, int x, int y, UINT options, const RECT *clip, LPCSTR text, int count,
                                    const INT *spacing, const int32_t *fixedMatrix, int show, RECT *box);
typedef BOOL(CALLBACK *PointProc)(const int32_t *point, void *data);
typedef BOOL(CALLBACK *CurveProc)(const int32_t *p1, const int32_t *p2, const int32_t *p3, void *data);
typedef BOOL(CALLBACK *CloseProc)(void *data);
typedef int(WINAPI *GetOutlineFn)(HDC dc, char code, const int32_t *fixedMatrix, PointProc moveTo, PointProc lineTo,
                                  CurveProc curveTo, CloseProc closePath, void *data);

// A non-null module means the service is loaded and fontAvailable, selectObject, bboxShowText and
// getOutline are all set. The two force entries may stay null even then, so their callers test
// them. The tried flag remembers a failed load, so that later calls give up at once instead of
// searching for the library again.
struct Service {
    HMODULE module = nullptr;
    bool tried = false;
    FontAvailableFn fontAvailable = nullptr;
    ForceFn forceCreate = nullptr, forceExactWidth = nullptr;
    SelectObjectFn selectObject = nullptr;
    BBoxShowTextFn bboxShowText = nullptr;
    GetOutlineFn getOutline = nullptr;
};
Service g_service;

// Returns null when the library does not export the name. The module must already be stored in
// g_service, since the lookup reads it from there.
template <typename F>
F Entry(const char *name) {
    return reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(g_service.module, name)));
}

}  // namespace

// Makes one attempt and keeps its outcome: later calls return 1 while the library is held and 0
// after a failure, until FMAtmUnload resets the state.
int FMAtmLoad() {
    if (g_service.module) return 1;
    if (g_service.tried) return 0;
    g_service.tried = true;
    HMODULE m = LoadLibraryA("ATM32T");
    if (!m) return 0;
    // Stored ahead of the lookups below, because Entry takes the module from g_service and not
    // from m.
    g_service.module = m;
    g_service.fontAvailable = Entry<FontAvailableFn>("ATMFontAvailable16");
    g_service.forceCreate = Entry<ForceFn>("ATMForceCreate16");
    g_service.forceExactWidth = Entry<ForceFn>("ATMForceExactWidth16");
    g_service.selectObject = Entry<SelectObjectFn>("ATMSelectObject16");
    g_service.bboxShowText = Entry<BBoxShowTextFn>("ATMBBoxBaseXYShowText16");
    g_service.getOutline = Entry<GetOutlineFn>("_ATMGetOutline32@32");
    // The two force entries are left out of this test: the service is accepted without them, and
    // the wrappers then answer 0.
    if (!g_service.fontAvailable || !g_service.selectObject || !g_service.bboxShowText || !g_service.getOutline) {
        FreeLibrary(m);
        // The reset clears pointers into the library just freed. It also clears tried, so that
        // flag has to be set again for the failure to be remembered.
        g_service = Service();
        g_service.tried = true;
        return 0;
    }
    return 1;
}

// Resets tried as well, so a later FMAtmLoad looks for the library afresh. The wrappers fall back
// to their no-service answers from here on.
void FMAtmUnload() {
    if (g_service.module) FreeLibrary(g_service.module);
    g_service = Service();
}

// The answer is 1 when the service has the face in this weight and decoration; fromOutline, which
// must not be null, tells separately whether it draws it from an outline. Both are 0 when the
// service is not loaded.
int FMAtmFontAvailable(const char *face, int weight, int italic, int underline, int strikeOut, int *fromOutline) {
    *fromOutline = 0;
    if (!g_service.fontAvailable) return 0;
    BOOL outline = FALSE;
    const BOOL has = g_service.fontAvailable(face, weight, static_cast<BYTE>(italic), static_cast<BYTE>(underline),
                                             static_cast<BYTE>(strikeOut), &outline);
    *fromOutline = outline ? 1 : 0;
    return has ? 1 : 0;
}

int FMAtmForceCreate() { return g_service.forceCreate ? g_service.forceCreate() : 0; }
int FMAtmForceExactWidth() { return g_service.forceExactWidth ? g_service.forceExactWidth() : 0; }

// Falls back to the plain GDI call when the service is absent, so callers can select a font and
// later put the old one back through the same function in either case.
HFONT FMAtmSelectObject(HDC dc, HFONT font) {
    if (g_service.selectObject) return g_service.selectObject(dc, font, 6);
    return static_cast<HFONT>(SelectObject(dc, font));
}

// With show 0 the callers use this to measure into box, and with show 1 to draw. It returns 0 when
// the service is not loaded, and box is then left as the caller set it.
int FMAtmBBox(HDC dc, int x, int y, const char *text, int count, const int32_t *fixedMatrix, int show, RECT *box) {
    if (!g_service.bboxShowText) return 0;
    RECT empty{0, 0, 0, 0};
    return g_service.bboxShowText(dc, x, y, 2, &empty, text, count, nullptr, fixedMatrix, show, box);
}

// Writes the linear part as 16.16 fixed point in the order a, c, b, d, so 1.5 becomes 98304; a
// magnitude of 32768 or more would not fit the 32 bits. The offsets are whole numbers instead,
// divided by 254 with the fraction dropped, so 508 gives 2. With flip set, the second and fourth
// values change sign and the offsets do not.
void FMMatrixToAtmFixed(const AffineMatrix *m, int32_t *out, int flip) {
    double a, c, b, d;
    MtxGetLinear(m, &a, &c, &b, &d);
    out[0] = static_cast<int32_t>(a * 65536.0);
    out[1] = static_cast<int32_t>(c * 65536.0);
    out[2] = static_cast<int32_t>(b * 65536.0);
    out[3] = static_cast<int32_t>(d * 65536.0);
    int32_t tx = 0, ty = 0;
    MtxGetOffset(m, &tx, &ty);
    out[4] = tx / 254;
    out[5] = ty / 254;
    if (flip) {
        out[1] = -out[1];
        out[3] = -out[3];
    }
}

// Adding half a unit before the shift rounds where a bare shift would cut off: 0x18000 (1.5) gives
// 2 and 0x14000 (1.25) gives 1.
int FMFixedToInt(int32_t v) { return v >= 0 ? (v + 0x8000) >> 16 : (v - 0x8000) >> 16; }

namespace {

// Gathers one glyph while the service calls the procedures below. Points and nodes run in
// parallel, one node code for each point, so they must grow and shrink together. Elements counts
// callbacks, not points: a curve adds three points but one element.
struct AtmCollector {
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
    POINT figureStart{0, 0};
    bool lastWasStart = false;
    int elements = 0;
};

// A node below 64 starts a figure. When one start directly follows another, the new one overwrites
// the old, so no figure of a single stray point is left: move to (0,0), move to (5,5), then a line
// keeps (5,5) and the line's end.
void Add(AtmCollector *c, POINT p, uint8_t node) {
    const bool start = node < 64;
    if (start && c->lastWasStart && !c->points.empty()) {
        c->points.back() = p;
        c->nodes.back() = node;
    } else {
        c->points.push_back(p);
        c->nodes.push_back(node);
    }
    c->lastWasStart = start;
}

POINT ToPoint(const int32_t *f) { return POINT{FMFixedToInt(f[0]), FMFixedToInt(f[1])}; }

BOOL CALLBACK FMAtmMoveToProc(const int32_t *pt, void *data) {
    AtmCollector *c = static_cast<AtmCollector *>(data);
    // Kept already rounded, so that the closing test compares whole-unit points with whole-unit
    // points.
    c->figureStart = ToPoint(pt);
    Add(c, c->figureStart, 0x0C);
    ++c->elements;
    return TRUE;
}
BOOL CALLBACK FMAtmLineToProc(const int32_t *pt, void *data) {
    AtmCollector *c = static_cast<AtmCollector *>(data);
    Add(c, ToPoint(pt), 0x44);
    ++c->elements;
    return TRUE;
}
// The first two points are the curve's control points and carry a different node code from the
// third, which is its end. All three must be added in this order, since the node array is read
// alongside the points.
BOOL CALLBACK FMAtmCurveToProc(const int32_t *p1, const int32_t *p2, const int32_t *p3, void *data) {
    AtmCollector *c = static_cast<AtmCollector *>(data);
    Add(c, ToPoint(p1), 0xC0);
    Add(c, ToPoint(p2), 0xC0);
    Add(c, ToPoint(p3), 0x84);
    ++c->elements;
    return TRUE;
}
BOOL CALLBACK FMAtmClosePathProc(void *data) {
    AtmCollector *c = static_cast<AtmCollector *>(data);
    // A closing line is added just when the last point, after rounding, is not the figure's start.
    // A gap that rounds away therefore adds no zero-length line, and the last node keeps the code
    // it had.
    if (!c->points.empty() && (c->points.back().x != c->figureStart.x || c->points.back().y != c->figureStart.y))
        Add(c, c->figureStart, 0x4C);
    ++c->elements;
    return TRUE;
}

}  // namespace

// Runs the service over one glyph and copies the collected outline into two malloc blocks. On
// success the caller owns both and must release them with free; on failure the outputs are left
// untouched. Only the low byte of the code reaches the service.
int FMGetAtmOutline(HDC dc, uint16_t code, const AffineMatrix *matrix, POINT **points, uint8_t **nodes, int *count) {
    if (!g_service.getOutline) return 0;
    int32_t fixed[6];
    FMMatrixToAtmFixed(matrix, fixed, 0);
    AtmCollector c;
    const int r = g_service.getOutline(dc, static_cast<char>(code & 0xFF), fixed, FMAtmMoveToProc, FMAtmLineToProc,
                                       FMAtmCurveToProc, FMAtmClosePathProc, &c);
    // This entry reports success with zero, unlike the others. An outline with no points, or with
    // more than 65535, also counts as failure.
    if (r != 0 || c.points.empty() || c.points.size() > 0xFFFF) return 0;
    const size_t n = c.points.size();
    POINT *pts = static_cast<POINT *>(std::malloc(n * sizeof(POINT)));
    uint8_t *nd = static_cast<uint8_t *>(std::malloc(n));
    if (!pts || !nd) {
        std::free(pts);
        std::free(nd);
        return 0;
    }
    std::memcpy(pts, c.points.data(), n * sizeof(POINT));
    std::memcpy(nd, c.nodes.data(), n);
    FMMarkOutlineJoins(pts, nd, static_cast<int>(n));
    *points = pts;
    *nodes = nd;
    *count = static_cast<int>(n);
    return 1;
}

// Counts callbacks without handing out any points. The result is 0 both for a failed call and for
// a glyph with no outline, and FMDrawAtmRun skips the character in either case.
int FMAtmCountOutline(HDC dc, uint16_t code, const AffineMatrix *matrix) {
    if (!g_service.getOutline) return 0;
    int32_t fixed[6];
    FMMatrixToAtmFixed(matrix, fixed, 0);
    AtmCollector c;
    if (g_service.getOutline(dc, static_cast<char>(code & 0xFF), fixed, FMAtmMoveToProc, FMAtmLineToProc,
                             FMAtmCurveToProc, FMAtmClosePathProc, &c) != 0)
        return 0;
    return c.elements;
}

namespace {

// Measures the text at the origin, draws it into a one-bit bitmap just as large as its box, then
// blits that to the page. For a box from (2,-10) to (12,3) the bitmap is 10 by 13, the text is
// drawn at (-2,10) so its ink starts in the corner, and the blit lands at dx+2, dy-10.
int FMDrawAtmBitmap(FontSlot *s, int dx, int dy, const uint16_t *codes, int count, const int32_t *fixed) {
    std::vector<char> text(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) text[static_cast<size_t>(i)] = static_cast<char>(codes[i] & 0xFF);
    HDC dc = s->context->hdc;
    // The colours set further down are undone by the matching RestoreDC, which leaves the caller's
    // device context as it was.
    const int saved = SaveDC(dc);
    HFONT old = FMAtmSelectObject(dc, s->unitFont);
    RECT box{};
    int ok = FMAtmBBox(dc, 0, 0, text.data(), count, fixed, 0, &box);
    const int w = box.right - box.left, h = box.bottom - box.top;
    // A successful measurement with an empty box, as blank text can give, skips the drawing and
    // still returns 1.
    if (ok && w > 0 && h > 0) {
        HDC mem = CreateCompatibleDC(dc);
        HBITMAP bmp = CreateBitmap(w, h, 1, 1, nullptr);
        ok = mem && bmp;
        if (ok) {
            HGDIOBJ oldBmp = SelectObject(mem, bmp);
            PatBlt(mem, 0, 0, w, h, WHITENESS);
            HFONT memOld = FMAtmSelectObject(mem, s->unitFont);
            RECT unused{};
            FMAtmBBox(mem, -box.left, -box.top, text.data(), count, fixed, 1, &unused);
            // In a blit from a one-bit bitmap to a colour device, 0 bits take the text colour and
            // 1 bits the background colour. Black and white here give the raster operation black
            // ink on a white ground.
            SetTextColor(dc, RGB(0, 0, 0));
            SetBkColor(dc, RGB(255, 255, 255));
            ok = BitBlt(dc, dx + box.left, dy + box.top, w, h, mem, 0, 0, FMGlyphRop(s->context)) != 0;
            // The font and the bitmap must be out of the memory context before the deletions
            // below, because GDI does not delete a bitmap that is still selected.
            FMAtmSelectObject(mem, memOld);
            SelectObject(mem, oldBmp);
        }
        if (bmp) DeleteObject(bmp);
        if (mem) DeleteDC(mem);
    }
    FMAtmSelectObject(dc, old);
    RestoreDC(dc, saved);
    return ok ? 1 : 0;
}

}  // namespace

// Tries three ways of drawing, cheapest first: ordinary text output for the whole run, a bitmap
// per character, and a filled outline for characters too large for a bitmap. It returns 0 when the
// brush yields no solid colour or when a character fails, and characters drawn before the failure
// stay on the page.
int FMDrawAtmRun(FontSlot *s, int count, const uint16_t *codes, const int32_t *positions) {
    CGIContext *ctx = s->context;
    COLORREF colour = 0;
    int pure = 0;
    if (!FMGetSolidBrushColor(ctx, &colour, &pure)) return 0;
    const int tech = FMDeviceTechnology(ctx);
    double a, c, b, d;
    MtxGetLinear(&s->residualMatrix, &a, &c, &b, &d);
    // Plain text output serves just a pure colour on a display or raster printer, at a device
    // height below 8000, with a residual matrix that neither turns, slants nor stretches unevenly.
    if (pure && a == d && a >= 0 && b == 0 && c == 0 && (tech == DT_RASDISPLAY || tech == DT_RASPRINTER) &&
        s->deviceHeight < 8000)
        return FMDrawTextBatches(s, codes, count, positions, colour);
    // The slot's unit font is one unit high, so the matrix has to carry the whole size: the device
    // height first, then the residual rotation or slant.
    AffineMatrix sm;
    MtxIdentity(&sm);
    MtxScaleAbout(&sm, s->deviceHeight, s->deviceHeight, 0, 0);
    MtxConcat(&sm, &s->residualMatrix);
    int32_t fixed[6];
    FMMatrixToAtmFixed(&sm, fixed, 1);
    // Divides the height so that the outline is requested below 8000 units: 7999 gives 1, 8000
    // gives 2, and 20000 gives 3 with a working height of about 6667.
    const int k = s->deviceHeight / 8000 + 1;
    HFONT previous = FMAtmSelectObject(ctx->hdc, s->unitFont);
    HDC outlineDc = nullptr;
    HFONT outlinePrevious = nullptr;
    int result = 1;
    for (int i = 0; i < count && result; ++i) {
        // The superscript or subscript shift is added in the font's own units, before the request
        // matrix, so it turns and scales with the text. Positions holds an x and a y for each
        // character.
        POINT p{positions[2 * i] + s->baselineShift[0], positions[2 * i + 1] + s->baselineShift[1]};
        MtxTransformPoints(&p, &s->requestMatrix, 1);
        CGILPtoDP(ctx, &p, &p, 1);
        char ch = static_cast<char>(codes[i] & 0xFF);
        RECT box{};
        if (!FMAtmBBox(ctx->hdc, p.x, p.y, &ch, 1, fixed, 0, &box)) {
            result = 0;
            break;
        }
        const long w = box.right - box.left, h = box.bottom - box.top;
        // The size of a one-bit bitmap with rows rounded up to whole bytes: 512 by 512 takes 64 *
        // 512 = 32768 bytes and still goes through the bitmap path, while anything larger is
        // filled as an outline.
        if ((w + 7) / 8 * h <= 32768) {
            result = FMDrawAtmBitmap(s, p.x, p.y, &codes[i], 1, fixed);
            continue;
        }
        HDC dc = ctx->hdc;
        if (k >= 2) {
            // Made at the first character that needs it and kept for the rest of the run. Its
            // window is k times its viewport, so one device unit spans k logical units.
            if (!outlineDc) {
                outlineDc = GetDC(nullptr);
                SetMapMode(outlineDc, MM_ANISOTROPIC);
                SetWindowExtEx(outlineDc, k * 100, k * 100, nullptr);
                SetViewportExtEx(outlineDc, 100, 100, nullptr);
                outlinePrevious = FMAtmSelectObject(outlineDc, s->unitFont);
            }
            dc = outlineDc;
        }
        AffineMatrix om;
        MtxIdentity(&om);
        const double sz = static_cast<double>(s->deviceHeight) / k;
        MtxScaleAbout(&om, sz, sz, 0, 0);
        MtxConcat(&om, &s->residualMatrix);
        if (!FMAtmCountOutline(dc, codes[i], &om)) continue;
        POINT *pts = nullptr;
        uint8_t *nodes = nullptr;
        int n = 0;
        if (!FMGetAtmOutline(dc, codes[i], &om, &pts, &nodes, &n)) {
            result = 0;
            break;
        }
        // The outline was fetched at 1/k of the size, so its points are multiplied by k to bring
        // them back to full device size.
        if (k >= 2) {
            AffineMatrix up;
            MtxIdentity(&up);
            MtxScaleAbout(&up, k, k, 0, 0);
            MtxTransformPoints(pts, &up, n);
        }
        // The service's outline has y up; device rows run down.
        AffineMatrix flip;
        MtxIdentity(&flip);
        flip.d = -1;
        result = FMFillOutline(ctx, p.x, p.y, pts, nodes, n, &flip);
        std::free(pts);
        std::free(nodes);
    }
    // Failures break out of the loop instead of returning, so that they too pass through here and
    // both contexts get their fonts back.
    FMAtmSelectObject(ctx->hdc, previous);
    if (outlineDc) {
        FMAtmSelectObject(outlineDc, outlinePrevious);
        ReleaseDC(nullptr, outlineDc);
    }
    return result;
}
