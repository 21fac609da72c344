// Image placement on GDI device contexts and the packed-DIB helpers.
#include "drawing/drivers/display/dispimage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/colour/clrdevice.h"
#include "graphics/colour/palctx.h"
#include "graphics/colour/clrcolor.h"
#include "graphics/records/fillrecords.h"
#include "graphics/gdi/gduflat.h"
#include "graphics/gdi/gdupath.h"
#include "graphics/gdi/gduregion.h"
#include "graphics/geometry/mtx.h"
#include "print/job/printsettings.h"
#include "graphics/records/udxtypes.h"
#include "drawing/helpers/udximage.h"
#include "graphics/cgi/cgi.h"

namespace {

// The context's logical-to-device mapping as a matrix.
AffineMatrix LogicalToDevice(CGIContext *cgi) {
    POINT wo, vo;
    SIZE we, ve;
    CGIGetWindowOrg(cgi, &wo);
    CGIGetWindowExt(cgi, &we);
    CGIGetViewportOrg(cgi, &vo);
    CGIGetViewportExt(cgi, &ve);
    AffineMatrix m;
    MtxIdentity(&m);
    const double a = we.cx ? static_cast<double>(ve.cx) / we.cx : 1.0;
    const double d = we.cy ? static_cast<double>(ve.cy) / we.cy : 1.0;
    m.a = a;
    m.d = d;
    m.tx = vo.x - wo.x * a;
    m.ty = vo.y - wo.y * d;
    return m;
}

// Bounds to image units to device: translate to the bounds' lower-left corner, the
// placement, translate back, then the context's mapping.
AffineMatrix Combined(const WorldRect &v, const AffineMatrix *placement, const AffineMatrix &l2d) {
    AffineMatrix m;
    MtxIdentity(&m);
    if (placement) {
        MtxTranslate(&m, -v.left, -v.bottom);
        MtxConcat(&m, placement);
        MtxTranslate(&m, v.left, v.bottom);
    }
    MtxConcat(&m, &l2d);
    return m;
}

void Apply(const AffineMatrix &m, double x, double y, double *ox, double *oy) {
    *ox = m.a * x + m.b * y + m.tx;
    *oy = m.c * x + m.d * y + m.ty;
}

struct DRect {
    double left, top, right, bottom;  // device: top the smallest y
};

DRect MappedBounds(const AffineMatrix &m, const WorldRect &r) {
    const double xs[2] = {double(r.left), double(r.right)}, ys[2] = {double(r.bottom), double(r.top)};
    DRect out = {1e300, 1e300, -1e300, -1e300};
    for (double x : xs)
        for (double y : ys) {
            double dx, dy;
            Apply(m, x, y, &dx, &dy);
            out.left = std::min(out.left, dx);
            out.right = std::max(out.right, dx);
            out.top = std::min(out.top, dy);
            out.bottom = std::max(out.bottom, dy);
        }
    return out;
}

inline int Bit(const BmpImage *img, int32_t x, int32_t y) {
    return (img->pixels[static_cast<intptr_t>(y) * img->stride + (x >> 3)] >> (7 - (x & 7))) & 1;
}

// A source pixel as blue, green, red.
struct Reader {
    const BmpImage *img;
    uint8_t table[256][3];
    explicit Reader(const BmpImage *image) : img(image) {
        std::memset(table, 0, sizeof table);
        if (image->type == BMP_INDEXED && image->palette) {
            const int n = std::min(256, BmpGetPaletteCount(image->palette));
            for (int i = 0; i < n; ++i) {
                int r = 0, g = 0, b = 0;
                BmpGetPaletteEntry(image->palette, &r, &g, &b, i);
                table[i][0] = static_cast<uint8_t>(b), table[i][1] = static_cast<uint8_t>(g);
                table[i][2] = static_cast<uint8_t>(r);
            }
        }
    }
    void Get(int32_t x, int32_t y, uint8_t *bgr) const {
        const uint8_t *row = img->pixels + static_cast<intptr_t>(y) * img->stride;
        switch (img->type) {
        case BMP_RGB:
            std::memcpy(bgr, row + 3 * x, 3);
            break;
        case BMP_GREY:
            bgr[0] = bgr[1] = bgr[2] = row[x];
            break;
        case BMP_MONO:
            bgr[0] = bgr[1] = bgr[2] = Bit(img, x, y) ? 255 : 0;
            break;
        case BMP_CMYK: {
            const uint8_t *p = row + 4 * x;
            bgr[0] = static_cast<uint8_t>(255 - std::min(255, p[2] + p[3]));
            bgr[1] = static_cast<uint8_t>(255 - std::min(255, p[1] + p[3]));
            bgr[2] = static_cast<uint8_t>(255 - std::min(255, p[0] + p[3]));
            break;
        }
        default: {
            const int bits = img->bitsPerPixel;
            int index = 0;
            if (bits == 8) index = row[x];
            else if (bits == 4) index = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
            else if (bits == 1) index = Bit(img, x, y);
            std::memcpy(bgr, table[index], 3);
            break;
        }
        }
    }
};

// A clip path as a GDI region in device units (curves in 32 fragments).
HRGN ClipRegion(const POINT *points, const uint8_t *nodes, int count, const AffineMatrix &l2d) {
    std::vector<POINT> flat;
    std::vector<INT> counts;
    for (int i = 0; i < count;) {
        const int start = static_cast<int>(flat.size());
        flat.push_back(points[i]);
        int j = i + 1;
        while (j < count && (nodes[j] & 0xC0) != 0) {
            if ((nodes[j] >> 6) == 3 && j + 2 < count) {
                const POINT seg[4] = {points[j - 1], points[j], points[j + 1], points[j + 2]};
                POINT out[33];
                GduSubdivideBezierRounded(seg, out, 32);
                flat.insert(flat.end(), out + 1, out + 33);
                j += 3;
            } else {
                flat.push_back(points[j++]);
            }
        }
        const int n = static_cast<int>(flat.size()) - start;
        if (n >= 3)
            counts.push_back(n);
        else
            flat.resize(static_cast<size_t>(start));
        i = j;
    }
    if (counts.empty()) return nullptr;
    for (POINT &p : flat) {
        double x, y;
        Apply(l2d, p.x, p.y, &x, &y);
        p = {static_cast<LONG>(std::floor(x + 0.5)), static_cast<LONG>(std::floor(y + 0.5))};
    }
    return CreatePolyPolygonRgn(flat.data(), counts.data(), static_cast<int>(counts.size()), ALTERNATE);
}

}  // namespace

int UdxPlacementProgress(UdxDeviceOptions *options, int tile, int tiles, int *steps) {
    if (tile == 1) *steps = 0;
    if (!options || !options->progressProc || tiles < 1) return 0;
    const int target = MulDiv(UDX_PROGRESS_STEPS, tile - 1, tiles);
    if (*steps >= target) return 0;
    UdxProgressProc proc = reinterpret_cast<UdxProgressProc>(options->progressProc);
    do {
        ++*steps;
        if (int r = proc(options->progressArg)) return r;
    } while (*steps <= target);
    return 0;
}

int UdxPlaceImageGdi(UdxDeviceOptions *options, UdxImage *image, const WorldRect *imageRect,
                     const AffineMatrix *placement, const WorldRect *bounds, int32_t, const FillRecord *fill,
                     const FillRecord *colorFill, const BmpImage *mask, const POINT *clipPoints,
                     const uint8_t *clipNodes, int clipCount, int32_t) {
    if (!options || !options->cgi || !image || !imageRect) return 0;
    CGIContext *cgi = options->cgi;
    HDC dc = cgi->hdc;
    const int cms = CmsSetEnabled(options->palette, 1);
    const bool printer = UdxIsPrinterContext(cgi) != 0;
    RECT clip;
    if (printer) {
        clip = {0, 0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
    } else if (GetClipBox(dc, &clip) == NULLREGION || clip.right <= clip.left || clip.bottom <= clip.top) {
        CmsSetEnabled(options->palette, cms);
        return 1;
    }
    const WorldRect v = bounds ? *bounds : *imageRect;
    const AffineMatrix l2d = LogicalToDevice(cgi);
    const AffineMatrix c = Combined(v, placement, l2d);
    const DRect devImage = MappedBounds(c, *imageRect);
    const DRect devBounds = MappedBounds(c, v);
    // Device pixels whose centres can be drawn.
    const int x0 = std::max<int>(clip.left, static_cast<int>(std::floor(devBounds.left)));
    const int x1 = std::min<int>(clip.right, static_cast<int>(std::ceil(devBounds.right)));
    const int y0 = std::max<int>(clip.top, static_cast<int>(std::floor(devBounds.top)));
    const int y1 = std::min<int>(clip.bottom, static_cast<int>(std::ceil(devBounds.bottom)));
    if (x1 <= x0 || y1 <= y0) {
        CmsSetEnabled(options->palette, cms);
        return 0;
    }
    const int wanted = options->imageQuality == 4 && !printer ? 1 : static_cast<int>(devImage.right - devImage.left) + 1;
    BmpImage *rmask = nullptr;
    const BmpImage *bitmap = UdxGetImageRendition(image, wanted, 0, &rmask);
    if (!bitmap || !bitmap->pixels || bitmap->width < 1 || bitmap->height < 1) {
        CmsSetEnabled(options->palette, cms);
        return 0;
    }
    // Pixel coordinates to device: pixel (u, v) lies at the image rectangle's lower-left
    // corner plus u and v pixel sizes.
    AffineMatrix p2d;
    MtxIdentity(&p2d);
    p2d.a = static_cast<double>(imageRect->right - imageRect->left) / bitmap->width;
    p2d.d = static_cast<double>(imageRect->top - imageRect->bottom) / bitmap->height;
    p2d.tx = imageRect->left;
    p2d.ty = imageRect->bottom;
    MtxConcat(&p2d, &c);
    AffineMatrix d2p = p2d, d2u = c;
    MtxInvert(&d2p);
    MtxInvert(&d2u);
    const bool mono = bitmap->type == BMP_MONO || (bitmap->type == BMP_INDEXED && bitmap->bitsPerPixel == 1 &&
                                                   bitmap->palette && BmpGetPaletteCount(bitmap->palette) <= 2);

    const int saved = SaveDC(dc);
    SetBkColor(dc, 0xFFFFFF);
    HRGN region = clipCount > 0 && clipPoints && clipNodes ? ClipRegion(clipPoints, clipNodes, clipCount, l2d) : nullptr;
    if (region) {
        ExtSelectClipRgn(dc, region, RGN_AND);
        DeleteObject(region);
    }
    HBRUSH brush = nullptr;
    if (mono) {
        // The fill under the image area, then the colour where the image is black.
        if (fill && fill->type != 0) {
            if (clipCount > 0 && clipPoints && clipNodes) {
                GduDrawFilledPath(options, clipCount, clipPoints, clipNodes, fill, nullptr);
            } else {
                POINT quad[5] = {{v.left, v.bottom}, {v.right, v.bottom}, {v.right, v.top}, {v.left, v.top}, {v.left, v.bottom}};
                if (placement) {
                    AffineMatrix about;
                    MtxIdentity(&about);
                    MtxTranslate(&about, -v.left, -v.bottom);
                    MtxConcat(&about, placement);
                    MtxTranslate(&about, v.left, v.bottom);
                    MtxTransformPoints(quad, &about, 5);
                }
                uint8_t nodes[5];
                UdxMakeRectNodes(nodes);
                GduDrawFilledPath(options, 5, quad, nodes, fill, nullptr);
            }
        }
        if (colorFill && colorFill->type == 1)
            brush = CreateSolidBrush(ClrToRgbColorRef(&colorFill->uniform.color, options->brushMode == 2));
    }
    Reader reader(bitmap);
    const int margin = printer ? UDX_PRINTER_TILE_MARGIN : 0;
    const int tileSize = UDX_TILE_PIXELS - margin;
    const int columns = (x1 - x0 + tileSize - 1) / tileSize, rows = (y1 - y0 + tileSize - 1) / tileSize;
    // One tile of device pixels as a bottom-up 24-bit DIB, and which of them are drawn.
    const int32_t tileStride = ((tileSize * 24 + 31) / 32) * 4;
    std::vector<uint8_t> tileBits(static_cast<size_t>(tileStride) * tileSize);
    std::vector<uint8_t> draw(static_cast<size_t>(tileSize) * tileSize);
    int steps = 0, tile = 0;
    bool stop = mono && !brush;  // without a colour a one-bit image adds nothing to its fill
    for (int ty = 0; ty < rows && !stop; ++ty) {
        for (int tx = 0; tx < columns && !stop; ++tx) {
            const int cx0 = x0 + tx * tileSize, cx1 = std::min(x1, cx0 + tileSize);
            const int cy0 = y0 + ty * tileSize, cy1 = std::min(y1, cy0 + tileSize);
            const int tw = cx1 - cx0, th = cy1 - cy0;
            bool all = true;
            for (int y = cy0; y < cy1; ++y) {
                uint8_t *row = &tileBits[static_cast<size_t>(cy1 - 1 - y) * tileStride];
                uint8_t *on = &draw[static_cast<size_t>(y - cy0) * tileSize];
                // Pixel centres along the row, stepped rather than mapped one by one.
                double u0, w0, ix0, iy0;
                Apply(d2p, cx0 + 0.5, y + 0.5, &u0, &w0);
                Apply(d2u, cx0 + 0.5, y + 0.5, &ix0, &iy0);
                for (int x = cx0; x < cx1; ++x) {
                    const int k = x - cx0;
                    const double u = u0 + k * d2p.a, w = w0 + k * d2p.c;
                    const double ix = ix0 + k * d2u.a, iy = iy0 + k * d2u.c;
                    const int32_t i = static_cast<int32_t>(std::floor(u)), j = static_cast<int32_t>(std::floor(w));
                    bool in = i >= 0 && j >= 0 && i < bitmap->width && j < bitmap->height && ix >= v.left &&
                              ix <= v.right && iy >= v.bottom && iy <= v.top;
                    if (in && rmask && rmask->width == bitmap->width && rmask->height == bitmap->height)
                        in = Bit(rmask, i, j) != 0;
                    if (in && mask && mask->pixels && mask->width > 0 && mask->height > 0) {
                        const int32_t mi = static_cast<int32_t>(std::floor(u * mask->width / bitmap->width));
                        const int32_t mj = static_cast<int32_t>(std::floor(w * mask->height / bitmap->height));
                        in = mi >= 0 && mj >= 0 && mi < mask->width && mj < mask->height && Bit(mask, mi, mj);
                    }
                    uint8_t *bgr = row + static_cast<size_t>(x - cx0) * 3;
                    if (in) reader.Get(i, j, bgr);
                    // A one-bit image paints only its black pixels.
                    if (in && mono) in = bgr[0] == 0;
                    on[x - cx0] = in ? 1 : 0;
                    all = all && in;
                }
            }
            if (all && !mono) {
                BITMAPINFO tileInfo = {};
                UdxInitDibHeader(&tileInfo.bmiHeader, tw, th, 24);
                std::vector<uint8_t> packed;
                const uint8_t *source = tileBits.data();
                const int32_t stride = ((tw * 24 + 31) / 32) * 4;
                if (stride != tileStride) {
                    packed.resize(static_cast<size_t>(stride) * th);
                    for (int r = 0; r < th; ++r)
                        std::memcpy(&packed[static_cast<size_t>(r) * stride], &tileBits[static_cast<size_t>(r) * tileStride],
                                    static_cast<size_t>(stride));
                    source = packed.data();
                }
                const int bottom = cy1 - cy0;  // DIB rows run bottom-up from the tile's last device row
                StretchDIBits(dc, cx0, cy0, tw, th, 0, 0, tw, bottom, source, &tileInfo, DIB_RGB_COLORS, SRCCOPY);
            } else {
                // Row by row, one blit per run of drawn pixels.
                BITMAPINFO rowInfo = {};
                UdxInitDibHeader(&rowInfo.bmiHeader, tw, 1, 24);
                for (int y = cy0; y < cy1; ++y) {
                    const uint8_t *row = &tileBits[static_cast<size_t>(cy1 - 1 - y) * tileStride];
                    const uint8_t *on = &draw[static_cast<size_t>(y - cy0) * tileSize];
                    for (int x = 0; x < tw;) {
                        if (!on[x]) {
                            ++x;
                            continue;
                        }
                        int e = x;
                        while (e < tw && on[e]) ++e;
                        if (mono) {
                            const RECT run = {cx0 + x, y, cx0 + e, y + 1};
                            FillRect(dc, &run, brush);
                        } else {
                            StretchDIBits(dc, cx0 + x, y, e - x, 1, x, 0, e - x, 1, row, &rowInfo, DIB_RGB_COLORS,
                                          SRCCOPY);
                        }
                        x = e;
                    }
                }
            }
            ++tile;
            if (UdxPlacementProgress(options, tile, rows * columns, &steps)) stop = true;
        }
    }
    if (brush) DeleteObject(brush);
    RestoreDC(dc, saved);
    CmsSetEnabled(options->palette, cms);
    // The large-bitmap path of printers draws the same pixels in one go; the setting that
    // asks for it is read for callers that test it.
    (void)PrintGetSettingInt(PRINT_SETTING_LARGE_BITMAPS);
    return 0;
}

int UdxPlaceImageGdiNoClip(UdxDeviceOptions *options, UdxImage *image, const WorldRect *imageRect,
                           const AffineMatrix *placement, const WorldRect *bounds, int32_t unused,
                           const FillRecord *fill, const FillRecord *colorFill) {
    return UdxPlaceImageGdi(options, image, imageRect, placement, bounds, unused, fill, colorFill, nullptr, nullptr,
                            nullptr, 0, 0);
}

int UdxPlaceImageGdiMasked(UdxDeviceOptions *options, UdxImage *image, const WorldRect *imageRect,
                           const AffineMatrix *placement, const WorldRect *bounds, int32_t unused,
                           const FillRecord *fill, const FillRecord *colorFill, const BmpImage *mask) {
    return UdxPlaceImageGdi(options, image, imageRect, placement, bounds, unused, fill, colorFill, mask, nullptr,
                            nullptr, 0, 0);
}

int UdxPlaceImageMetafile(UdxDeviceOptions *options, UdxImage *image, int kind, const WorldRect *imageRect,
                          const AffineMatrix *placement, const WorldRect *bounds) {
    BmpImage *bitmap = UdxGetImageBitmap(image);
    if (!bitmap || !bitmap->pixels) return 200;
    const WorldRect v = bounds ? *bounds : *imageRect;
    const int32_t rw = imageRect->right - imageRect->left, rh = imageRect->top - imageRect->bottom;
    if (rw == 0 || rh == 0 || v.right == v.left || v.top == v.bottom) return 0;
    // The visible area in pixels.
    const double sx = static_cast<double>(bitmap->width) / rw, sy = static_cast<double>(bitmap->height) / rh;
    int32_t px0 = static_cast<int32_t>(std::floor((v.left - imageRect->left) * sx));
    int32_t px1 = static_cast<int32_t>(std::ceil((v.right - imageRect->left) * sx));
    int32_t py0 = static_cast<int32_t>(std::floor((v.bottom - imageRect->bottom) * sy));
    int32_t py1 = static_cast<int32_t>(std::ceil((v.top - imageRect->bottom) * sy));
    px0 = std::max(0, px0), py0 = std::max(0, py0);
    px1 = std::min(bitmap->width, px1), py1 = std::min(bitmap->height, py1);
    if (px1 <= px0 || py1 <= py0) return 0;
    const int32_t w = px1 - px0, h = py1 - py0;
    HGLOBAL block = UdxAllocDib(w, h, 24, nullptr, 0);
    if (!block) return 201;
    BITMAPINFOHEADER *header = static_cast<BITMAPINFOHEADER *>(GlobalLock(block));
    uint8_t *bits = UdxDibBits(header);
    const int32_t stride = ((w * 24 + 31) / 32) * 4;
    Reader reader(bitmap);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) reader.Get(px0 + x, py0 + y, bits + y * stride + 3 * x);
    // The destination: the bounds under the placement. The DIB's rows run up from the
    // image's first row, which the display draws at the bottom: its last row goes to
    // the top corner.
    POINT corners[2] = {{v.left, v.bottom}, {v.right, v.top}};
    if (placement) {
        AffineMatrix about;
        MtxIdentity(&about);
        MtxTranslate(&about, -v.left, -v.bottom);
        MtxConcat(&about, placement);
        MtxTranslate(&about, v.left, v.bottom);
        MtxTransformPoints(corners, &about, 2);
    }
    CGIContext *cgi = options->cgi;
    HGDIOBJ old = kind <= 2 ? SelectObject(cgi->hdc, GetStockObject(GRAY_BRUSH)) : nullptr;
    CGIStretchDIBits(cgi, corners[0].x, corners[1].y, corners[1].x - corners[0].x, corners[0].y - corners[1].y, 0, 0,
                     w, h, bits, reinterpret_cast<BITMAPINFO *>(header), DIB_RGB_COLORS, SRCCOPY);
    if (old) SelectObject(cgi->hdc, old);
    GlobalUnlock(block);
    GlobalFree(block);
    return 0;
}

int UdxImageDeviceRect(CGIContext *context, int flag, const WorldRect *imageRect, const AffineMatrix *placement,
                       const WorldRect *bounds, WorldRect *out) {
    if (!out || !flag || !imageRect || !context) return 0;
    const WorldRect v = bounds ? *bounds : *imageRect;
    const DRect d = MappedBounds(Combined(v, placement, LogicalToDevice(context)), *imageRect);
    *out = {static_cast<int32_t>(std::floor(d.left)), static_cast<int32_t>(std::floor(d.top)),
            static_cast<int32_t>(std::ceil(d.right)), static_cast<int32_t>(std::ceil(d.bottom))};
    return 0;
}

int UdxMaskIsFull(const BmpImage *mask) {
    if (!mask || !mask->pixels || mask->width < 1) return 0;
    for (int32_t y = 0; y < mask->height; ++y)
        for (int32_t x = 0; x < mask->width; ++x)
            if (!Bit(mask, x, y)) return 0;
    return 1;
}

// ---- Packed DIBs ----

namespace {
bool IsCore(const BITMAPINFOHEADER *h) { return h->biSize == sizeof(BITMAPCOREHEADER); }
BITMAPCOREHEADER Core(const BITMAPINFOHEADER *h) {
    BITMAPCOREHEADER c;
    std::memcpy(&c, h, sizeof c);
    return c;
}
}  // namespace

int UdxDibColorCount(const BITMAPINFOHEADER *h) {
    if (!h) return 0;
    int bits;
    if (IsCore(h)) {
        bits = Core(h).bcBitCount;
    } else {
        if (h->biClrUsed) return static_cast<int>(h->biClrUsed);
        bits = h->biBitCount;
    }
    return bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
}

int UdxDibColorTableSize(const BITMAPINFOHEADER *h) {
    return UdxDibColorCount(h) * (h && h->biSize == sizeof(BITMAPCOREHEADER) ? 3 : 4);
}

uint8_t *UdxDibBits(BITMAPINFOHEADER *h) {
    return reinterpret_cast<uint8_t *>(h) + h->biSize + UdxDibColorTableSize(h);
}

int32_t UdxDibWidth(const BITMAPINFOHEADER *h) {
    return IsCore(h) ? Core(h).bcWidth : h->biWidth;
}

int32_t UdxDibHeight(const BITMAPINFOHEADER *h) {
    return IsCore(h) ? Core(h).bcHeight : h->biHeight;
}

int UdxDibBitCount(const BITMAPINFOHEADER *h) {
    return IsCore(h) ? Core(h).bcBitCount : h->biBitCount;
}

void UdxInitDibHeader(BITMAPINFOHEADER *h, int32_t width, int32_t height, int bits) {
    std::memset(h, 0, sizeof *h);
    h->biSize = sizeof *h;
    h->biWidth = width;
    h->biHeight = height;
    h->biPlanes = 1;
    h->biBitCount = static_cast<WORD>(bits < 2 ? 1 : bits <= 4 ? 4 : bits <= 8 ? 8 : 24);
    h->biCompression = BI_RGB;
    h->biSizeImage = static_cast<DWORD>(((width * h->biBitCount + 31) / 32) * 4 * std::abs(height));
    if (h->biBitCount == 8) h->biClrUsed = h->biClrImportant = 236;
}

int UdxDibPaletteCount(const BITMAPINFOHEADER *h) {
    const int bits = UdxDibBitCount(h);
    return bits == 1 ? 2 : bits == 2 ? 4 : bits == 4 ? 16 : 236;
}

HGLOBAL UdxAllocDib(int32_t width, int32_t height, int bits, const BITMAPINFOHEADER *source, int copyColors) {
    if (width < 1 || height < 1) return nullptr;
    BITMAPINFOHEADER h;
    UdxInitDibHeader(&h, width, height, bits);
    const int colors = UdxDibColorCount(&h);
    const SIZE_T bytes = sizeof h + static_cast<SIZE_T>(colors) * 4 + h.biSizeImage;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (!block) return nullptr;
    uint8_t *p = static_cast<uint8_t *>(GlobalLock(block));
    std::memcpy(p, &h, sizeof h);
    RGBQUAD *table = reinterpret_cast<RGBQUAD *>(p + sizeof h);
    if (h.biBitCount == 1) {
        table[1] = {255, 255, 255, 0};
    } else if (colors && copyColors && source && h.biBitCount < 24) {
        const int n = std::min(colors, UdxDibColorCount(source));
        std::memcpy(table, reinterpret_cast<const uint8_t *>(source) + source->biSize, static_cast<size_t>(n) * 4);
    } else if (colors) {
        uint16_t *indices = reinterpret_cast<uint16_t *>(table);
        for (int i = 0; i < colors; ++i) indices[i] = static_cast<uint16_t>(i);
    }
    GlobalUnlock(block);
    return block;
}

HGLOBAL UdxImageToPackedDib(CGIContext *context, BmpContext *, const BmpImage *image) {
    if (!image || !image->pixels || image->width < 1 || image->height < 1) return nullptr;
    const bool mono = image->type == BMP_MONO;
    // Displays keep an indexed or grey image's own bits and colours; printers get 24 bits.
    const bool indexed = !mono && !UdxIsPrinterContext(context) && image->planes == 1 &&
                         ((image->type == BMP_INDEXED && image->palette &&
                           (image->bitsPerPixel == 4 || image->bitsPerPixel == 8)) ||
                          image->type == BMP_GREY);
    const int bits = mono ? 1 : indexed ? image->bitsPerPixel : 24;
    HGLOBAL block = UdxAllocDib(image->width, image->height, bits, nullptr, 0);
    if (!block) return nullptr;
    BITMAPINFOHEADER *h = static_cast<BITMAPINFOHEADER *>(GlobalLock(block));
    if (indexed) {
        // The colour table holds the image's colours (greys for a grey image).
        h->biClrUsed = h->biClrImportant = 0;
        RGBQUAD *table = reinterpret_cast<RGBQUAD *>(reinterpret_cast<uint8_t *>(h) + h->biSize);
        const int count = UdxDibColorCount(h);
        for (int i = 0; i < count; ++i) {
            int r = i, g = i, b = i;
            if (image->type == BMP_INDEXED) {
                r = g = b = 0;
                if (i < BmpGetPaletteCount(image->palette)) BmpGetPaletteEntry(image->palette, &r, &g, &b, i);
            }
            table[i] = {static_cast<BYTE>(b), static_cast<BYTE>(g), static_cast<BYTE>(r), 0};
        }
    }
    uint8_t *dibBits = UdxDibBits(h);
    const int32_t stride = ((image->width * h->biBitCount + 31) / 32) * 4;
    // Rows in chunks of at most 64 KB, and never fewer than one row a chunk.
    const int32_t chunk = std::max<int32_t>(1, 65536 / std::max<int32_t>(1, stride));
    Reader reader(image);
    for (int32_t y0 = 0; y0 < image->height; y0 += chunk) {
        const int32_t y1 = std::min(image->height, y0 + chunk);
        for (int32_t y = y0; y < y1; ++y) {
            uint8_t *row = dibBits + static_cast<intptr_t>(y) * stride;
            if (mono || indexed) {
                std::memcpy(row, image->pixels + static_cast<intptr_t>(y) * image->stride,
                            static_cast<size_t>((image->width * bits + 7) / 8));
            } else {
                for (int32_t x = 0; x < image->width; ++x) reader.Get(x, y, row + 3 * x);
            }
        }
    }
    GlobalUnlock(block);
    return block;
}

void UdxNormalizeRect(WorldRect *r) {
    if (r->left > r->right) std::swap(r->left, r->right);
    if (r->top < r->bottom) std::swap(r->top, r->bottom);
}

void UdxQuadBounds(const POINT *p, WorldRect *out) {
    *out = {p[0].x, p[0].y, p[0].x, p[0].y};
    for (int i = 1; i < 4; ++i) {
        out->left = std::min<int32_t>(out->left, p[i].x);
        out->right = std::max<int32_t>(out->right, p[i].x);
        out->top = std::max<int32_t>(out->top, p[i].y);
        out->bottom = std::min<int32_t>(out->bottom, p[i].y);
    }
}

void UdxMakeRectNodes(uint8_t *nodes) {
    const uint8_t rect[5] = {0x08, 0x40, 0x40, 0x40, 0x48};
    std::memcpy(nodes, rect, 5);
}

int UdxIsPrinterContext(CGIContext *context) {
    if (!context || !context->hdc) return 0;
    const int t = GetDeviceCaps(context->hdc, TECHNOLOGY);
    return t == DT_RASPRINTER || t == 11;
}
