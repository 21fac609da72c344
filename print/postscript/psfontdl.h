/* The document's fonts before its pages: for every font list entry, how its text prints
 * (a PostScript font resident, copied from a Type 1 file, left to the printer driver or
 * generated; a bitmap font of glyph images; or outlines) and what the printer needs for it,
 * every PostScript font but symbol fonts re-encoded under a name of its own. */
#ifndef NORVA_PRINT_POSTSCRIPT_PSFONTDL_H
#define NORVA_PRINT_POSTSCRIPT_PSFONTDL_H

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>

#include "graphics/fonts/fonts.h"
#include "print/job/job.h"
#include "print/postscript/psdoc.h"
#include "print/postscript/psstate.h"

enum : uint32_t {
    PS_FONT_KIND_MASK = 0xFF,
    PS_FONT_KIND_OUTLINES = 1,
    PS_FONT_KIND_BITMAP = 2,
    PS_FONT_KIND_POSTSCRIPT = 3,
    PS_FONT_DONE_MASK = 0x503,  /* text uses it, codes above 32, kind 3 */
};

/* Render kind of an entry, and setting it. */
inline int PsFontKind(const PsFontEntry *e) { return static_cast<int>(e->flags & PS_FONT_KIND_MASK); }
inline void PsSetFontKind(PsFontEntry *e, int kind) {
    e->flags = (e->flags & ~static_cast<uint32_t>(PS_FONT_KIND_MASK)) | static_cast<uint32_t>(kind & 0xFF);
}

void PsReencodeFont(PrintJobRecord *job, FontHandle font, PsFontEntry *entry, PsFontList *list, int index,
                    const FaceInfo *info, const char *name, char *newName);
int PsUseDriverFont(PrintJobRecord *job, PsFontEntry *entry, PsFontList *list, int index, const char *faceName);
int PsDownloadType1Font(PrintJobRecord *job, FontHandle font, PsFontEntry *entry, PsFontList *list, int index,
                        const FaceInfo *info);
/* 0 the font cannot be found, 1 write the font file, 2 refer to it by name; name receives
   the PostScript name (90 characters), driverKind the printer driver's kind when it
   supplies the font. */
int PsFindType1Source(PrintJobRecord *job, PsFontEntry *entry, PsFontList *list, int index, const FaceInfo *info,
                      char *name, int *driverKind);
int PsDriverDownloadFace(HDC dc, const char *faceName, int bold, int italic, char *outName, int *outKind);
bool PsPrinterHasDeviceFace(HDC dc, const char *faceName, int bold, int italic);
/* Copies a PFA or PFB file into the output; 0 when its header cannot be read or a PFB
   file's segments do not fit in it (nothing of the font is then written after the
   opening comment). */
int PsDownloadType1File(PrintJobRecord *job, HMMIO file, const char *name);
int PsCopyType1Segment(PrintJobRecord *job, HMMIO file, uint32_t length, int binary);
void PsBytesToHex(const uint8_t *bytes, int count, char *hex);
char PsHexDigit(int value);
int PsDownloadBitmapFont(PrintJobRecord *job, PsFontEntry *entry, const char *faceName, char *outName);
void PsSetFontEntryNames(PsFontEntry *entry, const char *faceKey, const char *psName, int status);
void PsAppendWeightSuffix(char *name, int size, uint32_t style);
void PsBitmapFontName(char *out, int size, int32_t faceId, int32_t fontSize, const char *faceName);
void PsReencodedFontName(char *out, int size, int32_t faceId, const char *psName);
/* An earlier entry of the same face and style that is done, or -1. */
int PsFindDoneFont(const PsFontList *list, int index);

/* The printer escapes PsDriverDownloadFace uses; tests put their own in front. */
struct PsEscapeSeam {
    int (*escape)(HDC dc, int code, int inCount, const char *in, void *out);
    bool (*hasDeviceFace)(HDC dc, const char *faceName, int bold, int italic);
};
void PsSetEscapeSeam(const PsEscapeSeam *seam);

/* The type manager's face queries (library "ATM32T", bound at run time): -223 when the face
   is not installed. */
constexpr int PS_ATM_NOT_INSTALLED = -223;
int PsAtmPostScriptName(const char *faceName, int styleIndex, char *name);
int PsAtmFontPath(const char *faceName, int styleIndex, char *path);

#endif
