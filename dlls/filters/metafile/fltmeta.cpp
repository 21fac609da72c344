/* The metafile filter library: Windows metafiles (format 0x50E, entry 0) and enhanced
 * metafiles (0x514, entry 1). Code 3 reads the picture's size from the header, code 1
 * plays the file through the host's metafile import (host slot 7) into the drawing
 * context of the draw table. Entry 0 also exports: code 5 hands the host an export
 * table whose path, character and image operations collect what is drawn; at each
 * page's end (and, for what was drawn since, when the host destroys the session's
 * drawing context) it is drawn into a Windows metafile context of the platform and
 * written, behind a placeable header, through the write callback. Characters are
 * written as text in their face (named through the host's face look-up, slot 138), weight,
 * slant, underline and strike-through, at their size and angle; images as
 * device-independent bitmaps stretched over the box their placement gives them. */
#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "graphics/colour/colour.h"
#include "fills/fills.h"
#include "graphics/geometry/geometry.h"
#include "base/base.h"
#include "graphics/records/records.h"
#include "filters/filters.h"
#include "drawing/drawing.h"
#include "graphics/bitmap/bitmap.h"
#include "graphics/fonts/fonts.h"
#include "dlls/filters/common/fltlib.h"

namespace {

using fltlib::Ptr;

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr int32_t kUnitsPerInch = 254000;
constexpr uint32_t kDpi = 100;

/* ---- Import ---- */

/* The picture's size in drawing units from the header; 0 for a damaged header. */
uint32_t PictureSize(const FilterRequest *request, bool enhanced, int32_t *width, int32_t *height) {
    fltlib::Reader r = fltlib::Input(request);
    int64_t w = 0, h = 0;
    if (enhanced) {
        /* the frame in hundredths of a millimetre */
        if (r.U32(0) != 1 || r.U32(40) != 0x464D4520) return 0;
        w = static_cast<int64_t>(r.S32(32)) - r.S32(24);
        h = static_cast<int64_t>(r.S32(36)) - r.S32(28);
        w = w * kUnitsPerInch / 2540;
        h = h * kUnitsPerInch / 2540;
    } else if (r.U32(0) == kPlaceableKey) {
        const int32_t inch = static_cast<int32_t>(r.U16(14));
        const int16_t left = static_cast<int16_t>(r.U16(6)), top = static_cast<int16_t>(r.U16(8));
        const int16_t right = static_cast<int16_t>(r.U16(10)), bottom = static_cast<int16_t>(r.U16(12));
        if (inch <= 0 || (r.U16(22) != 1 && r.U16(22) != 2) || r.U16(24) != 9) return 0;
        w = static_cast<int64_t>(right - left) * kUnitsPerInch / inch;
        h = static_cast<int64_t>(bottom - top) * kUnitsPerInch / inch;
    } else {
        /* no size stored: a letter page */
        if ((r.U16(0) != 1 && r.U16(0) != 2) || r.U16(2) != 9) return 0;
        w = 2032000;
        h = 2794000;
    }
    if (r.failed()) return 0;
    if (w < 0) w = -w;
    if (h < 0) h = -h;
    if (w == 0 || h == 0 || w > 0x7FFFFFFF / 2 || h > 0x7FFFFFFF / 2) return 0;
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return 1;
}

uint32_t Open(FilterRequest *request, bool enhanced) {
    int32_t w = 0, h = 0;
    if (!PictureSize(request, enhanced, &w, &h)) return fltlib::Fail(request, IDS_FLTLIB_DAMAGED);
    request->pageCount = 1;
    request->width = static_cast<uint32_t>((static_cast<int64_t>(w) * kDpi + kUnitsPerInch - 1) / kUnitsPerInch);
    request->height = static_cast<uint32_t>((static_cast<int64_t>(h) * kDpi + kUnitsPerInch - 1) / kUnitsPerInch);
    request->depth = request->outputDepth = 24;
    request->xResolution = request->yResolution = fltlib::ResolutionFromDpi(kDpi);
    static const char kWindows[] = "Windows metafile", kEnhanced[] = "Enhanced metafile";
    request->formatDetailText = fltlib::Address(enhanced ? kEnhanced : kWindows);
    return 1;
}

typedef int (*ImportMetafileProc)(void *context, const char *fileName, const WorldRect *target, int keepAspect);

uint32_t Import(FilterRequest *request, bool enhanced) {
    const uint32_t *draw = Ptr<const uint32_t>(request->drawTable);
    const ImportMetafileProc play = fltlib::HostSlot<ImportMetafileProc>(request, 7);
    if (!draw || !draw[0] || !play) return fltlib::Fail(request, FLT_ERR_BAD_REQUEST);
    int32_t w = 0, h = 0;
    if (!PictureSize(request, enhanced, &w, &h)) return fltlib::Fail(request, IDS_FLTLIB_DAMAGED);
    /* The rectangle asked for, else the picture's own size centred on the origin. */
    WorldRect target = {-w / 2, h - h / 2, w - w / 2, -(h / 2)};
    if (request->rect[1] != request->rect[3] && request->rect[0] != request->rect[2])
        target = {request->rect[0], request->rect[1], request->rect[2], request->rect[3]};
    /* The player reads a named file: memory input goes through a temporary copy. */
    char temp[MAX_PATH] = "";
    const char *name = Ptr<const char>(request->fileName);
    if (!name) {
        char folder[MAX_PATH];
        const DWORD n = GetTempPathA(sizeof folder, folder);
        HANDLE file = INVALID_HANDLE_VALUE;
        if (n && n < sizeof folder && GetTempFileNameA(folder, "NFM", 0, temp))
            file = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
        DWORD written = 0;
        const bool ok = file != INVALID_HANDLE_VALUE && request->inputData &&
                        WriteFile(file, Ptr<const void>(request->inputData), request->inputSize, &written, nullptr) &&
                        written == request->inputSize;
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        if (!ok) {
            if (temp[0]) DeleteFileA(temp);
            return fltlib::Fail(request, FLT_ERR_NO_MEMORY);
        }
        name = temp;
    }
    const int result = play(Ptr<void>(draw[0]), name, &target, 1);
    if (temp[0]) DeleteFileA(temp);
    if (result == 1) return fltlib::Fail(request, FLT_ERR_CANCELLED);
    return result == 0 ? 1 : fltlib::Fail(request, IDS_FLTLIB_DAMAGED);
}

/* ---- Export ---- */

/* One thing drawn, in drawing order: a path, a character or an image. */
enum ShapeKind { SHAPE_PATH, SHAPE_CHAR, SHAPE_IMAGE };
struct Shape {
    ShapeKind kind = SHAPE_PATH;
    /* Drawing units: a path's points, curves flattened; a character's baseline point;
     * an image's two opposite corners. */
    std::vector<POINT> points;
    std::vector<int> figureSizes;
    bool closed = false;
    bool filled = false, stroked = false;
    COLORREF fill = 0, pen = 0; /* a character's colour is its fill */
    int32_t penWidth = 0;
    uint16_t code = 0;      /* character */
    int32_t height = 0;     /* character's em height, drawing units */
    int32_t escapement = 0; /* tenths of a degree, counter-clockwise */
    LONG weight = FW_NORMAL;
    BYTE italic = 0, underline = 0, strikeOut = 0;
    char face[LF_FACESIZE] = "Arial";
    std::vector<uint8_t> dib; /* image: BITMAPINFO with its colours, then bottom-up rows */
};

/* An export session: the table the host drives and what was drawn. Each begin makes one
 * (the table's context word names it, so the callbacks find their own), each close ends
 * and frees it: several exports may be open at once. */
struct Session {
    FilterExportTable table;
    FilterRequest request; /* a copy: the callbacks and output it names */
    std::vector<Shape> shapes;
    bool written = false; /* the file holds every shape collected */
    /* The text group and style under way. */
    AffineMatrix textMatrix = {1, 0, 0, 0, 1, 0};
    COLORREF textColour = 0;
    int32_t textSize = 0, textRotation = 0;
    uint32_t textStyleBits = 0;
    char textFace[LF_FACESIZE] = "Arial";
};

Session *SessionOf(uint32_t context) { return reinterpret_cast<Session *>(static_cast<uintptr_t>(context)); }

uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

/* A colour record as an RGB value; models without a plain conversion give mid grey. */
COLORREF ColourOf(const ClrColor &c) {
    const uint8_t *p = c.comp;
    switch (c.model) {
    case CLR_RGB: return RGB(p[CLR_RED], p[CLR_GREEN], p[CLR_BLUE]);
    case CLR_CMYK255: return RGB(Clamp(255 - p[0] - p[3]), Clamp(255 - p[1] - p[3]), Clamp(255 - p[2] - p[3]));
    case CLR_CMYK_PERCENT:
        return RGB(Clamp(255 - (p[0] + p[3]) * 255 / 100), Clamp(255 - (p[1] + p[3]) * 255 / 100),
                   Clamp(255 - (p[2] + p[3]) * 255 / 100));
    case CLR_CMY: return RGB(255 - p[0], 255 - p[1], 255 - p[2]);
    case CLR_GREY: return RGB(p[0], p[0], p[0]);
    case CLR_BLACKWHITE: return p[0] ? RGB(255, 255, 255) : RGB(0, 0, 0);
    case CLR_REGISTRATION: return RGB(0, 0, 0);
    default: return RGB(128, 128, 128);
    }
}

POINT Bezier(const POINT &a, const POINT &b, const POINT &c, const POINT &d, double t) {
    const double u = 1 - t;
    const double x = u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * d.x;
    const double y = u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * d.y;
    return {static_cast<LONG>(x < 0 ? x - 0.5 : x + 0.5), static_cast<LONG>(y < 0 ? y - 0.5 : y + 0.5)};
}

/* The path operation of the export table (callback entry 20). */
int32_t CollectPath(uint32_t context, const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                    const WorldRect *bounds, WorldRect *drawn) {
    if (!points || !nodes || count < 2) return 0;
    Shape shape;
    if (style && style->fill && style->fill->type != FILL_NONE) {
        shape.filled = true;
        shape.fill = style->fill->type == FILL_UNIFORM ? ColourOf(style->fill->uniform.color) : RGB(192, 192, 192);
    }
    if (style && style->outline && style->outline->color.model != 0) {  // model 0: no colour set
        shape.stroked = true;
        shape.pen = ColourOf(style->outline->color);
        shape.penWidth = style->outline->width;
    }
    if (!shape.filled && !shape.stroked) return 0;
    try {
        int figureStart = -1;
        for (int i = 0; i < count; ++i) {
            const int kind = NodeKind(nodes[i]);
            if (kind == NODE_KIND_MOVE || figureStart < 0) {
                if (figureStart >= 0) shape.figureSizes.push_back(static_cast<int>(shape.points.size()) - figureStart);
                figureStart = static_cast<int>(shape.points.size());
                shape.points.push_back(points[i]);
            } else if (kind == NODE_KIND_CURVE && i >= 2 && NodeKind(nodes[i - 1]) == NODE_KIND_CONTROL &&
                       NodeKind(nodes[i - 2]) == NODE_KIND_CONTROL && i >= 3) {
                const POINT from = points[i - 3];
                for (int s = 1; s <= 16; ++s) shape.points.push_back(Bezier(from, points[i - 2], points[i - 1], points[i], s / 16.0));
            } else if (kind == NODE_KIND_LINE || kind == NODE_KIND_CURVE) {
                shape.points.push_back(points[i]);
            }
            if (nodes[i] & NODE_CLOSED) shape.closed = true;
        }
        if (figureStart >= 0) shape.figureSizes.push_back(static_cast<int>(shape.points.size()) - figureStart);
        SessionOf(context)->shapes.push_back(std::move(shape));
        SessionOf(context)->written = false;
    } catch (...) {
        return 201;
    }
    if (drawn && bounds) *drawn = *bounds;
    return 0;
}

/* Text group entry (callback entry 6): the group's matrix and colour. */
int32_t BeginTextGroup(uint32_t context, const UdxStyle *style, const AffineMatrix *matrix, const WorldRect *) {
    Session *s = SessionOf(context);
    s->textMatrix = matrix ? *matrix : AffineMatrix{1, 0, 0, 0, 1, 0};
    s->textColour = style && style->fill && style->fill->type == FILL_UNIFORM ? ColourOf(style->fill->uniform.color)
                                                                              : RGB(0, 0, 0);
    return 0;
}

/* Text style entry (callback entry 24): the font manager's face index and style word,
 * size in drawing units, rotation in millionths of a degree. A face the host cannot
 * name is written as Arial. */
int32_t SetTextStyle(uint32_t context, const UdxStyle *, int32_t face, int32_t styleBits, int32_t size,
                     int32_t rotation) {
    typedef int (*FaceInfoProc)(int, FaceInfo *);
    Session *s = SessionOf(context);
    s->textSize = size;
    s->textRotation = rotation;
    s->textStyleBits = static_cast<uint32_t>(styleBits);
    FaceInfo info = {};
    const FaceInfoProc faceInfo = fltlib::HostSlot<FaceInfoProc>(&s->request, 138);
    if (faceInfo && faceInfo(face, &info) && info.faceName[0]) {
        static_assert(sizeof info.faceName <= sizeof s->textFace, "face name room");
        std::memcpy(s->textFace, info.faceName, sizeof info.faceName);
        s->textFace[sizeof info.faceName - 1] = 0;
    } else {
        std::strcpy(s->textFace, "Arial");
    }
    return 0;
}

/* The font manager's style word as a logical font's weight and slant: one weight/slant
 * bit of bits 0-17 (weight (k + 1) x 100 upright at bit 2k, italic at 2k + 1); anything
 * else reads as 400. */
void WeightAndSlant(uint32_t style, LONG *weight, BYTE *italic) {
    uint32_t bits = style & FM_STYLE_BITS;
    *italic = (bits & FM_STYLE_ITALIC_BITS) != 0;
    if (*italic) bits = (bits & FM_STYLE_ITALIC_BITS) >> 1;
    *weight = 400;
    for (int k = 0; k < 9; ++k)
        if (bits == (1u << (2 * k))) *weight = (k + 1) * 100;
}

/* Character entry (callback entry 11): the point goes through the group's matrix, whose
 * turn and vertical scale the character takes too. */
int32_t CollectChar(uint32_t context, uint32_t code, const POINT *point) {
    Session *s = SessionOf(context);
    if (!point || code == 0 || code > 0xFFFF) return 0;
    const AffineMatrix &m = s->textMatrix;
    const double x = m.a * point->x + m.b * point->y + m.tx, y = m.c * point->x + m.d * point->y + m.ty;
    const double degrees = std::atan2(m.c, m.a) * 180.0 / 3.14159265358979323846 + s->textRotation * 1e-6;
    Shape shape;
    shape.kind = SHAPE_CHAR;
    shape.code = static_cast<uint16_t>(code);
    shape.fill = s->textColour;
    shape.height = static_cast<int32_t>(std::floor(s->textSize * std::hypot(m.b, m.d) + 0.5));
    shape.escapement = static_cast<int32_t>(std::lround(std::fmod(degrees * 10.0, 3600.0)));
    WeightAndSlant(s->textStyleBits, &shape.weight, &shape.italic);
    shape.underline = (s->textStyleBits & (7u << 18)) != 0;
    shape.strikeOut = (s->textStyleBits & (7u << 24)) != 0;
    std::memcpy(shape.face, s->textFace, sizeof shape.face);
    try {
        shape.points.push_back({static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))});
        s->shapes.push_back(std::move(shape));
    } catch (...) {
        return 201;
    }
    s->written = false;
    return 0;
}

/* An image's pixels as a device-independent bitmap: the engine's rows are already
 * bottom-up and padded to 4 bytes; CMYK goes to RGB by formula. Empty when the kind
 * has no plain form. */
std::vector<uint8_t> DibOf(const BmpImage &b) {
    std::vector<uint8_t> dib;
    if (b.width <= 0 || b.height <= 0 || !b.pixels || b.stride <= 0) return dib;
    int bits = 0, colours = 0;
    switch (b.type) {
    case BMP_RGB: bits = 24; break;
    case BMP_CMYK: bits = 24; break;
    case BMP_GREY: bits = 8, colours = 256; break;
    case BMP_MONO: bits = 1, colours = 2; break;
    case BMP_INDEXED:
        if (!b.palette || (b.bitsPerPixel != 1 && b.bitsPerPixel != 4 && b.bitsPerPixel != 8)) return dib;
        bits = b.bitsPerPixel, colours = 1 << bits;
        break;
    default: return dib;
    }
    const size_t stride = (static_cast<size_t>(b.width) * bits + 31) / 32 * 4;
    const size_t head = sizeof(BITMAPINFOHEADER) + 4 * static_cast<size_t>(colours);
    dib.assign(head + stride * b.height, 0);
    auto *info = reinterpret_cast<BITMAPINFOHEADER *>(dib.data());
    info->biSize = sizeof *info;
    info->biWidth = b.width;
    info->biHeight = b.height;
    info->biPlanes = 1;
    info->biBitCount = static_cast<WORD>(bits);
    info->biCompression = BI_RGB;
    /* The size is written out: a metafile context records only as many bytes as it gives. */
    info->biSizeImage = static_cast<DWORD>(stride * b.height);
    info->biClrUsed = static_cast<DWORD>(colours);
    RGBQUAD *table = reinterpret_cast<RGBQUAD *>(dib.data() + sizeof *info);
    for (int i = 0; i < colours; ++i) {
        uint8_t r, g, bl;
        if (b.type == BMP_GREY) {
            r = g = bl = static_cast<uint8_t>(i);
        } else if (b.type == BMP_MONO) {
            r = g = bl = i ? 255 : 0;
        } else if (i < b.palette->count) {
            /* Palette entries are blue, green, red. */
            bl = b.palette->entries[3 * i], g = b.palette->entries[3 * i + 1], r = b.palette->entries[3 * i + 2];
        } else {
            r = g = bl = 0;
        }
        table[i] = RGBQUAD{bl, g, r, 0};
    }
    uint8_t *rows = dib.data() + head;
    for (int32_t y = 0; y < b.height; ++y) {
        const uint8_t *from = b.pixels + static_cast<size_t>(y) * b.stride;
        uint8_t *to = rows + static_cast<size_t>(y) * stride;
        if (b.type != BMP_CMYK) {
            std::memcpy(to, from, stride < static_cast<size_t>(b.stride) ? stride : static_cast<size_t>(b.stride));
            continue;
        }
        for (int32_t x = 0; x < b.width; ++x) {
            const uint8_t *p = from + 4 * static_cast<size_t>(x);
            to[3 * x] = Clamp(255 - p[2] - p[3]);
            to[3 * x + 1] = Clamp(255 - p[1] - p[3]);
            to[3 * x + 2] = Clamp(255 - p[0] - p[3]);
        }
    }
    return dib;
}

typedef BmpImage *(*ImageBitmapProc)(UdxImage *image);

/* Image entry (callback entry 13): the pixels through the host (slot 12) over the box
 * that the placement makes of the image rectangle. */
int32_t CollectImage(uint32_t context, const UdxStyle *, UdxImage *image, int, const WorldRect *imageRect,
                     const AffineMatrix *placement, const WorldRect *, int32_t, int32_t) {
    Session *s = SessionOf(context);
    const ImageBitmapProc bitmapOf = fltlib::HostSlot<ImageBitmapProc>(&s->request, 12);
    const BmpImage *bitmap = image && imageRect && bitmapOf ? bitmapOf(image) : nullptr;
    if (!bitmap) return 0;
    const AffineMatrix m = placement ? *placement : AffineMatrix{1, 0, 0, 0, 1, 0};
    auto place = [&](double x, double y) {
        return POINT{static_cast<LONG>(std::lround(m.a * x + m.b * y + m.tx)),
                     static_cast<LONG>(std::lround(m.c * x + m.d * y + m.ty))};
    };
    try {
        Shape shape;
        shape.kind = SHAPE_IMAGE;
        shape.dib = DibOf(*bitmap);
        if (shape.dib.empty()) return 0;
        /* Top-left and bottom-right of the picture as placed (y grows upwards). */
        shape.points.push_back(place(imageRect->left, imageRect->top));
        shape.points.push_back(place(imageRect->right, imageRect->bottom));
        s->shapes.push_back(std::move(shape));
    } catch (...) {
        return 201;
    }
    s->written = false;
    return 0;
}

int32_t Nothing(uint32_t) { return 0; }
int32_t NothingA(uint32_t, uint32_t) { return 0; }

/* Draws the collected shapes into a platform metafile and writes it. */
uint32_t WriteMetafile(Session &s) {
    /* Bounds in drawing units, pens included. */
    bool any = false;
    int64_t left = 0, right = 0, top = 0, bottom = 0;
    for (const Shape &shape : s.shapes) {
        const int64_t half = shape.kind == SHAPE_CHAR ? shape.height : shape.stroked ? shape.penWidth / 2 + 1 : 0;
        for (const POINT &p : shape.points) {
            if (!any || p.x - half < left) left = p.x - half;
            if (!any || p.x + half > right) right = p.x + half;
            if (!any || p.y + half > top) top = p.y + half;
            if (!any || p.y - half < bottom) bottom = p.y - half;
            any = true;
        }
    }
    if (!any) left = bottom = 0, right = top = kUnitsPerInch;
    /* Units per inch so that the picture fits 16-bit coordinates. */
    int32_t inch = 1440;
    while (inch > 1 && ((right - left) * inch / kUnitsPerInch > 32000 || (top - bottom) * inch / kUnitsPerInch > 32000 ||
                        (left < 0 ? -left : left) * inch / kUnitsPerInch > 32000 ||
                        (top < 0 ? -top : top) * inch / kUnitsPerInch > 32000 ||
                        (right < 0 ? -right : right) * inch / kUnitsPerInch > 32000 ||
                        (bottom < 0 ? -bottom : bottom) * inch / kUnitsPerInch > 32000))
        inch /= 2;
    auto unit = [&](int64_t v) { return static_cast<int>((v * inch + (v < 0 ? -kUnitsPerInch / 2 : kUnitsPerInch / 2)) / kUnitsPerInch); };
    const int x0 = unit(left), y0 = -unit(top), x1 = unit(right), y1 = -unit(bottom);

    HDC dc = CreateMetaFileA(nullptr);
    if (!dc) return 0;
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, x0, y0, nullptr);
    SetWindowExtEx(dc, x1 - x0 > 0 ? x1 - x0 : 1, y1 - y0 > 0 ? y1 - y0 : 1, nullptr);
    SetPolyFillMode(dc, ALTERNATE);
    std::vector<POINT> p;
    for (const Shape &shape : s.shapes) {
        p.resize(shape.points.size());
        for (size_t i = 0; i < p.size(); ++i) p[i] = {unit(shape.points[i].x), -unit(shape.points[i].y)};
        if (shape.kind == SHAPE_CHAR) {
            HFONT font = CreateFontA(-unit(shape.height), 0, shape.escapement, shape.escapement, shape.weight,
                                     shape.italic, shape.underline, shape.strikeOut, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, shape.face);
            if (!font) continue;
            HGDIOBJ old = SelectObject(dc, font);
            SetTextColor(dc, shape.fill);
            SetBkMode(dc, TRANSPARENT);
            SetTextAlign(dc, TA_BASELINE | TA_LEFT);
            const char c = static_cast<char>(shape.code < 256 ? shape.code : '?');
            TextOutA(dc, p[0].x, p[0].y, &c, 1);
            SelectObject(dc, old);
            DeleteObject(font);
            continue;
        }
        if (shape.kind == SHAPE_IMAGE) {
            const auto *info = reinterpret_cast<const BITMAPINFO *>(shape.dib.data());
            const BITMAPINFOHEADER &h = info->bmiHeader;
            const uint8_t *rows = shape.dib.data() + h.biSize + 4 * h.biClrUsed;
            StretchDIBits(dc, p[0].x, p[0].y, p[1].x - p[0].x, p[1].y - p[0].y, 0, 0, h.biWidth, h.biHeight, rows,
                          info, DIB_RGB_COLORS, SRCCOPY);
            continue;
        }
        const int width = shape.stroked ? unit(shape.penWidth) : 0;
        HPEN pen = shape.stroked ? CreatePen(PS_SOLID, width, shape.pen) : nullptr;
        HBRUSH brush = shape.filled ? CreateSolidBrush(shape.fill) : nullptr;
        HGDIOBJ oldPen = SelectObject(dc, pen ? static_cast<HGDIOBJ>(pen) : GetStockObject(NULL_PEN));
        HGDIOBJ oldBrush = SelectObject(dc, brush ? static_cast<HGDIOBJ>(brush) : GetStockObject(NULL_BRUSH));
        if (shape.filled || shape.closed) {
            PolyPolygon(dc, p.data(), shape.figureSizes.data(), static_cast<int>(shape.figureSizes.size()));
        } else {
            size_t at = 0;
            for (int n : shape.figureSizes) {
                Polyline(dc, p.data() + at, n);
                at += n;
            }
        }
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        if (pen) DeleteObject(pen);
        if (brush) DeleteObject(brush);
    }
    HMETAFILE metafile = CloseMetaFile(dc);
    if (!metafile) return 0;
    const UINT size = GetMetaFileBitsEx(metafile, 0, nullptr);
    std::vector<uint8_t> bits(22 + size);
    GetMetaFileBitsEx(metafile, size, bits.data() + 22);
    DeleteMetaFile(metafile);
    /* The placeable header: key, bounds in metafile units, units per inch, checksum. */
    uint16_t head[11] = {static_cast<uint16_t>(kPlaceableKey & 0xFFFF), static_cast<uint16_t>(kPlaceableKey >> 16), 0,
                         static_cast<uint16_t>(x0), static_cast<uint16_t>(y0), static_cast<uint16_t>(x1),
                         static_cast<uint16_t>(y1), static_cast<uint16_t>(inch), 0, 0, 0};
    for (int i = 0; i < 10; ++i) head[10] ^= head[i];
    std::memcpy(bits.data(), head, 22);
    return fltlib::Seek(&s.request, 0, 0) &&
           fltlib::Write(&s.request, bits.data(), static_cast<uint32_t>(bits.size()), 100);
}

/* End-page entry: the picture so far is written, and a failed write is the page's
 * failure, which the drawing caller sees. */
int32_t EndPage(uint32_t context) {
    Session *s = SessionOf(context);
    if (!s) return 0;
    s->written = WriteMetafile(*s) != 0;
    return s->written ? 0 : IDS_FLTLIB_WRITE;
}

/* Close entry: the host destroys the session's drawing context. Shapes drawn after the
 * last page's end are written now (the host has no answer to take here). */
int32_t CloseSession(uint32_t context) {
    Session *s = SessionOf(context);
    if (!s) return 0;
    if (!s->written) WriteMetafile(*s);
    delete s;
    return 0;
}

template <typename F>
UdxCallbackProc AsEntry(F *f) {
    return reinterpret_cast<UdxCallbackProc>(reinterpret_cast<void *>(f));
}

uint32_t BeginExport(FilterRequest *request) {
    Session *made = new (std::nothrow) Session;
    if (!made) return fltlib::Fail(request, FLT_ERR_NO_MEMORY);
    Session &s = *made;
    std::memcpy(&s.request, request, sizeof s.request);
    std::memset(&s.table, 0, sizeof s.table);
    UdxCallbackTable *callbacks = reinterpret_cast<UdxCallbackTable *>(&s.table);
    static_assert(sizeof(UdxCallbackTable) <= offsetof(FilterExportTable, forward), "callback table ends before 192");
    callbacks->entries[UDX_CB_CLOSE] = AsEntry(CloseSession);
    callbacks->entries[UDX_CB_POLY_CURVE] = AsEntry(CollectPath);
    callbacks->entries[UDX_CB_END_PAGE] = AsEntry(EndPage);
    callbacks->entries[UDX_CB_BEGIN_TEXT_OBJECT] = AsEntry(NothingA);
    callbacks->entries[UDX_CB_END_TEXT_OBJECT] = AsEntry(Nothing);
    callbacks->entries[UDX_CB_BEGIN_TEXT_GROUP] = AsEntry(BeginTextGroup);
    callbacks->entries[UDX_CB_END_TEXT_GROUP] = AsEntry(Nothing);
    callbacks->entries[UDX_CB_SET_TEXT_STYLE] = AsEntry(SetTextStyle);
    callbacks->entries[UDX_CB_DRAW_CHAR] = AsEntry(CollectChar);
    callbacks->entries[UDX_CB_DRAW_IMAGE] = AsEntry(CollectImage);
    s.table.context = fltlib::Address(made);
    s.table.forward[(200 - 192) / 4] = fltlib::Address(reinterpret_cast<void *>(NothingA)); /* begin page */
    s.table.forward[(204 - 192) / 4] = fltlib::Address(reinterpret_cast<void *>(Nothing));  /* end page */
    request->drawTable = fltlib::Address(&s.table);
    return 1;
}

uint32_t Entry(uint32_t code, FilterRequest *request, bool enhanced) {
    if (!request) return 0;
    switch (code) {
    case FLT_CODE_OPEN: return Open(request, enhanced);
    case FLT_CODE_IMPORT: return Import(request, enhanced);
    case FLT_CODE_BEGIN_EXPORT:
        if (enhanced) return fltlib::Fail(request, FLT_ERR_NO_FILTER);
        return BeginExport(request);
    case FLT_CODE_EXPORT: return fltlib::Fail(request, FLT_ERR_NO_FILTER); /* drawings export through sessions */
    case FLT_CODE_CLOSE:
    case FLT_CODE_FREE_INFO:
    case FLT_CODE_QUERY_PAGES:
    case FLT_CODE_PREPARE_IMPORT: return 1;
    default: return fltlib::Fail(request, FLT_ERR_BAD_REQUEST);
    }
}

}  // namespace

extern "C" __declspec(dllexport) uint32_t WINAPI FilterEntry(uint32_t code, FilterRequest *request) {
    return Entry(code, request, false);
}

extern "C" __declspec(dllexport) uint32_t WINAPI FilterEntry01(uint32_t code, FilterRequest *request) {
    return Entry(code, request, true);
}
