// File images: the pixels of large pictures live in a temporary file ("cbp" prefix,
// deleted when closed) mapped read-write, and copies out pass through the image's colour
// transform.
#include "graphics/bitmap/bmpfileimage.h"

#include <cstdlib>
#include <cstring>

#include "graphics/bitmap/bmpalloc.h"
#include "graphics/bitmap/bmpbits.h"
#include "graphics/bitmap/bmpblit.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpconvert.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bmpregion.h"
#include "graphics/bitmap/bmpxfer.h"
#include "graphics/colour/colour.h"

namespace {

// Stands in for malloc when the per-channel tables are allocated. FreeTables releases them with
// std::free whichever allocator made them, so a replacement must return null or memory that free
// accepts.
BmpFileTableAllocProc gTableAlloc = nullptr;

void *TableAlloc(size_t bytes) { return gTableAlloc ? gTableAlloc(bytes) : std::malloc(bytes); }

// Zero marks a type that cannot back a file image, and BmpCreateFileImage refuses on it. Indexed
// pixels get 8 bits whatever the palette's size, the depth HeaderOverPixels also asks for.
int BitsFor(uint32_t type) {
    switch (type) {
    case BMP_RGB: return 24;
    case BMP_CMYK: return 32;
    case BMP_GREY:
    case BMP_INDEXED: return 8;
    case BMP_MONO: return 1;
    default: return 0;
    }
}

// The palette matters only for indexed pixels and is ignored for the other types. The header
// borrows the pixels, and an indexed one borrows the palette too, so destroying the header
// releases neither.
BmpImage *HeaderOverPixels(uint32_t type, BmpPalette *palette, int32_t width, int32_t height, int32_t xr, int32_t yr,
                     void *pixels) {
    if (type == BMP_INDEXED) return BmpAttachIndexedPixels(palette, width, height, 8, 1, xr, yr, pixels);
    return BmpAttachPixels(type, width, height, xr, yr, pixels);
}

// Clears separable together with the tables, because ApplyTransform indexes them without a null
// check whenever separable is set.
void FreeTables(BmpFileImage *f) {
    std::free(f->redTable);
    std::free(f->greenTable);
    std::free(f->blueTable);
    f->redTable = f->greenTable = f->blueTable = nullptr;
    f->separable = 0;
}

// Unopened handles are INVALID_HANDLE_VALUE, the value BmpDestroyFileImage compares with, which
// lets it take apart a record that was only half built.
BmpFileImage *NewRecord() {
    auto *f = static_cast<BmpFileImage *>(std::calloc(1, sizeof(BmpFileImage)));
    if (f != nullptr) f->file = f->mapping = INVALID_HANDLE_VALUE;
    return f;
}

// Applies the transform to the RGB pixels of a rectangle of dst.
void ApplyTransform(BmpFileImage *f, BmpImage *dst, const BmpRect &r) {
    if (f->transform == nullptr || dst->type != BMP_RGB) return;
    // Rectangle edges are inclusive: left 2 and right 5 make 4 pixels, and the row loop likewise
    // includes top.
    const int32_t w = r.right - r.left + 1;
    for (int32_t y = r.bottom; y <= r.top; ++y) {
        uint8_t *p = BmpPixelAddress(dst, r.left, y);
        if (f->separable) {
            for (int32_t i = 0; i < w; ++i, p += 3) {
                // Pixels are stored blue, green, red, so byte 0 goes through the blue table and
                // byte 2 through the red one.
                p[0] = f->blueTable[p[0]];
                p[1] = f->greenTable[p[1]];
                p[2] = f->redTable[p[2]];
            }
        } else {
            ClrChainApplyRows(f->transform, p, w);
        }
    }
}

// Converts a clipped rectangle between different pixel types by error diffusion; an
// indexed destination gets the nearest-colour matcher on its palette first.
int ConvertCopy(BmpImage *dst, int32_t dx, int32_t dy, int32_t width, int32_t height, BmpImage *src, int32_t sx,
                int32_t sy, BmpRect *dstRect, BmpRect *srcRect) {
    // -1 tells the callers that no conversion was attempted, as opposed to the 0 that BmpConvert
    // may return; BmpCopyRectToFileImage relies on the difference.
    if (!BmpClipTransfer(dst, dx, dy, width, height, dstRect, src, sx, sy, width, height, srcRect)) return -1;
    // A lookup of kind 1 already on the palette is kept, so repeated copies do not attach another.
    if (dst->type == BMP_INDEXED && (dst->palette == nullptr || dst->palette->lookupKind != 1 ||
                                     dst->palette->lookup == nullptr) &&
        !BmpPaletteAttachMatcher(dst->palette, 1))
        return -1;
    BmpContext *ctx = BmpCreateContext();
    if (ctx == nullptr) return -1;
    BmpSetDitherMode(ctx, 2);
    const int ok = BmpConvert(ctx, dst, dstRect->left, dstRect->bottom, src, srcRect->left, srcRect->bottom,
                              dstRect->right - dstRect->left + 1, dstRect->top - dstRect->bottom + 1);
    BmpDestroyContext(ctx);
    return ok;
}

// Copies a run of pixels within one row. Both column and from count pixels, not bytes, so each
// format does its own division, and the run must already be clipped to both rows.
void CopyPixels(BmpImage *image, uint8_t *dstRow, int32_t column, const uint8_t *srcRow, int64_t from,
                int32_t count) {
    switch (image->type) {
    // Pixel 11 of a 1-bit row is bit offset 3 of byte 1; source and destination may start at
    // different bit offsets.
    case BMP_MONO: BmpCopyBits(dstRow + column / 8, column % 8, srcRow + from / 8, static_cast<int>(from % 8), count); break;
    case BMP_INDEXED:
        if (image->bitsPerPixel == 1) {
            BmpCopyBits(dstRow + column / 8, column % 8, srcRow + from / 8, static_cast<int>(from % 8), count);
            break;
        }
        if (image->bitsPerPixel == 4) {
            for (int32_t i = 0; i < count; ++i) {
                const int64_t s = from + i;
                const int32_t d = column + i;
                // Even pixels sit in the high nibble and odd ones in the low: source pixel 5 is
                // srcRow[2] & 15. The write keeps the other nibble of the byte, which may belong
                // to a pixel outside the run.
                const int v = (s & 1) ? srcRow[s >> 1] & 15 : srcRow[s >> 1] >> 4;
                uint8_t &o = dstRow[d >> 1];
                o = (d & 1) ? static_cast<uint8_t>((o & 0xF0) | v) : static_cast<uint8_t>((o & 0x0F) | (v << 4));
            }
            break;
        }
        [[fallthrough]];
    default: {
        // Whole bytes per pixel, for example 3 for 24 bits in one plane; 8-bit indexed pixels
        // arrive here too.
        const int n = (image->bitsPerPixel * image->planes) / 8;
        std::memcpy(dstRow + static_cast<int64_t>(column) * n, srcRow + from * n, static_cast<size_t>(count) * n);
    }
    }
}

}  // namespace

void BmpSetFileTableAlloc(BmpFileTableAllocProc proc) { gTableAlloc = proc; }

// Works in steps (file, length, mapping, view, header), each tried only if the one before
// succeeded. Failures after the record exists meet in one exit, where BmpDestroyFileImage releases
// whatever was opened.
BmpFileImage *BmpCreateFileImage(uint32_t type, BmpPalette *palette, int32_t width, int32_t height,
                                 int32_t xResolution, int32_t yResolution) {
    const int bits = BitsFor(type);
    if (bits == 0 || width < 1 || height < 1 || (type == BMP_INDEXED && palette == nullptr)) return nullptr;
    const int32_t stride = BmpStrideFor(width, bits);
    if (stride < 0) return nullptr;
    // Multiplied in 64 bits because the product can pass 32: a grey image of 100000 x 100000 needs
    // 10,000,000,000 bytes and is refused below.
    const uint64_t size = static_cast<uint64_t>(stride) * static_cast<uint64_t>(height);
    if (size > 0x7FFFFFFFu) return nullptr;
    BmpFileImage *f = NewRecord();
    if (f == nullptr) return nullptr;
    char dir[MAX_PATH + 1];
    const DWORD dirLength = GetTempPathA(sizeof dir, dir);
    // GetTempPathA returns a length larger than the buffer when the path does not fit, hence the
    // upper bound. With a unique number of 0, GetTempFileNameA creates the file as well as naming
    // it.
    bool ok = dirLength > 0 && dirLength <= MAX_PATH && GetTempFileNameA(dir, "cbp", 0, f->path) != 0;
    if (ok) {
        f->file = CreateFileA(f->path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        ok = f->file != INVALID_HANDLE_VALUE;
        // Delete-on-close needs an open handle, so the empty file that GetTempFileNameA made has
        // to be deleted by name when the open fails.
        if (!ok) DeleteFileA(f->path);
    }
    if (ok) {
        LARGE_INTEGER end;
        end.QuadPart = static_cast<LONGLONG>(size);
        // The length must be set before the mapping is made: CreateFileMappingA with a size of 0
        // takes the file's current length and fails on an empty file.
        ok = SetFilePointerEx(f->file, end, nullptr, FILE_BEGIN) && SetEndOfFile(f->file);
    }
    if (ok) {
        f->mapping = CreateFileMappingA(f->file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
        ok = f->mapping != nullptr;
        // CreateFileMappingA reports failure as null, so the field goes back to the value that
        // BmpDestroyFileImage skips.
        if (!ok) f->mapping = INVALID_HANDLE_VALUE;
    }
    if (ok) {
        f->view = MapViewOfFile(f->mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
        ok = f->view != nullptr;
    }
    if (ok) {
        f->image = HeaderOverPixels(type, palette, width, height, xResolution, yResolution, f->view);
        ok = f->image != nullptr;
    }
    if (!ok) {
        BmpDestroyFileImage(f);
        return nullptr;
    }
    return f;
}

// Lets the transform and copy functions work on pixels that another image holds. File, mapping and
// view stay unset, so destroying the record frees its header and leaves the pixels alone.
BmpFileImage *BmpWrapFileImage(BmpImage *image) {
    if (image == nullptr || image->pixels == nullptr) return nullptr;
    if (image->type == BMP_INDEXED && image->bitsPerPixel != 8) return nullptr;
    BmpFileImage *f = NewRecord();
    if (f == nullptr) return nullptr;
    f->wrapper = 1;
    f->image = HeaderOverPixels(image->type, image->palette, image->width, image->height, image->xResolution,
                          image->yResolution, image->pixels);
    if (f->image == nullptr) {
        std::free(f);
        return nullptr;
    }
    return f;
}

// Takes over type, palette and resolution but no pixels. An indexed result points at the same
// palette as the image, so that palette has to outlive both.
BmpFileImage *BmpCreateFileImageLike(const BmpImage *image, int32_t width, int32_t height) {
    if (image == nullptr) return nullptr;
    return BmpCreateFileImage(image->type, image->palette, width, height, image->xResolution, image->yResolution);
}

// Scales the pixels as stored: the transform is neither applied nor carried over to the new
// record.
BmpFileImage *BmpScaleFileImage(BmpFileImage *fileImage, int32_t width, int32_t height) {
    if (fileImage == nullptr) return nullptr;
    BmpImage *from = fileImage->image;
    BmpFileImage *f = BmpCreateFileImageLike(from, width, height);
    if (f == nullptr) return nullptr;
    if (!BmpBlit(nullptr, f->image, 0, 0, width, height, from, 0, 0, from->width, from->height, BMP_BLIT_COPY)) {
        BmpDestroyFileImage(f);
        return nullptr;
    }
    return f;
}

// Undoes creation from the top down: header, view, mapping, then file. The transform chain is left
// to its owner. Headers from BmpCloneHeader point into the view, so they must not be used after
// this.
void BmpDestroyFileImage(BmpFileImage *f) {
    if (f == nullptr) return;
    BmpDestroy(f->image);  // a header: the mapped or wrapped pixels stay
    BmpDestroyPalette(f->transformedPalette);
    if (f->view != nullptr) UnmapViewOfFile(f->view);
    if (f->mapping != INVALID_HANDLE_VALUE) CloseHandle(f->mapping);
    if (f->file != INVALID_HANDLE_VALUE) CloseHandle(f->file);  // deletes the file
    FreeTables(f);
    std::free(f);
}

// Prepares what the copies out will need: a transformed palette for indexed images, three tables
// for a per-channel chain. Both are computed once, here, so a later change to the chain or the
// palette shows only after another call. The chain is kept by pointer and must stay alive while it
// is set.
ClrChain *BmpSetFileImageTransform(BmpFileImage *f, ClrChain *chain) {
    if (f == nullptr) return nullptr;
    ClrChain *previous = f->transform;
    f->transform = chain;
    BmpImage *image = f->image;
    if (image->type == BMP_MONO) return previous;
    if (image->type == BMP_INDEXED) {
        BmpDestroyPalette(f->transformedPalette);
        f->transformedPalette = nullptr;
        if (chain != nullptr && image->palette != nullptr) {
            // Starts from the image's own palette, not the last transformed one, so a new chain
            // replaces the old instead of adding to it.
            f->transformedPalette = BmpCopyPalette(image->palette);
            if (f->transformedPalette != nullptr)
                for (int i = 0; i < BmpGetPaletteCount(f->transformedPalette); ++i) {
                    int r = 0, g = 0, b = 0;  // always set below; the compiler cannot tell
                    BmpGetPaletteEntry(f->transformedPalette, &r, &g, &b, i);
                    int32_t R = r, G = g, B = b;
                    ClrChainApplyRgb(chain, &R, &G, &B);
                    BmpSetPaletteEntry(f->transformedPalette, i, R & 255, G & 255, B & 255);
                }
        }
        return previous;
    }
    if (chain == nullptr) {
        FreeTables(f);
        return previous;
    }
    f->separable = ClrChainIsPerChannel(chain);
    // Tables of an earlier per-channel chain may stay allocated; with separable 0 they are not
    // read, and a later per-channel chain reuses them.
    if (!f->separable) return previous;
    if (f->redTable == nullptr) f->redTable = static_cast<uint8_t *>(TableAlloc(256));
    if (f->greenTable == nullptr) f->greenTable = static_cast<uint8_t *>(TableAlloc(256));
    if (f->blueTable == nullptr) f->blueTable = static_cast<uint8_t *>(TableAlloc(256));
    if (f->redTable == nullptr || f->greenTable == nullptr || f->blueTable == nullptr) {
        // Without all three tables the copies go through the chain row by row.
        FreeTables(f);
        return nullptr;
    }
    for (int i = 0; i < 256; ++i) {
        // One call serves three tables because each output of a per-channel chain depends only on
        // its own input: 40, 40, 40 yields entry 40 of each.
        int32_t r = i, g = i, b = i;
        ClrChainApplyRgb(chain, &r, &g, &b);
        f->redTable[i] = static_cast<uint8_t>(r);
        f->greenTable[i] = static_cast<uint8_t>(g);
        f->blueTable[i] = static_cast<uint8_t>(b);
    }
    return previous;
}

// The caller destroys the result with BmpDestroy. It shares pixels and palette with the file image
// and is usable only while those exist.
BmpImage *BmpCloneHeader(BmpFileImage *f) {
    if (f == nullptr || f->image == nullptr) return nullptr;
    const BmpImage *i = f->image;
    return HeaderOverPixels(i->type, i->palette, i->width, i->height, i->xResolution, i->yResolution, i->pixels);
}

BmpImage *BmpCreateCompatible(BmpFileImage *f, int32_t width, int32_t height) {
    if (f == nullptr) return nullptr;
    const BmpImage *i = f->image;
    if (i->type == BMP_INDEXED) {
        // The new image borrows this palette. The transformed one is destroyed by the next
        // BmpSetFileImageTransform or by BmpDestroyFileImage, so the image must not be used beyond
        // that.
        BmpPalette *p = f->transform != nullptr && f->transformedPalette != nullptr ? f->transformedPalette : i->palette;
        return BmpCreateIndexed(p, width, height, i->bitsPerPixel, i->planes, i->xResolution, i->yResolution);
    }
    // ApplyTransform handles only RGB destinations, so a grey or CMYK image with a transform gets
    // an RGB one. Without a transform the type is kept, and 1-bit images stay 1-bit either way.
    const uint32_t type = f->transform != nullptr && i->type != BMP_MONO ? BMP_RGB : i->type;
    return BmpCreate(type, width, height, i->xResolution, i->yResolution);
}

BmpImage *BmpCreateRgbOrMono(BmpFileImage *f, int32_t width, int32_t height) {
    if (f == nullptr) return nullptr;
    const BmpImage *i = f->image;
    const uint32_t type = i->type == BMP_MONO && f->transform == nullptr ? BMP_MONO : BMP_RGB;
    return BmpCreate(type, width, height, i->xResolution, i->yResolution);
}

// Differs from BmpCreateCompatible only for CMYK without a transform, which becomes RGB here
// instead of staying CMYK.
BmpImage *BmpCreateRgbCompatible(BmpFileImage *f, int32_t width, int32_t height) {
    if (f == nullptr) return nullptr;
    if (f->image->type == BMP_CMYK)
        return BmpCreate(BMP_RGB, width, height, f->image->xResolution, f->image->yResolution);
    return BmpCreateCompatible(f, width, height);
}

int BmpCopyRectFromFileImage(BmpImage *dst, int32_t dx, int32_t dy, int32_t width, int32_t height, BmpFileImage *f,
                             int32_t sx, int32_t sy) {
    if (dst == nullptr || f == nullptr || f->image == nullptr) return 0;
    BmpImage *src = f->image;
    BmpPalette *own = src->palette;
    // Swapped in the source header just for the copy and put back below. A return between the two
    // points would leave the header on a palette that the next transform change destroys.
    if (src->type == BMP_INDEXED && f->transformedPalette != nullptr) src->palette = f->transformedPalette;
    BmpRect dr = {0, -1, -1, 0}, sr = dr;
    int result;
    if (src->type == dst->type) {
        // The clip is run separately to obtain dr, the part of dst that ApplyTransform may touch;
        // BmpBlit itself is given the unclipped rectangle.
        result = BmpClipTransfer(dst, dx, dy, width, height, &dr, src, sx, sy, width, height, &sr) &&
                 BmpBlit(nullptr, dst, dx, dy, width, height, src, sx, sy, width, height, BMP_BLIT_COPY);
    } else {
        result = ConvertCopy(dst, dx, dy, width, height, src, sx, sy, &dr, &sr);
        // A -1 would pass the truth tests below as success.
        if (result < 0) result = 0;
    }
    src->palette = own;
    // Only pixels that were copied pass through the transform.
    if (result) ApplyTransform(f, dst, dr);
    return result ? 1 : 0;
}

// Stores pixels without the transform, which applies only on the way out. A 4-bit indexed source
// into an 8-bit file image has the same type but another depth, so it is converted, not blitted.
int BmpCopyRectToFileImage(BmpFileImage *f, int32_t dx, int32_t dy, int32_t width, int32_t height, BmpImage *src,
                           int32_t sx, int32_t sy) {
    if (f == nullptr || f->image == nullptr || src == nullptr) return 0;
    BmpImage *dst = f->image;
    if (src->type == dst->type && src->bitsPerPixel == dst->bitsPerPixel)
        return BmpBlit(nullptr, dst, dx, dy, width, height, src, sx, sy, width, height, BMP_BLIT_COPY) ? 1 : 0;
    BmpRect dr = {0, -1, -1, 0}, sr = dr;
    const int ok = ConvertCopy(dst, dx, dy, width, height, src, sx, sy, &dr, &sr);
    if (ok > 0) return 1;
    // The fallback passes src->pixels from its first row and pixel, without an offset, so both
    // clipped rectangles must coincide and start at (0, 0). Adding 1 turns the inclusive edges
    // into sizes.
    if (ok == 0 && BmpRectEqual(&dr, &sr) && dr.left == 0 && dr.bottom == 0)
        return BmpPutPackedRows(f, src->bitsPerPixel * src->planes, src->stride, 0, 0, dr.right + 1, dr.top + 1,
                                src->pixels);
    return 0;
}

int BmpPutRows(BmpImage *image, const uint8_t *rows, int32_t stride, int32_t x, int32_t y, int32_t width,
               int32_t height) {
    if (image == nullptr || image->pixels == nullptr || rows == nullptr) return 0;
    int64_t skip = 0, X = x, Y = y, w = width, h = height;
    const uint8_t *first = rows;
    // The skip must be taken before X is zeroed: x = -3 with width 10 gives skip 3, w 7, X 0. The
    // 64-bit values keep x + width from overflowing.
    if (X < 0) skip = -X, w += X, X = 0;
    if (Y < 0) first += -Y * static_cast<int64_t>(stride), h += Y, Y = 0;
    if (X + w > image->width) w = image->width - X;
    if (Y + h > image->height) h = image->height - Y;
    // A rectangle wholly outside the image counts as stored, not as a failure.
    if (w <= 0 || h <= 0) return 1;
    const bool regioned = image->region != nullptr && image->region->data != nullptr;
    for (int64_t i = 0; i < h; ++i) {
        const int32_t row = static_cast<int32_t>(Y + i);
        const uint8_t *regionRow = regioned ? BmpRegionRow(image->region, row) : nullptr;
        // A null row means two things: with a region the row is left unwritten, without one it
        // still goes through the copy below.
        if (regioned && regionRow == nullptr) continue;
        uint8_t *dstRow = image->pixels + static_cast<int64_t>(row) * image->stride;
        const uint8_t *srcRow = first + i * stride;
        BmpForEachSpanSegment(regionRow, static_cast<int32_t>(X), static_cast<int32_t>(w),
                              [&](int32_t offset, int32_t n) {
                                  // The offset counts from X, so it moves both sides alike: the
                                  // destination column from X, the source pixel from skip.
                                  CopyPixels(image, dstRow, static_cast<int32_t>(X) + offset, srcRow, skip + offset, n);
                              });
    }
    return 1;
}

int BmpPutPackedRows(BmpFileImage *f, int bits, int32_t stride, int32_t x, int32_t y, int32_t width, int32_t height,
                     const uint8_t *rows) {
    if (f == nullptr || f->image == nullptr || rows == nullptr) return 0;
    BmpImage *image = f->image;
    if (image->type == BMP_INDEXED && bits != image->bitsPerPixel) {
        if (bits != 4 && bits != 1) return 0;
        // Clipped like BmpPutRows: only columns and rows of the image are written.
        const int64_t x0 = x < 0 ? 0 : x, x1 = static_cast<int64_t>(x) + width < image->width ? static_cast<int64_t>(x) + width : image->width;
        for (int64_t i = 0; i < height; ++i) {
            const int64_t row = static_cast<int64_t>(y) + i;
            if (row < 0 || row >= image->height) continue;
            const uint8_t *src = rows + i * stride;
            uint8_t *dst = image->pixels + row * image->stride;
            // X indexes the packed row and the image row alike, so x and width only select
            // columns. Pixel 5 of a 4-bit row is src[2] & 15; pixel 10 of a 1-bit row is bit 5 of
            // src[1].
            for (int64_t X = x0; X < x1; ++X)
                dst[X] = bits == 4 ? ((X & 1) ? src[X >> 1] & 15 : src[X >> 1] >> 4)
                                   : (src[X >> 3] >> (7 - (X & 7))) & 1;
        }
        return 1;
    }
    return BmpPutRows(image, rows, stride, x, y, width, height);
}

int BmpGetFileImageRect(const BmpFileImage *f, BmpRect *rect) {
    if (f == nullptr || rect == nullptr) return 0;
    BmpGetImageRect(rect, f->image);
    return 1;
}

// Counts the bits of all planes together; 0 stands for no image.
int BmpGetBitCount(const BmpFileImage *f) {
    return f != nullptr && f->image != nullptr ? f->image->bitsPerPixel * f->image->planes : 0;
}

uint32_t BmpGetFileImageType(const BmpFileImage *f) { return f != nullptr && f->image != nullptr ? f->image->type : 0; }
