// Tile pictures held as image handles in memory entries of the block store.
#include "fills/fillimage.h"

#include <windows.h>

#include <cstring>

#include "base/base.h"
#include "graphics/bitmap/bitmap.h"
#include "fills/fillrec.h"
#include "drawing/helpers/drawhelpers.h"

// Moves tile pictures between image handles, block store entries and packed DIBs. An entry's
// memory address is itself the image handle, so the image and the entry are counted separately and
// the counting calls change both together. At program start those two calls are handed to the fill
// record code, which uses them when it copies or frees tile data. An entry of 0, or one that is
// backed by a file, yields no image.
UdxImage *FillEntryImage(uint32_t entry) {
    if (entry == 0) return nullptr;
    int isFile = 0;
    void *address = BlkOpenOrGetMemory(entry, 0, nullptr, &isFile);
    if (address == nullptr) return nullptr;
    if (isFile) {
        BlkClose(static_cast<HMMIO>(address));
        return nullptr;
    }
    return static_cast<UdxImage *>(address);
}

void FillAddRefImageEntry(uint32_t entry) {
    if (entry == 0) return;
    UdxAddRefImage(FillEntryImage(entry));
    BlkAddRef(entry);
}

void FillReleaseImageEntry(uint32_t entry) {
    if (entry == 0) return;
    // The image is looked up while the entry still exists; releasing the entry first could remove
    // the very address that is needed here.
    UdxReleaseImage(FillEntryImage(entry));
    BlkRelease(entry);
}

namespace {

// Every program that can make an entry links this file, so its start installs the
// counting for the fill records.
const FillImageEntryCalls kEntryCalls = {FillAddRefImageEntry, FillReleaseImageEntry};
// The pointer this sets is constant-initialised to null, so it already holds that value before any
// dynamic initialiser runs and cannot overwrite the installed calls later.
const bool g_entryCallsInstalled = (FillSetImageEntryCalls(&kEntryCalls), true);

}  // namespace

uint32_t FillAddImageEntry(UdxImage *image) {
    if (image == nullptr) return 0;
    const BlockId entry = BlkAddMemory(0, image, sizeof(UdxImage));
    if (entry == 0) UdxReleaseImage(image);
    return entry;
}

bool FillImageToPackedDib(UdxImage *image, std::vector<uint8_t> *dib) {
    BmpImage *bitmap = UdxGetImageBitmap(image);
    if (bitmap == nullptr || dib == nullptr || bitmap->planes != 1 || bitmap->pixels == nullptr) return false;
    void *info = BmpMakeBitmapInfo(bitmap->type, bitmap->width, bitmap->height, bitmap);
    if (info == nullptr) return false;
    BITMAPINFOHEADER header;
    std::memcpy(&header, info, sizeof header);
    uint32_t entries = header.biClrUsed;
    // A colour count of 0 stands for the full table at 8 bits or fewer: 8 bits give 256 entries,
    // so the header takes 40 + 4 * 256 = 1064 bytes.
    if (entries == 0 && header.biBitCount <= 8) entries = 1u << header.biBitCount;
    const uint32_t headerBytes = sizeof header + 4 * entries;
    const uint32_t pixelBytes = static_cast<uint32_t>(bitmap->stride) * static_cast<uint32_t>(bitmap->height);
    dib->assign(static_cast<const uint8_t *>(info), static_cast<const uint8_t *>(info) + headerBytes);
    BmpFree(info);
    dib->insert(dib->end(), bitmap->pixels, bitmap->pixels + pixelBytes);
    return true;
}

UdxImage *FillImageFromPackedDib(const uint8_t *dib, uint32_t bytes) {
    if (dib == nullptr || bytes < sizeof(BITMAPINFOHEADER)) return nullptr;
    // The bitmap is made over this private copy, which has to outlive it; the image is therefore
    // created and the bitmap destroyed before the vector goes out of scope.
    std::vector<uint8_t> copy(dib, dib + bytes);
    BmpImage *bitmap = BmpFromDIBSharedBytes(copy.data(), bytes);
    if (bitmap == nullptr) return nullptr;
    UdxImage *image = UdxCreateImageCopy(bitmap);
    BmpDestroy(bitmap);
    return image;
}
