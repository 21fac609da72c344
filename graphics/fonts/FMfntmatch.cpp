// Font-match lists and the font manager's session with the font mapper. The mapper opens on
// the first resolution or lookup and stays open until shut-down; its list of available
// faces is built once per opened mapper, request and result lists live until the match list
// is freed.
#include "graphics/fonts/FMfntmatch.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "graphics/fonts/FMfntpriv.h"
#include "base/base.h"
#include "graphics/fonts/fmap.h"

namespace {

// Null while no mapper is open. The three lists below are freed through this handle, so they have
// to go before it is closed.
FMapHandle g_mapper;
ChunkList *g_available;
ChunkList *g_mapperRequests;
ChunkList *g_mapperResults;

// KindBits(3) is 0xC, the whole two-bit field; it doubles as the mask that clears the old kind
// before a new one is stored.
uint32_t KindBits(int kind) { return static_cast<uint32_t>(kind) << REQ_KIND_SHIFT; }

// Clearing the lowest set bit must leave nothing: 0x40 & 0x3F is 0, so plain passes, while 0xC0
// (weight 400 upright and italic) leaves 0x80 and fails. Zero fails too, and bits 18-31 play no
// part.
bool IsSingleStyle(uint32_t style) {
    const uint32_t bits = style & FM_STYLE_BITS;  // all 18 style bits, weight 900 included
    return bits && !(bits & (bits - 1));
}

// Returns at once when the mapper is already open. A failed open leaves the handle null, so the
// next call tries again.
int FMOpenMapper() {
    if (g_mapper) return 1;
    char dir[MAX_PATH] = "";
    CfgGetCustomDir(dir, sizeof dir);
    char path[MAX_PATH + 32];
    // The two strings are joined as they are; a path separator has to come from one of them.
    std::snprintf(path, sizeof path, "%s%s", dir, LoadStr(IDS_FM_MATCH_TABLE_FILE));
    if (FMapOpen(&g_mapper, path) != FMAP_OK) {
        g_mapper = nullptr;
        return 0;
    }
    // Has to follow the open, since the notification does nothing while g_mapper is null. It also
    // delivers a default face chosen before the mapper existed.
    FMNotifyMapperDefault();
    return 1;
}

// Opens the mapper as a side effect; it stays open even when it reports matching as disabled.
int FMIsMatchingEnabled() { return FMOpenMapper() && FMapIsEnabled(g_mapper); }

// These lists are shared by all match lists. Dropping them loses no answer, because
// FMReadMapperResult has copied the results into the requests by then.
void FMFreeMapperLists() {
    if (g_mapper) {
        if (g_mapperRequests) FMapFreeList(g_mapper, g_mapperRequests);
        if (g_mapperResults) FMapFreeList(g_mapper, g_mapperResults);
    }
    g_mapperRequests = g_mapperResults = nullptr;
}

// Also clears a partly built list after a failure; otherwise the next FMCollectAvailableFaces
// would take it for a complete one.
void FMDropAvailableFaces() {
    if (g_mapper && g_available) FMapFreeList(g_mapper, g_available);
    g_available = nullptr;
}

struct CollectState {
    bool ok = true;
};

// Adds one mapper entry per style bit, so a face offering 0x1040 is entered twice, under two
// styled names.
int FMAddAvailableFaceProc(FaceInfo *info, void *data) {
    CollectState *state = static_cast<CollectState *>(data);
    if (!(info->infoFlags & INFO_USABLE)) return 1;
    for (uint32_t bit = 0x1; bit <= 0x20000; bit <<= 1) {
        if (!(info->styleMask & bit)) continue;
        char name[FMAP_NAME_SIZE];
        FMBuildStyledFaceName(info->faceIndex, bit, name, sizeof name);
        const int code = FMMapperCodeFromStyle(bit) | ((info->faceKind & 3) << 6);
        // Low half the face index, high half the style code with the face kind in its bits 6-7.
        // Face 12 in weight 400 italic (0x80) has code 0x25; with kind 1 that becomes 0x65 and the
        // value 0x0065000C. FMReadMapperResult takes it apart again.
        const uint32_t value = static_cast<uint32_t>(info->faceIndex & 0xFFFF) | (static_cast<uint32_t>(code) << 16);
        if (FMapAddEntry(g_mapper, &g_available, FMAP_TAG_NAME, name, FMAP_TAG_VALUE, &value, FMAP_TAG_END) !=
            FMAP_OK) {
            state->ok = false;
            return 0;
        }
    }
    return 1;
}

// Every usable text face with each style it offers; false disables matching for this call.
bool FMCollectAvailableFaces() {
    // Changes to the face list after this point reach the mapper only once FMCloseMapper has
    // dropped the list.
    if (g_available) return true;
    CollectState state;
    FMEnumFaces(FMAddAvailableFaceProc, &state, 0);
    // A face list without a usable style adds nothing and leaves g_available null, which counts as
    // failure just like an entry that could not be added.
    if (!state.ok || !g_available) {
        FMDropAvailableFaces();
        return false;
    }
    return true;
}

// The name is uninitialised until found is true.
struct GdiFace {
    bool found = false;
    char name[LF_FACESIZE];
    uint32_t style = 0;
};

int CALLBACK FMQueryGdiFaceProc(const LOGFONTA *lf, const TEXTMETRICA *, DWORD, LPARAM data) {
    GdiFace *face = reinterpret_cast<GdiFace *>(data);
    std::memcpy(face->name, lf->lfFaceName, LF_FACESIZE);
    face->name[LF_FACESIZE - 1] = 0;
    face->style = FMStyleFromLogFont(lf);
    face->found = true;
    return 0;  // the first font is enough
}

// The first font the graphics interface enumerates for the name on the screen.
bool FMQueryGdiFace(const char *name, GdiFace *out) {
    // DEFAULT_CHARSET lets fonts of any character set answer for the name. A request name may have
    // 63 characters, but only the first 31 fit here.
    LOGFONTA lf = {};
    lf.lfCharSet = DEFAULT_CHARSET;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", name);
    HDC dc = GetDC(nullptr);
    if (!dc) return false;
    // The enumeration calls back before it returns, so found is final when the context is
    // released.
    EnumFontFamiliesExA(dc, &lf, reinterpret_cast<FONTENUMPROCA>(FMQueryGdiFaceProc), reinterpret_cast<LPARAM>(out), 0);
    ReleaseDC(nullptr, dc);
    return out->found;
}

// The face whose name equals the name (letter case ignored) when it offers the style.
bool FMFindFaceWithStyle(const char *name, uint32_t style, int *face) {
    // A style word with several weight or slant bits, or with none, cannot be an exact match.
    if (!IsSingleStyle(style)) return false;
    const int count = FMGetFaceCount();
    for (int i = 0; i < count; ++i) {
        FaceInfo info;
        if (!FMGetFaceInfo(i, &info) || _stricmp(info.faceName, name) != 0) continue;
        // The first face of that name decides: without the style the search ends here, and the
        // caller's face stays untouched.
        if (!(info.styleMask & style & FM_STYLE_BITS)) return false;
        *face = i;
        return true;
    }
    return false;
}

// Overwrites face, style and kind together, so a request never pairs the default face with the
// kind of an earlier outcome.
void FMSetRequestDefault(FontMatchRequest *r) {
    int face = -1;
    uint32_t style = FM_STYLE_PLAIN;
    FMGetDefaultFace(&face, &style);
    r->resultFace = face;
    r->resultStyle = style;
    r->requestFlags = (r->requestFlags & ~KindBits(3)) | KindBits(MATCH_DEFAULT);
}

// Queues a request under its styled name, the form in which the available faces were entered; a
// request without a style goes in under its bare name.
bool FMAddMapperRequest(const FontMatchRequest *r, int index) {
    char name[FMAP_NAME_SIZE];
    std::snprintf(name, sizeof name, "%s", r->faceName);
    if (r->requestFlags & REQ_HAS_STYLE) {
        char suffix[32];
        const int code = FMMapperCodeFromStyle(r->style);
        PanGetStyleSuffix(code & 0x1F, (code >> 5) & 1, suffix, sizeof suffix);
        std::strncat(name, suffix, sizeof name - std::strlen(name) - 1);
    }
    // The request's position in the match list travels as the entry's value and is how
    // FMReadMapperResult finds the request again.
    const uint32_t value = static_cast<uint32_t>(index);
    const int result =
        (r->requestFlags & REQ_HAS_PANOSE)
            ? FMapAddEntry(g_mapper, &g_mapperRequests, FMAP_TAG_NAME, name, FMAP_TAG_PANOSE, r->panose,
                           FMAP_TAG_VALUE, &value, FMAP_TAG_END)
            : FMapAddEntry(g_mapper, &g_mapperRequests, FMAP_TAG_NAME, name, FMAP_TAG_VALUE, &value, FMAP_TAG_END);
    return result == FMAP_OK;
}

// Copies the mapper's answers into the requests. The walk follows the index each call returns and
// ends when that is negative or the call fails.
void FMReadMapperResult(FontMatchList *list) {
    int index = 0;
    while (index >= 0) {
        uint32_t request = 0xFFFFFFFFu, matched = 0;  // untouched for a missing entry
        int16_t kind = 0;
        const int next = FMapGetEntry(g_mapper, g_mapperResults, index, FMAP_TAG_VALUE, &request, FMAP_TAG_MATCHED,
                                      &matched, FMAP_TAG_KIND, &kind, FMAP_TAG_END);
        if (next == FMAP_FAILED) break;
        // The initial 0xFFFFFFFF fails the size test, so an entry without a value is skipped.
        // Testing for -1 keeps the first answer when a request turns up twice.
        if (request < list->requests.size() && list->requests[request]->resultFace == -1) {
            FontMatchRequest *r = list->requests[request];
            if (matched == 0xFFFFFFFFu) {
                FMSetRequestDefault(r);
            } else {
                int face = static_cast<int>(matched & 0xFFFF);
                // Undoes the packing of FMAddAvailableFaceProc: from 0x0065000C come face 12 and
                // code 0x65, whose kind bits are ignored, giving 0x80. Bits 18-31 come from the
                // requested style.
                uint32_t style = FMStyleFromMapperCode(static_cast<int>(matched >> 16), r->style);
                // Both kinds store a face, but FMGetMatchResult returns 1 for MATCH_MAPPED and 0
                // for MATCH_TABLE_DEFAULT.
                const int k = (kind == 4 || kind == 5) ? MATCH_TABLE_DEFAULT : MATCH_MAPPED;
                // The index comes back from the mapper, so it is checked against the current face
                // count before use.
                if (face >= FMGetFaceCount()) {
                    FMSetRequestDefault(r);
                } else {
                    FMResolveFaceStyle(face, &style);
                    r->resultFace = face;
                    r->resultStyle = style;
                    r->requestFlags = (r->requestFlags & ~KindBits(3)) | KindBits(k);
                }
            }
        }
        index = next;
    }
}

}  // namespace

// ---- Mapper session ----

int FMIsMapperOpen() { return g_mapper != nullptr; }

// Order matters: the lists are freed through the open handle, then the mapper is closed and the
// handle cleared. Does nothing when no mapper is open; a later resolution opens a new one.
void FMCloseMapper() {
    FMFreeMapperLists();
    FMDropAvailableFaces();
    if (g_mapper) FMapClose(g_mapper, FMAP_SAVE_IF_MODIFIED);
    g_mapper = nullptr;
}

// Without an open mapper nothing is sent; FMOpenMapper calls this again once there is one.
void FMNotifyMapperDefault() {
    if (!g_mapper) return;
    int face = -1;
    uint32_t style = FM_STYLE_PLAIN;
    FMGetDefaultFace(&face, &style);
    char name[FMAP_NAME_SIZE];
    if (FMBuildStyledFaceName(face, style, name, sizeof name)) FMapSetDefaultFace(name);
}

// ---- Styles and names ----

int FMMapperCodeFromStyle(uint32_t style) {
    // Indexed by style bit / 2, because each weight owns an upright and an italic bit.
    static const int kClass[9] = {2, 3, 4, 5, 6, 7, 8, 9, 10};  // weights 100 .. 900
    const uint32_t bits = style & FM_STYLE_BITS;
    int weightClass = 5;
    if (bits) {
        // The lowest set bit gives the weight: 0x2000 is bit 13, 13 / 2 = 6, class 8, and with the
        // slant the code is 0x28. The loop ends because bits is not zero here.
        int k = 0;
        while (!(bits & (1u << k))) ++k;
        weightClass = kClass[k / 2];
    }
    return weightClass | ((bits & FM_STYLE_ITALIC_BITS) ? 0x20 : 0);
}

// The reverse: 0x28 is class 8 with slant, bit 2 * 6 + 1 = 13, so 0x2000. A class outside 2-10
// falls back to weight 400, keeping the slant.
uint32_t FMStyleFromMapperCode(int code, uint32_t style) {
    const int weightClass = code & 0x1F, slant = (code >> 5) & 1;
    uint32_t bit = slant ? 0x80u : 0x40u;
    if (weightClass >= 2 && weightClass <= 10) bit = 1u << (2 * (weightClass - 2) + slant);
    return (style & ~FM_STYLE_BITS) | bit;
}

// Returns 0 when the face is unknown or the buffer unusable. A name too long is cut to fit, and
// the length returned is that of the cut text.
int FMBuildStyledFaceName(int face, uint32_t style, char *buffer, int size) {
    FaceInfo info;
    if (!buffer || size <= 0 || !FMGetFaceInfo(face, &info)) return 0;
    const int code = FMMapperCodeFromStyle(style);
    char suffix[32];
    PanGetStyleSuffix(code & 0x1F, (code >> 5) & 1, suffix, sizeof suffix);
    std::snprintf(buffer, static_cast<size_t>(size), "%s%s", info.faceName, suffix);
    return static_cast<int>(std::strlen(buffer));
}

// ---- Match lists ----

FontMatchList *FMCreateMatchList() { return new (std::nothrow) FontMatchList(); }

int FMAddMatchRequest(FontMatchList *list, const char *faceName, const uint32_t *style, const uint8_t *panose) {
    if (!list || !faceName) return -1;
    for (size_t i = 0; i < list->requests.size(); ++i) {
        const FontMatchRequest *r = list->requests[i];
        // Compares the 63 characters a request can store, so a longer name still finds its
        // shortened copy. Unlike the face list search, letter case counts.
        if (std::strncmp(r->faceName, faceName, sizeof r->faceName - 1) != 0) continue;
        const bool hasStyle = (r->requestFlags & REQ_HAS_STYLE) != 0;
        // A reused request keeps its own PANOSE number, and the one passed now is ignored. It may
        // also be resolved already.
        if ((hasStyle && style && r->style == *style) || (!hasStyle && !style)) return static_cast<int>(i);
    }
    // The parentheses zero the record, so flags and style start at 0 and only what the caller
    // supplied is marked present.
    FontMatchRequest *r = new (std::nothrow) FontMatchRequest();
    if (!r) return -1;
    std::snprintf(r->faceName, sizeof r->faceName, "%s", faceName);
    if (style) {
        r->style = *style;
        r->requestFlags |= REQ_HAS_STYLE;
    }
    if (panose) {
        std::memcpy(r->panose, panose, FM_MATCH_BYTES);
        r->requestFlags |= REQ_HAS_PANOSE;
    }
    r->resultFace = -1;
    // The list owns the request only after push_back succeeds; if that throws, it is deleted here.
    try {
        list->requests.push_back(r);
    } catch (...) {
        delete r;
        return -1;
    }
    return static_cast<int>(list->requests.size() - 1);
}

// Works in three passes: exact names are settled directly, the rest go to the mapper in one batch,
// then whatever is still open gets the default face. Without a usable mapper the exact names still
// resolve.
int FMResolveMatchList(FontMatchList *list, int noDialog, HWND parent) {
    if (!list) return 0;
    bool enabled = FMIsMatchingEnabled() != 0;
    bool added = false;
    FMFreeMapperLists();
    for (size_t i = 0; i < list->requests.size(); ++i) {
        FontMatchRequest *r = list->requests[i];
        // Answers from an earlier call stand, so a list can be extended and resolved again.
        if (r->resultFace != -1) continue;
        GdiFace gdi;
        const char *name = r->faceName;
        uint32_t style = r->style;
        bool known = (r->requestFlags & REQ_HAS_STYLE) != 0;
        // Without a requested style, the graphics interface supplies both the name and the style
        // to look for. The request itself keeps its original name, which is what the mapper
        // receives.
        if (!known && FMQueryGdiFace(r->faceName, &gdi)) {
            name = gdi.name;
            style = gdi.style;
            known = true;
        }
        int face = -1;
        if (known && FMFindFaceWithStyle(name, style, &face)) {
            r->resultFace = face;
            r->resultStyle = style;
            r->requestFlags = (r->requestFlags & ~KindBits(3)) | KindBits(MATCH_EXACT);
            continue;
        }
        // The face collection is put off until some request has no exact match. If it fails, this
        // and the remaining requests do without the mapper.
        if (enabled && !FMCollectAvailableFaces()) enabled = false;
        if (enabled && FMAddMapperRequest(r, static_cast<int>(i))) {
            added = true;
            continue;
        }
        FMSetRequestDefault(r);
    }
    if (added) {
        int cancelled = 0;
        g_mapperResults =
            FMapResolve(g_mapper, g_available, g_mapperRequests, parent, 1, noDialog ? 2 : 1, &cancelled);
        // Leaves before the final pass: requests sent to the mapper stay at -1, while exact and
        // default results already stored remain.
        if (cancelled) return -2;
        if (g_mapperResults) FMReadMapperResult(list);
    }
    for (FontMatchRequest *r : list->requests) {
        if (r->resultFace == -1) FMSetRequestDefault(r);
        // Decorations and script position as requested; the style bit as requested when the
        // face offers it.
        if (r->requestFlags & REQ_HAS_STYLE) {
            uint32_t offered = 0;
            const uint32_t wanted = r->style & FM_STYLE_BITS;
            // The mapper may name a style other than the one asked for; when the chosen face
            // offers the requested bit after all, that bit wins.
            const bool keepWanted = IsSingleStyle(wanted) && FMGetFaceStyles(r->resultFace, &offered) &&
                                    (offered & wanted);
            const uint32_t low = keepWanted ? wanted : (r->resultStyle & FM_STYLE_BITS);
            // Bits 29-31 come from the result, 18-28 from the request, 0-17 from low. Asking for
            // 0x08041000 (superscript, underlined, weight 700) on a face offering only 0x40 gives
            // 0x08040040. Running this again on a resolved request changes nothing.
            r->resultStyle = (r->resultStyle & 0xE0000000u) | (r->style & 0x1FFC0000u) | low;
        }
    }
    return 0;
}

// A return of 0 has two meanings: for a bad list or index the outputs are untouched, for a default
// face they are filled in. Either output pointer may be null.
int FMGetMatchResult(FontMatchList *list, int index, int *face, uint32_t *style) {
    if (!list || index < 0 || static_cast<size_t>(index) >= list->requests.size()) return 0;
    const FontMatchRequest *r = list->requests[index];
    if (face) *face = r->resultFace;
    if (style) *style = r->resultStyle;
    const int kind = static_cast<int>((r->requestFlags >> REQ_KIND_SHIFT) & 3);
    return kind == MATCH_EXACT || kind == MATCH_MAPPED;
}

// Accepts null, and even then releases the mapper's request and result lists. The available faces
// are kept for the next match.
void FMFreeMatchList(FontMatchList *list) {
    if (list) {
        for (FontMatchRequest *r : list->requests) delete r;
        delete list;
    }
    FMFreeMapperLists();
}

int FMMatchFaceName(const char *faceName, const uint32_t *style, const uint8_t *panose, int *face,
                    uint32_t *styleOut, void *reserved) {
    (void)reserved;
    FontMatchList *list = FMCreateMatchList();
    if (!list) return 0;
    const int index = FMAddMatchRequest(list, faceName, style, panose);
    const int resolved = index >= 0 ? FMResolveMatchList(list, 1, nullptr) : -1;
    // A default face is also delivered, with a return of 1, so the return value does not tell
    // whether the name was matched.
    if (index >= 0) FMGetMatchResult(list, index, face, styleOut);
    FMFreeMatchList(list);
    return resolved == 0;
}

int FMMatchFaceNameStyle(const char *faceName, uint32_t style, int *face, uint32_t *styleOut, int *exact) {
    FontMatchList *list = FMCreateMatchList();
    if (!list) return 0;
    const int index = FMAddMatchRequest(list, faceName, &style, nullptr);
    const int resolved = index >= 0 ? FMResolveMatchList(list, 1, nullptr) : -1;
    if (index >= 0) FMGetMatchResult(list, index, face, styleOut);
    // Has to be read before the list is freed, since the kind lives in the request.
    if (exact)
        *exact = index >= 0 && ((list->requests[index]->requestFlags >> REQ_KIND_SHIFT) & 3) == MATCH_EXACT;
    FMFreeMatchList(list);
    return resolved == 0;
}

int FMLookupFontMatch(int face, uint32_t style, uint8_t match[FM_MATCH_BYTES]) {
    if (!match) return 0;
    // Filled in first, so that a failure on the next steps still leaves the caller a defined
    // number.
    FMapGetNoFitPanose(match);
    char name[FMAP_NAME_SIZE];
    if (!FMBuildStyledFaceName(face, style, name, sizeof name) || !FMOpenMapper()) return 0;
    // The call writes into match, so the no-fit number is restored when it does not deliver all
    // ten bytes.
    if (FMapGetPanose(g_mapper, 2, name, match) != FM_MATCH_BYTES) {
        FMapGetNoFitPanose(match);
        return 0;
    }
    static const uint8_t kNoFit[FM_MATCH_BYTES] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    // A complete number of ten 1s counts as nothing known and returns 0.
    return std::memcmp(match, kNoFit, FM_MATCH_BYTES) != 0;
}
