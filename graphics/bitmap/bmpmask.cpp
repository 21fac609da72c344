#include "graphics/bitmap/bmpmask.h"

#include "graphics/bitmap/bmpalloc.h"
#include "graphics/bitmap/bmpimage.h"

#include <cstring>

BmpMask *BmpCreateMask(int32_t width, int32_t height)
{
    int32_t stride = BmpStrideFor(width, 8);
    if (stride < 0 || height < 0)
        return nullptr;
    uint64_t size = static_cast<uint64_t>(stride) * static_cast<uint64_t>(height);
    if (size > 0x7FFFFF00u)
        return nullptr;
    BmpMask *mask = static_cast<BmpMask *>(BmpAlloc(sizeof(BmpMask) + static_cast<uint32_t>(size)));
    if (!mask)
        return nullptr;
    mask->width = width;
    mask->height = height;
    mask->stride = stride;
    mask->size = static_cast<uint32_t>(size);
    mask->data = reinterpret_cast<uint8_t *>(mask + 1);
    return mask;
}

int BmpDestroyMask(BmpMask *mask)
{
    BmpFree(mask);
    return 1;
}

int BmpFillMask(BmpMask *mask, int value)
{
    if (mask)
        std::memset(mask->data, value & 0xFF, mask->size);
    return 1;
}

BmpMask *BmpDuplicateMask(const BmpMask *mask)
{
    if (!mask)
        return nullptr;
    BmpMask *copy = BmpCreateMask(mask->width, mask->height);
    if (copy)
        std::memcpy(copy->data, mask->data, mask->size);
    return copy;
}

BmpMask *BmpMaskFromGrey(const BmpImage *image)
{
    if (!image || image->type != BMP_GREY || !image->pixels)
        return nullptr;
    BmpMask *mask = BmpCreateMask(image->width, image->height);
    if (!mask)
        return nullptr;
    // A grey image made here has the mask's stride; an imported one may differ in planes.
    if (mask->stride != image->stride || mask->size != image->size) {
        BmpDestroyMask(mask);
        return nullptr;
    }
    std::memcpy(mask->data, image->pixels, mask->size);
    return mask;
}

BmpImage *BmpMaskAsImage(BmpMask *mask)
{
    if (!mask)
        return nullptr;
    BmpImage *image = static_cast<BmpImage *>(BmpAlloc(sizeof(BmpImage)));
    if (!image)
        return nullptr;
    std::memset(image, 0, sizeof(BmpImage));
    image->type = BMP_GREY;
    image->version = 1;
    image->width = mask->width;
    image->height = mask->height;
    image->planes = 1;
    image->bitsPerPixel = 8;
    image->stride = mask->stride;
    image->size = mask->size;
    image->pixels = mask->data;
    return image;
}

BmpImage *BmpCreateImageLike(const BmpImage *image, int32_t width, int32_t height)
{
    if (!image)
        return nullptr;
    if (image->palette)
        return BmpCreateIndexed(image->palette, width, height, image->bitsPerPixel, image->planes,
                                image->xResolution, image->yResolution);
    return BmpCreate(image->type, width, height, image->xResolution, image->yResolution);
}

int BmpDestroyImageLike(BmpImage *image)
{
    return BmpDestroy(image);
}
