/* Packed device-independent bitmaps (a BITMAPINFOHEADER, its colour table and the
 * bottom-up pixel rows in one global block) and small helpers for multimedia files.
 *
 * The header helpers work on a locked block and trust the caller's header; the
 * operations on a global handle check that the block really holds the bitmap its
 * header describes before reading it. */
#ifndef NORVA_PACKDIB_H
#define NORVA_PACKDIB_H

#include <windows.h>
#include <mmsystem.h>

/* ---- Headers (on a locked block) ---- */

/* Colours used when not 0; else 2, 16 or 256 for 1, 4 and 8 bits; else 0. */
DWORD DibNumColors(const BITMAPINFOHEADER *header);
/* DibNumColors x 4. */
DWORD DibColorTableBytes(const BITMAPINFOHEADER *header);
/* The table 40 bytes after the header's start, or null without colours; count and
 * bytes (either may be null) receive its entries and size (0 without colours). */
RGBQUAD *DibGetColorTable(BITMAPINFOHEADER *header, DWORD *count, DWORD *bytes);
/* The pixel rows: header size + colour-table bytes after the start. */
void *DibGetBits(BITMAPINFOHEADER *header);
/* Rows of ((width x bits + 31) / 32) x 4 bytes, |height| rows; 0 when it does not
 * fit in 32 bits. */
DWORD DibImageSize(LONG width, LONG height, WORD bitsPerPixel);
/* Bytes of one row of a monochrome device bitmap (CreateBitmap) and of a two-colour fill
 * pattern: whole bytes padded to 16 bits. */
DWORD DibMonoRowBytes(LONG width);
/* Header size + colour-table bytes + image size; 0 for null or a size that does
 * not fit in 32 bits. */
DWORD DibGetTotalSize(const BITMAPINFOHEADER *header);
/* Size 40, the given width, height and bits, one plane, no compression, the image
 * size, everything else 0. Returns header. */
BITMAPINFOHEADER *DibInitHeader(BITMAPINFOHEADER *header, LONG width, LONG height, WORD bitsPerPixel);

/* ---- Packed DIBs in global blocks ---- */

/* 1 when the block locks, its header size is 40 with non-zero width and height,
 * and the block is large enough for the header, colour table and pixels. */
int DibIsValid(HGLOBAL dib);
/* A new shareable movable block of the total size with its header filled (colour
 * table and pixels not cleared); null on failure or for a size past 32 bits. */
HGLOBAL DibCreate(LONG width, LONG height, WORD bitsPerPixel);
/* Copies the 40-byte header; 0 when the block cannot be locked or is too small. */
int DibGetHeader(HGLOBAL dib, BITMAPINFOHEADER *header);
/* A packed DIB of a device bitmap at bitsPerPixel (0: the bitmap's own planes x
 * bits), through palette when given (else an identity palette on a palette
 * display). With reserve set the pixel area is half as large again as the image
 * needs. Null on failure. */
HGLOBAL DibFromBitmap(HBITMAP bitmap, int reserve, WORD bitsPerPixel, HPALETTE palette);
/* A logical palette of the DIB's colour table; null without a colour table or
 * when the header is not 40 bytes. */
HPALETTE DibCreatePalette(HGLOBAL dib);
/* A device bitmap of the DIB for dc; two-colour DIBs become monochrome bitmaps (0
 * black, 1 white). Null when the DIB is not valid. */
HBITMAP DibCreateBitmap(HDC dc, HGLOBAL dib);
/* StretchDIBits of the DIB (RGB colours); 1, or 0 when the block cannot be locked
 * or is not valid. */
int DibStretchDraw(HDC dc, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                   int sourceHeight, HGLOBAL dib, DWORD rop);

/* Frees the block held in *handle, if any, and clears the variable. */
void GlobalFreeAndClear(HGLOBAL *handle);
/* size = (x1 - x2, y1 - y2). */
void SizeFromPoints(int x1, int y1, int x2, int y2, SIZE *size);

/* ---- Multimedia files ---- */

/* Size in bytes (the file's end), the current position kept; -1 on failure. */
LONG MmioGetSize(HMMIO file);
/* Copies count bytes from the current positions through a buffer of at most 8,192
 * bytes; 1 when all were copied, 0 on a short read or write, when count is not
 * positive or when no buffer can be had. */
int MmioCopy(HMMIO destination, HMMIO source, LONG count);
/* Rewinds both and copies the whole source; 1 on success (also for an empty
 * source), else 0. */
int MmioCopyFile(HMMIO destination, HMMIO source);
/* 1 when the file was deleted. */
int MmioDeleteFile(const char *fileName);
/* 1 when the file exists (a directory does not count); 0 for a null or empty name. */
int MmioFileExists(const char *fileName);
/* Size in bytes, or -1 when the file cannot be opened. */
LONG MmioGetFileSize(const char *fileName);

#endif
