// Display descriptions and display output: the description of the screen, the view of an
// image rectangle on a device rectangle, its tiles, the background around them, and the
// per-tile work (copy, display colour, dithering for palette and 15/16-bit screens,
// StretchDIBits).
#include "graphics/bitmap/bmpdisplay.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "graphics/bitmap/bmpalloc.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpdither.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bmpstdpal.h"
#include "graphics/colour/colour.h"
#include "graphics/bitmap/kernels/bmpditherk.h"

namespace {

// Shared by the whole process; while it is null, tiles go to StretchDIBits itself.
BmpStretchDIBitsProc gOutput = nullptr;

int Output(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void *bits,
           const BITMAPINFO *info, UINT usage, DWORD rop) {
    if (gOutput != nullptr) return gOutput(dc, x, y, w, h, sx, sy, sw, sh, bits, info, usage, rop);
    return StretchDIBits(dc, x, y, w, h, sx, sy, sw, sh, bits, info, usage, rop);
}

// Euclid's method on the magnitudes, so 12 and -18 give 6. Two zeros give 0, which a caller must
// not divide by.
int32_t Gcd(int32_t a, int32_t b) {
    a = a < 0 ? -a : a;
    b = b < 0 ? -b : b;
    while (b != 0) {
        const int32_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// Rounds toward minus infinity.
int64_t FloorDiv(int64_t a, int64_t b) {
    // Plain division truncates toward zero, so a remainder with differing signs means the quotient
    // is one too high: -7 / 2 is -3 and becomes -4. Callers get a ceiling by negating both the
    // first argument and the result.
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

int TargetFor(int depth) {
    return depth == 1 ? BMP_DITHER_MONO : depth == 4 || depth == 8 ? BMP_DITHER_PALETTE : BMP_DITHER_DIRECT;
}

/* ---- Tile sampling ---- */

int BitsOf(const BmpImage *image) { return image->type == BMP_MONO ? 1 : image->bitsPerPixel; }

/* Fills w x h pixels of dst from bottom-up row k = src row sy + rows[k], column j = src
 * column sx + columns[j]. 1-bit rows stay bits, 4-bit rows become bytes unless dst is
 * 4-bit too; the others copy their bytes. */
void Resample(BmpImage *dst, int32_t w, int32_t h, const BmpImage *src, int32_t sx, int32_t sy,
              const int32_t *columns, const int32_t *rows) {
    const int sb = BitsOf(src), db = BitsOf(dst);
    bool straight = true;
    // When the columns are consecutive, whole-byte pixels can be copied as one run per row instead
    // of one by one.
    for (int32_t j = 1; j < w && straight; ++j) straight = columns[j] == columns[0] + j;
    for (int32_t k = 0; k < h; ++k) {
        const uint8_t *in = src->pixels + static_cast<intptr_t>(sy + rows[k]) * src->stride;
        uint8_t *out = dst->pixels + static_cast<intptr_t>(k) * dst->stride;
        if (sb == 1) {
            for (int32_t j = 0; j < w; ++j) {
                const int32_t c = sx + columns[j];
                // Pixel 0 is the highest bit of its byte. Each bit is set or cleared on its own,
                // so the tile's previous contents do not matter and bits past the width stay as
                // they were.
                const uint8_t bit = static_cast<uint8_t>(0x80 >> (j & 7));
                if ((in[c >> 3] >> (7 - (c & 7))) & 1)
                    out[j >> 3] |= bit;
                else
                    out[j >> 3] &= static_cast<uint8_t>(~bit);
            }
        } else if (sb == 4) {
            for (int32_t j = 0; j < w; ++j) {
                const int32_t c = sx + columns[j];
                const uint8_t v = static_cast<uint8_t>((c & 1) ? in[c >> 1] & 15 : in[c >> 1] >> 4);
                if (db == 4) {
                    uint8_t &o = out[j >> 1];
                    // Even pixels take the high half of the byte and odd ones the low half; the
                    // other half is kept because its pixel is written separately.
                    o = static_cast<uint8_t>((j & 1) ? (o & 0xF0) | v : (o & 0x0F) | (v << 4));
                } else {
                    out[j] = v;
                }
            }
        } else {
            const int bytes = sb / 8;
            if (straight) {
                std::memcpy(out, in + static_cast<intptr_t>(sx + columns[0]) * bytes, static_cast<size_t>(w) * bytes);
            } else if (bytes == 1) {
                for (int32_t j = 0; j < w; ++j) out[j] = in[sx + columns[j]];
            } else {
                for (int32_t j = 0; j < w; ++j)
                    std::memcpy(out + j * bytes, in + static_cast<intptr_t>(sx + columns[j]) * bytes, bytes);
            }
        }
    }
}

/* ---- Tile conversion ---- */

enum WorkKind { WORK_RGB, WORK_GREY, WORK_INDEX, WORK_MONO, WORK_NONE };

// The kernel for one job. A null proc means that nothing is reduced and the tile goes out with its
// own colours.
struct TileConversion {
    BmpDitherProc proc = nullptr;
    int stateMode = 0;  // the state the kernel reads
    bool diffuses = false;
};

// The kind the kernels see: a grey image with a palette is read through it.
WorkKind WorkKindOf(const BmpImage *image) {
    switch (image->type) {
    case BMP_RGB:
    case BMP_CMYK: return WORK_RGB;
    case BMP_GREY: return image->palette != nullptr ? WORK_INDEX : WORK_GREY;
    case BMP_MONO: return WORK_MONO;
    // One-bit indexed images take the path of plain bits: they are never dithered, and their two
    // colours travel in the colour table.
    case BMP_INDEXED: return image->bitsPerPixel == 1 ? WORK_MONO : WORK_INDEX;
    default: return WORK_NONE;
    }
}

// Picks one of three kernels by work kind (RGB, grey, indexed).
TileConversion Pick(WorkKind kind, BmpDitherProc rgb, BmpDitherProc grey, BmpDitherProc index, int stateMode) {
    TileConversion c;
    // Any kind that is neither RGB nor grey gets the index kernel, so ChooseConversion must filter
    // out the other kinds first.
    c.proc = kind == WORK_RGB ? rgb : kind == WORK_GREY ? grey : index;
    c.stateMode = stateMode;
    c.diffuses = stateMode == 2;
    return c;
}

// Maps screen depth, kind of source and dither mode m to a kernel and the state it reads. An empty
// result is an ordinary answer, not an error: the caller then builds a job without a reduction
// step.
TileConversion ChooseConversion(const BmpDisplay *display, WorkKind kind, int m) {
    const int depth = display->depth;
    if (kind != WORK_RGB && kind != WORK_GREY && kind != WORK_INDEX) return {};
    if (depth == 1) {
        if (m == 2) return Pick(kind, BmpEdRgbToMono, BmpEdGreyToMono, BmpEdIndexToMono, 2);
        if (m == 3 || m == 6) return Pick(kind, BmpOrdRgbToMono, BmpOrdGreyToMono, BmpOrdIndexToMono, m);
        return {};
    }
    if (depth == 4) {
        if (m == 2) return Pick(kind, BmpEdRgbTo16, BmpEdGreyTo16, BmpEdIndexTo16, 2);
        if (m == 3 || m == 6) return Pick(kind, BmpOrdRgbTo16, BmpOrdGreyTo16, BmpOrdIndexTo16, 3);
        return Pick(kind, BmpThrRgbTo16, BmpThrGreyTo16, BmpThrIndexTo16, 1);
    }
    if (depth == 8) {
        // Bayer through the state's screen: the 16-colour decomposition, one byte a pixel.
        if (m == 6) return Pick(kind, BmpOrdRgbTo16Bytes, BmpOrdGreyTo16Bytes, BmpOrdIndexTo16Bytes, 6);
        if (BmpGetPaletteKind(display->standardPalette) == BMP_PAL_STD236) {
            if (m == 2) return Pick(kind, BmpEdRgbTo236, BmpEdGreyTo236, BmpEdIndexTo236, 2);
            if (m == 3) return Pick(kind, BmpOrdRgbTo236, BmpOrdGreyTo236, BmpOrdIndexTo236, 3);
            return Pick(kind, BmpThrRgbTo236, BmpThrGreyTo236, BmpThrIndexTo236, 1);
        }
        // With another palette on an 8-bit screen, RGB is reduced by error diffusion whatever the
        // mode, since it has no table to be shown through. Grey and indexed tiles are reduced only
        // in modes 2 and 3 and otherwise keep their own table.
        if (kind == WORK_RGB || m == 2 || m == 3)
            return Pick(kind, BmpEdRgbToPalette, BmpEdGreyToPalette, BmpEdIndexToPalette, 2);
        return {};
    }
    if (depth == 15 || depth == 16) {
        // Leaving here for indexed sources also keeps the null index kernels of the next two lines
        // from being picked.
        if (kind == WORK_INDEX) return {};
        if (m == 2) return Pick(kind, BmpEdRgbTo5Bit, BmpEdGreyTo5Bit, nullptr, 2);
        if (m == 3) return Pick(kind, BmpOrdRgbTo5Bit, BmpOrdGreyTo5Bit, nullptr, 3);
    }
    return {};
}

// The fourth byte of each entry is written as 0. A count of zero reads nothing, which is why bgr
// may then be null.
void PutEntries(RGBQUAD *table, const uint8_t *bgr, int count) {
    for (int i = 0; i < count; ++i) table[i] = RGBQUAD{bgr[3 * i], bgr[3 * i + 1], bgr[3 * i + 2], 0};
}

/* A header of the type over the tile's pixels; indexed and grey headers take the palette
 * without owning it. */
BmpImage *HeaderOver(uint32_t type, const BmpImage *tile, BmpPalette *palette) {
    // The header borrows the tile's pixels, so the tile has to outlive it. This lets one buffer be
    // read as one type and written as another, as CMYK rows turning into RGB.
    BmpImage *header;
    if (type == BMP_INDEXED) {
        header = BmpAttachIndexedPixels(palette, tile->width, tile->height, tile->bitsPerPixel, 1, tile->xResolution,
                                        tile->yResolution, tile->pixels);
    } else {
        header = BmpAttachPixels(type, tile->width, tile->height, tile->xResolution, tile->yResolution, tile->pixels);
        if (header != nullptr && palette != nullptr) {
            header->palette = palette;
            header->flags |= BMP_PALETTE_NOT_OWNED;
        }
    }
    return header;
}

/* A grey tile shares the source's palette without owning it. */
void ShareGreyPalette(BmpImage *tile, const BmpImage *image) {
    if (tile != nullptr && tile->type == BMP_GREY && image->type == BMP_GREY && image->palette != nullptr) {
        tile->palette = image->palette;
        tile->flags |= BMP_PALETTE_NOT_OWNED;
    }
}

}  // namespace

/* ---- Colour tables ---- */

int BmpFillTileColorTable(const BmpDisplay *display, const BmpImage *tile, RGBQUAD *table) {
    // The table must have room for 256 entries however few the tile uses. All are cleared first,
    // so indices past the end of a short palette show black.
    if (display == nullptr || tile == nullptr || table == nullptr) return 0;
    std::memset(table, 0, 256 * sizeof(RGBQUAD));
    const int mode = BmpGetDisplayDither(display);
    // The tile's own palette unless an 8-bit screen shows it through the 236 colours.
    auto paletteFor = [&](const BmpPalette *own) {
        // The tile keeps its own palette on deep screens, in mode 1, and when the screen's palette
        // is not the 236-colour one.
        const bool own236 = display->depth > 8 || mode == 1 ||
                            BmpGetPaletteKind(display->standardPalette) != BMP_PAL_STD236;
        return own236 ? own : display->standardPalette;
    };
    auto putPalette = [&](const BmpPalette *palette, int limit) {
        // The number of copied entries is the smaller of the palette's count and the limit, so a
        // short palette is never read past its end.
        const int count = palette != nullptr ? BmpGetPaletteCount(palette) : 0;
        PutEntries(table, palette != nullptr ? palette->entries : nullptr, count < limit ? count : limit);
    };
    int entries = 0;
    if (tile->type == BMP_MONO) {
        entries = 2;
        table[1] = RGBQUAD{255, 255, 255, 0};
    } else if (tile->type == BMP_INDEXED) {
        entries = 1 << tile->bitsPerPixel;
        if (tile->bitsPerPixel == 1) {
            putPalette(tile->palette, 2);
        } else if (tile->bitsPerPixel == 4 || mode == 6) {
            // Four-bit tiles and mode 6 both hold indices into the 16 standard colours; in mode 6
            // on an 8-bit screen the tile still has one byte a pixel, so entries 16 to 255 remain
            // black.
            uint8_t standard[16 * 3];
            BmpFillPalette16(standard);
            PutEntries(table, standard, 16);
        } else {
            putPalette(paletteFor(tile->palette), 256);
        }
    } else if (tile->type == BMP_GREY) {
        entries = 256;
        if (tile->palette != nullptr) {
            putPalette(paletteFor(tile->palette), 256);
        } else {
            for (int i = 0; i < 256; ++i) {
                const BYTE v = static_cast<BYTE>(i);
                RGBQUAD q = {v, v, v, 0};
                // Entries are in blue, green, red order. Tints 1 to 3 keep a single channel, so 0
                // is black; tints 4 to 6 hold two channels at 255, so 255 is white. With tint 4,
                // value 0 gives full blue and green with no red.
                switch (display->channelTint) {
                case 1: q = RGBQUAD{v, 0, 0, 0}; break;
                case 2: q = RGBQUAD{0, v, 0, 0}; break;
                case 3: q = RGBQUAD{0, 0, v, 0}; break;
                case 4: q = RGBQUAD{255, 255, v, 0}; break;
                case 5: q = RGBQUAD{255, v, 255, 0}; break;
                case 6: q = RGBQUAD{v, 255, 255, 0}; break;
                default: break;
                }
                table[i] = q;
            }
        }
    }
    // On deep screens indexed and grey tiles get the display colour here, in their table; that is
    // why ConvertRows corrects only RGB and CMYK pixels.
    if (entries > 0 && display->depth > 8) BmpApplyDisplayColorRgbx(display, entries, reinterpret_cast<uint8_t *>(table));
    return entries;
}

namespace {

static_assert(sizeof(BITMAPINFOHEADER) == 40, "the information header is 40 bytes");
static_assert(sizeof(RGBQUAD) == 4, "colour table entries are 4 bytes");

/* The information block for the output tile: header and colour table. */
BITMAPINFO *MakeInfo(const BmpDisplay *display, const BmpImage *out) {
    // The table is built at full size on the stack, and the block is then cut to the entries in
    // use. At least one is allocated because BITMAPINFO itself contains one entry, even for RGB
    // tiles that use none.
    RGBQUAD table[256];
    const int entries = BmpFillTileColorTable(display, out, table);
    const uint32_t bytes = sizeof(BITMAPINFOHEADER) + 4u * static_cast<uint32_t>(entries > 0 ? entries : 1);
    auto *info = static_cast<BITMAPINFO *>(BmpAlloc(bytes));
    if (info == nullptr) return nullptr;
    std::memset(info, 0, bytes);
    BITMAPINFOHEADER &h = info->bmiHeader;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = out->width;
    h.biHeight = out->height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(out->type == BMP_RGB ? 24 : out->type == BMP_GREY ? 8 : BitsOf(out));
    h.biCompression = BI_RGB;
    h.biSizeImage = out->size;
    h.biClrUsed = h.biClrImportant = static_cast<DWORD>(entries);
    std::memcpy(info->bmiColors, table, 4u * static_cast<uint32_t>(entries));
    return info;
}

/* ---- Per-tile procedures ---- */

void IdentityMaps(BmpDisplayJob *job, int32_t w, int32_t h) {
    // Both maps are written up to w and h, so the caller must have checked these against the sizes
    // the job's maps were allocated for.
    for (int32_t j = 0; j < w; ++j) job->columns[j] = j;
    for (int32_t k = 0; k < h; ++k) job->rows[k] = k;
}

/* floor(d x num / den) for d = first, first + step, ... (step 1 or -1; den > 0), one value
 * after another without a division each: the quotient and remainder are carried along. */
class FloorSteps {
public:
    // The step is split once into a whole part and a remainder. With num 3, den 2, first 0 and
    // step 1 both parts are 1, and Next gives 0, 1, 3, 4, the floors of 0, 1.5, 3 and 4.5.
    FloorSteps(int64_t first, int32_t step, int32_t num, int32_t den)
        : den_(den), qStep_(step * (num / den)), rStep_(step * (num % den)) {
        const int64_t product = first * num;
        q_ = FloorDiv(product, den);
        r_ = static_cast<int32_t>(product - q_ * den);
    }
    int64_t Next() {
        const int64_t value = q_;
        q_ += qStep_;
        r_ += rStep_;
        // The remainder is kept in 0 to den - 1. The remainder step is smaller than den in size,
        // so a single correction either way is enough after each addition.
        if (r_ >= den_) r_ -= den_, ++q_;
        if (r_ < 0) r_ += den_, --q_;
        return value;
    }

private:
    int64_t q_;
    int32_t r_, den_, qStep_, rStep_;
};

/* Device-size maps: each device pixel of the tile takes the image pixel the drawing's
 * mapping gives it (so partial tiles at the edges continue the pattern of whole ones),
 * counted from the tile's image corner and held inside the tile. */
void ScaledMaps(BmpDisplayJob *job, const BmpDisplayTile *t) {
    // Brings an index into 0 to size - 1; size must be at least 1.
    auto hold = [](int64_t v, int32_t size) {
        return static_cast<int32_t>(v < 0 ? 0 : v >= size ? size - 1 : v);
    };
    if (job->imageW == job->deviceW) {
        // One to one across: column j shows image column first + j, held inside the tile.
        const int64_t first = static_cast<int64_t>(job->imageLeft) + t->devX - job->deviceLeft - t->imgX;
        // The columns before lo fall left of the tile and those from hi on fall right of it; both
        // repeat the edge pixel. With first = -2, a device width of 6 and an image width of 3, lo
        // is 2, hi is 5 and the map is 0, 0, 0, 1, 2, 2.
        const int32_t lo = hold(-first, t->devW + 1), hi = std::max(lo, hold(t->imgW - first, t->devW + 1));
        const int32_t base = static_cast<int32_t>(first + lo);
        for (int32_t j = 0; j < lo; ++j) job->columns[j] = 0;
        for (int32_t j = lo; j < hi; ++j) job->columns[j] = base + (j - lo);
        for (int32_t j = hi; j < t->devW; ++j) job->columns[j] = t->imgW - 1;
    } else {
        // The count starts at the drawing's left edge, not the tile's, so neighbouring tiles round
        // alike and no seam shows between them.
        FloorSteps column(static_cast<int64_t>(t->devX) - job->deviceLeft, 1, job->imageW, job->deviceW);
        for (int32_t j = 0; j < t->devW; ++j)
            job->columns[j] = hold(job->imageLeft + column.Next() - t->imgX, t->imgW);
    }
    // Rows from the tile's bottom: the device row goes up as k grows.
    FloorSteps row(static_cast<int64_t>(t->devY) + (t->devH - 1) - job->deviceTop, -1, job->imageH,
                   job->deviceH);
    // Image rows count upward and device rows downward, so the quotient is taken from imageTop.
    // With two device rows per image row, a two-row image and a tile four rows high, the map is 0,
    // 0, 1, 1 from the bottom.
    for (int32_t k = 0; k < t->devH; ++k) job->rows[k] = hold(job->imageTop - row.Next() - t->imgY, t->imgH);
}

/* Copies the tile's image pixels into the source tile at the tile's image size or, when
 * the engine scales, at its device size; 4-bit sources go through the 4-bit tile. */
int FillSourceTile(BmpDisplayJob *job, const BmpDisplayTile *t, bool deviceSize) {
    // Returns 0 for an empty tile or one larger than the work tiles. On success columns and rows
    // hold the maps of the last copy.
    const BmpImage *from = job->image;
    int32_t fx = t->imgX, fy = t->imgY;
    if (t->imgW < 1 || t->imgH < 1 || t->devW < 1 || t->devH < 1) return 0;
    if (job->nibbleTile != nullptr) {
        if (t->imgW > job->nibbleTile->width || t->imgH > job->nibbleTile->height) return 0;
        // The first pass copies one to one into the 4-bit tile; the second then reads from its
        // corner, so the offsets into the image drop to 0. Both passes use the same two maps,
        // which are refilled in between.
        IdentityMaps(job, t->imgW, t->imgH);
        Resample(job->nibbleTile, t->imgW, t->imgH, job->image, t->imgX, t->imgY, job->columns, job->rows);
        from = job->nibbleTile;
        fx = fy = 0;
    }
    const int32_t w = deviceSize ? t->devW : t->imgW, h = deviceSize ? t->devH : t->imgH;
    // This has to come before the maps are filled: it bounds the entries written as well as the
    // pixels.
    if (w > job->sourceTile->width || h > job->sourceTile->height) return 0;
    if (deviceSize)
        ScaledMaps(job, t);
    else
        IdentityMaps(job, w, h);
    Resample(job->sourceTile, w, h, from, fx, fy, job->columns, job->rows);
    return 1;
}

/* The converted tile from the source tile's w x h pixels: CMYK rows become RGB in place,
 * RGB rows get the display's colour settings. */
void ConvertRows(BmpDisplayJob *job, int32_t w, int32_t h) {
    const BmpDisplay *display = job->display;
    const BmpImage *src = job->sourceTile;
    BmpImage *conv = job->convertedTile;
    if (src->type == BMP_CMYK) {
        for (int32_t r = 0; r < h; ++r) {
            uint8_t *rgb = conv->pixels + static_cast<intptr_t>(r) * conv->stride;
            // Source and converted tile share one buffer, so the CMYK row is saved before RGB is
            // written over it. RGB rows are no longer than CMYK rows, 12 bytes against 16 for four
            // pixels, so going upward never overwrites a row not yet read.
            std::memcpy(job->cmykRow, src->pixels + static_cast<intptr_t>(r) * src->stride, static_cast<size_t>(4) * w);
            // Without display settings the plain formula stands in for the managed rows.
            if (display->colourSettings == nullptr ||
                !BmpCmykRowsToRgbForDisplay(display, w, 1, job->cmykRow, rgb, 0))
                CmsPlainCmykToRgb(job->cmykRow, rgb, w, 1);
        }
    } else if (src->type == BMP_RGB && display->colourSettings != nullptr) {
        // One row at a time, because the call takes no stride and a partial tile's rows lie
        // further apart than its w pixels need.
        for (int32_t r = 0; r < h; ++r)
            BmpApplyDisplayColor(display, w, 1, conv->pixels + static_cast<intptr_t>(r) * conv->stride);
    }
}

/* Reduces w x h pixels of from into the output tile; the pattern is anchored at the
 * tile's bottom-left device pixel relative to the view's origin. */
int ConvertTile(BmpDisplayJob *job, const BmpDisplayTile *t, const BmpImage *from) {
    BmpImage *out = job->outputTile;
    // The anchor depends only on the place in the view, so the dither pattern runs on across
    // tiles. With the origin at row 100, a tile at 110 that is 10 rows high gets ay = 19, its
    // bottom row.
    const int32_t ax = t->devX - job->originX, ay = t->devY + t->devH - job->originY - 1;
    return job->convert(nullptr, job->state, job->errors, t->devW, t->devH, out->pixels, out->stride, out->palette, 0,
                        from->pixels, from->stride, from->palette, ax, ay);
}

/* StretchDIBits of the output tile's first sw x sh pixels (or of the same rows elsewhere)
 * onto the tile's device rectangle. */
int SendTile(BmpDisplayJob *job, HDC dc, const BmpDisplayTile *t, int32_t sw, int32_t sh,
             const uint8_t *rows = nullptr) {
    const BmpImage *out = job->outputTile;
    // The header keeps the tile's width (its row length); it describes the rows in use.
    job->info->bmiHeader.biHeight = sh;
    // The height and byte size are rewritten for each tile, since partial tiles send fewer rows.
    // Other rows passed in must have the output tile's stride, as the header describes them too.
    job->info->bmiHeader.biSizeImage = static_cast<DWORD>(out->stride) * static_cast<DWORD>(sh);
    const int lines = Output(dc, t->devX, t->devY, t->devW, t->devH, 0, 0, sw, sh, rows ? rows : out->pixels,
                             job->info, DIB_RGB_COLORS, job->rop);
    // Zero lines and GDI_ERROR both count as failure, which ends the drawing loop.
    return lines != 0 && lines != static_cast<int>(GDI_ERROR);
}

/* The tile's rows where they stand in the image, when its work tile would be a byte-for-byte
 * copy of them: RGB with nothing to convert, one to one, from the image's first column
 * and as wide as the image, so that its rows have the work tile's length. Null otherwise. */
const uint8_t *RowsInPlace(const BmpDisplayJob *job, const BmpDisplayTile *t) {
    const BmpImage *image = job->image;
    // Any colour correction or reduction would change the pixels, so the image can be sent
    // directly only when neither applies; its own rows must not be written to.
    if (image->type != BMP_RGB || job->display->colourSettings != nullptr || job->convert != nullptr)
        return nullptr;
    if (job->imageW != job->deviceW || job->imageH != job->deviceH || t->devW != t->imgW ||
        t->devH != t->imgH)
        return nullptr;
    if (t->imgX != 0 || t->imgW != image->width || t->imgY < 0 || t->imgY + t->imgH > image->height ||
        image->stride != job->sourceTile->stride)
        return nullptr;
    // The maps of a one-to-one tile are the identity when its corners match the mapping's.
    const int64_t column = static_cast<int64_t>(job->imageLeft) + t->devX - job->deviceLeft - t->imgX;
    const int64_t row =
        static_cast<int64_t>(job->imageTop) - t->devY - t->devH + 1 + job->deviceTop - t->imgY;
    // These are the unclamped map values for the tile's first column and bottom row. At a
    // one-to-one scale two zeros mean that every later entry matches as well.
    if (column != 0 || row != 0) return nullptr;
    return image->pixels + static_cast<intptr_t>(t->imgY) * image->stride;
}

/* 1-bit images: scaled to the device size and sent as they are. */
int MonoTile(BmpDisplayJob *job, HDC dc, const BmpDisplayTile *t) {
    // Enlarging or shrinking is done here by picking bits, so the device gets exactly one source
    // pixel for each of its own.
    return FillSourceTile(job, t, true) && SendTile(job, dc, t, t->devW, t->devH);
}

/* Palette screens: scaled to the device size, then reduced to the screen's colours. */
int PaletteTile(BmpDisplayJob *job, HDC dc, const BmpDisplayTile *t) {
    // Scaling comes before the reduction so that the dither works on device pixels; scaling a
    // dithered tile afterwards would distort its pattern.
    if (!FillSourceTile(job, t, true)) return 0;
    ConvertRows(job, t->devW, t->devH);
    if (job->convert != nullptr && !ConvertTile(job, t, job->convertedTile)) return 0;
    return SendTile(job, dc, t, t->devW, t->devH);
}

/* Copied at image size, scaled into the output tile and reduced there when the job
 * converts (the kernels allow the same rows in and out). */
int WholeTile(BmpDisplayJob *job, HDC dc, const BmpDisplayTile *t) {
    // Checked first because ScaledMaps further down writes one map entry for each device pixel,
    // and the source tile's own check covers only the image size.
    if (t->devW > job->outputTile->width || t->devH > job->outputTile->height) return 0;
    if (!FillSourceTile(job, t, false)) return 0;
    ConvertRows(job, t->imgW, t->imgH);
    ScaledMaps(job, t);
    // The source tile already begins at the tile's image corner, so the offsets are 0 and the maps
    // apply as they are.
    Resample(job->outputTile, t->devW, t->devH, job->convertedTile, 0, 0, job->columns, job->rows);
    if (job->convert != nullptr && !ConvertTile(job, t, job->outputTile)) return 0;
    return SendTile(job, dc, t, t->devW, t->devH);
}

/* Scaled to the device size while copying, sent one to one; rows that the copy would leave
 * as they are go from the image itself. */
int RowTile(BmpDisplayJob *job, HDC dc, const BmpDisplayTile *t) {
    // The direct path skips FillSourceTile and with it the size check, so the same limits are
    // tested here.
    if (t->devW <= job->sourceTile->width && t->devH <= job->sourceTile->height) {
        if (const uint8_t *rows = RowsInPlace(job, t)) return SendTile(job, dc, t, t->devW, t->devH, rows);
    }
    if (!FillSourceTile(job, t, true)) return 0;
    ConvertRows(job, t->devW, t->devH);
    return SendTile(job, dc, t, t->devW, t->devH);
}

/* Copied at image size; the device stretches it. */
int PlainTile(BmpDisplayJob *job, HDC dc, const BmpDisplayTile *t) {
    // Colour conversion runs on image pixels, before the device enlarges or shrinks them, so the
    // source extent sent is the image size and not the device size.
    if (!FillSourceTile(job, t, false)) return 0;
    ConvertRows(job, t->imgW, t->imgH);
    return SendTile(job, dc, t, t->imgW, t->imgH);
}

/* ---- Making the jobs ---- */

/* The tile a 4-bit indexed source is copied into at its image size. */
bool MakeNibbleTile(BmpDisplayJob *job, int32_t sw, int32_t sh) {
    // Other images need no such tile and succeed with nibbleTile left null, which FillSourceTile
    // takes as the sign to read the image directly.
    const BmpImage *image = job->image;
    if (image->type != BMP_INDEXED || image->bitsPerPixel != 4) return true;
    job->nibbleTile = BmpCreateIndexed(image->palette, sw, sh, 4, 1, image->xResolution, image->yResolution);
    return job->nibbleTile != nullptr;
}

// Source and output tile are one buffer under two headers, since bits pass through unchanged. No
// converted tile is made, so MonoTile must not call ConvertRows.
bool MakeMonoJob(BmpDisplayJob *job, int32_t dw, int32_t dh) {
    const BmpImage *image = job->image;
    job->tileProc = MonoTile;
    job->sourceTile = BmpCreateTileLike(image, dw, dh);
    if (job->sourceTile == nullptr) return false;
    job->outputTile = HeaderOver(image->type == BMP_MONO ? BMP_MONO : BMP_INDEXED, job->sourceTile,
                                 job->sourceTile->palette);
    return job->outputTile != nullptr;
}

/* The screen's form of a dw x dh tile: bits for 1-bit screens, else indices into the
 * screen's palette at its depth. */
BmpImage *ScreenTile(const BmpDisplay *display, int32_t dw, int32_t dh) {
    // The palette is the display's own, so the tile must not be used after the display has been
    // destroyed.
    if (display->depth == 1) return BmpCreate(BMP_MONO, dw, dh, 0, 0);
    return BmpCreateIndexed(display->standardPalette, dw, dh, display->depth, 1, 0, 0);
}

bool MakePaletteJob(BmpDisplayJob *job, const TileConversion &c, int32_t dw, int32_t dh, int32_t sw, int32_t sh) {
    const BmpImage *image = job->image;
    job->tileProc = PaletteTile;
    if (!MakeNibbleTile(job, sw, sh)) return false;
    job->sourceTile = BmpCreateTileLike(image, dw, dh);
    if (job->sourceTile == nullptr) return false;
    const BmpImage *src = job->sourceTile;
    // Only CMYK changes its type here: the converted header reads the same buffer as RGB, which
    // ConvertRows fills.
    job->convertedTile = HeaderOver(src->type == BMP_CMYK ? BMP_RGB : src->type, src, src->palette);
    if (job->convertedTile == nullptr) return false;
    // A kernel needs a separate tile in the screen's format to write to. Without one the output is
    // another header over the converted pixels, so what ConvertRows leaves there is what gets
    // sent.
    if (c.proc != nullptr)
        job->outputTile = ScreenTile(job->display, dw, dh);
    else
        job->outputTile = HeaderOver(job->convertedTile->type, job->convertedTile, job->convertedTile->palette);
    return job->outputTile != nullptr;
}

// Builds the job for screens deeper than 8 bits, choosing where the scaling happens. The choice
// fixes the source tile's size: image size when the pixels are scaled later, device size when they
// are scaled during the copy.
bool MakeDirectJob(BmpDisplayJob *job, const TileConversion &c, int32_t dw, int32_t dh, int32_t sw, int32_t sh) {
    const BmpImage *image = job->image;
    const BmpDisplay *display = job->display;
    uint32_t work;
    switch (image->type) {
    case BMP_RGB:
    case BMP_CMYK: work = BMP_RGB; break;
    case BMP_GREY: work = BMP_GREY; break;
    case BMP_INDEXED: work = BMP_INDEXED; break;
    default: return false;
    }
    if (!MakeNibbleTile(job, sw, sh)) return false;
    bool separate = false;
    // A reduction forces this path whatever the switches say, because the dither must see pixels
    // already at device size. Without one it is taken only for widening, such as 2 to 1, with the
    // horizontal switch on.
    if ((dw > sw && display->scaleSwitchX) || c.proc != nullptr) {
        job->tileProc = WholeTile;
        job->sourceTile = BmpCreateTileLike(image, sw, sh);
        separate = true;
    } else if (dh < sw && display->scaleSwitchY) {
        job->tileProc = RowTile;
        job->sourceTile = BmpCreateTileLike(image, dw, dh);
    } else {
        job->tileProc = PlainTile;
        job->sourceTile = BmpCreateTileLike(image, sw, sh);
    }
    if (job->sourceTile == nullptr) return false;
    BmpPalette *palette = work == BMP_INDEXED ? image->palette : nullptr;
    job->convertedTile = HeaderOver(work, job->sourceTile, palette);
    if (job->convertedTile == nullptr) return false;
    // WholeTile scales from the converted tile into the output tile, so the two need their own
    // buffers here. Indexed output has 8 bits because BmpCreateTileLike has already widened 4-bit
    // pixels to bytes.
    if (separate) {
        job->outputTile = work == BMP_INDEXED ? BmpCreateIndexed(palette, dw, dh, 8, 1, 0, 0)
                                              : BmpCreate(work, dw, dh, 0, 0);
    } else {
        job->outputTile = HeaderOver(work, job->convertedTile, palette);
    }
    // The direct headers are made without a palette for grey, so the image's one is attached
    // afterwards; MakeInfo takes the colours from it.
    ShareGreyPalette(job->convertedTile, image);
    ShareGreyPalette(job->outputTile, image);
    return job->outputTile != nullptr;
}

}  // namespace

/* ---- The drawing job ---- */

void BmpDestroyDisplayJob(BmpDisplayJob *job) {
    // Also ends jobs that were only half built, whose remaining members are still null from the
    // clearing allocation. The headers go before the source tile that holds their pixels.
    if (job == nullptr) return;
    BmpFree(job->info);
    BmpFree(job->errors);
    BmpDestroy(job->outputTile);
    BmpDestroy(job->convertedTile);
    BmpDestroy(job->sourceTile);
    BmpDestroy(job->nibbleTile);
    BmpDestroyDither(job->state);
    std::free(job->columns);
    std::free(job->rows);
    std::free(job->cmykRow);
    std::free(job);
}

// Allocates everything a drawing needs once, sized for the largest tile of the plan, so the tile
// procedures allocate nothing. The display and the image are borrowed and must outlive the job.
// The origins are left 0 and have to be set before the first tile.
BmpDisplayJob *BmpCreateDisplayJob(const BmpDisplay *display, int, const BmpTilePlan *tiles, const BmpImage *image) {
    if (display == nullptr || image == nullptr || tiles == nullptr || image->pixels == nullptr) return nullptr;
    const int32_t dw = tiles->dstW, dh = tiles->dstH, sw = tiles->srcW, sh = tiles->srcH;
    if (dw < 1 || dh < 1 || sw < 1 || sh < 1) return nullptr;
    const WorkKind kind = WorkKindOf(image);
    if (kind == WORK_NONE) return nullptr;
    // Cleared memory matters: the failure path hands the job to BmpDestroyDisplayJob, and a null
    // convert or nibbleTile has a meaning for the tile procedures.
    auto *job = static_cast<BmpDisplayJob *>(std::calloc(1, sizeof(BmpDisplayJob)));
    if (job == nullptr) return nullptr;
    job->display = display;
    job->flag = 1;
    job->image = image;
    job->sourcePalette = image->palette;
    job->rop = SRCCOPY;
    // The plan's terms may be negative, as for rows that run the other way, or zero; FloorSteps
    // needs positive ones, so -3 becomes 3 and 0 becomes 1.
    auto term = [](int32_t v) { return v == 0 ? 1 : v < 0 ? -v : v; };
    job->deviceW = term(tiles->ratio[0]), job->imageW = term(tiles->ratio[1]);
    job->deviceH = term(tiles->ratio[2]), job->imageH = term(tiles->ratio[3]);
    // The maps serve copies at image size and at device size, so each is as long as the larger of
    // the two.
    job->columns = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * (dw > sw ? dw : sw)));
    job->rows = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * (dh > sh ? dh : sh)));
    bool ok = job->columns != nullptr && job->rows != nullptr;
    TileConversion c;
    if (ok) {
        if (kind == WORK_MONO) {
            ok = MakeMonoJob(job, dw, dh);
        } else {
            // The conversion is chosen before the tiles because both builders lay out their
            // buffers by whether there is a kernel.
            c = ChooseConversion(display, kind, BmpGetDisplayDither(display));
            const int depth = display->depth;
            ok = depth == 1 || depth == 4 || depth == 8 ? MakePaletteJob(job, c, dw, dh, sw, sh)
                                                        : MakeDirectJob(job, c, dw, dh, sw, sh);
        }
    }
    if (ok && image->type == BMP_CMYK) {
        // ConvertRows may run at either width, so the row buffer takes the larger one at 4 bytes a
        // pixel.
        job->cmykRow = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(4) * (dw > sw ? dw : sw)));
        ok = job->cmykRow != nullptr;
    }
    if (ok && c.proc != nullptr) {
        // Set only after the tiles exist, since the error row is sized by the output tile. Mono
        // jobs leave c empty and skip this block.
        job->convert = c.proc;
        job->diffuses = c.diffuses;
        // The state follows the mode the kernel reads, which can differ from the display's: RGB on
        // a custom 8-bit palette diffuses with state 2 even in mode 1.
        job->state = BmpCreateDither(c.stateMode, display->standardPalette, TargetFor(display->depth));
        job->errors = BmpAllocErrorRow(job->outputTile->width);
        job->errorBytes = (static_cast<uint32_t>(job->outputTile->width) * 3 + 12) * 2;
        ok = job->state != nullptr && job->errors != nullptr;
    }
    if (ok) {
        // Made last because the header and colour table describe the finished output tile.
        job->info = MakeInfo(display, job->outputTile);
        ok = job->info != nullptr;
    }
    if (!ok) {
        BmpDestroyDisplayJob(job);
        return nullptr;
    }
    return job;
}

namespace {

/* A device coordinate with the image coordinate it shows: columns left to right, rows
 * as image rows counted down from the top of the image rectangle. */
struct Break {
    // Two neighbouring breaks bound one tile; the second one's values are exclusive ends.
    int32_t device, image;
};

// Height of a one-to-one band in rows; it also bounds the work tile's height for such views.
constexpr int kBandRows = 10;

void TakePalette(BmpDisplay *display, HPALETTE palette) { display->paletteHandle = palette; }

// How a palette context reaches the displays it is given.
const PalDisplayCalls kContextCalls = {TakePalette, BmpGetDisplayDither, BmpSetDisplayDither};

}  // namespace

/* ---- Description ---- */

BmpDisplay *BmpCreateDisplay(void) {
    // The device context serves only for the capability queries and is released before the rest is
    // set up. The caller owns the result and ends it with BmpDestroyDisplay.
    HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    if (dc == nullptr) return nullptr;
    auto *display = static_cast<BmpDisplay *>(std::calloc(1, sizeof(BmpDisplay)));
    if (display == nullptr) {
        DeleteDC(dc);
        return nullptr;
    }
    display->horzRes = GetDeviceCaps(dc, HORZRES);
    display->vertRes = GetDeviceCaps(dc, VERTRES);
    display->logPixelsX = GetDeviceCaps(dc, LOGPIXELSX);
    display->logPixelsY = GetDeviceCaps(dc, LOGPIXELSY);
    display->bitsPixel = GetDeviceCaps(dc, BITSPIXEL);
    display->planes = GetDeviceCaps(dc, PLANES);
    // Both factors count: 1 bit on 4 planes is depth 4, just as 4 bits on 1 plane.
    display->depth = display->bitsPixel * display->planes;
    const bool palette = (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0;
    if (display->depth < 15 && palette) {
        display->colourCount = GetDeviceCaps(dc, SIZEPALETTE);
    } else {
        // A 32-bit screen is counted as 24 bits of colour, which also keeps the shift inside an
        // int; 16 bits give 65536.
        display->colourCount = display->depth > 24 ? 1 << 24 : 1 << display->depth;
    }
    DeleteDC(dc);
    const DWORD face = GetSysColor(COLOR_BTNFACE);
    // The components go in as blue, green, red, the order in which the background bytes are kept.
    ClrColor background = {CLR_RGB, 5, 0, {GetBValue(face), GetGValue(face), GetRValue(face), 0}};
    BmpSetDisplayBackground(display, &background);
    display->scaleSwitchX = display->scaleSwitchY = 1;
    display->standardPalette = BmpCreatePalette(display->depth == 4 ? BMP_PAL_STD16 : BMP_PAL_STD236, 0);
    // Screens deeper than 8 bits start in mode 1, the others in mode 3. The palette must exist
    // before this call, since the dither state is created from it.
    if (display->standardPalette == nullptr || !BmpSetDisplayDither(display, display->depth > 8 ? 1 : 3)) {
        BmpDestroyDisplay(display);
        return nullptr;
    }
    PalSetDisplayCalls(&kContextCalls);
    return display;
}

// The memory is released in any case; 0 for a live display means that its palette or its dither
// state reported a failure.
int BmpDestroyDisplay(BmpDisplay *display) {
    if (display == nullptr) return 0;
    const int palette = BmpDestroyPalette(display->standardPalette);
    const int state = BmpDestroyDither(display->dither);
    std::free(display);
    return palette && state;
}

void BmpSetDisplayBackground(BmpDisplay *display, const ClrColor *color) {
    if (display == nullptr || color == nullptr) return;
    ClrColor rgb = {CLR_RGB, 5, 0, {0, 0, 0, 0}};
    // Any colour model ends up as three RGB bytes here, so drawing need not convert; BmpDrawToDC
    // reads them as blue, green, red.
    ClrConvert(&rgb, CLR_RGB, color);
    std::memcpy(display->background, rgb.comp, 3);
}

BmpDisplay *BmpSetDisplayScaleX(BmpDisplay *display, int value) {
    if (display != nullptr) display->scaleSwitchX = value;
    return display;
}

BmpDisplay *BmpSetDisplayScaleY(BmpDisplay *display, int value) {
    if (display != nullptr) display->scaleSwitchY = value;
    return display;
}

int BmpSetDisplayDither(BmpDisplay *display, int mode) {
    if (display == nullptr) return 0;
    const int target = TargetFor(display->depth);
    // Direct-colour screens do not take mode 6 and fall back to 1. The change comes before the
    // comparison below, so asking for 6 again does not rebuild the state.
    if (target == BMP_DITHER_DIRECT && mode == 6) mode = 1;
    if (display->dither != nullptr && BmpDitherGetMode(display->dither) == mode) return 1;
    // The old state is gone before the new one is made, so a failure does not bring the earlier
    // mode back. The result is 1 only when the new state really has the requested mode.
    BmpDestroyDither(display->dither);
    display->dither = BmpCreateDither(mode, display->standardPalette, target);
    return display->dither != nullptr && BmpDitherGetMode(display->dither) == mode;
}

int BmpGetDisplayDither(const BmpDisplay *display) {
    return display != nullptr ? BmpDitherGetMode(display->dither) : 0;
}

/* ---- Display colour ---- */

int BmpApplyDisplayColor(const BmpDisplay *display, int width, int height, uint8_t *rows) {
    // No settings means nothing to correct and counts as success. Otherwise the rows are converted
    // in place, and a displayProof other than 0 or 1 gives 0.
    if (display == nullptr || display->colourSettings == nullptr) return 1;
    CmsSettings *s = display->colourSettings;
    switch (s->displayProof) {
    case 0: return CmsRgbToDisplayRgb(s, rows, rows, width, height);
    case 1:
        return CmsProfileProofKind() ? CmsRgbToProofRgb(s, rows, rows, width, height)
                                     : CmsRgbToProofRgbGamut(s, rows, rows, width, height);
    default: return 0;
    }
}

int BmpApplyDisplayColorRgbx(const BmpDisplay *display, int count, uint8_t *pixels) {
    if (display == nullptr || display->colourSettings == nullptr) return 1;
    if (count <= 0) return 1;
    // The colour calls work on three-byte pixels, so the four-byte ones are packed into a
    // temporary row and unpacked again. The fourth byte of each pixel is left alone, and after a
    // failure so are the colours.
    const int stride = CmsRgbStride(count);
    auto *row = static_cast<uint8_t *>(std::calloc(1, stride));
    if (row == nullptr) return 0;
    for (int i = 0; i < count; ++i) std::memcpy(row + 3 * i, pixels + 4 * i, 3);
    const int ok = BmpApplyDisplayColor(display, count, 1, row);
    if (ok)
        for (int i = 0; i < count; ++i) std::memcpy(pixels + 4 * i, row + 3 * i, 3);
    std::free(row);
    return ok;
}

int BmpCmykRowsToRgbForDisplay(const BmpDisplay *display, int width, int height, const uint8_t *cmyk, uint8_t *rgb,
                               int managed) {
    // Success here leaves rgb unwritten, so a caller without display settings must convert the
    // rows itself, as ConvertRows does.
    if (display == nullptr || display->colourSettings == nullptr) return 1;
    CmsSettings *s = display->colourSettings;
    if (managed) return CmsCmykRowsToRgb(s, rgb, cmyk, width, height);
    if (s->displayProof == 0 || s->displayProof == 1) return CmsCmykRowsToRgbDisplay(s, rgb, cmyk, width, height);
    return 0;
}

/* ---- Plans and small helpers ---- */

int BmpPlanDisplayTiles(BmpTilePlan *plan, const BmpTileMapping *mapping, int preferWidth, int preferHeight) {
    // Reduces the two scales to lowest terms and enlarges them to a cell that maps whole image
    // pixels onto whole device pixels. ratio keeps the signs, while the four extents are positive.
    if (plan == nullptr || mapping == nullptr) return 0;
    auto reduce = [](int32_t d, int32_t s, int32_t *rd, int32_t *rs) {
        // Two zeros have a divisor of 0, so 1 stands in for it and the division stays defined.
        const int32_t g = Gcd(d, s) > 0 ? Gcd(d, s) : 1;
        *rd = d / g;
        *rs = s / g;
    };
    reduce(mapping->dstX, mapping->srcX, &plan->ratio[0], &plan->ratio[1]);
    reduce(mapping->dstY, mapping->srcY, &plan->ratio[2], &plan->ratio[3]);
    int32_t dw = std::abs(plan->ratio[0]), sw = std::abs(plan->ratio[1]);
    int32_t dh = std::abs(plan->ratio[2]), sh = std::abs(plan->ratio[3]);
    if (dw == 0) dw = 1;
    if (sw == 0) sw = 1;
    if (dh == 0) dh = 1;
    if (sh == 0) sh = 1;
    // One to one on both axes, whatever the direction. The extents then stay 1 and the caller
    // picks its own tile size, as BmpDrawToDC does.
    plan->identity = dw == 1 && sw == 1 && dh == 1 && sh == 1;
    if (!plan->identity) {
        int32_t x = 65535 / (sh * 4 * sw);
        if (x < 1) x = 1;
        auto prefer = [x](int32_t &d1, int32_t &s1, int32_t &d2, int32_t &s2) {
            // The smallest factor that brings the preferred device extent to 80 or more, limited
            // by x: for 2 it is 81 / 2 = 40, giving 80.
            int32_t D = (d1 + 79) / d1;
            if (D > x) D = x;
            d1 *= D;
            s1 *= D;
            // What is left of x goes to the other axis, so the product of both factors does not
            // exceed x. With x = 16383 and a first factor of 40 the second is 409.
            if (x / D > 1) {
                d2 *= x / D;
                s2 *= x / D;
            }
        };
        if (preferWidth) {
            prefer(dw, sw, dh, sh);
        } else if (preferHeight) {
            prefer(dh, sh, dw, sw);
        } else {
            // The whole square root of x is shared by both axes. A 2 to 1 scale both ways has x =
            // 65535 / 4 = 16383, so D is 127.
            int32_t D = 1;
            while ((D + 1) * (D + 1) <= x) ++D;
            auto factor = [D](int32_t a, int32_t b) {
                const int32_t larger = a > b ? a : b;
                // The larger side is held to 80 where possible: 2 x 127 exceeds it, so the factor
                // is 40 and the cell becomes 80 device by 40 image pixels. A side already above 80
                // keeps factor 1.
                if (larger * D > 80) return 80 / larger > 1 ? 80 / larger : 1;
                return D;
            };
            const int32_t fx = factor(dw, sw), fy = factor(dh, sh);
            dw *= fx, sw *= fx, dh *= fy, sh *= fy;
        }
    }
    plan->dstW = dw, plan->srcW = sw, plan->dstH = dh, plan->srcH = sh;
    return 1;
}

namespace {

// offset x num / den with truncation, kept in 64 bits.
int32_t ScaleTrunc(int64_t offset, int32_t num, int32_t den) {
    // A zero denominator gives 0 instead of a division fault. Truncation is toward zero, so
    // offsets left of the origin round toward it, unlike with FloorDiv.
    if (den == 0) return 0;
    return static_cast<int32_t>(offset * num / den);
}

// The device span [first, last] of one image pixel along an axis.
void PixelSpan(int32_t *first, int32_t *last, int32_t deviceOrigin, int32_t imageOrigin, int32_t dev, int32_t img,
               int32_t v) {
    const int32_t a = deviceOrigin + ScaleTrunc(static_cast<int64_t>(v) - imageOrigin, dev, img);
    // The step goes to the image pixel that comes next along the device axis, which is the lower
    // one when the axes run opposite ways.
    const int32_t step = (static_cast<int64_t>(dev) * img) < 0 ? -1 : 1;
    const int32_t b = deviceOrigin + ScaleTrunc(static_cast<int64_t>(v) + step - imageOrigin, dev, img);
    // The span ends one before the next pixel starts: at 3 to 1, pixel 2 covers 6 to 8. When
    // shrinking, both may land on one device pixel, and the span is then that single one.
    const int32_t lo = a < b ? a : b, hi = a < b ? b : a;
    *first = lo;
    *last = hi - 1 > lo ? hi - 1 : lo;
}

}  // namespace

// Either output may be null when only one axis is wanted. For an enlarged pixel the result is its
// first device pixel; PixelSpan gives the whole extent.
void BmpMapToDevice(int32_t *outX, int32_t *outY, const BmpDisplayView *view, int32_t x, int32_t y) {
    if (view == nullptr) return;
    const int32_t *r = view->plan.ratio;
    if (outX != nullptr) *outX = view->deviceX + ScaleTrunc(static_cast<int64_t>(x) - view->imageX, r[0], r[1]);
    if (outY != nullptr) *outY = view->deviceY + ScaleTrunc(static_cast<int64_t>(y) - view->imageY, r[2], r[3]);
}

// Uses the ratios the other way round. Both directions truncate, so a point mapped to the device
// and back need not return exactly when the view shrinks.
void BmpMapFromDevice(int32_t *outX, int32_t *outY, const BmpDisplayView *view, int32_t x, int32_t y) {
    if (view == nullptr) return;
    const int32_t *r = view->plan.ratio;
    if (outX != nullptr) *outX = view->imageX + ScaleTrunc(static_cast<int64_t>(x) - view->deviceX, r[1], r[0]);
    if (outY != nullptr) *outY = view->imageY + ScaleTrunc(static_cast<int64_t>(y) - view->deviceY, r[3], r[2]);
}

// Rows count upward here, so top is the larger value and the overlap takes the smaller top and the
// larger bottom. Rectangles that do not meet give left > right or bottom > top, which the caller
// must test. The result is built apart, so out may be a or b.
void BmpIntersectTileRect(BmpRect *out, const BmpRect *a, const BmpRect *b) {
    if (out == nullptr || a == nullptr || b == nullptr) return;
    const BmpRect r = {a->left > b->left ? a->left : b->left, a->top < b->top ? a->top : b->top,
                       a->right < b->right ? a->right : b->right, a->bottom > b->bottom ? a->bottom : b->bottom};
    *out = r;
}

void BmpScaleExtent(int32_t *outW, int32_t *outH, const BmpTilePlan *plan, int32_t w, int32_t h) {
    if (plan == nullptr) return;
    // The sign of the ratio carries over, so a plan with opposite row directions turns a positive
    // height into a negative one.
    if (outW != nullptr) *outW = ScaleTrunc(w, plan->ratio[0], plan->ratio[1]);
    if (outH != nullptr) *outH = ScaleTrunc(h, plan->ratio[2], plan->ratio[3]);
}

// Maps the two opposite corner pixels as spans and joins them, so the result covers both edge
// pixels fully at any scale. All sides are inclusive.
void BmpMapRectToDevice(BmpRect *out, const BmpDisplayView *view, const BmpRect *rect) {
    if (out == nullptr || view == nullptr || rect == nullptr) return;
    const int32_t *r = view->plan.ratio;
    int32_t x0, x0e, x1, x1e, y0, y0e, y1, y1e;
    PixelSpan(&x0, &x0e, view->deviceX, view->imageX, r[0], r[1], rect->left);
    PixelSpan(&x1, &x1e, view->deviceX, view->imageX, r[0], r[1], rect->right);
    PixelSpan(&y0, &y0e, view->deviceY, view->imageY, r[2], r[3], rect->bottom);
    PixelSpan(&y1, &y1e, view->deviceY, view->imageY, r[2], r[3], rect->top);
    int32_t left = x0 < x1 ? x0 : x1, right = x0e > x1e ? x0e : x1e;
    int32_t top = y0 < y1 ? y0 : y1, bottom = y0e > y1e ? y0e : y1e;
    // Each side is clipped on its own; a rectangle wholly outside the limits comes out with its
    // sides crossed and not as an error.
    left = left < view->limitLeft ? view->limitLeft : left;
    right = right > view->limitRight ? view->limitRight : right;
    top = top < view->limitTop ? view->limitTop : top;
    bottom = bottom > view->limitBottom ? view->limitBottom : bottom;
    // Device rows count downward: the rectangle's "top" field holds the smaller row.
    out->left = left, out->top = top, out->right = right, out->bottom = bottom;
}

uint32_t BmpDisplayRop(const BmpDisplay *, const BmpContext *ctx) {
    // No context means operation 1, which like any value not listed is a plain copy.
    const int op = ctx != nullptr ? ctx->paintOp : 1;
    switch (op) {
    case 2: return SRCAND;
    case 3: return SRCPAINT;
    case 4: return SRCINVERT;
    case 0xB8074A: return 0xB8074A;
    default: return SRCCOPY;
    }
}

// Rows are padded to a multiple of 4 bytes: 5 RGB pixels take 15 bytes and give 16, and 9 pixels
// at two to a byte take 5 and give 8. CMYK needs no padding, and types not listed, BMP_MONO among
// them, give 0.
int32_t BmpTypeRowBytes(uint32_t type, int32_t width) {
    switch (type) {
    case BMP_RGB: return (3 * width + 3) / 4 * 4;
    case BMP_CMYK: return 4 * width;
    case BMP_GREY:
    case BMP_REQ_STD236:
    case BMP_INDEXED: return (width + 3) / 4 * 4;
    case BMP_REQ_STD16: return ((width + 1) / 2 + 3) / 4 * 4;
    default: return 0;
    }
}

// The tile has the image's type, resolution and palette but its own pixels. Indexed tiles are
// 1-bit or 8-bit: 4-bit sources get a byte for each pixel, which Resample fills.
BmpImage *BmpCreateTileLike(const BmpImage *image, int32_t width, int32_t height) {
    if (image == nullptr) return nullptr;
    BmpImage *tile;
    if (image->type == BMP_INDEXED && image->palette != nullptr) {
        tile = BmpCreateIndexed(image->palette, width, height, image->bitsPerPixel == 1 ? 1 : 8, image->planes,
                                image->xResolution, image->yResolution);
    } else {
        tile = BmpCreate(image->type, width, height, image->xResolution, image->yResolution);
        if (tile != nullptr && image->palette != nullptr) {
            tile->palette = image->palette;
            // Marked as not owned so that destroying the tile leaves the image's palette in place.
            tile->flags |= BMP_PALETTE_NOT_OWNED;
        }
    }
    return tile;
}

// Passing null restores StretchDIBits. The procedure applies to every display and takes effect
// with the next tile.
void BmpSetDisplayOutputProc(BmpStretchDIBitsProc proc) { gOutput = proc; }

/* ---- Drawing ---- */

int BmpDrawToDC(BmpDisplay *display, HDC dc, const BmpImage *image, const BmpRect *dcRect, const BmpRect *imageRect) {
    // Paints the background around the image, cuts the visible part into tiles and runs the job's
    // procedure on each. Returns 1 also when no part of the image shows; a failure in the middle
    // leaves the tiles drawn so far on the device.
    if (display == nullptr || dc == nullptr || image == nullptr || dcRect == nullptr || image->pixels == nullptr)
        return 0;
    const int32_t L = dcRect->left, T = dcRect->top;
    // Both rectangles include their last row and column, so a left of 10 and a right of 19 are 10
    // pixels wide.
    const int32_t W = dcRect->right - dcRect->left + 1, H = dcRect->bottom - dcRect->top + 1;
    int32_t il = 0, ibottom = 0, w = image->width, h = image->height;
    if (imageRect != nullptr) {
        BmpRect r;
        BmpNormalizeRect(&r, imageRect);
        il = r.left;
        ibottom = r.bottom;
        w = r.right - r.left + 1;
        h = r.top - r.bottom + 1;
    }
    if (W <= 0 || H <= 0 || w <= 0 || h <= 0) return 0;
    BmpContext *ctx = BmpCreateContext();
    if (ctx == nullptr) return 0;
    const int32_t itop = ibottom + h - 1;

    // The cell: reduced extents enlarged to workable tiles.
    BmpTilePlan plan;
    // The image height is negative because image rows count upward while device rows count
    // downward.
    const BmpTileMapping mapping = {W, H, w, -h};
    BmpPlanDisplayTiles(&plan, &mapping, 0, 0);
    const int64_t dwr = std::abs(plan.ratio[0]), swr = std::abs(plan.ratio[1]);
    const int64_t dhr = std::abs(plan.ratio[2]), shr = std::abs(plan.ratio[3]);
    // The first device column (row) that shows the image column (row counted down from the
    // top) or one after it.
    auto deviceX = [&](int64_t column) { return static_cast<int32_t>(L - FloorDiv(-(column - il) * dwr, swr)); };
    // Rounding up matches the floor in ScaledMaps: at 3 device to 2 image pixels, row 1 first
    // shows at row 2, since row 1 still gives floor(2 / 3) = 0.
    auto deviceRow = [&](int64_t down) { return static_cast<int32_t>(T - FloorDiv(-down * dhr, shr)); };

    // What of the image rectangle the image really has, and where it shows.
    const int32_t c0 = il > 0 ? il : 0, c1 = il + w < image->width ? il + w : image->width;
    const int32_t yTop = itop < image->height - 1 ? itop : image->height - 1, yBottom = ibottom > 0 ? ibottom : 0;
    int32_t vx0 = 0, vx1 = 0, vy0 = 0, vy1 = 0;
    // The image rectangle may reach outside the image or miss it entirely; only the overlap is
    // drawn and the rest gets background.
    bool visible = c0 < c1 && yBottom <= yTop;
    if (visible) {
        vx0 = deviceX(c0), vx1 = deviceX(c1);
        vy0 = deviceRow(itop - yTop), vy1 = deviceRow(itop - yBottom + 1);
        vx0 = vx0 < L ? L : vx0, vx1 = vx1 > L + W ? L + W : vx1;
        vy0 = vy0 < T ? T : vy0, vy1 = vy1 > T + H ? T + H : vy1;
        // Tested again after mapping, since a narrow strip can vanish between device pixels when
        // the view shrinks.
        visible = vx0 < vx1 && vy0 < vy1;
    }

    // Background in the bands the image does not cover.
    HBRUSH brush = CreateSolidBrush(RGB(display->background[2], display->background[1], display->background[0]));
    if (brush != nullptr) {
        // The old brush and brush origin are put back before the brush is deleted, because a brush
        // still selected into a context cannot be deleted.
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        POINT oldOrigin;
        SetBrushOrgEx(dc, 0, 0, &oldOrigin);
        auto band = [&](int32_t x, int32_t y, int32_t bw, int32_t bh) {
            if (bw > 0 && bh > 0) PatBlt(dc, x, y, bw, bh, PATCOPY);
        };
        // The four bands surround the visible area without touching it, so the image is not
        // painted over first and does not flicker.
        if (visible) {
            band(L, T, W, vy0 - T);
            band(L, vy0, vx0 - L, vy1 - vy0);
            band(vx1, vy0, L + W - vx1, vy1 - vy0);
            band(L, vy1, W, T + H - vy1);
        } else {
            band(L, T, W, H);
        }
        SetBrushOrgEx(dc, oldOrigin.x, oldOrigin.y, nullptr);
        SelectObject(dc, oldBrush);
        DeleteObject(brush);
    }
    if (!visible) {
        BmpDestroyContext(ctx);
        return 1;
    }

    // Tile breaks: device columns and rows with the image columns and rows they show.
    const int32_t colImg0 = c0, colImg1 = c1;
    const int32_t rowImg0 = itop - yTop, rowImg1 = itop - yBottom + 1;  // rows down from the top
    Break *xs = nullptr, *ys = nullptr;
    int nx = 0, ny = 0;
    if (plan.identity) {
        xs = static_cast<Break *>(std::malloc(2 * sizeof(Break)));
        // The visible area has at least one row here, so band is at least 1 and the division is
        // defined.
        const int32_t rows = rowImg1 - rowImg0, band = rows < kBandRows ? rows : kBandRows;
        const int32_t whole = rows / band;
        ys = static_cast<Break *>(std::malloc((whole + 2) * sizeof(Break)));
        if (xs != nullptr && ys != nullptr) {
            xs[nx++] = {vx0, colImg0};
            xs[nx++] = {vx1, colImg1};
            // Whole bands end at the bottom; a shorter strip goes first.
            const int32_t strip = rows - whole * band;
            ys[ny++] = {vy0, rowImg0};
            // For 23 rows the strip is 3 and the breaks fall at 0, 3, 13 and 23. Without a strip
            // the first two breaks are equal, and the drawing loop skips the empty tile between
            // them.
            for (int32_t k = 0; k < whole; ++k) ys[ny++] = {vy0 + strip + k * band, rowImg0 + strip + k * band};
            ys[ny++] = {vy1, rowImg1};
        }
    } else {
        // Cells anchored at the device origin; partial cells at the visible edges.
        auto breaks = [](int32_t v0, int32_t v1, int32_t i0, int32_t i1, int32_t origin, int32_t imageOrigin,
                         int32_t cellDev, int32_t cellImg, Break **out, int *n) {
            // The cell borders nearest inside the visible span: rounded up at its start and down
            // at its end. Both may be negative or cross when the span is smaller than a cell.
            const int64_t first = -FloorDiv(-(static_cast<int64_t>(v0) - origin), cellDev);  // ceil
            const int64_t last = FloorDiv(static_cast<int64_t>(v1) - origin, cellDev);
            const int64_t count = last >= first ? last - first + 1 : 0;
            *out = static_cast<Break *>(std::malloc((count + 2) * sizeof(Break)));
            if (*out == nullptr) return;
            (*out)[(*n)++] = {v0, i0};
            for (int64_t k = first; k <= last; ++k) {
                const int32_t d = static_cast<int32_t>(origin + k * cellDev);
                // Borders that fall on an edge are left out because the edges are added
                // separately; this also keeps the list within count + 2.
                if (d > v0 && d < v1) (*out)[(*n)++] = {d, static_cast<int32_t>(imageOrigin + k * cellImg)};
            }
            (*out)[(*n)++] = {v1, i1};
        };
        breaks(vx0, vx1, colImg0, colImg1, L, il, plan.dstW, plan.srcW, &xs, &nx);
        breaks(vy0, vy1, rowImg0, rowImg1, T, 0, plan.dstH, plan.srcH, &ys, &ny);
    }

    int result = 0;
    BmpDisplayJob *job = nullptr;
    if (xs != nullptr && ys != nullptr) {
        // One-to-one views go in bands as wide as the visible area, others by cells.
        BmpTilePlan tiles = plan;
        if (plan.identity) {
            const int32_t rows = rowImg1 - rowImg0;
            // The plan's extents are 1 in this case, so the real band size replaces them; the
            // ratios stay as planned.
            tiles.dstW = tiles.srcW = vx1 - vx0;
            tiles.dstH = tiles.srcH = rows < kBandRows ? rows : kBandRows;
        }
        job = BmpCreateDisplayJob(display, 0, &tiles, image);
    }
    if (job != nullptr) {
        job->rop = BmpDisplayRop(display, ctx);
        // The dither pattern and the scaling maps are both anchored at the drawing's corner and
        // not at the visible part's.
        job->originX = job->deviceLeft = L;
        job->originY = job->deviceTop = T;
        job->imageLeft = il;
        job->imageTop = itop;
        // Null here means either that the display has no palette or that the selection failed;
        // nothing is then put back afterwards.
        HPALETTE oldPalette = display->paletteHandle != nullptr ? SelectPalette(dc, display->paletteHandle, TRUE) : nullptr;
        // With this mode GDI drops surplus lines when it shrinks a tile and does not blend them,
        // so the device's stretching in PlainTile brings in no new colours.
        const int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
        result = 1;
        for (int j = 0; j + 1 < ny && result; ++j)
            for (int i = 0; i + 1 < nx && result; ++i) {
                const int32_t devW = xs[i + 1].device - xs[i].device, devH = ys[j + 1].device - ys[j].device;
                const int32_t imgW = xs[i + 1].image - xs[i].image, imgH = ys[j + 1].image - ys[j].image;
                // Equal breaks give an empty tile, such as a missing strip, which is passed over
                // and does not count as a failure.
                if (devW <= 0 || devH <= 0 || imgW <= 0 || imgH <= 0) continue;
                // The breaks count rows from the top with an exclusive end, while a tile names its
                // bottom row counted upward: with itop 99 and an end of 10 the bottom row is 90.
                const BmpDisplayTile tile = {xs[i].device, ys[j].device, devW, devH,
                                             xs[i].image, itop - (ys[j + 1].image - 1), imgW, imgH};
                result = job->tileProc(job, dc, &tile);
            }
        // The context gets its stretch mode and palette back whether or not the tiles succeeded.
        SetStretchBltMode(dc, oldMode);
        if (oldPalette != nullptr) SelectPalette(dc, oldPalette, TRUE);
        BmpDestroyDisplayJob(job);
    }
    std::free(xs);
    std::free(ys);
    BmpDestroyContext(ctx);
    return result;
}
