// The enhanced metafile player: its record table, handles and stock objects; shapes,
// images, pens and brushes are the Windows metafile player's.
#include <cstring>
#include <new>

#include "metafile/players/emfplyr/emfplyr.h"

// Plays an enhanced metafile into a drawing context. EmfPlay takes the bytes behind a handle,
// EmfPlayBytes walks them record by record, and EmfPlayRecord switches on the record type and
// either changes the WmfPlayerState or hands the record's values to a shared Meta function that
// draws. EmfPlayerInit has to run before the first record, because later records build on the
// mapping, handle table and settings it leaves in the state. A nonzero result from a record ends
// the whole play.
uint32_t g_emfProgressCount = 0;
// EmfPlayBytes only adds to the count and never resets it, so it runs on from one metafile to the
// next; the total is only read here, to be passed on with each report.
uint32_t g_emfProgressTotal = 0;

namespace {

// A bounds-aware view of one record, with offsets counted from the record's first byte. The
// readers check nothing themselves, so a Has call must cover an offset before it is read. They
// copy with memcpy, so the record needs no particular alignment.
struct Fields {
    const uint8_t *record;
    uint32_t bytes;
    // `end` is the offset just past the last byte needed: a four-byte value at 24 needs Has(28).
    // It is 64 bits wide so that offsets plus large counts from the file don't wrap before the
    // comparison.
    bool Has(uint64_t end) const { return end <= bytes; }
    int32_t I(uint32_t at) const {
        int32_t v;
        std::memcpy(&v, record + at, 4);
        return v;
    }
    uint32_t U(uint32_t at) const { return static_cast<uint32_t>(I(at)); }
    // Sign-extends, as the 16-bit point records can hold negative coordinates.
    int32_t S16(uint64_t at) const {
        int16_t v;
        std::memcpy(&v, record + at, 2);
        return v;
    }
};

// Handle numbers index the object table directly; slot 0 is never used (it is the
// metafile itself).
int SetHandle(WmfPlayerState *state, uint32_t handle, int32_t kind, int32_t index) {
    // The upper limit bounds the table at 65536 entries, so a damaged handle number can't make it
    // grow without end.
    if (handle == 0 || handle >= 0x10000) return WMF_PLAY_BAD;
    try {
        // Gaps are filled as free: handle 5 in a table of 3 makes it 6 long, with slots 3 and 4
        // marked WMF_OBJ_FREE.
        if (handle >= state->objects.size()) state->objects.resize(handle + 1, WmfObjectEntry{WMF_OBJ_FREE, 0});
    } catch (const std::bad_alloc &) {
        return WMF_PLAY_NO_MEMORY;
    }
    state->objects[handle] = WmfObjectEntry{kind, index};
    return 0;
}

// `entry` must point to the structure that belongs to `kind`, since it is cast unchecked. The
// object is added before its handle is set, so a failed add leaves the handle table as it was.
int CreateObject(WmfPlayerState *state, uint32_t handle, int32_t kind, const void *entry) {
    int32_t index = 0;
    int r = 0;
    if (kind == WMF_OBJ_PEN) r = MetaAddPen(state, *static_cast<const WmfPen *>(entry), &index);
    else if (kind == WMF_OBJ_BRUSH) r = MetaAddBrush(state, *static_cast<const WmfBrush *>(entry), &index);
    else if (kind == WMF_OBJ_FONT) r = MetaAddFont(state, *static_cast<const WmfFont *>(entry), &index);
    if (r) return r;
    return SetHandle(state, handle, kind, index);
}

// Reads 92 bytes, 28 of values and 64 of face name; the caller must have checked that they are
// there.
WmfFont FontFromWide(const uint8_t *logfont) {
    WmfFont f = {};
    std::memcpy(&f, logfont, 28);  // five values and eight attribute bytes
    // One character longer than the 32 in the record, so a name that fills its field is still
    // terminated for the conversion below.
    wchar_t face[33] = {};
    std::memcpy(face, logfont + 28, 64);
    WideCharToMultiByte(CP_ACP, 0, face, -1, f.faceName, 32, nullptr, nullptr);
    // A name can take more than 31 bytes in the ANSI code page, and a conversion that runs out of
    // room leaves no terminator.
    f.faceName[31] = 0;
    return f;
}

// Stock objects go into the drawing state directly and take no slot.
void SelectStock(WmfPlayerState *state, uint32_t index) {
    HGDIOBJ object = GetStockObject(static_cast<int>(index));
    if (!object) return;
    // Stock numbers 0 to 5 are brushes, 6 to 8 pens, and 10 to 14, 16 and 17 fonts. Others, such
    // as 15, the default palette, change nothing.
    if (index <= 5) {
        LOGBRUSH b = {};
        if (GetObjectA(object, sizeof b, &b) == sizeof b)
            state->dc.brush = WmfBrush{static_cast<int32_t>(b.lbStyle), b.lbColor, static_cast<int32_t>(b.lbHatch)};
    } else if (index <= 8) {
        LOGPEN p = {};
        if (GetObjectA(object, sizeof p, &p) == sizeof p)
            state->dc.pen = WmfPen{static_cast<int32_t>(p.lopnStyle), p.lopnWidth.x, p.lopnWidth.y, p.lopnColor};
    } else if ((index >= 10 && index <= 14) || index == 16 || index == 17) {
        MetaStockFont(index, &state->dc.font);
    }
}

int SelectEmfObject(WmfPlayerState *state, uint32_t handle) {
    // The high bit marks a stock object: 0x80000007 selects stock object 7, the black pen.
    if (handle & 0x80000000u) {
        SelectStock(state, handle & 0x7FFFFFFFu);
        return 0;
    }
    // Handle 0 is accepted and leaves the selection alone, while a number beyond the table is an
    // error.
    if (handle == 0) return 0;
    if (handle >= state->objects.size()) return WMF_PLAY_BAD;
    return MetaSelectEntry(state, state->objects[handle]);
}

int32_t ScaleEmfExtent(int32_t extent, int32_t num, int32_t denom) {
    if (denom == 0) return extent;
    // Multiplies in 64 bits before dividing, so the product doesn't overflow and the fraction
    // isn't lost early: 100 scaled by 1/3 gives 33, cut towards zero. A zero denominator has
    // already returned the extent unchanged.
    return static_cast<int32_t>(int64_t(num) * extent / denom);
}

// Types 3 and 86 are polygons, 4 and 87 polylines; those from 86 up store 16-bit points.
int PolyRecord(const Fields &f, uint32_t type, WmfPlayerState *state) {
    const bool small = type >= 86;
    if (!f.Has(28)) return WMF_PLAY_BAD;
    const uint32_t n = f.U(24);
    // Three points need 28 + 12 = 40 bytes when small and 28 + 24 = 52 otherwise. Testing this
    // before the vector is made keeps a false count from asking for more points than the record
    // holds.
    const uint64_t need = 28 + uint64_t(n) * (small ? 4 : 8);
    if (!f.Has(need)) return WMF_PLAY_BAD;
    try {
        std::vector<POINT> pts(n);
        for (uint32_t i = 0; i < n; ++i)
            pts[i] = small ? POINT{f.S16(28 + 4ull * i), f.S16(30 + 4ull * i)}
                           : POINT{f.I(28 + 8 * i), f.I(32 + 8 * i)};
        return MetaDrawPoly(state, pts.data(), n, type == 3 || type == 86);
    } catch (const std::bad_alloc &) {
        return WMF_PLAY_NO_MEMORY;
    }
}

int PolyPolyRecord(const Fields &f, uint32_t type, WmfPlayerState *state) {
    const bool small = type == 91;
    if (!f.Has(32)) return WMF_PLAY_BAD;
    const uint32_t polys = f.U(24), total = f.U(28);
    // The points follow the list of counts, so with 2 polygons they start at 32 + 8 = 40.
    const uint64_t pointsAt = 32 + 4ull * polys;
    if (!f.Has(pointsAt + uint64_t(total) * (small ? 4 : 8))) return WMF_PLAY_BAD;
    try {
        std::vector<uint32_t> counts(polys);
        uint64_t sum = 0;
        for (uint32_t i = 0; i < polys; ++i) sum += counts[i] = f.U(32 + 4 * i);
        // MetaDrawPolyPoly receives the counts but not the total, so a mismatch would let it run
        // past the points. The 64-bit sum keeps large counts from wrapping round to a matching
        // value.
        if (sum != total) return WMF_PLAY_BAD;
        std::vector<POINT> pts(total);
        for (uint32_t i = 0; i < total; ++i)
            pts[i] = small ? POINT{f.S16(pointsAt + 4ull * i), f.S16(pointsAt + 4ull * i + 2)}
                           : POINT{f.I(static_cast<uint32_t>(pointsAt + 8ull * i)),
                                   f.I(static_cast<uint32_t>(pointsAt + 8ull * i + 4))};
        return MetaDrawPolyPoly(state, counts.data(), polys, pts.data());
    } catch (const std::bad_alloc &) {
        return WMF_PLAY_NO_MEMORY;
    }
}

int StretchDibRecord(const Fields &f, WmfPlayerState *state) {
    if (!f.Has(80)) return WMF_PLAY_BAD;
    const uint32_t offBmi = f.U(48), cbBmi = f.U(52);
    // A record without a bitmap counts as played, with nothing drawn.
    if (cbBmi == 0) return 0;
    // The bitmap header must lie behind the 80 fixed bytes, with at least 12 bytes present, the
    // size of the smallest header, BITMAPCOREHEADER.
    if (offBmi < 80 || !f.Has(uint64_t(offBmi) + 12)) return WMF_PLAY_BAD;
    // Destination position is at 24 and 28 but its size is at 72 and 76, after the source
    // rectangle at 32 to 44.
    return MetaDrawDib(state, f.record + offBmi, f.bytes - offBmi, f.I(24), f.I(28), f.I(72), f.I(76), f.I(32),
                       f.I(36), f.I(40), f.I(44));
}

}  // namespace

void EmfPlayerInit(WmfPlayerState *state, UdxFront *ctx, const WorldRect *target, int keepAspect) {
    // Runs first, so that the origins and extents set below replace the shared starting values.
    WmfPlayerInit(state, ctx, target, keepAspect);
    state->enhanced = 1;
    // The viewport is the reference device's, so it starts at the device's origin; the
    // transform places the device's picture at the target.
    state->dc.vpOrgX = 0;
    state->dc.vpOrgY = 0;
    // Its extents start as the device's do, one unit a pixel: a window extent set alone
    // scales by itself against the viewport's 1.
    state->dc.winExtX = state->dc.winExtY = state->dc.vpExtX = state->dc.vpExtY = 1;
}

// `record` includes the 8 bytes of type and length, so parameters start at offset 8. Each case
// checks the record's length before reading its own fields.
int EmfPlayRecord(const uint8_t *record, uint32_t bytes, WmfPlayerState *state) {
    if (bytes < 8) return WMF_PLAY_BAD;
    const Fields f = {record, bytes};
    const uint32_t type = f.U(0);
    WmfDcState &d = state->dc;
    switch (type) {
    case 1:  // HEADER
        if (state->haveHeader || !f.Has(24)) return WMF_PLAY_BAD;
        std::memcpy(&state->headerBounds, record + 8, 16);
        // The frame (hundredths of a millimetre) in the reference device's pixels.
        if (f.Has(88) && f.I(72) > 0 && f.I(76) > 0 && f.I(80) > 0 && f.I(84) > 0) {
            // Pixels per hundredth of a millimetre: a device 1024 pixels and 320 mm wide gives
            // 1024 / 32000 = 0.032, so a frame edge at 10000 lands on pixel 320. Shorter headers,
            // or sizes that aren't positive, leave headerFrame untouched.
            const double px = f.I(72) / (100.0 * f.I(80)), py = f.I(76) / (100.0 * f.I(84));
            state->headerFrame[0] = f.I(24) * px;
            state->headerFrame[1] = f.I(28) * py;
            state->headerFrame[2] = f.I(32) * px;
            state->headerFrame[3] = f.I(36) * py;
        }
        state->haveHeader = 1;
        d.transformValid = 0;
        return 0;
    case 33:  // SAVEDC
        return MetaSaveState(state);
    case 34:  // RESTOREDC
        if (!f.Has(12)) return WMF_PLAY_BAD;
        return MetaRestoreState(state, f.I(8));
    case 38: {  // CREATEPEN
        if (!f.Has(28)) return WMF_PLAY_BAD;
        const WmfPen pen = {f.I(12), f.I(16), f.I(20), f.U(24)};
        return CreateObject(state, f.U(8), WMF_OBJ_PEN, &pen);
    }
    case 95: {  // EXTCREATEPEN: its style, width and colour as a plain pen
        if (!f.Has(48)) return WMF_PLAY_BAD;
        // An extended pen has a single width, so the second one is 0.
        const WmfPen pen = {f.I(28), f.I(32), 0, f.U(40)};
        return CreateObject(state, f.U(8), WMF_OBJ_PEN, &pen);
    }
    case 39: {  // CREATEBRUSHINDIRECT
        if (!f.Has(24)) return WMF_PLAY_BAD;
        const WmfBrush brush = {f.I(12), f.U(16), f.I(20)};
        return CreateObject(state, f.U(8), WMF_OBJ_BRUSH, &brush);
    }
    case 82: {  // EXTCREATEFONTINDIRECTW
        if (!f.Has(12 + 92)) return WMF_PLAY_BAD;
        const WmfFont font = FontFromWide(record + 12);
        return CreateObject(state, f.U(8), WMF_OBJ_FONT, &font);
    }
    case 94: {  // CREATEDIBPATTERNBRUSHPT: a one-bit pattern in its own colours, or full colour
        if (!f.Has(32)) return WMF_PLAY_BAD;
        const uint32_t offBmi = f.U(16), cbBmi = f.U(20), offBits = f.U(24), cbBits = f.U(28);
        WmfBrush brush;
        if (f.U(12) == DIB_RGB_COLORS && f.Has(uint64_t(offBmi) + cbBmi) && f.Has(uint64_t(offBits) + cbBits)) {
            const int r = MetaPatternBrush(state, record + offBmi, cbBmi, record + offBits, cbBits, &brush);
            // Only lack of memory stops the play here; a pattern that can't be used for another
            // reason falls through to a placeholder.
            if (r == WMF_PLAY_NO_MEMORY) return r;
            if (r == 0) return CreateObject(state, f.U(8), WMF_OBJ_BRUSH, &brush);
        }
        // The placeholder keeps the handle number occupied, so later records that select or delete
        // it still find an entry.
        return SetHandle(state, f.U(8), WMF_OBJ_PLACEHOLDER, 0);
    }
    case 49:  // CREATEPALETTE
    case 93:  // CREATEMONOBRUSH
        if (!f.Has(12)) return WMF_PLAY_BAD;
        return SetHandle(state, f.U(8), WMF_OBJ_PLACEHOLDER, 0);
    case 40: {  // DELETEOBJECT
        if (!f.Has(12)) return WMF_PLAY_BAD;
        const uint32_t h = f.U(8);
        if (h & 0x80000000u) return 0;  // stock objects are never deleted
        if (h == 0 || h >= state->objects.size()) return WMF_PLAY_BAD;
        // The table keeps its length, so the other handles stay valid and a later create record
        // can fill this slot again.
        state->objects[h].kind = WMF_OBJ_FREE;
        return 0;
    }
    case 37:  // SELECTOBJECT
        if (!f.Has(12)) return WMF_PLAY_BAD;
        return SelectEmfObject(state, f.U(8));
    case 9:
    case 10:
    case 11:
    case 12: {
        if (!f.Has(16)) return WMF_PLAY_BAD;
        const int32_t x = f.I(8), y = f.I(12);
        if (type == 9) d.winExtX = x, d.winExtY = y;
        else if (type == 10) d.winOrgX = x, d.winOrgY = y;
        else if (type == 11) d.vpExtX = x, d.vpExtY = y;
        else d.vpOrgX = x, d.vpOrgY = y;
        // Origins and extents determine the transform, so one worked out earlier must not be used
        // after a change.
        d.transformValid = 0;
        return 0;
    }
    case 17:  // SETMAPMODE
        if (!f.Has(12)) return WMF_PLAY_BAD;
        d.mapMode = f.U(8);
        // Modes 7 (isotropic) and 8 (anisotropic) keep the extents the records set. In the others
        // the window is made equal to the viewport, so units map one to one.
        if (d.mapMode != 7 && d.mapMode != 8) {
            d.winOrgX = d.vpOrgX, d.winOrgY = d.vpOrgY;
            d.winExtX = d.vpExtX, d.winExtY = d.vpExtY;
        }
        d.transformValid = 0;
        return 0;
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 24:
    case 25: {
        if (!f.Has(12)) return WMF_PLAY_BAD;
        const uint32_t v = f.U(8);
        if (type == 18) d.bkMode = v;
        else if (type == 19) d.polyFillMode = v;
        else if (type == 20) d.rop2 = v;
        else if (type == 21) d.stretchMode = v;
        else if (type == 22) d.textAlign = v;
        else if (type == 24) d.textColour = v;
        else d.bkColour = v;
        return 0;
    }
    case 27:  // MOVETOEX
        if (!f.Has(16)) return WMF_PLAY_BAD;
        d.curX = f.I(8), d.curY = f.I(12);
        return 0;
    case 31:    // SCALEVIEWPORTEXTEX
    case 32: {  // SCALEWINDOWEXTEX
        if (!f.Has(24)) return WMF_PLAY_BAD;
        // The references let both record types share the scaling; each axis has its own numerator
        // and denominator.
        int32_t &ex = type == 32 ? d.winExtX : d.vpExtX;
        int32_t &ey = type == 32 ? d.winExtY : d.vpExtY;
        ex = ScaleEmfExtent(ex, f.I(8), f.I(12));
        ey = ScaleEmfExtent(ey, f.I(16), f.I(20));
        d.transformValid = 0;
        return 0;
    }
    case 3:
    case 4:
    case 86:
    case 87: return PolyRecord(f, type, state);
    case 8:
    case 91: return PolyPolyRecord(f, type, state);
    case 42:
    case 43:
        if (!f.Has(24)) return WMF_PLAY_BAD;
        if (type == 43) return MetaDrawRectangle(state, f.I(8), f.I(12), f.I(16), f.I(20));
        // An ellipse is shape 0 and has no start or end point, hence the zeros; arc, chord and pie
        // are shapes 1, 2 and 3 below.
        return MetaDrawArcShape(state, 0, f.I(8), f.I(12), f.I(16), f.I(20), 0, 0, 0, 0);
    case 44:
        if (!f.Has(32)) return WMF_PLAY_BAD;
        return MetaDrawRoundRect(state, f.I(8), f.I(12), f.I(16), f.I(20), f.I(24), f.I(28));
    case 45:
    case 46:
    case 47:
        if (!f.Has(40)) return WMF_PLAY_BAD;
        return MetaDrawArcShape(state, type == 45 ? 1 : type == 46 ? 2 : 3, f.I(8), f.I(12), f.I(16), f.I(20),
                                f.I(24), f.I(28), f.I(32), f.I(36));
    case 54:  // LINETO
        if (!f.Has(16)) return WMF_PLAY_BAD;
        return MetaDrawLineTo(state, f.I(8), f.I(12));
    case 81: return StretchDibRecord(f, state);
    case 83:  // EXTTEXTOUTA
    case 84: return EmfDrawText(record, bytes, state);  // EXTTEXTOUTW
    case 76:  // BITBLT
        // Without a source bitmap it is how a pattern fill (PATBLT) is recorded; one with
        // a source is not playable.
        if (!f.Has(100) || f.U(88) != 0) return WMF_PLAY_BAD;
        return MetaDrawPatBlt(state, f.U(40), f.I(24), f.I(28), f.I(32), f.I(36));
    // A stretched blit ends the play as an error, whereas types without a case are skipped as
    // successes.
    case 77: return WMF_PLAY_BAD;
    default: return 0;
    }
}

int EmfPlayBytes(UdxFront *ctx, const uint8_t *bytes, uint32_t size, const WorldRect *target, int keepAspect,
                 ProgressCallback progress, int32_t userValue) {
    WmfPlayerState *state = new (std::nothrow) WmfPlayerState;
    if (!state) return 1;
    try {
        EmfPlayerInit(state, ctx, target, keepAspect);
    } catch (const std::bad_alloc &) {
        delete state;
        return 1;
    }
    state->progress = progress;
    state->progressUser = userValue;
    int result = 0;
    uint32_t at = 0;
    while (at + 8 <= size) {
        uint32_t type, length;
        std::memcpy(&type, bytes + at, 4);
        std::memcpy(&length, bytes + at + 4, 4);
        // A length under 8 could keep the loop from advancing. Comparing with `size - at` avoids a
        // sum that might wrap, and guarantees the whole record lies in the buffer.
        if (length < 8 || length % 4 != 0 || length > size - at) {
            result = 1;
            break;
        }
        if (type == 14) break;  // EOF
        // Counted before the record is played, so the report after it includes this record; the
        // end record's length is not counted.
        g_emfProgressCount += length;
        if (EmfPlayRecord(bytes + at, length, state) != 0) {
            result = 1;
            break;
        }
        // A zero answer stops the play, and the caller sees the same result 1 as for a bad record.
        if (!MetaReportProgress(state, g_emfProgressCount, g_emfProgressTotal)) {
            result = 1;
            break;
        }
        at += length;
    }
    // Errors leave the loop by break rather than return, so that they too release the state here.
    WmfPlayerFree(state);
    delete state;
    return result;
}

int EmfPlay(UdxFront *ctx, HENHMETAFILE metafile, const WorldRect *target, int keepAspect, ProgressCallback progress,
            int32_t userValue) {
    // The first lambda fetches the metafile's bits into a buffer, the second plays them; both
    // capture by reference and so must be used before this call returns.
    return MetaPlayHandleBytes([&](UINT size, uint8_t *buffer) { return GetEnhMetaFileBits(metafile, size, buffer); }, 1,
                               [&](const uint8_t *bytes, UINT size) {
                                   return EmfPlayBytes(ctx, bytes, size, target, keepAspect, progress, userValue);
                               });
}
