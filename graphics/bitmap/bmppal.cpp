/*
 * Creates, classifies, copies and edits palettes of blue, green, red triples, and answers
 * nearest-colour queries on them. Each new record comes from one zeroing allocator, so it begins
 * black and without a lookup; the standard kinds are then filled from a table of fill functions.
 * The first nearest-colour query attaches a matcher, which the palette owns until it is detached
 * or destroyed. Building a palette runs one of three kernels over a pixel source and pads the
 * entries the kernel left over.
 */
#include "graphics/bitmap/bmppal.h"

#include "graphics/bitmap/bmpalloc.h"
#include "graphics/bitmap/bmpmatcher.h"
#include "graphics/bitmap/bmpstdpal.h"
#include "graphics/bitmap/kernels/bmppalbuild.h"

#include <cstring>

static BmpPalette *NewPalette(int kind, int count)
{
    BmpPalette *palette = static_cast<BmpPalette *>(BmpAlloc(sizeof(BmpPalette)));
    if (!palette)
        return nullptr;
    // Zeroing makes unused entries black and leaves lookup null with lookupKind 0, the state in
    // which BmpPaletteNearest attaches a matcher by itself.
    std::memset(palette, 0, sizeof(BmpPalette));
    palette->kind = static_cast<uint16_t>(kind);
    palette->count = static_cast<int16_t>(count);
    return palette;
}

/* The standard palettes: their size and what fills their entries. */
static const struct {
    int kind, count;
    int (*fill)(uint8_t *triples);
} kStandardPalettes[] = {
    {BMP_PAL_BLACK_WHITE, 2, BmpFillPalette2},
    {BMP_PAL_GREY_RAMP, 256, BmpFillPaletteGrey256},
    {BMP_PAL_STD236, 236, BmpFillPalette236},
    {BMP_PAL_STD16, 16, BmpFillPalette16},
};

BmpPalette *BmpCreatePalette(int kind, int count)
{
    // Standard kinds are matched before count is looked at, which is why BmpCopyStandardEntries
    // can pass a count of 0.
    for (const auto &standard : kStandardPalettes) {
        if (standard.kind != kind)
            continue;
        BmpPalette *palette = NewPalette(kind, standard.count);
        if (palette)
            standard.fill(palette->entries);
        return palette;
    }
    if ((kind == BMP_PAL_GREY || kind == BMP_PAL_COLOUR) && count >= 1 && count <= BMP_PALETTE_MAX)
        return NewPalette(kind, count);
    return nullptr;
}

int BmpDestroyPalette(BmpPalette *palette)
{
    if (!palette)
        return 1;
    BmpPaletteDetachMatcher(palette);
    BmpFree(palette);
    return 1;
}

int BmpGetPaletteKind(const BmpPalette *palette)
{
    return palette ? palette->kind : 0;
}

int BmpGetPaletteCount(const BmpPalette *palette)
{
    return palette ? palette->count : -1;
}

int BmpSetPaletteEntry(BmpPalette *palette, int index, int red, int green, int blue)
{
    // Only the low 16 bits of the index are used, so -1 becomes 65535 and fails the range test
    // instead of addressing memory before the entries.
    unsigned slot = static_cast<uint16_t>(index);
    if (!palette || palette->count < 1 || slot >= static_cast<unsigned>(palette->count))
        return 0;
    uint8_t *t = palette->entries + 3 * slot;
    t[0] = static_cast<uint8_t>(blue);
    t[1] = static_cast<uint8_t>(green);
    t[2] = static_cast<uint8_t>(red);
    return 1;
}

int BmpGetPaletteEntry(const BmpPalette *palette, int *red, int *green, int *blue, int index)
{
    unsigned slot = static_cast<uint16_t>(index);
    if (!palette || palette->count < 1 || slot >= static_cast<unsigned>(palette->count))
        return 0;
    const uint8_t *t = palette->entries + 3 * slot;
    if (blue)
        *blue = t[0];
    if (green)
        *green = t[1];
    if (red)
        *red = t[2];
    return 1;
}

static bool IsGrey(const uint8_t *t)
{
    return t[0] == t[1] && t[1] == t[2];
}

// Works the kind out again from the entries alone and changes nothing else. With two entries only
// black then white earns BMP_PAL_BLACK_WHITE; white then black is BMP_PAL_GREY.
int BmpPaletteClassify(BmpPalette *palette)
{
    if (!palette)
        return 0;
    int count = palette->count;
    const uint8_t *e = palette->entries;
    if (count == 2) {
        if (IsGrey(e) && IsGrey(e + 3))
            palette->kind = (e[0] == 0 && e[3] == 255) ? BMP_PAL_BLACK_WHITE : BMP_PAL_GREY;
        else
            palette->kind = BMP_PAL_COLOUR;
        return 1;
    }
    bool allGrey = true, ramp = true;
    for (int i = 0; i < count; ++i) {
        if (!IsGrey(e + 3 * i)) {
            allGrey = false;
            break;
        }
        if (e[3 * i] != i)
            ramp = false;
    }
    if (allGrey) {
        palette->kind = ramp ? BMP_PAL_GREY_RAMP : BMP_PAL_GREY;
        return 1;
    }
    // The standard tables are generated and compared only when the count fits; one differing byte
    // makes the palette BMP_PAL_COLOUR.
    uint8_t standard[BMP_PALETTE_MAX * 3];
    if (count == 236 && BmpFillPalette236(standard) && std::memcmp(e, standard, 236 * 3) == 0)
        palette->kind = BMP_PAL_STD236;
    else if (count == 16 && BmpFillPalette16(standard) && std::memcmp(e, standard, 16 * 3) == 0)
        palette->kind = BMP_PAL_STD16;
    else
        palette->kind = BMP_PAL_COLOUR;
    return 1;
}

// The matcher is not copied: the new palette starts without one, so the two records never share an
// owned pointer.
BmpPalette *BmpCopyPalette(const BmpPalette *palette)
{
    if (!palette || palette->count < 1 || palette->count > BMP_PALETTE_MAX)
        return nullptr;
    BmpPalette *copy = NewPalette(palette->kind, palette->count);
    if (copy)
        std::memcpy(copy->entries, palette->entries, 3 * palette->count);
    return copy;
}

int BmpPaletteAttachMatcher(BmpPalette *palette, int lookupKind)
{
    if (!palette || lookupKind != 1)
        return 0;
    // The new matcher is made before the old one is dropped, so a failed creation leaves the
    // palette with the lookup it had.
    BmpMatcher *matcher = BmpMatcherCreateDefault(palette->count);
    if (!matcher)
        return 0;
    BmpPaletteDetachMatcher(palette);
    palette->lookup = matcher;
    palette->lookupKind = 1;
    return 1;
}

int BmpPaletteDetachMatcher(BmpPalette *palette)
{
    if (!palette)
        return 0;
    if (palette->lookup)
        BmpMatcherDestroy(palette->lookup);
    palette->lookup = nullptr;
    palette->lookupKind = 0;
    return 1;
}

int BmpPaletteResetMatcher(BmpPalette *palette)
{
    if (!palette || palette->lookupKind != 1 || !palette->lookup)
        return 0;
    return BmpMatcherReset(palette->lookup);
}

int BmpPaletteNearest(BmpPalette *palette, int red, int green, int blue)
{
    if (!palette)
        return 0;
    if ((palette->lookupKind != 1 || !palette->lookup) && !BmpPaletteAttachMatcher(palette, 1))
        return 0;
    return BmpMatcherNearest(palette->lookup, red, green, blue, palette->entries);
}

// With entries null nothing is copied, but the count is still returned: n = 300 with BMP_PAL_STD16
// gives 16.
int BmpCopyStandardEntries(uint8_t *entries, int n, int kind)
{
    if (n < 1)
        return n;
    BmpPalette *standard = BmpCreatePalette(kind, 0);
    if (!standard)
        return 0;
    int copied = n < standard->count ? n : standard->count;
    if (entries)
        std::memcpy(entries, standard->entries, 3 * copied);
    BmpDestroyPalette(standard);
    return copied;
}

void BmpPaletteFillUp(BmpPalette *palette, int produced)
{
    int count = palette->count;
    uint8_t standard[BMP_PALETTE_MAX * 3];
    BmpFillPalette236(standard);
    int next = produced;
    // With produced = 10 and count = 256, the 236 standard entries fill slots 10 to 245 and greys
    // 0 to 9 fill slots 246 to 255.
    for (int s = 0; s < 236 && next < count; ++s, ++next)
        std::memcpy(palette->entries + 3 * next, standard + 3 * s, 3);
    for (int v = 0; next < count; ++v, ++next)
        std::memset(palette->entries + 3 * next, v, 3);
}

BmpPalette *BmpBuildPalette(BmpPixelSource *source, int method, int count)
{
    if (!source || count < 1 || count > BMP_PALETTE_MAX)
        return nullptr;
    int (*kernel)(BmpPixelSource *, uint8_t *, int) = nullptr;
    switch (method) {
    case 0: kernel = BmpPalBoxSplit; break;
    case 1: kernel = BmpPalColourTree; break;
    case 2: kernel = BmpPalPopularity; break;
    default: return nullptr;
    }
    BmpPalette *palette = BmpCreatePalette(BMP_PAL_COLOUR, count);
    if (!palette)
        return nullptr;
    int produced = kernel(source, palette->entries, count);
    // A kernel that yields nothing counts as a failure, so the palette made for it is freed here
    // and the caller gets null.
    if (produced <= 0) {
        BmpDestroyPalette(palette);
        return nullptr;
    }
    if (produced < count)
        BmpPaletteFillUp(palette, produced);
    return palette;
}
