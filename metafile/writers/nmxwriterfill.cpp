// The metafile writer: fill, lens, attribute, clip shape and font reference records.
#include "metafile/writers/nmxwriterprivate.h"

using namespace nmxw;

// Writes the tile section shared by bitmap, vector and texture fills. Width and height come as
// arguments because WriteFill may have turned percentages into lengths; the flags arrive unmapped
// and are translated here.
int NmxWriter::WriteTile(NmxValueWriter &w, const FillRecord &fill, int32_t width, int32_t height, int flags) {
    const TwoColorPatternFill &t = fill.twoColor; /* the tile fields share their offsets with TiledFill */
    Sec(w, 1);
    NmxPutCoordinate(w, width);
    NmxPutCoordinate(w, height);
    w.Int16(t.firstX);
    w.Int16(t.firstY);
    w.Int16(t.rowColOffset);
    w.Int16(MapTileFlags(flags));
    EndSec(w);
    End255(w);
    return w.status;
}

// Appends a fill to the current record body. Errors are noted with Fail while writing goes on with
// harmless values, so sections still get closed; the caller learns of them from the returned
// status. Each case must leave exactly one section open for the common ending.
int NmxWriter::WriteFill(const FillRecord &fill, const int32_t box[4], uint32_t objectKey) {
    NmxValueWriter &w = body_;
    const int type = fill.type;
    // The narrow form stores a colour bitmap under the vector type. Both types take the same
    // branch below, so the layout still fits the stored number.
    w.Int16(!wide_ && type == FILL_COLORBITMAP ? FILL_VECTOR : type);
    Sec(w, 1);
    switch (type) {
    case FILL_UNIFORM:
        WriteColourIndex(fill.uniform.color);
        WriteScreenIndex(fill.uniform.screen);
        break;
    case FILL_FOUNTAIN: {
        const FountainFill &f = fill.fountain;
        w.Int16(MapFountainKind(f.kind));
        WriteScreenIndex(f.screen);
        w.Int16(f.edgePad);
        NmxPutAngle(w, f.angle);
        // Centre offsets are per cent of the object: plain values in the Length's slot.
        if (wide_) { w.Int32(f.centreX); w.Int32(f.centreY); } else { w.Int16(f.centreX); w.Int16(f.centreY); }
        w.Int16(f.steps);
        w.Int16(MapFountainMode(f.blend));
        // The midpoint exists only in the wide form; narrow files lose it.
        if (wide_) {
            w.Int16(f.midPointSwitch ? 1 : 0);
            w.Int16(f.midPoint);
        }
        // The stops get a section of their own. Section 1 is closed here and section 2 is left to
        // the EndSec behind the switch.
        EndSec(w);
        Sec(w, 2);
        int count = f.stopCount;
        // A list that is too long is not cut short: the count becomes 0 and the record fails.
        if (count > static_cast<int>(FOUNTAIN_MAX_STOPS)) {
            w.Fail(NMX_WRITE_FAILED);
            count = 0;
        }
        w.Int16(count);
        for (int i = 0; i < count; ++i) {
            WriteColourIndex(f.stops[i].color);
            w.Int16(f.stops[i].position);
        }
        break;
    }
    case FILL_POSTSCRIPT: {
        const PostScriptFill &p = fill.postScript;
        int count = p.paramCount;
        if (count < 0 || count > 5) {
            w.Fail(NMX_WRITE_FAILED);
            count = 0;
        }
        w.Int32(p.procedure);
        w.Int16(count);
        for (int i = 0; i < count; ++i) w.Int16(p.params[i]);
        EndSec(w);
        Sec(w, 2);
        // Starting with an empty string keeps strlen valid even if the lookup writes nothing.
        char name[160] = "";
        PsProcsGetName(p.procedure, name);
        // The length includes the terminating zero, so a four-letter name is stored with length 5.
        NmxPutString(w, name, static_cast<int>(std::strlen(name)) + 1);
        break;
    }
    case FILL_MONOBITMAP1: case FILL_MONOBITMAP2: case FILL_COLORBITMAP: case FILL_VECTOR: case FILL_TEXTURE: {
        // The two pattern types use the twoColor member and the others tiled. Textures are read
        // through tiled as well, so their leading fields must share its layout.
        const int32_t width = type == FILL_MONOBITMAP1 || type == FILL_MONOBITMAP2 ? fill.twoColor.tileWidth : fill.tiled.tileWidth;
        const int32_t height = type == FILL_MONOBITMAP1 || type == FILL_MONOBITMAP2 ? fill.twoColor.tileHeight : fill.tiled.tileHeight;
        const int flags = type == FILL_MONOBITMAP1 || type == FILL_MONOBITMAP2 ? fill.twoColor.tileFlags : fill.tiled.tileFlags;
        int32_t tw = width, th = height;
        // Textures keep their size as given even when the relative flag is set.
        if ((flags & FILL_TILE_RELATIVE) && type != FILL_TEXTURE) {
            // Per cent of the object's box, on a copy; one inch when there is nothing to scale.
            const double bw = box ? static_cast<double>(box[2]) - box[0] : 0.0;
            // The height is taken as box[1] minus box[3], and the sign is dropped later.
            // Converting to double before subtracting keeps large coordinates from overflowing.
            const double bh = box ? static_cast<double>(box[1]) - box[3] : 0.0;
            // One zero among the four values is enough to set both sides to an inch, so a tile
            // never mixes a scaled side with a default one.
            if (bw == 0 || bh == 0 || width == 0 || height == 0) {
                tw = th = 254000;
            } else {
                // With a box 508000 wide and a tile width of 25, the tile becomes 127000 wide.
                tw = static_cast<int32_t>(std::fabs(bw * width * 0.01));
                th = static_cast<int32_t>(std::fabs(bh * height * 0.01));
            }
        }
        if (type == FILL_MONOBITMAP1 || type == FILL_MONOBITMAP2) {
            NmxPutIndex(w, tables_->FindOrAddBitmap(fill.twoColor.pattern, objectKey));
            WriteTile(w, fill, tw, th, flags);
            WriteColourIndex(fill.twoColor.foreground);
            WriteColourIndex(fill.twoColor.background);
            WriteScreenIndex(fill.twoColor.screen);
        } else {
            int n = 0;
            // The tile data serves as both key and value of the reference. If it cannot be added,
            // the record fails and a number below 1 is stored as 0.
            if (AddProcedureReference(NMX_TABLE_FILL_PROCS, fill.tiled.tileData, fill.tiled.tileData, &n, objectKey) != NMX_OK)
                w.Fail(NMX_WRITE_FAILED);
            w.Int16(n < 1 ? 0 : n);
            WriteTile(w, fill, tw, th, flags);
            NmxPutRect(w, fill.tiled.pictureRect);
            if (type == FILL_TEXTURE) {
                const TextureSpec &s = fill.texture.description;
                const int32_t on = static_cast<int32_t>(s.reserved);
                NmxPutFlags(w, &on, 1);
                w.Int32(s.resolution);
                w.Int16(s.maxTileWidth);
                for (const char *text : {s.library, s.texture, s.style}) {
                    // The scan stops at 31 characters, so it cannot run on through text without a
                    // terminator, and the stored length is at most 32.
                    const size_t length = strnlen(text, 31);
                    NmxPutString(w, text, static_cast<int>(length) + 1);
                }
                int count = s.paramCount;
                if (count > 12) {
                    w.Fail(NMX_WRITE_FAILED);
                    count = 0;
                }
                w.Int16(count);
                // Each parameter is four 16-bit values, so three parameters take 24 bytes.
                for (int i = 0; i < count; ++i)
                    for (int j = 0; j < 4; ++j) w.Int16(s.params[i][j]);
            }
        }
        break;
    }
    default:
        w.Fail(NMX_WRITE_FAILED);
        break;
    }
    // Closes the section the chosen case left open: section 2 for fountain and PostScript fills,
    // section 1 for the others.
    EndSec(w);
    End255(w);
    return w.status;
}

// Only lens kinds 1 and 2 have fields behind the kind byte and are entered in the tables. Kinds 0,
// 6 and 7 fail, and the others consist of the kind byte alone. recordStart_ must still be that of
// the object being written.
int NmxWriter::WriteLensBlock(const NmxLens &lens) {
    NmxValueWriter &w = body_;
    const int kind = MapLensKind(lens.kind);
    w.Byte(static_cast<uint8_t>(kind));
    if (lens.kind == 0 || lens.kind == 6 || lens.kind == 7) {
        w.Fail(NMX_WRITE_FAILED);
        return NMX_WRITE_FAILED;
    }
    if (lens.kind != 1 && lens.kind != 2) return w.status;
    if (AddReferencePosition(NMX_REF_LENS, recordStart_) != NMX_OK) w.Fail(NMX_WRITE_FAILED);
    // The returned number ties this record to its lens entry and is written as the block's last
    // value. The area is passed on only when the lens has one.
    const int number = AddLensEntry(recordStart_, lens.hasArea ? lens.area : nullptr);
    if (number < 1) w.Fail(NMX_WRITE_FAILED);
    if (lens.kind == 1) {
        const int most = wide_ ? 10 : 7;
        // A mode outside the range of the form is stored as 0: mode 9 is kept in a wide file but
        // becomes 0 in a narrow one, where 7 is the highest.
        w.Byte(lens.mode >= 1 && lens.mode <= most ? lens.mode : 0);
        w.Int16(lens.rate);
        // A lens that needs no colour (inverting, brightness) stores none: index 0.
        if (lens.colour.model == CLR_NONE)
            w.Int16(0);
        else
            WriteColourIndex(lens.colour);
    } else {
        w.Int16(lens.factor);
    }
    w.Int16(number < 1 ? 0 : number);
    return w.status;
}

// Stores the number of the container's procedure reference, or 0 with a failed status when it
// cannot be added, and then the option as one flag.
int NmxWriter::WriteContainerBlock(const NmxContainerFill &container, uint32_t objectKey) {
    int n = 0;
    if (AddProcedureReference(NMX_TABLE_CONTAINER_PROCS, container.key, container.value, &n, objectKey) != NMX_OK)
        body_.Fail(NMX_WRITE_FAILED);
    body_.Int16(n < 1 ? 0 : n);
    NmxPutFlags(body_, &container.option, 1);
    return body_.status;
}

// Writes a byte of presence bits and then a block for each part, in rising bit order. The bits and
// the blocks must be decided by the same tests, or a reader would take one block for another.
int NmxWriter::WriteAttributes(const NmxStyle &style, const int32_t box[4], uint32_t objectKey) {
    NmxValueWriter &w = body_;
    const bool fill = style.fill && style.fill->type != FILL_NONE;
    // An outline whose lowest flag bit is set counts as absent, just like a fill of type
    // FILL_NONE.
    const bool outline = style.outline && !(style.outline->flags & 1);
    const bool lens = style.lens && style.lens->kind != 0;
    const bool container = style.container != nullptr;
    NmxStatsCountAttributes(stats_, style.fill, style.outline, lens, style.canvas, container);
    // A fill with a lens gives 5. The canvas has only its bit, 8, and no block below.
    w.Byte(static_cast<uint8_t>((fill ? 1 : 0) | (outline ? 2 : 0) | (lens ? 4 : 0) | (style.canvas ? 8 : 0) |
                                (container ? 16 : 0)));
    // Each block sits in a section of its own with a closing 255. The results of the write calls
    // can be ignored because errors stay in the status of body_, returned at the end.
    auto part = [&](auto &&write) {
        Sec(w, 1);
        write();
        EndSec(w);
        End255(w);
    };
    if (fill) part([&] { WriteFill(*style.fill, box, objectKey); });
    if (outline) part([&] { WriteOutlineIndex(*style.outline); });
    if (lens) part([&] { WriteLensBlock(*style.lens); });
    if (container) part([&] { WriteContainerBlock(*style.container, objectKey); });
    return w.status;
}

int NmxWriter::WriteClipShape(const NmxClipShape &shape) {
    NmxValueWriter &w = body_;
    switch (shape.kind) {
    case 0:
        w.Int16(0);
        break;
    case 1: case 2:
        // Kinds 1 and 2 change places in the file: kind 1 is stored as 2 and kind 2 as 1.
        w.Int16(shape.kind == 1 ? 2 : 1);
        NmxPutCoordinate(w, shape.values[0]);
        NmxPutCoordinate(w, shape.values[1]);
        break;
    case 3:
        w.Int16(3);
        // Each pair of values is written in reverse order, so 10, 20, 30, 40 are stored as 20, 10,
        // 40, 30.
        for (int i : {1, 0, 3, 2}) NmxPutCoordinate(w, shape.values[i]);
        break;
    case 4:
        w.Int16(4);
        // Nodes without their arrays cannot be read, so an empty path takes their place and the
        // record fails. With a count of 0, null arrays are fine.
        if (shape.count > 0 && (!shape.points || !shape.nodes)) {
            w.Fail(NMX_WRITE_FAILED);
            NmxPutPath(w, nullptr, nullptr, 0);
        } else {
            NmxPutPath(w, shape.points, shape.nodes, shape.count);
        }
        break;
    default:
        w.Fail(NMX_WRITE_FAILED);
        w.Int16(0);
        break;
    }
    return w.status;
}

// Stores table numbers in place of faces and styles, adding fonts not yet known. The second and
// third font are written only in the wide form and only for a multi reference; the angle only when
// given.
int NmxWriter::WriteFontReference(const NmxFontRef &font, const int32_t *angle) {
    auto number = [&](int32_t face, uint32_t style) {
        NmxPutIndex(body_, tables_->FindOrAddFont(face, style));
    };
    number(font.face, font.style);
    if (wide_ && font.multi) {
        number(font.face2, font.style2);
        number(font.face3, font.style3);
    }
    NmxPutCoordinate(body_, font.size);
    if (angle) NmxPutAngle(body_, *angle);
    return body_.status;
}

/* ---- Records --------------------------------------------------------------------------- */

int NmxWriter::Comment(const char *text, int length) {
    if (!text && length) return NMX_BAD_ARGUMENT;
    // Length 0 means the text is measured and its terminator included: "abc" with 0 is stored as 4
    // bytes, with 2 as 2 bytes. Null text is accepted only with length 0.
    const int n = length == 0 && text ? static_cast<int>(std::strlen(text)) + 1 : length;
    int r = BeginRecord(2);
    if (r != NMX_OK) return r;
    NextSection(1);
    NmxPutString(body_, text, n);
    return Finish();
}
