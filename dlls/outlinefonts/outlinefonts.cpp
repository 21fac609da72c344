// The program's own outline-font service, installed beside the server: the entry points the
// font manager and the PostScript font download call, answered from the graphics interface.
// It serves the faces and styles its face table names (see LookUpFace) that the system also
// has; outlines and boxes come from GetGlyphOutline of the face selected in the context, made
// at an em of 1024 pixels and transformed by the caller's matrix. It links none of the
// program's libraries.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

typedef BOOL(CALLBACK *PointProc)(const int32_t *point, void *data);
typedef BOOL(CALLBACK *CurveProc)(const int32_t *p1, const int32_t *p2, const int32_t *p3, void *data);
typedef BOOL(CALLBACK *CloseProc)(void *data);

const int kEm = 1024;

struct FaceQuery {
    const char *face;
    LONG weight;
    BYTE italic;
    bool found;
    bool outline;
};

int CALLBACK FindStyle(const LOGFONTA *lf, const TEXTMETRICA *, DWORD type, LPARAM data) {
    FaceQuery *q = reinterpret_cast<FaceQuery *>(data);
    if (lf->lfWeight == q->weight && (lf->lfItalic != 0) == (q->italic != 0)) {
        q->found = true;
        q->outline = (type & TRUETYPE_FONTTYPE) != 0;
    }
    return 1;
}

FIXED Fixed(double v) {
    const int32_t f = static_cast<int32_t>(v * 65536.0);
    FIXED r;
    r.value = static_cast<short>(f >> 16);
    r.fract = static_cast<WORD>(f & 0xFFFF);
    return r;
}

// The caller's matrix (16.16 a, c, b, d) over an em of kEm pixels, for GetGlyphOutline.
MAT2 ToMat2(const int32_t *m, bool unflip) {
    const double s = 65536.0 * kEm;
    const double a = m[0] / s, c = m[1] / s, b = m[2] / s, d = m[3] / s;
    MAT2 mat;
    mat.eM11 = Fixed(a);
    mat.eM12 = Fixed(unflip ? -c : c);
    mat.eM21 = Fixed(b);
    mat.eM22 = Fixed(unflip ? -d : d);
    return mat;
}

// Selects a kEm-pixel font of the face selected in the context; returns the previous one.
HGDIOBJ SelectEmFont(HDC dc, HFONT *made) {
    LOGFONTA lf{};
    GetObjectA(GetCurrentObject(dc, OBJ_FONT), sizeof lf, &lf);
    lf.lfHeight = -kEm;
    lf.lfWidth = 0;
    lf.lfEscapement = lf.lfOrientation = 0;
    *made = CreateFontIndirectA(&lf);
    return SelectObject(dc, *made);
}

int32_t Fx(const FIXED &f) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(f.value)) << 16 | f.fract); }

int32_t TwoThirds(int32_t from, int32_t to) { return static_cast<int32_t>(from + (int64_t(to) - from) * 2 / 3); }

}  // namespace

// The face table: the file NORVA_TYPE1_FACES names, else faces.tab beside this library; one
// face and style a line as "face name|style index|PostScript name|font file" (style 0
// regular, 1 italic, 2 bold, 3 bold italic; the last two fields may be empty). A face not in
// it answers -223.
namespace {

#pragma pack(push, 1)
struct FaceRecord {
    char faceName[32];
    uint16_t styleIndex;
};
#pragma pack(pop)

const int kNotInstalled = -223;

HMODULE ThisLibrary() {
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&ThisLibrary), &self);
    return self;
}

bool TablePath(char *path, DWORD size) {
    const DWORD n = GetEnvironmentVariableA("NORVA_TYPE1_FACES", path, size);
    if (n && n < size) return true;
    const DWORD len = GetModuleFileNameA(ThisLibrary(), path, size);
    if (!len || len >= size) return false;
    char *slash = std::strrchr(path, '\\');
    if (!slash || static_cast<DWORD>(slash - path) + 11 > size) return false;
    lstrcpyA(slash + 1, "faces.tab");
    return true;
}

int LookUpFace(const FaceRecord *face, int field, char *out) {
    char table[MAX_PATH];
    if (!face || !out || !TablePath(table, sizeof table)) return kNotInstalled;
    char wanted[33];
    lstrcpynA(wanted, face->faceName, sizeof wanted);
    HANDLE file = CreateFileA(table, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return kNotInstalled;
    std::vector<char> text(65536);
    DWORD got = 0;
    ReadFile(file, text.data(), static_cast<DWORD>(text.size() - 1), &got, nullptr);
    CloseHandle(file);
    text[got] = '\0';
    for (char *line = text.data(); line && *line;) {
        char *next = std::strchr(line, '\n');
        if (next) *next++ = '\0';
        char *parts[4] = {line, nullptr, nullptr, nullptr};
        for (int i = 1; i < 4 && parts[i - 1]; ++i) {
            char *bar = std::strchr(parts[i - 1], '|');
            if (bar) *bar++ = '\0';
            parts[i] = bar;
        }
        if (parts[3]) {
            char *cr = std::strchr(parts[3], '\r');
            if (cr) *cr = '\0';
            if (lstrcmpiA(parts[0], wanted) == 0 && atoi(parts[1]) == face->styleIndex) {
                // A face served on screen only has no PostScript font to name.
                if (field > 0 && !*parts[field]) return kNotInstalled;
                lstrcpynA(out, parts[field], MAX_PATH);
                return 0;
            }
        }
        line = next;
    }
    return kNotInstalled;
}

}  // namespace

extern "C" {

// A face and style of the table that the system has at exactly this weight; all of them are
// drawn from outlines.
BOOL WINAPI ServiceFontAvailable(LPCSTR face, int weight, BYTE italic, BYTE, BYTE, BOOL *fromOutline) {
    if (fromOutline) *fromOutline = FALSE;
    if (!face) return FALSE;
    FaceRecord record{};
    lstrcpynA(record.faceName, face, sizeof record.faceName);
    record.styleIndex = static_cast<uint16_t>((weight >= 600 ? 2 : 0) + (italic ? 1 : 0));
    char field[MAX_PATH];
    if (LookUpFace(&record, 0, field) != 0) return FALSE;
    HDC dc = GetDC(nullptr);
    LOGFONTA lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpynA(lf.lfFaceName, face, LF_FACESIZE);
    FaceQuery q{face, weight, italic, false, false};
    EnumFontFamiliesExA(dc, &lf, reinterpret_cast<FONTENUMPROCA>(FindStyle), reinterpret_cast<LPARAM>(&q), 0);
    ReleaseDC(nullptr, dc);
    if (fromOutline) *fromOutline = q.outline;
    return q.found;
}

// Every font of this service is made from outlines at exact widths already: there is no
// bitmap to pass over and no width to correct, so both requests hold as asked.
int WINAPI ServiceForceCreate(void) { return 1; }
int WINAPI ServiceForceExactWidth(void) { return 1; }

HFONT WINAPI ServiceSelectObject(HDC dc, HFONT font, int) { return static_cast<HFONT>(SelectObject(dc, font)); }

// Box of the text at (x, y) in device pixels, y down (the caller's matrix is flipped); with
// show, the glyphs are drawn there in black.
int WINAPI ServiceBBoxShowText(HDC dc, int x, int y, UINT, const RECT *, LPCSTR text, int count, const INT *,
                            const int32_t *matrix, int show, RECT *box) {
    HFONT em = nullptr;
    HGDIOBJ old = SelectEmFont(dc, &em);
    const MAT2 mat = ToMat2(matrix, true);
    RECT all{0, 0, 0, 0};
    bool any = false;
    int penX = x, penY = y;
    for (int i = 0; i < count; ++i) {
        GLYPHMETRICS gm;
        const UINT code = static_cast<BYTE>(text[i]);
        const DWORD size = GetGlyphOutlineA(dc, code, GGO_BITMAP, &gm, 0, nullptr, &mat);
        if (size == GDI_ERROR) continue;
        const RECT r{penX + gm.gmptGlyphOrigin.x, penY - gm.gmptGlyphOrigin.y,
                     penX + gm.gmptGlyphOrigin.x + static_cast<LONG>(gm.gmBlackBoxX),
                     penY - gm.gmptGlyphOrigin.y + static_cast<LONG>(gm.gmBlackBoxY)};
        if (size && show) {
            std::vector<uint8_t> bits(size);
            GetGlyphOutlineA(dc, code, GGO_BITMAP, &gm, size, bits.data(), &mat);
            const int w = static_cast<int>(gm.gmBlackBoxX), h = static_cast<int>(gm.gmBlackBoxY);
            const int row32 = (w + 31) / 32 * 4, row16 = (w + 15) / 16 * 2;
            std::vector<uint8_t> packed(static_cast<size_t>(row16 * h));
            for (int r2 = 0; r2 < h; ++r2) std::memcpy(&packed[r2 * row16], &bits[r2 * row32], row16);
            HBITMAP glyph = CreateBitmap(w, h, 1, 1, packed.data());
            HDC mem = CreateCompatibleDC(dc);
            HGDIOBJ oldBmp = SelectObject(mem, glyph);
            SetTextColor(dc, RGB(0, 0, 0));
            SetBkColor(dc, RGB(255, 255, 255));
            BitBlt(dc, r.left, r.top, w, h, mem, 0, 0, 0x220326);  // ink where the glyph's bit is 1
            SelectObject(mem, oldBmp);
            DeleteDC(mem);
            DeleteObject(glyph);
        }
        if (size) {
            if (!any) all = r;
            all.left = r.left < all.left ? r.left : all.left;
            all.top = r.top < all.top ? r.top : all.top;
            all.right = r.right > all.right ? r.right : all.right;
            all.bottom = r.bottom > all.bottom ? r.bottom : all.bottom;
            any = true;
        }
        penX += gm.gmCellIncX;
        penY -= gm.gmCellIncY;
    }
    SelectObject(dc, old);
    DeleteObject(em);
    if (box) *box = all;
    return 1;
}

// The character's outline under the matrix, y up, in 16.16 points; quadratic segments come as
// cubics. 0 on success, as the service answers.
int WINAPI ServiceGetOutline(HDC dc, char code, const int32_t *matrix, PointProc moveTo, PointProc lineTo,
                          CurveProc curveTo, CloseProc closePath, void *data) {
    HFONT em = nullptr;
    HGDIOBJ old = SelectEmFont(dc, &em);
    const MAT2 mat = ToMat2(matrix, false);
    GLYPHMETRICS gm;
    const UINT c = static_cast<BYTE>(code);
    const DWORD size = GetGlyphOutlineA(dc, c, GGO_NATIVE | GGO_UNHINTED, &gm, 0, nullptr, &mat);
    int result = 1;
    if (size != GDI_ERROR) {
        std::vector<uint8_t> b(size ? size : 1);
        if (size) GetGlyphOutlineA(dc, c, GGO_NATIVE | GGO_UNHINTED, &gm, size, b.data(), &mat);
        result = 0;
        for (DWORD pos = 0; pos + sizeof(TTPOLYGONHEADER) <= size;) {
            const TTPOLYGONHEADER *h = reinterpret_cast<const TTPOLYGONHEADER *>(&b[pos]);
            int32_t cur[2] = {Fx(h->pfxStart.x), Fx(h->pfxStart.y)};
            moveTo(cur, data);
            for (DWORD q = pos + sizeof(TTPOLYGONHEADER); q < pos + h->cb;) {
                const TTPOLYCURVE *curve = reinterpret_cast<const TTPOLYCURVE *>(&b[q]);
                for (int i = 0; i < curve->cpfx; ++i) {
                    const int32_t p[2] = {Fx(curve->apfx[i].x), Fx(curve->apfx[i].y)};
                    if (curve->wType == TT_PRIM_LINE) {
                        lineTo(p, data);
                        cur[0] = p[0], cur[1] = p[1];
                    } else if (i + 1 < curve->cpfx) {
                        const int32_t n[2] = {Fx(curve->apfx[i + 1].x), Fx(curve->apfx[i + 1].y)};
                        int32_t end[2] = {n[0], n[1]};
                        if (i + 2 < curve->cpfx) {
                            end[0] = static_cast<int32_t>(p[0] + (int64_t(n[0]) - p[0]) / 2);
                            end[1] = static_cast<int32_t>(p[1] + (int64_t(n[1]) - p[1]) / 2);
                        }
                        const int32_t c1[2] = {TwoThirds(cur[0], p[0]), TwoThirds(cur[1], p[1])};
                        const int32_t c2[2] = {TwoThirds(end[0], p[0]), TwoThirds(end[1], p[1])};
                        curveTo(c1, c2, end, data);
                        cur[0] = end[0], cur[1] = end[1];
                    }
                }
                q += 4 + 8 * curve->cpfx;
            }
            closePath(data);
            pos += h->cb;
        }
    }
    SelectObject(dc, old);
    DeleteObject(em);
    return result;
}


// The PostScript name (at most 64 characters) of an installed face and style.
int WINAPI ServiceGetPostScriptName(int, const FaceRecord *face, char *name) {
    char found[MAX_PATH];
    const int result = LookUpFace(face, 2, found);
    if (result == 0) lstrcpynA(name, found, 64);
    return result;
}

// The font file of an installed face and style.
int WINAPI ServiceGetFontPaths(int, const FaceRecord *face, char *path) {
    char found[MAX_PATH];
    const int result = LookUpFace(face, 3, found);
    if (result == 0) lstrcpynA(path, found, MAX_PATH);
    return result;
}

}  // extern "C"
