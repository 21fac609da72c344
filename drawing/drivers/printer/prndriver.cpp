// The GDI printer driver (device type 16).
#include "drawing/drivers/printer/prndriver.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "graphics/bitmap/bitmap.h"
#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "graphics/gdi/gdi.h"
#include "graphics/geometry/geometry.h"
#include "print/postscript/postscript.h"
#include "graphics/fonts/fonts.h"
#include "drawing/drawing.h"
#include "drawing/drivers/raster/udxraster.h"
#include "drawing/helpers/drawhelpers.h"
#include "drawing/drivers/display/display.h"
#include "print/job/job.h"

namespace {

// outputOptions bits: 22 the printer fills text itself, 23 text is always drawn as outlines.
constexpr uint32_t kFilledText = 1u << 22;
constexpr uint32_t kTextAsOutlines = 1u << 23;

// Clears and sets just the first FILL_SIZE_UNIFORM bytes, so the rest of the record stays
// uninitialised. Read it only as a uniform fill.
FillRecord UniformFill(const ClrColor &colour) {
    FillRecord fill;
    std::memset(&fill, 0, FILL_SIZE_UNIFORM);
    fill.type = FILL_UNIFORM;
    fill.uniform.color = colour;
    return fill;
}

// Given bounds win over the points. With neither, the result is an empty rectangle at the origin,
// not an error.
WorldRect BoundsOf(const WorldRect *bounds, int count, const POINT *points) {
    WorldRect b = {};
    if (bounds) b = *bounds;
    else if (count > 0 && points) GduGetPointsBounds(points, count, &b);
    return b;
}

// Calls place(rectangle) for each placement of the tile over the bounds, until one fails;
// then gives the image handle back.
template <typename Place>
int PlaceOverTiles(UdxDevice *device, UdxImage *handle, const void *tile, const WorldRect &bounds, Place place) {
    int result = UDX_OK;
    UdxTileDesc desc;
    // The tile comes in untyped: PolyCurve passes the address of tileWidth inside the fill record.
    // A whole UdxTileDesc is copied from there, so the fields from tileWidth onwards must keep the
    // layout of that struct.
    std::memcpy(&desc, tile, sizeof desc);
    if (UdxTileIterator *it = UdxTileIteratorCreate(&desc, device, &bounds, 0)) {
        WorldRect q;
        while (result == UDX_OK && UdxTileIteratorNext(it, &q)) result = place(&q);
        UdxTileIteratorFree(it);
    } else {
        // A missing iterator is reported as lack of memory. The handle is still released below, so
        // callers hand it over on success and failure alike and must not release it themselves.
        result = UDX_ERR_NO_MEMORY;
    }
    UdxReleaseImage(handle);
    return result;
}

// A new image of the type, all bytes set to the value; null without memory.
BmpImage *NewImage(uint32_t type, const BmpImage *like, int value) {
    // Size and resolution come from the model image, so a plate image can be placed with the same
    // rectangle as its picture. The value goes into each byte: 255 gives white in RGB, 0 gives no
    // ink in CMYK.
    BmpImage *image = BmpCreate(type, like->width, like->height, like->xResolution, like->yResolution);
    if (image) BmpFillBytes(image, value);
    return image;
}

}  // namespace

// ---- Plate images ----

BmpImage *UdxMakePlateImage(BmpImage *bitmap, int plate, int coloured, int *asIs) {
    *asIs = 0;
    // The caller has three outcomes to tell apart: an image, which it must destroy; null with asIs
    // set to 1, meaning the original picture serves as it is; and null with asIs at 0, meaning
    // failure.
    if (!bitmap || !bitmap->pixels || bitmap->width < 1 || bitmap->height < 1) return nullptr;
    const int32_t w = bitmap->width, h = bitmap->height;
    BmpFileImage *file = BmpWrapFileImage(bitmap);
    uint32_t type = bitmap->type;
    if (file) {
        // A compatible 1 x 1 image shows which type the file image would be read as, without
        // converting the picture itself.
        if (BmpImage *probe = BmpCreateCompatible(file, 1, 1)) {
            type = probe->type;
            // Depth is bits times planes, with a plane count of 0 taken as 1. One bit in one plane
            // is mono, while one bit in four planes makes 4 and keeps the probe's type.
            if (probe->bitsPerPixel * (probe->planes > 0 ? probe->planes : 1) == 1) type = BMP_MONO;
            BmpDestroy(probe);
        }
    }
    // This comes before the plate range check, so a grey or one-bit picture answers asIs for
    // whatever plate is asked, and the caller decides which plate shows it.
    if (type == BMP_GREY || type == BMP_MONO || UdxImageBitCount(bitmap) == 1) {
        BmpDestroyFileImage(file);
        *asIs = 1;
        return nullptr;
    }
    if (plate < 0 || plate > 3) {
        BmpDestroyFileImage(file);
        // Outside the four process plates the picture has no channel to extract, so the answer is
        // an RGB image of the same size with all bytes zero.
        return NewImage(BMP_RGB, bitmap, 0);
    }
    BmpContext *ctx = BmpCreateContext();
    BmpImage *rgb = nullptr, *cmyk = nullptr, *grey = nullptr, *result = nullptr;
    bool ok = ctx != nullptr;
    // Both the type found by the probe and the bitmap's own type must be CMYK. In that case cmyk
    // is the caller's bitmap and not a copy, which the cleanup below has to respect.
    if (ok && type == BMP_CMYK && bitmap->type == BMP_CMYK) {
        cmyk = bitmap;  // read in place
    } else if (ok) {
        rgb = file ? BmpCreateRgbOrMono(file, w, h) : nullptr;
        if (!rgb || rgb->type != BMP_RGB || !BmpCopyRectFromFileImage(rgb, 0, 0, w, h, file, 0, 0)) {
            // Not readable as a file image (indexed below 8 bits): a plain conversion.
            BmpDestroy(rgb);
            rgb = NewImage(BMP_RGB, bitmap, 0);
            ok = rgb && BmpConvert(ctx, rgb, 0, 0, bitmap, 0, 0, w, h);
        }
        if (ok) {
            // Pictures of other types go through RGB first, so this one conversion makes the four
            // inks for all of them.
            cmyk = NewImage(BMP_CMYK, bitmap, 0);
            ok = cmyk && BmpConvert(ctx, cmyk, 0, 0, rgb, 0, 0, w, h);
        }
    }
    if (ok) {
        grey = NewImage(BMP_GREY, bitmap, 255);
        // The plate number doubles as the channel index. It is known to be 0 to 3 here.
        ok = grey && BmpExtractChannel(ctx, grey, 0, 0, w, h, cmyk, 0, 0, plate);
    }
    if (ok && coloured) {
        // The extracted channel is put back at its own index in a CMYK image whose other channels
        // are 0, and that image is converted to RGB. The result shows this one ink in colour. For
        // plate 1, just channel 1 holds values.
        BmpImage *single = NewImage(BMP_CMYK, bitmap, 0);
        result = NewImage(BMP_RGB, bitmap, 255);
        ok = single && result && BmpInsertChannel(ctx, single, 0, 0, w, h, grey, 0, 0, plate) &&
             BmpConvert(ctx, result, 0, 0, single, 0, 0, w, h);
        BmpDestroy(single);
    } else if (ok) {
        result = grey;
        // Ownership moves to result. Without this the cleanup below would destroy the image being
        // returned.
        grey = nullptr;
    }
    if (!ok) {
        // In the coloured case result may already exist when a later step fails, so it is dropped
        // here and the caller gets null.
        BmpDestroy(result);
        result = nullptr;
    }
    BmpDestroy(grey);
    // When the picture was read in place, cmyk is the caller's bitmap and must survive.
    if (cmyk != bitmap) BmpDestroy(cmyk);
    BmpDestroy(rgb);
    BmpDestroyFileImage(file);
    if (ctx) BmpDestroyContext(ctx);
    return result;
}

// ---- The driver ----

UdxPrinterDriver::UdxPrinterDriver(UdxFront *owner, PrintJobRecord *job, UdxDeviceOptions *options)
    : UdxDisplayDriver(owner, options), job_(job), engine_(job ? job->engineState : nullptr) {}

UdxPlateRule UdxPrinterDriver::PlateRule() const { return UdxPrinterPlateRule(job_); }
int UdxPrinterDriver::Separating() const { return job_ && (job_->flags & PRINT_FLAG_SEPARATIONS) ? 1 : 0; }
// Without a job the code is 5, which is neither a process plate (0 to 3) nor the 4 that
// DrawPlateImage tests for.
int UdxPrinterDriver::PlateCode() const { return job_ ? PsGetCurrentPlate(job_) : 5; }
int UdxPrinterDriver::ColouredPlates() const {
    return job_ && (job_->flags & PRINT_FLAG_COLOURED_SEPARATIONS) ? 1 : 0;
}

// The rule is asked from the job on each call, not cached, so a change of plate takes effect with
// the next colour.
ClrColor UdxPrinterDriver::Convert(const ClrColor *color) const {
    const UdxPlateRule rule = PlateRule();
    return UdxPlateConvertColour(&rule, color);
}

// Colours reaching the driver's own operations from its converted drawing are not
// converted twice: converting_ counts the conversions in progress.
template <typename Call>
int UdxPrinterDriver::InPlateColour(const ClrColor *color, Call call) {
    // The colour passes unchanged when not separating, when an outer operation has already
    // converted it, or when there is none. For example, FillPolygon raises converting_ from 0 to
    // 1; if the display's code then calls this driver's FillPath, that call sees 1 and leaves the
    // colour alone.
    if (!Separating() || converting_ > 0 || !color) return call(color);
    const ClrColor converted = Convert(color);
    // The raise and the drop must stay paired around the call. A count left above 0 would stop
    // conversion for the drawing that follows.
    ++converting_;
    const int result = call(&converted);
    --converting_;
    return result;
}

int UdxPrinterDriver::FillPolygon(const POINT *points, int count, const ClrColor *color) {
    // The call names the base class on purpose. An unqualified call would come back to this
    // override without end. The same holds for the three methods below.
    return InPlateColour(color, [&](const ClrColor *c) { return UdxDisplayDriver::FillPolygon(points, count, c); });
}

int UdxPrinterDriver::DrawPolyline(const POINT *points, int count, const ClrColor *color) {
    return InPlateColour(color, [&](const ClrColor *c) { return UdxDisplayDriver::DrawPolyline(points, count, c); });
}

int UdxPrinterDriver::FillPath(const POINT *points, const uint8_t *nodes, int count, const ClrColor *color) {
    return InPlateColour(color,
                         [&](const ClrColor *c) { return UdxDisplayDriver::FillPath(points, nodes, count, c); });
}

int UdxPrinterDriver::StrokePath(const POINT *points, const uint8_t *nodes, int count, const ClrColor *color) {
    return InPlateColour(color,
                         [&](const ClrColor *c) { return UdxDisplayDriver::StrokePath(points, nodes, count, c); });
}

int UdxPrinterDriver::BeginTextGroup(const UdxStyle *style, const AffineMatrix *matrix, const WorldRect *rect) {
    // The style is copied into a member so that its fill and outline pointers can be redirected to
    // converted records without touching the caller's style. Those records, groupFill_ and
    // groupOutline_, are members too, since the glyphs are drawn after this method has returned.
    styleCopy_ = style ? *style : UdxStyle{};
    textConverted_ = 0;
    if (Separating() && converting_ == 0) {
        const UdxPlateRule rule = PlateRule();
        if (styleCopy_.fill) {
            styleCopy_.fill = UdxPlateConvertFill(&rule, &groupFill_, styleCopy_.fill);
            textConverted_ = 1;
        } else if (styleCopy_.outline) {
            styleCopy_.outline = UdxPlateConvertOutline(&rule, &groupOutline_, styleCopy_.outline);
            textConverted_ = 1;
        }
    }
    // The glyphs come back through this driver already in plate colours.
    converting_ += textConverted_;
    return UdxDisplayDriver::BeginTextGroup(&styleCopy_, matrix, rect);
}

int UdxPrinterDriver::EndTextGroup() {
    const int result = UdxDisplayDriver::EndTextGroup();
    // The count drops after the display has ended the group, so glyphs it draws while ending still
    // count as converted. Subtracting textConverted_ undoes exactly what BeginTextGroup added, 0
    // or 1, and clearing it keeps a second call from subtracting again.
    converting_ -= textConverted_;
    textConverted_ = 0;
    return result;
}

int UdxPrinterDriver::SetTextStyle(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                                   int32_t rotation) {
    // The display's method runs first; font_ is tested and its device flag cleared afterwards, so
    // the change applies to the font in force for the new style.
    const int result = UdxDisplayDriver::SetTextStyle(style, face, styleBits, size, rotation);
    if (((job_ && (job_->outputOptions & kTextAsOutlines)) || complexTextGroup_ == 1) && font_)
        FMClearFontDeviceFlag(font_);
    return result;
}

int UdxPrinterDriver::DrawChar(uint32_t code, const POINT *point) {
    return DrawCharThroughChars(code, point);
}

// A group that outlines its glyphs with a dashed pen: the rendering library would dash
// them in printer pixels, so the glyphs come back as paths into PolyCurve, whose
// StrokeOutline dashes them as the view does. Fills and solid outlines keep the display's
// way, and so does a glyph too small to draw (its greeked bar).
int UdxPrinterDriver::DrawChars(int count, const uint16_t *codes, const POINT *points) {
    // The special route needs a group with a dashed outline, no fill, no complex text group, and
    // glyphs that are present and large enough. If one condition fails, the display draws the
    // characters.
    const OutlineRecord *outline = textOutline_;
    if (textFill_ || complexTextGroup_ || !outline || (outline->flags & 1) || !(outline->flags & OUTLINE_DASHED) ||
        count < 1 || !codes || !points || UdxTextTooSmall(this, &textStyle_, &textMatrix_, options_->smallGlyph))
        return UdxDisplayDriver::DrawChars(count, codes, points);
    // The style holds the outline alone, as the test above has established that there is no fill.
    const UdxStyle style = {nullptr, outline, nullptr, nullptr, nullptr};
    return UdxDrawGlyphText(this, font_, &textStyle_, codes, count, points, &textMatrix_, textStyle_.rotation, &style,
                            &groupRect_, nullptr)
               ? UDX_OK
               : UDX_ERR_FAILED;
}

int UdxPrinterDriver::PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                                const WorldRect *bounds, WorldRect *drawn) {
    if (!style) return UdxDisplayDriver::PolyCurve(style, count, points, nodes, bounds, drawn);
    // Decided once, before the nested calls, because converting_ changes below and the same answer
    // must govern both the raise and the drop.
    const bool convert = Separating() && converting_ == 0;
    const UdxPlateRule rule = PlateRule();
    std::unique_ptr<FillRecord> fillCopy;
    OutlineRecord outlineCopy;
    const FillRecord *fill = style->fill;
    const OutlineRecord *outline = style->outline;
    if (convert && outline) outline = UdxPlateConvertOutline(&rule, &outlineCopy, outline);
    if (convert && fill) {
        fillCopy.reset(new (std::nothrow) FillRecord);
        // This early return lies before converting_ is raised, so the count stays balanced.
        if (!fillCopy) return UDX_ERR_NO_MEMORY;
        fill = UdxPlateConvertFill(&rule, fillCopy.get(), fill);
    }
    // From here on the parts drawn through this driver's own methods carry plate colours and must
    // not be converted again.
    if (convert) ++converting_;
    const bool behind = outline && (outline->flags & OUTLINE_BEHIND_FILL);
    int result = UDX_OK;
    // An outline flagged as behind goes down first so that the fill covers its inner half.
    // Otherwise it is drawn after the fill, at the end. A failed step stops the ones after it.
    if (behind) result = StrokeOutline(outline, count, points, nodes, bounds, drawn);
    if (!result && fill) {
        if (fill->type == FILL_MONOBITMAP1 || fill->type == FILL_MONOBITMAP2) {
            // The bounds are worked out while the path is at hand. Once the path has become a
            // clip, the fill is called without points and could not derive them.
            const WorldRect b = BoundsOf(bounds, count, points);
            // With a clip in place the fill gets count 0 and null points, so the path is not
            // applied a second time as a mask. Without one the path itself is passed on.
            UdxDevice *clip = PushPathClip(count, points, nodes);
            // The pattern is a number carried in a pointer argument, not an address.
            // FillPathWithPattern turns it back into a number and must not dereference it.
            result = FillPathWithPattern(reinterpret_cast<const void *>(static_cast<uintptr_t>(fill->twoColor.pattern)),
                                         &fill->twoColor.tileWidth, clip ? 0 : count, clip ? nullptr : points,
                                         clip ? nullptr : nodes, &fill->twoColor.foreground,
                                         &fill->twoColor.background, &b);
            if (clip) clip->RemoveLastClippingRegion();
        } else if (fill->type >= FILL_COLORBITMAP && fill->type <= FILL_TEXTURE) {
            const WorldRect b = BoundsOf(bounds, count, points);
            // This branch takes a range of fill types, so it depends on the order of the FILL_
            // constants: a type numbered between FILL_COLORBITMAP and FILL_TEXTURE lands here.
            result = DrawTiledFill(count, points, nodes, fill, &b);
        } else {
            // The outline is left out because it is stroked separately, before or after the fill.
            // Passing the full style would draw it twice.
            const UdxStyle only = {fill, nullptr, nullptr, nullptr, nullptr};
            result = UdxDisplayDriver::PolyCurve(&only, count, points, nodes, bounds, drawn);
        }
    }
    if (!result && !behind && outline) result = StrokeOutline(outline, count, points, nodes, bounds, drawn);
    if (convert) --converting_;
    return result;
}

// Paper and the preview show a layout made on the screen, whose hairlines dash in one
// screen pixel at 100 %. The rendering library would count a hairline's dashes in the
// printer's far smaller pixels (printed nearly solid): dashed outlines go through the
// outline routine, which asks this driver for the unit (UDX_CAP_PIXEL_DASHES), as the
// metafile-context driver's do. Inside a text group that fills its glyphs as a mask the
// display's path takes the outline as it takes every path.
int UdxPrinterDriver::StrokeOutline(const OutlineRecord *outline, int count, const POINT *points,
                                    const uint8_t *nodes, const WorldRect *bounds, WorldRect *drawn) {
    // The outline routine answers true or false, which is mapped to the UDX codes here. PolyCurve
    // relies on zero meaning success.
    if ((outline->flags & OUTLINE_DASHED) && !complexTextGroup_)
        return UdxDrawOutline(this, nodes, points, count, outline, options_->flattenLevel, options_->miterLimit)
                   ? UDX_OK
                   : UDX_ERR_FAILED;
    const UdxStyle only = {nullptr, outline, nullptr, nullptr, nullptr};
    return UdxDisplayDriver::PolyCurve(&only, count, points, nodes, bounds, drawn);
}

// Returns the clip filter when the path was added to it, and the caller must then remove the
// region. Null means that nothing was pushed and the caller has to apply the path itself.
UdxDevice *UdxPrinterDriver::PushPathClip(int count, const POINT *points, const uint8_t *nodes) {
    UdxDevice *clip = owner_ ? owner_->FindClipFilter() : nullptr;
    if (!clip || count < 1 || !points || !nodes) return nullptr;
    const GduShape shape = UdxPathShape(count, points, nodes);
    return clip->AddClippingRegion(&shape, 1, 0) == UDX_OK ? clip : nullptr;
}

int UdxPrinterDriver::DrawTiledFill(int count, const POINT *points, const uint8_t *nodes, const FillRecord *fill,
                                    const WorldRect *bounds) {
    // A fill that is not to be shown counts as success, so PolyCurve goes on to draw the outline.
    if (!TiledFillsShown()) return UDX_OK;
    UdxDevice *clip = PushPathClip(count, points, nodes);
    // The answer is kept so that setting and clearing the flag stay paired. The flag is set just
    // for the length of this fill, for code that reads the options meanwhile.
    const int mark = MarksTiledFills();
    if (mark) options_->tiledFill = 1;
    const int result = UdxDrawTiledFill(this, owner_, clip ? 0 : count, clip ? nullptr : points,
                                        clip ? nullptr : nodes, fill, bounds);
    if (mark) options_->tiledFill = 0;
    if (clip) clip->RemoveLastClippingRegion();
    return result;
}

int UdxPrinterDriver::DrawImage(const UdxStyle *style, UdxImage *image, int kind, const WorldRect *imageRect,
                                const AffineMatrix *placement, const WorldRect *bounds, int32_t word1, int32_t word2) {
    styleCopy_ = style ? *style : UdxStyle{};
    if (!Separating())
        return UdxDisplayDriver::DrawImage(style, image, kind, imageRect, placement, bounds, word1, word2);
    // Kinds 0 to 2 keep their image and have the style's fill and outline converted instead. Kinds
    // 3 to 5 go on to a plate image made from the picture's own colours.
    if (kind >= 0 && kind <= 2) {
        const UdxPlateRule rule = PlateRule();
        FillRecord fill;
        OutlineRecord outline;
        if (styleCopy_.fill) styleCopy_.fill = UdxPlateConvertFill(&rule, &fill, styleCopy_.fill);
        if (styleCopy_.outline) styleCopy_.outline = UdxPlateConvertOutline(&rule, &outline, styleCopy_.outline);
        return UdxDisplayDriver::DrawImage(&styleCopy_, image, kind, imageRect, placement, bounds, word1, word2);
    }
    if (kind < 0 || kind > 5) return UDX_OK;
    return DrawPlateImage(image, imageRect, placement, bounds, PlateCode());
}

int UdxPrinterDriver::DrawPlateImage(UdxImage *image, const WorldRect *imageRect, const AffineMatrix *placement,
                                     const WorldRect *bounds, int plate) {
    // Plate 4 gets no pictures unless the driver asks for them, and skipping one is success. If it
    // does ask, UdxMakePlateImage answers with its all-zero image, as 4 is not a process plate.
    if (plate == 4 && !DrawsImagesOnSpotPlate()) return UDX_OK;
    BmpImage *bitmap = UdxGetImageBitmap(image);
    if (!bitmap) return UDX_ERR_FAILED;
    int asIs = 0;
    BmpImage *plateImage = UdxMakePlateImage(bitmap, plate, ColouredPlates(), &asIs);
    if (asIs) {
        // Grey and one-bit pictures are black ink only.
        return plate == 3 ? UdxDisplayDriver::DrawImage(&styleCopy_, image, 5, imageRect, placement, bounds, 0, 0)
                          : UDX_OK;
    }
    if (!plateImage) return UDX_ERR_FAILED;
    UdxImage *handle = UdxCreateImageCopy(plateImage);
    // The plate image goes as soon as the handle exists; from here the handle is the one thing to
    // release.
    BmpDestroy(plateImage);
    if (!handle) return UDX_ERR_NO_MEMORY;
    // The call goes to the display's DrawImage directly. Through this driver's own override, the
    // finished plate image would be separated again.
    const int result = UdxDisplayDriver::DrawImage(&styleCopy_, handle, 5, imageRect, placement, bounds, 0, 0);
    UdxReleaseImage(handle);
    return result;
}

int UdxPrinterDriver::QueryCapability(int code, const void *argument) {
    switch (code) {
    case UDX_CAP_COMPLEX_FILLS: {
        const FillRecord *fill = static_cast<const FillRecord *>(argument);
        if (!fill) return 0;
        // Hue-circle fountains leave the plate's ink: the complex-object filter bands them.
        if (fill->type == FILL_FOUNTAIN)
            return Separating() && (fill->fountain.blend == 1 || fill->fountain.blend == 2) ? 0 : 1;
        if (fill->type == FILL_POSTSCRIPT) return options_->complexObjects ? 0 : 1;
        return 1;
    }
    case 1: case 2: case 4: case 6: case 13: case 14: case 22:
    case UDX_CAP_PIXEL_DASHES:  // its hairlines dash in a pixel of the layout (StrokeOutline)
        return 0;
    case UDX_CAP_FILLED_TEXT:
        return FilledTextAnswer();
    default:
        // Codes not listed are answered with 1, so a new capability that this driver lacks needs a
        // case of its own above.
        return 1;
    }
}

int UdxPrinterDriver::FilledTextAnswer() const { return job_ && (job_->outputOptions & kFilledText) ? 1 : 0; }

// ---- Patterned and tiled fills ----

int UdxPrinterDriver::FillPathWithPattern(const void *pattern, const void *tile, int count, const POINT *points,
                                          const uint8_t *nodes, const ClrColor *color1, const ClrColor *color2,
                                          const WorldRect *bounds) {
    if (!tile) return UDX_ERR_FAILED;
    const ClrColor *second = color2;
    // The second colour is laid over the whole path once, and the tiles then place the foreground
    // alone. This needs the path: when PolyCurve has turned it into a clip, count is 0 and each
    // tile paints its own background.
    if (PatternFillsBackground() && count > 0 && points && nodes && color2) {
        const FillRecord background = UniformFill(*color2);
        GduDrawFilledPath(options_, count, points, nodes, &background, nullptr);
        second = nullptr;
    }
    BmpImage *bits = UdxImageFromPackedMono(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pattern)));
    UdxImage *handle = bits ? UdxCreateImageCopy(bits) : nullptr;
    BmpDestroy(bits);
    if (!handle) return UDX_ERR_NO_MEMORY;
    // PlaceOverTiles releases the handle, so there is no release here. The lambda works on one
    // tile rectangle at a time.
    return PlaceOverTiles(this, handle, tile, BoundsOf(bounds, count, points), [&](const WorldRect *q) {
        return DrawPatternTile(handle, count, points, nodes, color1, second, q);
    });
}

int UdxPrinterDriver::FillPathWithTile(UdxImage *image, const void *tile, int count, const POINT *points,
                                       const uint8_t *nodes, const WorldRect *bounds, const WorldRect *) {
    if (!tile) return UDX_ERR_FAILED;
    // A handle of its own over the tile's picture for the placements.
    UdxImage *handle = UdxCreateImageCopy(UdxGetImageBitmap(image));
    if (!handle) return UDX_ERR_NO_MEMORY;
    return PlaceOverTiles(this, handle, tile, BoundsOf(bounds, count, points), [&](const WorldRect *q) {
        // No colours are passed, so the tile keeps its own. While separating, this makes
        // FillPathWithDib take the plate image route for each placement.
        return FillPathWithDib(handle, count, points, nodes, nullptr, nullptr, q);
    });
}

int UdxPrinterDriver::MaskSize(const WorldRect *band, int32_t *width, int32_t *height) {
    POINT corners[2] = {{band->left, band->top}, {band->right, band->bottom}};
    // Device axes may run against the layout's, hence the absolute differences. The 1 added counts
    // both edge pixels: corners at 10 and 19 give a width of 10, and a band that falls within one
    // pixel still gives 1.
    ToDeviceUnits(2, corners, corners);
    *width = std::abs(corners[1].x - corners[0].x) + 1;
    *height = std::abs(corners[1].y - corners[0].y) + 1;
    return 1;
}

int UdxPrinterDriver::PlaceOnBand(UdxImage *image, int count, const POINT *points, const uint8_t *nodes,
                                  const ClrColor *color1, const ClrColor *color2, const WorldRect *band, int convert) {
    if (!image || !band) return UDX_OK;
    BmpImage *mask = nullptr;
    // A mask is made just when a path is given. Without one the image covers the whole band, and
    // limiting it is left to a clip set by the caller.
    if (count > 0 && points && nodes) {
        int32_t w = 0, h = 0;
        MaskSize(band, &w, &h);
        mask = UdxRenderPathMask(count, points, nodes, band, w, h);
        if (!mask) return UDX_ERR_NO_MEMORY;
    }
    FillRecord foreground, background;
    const FillRecord *fill = nullptr, *colors = nullptr;
    // Without a first colour both pointers stay null and the second colour is ignored. With it,
    // the foreground is passed as the colours and the background as the fill, so a null second
    // colour leaves no background fill.
    if (color1) {
        foreground = UniformFill(convert ? Convert(color1) : *color1);
        colors = &foreground;
        if (color2) {
            background = UniformFill(convert ? Convert(color2) : *color2);
            fill = &background;
        }
    }
    UdxPlaceImageGdi(options_, image, band, nullptr, band, 0, fill, colors, mask, nullptr, nullptr, 0, 0);
    UdxFreeMask(mask);
    return UDX_OK;
}

int UdxPrinterDriver::DrawPatternTile(UdxImage *image, int count, const POINT *points, const uint8_t *nodes,
                                      const ClrColor *color1, const ClrColor *color2, const WorldRect *tile) {
    // The last argument is 0 because a pattern arriving from PolyCurve already has plate colours.
    return PlaceOnBand(image, count, points, nodes, color1, color2, tile, 0);
}

int UdxPrinterDriver::FillPathWithDib(const void *dib, int count, const POINT *points, const uint8_t *nodes,
                                      const ClrColor *color1, const ClrColor *color2, const WorldRect *band) {
    UdxImage *image = static_cast<UdxImage *>(const_cast<void *>(dib));
    // A picture without colours is separated as an image here. With a first colour it is placed as
    // a pattern instead, and its colours are converted on the way while separating.
    if (!color1 && Separating()) return PlateImageResult(DrawPlateImage(image, band, nullptr, band, PlateCode()));
    return PlaceOnBand(image, count, points, nodes, color1, color2, band, Separating());
}

// ---- Host drawing and mapping ----

UdxFront *UdxPrinterDriver::MakeHostContext(PrintJobRecord *jobCopy, UdxDeviceOptions *optionsCopy,
                                            UdxPrinterDeviceData *data) {
    data->job = jobCopy;
    data->options = optionsCopy;
    return UdxCreate(UDX_DEV_PRINTER, data);
}

int UdxPrinterDriver::DrawThroughHost(CGIContext *output, uint32_t item) {
    if (!host_.draw || !job_) return 0;
    // The host draws with copies of the job and options, so the changes below, and those made
    // through the new context, stay off this driver's own records. The copies are of the structs
    // themselves; what their pointers lead to is still shared.
    std::unique_ptr<PrintJobRecord> jobCopy(new (std::nothrow) PrintJobRecord(*job_));
    std::unique_ptr<UdxDeviceOptions> optionsCopy(new (std::nothrow) UdxDeviceOptions(*options_));
    if (!jobCopy || !optionsCopy) return 0;
    optionsCopy->cgi = output;
    optionsCopy->host = host_;
    optionsCopy->tiledFill = 1;
    UdxPrinterDeviceData data = {};
    UdxFront *context = MakeHostContext(jobCopy.get(), optionsCopy.get(), &data);
    if (!context) return 0;
    if (owner_) owner_->CopyIntoContext(context);
    const int result = host_.draw(context, item, host_.userData);
    // The context points at both copies, so it must be destroyed before they go out of scope at
    // the return.
    UdxDestroy(context);
    return result;
}

int UdxPrinterDriver::SetDeviceMapping(const UdxMapping *mapping) {
    // The band keeps its place on the device under the new mapping.
    POINT band[2] = {{options_->band.left, options_->band.top}, {options_->band.right, options_->band.bottom}};
    // The corners are taken to device units under the old mapping and back under the new one. If
    // 10 units made a pixel and now 5 do, a band from 0 to 1000 becomes pixels 0 to 100 and then 0
    // to 500 in the new units.
    ToDeviceUnits(2, band, band);
    const int result = UdxDisplayDriver::SetDeviceMapping(mapping);
    // If the mapping was refused, the old one is still meant to hold and the band is left
    // untouched.
    if (result) {
        FromDeviceUnits(2, band, band);
        options_->band = {band[0].x, band[0].y, band[1].x, band[1].y};
    }
    return result;
}

// ---- Making ----

UdxDevice *UdxMakePrinterDriver(UdxFront *owner, void *deviceData) {
    const UdxPrinterDeviceData *data = static_cast<const UdxPrinterDeviceData *>(deviceData);
    // A driver made here has a job and an output context from the start. The device data is read
    // just once, but the job and options it points to stay in use and must outlive the driver.
    if (!data || !data->job || !data->options || !data->options->cgi) return nullptr;
    return new (std::nothrow) UdxPrinterDriver(owner, data->job, data->options);
}
