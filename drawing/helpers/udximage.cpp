// Image handles and packed one-bit masks.
#include "drawing/helpers/udximage.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "graphics/bitmap/bitmap.h"

namespace {

// Colour chains recorded on bitmaps at fetch time, keyed by bitmap; the bitmaps are
// plain images without a chain field of their own.
struct ChainNote {
    // The key of the note; null marks a free slot.
    const BmpImage *bitmap;
    // Borrowed pointer, never freed through this table.
    ClrChain *chain;
};
// Shared by all images. Static storage starts out as zeros, so every slot is free at first.
ChainNote g_chainNotes[64];

// Keeps at most one note per bitmap: an existing one is updated, and a null chain gives its slot
// back.
void NoteChain(const BmpImage *bitmap, ClrChain *chain) {
    ChainNote *free = nullptr;
    for (ChainNote &n : g_chainNotes) {
        if (n.bitmap == bitmap) {
            n.chain = chain;
            if (!chain) n.bitmap = nullptr;
            return;
        }
        // The first free slot is only remembered, because the bitmap's own note may still follow
        // further on.
        if (!n.bitmap && !free) free = &n;
    }
    // When all slots are taken the note is not kept, and UdxImageBitmapChain then answers null for
    // this bitmap.
    if (chain && free) *free = {bitmap, chain};
}

// Must run before a bitmap goes away; otherwise a later bitmap at the same address would inherit
// its chain.
void ForgetChain(const BmpImage *bitmap) {
    for (ChainNote &n : g_chainNotes)
        if (n.bitmap == bitmap) n = {nullptr, nullptr};
}

// Picks the smallest of the depths 1, 4 and 8 that can index the palette: 2 colours give 1 bit, 16
// give 4, and 17 give 8.
int IndexedBits(const BmpPalette *palette) {
    const int count = BmpGetPaletteCount(palette);
    return count <= 2 ? 1 : count <= 16 ? 4 : 8;
}

BmpImage *CreateBitmap(uint32_t type, BmpPalette *palette, int32_t width, int32_t height, int32_t xRes,
                       int32_t yRes) {
    // An indexed bitmap cannot be made without a palette; for other types the palette is ignored.
    if (type == BMP_INDEXED)
        return palette ? BmpCreateIndexed(palette, width, height, IndexedBits(palette), 1, xRes, yRes) : nullptr;
    return BmpCreate(type, width, height, xRes, yRes);
}

// A new bitmap of the same type and palette stretched to the size (mode 1, copy).
BmpImage *ScaleBitmap(BmpImage *source, int32_t width, int32_t height) {
    if (!source || width < 1 || height < 1) return nullptr;
    BmpImage *scaled = source->type == BMP_INDEXED
                           ? BmpCreateIndexed(source->palette, width, height, source->bitsPerPixel, source->planes,
                                              source->xResolution, source->yResolution)
                           : BmpCreate(source->type, width, height, source->xResolution, source->yResolution);
    if (!scaled) return nullptr;
    if (!BmpBlit(nullptr, scaled, 0, 0, width, height, source, 0, 0, source->width, source->height, BMP_BLIT_COPY)) {
        BmpDestroy(scaled);
        return nullptr;
    }
    return scaled;
}

void DestroyBitmap(BmpImage *bitmap) {
    if (!bitmap) return;
    ForgetChain(bitmap);
    BmpDestroy(bitmap);
}

// Wraps a bitmap, which must not be null, as the first and only rendition, with a reference count
// of 1. On failure it returns null and leaves bitmap and palette to the caller, who still has to
// free them.
UdxImage *NewHandle(BmpImage *bitmap, BmpPalette *palette, int wraps) {
    UdxImage *image = new (std::nothrow) UdxImage();
    UdxImageRendition *r = new (std::nothrow) UdxImageRendition();
    // One of the two may have been allocated; deleting the null one has no effect.
    if (!image || !r) {
        delete image;
        delete r;
        return nullptr;
    }
    *r = {nullptr, nullptr, bitmap, nullptr, bitmap->width, bitmap->height};
    image->first = image->last = r;
    image->refCount = 1;
    image->palette = palette;
    image->wrapsBitmap = wraps;
    return image;
}

// Picks the narrowest rendition that is at least as wide as wanted, or the widest one if none is.
// From widths 1000, 500 and 100, a wish for 128 gives 500 and a wish for 2000 gives 1000. An empty
// list gives null.
UdxImageRendition *ChooseRendition(UdxImage *image, int32_t wanted) {
    UdxImageRendition *best = image->first;
    for (UdxImageRendition *r = best ? best->next : nullptr; r; r = r->next) {
        if (best->width >= wanted) {
            if (r->width >= wanted && r->width < best->width) best = r;
        } else if (r->width >= best->width) {
            best = r;
        }
    }
    return best;
}

// Copies at most size - 1 bytes of the text and terminates it; the rest is cleared.
void CopyTerminated(char *buffer, int size, const char *text) {
    if (!buffer || size < 1) return;
    std::memset(buffer, 0, static_cast<size_t>(size));
    // The limit also respects the size of the stored link text, so a large buffer does not cause
    // reading beyond it.
    const size_t room = static_cast<size_t>(std::min(size - 1, UDX_LINK_TEXT_SIZE - 1));
    std::memcpy(buffer, text, strnlen(text, room));
}

// Clearing first leaves the text terminated, with longer input cut off. The text must therefore
// not point into the image's own linkText, which would be wiped before it is copied.
void StoreLinkText(UdxImage *image, const char *text, int length) {
    std::memset(image->linkText, 0, sizeof image->linkText);
    if (!text || length < 1) return;
    const size_t n = strnlen(text, static_cast<size_t>(std::min(length, UDX_LINK_TEXT_SIZE - 1)));
    std::memcpy(image->linkText, text, n);
}

}  // namespace

UdxImage *UdxCreateImage(uint32_t pixelType, const BmpPalette *palette, int32_t width, int32_t height,
                         int32_t xResolution, int32_t yResolution) {
    if (width < 1 || height < 1) return nullptr;
    BmpPalette *copy = nullptr;
    // The image keeps its own copy, so the caller's palette can be freed at any time.
    // UdxReleaseImage destroys that copy.
    if (palette && !(copy = BmpCopyPalette(palette))) return nullptr;
    BmpImage *bitmap = CreateBitmap(pixelType, copy, width, height, xResolution, yResolution);
    if (!bitmap) {
        BmpDestroyPalette(copy);
        return nullptr;
    }
    UdxImage *image = NewHandle(bitmap, copy, 0);
    if (!image) {
        BmpDestroy(bitmap);
        BmpDestroyPalette(copy);
    }
    return image;
}

UdxImage *UdxCreateImageCopy(const BmpImage *source) {
    if (!source || !source->pixels) return nullptr;
    UdxImage *image = UdxCreateImage(source->type, source->palette, source->width, source->height,
                                     source->xResolution, source->yResolution);
    if (!image) return nullptr;
    BmpImage *bitmap = image->first->bitmap;
    // The pixels are copied as one block, which is valid only if both bitmaps have the same size
    // and row stride.
    if (bitmap->size != source->size || bitmap->stride != source->stride) {
        UdxReleaseImage(image);
        return nullptr;
    }
    std::memcpy(bitmap->pixels, source->pixels, source->size);
    UdxRebuildImageCopies(image);
    return image;
}

// The bitmap stays the caller's property and must outlive the image; the flag makes
// UdxReleaseImage spare it.
UdxImage *UdxCreateImageFromBitmap(BmpImage *bitmap) {
    if (!bitmap) return nullptr;
    return NewHandle(bitmap, nullptr, 1);
}

UdxImage *UdxAddRefImage(UdxImage *image) {
    if (image) ++image->refCount;
    return image;
}

// Returns the references that remain. At zero it frees the renditions, their masks and the
// palette, but not the colour chain, which the image only borrows.
int UdxReleaseImage(UdxImage *image) {
    if (!image) return 0;
    if (image->refCount < 1) return image->refCount;
    if (--image->refCount > 0) return image->refCount;
    bool first = true;
    while (UdxImageRendition *r = image->first) {
        image->first = r->next;
        // Only the first rendition can be the caller's; the others were scaled by this code and
        // are destroyed. The chain note is dropped in either case, since it would otherwise
        // outlast the image.
        if (first && image->wrapsBitmap)
            ForgetChain(r->bitmap);  // the caller's image stays
        else
            DestroyBitmap(r->bitmap);
        first = false;
        DestroyBitmap(r->mask);
        delete r;
    }
    // Comes after the bitmaps because they were created with this palette.
    BmpDestroyPalette(image->palette);
    delete image;
    return 0;
}

// Chooses by width alone; the height is ignored. The bitmap and mask remain the image's property
// and must not be destroyed by the caller. With no image the mask pointer is left as it was.
BmpImage *UdxGetImageRendition(UdxImage *image, int32_t wantedWidth, int32_t, BmpImage **mask) {
    if (!image || !image->first) return nullptr;
    UdxImageRendition *r = ChooseRendition(image, wantedWidth);
    // Records the chain at the moment of fetching, so a chain set later shows up in
    // UdxImageBitmapChain only after the next fetch.
    NoteChain(r->bitmap, image->colorChain);
    if (mask) *mask = r->mask;
    return r->bitmap;
}

// Asks for the largest possible width, so that the widest rendition is chosen.
BmpImage *UdxGetImageBitmap(UdxImage *image) { return UdxGetImageRendition(image, 2147483647, 0, nullptr); }

BmpImage *UdxGetImageBitmapAndMask(UdxImage *image, BmpImage **mask) {
    return UdxGetImageRendition(image, 2147483647, 0, mask);
}

// Gives the narrowest rendition of at least 128 pixels, or the widest if all are smaller.
BmpImage *UdxGetImagePreviewBitmap(UdxImage *image) { return UdxGetImageRendition(image, 128, 0, nullptr); }

BmpImage *UdxGetImagePreviewBitmapAndMask(UdxImage *image, BmpImage **mask) {
    return UdxGetImageRendition(image, 128, 0, mask);
}

// Appends a copy scaled from the first rendition, with its mask if there is one. If either cannot
// be made, nothing is added and the list stays as it was.
int UdxAddImageRendition(UdxImage *image, int32_t width, int32_t height) {
    if (!image || !image->first) return 0;
    UdxImageRendition *r = new (std::nothrow) UdxImageRendition();
    if (!r) return 0;
    BmpImage *bitmap = ScaleBitmap(image->first->bitmap, width, height);
    BmpImage *mask = image->first->mask ? ScaleBitmap(image->first->mask, width, height) : nullptr;
    if (!bitmap || (image->first->mask && !mask)) {
        BmpDestroy(bitmap);
        BmpDestroy(mask);
        delete r;
        return 0;
    }
    *r = {nullptr, image->last, bitmap, mask, width, height};
    image->last->next = r;
    image->last = r;
    return 1;
}

int UdxImageRenditionCount(const UdxImage *image) {
    int n = 0;
    for (const UdxImageRendition *r = image ? image->first : nullptr; r; r = r->next) ++n;
    return n;
}

// Looks up by bitmap alone; the image argument is not used. Free slots hold a null chain, so a
// null bitmap also yields null.
ClrChain *UdxImageBitmapChain(const UdxImage *, const BmpImage *bitmap) {
    for (const ChainNote &n : g_chainNotes)
        if (n.bitmap == bitmap) return n.chain;
    return nullptr;
}

// Gives the first rendition a new one-bit mask of its own size made from the source, then rescales
// the others. The source stays with the caller; a null source just removes the mask.
int UdxSetImageMask(UdxImage *image, BmpImage *source, BmpImage **oldMask) {
    if (!image || !image->first) return 0;
    UdxImageRendition *first = image->first;
    BmpImage *old = first->mask;
    // The old mask is detached before the new one is built, so after a failed conversion the first
    // rendition has none.
    first->mask = nullptr;
    // A caller that passes oldMask takes over the old mask and must destroy it.
    if (oldMask)
        *oldMask = old;
    else
        BmpDestroy(old);
    if (source) {
        const int32_t w = first->bitmap->width, h = first->bitmap->height;
        BmpImage *mask = BmpCreate(BMP_MONO, w, h, 0, 0);
        BmpContext *ctx = BmpCreateContext();
        BmpImage *grey = nullptr;
        int ok = mask && ctx;
        if (ok) {
            BmpFillBytes(mask, 0);
            if (source->type == BMP_MONO) {
                ok = BmpBlit(ctx, mask, 0, 0, w, h, source, 0, 0, source->width, source->height, BMP_BLIT_COPY);
            } else if (source->width == w && source->height == h) {
                // Conversion is tried first and a plain copy serves as the fallback.
                ok = BmpConvert(ctx, mask, 0, 0, source, 0, 0, w, h) ||
                     BmpBlit(ctx, mask, 0, 0, w, h, source, 0, 0, w, h, BMP_BLIT_COPY);
            } else {
                // For a different size the source is first scaled as grey and only then reduced to
                // one bit.
                grey = BmpCreate(BMP_GREY, w, h, 0, 0);
                ok = grey &&
                     BmpBlit(ctx, grey, 0, 0, w, h, source, 0, 0, source->width, source->height, BMP_BLIT_COPY) &&
                     (BmpConvert(ctx, mask, 0, 0, grey, 0, 0, w, h) ||
                      BmpBlit(ctx, mask, 0, 0, w, h, grey, 0, 0, w, h, BMP_BLIT_COPY));
            }
        }
        BmpDestroy(grey);
        if (ctx) BmpDestroyContext(ctx);
        if (!ok) {
            BmpDestroy(mask);
            return 0;
        }
        first->mask = mask;
    }
    UdxRebuildImageCopies(image);
    return 1;
}

int UdxSetImageMaskFromImage(UdxImage *image, UdxImage *maskImage) {
    // Holding the old mask until the new one is built keeps it alive while the source is being
    // read. A null maskImage results in a null source and so removes the mask.
    BmpImage *old = nullptr;
    const int result = UdxSetImageMask(image, UdxGetImageBitmap(maskImage), &old);
    BmpDestroy(old);
    return result;
}

int UdxRebuildImageCopies(UdxImage *image) {
    if (!image || !image->first) return 0;
    // Every copy is scaled from the first rendition, the full-size one.
    BmpImage *bitmap = image->first->bitmap;
    BmpImage *mask = image->first->mask;
    for (UdxImageRendition *r = image->first->next; r; r = r->next) {
        // The new bitmap is made before the old one is destroyed, so a failure leaves this
        // rendition with its old bitmap.
        BmpImage *scaled = ScaleBitmap(bitmap, r->width, r->height);
        if (!scaled) return 0;
        // Bitmaps fetched earlier from the scaled renditions are invalid from this point and must
        // be fetched again.
        DestroyBitmap(r->bitmap);
        r->bitmap = scaled;
        BmpImage *scaledMask = nullptr;
        if (mask && !(scaledMask = ScaleBitmap(mask, r->width, r->height))) return 0;
        DestroyBitmap(r->mask);
        r->mask = scaledMask;
    }
    return 1;
}

// Returns the previous chain so that the caller can release it; the image frees neither.
ClrChain *UdxSetImageColorChain(UdxImage *image, ClrChain *chain) {
    if (!image) return nullptr;
    ClrChain *previous = image->colorChain;
    image->colorChain = chain;
    return previous;
}

ClrChain *UdxGetImageColorChain(UdxImage *image) { return image ? image->colorChain : nullptr; }

// A null text with a nonzero id keeps the text already stored, while an id of 0 clears it whatever
// text is given. A link with only a name is therefore set through UdxSetImageLinkText.
int UdxSetImageLink(UdxImage *image, int32_t linkId, const char *text, int length) {
    if (!image) return 0;
    image->linkId = linkId;
    if (text) {
        std::memset(image->linkText, 0, sizeof image->linkText);
        if (linkId != 0) StoreLinkText(image, text, length);
    } else if (linkId == 0) {
        std::memset(image->linkText, 0, sizeof image->linkText);
    }
    return 1;
}

// Without an id it returns 0 and leaves the buffer untouched, even if a text is stored;
// UdxGetImageLinkText reads the text regardless of the id.
int UdxGetImageLink(UdxImage *image, int32_t *linkId, char *buffer, int size) {
    if (!image || image->linkId == 0) {
        if (linkId) *linkId = 0;
        return 0;
    }
    if (linkId) *linkId = image->linkId;
    CopyTerminated(buffer, size, image->linkText);
    return 1;
}

int UdxSetImageLinkText(UdxImage *image, const char *text, int length) {
    if (!image) return 0;
    StoreLinkText(image, text, length);
    return 1;
}

int UdxGetImageLinkText(UdxImage *image, char *buffer, int size) {
    if (!image || !buffer) return 0;
    CopyTerminated(buffer, size, image->linkText);
    return 1;
}

int UdxImageHasLinkId(UdxImage *image) { return image && image->linkId != 0; }

int UdxImageHasNameLinkOnly(UdxImage *image) { return image && image->linkText[0] != 0 && image->linkId == 0; }

int UdxImageBitCount(const BmpImage *bitmap) { return bitmap ? bitmap->bitsPerPixel * bitmap->planes : 0; }

// ---- Packed masks ----

namespace {

struct Writer {
    uint8_t *block;
    uint32_t capacity;
    uint32_t used;
    // Grows by a single 4096-byte step, so requests must not exceed that. After a failure the old
    // block is still in place and the caller frees it.
    bool Reserve(uint32_t bytes) {
        if (used + bytes <= capacity) return true;
        void *grown = BmpReAlloc(block, capacity + 4096);
        if (!grown) return false;
        block = static_cast<uint8_t *>(grown);
        // The new part is zeroed because UdxPackMaskImage copies the whole capacity, including the
        // unused tail.
        std::memset(block + capacity, 0, 4096);
        capacity += 4096;
        return true;
    }
    // Low byte first, built byte by byte, so the format does not depend on the processor and
    // matches UdxUnpackMaskRows.
    void Put16(uint32_t at, uint16_t v) {
        block[at] = static_cast<uint8_t>(v);
        block[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    void Put32(uint32_t at, int32_t v) {
        for (int i = 0; i < 4; ++i) block[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
    }
};

// The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
inline int BitAt(const uint8_t *row, int32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

}  // namespace

// Stores each row as a 4-byte length followed by 16-bit run lengths, alternately clear and set.
// The pixels 00111000 become 2, 3, 3 with a length of 4 + 6 = 10. Returns the bytes used, or -1;
// on success the caller owns the block and frees it with BmpFree.
int32_t UdxPackMaskRows(const BmpImage *mask, uint8_t **block, uint32_t *capacity) {
    if (!mask || !block || !capacity) return -1;
    // A row takes at least 6 bytes, so this covers the minimum, rounded up to 4096: 1000 rows need
    // 6000 and get 8192.
    const uint64_t first = ((static_cast<uint64_t>(mask->height) * 6 + 4095) / 4096) * 4096;
    Writer w = {static_cast<uint8_t *>(BmpAlloc(static_cast<uint32_t>(std::max<uint64_t>(first, 4096)))),
                static_cast<uint32_t>(std::max<uint64_t>(first, 4096)), 0};
    if (!w.block) return -1;
    std::memset(w.block, 0, w.capacity);
    for (int32_t y = 0; y < mask->height; ++y) {
        const uint8_t *row = mask->pixels + static_cast<intptr_t>(y) * mask->stride;
        if (!w.Reserve(6)) {
            BmpFree(w.block);
            return -1;
        }
        // Kept as an offset and not as a pointer, because Reserve may move the block.
        const uint32_t start = w.used;
        w.used += 4;
        int32_t x = 0;
        int value = 0;  // a row begins with a clear run
        bool firstWord = true;
        // The first word is written even if the run is 0, as for a row that starts with a set
        // pixel: 11000000 becomes 0, 2, 6.
        while (firstWord || x < mask->width) {
            int32_t run = 0;
            // A run at the limit ends early; the next pass then writes a run of 0 for the other
            // value, which keeps the alternation intact.
            while (x < mask->width && run < UDX_RUN_LIMIT && BitAt(row, x) == value) {
                ++x;
                ++run;
            }
            // Room for the first word was already reserved together with the length.
            if (!firstWord && !w.Reserve(2)) {
                BmpFree(w.block);
                return -1;
            }
            w.Put16(w.used, static_cast<uint16_t>(run));
            w.used += 2;
            firstWord = false;
            value ^= 1;
        }
        w.Put32(start, static_cast<int32_t>(w.used - start));
    }
    *block = w.block;
    *capacity = w.capacity;
    return static_cast<int32_t>(w.used);
}

// Reverses UdxPackMaskRows for a destination with one bit per pixel. Returns 0 when a row's length
// does not fit the remaining bytes; rows unpacked before that stay written.
int UdxUnpackMaskRows(const uint8_t *packed, uint32_t bytes, BmpImage *destination) {
    if (!packed || !destination) return 0;
    const uint8_t *src = packed;
    const uint8_t *end = packed + bytes;
    for (int32_t y = 0; y < destination->height; ++y) {
        uint8_t *row = destination->pixels + static_cast<intptr_t>(y) * destination->stride;
        std::memset(row, 0, static_cast<size_t>(destination->stride));
        if (end - src < 6) return 0;
        const int32_t length = static_cast<int32_t>(src[0] | src[1] << 8 | src[2] << 16 | static_cast<uint32_t>(src[3]) << 24);
        if (length < 6 || length > end - src) return 0;
        // Takes off the two words of the length field: 10 bytes leave 3 runs.
        const int words = length / 2 - 2;
        int32_t x = 0;
        for (int i = 0; i < words; ++i) {
            const int32_t run = src[4 + 2 * i] | src[5 + 2 * i] << 8;
            if (i & 1) {
                // Odd positions are set runs, and stopping at the width keeps a run that is too
                // long from writing beyond the row.
                for (int32_t k = 0; k < run && x < destination->width; ++k, ++x) row[x >> 3] |= 0x80 >> (x & 7);
            } else {
                // Clear pixels need no writing, since the row was zeroed above.
                x += run;
            }
        }
        src += length;
    }
    return 1;
}

BmpImage *UdxPackMaskImage(const BmpImage *mask) {
    if (!mask || !mask->pixels) return nullptr;
    uint8_t *block = nullptr;
    uint32_t capacity = 0;
    if (UdxPackMaskRows(mask, &block, &capacity) < 0) return nullptr;
    BmpImage *result = nullptr;
    const uint64_t plain = static_cast<uint64_t>(mask->stride) * static_cast<uint64_t>(mask->height);
    // Compares with the block's capacity, which is at least 4096, so small masks stay plain: a
    // stride of 8 and 100 rows make 800 bytes.
    if (plain < capacity) {
        result = mask->type == BMP_INDEXED
                     ? BmpAttachIndexedPixels(mask->palette, mask->width, mask->height, mask->bitsPerPixel,
                                              mask->planes, mask->xResolution, mask->yResolution, mask->pixels)
                     : BmpAttachPixels(mask->type, mask->width, mask->height, mask->xResolution, mask->yResolution,
                                       mask->pixels);
        if (result) result->version = 1;
    } else {
        // Header and packed rows share one allocation, with the pixels directly behind the header.
        result = static_cast<BmpImage *>(BmpAlloc(static_cast<uint32_t>(sizeof(BmpImage)) + capacity));
        if (result) {
            std::memset(result, 0, sizeof(BmpImage));
            result->type = BMP_MONO;
            // Marks the pixels as packed; UdxUnpackMaskImage tests for this value, while width,
            // stride and size still describe the unpacked mask.
            result->version = 255;
            result->width = mask->width;
            result->height = mask->height;
            result->planes = mask->planes;
            result->bitsPerPixel = mask->bitsPerPixel;
            result->stride = mask->stride;
            result->size = mask->size;
            // Carries the packed byte count, which UdxUnpackMaskImage passes on as the limit for
            // reading.
            result->reserved = capacity;
            result->xResolution = mask->xResolution;
            result->yResolution = mask->yResolution;
            result->pixels = reinterpret_cast<uint8_t *>(result + 1);
            std::memcpy(result->pixels, block, capacity);
        }
    }
    BmpFree(block);
    return result;
}

BmpImage *UdxUnpackMaskImage(const BmpImage *header) {
    if (!header || !header->pixels) return nullptr;
    BmpImage *image = header->type == BMP_INDEXED
                          ? BmpCreateIndexed(header->palette, header->width, header->height, header->bitsPerPixel,
                                             header->planes, header->xResolution, header->yResolution)
                          : BmpCreate(header->type, header->width, header->height, header->xResolution,
                                      header->yResolution);
    if (!image) return nullptr;
    if (header->version == 255) {
        if (!UdxUnpackMaskRows(header->pixels, header->reserved, image)) {
            BmpDestroy(image);
            return nullptr;
        }
    } else {
        // The smaller of the two sizes keeps the copy within both buffers.
        std::memcpy(image->pixels, header->pixels, std::min(header->size, image->size));
    }
    return image;
}
