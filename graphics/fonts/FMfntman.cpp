// Font manager: start-up, the face list, font slots and realisation, character metrics and
// kerning, and the character-code strings.
#include "graphics/fonts/FMfntman.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/fonts/FMfntpriv.h"
#include "graphics/cgi/cgi.h"
#include "base/base.h"
#include "graphics/gdi/gdi.h"
#include "resources/resource.h"

// A font handle is a slot's index plus one, so 0 can mean no font. A slot without SLOT_IN_USE
// still holds its metrics, widths and kerning for a later equal request, until FMEvictSlot takes
// it.
FontSlot g_fmSlots[FM_SLOT_COUNT];
// Goes up with each use that is stamped; the slot with the smallest stamp is the one unused for
// longest.
uint32_t g_fmSlotClock = 0;
AffineMatrix g_fmIdentity;

namespace {

int g_startCount = 0;
int g_defaultFace = -1;
uint32_t g_defaultStyle = 0;
// A face flagged both symbol and text is counted in both of the latter two, so their sum can
// exceed g_faceCount.
int g_faceCount = 0, g_textFaceCount = 0, g_symbolFaceCount = 0;
MemHandle g_faceList = 0;
char g_fontsDir[MAX_PATH];
// When 0, FMCreateSlotFonts measures a probe font and sets an explicit character width; otherwise
// the width is left at zero for GDI to choose.
int g_autoWidth = 1;
int g_ttfOptimization = 1;

// Angles are in millionths of a degree, so this is one whole turn.
const uint32_t kFullTurn = 360000000u;

// C++ remainders keep the sign of the dividend, so a negative result is moved up by a turn:
// -90000000 becomes 270000000. Slots compare rotations in this reduced form.
int Mod360(int angle) {
    int r = angle % static_cast<int>(kFullTurn);
    if (r < 0) r += static_cast<int>(kFullTurn);
    return r;
}

// Room counts the terminator, so at most room - 1 characters are copied and the result is
// terminated whenever room is positive. A null source gives an empty string.
void CopyName(char *dst, const char *src, int room) {
    if (room <= 0) return;
    const size_t n = src ? strnlen(src, static_cast<size_t>(room - 1)) : 0;
    if (n) std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// ---- Enumeration of the device's faces ----

struct StyleScan {
    uint32_t styles;
    int listMode;
};

// Underline and strikeout each take a two-bit field in the style word. The field is cleared before
// its new value goes in, so an earlier value cannot mix with it; a decoration the font lacks
// leaves its field alone.
uint32_t AddDecorations(uint32_t styles, const LOGFONTA &lf) {
    if (lf.lfUnderline) styles = (styles & ~0x180000u) | FM_STYLE_UNDERLINE;
    if (lf.lfStrikeOut) styles = (styles & ~0x6000000u) | FM_STYLE_STRIKEOUT;
    return styles;
}

// Called for each style of one family and ORs them into a single mask. Outside list mode anything
// but TrueType is passed over, which can leave the mask at zero and makes FamilyProc drop the
// family.
int CALLBACK StyleProc(const LOGFONTA *lf, const TEXTMETRICA *, DWORD type, LPARAM data) {
    StyleScan *scan = reinterpret_cast<StyleScan *>(data);
    const bool trueType = (type & TRUETYPE_FONTTYPE) && !(type & RASTER_FONTTYPE);
    if (trueType || scan->listMode) {
        scan->styles |= FMStyleFromLogFont(lf);
        scan->styles = AddDecorations(scan->styles, *lf);
    }
    return 1;
}

struct DeviceScan {
    HDC dc;
    int listMode;
    int residentOnly;
    int failed;
};

// Called for each family; runs a second enumeration for its styles and then adds the face. It
// returns 1 even after a failure, so the remaining faces are still listed, and the failed flag
// carries the error back to FMEnumDeviceFonts.
int CALLBACK FamilyProc(const LOGFONTA *lf, const TEXTMETRICA *, DWORD type, LPARAM data) {
    DeviceScan *scan = reinterpret_cast<DeviceScan *>(data);
    const bool trueType = (type & TRUETYPE_FONTTYPE) && !(type & RASTER_FONTTYPE);
    const int symbol = lf->lfCharSet == SYMBOL_CHARSET;
    const int shiftJis = lf->lfCharSet == SHIFTJIS_CHARSET;
    int resident = 0;
    if (scan->listMode && (type & DEVICE_FONTTYPE) && !(type & TRUETYPE_FONTTYPE)) {
        // Without the service's own list every device face counts as one it does not supply.
        resident = 1;
        // This path records the face with the plain style alone and does no style enumeration.
        if (scan->residentOnly) {
            if (!FMAddFace(lf->lfFaceName, "", FM_STYLE_PLAIN, symbol, shiftJis, 1, 1, 1)) scan->failed = 1;
            return 1;
        }
    }
    if (!trueType && !scan->listMode) return 1;
    // The same name and character set limit the inner enumeration to the styles of this one
    // family.
    LOGFONTA query{};
    query.lfCharSet = lf->lfCharSet;
    CopyName(query.lfFaceName, lf->lfFaceName, LF_FACESIZE);
    StyleScan styles{0, scan->listMode};
    EnumFontFamiliesExA(scan->dc, &query, reinterpret_cast<FONTENUMPROCA>(StyleProc),
                        reinterpret_cast<LPARAM>(&styles), 0);
    if (!styles.styles) return 1;
    if (!FMAddFace(lf->lfFaceName, "", styles.styles, symbol, shiftJis, resident, 1, 1)) {
        scan->failed = 1;
        return 1;
    }
    // A symbol face is added a second time as a text face. FMAddFace finds the first entry and
    // just sets its text flag, so the face shows up in both lists without taking a second record.
    if (symbol && !FMAddFace(lf->lfFaceName, "", styles.styles, 0, shiftJis, resident, 1, 1)) scan->failed = 1;
    return 1;
}

// An empty name with DEFAULT_CHARSET makes GDI report families in all their character sets, so one
// name can arrive several times; FMAddFace folds these together. Returns 0 without a device
// context or when adding any face failed.
int FMEnumDeviceFonts(CGIContext *ctx, int listMode, int residentOnly) {
    if (!ctx || !ctx->hdc) return 0;
    DeviceScan scan{ctx->hdc, listMode, residentOnly, 0};
    LOGFONTA all{};
    all.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExA(ctx->hdc, &all, reinterpret_cast<FONTENUMPROCA>(FamilyProc), reinterpret_cast<LPARAM>(&scan),
                        0);
    return !scan.failed;
}

// ---- The outline-font service's faces ----

struct ServiceScan {
    HDC dc;
    uint32_t styles;
};

int CALLBACK ServiceStyleProc(const LOGFONTA *lf, const TEXTMETRICA *, DWORD type, LPARAM data) {
    ServiceScan *scan = reinterpret_cast<ServiceScan *>(data);
    // A service lists its faces as device fonts where the graphics interface lets it; where
    // it cannot (Wine lists no device fonts on the screen), it serves TrueType faces and
    // says which by answering for them from an outline.
    if (type != DEVICE_FONTTYPE && (type & (TRUETYPE_FONTTYPE | RASTER_FONTTYPE)) != TRUETYPE_FONTTYPE) return 1;
    int fromOutline = 0;
    // Two conditions must hold: the service knows the face in this style, and it draws it from an
    // outline.
    if (!FMAtmFontAvailable(lf->lfFaceName, lf->lfWeight, lf->lfItalic, lf->lfUnderline, lf->lfStrikeOut,
                            &fromOutline) ||
        !fromOutline)
        return 1;
    // Only the nine whole hundreds have a style bit, two bits per weight with italic in the upper
    // one. Weight 700 italic gives k = 6 and bit 13, or 0x2000; a weight such as 450 sets none.
    if (lf->lfWeight % 100 == 0 && lf->lfWeight >= 100 && lf->lfWeight <= 900) {
        const int k = lf->lfWeight / 100 - 1;
        scan->styles |= 1u << (2 * k + (lf->lfItalic ? 1 : 0));
    }
    scan->styles = AddDecorations(scan->styles, *lf);
    return 1;
}

struct ServiceFamilyScan {
    HDC dc;
    int failed;
};

// Adds each family the service answers for with kind 0. That kind wins over kind 1 in FMAddFace,
// so a face already listed by the device is taken over by the service.
int CALLBACK ServiceFamilyProc(const LOGFONTA *lf, const TEXTMETRICA *, DWORD type, LPARAM data) {
    ServiceFamilyScan *scan = reinterpret_cast<ServiceFamilyScan *>(data);
    if (type & RASTER_FONTTYPE) return 1;
    ServiceScan styles{scan->dc, 0};
    LOGFONTA query{};
    query.lfCharSet = lf->lfCharSet;
    CopyName(query.lfFaceName, lf->lfFaceName, LF_FACESIZE);
    EnumFontFamiliesExA(scan->dc, &query, reinterpret_cast<FONTENUMPROCA>(ServiceStyleProc),
                        reinterpret_cast<LPARAM>(&styles), 0);
    if (!styles.styles) return 1;
    // Decorative families are treated as symbol faces too, even in an ordinary character set. The
    // second FMAddFace call below then gives them the text flag as well.
    const int symbol = lf->lfCharSet == SYMBOL_CHARSET || (lf->lfPitchAndFamily & 0xF0) == FF_DECORATIVE;
    if (!FMAddFace(lf->lfFaceName, "", styles.styles, symbol, 0, 0, 0, 1)) scan->failed = 1;
    if (symbol && !FMAddFace(lf->lfFaceName, "", styles.styles, 0, 0, 0, 0, 1)) scan->failed = 1;
    return 1;
}

// The service is optional, so its absence counts as success and start-up goes on with the device's
// own faces.
int FMEnumScreenFonts() {
    if (!FMAtmLoad()) return 1;
    HDC dc = GetDC(nullptr);
    if (!dc) return 0;
    ServiceFamilyScan scan{dc, 0};
    LOGFONTA all{};
    all.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExA(dc, &all, reinterpret_cast<FONTENUMPROCA>(ServiceFamilyProc), reinterpret_cast<LPARAM>(&scan),
                        0);
    ReleaseDC(nullptr, dc);
    return !scan.failed;
}

int HasListedPrefix(const char *name) {
    for (int i = 0; i < IDS_FM_PREFIX_COUNT; ++i) {
        const char *prefix = LoadStr(IDS_FM_PREFIX_FIRST + i);
        const size_t n = std::strlen(prefix);
        // An empty prefix must be skipped, because comparing zero characters would match any name.
        // Letter case is ignored.
        if (n && _strnicmp(name, prefix, n) == 0) return 1;
    }
    return 0;
}

int MakeInfo(const FaceRecord &rec, int index, FaceInfo *info) {
    std::memset(info, 0, sizeof *info);
    CopyName(info->faceName, rec.faceName, 32);
    info->faceIndex = index;
    info->styleMask = rec.styleMask;
    info->faceKind = rec.faceKind;
    uint32_t f = 0;
    if (rec.faceFlags & FACE_SYMBOL) f |= INFO_SYMBOL;
    if (rec.faceFlags & FACE_TEXT) f |= INFO_TEXT;
    if (rec.faceFlags & FACE_DEVICE_RESIDENT) f |= INFO_DEVICE_RESIDENT;
    if (rec.faceFlags & FACE_LISTED_PREFIX) f |= INFO_LISTED_PREFIX;
    if (rec.usable == 1) f |= INFO_USABLE;
    info->infoFlags = f;
    return 1;
}

// Copies the record out while the list is locked, so the caller is left with no pointer into a
// block that may move when a face is added.
int FMReadFaceInfo(int face, FaceInfo *info) {
    if (face < 0 || face >= g_faceCount) return 0;
    FaceRecord *list = FMLockFaceList();
    if (!list) return 0;
    MakeInfo(list[face], face, info);
    FMUnlockFaceList();
    return 1;
}

}  // namespace

// ---- Start-up and shut-down ----

int FMStartup() {
    CGIContext *ctx = CGIGetDC(nullptr);
    if (!ctx) return 0;
    // Start-up borrows the screen's context just for the enumeration; it is handed back whether or
    // not start-up succeeded.
    const int result = FMStartupOnContext(ctx, 0);
    CGIReleaseDC(nullptr, ctx);
    return result;
}

// Starts are counted: the first call does the work and later ones return 1 at once, ignoring both
// their context and their list mode. Each successful start needs its own FMShutdown.
int FMStartupOnContext(CGIContext *ctx, int atmListMode) {
    if (g_startCount++ > 0) return 1;
    // The rendering library draws characters and their outlines through these.
    static const GduGlyphSource glyphs = {FMDrawChars, FMGetGlyphOutline};
    GduSetGlyphSource(&glyphs);
    g_fmSlotClock = 0;
    // The manager frees each block it keeps at shut-down, so it does not count itself a user
    // of the memory handles: its last stop would free every block of callers that never did.
    char dir[260] = "";
    CfgGetFontsDir(dir, sizeof dir);
    size_t len = std::strlen(dir);
    // Removes one trailing backslash, so the test below and the stored path use the same form of
    // the directory.
    if (len && dir[len - 1] == '\\') dir[--len] = '\0';
    // An unset directory has nothing to test; only a configured one that is gone is reported.
    if (len && GetFileAttributesA(dir) == INVALID_FILE_ATTRIBUTES) {
        char text[257], caption[257];
        CopyName(text, LoadStr(IDS_FM_NO_FONTS_DIR), sizeof text);
        CopyName(caption, LoadStr(IDS_FM_CAPTION), sizeof caption);
        UiMessageBox(nullptr, text, caption, MB_TASKMODAL | MB_ICONINFORMATION | MB_OK);
    }
    std::memset(g_fmSlots, 0, sizeof g_fmSlots);
    MtxIdentity(&g_fmIdentity);
    g_faceCount = g_textFaceCount = g_symbolFaceCount = 0;
    g_faceList = 0;
    g_defaultFace = -1;
    g_defaultStyle = 0;
    CopyName(g_fontsDir, dir, sizeof g_fontsDir);

    // Both enumerations fill the same list. A face that both of them report ends as one record of
    // kind 0, with the styles of both.
    int ok = FMEnumDeviceFonts(ctx, atmListMode, 0);
    if (ok) {
        g_ttfOptimization = CfgGetTTFOptimization();
        ok = FMEnumScreenFonts();
    }
    int result = ok;
    // Without a text face start-up fails, whatever the enumerations returned.
    if (g_textFaceCount == 0) {
        FMErrorBox(IDS_FM_NO_TEXT_FACES);
        result = 0;
    } else {
        // A vertical face ("@" before the name: its glyphs turned for vertical writing)
        // sorts first but is no face to start a user's text in; it serves only when
        // nothing else does.
        int found = 0;
        for (int pass = 0; pass < 2 && !found; ++pass) {
            for (int face = 0; face < g_faceCount && !found; ++face) {
                FaceRecord *list = FMLockFaceList();
                const bool symbol = list && (list[face].faceFlags & FACE_SYMBOL);
                const bool vertical = list && list[face].faceName[0] == '@';
                FMUnlockFaceList();
                if (symbol || (vertical && pass == 0)) continue;
                // Tries the style bits from the lowest up, and the first one the face has becomes
                // the default style. FMSetDefaultFace refuses bits the face lacks, so a refusal
                // just moves the loop on.
                for (uint32_t bit = 0x1; bit <= 0x10000 && !found; bit <<= 1)
                    if (FMSetDefaultFace(face, bit)) found = 1;
            }
        }
        if (!found) {
            FMErrorBox(IDS_FM_NO_DEFAULT_FACE);
            g_defaultFace = -1;
        }
    }
    if (ok) {
        result = result && FMInitGlyphCache() && FMLoadFallbackFaces();
    }
    FMSetAutoWidth(1);
    // The count was raised at the top, so a failed start has to go through FMShutdown: that lowers
    // it again and frees whatever had been built by then.
    if (!result) {
        FMShutdown();
        return 0;
    }
    return 1;
}

// Undoes one start and returns 1 even when the manager is not running. Resources are freed when
// the last start is undone, and handles handed out before then are no longer valid.
int FMShutdown() {
    if (g_startCount <= 0) return 1;
    if (--g_startCount > 0) return 1;
    if (g_faceCount) {
        if (g_faceList) MemFree(g_faceList);
        g_faceList = 0;
        g_faceCount = g_textFaceCount = g_symbolFaceCount = 0;
        // Kerning blocks, outlines and outline contexts are freed before the array is cleared;
        // clearing first would lose their handles.
        for (FontSlot &slot : g_fmSlots) FMFreeSlotData(&slot);
        std::memset(g_fmSlots, 0, sizeof g_fmSlots);
        FMCloseMapper();
        FMFreeGlyphCache();
    }
    FMAtmUnload();
    g_defaultFace = -1;
    return 1;
}

// Cuts the text to 64 characters and the caption to 31. If either string is empty, no box is shown
// and the result is 0.
int FMErrorBox(int stringId) {
    char text[65], caption[32];
    const char *t = LoadStr(stringId);
    if (!*t) return 0;
    CopyName(text, t, sizeof text);
    const char *c = LoadStr(IDS_FM_CAPTION);
    if (!*c) return 0;
    CopyName(caption, c, sizeof caption);
    UiMessageBox(nullptr, text, caption, MB_TASKMODAL | MB_ICONEXCLAMATION | MB_OK);
    return 1;
}

int FMSetAutoWidth(int mode) {
    g_autoWidth = mode;
    return 1;
}

// ---- The face list ----

FaceRecord *FMLockFaceList() { return g_faceList ? static_cast<FaceRecord *>(MemLock(g_faceList, 0)) : nullptr; }
void FMUnlockFaceList() {
    if (g_faceList) MemUnlock(g_faceList);
}

// Adds a face or merges it into an existing record, so repeated reports of one name do not pile
// up. Records match when names agree without regard to case and both are, or both are not, device
// resident; one name can therefore appear twice. Returns 0 only when memory for a new record
// cannot be had or locked.
int FMAddFace(const char *name, const char *styleText, uint32_t styles, int symbol, int shiftJis, int deviceResident,
              int kind, int usable) {
    FaceRecord rec{};
    CopyName(rec.styleText, styleText, 16);
    CopyName(rec.faceName, name, 32);
    rec.styleMask = styles;
    rec.faceKind = kind;
    rec.usable = usable;
    rec.faceFlags = (symbol ? FACE_SYMBOL : FACE_TEXT) | (shiftJis ? FACE_SHIFTJIS : 0u) |
                    (deviceResident ? FACE_DEVICE_RESIDENT : 0u) | (HasListedPrefix(rec.faceName) ? FACE_LISTED_PREFIX : 0u);
    FaceRecord *list = FMLockFaceList();
    for (int i = 0; list && i < g_faceCount; ++i) {
        FaceRecord &r = list[i];
        if (_stricmp(r.faceName, rec.faceName) != 0) continue;
        if ((r.faceFlags & FACE_DEVICE_RESIDENT) != (rec.faceFlags & FACE_DEVICE_RESIDENT)) continue;
        // The counters go up only when a record gains the flag for the first time. Counting again
        // on repeated reports would inflate the totals.
        if ((rec.faceFlags & FACE_TEXT) && !(r.faceFlags & FACE_TEXT)) {
            r.faceFlags |= FACE_TEXT;
            ++g_textFaceCount;
        }
        if ((rec.faceFlags & FACE_SYMBOL) && !(r.faceFlags & FACE_SYMBOL)) {
            r.faceFlags |= FACE_SYMBOL;
            ++g_symbolFaceCount;
        }
        if (rec.faceFlags & FACE_SHIFTJIS) r.faceFlags |= FACE_SHIFTJIS;
        // Kind 0 takes the record over and adds its styles to the mask. Kind 1 never displaces
        // kind 0, and it leaves the styles gathered so far as they are.
        if (kind == 0) {
            r.faceKind = 0;
            r.styleMask |= styles & FM_STYLE_BITS;
        } else if (kind == 1 && r.faceKind != 0) {
            r.faceKind = 1;
        }
        // The latest report decides whether the face is usable.
        r.usable = usable;
        FMUnlockFaceList();
        return 1;
    }
    FMUnlockFaceList();
    const uint32_t size = static_cast<uint32_t>(g_faceCount + 1) * sizeof(FaceRecord);
    MemHandle grown = g_faceList ? MemReAlloc(g_faceList, size, 0) : MemAlloc(1, 0, size);
    // The new handle is kept apart until it is known to be good, so a failed allocation leaves
    // g_faceList and the count as they were.
    if (!grown) return 0;
    g_faceList = grown;
    list = FMLockFaceList();
    if (!list) return 0;
    list[g_faceCount] = rec;
    FMUnlockFaceList();
    if (symbol)
        ++g_symbolFaceCount;
    else
        ++g_textFaceCount;
    // Raised after the record has been written, so readers that go by the count do not reach an
    // unfilled entry.
    ++g_faceCount;
    return 1;
}

int FMIsFaceUsable(int face) {
    if (face < 0 || face >= g_faceCount) return 0;
    FaceRecord *list = FMLockFaceList();
    const int usable = list && list[face].usable == 1;
    FMUnlockFaceList();
    return usable;
}

// Accepted only when the face has at least one of the given style bits. The style is stored as
// passed, and the font mapper is told so that it can follow the new default.
int FMSetDefaultFace(int face, uint32_t style) {
    uint32_t mask = 0;
    if (!FMGetFaceStyles(face, &mask)) return 0;
    if (!(mask & style & FM_STYLE_BITS)) return 0;
    g_defaultFace = face;
    g_defaultStyle = style;
    FMNotifyMapperDefault();
    return 1;
}

int FMGetDefaultFace(int *face, uint32_t *style) {
    if (face) *face = g_defaultFace;
    if (style) *style = g_defaultStyle;
    return 1;
}

// For a face outside the list it returns 0 but still writes the plain style, so a caller that
// ignores the result has a usable mask.
int FMGetFaceStyles(int face, uint32_t *styles) {
    FaceRecord *list = (face >= 0 && face < g_faceCount) ? FMLockFaceList() : nullptr;
    if (!list) {
        if (styles) *styles = FM_STYLE_PLAIN;
        return 0;
    }
    if (styles) *styles = list[face].styleMask;
    FMUnlockFaceList();
    return 1;
}

int FMMatchFaceStyle(int face, uint32_t *style) { return FMResolveFaceStyle(face, style); }
int FMGetTextFaceCount() { return g_textFaceCount; }
int FMGetSymbolFaceCount() { return g_symbolFaceCount; }
int FMGetFaceCount() { return g_faceCount; }

// Calls proc for each face having the wanted flag. A zero answer from proc ends the walk early,
// and the result is still 1; it is 0 for a null proc or a list that cannot be locked.
int FMEnumFaces(FaceEnumProc proc, void *data, int symbolFaces) {
    if (!proc) return 0;
    const uint32_t want = symbolFaces ? FACE_SYMBOL : FACE_TEXT;
    for (int i = 0; i < g_faceCount; ++i) {
        FaceRecord *list = FMLockFaceList();
        if (!list) return 0;
        // The record is copied and the list unlocked before proc runs, so proc may itself call
        // functions that lock or grow the list.
        const FaceRecord rec = list[i];
        FMUnlockFaceList();
        if (!(rec.faceFlags & want)) continue;
        FaceInfo info;
        MakeInfo(rec, i, &info);
        if (!proc(&info, data)) break;
    }
    return 1;
}

// Zero and up are entries in the face list; negative values stand for requests kept in slots, -1
// for slot 0 and -3 for slot 2. The description of such a face is built from its stored request.
int FMGetFaceInfo(int face, FaceInfo *info) {
    if (!info) return 0;
    if (face >= 0) return FMReadFaceInfo(face, info);
    if (face < -FM_SLOT_COUNT) return 0;
    const FontSlot &slot = g_fmSlots[-face - 1];
    // The slot may have been emptied or reused since the index was handed out; it must still carry
    // that same index to count.
    if (slot.faceIndex != face) return 0;
    std::memset(info, 0, sizeof *info);
    CopyName(info->faceName, slot.requestKey.lfFaceName, 32);
    info->faceIndex = face;
    info->styleMask = AddDecorations(FMStyleFromLogFont(&slot.requestKey), slot.requestKey);
    return 1;
}

// Names are compared exactly, including case. A name that is not listed yields the default face
// with notFound set, so the return value tells just whether info was filled.
int FMFindFaceByName(const char *name, FaceInfo *info, int *notFound) {
    if (!info || !notFound) return 0;
    FaceRecord *list = FMLockFaceList();
    for (int i = 0; list && name && i < g_faceCount; ++i) {
        if (std::strcmp(list[i].faceName, name) == 0) {
            FMUnlockFaceList();
            *notFound = 0;
            return FMReadFaceInfo(i, info);
        }
    }
    FMUnlockFaceList();
    *notFound = 1;
    return FMReadFaceInfo(g_defaultFace, info);
}

// Unlike FMFindFaceByName, it returns 0 for an unknown name, yet still supplies the default face
// and its styles.
int FMLookupFaceByName(const char *name, int *face, uint32_t *styles) {
    FaceRecord *list = FMLockFaceList();
    for (int i = 0; list && name && i < g_faceCount; ++i) {
        if (std::strcmp(list[i].faceName, name) == 0) {
            if (face) *face = i;
            if (styles) *styles = list[i].styleMask;
            FMUnlockFaceList();
            return 1;
        }
    }
    FMUnlockFaceList();
    if (face) *face = g_defaultFace;
    uint32_t mask = FM_STYLE_PLAIN;
    FMGetFaceStyles(g_defaultFace, &mask);
    if (styles) *styles = mask;
    return 0;
}

int FMIsShiftJisFace(int face) {
    if (face < 0 || face >= g_faceCount) return 0;
    FaceRecord *list = FMLockFaceList();
    const int sj = list && (list[face].faceFlags & FACE_SHIFTJIS);
    FMUnlockFaceList();
    return sj ? -1 : 0;
}

// Maps a Shift-JIS face to its vertical or horizontal partner, whose names differ by a leading
// "@". The same face comes back when it is already the right one, has no listed partner or is not
// Shift-JIS.
int FMGetVerticalFace(int face, int vertical) {
    if (face < 0 || face >= g_faceCount) return face;
    FaceRecord *list = FMLockFaceList();
    if (!list) return face;
    int result = face;
    if (list[face].faceFlags & FACE_SHIFTJIS) {
        const char *name = list[face].faceName;
        char want[40] = "";
        if (vertical && name[0] != '@')
            std::snprintf(want, sizeof want, "@%s", name);
        else if (!vertical && name[0] == '@')
            std::snprintf(want, sizeof want, "%s", name + 1);
        for (int i = 0; want[0] && i < g_faceCount; ++i)
            if (std::strcmp(list[i].faceName, want) == 0) {
                result = i;
                break;
            }
    }
    FMUnlockFaceList();
    return result;
}

// Reduces the style to a single weight bit that the face offers and leaves the bits above it
// untouched. Of several requested bits the lowest is kept, so 0x50 becomes 0x10. Returns 1 when
// the face has that bit; otherwise the plain style, or failing that the lowest style the face has,
// is put in its place and the result is 0.
int FMResolveFaceStyle(int face, uint32_t *style) {
    if (!style) return 0;
    uint32_t low = *style & FM_STYLE_BITS;
    if (low & (low - 1)) low &= ~(low - 1);  // keep the lowest bit
    *style = (*style & ~FM_STYLE_BITS) | low;
    uint32_t mask = FM_STYLE_PLAIN;
    if (face < 0 || face >= g_faceCount || !FMGetFaceStyles(face, &mask)) mask = FM_STYLE_PLAIN;
    if (mask & low) return 1;
    if (mask & FM_STYLE_PLAIN) {
        *style = (*style & ~FM_STYLE_BITS) | FM_STYLE_PLAIN;
    } else {
        for (uint32_t bit = 0x1; bit <= 0x10000; bit <<= 1)
            if (mask & bit) {
                *style = (*style & ~FM_STYLE_BITS) | bit;
                break;
            }
    }
    return 0;
}

// Rounds a weight down to its hundred and gives it two bits, upright then italic. 400 gives k = 3
// and 0x40; 650 counts as 600; 700 italic gives 0x2000. Weights from 900 up share k = 8, and
// anything below 100 gives 0x1 whether italic or not.
uint32_t FMStyleFromLogFont(const LOGFONTA *lf) {
    const LONG w = lf->lfWeight;
    const int italic = lf->lfItalic ? 1 : 0;
    if (w < 100) return 0x1;
    int k = 0;
    for (int t = 8; t >= 1; --t)
        if (w > t * 100 + 99) {
            k = t;
            break;
        }
    return 1u << (2 * k + italic);
}

// The reverse of FMStyleFromLogFont. An italic bit is moved down to its upright neighbour before
// the weight is looked up: 0x2000 becomes 0x1000, which is k = 6 and weight 700. With no bit or
// several bits set, the weight stays 400.
void FMLogFontFromStyle(uint32_t style, LONG *weight, BYTE *italic) {
    uint32_t bits = style & FM_STYLE_BITS;
    const int isItalic = (bits & FM_STYLE_ITALIC_BITS) != 0;
    if (bits & FM_STYLE_ITALIC_BITS) bits = (bits & FM_STYLE_ITALIC_BITS) >> 1;
    LONG w = 400;
    if (bits && !(bits & (bits - 1)))
        for (int k = 0; k < 9; ++k)
            if (bits == (1u << (2 * k))) w = (k + 1) * 100;
    if (weight) *weight = w;
    if (italic) *italic = static_cast<BYTE>(isItalic);
}

int FMStyleNameId(uint32_t style) {
    // The style names follow one another in bit order, so the bit's number is the offset of its
    // string. A word with any other bit set gets the plain name.
    for (int i = 0; i < 18; ++i)
        if (style == (1u << i)) return IDS_FM_STYLE_FIRST + i;
    return IDS_FM_STYLE_PLAIN;
}

// Looks up the face and style name together in the font settings. The value holds a PostScript
// name and, after tabs, commas or spaces, an optional number: "Name, 0" means not resident, while
// "Name" alone means resident. Without an entry, psName is empty and resident is 0.
int FMGetFacePSInfo(int face, uint32_t style, char *faceName, int faceNameSize, char *psName, int psNameSize,
                    int *resident) {
    FaceInfo info;
    if (!FMGetFaceInfo(face, &info)) return 0;
    if (psName || resident) {
        char key[128], value[81] = "";
        std::snprintf(key, sizeof key, "%s%s", info.faceName, LoadStr(FMStyleNameId(style)));
        char ini[MAX_PATH];
        int length = 0;
        if (CfgGetFntIniPath(ini, sizeof ini)) length = CfgGetPSResidentFont(key, value, sizeof value);
        // Zeroing the whole buffer supplies the terminator, since strncpy below writes none when
        // it stops at the length of the name.
        if (psName && psNameSize > 0) std::memset(psName, 0, static_cast<size_t>(psNameSize));
        if (resident) *resident = 0;
        if (length > 0) {
            const char *seps = "\t, ";
            char *p = value;
            p += std::strspn(p, seps);
            const size_t n1 = std::strcspn(p, seps);
            if (psName && psNameSize > 0)
                std::strncpy(psName, p, std::min<size_t>(n1, static_cast<size_t>(psNameSize - 1)));
            char *q = p + n1;
            q += std::strspn(q, seps);
            const size_t n2 = std::strcspn(q, seps);
            int isResident = 1;
            if (n2) {
                char number[8] = "";
                std::strncpy(number, q, std::min<size_t>(n2, 7));
                isResident = std::atoi(number) != 0;
            }
            if (resident) *resident = isResident;
        }
    }
    if (faceName && faceNameSize > 0) CopyName(faceName, info.faceName, faceNameSize);
    return 1;
}

// ---- Slots ----

FontSlot *FMSlotOf(FontHandle font) {
    // Handles start at 1. The handle of a released font gives null until its slot is taken again.
    if (font < 1 || font > FM_SLOT_COUNT) return nullptr;
    FontSlot *slot = &g_fmSlots[font - 1];
    return (slot->slotFlags & SLOT_IN_USE) ? slot : nullptr;
}

// Stamps the slot as the most recently used; one that already holds the newest stamp costs no
// tick. Before the clock can run over, all stamps return to zero together, which forgets the old
// order but keeps new stamps larger than old ones.
void FMTouchSlot(FontSlot *slot) {
    if (slot->lastUse == g_fmSlotClock && g_fmSlotClock != 0) return;
    if (g_fmSlotClock == 0xFFFFFFFEu) {
        for (FontSlot &s : g_fmSlots) s.lastUse = 0;
        g_fmSlotClock = 0;
    }
    slot->lastUse = ++g_fmSlotClock;
}

// Frees the data that outlives a release: kerning pairs and outlines. The GDI fonts and the
// context are not handled here; FMReleaseFont must have dealt with them.
void FMFreeSlotData(FontSlot *slot) {
    if (slot->kernHandle) MemFree(slot->kernHandle);
    slot->kernHandle = 0;
    slot->kernPairs = nullptr;
    slot->kernPairCount = 0;
    FMFreeSlotOutlines(slot);
    FMReleaseOutlineDC(slot);
}

// Picks the unused slot with the oldest stamp, frees its data and clears it. Registered requests
// are not marked in use, so they can be evicted too. Returns -1 when all slots are in use.
int FMEvictSlot() {
    int best = -1;
    for (int i = 0; i < FM_SLOT_COUNT; ++i) {
        if (g_fmSlots[i].slotFlags & SLOT_IN_USE) continue;
        if (best < 0 || g_fmSlots[i].lastUse < g_fmSlots[best].lastUse) best = i;
    }
    if (best < 0) return -1;
    FMFreeSlotData(&g_fmSlots[best]);
    std::memset(&g_fmSlots[best], 0, sizeof(FontSlot));
    return best;
}

// Keeps the request in a slot and returns a negative face index standing for it. An equal request
// gets the index it had before. The comparison covers all 60 bytes of the LOGFONTA, so bytes left
// over behind the name's terminator count as well.
int FMRegisterRequest(const LOGFONTA *request) {
    int index = -1;
    for (int i = 0; i < FM_SLOT_COUNT; ++i) {
        const FontSlot &s = g_fmSlots[i];
        if (s.faceIndex >= -FM_SLOT_COUNT && s.faceIndex <= -1 && std::memcmp(&s.requestKey, request, 60) == 0) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        index = FMEvictSlot();
        if (index < 0) return 0;
        std::memcpy(&g_fmSlots[index].requestKey, request, 60);
        g_fmSlots[index].faceIndex = -(index + 1);
    }
    // The stamp is the registration's only protection against eviction, so asking for it again
    // keeps it alive longer.
    FMTouchSlot(&g_fmSlots[index]);
    return g_fmSlots[index].faceIndex;
}

// Small capitals take 80 percent and super- or subscript 50 percent, one after the other and never
// below 1: a size of 1000 with both gives 800, then 400. Capitals value 3, which marks the
// full-size half of a small-capitals pair, is not reduced.
int FMScaleSize(uint32_t style, int size, int *out) {
    const uint32_t caps = (style >> FM_CAPITALS_SHIFT) & 3;
    const uint32_t script = (style >> FM_SCRIPT_SHIFT) & 3;
    if (caps == 1) size = std::max(1, size * 8 / 10);
    if (script == 1 || script == 2) size = std::max(1, size * 5 / 10);
    *out = size;
    return 1;
}

int FMScaleSizeForStyle(uint32_t style, int size) {
    int out = size;
    FMScaleSize(style, size, &out);
    return out;
}

namespace {

// Builds two equal GDI fonts: one is left selected in the context, and the other goes to gdiFont
// for the slot to own. The selected one is not returned, so the caller reads it back from the
// context and must have saved the earlier font beforehand.
int FMCreateSlotFonts(CGIContext *ctx, int face, uint32_t style, int height, int rotation, HFONT *gdiFont,
                      HFONT *unitFont, const LOGFONTA *request) {
    LOGFONTA lf{};
    FaceRecord rec{};
    {
        FaceRecord *list = (face >= 0 && face < g_faceCount) ? FMLockFaceList() : nullptr;
        if (list) rec = list[face];
        FMUnlockFaceList();
    }
    if (request) {
        // The request describes the face; its size is scaled as a listed face's would be
        // (the em height in device units), whether the request gave a cell or an em height.
        lf = *request;
        // The width follows the height in proportion: a request of width 10 and height 20, made at
        // height 40, gets width 20.
        if (lf.lfWidth && lf.lfHeight) lf.lfWidth = MulDiv(std::abs(lf.lfWidth), height, std::abs(lf.lfHeight));
        lf.lfHeight = -height;
    } else {
        FMLogFontFromStyle(style, &lf.lfWeight, &lf.lfItalic);
        lf.lfHeight = -height;
        // GDI takes tenths of a degree, while rotation is in millionths.
        lf.lfEscapement = lf.lfOrientation = static_cast<LONG>(rotation * 1e-6 * 10);
        lf.lfCharSet = (rec.faceFlags & FACE_SYMBOL) ? SYMBOL_CHARSET
                       : (rec.faceFlags & FACE_SHIFTJIS) ? SHIFTJIS_CHARSET
                                                          : ANSI_CHARSET;
        lf.lfQuality = PROOF_QUALITY;
        lf.lfPitchAndFamily = VARIABLE_PITCH;
        CopyName(lf.lfFaceName, rec.faceName, LF_FACESIZE);
        if (g_autoWidth == 0) {
            // Fixes the width explicitly by measuring a probe font on the screen. The average
            // width is scaled from the em height actually obtained to the height asked for:
            // average 45 at an em of 90, asked for at 100, gives 50. A zero em height fails, since
            // it could not be divided by.
            HFONT probe = CreateFontIndirectA(&lf);
            HDC ic = probe ? CreateICA("DISPLAY", nullptr, nullptr, nullptr) : nullptr;
            TEXTMETRICA tm{};
            bool ok = false;
            if (ic) {
                HGDIOBJ old = SelectObject(ic, probe);
                ok = GetTextMetricsA(ic, &tm) && tm.tmHeight - tm.tmInternalLeading != 0;
                SelectObject(ic, old);
                DeleteDC(ic);
            }
            if (probe) DeleteObject(probe);
            if (!ok) return 0;
            lf.lfWidth = MulDiv(height, tm.tmAveCharWidth, tm.tmHeight - tm.tmInternalLeading);
        }
    }
    HFONT font = CreateFontIndirectA(&lf);
    if (!font) return 0;
    if (gdiFont) {
        *gdiFont = CreateFontIndirectA(&lf);
        if (!*gdiFont) {
            DeleteObject(font);
            return 0;
        }
    }
    // Faces of kind 0 are drawn through the service, which needs a font one unit high and takes
    // the real size from a matrix. The two force calls come before the new font is selected.
    if (rec.faceKind == 0 && !request) {
        if (unitFont) {
            LOGFONTA unit = lf;
            unit.lfHeight = -1;
            unit.lfWidth = 0;
            *unitFont = CreateFontIndirectA(&unit);
        }
        FMAtmForceCreate();
        FMAtmForceExactWidth();
    }
    SelectObject(ctx->hdc, font);
    return 1;
}

// Compares two matrices byte for byte with their offsets cleared, since moving the text does not
// change the font it needs.
bool SameMatrixLinear(const AffineMatrix &a, const AffineMatrix &b) {
    AffineMatrix x = a, y = b;
    x.tx = x.ty = y.tx = y.ty = 0;
    return std::memcmp(&x, &y, sizeof x) == 0;
}

}  // namespace

FontHandle FMCreateFont(CGIContext *ctx, int face, uint32_t style, int size, const AffineMatrix *matrix, int rotation,
                        int callerFlag) {
    // Works on a copy, so the caller's face index stays as it was.
    int f = face;
    return FMRealizeFont(ctx, &f, style, size, matrix, rotation, callerFlag, nullptr, 0, 0);
}

// Finds a slot that already fits or fills a free one, selects the font into the context and
// returns a handle, or 0 on failure. With a context given, a slot serves one holder at a time.
// With a null context the slot makes an information context of its own, and equal requests share
// it through a use count.
FontHandle FMRealizeFont(CGIContext *ctx, int *faceInOut, uint32_t style, int size, const AffineMatrix *matrix,
                         int rotation, int callerFlag, const LOGFONTA *request, int registerOnly, int linked) {
    int face = faceInOut ? *faceInOut : g_defaultFace;
    // 1. Capitals.
    FontHandle linkedFont = 0;
    uint32_t caps = (style >> FM_CAPITALS_SHIFT) & 3;
    // Value 3 is set below to mark a font that has a smaller partner. Coming from a caller it
    // would have no partner behind it, so it is cleared.
    if (caps == 3) {
        style &= ~(3u << FM_CAPITALS_SHIFT);
        caps = 0;
    }
    // Small capitals need two fonts. The reduced one is realised first, with linked set so that it
    // does not ask for a partner in turn; this one then takes mark 3 and keeps its full size. From
    // here on each failing exit has to release the partner.
    if (caps == 1 && !linked && !registerOnly) {
        int f2 = face;
        linkedFont = FMRealizeFont(ctx, &f2, style, size, matrix, rotation, callerFlag, request, 0, 1);
        if (!linkedFont) return 0;
        style = (style & ~(3u << FM_CAPITALS_SHIFT)) | (3u << FM_CAPITALS_SHIFT);
    }
    // 2-5. Context, matrix, size, scale.
    const bool isPrivate = ctx == nullptr;
    AffineMatrix m = matrix ? *matrix : g_fmIdentity;
    size = std::abs(size);
    // A size of zero takes it from the matrix: the shorter side of an 8000-unit square carried
    // back through it. Under a doubling matrix that is 4000, which the scale then brings to 8000
    // again.
    if (size == 0) {
        POINT p[2] = {{0, 0}, {8000, 8000}};
        MtxInverseTransformPoints(p, &m, 2);
        size = std::min(std::abs(p[1].x - p[0].x), std::abs(p[1].y - p[0].y));
    }
    int32_t angle = 0;
    float fscale = 1.0f;
    double scale;
    const bool uniform = MtxGetRotationScale(&m, &angle, &fscale) != 0;
    if (uniform) {
        scale = fscale;
        // A negative scale is the same as a positive one turned by half a turn.
        if (scale < 0) {
            scale = -scale;
            angle += 180000000;
        }
    } else {
        scale = MtxGetMaxScale(&m);
        angle = 0;
    }
    // The scale is divided by further down, so it must be positive.
    if (scale <= 0) scale = 1;
    // Rounds to the nearest unit: 1001 at half scale is 500.5 and becomes 501.
    const int scaledSize = static_cast<int>(size * scale + 0.5);
    // 6. Register only.
    if (registerOnly) {
        // The index goes back through faceInOut. The return value is 0 in this mode, because no
        // font is made.
        if (request && faceInOut) *faceInOut = FMRegisterRequest(request);
        return 0;
    }
    // 7-8. Face.
    if (!request && face >= -FM_SLOT_COUNT && face <= -1) {
        for (FontSlot &s : g_fmSlots)
            if (s.faceIndex == face) {
                // The registered request is what this face index stands for.
                FMTouchSlot(&s);
                break;
            }
        face = g_defaultFace;
        FMResolveFaceStyle(face, &style);
    }
    if (face < 0 || face >= g_faceCount || !FMIsFaceUsable(face)) {
        face = g_defaultFace;
        FMResolveFaceStyle(face, &style);
        if (face < 0) {
            if (linkedFont) FMReleaseFont(linkedFont);
            return 0;
        }
    }
    uint32_t resolved = style;
    // A request names its face and weight itself, so its style word is not fitted to a listed
    // face.
    if (!request) FMResolveFaceStyle(face, &resolved);
    // 9. An equal slot.
    const int rot = Mod360(rotation);
    int index = -1;
    // Looks for a slot whose cached fonts and measurements would come out the same. Face, fitted
    // style, scaled size, rotation, caller flag and linear matrix must all agree, and requests
    // match only against slots made from an equal request.
    for (int i = 0; i < FM_SLOT_COUNT && index < 0; ++i) {
        const FontSlot &s = g_fmSlots[i];
        // A font in use is tied to its holder's context, so only private slots, which bring their
        // own context, can be shared.
        if ((s.slotFlags & SLOT_IN_USE) && !isPrivate) continue;
        if (request) {
            if (!(s.slotFlags & SLOT_REQUEST) || std::memcmp(&s.requestKey, request, 60) != 0) continue;
        } else if (s.slotFlags & SLOT_REQUEST) {
            continue;
        }
        if (s.faceIndex != face || s.styleWord != resolved || s.scaledSize != scaledSize) continue;
        if (!(s.slotFlags & (SLOT_IN_USE | SLOT_METRICS))) continue;  // an emptied slot matches nothing
        if (s.requestRotation != rot) continue;
        if (((s.slotFlags & SLOT_CALLER_FLAG) != 0) != (callerFlag != 0)) continue;
        if (!SameMatrixLinear(s.requestMatrix, m)) continue;
        if (isPrivate) {
            if (!(s.slotFlags & SLOT_PRIVATE_CONTEXT)) continue;
        } else {
            if (s.slotFlags & SLOT_PRIVATE_CONTEXT) continue;
            // The device height and the cached metrics were worked out under the mapping the slot
            // was made with; a change in any extent or origin rules the slot out.
            if (s.windowExt[0] != ctx->windowExtX || s.windowExt[1] != ctx->windowExtY ||
                s.viewportExt[0] != ctx->viewportExtX || s.viewportExt[1] != ctx->viewportExtY ||
                s.windowOrg[0] != ctx->windowOrgX || s.windowOrg[1] != ctx->windowOrgY ||
                s.viewportOrg[0] != ctx->viewportOrgX || s.viewportOrg[1] != ctx->viewportOrgY)
                continue;
        }
        index = i;
    }
    const bool found = index >= 0;
    // 10. A free slot.
    if (!found) {
        index = FMEvictSlot();
        if (index < 0) {
            if (linkedFont) FMReleaseFont(linkedFont);
            return 0;
        }
        FontSlot &s = g_fmSlots[index];
        if (isPrivate) {
            s.slotFlags |= SLOT_PRIVATE_CONTEXT;
        } else {
            s.windowOrg[0] = ctx->windowOrgX;
            s.windowOrg[1] = ctx->windowOrgY;
            s.viewportOrg[0] = ctx->viewportOrgX;
            s.viewportOrg[1] = ctx->viewportOrgY;
            s.windowExt[0] = ctx->windowExtX;
            s.windowExt[1] = ctx->windowExtY;
            s.viewportExt[0] = ctx->viewportExtX;
            s.viewportExt[1] = ctx->viewportExtY;
        }
    }
    FontSlot &s = g_fmSlots[index];
    // When a private slot is already held, its context and fonts are reused as they are, and the
    // steps below that would create them are skipped.
    const bool sharedInUse = found && isPrivate && (s.slotFlags & SLOT_IN_USE);
    // 11. The context.
    CGIContext *use = ctx;
    bool madeContext = false;
    if (isPrivate) {
        if (sharedInUse) {
            use = s.context;
        } else {
            use = CGICreateIC("DISPLAY", nullptr, nullptr, nullptr);
            if (!use) {
                if (linkedFont) FMReleaseFont(linkedFont);
                return 0;
            }
            madeContext = true;
            SIZE ext{};
            CGIGetWindowExt(use, &ext);
            // Large sizes get a coarser mapping, which keeps the device height small: a scaled
            // size of 20000 gives k = 3 and a window three times as wide and high for the same
            // viewport.
            const int k = scaledSize / 8000 + 1;
            CGISetMapMode(use, 8);
            CGISetWindowExt(use, ext.cx * k, ext.cy * k);
        }
    }
    // 12. Device height.
    int deviceHeight = std::abs(CGIScaleLPtoDPY(use, scaledSize));
    deviceHeight = std::max(1, std::min(32767, deviceHeight));
    // 13. Fill.
    if (found) {
        // Offsets took no part in the match, so the slot takes over those of the new request.
        s.requestMatrix.tx = m.tx;
        s.requestMatrix.ty = m.ty;
        // The partner realised for this call is recorded here, so that the release of this hold
        // gives it back.
        if (caps == 1 && !linked) s.linkedFont = linkedFont;
    } else {
        if (request) {
            s.slotFlags |= SLOT_REQUEST;
            s.requestKey = *request;
        } else {
            s.slotFlags &= ~SLOT_REQUEST;
            std::memset(&s.requestKey, 0, sizeof s.requestKey);
        }
        // What the font's size does not cover: rotation and matrix combined, with the scale
        // divided out and the offset dropped. Under plain doubling it is the identity, because the
        // size already holds the factor 2; a slant or uneven stretch remains in it.
        AffineMatrix r;
        MtxIdentity(&r);
        MtxRotate(&r, rotation);
        MtxConcat(&r, &m);
        r.tx = r.ty = 0;
        MtxScaleAbout(&r, 1.0 / scale, 1.0 / scale, 0, 0);
        s.residualMatrix = r;
        const uint32_t script = (resolved >> FM_SCRIPT_SHIFT) & 3;
        s.baselineShift[0] = 0;
        // Superscript rises by half the requested size and subscript drops by a fifth: a size of
        // 1000 gives 500 or -200.
        s.baselineShift[1] = script == 1 ? size * 5 / 10 : script == 2 ? (size * 2) / -10 : 0;
        FMScaleSize(resolved, deviceHeight, &deviceHeight);
        s.deviceHeight = deviceHeight;
        s.slotFlags &= ~(SLOT_WIDTHS | SLOT_KERNING | SLOT_KERNING_SORTED | SLOT_UNIFORM | SLOT_CALLER_FLAG);
        if (uniform) s.slotFlags |= SLOT_UNIFORM;
        if (callerFlag) s.slotFlags |= SLOT_CALLER_FLAG;
        s.faceIndex = face;
        s.styleWord = resolved;
        s.requestMatrix = m;
        s.scale = scale;
        // Characters are measured at the scaled size; this factor brings their widths back to the
        // units of the requested size.
        s.widthFactor = 1.0 / scale;
        s.requestRotation = rot;
        s.totalRotation = Mod360(angle + rotation);
        s.scaledSize = scaledSize;
        s.requestedSize = size;
        s.linkedFont = linkedFont;
        s.kernPairCount = 0;
    }
    // 14. Fonts.
    if (!sharedInUse) {
        FaceInfo info;
        if (!FMGetFaceInfo(face, &info) || (info.faceKind != 0 && info.faceKind != 1)) {
            // A context made above belongs to no slot yet, so it is deleted here. The slot was not
            // marked in use and stays free for others.
            if (madeContext) CGIDeleteDC(use);
            if (linkedFont) FMReleaseFont(linkedFont);
            return 0;
        }
        s.context = use;
        if (!found) s.faceKind = info.faceKind;
        // Selecting a stock font is how the current one is learned. It is kept so that
        // FMReleaseFont can put it back, which means fonts realised on one context must be
        // released in reverse order.
        s.previousFont = static_cast<HFONT>(SelectObject(use->hdc, GetStockObject(SYSTEM_FONT)));
        HFONT gdi = nullptr, unit = nullptr;
        if (!FMCreateSlotFonts(use, face, resolved, s.deviceHeight, s.totalRotation, &gdi,
                               s.faceKind == 0 ? &unit : nullptr, (s.slotFlags & SLOT_REQUEST) ? &s.requestKey : nullptr)) {
            SelectObject(use->hdc, s.previousFont);
            if (madeContext) CGIDeleteDC(use);
            s.context = nullptr;
            if (linkedFont) FMReleaseFont(linkedFont);
            return 0;
        }
        s.gdiFont = gdi;
        s.unitFont = unit;
        // A reused slot may still have its metrics from an earlier hold; they remain right because
        // size and mapping were part of the match.
        if (!(s.slotFlags & SLOT_METRICS)) {
            GetTextMetricsA(use->hdc, &s.textMetrics);
            s.slotFlags |= SLOT_METRICS;
        }
        // Swapping a stock font in and straight out again yields the handle of the font
        // FMCreateSlotFonts left selected.
        HGDIOBJ current = SelectObject(use->hdc, GetStockObject(SYSTEM_FONT));
        SelectObject(use->hdc, current);
        s.selectedFont = static_cast<HFONT>(current);
    }
    // 15. Hold it.
    s.useCount = sharedInUse ? s.useCount + 1 : 1;
    s.slotFlags |= SLOT_IN_USE;
    FMTouchSlot(&s);
    return index + 1;
}

// Gives back one hold. The GDI objects go with the last one, while metrics, widths and kerning
// stay in the slot for the next equal request.
int FMReleaseFont(FontHandle font) {
    FontSlot *s = FMSlotOf(font);
    if (!s) return 0;
    const int before = s->useCount--;
    if ((s->slotFlags & SLOT_PRIVATE_CONTEXT) && before >= 2) {
        // Every hold of a small-capitals font took a hold of its smaller font: give that back.
        if (s->linkedFont) FMReleaseFont(s->linkedFont);
        return 1;
    }
    FMReleaseOutlineDC(s);
    if (s->context) {
        if (s->faceKind == 0 && s->unitFont) DeleteObject(s->unitFont);
        // Puts back the font that was selected before and deletes the one that comes out, which
        // nothing else owns. A font must leave the context before it is deleted, and stock fonts
        // are left alone.
        HGDIOBJ out = SelectObject(s->context->hdc, s->previousFont ? s->previousFont : GetStockObject(SYSTEM_FONT));
        if (out && out != GetStockObject(SYSTEM_FONT)) DeleteObject(out);
        if (s->gdiFont) DeleteObject(s->gdiFont);
        if (s->slotFlags & SLOT_PRIVATE_CONTEXT) CGIDeleteDC(s->context);
    }
    s->unitFont = s->gdiFont = s->selectedFont = s->previousFont = nullptr;
    s->slotFlags &= ~SLOT_IN_USE;
    s->context = nullptr;
    s->useCount = 0;
    // Stamped at release too, so that a font just given back is among the last to be evicted.
    FMTouchSlot(s);
    const FontHandle linkedFont = s->linkedFont;
    // The partner goes after this font. On a shared context it was selected first, so this order
    // restores the fonts step by step back to the caller's own.
    if (linkedFont) FMReleaseFont(linkedFont);
    return 1;
}

int FMClearFontDeviceFlag(FontHandle font) {
    FontSlot *s = FMSlotOf(font);
    if (!s) return 0;
    // After this the slot no longer counts as having a matrix of pure rotation and scale.
    s->slotFlags &= ~SLOT_UNIFORM;
    return 1;
}

namespace {
// Finds the slot in which this font's request was registered, if it is still there. Registered
// slots are known by their negative face index; a realised one carries the face it fell back to.
const FontSlot *RegisteredEqual(const FontSlot &s) {
    if (!(s.slotFlags & SLOT_REQUEST)) return nullptr;
    for (const FontSlot &r : g_fmSlots)
        if (r.faceIndex >= -FM_SLOT_COUNT && r.faceIndex <= -1 && std::memcmp(&r.requestKey, &s.requestKey, 60) == 0)
            return &r;
    return nullptr;
}
}  // namespace

int FMGetFontFace(FontHandle font, int *face, uint32_t *style) {
    FontSlot *s = FMSlotOf(font);
    if (!s) return 0;
    int f = s->faceIndex;
    uint32_t st = s->styleWord;
    if (s->slotFlags & SLOT_REQUEST) {
        // A font made from a request is reported under its registered negative index, so the
        // caller can ask for it again. If the registration has been evicted, the slot's own face
        // index stands.
        if (const FontSlot *r = RegisteredEqual(*s)) f = r->faceIndex;
        st = AddDecorations(FMStyleFromLogFont(&s->requestKey), s->requestKey);
    }
    if (face) *face = f;
    if (style) *style = st;
    return 1;
}

int FMIsSubstitutedFontShared(FontHandle font) {
    FontSlot *s = FMSlotOf(font);
    return s && RegisteredEqual(*s) ? 1 : 0;
}

int FMGetFontSize(FontHandle font, int *size) { return FMGetSizeOfFont(font, size, 0); }

int FMGetSizeOfFont(FontHandle font, int *size, int matrixScaled) {
    FontSlot *s = FMSlotOf(font);
    if (!s || !size) return 0;
    // The size returned already includes the reduction for small capitals and scripts. With
    // matrixScaled set it starts from the size after the matrix's scale, otherwise from the one
    // requested.
    return FMScaleSize(s->styleWord, matrixScaled ? s->scaledSize : s->requestedSize, size);
}

int FMGetBaselineShift(FontHandle font, int *shift) {
    FontSlot *s = FMSlotOf(font);
    if (!s || !shift) return 0;
    shift[0] = s->baselineShift[0];
    shift[1] = s->baselineShift[1];
    return 1;
}

// Makes a GDI font with an explicit character width. The new font is left selected in the context
// and belongs to the caller, who must select another before deleting it.
HFONT FMCreateGdiFont(CGIContext *ctx, int face, uint32_t style, int size, int rotation) {
    if (!ctx) return nullptr;
    FMSetAutoWidth(0);
    const FontHandle font = FMCreateFont(ctx, face, style, size, nullptr, rotation, 0);
    HFONT made = nullptr;
    if (font) {
        LOGFONTA lf{};
        // The release below deletes the realised font, so an equal one is made first from its
        // description.
        if (GetObjectA(GetCurrentObject(ctx->hdc, OBJ_FONT), sizeof lf, &lf)) made = CreateFontIndirectA(&lf);
        FMReleaseFont(font);
    }
    FMSetAutoWidth(1);
    if (made) SelectObject(ctx->hdc, made);
    return made;
}

// ---- Metrics ----

int FMEnsureTextMetrics(FontSlot *s) {
    // The metrics are read once. After a failure the flag stays clear, so the next call tries
    // again.
    if (s->slotFlags & SLOT_METRICS) return 1;
    if (!s->context || !GetTextMetricsA(s->context->hdc, &s->textMetrics)) return 0;
    s->slotFlags |= SLOT_METRICS;
    return 1;
}

namespace {
void RangeOf(const FontSlot *s, uint16_t *first, uint16_t *last, uint16_t *def) {
    *first = s->textMetrics.tmFirstChar;
    *last = s->textMetrics.tmCharSet == SHIFTJIS_CHARSET ? FM_SHIFTJIS_LAST : s->textMetrics.tmLastChar;
    *def = s->textMetrics.tmDefaultChar;
}
}  // namespace

// Fills the widths of the font's own range on first use; entries outside it are not filled, so
// readers must check the range first. The flag is set just on success, and a failed read is
// repeated at the next call.
int FMEnsureWidthTable(FontSlot *s) {
    if (s->slotFlags & SLOT_WIDTHS) return 1;
    if (!FMEnsureTextMetrics(s)) return 0;
    uint16_t first, last, def;
    RangeOf(s, &first, &last, &def);
    // The table holds codes 0..255 only; a double-byte range must not run past it.
    const unsigned top = std::min<unsigned>(last, 255);
    if (first <= top && !CGIGetCharWidth(s->context, first, top, reinterpret_cast<INT *>(&s->widthTable[first])))
        return 0;
    s->slotFlags |= SLOT_WIDTHS;
    return 1;
}

int FMGetFontCharRange(FontHandle font, uint16_t *first, uint16_t *last, uint16_t *defaultChar) {
    FontSlot *s = FMSlotOf(font);
    if (!s) return 0;
    if (s->faceKind != 0 && s->faceKind != 1) return 1;
    if (!FMEnsureTextMetrics(s)) return 0;
    uint16_t f, l, d;
    RangeOf(s, &f, &l, &d);
    if (first) *first = f;
    if (last) *last = l;
    if (defaultChar) *defaultChar = d;
    return 1;
}

uint16_t FMUpperCode(uint16_t code) {
    if (code > 255) return code;
    // CharUpperA treats a value whose upper part is zero as a single character instead of a string
    // address, and returns the converted character the same way. Codes above 255 were already sent
    // back unchanged.
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(CharUpperA(reinterpret_cast<LPSTR>(
                                     static_cast<uintptr_t>(code)))) &
                                 0xFF);
}

// True for letters that small capitals draw as reduced capitals: the code must equal its own
// lower-case form and be a letter. So "a" qualifies, while "A" and "1" do not, nor does any code
// from 128 up.
int FMIsSmallCapsLower(uint16_t code) {
    if (code >= 128) return 0;
    const uint16_t lower = static_cast<uint16_t>(
        reinterpret_cast<uintptr_t>(CharLowerA(reinterpret_cast<LPSTR>(static_cast<uintptr_t>(code)))) & 0xFF);
    if (lower != code) return 0;
    WORD type = 0;
    const char c = static_cast<char>(code);
    if (!GetStringTypeA(LOCALE_USER_DEFAULT, CT_CTYPE1, &c, 1, &type)) return 0;
    return (type & (C1_UPPER | C1_LOWER | C1_ALPHA)) != 0;
}

int FMFontHasChar(FontHandle font, uint16_t code) {
    FontSlot *s = FMSlotOf(font);
    if (!s) return 0;
    // Capitals of any kind draw the upper-case form, so that is the code whose presence counts.
    if ((s->styleWord >> FM_CAPITALS_SHIFT) & 3) code = FMUpperCode(code);
    uint16_t first, last;
    if (!FMGetFontCharRange(font, &first, &last, nullptr)) return 0;
    return first <= code && code <= last;
}

// Gives widths in the units of the requested size, after applying the same change of case as
// drawing does. For small capitals each letter is measured in the full-size or the smaller font as
// needed.
int FMGetCharWidths(FontHandle font, const uint16_t *codes, int count, int32_t *widths) {
    FontSlot *s = FMSlotOf(font);
    if (!s || !codes || !widths) return 0;
    uint16_t first, last, def;
    if (!FMGetFontCharRange(font, &first, &last, &def) || !FMEnsureWidthTable(s)) return 0;
    const uint32_t caps = (s->styleWord >> FM_CAPITALS_SHIFT) & 3;
    FontSlot *small = nullptr;
    if (caps == 3) {
        small = FMSlotOf(s->linkedFont);
        // A small-capitals font whose partner is gone cannot be measured.
        if (!small) return 0;
        if ((small->faceKind == 0 || small->faceKind == 1) && !FMEnsureWidthTable(small)) return 0;
    }
    int result = 1;
    bool singleFailed = false;
    for (int i = 0; i < count; ++i) {
        uint16_t code = codes[i];
        FontSlot *from = s;
        if (caps == 2) code = FMUpperCode(code);
        if (caps == 3) {
            // The test for lower case must come before the conversion; afterwards no letter would
            // pass it and all would be measured at full size.
            if (FMIsSmallCapsLower(code)) from = small;
            code = FMUpperCode(code);
        }
        if (from->faceKind != 0 && from->faceKind != 1) continue;
        int32_t w = 0;
        if (code <= 255) {
            w = (code >= first && code <= last) ? from->widthTable[code] : 0;
        } else if (!singleFailed) {
            INT one = 0;
            if (CGIGetCharWidth(from->context, code, code, &one))
                w = one;
            else {
                singleFailed = true;
                result = 0;
            }
        }
        if (from->widthFactor != 1.0) w = static_cast<int32_t>(w * from->widthFactor);
        widths[i] = w;
    }
    return result;
}

int FMGetCharBoxes(FontHandle font, const uint16_t *codes, int count, CharBox *boxes) {
    FontSlot *s = FMSlotOf(font);
    if (!s || !codes || !boxes) return 0;
    if (!FMEnsureTextMetrics(s)) return 0;
    const int ascent = std::abs(CGIScaleDPtoLPY(s->context, s->textMetrics.tmAscent));
    const int descent = std::abs(CGIScaleDPtoLPY(s->context, s->textMetrics.tmDescent));
    for (int i = 0; i < count; ++i) {
        int32_t w = 0;
        if (!FMGetCharWidths(font, &codes[i], 1, &w)) return 0;
        boxes[i].zero = 0;
        boxes[i].width = w;
        // A raised font reaches higher and a lowered one deeper, so a shift of 500 adds 500 to the
        // ascent and leaves the descent as it is.
        boxes[i].ascent = ascent + (s->baselineShift[1] > 0 ? s->baselineShift[1] : 0);
        boxes[i].descent = descent + (s->baselineShift[1] < 0 ? -s->baselineShift[1] : 0);
    }
    return 1;
}

// ---- Kerning ----

int FMReadKernTable(int kind, CGIContext *ctx, int count, KERNINGPAIR *pairs) {
    if (!ctx) return 0;
    // With a null array GDI returns the number of pairs, which is how FMLoadKernPairs learns how
    // much room to make.
    if (kind == 1) return static_cast<int>(GetKerningPairsA(ctx->hdc, static_cast<DWORD>(count), pairs));
    if (kind == 0) {
        if (!pairs) {
            // The extended metrics' pair count (etmKernPairs, at byte 52 of the 56 asked for).
            uint8_t etm[56] = {};
            WORD want = sizeof etm;
            if (Escape(ctx->hdc, 256, sizeof want, reinterpret_cast<LPCSTR>(&want), etm) <= 0) return 0;
            return etm[52] | (etm[53] << 8);
        }
        std::vector<uint8_t> raw(static_cast<size_t>(count) * 4);
        const int got = Escape(ctx->hdc, 258, 0, nullptr, raw.data());
        if (got <= 0) return 0;
        const int n = std::min(count, got);
        // Each raw entry is four bytes: the two codes, then a signed 16-bit amount with its low
        // byte first. The bytes F6 FF thus give -10; without the cast to int16_t they would read
        // as 65526.
        for (int i = 0; i < n; ++i) {
            pairs[i].wFirst = raw[i * 4];
            pairs[i].wSecond = raw[i * 4 + 1];
            pairs[i].iKernAmount = static_cast<int16_t>(raw[i * 4 + 2] | (raw[i * 4 + 3] << 8));
        }
        return n;
    }
    return 0;
}

// Orders by the first code, then the second, packed into one 32-bit key. FindKern searches by the
// same key, so the two must change together.
void FMSortKernPairsStable(KernEntry *entries, int count) {
    std::stable_sort(entries, entries + count, [](const KernEntry &a, const KernEntry &b) {
        return (static_cast<uint32_t>(a.first) << 16 | a.second) < (static_cast<uint32_t>(b.first) << 16 | b.second);
    });
}

namespace {

// Loads the font's pairs once. Having none is remembered like a successful load, whereas a failed
// read or allocation leaves the flag clear for another try.
int FMLoadKernPairs(FontSlot *s) {
    if (s->slotFlags & SLOT_KERNING) return 1;
    const int count = (s->faceKind == 0 || s->faceKind == 1) ? FMReadKernTable(s->faceKind, s->context, 0, nullptr) : 0;
    if (count <= 0) {
        s->slotFlags |= SLOT_KERNING;
        s->kernPairCount = 0;
        return 1;
    }
    // The device hands out all its pairs; read them all, then keep the first 8187.
    std::vector<KERNINGPAIR> all(static_cast<size_t>(count));
    const int got = FMReadKernTable(s->faceKind, s->context, count, all.data());
    const int kept = std::min(count, static_cast<int>(FM_MAX_KERN_PAIRS));
    MemHandle h = 0;
    KernEntry *entries = nullptr;
    if (got <= 0 || !MemAllocLock(&h, &entries, static_cast<uint32_t>(kept) * sizeof(KernEntry))) {
        if (h) MemFree(h);
        return 0;
    }
    // The device may deliver fewer pairs than it announced, so only those actually received are
    // copied and counted.
    const int filled = std::min(got, kept);
    for (int i = 0; i < filled; ++i) {
        entries[i].first = all[static_cast<size_t>(i)].wFirst;
        entries[i].second = all[static_cast<size_t>(i)].wSecond;
        entries[i].amount = all[static_cast<size_t>(i)].iKernAmount;
    }
    // Pairs can come unsorted and repeated: a stable sort keeps the first of equal keys first,
    // the one a scan from the start would find.
    FMSortKernPairsStable(entries, filled);
    // The slot owns the block from here on, and the pointer stays usable until FMFreeSlotData
    // frees the handle.
    s->kernHandle = h;
    s->kernPairs = entries;
    s->kernPairCount = filled;
    s->slotFlags |= SLOT_KERNING | SLOT_KERNING_SORTED;
    return 1;
}

// Returns 1 and the amount in device units when the pair is listed. In a sorted table the halving
// stops at the first entry not below the key, so of several equal pairs the first one is found.
// For codes 65 and 86 the key is 65 * 65536 + 86 = 4259926.
int FindKern(const FontSlot *s, uint16_t first, uint16_t second, int32_t *amount) {
    if (!s->kernPairs || s->kernPairCount <= 0) return 0;
    const uint32_t key = static_cast<uint32_t>(first) << 16 | second;
    if (s->slotFlags & SLOT_KERNING_SORTED) {
        int lo = 0, hi = s->kernPairCount;
        while (lo < hi) {  // first entry not below the key
            const int mid = (lo + hi) / 2;
            const KernEntry &e = s->kernPairs[mid];
            if ((static_cast<uint32_t>(e.first) << 16 | e.second) < key)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo < s->kernPairCount && s->kernPairs[lo].first == first && s->kernPairs[lo].second == second) {
            *amount = s->kernPairs[lo].amount;
            return 1;
        }
        return 0;
    }
    for (int i = 0; i < s->kernPairCount; ++i)
        if (s->kernPairs[i].first == first && s->kernPairs[i].second == second) {
            *amount = s->kernPairs[i].amount;
            return 1;
        }
    return 0;
}

}  // namespace

// The result is the whole step from the first character to the second, not the kerning alone: a
// width of 600 with kerning of -40 gives 560. A pair that is not listed gives just the width.
int FMGetKernPair(FontHandle font, uint16_t first, uint16_t second, int32_t *result) {
    FontSlot *s = FMSlotOf(font);
    if (!s || !result) return 0;
    int32_t width = 0;
    const int measured = FMGetCharWidths(font, &first, 1, &width);
    if (!measured) {
        *result = 0;
        return 0;
    }
    FontSlot *pairsOf = s;
    bool mixed = false;
    if (((s->styleWord >> FM_CAPITALS_SHIFT) & 3) == 3) {
        // In small capitals two reduced letters take their kerning from the smaller font. A
        // reduced letter beside a full-size one gets none, since no single font's table covers
        // such a pair.
        const int a = FMIsSmallCapsLower(first), b = FMIsSmallCapsLower(second);
        if (a != b) mixed = true;
        if (!mixed && a) {
            pairsOf = FMSlotOf(s->linkedFont);
            if (!pairsOf) return 0;
        }
    }
    int32_t amount = 0;
    if (!mixed) {
        FMLoadKernPairs(pairsOf);
        int32_t device = 0;
        // The table is in device units; the amount is turned into logical units and then corrected
        // by the width factor, to match the width it is added to.
        if (FindKern(pairsOf, first, second, &device)) amount = CGIScaleDPtoLPX(pairsOf->context, device);
    }
    if (s->widthFactor != 1.0) amount = static_cast<int32_t>(amount * s->widthFactor);
    *result = width + amount;
    return measured;
}

// For each character, gives the distance from the start of its word to its end, kerning with the
// next one included. Spaces and control codes get 0 and start a new word. Widths 600, 600, space,
// 500 with -40 between the first two give 560, 1160, 0, 500.
int FMGetKernOffsets(FontHandle font, const uint16_t *codes, int count, int32_t *offsets) {
    if (!FMSlotOf(font) || !codes || !offsets) return 0;
    auto visible = [](uint16_t c) { return (c & 0xFF) > 32; };
    int32_t pos = 0;
    for (int i = 0; i < count; ++i) {
        if (!visible(codes[i])) {
            offsets[i] = 0;
            pos = 0;
            continue;
        }
        if (i == 0 || !visible(codes[i - 1])) pos = 0;
        int32_t step = 0;
        int ok;
        // The last character of a word has no neighbour to kern with, so its bare width is the
        // step.
        if (i + 1 < count && visible(codes[i + 1]))
            ok = FMGetKernPair(font, codes[i], codes[i + 1], &step);
        else
            ok = FMGetCharWidths(font, &codes[i], 1, &step);
        pos += step;
        offsets[i] = pos;
        if (!ok) return 0;
    }
    return 1;
}

// Face substitution and the font mapper's session: FMfntsubst.cpp and FMfntmatch.cpp.

// ---- Character-code strings ----

int FMCodeStrLen(const uint16_t *codes) {
    // A null string counts as empty.
    if (!codes) return 0;
    int n = 0;
    while (codes[n]) ++n;
    return n;
}

int FMCodeStrCmp(const uint16_t *a, const uint16_t *b) {
    // A null string compares like an empty one: two nulls are equal, and null against an empty
    // string also gives 0, because the other string's first code is its terminator.
    if (!a && !b) return 0;
    if (!a) return -static_cast<int>(b[0]);
    if (!b) return static_cast<int>(a[0]);
    for (;; ++a, ++b) {
        // The terminator takes part in the difference, so a shorter string yields minus the
        // other string's next code.
        if (*a != *b) return static_cast<int>(*a) - static_cast<int>(*b);
        if (*a == 0) return 0;
    }
}
