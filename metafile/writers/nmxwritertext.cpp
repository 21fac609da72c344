// The metafile writer: character, paragraph and text object records, and drawing state records.
#include "metafile/writers/nmxwriterprivate.h"

using namespace nmxw;

// Writes the records for text, shapes, images, paragraphs, clipping and mapping changes. The usual
// path is to check the arguments, call BeginRecord with the record number, append values to body_
// section by section through NextSection, and end with Finish. Arguments are checked before
// BeginRecord, so a rejected call starts no record; trouble found later is marked on body_ with
// Fail. Values that refer to fonts or blocks go through tables_, which may gain entries on the
// way. Records that change the mapping also have their start position entered in the reference
// list.
int NmxWriter::DrawChars(int count, const int16_t *codes, const int32_t *points) {
    // A count of 0 is allowed with null arrays and still writes a record; a positive count needs
    // both.
    if (count < 0 || (count && (!codes || !points))) return NMX_WRITE_FAILED;
    int r = BeginRecord(65);
    if (r != NMX_OK) return r;
    NextSection(1);
    body_.Int16(count);
    for (int i = 0; i < count; ++i) body_.Int16(codes[i]);
    NmxPutPoints(body_, points, count);
    return Finish();
}

// The geometry goes out in a fixed order: centre, radii, three angles, flag, box. The box serves
// twice, for the attributes in section 1 and as the last rectangle of section 2.
int NmxWriter::Ellipse(const NmxStyle &style, const int32_t centre[2], const int32_t radii[2],
                       const int32_t angles[3], int32_t flag, const int32_t box[4], uint32_t objectKey) {
    if (!centre || !radii || !angles || !box) return NMX_WRITE_FAILED;
    int r = BeginRecord(66);
    if (r != NMX_OK) return r;
    NextSection(1);
    WriteAttributes(style, box, objectKey);
    NextSection(2);
    NmxPutCoordinate(body_, centre[0]);
    NmxPutCoordinate(body_, centre[1]);
    NmxPutCoordinate(body_, radii[0]);
    NmxPutCoordinate(body_, radii[1]);
    for (int i = 0; i < 3; ++i) NmxPutAngle(body_, angles[i]);
    NmxPutFlags(body_, &flag, 1);
    NmxPutRect(body_, box);
    return Finish();
}

// Points and nodes may be null only when count is 0, whereas the box is always needed. The path
// has section 2 to itself and the box follows in section 3.
int NmxWriter::PolyCurve(const NmxStyle &style, const int32_t *points, const uint8_t *nodes, int count,
                         const int32_t box[4], uint32_t objectKey) {
    if (count < 0 || (count && (!points || !nodes)) || !box) return NMX_WRITE_FAILED;
    int r = BeginRecord(67);
    if (r != NMX_OK) return r;
    NextSection(1);
    WriteAttributes(style, box, objectKey);
    NextSection(2);
    NmxPutPath(body_, points, nodes, count);
    NextSection(3);
    NmxPutRect(body_, box);
    return Finish();
}

int NmxWriter::Rectangle(const NmxStyle &style, const int32_t corners[4], int32_t radius, int32_t rotation,
                         const int32_t box[4], uint32_t objectKey) {
    if (!corners || !box) return NMX_WRITE_FAILED;
    int r = BeginRecord(68);
    if (r != NMX_OK) return r;
    NextSection(1);
    WriteAttributes(style, box, objectKey);
    NextSection(2);
    for (int i = 0; i < 4; ++i) NmxPutCoordinate(body_, corners[i]);
    // Wide files keep the radius as given. 16-bit files divide it by 254 and cut towards zero, so
    // 1000 becomes 3 and -1000 becomes -3.
    body_.Int32(wide_ ? radius : static_cast<int32_t>(std::trunc(radius / 254.0)));
    NmxPutAngle(body_, rotation);
    NmxPutRect(body_, box);
    return Finish();
}

// Unlike the shape records, this one does not check the box for null before passing it to
// WriteAttributes.
int NmxWriter::SetCharStyle(const NmxStyle &style, const NmxFontRef &font, int32_t angle, const int32_t box[4],
                            uint32_t objectKey) {
    int r = BeginRecord(85);
    if (r != NMX_OK) return r;
    NextSection(1);
    WriteAttributes(style, box, objectKey);
    NextSection(2);
    WriteFontReference(font, &angle);
    return Finish();
}

int NmxWriter::SimpleWideText(const NmxStyle &style, const NmxFontRef &font, int32_t angle,
                              const AffineMatrix *transform, int count, const int16_t *codes, const int32_t *points,
                              const int32_t box[4], uint32_t objectKey) {
    if (count < 0 || (count && (!codes || !points)) || !box) return NMX_WRITE_FAILED;
    int r = BeginRecord(86);
    if (r != NMX_OK) return r;
    NextSection(1);
    WriteAttributes(style, box, objectKey);
    NextSection(2);
    WriteFontReference(font, &angle);
    Matrix(body_, transform);
    NextSection(3);
    body_.Int16(count);
    // All codes come first and then all points, not in pairs, so a reader needs the count to find
    // where the points begin.
    for (int i = 0; i < count; ++i) body_.Int16(codes[i]);
    NmxPutPoints(body_, points, count);
    NextSection(4);
    NmxPutRect(body_, box);
    return Finish();
}

int NmxWriter::TextFrame(int count, const int32_t *points, const int32_t pair[2], const AffineMatrix *transform) {
    if (count < 0 || (count && !points) || !pair) return NMX_WRITE_FAILED;
    int r = BeginRecord(98);
    if (r != NMX_OK) return r;
    NextSection(1);
    body_.Int16(count);
    // An empty frame writes only its count. The pair is still required and goes out in section 2.
    if (count >= 1) NmxPutPoints(body_, points, count);
    NextSection(2);
    NmxPutCoordinate(body_, pair[0]);
    NmxPutCoordinate(body_, pair[1]);
    Matrix(body_, transform);
    return Finish();
}

// Writes only the parts that the low byte of flags selects, always in the order of the code below.
// With flags 0x48 that is the angle and then value6. Bits 1, 2 and 4 draw on the font, so they
// require one.
int NmxWriter::CharInfo(int flags, const NmxFontRef *font, int32_t angle, const NmxStyle &style, int32_t value6,
                        int32_t value7, const int32_t box[4], uint32_t objectKey) {
    if ((flags & 7) && !font) return NMX_WRITE_FAILED;
    int r = BeginRecord(101);
    if (r != NMX_OK) return r;
    NextSection(1);
    // The flags go first because they tell a reader which values follow.
    body_.Int16(flags & 0xFF);
    if (flags & 3) NmxPutIndex(body_, tables_->FindOrAddFont(font->face, font->style));
    if (flags & 4) NmxPutCoordinate(body_, font->size);
    if (flags & 8) NmxPutAngle(body_, angle);
    if (flags & 0x30) {
        // A fresh style receives just the selected half, so with 0x10 alone the caller's outline
        // is not passed on.
        NmxStyle part;
        if (flags & 0x10) part.fill = style.fill;
        if (flags & 0x20) part.outline = style.outline;
        WriteAttributes(part, box, objectKey);
    }
    if (flags & 0x40) NmxPutCoordinate(body_, value6);
    if (flags & 0x80) NmxPutCoordinate(body_, value7);
    return Finish();
}

int NmxWriter::DrawImage(const NmxStyle &style, const int32_t source[4], const int32_t target[4],
                         const AffineMatrix *transform, int imageKind, uint32_t objectKey, uint32_t imageObject,
                         uint32_t linkedKey, const int32_t box[4]) {
    if (!source || !target || !box) return NMX_WRITE_FAILED;
    // The placement is adjusted before it is written, so the work is done on copies and the
    // caller's arrays and matrix stay as they were.
    int32_t s[4], t[4];
    std::memcpy(s, source, sizeof s);
    std::memcpy(t, target, sizeof t);
    AffineMatrix m;
    if (transform) m = *transform; else MtxIdentity(&m);
    // Must run before the rectangles and the matrix are written, since the record carries the
    // adjusted values. A null transform has become the identity by now.
    NormalizePlacementToSource(s, t, &m);
    int r = BeginRecord(69);
    if (r != NMX_OK) return r;
    NextSection(1);
    WriteAttributes(style, box, objectKey);
    NextSection(2);
    NmxPutRect(body_, s);
    NmxPutRect(body_, t);
    NmxPutMatrix(body_, m);
    body_.Int16(imageKind);
    const int entry = tables_->FindOrAddBlock(17, objectKey, imageObject, 0);
    // An index below 1 means the block could not be entered. The body is marked as failed and 0 is
    // written in place of the index.
    if (entry < 1) body_.Fail(NMX_WRITE_FAILED);
    body_.Int16(entry < 1 ? 0 : entry);
    int linked = 0;
    // A linkedKey of 0 means no linked block: index 0 is written and nothing fails.
    if (linkedKey) {
        linked = tables_->FindOrAddBlock(0, linkedKey, linkedKey, 0);
        if (linked < 1) body_.Fail(NMX_WRITE_FAILED);
    }
    body_.Int16(linked < 1 ? 0 : linked);
    return Finish();
}

// Writes a paragraph's format as nine sections, or ten in wide files. The sections differ between
// the two formats, so a change has to be checked for both values of wide_.
int NmxWriter::BeginParagraph(const TextFormatRecord &f, const NmxStyle &paragraph, const NmxStyle &bullet,
                              uint32_t objectKey) {
    auto fontOf = [](const TextFontRecord &t) {
        return NmxFontRef{t.face, t.styleWord, t.reserved, t.face2, t.style2, t.face3, t.style3, t.size};
    };
    // These attributes are written without a box, for the paragraph and again for its bullet.
    auto attributes = [&](const NmxStyle &style) {
        NmxStyle parts;  // fill and outline only
        parts.fill = style.fill;
        parts.outline = style.outline;
        WriteAttributes(parts, nullptr, objectKey);
    };
    int r = BeginRecord(99);
    if (r != NMX_OK) return r;
    NextSection(1);
    attributes(paragraph);
    NextSection(2);
    WriteFontReference(fontOf(f.font), nullptr);
    NextSection(3);
    NmxPutCoordinate(body_, f.verticalShift);
    NmxPutCoordinate(body_, f.horizontalShift);
    NmxPutAngle(body_, f.charAngle);
    NextSection(4);
    body_.Byte(static_cast<uint8_t>(MapAlignment(static_cast<int>(f.alignment))));
    NextSection(5);
    const int32_t all[9] = {f.charSpacing, f.boundarySpacing, f.wordSpacing, static_cast<int32_t>(f.lineSpacing),
                            static_cast<int32_t>(f.spaceBefore), static_cast<int32_t>(f.spaceAfter),
                            f.maxCharSpacing, f.minWordSpacing, f.maxWordSpacing};
    // 16-bit files keep the first, third, fourth, fifth and sixth values.
    const int32_t five[9] = {all[0], all[2], all[3], all[4], all[5], 0, 0, 0, 0};
    // Both arrays have nine elements so that either can be passed; the unused tail of the shorter
    // one is zero.
    NmxPutSpacing(body_, wide_ ? all : five, MapSpacingMode(static_cast<int>(f.spacingUnit)));
    if (wide_)
        for (const TextDecorationLine &d : f.decorations) {
            NmxPutFlags(body_, &d.flag, 1);
            NmxPutCoordinate(body_, d.offset);
            NmxPutCoordinate(body_, d.thickness);
        }
    NextSection(6);
    int tabs = f.tabs.stopCount;
    // A stop count outside 0 to TEXT_MAX_TABS fails the record and is replaced by 0, which keeps
    // the loop below from reading past the array.
    if (tabs < 0 || tabs > TEXT_MAX_TABS) {
        body_.Fail(NMX_WRITE_FAILED);
        tabs = 0;
    }
    body_.Int16(tabs);
    for (int i = 0; i < tabs; ++i) {
        const TextTabStop &t = f.tabs.stops[i];
        NmxPutCoordinate(body_, t.position);
        // 255 is the mapping's answer for an unknown tab kind. It fails the record, but the loop
        // runs on to the end.
        if (MapTabKind(t.kind) == 255) body_.Fail(NMX_WRITE_FAILED);
        body_.Byte(static_cast<uint8_t>(MapTabKind(t.kind)));
    }
    NextSection(7);
    const TextBulletRecord &b = f.bullet;
    NmxPutFlags(body_, &b.present, 1);
    // A paragraph without a bullet writes just the flag in this section.
    if (b.present) {
        if (wide_) NmxPutFlags(body_, &b.value, 1);
        WriteFontReference(fontOf(b.font), nullptr);
        body_.Int16(b.code);
        NmxPutCoordinate(body_, b.verticalShift);
        NmxPutCoordinate(body_, b.attr2);
        NmxPutAngle(body_, b.charAngle);
        attributes(bullet);
    }
    NextSection(8);
    for (int32_t v : f.indents) NmxPutCoordinate(body_, v);
    NextSection(9);
    NmxPutFlags(body_, &f.hyphenation.enabled, 1);
    NmxPutCoordinate(body_, f.hyphenation.zone);
    if (wide_) {
        // The trailing block: a flag, a font, two coordinates and an angle, a coordinate.
        NextSection(10);
        const int32_t *t = f.trailer;
        NmxPutFlags(body_, &t[0], 1);
        TextFontRecord font;
        // The trailer is a plain array of 32-bit values with a font record inside it, starting at
        // element 1. It is copied out, and it has to fit in elements 1 to 8 because the next
        // coordinate is at 9.
        std::memcpy(&font, &t[1], sizeof font);
        WriteFontReference(fontOf(font), nullptr);
        NmxPutCoordinate(body_, t[9]);
        NmxPutCoordinate(body_, t[10]);
        NmxPutAngle(body_, t[11]);
        NmxPutCoordinate(body_, t[12]);
    }
    return Finish();
}

int NmxWriter::BeginTextObject(int16_t value) {
    int r = BeginRecord(70);
    if (r != NMX_OK) return r;
    NextSection(1);
    body_.Int16(value);
    return Finish();
}

// The rectangle is both the box for the attributes and the content of section 3.
int NmxWriter::BeginTextGroup(const NmxStyle &style, const AffineMatrix *transform, const int32_t rect[4],
                              uint32_t objectKey) {
    if (!rect) return NMX_WRITE_FAILED;
    int r = BeginRecord(72);
    if (r != NMX_OK) return r;
    NextSection(1);
    WriteAttributes(style, rect, objectKey);
    NextSection(2);
    Matrix(body_, transform);
    NextSection(3);
    NmxPutRect(body_, rect);
    return Finish();
}

int NmxWriter::AddClippingRegion(const NmxClipShape &shape, int mode, int mode2) {
    int r = BeginRecord(88);
    if (r != NMX_OK) return r;
    // Turns mode 0 into 1 and mode 1 into 2; other modes become 0.
    auto code = [](int m) { return m == 0 ? 1 : m == 1 ? 2 : 0; };
    NextSection(1);
    WriteClipShape(shape);
    NextSection(2);
    body_.Int16(code(mode));
    body_.Int16(code(mode2));
    return Finish();
}

int NmxWriter::PushMappingMode(const int32_t rects[8]) {
    if (!rects) return NMX_WRITE_FAILED;
    int r = BeginRecord(91);
    if (r != NMX_OK) return r;
    // The start is saved while the record is open, because the reference entry is made only after
    // Finish.
    const int32_t start = recordStart_;
    NextSection(1);
    NmxPutRect(body_, rects);
    NmxPutRect(body_, rects + 4);
    r = Finish();
    // The position is entered even if finishing the record failed; the record's own error is then
    // the one returned.
    const int added = AddReferencePosition(NMX_REF_TRANSFORM, start);
    return r != NMX_OK ? r : added;
}

int NmxWriter::PopMappingMode() {
    // No record has been begun yet, so the current file position is where the empty record will
    // start.
    const int32_t start = Tell();
    const int r = WriteEmptyRecord(92);
    const int added = AddReferencePosition(NMX_REF_TRANSFORM, start);
    return r != NMX_OK ? r : added;
}

// Kind 0 writes record 94 with its matrix in section 1, kind 1 writes record 93 with it in section
// 2, and kind 2 writes the empty record 95, ignoring the transform.
int NmxWriter::GlobalTransfo(int kind, const AffineMatrix *transform) {
    if (kind < 0 || kind > 2) return NMX_WRITE_FAILED;
    const int32_t start = Tell();
    int r;
    if (kind == 2) {
        r = WriteEmptyRecord(95);
    } else {
        if ((r = BeginRecord(kind == 1 ? 93 : 94)) != NMX_OK) return r;
        // The section number depends on the kind, so the section is opened and closed by hand and
        // the record ends with EndRecord.
        Sec(body_, kind == 1 ? 2 : 1);
        Matrix(body_, transform);
        EndSec(body_);
        End255(body_);
        r = EndRecord();
    }
    const int added = AddReferencePosition(NMX_REF_TRANSFORM, start);
    return r != NMX_OK ? r : added;
}

// The count is written in 32 bits here, unlike the 16 bits in DrawChars. The values are cut to 16
// bits, so they must lie between -32768 and 32767 to come through unchanged.
int NmxWriter::Characters(int32_t count, const int16_t *codes, const int32_t *values) {
    if (count < 0 || (count && (!codes || !values))) return NMX_WRITE_FAILED;
    int r = BeginRecord(102);
    if (r != NMX_OK) return r;
    NextSection(1);
    body_.Int32(count);
    for (int32_t i = 0; i < count; ++i) body_.Int16(codes[i]);
    for (int32_t i = 0; i < count; ++i) body_.Int16(static_cast<int16_t>(values[i]));
    return Finish();
}

int NmxWriter::PushTint(int kind, const int32_t values[12]) {
    if (!values) return NMX_WRITE_FAILED;
    int r = BeginRecord(103);
    if (r != NMX_OK) return r;
    NextSection(1);
    body_.Byte(static_cast<uint8_t>(MapTintKind(kind)));
    body_.Byte(0);
    // Wide files take elements 3 to 11, nine values. 16-bit files leave out 6, 7 and 8 and write
    // six. Element 0 follows last in 32 bits, and elements 1 and 2 are not written.
    if (wide_) {
        for (int i = 3; i <= 11; ++i) body_.Int16(static_cast<int16_t>(values[i]));
    } else {
        for (int i : {3, 4, 5, 9, 10, 11}) body_.Int16(static_cast<int16_t>(values[i]));
    }
    body_.Int32(values[0]);
    return Finish();
}
