// The token-metafile driver: drawing operations as generator calls.
#include "metafile/writers/nmfdriver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "graphics/geometry/geometry.h"
#include "graphics/records/records.h"
#include "drawing/drawing.h"
#include "drawing/helpers/drawhelpers.h"
#include "graphics/fonts/fonts.h"
#include "graphics/bitmap/bitmap.h"
#include "graphics/colour/colour.h"
#include "base/base.h"

namespace {

// Turns drawing calls into token metafile records by handing them to a generator, and falls back
// to simpler forms where the generator's options rule a record out. The constructor makes the
// generator and starts the file, and the destructor ends it; drawing calls in between return a
// closed status if the start failed. Text calls store style, font and matrix, which DrawChars
// later combines. A patterned fill must be in the stream before the object that uses it, so
// PrepareFill has the host draw it through a nested driver, which finds the outer one in this
// pointer and shares its generator.
UdxMetafileDriver *g_fillProcDriver = nullptr;

// Frees a locked memory-handle block when it goes out of scope.
struct HeldBlock {
    // Zero means nothing is held, so an allocation that failed needs no special case on the way
    // out.
    MemHandle handle = 0;
    ~HeldBlock() {
        if (handle) MemUnlockFree(&handle);
    }
};

// Needs at least one point, since p[0] seeds all four sides. World y grows upwards, so top takes
// the largest y and bottom the smallest.
WorldRect BoundsOf(const POINT *p, int n) {
    WorldRect r = {p[0].x, p[0].y, p[0].x, p[0].y};
    for (int i = 1; i < n; ++i) {
        r.left = std::min<int32_t>(r.left, p[i].x);
        r.right = std::max<int32_t>(r.right, p[i].x);
        r.bottom = std::min<int32_t>(r.bottom, p[i].y);
        r.top = std::max<int32_t>(r.top, p[i].y);
    }
    return r;
}

bool AnyBoxed(const NmfGenOptions &o) { return o.boxedText1 || o.boxedText2 || o.boxedText3; }

// Image rows top first, as the generator takes them; the bitmap engine keeps row 0 at
// the bottom. Indexed and grey pixels keep their palette; CMYK stays CMYK, for the
// generator to convert through the colour engine.
struct ImageRows {
    // Points into the two vectors below. The record is usable only while this object lives, and a
    // copy of the object would still point at the vectors of its source.
    NmfImageRows rows = {};
    std::vector<uint8_t> bytes;
    std::vector<RGBQUAD> palette;

    // Returns false for an empty image, an unknown type or depth, or when the pixel copy can't be
    // allocated; rows is filled in only at the end, once everything it points to exists.
    bool From(const BmpImage *b) {
        if (!b || !b->pixels || b->width <= 0 || b->height <= 0) return false;
        int bits = 0;
        switch (b->type) {
        case BMP_RGB: bits = 24; break;
        case BMP_CMYK: bits = 32; break;
        case BMP_GREY: bits = 8; break;
        case BMP_MONO: bits = 1; break;
        case BMP_INDEXED: bits = b->bitsPerPixel; break;
        default: return false;
        }
        if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
        const int32_t stride = BmpStrideFor(b->width, bits);
        if (stride <= 0) return false;
        try {
            bytes.assign(static_cast<size_t>(stride) * static_cast<size_t>(b->height), 0);
        } catch (const std::bad_alloc &) {
            return false;
        }
        for (int32_t r = 0; r < b->height; ++r) {
            // Flips the order: with a height of 3, output row 0 comes from source row 2 and output
            // row 2 from source row 0.
            const uint8_t *src = b->pixels + static_cast<size_t>(b->height - 1 - r) * static_cast<size_t>(b->stride);
            uint8_t *dst = bytes.data() + static_cast<size_t>(r) * static_cast<size_t>(stride);
            // The two strides may differ, so only the shorter length is copied; the rest of the
            // output row keeps its zeros.
            std::memcpy(dst, src, static_cast<size_t>(std::min(stride, b->stride)));
        }
        if (bits <= 8) {
            // One entry for each value a pixel can hold: 2, 16 or 256. Entries the image's own
            // palette doesn't supply stay black, so no pixel value indexes past the table.
            palette.assign(static_cast<size_t>(1) << bits, RGBQUAD{0, 0, 0, 0});
            if (b->type == BMP_GREY) {
                for (int i = 0; i < 256; ++i)
                    palette[i] = RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0};
            } else if (b->type == BMP_MONO) {
                palette[1] = RGBQUAD{255, 255, 255, 0};
            } else if (b->palette) {
                const int n = std::min<int>(b->palette->count, static_cast<int>(palette.size()));
                for (int i = 0; i < n; ++i) {
                    const uint8_t *e = b->palette->entries + 3 * i;
                    palette[i] = RGBQUAD{e[0], e[1], e[2], 0};
                }
            }
        }
        rows.bits = bits;
        rows.width = b->width;
        rows.height = b->height;
        rows.stride = stride;
        rows.rows = bytes.data();
        rows.palette = palette.empty() ? nullptr : palette.data();
        rows.paletteCount = static_cast<int32_t>(palette.size());
        rows.cmyk = b->type == BMP_CMYK ? 1 : 0;
        return true;
    }
};

}  // namespace

// Null except while PrepareFill is having a pattern drawn.
UdxMetafileDriver *UdxCurrentFillProcDriver(void) { return g_fillProcDriver; }

// With device data the driver makes its own generator. Without it, the driver is taken as the
// nested one of a pattern and borrows everything from g_fillProcDriver; if that is null too, there
// is no generator to draw with.
UdxMetafileDriver::UdxMetafileDriver(UdxFront *owner, UdxMetafileDeviceData *data) : UdxOutputDriver(owner) {
    if (data) {
        host_ = data->hostCallbacks;
        headerBox_ = data->headerBox;
        useCallerTable_ = data->useCallerTable;
        table_ = useCallerTable_ ? static_cast<NmfCallbackTable *>(data->target) : nullptr;
        output_ = useCallerTable_ ? nullptr : data->target;
        options_ = data->options;
        fountainSteps_ = data->fountainSteps;
        errorWord_ = &data->errorCode;
        // The callback table is selected before the generator is created and the file begun, so
        // that the first records already have their destination.
        NmfGenSelectCallbacks(table_, useCallerTable_);
        gen_ = NmfGenCreate(output_, options_);
        ownsGenerator_ = gen_ != nullptr;
        // A generator whose file did not start leaves open_ false, and drawing calls then return
        // UDX_ERR_TOKEN_CLOSED. Ownership is recorded separately, on the line above, so the
        // generator is still freed.
        open_ = gen_ && NmfGenBeginFile(gen_, headerBox_) == 1;
        *errorWord_ = 0;
    } else if (UdxMetafileDriver *outer = g_fillProcDriver) {
        // The generator pointer is shared, not copied: what the nested driver draws lands in the
        // same stream, between the start and end of the vector fill. ownsGenerator_ is not set
        // here, which keeps the nested destructor from ending the outer file.
        gen_ = outer->gen_;
        headerBox_ = outer->headerBox_;
        useCallerTable_ = outer->useCallerTable_;
        table_ = outer->table_;
        output_ = outer->output_;
        options_ = outer->options_;
        fountainSteps_ = outer->fountainSteps_;
        host_ = outer->host_;
        errorWord_ = outer->errorWord_;
        open_ = gen_ != nullptr;
        if (errorWord_) *errorWord_ = 0;
    }
    MtxIdentity(&textMatrix_);
    // The mode is set outside the driver, so the former value is kept and put back by the
    // destructor. Nested drivers must therefore be destroyed before their outer one, or the wrong
    // mode would be restored.
    savedLimitMode_ = UdxSetCoordLimitMode(UDX_COORD_LIMIT_WIDE);
}

UdxMetafileDriver::~UdxMetafileDriver() {
    // Only the driver that made the generator ends the file and frees it; a generator
    // whose file never started is freed too.
    if (ownsGenerator_) {
        if (open_) NmfGenEndFile(gen_);
        NmfGenFree(gen_);
    }
    UdxSetCoordLimitMode(savedLimitMode_);
}

// The generator reports success as 1, while driver operations report it as UDX_OK. On failure the
// generator's own error goes to the word the caller supplied, and the operation returns the
// general UDX_ERR_TOKEN_GEN.
int UdxMetafileDriver::Generated(int result) {
    if (result == 1) return UDX_OK;
    if (errorWord_) *errorWord_ = NmfGenGetLastError();
    return UDX_ERR_TOKEN_GEN;
}

#define NMF_NEED_OPEN() \
    if (!open_) return UDX_ERR_TOKEN_CLOSED

// Writes no record; the only thing the caller learns is whether the file is open. EndTextObject
// matches it.
int UdxMetafileDriver::BeginTextObject(void *) {
    NMF_NEED_OPEN();
    return UDX_OK;
}
int UdxMetafileDriver::EndTextObject() {
    NMF_NEED_OPEN();
    return UDX_OK;
}

// Starts the group in the stream, then keeps the style and matrix for the DrawChars calls that
// follow. A null rectangle is written as four zeros, a null matrix becomes the identity, and
// nothing is stored if the generator fails.
int UdxMetafileDriver::BeginTextGroup(const UdxStyle *style, const AffineMatrix *matrix, const WorldRect *rect) {
    NMF_NEED_OPEN();
    int32_t r[4] = {0, 0, 0, 0};
    if (rect) {
        r[0] = rect->left;
        r[1] = rect->top;
        r[2] = rect->right;
        r[3] = rect->bottom;
    }
    const int result = Generated(NmfGenBeginTextGroup(gen_, r));
    if (result) return result;
    // Copies the style structure but not the fill and outline records it points to. Those must
    // stay valid until the last character of the group has been drawn.
    textStyle_ = style ? *style : UdxStyle{};
    std::memcpy(textRect_, r, sizeof r);
    if (matrix)
        textMatrix_ = *matrix;
    else
        MtxIdentity(&textMatrix_);
    return UDX_OK;
}

int UdxMetafileDriver::EndTextGroup() {
    NMF_NEED_OPEN();
    return Generated(NmfGenEndTextGroup(gen_));
}

// Only stores the font selection; the font itself is created in DrawChars. The style argument is
// ignored, because fill and outline come from BeginTextGroup.
int UdxMetafileDriver::SetTextStyle(const UdxStyle *, int32_t face, int32_t styleBits, int32_t size,
                                    int32_t rotation) {
    NMF_NEED_OPEN();
    face_ = face;
    styleBits_ = styleBits;
    size_ = size;
    rotation_ = rotation;
    return UDX_OK;
}

int UdxMetafileDriver::DrawChar(uint32_t code, const POINT *point) {
    // Only the low 16 bits of the code are kept, the width that DrawChars takes.
    const uint16_t c = static_cast<uint16_t>(code);
    return DrawChars(1, &c, point);
}

/* ---- Fills and outlines ---- */

int UdxMetafileDriver::FillSupported(const FillRecord *fill) const {
    if (!gen_) return 0;
    const NmfGenOptions &o = gen_->options;
    // A simple device draws fills as hairlines unless hatching keeps them.
    if (!fill || (o.simpleDevice && o.hatchMode == 0)) return 1;
    switch (fill->type) {
    case FILL_NONE:
    case FILL_UNIFORM: return 1;
    case FILL_FOUNTAIN: return o.acceptsFountains && !inHostCallback_ ? 1 : 0;
    case FILL_MONOBITMAP1:
    case FILL_MONOBITMAP2: return o.acceptsTwoColour ? 1 : 0;
    case FILL_COLORBITMAP:
    case FILL_VECTOR:
    case FILL_TEXTURE: return o.acceptsVectorFills ? 1 : 0;
    default: return 0;
    }
}

int UdxMetafileDriver::OutlineSupported(const OutlineRecord *outline) {
    if (!gen_) return 0;
    const NmfGenOptions &o = gen_->options;
    // Bit 0 of the flags stands for no outline, as EmitColourPath sets it for filled shapes, so
    // the other fields don't matter then.
    if (!outline || o.simpleDevice || (outline->flags & 1)) return 1;
    // A stretch of 100 with an angle of 0 is the plain round-about pen; anything else needs a
    // generator that accepts pen shapes.
    if ((outline->stretch != 100 || outline->angle != 0) && !o.acceptsPenShapes) return 0;
    if (outline->startArrow || outline->endArrow) return 0;
    // Must come before the next test: a thin outline with bit 1 set is accepted even during a host
    // procedure, where other outlines are refused.
    if (outline->width < GetNativePenLimit() && (outline->flags & 2)) return 1;
    if ((outline->flags & 7) == 4 || inHostCallback_) return 0;
    return 1;
}

// Returns 1 when the caller may go on to emit its object, including when there was nothing to
// prepare, and 0 when it must stop. Callers run it just before the generator call that names the
// same fill.
int UdxMetafileDriver::PrepareFill(const FillRecord *fill) {
    // The range test relies on the numeric order of the fill types.
    if (!fill || fill->type < FILL_COLORBITMAP || fill->type > FILL_TEXTURE) return 1;
    const NmfGenOptions &o = gen_->options;
    // Without fill procedures the generator writes such a fill as grey: asking the host
    // for the pattern would only put its drawing into the stream unbounded.
    if (o.simpleDevice || !o.acceptsVectorFills) return 1;
    if (NmfGenBeginVectorFill(gen_, fill) != 1) {
        if (errorWord_) *errorWord_ = NmfGenGetLastError();
        return 0;
    }
    // The former driver is kept because a pattern may itself contain an object with a patterned
    // fill, which comes back through this function one level deeper.
    UdxMetafileDriver *former = g_fillProcDriver;
    g_fillProcDriver = this;
    // Null device data is what makes the new driver take the borrowing branch of the constructor.
    // g_fillProcDriver must therefore be set before this call.
    UdxFront *nested = UdxCreate(UDX_DEV_TOKEN_META, nullptr);
    int ok = 0;
    if (nested) {
        if (UdxFront *front = Owner()) front->CopyIntoContext(nested);
        // Without a draw procedure, or when the procedure returns 0, the fill counts as failed and
        // the object that wanted it is not emitted.
        ok = host_.draw && host_.draw(nested, fill->tiled.tileData, host_.userData) != 0;
    }
    // The group is closed whatever the host did, so that the stream stays balanced.
    if (NmfGenEndVectorFill(gen_) != 1) {
        // The error is taken from the generator only if the host had succeeded, so that closing
        // the group does not replace the word left by an earlier failure.
        if (ok && errorWord_) *errorWord_ = NmfGenGetLastError();
        ok = 0;
    }
    // Destroyed while g_fillProcDriver still names this driver; the former one comes back only
    // after the nested driver is gone.
    if (nested) UdxDestroy(nested);
    g_fillProcDriver = former;
    return ok;
}

/* ---- Paths ---- */

int UdxMetafileDriver::PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                                 const WorldRect *bounds, WorldRect *) {
    NMF_NEED_OPEN();
    if (count == 0) return UDX_OK;
    const FillRecord *fill = style ? style->fill : nullptr;
    const OutlineRecord *outline = style ? style->outline : nullptr;
    // A texture is one tile over the object's box, as the display lays it: the stream
    // keeps it as a vector fill whose single tile is that box.
    FillRecord fitted;
    // Without bounds there is no box to fit, and the texture goes on with its own tile sizes.
    if (fill && fill->type == FILL_TEXTURE && bounds) {
        // Copies the type word and the tiled member alone, which assumes that the member starts 4
        // bytes into the record.
        std::memcpy(&fitted, fill, 4 + sizeof(TiledFill));
        // For a box from 1000 to 5000 across and 2000 to 3000 up, the tile becomes 4000 by 1000.
        // Zero offsets put its corner on the corner of the box.
        fitted.tiled.tileWidth = bounds->right - bounds->left;
        fitted.tiled.tileHeight = bounds->top - bounds->bottom;
        fitted.tiled.firstX = fitted.tiled.firstY = fitted.tiled.rowColOffset = 0;
        fill = &fitted;
    }
    // Runs on the fitted copy, so the pattern in the stream and the path that follows describe the
    // same tile.
    if (!PrepareFill(fill)) return UDX_ERR_TOKEN_GEN;
    return Generated(NmfGenEmitPath(gen_, count, points, nodes, fill, outline));
}

// Builds a throwaway fill and outline around one colour: a uniform fill with the outline switched
// off, or no fill with a line of width 3. A null colour leaves the zeroed colour record in place.
int UdxMetafileDriver::EmitColourPath(const POINT *points, const uint8_t *nodes, int count, const ClrColor *color,
                                      bool fill) {
    FillRecord f = {};
    OutlineRecord line = {};
    if (fill) {
        f.type = FILL_UNIFORM;
        if (color) f.uniform.color = *color;
    } else {
        f.type = FILL_NONE;
        line.flags = 2;
        line.width = 3;
        line.stretch = 100;
        // The records start out zeroed, and a zero matrix would flatten the pen to nothing, so the
        // transform is set to the identity in both branches.
        MtxIdentity(&line.transform);
        if (color) line.color = *color;
    }
    if (fill) {
        line.flags = 1;
        line.stretch = 100;
        MtxIdentity(&line.transform);
    }
    return Generated(NmfGenEmitPath(gen_, count, points, nodes, &f, &line));
}

// Makes the node bytes that a bare list of points lacks, then emits it as a path. A count of zero
// draws nothing and succeeds; a negative count or failed allocation returns an error before
// anything is written.
int UdxMetafileDriver::EmitColourLines(const POINT *points, int count, const ClrColor *color, bool fill) {
    NMF_NEED_OPEN();
    if (count == 0) return UDX_OK;
    HeldBlock block;
    uint8_t *nodes = nullptr;
    if (count < 0 || !MemAllocLock(&block.handle, &nodes, static_cast<uint32_t>(count))) return UDX_ERR_TOKEN_GEN;
    // Bit 0x08 marks a closed figure at both its ends and 0x40 a line to the point. Four points
    // become 08 40 40 48 when filled and 00 40 40 40 as an open line.
    nodes[0] = fill ? 0x08 : 0x00;
    for (int i = 1; i < count; ++i) nodes[i] = 0x40;
    if (fill && count > 1) nodes[count - 1] |= 0x08;
    return EmitColourPath(points, nodes, count, color, fill);
}

int UdxMetafileDriver::FillPolygon(const POINT *points, int count, const ClrColor *color) {
    return EmitColourLines(points, count, color, true);
}

int UdxMetafileDriver::DrawPolyline(const POINT *points, int count, const ClrColor *color) {
    return EmitColourLines(points, count, color, false);
}

// Unlike FillPolygon, the caller supplies the node bytes, and they are passed on unchanged.
int UdxMetafileDriver::FillPath(const POINT *points, const uint8_t *nodes, int count, const ClrColor *color) {
    NMF_NEED_OPEN();
    if (count == 0) return UDX_OK;
    return EmitColourPath(points, nodes, count, color, true);
}

int UdxMetafileDriver::StrokePath(const POINT *points, const uint8_t *nodes, int count, const ClrColor *color) {
    NMF_NEED_OPEN();
    if (count == 0) return UDX_OK;
    return EmitColourPath(points, nodes, count, color, false);
}

/* ---- Shapes ---- */

int UdxMetafileDriver::Rectangle(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height,
                                 int32_t radius, int32_t rotation, const WorldRect *bounds, WorldRect *drawn) {
    NMF_NEED_OPEN();
    // The fallback is taken before PrepareFill, so no pattern is written here for a rectangle that
    // this function does not emit itself. Ellipse keeps the same order.
    if (!gen_->options.acceptsShapes)
        return UdxOutputDriver::Rectangle(style, cx, cy, width, height, radius, rotation, bounds, drawn);
    const FillRecord *fill = style ? style->fill : nullptr;
    if (!PrepareFill(fill)) return UDX_ERR_TOKEN_GEN;
    return Generated(
        NmfGenRectangle(gen_, cx, cy, width, height, radius, rotation, fill, style ? style->outline : nullptr));
}

int UdxMetafileDriver::Ellipse(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height,
                               int32_t startAngle, int32_t endAngle, int32_t pie, int32_t rotation,
                               const WorldRect *bounds, WorldRect *drawn) {
    NMF_NEED_OPEN();
    if (!gen_->options.acceptsShapes)
        return UdxOutputDriver::Ellipse(style, cx, cy, width, height, startAngle, endAngle, pie, rotation, bounds,
                                        drawn);
    const FillRecord *fill = style ? style->fill : nullptr;
    if (!PrepareFill(fill)) return UDX_ERR_TOKEN_GEN;
    return Generated(NmfGenEllipse(gen_, cx, cy, width, height, startAngle, endAngle, pie, rotation, fill,
                                   style ? style->outline : nullptr));
}

/* ---- Images ---- */

namespace {

// Pixel i of a row of `bits` per pixel copied to pixel k of another row of the same depth.
void CopyPixel(const uint8_t *from, int32_t i, uint8_t *to, int32_t k, int bits) {
    if (bits >= 8) {
        std::memcpy(to + k * (bits / 8), from + i * (bits / 8), static_cast<size_t>(bits / 8));
        return;
    }
    const int per = 8 / bits, mask = (1 << bits) - 1;
    const int value = (from[i / per] >> ((per - 1 - i % per) * bits)) & mask;
    const int shift = (per - 1 - k % per) * bits;
    to[k / per] = static_cast<uint8_t>((to[k / per] & ~(mask << shift)) | (value << shift));
}

}  // namespace

int UdxMetafileDriver::DrawImage(const UdxStyle *style, UdxImage *image, int kind, const WorldRect *imageRect,
                                 const AffineMatrix *placement, const WorldRect *bounds, int32_t, int32_t) {
    NMF_NEED_OPEN();
    // A kind outside 0 to 5 or a missing rectangle is skipped and reported as success.
    if (kind < 0 || kind > 5 || !imageRect) return UDX_OK;
    // The placement acts about the bounds' lower-left corner, as on every other device.
    const WorldRect &v = bounds ? *bounds : *imageRect;
    const AffineMatrix about = UdxPlacementAbout(v, placement);
    // The colour of one-bit images: the outline's, else none given.
    FillRecord colour;
    std::memset(&colour, 0, sizeof colour);
    colour.type = FILL_UNIFORM;
    if (style && style->outline) colour.uniform.color = style->outline->color;
    // Must stay alive until the last emit call, because every row record handed to the generator
    // uses its palette.
    ImageRows rows;
    if (!rows.From(UdxGetImageBitmap(image))) return UDX_ERR_TOKEN_GEN;
    // The first corner is repeated to close the figure, which gives five points to match the five
    // node bytes below.
    POINT quad[5] = {{imageRect->left, imageRect->bottom}, {imageRect->right, imageRect->bottom},
                     {imageRect->right, imageRect->top}, {imageRect->left, imageRect->top},
                     {imageRect->left, imageRect->bottom}};
    MtxTransformPoints(quad, &about, 5);
    // A one-bit image's fill lies under its placed area; the colour then paints its black
    // pixels (the player leaves the white ones as they are).
    if (kind <= 2 && rows.rows.bits == 1 && style && style->fill && style->fill->type != FILL_NONE) {
        uint8_t nodes[5] = {0x08, 0x40, 0x40, 0x40, 0x48};
        const UdxStyle under = {style->fill, nullptr, nullptr, nullptr, nullptr};
        // The box is passed as bounds so that PolyCurve can fit a texture to the placed area.
        WorldRect box = BoundsOf(quad, 5);
        const int r = PolyCurve(&under, 5, quad, nodes, &box, nullptr);
        if (r != UDX_OK) return r;
    }
    // Kinds 0 to 2 go out through the grey image call and 3 to 5 through the ordinary one. Both
    // the direct and the resampled route end here.
    auto emit = [&](const int32_t rect[4], const NmfImageRows *part) {
        return Generated(kind <= 2 ? NmfGenImageGrey(gen_, rect, part, &colour) : NmfGenImage(gen_, rect, part, &colour));
    };
    if (MtxIsAxisAligned(&about)) {
        POINT corners[2] = {{imageRect->left, imageRect->top}, {imageRect->right, imageRect->bottom}};
        MtxTransformPoints(corners, &about, 2);
        // The order is left, bottom, right, top. The transformed corners are not sorted, so a
        // placement that mirrors x hands over a left value greater than the right one.
        const int32_t rect[4] = {corners[0].x, corners[1].y, corners[1].x, corners[0].y};
        return emit(rect, &rows.rows);
    }
    // Turned or sheared: the format keeps neither a placement nor a mask, so the image
    // goes out resampled (nearest pixel) on a grid of half its smallest placed pixel and
    // at most a 300th of an inch (a device resamples the grid again), one image a grid
    // row, each cut to the placed outline.
    const NmfImageRows &src = rows.rows;
    const double iw = double(imageRect->right) - imageRect->left, ih = double(imageRect->top) - imageRect->bottom;
    if (iw == 0 || ih == 0) return UDX_OK;
    AffineMatrix inverse = about;
    // A placement that squeezes the image to a line has no inverse and no area to show, so nothing
    // is drawn.
    if (!MtxInvert(&inverse)) return UDX_OK;
    const double pw = iw / src.width, ph = ih / src.height;
    double step = 0.5 * std::min(std::hypot(about.a * pw, about.c * pw), std::hypot(about.b * ph, about.d * ph));
    step = std::min(step, 254000.0 / 300);
    const WorldRect box = BoundsOf(quad, 5);
    const double boxW = double(box.right) - box.left, boxH = double(box.top) - box.bottom;
    // Applied after the upper limit, so it wins over it and keeps the grid near 4096 cells each
    // way. A box 10,000,000 units wide gets a step of about 2441, although the limit above is
    // about 847.
    step = std::max({step, boxW / 4096, boxH / 4096, 1.0});
    const int32_t across = static_cast<int32_t>(std::ceil(boxW / step)), down = static_cast<int32_t>(std::ceil(boxH / step));
    std::vector<int32_t> colOf(static_cast<size_t>(across)), rowOf(static_cast<size_t>(across));
    std::vector<uint8_t> line(static_cast<size_t>(BmpStrideFor(across, src.bits)));
    for (int32_t j = 0; j < down; ++j) {
        // Each cell is sampled at its centre: half a step below the top of the grid row and half a
        // step in from the left of the column.
        const double top = box.top - j * step, y = top - step / 2;
        int32_t first = -1, last = -1;
        for (int32_t i = 0; i < across; ++i) {
            const double x = box.left + (i + 0.5) * step;
            const double ux = inverse.a * x + inverse.b * y + inverse.tx, uy = inverse.c * x + inverse.d * y + inverse.ty;
            // Turns the point in image space into source pixels, counted from the lower-left
            // corner. Dividing by the signed pixel size also works for a rectangle given right to
            // left.
            const double px = (ux - imageRect->left) / pw, py = (uy - imageRect->bottom) / ph;
            // -1 marks a cell outside the image; the rowOf entry has a meaning only where colOf is
            // not negative.
            colOf[static_cast<size_t>(i)] = -1;
            if (px < 0 || py < 0 || px >= src.width || py >= src.height) continue;
            colOf[static_cast<size_t>(i)] = static_cast<int32_t>(px);
            rowOf[static_cast<size_t>(i)] = src.height - 1 - static_cast<int32_t>(py);  // rows are top first
            if (first < 0) first = i;
            last = i;
        }
        if (first < 0) continue;
        // A grid row can be shorter than the one before it, so old pixels are cleared from the
        // unused bits and padding at its end.
        std::fill(line.begin(), line.end(), 0);
        int32_t c = colOf[static_cast<size_t>(first)], r = rowOf[static_cast<size_t>(first)];
        for (int32_t i = first; i <= last; ++i) {
            // A cell inside the span that missed the image repeats the last pixel found, since a
            // row image can't have holes.
            if (colOf[static_cast<size_t>(i)] >= 0) c = colOf[static_cast<size_t>(i)], r = rowOf[static_cast<size_t>(i)];
            CopyPixel(src.rows + static_cast<size_t>(r) * src.stride, c, line.data(), i - first, src.bits);
        }
        NmfImageRows part = src;
        part.width = last - first + 1;
        part.height = 1;
        // The stride is worked out anew for the shorter row; the buffer was sized for the full
        // grid width, so it always fits.
        part.stride = BmpStrideFor(part.width, src.bits);
        part.rows = line.data();
        // The lower edge of one row is rounded from the same position as the upper edge of the
        // next, so rows meet without gaps. With a top of 1000 and a step of 2.5, row 0 covers 1000
        // to 998 and row 1 covers 998 to 995.
        const int32_t rect[4] = {static_cast<int32_t>(std::lround(box.left + first * step)),
                                 static_cast<int32_t>(std::lround(top - step)),
                                 static_cast<int32_t>(std::lround(box.left + (last + 1) * step)),
                                 static_cast<int32_t>(std::lround(top))};
        const int result = emit(rect, &part);
        if (result != UDX_OK) return result;
    }
    return UDX_OK;
}

/* ---- Text ---- */

int UdxMetafileDriver::TextMode(const NmfMatrixParts &parts, bool eightBit) {
    const NmfGenOptions &o = gen_->options;
    if (!eightBit) return 1;
    if (!FillSupported(textStyle_.fill) || !OutlineSupported(textStyle_.outline) || parts.scaleX < 0 ||
        parts.scaleY < 0)
        return 1;
    if (parts.slant != 0) return o.boxedText2 || o.boxedText3 ? 3 : 1;
    const double larger = std::max(std::fabs(parts.scaleX), std::fabs(parts.scaleY));
    // Scales within a thousandth of each other count as equal, which absorbs rounding in the
    // matrix: 1 and 1.0005 pass, 1 and 1.002 need a box.
    if (std::fabs(parts.scaleX - parts.scaleY) > 1e-3 * larger) return AnyBoxed(o) ? 3 : 1;
    if (o.placedText) return 5;
    if (parts.rotation != 0 && !o.rotatedTextAtPoint) return AnyBoxed(o) ? 3 : 1;
    if (o.textAtPoint) return 4;
    if (AnyBoxed(o)) return 3;
    return o.textChars ? 2 : 1;
}

int UdxMetafileDriver::DrawChars(int count, const uint16_t *codes, const POINT *points) {
    NMF_NEED_OPEN();
    if (count <= 0) return UDX_OK;
    if (!codes || !points) return UDX_ERR_TOKEN_GEN;
    HeldBlock textBlock;
    char *text = nullptr;
    // One byte more than the count, for the closing zero.
    if (!MemAllocLockChecked(&textBlock.handle, &text, static_cast<uint32_t>(count) + 1, __FILE__, __LINE__))
        return UDX_ERR_TOKEN_GEN;
    if (!PrepareFill(textStyle_.fill)) return UDX_ERR_TOKEN_GEN;
    NmfMatrixParts parts;
    NmfGenDecomposeMatrix(&textMatrix_, &parts);

    AffineMatrix identity;
    MtxIdentity(&identity);
    // Created with an identity matrix, so widths and boxes are measured before textMatrix_
    // applies. Points are laid out in that same space and transformed only at the end.
    const FontHandle font = FMCreateFont(nullptr, face_, static_cast<uint32_t>(styleBits_), size_, &identity,
                                         rotation_, 0);
    if (!font) return UDX_ERR_TOKEN_GEN;
    // Releases the font on every way out, including the early returns in the switch.
    struct FontRelease {
        FontHandle font;
        ~FontRelease() { FMReleaseFont(font); }
    } release{font};

    std::vector<int32_t> widths(static_cast<size_t>(count), 0);
    std::vector<CharBox> boxes(static_cast<size_t>(count), CharBox{});
    FMGetCharWidths(font, codes, count, widths.data());
    FMGetCharBoxes(font, codes, count, boxes.data());
    // The distance between the first and last origins plus the width of the last character:
    // origins at 0, 500 and 1100 with a last width of 400 give 1500. Spacing between characters is
    // thus included.
    const int32_t runWidth = widths[count - 1] + (points[count - 1].x - points[0].x);
    int32_t ascent = 0, descent = 0;
    for (const CharBox &b : boxes) {
        ascent = std::max(ascent, b.ascent);
        descent = std::max(descent, b.descent);
    }
    const WorldRect run = {points[0].x, points[0].y + ascent, points[0].x + runWidth, points[0].y - descent};

    bool eightBit = true;
    for (int i = 0; i < count; ++i) {
        eightBit = eightBit && codes[i] <= 255;
        // A code above 255 loses its high byte here, but it also clears eightBit, and the outline
        // route that this forces reads codes instead of text.
        text[i] = static_cast<char>(codes[i] & 0xFF);
    }
    text[count] = '\0';
    const int mode = TextMode(parts, eightBit);
    const int32_t size = static_cast<int32_t>(size_ * parts.scaleY);
    const FillRecord *fill = textStyle_.fill;
    const OutlineRecord *outline = textStyle_.outline;

    switch (mode) {
    case 2:
        for (int i = 0; i < count; ++i) {
            POINT p = points[i];
            MtxTransformPoints(&p, &textMatrix_, 1);
            const int r = Generated(NmfGenChar(gen_, font, p.x, p.y, size, static_cast<uint8_t>(text[i]),
                                               parts.rotation, fill, outline));
            if (r) return r;
        }
        return UDX_OK;
    case 3: {
        const int32_t x0 = points[0].x, y0 = points[0].y;
        // The order is baseline start, baseline end, then the two points above them, not a walk
        // round the box. The height is the unscaled size_, since the matrix applies the scale to
        // the corners.
        POINT c[4] = {{x0, y0}, {x0 + runWidth, y0}, {x0, y0 + size_}, {x0 + runWidth, y0 + size_}};
        MtxTransformPoints(c, &textMatrix_, 4);
        return Generated(NmfGenTextBox(gen_, font, c, text, count, fill, outline));
    }
    case 4: {
        POINT p = points[0];
        MtxTransformPoints(&p, &textMatrix_, 1);
        return Generated(
            NmfGenText(gen_, font, p.x, p.y, size, text, count, parts.rotation, 1, 0, 100, 100, fill, outline));
    }
    case 5: {
        POINT c[4] = {{run.left, run.bottom}, {run.left, run.top}, {run.right, run.top}, {run.right, run.bottom}};
        MtxTransformPoints(c, &textMatrix_, 4);
        // Turned text gives a slanted quadrilateral, while the record takes four plain sides, so
        // the upright box around it is used.
        const WorldRect box = BoundsOf(c, 4);
        HeldBlock pointBlock, angleBlock;
        POINT *at = nullptr;
        int32_t *angles = nullptr;
        if (!MemAllocLockChecked(&pointBlock.handle, &at, static_cast<uint32_t>(count) * sizeof(POINT), __FILE__,
                                 __LINE__) ||
            !MemAllocLockChecked(&angleBlock.handle, &angles, static_cast<uint32_t>(count) * 4, __FILE__, __LINE__))
            return UDX_ERR_TOKEN_GEN;
        for (int i = 0; i < count; ++i) {
            // The caller's points are const, so a copy is transformed. Each character gets the
            // same angle, that of the whole run.
            at[i] = points[i];
            angles[i] = parts.rotation;
        }
        MtxTransformPoints(at, &textMatrix_, count);
        return Generated(NmfGenTextChars(gen_, font, box.left, box.right, box.top, box.bottom, size, text, count, at,
                                         angles, fill, outline));
    }
    default:
        break;
    }
    // Glyph outlines, one path per character at its own position.
    for (int i = 0; i < count; ++i) {
        MemHandle handle = 0;
        void *address = nullptr;
        if (!FMGetGlyphOutline(font, codes[i], &handle, &address) || !address) {
            if (handle) MemUnlockFree(&handle);
            // A character without an outline is left out and the rest of the run goes on.
            continue;
        }
        std::vector<POINT> p;
        std::vector<uint8_t> nodes;
        int result = UDX_OK;
        if (UdxReadGlyphPath(address, &p, &nodes)) {
            const int n = static_cast<int>(p.size());
            for (POINT &q : p) {
                // The outline is moved to the character's origin before the matrix is applied; the
                // other way round, the spacing would be left unscaled and unturned.
                q.x += points[i].x;
                q.y += points[i].y;
            }
            MtxTransformPoints(p.data(), &textMatrix_, n);
            result = PolyCurve(&textStyle_, n, p.data(), nodes.data(), nullptr, nullptr);
        }
        // The points have been copied into the vectors, so the outline is freed before the result
        // is looked at and a failure can't leave it behind.
        if (handle) MemUnlockFree(&handle);
        if (result) return UDX_ERR_TOKEN_GEN;
    }
    return UDX_OK;
}

/* ---- Capabilities and the rest ---- */

int UdxMetafileDriver::QueryCapability(int code, const void *argument) {
    if (!open_) return 0;
    const NmfGenOptions &o = gen_->options;
    switch (code) {
    case UDX_CAP_COMPLEX_FILLS: return FillSupported(static_cast<const FillRecord *>(argument));
    // A PostScript fill is recorded as the paths its procedure draws inside the clip.
    case UDX_CAP_POSTSCRIPT_FILLS: {
        const FillRecord *fill = static_cast<const FillRecord *>(argument);
        return fill && fill->type == FILL_POSTSCRIPT ? 1 : 0;
    }
    case UDX_CAP_TEXT_MATRIX:
    case UDX_CAP_OUTLINED_TEXT:
        return o.textChars || o.textAtPoint || o.rotatedTextAtPoint || AnyBoxed(o) || o.placedText ? 1 : 0;
    case 10: return o.accepts1Bit || o.accepts8Bit || o.accepts24Bit ? 1 : 0;
    case UDX_CAP_COMPLEX_OBJECTS: return o.acceptsVectorFills || o.simpleDevice ? 1 : 0;
    case UDX_CAP_FILL_PATH: return 1;
    case UDX_CAP_OUTLINE: return OutlineSupported(static_cast<const OutlineRecord *>(argument));
    case UDX_CAP_IMAGE_TYPES: return o.accepts8Bit ? 1 : 0;
    default: return 0;
    }
}

// Pages, layers, comments and thumbnails leave no record in the stream. These operations exist so
// that a caller can go through its usual sequence, and they fail only when the file isn't open.
int UdxMetafileDriver::BeginPage() {
    NMF_NEED_OPEN();
    return UDX_OK;
}
int UdxMetafileDriver::EndPage() {
    NMF_NEED_OPEN();
    return UDX_OK;
}
int UdxMetafileDriver::BeginLayer(int32_t) {
    NMF_NEED_OPEN();
    return UDX_OK;
}
int UdxMetafileDriver::EndLayer() {
    NMF_NEED_OPEN();
    return UDX_OK;
}
int UdxMetafileDriver::Comment(const void *, int32_t) {
    NMF_NEED_OPEN();
    return UDX_OK;
}
int UdxMetafileDriver::SetThumbnail(const void *, int32_t) {
    NMF_NEED_OPEN();
    return UDX_OK;
}
int UdxMetafileDriver::BeginGroup() {
    NMF_NEED_OPEN();
    return Generated(NmfGenBeginGroup(gen_));
}
int UdxMetafileDriver::EndGroup() {
    NMF_NEED_OPEN();
    return Generated(NmfGenEndGroup(gen_));
}

// Device units are the same as world units here, so both conversions are plain copies. The move
// allows source and destination to be the same array.
int UdxMetafileDriver::ToDeviceUnits(int count, const POINT *source, POINT *destination) {
    if (count > 0 && source && destination) std::memmove(destination, source, sizeof(POINT) * count);
    return 1;
}
int UdxMetafileDriver::FromDeviceUnits(int count, const POINT *source, POINT *destination) {
    if (count > 0 && source && destination) std::memmove(destination, source, sizeof(POINT) * count);
    return 1;
}

// Null callbacks leave the current set in place, which lets a caller merely read it. The previous
// set is written first, so the two pointers must not name the same structure.
int UdxMetafileDriver::SetHostCallbacks(const UdxHostCallbacks *callbacks, UdxHostCallbacks *previous) {
    if (previous) *previous = host_;
    if (callbacks) host_ = *callbacks;
    return 1;
}

int UdxMetafileDriver::CallHostProc1(uint32_t item) {
    // While the flag is set, FillSupported refuses fountains and OutlineSupported refuses all but
    // the outlines it accepts earlier, so queries made by the host's procedure get narrower
    // answers.
    inHostCallback_ = 1;
    const int result = host_.item1 ? host_.item1(Owner(), item, host_.userData) : 0;
    inHostCallback_ = 0;
    return result;
}

int UdxMetafileDriver::CallHostProc2(uint32_t item) {
    inHostCallback_ = 1;
    const int result = host_.item2 ? host_.item2(Owner(), item, host_.userData) : 0;
    inHostCallback_ = 0;
    return result;
}

// Returns null when memory runs out. Null device data is valid and selects the nested form
// described at the constructor.
UdxDevice *UdxMakeMetafileDriver(UdxFront *owner, void *deviceData) {
    return new (std::nothrow) UdxMetafileDriver(owner, static_cast<UdxMetafileDeviceData *>(deviceData));
}

// Has to run before a front for UDX_DEV_TOKEN_META is created, including the nested one in
// PrepareFill.
UdxDriverMaker UdxRegisterMetafileDriver(void) {
    return UdxRegisterDriver(UDX_DEV_TOKEN_META, UdxMakeMetafileDriver);
}

#undef NMF_NEED_OPEN
