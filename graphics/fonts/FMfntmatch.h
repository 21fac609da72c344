/* Font-match lists: many requested face names resolved at once, exact names first and the
   rest through the font mapper (font-matching table, PANOSE matching and its dialog); the
   PANOSE number of a face of the face list as the mapper knows it. */
#ifndef NORVA_GRAPHICS_FONTS_FMFNTMATCH_H
#define NORVA_GRAPHICS_FONTS_FMFNTMATCH_H

#include <windows.h>

#include <cstdint>
#include <vector>

constexpr int FM_MATCH_BYTES = 10;

enum : uint32_t {
    REQ_HAS_STYLE = 0x1,
    REQ_HAS_PANOSE = 0x2,
    REQ_KIND_SHIFT = 2,  // match kind in bits 2-3
};

enum FMMatchKind { MATCH_EXACT = 0, MATCH_MAPPED = 1, MATCH_DEFAULT = 2, MATCH_TABLE_DEFAULT = 3 };

struct FontMatchRequest {
    uint32_t requestFlags;
    char faceName[64];
    uint32_t style;  // 0 when the request has none
    uint8_t panose[12];
    int32_t resultFace;  // -1 while unresolved
    uint32_t resultStyle;
};

struct FontMatchList {
    std::vector<FontMatchRequest *> requests;
};

FontMatchList *FMCreateMatchList();
/* Index of the request: an existing one of the same name is reused when both have equal
   styles or neither has one; -1 on failure. */
int FMAddMatchRequest(FontMatchList *list, const char *faceName, const uint32_t *style, const uint8_t *panose);
/* 0, or -2 when the user cancelled the mapper's dialog. */
int FMResolveMatchList(FontMatchList *list, int noDialog, HWND parent);
/* 1 for an exact or mapped result, 0 for a default face. */
int FMGetMatchResult(FontMatchList *list, int index, int *face, uint32_t *style);
void FMFreeMatchList(FontMatchList *list);
/* One request resolved without dialog; 1 when the resolution returned 0. */
int FMMatchFaceName(const char *faceName, const uint32_t *style, const uint8_t *panose, int *face,
                    uint32_t *styleOut, void *reserved);
/* One request of a name and style resolved without dialog; exact receives 1 when the face
   list had the name with that style. 1 when the resolution returned 0. */
int FMMatchFaceNameStyle(const char *faceName, uint32_t style, int *face, uint32_t *styleOut, int *exact);

/* The PANOSE number of the face's styled name from the mapper; 1 when something is known,
   else 0 with match set to the all-no-fit number. */
int FMLookupFontMatch(int face, uint32_t style, uint8_t match[FM_MATCH_BYTES]);

/* Weight class (2-10, 5 for plain) and slant (bit 5) of a style word; the reverse keeps bits
   18-31 of the style it updates. */
int FMMapperCodeFromStyle(uint32_t style);
uint32_t FMStyleFromMapperCode(int code, uint32_t style);
/* The face name followed by the style suffix of the style; its length. */
int FMBuildStyledFaceName(int face, uint32_t style, char *buffer, int size);
/* Whether the font mapper is open (it opens on the first resolution or lookup). */
int FMIsMapperOpen();

#endif
