// The Windows metafile player: the import entry, the record table, objects and modes.
#include <cstdio>
#include <cstring>
#include <new>

#include "base/base.h"
#include "metafile/players/emfplyr/emfplyr.h"
#include "metafile/players/wmfplyr/wmfplyr.h"

namespace {

// Reads a record's parameter words; every access is checked against the length.
struct Params {
    // Points at the start of the whole record, not of its parameters: a 4-byte size and a 2-byte
    // function number come first, so parameter word i lies at byte 6 + 2i.
    const uint8_t *record;
    uint32_t words;  // parameter words
    // Takes a count, not an index: reading word i needs Has(i + 1), and a U32 at i needs Has(i +
    // 2). The accessors below don't look at `words` themselves, so callers ask first.
    bool Has(uint32_t n) const { return n <= words; }
    // Sign-extends the word, as coordinates and extents need; U zero-extends it for counts,
    // indices and modes. The word 0xFFFF reads as -1 here and as 65535 through U. The copy through
    // memcpy puts no demand on the record's alignment.
    int32_t S(uint32_t i) const {
        int16_t v;
        std::memcpy(&v, record + 6 + 2 * i, 2);
        return v;
    }
    uint32_t U(uint32_t i) const {
        uint16_t v;
        std::memcpy(&v, record + 6 + 2 * i, 2);
        return v;
    }
    // The low word comes first. U already returns 32 bits, so shifting the high word by 16 loses
    // nothing.
    uint32_t U32(uint32_t i) const { return U(i) | U(i + 1) << 16; }
    const uint8_t *Bytes(uint32_t i) const { return record + 6 + 2 * i; }
};

// Goes through two tables: the record's index picks an entry in `objects`, and that entry's kind
// and index name the pen, brush or font that MetaSelectEntry copies into the drawing state.
int SelectWmfObject(WmfPlayerState *state, uint32_t index) {
    if (index >= state->objects.size()) return WMF_PLAY_BAD;
    return MetaSelectEntry(state, state->objects[index]);
}

// Stores the brush in its own table first, then adds the object entry that refers to it. If the
// first step fails, its code is returned and no object entry is added.
int AddBrush(WmfPlayerState *state, const WmfBrush &brush) {
    int32_t index = 0;
    const int r = MetaAddBrush(state, brush, &index);
    return r ? r : WmfAddObject(state, WMF_OBJ_BRUSH, index);
}

// Makes one logical unit one screen pixel. Target units are 254000 to the inch, so with an extent
// of 508000 at 96 pixels per inch the window extent is 508001 * 96 / 254000 = 192. The product is
// formed in 64 bits because a large extent times the resolution can pass 32. The caller has to
// clear transformValid.
void SetTextMapping(WmfDcState &d) {
    int32_t px, py;
    GetScreenResolution(&px, &py);
    d.winOrgX = d.winOrgY = 0;
    d.winExtX = static_cast<int32_t>((int64_t(d.vpExtX) + 1) * px / 254000);
    d.winExtY = static_cast<int32_t>((int64_t(d.vpExtY) + 1) * py / 254000);
}

// Extent x num / denom; a zero denominator leaves the extent as it is.
int32_t ScaleWmfExtent(int32_t extent, int32_t num, int32_t denom) {
    if (denom == 0) return extent;
    // The product is taken in double since extent times num can exceed 32 bits; the cast drops the
    // fraction, so 1000 * 1 / 3 gives 333.
    return static_cast<int32_t>(static_cast<double>(extent) * num / denom);
}

// Points are stored x before y, unlike the single coordinates of other records, which put y first.
// The caller has checked that 2 * count words from `first` on are there. The vector may throw
// bad_alloc, which WmfDrawShape catches.
std::vector<POINT> ReadPoints(const Params &p, uint32_t first, uint32_t count) {
    std::vector<POINT> pts(count);
    for (uint32_t i = 0; i < count; ++i) pts[i] = POINT{p.S(first + 2 * i), p.S(first + 2 * i + 1)};
    return pts;
}

}  // namespace

// Needs at least 3 words, which WmfPlayRecord has checked; with fewer, words - 3 would wrap round
// to a huge length. Parameters lie in reverse order of the drawing call's arguments, so the last
// argument is word 0 and the calls below count their indices down.
int WmfDrawShape(const uint8_t *record, uint32_t words, WmfPlayerState *state) {
    uint16_t function;
    std::memcpy(&function, record + 4, 2);
    const Params p = {record, words - 3};
    try {
        switch (function) {
        case 0x0213:  // LINETO
            if (!p.Has(2)) return WMF_PLAY_BAD;
            return MetaDrawLineTo(state, p.S(1), p.S(0));
        case 0x0324:    // POLYGON
        case 0x0325: {  // POLYLINE
            if (!p.Has(1)) return WMF_PLAY_BAD;
            // The count is a 16-bit word, so 1 + 2n is at most 131071. The points begin at word 1,
            // right after it.
            const uint32_t n = p.U(0);
            if (!p.Has(1 + 2 * uint64_t(n))) return WMF_PLAY_BAD;
            const std::vector<POINT> pts = ReadPoints(p, 1, n);
            return MetaDrawPoly(state, pts.data(), n, function == 0x0324);
        }
        // The polygon count comes first, then one point count for each polygon, then the points of
        // all polygons in a row. With two polygons of 3 and 4 points, the counts are words 1 and 2
        // and the points start at word 3.
        case 0x0538: {  // POLYPOLYGON
            if (!p.Has(1)) return WMF_PLAY_BAD;
            const uint32_t polys = p.U(0);
            if (!p.Has(1 + uint64_t(polys))) return WMF_PLAY_BAD;
            std::vector<uint32_t> counts(polys);
            uint64_t total = 0;
            for (uint32_t i = 0; i < polys; ++i) total += counts[i] = p.U(1 + i);
            if (!p.Has(1 + polys + 2 * total)) return WMF_PLAY_BAD;
            const std::vector<POINT> pts = ReadPoints(p, 1 + polys, static_cast<uint32_t>(total));
            return MetaDrawPolyPoly(state, counts.data(), polys, pts.data());
        }
        case 0x041B:  // RECTANGLE
            if (!p.Has(4)) return WMF_PLAY_BAD;
            return MetaDrawRectangle(state, p.S(3), p.S(2), p.S(1), p.S(0));
        case 0x061D:  // PATBLT
            if (!p.Has(6)) return WMF_PLAY_BAD;
            // The raster operation fills words 0 and 1, so the geometry starts at word 2 with the
            // height and ends with x in word 5.
            return MetaDrawPatBlt(state, p.U32(0), p.S(5), p.S(4), p.S(3), p.S(2));
        case 0x061C:  // ROUNDRECT
            if (!p.Has(6)) return WMF_PLAY_BAD;
            return MetaDrawRoundRect(state, p.S(5), p.S(4), p.S(3), p.S(2), p.S(1), p.S(0));
        case 0x0418:  // ELLIPSE
            if (!p.Has(4)) return WMF_PLAY_BAD;
            // An ellipse has no start or end point, so the last four arguments are passed as
            // zeros.
            return MetaDrawArcShape(state, 0, p.S(3), p.S(2), p.S(1), p.S(0), 0, 0, 0, 0);
        case 0x0817:  // ARC
        case 0x0830:  // CHORD
        case 0x081A:  // PIE
            if (!p.Has(8)) return WMF_PLAY_BAD;
            return MetaDrawArcShape(state, function == 0x0817 ? 1 : function == 0x0830 ? 2 : 3, p.S(7), p.S(6),
                                    p.S(5), p.S(4), p.S(3), p.S(2), p.S(1), p.S(0));
        default: return 0;
        }
    } catch (const std::bad_alloc &) {
        // The point and count vectors are sized from the record, so running out of memory becomes
        // a result code here and does not leave the player as an exception.
        return WMF_PLAY_NO_MEMORY;
    }
}

// Each case reads the source and destination rectangles and sets dibAt, the parameter word where
// the packed bitmap begins. Like WmfDrawShape it needs a record of at least 3 words.
int WmfDrawImage(const uint8_t *record, uint32_t words, WmfPlayerState *state) {
    uint16_t function;
    std::memcpy(&function, record + 4, 2);
    const Params p = {record, words - 3};
    int32_t dx, dy, dw, dh, sx, sy, sw, sh;
    uint32_t dibAt;
    switch (function) {
    case 0x0940:  // DIBBITBLT
        // The form without a bitmap (a raster operation on the destination only) is
        // one word shorter; it holds no image to draw.
        if (!p.Has(8)) return WMF_PLAY_BAD;
        sy = p.S(2), sx = p.S(3), sh = dh = p.S(4), sw = dw = p.S(5), dy = p.S(6), dx = p.S(7);
        dibAt = 8;
        break;
    case 0x0B41:  // DIBSTRETCHBLT
        if (!p.Has(10)) return WMF_PLAY_BAD;
        sh = p.S(2), sw = p.S(3), sy = p.S(4), sx = p.S(5), dh = p.S(6), dw = p.S(7), dy = p.S(8), dx = p.S(9);
        dibAt = 10;
        break;
    case 0x0D33:  // SETDIBTODEV
        if (!p.Has(9)) return WMF_PLAY_BAD;
        // This record carries a single size, used for both source and destination, so the image is
        // not scaled in logical units.
        sy = p.S(3), sx = p.S(4), sh = dh = p.S(5), sw = dw = p.S(6), dy = p.S(7), dx = p.S(8);
        dibAt = 9;
        break;
    // WmfPlayRecord sends four function numbers here, so this case stands for 0x0F43. Its fields
    // sit one word later than those of DIBSTRETCHBLT because a colour usage word precedes them.
    default:  // STRETCHDIB
        if (!p.Has(11)) return WMF_PLAY_BAD;
        sh = p.S(3), sw = p.S(4), sy = p.S(5), sx = p.S(6), dh = p.S(7), dw = p.S(8), dy = p.S(9), dx = p.S(10);
        dibAt = 11;
        break;
    }
    // Every case has checked that at least dibAt words exist, so the subtraction can't wrap.
    // Twelve bytes is the size of the smallest bitmap header; a record with less left is not
    // playable.
    const uint32_t bytes = 2 * (p.words - dibAt);
    if (bytes < 12) return WMF_PLAY_BAD;
    return MetaDrawDib(state, p.Bytes(dibAt), bytes, dx, dy, dw, dh, sx, sy, sw, sh);
}

// Plays one record by changing the drawing state, the object tables or the drawing. Returns 0 to
// go on; any other value makes WmfPlayBytes stop. A function number not listed returns 0, so
// unknown records are skipped.
int WmfPlayRecord(const uint8_t *record, uint32_t words, WmfPlayerState *state) {
    if (words < 3) return WMF_PLAY_BAD;
    uint32_t declared;
    std::memcpy(&declared, record, 4);
    // A record claiming more words than the file holds is read only as far as it goes;
    // one claiming fewer is read only as far as it claims.
    if (declared < 3) return WMF_PLAY_BAD;
    // From here on `words` is the smaller of the two lengths, and it is this one that the shape,
    // image and text functions receive.
    if (declared < words) words = declared;
    uint16_t function;
    std::memcpy(&function, record + 4, 2);
    const Params p = {record, words - 3};
    WmfDcState &d = state->dc;
    switch (function) {
    case 0x001E:  // SAVEDC
        return MetaSaveState(state);
    case 0x0127:  // RESTOREDC
        if (!p.Has(1)) return WMF_PLAY_BAD;
        return MetaRestoreState(state, p.S(0));
    // Palettes and regions are not used for drawing, but they still take an entry in the object
    // table. Without it the objects created after them would get other indices than the file's
    // select and delete records expect.
    case 0x00F7:  // CREATEPALETTE
    case 0x06FF:  // CREATEREGION
        return WmfAddObject(state, WMF_OBJ_PLACEHOLDER, 0);
    case 0x01F0:  // DELETEOBJECT
        if (!p.Has(1) || p.U(0) >= state->objects.size()) return WMF_PLAY_BAD;
        // The entry is only marked free, not erased, so the indices of the other objects stay as
        // they are. The pen, brush or font it refers to remains in its own table.
        state->objects[p.U(0)].kind = WMF_OBJ_FREE;
        return 0;
    case 0x012D:  // SELECTOBJECT
        if (!p.Has(1)) return WMF_PLAY_BAD;
        return SelectWmfObject(state, p.U(0));
    case 0x02FA: {  // CREATEPENINDIRECT
        if (!p.Has(5)) return WMF_PLAY_BAD;
        // The style is one word, the width is a point of two words and the colour takes two more,
        // which makes the five words checked above.
        const WmfPen pen = {static_cast<int32_t>(p.U(0)), p.S(1), p.S(2), p.U32(3)};
        int32_t index = 0;
        const int r = MetaAddPen(state, pen, &index);
        return r ? r : WmfAddObject(state, WMF_OBJ_PEN, index);
    }
    case 0x02FC: {  // CREATEBRUSHINDIRECT
        if (!p.Has(4)) return WMF_PLAY_BAD;
        return AddBrush(state, WmfBrush{static_cast<int32_t>(p.U(0)), p.U32(1), p.S(3)});
    }
    case 0x0142:    // DIBCREATEPATTERNBRUSH
    case 0x01F9: {  // CREATEPATTERNBRUSH
        // A one-bit pattern in its own colours and a full-colour one stay patterns;
        // others fill with their average colour.
        if (function == 0x0142 && p.Has(2) && p.U(1) == DIB_RGB_COLORS && 2 * words >= 10 + 40) {
            // The bitmap starts at byte 10: 6 bytes of record header, then the style and colour
            // usage words. The size test above guarantees the 40 header bytes that the two reads
            // below rely on.
            const uint8_t *dib = record + 10;
            const uint32_t dibBytes = 2 * words - 10;
            uint32_t headerSize;
            uint16_t bitCount;
            std::memcpy(&headerSize, dib, 4);
            std::memcpy(&bitCount, dib + 14, 2);
            // The pixels follow the colour table: two entries for one bit, none for full colour.
            const uint64_t bitsAt = uint64_t(headerSize) + (bitCount >= 24 ? 0 : 8);
            WmfBrush brush;
            // With a 40-byte header the pixels start at byte 48 for one bit and at byte 40 for
            // full colour. The sum is 64-bit so that a huge header size can't wrap and pass this
            // test.
            if (headerSize >= 40 && bitsAt < dibBytes) {
                const int r = MetaPatternBrush(state, dib, static_cast<uint32_t>(bitsAt), dib + bitsAt,
                                               static_cast<uint32_t>(dibBytes - bitsAt), &brush);
                // Only lack of memory ends the record here. Any other refusal falls through to the
                // solid brush in the average colour.
                if (r == WMF_PLAY_NO_MEMORY) return r;
                if (r == 0) return AddBrush(state, brush);
            }
        }
        return AddBrush(state, WmfBrush{0, WmfPatternColour(record, 2 * words), 0});
    }
    case 0x02FB: {  // CREATEFONTINDIRECT
        if (!p.Has(5)) return WMF_PLAY_BAD;
        WmfFont font = {};
        font.height = p.S(0);
        font.width = p.S(1);
        font.escapement = p.S(2);
        font.orientation = p.S(3);
        font.weight = p.S(4);
        // The five words above are widened to 32 bits one by one; the rest is bytes in the same
        // layout as WmfFont from `italic` on: 8 single-byte fields and a 32-byte face name, 40 in
        // all. A shorter record leaves the remaining bytes zero from the initialiser.
        uint32_t rest = 2 * (p.words - 5);
        if (rest > 40) rest = 40;
        std::memcpy(&font.italic, p.Bytes(5), rest);
        // A name that fills all 32 bytes would otherwise have no terminator.
        font.faceName[31] = 0;
        int32_t index = 0;
        const int r = MetaAddFont(state, font, &index);
        return r ? r : WmfAddObject(state, WMF_OBJ_FONT, index);
    }
    // One-word state settings. The inner switch gives 0x012E to its default, so a number added to
    // this list needs its own inner case or it would set the text alignment.
    case 0x0102:
    case 0x0104:
    case 0x0105:
    case 0x0106:
    case 0x0107:
    case 0x0108:
    case 0x012E: {
        if (!p.Has(1)) return WMF_PLAY_BAD;
        const uint32_t v = p.U(0);
        switch (function) {
        case 0x0102: d.bkMode = v; break;
        case 0x0104: d.rop2 = v; break;
        case 0x0105: d.relAbs = v; break;
        case 0x0106: d.polyFillMode = v; break;
        case 0x0107: d.stretchMode = v; break;
        case 0x0108: d.charExtra = static_cast<int32_t>(v); break;
        default: d.textAlign = v; break;
        }
        return 0;
    }
    case 0x0201:  // SETBKCOLOR
    case 0x0209:  // SETTEXTCOLOR
        if (!p.Has(2)) return WMF_PLAY_BAD;
        (function == 0x0201 ? d.bkColour : d.textColour) = p.U32(0);
        return 0;
    case 0x0103:  // SETMAPMODE
        if (!p.Has(1)) return WMF_PLAY_BAD;
        // Mode 1 is text and takes its window from the screen resolution. Modes 7 and 8 keep the
        // window that the file sets itself. Any other mode copies the viewport to the window,
        // which makes the scale 1.
        d.mapMode = p.U(0);
        if (d.mapMode == 1) {
            SetTextMapping(d);
        } else if (d.mapMode != 7 && d.mapMode != 8) {
            d.winOrgX = d.vpOrgX, d.winOrgY = d.vpOrgY;
            d.winExtX = d.vpExtX, d.winExtY = d.vpExtY;
        }
        d.transformValid = 0;
        return 0;
    case 0x020A: {  // SETTEXTJUSTIFICATION
        if (!p.Has(2)) return WMF_PLAY_BAD;
        const uint32_t breaks = p.U(0), extra = p.U(1);
        if (breaks) {
            // The extra space is shared out over the breaks: 10 units over 3 breaks give 3 each
            // with a remainder of 1.
            d.justifyExtra = static_cast<int32_t>(extra / breaks);
            d.justifyRemainder = static_cast<int32_t>(extra % breaks);
        }
        return 0;
    }
    // Window and viewport origins and extents, each stored as y, then x. The last two, 0x020F and
    // 0x0211, move an origin by the given amounts and do not replace it; 0x0211 is the inner
    // default.
    case 0x020B:
    case 0x020C:
    case 0x020D:
    case 0x020E:
    case 0x020F:
    case 0x0211: {
        if (!p.Has(2)) return WMF_PLAY_BAD;
        const int32_t x = p.S(1), y = p.S(0);
        switch (function) {
        case 0x020B: d.winOrgX = x, d.winOrgY = y; break;
        case 0x020C: d.winExtX = x, d.winExtY = y; break;
        case 0x020D: d.vpOrgX = x, d.vpOrgY = y; break;
        case 0x020E: d.vpExtX = x, d.vpExtY = y; break;
        case 0x020F: d.winOrgX += x, d.winOrgY += y; break;
        default: d.vpOrgX += x, d.vpOrgY += y; break;
        }
        // Each change to the window or viewport has to clear this flag, since the transform in the
        // state was worked out from the old values.
        d.transformValid = 0;
        return 0;
    }
    case 0x0214:  // MOVETO
        if (!p.Has(2)) return WMF_PLAY_BAD;
        // Draws nothing; it only records the current position in logical coordinates.
        d.curX = p.S(1), d.curY = p.S(0);
        return 0;
    case 0x0410:    // SCALEWINDOWEXT
    case 0x0412: {  // SCALEVIEWPORTEXT
        if (!p.Has(4)) return WMF_PLAY_BAD;
        // The y pair comes before the x pair, and in each pair the denominator comes before the
        // numerator. An x extent of 1000 with xNum 3 and xDenom 4 becomes 750.
        const int32_t yDenom = p.S(0), yNum = p.S(1), xDenom = p.S(2), xNum = p.S(3);
        int32_t &ex = function == 0x0410 ? d.winExtX : d.vpExtX;
        int32_t &ey = function == 0x0410 ? d.winExtY : d.vpExtY;
        ex = ScaleWmfExtent(ex, xNum, xDenom);
        ey = ScaleWmfExtent(ey, yNum, yDenom);
        d.transformValid = 0;
        return 0;
    }
    case 0x0213:
    case 0x0324:
    case 0x0325:
    case 0x0538:
    case 0x041B:
    case 0x061C:
    case 0x0418:
    case 0x0817:
    case 0x081A:
    case 0x0830:
    case 0x061D: return WmfDrawShape(record, words, state);
    case 0x0940:
    case 0x0B41:
    case 0x0D33:
    case 0x0F43: return WmfDrawImage(record, words, state);
    case 0x0521:  // TEXTOUT
    case 0x0A32: return WmfDrawText(record, words, state);  // EXTTEXTOUT
    // Unlike an unknown function number, these two end the playback with a failure.
    case 0x0922:  // BITBLT
    case 0x0B23:  // STRETCHBLT
        return WMF_PLAY_BAD;
    default: return 0;
    }
}

// Does for the platform's record enumeration what the loop in WmfPlayBytes does for bytes in
// memory. `data` carries the player state, and returning 0 ends the enumeration, whether a record
// failed or the progress callback asked to stop.
int CALLBACK WmfEnumRecord(HDC, HANDLETABLE *, METARECORD *record, int, LPARAM data) {
    WmfPlayerState *state = reinterpret_cast<WmfPlayerState *>(data);
    g_wmfProgressCount += record->rdSize;
    if (WmfPlayRecord(reinterpret_cast<const uint8_t *>(record), record->rdSize, state) != 0) return 0;
    return MetaReportProgress(state, g_wmfProgressCount, g_wmfProgressTotal);
}

// A handle that holds no bytes counts as played and gives 0; a failed copy or lack of memory gives
// 1.
int WmfPlay(UdxFront *ctx, HMETAFILE metafile, const WorldRect *target, int keepAspect, ProgressCallback progress,
            int32_t userValue) {
    // The platform's enumeration hands records on as the file holds them; its bytes are
    // taken here and walked with the sizes checked against what is left.
    return MetaPlayHandleBytes([&](UINT size, uint8_t *buffer) { return GetMetaFileBitsEx(metafile, size, buffer); }, 0,
                               [&](const uint8_t *bytes, UINT size) {
                                   return WmfPlayBytes(ctx, bytes, size, target, keepAspect, progress, userValue);
                               });
}

// Expects the standard header without a placeable one in front. The header's second word is its
// own length in words: 9 means the records start at byte 18. Returns 0 or 1; the finer codes of
// WmfPlayRecord all become 1.
int WmfPlayBytes(UdxFront *ctx, const uint8_t *bytes, uint32_t size, const WorldRect *target, int keepAspect,
                 ProgressCallback progress, int32_t userValue) {
    if (size < 18) return 1;
    uint16_t headerWords;
    std::memcpy(&headerWords, bytes + 2, 2);
    uint32_t at = 2u * headerWords;
    if (headerWords < 9 || at > size) return 1;
    WmfPlayerState *state = new (std::nothrow) WmfPlayerState;
    if (!state) return 1;
    int result = 0;
    try {
        WmfPlayerInit(state, ctx, target, keepAspect);
    } catch (const std::bad_alloc &) {
        delete state;
        return 1;
    }
    state->progress = progress;
    state->progressUser = userValue;
    // Six bytes hold a record's size and function number. Running out of bytes without an end
    // record still counts as played to the end.
    while (at + 6 <= size) {
        uint32_t words;
        uint16_t function;
        std::memcpy(&words, bytes + at, 4);
        std::memcpy(&function, bytes + at + 4, 2);
        if (function == 0) break;  // end of file
        const uint32_t left = (size - at) / 2;
        // A size below 3 could not even cover the record's own header, and a size of 0 would keep
        // the loop on the same record for ever. Because words is at most `left`, advancing by 2 *
        // words never passes `size`.
        if (words < 3 || words > left) {
            result = 1;  // a record running past the file's end is not playable
            break;
        }
        g_wmfProgressCount += words;
        if (WmfPlayRecord(bytes + at, words, state) != 0) {
            result = 1;
            break;
        }
        if (!MetaReportProgress(state, g_wmfProgressCount, g_wmfProgressTotal)) {
            result = 1;
            break;
        }
        at += 2 * words;
    }
    WmfPlayerFree(state);
    delete state;
    return result;
}

// Tries the file as an enhanced metafile first, then as a Windows metafile with or without the
// placeable header. The progress totals are set before either player starts, in bytes for the
// enhanced one and in words for the other.
int ImportWindowsMetafile(UdxFront *ctx, const char *fileName, const WorldRect *target, int keepAspect,
                          ProgressCallback progress, int32_t userValue) {
    if (!ctx || !fileName || !target) return 2;
    HENHMETAFILE emf = GetEnhMetaFileA(fileName);
    if (emf) {
        ENHMETAHEADER header = {};
        GetEnhMetaFileHeader(emf, sizeof header, &header);
        g_emfProgressTotal = header.nBytes;
        g_emfProgressCount = 0;
        const int r = EmfPlay(ctx, emf, target, keepAspect, progress, userValue);
        DeleteEnhMetaFile(emf);
        return r;
    }
    FILE *f = std::fopen(fileName, "rb");
    if (!f) return 2;
    uint8_t key[4];
    if (std::fread(key, 1, 4, f) != 4) {
        std::fclose(f);
        return 2;
    }
    // Receives the 18-byte standard header, found at byte 22 behind a placeable header and at byte
    // 0 in a plain file.
    uint8_t header[18];
    // Stays 0 unless a temporary copy is made; the clean-up tests it before releasing.
    BlockId temp = 0;
    char tempName[MAX_PATH] = {};
    const char *playName = fileName;
    if (key[0] == 0xD7 && key[1] == 0xCD && key[2] == 0xC6 && key[3] == 0x9A) {
        if (std::fseek(f, 22, SEEK_SET) != 0 || std::fread(header, 1, 18, f) != 18) {
            std::fclose(f);
            return 2;
        }
        // The platform opens only plain files: the records go into a temporary copy.
        HMMIO out = BlkCreateTempFile(&temp, 0);
        char *buffer = new (std::nothrow) char[8192];
        // Reading the header moved the file position on, so it goes back to byte 22: the copy must
        // begin with the standard header.
        bool ok = out && buffer && std::fseek(f, 22, SEEK_SET) == 0;
        while (ok) {
            const size_t n = std::fread(buffer, 1, 8192, f);
            if (n == 0) break;
            ok = BlkWrite(out, buffer, static_cast<LONG>(n)) == static_cast<LONG>(n);
        }
        delete[] buffer;
        // The stream is closed even after a failed copy, and before the platform is given the
        // file's name. A failed close counts as a failed copy.
        if (out && BlkClose(out) != 1) ok = false;
        ok = ok && BlkGetFileName(temp, tempName, sizeof tempName) > 0;
        if (!ok) {
            std::fclose(f);
            if (temp) BlkRelease(temp);
            return 2;
        }
        playName = tempName;
    } else if (std::fseek(f, 0, SEEK_SET) != 0 || std::fread(header, 1, 18, f) != 18) {
        std::fclose(f);
        return 2;
    }
    std::fclose(f);
    int result = 0;
    HMETAFILE wmf = GetMetaFileA(playName);
    uint32_t total;
    // The file's length in words, from byte 6 of the header. The count adds neither the header nor
    // the end record, so a file of 1000 words with a 9-word header and a 3-word end record
    // finishes at 988.
    std::memcpy(&total, header + 6, 4);
    g_wmfProgressCount = 0;
    g_wmfProgressTotal = total;
    if (wmf) {
        result = WmfPlay(ctx, wmf, target, keepAspect, progress, userValue);
        DeleteMetaFile(wmf);
    }
    // Released only after the metafile handle opened from the copy has been deleted.
    if (temp) BlkRelease(temp);
    g_wmfProgressTotal = 0;
    return result;
}
