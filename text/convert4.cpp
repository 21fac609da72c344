/* The compact text layout's records converted to and from the paragraph store's. */
#include <cstring>

#include "text/convert4.h"
#include "fills/fills.h"
#include "metafile/writers/mfwriters.h"

namespace {

// Each reader clears its target and widens the compact fields; each writer clears its target and
// narrows them. A round trip therefore keeps only what the compact fields can hold: values stored
// in mils lose any finer fraction, and flags outside the stored bits are dropped. Fill handles
// need the caller's help, through the procedure passed to the attribute writer.
constexpr uint32_t kFaceStyleBits = 0x3ffff;

}  // namespace

void ReadCompactCharAttr(const CompactCharAttr *s, TextCharAttr *e) {
    std::memset(e, 0, sizeof *e);
    e->attrFlags = s->flags & 0xff;
    e->face = s->face;
    uint32_t word = 0;
    // The 29-bit style word is split between the low 18 bits of faceStyle and packedStyle, so both
    // are needed to rebuild it.
    UnpackLength29(s->faceStyle & kFaceStyleBits, s->packedStyle, &word);
    e->styleWord = word & 0x1fffffff;
    // The size falls to a tenth of a point first: (stored + 1) x 10 x 0.072, truncated,
    // then tenths of a point to internal units, truncated.
    const int32_t tenths = static_cast<int32_t>((static_cast<double>(s->size) + 1) * 10 * 0.072);
    // A stored 166 gives 167 x 0.72 = 120.24, cut to 120 tenths, so 42333 units or 12 points.
    // Without the added 1 it would give 119.52 and fall to 11.9 points.
    e->size = static_cast<int32_t>(tenths * 0.1 * (254000.0 / 72.0));
    e->charAngle = static_cast<int32_t>(s->angle) * 100000;
    e->fill = reinterpret_cast<WFillHandle *>(static_cast<intptr_t>(s->fill));
    e->outline = reinterpret_cast<WOutlineHandle *>(static_cast<intptr_t>(s->outline));
    e->horizontalShift = s->horizontalShift;
    e->verticalShift = s->verticalShift;
    e->mAscent = MilsToInternal(s->mAscent);
    e->mDescent = MilsToInternal(s->mDescent);
    e->hyphenWidth = MilsToInternal(s->hyphenWidth);
    e->spaceWidth = MilsToInternal(s->spaceWidth);
    // The writer stores no leader width, so the hyphen's width stands in for it.
    e->leaderCharWidth = MilsToInternal(s->hyphenWidth);
    e->useCount = s->useCount;
}

int WriteCompactCharAttr(void *stream, const TextCharAttr *e, CompactCharAttr *s, TextStreamProc proc) {
    std::memset(s, 0, sizeof *s);
    s->flags = static_cast<uint16_t>(e->attrFlags & 0xff);
    s->face = static_cast<int16_t>(e->face);
    uint32_t field32 = 0;
    PackLength29(e->styleWord & 0x1fffffff, &field32, &s->packedStyle);
    s->faceStyle = field32 & kFaceStyleBits;
    s->size = static_cast<int16_t>(InternalToMils(e->size));
    // Widened to 64 bits because the product can pass the 32-bit range: 360000000 x 10 does, and
    // is stored as 3600. The division drops any remainder below 100000.
    s->angle = static_cast<int16_t>(static_cast<int64_t>(e->charAngle) * 10 / 1000000);
    int ok = 1;
    if (e->attrFlags & CA_FILL) {
        // The handle is put in first because proc gets the field's address and changes it in
        // place. A null proc, or one returning 0, makes the result 0, yet the remaining fields are
        // still filled.
        s->fill = static_cast<int32_t>(reinterpret_cast<intptr_t>(e->fill));
        // The owner replaces the handle by its stored form.
        ok = proc && proc(stream, &s->fill, 0, 3);
    }
    if ((e->attrFlags & CA_OUTLINE) && e->outline)
        s->outline = static_cast<int32_t>(reinterpret_cast<intptr_t>(e->outline->GetShared()));
    s->horizontalShift = static_cast<int16_t>(e->horizontalShift);
    s->verticalShift = static_cast<int16_t>(e->verticalShift);
    s->mAscent = static_cast<int16_t>(InternalToMils(e->mAscent));
    s->mDescent = static_cast<int16_t>(InternalToMils(e->mDescent));
    s->hyphenWidth = static_cast<int16_t>(InternalToMils(e->hyphenWidth));
    s->spaceWidth = static_cast<int16_t>(InternalToMils(e->spaceWidth));
    s->useCount = e->useCount;
    return ok;
}

void ReadCompactCell(const CompactCell *s, TextCell *c) {
    std::memset(c, 0, sizeof *c);
    const uint32_t kind = (s->flags >> 12) & 0xf;
    // For kinds 3 and 4 the record's first four bytes are one raw 32-bit value, not a length in
    // mils, and converting them would corrupt it.
    if (kind == 3 || kind == 4) {
        std::memcpy(&c->advance, s, 4);
    } else {
        c->advance = MilsToInternal(s->advance);
    }
    c->code = s->code;
    // Extends the sign of a kind 3 code: 0xFFFE gets 0xffff above it and stays -2 as a 32-bit
    // value. The writer can therefore leave codeHigh out for values from -32768 to 32767.
    c->codeHigh = kind == 3 && static_cast<int16_t>(s->code) < 0 ? 0xffff : 0;
    c->cellFlags = kind | (static_cast<uint32_t>((s->flags >> 4) & 0xff) << CELL_ATTR_SHIFT) |
                   (static_cast<uint32_t>(s->flags & 0xf) << 28);
}

void WriteCompactCell(const TextCell *c, CompactCell *s) {
    std::memset(s, 0, sizeof *s);
    const uint32_t kind = c->cellFlags & CELL_KIND_MASK;
    if (kind == 3 || kind == 4) {
        std::memcpy(s, &c->advance, 4);
    } else {
        s->advance = static_cast<int16_t>(InternalToMils(c->advance));
    }
    s->code = c->code;
    const uint32_t attr = (c->cellFlags & CELL_ATTR_MASK) >> CELL_ATTR_SHIFT;
    // Packs kind into bits 12 to 15, the attribute into bits 4 to 11 and the top four cell flags
    // into bits 0 to 3: kind 3, attribute 0x12 and top flags 5 give 0x3125. ReadCompactCell takes
    // them apart the same way, so both must change together.
    s->flags = static_cast<uint16_t>((kind << 12) | ((attr & 0xff) << 4) | ((c->cellFlags >> 28) & 0xf));
}
