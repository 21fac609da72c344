// The host tables handed to filter libraries: see flthost.h.
#include "filters/flthost.h"

#include <cstring>

#include "graphics/bitmap/bitmap.h"
#include "graphics/colour/colour.h"
#include "drawing/drivers/display/display.h"
#include "graphics/geometry/geometry.h"
#include "metafile/stream/mfstream.h"
#include "metafile/players/nmfplyr/nmfplayer.h"
#include "metafile/players/players.h"
#include "base/base.h"
#include "graphics/cgi/cgi.h"
#include "ui/ui.h"
#include "graphics/fonts/fonts.h"
#include "drawing/drawing.h"
#include "drawing/helpers/drawhelpers.h"
#include "filters/colrange.h"
#include "filters/drawimage.h"
#include "filters/filesvc.h"
#include "filters/fltcms.h"
#include "filters/fltmanager.h"
#include "filters/oleimport.h"

namespace {

template <typename F>
uint32_t Address(F *function) {
    return reinterpret_cast<uint32_t>(reinterpret_cast<void *>(function));
}

typedef int (*RequestCall)(FilterRequest *);

int RefusedJobRun(PrintJob *) { return 0; }
PrintJob *RefusedJobCreate() { return nullptr; }
void RefusedJobFree(PrintJob *) {}
const FltPrintJobCalls kRefusedJobCalls = {RefusedJobRun, RefusedJobCreate, RefusedJobFree};
const FltPrintJobCalls *g_printJobCalls = &kRefusedJobCalls;

// Functions of the host table in slot order.
uint32_t HostFunction(int slot) {
    switch (slot) {
    case 0: return Address(static_cast<RequestCall>(FltImportFile));
    case 1: return Address(static_cast<RequestCall>(FltExportFile));
    case 2: return Address(static_cast<RequestCall>(FltOpenFile));
    case 3: return Address(static_cast<RequestCall>(FltCloseFile));
    case 4: return Address(static_cast<RequestCall>(FltFreeImportInfo));
    case 5: return Address(UdxCreate);
    case 6: return Address(UdxDestroy);
    case 7: return Address(ImportWindowsMetafile);
    case 8: return Address(UdxPlayEmbeddedMetafile);
    case 9: return Address(NmfPlayStream);
    case 10: return Address(OpenMetaStream);
    case 11: return Address(CloseMetaStream);
    case 12: return Address(UdxGetImageBitmap);
    case 13: return Address(UdxCreateImageCopy);
    case 14: return Address(UdxCreateImage);
    case 15: return Address(UdxReleaseImage);
    case 16: return Address(UdxSetImageMaskFromImage);
    case 17: return Address(UdxSetImageLink);
    case 18: return Address(UdxSetImageLinkText);
    case 19: return Address(UdxBeginPage);
    case 20: return Address(UdxEndPage);
    case 21: return Address(UdxAddClippingRegion);
    case 22: return Address(UdxRemoveLastClippingRegion);
    case 23: return Address(UdxSimpleWideText);
    case 24: return Address(UdxPolyCurve);
    case 25: return Address(UdxDrawImage);
    case 26: return Address(UdxRectangle);
    case 27: return Address(CGIDeleteDC);
    case 28: return Address(CGISetMapMode);
    case 29: return Address(CGISetWindowOrg);
    case 30: return Address(CGISetWindowExt);
    case 31: return Address(CGICreateMetaFile);
    case 32: return Address(g_printJobCalls->run);
    case 33: return Address(g_printJobCalls->create);
    case 34: return Address(g_printJobCalls->release);
    case 35: return Address(BlkOpen);
    case 36: return Address(BlkCreateTempFile);
    case 37: return Address(BlkClose);
    case 38: return Address(BlkGetFileName);
    case 39: return Address(BlkRelease);
    case 40: return Address(BlkRead);
    case 41: return Address(BlkSeek);
    case 42: return Address(BlkGetSize);
    case 43: return Address(FileSvcOpen);
    case 44: return Address(FileSvcClose);
    case 45: return Address(FileSvcWrite);
    case 46: return Address(FileSvcGetPathName);
    case 47: return Address(FileSvcMove);
    case 48: return Address(FileSvcInit);
    case 49: return Address(FileSvcTerm);
    case 50: return Address(FileSvcGetTempDirectory);
    case 51: return Address(HelpWmHelp);
    case 52: return Address(HelpWmContextMenu);
    case 53: return Address(PathCombine);
    case 54: return Address(WinCenterOnParent);
    case 55: return Address(CfgGetProgramsDir);
    case 56: return Address(CfgGetDataDir);
    case 57: return Address(CfgGetConfigDir);
    case 58: return Address(MtxInverseTransformPoints);
    case 59: return Address(MtxInvert);
    case 60: return Address(MtxConcat);
    case 61: return Address(MtxIdentity);
    case 62: return Address(MtxGetScale);
    case 63: return Address(MtxGetRotation);
    case 64: return Address(MtxRotateAbout);
    case 65: return Address(MtxScaleAbout);
    case 66: return Address(ProgressSetRangeEnd);
    case 67: return Address(ProgressSetPos);
    case 68: return Address(WaitCursorBegin);
    case 69: return Address(WaitCursorEnd);
    case 70: return Address(WaitCursorStep);
    case 71: return Address(BmpCloneHeader);
    case 72: return Address(BmpCreateCompatible);
    case 73: return Address(BmpCopyRectFromFileImage);
    case 74: return Address(BmpCopyRectToFileImage);
    case 75: return Address(BmpGetImageRect);
    case 76: return Address(BmpMakeRect);
    case 77: return Address(BmpPixelAddress);
    case 78: return Address(BmpDestroy);
    case 79: return Address(BmpAttachPixels);
    case 80: return Address(BmpConvert);
    case 81: return Address(BmpCreate);
    case 82: return Address(BmpFromDIBShared);
    case 83: return Address(BmpCreateContext);
    case 84: return Address(BmpDestroyContext);
    case 85: return Address(DrawImageRect);
    case 86: return Address(BmpCreateDisplay);
    case 87: return Address(BmpSetImageOrigin);
    case 88: return Address(BmpSetSourceOrigin);
    case 89: return Address(BmpSetScale);
    case 90: return Address(BmpFillRect);
    case 91: return Address(BmpDrawToDC);
    case 92: return Address(OleImportFile);
    case 93: return Address(ClrLabToRgb);
    case 94: return Address(ClrRgbToLab);
    case 95: return Address(ClrRgbToCmy);
    case 96: return Address(ClrCmyToRgb);
    case 97: return Address(ClrConvert);
    case 98: return Address(FMGetDefaultFace);
    case 99: return Address(FMMatchFaceNameStyle);
    case 100: return Address(FMCodeStrLen);
    case 101: return Address(FMMultiByteToCodes);
    case 102: return Address(CmsConvertImageArea);
    case 103: return Address(CmsBegin);
    case 104: return Address(CmsEnd);
    case 105: return Address(CmsConvertRow);
    case 106: return Address(MapCmsResult);
    case 107: return Address(FMCreateMatchList);
    case 108: return Address(FMAddMatchRequest);
    case 109: return Address(FMResolveMatchList);
    case 110: return Address(FMGetMatchResult);
    case 111: return Address(FMFreeMatchList);
    case 112: return Address(MemInit);
    case 113: return Address(MemTerm);
    case 114: return Address(MemAlloc);
    case 115: return Address(MemReAlloc);
    case 116: return Address(MemLock);
    case 117: return Address(MemUnlock);
    case 118: return Address(MemFree);
    case 119: return Address(static_cast<int (*)(MemHandle *, void **, uint32_t)>(MemAllocLock));
    case 120: return Address(static_cast<int (*)(MemHandle *, void **, uint32_t)>(MemReAllocLock));
    case 121: return Address(MemUnlockFree);
    case 122: return Address(NmfPlayerBegin);
    case 123: return Address(NmfPlayerEnd);
    case 124: return Address(CfgGetFiltersDir);
    case 125: return Address(CGICreateEnhMetaFile);
    case 126: return Address(BmpDestroyFileImage);
    case 127: return Address(BmpWrapFileImage);
    case 128: return Address(MakeColourRangeMask);
    case 129: return Address(UdxGetImageFullCopy);
    case 130: return Address(UdxReplaceImageMask);
    case 131: return Address(UdxMaskIsFull);
    case 132: return Address(BmpPutPackedRows);
    case 133: return Address(BmpCreatePalette);
    case 134: return Address(BmpSetPaletteEntry);
    case 135: return Address(BmpPaletteClassify);
    case 136: return Address(BmpAttachIndexedPixels);
    case 137: return Address(RegisterClipFormats);
    case 138: return Address(FMGetFaceInfo);
    default: return 0;
    }
}

// ---- Forwarders of the draw table ----

typedef uint32_t (*Op0)(uint32_t);
typedef uint32_t (*Op1)(uint32_t, uint32_t);
typedef uint32_t (*Op2)(uint32_t, uint32_t, uint32_t);
typedef uint32_t (*Op3)(uint32_t, uint32_t, uint32_t, uint32_t);
typedef int (*ContextOp)(UdxFront *);

const FilterExportTable *Session() { return FilterManager::Instance().ExportSession(); }

template <int Offset>
uint32_t Entry(const FilterExportTable *table) {
    return table->forward[(Offset - 192) / 4];
}

// Without a session, slots 3 to 6 do the page or group call of the draw table's own
// slot on the drawing context.
uint32_t OwnSlot(int slot, uint32_t context) {
    const uint32_t *draw = FilterManager::Instance().drawTable();
    const uint32_t target = draw ? draw[slot] : 0;
    return target ? static_cast<uint32_t>(reinterpret_cast<ContextOp>(target)(reinterpret_cast<UdxFront *>(context)))
                  : 0;
}

template <int Offset, int Own>
uint32_t Forward0(uint32_t context) {
    const FilterExportTable *t = Session();
    if (!t) return Own ? OwnSlot(Own, context) : 0;
    const uint32_t op = Entry<Offset>(t);
    return op ? reinterpret_cast<Op0>(op)(t->context) : 0;
}

template <int Offset, int Own>
uint32_t Forward1(uint32_t context, uint32_t a) {
    const FilterExportTable *t = Session();
    if (!t) return Own ? OwnSlot(Own, context) : 0;
    const uint32_t op = Entry<Offset>(t);
    return op ? reinterpret_cast<Op1>(op)(t->context, a) : 0;
}

uint32_t Forward52(uint32_t, uint32_t a, uint32_t b) {
    const FilterExportTable *t = Session();
    const uint32_t op = t ? Entry<232>(t) : 0;
    return op ? reinterpret_cast<Op2>(op)(t->context, a, b) : 0;
}

uint32_t Forward16(uint32_t, uint32_t a, uint32_t b, uint32_t c) {
    const FilterExportTable *t = Session();
    const uint32_t op = t ? Entry<228>(t) : 0;
    return op ? reinterpret_cast<Op3>(op)(t->context, a, b, c) : 0;
}

// Slots of the draw table in order; 0 for the drawing context's slot and the empty ones.
uint32_t DrawFunction(int slot) {
    switch (slot) {
    case 1: return Address(Forward1<192, 0>);
    case 2: return Address(Forward0<196, 0>);
    case 3: return Address(Forward1<200, 7>);
    case 4: return Address(Forward0<204, 8>);
    case 5: return Address(Forward1<208, 11>);
    case 6: return Address(Forward0<212, 12>);
    case 7: return Address(UdxBeginPage);
    case 8: return Address(UdxEndPage);
    case 9: return Address(UdxBeginLayer);
    case 10: return Address(UdxEndLayer);
    case 11: return Address(UdxBeginGroup);
    case 12: return Address(UdxEndGroup);
    case 13: return Address(Forward1<216, 0>);
    case 14: return Address(Forward1<220, 0>);
    case 15: return Address(Forward1<224, 0>);
    case 16: return Address(Forward16);
    case 17: return Address(UdxPushTint);
    case 18: return Address(UdxPopTint);
    case 19: return Address(UdxAddClippingRegion);
    case 20: return Address(UdxRemoveLastClippingRegion);
    case 21: return Address(UdxClearClipping);
    case 22: return Address(UdxPushMappingMode);
    case 23: return Address(UdxPopMappingMode);
    case 24: return Address(UdxToDeviceUnits);
    case 25: return Address(UdxFromDeviceUnits);
    case 26: return Address(UdxDeviceOp53);
    case 27: return Address(UdxSetGlobalTransfo);
    case 28: return Address(UdxAddGlobalTransfo);
    case 29: return Address(UdxRestoreLastGlobalTransfo);
    case 31: return Address(UdxDrawImage);
    case 32: return Address(UdxRectangle);
    case 33: return Address(UdxEllipse);
    case 34: return Address(UdxPolyCurve);
    case 35: return Address(UdxSimpleWideText);
    case 36: return Address(UdxSimpleText);
    case 37: return Address(UdxBeginTextObject);
    case 38: return Address(UdxEndTextObject);
    case 39: return Address(UdxBeginTextGroup);
    case 40: return Address(UdxEndTextGroup);
    case 41: return Address(UdxSetTextStyle);
    case 42: return Address(UdxDrawChars);
    case 43: return Address(UdxDrawChar);
    case 44: return Address(UdxBeginTextStream);
    case 45: return Address(UdxEndTextStream);
    case 46: return Address(UdxTextFrame);
    case 47: return Address(UdxBeginParagraph);
    case 48: return Address(UdxEndParagraph);
    case 49: return Address(UdxCharInfo);
    case 50: return Address(UdxCharacters);
    case 51: return Address(UdxComment);
    case 52: return Address(Forward52);
    case 54: return Address(UdxIsRectVisible);
    case 55: return Address(UdxSetThumbnail);
    default: return 0;  // 0: the drawing context; 30 and 53: empty
    }
}

uint32_t *LockedBlock(size_t bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    uint32_t *table = block ? static_cast<uint32_t *>(GlobalLock(block)) : nullptr;
    if (block && !table) GlobalFree(block);
    return table;
}

void FreeLockedBlock(uint32_t *table) {
    if (!table) return;
    HGLOBAL block = GlobalHandle(table);
    if (block) {
        GlobalUnlock(block);
        GlobalFree(block);
    }
}

}  // namespace

void FltSetPrintJobCalls(const FltPrintJobCalls *calls) {
    g_printJobCalls = calls != nullptr ? calls : &kRefusedJobCalls;
}

int FilterManager::BuildHostTable() {
    FreeHostTables();
    exportSession_ = nullptr;
    hostTable_ = LockedBlock(FLT_HOST_SLOTS * sizeof(uint32_t));
    drawTable_ = LockedBlock(FLT_DRAW_SLOTS * sizeof(uint32_t));
    for (int s = 0; hostTable_ && s < FLT_HOST_SLOTS; ++s) hostTable_[s] = HostFunction(s);
    for (int s = 0; drawTable_ && s < FLT_DRAW_SLOTS; ++s) drawTable_[s] = DrawFunction(s);
    return hostTable_ && drawTable_ ? 1 : 0;
}

void FilterManager::FreeHostTables() {
    FreeLockedBlock(hostTable_);
    FreeLockedBlock(drawTable_);
    hostTable_ = drawTable_ = nullptr;
    exportSession_ = nullptr;
}
