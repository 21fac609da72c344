// Speed of the glyph rasteriser (first rasterisation and cache hits) against the system's
// own 1-bit glyph bitmaps of the same glyphs, sizes and transform (the inked pixels of both
// printed), and of drawing a run as text against the system's text output of the same run
// at the same advances, both transparent. Prints times and ratios; not a test.
// Run it as: wine $BUILD_DIR/graphics/fonts/fontbench.exe
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "graphics/fonts/FMfntman.h"
#include "graphics/fonts/FMfntpriv.h"
#include "graphics/cgi/cgi.h"
#include "base/base.h"
#include "testsupport/benchorder.h"

namespace {

double Now() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * double(count.QuadPart) / double(frequency.QuadPart);
}

int Quiet(HWND, const char *, const char *, UINT) { return IDOK; }

int FaceIndex(const char *name) {
    FaceInfo info;
    int notFound = 1;
    FMFindFaceByName(name, &info, &notFound);
    return notFound ? -1 : info.faceIndex;
}

}  // namespace

int main() {
    UiSetMessageBoxHook(Quiet);
    if (!FMStartup()) return 1;
    CGIContext *ctx = CGIGetDC(nullptr);
    const int face = FaceIndex("DejaVu Sans");
    const double a = 1, b = 0.3, c = 0, d = 1;
    AffineMatrix skew;
    MtxIdentity(&skew);
    MtxSetLinear(&skew, a, c, b, d);
    const int rounds = 20, size0 = 24, cachedSizes = 4;

    // Fill the cache with other glyphs first, so that every glyph below is rasterised anew.
    for (int s = 0; FMGlyphCacheCount() < 400; ++s) {
        const FontHandle f = FMCreateFont(ctx, face, 0x40, 8 + s, &skew, 0, 0);
        for (uint16_t code = 33; code < 127; ++code) FMRasterizeGlyph(ctx, f, code, nullptr, nullptr, nullptr, nullptr, nullptr);
        FMReleaseFont(f);
    }
    // Both sides start from the font's outline and end with a 1-bit bitmap: the system loads
    // the outline inside GetGlyphOutline, ours fetches it through GetGlyphOutline (GGO_NATIVE)
    // inside FMRasterizeGlyph. The inked pixels of both are counted outside the timing, so
    // that sizes and transform can be seen to agree.
    double cold = 0, system = 0, systemAtCachedSizes = 0;
    long inkOurs = 0, inkSystem = 0;
    std::vector<uint8_t> buffer(1 << 20);
    const MAT2 mat = {{0, 1}, {static_cast<WORD>(c * 65536), 0}, {static_cast<WORD>(b * 65536), 0}, {0, 1}};
    auto systemFont = [](int size) {
        LOGFONTA lf{};
        lf.lfHeight = -size;
        std::strcpy(lf.lfFaceName, "DejaVu Sans");
        return CreateFontIndirectA(&lf);
    };
    // The system's glyph path run once before the timing, as filling the cache ran ours, so
    // that the emulator's first translation of either falls outside the times.
    {
        HFONT font = systemFont(size0 - 1);
        HGDIOBJ old = SelectObject(ctx->hdc, font);
        GLYPHMETRICS gm;
        for (uint16_t code = 33; code < 127; ++code)
            GetGlyphOutlineA(ctx->hdc, code, GGO_BITMAP, &gm, DWORD(buffer.size()), buffer.data(), &mat);
        SelectObject(ctx->hdc, old);
        DeleteObject(font);
    }
    for (int r = 0; r < rounds; ++r) {
        const int size = size0 + r;
        testsupport::BenchSides(
            [&] {
                const FontHandle f = FMCreateFont(ctx, face, 0x40, size, &skew, 0, 0);
                double t = Now();
                for (uint16_t code = 33; code < 127; ++code)
                    FMRasterizeGlyph(ctx, f, code, nullptr, nullptr, nullptr, nullptr, nullptr);
                cold += Now() - t;
                for (uint16_t code = 33; code < 127; ++code) {
                    int w = 0, h = 0;
                    const uint8_t *bits = nullptr;
                    if (!FMRasterizeGlyph(ctx, f, code, &w, &h, nullptr, nullptr, &bits)) continue;
                    const int rowBytes = (w + 15) / 16 * 2;  // a 0 bit is ink
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x)
                            inkOurs += !(bits[y * rowBytes + x / 8] & (0x80 >> (x % 8)));
                }
                FMReleaseFont(f);
            },
            [&] {
                HFONT font = systemFont(size);
                HGDIOBJ old = SelectObject(ctx->hdc, font);
                GLYPHMETRICS gm;
                const double t = Now();
                for (uint16_t code = 33; code < 127; ++code)
                    GetGlyphOutlineA(ctx->hdc, code, GGO_BITMAP, &gm, DWORD(buffer.size()), buffer.data(),
                                     &mat);
                const double spent = Now() - t;
                system += spent;
                if (r < cachedSizes) systemAtCachedSizes += spent;
                for (uint16_t code = 33; code < 127; ++code) {
                    if (GetGlyphOutlineA(ctx->hdc, code, GGO_BITMAP, &gm, DWORD(buffer.size()), buffer.data(),
                                         &mat) == GDI_ERROR)
                        continue;
                    const int rowBytes = (int(gm.gmBlackBoxX) + 31) / 32 * 4;  // a 1 bit is ink
                    for (int y = 0; y < int(gm.gmBlackBoxY); ++y)
                        for (int x = 0; x < int(gm.gmBlackBoxX); ++x)
                            inkSystem += (buffer[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
                }
                SelectObject(ctx->hdc, old);
                DeleteObject(font);
            });
    }
    // Cache hits at the first sizes above, the cache emptied and filled with just those
    // glyphs; the system has no bitmap cache, so its time at the same sizes is the anchor.
    FMFreeGlyphCache();
    FMInitGlyphCache();
    double cached = 0;
    int hits = 0;
    for (int pass = 0; pass < 6; ++pass)
        for (int r = 0; r < cachedSizes; ++r) {
            const FontHandle f = FMCreateFont(ctx, face, 0x40, size0 + r, &skew, 0, 0);
            const double t = Now();
            for (uint16_t code = 33; code < 127; ++code)
                FMRasterizeGlyph(ctx, f, code, nullptr, nullptr, nullptr, nullptr, nullptr);
            if (pass) {
                cached += Now() - t;
                hits += 94;
            }
            FMReleaseFont(f);
        }
    const int glyphs = rounds * 94;
    std::printf("rasterise cold %.4f ms/glyph, cached %.4f ms/glyph, system GGO_BITMAP %.4f ms/glyph\n",
                cold / glyphs, cached / hits, system / glyphs);
    std::printf("cached sizes %d to %d: system GGO_BITMAP at them %.4f ms/glyph\n", size0, size0 + cachedSizes - 1,
                systemAtCachedSizes / (cachedSizes * 94));
    std::printf("ink pixels: ours %ld, system %ld\n", inkOurs, inkSystem);
    std::printf("ratio cold/system %.2f, cached/system at the same sizes %.2f\n", cold / system,
                (cached / hits) / (systemAtCachedSizes / (cachedSizes * 94)));

    // A run drawn as text against the system's text output of the same run.
    const char text[] = "The quick brown fox jumps over the lazy dog 0123456789";
    const int n = int(std::strlen(text));
    const FontHandle f = FMCreateFont(ctx, face, 0x40, 18, nullptr, 0, 0);
    std::vector<uint16_t> codes(text, text + n);
    std::vector<int32_t> widths(n), positions;
    std::vector<INT> dx(n);
    FMGetCharWidths(f, codes.data(), n, widths.data());
    int x = 0;
    for (int i = 0; i < n; ++i) {
        positions.push_back(x);
        positions.push_back(100);
        dx[i] = widths[i];
        x += widths[i];
    }
    const int repeats = 2000;
    // Both draw black glyphs on a transparent background at the same positions.
    SelectObject(ctx->hdc, GetStockObject(BLACK_BRUSH));
    SetTextColor(ctx->hdc, RGB(0, 0, 0));
    SetBkMode(ctx->hdc, TRANSPARENT);
    double ours = 0, theirs = 0;
    testsupport::BenchSides(
        [&] {
            SetTextAlign(ctx->hdc, TA_TOP | TA_LEFT);
            const double t = Now();
            for (int i = 0; i < repeats; ++i) FMDrawChars(f, n, codes.data(), positions.data());
            ours = Now() - t;
        },
        [&] {
            SetTextAlign(ctx->hdc, TA_BASELINE);
            const double t = Now();
            for (int i = 0; i < repeats; ++i) ExtTextOutA(ctx->hdc, 0, 100, 0, nullptr, text, n, dx.data());
            theirs = Now() - t;
        });
    std::printf("draw run %.4f ms, system text %.4f ms, ratio %.2f\n", ours / repeats, theirs / repeats, ours / theirs);
    FMReleaseFont(f);
    CGIReleaseDC(nullptr, ctx);
    FMShutdown();
    return 0;
}
