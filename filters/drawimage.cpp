/* Image drawing for filters. Every band is first gathered at device size through the
 * context's mapping (nearest pixel, as the device's own stretching would), so the
 * dithering kernels see device positions and carry their error rows across bands. */
#include "filters/drawimage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/bitmap/bitmap.h"

namespace {

// Draws an image into a device rectangle in horizontal bands. DrawImageRect maps each target
// column and row to an image position, paints the background around the covered part, and picks a
// driver from screen depth, dither mode and image type. Then, for each band, Gather copies the
// mapped pixels and DrawBand converts or dithers them and hands the bitmap to Blit. The Job
// carries what the bands share: colour table, output buffer and error row. Bands must run from top
// to bottom, because error diffusion continues from the row above.
DrawImageBlitProc g_blit = nullptr;

int Blit(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void *bits, const BITMAPINFO *info,
         DWORD rop) {
    // An installed procedure replaces the system call for every band, so its result is judged by
    // the same rules in DrawBand.
    if (g_blit != nullptr) return g_blit(dc, x, y, w, h, sx, sy, sw, sh, bits, info, DIB_RGB_COLORS, rop);
    return StretchDIBits(dc, x, y, w, h, sx, sy, sw, sh, bits, info, DIB_RGB_COLORS, rop);
}

// Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 units, so
// 16 bytes.
int32_t DibRowBytes(int32_t width, int bits) { return (width * bits + 31) / 32 * 4; }

/* A device-independent bitmap header with room for 256 colours. */
struct DibInfo {
    // The header is followed directly by the colours, as in BITMAPINFO, to which DrawBand casts
    // this struct.
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
};

void SetHeader(DibInfo *info, int32_t width, int32_t rows, int bits, int colours) {
    // Clears the header alone: the colour table is set once per call and must survive from band to
    // band.
    std::memset(&info->header, 0, sizeof info->header);
    info->header.biSize = sizeof(BITMAPINFOHEADER);
    info->header.biWidth = width;
    info->header.biHeight = -rows;  // top-down: row 0 is the band's first device row
    info->header.biPlanes = 1;
    info->header.biBitCount = static_cast<WORD>(bits);
    info->header.biCompression = BI_RGB;
    info->header.biClrUsed = static_cast<DWORD>(colours);
}

void SetTriples(DibInfo *info, const uint8_t *triples, int count) {
    for (int i = 0; i < count; ++i) {
        // Triples are stored blue, green, red, in the order of RGBQUAD.
        info->colours[i].rgbBlue = triples[3 * i];
        info->colours[i].rgbGreen = triples[3 * i + 1];
        info->colours[i].rgbRed = triples[3 * i + 2];
        info->colours[i].rgbReserved = 0;
    }
}

void SetBlackWhite(DibInfo *info) {
    static const uint8_t bw[6] = {0, 0, 0, 255, 255, 255};
    SetTriples(info, bw, 2);
}

/* The grey ramp a grey image shows in by the display's channel view mode. */
void SetGreyTable(DibInfo *info, const BmpDisplay *display) {
    for (int v = 0; v < 256; ++v) {
        uint8_t b = static_cast<uint8_t>(v), g = b, r = b;
        // Tints 1 to 3 keep only blue, green or red; 4 to 6 hold two channels at 255 and vary red,
        // green or blue. For v = 100, tint 1 gives blue 100 with the others 0, and tint 4 gives
        // red 100 with the others 255.
        switch (display->channelTint) {
        case 1: g = r = 0; break;
        case 2: b = r = 0; break;
        case 3: b = g = 0; break;
        case 4: b = g = 255; break;
        case 5: b = r = 255; break;
        case 6: g = r = 255; break;
        default: break;
        }
        info->colours[v] = {b, g, r, 0};
    }
    const int tint = display->channelTint;
    // Only an untinted ramp goes through the display's colour transform; the channel views stay as
    // set above.
    if (tint < 1 || tint > 6) BmpApplyDisplayColorRgbx(display, 256, reinterpret_cast<uint8_t *>(info->colours));
}

int DitherModeOf(const BmpDisplay *display) {
    // Without a dither state the mode is 1, for which DrawImageChooseDriver picks the generic
    // driver. The branches that use display->dither therefore never run with a null state.
    return display->dither != nullptr ? BmpDitherGetMode(display->dither) : 1;
}

/* Bytes a gathered pixel takes (0: packed bits). */
int GatherBytes(uint32_t type) {
    switch (type) {
    case BMP_RGB: return 3;
    case BMP_CMYK: return 4;
    case BMP_MONO: return 0;
    default: return 1;  // grey, and indexed images expanded to one index a byte
    }
}

int IndexAt(const uint8_t *row, int32_t x, int bits) {
    switch (bits) {
    // Packed pixels run from the top of the byte: x = 0 is bit 7 for 1-bit rows and the high half
    // for 4-bit rows.
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4;
    default: return row[x];
    }
}

/* One band of the covered rectangle at device size, in the image's own form. */
struct Band {
    // The width must be set before Gather, which derives the stride from it and sets the other
    // fields.
    int32_t width = 0, rows = 0, stride = 0;
    std::vector<uint8_t> pixels;
};

void Gather(Band *band, const BmpImage *image, const int32_t *columns, const int32_t *rowsMap, int32_t count) {
    // Both maps must already point at their covered parts, since no entry is checked against the
    // image size here. Repeated entries enlarge: columns 0, 0, 1, 1 draw two pixels twice as wide.
    const int bytes = GatherBytes(image->type);
    band->rows = count;
    band->stride = bytes > 0 ? DibRowBytes(band->width, 8 * bytes) : DibRowBytes(band->width, 1);
    // Zeroed for each band because the mono branch only sets bits; a bit left from the previous
    // band would show as a white pixel.
    band->pixels.assign(static_cast<size_t>(band->stride) * count, 0);
    for (int32_t r = 0; r < count; ++r) {
        const uint8_t *in = image->pixels + static_cast<intptr_t>(rowsMap[r]) * image->stride;
        uint8_t *out = band->pixels.data() + static_cast<intptr_t>(r) * band->stride;
        if (image->type == BMP_MONO) {
            for (int32_t i = 0; i < band->width; ++i)
                if (IndexAt(in, columns[i], 1)) out[i >> 3] |= static_cast<uint8_t>(0x80 >> (i & 7));
        } else if (image->type == BMP_INDEXED) {
            for (int32_t i = 0; i < band->width; ++i)
                out[i] = static_cast<uint8_t>(IndexAt(in, columns[i], image->bitsPerPixel));
        } else {
            for (int32_t i = 0; i < band->width; ++i) std::memcpy(out + bytes * i, in + bytes * columns[i], bytes);
        }
    }
}

/* CMYK band to RGB: through the display's colour settings when it has them. */
bool CmykToRgb(const BmpDisplay *display, const Band &cmyk, Band *rgb) {
    rgb->width = cmyk.width;
    rgb->rows = cmyk.rows;
    rgb->stride = DibRowBytes(cmyk.width, 24);
    rgb->pixels.assign(static_cast<size_t>(rgb->stride) * cmyk.rows, 0);
    if (display->colourSettings != nullptr)
        return BmpCmykRowsToRgbForDisplay(display, cmyk.width, cmyk.rows, cmyk.pixels.data(), rgb->pixels.data(), 0) !=
               0;
    // Without colour settings the plain conversion is used. The result must land in the band's own
    // vector, which DrawBand reads next, so the images are attached to the two pixel buffers.
    BmpImage *src = BmpAttachPixels(BMP_CMYK, cmyk.width, cmyk.rows, 0, 0, const_cast<uint8_t *>(cmyk.pixels.data()));
    BmpImage *dst = BmpAttachPixels(BMP_RGB, rgb->width, rgb->rows, 0, 0, rgb->pixels.data());
    const bool ok = src != nullptr && dst != nullptr &&
                    BmpRowsCmykToRgb(nullptr, dst, 0, 0, src, 0, 0, cmyk.width, cmyk.rows) != 0;
    BmpDestroy(src);
    BmpDestroy(dst);
    return ok;
}

/* Drawing state of one call. */
struct Job {
    BmpDisplay *display;
    BmpContext *ctx;
    HDC dc;
    BmpImage *image;
    DrawImageDriver driver;
    int mode;
    DWORD rop;
    int32_t x0, width;       // covered device columns
    // Allocated by DrawImageRect for mode 2 with a dithering driver, else null; freed there after
    // the last band.
    int16_t *errors = nullptr;
    // Borrowed from the image, and null unless the image is indexed.
    const BmpPalette *palette = nullptr;
    // The colours are filled once by SetColourTable, the header anew for each band.
    DibInfo info;
    // Converted rows, kept in the job so that the memory is reused by the next band.
    std::vector<uint8_t> out;
};

int OutputBits(const Job &job) {
    switch (job.driver) {
    case DRAWIMAGE_8BIT: return 8;
    case DRAWIMAGE_4BIT: return 4;
    case DRAWIMAGE_1BIT:
    case DRAWIMAGE_MONO: return 1;
    // The generic driver follows the image: 24 bits for RGB and for CMYK, which is drawn as RGB, 1
    // for mono, and 8 for grey and indexed.
    default:
        switch (job.image->type) {
        case BMP_RGB:
        case BMP_CMYK: return 24;
        case BMP_MONO: return 1;
        default: return 8;
        }
    }
}

/* Converts a gathered band at device rows y.. and draws it; false when the blit failed. */
bool DrawBand(Job *job, Band *band, int32_t y) {
    const uint32_t type = job->image->type;
    const int bits = OutputBits(*job);
    const int32_t w = band->width, rows = band->rows, stride = DibRowBytes(w, bits);
    const BmpPalette *pal = job->palette;
    // Declared at this level because bits_ may point into its pixels until the blit is done.
    Band converted;
    const Band *src = band;
    // CMYK becomes RGB before the driver is looked at, so the kernels below need only RGB, grey
    // and indexed sources.
    if (type == BMP_CMYK) {
        if (!CmykToRgb(job->display, *band, &converted)) return false;
        src = &converted;
    }
    const bool rgb = type == BMP_RGB || type == BMP_CMYK, grey = type == BMP_GREY;
    const uint8_t *in = src->pixels.data();
    const int32_t inStride = src->stride;
    const void *bits_ = nullptr;
    const int x = job->x0;
    switch (job->driver) {
    case DRAWIMAGE_8BIT: {
        job->out.assign(static_cast<size_t>(stride) * rows, 0);
        uint8_t *o = job->out.data();
        // Mode 2 is error diffusion and goes through job->errors; other modes work pixel by pixel.
        // Indexed images do not reach this case, as DrawImageChooseDriver sends them elsewhere at
        // this depth.
        if (job->mode == 2) {
            if (rgb)
                BmpEdRgbTo236(nullptr, job->display->dither, job->errors, w, rows, o, stride, nullptr, 0, in, inStride,
                              nullptr, x, y);
            else
                BmpEdGreyTo236(nullptr, job->display->dither, job->errors, w, rows, o, stride, nullptr, 0, in, inStride,
                               nullptr, x, y);
        } else {
            for (int32_t r = 0; r < rows; ++r) {
                // Pixels are stored blue first, while BmpDither236 is handed byte 2 first; grey
                // passes its value three times. The device position x + i, y + r keeps the pattern
                // unbroken from one band to the next.
                const uint8_t *p = in + static_cast<intptr_t>(r) * inStride;
                uint8_t *q = o + static_cast<intptr_t>(r) * stride;
                for (int32_t i = 0; i < w; ++i)
                    q[i] = static_cast<uint8_t>(rgb ? BmpDither236(p[3 * i + 2], p[3 * i + 1], p[3 * i], x + i, y + r)
                                                    : BmpDither236(p[i], p[i], p[i], x + i, y + r));
            }
        }
        bits_ = o;
        break;
    }
    case DRAWIMAGE_4BIT:
    case DRAWIMAGE_1BIT: {
        // Kernels by target (16 colours, mono) and source (RGB, grey, indexed).
        static const BmpDitherProc diffuse[2][3] = {{BmpEdRgbTo16, BmpEdGreyTo16, BmpEdIndexTo16},
                                                    {BmpEdRgbToMono, BmpEdGreyToMono, BmpEdIndexToMono}};
        static const BmpDitherProc ordered[2][3] = {{BmpOrdRgbTo16, BmpOrdGreyTo16, BmpOrdIndexTo16},
                                                    {BmpOrdRgbToMono, BmpOrdGreyToMono, BmpOrdIndexToMono}};
        // Picks the kernel's row and column: a grey image with the 1-bit driver gives [1][1], that
        // is BmpEdGreyToMono in mode 2 and BmpOrdGreyToMono otherwise.
        const int target = job->driver == DRAWIMAGE_4BIT ? 0 : 1, source = rgb ? 0 : grey ? 1 : 2;
        job->out.assign(static_cast<size_t>(stride) * rows, 0);
        uint8_t *o = job->out.data();
        BmpDither *state = job->display->dither;
        if (job->mode == 2) {
            diffuse[target][source](nullptr, state, job->errors, w, rows, o, stride, nullptr, 0, in, inStride, pal, x, y);
        } else if (target == 0) {
            // One row a call: the 16-colour kernel's rows fall from its anchor, device rows rise.
            for (int32_t r = 0; r < rows; ++r)
                ordered[0][source](nullptr, state, nullptr, w, 1, o + static_cast<intptr_t>(r) * stride, stride, nullptr,
                                   0, in + static_cast<intptr_t>(r) * inStride, inStride, pal, x, y + r);
        } else if (!ordered[1][source](nullptr, state, nullptr, w, rows, o, stride, nullptr, 0, in, inStride, pal, x, y)) {
            return false;
        }
        bits_ = o;
        break;
    }
    // Gathered mono rows are already a 1-bit bitmap with the right padding, so they are drawn
    // without a copy.
    case DRAWIMAGE_MONO: bits_ = in; break;
    default:
        if (type == BMP_RGB) {
            // The display's colour transform works in place on a copy.
            converted = *band;
            BmpApplyDisplayColor(job->display, w, rows, converted.pixels.data());
            bits_ = converted.pixels.data();
        } else {
            // Grey and indexed bands take their colours from the table, and a CMYK band is already
            // converted for display by CmykToRgb.
            bits_ = in;
        }
        break;
    }
    const int stretchMode = SetStretchBltMode(job->dc, COLORONCOLOR);
    // The table size follows the depth: 2, 16 or 256 colours for 1, 4 or 8 bits, and none for 24.
    SetHeader(&job->info, w, rows, bits, bits <= 8 ? 1 << bits : 0);
    const int done = Blit(job->dc, x, y, w, rows, 0, 0, w, rows, bits_, reinterpret_cast<BITMAPINFO *>(&job->info),
                          job->rop);
    SetStretchBltMode(job->dc, stretchMode);
    // Both 0 and GDI_ERROR count as a failed blit.
    return done != 0 && done != static_cast<int>(GDI_ERROR);
}

/* The colour table of the job's output bitmaps (the header is set per band). */
void SetColourTable(Job *job) {
    uint8_t triples[256 * 3] = {};
    switch (OutputBits(*job)) {
    case 8:
        if (job->driver == DRAWIMAGE_8BIT) {
            BmpFillPalette236(triples);
            SetTriples(&job->info, triples, 236);
            // The header announces 256 colours, so the 20 entries after the 236 are cleared.
            std::memset(job->info.colours + 236, 0, 20 * sizeof(RGBQUAD));
        } else if (job->image->type == BMP_GREY) {
            SetGreyTable(&job->info, job->display);
        } else {
            // Indexed images show their own colours.
            std::memset(job->info.colours, 0, sizeof job->info.colours);
            if (job->palette != nullptr) SetTriples(&job->info, job->palette->entries, 256);
        }
        break;
    case 4:
        BmpFillPalette16(triples);
        SetTriples(&job->info, triples, 16);
        break;
    case 1: SetBlackWhite(&job->info); break;
    default: break;
    }
}

}  // namespace

DrawImageDriver DrawImageChooseDriver(int32_t screenDepth, int32_t ditherMode, uint32_t imageType) {
    const bool known = imageType == BMP_RGB || imageType == BMP_CMYK || imageType == BMP_GREY ||
                       imageType == BMP_MONO || imageType == BMP_INDEXED;
    // The order of these tests decides. Mode 1 or more than 8 bits means no dithering here; mono
    // comes before the depth tests as it needs no kernel. Indexed images are dithered up to 4 bits
    // but keep their own colours from 5 to 8. So RGB on an 8-bit screen takes the 8-bit driver in
    // mode 2 and the 4-bit driver in mode 6.
    if (!known || ditherMode == 1 || screenDepth > 8) return DRAWIMAGE_GENERIC;
    if (imageType == BMP_MONO) return DRAWIMAGE_MONO;
    if (screenDepth <= 1) return DRAWIMAGE_1BIT;
    if (screenDepth <= 4) return DRAWIMAGE_4BIT;
    if (imageType == BMP_INDEXED) return DRAWIMAGE_GENERIC;
    return ditherMode == 6 ? DRAWIMAGE_4BIT : DRAWIMAGE_8BIT;
}

int32_t DrawImageBandRows(int32_t rowBytes) {
    if (rowBytes <= 0) return 1;
    const int32_t rows = DRAWIMAGE_BAND_BYTES / rowBytes;
    // A row larger than the limit divides to 0 and is then drawn as a band of its own; a result of
    // 0 would keep the caller's loop from advancing.
    return rows >= 1 ? rows : 1;
}

// Applies to all later draws; null goes back to StretchDIBits.
void DrawImageSetBlitProc(DrawImageBlitProc proc) { g_blit = proc; }

int DrawImageRect(BmpDisplay *display, BmpContext *ctx, HDC dc, int32_t x, int32_t y, int32_t width, int32_t height,
                  BmpImage *image) {
    if (display == nullptr || ctx == nullptr || dc == nullptr || image == nullptr || image->pixels == nullptr ||
        width <= 0 || height <= 0)
        return 0;

    // Image column and row of every target column and row; the covered part is where both
    // fall inside the image (the mapping is monotonic, so it is one rectangle).
    std::vector<int32_t> columns(width), rows(height);
    int32_t cx0 = -1, cx1 = -1, cy0 = -1, cy1 = -1;
    // Columns are mapped at a fixed y and rows at a fixed x, which relies on the two axes being
    // independent. cx0 and cx1 end up as the first and last column inside the image, or -1 if
    // there is none; a mirrored mapping works too.
    for (int32_t i = 0; i < width; ++i) {
        BmpPoint p{x + i, y}, m;
        BmpMapPoint(&m, ctx, &p);
        columns[i] = m.x;
        if (m.x >= 0 && m.x < image->width) {
            if (cx0 < 0) cx0 = i;
            cx1 = i;
        }
    }
    for (int32_t j = 0; j < height; ++j) {
        BmpPoint p{x, y + j}, m;
        BmpMapPoint(&m, ctx, &p);
        rows[j] = m.y;
        if (m.y >= 0 && m.y < image->height) {
            if (cy0 < 0) cy0 = j;
            cy1 = j;
        }
    }
    const bool visible = cx0 >= 0 && cy0 >= 0;

    // The margins first, whatever happens later.
    HBRUSH brush = CreateSolidBrush(RGB(display->background[2], display->background[1], display->background[0]));
    // If no brush can be made, the margins stay unpainted and the image is still drawn.
    if (brush != nullptr) {
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        POINT oldOrigin;
        // The origin is set so that a patterned brush lines up with the source origin; the
        // previous one is put back below.
        SetBrushOrgEx(dc, ctx->sourceOriginX % 8, ctx->sourceOriginY % 8, &oldOrigin);
        auto strip = [&](int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
            if (sw > 0 && sh > 0) PatBlt(dc, sx, sy, sw, sh, PATCOPY);
        };
        // Four strips around the covered part, without overlap. For a 100 by 80 target with
        // columns 10 to 89 and rows 5 to 74 covered, the top and bottom are 100 by 5 and the sides
        // 10 by 70.
        if (visible) {
            strip(x, y, width, cy0);
            strip(x, y + cy1 + 1, width, height - cy1 - 1);
            strip(x, y + cy0, cx0, cy1 - cy0 + 1);
            strip(x + cx1 + 1, y + cy0, width - cx1 - 1, cy1 - cy0 + 1);
        } else {
            strip(x, y, width, height);
        }
        SetBrushOrgEx(dc, oldOrigin.x, oldOrigin.y, nullptr);
        // The brush must be out of the device context before it is deleted.
        SelectObject(dc, oldBrush);
        DeleteObject(brush);
    }
    // A target wholly outside the image is a success: the background alone was wanted.
    if (!visible) return 1;

    Job job{};
    job.display = display;
    job.ctx = ctx;
    job.dc = dc;
    job.image = image;
    job.mode = DitherModeOf(display);
    job.driver = DrawImageChooseDriver(display->depth, job.mode, image->type);
    job.rop = BmpDisplayRop(display, ctx);
    job.x0 = x + cx0;
    job.width = cx1 - cx0 + 1;
    job.palette = image->type == BMP_INDEXED ? image->palette : nullptr;
    if (image->type == BMP_INDEXED && job.palette == nullptr) return 0;
    // Needs the driver, image, palette and display set above, since the table depends on the
    // output depth.
    SetColourTable(&job);
    // Only the diffusing kernels use an error row. It spans the covered width and serves all bands
    // of this call.
    if (job.mode == 2 && job.driver != DRAWIMAGE_GENERIC && job.driver != DRAWIMAGE_MONO) {
        job.errors = BmpAllocErrorRow(job.width);
        if (job.errors == nullptr) return 0;
    }

    // Bands: the larger of the gathered and the converted bitmap stays within the limit.
    const int32_t gatheredBytes = GatherBytes(image->type) > 0 ? DibRowBytes(job.width, 8 * GatherBytes(image->type))
                                                               : DibRowBytes(job.width, 1);
    // For RGB 100 pixels wide on the 8-bit driver, a row is 300 bytes gathered and 100 converted,
    // so 300 sets the band height.
    const int32_t rowBytes = std::max(gatheredBytes, DibRowBytes(job.width, OutputBits(job)));
    const int32_t bandRows = DrawImageBandRows(rowBytes), total = cy1 - cy0 + 1;
    HPALETTE oldPalette =
        display->paletteHandle != nullptr ? SelectPalette(dc, display->paletteHandle, TRUE) : nullptr;
    // The palette is realized before the first blit so that colours are matched against it.
    if (oldPalette != nullptr) RealizePalette(dc);
    Band band;
    band.width = job.width;
    int result = 1;
    for (int32_t done = 0; done < total && result; done += bandRows) {
        // The last band takes what is left: 70 rows in bands of 32 give 32, 32 and 6.
        const int32_t count = std::min(bandRows, total - done);
        // The maps cover the whole target, so they are shifted to the first covered column and to
        // this band's first row.
        Gather(&band, image, columns.data() + cx0, rows.data() + cy0 + done, count);
        if (!DrawBand(&job, &band, y + cy0 + done)) result = 0;
        // Called after the band is on the device, with the rows done so far. A stop gives result
        // 0, but the bands already drawn remain.
        if (result && ctx->progress != nullptr &&
            !ctx->progress(static_cast<uint32_t>(done + count), static_cast<uint32_t>(total), ctx->progressData))
            result = 0;
    }
    // A failure or stop ends the loop through `result` instead of returning, so the palette is
    // restored and the error row freed in those cases too.
    if (oldPalette != nullptr) SelectPalette(dc, oldPalette, TRUE);
    if (job.errors != nullptr) BmpFree(job.errors);
    return result;
}
