// The parts both metafile players share: drawing state and transform, pen and brush
// records, path output and the shapes built in the path buffers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "graphics/bitmap/bitmap.h"
#include "drawing/drawing.h"
#include "drawing/helpers/drawhelpers.h"
#include "metafile/players/wmfplyr/wmfplyr.h"
#include "base/base.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Rounding half away from zero.
int32_t RoundAway(double v) { return static_cast<int32_t>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

// The path shapes call this anew each time, so a changed pen, brush, background or mapping needs
// no dirty flag for the records. Edits made to them afterwards, as in MetaDrawPatBlt, last until
// the next shape. It also brings the transform up to date, through WmfMakeOutline.
void RebuildRecords(WmfPlayerState *state) {
    WmfMakeFill(state);
    WmfMakeOutline(state);
}

// The result never has the address of state->fill, which is how EmitPath tells an unfilled path
// from one that may take pattern tiles.
const FillRecord *NoFill(const WmfPlayerState *state) {
    static const FillRecord none = {};
    // The enhanced player passes no record at all for open figures.
    return state->enhanced ? nullptr : &none;
}

// A pattern brush keeps its index into the pattern table in the hatch field. Two-colour patterns
// have an empty dib and give null here, so they go through the fill record instead. The pointer
// leads into the table and is stale once the table grows.
const WmfPattern *ColourPattern(const WmfPlayerState *state) {
    const WmfBrush &b = state->dc.brush;
    if (b.style != WMF_BRUSH_PATTERN || b.hatch < 0 || static_cast<size_t>(b.hatch) >= state->patterns.size())
        return nullptr;
    const WmfPattern &p = state->patterns[static_cast<size_t>(b.hatch)];
    return p.dib.empty() ? nullptr : &p;
}

// A full-colour pattern brush fills the path (already on the target) with its picture,
// repeated from where the brush's pixel (0, 0) lands, clipped to the path. 1 when drawn.
int ColourPatternTiles(WmfPlayerState *state, int count, const WorldRect &bounds) {
    const WmfPattern *p = ColourPattern(state);
    if (!p) return 0;
    const double tw = p->width * state->patternPixel[0], th = p->height * state->patternPixel[1];
    // Written as a negated test so that a NaN size is refused too. A tile under one target unit
    // wide or high would need a huge number of draws, so the path keeps the single colour from
    // WmfMakeFill.
    if (!(tw >= 1 && th >= 1)) return 0;
    const GduShape shape = UdxPathShape(count, state->points.data(), state->nodes.data());
    // Any result but 0 counts as failure; nothing has been drawn yet, so the caller can still fill
    // the path with the plain record.
    if (UdxAddClippingRegion(state->ctx, &shape, 1)) return 0;
    const double ox = state->patternOrigin[0], oy = state->patternOrigin[1];
    // Columns from the left, rows down from the top (the target's y grows upwards).
    const int64_t i0 = static_cast<int64_t>(std::floor((bounds.left - ox) / tw));
    // With ox 100, tw 50 and bounds from 230 to 310 the columns run from floor(2.6) = 2 to
    // floor(4.2) = 4, and column 2 covers 200 to 250. Flooring, unlike a plain cast, also holds
    // left of the origin.
    const int64_t i1 = static_cast<int64_t>(std::floor((bounds.right - ox) / tw));
    // Rows count downwards, so the distance is taken from oy: with oy 1000, th 50 and a top of 930
    // the first row is floor(1.4) = 1, which covers 950 down to 900.
    const int64_t j0 = static_cast<int64_t>(std::floor((oy - bounds.top) / th));
    const int64_t j1 = static_cast<int64_t>(std::floor((oy - bounds.bottom) / th));
    const std::vector<uint8_t> dib = p->dib;  // the pattern list may grow while tiles draw
    // The range test does not change while looping, so it lets the whole grid through or none of
    // it; up to 4096 rows and 4096 columns pass.
    for (int64_t j = j0; j <= j1 && (j1 - j0) < 4096; ++j)
        for (int64_t i = i0; i <= i1 && (i1 - i0) < 4096; ++i) {
            // Both corners come from the same formula, so a tile's right edge rounds to exactly
            // the left edge of the next and no gap or overlap appears. With ox 0 and tw 10.4 the
            // columns are 0 to 10, 10 to 21 and 21 to 31.
            const POINT c[2] = {{RoundAway(ox + i * tw), RoundAway(oy - j * th)},
                                {RoundAway(ox + (i + 1) * tw), RoundAway(oy - (j + 1) * th)}};
            // The corners are already on the target, hence the variant that applies no transform.
            // The result is not looked at: a tile that fails leaves the others to be drawn.
            MetaDrawDibAt(state, dib.data(), static_cast<uint32_t>(dib.size()), c, 0, 0, p->width, p->height);
        }
    // Has to balance the region added above, or everything drawn later would stay clipped to this
    // path.
    UdxRemoveLastClippingRegion(state->ctx);
    return 1;
}

// Transforms the first `count` points of the path buffers and hands them on.
int EmitPath(WmfPlayerState *state, int count, const FillRecord *fill, const OutlineRecord *outline) {
    WmfComputeTransform(state);
    // The points are overwritten in place, so after this call the buffers hold target coordinates.
    // A method that draws has to fill them afresh and must not emit the same contents twice.
    MtxTransformPoints(state->points.data(), &state->dc.transform, count);
    WorldRect bounds;
    MtxBoundsOfPoints(state->points.data(), count, &bounds);
    // The address comparison limits tiles to shapes filled with the current brush. Once the tiles
    // are down the fill is dropped, and the path call below adds just the outline on top of them.
    if (fill == &state->fill && ColourPatternTiles(state, count, bounds)) fill = NoFill(state);
    // Declared outside the block because fill may point at it until the final draw call.
    FillRecord placed;
    if (fill && fill->type == FILL_MONOBITMAP1 && fill->twoColor.tileWidth > 0 && fill->twoColor.tileHeight > 0) {
        // The tiles start at the shape's top left corner: the first one moves so that the
        // pattern stays where the brush's pixel (0, 0) put it.
        std::memcpy(&placed, fill, 4 + sizeof(TwoColorPatternFill));
        // Gives how far into the shape the next tile begins, in percent of a tile. With the origin
        // at 0, a left edge at 30 and a tile of 8, -30 / 8 leaves -0.75, which becomes 0.25 and so
        // 25: the next tile starts at 32. The small subtraction stops a product such as
        // 7.000000000000001 from being rounded up to 8.
        auto percent = [](double distance, int32_t tile) {
            double f = std::fmod(distance / tile, 1.0);
            if (f < 0) f += 1.0;
            return static_cast<int16_t>(std::ceil(f * 100 - 1e-6));
        };
        placed.twoColor.firstX = percent(state->patternOrigin[0] - bounds.left, fill->twoColor.tileWidth);
        // The operands are the other way round from firstX because y grows upwards on the target
        // while the tile rows run down.
        placed.twoColor.firstY = percent(bounds.top - state->patternOrigin[1], fill->twoColor.tileHeight);
        fill = &placed;
    }
    return MetaPlayerDrawPath(state->ctx, count, state->points.data(), state->nodes.data(), fill, outline, 0, &bounds);
}

// The fields of a DIB's header that the players read (at least 40 bytes).
struct DibFields {
    uint32_t headerSize, compression, used;
    int32_t width, height;
    uint16_t bits;
};
// The caller must have checked for 40 bytes. The fields are copied out one by one, since a DIB
// inside a record need not be aligned for direct access.
DibFields ReadDibFields(const uint8_t *dib) {
    DibFields f;
    std::memcpy(&f.headerSize, dib, 4);
    std::memcpy(&f.width, dib + 4, 4);
    std::memcpy(&f.height, dib + 8, 4);
    std::memcpy(&f.bits, dib + 14, 2);
    std::memcpy(&f.compression, dib + 16, 4);
    std::memcpy(&f.used, dib + 32, 4);
    return f;
}

// A 24-bit copy of a 1- or 4-bit DIB with a colour table (the drawing interface draws
// such indexed images as nothing) or of a 32-bit one (blue, green, red and a spare
// byte, which the bitmap library would take for CMYK); empty when the DIB is not of
// those kinds or damaged.
std::vector<uint8_t> RgbCopyOfDib(const uint8_t *dib, uint32_t bytes) {
    std::vector<uint8_t> out;
    if (bytes < 40) return out;
    const DibFields f = ReadDibFields(dib);
    const uint32_t headerSize = f.headerSize, used = f.used, compression = f.compression;
    const int32_t w = f.width, h = f.height;
    const uint16_t bits = f.bits;
    // A top-down DIB, with its negative height, is refused here as well, so the loops below can
    // count rows from 0 to h. The upper limits keep the 64-bit size sums far from overflow.
    if (headerSize != 40 || compression != 0 || (bits != 1 && bits != 4 && bits != 32) || w < 1 || h < 1 ||
        w > 65535 || h > 65535)
        return out;
    // A used count of 0 means a full table for indexed pixels, so 16 entries for 4 bits, but no
    // table at all for 32 bits.
    const uint32_t entries = bits == 32 ? used : used ? used : 1u << bits;
    if (entries > (bits == 32 ? 256u : 1u << bits)) return out;
    // Rows are padded to 4 bytes: 10 pixels of 4 bits are 40 bits, which take two 32-bit words, 8
    // bytes.
    const uint64_t stride = ((uint64_t(w) * bits + 31) / 32) * 4;
    const uint64_t pixelsAt = 40 + 4ull * entries;
    // This one check covers the table and every row read below.
    if (pixelsAt + stride * h > bytes) return out;
    const uint64_t outStride = ((uint64_t(w) * 24 + 31) / 32) * 4;
    try {
        out.assign(static_cast<size_t>(40 + outStride * h), 0);
    } catch (const std::bad_alloc &) {
        return std::vector<uint8_t>();
    }
    // The header is reused and then patched: 24 bits, no image size (0 is allowed for uncompressed
    // pixels) and no colour table, which is why the new pixels start right at byte 40.
    std::memcpy(out.data(), dib, 40);
    const uint16_t bits24 = 24;
    const uint32_t zero = 0;
    std::memcpy(out.data() + 14, &bits24, 2);
    std::memcpy(out.data() + 20, &zero, 4);
    std::memcpy(out.data() + 32, &zero, 4);
    std::memcpy(out.data() + 36, &zero, 4);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t *row = dib + pixelsAt + stride * y;
        uint8_t *to = out.data() + 40 + outStride * y;
        for (int32_t x = 0; x < w; ++x) {
            if (bits == 32) {
                std::memcpy(to + 3 * x, row + 4 * x, 3);
                continue;
            }
            const uint32_t bit = uint32_t(x) * bits;
            // The leftmost pixel sits in the highest bits of its byte. For 4 bits and x = 3, bit
            // is 12: byte 1, shifted by 0, the low half.
            uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
            // A table may be shorter than the pixel values allow; an index past its end takes
            // entry 0, which exists for indexed images, instead of reading pixels as colours.
            if (index >= entries) index = 0;
            // Table entries are 4 bytes in the order blue, green, red, spare, so the first three
            // are already a 24-bit pixel.
            std::memcpy(to + 3 * x, dib + 40 + 4 * index, 3);
        }
    }
    return out;
}

}  // namespace

uint32_t g_wmfProgressCount = 0;
uint32_t g_wmfProgressTotal = 0;

// A colour reference holds red in its lowest byte while the components go blue, green, red:
// 0x1414C8, which is RGB(200, 20, 20), becomes 20, 20, 200. The top byte is dropped.
ClrColor MetaColourFromRef(uint32_t colourRef) {
    ClrColor c = {};
    c.model = 5;
    c.paletteType = 5;
    c.comp[0] = static_cast<uint8_t>(colourRef >> 16);
    c.comp[1] = static_cast<uint8_t>(colourRef >> 8);
    c.comp[2] = static_cast<uint8_t>(colourRef);
    return c;
}

// Leaves the font untouched when the index names no stock object or one that is not a font, since
// GetObjectA then does not return the size of a LOGFONTA. Callers should put a usable font there
// first, as WmfPlayerInit does.
void MetaStockFont(uint32_t index, WmfFont *font) {
    HGDIOBJ object = GetStockObject(static_cast<int>(index));
    LOGFONTA l = {};
    if (!object || GetObjectA(object, sizeof l, &l) != sizeof l) return;
    WmfFont &f = *font;
    f = WmfFont{};
    f.height = l.lfHeight, f.width = l.lfWidth, f.escapement = l.lfEscapement;
    f.orientation = l.lfOrientation, f.weight = l.lfWeight;
    f.italic = l.lfItalic, f.underline = l.lfUnderline, f.strikeOut = l.lfStrikeOut, f.charSet = l.lfCharSet;
    f.outPrecision = l.lfOutPrecision, f.clipPrecision = l.lfClipPrecision, f.quality = l.lfQuality;
    f.pitchAndFamily = l.lfPitchAndFamily;
    std::memcpy(f.faceName, l.lfFaceName, 32);
    f.faceName[31] = 0;
}

// Both results are set on every path: 72 stands when no screen device context can be had.
void GetScreenResolution(int32_t *x, int32_t *y) {
    *x = *y = 72;
    HDC dc = GetDC(nullptr);
    if (!dc) return;
    *x = GetDeviceCaps(dc, LOGPIXELSX);
    *y = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
}

// Expects a target whose top is above its bottom. The state is set up for a plain metafile; for an
// enhanced one the enhanced flag and the header fields have to be set after this call, since they
// are reset here.
void WmfPlayerInit(WmfPlayerState *state, UdxFront *ctx, const WorldRect *target, int keepAspect) {
    state->objects.clear();
    state->pens.clear();
    state->brushes.clear();
    state->fonts.clear();
    state->patterns.clear();
    state->saved.clear();
    state->objects.reserve(30);
    state->pens.reserve(30);
    state->brushes.reserve(30);
    state->fonts.reserve(20);
    state->saved.reserve(4);
    // The shapes of fixed size (line, rectangle, rounded rectangle, arcs) write into these buffers
    // without calling MetaEnsurePath, so the initial length is a precondition for them. The
    // longest, an arc, takes 18 points.
    state->points.assign(300, POINT{0, 0});
    state->nodes.assign(300, 0);
    state->ctx = ctx;
    state->target = *target;
    state->enhanced = 0;
    state->haveHeader = 0;
    state->headerBounds = RECTL{0, 0, 0, 0};
    std::memset(state->headerFrame, 0, sizeof state->headerFrame);
    state->patternOrigin[0] = target->left;
    state->patternOrigin[1] = target->top;
    state->patternPixel[0] = state->patternPixel[1] = 1;
    state->progress = nullptr;
    state->progressUser = 0;
    std::memset(&state->fill, 0, sizeof state->fill);
    std::memset(&state->outline, 0, sizeof state->outline);
    WmfDcState &d = state->dc;
    // Clearing the block also zeroes transformValid, so the first drawing call computes the real
    // transform and the identity set below is just a start value.
    std::memset(&d, 0, sizeof d);
    const int32_t w = target->right - target->left, h = target->top - target->bottom;
    // MetaDrawLineTo adds the current point when relAbs is 2, so 1 means absolute coordinates. In
    // a plain metafile a hatched brush fills only while bkMode is 2.
    d.relAbs = 1;
    d.rop2 = 13;
    d.mapMode = 1;
    d.bkMode = 2;
    d.polyFillMode = 1;
    d.stretchMode = 1;
    d.brush = WmfBrush{0, 0xFFFFFF, 0};
    // Text recorded before any font was selected is drawn in the font a device starts
    // with, the System font, as the platform's players draw it.
    d.font.height = 333;
    // These sizes last only if MetaStockFont cannot read the system font; otherwise it replaces
    // the whole font.
    d.font.width = 333;
    d.font.weight = 400;
    MetaStockFont(SYSTEM_FONT, &d.font);
    // Shapes drawn before any pen was selected take the device's, the stock black pen of
    // width 0: a hairline however far the picture is stretched.
    d.pen = WmfPen{PS_SOLID, 0, 0, 0};
    d.bkColour = 0xFFFFFF;
    // Window and viewport start with equal extents, so one logical unit is one target unit until a
    // record changes either.
    d.winExtX = w;
    d.winExtY = h;
    d.vpOrgX = target->left;
    d.vpOrgY = target->bottom;
    d.vpExtX = w;
    d.vpExtY = h;
    d.flipX = target->left;
    // Metafile y grows downwards and the target's upwards, so the picture is mirrored about the
    // middle of the target's height. For a target from 0 to 508000 the axis is 254000, and y = 0
    // lands on 508000, the top edge.
    d.flipY = target->bottom + (target->top - target->bottom) / 2;
    MtxIdentity(&d.transform);
    d.keepAspect = keepAspect;
}

// Swapping with an empty vector gives the memory back, which clear would not. The path buffers end
// up empty too, so the state cannot draw again before WmfPlayerInit.
void WmfPlayerFree(WmfPlayerState *state) {
    std::vector<WmfObjectEntry>().swap(state->objects);
    std::vector<WmfPen>().swap(state->pens);
    std::vector<WmfBrush>().swap(state->brushes);
    std::vector<WmfFont>().swap(state->fonts);
    // Two-colour patterns own a memory block that is freed by hand, and that must happen before
    // the table goes. Full-colour ones have block 0 and keep their bytes in a vector.
    for (WmfPattern &p : state->patterns)
        if (p.block) MemFree(p.block);
    std::vector<WmfPattern>().swap(state->patterns);
    std::vector<WmfDcState>().swap(state->saved);
    std::vector<POINT>().swap(state->points);
    std::vector<uint8_t>().swap(state->nodes);
}

// The lowest free slot is reused before the table grows, because metafile records name objects by
// slot number. With slots pen, free, font, a new object gets slot 1; appending it would shift the
// numbers that later records rely on.
int WmfAddObject(WmfPlayerState *state, int32_t kind, int32_t index) {
    try {
        for (WmfObjectEntry &e : state->objects)
            if (e.kind == WMF_OBJ_FREE) {
                e = WmfObjectEntry{kind, index};
                return 0;
            }
        if (state->objects.size() == state->objects.capacity()) state->objects.reserve(state->objects.size() + 20);
        state->objects.push_back(WmfObjectEntry{kind, index});
        return 0;
    } catch (const std::bad_alloc &) {
        return WMF_PLAY_NO_MEMORY;
    }
}

int MetaSaveState(WmfPlayerState *state) {
    try {
        if (state->saved.size() == state->saved.capacity()) state->saved.reserve(state->saved.size() + 2);
        state->saved.push_back(state->dc);
    } catch (const std::bad_alloc &) {
        return WMF_PLAY_NO_MEMORY;
    }
    return 0;
}

// A positive n is a level counted from 1, and -1 means the latest. With three states saved, 2
// brings back the second and leaves only the first on the stack, while -1 leaves two. Zero, other
// negative values and levels above the count are refused with the state unchanged.
int MetaRestoreState(WmfPlayerState *state, int32_t n) {
    const int32_t count = static_cast<int32_t>(state->saved.size());
    if (count == 0) return WMF_PLAY_BAD;
    if (n == -1) n = count;
    else if (n < 1 || n > count) return WMF_PLAY_BAD;
    state->dc = state->saved[n - 1];
    state->saved.resize(n - 1);
    // The saved copy may say its transform is valid, but patternOrigin and patternPixel live
    // outside the saved part and still belong to the state being left. Recomputing brings all of
    // them back in step.
    state->dc.transformValid = 0;
    return 0;
}

// The object is copied into the drawing state, so later changes to its table entry do not affect
// what is selected.
int MetaSelectEntry(WmfPlayerState *state, const WmfObjectEntry &entry) {
    // As unsigned, a negative index becomes a huge one, and the single comparison in each case
    // refuses it too.
    const uint32_t i = static_cast<uint32_t>(entry.index);
    switch (entry.kind) {
    case WMF_OBJ_PEN:
        if (i >= state->pens.size()) return WMF_PLAY_BAD;
        state->dc.pen = state->pens[i];
        break;
    case WMF_OBJ_BRUSH:
        if (i >= state->brushes.size()) return WMF_PLAY_BAD;
        state->dc.brush = state->brushes[i];
        break;
    case WMF_OBJ_FONT:
        if (i >= state->fonts.size()) return WMF_PLAY_BAD;
        state->dc.font = state->fonts[i];
        break;
    default: break;  // placeholders and free slots change nothing
    }
    return 0;
}

namespace {
// The index is written only on success, so after a failure the caller's variable keeps its old
// value.
template <typename T> int AppendEntry(std::vector<T> &table, const T &entry, size_t grow, int32_t *index) {
    try {
        if (table.size() == table.capacity()) table.reserve(table.size() + grow);
        table.push_back(entry);
    } catch (const std::bad_alloc &) {
        return WMF_PLAY_NO_MEMORY;
    }
    *index = static_cast<int32_t>(table.size() - 1);
    return 0;
}
}  // namespace

int MetaAddPen(WmfPlayerState *state, const WmfPen &pen, int32_t *index) {
    return AppendEntry(state->pens, pen, 20, index);
}
int MetaAddBrush(WmfPlayerState *state, const WmfBrush &brush, int32_t *index) {
    return AppendEntry(state->brushes, brush, 20, index);
}
int MetaAddFont(WmfPlayerState *state, const WmfFont &font, int32_t *index) {
    return AppendEntry(state->fonts, font, 10, index);
}

// Answers 1 to carry on and 0 when the callback asks to stop; without a callback or a total there
// is nobody to ask. The product is taken in 64 bits because a count above about 42 million times
// 100 does not fit in 32.
int MetaReportProgress(const WmfPlayerState *state, uint32_t count, uint32_t total) {
    if (total == 0 || !state->progress) return 1;
    return state->progress(static_cast<int32_t>(uint64_t(count) * 100 / total), state->progressUser) != 0;
}

// Growing replaces the buffers with zeroed ones and does not carry the old points over, so it must
// be called before a path is filled. Pointers into the old buffers are stale afterwards.
int MetaEnsurePath(WmfPlayerState *state, uint64_t count) {
    if (count <= state->points.size()) return 1;
    // Sizes come from untrusted counts: computed in 64 bits and refused past what a
    // 32-bit process can address.
    const uint64_t want = count + 20;
    if (want > (0x7FFFFFFFull / sizeof(POINT))) return 0;
    try {
        // Both vectors are allocated before either is swapped in, so running out of memory leaves
        // the old pair intact and of equal length.
        std::vector<POINT> p(static_cast<size_t>(want));
        std::vector<uint8_t> n(static_cast<size_t>(want));
        state->points.swap(p);
        state->nodes.swap(n);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}

// Averages an 8 by 8 pixel brush into one colour reference. Damaged data and other bit depths give
// black, a non-zero usage word gives white.
uint32_t WmfPatternColour(const uint8_t *record, uint32_t bytes) {
    // The record: size (4), function (2), style word (2), usage word (2), then the DIB.
    if (bytes < 10) return 0;
    uint16_t usage;
    std::memcpy(&usage, record + 8, 2);
    if (usage != 0) return 0xFFFFFF;
    const uint8_t *dib = record + 10;
    const uint32_t dibBytes = bytes - 10;
    if (dibBytes < 40) return 0;
    uint32_t headerSize;
    uint16_t bits;
    std::memcpy(&headerSize, dib, 4);
    std::memcpy(&bits, dib + 14, 2);
    // The header size comes from the file and positions the table and pixels, so it is bounded
    // before anything is found through it.
    if (headerSize < 40 || headerSize > dibBytes) return 0;
    uint32_t tableEntries = 0;
    if (bits == 1 || bits == 4 || bits == 8) tableEntries = 1u << bits;
    else if (bits != 24) return 0;
    // The width is taken as 8 whatever the header says: rows are 4 bytes for 1 and 4 bits, 8 for 8
    // bits and 24 for 24 bits.
    const uint64_t stride = ((uint64_t(bits) * 8 + 31) / 32) * 4;
    const uint64_t pixelsAt = uint64_t(headerSize) + 4ull * tableEntries;
    if (pixelsAt + stride * 8 > dibBytes) return 0;
    const uint8_t *table = dib + headerSize;
    const uint8_t *pixels = dib + pixelsAt;
    uint32_t sum[3] = {0, 0, 0};  // blue, green, red
    for (int y = 0; y < 8; ++y) {
        const uint8_t *row = pixels + y * stride;
        for (int x = 0; x < 8; ++x) {
            const uint8_t *bgr;
            if (bits == 24) {
                bgr = row + 3 * x;
            } else {
                const uint32_t bitPos = uint32_t(x) * bits;
                const uint32_t index = (row[bitPos / 8] >> (8 - bits - bitPos % 8)) & ((1u << bits) - 1);
                bgr = table + 4 * index;
            }
            for (int c = 0; c < 3; ++c) sum[c] += bgr[c];
        }
    }
    // Adding half of the 64 pixels rounds to nearest: 32 pixels of 255 and 32 of 0 sum to 8160,
    // which gives 128.
    const uint32_t b = (sum[0] + 32) / 64, g = (sum[1] + 32) / 64, r = (sum[2] + 32) / 64;
    return r | g << 8 | b << 16;
}

// Takes one of two routes. Uncompressed 24- and 32-bit DIBs are stored whole for
// ColourPatternTiles; 1-bit ones become a packed block with two colours for the fill record. The
// brush is written only on success, with its index into the pattern table in the hatch field.
int MetaPatternBrush(WmfPlayerState *state, const uint8_t *header, uint32_t headerBytes, const uint8_t *bits,
                     uint32_t bitsBytes, WmfBrush *brush) {
    if (!header || !bits || headerBytes < 40) return WMF_PLAY_BAD;
    const DibFields f = ReadDibFields(header);
    const uint32_t headerSize = f.headerSize, compression = f.compression;
    const int32_t w = f.width, h = f.height;
    const uint16_t bitCount = f.bits;
    const int32_t rows = h < 0 ? -h : h;
    if ((bitCount == 24 || bitCount == 32) && compression == 0 && headerSize >= 40 && headerSize <= headerBytes &&
        w >= 1 && w <= 4096 && rows >= 1 && rows <= 4096) {
        // Full colour: the DIB is kept whole (header and pixels) and drawn as tiles.
        const uint64_t stride = (uint64_t(w) * bitCount + 31) / 32 * 4;
        if (stride * rows > bitsBytes) return WMF_PLAY_BAD;
        // Block stays 0 here; a non-empty dib is what marks the pattern as full colour for
        // ColourPattern.
        WmfPattern pattern = {0, w, rows, 0, 0, {}};
        try {
            pattern.dib.assign(header, header + headerSize);
            // The pixels go straight behind the header, which makes one packed DIB that
            // MetaDrawDibAt can take as it is.
            pattern.dib.insert(pattern.dib.end(), bits, bits + stride * rows);
            state->patterns.push_back(std::move(pattern));
        } catch (const std::bad_alloc &) {
            return WMF_PLAY_NO_MEMORY;
        }
        // The colour where the pattern cannot be drawn: its middle pixel.
        const uint8_t *mid = bits + stride * (rows / 2) + (bitCount / 8) * (w / 2);
        const uint32_t average = uint32_t(mid[2]) | uint32_t(mid[1]) << 8 | uint32_t(mid[0]) << 16;
        *brush = WmfBrush{WMF_BRUSH_PATTERN, average, static_cast<int32_t>(state->patterns.size() - 1)};
        return 0;
    }
    // The 8 extra bytes are the two table entries read below. The sum is made in 64 bits so that a
    // huge header size cannot wrap past the check.
    if (headerSize < 40 || uint64_t(headerSize) + 8 > headerBytes || bitCount != 1 || compression != 0 || w < 1 ||
        w > 1024 || rows < 1 || rows > 1024)
        return WMF_PLAY_BAD;
    const uint32_t stride = ((uint32_t(w) + 31) / 32) * 4;
    if (uint64_t(stride) * rows > bitsBytes) return WMF_PLAY_BAD;
    // The packed rows may be padded differently from the DIB's 4-byte rows, so each row is copied
    // separately and by the shorter of the two lengths.
    const uint32_t rowBytes = DibMonoRowBytes(w);
    uint8_t *b = nullptr;
    const MemHandle block = UdxNewPackedMono(w, rows, &b);
    if (!block) return WMF_PLAY_NO_MEMORY;
    // A bottom-up DIB (positive height) keeps its top row last.
    for (int32_t r = 0; r < rows; ++r)
        std::memcpy(b + 48 + rowBytes * r, bits + stride * (h > 0 ? rows - 1 - r : r), std::min(stride, rowBytes));
    MemUnlock(block);
    const uint8_t *table = header + headerSize;
    auto colour = [](const uint8_t *q) { return uint32_t(q[2]) | uint32_t(q[1]) << 8 | uint32_t(q[0]) << 16; };
    try {
        state->patterns.push_back(WmfPattern{block, w, rows, colour(table), colour(table + 4), {}});
    } catch (const std::bad_alloc &) {
        // The pattern table takes ownership of the block only once the entry is stored; until then
        // it has to be freed here.
        MemFree(block);
        return WMF_PLAY_NO_MEMORY;
    }
    *brush = WmfBrush{WMF_BRUSH_PATTERN, colour(table), static_cast<int32_t>(state->patterns.size() - 1)};
    return 0;
}

// The result is cached: code that changes the window, the viewport or anything else read here must
// clear transformValid, or shapes keep the old mapping. Besides the matrix it sets patternOrigin
// and patternPixel, so brush code calls it before using them.
void WmfComputeTransform(WmfPlayerState *state) {
    WmfDcState &d = state->dc;
    if (d.transformValid) return;
    AffineMatrix &m = d.transform;
    MtxIdentity(&m);
    // The order matters: the window origin moves to zero, the extents scale about zero, and then
    // the viewport origin is added unscaled.
    MtxTranslate(&m, -d.winOrgX, -d.winOrgY);
    // A zero window extent leaves that axis unscaled instead of dividing by zero.
    float sx = d.winExtX ? static_cast<float>(d.vpExtX) / static_cast<float>(d.winExtX) : 1.0f;
    float sy = d.winExtY ? static_cast<float>(d.vpExtY) / static_cast<float>(d.winExtY) : 1.0f;
    // Both axes take the smaller scale but keep their own signs, so a mirrored axis stays
    // mirrored: 2 and -3 become 2 and -2.
    if (d.keepAspect) {
        const float s = std::fabs(sx) < std::fabs(sy) ? std::fabs(sx) : std::fabs(sy);
        sx = sx < 0 ? -s : s;
        sy = sy < 0 ? -s : s;
    }
    MtxScaleAbout(&m, sx, sy, 0, 0);
    MtxTranslate(&m, d.vpOrgX, d.vpOrgY);
    if (state->enhanced) {
        // An enhanced metafile's viewport is in its reference device's pixels: the
        // header's frame, in those pixels, goes onto the target (as the platform's
        // playback places it), its top left corner at the target's left and top.
        const WorldRect &t = state->target;
        AffineMatrix device;
        MtxIdentity(&device);
        if (state->haveHeader) {
            double left = state->headerFrame[0], top = state->headerFrame[1];
            double fw = state->headerFrame[2] - left, fh = state->headerFrame[3] - top;
            // One empty side is enough to give up the whole frame, so that width and height come
            // from the same rectangle.
            if (fw == 0 || fh == 0) {
                // No frame: the bounds, as pixels.
                const RECTL &b = state->headerBounds;
                left = b.left, top = b.top;
                fw = double(b.right) - b.left, fh = double(b.bottom) - b.top;
            }
            MtxTranslateD(&device, -left, -top);
            const double tw = double(t.right) - t.left, th = double(t.top) - t.bottom;
            // A frame without width or height leaves that axis unscaled.
            const float fx = fw ? static_cast<float>(tw / std::fabs(fw)) : 1.0f;
            const float fy = fh ? static_cast<float>(th / std::fabs(fh)) : 1.0f;
            // A frame 200 pixels wide on a target 508000 wide gives 2540 target units per pixel.
            MtxScaleAbout(&device, fx, fy, 0, 0);
        }
        // Frame y still grows downwards at this point. Its top is put on the target's bottom edge,
        // and the mirroring that follows carries it to the top edge.
        MtxTranslate(&device, t.left, t.bottom);
        MtxScaleAbout(&device, 1.0, -1.0, d.flipX, d.flipY);
        MtxConcat(&m, &device);
        // These are taken from the device matrix alone because the brush pattern is measured in
        // the reference device's pixels: the window and viewport mapping must not stretch or move
        // it.
        state->patternOrigin[0] = device.tx;
        state->patternOrigin[1] = device.ty;
        state->patternPixel[0] = std::fabs(device.a);
        state->patternPixel[1] = std::fabs(device.d);
    } else {
        MtxScaleAbout(&m, 1.0, -1.0, d.flipX, d.flipY);
        // In a plain metafile the pattern starts where the window origin lands, and one pattern
        // pixel is one logical unit.
        const double ox = m.a * d.winOrgX + m.b * d.winOrgY + m.tx, oy = m.c * d.winOrgX + m.d * d.winOrgY + m.ty;
        state->patternOrigin[0] = ox;
        state->patternOrigin[1] = oy;
        state->patternPixel[0] = std::fabs(m.a);
        state->patternPixel[1] = std::fabs(m.d);
    }
    d.transformValid = 1;
}

void WmfMakeOutline(WmfPlayerState *state) {
    WmfComputeTransform(state);
    OutlineRecord &o = state->outline;
    std::memset(&o, 0, sizeof o);
    const WmfPen &pen = state->dc.pen;
    static const uint16_t dash[] = {5, 5}, dot[] = {1, 5}, dashDot[] = {1, 5, 4, 5}, dashDotDot[] = {1, 5, 1, 5, 4, 5};
    const uint16_t *pattern = nullptr;
    int patternCount = 0;
    uint16_t kind = 0;
    // Kind 1 is the null pen, 2 a solid line and 4 a dashed one with its lengths in pattern.
    // Styles 0 and 6 are drawn alike.
    switch (pen.style & 0xF) {
    case 0:
    case 6: kind = 2; break;
    case 1: kind = 4; pattern = dash; patternCount = 2; break;
    case 2: kind = 4; pattern = dot; patternCount = 2; break;
    case 3: kind = 4; pattern = dashDot; patternCount = 4; break;
    case 4: kind = 4; pattern = dashDotDot; patternCount = 6; break;
    case 5: kind = 1; break;
    default: kind = 0; break;
    }
    // Only the low bits name the style; higher ones are the geometric pen's end and join.
    if (pen.style > 0xF && !state->enhanced) kind = 0;
    o.flags = kind;
    const bool isNull = (pen.style & 0xF) == 5;
    if (!isNull && (state->enhanced || pen.widthX > 0)) o.flags |= 0x20;
    o.dashCount = static_cast<uint16_t>(patternCount);
    for (int i = 0; i < patternCount; ++i) o.dashes[i] = pattern[i];
    o.color = MetaColourFromRef(pen.colour);
    o.stretch = 100;
    // As the platform plays either kind: a pen of width 0 is one pixel of the device
    // played on (a hairline), whatever the mapping; any other is its width carried along
    // the mapping's x axis, with a round nib an uneven mapping does not stretch.
    const AffineMatrix &m = state->dc.transform;
    // The matrix turns the x unit vector into (a, c), so hypot is its length on the target even
    // under rotation. A pen 3 wide with a = 2540 and c = 0 comes out 7620 wide.
    const double wide = pen.widthX * std::hypot(m.a, m.c);
    // The cap keeps the rounded value inside 32 bits. The lower limit of 1 stops a thin but real
    // pen from becoming 0, which would make it a hairline.
    o.width = pen.widthX > 0 ? std::max<int32_t>(1, RoundAway(std::min(wide, 1e9))) : 0;
    MtxIdentity(&o.transform);
}

// The type stays FILL_NONE for brush styles not handled below, and for a hatched brush in a plain
// metafile whose background mode is not 2.
void WmfMakeFill(WmfPlayerState *state) {
    FillRecord &f = state->fill;
    std::memset(&f, 0, 32);
    f.type = FILL_NONE;
    const WmfBrush &b = state->dc.brush;
    if (ColourPattern(state)) {
        // Paths draw its tiles (EmitPath); anything else fills with one colour of it.
        f.type = FILL_UNIFORM;
        f.uniform.color = MetaColourFromRef(b.colour);
        return;
    }
    if (b.style == WMF_BRUSH_PATTERN && b.hatch >= 0 && static_cast<size_t>(b.hatch) < state->patterns.size()) {
        // patternPixel is a by-product of the transform, so that has to be current before the tile
        // size is worked out.
        WmfComputeTransform(state);
        const WmfPattern &p = state->patterns[static_cast<size_t>(b.hatch)];
        std::memset(&f, 0, 4 + sizeof(TwoColorPatternFill));
        f.type = FILL_MONOBITMAP1;
        // The handle is borrowed: the pattern table still owns the block.
        f.twoColor.pattern = p.block;
        // An 8 pixel pattern at 2540 units per pixel gives a tile of 20320. The minimum of 1 keeps
        // the tile size usable as the divisor it is in EmitPath.
        f.twoColor.tileWidth = std::max<int32_t>(1, RoundAway(p.width * state->patternPixel[0]));
        f.twoColor.tileHeight = std::max<int32_t>(1, RoundAway(p.height * state->patternPixel[1]));
        f.twoColor.foreground = MetaColourFromRef(p.colour0);
        f.twoColor.background = MetaColourFromRef(p.colour1);
        return;
    }
    if (b.style == 0) {
        f.type = FILL_UNIFORM;
        f.uniform.color = MetaColourFromRef(b.colour);
    } else if (b.style == 2) {
        if (state->enhanced) {
            // A hatch is drawn as a tint, the brush colour mixed with white by the share given
            // here. Hatch 0 with a black brush gives 0 + 86 * 255 / 100 = 219 per channel. An
            // unknown hatch uses 100, the brush colour itself.
            static const int percent[] = {14, 57, 29, 43, 71, 86};
            const int p = b.hatch >= 0 && b.hatch < 6 ? percent[b.hatch] : 100;
            uint32_t out = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                const int c = (b.colour >> shift) & 0xFF;
                out |= uint32_t(c + (100 - p) * (255 - c) / 100) << shift;
            }
            f.type = FILL_UNIFORM;
            f.uniform.color = MetaColourFromRef(out);
        } else if (state->dc.bkMode == 2) {
            // Here the hatch darkens the background colour instead. On white with a black brush,
            // hatch 0 gives 255 + 4 * -255 / 100 = 245. The added term is never positive, so
            // clamping at 0 is enough; an unknown hatch leaves the background as it is.
            static const int darken[] = {4, 16, 8, 12, 20, 24};
            const int d = b.hatch >= 0 && b.hatch < 6 ? darken[b.hatch] : 0;
            uint32_t out = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                const int bg = (state->dc.bkColour >> shift) & 0xFF, br = (b.colour >> shift) & 0xFF;
                int c = bg + d * (br - 255) / 100;
                if (c < 0) c = 0;
                out |= uint32_t(c) << shift;
            }
            f.type = FILL_UNIFORM;
            f.uniform.color = MetaColourFromRef(out);
        }
    }
}

int MetaPlayerDrawPath(UdxFront *ctx, int count, const POINT *points, const uint8_t *nodes, const FillRecord *fill,
                       const OutlineRecord *outline, int, const WorldRect *bounds) {
    if (count == 0) return 0;
    const UdxStyle style = {fill, outline, nullptr, nullptr, nullptr};
    UdxPolyCurve(ctx, &style, count, points, nodes, bounds, nullptr);
    return 0;
}

// The two unnamed sizes are not used. Any result but 0 from the drawing call becomes the one code
// WMF_PLAY_IMAGE_REFUSED.
int MetaPlayerDrawImage(UdxFront *ctx, UdxImage *image, int32_t, int32_t, const WorldRect *imageRect,
                        const WorldRect *sourceRect, const AffineMatrix *placement, const FillRecord *fill,
                        const OutlineRecord *outline, int oneBit) {
    const UdxStyle style = {fill, outline, nullptr, nullptr, nullptr};
    const int r = UdxDrawImage(ctx, &style, image, oneBit ? 2 : 5, imageRect, placement, sourceRect, 0, 0);
    return r != 0 ? WMF_PLAY_IMAGE_REFUSED : 0;
}

// Angles are millionths of a degree. The arc is built on a circle of radius 256 and then scaled to
// the rectangle, in logical units that EmitPath still has to transform. The centre comes first and
// last as separate start nodes, which callers rewrite to make a pie or a chord. The arrays need 18
// entries for a sweep of up to one turn.
int MetaMakeArcPath(POINT *points, uint8_t *nodes, int *count, const WorldRect *rect, int32_t startAngle,
                    int32_t endAngle) {
    constexpr int64_t kTurn = 360000000, kQuarter = 90000000;
    int64_t a = startAngle % kTurn;
    if (a < 0) a += kTurn;
    int64_t b = endAngle;
    // Lifts the end above the start by whole turns: from 270 to 90 degrees the end becomes 450.
    // Equal angles therefore give a full turn, not an empty arc.
    if (a >= b) b += ((a - b) / kTurn + 1) * kTurn;
    auto onCircle = [](int64_t angle) {
        const double r = static_cast<double>(angle) / 1e6 * kPi / 180.0;
        return POINT{RoundAway(256.0 * std::cos(r)), RoundAway(256.0 * std::sin(r))};
    };
    int n = 0;
    points[n] = POINT{0, 0};
    nodes[n++] = 4;
    POINT p0 = onCircle(a);
    points[n] = p0;
    nodes[n++] = 4;
    for (int64_t cur = a; cur < b;) {
        // Pieces end at quarter boundaries, so that no curve spans more than 90 degrees: 30 to 200
        // is cut into 30 to 90, 90 to 180 and 180 to 200.
        int64_t next = (cur / kQuarter + 1) * kQuarter;
        if (next > b) next = b;
        const double theta = static_cast<double>(next - cur) / 1e6 * kPi / 180.0;
        const POINT p1 = onCircle(next);
        // The quotient equals tan(theta / 4), and 341.33 is 256 * 4 / 3, the usual control
        // distance for a cubic arc. A quarter gives 141, so from (256, 0) to (0, 256) the controls
        // are (256, 141) and (141, 256).
        const int32_t k = static_cast<int32_t>((1 - std::cos(theta / 2)) / std::sin(theta / 2) * 341.3333333333333);
        points[n] = POINT{p0.x + (-k * p0.y) / 256, p0.y + (k * p0.x) / 256};
        nodes[n++] = 192;
        points[n] = POINT{p1.x + (k * p1.y) / 256, p1.y + (-k * p1.x) / 256};
        nodes[n++] = 192;
        points[n] = p1;
        nodes[n++] = 132;
        p0 = p1;
        cur = next;
    }
    points[n] = POINT{0, 0};
    nodes[n++] = 4;
    // The rectangle's corners may come in either order; the smaller coordinates become the corner
    // the circle is moved to.
    const int32_t minX = rect->left < rect->right ? rect->left : rect->right;
    const int32_t minY = rect->top < rect->bottom ? rect->top : rect->bottom;
    const double w = std::fabs(static_cast<double>(rect->right) - rect->left);
    const double h = std::fabs(static_cast<double>(rect->bottom) - rect->top);
    AffineMatrix m;
    MtxIdentity(&m);
    MtxTranslate(&m, 256, 256);
    MtxScaleAbout(&m, w / 512.0, h / 512.0, 0, 0);
    MtxTranslate(&m, minX, minY);
    MtxTransformPoints(points, &m, n);
    *count = n;
    return 0;
}

// Draws an open line without fill or a closed, filled polygon. The points are copied first,
// because EmitPath transforms the buffers in place and the caller's array must stay as it is.
int MetaDrawPoly(WmfPlayerState *state, const POINT *points, uint32_t count, int closed) {
    if (count == 0) return 0;
    // The extra place is for the closing point.
    if (!MetaEnsurePath(state, uint64_t(count) + 1)) return WMF_PLAY_NO_MEMORY;
    RebuildRecords(state);
    for (uint32_t i = 0; i < count; ++i) {
        state->points[i] = points[i];
        state->nodes[i] = i == 0 ? 4 : 68;
    }
    uint32_t n = count;
    if (closed) {
        // The outline is stroked along the nodes only: the closing side is a node too.
        if (points[count - 1].x != points[0].x || points[count - 1].y != points[0].y) {
            state->points[n] = points[0];
            state->nodes[n++] = 68;
        }
        state->nodes[0] |= 8;
        state->nodes[n - 1] |= 8;
    }
    EmitPath(state, static_cast<int>(n), closed ? &state->fill : NoFill(state), &state->outline);
    return 0;
}

int MetaDrawPolyPoly(WmfPlayerState *state, const uint32_t *counts, uint32_t polygons, const POINT *points) {
    uint64_t total = 0;
    // Summed in 64 bits, so that large counts cannot wrap round to a small total and slip past the
    // buffer check.
    for (uint32_t i = 0; i < polygons; ++i) total += counts[i];
    if (total == 0) return 0;
    if (!MetaEnsurePath(state, total + polygons)) return WMF_PLAY_NO_MEMORY;
    RebuildRecords(state);
    // The two positions drift apart, since from counts the points read and at the nodes written,
    // including closing ones. Two open triangles end with from at 6 and at at 8.
    uint32_t from = 0, at = 0;
    for (uint32_t i = 0; i < polygons; ++i) {
        const uint32_t c = counts[i];
        if (c == 0) continue;
        const uint32_t start = at;
        for (uint32_t j = 0; j < c; ++j) {
            state->points[at] = points[from + j];
            state->nodes[at++] = j == 0 ? 4 : 68;
        }
        const POINT &first = points[from], &last = points[from + c - 1];
        if (first.x != last.x || first.y != last.y) {
            state->points[at] = first;
            state->nodes[at++] = 68;
        }
        // Each polygon's first and last node get the closing bit, so the figures stay separate
        // within the one path.
        state->nodes[start] |= 8;
        state->nodes[at - 1] |= 8;
        from += c;
    }
    EmitPath(state, static_cast<int>(at), &state->fill, &state->outline);
    return 0;
}

int MetaDrawLineTo(WmfPlayerState *state, int32_t x, int32_t y) {
    RebuildRecords(state);
    WmfDcState &d = state->dc;
    if (d.relAbs == 2) {
        x += d.curX;
        y += d.curY;
    }
    // The line starts at the old position, so it must be stored before curX and curY are updated.
    // The position stays in logical units and is not touched by the transform that EmitPath
    // applies to the buffers.
    state->points[0] = POINT{d.curX, d.curY};
    state->nodes[0] = 4;
    state->points[1] = POINT{x, y};
    state->nodes[1] = 68;
    d.curX = x;
    d.curY = y;
    EmitPath(state, 2, NoFill(state), &state->outline);
    return 0;
}

// Takes left, top, right, bottom and uses the records as given, without rebuilding them: the
// caller does that first and can adjust them in between, as MetaDrawPatBlt does.
int WmfDrawRect(const int32_t *rect, const OutlineRecord *outline, const FillRecord *fill, WmfPlayerState *state) {
    const int32_t left = rect[0], top = rect[1], right = rect[2], bottom = rect[3];
    const POINT p[5] = {{left, bottom}, {left, top}, {right, top}, {right, bottom}, {left, bottom}};
    static const uint8_t n[5] = {4 + 8, 68, 68, 68, 68 + 8};
    for (int i = 0; i < 5; ++i) {
        state->points[i] = p[i];
        state->nodes[i] = n[i];
    }
    return EmitPath(state, 5, fill, outline);
}

int MetaDrawRectangle(WmfPlayerState *state, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    RebuildRecords(state);
    const int32_t r[4] = {left, top, right, bottom};
    WmfDrawRect(r, &state->outline, &state->fill, state);
    return 0;
}

int MetaDrawPatBlt(WmfPlayerState *state, uint32_t rop, int32_t x, int32_t y, int32_t w, int32_t h) {
    RebuildRecords(state);
    // Replaces the kind in the low three bits by 1, the null pen's value in WmfMakeOutline, so the
    // block gets no border.
    state->outline.flags = static_cast<uint16_t>((state->outline.flags & ~7) | 1);
    // WHITENESS and BLACKNESS overwrite the uniform colour in the record and PATCOPY keeps the
    // brush as it is. Any other operation draws nothing and still answers 0, so playing goes on.
    if (rop == 0xFF0062) state->fill.uniform.color = MetaColourFromRef(0xFFFFFF);
    else if (rop == 0x000042) state->fill.uniform.color = MetaColourFromRef(0);
    else if (rop != 0xF00021) return 0;
    const int32_t r[4] = {x, y + h, x + w, y};
    WmfDrawRect(r, &state->outline, &state->fill, state);
    return 0;
}

int MetaDrawRoundRect(WmfPlayerState *state, int32_t left, int32_t top, int32_t right, int32_t bottom,
                      int32_t cornerW, int32_t cornerH) {
    RebuildRecords(state);
    const int32_t W = std::abs(right - left), H = std::abs(top - bottom);
    // The record gives the corner ellipse's width and height: the radii are half of them.
    const int32_t rx = std::abs(cornerW) / 2, ry = std::abs(cornerH) / 2;
    // Control points lie 9/20 of the radius from the corner, close to the 0.448 that suits a
    // circular arc: a corner 40 wide has a radius of 20 and a control offset of 9.
    const int32_t kx = rx * 9 / 20, ky = ry * 9 / 20;
    const POINT p[17] = {{rx, 0},      {W - rx, 0}, {W - kx, 0},      {W, ky},      {W, ry},     {W, H - ry},
                         {W, H - ky},  {W - kx, H}, {W - rx, H},      {rx, H},      {kx, H},     {0, H - ky},
                         {0, H - ry},  {0, ry},     {0, ky},          {kx, 0},      {rx, 0}};
    static const uint8_t n[17] = {4 + 8, 68, 192, 192, 132, 68, 192, 192, 132, 68, 192, 192, 132, 68, 192, 192, 132 + 8};
    const int32_t mx = left < right ? left : right, my = top < bottom ? top : bottom;
    for (int i = 0; i < 17; ++i) {
        state->points[i] = POINT{p[i].x + mx, p[i].y + my};
        state->nodes[i] = n[i];
    }
    EmitPath(state, 17, &state->fill, &state->outline);
    return 0;
}

// Kind 0 is the whole ellipse, 1 an open arc, 3 a pie, and any other value a chord. All start from
// the node layout of MetaMakeArcPath and change its ends.
int MetaDrawArcShape(WmfPlayerState *state, int kind, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     int32_t xs, int32_t ys, int32_t xe, int32_t ye) {
    RebuildRecords(state);
    const WorldRect rect = {left, top, right, bottom};
    int n = 0;
    if (kind == 0) {
        MetaMakeArcPath(state->points.data(), state->nodes.data(), &n, &rect, 0, 360000000);
        // Closes the curve itself, from its first to its last node; the centre points at both ends
        // of the list stay outside as lone start nodes.
        state->nodes[1] |= 8;
        state->nodes[n - 2] |= 8;
        EmitPath(state, n, &state->fill, &state->outline);
        return 0;
    }
    const double w = std::fabs(static_cast<double>(right) - left), h = std::fabs(static_cast<double>(bottom) - top);
    // A flat box has no angles to measure, and its height is a divisor below.
    if (w == 0 || h == 0) return 0;
    const double cx = (static_cast<double>(left) + right) / 2, cy = (static_cast<double>(top) + bottom) / 2;
    // Angles are measured in the picture as it is seen (y growing downwards), where the
    // arc runs counter-clockwise from start to end: from the end to the start here.
    const double toMillionths = 180000000.0 / kPi;
    // Scaling y by w / h turns the ellipse into a circle, on which the angle is taken. In a box
    // 200 by 100 a point 50 right and 50 down of the centre counts as (50, 100), about 63.4
    // degrees.
    const int32_t start = static_cast<int32_t>(std::atan2((ys - cy) * w / h, xs - cx) * toMillionths);
    const int32_t end = static_cast<int32_t>(std::atan2((ye - cy) * w / h, xe - cx) * toMillionths);
    MetaMakeArcPath(state->points.data(), state->nodes.data(), &n, &rect, end, start);
    if (kind == 1) {
        EmitPath(state, n, NoFill(state), &state->outline);
    } else if (kind == 3) {
        // Turning the arc's first node into a line joins it to the centre, and the last node leads
        // back there: these are the two straight sides of the pie.
        state->nodes[1] = 68;
        state->nodes[n - 1] = 68 + 8;
        state->nodes[0] |= 8;
        EmitPath(state, n, &state->fill, &state->outline);
    } else {
        // The final centre point is replaced by the arc's start, so the last node draws the
        // straight side of the chord.
        state->points[n - 1] = state->points[1];
        state->nodes[n - 1] = 68 + 8;
        state->nodes[0] |= 8;
        EmitPath(state, n, &state->fill, &state->outline);
    }
    return 0;
}

int MetaDrawDib(WmfPlayerState *state, const uint8_t *dib, uint32_t dibBytes, int32_t dx, int32_t dy, int32_t dw,
                int32_t dh, int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
    if (sw == 0 || sh == 0) return 0;
    WmfComputeTransform(state);
    // Only two opposite corners are mapped, so the picture always fills an upright box. They may
    // come out in any order, which mirrors the picture.
    POINT c[2] = {{dx, dy}, {dx + dw, dy + dh}};
    MtxTransformPoints(c, &state->dc.transform, 2);
    return MetaDrawDibAt(state, dib, dibBytes, c, sx, sy, sw, sh);
}

int MetaDrawDibAt(WmfPlayerState *state, const uint8_t *dib, uint32_t dibBytes, const POINT *c, int32_t sx,
                  int32_t sy, int32_t sw, int32_t sh) {
    // Tested again because ColourPatternTiles comes here directly, and both values are divisors
    // below.
    if (sw == 0 || sh == 0) return 0;
    BmpImage *bitmap = BmpFromDIBSharedBytes(const_cast<uint8_t *>(dib), dibBytes);
    if (!bitmap) return WMF_PLAY_BAD;
    // Declared at this level so that the converted bytes live on while the second bitmap made from
    // them is in use.
    std::vector<uint8_t> expanded;
    if ((bitmap->type != BMP_MONO && bitmap->bitsPerPixel < 8) || bitmap->type == BMP_CMYK) {
        expanded = RgbCopyOfDib(dib, dibBytes);
        BmpDestroy(bitmap);
        bitmap = expanded.empty() ? nullptr : BmpFromDIBSharedBytes(expanded.data(), static_cast<uint32_t>(expanded.size()));
        if (!bitmap) return WMF_PLAY_BAD;
    }
    UdxImage *image = UdxCreateImageCopy(bitmap);
    // Size and type have to be read before the bitmap is destroyed; from there on only the image
    // copy is needed.
    const int32_t bw = bitmap->width, bh = bitmap->height < 0 ? -bitmap->height : bitmap->height;
    // Mode 2 draws a black-and-white image in the fill and outline colours; a one-bit
    // image with any other colour table keeps its colours through mode 5.
    const int oneBit = bitmap->type == BMP_MONO;
    BmpDestroy(bitmap);
    if (!image) return WMF_PLAY_NO_MEMORY;
    const int64_t ddx = int64_t(c[1].x) - c[0].x, ddy = int64_t(c[1].y) - c[0].y;
    WorldRect imageRect = {0, 0, bw, -bh};
    // Source rows count from the bottom of the image, whose box runs from 0 down to -bh. With bh
    // 100, sy 10 and sh 20 the source spans -90 to -70.
    WorldRect source = {sx, sy + sh - bh, sx + sw, sy - bh};
    AffineMatrix m;
    MtxIdentity(&m);
    // An upright picture has a negative ddy, as the target's y grows upwards; the mirroring on the
    // next line makes the y scale positive again.
    MtxScaleAbout(&m, static_cast<double>(ddx) / sw, static_cast<double>(ddy) / sh, 0, 0);
    MtxScaleAbout(&m, 1.0, -1.0, 0, 0);
    // Chosen so that source column sx lands on the destination's left edge: with ddx 200, sw 20
    // and sx 5 the image origin lies 50 units to the left of it. The 64-bit product avoids
    // overflow on large targets.
    const int64_t ox = c[0].x - ddx * sx / sw;
    // The source rectangle's top row (sy + sh - bh, rows counted upwards from the top)
    // lands on the destination's top edge.
    const int64_t oy = c[0].y + ddy * (int64_t(sy) + sh - bh) / sh;
    MtxTranslate(&m, static_cast<int32_t>(ox), static_cast<int32_t>(oy));
    // Both rectangles are moved so that the source's lower left corner is at (0, 0), and placement
    // first adds the same shift back. The picture therefore lands where m alone would have put it.
    const int32_t shiftX = source.left, shiftY = source.bottom;
    imageRect = {imageRect.left - shiftX, imageRect.top - shiftY, imageRect.right - shiftX, imageRect.bottom - shiftY};
    source = {source.left - shiftX, source.top - shiftY, source.right - shiftX, source.bottom - shiftY};
    AffineMatrix placement;
    MtxIdentity(&placement);
    MtxTranslate(&placement, shiftX, shiftY);
    MtxConcat(&placement, &m);
    FillRecord white = {};
    white.type = FILL_UNIFORM;
    white.uniform.color = MetaColourFromRef(0xFFFFFF);
    OutlineRecord black = {};
    black.flags = 2;
    black.color = MetaColourFromRef(0);
    black.width = 1;
    black.stretch = 100;
    MtxIdentity(&black.transform);
    const int r = MetaPlayerDrawImage(state->ctx, image, bw, -bh, &imageRect, &source, &placement, &white, &black,
                                      oneBit);
    // The image made above belongs to this method and is released whether or not the drawing
    // succeeded.
    UdxReleaseImage(image);
    return r;
}
