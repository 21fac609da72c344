// The complex-object filter's images: RGB copies for devices without the image's pixel
// type, and masked images cut into unmasked strips of opaque pixels.
#include <cmath>
#include <cstring>

#include "graphics/bitmap/bitmap.h"
#include "graphics/geometry/geometry.h"
#include "graphics/records/records.h"
#include "drawing/helpers/drawhelpers.h"
#include "drawing/filters/udxcomplex.h"

namespace {

// Gets images to a device that lacks their pixel type or cannot draw masks. DrawImage first swaps
// an unsupported bitmap for an RGB copy that carries the same mask and link, then paints a fill
// the device cannot take as a separate area, and hands the image to DrawMaskedImage. That method
// either forwards it whole or walks the mask from the bottom row up and sends the opaque pixels as
// small images without a mask. Temporary bitmaps and handles live only for the call that made
// them.
int MaskBit(const BmpImage *mask, int32_t x, int32_t y) {
    const uint8_t *row = mask->pixels + static_cast<int64_t>(y) * mask->stride;
    // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1 and shifts it right
    // by 5.
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// Both ends are inclusive. One clear bit makes the row unfit for a shared strip.
bool FullRow(const BmpImage *mask, int32_t y, int32_t left, int32_t right) {
    for (int32_t x = left; x <= right; ++x)
        if (!MaskBit(mask, x, y)) return false;
    return true;
}

// Carries the link of one handle to another (id and text, or the name link only).
void CopyLink(UdxImage *from, UdxImage *to) {
    char text[260];
    int32_t id = 0;
    if (UdxImageHasLinkId(from)) {
        UdxGetImageLink(from, &id, text, sizeof text);
        UdxSetImageLink(to, id, text, 259);
    } else if (UdxImageHasNameLinkOnly(from)) {
        UdxGetImageLinkText(from, text, sizeof text);
        UdxSetImageLinkText(to, text, 259);
    }
}

}  // namespace

int UdxComplexObjectFilter::DrawMaskedImage(const UdxStyle *style, UdxImage *image, int kind, const WorldRect *frame,
                                            const AffineMatrix *placement, const WorldRect *visible, int32_t word1,
                                            int32_t word2) {
    UdxDevice *next = Next();
    BmpImage *mask = nullptr;
    BmpImage *bitmap = UdxGetImageBitmapAndMask(image, &mask);
    // An image with a link also stays whole, because the strips are new images that carry no link.
    if (next->QueryCapability(UDX_CAP_MASKED_IMAGES, nullptr) || !bitmap || !mask || !mask->pixels || !frame ||
        mask->type != BMP_MONO || UdxImageHasLinkId(image) || UdxImageHasNameLinkOnly(image))
        return next->DrawImage(style, image, kind, frame, placement, visible, word1, word2);
    // Frame edges are inclusive, hence the + 1: a frame from 0 to 99 is 100 wide, and over a mask
    // of 50 columns one column covers 2 units.
    const double fw = double(frame->right) - frame->left + 1, fh = double(frame->top) - frame->bottom + 1;
    const double cs = fw / mask->width, rs = fh / mask->height;
    const WorldRect v = visible ? *visible : *frame;
    // The visible rectangle in mask pixels, within the bitmap.
    const double x0 = (double(v.left) - frame->left) * mask->width / fw, x1 = (double(v.right) - frame->left) * mask->width / fw;
    const double y0 = (double(v.bottom) - frame->bottom) * mask->height / fh,
                 y1 = (double(v.top) - frame->bottom) * mask->height / fh;
    // With that frame, a visible right edge of 99 gives 49.5 and so column 49, the last one.
    // Taking the smaller and larger value accepts a rectangle whose edges are swapped.
    int32_t left = static_cast<int32_t>(std::floor(std::min(x0, x1))), right = static_cast<int32_t>(std::floor(std::max(x0, x1)));
    int32_t bottom = static_cast<int32_t>(std::floor(std::min(y0, y1))), top = static_cast<int32_t>(std::floor(std::max(y0, y1)));
    // Mask and bitmap may differ in size; only pixels that both have are read.
    const int32_t maxX = std::min(bitmap->width, mask->width) - 1, maxY = std::min(bitmap->height, mask->height) - 1;
    left = std::max(left, 0), bottom = std::max(bottom, 0);
    right = std::min(right, maxX), top = std::min(top, maxY);
    if (left > right || bottom > top) return 0;
    AffineMatrix m;
    if (placement) m = *placement;
    else MtxIdentity(&m);

    // Copies w by n pixels at (x, y) into an image of its own and draws it at the matching place
    // in the frame. It answers 202 when a bitmap or handle cannot be made, having freed what it
    // had built so far.
    auto strip = [&](int32_t x, int32_t y, int32_t w, int32_t n) -> int {
        BmpImage *part = BmpCreateImageLike(bitmap, w, n);
        if (!part) return 202;
        if (!BmpBlit(nullptr, part, 0, 0, w, n, bitmap, x, y, w, n, BMP_BLIT_COPY)) {
            BmpDestroy(part);
            return 202;
        }
        UdxImage *handle = UdxCreateImageFromBitmap(part);
        if (!handle) {
            BmpDestroy(part);
            return 202;
        }
        // Row 0 lies at the frame's bottom, so the strip's top edge comes from y + n and its
        // bottom edge from y. At 2 units a column, x = 10 and w = 5 span 20 to 30 from the frame's
        // left.
        const WorldRect p = {frame->left + static_cast<int32_t>(x * cs), frame->bottom + static_cast<int32_t>((y + n) * rs),
                             frame->left + static_cast<int32_t>((x + w) * cs), frame->bottom + static_cast<int32_t>(y * rs)};
        // The image matrix re-expressed about the strip's corner.
        const double dx = double(p.left) - v.left, dy = double(p.bottom) - v.bottom;
        // Shifting by the corner's offset, applying the matrix and shifting back leaves an
        // identity matrix as it was.
        AffineMatrix q = {1, 0, dx, 0, 1, dy};
        MtxConcat(&q, &m);
        const AffineMatrix back = {1, 0, -dx, 0, 1, -dy};
        MtxConcat(&q, &back);
        next->DrawImage(style, handle, kind, &p, &q, &p, word1, word2);
        // The handle goes before the bitmap it was made from; both belong to this strip.
        UdxReleaseImage(handle);
        BmpDestroy(part);
        return 0;
    };
    for (int32_t y = bottom; y <= top;) {
        // Neighbouring rows that are opaque across the whole visible width merge into one strip,
        // so a solid area costs one call instead of one per row.
        int32_t n = 0;
        while (y + n <= top && FullRow(mask, y + n, left, right)) ++n;
        if (n >= 1) {
            if (int r = strip(left, y, right - left + 1, n)) return r;
            y += n;
            continue;
        }
        // A mixed row is cut into its opaque runs: bits 0110111 give a strip of 2 pixels at column
        // 1 and one of 3 at column 4.
        for (int32_t x = left; x <= right;) {
            while (x <= right && !MaskBit(mask, x, y)) ++x;
            const int32_t start = x;
            while (x <= right && MaskBit(mask, x, y)) ++x;
            if (x > start)
                if (int r = strip(start, y, x - start, 1)) return r;
        }
        ++y;
    }
    return 0;
}

int UdxComplexObjectFilter::DrawImage(const UdxStyle *style, UdxImage *image, int kind, const WorldRect *imageRect,
                                      const AffineMatrix *placement, const WorldRect *bounds, int32_t word1,
                                      int32_t word2) {
    UdxDevice *next = Next();
    BmpImage *mask = nullptr;
    BmpImage *bitmap = UdxGetImageBitmapAndMask(image, &mask);
    if (!bitmap) return next->DrawImage(style, image, kind, imageRect, placement, bounds, word1, word2);
    UdxImage *copy = nullptr;
    BmpImage *rgb = nullptr;
    int32_t cmyk = bitmap->type == BMP_CMYK ? 1 : 0;
    // RGB, grey and mono bitmaps are passed on without a copy whatever the device answers.
    if (!next->QueryCapability(UDX_CAP_IMAGE_TYPES, &cmyk) && bitmap->type != BMP_RGB && bitmap->type != BMP_GREY &&
        bitmap->type != BMP_MONO) {
        rgb = BmpCreate(BMP_RGB, bitmap->width, bitmap->height, bitmap->xResolution, bitmap->yResolution);
        if (!rgb || !BmpConvert(nullptr, rgb, 0, 0, bitmap, 0, 0, bitmap->width, bitmap->height) ||
            !(copy = UdxCreateImageFromBitmap(rgb))) {
            BmpDestroy(rgb);
            return 100;
        }
        // Mask and link must reach the copy before it replaces the image, since DrawMaskedImage
        // decides by them whether to cut it up.
        if (mask) UdxSetImageMask(copy, mask, nullptr);
        CopyLink(image, copy);
        image = copy;
    }
    const FillRecord *fill = style ? style->fill : nullptr;
    int result = 0;
    if (next->QueryCapability(UDX_CAP_COMPLEX_FILLS, fill) || kind >= 3 || !bounds || !style) {
        result = DrawMaskedImage(style, image, kind, imageRect, placement, bounds, word1, word2);
    } else {
        // Two-colour kinds on a fill the device cannot take: the area first, through the
        // filter's own paths, then the image without the fill.
        POINT area[5];
        uint8_t nodes[5];
        WorldRect areaBounds;
        UdxPlacedRectPath(*bounds, placement, area, nodes, &areaBounds);
        // The outline is left out so that the area is only filled. The call goes to this filter's
        // PolyCurve, not the device's, because the device has just refused this fill.
        UdxStyle fillOnly = *style;
        fillOnly.outline = nullptr;
        PolyCurve(&fillOnly, 5, area, nodes, &areaBounds, nullptr);
        UdxStyle imageOnly = *style;
        imageOnly.fill = nullptr;
        result = DrawMaskedImage(&imageOnly, image, kind, imageRect, placement, bounds, word1, word2);
    }
    if (copy) {
        // Here image still points to the copy, so this has to follow the last draw.
        UdxReleaseImage(copy);
        BmpDestroy(rgb);
    }
    return result;
}
