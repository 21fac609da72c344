/* Colour-management settings, the engine hookup and the row conversions between
 * RGB and CMYK. The engine of this system has no transforms, so every conversion
 * takes its plain formula or a copy; the slot modes keep the choice for an engine. */
#ifndef NORVA_COLOUR_CLRCMS_H
#define NORVA_COLOUR_CLRCMS_H

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>

#include "graphics/colour/clrcolor.h"

enum { CMS_SLOT_COUNT = 26 };

struct CmsSettings {
    int32_t slot[CMS_SLOT_COUNT];  // 0 plain, 1 engine, 2 lookup tables
    int32_t displayProof;
    int32_t intent;
};

/* Profile side states. */
enum { CMS_SIDE_UNREAD = 1, CMS_SIDE_PRESENT = 2, CMS_SIDE_ABSENT = 3 };

/* Header chunk of the colour profile. */
#pragma pack(push, 1)
struct CmsProfileHeader {
    uint8_t unused[4];
    char name1[40];
    char name2[40];
    int32_t proofKind;
    uint8_t thirdState;
    uint8_t rgbState;
    uint8_t cmykState;
    uint8_t rest[29];
};
#pragma pack(pop)
static_assert(sizeof(CmsProfileHeader) == 120, "the profile header chunk is 120 bytes");

/* ---- Settings --------------------------------------------------------------------- */

CmsSettings *CmsCreateSettings(void);
int CmsDestroySettings(CmsSettings *settings);
int CmsSetSlot(CmsSettings *settings, int slot, int mode);
void CmsSetDisplayProof(CmsSettings *settings, int value);
int CmsSetIntent(CmsSettings *settings, int value);
int CmsGetIntent(const CmsSettings *settings);
void CmsSetRenderMode(int mode);
void CmsRestoreRenderMode(void);
int CmsSwapRenderMode(int mode);
int CmsGetGamutMarking(void);
void CmsClearGamutMarking(void);
/* The gamut-warning colour (RGB). */
const ClrColor *CmsGetGamutColor(void);

/* The shared default and separations settings of the palette-context library; none
 * until it sets them. */
void CmsSetSharedSettings(CmsSettings *defaults, CmsSettings *separations);
CmsSettings *CmsGetDefaultSettings(void);
CmsSettings *CmsGetSeparationsSettings(void);
/* Deletes the shared logical palettes at the hookup's stop. */
typedef void (*CmsPaletteReleaseProc)(void);
CmsPaletteReleaseProc CmsSetPaletteReleaseProc(CmsPaletteReleaseProc proc);
/* Number of live settings blocks. */
int CmsGetUserCount(void);

/* ---- Profile ---------------------------------------------------------------------- */

int CmsGetProfilePath(char *path);
int CmsReadProfileSetting(char *name);
int CmsGetProfileName(char *text);
int CmsProfileProofKind(void);
int CmsRgbSideUsable(void);
int CmsCmykSideUsable(void);
int CmsOpenProfileFile(const char *path, HMMIO *file, int *readOnly);
int CmsReadProfileHeader(HMMIO file, CmsProfileHeader *header);
int CmsExtractChunk(HMMIO file, const char *kindId, const char *path);
int CmsEnsureTransform(int slot);
int CmsCreateTransform(const char *kindId, int slot);
int CmsOpenTransform(const char *path, int slot);
int CmsBuildTables(int slot);
/* From the colour directory, or with fromTemp from the temporary directory. */
void CmsDeleteTransformFiles(int fromTemp);
int CmsInitDisplayDescription(int32_t *record);
int CmsWhitePoint(void);

/* ---- Engine (empty in this system) -------------------------------------------------- */

typedef void *CmsHandle;
struct CmsPrimary {
    float x, y, z, w;
};
int CmsEngineCheck(void);
int CmsEngineOpen(const char *colourDir);
int CmsEngineClose(void);
void CmsEngineSetDisplay(const CmsPrimary primaries[3], int whitePoint, int flag, const float gammas[3]);
CmsHandle CmsOpenProfile(const char *path);
void CmsCloseProfile(CmsHandle handle);
int CmsTransformPixels(CmsHandle handle, int count, uint8_t **in, int inStep, uint8_t **out, int outStep);
int CmsEngineReady(int code, int value);
int CmsEngineBeginFilter(int value);
int CmsEngineEndFilter(void);
int CmsEngineReleaseFilter(void);
int CmsEngineTransformRow(int count, uint8_t **in, int inStep, uint8_t **out, int outStep);
int CmsAreaSetSource(const void *descriptor, int code, const float gammas[3]);
int CmsAreaSetImage(const void *descriptor);
int CmsAreaOpen(void);
int CmsAreaReset(void);
int CmsAreaOptionOn1(void);
int CmsAreaOptionOff1(void);
int CmsAreaOptionOn2(void);
int CmsAreaOptionOff2(void);
int CmsAreaAddPoint(const void *point);
int CmsAreaRun(void);
int CmsAreaClose(const void *descriptor);

/* ---- Row conversions (settings or none, destination, source, width, rows) ---------- */

typedef int (*CmsRowProc)(CmsSettings *, uint8_t *, const uint8_t *, int, int);

/* Bytes of one RGB row: 3 per pixel padded to 4. */
inline int CmsRgbStride(int width) { return (3 * width + 3) / 4 * 4; }

int CmsRgbToDisplayRgb(CmsSettings *s, uint8_t *dst, const uint8_t *src, int w, int n);
int CmsRgbToOutputRgb(CmsSettings *s, uint8_t *dst, const uint8_t *src, int w, int n);
int CmsRgbToPrintableRgb(CmsSettings *s, uint8_t *dst, const uint8_t *src, int w, int n);
int CmsRgbToPrintableRgbTable(CmsSettings *s, uint8_t *dst, const uint8_t *src, int w, int n);
int CmsRgbToPreviewRgb(CmsSettings *s, uint8_t *dst, const uint8_t *src, int w, int n);
int CmsRgbToProofRgbGamut(CmsSettings *s, uint8_t *dst, const uint8_t *src, int w, int n);
int CmsRgbToDisplayProofRgb(CmsSettings *s, uint8_t *dst, const uint8_t *src, int w, int n);
int CmsRgbToProofRgb(CmsSettings *s, uint8_t *dst, const uint8_t *src, int w, int n);
int CmsRgbRowsToCmyk(CmsSettings *s, uint8_t *dst, const uint8_t *src, int w, int n);
int CmsCmykRowsToRgb(CmsSettings *s, uint8_t *dst, const uint8_t *src, int w, int n);
int CmsCmykRowsToRgbDisplay(CmsSettings *s, uint8_t *dst, const uint8_t *src, int w, int n);
int CmsRgbRowsToLab(CmsSettings *s, uint8_t *dst, const uint8_t *src, int w, int n);
int CmsLabRowsToRgb(CmsSettings *s, uint8_t *dst, const uint8_t *src, int w, int n);
int CmsNoConversion(CmsSettings *s, uint8_t *dst, const uint8_t *src, int w, int n);

void CmsPlainCmykToRgb(const uint8_t *src, uint8_t *dst, int w, int n);
void CmsPlainRgbToCmyk(const uint8_t *src, uint8_t *dst, int w, int n);
int CmsCheckGamut(uint8_t *out, const uint8_t *in);

int CmsEngineRgbRows(int slot, uint8_t *dst, const uint8_t *src, int w, int n);
int CmsEngineRgbToCmykRows(int slot, uint8_t *dst, const uint8_t *src, int w, int n);
int CmsEngineCmykToRgbRows(int slot, uint8_t *dst, const uint8_t *src, int w, int n);
int CmsEngineGamutRows(uint8_t *dst, const uint8_t *src, int w, int n);
int CmsTableRgbRows(int slot, uint8_t *dst, const uint8_t *src, int w, int n);
int CmsTableCmykRows(int slot, uint8_t *dst, const uint8_t *src, int w, int n);

/* For the tests: the hookup's side states and the cached proof kind forgotten. */
void CmsSetSideStatesForTest(int rgb, int cmyk);

#endif
