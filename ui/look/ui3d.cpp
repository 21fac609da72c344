/*
 * Draws buttons, arrows and bitmaps in the current system colours. A set is a key list: key 0
 * holds the module and the colours last seen, the other keys hold bitmaps loaded on demand.
 * Drawing a bitmap goes through GetBitmap, which drops stale bitmaps and calls LoadMappedBitmap
 * for a missing one, and then either through DrawResolved or a plain blit. Two memory device
 * contexts and a dither brush are shared by the open sets and counted by look3d_users. Ui3DInit
 * must therefore come before the bitmap calls, and Ui3DTerm once for each successful start; frames
 * and glyphs need no set.
 */
#include "ui/look/ui3d.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ui/look/uilook.h"
#include "base/base.h"

namespace {

// Shared by all sets while at least one is open.
int look3d_users = 0;
HDC look3d_image_dc = nullptr;  // holds the bitmap being drawn
HDC look3d_mask_dc = nullptr;   // holds a monochrome mask of the target size
// Checkerboard of face and highlight colour for checked images. It may be null when its creation
// failed, in which case DrawResolved leaves the dithering out.
HBRUSH look3d_dither = nullptr;

// The order is that of Ui3DSetHeader::colours, and the loops over it count to six. It covers the
// target colours of both fixed maps below, so a change to one of those makes GetBitmap reload.
constexpr int kSetColours[6] = {COLOR_BTNTEXT,      COLOR_BTNSHADOW, COLOR_BTNFACE,
                                COLOR_BTNHIGHLIGHT, COLOR_HIGHLIGHT, COLOR_WINDOW};

// Both codes leave the destination as it is on the other mask colour. They rely on mask bits
// arriving as pure black and white, which DrawResolved arranges through the text and background
// colours.
constexpr DWORD kRopThroughMaskKeep = 0xB8074A;   // pattern where the mask is black
constexpr DWORD kRopThroughMaskPaint = 0xE20746;  // pattern where the mask is white

// A colour of a bitmap's colour table (0x00RRGGBB) and the system colour it becomes.
struct ColourMapEntry {
    uint32_t colour;
    int sysColour;
};
const ColourMapEntry kStandardMap[] = {
    {0x000000, COLOR_BTNTEXT},
    {0x808080, COLOR_BTNSHADOW},
    {0xc0c0c0, COLOR_BTNFACE},
    {0xffffff, COLOR_BTNHIGHLIGHT},
};
const ColourMapEntry kSecondMap[] = {
    {0x800000, COLOR_HIGHLIGHT},
    {0x800080, COLOR_WINDOW},
};
struct ColourMap {
    const ColourMapEntry *entries;
    int count;
};
constexpr ColourMap kStandard = {kStandardMap, 4};
constexpr ColourMap kSecond = {kSecondMap, 2};
// Recolouring stops after this many colour-table entries, even in a 256 colour bitmap.
constexpr int kMappedEntries = 16;

COLORREF Sys(int index) { return UiSysColor(index); }

// Compares what the display can show, not the colours asked for: with few colours, a dark shadow
// and the text may come out the same.
bool CannotTellShadow(HDC dc) {
    return GetNearestColor(dc, Sys(COLOR_BTNSHADOW)) == GetNearestColor(dc, Sys(COLOR_BTNTEXT));
}

// A disabled checked state is drawn as pressed.
uint32_t Normalize(uint32_t flags) {
    // After this, UI3D_DISABLED and UI3D_CHECKED do not occur together. The button still looks
    // pushed in, but is neither shaded nor dithered. Running it twice gives the same result.
    if ((flags & (UI3D_DISABLED | UI3D_CHECKED)) == (UI3D_DISABLED | UI3D_CHECKED))
        flags = (flags & ~UI3D_CHECKED) | UI3D_PRESSED;
    return flags;
}

// Checked faces are shaded unless flat or the display would show the shadow as
// the text colour.
bool ShadesChecked(HDC dc, uint32_t flags) {
    return (flags & UI3D_CHECKED) && !(flags & UI3D_FLAT) && !CannotTellShadow(dc);
}

// An opaque ExtTextOutA without text fills the rectangle with the background colour and so needs
// no brush. It leaves that background colour set in dc, which is why the drawing functions save
// and restore it. An empty or negative size draws nothing.
void FillSolid(HDC dc, int x, int y, int width, int height, COLORREF colour) {
    if (width <= 0 || height <= 0) return;
    SetBkColor(dc, colour);
    RECT r = {x, y, x + width, y + height};
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

HBRUSH MakeDitherBrush(void) {
    // A packed DIB as CreateDIBPatternBrushPt expects it: header, colour table and rows directly
    // after one another. A row of 8 one-bit pixels is padded to 32 bits, hence one uint32_t for
    // each row.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[2];
        uint32_t rows[8];
    } dib = {};
    dib.header.biSize = sizeof dib.header;
    dib.header.biWidth = 8;
    dib.header.biHeight = 8;
    dib.header.biPlanes = 1;
    dib.header.biBitCount = 1;
    dib.header.biCompression = BI_RGB;
    COLORREF face = Sys(COLOR_BTNFACE), highlight = Sys(COLOR_BTNHIGHLIGHT);
    dib.colours[0] = {GetBValue(face), GetGValue(face), GetRValue(face), 0};
    dib.colours[1] = {GetBValue(highlight), GetGValue(highlight), GetRValue(highlight), 0};
    // The lowest byte holds the 8 pixels of the row. It is 0xaa in even rows and 0x55 in odd ones,
    // so neighbouring pixels differ both ways and make a checkerboard.
    for (int i = 0; i < 8; i++) dib.rows[i] = i % 2 == 0 ? 0x5555aaaa : 0xaaaa5555;
    return CreateDIBPatternBrushPt(&dib, DIB_RGB_COLORS);
}

void RemakeDitherBrush(void) {
    if (look3d_dither) DeleteObject(look3d_dither);
    look3d_dither = MakeDitherBrush();
}

void EndUse(void) {
    // Returns while other sets are still open, and also on a call with no use left, so the count
    // does not go below zero.
    if (look3d_users <= 0 || --look3d_users > 0) return;
    if (look3d_image_dc) DeleteDC(look3d_image_dc);
    if (look3d_mask_dc) DeleteDC(look3d_mask_dc);
    if (look3d_dither) DeleteObject(look3d_dither);
    // The cleared handles also act as a flag: GetBitmap and DrawResolved give up when their device
    // context is null.
    look3d_image_dc = look3d_mask_dc = nullptr;
    look3d_dither = nullptr;
}

/* ---- Bitmap set ---- */

// Keys of the set's cached bitmaps (every key but 0).
std::vector<uint32_t> BitmapKeys(MemHandle set) {
    // The keys are copied out first, so callers can change the list while they walk through the
    // result.
    std::vector<uint32_t> keys;
    KeyListEnum(
        set,
        [](void *, uint32_t key, uint32_t, void *user) -> int {
            if (key != 0) static_cast<std::vector<uint32_t> *>(user)->push_back(key);
            return 1;
        },
        &keys);
    return keys;
}

HBITMAP CachedBitmap(MemHandle set, uint32_t key) {
    HBITMAP bitmap = nullptr;
    // Null stands both for a key that is missing and for one whose stored handle was set to null
    // by a colour change. GetBitmap loads the bitmap again in either case.
    if (KeyListGet(set, key, &bitmap, sizeof bitmap) != static_cast<int32_t>(sizeof bitmap)) return nullptr;
    return bitmap;
}

// Colour-table value (0x00RRGGBB) of a system colour.
uint32_t TableColour(int sysColour) {
    // A COLORREF has red in its low byte, a colour table has blue there. RGB(200, 100, 50) is
    // 0x003264C8 as a COLORREF and becomes 0x00C86432.
    COLORREF c = Sys(sysColour);
    return (static_cast<uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

// A screen-compatible bitmap made from the bitmap resource `name` of `module`,
// its colour table recoloured through `map`. The resource is checked against its
// own size throughout: the colour table is as long as the header says (a short
// table is neither read past nor taken to be 2 ^ bit count entries long).
HBITMAP LoadMappedBitmap(HINSTANCE module, const char *name, const ColourMap &map) {
    HRSRC resource = FindResourceA(module, name, reinterpret_cast<LPCSTR>(RT_BITMAP));
    if (!resource) return nullptr;
    HGLOBAL loaded = LoadResource(module, resource);
    const uint8_t *data = loaded ? static_cast<const uint8_t *>(LockResource(loaded)) : nullptr;
    DWORD size = SizeofResource(module, resource);
    // The size is checked before the header is copied, as a shorter resource would be read past
    // its end.
    if (!data || size < sizeof(BITMAPINFOHEADER)) return nullptr;

    BITMAPINFOHEADER header;
    memcpy(&header, data, sizeof header);
    // INT32_MIN is refused because its positive counterpart, 2147483648 rows, would not fit the
    // int passed to GDI below.
    if (header.biSize < sizeof header || header.biSize > size || header.biWidth <= 0 ||
        header.biHeight == 0 || header.biHeight == INT32_MIN || header.biPlanes != 1)
        return nullptr;
    int bits = header.biBitCount;
    uint64_t width = static_cast<uint64_t>(header.biWidth);
    // A negative height marks a bitmap stored from the top row down; its absolute value is the
    // number of rows.
    uint64_t height = header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight) : header.biHeight;
    uint64_t maskBytes = 0, imageBytes = 0;
    switch (header.biCompression) {
        case BI_RGB:
            if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return nullptr;
            // Rows are padded to 32 bits: 17 pixels of 4 bits are 68 bits, (68 + 31) / 32 = 3
            // words, so 12 bytes.
            imageBytes = (width * bits + 31) / 32 * 4 * height;
            break;
        case BI_BITFIELDS:
            if (bits != 16 && bits != 32) return nullptr;
            // With the plain 40 byte header, three 4 byte colour masks follow it. Longer headers
            // contain the masks themselves.
            if (header.biSize == sizeof header) maskBytes = 12;
            imageBytes = (width * bits + 31) / 32 * 4 * height;
            break;
        case BI_RLE8:
        case BI_RLE4:
            // Run-length bitmaps cannot be stored top-down, and their size cannot be worked out
            // from width and height, so biSizeImage is taken. A zero there is refused further
            // down.
            if (bits != (header.biCompression == BI_RLE8 ? 8 : 4) || header.biHeight < 0) return nullptr;
            imageBytes = header.biSizeImage;
            break;
        default:
            return nullptr;
    }
    // No stated count means a full table up to 8 bits and no table above that.
    uint64_t entries = header.biClrUsed ? header.biClrUsed : (bits <= 8 ? 1u << bits : 0);
    uint64_t tableOffset = header.biSize + maskBytes;
    uint64_t bitsOffset = tableOffset + 4 * entries;
    // For a 32 x 32 bitmap of 4 bits with a 40 byte header and no stated count, the table starts
    // at 40, the pixels at 40 + 4 * 16 = 104, and 104 + 512 = 616 bytes are needed.
    if (imageBytes == 0 || bitsOffset + imageBytes > size) return nullptr;

    // Resource memory belongs to the module and must not be written, so the table is recoloured in
    // a copy.
    std::vector<uint8_t> copy(data, data + size);
    uint32_t *table = reinterpret_cast<uint32_t *>(copy.data() + tableOffset);
    uint64_t mapped = std::min<uint64_t>(entries, kMappedEntries);
    for (uint64_t i = 0; i < mapped; i++) {
        for (int m = 0; m < map.count; m++) {
            // The top byte of an entry is not part of the colour and is ignored. The break after a
            // match keeps a new colour from being mapped again, for example when black has just
            // become white.
            if ((table[i] & 0xffffff) == map.entries[m].colour) {
                table[i] = TableColour(map.entries[m].sysColour);
                break;
            }
        }
    }

    HDC screen = GetDC(nullptr);
    if (!screen) return nullptr;
    // Made from the screen because a fresh memory device context holds a monochrome bitmap, and a
    // bitmap compatible with it would be monochrome too.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, static_cast<int>(width), static_cast<int>(height));
    ReleaseDC(nullptr, screen);
    if (!bitmap) return nullptr;
    HGDIOBJ old = SelectObject(look3d_image_dc, bitmap);
    int drawn = StretchDIBits(look3d_image_dc, 0, 0, static_cast<int>(width), static_cast<int>(height), 0, 0,
                              static_cast<int>(width), static_cast<int>(height), copy.data() + bitsOffset,
                              reinterpret_cast<const BITMAPINFO *>(copy.data()), DIB_RGB_COLORS, SRCCOPY);
    SelectObject(look3d_image_dc, old);
    // A bitmap whose pixels were not drawn is deleted here, so it does not reach the set's cache.
    if (drawn == 0 || drawn == static_cast<int>(GDI_ERROR)) {
        DeleteObject(bitmap);
        return nullptr;
    }
    return bitmap;
}

// The set's bitmap under `key`, loaded when missing (by `name`, or by the key as a
// resource id when name is null). A change of the system colours since the set
// last looked drops every cached bitmap first, so that all are made again.
HBITMAP GetBitmap(MemHandle set, uint32_t key, const char *name, const ColourMap &map) {
    // Key 0 is refused because it holds the header. The image device context is null while no set
    // is open.
    if (!set || key == 0 || !look3d_image_dc) return nullptr;
    Ui3DSetHeader header;
    if (KeyListGet(set, 0, &header, sizeof header) != static_cast<int32_t>(sizeof header)) return nullptr;
    bool changed = false;
    // There is no early exit, since the loop also brings the six stored colours up to date for the
    // write below.
    for (int i = 0; i < 6; i++) {
        COLORREF now = Sys(kSetColours[i]);
        if (header.colours[i] != now) changed = true;
        header.colours[i] = now;
    }
    if (changed) {
        KeyListSet(set, 0, &header, sizeof header);
        RemakeDitherBrush();
        // The handles are deleted and overwritten with null, while the keys stay in the list. Just
        // the bitmap asked for is loaded again in this call; the others wait for their own next
        // use.
        for (uint32_t k : BitmapKeys(set)) {
            HBITMAP old = CachedBitmap(set, k);
            if (old) DeleteObject(old);
            HBITMAP none = nullptr;
            KeyListSet(set, k, &none, sizeof none);
        }
    }
    // On a hit, name and map play no part: a cached bitmap keeps the colours and the name it was
    // loaded with. Callers that want another map need another key.
    HBITMAP bitmap = CachedBitmap(set, key);
    if (bitmap) return bitmap;
    if (name && !name[0]) return nullptr;  // a window without text names no bitmap
    if (!name) {
        // MAKEINTRESOURCEA keeps 16 bits, so a larger key would quietly name a different resource.
        if (key > 0xffff) return nullptr;  // not a resource id
        name = MAKEINTRESOURCEA(key);
    }
    if (!header.module) return nullptr;
    bitmap = LoadMappedBitmap(header.module, name, map);
    if (!bitmap) return nullptr;
    // If the set does not take the handle, nobody would own the bitmap, so it is deleted and the
    // call fails.
    if (KeyListSet(set, key, &bitmap, sizeof bitmap) != 0) {
        DeleteObject(bitmap);
        return nullptr;
    }
    return bitmap;
}

// The bitmap name a window's text gives: the text and "U"; empty without text.
void NameFromWindow(HWND window, char (&name)[130]) {
    name[0] = '\0';
    if (!window) return;
    // At most 127 characters arrive, since 128 counts the terminator. "U" then lands at index 127
    // at the latest and the new terminator at 128, inside the 130 bytes. A window text "OK" gives
    // "OKU".
    int length = GetWindowTextA(window, name, 128);
    if (length <= 0) {
        name[0] = '\0';
        return;
    }
    name[length] = 'U';
    name[length + 1] = '\0';
}

// The shared brush belongs to someone else. *made is filled just when a brush is created here, and
// the caller deletes that one and resets its variable before the next use.
HBRUSH SharedOrSolid(HBRUSH shared, int sysColour, HBRUSH *made) {
    if (shared) return shared;
    *made = CreateSolidBrush(Sys(sysColour));
    return *made;
}

// Blits the mask onto the rectangle with `brush` as the pattern.
void ThroughMask(HDC dc, int x, int y, int width, int height, HBRUSH brush, DWORD rop) {
    HGDIOBJ old = SelectObject(dc, brush);
    BitBlt(dc, x, y, width, height, look3d_mask_dc, 0, 0, rop);
    SelectObject(dc, old);
}

// Steps 3 to 8 of drawing a bitmap, inside the caller's SaveDC and clipping.
void DrawResolved(HDC dc, const RECT &rect, HBITMAP bitmap, int sx, int sy, int sw, int sh, uint32_t flags) {
    BITMAP info;
    if (!look3d_mask_dc || GetObjectA(bitmap, sizeof info, &info) != sizeof info) return;
    // A source size of 0 means the full width or height of the bitmap.
    if (sw == 0) sw = info.bmWidth;
    if (sh == 0) sh = info.bmHeight;
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (sw <= 0 || sh <= 0 || width <= 0 || height <= 0) return;

    HGDIOBJ oldImage = SelectObject(look3d_image_dc, bitmap);
    HBITMAP doubled = nullptr;
    // The image is doubled when the target has room for twice its size both ways: 16 x 16 is
    // doubled in 32 x 32 but not in 32 x 31, as 31 / 2 = 15. If the larger bitmap cannot be made,
    // it is drawn at its own size.
    if (height / 2 >= sh && width / 2 >= sw) {
        doubled = CreateBitmap(2 * sw, 2 * sh, info.bmPlanes, info.bmBitsPixel, nullptr);
        if (doubled) {
            // The mask device context serves as the target for the stretch here, before the real
            // mask is selected into it.
            HGDIOBJ oldMask = SelectObject(look3d_mask_dc, doubled);
            // COLORONCOLOR does not blend pixels, so the enlarged image keeps the exact face and
            // highlight colours that the masks compare against.
            SetStretchBltMode(look3d_mask_dc, COLORONCOLOR);
            StretchBlt(look3d_mask_dc, 0, 0, 2 * sw, 2 * sh, look3d_image_dc, sx, sy, sw, sh, SRCCOPY);
            SelectObject(look3d_mask_dc, oldMask);
            SelectObject(look3d_image_dc, doubled);
            sx = sy = 0;
            sw *= 2;
            sh *= 2;
        }
    }
    HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr);
    if (!mask) {
        SelectObject(look3d_image_dc, oldImage);
        if (doubled) DeleteObject(doubled);
        return;
    }
    HGDIOBJ oldMask = SelectObject(look3d_mask_dc, mask);
    // Centres the image: 16 x 16 in 24 x 22 gives offsets 4 and 3. A larger image gives negative
    // offsets, and the caller's clipping cuts off the overhang.
    int xo = (width - sw) / 2, yo = (height - sh) / 2;
    // A monochrome source is painted with the target's text colour for 0 bits and its background
    // colour for 1 bits. The two ThroughMask codes need these to be black and white.
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    HBRUSH made = nullptr;

    // White where the image is face or highlight coloured and round the image.
    bool embossMask = false;
    auto makeEmbossMask = [&]() {
        PatBlt(look3d_mask_dc, 0, 0, width, height, WHITENESS);
        // Blitting colour to monochrome turns pixels of the source's background colour white and
        // the rest black. The first pass finds the face pixels, and the second adds the highlight
        // pixels with SRCPAINT. What stays black is the drawn shape.
        SetBkColor(look3d_image_dc, Sys(COLOR_BTNFACE));
        BitBlt(look3d_mask_dc, xo, yo, sw, sh, look3d_image_dc, sx, sy, SRCCOPY);
        SetBkColor(look3d_image_dc, Sys(COLOR_BTNHIGHLIGHT));
        BitBlt(look3d_mask_dc, xo, yo, sw, sh, look3d_image_dc, sx, sy, SRCPAINT);
        embossMask = true;
    };

    if (flags & (UI3D_DISABLED | UI3D_DISABLED_FLAT)) {
        makeEmbossMask();
        if (!(flags & UI3D_DISABLED_FLAT)) {
            // The highlight copy goes down first, one pixel right and down. The shadow copy then
            // covers most of it and leaves an edge that looks engraved; the flat variant has no
            // such edge.
            HBRUSH brush = SharedOrSolid(UiGetHighlightBrush(), COLOR_BTNHIGHLIGHT, &made);
            ThroughMask(dc, rect.left + 1, rect.top + 1, width, height, brush, kRopThroughMaskKeep);
            if (made) DeleteObject(made);
            made = nullptr;
        }
        HBRUSH brush = SharedOrSolid(UiGetShadowBrush(), COLOR_BTNSHADOW, &made);
        ThroughMask(dc, rect.left, rect.top, width, height, brush, kRopThroughMaskKeep);
        if (made) DeleteObject(made);
        made = nullptr;
        // Reached with UI3D_DISABLED_FLAT, as callers normalise the flags. The mask is combined
        // with itself moved by one pixel, so the dither below keeps off the shape and off its
        // offset copy as well.
        if (flags & UI3D_CHECKED)
            BitBlt(look3d_mask_dc, xo + 1, yo + 1, sw - 1, sh - 1, look3d_mask_dc, xo, yo, SRCAND);
    } else {
        BitBlt(dc, rect.left + xo, rect.top + yo, sw, sh, look3d_image_dc, sx, sy, SRCCOPY);
    }

    if (flags & UI3D_CHECKED) {
        // Same condition as ShadesChecked, so the image's background turns the same colour as the
        // button face around it.
        if (!(flags & UI3D_FLAT) && !CannotTellShadow(dc)) {
            // The image's face-coloured parts in the shadow colour.
            PatBlt(look3d_mask_dc, 0, 0, width, height, WHITENESS);
            SetBkColor(look3d_image_dc, Sys(COLOR_BTNFACE));
            // The mask was filled with white first, so the area around the image is shaded along
            // with its face-coloured pixels.
            BitBlt(look3d_mask_dc, xo, yo, sw, sh, look3d_image_dc, sx, sy, SRCCOPY);
            HBRUSH brush = SharedOrSolid(UiGetShadowBrush(), COLOR_BTNSHADOW, &made);
            ThroughMask(dc, rect.left, rect.top, width, height, brush, kRopThroughMaskPaint);
            if (made) DeleteObject(made);
            made = nullptr;
        } else {
            // A mask left by the disabled branch is reused, as it may have been narrowed there.
            // The dither then goes over face, highlight and surroundings and leaves the drawn
            // shape alone.
            if (!embossMask) makeEmbossMask();
            if (look3d_dither)
                ThroughMask(dc, rect.left, rect.top, width, height, look3d_dither, kRopThroughMaskPaint);
        }
    }

    if (flags & UI3D_GLYPH_MASK) Ui3DDrawCornerGlyph(dc, &rect, flags);

    // A bitmap cannot be deleted while it is selected, so both device contexts get their old
    // bitmaps back first. The image itself stays in the set's cache and is not deleted here.
    SelectObject(look3d_mask_dc, oldMask);
    SelectObject(look3d_image_dc, oldImage);
    DeleteObject(mask);
    if (doubled) DeleteObject(doubled);
}

/* ---- Glyphs ---- */

// One pass of an arrow: n lines growing by two pixels, moved by (dx, dy).
void ArrowPass(HDC dc, const RECT &r, uint32_t glyph, int dx, int dy, COLORREF colour) {
    int width = r.right - r.left, height = r.bottom - r.top;
    if (glyph == UI3D_GLYPH_DOWN || glyph == UI3D_GLYPH_UP) {
        // A down arrow in a box 10 wide and 8 high at (0, 0) has min(8, 5) = 5 lines around column
        // 4: 9 pixels wide in row 2, shrinking to a single pixel in row 6.
        int n = std::min(height, width / 2);
        int xc = r.left + (width + 1) / 2 + dx;
        if (glyph == UI3D_GLYPH_DOWN) {
            int y0 = r.bottom - 1 - (height - n) / 2 + dy;
            for (int i = n; i >= 1; i--) FillSolid(dc, xc - i, y0 + 1 - i, 2 * i - 1, 1, colour);
        } else {
            int y0 = r.top + (height - n) / 2 + dy;
            for (int i = 1; i <= n; i++) FillSolid(dc, xc - i, y0 + i - 1, 2 * i - 1, 1, colour);
        }
    } else {
        // The sideways arrows use the same steps with width and height exchanged. Lines become
        // columns, and the single pixel tip lies on the side the arrow points to.
        int n = std::min(width, height / 2);
        int yc = r.top + (height + 1) / 2 + dy;
        if (glyph == UI3D_GLYPH_RIGHT) {
            int x0 = r.right - 1 - (width - n) / 2 + dx;
            for (int i = n; i >= 1; i--) FillSolid(dc, x0 + 1 - i, yc - i, 1, 2 * i - 1, colour);
        } else {
            int x0 = r.left + (width - n) / 2 + dx;
            for (int i = 1; i <= n; i++) FillSolid(dc, x0 + i - 1, yc - i, 1, 2 * i - 1, colour);
        }
    }
}

}  // namespace

/* ---- Start and end ---- */

MemHandle Ui3DInit(HINSTANCE module) {
    // The first user creates the shared objects. If either device context fails, both are cleared
    // and the count stays 0, so the next call tries again.
    if (look3d_users == 0) {
        look3d_image_dc = CreateCompatibleDC(nullptr);
        look3d_mask_dc = CreateCompatibleDC(nullptr);
        if (!look3d_image_dc || !look3d_mask_dc) {
            if (look3d_image_dc) DeleteDC(look3d_image_dc);
            if (look3d_mask_dc) DeleteDC(look3d_mask_dc);
            look3d_image_dc = look3d_mask_dc = nullptr;
            return 0;
        }
        look3d_dither = MakeDitherBrush();
    }
    // Counted before the set is made, so that EndUse in the failure path below gives back exactly
    // this use.
    look3d_users++;
    MemHandle set = KeyListCreate(0);
    Ui3DSetHeader header = {};
    header.module = module;
    // Storing the colours of this moment keeps the first GetBitmap from seeing a change that did
    // not happen.
    for (int i = 0; i < 6; i++) header.colours[i] = Sys(kSetColours[i]);
    if (!set || KeyListSet(set, 0, &header, sizeof header) != 0) {
        if (set) KeyListDestroy(set);
        EndUse();
        return 0;
    }
    return set;
}

int Ui3DTerm(MemHandle set) {
    if (set) {
        // The key list holds bare handles, so the bitmaps are deleted before the list that names
        // them goes away.
        for (uint32_t key : BitmapKeys(set)) {
            HBITMAP bitmap = CachedBitmap(set, key);
            if (bitmap) DeleteObject(bitmap);
        }
        KeyListSet(set, 0, nullptr, 0);
        KeyListDestroy(set);
    }
    // One use is given back even when set is 0, so this must not be called for a start that
    // failed.
    EndUse();
    return 1;
}

/* ---- Buttons ---- */

void Ui3DDrawButtonFrame(HDC dc, const RECT *rect, RECT *content, uint32_t flags) {
    flags = Normalize(flags);
    COLORREF oldBackground = GetBkColor(dc);
    bool shaded = ShadesChecked(dc, flags);
    COLORREF face = Sys(shaded ? COLOR_BTNSHADOW : COLOR_BTNFACE);
    COLORREF dark = Sys(shaded ? COLOR_WINDOWFRAME : COLOR_BTNSHADOW);
    COLORREF frame = Sys(COLOR_WINDOWFRAME);
    COLORREF light = Sys(COLOR_BTNHIGHLIGHT);

    RECT r = *rect;
    int w = r.right - r.left, h = r.bottom - r.top;
    // The whole area is filled with the face colour first; the edges are then painted over it.
    FillSolid(dc, r.left, r.top, w, h, face);
    if (flags & UI3D_BORDER) {
        // Without UI3D_SQUARE the frame lines stop one pixel short of the corners. Those four
        // pixels keep the face colour and make the frame look rounded.
        int e = (flags & UI3D_SQUARE) ? 0 : 1;
        FillSolid(dc, r.left + e, r.top, w - 2 * e, 1, frame);
        FillSolid(dc, r.left + e, r.bottom - 1, w - 2 * e, 1, frame);
        FillSolid(dc, r.left, r.top + e, 1, h - 2 * e, frame);
        FillSolid(dc, r.right - 1, r.top + e, 1, h - 2 * e, frame);
        InflateRect(&r, -1, -1);
        w = r.right - r.left;
        h = r.bottom - r.top;
    }
    // A button that is down has the dark edges at the top left and the light ones at the bottom
    // right. Swapping the colours lets one set of fill calls serve both looks.
    bool down = (flags & (UI3D_CHECKED | UI3D_PRESSED)) != 0;
    COLORREF outerTopLeft = down ? frame : light, innerTopLeft = down ? dark : face;
    COLORREF outerBottomRight = down ? light : frame, innerBottomRight = down ? face : dark;
    FillSolid(dc, r.left, r.top, 1, h - 1, outerTopLeft);
    FillSolid(dc, r.left, r.top, w - 1, 1, outerTopLeft);
    FillSolid(dc, r.left + 1, r.top + 1, 1, h - 2, innerTopLeft);
    FillSolid(dc, r.left + 1, r.top + 1, w - 2, 1, innerTopLeft);
    // The right and bottom lines come after the left and top ones and run their full length, so
    // the shared corners belong to them.
    FillSolid(dc, r.right - 1, r.top, 1, h, outerBottomRight);
    FillSolid(dc, r.left, r.bottom - 1, w, 1, outerBottomRight);
    FillSolid(dc, r.right - 2, r.top + 1, 1, h - 2, innerBottomRight);
    FillSolid(dc, r.left + 1, r.bottom - 2, w - 2, 1, innerBottomRight);
    if (content) {
        *content = r;
        // A rectangle (0, 0, 24, 22) with a border leaves content (3, 3, 21, 19). When down it
        // becomes (4, 4, 22, 20), which makes the image or text move with the press.
        InflateRect(content, -2, -2);
        if (down) OffsetRect(content, 1, 1);
    }
    SetBkColor(dc, oldBackground);
}

void Ui3DDrawButton(HDC dc, const RECT *rect, RECT *content, uint32_t flags) {
    // A local rectangle is used so that callers may pass null for content.
    RECT inside;
    Ui3DDrawButtonFrame(dc, rect, &inside, flags);
    COLORREF oldBackground = GetBkColor(dc);
    FillSolid(dc, inside.left, inside.top, inside.right - inside.left, inside.bottom - inside.top,
         Sys(ShadesChecked(dc, Normalize(flags)) ? COLOR_BTNSHADOW : COLOR_BTNFACE));
    SetBkColor(dc, oldBackground);
    if (content) *content = inside;
}

void Ui3DDrawGlyphButton(HDC dc, const RECT *rect, uint32_t flags) {
    RECT content;
    // The flags go on unchanged, so a disabled button also gets the disabled form of the arrow.
    Ui3DDrawButton(dc, rect, &content, flags);
    Ui3DDrawArrowGlyph(dc, &content, flags);
}

void Ui3DDrawTextGlyphButton(HDC dc, const RECT *rect, uint32_t flags, const char *text) {
    RECT content;
    Ui3DDrawButton(dc, rect, &content, flags);
    // Saving the device context covers the alignment, colours and font set below; RestoreDC puts
    // them back together.
    int saved = SaveDC(dc);
    SetTextAlign(dc, 0);
    SetBkColor(dc, Sys(COLOR_BTNFACE));
    SetTextColor(dc, Sys(COLOR_BTNTEXT));
    if (UiGetDialogFont()) SelectObject(dc, UiGetDialogFont());
    // Keeps 12 pixels at the right: 8 for the arrow square, which starts at the new right edge,
    // and 4 behind it.
    content.right -= 12;
    TEXTMETRICA metrics;
    int charHeight = GetTextMetricsA(dc, &metrics) ? metrics.tmHeight : 0;
    if (text && *text)
        TextOutA(dc, content.left + 4, (content.top + content.bottom) / 2 - charHeight / 2 - 1, text,
                 static_cast<int>(strlen(text)));
    int top = content.top + (content.bottom - content.top - 8) / 2;
    RECT arrow = {content.right, top, content.right + 8, top + 8};
    Ui3DDrawArrowGlyph(dc, &arrow, flags);
    RestoreDC(dc, saved);
}

/* ---- Glyphs ---- */

void Ui3DDrawArrowGlyph(HDC dc, const RECT *rect, uint32_t flags) {
    uint32_t glyph = flags & UI3D_GLYPH_MASK;
    if (glyph != UI3D_GLYPH_RIGHT && glyph != UI3D_GLYPH_DOWN && glyph != UI3D_GLYPH_LEFT &&
        glyph != UI3D_GLYPH_UP)
        return;
    RECT r = *rect;
    // Half the caption height limits how broad the arrow gets, so it does not fill a large button.
    int a = GetSystemMetrics(SM_CYCAPTION) / 2;
    int width = r.right - r.left, height = r.bottom - r.top;
    // Narrowed to the arrow's own size across its direction.
    if (glyph == UI3D_GLYPH_DOWN || glyph == UI3D_GLYPH_UP) {
        // With a = 11 and a width of 20, each side moves in by 5: (11 - 20) / 2 is -4, less 1. The
        // 10 pixels left allow an arrow of at most 5 lines.
        if (width >= a) InflateRect(&r, (a - width) / 2 - 1, 0);
    } else {
        if (height >= a) InflateRect(&r, 0, (a - height) / 2 - 1);
    }
    COLORREF oldBackground = GetBkColor(dc);
    if (flags & UI3D_DISABLED) {
        // The highlight pass lies one pixel right and down and must come first, so the shadow pass
        // can cover it except for its edge.
        ArrowPass(dc, r, glyph, 1, 1, Sys(COLOR_BTNHIGHLIGHT));
        ArrowPass(dc, r, glyph, 0, 0, Sys(COLOR_BTNSHADOW));
    } else {
        ArrowPass(dc, r, glyph, 0, 0, Sys(COLOR_BTNTEXT));
    }
    SetBkColor(dc, oldBackground);
}

void Ui3DDrawTriangleGlyph(HDC dc, const RECT *rect, uint32_t flags) {
    uint32_t glyph = flags & UI3D_GLYPH_MASK;
    bool disabled = (flags & UI3D_DISABLED) != 0;
    COLORREF light = Sys(COLOR_BTNHIGHLIGHT);
    COLORREF dark = Sys(disabled ? COLOR_BTNSHADOW : COLOR_BTNTEXT);
    // The smaller dark shape is laid over the light one. An enabled glyph moves it one pixel
    // further across, which changes where the light edge shows.
    int lift = disabled ? 0 : 1;
    int l = rect->left, t = rect->top, r = rect->right, b = rect->bottom;
    int w = r - l, h = b - t;
    COLORREF oldBackground = GetBkColor(dc);
    switch (glyph) {
        case UI3D_GLYPH_RIGHT:
            // The steps are two pixels long and lose two in height: for w = 8 the columns are 8,
            // 6, 4 and 2 high, starting at rows 0 to 3. Height follows from w alone, so the
            // rectangle is expected to be square.
            for (int i = 0; i < w; i += 2) FillSolid(dc, l + i, t + i / 2, 2, w - i, light);
            for (int i = 0; i < w - 2; i += 2) FillSolid(dc, l + i + 1, t + i / 2 + lift, 2, w - i - 2, dark);
            break;
        case UI3D_GLYPH_DOWN:
            for (int i = 0; i < h; i += 2) FillSolid(dc, l + i / 2, t + i, h - i, 2, light);
            for (int i = 0; i < h - 2; i += 2) FillSolid(dc, l + i / 2 + lift, t + i + 1, h - i - 2, 2, dark);
            break;
        case UI3D_GLYPH_LEFT:
            for (int i = 0; i < w; i += 2) FillSolid(dc, r - i, t + i / 2, 2, w - i, light);
            for (int i = 0; i < w - 2; i += 2) FillSolid(dc, r - i - 1, t + i / 2 + lift, 2, w - i - 2, dark);
            break;
        case UI3D_GLYPH_UP:
            for (int i = 0; i < h; i += 2) FillSolid(dc, l + i / 2, b - i, h - i, 2, light);
            for (int i = 0; i < h - 2; i += 2) FillSolid(dc, l + i / 2 + lift, b - i - 1, h - i - 2, 2, dark);
            break;
        case UI3D_GLYPH_CORNER:
            // The columns grow by one pixel to the right and reach down to row b itself, which
            // gives a triangle filling the bottom right corner.
            for (int i = 0; i < w; i++) FillSolid(dc, l + i, b - i, 1, i + 1, light);
            for (int i = 1; i <= w - 2; i++) FillSolid(dc, l + i, b - i + 1, 1, i - 1, dark);
            break;
        default:
            break;
    }
    SetBkColor(dc, oldBackground);
}

void Ui3DDrawCornerGlyph(HDC dc, const RECT *rect, uint32_t flags) {
    int b = std::min(rect->bottom - rect->top, rect->right - rect->left) - 2;
    // The edge is two thirds of the dialog character height, rounded up to an even number: a
    // height of 13 gives 26 / 3 = 8.
    int e = UiGetDialogCharHeight() * 2 / 3;
    if (e % 2 != 0) e++;
    int inset;
    // If the edge plus a third would not fit, the glyph takes the smaller side less 2. With an
    // edge of 8 that happens at 10 or below, so for a rectangle whose smaller side is 12 or less.
    if (e * 4 / 3 >= b) {
        e = b;
        inset = 1;
    } else {
        inset = std::min(e / 3, 1);
    }
    RECT square = {rect->right - inset - e, rect->bottom - inset - e, rect->right - inset,
                   rect->bottom - inset};
    Ui3DDrawTriangleGlyph(dc, &square, flags);
}

/* ---- Bitmaps ---- */

int Ui3DLoadBitmap(MemHandle set, uint32_t id) { return GetBitmap(set, id, nullptr, kStandard) != nullptr; }

void Ui3DFreeBitmap(MemHandle set, uint32_t id) {
    if (!set || id == 0) return;  // key 0 is the set's own record
    HBITMAP bitmap = CachedBitmap(set, id);
    if (bitmap) DeleteObject(bitmap);
    // The entry is cleared together with the bitmap, so GetBitmap cannot hand out the deleted
    // handle.
    KeyListSet(set, id, nullptr, 0);
}

void Ui3DDrawBitmap(MemHandle set, HDC dc, const RECT *rect, uint32_t id, int sourceX, int sourceY,
                    int sourceWidth, int sourceHeight, uint32_t flags) {
    flags = Normalize(flags);
    // DrawResolved changes the text and background colours of dc and counts on the clipping set
    // here; RestoreDC undoes both, also when no bitmap was found.
    int saved = SaveDC(dc);
    IntersectClipRect(dc, rect->left, rect->top, rect->right, rect->bottom);
    HBITMAP bitmap = id ? GetBitmap(set, id, nullptr, kStandard) : nullptr;
    if (bitmap) DrawResolved(dc, *rect, bitmap, sourceX, sourceY, sourceWidth, sourceHeight, flags);
    RestoreDC(dc, saved);
}

void Ui3DDrawBitmapButton(MemHandle set, HDC dc, const RECT *rect, uint32_t id, int sourceX, int sourceY,
                          int sourceWidth, int sourceHeight, uint32_t flags) {
    RECT content;
    Ui3DDrawButton(dc, rect, &content, flags);
    // The image is drawn into the content rectangle, which is already shifted when the button is
    // down, so it moves with the face.
    Ui3DDrawBitmap(set, dc, &content, id, sourceX, sourceY, sourceWidth, sourceHeight, flags);
}

int Ui3DLoadBitmapByText(MemHandle set, uint32_t key, HWND window, int) {
    // The key is just the cache slot; the resource name comes from the window's text. Once loaded,
    // a later change of that text has no effect until the bitmap is freed or the system colours
    // change.
    char name[130];
    NameFromWindow(window, name);
    return GetBitmap(set, key, name, kStandard) != nullptr;
}

void Ui3DDrawBitmapByText(MemHandle set, HDC dc, const RECT *rect, uint32_t key, int sourceX, int sourceY,
                          int sourceWidth, int sourceHeight, uint32_t flags, HWND window, int) {
    flags = Normalize(flags);
    int saved = SaveDC(dc);
    IntersectClipRect(dc, rect->left, rect->top, rect->right, rect->bottom);
    if (key) {
        char name[130];
        NameFromWindow(window, name);
        HBITMAP bitmap = GetBitmap(set, key, name, kStandard);
        if (bitmap) DrawResolved(dc, *rect, bitmap, sourceX, sourceY, sourceWidth, sourceHeight, flags);
    }
    RestoreDC(dc, saved);
}

void Ui3DDrawBitmapButtonByText(MemHandle set, HDC dc, const RECT *rect, uint32_t key, int sourceX,
                                int sourceY, int sourceWidth, int sourceHeight, uint32_t flags, HWND window,
                                int unused) {
    RECT content;
    Ui3DDrawButton(dc, rect, &content, flags);
    Ui3DDrawBitmapByText(set, dc, &content, key, sourceX, sourceY, sourceWidth, sourceHeight, flags, window,
                         unused);
}

void Ui3DDrawCentredBitmap(MemHandle set, HDC dc, const RECT *rect, uint32_t id, int sourceX, int sourceY,
                           int width, int height, int normal) {
    HBITMAP bitmap = GetBitmap(set, id, nullptr, kSecond);
    if (!bitmap || width <= 0 || height <= 0) return;
    // The bitmap holds a second image directly below the first: with a height of 16 and sourceY 0,
    // the other state is read from row 16.
    if (!normal) sourceY += height;
    int rw = rect->right - rect->left, rh = rect->bottom - rect->top;
    int saved = SaveDC(dc);
    IntersectClipRect(dc, rect->left, rect->top, rect->right, rect->bottom);
    HGDIOBJ old = SelectObject(look3d_image_dc, bitmap);
    // Doubled when it fits twice both ways, as in DrawResolved, but stretched straight onto dc.
    // The + 1 puts an odd spare row above the image: 21 rows for 16 start at (5 + 1) / 2 = 3.
    if (rw >= 2 * width && rh >= 2 * height) {
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchBlt(dc, rect->left + (rw - 2 * width) / 2, rect->top + (rh - 2 * height + 1) / 2, 2 * width,
                   2 * height, look3d_image_dc, sourceX, sourceY, width, height, SRCCOPY);
    } else {
        BitBlt(dc, rect->left + (rw - width) / 2, rect->top + (rh - height + 1) / 2, width, height,
               look3d_image_dc, sourceX, sourceY, SRCCOPY);
    }
    SelectObject(look3d_image_dc, old);
    RestoreDC(dc, saved);
}

void Ui3DBlitBitmap(MemHandle set, HDC dc, int x, int y, int width, int height, uint32_t id, int sourceX,
                    int sourceY, uint32_t colour, int sysColour) {
    // A map with one entry, living on the stack; GetBitmap does not keep it. It counts when the
    // bitmap is loaded, so later calls with the same id get the colours of that first load.
    const ColourMapEntry entry = {colour & 0xffffff, sysColour};
    HBITMAP bitmap = GetBitmap(set, id, nullptr, ColourMap{&entry, 1});
    if (!bitmap) return;
    HGDIOBJ old = SelectObject(look3d_image_dc, bitmap);
    BitBlt(dc, x, y, width, height, look3d_image_dc, sourceX, sourceY, SRCCOPY);
    SelectObject(look3d_image_dc, old);
}
