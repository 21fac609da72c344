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
#include "graphics/fonts/fonts.h"
#include "drawing/drawing.h"
#include "drawing/helpers/drawhelpers.h"
#include "filters/colrange.h"
#include "filters/drawimage.h"
#include "filters/fltaddress.h"
#include "filters/filesvc.h"
#include "filters/fltcms.h"
#include "filters/fltmanager.h"
#include "filters/oleimport.h"

namespace {

// Builds the two arrays of 32-bit function addresses through which filter libraries call the host.
// BuildHostTable allocates both as locked global blocks and fills them slot by slot from
// HostFunction and DrawFunction. Some draw slots hold forwarders, which look up the current export
// session at each call and pass the call on to that session's entry. Progress and print-job
// functions come from replaceable sets with inert defaults; their addresses are copied into the
// host table, so a set must be installed before the build for the table to carry it.
void SilentRangeEnd(int32_t) {}
int SilentPosition(int32_t) { return 1; }
const FltProgressCalls kSilentProgress = {SilentRangeEnd, SilentPosition};
// Not null at any time: FltSetProgressCalls puts the silent set back when given null, so its users
// need no check.
const FltProgressCalls *g_progressCalls = &kSilentProgress;

// Reads the pointer at each call, so a newly installed set takes effect here without rebuilding
// the tables. The second argument is dropped because setPos takes only one value.
int32_t HostProgress(int32_t value, int32_t) { return g_progressCalls->setPos(value); }

}  // namespace

// Supplies HostProgress itself, so a library calling host slot 7 passes no callback.
// FltHostPlayStream does the same for slot 9.
int FltHostImportWindowsMetafile(UdxFront *ctx, const char *fileName, const WorldRect *target, int keepAspect) {
    return ImportWindowsMetafile(ctx, fileName, target, keepAspect, HostProgress);
}

int FltHostPlayStream(UdxFront *context, HMMIO stream) { return NmfPlayStream(context, stream, HostProgress); }

namespace {

// Casting to this type picks the overload taking a FilterRequest pointer and fails to compile if
// none matches, so slots 0 to 4 share one signature.
typedef int (*RequestCall)(FilterRequest *);

// In the default set running returns 0, creating yields null and releasing does nothing. Slots 32
// to 34 thus hold callable addresses even when no set was installed.
int RefusedJobRun(PrintJob *) { return 0; }
PrintJob *RefusedJobCreate() { return nullptr; }
void RefusedJobFree(PrintJob *) {}
const FltPrintJobCalls kRefusedJobCalls = {RefusedJobRun, RefusedJobCreate, RefusedJobFree};
const FltPrintJobCalls *g_printJobCalls = &kRefusedJobCalls;

// Functions of the host table in slot order.
uint32_t HostFunction(int slot) {
    // The case number is the index a filter library uses, so existing entries must keep their
    // numbers. Cases run from 0 to 138 without a gap, and any other slot gives 0. An added case
    // reaches the table only if FLT_HOST_SLOTS is above its number.
    switch (slot) {
    case 0: return FltAddress(static_cast<RequestCall>(FltImportFile));
    case 1: return FltAddress(static_cast<RequestCall>(FltExportFile));
    case 2: return FltAddress(static_cast<RequestCall>(FltOpenFile));
    case 3: return FltAddress(static_cast<RequestCall>(FltCloseFile));
    case 4: return FltAddress(static_cast<RequestCall>(FltFreeImportInfo));
    case 5: return FltAddress(UdxCreate);
    case 6: return FltAddress(UdxDestroy);
    case 7: return FltAddress(FltHostImportWindowsMetafile);
    case 8: return FltAddress(UdxPlayEmbeddedMetafile);
    case 9: return FltAddress(FltHostPlayStream);
    case 10: return FltAddress(OpenMetaStream);
    case 11: return FltAddress(CloseMetaStream);
    case 12: return FltAddress(UdxGetImageBitmap);
    case 13: return FltAddress(UdxCreateImageCopy);
    case 14: return FltAddress(UdxCreateImage);
    case 15: return FltAddress(UdxReleaseImage);
    case 16: return FltAddress(UdxSetImageMaskFromImage);
    case 17: return FltAddress(UdxSetImageLink);
    case 18: return FltAddress(UdxSetImageLinkText);
    // The same function can stand in both tables under different numbers: UdxBeginPage is slot 19
    // here and slot 7 in the draw table.
    case 19: return FltAddress(UdxBeginPage);
    case 20: return FltAddress(UdxEndPage);
    case 21: return FltAddress(UdxAddClippingRegion);
    case 22: return FltAddress(UdxRemoveLastClippingRegion);
    case 23: return FltAddress(UdxSimpleWideText);
    case 24: return FltAddress(UdxPolyCurve);
    case 25: return FltAddress(UdxDrawImage);
    case 26: return FltAddress(UdxRectangle);
    case 27: return FltAddress(CGIDeleteDC);
    case 28: return FltAddress(CGISetMapMode);
    case 29: return FltAddress(CGISetWindowOrg);
    case 30: return FltAddress(CGISetWindowExt);
    case 31: return FltAddress(CGICreateMetaFile);
    case 32: return FltAddress(g_printJobCalls->run);
    // Read while the table is built, so these three slots keep their addresses even if another set
    // is installed afterwards. Slots 66 and 67 behave the same way with the progress set.
    case 33: return FltAddress(g_printJobCalls->create);
    case 34: return FltAddress(g_printJobCalls->release);
    case 35: return FltAddress(BlkOpen);
    case 36: return FltAddress(BlkCreateTempFile);
    case 37: return FltAddress(BlkClose);
    case 38: return FltAddress(BlkGetFileName);
    case 39: return FltAddress(BlkRelease);
    case 40: return FltAddress(BlkRead);
    case 41: return FltAddress(BlkSeek);
    case 42: return FltAddress(BlkGetSize);
    case 43: return FltAddress(FileSvcOpen);
    case 44: return FltAddress(FileSvcClose);
    case 45: return FltAddress(FileSvcWrite);
    case 46: return FltAddress(FileSvcGetPathName);
    case 47: return FltAddress(FileSvcMove);
    case 48: return FltAddress(FileSvcInit);
    case 49: return FltAddress(FileSvcTerm);
    case 50: return FltAddress(FileSvcGetTempDirectory);
    case 51: return FltAddress(HelpWmHelp);
    case 52: return FltAddress(HelpWmContextMenu);
    case 53: return FltAddress(PathCombine);
    case 54: return FltAddress(WinCenterOnParent);
    case 55: return FltAddress(CfgGetProgramsDir);
    case 56: return FltAddress(CfgGetDataDir);
    case 57: return FltAddress(CfgGetConfigDir);
    case 58: return FltAddress(MtxInverseTransformPoints);
    case 59: return FltAddress(MtxInvert);
    case 60: return FltAddress(MtxConcat);
    case 61: return FltAddress(MtxIdentity);
    case 62: return FltAddress(MtxGetScale);
    case 63: return FltAddress(MtxGetRotation);
    case 64: return FltAddress(MtxRotateAbout);
    case 65: return FltAddress(MtxScaleAbout);
    case 66: return FltAddress(g_progressCalls->setRangeEnd);
    case 67: return FltAddress(g_progressCalls->setPos);
    case 68: return FltAddress(WaitCursorBegin);
    case 69: return FltAddress(WaitCursorEnd);
    case 70: return FltAddress(WaitCursorStep);
    case 71: return FltAddress(BmpCloneHeader);
    case 72: return FltAddress(BmpCreateCompatible);
    case 73: return FltAddress(BmpCopyRectFromFileImage);
    case 74: return FltAddress(BmpCopyRectToFileImage);
    case 75: return FltAddress(BmpGetImageRect);
    case 76: return FltAddress(BmpMakeRect);
    case 77: return FltAddress(BmpPixelAddress);
    case 78: return FltAddress(BmpDestroy);
    case 79: return FltAddress(BmpAttachPixels);
    case 80: return FltAddress(BmpConvert);
    case 81: return FltAddress(BmpCreate);
    case 82: return FltAddress(BmpFromDIBShared);
    case 83: return FltAddress(BmpCreateContext);
    case 84: return FltAddress(BmpDestroyContext);
    case 85: return FltAddress(DrawImageRect);
    case 86: return FltAddress(BmpCreateDisplay);
    case 87: return FltAddress(BmpSetImageOrigin);
    case 88: return FltAddress(BmpSetSourceOrigin);
    case 89: return FltAddress(BmpSetScale);
    case 90: return FltAddress(BmpFillRect);
    case 91: return FltAddress(BmpDrawToDC);
    case 92: return FltAddress(OleImportFile);
    case 93: return FltAddress(ClrLabToRgb);
    case 94: return FltAddress(ClrRgbToLab);
    case 95: return FltAddress(ClrRgbToCmy);
    case 96: return FltAddress(ClrCmyToRgb);
    case 97: return FltAddress(ClrConvert);
    case 98: return FltAddress(FMGetDefaultFace);
    case 99: return FltAddress(FMMatchFaceNameStyle);
    case 100: return FltAddress(FMCodeStrLen);
    case 101: return FltAddress(FMMultiByteToCodes);
    case 102: return FltAddress(CmsConvertImageArea);
    case 103: return FltAddress(CmsBegin);
    case 104: return FltAddress(CmsEnd);
    case 105: return FltAddress(CmsConvertRow);
    case 106: return FltAddress(MapCmsResult);
    case 107: return FltAddress(FMCreateMatchList);
    case 108: return FltAddress(FMAddMatchRequest);
    case 109: return FltAddress(FMResolveMatchList);
    case 110: return FltAddress(FMGetMatchResult);
    case 111: return FltAddress(FMFreeMatchList);
    case 112: return FltAddress(MemInit);
    case 113: return FltAddress(MemTerm);
    case 114: return FltAddress(MemAlloc);
    case 115: return FltAddress(MemReAlloc);
    case 116: return FltAddress(MemLock);
    case 117: return FltAddress(MemUnlock);
    case 118: return FltAddress(MemFree);
    // The casts here and in the next slot name the exact signature wanted, which taking an address
    // needs when a name is overloaded.
    case 119: return FltAddress(static_cast<int (*)(MemHandle *, void **, uint32_t)>(MemAllocLock));
    case 120: return FltAddress(static_cast<int (*)(MemHandle *, void **, uint32_t)>(MemReAllocLock));
    case 121: return FltAddress(MemUnlockFree);
    case 122: return FltAddress(NmfPlayerBegin);
    case 123: return FltAddress(NmfPlayerEnd);
    case 124: return FltAddress(CfgGetFiltersDir);
    case 125: return FltAddress(CGICreateEnhMetaFile);
    case 126: return FltAddress(BmpDestroyFileImage);
    case 127: return FltAddress(BmpWrapFileImage);
    case 128: return FltAddress(MakeColourRangeMask);
    case 129: return FltAddress(UdxGetImageFullCopy);
    case 130: return FltAddress(UdxReplaceImageMask);
    case 131: return FltAddress(UdxMaskIsFull);
    case 132: return FltAddress(BmpPutPackedRows);
    case 133: return FltAddress(BmpCreatePalette);
    case 134: return FltAddress(BmpSetPaletteEntry);
    case 135: return FltAddress(BmpPaletteClassify);
    case 136: return FltAddress(BmpAttachIndexedPixels);
    case 137: return FltAddress(RegisterClipFormats);
    case 138: return FltAddress(FMGetFaceInfo);
    default: return 0;
    }
}

// ---- Forwarders of the draw table ----

typedef uint32_t (*Op0)(uint32_t);
typedef uint32_t (*Op1)(uint32_t, uint32_t);
typedef uint32_t (*Op2)(uint32_t, uint32_t, uint32_t);
typedef uint32_t (*Op3)(uint32_t, uint32_t, uint32_t, uint32_t);
// OwnSlot passes just the drawing context, so a draw slot named as Own must be a function that
// needs nothing more.
typedef int (*ContextOp)(UdxFront *);

// Asked again on each forwarded call, so the draw table needs no rebuild when the session changes.
// Null means there is no session.
const FilterExportTable *Session() { return FilterManager::Instance().ExportSession(); }

// Offset is counted in bytes from the start of the export table, with forward taken to begin at
// 192 and to hold 4-byte entries. Offset 200 gives (200 - 192) / 4, so forward[2], and 232 gives
// forward[10].
template <int Offset>
uint32_t Entry(const FilterExportTable *table) {
    return table->forward[(Offset - 192) / 4];
}

// Without a session, slots 3 to 6 do the page or group call of the draw table's own
// slot on the drawing context.
uint32_t OwnSlot(int slot, uint32_t context) {
    // The target is looked up in the table by number; a missing table or an empty slot makes the
    // result 0.
    const uint32_t *draw = FilterManager::Instance().drawTable();
    const uint32_t target = draw ? draw[slot] : 0;
    return target ? static_cast<uint32_t>(reinterpret_cast<ContextOp>(target)(reinterpret_cast<UdxFront *>(context)))
                  : 0;
}

// Own is the draw slot to use when there is no session; 0 means no such slot, and the call returns
// 0. With a session, t->context replaces the caller's context, and an empty entry returns 0
// without trying Own.
template <int Offset, int Own>
uint32_t Forward0(uint32_t context) {
    const FilterExportTable *t = Session();
    if (!t) return Own ? OwnSlot(Own, context) : 0;
    const uint32_t op = Entry<Offset>(t);
    return op ? reinterpret_cast<Op0>(op)(t->context) : 0;
}

// The fallback takes only the context, so a is dropped there. Draw slot 3 is Forward1<200, 7>:
// with a session it calls forward[2] with the session's context and a, without one it calls draw
// slot 7, UdxBeginPage, with the caller's context.
template <int Offset, int Own>
uint32_t Forward1(uint32_t context, uint32_t a) {
    const FilterExportTable *t = Session();
    if (!t) return Own ? OwnSlot(Own, context) : 0;
    const uint32_t op = Entry<Offset>(t);
    return op ? reinterpret_cast<Op1>(op)(t->context, a) : 0;
}

// Has no fallback: without a session, or with forward[10] empty, it returns 0. The unnamed first
// parameter holds the place of the caller's context, which is not used. Forward16 works alike on
// forward[9].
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
    // Slots 1 to 6, 13 to 16 and 52 are forwarders and use forward[0] to forward[10] once each.
    // Slots 7, 8, 11 and 12 must hold direct functions under these numbers, since slots 3 to 6
    // fall back on them; a forwarder there could end up calling itself.
    switch (slot) {
    case 1: return FltAddress(Forward1<192, 0>);
    case 2: return FltAddress(Forward0<196, 0>);
    case 3: return FltAddress(Forward1<200, 7>);
    case 4: return FltAddress(Forward0<204, 8>);
    case 5: return FltAddress(Forward1<208, 11>);
    case 6: return FltAddress(Forward0<212, 12>);
    case 7: return FltAddress(UdxBeginPage);
    case 8: return FltAddress(UdxEndPage);
    case 9: return FltAddress(UdxBeginLayer);
    case 10: return FltAddress(UdxEndLayer);
    case 11: return FltAddress(UdxBeginGroup);
    case 12: return FltAddress(UdxEndGroup);
    case 13: return FltAddress(Forward1<216, 0>);
    case 14: return FltAddress(Forward1<220, 0>);
    case 15: return FltAddress(Forward1<224, 0>);
    case 16: return FltAddress(Forward16);
    case 17: return FltAddress(UdxPushTint);
    case 18: return FltAddress(UdxPopTint);
    case 19: return FltAddress(UdxAddClippingRegion);
    case 20: return FltAddress(UdxRemoveLastClippingRegion);
    case 21: return FltAddress(UdxClearClipping);
    case 22: return FltAddress(UdxPushMappingMode);
    case 23: return FltAddress(UdxPopMappingMode);
    case 24: return FltAddress(UdxToDeviceUnits);
    case 25: return FltAddress(UdxFromDeviceUnits);
    case 26: return FltAddress(UdxDeviceOp53);
    case 27: return FltAddress(UdxSetGlobalTransfo);
    case 28: return FltAddress(UdxAddGlobalTransfo);
    case 29: return FltAddress(UdxRestoreLastGlobalTransfo);
    case 31: return FltAddress(UdxDrawImage);
    case 32: return FltAddress(UdxRectangle);
    case 33: return FltAddress(UdxEllipse);
    case 34: return FltAddress(UdxPolyCurve);
    case 35: return FltAddress(UdxSimpleWideText);
    case 36: return FltAddress(UdxSimpleText);
    case 37: return FltAddress(UdxBeginTextObject);
    case 38: return FltAddress(UdxEndTextObject);
    case 39: return FltAddress(UdxBeginTextGroup);
    case 40: return FltAddress(UdxEndTextGroup);
    case 41: return FltAddress(UdxSetTextStyle);
    case 42: return FltAddress(UdxDrawChars);
    case 43: return FltAddress(UdxDrawChar);
    case 44: return FltAddress(UdxBeginTextStream);
    case 45: return FltAddress(UdxEndTextStream);
    case 46: return FltAddress(UdxTextFrame);
    case 47: return FltAddress(UdxBeginParagraph);
    case 48: return FltAddress(UdxEndParagraph);
    case 49: return FltAddress(UdxCharInfo);
    case 50: return FltAddress(UdxCharacters);
    case 51: return FltAddress(UdxComment);
    case 52: return FltAddress(Forward52);
    case 54: return FltAddress(UdxIsRectVisible);
    case 55: return FltAddress(UdxSetThumbnail);
    default: return 0;  // 0: the drawing context; 30 and 53: empty
    }
}

// The handle is not kept: the block stays locked so that its address holds, and FreeLockedBlock
// gets the handle back from that address. A block that cannot be locked is freed and null
// returned.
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
        // Matches the single lock taken in LockedBlock.
        GlobalUnlock(block);
        GlobalFree(block);
    }
}

}  // namespace

// Stores the pointer and not a copy, so the set must outlive its use here. Null brings the
// refusing default back. The host table picks up the change at the next BuildHostTable.
void FltSetPrintJobCalls(const FltPrintJobCalls *calls) {
    g_printJobCalls = calls != nullptr ? calls : &kRefusedJobCalls;
}

// Also keeps just the pointer. HostProgress uses the new set from its next call, whereas slots 66
// and 67 change only when the table is rebuilt.
void FltSetProgressCalls(const FltProgressCalls *calls) {
    g_progressCalls = calls != nullptr ? calls : &kSilentProgress;
}

// Earlier tables are freed first, so a table address handed out before this call is no longer
// valid after it.
int FilterManager::BuildHostTable() {
    FreeHostTables();
    exportSession_ = nullptr;
    hostTable_ = LockedBlock(FLT_HOST_SLOTS * sizeof(uint32_t));
    drawTable_ = LockedBlock(FLT_DRAW_SLOTS * sizeof(uint32_t));
    for (int s = 0; hostTable_ && s < FLT_HOST_SLOTS; ++s) hostTable_[s] = HostFunction(s);
    for (int s = 0; drawTable_ && s < FLT_DRAW_SLOTS; ++s) drawTable_[s] = DrawFunction(s);
    // One failed allocation is enough for 0, yet the other table stays allocated and filled until
    // FreeHostTables or the next build.
    return hostTable_ && drawTable_ ? 1 : 0;
}

// Clears the pointers after freeing, so a repeated call finds nothing to free and BuildHostTable
// can begin with it. Libraries must have finished with both tables by then.
void FilterManager::FreeHostTables() {
    FreeLockedBlock(hostTable_);
    FreeLockedBlock(drawTable_);
    hostTable_ = drawTable_ = nullptr;
    exportSession_ = nullptr;
}
