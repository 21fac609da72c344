// Least form of the image handles: a handle is a bitmap pointer.
#include "udximage.h"

#include "bmpimage.h"

BmpImage *UdxGetImageBitmap(UdxImage *image) { return image ? image->bitmap : nullptr; }

int UdxImageBitCount(const BmpImage *bitmap) { return bitmap ? bitmap->bitsPerPixel * bitmap->planes : 0; }
