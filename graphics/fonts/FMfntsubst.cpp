// Face substitution for single requests and the multi-byte code-string conversions.
#include "graphics/fonts/FMfntsubst.h"

#include <cstdlib>
#include <cstring>

#include "graphics/fonts/FMfntpriv.h"

namespace {

// The faces standing for the seven roles; each is looked up once at start-up, an unknown
// name giving the default face and its styles.
const char *const kFallbackNames[FM_FALLBACK_COUNT] = {
    "DejaVu Sans Light", "Liberation Sans", "DejaVu Sans", "Liberation Serif",
    "Liberation Mono",   "DejaVu Serif",    "DejaVu Sans Condensed",
};

struct Fallback {
    int face;
    uint32_t styles;
};
Fallback g_fallbacks[FM_FALLBACK_COUNT];

// The face the graphics interface draws a request in on the screen.
bool RealisedFace(HDC dc, const LOGFONTA &request, char face[LF_FACESIZE]) {
    face[0] = 0;
    HFONT font = CreateFontIndirectA(&request);
    if (!font) return false;
    HGDIOBJ old = SelectObject(dc, font);
    const bool ok = GetTextFaceA(dc, LF_FACESIZE, face) > 0;
    SelectObject(dc, old);
    DeleteObject(font);
    return ok;
}

// The listed face the graphics interface puts in for the name itself (the System font's
// stand-in, a name its own substitutes know), told from the face it gives any unknown name
// of the family by asking once more without a name. The request's metrics come from the
// graphics interface's font, so its glyphs must be that face's too.
bool PlatformStandIn(const LOGFONTA &request, int *face, uint32_t *mask) {
    if (!request.lfFaceName[0]) return false;
    HDC dc = GetDC(nullptr);
    if (!dc) return false;
    LOGFONTA unnamed = request;
    unnamed.lfFaceName[0] = 0;
    char named[LF_FACESIZE], generic[LF_FACESIZE];
    const bool differs = RealisedFace(dc, request, named) && RealisedFace(dc, unnamed, generic) &&
                         std::strcmp(named, generic) != 0;
    ReleaseDC(nullptr, dc);
    return differs && FMLookupFaceByName(named, face, mask);
}

}  // namespace

const char *FMFallbackFaceName(int role) {
    return role >= 0 && role < FM_FALLBACK_COUNT ? kFallbackNames[role] : nullptr;
}

int FMGetFallbackFace(int role, int *face, uint32_t *styles) {
    if (role < 0 || role >= FM_FALLBACK_COUNT) return 0;
    if (face) *face = g_fallbacks[role].face;
    if (styles) *styles = g_fallbacks[role].styles;
    return 1;
}

int FMLoadFallbackFaces() {
    for (int i = 0; i < FM_FALLBACK_COUNT; ++i)
        FMLookupFaceByName(kFallbackNames[i], &g_fallbacks[i].face, &g_fallbacks[i].styles);
    return 1;
}

uint32_t FMChooseWeightStyle(uint32_t mask, int weight, int italic) {
    if (weight < 100 || weight > 900 || weight % 100 != 0) return FM_STYLE_PLAIN;
    for (int w = weight; w >= 100; w -= 100) {
        const uint32_t bit = 1u << (2 * (w / 100 - 1) + (italic ? 1 : 0));
        if (mask & bit) return bit;
    }
    return FM_STYLE_PLAIN;
}

int FMSubstituteFaceName(CGIContext *ctx, LOGFONTA *request, int reg, int *face, uint32_t *style, int *found) {
    int f = -1;
    uint32_t s = FM_STYLE_PLAIN;
    int isFound = 0;
    if (request) {
        if (!reg) {
            char substitute[33] = "";
            GetProfileStringA("FontSubstitutes", request->lfFaceName, "", substitute, sizeof substitute);
            if (substitute[0]) {
                std::strncpy(request->lfFaceName, substitute, LF_FACESIZE - 1);
                request->lfFaceName[LF_FACESIZE - 1] = 0;
            }
        }
        const int weight = request->lfWeight, italic = request->lfItalic ? 1 : 0;
        uint32_t mask = 0;
        isFound = FMLookupFaceByName(request->lfFaceName, &f, &mask);
        if (isFound) {
            s = FMChooseWeightStyle(mask, weight, italic);
        } else if (reg) {
            FMRealizeFont(ctx, &f, 0, 0, nullptr, 0, 0, request, 1, 0);
            s = FMStyleFromLogFont(request);
        } else if (PlatformStandIn(*request, &f, &mask)) {
            s = FMChooseWeightStyle(mask, weight, italic);
        } else {
            int role = FM_FALLBACK_SANS, w = weight;
            switch (request->lfPitchAndFamily & 0xF0) {
            case FF_ROMAN: role = FM_FALLBACK_ROMAN; break;
            case FF_SWISS:
                if (weight == 0) {
                    w = 400;
                } else if (weight <= 300) {
                    role = FM_FALLBACK_LIGHT_SANS;
                    w = 400;
                } else if (weight >= 800) {
                    role = FM_FALLBACK_BLACK_SANS;
                    w = 400;
                }
                break;
            case FF_MODERN: role = FM_FALLBACK_MODERN; break;
            case FF_SCRIPT: role = FM_FALLBACK_SCRIPT; break;
            case FF_DECORATIVE: role = FM_FALLBACK_DECORATIVE; break;
            default: w = 400; break;
            }
            f = g_fallbacks[role].face;
            s = FMChooseWeightStyle(g_fallbacks[role].styles, w, italic);
        }
        if (request->lfUnderline) s = (s & ~0x180000u) | FM_STYLE_UNDERLINE;
        if (request->lfStrikeOut) s = (s & ~0x6000000u) | FM_STYLE_STRIKEOUT;
    }
    if (face) *face = f;
    if (style) *style = s;
    if (found) *found = isFound;
    return 1;
}

FontHandle FMCreateFontIndirect(CGIContext *ctx, const LOGFONTA *request, int callerFlag) {
    if (!request) return 0;
    LOGFONTA copy = *request;
    int face = -1, found = 0;
    uint32_t style = FM_STYLE_PLAIN;
    FMSubstituteFaceName(ctx, &copy, 0, &face, &style, &found);
    const int size = std::abs(static_cast<int>(copy.lfHeight));
    // Requests carry the escapement in tenths of a degree, rotations are millionths.
    const int rotation = 360000000 - static_cast<int>(copy.lfEscapement) * 100000;
    if (found) return FMCreateFont(ctx, face, style, size, &g_fmIdentity, rotation, callerFlag);
    return FMRealizeFont(ctx, &face, style, size, &g_fmIdentity, rotation, callerFlag, &copy, 0, 0);
}

char *FMCodesToMultiByte(const uint16_t *codes, char *text, int count) {
    if (!codes || !text) return nullptr;
    char *out = text;
    for (int i = 0; (count <= 0 || i < count) && codes[i]; ++i) {
        const uint16_t code = codes[i];
        if (code > 255 && IsDBCSLeadByte(static_cast<BYTE>(code >> 8))) *out++ = static_cast<char>(code >> 8);
        *out++ = static_cast<char>(code & 0xFF);
    }
    *out = 0;
    return text;
}

uint16_t *FMMultiByteToCodes(const char *text, uint16_t *codes) {
    if (!text || !codes) return nullptr;
    uint16_t *out = codes;
    // A lead byte and its trail are one character (CharNextA's step); any other byte is one.
    for (const char *p = text; *p;) {
        const BYTE lead = static_cast<BYTE>(*p);
        if (IsDBCSLeadByte(lead) && p[1]) {
            *out++ = static_cast<uint16_t>(lead << 8 | static_cast<BYTE>(p[1]));
            p += 2;
        } else {
            *out++ = lead;
            ++p;
        }
    }
    *out = 0;
    return codes;
}
