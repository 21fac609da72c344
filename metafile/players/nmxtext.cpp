// Paragraph formats and text frames of the binary metafile.
#include "metafile/players/nmxtext.h"

#include <cstring>

#include "metafile/writers/mfwriters.h"

// Reads the bodies of paragraph and text frame records into the structures the drawing interface
// takes. Both readers first reset their output, then hand a lambda to Structure, which calls it by
// tag for 32-bit files, in whatever order the fields are stored, and with 1 up to the count for
// 16-bit files. A field that is absent therefore keeps its reset value. The font helpers work out
// from the bytes left in a field whether it names one font or three. Pointers into the output are
// set last, once the data they refer to is in place.
const int32_t kNmxDefaultDecorations[TEXT_DECORATION_ROWS][2] = {
    {-90909, 45455}, {-90909, 90909}, {-90909, 45455}, {-181819, 45455}, {845455, 45455}, {868182, 90909},
    {800000, 45455}, {890910, 45455}, {333333, 45455}, {356060, 90909}, {378788, 45455}, {287878, 45455}};

namespace {

/* A stored enumeration looked up in its table; out of range gives 0. */
int32_t Lookup(uint8_t stored, int size) { return stored < size ? stored : 0; }

/* A font reference of `numbers` font numbers (three in 32-bit files naming a font's
 * fallbacks) and the size. */
int ReadFont(NmxReader &rd, const NmxPlayTables &tables, int numbers, TextFontRecord *font) {
    *font = TextFontRecord{};
    // Parallel slots for the loop below: number i fills face i and style i, so `numbers` must not
    // exceed 3. Slots not read stay as the reset above left them.
    int32_t *faces[3] = {&font->face, &font->face2, &font->face3};
    uint32_t *styles[3] = {&font->styleWord, &font->style2, &font->style3};
    for (int i = 0; i < numbers; ++i) {
        int16_t n = 0;
        const int r = rd.Short(&n);
        if (r != NMX_OK) return r;
        // Stored numbers count from 1, so 1 takes fonts[0]. Zero, a negative number or one past
        // the table is refused before it can index anything.
        if (n < 1 || static_cast<size_t>(n) > tables.fonts.size()) return NMX_WRITE_FAILED;
        *faces[i] = tables.fonts[n - 1].face;
        *styles[i] = tables.fonts[n - 1].style;
    }
    font->reserved = numbers == 3 ? 1 : 0;
    return rd.ReadCoord(&font->size);
}

/* How many font numbers lead a field whose remaining fixed part is `tail` bytes. */
int FontNumbers(NmxReader &rd, int64_t tail) {
    // Three 16-bit numbers take 6 bytes. With a tail of 4 for the size, 10 bytes left mean three
    // numbers, while 6 bytes left mean one. 16-bit files have no field length to measure, so they
    // get one.
    const int64_t left = static_cast<int64_t>(rd.RecordEnd()) - rd.Chunks()->Tell();
    return rd.Wide() && left == 6 + tail ? 3 : 1;
}

/* Reads `part` at the current position with one font number, and when that does not
 * end exactly at the field's end, again with three. */
template <class Part>
int WithFontNumbers(NmxReader &rd, Part &&part) {
    // Serves fields whose tail has no fixed length, where FontNumbers cannot decide. The part may
    // run twice from the same position, so it has to reset whatever it fills. In 16-bit files the
    // first result stands, as no field end exists to compare with.
    const int32_t at = rd.Chunks()->Tell();
    int r = part(1);
    if (!rd.Wide() || (r == NMX_OK && rd.Chunks()->Tell() == rd.RecordEnd())) return r;
    if (rd.Chunks()->Seek(at) != at) return NMX_READ_FAILED;
    const int three = part(3);
    return three == NMX_OK ? three : r;
}

}  // namespace

// Clears the record, reads its fields and only then links the fill and outline pointers, so they
// stay null after a failure. They point into *out itself: a copied or moved NmxParagraph still
// refers to the old one.
int NmxReadParagraph(NmxReader &rd, const NmxPlayTables &tables, NmxParagraph *out) {
    TextParagraphRecord &p = out->record;
    std::memset(&p, 0, sizeof p);
    out->text = NmxAttributes();
    out->bullet = NmxAttributes();
    if (!rd.Wide()) {
        // Fields the older form does not store.
        for (int i = 0; i < TEXT_DECORATION_ROWS; ++i) {
            // The flag stays 0 from the memset. Part 5 of a 16-bit file reads no decoration rows,
            // so these values are final there.
            p.decorations[i].offset = kNmxDefaultDecorations[i][0];
            p.decorations[i].thickness = kNmxDefaultDecorations[i][1];
        }
        p.hyphenation.minWord = 6;
        p.hyphenation.minBefore = 3;
        p.hyphenation.minAfter = 2;
    }
    const int r = rd.Structure(10, [&](int part) -> int {
        int q = NMX_OK;
        switch (part) {
            case 1:
                return rd.ReadAttributes(tables, &out->text);
            case 2:
                // The tail is the 4-byte size that follows the font numbers.
                return ReadFont(rd, tables, FontNumbers(rd, 4), &p.font);
            case 3:
                if ((q = rd.ReadCoord(&p.verticalShift)) != NMX_OK) return q;
                if ((q = rd.ReadCoord(&p.horizontalShift)) != NMX_OK) return q;
                return rd.ReadAngles(&p.charAngle, 1);
            case 4: {
                uint8_t kind = 0, more = 0;
                if ((q = rd.Byte(&kind)) != NMX_OK) return q;
                // 0 to 5; older files hold 255 for 5, which reads as left as it always did.
                p.alignment = static_cast<uint32_t>(Lookup(kind, 6));
                // A second byte only when the field holds one (32-bit files bound it).
                return rd.Wide() && rd.Need(1) == NMX_OK ? rd.Byte(&more) : NMX_OK;
            }
            case 5: {
                uint8_t unit = 0;
                if (rd.Wide()) {
                    // Nine numbers and the unit byte come first, 37 bytes, then 9 bytes for each
                    // decoration row: a flag, an offset and a thickness. The unit ends up in the
                    // tenth spacing entry.
                    for (int i = 0; i < 9 && q == NMX_OK; ++i) q = rd.Long(&p.spacing[i]);
                    if (q == NMX_OK) q = rd.Byte(&unit);
                    for (int i = 0; i < TEXT_DECORATION_ROWS && q == NMX_OK; ++i) {
                        uint8_t flag = 0;
                        q = rd.Byte(&flag);
                        p.decorations[i].flag = flag;
                        if (q == NMX_OK) q = rd.Long(&p.decorations[i].offset);
                        if (q == NMX_OK) q = rd.Long(&p.decorations[i].thickness);
                    }
                    p.spacing[9] = Lookup(unit, 3);
                    return q;
                }
                int16_t v[5] = {};
                for (int i = 0; i < 5 && q == NMX_OK; ++i) q = rd.Short(&v[i]);
                if (q == NMX_OK) q = rd.Byte(&unit);
                if (q != NMX_OK) return q;
                // The first value fills two entries, so the others land one place further on: v[1]
                // in spacing[2], up to v[4] in spacing[5]. Entries 6 to 8 have no stored value in
                // this form and get fixed ones.
                p.spacing[0] = p.spacing[1] = NmxSpacingDecode16(v[0]);
                for (int i = 1; i < 5; ++i) p.spacing[i + 1] = NmxSpacingDecode16(v[i]);
                p.spacing[6] = 2000000;
                p.spacing[7] = 600000;
                p.spacing[8] = 3000000;
                p.spacing[9] = Lookup(unit, 3);
                return NMX_OK;
            }
            case 6: {
                int16_t count = 0;
                if ((q = rd.Short(&count)) != NMX_OK) return q;
                // The stops go into a fixed array, so the count is checked before any of them is
                // written.
                if (count < 0 || count > TEXT_MAX_TABS) return NMX_OUT_OF_RANGE;
                // A stop is a coordinate and a kind byte, 5 bytes in 32-bit files and 3 in 16-bit
                // ones: four stops need 20 or 12.
                if (rd.Need(static_cast<int64_t>(count) * (rd.Wide() ? 5 : 3)) != NMX_OK) return NMX_READ_FAILED;
                p.tabs.stopCount = count;
                for (int i = 0; i < count && q == NMX_OK; ++i) {
                    uint8_t kind = 0;
                    q = rd.ReadCoord(&p.tabs.stops[i].position);
                    if (q == NMX_OK) q = rd.Byte(&kind);
                    p.tabs.stops[i].kind = Lookup(kind, 4);
                }
                return q;
            }
            case 7: {
                uint8_t present = 0, value = 0;
                // A zero byte ends the part with hasBullet still 0, whatever follows it in the
                // field.
                if ((q = rd.Byte(&present)) != NMX_OK || !present) return q;
                p.hasBullet = 1;
                if (rd.Wide() && (q = rd.Byte(&value)) != NMX_OK) return q;
                p.zero = value;
                // The attributes at the end vary in length, so the number of fonts is found by
                // trial.
                return WithFontNumbers(rd, [&](int numbers) -> int {
                    int16_t code = 0;
                    // Emptied on each run, or a second try would keep a fill or outline the first
                    // had misread.
                    out->bullet = NmxAttributes();
                    int w = ReadFont(rd, tables, numbers, &p.bulletFont);
                    if (w == NMX_OK) w = rd.Short(&code);
                    if (w == NMX_OK) w = rd.ReadCoord(&p.bulletVerticalShift);
                    if (w == NMX_OK) w = rd.ReadCoord(&p.bulletHorizontalShift);
                    if (w == NMX_OK) w = rd.ReadAngles(&p.bulletAngle, 1);
                    if (w == NMX_OK) w = rd.ReadAttributes(tables, &out->bullet);
                    // Read as signed, a code of 0xF0B7 arrives as -3913; the cast makes it 61623
                    // again.
                    p.bulletCode = static_cast<uint16_t>(code);
                    return w;
                });
            }
            case 8:
                return rd.ReadCoords(p.indents, 4);
            case 9: {
                uint8_t on = 0;
                if ((q = rd.Byte(&on)) != NMX_OK) return q;
                TextHyphenationRecord &h = p.hyphenation;
                h.enabled = on;
                // The full form: a second byte and three numbers before the zone.
                const int64_t left = static_cast<int64_t>(rd.RecordEnd()) - rd.Chunks()->Tell();
                // The full form needs 17 bytes after the first one: the second byte, 12 for the
                // numbers and 4 for the zone. A field with only the zone left has 4 and takes the
                // other branch.
                if (rd.Wide() && left >= 1 + 12 + 4) {
                    uint8_t capitals = 0;
                    if ((q = rd.Byte(&capitals)) != NMX_OK) return q;
                    h.hyphenateCapitals = capitals;
                    if ((q = rd.Long(&h.minWord)) != NMX_OK || (q = rd.Long(&h.minBefore)) != NMX_OK ||
                        (q = rd.Long(&h.minAfter)) != NMX_OK)
                        return q;
                } else {
                    // A 32-bit record starts zeroed, without the 16-bit defaults set above, so the
                    // short form has to supply them here.
                    h.hyphenateCapitals = 0;
                    h.minWord = 6;
                    h.minBefore = 3;
                    h.minAfter = 2;
                }
                return rd.ReadCoord(&h.zone);
            }
            case 10: {
                // Structure calls this part for 16-bit files too; reading even one byte here would
                // consume data that belongs to whatever follows the paragraph.
                if (!rd.Wide()) return NMX_OK;
                uint8_t on = 0;
                if ((q = rd.Byte(&on)) != NMX_OK || !on) return q;
                int32_t *t = p.trailer;
                t[0] = 1;
                TextFontRecord font;
                // Five 4-byte values follow the numbers: the size, two coordinates, an angle and a
                // last coordinate. So 26 bytes left mean three fonts and 22 mean one.
                q = ReadFont(rd, tables, FontNumbers(rd, 4 + 4 + 4 + 4 + 4), &font);
                if (q != NMX_OK) return q;
                // The font takes the entries from t[1] up to t[8]. If the record grew, the reads
                // into t[9] and beyond would overwrite its end.
                std::memcpy(&t[1], &font, sizeof font);
                if ((q = rd.ReadCoord(&t[9])) != NMX_OK || (q = rd.ReadCoord(&t[10])) != NMX_OK ||
                    (q = rd.ReadAngles(&t[11], 1)) != NMX_OK)
                    return q;
                return rd.ReadCoord(&t[12]);
            }
            default:
                return NMX_OK;
        }
    });
    if (r != NMX_OK) return r;
    // A null pointer tells the drawing side that the paragraph brought no fill or outline of its
    // own.
    if (out->text.hasFill) p.fill = &out->text.fill;
    if (out->text.hasOutline) p.outline = &out->text.outline;
    if (out->bullet.hasFill) p.bulletFill = &out->bullet.fill;
    if (out->bullet.hasOutline) p.bulletOutline = &out->bullet.outline;
    return NMX_OK;
}

// Part 1 holds the polygon's points, part 2 the position and matrix. Without part 2 the frame
// stays at 0, 0 with the identity matrix.
int NmxReadTextFrame(NmxReader &rd, NmxTextFrame *out) {
    out->points.clear();
    out->x = out->y = 0;
    MtxIdentity(&out->matrix);
    const int r = rd.Structure(2, [&](int part) -> int {
        int q;
        if (part == 2) {
            int32_t xy[2] = {};
            if ((q = rd.ReadCoords(xy, 2)) != NMX_OK) return q;
            out->x = xy[0];
            out->y = xy[1];
            return rd.ReadMatrix(&out->matrix);
        }
        int16_t n = 0;
        if ((q = rd.Short(&n)) != NMX_OK) return q;
        // An empty or negative count is no error: the frame just has no polygon.
        if (n <= 0) return NMX_OK;
        // Checked before the allocation, at two coordinates a point: five points need 40 bytes in
        // 32-bit files and 20 in 16-bit ones.
        if (rd.Need(static_cast<int64_t>(n) * (rd.Wide() ? 8 : 4)) != NMX_OK) return NMX_READ_FAILED;
        std::vector<int32_t> xy(2 * static_cast<size_t>(n));
        if ((q = rd.ReadCoords(xy.data(), 2 * n)) != NMX_OK) return q;
        out->points.resize(n);
        for (int i = 0; i < n; ++i) out->points[i] = {xy[2 * i], xy[2 * i + 1]};
        return NMX_OK;
    });
    // Set once the vector has its final size, since resizing could move its storage. A copy of the
    // frame would still point at the original's points.
    out->polygon.count = static_cast<int32_t>(out->points.size());
    out->polygon.points = out->points.empty() ? nullptr : out->points.data();
    return r;
}
