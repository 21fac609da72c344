// The resource pre-pass driver: records inks, fonts, placed files' names and colours,
// image count and drawing bounds of a page; draws nothing.
#include "drawing/drivers/prepass/resdriver.h"
#include "drawing/drivers/prepass/resprivate.h"

#include <climits>
#include <cstring>
#include <new>

#include "graphics/fonts/fonts.h"
#include "base/base.h"
#include "graphics/colour/colour.h"
#include "graphics/geometry/geometry.h"
#include "graphics/records/records.h"
#include "graphics/gdi/gdi.h"
#include "print/job/job.h"
#include "print/postscript/postscript.h"
#include "graphics/bitmap/bitmap.h"
#include "drawing/helpers/drawhelpers.h"

// FromHook and ToHook copy one record over the other byte by byte. The assertion checks only the
// size, so a change to the order of the fields in either record has to be made in both.
static_assert(sizeof(PrintFillRenderHook) == sizeof(UdxHostCallbacks), "the job's hook is a host record");

namespace {

enum {
    // Bytes read from the head or the tail of a placed file. Comments further inside are not seen.
    SCAN_BYTES = 8191,
    INK_NAME_LIMIT = 32,
    HOST_DEPTH_LIMIT = 16,  // vector fills whose contents use the same fill again
};

// Arrays and not pointers, because the readers use sizeof minus one to step past the keyword.
const char kCustomColours[] = "%%DocumentCustomColors:";
const char kProcessColours[] = "%%DocumentProcessColors:";

UdxHostCallbacks FromHook(const PrintFillRenderHook &hook) {
    UdxHostCallbacks host;
    std::memcpy(&host, &hook, sizeof host);
    return host;
}

PrintFillRenderHook ToHook(const UdxHostCallbacks &host) {
    PrintFillRenderHook hook;
    std::memcpy(&hook, &host, sizeof hook);
    return hook;
}

// The job's fill-render hook while the pre-pass runs: contents are drawn into it.
int DrawIntoPrePass(void *output, uint32_t item, int32_t driver) {
    UdxResourceDriver *self = reinterpret_cast<UdxResourceDriver *>(static_cast<intptr_t>(driver));
    return self ? self->DrawThroughHost(static_cast<CGIContext *>(output), item) : 0;
}

ClrColor Cmyk(int c, int m, int y, int k) { return ClrMakeCmykPercent(c, m, y, k); }

// Search within [from, end) only.
const char *Find(const char *from, const char *end, const char *what) {
    const size_t n = std::strlen(what);
    for (const char *p = from; p && p + n <= end; ++p)
        if (std::memcmp(p, what, n) == 0) return p;
    return nullptr;
}

// Restarts one byte after each hit until there are no more, so the result is the last match, or
// null when there is none.
const char *FindLast(const char *from, const char *end, const char *what) {
    const char *last = nullptr;
    for (const char *p = Find(from, end, what); p; p = Find(p + 1, end, what)) last = p;
    return last;
}

const char *FindChar(const char *from, const char *end, char c) {
    for (const char *p = from; p < end; ++p)
        if (*p == c) return p;
    return nullptr;
}

// Bytes of the file from an offset (negative: that many before its end, or the whole
// file when shorter); the count read, 0 on failure.
int ReadPart(HMMIO file, bool tail, char *buffer) {
    if (tail) {
        const LONG size = BlkSeek(file, 0, SEEK_END);
        if (size < 0) return 0;
        // For a file of 10000 bytes the tail starts at 1809. A file of up to 8191 bytes is read
        // from its start, so its head and tail are the same text.
        if (BlkSeek(file, size > SCAN_BYTES ? size - SCAN_BYTES : 0, SEEK_SET) < 0) return 0;
    } else if (BlkSeek(file, 0, SEEK_SET) < 0) {
        return 0;
    }
    const LONG n = BlkRead(file, buffer, SCAN_BYTES);
    return n > 0 ? static_cast<int>(n) : 0;
}

}  // namespace

// Takes over the job's fill-render hook for as long as this object lives. The job may be null;
// then nothing is recorded in it and no hook is changed. If the bounds device cannot be allocated
// the driver still works, which is why its users test bounds_ first.
UdxResourceDriver::UdxResourceDriver(UdxFront *owner, PrintJobRecord *job, int deviceType)
    : UdxOutputDriver(owner),
      job_(job),
      state_(job ? job->engineState : nullptr),
      hasJob_(job != nullptr),
      deviceType_(deviceType),
      bounds_(new (std::nothrow) UdxBoundsDevice(nullptr)) {
    UdxBoundsEmpty(&pageBounds_);
    MtxIdentity(&textMatrix_);
    if (job_) {
        // The hook is copied before it is overwritten. host_ is what DrawThroughHost calls, so a
        // copy made afterwards would hold this driver's own entry instead of the host's.
        // savedHook_ is kept apart because SetHostCallbacks may replace host_.
        host_ = FromHook(job_->fillRenderHook);
        savedHook_ = host_;
        job_->fillRenderHook.proc = DrawIntoPrePass;
        job_->fillRenderHook.data = static_cast<int32_t>(reinterpret_cast<intptr_t>(this));
    }
}

// The bounds and the image count are handed to the job only here, so they can be read only after
// the driver has been deleted, and the job has to outlive it. A page on which nothing was measured
// leaves the inverted empty rectangle in printRect.
UdxResourceDriver::~UdxResourceDriver() {
    if (job_) {
        job_->fillRenderHook = ToHook(savedHook_);
        job_->printRect = pageBounds_;
        job_->hookedObjectCount += imageCount_;
    }
    delete bounds_;
    bounds_ = nullptr;
}

// ---- Recording ----

void UdxResourceDriver::AddColour(const ClrColor *colour) {
    if (!colour || !state_ || !state_->colourList) return;
    if (colour->model != CLR_SPOT && allProcess_) return;
    PsResListAddColour(state_->colourList, colour, job_->colourContext, &allProcess_);
}

void UdxResourceDriver::AddOutlineColour(const OutlineRecord *outline) {
    if (ResOutlineDrawn(outline)) AddColour(&outline->color);
}

// Nothing widens the page while frozen_ is set, which is the case inside a clip and while the
// contents of a fill are drawn.
void UdxResourceDriver::GrowBounds(const WorldRect *rect) {
    if (!frozen_) UdxBoundsAdd(&pageBounds_, rect);
}

// Finds the colour halfway round the hue circle for a two-stop rainbow blend, as it may need inks
// that neither end uses. Returns 0 for other blends, other stop counts or a failed conversion.
int UdxResourceDriver::FountainMidColour(const FountainFill *fountain, ClrColor *mid) {
    if (fountain->stopCount != 2 || (fountain->blend != 1 && fountain->blend != 2)) return 0;
    const ClrColor &first = fountain->stops[0].color;
    ClrColor a = {}, b = {};
    ClrConvert(&a, CLR_HSB, &first);
    ClrConvert(&b, CLR_HSB, &fountain->stops[1].color);
    const int h1 = ClrGetShort(&a, 0), h2 = ClrGetShort(&b, 0);
    int hue = (h1 + h2) / 2;
    // The plain average lies on the arc that does not cross zero; the half turn moves it to the
    // other arc. Hues 40 and 300 average 170, which blend 2 keeps, while blend 1 gives 350. Equal
    // hues get the half turn in both blends, so 120 and 120 give 300.
    if ((h1 >= h2 && fountain->blend == 2) || (h2 >= h1 && fountain->blend == 1)) hue += 180;
    // The average is below 360 and at most 180 is added, so one subtraction is enough: 250 becomes
    // 430 and then 70.
    if (hue >= 360) hue -= 360;
    ClrColor hsb = {};
    hsb.model = CLR_HSB;
    hsb.paletteType = 5;
    ClrSetShort(&hsb, 0, hue);
    hsb.comp[2] = static_cast<uint8_t>((a.comp[2] + b.comp[2]) / 2);
    hsb.comp[3] = static_cast<uint8_t>((a.comp[3] + b.comp[3]) / 2);
    // A colour made from a hue is no ink of its own, so a spot first stop gives an RGB result.
    // Otherwise the first stop's model is used.
    ClrConvert(mid, first.model == CLR_SPOT ? static_cast<int>(CLR_RGB) : static_cast<int>(first.model), &hsb);
    return mid->model != CLR_NONE;
}

// Records each colour a fill can put on paper. Where the exact colours are not looked up, full
// cyan, magenta, yellow and black are recorded, which marks all four process inks as used.
void UdxResourceDriver::AddFillColours(const FillRecord *fill) {
    if (!fill) return;
    switch (fill->type) {
    case FILL_UNIFORM:
        AddColour(&fill->uniform.color);
        break;
    case FILL_FOUNTAIN: {
        const FountainFill &f = fill->fountain;
        // A stop count beyond the array is treated as no stops at all, so the loops never read
        // past the record.
        const int count = f.stopCount <= FOUNTAIN_MAX_STOPS ? f.stopCount : 0;
        const bool rainbow = f.blend == 1 || f.blend == 2;
        bool anyProcess = false, differentSpots = false;
        for (int i = 0; i < count; ++i) {
            const ClrColor &c = f.stops[i].color;
            if (c.model != CLR_SPOT)
                anyProcess = true;
            else if (ClrGetShort(&c, 0) != ClrGetShort(&f.stops[0].color, 0))
                differentSpots = true;
        }
        // Decides whether spot stops are recorded as CMYK. This happens in a rainbow blend, when
        // any stop is a process colour, or when the inks differ and the job has option bit 6. Two
        // stops of the same ink stay on that ink, so a tint fountain adds no process colours.
        const bool convert =
            rainbow || anyProcess || (differentSpots && job_ && (job_->outputOptions & (1u << 6)));
        for (int i = 0; i < count; ++i) {
            ClrColor c = f.stops[i].color;
            if (convert && c.model == CLR_SPOT) {
                ClrColor cmyk = {};
                ClrConvertInContext(job_ ? job_->colourContext : nullptr, &cmyk, CLR_TARGET_OUTPUT_CMYK, &c);
                c = cmyk;
            }
            AddColour(&c);
        }
        ClrColor mid = {};
        if (convert && FountainMidColour(&f, &mid)) AddColour(&mid);
        break;
    }
    case FILL_POSTSCRIPT: {
        const int cmy = PsCheckColourProcedure(fill->postScript.procedure) ? 100 : 0;
        const ClrColor c = Cmyk(cmy, cmy, cmy, 100);
        AddColour(&c);
        break;
    }
    case FILL_MONOBITMAP1:
    case FILL_MONOBITMAP2:
        AddColour(&fill->twoColor.foreground);
        AddColour(&fill->twoColor.background);
        break;
    case FILL_COLORBITMAP:
    case FILL_VECTOR: {
        // The contents of such a fill may use the same fill again, so nesting is cut off at 16
        // levels and deeper contents add no colours.
        if (hostDepth_ >= HOST_DEPTH_LIMIT) break;
        const int wasFrozen = frozen_;
        // The contents are drawn in their own coordinates, so only their colours may count and not
        // their positions. The old value is put back afterwards, because a clip may already have
        // frozen the bounds.
        frozen_ = 1;
        ++hostDepth_;
        DrawThroughHost(nullptr, fill->tiled.tileData);
        --hostDepth_;
        frozen_ = wasFrozen;
        break;
    }
    case FILL_TEXTURE: {
        const ClrColor c = Cmyk(100, 100, 100, 100);
        AddColour(&c);
        break;
    }
    default:
        break;
    }
}

// ---- Text ----

int UdxResourceDriver::BeginTextGroup(const UdxStyle *style, const AffineMatrix *matrix, const WorldRect *rect) {
    textRecorded_ = style && style->fill && style->fill->type != FILL_NONE;
    if (!textRecorded_) return 0;
    textStyle_ = *style;
    if (matrix)
        textMatrix_ = *matrix;
    else
        MtxIdentity(&textMatrix_);
    if (rect)
        textRect_ = *rect;
    else
        UdxBoundsEmpty(&textRect_);
    return 0;
}

// Has to come after BeginTextGroup and before the characters it applies to, since DrawChar builds
// its font key from the fields set here. The outline is taken from this call, while the fill stays
// that of the group.
int UdxResourceDriver::SetTextStyle(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                                    int32_t rotation) {
    if (!textRecorded_) return 0;
    textStyle_.outline = style ? style->outline : nullptr;
    // Starts as the plain text rectangle, so without an outline or a bounds device the text still
    // counts with its own box.
    WorldRect rect = textRect_;
    if (ResOutlineDrawn(textStyle_.outline) && bounds_) bounds_->MeasureOutline(textStyle_.outline, &textRect_, &rect);
    GrowBounds(&rect);

    fontFace_ = face;
    // Only the low 18 bits come from the caller and the higher ones are kept: 0x40001 with new
    // bits 2 becomes 0x40002.
    fontStyle_ = (fontStyle_ & ~0x3FFFFu) | (static_cast<uint32_t>(styleBits) & 0x3FFFFu);
    fontRotation_ = rotation;
    fontSize_ = size;
    substituted_ = 0;
    faceName_[0] = '\0';
    // The font is made only to learn whether the font manager substitutes it, and is released at
    // once.
    const FontHandle font = FMCreateFont(nullptr, face, static_cast<uint32_t>(styleBits), size, &textMatrix_, rotation, 0);
    if (font) {
        substituted_ = FMIsSubstitutedFontShared(font) ? 1 : 0;
        FMReleaseFont(font);
    }
    if (substituted_) {
        FaceInfo info = {};
        // A substituted face is listed under a hash of its name instead of its number. If the name
        // cannot be had, the number stays and the name is empty.
        if (FMGetFaceInfo(face, &info)) {
            std::memcpy(faceName_, info.faceName, sizeof faceName_);
            faceName_[sizeof faceName_ - 1] = '\0';
            fontFace_ = PsHashName(faceName_);
        }
    }
    AddFillColours(textStyle_.fill);
    AddOutlineColour(textStyle_.outline);
    return 0;
}

// Adds one character code to the font list; its position does not matter here. The plain flag is
// set only for unrotated, untransformed text with a uniform fill and no outline. A list that
// cannot take the entry ends the call with an error.
int UdxResourceDriver::DrawChar(uint32_t code, const POINT *) {
    if (!textRecorded_ || !state_) return 0;
    const int plain = !MtxHasLinearPart(&textMatrix_) && fontRotation_ == 0 && !ResOutlineDrawn(textStyle_.outline) &&
                      textStyle_.fill && textStyle_.fill->type == FILL_UNIFORM;
    const PsFontKey key = {fontFace_, fontSize_, fontStyle_};
    if (!PsResListAddFont(state_->fontList, &key, static_cast<uint16_t>(code), plain, substituted_, faceName_))
        return UDX_ERR_FAILED;
    return 0;
}

// ---- Paths and images ----

int UdxResourceDriver::PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                                 const WorldRect *bounds, WorldRect *) {
    WorldRect r;
    UdxBoundsEmpty(&r);
    if (style && ResOutlineDrawn(style->outline) && bounds_) {
        if (bounds_->PolyCurve(style, count, points, nodes, bounds, &r) == 0) GrowBounds(&r);
    } else if (bounds) {
        GrowBounds(bounds);
    } else if (points && count > 0) {
        MtxBoundsOfPoints(points, count, &r);
        GrowBounds(&r);
    }
    if (style) {
        AddFillColours(style->fill);
        AddOutlineColour(style->outline);
    }
    return 0;
}

// Kinds 1 and 4 are placed files, whose colours come from the file and not from the style. Other
// images add the style's colours, then a linked name if there is one, then the colours of the
// bitmap. The image is counted before its link or bitmap is read, so one that fails later still
// counts.
int UdxResourceDriver::DrawImage(const UdxStyle *style, UdxImage *image, int kind, const WorldRect *imageRect,
                                 const AffineMatrix *placement, const WorldRect *, int32_t, int32_t) {
    const bool placed = kind == 1 || kind == 4;
    if (!placed && style) {
        AddFillColours(style->fill);
        AddOutlineColour(style->outline);
    }
    WorldRect r;
    if (bounds_ && bounds_->MeasureTransformedRect(imageRect, placement, &r) == 0) GrowBounds(&r);
    ++imageCount_;

    if (placed) {
        int32_t link = 0;
        char name[UDX_LINK_TEXT_SIZE + 1];
        if (!UdxGetImageLink(image, &link, name, sizeof name)) return UDX_ERR_FAILED;
        ScanPlacedFile(link);
        return 0;
    }
    if (UdxImageHasNameLinkOnly(image)) {
        char name[UDX_LINK_TEXT_SIZE + 1];
        if (!UdxGetImageLinkText(image, name, sizeof name)) return UDX_ERR_FAILED;
        if (state_) PsResListAddName(state_->nameList, name);
    }
    // Kind 2 gets its colours from the style alone. Once all process colours are listed, the
    // bitmap could add nothing, so it is not fetched.
    if (kind == 2 || allProcess_) return 0;
    const BmpImage *bitmap = UdxGetImageBitmap(image);
    if (!bitmap) return UDX_ERR_FAILED;
    // A grey bitmap needs only black; any other type is taken to need all four inks.
    const ClrColor c = bitmap->type == BMP_GREY ? Cmyk(0, 0, 0, 100) : Cmyk(100, 100, 100, 100);
    AddColour(&c);
    return 0;
}

// ---- Placed PostScript files ----

void UdxResourceDriver::ScanPlacedFile(int32_t linkId) {
    int found = 0;
    HMMIO file = linkId > 0 ? BlkOpen(static_cast<BlockId>(linkId), 0) : nullptr;
    if (file) {
        found = ReadCustomColors(file);
        // The reader stands on the left so that it runs even when custom colours were found; the
        // other way round, the short circuit would skip it.
        found = ReadProcessColors(file) || found;
        BlkClose(file);
    }
    // A missing file, or one whose comments name no colour, is taken to use all four process inks.
    if (!found) {
        const ClrColor c = Cmyk(100, 100, 100, 100);
        AddColour(&c);
    }
}

// Names "(...)" from the comment on: the first on the comment's line, each further one
// on a "%%+" continuation line. Names are bounded and lie within the bytes read.
int UdxResourceDriver::AddCustomNames(const char *at, const char *end, int addThem) {
    const char *lineEnd = at;
    while (lineEnd < end && *lineEnd != '\r' && *lineEnd != '\n') ++lineEnd;
    const char *open = FindChar(at, lineEnd, '(');
    int names = 0;
    while (open) {
        const char *close = FindChar(open + 1, end, ')');
        if (!close) break;
        char name[INK_NAME_LIMIT + 1];
        int n = static_cast<int>(close - open - 1);
        // Longer names are cut to 32 characters, which leaves room for the terminator.
        if (n > INK_NAME_LIMIT) n = INK_NAME_LIMIT;
        std::memcpy(name, open + 1, n);
        name[n] = '\0';
        if (names == 0 && std::strstr(name, "atend")) return -1;
        ++names;
        if (addThem) {
            ClrColor ink = {};
            ink.model = CLR_SPOT;
            ink.paletteType = 3;
            ClrSetShort(&ink, 0, InkFindByName(name, 0));
            ClrSetShort(&ink, 2, 100);
            AddColour(&ink);
        }
        open = FindChar(close + 1, end, '(');
        // A further name counts only if a continuation mark stands between it and the last one. In
        // "(Gold)", "%%+ (Silver)", "%%Title: (x)" on three lines, the first two are taken and x
        // is not.
        if (!open || !Find(close + 1, open, "%%+")) break;
    }
    return names;
}

// Looks in the head of the file first and turns to the tail only when the head defers to it.
// Returns 1 if at least one ink was named; the -1 of a second deferral counts as none.
int UdxResourceDriver::ReadCustomColors(HMMIO file) {
    char *buffer = new (std::nothrow) char[SCAN_BYTES];
    if (!buffer) return 0;
    int result = 0;
    int n = ReadPart(file, false, buffer);
    const char *at = Find(buffer, buffer + n, kCustomColours);
    if (at) {
        int names = AddCustomNames(at + sizeof kCustomColours - 1, buffer + n, 1);
        if (names < 0) {
            // The names follow in the trailer: its comment is the last one in the tail.
            n = ReadPart(file, true, buffer);
            at = FindLast(buffer, buffer + n, kCustomColours);
            names = at ? AddCustomNames(at + sizeof kCustomColours - 1, buffer + n, 1) : 0;
        }
        result = names > 0;
    }
    delete[] buffer;
    return result;
}

// Pass 0 reads the head and pass 1 the tail. The second pass is reached only through "(atend)"; a
// head without the comment ends the search.
int UdxResourceDriver::ReadProcessColors(HMMIO file) {
    char *buffer = new (std::nothrow) char[SCAN_BYTES];
    if (!buffer) return 0;
    int result = 0;
    for (int pass = 0; pass < 2 && !result; ++pass) {
        const int n = ReadPart(file, pass == 1, buffer);
        const char *end = buffer + n;
        const char *at = pass == 0 ? Find(buffer, end, kProcessColours) : FindLast(buffer, end, kProcessColours);
        if (!at) break;
        const char *value = at + sizeof kProcessColours - 1;
        // The value runs to the next percent sign, where the following comment begins, so ink
        // names further on in the file are not taken for part of it.
        const char *valueEnd = FindChar(value, end, '%');
        if (!valueEnd) valueEnd = end;
        if (pass == 0 && Find(value, valueEnd, "(atend)")) continue;
        static const char *const kInks[4] = {"Cyan", "Magenta", "Yellow", "Black"};
        int c[4] = {};
        for (int i = 0; i < 4; ++i) {
            // Each ink named counts in full, as only its use matters: "Cyan Black" is recorded as
            // 100, 0, 0, 100.
            c[i] = Find(value, valueEnd, kInks[i]) ? 100 : 0;
            if (c[i]) result = 1;
        }
        if (result) {
            const ClrColor colour = Cmyk(c[0], c[1], c[2], c[3]);
            AddColour(&colour);
        }
        break;
    }
    delete[] buffer;
    return result;
}

// ---- Clipping ----

int UdxResourceDriver::SetClippingRegion(const GduShape *region) {
    if (!region) return UDX_ERR_CLIP;
    WorldRect r = {};
    if (region->kind == GDU_SHAPE_PATH) {
        if (region->count > 0 && region->points) MtxBoundsOfPoints(region->points, region->count, &r);
    } else if (region->kind == GDU_SHAPE_RECT) {
        r = {region->b, region->a, region->d, region->c};
    } else {
        return UDX_ERR_CLIP;
    }
    // Has to come before the freeze, because GrowBounds ignores rectangles once frozen_ is set. A
    // path without points gives an empty box and adds nothing, but still freezes.
    if (!PrintRectIsEmpty(&r)) GrowBounds(&r);
    frozen_ = 1;
    return 0;
}

int UdxResourceDriver::ClearClipping() {
    frozen_ = 0;
    return 0;
}

// ---- Capabilities and host ----

int UdxResourceDriver::QueryCapability(int code, const void *) {
    switch (code) {
    case 3: case 5: case 7: case 8: case 9: case 10: case 12: case 14: case 15: case 18: case 19: case 20:
        return 1;
    default:
        return 0;
    }
}

// The old callbacks are handed out before the new ones are stored, so the caller can put them back
// later. The hook returned to the job by the destructor is not affected.
int UdxResourceDriver::SetHostCallbacks(const UdxHostCallbacks *callbacks, UdxHostCallbacks *previous) {
    if (previous) *previous = host_;
    if (callbacks) host_ = *callbacks;
    return 1;
}

int UdxResourceDriver::CallHostProc1(uint32_t item) {
    return host_.item1 ? host_.item1(Owner(), item, host_.userData) : 0;
}

int UdxResourceDriver::CallHostProc2(uint32_t item) {
    return host_.item2 ? host_.item2(Owner(), item, host_.userData) : 0;
}

// The output argument is ignored: the contents are drawn through the owner, which leads their
// colours back to this driver. Without a draw callback nothing is recorded and 0 is returned.
int UdxResourceDriver::DrawThroughHost(CGIContext *, uint32_t item) {
    return host_.draw ? host_.draw(Owner(), item, host_.userData) : 0;
}

// The device data has to be a print job record or null, as it is cast unchecked. Returns null when
// memory runs out. The second maker differs only in the device type it passes on.
UdxDevice *UdxMakeResourceDriver(UdxFront *owner, void *deviceData) {
    return new (std::nothrow) UdxResourceDriver(owner, static_cast<PrintJobRecord *>(deviceData), UDX_DEV_RESOURCE);
}

UdxDevice *UdxMakeResourceDriver2(UdxFront *owner, void *deviceData) {
    return new (std::nothrow) UdxResourceDriver(owner, static_cast<PrintJobRecord *>(deviceData), UDX_DEV_RESOURCE2);
}
