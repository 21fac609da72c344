/* Image handles as the drawing entries use them. Least form: a handle that holds one
 * bitmap; reference counts, masks and file-backed pixels come with the full module. */
#ifndef NORVA_UDXUTILS_UDXIMAGE_H
#define NORVA_UDXUTILS_UDXIMAGE_H

struct BmpImage;

struct UdxImage {
    BmpImage *bitmap; /* not owned */
};

/* The handle's bitmap, or null (also for a null handle). */
BmpImage *UdxGetImageBitmap(UdxImage *image);
/* Bits per pixel times planes; 0 for null. */
int UdxImageBitCount(const BmpImage *bitmap);

#endif
