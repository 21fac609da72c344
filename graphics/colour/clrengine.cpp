// The colour-management engine. This system has none: every operation succeeds
// without effect or reports that no transform exists, so conversions stay plain.
#include "graphics/colour/clrcms.h"

// Answers the whole engine interface with constants: no argument is read and no state is kept, so
// the calls depend on no order.
int CmsEngineCheck(void) { return 0; }
int CmsEngineOpen(const char *) { return 0; }
int CmsEngineClose(void) { return 0; }
void CmsEngineSetDisplay(const CmsPrimary *, int, int, const float *) {}
// The handle is always null, so CmsCloseProfile has nothing to release.
CmsHandle CmsOpenProfile(const char *) { return nullptr; }
void CmsCloseProfile(CmsHandle) {}
// The rows passed in are left untouched, as in CmsEngineTransformRow; a caller that gets 0 must
// not expect converted pixels in its output.
int CmsTransformPixels(CmsHandle, int, uint8_t **, int, uint8_t **, int) { return 0; }
int CmsEngineReady(int, int) { return 0; }
int CmsEngineBeginFilter(int) { return 0; }
int CmsEngineEndFilter(void) { return 0; }
int CmsEngineReleaseFilter(void) { return 0; }
int CmsEngineTransformRow(int, uint8_t **, int, uint8_t **, int) { return 0; }
int CmsAreaSetSource(const void *, int, const float *) { return 0; }
int CmsAreaSetImage(const void *) { return 0; }
int CmsAreaOpen(void) { return 0; }
int CmsAreaReset(void) { return 0; }
int CmsAreaOptionOn1(void) { return 0; }
int CmsAreaOptionOff1(void) { return 0; }
int CmsAreaOptionOn2(void) { return 0; }
int CmsAreaOptionOff2(void) { return 0; }
int CmsAreaAddPoint(const void *) { return 0; }
int CmsAreaRun(void) { return 0; }
int CmsAreaClose(const void *) { return 0; }
