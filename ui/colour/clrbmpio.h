/* Windows bitmap files for the paint areas: read from 1, 4, 8 and 24 bits per pixel
 * into a 24-bit RGB image, written back as uncompressed 24-bit files. */
#ifndef NORVA_UI_COLOUR_CLRBMPIO_H
#define NORVA_UI_COLOUR_CLRBMPIO_H

#include <cstdint>

struct BmpImage;

/* Result codes of the reader (also the file error codes of the colour UI). */
enum {
    CLR_BMP_OK = 0,
    CLR_BMP_NOT_ACCEPTED = 2, /* not a bitmap this reader takes: bad header or compressed */
    CLR_BMP_READ_ERROR = 3,
    CLR_BMP_CANNOT_OPEN = 4,
    CLR_BMP_NO_MEMORY = 5,
    CLR_FILE_NOT_PALETTE = 6, /* wrong or missing palette extension, or not a palette file */
};

enum { CLR_BMP_CHUNK = 65000 };

#pragma pack(push, 1)
struct ClrBmpFileHeader {
    uint16_t type;
    uint32_t size;
    uint16_t reserved1;
    uint16_t reserved2;
    uint32_t offset;
};
struct ClrBmpInfoHeader {
    uint32_t size;
    int32_t width;
    int32_t height;
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t imageSize;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t colorsUsed;
    uint32_t colorsImportant;
};
struct ClrBmpCoreHeader {
    uint32_t size;
    uint16_t width;
    uint16_t height;
    uint16_t planes;
    uint16_t bitCount;
};
#pragma pack(pop)
static_assert(sizeof(ClrBmpFileHeader) == 14, "the file header is 14 bytes");
static_assert(sizeof(ClrBmpInfoHeader) == 40, "the info header is 40 bytes");
static_assert(sizeof(ClrBmpCoreHeader) == 12, "the core header is 12 bytes");

/* A new RGB image in *image on success (CLR_BMP_OK), else a code and *image null. */
int ClrBmpRead(const char *fileName, BmpImage **image);
/* 0, or 3 when the file cannot be written or the image is not a 24-bit RGB image. */
int ClrBmpWrite(const BmpImage *image, const char *fileName);

#endif
